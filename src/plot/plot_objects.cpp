// Tags on a 2D plot: added at the cursors or with the tag tools, snapped to
// the nearest stored data points, kept in the curves' plot coordinates (so
// they follow every rescale), drawn with their measured values, and undone
// as one step that exchanges the whole object list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cmath>
#include <memory>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/schematic_records.h"
#include "core/c_locale.h"
#include "core/key_file.h"
#include "core/num_format.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "platform/dc.h"
#include "platform/paths.h"
#include "plot/layout_print.h"
#include "plot/analysis_plot_view.h"
#include "schematic/clipboard.h"
#include "schematic/drag_tracker.h"
#include "schematic/graphic_objects.h"
#include "schematic/primitives.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"
#include "ui/font_sheet.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

namespace {

// The object list as it was before a step; undoing exchanges it with the
// view's, so the same step serves Redo.
struct ObjectListUndo : UndoExtra {
  std::vector<std::unique_ptr<PlotObject>> objects;
};

double SquaredDistance(double dx, double dy) { return dx * dx + dy * dy; }

// The squared distance of a point from a segment, and the X of the nearest
// point on it (truncated to a whole pixel): the foot of the perpendicular
// when it falls within the segment, else the nearer end (the second on a tie).
double DistanceToSegment(double px, double py, double x1, double y1, double x2, double y2, double* outX) {
  double dx = x2 - x1;
  if (dx == 0.0) dx = 1e-6;
  double g = (y2 - y1) / dx;
  if (g == 0.0) g = 1e-10;
  // The foot of the perpendicular on y = y1 + g (x - x1).
  const double fx = (px + g * (py - y1) + g * g * x1) / (1.0 + g * g);
  const double fy = y1 + g * (fx - x1);
  const bool inX = (fx >= std::min(x1, x2) && fx <= std::max(x1, x2));
  const bool inY = (fy >= std::min(y1, y2) && fy <= std::max(y1, y2));
  if (inX || inY) {
    *outX = std::trunc(fx);
    return SquaredDistance(px - fx, py - fy);
  }
  const double d1 = SquaredDistance(px - x1, py - y1), d2 = SquaredDistance(px - x2, py - y2);
  *outX = d1 < d2 ? x1 : x2;
  return std::min(d1, d2);
}

std::string TrimmedNumber(double v, const NumFormat& format) {
  char b[64];
  std::string s = FormatNumber(b, v, format, 0);
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// ----------------------------------------------------------- coordinates --

int CANDraw::PlotToScreen(int curve, double value, int axis) const {
  if (curve >= 0 && size_t(curve) < curves.size()) return curves[size_t(curve)]->ValueToPixel(axis, value);
  const CRect r = PaintArea(*this);
  const int size = axis == 0 ? r.Width() : r.Height();
  return (axis == 0 ? r.left : r.top) + int(size * value * 0.0001);
}

double CANDraw::ScreenToPlot(int curve, int pixel, int axis) const {
  if (curve >= 0 && size_t(curve) < curves.size()) return curves[size_t(curve)]->PixelToValue(axis, pixel);
  const CRect r = PaintArea(*this);
  const int size = std::max(1, axis == 0 ? r.Width() : r.Height());
  return double(pixel - (axis == 0 ? r.left : r.top)) * 10000.0 / size;
}

bool CANDraw::ObjectPoints(const PlotObject& o, CPoint& a, CPoint& b) const {
  if (o.flags & kObjectHidden || o.curve1 >= plottedCount) return false;
  const int second = o.SecondCurve() >= plottedCount ? -1 : o.SecondCurve();
  a = {PlotToScreen(o.curve1, o.x1, 0), PlotToScreen(o.curve1, o.y1, 1)};
  b = {PlotToScreen(second, o.x2, 0), PlotToScreen(second, o.y2, 1)};
  return true;
}

// ---------------------------------------------------------- the nearest --

int CANDraw::HitTestObjectPoint(double* x, double* y, CPoint p, int curve, bool onlyThisCurve, int* sample) const {
  if (curve < 0 || size_t(curve) >= curves.size()) return curve;
  double best = 1e20;
  int found = curve;
  const int group = curves[size_t(curve)]->plotGroup;
  for (size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& c = *curves[i];
    if (onlyThisCurve ? int(i) != curve : c.plotGroup != group) continue;
    if (!(c.buildFlags & kCurvePlotted) || c.hidden || c.currentSample < 0) continue;
    for (size_t run = 0; run < c.runFirst.size(); ++run) {
      const int first = std::max(c.runFirst[run], c.firstUsable), last = c.runLast[run];
      auto* self = const_cast<CANDraw*>(this);
      // A digital curve's sample stands on the level line its state is drawn on.
      auto pixel = [&](int k) {
        const double y = self->GetSample(c.column[1], k);
        return CPoint{c.ValueToPixel(0, self->GetSample(c.column[0], k)),
                      c.digital ? c.DigitalLevelY(y, k > first ? self->GetSample(c.column[1], k - 1) : y)
                                : c.ValueToPixel(1, y)};
      };
      for (int k = first; k <= last; ++k) {
        const CPoint a = pixel(k);
        double d, nearX;
        int nearest = k;
        if (k == last || c.digital) {
          d = SquaredDistance(p.x - a.x, p.y - a.y);
          nearX = a.x;
        } else {
          const CPoint b = pixel(k + 1);
          if (a.x == b.x && a.y == b.y) continue;
          d = DistanceToSegment(p.x, p.y, a.x, a.y, b.x, b.y, &nearX);
          if (d >= best) continue;
          if (nearX == b.x && SquaredDistance(p.x - b.x, p.y - b.y) <= d) nearest = k + 1;
        }
        if (d >= best) continue;
        best = d;
        found = int(i);
        *sample = nearest;
        const bool onSample = nearX == pixel(nearest).x;
        *x = onSample ? self->GetSample(c.column[0], nearest) : c.PixelToValue(0, int(nearX));
        if (c.digital) {
          *y = c.PixelToValue(1, a.y);
        } else if (onSample) {
          *y = self->GetSample(c.column[1], nearest);
        } else {
          // Between two samples: the curve's value at that X.
          const double x0 = self->GetSample(c.column[0], k), x1 = self->GetSample(c.column[0], k + 1);
          const double y0 = self->GetSample(c.column[1], k), y1 = self->GetSample(c.column[1], k + 1);
          *y = x1 == x0 ? y0 : y0 + (y1 - y0) * (*x - x0) / (x1 - x0);
        }
        if (d == 0.0) return found;
      }
    }
  }
  return found;
}

void CANDraw::AnchorObject(PlotObject& o, CPoint a, CPoint b) {
  if (o.curve1 < 0) return;
  int sample = -1;
  const int k = o.Kind();
  if (k == kObjectVerticalTag || k == kObjectHorizontalTag) {
    o.curve1 = HitTestObjectPoint(&o.x1, &o.y1, a, o.curve1, true, &sample);
    o.curve2 = HitTestObjectPoint(&o.x2, &o.y2, b, o.curve2 >= 0 ? o.curve2 : o.curve1, true, &sample);
  } else if (k == kObjectPointTag) {
    o.curve1 = HitTestObjectPoint(&o.x1, &o.y1, a, o.curve1, true, &sample);
    o.curve2 = o.curve1;
    o.x2 = ScreenToPlot(o.curve1, b.x, 0);
    o.y2 = ScreenToPlot(o.curve1, b.y, 1);
  }
  if (o.curve1 >= 0 && size_t(o.curve1) < curves.size()) o.key1 = curves[size_t(o.curve1)]->key;
  if (o.curve2 >= 0 && size_t(o.curve2) < curves.size()) o.key2 = curves[size_t(o.curve2)]->key;
}

void CANDraw::UpdateObjectAnchors() {
  auto byKey = [&](int key) {
    for (size_t i = 0; i < curves.size(); ++i)
      if (curves[i]->key == key) return int(i);
    return -1;
  };
  bool keysNoted = false;
  for (auto& op : objects) {
    PlotObject& o = *op;
    if (o.analysis != ViewAnalysis() + 1 || o.curve1 < 0) continue;
    const int found = o.key1 >= 0 ? byKey(o.key1) : o.curve1;
    if (found < 0) {
      o.flags |= kObjectHidden;
      continue;
    }
    o.curve1 = found;
    o.flags &= ~unsigned(kObjectHidden);
    // A tag of a file that kept no keys takes its curve's key from now on.
    if (o.key1 < 0 && size_t(found) < curves.size()) o.key1 = curves[size_t(found)]->key, keysNoted = true;
    // The second end follows when its curve is there; it never hides the tag.
    if (o.key2 >= 0) {
      if (int second = byKey(o.key2); second >= 0) o.curve2 = second;
    } else if (o.curve2 >= 0 && size_t(o.curve2) < curves.size()) {
      o.key2 = curves[size_t(o.curve2)]->key;
      keysNoted = true;
    }
  }
  // The circuit keeps the keys with its tags (nothing the user changed).
  if (keysNoted && objectsChanged) objectsChanged();
}

// ----------------------------------------------------------- adding them --

CANDraw::CANDraw() {
  // Change Color of the selected objects; Delete All Objects of the analysis.
  constexpr unsigned kCmdChangeColor = 17450;
  MapCommand(kCmdChangeColor, [this](platform::UINT) { OnChangeColor(); });
  MapUpdate(kCmdChangeColor, [this](platform::CCmdUI& ui) { ui.Enable(!SelectedObjects().empty()); });
  MapCommand(kCmdDeleteAllObjects, [this](platform::UINT) { RemoveAnalysisObjects(ViewAnalysis()); });
  MapUpdate(kCmdDeleteAllObjects, [this](platform::CCmdUI& ui) { ui.Enable(!objects.empty()); });
}

KeyFont CANDraw::NewObjectFont() const {
  KeyFont font;
  FontSpecFromLogFont(font, plotFont);
  font.colour = uint8_t(textColor);
  return font;
}

void CANDraw::RedrawWindow() {
  if (!IsWindow()) return;
  InvalidateAll();
  UpdateWindow();
}

void CANDraw::ApplyUndo(UndoRecord& record) {
  if (record.kind == kUndoPlotObjects && ExchangeObjects(record)) return;
  CDraw::ApplyUndo(record);
}

void CANDraw::NoteObjectsChanged() {
  if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
  if (objectsChanged) objectsChanged();
}

void CANDraw::SaveObjectsForUndo(const std::string& name) {
  UndoRecord* r = BeginUndo(kUndoPlotObjects, name.c_str());
  if (!r) return;
  auto saved = std::make_unique<ObjectListUndo>();
  for (const auto& o : objects) saved->objects.push_back(std::make_unique<PlotObject>(*o));
  r->extra = std::move(saved);
}

PlotObject* CANDraw::AddObject(unsigned kind, int curve, CPoint a, CPoint b,
                               const std::function<void(PlotObject&)>& anchor) {
  const bool tag = (kind & kPlotKindMask) >= kObjectVerticalTag && (kind & kPlotKindMask) <= kObjectHorizontalTag;
  if (curve >= plottedCount || (tag && curve < 0 && !AnchorsOwnTags())) return nullptr;
  if (curve < 0) curve = -1;
  SaveObjectsForUndo(std::string("Add ") + ObjectKindNameOf(uint16_t(kind & kPlotKindMask)));
  auto object = std::make_unique<PlotObject>();
  PlotObject& o = *object;
  o.kind = kind;
  o.analysis = ViewAnalysis() + 1;
  o.curve1 = o.curve2 = curve;
  o.font = NewObjectFont();
  o.textColour = o.font.colour;
  o.x1 = ScreenToPlot(curve, a.x, 0), o.y1 = ScreenToPlot(curve, a.y, 1);
  o.x2 = ScreenToPlot(curve, b.x, 0), o.y2 = ScreenToPlot(curve, b.y, 1);
  if (curve >= 0) o.key1 = o.key2 = curves[size_t(curve)]->key;
  // A shape takes the last style its kind was given.
  const unsigned shape = o.Kind() >> 8;
  if (!tag && o.Kind() != kObjectText && shape < 16) {
    const ObjectStyleDefaults& d = GetObjectStyleDefaults();
    o.frameColour = d.colour[shape] == -1 ? textColor : d.colour[shape] & 0xFF;
    o.fillColour = d.fillColour[shape] & 0xFF;
    o.lineWidth = d.weight[shape] == -1 ? 1 : d.weight[shape];
    o.linePattern = 0;
    if (d.flags[shape]) o.kind = (o.kind & kPlotKindMask) | (d.flags[shape] & 0x13u);
  }
  const unsigned k = o.Kind();
  if (k == kObjectVerticalTag || k == kObjectHorizontalTag || k == kObjectPointTag) {
    o.kind |= kObjectAnchored;
    if (anchor) anchor(o);
    else AnchorObject(o, a, b);
  }
  // The dimension line halfway between the ends.
  if (k == kObjectHorizontalTag) o.dimension = (o.y1 + o.y2) / 2;
  if (k == kObjectVerticalTag) o.dimension = (o.x1 + o.x2) / 2;
  objects.insert(objects.begin(), std::move(object));
  NoteObjectsChanged();
  RedrawWindow();
  return objects.front().get();
}

// A tag at a cursor stands where the cursor stands: at its X on its run,
// and for an analog curve its Y there (a digital curve's on the level line
// the cursor marks), not at the stored point nearest on the screen.
void CAPDraw::AnchorAtCursor(int r, int cursor, double& x, double& y) const {
  const PlotCurve& c = *curves[size_t(r)];
  x = c.cursorX[cursor];
  y = c.digital ? c.PixelToValue(1, CursorPoint(r, cursor).y) : c.cursorY[cursor];
}

void CAPDraw::AddPointLabel(int cursor) {
  if (!cursorMode || curves.empty()) return;
  const int r = std::clamp(activeCurve, 0, int(curves.size()) - 1);
  const PlotCurve& c = *curves[size_t(r)];
  if (c.cursorSample[cursor] < 0) return;
  const CPoint at = CursorPoint(r, cursor);
  // The text goes up and to the right of the left cursor, to the left of the right one.
  const CPoint label = cursor == 0 ? CPoint{at.x + 20, at.y - 40} : CPoint{at.x - 60, at.y - 40};
  std::function<void(PlotObject&)> anchor = [&](PlotObject& o) {
    AnchorAtCursor(r, cursor, o.x1, o.y1);
    o.x2 = ScreenToPlot(r, label.x, 0);
    o.y2 = ScreenToPlot(r, label.y, 1);
  };
  // A chart's cursor stands on a stored point already.
  AddObject(kObjectPointTag | kObjectFilledArrows, r, at, label, c.chartKind == 0 ? anchor : nullptr);
}

void CAPDraw::AddCursorDimension(unsigned kind) {
  if (!cursorMode || curves.empty()) return;
  const int r = std::clamp(activeCurve, 0, int(curves.size()) - 1);
  const PlotCurve& c = *curves[size_t(r)];
  if (c.cursorSample[0] < 0 || c.cursorSample[1] < 0) return;
  std::function<void(PlotObject&)> anchor = [&](PlotObject& o) {
    AnchorAtCursor(r, 0, o.x1, o.y1);
    AnchorAtCursor(r, 1, o.x2, o.y2);
  };
  AddObject(kind | kObjectFilledArrows, r, CursorPoint(r, 0), CursorPoint(r, 1), c.chartKind == 0 ? anchor : nullptr);
}

bool CANDraw::ExchangeObjects(UndoRecord& record) {
  auto* saved = dynamic_cast<ObjectListUndo*>(record.extra.get());
  if (!saved) return false;
  objects.swap(saved->objects);
  NoteObjectsChanged();
  RedrawWindow();
  return true;
}

void CANDraw::RemoveAnalysisObjects(int analysis) {
  const size_t before = objects.size();
  std::erase_if(objects, [&](const std::unique_ptr<PlotObject>& o) {
    return o->analysis == analysis + 1 || o->analysis < 1 || o->analysis > 3 || o->kind == 0;
  });
  if (objects.size() == before) return;
  NoteObjectsChanged();
  RedrawWindow();
}

// ------------------------------------------------- selection, clipboard --

namespace {

CRect Union(const CRect& a, const CRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool IsDimensionTag(unsigned kind) { return kind == kObjectVerticalTag || kind == kObjectHorizontalTag; }

// A cut or copied object with its screen points (and a dimension tag's
// line) relative to the top-left corner of the block it was copied in.
struct ClippedObject {
  PlotObject object;
  CPoint a, b;
  int dimension = 0;
  std::vector<CPoint> vertices;  // a polygon's corners
};

// The program's one list of plot objects cut or copied from any plot.
std::vector<ClippedObject>& PlotObjectClipboard() {
  static std::vector<ClippedObject> clipboard;
  return clipboard;
}

}  // namespace

std::vector<CRect> CANDraw::ObjectPieces(const PlotObject& o) const {
  CPoint a, b;
  if (!ObjectPoints(o, a, b)) return {};
  // The pieces as DrawTag lays them out: extension lines, the dimension
  // line or leader, and the text.
  const int w = int(TagText(o).size()) * maxCharWidth, h = textHeight / 2;
  auto span = [](int x1, int y1, int x2, int y2) {
    return CRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  };
  const int L = std::min(a.x, b.x), R = std::max(a.x, b.x), T = std::min(a.y, b.y), B = std::max(a.y, b.y);
  switch (o.Kind()) {
    case kObjectVerticalTag: {
      const int x = PlotToScreen(o.curve1, o.dimension, 0);
      const CPoint upper = a.y <= b.y ? a : b, lower = a.y <= b.y ? b : a;
      const int g = std::max(0, (B - T - h) / 2 - 2);
      return {span(upper.x, T, x, T), span(x, T, x, B), span(lower.x, B, x, B),
              CRect{x - w / 2, T + g, x + w / 2 + 1, T + g + 2 * h + 1}};
    }
    case kObjectHorizontalTag: {
      const int y = PlotToScreen(o.curve1, o.dimension, 1);
      const CPoint left = a.x <= b.x ? a : b, right = a.x <= b.x ? b : a;
      const int g = (R - L - w) / 2 - 2;
      return {span(L, left.y, L, y), span(L, y, R, y), span(R, y, R, right.y),
              CRect{L + g + 2, y - h, L + g + 2 + w + 1, y + h + 1}};
    }
    case kObjectPointTag: {
      const int far = a.x <= b.x ? b.x + w : b.x - w;
      const int top = a.y >= b.y ? b.y - 2 * h : b.y;
      return {span(a.x, a.y, b.x, b.y), CRect{std::min(b.x, far), top, std::max(b.x, far) + 1, top + 2 * h + 1}};
    }
    case kObjectText: return {TextObjectRect(o)};
    case kObjectPolygon: {
      if (o.vertices.empty()) return {};
      CRect box = span(a.x, a.y, a.x, a.y);
      for (int i = 0; i < int(o.vertices.size()); ++i) {
        const CPoint v = VertexScreenPoint(o, i);
        box = i == 0 ? span(v.x, v.y, v.x, v.y) : Union(box, span(v.x, v.y, v.x, v.y));
      }
      return {box};
    }
    default: return {span(a.x, a.y, b.x, b.y)};
  }
}

CRect CANDraw::ObjectBounds(const PlotObject& o) const {
  const std::vector<CRect> pieces = ObjectPieces(o);
  if (pieces.empty()) return {};
  CRect box = pieces.front();
  for (const CRect& r : pieces) box = Union(box, r);
  return box;
}

int CANDraw::CountSelected(int kinds, void** first) {
  (void)kinds;
  const std::vector<PlotObject*> selected = SelectedObjects();
  if (first) *first = selected.empty() ? nullptr : selected.front();
  return int(selected.size());
}

bool CANDraw::HasPrivateClipboardData() const { return !PlotObjectClipboard().empty(); }

bool CANDraw::HasObjects() const {
  return std::any_of(objects.begin(), objects.end(),
                     [this](const auto& o) { return o->analysis == ViewAnalysis() + 1; });
}

void CANDraw::ReorderSelection(int where) {
  // The list's head is drawn last, on top of the others.
  auto selected = [this](const std::unique_ptr<PlotObject>& o) {
    return (o->flags & kObjectSelected) && o->analysis == ViewAnalysis() + 1;
  };
  if (where == 2) std::stable_partition(objects.begin(), objects.end(), selected);
  else std::stable_partition(objects.begin(), objects.end(), [&](const auto& o) { return !selected(o); });
  NoteObjectsChanged();
  RedrawWindow();
}

void CANDraw::SaveViewForUndo(const char* name) { SaveObjectsForUndo(name); }

void CANDraw::SelectAll() {
  for (auto& o : objects)
    if (o->analysis == ViewAnalysis() + 1) o->flags |= kObjectSelected;
  RedrawWindow();
}

void CANDraw::SelectObjectsInRect(const CRect& box, bool adding) {
  const CRect r{std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right) + 1,
                std::max(box.top, box.bottom) + 1};
  for (auto& op : objects) {
    PlotObject& o = *op;
    if (o.analysis != ViewAnalysis() + 1) continue;
    bool touched = false;
    for (const CRect& b : ObjectPieces(o))
      touched |= b.left < r.right && r.left < b.right && b.top < r.bottom && r.top < b.bottom;
    if (touched) o.flags |= kObjectSelected;
    else if (!adding) o.flags &= ~unsigned(kObjectSelected);
  }
  RedrawWindow();
}

void CANDraw::MoveSelectedObjects(int dx, int dy) {
  for (PlotObject* o : SelectedObjects()) {
    CPoint a, b;
    if (!ObjectPoints(*o, a, b)) continue;
    if (o->Kind() == kObjectPolygon) {
      // Each corner moves on the screen; pinned coordinates stay pinned.
      for (int i = 0; i < int(o->vertices.size()); ++i) {
        const CPoint v = VertexScreenPoint(*o, i);
        StoreVertex(*o, i, {v.x + dx, v.y + dy});
      }
      continue;
    }
    a = {a.x + dx, a.y + dy};
    b = {b.x + dx, b.y + dy};
    if (!o->IsTag()) {
      SetObjectPlotPosition(*o, a, b);
      continue;
    }
    const int axis = o->Kind() == kObjectHorizontalTag ? 1 : 0;
    const int line = PlotToScreen(o->curve1, o->dimension, axis) + (axis ? dy : dx);
    AnchorObject(*o, a, b);
    if (IsDimensionTag(o->Kind())) o->dimension = ScreenToPlot(o->curve1, line, axis);
  }
}

namespace {

// A shape's handles: bits of the edges the handle moves (the drag tracker's
// edge bits), 0x1000 added so no handle reads 0.
constexpr int kShapeHandle = 0x1000;

}  // namespace

int CANDraw::HitObjectHandle(const PlotObject& o, CPoint p) const {
  CPoint a, b;
  if (!(o.flags & kObjectSelected) || !ObjectPoints(o, a, b)) return 0;
  constexpr int kReach = 3;
  if (!o.IsTag()) {
    // A line by its ends; texts and polygons have none; the other shapes
    // by the eight handles of their rectangle.
    if (o.Kind() == kObjectText || o.Kind() == kObjectPolygon) return 0;
    if (o.Kind() == kObjectLine) return NearPoint(b.x, b.y, p, 4) ? 2 : NearPoint(a.x, a.y, p, 4) ? 1 : 0;
    const CRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    const int edges = HitResizeHandle(r, p, 4, 0xFF);
    return edges ? kShapeHandle | edges : 0;
  }
  // A locked tag keeps its data points: a point tag offers its label, a
  // measuring tag its dimension line.
  const bool locked = o.kind & kObjectAnchored;
  if (!locked && NearPoint(a.x, a.y, p, kReach)) return 1;
  if ((!locked || o.Kind() == kObjectPointTag) && NearPoint(b.x, b.y, p, kReach)) return 2;
  if (o.Kind() == kObjectVerticalTag && NearPoint(PlotToScreen(o.curve1, o.dimension, 0), (a.y + b.y) / 2, p, kReach))
    return 3;
  if (o.Kind() == kObjectHorizontalTag &&
      NearPoint((a.x + b.x) / 2, PlotToScreen(o.curve1, o.dimension, 1), p, kReach))
    return 3;
  return 0;
}

void CANDraw::MoveObjectHandle(PlotObject& o, int handle, CPoint p) {
  CPoint a, b;
  if (!ObjectPoints(o, a, b)) return;
  if (handle & kShapeHandle) {
    // The rectangle's dragged edges go to the point.
    CRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (handle & kTrackLeftEdge) r.left = p.x;
    if (handle & kTrackRightEdge) r.right = p.x;
    if (handle & kTrackTopEdge) r.top = p.y;
    if (handle & kTrackBottomEdge) r.bottom = p.y;
    // An arc keeps the turn it was drawn with.
    const bool flipX = a.x > b.x, flipY = a.y > b.y;
    SetObjectPlotPosition(o, {flipX ? r.right : r.left, flipY ? r.bottom : r.top},
                          {flipX ? r.left : r.right, flipY ? r.top : r.bottom});
    return;
  }
  if (handle == 3) {
    // The dimension line moves alone; the ends stay on their data points.
    if (o.Kind() == kObjectVerticalTag) o.dimension = ScreenToPlot(o.curve1, p.x, 0);
    if (o.Kind() == kObjectHorizontalTag) o.dimension = ScreenToPlot(o.curve1, p.y, 1);
    return;
  }
  (handle == 1 ? a : b) = p;
  if (o.IsTag()) AnchorObject(o, a, b);
  else SetObjectPlotPosition(o, a, b);
}

void CANDraw::Copy() {
  const std::vector<PlotObject*> selected = SelectedObjects();
  if (selected.empty()) return;
  CRect block = ObjectBounds(*selected.front());
  for (const PlotObject* o : selected) block = Union(block, ObjectBounds(*o));
  std::vector<ClippedObject>& clipboard = PlotObjectClipboard();
  clipboard.clear();
  for (const PlotObject* o : selected) {
    ClippedObject c;
    c.object = *o;
    ObjectPoints(*o, c.a, c.b);
    c.a = {c.a.x - block.left, c.a.y - block.top};
    c.b = {c.b.x - block.left, c.b.y - block.top};
    const int axis = o->Kind() == kObjectHorizontalTag ? 1 : 0;
    c.dimension = PlotToScreen(o->curve1, o->dimension, axis) - (axis ? block.top : block.left);
    for (int i = 0; i < int(o->vertices.size()); ++i) {
      const CPoint v = VertexScreenPoint(*o, i);
      c.vertices.push_back({v.x - block.left, v.y - block.top});
    }
    clipboard.push_back(std::move(c));
  }
}

void CANDraw::Cut(bool redraw) {
  const std::vector<PlotObject*> selected = SelectedObjects();
  if (selected.empty()) return;
  // A Paste after the Cut puts the block back where it was.
  CRect block = ObjectBounds(*selected.front());
  for (const PlotObject* o : selected) block = Union(block, ObjectBounds(*o));
  pastePoint = block.TopLeft();
  Copy();
  SaveObjectsForUndo("Cut");
  std::erase_if(objects, [this](const std::unique_ptr<PlotObject>& o) {
    return (o->flags & kObjectSelected) && o->analysis == ViewAnalysis() + 1;
  });
  NoteObjectsChanged();
  if (redraw) RedrawWindow();
}

void CANDraw::Clear() {
  if (SelectedObjects().empty()) return;
  SaveObjectsForUndo("Clear");
  std::erase_if(objects, [this](const std::unique_ptr<PlotObject>& o) {
    return (o->flags & kObjectSelected) && o->analysis == ViewAnalysis() + 1;
  });
  NoteObjectsChanged();
  RedrawWindow();
}

void CANDraw::PasteAt(CPoint at) {
  for (auto& o : objects)
    if (o->analysis == ViewAnalysis() + 1) o->flags &= ~unsigned(kObjectSelected);
  const std::vector<ClippedObject>& clipboard = PlotObjectClipboard();
  // The oldest first, so the block keeps its order on top of the list.
  for (auto it = clipboard.rbegin(); it != clipboard.rend(); ++it) {
    const CPoint a{at.x + it->a.x, at.y + it->a.y}, b{at.x + it->b.x, at.y + it->b.y};
    // A tag lands on the curve under its first end, else on a curve of
    // its own key; with neither it has nothing to measure. Another object
    // placed on a curve goes onto the curve under it (free where there is
    // none); a free one stays free.
    const bool relative = it->object.curve1 >= 0;
    int curve = relative ? HitTestCurve(it->object.Kind() == kObjectPolygon && !it->vertices.empty()
                                            ? CPoint{at.x + it->vertices[0].x, at.y + it->vertices[0].y}
                                            : a)
                         : -1;
    if (curve < 0 && relative)
      for (size_t i = 0; i < curves.size() && int(i) < plottedCount; ++i)
        if (curves[i]->key == it->object.key1) curve = int(i);
    if (curve < 0 && it->object.IsTag()) continue;
    auto copy = std::make_unique<PlotObject>(it->object);
    PlotObject& o = *copy;
    o.analysis = ViewAnalysis() + 1;
    o.curve1 = o.curve2 = curve;
    o.key1 = o.key2 = curve >= 0 ? curves[size_t(curve)]->key : -1;
    o.flags = kObjectSelected;
    if (!o.IsTag()) {
      for (int i = 0; i < int(it->vertices.size()); ++i)
        StoreVertex(o, i, {at.x + it->vertices[size_t(i)].x, at.y + it->vertices[size_t(i)].y});
      SetObjectPlotPosition(o, a, b);
      objects.insert(objects.begin(), std::move(copy));
      continue;
    }
    AnchorObject(o, a, b);
    const int axis = o.Kind() == kObjectHorizontalTag ? 1 : 0;
    if (IsDimensionTag(o.Kind())) o.dimension = ScreenToPlot(o.curve1, (axis ? at.y : at.x) + it->dimension, axis);
    objects.insert(objects.begin(), std::move(copy));
  }
  NoteObjectsChanged();
  RedrawWindow();
}

void CANDraw::Paste() {
  const std::vector<ClippedObject>& clipboard = PlotObjectClipboard();
  if (clipboard.empty() || !AcceptsObjects()) return;
  CRect extent{0, 0, 0, 0};
  for (const ClippedObject& c : clipboard)
    extent = Union(extent, CRect{std::min(c.a.x, c.b.x), std::min(c.a.y, c.b.y), std::max(c.a.x, c.b.x) + 1,
                                 std::max(c.a.y, c.b.y) + 1});
  const CRect client = GetClientRect();
  // Nothing cut yet: the first block goes to the top-left of the plot.
  if (pastePoint.x < 0)
    pastePoint = curves.empty() ? CPoint{PaintArea(*this).left + 1, PaintArea(*this).top + 1}
                                : CPoint{curves.front()->plotLeft + 1, curves.front()->plotTop + 1};
  const size_t before = objects.size();
  SaveObjectsForUndo("Paste");
  PasteAt(pastePoint);
  if (objects.size() == before) {
    if (CurrentUndo() && CurrentUndo()->kind == kUndoPlotObjects) PopUndo(false);
    return;
  }
  pastePoint = NextPastePoint(pastePoint, extent, client.left, client.top, client.Width(), client.Height());
}

// ---------------------------------------------------------- the drawing --

std::string CANDraw::TagText(const PlotObject& o) const {
  switch (o.Kind()) {
    case kObjectVerticalTag: return TrimmedNumber(std::fabs(o.y1 - o.y2), tagFormat);
    case kObjectHorizontalTag: return TrimmedNumber(std::fabs(o.x1 - o.x2), tagFormat);
    case kObjectPointTag: {
      // A digital curve's tag names the state the curve shows at its point:
      // of several runs, the one whose level line the point is on.
      const PlotCurve* c = o.curve1 >= 0 && size_t(o.curve1) < curves.size() ? curves[size_t(o.curve1)].get() : nullptr;
      double state = 0.0;
      if (c && c->digital)
        return TrimmedNumber(o.x1, tagFormat) +
               (DigitalStateAt(*c, o.x1, c->ValueToPixel(1, o.y1), &state) ? "," + c->DigitalValueText(state) : "");
      return TrimmedNumber(o.x1, tagFormat) + "," + TrimmedNumber(o.y1, tagFormat);
    }
    default: return o.text;
  }
}

void CANDraw::DrawTag(DrawContext& dc, const PlotObject& o) {
  CPoint a, b;
  if (!ObjectPoints(o, a, b)) return;
  platform::CDC* d = dc.DC();
  if (o.curve1 >= 0) {
    const PlotCurve& c = *curves[size_t(o.curve1)];
    const CRect clip{c.plotLeft + 1, c.plotTop + 1, c.plotRight, c.plotBottom};
    d->SelectClipRect(&clip);
  }
  const int colour = (o.flags & kObjectSelected) ? selectColor : o.textColour;
  platform::CPen solid(platform::PS_SOLID, 1, dc.ColorOf(colour));
  platform::CPen dotted(platform::PS_DOT, 1, dc.ColorOf(colour));
  platform::CBrush fill(dc.ColorOf(colour));
  platform::CPen oldPen = d->SelectObject(&solid);
  platform::CBrush oldBrush = d->SelectObject(&fill);
  d->SetBkMode(platform::TRANSPARENT);
  dc.SetTextColorIndex(colour);
  const std::string text = TagText(o);
  const int w = int(d->GetTextExtent(text).cx), h = int(d->GetTextExtent("0").cy) / 2;
  const bool arrows = o.kind & (kObjectFilledArrows | kObjectOpenArrows);
  const bool filled = o.kind & kObjectFilledArrows;
  // Arrowheads grow with the plot's texts.
  const int kArrowSize = int(4 * GetFontScale(dc, o.curve1));
  auto line = [&](platform::CPen& pen, int x1, int y1, int x2, int y2) {
    d->SelectObject(&pen);
    d->MoveTo(x1, y1);
    d->LineTo(x2, y2);
  };
  auto arrowTo = [&](int x1, int y1, int x2, int y2) {
    line(solid, x1, y1, x2, y2);
    if (arrows) DrawArrowHead(dc, x1, y1, x2, y2, filled, kArrowSize);
  };
  const int L = std::min(a.x, b.x), R = std::max(a.x, b.x), T = std::min(a.y, b.y), B = std::max(a.y, b.y);
  if (o.Kind() == kObjectVerticalTag) {
    const int x = PlotToScreen(o.curve1, o.dimension, 0);
    const CPoint upper = a.y <= b.y ? a : b, lower = a.y <= b.y ? b : a;
    const int g = std::max(0, (B - T - h) / 2 - 2);
    line(dotted, upper.x, upper.y, x, T);
    arrowTo(x, T + g, x, T);
    arrowTo(x, B - g, x, B);
    line(dotted, x, B, lower.x, lower.y);
    d->TextOut(x - w / 2, T + g, text);
  } else if (o.Kind() == kObjectHorizontalTag) {
    const int y = PlotToScreen(o.curve1, o.dimension, 1);
    const CPoint left = a.x <= b.x ? a : b, right = a.x <= b.x ? b : a;
    const int g = (R - L - w) / 2 - 2;
    line(dotted, left.x, left.y, L, y);
    line(dotted, R, y, right.x, right.y);
    arrowTo(L + g, y, L, y);
    arrowTo(R - g, y, R, y);
    d->TextOut(L + g + 2, y - h, text);
  } else if (o.Kind() == kObjectPointTag) {
    // The text at the label point, underlined, away from the data point;
    // the leader runs from its near end to the point.
    const int far = a.x <= b.x ? b.x + w : b.x - w;
    const int top = a.y >= b.y ? b.y - 2 * h : b.y;
    d->TextOut(std::min(b.x, far), top, text);
    line(solid, std::min(b.x, far), b.y, std::max(b.x, far), b.y);
    arrowTo(b.x, b.y, a.x, a.y);
  }
  d->SelectObject(oldPen);
  d->SelectObject(oldBrush);
  d->SelectClipRect(nullptr);
  // A selected tag shows the handles its ends and dimension line are
  // dragged by (a locked one none on its data).
  if ((o.flags & kObjectSelected) && dc.GetTechnology() != platform::DT_RASPRINTER) {
    const bool locked = o.kind & kObjectAnchored;
    if (!locked) DrawHandle(dc, a.x, a.y, colour, kDrawNormal, 0);
    if (!locked || o.Kind() == kObjectPointTag) DrawHandle(dc, b.x, b.y, colour, kDrawNormal, 0);
    if (o.Kind() == kObjectVerticalTag) DrawHandle(dc, PlotToScreen(o.curve1, o.dimension, 0), (a.y + b.y) / 2, colour, kDrawNormal, 0);
    if (o.Kind() == kObjectHorizontalTag) DrawHandle(dc, (a.x + b.x) / 2, PlotToScreen(o.curve1, o.dimension, 1), colour, kDrawNormal, 0);
  }
}

void CANDraw::DrawObjects(DrawContext& dc, int layer) {
  // The oldest first, so the newest lies on top.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if ((*it)->analysis == ViewAnalysis() + 1 && (*it)->layer == layer) DrawObject(dc, **it);
}

namespace {

// Within the polygon (even-odd), or within 3 pixels of one of its sides.
bool InsidePolygon(const std::vector<CPoint>& v, CPoint p) {
  bool inside = false;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    const CPoint a = v[i], b = v[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < double(b.x - a.x) * (p.y - a.y) / double(b.y - a.y) + a.x) inside = !inside;
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    if (std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y) <= 3) return true;
  }
  return inside;
}

}  // namespace

