// Automatic scales: the nice range search worked by hand from its step
// table (10, 12, 15, 16, 20, 25, 30, 40, 50, 60, 75, 80, 100, 120, 150),
// the progress marks of a run's rescale, and scales of log axes computed
// from the data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "plot/analysis_plot_view.h"
#include "plot/auto_scale.h"

namespace {

using kv::FindNiceScale;

struct NiceCase {
  const char* what;
  int n;
  double low, high;
  double outLow, outHigh, step;
};

// Each expected range is worked by hand: k = n - 1 steps must cover the
// data from the rounded-down start; the axis spans n steps.
const NiceCase kNiceCases[] = {
    // raw 7.3/9 = 0.811, first mantissa >= 81.1 is 100: step 1.
    {"0..7.3 with ten grids", 10, 0.0, 7.3, 0.0, 10.0, 1.0},
    // Mirrored to 0..7.3, start -(0 + 9).
    {"-7.3..0 mirrored", 10, -7.3, 0.0, -9.0, 1.0, 1.0},
    // Mirrored to 1..3: raw 0.222 -> 25, step 0.25, start 1, mirrored -(1 + 2.25).
    {"-3..-1 mirrored", 10, -3.0, -1.0, -3.25, -0.75, 0.25},
    // low = high = 5 searches 5..5.5: raw 0.0556 -> 60, step 0.06, start 4.98.
    {"5..5 widened by a tenth", 10, 5.0, 5.0, 4.98, 5.58, 0.06},
    // 0..0 searches 0..1: raw 0.111 -> 12, step 0.12.
    {"0..0 searched as 0..1", 10, 0.0, 0.0, 0.0, 1.2, 0.12},
    // n = 1 uses 2: k = 1, raw 7.3 -> 75, step 7.5.
    {"n below 2 uses 2", 1, 0.0, 7.3, 0.0, 15.0, 7.5},
    // k = 1 finds nothing (1.0, 1.2, 1.5 from 0 miss 1.91); k = 2: raw
    // 0.475 -> 50; 0.5 and 0.6 miss, 0.75 from 0.75 covers; the step
    // shown is 0.75 x (2 / 1).
    {"no fit doubles the steps", 2, 0.96, 1.91, 0.75, 3.75, 1.5},
    // Reversed input gives a reversed axis.
    {"reversed 7.3..0", 10, 7.3, 0.0, 10.0, 0.0, 1.0},
};

TEST(AutoScale, NiceScaleTable) {
  for (const NiceCase& c : kNiceCases) {
    double high = 0, low = 0, step = 0;
    ASSERT_EQ(FindNiceScale(c.n, &high, c.high, c.low, &low, &step), 0) << c.what;
    EXPECT_NEAR(low, c.outLow, 1e-9) << c.what;
    EXPECT_NEAR(high, c.outHigh, 1e-9) << c.what;
    EXPECT_NEAR(step, c.step, 1e-12) << c.what;
  }
}

TEST(AutoScale, NoRangeLeavesTheOutputs) {
  double high = 7, low = 8, step = 9;
  EXPECT_EQ(FindNiceScale(10, &high, NAN, 0.0, &low, &step), -1);
  EXPECT_EQ(high, 7);
  EXPECT_EQ(low, 8);
  EXPECT_EQ(step, 9);
}

TEST(AutoScale, ProgressRescalesAtAQuarterAndHalfOnce) {
  struct Step {
    double fraction;
    bool rescales;
  };
  const std::vector<std::vector<Step>> series = {
      {{0.1, false}, {0.25, false}, {0.26, true}, {0.4, false}, {0.51, true}, {0.9, false}, {1.0, false}},
      // Both marks passed by one point: one rescale.
      {{0.05, false}, {0.6, true}, {0.7, false}},
  };
  for (const auto& steps : series) {
    kv::ProgressRescaleMarks marks;
    for (const Step& s : steps) EXPECT_EQ(marks.Pass(s.fraction), s.rescales) << s.fraction;
    marks.Clear();
    EXPECT_TRUE(marks.Pass(0.3));
  }
}

// A plotted curve with one sample and the extremes of its data, scaled
// in ten grids (the cases are worked out for ten).
class ScaledView : public ::testing::Test {
 protected:
  ScaledView() { view.autoScaleGrids = 10; }
  kv::PlotCurve& AddCurve(bool logY, double yMin, double yMax) {
    auto c = std::make_unique<kv::PlotCurve>();
    c->buildFlags = kv::kCurvePlotted;
    c->plotGroup = 1;
    c->linear[1] = logY ? 0 : 1;
    c->currentSample = 0;
    for (int axis = 0; axis < 2; ++axis) c->ResetAxisRange(axis, view.autoScaleGrids);
    c->minSeen[0] = 0.0, c->maxSeen[0] = 1.0;
    c->minSeen[1] = yMin, c->maxSeen[1] = yMax;
    view.curves.push_back(std::move(c));
    return *view.curves.back();
  }
  void Scale() {
    view.TakeDataRanges();
    view.MergeGroupRanges();
    view.ComputeScales();
  }
  kv::CAPDraw view;
};

TEST_F(ScaledView, LogAxesScaleOnDecadeLogarithms) {
  struct LogCase {
    double yMin, yMax, low, high;
  };
  // 0.003..0.8: logs -2.52..-0.097, raw 0.269 -> 30, step 0.3 from -2.7;
  // 10..1e6: logs 1..6, raw 0.556 -> 60, step 0.6 from 0.6.
  const LogCase cases[] = {
      {0.003, 0.8, std::pow(10.0, -2.7), std::pow(10.0, 0.3)},
      {10.0, 1e6, std::pow(10.0, 0.6), std::pow(10.0, 6.6)},
  };
  for (const LogCase& c : cases) {
    view.curves.clear();
    kv::PlotCurve& curve = AddCurve(true, c.yMin, c.yMax);
    Scale();
    EXPECT_NEAR(std::log10(curve.low[1]), std::log10(c.low), 1e-9) << c.yMin;
    EXPECT_NEAR(std::log10(curve.high[1]), std::log10(c.high), 1e-9) << c.yMin;
    EXPECT_EQ(curve.grid[1], 0.0);
  }
}

TEST_F(ScaledView, CurvesOfAGroupShareXAndKeepTheirOwnY) {
  kv::PlotCurve& a = AddCurve(false, 0.0, 7.3);
  kv::PlotCurve& b = AddCurve(false, -3.0, -1.0);
  b.maxSeen[0] = 2.0;
  Scale();
  EXPECT_EQ(a.low[0], b.low[0]);
  EXPECT_EQ(a.high[0], b.high[0]);
  EXPECT_NEAR(a.high[1], 10.0, 1e-12);
  EXPECT_NEAR(b.low[1], -3.25, 1e-12);
  // Different Y scales: each curve draws its own.
  EXPECT_TRUE(a.ownsYScale);
  EXPECT_TRUE(b.ownsYScale);
}

}  // namespace
