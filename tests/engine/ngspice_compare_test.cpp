// The same circuits through our engine and through ngspice (run on the deck
// the builder writes for it), compared on a common time grid. Only what both
// simulators define the same way is used: explicit rise and fall times and
// periods, diodes without breakdown or high-injection parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "circuit_builder.h"
#include "ngspice_runner.h"
#include "transient_driver.h"

namespace {

using kvtest::CircuitBuilder;
using kvtest::Wave;

struct CompareCase {
  const char* name;
  void (*build)(CircuitBuilder&);
  std::vector<const char*> probes;
  double tstop, printStep, maxStep;
  int method;        // 1 trapezoidal, 0 Gear
  double tolerance;  // of each probe's range, on the common grid
};

void DiodeBridge(CircuitBuilder& b) {
  auto* d = b.DiodeModel("DR", {{kv::DIS, 1e-14}, {kv::DN, 1.05}, {kv::DRS, 0.5},
                                {kv::DCJO, 20e-12}, {kv::DTT, 5e-9}});
  b.V("V1", "a", "b", 0.0, Wave::Sin(0, 10, 50));
  b.D("D1", "a", "p", d);
  b.D("D2", "b", "p", d);
  b.D("D3", "0", "a", d);
  b.D("D4", "0", "b", d);
  b.R("RL", "p", "0", 1e3);
  b.C("CL", "p", "0", 100e-6);
}

void RcLadder(CircuitBuilder& b) {
  b.V("V1", "n0", "0", 0.0, Wave::Pulse(0, 1, 1e-6, 1e-7, 1e-7, 5e-6, 10e-6));
  for (int k = 1; k <= 5; ++k) {
    const std::string p = kvtest::Indexed("n", k - 1), n = kvtest::Indexed("n", k);
    b.R(kvtest::Indexed("R", k), p, n, 1e3);
    b.C(kvtest::Indexed("C", k), n, "0", 200e-12);
  }
}

void LcLadder(CircuitBuilder& b) {
  b.V("V1", "in", "0", 0.0, Wave::Pulse(0, 1, 0.2e-6, 20e-9, 20e-9, 2e-6, 4e-6));
  b.R("RS", "in", "n0", 50.0);
  for (int k = 1; k <= 5; ++k) {
    const std::string p = kvtest::Indexed("n", k - 1), n = kvtest::Indexed("n", k);
    b.L(kvtest::Indexed("L", k), p, n, 250e-9);
    b.C(kvtest::Indexed("C", k), n, "0", 100e-12);
  }
  b.R("RL", "n5", "0", 50.0);
}

void ControlledSources(CircuitBuilder& b) {
  b.V("V1", "in", "0", 0.5, Wave::Sin(0.5, 1, 1e3));
  b.R("R1", "in", "s", 1e3);
  b.C("C1", "s", "0", 100e-9);
  b.E("E1", "e", "0", "s", "0", 2.0);
  b.R("RE", "e", "0", 1e3);
  b.G("G1", "0", "g", "e", "0", 1e-3);
  b.R("RG", "g", "0", 2e3);
  b.F("F1", "0", "f", "e", "fm", 0.5);
  b.R("RF1", "fm", "0", 1e3);
  b.R("RF2", "f", "0", 1e3);
  b.H("H1", "h", "0", "g", "hm", 500.0);
  b.R("RH1", "hm", "0", 1e3);
  b.R("RH2", "h", "0", 1e3);
}

void Transformer(CircuitBuilder& b) {
  b.V("V1", "in", "0", 0.0, Wave::Sin(0, 5, 10e3));
  b.R("R1", "in", "p", 10.0);
  auto* l1 = b.L("L1", "p", "0", 1e-3);
  auto* l2 = b.L("L2", "s", "0", 4e-3);
  b.K("K1", l1, l2, 0.95);
  b.R("RL", "s", "0", 100.0);
}

void HalfWaveExp(CircuitBuilder& b) {
  auto* d = b.DiodeModel("DH", {{kv::DIS, 2e-14}, {kv::DCJO, 5e-12}, {kv::DVJ, 0.7},
                                {kv::DM, 0.4}});
  b.V("V1", "in", "0", 0.0, Wave::Exp(-2, 3, 1e-6, 2e-6, 6e-6, 1e-6));
  b.R("R1", "in", "a", 100.0);
  b.D("D1", "a", "out", d);
  b.R("RL", "out", "0", 1e3);
  b.C("CL", "out", "0", 1e-9);
}

void PwlIntoRl(CircuitBuilder& b) {
  b.V("V1", "in", "0", 0.0, Wave::Pwl({{0, 0}, {1e-6, 1}, {3e-6, 1}, {3.5e-6, -0.5}, {6e-6, 0}}));
  b.R("R1", "in", "a", 100.0);
  b.L("L1", "a", "0", 100e-6);
}

const CompareCase kCases[] = {
    {"diode bridge rectifier", DiodeBridge, {"p", "a"}, 60e-3, 1e-4, 1e-4, 1, 2e-3},
    {"diode bridge rectifier gear", DiodeBridge, {"p", "a"}, 60e-3, 1e-4, 1e-4, 0, 2e-3},
    {"RC ladder pulse", RcLadder, {"n1", "n5"}, 20e-6, 1e-8, 1e-7, 1, 2e-3},
    {"RC ladder pulse gear", RcLadder, {"n1", "n5"}, 20e-6, 1e-8, 1e-7, 0, 2e-3},
    {"LC ladder pulse", LcLadder, {"n2", "n5"}, 8e-6, 1e-9, 5e-9, 1, 5e-3},
    {"LC ladder pulse gear", LcLadder, {"n2", "n5"}, 8e-6, 1e-9, 5e-9, 0, 5e-3},
    {"controlled sources", ControlledSources, {"e", "g", "f", "h"}, 3e-3, 1e-5, 1e-5, 1, 2e-3},
    {"coupled inductors", Transformer, {"p", "s"}, 0.3e-3, 1e-7, 1e-6, 1, 3e-3},
    // ngspice places no breakpoint at the EXP corners, so its grid rounds the
    // corner at TD2; a fine step keeps that rounding below the tolerance.
    {"half-wave with EXP drive", HalfWaveExp, {"out", "a"}, 12e-6, 1e-8, 1e-8, 1, 3e-3},
    {"PWL into RL", PwlIntoRl, {"a"}, 8e-6, 1e-8, 5e-8, 1, 2e-3},
};

class NgspiceComparison : public ::testing::TestWithParam<CompareCase> {};

TEST_P(NgspiceComparison, TransientMatches) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const CompareCase& c = GetParam();
  kv::ResetSimOptions();
  kv::gSimOptions.METHOD = c.method;
  CircuitBuilder b;
  c.build(b);
  ASSERT_EQ(b.Finish(), 0);

