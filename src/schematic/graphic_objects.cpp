/*
 * Turns rectangles into drawn schematic objects and edits existing ones, sharing one table that
 * holds a default style for each object kind. AddObjectFromTracker makes an item and styles it
 * from that table; ChangeObject runs CObjectDlg on an existing item, and the dialog's OK writes
 * the chosen style back into the table, so the next object of that kind inherits it. Pictures take
 * EditPicture instead. The undo step has to be saved before the item is written to, and where a
 * picture dialog is abandoned after that, the step is popped again.
 */
#include "schematic/graphic_objects.h"

#include <algorithm>
#include <cstdio>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "platform/dialog.h"
#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/picture_objects.h"
#include "schematic/schematic_view.h"
#include "schematic/style_pickers.h"
#include "ui/color_grid.h"
#include "ui/dialog_bases.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kColourCells = 19800, kFillCells = 19865;
constexpr UINT kFillPatternCombo = 18809, kLinePatternCombo = 18810, kWeightCombo = 18811, kLineEndCombo = 18812;
constexpr UINT kRoundCornersBox = 18804;
constexpr int kMaxWeight = 10;

// Moves the kind nibble down to 0-15, which is why the result can index the 16-entry default
// arrays unchecked: 0x0302 gives 3.
int KindOf(uint16_t flags) { return (flags & kObjectKindMask) >> 8; }

bool HasFill(int kind) {
  return kind == kGraphicEllipse || kind == kGraphicRectangle || kind == kGraphicDiamond || kind == kGraphicPie;
}

void Reset(ObjectStyleDefaults& d) {
  std::fill(std::begin(d.colour), std::end(d.colour), -1);
  std::fill(std::begin(d.weight), std::end(d.weight), 1);
  std::fill(std::begin(d.fillColour), std::end(d.fillColour), int(kColourNone));
  std::fill(std::begin(d.flags), std::end(d.flags), uint16_t(0));
}

// A result of 0 means the kind has no style dialog, and ChangeObject then leaves the object alone.
// Three kinds share kDlgShape, so that template needs its caption set at run time.
UINT DialogOf(int kind) {
  switch (kind) {
    case kGraphicLine: return kDlgLine;
    case kGraphicRectangle: return kDlgRectangle;
    case kGraphicArc: return kDlgArc;
    case kGraphicEllipse:
    case kGraphicDiamond:
    case kGraphicPie: return kDlgShape;
    default: return 0;
  }
}

const char* CaptionOf(int kind) {
  return kind == kGraphicDiamond ? "Diamond" : kind == kGraphicPie ? "Pie" : "Ellipse";
}

// One dialog for every kind: the template chooses which controls exist.
class CObjectDlg : public CDialog2 {
 public:
  CObjectDlg(UINT templateId, uint16_t flags, const DrawStyle& style, CWnd* parent)
      : CDialog2(templateId, nullptr, parent), flags(flags), style(style), kind_(KindOf(flags)) {}

