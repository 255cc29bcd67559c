// The Auto frequency step of the AC analysis, and the Auto step of the DC
// sweep, as a designer uses them: "Auto" chosen in the Limits dialog from the
// keyboard, the curve's cells typed, F2. The frequencies the run stores are
// read from the plot's samples and held against the sequence the step rules
// give by hand (a step that starts at a tenth of FMIN, doubles while the
// first curve moves little or keeps its slope, or lies beside the plot, and
// is halved at most 20 times in a row where it jumps), and the top of a
// resonance against its closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "plot/analysis_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Column of the Limits grid's cells.
enum { kXExpression = 1, kYExpression = 2, kXRange = 3, kYRange = 4 };

// A resistive divider: its gain is 1/2 (-6.02 dB) at every frequency.
constexpr char kDividerDeck[] =
    "divider\nV1 in 0 AC 1\nR1 in out 1k\nR2 out 0 1k\n.ac dec 20 10 10k\n.plot ac vdb(out)\n.end\n";
// A series resonance of R, L = 10 mH and C = 1 uF, the output across C:
// f0 = 1 / (2 pi sqrt(L C)) = 1591.5 Hz, Q = sqrt(L / C) / R (10 for 10 ohm),
// swept from `fMin` to 10 kHz; its phase too when asked, as a second curve.
constexpr double kL = 10e-3, kC = 1e-6;
std::string ResonanceDeck(double r, double fMin, bool phase = false) {
  char deck[200];
  std::snprintf(deck, sizeof deck,
                "resonance\nV1 in 0 AC 1\nR1 in a %g\nL1 a out 10m\nC1 out 0 1u\n.ac dec 20 %g 10k\n.plot ac vdb(out)%s\n.end\n",
                r, fMin, phase ? " vp(out)" : "");
  return deck;
}
std::complex<double> Resonance(double r, double f) {
  const std::complex<double> s(0.0, 2 * kPi * f);
  return 1.0 / (1.0 + s * r * kC + s * s * kL * kC);
}

