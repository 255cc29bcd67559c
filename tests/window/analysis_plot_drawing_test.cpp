// How the analysis plot draws its curves, read from the pixels: a digital
// bus as value boxes, a spectrum on stems, a curve's line pattern and the
// colours of its runs, and a layout that gets tight: the font shrinks and
// a long caption takes two lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis_plot_fixture.h"
#include "ui/draw_context.h"

using namespace kv;
using namespace kv::platform;

namespace {


class PlotDrawing : public test::AnalysisPlot {
 protected:
  uint32_t Pixel(int colourIndex) const {
    DrawContext colours;
    return PixelImage::FromColor(colours.ColorOf(colourIndex)) & 0xffffff;
  }
};

// Two stimuli make a two-bit bus counting 0, 1, 2, 3 every 100 ns, shown
// in hexadecimal: each value in a box across the bus's band, whose ends
// slant to a point halfway at the changes.
TEST_F(PlotDrawing, BusValuesStandInSlantedBoxes) {
  CG2DDraw* view = OpenAndRun("bus.ckt",
                              "bus\nU1 STIM(1,1) $G_DPWR $G_DGND D0 IO 0NS 0 100NS 1 200NS 0 300NS 1\n"
                              "U2 STIM(1,1) $G_DPWR $G_DGND D1 IO 0NS 0 200NS 1\n.MODEL IO UIO ()\n"
                              "V1 a 0 1\nR1 a 0 1k\n.tran 1n 400n 0 1n\n.plot tran hex(d1,d0)\n.end\n", 0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& bus = *view->curves[0];
  ASSERT_TRUE(bus.IsBus());
  // Two nodes: one hexadecimal digit.
  EXPECT_EQ(bus.DigitalValueText(3.0), "3");
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  const uint32_t ink = Pixel(view->CurveColor(bus));
  const int top = bus.levelHigh + 1, bottom = bus.levelLow - 1, middle = (top + bottom) / 2;
  ASSERT_GT(bottom - top, 4);
  auto inked = [&](int x, int y) {
    for (int dx = -1; dx <= 1; ++dx)
      if ((image.Pixel(x + dx, y) & 0xffffff) == ink) return true;
    return false;
  };
  for (double change : {100e-9, 200e-9, 300e-9}) {
    const int x = PixelX(bus, change);
    EXPECT_TRUE(inked(x, middle)) << change << ": the boxes meet in a point halfway";
    EXPECT_FALSE(inked(x, top)) << change;
    EXPECT_FALSE(inked(x, bottom)) << change;
  }
  for (double centre : {50e-9, 150e-9, 250e-9, 350e-9}) {
    const int x = PixelX(bus, centre);
    EXPECT_TRUE(inked(x - 20, top)) << centre;
    EXPECT_TRUE(inked(x - 20, bottom)) << centre;
  }
  // The value's digit in each box's middle (drawn smooth: any pixel off
  // the background counts); the digits 0, 1, 2, 3 differ.
  const uint32_t background = Pixel(view->plotBackColor);
  auto digit = [&](double centre) {
    const int x = PixelX(bus, centre);
    std::string shape;
    for (int y = top + 1; y < bottom; ++y)
      for (int dx = -6; dx <= 6; ++dx) shape += (image.Pixel(x + dx, y) & 0xffffff) != background ? '#' : '.';
    return shape;
  };
  for (double centre : {50e-9, 150e-9, 250e-9, 350e-9}) {
    const std::string shape = digit(centre);
    EXPECT_GT(std::count(shape.begin(), shape.end(), '#'), 8) << centre;
  }
  EXPECT_NE(digit(50e-9), digit(150e-9));
  EXPECT_NE(digit(150e-9), digit(250e-9));
  EXPECT_NE(digit(250e-9), digit(350e-9));
}

}  // namespace

namespace {

// A curve of a whole-waveform function (FFT of a square wave's V(A)) is
// drawn on stems: from each point of the spectrum a line to 0 V, where a
// line through the points would cross each pixel column only near the curve.
TEST_F(PlotDrawing, WholeWaveformCurveStandsOnStems) {
  CG2DDraw* view = OpenAndRun(
      "fft.ckt",
      "fft\nV1 a 0 PULSE(-1 1 0 1u 1u 0.5m 1m)\nR1 a 0 1k\n.tran 10u 4m 0 10u\n.plot tran fft(v(a))\n.end\n", 0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  const uint32_t ink = Pixel(view->CurveColor(c));
  const int zero = PixelY(c, 0.0);
  int checked = 0;
  for (int i = 0; i <= c.currentSample; ++i) {
    const double y = view->GetSample(c.column[1], i);
    if (std::fabs(y) < 0.5) continue;
    const int x = PixelX(c, view->GetSample(c.column[0], i)), top = std::min(PixelY(c, y), zero),
              bottom = std::max(PixelY(c, y), zero);
    int inked = 0;
    for (int row = top + 1; row < bottom; ++row)
      for (int dx = -1; dx <= 1; ++dx)
        if ((image.Pixel(x + dx, row) & 0xffffff) == ink) {
          ++inked;
          break;
        }
    EXPECT_GE(inked, bottom - top - 2) << "the stem of sample " << i;
    ++checked;
  }
  EXPECT_GT(checked, 5);
}

}  // namespace
