/*
 * Turns a shape's packed records into a list of editable objects and back, and moves, fits, turns,
 * selects and copies those objects. UnpackShapeObjects fills the list through AddShapeObject, and
 * PackShapeObjects empties it into the shape again. Arcs, texts, polygons and blocks keep
 * coordinates both in bounds and in a little-endian payload, so an edit must bring the two into
 * step. Rectangle kinds live in bounds alone, and a reference has bounds plus a group holding the
 * nested shape's own objects.
 */
#include "circuit/shape_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

void SetI32(std::vector<uint8_t>& p, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}
void SetI16(std::vector<uint8_t>& p, size_t at, int v) {
  p[at] = uint8_t(v);
  p[at + 1] = uint8_t(unsigned(v) >> 8);
}
int32_t GetI32(const std::vector<uint8_t>& p, size_t at) { return PayloadI32(p.data(), int(at)); }

ShapeRect GetRect(const std::vector<uint8_t>& p, size_t at) {
  return {GetI32(p, at), GetI32(p, at + 4), GetI32(p, at + 8), GetI32(p, at + 12)};
}
void SetRect(std::vector<uint8_t>& p, size_t at, const ShapeRect& r) {
  SetI32(p, at, r.left);
  SetI32(p, at + 4, r.top);
  SetI32(p, at + 8, r.right);
  SetI32(p, at + 12, r.bottom);
}

ShapeRect Ordered(ShapeRect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

bool IsPoly(int16_t kind) { return kind == kObjPolyClosed || kind == kObjPolyOpen; }

// Point count of a polygon payload, bounded by its size.
int PolyCount(const std::vector<uint8_t>& p) {
  if (p.size() < 20) return 0;
  // A payload is a 20-byte head with count and rectangle, then 8 bytes a point. The stored count
  // is capped by what fits: 36 bytes hold 2 points, whatever the count says.
  return std::min<int>(uint16_t(PayloadI16(p.data(), 0)), int((p.size() - 20) / 8));
}
int BlockCount(const std::vector<uint8_t>& p) {
  if (p.size() < 20) return 0;
  return std::min<int>(uint16_t(PayloadI16(p.data(), 0)), int((p.size() - 20) / 12));
}

// A block's bounds: the body out to the first pin end of each side.
void UpdateBlockBounds(ShapeObject& o) {
  // The first half of the pins is the top or left side, the second half the bottom or right.
  // BuildBlockPins puts a side's pins on one line, so its first pin stands for the whole side. A
  // square body counts as having left and right pins.
  const ShapeRect body = GetRect(o.payload, 4);
  ShapeRect b = body;
  const int n = BlockCount(o.payload);
  if (n >= 2) {
    const size_t first = 20, second = 20 + 12 * size_t(n / 2);
    if (body.bottom - body.top < body.right - body.left) {
      b.top = std::min(b.top, GetI32(o.payload, first + 8));
      b.bottom = std::max(b.bottom, GetI32(o.payload, second + 8));
    } else {
      b.left = std::min(b.left, GetI32(o.payload, first + 4));
      b.right = std::max(b.right, GetI32(o.payload, second + 4));
    }
  }
  o.bounds = b;
}

// Shape units within the coordinates' range after a real-valued transform.
int32_t Trunc(double v) { return int32_t(std::trunc(v)); }

}  // namespace

bool IsRectangleKind(int16_t kind) {
  switch (kind) {
    case kObjLine: case kObjRectangle: case kObjEllipse: case kObjDiamond:
    case kObjSevenSegment: case kObjLed: case kObjSwitch: case kObjCurrent:
      return true;
    default:
      return false;
  }
}

int32_t ShapeObjectSize(const ShapeObject& o) {
  if (IsRectangleKind(o.kind)) return 16;
  if (o.kind == kObjArc) return 32;
  if (o.kind == kShapeRef) return kShapeRefPayload;
  if (o.kind == kObjText || o.kind == kObjBlock || IsPoly(o.kind)) return int32_t(o.payload.size());
  return 0;
}

