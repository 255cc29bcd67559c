// MOSFETs of levels 1 to 3 against closed forms and against their own DC
// transfer: the Meyer capacitances at their published corners, the bulk
// junctions' capacitances with and without transit time, the fixed
// drain-source conductance RDS in the operating point and the AC solution,
// the small-signal gain as the slope of the DC transfer, the LEVEL 3
// current and its conductances through saturation, the LEVEL 2 channel cut
// off below threshold, the process checks that stop a run and the levels
// refused where a model is read, a transfer curve that converges to the
// circuit at the default tolerances, and the convergence report's MOSFET
// line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <string>
#include <vector>

#include "../common/text_circuit.h"
#include "../common/convergence_report.h"
#include "../engine/ac_driver.h"
#include "../common/analysis_runner.h"
#include "core/c_locale.h"
#include "devices/independent_source.h"
#include "devices/mosfet.h"
#include "devices/mosfet_channel.h"
#include "engine/analysis_prep.h"
#include "engine/engine_messages.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "netlist/model_table.h"
#include "netlist/solver_vectors.h"

namespace {

// Each row: vgs - von, vds, and the expected halves (gs, gd, gb) in units of
// cox, for phi = 0.6 and vdsat = 0.5.
struct MeyerCase {
  double vgst, vds, gs, gd, gb;
};
constexpr double kPhi = 0.6, kVdsat = 0.5;
const MeyerCase kMeyerCases[] = {
    {-1.0, 0.2, 0.0, 0.0, 0.5},                  // accumulation
    {-kPhi, 0.2, 0.0, 0.0, 0.5},                 // at -phi
    {-0.4, 0.2, 0.0, 0.0, 0.4 / (2 * kPhi)},     // depletion
    {-0.2, 0.2, -0.2 / (1.5 * kPhi) + 1.0 / 3.0, 0.0, 0.2 / (2 * kPhi)},
    {0.0, 0.2, 1.0 / 3.0, 0.0, 0.0},             // at threshold
    {0.3, 0.8, 1.0 / 3.0, 0.0, 0.0},             // saturation: no gate-drain part
    {0.3, 0.0, 1.0 / 4.0, 1.0 / 4.0, 0.0},       // vds = 0: split evenly
};

TEST(MosfetMeyer, HalvesAtThePublishedCorners) {
  const double cox = 2e-15, von = 0.7;
  for (const MeyerCase& c : kMeyerCases) {
    double gs, gd, gb;
    const double vgs = von + c.vgst;
    kv::MeyerCapacitances(gs, gd, gb, vgs, vgs - c.vds, von, kVdsat, kPhi, cox);
    EXPECT_NEAR(gs / cox, c.gs, 1e-12) << c.vgst << " " << c.vds;
    EXPECT_NEAR(gd / cox, c.gd, 1e-12) << c.vgst << " " << c.vds;
    EXPECT_NEAR(gb / cox, c.gb, 1e-12) << c.vgst << " " << c.vds;
  }
}

// An n-channel MOSFET held off (VTO = 2 V, gate grounded) with RDS = 10k
// from drain to source: the drain divides 1 V and the AC unit against 10k in
// both solutions (the junctions are reverse biased and without capacitance).
TEST(MosfetRds, ConductsInTheOperatingPointAndTheSmallSignal) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build("rds\n.model NR NMOS(LEVEL=1 VTO=2 KP=50u RDS=10k)\n"
                    "V1 in 0 DC 1 AC 1\nR1 in d 10k\nM1 d 0 0 0 NR L=2u W=10u\n.end\n"),
            0)
      << t.Messages();
  const int d = t.Node("d");
  ASSERT_EQ(kvtest::RunAc({1e3}, [&](double) {
    EXPECT_NEAR(std::abs(kvtest::AcNodeVoltage(d) - 0.5), 0.0, 1e-6);
  }), 0) << t.Messages();
  EXPECT_NEAR(t.Voltage("d"), 0.5, 1e-6);
}

