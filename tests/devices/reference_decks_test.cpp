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

// 1 mA pulses (1 ns edges, `width` wide, from 10 ms every `period`) into
// 1 nF beside 1e12 ohms: each adds its charge 1 mA x (width + 1 ns), which
// then leaks away with the time constant of 1000 s. (The first step after a
// corner is an Euler step, as in every SPICE: 5 uV a pulse, 0.1 % of it.)
double PulsedCharge(double t, double width, double period) {
  const double tr = 1e-9, i = 1e-3, c = 1e-9, tau = 1000.0;
  double v = 0.0;
  for (double start = 10e-3; start <= t; start += period) {
    const double s = t - start;  // into this pulse
    double q;                    // the charge delivered so far
    if (s <= tr) q = 0.5 * i * s * s / tr;
    else if (s <= tr + width) q = i * (0.5 * tr + (s - tr));
    else if (s <= 2 * tr + width) q = i * (tr + width) - 0.5 * i * (2 * tr + width - s) * (2 * tr + width - s) / tr;
    else q = i * (tr + width);
    v += q / c * std::exp(-(t - std::min(t, start + tr + 0.5 * width)) / tau);
  }
  return v;
}

#define NARROW_PULSE(width, period, stop, step)                                                   \
  {"pulse " #width " wide in a " #stop " s run",                                                 \
   "narrow pulse\nI1 0 a PULSE(0 1m 10m 1n 1n " #width " " #period ")\nC1 a 0 1n\nR1 a 0 1e12\n.end\n", \
   Run::Transient, nullptr, stop, step, step, "a",                                               \
   [](double t) { return PulsedCharge(t, width, period); }, 1e-4}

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
    // Source corners a few ticks of the run's time base apart (a tick is a
    // billionth of the run) are landed on at their own times.
    NARROW_PULSE(5e-9, 100e-3, 1.0, 1e-3),
    NARROW_PULSE(12e-9, 100e-3, 1.0, 1e-3),
    NARROW_PULSE(50e-9, 100e-3, 1.0, 1e-3),
    NARROW_PULSE(5e-9, 20e-3, 0.1, 1e-4),
    NARROW_PULSE(12e-9, 20e-3, 0.1, 1e-4),
    NARROW_PULSE(50e-9, 20e-3, 0.1, 1e-4),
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

namespace {

// Edges shorter than the run resolves cannot be landed on: the run goes on
// with them as jumps and says so in the numeric output, once for every
// corner; edges it resolves pass without a word.
TEST(Corners, NotLandedOnAreReported) {
  struct Case {
    const char* edges;
    const char* expected;  // the start of the warning, or null
  };
  const Case cases[] = {
      {"1n 1n", nullptr},
      {"1e-20 1e-20", "Warning: 20 source corners lie closer together than the run resolves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edges);
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("edges\nI1 0 a PULSE(0 1m 10m ") + c.edges +
                      " 5n 100m)\nC1 a 0 1n\nR1 a 0 1e12\n.end\n"),
              0)
        << t.Messages();
    std::string output;
    kvtest::TransientOptions o;
    o.tstop = 1.0, o.printStep = 1e-3, o.maxStep = 1e-3;
    kv::gRunValues.numericOutput = [&output](const std::string& text) { output += text; };
    EXPECT_EQ(kvtest::RunTransient(o, nullptr), 0);
    kv::gRunValues.numericOutput = nullptr;
    if (c.expected) EXPECT_EQ(output.rfind(c.expected, 0), 0u) << output;
    else EXPECT_EQ(output, "");
  }
}

}  // namespace
