/*
 * Runs the dialog in which the shapes of the loaded shape libraries are drawn, renamed, added,
 * deleted and saved. The canvas window forwards its mouse input to the dialog, whose ButtonDown,
 * MouseMove and ButtonUp carry a drag through to an edit of `list`, the unpacked copy of the
 * current shape. An edit sets editsPending_; PackPending or SelectShape later writes the list back
 * into the shape and sets libraryChanged_, on which SaveChanges asks about the file. Code that
 * means to discard edits must therefore clear editsPending_ before it selects a shape. What
 * outlives one opening, such as the library index, zoom and clipboard, sits in one static record.
 */
#include "libraries/shape_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape_library.h"
#include "core/font_names.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "platform/dc.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "libraries/list_choice.h"
#include "schematic/shape_painter.h"
#include "ui/draw_context.h"
#include "ui/file_dialogs.h"
#include "ui/font_cache.h"
#include "ui/font_sheet.h"
#include "ui/frame_view.h"
#include "ui/input_dialog.h"
#include "ui/ui_state.h"

namespace kv {

using namespace platform;

namespace {

// Indexed by tool number, in step with kToolKinds. The first entry is the lowest id and the last
// the highest, so SetTool can pass the two as the ends of the radio button range although the ids
// between are neither sorted nor contiguous.
constexpr UINT kToolCommands[kToolCount] = {17561, 17590, 17570, 17571, 17569, 17572, 17591, 17568,
                                            17586, 17588, 17589, 17592, 17593, 17594, 17595, 17596};
// The object kind of each tool, 0 for the tools that make no object. ButtonUp reads it when a
// dragged new object ends; polygons, texts and included shapes name their kind themselves.
constexpr int16_t kToolKinds[kToolCount] = {0, 0, kObjRectangle, kObjDiamond, kObjEllipse, kObjArc, kObjBlock,
                                            kObjLine, kObjPolyClosed, kObjPolyOpen, kShapeRef, kObjText,
                                            kObjSevenSegment, kObjLed, kObjSwitch, kObjCurrent};
// Repeats the mouse move while the mouse stands still, so a drag held outside the canvas keeps
// scrolling. OnInitDialog starts it at 500 ms and OnClose stops it.
constexpr UINT kCanvasTimer = 5678;
constexpr int kBarSize = 16;

// What the editor keeps from one opening to the next.
struct EditorMemory {
  // An index into the loaded shape libraries. It can fall out of range when libraries are removed,
  // so readers go through CurrentLibrary, which checks it.
  int libraryIndex = 0;
  // Not owned: the library holds the shape. The pointer may outlive its shape, so it is read
  // through CurrentShape, which looks for it in the current library first.
  Shape* current = nullptr;
  // Kept apart from any shape, so objects cut from one shape can be pasted into another, in
  // another library or in a later opening.
  ShapeObjectList clipboard;
  double zoom = 4;
  bool grid = true, snap = true;
  // previousTool is what the toggle command returns to from the select tool.
  int tool = kToolSelect, previousTool = kToolSelect;
  bool solid = false;
  // A height of 0 means not yet chosen; OnInitDialog then fills in the default font at 8 points.
  FontSpec textFont;
};
EditorMemory& Memory() {
  static RunMemory<EditorMemory> memory;
  return *memory;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A drag up or to the left leaves the far corner before the near one. {10, 4, 2, 9} becomes {2, 4,
// 10, 9}, which the inside and overlap tests need.
ShapeRect Ordered(ShapeRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Four 32-bit values, low byte first, in the order left, top, right, bottom: 260 is stored as 4,
// 1, 0, 0. The cast to unsigned before the shift keeps negative coordinates well defined.
std::vector<uint8_t> RectPayload(const ShapeRect& r) {
  std::vector<uint8_t> p(16);
  const int32_t v[4] = {r.left, r.top, r.right, r.bottom};
  for (int i = 0; i < 4; ++i)
    for (int b = 0; b < 4; ++b) p[size_t(4 * i + b)] = uint8_t(uint32_t(v[i]) >> (8 * b));
  return p;
}

// Does not grow the vector: the caller must have sized it to at least `at` + 4 bytes.
void PutI32(std::vector<uint8_t>& p, size_t at, int32_t v) {
  for (int b = 0; b < 4; ++b) p[at + size_t(b)] = uint8_t(uint32_t(v) >> (8 * b));
}

// A text payload: rectangle, font, face name, the text.
std::vector<uint8_t> TextPayload(const std::string& text, const FontSpec& font, ShapeRect r) {
  // 57 bytes are the fixed part of the record. The zero fill ends the face name, of which at most
  // 31 bytes are copied, and clears whatever is not written below.
  std::vector<uint8_t> p(57 + text.size(), 0);
  PutI32(p, 0, r.left);
  PutI32(p, 4, r.top);
  PutI32(p, 8, r.right);
  PutI32(p, 12, r.bottom);
  p[16] = uint8_t(font.height), p[17] = uint8_t(uint16_t(font.height) >> 8);
  p[18] = uint8_t(font.face), p[19] = uint8_t(font.face >> 8);
  p[20] = font.style;
  p[21] = font.colour;
  const std::string face = FontFaceName(font.face);
  std::memcpy(p.data() + kTextFaceOffset, face.data(), std::min<size_t>(face.size(), 31));
  std::memcpy(p.data() + kTextBodyOffset, text.data(), text.size());
  return p;
}

// The face is looked up by its stored name, not by the number kept beside it, and an empty name
// counts as Arial. A payload too short to hold the fixed part gives a default FontSpec. The buffer
// is one byte longer than the 32 copied, so a name filling the field still ends in a zero.
FontSpec TextFontOf(const ShapeObject& o) {
  FontSpec f;
  if (o.payload.size() < size_t(kTextBodyOffset)) return f;
  f.height = PayloadI16(o.payload.data(), 16);
  char face[33] = {};
  std::memcpy(face, o.payload.data() + kTextFaceOffset, 32);
  f.face = uint16_t(FontNameIndex(face[0] ? face : "Arial"));
  f.style = o.payload[20];
  f.colour = o.payload[21];
  return f;
}

// The text ends at its first zero byte or at the end of the payload, whichever comes first, so a
// record without a terminator is read no further than its size.
std::string TextOf(const ShapeObject& o) {
  if (o.payload.size() <= size_t(kTextBodyOffset)) return {};
  const char* t = reinterpret_cast<const char*>(o.payload.data() + kTextBodyOffset);
  return std::string(t, strnlen(t, o.payload.size() - kTextBodyOffset));
}

// The two name dialogs: the text on OK, nothing on Cancel.
bool AskName(CWnd* parent, UINT templateId, std::string& name, int limit) {
  InputDlgDesc desc;
  desc.templateId = templateId;
  desc.parent = parent;
  desc.textLimit = limit + 1;
  desc.flags = InputDlgDesc::kFocusText;
  SetString(desc.text, name.c_str());
  const bool ok = desc.Run() == IDOK;
  // Must be taken before Free. On Cancel `name` keeps the value it came with; a null text on OK
  // becomes an empty string.
  if (ok) name = desc.text ? desc.text : "";
  desc.Free();
  return ok;
}

}  // namespace

UINT ShapeToolCommand(int tool) { return tool >= 0 && tool < kToolCount ? kToolCommands[tool] : 0; }

// The canvas window: paints the editing list and hands its input to the editor.
class ShapeCanvas : public CWnd {
 public:
  // The canvas keeps a reference to the dialog that owns it and has no state of its own; the
  // dialog must exist as long as the canvas does.
  explicit ShapeCanvas(CShapeEditorDlg& editor) : editor_(editor) {}
  void OnPaint() override {
    CPaintDC dc(this);
    editor_.PaintCanvas(dc);
  }
  // Claims the background as erased, because PaintCanvas fills the whole client area itself.
  // Erasing first would make the canvas flicker on every redraw.
  bool OnEraseBkgnd(CDC*) override { return true; }
  void OnLButtonDown(UINT flags, CPoint p) override { editor_.ButtonDown(false, flags, p); }
  void OnRButtonDown(UINT flags, CPoint p) override { editor_.ButtonDown(true, flags, p); }
  void OnMouseMove(UINT flags, CPoint p) override { editor_.MouseMove(flags, p); }
  void OnLButtonUp(UINT flags, CPoint p) override { editor_.ButtonUp(false, flags, p); }
  void OnRButtonUp(UINT flags, CPoint p) override { editor_.ButtonUp(true, flags, p); }
  void OnLButtonDblClk(UINT flags, CPoint p) override { editor_.DoubleClick(flags, p); }
  void OnTimer(UINT id) override {
    // Replays the position of the last message, turned from screen to canvas coordinates, as if
    // the mouse had moved. MouseMove must therefore accept a call in which nothing changed.
    if (id == kCanvasTimer) editor_.MouseMove(GetMouseKeyState(), ScreenToClient(GetMessagePos()));
  }

 private:
  CShapeEditorDlg& editor_;
};

CShapeEditorDlg::CShapeEditorDlg(CWnd* parent) : CDialog2(kShapeEditorDialog, nullptr, parent) {}
CShapeEditorDlg::~CShapeEditorDlg() = default;

// Null when no library is loaded or the remembered index is out of range; callers have to test for
// it.
ShapeLibrary* CShapeEditorDlg::CurrentLibrary() const {
  auto& libs = Libraries().shapeLibraries;
  const int i = Memory().libraryIndex;
  return i >= 0 && size_t(i) < libs.size() ? libs[size_t(i)].get() : nullptr;
}

// Compares addresses only and never follows the remembered pointer, so a deleted shape or one of
// another library yields null instead of being read.
Shape* CShapeEditorDlg::CurrentShape() const {
  ShapeLibrary* lib = CurrentLibrary();
  Shape* s = Memory().current;
  if (!lib || !s) return nullptr;
  for (auto& shape : lib->shapes)
    if (shape.get() == s) return s;
  return nullptr;
}

double CShapeEditorDlg::Zoom() const { return Memory().zoom; }

CWnd* CShapeEditorDlg::Canvas() const { return canvas_.get(); }

// For edits that leave no undo record, such as fill, font or the object editor. Undoable edits go
// through SetUndo, which sets the same flag.
void CShapeEditorDlg::SetEditsPending() {
  editsPending_ = true;
  EnableControls();
}

CRect CShapeEditorDlg::DrawingArea() const { return canvas_ ? canvas_->GetClientRect() : CRect{}; }

// Adds the scroll offset, in pixels, and divides by the zoom: client 100 with scroll 60 at zoom 4
// is shape unit 40. Truncation goes towards zero, so -3 pixels at zoom 4 give 0, not -1.
CPoint CShapeEditorDlg::ToShape(CPoint client) const {
  const double z = Zoom();
  return {int(std::trunc((client.x + scroll_.x) / z)), int(std::trunc((client.y + scroll_.y) / z))};
}

// The inverse of ToShape for painting: unit 40 at zoom 4 is pixel 160, and with scroll 60 it lies
// at client 100.
CPoint CShapeEditorDlg::ToClient(int x, int y) const {
  const double z = Zoom();
  return {int(x * z) - scroll_.x, int(y * z) - scroll_.y};
}

// ------------------------------------------------------------ opening

bool CShapeEditorDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  EditorMemory& m = Memory();
  if (m.textFont.height == 0) {
    m.textFont = DefaultFontSpec();
    m.textFont.height = int16_t(PointsToLogHeight(8));
  }
  // The canvas and its scroll bars over the place kept for them.
  if (CWnd* place = GetDlgItem(kShapeCanvasPlace)) {
    const CRect r = place->GetWindowRect();
    // The placeholder only supplies the rectangle. The canvas takes all but a 16-pixel strip at
    // the right and the bottom, the bars take the strips, and the corner where they meet stays
    // empty.
    place->ShowWindow(SW_HIDE);
    canvas_ = std::make_unique<ShapeCanvas>(*this);
    canvas_->CreateWindowObj("ShapeArea", "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                             CRect{r.left, r.top, r.right - kBarSize, r.bottom - kBarSize}, this, kShapeCanvas);
    hBar_ = std::make_unique<CWnd>();
    hBar_->CreateWindowObj("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ,
                           CRect{r.left, r.bottom - kBarSize, r.right - kBarSize, r.bottom}, this, kShapeHorzBar);
    vBar_ = std::make_unique<CWnd>();
    vBar_->CreateWindowObj("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT,
                           CRect{r.right - kBarSize, r.top, r.right, r.bottom - kBarSize}, this, kShapeVertBar);
  }
  if (CControl* name = GetDlgItem(kShapeNameEdit)) name->LimitText(49);
  // The bar exists only when prompts are on, so later code tests statusBar.attached. Pane 0
  // stretches for the prompts; panes 1 and 2 hold the x and y coordinates.
  if (GetUiState().promptsOn && statusBar.AttachToDialog(this)) {
    const UINT panes[3] = {0, 0, 0};
    statusBar.SetIndicators(panes, 3);
    statusBar.SetPaneInfo(0, 0, SBPS_STRETCH, 0);
    statusBar.SetPaneInfo(1, 0, SBPS_NORMAL, 50);
    statusBar.SetPaneInfo(2, 0, SBPS_NORMAL, 50);
  }
  // With no library loaded the standard one is opened.
  if (Libraries().shapeLibraries.empty())
    AddLibraryFile(LibraryReadPath(DefaultShapeLibraryPath(), "Standard.shp"), kShapeOpenFile);
  // Records the file a "No" in SaveChanges reads back. A library whose savedPath is empty has no
  // file to return to and is taken off the list instead.
  for (auto& lib : Libraries().shapeLibraries) lib->savedPath = lib->path;
  // The inner max keeps the upper bound at 0 when the table is empty; std::clamp with an upper
  // bound of -1 would be undefined.
  m.libraryIndex = std::clamp(m.libraryIndex, 0, std::max(0, int(Libraries().shapeLibraries.size()) - 1));
  // The shape of the last opening, or one set from outside, is kept if it is still in the current
  // library; otherwise the first shape is taken, or none.
  if (!CurrentShape()) {
    ShapeLibrary* lib = CurrentLibrary();
    m.current = lib && !lib->shapes.empty() ? lib->shapes.front().get() : nullptr;
  }
  CheckRadioButton(kShapeTransparent, kShapeSolid, m.solid ? kShapeSolid : kShapeTransparent);
  solid = m.solid;
  CheckDlgButton(kShapeGrid, m.grid);
  CheckDlgButton(kShapeGridSnap, m.snap);
  SetTool(kToolSelect);
  RefreshFileList();
  RefreshShapeList();
  SelectShape(m.current, 2);
  UpdateScrollRanges(true);
  if (canvas_) {
    canvas_->SetTimer(kCanvasTimer, 500);
    canvas_->SetFocus();
  }
  // The focus was set to the canvas above; returning true would let the dialog move it to its
  // first control.
  return false;
}

// Rows are added in table order, so that a row number can serve as a library index in
// OnSwitchLibrary. It has to run again after the table or a path changes.
void CShapeEditorDlg::RefreshFileList() {
  CControl* combo = GetDlgItem(kShapeFileList);
  if (!combo) return;
  combo->ResetContent();
  for (auto& lib : Libraries().shapeLibraries) combo->AddString(BaseName(lib->path));
  combo->SetCurSel(Memory().libraryIndex);
}

// Looks through the links of every shape in the current library only. A hit blocks deletion, since
// the nesting shape would lose its part.
bool CShapeEditorDlg::IsNestedInCurrentLibrary(const Shape* shape) const {
  ShapeLibrary* lib = CurrentLibrary();
  if (!lib || !shape) return false;
  for (auto& s : lib->shapes)
    for (const ShapeLink& link : s->links)
      if (link.target == shape) return true;
  return false;
}

// A shape counts as used when a component definition of any loaded library points to it, or when
// another shape of the current library includes it.
bool CShapeEditorDlg::IsUsed(const Shape* shape) const {
  for (auto& lib : Libraries().componentLibraries)
    for (auto& def : lib->definitions)
      if (def->ShapeRef == shape) return true;
  return IsNestedInCurrentLibrary(shape);
}

void CShapeEditorDlg::RefreshShapeList() {
  CControl* listBox = GetDlgItem(kShapeList);
  ShapeLibrary* lib = CurrentLibrary();
  if (!listBox) return;
  listBox->ResetContent();
  if (!lib) return;
  for (auto& s : lib->shapes) {
    s->useMark = IsUsed(s.get());
    const int row = listBox->AddString(s->useMark ? s->name : s->name + " (not used)");
    // The row carries the shape's address, since its text may have the suffix added. These
    // addresses go stale when shapes are freed, so the list must be rebuilt after a deletion or a
    // reread. Rebuilding also drops the selected row, which callers set again.
    listBox->SetItemData(row, reinterpret_cast<std::intptr_t>(s.get()));
  }
}

void CShapeEditorDlg::EnableControls() {
  const bool any = CurrentShape() != nullptr;
  for (UINT id : {kShapeNameEdit, kShapeList, kShapeDelete, kShapeEditObjects, kShapeSaveFileAs})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(any);
  if (CWnd* revert = GetDlgItem(kShapeRevert)) revert->EnableWindow(editsPending_);
  if (CWnd* remove = GetDlgItem(kShapeRemoveFile)) remove->EnableWindow(Libraries().shapeLibraries.size() >= 2);
  ShapeRect r;
  // A count above 0 means something is selected. The zoom and grid conditions further down repeat
  // the limits that SetZoom and PaintCanvas apply.
  const bool selection = SelectionBounds(list, r, false) > 0;
  for (UINT id : {kEditClear, kEditCut, kEditCopy, kShapeFront, kShapeBack, kShapeFont, kShapeFlipX, kShapeFlipY,
                  kShapeRotate, kShapeMirror})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(selection);
  if (CWnd* c = GetDlgItem(kEditUndo)) c->EnableWindow(undoType_ != kUndoNone);
  if (CWnd* c = GetDlgItem(kEditPaste)) c->EnableWindow(!Memory().clipboard.empty());
  for (UINT id : {kEditSelectAll, kShapeNextObject}) if (CWnd* c = GetDlgItem(id)) c->EnableWindow(any);
  if (CWnd* c = GetDlgItem(kShapeGrid)) c->EnableWindow(Zoom() >= 1);
  if (CWnd* c = GetDlgItem(kShapeZoomIn)) c->EnableWindow(Zoom() < 8);
  if (CWnd* c = GetDlgItem(kShapeZoomOut)) c->EnableWindow(Zoom() > 0.5);
}

// Writes the editing list into the current shape and turns a pending edit into a library change.
// It does nothing without edits, and it leaves the list as it is, so editing can go on afterwards.
// Call it before the library is written, or the file misses the latest edits.
void CShapeEditorDlg::PackPending() {
  Shape* s = CurrentShape();
  if (!editsPending_ || !s) return;
  PackShapeObjects(*s, list, true);
  CurrentLibrary()->ResolveShapeRefs();
  libraryChanged_ = true;
  editsPending_ = false;
}

void CShapeEditorDlg::SelectShape(Shape* shape, int options) {
  // Finished first, while the old shape is still current, so that a half-drawn polygon is added to
  // it and packed with it.
  if (drag_ == Drag::Polygon) FinishPolygon();
  Shape* before = CurrentShape();
  // The old shape takes its edits before the list is emptied and the current pointer moves.
  // Packing any later would write nothing, or write into the wrong shape.
  if (editsPending_ && before) {
    PackShapeObjects(*before, list, true);
    CurrentLibrary()->ResolveShapeRefs();
    libraryChanged_ = true;
  }
  editsPending_ = false;
  list.clear();
  Memory().current = shape;
  if (!shape) {
    // Setting the text raises EN_CHANGE at once. The flag makes OnRename ignore it; otherwise
    // showing a name would be taken for a rename by the user.
    renaming_ = true;
    SetDlgItemText(kShapeNameEdit, "");
    renaming_ = false;
    EnableControls();
    RedrawCanvas();
    return;
  }
  // Bit 2 takes a snapshot for Revert. OnRevert passes 0 so that the snapshot from the first
  // selection survives.
  if (options & 2) revert_.CopyData(*shape);
  // An undo record refers to objects of the shape just left and must not be applied to the new
  // one.
  SetUndo(kUndoNone);
  scroll_ = {};
  UpdateScrollRanges(true);
  if (CControl* listBox = GetDlgItem(kShapeList))
    for (int i = 0; i < listBox->GetCount(); ++i)
      if (reinterpret_cast<Shape*>(listBox->GetItemData(i)) == shape) listBox->SetCurSel(i);
  renaming_ = true;
  SetDlgItemText(kShapeNameEdit, shape->name);
  renaming_ = false;
  // The objects are shifted by kEditorOrigin in both directions, so shape point (0, 0) lies inside
  // the canvas at the mark PaintCanvas draws, with room for parts to its left and above.
  UnpackShapeObjects(list, *shape, kEditorOrigin, kEditorOrigin, kUnpackKeepUnresolved);
  EnableControls();
  RedrawCanvas();
}

// ------------------------------------------------------------ shapes

void CShapeEditorDlg::OnRename() {
  // Runs at each change of the field, so the shape takes every intermediate text as its name.
  // Changes made by the program itself are let through unused.
  if (renaming_) return;
  Shape* s = CurrentShape();
  ShapeLibrary* lib = CurrentLibrary();
  if (!s || !lib) return;
  const std::string text = GetDlgItemText(kShapeNameEdit);
  auto restore = [&] {
    renaming_ = true;
    SetDlgItemText(kShapeNameEdit, s->name);
    renaming_ = false;
  };
  if (text.empty()) return;  // an empty name comes back when the field is left
  if (text == s->name) return;
  // Names are compared without regard to case, and the shape itself is left out, so "coil" can
  // become "COIL". On a clash the old name is put back before the message appears.
  for (auto& other : lib->shapes)
    if (other.get() != s && EqualsNoCase(other->name, text)) {
      restore();
      ReportMessage("sF", 'E', "%s", "Shape name already used.");
      return;
    }
  s->name = text;
  libraryChanged_ = true;
  RefreshShapeList();
  if (CControl* listBox = GetDlgItem(kShapeList))
    for (int i = 0; i < listBox->GetCount(); ++i)
      if (reinterpret_cast<Shape*>(listBox->GetItemData(i)) == s) listBox->SetCurSel(i);
}

// With `ask` it repeats the dialog until the name is free or the user cancels. Without it the
// given name is tried once, and a duplicate ends the call after the message. An empty name becomes
// "NEW" and is checked like any other.
void CShapeEditorDlg::OnAddShape(bool ask, const std::string& given) {
  if (drag_ == Drag::Polygon) FinishPolygon();
  ShapeLibrary* lib = CurrentLibrary();
  if (!lib) return;
  std::string name = given;
  for (;;) {
    if (ask && !AskName(this, kShapeNameDialog, name, 299)) return;
    if (name.empty()) name = "NEW";
    if (!lib->FindShape(name)) break;
    ReportMessage("sF", 'E', "%s has already been used. Please enter new name.", name.c_str());
    if (!ask) return;
  }
  Shape* s = lib->AddShape(name);
  if (!s) return;
  libraryChanged_ = true;
  // The list is rebuilt before the selection, because SelectShape looks for the new shape's row in
  // it.
  RefreshShapeList();
  SelectShape(s, 2);
}

void CShapeEditorDlg::OnDeleteShape() {
  if (drag_ == Drag::Polygon) FinishPolygon();
  Shape* s = CurrentShape();
  ShapeLibrary* lib = CurrentLibrary();
  if (!s || !lib) return;
  if (IsNestedInCurrentLibrary(s)) {
    ReportMessage("sF", 'E', "%s", "Can't Delete a shape that is being used as a root shape.");
    return;
  }
  if (ReportMessage("SF", MB_OKCANCEL | MB_ICONQUESTION, "%s", "Delete current shape?") != IDOK) return;
  // The edits are dropped together with the flag. Otherwise the SelectShape below could pack them
  // into a shape.
  list.clear();
  editsPending_ = false;
  // Component definitions hold plain pointers to shapes, so they are unlinked before the erase
  // below frees this one.
  ClearComponentShapeLinks(s);
  size_t at = 0;
  for (; at < lib->shapes.size(); ++at)
    if (lib->shapes[at].get() == s) break;
  lib->shapes.erase(lib->shapes.begin() + long(at));
  lib->ResolveShapeRefs();
  libraryChanged_ = true;
  Memory().current = nullptr;
  RefreshShapeList();
  // The shape that moved into the gap, or the first one when the last was deleted: with three
  // shapes, deleting index 1 selects the former index 2, and deleting index 2 selects index 0. An
  // empty library gives null.
  Shape* next = at < lib->shapes.size() ? lib->shapes[at].get() : lib->shapes.empty() ? nullptr : lib->shapes[0].get();
  SelectShape(next, 2);
}

void CShapeEditorDlg::OnRevert() {
  Shape* s = CurrentShape();
  if (!s) return;
  // Cleared before SelectShape, which would otherwise pack the discarded list over the data
  // restored from the snapshot.
  editsPending_ = false;
  list.clear();
  s->CopyData(revert_);
  CurrentLibrary()->ResolveShapeRefs();
  RefreshShapeList();
  SelectShape(s, 0);
}

void CShapeEditorDlg::OnEditObjects() {
  if (!CurrentShape()) return;
  ShapeObject* first = list.empty() ? nullptr : list.front().get();
  if (RunObjectEditor(*this, first) == IDOK) SetEditsPending();
  RedrawCanvas();
}

// Returns 0 only when the user cancels; nothing to save, an index out of range, "Yes" and "No" all
// return 1. On 0 the edits are still pending and the caller must stop what it was about to do.
// "No" may remove the library from the table, so indexes and library pointers have to be fetched
// again afterwards.
int CShapeEditorDlg::SaveChanges(int index, bool mayCancel) {
  if (drag_ == Drag::Polygon) FinishPolygon();
  auto& libs = Libraries().shapeLibraries;
  if (index < 0 || size_t(index) >= libs.size()) return 1;
  ShapeLibrary* lib = libs[size_t(index)].get();
  const bool current = lib == CurrentLibrary();
  // Noted even when nothing needs saving, because OnSwitchLibrary uses it to return to this shape.
  if (current && CurrentShape()) lib->lastEdited = CurrentShape()->name;
  if (!libraryChanged_ && !(current && editsPending_)) return 1;
  // The shipped library is never written (the next build or update
  // replaces it): its changes go to the user's copy, read in its place from
  // then on. The question names the file that is written.
  const int answer = ReportMessage("SF", (mayCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION,
                                   "Save Shape Editor changes\nfor %s?",
                                   LibrarySavePath(lib->path, "Standard.shp").c_str());
  if (answer == IDCANCEL) return 0;
  // Comes after the question, so Cancel leaves the editing list as it was, and before the write,
  // which takes the shapes and not the list.
  if (current) PackPending();
  if (answer == IDYES) {
    if (const std::string target = LibraryWritePath(lib->path, "Standard.shp"); target != lib->path) {
      // The file to read back moves along with the path, so a later "No" rereads the user's copy.
      if (lib->savedPath == lib->path) lib->savedPath = target;
      lib->path = target;
      lib->fileTime = 0;
    }
    if (!lib->path.empty()) lib->SaveFile();
  } else if (!lib->savedPath.empty()) {
    // Every change in memory is dropped: the library is read again.
    const std::string name = current && CurrentShape() ? CurrentShape()->name : lib->lastEdited;
    // The shape's name was copied just above because reading replaces the shapes. Afterwards the
    // current shape is found by that name, and component links are made anew since their old
    // pointers no longer hold.
    lib->path = lib->savedPath;
    list.clear();
    lib->Read(lib->path, true);
    RelinkComponentShapes();
    if (current) {
      Shape* again = lib->FindShape(name);
      Memory().current = again ? again : lib->shapes.empty() ? nullptr : lib->shapes[0].get();
    }
  } else {
    // This library was never in a file, so dropping its changes means dropping the library. It is
    // removed without a second question.
    RemoveLibraryFile(index, false);
    RelinkComponentShapes();
  }
  libraryChanged_ = false;
  editsPending_ = false;
  return 1;
}

void CShapeEditorDlg::OnSwitchLibrary() {
  CControl* combo = GetDlgItem(kShapeFileList);
  if (!combo) return;
  const int chosen = combo->GetCurSel();
  const int previous = Memory().libraryIndex;
  if (chosen < 0 || chosen == previous) return;
  SaveChanges(previous, false);
  // SaveChanges may have taken the old library off the table, so the chosen row is held to the
  // last remaining index.
  Memory().libraryIndex = std::min(chosen, int(Libraries().shapeLibraries.size()) - 1);
  ShapeLibrary* lib = CurrentLibrary();
  // List, flag and current shape are reset together, so SelectShape finds no earlier edits to pack
  // into the new library.
  list.clear();
  editsPending_ = false;
  Memory().current = nullptr;
  if (lib) {
    Shape* s = lib->FindShape(lib->lastEdited);
    Memory().current = s ? s : lib->shapes.empty() ? nullptr : lib->shapes[0].get();
  }
  RefreshFileList();
  RefreshShapeList();
  // An empty library gets a first shape named "Blank", so there is something to edit; OnAddShape
  // selects it.
  if (lib && lib->shapes.empty()) {
    OnAddShape(false, "Blank");
    return;
  }
  SelectShape(Memory().current, 2);
}

// Opening a library already in the table only switches to it, without rereading. A failed load
// takes out the entry just added and restores the old index. Pending edits are cleared here, so
// callers run SaveChanges first.
void CShapeEditorDlg::AddLibraryFile(const std::string& path, UINT command) {
  if (path.empty()) return;
  auto& libs = Libraries().shapeLibraries;
  std::string target = path;
  if (command == kShapeOpenFile) {
    const int known = FindShapeLibraryIndex(target);
    if (known >= 0) {
      Memory().libraryIndex = known;
    } else {
      const int before = Memory().libraryIndex;
      const size_t count = libs.size();
      const int index = AddShapeLibrary(target);
      // An old library is saved under a new name first; declined, it is gone.
      if (LoadShapeLibrary(index) != 0) {
        if (libs.size() > count) RemoveShapeLibrary(index);
        Memory().libraryIndex = before;
      } else {
        Memory().libraryIndex = index;
        RelinkComponentShapes();
      }
    }
  } else {
    // A new library: a name already in the table becomes a numbered one.
    for (int n = 1; FindShapeLibraryIndex(target) >= 0; ++n)
      target = ProgramFilePath("shape" + std::to_string(n) + ".shp");
    Memory().libraryIndex = AddShapeLibrary(target);
  }
  // Without a window only the table and the remembered index change; there are no controls to
  // refresh.
  if (!IsWindow()) return;
  ShapeLibrary* lib = CurrentLibrary();
  list.clear();
  editsPending_ = false;
  Memory().current = lib && !lib->shapes.empty() ? lib->shapes[0].get() : nullptr;
  RefreshFileList();
  RefreshShapeList();
  if (lib && lib->shapes.empty()) {
    OnAddShape(false, "Blank");
    return;
  }
  SelectShape(Memory().current, 2);
}

// The last library cannot be removed. Nothing is saved here: pending edits are dropped, so a
// caller that wants them kept has to run SaveChanges before.
void CShapeEditorDlg::RemoveLibraryFile(int index, bool ask) {
  auto& libs = Libraries().shapeLibraries;
  if (libs.size() < 2 || index < 0 || size_t(index) >= libs.size()) return;
  if (ask && ReportMessage("SF", MB_OKCANCEL | MB_ICONQUESTION, "Remove '%s' shape file from the list?",
                           libs[size_t(index)]->path.c_str()) != IDOK)
    return;
  list.clear();
  editsPending_ = false;
  if (index == Memory().libraryIndex) libraryChanged_ = false;
  RemoveShapeLibrary(index);
  // Removal shifts the later indexes down, so the editor starts again at the first library.
  Memory().libraryIndex = 0;
  ShapeLibrary* lib = CurrentLibrary();
  Memory().current = lib && !lib->shapes.empty() ? lib->shapes[0].get() : nullptr;
  RefreshFileList();
  RefreshShapeList();
  SelectShape(Memory().current, 2);
}

void CShapeEditorDlg::OnSaveFileAs() {
  ShapeLibrary* lib = CurrentLibrary();
  if (!lib || !CurrentShape()) return;
  FileDialogSession session;
  session.open = false;
  session.overwritePrompt = true;
  session.title = "Save Shape File As";
  session.filter = kShapeFileFilter;
  session.defaultExtension = "shp";
  session.name = lib->path;
  if (RunFileDialog(session) != IDOK || session.chosen.empty()) return;
  // Packed only once a file is chosen, so cancelling the dialog changes nothing.
  PackPending();
  lib->path = session.chosen.front();
  lib->fileTime = 0;
  // 0 is success. Only then does the new file become the one to read back and the changed flag
  // clear; after a failure the close still asks.
  if (lib->SaveFile() == 0) {
    lib->savedPath = lib->path;
    libraryChanged_ = false;
  }
  RefreshFileList();
  SelectShape(CurrentShape(), 2);
}

void CShapeEditorDlg::OnClose() {
  // Takes the focus from the name field first. An emptied field then gets its old name back
  // through EN_KILLFOCUS before anything is saved.
  if (canvas_) canvas_->SetFocus();
  if (!SaveChanges(Memory().libraryIndex, true)) return;
  Memory().libraryIndex = std::clamp(Memory().libraryIndex, 0, std::max(0, int(Libraries().shapeLibraries.size()) - 1));
  RelinkComponentShapes();
  undoList_.clear();
  list.clear();
  // Open schematic windows may show shapes that were just changed, so each is redrawn.
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) v->Invalidate(false);
  if (canvas_) canvas_->KillTimer(kCanvasTimer);
  EndDialog(IDOK);
}

// ------------------------------------------------------------ commands

bool CShapeEditorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  for (int t = 0; t < kToolCount; ++t)
    if (id == kToolCommands[t]) {
      // Without a shape the tool stays as it is, since there is nothing to draw in.
      if (CurrentShape()) SetTool(t);
      if (canvas_) canvas_->SetFocus();
      return true;
    }
  switch (id) {
    case kShapeNameEdit:
      if (code == EN_CHANGE) OnRename();
      else if (code == EN_KILLFOCUS && CurrentShape() && GetDlgItemText(kShapeNameEdit).empty()) {
        renaming_ = true;
        SetDlgItemText(kShapeNameEdit, CurrentShape()->name);
        renaming_ = false;
      }
      return true;
    case kShapeList:
      if (code == LBN_SELCHANGE) {
        CControl* listBox = GetDlgItem(kShapeList);
        const int row = listBox->GetCurSel();
        if (row >= 0) SelectShape(reinterpret_cast<Shape*>(listBox->GetItemData(row)), 2);
      }
      return true;
    case kShapeFileList:
      if (code == CBN_SELCHANGE) OnSwitchLibrary();
      return true;
    default: break;
  }
  // Control notifications other than a click go to the base class. Commands sent by CanvasKey
  // carry a zero lParam and pass on to the switch.
  if (code != BN_CLICKED && lParam) return CDialog2::OnCommand(wParam, lParam);
  switch (id) {
    case kShapeAdd: OnAddShape(true); break;
    case kShapeDelete: OnDeleteShape(); break;
    case kShapeRevert: OnRevert(); break;
    case kShapeEditObjects: OnEditObjects(); break;
    case kShapeClose: OnClose(); break;
    case kShapeNewFile: {
      std::string name;
      if (AskName(this, kShapeFileDialog, name, 259)) {
        // A name without a slash goes into the program folder, and one without a dot gets the
        // extension: "relays" ends as relays.shp in that folder.
        if (!name.empty() && name.find_first_of("/\\") == std::string::npos) name = ProgramFilePath(name);
        if (!name.empty() && name.find('.') == std::string::npos) name += ".shp";
        SaveChanges(Memory().libraryIndex, false);
        AddLibraryFile(name, kShapeNewFile);
      }
      break;
    }
    case kShapeOpenFile: {
      FileDialogSession session;
      session.title = "Open Shape";
      session.filter = kOpenShapeFileFilter;
      session.folder = ProgramFilePath("");
      session.fileMustExist = true;
      if (RunFileDialog(session) == IDOK && !session.chosen.empty()) {
        SaveChanges(Memory().libraryIndex, false);
        AddLibraryFile(session.chosen.front(), kShapeOpenFile);
      }
      break;
    }
    case kShapeRemoveFile:
      if (SaveChanges(Memory().libraryIndex, true)) RemoveLibraryFile(Memory().libraryIndex, true);
      break;
    case kShapeSaveFileAs: OnSaveFileAs(); break;
    case kShapeGrid:
      Memory().grid = IsDlgButtonChecked(kShapeGrid) != 0;
      RedrawCanvas();
      break;
    case kShapeGridSnap: Memory().snap = IsDlgButtonChecked(kShapeGridSnap) != 0; break;
    case kShapeZoomIn: SetZoom(Zoom() * 2); break;
    case kShapeZoomOut: SetZoom(Zoom() / 2); break;
    case kShapeTransparent:
    case kShapeSolid: SetFill(id); break;
    case kShapeToggleTool: SetTool(tool == kToolSelect ? Memory().previousTool : kToolSelect); break;
    case kShapeSelectTool: SetTool(kToolSelect); break;
    case kShapeScrollHome: ScrollTo(0, 0); break;
    // Deliberately beyond any range; UpdateScrollRanges brings it back to the far end at the
    // current zoom.
    case kShapeScrollEnd: ScrollTo(1 << 30, 1 << 30); break;
    case kShapeFront:
    case kShapeBack: Arrange(id); break;
    case kShapeNextObject: NextObject(); break;
    case kShapeFont: ChangeFont(); break;
    case kShapeRotate:
    case kShapeFlipX:
    case kShapeFlipY: TurnSelection(id); break;
    case kShapeMirror: MirrorSelection(); break;
    case kEditClear:
    case kEditCopy:
    case kEditCut:
    case kEditPaste:
    case kEditSelectAll:
    case kEditUndo: EditCommand(id); break;
    default: return CDialog2::OnCommand(wParam, lParam);
  }
  // The focus returns to the canvas because its keys are only translated while it has the focus.
  // It is skipped once the dialog is closing.
  if (canvas_ && id != kShapeAdd && id != kShapeClose && IsWindow() && !IsEnded()) canvas_->SetFocus();
  return true;
}

// The canvas's keys become the editor's commands.
bool CShapeEditorDlg::CanvasKey(int key, unsigned keys) {
  const bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT, alt = keys & MK_ALT;
  UINT command = 0;
  if (key == VK_SPACE && !ctrl) command = kShapeToggleTool;
  else if (key == VK_DELETE) command = shift ? kEditCut : kEditClear;
  else if (key == VK_INSERT && shift) command = kEditPaste;
  else if (key == VK_INSERT && ctrl) command = kEditCopy;
  else if (key == VK_BACK && alt) command = kEditUndo;
  else if (key == VK_HOME && ctrl) command = kShapeScrollHome;
  else if (key == VK_END && ctrl) command = kShapeScrollEnd;
  else if (key == VK_ADD && ctrl) command = kShapeZoomIn;
  else if (key == VK_SUBTRACT && ctrl) command = kShapeZoomOut;
  else if (ctrl) {
    switch (key) {
      case 'C': command = kEditCopy; break;
      case 'A': command = kEditSelectAll; break;
      case 'E': command = kShapeSelectTool; break;
      case 'N': command = kShapeNewFile; break;
      case 'O': command = kShapeOpenFile; break;
      case 'V': command = kEditPaste; break;
      case 'X': command = kEditCut; break;
      case 'Z': command = kEditUndo; break;
      default: break;
    }
  }
  if (!command) return false;
  // Keys take the same path as the buttons. A disabled button does not stop this message, so the
  // command handlers check for a shape, a selection or a zoom limit themselves.
  SendMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
  return true;
}

bool CShapeEditorDlg::PreTranslateMessage(MSG& msg) {
  // WM_SYSKEYDOWN is included because key presses with Alt held arrive as that message, which
  // Alt+Backspace for undo needs.
  if (canvas_ && msg.hwnd == canvas_.get() && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
    const unsigned mods = unsigned(msg.lParam) & MOD_MASK;
    const unsigned keys = ((mods & MOD_SHIFT) ? unsigned(MK_SHIFT) : 0) | ((mods & MOD_CONTROL) ? unsigned(MK_CONTROL) : 0) |
                          ((mods & MOD_ALT) ? MK_ALT : 0);
    if (CanvasKey(int(msg.wParam), keys)) return true;
    // Return and Escape are swallowed on the canvas, so they cannot trigger the dialog's default
    // or cancel button in the middle of drawing. Return also finishes an open polygon.
    if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) {
      if (drag_ == Drag::Polygon && msg.wParam == VK_RETURN) FinishPolygon();
      return true;
    }
  }
  return CDialog2::PreTranslateMessage(msg);
}

void CShapeEditorDlg::SetTool(int newTool) {
  if (newTool < 0 || newTool >= kToolCount) return;
  // Must come before `tool` changes: FinishPolygon reads it to decide between a closed and an open
  // polygon.
  if (drag_ == Drag::Polygon) FinishPolygon();
  // Choosing the same tool again leaves the previous one alone, so the toggle does not lose its
  // way back.
  if (newTool != tool) Memory().previousTool = tool;
  tool = newTool;
  Memory().tool = newTool;
  CheckRadioButton(kToolCommands[0], kToolCommands[kToolCount - 1], kToolCommands[newTool]);
  for (int t = 0; t < kToolCount; ++t) CheckDlgButton(kToolCommands[t], t == newTool);
}

void CShapeEditorDlg::SetZoom(double zoom) {
  // Steps double or halve the zoom, so from 4 the reachable values are 0.5, 1, 2, 4 and 8. A step
  // beyond is ignored.
  if (zoom > 8 || zoom < 0.5) return;
  // The point at the top-left stays where it was.
  const CPoint at = ToShape({0, 0});
  Memory().zoom = zoom;
  // `at` was computed with the old zoom. Scroll 200 at zoom 4 is unit 50, which needs scroll 400
  // at zoom 8. UpdateScrollRanges then limits it to the new range.
  scroll_ = {int(at.x * zoom), int(at.y * zoom)};
  UpdateScrollRanges(false);
  EnableControls();
  RedrawCanvas();
}

// The range is the zoomed canvas less the visible part, or 0 when all of it fits, which also
// disables the bar. The offset is clamped here, so other code may set scroll_ freely as long as it
// calls this next. It does not redraw.
void CShapeEditorDlg::UpdateScrollRanges(bool reset) {
  if (reset) scroll_ = {};
  const CRect area = DrawingArea();
  const int full = int(kCanvasSize * Zoom());
  const int rangeX = std::max(0, full - area.Width()), rangeY = std::max(0, full - area.Height());
  scroll_.x = std::clamp(scroll_.x, 0, rangeX);
  scroll_.y = std::clamp(scroll_.y, 0, rangeY);
  if (hBar_) {
    hBar_->SetScrollRange(SB_CTL, 0, rangeX, false);
    hBar_->SetScrollPos(SB_CTL, scroll_.x);
    hBar_->EnableWindow(rangeX > 0);
  }
  if (vBar_) {
    vBar_->SetScrollRange(SB_CTL, 0, rangeY, false);
    vBar_->SetScrollPos(SB_CTL, scroll_.y);
    vBar_->EnableWindow(rangeY > 0);
  }
}

void CShapeEditorDlg::ScrollTo(int x, int y) {
  const CPoint before = scroll_;
  scroll_ = {std::max(0, x), std::max(0, y)};
  UpdateScrollRanges(false);
  // Compared after clamping, so scrolling against an edge costs no repaint.
  if (scroll_ != before) RedrawCanvas();
}

// A scroll bar's new position: a line is 8 shape units, a page 10 lines;
// false for a code that moves nothing.
static bool ScrolledPosition(UINT code, UINT pos, int line, int& at) {
  // One function serves both bars, because the horizontal codes have the same values as the
  // vertical ones.
  switch (code) {
    case SB_LINEUP: at -= line; return true;
    case SB_LINEDOWN: at += line; return true;
    case SB_PAGEUP: at -= 10 * line; return true;
    case SB_PAGEDOWN: at += 10 * line; return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: at = int(pos); return true;
    default: return false;
  }
}

void CShapeEditorDlg::OnHScroll(UINT code, UINT pos, CWnd*) {
  int x = scroll_.x;
  // At zoom 4 a line is 32 pixels and a page 320; at zoom 0.5 they are 4 and 40, the same distance
  // in the shape.
  if (ScrolledPosition(code, pos, int(8 * Zoom()), x)) ScrollTo(x, scroll_.y);
}

void CShapeEditorDlg::OnVScroll(UINT code, UINT pos, CWnd*) {
  int y = scroll_.y;
  if (ScrolledPosition(code, pos, int(8 * Zoom()), y)) ScrollTo(scroll_.x, y);
}

// ------------------------------------------------------------ edit commands

void CShapeEditorDlg::SetUndo(int type) {
  // There is a single undo level: each new record replaces the last. Any type but kUndoNone also
  // marks the shape as edited, while kUndoNone drops the objects kept for undo.
  undoType_ = type;
  if (type != kUndoNone) editsPending_ = true;
  else undoList_.clear();
  EnableControls();
}

void CShapeEditorDlg::ClearSelection() {
  ShapeRect sb;
  if (!SelectionBounds(list, sb, true)) return;
  // The removed objects are stored with their bounding box at (3, 3), and undoDx_ and undoDy_ hold
  // the way back. A selection starting at x = 40 moves by -37 and returns by 37.
  const int dx = 3 - sb.left, dy = 3 - sb.top;
  CopyShapeObjects(undoList_, list, dx, dy, kCopyEmptyFirst | kCopyMove);
  undoDx_ = -dx, undoDy_ = -dy;
  SetUndo(kUndoClear);
  RedrawCanvas();
}

void CShapeEditorDlg::CutSelection() {
  ShapeRect sb;
  if (!SelectionBounds(list, sb, true)) return;
  const int dx = 3 - sb.left, dy = 3 - sb.top;
  // The clipboard doubles as the undo store, so undoing a cut is a paste at the recorded offset.
  CopyShapeObjects(Memory().clipboard, list, dx, dy, kCopyEmptyFirst | kCopyMove);
  undoDx_ = -dx, undoDy_ = -dy;
  SetUndo(kUndoCut);
  RedrawCanvas();
}

void CShapeEditorDlg::PasteClipboard(int dx, int dy) {
  // The copy takes selected objects, hence the order: deselect the old ones, mark the clipboard,
  // copy, unmark it. Afterwards only the pasted objects are selected, and undoing a paste relies
  // on that by cutting the selection.
  SetShapeSelection(list, false);
  SetShapeSelection(Memory().clipboard, true);
  CopyShapeObjects(list, Memory().clipboard, dx, dy, 0);
  SetShapeSelection(Memory().clipboard, false);
  SetUndo(kUndoPaste);
  RedrawCanvas();
}

void CShapeEditorDlg::EditCommand(UINT command) {
  if (!CurrentShape()) return;
  ShapeRect sb;
  const bool selection = SelectionBounds(list, sb, true) > 0;
  switch (command) {
    case kEditClear:
      if (selection) ClearSelection();
      break;
    case kEditCopy:
      if (!selection) break;
      CopyShapeObjects(Memory().clipboard, list, -3 - sb.left, -3 - sb.top, kCopyEmptyFirst);
      // The copy took the selection mark along; the originals keep theirs.
      SetUndo(kUndoNone);
      break;
    case kEditCut:
      if (selection) CutSelection();
      break;
    case kEditPaste: {
      if (Memory().clipboard.empty()) break;
      // Eight screen pixels in shape units, 2 at zoom 4, so repeated pastes stay visibly apart at
      // any zoom.
      const double step = 8 / Zoom();
      CPoint at;
      // With the button held or nothing selected the paste goes to the last press. Later pastes
      // step on from the one before: after a press at (50, 50) at zoom 4 they land at 50, 52, 54.
      // A first paste over a selection goes 5 units inside its corner. ButtonDown resets the
      // count.
      if (buttonDown_ || !selection) {
        at = {lastPress_.x + int(step * pasteCount_), lastPress_.y + int(step * pasteCount_)};
      } else if (pasteCount_ > 0) {
        at = {pasteAt_.x + int(step), pasteAt_.y + int(step)};
      } else {
        at = {sb.left + 5, sb.top + 5};
      }
      pasteAt_ = at;
      ++pasteCount_;
      PasteClipboard(at.x, at.y);
      break;
    }
    case kEditSelectAll:
      if (SetShapeSelection(list, true)) {
        // Several undo kinds act on whatever is selected now, so after selecting everything an old
        // record would reach too many objects.
        SetUndo(kUndoNone);
        RedrawCanvas();
      }
      break;
    case kEditUndo: Undo(); break;
    default: break;
  }
  EnableControls();
}

void CShapeEditorDlg::Undo() {
  // Many cases leave a record of their own opposite, so a second Undo brings the edit back: add
  // and clear alternate, as do cut and paste, and move, resize and turn reverse themselves.
  switch (undoType_) {
    case kUndoAdd:
      ClearSelection();
      break;
    case kUndoClear: {
      SetShapeSelection(list, false);
      ShapeObjectList back;
      SetShapeSelection(undoList_, true);
      CopyShapeObjects(list, undoList_, undoDx_, undoDy_, 0);
      undoList_.clear();
      SetUndo(kUndoAdd);
      break;
    }
    case kUndoMove: {
      // Relies on the moved objects still being selected. After a move by 8 the offset stored next
      // is -8, and the next Undo applies 8 again.
      for (auto& o : list)
        if (o->Selected()) OffsetShapeObject(*o, -moved_.x, -moved_.y);
      moved_ = {-moved_.x, -moved_.y};
      SetUndo(kUndoMove);
      break;
    }
    case kUndoResize: {
      if (!resized_) break;
      // The present rectangle is saved before the old one is applied, so the two swap places with
      // each Undo.
      const ShapeRect now = resized_->kind == kObjBlock ? ShapeObjectBoundsRect(*resized_) : resized_->bounds;
      FitShapeObjectToRect(*resized_, resizeOther_);
      resizeOther_ = now;
      SetUndo(kUndoResize);
      break;
    }
    case kUndoCut:
      PasteClipboard(undoDx_, undoDy_);
      break;
    case kUndoPaste: {
      ShapeRect sb;
      if (!SelectionBounds(list, sb, true)) break;
      CutSelection();
      break;
    }
    case kUndoTurn: {
      const UINT again = undoCommand_;
      // TurnSelection stores the inverse of what it just did, so the next Undo turns the other
      // way.
      TurnSelection(again);
      break;
    }
    default: break;
  }
  RedrawCanvas();
}

void CShapeEditorDlg::SetFill(UINT command) {
  // Also decides the fill of objects drawn from now on, since AddObject applies `solid`. Selected
  // objects change at once.
  solid = command == kShapeSolid;
  Memory().solid = solid;
  CheckRadioButton(kShapeTransparent, kShapeSolid, command);
  bool any = false;
  for (auto& o : list)
    if (o->Selected()) {
      o->flags = ApplyFillMode(o->kind, o->flags, solid);
      any = true;
    }
  if (any) SetEditsPending();
  RedrawCanvas();
}

void CShapeEditorDlg::ChangeFont() {
  ShapeObject* first = nullptr;
  for (auto& o : list)
    if (o->Selected() && o->kind == kObjText) {
      first = o.get();
      break;
    }
  ShapeRect sb;
  if (!SelectionBounds(list, sb, false)) return;
  // The sheet opens with the font of the first selected text, or with the remembered one when no
  // text is selected. The chosen font becomes the default for new texts either way.
  FontSpec spec = first ? TextFontOf(*first) : Memory().textFont;
  if (RunFontSheet(this, spec, 0) != 1) return;
  for (auto& o : list) {
    if (!o->Selected() || o->kind != kObjText) continue;
    const std::string text = TextOf(*o);
    // The rectangle given here is provisional: MeasureText starts from o->bounds and writes the
    // measured one over it.
    o->payload = TextPayload(text, spec, {o->bounds.left, o->bounds.bottom, o->bounds.left, o->bounds.bottom});
    MeasureText(*o);
  }
  Memory().textFont = spec;
  SetEditsPending();
  RedrawCanvas();
}

void CShapeEditorDlg::Arrange(UINT command) {
  ShapeObjectList selected, others;
  // List order is paint order and the last object lies on top. Both groups keep their inner order:
  // with b and d selected in A b C d, front gives A C b d and back gives b d A C.
  for (auto& o : list) (o->Selected() ? selected : others).push_back(std::move(o));
  if (selected.empty()) {
    // The loop moved every object out of the list, so even without a selection they have to be
    // moved back.
    list = std::move(others);
    return;
  }
  list.clear();
  auto& first = command == kShapeFront ? others : selected;
  auto& second = command == kShapeFront ? selected : others;
  for (auto& o : first) list.push_back(std::move(o));
  for (auto& o : second) list.push_back(std::move(o));
  SetEditsPending();
  RedrawCanvas();
}

void CShapeEditorDlg::NextObject() {
  if (list.empty()) return;
  // The search starts behind the last selected object and takes the next one whose rectangle
  // overlaps or touches it, so repeated calls walk through a stack. With no selection or no such
  // object it returns to the first in the list.
  int last = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->Selected()) last = int(i);
  ShapeObject* next = list.front().get();
  if (last >= 0) {
    const ShapeRect a = ShapeObjectHitRect(*list[size_t(last)]);
    for (size_t i = size_t(last) + 1; i < list.size(); ++i) {
      const ShapeRect b = ShapeObjectHitRect(*list[i]);
      if (b.left <= a.right && a.left <= b.right && b.top <= a.bottom && a.top <= b.bottom) {
        next = list[i].get();
        break;
      }
    }
  }
  SetShapeSelection(list, false);
  next->flags |= kObjSelected;
  EnableControls();
  RedrawCanvas();
}

void CShapeEditorDlg::TurnSelection(UINT command) {
  ShapeRect r;
  if (!SelectionBounds(list, r, false)) return;
  // The centre is halved as a double, so a selection from 10 to 15 turns about 12.5 and does not
  // drift by a truncated half.
  OrientShapeObjects(list, TurnOrientation(command), kOrientComposeGroups, (r.left + r.right) / 2.0,
                     (r.top + r.bottom) / 2.0);
  // A rotation is undone by the opposite rotation; a flip is its own inverse.
  undoCommand_ = command == kShapeRotate ? kShapeRotateBack : command == kShapeRotateBack ? kShapeRotate : command;
  SetUndo(kUndoTurn);
  RedrawCanvas();
}

void CShapeEditorDlg::MirrorSelection() {
  ShapeRect r;
  if (!SelectionBounds(list, r, false)) return;
  class MirrorDialog : public CDialog2 {
   public:
    explicit MirrorDialog(CWnd* parent) : CDialog2(kShapeMirror, nullptr, parent) {}
    bool OnInitDialog() override {
      CDialog2::OnInitDialog();
      CheckRadioButton(11300, 11301, 11300);
      return true;
    }
    void OnOK() override {
      // Read before the base call, which ends the dialog.
      horizontal = IsDlgButtonChecked(11300) != 0;
      CDialog2::OnOK();
    }
    bool horizontal = true;
  } dialog(this);
  if (dialog.DoModal() != IDOK) return;
  // Left and right exchanged, placed right of the selection; or top and
  // bottom exchanged, placed below it.
  const int dx = dialog.horizontal ? r.right - r.left : 0, dy = dialog.horizontal ? 0 : r.bottom - r.top;
  ShapeObjectList copies;
  // The copies are shifted by the selection's size and then mirrored about their own new centre. A
  // selection from 10 to 30 gives copies at 30 to 50, turned about x = 40, edge to edge with the
  // original.
  CopyShapeObjects(copies, list, dx, dy, 0);
  // Only after the copy, which needs the selection marks. The copies stay selected, so undoing the
  // add removes them and not the originals.
  SetShapeSelection(list, false);
  OrientShapeObjects(copies, dialog.horizontal ? 6 : 4, kOrientAll | kOrientComposeGroups,
                     (r.left + r.right) / 2.0 + dx, (r.top + r.bottom) / 2.0 + dy);
  for (auto& c : copies) list.push_back(std::move(c));
  SetUndo(kUndoAdd);
  RedrawCanvas();
}

// ------------------------------------------------------------ objects

ShapeObject* CShapeEditorDlg::AddObject(const std::vector<uint8_t>& payload, int16_t kind, uint16_t flags) {
  Shape* target = nullptr;
  // A reference stores the included shape by name from byte 16 on; the name is looked up here in
  // the current library. The extra byte of the buffer keeps a name filling the field terminated.
  if (kind == kShapeRef && payload.size() >= size_t(kShapeRefPayload)) {
    char name[kShapeRefNameSize + 1] = {};
    std::memcpy(name, payload.data() + 16, kShapeRefNameSize);
    target = CurrentLibrary() ? CurrentLibrary()->FindShape(name) : nullptr;
  }
  // The new object must be the only one selected, because undoing an add removes the selection.
  SetShapeSelection(list, false);
  ShapeObject* o = AddShapeObject(list, payload.data(), int32_t(payload.size()), 0, 0, kind,
                                  uint16_t(ApplyFillMode(kind, flags, solid) | kObjSelected), kUnpackKeepUnresolved,
                                  target);
  SetUndo(kUndoAdd);
  RedrawCanvas();
  return o;
}

void CShapeEditorDlg::MeasureText(ShapeObject& text) {
  if (!canvas_ || text.payload.size() < size_t(kTextBodyOffset)) return;
  CDC* dc = canvas_->GetDC();
  if (!dc) return;
  DrawContext ctx;
  ctx.Attach(dc);
  FontCache font;
  font.Select(ctx, TextFontOf(text));
  // Starts as an empty rectangle at the text's top-left corner, which TextRect extends to the size
  // of the text.
  CRect r{text.bounds.left, text.bounds.top, text.bounds.left, text.bounds.top};
  ctx.TextRect(TextOf(text), r, 0);
  font.Release(ctx);
  canvas_->ReleaseDC(dc);
  // Measured on the screen at zoom 1: a pixel is a shape unit.
  text.bounds = {r.left, r.top, std::max(r.right, r.left + 1), std::max(r.bottom, r.top + 1)};
  PutI32(text.payload, 0, text.bounds.left);
  PutI32(text.payload, 4, text.bounds.top);
  PutI32(text.payload, 8, text.bounds.right);
  PutI32(text.payload, 12, text.bounds.bottom);
}

// The text dialog on a new text (null) or an existing one; false when
// nothing was made or changed.
bool CShapeEditorDlg::EditText(ShapeObject* text) {
  InputDlgDesc desc;
  desc.templateId = kInputText;
  desc.parent = this;
  desc.flags = InputDlgDesc::kFocusText;
  const std::string before = text ? TextOf(*text) : "";
  SetString(desc.text, before.c_str());
  const int result = desc.Run();
  std::string typed = desc.text ? desc.text : "";
  desc.Free();
  if (result != IDOK) return false;
  if (text) {
    if (typed.empty()) {
      // Clearing an existing text deletes its object, so the caller must not use its pointer after
      // this call.
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == text) list.erase(list.begin() + long(i));
      SetUndo(kUndoText);
    } else {
      text->payload = TextPayload(typed, TextFontOf(*text), text->bounds);
      MeasureText(*text);
      SetUndo(kUndoText);
    }
    RedrawCanvas();
    return true;
  }
  if (typed.empty()) return false;
  // An empty rectangle at the press point, which ButtonDown must have set; the size is measured
  // once the object exists.
  const ShapeRect at{downShape_.x, downShape_.y, downShape_.x, downShape_.y};
  ShapeObject* o = AddObject(TextPayload(typed, Memory().textFont, at), kObjText, 0);
  if (o) MeasureText(*o);
  RedrawCanvas();
  return o != nullptr;
}

