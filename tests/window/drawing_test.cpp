// Pictures drawn through the device context onto an image and checked by
// their pixels: styled dashes, the colour rows, XOR and NOT modes, text
// inside its measured rectangle, pattern brushes and the outline rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../platform/temp_folder.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "platform/window_backend.h"
#include "ui/draw_context.h"

using namespace kv;
using namespace kv::platform;

namespace {

// What an untouched pixel of a new image is expected to read as, once Rgb has masked it.
constexpr std::uint32_t kWhite = 0xffffffu;

// Masks off the top byte so that pixels compare as plain 24-bit values, red highest: a red brush
// reads 0xff0000 and a blue fill 0x0000ff.
std::uint32_t Rgb(const PixelImage& img, int x, int y) { return img.Pixel(x, y) & 0xffffffu; }
// A COLORREF holds red in its low byte, so it goes through FromColor and the same mask before it
// can be compared with a result of Rgb.
std::uint32_t Word(COLORREF c) { return PixelImage::FromColor(c) & 0xffffffu; }

class Drawing : public ::testing::Test {
 protected:
  // The colour table is set up before each test because the bodies take brushes and expected
  // colours from its rows.
  void SetUp() override {
    CreateAppPalette();
    InitColorTable();
  }
};

// Each row: line style, length drawn, and the on/off pattern it repeats.
TEST_F(Drawing, StyledPenRepeatsItsDashPattern) {
  const struct {
    int style;
    int length;
    const char* pattern;
  } kCases[] = {
      {1, 32, "###."},  // three on, one off
      {2, 20, "#."},    // dot 1, gap 1
  };
  for (const auto& c : kCases) {
    PixelImage img(40, 10);
    CDC dc;
    dc.AttachImage(img);
    DrawContext context;
    context.Attach(&dc);
    StyledPen styled;
    CPen pen;
    styled.Create(&pen, &context, false, 1, c.style, 0);
    dc.SelectObject(&pen);
    styled.MoveTo(0, 5);
    // The compared pixels are 0 to length - 1; the end point itself is left out of the check.
    styled.LineTo(c.length, 5);
    dc.Detach();
    const std::string period = c.pattern;
    std::string row, expected;
    for (int x = 0; x < c.length; ++x) {
      // Only pure black counts as drawn; any other colour is taken as a gap.
      row += Rgb(img, x, 5) == 0 ? '#' : '.';
      // The pattern restarts every period: for "###." the gaps fall at x = 3, 7, 11 and so on, and
      // 32 pixels hold eight full repeats.
      expected += period[size_t(x) % period.size()];
    }
    EXPECT_EQ(row, expected) << "style " << c.style;
  }
}

TEST_F(Drawing, EveryColourRowFillsWithItsColour) {
  // A grid of 9 by 8 cells, each 8 pixels square, has room for 72 colour rows; with more, the
  // later cells would fall outside the image.
  PixelImage img(8 * 9, 8 * 8);
  CDC dc;
  dc.AttachImage(img);
  DrawContext context;
  context.Attach(&dc);
  for (int i = 0; i < kColorRows; ++i) {
    int x = (i % 9) * 8, y = (i / 9) * 8;
    dc.FillRect(CRect{x, y, x + 8, y + 8}, context.GetBrush(i));
  }
  dc.Detach();
  for (int i = 0; i < kColorRows; ++i) {
    // Samples inside the cell, away from its neighbours: row 10 is filled from (8, 8) and read at
    // (12, 12).
    int x = (i % 9) * 8 + 4, y = (i / 9) * 8 + 4;
    EXPECT_EQ(Rgb(img, x, y), Word(GetColorState().rows[i].rgb)) << "row " << i;
  }
}

TEST_F(Drawing, XorTwiceLeavesTheImageUnchangedNotOnceInverts) {
  PixelImage img(64, 48);
  CDC dc;
  dc.AttachImage(img);
  DrawContext context;
  context.Attach(&dc);
  // Some content underneath.
  dc.FillRect(CRect{0, 0, 32, 48}, context.GetBrush(12));
  CFont font(LogFont{});
  dc.SelectObject(&font);
  dc.TextOut(4, 4, "Xor");
  // The reference copy is taken after the ordinary drawing and before the first XOR stroke.
  PixelImage before = img;

  dc.SetROP2(R2_XORPEN);
  CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
  dc.SelectObject(&pen);
  // Without a brush, Rectangle and Ellipse draw their outlines only.
  dc.SelectStockObject(NULL_BRUSH);
  // XOR with the same colour is its own inverse. Pixels where the shapes cross are hit several
  // times in a pass, but over two equal passes the number of hits is even, so they cancel too.
  for (int pass = 0; pass < 2; ++pass) {
    dc.MoveTo(2, 2);
    dc.LineTo(60, 40);
    dc.Rectangle(10, 10, 50, 30);
    dc.Ellipse(20, 5, 60, 45);
    // The first pass must change something, or the final comparison would prove nothing. The mode
    // is set again after attaching, but the pen is not: the second pass cancels the first only if
    // the green pen is still selected.
    if (pass == 0) {
      dc.Detach();
      EXPECT_FALSE(img == before);
      dc.AttachImage(img);
      dc.SetROP2(R2_XORPEN);
    }
  }
  dc.Detach();
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) ASSERT_EQ(Rgb(img, x, y), Rgb(before, x, y)) << x << "," << y;

