// Performance plots over stepped runs: the rise time of an RC step against
// R C ln 9 point by point for five stepped resistors, a failing
// measurement's points bad and written "Bad" in the numeric output, the
// runs split into one curve per temperature where the temperature is "All",
// and the run descriptions of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "circuit/analysis_records.h"
#include "plot/performance_plot.h"
#include "run_fixture.h"

namespace kv {
namespace {

StepParam ResistorSteps(const char* from, const char* to) {
  StepParam s;
  s.flags = kStepComponent | kStepLinear | kStepOn;
  s.name = "R1";
  s.param = "Value";
  s.from = from;
  s.to = to;
  s.value = "1k";
  return s;
}

AnalysisCurveRow OutRow() {
  AnalysisCurveRow row;
  row.xExpr = "T";
  row.yExpr = "V(OUT)";
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  row.options = kRowLinearX | kRowLinearY;
  return row;
}

struct Plot {
  std::vector<PerfPlotDef> defs;
  std::vector<PerfGroup> groups;
  std::string output, titleLine;
  std::vector<std::string> descriptions;
};
Plot* gPlot = nullptr;

void Measure(CG2DDraw& view) {
  for (PerfPlotDef& d : gPlot->defs) {
    const std::string call = d.request.expression;
    const RunSelection fixed = d.request;
    d.request.Init(view.series);
    d.request.expression = call;
    if (fixed.temperatureIndex == kRunSelectAll) d.request.temperatureIndex = kRunSelectAll;
    if (fixed.xAxisParam != kRunParamNone) d.request.xAxisParam = fixed.xAxisParam;
  }
  gPlot->groups = PreparePerformanceData(view, gPlot->defs, nullptr);
  for (const PerfGroup& g : gPlot->groups)
    gPlot->descriptions.push_back(
        FormatCurveRunText(view.series, gPlot->defs[0].request, g.fixed, view.runTable, view.runCount, false));
  gPlot->descriptions.push_back(FormatCurveRunText(view.series, gPlot->defs[0].request, view.runTable[0],
                                                   view.runTable, view.runCount, true));
  test::TempFolder folder;
  const std::string path = PerformanceOutputPath(view, "Rise: R1", folder.Path());
  gPlot->titleLine = path.substr(path.find_last_of('/') + 1);
  ASSERT_EQ(WritePerformanceNumericOutput(view, gPlot->defs, "Rise: R1", path), 0);
  std::ifstream in(path, std::ios::binary);
  gPlot->output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PerfPlotDef Def(const char* call) {
  PerfPlotDef d;
  d.request.expression = call;
  return d;
}

// The part of the output after its page header, from the curve's title
// on, with plain line ends.
std::string Tables(const std::string& output, const std::string& from) {
  std::string text;
  for (char c : output)
    if (c != '\r') text += c;
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.substr(at);
}

TEST(PerformancePlot, RiseTimeOverFiveResistors) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("Rise_Time(V(OUT),1,1,0.1,0.9)"), Def("X_Level(V(OUT),1,1,0.95)")};
  const auto r = kvtest::RunDeck(
      "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 14m 0 10u\n.end\n", 0, "rc.cir",
      [](CircuitAnalysisState& s) {
        s.steps[0][0] = ResistorSteps("1k", "5k");
        s.rows[0] = {OutRow()};
      },
      &Measure);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(p.groups.size(), 1u);
  const auto& rise = p.groups[0].curves[0];
  const auto& level = p.groups[0].curves[1];
  ASSERT_EQ(rise.size(), 5u);
  ASSERT_EQ(level.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const double rc = 1e3 * (i + 1) * 1e-6;
    EXPECT_DOUBLE_EQ(rise[size_t(i)].x, 1e3 * (i + 1));
    ASSERT_FALSE(rise[size_t(i)].bad) << i;
    EXPECT_NEAR(rise[size_t(i)].y, rc * std::log(9.0), 2e-4 * rc) << i;
    // 95 % comes at R C ln 20: within the 14 ms run for 1k..4k only.
    EXPECT_EQ(level[size_t(i)].bad, i == 4) << i;
    if (i < 4) { EXPECT_NEAR(level[size_t(i)].y, rc * std::log(20.0), 2e-4 * rc) << i; }
  }
  // The slot is on the axis: nothing else to describe.
  EXPECT_EQ(p.descriptions[0], "");
  EXPECT_EQ(p.titleLine, "rc Rise_ R1.TNO");
  // Each value against R C ln 9 (2.197 ms per kilohm) and R C ln 20
  // (2.996 ms per kilohm), the failed point "Bad".
  EXPECT_EQ(Tables(p.output, " Rise_Time"),
            " Rise_Time(V(OUT),1,1,0.1,0.9) vs R1\n"
            " \n"
            "      R1  Rise_Time(V(OUT),1,1,0.1,0.9)\n"
            "                                       \n"
            "  1.000K                         2.197m\n"
            "  2.000K                         4.394m\n"
            "  3.000K                         6.592m\n"
            "  4.000K                         8.789m\n"
            "  5.000K                        10.986m\n"
            "\n"
            "\n"
            " X_Level(V(OUT),1,1,0.95) vs R1\n"
            " \n"
            "      R1  X_Level(V(OUT),1,1,0.95)\n"
            "                                  \n"
            "  1.000K                    2.996m\n"
            "  2.000K                    5.991m\n"
            "  3.000K                    8.987m\n"
            "  4.000K                   11.983m\n"
            "Bad\n"
            "\n"
            "\n");
}

TEST(PerformancePlot, AllTemperaturesMakeOneCurveEach) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("Rise_Time(V(OUT),1,1,0.1,0.9)")};
  p.defs[0].request.temperatureIndex = kRunSelectAll;
  p.defs[0].request.xAxisParam = kRunParamSlot;
  const auto r = kvtest::RunDeck(
      "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.temp 0 50\n.tran 10u 8m 0 10u\n.end\n", 0,
      "rc.cir",
      [](CircuitAnalysisState& s) {
        s.steps[0][0] = ResistorSteps("1k", "3k");
        s.rows[0] = {OutRow()};
      },
      &Measure);
  ASSERT_EQ(r.code, 0) << r.messages;
  // X is the resistor; one branch per temperature, three points each.
  ASSERT_EQ(p.defs[0].request.xAxisParam, kRunParamSlot);
  ASSERT_EQ(p.groups.size(), 2u);
  for (size_t g = 0; g < 2; ++g) {
    ASSERT_EQ(p.groups[g].curves[0].size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const double rc = 1e3 * (i + 1) * 1e-6;
      EXPECT_EQ(p.groups[g].curves[0][size_t(i)].run, int(g) * 3 + i);
      EXPECT_NEAR(p.groups[g].curves[0][size_t(i)].y, rc * std::log(9.0), 2e-4 * rc);
    }
  }
  EXPECT_EQ(p.descriptions[0], " Temperature = 0");
  EXPECT_EQ(p.descriptions[1], " Temperature = 50");
  EXPECT_EQ(p.descriptions[2], " Temperature = 0..50");
  // The output: one table per temperature, each introduced by it.
  const std::string tables = Tables(p.output, " Rise_Time");
  const size_t cold = tables.find("\n Temperature = 0\n"), hot = tables.find("\n Temperature = 50\n");
  ASSERT_NE(cold, std::string::npos) << tables;
  ASSERT_NE(hot, std::string::npos) << tables;
  EXPECT_LT(cold, hot);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), 'K'), 6) << tables;
}

