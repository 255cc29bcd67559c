/*
 * Draws picture objects on the schematic, edits them in a dialog and creates them from pasted
 * images. An object holds only a file name: when drawn normally, FindPictureFile looks the name up
 * along the picture folders and LoadPicture supplies the decoded image from a cache. Pasting takes
 * the opposite way, writing the image to a new PNG file and then adding an object that names it. A
 * file that cannot be found or read is drawn as a crossed frame, so the object stays visible.
 */
#include "schematic/picture_objects.h"

#include <algorithm>
#include <map>

#include "circuit/schematic_records.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/pending_error.h"
#include "core/run_memory.h"
#include "platform/dc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pixel_image.h"
#include "platform/window_backend.h"
#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/graphic_objects.h"
#include "schematic/object_model.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/color_grid.h"
#include "ui/dialog_bases.h"
#include "ui/draw_context.h"
#include "ui/file_dialogs.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kColourCells = 19800, kFillCells = 19865;
constexpr UINT kPictureFilter = 10146;
constexpr int kPictureFilterAll = 5;
constexpr int kMaxWeight = 10;
constexpr int kMsgWriteError = 15008;  // "%EError in writing file %s."

// Edits copies of the colours and the controls' own contents; the item is written only in OnOK, so
// cancelling changes nothing. The item is held by reference and must outlive the dialog.
class CPictureDlg : public CDialog2 {
 public:
  CPictureDlg(SchematicItem& item, CWnd* parent) : CDialog2(kPictureDialog, &SavedPosition(), parent), item_(item) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    colour_ = item_.style.colour;
    fill_ = item_.style.fillColour;
    // The grids are given the addresses of the two members, through which the chosen colours reach
    // OnOK.
    colours_.Attach(this, kColourCells, &colour_, true);
    fills_.Attach(this, kFillCells, &fill_, true);
    if (CControl* weight = GetDlgItem(kPictureWeight)) FillNumberCombo(weight, kMaxWeight, item_.style.weight);
    if (CControl* edit = GetDlgItem(kPictureFileEdit)) {
      edit->LimitText(kMaxPathText);
      edit->SetWindowText(item_.AttrText(kAttrFile));
      edit->SetFocus();
    }
    // By the Windows convention, false says that the focus was set here and must not be moved to
    // the first control.
    return false;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) {
      if (colours_.OnCellClicked(LOWORD(wParam)) || fills_.OnCellClicked(LOWORD(wParam))) return true;
      if (LOWORD(wParam) == kPictureBrowse) {
        Browse();
        return true;
      }
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    item_.SetAttr(kAttrFile, GetDlgItemText(kPictureFileEdit));
    // The lower limit keeps the weight at 1 or more when the list has no usable selection.
    if (CControl* weight = GetDlgItem(kPictureWeight)) item_.style.weight = uint8_t(std::max(1, ComboGetSel1(weight)));
    item_.style.colour = uint8_t(colour_);
    item_.style.fillColour = uint8_t(fill_);
    // The new file or weight can change the area the item covers, so its stored extent no longer
    // counts.
    item_.extentStale = true;
    CDialog2::OnOK();
  }

 private:
  static CPoint& SavedPosition() {
    static RunMemory<CPoint> position{-1, -1};
    return *position;
  }
  void Browse() {
    std::string name = GetDlgItemText(kPictureFileEdit);
    int filter = kPictureFilterAll;
    // The name goes in as the edit field has it and comes back only when a file was chosen; the
    // focus returns to the field either way.
    if (FileOpenDialogEx(this, GetDirectory(kDirPicture), name, kPictureFilter, "Open Picture", &filter))
      SetDlgItemText(kPictureFileEdit, name);
    if (CControl* edit = GetDlgItem(kPictureFileEdit)) edit->SetFocus();
  }

  SchematicItem& item_;
  int colour_ = 0, fill_ = kColourNone;
  CColorGrid colours_, fills_;
};