// The bulk junctions' capacitances in the small-signal solution against
// their closed forms: a drain and a source each behind 1k, driven apart,
// with the channel off; the admittance of each node to ground is j w C, so
// 1/H = 1 + j w R C. Reverse bias and forward bias below the corner FC x PB
// follow CJ x A (1 - v/PB)^-MJ + CJSW x P (1 - v/PB)^-MJSW; beyond the
// corner each part continues on its tangent, C(FC PB) x (1 - FC (1 + M) +
// M v / PB) / (1 - FC). The drain and source differ in bias, area and
// perimeter, so each junction is seen with its own.
struct JunctionCase {
  const char *vd, *vs;  // DC at the drain and the source (the bulk is grounded)
};
const JunctionCase kJunctionCases[] = {{"2", "0.5"}, {"0", "5"}, {"-0.2", "3"}, {"1", "-0.6"}};

// The junction cards' values, and the frequency and series resistance the
// junction decks drive each node through.
constexpr double kPb = 0.8, kMj = 0.45, kMjsw = 0.3, kCj = 0.3e-3, kCjsw = 0.3e-9, kFc = 0.5;
constexpr double kJunctionFreq = 10e6, kJunctionR = 1e3;

// One part (bottom or sidewall) of a depletion capacitance in closed form.
double DepletionPart(double cz, double m, double v) {
  if (v < kFc * kPb) return cz * std::pow(1.0 - v / kPb, -m);
  return cz * (1.0 - kFc * (1.0 + m) + m * v / kPb) / std::pow(1.0 - kFc, 1.0 + m);
}

// Builds the deck and solves it at kJunctionFreq: `c` is the capacitance
// to ground of `node` (behind kJunctionR, 1/H = 1 + j w R C) and `bias` its
// junction's forward bias (the bulk is grounded). False, reported, when
// the deck does not build or run.
bool JunctionNode(const char* deck, const char* node, double& c, double& bias) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  if (t.Build(deck) != 0) {
    ADD_FAILURE() << t.Messages();
    return false;
  }
  const int n = t.Node(node);
  std::complex<double> h;
  if (kvtest::RunAc({kJunctionFreq}, [&](double) { h = kvtest::AcNodeVoltage(n); }) != 0) {
    ADD_FAILURE() << t.Messages();
    return false;
  }
  c = (1.0 / h).imag() / (2.0 * M_PI * kJunctionFreq * kJunctionR);
  bias = -t.Voltage(node);
  return true;
}

TEST(MosfetJunctions, CapacitancesHaveTheirClosedForms) {
  constexpr double kAd = 100e-12, kPd = 40e-6, kAs = 60e-12, kPs = 90e-6;
  auto capacitance = [&](double area, double perimeter, double v) {
    return DepletionPart(kCj * area, kMj, v) + DepletionPart(kCjsw * perimeter, kMjsw, v);
  };
  for (const JunctionCase& c : kJunctionCases) {
    for (const bool drainDriven : {true, false}) {
      char deck[800];
      std::snprintf(deck, sizeof deck,
                    "junctions\n.model NJ NMOS(LEVEL=1 VTO=2 KP=50u IS=1e-20 PB=0.8 MJ=0.45 "
                    "MJSW=0.3 CJ=0.3m CJSW=0.3n FC=0.5)\n"
                    "VD ind 0 DC %s AC %d\nRD ind d 1k\nVS ins 0 DC %s AC %d\nRS ins s 1k\n"
                    "M1 d 0 s 0 NJ L=2u W=10u AD=100p PD=40u AS=60p PS=90u\n.end\n",
                    c.vd, drainDriven ? 1 : 0, c.vs, drainDriven ? 0 : 1);
      double c0 = 0, v = 0;
      ASSERT_TRUE(JunctionNode(deck, drainDriven ? "d" : "s", c0, v));
      const double expected = drainDriven ? capacitance(kAd, kPd, v) : capacitance(kAs, kPs, v);
      EXPECT_NEAR(c0, expected, 1e-7 * expected)
          << (drainDriven ? "drain" : "source") << " at " << c.vd << " V, source " << c.vs;
    }
  }
}

