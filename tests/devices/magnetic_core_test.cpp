// Magnetic cores: a winding driven by a sine current traces the core's B-H
// loop; its magnetisation (from the winding's voltage, integrated) against a
// fine integration of the Jiles-Atherton equations written here; the air
// gap's shear of the loop; a winding's linear inductance at small fields;
// the coupling faults the build refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
#include "jiles_atherton_reference.h"
#include "devices/inductor.h"
#include "devices/magnetic_core.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/run_statistics.h"
#include "engine/sim_options.h"

namespace {

constexpr double kMu0 = 4e-7 * std::numbers::pi;
using kvtest::CoreParams;
using kvtest::ReferenceMagnetisation;

// A winding of 100 turns on a core of 1 cm^2 and 10 cm path, driven by a
// 50 Hz sine current: H = N I / path, the winding's voltage N Ae mu0 dM/dt.
struct LoopRun {
  std::vector<double> t, current, m;
};

LoopRun RunLoop(const std::string& coreModel, double amplitude, double maxStep = 10e-6) {
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  LoopRun r;
  const std::string deck = "core loop\nI1 0 a SIN(0 " + kvtest::Text(amplitude) +
                           " 50)\nL1 a 0 100\nK1 L1 1 KCORE\n.MODEL KCORE CORE(" + coreModel + ")\n.end\n";
  EXPECT_EQ(c.Build(deck), 0) << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 40e-3;
  o.printStep = maxStep;
  o.maxStep = maxStep;
  std::vector<double> v;
  EXPECT_EQ(kvtest::RunTransient(o, [&](double time) {
    r.t.push_back(time);
    v.push_back(c.Voltage("a"));
    r.current.push_back(amplitude * std::sin(2 * std::numbers::pi * 50 * time));
  }), 0) << c.Messages();
  // M from the flux linkage N Ae mu0 M, the integral of the voltage.
  const double scale = 100 * 1e-4 * kMu0;
  double flux = 0.0;
  r.m.push_back(0.0);
  for (size_t i = 1; i < r.t.size(); ++i) {
    flux += 0.5 * (v[i] + v[i - 1]) * (r.t[i] - r.t[i - 1]);
    r.m.push_back(flux / scale);
  }
  return r;
}

TEST(MagneticCore, LoopFollowsTheJilesAthertonEquations) {
  const CoreParams p;
  const double amplitude = 5.0, hmax = 100 * amplitude / 0.1;  // 5000 A/m
  const LoopRun run = RunLoop("AREA=1 PATH=10 MS=1.6e6 A=1000 K=500 C=0.2 ALPHA=1e-4", amplitude);
  ASSERT_GT(run.t.size(), 100u);
  // The second period: the peaks, the zero crossings of the field
  // (remanence) and of the magnetisation (coercive field).
  std::vector<double> phases;
  for (size_t i = 0; i < run.t.size(); ++i) phases.push_back(2 * std::numbers::pi * 50 * run.t[i]);
  const std::vector<double> reference = ReferenceMagnetisation(p, hmax, phases);
  double worst = 0.0;
  for (size_t i = 0; i < run.t.size(); ++i)
    if (run.t[i] >= 20e-3) worst = std::max(worst, std::fabs(run.m[i] - reference[i]));
  EXPECT_LT(worst, 0.01 * p.ms) << worst / p.ms;
  // A loop with hysteresis: at zero field on the way down M stays positive
  // (remanence), on the way up negative.
  auto at = [&](double time) {
    size_t i = 0;
    while (i + 1 < run.t.size() && run.t[i] < time) ++i;
    return i;
  };
  const size_t down = at(30e-3), up = at(40e-3 - 1e-9);
  EXPECT_GT(run.m[down], 0.05 * p.ms);
  EXPECT_LT(run.m[up], -0.05 * p.ms);
  EXPECT_NEAR(run.m[down], reference[down], 0.01 * p.ms);
  EXPECT_NEAR(run.m[up], reference[up], 0.01 * p.ms);
}

// An air gap shears the loop: most of the ampere-turns drop across the gap,
// so the core's own field and with it the magnetisation stay far smaller
// than without one; in the gap's limit M = (Happlied - H) PATH / GAP.
TEST(MagneticCore, GapShearsTheLoop) {
  const LoopRun solid = RunLoop("AREA=1 PATH=10 MS=1.6e6 A=1000 K=500 C=0.2 ALPHA=1e-4", 5.0);
  const LoopRun gapped = RunLoop("AREA=1 PATH=10 GAP=0.01 MS=1.6e6 A=1000 K=500 C=0.2 ALPHA=1e-4", 5.0);
  ASSERT_EQ(solid.t.size() > 0, gapped.t.size() > 0);
  double peakSolid = 0, peakGapped = 0;
  for (double m : solid.m) peakSolid = std::max(peakSolid, m);
  for (double m : gapped.m) peakGapped = std::max(peakGapped, m);
  // 5000 A/m applied across a gap of a thousandth of the path: M at most
  // 5000 x 1000 = 5e6, and the core takes some of the field too.
  EXPECT_LT(peakGapped, 5000.0 * 1000.0);
  EXPECT_GT(peakGapped, 0.3 * peakSolid);
  // The gapped loop is narrower: its remanence is a small part of its peak.
  size_t i = 0;
  while (i + 1 < gapped.t.size() && gapped.t[i] < 30e-3) ++i;
  EXPECT_LT(std::fabs(gapped.m[i]), 0.2 * peakGapped);
}

// A gap of a hundredth of the path: the core's field is iterated at every
// point until the core's and the gap's share of the ampere-turns agree, and
// the loop follows the reference integration across the gap. At the turning
// points of the field the magnetisation moves by its reversible slope alone
// (before, the iteration stepped by a negative slope there, swung about its
// root and the run ended with the step too small). With steps of a
// twentieth of a period the iteration fails at the turning points; those
// points are rejected and taken again with shorter steps.
TEST(MagneticCore, GappedLoopFollowsTheJilesAthertonEquations) {
  const CoreParams p;
  for (double maxStep : {10e-6, 1e-3}) {
    kv::ResetRunStatistics();
    const LoopRun run = RunLoop("AREA=1 PATH=10 GAP=0.1 MS=1.6e6 A=1000 K=500 C=0.2 ALPHA=1e-4", 5.0, maxStep);
    ASSERT_GT(run.t.size(), 40u);
    EXPECT_NEAR(run.t.back(), 40e-3, 1e-9);
    std::vector<double> phases;
    for (double t : run.t) phases.push_back(2 * std::numbers::pi * 50 * t);
    const std::vector<double> reference = ReferenceMagnetisation(p, 5000.0, phases, 100.0);
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < run.t.size(); ++i) {
      worst = std::max(worst, std::fabs(run.m[i] - reference[i]));
      peak = std::max(peak, std::fabs(reference[i]));
    }
    // The gap holds M below 100 x 5000 A/m and well below saturation.
    EXPECT_LT(peak, 0.3 * p.ms);
    EXPECT_LT(worst, 0.02 * peak) << maxStep << ": " << worst / peak;
    if (maxStep > 1e-4) { EXPECT_GT(kv::GetRunStatistics().rejectedSolutions, 0u); }
  }
}

