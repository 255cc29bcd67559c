// Texts, polygons and graphic shapes (lines, ellipses, rectangles,
// diamonds, arcs, pies) on an analysis plot: kept in the plot coordinates of
// the curve they were placed on, or as fractions of the drawing area when
// they are free; drawn in their style, created with the drag tracker, the
// Text tool and the polygon tool.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "circuit/circuit_file.h"
#include "platform/dc.h"
#include "plot/layout_print.h"
#include "plot/analysis_plot_view.h"
#include "schematic/drag_tracker.h"
#include "schematic/graphic_objects.h"
#include "schematic/primitives.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

namespace {

constexpr int kPinReach = 100;  // a pinned vertex lies this far beyond its axis's end

}  // namespace

// ------------------------------------------------------------ coordinates --

bool CANDraw::ObjectCurve(const PlotObject& o, int* curve) const {
  *curve = o.curve1 >= 0 ? o.curve1 : -1;
  // A free object, whose curve index is negative, passes this test; a hidden one or one on a curve
  // past the plotted ones fails. The index is handed out even on failure, so callers must check
  // the result before they use it on the curves.
  return !(o.flags & kObjectHidden) && o.curve1 < plottedCount;
}

// The index must already be in range. Each axis is resolved by itself: a pinned coordinate ignores
// the stored value and is worked out from the axis at every call, so it follows a change of scale,
// while an unpinned one is converted from plot coordinates.
CPoint CANDraw::VertexScreenPoint(const PlotObject& o, int index) const {
  const PlotObjectVertex& v = o.vertices[size_t(index)];
  const int curve = o.curve1 >= 0 && o.curve1 < plottedCount ? o.curve1 : -1;
  auto pinned = [&](int axis, int pin) {
    // A free object has no axes to ask, so its pins use the ends of the range 0 to 10000.
    double low = 0.0, high = 10000.0;
    if (curve >= 0) low = curves[size_t(curve)]->low[axis], high = curves[size_t(curve)]->high[axis];
    const int lowPixel = PlotToScreen(curve, low, axis), highPixel = PlotToScreen(curve, high, axis);
    // Comparing the two pixels finds the outward direction, since an axis may run either way on
    // the screen. With low at pixel 400 and high at 100, pin 1 gives 500 and pin 2 gives 0.
    if (pin == 1) return lowPixel + (lowPixel <= highPixel ? -kPinReach : kPinReach);
    if (pin == 2) return highPixel + (highPixel >= lowPixel ? kPinReach : -kPinReach);
    // Another pin: the rectangle's left or top edge.
    if (curve >= 0) return axis == 0 ? curves[size_t(curve)]->plotLeft : curves[size_t(curve)]->plotTop;
    return axis == 0 ? PaintArea(*this).left : PaintArea(*this).top;
  };
  return {v.xPin ? pinned(0, v.xPin) : PlotToScreen(curve, v.x, 0), v.yPin ? pinned(1, v.yPin) : PlotToScreen(curve, v.y, 1)};
}

void CANDraw::StoreVertex(PlotObject& o, int index, CPoint p) {
  // An index equal to the size appends a vertex. This has to come before the reference below is
  // taken, because resizing can move the vertices.
  if (size_t(index) >= o.vertices.size()) o.vertices.resize(size_t(index) + 1);
  PlotObjectVertex& v = o.vertices[size_t(index)];
  const int curve = o.curve1 >= 0 && o.curve1 < plottedCount ? o.curve1 : -1;
  // A pinned coordinate keeps its old stored value; only the unpinned ones take the new point.
  if (!v.xPin) v.x = ScreenToPlot(curve, p.x, 0);
  if (!v.yPin) v.y = ScreenToPlot(curve, p.y, 1);
}

// Polygons are left alone because their positions live in their vertices, which StoreVertex
// writes.
void CANDraw::SetObjectPlotPosition(PlotObject& o, CPoint a, CPoint b) {
  if (o.Kind() == kObjectPolygon) return;
  const int first = o.curve1 >= 0 && o.curve1 < plottedCount ? o.curve1 : -1;
  o.x1 = ScreenToPlot(first, a.x, 0), o.y1 = ScreenToPlot(first, a.y, 1);
  if (o.Kind() == kObjectText) return;
  // The second point may belong to another curve than the first, so it is converted with that
  // curve's own axes, or as a free point if that curve isn't plotted.
  const int second = o.SecondCurve() >= 0 && o.SecondCurve() < plottedCount ? o.SecondCurve() : -1;
  o.x2 = ScreenToPlot(second, b.x, 0), o.y2 = ScreenToPlot(second, b.y, 1);
}