int CShapeEditorDlg::FindObjectAt(CPoint p, int& handle) const {
  handle = -1;
  // Three screen pixels in shape units, but at least 1: 6 at zoom 0.5, 3 at zoom 1 and 1 at zoom
  // 4.
  const int t = std::max(1, int(3 / Zoom()));
  auto near = [&](int x, int y) { return std::abs(p.x - x) <= t && std::abs(p.y - y) <= t; };
  // Searched from the end, so the object painted on top is found first. `handle` stays -1 unless
  // the point lies on a handle of a selected object.
  for (int i = int(list.size()) - 1; i >= 0; --i) {
    const ShapeObject& o = *list[size_t(i)];
    const ShapeRect h = ShapeObjectHitRect(o);
    const bool inside = p.x >= h.left && p.x <= h.right && p.y >= h.top && p.y <= h.bottom;
    // Included shapes and texts cannot be resized by handles, so any point in their rectangle
    // counts.
    if (o.kind == kShapeRef || o.kind == kObjText) {
      if (inside) return i;
      continue;
    }
    if (o.kind == kObjLine || o.kind == kObjCurrent) {
      if (o.Selected()) {
        if (near(o.bounds.left, o.bounds.top)) return handle = 0, i;
        if (near(o.bounds.right, o.bounds.bottom)) return handle = 1, i;
      }
      if (!inside) continue;
      const int dx = o.bounds.right - o.bounds.left;
      // A slanted line is hit within 2 units above or below it. For a line from (0, 0) to (100,
      // 50) the point (40, 21) hits, as the line passes y = 20 there, and (40, 30) does not. Steep
      // or flat lines with a thin rectangle accept all of it, and dx = 0 would divide by zero.
      if (dx != 0 && h.right - h.left > 5 && h.bottom - h.top > 5) {
        const double y = o.bounds.top + double(p.x - o.bounds.left) * (o.bounds.bottom - o.bounds.top) / dx;
        if (std::abs(p.y - y) > 2) continue;
      }
      return i;
    }
    const ShapeRect body = o.kind == kObjBlock ? Ordered(ShapeObjectBoundsRect(o)) : h;
    if (o.Selected()) {
      const int mx = (body.left + body.right) / 2, my = (body.top + body.bottom) / 2;
      // Numbered clockwise from the top-left corner. kMoves in MouseMove uses the same numbers, so
      // the two tables must change together.
      const CPoint handles[8] = {{body.left, body.top}, {mx, body.top}, {body.right, body.top}, {body.right, my},
                                 {body.right, body.bottom}, {mx, body.bottom}, {body.left, body.bottom}, {body.left, my}};
      for (int k = 0; k < 8; ++k)
        if (near(handles[k].x, handles[k].y)) return handle = k, i;
    }
    if (p.x >= body.left && p.x <= body.right && p.y >= body.top && p.y <= body.bottom) return i;
  }
  return -1;
}