// A point the core cannot be solved at fails the load: the winding's current
// drops from its peak (5 A, 5000 A/m) to zero at once, and the gap's field
// iteration does not settle within ITL4 steps. The failure counts as a
// non-convergence and tells the run to cut the step; rejecting the point
// brings back the core's state of the last accepted point, with the mean
// slope of the accepted points as its slope.
TEST(MagneticCore, FailedPointIsRejectedToTheAcceptedState) {
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  ASSERT_EQ(c.Build("core\nI1 0 a SIN(0 5 50)\nL1 a 0 100\nK1 L1 1 KCORE\n"
                    ".MODEL KCORE CORE(AREA=1 PATH=10 GAP=0.1 MS=1.6e6 A=1000 K=500 C=0.2 ALPHA=1e-4)\n.end\n"),
            0)
      << c.Messages();
  kvtest::TransientOptions o;
  o.tstop = 5e-3;
  o.printStep = 10e-6;
  o.maxStep = 10e-6;
  struct State {
    double coreField, appliedField, magnetisation, anhysteretic;
  };
  std::vector<double> slopes;  // of the points accepted so far
  State previous{};
  bool tried = false;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    auto* core = static_cast<kv::CoreRecord*>(kv::DeviceListTable[kv::CoreList].head);
    auto* winding = static_cast<kv::InductorRecord*>(kv::DeviceListTable[kv::InductorList].head);
    ASSERT_TRUE(core && winding);
    if (!slopes.empty()) {
      // The last accepted point's state is the one a rejection returns to.
      EXPECT_EQ(core->coreFieldOld, previous.coreField);
      EXPECT_EQ(core->appliedFieldOld, previous.appliedField);
      EXPECT_EQ(core->magnetisationOld, previous.magnetisation);
      EXPECT_EQ(core->anhystereticOld, previous.anhysteretic);
    }
    if (time >= o.tstop - 1e-12 && !tried) {
      tried = true;
      kv::EngineState& E = kv::gEngine;
      const State old{core->coreFieldOld, core->appliedFieldOld, core->magnetisationOld, core->anhystereticOld};
      E.Solution[size_t(winding->Branch())] = 0.0;
      const int counted = E.NonConvergedCount;
      ASSERT_EQ(kv::LoadCircuit(), 0);
      EXPECT_EQ(E.CoreFailed, 1);
      EXPECT_GT(E.NonConvergedCount, counted);
      EXPECT_EQ(core->appliedField, 0.0);
      kv::RejectTimePoint();
      EXPECT_EQ(core->coreField, old.coreField);
      EXPECT_EQ(core->appliedField, old.appliedField);
      EXPECT_EQ(core->magnetisation, old.magnetisation);
      EXPECT_EQ(core->prevMagnetisation, old.magnetisation);
      EXPECT_EQ(core->anhysteretic, old.anhysteretic);
      double mean = 0.0;
      for (double s : slopes) mean += s / double(slopes.size());
      EXPECT_NEAR(core->slope, mean, 1e-9 * std::fabs(mean));
      EXPECT_GT(mean, 0.0);
      return;
    }
    slopes.push_back(core->slope);
    previous = {core->coreField, core->appliedField, core->magnetisation, core->anhysteretic};
  }), 0) << c.Messages();
  EXPECT_TRUE(tried);
}

