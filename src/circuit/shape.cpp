/*
 * Builds, reads and places shapes kept as one block of bytes: a 16-bit record count, then records
 * of an 8-byte head (kind, flags, payload size) and a payload, low byte first. ShapeBuilder
 * appends records and widens the common bounds as it goes; Finish puts the count in front and
 * hands both to a Shape. ForEachShapeRecord walks the same layout back, so writer and reader must
 * change together. The orientation functions share one numbering: the low two bits turn, bit 2
 * mirrors.
 */
#include "circuit/shape.h"

#include <algorithm>
#include <cstring>

namespace kv {

void Shape::CopyData(const Shape& source) {
  name = source.name;
  bounds = source.bounds;
  data = source.data;
  // Links are not taken over, as they are resolved in memory only; the copy's references have to
  // be resolved afresh.
  links.clear();
}

// Joining single bytes works at odd offsets and on any byte order. The caller must make sure that
// four bytes are there, as nothing is checked here.
int32_t PayloadI32(const uint8_t* p, int offset) {
  p += offset;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int16_t PayloadI16(const uint8_t* p, int offset) {
  p += offset;
  return int16_t(p[0] | p[1] << 8);
}

// False means that the data is damaged, but the records before the damage have already been
// visited by then. Empty data is a valid shape without records.
bool ForEachShapeRecord(const std::vector<uint8_t>& data,
                        const std::function<bool(const ShapeRecord&)>& visit) {
  if (data.empty()) return true;
  if (data.size() < 2) return false;
  int count = PayloadI16(data.data(), 0);
  if (count < 0) return false;
  size_t pos = 2;
  for (int i = 0; i < count; ++i) {
    // pos never passes the end of the data, so this unsigned subtraction cannot wrap.
    if (data.size() - pos < 8) return false;
    ShapeRecord r;
    r.offset = pos;
    r.kind = PayloadI16(data.data(), int(pos));
    r.flags = uint16_t(PayloadI16(data.data(), int(pos + 2)));
    r.size = PayloadI32(data.data(), int(pos + 4));
    // The size is compared with what is left rather than added to pos, so a huge stored size
    // cannot overflow the test. A negative one is refused before the cast would make it large.
    if (r.size < 0 || size_t(r.size) > data.size() - pos - 8) return false;
    // The payload points into the data itself and is valid only while that vector is unchanged.
    r.payload = data.data() + pos + 8;
    pos += 8 + size_t(r.size);
    // A visitor that stops early is no error, hence true.
    if (!visit(r)) return true;
  }
  return true;
}

Shape* AutoMacroShape() {
  static Shape marker{"AutoMacro", {}, {}, false, {}, {}};
  return &marker;
}

Shape* MissingShape() {
  static Shape missing;
  return &missing;
}

// The shared object is refilled in place, so pointers already taken from MissingShape stay good
// and see the new content. Until this has run, that shape is empty.
void InitMissingShape() {
  Shape* s = MissingShape();
  *s = Shape{};
  s->name = "Shape not Found";
  ShapeBuilder b;
  b.AddRect(kObjRectangle, {0, 0, 20, 20});
  b.Finish(*s);
}

// The turn comes first and the vertical mirror after it: (1, 0) becomes (0, 1) under 1 and (0, -1)
// under 5. The offsets are taken by value, so the outputs may be the same variables as the inputs,
// which ComposeOrientation relies on.
void RotatePinOffset(int o, int dx, int dy, int& outX, int& outY) {
  switch (o & 3) {
    case 0: outX = dx; outY = dy; break;
    case 1: outX = -dy; outY = dx; break;
    case 2: outX = -dx; outY = -dy; break;
    default: outX = dy; outY = -dx; break;
  }
  if (o & 4) outY = -outY;
}

// The order of the arguments matters: parent 1 with child 4 gives 7, but parent 4 with child 1
// gives 5.
int ComposeOrientation(int parent, int child) {
  // Find the orientation whose transform of two independent probe points
  // equals the child's transform followed by the parent's.
  int ax, ay, bx, by;
  RotatePinOffset(child & 7, 1, 0, ax, ay);
  RotatePinOffset(parent & 7, ax, ay, ax, ay);
  RotatePinOffset(child & 7, 0, 1, bx, by);
  RotatePinOffset(parent & 7, bx, by, bx, by);
  for (int o = 0; o < 8; ++o) {
    int cx, cy, dx, dy;
    RotatePinOffset(o, 1, 0, cx, cy);
    RotatePinOffset(o, 0, 1, dx, dy);
    if (cx == ax && cy == ay && dx == bx && dy == by) return o;
  }
  // Not reached: two of the eight orientations combined are always one of the eight, so the loop
  // finds a match.
  return 0;
}

// Gives the origin at which the turned rectangle has its top left corner at (x, y). For a
// rectangle 0, 0, 40, 20 under orientation 1 at (100, 100) the origin is (120, 100), and the shape
// covers x 100 to 120 and y 100 to 140. The rectangle must be ordered.
void NestedShapeOrigin(int32_t x, int32_t y, int o, const ShapeRect& r, int32_t& ox, int32_t& oy) {
  // The corner of the rectangle that the orientation moves to the top left.
  switch (o & 7) {
    case 0: ox = x - r.left; oy = y - r.top; break;
    case 1: ox = x + r.bottom; oy = y - r.left; break;
    case 2: ox = x + r.right; oy = y + r.bottom; break;
    case 3: ox = x - r.top; oy = y + r.right; break;
    case 4: ox = x - r.left; oy = y + r.bottom; break;
    case 5: ox = x + r.bottom; oy = y + r.right; break;
    case 6: ox = x + r.right; oy = y - r.top; break;
    default: ox = x - r.top; oy = y - r.left; break;
  }
}

namespace {
// Only the low 16 bits are kept; PayloadI16 reads them back with a sign.
void PutI16(std::vector<uint8_t>& v, int x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void PutI32(std::vector<uint8_t>& v, int32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}
void PutRect(std::vector<uint8_t>& v, ShapeRect r) {
  PutI32(v, r.left); PutI32(v, r.top); PutI32(v, r.right); PutI32(v, r.bottom);
}
ShapeRect Ordered(ShapeRect r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}
}  // namespace

void ShapeBuilder::Record(int16_t kind, uint16_t flags, const std::vector<uint8_t>& payload, ShapeRect b) {
  PutI16(records_, kind);
  // Being selected is a passing state, so its bit is masked out of the stored flags.
  PutI16(records_, flags & ~kObjSelected);
  PutI32(records_, int32_t(payload.size()));
  records_.insert(records_.end(), payload.begin(), payload.end());
  if (count_ == 0) {
    bounds_ = b;
  } else {
    bounds_.left = std::min(bounds_.left, b.left);
    bounds_.top = std::min(bounds_.top, b.top);
    bounds_.right = std::max(bounds_.right, b.right);
    bounds_.bottom = std::max(bounds_.bottom, b.bottom);
  }
  ++count_;
}

void ShapeBuilder::AddRect(int16_t kind, ShapeRect r, uint16_t flags) {
  std::vector<uint8_t> p;
  PutRect(p, r);
  // The payload keeps the corners in the order given; only the copy for the bounds is sorted,
  // since joining boxes needs left <= right and top <= bottom.
  Record(kind, flags, p, Ordered(r));
}

void ShapeBuilder::AddArc(ShapeRect r, int sx, int sy, int ex, int ey, uint16_t flags) {
  std::vector<uint8_t> p;
  PutRect(p, r);
  PutI32(p, sx); PutI32(p, sy); PutI32(p, ex); PutI32(p, ey);
  Record(kObjArc, flags, p, Ordered(r));
}

// The payload is a 20-byte head (pin count, value, body) and 12 bytes per pin, so two pins make 44
// bytes. Pins outside the body widen the bounds.
void ShapeBuilder::AddBlock(ShapeRect body, uint16_t value, const std::vector<BlockPin>& pins,
                            uint16_t flags) {
  std::vector<uint8_t> p;
  PutI16(p, int(pins.size()));
  PutI16(p, value);
  PutRect(p, body);
  ShapeRect b = Ordered(body);
  for (const auto& pin : pins) {
    PutI16(p, pin.style);
    PutI16(p, 0);
    PutI32(p, pin.x);
    PutI32(p, pin.y);
    b.left = std::min(b.left, pin.x); b.right = std::max(b.right, pin.x);
    b.top = std::min(b.top, pin.y); b.bottom = std::max(b.bottom, pin.y);
  }
  Record(kObjBlock, flags, p, b);
}

void ShapeBuilder::AddText(std::string_view text, ShapeRect r, uint16_t height, uint16_t face,
                           uint8_t style, uint8_t colour, std::string_view faceName, uint16_t flags) {
  std::vector<uint8_t> p;
  PutRect(p, r);
  PutI16(p, height);
  PutI16(p, face);
  p.push_back(style);
  p.push_back(colour);
  char faceField[32] = {};
  // At most 31 bytes are copied into the zeroed field, so the face name always ends in a zero; a
  // longer one is cut.
  std::memcpy(faceField, faceName.data(), std::min<size_t>(faceName.size(), 31));
  p.insert(p.end(), faceField, faceField + 32);
  p.insert(p.end(), text.begin(), text.end());
  p.push_back(0);
  // A text not yet measured (empty rectangle) adds nothing to the bounds.
  if (r == ShapeRect{}) {
    PutI16(records_, kObjText);
    PutI16(records_, flags & ~kObjSelected);
    PutI32(records_, int32_t(p.size()));
    records_.insert(records_.end(), p.begin(), p.end());
    ++count_;
    return;
  }
  Record(kObjText, flags, p, Ordered(r));
}

// The points' box is worked out first because it is stored ahead of them. Three points make 4 + 16
// + 24 = 44 bytes.
void ShapeBuilder::AddPoly(int16_t kind, const std::vector<Point>& points, uint16_t flags) {
  ShapeRect b;
  for (size_t i = 0; i < points.size(); ++i) {
    const auto& pt = points[i];
    if (i == 0) { b = {pt.x, pt.y, pt.x, pt.y}; continue; }
    b.left = std::min(b.left, pt.x); b.right = std::max(b.right, pt.x);
    b.top = std::min(b.top, pt.y); b.bottom = std::max(b.bottom, pt.y);
  }
  std::vector<uint8_t> p;
  PutI16(p, int(points.size()));
  PutI16(p, 0);
  PutRect(p, b);
  for (const auto& pt : points) { PutI32(p, pt.x); PutI32(p, pt.y); }
  Record(kind, flags, p, b);
}

void ShapeBuilder::AddReference(std::string_view name, int32_t x, int32_t y, int orientation,
                                const Shape* target, uint16_t flags) {
  std::vector<uint8_t> p;
  PutI32(p, x);
  PutI32(p, y);
  PutI16(p, orientation & 7);
  PutI16(p, 0);
  PutI32(p, 0);  // link: resolved in memory only
  char nameField[kShapeRefNameSize] = {};
  // The name field has a fixed size and keeps a closing zero, so a longer name is cut and can then
  // no longer match its full form.
  std::memcpy(nameField, name.data(), std::min<size_t>(name.size(), kShapeRefNameSize - 1));
  p.insert(p.end(), nameField, nameField + kShapeRefNameSize);
  ShapeRect b{x, y, x, y};
  // Without a target the size is unknown and only the point (x, y) counts towards the bounds.
  if (target) {
    int w = target->bounds.right - target->bounds.left;
    int h = target->bounds.bottom - target->bounds.top;
    // Odd orientations are quarter turns, which exchange width and height: a 40 by 20 target under
    // 1 takes 20 by 40. This agrees with NestedShapeOrigin, where (x, y) is the top left after
    // turning.
    if (orientation & 1) std::swap(w, h);
    b = {x, y, x + w, y + h};
  }
  Record(kShapeRef, flags, p, b);
}

// Replaces the shape's data, bounds and links but leaves its name. The builder itself is
// unchanged.
void ShapeBuilder::Finish(Shape& shape) const {
  shape.links.clear();
  if (count_ == 0) {
    shape.data.clear();
    shape.bounds = {};
    return;
  }
  shape.data.clear();
  // The count is read back as a signed 16-bit number and a negative one is refused, so a shape can
  // hold at most 32767 records.
  PutI16(shape.data, count_);
  shape.data.insert(shape.data.end(), records_.begin(), records_.end());
  shape.bounds = bounds_;
  // A flat shape gets a thickness of 1, so its bounds are never empty: a line from (0, 10) to (30,
  // 10) ends with bottom 11.
  if (shape.bounds.right == shape.bounds.left) shape.bounds.right = shape.bounds.left + 1;
  if (shape.bounds.bottom == shape.bounds.top) shape.bounds.bottom = shape.bounds.top + 1;
}

}  // namespace kv
