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
  kv::gSimOptions.NUMERIC_DERIVATIVE = GetParam();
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
                    "B2 0 i I = 1m*V(a)*V(a)\nRI i 0 1k\n.end\n"),
            0)
      << t.Messages();
  const int v = t.Node("v"), i = t.Node("i");
  std::complex<double> gv, gi;
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) {
    gv = kvtest::AcNodeVoltage(v);
    gi = kvtest::AcNodeVoltage(i);
  }), 0) << t.Messages();
  EXPECT_NEAR(std::abs(gv - 3.0), 0.0, 1e-6);
  EXPECT_NEAR(std::abs(gi - 3.0), 0.0, 1e-6);
}

TEST(FunctionSource, ValueThatDoesNotCompileIsReported) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build("bad\nV1 a 0 DC 1\nR1 a 0 1k\nB1 b 0 V = V(a)*\nR2 b 0 1k\n.end\n"), 0);
  EXPECT_NE(t.Messages().find("Operand expected"), std::string::npos) << t.Messages();
}

}  // namespace
