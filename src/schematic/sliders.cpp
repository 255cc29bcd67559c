/*
 * Lets the value of certain parts be changed with a knob on a track beside the part. RangeOf reads
 * the value and its bounds from the attributes and repairs them; drawing, hit testing and stepping
 * all work from that range. A click goes through SliderGeometry and ValueAtPoint to
 * SetSliderValue, while OnSliderStep moves the selected parts by one step. Both save the item for
 * undo and write the range back before they store the new value, and this order must be kept.
 */
#include "schematic/sliders.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "circuit/shape.h"
#include "core/c_locale.h"
#include "core/numbers.h"
#include "schematic/box_commands.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

namespace {

constexpr int kKindVSpiceSource = 30;
constexpr int kSliderMin = 45, kSliderMax = 46;  // attribute ids
// In drawing units; at 8 to the grid unit the track is 6 grid units long.
constexpr int kTrackLength = 48;

// An attribute's value as a constant; a text that does not evaluate is 0.
double AttrValue(const SchematicItem& item, int id, bool* ok = nullptr) {
  const std::string text = item.AttrText(id);
  // An empty text counts as a failure, so ok tells a missing value from a real 0.
  int code = text.empty() ? 1 : 0;
  const double v = text.empty() ? 0.0 : EvaluateValue(text.c_str(), &code);
  if (ok) *ok = code == 0;
  return code == 0 && std::isfinite(v) ? v : 0.0;
}

std::string FormatSliderValue(double v) {
  char text[40];
  // Six significant digits are kept: 1234567 becomes 1.23457e+06. The setters compare these texts,
  // so a smaller difference is no change.
  FormatC(text, sizeof text, "%g", v);
  return text;
}

// The range and value of a slider, the range repaired so it can be used:
// bounds exchanged when inverted, an empty range one wide, a value outside
// it widening it.
struct SliderRange {
  double min = 0, max = 1, value = 0;
};
// Bounds 10 and 0 with a value of 15 are exchanged to 0 and 10 and then widened to 0 to 15. With
// no bounds at all, a value of 5 gives 0 to 5.
SliderRange RangeOf(const SchematicItem& item) {
  SliderRange r;
  r.min = AttrValue(item, kSliderMin);
  r.max = AttrValue(item, kSliderMax);
  r.value = AttrValue(item, kAttrValue);
  if (r.min > r.max) std::swap(r.min, r.max);
  if (r.min == r.max) r.max = r.min + 1;
  r.min = std::min(r.min, r.value);
  r.max = std::max(r.max, r.value);
  return r;
}

// Writes the range a slider worked in back to its bounds, adding a bound the
// part lacks: a range repaired from the value alone would otherwise shrink
// to the new value at every change, so that the value could only go down.
void KeepRange(SchematicItem& item, const SliderRange& r) {
  // Bounds are compared as numbers, so one that already has the right value keeps the text it was
  // written with.
  for (auto [id, bound] : {std::pair{kSliderMin, r.min}, std::pair{kSliderMax, r.max}})
    if (!item.FindAttr(id) || AttrValue(item, id) != bound) item.SetAttr(id, FormatSliderValue(bound));
}

// The first two connection points of the part, as drawn (grid units).
void FirstTwoPins(const SchematicItem& item, CPoint& a, CPoint& b) {
  int32_t x = item.x1, y = item.y1;
  GetPinPosition(item, 0, x, y);
  a = {x, y};
  // A part with a single pin reports it twice, which counts as not vertical in the direction
  // tests.
  b = a;
  if (item.def && item.def->PinCount() > 1) {
    GetPinPosition(item, 1, x, y);
    b = {x, y};
  }
}

// Takes a point in the part's own unturned coordinates to drawing units; the part's position is in
// grid units, hence the factor 8.
CPoint Place(const SchematicItem& item, int x, int y) {
  int rx = 0, ry = 0;
  RotatePinOffset(item.orientation & 7, x, y, rx, ry);
  return {8 * item.x1 + rx, 8 * item.y1 + ry};
}

CRect PlaceRect(const SchematicItem& item, const CRect& own) {
  const CPoint a = Place(item, own.left, own.top), b = Place(item, own.right, own.bottom);
  CRect r{a.x, a.y, b.x, b.y};
  // Turning can exchange the corners, and the hit test needs left below right and top below
  // bottom.
  NormalizeRect(r);
  return r;
}

// Where a value sits in a range, for the knob.
int KnobPosition(const SliderRange& r) {
  // Divides by the width of the range, which is why RangeOf opens an empty one. A value of 2.5 in
  // 0 to 10 puts the knob at 12 of 48.
  const double f = (r.value - r.min) / (r.max - r.min);
  return int(std::trunc(kTrackLength * std::clamp(f, 0.0, 1.0)));
}

// The value for a point of the hit rectangle (drawing units), on the
// slider's scale: clamped to the range and taken down to its step, never
// below the range.
double ValueAtPoint(const SchematicItem& item, const SliderShape& shape, CPoint p) {
  const SliderRange r = RangeOf(item);
  CPoint a, b;
  FirstTwoPins(item, a, b);
  // This is the direction on the drawing, after the turn, because p and the hit rectangle are in
  // drawing coordinates.
  const bool vertical = std::abs(b.x - a.x) < std::abs(b.y - a.y);
  const CRect& hit = shape.hit;
  double f = vertical ? double(p.y - hit.top) / std::max(1, hit.Height())
                      : double(p.x - hit.left) / std::max(1, hit.Width());
  f = std::clamp(f, 0.0, 1.0);
  const int o = item.orientation & 7;
  // In these orientations the turn points the slider's own axis against the drawing's, so the
  // fraction counts from the maximum: a quarter of the way along 0 to 10 gives 7.5 and not 2.5.
  const bool inverted = shape.alongY ? (o == 1 || o == 2 || o == 4 || o == 5) : (o == 2 || o == 3 || o == 5 || o == 6);
  double v = inverted ? r.max - f * (r.max - r.min) : r.min + f * (r.max - r.min);
  v = std::clamp(v, r.min, r.max);
  const double step = SliderStep(r.max - r.min);
  if (step != 0) {
    // The small addition keeps a value that lies on a step from dropping a whole step through
    // rounding: 0.3 / 0.1 comes out just under 3.
    const double stepped = std::floor(v / step + 1e-9) * step;
    // Steps count from zero and not from the minimum, so rounding down can leave the range. With a
    // range of 0.5 to 100.5 and a step of 1, 0.7 would become 0 and is set to 0.5.
    v = stepped < r.min ? r.min : stepped;
  }
  return v;
}

}  // namespace

