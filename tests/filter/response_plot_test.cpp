// The designer's response plot computed from the transfer-function text:
// a fourth-order Butterworth low-pass at 1 kHz against the closed forms of
// its gain, phase and group delay; the frequency range rules; the curves'
// plot groups and kept ranges; the outline of the allowed region.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "filter/filter_design.h"
#include "filter/filter_plot.h"
#include "filter_fixture.h"
#include "plot/plot_objects.h"

namespace kv::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

class ResponsePlot : public FilterFixture {
 protected:
  void SetUp() override {
    FilterFixture::SetUp();
    d.ResetDefaults();
    d.ViewCir = 0;  // no circuit window is shown here
    view.design = &d;
  }
  CActiveFilterDesign d;
  CFilterDraw view;
};

// |H|, the phase and the group delay of 1 / (s^2 + b1 s + 1) stages with
// s = j f / 1 kHz, b1 = 2 sin((2k - 1) pi / 8).
TEST_F(ResponsePlot, ButterworthAgainstItsClosedForms) {
  d.NumberOfDataPoints = 200;
  d.PlotGain = d.PlotPhase = d.PlotGroupDelay = 1;
  std::strcpy(d.PolyFormat, "12G");  // the texts' coefficients to twelve digits
  ASSERT_EQ(d.Design(0), 0) << messages.Text();
  ASSERT_EQ(d.Order, 4);
  view.Recompute();
  ASSERT_EQ(view.curves.size(), 3u);
  const std::vector<double>& f = view.data[0];
  ASSERT_EQ(f.size(), 200u);
  // 0.1 F0 to 100 F0 in 199 equal ratios.
  EXPECT_NEAR(f.front(), 100, 1e-9);
  EXPECT_NEAR(f.back(), 1e5, 1e-6);
  EXPECT_NEAR(f[1] / f[0], std::pow(10.0, 3.0 / 199), 1e-12);
  const double b1[2] = {2 * std::sin(kPi / 8), 2 * std::sin(3 * kPi / 8)};
  auto phase = [&](double x) {
    double p = 0;
    for (double b : b1) p -= std::atan2(b * x, 1 - x * x);
    return p;
  };
  auto delay = [&](double x) {
    double t = 0;
    for (double b : b1) t += b * (1 + x * x) / ((1 - x * x) * (1 - x * x) + b * b * x * x);
    return t / (2 * kPi * 1000);
  };
  for (size_t i = 1; i < f.size(); ++i) {
    const double x = f[i] / 1000;
    EXPECT_NEAR(view.data[1][i], -10 * std::log10(1 + std::pow(x, 8)), 1e-6) << f[i];
    EXPECT_NEAR(view.data[2][i], phase(x) * 180 / kPi, 1e-6) << f[i];
    // The delay between two points is the slope of the phase between them.
    const double mid = std::sqrt(f[i] * f[i - 1]) / 1000;
    EXPECT_NEAR(view.data[3][i], delay(mid), 2e-3 * delay(mid) + 1e-9) << f[i];
  }
  // Gain starts at the first point, phase and delay at the second; the
  // ranges are those of the data.
  const PlotCurve &gain = *view.curves[0], &ph = *view.curves[1];
  EXPECT_EQ(gain.yText, "Gain (dB)");
  EXPECT_EQ(ph.yText, "Phase (deg)");
  EXPECT_EQ(view.curves[2]->yText, "Delay (sec)");
  EXPECT_EQ(gain.runFirst[0], 0);
  EXPECT_EQ(ph.runFirst[0], 1);
  EXPECT_EQ(view.runCount, 1);
}

TEST_F(ResponsePlot, PlotGroups) {
  struct Case {
    int gain, phase, delay, separate;
    std::vector<int> groups;
  };
  for (const Case& c : {Case{1, 1, 1, 0, {1, 1, 1}}, Case{1, 1, 1, 1, {1, 2, 3}}, Case{0, 1, 1, 1, {1, 2}},
                        Case{1, 0, 0, 1, {1}}, Case{0, 0, 0, 1, {}}}) {
    d.PlotGain = c.gain, d.PlotPhase = c.phase, d.PlotGroupDelay = c.delay, d.SeparatePlots = c.separate;
    ASSERT_EQ(d.Design(0), 0);
    view.Recompute();
    std::vector<int> groups;
    for (auto& curve : view.curves) groups.push_back(curve->plotGroup);
    EXPECT_EQ(groups, c.groups) << c.gain << c.phase << c.delay << c.separate;
  }
}