// A forward-biased junction stores its transit-time charge TT x i beside
// its depletion charge; a junction without area and perimeter stores none,
// whatever current it carries. Both junctions are driven forward at once.
TEST(MosfetJunctions, TransitTimeChargeOnlyWhereTheJunctionHasCapacitance) {
  constexpr double kAs = 60e-12, kPs = 90e-6, kIs = 1e-14, kTt = 10e-9;
  // kT/q at 27 C with the constants of the SPICE3 models.
  const double vt = 1.3806226e-23 * 300.15 / 1.6021918e-19;
  for (const bool drainDriven : {true, false}) {
    char deck[800];
    std::snprintf(deck, sizeof deck,
                  "transit time\n.model NJ NMOS(LEVEL=1 VTO=2 KP=50u IS=1e-14 TT=10n PB=0.8 "
                  "MJ=0.45 MJSW=0.3 CJ=0.3m CJSW=0.3n FC=0.5)\n"
                  "VD ind 0 DC -0.65 AC %d\nRD ind d 1k\nVS ins 0 DC -0.65 AC %d\nRS ins s 1k\n"
                  "M1 d 0 s 0 NJ L=2u W=10u AS=60p PS=90u\n.end\n",
                  drainDriven ? 1 : 0, drainDriven ? 0 : 1);
    double c0 = 0, v = 0;
    ASSERT_TRUE(JunctionNode(deck, drainDriven ? "d" : "s", c0, v));
    ASSERT_GT(v, kFc * kPb);  // beyond the depletion corner
    if (drainDriven) {
      EXPECT_EQ(c0, 0.0) << "drain at " << v << " V forward";
    } else {
      const double g = kIs / vt * std::exp(v / vt);
      const double expected =
          DepletionPart(kCj * kAs, kMj, v) + DepletionPart(kCjsw * kPs, kMjsw, v) + kTt * g;
      EXPECT_NEAR(c0, expected, 1e-4 * expected) << "source at " << v << " V forward";
    }
  }
}

// The small-signal gain of a common-source stage at a low frequency is the
// slope of its DC transfer at the operating point, for every level.
class MosfetGain : public ::testing::TestWithParam<const char*> {};

TEST_P(MosfetGain, IsTheSlopeOfTheTransfer) {
  const std::string deck = std::string("common source\n.options reltol=1e-9\n") + GetParam() +
                           "VDD vdd 0 DC 5\nVIN g 0 DC 1.2 AC 1\n"
                           "MN d g s 0 NM L=1u W=20u AD=20p AS=20p PD=44u PS=44u\n"
                           "RS s 0 200\nRL vdd d 5k\n.end\n";
  kv::ResetSimOptions();
  std::complex<double> gain;
  {
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(deck), 0) << t.Messages();
    const int d = t.Node("d");
    ASSERT_EQ(kvtest::RunAc({10.0}, [&](double) { gain = kvtest::AcNodeVoltage(d); }), 0);
  }
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  ASSERT_EQ(t.Build(deck), 0) << t.Messages();
  const int d = t.Node("d");
  std::vector<double> out;
  ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "VIN", 1.199, 1.201, 0.001,
                               [&](double) { out.push_back(kv::gEngine.Solution[size_t(d)]); }),
            0);
  ASSERT_EQ(out.size(), 3u);
  const double slope = (out[2] - out[0]) / 0.002;
  ASSERT_GT(std::fabs(slope), 1.0) << "the stage must amplify";
  EXPECT_NEAR(gain.real(), slope, 1e-4 * std::fabs(slope));
  EXPECT_NEAR(gain.imag(), 0.0, 1e-4 * std::fabs(slope));
}