bool IsSliderKind(const SchematicItem& item) {
  if (item.kind != kItemPart || !item.def) return false;
  const int kind = item.def->Kind;
  return kind == kKindBattery || kind == kKindResistor || kind == kKindISpice || kind == kKindVSpiceSource;
}

// The step is the largest power of ten not above 2% of the range, with the sign of the range: 1000
// gives 20 and so 10, and 1 gives 0.02 and so 0.01.
double SliderStep(double range) {
  const double s = std::fabs(range) * 0.02;
  if (s == 0) return 0;
  // Truncation goes towards zero, so below 1 the exponent can be one too high: 0.02 gives -1 where
  // -2 is needed. The loop therefore tries two exponents to either side.
  const int n0 = int(std::trunc(std::log10(s)));
  for (int n = n0 - 2; n <= n0 + 2; ++n) {
    const double p = std::pow(10.0, n);
    // Equal within rounding counts as at or below (2% of 1k is 20, of 500 is 10).
    if (p <= s * (1 + 1e-12) && s < 10 * p * (1 - 1e-12)) return std::copysign(p, range);
  }
  return std::copysign(s, range);
}

SliderShape SliderGeometry(const SchematicItem& item) {
  SliderShape shape;
  CPoint a, b;
  FirstTwoPins(item, a, b);
  // The drawn direction is taken back to the part's own axes: an odd orientation is a quarter turn
  // and exchanges the two. Place and PlaceRect then apply the turn again.
  shape.alongY = (std::abs(b.x - a.x) < std::abs(b.y - a.y)) != ((item.orientation & 1) != 0);
  const int k = KnobPosition(RangeOf(item));
  if (shape.alongY) {
    shape.trackFrom = Place(item, 16, 0);
    shape.trackTo = Place(item, 16, kTrackLength);
    // The knob is centred on k and may stand 4 units past the ends of the track; the hit rectangle
    // stops at the ends.
    shape.knob = PlaceRect(item, {8, k - 4, 24, k + 4});
    shape.hit = PlaceRect(item, {8, 0, 24, kTrackLength});
  } else {
    shape.trackFrom = Place(item, 0, 16);
    shape.trackTo = Place(item, kTrackLength, 16);
    shape.knob = PlaceRect(item, {k - 4, 8, k + 4, 24});
    shape.hit = PlaceRect(item, {0, 8, kTrackLength, 24});
  }
  return shape;
}