CPoint CShapeEditorDlg::SnapPoint(CPoint client, bool block) const {
  const double z = Zoom();
  CPoint c{client.x + scroll_.x, client.y + scroll_.y};
  if (Memory().snap || block) {
    // Normally the grid is 8 screen pixels, so it is finer in the shape at a higher zoom: 2 units
    // at zoom 4. A block snaps to 8 shape units, 32 pixels there, even with snapping off.
    const int g = block ? int(8 * z) : 8;
    c = {SnapToGrid(c.x, g), SnapToGrid(c.y, g)};
  }
  return {int(std::trunc(c.x / z)), int(std::trunc(c.y / z))};
}

void CShapeEditorDlg::FinishPolygon() {
  if (drag_ != Drag::Polygon) return;
  // Reset before AddObject, which redraws and would still show the polygon as being drawn.
  drag_ = Drag::None;
  std::vector<CPoint> points = std::move(polygon_);
  polygon_.clear();
  if (canvas_) CWnd::ReleaseCapture();
  // A single point makes no polygon and is dropped without an edit.
  if (points.size() < 2) {
    RedrawCanvas();
    return;
  }
  // The point count is in the first two bytes, and point i has x at 20 + 8i and y at 24 + 8i.
  // Three points take 52 bytes, and what is not written stays zero.
  std::vector<uint8_t> p(28 + 8 * points.size(), 0);
  p[0] = uint8_t(points.size()), p[1] = uint8_t(points.size() >> 8);
  for (size_t i = 0; i < points.size(); ++i) {
    PutI32(p, 20 + 8 * i, points[i].x);
    PutI32(p, 24 + 8 * i, points[i].y);
  }
  AddObject(p, tool == kToolClosedPolygon ? kObjPolyClosed : kObjPolyOpen, 0);
}

