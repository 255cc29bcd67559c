// Shapes unpacked into objects and packed back, and the object operations
// the shape editor builds on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/shape_objects.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

using ShapeObjects = LibraryFixture;

// Checks that shape data survives the trip from packed bytes to a list of editable objects and
// back, and that the operations on those objects give exact coordinates. The round-trip tests run
// over the whole first shape library through one helper that unpacks, optionally edits, and packs
// again; the others build small shapes by hand and compare rectangles and payload fields.
// Unpacking replaces what a list held, so several tests reuse one list for successive shapes.
ShapeLibrary& Standard() { return *Libraries().shapeLibraries[0]; }

// Unpacked at the editor's origin and packed back, as the editor does.
std::vector<uint8_t> Repacked(const Shape& s, const std::function<void(ShapeObjectList&)>& edit = {}) {
  ShapeObjectList list;
  // The offset of 32 has to be taken out again while packing, or neither bytes nor bounds could
  // match; tests that unpack at 0, 0 pass false to the packing instead.
  UnpackShapeObjects(list, s, 32, 32, kUnpackKeepUnresolved);
  if (edit) edit(list);
  Shape copy;
  copy.CopyData(s);
  PackShapeObjects(copy, list, true);
  EXPECT_TRUE(list.empty());
  // Callers get only the bytes back, so the rectangle that packing computes is compared here.
  EXPECT_EQ(copy.bounds, s.bounds) << s.name;
  return copy.data;
}

// Turns the selected objects about the centre of their common bounds, so something must be
// selected first. The bounds are taken afresh on each call, and dividing by 2.0 keeps the half
// unit when a sum of two sides is odd.
void Turn(ShapeObjectList& list, unsigned command) {
  ShapeRect r;
  ASSERT_GT(SelectionBounds(list, r, false), 0);
  OrientShapeObjects(list, TurnOrientation(command), kOrientComposeGroups, (r.left + r.right) / 2.0,
                     (r.top + r.bottom) / 2.0);
}

TEST_F(ShapeObjects, EveryShippedShapeUnpacksAndPacksToTheSameBytes) {
  // Without this check an empty library would let the loop pass with nothing compared.
  ASSERT_GT(Standard().shapes.size(), 40u);
  for (const auto& s : Standard().shapes) EXPECT_EQ(Repacked(*s), s->data) << s->name;
}

TEST_F(ShapeObjects, TurnsAndFlipsUndoneGiveTheSameBytes) {
  // Each turn followed by the one the editor's undo does.
  const unsigned pairs[][2] = {{17209, 2300}, {2300, 17209}, {17210, 17210}, {17211, 17211}};
  for (const auto& s : Standard().shapes)
    for (const auto& p : pairs) {
      const auto bytes = Repacked(*s, [&](ShapeObjectList& list) {
        // A shape without objects has no selection bounds, and the assertion in Turn would fail.
        if (list.empty()) return;
        SetShapeSelection(list, true);
        Turn(list, p[0]);
        Turn(list, p[1]);
      });
      EXPECT_EQ(bytes, s->data) << s->name << " " << p[0];
    }
}

TEST_F(ShapeObjects, ARotatedRectangleKeepsItsCentreAndSwapsItsSides) {
  ShapeBuilder b;
  b.AddRect(kObjRectangle, {40, 40, 80, 60});
  b.AddRect(kObjLine, {40, 40, 80, 40});
  Shape s;
  b.Finish(s);
  ShapeObjectList list;
  UnpackShapeObjects(list, s, 0, 0, 0);
  // About (60, 50) the 40 by 20 rectangle becomes 20 by 40: half sides of 10 and 20 give 50 to 70
  // across and 30 to 70 down.
  OrientShapeObject(*list[0], TurnOrientation(17209), 0, 60, 50);
  EXPECT_EQ(list[0]->bounds, (ShapeRect{50, 30, 70, 70}));
  // Rotate turns a quarter counter-clockwise on screen (y down): the left
  // end of a line goes to the bottom.
  OrientShapeObject(*list[1], TurnOrientation(17209), 0, 60, 50);
  // The start (40, 40) goes to (50, 70) and the end (80, 40) to (50, 30). A line's bounds keep
  // start and end in order, so top may exceed bottom; sorting them would lose its direction.
  EXPECT_EQ(list[1]->bounds, (ShapeRect{50, 70, 50, 30}));
  OrientShapeObject(*list[1], TurnOrientation(17210), 0, 60, 50);
  EXPECT_EQ(list[1]->bounds, (ShapeRect{50, 30, 50, 70}));
}

