// Device quantities in curve expressions: pin voltages and currents of the
// transistors, the current between two nodes, device powers and the power
// totals, read through the real run drivers and set against ngspice's
// device vectors on the same circuit and against the circuit's own laws.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

// A bipolar stage, a MOSFET stage and a JFET stage on one supply.
constexpr const char* kStages =
    "three stages\n"
    "VCC vcc 0 10\n"
    "RB vcc b 1MEG\nRC vcc c 2k\nRE e 0 100\nQ1 c b e 0 QN\n"
    "VG g 0 2\nRD vcc d 5k\nM1 d g 0 0 NM L=1u W=10u\n"
    "VG2 g2 0 -0.5\nRDJ vcc dj 1k\nJ1 dj g2 0 JN\n"
    ".model QN NPN(BF=100 IS=1e-14 RB=100)\n"
    ".model NM NMOS(LEVEL=1 VTO=1 KP=50u)\n"
    ".model JN NJF(VTO=-2 BETA=1m)\n";

double WorstAgainst(const std::vector<double>& xs, const std::vector<double>& ys, const kvtest::NgspiceResult& ng,
                    size_t column, double floor) {
  double worst = 0.0;
  for (size_t i = 0; i < xs.size(); ++i) {
    const double theirs = kvtest::Interpolate(ng.columns.at(0), ng.columns.at(column), xs[i]);
    worst = std::max(worst, std::fabs(ys[i] - theirs) / std::max(std::fabs(theirs), floor));
  }
  return worst;
}

// Each quantity beside the ngspice vector that means the same. A terminal
// current is the one of the last load of each point, a Newton step behind
// the solution (ngspice's own device currents lag the same way, by more
// on this circuit), so the collector and base currents are set against
// the load resistors' currents of ngspice's solution.
TEST(DeviceQuantities, PinQuantitiesMatchNgspiceDeviceVectors) {
  struct Case {
    const char* ours;
    const char* theirs;
    double floor;
  };
  const Case cases[] = {
      {"IC(Q1)", "@rc[i]", 1e-9},   {"IB(Q1)", "@rb[i]", 1e-11},    {"ID(M1)", "@m1[id]", 1e-9},
      {"ID(J1)", "@j1[id]", 1e-9},  {"VBE(Q1)", "v(b)-v(e)", 1e-6}, {"VCE(Q1)", "v(c)-v(e)", 1e-6},
      {"VDS(J1)", "v(dj)", 1e-6},   {"PD(RC)", "@rc[p]", 1e-12},     {"I(vcc,c)", "@rc[i]", 1e-9},
      // The supply is named as its node is: one argument of I() is the part.
      {"I(VCC)", "i(vcc)", 1e-9},
  };
  std::string plot = ".plot dc";
  for (const Case& c : cases) plot += std::string(" ") + c.ours;
  const auto r = RunDeck(std::string(kStages) + ".dc VCC 8 12 1\n" + plot + "\n.end\n", 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), std::size(cases));
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  std::vector<std::string> vectors;
  for (const Case& c : cases) vectors.push_back(c.theirs);
  std::string save = "save all";
  for (const Case& c : cases)
    if (c.theirs[0] == '@') save += std::string(" ") + c.theirs;
  const auto ng = kvtest::RunNgspice(std::string(kStages) + ".dc VCC 8 12 1\n.end\n", vectors, save + "\n");
  ASSERT_TRUE(ng.ok) << ng.log;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].ours);
    ASSERT_EQ(r.X(i).size(), 5u);
    EXPECT_LT(WorstAgainst(r.X(i), r.Y(i), ng, i + 1, cases[i].floor), 2e-3);
  }
}

// The current between two nodes takes the sign of the order they are named
// in; the generated power of the sources equals the power the devices
// dissipate (at DC nothing is stored), to the convergence tolerance RELTOL:
// a supply's current is the solution's, a device's its model's at the
// solution, and the two agree as far as Newton's last step allows.
TEST(DeviceQuantities, NodePairCurrentSignAndPowerBalance) {
  const auto r = RunDeck(std::string(kStages) + ".dc VCC 8 12 2\n.plot dc I(c,vcc) I(RC) PGT PDT\n.end\n", 2);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 4u);
  for (size_t k = 0; k < r.X(0).size(); ++k) {
    EXPECT_DOUBLE_EQ(r.Y(0)[k], -r.Y(1)[k]);
    EXPECT_GT(r.Y(2)[k], 0.0);
    EXPECT_NEAR(r.Y(2)[k], r.Y(3)[k], 1e-3 * r.Y(2)[k]);
  }
}