// Measures the text in the font it is drawn with, when a window can supply a drawing context, and
// otherwise estimates it from the character count. Either way the result has its edges in order.
CRect CANDraw::TextObjectRect(const PlotObject& o) const {
  const CPoint at{PlotToScreen(o.curve1 < plottedCount ? o.curve1 : -1, o.x1, 0),
                  PlotToScreen(o.curve1 < plottedCount ? o.curve1 : -1, o.y1, 1)};
  CRect r{at.x, at.y, at.x, at.y};
  auto* self = const_cast<CANDraw*>(this);
  DrawContext dc;
  if (self->IsWindow() && self->GetDrawDC(dc)) {
    platform::CFont font;
    CreateScaledFont(dc, o.font, false, o.curve1, font);
    platform::CFont old = dc.DC()->SelectObject(&font);
    // An empty text is measured as one space, so there is still a character to measure.
    dc.RotatedTextRect(o.text.empty() ? " " : o.text, o.font.style, r);
    // An unturned text hangs from its point: the point is its top-left corner.
    if (!(o.font.style & 0x70)) r.OffsetRect(0, r.bottom - r.top);
    // The old font goes back in before the local one is destroyed at the end of this block, as a
    // font must not be deleted while selected.
    dc.DC()->SelectObject(old);
    self->ReleaseDrawDC(dc);
  } else {
    // Without a window: the font's nominal size.
    const int h = std::abs(o.font.height ? o.font.height : 12);
    // The longest line sets the width, at half the font height per character, and carriage returns
    // don't count. "ab", a newline and "cde" at height 12 give 3 * 12 / 2 = 18 wide and 2 * 12 =
    // 24 high.
    int lines = 1, longest = 0, run = 0;
    for (char ch : o.text) {
      if (ch == '\n') ++lines, run = 0;
      else if (ch != '\r') longest = std::max(longest, ++run);
    }
    r.right += std::max(longest, 1) * h / 2;
    r.bottom += lines * h;
  }
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// ---------------------------------------------------------------- drawing --

void CANDraw::DrawShapeObject(DrawContext& dc, const PlotObject& o) {
  CPoint a, b;
  if (!ObjectPoints(o, a, b)) return;
  GraphicStyle g;
  g.style.weight = uint8_t(ScaleLineWidth(dc, o.lineWidth, false));
  g.style.linePattern = uint8_t(o.linePattern);
  // A colour the background has is drawn in its opposite (only the drawing's copy).
  const int back = o.curve1 >= 0 ? plotBackColor : backColor;
  int frame = o.frameColour;
  // The resolved colours are compared, not the indexes, so two indexes that show the same colour
  // are caught too. Flipping the low four bits turns 0 into 15 and 1 into 14.
  if (frame != kObjectNoColour && dc.ColorOf(frame) == dc.ColorOf(back)) frame ^= 15;
  g.style.colour = uint8_t(frame);
  g.style.fillColour = uint8_t(o.fillColour);
  g.style.fillPattern = uint8_t(o.fillPattern);
  // The corners are passed on unsorted, so a line keeps its direction.
  g.rect = {a.x, a.y, b.x, b.y};
  g.flags = o.kind & 0xF03;
  // Selection marks belong to the screen and are left out on a raster printer.
  g.selection = (o.flags & kObjectSelected) && dc.GetTechnology() != platform::DT_RASPRINTER ? 1 : 0;
  g.highlight = selectColor;
  g.eraseColour = back;
  g.arrowSize = int(4 * GetFontScale(dc, o.curve1));
  g.Draw(dc);
}

void CANDraw::DrawTextObject(DrawContext& dc, const PlotObject& o) {
  platform::CDC* d = dc.DC();
  const CRect box = TextObjectRect(o);
  // The box goes down first so that the text lands on top of it, with a margin of two pixels at
  // the sides and one above and below.
  if (o.frameColour != kObjectNoColour || o.fillColour != kObjectNoColour)
    DrawColoredRect(dc, {box.left - 2, box.top - 1, box.right + 2, box.bottom + 1}, o.frameColour, o.fillColour,
                    o.lineWidth);
  platform::CFont font;
  CreateScaledFont(dc, o.font, false, o.curve1, font);
  platform::CFont old = d->SelectObject(&font);
  const int back = o.curve1 >= 0 ? plotBackColor : backColor;
  int colour = (o.flags & kObjectSelected) ? selectColor : o.textColour;
  if (dc.ColorOf(colour) == dc.ColorOf(back)) colour ^= 15;
  dc.SetTextColorIndex(colour);
  // Without this the text background would be painted over the fill just drawn.
  d->SetBkMode(platform::TRANSPARENT);
  DrawTextLines(dc, box, o.text, kTextSingleLine, o.font.style);
  d->SelectObject(old);
}

void CANDraw::DrawPolygonObject(DrawContext& dc, const PlotObject& o) {
  // The bounds further down start from the first point, so an empty polygon must stop here.
  if (o.vertices.empty()) return;
  platform::CDC* d = dc.DC();
  std::vector<CPoint> points;
  for (int i = 0; i < int(o.vertices.size()); ++i) points.push_back(VertexScreenPoint(o, i));
  const bool selected = (o.flags & kObjectSelected) && dc.GetTechnology() != platform::DT_RASPRINTER;
  const int back = o.curve1 >= 0 ? plotBackColor : backColor;
  int colour = selected ? selectColor : o.frameColour;
  // The outline is drawn in every case, so a polygon without a frame colour borrows the text
  // colour.
  if (colour == kObjectNoColour) colour = o.textColour;
  if (dc.ColorOf(colour) == dc.ColorOf(back)) colour ^= 15;
  platform::CPen pen;
  CreateStylePen(pen, dc, o.linePattern, ScaleLineWidth(dc, o.lineWidth, false), colour);
  platform::CPen oldPen = d->SelectObject(&pen);
  if (o.fillColour != kObjectNoColour) {
    // A hatch is drawn in the fill colour (the text colour of the pattern).
    platform::CBrush brush;
    const platform::COLORREF oldText = d->GetTextColor();
    // Patterns 0 to 5 are hatches; a value outside that range gives a solid fill.
    if (o.fillPattern >= 0 && o.fillPattern < 6) {
      uint8_t rows[8];
      HatchPattern(o.fillPattern, rows);
      brush.CreatePatternBrush(rows);
      d->SetTextColor(dc.ColorOf(o.fillColour));
    } else {
      brush.CreateSolidBrush(dc.ColorOf(o.fillColour));
    }
    platform::CBrush oldBrush = d->SelectObject(&brush);
    d->Polygon(points.data(), int(points.size()));
    d->SelectObject(oldBrush);
    d->SetTextColor(oldText);
  } else {
    // A polyline doesn't join its last point to its first. A polygon still being entered therefore
    // shows open, and a finished one shows closed because ClosePolygon repeats the first corner at
    // the end.
    d->Polyline(points.data(), int(points.size()));
  }
  d->SelectObject(oldPen);
  if (selected) {
    CRect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const CPoint& p : points)
      bounds = {std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                std::max(bounds.bottom, p.y)};
    DrawFrameRect(dc, bounds, 2, selectColor, kHandlesAll, kDrawNormal, back);
  }
}