INSTANTIATE_TEST_SUITE_P(
    Levels, MosfetGain,
    ::testing::Values(
        ".model NM NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.4 PHI=0.7 LAMBDA=0.04 TOX=9n RD=10 RS=10)\n",
        ".model NM NMOS(LEVEL=2 VTO=0.75 TOX=20n NSUB=2e16 UO=600 UCRIT=1e5 UEXP=0.2 VMAX=6e4 "
        "NEFF=2 XJ=0.3u LD=0.15u DELTA=0.6 NFS=1e11 RD=10 RS=10)\n",
        ".model NM NMOS(LEVEL=3 VTO=0.75 UO=450 TOX=15n NSUB=1e16 VMAX=1.5e5 THETA=0.08 "
        "ETA=0.05 KAPPA=0.3 XJ=0.25u LD=0.08u DELTA=0.5 NFS=5e11 GAMMA=0.6 PHI=0.7 RD=10 RS=10)\n",
        // Without VMAX the channel is shortened from the depletion width alone.
        ".model NM NMOS(LEVEL=3 VTO=0.7 KP=60u GAMMA=0.5 PHI=0.7 NSUB=1e16 TOX=20n KAPPA=0.3 "
        "THETA=0.05 ETA=0.02 RD=10 RS=10)\n"));

// A doping below the intrinsic density cannot make a MOSFET: the run stops
// before it starts with the model named.
TEST(MosfetProcess, DopingBelowIntrinsicStopsTheRun) {
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  std::vector<kv::EngineMessage> reports;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { reports.push_back(m); });
  const int rc = t.Build("low doping\n.model NL NMOS(LEVEL=1 NSUB=1e9 TOX=20n)\n"
                         "VD d 0 DC 1\nM1 d d 0 0 NL L=2u W=10u\n.end\n");
  kv::SetEngineMessageHook(nullptr);
  EXPECT_EQ(rc, kv::kMsgAlreadyReported);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].id, 13661);
  EXPECT_EQ(reports[0].text, "NSUB must be >= NI in MOSFET model.");
}

// The messages the engine reports while a circuit is prepared at 27 degrees.
struct Prepared {
  int code = 0;
  std::vector<kv::EngineMessage> messages;
};
Prepared Prepare(kvtest::TextCircuit& circuit, const std::string& deck) {
  Prepared p;
  kv::SetEngineMessageHook([&](const kv::EngineMessage& m) { p.messages.push_back(m); });
  p.code = circuit.Build(deck);
  if (p.code == 0) p.code = kv::SetBuildTemperature(27.0);
  kv::SetEngineMessageHook(nullptr);
  return p;
}

// Each row: a model card, the message id it must give (0: none) and a text
// the message must hold.
struct ModelFault {
  const char* card;
  int id;
  const char* text;
};
const ModelFault kModelFaults[] = {
    // Levels without equations are refused where the model is read.
    {"NMOS(LEVEL=6 VTO=0.7 KP=50u)", 14076, "LEVEL must be 1,2,3,4,5 or 8"},
    {"NMOS(LEVEL=-1 VTO=0.7 KP=50u)", 14076, "LEVEL must be 1,2,3,4,5 or 8"},
    // NSUB given as 0 is no doping at all, and accepted.
    {"NMOS(LEVEL=1 TOX=20n NSUB=0)", 0, ""},
    {"NMOS(LEVEL=3.7 VTO=0.7 TOX=20n)", 0, ""},
    // A channel shortened or narrowed away (2 LD >= L, 2 WD >= W) would
    // conduct against its voltage.
    {"NMOS(LEVEL=1 VTO=0.7 KP=50u LD=1u)", 14548, "The effective channel length is 0. It must be"},
    {"NMOS(LEVEL=2 VTO=0.7 TOX=20n LD=1.2u)", 14548, "The effective channel length is -4e-07."},
    {"NMOS(LEVEL=3 VTO=0.7 KP=50u WD=6u)", 14549, "The effective channel width is -2e-06."},
};

TEST(Mosfet, ModelsThatCannotBeEvaluatedAreRefused) {
  for (const ModelFault& f : kModelFaults) {
    SCOPED_TRACE(f.card);
    kv::ResetSimOptions();
    kvtest::TextCircuit circuit;
    const Prepared p = Prepare(circuit, std::string("fault\n.model MN ") + f.card +
                                            "\nVD d 0 DC 1\nVG g 0 DC 1\nM1 d g 0 0 MN L=2u W=10u\n"
                                            ".op\n.end\n");
    std::string all = circuit.Messages();
    for (const auto& m : p.messages) all += std::to_string(m.id) + " " + m.text + "\n";
    if (f.id == 0) {
      EXPECT_EQ(p.code, 0) << all;
      EXPECT_EQ(all, "");
      continue;
    }
    EXPECT_EQ(p.code, 15055);
    EXPECT_NE(all.find(std::to_string(f.id) + " "), std::string::npos) << all;
    EXPECT_NE(all.find(f.text), std::string::npos) << all;
  }
}

