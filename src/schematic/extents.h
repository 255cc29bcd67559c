// Extents and hit tests of schematic objects, in eighths of a grid unit:
// the rectangle a part, wire or graphic object covers (cached on the item),
// the point hit test, and the rectangles of attribute and grid texts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace kv {

struct SchematicItem;
struct Attribute;
struct GridText;
struct KeyFont;
class DrawContext;

// A drawing context on a scratch image, where texts are measured without a
// window; a font chosen through it stays until another is asked for.
class MeasureContext {
 public:
  MeasureContext();
  ~MeasureContext();
  MeasureContext(const MeasureContext&) = delete;
  MeasureContext& operator=(const MeasureContext&) = delete;
  DrawContext& Context();
  DrawContext& With(const KeyFont& font);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Graphic-object kinds (bits 8-11 of an object's style bits).
enum GraphicObjectKind : int {
  kGraphicLine = 1, kGraphicEllipse = 2, kGraphicRectangle = 3, kGraphicDiamond = 4, kGraphicArc = 5,
  kGraphicPie = 6, kGraphicPicture = 11,
};
inline int GraphicKindOf(unsigned styleBits) { return int((styleBits >> 8) & 0xF); }

void NormalizeRect(platform::CRect& r);
// The rectangle of a part's shape relative to the part (shape units, not
// turned): its resolved shape's bounds, or for an automatic macro the body
// of the part's own box; false when the part has neither.
bool ShapeBounds(const SchematicItem& part, platform::CRect& bounds);
// The item's extent, recomputed while its stale flag is set.
const platform::CRect& ItemExtent(SchematicItem& item);
// (8 x first point, 8 x second point), not ordered.
platform::CRect CornerRect(const SchematicItem& item);
bool ItemHitTest(SchematicItem& item, platform::CPoint p);
// True when the line from (x1, y1) to (x2, y2) passes within 3 eighths.
bool HitTestLine(platform::CPoint p, int x1, int y1, int x2, int y2);

// The rectangle of an attribute's shown text at its place (the item's
// origin x 8 plus the offset), measured in the context's current font;
// empty for an empty text. The text is returned through `text` when given.
platform::CRect AttributeTextRect(const SchematicItem& item, const Attribute& attr, DrawContext& context,
                                  std::string* text = nullptr);
// A grid text as drawn: "expression=value" for an evaluated "=" text.
std::string GridTextShown(const GridText& text);
// The rectangle of a grid text as drawn (current font), not normalised.
platform::CRect GridTextDrawRect(const GridText& text, DrawContext& context);
// A grid text's extent: measured in its own font, ordered, grown by the
// room of its selection marks when selected.
platform::CRect GridTextBounds(const GridText& text, DrawContext& context);
// The dotted frame drawn around a flag's text rectangle.
inline platform::CRect FlagFrame(const platform::CRect& text) {
  return {text.left - 4, text.top - 3, text.right + 4, text.bottom + 3};
}

// The grid rectangle (left / 8, top / 8, right / 8 + 1, bottom / 8 + 1 of
// the extent in eighths) of the level-1 items with their shown attribute
// texts and the grid texts of a page (every page for -1), or of the
// selected ones; false (and an empty rectangle) when there is none.
bool ObjectsExtent(const std::vector<std::unique_ptr<SchematicItem>>& items,
                   const std::vector<std::unique_ptr<GridText>>& texts, int page, bool selectedOnly,
                   platform::CRect& grid);

}  // namespace kv