  std::vector<double> times;
  std::vector<std::vector<double>> ours(c.probes.size());
  std::vector<int> index;
  for (const char* p : c.probes) index.push_back(b.NodeIndex(p));
  kvtest::TransientOptions o;
  o.tstop = c.tstop;
  o.printStep = c.printStep;
  o.maxStep = c.maxStep;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
    times.push_back(t);
    for (size_t i = 0; i < index.size(); ++i) ours[i].push_back(kv::gEngine.Solution[index[i]]);
  }), 0);

  char tran[160];
  std::snprintf(tran, sizeof tran, ".options method=%s\n.tran %.12g %.12g 0 %.12g",
                c.method == 1 ? "trap" : "gear", c.printStep, c.tstop, c.maxStep);
  std::vector<std::string> vectors;
  for (const char* p : c.probes) vectors.push_back(std::string("v(") + p + ")");
  const auto ng = kvtest::RunNgspice(b.Deck(tran), vectors);
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), c.probes.size() + 1) << ng.log;

  const int grid = 400;
  for (size_t i = 0; i < c.probes.size(); ++i) {
    const auto& ys = ng.columns[i + 1];
    const double range = *std::max_element(ys.begin(), ys.end()) -
                         *std::min_element(ys.begin(), ys.end());
    double worst = 0.0, at = 0.0;
    for (int g = 0; g <= grid; ++g) {
      const double t = c.tstop * g / grid;
      const double d = std::fabs(kvtest::Interpolate(times, ours[i], t) -
                                 kvtest::Interpolate(ng.columns[0], ys, t));
      if (d > worst) {
        worst = d;
        at = t;
      }
    }
    EXPECT_LE(worst, c.tolerance * range + 1e-6)
        << c.probes[i] << ": worst difference at t=" << at << " (range " << range
        << ", our points " << times.size() << ", ngspice points " << ng.columns[0].size() << ")";
  }
  kv::ResetSimOptions();
}

