// Diodes, switches, capacitors, inductors and the linear controlled sources
// in the circuits a designer builds from them: a zener regulator's line and
// load regulation, rectifiers and a diode's reverse recovery, forward drops
// over temperature, small-signal responses, initial conditions, a
// relaxation oscillator around a switch and a capacitor whose capacitance
// follows its voltage. Against ngspice run on the same text where it has the
// same element, else against closed forms.
//
// ngspice's thermal voltage is larger by 2.8 parts in 1e5 (newer constants):
// a junction voltage moves by up to some 25 uV, so the DC cases allow 3e-5
// of a few volts' range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/peer_compare.h"
#include "../common/text_circuit.h"
#include "core/c_locale.h"
#include "engine/sim_options.h"

namespace {

using kvtest::PeerCase;
using kvtest::PeerRun;

#define ZENER_CARD ".model DZ51 D(IS=1e-14 N=1 BV=5.1 IBV=1m CJO=50p VJ=0.75 M=0.33)\n"
#define SCHOTTKY_CARD ".model DSK D(IS=2e-8 N=1.05 RS=0.1 EG=0.69 XTI=2 CJO=100p VJ=0.35 M=0.5)\n"
#define SCHOTTKY_BENCH(area) "V1 a 0 0\nR1 a d 100\nD1 d 0 DSK " area "\n.dc V1 -2 5 0.02\n.end\n"
#define CONTROLLED_SOURCES                                                                      \
  "V1 in 0 DC 1 AC 1\nR1 in a 1k\nC1 a 0 10n\nE1 e 0 a 0 -4\nRE e f 2k\nC2 f 0 1n\nG1 0 g f 0 2m\n" \
  "RG g 0 1k\nCG g 0 100p\nVS g h 0\nRH h 0 500\nF1 0 k VS 3\nRK k 0 1k\nH1 m 0 VS 250\nRM m 0 1k\n"

const PeerCase kCases[] = {
    // The knee is reached at 8 V; above it the output rises by the
    // zener's small-signal resistance over 470 ohms.
    {"zener line regulation",
     "zener\n.options reltol=1e-6\n" ZENER_CARD
     "VIN in 0 12\nRS in out 470\nDZ 0 out DZ51\nRL out 0 1k\n.dc VIN 0 16 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"out"}, {27.0}, "VIN", 0.0, 16.0, 0.05, 3e-5},
    // The load takes the current from the zener until it drops out of
    // breakdown at some 14 mA.
    {"zener load regulation",
     "zener load\n.options reltol=1e-6\n" ZENER_CARD
     "VIN in 0 12\nRS in out 470\nDZ 0 out DZ51\nIL out 0 0\n.dc IL 0 15m 0.1m\n.end\n",
     nullptr, PeerRun::DcSweep, {"out"}, {27.0}, "IL", 0.0, 15e-3, 1e-4, 3e-5},
    {"silicon diode forward and reverse through temperature",
     "fwd\n.options reltol=1e-6\n.model DF D(IS=1e-14 N=1.2 RS=0.5 EG=1.11 XTI=3 CJO=10p)\n"
     "V1 a 0 0\nR1 a d 100\nD1 d 0 DF\n.dc V1 -2 5 0.02\n.end\n",
     nullptr, PeerRun::DcSweep, {"d"}, {0.0, 27.0, 100.0}, "V1", -2.0, 5.0, 0.02, 3e-5},
    // ngspice reads an area only as AREA=.
    {"schottky diode of area 3 through temperature",
     "schottky\n.options reltol=1e-6\n" SCHOTTKY_CARD SCHOTTKY_BENCH("3"),
     "schottky\n.options reltol=1e-6\n" SCHOTTKY_CARD SCHOTTKY_BENCH("area=3"), PeerRun::DcSweep,
     {"d"}, {0.0, 27.0, 100.0}, "V1", -2.0, 5.0, 0.02, 3e-5},
    // The reservoir's ripple and the diodes' charge storage, cycle by cycle.
    {"bridge rectifier with reservoir",
     "bridge\n.model DB D(IS=2.5e-9 N=1.75 RS=0.04 CJO=30p VJ=0.6 M=0.45 TT=4u)\n"
     "V1 a b SIN(0 15 50)\nRG b 0 1meg\nD1 a p DB\nD2 b p DB\nD3 n a DB\nD4 n b DB\nC1 p n 470u\n"
     "RL p n 100\nRN n 0 1meg\n.tran 20u 100m 0 20u\n.end\n",
     nullptr, PeerRun::Transient, {"p", "n"}, {27.0}, nullptr, 100e-3, 20e-6, 20e-6, 1e-3},
    // Forward: the junction's conductance and diffusion capacitance behind
    // RS; reverse: the depletion capacitance beyond FC x VJ's corner too.
    {"forward biased diode ac",
     "ac\n.model DA D(IS=1e-14 N=1.05 RS=10 CJO=4p VJ=0.7 M=0.4 TT=100n)\n"
     "V1 in 0 DC 1 AC 1\nR1 in a 1k\nD1 a 0 DA\n.ac dec 10 1k 1g\n.end\n",
     nullptr, PeerRun::Ac, {"a"}, {0.0, 27.0, 100.0}, nullptr, 1e3, 1e9, 10, 0.01, 0.1},
    {"reverse biased diode ac",
     "ac\n.model DA D(IS=1e-14 N=1.05 RS=10 CJO=4p VJ=0.7 M=0.4 TT=100n FC=0.5)\n"
     "V1 in 0 DC -3 AC 1\nR1 in a 10k\nD1 a 0 DA\n.ac dec 10 1k 1g\n.end\n",
     nullptr, PeerRun::Ac, {"a"}, {0.0, 27.0, 100.0}, nullptr, 1e3, 1e9, 10, 0.01, 0.1},
    {"controlled sources in ac", "efgh\n" CONTROLLED_SOURCES ".ac dec 10 10 100meg\n.end\n", nullptr,
     PeerRun::Ac, {"a", "f", "g", "k", "m"}, {27.0}, nullptr, 10, 1e8, 10, 1e-6, 1e-5},
    {"controlled sources in dc", "efgh dc\n" CONTROLLED_SOURCES ".dc V1 -5 5 0.5\n.end\n", nullptr,
     PeerRun::DcSweep, {"a", "f", "g", "k", "m"}, {27.0}, "V1", -5, 5, 0.5, 1e-9},
    // Capacitors and an inductor started from their own initial conditions.
    {"initial conditions of capacitors and an inductor",
     "ic\nV1 in 0 DC 5\nR1 in a 1k\nC1 a 0 1u IC=2\nL1 a b 10m IC=1m\nR2 b 0 100\nC2 b 0 100n IC=-1\n"
     ".tran 1u 2m 0 1u UIC\n.end\n",
     nullptr, PeerRun::Transient, {"a", "b"}, {27.0}, nullptr, 2e-3, 1e-6, 1e-6, 1e-3, 0.0, false, true},
};

class DesignerCircuits : public ::testing::TestWithParam<PeerCase> {};

// Below 1 uV a probe's curves are not compared.
TEST_P(DesignerCircuits, MatchNgspice) { kvtest::CompareWithPeer(GetParam(), 1e-6); }

INSTANTIATE_TEST_SUITE_P(Circuits, DesignerCircuits, ::testing::ValuesIn(kCases), kvtest::PeerCaseName);

// The times at which a curve falls through `level`, linearly interpolated.
std::vector<double> FallingCrossings(const std::vector<double>& t, const std::vector<double>& v, double level) {
  std::vector<double> at;
  for (size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] > level && v[i] <= level)
      at.push_back(t[i - 1] + (v[i - 1] - level) / (v[i - 1] - v[i]) * (t[i] - t[i - 1]));
  return at;
}

// Our transient of one probe, printed every `step`.
void RunProbe(const std::string& deck, const char* probe, double tstop, double step, bool uic,
              std::vector<double>& t, std::vector<double>& v) {
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(circuit.Build(deck), 0) << circuit.Messages();
  kvtest::TransientOptions o;
  o.tstop = tstop;
  o.printStep = o.maxStep = step;
  o.uic = uic;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    t.push_back(time);
    v.push_back(circuit.Voltage(probe));
  }), 0) << circuit.Messages();
}