// The RLC low-pass of the tests below, its step response run with R1
// stepped over 10, 20, 30 and 40 ohms.
auto RunSteppedRlc() {
  return kvtest::RunDeck(
      "rlc low-pass\nV1 in 0 PULSE(0 1 0 1n 1n 2m 4m)\nR1 in a 20\nL1 a out 1m\nC1 out 0 1u\n"
      ".tran 0.2u 4m 0 0.2u\n.end\n",
      0, "rlc.cir",
      [](CircuitAnalysisState& s) {
        s.steps[0][0] = ResistorSteps("10", "40");
        s.steps[0][0].value = "10";
        s.rows[0] = {OutRow()};
      },
      &Measure);
}

// A series RLC low-pass stepped over R = 10, 20, 30, 40 ohms (L 1 mH, C 1 uF,
// damping R/2 sqrt(C/L)): the overshoot in percent, typed with the call
// inside a bracketed term either way round, against
// 100 exp(-zeta pi / sqrt(1 - zeta^2)), and the 10-90 % rise time against
// ngspice-39 on the same deck:
//   V1 in 0 PULSE(0 1 0 1n 1n 2m 4m)
//   R1 in a 20
//   L1 a out 1m
//   C1 out 0 1u
//   .control
//   foreach r 10 20 30 40
//     alter R1 $r
//     tran 0.2u 4m 0 0.2u
//     meas tran tr trig v(out) val=0.1 rise=1 targ v(out) val=0.9 rise=1
//   end
//   .endc
// (Such terms were once refused as naming no plotted curve.)
TEST(PerformancePlot, SecondOrderStepOverFourResistors) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("100*(Peak_Y(V(OUT),1,1)-1)"), Def("(Peak_Y(V(OUT),1,1) - 1)*100"),
            Def("Rise_Time(V(OUT),1,1,0.1,0.9)")};
  const auto r = RunSteppedRlc();
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_EQ(r.messages, "");
  const double ngspiceRise[4] = {3.667817e-05, 4.245658e-05, 5.025931e-05, 6.120839e-05};
  ASSERT_EQ(p.groups.size(), 1u);
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(p.defs[k].status, 0) << p.defs[k].request.expression;
    ASSERT_EQ(p.groups[0].curves[k].size(), 4u) << p.defs[k].request.expression;
  }
  for (size_t i = 0; i < 4; ++i) {
    const double ohms = 10.0 * double(i + 1), zeta = ohms / 2 * std::sqrt(1e-6 / 1e-3);
    const double overshoot = 100 * std::exp(-zeta * 3.14159265358979323846 / std::sqrt(1 - zeta * zeta));
    for (size_t k = 0; k < 2; ++k) {
      const PerfPoint& point = p.groups[0].curves[k][i];
      EXPECT_DOUBLE_EQ(point.x, ohms);
      ASSERT_FALSE(point.bad) << k << " " << i;
      EXPECT_NEAR(point.y, overshoot, 1e-3 * overshoot) << k << " " << i;
    }
    const PerfPoint& rise = p.groups[0].curves[2][i];
    ASSERT_FALSE(rise.bad) << i;
    EXPECT_NEAR(rise.y, ngspiceRise[i], 1e-5 * ngspiceRise[i]) << i;
  }
  // The output holds every curve's table.
  EXPECT_NE(p.output.find(" 100*(Peak_Y(V(OUT),1,1)-1) vs R1"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find(" (Peak_Y(V(OUT),1,1) - 1)*100 vs R1"), std::string::npos) << p.output;
}

