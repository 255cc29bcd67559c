// The performance functions on simulated circuits, compiled and evaluated
// as the plots measure a run: each value against its closed form and
// against ngspice's .meas on the same deck.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "../platform/temp_folder.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/numbers.h"
#include "run_fixture.h"
#include "circuit/analysis_records.h"
#include "expr/compiled_expression.h"
#include "netlist/netlist_circuit.h"
#include "plot/analysis_plot_view.h"
#include "plot/headless_run.h"
#include "plot/plot_expressions.h"
#include "platform/message_sink.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Measure {
  std::string expression;
  double value = 0.0;
  int code = -1;
};

struct MeasureRun {
  std::vector<AnalysisCurveRow> rows;
  std::vector<Measure> measures;
  int analysis = 0;
  std::string messages;
};

// A plotted curve on linear axes (a logarithmic X with logX).
AnalysisCurveRow Row(const char* x, const char* y, bool logX = false) {
  AnalysisCurveRow row;
  row.xExpr = x;
  row.yExpr = y;
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  row.options = (logX ? 0 : kRowLinearX) | kRowLinearY;
  return row;
}

int Collect(const platform::MessageOutput& m, void* context) {
  *static_cast<std::string*>(context) += m.text + std::string("\n");
  return 0;
}

// Runs the deck with the given curves and measures run 0 after the run.
void RunDeck(const std::string& deck, MeasureRun& m) {
  test::TempFolder folder;
  folder.Write("deck.cir", deck);
  HeadlessRunOptions options;
  options.analysis = AnalysisType(m.analysis);
  options.context = &m;
  options.edit = [](CircuitAnalysisState& state, void* c) {
    auto* run = static_cast<MeasureRun*>(c);
    state.rows[run->analysis] = run->rows;
  };
  options.inspect = [](CG2DDraw& view, NetlistCircuit&, void* c) {
    for (Measure& measure : static_cast<MeasureRun*>(c)->measures) {
      CompiledExpression e;
      measure.code = CompilePlotExpression(view, measure.expression, e, nullptr);
      if (!measure.code) measure.code = EvaluatePlotExpression(view, e, 0, &measure.value);
    }
  };
  platform::SetMessageCollector(&Collect, &m.messages);
  const int code = RunCircuitFile(folder.File("deck.cir"), options);
  platform::SetMessageCollector(nullptr, nullptr);
  ASSERT_EQ(code, 0) << m.messages;
}

