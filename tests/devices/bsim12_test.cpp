// BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) MOSFETs against ngspice's levels 4
// and 5 run on the same SPICE text: output and transfer families of both
// channel types at a short and a long geometry (the transfer curves also on
// a log scale, so the subthreshold law counts), inverter transfer and
// switching with a load, the gate capacitance against bias from an AC run
// and the bulk column (against the peer's charges where the bulk is forward
// biased);
// and what the load does beyond the published model: the small-signal load
// stamps every cell it reserved, the small-signal capacitances of a device
// whose drain and source are exchanged, the effective-geometry check (the
// terminal currents of an AC run are read through curves with the other
// device quantities).
//
// The cards are those of a 1.2 um, 5 V process as SPICE3-era extractions
// wrote them: effective lengths equal to the drawn ones (DL = DW = 0) and
// the binning of the parameters whose length and width terms both
// simulators name alike.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/peer_compare.h"
#include "mos_families.h"
#include "core/c_locale.h"
#include "devices/bsim12.h"
#include "engine/engine_messages.h"

namespace {

using kvtest::PeerCase;
using kvtest::PeerRun;

#define B1_CARDS_N0(n0n, n0p)                                                                     \
  ".model N1 NMOS (LEVEL=4 VFB=-0.85 PHI=0.78 K1=1.05 K2=0.06 ETA=0.004 LETA=0.01 X2E=-0.003 "    \
  "X3E=0.0008 MUZ=580 X2MZ=8 MUS=620 LMUS=-20 WMUS=10 X2MS=-4 X3MS=6 U0=0.055 X2U0=-0.006 U1=0.03 " \
  "LU1=0.08 X2U1=0.006 X3U1=0.002 N0=" n0n " NB=0.25 ND=0.04 TOX=0.025 VDD=5 XPART=1 CGDO=3e-10 "       \
  "CGSO=3e-10 CGBO=4e-10 JS=1e-4 PB=0.8 MJ=0.5 PBSW=0.8 MJSW=0.33 CJ=4e-4 CJSW=3e-10 DL=0 DW=0)\n"  \
  ".model P1 PMOS (LEVEL=4 VFB=-0.25 PHI=0.75 K1=0.55 K2=0.02 ETA=0.006 X2E=0.001 X3E=-0.0005 "    \
  "MUZ=200 X2MZ=4 MUS=230 X2MS=2 X3MS=-1 U0=0.12 X2U0=-0.01 U1=0.01 X2U1=0.001 X3U1=-0.001 N0=" n0p " " \
  "NB=0.1 ND=0.02 TOX=0.025 VDD=5 XPART=1 CGDO=3e-10 CGSO=3e-10 CGBO=4e-10 JS=1e-4 PB=0.8 MJ=0.5 "  \
  "PBSW=0.8 MJSW=0.33 CJ=5e-4 CJSW=3.5e-10 DL=0 DW=0)\n"

#define B1_CARDS B1_CARDS_N0("1.3", "1.4")
// (ngspice's level 4 splits the saturated channel charge 0/100 whatever
// XPART says: the cards give XPART=1, and the 40/60 split is checked in
// closed form below.)
// The published BSIM1 adds its subthreshold current (N0 < 200) in strong
// inversion too, where it steps by 4.5 Vt^2 betaZero within microvolts of
// vds = 0: a switched-on device at a rail never settles, in ngspice as
// here. The switching circuits use the cards without it.
#define B1_SWITCH_CARDS B1_CARDS_N0("200", "200")

// The gate steps of the output families and the drain voltages of the
// transfer families on the 5 V process.
#define ID_VDS_FAMILY(model, sign, bulk, geometry) \
  MOS_ID_VDS_FAMILY(model, sign, bulk, geometry, "1.2", "2", "3.5", "5")
#define ID_VGS_FAMILY(model, sign, bulk, geometry) MOS_ID_VGS_FAMILY(model, sign, bulk, geometry, "0.1", "5")
#define SHORT_N "L=1.2u W=10u AD=30p AS=30p PD=26u PS=26u"
#define LONG_N "L=4u W=20u AD=60p AS=60p PD=46u PS=46u"
#define SHORT_P "L=1.2u W=20u AD=60p AS=60p PD=46u PS=46u"
#define LONG_P "L=4u W=40u AD=120p AS=120p PD=86u PS=86u"

#define INVERTER(n, p, in, out)                                                             \
  "MP" out " " out " " in " vdd vdd " p " L=1.2u W=12u AD=36p AS=36p PD=30u PS=30u\n"      \
  "MN" out " " out " " in " 0 0 " n " L=1.2u W=6u AD=18p AS=18p PD=18u PS=18u\n"

#define RELTOL ".options reltol=1e-6\n"

const PeerCase kBsim1Cases[] = {
    {"n short Id-Vds with body bias", "idvds\n" RELTOL B1_CARDS
     ID_VDS_FAMILY("N1", "", "-2", SHORT_N) ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 5.0, 0.05, 2e-5},
    {"n long Id-Vds", "idvds\n" RELTOL B1_CARDS ID_VDS_FAMILY("N1", "", "0", LONG_N)
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 5.0, 0.05, 2e-5},
    // The p-channel families start at VDS = 0 as the n-channel ones do: the
    // current that subthreshold step adds changes sign at vds = 0 exactly,
    // and a sweep ending there arrives some 1e-14 V off it (the sum of its
    // steps), where a point predicted from the two before may settle on
    // the other side (both within any tolerance of the solve).
    {"p short Id-Vds", "idvds\n" RELTOL B1_CARDS ID_VDS_FAMILY("P1", "-", "1", SHORT_P)
     ".dc VDS 0 -5 -0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, -5.0, -0.05, 2e-5},
    {"p long Id-Vds", "idvds\n" RELTOL B1_CARDS ID_VDS_FAMILY("P1", "-", "0", LONG_P)
     ".dc VDS 0 -5 -0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, -5.0, -0.05, 2e-5},
    // In the subthreshold law the exponent reaches some 15 thermal voltages;
    // ngspice's newer Boltzmann constant and electron charge make its kT/q
    // larger by 1.3e-5, which moves log10 of the current by up to 1e-4.
    {"n short Id-Vgs log", "idvgs\n" RELTOL B1_CARDS ID_VGS_FAMILY("N1", "", "-2", SHORT_N)
     ".dc VGS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 5.0, 0.05, 2e-4, 0.0,
     true},
    {"n long Id-Vgs", "idvgs\n" RELTOL B1_CARDS ID_VGS_FAMILY("N1", "", "-2", LONG_N)
     ".dc VGS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 5.0, 0.05, 2e-5},
    {"p short Id-Vgs log", "idvgs\n" RELTOL B1_CARDS ID_VGS_FAMILY("P1", "-", "2", SHORT_P)
     ".dc VGS -5 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -5.0, 0.0, 0.05, 2e-4, 0.0,
     true},
    {"p long Id-Vgs", "idvgs\n" RELTOL B1_CARDS ID_VGS_FAMILY("P1", "-", "2", LONG_P)
     ".dc VGS -5 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -5.0, 0.0, 0.05, 2e-5},
    {"inverter transfer", "inverter\n" RELTOL B1_SWITCH_CARDS
     "VDD vdd 0 DC 5\nVIN in 0 DC 0\n" INVERTER("N1", "P1", "in", "out") ".dc VIN 0 5 0.01\n.end\n",
     nullptr, PeerRun::DcSweep, {"out"}, {27.0}, "VIN", 0.0, 5.0, 0.01, 1e-4},
    {"inverter chain with load capacitance", "chain\n" RELTOL B1_SWITCH_CARDS
     "VDD vdd 0 DC 5\nVIN in 0 PULSE(0 5 1n 0.2n 0.2n 5n 12n)\n" INVERTER("N1", "P1", "in", "n1")
     INVERTER("N1", "P1", "n1", "n2") INVERTER("N1", "P1", "n2", "n3")
     "C1 n1 0 50f\nC2 n2 0 50f\nC3 n3 0 200f\n.tran 0.02n 14n 0 0.02n\n.end\n",
     nullptr, PeerRun::Transient, {"n1", "n2", "n3"}, {27.0}, nullptr, 14e-9, 0.02e-9, 0.02e-9,
     2e-3},
};

class Bsim1Peer : public ::testing::TestWithParam<PeerCase> {};
// Below 1 nA (1 uV of the sensing) the curves are not compared.
TEST_P(Bsim1Peer, MatchesNgspice) { kvtest::CompareWithPeer(GetParam(), 1e-6); }
INSTANTIATE_TEST_SUITE_P(Circuits, Bsim1Peer, ::testing::ValuesIn(kBsim1Cases),
                         kvtest::PeerCaseName);

}  // namespace


namespace {

// Gate and drain capacitances against gate bias from an AC run: devices at
// gate voltages from accumulation to strong inversion, each gate's and
// drain's current (through a sensing source, 1 V per uA) at 1 MHz; the
// imaginary part over omega is the capacitance. The drain is biased in
// saturation, or (`drain` 0.3 V) in the linear region. With `bulk` the AC
// drive moves from the gates to the bulk, held at that bias, and the
// source currents are sensed too: the capacitances of the bulk column.
void ExpectCapacitancesMatchNgspice(const std::string& cards, const char* model, double drain,
                                    const char* peerCards = nullptr, const char* bulk = nullptr) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  char bias[32];
  kv::FormatC(bias, sizeof bias, "%g", drain);
  std::string body = std::string("VD d 0 DC ") + bias + "\n";
  if (bulk) body += std::string("VB b 0 DC ") + bulk + " AC 1\n";
  std::vector<std::string> probes;
  const int devices = 13;
  for (int k = 0; k < devices; ++k) {
    kv::FormatC(bias, sizeof bias, "%g", -1.5 + 0.5 * k);
    const std::string i = std::to_string(k);
    body += "VG" + i + " g" + i + " 0 DC " + bias + (bulk ? "" : " AC 1") + "\nVS" + i + " g" + i + " gi" + i +
            " DC 0\nVDS" + i + " d di" + i + " DC 0\nM" + i + " di" + i + " gi" + i +
            (bulk ? " si" + i + " b " : std::string(" 0 0 ")) + model +
            " L=2u W=20u AD=60p AS=60p PD=46u PS=46u\nHG" + i + " ig" + i + " 0 VS" + i +
            " 1meg\nHD" + i + " id" + i + " 0 VDS" + i + " 1meg\n";
    probes.push_back("ig" + i);
    probes.push_back("id" + i);
    if (bulk) {
      body += "VSS" + i + " si" + i + " 0 DC 0\nHS" + i + " is" + i + " 0 VSS" + i + " 1meg\n";
      probes.push_back("is" + i);
    }
  }
  body += ".ac lin 1 1meg 1meg\n.end\n";
  const std::string deck = "gate capacitance\n" + cards + body;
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
  const auto ng =
      kvtest::RunNgspice(peerCards ? "gate capacitance\n" + std::string(peerCards) + body : deck, vectors);
  ASSERT_TRUE(ng.ok) << ng.log;
  const double omega = 2.0 * M_PI * 1e6;
  for (size_t i = 0; i < probes.size(); ++i) {
    const double theirs = ng.columns[2 + 2 * i][0] / omega * 1e9;  // fF
    const double mine = ours[i].imag() / omega * 1e9;
    EXPECT_NEAR(mine, theirs, 1e-3 * std::max(1.0, std::fabs(theirs)))
        << probes[i] << " (fF), gate at " << -1.5 + 0.5 * double(i / (bulk ? 3 : 2));
  }
}

// The bulk column with the bulk reverse- and forward-biased (BSIM1 holds its
// body term at phi in forward bias, in the peer as here).
TEST(Bsim1Capacitance, BulkColumnMatchesNgspice) {
  for (double drain : {3.0, 0.3}) {
    SCOPED_TRACE(drain);
    ExpectCapacitancesMatchNgspice(B1_CARDS, "N1", drain, nullptr, "-2");
    ExpectCapacitancesMatchNgspice(B1_CARDS, "P1", -drain, nullptr, "2");
    ExpectCapacitancesMatchNgspice(B1_CARDS, "N1", drain, nullptr, "0.4");
    ExpectCapacitancesMatchNgspice(B1_CARDS, "P1", -drain, nullptr, "-0.4");
  }
}

TEST(Bsim1Capacitance, AgainstBiasMatchesNgspice) {
  for (double drain : {3.0, 0.3}) {
    SCOPED_TRACE(drain);
    ExpectCapacitancesMatchNgspice(B1_CARDS, "N1", drain);
    ExpectCapacitancesMatchNgspice(B1_CARDS, "P1", -drain);
  }
}

}  // namespace

namespace {

// One NMOS of the cards with its gate and drain (or source) currents
// sensed, 1 V per uA, at 1 MHz; returns the gate and the two channel
// terminals' complex currents and leaves the circuit built for a look at
// the device.
struct AcCurrents {
  std::complex<double> gate, drain, source;
};
AcCurrents RunOneDevice(kvtest::TextCircuit& circuit, const std::string& cards, const char* model,
                        const char* vg, const char* vd, const char* vs) {
  const std::string deck = "one device\n" + cards + "VG g 0 DC " + vg + " AC 1\nVD d 0 DC " + vd +
                           "\nVS s 0 DC " + vs + "\nVSG g gi DC 0\nVSD d di DC 0\nVSS s si DC 0\n" +
                           "M1 di gi si 0 " + model + " L=2u W=20u AD=60p AS=60p PD=46u PS=46u\n" +
                           "HG ig 0 VSG 1meg\nHD id 0 VSD 1meg\nHS is 0 VSS 1meg\n.end\n";
  kv::ResetSimOptions();
  EXPECT_EQ(circuit.Build(deck), 0) << circuit.Messages();
  AcCurrents out;
  EXPECT_EQ(kvtest::RunAc({1e6}, [&](double) {
    out.gate = kvtest::AcNodeVoltage(circuit.Node("ig")) * 1e-6;
    out.drain = kvtest::AcNodeVoltage(circuit.Node("id")) * 1e-6;
    out.source = kvtest::AcNodeVoltage(circuit.Node("is")) * 1e-6;
  }), 0) << circuit.Messages();
  return out;
}

constexpr double kOmega = 2.0 * M_PI * 1e6;
// The cards' oxide capacitance (F/m^2 from TOX = 0.025 um) and overlaps.
constexpr double kCox = 3.453e-13 / (0.025 * 1e-4) * 1e4;
constexpr double kCgdo = 3e-10, kW = 20e-6, kL = 2e-6;

// In saturation the 40/60 split (XPART < 1) gives the drain the charge
// -4/15 WL Cox (Vgs - Vth): its capacitance to the gate is -4/15 WL Cox
// beside the overlap; the 0/100 split gives it none.
TEST(Bsim1Charges, SaturatedDrainChargeSplitsByXpart) {
  const struct {
    const char* xpart;
    double channelShare;
  } cases[] = {{"1", 0.0}, {"0", -4.0 / 15.0}, {"0.5", -4.0 / 15.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xpart);
    std::string cards = B1_CARDS;
    cards.replace(cards.find("XPART=1"), 7, std::string("XPART=") + c.xpart);
    kvtest::TextCircuit circuit;
    const AcCurrents i = RunOneDevice(circuit, cards, "N1", "3", "5", "0");
    const double cdg = i.drain.imag() / kOmega;  // dQd/dVg: the current into the drain
    const double expected = -(kCgdo * kW) + c.channelShare * kW * kL * kCox;
    EXPECT_NEAR(cdg, expected, 1e-3 * std::fabs(expected)) << "drain-gate capacitance";
  }
}

// A device whose drain and source are exchanged by the bias (vds < 0) is
// evaluated with the roles swapped; its small-signal currents are those of
// the mirrored bias: gate alike, the drain's current the source's.
TEST(Bsim1Charges, ReversedDeviceMirrorsItsCapacitances) {
  kvtest::TextCircuit forward, reversed;
  const AcCurrents a = RunOneDevice(forward, B1_CARDS, "N1", "2", "0.5", "0");
  const AcCurrents b = RunOneDevice(reversed, B1_CARDS, "N1", "2", "0", "0.5");
  auto* m = reversed.Part<kv::Bsim12Record>(kv::MosfetList, "M1");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode, -1.0);
  const auto near = [](std::complex<double> x, std::complex<double> y) {
    return std::abs(x - y) <= 1e-6 * std::max(std::abs(x), std::abs(y)) + 1e-15;
  };
  EXPECT_TRUE(near(b.gate, a.gate)) << b.gate << " vs " << a.gate;
  EXPECT_TRUE(near(b.drain, a.source)) << b.drain << " vs " << a.source;
  EXPECT_TRUE(near(b.source, a.drain)) << b.source << " vs " << a.drain;
}

// A width or length that the DW and DL terms leave non-positive stops the
// run with the geometry's message instead of evaluating the device.
TEST(Bsim1Geometry, NonPositiveEffectiveSizeStopsTheRun) {
  const struct {
    const char* change;
    int id;
  } cases[] = {{"DW=25", 14549}, {"DL=2", 14548}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    std::string cards = B1_CARDS;
    cards.replace(cards.find("DL=0 DW=0"), 9, c.change);
    kv::ResetSimOptions();
    kvtest::TextCircuit circuit;
    std::vector<kv::EngineMessage> messages;
    kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { messages.push_back(m); });
    // The build prepares the devices for the run at its temperature.
    const int rc = circuit.Build("geometry\n" + cards +
                                 "VD d 0 5\nVG g 0 3\nM1 d g 0 0 N1 L=2u W=20u\n.op\n.end\n");
    kv::SetEngineMessageHook(nullptr);
    EXPECT_EQ(rc, kv::kMsgAlreadyReported);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].id, c.id);
  }
}

}  // namespace