PlotObject* CANDraw::HitTestObject(CPoint p) {
  // Selected objects first, then all, the newest first.
  for (int pass = 0; pass < 2; ++pass)
    for (auto& op : objects) {
      PlotObject& o = *op;
      if (o.analysis != ViewAnalysis() + 1 || o.curve1 >= plottedCount || (o.flags & kObjectHidden)) continue;
      if (pass == 0 && !(o.flags & kObjectSelected)) continue;
      if (o.IsTag()) {
        // A tag is hit on its lines and its text, not in the space between.
        for (CRect piece : ObjectPieces(o)) {
          piece.InflateRect(3, 3);
          if (piece.PtInRect(p)) return &o;
        }
        continue;
      }
      if (o.Kind() == kObjectPolygon) {
        std::vector<CPoint> corners;
        for (int i = 0; i < int(o.vertices.size()); ++i) corners.push_back(VertexScreenPoint(o, i));
        if (!corners.empty() && InsidePolygon(corners, p)) return &o;
        continue;
      }
      if (HitObjectHandle(o, p)) return &o;
      const std::vector<CRect> pieces = ObjectPieces(o);
      if (pieces.empty()) continue;
      CRect box = pieces.front();
      // Thin objects are hit a little beside them; a selected one by its handles' reach.
      const int grow = box.Width() < 4 || box.Height() < 4 ? 4 : (o.flags & kObjectSelected) ? 2 : 0;
      box.InflateRect(grow, grow);
      box.right += 1, box.bottom += 1;
      if (box.PtInRect(p)) return &o;
    }
  return nullptr;
}

