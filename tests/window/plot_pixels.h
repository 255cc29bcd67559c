// Where a plot draws a value: the pixel of a value on a curve's axes worked
// out here from the plot's own ends (linear or by decades), and the check
// that a curve's colour lies at the closed form's points.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/pixel_image.h"
#include "plot/analysis_plot_view.h"
#include "plot/plot_curve.h"
#include "ui/draw_context.h"

namespace kv::test {

// The rows of the plot image where a pixel of the colour lies in column x.
inline std::vector<int> RowsOfColour(const platform::PixelImage& image, int x, int top, int bottom, uint32_t pixel) {
  std::vector<int> rows;
  for (int y = std::max(top, 0); y <= bottom && y < image.Height(); ++y)
    if ((image.Pixel(x, y) & 0xffffff) == (pixel & 0xffffff)) rows.push_back(y);
  return rows;
}
// Pixels of a colour in a rectangle of the image.
inline int CountColour(const platform::PixelImage& image, platform::CRect r, uint32_t pixel) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(image.Height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(image.Width(), r.right); ++x)
      n += (image.Pixel(x, y) & 0xffffff) == (pixel & 0xffffff);
  return n;
}
// Dark pixels (text drawn smooth has few of the exact ink colour).
inline int CountDark(const platform::PixelImage& image, platform::CRect r) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(image.Height(), r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(image.Width(), r.right); ++x) {
      const uint32_t p = image.Pixel(x, y);
      n += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300;
    }
  return n;
}
inline double AxisFraction(double v, double low, double high, bool linear) {
  return linear ? (v - low) / (high - low) : std::log10(v / low) / std::log10(high / low);
}
inline int PixelX(const PlotCurve& c, double v) {
  return int(std::lround(c.plotLeft + AxisFraction(v, c.low[0], c.high[0], c.linear[0]) * (c.plotRight - c.plotLeft)));
}
inline int PixelY(const PlotCurve& c, double v) {
  return int(std::lround(c.plotBottom - AxisFraction(v, c.low[1], c.high[1], c.linear[1]) * (c.plotBottom - c.plotTop)));
}
// Every sampled X: the curve's colour is found within one pixel of the
// closed form's point (its column or the columns beside it).
inline void ExpectCurveAt(CAPDraw& view, const PlotCurve& c, const std::vector<double>& xs,
                          const std::function<double(double)>& exact) {
  DrawContext colours;
  const uint32_t pixel = platform::PixelImage::FromColor(colours.ColorOf(view.CurveColor(c)));
  for (double x : xs) {
    const int px = PixelX(c, x), py = PixelY(c, exact(x));
    int nearest = 1 << 20;
    for (int column = px - 1; column <= px + 1; ++column)
      for (int y : RowsOfColour(view.BackingImage(), column, c.plotTop + 1, c.plotBottom - 1, pixel))
        nearest = std::min(nearest, std::abs(y - py));
    EXPECT_LE(nearest, 1) << "x " << x << " at pixel " << px << " expected row " << py;
  }
}

}  // namespace kv::test