// ngspice's .meas results of the deck: name -> value.
std::map<std::string, double> NgspiceMeasures(const std::string& deck) {
  std::map<std::string, double> out;
  test::TempFolder folder;
  folder.Write("deck.cir", deck);
  const std::string cmd = "cd " + folder.Path() + " && LC_ALL=C ngspice -b deck.cir > log.txt 2>&1";
  // A control block ends without its quit: the exit code says nothing.
  (void)std::system(cmd.c_str());
  std::ifstream in(folder.File("log.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, equals;
    double value;
    if (fields >> name >> equals >> value && equals == "=") out[name] = value;
  }
  return out;
}

struct Expect {
  const char* expression;
  double closedForm;
  const char* ngspiceName;  // a .meas result, or null
  double tolerance;         // relative
};

void CheckAll(const std::string& deck, const char* meas, MeasureRun& m, const std::vector<Expect>& expects) {
  for (const Expect& e : expects) m.measures.push_back({e.expression});
  RunDeck(deck + ".end\n", m);
  std::map<std::string, double> ng;
  if (kvtest::NgspiceAvailable()) ng = NgspiceMeasures(deck + meas + ".end\n");
  for (size_t i = 0; i < expects.size(); ++i) {
    const Expect& e = expects[i];
    ASSERT_EQ(m.measures[i].code, 0) << e.expression << "\n" << m.messages;
    const double v = m.measures[i].value;
    EXPECT_NEAR(v, e.closedForm, std::fabs(e.closedForm) * e.tolerance) << e.expression;
    if (e.ngspiceName && kvtest::NgspiceAvailable()) {
      ASSERT_TRUE(ng.count(e.ngspiceName)) << e.ngspiceName;
      EXPECT_NEAR(v, ng[e.ngspiceName], std::fabs(e.closedForm) * e.tolerance) << e.expression << " vs ngspice";
    }
  }
}

// The RC step: 10 to 90 % in R C ln 9, and the charge's half-way point at
// R C ln 2.
TEST(PerformanceMeasures, RcStep) {
  const double rc = 1e3 * 1e-6;
  const std::string deck =
      "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 2 1k\nC1 2 0 1u\n.tran 10u 10m 0 10u\n";
  const char* meas =
      ".meas tran tr trig v(2) val=0.1 rise=1 targ v(2) val=0.9 rise=1\n"
      ".meas tran half when v(2)=0.5\n"
      ".meas tran d28 trig v(2) val=0.2 rise=1 targ v(2) val=0.8 rise=1\n";
  MeasureRun m;
  m.rows = {Row("T", "V(2)")};
  CheckAll(deck, meas, m,
           {{"Rise_Time(V(2),1,1,0.1,0.9)", rc * std::log(9.0), "tr", 2e-4},
            {"X_Level(V(2),1,1,0.5)", rc * std::log(2.0), "half", 2e-4},
            {"X_Delta(V(2),1,1,0.2,0.8)", rc * std::log(4.0), "d28", 2e-4},
            // A product of a measurement: milliseconds.
            {"1000*Rise_Time(V(2),1,1,0.1,0.9)", 1e3 * rc * std::log(9.0), nullptr, 2e-4}});
}

// A series RLC (zeta 0.3) stepped at 0: its first peak at pi/wd with
// 1 + exp(-zeta pi / sqrt(1 - zeta^2)), its first valley at 2 pi/wd.
TEST(PerformanceMeasures, SecondOrderStep) {
  const double l = 1e-3, c = 1e-6, zeta = 0.3;
  const double wn = 1 / std::sqrt(l * c), wd = wn * std::sqrt(1 - zeta * zeta);
  const double r = 2 * zeta * std::sqrt(l / c);
  char resistance[40];
  FormatC(resistance, sizeof resistance, "%.10g", r);
  const std::string deck = std::string("rlc\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 2 ") + resistance +
                           "\nL1 2 3 1m\nC1 3 0 1u\n.tran 0.1u 1m 0 0.1u\n";
  const char* meas = ".meas tran pk max v(3)\n.meas tran tpk when v(3)=1 rise=1\n";
  MeasureRun m;
  m.rows = {Row("T", "V(3)")};
  const double over = std::exp(-zeta * kPi / std::sqrt(1 - zeta * zeta));
  CheckAll(deck, meas, m,
           {{"Peak_Y(V(3),1,1)", 1 + over, "pk", 1e-3},
            {"Peak_X(V(3),1,1)", kPi / wd, nullptr, 2e-3},
            {"Valley_Y(V(3),1,1)", 1 - over * over, nullptr, 1e-3},
            {"Valley_X(V(3),1,1)", 2 * kPi / wd, nullptr, 2e-3},
            {"Peak_Valley(V(3),1,1)", over + over * over, nullptr, 2e-3}});
}

// A 1 kHz sine: period, frequency and the width of its positive half.
TEST(PerformanceMeasures, SinePeriodAndWidth) {
  const std::string deck = "sine\nV1 1 0 SIN(0 1 1k)\nR1 1 0 1k\n.tran 1u 5m 0 1u\n";
  const char* meas =
      ".meas tran per trig v(1) val=0 rise=1 targ v(1) val=0 rise=2\n"
      ".meas tran w trig v(1) val=0.5 rise=1 targ v(1) val=0.5 fall=1\n";
  MeasureRun m;
  m.rows = {Row("T", "V(1)")};
  CheckAll(deck, meas, m,
           {{"Period(V(1),1,1)", 1e-3, "per", 1e-4},
            {"Frequency(V(1),1,1)", 1e3, nullptr, 1e-4},
            // sin reaches 0.5 at 1/12 and leaves it at 5/12 of a period.
            {"Width(V(1),1,1,0.5)", 1e-3 / 3, "w", 1e-3},
            // Sampled every microsecond: 1 - (w dt)^2 / 8 at worst.
            {"High_Y(V(1),1)", 1.0, nullptr, 1e-5},
            {"Y_Level(V(1),1,1,0.25m)", 1.0, nullptr, 1e-5}});
}

// The loop gain A/((1+s/p1)(1+s/p2)) as two buffered RC poles: its phase
// margin is 180 - atan(wc/p1) - atan(wc/p2) at |H(wc)| = 1.
TEST(PerformanceMeasures, PhaseMarginOfTwoPoles) {
  const double a = 1000, p1 = 1e3, p2 = 1e5;
  // (1 + u/p1^2)(1 + u/p2^2) = a^2 with u = wc^2.
  const double qa = 1 / (p1 * p1 * p2 * p2), qb = 1 / (p1 * p1) + 1 / (p2 * p2), qc = 1 - a * a;
  const double wc = std::sqrt((-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa));
  const double pm = 180 - (std::atan(wc / p1) + std::atan(wc / p2)) * 180 / kPi;
  const std::string deck =
      "two poles\nV1 in 0 AC 1\nE1 a 0 in 0 1000\nR1 a b 1k\nC1 b 0 1u\nE2 c 0 b 0 1\nR2 c out 1k\n"
      "C2 out 0 10n\n.ac dec 200 1 1meg\n";
  // ngspice's .meas reads no vdb() in AC: its control block measures.
  const char* meas =
      ".control\nrun\nlet gdb = db(v(out))\nlet phd = 180/pi*cph(v(out))\nmeas ac fc when gdb=0\n"
      "meas ac ph find phd when gdb=0\n.endc\n";
  MeasureRun m;
  m.analysis = 1;
  m.rows = {Row("F", "DB(V(OUT))", true), Row("F", "PH(V(OUT))", true)};
  m.measures.push_back({"Phase_Margin(DB(V(OUT)))"});
  m.measures.push_back({"Phase_Margin(PH(V(OUT)))"});
  m.measures.push_back({"X_Level(DB(V(OUT)),1,1,0)"});
  RunDeck(deck + ".end\n", m);
  ASSERT_EQ(m.measures[0].code, 0) << m.messages;
  EXPECT_NEAR(m.measures[0].value, pm, 0.02);
  EXPECT_NEAR(m.measures[1].value, pm, 0.02);
  EXPECT_NEAR(m.measures[2].value, wc / (2 * kPi), wc / (2 * kPi) * 1e-3);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  auto ng = NgspiceMeasures(deck + meas + ".end\n");
  ASSERT_TRUE(ng.count("ph") && ng.count("fc"));
  EXPECT_NEAR(m.measures[0].value, 180 + ng["ph"], 0.02);
  EXPECT_NEAR(m.measures[2].value, ng["fc"], ng["fc"] * 1e-3);
}

// Three buffered RC poles at 1e3, 1e4 and 1e5 rad/s behind a gain of
// 1000: the phase passes -180 degrees before the gain reaches 0 dB, so the
// margin is negative: 180 - sum atan(wc/p) at |H(wc)| = 1 (wc found by
// halving), and as ngspice-39 measures it on the deck (pm = -33.6624,
// fc = 13790.04):
//   V1 in 0 AC 1
//   E1 a 0 in 0 1000
//   R1 a b 1k
//   C1 b 0 1u
//   E2 c 0 b 0 1
//   R2 c d 1k
//   C2 d 0 100n
//   E3 e 0 d 0 1
//   R3 e out 1k
//   C3 out 0 10n
//   .ac dec 200 1 10meg
//   .control
//   run
//   let gdb = db(v(out))
//   let phd = 180/pi*cph(v(out))
//   meas ac fc when gdb=0
//   meas ac ph find phd when gdb=0
//   let pm = 180 + ph
//   print pm
//   .endc
TEST(PerformanceMeasures, NegativePhaseMarginOfThreePoles) {
  const double poles[3] = {1e3, 1e4, 1e5};
  auto gain = [&](double w) {
    double d = 1;
    for (double p : poles) d *= 1 + (w / p) * (w / p);
    return 1000 / std::sqrt(d);
  };
  double lo = 1e3, hi = 1e6;
  for (int i = 0; i < 200; ++i) (gain(std::sqrt(lo * hi)) > 1 ? lo : hi) = std::sqrt(lo * hi);
  double pm = 180;
  for (double p : poles) pm -= std::atan(lo / p) * 180 / kPi;
  MeasureRun m;
  m.analysis = 1;
  m.rows = {Row("F", "DB(V(OUT))", true), Row("F", "PH(V(OUT))", true)};
  m.measures = {{"Phase_Margin(DB(V(OUT)))"}, {"Phase_Margin(PH(V(OUT)))"}, {"X_Level(DB(V(OUT)),1,1,0)"}};
  RunDeck(
      "three poles\nV1 in 0 AC 1\nE1 a 0 in 0 1000\nR1 a b 1k\nC1 b 0 1u\nE2 c 0 b 0 1\nR2 c d 1k\nC2 d 0 100n\n"
      "E3 e 0 d 0 1\nR3 e out 1k\nC3 out 0 10n\n.ac dec 200 1 10meg\n.end\n",
      m);
  for (const Measure& measure : m.measures) ASSERT_EQ(measure.code, 0) << measure.expression << "\n" << m.messages;
  EXPECT_NEAR(pm, -33.66249, 1e-4);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(m.measures[i].value, pm, 0.01) << m.measures[i].expression;
    EXPECT_NEAR(m.measures[i].value, -33.6624, 0.01) << m.measures[i].expression;
  }
  EXPECT_NEAR(m.measures[2].value, lo / (2 * kPi), 1e-5 * lo);
  EXPECT_NEAR(m.measures[2].value, 13790.04, 1e-5 * 13790.04);
}