// With Auto Scale off the ranges kept for a group come back; an empty kept
// range (low = high) is passed over.
TEST_F(ResponsePlot, KeptRanges) {
  ASSERT_EQ(d.Design(0), 0);
  d.AutoScale = 0;
  d.SavedPlotRanges[0][0] = 300, d.SavedPlotRanges[0][1] = 5000;
  d.SavedPlotRanges[0][2] = d.SavedPlotRanges[0][3] = 7;
  view.Recompute();
  ASSERT_EQ(view.curves.size(), 1u);
  const PlotCurve& c = *view.curves[0];
  EXPECT_EQ(c.low[0], 300);
  EXPECT_EQ(c.high[0], 5000);
  EXPECT_LT(c.low[1], -100);  // the data's own
  EXPECT_NEAR(c.high[1], 0, 1e-4);
  // A zoom is kept through the next computation.
  view.curves[0]->low[1] = -40, view.curves[0]->high[1] = 3;
  view.Recompute();
  EXPECT_EQ(view.curves[0]->low[1], -40);
  EXPECT_EQ(view.curves[0]->high[1], 3);
  d.AutoScale = 1;
  view.Recompute();
  EXPECT_EQ(view.curves[0]->low[0], 100);
}

// Bandpass and notch ranges around the centre by Q; low- and high-pass a
// decade under to two decades over; delay to twice the frequency.
TEST_F(ResponsePlot, FrequencyRanges) {
  struct Case {
    int type, mode;
    double f0, q, low, high;
  };
  for (const Case& c : {Case{kBandPass, 2, 1000, 10, 800, 1200}, Case{kBandPass, 2, 1000, 1, 300, 4000},
                        Case{kNotch, 2, 1000, 4, 500, 1500}, Case{kLowPass, 1, 1000, 10, 100, 100000},
                        Case{kHighPass, 2, 50, 10, 5, 5000}, Case{kDelay, 2, 1000, 10, 10, 2000},
                        Case{kBandPass, 2, 1000, 100, 980, 1020}}) {
    d.Spec.Type = c.type;
    d.Spec.Mode[c.type] = c.mode;
    d.Spec.DesignFrequency = c.f0;
    d.Spec.BandNotch2.Q = c.q;
    double high = 0, low = 0;
    d.PlotFrequencyRange(high, low);
    EXPECT_NEAR(low, c.low, 1e-9 * c.low) << c.type << " Q " << c.q;
    EXPECT_NEAR(high, c.high, 1e-9 * c.high) << c.type << " Q " << c.q;
  }
  // Mode 1 bandpass: the centre plus and minus the stopband width.
  d.Spec.Type = kBandPass;
  d.Spec.Mode[kBandPass] = 1;
  d.Spec.BandPass1.CenterFreq = 1000, d.Spec.BandPass1.Stopband = 200, d.Spec.BandNotch2.Q = 5;
  double high = 0, low = 0;
  d.PlotFrequencyRange(high, low);
  EXPECT_DOUBLE_EQ(low, 800);
  EXPECT_DOUBLE_EQ(high, 1200);
}

// The outline: pass band from the ripple edge, stop band under the
// attenuation, pinned to the plot's edges; none in Mode 2 or for a delay.
TEST_F(ResponsePlot, AllowedRegion) {
  FilterSpec& s = d.Spec;
  s.Response = kChebyshev;
  s.LowPass1 = {0, 1, 1000, 40, 3000};
  ASSERT_EQ(d.Design(0), 0) << messages.Text();
  auto outline = MakeSpecTemplate(d);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->Kind(), unsigned(kObjectPolygon));
  EXPECT_EQ(outline->analysis, 2);
  // An even Chebyshev order keeps its ripple above 0 dB.
  const double top = d.Order % 2 == 0 ? 1 : 0;
  const std::vector<PlotObjectVertex> expected = {
      {0, 1, top, 0},       {3000, 0, top, 0},      {3000, 0, top - 40, 0}, {0, 2, top - 40, 0}, {0, 2, 0, 1},
      {1000, 0, 0, 1},      {1000, 0, top - 1, 0},  {0, 1, top - 1, 0},     {0, 1, top, 0}};
  EXPECT_EQ(outline->vertices, expected);
  // Thirteen corners for the band types, at the design's band edges.
  s.Type = kBandPass;
  s.Response = kButterworth;
  ASSERT_EQ(d.Design(0), 0) << messages.Text();
  outline = MakeSpecTemplate(d);
  ASSERT_NE(outline, nullptr);
  ASSERT_EQ(outline->vertices.size(), 13u);
  EXPECT_EQ(outline->vertices[1].x, s.BandPass1.Edges[2]);
  EXPECT_EQ(outline->vertices[3].x, s.BandPass1.Edges[3]);
  EXPECT_EQ(outline->vertices[8].x, s.BandPass1.Edges[1]);
  EXPECT_EQ(outline->vertices[9].x, s.BandPass1.Edges[0]);
  s.Mode[kBandPass] = 2;
  EXPECT_EQ(MakeSpecTemplate(d), nullptr);
  s.Type = kDelay;
  EXPECT_EQ(MakeSpecTemplate(d), nullptr);
}

}  // namespace
}  // namespace kv::test
