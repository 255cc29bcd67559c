// Drawing primitives of graphic objects: arrowhead geometry, the handle
// sets of each object kind, hit regions, line widths, and objects drawn by
// their style (read back by pixels).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "schematic/graphic_objects.h"
#include "schematic/primitives.h"
#include "ui/draw_context.h"

namespace kv {
namespace {

using namespace kv::platform;

TEST(Primitives, ArrowHeadOfSizeFour) {
  // A horizontal line to the tip (100, 50): the base lies 8 before the tip
  // and the barbs 4 to either side of it.
  CPoint p[3];
  ArrowHeadPoints(0, 50, 100, 50, 4, p);
  EXPECT_EQ(p[0], (CPoint{100, 50}));
  EXPECT_EQ(p[1].x, 92);
  EXPECT_EQ(p[2].x, 92);
  EXPECT_EQ(std::abs(p[1].y - p[2].y), 8);
  // A vertical segment and a zero-length one divide by no zero.
  ArrowHeadPoints(10, 0, 10, 40, 4, p);
  EXPECT_EQ(p[1].y, 32);
  EXPECT_EQ(std::abs(p[1].x - p[2].x), 8);
  ArrowHeadPoints(10, 10, 10, 10, 4, p);
  EXPECT_EQ(p[0], (CPoint{10, 10}));
}

TEST(Primitives, HandleSetsOfEachKind) {
  CPoint pts[8];
  const CRect box{10, 20, 50, 60};
  EXPECT_EQ(HandlePoints(box, kHandlesAll, pts), 8);
  EXPECT_EQ(HandlePoints(box, kHandlesDiamond, pts), 4);
  EXPECT_EQ(pts[0], (CPoint{30, 20}));  // the top middle
  EXPECT_EQ(HandlePoints(box, kHandlesEnds, pts), 2);
  EXPECT_EQ(pts[0], (CPoint{10, 20}));
  EXPECT_EQ(pts[1], (CPoint{50, 60}));
  EXPECT_EQ(HandlePoints(box, kHandlesEnds | kHandlesOutward, pts), 2);
  EXPECT_EQ(pts[0], (CPoint{7, 17}));
  EXPECT_EQ(pts[1], (CPoint{53, 63}));
  // Codes the hit tests return, in table order.
  EXPECT_EQ(kHandleTable[0].code, 0x500);
  EXPECT_EQ(kHandleTable[4].code, 0xA00);
}

TEST(Primitives, HitRegionsAndLineWidths) {
  CRgn region;
  AddRectToRegion(region, {10, 10, 20, 20});
  EXPECT_TRUE(region.PtInRegion(7, 7));
  EXPECT_FALSE(region.PtInRegion(5, 5));
  AddRectToRegion(region, {100, 10, 110, 20});
  EXPECT_TRUE(region.PtInRegion(112, 22));
  EXPECT_TRUE(region.PtInRegion(15, 15));
  CDC dc;
  DrawContext screen;
  screen.Attach(&dc);
  EXPECT_EQ(ScaleLineWidth(screen, 0, false), 1);
  EXPECT_EQ(ScaleLineWidth(screen, -3, true), 1);
  EXPECT_EQ(ScaleLineWidth(screen, 3, false), 3);
}

class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef KV_NATIVE_BACKEND
    GTEST_SKIP() << "objects are drawn by the native backend";
#endif
    CreateAppPalette();
    InitColorTable();
  }
  PixelImage DrawObject(unsigned kind, CRect rect, DrawStyle style, uint8_t selection = 0, uint16_t flags = 0) {
    PixelImage image(120, 100);
    CDC dc;
    EXPECT_TRUE(dc.AttachImage(image));
    DrawContext context;
    context.Attach(&dc);
    GraphicStyle g;
    g.style = style;
    g.rect = rect;
    g.flags = uint16_t(kind << 8 | flags);
    g.selection = selection;
    g.highlight = 9;
    g.Draw(context);
    dc.Detach();
    return image;
  }
  static uint32_t Word(int c) { return PixelImage::FromColor(GetColorState().rows[c].rgb); }
};

TEST_F(Objects, RectangleEllipseAndDiamondByTheirStyle) {
  DrawStyle blue;
  blue.colour = 12;
  // A rectangle from (10,10) to (40,30) covers (10,10)-(41,31).
  PixelImage r = DrawObject(3, {10, 10, 40, 30}, blue);
  EXPECT_EQ(r.Pixel(10, 20), Word(12));
  EXPECT_EQ(r.Pixel(40, 20), Word(12));
  EXPECT_EQ(r.Pixel(25, 30), Word(12));
  EXPECT_EQ(r.Pixel(25, 20), Word(15));  // no fill (74)
  DrawStyle filled = blue;
  filled.fillColour = 11;
  r = DrawObject(3, {10, 10, 40, 30}, filled);
  EXPECT_EQ(r.Pixel(25, 20), Word(11));
  // Round corners: quarters of a 24-unit ellipse, the edges straight between them.
  PixelImage round = DrawObject(3, {10, 10, 60, 50}, blue, 0, kObjectRoundCorners);
  EXPECT_EQ(round.Pixel(10, 10), Word(15));
  EXPECT_EQ(round.Pixel(12, 12), Word(15));
  EXPECT_EQ(round.Pixel(35, 10), Word(12));
  EXPECT_EQ(round.Pixel(10, 30), Word(12));
  EXPECT_EQ(round.Pixel(60, 30), Word(12));
  EXPECT_EQ(r.Pixel(10, 10), Word(12));  // a plain rectangle keeps its corner
  // A hatch fills only its lines.
  DrawStyle hatched = filled;
  hatched.fillPattern = 1;  // vertical
  r = DrawObject(3, {10, 10, 40, 30}, hatched);
  int lines = 0;
  for (int x = 12; x < 38; ++x) lines += r.Pixel(x, 20) == Word(11);
  EXPECT_GT(lines, 1);
  EXPECT_LT(lines, 10);
  // A selected diamond shows four handles in the highlight colour.
  PixelImage d = DrawObject(4, {20, 20, 60, 60}, blue, 1);
  EXPECT_EQ(d.Pixel(40, 20), Word(9));
  EXPECT_EQ(d.Pixel(60, 40), Word(9));
  EXPECT_NE(d.Pixel(20, 20), Word(9));  // no corner handles
  // A line with a filled arrowhead at its second end.
  DrawStyle line = blue;
  PixelImage a = DrawObject(1, {10, 50, 100, 50}, line);
  EXPECT_EQ(a.Pixel(50, 50), Word(12));
  EXPECT_EQ(a.Pixel(95, 52), Word(15));  // no arrowhead without flag bits
}

}  // namespace
}  // namespace kv