void DrawSlider(DrawContext& context, const SchematicItem& item, int drawMode) {
  const SliderShape shape = SliderGeometry(item);
  MappedLine(context, shape.trackFrom.x, shape.trackFrom.y, shape.trackTo.x, shape.trackTo.y);
  // Outside normal mode the pen and brush are the caller's and the knob is a plain rectangle.
  if (drawMode != kDrawNormal) {
    MappedRectangle(context, shape.knob);
    return;
  }
  // A raised button face: light grey, lit from the top left.
  platform::CDC* dc = context.DC();
  constexpr int kFace = 7, kLight = 15, kShadow = 8, kEdge = 0;
  platform::CPen oldPen = dc->SelectObject(context.GetPen(kEdge));
  platform::CBrush oldBrush = dc->SelectObject(context.GetBrush(kFace));
  const CRect& k = shape.knob;
  MappedRectangle(context, k);
  // Not saved, because oldPen already holds the caller's pen and is selected back at the end.
  dc->SelectObject(context.GetPen(kLight));
  MappedLine(context, k.left + 1, k.bottom - 2, k.left + 1, k.top + 1);
  MappedLine(context, k.left + 1, k.top + 1, k.right - 2, k.top + 1);
  dc->SelectObject(context.GetPen(kShadow));
  MappedLine(context, k.right - 2, k.top + 1, k.right - 2, k.bottom - 2);
  MappedLine(context, k.right - 2, k.bottom - 2, k.left + 1, k.bottom - 2);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

void FitSliderRange(SchematicItem& item) {
  if (!IsSliderKind(item) || item.AttrText(kAttrValue).empty()) return;
  bool ok = false;
  const double v = AttrValue(item, kAttrValue, &ok);
  // A negative value can push out the lower bound, any other the upper one. The comparison below
  // is by magnitude: -20 against a minimum of -10 moves the minimum to -20.
  const int bound = v < 0 ? kSliderMin : kSliderMax;
  // A bound the part lacks is not added here, unlike in KeepRange.
  if (!ok || !item.FindAttr(bound)) return;
  const double b = AttrValue(item, bound);
  if (std::fabs(v) > std::fabs(b)) item.SetAttr(bound, FormatSliderValue(v));
}

// ------------------------------------------------------------ the view

bool CCirDraw::SlidersShown() const {
  const UiState& ui = GetUiState();
  return ui.dynamicDC && GetPreferences().showSlider && !RunInProgress();
}

bool CCirDraw::OnSliderClick(CPoint client) {
  if (!SlidersShown()) return false;
  const int pane = PaneFromPoint(client);
  if (pane < 0 || IsTextPane(pane)) return false;
  // The point must be in drawing units, as the hit rectangle is.
  const CPoint p = ClientToEighths(client, pane);
  const int page = PaneOfPage(pane);
  bool hit = false;
  for (auto& owned : doc.items) {
    SchematicItem& item = *owned;
    if (item.level != 1 || item.page != page || !IsSliderKind(item)) continue;
    const SliderShape shape = SliderGeometry(item);
    if (!shape.hit.PtInRect(p)) continue;
    // The click counts as handled even if the value stays the same. The search goes on, so
    // overlapping sliders each take it.
    hit = true;
    SetSliderValue(item, ValueAtPoint(item, shape, p));
  }
  return hit;
}

bool CCirDraw::SetSliderValue(SchematicItem& item, double value) {
  const std::string text = FormatSliderValue(value);
  // Returning here keeps a click that changes nothing out of the undo list.
  if (text == item.AttrText(kAttrValue)) return false;
  SaveItemForUndo(&item, "Slider change");
  // Must come before the new value is stored, since RangeOf still needs the old one. A part with
  // value 5 and no bounds gets 0 and 5 written, so after a change to 2 it can still go back up to
  // 5.
  KeepRange(item, RangeOf(item));
  item.SetAttr(kAttrValue, text);
  item.attrLayoutStale = item.extentStale = true;
  SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
  // The changed part ends up selected, so OnSliderStep can carry on from it.
  item.marks |= kMarkSelected;
  OnDocumentChanged();
  return true;
}

void CCirDraw::OnSliderStep(unsigned command) {
  if (!GetUiState().dynamicDC || RunInProgress()) return;
  bool changed = false;
  for (auto& owned : doc.items) {
    SchematicItem& item = *owned;
    if (item.level != 1 || !(item.marks & kMarkSelected) || !IsSliderKind(item)) continue;
    const SliderRange r = RangeOf(item);
    const double step = SliderStep(r.max - r.min);
    // Any command other than kCmdSliderUp steps down. In a range of 0 to 100 with a step of 1,
    // 99.5 goes up to 100 and stays there; the text comparison below then skips the part.
    const double v = std::clamp(r.value + (command == kCmdSliderUp ? step : -step), r.min, r.max);
    const std::string text = FormatSliderValue(v);
    if (text == item.AttrText(kAttrValue)) continue;
    SaveItemForUndo(&item, "Slider change");
    KeepRange(item, r);
    item.SetAttr(kAttrValue, text);
    item.attrLayoutStale = item.extentStale = true;
    changed = true;
  }
  // Reported once after the loop, however many parts were stepped.
  if (changed) OnDocumentChanged();
}

}  // namespace kv