// Appends one object made from a record, moved by (ox, oy). Null, with the list untouched, means
// the payload is too short, the kind is unknown, or a reference has no target and
// kUnpackKeepUnresolved is not set.
ShapeObject* AddShapeObject(ShapeObjectList& list, const uint8_t* payload, int32_t size, int ox, int oy,
                            int16_t kind, uint16_t flags, unsigned options, Shape* target) {
  auto o = std::make_unique<ShapeObject>();
  o->kind = kind;
  o->flags = flags;
  if (IsRectangleKind(kind)) {
    if (size < 16) return nullptr;
    o->bounds = {PayloadI32(payload, 0) + ox, PayloadI32(payload, 4) + oy, PayloadI32(payload, 8) + ox,
                 PayloadI32(payload, 12) + oy};
  } else if (kind == kObjArc) {
    if (size < 32) return nullptr;
    o->payload.assign(payload, payload + 32);
    o->bounds = Ordered(GetRect(o->payload, 0));
    // The bounds are taken unmoved, since OffsetShapeObject shifts bounds and payload together;
    // adding ox and oy earlier would move the object twice.
    OffsetShapeObject(*o, ox, oy);
  } else if (IsPoly(kind) || kind == kObjText || kind == kObjBlock) {
    const int32_t least = kind == kObjText ? kTextBodyOffset : 20;
    if (size < least) return nullptr;
    o->payload.assign(payload, payload + size);
    if (IsPoly(kind)) o->bounds = PolyBounds(o->payload);
    else if (kind == kObjText) o->bounds = GetRect(o->payload, 0);
    else UpdateBlockBounds(*o);
    OffsetShapeObject(*o, ox, oy);
  } else if (kind == kShapeRef) {
    if (size < kShapeRefPayload) return nullptr;
    char name[kShapeRefNameSize + 1] = {};
    std::memcpy(name, payload + 16, kShapeRefNameSize);
    if (!target && !(options & kUnpackKeepUnresolved)) return nullptr;
    o->group = std::make_unique<ShapeGroup>();
    o->group->name = name;
    o->group->link = target;
    const int x = PayloadI32(payload, 0) + ox, y = PayloadI32(payload, 4) + oy;
    const int orientation = PayloadI16(payload, 8) & 7;
    o->group->orientation = orientation;
    if (!target) {
      o->bounds = {x, y, x, y};
    } else {
      const ShapeRect r = target->bounds;
      const int w = r.right - r.left, h = r.bottom - r.top;
      // This origin puts the nested rectangle's corner at (x, y) before turning. A quarter turn
      // about the centre would move that corner, so d shifts the rectangle beforehand. With r from
      // (0, 0) to (40, 20) and (x, y) = (100, 50), d is 10 and the rectangle spans 90 to 130 by 60
      // to 80; turned about (110, 70) it is 20 by 40 with its corner at (100, 50).
      int px = x - r.left, py = y - r.top;
      if (orientation & 1) {
        const int d = (w - h) / 2;
        px -= d;
        py += d;
      }
      o->bounds = {px + r.left, py + r.top, px + r.right, py + r.bottom};
      // A reference with kObjFilled set gets no nested objects, just its bounds. Otherwise the
      // children are unpacked unturned and then turned together about the centre of the rectangle.
      if (!(flags & kObjFilled)) {
        UnpackShapeObjects(o->group->objects, *target, px, py, kOrientAll | kOrientComposeGroups);
        if (orientation) {
          const double cx = (o->bounds.left + o->bounds.right) / 2.0, cy = (o->bounds.top + o->bounds.bottom) / 2.0;
          OrientShapeObjects(o->group->objects, orientation, kOrientAll | kOrientComposeGroups, cx, cy);
        }
      }
      // The oriented rectangle's top-left corner lies at (x, y) exactly.
      if (orientation & 1) o->bounds = {x, y, x + h, y + w};
    }
  } else {
    return nullptr;
  }
  list.push_back(std::move(o));
  return list.back().get();
}