// The calls that cannot be bound are refused when they compile.
TEST(PerformanceMeasures, UnboundCallsAreRefused) {
  const std::string deck = "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 2 1k\nC1 2 0 1u\n.tran 10u 1m 0 10u\n";
  MeasureRun m;
  m.rows = {Row("T", "V(2)")};
  m.measures = {{"Rise_Time(V(1),1,1,0.1,0.9)"}, {"Phase_Margin(V(2))"}, {"Peak_Y(V(2),1,1)+V(1)"},
                {"Peak_Y(2,1,1)"}};
  RunDeck(deck + ".end\n", m);
  for (const Measure& measure : m.measures) EXPECT_EQ(measure.code, 15055) << measure.expression;
  // A quantity that is not plotted is a waveform the call cannot read.
  for (const char* shown : {"Can't use 'V(1)' variable in 'RISE_TIME(V(1),1,1,0.1,0.9)'.",
                            "For the phase_margin function, the plotted X expression must be 'F'",
                            "Can't use 'V(1)' variable in 'Peak_Y(V(2),1,1)+V(1)'.",
                            "Can't find waveform '2' in 'PEAK_Y(2,1,1)'."})
    EXPECT_NE(m.messages.find(shown), std::string::npos) << shown << "\n" << m.messages;
}

