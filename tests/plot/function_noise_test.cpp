// A current function source's NOISE_EXPRESSION in a noise run of a drawn
// circuit: its value at each frequency is a noise current density between
// the source's pins, beside the resistors' own thermal noise.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "../circuit/library_fixture.h"
#include "../devices/schematic_drawing.h"
#include "circuit/analysis_records.h"
#include "netlist/netlist_circuit.h"
#include "run_fixture.h"

namespace kv::test {
namespace {

constexpr double kBoltzmann = 1.3806226e-23;

// A noise run from 10 Hz to 100 kHz, two points a decade, measured at OUT
// and referred to V1; the given curve plotted.
void NoiseLimits(CircuitAnalysisState& s, const char* curve) {
  s.ac.option = (s.ac.option & ~kOptionAcStepMethod) | kSweepLog;
  s.ac.fields[kAcFrequencyRange] = "100k,10";
  s.ac.fields[kAcNumberOfPoints] = "9";
  s.ac.fields[kAcTemperature] = "27";
  s.ac.fields[kAcNoiseInput] = "V1";
  s.ac.fields[kAcNoiseOutput] = "OUT";
  AnalysisCurveRow row;
  row.xExpr = "F";
  row.yExpr = curve;
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  s.rows[1] = {row};
}

class FunctionSourceNoise : public LibraryFixture {
 protected:
  // Draws V1 (AC 1) into the divider R1 = R2 = 1k with the source G1 from
  // ground into OUT, and runs the noise analysis.
  kvtest::RunResult Run(const char* noise, kvtest::EditFn limits) {
    SetLibraryFolders({folder.string()});
    Drawing d;
    d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
    d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
    d.TwoPin("Resistor", "R2", "1k", "OUT", "0");
    d.TwoPinWith("NFI", "G1", {{"VALUE", "0"}, {"NOISE_EXPRESSION", noise}}, "0", "OUT");
    std::ofstream(Path("noise.cir"), std::ios::binary) << d.File("* function source noise");
    return kvtest::RunFile(Path("noise.cir"), 1, limits);
  }
};

// 10 pA/rtHz with a flicker corner at 1 kHz: 10p sqrt(1 + 1k/f), into the
// divider's 500 ohm beside that resistance's thermal noise 4kTR. The input
// noise is twice the output noise (the divider halves V1).
TEST_F(FunctionSourceNoise, ExpressionIsACurrentDensityBetweenItsPins) {
  const auto on = Run("10p*sqrt(1+1k/F)", [](CircuitAnalysisState& s) { NoiseLimits(s, "ONOISE"); });
  ASSERT_EQ(on.code, 0) << on.messages;
  const auto in = Run("10p*sqrt(1+1k/F)", [](CircuitAnalysisState& s) { NoiseLimits(s, "INOISE"); });
  ASSERT_EQ(in.code, 0) << in.messages;
  ASSERT_EQ(on.X().size(), 9u);
  ASSERT_EQ(in.X().size(), 9u);
  const double R = 500.0, thermal = 4.0 * kBoltzmann * 300.15 * R;
  for (size_t i = 0; i < on.X().size(); ++i) {
    const double f = on.X()[i], density = 10e-12 * std::sqrt(1.0 + 1e3 / f);
    const double out = std::sqrt(density * R * density * R + thermal);
    EXPECT_NEAR(on.Y()[i], out, 1e-6 * out) << f;
    EXPECT_NEAR(in.Y()[i], 2.0 * out, 2e-6 * out) << f;
  }
  // The flicker part is 30 times the white part at 10 Hz.
  EXPECT_GT(on.Y().front(), 5.0 * on.Y().back());
}

// A formula that fails at the point (a remainder of a division by zero)
// shows the expression's own fault and ends the run.
TEST_F(FunctionSourceNoise, FailingExpressionEndsTheRun) {
  const auto r = Run("1p*(1 MOD (F-F))", [](CircuitAnalysisState& s) { NoiseLimits(s, "ONOISE"); });
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Floating point 'invalid operation'."), std::string::npos) << r.messages;
}

}  // namespace
}  // namespace kv::test
