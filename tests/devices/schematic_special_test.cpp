// Opamps of levels 1 and 2, the window switch and the sample-and-hold, drawn
// in a schematic (they have no SPICE element letter), against closed forms:
// the closed-loop gain of a non-inverting stage from the opamp's
// transconductance stages and output resistance, its frequency response from the two poles the model's
// GBW and PM place, the slew-rate ramp, the level-3 datasheet values that no
// macromodel realises, the window switch's time, voltage
// and current windows, and the sample-and-hold's staircase.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <complex>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/analysis_runner.h"
#include "../common/collected_messages.h"
#include "../common/ngspice_runner.h"
#include "jiles_atherton_reference.h"
#include "schematic_drawing.h"
#include "../engine/ac_driver.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "core/c_locale.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"

namespace kv::test {
namespace {

class SchematicSpecial : public LibraryFixture {
 protected:
  // Writes and builds the drawing; 0 or the build's code.
  int Build(const Drawing& d, const std::string& models) {
    ResetSimOptions();
    NetlistMessages().Reset();
    SetLibraryFolders({folder.string()});
    std::ofstream(Path("special.cir"), std::ios::binary) << d.File(models);
    if (int e = LoadCircuitFile(doc, Path("special.cir"), kLoadSilent)) return e;
    return BuildSchematicCircuit(circuit, doc);
  }
  void TearDown() override {
    ReleaseBuild(circuit);
    LibraryFixture::TearDown();
  }
  double V(const char* node) {
    const int n = FindBuiltNode(circuit, node);
    return n > 0 ? gEngine.Solution[size_t(n)] : std::nan("");
  }
  // A 40 us transient printed every 0.1 us: the time points and V(OUT).
  int RunOutput(std::vector<double>& t, std::vector<double>& v) {
    kvtest::TransientOptions o;
    o.tstop = 40e-6;
    o.printStep = 0.1e-6;
    o.maxStep = 0.1e-6;
    return kvtest::RunTransient(o, [&](double time) {
      t.push_back(time);
      v.push_back(V("OUT"));
    });
  }
  CircuitDocument doc;
  NetlistCircuit circuit;
};

// A follower driving 10k from the given input, the opamp's supplies drawn.
Drawing Follower(const char* input) {
  Drawing d;
  d.TwoPin("V", "VIN", input, "IN", "0");
  d.TwoPin("V", "VP", "DC 15", "VCC", "0");
  d.TwoPin("V", "VN", "DC -15", "VEE", "0");
  d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
  d.Opamp("X1", "OA", "IN", "OUT", "OUT");
  return d;
}

// The non-inverting stage: gain 1 + 9k/1k with the opamp's supplies drawn.
Drawing NonInverting(const char* input) {
  Drawing d;
  d.TwoPin("V", "VIN", input, "IN", "0");
  d.TwoPin("V", "VP", "DC 15", "VCC", "0");
  d.TwoPin("V", "VN", "DC -15", "VEE", "0");
  d.TwoPin("Resistor", "RF", "9k", "OUT", "INN");
  d.TwoPin("Resistor", "RG", "1k", "INN", "0");
  d.Opamp("X1", "OA", "IN", "INN", "OUT");
  return d;
}

constexpr double kPi = std::numbers::pi;

// The closed-loop response of the non-inverting stage, written from the
// opamp's stages: each a current g Vin into R || jwC; the output stage into
// R || (RF + RG); fed back by RG / (RF + RG).
std::complex<double> ClosedLoop(int level, double a, double gbw, double pm, double f) {
  const double r = 200.0, load = 1.0 / r + 1.0 / 10e3, beta = 0.1;
  const std::complex<double> jw(0.0, 2.0 * kPi * f);
  std::complex<double> h;
  if (level == 1) {
    h = (a / r) / load;
  } else {
    const double f1 = gbw / a, f2 = gbw / std::tan(kPi - std::atan(a) - pm * kPi / 180.0);
    const double c1 = 1.0 / (2 * kPi * f1 * r), c2 = 1.0 / (2 * kPi * f2 * r);
    const double g = std::cbrt(a) / r;
    h = g * g * g / ((1.0 / r + jw * c1) * (1.0 / r + jw * c2) * load);
  }
  return h / (1.0 + beta * h);
}

struct OpampCase {
  int level;
  double a, gbw, pm;
};

const OpampCase kOpampCases[] = {{1, 1000, 1e6, 60}, {1, 200000, 1e6, 60}, {2, 1e4, 1e6, 60}, {2, 2e5, 5e6, 45}};

class OpampLevels : public SchematicSpecial, public ::testing::WithParamInterface<OpampCase> {};

TEST_P(OpampLevels, MatchTheClosedLoopInDcAndAc) {
  const OpampCase& k = GetParam();
  char models[200];
  std::snprintf(models, sizeof models, ".MODEL OA OPA(LEVEL=%d A=%g GBW=%g PM=%g)", k.level, k.a, k.gbw, k.pm);
  ASSERT_EQ(Build(NonInverting("DC 1 AC 1"), models), 0) << kvtest::Messages();
  const int out = FindBuiltNode(circuit, "OUT");
  std::vector<double> freqs = {10.0, 1e3, 1e4, 1e5, 1e6};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
      << kvtest::Messages();
  EXPECT_NEAR(V("OUT"), ClosedLoop(k.level, k.a, k.gbw, k.pm, 0.0).real(), 1e-6);
  for (size_t i = 0; i < freqs.size(); ++i) {
    const auto want = ClosedLoop(k.level, k.a, k.gbw, k.pm, freqs[i]);
    EXPECT_NEAR(std::abs(seen[i] - want), 0.0, 1e-6 * std::abs(want)) << freqs[i];
  }
  // Gain 10 leaves a tenth of GBW as the closed-loop bandwidth: about 3 dB
  // down there.
  for (size_t i = 0; i < freqs.size(); ++i)
    if (k.level == 2 && freqs[i] == k.gbw / 10.0) {
      EXPECT_GT(std::abs(seen[i]), 10.0 / std::sqrt(2.0) * 0.8);
      EXPECT_LT(std::abs(seen[i]), 10.0 / std::sqrt(2.0) * 1.2);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OpampLevels, ::testing::ValuesIn(kOpampCases));

// A follower given a 5 V step: the level-2 output ramps at SRP (the first
// stage delivers no more than the slew current), then settles at the input.
TEST_F(SchematicSpecial, Level2FollowerSlewsAtSrp) {
  const Drawing d = Follower("PULSE(0 5 10u 1n 1n 1 2)");
  ASSERT_EQ(Build(d, ".MODEL OA OPA(LEVEL=2 A=2e5 GBW=1e6 PM=60 SRP=5e5 SRN=5e5)"), 0) << kvtest::Messages();
  std::vector<double> t, v;
  ASSERT_EQ(RunOutput(t, v), 0) << kvtest::Messages();
  auto crossing = [&](double level) {
    for (size_t i = 1; i < v.size(); ++i)
      if (v[i - 1] < level && v[i] >= level)
        return t[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (t[i] - t[i - 1]);
    return std::nan("");
  };
  const double slope = (4.0 - 1.0) / (crossing(4.0) - crossing(1.0));
  EXPECT_NEAR(slope, 5e5, 0.03 * 5e5);
  EXPECT_NEAR(v.back(), 5.0, 1e-3);
}

// The slew rate is a transient's: every point of a DC sweep of an open-loop
// stage is its DC gain A x (V+ - V-), the output's 200 ohms into 10k. Level 2
// kept the slew-limited first stage of the sweep's first point (15.6 kV from
// 0.25 V on, also at V+ = V-).
TEST_F(SchematicSpecial, OpenLoopDcSweepIsTheDcGainAtEveryPoint) {
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    Drawing d;
    d.TwoPin("V", "VIN", "DC 0", "IN", "0");
    d.TwoPin("V", "VR", "DC 1", "REF", "0");
    d.TwoPin("V", "VP", "DC 15", "VCC", "0");
    d.TwoPin("V", "VN", "DC -15", "VEE", "0");
    d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
    d.Opamp("X1", "OA", "IN", "REF", "OUT");
    ASSERT_EQ(Build(d, ".MODEL OA OPA(LEVEL=" + std::to_string(level) + " A=2e5)"), 0) << kvtest::Messages();
    int points = 0;
    ASSERT_EQ(kvtest::RunDcSweep(circuit, "VIN", 0.0, 2.0, 0.25, [&](double vin) {
      const double expected = 2e5 * (vin - 1.0) * 10e3 / 10.2e3;
      EXPECT_NEAR(V("OUT"), expected, 1e-6 * 2e5) << "VIN=" << vin;
      ++points;
    }), 0) << kvtest::Messages();
    EXPECT_EQ(points, 9);
    ReleaseBuild(circuit);
  }
}

TEST_F(SchematicSpecial, Level2WithoutRoomForItsSecondPoleIsRefused) {
  EXPECT_NE(Build(NonInverting("DC 1"), ".MODEL OA OPA(LEVEL=2 PM=150)"), 0);
  EXPECT_NE(kvtest::Messages().find("The OPAMP 'X1', has a negative value for C2."), std::string::npos)
      << kvtest::Messages();
}

// Level 3 derives its macromodel from the datasheet values; combinations no
// macromodel realises are refused with the first failing rule, in the order
// the derivation meets them (bias, slew-rate pair, slew rate against GBW,
// power, output resistances, clamps). Every case starts from the OPA
// defaults: C 30p, GBW 1MEG, SRP = SRN = 500k, IBIAS 100n, IOFF 1n,
// VCC/VEE +-15, VPS/VNS +-13, ROUTAC 75 < ROUTDC 125, PD 25m.
struct Level3Case {
  const char* params;
  const char* message;  // null: the derivation passes
};

// The quiescent power of the defaults with NPN inputs, from the pair's
// collector current C SRP / 2 and its betas (30 V across the tail current).
std::string DefaultQuiescentPower() {
  const double ic = 30e-12 * 5e5 / 2.0;
  const double b1 = ic / (100e-9 + 0.5e-9), b2 = ic / (100e-9 - 0.5e-9);
  char text[40];
  FormatC(text, sizeof text, "%g", 30.0 * ic * ((b1 + 1.0) / b1 + (b2 + 1.0) / b2));
  return text;
}

// 4 pi GBW vt at 27 degrees is 3.25e5 V/s for GBW 1MEG.
const Level3Case kLevel3Cases[] = {
    {"TYPE=1", nullptr},
    {"TYPE=2", nullptr},
    {"TYPE=3", nullptr},
    {"TYPE=1 SRP=8e5 SRN=5e5", nullptr},  // CE > 0
    {"TYPE=1 IBIAS=100n IOFF=199.9n", nullptr},  // a very large beta2
    {"TYPE=1 IBIAS=100n IOFF=200n", "In the OPAMP 'X1', Ibias must be > Ioff/2."},
    {"TYPE=3 IBIAS=10p IOFF=30p VCC=10", "In the OPAMP 'X1', Ibias must be > Ioff/2."},
    {"TYPE=1 SRP=5e5 SRN=8e5", "In the OPAMP 'X1', which has NPN inputs, SRP >= SRN."},
    {"TYPE=2 SRP=8e5 SRN=5e5", "In the OPAMP 'X1', which has PNP inputs, SRN >= SRP."},
    {"TYPE=3 SRP=8e5 SRN=5e5", "In the OPAMP 'X1', which has PNP inputs, SRN >= SRP."},
    {"TYPE=1 SRP=3e5 SRN=3e5", "In the OPAMP 'X1', SRP must be > 4*PI*gbw*VT."},
    {"TYPE=2 SRP=3e5 SRN=3e5", "In the OPAMP 'X1', SRN must be > 4*PI*gbw*VT."},
    {"TYPE=1 SRP=3.3e5 SRN=3.3e5", nullptr},
    {"TYPE=1 ROUTAC=75 ROUTDC=75", "In the OPAMP 'X1', ZoDC must be greater than ZoAC."},
    {"TYPE=1 PD=1e-4 ROUTDC=50", "In the OPAMP 'X1', ZoDC must be greater than ZoAC."},
    {"TYPE=1 VEE=-12", "In the OPAMP 'X1', Vee must be <= VNS."},
    {"TYPE=1 VCC=12 VEE=-12", "In the OPAMP 'X1', Vee must be <= VNS."},
    {"TYPE=1 VCC=12", "In the OPAMP 'X1', Vcc must be >= VPS."},
    {"TYPE=1 PD=1e-4", "PD"},
};

class OpampLevel3Models : public SchematicSpecial, public ::testing::WithParamInterface<Level3Case> {};

TEST_P(OpampLevel3Models, AreRefusedByTheFirstUnrealisableRule) {
  const Level3Case& k = GetParam();
  const std::string models = std::string(".MODEL OA OPA(LEVEL=3 ") + k.params + ")";
  Build(NonInverting("DC 1"), models);
  const std::string seen = kvtest::Messages();
  if (!k.message) {
    EXPECT_EQ(seen.find("In the OPAMP"), std::string::npos) << seen;
    return;
  }
  std::string want = k.message;
  if (want == "PD") want = "In the OPAMP 'X1', PD must be larger than " + DefaultQuiescentPower() + ".";
  EXPECT_NE(seen.find(want), std::string::npos) << seen;
  EXPECT_EQ(seen.find("In the OPAMP", seen.find("In the OPAMP") + 1), std::string::npos) << seen;
}

INSTANTIATE_TEST_SUITE_P(Table, OpampLevel3Models, ::testing::ValuesIn(kLevel3Cases));

// The level-3 macromodel of the OPA defaults (C 30p, A 2e5, GBW 1MEG, PM 60,
// SRP = SRN = 500k, IBIAS 100n, IOFF 1n, VOFF 1m, CMRR 1e5, ROUTAC 75,
// ROUTDC 125, supplies +-15 with swing to +-13, IOSC 20m, PD 25m), written
// from Boyle, Cohn, Pederson and Solomon's design equations as a subcircuit
// for ngspice (pins NC+ NC- VEE VO VCC).
std::string BoyleSubcircuit(int type) {
  const double c = 30e-12, a = 2e5, gbw = 1e6, pm = 60, sr = 5e5, ibias = 100e-9, ioff = 1e-9, voff = 1e-3;
  const double vt = 1.380649e-23 * 300.15 / 1.602176634e-19;
  const double rc = 1.0 / (2.0 * kPi * gbw * c), ro2 = 125.0 - 75.0;
  const double c1 = c / 2.0 * std::tan((90.0 - pm) * kPi / 180.0);
  double tail, ce = 1e-19, re = 1.0, b1 = 0, b2 = 0;
  if (type == 3) {
    tail = sr * c;
    b1 = b2 = 0.5 / (rc * rc * tail);  // the pair's gm = 1/RC at half the tail current
  } else {
    const double ic = c * sr / 2.0;  // the pair's collector current slews C at SR
    b1 = ic / (ibias + ioff / 2.0);
    b2 = ic / (ibias - ioff / 2.0);
    tail = ic * ((b1 + 1) / b1 + (b2 + 1) / b2);
    re = (rc - vt / ic) * (b1 + b2) / (b1 + b2 + 2.0);
  }
  const double rp = 30.0 * 30.0 / (25e-3 - 30.0 * tail), gb = rc * a / ro2;
  const bool npn = type == 1;
  std::string s;
  char line[200];
  auto add = [&](const char* format, auto... v) {
    FormatC(line, sizeof line, format, v...);
    s += line;
  };
  s += ".SUBCKT BOYLE 1 2 3 4 5\n";
  add(npn ? "IEE 10 3 %.12g\n" : "IEE 5 10 %.12g\n", tail);
  s += "VS1 11 0 0\nVC 5 16 2\nVE 17 3 2\nVLP 19 0 20\nVLN 0 20 20\nVS2 13 15 0\n";
  add("F1 13 14 POLY(5) VS1 VC VE VLP VLN 0 %.12g %.12g %.12g %.12g %.12g\n", gb, -gb, gb, gb, -gb);
  s += "E1 14 0 POLY(2) 5 0 3 0 0 0.5 0.5\nH1 18 0 VS2 1000\n";
  add("GCM 0 12 10 0 %.12g\nGA 12 0 6 7 %.12g\n", 1.0 / (rc * 1e5), 1.0 / rc);
  add("C1 6 7 %.12g\nCE 10 14 %.12g\nC2 12 13 %.12g\n", c1, ce, c);
  add(npn ? "RC1 5 6 %.12g\nRC2 5 7 %.12g\n" : "RC1 3 6 %.12g\nRC2 3 7 %.12g\n", rc, rc);
  add("RE1 8 10 %.12g\nRE2 9 10 %.12g\nRE 10 14 %.12g\n", re, re, 200.0 / tail);
  add("RP 5 3 %.12g\nR2 12 11 100k\nRO2 13 14 %.12g\nROUTAC 15 4 75\n", rp, ro2);
  s += "D5 3 5 DX\nD3 4 16 DX\nD4 17 4 DX\nD1 18 19 DX\nD2 20 18 DX\n.MODEL DX D\n";
  if (type == 3) {
    s += "J1 6 2 8 J1\nJ2 7 1 9 J2\n";
    add(".MODEL J1 PJF(BETA=%.12g IS=%.12g)\n", b1, (ioff / 2 + ibias) / 2);
    add(".MODEL J2 PJF(BETA=%.12g IS=%.12g VTO=%.12g)\n", b1, (ibias - ioff / 2) / 2, -2.0 + voff);
  } else {
    const char* kind = npn ? "NPN" : "PNP";
    s += "Q1 6 2 8 QINN\nQ2 7 1 9 QINP\n";
    add(".MODEL QINN %s(BF=%.12g)\n.MODEL QINP %s(BF=%.12g IS=%.12g)\n", kind, b1, kind, b2, 1e-16 * (1 + voff / vt));
  }
  return s + ".ENDS\n";
}

class OpampMacromodel : public SchematicSpecial, public ::testing::WithParamInterface<int> {};

// The non-inverting stage of gain 10 around a level-3 opamp of each input
// type: the operating point and the closed-loop response out to GBW against
// ngspice running the same macromodel, and the closed loop's own figures
// (gain 10 at low frequency, about 3 dB down at GBW / 10).
TEST_P(OpampMacromodel, ClosedLoopMatchesTheSameSubcircuitInNgspice) {
  const int type = GetParam();
  const std::string model = ".MODEL OA OPA(LEVEL=3 TYPE=" + std::to_string(type) + ")";
  ASSERT_EQ(Build(NonInverting("DC 0.5 AC 1"), model), 0) << kvtest::Messages();
  const int out = FindBuiltNode(circuit, "OUT");
  const std::vector<double> freqs = {10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
      << kvtest::Messages();
  const double vout = V("OUT");
  EXPECT_NEAR(vout, 5.0, 0.05);
  EXPECT_NEAR(std::abs(seen[0]), 10.0, 0.01);
  EXPECT_NEAR(std::abs(seen[4]), 10.0 / std::sqrt(2.0), 1.5);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string deck = "level 3 opamp\nVIN IN 0 DC 0.5 AC 1\nVP VCC 0 DC 15\nVN VEE 0 DC -15\n"
                           "RF OUT INN 9k\nRG INN 0 1k\nX1 IN INN VEE OUT VCC BOYLE\n" +
                           BoyleSubcircuit(type) + ".ac dec 1 10 1e6\n.end\n";
  const auto ng = kvtest::RunNgspice(deck, {"vr(out)", "vi(out)"}, "op\nprint v(out)\n");
  ASSERT_TRUE(ng.ok) << ng.log;
  ASSERT_EQ(ng.columns[0].size(), freqs.size()) << ng.log;
  const size_t at = ng.log.find("v(out) = ");
  ASSERT_NE(at, std::string::npos) << ng.log;
  EXPECT_NEAR(vout, AtofC(ng.log.c_str() + at + 9), 1e-5);
  for (size_t i = 0; i < freqs.size(); ++i) {
    const std::complex<double> want(ng.columns[1][i], ng.columns[2][i]);
    EXPECT_NEAR(std::abs(seen[i] - want), 0.0, 1e-3 * std::abs(want)) << freqs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Types, OpampMacromodel, ::testing::Values(1, 2, 3));

// A level-3 follower given a 5 V pulse: the output slews at SRP up and SRN
// down (both 500k) and clamps nowhere; the waveform against ngspice's run of
// the same subcircuit.
TEST_F(SchematicSpecial, MacromodelFollowerSlewsLikeNgspice) {
  const char* pulse = "PULSE(0 5 2u 1n 1n 20u 100u)";
  const Drawing d = Follower(pulse);
  ASSERT_EQ(Build(d, ".MODEL OA OPA(LEVEL=3 TYPE=1)"), 0) << kvtest::Messages();
  std::vector<double> t, v;
  ASSERT_EQ(RunOutput(t, v), 0) << kvtest::Messages();
  auto slope = [&](double from, double to) {
    auto crossing = [&](double level) {
      for (size_t i = 1; i < v.size(); ++i)
        if ((v[i - 1] - level) * (v[i] - level) <= 0 && v[i] != v[i - 1])
          return t[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (t[i] - t[i - 1]);
      return std::nan("");
    };
    return (to - from) / (crossing(to) - crossing(from));
  };
  EXPECT_NEAR(slope(1.0, 4.0), 5e5, 0.05 * 5e5);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string deck = std::string("level 3 follower\nVIN IN 0 ") + pulse +
                           "\nVP VCC 0 DC 15\nVN VEE 0 DC -15\nRL OUT 0 10k\nX1 IN OUT VEE OUT VCC BOYLE\n" +
                           BoyleSubcircuit(1) + ".tran 0.1u 40u 0 0.1u\n.end\n";
  const auto ng = kvtest::RunNgspice(deck, {"v(out)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  for (size_t i = 0; i < t.size(); ++i)
    EXPECT_NEAR(v[i], kvtest::Interpolate(ng.columns[0], ng.columns[1], t[i]), 0.02) << t[i];
}

// Window switches: ON inside the window (t1 < t2) or outside it (t1 > t2),
// 1 ohm against 1k when on, 1 MEG when off.
struct WindowCase {
  const char* value;
  const char* control;  // the control source's value (a ramp of 1 V/ms or 1 A/ms)
  std::vector<std::pair<double, bool>> expected;  // time, on
  // Current mode: the control is a current source driving an inductor
  // across the control pins, whose current the switch reads.
  bool current = false;
};

const WindowCase kWindowCases[] = {
    {"T,1m,2m,1,1e6", "DC 0", {{0.5e-3, false}, {1.5e-3, true}, {2.5e-3, false}}},
    {"T,2m,1m,1,1e6", "DC 0", {{0.5e-3, true}, {1.5e-3, false}, {2.5e-3, true}}},
    {"V,1,2,1,1e6", "PWL(0 0 3m 3)", {{0.5e-3, false}, {1.5e-3, true}, {2.5e-3, false}}},
    {"I,1,2,1,1e6", "PWL(0 0 3m 3)", {{0.5e-3, false}, {1.5e-3, true}, {2.5e-3, false}}, true},
    {"I,2,1,1,1e6", "PWL(0 0 3m 3)", {{0.5e-3, true}, {1.5e-3, false}, {2.5e-3, true}}, true},
};

class WindowSwitch : public SchematicSpecial, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowSwitch, IsOnInItsWindow) {
  const WindowCase& k = GetParam();
  Drawing d;
  d.TwoPin("V", "V1", "DC 1", "IN", "0");
  if (k.current) {
    d.TwoPin("I", "IC", k.control, "0", "C");
    d.TwoPin("Inductor", "LC", "1m", "C", "0");
  } else {
    d.TwoPin("V", "VC", k.control, "C", "0");
  }
  d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
  d.Switch("S1", k.value, "OUT", "0", "C", "0");
  ASSERT_EQ(Build(d, "* window switch"), 0) << kvtest::Messages();
  std::vector<std::pair<double, double>> seen;
  kvtest::TransientOptions o;
  o.tstop = 3e-3;
  o.printStep = 0.5e-3;
  o.maxStep = 0.1e-3;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) { seen.push_back({time, V("OUT")}); }), 0)
      << kvtest::Messages();
  for (const auto& [time, on] : k.expected) {
    const double want = on ? 1.0 / 1001.0 : 1e6 / (1e6 + 1e3);
    const auto nearest = std::min_element(seen.begin(), seen.end(), [time = time](const auto& x, const auto& y) {
      return std::fabs(x.first - time) < std::fabs(y.first - time);
    });
    ASSERT_NE(nearest, seen.end());
    EXPECT_LT(std::fabs(nearest->first - time), 0.2e-3);
    EXPECT_NEAR(nearest->second, want, 1e-6) << k.value << " at " << nearest->first;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowSwitch, ::testing::ValuesIn(kWindowCases));

// Sample-and-hold parts on a 1 V/ms ramp: every 1 ms, and whenever a clock
// is high (its 0.1 ms pulses start every 1.5 ms), the output takes the ramp's
// value and holds it until the next sample.
TEST_F(SchematicSpecial, SampleAndHoldHoldsTheSampledRamp) {
  Drawing d;
  d.TwoPin("V", "VIN", "PWL(0 0 10m 10)", "IN", "0");
  d.TwoPin("V", "VCK", "PULSE(0 1 1.5m 1n 1n 0.1m 1.5m)", "CK", "0");
  d.TwoPinWith("Sample and Hold", "SH1", {{"INPUT EXPR", "V(IN)"}, {"PERIOD", "1m"}}, "P", "0");
  d.TwoPinWith("Sample and Hold", "SH2", {{"INPUT EXPR", "V(IN)"}, {"SAMPLE EXPR", "V(CK)>0.5"}}, "T", "0");
  d.TwoPin("Resistor", "RP", "1k", "P", "0");
  d.TwoPin("Resistor", "RT", "1k", "T", "0");
  ASSERT_EQ(Build(d, "* sample and hold"), 0) << kvtest::Messages();
  std::vector<std::array<double, 3>> seen;
  kvtest::TransientOptions o;
  o.tstop = 6e-3;
  o.printStep = 0.05e-3;
  o.maxStep = 0.05e-3;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) { seen.push_back({time, V("P"), V("T")}); }), 0)
      << kvtest::Messages();
  auto at = [&](double time, int column) {
    const auto nearest = std::min_element(seen.begin(), seen.end(), [&](const auto& x, const auto& y) {
      return std::fabs(x[0] - time) < std::fabs(y[0] - time);
    });
    return (*nearest)[size_t(column)];
  };
  // Periodic: held at k V from k ms on (sampled within TMAX RELTOL 0.001 =
  // 6 ns of the instant: 6 uV of the ramp).
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(at((k + 0.5) * 1e-3, 1), double(k), 6e-6) << k;
  // Triggered: the ramp followed while the clock is high (1.5 .. 1.6 ms), then
  // held at its last value, 1.6 V, until the next pulse at 3 ms.
  EXPECT_NEAR(at(1.0e-3, 2), 0.0, 1e-6);
  EXPECT_NEAR(at(2.5e-3, 2), 1.6, 0.06);
  EXPECT_NEAR(at(4.0e-3, 2), 3.1, 0.06);
}

TEST_F(SchematicSpecial, SampleAndHoldWithoutTriggerOrPeriodIsRefused) {
  Drawing d;
  d.TwoPin("V", "VIN", "DC 1", "IN", "0");
  d.TwoPinWith("Sample and Hold", "SH1", {{"INPUT EXPR", "V(IN)"}}, "P", "0");
  d.TwoPin("Resistor", "RP", "1k", "P", "0");
  EXPECT_NE(Build(d, "* sample and hold"), 0);
  EXPECT_NE(kvtest::Messages().find("Either SAMPLE EXPR or PERIOD must be specified."), std::string::npos)
      << kvtest::Messages();
}

// Values the window switch refuses: equal limits, and a current window
// without an inductor across its control pins to read the current of.
TEST_F(SchematicSpecial, WindowSwitchFaultsAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"V,1,1", "Illegal switch VALUE attribute V,1,1."},
      {"I,1,2", "Can't find an inductor across switch input nodes."},
  };
  for (const auto& [value, message] : cases) {
    Drawing d;
    d.TwoPin("V", "V1", "DC 1", "IN", "0");
    d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
    d.TwoPin("Resistor", "RC", "1k", "C", "0");
    d.Switch("S1", value, "OUT", "0", "C", "0");
    EXPECT_NE(Build(d, "* window switch"), 0) << value;
    EXPECT_NE(kvtest::Messages().find(message), std::string::npos) << kvtest::Messages();
    ReleaseBuild(circuit);
  }
}