void CShapeEditorDlg::ButtonDown(bool right, unsigned keys, CPoint p) {
  if (!canvas_) return;
  canvas_->SetFocus();
  if (!right && !CurrentShape()) return;
  const CRect area = DrawingArea();
  pasteCount_ = 0;
  if (!area.PtInRect(p)) {
    FinishPolygon();
    return;
  }
  // Keeps moves and the release coming when the mouse leaves the canvas, which scrolling during a
  // drag depends on.
  canvas_->SetCapture();
  buttonDown_ = true;
  downClient_ = p;
  lastPress_ = ToShape(p);
  // The right button adds a last point and ends an open polygon; otherwise it pans, whatever the
  // tool.
  if (right) {
    if (drag_ == Drag::Polygon) {
      polygon_.push_back(SnapPoint(p, false));
      FinishPolygon();
      return;
    }
    if (drag_ == Drag::None) {
      drag_ = Drag::Pan;
      panFrom_ = p;
    }
    return;
  }
  const bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
  int current = tool;
  // Ctrl turns a press into a selection with any tool, and a drag that follows it duplicates.
  // Shift does so only for the pan and included shape tools, as it has its own meaning while an
  // ellipse is drawn.
  if (ctrl || ((tool == kToolPan || tool == kToolIncludedShape) && shift)) current = kToolSelect;
  downShape_ = ToShape(p);
  if (drag_ == Drag::Polygon) return;  // the point is taken on release
  switch (current) {
    case kToolText:
      buttonDown_ = false;
      // The capture is given up before the modal dialog opens, which needs the mouse itself. The
      // release may never reach the canvas, so buttonDown_ is cleared too.
      CWnd::ReleaseCapture();
      if (Memory().snap) downShape_ = SnapPoint(p, false);
      EditText(nullptr);
      return;
    case kToolSelect: {
      int handle;
      const int hit = FindObjectAt(downShape_, handle);
      dragStarted_ = false;
      dragDuplicate_ = ctrl;
      handle_ = -1;
      if (hit < 0) {
        if (!shift && SetShapeSelection(list, false)) RedrawCanvas();
        drag_ = Drag::Band;
        band_ = {downShape_.x, downShape_.y, downShape_.x, downShape_.y};
        EnableControls();
        return;
      }
      ShapeObject& o = *list[size_t(hit)];
      if (handle >= 0 && o.Selected()) {
        drag_ = Drag::Resize;
        handle_ = handle;
        resized_ = &o;
        resizeOther_ = o.kind == kObjBlock ? ShapeObjectBoundsRect(o) : o.bounds;
        // A line keeps its direction, since its handles are its two ends. Other objects get an
        // ordered rectangle, so that the handle numbers match its sides.
        band_ = o.kind == kObjLine || o.kind == kObjCurrent ? o.bounds : Ordered(resizeOther_);
        return;
      }
      // Shift toggles one object. A plain press on an unselected object selects it alone, while
      // one on a selected object keeps the whole selection so that it can be dragged together.
      if (shift) o.flags ^= kObjSelected;
      else if (!o.Selected()) {
        SetShapeSelection(list, false);
        o.flags |= kObjSelected;
      }
      drag_ = o.Selected() ? Drag::Move : Drag::None;
      moved_ = {};
      EnableControls();
      RedrawCanvas();
      return;
    }
    case kToolPan:
      drag_ = Drag::Pan;
      panFrom_ = p;
      return;
    case kToolIncludedShape: {
      buttonDown_ = false;
      CWnd::ReleaseCapture();
      ShapeLibrary* lib = CurrentLibrary();
      // Any shape of the library but the one edited; none offered when it is alone.
      std::vector<Shape*> shapes;
      std::vector<std::string> names;
      if (lib && lib->shapes.size() > 1)
        for (auto& s : lib->shapes)
          if (s.get() != CurrentShape()) shapes.push_back(s.get()), names.push_back(s->name);
      const int chosenIndex = ChooseFromList(this, kShapeRootDialog, names, false);
      if (chosenIndex < 0) return;
      Shape* chosen = shapes[size_t(chosenIndex)];
      const CPoint at = SnapPoint(p, false);
      std::vector<uint8_t> ref(kShapeRefPayload, 0);
      PutI32(ref, 0, at.x);
      PutI32(ref, 4, at.y);
      // One byte of the zeroed field is left, so a long name is cut but stays terminated.
      std::memcpy(ref.data() + 16, chosen->name.data(),
                  std::min<size_t>(chosen->name.size(), kShapeRefNameSize - 1));
      AddObject(ref, kShapeRef, 0);
      return;
    }
    default:
      break;
  }
  const CPoint at = SnapPoint(p, current == kToolBlock);
  if (current == kToolClosedPolygon || current == kToolOpenPolygon) {
    drag_ = Drag::Polygon;
    // The first point is taken on the press, the later ones on release.
    polygon_ = {at};
    nowShape_ = at;
    return;
  }
  drag_ = Drag::NewObject;
  band_ = {at.x, at.y, at.x, at.y};
}

