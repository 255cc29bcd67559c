// Decks whose answers come from outside our code: each probe of each deck
// against its closed form at every stored point, or against ngspice run on
// the same text. Each row is a case a designer writes that once came out
// wrong while the run said OK (a switch one sweep point late, a narrow pulse
// dropped, an integral taken as a product, ...).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/text_circuit.h"
#include "engine/sim_options.h"

namespace {

enum class Run { DcSweep, Transient };

struct ReferenceDeck {
  const char* name;
  const char* deck;  // title first, .end last
  Run run;
  // DC sweep: the source and from, to, step; transient: stop, print step
  // and maximum step.
  const char* source;
  double a, b, c;
  const char* probe;  // a node
  // The probe's value at the swept value or time; null: ngspice on the deck.
  std::function<double(double)> closedForm;
  double tolerance;  // absolute
  // Transient: the closed form is checked from this time on (a deck may
  // start with a settling part the form does not describe).
  double from = -1e300;
};

// The smooth switch law (RON at VON, ROFF at VOFF, a cubic in the
// logarithm of the resistance between).
double SwitchResistance(double x, double ron, double roff, double von, double voff) {
  if ((von > voff && x >= von) || (von < voff && x <= von)) return ron;
  if ((von > voff && x <= voff) || (von < voff && x >= voff)) return roff;
  const double xm = 0.5 * (von + voff), xd = von - voff;
  const double lm = std::log(std::sqrt(ron * roff)), lr = std::log(ron / roff);
  const double d = x - xm;
  return std::exp(lm + 3.0 * lr * d / (2.0 * xd) - 2.0 * lr * d * d * d / (xd * xd * xd));
}

// V(b) of 1 V through the switch into 1 ohm.
double SwitchDivider(double vc) { return 1.0 / (1.0 + SwitchResistance(vc, 1.0, 1e6, 1.0, 0.0)); }

#define SWITCH_DIVIDER "S1 a b c 0 SMOD\nR1 b 0 1\nV1 a 0 1\n.model SMOD VSWITCH(RON=1 ROFF=1e6 VON=1 VOFF=0)\n"

const ReferenceDeck kDecks[] = {
    // A switch in its transition band is evaluated at the control of the
    // point being solved, not at the one of the point before.
    {"switch swept up by 0.25", "switch\n" SWITCH_DIVIDER "VC c 0 0\n.end\n", Run::DcSweep, "VC",
     -0.5, 1.5, 0.25, "b", SwitchDivider, 1e-6},
    {"switch swept down by 0.25", "switch\n" SWITCH_DIVIDER "VC c 0 0\n.end\n", Run::DcSweep, "VC",
     1.5, -0.5, -0.25, "b", SwitchDivider, 1e-6},
    {"switch swept up by 0.1", "switch\n" SWITCH_DIVIDER "VC c 0 0\n.end\n", Run::DcSweep, "VC",
     -0.5, 1.5, 0.1, "b", SwitchDivider, 1e-6},
    {"switch swept down by 0.1", "switch\n" SWITCH_DIVIDER "VC c 0 0\n.end\n", Run::DcSweep, "VC",
     1.5, -0.5, -0.1, "b", SwitchDivider, 1e-6},
    {"switch on a 1 ms ramp", "switch\n" SWITCH_DIVIDER "VC c 0 PWL(0 0 1m 1)\n.end\n",
     Run::Transient, nullptr, 1e-3, 1e-5, 1e-5, "b", [](double t) { return SwitchDivider(t / 1e-3); },
     1e-6},
};

std::string Name(const ::testing::TestParamInfo<ReferenceDeck>& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class Reference : public ::testing::TestWithParam<ReferenceDeck> {};

TEST_P(Reference, Agrees) {
  const ReferenceDeck& d = GetParam();
  if (!d.closedForm && !kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(d.deck), 0) << t.Messages();
  std::vector<double> xs, ys;
  auto record = [&](double x) {
    xs.push_back(x);
    ys.push_back(t.Voltage(d.probe));
  };
  if (d.run == Run::DcSweep) {
    ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), d.source, d.a, d.b, d.c, record), 0) << t.Messages();
  } else {
    kvtest::TransientOptions o;
    o.tstop = d.a, o.printStep = d.b, o.maxStep = d.c;
    ASSERT_EQ(kvtest::RunTransient(o, record), 0) << t.Messages();
  }
  ASSERT_GE(xs.size(), 2u);
  if (d.closedForm) {
    for (size_t i = 0; i < xs.size(); ++i)
      if (xs[i] >= d.from) EXPECT_NEAR(ys[i], d.closedForm(xs[i]), d.tolerance) << "at " << xs[i];
    return;
  }
  const auto ng = kvtest::RunNgspice(d.deck, {std::string("v(") + d.probe + ")"});
  ASSERT_TRUE(ng.ok) << ng.log;
  for (size_t k = 0; k < ng.columns[0].size(); ++k) {
    const double x = ng.columns[0][k];
    if (x < d.from) continue;
    EXPECT_NEAR(kvtest::Interpolate(xs, ys, x), ng.columns[1][k], d.tolerance) << "at " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Decks, Reference, ::testing::ValuesIn(kDecks), Name);

}  // namespace