// A lossy line drawn as a Tline part with a TRN model (RLC: 10 ohm/m, Z0
// 50 ohm, TD 10 ns) between 50 ohm and 100 ohm: its series resistance at the
// operating point, its step against ngspice's LTRA on the same constants,
// and its AC transfer against the telegrapher's equations.
Drawing LossyLineStage(const char* source) {
  Drawing d;
  d.TwoPin("V", "V1", source, "SRC", "0");
  d.TwoPin("Resistor", "RS", "50", "SRC", "IN");
  d.TwoPin("Resistor", "RL", "100", "OUT", "0");
  d.FourPin("Tline", "T1", {{"MODEL", "LM"}}, "IN", "0", "OUT", "0");
  return d;
}

constexpr const char* kLossyModel = ".MODEL LM TRN(R=10 L=500n C=200p LEN=1)";

TEST_F(SchematicSpecial, LossyLineInDcAcAndTransient) {
  ASSERT_EQ(Build(LossyLineStage("DC 1 AC 1"), kLossyModel), 0) << kvtest::Messages();
  const int out = FindBuiltNode(circuit, "OUT");
  const std::vector<double> freqs = {1e5, 1e7, 3e7};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
      << kvtest::Messages();
  EXPECT_NEAR(V("OUT"), 100.0 / 160.0, 1e-9);
  for (size_t i = 0; i < freqs.size(); ++i) {
    const std::complex<double> jw(0.0, 2.0 * kPi * freqs[i]);
    const std::complex<double> z = 10.0 + jw * 500e-9, y = jw * 200e-12;
    const std::complex<double> gamma = std::sqrt(z * y), zc = std::sqrt(z / y);
    const std::complex<double> a = std::cosh(gamma), b = zc * std::sinh(gamma), c = std::sinh(gamma) / zc;
    const std::complex<double> want = 100.0 / (a * 100.0 + b + 50.0 * (c * 100.0 + a));
    EXPECT_NEAR(std::abs(seen[i] - want), 0.0, 1e-6 * std::abs(want)) << freqs[i];
  }
  ReleaseBuild(circuit);

  ASSERT_EQ(Build(LossyLineStage("PULSE(0 1 0 2n 2n 1 2)"), kLossyModel), 0) << kvtest::Messages();
  std::vector<double> at, vout;
  kvtest::TransientOptions o;
  o.tstop = 100e-9;
  o.printStep = 0.2e-9;
  o.maxStep = 0.2e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    at.push_back(time);
    vout.push_back(V("OUT"));
  }), 0) << kvtest::Messages();
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto peer = kvtest::RunNgspice(
      "lossy\nV1 src 0 PULSE(0 1 0 2n 2n 1 2)\nRS src in 50\nRL out 0 100\nO1 in 0 out 0 LM\n"
      ".MODEL LM LTRA(R=10 L=500n C=200p LEN=1)\n.tran 0.2n 100n 0 0.2n\n.end\n",
      {"v(out)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  double worst = 0.0;
  for (size_t i = 0; i < at.size(); ++i)
    worst = std::max(worst, std::fabs(vout[i] - kvtest::Interpolate(peer.columns[0], peer.columns[1], at[i])));
  EXPECT_LT(worst, 0.003);
}

// An ideal line drawn with Z0 and TD: a wire at the operating point, a
// delay of TD with the matched source's half amplitude in AC, and the
// lattice diagram's plateaus for an open end fed through Z0 (0.5 V at the
// input until the reflection returns at 2 TD, then 1 V; 1 V at the end from
// TD on).
TEST_F(SchematicSpecial, IdealLineInDcAcAndTransient) {
  auto stage = [](const char* source) {
    Drawing d;
    d.TwoPin("V", "V1", source, "SRC", "0");
    d.TwoPin("Resistor", "RS", "50", "SRC", "IN");
    d.TwoPin("Resistor", "RL", "1e9", "OUT", "0");
    d.FourPin("Tline", "T1", {{"VALUE", "Z0=50 TD=10n"}}, "IN", "0", "OUT", "0");
    return d;
  };
  ASSERT_EQ(Build(stage("DC 1 AC 1"), "* ideal line"), 0) << kvtest::Messages();
  const int out = FindBuiltNode(circuit, "OUT");
  std::complex<double> seen;
  ASSERT_EQ(kvtest::RunAc({12.5e6}, [&](double) { seen = kvtest::AcNodeVoltage(out); }), 0) << kvtest::Messages();
  EXPECT_NEAR(V("OUT"), 1.0, 1e-6);
  // Open end fed through RS = Z0: Vout = Vsrc exp(-j w TD), and w TD =
  // 2 pi 12.5 MHz 10 ns = pi/4.
  EXPECT_NEAR(std::abs(seen - std::polar(1.0, -kPi / 4)), 0.0, 1e-4);
  ReleaseBuild(circuit);

  ASSERT_EQ(Build(stage("PULSE(0 1 0 0.1n 0.1n 1 2)"), "* ideal line"), 0) << kvtest::Messages();
  std::vector<std::array<double, 3>> seenT;
  kvtest::TransientOptions o;
  o.tstop = 40e-9;
  o.printStep = 0.1e-9;
  o.maxStep = 0.1e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) { seenT.push_back({time, V("IN"), V("OUT")}); }), 0)
      << kvtest::Messages();
  for (const auto& [time, in, vout] : seenT) {
    const double wantIn = time < 1e-9 ? in : time < 19e-9 ? 0.5 : time > 21e-9 ? 1.0 : in;
    const double wantOut = time < 9.9e-9 ? 0.0 : time > 11e-9 ? 1.0 : vout;
    EXPECT_NEAR(in, wantIn, 0.01) << time;
    EXPECT_NEAR(vout, wantOut, 0.01) << time;
  }
}

