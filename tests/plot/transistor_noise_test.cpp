// The noise of amplifiers of every transistor family against ngspice's
// .noise on the same circuit, at 27 and at 100 degrees: the thermal noise
// of the series resistances and of the channels, the shot noise of the
// bipolar currents and the flicker noise of KF and AF.
//
// A device's noise is that of its own temperature. A model's T_ABS puts a
// device at 100 degrees in a run at 27; with every resistor at 100 by its
// own model too, the whole circuit is the one ngspice runs at .TEMP 100.
// (ngspice's resistance noise takes the circuit's temperature whatever the
// device's, so the peer is run at 100 throughout.)
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

// A circuit whose resistors are written "R... {R} value" and whose
// transistor models end in "{T})": at 27 degrees both are blank, a hot
// device takes T_ABS=100 and a hot resistor the model RH at 100.
struct NoiseCase {
  const char* name;
  const char* circuit;
  const char* noise;  // the .noise statement without its sweep
  // ngspice's circuit, where it is written apart: its MESFET is NMF and
  // has no gate resistance.
  const char* peerCircuit = nullptr;
};

void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

std::string Fill(std::string text, const std::string& r, const std::string& t) {
  for (size_t at; (at = text.find("{R}")) != std::string::npos;) text.replace(at, 3, r);
  for (size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, t);
  return text;
}

const NoiseCase kCases[] = {
    {"bjt",
     "ce stage\nVCC vcc 0 12\nVIN in 0 DC 0 AC 1\nRS in b1 {R} 5k\nC1 b1 b 10u\nRB1 vcc b {R} 82k\n"
     "RB2 b 0 {R} 15k\nRC vcc c {R} 6.8k\nRE e 0 {R} 1.2k\nCE e 0 220u\nQ1 c b e qn\n"
     ".model qn npn(is=2e-15 bf=150 br=3 vaf=70 ikf=20m rb=3k re=2 rc=20 cje=8p cjc=4p xcjc=0.6 "
     "tf=0.4n kf=2e-15 af=1.3{T})\n",
     ".noise v(c) VIN"},
    {"jfet",
     "jfet stage\nVDD vdd 0 20\nVIN in 0 DC 0 AC 1\nRSIG in g1 {R} 2k\nC1 g1 g 1u\nRG g 0 {R} 2meg\n"
     "RD vdd d {R} 3.3k\nRS s 0 {R} 680\nCS s 0 100u\nJ1 d g s jn 1.5\nCL d 0 5p\n"
     ".model jn njf(vto=-2.5 beta=0.8m lambda=0.015 is=2e-14 rd=40 rs=25 cgs=4p cgd=2p pb=0.9 "
     "kf=3e-17 af=1.4{T})\n",
     ".noise v(d) VIN"},
    // The peer's MOSFET flicker noise has another form than any NLEV
    // (AcRun.MosfetFlickerNoiseByNlev checks ours): no KF here. The drain
    // and source resistances are the sheet resistance's.
    {"mosfet level 1",
     "mos stage\nVDD vdd 0 5\nVIN in 0 DC 0 AC 1\nRSIG in g1 {R} 50k\nC1 g1 g 1u\nR1 vdd g {R} 1.2meg\n"
     "R2 g 0 {R} 500k\nRD vdd d {R} 12k\nRSS s 0 {R} 1k\nCS s 0 47u\n"
     "M1 d g s 0 nm L=3u W=30u AD=90p AS=90p PD=36u PS=36u NRD=20 NRS=20\n"
     ".model nm nmos(level=1 vto=0.75 kp=60u gamma=0.5 phi=0.65 lambda=0.03 tox=25n rsh=30 cj=0.35m mjsw=0.33 "
     "cjsw=0.4n pb=0.85 cgso=0.4n cgdo=0.4n{T})\n",
     ".noise v(d) VIN"},
    {"mosfet level 2",
     "mos2 stage\nVDD vdd 0 5\nVIN in 0 DC 0 AC 1\nRSIG in g1 {R} 50k\nC1 g1 g 1u\nR1 vdd g {R} 1.2meg\n"
     "R2 g 0 {R} 500k\nRD vdd d {R} 12k\nRSS s 0 {R} 1k\nCS s 0 47u\n"
     "M1 d g s 0 nm L=3u W=30u AD=90p AS=90p PD=36u PS=36u NRD=20 NRS=20\n"
     ".model nm nmos(level=2 vto=0.75 kp=60u gamma=0.5 phi=0.65 tox=25n nsub=1e16 uo=600 ucrit=1e4 "
     "uexp=0.1 vmax=5e4 neff=1 xj=0.3u ld=0.2u rsh=30 cj=0.35m cjsw=0.4n pb=0.85 cgso=0.4n cgdo=0.4n{T})\n",
     ".noise v(d) VIN"},
    // The gate resistance RG is as noisy as a resistor in the gate lead.
    {"gaasfet",
     "mesfet stage\nVDD vdd 0 6\nVIN in 0 DC -0.5 AC 1\nRG in g {R} 10\nRD vdd d {R} 1k\nZ1 d g 0 zm\n"
     ".model zm gasfet(level=2 vto=-1.5 beta=10m b=0.3 alpha=2 lambda=0.05 rg=40 rd=5 rs=4 kf=1e-14 af=1.1{T})\n",
     ".noise v(d) VIN",
     "mesfet stage\nVDD vdd 0 6\nVIN in 0 DC -0.5 AC 1\nRG in g {R} 10\nRGX g gx {R} 40\nRD vdd d {R} 1k\n"
     "Z1 d gx 0 zm\n.model zm nmf(level=1 vto=-1.5 beta=10m b=0.3 alpha=2 lambda=0.05 rd=5 rs=4 kf=1e-14 af=1.1)\n"},
};

