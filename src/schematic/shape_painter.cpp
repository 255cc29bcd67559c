/*
 * Draws packed shapes through a DrawContext. DrawItemShape chooses between the automatic macro box
 * and the part's own shape; DrawPackedShape walks the shape's records, calls itself for nested
 * shapes and hands the others to DrawObject, which scales, turns and moves the coordinates and
 * then draws by kind. The context, mode and run data must be set on the painter beforehand, since
 * DrawObject reads them there, together with the item that DrawItemShape stores. Pens and brushes
 * selected here are put back afterwards, so the caller's own stay in force from one object to the
 * next.
 */
#include "schematic/shape_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "circuit/shape.h"
#include "platform/dc.h"
#include "netlist/schematic_build.h"
#include "schematic/extents.h"
#include "schematic/painter.h"
#include "schematic/primitives.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

// The point is turned about the shape's own origin first and the offset added unturned, so ox and
// oy must already be in the target's coordinates.
CPoint RotateAndOffsetPoint(int orientation, int x, int y, int ox, int oy) {
  int rx, ry;
  RotatePinOffset(orientation, x, y, rx, ry);
  return {rx + ox, ry + oy};
}

// The part is stored even when 0 is returned; the LED, display and switch cases of DrawObject read
// their state through it.
int ShapePainter::DrawItemShape(const SchematicItem& part) {
  item = &part;
  if (!part.def || !part.def->ShapeRef || part.def->ShapeRef == MissingShape()) return 0;
  if (IsAutoMacroShape(part.def->ShapeRef)) {
    // The automatic-macro box: its rectangle, placed and turned like the
    // part, and a stub from each pin to the box.
    if (!part.macroBox) return 0;
    // The box is turned first and drawn one unit larger to the right and
    // bottom, so that its far edges lie on the box's own lines.
    const int32_t* r = part.macroBox->rect;
    // A turn can exchange the corners, hence the min and max before the far edges grow by one.
    // DrawObject then gets orientation 0, as a second turn would misplace the box.
    int ax, ay, bx, by;
    RotatePinOffset(part.orientation, r[0], r[1], ax, ay);
    RotatePinOffset(part.orientation, r[2], r[3], bx, by);
    const int32_t rect[4] = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
    DrawObject(rect, kObjRectangle, 0, nullptr, 0, 0, 8 * part.x1, 8 * part.y1, kShapePart);
    for (const ComponentPin& pin : part.def->Pins) {
      const int32_t x = 8 * pin.X, y = 8 * pin.Y;
      // The stub ends at the point of the unturned box nearest to the pin. With a box from 0 to
      // 64, a pin at x = -16 gives a stub from -16 to 0; a pin inside the box or on its edge gives
      // no length and is skipped.
      const int32_t stub[4] = {x, y, std::clamp(x, std::min(r[0], r[2]), std::max(r[0], r[2])),
                               std::clamp(y, std::min(r[1], r[3]), std::max(r[1], r[3]))};
      if (stub[0] != stub[2] || stub[1] != stub[3])
        DrawObject(stub, kObjLine, 0, nullptr, 0, part.orientation, 8 * part.x1, 8 * part.y1, kShapePart);
    }
    return 1;
  }
  return DrawPackedShape(part.def->ShapeRef, part.orientation, 8 * part.x1, 8 * part.y1, kShapePart);
}