// A winding drawn as an inductor with a K part that names a CORE model:
// the magnetisation its voltage integrates to follows the reference
// integration of the Jiles-Atherton equations; the winding is a short at the
// operating point.
TEST_F(SchematicSpecial, CoreWindingFollowsTheJilesAthertonEquations) {
  Drawing d;
  d.TwoPin("I", "I1", "SIN(0 5 50)", "0", "A");
  d.TwoPin("Inductor", "L1", "100", "A", "0");
  d.Part("K", "K1", {{"INDUCTORS", "L1"}, {"COUPLING", "1"}, {"MODEL", "KCORE"}}, {});
  ASSERT_EQ(Build(d, ".MODEL KCORE CORE(AREA=1 PATH=10 MS=1.6e6 A=1000 K=500 C=0.2 ALPHA=1e-4)"), 0)
      << kvtest::Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(&circuit), 0) << kvtest::Messages();
  EXPECT_NEAR(V("A"), 0.0, 1e-9);
  std::vector<double> t, v;
  kvtest::TransientOptions o;
  o.tstop = 40e-3;
  o.printStep = 10e-6;
  o.maxStep = 10e-6;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    t.push_back(time);
    v.push_back(V("A"));
  }), 0) << kvtest::Messages();
  std::vector<double> phases;
  for (double time : t) phases.push_back(2 * kPi * 50 * time);
  const kvtest::CoreParams p;
  const std::vector<double> reference = kvtest::ReferenceMagnetisation(p, 5000.0, phases);
  // M from the flux linkage N Ae mu0 M, the integral of the voltage.
  const double scale = 100 * 1e-4 * 4e-7 * kPi;
  double flux = 0.0, worst = 0.0;
  for (size_t i = 1; i < t.size(); ++i) {
    flux += 0.5 * (v[i] + v[i - 1]) * (t[i] - t[i - 1]);
    if (t[i] >= 20e-3) worst = std::max(worst, std::fabs(flux / scale - reference[i]));
  }
  EXPECT_LT(worst, 0.01 * p.ms) << worst / p.ms;
}