std::vector<PlotObject*> CANDraw::SelectedObjects() {
  std::vector<PlotObject*> selected;
  for (auto& o : objects)
    if ((o->flags & kObjectSelected) && o->analysis == ViewAnalysis() + 1) selected.push_back(o.get());
  return selected;
}

void CANDraw::OnChangeFont() {
  const std::vector<PlotObject*> selected = SelectedObjects();
  if (selected.empty()) {
    // The plot's own font: titles, scales and the cursor table.
    FontSpec spec;
    FontSpecFromLogFont(spec, plotFont);
    spec.colour = uint8_t(textColor);
    if (!RunFontSheet(this, spec, textColor)) return;
    MakeLogFont(spec, plotFont);
    if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
    RedrawWindow();
    return;
  }
  FontSpec spec = selected.front()->font;
  if (!RunFontSheet(this, spec, selected.front()->textColour)) return;
  SaveObjectsForUndo("Change Font");
  // Each object keeps its own turn (rotation bits); the rest is the new font.
  constexpr uint8_t kRotationBits = 0x70;
  for (PlotObject* o : selected) {
    const uint8_t turn = o->font.style & kRotationBits;
    const uint8_t colour = o->font.colour;
    o->font = spec;
    o->font.style = uint8_t((spec.style & ~kRotationBits) | turn);
    o->font.colour = colour;
  }
  NoteObjectsChanged();
  RedrawWindow();
}