struct Curves {
  std::vector<double> f, out, in;
};

Curves Ours(const std::string& deck, const NoiseCase& c) {
  const auto r = RunDeck(deck + c.noise + "\n.ac dec 5 1 1g\n.plot noise onoise inoise\n.end\n", 1, "amp.cir");
  EXPECT_EQ(r.code, 0) << r.messages;
  if (r.curves.size() != 2) return {};
  return {r.X(0), r.Y(0), r.Y(1)};
}

Curves Peer(const std::string& deck, const NoiseCase& c) {
  const auto ng = kvtest::RunNgspice(deck + c.noise + " dec 5 1 1g\n.end\n",
                                     {"noise1.onoise_spectrum", "noise1.inoise_spectrum"});
  EXPECT_TRUE(ng.ok) << ng.log;
  if (ng.columns.size() != 3) return {};
  return {ng.columns[0], ng.columns[1], ng.columns[2]};
}

void ExpectSame(const Curves& ours, const Curves& peer, double tolerance) {
  ASSERT_EQ(ours.f.size(), 46u);
  ASSERT_FALSE(peer.f.empty());
  for (size_t i = 0; i < ours.f.size(); ++i) {
    const double f = ours.f[i];
    EXPECT_NEAR(ours.out[i], kvtest::Interpolate(peer.f, peer.out, f), tolerance * ours.out[i]) << f;
    EXPECT_NEAR(ours.in[i], kvtest::Interpolate(peer.f, peer.in, f), tolerance * ours.in[i]) << f;
  }
}

class TransistorNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(TransistorNoise, MatchesNgspiceAt27And100Degrees) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const NoiseCase& c = GetParam();
  const std::string cool = Fill(c.circuit, "", "");
  const std::string peer = Fill(c.peerCircuit ? c.peerCircuit : c.circuit, "", "");
  for (const char* temperature : {"27", "100"}) {
    SCOPED_TRACE(temperature);
    const std::string at = std::string(".temp ") + temperature + "\n";
    ExpectSame(Ours(cool + at, c), Peer(peer + at, c), 2e-3);
  }
}

TEST_P(TransistorNoise, DeviceNoiseIsAtItsOwnTemperature) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const NoiseCase& c = GetParam();
  const std::string hot = Fill(c.circuit, "RH ", " T_ABS=100") + ".model RH RES(T_ABS=100)\n";
  ExpectSame(Ours(hot, c), Peer(Fill(c.peerCircuit ? c.peerCircuit : c.circuit, "", "") + ".temp 100\n", c), 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Amplifiers, TransistorNoise, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (ch == ' ') ch = '_';
  return n;
});

}  // namespace