// Nested targets are matched by record offset, so the shape's links must have been resolved
// against its present data. Records that AddShapeObject refuses are skipped, and malformed data
// gives the objects before the fault.
void UnpackShapeObjects(ShapeObjectList& list, const Shape& shape, int ox, int oy, unsigned options) {
  list.clear();
  ForEachShapeRecord(shape.data, [&](const ShapeRecord& r) {
    Shape* target = nullptr;
    if (r.kind == kShapeRef)
      for (const ShapeLink& link : shape.links)
        if (link.recordOffset == r.offset) target = link.target;
    AddShapeObject(list, r.payload, r.size, ox, oy, r.kind, r.flags, options, target);
    return true;
  });
}

// Undoes AddShapeObject: a reference is rebuilt from the top-left corner of its bounds, which is
// (x, y) in every orientation. The linked shape's present name wins over the name read from the
// record, so a renamed target is written under its new name.
std::vector<uint8_t> PackedPayload(const ShapeObject& o) {
  if (IsRectangleKind(o.kind)) {
    std::vector<uint8_t> p(16);
    SetRect(p, 0, o.bounds);
    return p;
  }
  if (o.kind == kShapeRef) {
    std::vector<uint8_t> p(kShapeRefPayload, 0);
    SetI32(p, 0, o.bounds.left);
    SetI32(p, 4, o.bounds.top);
    if (o.group) {
      SetI16(p, 8, o.group->orientation);
      const std::string& name = o.group->link ? o.group->link->name : o.group->name;
      std::memcpy(p.data() + 16, name.data(), std::min<size_t>(name.size(), kShapeRefNameSize - 1));
    }
    return p;
  }
  return o.payload;
}

// Empties the list into the shape. The links are dropped because their record offsets no longer
// hold, so ResolveShapeRefs has to run before nested shapes unpack again.
void PackShapeObjects(Shape& shape, ShapeObjectList& list, bool editorOrigin) {
  for (auto& o : list) o->flags &= uint16_t(~kObjSelected);
  std::vector<uint8_t> data(2, 0);
  int count = 0;
  bool first = true;
  ShapeRect bounds;
  for (auto& o : list) {
    const int32_t size = ShapeObjectSize(*o);
    if (size <= 0) continue;
    if (editorOrigin) OffsetShapeObject(*o, -32, -32);
    // A line keeps its direction in bounds, so (10, 0) to (0, 10) is ordered for the union alone
    // and stored as it is.
    const ShapeRect b = o->kind == kObjLine ? Ordered(o->bounds) : o->bounds;
    if (first) bounds = b;
    else {
      bounds.left = std::min(bounds.left, b.left);
      bounds.top = std::min(bounds.top, b.top);
      bounds.right = std::max(bounds.right, b.right);
      bounds.bottom = std::max(bounds.bottom, b.bottom);
    }
    first = false;
    std::vector<uint8_t> payload = PackedPayload(*o);
    payload.resize(size_t(size), 0);
    const size_t at = data.size();
    data.resize(at + 8 + payload.size());
    SetI16(data, at, o->kind);
    SetI16(data, at + 2, o->flags);
    SetI32(data, at + 4, size);
    std::memcpy(data.data() + at + 8, payload.data(), payload.size());
    ++count;
  }
  list.clear();
  shape.links.clear();
  if (!count) {
    shape.data.clear();
    shape.bounds = {};
    return;
  }
  SetI16(data, 0, count);
  if (bounds.right == bounds.left) bounds.right = bounds.left + 1;
  if (bounds.bottom == bounds.top) bounds.bottom = bounds.top + 1;
  shape.data = std::move(data);
  shape.bounds = bounds;
}

// Shifts bounds and the coordinates kept in the payload, which must stay in step. A reference
// passes the shift to its nested objects, down through further references.
void OffsetShapeObject(ShapeObject& o, int dx, int dy) {
  o.bounds = {o.bounds.left + dx, o.bounds.top + dy, o.bounds.right + dx, o.bounds.bottom + dy};
  auto move = [&](size_t at) {
    SetI32(o.payload, at, GetI32(o.payload, at) + dx);
    SetI32(o.payload, at + 4, GetI32(o.payload, at + 4) + dy);
  };
  auto moveRect = [&](size_t at) {
    move(at);
    move(at + 8);
  };
  switch (o.kind) {
    case kObjArc:
      if (o.payload.size() >= 32) {
        moveRect(0);
        move(16);
        move(24);
      }
      break;
    case kObjText:
      if (o.payload.size() >= 16) moveRect(0);
      break;
    case kObjPolyClosed:
    case kObjPolyOpen: {
      const int n = PolyCount(o.payload);
      moveRect(4);
      for (int i = 0; i < n; ++i) move(20 + 8 * size_t(i));
      break;
    }
    case kObjBlock: {
      const int n = BlockCount(o.payload);
      if (o.payload.size() >= 20) moveRect(4);
      for (int i = 0; i < n; ++i) move(20 + 12 * size_t(i) + 4);
      break;
    }
    case kShapeRef:
      if (o.group)
        for (auto& child : o.group->objects) OffsetShapeObject(*child, dx, dy);
      break;
    default:
      break;
  }
}