class AutoStep : public test::AnalysisPlot {
 protected:
  struct Cell {
    int column;
    std::string text;
  };
  // Opens the deck, enters the analysis (1 AC, 2 DC), chooses "Auto" in its
  // step box, types the first curve's cells (with "Auto Scale Ranges" off,
  // so that the ranges typed hold), clicks its chart icon `chartClicks`
  // times (polar, then Smith) and presses F2.
  CG2DDraw* RunAuto(const std::string& name, const std::string& deck, int analysis, const std::vector<Cell>& cells = {},
                    int chartClicks = 0) {
    if (!OpenDeck(name, deck)) return nullptr;
    CG2DDraw* view = Enter(analysis);
    CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
    EXPECT_TRUE(view && d) << (messages.empty() ? "" : messages[0]);
    if (!view || !d) return nullptr;
    test::ChooseEntryByKeys(d, 17119, 0);  // Frequency Step (AC), Variable 1's step (DC): Auto
    EXPECT_EQ(d->GetDlgItem(17119)->GetWindowText(), "Auto");
    if (!cells.empty() && d->IsDlgButtonChecked(17110)) test::ClickOn(d->GetDlgItem(17110));
    for (const Cell& c : cells) test::TypeAndTab(d, CAnalysisLimitsDlg::CellId(0, c.column), c.text);
    const CRect icon = d->IconRect(0, CAnalysisLimitsDlg::kIconChart);
    for (int i = 0; i < chartClicks; ++i)
      test::ClickOn(d->GetDescendantWindow(17109), {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
    Run();
    PumpPendingMessages();
    EXPECT_TRUE(messages.empty()) << messages[0];
    return view;
  }
  // The X (0) or Y (1) of every point of a curve's run.
  static std::vector<double> Samples(CG2DDraw& view, int axis, size_t curve = 0) {
    std::vector<double> values;
    if (view.curves.size() <= curve) return values;
    const PlotCurve& c = *view.curves[curve];
    for (int i = 0; i <= c.currentSample; ++i) values.push_back(view.GetSample(c.column[axis], i));
    return values;
  }
};

// A flat curve moves by nothing: every point doubles the step, from a
// tenth of FMIN: 10 + (2^k - 1) Hz up to FMAX, on which the sweep ends.
TEST_F(AutoStep, FlatCurveDoublesTheStepToTheEnd) {
  CG2DDraw* view = RunAuto("divider.ckt", kDividerDeck, 1);
  ASSERT_NE(view, nullptr);
  std::vector<double> expected;
  for (double f = 10; f < 10e3; f = 2 * f - 9) expected.push_back(f);
  expected.push_back(10e3);
  EXPECT_EQ(Samples(*view, 0), expected);
  for (double db : Samples(*view, 1)) EXPECT_NEAR(db, -20 * std::log10(2.0), 1e-9);
}

// A curve that jumps by 40 at 137 Hz (two thirds of its fixed 60-unit
// height), flat on either side: the flat points double the step up to 137
// Hz; the next step (128 Hz) crosses the jump and is halved 20 times in a
// row, after which the point 128 / 2^20 Hz on is taken as it is; from there
// the step doubles again: 137 + 2^(j - 13) Hz, and FMAX last.
TEST_F(AutoStep, JumpIsRefinedByTwentyHalvingsAtMost) {
  CG2DDraw* view = RunAuto("jump.ckt", kDividerDeck, 1, {{kYExpression, "40*(F>137)"}, {kYRange, "50,-10"}});
  ASSERT_NE(view, nullptr);
  std::vector<double> expected;
  for (double f = 10; f <= 137; f = 2 * f - 9) expected.push_back(f);
  for (int j = 0; 137 + std::ldexp(1.0, j - 13) < 10e3; ++j) expected.push_back(137 + std::ldexp(1.0, j - 13));
  expected.push_back(10e3);
  const auto f = Samples(*view, 0), y = Samples(*view, 1);
  EXPECT_EQ(f, expected);
  for (size_t i = 0; i < f.size() && i < y.size(); ++i) EXPECT_EQ(y[i], f[i] > 137 ? 40.0 : 0.0) << f[i];
}

// Points left of the plot's X range (2k..10k) are not shown: each starts
// the doubling again, so the resonance at 1.6 kHz is stepped over as a flat
// curve would be: 100 + 10 (2^k - 1) Hz up to 1370 Hz, and the first point
// inside at 1370 + 1280 Hz.
TEST_F(AutoStep, PointsBesideThePlotDoubleTheStep) {
  CG2DDraw* view = RunAuto("beside.ckt", ResonanceDeck(10, 100), 1, {{kXRange, "10k,2k"}});
  ASSERT_NE(view, nullptr);
  const auto f = Samples(*view, 0);
  std::vector<double> below;
  for (double x : f)
    if (x < 2e3) below.push_back(x);
  EXPECT_EQ(below, (std::vector<double>{100, 110, 130, 170, 250, 410, 730, 1370}));
  ASSERT_GT(f.size(), below.size());
  EXPECT_EQ(f[below.size()], 2650.0);
  EXPECT_EQ(f.back(), 10e3);
}

// A resonance swept from FMIN to 10 kHz on the plot's automatic scale (20
// dB high while it runs): the steps shrink on the flanks and where the
// curve turns, so the highest point stored lies within 1 dB (5% of that
// height) of the peak, Q / sqrt(1 - 1 / (4 Q^2)) at f0 sqrt(1 - 1 / (2
// Q^2)), and within a fifth of the half-power bandwidth f0 / Q of its
// frequency. With Q = 20 from 330 Hz a doubled step reaches from the rising
// flank at 1551 Hz over the top to the falling one, as steep: only the sign
// of the slope tells the turn. Every point lies on the closed form, in
// magnitude (the first curve, which the step follows) and in phase.
TEST_F(AutoStep, ResonancePeakIsFound) {
  struct Case {
    double r, fMin;
  };
  for (const Case& c : {Case{10, 100}, Case{5, 330}}) {
    SCOPED_TRACE(c.r);
    CG2DDraw* view = RunAuto("peak" + std::to_string(int(c.r)) + ".ckt", ResonanceDeck(c.r, c.fMin, true), 1);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->curves.size(), 2u);
    const auto f = Samples(*view, 0), db = Samples(*view, 1), phase = Samples(*view, 1, 1);
    ASSERT_FALSE(f.empty());
    ASSERT_EQ(phase.size(), f.size());
    const double q = std::sqrt(kL / kC) / c.r, f0 = 1 / (2 * kPi * std::sqrt(kL * kC));
    const double peak = 20 * std::log10(q / std::sqrt(1 - 1 / (4 * q * q)));
    const double fPeak = f0 * std::sqrt(1 - 1 / (2 * q * q));
    const size_t top = size_t(std::max_element(db.begin(), db.end()) - db.begin());
    EXPECT_NEAR(db[top], peak, 1.0) << f[top];
    EXPECT_NEAR(f[top], fPeak, 0.2 * f0 / q);
    for (size_t i = 0; i < f.size(); ++i) {
      EXPECT_NEAR(db[i], 20 * std::log10(std::abs(Resonance(c.r, f[i]))), 1e-6) << f[i];
      EXPECT_NEAR(phase[i], std::arg(Resonance(c.r, f[i])) * 180 / kPi, 1e-6) << f[i];
    }
    LeaveAnalysisMode();
  }
}

// The resonance on a polar chart, whose circle stands for the largest
// magnitude of the points shown and so grows with the run: from 1 at
// 100 Hz out to Q / sqrt(1 - 1 / (4 Q^2)) = 10.01 near f0 and back to 0.
// The points are measured on that growing circle, not on the unit circle
// the chart has before any point (beyond which every point counted as
// beside the plot and doubled the step), so the largest magnitude stored
// lies within 5% (the Maximum Change) of the closed form's, and every
// point lies on the closed form.
TEST_F(AutoStep, ResonanceOnAPolarChartIsFollowedToItsRim) {
  const double r = 10;
  CG2DDraw* view = RunAuto("polar.ckt",
                           "resonance\nV1 in 0 AC 1\nR1 in a 10\nL1 a out 10m\nC1 out 0 1u\n.ac dec 20 100 10k\n"
                           ".plot ac v(out)\n.end\n",
                           1, {}, 1);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.chartKind, 1);
  double largest = 0;
  for (int i = 0; i <= c.currentSample; ++i) {
    const double f = view->GetSample(0, i);
    const std::complex<double> h(view->GetSample(c.column[0], i), view->GetSample(c.column[1], i));
    EXPECT_NEAR(std::abs(h - Resonance(r, f)), 0.0, 1e-6) << f;
    largest = std::max(largest, std::abs(h));
  }
  const double q = std::sqrt(kL / kC) / r;
  const double peak = q / std::sqrt(1 - 1 / (4 * q * q));
  EXPECT_NEAR(largest, peak, 0.05 * peak);
}

}  // namespace