  // Both carry the object's values in and, after OK, the edited ones out; the item itself is not
  // touched by the dialog.
  uint16_t flags;
  DrawStyle style;
  bool changed = false;

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    if (TemplateId() == kDlgShape) SetWindowText(CaptionOf(kind_));
    // The colour grids work on int copies, so a cancelled dialog leaves the style as it was.
    colour_ = style.colour;
    fillColour_ = style.fillColour;
    colours_.Attach(this, kColourCells, &colour_, HasFill(kind_));
    if (HasFill(kind_)) fills_.Attach(this, kFillCells, &fillColour_, true);
    // A template without the placeholder control makes CreateInPlaceOf fail, and the combo stays
    // without a window; OnOK tests IsWindow for the same reason.
    if (linePattern_.CreateInPlaceOf(this, kLinePatternCombo)) linePattern_.FillLinePatterns(style.linePattern);
    if (fillPattern_.CreateInPlaceOf(this, kFillPatternCombo)) fillPattern_.FillFillPatterns(style.fillPattern);
    if (lineEnds_.CreateInPlaceOf(this, kLineEndCombo)) lineEnds_.FillLineEnds(flags & kObjectLineEnds);
    if (CControl* weight = GetDlgItem(kWeightCombo)) FillNumberCombo(weight, kMaxWeight, style.weight);
    if (kind_ == kGraphicRectangle) CheckDlgButton(kRoundCornersBox, (flags & kObjectRoundCorners) ? 1 : 0);
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED &&
        (colours_.OnCellClicked(LOWORD(wParam)) || (HasFill(kind_) && fills_.OnCellClicked(LOWORD(wParam)))))
      return true;
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    uint16_t fresh = uint16_t(flags & kObjectKindMask);
    // Bit 0x0002 means an open arrow on a line but round corners on a rectangle, so line ends are
    // read only for kinds that are neither arc nor filled. The clamp to 0 matters too: a "no
    // selection" of -1 masked with 3 would come out as 3.
    if (lineEnds_.IsWindow() && kind_ != kGraphicArc && !HasFill(kind_))
      fresh = uint16_t(fresh | (std::max(0, lineEnds_.GetFillPattern()) & kObjectLineEnds));
    if (kind_ == kGraphicRectangle && IsDlgButtonChecked(kRoundCornersBox)) fresh |= kObjectRoundCorners;
    DrawStyle next = style;
    // With nothing selected the old pattern stays, since next began as a copy of style.
    if (linePattern_.IsWindow() && linePattern_.GetCurSel() >= 0) next.linePattern = uint8_t(linePattern_.GetCurSel());
    if (fillPattern_.IsWindow() && fillPattern_.GetFillPattern() >= 0)
      next.fillPattern = uint8_t(fillPattern_.GetFillPattern());
    if (CControl* weight = GetDlgItem(kWeightCombo)) next.weight = uint8_t(std::max(1, ComboGetSel1(weight)));
    next.colour = uint8_t(colour_);
    if (HasFill(kind_)) next.fillColour = uint8_t(fillColour_);
    // Must be worked out before flags and style are overwritten below, or the comparison would
    // find no difference.
    changed = fresh != flags || !(next == style);
    flags = fresh;
    style = next;
    // The next object of the kind starts like this one.
    ObjectStyleDefaults& d = GetObjectStyleDefaults();
    d.weight[kind_] = style.weight;
    d.colour[kind_] = style.colour;
    d.flags[kind_] = flags;
    // A line leaves its kind's fill default as it stands.
    if (kind_ != kGraphicLine) d.fillColour[kind_] = style.fillColour;
    CDialog2::OnOK();
  }

 private:
  int kind_;
  int colour_ = 0, fillColour_ = kColourNone;
  CColorGrid colours_, fills_;
  CLinePatternCombo linePattern_;
  CFillPatternCombo fillPattern_;
  CLineEndCombo lineEnds_;
};

}  // namespace

// Filled on first use, so a caller sees the reset values even if InitObjectStyleDefaults has not
// run yet.
ObjectStyleDefaults& GetObjectStyleDefaults() {
  static ObjectStyleDefaults defaults = [] {
    ObjectStyleDefaults d;
    Reset(d);
    return d;
  }();
  return defaults;
}

void InitObjectStyleDefaults() { Reset(GetObjectStyleDefaults()); }

void ApplyDefaultItemStyle(const CCirDraw& view, SchematicItem& item) {
  const ObjectStyleDefaults& d = GetObjectStyleDefaults();
  const int kind = KindOf(item.styleBits);
  // -1 defers to the document's own object colour at the moment of creation, so a later change of
  // that setting still reaches kinds whose colour was never confirmed in the dialog.
  const int colour = d.colour[kind];
  item.style.colour = uint8_t(colour == -1 ? view.doc.settings.objectDefault.colour : colour & 0xFF);
  item.style.fillColour = uint8_t(d.fillColour[kind] & 0xFF);
  item.style.weight = uint8_t(d.weight[kind] == -1 ? 1 : d.weight[kind]);
  item.style.linePattern = 0;
}

// Takes the stored option bits but keeps the caller's kind: with 0x0302 stored, 0x0300 becomes
// 0x0302. A stored 0 counts as nothing stored and returns the argument unchanged.
uint16_t DefaultObjectFlags(uint16_t flags) {
  const uint16_t stored = GetObjectStyleDefaults().flags[KindOf(flags)];
  return stored ? uint16_t((stored & ~kObjectKindMask) | (flags & kObjectKindMask)) : flags;
}