// The pictures read so far, by path, read again when the file changes.
struct CachedPicture {
  // No real file has a size of -1, so a new entry differs from the file's status and is read at
  // first use.
  int64_t size = -1, modTime = -1, modTimeNs = -1;
  bool readable = false;
  PixelImage image;
};

// Returns null for a missing or unreadable file. The image belongs to the cache; map entries do
// not move when others are added, so the pointer stays good, but its content is replaced once the
// file has changed.
const PixelImage* LoadPicture(const std::string& path) {
  static std::map<std::string, CachedPicture> cache;
  FileStatus st;
  if (path.empty() || GetFileStatus(path.c_str(), st) != 0 || !st.isRegular) return nullptr;
  CachedPicture& c = cache[path];
  // A failed read is remembered as well, so a broken file is not decoded again at every redraw but
  // only after its size or time changes.
  if (c.size != st.size || c.modTime != st.modTime || c.modTimeNs != st.modTimeNs) {
    c.size = st.size, c.modTime = st.modTime, c.modTimeNs = st.modTimeNs;
    WindowBackend* backend = GetBackend();
    c.readable = backend && backend->ReadImageFile(path, c.image);
  }
  return c.readable ? &c.image : nullptr;
}

// The frame of the object as a rectangle of the given colours, drawn with
// the object's weight (and its selection handles when `selection` is set).
void DrawFrame(DrawContext& context, const GraphicStyle& g, CRect rect, int colour, int fill, uint8_t selection) {
  // A separate style is filled in, so the caller's object keeps its own colours and selection.
  GraphicStyle frame;
  frame.style = g.style;
  frame.style.colour = uint8_t(colour);
  frame.style.fillColour = uint8_t(fill);
  frame.style.fillPattern = 10;
  frame.selection = selection;
  frame.drawMode = g.drawMode;
  frame.rect = rect;
  frame.flags = kGraphicRectangle << 8;
  frame.highlight = g.highlight;
  frame.eraseColour = g.eraseColour;
  frame.Draw(context);
}

// A file that cannot be shown: its frame crossed, with its name.
void DrawMissingPicture(DrawContext& context, const CRect& r, const std::string& file) {
  CDC* dc = context.DC();
  if (!dc) return;
  CPen oldPen = dc->SelectObject(context.GetPen(0));
  MappedLine(context, r.left, r.top, r.right, r.bottom);
  MappedLine(context, r.left, r.bottom, r.right, r.top);
  dc->SelectObject(oldPen);
  // Only the part after the last slash or backslash is shown: "pics/a.png" gives "a.png". Without
  // either, find_last_of yields npos, which plus 1 wraps to 0 and keeps the whole name.
  std::string name = file.empty() ? std::string("?") : file.substr(file.find_last_of("/\\") + 1);
  CRect d = context.ToDevice(r);
  NormalizeRect(d);
  const COLORREF oldText = dc->SetTextColor(context.ColorOf(0));
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  dc->DrawText(name, d, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldText);
}

}  // namespace

bool RunPictureDialog(CCirDraw& view, SchematicItem& item) {
  CPictureDlg dialog(item, &view);
  return dialog.DoModal() == IDOK;
}

std::string FindPictureFile(const std::string& file) {
  // Names that would not fit the path buffer are treated as not found.
  if (file.empty() || file.size() >= size_t(kMaxPathText)) return {};
  // Zeroed, so a search that writes nothing yields an empty path, which LoadPicture rejects.
  char found[kMaxPathText] = {};
  FindInPathList(file.c_str(), kDirPicture, found);
  return found;
}

