// Graphic objects of the schematic (lines, ellipses, rectangles, diamonds,
// arcs, pies): the last style used for each kind, which new objects take,
// and the object dialog that changes an object's style as one undo step.
#pragma once

#include <cstdint>

namespace kv {

class CCirDraw;
struct SchematicItem;

// Bits of an object's flags word besides its kind (bits 8-11).
enum ObjectFlags : uint16_t {
  kObjectLineEnds = 0x0003,      // lines: 0 plain, 1 filled arrow, 2 open arrow
  kObjectRoundCorners = 0x0002,  // rectangles
  kObjectLock = 0x0010,          // plot measure lines and tags
  kObjectKindMask = 0x0F00,
  kTrackFilled = 0x8000,         // a drag-tracker option: the band is a filled shape
};

// The dialogs of the object kinds.
enum ObjectDialog : unsigned { kDlgRectangle = 18803, kDlgLine = 18806, kDlgShape = 18807, kDlgArc = 18808 };

// The last style used per object kind (index: the kind nibble); -1 colour:
// the window's "Object Default" colour; -1 weight: 1; flags 0: none stored.
struct ObjectStyleDefaults {
  int colour[16];
  int weight[16];
  int fillColour[16];
  uint16_t flags[16];
};
ObjectStyleDefaults& GetObjectStyleDefaults();
void InitObjectStyleDefaults();

// A new object takes its kind's colour, fill colour and weight and a solid
// line; its fill pattern stays.
void ApplyDefaultItemStyle(const CCirDraw& view, SchematicItem& item);
// The flags a new object of the kind in `flags` starts with.
uint16_t DefaultObjectFlags(uint16_t flags);
// kTrackFilled for the kinds drawn filled (ellipse, rectangle, diamond,
// picture), else 0.
uint16_t DefaultFillFlag(uint16_t flags);

// Runs the object's dialog and applies a change as the undo step "Change
// Object"; 1 when something changed, else 0.
int ChangeObject(CCirDraw* view, SchematicItem* item);

}  // namespace kv
