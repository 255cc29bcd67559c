// What lies under the mouse in a schematic pane: a part, wire or graphic
// object, one of its handles, an attribute text or a grid text. Every press,
// double click and drag of the view finds its object here.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace kv {

class CCirDraw;
struct SchematicItem;
struct Attribute;
struct GridText;

// Filter bits of a hit test.
enum HitFilter : int {
  kHitAttributeTexts = 0x01,  // attribute texts may be hit
  kHitSelectedOnly = 0x02,    // only selected items (and the part being placed)
  kHitNoObjects = 0x04,       // graphic objects are passed over
  kHitPartsOnly = 0x08,
  kHitWiresOnly = 0x10,
};

// The result: an item (with `attr` when one of its attribute texts was
// hit, `handle` the handle bits when one of its handles was), or a grid
// text; `marks` is the selection byte of what was hit.
struct SchematicHit {
  SchematicItem* item = nullptr;
  Attribute* attr = nullptr;
  GridText* text = nullptr;
  int handle = 0;
  uint8_t* marks = nullptr;
  explicit operator bool() const { return item || text; }
};

// What the handle and text tests need of a hit test: the pane, the point
// in client pixels (on the grid point under the mouse) and in eighths.
struct HitRequest {
  int pane = 0;
  int page = 0;
  platform::CPoint client;  // the grid point under the mouse, in client pixels
  platform::CPoint eighths; // the mouse point in eighths
  platform::CPoint grid;
  int filter = 0;
};

// The handle of a selected wire or graphic object (its corners, or only
// its ends or side middles by kind), or of an automatic-macro part's box,
// under the point: handle bits, 0 none.
int HitItemHandle(const CCirDraw& view, SchematicItem& item, const HitRequest& request);
// The eight handles of an automatic-macro part's box, then its pins (pin
// index + 0x10000000); 0 none.
int HitAutoMacroBoxHandle(const CCirDraw& view, SchematicItem& item, const HitRequest& request);
// The first shown grid text of the page under the point, selected or
// allowed by the filter; null none.
GridText* HitGridText(const CCirDraw& view, const HitRequest& request);

// Handle codes of a rectangle's corners as the first and second corner of
// a wire or object.
constexpr int kHandleFirstCorner = 0x500, kHandleSecondCorner = 0xA00;
constexpr int kHandlePinBit = 0x10000000;

}  // namespace kv