  dc.AttachImage(img);
  // R2_NOT inverts what lies underneath whatever the pen's colour, so the expected value comes
  // from the reference copy alone.
  dc.SetROP2(R2_NOT);
  dc.MoveTo(40, 20);
  dc.LineTo(50, 20);
  dc.Detach();
  EXPECT_EQ(Rgb(img, 45, 20), (~Rgb(before, 45, 20)) & 0xffffffu);
}

TEST_F(Drawing, TextLandsInsideItsMeasuredRectangle) {
  const struct {
    const char* face;
    int height;
    const char* text;
  } kCases[] = {{"Arial", -16, "Kirvane 0.1uF"}, {"MS Sans Serif", -11, "gjpqy|"}, {"Courier New", -13, "V(1)=2.5"}};
  for (const auto& c : kCases) {
    PixelImage img(200, 40);
    CDC dc;
    dc.AttachImage(img);
    LogFont lf;
    lf.faceName = c.face;
    lf.height = c.height;
    CFont font(lf);
    dc.SelectObject(&font);
    // Keeps the text background from being painted, so that the non-white pixels counted below
    // come from the glyphs.
    dc.SetBkMode(TRANSPARENT);
    const int x = 10, y = 8;
    // Measured with the font already selected, since the extent depends on it.
    CSize size = dc.GetTextExtent(c.text);
    dc.TextOut(x, y, c.text);
    dc.Detach();
    int dark = 0;
    for (int py = 0; py < img.Height(); ++py)
      for (int px = 0; px < img.Width(); ++px) {
        // Any shade other than white counts, so softened glyph edges must stay inside the
        // rectangle as well.
        if (Rgb(img, px, py) == kWhite) continue;
        ++dark;
        EXPECT_TRUE(px >= x && px < x + size.cx && py >= y && py < y + size.cy)
            << c.face << " pixel " << px << "," << py << " outside " << size.cx << "x" << size.cy;
      }
    // Guards against a pass with nothing drawn, where no pixel could lie outside.
    EXPECT_GT(dark, 20) << c.face;
  }
}

TEST_F(Drawing, HalftoneBrushIsACheckerboard) {
  PixelImage img(16, 16);
  CDC dc;
  dc.AttachImage(img);
  // A monochrome pattern brush takes its two colours from the device context, so both are set
  // before the fill.
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkColor(RGB(255, 255, 255));
  dc.FillRect(CRect{0, 0, 16, 16}, &GetColorState().halftoneBrush);
  dc.Detach();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Rgb(img, x, y), (x + y) % 2 == 0 ? 0u : kWhite) << x << "," << y;
}