// Returns 0 for a null or empty shape. The result of a nested call is ignored, so an empty nested
// shape still leaves the outer result at 1.
int ShapePainter::DrawPackedShape(const Shape* shape, int orientation, int ox, int oy, unsigned options) {
  if (!shape || shape->data.empty()) return 0;
  if (depth > 16) return 1;  // a reference cycle draws nothing more
  // The counter is a member shared by the nested calls, so a path that leaves after this point
  // must reach the decrement below. Depths 0 to 16 draw, which makes 17 levels.
  ++depth;
  ForEachShapeRecord(shape->data, [&](const ShapeRecord& r) {
    if (r.kind == kShapeRef) {
      const Shape* target = nullptr;
      // A reference record holds a position and an orientation; the shape it refers to is found in
      // the links by the record's offset. A reference without a link is skipped.
      for (const ShapeLink& link : shape->links)
        if (link.recordOffset == r.offset) target = link.target;
      if (!target || r.size < kShapeRefPayload) return true;
      const int refOrientation = PayloadI16(r.payload, 8) & 7;
      int32_t nx, ny;
      NestedShapeOrigin(PayloadI32(r.payload, 0), PayloadI32(r.payload, 4), refOrientation, target->bounds, nx, ny);
      // The nested origin is a displacement inside the outer shape, so it is turned with a zero
      // offset and then added to the outer origin. The target itself is drawn with both
      // orientations combined.
      const CPoint o = RotateAndOffsetPoint(orientation, nx, ny, 0, 0);
      DrawPackedShape(target, ComposeOrientation(orientation, refOrientation), ox + o.x, oy + o.y, options);
      return true;
    }
    int32_t rect[4] = {0, 0, 0, 0};
    // In blocks and polygons the rectangle follows a 4-byte head that starts with the point or pin
    // count; in the other kinds it comes first.
    const int at = (r.kind == kObjBlock || r.kind == kObjPolyClosed || r.kind == kObjPolyOpen) ? 4 : 0;
    // A record too short for a rectangle keeps the zeros and is still passed on; DrawObject checks
    // the size again for the kinds that read more.
    if (r.size >= at + 16)
      for (int i = 0; i < 4; ++i) rect[i] = PayloadI32(r.payload, at + 4 * i);
    DrawObject(rect, r.kind, r.flags, r.payload, r.size, orientation, ox, oy, options);
    return true;
  });
  --depth;
  return 1;
}

void ShapePainter::DrawHandles(const CRect& r, int16_t kind, const CPoint* arcEnds) {
  DrawContext& ctx = *context;
  // Handles grow with the zoom: 3 above a zoom of 8, 2 from 1 to 8, and 1 below that.
  const int k = editorZoom > 8 ? 3 : editorZoom >= 1 ? 2 : 1;
  auto handle = [&](int x, int y) {
    platform::CDC* dc = ctx.DC();
    // With a null pen only the brush paints. Both old objects are selected back before this local
    // pen goes out of scope.
    platform::CPen nullPen(platform::PS_NULL, 0, 0);
    platform::CPen oldPen = dc->SelectObject(&nullPen);
    platform::CBrush oldBrush = dc->SelectObject(ctx.GetBrush(0));
    MappedRectangle(ctx, {x - k, y - k, x + 2 * k, y + 2 * k});
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
  };
  if (!ctx.DC()) return;
  if (kind == kObjLine || kind == kObjCurrent) {
    handle(r.left, r.top);
    handle(r.right, r.bottom);
    return;
  }
  if (kind == kObjText) {
    handle(r.left, r.top);
    handle(r.right, r.top);
    handle(r.left, r.bottom);
    handle(r.right, r.bottom);
    return;
  }
  // An arc shows a small ellipse at each end, drawn with whatever pen and brush are selected, and
  // then goes on to the handles of its rectangle as well.
  if (kind == kObjArc && arcEnds) {
    for (int i = 0; i < 2; ++i)
      MappedEllipse(ctx, {arcEnds[i].x - k - 1, arcEnds[i].y - k - 1, arcEnds[i].x + k + 1, arcEnds[i].y + k + 1});
  }
  CPoint points[8];
  const int n = HandlePoints(r, kHandlesAll, points);
  for (int i = 0; i < n; ++i) handle(points[i].x, points[i].y);
}

namespace {

// The cast cuts towards zero, so -3 at a zoom of 0.5 becomes -1.
int ZoomOf(int v, double zoom) { return int(v * zoom); }

constexpr int kSegmentLit = 9;  // palette colour of a lit segment
constexpr int kLedCorner = 4;   // the corner ellipse of an LED (drawing units)
constexpr int kLevelOne = 3;    // the level 1 in a digital state's low bits

// The seven bars of a seven-segment display in a box, a (top) to g (middle).
void SegmentBars(const CRect& box, int m, std::vector<std::vector<CPoint>>& bars) {
  // Each bar is a hexagon, h thick on either side of its line, with its tips h short of the
  // corners so that neighbours don't touch. In a box 40 wide with m = 4, the top bar runs from x =
  // 2 to 38 and reaches 2 above the box, which is why the caller insets the box by m.
  const int l = box.left, r = box.right, t = box.top, b = box.bottom, my = t + (b - t) / 2, h = m / 2;
  auto horizontal = [&](int y) {
    return std::vector<CPoint>{{l + h, y}, {l + m, y - h}, {r - m, y - h}, {r - h, y}, {r - m, y + h}, {l + m, y + h}};
  };
  auto vertical = [&](int x, int y0, int y1) {
    return std::vector<CPoint>{{x, y0 + h}, {x + h, y0 + m}, {x + h, y1 - m}, {x, y1 - h}, {x - h, y1 - m}, {x - h, y0 + m}};
  };
  // The order is top, upper right, lower right, bottom, lower left, upper left, middle. DrawObject
  // uses the same index for the node states, so the two must stay in step.
  bars = {horizontal(t), vertical(r, t, my), vertical(r, my, b), horizontal(b),
          vertical(l, my, b), vertical(l, t, my), horizontal(my)};
}

}  // namespace

