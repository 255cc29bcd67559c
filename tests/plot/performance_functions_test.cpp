// The performance functions on synthetic curves whose answers are closed
// forms: a ramp's rise time, a line's slope, a sine's period, frequency and
// extremes, a trapezoid pulse's width, a damped second-order step's first
// peak and valley, level and delta forms, log-X interpolation and digital
// states. The scans read the samples as the plot stores them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plot/analysis_plot_view.h"
#include "plot/performance_functions.h"
#include "plot/plot_curve.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A plot of curves stored run after run, as a run stores them.
class SyntheticPlot {
 public:
  SyntheticPlot() { view.store.Allocate(41); view.store.Reset(); }
  // A curve of one run from samples of X; returns its index.
  int Add(const std::vector<double>& xs, const std::function<double(double)>& f, bool logX = false,
          bool digital = false) {
    auto c = std::make_unique<PlotCurve>();
    c->column[0] = next_++;
    c->column[1] = next_++;
    c->linear[0] = !logX;
    c->digital = digital;
    c->runFirst = {0};
    c->runLast = {int(xs.size()) - 1};
    for (size_t i = 0; i < xs.size(); ++i) {
      view.store.Put(c->column[0], int(i), xs[i]);
      view.store.Put(c->column[1], int(i), f(xs[i]));
    }
    view.curves.push_back(std::move(c));
    return int(view.curves.size()) - 1;
  }
  CurveScan Scan(int curve) {
    CurveScan s;
    s.view = &view;
    s.curve = view.curves[size_t(curve)].get();
    return s;
  }
  CAPDraw view;

 private:
  int next_ = 1;
};

std::vector<double> Grid(double from, double to, double step) {
  std::vector<double> xs;
  const int n = int(std::lround((to - from) / step));
  for (int i = 0; i <= n; ++i) xs.push_back(from + i * step);
  return xs;
}

std::vector<double> LogGrid(double from, double to, int perDecade) {
  std::vector<double> xs;
  const int n = int(std::lround(std::log10(to / from) * perDecade));
  for (int i = 0; i <= n; ++i) xs.push_back(from * std::pow(10.0, double(i) / perDecade));
  return xs;
}

// A digital state word of one of "0RF1" with drive strength.
double State(char c) {
  const int level = c == '0' ? 0 : c == 'R' ? 1 : c == 'F' ? 2 : 3;
  return double(level | 0x100);
}

