// Function sources (B elements, E and G with VALUE) against ngspice's B
// sources on the same expressions: a DC sweep of nonlinear voltage and current
// outputs solved by Newton through their derivatives, a transient of a
// time-dependent product; the small-signal gain of the linearisation in AC
// against its closed form; symbolic and numeric derivatives agree.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "engine/sim_options.h"
#include "platform/random.h"

namespace {

// Nonlinear voltage outputs, and a current output into node n whose voltage
// the circuit solves for: V(n) = 1k I = -2 tanh(V(n) / 0.3) + V(a).
const char* const kSweepDeck =
    "function sources\n"
    "V1 a 0 DC 0\n"
    "R1 a 0 1k\n"
    "B1 sq 0 V = V(a)*V(a) + 0.5*V(a)\n"
    "RS sq 0 1k\n"
    "B2 0 n I = -2m*tanh(V(n)/0.3) + 1m*V(a)\n"
    "RN n 0 1k\n"
    "E1 e 0 VALUE = {exp(V(a)/2) - 1}\n"
    "RE e 0 1k\n"
    ".dc V1 -1 2 0.25\n"
    ".end\n";

class FunctionSources : public ::testing::TestWithParam<int> {};

TEST_P(FunctionSources, DcSweepMatchesNgspiceBSources) {
  kv::ResetSimOptions();
  kv::gSettingsSimOptions.NUMERIC_DERIVATIVE = GetParam();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(kSweepDeck), 0) << t.Messages();
  std::vector<double> sweep, sq, n, e;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "V1", -1, 2, 0.25, [&](double v) {
    sweep.push_back(v);
    sq.push_back(t.Voltage("sq"));
    n.push_back(t.Voltage("n"));
    e.push_back(t.Voltage("e"));
  }), 0) << t.Messages();
  ASSERT_EQ(sweep.size(), 13u);
  // The closed forms of the voltage outputs, and the current output's node
  // equation solved.
  for (size_t i = 0; i < sweep.size(); ++i) {
    EXPECT_NEAR(sq[i], sweep[i] * sweep[i] + 0.5 * sweep[i], 1e-9);
    EXPECT_NEAR(e[i], std::exp(sweep[i] / 2) - 1, 1e-9);
    EXPECT_NEAR(n[i], -2 * std::tanh(n[i] / 0.3) + sweep[i], 1e-6) << sweep[i];
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(kSweepDeck, {"v(n)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  for (size_t i = 0; i < sweep.size(); ++i)
    EXPECT_NEAR(n[i], kvtest::Interpolate(peer.columns[0], peer.columns[1], sweep[i]), 1e-3 * std::fabs(n[i]) + 1e-6)
        << sweep[i];
}

INSTANTIATE_TEST_SUITE_P(Derivatives, FunctionSources, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "numeric" : "symbolic"; });

TEST(FunctionSource, TransientProductMatchesNgspice) {
  kv::ResetSimOptions();
  const std::string deck =
      "time product\nV1 a 0 PULSE(0 1 0.2m 0.1m 0.1m 0.3m 1m)\nR1 a 0 1k\n"
      "B1 out 0 V = V(a)*sin(6283.1853*time)\nR2 out 0 1k\nC1 out 0 1n\n.tran 5u 2m 0 5u\n.end\n";
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  std::vector<double> times, out;
  kvtest::TransientOptions o;
  o.tstop = 2e-3;
  o.printStep = 5e-6;
  o.maxStep = 5e-6;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    times.push_back(time);
    out.push_back(t.Voltage("out"));
  }), 0) << t.Messages();
  for (size_t i = 0; i < times.size(); i += 10) {
    const double tt = times[i];
    const double a = tt < 0.2e-3   ? 0.0
                     : tt < 0.3e-3 ? (tt - 0.2e-3) / 0.1e-3
                     : tt < 0.6e-3 ? 1.0
                     : tt < 0.7e-3 ? 1.0 - (tt - 0.6e-3) / 0.1e-3
                     : tt < 1.2e-3 ? 0.0
                     : tt < 1.3e-3 ? (tt - 1.2e-3) / 0.1e-3
                     : tt < 1.6e-3 ? 1.0
                     : tt < 1.7e-3 ? 1.0 - (tt - 1.6e-3) / 0.1e-3
                                   : 0.0;
    EXPECT_NEAR(out[i], a * std::sin(6283.1853 * tt), 1e-6) << tt;
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(deck, {"v(out)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  for (size_t i = 0; i < times.size(); i += 10)
    EXPECT_NEAR(out[i], kvtest::Interpolate(peer.columns[0], peer.columns[1], times[i]), 1e-3) << times[i];
}

// In AC the source is its linearisation at the operating point: d(V(a)^2)/dV(a)
// = 2 V(a) = 3 at 1.5 V, and a current output of 1m V(a)^2 into 1k the same.
TEST(FunctionSource, AcGainIsTheDerivativeAtTheOperatingPoint) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("ac gain\nV1 a 0 DC 1.5 AC 1\nR1 a 0 1k\nB1 v 0 V = V(a)*V(a)\nRV v 0 1k\n"
                    "B2 0 i I = 1m*V(a)*V(a)\nRI i 0 1k\nB3 c 0 V = 1e6*I(V1)*I(V1)\nRC c 0 1k\n.end\n"),
            0)
      << t.Messages();
  const int v = t.Node("v"), i = t.Node("i"), c = t.Node("c");
  std::complex<double> gv, gi, gc;
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) {
    gv = kvtest::AcNodeVoltage(v);
    gi = kvtest::AcNodeVoltage(i);
    gc = kvtest::AcNodeVoltage(c);
  }), 0) << t.Messages();
  EXPECT_NEAR(std::abs(gv - 3.0), 0.0, 1e-6);
  EXPECT_NEAR(std::abs(gi - 3.0), 0.0, 1e-6);
  // I(V1) = -1.5 mA, and its small signal -1 mA per volt: 2e6 I dI = 3.
  EXPECT_NEAR(std::abs(gc - 3.0), 0.0, 1e-6);
}

