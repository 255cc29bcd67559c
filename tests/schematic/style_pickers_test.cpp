// The line and fill style pickers: the order of their entries and the
// selection they start with, the pens of line patterns, and the samples
// each entry draws (read back by pixels).
#include <gtest/gtest.h>

#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "schematic/primitives.h"
#include "schematic/style_pickers.h"
#include "ui/draw_context.h"

namespace kv {
namespace {

using namespace kv::platform;

std::vector<int> Codes(const CStyleCombo& c) {
  std::vector<int> out;
  for (int i = 0; i < c.GetCount(); ++i) out.push_back(int(c.GetItemData(i)));
  return out;
}

TEST(StylePickers, EntriesAndTheirFirstSelection) {
  CFillPatternCombo fill;
  fill.FillFillPatterns(kFillSolid);
  EXPECT_EQ(Codes(fill), (std::vector<int>{10, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(fill.GetCurSel(), 0);
  fill.FillFillPatterns(0);
  EXPECT_EQ(fill.GetCurSel(), 1);
  EXPECT_EQ(fill.GetFillPattern(), 0);
  fill.FillFillPatterns(42);  // no such entry: the first
  EXPECT_EQ(fill.GetFillPattern(), kFillSolid);
  EXPECT_EQ(fill.GetCount(), 7);  // filled afresh, not appended
  CLinePatternCombo line;
  line.FillLinePatterns(3);
  EXPECT_EQ(Codes(line), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(line.GetCurSel(), 3);
  line.FillLinePatterns(-1);
  EXPECT_EQ(line.GetCurSel(), -1);
  EXPECT_EQ(line.GetFillPattern(), -1);
  line.FillLinePatterns(7);
  EXPECT_EQ(line.GetCurSel(), 0);
  CLineEndCombo ends;
  ends.FillLineEnds(kLineEndOpenArrow);
  EXPECT_EQ(Codes(ends), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ends.GetCurSel(), 2);
  EXPECT_GT(ends.ItemHeight(), 8);
}

TEST(StylePickers, PensOfLinePatterns) {
  CDC dc;
  DrawContext context;
  context.Attach(&dc);
  const struct {
    int pattern, width;
    int style;
  } kCases[] = {
      {PS_DASH, 1, PS_DASH},                                     // cosmetic dashes
      {PS_DASH, 3, PS_DASH | PS_GEOMETRIC | PS_ENDCAP_SQUARE},  // geometric with square ends
      {PS_SOLID, 3, PS_SOLID},                                   // a plain wide pen
      {PS_DOT, 0, PS_DOT},
  };
  for (const auto& c : kCases) {
    CPen pen;
    CreateStylePen(pen, context, c.pattern, c.width, 12);
    EXPECT_EQ(pen.spec.style, c.style) << c.pattern << " " << c.width;
    EXPECT_EQ(pen.spec.width, c.width);
    EXPECT_EQ(pen.spec.color, context.ColorOf(12));
  }
}

class Samples : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef KV_NATIVE_BACKEND
    GTEST_SKIP() << "samples are drawn by the native backend";
#endif
    CreateAppPalette();
    InitColorTable();
  }
  // Draws entry `index` of a combo into a 60 x 16 item; the picture.
  PixelImage Draw(CStyleCombo& combo, int index, bool selected = false) {
    PixelImage image(60, 16, 0xff808080u);
    CDC dc;
    EXPECT_TRUE(dc.AttachImage(image));
    DrawContext context;
    context.Attach(&dc);
    combo.DrawItem(context, {0, 0, 60, 16}, index, selected, false);
    dc.Detach();
    return image;
  }
  static uint32_t Black() { return 0xff000000u; }
  static uint32_t White() { return 0xffffffffu; }
};

TEST_F(Samples, EachEntryDrawsItsStyle) {
  CLinePatternCombo line;
  line.FillLinePatterns(0);
  const PixelImage solid = Draw(line, 0), dashed = Draw(line, 1);
  const int y = 2 + (12 - 1) / 2;
  int solidOn = 0, dashOn = 0, dashOff = 0;
  for (int x = 2; x < 57; ++x) {
    solidOn += solid.Pixel(x, y) == Black();
    (dashed.Pixel(x, y) == Black() ? dashOn : dashOff)++;
  }
  EXPECT_EQ(solidOn, 55);
  EXPECT_GT(dashOn, 20);
  EXPECT_GT(dashOff, 5);
  EXPECT_EQ(solid.Pixel(30, y - 3), White());  // window colour around the line

  CFillPatternCombo fill;
  fill.FillFillPatterns(kFillSolid);
  const PixelImage full = Draw(fill, 0), hatch = Draw(fill, 1 + 0);  // solid, horizontal
  EXPECT_EQ(full.Pixel(30, 8), Black());
  int hatchOn = 0;
  for (int yy = 2; yy < 14; ++yy) hatchOn += hatch.Pixel(30, yy) == Black();
  EXPECT_GT(hatchOn, 0);
  EXPECT_LT(hatchOn, 6);  // lines with gaps between them
  const PixelImage chosen = Draw(fill, 0, true);
  EXPECT_EQ(chosen.Pixel(30, 8), White());  // selected: highlight text colour on the highlight

  CLineEndCombo ends;
  ends.FillLineEnds(0);
  const PixelImage plain = Draw(ends, 0), arrow = Draw(ends, kLineEndFilledArrow);
  EXPECT_EQ(plain.Pixel(52, y - 2), White());
  EXPECT_EQ(arrow.Pixel(52, y - 2), Black());  // the head reaches above the line
}

}  // namespace
}  // namespace kv