// Function sources drawn as NFV and NFI parts: a voltage output of the
// square of a node voltage and of the current a source draws (I(part)), and
// a current output into a resistor, in DC and in AC (the linearisation).
TEST_F(SchematicSpecial, FunctionSourcesInDcAndAc) {
  Drawing d;
  d.TwoPin("V", "V1", "DC 1.5 AC 1", "A", "0");
  d.TwoPin("Resistor", "R1", "1k", "A", "0");
  d.TwoPinWith("NFV", "E1", {{"VALUE", "V(A)*V(A) + 1k*I(V1)"}}, "SQ", "0");
  d.TwoPin("Resistor", "R2", "1k", "SQ", "0");
  d.TwoPinWith("NFI", "G1", {{"VALUE", "1m*V(A)"}}, "0", "CUR");
  d.TwoPin("Resistor", "R3", "2k", "CUR", "0");
  ASSERT_EQ(Build(d, "* function sources"), 0) << kvtest::Messages();
  const int sq = FindBuiltNode(circuit, "SQ"), cur = FindBuiltNode(circuit, "CUR");
  std::complex<double> gsq, gcur;
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) {
    gsq = kvtest::AcNodeVoltage(sq);
    gcur = kvtest::AcNodeVoltage(cur);
  }), 0) << kvtest::Messages();
  // I(V1) = -1.5 mA (into its plus pin): 2.25 - 1.5; small signal 2 V(A) - 1.
  EXPECT_NEAR(V("SQ"), 0.75, 1e-9);
  EXPECT_NEAR(V("CUR"), 3.0, 1e-9);
  EXPECT_NEAR(std::abs(gsq - 2.0), 0.0, 1e-6);
  EXPECT_NEAR(std::abs(gcur - 2.0), 0.0, 1e-6);
}