// I(part) reads the branch current of a voltage source (positive into its
// plus pin): a current output that depends on the current it draws itself
// through V1, solved by Newton through the branch derivative (V1's current
// is the one that flows on through B1), and a voltage output proportional to
// it; ngspice's B source reads i(v1) alike.
const char* const kBranchDeck =
    "branch current\n"
    "V1 a 0 DC 0\n"
    "R1 a b 1k\n"
    "B1 b 0 I = 1m*tanh(1k*I(V1)) + 0.5m\n"
    "B2 m 0 V = 2k*I(V1)\n"
    "RM m 0 1k\n"
    ".dc V1 -2 2 0.5\n"
    ".end\n";

TEST_P(FunctionSources, BranchCurrentOperandMatchesNgspice) {
  kv::ResetSimOptions();
  kv::gSettingsSimOptions.NUMERIC_DERIVATIVE = GetParam();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(kBranchDeck), 0) << t.Messages();
  std::vector<double> sweep, b, m;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "V1", -2, 2, 0.5, [&](double v) {
    sweep.push_back(v);
    b.push_back(t.Voltage("b"));
    m.push_back(t.Voltage("m"));
  }), 0) << t.Messages();
  ASSERT_EQ(sweep.size(), 9u);
  for (size_t i = 0; i < sweep.size(); ++i) {
    // The source's current leaves V1's plus pin: I(V1) = -(V(a) - V(b)) / 1k,
    // and the same current flows on through B1.
    const double x = -(sweep[i] - b[i]) / 1e3;
    EXPECT_NEAR(-x, 1e-3 * std::tanh(1e3 * x) + 0.5e-3, 1e-9) << sweep[i];
    EXPECT_NEAR(m[i], 2e3 * x, 1e-6) << sweep[i];
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(kBranchDeck, {"v(b)", "v(m)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  for (size_t i = 0; i < sweep.size(); ++i) {
    EXPECT_NEAR(b[i], kvtest::Interpolate(peer.columns[0], peer.columns[1], sweep[i]), 1e-6) << sweep[i];
    EXPECT_NEAR(m[i], kvtest::Interpolate(peer.columns[0], peer.columns[2], sweep[i]), 1e-6) << sweep[i];
  }
}

// DDT and SDT of a sine: cos and (1 - cos) / w, and DDT against ngspice's
// ddt() on the same expression (ngspice has no integral in B sources).
TEST(FunctionSource, DerivativeAndIntegralOfASine) {
  kv::ResetSimOptions();
  const std::string deck =
      "ddt sdt\nV1 a 0 SIN(0 1 1k)\nR1 a 0 1k\n"
      "B1 d 0 V = 1m*ddt(V(a))\nR2 d 0 1k\n"
      "B2 s 0 V = 1k * SDT (V(a)) + 0\nR3 s 0 1k\n.tran 1u 2m 0 1u\n.end\n";
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  std::vector<double> times, d, s;
  kvtest::TransientOptions o;
  o.tstop = 2e-3;
  o.printStep = 1e-6;
  o.maxStep = 1e-6;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    times.push_back(time);
    d.push_back(t.Voltage("d"));
    s.push_back(t.Voltage("s"));
  }), 0) << t.Messages();
  const double w = 2 * M_PI * 1e3;
  for (size_t i = 50; i < times.size(); i += 25) {
    EXPECT_NEAR(d[i], 1e-3 * w * std::cos(w * times[i]), 0.01) << times[i];
    EXPECT_NEAR(s[i], 1e3 * (1 - std::cos(w * times[i])) / w, 2e-3) << times[i];
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  std::string peerDeck = deck;
  peerDeck.replace(peerDeck.find("1k * SDT (V(a)) + 0"), 19, "0");
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(peerDeck, {"v(d)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  // ngspice's ddt() is a difference quotient over its own steps: it lags the
  // closed form by about 1 % of the amplitude at this step.
  for (size_t i = 50; i < times.size(); i += 25)
    EXPECT_NEAR(d[i], kvtest::Interpolate(peer.columns[0], peer.columns[1], times[i]), 0.02 * 1e-3 * w)
        << times[i];
}

TEST(FunctionSource, IntegralWithoutParenthesesIsReported) {
  kv::ResetSimOptions();
  for (const char* value : {"SDT V(a)", "DDT(V(a)"}) {
    kvtest::TextCircuit t;
    EXPECT_NE(t.Build(std::string("bad\nV1 a 0 DC 1\nR1 a 0 1k\nB1 b 0 V = ") + value + "\nR2 b 0 1k\n.end\n"), 0)
        << value;
    EXPECT_NE(t.Messages().find("Expecting"), std::string::npos) << t.Messages();
  }
}

// RND: 1 through the operating point; in the transient one draw per time
// point, kept through the point's iterations (a new number at every load
// would move the node at every solve, and no point could converge), uniform
// on [0, 1] (mean 1/2, variance 1/12).
TEST(FunctionSource, RandomValueIsOnePerLoadAndUniform) {
  kv::ResetSimOptions();
  kv::platform::SeedRandom(12345);
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("random\nB1 r 0 V = RND\nR1 r 0 1k\n.tran 1u 2m 0 1u\n.end\n"), 0) << t.Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0) << t.Messages();
  EXPECT_EQ(t.Voltage("r"), 1.0);
  std::vector<double> r;
  kvtest::TransientOptions o;
  o.tstop = 2e-3;
  o.printStep = 1e-6;
  o.maxStep = 1e-6;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double) { r.push_back(t.Voltage("r")); }), 0) << t.Messages();
  ASSERT_GT(r.size(), 1000u);
  double sum = 0.0, squares = 0.0;
  for (size_t i = 1; i < r.size(); ++i) {
    EXPECT_GE(r[i], 0.0);
    EXPECT_LE(r[i], 1.0);
    sum += r[i];
    squares += r[i] * r[i];
  }
  const double n = double(r.size() - 1), mean = sum / n;
  EXPECT_NEAR(mean, 0.5, 0.03);
  EXPECT_NEAR(squares / n - mean * mean, 1.0 / 12.0, 0.01);
}

TEST(FunctionSource, ValueThatDoesNotCompileIsReported) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build("bad\nV1 a 0 DC 1\nR1 a 0 1k\nB1 b 0 V = V(a)*\nR2 b 0 1k\n.end\n"), 0);
  EXPECT_NE(t.Messages().find("Operand expected"), std::string::npos) << t.Messages();
}

}  // namespace
