// Analog and digital together, through the circuit build (interfaces put
// between analog and digital pins, digital nodes numbered) and the program's
// transient driver: bridges, converters and a gate ring against closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "../plot/run_fixture.h"

namespace {

using kvtest::RunDeck;

// The first time the curve reaches `level` (rising), by linear
// interpolation between its points; -1 when never.
double CrossingTime(const std::vector<double>& t, const std::vector<double>& v, double level, double after = 0) {
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] > after && v[i - 1] < level && v[i] >= level)
      return t[i - 1] + (level - v[i - 1]) * (t[i] - t[i - 1]) / (v[i] - v[i - 1]);
  return -1;
}

// The models every deck below uses: an A/D band edge at 2.5 V, a D/A
// interface that switches between two dividers, zero-delay I/O.
const char* const kInterfaceModels =
    ".MODEL DOUT DOUTPUT (S0NAME=\"0\" S0VLO=-1 S0VHI=2.5 S1NAME=\"1\" S1VLO=2.5 S1VHI=10)\n"
    ".MODEL DIN DINPUT (S0NAME=\"0\" S0TSW=10N S0RLO=1K S0RHI=9K S1NAME=\"1\" S1TSW=10N S1RLO=9K S1RHI=1K\n"
    "+ S2NAME=\"X\" S2TSW=10N S2RLO=5K S2RHI=5K)\n"
    ".MODEL IO UIO ()\n";

TEST(MixedMode, AtoDBridgeSwitchesWhereTheRampCrossesTheBand) {
  // 0.5 V/us crosses 2.5 V at 5 us; the digital node drives a D/A bridge
  // whose divider output passes its midpoint half way through its 10 ns
  // switching time.
  const std::string deck = std::string("a/d crossing\nV1 in 0 PWL(0 0 10u 5)\nO1 in 0 DOUT DGTLNET=D IO\n") +
                           "N1 out 0 hi DIN DGTLNET=D IO\nV2 hi 0 5\n" + kInterfaceModels +
                           ".tran 10n 10u 0 50n\n.plot tran v(out)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 1u);
  EXPECT_NEAR(r.Y().front(), 0.5, 1e-6);  // '0': 5 V x 1k / 10k
  EXPECT_NEAR(r.Y().back(), 4.5, 1e-6);
  // The crossing is found to RELTOL of the band edge: 2.5 mV, 5 ns.
  EXPECT_NEAR(CrossingTime(r.X(), r.Y(), 2.5), 5e-6 + 5e-9, 6e-9);
}

TEST(MixedMode, DcSweepSettlesTheLogicAtEveryPoint) {
  // Every sweep point is an operating point: the A/D band decides the
  // digital level, and the D/A bridge's divider follows at once.
  const std::string deck = std::string("dc sweep\nV1 in 0 0\nO1 in 0 DOUT DGTLNET=D IO\n") +
                           "N1 out 0 hi DIN DGTLNET=D IO\nV2 hi 0 5\n" + kInterfaceModels +
                           ".DC V1 0.1 5 0.5\n.plot dc v(out)\n.end\n";
  const auto r = RunDeck(deck, 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_GE(r.X().size(), 10u);
  for (size_t i = 0; i < r.X().size(); ++i) EXPECT_NEAR(r.Y()[i], r.X()[i] < 2.5 ? 0.5 : 4.5, 1e-6) << r.X()[i];
}

TEST(MixedMode, AcAnalysisSeesTheSettledLogic) {
  // The small signal on the D/A bridge's high-level node reaches its
  // interface node through the divider of the bridge's present state: RLO /
  // (RLO + RHI) = 0.9 for a 1 (0.5 for the X of a bridge left unsettled).
  // The DAC's output is a source in the small-signal circuit too (its node
  // would float otherwise).
  const std::string deck = std::string("ac divider\nU1 STIM(1,1) $G_DPWR $G_DGND D IO 0NS 1\n") +
                           "N1 out 0 hi DIN DGTLNET=D IO\nV2 hi 0 5 AC 1\n" +
                           "U2 DAC(1) $G_DPWR $G_DGND dout hi 0 D BACK IO\nR2 dout 0 1K\n" +
                           ".MODEL BACK UDAC (TSWTY=1N)\n" + kInterfaceModels +
                           ".ac lin 3 1k 3k\n.plot ac vm(out)\n.end\n";
  const auto r = RunDeck(deck, 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.Y().empty());
  for (double v : r.Y()) EXPECT_NEAR(v, 0.9, 1e-9);
}

TEST(MixedMode, DtoABridgeRampsItsResistancesOverTheSwitchingTime) {
  // At 100 ns the stimulus switches 0 -> 1: RLO goes 1k -> 9k and RHI
  // 9k -> 1k linearly over 10 ns, so their sum stays 10k and the divider
  // output rises linearly from 0.5 V to 4.5 V.
  const std::string deck = std::string("d/a ramp\nU1 STIM(1,1) $G_DPWR $G_DGND D IO 0NS 0 100NS 1\n") +
                           "N1 out 0 hi DIN DGTLNET=D IO\nV2 hi 0 5\n" + kInterfaceModels +
                           ".tran 1n 200n 0 5n\n.plot tran v(out)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  int inside = 0;
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double t = r.X()[i];
    double exact = 0.5;
    if (t >= 110e-9) exact = 4.5;
    else if (t > 100e-9) exact = 0.5 + 4.0 * (t - 100e-9) / 10e-9;
    if (t > 100e-9 && t < 110e-9) ++inside;
    EXPECT_NEAR(r.Y()[i], exact, 1e-3) << "t=" << t;
  }
  EXPECT_GE(inside, 10);  // the ramp holds the step to a twentieth of it
}