// Writes the recomputed rectangle back into the payload at offset 4, hence the non-const argument.
// No points give an empty rectangle at (0, 0).
ShapeRect PolyBounds(std::vector<uint8_t>& p) {
  const int n = PolyCount(p);
  ShapeRect r;
  for (int i = 0; i < n; ++i) {
    const int32_t x = GetI32(p, 20 + 8 * size_t(i)), y = GetI32(p, 24 + 8 * size_t(i));
    if (i == 0) r = {x, y, x, y};
    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
  }
  if (p.size() >= 20) SetRect(p, 4, r);
  return r;
}

// Pins go along the longer pair of sides; an empty result means that no pin fits or the spacing is
// not positive. For a body from (16, 16) to (48, 80) with spacing 16 and count -1, the columns are
// x = 8 and x = 64, y runs from 24 to 88, and (88 - 24) / 16 gives 4 pins a side, at 24, 40, 56
// and 72.
std::vector<uint8_t> BuildBlockPins(ShapeRect body, const std::vector<uint8_t>* old, int spacing, int count) {
  body = Ordered(body);
  const bool topBottom = body.bottom - body.top < body.right - body.left;
  // SnapToGrid turns -3 to 11 into 8. For an edge at 8 or less that becomes 0: a tall body with
  // its top at 0 gives 11, snapped to 8 and then to 0.
  auto snap = [](int v, int edge) {
    const int s = SnapToGrid(v, 8);
    return s == 8 && edge <= 8 ? 0 : s;
  };
  int fx, fy, lx, ly;
  if (topBottom) {
    fx = snap(body.left + 11, body.left), fy = snap(body.top - 13, body.top);
    lx = snap(body.right + 4, body.right), ly = snap(body.bottom + 12, body.bottom);
  } else {
    fx = snap(body.left - 13, body.left), fy = snap(body.top + 11, body.top);
    lx = snap(body.right + 12, body.right), ly = snap(body.bottom + 4, body.bottom);
  }
  if (spacing <= 0) return {};
  const int perSide = count >= 0 ? count : (topBottom ? (lx - fx) : (ly - fy)) / spacing;
  if (perSide < 1) return {};
  const int oldPerSide = old ? BlockCount(*old) / 2 : 0;
  std::vector<uint8_t> p(20 + 24 * size_t(perSide), 0);
  SetI16(p, 0, 2 * perSide);
  SetRect(p, 4, body);
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < perSide; ++j) {
      const size_t at = 20 + 12 * size_t(side * perSide + j);
      int style = kPinLine;
      // Styles are carried over by place within a side, not by overall pin number. Growing from 3
      // to 4 pins a side therefore keeps old pin 3, the first of the second side, on the second
      // side.
      if (j < oldPerSide) style = PayloadI16(old->data(), int(20 + 12 * size_t(side * oldPerSide + j)));
      SetI16(p, at, style);
      int x, y;
      if (topBottom) x = fx + j * spacing, y = side ? ly : fy;
      else x = side ? lx : fx, y = fy + j * spacing;
      SetI32(p, at + 4, x);
      SetI32(p, at + 8, y);
    }
  return p;
}

