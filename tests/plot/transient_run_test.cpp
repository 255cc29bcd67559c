// Transient runs through the circuit's analysis plot view, from the deck's
// file to the stored curves, against closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

constexpr double kR = 1e3, kC = 1e-6, kL = 10e-3;

// Largest |curve - exact| over the curve's points.
double WorstError(const std::vector<double>& xs, const std::vector<double>& ys, double (*exact)(double)) {
  double worst = 0.0;
  for (size_t i = 0; i < xs.size(); ++i) worst = std::max(worst, std::fabs(ys[i] - exact(xs[i])));
  return worst;
}

struct ClosedFormCase {
  const char* name;
  const char* deck;
  double (*exact)(double t);
  double tolerance;
};

const ClosedFormCase kClosedForms[] = {
    // A 1 V step through R charges C from its operating point of 0 V.
    {"RC step",
     "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n.plot tran v(a)\n.end\n",
     [](double t) { return t < 1e-9 ? 0.0 : 1.0 - std::exp(-(t - 1e-9) / (kR * kC)); }, 3e-3},
    // Under UIC a capacitor without an IC of its own starts from the .IC
    // node voltages across it (it started at 0 V), grounded or between two
    // nodes: v(a) = V0 exp(-t / R C) with R the resistance it discharges in.
    {"RC from .IC under UIC",
     "ic uic\nR1 a 0 1k\nC1 a 0 1u\n.ic v(a)=1\n.tran 0.1m 5m 0 0.1m uic\n.plot tran v(a)\n.end\n",
     [](double t) { return std::exp(-t / (kR * kC)); }, 3e-3},
    {"floating C from .IC under UIC",
     "ic uic\nR1 a 0 1k\nC1 a b 1u\nR2 b 0 1k\n.ic v(a)=1 v(b)=-1\n.tran 0.1m 10m 0 0.1m uic\n"
     ".plot tran v(a)\n.end\n",
     [](double t) { return std::exp(-t / (2 * kR * kC)); }, 3e-3},
    // Series RLC from a charged capacitor: an underdamped ring.
    {"series RLC",
     "series rlc\nC1 a 0 1u IC=1\nR1 a b 20\nL1 b 0 10m IC=0\n.tran 10u 2m 0 10u uic\n.plot tran v(a)\n.end\n",
     [](double t) {
       const double a = 20.0 / (2 * kL), w = std::sqrt(1.0 / (kL * kC) - a * a);
       return std::exp(-a * t) * (std::cos(w * t) + a / w * std::sin(w * t));
     },
     5e-3},
};

TEST(TransientRun, FollowsClosedForms) {
  for (const auto& c : kClosedForms) {
    SCOPED_TRACE(c.name);
    const auto r = RunDeck(c.deck, 0);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.curves.size(), 1u);
    EXPECT_GT(r.X().size(), 20u);
    EXPECT_LT(WorstError(r.X(), r.Y(), c.exact), c.tolerance);
  }
}

// Currents read by part name: the capacitor's and the resistor's of an RC
// step, the inductor's of an RL step, against their closed forms.
TEST(TransientRun, PartCurrentsByName) {
  const auto rc = RunDeck("rc currents\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n"
                          ".plot tran i(c1) i(r1)\n.end\n",
                          0);
  ASSERT_EQ(rc.code, 0) << rc.messages;
  ASSERT_EQ(rc.curves.size(), 2u);
  auto rcCurrent = [](double t) { return t < 2e-9 ? 0.0 : 1e-3 * std::exp(-(t - 1e-9) / (kR * kC)); };
  for (size_t k = 0; k < 2; ++k)
    for (size_t i = 0; i < rc.X(k).size(); ++i)
      if (rc.X(k)[i] > 1e-6) { EXPECT_NEAR(rc.Y(k)[i], rcCurrent(rc.X(k)[i]), 5e-6) << k << " " << rc.X(k)[i]; }
  const auto rl = RunDeck("rl current\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nL1 a 0 10m\n.tran 1u 50u\n"
                          ".plot tran i(l1)\n.end\n",
                          0);
  ASSERT_EQ(rl.code, 0) << rl.messages;
  for (size_t i = 0; i < rl.X().size(); ++i) {
    const double t = rl.X()[i];
    const double exact = t < 1e-9 ? 0.0 : 1e-3 * (1 - std::exp(-(t - 1e-9) * kR / kL));
    EXPECT_NEAR(rl.Y()[i], exact, 5e-6) << t;
  }
}

