// The schematic window's geometry by tables: pane rectangles after the
// split commands, split positions near the edges, pixel and grid mapping,
// the zoom steps, scroll ranges and centring; extents and hit tests of
// wires, parts, graphic objects and texts.
#include <gtest/gtest.h>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/shape.h"
#include "platform/dc.h"
#include "schematic/extents.h"
#include "schematic/view_geometry.h"
#include "ui/draw_context.h"

namespace kv {
namespace {

using platform::CPoint;
using platform::CRect;

// Panes are numbered 0 top right, 1 top left, 2 bottom left and 3 bottom right, so an unsplit
// window with both splits at 0 has pane 3 alone. Each row is checked twice, through PaneRect and
// through PaneExists, and the two must agree on which panes are there.
TEST(Panes, RectanglesAfterTheSplitCommands) {
  // A client of 400 x 300 and 16-pixel bars; the splits the commands set:
  // none, Split Horizontal (x pushed out, y half), Split Vertical (x half, y
  // pushed out) and both inside.
  const CRect client{0, 0, 400, 300};
  // An empty rectangle stands for an absent pane; the loop below derives the expected PaneExists
  // result from it.
  const CRect none{};
  const struct {
    const char* name;
    int splitX, splitY;
    // A far edge is the client size less the bar plus one: 400 - 16 + 1 = 385 and 300 - 16 + 1 =
    // 285. At a split of 150 the upper pane ends at 150 - 16 = 134 and the lower one starts at 150
    // + 5 = 155.
    CRect pane[4];
  } kCases[] = {
      {"no split", 0, 0, {none, none, none, {0, 0, 385, 285}}},
      {"split horizontal", 400, 150, {none, {0, 0, 385, 134}, {0, 155, 385, 285}, none}},
      {"split vertical", 200, 300, {{205, 0, 385, 285}, {0, 0, 184, 285}, none, none}},
      {"both", 200, 150, {{205, 0, 385, 134}, {0, 0, 184, 134}, {0, 155, 184, 285}, {205, 155, 385, 285}}},
      {"near the edge", 390, 290, {none, {0, 0, 385, 285}, none, none}},  // pushed out of the window
  };
  for (const auto& c : kCases) {
    PaneGeometry g{client, c.splitX, c.splitY, 16, false};
    for (int pane = 0; pane < kPaneCount; ++pane) {
      EXPECT_EQ(PaneRect(g, pane), c.pane[pane]) << c.name << " pane " << pane;
      EXPECT_EQ(PaneExists(g, pane), !c.pane[pane].IsRectEmpty()) << c.name << " pane " << pane;
    }
    // Indexes just outside the four panes must be answered with false.
    EXPECT_FALSE(PaneExists(g, -1));
    EXPECT_FALSE(PaneExists(g, 4));
  }
  // The same unsplit geometry has pane 3 in the first row of the table; only the last field
  // differs here, and it takes the pane away.
  PaneGeometry iconic{client, 0, 0, 16, true};
  EXPECT_FALSE(PaneExists(iconic, 3));
  PaneGeometry both{client, 200, 150, 16, false};
  // LastPane gives the highest index that exists, not a count: 3 with both splits, but 2 for the
  // horizontal split below, where only panes 1 and 2 exist.
  EXPECT_EQ(LastPane(both), 3);
  EXPECT_EQ(PaneFromPoint(both, {10, 10}), 1);
  EXPECT_EQ(PaneFromPoint(both, {300, 200}), 3);
  EXPECT_EQ(PaneFromPoint(both, {202, 10}), -1);  // on the split bar
  PaneGeometry horizontal{client, 400, 150, 16, false};
  EXPECT_EQ(LastPane(horizontal), 2);
}

// With a bar of 16 and a size of 400, a split stays where it is from 32 to 368, both ends
// included, which is two bars from either edge. Below that it becomes 0, and above it twice the
// size, 800, which lies well outside the window.
TEST(Panes, SplitPositionsNearTheEdges) {
  const struct {
    int value, size, expected;
  } kCases[] = {
      {31, 400, 0}, {32, 400, 32}, {368, 400, 368}, {369, 400, 800}, {200, 400, 200},
  };
  for (const auto& c : kCases) EXPECT_EQ(ClampSplit(c.value, c.size, 16), c.expected) << c.value;
}

// A grid step is 8 document units and the scale is document units per pixel, so pixel 40 at scale
// 2 is 80 units, grid point 10. Scroll positions are in document units too: 800 puts grid point
// 100 at the pane's origin. DocToPane is checked as the inverse on exact points only, since
// PaneToDoc rounds.
TEST(Mapping, PixelsAndGridPoints) {
  const struct {
    CPoint pixel;
    int scrollX, scrollY;
    double scale;
    CPoint grid;
  } kCases[] = {
      {{0, 0}, 0, 0, 1, {0, 0}},
      {{80, 160}, 0, 0, 1, {10, 20}},
      {{83, 164}, 0, 0, 1, {10, 21}},  // 20.5 rounds away from zero
      {{40, 80}, 0, 0, 2, {10, 20}},
      {{160, 320}, 0, 0, 0.5, {10, 20}},
      {{0, 0}, 800, 1600, 1, {100, 200}},
      {{30, 30}, 0, 0, 8.0 / 3, {10, 10}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PaneToDoc(c.pixel, c.scrollX, c.scrollY, c.scale), c.grid) << c.pixel.x << " at " << c.scale;
  }
  EXPECT_EQ(DocToPane({10, 20}, 0, 0, 1), (CPoint{80, 160}));
  EXPECT_EQ(DocToPane({10, 20}, 0, 0, 0.5), (CPoint{160, 320}));
  EXPECT_EQ(DocToPane({100, 200}, 800, 1600, 1), (CPoint{0, 0}));
  EXPECT_EQ(DocToPane({10, 10}, 0, 0, 8.0 / 3), (CPoint{30, 30}));
}

// Zooming in lowers the scale, because fewer document units then fall on a pixel. The table runs
// from 8 at index 0 down to 0.25 at index 8, so zooming in raises the index. A scale not in the
// table goes to 1 in either direction instead of to its nearest neighbour.
TEST(Mapping, ZoomStepsThroughTheTable) {
  const struct {
    double from;
    bool in;
    double to;
  } kCases[] = {
      {1, true, 2.0 / 3}, {2.0 / 3, true, 0.5}, {0.5, true, 0.25}, {0.25, true, 0.25},  // clamped
      {1, false, 4.0 / 3}, {4.0 / 3, false, 2}, {2, false, 8.0 / 3}, {8.0 / 3, false, 4}, {4, false, 8},
      {8, false, 8}, {1.5, true, 1}, {1.5, false, 1},  // off the table: 1
  };
  for (const auto& c : kCases) EXPECT_DOUBLE_EQ(NextZoomScale(c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
  EXPECT_EQ(ZoomIndexFromScale(8), 0);
  EXPECT_EQ(ZoomIndexFromScale(0.25), 8);
  EXPECT_EQ(ZoomIndexFromScale(1.5), kZoomIndexOne);
}

TEST(Mapping, ScrollRangeAndCentring) {
  EXPECT_EQ(ScrollMaximum(100), 2400);
  // The point's document position less half the view: 100 * 8 - 400 / 2 = 600. At scale 0.5 the
  // view covers half as many units, so the next line takes off only 100.
  EXPECT_EQ(CentringScroll(100, 400, 1), 600);
  EXPECT_EQ(CentringScroll(100, 400, 0.5), 700);
  EXPECT_EQ(CentringScroll(10, 400, 1), 0);  // clamped at 0
  // Half of 401 pixels at 2/3 is about 133.67 units; the expected value takes off 133, so rounding
  // that half up to 134 would fail.
  EXPECT_EQ(CentringScroll(100, 401, 2.0 / 3), 800 - 133);
}

class Extents : public ::testing::Test {
 protected:
  // Coordinates are in grid points. The weight is set to 0 so that a new item's default width
  // cannot affect the expected rectangles; a test that needs a width sets it on the returned
  // reference, which refers to an item owned by doc.
  SchematicItem& Add(int16_t kind, int x1, int y1, int x2, int y2) {
    SchematicItem* it = doc.NewItem(kind);
    it->x1 = x1;
    it->y1 = y1;
    it->x2 = x2;
    it->y2 = y2;
    it->style.weight = 0;
    return *it;
  }
  CircuitDocument doc;
};

// Items are placed in grid points while shapes and extents use document units, 8 to the grid step.
// The part at (10, 10) thus has its origin at (80, 80), and its shape, 48 wide and 6 to either
// side, gives {80, 74, 128, 86}. The turned parts rotate that same box about the origin.
TEST_F(Extents, OfWiresPartsAndObjects) {
  Shape shape;
  ShapeBuilder b;
  b.AddRect(kObjLine, {0, 0, 48, 0});
  b.AddRect(kObjRectangle, {12, -6, 36, 6});
  b.Finish(shape);
  ComponentDef def;
  def.ShapeRef = &shape;
  def.Pins.resize(2);
  // Six grid steps are 48 units, so the second pin lies at the end of the shape's line.
  def.Pins[1].X = 6;
  SchematicItem& part0 = Add(kItemPart, 10, 10, 10, 10);
  part0.def = &def;
  SchematicItem& part2 = Add(kItemPart, 10, 10, 10, 10);
  part2.def = &def;
  part2.orientation = 2;
  SchematicItem& part1 = Add(kItemPart, 10, 10, 10, 10);
  part1.def = &def;
  part1.orientation = 1;
  SchematicItem& bare = Add(kItemPart, 10, 10, 10, 10);
  SchematicItem& wire = Add(kItemWire, 10, 10, 10, 20);
  // The ends are given in reverse on purpose: the extent must be ordered first, {8, 8, 16, 24},
  // and then grown by 4 / 2 = 2 on each side.
  SchematicItem& thick = Add(kItemObject, 2, 3, 1, 1);
  thick.style.weight = 4;
  const struct {
    const char* name;
    SchematicItem* item;
    CRect extent;
  } kCases[] = {
      {"part", &part0, {80, 74, 128, 86}},
      {"part turned 180", &part2, {32, 74, 80, 86}},
      {"part turned 90", &part1, {74, 80, 86, 128}},
      {"part without shape", &bare, {80, 60, 180, 80}},
      {"wire (width 0 widened)", &wire, {78, 80, 83, 160}},
      {"object grown by half its weight", &thick, {6, 6, 18, 26}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ItemExtent(*c.item), c.extent) << c.name;
  // The cache holds until the item is marked stale.
  wire.x2 = 30;
  // The wire is now horizontal, yet the next check still expects the vertical box cached by the
  // loop above. Code that moves an item therefore has to set extentStale itself.
  wire.y2 = 10;
  EXPECT_EQ(ItemExtent(wire), (CRect{78, 80, 83, 160}));
  wire.extentStale = true;
  EXPECT_EQ(ItemExtent(wire), (CRect{80, 78, 240, 83}));
}

// Several points lie inside an item's bounding box but off its drawn line, so testing the extent
// alone would fail. The diagonal wire runs from (80, 80) to (160, 160), which leaves (155, 85) in
// its box but far from the line. The diamond's corners are the middles of the box's sides, which
// puts (100, 100) halfway along its upper left edge.
TEST_F(Extents, HitTests) {
  SchematicItem& diagonal = Add(kItemWire, 10, 10, 20, 20);
  SchematicItem& rising = Add(kItemWire, 10, 20, 20, 10);
  SchematicItem& open = Add(kItemObject, 10, 10, 20, 20);
  // The graphic's kind is held in styleBits from bit 8 upwards.
  open.styleBits = kGraphicRectangle << 8;
  SchematicItem& filled = Add(kItemObject, 10, 10, 20, 20);
  filled.styleBits = kGraphicRectangle << 8;
  filled.style.fillColour = 3;
  SchematicItem& diamond = Add(kItemObject, 10, 10, 20, 20);
  diamond.styleBits = kGraphicDiamond << 8;
  SchematicItem& part = Add(kItemPart, 10, 10, 10, 10);
  const struct {
    const char* name;
    SchematicItem* item;
    CPoint p;
    bool hit;
  } kCases[] = {
      {"on a diagonal wire", &diagonal, {120, 121}, true},
      {"near the other corner", &diagonal, {155, 85}, false},
      {"rising wire", &rising, {120, 120}, true},
      {"rising wire off the line", &rising, {85, 85}, false},
      {"open rectangle middle", &open, {120, 120}, false},
      {"open rectangle edge", &open, {82, 120}, true},
      {"filled rectangle middle", &filled, {120, 120}, true},
      {"outside", &filled, {300, 120}, false},
      {"open diamond edge", &diamond, {100, 100}, true},
      {"open diamond middle", &diamond, {120, 120}, false},
      {"part anywhere in its extent", &part, {150, 70}, true},
  };
  for (const auto& c : kCases) EXPECT_EQ(ItemHitTest(*c.item, c.p), c.hit) << c.name;
  // The box around the point reaches 3 up and left, 2 down and right.
  EXPECT_TRUE(HitTestLine({50, 53}, 0, 50, 100, 50));
  // From y = 54 the box reaches up only to 51 and misses the line at 50; from 53 it just touches.
  EXPECT_FALSE(HitTestLine({50, 54}, 0, 50, 100, 50));
  EXPECT_TRUE(HitTestLine({50, 48}, 0, 50, 100, 50));
  EXPECT_FALSE(HitTestLine({50, 47}, 0, 50, 100, 50));
}

// An attribute's offset is in document units and is added to the part's scaled position: 10 * 8 +
// 16 = 96 and 20 * 8 - 16 = 144.
TEST(TextExtents, AttributeAndGridTextRectangles) {
  platform::CDC dc;
  DrawContext context;
  context.Attach(&dc);
  SchematicItem part;
  part.x1 = 10;
  part.y1 = 20;
  Attribute& a = part.SetAttr(kAttrPart, "R1");
  a.flags = kAttrShowValue;
  a.offsetX = 16;
  a.offsetY = -16;
  std::string shown;
  CRect r = AttributeTextRect(part, a, context, &shown);
  EXPECT_EQ(shown, "R1");
  EXPECT_EQ(r.TopLeft(), (CPoint{96, 144}));
  EXPECT_EQ(r.Width(), context.TextWidth("R1"));
  // This replaces the flags, so kAttrShowValue is gone and the rectangle must come back empty.
  a.flags = kAttrTemporary;  // shows nothing
  EXPECT_TRUE(AttributeTextRect(part, a, context).IsRectEmpty());

  GridText text;
  text.x = 10;
  text.y = 10;
  text.text = "=2*R";
  text.evaluated = std::string("2k");
  // The leading "=" of the formula is dropped and the result appended after a new one; without a
  // result the text is shown as typed.
  EXPECT_EQ(GridTextShown(text), "2*R=2k");
  text.evaluated.clear();
  EXPECT_EQ(GridTextShown(text), "=2*R");
  const CRect plain = GridTextBounds(text, context);
  text.marks = 1;
  const CRect selected = GridTextBounds(text, context);
  // A marked text's box grows unevenly, by 6 to the left and top and by 7 to the right and bottom.
  EXPECT_EQ(selected, (CRect{plain.left - 6, plain.top - 6, plain.right + 7, plain.bottom + 7}));
  EXPECT_EQ(plain.bottom, 80);  // the text stands on its point
  EXPECT_EQ(plain.left, 80);
}

}  // namespace
}  // namespace kv