// This set differs from HasFill: pictures are in it and pies are not, so neither function can
// stand in for the other.
uint16_t DefaultFillFlag(uint16_t flags) {
  const int kind = KindOf(flags);
  return kind == kGraphicEllipse || kind == kGraphicRectangle || kind == kGraphicDiamond || kind == kGraphicPicture
             ? kTrackFilled
             : 0;
}

int ChangeObject(CCirDraw* view, SchematicItem* item) {
  if (!view || !item || item->kind != kItemObject) return 0;
  // EditPicture saves its own undo step, so this branch must come before the one saved below.
  if (KindOf(item->styleBits) == kGraphicPicture) {
    view->EditPicture(item);
    return 1;
  }
  const UINT templateId = DialogOf(KindOf(item->styleBits));
  if (!templateId) return 0;
  CObjectDlg dialog(templateId, item->styleBits, item->style, view);
  // Pressing OK without a change adds no undo step, though the dialog has by then stored the style
  // as its kind's default.
  if (dialog.DoModal() != IDOK || !dialog.changed) return 0;
  view->SaveItemForUndo(item, "Change Object");
  item->marks = uint8_t(item->marks & ~kMarkSelected);
  item->styleBits = dialog.flags;
  item->style = dialog.style;
  item->extentStale = true;
  view->OnDocumentChanged();
  view->Invalidate();
  return 1;
}

int CCirDraw::AddObjectFromTracker(int kind, int type, const CRect& rect, int value) {
  CRect r = rect;
  const int shape = type & kObjectKindMask;
  if (shape == (kGraphicPicture << 8) && (r.Width() == 0 || r.Height() == 0)) {
    // A picture placed with a click gets a frame of its own.
    r.right = r.left + 20;
    r.bottom = r.top + 20;
  }
  // A line needs only two distinct end points, so a horizontal one of height 0 is accepted; other
  // shapes need both width and height. The test precedes the undo step, so a rejected rectangle
  // leaves no trace.
  if (shape == (kGraphicLine << 8) ? r.left == r.right && r.top == r.bottom : r.Width() == 0 || r.Height() == 0)
    return 0;
  char name[64];
  std::snprintf(name, sizeof name, "Add %s", ObjectKindNameOf(uint16_t(shape)));
  SaveViewForUndo(name);
  // Clears the selection first, so that the new object ends up as the only selected one.
  SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
  // New objects go to the head of the list: drawn first, they lie under
  // everything else.
  SchematicItem* item = doc.NewItem(int16_t(kind));
  // Moves the last entry to the front and shifts the rest back by one. The list holds pointers, so
  // item stays valid through the move.
  std::rotate(doc.items.begin(), doc.items.end() - 1, doc.items.end());
  // Drops bit 0x8000, the tracker's fill option, which is no part of an object's stored flags.
  item->styleBits = uint16_t(type & 0x7FFF);
  item->marks = kMarkSelected;
  ApplyDefaultItemStyle(*this, *item);
  item->x1 = r.left, item->y1 = r.top, item->x2 = r.right, item->y2 = r.bottom;
  item->page = int16_t(PaneOfPage(ActivePane()));
  item->orientation = int16_t(value);
  if (shape == (kGraphicPicture << 8)) {
    // A picture needs its file: without one the object goes again, and
    // with it the step, as if nothing had been drawn.
    if (!RunPictureDialog(*this, *item) || item->AttrText(kAttrFile).empty()) {
      // Searches by address, so the removal does not depend on the item's place in the list; item
      // must not be used afterwards.
      doc.items.erase(std::find_if(doc.items.begin(), doc.items.end(), [item](const auto& p) { return p.get() == item; }));
      PopUndo(false);
      Invalidate();
      return 0;
    }
  }
  OnDocumentChanged();
  Invalidate();
  return 1;
}

int CCirDraw::EditPicture(SchematicItem* item) {
  if (!item) return 0;
  // Saved before the dialog runs because the dialog works on the item itself; cancelling drops the
  // step again.
  SaveItemForUndo(item, "Change Object");
  if (!RunPictureDialog(*this, *item)) {
    PopUndo(false);
    return 0;
  }
  OnDocumentChanged();
  Refresh(56);
  return 1;
}

}  // namespace kv