// A FREQ formula replaces a function source's linearised value in the AC
// analysis: a first-order low-pass of V(A) at 1 kHz, 1 / (1 + jF/1k), and a
// current of 2m j V(A) into 1k; the DC values stay the VALUE formulas'.
TEST_F(SchematicSpecial, FrequencyFormulasInAc) {
  Drawing d;
  d.TwoPin("V", "V1", "DC 1.5 AC 1", "A", "0");
  d.TwoPin("Resistor", "R1", "1k", "A", "0");
  d.TwoPinWith("NFV", "E1", {{"VALUE", "2*V(A)"}, {"FREQ", "V(A)/(1+J*F/1k)"}}, "LP", "0");
  d.TwoPin("Resistor", "R2", "1k", "LP", "0");
  d.TwoPinWith("NFI", "G1", {{"VALUE", "1m*V(A)"}, {"FREQ", "2m*J*V(A)"}}, "0", "CUR");
  d.TwoPin("Resistor", "R3", "1k", "CUR", "0");
  circuit.currentAnalysis = 1;
  ASSERT_EQ(Build(d, "* frequency formulas"), 0) << kvtest::Messages();
  const int lp = FindBuiltNode(circuit, "LP"), cur = FindBuiltNode(circuit, "CUR");
  const std::vector<double> freqs = {1e3, 1e4};
  std::vector<std::complex<double>> seenLp, seenCur;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) {
    seenLp.push_back(kvtest::AcNodeVoltage(lp));
    seenCur.push_back(kvtest::AcNodeVoltage(cur));
  }), 0) << kvtest::Messages();
  EXPECT_NEAR(V("LP"), 3.0, 1e-9);
  EXPECT_NEAR(V("CUR"), 1.5, 1e-9);
  for (size_t i = 0; i < freqs.size(); ++i) {
    const std::complex<double> want = 1.0 / std::complex<double>(1.0, freqs[i] / 1e3);
    EXPECT_NEAR(std::abs(seenLp[i] - want), 0.0, 1e-6) << freqs[i];
    EXPECT_NEAR(std::abs(seenCur[i] - std::complex<double>(0.0, 2.0)), 0.0, 1e-6) << freqs[i];
  }
}