// A diode carrying IF = 10 mA is switched to -5 V through 1k: it keeps
// conducting (the reverse current IR some 5.7 mA) until its stored charge
// is gone, for the storage time TT ln(1 + IF / IR), then its voltage falls
// to -5 V. The time its voltage crosses zero against ngspice, and the
// storage time against the closed form.
TEST(DiodeReverseRecovery, StorageTimeFollowsTransitTime) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  for (double tt : {50e-9, 100e-9, 200e-9}) {
    SCOPED_TRACE(tt);
    char card[120];
    kv::FormatC(card, sizeof card, ".model DRR D(IS=1e-14 N=1.05 RS=1 CJO=4p VJ=0.7 M=0.4 TT=%g)\n", tt);
    const std::string deck = std::string("recovery\n") + card +
                             "V1 in 0 PULSE(10.7 -5 200n 1n 1n 10u 20u)\nR1 in a 1k\nD1 a 0 DRR\n"
                             ".tran 0.2n 1u 0 0.2n\n.end\n";
    std::vector<double> t, v;
    RunProbe(deck, "a", 1e-6, 0.2e-9, false, t, v);
    const auto ours = FallingCrossings(t, v, 0.0);
    ASSERT_EQ(ours.size(), 1u);
    const auto peer = kvtest::RunNgspice(deck, {"v(a)"});
    ASSERT_TRUE(peer.ok) << peer.log;
    const auto theirs = FallingCrossings(peer.columns[0], peer.columns[1], 0.0);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_NEAR(ours[0], theirs[0], 0.5e-9);
    const double vOn = 0.74, iF = (10.7 - vOn) / 1e3, iR = (5.0 + vOn) / 1e3;
    EXPECT_NEAR(ours[0] - 201e-9, tt * std::log(1.0 + iF / iR), 0.1 * tt);
  }
}