void CShapeEditorDlg::ShowCoordinates(CPoint client) {
  if (!statusBar.attached || !DrawingArea().PtInRect(client)) return;
  const CPoint at = ToShape(client);
  statusBar.SetPaneText(1, "x=" + std::to_string(at.x));
  statusBar.SetPaneText(2, "y=" + std::to_string(at.y));
}

bool CShapeEditorDlg::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  // The canvas and the bar itself are left out, so the prompt stays as it was while the mouse is
  // over them. The bare dialog clears it.
  if (statusBar.attached && window && window != canvas_.get() && window != &statusBar) {
    const UINT id = window == this ? 0u : window->GetDlgCtrlID();
    std::string prompt;
    if (id == kShapeClose) prompt = FormatPromptText(12111);
    else if (id == kShapeFileList) prompt = "Current Shape File:" + (CurrentLibrary() ? CurrentLibrary()->path : std::string());
    else if (id) prompt = FormatPromptText(id);
    statusBar.SetPaneText(0, prompt);
  }
  return CDialog2::OnSetCursor(window, hitTest, message);
}

void CShapeEditorDlg::MouseMove(unsigned keys, CPoint p) {
  ShowCoordinates(p);
  if (drag_ == Drag::None || !canvas_) return;
  // A polygon follows the mouse between clicks; every other drag needs the button down.
  if (drag_ != Drag::Polygon && !buttonDown_) return;
  const CRect area = DrawingArea();
  // Beyond the area the canvas scrolls towards the mouse.
  if (!area.PtInRect(p) && drag_ != Drag::Pan) {
    const int line = int(8 * Zoom());
    int dx = 0, dy = 0;
    if (p.x < area.left) dx = -line;
    if (p.x >= area.right) dx = line;
    if (p.y < area.top) dy = -line;
    if (p.y >= area.bottom) dy = line;
    // Scrolled before the point is converted below, so the point already belongs to the new view.
    if (dx || dy) ScrollTo(scroll_.x + dx, scroll_.y + dy);
  }
  const bool block = tool == kToolBlock && drag_ == Drag::NewObject;
  CPoint s = (drag_ == Drag::Band || drag_ == Drag::Pan) ? ToShape(p) : SnapPoint(p, block);
  s = {std::clamp<int>(s.x, 0, kCanvasSize), std::clamp<int>(s.y, 0, kCanvasSize)};
  nowShape_ = s;
  switch (drag_) {
    case Drag::NewObject:
      band_.right = s.x, band_.bottom = s.y;
      // Shift makes a circle from the longer side, keeping the direction of the drag: from (50,
      // 50) to (80, 40) the size is 30 and the far corner becomes (80, 20).
      if (tool == kToolEllipse && (keys & MK_SHIFT)) {
        const int size = std::max(std::abs(band_.right - band_.left), std::abs(band_.bottom - band_.top));
        band_.right = band_.left + (band_.right < band_.left ? -size : size);
        band_.bottom = band_.top + (band_.bottom < band_.top ? -size : size);
      }
      if (block) {
        // The longer side a multiple of 16.
        int w = band_.right - band_.left, h = band_.bottom - band_.top;
        // Rounded towards the starting corner in either direction: 45 becomes 32 and -45 becomes
        // -32.
        if (std::abs(w) >= std::abs(h)) w = w / 16 * 16;
        else h = h / 16 * 16;
        band_.right = band_.left + w, band_.bottom = band_.top + h;
      }
      break;
    case Drag::Band:
      band_.right = s.x, band_.bottom = s.y;
      break;
    case Drag::Resize: {
      if (resized_ && (resized_->kind == kObjLine || resized_->kind == kObjCurrent)) {
        if (handle_ == 0) band_.left = s.x, band_.top = s.y;
        else band_.right = s.x, band_.bottom = s.y;
        break;
      }
      // For each handle what it moves across and down: 0 nothing, 1 the left or top side, 2 the
      // right or bottom. Handle 3, the middle of the right side, is {2, 0}.
      static constexpr int kMoves[8][2] = {{1, 1}, {0, 1}, {2, 1}, {2, 0}, {2, 2}, {0, 2}, {1, 2}, {1, 0}};
      const int mx = kMoves[handle_][0], my = kMoves[handle_][1];
      if (mx == 1) band_.left = s.x;
      if (mx == 2) band_.right = s.x;
      if (my == 1) band_.top = s.y;
      if (my == 2) band_.bottom = s.y;
      break;
    }
    case Drag::Move: {
      if (!dragStarted_) {
        // The timer calls with an unchanged position too, so a press held still is not yet a drag
        // and makes no duplicate.
        if (p == downClient_) return;
        dragStarted_ = true;
        if (dragDuplicate_) CopyShapeObjects(list, list, 0, 0, 0);
      }
      // The whole move from the press, whole shape units (8 pixels with snap).
      int dx = int(std::trunc((p.x - downClient_.x) / Zoom())), dy = int(std::trunc((p.y - downClient_.y) / Zoom()));
      if (Memory().snap && Zoom() <= 4) {
        // Eight pixels in units, 2 at zoom 4 and 16 at zoom 0.5. The distance is rounded and not
        // the position, so objects off the grid keep their offset from it.
        const int step = std::max(1, int(8 / Zoom()));
        dx = dx / step * step, dy = dy / step * step;
      }
      ShapeRect sb;
      SelectionBounds(list, sb, false);
      // Held inside the canvas.
      sb = {sb.left - moved_.x, sb.top - moved_.y, sb.right - moved_.x, sb.bottom - moved_.y};
      dx = std::clamp(dx, -sb.left, kCanvasSize - sb.right);
      dy = std::clamp(dy, -sb.top, kCanvasSize - sb.bottom);
      // Only the difference is applied: with 6 done and 8 wanted the objects move by 2. Working
      // from the press point keeps rounding from adding up.
      const int stepX = dx - moved_.x, stepY = dy - moved_.y;
      if (stepX || stepY) {
        for (auto& o : list)
          if (o->Selected()) OffsetShapeObject(*o, stepX, stepY);
        moved_ = {dx, dy};
      }
      break;
    }
    case Drag::Pan:
      // The contents follow the mouse, so the offset changes against its direction. ScrollTo has
      // redrawn, hence the return.
      ScrollTo(scroll_.x - (p.x - panFrom_.x), scroll_.y - (p.y - panFrom_.y));
      panFrom_ = p;
      return;
    default:
      break;
  }
  RedrawCanvas();
}

