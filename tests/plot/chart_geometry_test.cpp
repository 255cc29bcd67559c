// The circles of Smith charts and the impedance read-out, on a chart of
// radius 100 about (200, 150).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plot/chart_geometry.h"
#include "plot/plot_curve.h"

namespace {

using kv::platform::CPoint;
using kv::platform::CRect;

kv::PlotCurve* Chart() {
  static kv::PlotCurve c;
  c.chartKind = 2;
  c.centreX = 200, c.centreY = 150, c.radius = 100;
  return &c;
}

// Resistance circles: r = 0 is the rim, r = 1 the circle through the
// centre of half the radius, r = 3 a quarter about 3/4 of the way right.
TEST(SmithGeometry, ResistanceCircles) {
  struct Case {
    double r;
    CRect box;
  };
  const Case cases[] = {{0, {100, 50, 300, 250}}, {1, {200, 100, 300, 200}}, {3, {250, 125, 300, 175}},
                        {0.25, {140, 70, 300, 230}}};
  for (const Case& c : cases) EXPECT_EQ(kv::SmithResistanceCircleRect(*Chart(), c.r), c.box) << c.r;
}

// Reactance arcs end at the rim's rightmost point and meet the rim where
// the impedance j x lies: x = 1 at the top (bottom for -1), x = 0.2 low on
// the left, always within the walking step of a pixel.
TEST(SmithReactance, ArcsMeetTheRimWhereTheirImpedanceLies) {
  for (double x : {1.0, -1.0, 0.2, -0.5, 2.0, 10.0}) {
    CRect box;
    CPoint meeting, rightmost;
    ASSERT_TRUE(kv::SmithReactanceCircleRect(*Chart(), x, &box, &meeting, &rightmost));
    EXPECT_EQ(rightmost, (CPoint{300, 150}));
    // The reflection value of j x: (jx - 1) / (jx + 1) = ((x^2 - 1) + 2jx) / (x^2 + 1).
    const double gr = (x * x - 1) / (x * x + 1), gi = 2 * x / (x * x + 1);
    // Found walking the rim in steps of |x| / 4 pixels: within a step across
    // (where the rim turns steep the height may differ more), on the rim.
    EXPECT_NEAR(meeting.x, 200 + 100 * gr, std::max(1.5, std::fabs(x) / 4 + 1)) << x;
    if (std::fabs(x) <= 2) { EXPECT_NEAR(meeting.y, 150 - 100 * gi, 1.5) << x; }
    EXPECT_NEAR(std::hypot(meeting.x - 200, meeting.y - 150), 100, 1.5) << x;
    const double g = 100 / std::fabs(x);
    EXPECT_NEAR(box.Width(), 2 * g, 1) << x;
    EXPECT_NEAR(std::abs(box.Height()), 2 * g, 1) << x;
  }
  CRect box;
  CPoint a, b;
  EXPECT_FALSE(kv::SmithReactanceCircleRect(*Chart(), 0, &box, &a, &b));
}

// z = (1 + G) / (1 - G) at known points of the chart.
TEST(SmithReadout, ImpedanceOfReflection) {
  struct Case {
    double gr, gi, zr, zi;
  };
  const Case cases[] = {{0, 0, 1, 0},     {-1, 0, 0, 0},        {0, 1, 0, 1},         {0, -1, 0, -1},
                        {0.5, 0, 3, 0},   {-0.5, 0, 1.0 / 3, 0}, {0.6, 0.8, 0, 2},     {0.2, -0.4, 1, -1}};
  for (const Case& c : cases) {
    double zr = 0, zi = 0;
    kv::ImpedanceOfReflection(c.gr, c.gi, &zr, &zi);
    EXPECT_NEAR(zr, c.zr, 1e-12) << c.gr << "," << c.gi;
    EXPECT_NEAR(zi, c.zi, 1e-12) << c.gr << "," << c.gi;
  }
}

}  // namespace

#include <memory>

#include "plot/analysis_plot_view.h"

namespace {

// The rim of a polar chart stands for the largest magnitude of every stored
// run: a stepped series whose first run reaches 2 and whose second stays
// under 0.5 is drawn at the first run's scale (each run restarting the
// search would leave the first run outside the chart).
TEST(PolarScale, LargestMagnitudeOverAllRuns) {
  kv::CG2DDraw view;
  auto curve = std::make_unique<kv::PlotCurve>();
  curve->chartKind = 1;
  view.curves.push_back(std::move(curve));
  ASSERT_TRUE(view.AllocateWaveformStore(2, 1));
  kv::PlotCurve& c = *view.curves[0];
  const double runs[2][3][2] = {{{1, 0}, {1.2, -1.6}, {0.3, 0.1}}, {{0.4, 0}, {0.3, -0.2}, {0.1, 0.1}}};
  for (int r = 0; r < 2; ++r) {
    view.CANDraw::RecordRunInfo(27, r + 1, 0);
    for (const auto& point : runs[r]) {
      ASSERT_TRUE(view.AppendSampleIndex(c));
      view.PutSample(c.column[0], c.currentSample, point[0]);
      view.PutSample(c.column[1], c.currentSample, point[1]);
    }
  }
  EXPECT_DOUBLE_EQ(view.PolarMaxMagnitude(c), 2.0);
  // A Smith chart's rim is always 1, and a chart without samples reads 1.
  c.chartKind = 2;
  EXPECT_EQ(view.PolarMaxMagnitude(c), 1.0);
  kv::PlotCurve empty;
  empty.chartKind = 1;
  EXPECT_EQ(view.PolarMaxMagnitude(empty), 1.0);
}

}  // namespace