// Laplace, Laplace-table and table sources drawn from the shipped library,
// each of the four forms (voltage or current in, voltage or current out).
// The input is -0.5 (V or A) with AC 1; the output drives 1 ohm (a current
// output from ground into OUT, so V(OUT) is the output either way). The
// Laplace forms realise H(s) = 2 / (1 + s/1000), from its formula or from
// its samples in dB and degrees: the operating point is H(0) times the
// input, the AC output H(j w). The table (-1,-2) (0,0) (1,1) (2,1) gives -1
// on its segment of slope 2, which is the AC gain.
constexpr double kLaplaceW0 = 1000.0;

std::complex<double> LaplaceH(double hz) { return 2.0 / std::complex<double>(1.0, 2 * kPi * hz / kLaplaceW0); }

// H sampled twenty times a decade from 10 mHz to 100 kHz: (f, dB, degrees).
std::string LaplaceSamples() {
  std::string table;
  for (int i = 0; i <= 140; ++i) {
    const double f = 0.01 * std::pow(10.0, i / 20.0);
    const std::complex<double> h = LaplaceH(f);
    table += "(" + kvtest::Text(f) + "," + kvtest::Text(20 * std::log10(std::abs(h))) + "," +
             kvtest::Text(std::arg(h) * 180 / kPi) + ")";
  }
  return table;
}