TEST_F(Drawing, RectangleOutlineStopsBeforeRightAndBottom) {
  PixelImage img(20, 20);
  CDC dc;
  dc.AttachImage(img);
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush brush(RGB(255, 0, 0));
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  dc.Rectangle(2, 2, 10, 10);
  dc.Detach();
  // The box 2..10 covers pixels 2 to 9: (9, 9) is still outline, while (10, 10) and (10, 5) stay
  // white. (5, 5) shows the fill and (1, 5) the ground just left of the box.
  const struct {
    int x, y;
    std::uint32_t rgb;
  } kPixels[] = {{2, 2, 0}, {9, 9, 0}, {9, 2, 0}, {10, 10, kWhite}, {10, 5, kWhite}, {5, 5, 0xff0000u}, {1, 5, kWhite}};
  for (const auto& p : kPixels) EXPECT_EQ(Rgb(img, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

// A rounded rectangle keeps the outline rule of Rectangle; its corners are
// quarters of the corner ellipse: with a 20 x 20 ellipse in the box 2..42 a
// corner pixel lies 11.3 pixels from the quarter's centre (outside, ground
// shows), a point 6 pixels in lies 5.7 from it (inside, filled). A corner
// ellipse larger than the box rounds it into the circle of radius 20 about
// (22, 22), which leaves (5, 5) outside (24 away); a zero one leaves it
// square.
TEST_F(Drawing, RoundRectCornersFollowTheirEllipse) {
  constexpr std::uint32_t kRed = 0xff0000u;
  // w and h are the full width and height of the corner ellipse. The 20 x 4 cases tell the two
  // apart: the curve takes only 2 pixels of height, so (2, 8) is already on the straight left
  // edge, while (2, 2) is cut away.
  const struct {
    int w, h;
    int x, y;
    std::uint32_t rgb;
  } kCases[] = {
      {20, 20, 2, 2, kWhite},   {20, 20, 41, 41, kWhite}, {20, 20, 8, 8, kRed},    {20, 20, 22, 2, 0},
      {20, 20, 22, 41, 0},      {20, 20, 2, 22, 0},       {20, 20, 22, 22, kRed},  {20, 20, 42, 22, kWhite},
      {0, 0, 2, 2, 0},          {0, 0, 41, 41, 0},        {100, 100, 5, 5, kWhite}, {100, 100, 22, 2, 0},
      {100, 100, 22, 22, kRed}, {20, 4, 2, 2, kWhite},    {20, 4, 2, 8, 0},
  };
  for (const auto& c : kCases) {
    PixelImage img(50, 50);
    CDC dc;
    dc.AttachImage(img);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(255, 0, 0));
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.RoundRect(2, 2, 42, 42, c.w, c.h);
    dc.Detach();
    EXPECT_EQ(Rgb(img, c.x, c.y), c.rgb) << "corner " << c.w << "x" << c.h << " at " << c.x << "," << c.y;
  }
}

TEST_F(Drawing, ClipRectangleKeepsDrawingInside) {
  PixelImage img(20, 20);
  CDC dc;
  dc.AttachImage(img);
  CRect clip{5, 5, 10, 10};
  dc.SelectClipRect(&clip);
  // The fill covers the whole image, so only the clip can leave pixels white. Its right edge is
  // exclusive: x = 10 stays untouched.
  dc.FillSolidRect(CRect{0, 0, 20, 20}, RGB(0, 0, 255));
  dc.Detach();
  EXPECT_EQ(Rgb(img, 7, 7), 0x0000ffu);
  EXPECT_EQ(Rgb(img, 4, 7), kWhite);
  EXPECT_EQ(Rgb(img, 10, 7), kWhite);
}

TEST_F(Drawing, PrinterWithoutAPrinterWritesAPdf) {
  const test::TempFolder folder;
  const std::string path = folder.File("print.pdf");
  {
    // The inner block ends the device context's life before the file is opened for reading.
    CDC dc;
    dc.AttachDevice(GetBackend()->CreatePrinterDevice(path));
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_GT(dc.GetDeviceCaps(HORZRES), 2000);  // a page at printer resolution
    ASSERT_TRUE(dc.StartPage());
    dc.MoveTo(100, 100);
    dc.LineTo(1000, 1000);
    dc.TextOut(100, 50, "Page 1");
    dc.EndPage();
    // The document is ended here, after its only page, so that the file can be checked below.
    dc.EndDoc();
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Five zeroed bytes for a read of four: the last one stays zero and ends the string for the
  // comparison.
  char head[5] = {};
  EXPECT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(head, "%PDF");
}

}  // namespace