struct Curves {
  SyntheticPlot plot;
  int ramp, line, sine, pulse, step2, logCurve, parabola, digital;
  static constexpr double zeta = 0.3, wn = 1.0;
  Curves() {
    ramp = plot.Add(Grid(0, 1, 0.1), [](double x) { return x; });
    line = plot.Add(Grid(0, 2, 0.1), [](double x) { return 3 * x + 1; });
    // Five periods of 50 Hz, 200 samples a period.
    sine = plot.Add(Grid(0, 0.1, 1e-4), [](double t) { return std::sin(2 * kPi * 50 * t); });
    // A trapezoid: up from 1 to 1.1, high to 3, down to 3.1.
    pulse = plot.Add(Grid(0, 5, 0.05), [](double t) {
      if (t < 1) return 0.0;
      if (t < 1.1) return (t - 1) / 0.1;
      if (t < 3) return 1.0;
      if (t < 3.1) return 1 - (t - 3) / 0.1;
      return 0.0;
    });
    // The unit step of wn^2 / (s^2 + 2 zeta wn s + wn^2).
    step2 = plot.Add(Grid(0, 20, 1e-3), [](double t) {
      const double wd = wn * std::sqrt(1 - zeta * zeta);
      return 1 - std::exp(-zeta * wn * t) * (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
    });
    // log10 of X on a logarithmic X axis, three points a decade.
    logCurve = plot.Add(LogGrid(1, 1000, 1), [](double x) { return std::log10(x); }, true);
    parabola = plot.Add(Grid(0, 2, 0.01), [](double x) { return (x - 1) * (x - 1); });
    const char* states = "00RR11F000RR1F0";
    digital = plot.Add(Grid(0, 14, 1), [states](double x) { return State(states[int(x)]); }, false, true);
  }
};

struct Case {
  const char* what;
  int curve;  // 0 ramp, 1 line, 2 sine, 3 pulse, 4 second-order step, 5 log, 6 parabola, 7 digital
  int function;
  PerfArgs args;
  double expected, tolerance;
};

double Wd() { return Curves::wn * std::sqrt(1 - Curves::zeta * Curves::zeta); }
double Overshoot(int k) {
  return std::exp(-k * Curves::zeta * kPi / std::sqrt(1 - Curves::zeta * Curves::zeta));
}

TEST(PerformanceFunctions, ClosedFormsOnSyntheticCurves) {
  Curves c;
  const int curveOf[] = {c.ramp, c.line, c.sine, c.pulse, c.step2, c.logCurve, c.parabola, c.digital};
  const Case cases[] = {
      {"Rise_Time of a ramp sampled every 0.1", 0, 0, {1, 0.1, 0.9}, 0.8, 1e-12},
      {"Fall_Time of the pulse's 10-90 edge", 3, 1, {1, 0.1, 0.9}, 0.08, 1e-9},
      {"Peak_X of the second-order step at pi/wd", 4, 2, {1, 0, 0}, kPi / Wd(), 1e-3},
      {"Peak_Y at 1 + exp(-zeta pi / sqrt(1 - zeta^2))", 4, 3, {1, 0, 0}, 1 + Overshoot(1), 1e-6},
      {"Valley_X at 2 pi / wd", 4, 4, {1, 0, 0}, 2 * kPi / Wd(), 1e-3},
      {"Valley_Y at 1 - exp(-2 zeta pi / sqrt(1 - zeta^2))", 4, 5, {1, 0, 0}, 1 - Overshoot(2), 1e-6},
      {"Peak_Valley of a unit sine", 2, 6, {1, 0, 0}, 2.0, 1e-9},
      {"Period of 50 Hz", 2, 7, {1, 0, 0}, 0.02, 1e-8},
      {"Frequency of 50 Hz", 2, 8, {2, 0, 0}, 50.0, 1e-4},
      {"Width of the pulse at half height", 3, 9, {1, 0.5, 0}, 2.0, 1e-9},
      {"High_X of the sine", 2, 10, {}, 0.005, 1e-12},
      {"High_Y of the sine", 2, 11, {}, 1.0, 1e-12},
      {"Low_X of the sine", 2, 12, {}, 0.015, 1e-12},
      {"Low_Y of the sine", 2, 13, {}, -1.0, 1e-12},
      {"X_Level of the ramp at 0.35", 0, 14, {1, 0.35, 0}, 0.35, 1e-12},
      {"X_Level on a log X axis: log10 X = 1.5 at 10^1.5", 5, 14, {1, 1.5, 0}, std::pow(10.0, 1.5), 1e-9},
      {"Y_Level of the line at X 0.45", 1, 15, {1, 0.45, 0}, 2.35, 1e-12},
      {"Y_Level on a log X axis at X 50", 5, 15, {1, 50, 0}, std::log10(50.0), 1e-12},
      {"X_Delta of the ramp from 0.2 to 0.7", 0, 16, {1, 0.2, 0.7}, 0.5, 1e-12},
      {"X_Delta is signed", 0, 16, {1, 0.7, 0.2}, -0.5, 1e-12},
      {"Y_Delta of the line from X 0.5 to 1.5", 1, 17, {1, 0.5, 1.5}, 3.0, 1e-12},
      {"Y_Delta is unsigned", 1, 17, {1, 1.5, 0.5}, 3.0, 1e-12},
      {"X_Range of the ramp in the band 0.2..0.6", 0, 18, {1, 0.2, 0.6}, 0.4, 1e-12},
      {"X_Range of the parabola down into 0..0.25", 6, 18, {1, 0, 0.25}, 0.5, 1e-9},
      {"Y_Range of the sine over its first half period", 2, 19, {1, 0, 0.01}, 1.0, 1e-12},
      {"Slope of 3x + 1", 1, 20, {1, 1.0, 0}, 3.0, 1e-12},
      {"N truncated: 1.9 is the first", 0, 0, {1.9, 0.1, 0.9}, 0.8, 1e-12},
      {"digital Rise_Time: first R to the next other state", 7, 0, {1, 0, 0}, 2.0, 0},
      {"digital Fall_Time", 7, 1, {1, 0, 0}, 1.0, 0},
      {"digital Width: first 1 to the next 0", 7, 9, {1, 0, 0}, 3.0, 0},
      {"digital X_Level of state 1", 7, 14, {1, 1, 0}, 4.0, 0},
      {"digital X_Level, the second 1", 7, 14, {2, 1, 0}, 5.0, 0},
      {"digital High_Y reads 1 as 100", 7, 11, {}, 100.0, 0},
      {"digital Low_Y reads 0 as 0", 7, 13, {}, 0.0, 0},
      {"digital Period: first 1, then 0, then 1", 7, 7, {1, 0, 0}, 8.0, 0},
  };
  for (const Case& k : cases) {
    CurveScan s = c.plot.Scan(curveOf[k.curve]);
    ASSERT_EQ(s.EvaluateFunction(k.function, k.args), 0) << k.what;
    EXPECT_NEAR(s.value, k.expected, k.tolerance) << k.what;
  }
}

// What is not there is a bad point (15055), never a number.
TEST(PerformanceFunctions, EventsNotFoundAreBadPoints) {
  Curves c;
  SyntheticPlot& p = c.plot;
  const int flat = p.Add(Grid(0, 1, 0.1), [](double) { return 2.0; });
  // Low and High inside one segment: the High search starts after it.
  const int coarse = p.Add({0, 1, 2}, [](double x) { return x < 0.5 ? 0.0 : 1.0; });
  struct Bad {
    const char* what;
    int curve, function;
    PerfArgs args;
  } cases[] = {
      {"Peak_Y 2 of a monotonic ramp", c.ramp, 3, {2, 0, 0}},
      {"Period of a flat curve", flat, 7, {1, 0, 0}},
      {"Frequency of a flat curve", flat, 8, {1, 0, 0}},
      {"Rise_Time whose levels share a segment", coarse, 0, {1, 0.1, 0.9}},
      {"X_Level beyond the curve", c.ramp, 14, {1, 5, 0}},
      {"Y_Delta of a digital curve", c.digital, 17, {1, 0, 5}},
      {"Y_Range of a digital curve", c.digital, 19, {1, 0, 5}},
      {"Slope at the curve's last point", c.line, 20, {1, 2.0, 0}},
      {"Width where the level is never reached", c.pulse, 9, {1, 2, 0}},
      {"Phase_Margin without its pair", c.sine, 21, {}},
  };
  for (const Bad& b : cases) {
    CurveScan s = p.Scan(b.curve);
    EXPECT_EQ(s.EvaluateFunction(b.function, b.args), kPerfNotFound) << b.what;
  }
  // An index outside the table does nothing.
  CurveScan s = p.Scan(c.ramp);
  s.value = 7;
  EXPECT_EQ(s.EvaluateFunction(22, {}), 0);
  EXPECT_EQ(s.value, 7);
}

// A monotonic ramp has no local peak: Peak takes its highest sample.
TEST(PerformanceFunctions, PeakOfARampIsItsHighestSample) {
  Curves c;
  CurveScan s = c.plot.Scan(c.ramp);
  ASSERT_EQ(s.EvaluateFunction(3, {1, 0, 0}), 0);
  EXPECT_DOUBLE_EQ(s.value, 1.0);
  ASSERT_EQ(s.EvaluateFunction(2, {1, 0, 0}), 0);
  EXPECT_DOUBLE_EQ(s.value, 1.0);
}

// PERFORM_M: a peak beats that many neighbours on each side; the run's
// first sample is never a neighbour, its last never a peak.
TEST(PerformanceFunctions, PeaksBeatTheirNeighbours) {
  SyntheticPlot p;
  // The first sample is high, but never anyone's neighbour.
  const std::vector<double> ys = {5, 0, 1, 3, 2, 2.5, 1, 0.5, 4};
  const int k = p.Add(Grid(0, 8, 1), [&ys](double x) { return ys[size_t(x)]; });
  struct M {
    int m, n;
    double x;
    int code;
  } cases[] = {
      {2, 1, 3, 0},              // 3 beats 1, 0 and 2, 2.5; x 2 would need x 0 as a neighbour
      {2, 2, 0, kPerfNotFound},  // 2.5 beats 2 but not 3; 4 is the last sample
      {1, 2, 5, 0},              // one neighbour a side: 2.5 is the second peak
      {0, 1, 1, 0},              // every point passes; the first after the start is x 1
  };
  for (const M& m : cases) {
    CurveScan s = p.Scan(k);
    s.performanceM = m.m;
    EXPECT_EQ(s.EvaluateFunction(2, {double(m.n), 0, 0}), m.code) << m.m << " " << m.n;
    if (!m.code) { EXPECT_DOUBLE_EQ(s.value, m.x) << m.m << " " << m.n; }
  }
}

TEST(PerformanceFunctions, NamesAndAliases) {
  struct Name {
    const char* name;
    int index;
  } names[] = {{"rise_time", 0}, {"PHASE_MARGIN", 21}, {"Peak", 3}, {"valley", 5}, {"HIGH", 11}, {"Low", 13},
               {"Peak_X", 2},    {"Nothing", -1}};
  for (const Name& n : names) EXPECT_EQ(LookupPerformanceFunction(n.name), n.index) << n.name;
  EXPECT_EQ(GetPerformanceArgKind(0), 5);
  EXPECT_EQ(GetPerformanceArgKind(21), 1);
  EXPECT_EQ(GetPerformanceArgKind(10), 2);
}

TEST(PerformanceFunctions, CrossingInterpolation) {
  // Linear; log X; log Y; a flat segment gives its first X.
  EXPECT_DOUBLE_EQ(InterpolateCrossing(0, 0.5, 0, 2, 0, 1), 1.0);
  EXPECT_NEAR(InterpolateCrossing(1, 0.5, 10, 1000, 0, 1), 100.0, 1e-9);
  EXPECT_NEAR(InterpolateCrossing(2, 10, 0, 1, 1, 100), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(InterpolateCrossing(0, 3, 4, 9, 1, 1), 4.0);
  // The Y where X reaches the level.
  EXPECT_DOUBLE_EQ(InterpolateCrossingY(0, 1.5, 1, 2, 10, 20), 15.0);
  EXPECT_NEAR(InterpolateCrossingY(1, 100, 10, 1000, 0, 1), 0.5, 1e-12);
}

}  // namespace
}  // namespace kv
