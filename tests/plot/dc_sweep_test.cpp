// DC sweeps through the analysis plot view: one and two variables, every
// method and every kind of variable, against ngspice on the same deck and
// against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../common/ngspice_runner.h"
#include "core/c_locale.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

// The deck without its analysis lines, then ours and ngspice's tails.
std::string Deck(const std::string& body, const std::string& analysis, const std::string& plot) {
  return body + analysis + "\n" + plot + "\n.end\n";
}

// Worst |ours - ngspice| over our points, ngspice interpolated at our X,
// relative to the larger of the value and `floor`.
double WorstAgainst(const std::vector<double>& xs, const std::vector<double>& ys, const kvtest::NgspiceResult& ng,
                    size_t column, double floor, double scale = 1.0) {
  const std::vector<double>& nx = ng.columns.at(0);
  const std::vector<double>& ny = ng.columns.at(column);
  double worst = 0.0;
  for (size_t i = 0; i < xs.size(); ++i) {
    const double theirs = scale * kvtest::Interpolate(nx, ny, xs[i]);
    worst = std::max(worst, std::fabs(ys[i] - theirs) / std::max(std::fabs(theirs), floor));
  }
  return worst;
}

// Both simulators stop Newton at RELTOL 1e-3 of the value (plus VNTOL or
// ABSTOL): points agree to a few parts in a thousand.
constexpr double kAgreement = 2e-3;

constexpr const char* kDiodeBody =
    "diode iv\nV1 in 0 0\nR1 in a 10\nD1 a 0 dx\n.model dx d(is=1e-14 n=1.2 rs=0.5 cjo=1p)\n";