// The same low-pass measured only where it rises above 1.2 V: the peak
// and its time for R = 10 and 20 ohms (ngspice-39 on the same deck: max
// 1.604680 at 100.5532 us, 1.350922 at 104.7532 us); with 30 and 40 ohms
// the step peaks below 1.2 V, nothing is measured and the points are bad
// (the extremes of no sample once read 0 and plotted it).
TEST(PerformancePlot, ConditionHoldingNowhereMakesBadPoints) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("High_Y(V(OUT),V(OUT)>1.2)"), Def("Peak_X(V(OUT),V(OUT)>1.2,1)"), Def("Low_Y(V(OUT),V(OUT)>1.2)")};
  const auto r = RunSteppedRlc();
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(p.groups.size(), 1u);
  const double peak[2] = {1.604680, 1.350922}, at[2] = {100.5532e-6, 104.7532e-6};
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(p.groups[0].curves[k].size(), 4u) << k;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p.groups[0].curves[k][i].bad, i >= 2) << k << " " << i;
  }
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(p.groups[0].curves[0][i].y, peak[i], 1e-5 * peak[i]) << i;
    EXPECT_NEAR(p.groups[0].curves[1][i].y, at[i], 1e-5 * at[i]) << i;
    // The lowest sample above 1.2 V, 0.2 us a step.
    EXPECT_GT(p.groups[0].curves[2][i].y, 1.2) << i;
    EXPECT_LT(p.groups[0].curves[2][i].y, 1.201) << i;
  }
  EXPECT_NE(Tables(p.output, " High_Y").find("  10.000                      1.605\n"
                                             "  20.000                      1.351\n"
                                             "Bad\n"
                                             "Bad\n"),
            std::string::npos)
      << p.output;
}