// A relaxation oscillator: C charges through 100k from the output o, which
// a switch pulls to ground once the capacitor passes 2.5 V; the switch's
// control adds 0.4 x (5 V - V(o)), so once closed it stays closed until the
// capacitor is down to 0.5 V. Charging from 0.5 to 2.5 V towards 5 V and
// discharging from 2.5 to 0.5 V give the period RC ln(1.8) + RC ln(5) =
// RC ln 9. The S element reads the control as a voltage, the W element as
// the current 1/1k of it through a sensing source; ngspice's SW and CSW
// switch at the same thresholds (its VT +- VH, IT +- IH).
struct Oscillator {
  const char* name;
  const char* ours;  // the switch and its model
  const char* peer;
};

const Oscillator kOscillators[] = {
    {"voltage-controlled", "S1 o 0 x 0 SW\n.model SW VSWITCH(RON=1m ROFF=1e9 VON=2.501 VOFF=2.499)\n",
     "S1 o 0 x 0 SW\n.model SW SW(RON=1m ROFF=1e9 VT=2.5 VH=0.001)\n"},
    {"current-controlled",
     "RX x xs 1k\nVS xs 0 0\nW1 o 0 VS SWI\n.model SWI ISWITCH(RON=1m ROFF=1e9 ION=2.501m IOFF=2.499m)\n",
     "RX x xs 1k\nVS xs 0 0\nW1 o 0 VS SWI\n.model SWI CSW(RON=1m ROFF=1e9 IT=2.5m IH=0.001m)\n"},
};

TEST(SwitchOscillator, PeriodIsRcLnNine) {
  const std::string bench = "VDD vcc 0 5\nRP vcc o 100\nR1 o cap 100k\nC1 cap 0 10n\n"
                            "E1 x 0 POLY(2) cap 0 vcc o 0 1 0.4\n.tran 1u 10m 0 1u UIC\n.end\n";
  // The 100 ohm pull-up against 100k leaves V(o) at 4.995 V when open.
  const double rc = 100e3 * 10e-9, high = 5.0 * 100e3 / 100.1e3;
  const double period = rc * std::log((high - 0.5) / (high - 2.5)) + rc * std::log(5.0);
  for (const Oscillator& k : kOscillators) {
    SCOPED_TRACE(k.name);
    std::vector<double> t, v;
    RunProbe(std::string("oscillator\n") + k.ours + bench, "o", 10e-3, 1e-6, true, t, v);
    const auto ours = FallingCrossings(t, v, 2.5);
    ASSERT_GE(ours.size(), 4u);
    for (size_t i = 2; i < ours.size(); ++i) EXPECT_NEAR(ours[i] - ours[i - 1], period, 2e-3 * period);
    if (!kvtest::NgspiceAvailable()) continue;
    const auto peer = kvtest::RunNgspice(std::string("oscillator\n") + k.peer + bench, {"v(o)"});
    ASSERT_TRUE(peer.ok) << peer.log;
    const auto theirs = FallingCrossings(peer.columns[0], peer.columns[1], 2.5);
    ASSERT_GE(theirs.size(), 4u);
    EXPECT_NEAR(ours[3] - ours[2], theirs[3] - theirs[2], 3e-3 * period);
  }
}

// Resistors against their temperature coefficients through a temperature
// sweep: each is the lower leg of a 1k divider (the upper leg without
// coefficients), so V = R(T) / (1k + R(T)). dT is T - TNOM for a
// resistor without a model and the model's own temperature minus
// T_MEASURED with one.
struct TemperatureCase {
  const char* name;
  const char* resistor;  // the lower leg between "o" and ground, and its model
  double (*ohms)(double celsius);
};