TEST_F(ShapeObjects, PackingEdgeCases) {
  // Last object removed: no data and an empty rectangle.
  Shape s;
  ShapeBuilder b;
  b.AddRect(kObjLine, {10, 20, 50, 20});
  b.Finish(s);
  ShapeObjectList list;
  UnpackShapeObjects(list, s, 0, 0, 0);
  PackShapeObjects(s, list, false);
  EXPECT_EQ(s.bounds, (ShapeRect{10, 20, 50, 21})) << "a horizontal line is one unit high";
  UnpackShapeObjects(list, s, 0, 0, 0);
  list.clear();
  PackShapeObjects(s, list, false);
  EXPECT_TRUE(s.data.empty());
  EXPECT_EQ(s.bounds, ShapeRect{});

  // Records of kinds that are never made are passed over; the next is read.
  std::vector<uint8_t> data = {3, 0};
  // Appends one record: a 16-bit kind, two zero bytes, a 32-bit little-endian payload length, then
  // the payload. The 3 at the start of the data matches the three records added below.
  auto record = [&](int16_t kind, std::vector<uint8_t> payload) {
    const int32_t n = int32_t(payload.size());
    for (int v : {int(kind) & 0xff, (int(kind) >> 8) & 0xff, 0, 0, n & 0xff, n >> 8, 0, 0}) data.push_back(uint8_t(v));
    data.insert(data.end(), payload.begin(), payload.end());
  };
  record(-18, std::vector<uint8_t>(12, 0));
  record(-8, std::vector<uint8_t>(16, 0));
  record(kObjEllipse, {1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0});
  Shape odd;
  odd.data = data;
  UnpackShapeObjects(list, odd, 0, 0, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->kind, kObjEllipse);
  EXPECT_EQ(list[0]->bounds, (ShapeRect{1, 2, 9, 7}));
}

TEST_F(ShapeObjects, NestedShapesAreUnpackedWhereTheyAreDrawn) {
  Shape inner;
  inner.name = "Inner";
  ShapeBuilder ib;
  ib.AddRect(kObjRectangle, {0, 0, 40, 16});
  ib.Finish(inner);
  Shape outer;
  ShapeBuilder ob;
  // Orientation 1 swaps the sides of the 40 by 16 inner shape, so at corner (100, 100) it covers
  // 100 to 116 across and 100 to 140 down.
  ob.AddReference("Inner", 100, 100, 1, &inner);
  ob.Finish(outer);
  outer.links.push_back({2, &inner});
  ShapeObjectList list;
  UnpackShapeObjects(list, outer, 0, 0, 0);
  ASSERT_EQ(list.size(), 1u);
  ShapeObject& ref = *list[0];
  EXPECT_EQ(ref.bounds, (ShapeRect{100, 100, 116, 140}));
  ASSERT_EQ(ref.group->objects.size(), 1u);
  EXPECT_EQ(ShapeObjectHitRect(*ref.group->objects[0]), (ShapeRect{100, 100, 116, 140}));
  EXPECT_EQ(ShapeObjectKindName(ref), "Inner");
  // Moving a reference must move the objects of its group too, or hit testing would still use the
  // old place.
  OffsetShapeObject(ref, 10, -5);
  EXPECT_EQ(ShapeObjectHitRect(*ref.group->objects[0]), (ShapeRect{110, 95, 126, 135}));
  // Packed back as a reference at its new corner, orientation kept.
  PackShapeObjects(outer, list, false);
  ShapeObjectList again;
  outer.links = {{2, &inner}};
  UnpackShapeObjects(again, outer, 0, 0, 0);
  EXPECT_EQ(again[0]->bounds, (ShapeRect{110, 95, 126, 135}));
  EXPECT_EQ(again[0]->group->orientation, 1);
  // Unresolved: dropped, unless kept by name.
  outer.links.clear();
  UnpackShapeObjects(again, outer, 0, 0, 0);
  EXPECT_TRUE(again.empty());
  UnpackShapeObjects(again, outer, 0, 0, kUnpackKeepUnresolved);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(ShapeObjectKindName(*again[0]), "Shape not Found");
  // The name follows 16 bytes of payload, so the unresolved reference still carries "Inner" when
  // packed.
  EXPECT_EQ(PackedPayload(*again[0])[16], 'I');
}

