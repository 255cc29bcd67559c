/*
 * Draws lines, rectangles, ellipses, arcs, text, arrowheads and selection handles given in page
 * coordinates, turning them into device coordinates through the DrawContext. The Mapped functions
 * draw with whatever pen and brush the DC holds, so a caller selects its tools first and puts the
 * old ones back afterwards. GraphicStyle::Draw shows the whole path: SelectTools sets pen and
 * brush, the shape goes through the Mapped functions, SelectTools restores the DC, and the handles
 * of a selected object come last. The draw mode (normal, marks or XOR) runs through these steps
 * and decides colours, fills and whether handles appear. Without a DC nothing is drawn.
 */
#include "schematic/primitives.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "schematic/graphic_objects.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"

namespace kv {

using platform::CDC;
using platform::CPoint;
using platform::CRect;

namespace {

// Widths, margins and midpoints below count on left <= right and top <= bottom, while an object's
// rectangle may have been drawn in any direction.
CRect Normalized(CRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

constexpr int kRoundCorner = 24;  // the corner ellipse of a rectangle with round corners

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, so points mirrored about zero stay
// mirrored after rounding.
int RoundHalfAway(double v) { return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

}  // namespace

void MappedLine(DrawContext& context, int x1, int y1, int x2, int y2) {
  CDC* dc = context.DC();
  if (!dc) return;
  CPoint a = context.ToDevice(x1, y1), b = context.ToDevice(x2, y2);
  dc->MoveTo(a.x, a.y);
  dc->LineTo(b.x, b.y);
}

void MappedRectangle(DrawContext& context, const CRect& r) {
  if (CDC* dc = context.DC()) dc->Rectangle(context.ToDevice(r));
}

void MappedEllipse(DrawContext& context, const CRect& r) {
  if (CDC* dc = context.DC()) {
    CRect d = context.ToDevice(r);
    dc->Ellipse(d.left, d.top, d.right, d.bottom);
  }
}

void MappedRoundRect(DrawContext& context, const CRect& r, int corner) {
  if (CDC* dc = context.DC()) {
    const CRect d = context.ToDevice(r);
    // The corner is a page length and is scaled like the rectangle, so the rounding keeps its
    // proportion at every zoom.
    const int e = context.ToDeviceLength(corner);
    dc->RoundRect(d.left, d.top, d.right, d.bottom, e, e);
  }
}

// With `filled` the outline is closed and filled with the current brush; otherwise just the given
// segments are drawn, so a caller that wants a closed outline must repeat the first point.
void MappedPolygon(DrawContext& context, const CPoint* points, int count, bool filled) {
  CDC* dc = context.DC();
  if (!dc || count < 2) return;
  std::vector<CPoint> d(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) d[size_t(i)] = context.ToDevice(points[i].x, points[i].y);
  if (filled) dc->Polygon(d.data(), count);
  else dc->Polyline(d.data(), count);
}

void MappedArc(DrawContext& context, int kind, const CRect& r, CPoint start, CPoint end) {
  CDC* dc = context.DC();
  if (!dc) return;
  // Only the box is normalized. The start and end points keep their order, because swapping them
  // would draw the other part of the ellipse.
  CRect d = context.ToDevice(Normalized(r));
  CPoint s = context.ToDevice(start.x, start.y), e = context.ToDevice(end.x, end.y);
  if (kind == 1) dc->Pie(d, s, e);
  else dc->Arc(d, s, e);
}

// ------------------------------------------------------------------ texts

void DrawTextLines(DrawContext& context, const CRect& rect, std::string_view text, unsigned format, int style) {
  CDC* dc = context.DC();
  if (!dc || text.empty()) return;
  const int h = context.LineHeight();
  // The anchor is the top-left corner of the unturned text, wherever the
  // rotation puts it; lines advance across the writing direction.
  int x = rect.left, y = rect.top, dx = 0, dy = h;
  // The first of the bits 0x10, 0x20 and 0x40 that is set decides the direction. With 0x10 and a
  // line height of 12 the first line starts at the bottom left corner and each further line stands
  // 12 units to the right.
  if (style & 0x10) { y = rect.bottom; dx = h; dy = 0; }
  else if (style & 0x20) { x = rect.right; dx = -h; dy = 0; }
  else if (style & 0x40) { x = rect.right; y = rect.bottom; dx = 0; dy = -h; }
  auto out = [&](std::string_view line) {
    CPoint p = context.ToDevice(x, y);
    dc->TextOut(p.x, p.y, line);
  };
  // Single-line text goes out whole, and a carriage return in it does not start a new line.
  if (format & kTextSingleLine) {
    out(text);
    return;
  }
  size_t pos = 0;
  for (;;) {
    // Lines end at '\r', and a '\n' right after it is swallowed. "A\r\nB" gives "A" with pos moved
    // from 2 to 3, then "B" after the loop. A '\n' alone does not break a line, an empty line
    // still advances the position, and a '\r' at the very end adds no line.
    size_t end = text.find('\r', pos);
    if (end == std::string_view::npos) break;
    out(text.substr(pos, end - pos));
    x += dx;
    y += dy;
    pos = end + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  if (pos < text.size()) out(text.substr(pos));
}

void DrawXorText(DrawContext& context, const CRect& rect, std::string_view text, unsigned format, int style) {
  CDC* dc = context.DC();
  if (!dc) return;
  // The image has the size of the device rectangle, so text reaching beyond the rectangle is cut
  // off. Black pixels leave the target unchanged under XOR and white ones invert it.
  CRect d = Normalized(context.ToDevice(Normalized(rect)));
  if (d.IsRectEmpty()) return;
  // White text on black in an image of the rectangle, copied with XOR: the
  // same copy again takes it off exactly.
  platform::PixelImage image(d.Width(), d.Height(), 0xff000000u);
  CDC memory;
  if (!memory.AttachImage(image)) return;
  platform::CFont font(dc->State().font);
  memory.SelectObject(&font);
  memory.SetTextColor(platform::RGB(255, 255, 255));
  memory.SetBkMode(platform::TRANSPARENT);
  DrawContext inner;
  inner.Attach(&memory);
  inner.scale = context.scale;
  // With the same scale and the origin at the rectangle's top left corner, the text lands in the
  // image where it would stand inside the rectangle on the page.
  inner.windowOrg = Normalized(rect).TopLeft();
  DrawTextLines(inner, Normalized(rect), text, format, style);
  memory.Detach();
  dc->DrawImage(d.left, d.top, image, platform::SRCINVERT);
}

void DrawFramedText(DrawContext& context, const CRect& rect, std::string_view text, int drawMode, unsigned format,
                    int style, int lineWidth) {
  CDC* dc = context.DC();
  if (!dc) return;
  // In marks mode a box stands for the text. With lineWidth 1 it grows by 4 on each side, so
  // 10..50 becomes 6..54, and the right edge then moves to 55 because a rectangle's right and
  // bottom bounds are exclusive.
  if (drawMode == kDrawMarks) {
    CRect r = Normalized(rect);
    const int grow = lineWidth + 3;
    r.InflateRect(grow, grow);
    r.right += 1;
    r.bottom += 1;
    MappedRectangle(context, r);
    return;
  }
  if (drawMode == kDrawXor) DrawXorText(context, rect, text, format, style);
  else DrawTextLines(context, Normalized(rect), text, format, style);
}

void DrawColoredRect(DrawContext& context, CRect rect, int border, int fill, int lineWidth) {
  CDC* dc = context.DC();
  if (!dc || (border == kColourNone && fill == kColourNone)) return;
  // A missing fill needs an explicit null brush, or the rectangle would be filled with the brush
  // left in the DC. The null pen does the same for a missing border.
  platform::CBrush hollow;
  hollow.spec.kind = platform::BrushKind::Null;
  platform::CBrush oldBrush = dc->SelectObject(fill == kColourNone ? &hollow : context.GetBrush(fill));
  platform::CPen nullPen(platform::PS_NULL, 0, 0), widePen;
  platform::CPen* pen = &nullPen;
  if (border != kColourNone) {
    int w = std::max(1, lineWidth);
    if (w <= 1) {
      pen = context.GetPen(border);
    } else {
      // The width is first adapted to a printer and then to the zoom. The rectangle grows by half
      // the adapted width, since a wide pen draws centred on its outline.
      w = ScaleLineWidth(context, w, false);
      widePen.CreatePen(platform::PS_SOLID, context.ToDeviceLength(w), context.ColorOf(border));
      pen = &widePen;
      rect.InflateRect(w / 2, w / 2);
    }
    // Odd widths take one more unit on the left. With lineWidth 1 a rectangle from 10 to 50
    // becomes 9..50 here and is drawn as 8..51.
    if (w & 1) rect.left -= 1;
  }
  platform::CPen oldPen = dc->SelectObject(pen);
  MappedRectangle(context, {rect.left - 1, rect.top, rect.right + 1, rect.bottom});
  // The old tools must be back in the DC before the local pens and brush go out of scope.
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

void DrawDot(DrawContext& context, int x, int y, int drawMode) {
  // The bounds are half-open: for x = 10 they are 8 and 13, which puts 10 in the middle of five
  // units.
  const CRect r{x - 2, y - 2, x + 3, y + 3};
  if (drawMode == kDrawMarks) MappedRectangle(context, r);
  else MappedEllipse(context, r);
}

// ---------------------------------------------------------------- handles

const HandleRow kHandleTable[8] = {
    {0x01, 0x500}, {0x08, 0x400}, {0x20, 0x600}, {0x40, 0x200},
    {0x80, 0xA00}, {0x10, 0x800}, {0x04, 0x900}, {0x02, 0x100},
};

// Writes the chosen points packed at the front of `out` and returns their number, so an index in
// `out` is not an index in the handle table. Set 0x81 gives two points, top left and bottom right.
int HandlePoints(CRect r, unsigned set, CPoint out[8]) {
  // Moving outward assumes a normalized rectangle; with swapped edges the points would move
  // inward.
  if (set & kHandlesOutward) {
    r.left -= 3;
    r.top -= 3;
    r.right += 3;
    r.bottom += 3;
  }
  const int mx = r.left + (r.right - r.left) / 2, my = r.top + (r.bottom - r.top) / 2;
  // Clockwise from the top left corner, in the same order as kHandleTable. Both must change
  // together, or a bit would select the wrong point.
  const CPoint at[8] = {{r.left, r.top}, {mx, r.top}, {r.right, r.top}, {r.right, my},
                        {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
  int n = 0;
  for (int i = 0; i < 8; ++i)
    if (set & kHandleTable[i].bit) out[n++] = at[i];
  return n;
}

void DrawHandle(DrawContext& context, int x, int y, int colour, int drawMode, int eraseColour) {
  CDC* dc = context.DC();
  if (!dc) return;
  // Outside normal mode pen and brush both take the erase colour, so the handle becomes a plain
  // block of that colour.
  platform::CPen oldPen = dc->SelectObject(context.GetPen(drawMode == kDrawNormal ? colour : eraseColour));
  platform::CBrush oldBrush = dc->SelectObject(context.GetBrush(drawMode == kDrawNormal ? colour : eraseColour));
  // Handles keep their device size at every zoom.
  CPoint c = context.ToDevice(x, y);
  dc->Rectangle(c.x - 2, c.y - 2, c.x + 3 + 1, c.y + 3 + 1);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

void DrawSelectionHandles(DrawContext& context, const CRect& r, unsigned set, int colour, int drawMode,
                          int eraseColour) {
  CPoint points[8];
  const int n = HandlePoints(r, set, points);
  for (int i = 0; i < n; ++i) DrawHandle(context, points[i].x, points[i].y, colour, drawMode, eraseColour);
}

void DrawFrameRect(DrawContext& context, CRect r, int what, int colour, unsigned set, int drawMode,
                   int eraseColour) {
  CDC* dc = context.DC();
  if (!dc) return;
  // Sets without any of these bits keep the corners as given, so the handles stay on the first and
  // second point even when the object was drawn from right to left.
  if (set & 0xF000) r = Normalized(r);
  platform::CBrush hollow;
  hollow.spec.kind = platform::BrushKind::Null;
  platform::CBrush oldBrush = dc->SelectObject(&hollow);
  const platform::CPen oldPen = dc->SelectObject(drawMode == kDrawNormal ? context.GetPen(colour) : nullptr);
  if (what & 1) MappedRectangle(context, {r.left, r.top, r.right + 1, r.bottom + 1});
  // Bit 1 of `what` asks for the frame and bit 2 for the handles; XOR drawing leaves the handles
  // out.
  if ((what & 2) && drawMode != kDrawXor) DrawSelectionHandles(context, r, set, colour, drawMode, eraseColour);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
}

// ------------------------------------------------------------- arrowheads

void ArrowHeadPoints(int x1, int y1, int x2, int y2, int a, CPoint out[3]) {
  // The tip is the line's end; the base lies 2a back along the line and reaches a to either side.
  // For (0,0) to (100,0) with a = 5 the base centre is (90,0) and the corners are (90,-5) and
  // (90,5).
  double len = std::hypot(double(x2 - x1), double(y2 - y1));
  // Avoids a division by zero when both ends coincide; the differences are zero then, so the base
  // centre falls on the tip.
  if (len == 0) len = 1e-22;
  const double bx = x2 + 2.0 * a * (x1 - x2) / len, by = y2 + 2.0 * a * (y1 - y2) / len;
  double dx = x2 - x1;
  const double dy = y2 - y1;
  // A vertical line would divide by zero below. The sign is chosen against that of dy, so phi
  // comes out as pi for both directions and out[1] lies to the left of the base centre.
  if (dx == 0) dx = y2 < y1 ? 1e-22 : -1e-22;
  const double phi = M_PI / 2 - std::atan(dy / dx);
  const double cx = a * std::cos(phi), sy = -a * std::sin(phi);
  out[0] = {x2, y2};
  out[1] = {RoundHalfAway(bx + cx), RoundHalfAway(by + sy)};
  out[2] = {RoundHalfAway(bx - cx), RoundHalfAway(by - sy)};
}

void DrawArrowHead(DrawContext& context, int x1, int y1, int x2, int y2, bool filled, int size) {
  CPoint p[3];
  ArrowHeadPoints(x1, y1, x2, y2, size, p);
  if (filled) {
    const CPoint poly[4] = {p[0], p[1], p[2], p[0]};
    MappedPolygon(context, poly, 4, true);
  } else {
    // The open head runs from one corner over the tip to the other, which leaves the base undrawn.
    const CPoint line[3] = {p[1], p[0], p[2]};
    MappedPolygon(context, line, 3, false);
  }
}

// ------------------------------------------------------- pens and brushes

int ScaleLineWidth(const DrawContext& context, int width, bool force) {
  // The result is at least 1, and a width of 1 stays 1 unless `force` is set, even on a printer.
  if (width <= 0) return 1;
  if (width == 1 && !force) return 1;
  CDC* dc = context.DC();
  if (dc && context.technology == platform::DT_RASPRINTER) {
    const int printer = dc->GetDeviceCaps(platform::LOGPIXELSX), screen = 96;
    // Rounds up from 96 dots per inch: width 2 on a 600 dpi printer gives (1200 + 95) / 96 = 13.
    if (printer > 0) return (width * printer + screen - 1) / screen;
  }
  return width;
}

void AddRectToRegion(platform::CRgn& region, const CRect& r) {
  platform::CRgn piece;
  piece.CreateRectRgn(r.left - 4, r.top - 4, r.right + 4, r.bottom + 4);
  // The first rectangle, with its margin of 4, becomes the region itself; later ones are united
  // with it.
  if (region.IsEmpty()) {
    region = piece;
    return;
  }
  platform::CRgn united;
  united.CombineRgn(region, piece, platform::RGN_OR);
  region = united;
}

void CreateStylePen(platform::CPen& pen, DrawContext& context, int pattern, int width, int colour) {
  // An ordinary dashed or dotted pen keeps its pattern only at width 1, so wider patterned lines
  // need a geometric pen.
  if (width > 1 && pattern != 0)
    pen.CreatePen(pattern | platform::PS_GEOMETRIC | platform::PS_ENDCAP_SQUARE, width, context.ColorOf(colour));
  else
    pen.CreatePen(pattern, width, context.ColorOf(colour));
}

void HatchPattern(int style, uint8_t rows[8]) {
  for (int y = 0; y < 8; ++y) {
    uint8_t bits = 0;
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (style) {
        case 0: on = y == 3; break;                          // horizontal
        case 1: on = x == 3; break;                          // vertical
        case 2: on = (x + y) % 8 == 7; break;                // forward diagonal
        case 3: on = x == y; break;                          // backward diagonal
        case 4: on = y == 3 || x == 3; break;                // cross
        default: on = x == y || (x + y) % 8 == 7; break;     // diagonal cross
      }
      // The highest bit is the leftmost pixel. Style 0 gives 0xFF in row 3 and zero elsewhere,
      // style 1 gives 0x10 in every row.
      if (on) bits |= uint8_t(0x80 >> x);
    }
    rows[y] = bits;
  }
}

// Calls come in pairs, first with `begin` true and then false. The members keep the old tools in
// between, and a tool is restored only if the first call replaced it.
void GraphicStyle::SelectTools(DrawContext& context, bool begin) {
  CDC* dc = context.DC();
  if (!dc) return;
  if (!begin) {
    if (oldPen_) dc->SelectObject(*oldPen_);
    if (oldBrush_) dc->SelectObject(*oldBrush_);
    dc->SetTextColor(oldText_);
    oldPen_.reset();
    oldBrush_.reset();
    return;
  }
  oldText_ = dc->GetTextColor();
  if (style.fillColour == kColourNone || drawMode == kDrawXor) {
    brush_ = platform::CBrush();
    brush_.spec.kind = platform::BrushKind::Null;
    oldBrush_ = dc->SelectObject(&brush_);
  } else if (drawMode == kDrawNormal) {
    if (style.fillPattern == 10) {
      brush_.CreateSolidBrush(context.ColorOf(style.fillColour));
    } else {
      uint8_t rows[8];
      HatchPattern(style.fillPattern, rows);
      brush_.CreatePatternBrush(rows);
      // The pattern brush holds bits without a colour; the DC's text colour supplies it, which is
      // why that colour is saved above and restored at the end.
      dc->SetTextColor(context.ColorOf(style.fillColour));
    }
    oldBrush_ = dc->SelectObject(&brush_);
  }
  if (drawMode == kDrawNormal) {
    if (style.colour == kColourNone) {
      pen_.CreatePen(platform::PS_NULL, 0, 0);
    } else {
      int w = style.weight;
      if (w > 1) w = context.ToDeviceLength(ScaleLineWidth(context, w, false));
      // Zooming out can scale a wide line down to 0, so it is held at 1.
      if (w < 1) w = 1;
      CreateStylePen(pen_, context, style.linePattern, w, style.colour);
    }
    oldPen_ = dc->SelectObject(&pen_);
  } else if (drawMode == kDrawMarks && (style.weight > 1 || style.linePattern != 0)) {
    pen_.CreatePen(platform::PS_SOLID, std::max(1, context.ToDeviceLength(style.weight)), context.ColorOf(eraseColour));
    oldPen_ = dc->SelectObject(&pen_);
  }
}

void GraphicStyle::Draw(DrawContext& context) {
  // Bits 8 to 11 of the flags hold the kind, the low bits the arrowhead: 0x101 is a line with a
  // filled head, 0x102 one with an open head. An unlisted kind draws nothing and gets no handles.
  const int kind = int((flags >> 8) & 0xF);
  const CRect& r = rect;
  unsigned handles = 0;
  SelectTools(context, true);
  switch (kind) {
    case 1: {
      MappedLine(context, r.left, r.top, r.right, r.bottom);
      if (flags & 3) DrawArrowHead(context, r.left, r.top, r.right, r.bottom, flags & 1, arrowSize);
      handles = kHandlesEnds;
      break;
    }
    case 2:
      MappedEllipse(context, {r.left, r.top, r.right + 1, r.bottom + 1});
      handles = kHandlesAll;
      break;
    case 3:
      if (flags & kObjectRoundCorners) MappedRoundRect(context, {r.left, r.top, r.right + 1, r.bottom + 1}, kRoundCorner);
      else MappedRectangle(context, {r.left, r.top, r.right + 1, r.bottom + 1});
      handles = kHandlesAll;
      break;
    case 4: {
      const int cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
      // The first point is repeated as the fifth because the unfilled diamond is drawn as a
      // polyline, which does not close itself.
      const CPoint p[5] = {{cx, r.top}, {r.right, cy}, {cx, r.bottom}, {r.left, cy}, {cx, r.top}};
      MappedPolygon(context, p, 5, style.fillColour != kColourNone && drawMode != kDrawXor);
      handles = kHandlesDiamond;
      break;
    }
    case 5:
    case 6: {
      const int ax = std::abs(r.right - r.left), ay = std::abs(r.bottom - r.top);
      // The rectangle holds a quarter of an ellipse, and the signs of width and height tell which
      // corner is its centre. For (0,0) to (40,20) the centre is (0,20), the full box is (-40,0)
      // to (40,40), and the curve runs from (40,20) to (0,0).
      const bool same = ((r.right - r.left) >= 0) == ((r.bottom - r.top) >= 0);
      const CPoint c = same ? CPoint{r.left, r.bottom} : CPoint{r.right, r.top};
      CRect box{c.x - ax, c.y - ay, c.x + ax, c.y + ay};
      if (kind == 6) {
        box.right += 1;
        box.bottom += 1;
      }
      MappedArc(context, kind == 6 ? 1 : 0, box, {r.right, r.bottom}, {r.left, r.top});
      handles = kHandlesAll;
      break;
    }
    default: break;
  }
  // The tools go back before the handles are drawn, as those select their own pen and brush.
  SelectTools(context, false);
  if (handles && (selection & 1) && drawMode != kDrawXor)
    DrawFrameRect(context, r, 2, highlight, handles, drawMode, eraseColour);
}

}  // namespace kv