const TemperatureCase kTemperatureCases[] = {
    {"TC1 and TC2 of the part", "R2 o 0 2k TC=4m,1e-5\n",
     [](double t) { return 2e3 * (1.0 + 4e-3 * (t - 27) + 1e-5 * (t - 27) * (t - 27)); }},
    {"TC1 and TC2 of the model, which scales the value", "R2 o 0 RM 2k\n.model RM RES(R=1.5 TC1=-2m TC2=2e-6)\n",
     [](double t) { return 3e3 * (1.0 - 2e-3 * (t - 27) + 2e-6 * (t - 27) * (t - 27)); }},
    {"TC1 of the part over the model's, TC2 of the model",
     "R2 o 0 RM 2k TC=1m\n.model RM RES(TC1=-2m TC2=2e-6)\n",
     [](double t) { return 2e3 * (1.0 + 1e-3 * (t - 27) + 2e-6 * (t - 27) * (t - 27)); }},
    {"TCE of the model", "R2 o 0 RE 2k\n.model RE RES(TCE=0.5)\n",
     [](double t) { return 2e3 * std::pow(1.01, 0.5 * (t - 27)); }},
    {"model measured at 50 degrees", "R2 o 0 RM 2k\n.model RM RES(TC1=3m T_MEASURED=50)\n",
     [](double t) { return 2e3 * (1.0 + 3e-3 * (t - 50)); }},
    {"model held at 80 degrees", "R2 o 0 RM 2k\n.model RM RES(TC1=3m T_ABS=80)\n",
     [](double) { return 2e3 * (1.0 + 3e-3 * (80 - 27)); }},
    {"model 10 degrees above the circuit", "R2 o 0 RM 2k\n.model RM RES(TC1=3m T_REL_GLOBAL=10)\n",
     [](double t) { return 2e3 * (1.0 + 3e-3 * (t + 10 - 27)); }},
};

class ResistorTemperature : public ::testing::TestWithParam<TemperatureCase> {};

TEST_P(ResistorTemperature, FollowsItsCoefficients) {
  const TemperatureCase& k = GetParam();
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(circuit.Build(std::string("tc\nV1 in 0 DC 1\nR1 in o 1k\n") + k.resistor + ".end\n"), 0)
      << circuit.Messages();
  int points = 0;
  ASSERT_EQ(kvtest::RunDcSweep(circuit.circuit(), "TEMP", -40.0, 125.0, 5.0, [&](double t) {
    const double r = k.ohms(t);
    EXPECT_NEAR(circuit.Voltage("o"), r / (1e3 + r), 1e-9) << "T=" << t;
    ++points;
  }), 0) << circuit.Messages();
  EXPECT_EQ(points, 34);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResistorTemperature, ::testing::ValuesIn(kTemperatureCases),
                         [](const ::testing::TestParamInfo<TemperatureCase>& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A capacitor whose capacitance follows its voltage, C0 (1 + VC1 v + VC2
// v^2), charged by 1 mA from 0 V: its charge C0 v (1 + VC1 v / 2 + VC2 v^2
// / 3) is I t. Steps of up to 100 us, with the tolerances as they come: a
// time point solved once from the last point's linearisation and taken
// because nothing tested the capacitor's current put 0.6 % too much charge
// into it.
struct VoltageDependentCap {
  double vc1, vc2;
};

TEST(VoltageDependentCapacitor, ChargeIsCurrentTimesTime) {
  for (const VoltageDependentCap& k : {VoltageDependentCap{0.1, 0.0}, VoltageDependentCap{0.1, 0.01},
                                       VoltageDependentCap{-0.05, 0.0}}) {
    SCOPED_TRACE(std::to_string(k.vc1) + " " + std::to_string(k.vc2));
    char card[80];
    kv::FormatC(card, sizeof card, ".model CM CAP(C=1 VC1=%g VC2=%g)\n", k.vc1, k.vc2);
    std::vector<double> t, v;
    RunProbe(std::string("charged\nI1 0 a DC 1m\nC1 a 0 CM 1u\nR1 a 0 1G\n") + card + ".end\n", "a", 5e-3, 1e-4, true, t,
             v);
    ASSERT_FALSE(t.empty());
    for (size_t i = 0; i < t.size(); i += 10) {
      // Newton on the charge for the voltage the closed form gives.
      const double q = 1e-3 * t[i];
      double x = q / 1e-6;
      for (int n = 0; n < 50; ++n)
        x -= (1e-6 * x * (1.0 + (k.vc1 / 2.0 + k.vc2 * x / 3.0) * x) - q) /
             (1e-6 * (1.0 + (k.vc1 + k.vc2 * x) * x));
      EXPECT_NEAR(v[i], x, 1e-3 * std::fabs(x) + 1e-6) << "t=" << t[i];
    }
  }
}

}  // namespace
