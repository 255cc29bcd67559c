// Pairs of circuits that must behave identically, in the operating point and
// in the AC solution from 10 Hz to 1 GHz: a transistor of area 2 is two of
// area 1 in parallel (every current, capacitance and conductance scales,
// each series resistance divides), and model cards written two ways mean
// the same device (ISE and ISC of 1 or more multiply IS; RBM not given is
// RB). A MOSFET whose part gives no W or L takes the model's.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "../common/text_circuit.h"
#include "../engine/ac_driver.h"
#include "../common/analysis_runner.h"
#include "engine/sim_options.h"
#include "netlist/solver_vectors.h"

namespace {

struct EquivalentCase {
  const char* name;
  const char* deck;
  const char* twin;
  std::vector<const char*> probes;
  double temperature = 27.0;
};

#define BJT_CARD                                                                                \
  ".model QN NPN(IS=2e-16 BF=150 VAF=80 IKF=20m ISE=5e-15 NE=1.6 IKR=5m ISC=1e-14 RB=120 RBM=40 " \
  "IRB=0.5m RE=1.5 RC=20 CJE=1.2p CJC=0.6p XCJC=0.8 CJS=1p TF=0.35n XTF=2 VTF=3 ITF=30m PTF=20 "   \
  "ISS=1e-16 NS=1.2)\n"
#define BJT_STAGE "VCC vcc 0 DC 12\nVIN in 0 DC 0.75 AC 1\nRS in b 1k\nRC vcc c 2k\n"
#define JFET_CARD                                                                             \
  ".model JN NJF(VTO=-2 BETA=1.3m LAMBDA=0.02 IS=1e-14 RD=10 RS=10 CGS=3p CGD=1.5p PB=0.8)\n"
#define JFET_STAGE "VDD vdd 0 DC 15\nVIN g 0 DC -0.5 AC 1\nRD vdd d 3k\n"
#define GAAS_CARD(rg)                                                                          \
  ".model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 RD=5 RS=5 RG=" rg     \
  " CGS=0.5p CGD=0.1p CDS=0.05p VBI=0.8)\n"
#define GAAS_STAGE "VDD vdd 0 DC 5\nVIN in 0 DC -0.5 AC 1\nRIN in g 50\nRD vdd d 100\n"

#define MOS_CARD(size)                                                                          \
  ".model MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n RD=5 RS=5 RG=20 " \
  "RB=50 JS=1u CJ=0.3m CJSW=0.3n CGSO=0.3n CGDO=0.3n CGBO=0.2n" size ")\n"
#define MOS_STAGE "VDD vdd 0 DC 5\nVIN in 0 DC 1.2 AC 1\nRIN in g 1k\nRD vdd d 5k\n"
#define MOS_DEVICE_JUNCTIONS_CARD \
  ".model NM NMOS(LEVEL=1 VTO=0.7 KP=100u IS=1e-15 CBD=40f CBS=50f TT=1n)\n"
// The bulk forward biased through 10k.
#define MOS_BULK_STAGE "VB vb 0 DC 0.75 AC 1\nRB vb b 10k\nVD d 0 DC 2\n"
// Narrow channels of a process with a strong narrow-width effect, each with
// its junctions, overlaps and sheet-resistance terminals.
#define MOS_NARROW_CARD(level, channel)                                                         \
  ".model NN NMOS(LEVEL=" level " VTO=0.75 TOX=20n NSUB=2e16 UO=550 GAMMA=0.55 PHI=0.7 XJ=0.25u " \
  "LD=0.1u WD=0.1u DELTA=2 " channel " RSH=30 JS=1u CJ=0.3m CJSW=0.3n CGSO=0.3n CGDO=0.3n "      \
  "CGBO=0.2n)\n"
#define MOS_NARROW_STAGE "VDD vdd 0 DC 5\nVIN in 0 DC 1.6 AC 1\nRIN in g 1k\nRD vdd d 5k\n"
#define MOS_NARROW_FOUR                                          \
  "M1 d g 0 0 NN L=2u W=1.5u AD=3p AS=3p PD=7u PS=7u\n"          \
  "M2 d g 0 0 NN L=2u W=1.5u AD=3p AS=3p PD=7u PS=7u\n"          \
  "M3 d g 0 0 NN L=2u W=1.5u AD=3p AS=3p PD=7u PS=7u\n"          \
  "M4 d g 0 0 NN L=2u W=1.5u AD=3p AS=3p PD=7u PS=7u"

const EquivalentCase kCases[] = {
    {"MOSFET without W and L takes the model's",
     "model size\n" MOS_CARD(" L=2u W=10u") MOS_STAGE "M1 d g 0 0 MN AD=30p AS=30p PD=26u PS=26u\n.end\n",
     "part size\n" MOS_CARD("") MOS_STAGE "M1 d g 0 0 MN L=2u W=10u AD=30p AS=30p PD=26u PS=26u\n.end\n",
     {"g", "d"}},
    {"LEVEL 2 MOSFET without TOX has TOX=1e-7 and KP from UO=600",
     "defaults\n.model MN NMOS(LEVEL=2 VTO=0.7 GAMMA=0.4 PHI=0.7)\n" MOS_STAGE
     "M1 d g 0 0 MN L=2u W=10u\n.end\n",
     "explicit\n.model MN NMOS(LEVEL=2 VTO=0.7 GAMMA=0.4 PHI=0.7 TOX=1e-7 KP=20.7188628e-6)\n"
     MOS_STAGE "M1 d g 0 0 MN L=2u W=10u\n.end\n",
     {"g", "d"}},
    {"BJT of area 2 is two in parallel",
     "area\n" BJT_CARD BJT_STAGE "Q1 c b 0 5 QN 2\nRSUB 5 0 1\n.end\n",
     "parallel\n" BJT_CARD BJT_STAGE "Q1 c b 0 5 QN 1\nQ2 c b 0 5 QN 1\nRSUB 5 0 1\n.end\n",
     {"b", "c", "5"}},
    {"PNP of area 2 is two in parallel",
     "area\nVCC vcc 0 DC -12\nVIN in 0 DC -0.75 AC 1\nRS in b 1k\nRC vcc c 2k\n"
     ".model QP PNP(IS=3e-16 BF=80 VAF=50 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p TF=0.5n)\n"
     "Q1 c b 0 QP 2\n.end\n",
     "parallel\nVCC vcc 0 DC -12\nVIN in 0 DC -0.75 AC 1\nRS in b 1k\nRC vcc c 2k\n"
     ".model QP PNP(IS=3e-16 BF=80 VAF=50 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p TF=0.5n)\n"
     "Q1 c b 0 QP 1\nQ2 c b 0 QP 1\n.end\n",
     {"b", "c"}},
    {"lateral PNP of area 2 is two in parallel",
     "area\n.model QL LPNP(IS=3e-16 BF=30 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p CJS=2p ISS=1e-15)\n"
     "VCC vcc 0 DC -12\nVIN in 0 DC -0.7 AC 1\nRS in b 1k\nRC vcc c 2k\nQ1 c b 0 5 QL 2\n"
     "RSUB 5 0 10\n.end\n",
     "parallel\n.model QL LPNP(IS=3e-16 BF=30 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p CJS=2p ISS=1e-15)\n"
     "VCC vcc 0 DC -12\nVIN in 0 DC -0.7 AC 1\nRS in b 1k\nRC vcc c 2k\nQ1 c b 0 5 QL 1\n"
     "Q2 c b 0 5 QL 1\nRSUB 5 0 10\n.end\n",
     {"b", "c", "5"}},
    {"JFET of area 3 is three in parallel",
     "area\n" JFET_CARD JFET_STAGE "J1 d g 0 JN 3\n.end\n",
     "parallel\n" JFET_CARD JFET_STAGE "J1 d g 0 JN 1\nJ2 d g 0 JN 1\nJ3 d g 0 JN 1\n.end\n",
     {"d"}},
    // RG does not scale with the area: the twin's halves each have 2 RG.
    {"GaAsFET of area 2 is two in parallel",
     "area\n" GAAS_CARD("3") GAAS_STAGE "Z1 d g 0 GF 2\n.end\n",
     "parallel\n" GAAS_CARD("6") GAAS_STAGE "Z1 d g 0 GF 1\nZ2 d g 0 GF 1\n.end\n",
     {"g", "d"}},
    // M multiplies the width, the junction areas and perimeters, the
    // terminal conductances and the overlaps, the gate-bulk one included.
    {"MOSFET with M=2 is two in parallel",
     "m\n.model NM NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.4 PHI=0.7 LAMBDA=0.04 TOX=9n CGSO=0.3n "
     "CGDO=0.3n CGBO=0.1n CJ=0.9m CJSW=0.3n PB=0.9 RD=10 RS=10 RG=5 RB=20)\n"
     "VDD vdd 0 DC 5\nVIN in 0 DC 1.2 AC 1\nRG in g 1k\nRL vdd d 2k\n"
     "M1 d g 0 0 NM L=1u W=5u AD=5p AS=5p PD=12u PS=12u M=2\n.end\n",
     "parallel\n.model NM NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.4 PHI=0.7 LAMBDA=0.04 TOX=9n "
     "CGSO=0.3n CGDO=0.3n CGBO=0.1n CJ=0.9m CJSW=0.3n PB=0.9 RD=10 RS=10 RG=5 RB=20)\n"
     "VDD vdd 0 DC 5\nVIN in 0 DC 1.2 AC 1\nRG in g 1k\nRL vdd d 2k\n"
     "M1 d g 0 0 NM L=1u W=5u AD=5p AS=5p PD=12u PS=12u\n"
     "M2 d g 0 0 NM L=1u W=5u AD=5p AS=5p PD=12u PS=12u\n.end\n",
     {"g", "d"}},
    // Each of the M devices keeps its own width where the channel depends
    // on it: the narrow-width term of the threshold (DELTA) is that of
    // 1.5 um channels, not of one 6 um channel.
    {"LEVEL 2 MOSFET with M=4 is four narrow devices in parallel",
     "m\n" MOS_NARROW_CARD("2", "UCRIT=1e5 UEXP=0.2 VMAX=6e4 NEFF=2 NFS=1e11") MOS_NARROW_STAGE
     "M1 d g 0 0 NN L=2u W=1.5u AD=3p AS=3p PD=7u PS=7u M=4\n.end\n",
     "parallel\n" MOS_NARROW_CARD("2", "UCRIT=1e5 UEXP=0.2 VMAX=6e4 NEFF=2 NFS=1e11") MOS_NARROW_STAGE
     MOS_NARROW_FOUR "\n.end\n",
     {"g", "d"}},
    {"LEVEL 3 MOSFET with M=4 is four narrow devices in parallel",
     "m\n" MOS_NARROW_CARD("3", "THETA=0.08 VMAX=1.5e5 ETA=0.04 KAPPA=0.4 NFS=6e11") MOS_NARROW_STAGE
     "M1 d g 0 0 NN L=2u W=1.5u AD=3p AS=3p PD=7u PS=7u M=4\n.end\n",
     "parallel\n" MOS_NARROW_CARD("3", "THETA=0.08 VMAX=1.5e5 ETA=0.04 KAPPA=0.4 NFS=6e11")
     MOS_NARROW_STAGE MOS_NARROW_FOUR "\n.end\n",
     {"g", "d"}},
    // The fixed drain-source resistance RDS is each device's own.
    {"MOSFET with M=2 and RDS is two in parallel",
     "m\n.model NM NMOS(LEVEL=1 VTO=0.7 KP=110u LAMBDA=0.04 RDS=20k)\n" MOS_STAGE
     "M1 d g 0 0 NM L=1u W=5u M=2\n.end\n",
     "parallel\n.model NM NMOS(LEVEL=1 VTO=0.7 KP=110u LAMBDA=0.04 RDS=20k)\n" MOS_STAGE
     "M1 d g 0 0 NM L=1u W=5u\nM2 d g 0 0 NM L=1u W=5u\n.end\n",
     {"g", "d"}},
    {"BSIM3 with M=2 and RDS is two in parallel",
     "m\n.model NM NMOS(LEVEL=8 RDS=20k)\n" MOS_STAGE "M1 d g 0 0 NM L=1u W=5u M=2\n.end\n",
     "parallel\n.model NM NMOS(LEVEL=8 RDS=20k)\n" MOS_STAGE
     "M1 d g 0 0 NM L=1u W=5u\nM2 d g 0 0 NM L=1u W=5u\n.end\n",
     {"g", "d"}},
    // Junctions given per device (CBD, CBS and IS instead of areas) are
    // each of the M devices' own.
    {"MOSFET with M=3 and per-device junctions is three in parallel",
     "m\n" MOS_DEVICE_JUNCTIONS_CARD MOS_BULK_STAGE
     "M1 d 0 0 b NM L=2u W=10u M=3\n.end\n",
     "parallel\n" MOS_DEVICE_JUNCTIONS_CARD MOS_BULK_STAGE
     "M1 d 0 0 b NM L=2u W=10u\nM2 d 0 0 b NM L=2u W=10u\nM3 d 0 0 b NM L=2u W=10u\n.end\n",
     {"b"}},
    {"BSIM3 with M=3 and per-device junctions is three in parallel",
     "m\n.model NM NMOS(LEVEL=8 CBD=40f CBS=50f)\n" MOS_BULK_STAGE "M1 d 0 0 b NM L=2u W=10u M=3\n.end\n",
     "parallel\n.model NM NMOS(LEVEL=8 CBD=40f CBS=50f)\n" MOS_BULK_STAGE
     "M1 d 0 0 b NM L=2u W=10u\nM2 d 0 0 b NM L=2u W=10u\nM3 d 0 0 b NM L=2u W=10u\n.end\n",
     {"b"}},
    // A bulk junction's saturation current by perimeter (JSSW) follows the
    // temperature as the one by area does: at 100 degrees a junction of
    // 2.402e-14 A at 27 carries the same current however its card splits it.
    {"MOSFET sidewall saturation current follows the temperature",
     "perimeter\n.model NM NMOS(LEVEL=1 VTO=0.7 KP=100u JS=1u JSSW=1n)\n" MOS_BULK_STAGE
     "M1 d 0 0 b NM L=2u W=10u AD=20p AS=20p PD=24u PS=24u\n.end\n",
     "area\n.model NM NMOS(LEVEL=1 VTO=0.7 KP=100u JS=1.201m)\n" MOS_BULK_STAGE
     "M1 d 0 0 b NM L=2u W=10u AD=20p AS=20p PD=24u PS=24u\n.end\n",
     {"b"}, 100.0},
    // A gate junction graded by exactly 1 has no depletion charge in
    // closed form: its grading is kept at 0.999, as a diode's and a BJT's.
    {"JFET grading of 1 is 0.999",
     "m1\n.model JN NJF(VTO=-2 BETA=1.3m LAMBDA=0.02 IS=1e-14 CGS=3p CGD=1.5p PB=0.8 M=1)\n"
     JFET_STAGE "J1 d g 0 JN\n.end\n",
     "m0999\n.model JN NJF(VTO=-2 BETA=1.3m LAMBDA=0.02 IS=1e-14 CGS=3p CGD=1.5p PB=0.8 M=0.999)\n"
     JFET_STAGE "J1 d g 0 JN\n.end\n",
     {"d"}},
    {"GaAsFET grading of 1 is 0.999",
     "m1\n.model GF GASFET(LEVEL=1 VTO=-1.2 ALPHA=2.5 BETA=40m LAMBDA=0.05 CGS=0.5p CGD=0.1p VBI=0.8 "
     "M=1.0005)\n" GAAS_STAGE "Z1 d g 0 GF\n.end\n",
     "m0999\n.model GF GASFET(LEVEL=1 VTO=-1.2 ALPHA=2.5 BETA=40m LAMBDA=0.05 CGS=0.5p CGD=0.1p VBI=0.8 "
     "M=0.999)\n" GAAS_STAGE "Z1 d g 0 GF\n.end\n",
     {"g", "d"}},
    // At 100 degrees (73 above the measuring temperature) TRD1, TRS1 and
    // TRG1 raise each series resistance by 1 + TR x 73.
    {"GaAsFET series resistances follow their temperature coefficients",
     "coefficients\n.model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 RD=5 RS=5 "
     "RG=3 TRD1=2m TRS1=3m TRG1=4m CGS=0.5p CGD=0.1p VBI=0.8)\n" GAAS_STAGE "Z1 d g 0 GF\n.end\n",
     "resistances\n.model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 RD=5.73 "
     "RS=6.095 RG=3.876 CGS=0.5p CGD=0.1p VBI=0.8)\n" GAAS_STAGE "Z1 d g 0 GF\n.end\n",
     {"g", "d"}, 100.0},
    {"ISE and ISC of 1 or more multiply IS",
     "multipliers\n.model QN NPN(IS=2e-16 BF=150 ISE=25 NE=1.6 ISC=50 NC=2 VAF=80)\n"
     BJT_STAGE "Q1 c b 0 QN\n.end\n",
     "absolute\n.model QN NPN(IS=2e-16 BF=150 ISE=5e-15 NE=1.6 ISC=1e-14 NC=2 VAF=80)\n"
     BJT_STAGE "Q1 c b 0 QN\n.end\n",
     {"b", "c"}, 100.0},
    {"RBM not given is RB",
     "no rbm\n.model QN NPN(IS=2e-16 BF=150 RB=300 IKF=10m)\n" BJT_STAGE "Q1 c b 0 QN\n.end\n",
     "rbm as rb\n.model QN NPN(IS=2e-16 BF=150 RB=300 RBM=300 IKF=10m)\n" BJT_STAGE
     "Q1 c b 0 QN\n.end\n",
     {"b", "c"}},
    {"RBM above RB is RB",
     "big rbm\n.model QN NPN(IS=2e-16 BF=150 RB=300 RBM=900 IKF=10m)\n" BJT_STAGE
     "Q1 c b 0 QN\n.end\n",
     "rbm as rb\n.model QN NPN(IS=2e-16 BF=150 RB=300 RBM=300 IKF=10m)\n" BJT_STAGE
     "Q1 c b 0 QN\n.end\n",
     {"b", "c"}},
};

struct Response {
  std::vector<double> op;
  std::vector<std::complex<double>> ac;
};

Response Solve(const char* deck, const std::vector<const char*>& probes, double temperature) {
  Response r;
  kv::ResetSimOptions();
  kvtest::TextCircuit t;
  EXPECT_EQ(t.Build(deck), 0) << t.Messages();
  EXPECT_EQ(kv::SetBuildTemperature(temperature), 0);
  std::vector<int> nodes;
  for (const char* p : probes) nodes.push_back(t.Node(p));
  const auto frequencies = kvtest::DecadeFrequencies(10.0, 1e9, 2);
  EXPECT_EQ(kvtest::RunAc(frequencies, [&](double) {
    for (int n : nodes) r.ac.push_back(kvtest::AcNodeVoltage(n));
  }), 0) << t.Messages();
  for (int n : nodes) r.op.push_back(kv::gEngine.Solution[size_t(n)]);
  return r;
}

class TransistorEquivalence : public ::testing::TestWithParam<EquivalentCase> {};

TEST_P(TransistorEquivalence, SameOperatingPointAndSmallSignal) {
  const EquivalentCase& c = GetParam();
  const Response a = Solve(c.deck, c.probes, c.temperature);
  const Response b = Solve(c.twin, c.probes, c.temperature);
  ASSERT_EQ(a.op.size(), b.op.size());
  ASSERT_EQ(a.ac.size(), b.ac.size());
  // Each junction keeps one GMIN (1e-12 S) whatever its area, the only
  // difference: a part in 1e6 at most beside the smallest small-signal
  // conductances.
  for (size_t i = 0; i < a.op.size(); ++i)
    EXPECT_NEAR(a.op[i], b.op[i], 1e-7 * std::fabs(b.op[i]) + 1e-9) << c.probes[i];
  for (size_t i = 0; i < a.ac.size(); ++i)
    EXPECT_NEAR(std::abs(a.ac[i] - b.ac[i]), 0.0, 1e-6 * std::abs(b.ac[i]) + 1e-10)
        << c.probes[i % c.probes.size()] << " at point " << i / c.probes.size();
}

INSTANTIATE_TEST_SUITE_P(Pairs, TransistorEquivalence, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace

// The same gates graded by 1 through a switching transient: their charges,
// not only their capacitances, stay finite.
TEST(GateGradingOfOne, SwitchingTransientRuns) {
  const char* decks[] = {
      "jfet\n.model JN NJF(VTO=-2 BETA=1m LAMBDA=0.02 CGS=2p CGD=1p PB=0.8 M=1)\n"
      "VDD d 0 DC 10\nVG g 0 DC 0 PULSE(-3 0 10n 5n 5n 50n 100n)\nRG g g2 1k\nJ1 d g2 s JN\n"
      "RS s 0 1k\n.end\n",
      "gaasfet\n.model GF GASFET(LEVEL=1 VTO=-1 BETA=20m ALPHA=2 CGS=1p CGD=0.2p VBI=0.8 M=1)\n"
      "VDD d0 0 DC 3\nRD d0 d 100\nVG g 0 DC 0 PULSE(-1.5 0 10n 5n 5n 50n 100n)\nRG g g2 50\n"
      "Z1 d g2 0 GF\n.end\n"};
  for (const char* deck : decks) {
    SCOPED_TRACE(deck);
    kv::ResetSimOptions();
    kvtest::TextCircuit t;
    ASSERT_EQ(t.Build(deck), 0) << t.Messages();
    kvtest::TransientOptions o;
    o.tstop = 200e-9, o.printStep = 1e-9, o.maxStep = 1e-9;
    int points = 0;
    bool finite = true;
    const int rc = kvtest::RunTransient(o, [&](double) {
      ++points;
      finite = finite && std::isfinite(t.Voltage("g2"));
    });
    EXPECT_EQ(rc, 0) << t.Messages();
    EXPECT_TRUE(finite);
    EXPECT_GT(points, 200);
  }
}