TEST(DcSweep, DiodeCurveMatchesNgspice) {
  const auto r = RunDeck(Deck(kDiodeBody, ".dc V1 0 2 0.02", ".plot dc v(a) i(d1) i(r1)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 3u);
  ASSERT_EQ(r.X().size(), 101u);
  EXPECT_DOUBLE_EQ(r.X().front(), 0.0);
  EXPECT_DOUBLE_EQ(r.X().back(), 2.0);
  EXPECT_EQ(r.curves[0].x, "V(V1)");
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(Deck(kDiodeBody, ".dc V1 0 2 0.02", ""), {"v(a)", "i(v1)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  EXPECT_LT(WorstAgainst(r.X(0), r.Y(0), ng, 1, 1e-3), kAgreement);
  // The currents by part name are the current the source delivers: the
  // resistor's from the solution, the diode's from its last linearisation
  // (one more Newton tolerance apart).
  EXPECT_LT(WorstAgainst(r.X(2), r.Y(2), ng, 2, 1e-6, -1.0), kAgreement);
  EXPECT_LT(WorstAgainst(r.X(1), r.Y(1), ng, 2, 1e-6, -1.0), 2 * kAgreement);
}

// A deck's .IC sets where a transient starts; it does not hold the nodes of
// a DC sweep, whose every point is the circuit's own operating point (the
// curve was pinned flat at the .IC value).
TEST(DcSweep, InitialConditionsLeaveTheSweepAlone) {
  const std::string body = std::string(kDiodeBody) + ".ic v(a)=0.3\n";
  const auto r = RunDeck(Deck(body, ".dc V1 0 2 0.1", ".plot dc v(a)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NEAR(r.Y().front(), 0.0, 1e-9);
  EXPECT_GT(r.Y().back(), 0.6);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(Deck(body, ".dc V1 0 2 0.1", ""), {"v(a)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  EXPECT_LT(WorstAgainst(r.X(0), r.Y(0), ng, 1, 1e-3), kAgreement);
}

// The Auto method adapts the step to the first curve: the diode current on a
// fixed 0..200 mA scale changes by at most the 5% "Maximum Change" of that
// height per step (a quarter more before a step is retried), the steps grow
// where the current is flat, the sweep ends on its end value, and every
// point lies on ngspice's curve.
TEST(DcSweep, AutoMethodFollowsTheFirstCurve) {
  const auto r = RunDeck(Deck(kDiodeBody, ".dc V1 0 2 0.02", ".plot dc i(r1)"), 2, "deck.cir",
                         [](kv::CircuitAnalysisState& s) {
                           s.dc.sweep1Mode = 0;  // Auto
                           s.rows[2].at(0).yRange = "0.2,0";
                         });
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto& x = r.X();
  const auto& y = r.Y();
  ASSERT_GT(x.size(), 20u);
  EXPECT_DOUBLE_EQ(x[0], 0.0);
  EXPECT_DOUBLE_EQ(x[1], 0.0002);  // the first step is 1% of the nominal step
  EXPECT_DOUBLE_EQ(x.back(), 2.0);
  double smallest = 1e30, largest = 0.0;
  for (size_t i = 1; i < x.size(); ++i) {
    EXPECT_GT(x[i], x[i - 1]);
    EXPECT_LE(std::fabs(y[i] - y[i - 1]), 1.25 * 0.05 * 0.2 * 1.001) << x[i];
    smallest = std::min(smallest, x[i] - x[i - 1]);
    largest = std::max(largest, x[i] - x[i - 1]);
  }
  EXPECT_LE(largest, 0.02 * 1.000001);  // never beyond the nominal step
  EXPECT_GT(largest, 10 * smallest);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(Deck(kDiodeBody, ".dc V1 0 2 0.0005", ""), {"i(v1)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  EXPECT_LT(WorstAgainst(x, y, ng, 1, 1e-3, -1.0), 5e-3);
}

// Variable 2 steps the base bias of the diode string; each of its values is
// one run of variable 1.
TEST(DcSweep, NestedSweepMatchesNgspice) {
  const std::string body =
      "nested\nV1 in 0 0\nV2 b 0 0\nR1 in a 100\nD1 a b dx\nR2 b 0 1k\n.model dx d(is=1e-12 n=1.5)\n";
  const auto r = RunDeck(Deck(body, ".dc V1 0 3 0.1 V2 0 1 0.5", ".plot dc v(a)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runX.size(), 3u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const char* v2 = k == 0 ? "0" : k == 1 ? "0.5" : "1";
    const auto ng = kvtest::RunNgspice(body + "V9 z 0 0\n.dc V1 0 3 0.1\n.end\n", {"v(a)"},
                                       std::string("alter V2 dc = ") + v2 + "\n");
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(r.X(0, size_t(k)).size(), 31u);
    EXPECT_LT(WorstAgainst(r.X(0, size_t(k)), r.Y(0, size_t(k)), ng, 1, 1e-3), kAgreement);
  }
}

// A BJT Schmitt trigger: Q2 conducts (V(c2) about 1.71 V) until the input
// turns Q1 on; the emitter resistor they share then holds Q2 off (V(c2) at
// VCC) until the input falls well below that threshold. Between the two
// thresholds both states are solutions (with an unstable one between them),
// so a sweep shows the hysteresis only when each point starts from the
// point before it.
constexpr const char* kSchmittBody =
    "schmitt\n"
    ".model QN NPN(IS=1e-15 BF=150 VAF=80 IKF=30m ISE=1e-14 NE=1.5 BR=3 ISC=1e-14 NC=2 RB=100 RE=1 RC=10)\n"
    "VCC vcc 0 5\nVIN in 0 0\nRIN in b1 1k\nQ1 c1 b1 e QN\nQ2 c2 b2 e QN\nRE e 0 470\n"
    "RC1 vcc c1 2.2k\nRC2 vcc c2 1k\nR1 c1 b2 4.7k\nR2 b2 0 10k\n";

// The same with two CMOS inverters in a ring through RF: the output holds
// the first inverter's input on its side of the threshold.
constexpr const char* kCmosSchmittBody =
    "cmos schmitt\nVDD vdd 0 3.3\nVIN in 0 0\nRIN in a 10k\nRF a out 30k\n"
    "M1 x a 0 0 nm W=10u L=1u\nM2 x a vdd vdd pm W=20u L=1u\n"
    "M3 out x 0 0 nm W=10u L=1u\nM4 out x vdd vdd pm W=20u L=1u\n"
    ".model nm nmos(level=1 vto=0.7 kp=100u lambda=0.02 gamma=0.4)\n"
    ".model pm pmos(level=1 vto=-0.8 kp=40u lambda=0.03 gamma=0.4)\n";

// The same ring of BSIM3 inverters, whose loads predict from the node
// voltages of the last two points rather than from their own.
constexpr const char* kBsim3SchmittBody =
    "bsim3 schmitt\nVDD vdd 0 3.3\nVIN in 0 0\nRIN in a 10k\nRF a out 30k\n"
    "M1 x a 0 0 nch W=2u L=0.35u\nM2 x a vdd vdd pch W=5u L=0.35u\n"
    "M3 out x 0 0 nch W=2u L=0.35u\nM4 out x vdd vdd pch W=5u L=0.35u\n"
    ".model nch nmos(level=8 version=3.2 tox=7.6n vth0=0.52 u0=420 vsat=1.2e5 rdsw=1100)\n"
    ".model pch pmos(level=8 version=3.2 tox=7.6n vth0=-0.64 u0=135 vsat=1e5 rdsw=2300)\n";

// The index of the last point before the curve's first jump of more than a
// volt, or the last index when it has none.
size_t LastBeforeJump(const std::vector<double>& y) {
  for (size_t i = 1; i < y.size(); ++i)
    if (std::fabs(y[i] - y[i - 1]) > 1.0) return i - 1;
  return y.size() - 1;
}

struct SchmittCase {
  const char* name;
  const char* body;
  const char* dc;
  const char* node;
  double startY, endY;  // the branches the sweep starts and ends on
};

// Rising, the sweep keeps the low output up to the upper threshold;
// falling, the high one down to the lower threshold; ngspice leaves each
// branch at the same point. Every point is ngspice's. A point just past a
// threshold may have no solution near the one before it: the sweep may skip
// a few there (they fail to converge), and takes up the other branch within
// a few steps.
TEST(DcSweep, SchmittTriggerKeepsItsBranchAsNgspice) {
  static const SchmittCase kCases[] = {
      {"bjt rising", kSchmittBody, ".dc VIN 0 3 0.005", "v(c2)", 1.713, 5.0},
      {"bjt falling", kSchmittBody, ".dc VIN 3 0 -0.005", "v(c2)", 5.0, 1.713},
      {"cmos rising", kCmosSchmittBody, ".dc VIN 0 3.3 0.01", "v(out)", 0.0, 3.3},
      {"cmos falling", kCmosSchmittBody, ".dc VIN 3.3 0 -0.01", "v(out)", 3.3, 0.0},
      {"bsim3 rising", kBsim3SchmittBody, ".dc VIN 0 3.3 0.01", "v(out)", 0.0, 3.3},
      {"bsim3 falling", kBsim3SchmittBody, ".dc VIN 3.3 0 -0.01", "v(out)", 3.3, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = RunDeck(Deck(c.body, c.dc, std::string(".plot dc ") + c.node), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    const auto& x = r.X();
    const auto& y = r.Y();
    ASSERT_GT(x.size(), 300u);
    EXPECT_NEAR(y.front(), c.startY, 2e-3);
    EXPECT_NEAR(y.back(), c.endY, 2e-3);
    const size_t jump = LastBeforeJump(y);
    ASSERT_LT(jump, y.size() - 1);
    EXPECT_LT(std::fabs(x[jump + 1] - x[jump]), 0.05) << x[jump];
    if (!kvtest::NgspiceAvailable()) continue;
    const auto ng = kvtest::RunNgspice(Deck(c.body, c.dc, ""), {c.node});
    ASSERT_TRUE(ng.ok) << ng.log;
    const auto& ngX = ng.columns.at(0);
    const size_t ngJump = LastBeforeJump(ng.columns.at(1));
    ASSERT_LT(ngJump, ngX.size() - 1);
    EXPECT_NEAR(x[jump], ngX[ngJump], 1e-9);
    // Both sweeps visit the same values: compare point by point.
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      size_t k = 0;
      while (k < ngX.size() && std::fabs(ngX[k] - x[i]) > 1e-9) ++k;
      ASSERT_LT(k, ngX.size()) << x[i];
      const double theirs = ng.columns.at(1)[k];
      worst = std::max(worst, std::fabs(y[i] - theirs) / std::max(std::fabs(theirs), 1e-3));
    }
    EXPECT_LT(worst, kAgreement);
  }
}

// A latch of two cross-coupled BJTs and a third that sets it by pulling
// Q1's collector down: swept up, the set input flips the latch where
// ngspice's does; swept down from set, the latch stays set to the end.
TEST(DcSweep, BjtLatchSetBothWaysMatchesNgspice) {
  const std::string body =
      "bjt latch\n.model qn npn(is=1e-15 bf=100 rb=100)\nVCC vcc 0 5\nVS s 0 0\nRC1 vcc c1 2k\nRC2 vcc c2 2.2k\n"
      "RB1 c2 b1 10k\nRB2 c1 b2 10k\nQ1 c1 b1 0 qn\nQ2 c2 b2 0 qn\nRS s bs 5k\nQS c1 bs 0 qn\n";
  for (const char* dc : {".dc VS 0 3 0.01", ".dc VS 3 0 -0.01"}) {
    SCOPED_TRACE(dc);
    const auto r = RunDeck(Deck(body, dc, ".plot dc v(c2)"), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.X().size(), 301u);
    EXPECT_GT(r.Y().back(), 4.0);  // set
    if (!kvtest::NgspiceAvailable()) continue;
    const auto ng = kvtest::RunNgspice(Deck(body, dc, ""), {"v(c2)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    EXPECT_LT(WorstAgainst(r.X(), r.Y(), ng, 1, 1e-3), kAgreement);
  }
}

// The Auto method on the same rising sweep: a step that jumps to the other
// branch is retried shorter from the point before (the retries start from
// what that point predicted, not from what the jump left), so the curve
// keeps Q2's branch up to ngspice's threshold and Q1's after it.
TEST(DcSweep, AutoMethodKeepsTheSchmittTriggersBranch) {
  const auto r = RunDeck(Deck(kSchmittBody, ".dc VIN 0 3 0.05", ".plot dc v(c2)"), 2, "deck.cir",
                         [](kv::CircuitAnalysisState& s) {
                           s.dc.sweep1Mode = 0;  // Auto
                           s.rows[2].at(0).yRange = "6,0";
                         });
  ASSERT_EQ(r.code, 0) << r.messages;
  const auto& x = r.X();
  const auto& y = r.Y();
  EXPECT_DOUBLE_EQ(x.back(), 3.0);
  const size_t jump = LastBeforeJump(y);
  ASSERT_LT(jump, y.size() - 1);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(Deck(kSchmittBody, ".dc VIN 0 3 0.001", ""), {"v(c2)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  const auto& ngX = ng.columns.at(0);
  const size_t ngJump = LastBeforeJump(ng.columns.at(1));
  ASSERT_LT(ngJump, ngX.size() - 1);
  // Both leave the branch between the same two of ngspice's points.
  EXPECT_GE(x[jump + 1], ngX[ngJump]);
  EXPECT_LE(x[jump], ngX[ngJump + 1]);
  // Away from the threshold every point lies on ngspice's curve.
  std::vector<double> xs, ys;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] < ngX[ngJump] || x[i] > ngX[ngJump + 1]) xs.push_back(x[i]), ys.push_back(y[i]);
  EXPECT_LT(WorstAgainst(xs, ys, ng, 1, 1e-3), kAgreement);
}

// Variable 2 changes the supply: every one of its values starts the sweep
// afresh. Started at VIN = 2 V, between the thresholds, a fresh start
// finds the state between the stable ones (ngspice's too), and follows it
// to the upper threshold; a start from the last run's end would stay on
// Q1's branch throughout.
TEST(DcSweep, EveryOuterValueStartsAfreshAsNgspice) {
  const auto r = RunDeck(Deck(kSchmittBody, ".dc VIN 2 3 0.02 VCC 5 5.5 0.5", ".plot dc v(c2)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runX.size(), 2u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto ng = kvtest::RunNgspice(Deck(kSchmittBody, ".dc VIN 2 3 0.02", ""), {"v(c2)"},
                                       std::string("alter VCC dc = ") + (k == 0 ? "5" : "5.5") + "\n");
    ASSERT_TRUE(ng.ok) << ng.log;
    EXPECT_LT(r.Y(0, size_t(k)).front(), 4.0);
    EXPECT_LT(WorstAgainst(r.X(0, size_t(k)), r.Y(0, size_t(k)), ng, 1, 1e-3), kAgreement);
  }
}

// A CMOS inverter's transfer curve, through its steep middle, point by
// point as ngspice's; the NMOS output family, one curve per gate voltage.
TEST(DcSweep, MosfetCurvesMatchNgspice) {
  const std::string models =
      ".model nm nmos(level=1 vto=0.7 kp=100u lambda=0.02 gamma=0.4)\n"
      ".model pm pmos(level=1 vto=-0.8 kp=40u lambda=0.03 gamma=0.4)\n";
  const std::string inverter = "inverter\nVDD vdd 0 3.3\nVIN in 0 0\nM1 out in 0 0 nm W=10u L=1u\n"
                               "M2 out in vdd vdd pm W=20u L=1u\n" + models;
  const auto r = RunDeck(Deck(inverter, ".dc VIN 0 3.3 0.01", ".plot dc v(out)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 331u);
  const std::string family = "family\nVD d 0 0\nVG g 0 0\nM1 d g 0 0 nm W=10u L=1u\n" + models;
  const auto f = RunDeck(Deck(family, ".dc VD 0 5 0.05 VG 1 5 1", ".plot dc i(vd)"), 2);
  ASSERT_EQ(f.code, 0) << f.messages;
  ASSERT_EQ(f.curves[0].runX.size(), 5u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(Deck(inverter, ".dc VIN 0 3.3 0.01", ""), {"v(out)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  EXPECT_LT(WorstAgainst(r.X(), r.Y(), ng, 1, 1e-3), kAgreement);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const auto ngf = kvtest::RunNgspice(Deck(family, ".dc VD 0 5 0.05", ""), {"i(vd)"},
                                        "alter VG dc = " + std::to_string(k + 1) + "\n");
    ASSERT_TRUE(ngf.ok) << ngf.log;
    EXPECT_LT(WorstAgainst(f.X(0, size_t(k)), f.Y(0, size_t(k)), ngf, 1, 1e-6), kAgreement);
  }
}

// The sweep methods against a divider's closed form V(a) = V1 / 2.
struct MethodCase {
  const char* name;
  const char* dc;
  std::vector<double> values;
};

TEST(DcSweep, MethodsVisitTheirValues) {
  const std::vector<MethodCase> cases = {
      {"linear falling", ".dc V1 10 0 2.5", {10, 7.5, 5, 2.5, 0}},
      {"list", ".dc V1 LIST 0 .3 .7 1", {0, .3, .7, 1}},
      {"decade", ".dc DEC V1 1 100 2", {1, std::sqrt(10.0), 10, std::sqrt(1000.0), 100}},
      {"octave", ".dc OCT V1 1 8 1", {1, 2, 4, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunDeck(Deck("divider\nV1 in 0 0\nR1 in a 1k\nR2 a 0 1k\n", c.dc, ".plot dc v(a)"), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.X().size(), c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_NEAR(r.X()[i], c.values[i], 1e-9 * std::max(1.0, c.values[i]));
      EXPECT_NEAR(r.Y()[i], c.values[i] / 2, 1e-6 * std::max(1.0, c.values[i]));
    }
  }
}

// Sweeping the temperature moves the diode's forward voltage as ngspice's
// does, at every temperature.
TEST(DcSweep, TemperatureSweepMatchesNgspice) {
  const std::string body = "tempsweep\nI1 0 a 1m\nD1 a 0 dx\n.model dx d(is=1e-14 n=1 eg=1.11 xti=3)\n";
  const auto r = RunDeck(Deck(body, ".dc TEMP 0 100 25", ".plot dc v(a)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 5u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(body + ".dc TEMP 0 100 25\n.end\n", {"v(a)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  EXPECT_LT(WorstAgainst(r.X(), r.Y(), ng, 1, 1e-3), kAgreement);
}

// Two NMOS inverters with resistor loads, cross-coupled: a latch. From the
// first point's fresh start both simulators settle between its two states,
// where the loads' mismatch puts the balance, and every later point keeps
// to that solution. A temperature or a symbol swept changes the circuit at
// every point; the point is still predicted from the last two the sweep
// accepted. Predicted from 0 V instead, the latch falls into one state,
// then the other. ngspice sweeps the load resistor that reads the symbol.
struct RebuiltSweepCase {
  const char* name;
  const char* body;
  const char* dc;
  const char* peerDc;
};

constexpr const char* kNmosLatchBody =
    "latch\n.param rl=8k\nVDD vdd 0 5\nR1 vdd q {rl}\nR2 vdd qb 12k\n"
    "M1 q qb 0 0 nm W=10u L=2u\nM2 qb q 0 0 nm W=10u L=2u\n";

TEST(DcSweep, PointsThatChangeTheCircuitKeepTheBranchAsNgspice) {
  static const RebuiltSweepCase kCases[] = {
      {"temperature, level 1", ".model nm nmos(level=1 vto=0.8 kp=50u lambda=0.02 gamma=0.4)\n",
       ".dc TEMP -40 125 5", ".dc TEMP -40 125 5"},
      {"temperature, level 3",
       ".model nm nmos(level=3 vto=0.75 kp=60u gamma=0.5 phi=0.7 tox=20n nsub=3e16 uo=550 theta=0.1 eta=0.05 "
       "kappa=0.3 xj=0.2u)\n",
       ".dc TEMP -40 125 5", ".dc TEMP -40 125 5"},
      {"symbol", ".model nm nmos(level=1 vto=0.8 kp=50u lambda=0.02 gamma=0.4)\n", ".dc PARAM rl 8k 16k 200",
       ".dc R1 8k 16k 200"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string body = std::string(kNmosLatchBody) + c.body;
    const auto r = RunDeck(Deck(body, c.dc, ".plot dc v(q) v(qb)"), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    if (!kvtest::NgspiceAvailable()) continue;
    const auto ng = kvtest::RunNgspice(Deck(body, c.peerDc, ""), {"v(q)", "v(qb)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(r.X().size(), ng.columns.at(0).size());
    for (size_t k = 0; k < 2; ++k) EXPECT_LT(WorstAgainst(r.X(k), r.Y(k), ng, k + 1, 1e-3), kAgreement) << k;
  }
}

// Each run of a .TEMP list beside ngspice running the same body once at that
// temperature, with the same sweep; each run holds `points` points where
// that is given.
void ExpectEachTemperatureAsNgspice(const std::string& body, const std::vector<int>& temps,
                                    const std::string& dc, const std::string& node, size_t points = 0) {
  std::string list = ".TEMP";
  for (int t : temps) list += " " + std::to_string(t);
  const auto r = RunDeck(Deck(body + list + "\n", dc, ".plot dc " + node), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.at(0).runY.size(), temps.size());
  for (size_t run = 0; run < temps.size(); ++run) {
    SCOPED_TRACE(temps[run]);
    if (points) {
      ASSERT_EQ(r.X(0, run).size(), points);
    }
    if (!kvtest::NgspiceAvailable()) continue;
    const auto ng = kvtest::RunNgspice(body + ".temp " + std::to_string(temps[run]) + "\n" + dc + "\n.end\n", {node});
    ASSERT_TRUE(ng.ok) << ng.log;
    EXPECT_LT(WorstAgainst(r.X(0, run), r.Y(0, run), ng, 1, 1e-3), kAgreement);
  }
}

// .TEMP with several values is one run per value, in the order written;
// ngspice runs the same deck once at each temperature.
TEST(DcSweep, TempStatementRunsEachTemperature) {
  const std::string body = "temps\nI1 0 a 1m\nD1 a 0 dx\n.model dx d(is=1e-14 n=1 eg=1.11 xti=3)\n";
  ExpectEachTemperatureAsNgspice(body, {27, 50, 0}, ".dc I1 0.5m 1m 0.5m", "v(a)", 2);
}

// The runs of a .TEMP list share the circuit: a BSIM3 stage with its body
// held at -1 V (every evaluation at the same body bias) pulls its load down
// as ngspice's does at each temperature, not as at the one before.
TEST(DcSweep, TempStatementRunsEachTemperatureOfABsim3Stage) {
  const std::string body =
      "bsim3 temps\n.model nch nmos (level=8 version=3.2 tox=7.6n nch=2.3e17 vth0=0.52 k1=0.58 "
      "k2=-0.012 u0=420 kt1=-0.11 ute=-1.5)\nVDD vdd 0 DC 3.3\nVG g 0 DC 0\nVB b 0 DC -1\n"
      "RD vdd d 10k\nM1 d g 0 b nch L=0.35u W=5u\n";
  ExpectEachTemperatureAsNgspice(body, {27, 125}, ".dc VG 0 3.3 0.1", "v(d)");
}

// A model parameter as the sweep variable: the saturation current moves the
// forward voltage by VT ln(IS1/IS2) at a fixed current.
TEST(DcSweep, ModelParameterSweep) {
  const auto r = RunDeck(Deck("model sweep\nI1 0 a 1m\nD1 a 0 dx\n.model dx d(is=1e-14)\n",
                              ".dc DEC D DX(IS) 1e-15 1e-12 1", ".plot dc v(a)"),
                         2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 4u);
  EXPECT_EQ(r.curves[0].x, "D DX(IS)");  // not a source's voltage
  const double vt = 1.380649e-23 * 300.15 / 1.602176634e-19;
  for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(r.Y()[i - 1] - r.Y()[i], vt * std::log(10.0), 2e-4);
}

// A common-emitter stage swept by its transistor's BF, linearly and by
// decades: at each value the collector falls as ngspice's does with that BF
// written into the card, into saturation. The collector carries the base's
// Newton tolerance times the gain: a few millivolts.
TEST(DcSweep, TransistorParameterSweepMatchesNgspice) {
  const std::string body = "ce stage\n.model QN NPN(IS=1e-15 BF=100 VAF=60 RB=50)\nVCC vcc 0 10\nVB b0 0 0.8\n"
                           "RB b0 b 10k\nQ1 c b 0 QN\nRC vcc c 4.7k\n";
  for (const char* dc : {".dc NPN QN(BF) 50 400 25", ".dc DEC NPN QN(BF) 10 1000 3"}) {
    SCOPED_TRACE(dc);
    const auto r = RunDeck(Deck(body, dc, ".plot dc v(c) v(b)"), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    EXPECT_EQ(r.curves[0].x, "NPN QN(BF)");
    EXPECT_LT(r.Y().back(), 0.3);  // saturated
    if (!kvtest::NgspiceAvailable()) continue;
    for (size_t i = 0; i < r.X().size(); ++i) {
      char bf[32];
      kv::FormatC(bf, sizeof bf, "BF=%.9g", r.X()[i]);  // the peer reads a decimal point
      std::string peer = body;
      peer.replace(peer.find("BF=100"), 6, bf);
      const auto ng = kvtest::RunNgspice(peer + ".dc VCC 10 10 1\n.end\n", {"v(c)", "v(b)"});
      ASSERT_TRUE(ng.ok) << ng.log;
      EXPECT_NEAR(r.Y(0)[i], ng.columns.at(1).at(0), 5e-3) << bf;
      EXPECT_NEAR(r.Y(1)[i], ng.columns.at(2).at(0), 1e-4) << bf;
    }
  }
}

// A model parameter swept where AKO models derive from the model: DY gives
// no IS and takes every swept value, DZ gives its own and keeps it. ngspice
// has no AKO: its deck writes the three models out in full at each value.
TEST(DcSweep, ModelParameterReachesAkoModelsThatInheritIt) {
  const std::string sources = "I1 0 a 1m\nI2 0 b 1m\nI3 0 c 1m\nD1 a 0 dx\nD2 b 0 dy\nD3 c 0 dz\n";
  const auto r = RunDeck(Deck("ako sweep\n" + sources +
                                  ".model dx d(is=1e-14 n=1.2)\n.model dy ako:dx d(n=1.5)\n"
                                  ".model dz ako:dx d(is=5e-14)\n",
                              ".dc DEC D DX(IS) 1e-15 1e-12 1", ".plot dc v(a) v(b) v(c)"),
                         2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 3u);
  ASSERT_EQ(r.X().size(), 4u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (size_t i = 0; i < 4; ++i) {
    char is[32];
    std::snprintf(is, sizeof is, "%.9g", r.X()[i]);
    SCOPED_TRACE(is);
    const auto ng = kvtest::RunNgspice("plain\n" + sources + ".model dx d(is=" + std::string(is) +
                                           " n=1.2)\n.model dy d(is=" + is + " n=1.5)\n.model dz d(is=5e-14 n=1.2)\n.dc I1 1m 1m 1m\n.end\n",
                                       {"v(a)", "v(b)", "v(c)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(r.Y(c)[i], ng.columns.at(c + 1).at(0), 1e-4) << "curve " << c;
  }
}

// A symbol as the sweep variable: every point evaluates again the part
// values that read it, also through a symbol defined from it and in a
// source's value.
struct SymbolCase {
  const char* name;
  const char* body;
  double (*closedForm)(double rv);
};

TEST(DcSweep, SymbolSweepFollowsTheClosedForm) {
  static const SymbolCase kCases[] = {
      {"resistor value", "divider\n.param rv=1k\nV1 in 0 1\nR1 in a {rv}\nR2 a 0 1k\n",
       [](double rv) { return 1e3 / (1e3 + rv); }},
      {"through another symbol and a source",
       "divider\n.param rv=1k\n.param rb={rv+1k}\nV1 in 0 {rv/1k}\nR1 in a {rv}\nR2 a 0 {rb}\n",
       [](double rv) { return rv / 1e3 * (rv + 1e3) / (2 * rv + 1e3); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto r = RunDeck(Deck(c.body, ".dc PARAM rv 1k 10k 1k", ".plot dc v(a)"), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.X().size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_NEAR(r.X()[i], 1e3 * double(i + 1), 1e-9);
      EXPECT_NEAR(r.Y()[i], c.closedForm(r.X()[i]), 1e-9);
    }
  }
}

// ngspice sweeps the resistor that reads the symbol (its own form of the
// same sweep).
TEST(DcSweep, SymbolSweepMatchesNgspice) {
  const std::string body = "divider\n.param rv=1k\nV1 in 0 1\nR1 in a {rv}\nR2 a 0 1k\n";
  const auto r = RunDeck(Deck(body, ".dc PARAM rv 1k 10k 1k", ".plot dc v(a)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(body + ".dc R1 1k 10k 1k\n.end\n", {"v(a)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.at(0).size(), r.X().size());
  EXPECT_LT(WorstAgainst(r.X(), r.Y(), ng, 1, 1e-6), 1e-6);
}

// The symbol as variable 2: each of its values is one run of the source
// sweep, the diode curve behind that resistor as ngspice gives it.
TEST(DcSweep, NestedSweepOverASymbolMatchesNgspice) {
  const std::string body = "nested\n.param rv=1k\nV1 in 0 0\nR1 in a {rv}\nD1 a 0 dx\n.model dx d(is=1e-14 n=1.2)\n";
  const auto r = RunDeck(Deck(body, ".dc V1 0 2 0.1 PARAM rv 1k 3k 1k", ".plot dc v(a)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runX.size(), 3u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto ng = kvtest::RunNgspice(body + ".dc V1 0 2 0.1\n.end\n", {"v(a)"},
                                       "alter R1 = " + std::to_string(k + 1) + "k\n");
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(r.X(0, size_t(k)).size(), 21u);
    EXPECT_LT(WorstAgainst(r.X(0, size_t(k)), r.Y(0, size_t(k)), ng, 1, 1e-3), kAgreement);
  }
}

// A symbol that reaches models and subcircuit parameters: a divider drawn
// as a subcircuit whose top resistor the call passes and whose third
// resistor is a default defined from it, and a diode whose model inside
// another subcircuit reads the parameter that call passes. ngspice runs
// the same deck once at each value of the symbol.
TEST(DcSweep, SymbolReachingModelsAndSubcircuitsMatchesNgspice) {
  const auto body = [](const std::string& rv) {
    return "subcircuit parameters\n.param rv=" + rv + "\n.param r1=5k\n"
           ".subckt div top bot mid params: r1=1k r2=2k r3={r1/2}\nRa top mid {r1}\nRb mid bot {r2}\n"
           "Rc mid bot {r3}\n.ends\n"
           ".subckt dd a k params: isx=1e-14\n.model dm d(is={isx} n=1.3)\nD1 a k dm\n.ends\n"
           ".model dtop d(is={rv*1e-18})\n"
           "V1 in 0 3\nX1 in 0 a div params: r1={rv}\nR5 in b 1k\nX2 b 0 dd params: isx={rv*1e-18}\n"
           "R6 in c 1k\nD2 c 0 dtop\n";
  };
  const auto r = RunDeck(Deck(body("1k"), ".dc PARAM rv 1k 5k 1k", ".plot dc v(a) v(b) v(c)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 5u);
  // The divider by its closed form: Ra over Rb parallel Rc = Ra / 2.
  for (size_t i = 0; i < 5; ++i) {
    const double rv = r.X()[i], lower = 2e3 * (rv / 2) / (2e3 + rv / 2);
    EXPECT_NEAR(r.Y(0)[i], 3.0 * lower / (rv + lower), 1e-9) << rv;
  }
  // A larger saturation current lowers the diodes' forward voltage.
  EXPECT_GT(r.Y(1).front() - r.Y(1).back(), 0.02);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(r.X()[i]);
    const auto ng = kvtest::RunNgspice(body(std::to_string(int(r.X()[i]))) + ".dc V1 3 3 1\n.end\n",
                                       {"v(a)", "v(b)", "v(c)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(r.Y(k)[i], ng.columns.at(k + 1).at(0), 1e-3 * std::fabs(ng.columns.at(k + 1).at(0))) << k;
  }
}

// A swept value that changes the circuit's equations (a series resistance
// that comes from or goes to 0 adds or drops the device's internal node), or
// a symbol that reaches the circuit only through a build: the circuit is
// built again with the value, which the rebuilt model or symbol keeps.
// ngspice runs the deck once at each value, written where "$" stands; our
// deck has the card's own text there.
struct StructureCase {
  const char* name;
  const char* body;   // "$": the swept parameter's place in the card
  const char* ours;   // what our deck has there
  const char* peer;   // what ngspice's has there, "%g" the value
  const char* dc;
  const char* probe;
};

TEST(DcSweep, SweepChangingTheEquationsMatchesNgspice) {
  static const StructureCase kCases[] = {
      {"transistor RE given from 0",
       "ce stage\nV1 vcc 0 12\nVB b 0 0.75\nRC vcc c 1k\nQ1 c b 0 QN\n.model QN NPN(IS=1e-15 BF=100$)\n", "",
       " RE=%g", ".dc NPN QN(RE) 0 100 50", "v(c)"},
      {"symbol giving the transistor RE from 0",
       "ce stage\n.param rx=0\nV1 vcc 0 12\nVB b 0 0.75\nRC vcc c 1k\nQ1 c b 0 QN\n.model QN NPN(IS=1e-15 BF=100$)\n",
       " RE={rx}", " RE=%g", ".dc PARAM rx 0 100 50", "v(c)"},
      {"diode RS given from 0",
       "diode\nI1 0 a 20m\nD1 a 0 DX\n.model DX D(IS=1e-14 N=1.1$)\n", "", " RS=%g", ".dc D DX(RS) 0 20 10", "v(a)"},
      {"diode RS taken to 0",
       "diode\nI1 0 a 20m\nD1 a 0 DX\n.model DX D(IS=1e-14 N=1.1$)\n", " RS=20", " RS=%g", ".dc D DX(RS) 20 0 10",
       "v(a)"},
      // A source with a waveform keeps its value text as built: the
      // symbol reaches it only through a build.
      {"symbol giving a source with a waveform its DC value",
       "source\n.param vx=1\nV1 in 0 DC$ SIN(0 1 1k)\nR1 in a 1k\nD1 a 0 DX\n.model DX D(IS=1e-14)\n", " {vx}",
       " %g", ".dc PARAM vx 0 2 1", "v(a)"},
      {"JFET RS given from 0",
       "njf\nVDD d0 0 10\nRL d0 d 1k\nJ1 d 0 s JN\nRS1 s 0 100\n.model JN NJF(VTO=-2 BETA=1m$)\n", "", " RS=%g",
       ".dc NJF JN(RS) 0 200 100", "v(d)"},
      // A BSIM3 model is found by the NMOS type, as a stepped one is.
      {"BSIM3 threshold",
       "bsim3\nVD d 0 1\nVG g 0 1.2\nM1 d g 0 0 NM L=1u W=10u\n.model NM NMOS(LEVEL=8$)\n", " VTH0=0.5",
       " VTH0=%g", ".dc NMOS NM(VTH0) 0.4 0.8 0.2", "i(VD)"},
      {"MOSFET RD given from 0",
       "nmos\nVDD d0 0 5\nVG g 0 3\nRL d0 d 1k\nM1 d g 0 0 MN\n.model MN NMOS(LEVEL=1 VTO=1 KP=1m$)\n", "",
       " RD=%g", ".dc NMOS MN(RD) 0 200 100", "v(d)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string ours = c.body;
    ours.replace(ours.find('$'), 1, c.ours);
    const auto r = RunDeck(Deck(ours, c.dc, std::string(".print dc ") + c.probe), 2);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.X().size(), 3u);
    if (!kvtest::NgspiceAvailable()) continue;
    for (size_t i = 0; i < r.X().size(); ++i) {
      char value[48];
      kv::FormatC(value, sizeof value, c.peer, r.X()[i]);
      std::string peer = c.body;
      peer.replace(peer.find('$'), 1, value);
      const auto ng = kvtest::RunNgspice(peer + ".op\n.end\n", {c.probe});
      ASSERT_TRUE(ng.ok) << ng.log;
      EXPECT_NEAR(r.Y()[i], ng.columns.at(1).at(0), 1e-3 * std::max(std::fabs(ng.columns.at(1).at(0)), 1e-3)) << value;
    }
  }
}

struct VariableErrorCase {
  const char* name;
  const char* variable;
  const char* message;
};

TEST(DcSweep, BadVariablesAreReportedAtTheirField) {
  static const VariableErrorCase kCases[] = {
      {"unknown source", "VX", "Source not found."},
      {"missing paren", "D DX(IS", "Missing ')'."},
      {"no such model", "D DY(IS)", "Format error."},
      {"unknown parameter", "D DX(ZZ)", "Unknown model parameter."},
      {"temp with extra word", "TEMP X", "Format error."},
      {"unknown symbol", "PARAM RX", "Format error."},
      {"symbol without a name", "PARAM", "Format error."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    static const VariableErrorCase* current;
    current = &c;
    const auto r = RunDeck(Deck("bad\n.param rt=0\n.param rs=0\nV1 in 0 1\nR1 in a 1k TC={rt}\nD1 a 0 dx\n.model dx d(rs={rs})\n",
                                ".dc V1 0 1 0.1", ".plot dc v(a)"),
                           2, "deck.cir", [](kv::CircuitAnalysisState& s) { s.dc.fields[3] = current->variable; });
    EXPECT_EQ(r.code, 15055);
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
    ASSERT_EQ(r.focused.size(), 1u);
    EXPECT_EQ(std::get<1>(r.focused[0]), 3);
  }
}

// An inductor's initial current, like a .IC voltage, belongs to the
// transient (and the AC bias point): a DC sweep solves the circuit as it is.
TEST(DcSweep, InductorInitialCurrentDoesNotHoldTheSweep) {
  const std::string body = "inductor IC\nV2 b 0 0\nR3 b c 10\nL1 c d 1m IC=0.3\nR4 d e 10\nR5 e 0 40\n";
  const auto r = RunDeck(Deck(body, ".dc V2 0 6 1.5", ".plot dc i(l1)"), 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(r.Y()[i], r.X()[i] / 60, 1e-9);
}

}  // namespace
