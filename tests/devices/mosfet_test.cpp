// MOSFETs of levels 1 to 3 against closed forms and against their own DC
// transfer: the Meyer capacitances at their published corners, the fixed
// drain-source conductance RDS in the operating point and the AC solution,
// the small-signal gain as the slope of the DC transfer, and the process
// checks that stop a run.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "../common/analysis_runner.h"
#include "devices/independent_source.h"
#include "devices/mosfet.h"
#include "engine/engine_messages.h"
#include "engine/sim_options.h"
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
        "ETA=0.05 KAPPA=0.3 XJ=0.25u LD=0.08u DELTA=0.5 NFS=5e11 GAMMA=0.6 PHI=0.7 RD=10 RS=10)\n"));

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

}  // namespace
