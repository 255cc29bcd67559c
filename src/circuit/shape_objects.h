// The unpacked form of a shape: one ShapeObject per drawing object, as the
// shape and object editors change them, and the operations that turn a
// shape's packed records into such a list and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "circuit/shape.h"

namespace kv {

struct ShapeObject;
using ShapeObjectList = std::vector<std::unique_ptr<ShapeObject>>;

// A nested shape unpacked: its own objects, already moved and oriented to
// where they are drawn.
struct ShapeGroup {
  ShapeObjectList objects;
  int orientation = 0;
  Shape* link = nullptr;
  std::string name;
};

struct ShapeObject {
  int16_t kind = 0;
  uint16_t flags = 0;
  // The rectangle payload of the rectangle kinds (a line's two end points,
  // not ordered); the ellipse rectangle of an arc; the point bounds of a
  // polygon; the text rectangle; a block's body out to its pins' ends; the
  // oriented rectangle of a nested shape.
  ShapeRect bounds;
  std::vector<uint8_t> payload;        // arc, polygons, text, block
  std::unique_ptr<ShapeGroup> group;   // nested shape
  int listPosition = 0;                // kept by the object editor while it is open

  bool Selected() const { return flags & kObjSelected; }
};

// Options of AddShapeObject and UnpackShapeObjects.
enum : unsigned {
  kUnpackKeepUnresolved = 0x20,  // an unresolved reference becomes an empty group
};
// Options of OrientShapeObjects.
enum : unsigned {
  kOrientAll = 0x1,            // not only the selected objects
  kOrientComposeGroups = 0x2,  // nested shapes turn their own orientation too
};

bool IsRectangleKind(int16_t kind);
// Payload bytes of an object as written (0 for a kind that is never written).
int32_t ShapeObjectSize(const ShapeObject& object);

// Unpacks one record into `list`, moved by (ox, oy); `target` is the shape
// a reference (kind 1) draws. Returns the new object, or none.
ShapeObject* AddShapeObject(ShapeObjectList& list, const uint8_t* payload, int32_t size, int ox, int oy,
                            int16_t kind, uint16_t flags, unsigned options, Shape* target = nullptr);
// Empties `list`, then adds every record of the shape's packed data.
void UnpackShapeObjects(ShapeObjectList& list, const Shape& shape, int ox, int oy, unsigned options);
// Replaces the shape's packed data and rectangle from `list` and empties
// it; with `editorOrigin` every object is first moved by (-32, -32).
void PackShapeObjects(Shape& shape, ShapeObjectList& list, bool editorOrigin);

// The payload a record of the object holds.
std::vector<uint8_t> PackedPayload(const ShapeObject& object);
void OffsetShapeObject(ShapeObject& object, int dx, int dy);
void FitShapeObjectToRect(ShapeObject& object, ShapeRect r);
// A block's body, else the bounds.
ShapeRect ShapeObjectBoundsRect(const ShapeObject& object);
// The bounds ordered; lines, arcs, switches and current arrows widened by
// 2 across a zero width or height.
ShapeRect ShapeObjectHitRect(const ShapeObject& object);
int ShapeObjectHandleCount(const ShapeObject& object);
// The name the editors show: the kind's, or a nested shape's own.
std::string ShapeObjectKindName(const ShapeObject& object);
// The bounding rectangle of a point list payload, stored in it.
ShapeRect PolyBounds(std::vector<uint8_t>& payload);
// A block payload for `body` with pins `spacing` apart (count per side, or
// -1 for as many as fit), styles kept from `old`; empty when none fit.
std::vector<uint8_t> BuildBlockPins(ShapeRect body, const std::vector<uint8_t>* old, int spacing, int count);

// Orients objects about the centre (cx, cy) (orientation as RotatePinOffset).
void OrientShapeObject(ShapeObject& object, int orientation, unsigned options, double cx, double cy);
void OrientShapeObjects(ShapeObjectList& list, int orientation, unsigned options, double cx, double cy);

// The nearest multiple of g (halves upwards); values within g/2 of 0 give g.
int SnapToGrid(int v, int g);
// The flags with the fill bit set (solid) or cleared, unchanged for kinds
// that are never filled.
uint16_t ApplyFillMode(int16_t kind, uint16_t flags, bool solid);

// Copies every selected object of `source` into `destination` moved by
// (dx, dy), keeping its flags. Options: 1 empty the destination first, 4
// delete the source objects (a move). Copies within one list deselect the
// originals.
enum : unsigned { kCopyEmptyFirst = 0x1, kCopyMove = 0x4 };
void CopyShapeObjects(ShapeObjectList& destination, ShapeObjectList& source, int dx, int dy, unsigned options);
// The union of the selected objects' hit rectangles; with `widen` grown by
// 3 on every side and 1 more at the right and bottom. Returns the count.
int SelectionBounds(const ShapeObjectList& list, ShapeRect& r, bool widen);
// Selects or deselects every object; returns how many changed.
int SetShapeSelection(ShapeObjectList& list, bool select);
// The orientation of a turn command (Rotate, Flip X, Flip Y, Rotate back).
int TurnOrientation(unsigned command);

}  // namespace kv