void CANDraw::OnChangeColor() {
  const std::vector<PlotObject*> selected = SelectedObjects();
  if (selected.empty()) return;
  const PlotObject& last = *selected.front();
  uint8_t colour = uint8_t(last.frameColour != kObjectNoColour ? last.frameColour : last.textColour);
  if (!RunColorDialog(this, colour)) return;
  SaveObjectsForUndo("Change Color");
  for (PlotObject* o : selected) {
    o->textColour = colour;
    // Tags are lines and text alike; a frame and a fill take it where the
    // object has them.
    if (o->frameColour != kObjectNoColour) o->frameColour = colour;
    if (o->fillColour != kObjectNoColour) o->fillColour = colour;
  }
  NoteObjectsChanged();
  RedrawWindow();
}

// ------------------------------------------------------------- fonts --

double CANDraw::GetFontScale(DrawContext& dc, int curve) const {
  // Zoomed in on Y, the texts grow with the data they name: the range the
  // scales were last worked out to (the limits, or what automatic scaling
  // made of them) against the range shown.
  double r = 1.0;
  if (curve >= 0 && size_t(curve) < curves.size()) {
    const PlotCurve& c = *curves[size_t(curve)];
    if (c.high[1] != c.low[1]) r = std::fabs((c.baseHigh[1] - c.baseLow[1]) / (c.high[1] - c.low[1]));
  }
  const bool screen = dc.GetTechnology() != platform::DT_RASPRINTER;
  // A full-screen window: the screen less its caption, menu and status bar.
  int full = platform::GetSystemMetrics(platform::SM_CYSCREEN) - platform::GetSystemMetrics(platform::SM_CYCAPTION) -
             platform::GetSystemMetrics(platform::SM_CYMENU);
  if (screen && IsWindow())
    if (platform::CWnd* top = const_cast<CANDraw*>(this)->GetTopLevelParent())
      if (platform::CWnd* bar = top->GetDescendantWindow(platform::AFX_IDW_STATUS_BAR); bar && bar->IsWindowVisible())
        full -= bar->GetWindowRect().Height();
  const int height = screen || !dc.DC() ? GetClientRect().Height() : dc.DC()->GetDeviceCaps(platform::VERTRES);
  double scale = full > 0 ? double(height) / full * r : r;
  if (screen) scale = std::min(scale, 3.0);
  return scale == 0.0 ? 1.0 : scale;
}