namespace {

// A diode behind 10 ohm swept from 0 to 2 V by the Auto method, nominal
// step 20 mV, its current on the plot's automatic scale, -10..10 A while the
// first run goes: a step may change the current by 5% of those 20 A, which
// the 0.13 A the diode reaches never comes near. So the step starts at 1%
// of the nominal step, s = 0.2 mV, keeps it for the first three points,
// doubles from there and stops at the nominal step: 0, s, 2s, 3s, 5s, 9s,
// 17s, 33s, 65s, 129s, then every 100s up to 2 V, where the sweep ends.
TEST_F(AutoStep, DcStepGrowsToTheNominalStepWhileTheCurveMovesLittle) {
  CG2DDraw* view = RunAuto("diode.ckt",
                           "diode\nV1 in 0 DC 0\nR1 in a 10\nD1 a 0 dx\n.model dx d(is=1e-14)\n.dc V1 0 2 0.02\n"
                           ".plot dc i(r1)\n.end\n",
                           2);
  ASSERT_NE(view, nullptr);
  const double s = 0.0002;
  std::vector<double> expected = {0, s, 2 * s, 3 * s, 5 * s, 9 * s, 17 * s, 33 * s, 65 * s};
  for (double v = 129 * s; v < 2; v += 100 * s) expected.push_back(v);
  expected.push_back(2.0);
  const auto v = Samples(*view, 0);
  ASSERT_EQ(v.size(), expected.size());
  for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], expected[i], 1e-12) << i;
  // The current on Kirchhoff's law: (V1 - V(a)) / 10 ohm, V(a) below 1 V.
  for (double i : Samples(*view, 1)) EXPECT_LT(i, 0.2);
}

}  // namespace