// The payload may be null for kinds that need just the rectangle, as the macro box does with size
// 0. Kinds that read more compare size with what they need first.
void ShapePainter::DrawObject(const int32_t rect[4], int16_t kind, uint16_t flags, const uint8_t* payload,
                              int32_t size, int orientation, int ox, int oy, unsigned options) {
  if (!context || !context->DC()) return;
  DrawContext& ctx = *context;
  platform::CDC* dc = ctx.DC();
  const bool final = options & kShapeFinal;
  auto scaled = [&](int v) { return final ? v : ZoomOf(v, editorZoom); };
  // Step 1-2: the rectangle, scaled in the editor, turned and moved.
  int r0[4] = {scaled(rect[0]), scaled(rect[1]), scaled(rect[2]), scaled(rect[3])};
  const CPoint a = RotateAndOffsetPoint(orientation, r0[0], r0[1], ox, oy);
  const CPoint b = RotateAndOffsetPoint(orientation, r0[2], r0[3], ox, oy);
  // The corners keep their stored order even if a turn exchanges them, because lines and current
  // arrows run from the first to the second. Kinds that need a proper box normalize a copy.
  CRect r{a.x, a.y, b.x, b.y};
  auto point = [&](int x, int y) { return RotateAndOffsetPoint(orientation, scaled(x), scaled(y), ox, oy); };
  CPoint arcEnds[2];

  if (options & kShapeDrawObject) {
    // Pen and brush.
    platform::CPen editorPen;
    // Filled only when something was selected here, so the end of the function restores exactly
    // that and otherwise leaves the caller's objects alone.
    std::optional<platform::CPen> oldPen;
    std::optional<platform::CBrush> oldBrush;
    platform::CBrush hollow;
    hollow.spec.kind = platform::BrushKind::Null;
    // On a schematic and in XOR mode the caller's pen and brush stay selected; the editor colours
    // apply elsewhere.
    if (!(options & kShapeSchematic) && mode != kDrawXor) {
      const int colour = (flags & kObjSelected) ? selectedColour : objectColour;
      oldPen = dc->SelectObject(ctx.GetPen(colour));
      if ((flags & kObjFilled) && kind != kObjLine && kind != kObjArc) oldBrush = dc->SelectObject(ctx.GetBrush(colour));
    }
    // This is a range test and depends on the numbering of the object kinds: a kind numbered
    // between these two counts as live and gets no hollow brush below.
    const bool liveKind = kind <= kObjSevenSegment && kind >= kObjCurrent;
    // The run's states reach parts of a schematic only.
    const bool live = (options & kShapeSchematic) && item && doc && stateColours;
    // An unfilled figure needs the hollow brush, or the brush already selected would paint its
    // inside over what lies beneath.
    if (kind != kObjLine && kind != kObjArc && !(mode == kDrawMarks && kind == kObjText) && !liveKind &&
        !(flags & kObjFilled) && !oldBrush)
      oldBrush = dc->SelectObject(&hollow);

    switch (kind) {
      case kObjLine:
        MappedLine(ctx, r.left, r.top, r.right, r.bottom);
        break;
      case kObjRectangle:
        MappedRectangle(ctx, [&] { CRect n = r; NormalizeRect(n); return n; }());
        break;
      case kObjEllipse:
        MappedEllipse(ctx, [&] { CRect n = r; NormalizeRect(n); return n; }());
        break;
      case kObjDiamond: {
        CRect n = r;
        NormalizeRect(n);
        const int cx = n.left + (n.right - n.left) / 2, cy = n.top + (n.bottom - n.top) / 2;
        const CPoint p[5] = {{cx, n.top}, {n.right, cy}, {cx, n.bottom}, {n.left, cy}, {cx, n.top}};
        MappedPolygon(ctx, p, 5, flags & kObjFilled);
        break;
      }
      case kObjArc: {
        // 16 bytes of rectangle and two end points of 8 bytes each.
        if (size < 32) break;
        arcEnds[0] = point(PayloadI32(payload, 16), PayloadI32(payload, 20));
        arcEnds[1] = point(PayloadI32(payload, 24), PayloadI32(payload, 28));
        CRect box = r;
        NormalizeRect(box);
        CPoint s = arcEnds[0], e = arcEnds[1];
        // A mirrored arc would run the other way round between its ends, so they are exchanged.
        // The swap is made on copies; arcEnds keeps the stored order for the handles.
        if (orientation & 4) std::swap(s, e);
        MappedArc(ctx, 0, box, s, e);
        break;
      }
      case kObjPolyOpen:
      case kObjPolyClosed: {
        if (size < 20) break;
        int n = uint16_t(PayloadI16(payload, 0));
        // The count is cut to the points the payload really holds: with 60 bytes and a count of
        // 10, (60 - 20) / 8 leaves 5.
        if (20 + 8LL * n > size) n = (size - 20) / 8;
        if (n < 1) break;
        std::vector<CPoint> pts;
        for (int i = 0; i < n; ++i) pts.push_back(point(PayloadI32(payload, 20 + 8 * i), PayloadI32(payload, 24 + 8 * i)));
        // The first point is repeated because MappedPolygon gets the closing point from its
        // callers here, as with the diamond and the segment bars.
        if (kind == kObjPolyClosed) pts.push_back(pts.front());
        MappedPolygon(ctx, pts.data(), int(pts.size()), kind == kObjPolyClosed && (flags & kObjFilled));
        break;
      }
      case kObjBlock: {
        CRect body = r;
        NormalizeRect(body);
        MappedRectangle(ctx, body);
        if (size < 20) break;
        int n = uint16_t(PayloadI16(payload, 0));
        // Pin entries take 12 bytes from offset 20: the style at 0, x at 4 and y at 8. A count
        // beyond the payload is cut as for polygons.
        if (20 + 12LL * n > size) n = (size - 20) / 12;
        // A body wider than high has its pins at the top and bottom, any other, a square included,
        // at the left and right. The test uses the stored rectangle, so turning the part doesn't
        // move pins to other sides of the body.
        const bool horizontalSides = (rect[2] - rect[0]) > (rect[3] - rect[1]);
        const int left = std::min(rect[0], rect[2]), right = std::max(rect[0], rect[2]);
        const int top = std::min(rect[1], rect[3]), bottom = std::max(rect[1], rect[3]);
        for (int i = 0; i < n; ++i) {
          const int style = uint16_t(PayloadI16(payload, 20 + 12 * i));
          if (style == kPinNone) continue;
          const int px = PayloadI32(payload, 24 + 12 * i), py = PayloadI32(payload, 28 + 12 * i);
          // An inverted pin starts 8 units out to leave room for its circle. With the right edge
          // at 64 and the pin at 80, the line runs from 72 to 80 and the circle of radius 4 around
          // 68 fills the gap from 64 to 72.
          const int d = (style & kPinInv) ? 8 : 0;
          int ix, iy, ex, ey, dirX = 0, dirY = 0;  // edge point, direction outwards
          if (horizontalSides) {
            ex = px;
            ey = py < top ? top : bottom;
            dirY = py < top ? -1 : 1;
          } else {
            ey = py;
            ex = px < left ? left : right;
            dirX = px < left ? -1 : 1;
          }
          ix = ex + dirX * d;
          iy = ey + dirY * d;
          const CPoint inner = point(ix, iy), outer = point(px, py);
          MappedLine(ctx, inner.x, inner.y, outer.x, outer.y);
          if (style & kPinInv) {
            const CPoint c = point(ex + dirX * 4, ey + dirY * 4);
            const int rad = final ? 4 : ZoomOf(4, editorZoom);
            MappedEllipse(ctx, {c.x - rad, c.y - rad, c.x + rad, c.y + rad});
          }
          if (style & kPinClock) {
            // The clock wedge has its tip 8 units inside the body and its feet 4 units to either
            // side on the edge. For a left pin at (0, 32) the tip is (8, 32) and the feet are (0,
            // 36) and (0, 28).
            const CPoint tip = point(ex - dirX * 8, ey - dirY * 8);
            const CPoint s1 = point(ex + (dirY ? 4 : 0), ey + (dirX ? 4 : 0));
            const CPoint s2 = point(ex - (dirY ? 4 : 0), ey - (dirX ? 4 : 0));
            MappedLine(ctx, s1.x, s1.y, tip.x, tip.y);
            MappedLine(ctx, s2.x, s2.y, tip.x, tip.y);
          }
        }
        break;
      }
      case kObjText: {
        if (size < kTextBodyOffset + 1) break;
        CRect box = r;
        NormalizeRect(box);
        // In these modes the text is represented by its box, so no font is selected.
        if (mode == kDrawXor || mode == kDrawMarks) {
          MappedRectangle(ctx, box);
          break;
        }
        FontSpec spec;
        spec.height = PayloadI16(payload, 16);
        // One byte longer than the stored name, so a name that fills all 32 bytes still ends in a
        // zero.
        char face[33] = {};
        std::memcpy(face, payload + kTextFaceOffset, 32);
        spec.face = uint16_t(FontNameIndex(face[0] ? face : "Arial"));
        spec.style = payload[20];
        static constexpr uint8_t kTurn[8] = {0, 0x20, 0x40, 0x10, 0, 0x10, 0x40, 0x20};
        // Bits 4 to 6 of the style are replaced by the turn of the part and the other bits kept:
        // style 0x15 at orientation 1 becomes 0x25.
        if (final) spec.style = uint8_t((spec.style & ~0x70) | kTurn[orientation & 7]);
        // The length is bounded by the payload, so a text without a closing zero ends where the
        // record does.
        const std::string text(reinterpret_cast<const char*>(payload + kTextBodyOffset),
                               strnlen(reinterpret_cast<const char*>(payload + kTextBodyOffset),
                                       size_t(size - kTextBodyOffset)));
        FontCache font;
        font.Select(ctx, spec);
        const int oldMode = dc->SetBkMode(platform::TRANSPARENT);
        if (!(options & kShapeSchematic)) ctx.SetTextColorIndex((flags & kObjSelected) ? selectedColour : objectColour);
        DrawTextLines(ctx, box, text, kFormatGridText, spec.style);
        dc->SetBkMode(oldMode);
        font.Release(ctx);
        break;
      }
      case kObjLed: {
        CRect box = r;
        NormalizeRect(box);
        if (mode == kDrawNormal) {
          // Lit in the colour of its node's state during and after a run.
          uint16_t states[7];
          // Palette colour 0 remains unless the part has exactly one state and that state has a
          // level, so stateColours is never indexed with a negative level.
          int fill = 0;
          if (live && DisplayPartStates(*doc, *item, states) == 1 && DigitalLevel(states[0]) >= 0)
            fill = stateColours[DigitalLevel(states[0])];
          platform::CPen p = dc->SelectObject(ctx.GetPen(0));
          platform::CBrush f = dc->SelectObject(ctx.GetBrush(fill));
          MappedRoundRect(ctx, box, kLedCorner);
          dc->SelectObject(f);
          dc->SelectObject(p);
        } else {
          MappedRoundRect(ctx, box, kLedCorner);
        }
        break;
      }
      case kObjSevenSegment: {
        CRect box = r;
        NormalizeRect(box);
        // Saved in normal mode only. The brush changes for the single segments need no saving of
        // their own, as f still holds the caller's brush.
        std::optional<platform::CPen> p;
        std::optional<platform::CBrush> f;
        if (mode == kDrawNormal) {
          p = dc->SelectObject(ctx.GetPen(0));
          f = dc->SelectObject(ctx.GetBrush(0));
        }
        MappedRectangle(ctx, box);
        if (mode != kDrawMarks) {
          // The margin is a sixteenth of the larger side but at least 3: a box of 64 by 128 gives
          // 8.
          const int m = std::max({std::abs(box.Width()) / 16, std::abs(box.Height()) / 16, 3});
          std::vector<std::vector<CPoint>> bars;
          SegmentBars({box.left + m, box.top + m, box.right - m, box.bottom - m}, m, bars);
          // A segment whose node is at 1 is lit, one at any other state dark;
          // without a run every segment shows.
          uint16_t states[7];
          const bool run = mode == kDrawNormal && live && DisplayPartStates(*doc, *item, states) == 7;
          if (mode == kDrawNormal) dc->SelectObject(ctx.GetBrush(kSegmentLit));
          for (size_t k = 0; k < bars.size(); ++k) {
            auto& bar = bars[k];
            // Only the low three bits carry the level, so they are masked out before the
            // comparison.
            if (run) dc->SelectObject(ctx.GetBrush((states[k] & 7) == kLevelOne ? kSegmentLit : 0));
            bar.push_back(bar.front());
            MappedPolygon(ctx, bar.data(), int(bar.size()), true);
          }
        }
        if (p) dc->SelectObject(*p);
        if (f) dc->SelectObject(*f);
        break;
      }
      case kObjSwitch: {
        // Drawn in the unturned rectangle with each point turned.
        const int left = r0[0], top = r0[1], right = r0[2], bottom = r0[3];
        const int w = right - left, h = bottom - top;
        // With w = 48 and h = 16 from the origin, the two left contacts end at x = 16, and the
        // right one starts at x = 32 at half height, 8. The blade joins one of the left ends to
        // it.
        const int l = left + w / 3, rr = right - w / 3, y = top + h / 2;
        auto line = [&](int x1, int y1, int x2, int y2) {
          const CPoint p1 = RotateAndOffsetPoint(orientation, x1, y1, ox, oy);
          const CPoint p2 = RotateAndOffsetPoint(orientation, x2, y2, ox, oy);
          MappedLine(ctx, p1.x, p1.y, p2.x, p2.y);
        };
        line(left, top, l, top);
        line(left, bottom, l, bottom);
        line(rr, y, right, y);
        // The blade of an open switch; a DIGITAL SWITCH that is on turns it
        // to the upper contact.
        const bool on = item && item->def && item->def->Kind == kKindDigitalSwitch && (item->state & 1);
        line(l, on ? top : bottom, rr, y);
        const CPoint dot = RotateAndOffsetPoint(orientation, rr, y, ox, oy);
        MappedEllipse(ctx, {dot.x - 1, dot.y - 1, dot.x + 1, dot.y + 1});
        // A stroke beside the upper contact and an oval beside the lower one mark the two
        // positions. Their size follows the switch, while the gap of 2 is added after scaling and
        // stays the same at any zoom.
        const int tx = left + w / 9, big = std::max(w / 9, h / 9), small = std::min(w / 9, h / 9);
        line(tx, top + 2, tx, top + 2 + big);
        const CPoint e1 = RotateAndOffsetPoint(orientation, tx - small / 2, bottom - 2 - big, ox, oy);
        const CPoint e2 = RotateAndOffsetPoint(orientation, tx - small / 2 + small, bottom - 2, ox, oy);
        CRect ell{e1.x, e1.y, e2.x, e2.y};
        NormalizeRect(ell);
        // The oval must stay open whatever brush is selected at this point.
        platform::CBrush f = dc->SelectObject(&hollow);
        MappedEllipse(ctx, ell);
        dc->SelectObject(f);
        break;
      }
      case kObjCurrent: {
        // On a schematic the arrow shows a run's current, pointing the way
        // it flows; without a current shown it stays hidden. The editors
        // draw it as stored.
        if ((options & kShapeSchematic) && currentDirection < 0) break;
        // Direction 0 runs against the stored arrow, so the ends are exchanged; the head is drawn
        // at the second one.
        const bool reversed = (options & kShapeSchematic) && currentDirection == 0;
        const CPoint from = reversed ? CPoint{r.right, r.bottom} : CPoint{r.left, r.top};
        const CPoint to = reversed ? CPoint{r.left, r.top} : CPoint{r.right, r.bottom};
        MappedLine(ctx, from.x, from.y, to.x, to.y);
        DrawArrowHead(ctx, from.x, from.y, to.x, to.y, true, final ? 2 : ZoomOf(2, editorZoom));
        break;
      }
      default: break;
    }
    // Runs for all kinds, since the cases leave by break and not by return. The hollow brush is
    // local and must be deselected before it goes out of scope.
    if (oldBrush) dc->SelectObject(*oldBrush);
    if (oldPen) dc->SelectObject(*oldPen);
  }
  // The handles use the rectangle already turned and moved. kShapePart doesn't include
  // kShapeHandles, so parts drawn through DrawItemShape show none.
  if ((options & kShapeHandles) && (flags & kObjSelected)) DrawHandles(r, kind, kind == kObjArc ? arcEnds : nullptr);
}

}  // namespace kv