INSTANTIATE_TEST_SUITE_P(Circuits, NgspiceComparison, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The operating point of a network of all four controlled sources.
TEST(NgspiceOperatingPoint, ControlledSourceNetwork) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  CircuitBuilder b;
  ControlledSources(b);
  auto* dm = b.DiodeModel("DX", {{kv::DIS, 1e-15}, {kv::DN, 1.2}});
  b.D("DX1", "h", "dx", dm);
  b.R("RDX", "dx", "0", 470.0);
  ASSERT_EQ(b.Finish(), 0);
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  const std::vector<std::string> nodes{"s", "e", "g", "f", "h", "dx"};
  std::vector<std::string> vectors;
  for (const auto& n : nodes) vectors.push_back("v(" + n + ")");
  const auto ng = kvtest::RunNgspice(b.Deck(".op"), vectors, "");
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_GE(ng.columns.size(), nodes.size());
  // Without a scale the table holds the values only.
  const size_t offset = ng.columns.size() - nodes.size();
  for (size_t i = 0; i < nodes.size(); ++i) {
    const double theirs = ng.columns[i + offset][0];
    EXPECT_NEAR(b.Voltage(nodes[i]), theirs, 1e-6 * std::fabs(theirs) + 1e-9) << nodes[i];
  }
}

}  // namespace

namespace {

// A DC sweep of the diode bridge's drive: the output follows two diode drops
// below the input's magnitude. Both simulators iterate to a relative
// tolerance of 1e-8 so that the comparison sees the device equations, not
// where each Newton iteration happened to stop. What remains is ngspice's
// newer Boltzmann constant and electron charge: its thermal voltage is
// 1.3e-5 larger, which lowers the output by about 42 uV (two diode drops of
// 0.75 V each); the bound below allows 60 uV.
TEST(NgspiceDcSweep, DiodeBridgeTransfer) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  kv::ResetSimOptions();
  kv::gSimOptions.RELTOL = 1e-8;
  CircuitBuilder b;
  auto* d = b.DiodeModel("DR", {{kv::DIS, 1e-14}, {kv::DN, 1.05}, {kv::DRS, 0.5}});
  auto* v = b.V("V1", "a", "b", 0.0);
  b.D("D1", "a", "p", d);
  b.D("D2", "b", "p", d);
  b.D("D3", "0", "a", d);
  b.D("D4", "0", "b", d);
  b.R("RL", "p", "0", 1e3);
  b.R("RB", "b", "0", 1e6);  // keeps b defined while every diode is off
  ASSERT_EQ(b.Finish(), 0);
  std::vector<double> xs, ys;
  const int p = b.NodeIndex("p");
  ASSERT_EQ(kvtest::RunDcSweep(v, -10, 10, 0.5, [&](double x) {
    xs.push_back(x);
    ys.push_back(kv::gEngine.Solution[p]);
  }), 0);
  kv::ResetSimOptions();
  const auto ng = kvtest::RunNgspice(b.Deck(".options reltol=1e-8\n.dc V1 -10 10 0.5"), {"v(p)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns.size(), 2u);
  ASSERT_EQ(ng.columns[0].size(), xs.size());
  for (size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(ng.columns[0][i], xs[i], 1e-9);
    EXPECT_NEAR(ys[i], ng.columns[1][i], 60e-6) << xs[i];
  }
}

}  // namespace