void CANDraw::CreateScaledFont(DrawContext& dc, const KeyFont& spec, bool bold, int curve, platform::CFont& font) const {
  platform::LogFont lf;
  MakeLogFont(spec, lf);
  FontSpec scaled = spec;
  double height = lf.height * GetFontScale(dc, curve);
  // Smaller than ten pixels no text is read.
  if (std::fabs(height) < 10) height = -10;
  scaled.height = int16_t(height);
  if (bold) scaled.style |= 4;
  CreateFontFromSpec(font, scaled);
}

// ------------------------------------------------------ mouse tracker --

std::string CAPDraw::MouseTrackerText(CPoint p) const {
  const int hit = HitTestCurve(p);
  if (hit < 0) return {};
  const PlotCurve& c = *curves[size_t(hit)];
  const double x = c.PixelToValue(0, p.x);
  double y = c.PixelToValue(1, p.y);
  if (c.chartKind != 0) return FormatPolarValue(c, x, y, false);
  // A digital curve reads its state at that X, on the run whose line is
  // nearest the mouse.
  if (c.digital && !DigitalStateAt(c, x, p.y, &y)) return c.FormatValue(0, x);
  return c.FormatValue(0, x) + "," + c.FormatValue(1, y);
}

bool CANDraw::DigitalStateAt(const PlotCurve& c, double x, int pixelY, double* state) const {
  auto* self = const_cast<CANDraw*>(this);
  int nearest = -1;
  for (size_t run = 0; run < c.runFirst.size(); ++run) {
    const int first = std::max(c.runFirst[run], c.firstUsable), last = c.runLast[run];
    if (last < first || x < self->GetSample(c.column[0], first) || x > self->GetSample(c.column[0], last)) continue;
    double here = 0.0;
    const int k = self->FindCrossing(&here, x, true, c.column[0], c.column[1], last, first, 0);
    const int level = c.DigitalLevelY(here, k > first ? self->GetSample(c.column[1], k - 1) : here);
    if (nearest >= 0 && std::abs(level - pixelY) >= nearest) continue;
    nearest = std::abs(level - pixelY);
    *state = here;
  }
  return nearest >= 0;
}