// The channel noise of a MOSFET of every level by the model's NLEV: a
// common-source stage driven at its gate into 10k, without series
// resistances. Its output noise density is (8kT/3 gm + flicker + 4kT/RD)
// |Zout|^2, with gm, Zout and the drain current taken from ngspice on the
// same circuit (the gain, the drain's impedance and the drain voltage) and
// the flicker density by NLEV from the card's oxide thickness and the
// effective size: NLEV 0 KF Id^AF / (Cox L^2 f), NLEV 1 KF Id^AF / (Cox W L
// f), NLEV 2 KF gm^2 / (Cox W L f^AF). Levels 4 and 5 had no noise at all,
// and a BSIM3 card with NLEV kept its own noise model.
struct LevelCase {
  const char* name;
  const char* card;    // the model NM without KF, AF and NLEV, ending in a blank
  const char* gate;    // the gate's bias
  double tox, weff, leff;
};

const LevelCase kLevels[] = {
    {"level 1", ".model NM NMOS(LEVEL=1 VTO=0.8 KP=50u LAMBDA=0.02 TOX=20n ", "1.5", 20e-9, 20e-6, 2e-6},
    {"bsim1",
     ".model NM NMOS(LEVEL=4 VFB=-0.85 PHI=0.78 K1=1.05 K2=0.06 ETA=0.004 MUZ=580 X2MZ=8 MUS=620 X2MS=-4 "
     "X3MS=6 U0=0.055 X2U0=-0.006 U1=0.03 X2U1=0.006 X3U1=0.002 N0=200 NB=0 ND=0 TOX=0.025 VDD=5 DL=0 DW=0 ",
     "1.6", 25e-9, 20e-6, 2e-6},
    {"bsim2",
     ".model NM NMOS(LEVEL=5 VFB=-0.9 PHI=0.8 K1=0.9 K2=0.05 ETA0=0.005 ETAB=-0.002 MU0=500 MU0B=2 MUS0=600 "
     "MUSB=5 MU20=2.2 MU30=8 MU3B=-0.5 MU3G=-1 MU40=-1 MU4G=0.1 UA0=0.1 UAB=0.005 UB0=0.01 U10=0.05 "
     "U1B=0.005 U1D=0.3 N0=1.3 NB=0.2 ND=0.02 VOF0=1.5 VOFB=-0.1 VOFD=-0.05 AI0=2 BI0=30 VGHIGH=0.15 "
     "VGLOW=-0.12 TOX=0.02 VDD=5 VGG=5 VBB=-5 DL=0 DW=0 ",
     "1.5", 20e-9, 20e-6, 2e-6},
    {"bsim3",
     ".model NM NMOS(LEVEL=8 VERSION=3.2 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 K2=-0.012 U0=420 "
     "UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 RDSW=0 WINT=5e-8 LINT=2e-8 PCLM=1.3 ",
     "1.0", 7.6e-9, 20e-6 - 1e-7, 2e-6 - 4e-8},
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class MosfetChannelNoise : public ::testing::TestWithParam<LevelCase> {};

TEST_P(MosfetChannelNoise, FollowsNlev) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const LevelCase& c = GetParam();
  const auto stage = [&](const char* gateAc, const char* drainAc) {
    return std::string("mos stage\nVDD vdd 0 5\nVG g 0 DC ") + c.gate + " AC " + gateAc +
           "\nRD vdd d 10k\nIT 0 d AC " + drainAc + "\nM1 d g 0 0 NM L=2u W=20u\n";
  };
  // The peer's small-signal answer at 10 Hz and its operating point.
  const auto at10Hz = [&](const char* gateAc, const char* drainAc) {
    const auto ng = kvtest::RunNgspice(stage(gateAc, drainAc) + c.card + ")\n.ac dec 1 10 100\n.end\n", {"v(d)"});
    EXPECT_TRUE(ng.ok && ng.columns.size() == 3u) << ng.log;
    return ng.columns.size() == 3 ? std::hypot(ng.columns[1][0], ng.columns[2][0]) : 0.0;
  };
  const double gain = at10Hz("1", "0"), zout = at10Hz("0", "1");
  const auto op = kvtest::RunNgspice(stage("0", "0") + c.card + ")\n.op\n.end\n", {"v(d)"});
  ASSERT_TRUE(op.ok) << op.log;
  const double gm = gain / zout, id = (5.0 - op.columns.back()[0]) / 10e3;
  constexpr double kT = 1.3806226e-23 * 300.15, kf = 1e-24, af = 1.3;
  const double cox = 3.9 * 8.854214871e-12 / c.tox, wl = c.weff * c.leff;
  const double flicker[] = {kf * std::pow(id, af) / (cox * c.leff * c.leff),
                            kf * std::pow(id, af) / (cox * wl), kf * gm * gm / (cox * wl)};
  for (int nlev = 0; nlev <= 2; ++nlev) {
    SCOPED_TRACE(nlev);
    const auto r = RunDeck(stage("1", "0") + c.card + "KF=1e-24 AF=1.3 NLEV=" + std::to_string(nlev) +
                               ")\n.ac dec 1 10 1k\n.noise v(d) VG\n.plot noise onoise\n.end\n",
                           1);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_FALSE(r.X().empty());
    for (size_t i = 0; i < r.X().size(); ++i) {
      const double f = r.X()[i];
      const double perHz = nlev == 2 ? std::pow(f, af) : f;
      const double expected = std::sqrt(8 * kT / 3 * gm + flicker[nlev] / perHz + 4 * kT / 10e3) * zout;
      EXPECT_NEAR(r.Y()[i], expected, 2e-3 * expected) << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, MosfetChannelNoise, ::testing::ValuesIn(kLevels), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& ch : n)
    if (ch == ' ') ch = '_';
  return n;
});