void CShapeEditorDlg::ButtonUp(bool right, unsigned keys, CPoint p) {
  if (!canvas_) return;
  buttonDown_ = false;
  if (drag_ == Drag::Polygon && !right) {
    const CPoint s = SnapPoint(p, false);
    // A release within one unit of the first point closes the polygon, once there are two points
    // or more.
    if (polygon_.size() >= 2 && std::abs(s.x - polygon_.front().x) <= 1 && std::abs(s.y - polygon_.front().y) <= 1) {
      FinishPolygon();
      return;
    }
    // The release of the very first press lands on the starting point and adds nothing; a repeated
    // point, as a double click gives, is dropped too.
    if (!(polygon_.size() == 1 && s == polygon_.front()) && s != polygon_.back()) polygon_.push_back(s);
    RedrawCanvas();
    return;
  }
  CWnd::ReleaseCapture();
  const Drag ended = right ? Drag::None : drag_;
  if (right) {
    drag_ = Drag::None;
    RedrawCanvas();
    return;
  }
  // Cleared before the object is made, since AddObject redraws and would paint the drag outline
  // once more.
  drag_ = Drag::None;
  switch (ended) {
    case Drag::NewObject: {
      const ShapeRect r = Ordered(band_);
      // A click without a drag makes no object.
      if (band_.left == band_.right && band_.top == band_.bottom) break;
      const int16_t kind = kToolKinds[tool];
      std::vector<uint8_t> payload;
      if (kind == kObjArc) {
        payload = RectPayload(r);
        // An arc holds 32 bytes: the rectangle, then two points that start at its top-left and
        // bottom-right corners.
        payload.resize(32);
        PutI32(payload, 16, r.left);
        PutI32(payload, 20, r.top);
        PutI32(payload, 24, r.right);
        PutI32(payload, 28, r.bottom);
      } else if (kind == kObjBlock) {
        payload = BuildBlockPins(r, nullptr, 16, -1);
        // No pins could be built for this rectangle, so no block is made.
        if (payload.empty()) break;
      } else if (kind == kObjLine || kind == kObjCurrent) {
        // Uses the unordered rectangle: sorting it would turn a line drawn up to the right into
        // one running down.
        payload = RectPayload(band_);
      } else {
        payload = RectPayload(r);
      }
      AddObject(payload, kind, 0);
      break;
    }
    case Drag::Resize:
      if (resized_) {
        const bool line = resized_->kind == kObjLine || resized_->kind == kObjCurrent;
        FitShapeObjectToRect(*resized_, line ? band_ : Ordered(band_));
        SetUndo(kUndoResize);
      }
      break;
    case Drag::Band: {
      const ShapeRect b = Ordered(band_);
      if (b.left == b.right && b.top == b.bottom) break;
      for (auto& o : list) {
        const ShapeRect h = ShapeObjectHitRect(*o);
        // Touching the band is enough to be selected. With Shift each object touched is toggled,
        // so a band can also take objects out.
        if (h.left <= b.right && b.left <= h.right && h.top <= b.bottom && b.top <= h.bottom) {
          if (keys & MK_SHIFT) o->flags ^= kObjSelected;
          else o->flags |= kObjSelected;
        }
      }
      break;
    }
    case Drag::Move:
      // A drag that came back to its start is no edit, unless it duplicated; the copies are then
      // undone as an addition.
      if (moved_.x || moved_.y) SetUndo(kUndoMove);
      else if (dragStarted_ && dragDuplicate_) SetUndo(kUndoAdd);
      break;
    default:
      break;
  }
  EnableControls();
  RedrawCanvas();
}