struct ControlledPart {
  const char* comp;
  bool currentIn, currentOut;
  enum { Formula, Samples, Table } kind;
};

const ControlledPart kControlledParts[] = {
    {"LFIofV", false, true, ControlledPart::Formula},  {"LFIofI", true, true, ControlledPart::Formula},
    {"LFVofV", false, false, ControlledPart::Formula}, {"LFVofI", true, false, ControlledPart::Formula},
    {"LTIofV", false, true, ControlledPart::Samples},  {"LTIofI", true, true, ControlledPart::Samples},
    {"LTVofV", false, false, ControlledPart::Samples}, {"LTVofI", true, false, ControlledPart::Samples},
    {"NTIofV", false, true, ControlledPart::Table},    {"NTIofI", true, true, ControlledPart::Table},
    {"NTVofV", false, false, ControlledPart::Table},   {"NTVofI", true, false, ControlledPart::Table},
};

// The stage of a controlled part: its input source and its 1 ohm load.
Drawing ControlledStage(const ControlledPart& k, const char* input) {
  Drawing d;
  if (k.currentIn) d.TwoPin("I", "IIN", input, "0", "IN");
  else d.TwoPin("V", "VIN", input, "IN", "0");
  const std::string samples = LaplaceSamples();
  std::vector<std::pair<const char*, const char*>> attrs;
  if (k.kind == ControlledPart::Formula) attrs = {{"LAPLACE", "2/(1+S/1000)"}};
  else if (k.kind == ControlledPart::Samples) attrs = {{"FREQ", samples.c_str()}, {"KEYWORD", "DB DEG"}};
  else attrs = {{"TABLE", "(-1,-2) (0,0) (1,1) (2,1)"}};
  d.FourPin(k.comp, "X1", attrs, "IN", "0", k.currentOut ? "0" : "OUT", k.currentOut ? "OUT" : "0");
  d.TwoPin("Resistor", "RL", "1", "OUT", "0");
  return d;
}