// ------------------------------------------------------ the circuit file --

namespace {

std::string FormatPlotNumber(double v) {
  char text[40];
  FormatC(text, sizeof text, "%.16g", v);
  return text;
}

}  // namespace

namespace {

const char* const kLinePatternNames[5] = {"Solid", "Dash", "Dot", "DashDot", "DashDotDot"};
const char* const kFillPatternNames[6] = {"Horizontal", "Vertical", "F Diagonal", "B Diagonal", "Cross",
                                          "Diagonal Cross"};

bool IsTrue(const std::string& v) {
  return platform::EqualsNoCase(v, "True") || platform::EqualsNoCase(v, "Yes") || platform::EqualsNoCase(v, "On");
}

// Line breaks of a text travel as 0xFE.
std::string FoldLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? char(0xFE) : text[i];
  }
  return out;
}

std::string UnfoldLines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) == 0xFE) out += "\r\n";
    else out += c;
  }
  return out;
}

}  // namespace

std::string FormatLimitValue(double value, int pin) {
  if (pin == 1) return "MIN";
  if (pin == 2) return "MAX";
  char text[40];
  FormatC(text, sizeof text, "%.10g", value);
  return text;
}

void ParseLimitValue(const std::string& text, double* value, int* pin) {
  std::string field = text;
  field.erase(0, field.find_first_not_of(' '));
  field.erase(field.find_last_not_of(' ') + 1);
  if (platform::EqualsNoCase(field, "MIN")) *pin = 1, *value = 0.0;
  else if (platform::EqualsNoCase(field, "MAX")) *pin = 2, *value = 0.0;
  else *pin = 0, *value = ParseValue(field.c_str());
}