TEST(MixedMode, GateRingDrivesAnRcThroughTheInterfaceTheBuildInserts) {
  // NAND(EN, C) -> A -> INV -> B2 -> INV -> C with 10 ns per gate: A falls at
  // 20 ns (EN rises at 10 ns) and toggles every 30 ns. A is also an analog
  // node (R1 to the capacitor): the build splits it and puts the I/O
  // model's D/A interface between; its 10 ohm source switches in 0.1 ns.
  const std::string deck =
      "ring into rc\n"
      "U0 STIM(1,1) $G_DPWR $G_DGND EN IO 0NS 0 10NS 1\n"
      "U1 NAND(2) $G_DPWR $G_DGND EN C A DLY IO\n"
      "U2 INV $G_DPWR $G_DGND A B2 DLY IO\n"
      "U3 INV $G_DPWR $G_DGND B2 C DLY IO\n"
      "R1 A B 1K\nC1 B 0 10P\n"
      ".MODEL DLY UGATE (TPLHTY=10N TPHLTY=10N)\n"
      ".MODEL IO UIO (DTOA1=\"TODA\" DTOA2=\"TODA\" DTOA3=\"TODA\" DTOA4=\"TODA\" DIGPOWER=\"SUPPLY\")\n"
      ".MODEL FAST DINPUT (S0NAME=\"0\" S0TSW=0.1N S0RLO=10 S0RHI=1G S1NAME=\"1\" S1TSW=0.1N S1RLO=1G S1RHI=10\n"
      "+ S2NAME=\"X\" S2TSW=0.1N S2RLO=1G S2RHI=1G)\n"
      ".SUBCKT TODA D A DPWR DGND PARAMS: CAPACITANCE=0 DRVH=0 DRVL=0\n"
      "N0 A DGND DPWR FAST DGTLNET=D IO\n"
      ".ENDS\n"
      ".SUBCKT SUPPLY AGND\nV1 $G_DPWR AGND 5\nV2 $G_DGND AGND 0\n.ENDS\n"
      ".tran 1n 200n 0 0.2n\n.plot tran v(b)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  // A's source: 5 V through 10 ohm (against 1 G) when high, 0 V when low.
  const double rs = 10.0, high = 5.0 * (1 / rs) / (1 / rs + 1e-9);
  const double tau = (1e3 + rs) * 10e-12;
  // The resistances ramp linearly between 10 ohm and 1 G over the 0.1 ns
  // switching time, so the new side takes over at the end of the ramp.
  const double first = 20e-9 + 0.1e-9;
  auto exact = [&](double t) {
    if (t < first) return high;  // the operating point holds A high
    double v = high, edge = first;
    for (bool low = true;; low = !low) {
      const double end = edge + 30e-9, target = low ? 0.0 : high;
      v = target + (v - target) * std::exp(-(std::min(t, end) - edge) / tau);
      if (t <= end) return v;
      edge = end;
    }
  };
  double worst = 0;
  for (size_t i = 0; i < r.X().size(); ++i) worst = std::max(worst, std::fabs(r.Y()[i] - exact(r.X()[i])));
  EXPECT_LT(worst, 0.05);  // 1 % of the swing
}

