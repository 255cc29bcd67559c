// BSIM3 (LEVEL 8, version 3.2) MOSFETs against ngspice's BSIM3v3.2 run on
// the same SPICE text: output and transfer families of both channel types
// at a short and a long geometry (the transfer curves also on a log scale,
// so the subthreshold region counts), inverter transfer and switching with a
// load, gate capacitance against bias from an AC run, a ring oscillator's
// frequency; and the preparation's checks that warn or stop the run.
//
// The cards are a 0.35 um, 3.3 V process as a designer writes it: binned
// nothing, every junction and overlap capacitance given, every device with
// its drain and source areas and perimeters (PD, PS >= W, so that both
// simulators see the same sidewall junctions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/peer_compare.h"
#include "mos_families.h"
#include "core/c_locale.h"
#include "devices/bsim3.h"
#include "engine/engine_messages.h"
#include "engine/sim_options.h"
#include "netlist/solver_vectors.h"

namespace {

#define NMOS_CARD NMOS_CARD_WITH("CAPMOD=" CAPMOD_N " XPART=" XPART_N)
#define NMOS_CARD_WITH(charges)                                                                    \
  ".model NCH NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "   \
  "K2=-0.012 K3=22 K3B=-2.5 W0=2.5e-6 NLX=1.5e-7 DVT0W=0 DVT1W=5.3e6 DVT2W=-0.032 DVT0=2.8 "       \
  "DVT1=0.52 DVT2=-0.03 U0=420 UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 A0=1.1 AGS=0.2 B0=1e-7 " \
  "B1=0 KETA=-0.01 A1=0 A2=1 RDSW=1100 PRWG=0 PRWB=-0.2 WR=1 WINT=5e-8 LINT=2e-8 DWG=-5e-9 "        \
  "DWB=5e-9 VOFF=-0.08 NFACTOR=1.1 CIT=0 CDSC=2.4e-4 CDSCD=0 CDSCB=0 ETA0=0.05 ETAB=-0.07 "         \
  "DSUB=0.56 PCLM=1.3 PDIBLC1=0.3 PDIBLC2=0.004 PDIBLCB=0 DROUT=0.56 PSCBE1=4e8 PSCBE2=1e-5 "       \
  "PVAG=0 DELTA=0.01 MOBMOD=1 PRT=0 UTE=-1.5 KT1=-0.11 KT1L=0 KT2=0.022 UA1=4.3e-9 UB1=-7.6e-18 "   \
  "UC1=-5.6e-11 AT=3.3e4 " charges " CGDO=2.5e-10 CGSO=2.5e-10 "                                  \
  "CGBO=1e-12 CJ=9e-4 PB=0.8 MJ=0.35 CJSW=2.5e-10 PBSW=0.8 MJSW=0.25 ALPHA0=2e-6 BETA0=22)\n"
#define PMOS_CARD                                                                                  \
  ".model PCH PMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=8.6e16 VTH0=-0.64 K1=0.45 "   \
  "K2=0.01 K3=15 K3B=1.5 W0=2.5e-6 NLX=1.2e-7 DVT0W=0 DVT1W=5.3e6 DVT2W=-0.032 DVT0=1.9 DVT1=0.45 " \
  "DVT2=-0.04 U0=135 UA=1.4e-9 UB=1.1e-21 UC=-4.5e-11 VSAT=1.0e5 A0=0.95 AGS=0.15 B0=2e-7 B1=0 "     \
  "KETA=-0.005 A1=0 A2=1 RDSW=2300 PRWG=0 PRWB=0 WR=1 WINT=6e-8 LINT=3e-8 DWG=0 DWB=0 VOFF=-0.1 "   \
  "NFACTOR=1.3 CIT=0 CDSC=2.4e-4 CDSCD=0 CDSCB=0 ETA0=0.12 ETAB=-0.06 DSUB=0.7 PCLM=2.1 "           \
  "PDIBLC1=0.02 PDIBLC2=0.0018 PDIBLCB=-0.02 DROUT=0.7 PSCBE1=6e9 PSCBE2=2e-9 PVAG=0.4 DELTA=0.01 " \
  "MOBMOD=1 PRT=0 UTE=-1.3 KT1=-0.12 KT1L=0 KT2=0.022 UA1=4.3e-9 UB1=-7.6e-18 UC1=-5.6e-11 "        \
  "AT=3.3e4 CAPMOD=" CAPMOD_P " XPART=" XPART_P " CGDO=3e-10 CGSO=3e-10 CGBO=1e-12 CJ=1.2e-3 "      \
  "PB=0.85 MJ=0.45 CJSW=3e-10 PBSW=0.85 MJSW=0.3 ALPHA0=1e-6 BETA0=25)\n"

#define CAPMOD_N "3"
#define XPART_N "0.5"
#define CAPMOD_P "3"
#define XPART_P "0.5"
#define CARDS NMOS_CARD PMOS_CARD

// The gate steps of the output families and the drain voltages of the
// transfer families on the 3.3 V process.
#define ID_VDS_FAMILY(model, sign, bulk, geometry) \
  MOS_ID_VDS_FAMILY(model, sign, bulk, geometry, "0.8", "1.5", "2.4", "3.3")
#define ID_VGS_FAMILY(model, sign, bulk, geometry) MOS_ID_VGS_FAMILY(model, sign, bulk, geometry, "0.1", "3.3")
#define SHORT_N "L=0.35u W=5u AD=4p AS=4p PD=11u PS=11u"
#define LONG_N "L=2u W=10u AD=8p AS=8p PD=21u PS=21u"
#define SHORT_P "L=0.35u W=10u AD=8p AS=8p PD=21u PS=21u"
#define LONG_P "L=2u W=20u AD=16p AS=16p PD=42u PS=42u"

#define INVERTER(in, out)                                                                    \
  "MP" out " " out " " in " vdd vdd PCH L=0.35u W=4u AD=3.2p AS=3.2p PD=9.6u PS=9.6u\n"      \
  "MN" out " " out " " in " 0 0 NCH L=0.35u W=2u AD=1.6p AS=1.6p PD=5.6u PS=5.6u\n"

using kvtest::PeerCase;
using kvtest::PeerRun;

const PeerCase kCases[] = {
    // Drain currents agree to 2e-5 of their range at RELTOL 1e-6 (the
    // drain currents themselves are iterated to that tolerance).
    {"n short Id-Vds with body bias", "idvds n short\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("NCH", "", "-1", SHORT_N) ".dc VDS 0 3.3 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 3.3, 0.05, 2e-5},
    {"n long Id-Vds", "idvds n long\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("NCH", "", "0", LONG_N) ".dc VDS 0 3.3 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 3.3, 0.05, 2e-5},
    {"p short Id-Vds", "idvds p short\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("PCH", "-", "1", SHORT_P) ".dc VDS -3.3 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", -3.3, 0.0, 0.05, 2e-5},
    {"p long Id-Vds", "idvds p long\n.options reltol=1e-6\n" CARDS
     ID_VDS_FAMILY("PCH", "-", "0", LONG_P) ".dc VDS -3.3 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -3.3, 0.0, 0.05, 2e-5},
    {"n short Id-Vgs", "idvgs n short\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("NCH", "", "-1.5", SHORT_N) ".dc VGS 0 3.3 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 3.3, 0.05, 2e-5},
    {"n long Id-Vgs log", "idvgs n long\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("NCH", "", "-1.5", LONG_N) ".dc VGS 0 3.3 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 3.3, 0.05, 1e-4, 0.0, true},
    {"p short Id-Vgs log", "idvgs p short\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("PCH", "-", "1.5", SHORT_P) ".dc VGS -3.3 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -3.3, 0.0, 0.05, 1e-4, 0.0, true},
    {"p long Id-Vgs", "idvgs p long\n.options reltol=1e-6\n" CARDS
     ID_VGS_FAMILY("PCH", "-", "1.5", LONG_P) ".dc VGS -3.3 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -3.3, 0.0, 0.05, 2e-5},
    {"inverter transfer", "inverter\n.options reltol=1e-6\n" CARDS
     "VDD vdd 0 DC 3.3\nVIN in 0 DC 0\n" INVERTER("in", "out") ".dc VIN 0 3.3 0.01\n.end\n",
     nullptr, PeerRun::DcSweep, {"out"}, {27.0, 100.0}, "VIN", 0.0, 3.3, 0.01, 1e-4},
    // The edges move some 10 V/ns: at RELTOL 1e-6 both simulators' edges
    // lie within a fraction of a picosecond.
    {"inverter chain with load capacitance", "chain\n.options reltol=1e-6\n" CARDS
     "VDD vdd 0 DC 3.3\nVIN in 0 PULSE(0 3.3 0.5n 0.1n 0.1n 2n 5n)\n" INVERTER("in", "n1")
     INVERTER("n1", "n2") INVERTER("n2", "n3") "C1 n1 0 20f\nC2 n2 0 20f\nC3 n3 0 50f\n"
     ".tran 0.01n 6n 0 0.01n\n.end\n",
     nullptr, PeerRun::Transient, {"n1", "n2", "n3"}, {27.0}, nullptr, 6e-9, 0.01e-9, 0.01e-9, 2e-3},
    // The held node is both devices' source: its junctions charge with it,
    // each perimeter's stretch along the gate edge (the width) with CJSWG and
    // the rest with CJSW, as on the drain side. The edges through the gate
    // and the level held after it opens (its charge injection) agree to a
    // fraction of a millivolt.
    {"transmission gate holding a capacitor", "pass gate\n.options reltol=1e-6\n" CARDS
     "VDD vdd 0 DC 3.3\nVCK ck 0 PULSE(0 3.3 0.5n 0.1n 0.1n 4n 10n)\n"
     "VCKB ckb 0 PULSE(3.3 0 0.5n 0.1n 0.1n 4n 10n)\nVIN in 0 PULSE(0 3.3 0.2n 0.1n 0.1n 9.6n 20n)\n"
     "MN in ck out 0 NCH L=0.35u W=2u AD=1.6p AS=1.6p PD=5.6u PS=5.6u\n"
     "MP in ckb out vdd PCH L=0.35u W=4u AD=3.2p AS=3.2p PD=9.6u PS=9.6u\nCL out 0 50f\nRL out 0 1meg\n"
     ".tran 0.01n 20n 0 0.01n\n.end\n",
     nullptr, PeerRun::Transient, {"out"}, {27.0}, nullptr, 20e-9, 0.01e-9, 0.01e-9, 1e-3},
};

class Bsim3Peer : public ::testing::TestWithParam<PeerCase> {};
TEST_P(Bsim3Peer, MatchesNgspice) { kvtest::CompareWithPeer(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Circuits, Bsim3Peer, ::testing::ValuesIn(kCases), kvtest::PeerCaseName);

// The non-quasi-static channel charge: a long device (L = 10 um, its
// channel's transit time some nanoseconds) switched by a gate edge of 50 ps
// into a resistive load, and its gain from gate to drain up to 100 GHz
// biased on, with the charge equation (NQSMOD=1) and without it. The
// channel charge lags the gate with it: the drain's feedthrough spike and
// its fall differ by volts between the two, and the gain by decibels above
// 100 MHz.
// The relaxation rate has a diffusion part and a drift part that grows with
// the channel charge (ELM); ngspice's drift part comes out smaller than the
// model's by the square of the channel length in metres (its curves hardly
// change between ELM=0 and ELM=5000), ours follows the model's rate with
// both (Bsim3Relaxation below). The cards give ELM=0, so both simulators
// relax by diffusion alone.
#define NQS_CIRCUIT                                                                      \
  "VDD vdd 0 DC 3.3\nVG g 0 DC 1.2 AC 1 PULSE(0 3.3 0.1n 0.05n 0.05n 1n 2n)\nRL vdd d 20k\n"   \
  "CL d 0 20f\nM1 d g 0 0 NCH L=10u W=10u AD=8p AS=8p PD=21u PS=21u\n"
#define NQS_CARDS(mod) NMOS_CARD_WITH("CAPMOD=2 XPART=0 ELM=0 NQSMOD=" mod)
const PeerCase kNqsCases[] = {
    {"quasi-static switching", "nqs off\n.options reltol=1e-6\n" NQS_CARDS("0") NQS_CIRCUIT
     ".tran 0.002n 1.5n 0 0.002n\n.end\n",
     nullptr, PeerRun::Transient, {"d"}, {27.0}, nullptr, 1.5e-9, 0.002e-9, 0.002e-9, 2e-3},
    {"non-quasi-static switching", "nqs on\n.options reltol=1e-6\n" NQS_CARDS("1") NQS_CIRCUIT
     ".tran 0.002n 1.5n 0 0.002n\n.end\n",
     nullptr, PeerRun::Transient, {"d"}, {27.0}, nullptr, 1.5e-9, 0.002e-9, 0.002e-9, 2e-3},
    {"quasi-static gain", "nqs off\n" NQS_CARDS("0") NQS_CIRCUIT ".ac dec 5 1meg 100g\n.end\n",
     nullptr, PeerRun::Ac, {"d"}, {27.0}, nullptr, 1e6, 1e11, 5, 1e-3, 0.01},
    {"non-quasi-static gain", "nqs on\n" NQS_CARDS("1") NQS_CIRCUIT ".ac dec 5 1meg 100g\n.end\n",
     nullptr, PeerRun::Ac, {"d"}, {27.0}, nullptr, 1e6, 1e11, 5, 1e-3, 0.01},
};
INSTANTIATE_TEST_SUITE_P(ChargeEquation, Bsim3Peer, ::testing::ValuesIn(kNqsCases),
                         kvtest::PeerCaseName);


// The channel's relaxation rate with the charge equation, read from the
// gate's admittance: with no overlap, fringe or junction capacitance the
// gate charges the channel through the equation alone, so the gate sees
// C0 / (1 + j omega / omega_p), where the pole omega_p is the rate gtau over
// the equation's 1e-9 scale. The closed form of the model: gtau = 1e-9 (16
// u0 Vtm / LeffCV^2 + u0 ELM |Qch| / (Cox WeffCV LeffCV^3)), diffusion
// plus drift, with LeffCV = L - 2 LINT, WeffCV = W - 2 WINT and the
// channel charge Qch = -(Qg + Qb) of the quasi-static device as ngspice
// gives it at the same bias.
struct RelaxationCase {
  double length, vg, elm;
};
class Bsim3Relaxation : public ::testing::TestWithParam<RelaxationCase> {};

TEST_P(Bsim3Relaxation, GatePoleAtTheModelsRate) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const RelaxationCase c = GetParam();
  const double width = 10.0 * c.length;
  char text[400];
  kv::FormatC(text, sizeof text,
              "VD d 0 DC 3.3\nVG g0 0 DC %g AC 1\nRG g0 g 1\nM1 d g 0 0 NCH L=%gu W=%gu AD=%gp AS=%gp "
              "PD=%gu PS=%gu\n.model NCH NMOS (LEVEL=8 VERSION=3.2 TOX=7.6n NCH=2.3e17 VTH0=0.52 U0=420 "
              "LINT=2e-8 WINT=5e-8 CAPMOD=2 XPART=0 ELM=%g CGDO=0 CGSO=0 CGBO=0 CF=0 CJ=0 CJSW=0 NQSMOD=",
              c.vg, c.length, width, width, width, width + 2.0, width + 2.0, c.elm);
  const std::string circuit = std::string("relaxation\n") + text;
  const auto charges = kvtest::RunNgspice(circuit + "0)\n.op\n.end\n", {"@m1[qg]", "@m1[qb]"});
  ASSERT_TRUE(charges.ok && charges.columns.size() >= 2) << charges.log;
  const size_t n = charges.columns.size();
  const double qch = -(charges.columns[n - 2][0] + charges.columns[n - 1][0]);
  const double u0 = 420e-4, vtm = 8.617087e-5 * 300.15, cox = 3.453133e-11 / 7.6e-9;
  const double leff = c.length * 1e-6 - 2.0 * 2e-8, weff = width * 1e-6 - 2.0 * 5e-8;
  const double gtau =
      1e-9 * (16.0 * u0 * vtm / (leff * leff) + u0 * c.elm * std::fabs(qch) / (cox * weff * leff * leff * leff));
  // The admittance at the expected pole, where its phase tells the pole best.
  const double omega = gtau / 1e-9;
  kv::ResetSimOptions();
  kvtest::TextCircuit built;
  ASSERT_EQ(built.Build(circuit + "1)\n.end\n"), 0) << built.Messages();
  const int g = built.Node("g");
  std::complex<double> vg;
  ASSERT_EQ(kvtest::RunAc({omega / (2.0 * M_PI)}, [&](double) { vg = kvtest::AcNodeVoltage(g); }), 0)
      << built.Messages();
  const std::complex<double> capacitance = (1.0 - vg) / vg / std::complex<double>(0.0, omega);
  const double pole = -omega * capacitance.real() / capacitance.imag();
  EXPECT_NEAR(pole * 1e-9 / gtau, 1.0, 1e-4) << "channel charge " << qch << " C, expected rate " << gtau;
}

INSTANTIATE_TEST_SUITE_P(DiffusionAndDrift, Bsim3Relaxation,
                         ::testing::Values(RelaxationCase{10, 1.2, 0}, RelaxationCase{10, 1.2, 5},
                                           RelaxationCase{10, 2.0, 5}, RelaxationCase{10, 0.7, 5},
                                           RelaxationCase{2, 1.2, 0}, RelaxationCase{2, 1.2, 5},
                                           RelaxationCase{0.35, 1.2, 5}),
                         [](const auto& info) {
                           char name[48];
                           kv::FormatC(name, sizeof name, "L%gum_Vg%gV_ELM%g", info.param.length,
                                       info.param.vg, info.param.elm);
                           std::string n = name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The cards with every CAPMOD and XPART setting replaced.
std::string CardsWith(const std::string& setting) {
  std::string cards = CARDS;
  const std::string from = "CAPMOD=3 XPART=0.5";
  for (size_t at = cards.find(from); at != std::string::npos; at = cards.find(from, at + setting.size()))
    cards.replace(at, from.size(), setting);
  return cards;
}

// The period of a node's oscillation: the mean spacing of its rising
// crossings of half the supply after the first two.
double PeriodOf(const std::vector<double>& t, const std::vector<double>& v, double level) {
  std::vector<double> crossings;
  for (size_t k = 1; k < t.size(); ++k)
    if (v[k - 1] < level && v[k] >= level)
      crossings.push_back(t[k - 1] + (level - v[k - 1]) * (t[k] - t[k - 1]) / (v[k] - v[k - 1]));
  if (crossings.size() < 4) return 0.0;
  return (crossings.back() - crossings[2]) / double(crossings.size() - 3);
}

// A five-stage ring of loaded inverters started from one node held low in
// the operating point; each CAPMOD (and so each intrinsic charge model)
// sets its frequency.
class Bsim3Ring : public ::testing::TestWithParam<int> {};

TEST_P(Bsim3Ring, FrequencyWithinOnePercentOfNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string cards = CardsWith("CAPMOD=" + std::to_string(GetParam()) + " XPART=0");
  const std::string deck = "ring\n" + cards +
                           "VDD vdd 0 DC 3.3\n" INVERTER("n5", "n1") INVERTER("n1", "n2")
                           INVERTER("n2", "n3") INVERTER("n3", "n4") INVERTER("n4", "n5")
                           "C1 n1 0 10f\nC2 n2 0 10f\nC3 n3 0 10f\nC4 n4 0 10f\nC5 n5 0 10f\n"
                           ".ic v(n1)=0\n.tran 0.005n 8n 0 0.005n\n.end\n";
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(circuit.Build(deck), 0) << circuit.Messages();
  const int n1 = circuit.Node("n1");
  std::vector<double> t, v;
  kvtest::TransientOptions o;
  o.tstop = 8e-9, o.printStep = 0.005e-9, o.maxStep = 0.005e-9;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    t.push_back(time);
    v.push_back(kv::gEngine.Solution[size_t(n1)]);
  }), 0) << circuit.Messages();
  const auto ng = kvtest::RunNgspice(deck, {"v(n1)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  const double ours = PeriodOf(t, v, 1.65), theirs = PeriodOf(ng.columns[0], ng.columns[1], 1.65);
  ASSERT_GT(theirs, 0.0) << "the peer's ring did not oscillate";
  ASSERT_GT(ours, 0.0) << "the ring did not oscillate";
  EXPECT_NEAR(ours / theirs, 1.0, 0.01) << "periods " << ours << " and " << theirs;
}

INSTANTIATE_TEST_SUITE_P(CapMods, Bsim3Ring, ::testing::Values(0, 1, 2, 3));

// Gate and drain capacitances against gate bias from an AC run: devices at
// gate voltages from accumulation to strong inversion, each gate's and
// drain's current (through a sensing source, 1 V per uA) at 1 MHz; the
// imaginary part over omega is the capacitance, for every CAPMOD and charge
// partition, at a drain bias in saturation.
struct CapCase {
  int capMod;
  double xpart;
};
class Bsim3Capacitance : public ::testing::TestWithParam<CapCase> {};

TEST_P(Bsim3Capacitance, AgainstBiasMatchesNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const CapCase c = GetParam();
  char setting[64];
  kv::FormatC(setting, sizeof setting, "CAPMOD=%d XPART=%g", c.capMod, c.xpart);
  const std::string cards = CardsWith(setting);
  std::string deck = "gate capacitance\n" + cards + "VD d 0 DC 1.5\n";
  std::vector<std::string> probes;
  const int devices = 15;
  for (int k = 0; k < devices; ++k) {
    const double vg = -1.0 + 0.3 * k;
    const std::string i = std::to_string(k);
    char bias[32];
    kv::FormatC(bias, sizeof bias, "%g", vg);
    deck += "VG" + i + " g" + i + " 0 DC " + bias + " AC 1\nVS" + i + " g" + i + " gi" + i +
            " DC 0\nVDS" + i + " d di" + i + " DC 0\nM" + i + " di" + i + " gi" + i +
            " 0 0 NCH L=0.5u W=10u AD=8p AS=8p PD=21u PS=21u\nHG" + i + " ig" + i + " 0 VS" + i +
            " 1meg\nHD" + i + " id" + i + " 0 VDS" + i + " 1meg\n";
    probes.push_back("ig" + i);
    probes.push_back("id" + i);
  }
  deck += ".ac lin 1 1meg 1meg\n.end\n";
  // With every device's gate driven at once, each sensing source carries
  // only its own device's current (the other gates' sources are ideal).
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(circuit.Build(deck), 0) << circuit.Messages();
  std::vector<int> nodes;
  for (const auto& p : probes) nodes.push_back(circuit.Node(p));
  std::vector<std::complex<double>> ours;
  ASSERT_EQ(kvtest::RunAc({1e6}, [&](double) {
    for (int n : nodes) ours.push_back(kvtest::AcNodeVoltage(n));
  }), 0) << circuit.Messages();
  std::vector<std::string> vectors;
  for (const auto& p : probes) vectors.push_back("v(" + p + ")");
  const auto ng = kvtest::RunNgspice(deck, vectors);
  ASSERT_TRUE(ng.ok) << ng.log;
  const double omega = 2.0 * M_PI * 1e6;
  for (size_t i = 0; i < probes.size(); ++i) {
    // Capacitance in fF (1 V per uA: the imaginary part in uA... over omega).
    const double theirs = ng.columns[2 + 2 * i][0] / omega * 1e9;
    const double mine = ours[i].imag() / omega * 1e9;
    EXPECT_NEAR(mine, theirs, 1e-3 * std::max(1.0, std::fabs(theirs)))
        << probes[i] << " (fF), gate at " << -1.0 + 0.3 * double(i / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, Bsim3Capacitance,
                         ::testing::Values(CapCase{0, 0}, CapCase{0, 0.5}, CapCase{0, 1},
                                           CapCase{1, 0}, CapCase{1, 0.5}, CapCase{1, 1},
                                           CapCase{2, 0}, CapCase{2, 0.5}, CapCase{2, 1},
                                           CapCase{3, 0}, CapCase{3, 0.5}, CapCase{3, 1}),
                         [](const auto& info) {
                           return "capmod" + std::to_string(info.param.capMod) + "_xpart" +
                                  std::to_string(int(info.param.xpart * 10));
                         });

// The messages the preparation reports for a deck built at 27 degrees, and
// whether the run may start.
struct Prepared {
  int code = 0;
  std::vector<int> ids;
  std::vector<std::string> texts;
};
Prepared Prepare(const std::string& modelExtra, const std::string& geometry = "L=0.5u W=5u") {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  Prepared p;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) {
    p.ids.push_back(m.id);
    p.texts.push_back(m.text);
  });
  p.code = t.Build("checks\n.model NCH NMOS (LEVEL=8 TOX=7.6n " + modelExtra +
                   ")\nVD d 0 DC 1\nVG g 0 DC 1\nM1 d g 0 0 NCH " + geometry +
                   " AD=4p AS=4p PD=11u PS=11u\n.op\n.end\n");
  kv::SetEngineMessageHook(nullptr);
  return p;
}

// Each row: the model's extra parameters (or the geometry), the messages in
// their order, and whether the run stops. The range findings of NOFF,
// VOFFCV, MOIN and ACDE warn and let the run go on; errors stop it.
struct CheckCase {
  const char* extra;
  const char* geometry;
  std::vector<int> ids;
  bool stops;
};

TEST(Bsim3Checks, WarnOrStopAsTheTableSays) {
  const CheckCase kCases[] = {
      // A drawn width below twice WINT leaves no channel: the run stops.
      {"WINT=6e-8", "L=0.5u W=0.1u", {14549}, true},
      {"LINT=0.3u", "L=0.5u W=5u", {14548}, true},
      {"NOFF=0.05", "L=0.5u W=5u", {14553}, false},
      {"NOFF=5", "L=0.5u W=5u", {14554}, false},
      {"VOFFCV=0.6", "L=0.5u W=5u", {14556}, false},
      {"MOIN=30", "L=0.5u W=5u", {14558}, false},
      {"CAPMOD=3 ACDE=4", "L=0.5u W=5u", {14560}, false},
      {"CAPMOD=2 ACDE=4", "L=0.5u W=5u", {}, false},
      // Every finding is shown, in the table's order, before the run stops.
      {"DVT1=-1 DSUB=-0.5 PCLM=0", "L=0.5u W=5u", {14507, 14510, 14515}, true},
      {"PARAMCHK=1 A2=2", "L=0.5u W=5u", {14539}, false},
      {"PARAMCHK=0 A2=2", "L=0.5u W=5u", {}, false},
      {"PARAMCHK=1 A2=0.001 NFACTOR=-1", "L=0.5u W=5u", {14533, 14538}, false},
      {"NGATE=-1e20", "L=0.5u W=5u", {14401}, true},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(std::string(c.extra) + " " + c.geometry);
    const Prepared p = Prepare(c.extra, c.geometry);
    EXPECT_EQ(p.ids, c.ids);
    EXPECT_EQ(p.code != 0, c.stops) << p.code;
  }
}

TEST(Bsim3Checks, MessagesNameTheValue) {
  const Prepared p = Prepare("NOFF=5");
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0], "Noff = 5 is too large.");
  const Prepared w = Prepare("WINT=6e-8", "L=0.5u W=0.1u");
  ASSERT_EQ(w.texts.size(), 1u);
  EXPECT_EQ(w.texts[0], "The effective channel width is -2e-08. It must be positive.");
}

}  // namespace