void FitShapeObjectToRect(ShapeObject& o, ShapeRect r) {
  switch (o.kind) {
    case kObjPolyClosed:
    case kObjPolyOpen: {
      const ShapeRect from = PolyBounds(o.payload);
      const int64_t fw = from.right - from.left, fh = from.bottom - from.top;
      const int64_t tw = r.right - r.left, th = r.bottom - r.top;
      // Scaling to nothing would flatten the points for good, because a later fit could not spread
      // them again. They stay as they are and bounds alone takes the target.
      if (tw == 0 || th == 0) break;
      const int n = PolyCount(o.payload);
      for (int i = 0; i < n; ++i) {
        const size_t at = 20 + 8 * size_t(i);
        // An axis with no extent cannot be scaled: its points move only.
        const int64_t x = GetI32(o.payload, at), y = GetI32(o.payload, at + 4);
        SetI32(o.payload, at, int32_t(r.left + (fw ? (x - from.left) * tw / fw : 0)));
        SetI32(o.payload, at + 4, int32_t(r.top + (fh ? (y - from.top) * th / fh : 0)));
      }
      o.bounds = PolyBounds(o.payload);
      return;
    }
    case kObjBlock: {
      std::vector<uint8_t> pins = BuildBlockPins(r, &o.payload, 16, -1);
      if (pins.empty()) return;
      o.payload = std::move(pins);
      UpdateBlockBounds(o);
      return;
    }
    case kObjArc:
      if (o.payload.size() >= 32) SetRect(o.payload, 0, Ordered(r));
      o.bounds = Ordered(r);
      return;
    case kObjText:
      if (o.payload.size() >= 16) SetRect(o.payload, 0, r);
      break;
    default:
      break;
  }
  o.bounds = r;
}

ShapeRect ShapeObjectBoundsRect(const ShapeObject& o) {
  if (o.kind == kObjBlock && o.payload.size() >= 20) return GetRect(o.payload, 4);
  return o.bounds;
}

// Lines and the like can be flat, which leaves no area to hit: a level line at y = 20 is widened
// to 18 to 22.
ShapeRect ShapeObjectHitRect(const ShapeObject& o) {
  ShapeRect r = Ordered(o.bounds);
  if (o.kind == kObjCurrent || o.kind == kObjSwitch || o.kind == kObjArc || o.kind == kObjLine) {
    if (r.left == r.right) r.left -= 2, r.right += 2;
    if (r.top == r.bottom) r.top -= 2, r.bottom += 2;
  }
  return r;
}

int ShapeObjectHandleCount(const ShapeObject& o) {
  if (o.kind == kShapeRef) return 1;
  if (IsPoly(o.kind)) return PolyCount(o.payload);
  if (o.kind == kObjBlock) return BlockCount(o.payload);
  if (o.kind == kObjArc) return 4;
  return 2;
}

std::string ShapeObjectKindName(const ShapeObject& o) {
  switch (o.kind) {
    case kShapeRef: return o.group && o.group->link ? o.group->link->name : "Shape not Found";
    case kObjLine: return "LINE";
    case kObjRectangle: return "RECTANGLE";
    case kObjEllipse: return "ELLIPSE";
    case kObjArc: return "ARC";
    case kObjBlock: return "BLOCK";
    case kObjDiamond: return "DIAMOND";
    case kObjText: return "TEXT";
    case kObjPolyClosed: return "POLY CLOSED";
    case kObjPolyOpen: return "POLY OPEN";
    case kObjSevenSegment: return "SEVEN SEGMENT";
    case kObjLed: return "LED";
    case kObjSwitch: return "SWITCH";
    case kObjCurrent: return "CURRENT";
    default: return "";
  }
}