TEST(MixedMode, ShippedIoModelInterfacesAGateBetweenAnalogNodes) {
  // An inverter with the library's default I/O model between an analog ramp
  // (1 V/us) and a 10k load: the build inserts the library's A/D and D/A
  // interfaces and its 5 V digital supply. The input reads 0 below 0.8 V,
  // X up to 2 V, then 1; the output's divider from 5 V is RHI over RLO
  // parallel to the load (1: 200 / 470, X: 120 / 43, 0: 390 / 7 ohm).
  kv::test::TempFolder folder;
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/lib/NOM.LIB", std::ios::binary);
  std::stringstream lib;
  lib << in.rdbuf();
  folder.Write("NOM.LIB", lib.str());
  const std::string deck = "shipped interfaces\nV1 in 0 PWL(0 0 5u 5)\n"
                           "U1 INV $G_DPWR $G_DGND in out D0_GATE IO_STD\nR1 out 0 10K\n"
                           ".LIB \"" + folder.File("NOM.LIB") + "\"\n.tran 10n 4u 0 20n\n.plot tran v(out)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  auto level = [](double rlo, double rhi) {
    const double low = rlo * 10e3 / (rlo + 10e3);
    return 5.0 * low / (low + rhi);
  };
  // Steady between the switchings. The trapezoidal rule still rings a
  // little about a new level on the 0.1 pF interface node (3 ps against
  // steps of nanoseconds); the ramp's end as a time point keeps that under
  // a millivolt (it was 7 mV).
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double t = r.X()[i];
    if (t < 0.79e-6) { EXPECT_NEAR(r.Y()[i], level(470, 200), 1e-3) << t; }
    if (t > 0.81e-6 && t < 1.99e-6) { EXPECT_NEAR(r.Y()[i], level(43, 120), 1e-3) << t; }
    if (t > 2.01e-6) { EXPECT_NEAR(r.Y()[i], level(7, 390), 1e-3) << t; }
  }
  // The output leaves the high level where the input crosses 0.8 V, within
  // the 3.5 ns switching time of the X row (and the step's tolerance).
  double leaves = -1;
  for (size_t i = 0; i < r.X().size() && leaves < 0; ++i)
    if (r.Y()[i] < level(470, 200) - 0.01) leaves = r.X()[i];
  EXPECT_NEAR(leaves, 0.8e-6, 5e-9);
}

// The level of a curve at time t (its first point at or after t).
double LevelAt(const kvtest::RunResult& r, size_t curve, double t) {
  for (size_t i = 1; i < r.X(curve).size(); ++i)
    if (r.X(curve)[i] >= t) return r.Y(curve)[i];
  return r.Y(curve).back();
}

TEST(MixedMode, UPartsReadStimulusFilesAndFuseData) {
  // A 2-bit DAC against a 4 V reference shows the code on its inputs in
  // volts: (4 V x 2 x code) / 2^3. An FSTIM reads its file (named in
  // lower case, written in the deck's capitals) and binds its pins by
  // SIGNAMES; a PLD array takes its fuses from DATA: Y0 = A AND B, Y1 = B.
  kv::test::TempFolder folder;
  folder.Write("counts.stm", "A B ; two bits\n\n0 00\n100ns 01\n200ns 10\n300ns 11\n");
  const std::string models = ".MODEL BACK UDAC (TSWTY=1N)\n.MODEL IO UIO ()\n.MODEL PLD UPLD ()\n"
                             "V1 ref 0 4\nR1 out 0 1K\nR2 fuses 0 1K\n.tran 1n 400n 0 2n\n";
  const std::string deck = "u lines\nU1 FSTIM(2) $G_DPWR $G_DGND P Q IO FILE=|" + folder.File("counts.stm") +
                           "| SIGNAMES=A B\n"
                           "U2 DAC(2) $G_DPWR $G_DGND out ref 0 P Q BACK IO\n"
                           "U3 PLAND(2,2) $G_DPWR $G_DGND P Q Y0 Y1 PLD IO DATA=B$1101$\n"
                           "U4 DAC(2) $G_DPWR $G_DGND fuses ref 0 Y0 Y1 BACK IO\n" +
                           models + ".plot tran v(out) v(fuses)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  // A B | code, Y0 Y1
  const int pld[4] = {0, 1, 0, 3};
  for (int k = 0; k < 4; ++k) {
    const double t = 100e-9 * k + 50e-9;
    EXPECT_NEAR(LevelAt(r, 0, t), double(k), 1e-6) << t;
    EXPECT_NEAR(LevelAt(r, 1, t), double(pld[k]), 1e-6) << t;
  }
}