// Core models whose values leave the Jiles-Atherton law without a scale
// (no anhysteretic field A, no saturation MS, no path, no pinning K) end the
// run with the floating-point fault message, neither hanging nor running on
// with a magnetisation that is not a number; a winding of no area is a
// short.
TEST(MagneticCore, DegenerateModelsEndTheRun) {
  for (const char* values : {"A=0", "MS=0", "PATH=0", "K=0", "AREA=0"}) {
    kv::ResetSimOptions();
    kvtest::TextCircuit c;
    const std::string deck = std::string("bad core\nI1 0 a SIN(0 1 50)\nR1 a 0 1k\nL1 a 0 100\nK1 L1 1 KCORE\n"
                                         ".MODEL KCORE CORE(") +
                             values + ")\n.end\n";
    ASSERT_EQ(c.Build(deck), 0) << c.Messages();
    std::string reported;
    kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { reported += m.text + "\n"; });
    double worst = 0.0;
    kvtest::TransientOptions o;
    o.tstop = 5e-3;
    o.printStep = 10e-6;
    o.maxStep = 10e-6;
    const int rc = kvtest::RunTransient(o, [&](double) { worst = std::max(worst, std::fabs(c.Voltage("a"))); });
    kv::SetEngineMessageHook(nullptr);
    if (std::string(values) == "AREA=0") {
      EXPECT_EQ(rc, 0) << reported;
      EXPECT_EQ(worst, 0.0);
      continue;
    }
    EXPECT_EQ(rc, kv::kMsgMathFault) << values << ": " << reported;
  }
}

// The Langevin function where it switches to its series (|x| < 0.01) and
// beyond, against coth x - 1/x and its derivative 1/x^2 - 1/sinh^2 x.
TEST(MagneticCore, LangevinTerms) {
  for (double x : {0.005, -0.005, 0.02, 0.5, -2.0, 30.0}) {
    double value = 0, derivative = 0;
    kv::LangevinTerms(x, &value, &derivative);
    if (std::fabs(x) < 0.01) {
      EXPECT_DOUBLE_EQ(value, x / 3.0);
      EXPECT_NEAR(derivative, 1.0 / 3.0, 1e-9);
      continue;
    }
    EXPECT_NEAR(value, 1.0 / std::tanh(x) - 1.0 / x, 1e-9) << x;
    EXPECT_NEAR(derivative, 1.0 / (x * x) - 1.0 / (std::sinh(x) * std::sinh(x)), 1e-6) << x;
  }
}

struct BadCoupling {
  const char* lines;
  const char* message;
};

const BadCoupling kBadCouplings[] = {
    {"K1 L1 1\n", "Must have more than one inductor name."},
    {"K1 L1 L2 1 KA\nK2 L2 L3 1 KB\n", "Cross linked"},
    {"K1 L1 L2 1.5\n", "K value must be >= -1.0 and <= 1.0."},
};

class CouplingFaults : public ::testing::TestWithParam<BadCoupling> {};

TEST_P(CouplingFaults, AreReported) {
  kv::ResetSimOptions();
  kvtest::TextCircuit c;
  const std::string deck = std::string("coupling\nI1 0 a SIN(0 1 50)\nL1 a 0 10\nL2 b 0 10\nL3 d 0 10\nR2 b 0 1\n"
                                       "R3 d 0 1\n") +
                           GetParam().lines + ".MODEL KA CORE()\n.MODEL KB CORE(GAP=0.1)\n.end\n";
  std::string reported;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { reported += m.text + "\n"; });
  int rc = c.Build(deck);
  if (rc == 0) {
    kvtest::TransientOptions o;
    o.tstop = 1e-3;
    o.maxStep = 1e-4;
    rc = kvtest::RunTransient(o, [](double) {});
  }
  kv::SetEngineMessageHook(nullptr);
  reported += c.Messages();
  EXPECT_NE(rc, 0);
  EXPECT_NE(reported.find(GetParam().message), std::string::npos) << reported;
}

INSTANTIATE_TEST_SUITE_P(Table, CouplingFaults, ::testing::ValuesIn(kBadCouplings));

}  // namespace
