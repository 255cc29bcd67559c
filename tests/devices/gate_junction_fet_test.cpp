// The gate charges of the junction FETs whose grading ngspice does not
// read (its JFET holds M at 0.5; its MESFET has no Curtice level): the gate
// capacitance of a part whose drain and source are both grounded, read
// from the AC gate current at 1 MHz, against the depletion law worked by
// hand, C0 x area / (1 - v / PB)^M below FC x PB and its linear
// continuation, C0 x area / (1 - FC)^(1 + M) x (1 - FC (1 + M) + M v / PB),
// beyond, for both junctions (gate-source and gate-drain) at once.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "../common/analysis_runner.h"
#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "netlist/model_table.h"
#include "netlist/solver_vectors.h"

namespace {

struct GradingCase {
  const char* name;
  const char* card;    // CGS=4p CGD=2p, potential 0.9 V, M=0.33, FC=0.5
  const char* device;  // area 2, drain and source at ground
};

const GradingCase kGradingCases[] = {
    {"JFET", ".model JN NJF(VTO=-4 BETA=1m IS=1e-16 CGS=4p CGD=2p PB=0.9 M=0.33 FC=0.5)",
     "J1 0 g1 0 JN 2"},
    {"Curtice MESFET",
     ".model GF GASFET(LEVEL=1 VTO=-4 BETA=1m IS=1e-16 CGS=4p CGD=2p VBI=0.9 M=0.33 FC=0.5)",
     "Z1 0 g1 0 GF 2"},
};

TEST(GateJunctionFet, GateCapacitanceFollowsTheGrading) {
  const double c0 = 4e-12 + 2e-12, potential = 0.9, m = 0.33, fc = 0.5, area = 2.0, f = 1e6;
  auto capacitance = [&](double v) {
    if (v < fc * potential) return c0 * area / std::pow(1.0 - v / potential, m);
    return c0 * area / std::pow(1.0 - fc, 1.0 + m) * (1.0 - fc * (1.0 + m) + m * v / potential);
  };
  for (const GradingCase& c : kGradingCases) {
    // Reverse biased, in forward bias below the corner (0.45 V) and beyond.
    for (double vg : {-3.0, -1.0, 0.2, 0.6}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(vg) + " V");
      kv::ResetSimOptions();
      kvtest::TextCircuit t;
      ASSERT_EQ(t.Build(std::string("grading\n") + c.card + "\nVG g 0 DC " + kvtest::Text(vg) +
                        " AC 1\nVS g g1 0\n" + c.device + "\nH1 i 0 VS 1\n.end\n"),
                0)
          << t.Messages();
      ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
      const int node = t.Node("i");
      std::complex<double> current;
      ASSERT_EQ(kvtest::RunAc({f}, [&](double) { current = kvtest::AcNodeVoltage(node); }), 0)
          << t.Messages();
      const double expected = capacitance(vg);
      EXPECT_NEAR(current.imag() / (2.0 * M_PI * f), expected, 1e-9 * expected);
    }
  }
}

// The gate potential falls with the temperature by the junction law: a
// 0.4 V card is at 0.03 V at 150 degrees and below zero at 200, where the
// depletion charges have no value (ngspice's JFET gives up on its first
// time point there). The numeric output's model warnings then say which
// model and at what temperature, once per model.
TEST(GateJunctionFet, PotentialGoneNegativeIsReported) {
  struct Case {
    const char* card;
    double temperature;
    bool reported;
  };
  const Case cases[] = {
      {".model JN NJF(VTO=-2 BETA=1m PB=0.4 CGS=2p CGD=1p)", 200.0, true},
      {".model JN NJF(VTO=-2 BETA=1m PB=0.4 CGS=2p CGD=1p)", 150.0, false},
      {".model JN GASFET(LEVEL=1 VTO=-2 BETA=1m VBI=0.4 VMAX=0.3 CGS=2p CGD=1p)", 200.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.card) + " at " + std::to_string(c.temperature));
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    const std::string letter = std::string(c.card).find("NJF") != std::string::npos ? "J" : "Z";
    ASSERT_EQ(t.Build(std::string("hot\n") + c.card + "\nVD d 0 DC 5\nVG g 0 DC -1\n" + letter +
                      "1 d g 0 JN\n" + letter + "2 d g 0 JN\n.end\n"),
              0)
        << t.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(c.temperature), 0);
    int warnings = 0;
    for (const kv::ModelWarning& w : kv::ModelWarningList())
      if (w.kind == 3) {
        ++warnings;
        EXPECT_EQ(w.name, "JN");
        EXPECT_EQ(w.temperature, c.temperature);
      }
    EXPECT_EQ(warnings, c.reported ? 1 : 0);
  }
}

}  // namespace