TEST(MixedMode, InterfaceErrorsOfTheBuild) {
  struct Case { const char* lines; const char* message; };
  const Case cases[] = {
      {"R1 $D_HI 0 1K\nV1 $D_HI 0 1\n", "$D_HI can't be connected to an analog device."},
      {"V1 in 0 1\nO1 in 0 DOUT DGTLNET=D IO\nR1 D 0 1K\n",
       "O device has an analog node where a digital node was expected.\nNode: D"},
  };
  for (const Case& k : cases) {
    const auto r = RunDeck(std::string("errors\n") + k.lines + kInterfaceModels + ".tran 1n 10n\n.end\n", 0);
    EXPECT_NE(r.code, 0) << k.lines;
    EXPECT_NE(r.messages.find(k.message), std::string::npos) << k.lines << "\n" << r.messages;
  }
}

TEST(MixedMode, AtoDInputBetweenBandsIsAHazardOnce) {
  // 1.5 V lies in no band; without SXNAME the nearest band middle (0 V for
  // '0', 6 V for '1') gives the state, and the warning is written once.
  // 250 V is searched and reported as 100 V.
  const std::string deck =
      "hazard\nV1 in 0 1.5\nO1 in 0 GAP DGTLNET=D1 IO\nV2 big 0 250\nO2 big 0 GAP DGTLNET=D2 IO\n"
      "N1 out 0 hi DIN DGTLNET=D1 IO\nV3 hi 0 5\n"
      ".MODEL GAP DOUTPUT (S0NAME=\"0\" S0VLO=-1 S0VHI=1 S1NAME=\"1\" S1VLO=2 S1VHI=10)\n" +
      std::string(kInterfaceModels) + ".tran 1n 10n\n.plot tran v(out)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NEAR(r.Y().back(), 0.5, 1e-6);  // '0'
  const std::string expected =
      "\nDigital Warning\nInput voltage hazard on ATOD interface device O1.\n"
      "Analog input node IN is at 1.500e+000 volts at T=0.000e+000\n"
      "\nDigital Warning\nInput voltage hazard on ATOD interface device O2.\n"
      "Analog input node BIG is at 1.000e+002 volts at T=0.000e+000\n";
  std::string text = r.numericOutput;  // the file's lines end in CR LF
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_EQ(text.find("hazard", text.find(expected) + expected.size()), std::string::npos) << text;
}

TEST(MixedMode, TheRunEndsWithTheCountOfDigitalWarnings) {
  // Two clock pulses of 2 ns against a minimum high width of 5 ns: two
  // warnings in the numeric output, and the note after the run says so.
  const std::string deck =
      "warnings\nU1 STIM(1,1) $G_DPWR $G_DGND CLK IO 0NS 0 20NS 1 22NS 0 40NS 1 42NS 0\n"
      "U2 CONSTRAINT(1) $G_DPWR $G_DGND CLK IO WIDTH: NODE = CLK MIN_HI = 5NS\n"
      ".MODEL IO UIO ()\nV1 a 0 1\nR1 a 0 1K\n.tran 1n 100n\n.plot tran v(a)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_EQ(r.notes, "2 digital warning messages.\nSee Numeric Output window.\n");
  // A run without violations shows no note.
  const auto quiet = RunDeck(
      "quiet\nU1 STIM(1,1) $G_DPWR $G_DGND CLK IO 0NS 0 20NS 1 30NS 0\n"
      "U2 CONSTRAINT(1) $G_DPWR $G_DGND CLK IO WIDTH: NODE = CLK MIN_HI = 5NS\n.MODEL IO UIO ()\nV1 a 0 1\nR1 a 0 1K\n.tran 1n 100n\n.plot tran v(a)\n.end\n",
      0);
  ASSERT_EQ(quiet.code, 0) << quiet.messages;
  EXPECT_EQ(quiet.notes, "");
}

