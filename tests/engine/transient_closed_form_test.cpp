// RC, RL and series RLC transients against their closed forms, with the
// trapezoidal rule and with Gear integration. The error allowed is a few
// times the truncation tolerance the step control works to (RELTOL 1e-3).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../common/text_circuit.h"
#include "circuit_builder.h"
#include "../common/analysis_runner.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"

namespace {

using kvtest::CircuitBuilder;
using kvtest::TextCircuit;

struct TransientCase {
  const char* name;
  const char* deck;  // without its title line; R, L and C are kR, kL and kC
  const char* node;
  double tstop;
  double maxStep;
  double (*exact)(double t);
  double tolerance;      // absolute, volts, trapezoidal
  double gearTolerance;  // Gear-2 damps oscillations more (ngspice: 1.2e-2 on the RLC)
};

constexpr double kR = 1e3, kC = 1e-6, kL = 10e-3;

const TransientCase kCases[] = {
    // A capacitor charged to 1 V discharges through R: v = exp(-t / RC).
    {"RC discharge",
     "R1 a 0 1k\n"
     "C1 a 0 1u IC=1\n"
     ".tran 0.1m 5m 0 0.1m uic\n.end\n",
     "a", 5e-3, 1e-4, [](double t) { return std::exp(-t / (kR * kC)); }, 2e-3, 2e-3},
    // A step of 1 V charges C through R: v = 1 - exp(-t / RC).
    {"RC charge",
     "V1 in 0 1\n"
     "R1 in a 1k\n"
     "C1 a 0 1u IC=0\n"
     ".tran 0.1m 5m 0 0.1m uic\n.end\n",
     "a", 5e-3, 1e-4, [](double t) { return 1.0 - std::exp(-t / (kR * kC)); }, 2e-3, 2e-3},
    // 1 V across R and L in series, no initial current: the voltage across L
    // is exp(-t R / L).
    {"RL",
     "V1 in 0 1\n"
     "R1 in a 1k\n"
     "L1 a 0 10m IC=0\n"
     ".tran 1u 50u 0 1u uic\n.end\n",
     "a", 5e-5, 1e-6, [](double t) { return std::exp(-t * kR / kL); }, 2e-3, 2e-3},
    // Series RLC, C charged to 1 V, underdamped (R = 20, L = 10 mH, C = 1 uF):
    // v = exp(-a t) (cos(w t) + a / w sin(w t)), a = R / 2L, w^2 = 1/LC - a^2.
    {"series RLC",
     "C1 a 0 1u IC=1\n"
     "R1 a b 20\n"
     "L1 b 0 10m IC=0\n"
     ".tran 10u 2m 0 10u uic\n.end\n",
     "a", 2e-3, 1e-5, [](double t) {
       const double a = 20.0 / (2 * kL), w = std::sqrt(1.0 / (kL * kC) - a * a);
       return std::exp(-a * t) * (std::cos(w * t) + a / w * std::sin(w * t));
     }, 5e-3, 1.5e-2},
};

struct MethodCase {
  const char* name;
  int method;
};

class TransientClosedForm
    : public ::testing::TestWithParam<std::tuple<TransientCase, MethodCase>> {};

TEST_P(TransientClosedForm, FollowsClosedForm) {
  const TransientCase& c = std::get<0>(GetParam());
  const MethodCase& m = std::get<1>(GetParam());
  kv::ResetSimOptions();
  TextCircuit t;
  ASSERT_EQ(t.Build(std::string(c.name) + "\n" + (m.method == 0 ? ".options method=gear\n" : "") +
                    c.deck),
            0)
      << t.Messages();
  ASSERT_EQ(kv::gSimOptions.METHOD, m.method);
  kvtest::TransientOptions o;
  o.tstop = c.tstop;
  o.printStep = c.maxStep;
  o.maxStep = c.maxStep;
  o.uic = true;
  const int node = t.Node(c.node);
  ASSERT_GT(node, 0);
  double worst = 0.0, worstTime = 0.0;
  int points = 0;
  kvtest::TransientStats stats;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
    ++points;
    const double err = std::fabs(kv::gEngine.Solution[node] - c.exact(t));
    if (err > worst) {
      worst = err;
      worstTime = t;
    }
  }, &stats), 0);
  EXPECT_GT(points, 10);
  EXPECT_LT(worst, m.method == 1 ? c.tolerance : c.gearTolerance) << "worst at t=" << worstTime << " accepted=" << stats.accepted
                                << " rejected=" << stats.rejected;
  kv::ResetSimOptions();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TransientClosedForm,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(MethodCase{"trap", 1}, MethodCase{"gear", 0})),
    [](const auto& info) {
      std::string n = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
      for (auto& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace

namespace {

// An inductor with an initial current and no UIC: the operating point
// injects the current between its nodes, then it decays through the
// resistor: V(a) = -I0 R exp(-t R / L).
TEST(TransientClosedFormIc, InductorInitialCurrentWithoutUic) {
  kv::ResetSimOptions();
  const double i0 = 1e-3;
  TextCircuit t;
  ASSERT_EQ(t.Build("inductor initial current\n"
                    "L1 a 0 10m IC=1m\n"
                    "R1 a 0 1k\n"
                    ".tran 1u 50u 0 1u\n.end\n"),
            0)
      << t.Messages();
  kvtest::TransientOptions o;
  o.tstop = 5e-5;
  o.printStep = 1e-6;
  o.maxStep = 1e-6;
  const int a = t.Node("a");
  ASSERT_GT(a, 0);
  double worst = 0.0;
  int points = 0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
    ++points;
    worst = std::max(worst, std::fabs(kv::gEngine.Solution[a] + i0 * kR * std::exp(-t * kR / kL)));
  }), 0);
  EXPECT_GT(points, 10);
  EXPECT_LT(worst, 2e-3 * i0 * kR);
}

}  // namespace