// An AC band-pass (L 10 mH and C 1 uF in series into R) with R stepped by a
// list: the -3 dB bandwidth is R/(2 pi L) and the phase at 1 kHz
// atan((1/(w C) - w L)/R), each point also against ngspice-39 on the deck
//   V1 in 0 AC 1
//   L1 in a 10m
//   C1 a out 1u
//   R1 out 0 100
//   .control
//   foreach r 50 100 200 400
//     alter R1 $r
//     ac dec 400 10 1meg
//     let g = db(v(out))
//     meas ac f1 when g=-3.0103 rise=1
//     meas ac f2 when g=-3.0103 fall=1
//     let ph = 180/pi*cph(v(out))
//     meas ac p1k find ph at=1k
//   end
//   .endc
// (the bandwidth f2 - f1). The numeric output is the AC one, ".ANO".
TEST(PerformancePlot, BandPassBandwidthOverAResistorList) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("Width(DB(V(OUT)),1,1,-3.0103)"), Def("Y_Level(PH(V(OUT)),1,1,1k)")};
  const auto r = kvtest::RunDeck(
      "rlc band-pass\nV1 in 0 AC 1\nL1 in a 10m\nC1 a out 1u\nR1 out 0 100\n.ac dec 400 10 1meg\n.end\n", 1,
      "bp.cir", [](CircuitAnalysisState& s) {
        s.steps[1][0] = ResistorSteps("50,100,200,400", "");
        s.steps[1][0].flags = kStepComponent | kStepList | kStepOn;
        AnalysisCurveRow gain, phase;
        gain.xExpr = phase.xExpr = "F";
        gain.yExpr = "DB(V(OUT))";
        phase.yExpr = "PH(V(OUT))";
        gain.xRange = gain.yRange = phase.xRange = phase.yRange = "Auto";
        gain.plotGroup = '1';
        phase.plotGroup = '2';
        gain.options = phase.options = kRowLinearY;
        s.rows[1] = {gain, phase};
      },
      &Measure);
  ASSERT_EQ(r.code, 0) << r.messages;
  struct Peer {
    double ohms, f1, f2, phase;
  };
  const Peer ngspice[4] = {{50, 1.242649e+03, 2.038424e+03, 6.256679e+01},
                           {100, 9.836344e+02, 2.575186e+03, 4.392704e+01},
                           {200, 6.592458e+02, 3.842343e+03, 2.571618e+01},
                           {400, 3.757145e+02, 6.741915e+03, 1.353948e+01}};
  const double pi = 3.14159265358979323846, w = 2 * pi * 1e3;
  ASSERT_EQ(p.groups.size(), 1u);
  ASSERT_EQ(p.groups[0].curves[0].size(), 4u);
  ASSERT_EQ(p.groups[0].curves[1].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Peer& peer = ngspice[i];
    const PerfPoint &width = p.groups[0].curves[0][i], &phase = p.groups[0].curves[1][i];
    EXPECT_DOUBLE_EQ(width.x, peer.ohms);
    ASSERT_FALSE(width.bad || phase.bad) << i;
    const double bandwidth = peer.ohms / (2 * pi * 10e-3);
    EXPECT_NEAR(width.y, bandwidth, 1e-5 * bandwidth) << i;
    EXPECT_NEAR(width.y, peer.f2 - peer.f1, 2e-5 * bandwidth) << i;
    EXPECT_NEAR(phase.y, std::atan((1 / (w * 1e-6) - w * 10e-3) / peer.ohms) * 180 / pi, 1e-4) << i;
    EXPECT_NEAR(phase.y, peer.phase, 1e-4) << i;
  }
  EXPECT_EQ(p.titleLine, "bp Rise_ R1.ANO");
}