// In an AC run the terminal currents are complex: with the supply at AC
// ground the collector and drain currents are each stage's output voltage
// over its load resistor (Ohm's law on the solution itself), and a branch
// current (the supply's, an inductor's) is the solution's entry; a current
// source gives its AC value.
TEST(DeviceQuantities, AcTerminalAndBranchCurrentsFollowOhmsLaw) {
  const std::string deck =
      "ac stages\n"
      "VCC vcc 0 10\nV1 in 0 DC 0 AC 1\nC1 in b 1u\n"
      "RB vcc b 1MEG\nRC vcc c 2k\nRE e 0 100\nCE e 0 10u\nQ1 c b e 0 QN\n"
      "VG g 0 DC 2 AC 1\nRD vcc d 5k\nM1 d g 0 0 NM L=1u W=10u\n"
      "VL l 0 AC 1\nRL l m 100\nL1 m 0 10m\nI1 0 n AC 2m\nRN n 0 1k\n"
      ".model QN NPN(BF=100 IS=1e-14 CJE=2p CJC=1p RB=100)\n"
      ".model NM NMOS(LEVEL=1 VTO=1 KP=50u CGSO=1n CGDO=1n)\n"
      ".ac dec 2 1k 10meg\n"
      ".plot ac MAG(IC(Q1)) MAG(V(c)) MAG(ID(M1)) MAG(V(d)) MAG(I(L1)) MAG(I(VL)) MAG(I(I1))\n.end\n";
  const auto r = RunDeck(deck, 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 7u);
  const auto& f = r.X(0);
  ASSERT_EQ(f.size(), 9u);
  for (size_t k = 0; k < f.size(); ++k) {
    SCOPED_TRACE(f[k]);
    EXPECT_NEAR(r.Y(0)[k], r.Y(1)[k] / 2e3, 1e-6 * r.Y(0)[k]);
    EXPECT_NEAR(r.Y(2)[k], r.Y(3)[k] / 5e3, 1e-6 * r.Y(2)[k]);
    const double expected = 1.0 / std::abs(std::complex<double>(100.0, 2 * M_PI * f[k] * 10e-3));
    EXPECT_NEAR(r.Y(4)[k], expected, 1e-9 * expected);
    EXPECT_NEAR(r.Y(5)[k], expected, 1e-9 * expected);
    EXPECT_DOUBLE_EQ(r.Y(6)[k], 2e-3);
  }
}

// A junction or GaAs FET's dissipated power counts what its series
// resistances take also when nothing asks for its currents. At DC all that
// enters the grounded-source device leaves through its source: PD is the
// drain current (the load resistor's) times V(d), the gate's share being
// picoamperes. RD and RS take a tenth of it here.
TEST(DeviceQuantities, GateJunctionFetPowerAloneCountsItsSeriesResistances) {
  const char* const stages[] = {
      "jfet power\nVDD vdd 0 10\nVG g 0 -0.5\nRL vdd d 1k\nJ1 d g 0 JN\n"
      ".model JN NJF(VTO=-2 BETA=1m RD=100 RS=100)\n",
      "gaasfet power\nVDD vdd 0 10\nVG g 0 -0.5\nRL vdd d 200\nZ1 d g 0 GF\n"
      ".model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2 BETA=10m B=0.3 RG=10 RD=15 RS=15 VBI=0.8)\n",
  };
  for (const char* stage : stages) {
    SCOPED_TRACE(stage);
    const char* device = std::string(stage).find("J1") != std::string::npos ? "J1" : "Z1";
    const auto r = RunDeck(std::string(stage) + ".dc VDD 5 10 5\n.plot dc PD(" + device +
                               ") I(RL) V(d)\n.end\n",
                           2);
    ASSERT_EQ(r.code, 0) << r.messages;
    ASSERT_EQ(r.curves.size(), 3u);
    for (size_t k = 0; k < r.X(0).size(); ++k) {
      const double expected = r.Y(1)[k] * r.Y(2)[k];
      EXPECT_NEAR(r.Y(0)[k], expected, 2e-3 * expected) << "VDD " << r.X(0)[k];
    }
  }
}

// A BSIM1 device's terminal currents read by curves in an AC run are the
// small-signal currents, each beside what a zero-volt source in series
// with the terminal carries (sensed at 1 V per uA), not the operating
// point's currents.
TEST(DeviceQuantities, Bsim1AcTerminalCurrentsAreTheSmallSignalOnes) {
  const std::string deck =
      "one device\n"
      ".model N1 NMOS (LEVEL=4 VFB=-0.85 PHI=0.78 K1=1.05 K2=0.06 ETA=0.004 MUZ=580 MUS=620 U0=0.055 "
      "U1=0.03 N0=1.3 NB=0.25 ND=0.04 TOX=0.025 VDD=5 XPART=1 CGDO=3e-10 CGSO=3e-10 CGBO=4e-10 JS=1e-4 "
      "PB=0.8 MJ=0.5 PBSW=0.8 MJSW=0.33 CJ=4e-4 CJSW=3e-10 DL=0 DW=0)\n"
      "VG g 0 DC 2 AC 1\nVD d 0 DC 3\nVS s 0 DC 0\nVSG g gi DC 0\nVSD d di DC 0\nVSS s si DC 0\n"
      "M1 di gi si 0 N1 L=2u W=20u AD=60p AS=60p PD=46u PS=46u\n"
      "HG ig 0 VSG 1meg\nHD id 0 VSD 1meg\nHS is 0 VSS 1meg\n.ac lin 5 1meg 1meg\n"
      ".plot ac RE(IG(M1)) RE(V(ig)) IM(IG(M1)) IM(V(ig)) RE(ID(M1)) RE(V(id)) IM(ID(M1)) IM(V(id)) "
      "RE(IS(M1)) RE(V(is)) IM(IS(M1)) IM(V(is))\n.end\n";
  const auto r = RunDeck(deck, 1);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 12u);
  for (size_t i = 0; i < r.curves.size(); i += 2) {
    SCOPED_TRACE(r.curves[i].y);
    const double device = r.Y(i).at(0), sensed = r.Y(i + 1).at(0) * 1e-6;
    EXPECT_NEAR(device, sensed, 1e-9 * std::fabs(sensed) + 1e-15);
  }
  // The drain's real part is the transconductance's current, far from zero.
  EXPECT_GT(std::fabs(r.Y(4).at(0)), 1e-5);
}

// Pin quantities outside a part's family are refused with the message that
// names the part.
TEST(DeviceQuantities, PinOfAnotherFamilyIsRefused) {
  const auto r = RunDeck(std::string(kStages) + ".dc VCC 8 12 2\n.plot dc ID(Q1)\n.end\n", 2);
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.messages.find("Illegal expression using ID(Q1)."), std::string::npos) << r.messages;
}

}  // namespace