// Quarter turns come first and the mirror second, and the order matters: orientation 5 takes the
// offset (10, 0) to (0, 10) and then to (0, -10), while mirroring first would end at (0, 10).
void OrientShapeObject(ShapeObject& o, int orientation, unsigned options, double cx, double cy) {
  auto turn = [&](int32_t x, int32_t y, int32_t& outX, int32_t& outY) {
    // The offset from the centre turned as RotatePinOffset turns it.
    const double dx = x - cx, dy = y - cy;
    double tx = dx, ty = dy;
    switch (orientation & 3) {
      case 1: tx = -dy, ty = dx; break;
      case 2: tx = -dx, ty = -dy; break;
      case 3: tx = dy, ty = -dx; break;
      default: break;
    }
    if (orientation & 4) ty = -ty;
    outX = Trunc(cx + tx);
    outY = Trunc(cy + ty);
  };
  auto turnAt = [&](std::vector<uint8_t>& p, size_t at) {
    int32_t x, y;
    turn(GetI32(p, at), GetI32(p, at + 4), x, y);
    SetI32(p, at, x);
    SetI32(p, at + 4, y);
  };
  // New bounds: the old size (swapped for a quarter turn) about the turned
  // centre of the old bounds.
  const ShapeRect old = Ordered(o.bounds);
  double w = old.right - old.left, h = old.bottom - old.top;
  if (orientation & 1) std::swap(w, h);
  const double mx = (old.left + old.right) / 2.0 - cx, my = (old.top + old.bottom) / 2.0 - cy;
  double tx = mx, ty = my;
  switch (orientation & 3) {
    case 1: tx = -my, ty = mx; break;
    case 2: tx = -mx, ty = -my; break;
    case 3: tx = my, ty = -mx; break;
    default: break;
  }
  if (orientation & 4) ty = -ty;
  // The size is carried over whole and placed about the turned centre, so truncation cannot
  // stretch it as it could with two separately turned corners. A rectangle from (0, 0) to (30, 10)
  // turned once about (15, 5) becomes (10, -10) to (20, 20).
  const int32_t left = Trunc(cx + tx - w / 2), top = Trunc(cy + ty - h / 2);
  const ShapeRect turned{left, top, left + int32_t(w), top + int32_t(h)};

  switch (o.kind) {
    case kObjLine:
    case kObjCurrent: {
      ShapeRect r;
      turn(o.bounds.left, o.bounds.top, r.left, r.top);
      turn(o.bounds.right, o.bounds.bottom, r.right, r.bottom);
      o.bounds = r;
      return;
    }
    case kObjPolyClosed:
    case kObjPolyOpen: {
      const int n = PolyCount(o.payload);
      for (int i = 0; i < n; ++i) turnAt(o.payload, 20 + 8 * size_t(i));
      o.bounds = PolyBounds(o.payload);
      return;
    }
    case kObjBlock: {
      const int n = BlockCount(o.payload);
      if (o.payload.size() < 20) return;
      SetRect(o.payload, 4, turned);
      for (int i = 0; i < n; ++i) turnAt(o.payload, 20 + 12 * size_t(i) + 4);
      // The first half of the pins again on the top or left side.
      if (n >= 2) {
        const bool topBottom = turned.bottom - turned.top < turned.right - turned.left;
        const size_t a = 20, b = 20 + 12 * size_t(n / 2);
        const size_t coord = topBottom ? 8 : 4;
        if (GetI32(o.payload, a + coord) > GetI32(o.payload, b + coord)) {
          std::vector<uint8_t> first(o.payload.begin() + long(a), o.payload.begin() + long(b));
          std::vector<uint8_t> second(o.payload.begin() + long(b), o.payload.begin() + long(b + (b - a)));
          std::copy(second.begin(), second.end(), o.payload.begin() + long(a));
          std::copy(first.begin(), first.end(), o.payload.begin() + long(a + second.size()));
        }
      }
      UpdateBlockBounds(o);
      return;
    }
    case kObjArc:
      if (o.payload.size() >= 32) {
        SetRect(o.payload, 0, turned);
        turnAt(o.payload, 16);
        turnAt(o.payload, 24);
        // A mirror would reverse the arc's direction: its ends change places.
        if (orientation == 4 || orientation == 6)
          for (size_t i = 0; i < 8; ++i) std::swap(o.payload[16 + i], o.payload[24 + i]);
      }
      o.bounds = turned;
      return;
    case kObjText:
      if (o.payload.size() >= 16) SetRect(o.payload, 0, turned);
      o.bounds = turned;
      return;
    case kShapeRef:
      if (o.group) {
        OrientShapeObjects(o.group->objects, orientation, options | kOrientAll, cx, cy);
        // The stored orientation takes in the turn, the child's own first and this one after it,
        // so that PackedPayload writes the orientation the nested objects now have.
        if (options & kOrientComposeGroups)
          o.group->orientation = ComposeOrientation(orientation, o.group->orientation);
      }
      o.bounds = turned;
      return;
    default:
      o.bounds = turned;
      return;
  }
}