// A half-wave rectifier (10 V, 50 Hz into 100 uF and 1k) run at -25, 25
// and 75 degrees: its settled peak and ripple against the temperature,
// each point against ngspice-39 on the deck
//   V1 in 0 SIN(0 10 50)
//   D1 in out DMOD
//   .model DMOD D(IS=1e-14 N=1)
//   C1 out 0 100u
//   R1 out 0 1k
//   .control
//   foreach t -25 25 75
//     set temp = $t
//     tran 20u 120m 0 20u
//     meas tran vmax max v(out) from=60m to=120m
//     meas tran rip pp v(out) from=60m to=120m
//   end
//   .endc
TEST(PerformancePlot, RectifierPeakAndRippleOverTemperature) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("High_Y(V(OUT),T>60m)"), Def("Peak_Valley(V(OUT),T>60m,1)")};
  const auto r = kvtest::RunDeck(
      "half-wave rectifier\nV1 in 0 SIN(0 10 50)\nD1 in out DMOD\n.model DMOD D(IS=1e-14 N=1)\nC1 out 0 100u\n"
      "R1 out 0 1k\n.temp -25 25 75\n.tran 20u 120m 0 20u\n.end\n",
      0, "rect.cir", [](CircuitAnalysisState& s) { s.rows[0] = {OutRow()}; }, &Measure);
  ASSERT_EQ(r.code, 0) << r.messages;
  const double temperature[3] = {-25, 25, 75}, peak[3] = {9.197657, 9.272654, 9.349587},
               ripple[3] = {1.511407, 1.521154, 1.531070};
  ASSERT_EQ(p.groups.size(), 1u);
  ASSERT_EQ(p.groups[0].curves[0].size(), 3u);
  ASSERT_EQ(p.groups[0].curves[1].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(p.groups[0].curves[0][i].x, temperature[i]);
    EXPECT_DOUBLE_EQ(p.groups[0].curves[1][i].x, temperature[i]);
    EXPECT_NEAR(p.groups[0].curves[0][i].y, peak[i], 1e-5 * peak[i]) << i;
    EXPECT_NEAR(p.groups[0].curves[1][i].y, ripple[i], 1e-4 * ripple[i]) << i;
  }
  EXPECT_EQ(p.descriptions[0], "");
}

TEST(PerformancePlot, UnplottedCurveAndAliasIds) {
  Plot p;
  gPlot = &p;
  p.defs = {Def("Rise_Time(V(IN),1,1,0.1,0.9)")};
  const auto r = kvtest::RunDeck(
      "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 4m 0 10u\n.end\n", 0, "rc.cir",
      [](CircuitAnalysisState& s) {
        s.steps[0][0] = ResistorSteps("1k", "2k");
        s.rows[0] = {OutRow()};
      },
      &Measure);
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NE(r.messages.find("Illegal plot expression found in 'Rise_Time(V(IN),1,1,0.1,0.9)'."), std::string::npos)
      << r.messages;
  ASSERT_EQ(p.groups.size(), 1u);
  for (const PerfPoint& point : p.groups[0].curves[0]) EXPECT_TRUE(point.bad);
  // A definition that failed its preparation is left out of the output.
  EXPECT_EQ(p.output.find("Rise_Time"), std::string::npos);

  std::vector<PerfPlotDef> defs(3);
  defs[0].aliasId = 1;
  defs[1].aliasId = 2;
  defs[2].aliasId = 4;
  EXPECT_EQ(NextAliasId(defs), 3);
  defs[2].aliasId = 3;
  EXPECT_EQ(NextAliasId(defs), 4);
}

}  // namespace
}  // namespace kv