void CShapeEditorDlg::DoubleClick(unsigned keys, CPoint p) {
  (void)keys;
  if (drag_ == Drag::Polygon) {
    FinishPolygon();
    return;
  }
  if (drag_ != Drag::None || !CurrentShape()) return;
  int handle;
  const int hit = FindObjectAt(ToShape(p), handle);
  // The first click of the pair normally selected the object; one that is not selected, as after a
  // Shift click, is not opened.
  if (hit < 0 || !list[size_t(hit)]->Selected()) return;
  ShapeObject* o = list[size_t(hit)].get();
  if (o->kind == kObjText) {
    EditText(o);
    return;
  }
  if (RunObjectEditor(*this, o) == IDOK) SetEditsPending();
  RedrawCanvas();
}

// ------------------------------------------------------------ painting

void CShapeEditorDlg::RedrawCanvas() {
  if (!canvas_ || !canvas_->IsWindow()) return;
  canvas_->Invalidate(false);
  // Paints at once instead of waiting for the queue, so outlines keep up with the mouse during a
  // drag.
  canvas_->UpdateWindow();
}

namespace {

// One object of the editing list, in canvas pixels; a nested shape's own
// objects take its selection, and its handles are those of its rectangle.
void PaintObject(ShapePainter& painter, const ShapeObject& o, CPoint scroll, bool selected, bool handles) {
  // An included shape is painted through its objects, which take its selection but show no
  // handles. Without a group only the handles of a selected reference appear.
  if (o.kind == kShapeRef) {
    if (o.group)
      for (const auto& child : o.group->objects) PaintObject(painter, *child, scroll, selected, false);
    if (selected && handles) {
      const double z = painter.editorZoom;
      painter.DrawHandles(CRect{int(o.bounds.left * z) - scroll.x, int(o.bounds.top * z) - scroll.y,
                                int(o.bounds.right * z) - scroll.x, int(o.bounds.bottom * z) - scroll.y},
                          kObjRectangle, nullptr);
    }
    return;
  }
  const uint16_t flags = uint16_t(selected ? (o.flags | kObjSelected) : (o.flags & ~kObjSelected));
  const std::vector<uint8_t> payload = PackedPayload(o);
  // The painter takes the rectangle the record holds first (after the count
  // of a block or polygon).
  int32_t rect[4] = {o.bounds.left, o.bounds.top, o.bounds.right, o.bounds.bottom};
  // 20 bytes are the most this reads: four values starting at offset 4. A shorter payload keeps
  // the object's bounds.
  if (!IsRectangleKind(o.kind) && payload.size() >= 20) {
    const int at = (o.kind == kObjBlock || o.kind == kObjPolyClosed || o.kind == kObjPolyOpen) ? 4 : 0;
    for (int i = 0; i < 4; ++i) rect[i] = PayloadI32(payload.data(), at + 4 * i);
  }
  painter.DrawObject(rect, o.kind, flags, payload.data(), int32_t(payload.size()), 0, -scroll.x, -scroll.y,
                     kShapeDrawObject | (handles ? unsigned(kShapeHandles) : 0));
}

}  // namespace