void CANDraw::DrawObject(DrawContext& dc, const PlotObject& o) {
  int curve = -1;
  if (!ObjectCurve(o, &curve)) return;
  platform::CDC* d = dc.DC();
  // An object of a curve is kept inside its plot (a chart's circle).
  if (curve >= 0) {
    const PlotCurve& c = *curves[size_t(curve)];
    if (c.chartKind != 0) {
      SelectChartClip(dc, c);
    } else {
      // Starting one pixel in keeps objects off the plot's left and top border lines.
      const CRect clip{c.plotLeft + 1, c.plotTop + 1, c.plotRight, c.plotBottom};
      d->SelectClipRect(&clip);
    }
  }
  platform::CFont font;
  CreateScaledFont(dc, o.font, false, o.curve1, font);
  platform::CFont oldFont = d->SelectObject(&font);
  switch (o.Kind()) {
    case kObjectVerticalTag:
    case kObjectPointTag:
    case kObjectHorizontalTag: DrawTag(dc, o); break;
    case kObjectText: DrawTextObject(dc, o); break;
    case kObjectPolygon: DrawPolygonObject(dc, o); break;
    default: DrawShapeObject(dc, o); break;
  }
  d->SelectObject(oldFont);
  // Clears the clip so that whatever is drawn next isn't cut to this curve's plot. It also drops a
  // clip the caller had set before.
  d->SelectClipRgn(nullptr);
}

// --------------------------------------------------------------- creating --

int CANDraw::AddObjectFromTracker(int, int type, const CRect& rect, int value) {
  const unsigned kind = unsigned(type) & 0xF03u;
  const bool line = (kind & kPlotKindMask) == kObjectLine;
  // A line may be flat or upright and is refused only when both ends coincide; other shapes need
  // width and height. From (10,20) to (60,20) a line is made, but a rectangle is not.
  if (line ? rect.left == rect.right && rect.top == rect.bottom : rect.Width() == 0 || rect.Height() == 0) return 0;
  const int curve = value >= 0 && value < plottedCount ? value : -1;
  PlotObject* o = AddObject(kind, curve, CPoint{rect.left, rect.top}, CPoint{rect.right, rect.bottom});
  return o ? 1 : 0;
}