TEST(MixedMode, AdcStaircaseThroughADac) {
  // A 3-bit ADC of a 0..8 V ramp against an 8 V reference converts on every
  // rising convert edge (every 1 us from 0.3 us): code = floor(v + 0.5),
  // clamped to 7. A 3-bit DAC with the same reference turns the code back
  // into volts: out = 8 V x code / 8.
  const std::string deck =
      "adc staircase\n"
      "V1 in 0 PWL(0 0 10u 10)\nV2 ref 0 8\n"
      "U0 STIM(1,1) $G_DPWR $G_DGND CONV IO 0NS 0 REPEAT 10 TIMES +300NS 1 +700NS 0 ENDREPEAT\n"
      "U1 ADC(3) $G_DPWR $G_DGND in ref 0 CONV STAT OVER D2 D1 D0 CONVERT IO\n"
      "U2 DAC(3) $G_DPWR $G_DGND out ref 0 D2 D1 D0 BACK IO\n"
      "R1 out 0 1K\n"
      ".MODEL CONVERT UADC (TPCSTY=1N TPSDTY=1N TPDSTY=1N)\n"
      ".MODEL BACK UDAC (TSWTY=1N)\n"
      ".MODEL IO UIO ()\n"
      ".tran 10n 10u 0 20n\n.plot tran v(out)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  auto at = [&](double t) {
    for (size_t i = 1; i < r.X().size(); ++i)
      if (r.X()[i] >= t) return r.Y()[i];
    return r.Y().back();
  };
  for (int k = 0; k < 10; ++k) {
    const double edge = 0.3e-6 + k * 1e-6;
    const double code = std::min(7.0, std::floor(edge * 1e6 + 0.5));
    EXPECT_NEAR(at(edge + 0.4e-6), code, 1e-3) << "conversion at " << edge;
  }
}

TEST(MixedMode, AnalogNodesKeepMovingAtDigitalEvents) {
  // An RC charging from 5 V beside a clock that has nothing to do with it:
  // every clock edge is a time point of the run, and the capacitor goes on
  // charging through it, v = 5 (1 - exp(-t / 1 us)). (The analog circuit was
  // not solved at those points: the curve stood still for a step at each
  // edge and lagged 0.84 V behind.)
  const std::string deck =
      "rc beside a clock\nV1 a 0 5\nR1 a c 1K\nC1 c 0 1N\n"
      "U0 STIM(1,1) $G_DPWR $G_DGND CLK IO 0NS 0 REPEAT FOREVER +50NS 1 +50NS 0 ENDREPEAT\n"
      "U1 INV $G_DPWR $G_DGND CLK CLKB G IO\n.MODEL G UGATE (TPLHTY=1N TPHLTY=1N)\n.MODEL IO UIO ()\n"
      ".IC V(c)=0\n.tran 10n 5u 0 20n UIC\n.plot tran v(c)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_GT(r.X().size(), 200u);
  double worst = 0;
  for (size_t i = 0; i < r.X().size(); ++i)
    worst = std::max(worst, std::fabs(r.Y()[i] - 5.0 * (1.0 - std::exp(-r.X()[i] / 1e-6))));
  EXPECT_LT(worst, 1e-3);
}

