/*
 * Works out the area that schematic items and texts cover and tests points against it, in eighths
 * of a grid unit. ItemExtent keeps a cached rectangle on the item, so code that moves or restyles
 * an item must set extentStale before the next hit test or extent query. ItemHitTest rejects
 * points outside that rectangle first and then refines by item kind. ObjectsExtent unites item
 * extents with attribute and grid text rectangles, measured through a MeasureContext where needed,
 * and converts the sum to grid units.
 */
#include "schematic/extents.h"

#include <algorithm>
#include <cstdlib>

#include "circuit/component_def.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "circuit/schematic_records.h"
#include "circuit/shape.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"

namespace kv {

using platform::CPoint;
using platform::CRect;
using platform::CDC;
using platform::PixelImage;

void NormalizeRect(CRect& r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

CRect CornerRect(const SchematicItem& item) { return {8 * item.x1, 8 * item.y1, 8 * item.x2, 8 * item.y2}; }

namespace {

void Include(CRect& r, int x, int y) {
  r.left = std::min(r.left, x);
  r.right = std::max(r.right, x);
  r.top = std::min(r.top, y);
  r.bottom = std::max(r.bottom, y);
}

// Null means the shape has no usable bounds of its own: no definition or shape, an automatic
// macro, the missing-shape placeholder, or bounds with no size in both directions. A shape that is
// flat in one direction still counts.
const Shape* ResolvedShape(const SchematicItem& item) {
  if (!item.def || !item.def->ShapeRef || IsAutoMacroShape(item.def->ShapeRef) || item.def->ShapeRef == MissingShape())
    return nullptr;
  const Shape* s = item.def->ShapeRef;
  if (s->bounds.left == s->bounds.right && s->bounds.top == s->bounds.bottom) return nullptr;
  return s;
}

}  // namespace

bool ShapeBounds(const SchematicItem& part, CRect& bounds) {
  if (const Shape* s = ResolvedShape(part)) {
    bounds = {s->bounds.left, s->bounds.top, s->bounds.right, s->bounds.bottom};
    return true;
  }
  if (part.macroBox && part.def && IsAutoMacroShape(part.def->ShapeRef)) {
    const int32_t* b = part.macroBox->rect;
    bounds = {b[0], b[1], b[2], b[3]};
    return true;
  }
  return false;
}

namespace {

CRect ComputeExtent(const SchematicItem& item) {
  CRect r;
  if (item.kind == kItemPart) {
    const int ox = 8 * item.x1, oy = 8 * item.y1;
    CRect b;
    if (ShapeBounds(item, b)) {
      // The shape's corners turned with the part, its origin and its pins.
      int x, y;
      RotatePinOffset(item.orientation, b.left, b.top, x, y);
      r = {x, y, x, y};
      RotatePinOffset(item.orientation, b.right, b.bottom, x, y);
      Include(r, x, y);
      RotatePinOffset(item.orientation, b.left, b.bottom, x, y);
      Include(r, x, y);
      RotatePinOffset(item.orientation, b.right, b.top, x, y);
      Include(r, x, y);
      const bool macro = IsAutoMacroShape(item.def->ShapeRef);
      // The rectangle was seeded with a turned corner, not with zero, so the part's origin has to
      // be added by hand. An automatic macro leaves it out.
      if (!macro) Include(r, 0, 0);
      for (const ComponentPin& pin : item.def->Pins) {
        RotatePinOffset(item.orientation, 8 * pin.X, 8 * pin.Y, x, y);
        Include(r, x, y);
      }
      r.OffsetRect(ox, oy);
    } else {
      // Without any shape the part still gets a box 100 wide and 20 high above its origin, so it
      // can be hit and counted.
      r = {ox, oy - 20, ox + 100, oy};
    }
  } else {
    r = CornerRect(item);
    NormalizeRect(r);
    const int half = item.style.weight / 2;
    r.InflateRect(half, half);
  }
  // A thin item is widened so that it can be hit with the mouse: a vertical wire of width 0
  // becomes 5 wide, 2 to the left and 3 to the right.
  if (r.Width() < 4) {
    r.left -= 2;
    r.right += 3;
  }
  if (r.Height() < 4) {
    r.top -= 2;
    r.bottom += 3;
  }
  return r;
}

}  // namespace

// The reference points into the item, so a later recomputation changes what the caller sees
// through it.
const CRect& ItemExtent(SchematicItem& item) {
  if (item.extentStale) {
    item.extentStale = false;
    item.extent = ComputeExtent(item);
  }
  return item.extent;
}

// The window around the point is half open, from 3 below to just under 3 above in x and y. From
// (0, 0) to (10, 4) there are 10 steps, and step 5 tests (5, 2). A line of no length has no steps
// and is never hit.
bool HitTestLine(CPoint p, int x1, int y1, int x2, int y2) {
  // Walks the line point by point (the end point left out) as the old
  // line-stepping routine did.
  const int dx = x2 - x1, dy = y2 - y1;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i < steps; ++i) {
    const int x = x1 + int((long long)dx * i / steps), y = y1 + int((long long)dy * i / steps);
    if (x >= p.x - 3 && x < p.x + 3 && y >= p.y - 3 && y < p.y + 3) return true;
  }
  return false;
}

bool ItemHitTest(SchematicItem& item, CPoint p) {
  const CRect& e = ItemExtent(item);
  if (!e.PtInRect(p)) return false;
  auto lineHit = [&] {
    // A horizontal or vertical line fills its own widened extent, so passing the extent test is
    // enough.
    if (item.x1 == item.x2 || item.y1 == item.y2) return true;
    // The extent is ordered and has lost the line's direction; the end points tell which of its
    // two diagonals the line follows.
    const int sx = item.x1 < item.x2 ? e.left : e.right, ex = item.x1 < item.x2 ? e.right : e.left;
    const int sy = item.y1 < item.y2 ? e.top : e.bottom, ey = item.y1 < item.y2 ? e.bottom : e.top;
    return HitTestLine(p, sx, sy, ex, ey);
  };
  if (item.kind == kItemPart) return true;
  if (item.kind == kItemWire) return lineHit();
  switch (GraphicKindOf(item.styleBits)) {
    case kGraphicLine: return lineHit();
    case kGraphicRectangle: {
      if (item.style.fillColour != kColourNone) return true;
      // An unfilled rectangle is hit within 4 of its edge, so a click in its middle can reach what
      // lies inside.
      CRect inner = e;
      inner.InflateRect(-4, -4);
      return !inner.PtInRect(p);
    }
    case kGraphicDiamond: {
      const int cx = e.left + e.Width() / 2, cy = e.top + e.Height() / 2;
      const CPoint c[5] = {{cx, e.top}, {e.right, cy}, {cx, e.bottom}, {e.left, cy}, {cx, e.top}};
      if (item.style.fillColour != kColourNone) {
        // Inside the four-sided polygon: the distance sum of the diamond.
        const double hw = e.Width() / 2.0, hh = e.Height() / 2.0;
        if (hw <= 0 || hh <= 0) return false;
        // With an extent 40 by 20 centred on (20, 10), the point (30, 14) gives 10/20 + 4/10 = 0.9
        // and is inside, while (35, 14) gives 1.15 and is outside.
        return std::abs(p.x - cx) / hw + std::abs(p.y - cy) / hh <= 1.0;
      }
      for (int i = 0; i < 4; ++i)
        if (HitTestLine(p, c[i].x, c[i].y, c[i + 1].x, c[i + 1].y)) return true;
      return false;
    }
    default: return true;
  }
}

CRect AttributeTextRect(const SchematicItem& item, const Attribute& attr, DrawContext& context, std::string* text) {
  const std::string shown = AttrDisplayText(&attr, attr.flags);
  CRect r{8 * item.x1 + attr.offsetX, 8 * item.y1 + attr.offsetY, 0, 0};
  r.right = r.left;
  r.bottom = r.top;
  if (!shown.empty()) context.TextRect(shown, r, 0);
  if (text) *text = shown;
  return r;
}

// A text "=a+b" evaluated to "5" is shown as "a+b=5"; without a value the raw text is kept, equals
// sign included.
std::string GridTextShown(const GridText& text) {
  if (!text.evaluated.empty() && !text.text.empty() && text.text[0] == '=')
    return text.text.substr(1) + "=" + text.evaluated;
  return text.text;
}

CRect GridTextDrawRect(const GridText& text, DrawContext& context) {
  CRect r{8 * text.x, 8 * text.y, 8 * text.x, 8 * text.y};
  context.RotatedTextRect(GridTextShown(text), text.font.style, r);
  return r;
}

CRect GridTextBounds(const GridText& text, DrawContext& context) {
  FontCache font;
  font.Select(context, text.font);
  CRect r = GridTextDrawRect(text, context);
  font.Release(context);
  NormalizeRect(r);
  if (text.marks & 1) {
    r.left -= 6;
    r.top -= 6;
    r.right += 7;
    r.bottom += 7;
  }
  return r;
}

// Members are destroyed in reverse order, so the image outlives the device context drawn on it,
// and both outlive the draw context and fonts.
struct MeasureContext::Parts {
  PixelImage scratch{4, 4};
  CDC dc;
  DrawContext context;
  FontCache fonts;
};

MeasureContext::MeasureContext() : parts_(std::make_unique<Parts>()) {
  parts_->dc.AttachImage(parts_->scratch);
  parts_->context.Attach(&parts_->dc);
}

// The font is given back while the device context is still attached.
MeasureContext::~MeasureContext() {
  parts_->fonts.Release(parts_->context);
  parts_->dc.Detach();
}

DrawContext& MeasureContext::Context() { return parts_->context; }

DrawContext& MeasureContext::With(const KeyFont& font) {
  parts_->fonts.Select(parts_->context, font);
  return parts_->context;
}

bool ObjectsExtent(const std::vector<std::unique_ptr<SchematicItem>>& items,
                   const std::vector<std::unique_ptr<GridText>>& texts, int page, bool selectedOnly, CRect& grid) {
  // The rectangle starts inside out so that the first united one replaces all four sides; the flag
  // tells an empty result from a real one.
  CRect e{30000, 30000, -30000, -30000};
  bool any = false;
  MeasureContext measure;
  auto unite = [&](const CRect& r) {
    e.left = std::min(e.left, r.left);
    e.top = std::min(e.top, r.top);
    e.right = std::max(e.right, r.right);
    e.bottom = std::max(e.bottom, r.bottom);
    any = true;
  };
  for (auto& owned : items) {
    SchematicItem& item = *owned;
    if (item.level != 1 || (page >= 0 && item.page != page) || (selectedOnly && !(item.marks & 1))) continue;
    unite(ItemExtent(item));
    for (Attribute& a : item.attributes) {
      if (!(a.flags & (kAttrShowName | kAttrShowValue))) continue;
      CRect r = a.displayRect;
      // A stale layout is measured afresh for this sum, but the result is not stored and the item
      // stays marked stale.
      if (item.attrLayoutStale) r = AttributeTextRect(item, a, measure.With(a.font));
      if (!r.IsRectEmpty()) unite(r);
    }
  }
  for (auto& owned : texts) {
    GridText& t = *owned;
    if (t.level != 1 || (page >= 0 && t.page != page) || (selectedOnly && !(t.marks & 1))) continue;
    unite(GridTextBounds(t, measure.Context()));
  }
  if (!any) {
    grid = {};
    return false;
  }
  // An extent from 17 to 40 gives 2 to 6: the far side is one past the last grid unit touched.
  grid = {e.left / 8, e.top / 8, e.right / 8 + 1, e.bottom / 8 + 1};
  return true;
}

}  // namespace kv