void ReadPlotObjectSections(const std::vector<RawSection>& sections, std::vector<std::unique_ptr<PlotObject>>& objects,
                            uint32_t fileVersion) {
  // Files of version 5 (0x50014 and before) give the style as words and
  // the border colour as "Color".
  for (const RawSection& sec : sections) {
    if (!platform::EqualsNoCase(sec.name, "AObject")) continue;
    // A section with style words is in that form whatever file holds it.
    const bool styleWords = fileVersion <= 0x50014 || std::any_of(sec.keys.begin(), sec.keys.end(), [](const auto& k) {
                              return platform::EqualsNoCase(k.first, "Style");
                            });
    auto o = std::make_unique<PlotObject>();
    o->analysis = 1;  // the transient analysis unless the record names one
    int border = -1;
    bool fontGiven = false;
    for (const auto& [key, value] : sec.keys) {
      auto is = [&key = key](const char* name) { return platform::EqualsNoCase(key, name); };
      if (is("Object")) o->kind |= ObjectKindCode(value);
      else if (is("Style")) {
        // "ArrowF", "Arrow", "Weight2", "Weight3"; a tag keeps its border
        // and has no fill, and the plot draws no line pattern of its own.
        for (size_t at = 0; at <= value.size();) {
          size_t comma = value.find(',', at);
          if (comma == std::string::npos) comma = value.size();
          std::string word = value.substr(at, comma - at);
          while (!word.empty() && word.front() == ' ') word.erase(word.begin());
          while (!word.empty() && word.back() == ' ') word.pop_back();
          if (platform::EqualsNoCase(word, "ArrowF")) o->kind |= kObjectFilledArrows;
          else if (platform::EqualsNoCase(word, "Arrow")) o->kind |= kObjectOpenArrows;
          else if (platform::EqualsNoCase(word, "Weight2")) o->lineWidth = 2;
          else if (platform::EqualsNoCase(word, "Weight3")) o->lineWidth = 3;
          at = comma + 1;
        }
      } else if (is("Color") && styleWords) border = std::atoi(value.c_str());
      else if (is("Analysis")) o->analysis = std::max(AnalysisIndex(value.c_str()), 0) + 1;
      else if (is("w")) o->curve1 = std::atoi(value.c_str());
      else if (is("w2")) o->curve2 = std::atoi(value.c_str());
      else if (is("AliasID1")) o->key1 = std::atoi(value.c_str());
      else if (is("AliasID2")) o->key2 = std::atoi(value.c_str());
      else if (is("Pos")) {
        if (o->Kind() == kObjectPolygon) {
          // A corner: "x,y", each a number or MIN or MAX.
          PlotObjectVertex v;
          const size_t comma = value.find(',');
          ParseLimitValue(value.substr(0, comma), &v.x, &v.xPin);
          ParseLimitValue(comma == std::string::npos ? std::string() : value.substr(comma + 1), &v.y, &v.yPin);
          o->vertices.push_back(v);
          continue;
        }
        // Four numbers, comma separated.
        const char* p = value.c_str();
        for (double* v : {&o->x1, &o->y1, &o->x2, &o->y2}) {
          char* end = nullptr;
          *v = ParseDouble(p, &end);
          p = *end == ',' ? end + 1 : end;
        }
      } else if (is("Posm")) o->dimension = AtofC(value.c_str());
      else if (is("Font")) ParseFont(o->font, value.c_str()), fontGiven = true;
      else if (is("Text")) o->text = UnfoldLines(value);
      else if (is("First")) o->firstVertex = IsTrue(value);
      else if (is("Background")) o->layer = IsTrue(value) ? 1 : 0;
      else if (is("CBorder")) border = std::atoi(value.c_str());
      else if (is("CFill")) o->fillColour = std::atoi(value.c_str());
      else if (is("Locked")) { if (IsTrue(value)) o->kind |= kObjectAnchored; }
      else if (is("Rounded")) { if (IsTrue(value)) o->kind |= kObjectRounded; }
      else if (is("EndPoint")) o->kind |= platform::EqualsNoCase(value, "ArrowF") ? kObjectFilledArrows : kObjectOpenArrows;
      else if (is("Weight")) o->lineWidth = std::clamp(std::atoi(value.c_str()), 1, 10);
      else if (is("Pattern")) {
        for (int i = 0; i < 5; ++i)
          if (platform::EqualsNoCase(value, kLinePatternNames[i])) o->linePattern = i;
      } else if (is("Fill Pattern")) {
        for (int i = 0; i < 6; ++i)
          if (platform::EqualsNoCase(value, kFillPatternNames[i])) o->fillPattern = i;
      }
    }
    if (o->Kind() == 0 || !ObjectKindNameOf(uint16_t(o->Kind()))[0]) continue;
    if (o->IsTag()) {
      // A tag's lines and text are of its one colour.
      if (border >= 0) o->textColour = border;
      if (o->Kind() == kObjectPointTag) o->curve2 = o->curve1, o->key2 = o->key1;
    } else {
      o->frameColour = border >= 0 ? border : o->fillColour == kObjectNoColour && o->Kind() != kObjectText ? 0 : kObjectNoColour;
      if (o->Kind() == kObjectText && fontGiven) o->textColour = o->font.colour;
      o->curve2 = o->curve1, o->key2 = o->key1;
    }
    // The file has the oldest first; the list the newest.
    objects.insert(objects.begin(), std::move(o));
  }
}