namespace {

// The schematic's pulse and sine sources (driven by PUL and SIN models, which
// SPICE text does not make) in a run: the pulse corners are
// reached exactly (they are breakpoints) and a sine source with its series
// resistance into a high resistance follows its waveform.
TEST(SchematicSources, PulseCornersAndSineValues) {
  kv::ResetSimOptions();
  CircuitBuilder b;
  b.PulseSource("VP", "p", "0", {0, 5, 1e-6, 1.5e-6, 4e-6, 5e-6, 8e-6});
  b.R("RP", "p", "0", 1e3);
  b.SineSource("VS", "s", "0", {250e3, 2, 0.5, 0, 0.001, 0, 0});
  b.R("RS", "s", "0", 1e6);
  ASSERT_EQ(b.Finish(), 0);
  kvtest::TransientOptions o;
  o.tstop = 16e-6;
  o.printStep = 1e-7;
  o.maxStep = 1e-7;
  const int p = b.NodeIndex("p"), s = b.NodeIndex("s");
  std::vector<double> times;
  double worstSine = 0.0, worstPulse = 0.0;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double t) {
    times.push_back(t);
    const double pulse = kv::PulseWaveValue(t, 0, 5, 1e-6, 1.5e-6, 4e-6, 5e-6, 8e-6);
    worstPulse = std::max(worstPulse, std::fabs(kv::gEngine.Solution[p] - pulse));
    // 1 mOhm in series with 1 MOhm: the divider loses 1e-9 of the value.
    const double sine = 0.5 + 2 * std::sin(2 * M_PI * 250e3 * t);
    worstSine = std::max(worstSine, std::fabs(kv::gEngine.Solution[s] - sine));
  }), 0);
  EXPECT_LT(worstPulse, 1e-9);
  EXPECT_LT(worstSine, 1e-6);
  for (double corner : {1e-6, 1.5e-6, 4e-6, 5e-6, 9e-6, 9.5e-6, 12e-6, 13e-6}) {
    const auto it = std::min_element(times.begin(), times.end(), [&](double x, double y) {
      return std::fabs(x - corner) < std::fabs(y - corner);
    });
    // Breakpoints live on the tick grid: one tick is 1e-9 of the end time.
    EXPECT_NEAR(*it, corner, 16e-6 * 1e-9) << "corner " << corner;
  }
}

}  // namespace
