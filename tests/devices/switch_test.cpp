// The S and W switches against the closed forms of the smooth switch law
// (RON at the on-threshold, ROFF at the off-threshold, the geometric mean
// midway) and a switched RC against its exponential.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "engine/sim_options.h"

namespace {

// A 1 mA test current into the switch to ground: V(a) in mV is R in ohms.
struct ResistanceCase {
  const char* model;  // the switch element and its .MODEL
  const char* control;  // the controlling source, swept from `from` by `step`
  double from, to, step;
  std::vector<double> ohms;  // the resistance expected at each swept value
};

const ResistanceCase kResistanceCases[] = {
    // S element, on-threshold above the off-threshold: ROFF below 0 V, RON
    // from 1 V on, the geometric mean of 1 and 1e6 halfway.
    {".MODEL SW VSWITCH(RON=1 ROFF=1e6 VON=1 VOFF=0)\nS1 a 0 c 0 SW\n", "VC c 0 DC 0\n",
     -0.5, 1.5, 0.5, {1e6, 1e6, 1000, 1, 1}},
    // The thresholds the other way round turn the switch on at low control.
    {".MODEL SW VSWITCH(RON=10 ROFF=1e5 VON=0 VOFF=2)\nS1 a 0 c 0 SW\n", "VC c 0 DC 0\n",
     -1, 3, 1, {10, 10, 1000, 1e5, 1e5}},
    // W element: the current through the sensing source VS.
    {".MODEL SWI ISWITCH(RON=1 ROFF=1e6 ION=1m IOFF=0)\nW1 a 0 VS SWI\n",
     "VC c 0 DC 0\nRC c x 1\nVS x 0 DC 0\n", 0, 1e-3, 0.5e-3, {1e6, 1000, 1}},
};

class SwitchResistance : public ::testing::TestWithParam<ResistanceCase> {};

TEST_P(SwitchResistance, FollowsTheSmoothLaw) {
  const ResistanceCase& c = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(std::string("switch\n") + c.model + c.control + "IT 0 a DC 1m\n.end\n"), 0)
      << t.Messages();
  std::vector<double> seen;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "VC", c.from, c.to, c.step,
                               [&](double) { seen.push_back(t.Voltage("a") / 1e-3); }),
            0)
      << t.Messages();
  ASSERT_EQ(seen.size(), c.ohms.size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_NEAR(seen[i], c.ohms[i], 1e-6 * c.ohms[i]) << c.from + double(i) * c.step;
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchResistance, ::testing::ValuesIn(kResistanceCases));

// The capacitor charged through 1k against the open switch (1 MEG) is
// discharged towards 1/11 V through 1k || 100 once the switch closes at
// 1 ms: v = vInf + (v0 - vInf) exp(-(t - 1 ms) / tau).
TEST(SwitchedRc, FollowsTheExponentialOfTheClosedSwitch) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("switched rc\n.MODEL SW VSWITCH(RON=100 ROFF=1e6 VON=1 VOFF=0)\n"
                    "V1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\nS1 out 0 c 0 SW\n"
                    "VC c 0 PULSE(0 2 1m 1n 1n 10 20)\n.end\n"),
            0)
      << t.Messages();
  const double v0 = 1e6 / (1e6 + 1e3), vInf = 100.0 / 1100.0, tau = 1e-6 * (1e3 * 100.0 / 1100.0);
  double worst = 0.0;
  int checked = 0;
  kvtest::TransientOptions o;
  o.tstop = 1.5e-3;
  o.printStep = 1e-5;
  o.maxStep = 2e-6;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    const double v = t.Voltage("out");
    const double expected = time < 1e-3 ? v0 : vInf + (v0 - vInf) * std::exp(-(time - 1e-3) / tau);
    if (time > 0.99e-3 && time < 1.01e-3) return;  // the control's 1 ns edge
    worst = std::max(worst, std::fabs(v - expected));
    ++checked;
  }), 0) << t.Messages();
  EXPECT_GT(checked, 100);
  EXPECT_LT(worst, 2e-3);
}

// In AC the switch is the resistance of its operating point: halfway
// between its thresholds 1000 ohms against the 1k of the divider.
TEST(SwitchAc, IsTheOperatingPointResistance) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("switch ac\n.MODEL SW VSWITCH(RON=1 ROFF=1e6 VON=1 VOFF=0)\n"
                    "V1 in 0 DC 0 AC 1\nR1 in out 1k\nS1 out 0 c 0 SW\nVC c 0 DC 0.5\n.end\n"),
            0)
      << t.Messages();
  const int out = t.Node("out");
  std::complex<double> gain;
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) { gain = kvtest::AcNodeVoltage(out); }), 0) << t.Messages();
  EXPECT_NEAR(std::abs(gain - 0.5), 0.0, 1e-9);
}

struct BadSwitch {
  const char* deck;
  const char* message;
};

const BadSwitch kBadSwitches[] = {
    {".MODEL SW VSWITCH(VON=1 VOFF=1)\nS1 a 0 a 0 SW\n", "Illegal value 'VON = VOFF'."},
    {".MODEL SWI ISWITCH(ION=2m IOFF=2m)\nW1 a 0 VS SWI\nVS a 0 DC 0\n", "Illegal value 'ION = IOFF'."},
    {".MODEL SWI ISWITCH\nW1 a 0 VX SWI\nVS a 0 DC 0\n", "Can't find the source 'VX'."},
    {".MODEL SWI ISWITCH\nW1 a 0 R2 SWI\nR2 a 0 1k\n", "Can't find the source 'R2'."},
    // The transition runs along the logarithm of the resistance: a
    // resistance that is not above zero ended the run with a floating-point
    // fault and no word of the model.
    {".MODEL SW VSWITCH(RON=0)\nS1 a 0 a 0 SW\n", "RON=0 Value must be greater than zero."},
    {".MODEL SWI ISWITCH(ROFF=-1k)\nW1 a 0 VS SWI\nVS a 0 DC 0\n", "ROFF=-1000 Value must be greater than zero."},
};

class SwitchErrors : public ::testing::TestWithParam<BadSwitch> {};

TEST_P(SwitchErrors, AreReportedByTheBuild) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_NE(t.Build(std::string("bad switch\nR1 a 0 1k\n") + GetParam().deck + ".end\n"), 0);
  EXPECT_NE(t.Messages().find(GetParam().message), std::string::npos) << t.Messages();
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchErrors, ::testing::ValuesIn(kBadSwitches));

}  // namespace