TEST(MixedMode, RingClosedThroughAnRcOscillatesAtTheHandPeriod) {
  // An inverter whose output charges C through R = 1k (tau = 1 us) and
  // whose input reads C through A/D bands that overlap: it goes to 1 above
  // 3 V and back to 0 below 2 V. After each threshold the gate's 10 ns
  // delay lets C run on, and the D/A's 0.1 ns switch connects the other
  // rail at its end, so each half period is d + 0.1 ns + tau ln(vp / 2)
  // with the peak vp = 5 - 2 exp(-d / tau), d = 10 ns (the same for the
  // trough by symmetry). C starts at 0 V: a loop of this kind has no
  // operating point.
  const std::string deck =
      "schmitt ring\nU1 INV $G_DPWR $G_DGND C OUT DLY IO\nR1 OUT C 1K\nC1 C 0 1N\n"
      ".MODEL DLY UGATE (TPLHTY=10N TPHLTY=10N)\n"
      ".MODEL IO UIO (DTOA1=\"TODA\" DTOA2=\"TODA\" DTOA3=\"TODA\" DTOA4=\"TODA\" ATOD1=\"TOAD\" ATOD2=\"TOAD\"\n"
      "+ ATOD3=\"TOAD\" ATOD4=\"TOAD\" DIGPOWER=\"SUPPLY\")\n"
      ".MODEL FAST DINPUT (S0NAME=\"0\" S0TSW=0.1N S0RLO=1M S0RHI=1G S1NAME=\"1\" S1TSW=0.1N S1RLO=1G S1RHI=1M\n"
      "+ S2NAME=\"X\" S2TSW=0.1N S2RLO=1G S2RHI=1G)\n"
      ".MODEL HYST DOUTPUT (S0NAME=\"0\" S0VLO=-1 S0VHI=3 S1NAME=\"1\" S1VLO=2 S1VHI=10)\n"
      ".SUBCKT TODA D A DPWR DGND PARAMS: CAPACITANCE=0 DRVH=0 DRVL=0\nN0 A DGND DPWR FAST DGTLNET=D IO\n.ENDS\n"
      ".SUBCKT TOAD A D DPWR DGND PARAMS: CAPACITANCE=0 DRVH=0 DRVL=0\nO0 A DGND HYST DGTLNET=D IO\n.ENDS\n"
      ".SUBCKT SUPPLY AGND\nV1 $G_DPWR AGND 5\nV2 $G_DGND AGND 0\n.ENDS\n"
      ".IC V(C)=0\n.tran 10n 10u 0 10n\n.plot tran v(c)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  std::vector<double> ups;
  for (double after = 0;;) {
    const double t = CrossingTime(r.X(), r.Y(), 2.5, after);
    if (t < 0) break;
    ups.push_back(t);
    after = t + 100e-9;
  }
  ASSERT_GE(ups.size(), 8u);
  const double tau = 1e-6, d = 10e-9;
  const double peak = 5 - 2 * std::exp(-d / tau);
  const double period = 2 * (d + 0.1e-9 + tau * std::log(peak / 2));  // 844.3 ns
  for (size_t i = 2; i + 1 < ups.size(); ++i) EXPECT_NEAR(ups[i + 1] - ups[i], period, 0.5e-9) << i;
  // C turns within a few millivolts of the peak and the trough.
  double top = 0, bottom = 5;
  for (size_t i = 0; i < r.X().size(); ++i)
    if (r.X()[i] > 2e-6) top = std::max(top, r.Y()[i]), bottom = std::min(bottom, r.Y()[i]);
  EXPECT_NEAR(top, peak, 3e-3);
  EXPECT_NEAR(bottom, 5 - peak, 3e-3);
}
TEST(MixedMode, AtoDEdgesAreShownAtTheCrossing) {
  // A 100 kHz sine about 2.5 V read through a band edge at 2.5 V: the
  // digital node changes where the sine crosses (5, 10, 15 us), to the
  // crossing tolerance (RELTOL of the edge: 2.5 mV, 1.6 ns at 1.57 V/us),
  // not at the next point of the run (10 ns later with these steps).
  const std::string deck = std::string("sine into an a/d\nV1 in 0 SIN(2.5 2.5 100K)\nO1 in 0 DOUT DGTLNET=D IO\n") +
                           "U1 BUF $G_DPWR $G_DGND D E G0 IO\n.MODEL G0 UGATE ()\n" + kInterfaceModels +
                           ".tran 10n 18u 0 10n\n.plot tran d(D) d(E)\n.end\n";
  const auto r = RunDeck(deck, 0);
  ASSERT_EQ(r.code, 0) << r.messages;
  for (size_t c = 0; c < 2; ++c) {
    std::vector<double> edges;
    for (size_t i = 1; i < r.X(c).size(); ++i)
      if (int(r.Y(c)[i]) != int(r.Y(c)[i - 1])) edges.push_back(r.X(c)[i]);
    ASSERT_EQ(edges.size(), 3u) << r.curves[c].y;
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(edges[k], 5e-6 * double(k + 1), 2e-9) << r.curves[c].y << " " << k;
  }
}

}  // namespace
