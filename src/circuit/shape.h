// Shapes: the drawings of component symbols, kept as one packed block of
// object records exactly as the shape library file stores them (drawing and
// editing read the same block).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct ShapeRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ShapeRect&) const = default;
};

// Object kinds of the packed records.
enum ShapeObjectKind : int16_t {
  kShapeRef = 1,
  kObjLine = -1,
  kObjRectangle = -2,
  kObjEllipse = -3,
  kObjArc = -4,
  kObjBlock = -5,
  kObjDiamond = -12,
  kObjText = -13,
  kObjPolyClosed = -17,
  kObjPolyOpen = -19,
  kObjSevenSegment = -22,
  kObjLed = -23,
  kObjSwitch = -24,
  kObjCurrent = -25,
};
constexpr uint16_t kObjSelected = 0x01;
constexpr uint16_t kObjFilled = 0x08;
constexpr int kShapeRefPayload = 68;     // x, y, orientation, pad, link, 52-byte name
constexpr int kShapeRefNameSize = 52;
constexpr int kTextFaceOffset = 22;      // after the 16-byte rectangle and the 6-byte font
constexpr int kTextBodyOffset = 54;      // after the 32-byte face name

// Block pin styles.
enum BlockPinStyle : uint16_t { kPinNone = 0, kPinClock = 1, kPinInv = 2, kPinInvClock = 3, kPinLine = 4 };

struct Shape;

// A resolved nested reference: the byte offset of its record in the packed
// data and the shape it draws (the on-disk link field stays zero).
struct ShapeLink {
  size_t recordOffset = 0;
  Shape* target = nullptr;
};

struct Shape {
  std::string name;
  ShapeRect bounds;
  std::vector<uint8_t> data;   // packed object data: i16 count, then the records
  bool useMark = false;
  std::string importName;      // name a circuit knew an imported shape by
  std::vector<ShapeLink> links;

  // Copies name, data and rectangle (not the marks or links).
  void CopyData(const Shape& source);
};

// One record of a shape's packed data.
struct ShapeRecord {
  int16_t kind = 0;
  uint16_t flags = 0;
  const uint8_t* payload = nullptr;
  int32_t size = 0;
  size_t offset = 0;  // of the record header in the packed data
};

// Calls visit for each record in order; stops early when visit returns false.
// Returns false when the data is malformed (a count or size runs past the
// data); the records before the fault have been visited.
bool ForEachShapeRecord(const std::vector<uint8_t>& data,
                        const std::function<bool(const ShapeRecord&)>& visit);

// Little-endian field access inside a payload (callers check the size).
int32_t PayloadI32(const uint8_t* p, int offset);
int16_t PayloadI16(const uint8_t* p, int offset);

// The automatic-macro marker: stands where a shape link would be; not a shape.
Shape* AutoMacroShape();
inline bool IsAutoMacroShape(const Shape* s) { return s == AutoMacroShape(); }
// The placeholder "Shape not Found": one rectangle from (0,0) to (20,20).
Shape* MissingShape();
void InitMissingShape();

// Orientation of a point offset: bits 0-1 quarter turns, bit 2 mirror in y.
void RotatePinOffset(int orientation, int dx, int dy, int& outX, int& outY);
// The orientation equal to the child's transform followed by the parent's.
int ComposeOrientation(int parent, int child);

// Origin, in the parent's frame, of a nested shape with rectangle r drawn by
// a reference at (x, y) with orientation o: the top-left corner of the nested
// shape's oriented rectangle lies at (x, y).
void NestedShapeOrigin(int32_t x, int32_t y, int orientation, const ShapeRect& r, int32_t& ox, int32_t& oy);

// Builds packed shape data object by object, uniting the bounds as the
// shape editor's packing does (line bounds ordered; zero width or height
// widened to 1; no objects: no data and an empty rectangle).
class ShapeBuilder {
 public:
  void AddRect(int16_t kind, ShapeRect r, uint16_t flags = 0);
  void AddArc(ShapeRect r, int sx, int sy, int ex, int ey, uint16_t flags = 0);
  struct BlockPin { uint16_t style; int32_t x, y; };
  void AddBlock(ShapeRect body, uint16_t value, const std::vector<BlockPin>& pins, uint16_t flags = 0);
  void AddText(std::string_view text, ShapeRect r, uint16_t height, uint16_t face, uint8_t style,
               uint8_t colour, std::string_view faceName, uint16_t flags = 0);
  struct Point { int32_t x, y; };
  void AddPoly(int16_t kind, const std::vector<Point>& points, uint16_t flags = 0);
  // A nested reference; target (when known) gives the bounds it covers.
  void AddReference(std::string_view name, int32_t x, int32_t y, int orientation,
                    const Shape* target, uint16_t flags = 0);
  int count() const { return count_; }
  // Stores data and bounds into the shape (links cleared).
  void Finish(Shape& shape) const;

 private:
  void Record(int16_t kind, uint16_t flags, const std::vector<uint8_t>& payload, ShapeRect b);
  std::vector<uint8_t> records_;
  int count_ = 0;
  ShapeRect bounds_;
};

}  // namespace kv