// A condition names a plotted curve: the measurement keeps to where it holds.
TEST(PerformanceMeasures, ConditionsSelectThePoints) {
  const std::string deck = "sine\nV1 1 0 SIN(0 1 1k)\nR1 1 0 1k\n.tran 1u 5m 0 1u\n";
  MeasureRun m;
  m.rows = {Row("T", "V(1)")};
  // The first peak after 2 ms is the third, at 2.25 ms.
  m.measures = {{"Peak_X(V(1),T>2m,1)"}, {"Low_X(V(1),T>3m)"}};
  RunDeck(deck + ".end\n", m);
  ASSERT_EQ(m.measures[0].code, 0) << m.messages;
  EXPECT_NEAR(m.measures[0].value, 2.25e-3, 2e-6);
  ASSERT_EQ(m.measures[1].code, 0) << m.messages;
  EXPECT_NEAR(m.measures[1].value, 3.75e-3, 2e-6);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The 10 to 90 % time of a stored run, by linear interpolation of its samples.
double RiseOf(const std::vector<double>& t, const std::vector<double>& v) {
  auto crossing = [&](double level) {
    for (size_t i = 1; i < v.size(); ++i)
      if (v[i - 1] < level && level <= v[i]) return t[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (t[i] - t[i - 1]);
    return 0.0;
  };
  return crossing(0.9) - crossing(0.1);
}

// Monte Carlo's "Report When" measures the run just finished: each case
// whose rise time passes the limit writes its model, whose R gives
// R C ln 9 above the limit.
TEST(PerformanceMeasures, ReportWhenMeasuresEachCase) {
  const char* deck =
      "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
      ".MODEL RMOD RES(R=1 LOT=10%)\n.tran 20u 6m 0 20u\n.end\n";
  const auto r = kvtest::RunDeck(deck, 0, "deck.cir", [](CircuitAnalysisState& s) {
    s.monteCarlo[0].word = kMonteCarloOn | kDistributionUniform;
    s.monteCarlo[0].runs = "30";
    s.monteCarlo[0].performance = "Rise_Time(V(OUT),1,1,0.1,0.9)>2.2m";
    AnalysisCurveRow row;
    row.xExpr = "T";
    row.yExpr = "V(OUT)";
    row.xRange = row.yRange = "Auto";
    row.plotGroup = '1';
    row.options = kRowLinearX | kRowLinearY;
    s.rows[0] = {row};
  });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.at(0).runY.size(), 30u);
  int slow = 0;
  for (size_t k = 0; k < 30; ++k) slow += RiseOf(r.X(0, k), r.Y(0, k)) > 2.2e-3;
  ASSERT_GT(slow, 0);
  ASSERT_LT(slow, 30);
  const std::string header = "RISE_TIME(V(OUT),1,1,0.1,0.9)>2.2M occurred for the following parameters:";
  int blocks = 0;
  for (size_t at = r.numericOutput.find(header); at != std::string::npos; at = r.numericOutput.find(header, at + 1)) {
    ++blocks;
    const size_t model = r.numericOutput.find("R=", at);
    ASSERT_NE(model, std::string::npos);
    const double scale = ParseNumber(r.numericOutput.substr(model + 2, r.numericOutput.find_first_of(" \r\n)", model) - model - 2).c_str());
    EXPECT_GT(scale * 1e3 * 1e-6 * std::log(9.0), 2.2e-3) << r.numericOutput.substr(at, 200);
  }
  EXPECT_EQ(blocks, slow) << r.numericOutput;
}

}  // namespace
}  // namespace kv