// LEVEL 3 without velocity saturation, with neither short- nor narrow-channel
// terms nor feedback: the textbook current
//   vth = VBI + GAMMA sqrt(PHI - vbs), fb = GAMMA / (4 sqrt(PHI - vbs)),
//   vdsat = (vgs - vth) / (1 + fb), v = min(vds, vdsat),
//   I = KP W / Leff (vgs - vth - (1 + fb) v / 2) v / (1 - dL / Leff),
// the channel shortened by dL = sqrt(KAPPA alpha s), alpha = 2 epsSi / (q NSUB),
// where s = vds - 7/8 vdsat beyond vdsat and vdsat/8 (vds/vdsat)^8 below it.
namespace level3 {
constexpr double kp = 50e-6, vto = 0.8, gamma = 0.5, phi = 0.7, kappa = 0.4, nsub = 1e16;
constexpr double w = 10e-6, l = 2e-6, vgs = 3.0, vbs = -1.0;
const double vth = vto - gamma * std::sqrt(phi) + gamma * std::sqrt(phi - vbs);
const double fb = gamma / (4.0 * std::sqrt(phi - vbs));
const double vdsat = (vgs - vth) / (1.0 + fb);

double Current(double vds) {
  const double alpha = 2.0718862798139998e-10 / (1.6021918e-19 * nsub * 1e6);
  const double s = vds > vdsat ? vds - 0.875 * vdsat : vdsat / 8.0 * std::pow(vds / vdsat, 8.0);
  const double dl = std::sqrt(kappa * alpha * s);
  const double v = std::min(vds, vdsat);
  return kp * w / l * (vgs - vth - 0.5 * (1.0 + fb) * v) * v / (1.0 - dl / l);
}

// What the device's record holds at its operating point with the drain at vds.
struct Point {
  double cd = 0.0, gm = 0.0, gds = 0.0, gmbs = 0.0, vdsat = 0.0;
  kv::Condition condition{};
};
Point OperatingPoint(double vds) {
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  char deck[400];
  kv::FormatC(deck, sizeof deck,
              "level 3\n.model MN NMOS(LEVEL=3 VTO=0.8 KP=50u GAMMA=0.5 PHI=0.7 KAPPA=0.4 "
              "NSUB=1e16 TOX=20n)\nVD d 0 DC %.17g\nVG g 0 DC 3\nVB b 0 DC -1\n"
              "M1 d g 0 b MN L=2u W=10u\n.op\n.end\n",
              vds);
  Point p;
  EXPECT_EQ(circuit.Build(deck), 0) << circuit.Messages();
  EXPECT_EQ(kv::SetBuildTemperature(27.0), 0);
  EXPECT_EQ(kvtest::RunOperatingPoint(&circuit.circuit()), 0) << circuit.Messages();
  if (auto* m = circuit.Part<kv::MosfetRecord>(kv::MosfetList, "M1"))
    p = {m->cd, m->gm, m->gds, m->gmbs, m->vdsat, m->condition};
  return p;
}
}  // namespace level3

// The current and gds (its slope) in saturation and at two linear points.
TEST(Mosfet, Level3CurrentHasItsClosedForm) {
  const struct {
    double vds;
    kv::Condition condition;
  } points[] = {{4.0, kv::Condition::Saturated}, {1.5, kv::Condition::Linear}, {0.6, kv::Condition::Linear}};
  for (const auto& point : points) {
    SCOPED_TRACE(point.vds);
    const level3::Point m = level3::OperatingPoint(point.vds);
    const double expected = level3::Current(point.vds);
    EXPECT_NEAR(m.cd, expected, 1e-6 * expected);
    constexpr double h = 1e-4;
    const double slope = (level3::Current(point.vds + h) - level3::Current(point.vds - h)) / (2.0 * h);
    EXPECT_NEAR(m.gds, slope, 1e-5 * slope);
    EXPECT_NEAR(m.vdsat, level3::vdsat, 1e-9);
    EXPECT_EQ(m.condition, point.condition);
  }
}