// BSIM2 (LEVEL 5). ngspice's level 5 takes its thermal voltage from a TEMP
// parameter of the card (27 when absent), counts 273 K for 0 degrees
// Celsius and ignores the circuit temperature; ours is kT/q at the
// operating temperature with 273.15 K. At 27 degrees its kT/q is smaller
// by 5e-4, which in weak inversion (some ten thermal voltages of drive)
// moves the current by 0.5 %. The peer's cards carry TEMP=27.15, so both
// work at 300.15 K.
// Our evaluation passes the effective gate drive through the mobility
// reduction (UA, UB) and velocity saturation (U1) in every region; the weak-
// inversion current of ngspice's level 5 does not see them (its current
// there is the same with UA0 = U10 = 0), so below threshold it is higher by
// (1 + Ua Vgeff + Ub Vgeff^2) times the saturation factor K, a few tenths of
// a percent near VGLOW. The log-scale transfer curves use cards without
// those terms; the other curves keep them.
#define B2_FIELD_N "UA0=0.15 UAB=0.01 UB0=0.02 UBB=0 U10=0.1 U1B=0.01 "
#define B2_FIELD_P "UA0=0.1 UAB=0.005 UB0=0.01 UBB=0 U10=0.05 U1B=0.005 "
#define B2_NO_FIELD "UA0=0 UAB=0 UB0=0 UBB=0 U10=0 U1B=0 "
#define B2_CARDS_T(nField, pField, temp)                                                         \
  ".model N2 NMOS (LEVEL=5 VFB=-0.9 PHI=0.8 K1=0.9 K2=0.05 ETA0=0.005 ETAB=-0.002 MU0=500 "      \
  "MU0B=2 MUS0=600 LMUS0=-50 MUSB=5 MU20=2.2 MU2B=0 MU2G=0 MU30=8 MU3B=-0.5 MU3G=-1 MU40=-1 "     \
  "MU4B=0 MU4G=0.1 " nField "U1D=0.3 N0=1.3 NB=0.2 "                                              \
  "ND=0.02 VOF0=1.5 VOFB=-0.1 VOFD=-0.05 AI0=2 AIB=0 BI0=30 BIB=0 VGHIGH=0.15 VGLOW=-0.12 "        \
  "TOX=0.02 VDD=5 VGG=5 VBB=-5 XPART=0 CGDO=3e-10 CGSO=3e-10 CGBO=4e-10 JS=1e-4 PB=0.8 MJ=0.5 "    \
  "PBSW=0.8 MJSW=0.33 CJ=4e-4 CJSW=3e-10 DL=0 DW=0" temp ")\n"                                    \
  ".model P2 PMOS (LEVEL=5 VFB=-0.3 PHI=0.75 K1=0.55 K2=0.02 ETA0=0.006 ETAB=-0.001 MU0=200 "     \
  "MU0B=1 MUS0=240 MUSB=2 MU20=2 MU2B=0 MU2G=0 MU30=4 MU3B=-0.2 MU3G=-0.5 MU40=-0.5 MU4B=0 "       \
  "MU4G=0.05 " pField "U1D=0.2 N0=1.4 NB=0.1 ND=0.02 "                                          \
  "VOF0=1.2 VOFB=-0.05 VOFD=-0.03 AI0=1 AIB=0 BI0=25 BIB=0 VGHIGH=0.15 VGLOW=-0.12 TOX=0.02 "      \
  "VDD=5 VGG=5 VBB=-5 XPART=0 CGDO=3e-10 CGSO=3e-10 CGBO=4e-10 JS=1e-4 PB=0.8 MJ=0.5 PBSW=0.8 "    \
  "MJSW=0.33 CJ=5e-4 CJSW=3.5e-10 DL=0 DW=0" temp ")\n"