TEST_F(ShapeObjects, BlockPins) {
  // 40 wide, 24 high: pins on top and bottom, 16 apart, plain lines; the
  // first pin end (27, 3) snaps to (24, 8), the last (60, 52) to (64, 56).
  auto p = BuildBlockPins({16, 16, 56, 40}, nullptr, 16, -1);
  ASSERT_FALSE(p.empty());
  ShapeObjectList list;
  ShapeObject* block = AddShapeObject(list, p.data(), int32_t(p.size()), 0, 0, kObjBlock, 0, 0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(ShapeObjectHandleCount(*block), 4);
  struct Pin { int style, x, y; };
  const Pin expected[] = {{4, 24, 8}, {4, 40, 8}, {4, 24, 56}, {4, 40, 56}};
  // Pin entries are 12 bytes each from offset 20, with the style first, x at +4 and y at +8. The
  // top row comes first, then the bottom one, each from left to right.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PayloadI16(p.data(), 20 + 12 * i), expected[i].style);
    EXPECT_EQ(PayloadI32(p.data(), 24 + 12 * i), expected[i].x);
    EXPECT_EQ(PayloadI32(p.data(), 28 + 12 * i), expected[i].y);
  }
  EXPECT_EQ(block->bounds, (ShapeRect{16, 8, 56, 56}));
  // Higher than wide: left and right; styles of the old block kept.
  p[20] = kPinInv;
  // 24 wide and 48 high gives three pins on each side, hence the count of 6 at offset 0. Writing
  // the single byte p[20] is enough to change the first style, since its high byte is already 0.
  auto q = BuildBlockPins({16, 16, 40, 64}, &p, 16, -1);
  EXPECT_EQ(PayloadI16(q.data(), 0), 6);
  EXPECT_EQ(PayloadI16(q.data(), 20), kPinInv);
  EXPECT_EQ(PayloadI32(q.data(), 24), 8);
  EXPECT_EQ(PayloadI32(q.data(), 28), 24);
  EXPECT_TRUE(BuildBlockPins({16, 16, 20, 20}, nullptr, 16, -1).empty());
}

TEST_F(ShapeObjects, SnapFitAndFill) {
  struct Case { int v, g, snapped; };
  const Case cases[] = {{0, 8, 8}, {3, 8, 8}, {-3, 8, 8}, {4, 8, 8}, {12, 8, 16}, {11, 8, 8}, {20, 8, 24},
                        {-12, 8, -8}, {100, 32, 96}, {113, 32, 128}};
  // The result is the nearest multiple, halves going up (12 gives 16, -12 gives -8), but never
  // zero: 0, 3 and -3 all give one full grid step, 8.
  for (const Case& c : cases) EXPECT_EQ(SnapToGrid(c.v, c.g), c.snapped) << c.v << " " << c.g;

  ShapeBuilder b;
  b.AddPoly(kObjPolyClosed, {{0, 0}, {10, 0}, {10, 20}});
  Shape s;
  b.Finish(s);
  ShapeObjectList list;
  UnpackShapeObjects(list, s, 0, 0, 0);
  // The 10 by 20 bounds become 20 by 10, so x doubles and y halves: the second point's x is 100 +
  // 10 * 2 = 120, the third point's y 100 + 20 / 2 = 110.
  FitShapeObjectToRect(*list[0], {100, 100, 120, 110});
  EXPECT_EQ(list[0]->bounds, (ShapeRect{100, 100, 120, 110}));
  EXPECT_EQ(PayloadI32(list[0]->payload.data(), 28), 120);
  EXPECT_EQ(PayloadI32(list[0]->payload.data(), 40), 110);

  EXPECT_EQ(ApplyFillMode(kObjLine, 0, true), 0);
  EXPECT_EQ(ApplyFillMode(kObjText, 0, true), 0);
  // The other bits of the flags must survive setting the fill.
  EXPECT_EQ(ApplyFillMode(kObjRectangle, 1, true), 1 | kObjFilled);
  EXPECT_EQ(ApplyFillMode(kObjEllipse, kObjFilled, false), 0);
}

TEST_F(ShapeObjects, CopyWithinTheListDuplicatesAndMoveEmptiesTheSource) {
  ShapeBuilder b;
  b.AddRect(kObjRectangle, {0, 0, 10, 10});
  b.AddRect(kObjEllipse, {20, 20, 30, 30});
  Shape s;
  b.Finish(s);
  ShapeObjectList list, clip;
  UnpackShapeObjects(list, s, 0, 0, 0);
  list[1]->flags |= kObjSelected;
  // The copy is appended and takes over the selection, so the move below takes just the copy and
  // leaves the two originals.
  CopyShapeObjects(list, list, 5, 5, 0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[1]->Selected());
  EXPECT_TRUE(list[2]->Selected());
  EXPECT_EQ(list[2]->bounds, (ShapeRect{25, 25, 35, 35}));
  CopyShapeObjects(clip, list, -25, -25, kCopyEmptyFirst | kCopyMove);
  EXPECT_EQ(list.size(), 2u);
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0]->bounds, (ShapeRect{0, 0, 10, 10}));
}

}  // namespace
}  // namespace kv::test