// The shortened channel's current and its conductances run on through
// vdsat: a Newton iteration that crosses it sees no step in the slope (the
// square root of vds - vdsat alone has an infinite slope there).
TEST(Mosfet, Level3ConductancesRunOnThroughSaturation) {
  const level3::Point below = level3::OperatingPoint(level3::vdsat * (1.0 - 1e-7));
  const level3::Point above = level3::OperatingPoint(level3::vdsat * (1.0 + 1e-7));
  ASSERT_EQ(below.condition, kv::Condition::Linear);
  ASSERT_EQ(above.condition, kv::Condition::Saturated);
  EXPECT_NEAR(above.cd, below.cd, 1e-6 * below.cd);
  EXPECT_NEAR(above.gds, below.gds, 1e-4 * below.gds);
  EXPECT_NEAR(above.gm, below.gm, 1e-5 * below.gm);
  EXPECT_NEAR(above.gmbs, below.gmbs, 1e-5 * below.gmbs);
}

// Below its threshold a LEVEL 2 channel without NFS is cut off, with VMAX as
// without it: only the drain junction's leakage is left (ngspice carries up
// to 18 uA there with VMAX).
TEST(Mosfet, Level2WithoutSubthresholdConductionIsCutOffBelowThreshold) {
  for (const char* vmax : {"", " VMAX=6e4 NEFF=2"}) {
    for (const char* vg : {"0.4", "0.55", "0.68"}) {
      SCOPED_TRACE(std::string(vmax) + " at VG " + vg);
      kv::ResetSimOptions();
      kvtest::TextCircuit circuit;
      ASSERT_EQ(circuit.Build(std::string("level 2 cut off\n.model MN NMOS(LEVEL=2 VTO=0.75 TOX=20n "
                                          "NSUB=2e16 UO=600 UCRIT=1e5 UEXP=0.2 XJ=0.3u LD=0.15u "
                                          "DELTA=0.6 PHI=0.7") +
                              vmax + ")\nVD d 0 DC 0.1\nVG g 0 DC " + vg +
                              "\nM1 d g 0 0 MN L=2u W=10u\n.op\n.end\n"),
                0)
          << circuit.Messages();
      ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
      ASSERT_EQ(kvtest::RunOperatingPoint(&circuit.circuit()), 0) << circuit.Messages();
      auto* m = circuit.Part<kv::MosfetRecord>(kv::MosfetList, "M1");
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->condition, kv::Condition::Off);
      EXPECT_LT(std::fabs(m->cd), 1e-12);  // the junction: (IS / vt + GMIN) x 0.1 V
      EXPECT_EQ(m->gm, 0.0);
    }
  }
}