void CANDraw::PlaceTextObject(CPoint p, int curve) {
  PlotObject text;
  text.kind = kObjectText;
  text.analysis = ViewAnalysis() + 1;
  text.curve1 = text.curve2 = curve >= 0 && curve < plottedCount ? curve : -1;
  text.font = NewObjectFont();
  text.textColour = text.font.colour;
  SetObjectPlotPosition(text, p, p);
  // The text is edited in a temporary object, so cancelling or leaving it empty adds nothing to
  // the plot.
  if (EditTextObject(text, true) != platform::IDOK || text.text.empty()) return;
  PlotObject* o = AddObject(kObjectText, text.curve1, p, p);
  if (!o) return;
  o->text = text.text;
  o->font = text.font;
  o->textColour = text.textColour;
  o->frameColour = text.frameColour;
  o->fillColour = text.fillColour;
  o->lineWidth = text.lineWidth;
  o->curve1 = o->curve2 = text.curve1;
  o->key1 = o->key2 = text.curve1 >= 0 ? curves[size_t(text.curve1)]->key : -1;
  // The stored coordinates depend on the curve, which was just assigned again from the edited
  // copy, so they are worked out anew from the clicked point.
  SetObjectPlotPosition(*o, p, p);
  NoteObjectsChanged();
  RedrawWindow();
}

void CANDraw::AddPolygonVertex(CPoint p) {
  if (!polygonEntry_) {
    // The first click makes the polygon, on the curve under it or free.
    const int hit = HitTestCurve(p);
    PlotObject* o = AddObject(kObjectPolygon, hit, p, p);
    if (!o) return;
    // Only borrowed: the object list owns the polygon, so this pointer must be cleared before the
    // object is removed.
    polygonEntry_ = o;
  }
  // The band starts at the last vertex, so it has to be handled before the new vertex is stored
  // and takes that place.
  DrawPolygonBand();
  polygonBandShown_ = false;
  StoreVertex(*polygonEntry_, int(polygonEntry_->vertices.size()), p);
  polygonMouse_ = p;
  RedrawWindow();
}

// Inverts the pixels between the last vertex and the mouse point, so a second call with the same
// two ends erases the first. Erase the band before changing either end. A negative mouse x means
// there is no position yet.
void CANDraw::DrawPolygonBand() {
  if (!polygonEntry_ || polygonEntry_->vertices.empty() || polygonMouse_.x < 0) return;
  DrawContext dc;
  if (!GetDrawDC(dc)) return;
  platform::CDC* d = dc.DC();
  const int oldRop = d->SetROP2(platform::R2_NOT);
  const CPoint last = VertexScreenPoint(*polygonEntry_, int(polygonEntry_->vertices.size()) - 1);
  d->MoveTo(last.x, last.y);
  d->LineTo(polygonMouse_.x, polygonMouse_.y);
  d->SetROP2(oldRop);
  ReleaseDrawDC(dc);
  // Reached only when the line was really drawn, which keeps the flag in step with the screen.
  polygonBandShown_ = !polygonBandShown_;
}

void CANDraw::ClosePolygon() {
  if (!polygonEntry_) return;
  // The call toggles, so it is made only when a band is showing; otherwise it would draw one.
  if (polygonBandShown_) DrawPolygonBand();
  polygonBandShown_ = false;
  PlotObject* o = polygonEntry_;
  // Cleared before the object may be erased below, so the member never points at a freed polygon.
  polygonEntry_ = nullptr;
  polygonMouse_ = {-1, -1};
  if (o->vertices.size() < 3) {
    // Fewer than three corners make no polygon: it goes with its step.
    std::erase_if(objects, [o](const std::unique_ptr<PlotObject>& p) { return p.get() == o; });
    // The kind is checked so that a step of another sort on top of the undo stack stays there.
    if (CurrentUndo() && CurrentUndo()->kind == kUndoPlotObjects) PopUndo(false);
  } else {
    // Repeating the first corner, pins included, closes the outline: three clicked corners are
    // stored as four vertices.
    o->vertices.push_back(o->vertices.front());
    NoteObjectsChanged();
  }
  if (GetPreferences().operationalOptions & kOptSelectMode) SetEditMode(kModeSelect);
  RedrawWindow();
}

}  // namespace kv
