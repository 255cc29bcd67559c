// Bipolar transistors in the circuits a designer builds from them, against
// ngspice run on the same text: bias networks, a long-tailed pair, a
// saturated switch, an op amp of discrete devices, an oscillator, Gummel
// plots, sweeps of the temperature, operating points with the small-signal
// quantities the program lists, OFF and initial conditions.
//
// Where the two simulators define a card differently, ngspice gets its own
// spelling: its PNP is lateral unless SUBS=1; its NK is NKF; a model's own
// temperature is an instance's TEMP or DTEMP there; and its AREA scales the
// currents of a forward-biased base-collector junction once more than the
// emitter's (an area-2 device in saturation carries more base current than
// two devices in parallel), so a device that saturates is written there as
// parallel devices of area 1. Its thermal voltage is larger by 2.8 parts in
// 1e5 (newer constants): a current set by a junction moves by up to 1e-3 of
// itself, a voltage across a junction by some 20 uV.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "../common/ngspice_runner.h"
#include "../common/peer_compare.h"
#include "../common/text_circuit.h"
#include "devices/bjt.h"
#include "engine/device_lists.h"

namespace {

using kvtest::PeerCase;
using kvtest::PeerRun;

// A small-signal NPN with every part of the model a designer gives: leakage,
// high injection, both Early voltages, a base resistance falling with the
// base current, split base-collector capacitance, transit time modulated by
// XTF/VTF/ITF, excess phase, and beta drifting with the temperature.
#define QN_CARD                                                                                 \
  ".model QN NPN(IS=1.8e-15 BF=220 NF=1.002 VAF=90 IKF=60m BR=4 NR=1.005 VAR=25 IKR=8m RB=80 " \
  "RBM=15 IRB=1m RE=0.8 RC=12 CJE=3p VJE=0.8 MJE=0.36 CJC=2p VJC=0.7 MJC=0.4 XCJC=0.7 TF=0.4n " \
  "XTF=4 VTF=5 ITF=80m PTF=25 TR=40n EG=1.12 XTI=3.5 XTB=1.5 FC=0.6)\n"
// A vertical PNP with its substrate junction (at the collector, the
// substrate on ground when no fourth node is given).
#define QP_PARAMETERS                                                                           \
  ".model QP PNP(IS=1e-15 BF=120 VAF=50 IKF=30m BR=3 VAR=15 RB=150 RE=1.5 RC=20 CJE=4p CJC=3p " \
  "XCJC=0.6 TF=1n TR=60n XTB=1.2 CJS=2p VJS=0.65 MJS=0.35"
#define QP_CARD QP_PARAMETERS ")\n"
#define QP_PEER_CARD QP_PARAMETERS " SUBS=1)\n"

// A Darlington follower into 100 ohms, a mirror with emitter degeneration,
// a Widlar source and a PNP mirror, all from one supply.
#define BIAS_CIRCUITS                                                                          \
  "VCC vcc 0 DC 15\nRBIAS vcc bd 220k\nRB2 bd 0 100k\nQ1 vcc bd e1 QN\nQ2 vcc e1 od QN 4\n"     \
  "RLD od 0 100\nRREF vcc cref 13k\nQR cref cref er QN\nRER er 0 470\nQM cm cref em QN\n"      \
  "REM em 0 470\nRLM vcc cm 5k\nRW vcc cw 10k\nQW1 cw cw 0 QN\nQW2 cw2 cw ew QN\nRWE ew 0 2.2k\n" \
  "RWL vcc cw2 20k\nQP1 pc pc vcc QP\nQP2 po pc vcc QP\nRPR pc 0 10k\nRPO po 0 6.8k\n"         \
  ".dc VCC 0 15 0.1\n.end\n"

// A PNP pair of area 2 with emitter degeneration, driven differentially:
// at either end of the sweep one side saturates.
#define PNP_PAIR_CARD                                                                          \
  ".model QL PNP(IS=6e-16 BF=110 VAF=45 IKF=15m ISE=8e-15 NE=1.6 BR=2 VAR=12 ISC=3e-14 NC=1.8 " \
  "RB=90 RE=1 RC=15 XTI=3.2 EG=1.13)\n"
#define PNP_PAIR(devices)                                                                      \
  "pnp pair\n.options reltol=1e-6\n" PNP_PAIR_CARD                                             \
  "VCC vcc 0 DC 12\nVEE vee 0 DC -12\nVD d 0 DC 0\nEP inp 0 d 0 0.5\nEN inn 0 d 0 -0.5\n"      \
  "RT vcc t 11k\nRE1 t e1 200\nRE2 t e2 200\n" devices "RC1 c1 vee 12k\nRC2 c2 vee 12k\n"     \
  ".dc VD -0.8 0.8 0.01\n.end\n"

// A switch of area 3 driven hard into saturation through a speed-up
// capacitor; its collector stays low for the storage time after the drive
// falls.
#define SWITCH(devices)                                                                     \
  "switch\n.options reltol=1e-6\n" QN_CARD                                                 \
  "VCC vcc 0 DC 5\nVIN in 0 PULSE(0 5 20n 1n 1n 200n 500n)\nRB in b 1k\nCSP in b 10p\n" \
  devices "RL vcc c 100\n.tran 0.2n 500n 0 0.2n\n.end\n"

// Forward Gummel plot of a device of area 2 and the reverse one of another
// (emitter and collector exchanged), currents as voltages through 1 Mohm.
#define GUMMEL_CARD                                                                          \
  ".model QG NPN(IS=3e-16 BF=160 NF=1.01 VAF=60 IKF=25m ISE=4e-14 NE=1.7 BR=6 NR=1.02 VAR=18 " \
  "IKR=4m ISC=6e-14 NC=1.85 RB=40 RBM=10 IRB=2m RE=1 RC=10 EG=1.12 XTI=3.5)\n"
#define GUMMEL(reverse)                                                                         \
  "gummel\n.options reltol=1e-6\n" GUMMEL_CARD                                                 \
  "VBE vb 0 DC 0.5\nVC vc 0 DC 2\nVBS vb b1 DC 0\nVCS vc c1 DC 0\nQ1 c1 b1 0 QG 2\n"           \
  "EB vbr 0 vb 0 1\nVBRS vbr b2 DC 0\nVER er 0 DC 2\nVERS er e2 DC 0\n" reverse                \
  "HB ib 0 VBS 1meg\nHC ic 0 VCS -1meg\nHBR ibr 0 VBRS 1meg\nHER ier 0 VERS -1meg\n"           \
  ".dc VBE 0.5 1.1 0.005\n.end\n"

// A two-stage op amp of discrete devices: an NPN pair loaded by a PNP
// mirror, a PNP gain stage with Miller compensation over an NPN current
// source, a class AB output biased by two diode-connected transistors;
// connected as a follower. The current source, the gain stage and the
// output pair are larger devices.
#define OPAMP_FOLLOWER(drive, larger)                                                              \
  ".model QN NPN(IS=1e-16 BF=200 VAF=100 IKF=20m ISE=1e-15 NE=1.6 BR=3 RB=200 RE=2 RC=50 CJE=0.8p " \
  "CJC=0.5p CJS=1p TF=0.3n TR=20n)\n"                                                               \
  ".model QP PNP(IS=5e-17 BF=60 VAF=50 IKF=5m BR=2 RB=300 RE=5 RC=100 CJE=0.6p CJC=0.8p TF=2n "    \
  "TR=50n)\n"                                                                                        \
  "VCC vcc 0 DC 15\nVEE vee 0 DC -15\nVIN in 0 " drive "\n"                                        \
  "RREF vcc ref 28k\nQ3 ref ref vee QN\nQ4 tail ref vee QN\n"                                      \
  "Q1 c1 out tail QN\nQ2 c2 in tail QN\nQ5 c1 c1 vcc QP\nQ6 c2 c1 vcc QP\n"                        \
  "RE7 vcc e7 1k\nCC c2 c8 30p\nRBIAS vcc b11 20k\nQ9 b11 b11 m QN\nQ10 m m c8 QN\n" larger        \
  "RO oe out 10\nRL out 0 2k\nCL out 0 20p\n"
#define OPAMP_AREAS "Q8 c8 ref vee QN 2\nQ7 c8 c2 e7 QP 2\nQ11 vcc b11 oe QN 4\nQ12 vee c8 oe QP 4\n"
#define OPAMP_PARALLEL                                                                 \
  "Q8 c8 ref vee QN\nQ8B c8 ref vee QN\nQ7 c8 c2 e7 QP\nQ7B c8 c2 e7 QP\n"             \
  "Q11 vcc b11 oe QN\nQ11B vcc b11 oe QN\nQ11C vcc b11 oe QN\nQ11D vcc b11 oe QN\n"     \
  "Q12 vee c8 oe QP\nQ12B vee c8 oe QP\nQ12C vee c8 oe QP\nQ12D vee c8 oe QP\n"

// Two halves of a mirror whose models run at temperatures of their own.
#define OWN_TEMPERATURE_CARD(name, temperature)                                                   \
  ".model " name " NPN(IS=1e-16 BF=150 VAF=80 ISE=2e-15 NE=1.6 BR=3 ISC=1e-15 NC=1.8 RB=100 RE=1 " \
  "RC=20 EG=1.12 XTI=3.2 CJE=1p CJC=1p" temperature ")\n"
#define OWN_TEMPERATURE_MIRROR(q1, q2) \
  "VCC vcc 0 DC 10\nRREF vcc cr 9.1k\n" q1 q2 "RL vcc co 4.7k\n.dc VCC 0 10 0.05\n.end\n"

// ISE and ISC of 1 or more multiply IS.
#define LEAKAGE_CARD(ise, isc)                                                       \
  ".model QM NPN(IS=2e-16 BF=140 VAF=60 ISE=" ise " NE=1.7 BR=3 ISC=" isc " NC=1.9 " \
  "RB=50 EG=1.12 XTI=3)\n"
#define LEAKAGE_BENCH                                                                    \
  "VB b0 0 DC 0.55\nRB b0 b 100k\nVCC vcc 0 DC 5\nRC vcc c 100k\nQ1 c b 0 QM\n"         \
  "VBS bs 0 DC 0.45\nVCS cs 0 DC 0.3\nQ2 cs bs 0 QM\nHC2 ic2 0 VCS -1meg\n.dc TEMP -20 120 2\n.end\n"

// A four-pin NPN and PNP whose substrates are swept together (the PNP's
// the other way round), the substrate currents as voltages through 1 kohm.
#define SUBSTRATE_DIODES(nsNpn, nsPnp, pnpSubs)                                                    \
  "substrate diodes\n.options reltol=1e-6\n"                                                     \
  ".model QN NPN(IS=1e-16 BF=100 RC=20 RB=50 ISS=1e-15 " nsNpn " CJS=1p)\n"                      \
  ".model QP PNP(IS=1e-16 BF=50 RC=20 RB=50 ISS=2e-15 " nsPnp " CJS=1p" pnpSubs ")\n"            \
  "VS s 0 DC 0\nVC c 0 DC 1\nVB b 0 DC 0.7\nVSS s 5 DC 0\nQ1 c b 0 5 QN 2\nVCP cp 0 DC -1\n"      \
  "VBP bp 0 DC -0.7\nES sp 0 s 0 -1\nVSP sp 6 DC 0\nQ2 cp bp 0 6 QP 3\nHS1 is1 0 VSS 1k\n"        \
  "HS2 is2 0 VSP 1k\n.dc VS -2 2 0.01\n.end\n"

const PeerCase kCases[] = {
    // Junction voltages set every node: 5e-5 of each range.
    {"bias circuits swept by the supply", "bias\n.options reltol=1e-6\n" QN_CARD QP_CARD BIAS_CIRCUITS,
     "bias\n.options reltol=1e-6\n" QN_CARD QP_PEER_CARD BIAS_CIRCUITS, PeerRun::DcSweep,
     {"od", "cm", "cw2", "ew", "po"}, {0.0, 27.0, 100.0}, "VCC", 0.0, 15.0, 0.1, 5e-5},
    {"PNP pair of area 2 swept differentially into saturation",
     PNP_PAIR("Q1 c1 inp e1 QL 2\nQ2 c2 inn e2 QL 2\n"),
     PNP_PAIR("Q1 c1 inp e1 QL\nQ1B c1 inp e1 QL\nQ2 c2 inn e2 QL\nQ2B c2 inn e2 QL\n"),
     PeerRun::DcSweep, {"c1", "c2", "t"}, {0.0, 27.0, 100.0}, "VD", -0.8, 0.8, 0.01, 1e-4},
    // Both time steps' choices at the edges, which move a volt per
    // nanosecond, leave up to 1.2e-3 of the base's range (the same switch
    // written as three devices differs from itself by as much).
    {"saturated switch of area 3 and its storage time", SWITCH("Q1 c b 0 QN 3\n"),
     SWITCH("Q1 c b 0 QN\nQ1B c b 0 QN\nQ1C c b 0 QN\n"), PeerRun::Transient, {"c", "b"},
     {0.0, 27.0, 100.0}, nullptr, 500e-9, 0.2e-9, 0.2e-9, 2e-3},
    // A 200 mV step in 0.2 ns: the excess phase delays the collector.
    {"common-emitter stage with excess phase driven by a fast edge",
     "excess phase\n.options reltol=1e-6\n" QN_CARD
     "VCC vcc 0 DC 10\nVIN in 0 PULSE(1.2 1.4 10n 0.2n 0.2n 20n 50n)\nRS in b 50\n"
     "Q1 c b e QN\nRC vcc c 1k\nRE e 0 100\nCL c 0 0.5p\n.tran 0.02n 50n 0 0.02n\n.end\n",
     nullptr, PeerRun::Transient, {"c", "e"}, {27.0}, nullptr, 50e-9, 0.02e-9, 0.02e-9, 5e-4},
    // The supply's 20 ns rise starts the oscillation; over 50 cycles the
    // two drift apart by 3e-4 of the swing.
    {"Colpitts oscillator start-up",
     "colpitts\n.options reltol=1e-6\n" QN_CARD
     "VCC vcc 0 PULSE(0 9 0 20n)\nRB1 vcc b 47k\nRB2 b 0 15k\nCB b 0 10n\nL1 vcc c 10u\nQ1 c b e QN\n"
     "C1 c e 470p\nC2 e 0 1.5n\nRE e 0 1k\n.tran 2n 20u 0 2n\n.end\n",
     nullptr, PeerRun::Transient, {"c", "e"}, {27.0}, nullptr, 20e-6, 2e-9, 2e-9, 1e-3},
    // The substrate capacitance keeps its value at every temperature here
    // (ngspice scales it): 27 degrees only.
    {"PNP common-emitter stage with its substrate capacitance",
     "pnp stage\n" QP_CARD
     "VCC vcc 0 DC -12\nVIN in 0 DC 0 AC 1\nRS in s 600\nCIN s b 10u\nRB1 vcc b 47k\nRB2 b 0 10k\n"
     "Q1 c b e QP 2\nRC vcc c 3.3k\nRE e 0 1k\nCE e 0 100u\nCL c 0 5p\n.ac dec 10 10 1g\n.end\n",
     "pnp stage\n" QP_PEER_CARD
     "VCC vcc 0 DC -12\nVIN in 0 DC 0 AC 1\nRS in s 600\nCIN s b 10u\nRB1 vcc b 47k\nRB2 b 0 10k\n"
     "Q1 c b e QP 2\nRC vcc c 3.3k\nRE e 0 1k\nCE e 0 100u\nCL c 0 5p\n.ac dec 10 10 1g\n.end\n",
     PeerRun::Ac, {"c", "e"}, {27.0}, nullptr, 10.0, 1e9, 10, 0.002, 0.01},
    // Every current on a log scale: 1.5e-3 decades.
    {"forward and reverse Gummel plots", GUMMEL("Q2 0 b2 e2 QG 2\n"),
     GUMMEL("Q2 0 b2 e2 QG\nQ2B 0 b2 e2 QG\n"), PeerRun::DcSweep, {"ib", "ic", "ibr", "ier"},
     {0.0, 27.0, 100.0}, "VBE", 0.5, 1.1, 0.005, 1.5e-3, 0.0, true},
    // Two diode-connected devices of areas 1 and 8 at equal currents: the
    // difference of their junction voltages is proportional to the
    // absolute temperature.
    {"junction voltages and their difference swept by temperature",
     "ptat\n.options reltol=1e-6\n"
     ".model QB NPN(IS=2e-17 BF=120 VAF=70 IKF=10m ISE=1e-16 NE=1.8 RB=200 RE=3 RC=50 EG=1.17 "
     "XTI=3.8 XTB=1.6)\n"
     "VCC vcc 0 DC 5\nI1 vcc a DC 20u\nI2 vcc b DC 20u\nQ1 a a 0 QB\nQ2 b b 0 QB 8\nEDIF d 0 a b 1\n"
     ".dc TEMP -40 125 1\n.end\n",
     nullptr, PeerRun::DcSweep, {"a", "b", "d"}, {27.0}, "TEMP", -40.0, 125.0, 1.0, 1e-4},
    {"discrete op amp follower DC transfer",
     "opamp dc\n.options reltol=1e-6\n" OPAMP_FOLLOWER("DC 0", OPAMP_AREAS) ".dc VIN -14 14 0.05\n.end\n",
     "opamp dc\n.options reltol=1e-6\n" OPAMP_FOLLOWER("DC 0", OPAMP_PARALLEL)
     ".dc VIN -14 14 0.05\n.end\n",
     PeerRun::DcSweep, {"out", "c8", "tail"}, {0.0, 27.0, 100.0}, "VIN", -14.0, 14.0, 0.05, 1e-5},
    {"discrete op amp follower frequency response",
     "opamp ac\n" OPAMP_FOLLOWER("DC 0.5 AC 1", OPAMP_AREAS) ".ac dec 10 1k 1g\n.end\n",
     "opamp ac\n" OPAMP_FOLLOWER("DC 0.5 AC 1", OPAMP_PARALLEL) ".ac dec 10 1k 1g\n.end\n",
     PeerRun::Ac, {"out", "c2", "c8"}, {0.0, 27.0, 100.0}, nullptr, 1e3, 1e9, 10, 0.002, 0.01},
    {"mirror halves at temperatures of their own",
     "own temperatures\n.options reltol=1e-6\n" OWN_TEMPERATURE_CARD("QA", " T_ABS=75")
     OWN_TEMPERATURE_CARD("QB", " T_REL_GLOBAL=-30")
     OWN_TEMPERATURE_MIRROR("Q1 cr cr 0 QA\n", "Q2 co cr 0 QB\n"),
     "own temperatures\n.options reltol=1e-6\n" OWN_TEMPERATURE_CARD("QA", "")
     OWN_TEMPERATURE_MIRROR("Q1 cr cr 0 QA temp=75\n", "Q2 co cr 0 QA dtemp=-30\n"),
     PeerRun::DcSweep, {"cr", "co"}, {27.0, 60.0}, "VCC", 0.0, 10.0, 0.05, 1e-4},
    // At 120 degrees the thermal voltages' difference moves the saturated
    // device's current by 6.6e-4 of itself.
    {"leakage multipliers through a temperature sweep",
     "multipliers\n.options reltol=1e-6\n" LEAKAGE_CARD("40", "25") LEAKAGE_BENCH,
     "multipliers\n.options reltol=1e-6\n" LEAKAGE_CARD("8e-15", "5e-15") LEAKAGE_BENCH,
     PeerRun::DcSweep, {"b", "c", "ic2"}, {27.0}, "TEMP", -20.0, 120.0, 2.0, 1e-3},
    // The substrate diodes of a vertical NPN and PNP of areas 2 and 3,
    // forward biased through the collector resistance. Their saturation
    // current follows the temperature with NS here as the junctions' follow
    // with their emission coefficients; ngspice's ignores NS, so away from
    // 27 degrees the cards have NS = 1.
    {"substrate diodes of four-pin devices",
     SUBSTRATE_DIODES("NS=1.1", "NS=1.2", ""), SUBSTRATE_DIODES("NS=1.1", "NS=1.2", " SUBS=1"),
     PeerRun::DcSweep, {"is1", "is2"}, {27.0}, "VS", -2.0, 2.0, 0.01, 2e-4},
    {"substrate diodes of four-pin devices at temperature",
     SUBSTRATE_DIODES("NS=1", "NS=1", ""), SUBSTRATE_DIODES("NS=1", "NS=1", " SUBS=1"),
     PeerRun::DcSweep, {"is1", "is2"}, {27.0, 100.0}, "VS", -2.0, 2.0, 0.01, 2e-4},
    // Temperature coefficients that take the emitter and collector
    // resistances below zero at 100 degrees leave them at RMIN (as the base
    // resistance is left): the stage runs as one without them.
    {"series resistances that their coefficients take below zero",
     "negative coefficients\n.options reltol=1e-6\n"
     ".model QT NPN(IS=1e-15 BF=120 VAF=60 RB=100 RE=10 RC=30 TRE1=-0.02 TRC1=-0.015)\n"
     "VCC vcc 0 DC 5\nVB in 0 DC 0\nRB in b 10k\nQ1 c b 0 QT\nRL vcc c 500\n.dc VB 0 5 0.02\n.end\n",
     "negative coefficients\n.options reltol=1e-6\n"
     ".model QT NPN(IS=1e-15 BF=120 VAF=60 RB=100)\n"
     "VCC vcc 0 DC 5\nVB in 0 DC 0\nRB in b 10k\nQ1 c b 0 QT\nRL vcc c 500\n.dc VB 0 5 0.02\n.end\n",
     PeerRun::DcSweep, {"b", "c"}, {100.0}, "VB", 0.0, 5.0, 0.02, 1e-4},
};

class BjtPeer : public ::testing::TestWithParam<PeerCase> {};

// Below 1 uV a probe's curves are not compared.
TEST_P(BjtPeer, MatchesNgspice) { kvtest::CompareWithPeer(GetParam(), 1e-6); }

INSTANTIATE_TEST_SUITE_P(Circuits, BjtPeer, ::testing::ValuesIn(kCases), kvtest::PeerCaseName);

// The small-signal quantities the operating-point listing shows ("GM",
// "RPI", "RX", "RO", "CPI", "CMU", "CBX", "CJS") against ngspice's device
// quantities: an NPN of area 2 whose base resistance falls with its current
// and whose transit time is modulated, and a PNP with its substrate
// junction, both active.
TEST(BjtOperatingPoint, SmallSignalQuantitiesMatchNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string circuit =
      "VCC vcc 0 DC 10\nVEE vee 0 DC -10\nRB1 vcc bn 150k\nRB2 bn 0 22k\nQN1 cn bn en QN 2\n"
      "RCN vcc cn 4.7k\nREN en 0 680\nRBP bp 0 100k\nQP1 cp bp ep QP\nREP ep vcc 2.2k\n"
      "RCP cp vee 3.3k\n.op\n.end\n";
  kv::ResetSimOptions();
  kvtest::TextCircuit ours;
  ASSERT_EQ(ours.Build("quantities\n.options reltol=1e-6\n" QN_CARD QP_CARD + circuit), 0)
      << ours.Messages();
  ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
  ASSERT_EQ(kvtest::RunOperatingPoint(&ours.circuit()), 0) << ours.Messages();
  struct Quantity {
    const char* name;  // ngspice's
    double kv::BjtRecord::*field;
  };
  const Quantity quantities[] = {
      {"gm", &kv::BjtRecord::gm},      {"gpi", &kv::BjtRecord::gpi},    {"gx", &kv::BjtRecord::gx},
      {"go", &kv::BjtRecord::go},      {"cpi", &kv::BjtRecord::capbe},  {"cmu", &kv::BjtRecord::capbc},
      {"cbx", &kv::BjtRecord::capbx},  {"csub", &kv::BjtRecord::capcs}, {"ic", &kv::BjtRecord::icOut},
      {"ib", &kv::BjtRecord::ibOut},
  };
  for (const char* device : {"QN1", "QP1"}) {
    SCOPED_TRACE(device);
    const auto* q = ours.Part<kv::BjtRecord>(kv::BjtList, device);
    ASSERT_NE(q, nullptr);
    std::vector<std::string> vectors;
    for (const Quantity& k : quantities)
      vectors.push_back("@" + kvtest::LowerAscii(device) + "[" + k.name + "]");
    const auto ng = kvtest::RunNgspice("quantities\n.options reltol=1e-6\n" QN_CARD QP_PEER_CARD + circuit, vectors);
    ASSERT_TRUE(ng.ok) << ng.log;
    ASSERT_EQ(ng.columns.size(), std::size(quantities) + 1);
    for (size_t i = 0; i < std::size(quantities); ++i) {
      const double theirs = ng.columns[i + 1][0], mine = q->*quantities[i].field;
      // Set by junction currents: 1e-3 of the value.
      EXPECT_NEAR(mine, theirs, 1e-3 * std::fabs(theirs) + 1e-18) << quantities[i].name;
    }
  }
}

// A latch of two cross-coupled switches has two operating points; the
// device marked OFF picks the one in which it is off, as in ngspice.
TEST(BjtOperatingPoint, OffPicksTheLatchState) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  struct Case {
    const char* off;  // the device lines
    double c1Low, c1High;  // where the collector of Q1 must lie
  } cases[] = {
      {"Q1 c1 b1 0 QL OFF\nQ2 c2 b2 0 QL\n", 4.0, 5.0},
      {"Q1 c1 b1 0 QL\nQ2 c2 b2 0 QL 2 OFF\n", 0.0, 0.2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.off);
    const std::string deck =
        std::string("latch\n.options reltol=1e-6\n.model QL NPN(IS=1e-15 BF=100 RB=50 CJE=1p CJC=1p)\n"
                    "VCC vcc 0 DC 5\nRC1 vcc c1 1k\nRC2 vcc c2 1k\nR12 c1 b2 10k\nR21 c2 b1 10k\n"
                    "RB1 b1 0 4.7k\nRB2 b2 0 4.7k\n") +
        k.off + ".op\n.end\n";
    kv::ResetSimOptions();
    kvtest::TextCircuit ours;
    ASSERT_EQ(ours.Build(deck), 0) << ours.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
    ASSERT_EQ(kvtest::RunOperatingPoint(&ours.circuit()), 0) << ours.Messages();
    const auto ng = kvtest::RunNgspice(deck, {"v(c1)", "v(c2)", "v(b1)", "v(b2)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    const char* nodes[] = {"c1", "c2", "b1", "b2"};
    for (size_t i = 0; i < std::size(nodes); ++i)
      EXPECT_NEAR(ours.Voltage(nodes[i]), ng.columns[i + 1][0], 1e-4) << nodes[i];
    EXPECT_GT(ours.Voltage("c1"), k.c1Low);
    EXPECT_LT(ours.Voltage("c1"), k.c1High);
  }
}

// The times at which v rises and falls through `level`, linearly
// interpolated between the points.
std::vector<double> Crossings(const std::vector<double>& t, const std::vector<double>& v, double level) {
  std::vector<double> out;
  for (size_t i = 1; i < t.size(); ++i)
    if ((v[i - 1] < level) != (v[i] < level))
      out.push_back(t[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (t[i] - t[i - 1]));
  return out;
}

// An astable multivibrator started from the transistors' initial
// conditions (IC=VBE,VCE, one of them OFF) and node initial conditions,
// without an operating point: its collector's edges against ngspice's.
TEST(BjtTransient, AstableStartedFromInitialConditions) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const char* deck =
      "astable\n.options reltol=1e-6\n"
      ".model QN NPN(IS=1e-15 BF=150 VAF=80 RB=100 RC=5 CJE=3p CJC=2p TF=0.5n TR=30n)\n"
      "VCC vcc 0 5\nRC1 vcc c1 1k\nRC2 vcc c2 1k\nRB1 vcc b1 47k\nRB2 vcc b2 47k\nC1 c1 b2 10n\n"
      "C2 c2 b1 10n\nQ1 c1 b1 0 QN IC=0.75,0.1\nQ2 c2 b2 0 QN OFF IC=-2,5\n"
      ".ic v(c1)=0.1 v(b1)=0.75 v(c2)=5 v(b2)=-2 v(vcc)=5\n.tran 20n 1.3m 0 20n UIC\n.end\n";
  kv::ResetSimOptions();
  kvtest::TextCircuit ours;
  ASSERT_EQ(ours.Build(deck), 0) << ours.Messages();
  ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
  const int c1 = ours.Node("c1");
  ASSERT_GT(c1, 0);
  std::vector<double> t, v;
  kvtest::TransientOptions o;
  o.tstop = 1.3e-3, o.printStep = 20e-9, o.maxStep = 20e-9, o.uic = true;
  ASSERT_EQ(kvtest::RunTransient(o, [&](double time) {
    t.push_back(time);
    v.push_back(kv::gEngine.Solution[size_t(c1)]);
  }), 0) << ours.Messages();
  const auto ng = kvtest::RunNgspice(deck, {"v(c1)"});
  ASSERT_TRUE(ng.ok) << ng.log;
  // The first step leaves the initial conditions alike (ngspice writes no
  // point at 0).
  EXPECT_NEAR(kvtest::Interpolate(t, v, ng.columns[0].front()), ng.columns[1].front(), 1e-4);
  const auto mine = Crossings(t, v, 2.5), theirs = Crossings(ng.columns[0], ng.columns[1], 2.5);
  ASSERT_GE(theirs.size(), 3u);
  ASSERT_EQ(mine.size(), theirs.size());
  // Each half period is 0.34 ms; the edges agree to 1e-4 of it.
  for (size_t i = 0; i < theirs.size(); ++i) EXPECT_NEAR(mine[i], theirs[i], 3.4e-8) << "edge " << i;
}

// A DC sweep of a model's series resistance from zero: at every value the
// stage stands where ngspice puts it with that value written into the card.
// The model gives each resistance, so the build put each terminal behind a
// node of its own, and the sweep's zero is a resistance of RMIN, not an
// open terminal. Apart from its own sweep every resistance keeps its value.
TEST(BjtSweep, SeriesResistanceSweptFromZero) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  const std::string bench =
      "VCC vcc 0 DC 10\nVB b0 0 DC 0.8\nRB b0 b 10k\nQ1 c b e QS\nRL vcc c 1k\nREX e 0 10\n";
  const std::string card = ".model QS NPN(IS=1e-15 BF=100 VAF=60 RB=50 RE=5 RC=20)\n";
  for (const char* parameter : {"RB", "RE", "RC"}) {
    SCOPED_TRACE(parameter);
    kv::ResetSimOptions();
    kvtest::TextCircuit ours;
    ASSERT_EQ(ours.Build("series sweep\n.options reltol=1e-6\n" + card + bench + ".end\n"), 0)
        << ours.Messages();
    ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
    std::vector<double> xs, c, e;
    ASSERT_EQ(kvtest::RunDcSweep(ours.circuit(), std::string("NPN QS(") + parameter + ")", 0.0, 200.0,
                                 100.0, [&](double x) {
                                   xs.push_back(x);
                                   c.push_back(ours.Voltage("c"));
                                   e.push_back(ours.Voltage("e"));
                                 }),
              0)
        << ours.Messages();
    ASSERT_EQ(xs.size(), 3u);
    for (size_t i = 0; i < xs.size(); ++i) {
      char value[32];
      kv::FormatC(value, sizeof value, " %s=%g", parameter, xs[i]);
      std::string peerCard = card;
      peerCard.insert(peerCard.size() - 2, value);  // a later value overrides the card's
      const auto ng = kvtest::RunNgspice("series sweep\n.options reltol=1e-6\n" + peerCard + bench +
                                             ".op\n.end\n",
                                         {"v(c)", "v(e)"});
      ASSERT_TRUE(ng.ok) << ng.log;
      EXPECT_NEAR(c[i], ng.columns[1][0], 1e-3) << value;
      EXPECT_NEAR(e[i], ng.columns[2][0], 1e-4) << value;
    }
  }
}

// A model without RE and RC has its terminals on the junctions' own nodes;
// a sweep that gives it a collector or emitter resistance must not leak
// current from the terminal to ground: the load and the emitter resistor
// carry what the transistor says its terminals carry.
TEST(BjtSweep, ResistanceTheBuildLeftOutLeaksNoCurrent) {
  kv::ResetSimOptions();
  kvtest::TextCircuit ours;
  ASSERT_EQ(ours.Build("leak\n.model QS NPN(IS=1e-15 BF=100 VAF=60)\nVCC vcc 0 DC 10\n"
                       "VB b0 0 DC 0.8\nRB b0 b 10k\nQ1 c b e QS\nRL vcc c 1k\nREX e 0 10\n.end\n"),
            0)
      << ours.Messages();
  ASSERT_EQ(kv::SetBuildTemperature(27.0), 0);
  for (const char* sweep : {"NPN QS(RC)", "NPN QS(RE)"}) {
    SCOPED_TRACE(sweep);
    int points = 0;
    ASSERT_EQ(kvtest::RunDcSweep(ours.circuit(), sweep, 0.0, 200.0, 100.0, [&](double) {
      const auto* q = ours.Part<kv::BjtRecord>(kv::BjtList, "Q1");
      ++points;
      // The device's currents are those of the last Newton iterate: 1e-5
      // of them.
      EXPECT_NEAR((10.0 - ours.Voltage("c")) / 1e3, q->cc, 1e-8);  // "IC"
      EXPECT_NEAR(ours.Voltage("e") / 10.0, q->cc + q->cb, 1e-8);
    }), 0) << ours.Messages();
    EXPECT_EQ(points, 3);
  }
}

}  // namespace