// The run covers TSTART to TSTOP and its first point is TSTART: the time
// range "4U,2U" reaches the run as its TMIN.
// A diode bridge charging a capacitor from a 60 Hz sine, written as SPICE
// decks write it (".TRAN 0.1M 50M", no TMAX): the charging pulses are
// short beside the range, and the output across the load follows
// ngspice's on the same netlist cycle after cycle (with the range's
// fiftieth as its only bound, the step ran over a pulse's end and the
// third peak came out 0.3 V high).
TEST(TransientRun, BridgeRectifierMatchesNgspice) {
  const std::string deck =
      "bridge rectifier\nV1 a b SIN(0 10 60)\nR0 b 0 1meg\nD1 a p dmod\nD2 b p dmod\nD3 n a dmod\n"
      "D4 n b dmod\nRL p n 1k\nCL p n 100u\nRG n 0 1meg\n.model dmod d(is=1e-14 rs=0.1)\n.tran 0.1m 50m\n";
  const auto r = RunDeck(deck + ".print tran v(p,n)\n.end\n", 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const auto ng = kvtest::RunNgspice(deck + ".end\n", {"v(p)-v(n)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  double worst = 0.0;
  for (size_t i = 0; i < r.X().size(); ++i)
    worst = std::max(worst, std::fabs(r.Y()[i] - kvtest::Interpolate(ng.columns[0], ng.columns[1], r.X()[i])));
  EXPECT_LT(worst, 0.03) << "volts";
}

// A deck's TSTART hides the run before it, as in SPICE: the circuit still
// starts at 0 (here an RLC tank released from its .IC), and the value table
// begins at TSTART, one row every TSTEP. Closed form of the tank:
// v = V0 e^(-at) (cos wt + a/w sin wt), a = R / 2L, w = sqrt(1/LC - a^2).
TEST(TransientRun, TstartHidesTheRunBeforeIt) {
  const auto r = RunDeck("tstart\nR1 a b 1\nL1 b 0 10u\nC1 a 0 1u\n.ic v(a)=5\n.tran 10n 10u 2u 10n uic\n"
                         ".print tran v(a)\n.end\n",
                         0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.X().empty());
  EXPECT_EQ(r.X().front(), 0.0);
  const double a = 1.0 / (2 * 10e-6), w = std::sqrt(1.0 / (10e-6 * 1e-6) - a * a);
  const size_t header = r.numericOutput.find("V(A)\r\n");
  ASSERT_NE(header, std::string::npos) << r.numericOutput;
  std::istringstream table(r.numericOutput.substr(header));
  std::string line;
  std::getline(table, line);
  std::getline(table, line);
  ASSERT_NE(line.find("(u)"), std::string::npos) << line;
  std::vector<std::pair<double, double>> rows;
  double t = 0.0, v = 0.0;
  while (std::getline(table, line) && std::istringstream(line) >> t >> v) rows.emplace_back(t * 1e-6, v);
  ASSERT_EQ(rows.size(), 801u);
  EXPECT_DOUBLE_EQ(rows.front().first, 2e-6);
  EXPECT_DOUBLE_EQ(rows.back().first, 10e-6);
  for (const auto& [time, value] : rows)
    EXPECT_NEAR(value, 5 * std::exp(-a * time) * (std::cos(w * time) + a / w * std::sin(w * time)), 2e-3)
        << "at " << time;
}

// .OPTIONS MAXTIMESTEP bounds every step, also where the deck gives no TMAX
// and the run would step up to a fiftieth of its range (it was ignored then).
TEST(TransientRun, MaxTimeStepOptionBoundsTheDefaultStep) {
  const auto r = RunDeck(
      "mts\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1n\n.options maxtimestep=1u\n.tran 0.1m 1m\n"
      ".plot tran v(out)\n.end\n",
      0);
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::vector<double>& t = r.X();
  ASSERT_GT(t.size(), 900u);
  for (size_t i = 1; i < t.size(); ++i) EXPECT_LE(t[i] - t[i - 1], 1e-6 * (1 + 1e-9)) << t[i];
}

// Under UIC the waveform still starts at t = 0, with the initial condition.
TEST(TransientRun, UicRunStoresItsStartingPoint) {
  const auto r = RunDeck("uic\nR1 a 0 1k\nC1 a 0 1u IC=1\n.tran 0.1m 5m 0 0.1m uic\n.plot tran v(a)\n.end\n", 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.X().empty());
  EXPECT_EQ(r.X().front(), 0.0);
}

// "Operating Point Only" (an .OP without .TRAN): the run stores the
// operating point twice at TMIN and computes no time points.
TEST(TransientRun, OperatingPointOnlyStoresTwoPoints) {
  const auto r = RunDeck("op only\nV1 in 0 3\nR1 in a 1k\nR2 a 0 2k\nC1 a 0 1u\n.op\n.plot tran v(a)\n.end\n", 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.X().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.X()[i], 0.0);
    EXPECT_NEAR(r.Y()[i], 2.0, 1e-9);
  }
}

// Limits errors stop the run with the field's message; nothing is computed.
TEST(TransientRun, IllegalTimeRangeIsReported) {
  const auto r = RunDeck("bad range\nR1 a 0 1k\nC1 a 0 1u\n.tran 1u 10u 10u\n.plot tran v(a)\n.end\n", 0);
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Illegal time range."), std::string::npos) << r.messages;
}

// A resistor whose value integrates time: SUM(1,T) is T when its history
// advances once per accepted point, so R2 = 1k (1 + 1000 t) and the current
// from the 1 V source is 1 mA / (1 + 1000 t).
TEST(TransientRun, DeviceFormulaHistoryAdvancesWithAcceptedPoints) {
  const auto r = RunDeck("sum in a value\nV1 a 0 1\nR2 a 0 {1k*(1+1k*SUM(1,T))}\n.tran 10u 2m 0 10u\n"
                         ".plot tran i(r2)\n.end\n",
                         0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_GT(r.X().size(), 50u);
  double worst = 0.0;
  for (size_t i = 0; i < r.X().size(); ++i)
    worst = std::max(worst, std::fabs(r.Y()[i] - 1e-3 / (1.0 + 1e3 * r.X()[i])));
  EXPECT_LT(worst, 1e-8);
}

// Each run of a temperature sweep starts the histories of its curves afresh:
// the point-to-point difference DEL(V(a)) of a ramp is the same in every run.
TEST(TransientRun, EveryRunStartsItsCurveHistoriesAfresh) {
  const auto r = RunDeck("del\nV1 a 0 PWL(0 0 1m 2)\nR1 a 0 1k\n.temp 50 27 23\n.tran 0.1m 1m 0 0.1m\n"
                         ".plot tran del(v(a))\n.end\n",
                         0);
  ASSERT_EQ(r.code, 0) << r.messages;
  // One run per temperature .TEMP names.
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  ASSERT_GT(r.Y(0, 0).size(), 5u);
  for (size_t run = 1; run < 3; ++run) {
    EXPECT_EQ(r.X(0, run), r.X(0, 0));
    EXPECT_EQ(r.Y(0, run), r.Y(0, 0));
  }
}

}  // namespace