bool CCirDraw::PastePicture(const PixelImage& image, const CRect& frame) {
  WindowBackend* backend = GetBackend();
  if (!backend) return false;
  // The picture's file: the first free name PictureN.png in the picture folder.
  char folder[kMaxPathText] = {};
  GetFirstDirectory(folder, sizeof folder, kDirPicture);
  std::string path;
  FileStatus st;
  // The empty path lets the first round run. If Picture1.png exists, the second round sets
  // Picture2.png, and the loop stops at the first name without a file.
  for (int n = 1; path.empty() || GetFileStatus(path.c_str(), st) == 0; ++n)
    path = JoinPath(folder, "Picture" + std::to_string(n) + ".png");
  // The file is written before the circuit is touched, so a failure leaves neither a changed
  // document nor an undo step.
  if (!backend->SaveImagePng(image, path)) {
    SetErrorFileName(path.c_str());
    ReportMessage("PE", this, kMsgWriteError);
    return false;
  }
  // Must precede the changes below, which this undo step is to take back.
  SaveViewForUndo("Paste");
  SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
  SchematicItem* item = doc.NewItem(kItemObject);
  // NewItem put the object last; the rotation brings it to the front and shifts the rest by one.
  // `item` stays valid because the list holds pointers, not the items themselves.
  std::rotate(doc.items.begin(), doc.items.end() - 1, doc.items.end());  // under the rest
  // The kind of graphic sits in the high byte of the style bits.
  item->styleBits = uint16_t(kGraphicPicture << 8);
  item->marks = kMarkSelected;
  ApplyDefaultItemStyle(*this, *item);
  item->x1 = frame.left, item->y1 = frame.top, item->x2 = frame.right, item->y2 = frame.bottom;
  item->page = int16_t(PaneOfPage(ActivePane()));
  item->SetAttr(kAttrFile, path);
  OnDocumentChanged();
  Invalidate();
  return true;
}

void DrawPictureObject(DrawContext& context, const GraphicStyle& g, const std::string& file, bool metafile) {
  CRect r = g.rect;
  // A frame without width or height draws nothing, not even its border.
  if (r.left == r.right || r.top == r.bottom) return;
  NormalizeRect(r);
  if (g.drawMode != kDrawNormal) {
    // Moving or marking: the outline stands for the picture.
    DrawFrame(context, g, r, kColourNone, 0, g.selection);
    return;
  }
  // Into a metafile goes a frame alone, and the picture file is not looked up.
  if (metafile) {
    DrawFrame(context, g, r, 0, kColourNone, 0);
    return;
  }
  // Order matters from here on: the fill lies under the picture, where transparent parts can show
  // it, and the border is drawn last so that the picture does not cover it.
  if (g.style.fillColour != kColourNone) DrawFrame(context, g, r, kColourNone, g.style.fillColour, 0);
  const PixelImage* picture = LoadPicture(FindPictureFile(file));
  CDC* dc = context.DC();
  if (picture && dc) {
    // The right and bottom edges belong to the frame, hence one unit more on each before the
    // conversion.
    CRect d = context.ToDevice({r.left, r.top, r.right + 1, r.bottom + 1});
    NormalizeRect(d);
    dc->DrawImage(d, *picture);
  } else {
    DrawMissingPicture(context, r, file);
  }
  DrawFrame(context, g, r, g.style.colour, kColourNone, g.selection);
  if ((g.selection & 1) && dc) {
    // The picture itself keeps its colours: a selected one is outlined in
    // the highlight colour, the border's weight and two pixels outside it.
    CRect d = context.ToDevice({r.left, r.top, r.right + 1, r.bottom + 1});
    NormalizeRect(d);
    d.InflateRect(PictureOutlineGrowth(g.style.weight), PictureOutlineGrowth(g.style.weight));
    CPen pen(PS_SOLID, 1, context.ColorOf(g.highlight));
    CBrush hollow;
    // A null brush leaves the inside alone; a filled rectangle would hide the picture just drawn.
    hollow.spec.kind = BrushKind::Null;
    CPen oldPen = dc->SelectObject(&pen);
    CBrush oldBrush = dc->SelectObject(&hollow);
    dc->Rectangle(d);
    // The old pen and brush go back before the local ones are destroyed at the end of the block.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
  }
}

}  // namespace kv
