// Plots over many runs: the run-index arithmetic of a plot request, the
// bins and count axis of a Monte Carlo histogram, and the values a
// histogram collects from a Monte Carlo series (against numpy's mean and
// standard deviation of the same values and each case's own rise time).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/numpy_runner.h"
#include "circuit/analysis_records.h"
#include "plot/analysis_plot_view.h"
#include "plot/histogram_bins.h"
#include "plot/monte_carlo_statistics.h"
#include "plot/run_selection.h"
#include "run_fixture.h"

namespace kv {
namespace {

RunSeries Stepped(std::vector<int> counts, bool simultaneous, bool temperatures = false) {
  RunSeries s;
  s.parameterStepping = true;
  s.simultaneous = simultaneous;
  s.temperatureStepping = temperatures;
  for (size_t i = 0; i < counts.size(); ++i) {
    s.slots[i].enabled = counts[i] > 0;
    s.slots[i].count = counts[i];
  }
  return s;
}

struct Range {
  int first, last, step;
};
Range RangeOf(const RunSelection& r, const RunSeries& s, int runs, bool x = true) {
  Range out{};
  r.GetRunRange(s, runs, &out.first, &out.last, &out.step, x);
  return out;
}

TEST(RunSelection, StridesAndRunCounts) {
  // Slots 1 and 2 nested with 3 and 4 values: slot 1 turns every 4 runs.
  const RunSeries nested = Stepped({3, 4}, false);
  EXPECT_EQ(GetRunCount(nested), 12);
  EXPECT_EQ(CountSteppedRuns(nested, 0), 4);
  EXPECT_EQ(CountSteppedRuns(nested, 1), 1);
  EXPECT_EQ(CountSteppedRuns(nested, 19), 1);
  // A slot switched off between them changes nothing.
  const RunSeries gap = Stepped({3, 0, 4}, false);
  EXPECT_EQ(GetRunCount(gap), 12);
  EXPECT_EQ(CountSteppedRuns(gap, 0), 4);
  // Simultaneous: the first slot's count, every stride 1.
  const RunSeries together = Stepped({3, 3}, true);
  EXPECT_EQ(GetRunCount(together), 3);
  EXPECT_EQ(CountSteppedRuns(together, 0), 1);
  EXPECT_EQ(CountSteppedRuns(together, -1), 3);
  RunSeries mc;
  mc.monteCarlo = true;
  mc.caseCount = 30;
  EXPECT_EQ(GetRunCount(mc), 30);
  EXPECT_EQ(GetRunGroupCount(mc, 61), 3);
  EXPECT_EQ(GetRunGroupCount(mc, 0), 0);
  EXPECT_EQ(GetRunCount(RunSeries{}), 1);
}

TEST(RunSelection, RunRanges) {
  const RunSeries nested = Stepped({3, 4}, false);
  RunSelection r;
  // One run: slot 1 at value 2, slot 2 at value 1.
  r.xAxisParam = kRunParamNone;
  r.stepIndex[0] = 2;
  r.stepIndex[1] = 1;
  EXPECT_EQ(RangeOf(r, nested, 12).first, 9);
  // Slot 2 along X at slot 1's value 2: runs 8..11.
  r.xAxisParam = kRunParamSlot + 1;
  Range x = RangeOf(r, nested, 12);
  EXPECT_EQ(x.first, 8);
  EXPECT_EQ(x.last, 11);
  EXPECT_EQ(x.step, 1);
  // Slot 1 along X at slot 2's value 1: runs 1, 5, 9.
  r.xAxisParam = kRunParamSlot + 0;
  x = RangeOf(r, nested, 12);
  EXPECT_EQ(x.first, 1);
  EXPECT_EQ(x.last, 9);
  EXPECT_EQ(x.step, 4);
  // A stopped series: the range ends at the last stored run.
  EXPECT_EQ(RangeOf(r, nested, 7).last, 6);

  // Three temperatures of the nested slots: temperature along X.
  const RunSeries hot = Stepped({3, 4}, false, true);
  r.xAxisParam = kRunParamTemperature;
  x = RangeOf(r, hot, 36);
  EXPECT_EQ(x.first, 9);
  EXPECT_EQ(x.step, 12);
  EXPECT_EQ(x.last, 33);
  // Slot 2 along X in the second temperature.
  r.xAxisParam = kRunParamSlot + 1;
  r.temperatureIndex = 1;
  x = RangeOf(r, hot, 36);
  EXPECT_EQ(x.first, 20);
  EXPECT_EQ(x.last, 23);

  // Monte Carlo: the cases of a temperature along X, or one case.
  RunSeries mc;
  mc.monteCarlo = true;
  mc.temperatureStepping = true;
  mc.caseCount = 5;
  RunSelection c;
  c.xAxisParam = kRunParamCase;
  c.temperatureIndex = 1;
  x = RangeOf(c, mc, 10);
  EXPECT_EQ(x.first, 5);
  EXPECT_EQ(x.last, 9);
  c.xAxisParam = kRunParamNone;
  c.caseIndex = 3;
  EXPECT_EQ(RangeOf(c, mc, 10).first, 8);
}

TEST(RunSelection, GroupingAndDefaults) {
  const RunSeries hot = Stepped({3, 4}, false, true);
  RunSelection r;
  r.Init(hot);
  EXPECT_EQ(r.xAxisParam, kRunParamTemperature);
  EXPECT_EQ(r.zAxisParam, kRunParamSlot + 1);  // the last enabled slot
  r.xAxisParam = kRunParamSlot + 1;
  int code = -1;
  EXPECT_EQ(r.GetRunGrouping(hot, 36, &code), 1);
  EXPECT_EQ(code, -1);
  r.temperatureIndex = kRunSelectAll;
  EXPECT_EQ(r.GetRunGrouping(hot, 36, &code), 3);
  EXPECT_EQ(code, kRunParamTemperature);
  r.temperatureIndex = 0;
  r.stepIndex[0] = kRunSelectAll;
  EXPECT_EQ(r.GetRunGrouping(hot, 36, &code), 3);
  EXPECT_EQ(code, kRunParamSlot);
  // Simultaneous stepping: Z takes the first slot.
  RunSelection t;
  t.Init(Stepped({0, 3, 3}, true));
  EXPECT_EQ(t.xAxisParam, kRunParamSlot + 1);
  EXPECT_EQ(t.zAxisParam, kRunParamSlot + 1);
  RunSeries mc;
  mc.monteCarlo = true;
  mc.caseCount = 4;
  t.Init(mc);
  EXPECT_EQ(t.xAxisParam, kRunParamCase);
  EXPECT_EQ(GetParameterName(mc, kRunParamCase), "Case");
}

TEST(HistogramBins, BarsAndCountAxis) {
  // 0..10 in 11 intervals: width 1, bars at 0..10, 10 in the last one.
  std::vector<double> v;
  for (int i = 0; i <= 10; ++i) v.push_back(i);
  HistogramBins b = SortIntoBins(v, 0, 10, 11);
  EXPECT_EQ(b.intervals, 11);
  EXPECT_DOUBLE_EQ(b.width, 1.0);
  EXPECT_EQ(b.counts, std::vector<int>(11, 1));
  EXPECT_EQ(b.total, 11);
  // A hair below Low (within 1% of a width) counts in the first bar; one
  // beyond the last bar's 1% does not.
  v = {-0.005, 10.02};
  b = SortIntoBins(v, 0, 10, 11);
  EXPECT_EQ(b.counts[0], 1);
  EXPECT_EQ(b.total, 1);
  // 100 values, 23 in the largest bar: the axis tops at 30 %, labels 6 % apart.
  v.assign(23, 1.0);
  for (int i = 0; i < 77; ++i) v.push_back(2.0 + i % 7);
  b = SortIntoBins(v, 1, 10, 10);
  EXPECT_EQ(b.largest, 23);
  EXPECT_DOUBLE_EQ(b.top, 30.0);
  EXPECT_EQ(b.labelStep, 6);
  EXPECT_EQ(FormatPercent(30.0), "30");
  EXPECT_EQ(FormatPercent(2.25), "2.2");
}

// The rise time of a stored RC step, 10 to 90 %, interpolated.
double RiseOf(const std::vector<double>& t, const std::vector<double>& y) {
  auto crossing = [&](double level) {
    for (size_t i = 1; i < y.size(); ++i)
      if (y[i - 1] < level && y[i] >= level) return t[i - 1] + (level - y[i - 1]) * (t[i] - t[i - 1]) / (y[i] - y[i - 1]);
    return -1.0;
  };
  return crossing(0.9) - crossing(0.1);
}

struct Collected {
  std::vector<double> values, rises;
  RunSeries series;
  int code = -1;
};
Collected* gCollected = nullptr;

// 500 Monte Carlo cases of an RC step whose R varies by 10 %: the
// histogram's values are each case's rise time, their statistics numpy's.
TEST(HistogramBins, FiveHundredMonteCarloCases) {
  Collected c;
  gCollected = &c;
  const char* deck =
      "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
      ".MODEL RMOD RES(R=1 LOT=10%)\n.tran 50u 6m 0 50u\n.end\n";
  const auto r = kvtest::RunDeck(deck, 0, "deck.cir", [](CircuitAnalysisState& s) {
    s.monteCarlo[0].word = kMonteCarloOn | kDistributionGauss;
    s.monteCarlo[0].runs = "500";
    AnalysisCurveRow row;
    row.xExpr = "T";
    row.yExpr = "V(OUT)";
    row.xRange = row.yRange = "Auto";
    row.plotGroup = '1';
    row.options = kRowLinearX | kRowLinearY;
    s.rows[0] = {row};
  }, [](CG2DDraw& view) {
    gCollected->series = view.series;
    RunSelection request;
    request.Init(view.series);
    request.expression = "Rise_Time(V(OUT),1,1,0.1,0.9)";
    gCollected->code = CollectHistogramValues(view, request, &gCollected->values, nullptr);
  });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(c.code, 0) << r.messages;
  EXPECT_TRUE(c.series.monteCarlo);
  EXPECT_EQ(c.series.caseCount, 500);
  ASSERT_EQ(c.values.size(), 500u);
  ASSERT_EQ(r.curves.at(0).runY.size(), 500u);
  for (size_t k = 0; k < 500; ++k) EXPECT_NEAR(c.values[k], RiseOf(r.X(0, k), r.Y(0, k)), 2e-6) << k;
  const MonteCarloStatistics s = ComputeMonteCarloStatistics(c.values);
  // A spread of about 10 % / 2.58 of R C ln 9.
  EXPECT_NEAR(s.mean, 1e-3 * std::log(9.0), 0.02e-3);
  EXPECT_GT(s.deviation, 0.02 * s.mean);
  EXPECT_LT(s.deviation, 0.06 * s.mean);
  // Python's statistics of the same values (the population deviation).
  if (!kvtest::PythonAvailable()) GTEST_SKIP() << "python3 not installed";
  const std::vector<double> py = kvtest::RunPython(
      "print(repr(statistics.fmean(a0))); print(repr(statistics.pstdev(a0))); print(repr(min(a0))); "
      "print(repr(max(a0)))",
      {c.values});
  ASSERT_EQ(py.size(), 4u);
  EXPECT_NEAR(s.mean, py[0], 1e-12 * py[0]);
  EXPECT_NEAR(s.deviation, py[1], 1e-9 * py[1]);
  EXPECT_EQ(s.low, py[2]);
  EXPECT_EQ(s.high, py[3]);
  if (!kvtest::NumpyAvailable()) GTEST_SKIP() << "numpy not installed";
  const std::vector<double> np = kvtest::RunNumpy("print(a0.mean()); print(a0.std()); print(a0.min()); print(a0.max())",
                                                  {c.values});
  ASSERT_EQ(np.size(), 4u);
  EXPECT_NEAR(s.mean, np[0], 1e-12 * np[0]);
  EXPECT_NEAR(s.deviation, np[1], 1e-9 * np[1]);
  EXPECT_EQ(s.low, np[2]);
  EXPECT_EQ(s.high, np[3]);
}

}  // namespace
}  // namespace kv