// NLEV 3: the channel's thermal noise follows the device from saturation,
// where it is 8kT/3 gm as with the other NLEV, to the linear region, where
// the whole channel's density is 8kT/3 beta (Vgs - Vth) (1 + a + a^2) /
// (1 + a) with a = 1 - Vds / (Vgs - Vth) (4kT times the channel's
// conductance at Vds = 0), scaled by GDSNOI. A square-law device into 10k
// from 5 V, hand-solved: beta = KP W/L = 0.5 mA/V^2, no body effect; the
// output noise is (channel + 4kT/RD) |Zout|^2 with Zout = RD || 1/gds.
TEST(MosfetNlev3, ThermalNoiseFollowsTheChannelBelowSaturation) {
  constexpr double kT = 1.3806226e-23 * 300.15, beta = 5e-4, rd = 10e3, vdd = 5.0;
  // (Texts and values apart: the suite runs under a decimal comma too.)
  struct Case {
    const char* gate;
    double vgs;
    const char* gdsnoiText;
    double gdsnoi;
  };
  const Case kCases[] = {{"1.5", 1.5, "1", 1.0}, {"1.5", 1.5, "2", 2.0}, {"4", 4.0, "1", 1.0}, {"4", 4.0, "0.5", 0.5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.gate) + " V, GDSNOI " + c.gdsnoiText);
    const double vgst = c.vgs - 0.8;
    // The drain voltage: (vdd - vds) / rd = beta vgst^2 / 2 in saturation,
    // else beta (vgst vds - vds^2 / 2), whose smaller root is taken.
    double vds = vdd - rd * beta * vgst * vgst / 2;
    if (vds < vgst) {
      const double p = vgst + 1 / (rd * beta);  // vds^2 / 2 - p vds + vdd / (rd beta) = 0
      vds = p - std::sqrt(p * p - 2 * vdd / (rd * beta));
    }
    const bool saturated = vds >= vgst;
    const double gds = saturated ? 0.0 : beta * (vgst - vds);
    const double a = saturated ? 0.0 : 1 - vds / vgst;
    const double channel = 8 * kT / 3 * beta * vgst * (1 + a + a * a) / (1 + a) * c.gdsnoi;
    const double zout = 1 / (1 / rd + gds);
    const double expected = std::sqrt(channel + 4 * kT / rd) * zout;
    const auto r = RunDeck(std::string("nlev3\nVDD vdd 0 5\nVG g 0 DC ") + c.gate +
                               " AC 1\nRD vdd d 10k\nM1 d g 0 0 nm l=2u w=20u\n"
                               ".model nm nmos(level=1 vto=0.8 kp=50u tox=20n nlev=3 gdsnoi=" +
                               c.gdsnoiText + ")\n.ac dec 1 10 1k\n.noise v(d) VG\n"
                               ".plot noise onoise\n.end\n",
                           1);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_FALSE(r.X().empty());
    for (size_t i = 0; i < r.X().size(); ++i) EXPECT_NEAR(r.Y()[i], expected, 1e-3 * expected) << r.X()[i];
  }
}