class ControlledParts : public SchematicSpecial, public ::testing::WithParamInterface<ControlledPart> {};

TEST_P(ControlledParts, SimulateAsDrawn) {
  const ControlledPart& k = GetParam();
  ASSERT_EQ(Build(ControlledStage(k, "DC -0.5 AC 1"), "* controlled parts"), 0) << kvtest::Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(&circuit), 0) << kvtest::Messages();
  // The samples give H(0) from their lowest frequency.
  const double tolerance = k.kind == ControlledPart::Samples ? 1e-5 : 1e-6;
  EXPECT_NEAR(V("OUT"), -1.0, tolerance) << k.comp;
  const int out = FindBuiltNode(circuit, "OUT");
  const std::vector<double> freqs = {10.0, 100.0, 1e3};
  std::vector<std::complex<double>> seen;
  ASSERT_EQ(kvtest::RunAc(freqs, [&](double) { seen.push_back(kvtest::AcNodeVoltage(out)); }), 0)
      << kvtest::Messages();
  for (size_t i = 0; i < freqs.size(); ++i) {
    const std::complex<double> want = k.kind == ControlledPart::Table ? 2.0 : LaplaceH(freqs[i]);
    EXPECT_NEAR(std::abs(seen[i] - want), 0.0, tolerance * std::abs(want)) << k.comp << " " << freqs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Library, ControlledParts, ::testing::ValuesIn(kControlledParts),
                         [](const auto& info) { return std::string(info.param.comp); });

// The step response of the drawn voltage-controlled Laplace forms, from the
// formula and from the samples: 2 (1 - exp(-w0 (t - 0.5 ms))) after the
// input steps to 1 V at 0.5 ms.
TEST_F(SchematicSpecial, DrawnLaplaceSourcesStepLikeTheClosedForm) {
  for (const ControlledPart& k : {kControlledParts[2], kControlledParts[6]}) {
    ReleaseBuild(circuit);
    ASSERT_EQ(Build(ControlledStage(k, "PULSE(0 1 0.5m 1n 1n 1 2)"), "* step"), 0) << kvtest::Messages();
    kvtest::TransientOptions o;
    o.tstop = 6e-3;
    o.printStep = 2e-5;
    o.maxStep = 1e-6;  // samples of H's impulse response 1.46 us apart
    double worst = 0.0;
    ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
      const double want = time <= 0.5e-3 ? 0.0 : 2.0 * (1.0 - std::exp(-kLaplaceW0 * (time - 0.5e-3)));
      worst = std::max(worst, std::fabs(V("OUT") - want));
    }), 0) << kvtest::Messages();
    EXPECT_LT(worst, k.kind == ControlledPart::Formula ? 2e-3 : 4e-3) << k.comp;
  }
}

// Smooth switches drawn as S and W parts: at the operating point a control
// past the on-threshold gives RON, one midway between the thresholds the
// geometric mean of RON and ROFF.
TEST_F(SchematicSpecial, SmoothSwitchesAtTheirThresholds) {
  Drawing d;
  d.TwoPin("V", "VS", "DC 1", "S", "0");
  d.TwoPin("V", "VC", "DC 2", "C", "0");
  d.TwoPin("Resistor", "RV", "1k", "S", "OUTV");
  d.FourPin("S", "S1", {{"MODEL", "SW"}}, "C", "0", "OUTV", "0");
  d.TwoPin("V", "VI", "DC 0", "S", "SENSE");
  d.TwoPin("Resistor", "RI", "1k", "SENSE", "0");
  d.TwoPin("Resistor", "RW", "1k", "S", "OUTW");
  d.Part("W", "W1", {{"REF", "VI"}, {"MODEL", "CW"}}, {{6, 0, "OUTW"}, {6, 4, "0"}});
  ASSERT_EQ(Build(d, ".MODEL SW VSWITCH(RON=10 ROFF=1MEG VON=1 VOFF=0)\n"
                     ".MODEL CW ISWITCH(RON=10 ROFF=1MEG ION=2m IOFF=0)"),
            0)
      << kvtest::Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(&circuit), 0) << kvtest::Messages();
  // VC = 2 V is past VON: 10 ohm against 1k. VI carries 1 mA from its plus
  // pin to its minus pin, midway between IOFF and ION: sqrt(10 x 1MEG).
  EXPECT_NEAR(V("OUTV"), 10.0 / 1010.0, 1e-6);
  const double mean = std::sqrt(10.0 * 1e6);
  EXPECT_NEAR(V("OUTW"), mean / (mean + 1e3), 1e-6);
}

}  // namespace
}  // namespace kv::test