void CShapeEditorDlg::PaintCanvas(CDC& dc) {
  const CRect client = canvas_->GetClientRect();
  DrawContext ctx;
  ctx.Attach(&dc);
  // Painting runs from the back to the front: white, grid, origin mark, objects in list order,
  // then the outline of a drag. Changing the order would hide one behind another.
  dc.FillSolidRect(client, RGB(255, 255, 255));
  const double z = Zoom();
  const int full = int(kCanvasSize * z);
  // The grid: a dot every 8 pixels, a small cross every 8 shape units.
  if (Memory().grid && z >= 1) {
    const COLORREF dot = RGB(128, 128, 128);
    // Rounded up to the first multiple of 8 in view: with scroll 60 it is 64, drawn at pixel 4, so
    // the dots move with the canvas.
    const int x0 = (scroll_.x + 7) / 8 * 8, y0 = (scroll_.y + 7) / 8 * 8;
    for (int y = y0; y - scroll_.y < client.bottom && y <= full; y += 8)
      for (int x = x0; x - scroll_.x < client.right && x <= full; x += 8) dc.SetPixel(x - scroll_.x, y - scroll_.y, dot);
    // At zoom 1 the crosses would stand on every dot, so they are left out.
    if (z > 1) {
      const int step = int(8 * z);
      CPen pen(PS_SOLID, 1, dot);
      CPen old = dc.SelectObject(&pen);
      for (int y = (scroll_.y + step - 1) / step * step; y - scroll_.y < client.bottom && y <= full; y += step)
        for (int x = (scroll_.x + step - 1) / step * step; x - scroll_.x < client.right && x <= full; x += step) {
          dc.MoveTo(x - scroll_.x - 3, y - scroll_.y);
          dc.LineTo(x - scroll_.x + 4, y - scroll_.y);
          dc.MoveTo(x - scroll_.x, y - scroll_.y - 3);
          dc.LineTo(x - scroll_.x, y - scroll_.y + 4);
        }
      dc.SelectObject(old);
    }
  }
  // The origin mark: shape point (0, 0).
  {
    const int ox = int(kEditorOrigin * z) - scroll_.x, oy = int(kEditorOrigin * z) - scroll_.y;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen old = dc.SelectObject(&pen);
    CBrush hollow;
    hollow.spec.kind = BrushKind::Null;
    CBrush oldBrush = dc.SelectObject(&hollow);
    dc.Ellipse(ox - 4, oy - 4, ox + 5, oy + 5);
    dc.MoveTo(ox - 6, oy);
    dc.LineTo(ox + 7, oy);
    dc.MoveTo(ox, oy - 6);
    dc.LineTo(ox, oy + 7);
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
  }
  ShapePainter painter;
  painter.Init(ctx, 0);
  painter.editorZoom = z;
  for (const auto& o : list) PaintObject(painter, *o, scroll_, o->Selected(), true);
  // What a drag is drawing.
  CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
  CPen old = dc.SelectObject(&dotted);
  CBrush hollow;
  hollow.spec.kind = BrushKind::Null;
  CBrush oldBrush = dc.SelectObject(&hollow);
  if (drag_ == Drag::Polygon && !polygon_.empty()) {
    CPoint a = ToClient(polygon_.front().x, polygon_.front().y);
    dc.MoveTo(a.x, a.y);
    for (size_t i = 1; i < polygon_.size(); ++i) {
      a = ToClient(polygon_[i].x, polygon_[i].y);
      dc.LineTo(a.x, a.y);
    }
    // The line from the last fixed point to the mouse shows the side the next click would add.
    const CPoint m = ToClient(nowShape_.x, nowShape_.y);
    dc.LineTo(m.x, m.y);
  } else if (drag_ == Drag::NewObject || drag_ == Drag::Resize || (drag_ == Drag::Band && buttonDown_)) {
    const CPoint a = ToClient(band_.left, band_.top), b = ToClient(band_.right, band_.bottom);
    // A line or current is outlined as a line, whether new or resized, and a new ellipse as an
    // ellipse; everything else shows as a rectangle. Corners are sorted only for the filled forms,
    // since a line needs its direction.
    if ((drag_ == Drag::NewObject && (tool == kToolLine || tool == kToolCurrent)) ||
        (drag_ == Drag::Resize && resized_ && (resized_->kind == kObjLine || resized_->kind == kObjCurrent))) {
      dc.MoveTo(a.x, a.y);
      dc.LineTo(b.x, b.y);
    } else if (drag_ == Drag::NewObject && tool == kToolEllipse) {
      dc.Ellipse(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    } else {
      dc.Rectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    }
  }
  dc.SelectObject(oldBrush);
  dc.SelectObject(old);
}

// ------------------------------------------------------------ entry points

void SetShapeEditorShape(Shape* shape) { Memory().current = shape; }

// Modal: returns when the dialog has closed. A shape set through SetShapeEditorShape beforehand is
// opened if it belongs to the remembered library; otherwise that library's first shape is.
void RunShapeEditor(CWnd* parent) {
  CShapeEditorDlg dialog(parent);
  dialog.DoModal();
}

}  // namespace kv