void OrientShapeObjects(ShapeObjectList& list, int orientation, unsigned options, double cx, double cy) {
  for (auto& o : list)
    if ((options & kOrientAll) || o->Selected()) OrientShapeObject(*o, orientation, options, cx, cy);
}

// Division truncates toward zero, so with g = 8 the values 12 to 19 give 16, 0 to 11 give 8 and
// -11 to -4 give 0. A grid of zero or less leaves v alone, which avoids dividing by zero.
int SnapToGrid(int v, int g) {
  if (g <= 0) return v;
  return g + g * ((v - g / 2) / g);
}

// A reference must stay among the kinds left alone: for it the same bit makes AddShapeObject omit
// the nested objects.
uint16_t ApplyFillMode(int16_t kind, uint16_t flags, bool solid) {
  if (kind == kShapeRef || kind == kObjPolyOpen || kind == kObjText || kind == kObjBlock || kind == kObjLine)
    return flags;
  return solid ? uint16_t(flags | kObjFilled) : uint16_t(flags & ~kObjFilled);
}

// Copies the selected objects through PackedPayload and AddShapeObject. The copies gather in a
// list of their own, so the loop does not meet them when source and destination are the same list;
// there the originals lose their selection and the copies keep it. kCopyEmptyFirst and kCopyMove
// have no effect in that case.
void CopyShapeObjects(ShapeObjectList& destination, ShapeObjectList& source, int dx, int dy, unsigned options) {
  const bool same = &destination == &source;
  if ((options & kCopyEmptyFirst) && !same) destination.clear();
  ShapeObjectList copies;
  for (size_t i = 0; i < source.size();) {
    ShapeObject& o = *source[i];
    if (!o.Selected()) {
      ++i;
      continue;
    }
    const std::vector<uint8_t> payload = PackedPayload(o);
    Shape* target = o.group ? o.group->link : nullptr;
    ShapeObject* copy = AddShapeObject(copies, payload.data(), int32_t(payload.size()), dx, dy, o.kind, o.flags,
                                       kUnpackKeepUnresolved, target);
    if (copy && o.kind == kShapeRef && o.group) {
      // The copy keeps the group's own name and orientation.
      copy->group->name = o.group->name;
    }
    if (options & kCopyMove && !same) {
      // The erase destroys o and moves the next object into slot i, so i stays.
      source.erase(source.begin() + long(i));
      continue;
    }
    if (same) o.flags &= uint16_t(~kObjSelected);
    ++i;
  }
  for (auto& c : copies) destination.push_back(std::move(c));
}

// With nothing selected r is left as it was and the result is 0, so the caller must test the
// count. Widening takes (10, 10) to (20, 20) out to (7, 7) to (24, 24).
int SelectionBounds(const ShapeObjectList& list, ShapeRect& r, bool widen) {
  int count = 0;
  for (const auto& o : list) {
    if (!o->Selected()) continue;
    const ShapeRect h = ShapeObjectHitRect(*o);
    if (!count) r = h;
    else r = {std::min(r.left, h.left), std::min(r.top, h.top), std::max(r.right, h.right), std::max(r.bottom, h.bottom)};
    ++count;
  }
  if (count && widen) r = {r.left - 3, r.top - 3, r.right + 4, r.bottom + 4};
  return count;
}

int SetShapeSelection(ShapeObjectList& list, bool select) {
  int changed = 0;
  for (auto& o : list)
    if (o->Selected() != select) {
      o->flags ^= kObjSelected;
      ++changed;
    }
  return changed;
}

// Turns 3 and 1 undo each other. Value 6 is a half turn and then the mirror, so (10, 5) goes to
// (-10, -5) and then to (-10, 5). An unknown command gives 0, which turns nothing.
int TurnOrientation(unsigned command) {
  switch (command) {
    case 17209: return 3;   // Rotate: a quarter counter-clockwise on screen
    case 17210: return 4;   // Flip X
    case 17211: return 6;   // Flip Y
    case 2300: return 1;    // Rotate back
    default: return 0;
  }
}

}  // namespace kv