#define B2_CARDS B2_CARDS_T(B2_FIELD_N, B2_FIELD_P, "")
#define B2_PEER_CARDS B2_CARDS_T(B2_FIELD_N, B2_FIELD_P, " TEMP=27.15")
// Our deck and the peer's, alike but for the cards.
#define B2_DECKS(title, body) title "\n" RELTOL B2_CARDS body, title "\n" RELTOL B2_PEER_CARDS body
#define B2_WEAK_DECKS(title, body)                                                     \
  title "\n" RELTOL B2_CARDS_T(B2_NO_FIELD, B2_NO_FIELD, "") body,                    \
      title "\n" RELTOL B2_CARDS_T(B2_NO_FIELD, B2_NO_FIELD, " TEMP=27.15") body

namespace {
const PeerCase kBsim2Cases[] = {
    {"n short Id-Vds with body bias",
     B2_DECKS("idvds", ID_VDS_FAMILY("N2", "", "-2", SHORT_N) ".dc VDS 0 5 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 5.0, 0.05, 2e-5},
    {"n long Id-Vds",
     B2_DECKS("idvds", ID_VDS_FAMILY("N2", "", "0", LONG_N) ".dc VDS 0 5 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 5.0, 0.05, 2e-5},
    {"p short Id-Vds",
     B2_DECKS("idvds", ID_VDS_FAMILY("P2", "-", "1", SHORT_P) ".dc VDS -5 0 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -5.0, 0.0, 0.05, 2e-5},
    {"p long Id-Vds",
     B2_DECKS("idvds", ID_VDS_FAMILY("P2", "-", "0", LONG_P) ".dc VDS -5 0 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -5.0, 0.0, 0.05, 2e-5},
    {"n short Id-Vgs log",
     B2_WEAK_DECKS("idvgs", ID_VGS_FAMILY("N2", "", "-2", SHORT_N) ".dc VGS 0 5 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 5.0, 0.05, 2e-4, 0.0, true},
    {"n long Id-Vgs",
     B2_DECKS("idvgs", ID_VGS_FAMILY("N2", "", "-2", LONG_N) ".dc VGS 0 5 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 5.0, 0.05, 2e-5},
    {"p short Id-Vgs log",
     B2_WEAK_DECKS("idvgs", ID_VGS_FAMILY("P2", "-", "2", SHORT_P) ".dc VGS -5 0 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -5.0, 0.0, 0.05, 2e-4, 0.0, true},
    {"p long Id-Vgs",
     B2_DECKS("idvgs", ID_VGS_FAMILY("P2", "-", "2", LONG_P) ".dc VGS -5 0 0.05\n.end\n"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", -5.0, 0.0, 0.05, 2e-5},
    {"inverter transfer",
     B2_DECKS("inverter", "VDD vdd 0 DC 5\nVIN in 0 DC 0\n" INVERTER("N2", "P2", "in", "out")
              ".dc VIN 0 5 0.01\n.end\n"),
     PeerRun::DcSweep, {"out"}, {27.0}, "VIN", 0.0, 5.0, 0.01, 1e-4},
    {"inverter chain with load capacitance",
     B2_DECKS("chain", "VDD vdd 0 DC 5\nVIN in 0 PULSE(0 5 1n 0.2n 0.2n 5n 12n)\n"
              INVERTER("N2", "P2", "in", "n1") INVERTER("N2", "P2", "n1", "n2")
              INVERTER("N2", "P2", "n2", "n3")
              "C1 n1 0 50f\nC2 n2 0 50f\nC3 n3 0 200f\n.tran 0.02n 14n 0 0.02n\n.end\n"),
     PeerRun::Transient, {"n1", "n2", "n3"}, {27.0}, nullptr, 14e-9, 0.02e-9, 0.02e-9, 2e-3},
};
class Bsim2Peer : public ::testing::TestWithParam<PeerCase> {};
TEST_P(Bsim2Peer, MatchesNgspice) { kvtest::CompareWithPeer(GetParam(), 1e-6); }
INSTANTIATE_TEST_SUITE_P(Circuits, Bsim2Peer, ::testing::ValuesIn(kBsim2Cases),
                         kvtest::PeerCaseName);

TEST(Bsim2Capacitance, AgainstBiasMatchesNgspice) {
  for (double drain : {3.0, 0.3}) {
    SCOPED_TRACE(drain);
    ExpectCapacitancesMatchNgspice(B2_CARDS, "N2", drain, B2_PEER_CARDS);
    ExpectCapacitancesMatchNgspice(B2_CARDS, "P2", -drain, B2_PEER_CARDS);
  }
}

// The bulk column (gate, drain and source currents of an AC drive on the
// bulk) with the bulk reverse-biased.
TEST(Bsim2Capacitance, BulkColumnMatchesNgspice) {
  for (double drain : {3.0, 0.3}) {
    SCOPED_TRACE(drain);
    ExpectCapacitancesMatchNgspice(B2_CARDS, "N2", drain, B2_PEER_CARDS, "-2");
    ExpectCapacitancesMatchNgspice(B2_CARDS, "P2", -drain, B2_PEER_CARDS, "2");
  }
}

// At a bulk bias of -4 V the velocity-saturation term U1 = U10 + U1B vbs
// of these cards is negative: the saturation voltage, at which the channel
// charge saturates with the current, rises above Vgeff / Aa.
#define B2_U1_NEGATIVE_N "UA0=0.15 UAB=0.01 UB0=0.02 UBB=0 U10=0.1 U1B=0.06 "
#define B2_U1_NEGATIVE_P "UA0=0.1 UAB=0.005 UB0=0.01 UBB=0 U10=0.05 U1B=0.03 "
TEST(Bsim2Capacitance, BulkColumnWithNegativeVelocitySaturationMatchesNgspice) {
  for (double drain : {3.0, 0.3}) {
    SCOPED_TRACE(drain);
    ExpectCapacitancesMatchNgspice(B2_CARDS_T(B2_U1_NEGATIVE_N, B2_U1_NEGATIVE_P, ""), "N2", drain,
                                   B2_CARDS_T(B2_U1_NEGATIVE_N, B2_U1_NEGATIVE_P, " TEMP=27.15"), "-4");
    ExpectCapacitancesMatchNgspice(B2_CARDS_T(B2_U1_NEGATIVE_N, B2_U1_NEGATIVE_P, ""), "P2", -drain,
                                   B2_CARDS_T(B2_U1_NEGATIVE_N, B2_U1_NEGATIVE_P, " TEMP=27.15"), "4");
  }
}

// With the bulk forward-biased the body term Vpb = phi^2 / (phi + vbs) of
// the threshold is a rational continuation, whose slope against vbs is
// -phi^2 / (phi + vbs)^2 rather than -1. Our capacitances are the
// derivatives of the charges the transient integrates. ngspice's level 5
// AC capacitances take the K2 Vpb term's slope as -1 there, so its bulk
// column differs from the derivatives of its own charges by K2 (1 - phi^2 /
// (phi + vbs)^2) in the threshold's slope: 0.009 CoxWL at the gate and
// 0.007 CoxWL at the drain of a saturated device of these cards. The peer's
// charges are read through its transient instead: two devices whose bulks
// ramp through the bias at two rates, each terminal's current the sum of
// the DC current at that bias and the capacitance times the rate, so the
// difference of the two currents over the difference of the rates is the
// capacitance.
TEST(Bsim2Capacitance, ForwardBiasedBulkColumnIsTheDerivativeOfTheCharges) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const struct {
    const char* model;
    double sign;
  } kinds[] = {{"N2", 1.0}, {"P2", -1.0}};
  const double gates[] = {0.0, 0.5, 3.0}, drains[] = {3.0, 0.3};
  constexpr double kBulk = 0.4, kRamp = 0.01, kTime = 10e-9;  // the bulk ramps kBulk -+ kRamp over kTime
  constexpr double kRates[] = {2 * kRamp / kTime, kRamp / kTime};
  for (const auto& kind : kinds) {
    for (double drain : drains) {
      std::string ours, peer;  // our AC deck, the peer's ramps
      std::vector<std::string> currents;
      char line[256];
      kv::FormatC(line, sizeof line, "VD d 0 DC %g\nVB b 0 DC %g AC 1\n", kind.sign * drain, kind.sign * kBulk);
      ours += line;
      kv::FormatC(line, sizeof line, "VD d 0 DC %g\nVB0 b0 0 PWL(0 %g %g %g)\nVB1 b1 0 PWL(0 %g %g %g)\n",
                  kind.sign * drain, kind.sign * (kBulk - kRamp), kTime, kind.sign * (kBulk + kRamp),
                  kind.sign * (kBulk - kRamp / 2), kTime, kind.sign * (kBulk + kRamp / 2));
      peer += line;
      for (size_t k = 0; k < std::size(gates); ++k) {
        for (int ramp = -1; ramp < 2; ++ramp) {
          const std::string i = std::to_string(k) + (ramp < 0 ? "" : "r" + std::to_string(ramp));
          const std::string bulk = ramp < 0 ? "b" : "b" + std::to_string(ramp);
          kv::FormatC(line, sizeof line, "VG%s g%s 0 DC %g\n", i.c_str(), i.c_str(), kind.sign * gates[k]);
          std::string device = line;
          device += "VSG" + i + " g" + i + " gi" + i + " DC 0\nVSD" + i + " d di" + i + " DC 0\nVSS" + i + " si" +
                    i + " 0 DC 0\nM" + i + " di" + i + " gi" + i + " si" + i + " " + bulk + " " + kind.model +
                    " L=2u W=20u AD=60p AS=60p PD=46u PS=46u\n";
          if (ramp < 0) {
            ours += device + "HG" + i + " ig" + i + " 0 VSG" + i + " 1meg\nHD" + i + " id" + i + " 0 VSD" + i +
                    " 1meg\nHS" + i + " is" + i + " 0 VSS" + i + " 1meg\n";
          } else {
            peer += device;
            for (const char* t : {"VSG", "VSD", "VSS"}) currents.push_back("i(" + std::string(t) + i + ")");
          }
        }
      }
      kv::ResetSimOptions();
      kvtest::TextCircuit circuit;
      ASSERT_EQ(circuit.Build("bulk column\n" B2_CARDS + ours + ".ac lin 1 1meg 1meg\n.end\n"), 0)
          << circuit.Messages();
      std::vector<int> nodes;
      for (size_t k = 0; k < std::size(gates); ++k)
        for (const char* t : {"ig", "id", "is"}) nodes.push_back(circuit.Node(t + std::to_string(k)));
      std::vector<double> mine;
      ASSERT_EQ(kvtest::RunAc({1e6}, [&](double) {
        for (int n : nodes) mine.push_back(kvtest::AcNodeVoltage(n).imag() * 1e-6 / (2.0 * M_PI * 1e6));
      }), 0) << circuit.Messages();
      kv::FormatC(line, sizeof line, ".options reltol=1e-6 abstol=1e-18 chgtol=1e-22\n.tran %g %g 0 %g\n.end\n",
                  kTime / 200, kTime, kTime / 200);
      const auto ng = kvtest::RunNgspice("bulk column\n" B2_PEER_CARDS + peer + line, currents);
      ASSERT_TRUE(ng.ok) << ng.log;
      for (size_t k = 0; k < std::size(gates); ++k) {
        for (size_t t = 0; t < 3; ++t) {
          const auto at = [&](int ramp) {
            return kvtest::Interpolate(ng.columns[0], ng.columns[1 + 6 * k + 3 * size_t(ramp) + t], kTime / 2);
          };
          // Both ramps pass the bias together; the bulk's sign turns the rate's.
          const double theirs = (at(0) - at(1)) / (kind.sign * (kRates[0] - kRates[1]));
          EXPECT_NEAR(mine[3 * k + t] * 1e15, theirs * 1e15, 5e-3)
              << kind.model << " drain " << drain << " gate " << gates[k] << " terminal " << "gds"[t] << " (fF)";
        }
      }
    }
  }
}

}  // namespace


namespace {

// Negative XPART values turn BSIM2's drain current into a diagnostic
// output, which a current probe on the device shows (the charges, given in
// pC and pF, are computed even in a DC sweep from XPART = -5 down). The N2
// device of the cards, saturated (VD = 3 V) at VG = 2 V: gm and gds against
// the slopes of its drain current with the diagnostic off (XPART = 0), and
// the long-channel capacitances of the saturated channel in closed form:
// cgg = 2/3 CoxWL, cdg = -0.4 cgg, cbg = 0 (the bulk keeps its charge at
// threshold) and cgd = ETA0 CoxWL / 3, the drain reaching the channel
// charge only through the threshold's barrier lowering.
TEST(Bsim2Diagnostics, NegativeXpartShowsTheSelectedQuantityAsTheDrainCurrent) {
  const auto drainCurrents = [](int xpart, const char* swept, double from, double to, double step) {
    std::string cards = B2_CARDS;
    cards.replace(cards.find("XPART=0 "), 8, "XPART=" + std::to_string(xpart) + " ");
    kv::ResetSimOptions();
    kvtest::TextCircuit circuit;
    std::vector<double> ids;
    EXPECT_EQ(circuit.Build("diagnostics\n.options reltol=1e-6\n" + cards +
                            "VD d 0 DC 3\nVG g 0 DC 2\nVSD d di DC 0\nHD id 0 VSD 1\n"
                            "M1 di g 0 0 N2 L=2u W=20u AD=60p AS=60p PD=46u PS=46u\n.end\n"),
              0)
        << circuit.Messages();
    EXPECT_EQ(kvtest::RunDcSweep(circuit.circuit(), swept, from, to, step,
                                 [&](double) { ids.push_back(circuit.Voltage("id")); }),
              0)
        << circuit.Messages();
    return ids;
  };
  constexpr double h = 1e-3;
  const auto byGate = drainCurrents(0, "VG", 2.0 - h, 2.0 + h, h);
  const auto byDrain = drainCurrents(0, "VD", 3.0 - h, 3.0 + h, h);
  ASSERT_EQ(byGate.size(), 3u);
  ASSERT_EQ(byDrain.size(), 3u);
  const double gm = (byGate[2] - byGate[0]) / (2 * h), gds = (byDrain[2] - byDrain[0]) / (2 * h);
  const double coxWL = 3.453e-11 / 0.02e-6 * 20e-6 * 2e-6 * 1e12;  // pF, TOX in um
  const struct {
    int xpart;
    double expected, tolerance;
  } cases[] = {
      {-2, gm, 1e-4 * gm},                      // gm
      {-3, gds, 1e-3 * gds},                    // gds
      {-4, 1.0 / gds, 1e-3 / gds},              // 1 / gds
      {-10, 2.0 / 3.0 * coxWL, 1e-3 * coxWL},   // cgg
      {-11, 0.005 / 3.0 * coxWL, 1e-6 * coxWL},  // cgd
      {-14, 0.0, 1e-6 * coxWL},                 // cbg
      {-18, -0.4 * 2.0 / 3.0 * coxWL, 1e-3 * coxWL},  // cdg
  };
  for (const auto& c : cases) {
    const auto id = drainCurrents(c.xpart, "VD", 3.0, 3.0, 1.0);
    ASSERT_EQ(id.size(), 1u);
    EXPECT_NEAR(id[0], c.expected, c.tolerance) << "XPART=" << c.xpart;
  }
}

// A sweep whose points all fail to converge (two iterations allowed) skips
// them and ends as a failure: nothing stored, no hang.
TEST(Bsim2Sweep, UnconvergedPointsAreSkipped) {
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(circuit.Build("unconverged\n.options itl2=2\n" B2_CARDS
                          "VDD vdd 0 DC 5\nVIN in 0 DC 0\n" INVERTER("N2", "P2", "in", "out")
                          ".dc VIN 0 5 0.5\n.end\n"),
            0)
      << circuit.Messages();
  int points = 0;
  EXPECT_EQ(kvtest::RunDcSweep(circuit.circuit(), "VIN", 0.0, 5.0, 0.5, [&](double) { ++points; }), 15055);
  EXPECT_EQ(points, 0);
}

}  // namespace