void WritePlotObjectSections(const std::vector<std::unique_ptr<PlotObject>>& objects,
                             std::vector<RawSection>& sections) {
  std::erase_if(sections, [](const RawSection& sec) { return platform::EqualsNoCase(sec.name, "AObject"); });
  // After the "Analysis" section and what follows it (its tool bar); the
  // oldest object first, as it was placed.
  size_t at = sections.size();
  for (size_t i = 0; i < sections.size(); ++i)
    if (platform::EqualsNoCase(sections[i].name, "Analysis")) {
      at = i + 1;
      while (at < sections.size() && platform::EqualsNoCase(sections[at].name, "Tools")) ++at;
    }
  std::vector<RawSection> written;
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    const PlotObject& o = **it;
    if (o.analysis < 1 || o.analysis > 3 || !ObjectKindNameOf(uint16_t(o.Kind()))[0]) continue;
    RawSection sec;
    sec.name = "AObject";
    auto key = [&](const char* k, const std::string& v) { sec.keys.emplace_back(k, v); };
    const unsigned kind = o.Kind();
    const bool lineKind = kind == kObjectLine || o.IsTag();
    key("Analysis", AnalysisName(o.analysis - 1));
    key("Object", ObjectKindNameOf(uint16_t(kind)));
    if (o.kind & kObjectAnchored) key("Locked", "True");
    if (kind == kObjectRectangle && (o.kind & kObjectRounded)) key("Rounded", "True");
    if (o.lineWidth >= 2) key("Weight", std::to_string(o.lineWidth));
    if (lineKind) {
      if (o.kind & kObjectFilledArrows) key("EndPoint", "ArrowF");
      else if (o.kind & kObjectOpenArrows) key("EndPoint", "Arrow");
    } else if (o.fillColour != kObjectNoColour) {
      key("CFill", std::to_string(o.fillColour));
    }
    key("CBorder", std::to_string(o.IsTag() ? o.textColour : o.frameColour));
    if (o.linePattern > 0 && o.linePattern < 5) key("Pattern", kLinePatternNames[o.linePattern]);
    if (!lineKind && o.fillPattern >= 0 && o.fillPattern < 6) key("Fill Pattern", kFillPatternNames[o.fillPattern]);
    if (o.curve1 >= 0) {
      key("w", std::to_string(o.curve1));
      key("AliasID1", std::to_string(o.key1));
    }
    if (kind == kObjectVerticalTag || kind == kObjectHorizontalTag) {
      key("w2", std::to_string(o.curve2));
      key("AliasID2", std::to_string(o.key2));
    }
    if (kind == kObjectPolygon) {
      key("First", o.firstVertex ? "Yes" : "No");
      for (const PlotObjectVertex& v : o.vertices) key("Pos", FormatLimitValue(v.x, v.xPin) + "," + FormatLimitValue(v.y, v.yPin));
      // Kept beside the file's keys so that a background stays one.
      if (o.layer == 1) key("Background", "True");
    } else {
      key("Pos", FormatPlotNumber(o.x1) + "," + FormatPlotNumber(o.y1) + "," + FormatPlotNumber(o.x2) + "," +
                     FormatPlotNumber(o.y2));
    }
    // A dimension tag's line; a tag of a 3D plot's point: its Z.
    if (kind == kObjectVerticalTag || kind == kObjectHorizontalTag || (kind == kObjectPointTag && o.dimension != 0.0))
      key("Posm", FormatPlotNumber(o.dimension));
    if (o.IsTag() || kind == kObjectText) {
      KeyFont font = o.font;
      if (kind == kObjectText) font.colour = uint8_t(o.textColour);
      key("Font", FontText(font));
    }
    if (kind == kObjectText) key("Text", FoldLines(o.text));
    written.push_back(std::move(sec));
  }
  sections.insert(sections.begin() + std::ptrdiff_t(at), std::make_move_iterator(written.begin()),
                  std::make_move_iterator(written.end()));
}

}  // namespace kv