// At the default tolerances every point of a CMOS inverter's transfer curve
// is a solution of the circuit: below the n-channel threshold the output is
// at the supply, and the curve never rises. (A drain-source reversal held
// for one iteration used to pass the unchanged solution as converged, leaving
// points above the supply.)
TEST(Mosfet, InverterTransferCurveConvergesToTheCircuit) {
  kv::ResetSimOptions();
  kvtest::TextCircuit circuit;
  ASSERT_EQ(
      circuit.Build(
          "inverter\n"
          ".model MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n RD=5 "
          "RS=5 JS=1u CJ=0.3m CJSW=0.3n PB=0.8 CGSO=0.3n CGDO=0.3n)\n"
          ".model MP PMOS(LEVEL=1 VTO=-0.8 KP=40u GAMMA=0.5 PHI=0.7 LAMBDA=0.05 TOX=20n RD=8 "
          "RS=8 JS=1u CJ=0.45m CJSW=0.35n PB=0.8 CGSO=0.35n CGDO=0.35n)\n"
          "VSUPPLY vdd 0 DC 5\nVIN in 0 DC 0\n"
          "MP out in vdd vdd MP L=1u W=6u AD=9p AS=9p PD=15u PS=15u\n"
          "MN out in 0 0 MN L=1u W=3u AD=4.5p AS=4.5p PD=9u PS=9u\n.dc VIN 0 5 0.1\n.end\n"),
      0)
      << circuit.Messages();
  ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
  const int out = circuit.Node("out");
  std::vector<double> vin, vout;
  ASSERT_EQ(kvtest::RunDcSweep(circuit.circuit(), "VIN", 0.0, 5.0, 0.1,
                               [&](double x) {
                                 vin.push_back(x);
                                 vout.push_back(kv::gEngine.Solution[size_t(out)]);
                               }),
            0)
      << circuit.Messages();
  ASSERT_EQ(vin.size(), 51u);
  for (size_t k = 0; k < vin.size(); ++k) {
    SCOPED_TRACE("VIN " + std::to_string(vin[k]));
    EXPECT_LE(vout[k], 5.0 + 1e-6);
    EXPECT_GE(vout[k], -1e-6);
    if (vin[k] < 0.65) {
      EXPECT_NEAR(vout[k], 5.0, 1e-6);
    }
    if (k > 0) {
      EXPECT_LE(vout[k], vout[k - 1] + 1e-6);
    }
  }
}

// After the initial-junction iteration every MOSFET counts as limited: the
// report names it with its junction voltages (the start values: vbs = -1,
// vds = 0) and the critical voltages of its junctions.
TEST(Mosfet, ConvergenceReportNamesTheMosfet) {
  kv::ResetSimOptions();
  kvtest::TextCircuit b;
  ASSERT_EQ(b.Build("one stage\n.model MN NMOS(LEVEL=1 VTO=0.7 KP=50u)\n"
                    "VDD vdd 0 DC 5\nRD vdd d 10k\nM1 d vdd 0 0 MN L=2u W=10u\n.op\n.end\n"),
            0)
      << b.Messages();
  std::string report;
  kvtest::ConvergenceReportAfterOneIteration(&report);
  EXPECT_EQ(report.rfind("At Time= 0 the following devices failed to converge.\n"
                         "Mosfet M1 failed pn check...vbs=-1 vbd=-1 vcrit_s=",
                         0),
            0u)
      << report;
}

// A surface potential that the temperature laws drive below zero does not
// stop the run: the square roots take 0.001 and the numeric output's model
// warnings get one entry for the model, with the temperature.
// At 500 degrees the surface and junction potentials of these cards go
// negative: each model is warned about once, and every level runs on with
// the warning's root (the conductances of levels 2 and 3 took the root's
// slope there and stopped the run with a floating-point fault).
TEST(MosfetProcess, NegativePotentialIsWarnedOncePerModelAndRunsOn) {
  for (const char* level : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("LEVEL ") + level);
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(std::string("hot\n.model NH NMOS(LEVEL=") + level +
                      " VTO=0.7 KP=50u GAMMA=0.4 PHI=0.2 PB=0.3 NSUB=1e16 TOX=20n)\n"
                      "VD d 0 DC 5\nVG g 0 DC 2\nM1 d g 0 0 NH L=2u W=10u\n"
                      "M2 d g 0 0 NH L=2u W=10u\n.end\n"),
              0)
        << t.Messages();
    EXPECT_TRUE(kv::ModelWarningList().empty());
    ASSERT_EQ(kv::SetBuildTemperature(500.0), 0);
    ASSERT_EQ(kv::ModelWarningList().size(), 1u);
    EXPECT_EQ(kv::ModelWarningList()[0].kind, 3);
    EXPECT_EQ(kv::ModelWarningList()[0].name, "NH");
    EXPECT_DOUBLE_EQ(kv::ModelWarningList()[0].temperature, 500.0);
    ASSERT_EQ(kvtest::RunDcSweep(t.circuit(), "VG", 0.0, 5.0, 0.5, [](double) {}), 0) << t.Messages();
  }
}

}  // namespace
