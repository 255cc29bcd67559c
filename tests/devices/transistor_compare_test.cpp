// Bipolar, junction and GaAs field-effect transistors (and the diode's
// small-signal model) in the circuits a designer builds from them, against
// ngspice run on the same SPICE text: DC transfer curves, switching
// transients and small-signal gain and phase, at the temperatures where the
// models differ. One table of cases; each
// states its tolerance and why it is what it is.
//
// What both simulators define alike (and so what the cards use): SPICE3
// Gummel-Poon with ISE, ISC < 1 and XTB = 0 away from 27 degrees, JFETs
// with M = 0.5, the GaAs Statz level against ngspice's MESFET with the
// built-in potential, VDELTA 0.2 and VMAX 0.5 that ngspice fixes. Where
// ngspice's own defaults differ, a card must avoid them: its PNP is lateral
// unless SUBS=1, its BJT AREA scales the base-collector junction a second
// time (through AREAC), so a device that saturates has area 1; it ignores
// the JFET grading M, and its LEVEL 1 MJSW defaults to 0.5 (0.33 here).
//
// What remains between them: ngspice's Boltzmann constant and electron
// charge are the newer values, so its thermal voltage is larger by 2.8
// parts in 1e5; at a junction that sets the current, the voltage moves by
// that fraction (about 21 uV at 0.75 V), and a current set by a junction
// voltage moves by up to 1e-3 of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/peer_compare.h"
#include "mos_families.h"

namespace {

using kvtest::PeerCase;
using kvtest::PeerRun;

// The cards are what a designer writes for a fast small-signal NPN, an
// n-channel JFET and a GaAs MESFET: every junction's capacitance and the
// areas of the parts given explicitly.
#define NPN_PARAMETERS                                                                        \
  ".model QN NPN(IS=2e-16 BF=150 NF=1 VAF=80 IKF=20m ISE=5e-15 NE=1.6 BR=3 VAR=20 IKR=5m " \
  "ISC=1e-14 NC=2 RB=120 RBM=40 IRB=0.5m RE=1.5 RC=20 CJE=1.2p VJE=0.8 MJE=0.35 CJC=0.6p "  \
  "VJC=0.7 MJC=0.4 XCJC=0.8 TF=0.35n XTF=2 VTF=3 ITF=30m PTF=20 TR=20n EG=1.11 XTI=3 XTB=0 " \
  "FC=0.5"
#define NPN_CARD NPN_PARAMETERS ")\n"
// The substrate junction's capacitance keeps its value at every
// temperature here (ngspice scales it), so it is compared at 27 degrees.
#define NPN_SUBSTRATE_CARD NPN_PARAMETERS " CJS=1p VJS=0.6 MJS=0.3)\n"
// A card measured at 60 degrees whose base resistance falls with the base
// current (IRB, RBM), with a high-injection exponent other than one half,
// the series resistances' temperature coefficients and a substrate diode.
// ngspice spells the measuring temperature TNOM and the exponent NKF.
#define NPN_RB_CARD(tnom, nk)                                                                    \
  ".model QB NPN(IS=5e-16 BF=120 NF=1.01 VAF=60 IKF=15m ISE=2e-14 NE=1.7 BR=4 NR=1.02 VAR=15 "    \
  "IKR=3m ISC=3e-14 NC=1.9 RB=300 RBM=25 IRB=0.2m RE=2 RC=15 TRB1=3m TRB2=1e-5 TRM1=2m TRE1=1.5m " \
  "TRC1=4m TRC2=2e-5 CJE=2p VJE=0.85 MJE=0.38 CJC=1p VJC=0.65 MJC=0.42 XCJC=0.7 TF=0.4n XTF=3 "    \
  "VTF=4 ITF=20m PTF=15 TR=30n EG=1.15 XTI=2.5 XTB=0 FC=0.6 ISS=1e-16 NS=1.05 " tnom " " nk ")\n"
#define NPN_RB_OURS NPN_RB_CARD("T_MEASURED=60", "NK=0.7")
#define NPN_RB_PEER NPN_RB_CARD("TNOM=60", "NKF=0.7")
// A base driven hard through 2k into saturation, the emitter degenerated.
#define NPN_RB_DRIVE \
  "VCC vcc 0 DC 5\nVB in 0 DC 0\nRB in b 2k\nQ1 c b e 0 QB\nRC vcc c 300\nRE e 0 20\n.dc VB 0 3 0.01\n.end\n"
// A bypassed common-emitter stage fed from 50 ohms: the base resistance at
// its operating point sets the gain at the top of the band.
#define NPN_RB_STAGE                                                                          \
  "VCC vcc 0 DC 10\nVIN in 0 DC 0 AC 1\nRS in s 50\nCIN s b 1u\nRB1 vcc b 33k\nRB2 b 0 6.8k\n" \
  "Q1 c b e 0 QB 2\nRC vcc c 1.5k\nRE e 0 200\nCE e 0 10u\nCL c 0 1p\n.ac dec 10 1k 1g\n.end\n"

// A 1 um CMOS process written three ways: LEVEL 1, LEVEL 2 (with the
// velocity-saturated saturation voltage and subthreshold conduction) and
// LEVEL 3 (short-channel threshold, static feedback, velocity saturation,
// weak inversion), each with its junction and overlap capacitances; every
// device has its drain and source areas and perimeters.
#define MOS_JUNCTIONS_N "JS=1u CJ=0.3m MJ=0.45 CJSW=0.3n MJSW=0.3 PB=0.8 CGSO=0.3n CGDO=0.3n CGBO=0.2n"
#define MOS_JUNCTIONS_P "JS=1u CJ=0.45m MJ=0.5 CJSW=0.35n MJSW=0.3 PB=0.8 CGSO=0.35n CGDO=0.35n CGBO=0.2n"
#define MOS1_CARDS                                                                              \
  ".model MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n RD=5 RS=5 "     \
  MOS_JUNCTIONS_N " FC=0.5)\n"                                                                  \
  ".model MP PMOS(LEVEL=1 VTO=-0.8 KP=40u GAMMA=0.5 PHI=0.7 LAMBDA=0.05 TOX=20n RD=8 RS=8 "     \
  MOS_JUNCTIONS_P " FC=0.5)\n"
#define MOS2_CARDS                                                                              \
  ".model MN NMOS(LEVEL=2 VTO=0.75 TOX=20n NSUB=2e16 UO=600 UCRIT=1e5 UEXP=0.2 VMAX=6e4 NEFF=2 " \
  "XJ=0.3u LD=0.15u DELTA=0.6 NFS=1e11 " MOS_JUNCTIONS_N ")\n"                                 \
  ".model MP PMOS(LEVEL=2 VTO=-0.85 TOX=20n NSUB=3e16 UO=220 UCRIT=1e5 UEXP=0.25 VMAX=4e4 "     \
  "NEFF=2 XJ=0.3u LD=0.15u DELTA=0.6 NFS=1e11 " MOS_JUNCTIONS_P ")\n"
#define MOS3_CARDS                                                                              \
  ".model MN NMOS(LEVEL=3 VTO=0.75 TOX=20n NSUB=2e16 UO=550 THETA=0.08 VMAX=1.5e5 ETA=0.04 "    \
  "KAPPA=0.4 XJ=0.25u LD=0.1u DELTA=0.5 NFS=6e11 GAMMA=0.55 PHI=0.7 " MOS_JUNCTIONS_N ")\n"   \
  ".model MP PMOS(LEVEL=3 VTO=-0.85 TOX=20n NSUB=3e16 UO=200 THETA=0.1 VMAX=1.2e5 ETA=0.05 "    \
  "KAPPA=0.5 XJ=0.25u LD=0.1u DELTA=0.5 NFS=6e11 GAMMA=0.6 PHI=0.72 " MOS_JUNCTIONS_P ")\n"
// The LEVEL 3 process without velocity saturation: past saturation the
// channel is shortened by the depletion width alone (KAPPA and NSUB), and
// below it the shortening rounds off into the linear region. Every LEVEL 3
// card gives PHI: ngspice's LEVEL 3 derives it from NSUB with the intrinsic
// density at the measuring temperature (1.4668e10 cm^-3 at 27 degrees; 0.6 mV
// below PHI here for NSUB 2e16).
#define MOS3_NOVMAX_CARDS                                                                     \
  ".model MN NMOS(LEVEL=3 VTO=0.75 TOX=20n NSUB=2e16 UO=550 THETA=0.08 ETA=0.04 KAPPA=0.4 "  \
  "XJ=0.25u LD=0.1u DELTA=0.5 NFS=6e11 GAMMA=0.55 PHI=0.7 " MOS_JUNCTIONS_N ")\n"            \
  ".model MP PMOS(LEVEL=3 VTO=-0.85 TOX=20n NSUB=3e16 UO=200 THETA=0.1 ETA=0.05 KAPPA=0.5 "  \
  "XJ=0.25u LD=0.1u DELTA=0.5 NFS=6e11 GAMMA=0.6 PHI=0.72 " MOS_JUNCTIONS_P ")\n"
// The output family of every level: gate steps of the 5 V process.
#define ID_VDS_FAMILY(model, sign, bulk) \
  MOS_ID_VDS_FAMILY(model, sign, bulk, "L=2u W=10u AD=30p AS=30p PD=26u PS=26u", "1", "2", "3.5", "5")
// A p-channel LEVEL 2 card of another process: mobility degradation,
// velocity saturation and subthreshold conduction, with its junctions.
#define PMOS2_CARD                                                                               \
  ".model MP PMOS(LEVEL=2 VTO=-0.8 TOX=18n NSUB=4e16 UO=210 UCRIT=2e4 UEXP=0.15 VMAX=5e4 NEFF=1.5 " \
  "XJ=0.2u LD=0.1u DELTA=0.8 NFS=2e11 JS=1u CJ=0.4m MJ=0.5 CJSW=0.3n PB=0.8 CGSO=0.3n CGDO=0.3n)\n"
#define PMOS2_FAMILY                                                                  \
  MOS_ID_VDS_FAMILY("MP", "-", "1", "L=1.5u W=12u AD=20p AS=20p PD=20u PS=20u", "1.5", "2", \
                    "3", "5") ".dc VDS -5 0 0.05\n.end\n"
// The transfer family of every level: at 0.1 V and 5 V on the drain.
#define ID_VGS_FAMILY(model, sign, bulk) \
  MOS_ID_VGS_FAMILY(model, sign, bulk, "L=2u W=10u AD=30p AS=30p PD=26u PS=26u", "0.1", "5")
#define INVERTER(in, out)                                                        \
  "MP" out " " out " " in " vdd vdd MP L=1u W=6u AD=9p AS=9p PD=15u PS=15u\n"    \
  "MN" out " " out " " in " 0 0 MN L=1u W=3u AD=4.5p AS=4.5p PD=9u PS=9u\n"
// Five inverters, each output loaded with 10 fF of wiring.
#define INVERTER_CHAIN                                                                     \
  "VDD vdd 0 DC 5\nVIN in 0 PULSE(0 5 1n 0.5n 0.5n 10n 20n)\n"                             \
  INVERTER("in", "n1") INVERTER("n1", "n2") INVERTER("n2", "n3") INVERTER("n3", "n4")       \
  INVERTER("n4", "n5")                                                                     \
  "C1 n1 0 10f\nC2 n2 0 10f\nC3 n3 0 10f\nC4 n4 0 10f\nC5 n5 0 10f\n"                    \
  ".tran 0.02n 40n 0 0.02n\n.end\n"
#define INVERTER_TRANSFER "VDD vdd 0 DC 5\nVIN in 0 DC 0\n" INVERTER("in", "out") ".dc VIN 0 5 0.01\n.end\n"

// Drawn drain and source squares and three devices in parallel.
#define DRAWN_GEOMETRY "L=2u W=10u NRD=2 NRS=3 M=3 AD=30p AS=30p PD=26u PS=26u"
// One device's drain current at 2 V read at 1 V per uA.
#define SUBTHRESHOLD_SWEEP                                                         \
  "VGS g 0 DC 0\nVD d 0 DC 2\nVDD d dd DC 0\nM1 dd g 0 0 MN L=2u W=10u AD=30p AS=30p " \
  "PD=26u PS=26u\nH1 i1 0 VDD 1meg\n.dc VGS 0 1.5 0.01\n.end\n"
#define TRANSMISSION_GATE                                                                     \
  "VDD vdd 0 DC 5\nVC c 0 DC 5\nVCB cb 0 DC 0\nVIN in 0 PWL(0 0 40n 5 80n 0 100n 0)\n"         \
  "MN1 in c out 0 MN L=1u W=4u AD=6p AS=6p PD=11u PS=11u\n"                                  \
  "MP1 in cb out vdd MP L=1u W=8u AD=12p AS=12p PD=19u PS=19u\nCL out 0 200f\n"              \
  "RIN2 in in2 1k\nMN2 out2 c in2 0 MN L=1u W=4u AD=6p AS=6p PD=11u PS=11u\n"                \
  "MP2 out2 cb in2 vdd MP L=1u W=8u AD=12p AS=12p PD=19u PS=19u\nCL2 out2 0 200f\n"          \
  ".tran 0.1n 100n 0 0.1n\n.end\n"
// An NMOS pair with a PMOS mirror load and an NMOS tail, driven
// differentially about 2.5 V.
#define CMOS_DIFFERENTIAL                                                                       \
  "VDD vdd 0 DC 5\nVCM cm 0 DC 2.5\nVID inp cm DC 0 AC 0.5\nEIN inn cm inp cm -1\n"              \
  "M1 d1 inp t 0 MN L=2u W=20u AD=30p AS=30p PD=43u PS=43u\n"                                   \
  "M2 o inn t 0 MN L=2u W=20u AD=30p AS=30p PD=43u PS=43u\n"                                    \
  "M3 d1 d1 vdd vdd MP L=2u W=40u AD=60p AS=60p PD=83u PS=83u\n"                                \
  "M4 o d1 vdd vdd MP L=2u W=40u AD=60p AS=60p PD=83u PS=83u\n"                                 \
  "VBN bn 0 DC 1.2\nM5 t bn 0 0 MN L=4u W=20u AD=30p AS=30p PD=43u PS=43u\nCL o 0 1p\n"
// A common-source GaAs stage: source resistor bypassed, the drain fed
// through a choke into a 200 ohm load, the gate biased through 10k and
// coupled to a 50 ohm source.
#define GAAS_AMPLIFIER(device)                                                           \
  "VDD vdd 0 DC 5\nVIN in 0 DC 0 AC 1\nRIN in g1 50\nCIN g1 g 100p\nRB g 0 10k\n" device \
  "\nRSB s 0 20\nCSB s 0 1n\nLD vdd d 100n\nRL d 0 200\n"

// The junction transistors of the circuits below: an n- and a p-channel
// JFET with every gate capacitance, and a GaAs MESFET card written for us
// (GASFET LEVEL=2) and for ngspice (NMF LEVEL=1, the built-in potential
// spelt PB). ngspice reads a MESFET's area only when it is spelt AREA=, and
// its initial conditions as ICVDS and ICVGS.
#define JN_CARD                                                                          \
  ".model JN NJF(VTO=-1.8 BETA=1.1m LAMBDA=0.025 IS=3e-14 RD=25 RS=15 PB=0.9 XTI=3 CGS=4p " \
  "CGD=2p FC=0.5)\n"
#define JP_CARD                                                                          \
  ".model JP PJF(VTO=-1.6 BETA=0.8m LAMBDA=0.03 IS=2e-14 RD=30 RS=20 PB=0.75 XTI=2 CGS=3p " \
  "CGD=1.5p FC=0.4)\n"
#define GF_CARD(type, potential)                                                        \
  ".model GF " type " VTO=-1.1 ALPHA=2.2 BETA=35m B=0.5 LAMBDA=0.06 IS=2e-14 RD=3 RS=2 " \
  "CGS=0.8p CGD=0.15p FC=0.5 " potential ")\n"
#define GF_OURS GF_CARD("GASFET(LEVEL=2", "VBI=0.85 N=1 VDELTA=0.2 VMAX=0.5")
#define GF_PEER GF_CARD("NMF(LEVEL=1", "PB=0.85")
// A drain and a gate that start at 0 V under a part whose own initial
// conditions say otherwise.
#define JFET_UIC_STAGE \
  "VDD vdd 0 DC 10\nRD vdd d 2k\nCD d 0 20p\nRG g 0 100k\nCG g 0 5p\nJ1 d g 0 JN 2 IC=4,-1.2\n"
#define GAAS_UIC_STAGE(device) \
  "VDD vdd 0 DC 3\nRD vdd d 100\nCD d 0 2p\nRG g 0 1k\nCG g 0 1p\n" device "\n"
// Output curves of three parts of different areas from one drain supply,
// swept through zero into the inverse region; the third's gate is forward
// biased and its current is read too. Each current at 1 V per mA (per uA
// for a JFET's gate).
#define OUTPUT_FAMILY(kind, vg1, vg2, vg3, a1, a2, gate, sweep)                              \
  "VD d 0 DC 0\nVG1 g1 0 DC " vg1 "\nVG2 g2 0 DC " vg2 "\nVG3 g3 0 DC " vg3 "\n"             \
  "VS1 d d1 0\nVS2 d d2 0\nVS3 d d3 0\nH1 i1 0 VS1 1k\nH2 i2 0 VS2 1k\nH3 i3 0 VS3 1k\n" \
  "H4 ig 0 VG3 " gate "\n" kind "1 d1 g1 0 " a1 "\n" kind "2 d2 g2 0 " a2 "\n" kind "3 d3 g3 0 " \
  a2 "\n.dc VD " sweep "\n.end\n"
// A common-gate Colpitts oscillator that starts from the supply's ramp.
#define JFET_COLPITTS                                                                        \
  "VDD vdd 0 DC 12 PULSE(0 12 0 20n 20n 1 2)\nL1 vdd d 10u\nC1 d s 470p\nC2 s 0 1n\n" \
  "RS s 0 1k\nJ1 d 0 s JN 1\n.tran 2n 6u 0 2n\n.end\n"
// The gate driven from well below threshold into conduction.
#define GAAS_SWITCH(device)                                                                  \
  "VDD vdd 0 DC 3\nVIN in 0 PULSE(-2 0.7 1n 0.2n 0.2n 3n 8n)\nRG in g 25\n" device       \
  "\nRD vdd d 150\nCL d 0 0.5p\n.tran 0.01n 16n 0 0.01n\n.end\n"
#define GAAS_BIASED(vdd, vin) \
  "VDD vdd 0 DC " vdd "\nVIN in 0 DC " vin " AC 1\nRG in g 100\nZ1 d g 0 GF\nRD vdd d 100\n" \
  ".ac dec 10 1meg 10g\n.end\n"

const PeerCase kCases[] = {
    // MOSFETs. Both simulators iterate to a RELTOL of 1e-6 in the DC
    // curves: near the inverters' switching point the gain of some 20
    // magnifies where each Newton iteration stopped (at the default RELTOL,
    // up to 4 mV). The drain currents then agree to 1e-5 of their range, the
    // transfer curves to 2e-5.
    {"MOSFET level 1 Id-Vds family with body bias",
     "idvds level 1\n.options reltol=1e-6\n" MOS1_CARDS ID_VDS_FAMILY("MN", "", "-1")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    {"MOSFET level 1 p-channel Id-Vds family",
     "idvds level 1 p\n.options reltol=1e-6\n" MOS1_CARDS ID_VDS_FAMILY("MP", "-", "1")
     ".dc VDS -5 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -5.0, 0.0, 0.05, 1e-5},
    {"MOSFET level 2 Id-Vds family",
     "idvds level 2\n.options reltol=1e-6\n" MOS2_CARDS ID_VDS_FAMILY("MN", "", "-1")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    {"MOSFET level 3 Id-Vds family",
     "idvds level 3\n.options reltol=1e-6\n" MOS3_CARDS ID_VDS_FAMILY("MN", "", "-1")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    // ngspice's LEVEL 2 keeps the mobility at the measuring temperature in
    // the velocity-saturated saturation voltage, where the channel's own
    // mobility here follows the temperature (KP and UO scaled alike): the
    // level-2 card with VMAX is compared at 27 degrees only.
    {"MOSFET level 2 p-channel Id-Vds family",
     "idvds level 2 p\n.options reltol=1e-6\n" PMOS2_CARD PMOS2_FAMILY,
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -5.0, 0.0, 0.05, 1e-5},
    {"MOSFET level 2 Id-Vgs family",
     "idvgs level 2\n.options reltol=1e-6\n" MOS2_CARDS ID_VGS_FAMILY("MN", "", "-1")
     ".dc VGS 0 5 0.02\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VGS", 0.0, 5.0, 0.02, 1e-5},
    // Without VMAX the LEVEL 2 channel compares at every temperature.
    // (Without NFS, a LEVEL 2 card with VMAX has no peer below threshold:
    // ngspice's current there falls from tens of uA towards the threshold,
    // where the Grove-Frohman channel carries none.)
    {"MOSFET level 2 Id-Vds family without velocity saturation",
     "idvds level 2 no vmax\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=2 VTO=0.75 TOX=20n NSUB=2e16 UO=600 UCRIT=1e5 UEXP=0.2 XJ=0.3u "
     "LD=0.15u DELTA=0.6 NFS=1e11 PHI=0.7 " MOS_JUNCTIONS_N ")\n" ID_VDS_FAMILY("MN", "", "-1")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    // A LEVEL 3 card of electrical parameters, without NSUB: the channel is
    // not shortened past saturation (no depletion width), and the drains
    // run through saturation without a floating-point fault.
    {"MOSFET level 3 Id-Vds family without substrate doping",
     "idvds level 3 no nsub\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=3 VTO=0.7 KP=60u GAMMA=0.5 PHI=0.7 TOX=20n THETA=0.05 ETA=0.03 "
     "NFS=5e11 DELTA=0.4 " MOS_JUNCTIONS_N ")\n" ID_VDS_FAMILY("MN", "", "-1") ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    {"MOSFET level 3 p-channel Id-Vds family",
     "idvds level 3 p\n.options reltol=1e-6\n" MOS3_CARDS ID_VDS_FAMILY("MP", "-", "1")
     ".dc VDS -5 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", -5.0, 0.0, 0.05, 1e-5},
    {"MOSFET level 3 p-channel Id-Vgs family",
     "idvgs level 3 p\n.options reltol=1e-6\n" MOS3_CARDS ID_VGS_FAMILY("MP", "-", "1")
     ".dc VGS -5 0 0.02\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VGS", -5.0, 0.0, 0.02, 1e-5},
    {"MOSFET level 3 Id-Vds family without velocity saturation",
     "idvds level 3 no vmax\n.options reltol=1e-6\n" MOS3_NOVMAX_CARDS ID_VDS_FAMILY("MN", "", "-1")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    {"MOSFET level 3 Id-Vgs family without velocity saturation",
     "idvgs level 3 no vmax\n.options reltol=1e-6\n" MOS3_NOVMAX_CARDS ID_VGS_FAMILY("MN", "", "-1")
     ".dc VGS 0 5 0.02\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VGS", 0.0, 5.0, 0.02, 1e-5},
    {"MOSFET level 3 p-channel Id-Vds family without velocity saturation",
     "idvds level 3 p no vmax\n.options reltol=1e-6\n" MOS3_NOVMAX_CARDS ID_VDS_FAMILY("MP", "-", "1")
     ".dc VDS -5 0 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", -5.0, 0.0, 0.05, 1e-5},
    // The drain swept through zero: below it the channel runs inverted, the
    // source end shortened.
    {"MOSFET level 3 drain swept through zero without velocity saturation",
     "level 3 inverse\n.options reltol=1e-6\n" MOS3_NOVMAX_CARDS ID_VDS_FAMILY("MN", "", "-4")
     ".dc VDS -3 3 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0}, "VDS", -3.0, 3.0, 0.05, 1e-5},
    // Electrical parameters with the substrate doping that sets the depletion
    // width, a channel of 0.8 um and KAPPA 3: the shortening reaches half the
    // channel and runs on towards punch-through.
    {"MOSFET level 3 short channel shortened towards punch-through",
     "level 3 punch-through\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=3 VTO=0.7 KP=60u GAMMA=0.5 PHI=0.7 NSUB=2e15 TOX=20n KAPPA=3 THETA=0.05 "
     MOS_JUNCTIONS_N ")\n"
     MOS_ID_VDS_FAMILY("MN", "", "-1", "L=0.8u W=10u AD=30p AS=30p PD=26u PS=26u", "1", "2", "3.5", "5")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    // A card of physical parameters only: the threshold, transconductance,
    // body factor and surface potential derived from TOX, NSUB, NSS, UO and
    // the gate type where the card was measured; the temperature laws take
    // them from there (the band gap at the operating temperature in the
    // derivation moved the threshold twice, 1.5% of the current at 100
    // degrees). The surface potential comes from the thermal voltage,
    // whose constants differ (see above): 1.2e-5 of the range at 100
    // degrees.
    {"MOSFET level 1 threshold and gain from process parameters",
     "process card\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=1 TOX=25n NSUB=5e15 NSS=1e10 UO=650 TPG=1 LAMBDA=0.03 JS=1u)\n"
     ".model MP PMOS(LEVEL=1 TOX=25n NSUB=8e15 NSS=1e10 UO=250 TPG=1 LAMBDA=0.04 JS=1u)\n"
     "VD d 0 DC 3\nVG g 0 DC 0\nVB b 0 DC -1\nVDN dn d DC 0\nMN1 dn g 0 b MN L=2u W=10u\n"
     "VDP dp 0 DC -3\nEGP gp 0 g 0 -1\nVBP bp 0 DC 1\nVSP dp2 dp DC 0\nMP1 dp2 gp 0 bp MP L=2u W=10u\n"
     "HN in 0 VDN 1k\nHP ip 0 VSP 1k\n.dc VG 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"in", "ip"}, {0.0, 27.0, 100.0}, "VG", 0.0, 5.0, 0.05, 2e-5},
    {"MOSFET level 1 CMOS inverter transfer",
     "inverter level 1\n.options reltol=1e-6\n" MOS1_CARDS INVERTER_TRANSFER,
     nullptr, PeerRun::DcSweep, {"out"}, {0.0, 27.0, 100.0}, "VIN", 0.0, 5.0, 0.01, 2e-5},
    {"MOSFET level 2 CMOS inverter transfer",
     "inverter level 2\n.options reltol=1e-6\n" MOS2_CARDS INVERTER_TRANSFER,
     nullptr, PeerRun::DcSweep, {"out"}, {27.0}, "VIN", 0.0, 5.0, 0.01, 2e-5},
    {"MOSFET level 3 CMOS inverter transfer",
     "inverter level 3\n.options reltol=1e-6\n" MOS3_CARDS INVERTER_TRANSFER,
     nullptr, PeerRun::DcSweep, {"out"}, {27.0, 100.0}, "VIN", 0.0, 5.0, 0.01, 2e-5},
    // The chains' edges reach 50 V/ns: at the default RELTOL the two
    // simulators' edges lie up to a picosecond apart (30 mV); at 1e-6 within
    // 0.15 ps, 1.5e-3 of the swing.
    {"MOSFET level 1 five-inverter chain transient",
     "chain level 1\n.options reltol=1e-6\n" MOS1_CARDS INVERTER_CHAIN,
     nullptr, PeerRun::Transient, {"n1", "n3", "n5"}, {27.0, 100.0}, nullptr, 40e-9, 0.02e-9, 0.02e-9, 1.5e-3},
    {"MOSFET level 2 five-inverter chain transient",
     "chain level 2\n.options reltol=1e-6\n" MOS2_CARDS INVERTER_CHAIN,
     nullptr, PeerRun::Transient, {"n1", "n3", "n5"}, {27.0}, nullptr, 40e-9, 0.02e-9, 0.02e-9, 1.5e-3},
    {"MOSFET level 3 five-inverter chain transient",
     "chain level 3\n.options reltol=1e-6\n" MOS3_CARDS INVERTER_CHAIN,
     nullptr, PeerRun::Transient, {"n1", "n3", "n5"}, {27.0}, nullptr, 40e-9, 0.02e-9, 0.02e-9, 1.5e-3},
    // At the default tolerances a time point may be accepted after the
    // predictor's single solve, so the gate charges' currents are tested as
    // the channel's is (untested, they kept the predictor's error: up to
    // 45 mV at the last stage's edges). 1.5e-3 of the swing.
    {"MOSFET level 1 five-inverter chain at the default tolerances",
     "chain level 1 default\n" MOS1_CARDS INVERTER_CHAIN,
     nullptr, PeerRun::Transient, {"n1", "n3", "n5"}, {27.0, 100.0}, nullptr, 40e-9, 0.02e-9, 0.02e-9, 1.5e-3},
    {"MOSFET level 2 five-inverter chain at the default tolerances",
     "chain level 2 default\n" MOS2_CARDS INVERTER_CHAIN,
     nullptr, PeerRun::Transient, {"n1", "n3", "n5"}, {27.0}, nullptr, 40e-9, 0.02e-9, 0.02e-9, 1.5e-3},
    {"MOSFET level 3 five-inverter chain at the default tolerances",
     "chain level 3 default\n" MOS3_CARDS INVERTER_CHAIN,
     nullptr, PeerRun::Transient, {"n1", "n3", "n5"}, {27.0}, nullptr, 40e-9, 0.02e-9, 0.02e-9, 1.5e-3},
    // A biased stage with source degeneration, coupling and load: 0.002 dB
    // and 0.01 degrees from 10 Hz to 1 GHz.
    {"MOSFET common-source amplifier gain and phase",
     "common source\n" MOS1_CARDS
     "VDD vdd 0 DC 5\nVIN in 0 DC 0 AC 1\nRS in g 10k\nCIN g a 1u\nRB1 vdd a 300k\nRB2 a 0 100k\n"
     "M1 d a s 0 MN L=2u W=40u AD=60p AS=60p PD=43u PS=43u\nRD vdd d 10k\nRSRC s 0 1k\n"
     "CS s 0 10u\nCOUT d o 1u\nRL o 0 100k\nCL o 0 2p\n"
     ".ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"o", "d", "s"}, {27.0, 100.0}, nullptr, 10.0, 1e9, 10, 0.002, 0.01},
    // A bulk junction forward biased past its depletion corner FC x PB: its
    // capacitance follows the polynomial that continues the depletion charge
    // there (0.6 V against a corner of 0.4 V).
    {"MOSFET bulk junction forward biased past its corner",
     "bulk junction ac\n" MOS1_CARDS
     "VB vb 0 DC 0.6 AC 1\nRB vb b 10k\nVD d 0 DC 2\n"
     "M1 d 0 0 b MN L=2u W=40u AD=60p AS=60p PD=43u PS=43u\n"
     ".ac dec 10 1meg 10g\n.end\n",
     nullptr, PeerRun::Ac, {"b"}, {27.0, 100.0}, nullptr, 1e6, 10e9, 10, 0.002, 0.01},
    // The drawn geometry as a layout gives it: the channel shortened by LD,
    // KP from UO and TOX, drain and source resistances from the sheet
    // resistance over NRD and NRS squares, and three devices in parallel
    // (M=3); on LEVEL 3 the narrow-width term is each device's own.
    {"MOSFET level 1 drawn geometry with sheet resistance and M",
     "geometry level 1\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=1 VTO=0.7 TOX=20n UO=500 GAMMA=0.45 PHI=0.7 LAMBDA=0.04 LD=0.2u RSH=30 "
     MOS_JUNCTIONS_N ")\n" MOS_ID_VDS_FAMILY("MN", "", "-1", DRAWN_GEOMETRY, "1", "2", "3.5", "5")
     ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    {"MOSFET level 3 drawn geometry with sheet resistance and M",
     "geometry level 3\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=3 VTO=0.75 TOX=20n NSUB=2e16 UO=550 THETA=0.08 VMAX=1.5e5 ETA=0.04 "
     "KAPPA=0.4 XJ=0.25u LD=0.1u DELTA=0.5 NFS=6e11 GAMMA=0.55 PHI=0.7 RSH=25 " MOS_JUNCTIONS_N ")\n"
     MOS_ID_VDS_FAMILY("MN", "", "-1", DRAWN_GEOMETRY, "1", "2", "3.5", "5") ".dc VDS 0 5 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "i4"}, {27.0, 100.0}, "VDS", 0.0, 5.0, 0.05, 1e-5},
    // Subthreshold conduction (NFS) over six decades, read at 1 V per uA
    // (the log scale's floor is 1 pA). The junctions' saturation current is
    // kept small: a reverse-biased junction here conducts IS/vt x v (SPICE3),
    // in ngspice about IS, which at 100 degrees would hide the channel.
    {"MOSFET level 2 subthreshold current on a log scale",
     "subthreshold level 2\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=2 VTO=0.75 TOX=20n NSUB=2e16 UO=600 UCRIT=1e5 UEXP=0.2 XJ=0.3u LD=0.15u "
     "DELTA=0.6 NFS=1e11 JS=1e-10)\n" SUBTHRESHOLD_SWEEP,
     nullptr, PeerRun::DcSweep, {"i1"}, {0.0, 27.0, 100.0}, "VGS", 0.0, 1.5, 0.01, 0.003, 0.0, true},
    {"MOSFET level 3 subthreshold current on a log scale",
     "subthreshold level 3\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=3 VTO=0.75 TOX=20n NSUB=2e16 UO=550 THETA=0.08 VMAX=1.5e5 ETA=0.04 "
     "KAPPA=0.4 XJ=0.25u LD=0.1u DELTA=0.5 NFS=6e11 GAMMA=0.55 PHI=0.7 JS=1e-10)\n" SUBTHRESHOLD_SWEEP,
     nullptr, PeerRun::DcSweep, {"i1"}, {0.0, 27.0, 100.0}, "VGS", 0.0, 1.5, 0.01, 0.003, 0.0, true},
    // A CMOS transmission gate passes a ramp up and down into a capacitor,
    // once driven at its sources and once at its drains through 1k: each
    // device conducts in normal and in inverse mode, its bulk away from its
    // source. 1.3e-4 of the swing at the ramps' corners.
    {"MOSFET level 1 transmission gate passing a ramp both ways",
     "transmission gate level 1\n.options reltol=1e-6\n" MOS1_CARDS TRANSMISSION_GATE,
     nullptr, PeerRun::Transient, {"out", "out2", "in2"}, {27.0, 100.0}, nullptr, 100e-9, 0.1e-9, 0.1e-9, 3e-4},
    {"MOSFET level 3 transmission gate passing a ramp both ways",
     "transmission gate level 3\n.options reltol=1e-6\n" MOS3_CARDS TRANSMISSION_GATE,
     nullptr, PeerRun::Transient, {"out", "out2", "in2"}, {27.0, 100.0}, nullptr, 100e-9, 0.1e-9, 0.1e-9, 3e-4},
    // A CMOS differential pair with a current-mirror load: its transfer
    // through the gain of some 260.
    {"MOSFET level 1 CMOS differential amplifier transfer",
     "differential amplifier level 1\n.options reltol=1e-6\n" MOS1_CARDS CMOS_DIFFERENTIAL
     ".dc VID -0.3 0.3 0.002\n.end\n",
     nullptr, PeerRun::DcSweep, {"o", "t"}, {0.0, 27.0, 100.0}, "VID", -0.3, 0.3, 0.002, 2e-5},
    {"MOSFET level 3 CMOS differential amplifier transfer",
     "differential amplifier level 3\n.options reltol=1e-6\n" MOS3_CARDS CMOS_DIFFERENTIAL
     ".dc VID -0.3 0.3 0.002\n.end\n",
     nullptr, PeerRun::DcSweep, {"o", "t"}, {0.0, 27.0, 100.0}, "VID", -0.3, 0.3, 0.002, 3e-5},
    // Its gain and phase on LEVEL 1. (LEVEL 2 and 3 have no peer here: the
    // conductances here are the exact slopes of the current, and the
    // amplifier's gain is the slope of its transfer in both simulators'
    // DC curves, while ngspice's own small-signal gain is 0.5% (LEVEL 3)
    // and 2% (LEVEL 2) off that slope.)
    {"MOSFET level 1 CMOS differential amplifier gain and phase",
     "differential amplifier ac\n.options reltol=1e-6\n" MOS1_CARDS CMOS_DIFFERENTIAL
     ".ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"o", "d1", "t"}, {27.0, 100.0}, nullptr, 10.0, 1e9, 10, 0.002, 0.01},
    // Junction capacitances given per device (CBD, CBS) beside the sidewall
    // by perimeter, over temperature.
    {"MOSFET common-source amplifier with CBD and CBS given",
     "cbd cbs\n.options reltol=1e-6\n"
     ".model MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n CBD=50f CBS=60f "
     "CJSW=0.3n MJSW=0.3 MJ=0.4 PB=0.8 CGSO=0.3n CGDO=0.4n CGBO=0.2n)\n"
     "VDD vdd 0 DC 5\nVIN in 0 DC 0 AC 1\nRS in g 10k\nCIN g a 1u\nRB1 vdd a 300k\nRB2 a 0 100k\n"
     "M1 d a s b MN L=2u W=40u AD=60p AS=60p PD=43u PS=43u\nVBB b 0 DC -1\nRD vdd d 10k\n"
     "RSRC s 0 1k\nCS s 0 10u\nCOUT d o 1u\nRL o 0 100k\nCL o 0 0.2p\n.ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"o", "d", "s"}, {0.0, 27.0, 100.0}, nullptr, 10.0, 1e9, 10, 0.002, 0.01},
    {"BJT differential pair DC transfer",
     "differential pair\n" NPN_CARD
     "VCC vcc 0 DC 12\nVEE vee 0 DC -12\nVIN inp 0 DC 0\n"
     "Q1 c1 inp e QN 1.0\nQ2 c2 0 e QN 1.0\n"
     "RC1 vcc c1 5k\nRC2 vcc c2 5k\nIEE e vee DC 1m\n"
     ".dc VIN -0.25 0.25 0.005\n.end\n",
     nullptr, PeerRun::DcSweep, {"c1", "c2", "e"}, {0.0, 27.0, 100.0},
     "VIN", -0.25, 0.25, 0.005, 2e-4},
    // The edges move a volt per nanosecond: both simulators iterate to a
    // RELTOL of 1e-6 so that the comparison sees the device equations, not
    // where each Newton iteration stopped (at the default 1e-3 the two differ
    // by up to 30 mV, some 30 ps, on the collector's fall). 5e-4 of the range
    // leaves 0.4 mV on the base, which sits at a junction voltage that the
    // thermal voltages' difference moves by 0.3 mV at 100 degrees.
    {"saturating BJT inverter",
     "bjt inverter\n.options reltol=1e-6\n" NPN_CARD
     "VCC vcc 0 DC 5\nVIN in 0 PULSE(0 5 20n 2n 2n 150n 400n)\n"
     "RB in b 4.7k\nQ1 c b 0 QN 1.0\nRL vcc c 1k\nCL c 0 2p\n"
     ".tran 0.2n 400n 0 0.2n\n.end\n",
     nullptr, PeerRun::Transient, {"c", "b"}, {0.0, 27.0, 100.0},
     nullptr, 400e-9, 0.2e-9, 0.2e-9, 5e-4},
    {"four-pin BJT inverter with its substrate junction",
     "bjt4 inverter\n.options reltol=1e-6\n" NPN_SUBSTRATE_CARD
     "VCC vcc 0 DC 5\nVIN in 0 PULSE(0 5 20n 2n 2n 150n 400n)\n"
     "RB in b 4.7k\nQ1 c b 0 0 QN 1.0\nRL vcc c 1k\nCL c 0 2p\n"
     ".tran 0.2n 400n 0 0.2n\n.end\n",
     nullptr, PeerRun::Transient, {"c", "b"}, {27.0}, nullptr, 400e-9, 0.2e-9, 0.2e-9, 2e-4},
    // A Miller-compensated two-stage op-amp open loop, driven differentially:
    // the gain, the dominant pole the compensation capacitor sets, the zero
    // its series resistor moves and the unity-gain crossing.
    {"MOSFET two-stage op-amp gain and phase",
     "two-stage op-amp\n" MOS1_CARDS
     "VDD vdd 0 DC 2.5\nVSS vss 0 DC -2.5\nVCM cm 0 DC 0\nVIN inp cm DC 0 AC 0.5\nEINV inn cm inp cm -1\n"
     "M1 x inn t vss MN L=2u W=20u AD=40p AS=40p PD=24u PS=24u\n"
     "M2 y inp t vss MN L=2u W=20u AD=40p AS=40p PD=24u PS=24u\n"
     "M3 x x vdd vdd MP L=2u W=10u AD=20p AS=20p PD=14u PS=14u\n"
     "M4 y x vdd vdd MP L=2u W=10u AD=20p AS=20p PD=14u PS=14u\n"
     "M5 t bn vss vss MN L=2u W=20u AD=40p AS=40p PD=24u PS=24u\n"
     "M6 out y vdd vdd MP L=1u W=80u AD=160p AS=160p PD=84u PS=84u\n"
     "M7 out bn vss vss MN L=2u W=40u AD=80p AS=80p PD=44u PS=44u\n"
     "M8 bn bn vss vss MN L=2u W=20u AD=40p AS=40p PD=24u PS=24u\n"
     "IB 0 bn DC 20u\nCC y z 2p\nRZ z out 2k\nCL out 0 5p\n.ac dec 10 1 1g\n.end\n",
     nullptr, PeerRun::Ac, {"out", "y"}, {27.0, 100.0}, nullptr, 1.0, 1e9, 10, 0.002, 0.01},
    // A cascode: the common-base device on top removes the Miller
    // multiplication of the lower one's collector-base capacitance.
    {"BJT cascode gain and phase",
     "bjt cascode\n" NPN_CARD
     "VCC vcc 0 DC 15\nVIN in 0 DC 0 AC 1\nRSG in s 1k\nCIN s b 10u\nRB1 vcc b 100k\nRB2 b 0 18k\n"
     "Q1 m b e QN\nRE e 0 820\nCE e 0 100u\nVB2 cb 0 DC 6\nQ2 c cb m QN\nRC vcc c 4.7k\nCL c 0 2p\n"
     ".ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"c", "m"}, {27.0, 100.0}, nullptr, 10.0, 1e9, 10, 0.002, 0.01},
    // 0.002 dB and 0.01 degrees from 10 Hz to 1 GHz, through the coupling
    // corners, the excess phase of PTF and the transit-time roll-off.
    {"BJT common-emitter amplifier gain and phase",
     "common emitter\n" NPN_CARD
     "VCC vcc 0 DC 12\nVIN in 0 DC 0 AC 1\nRS in s 600\nCIN s b 10u\n"
     "RB1 vcc b 47k\nRB2 b 0 10k\nQ1 c b e QN 2.0\nRC vcc c 3.3k\nRE e 0 1k\nCE e 0 100u\n"
     "COUT c o 1u\nRL o 0 10k\nCL o 0 20p\n"
     ".ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"o", "c", "e"}, {0.0, 27.0, 100.0},
     nullptr, 10.0, 1e9, 10, 0.002, 0.01},
    // Through saturation at three temperatures, measured at 60 degrees: the
    // collector's current is set by its junction, so the thermal voltages'
    // difference moves it by up to 3e-5 of the range (1e-4 allowed).
    {"BJT with modulated base resistance driven into saturation",
     "base resistance\n.options reltol=1e-6\n" NPN_RB_OURS NPN_RB_DRIVE,
     "base resistance\n.options reltol=1e-6\n" NPN_RB_PEER NPN_RB_DRIVE,
     PeerRun::DcSweep, {"b", "c", "e"}, {-20.0, 27.0, 90.0}, "VB", 0.0, 3.0, 0.01, 1e-4},
    {"BJT with modulated base resistance gain and phase",
     "base resistance ac\n.options reltol=1e-6\n" NPN_RB_OURS NPN_RB_STAGE,
     "base resistance ac\n.options reltol=1e-6\n" NPN_RB_PEER NPN_RB_STAGE,
     PeerRun::Ac, {"c", "b", "e"}, {-20.0, 27.0, 90.0}, nullptr, 1e3, 1e9, 10, 0.002, 0.01},
    // The follower has no junction voltage in its output: 1e-4 of the range.
    {"JFET source follower DC transfer",
     "jfet follower\n"
     ".model JN NJF(VTO=-2 BETA=1.3m LAMBDA=0.02 IS=1e-14 RD=10 RS=10 CGS=3p CGD=1.5p "
     "PB=0.8 M=0.5 FC=0.5 XTI=3)\n"
     "VDD vdd 0 DC 15\nVIN in 0 DC 0\nJ1 vdd in s JN 1.0\nRS s 0 2k\n"
     ".dc VIN -4 6 0.1\n.end\n",
     nullptr, PeerRun::DcSweep, {"s"}, {27.0, 100.0}, "VIN", -4.0, 6.0, 0.1, 1e-4},
    {"JFET source follower gain and phase",
     "jfet follower ac\n"
     ".model JN NJF(VTO=-2 BETA=1.3m LAMBDA=0.02 IS=1e-14 RD=10 RS=10 CGS=3p CGD=1.5p "
     "PB=0.8 M=0.5 FC=0.5 XTI=3)\n"
     "VDD vdd 0 DC 15\nVIN in 0 DC 1 AC 1\nRG in g 100k\nJ1 vdd g s JN 2.0\nRS s 0 2k\n"
     "CL s 0 10p\n.ac dec 10 1k 1g\n.end\n",
     nullptr, PeerRun::Ac, {"s"}, {27.0}, nullptr, 1e3, 1e9, 10, 0.002, 0.01},
    // ngspice writes the lateral PNP as a PNP whose substrate junction sits
    // at the base (SUBS=-1); substrate diode ISS, NS and its charge.
    {"lateral PNP switch with its substrate diode",
     "lateral pnp\n.options reltol=1e-6\n"
     ".model QL LPNP(IS=3e-16 BF=30 BR=2 VAF=40 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p TF=2n "
     "CJS=2p VJS=0.6 MJS=0.4 ISS=1e-15 NS=1.1)\n"
     "VEE vee 0 DC -5\nVIN in 0 PULSE(0 -3 10n 5n 5n 100n 250n)\nRB in b 10k\n"
     "Q1 c b 0 5 QL 1.0\nRSUB 5 0 1k\nRL vee c 2k\n.tran 0.5n 250n 0 0.5n\n.end\n",
     "lateral pnp\n.options reltol=1e-6\n"
     ".model QL PNP(IS=3e-16 BF=30 BR=2 VAF=40 RB=200 RE=2 RC=30 CJE=1p CJC=0.8p TF=2n "
     "CJS=2p VJS=0.6 MJS=0.4 ISS=1e-15 NS=1.1 SUBS=-1)\n"
     "VEE vee 0 DC -5\nVIN in 0 PULSE(0 -3 10n 5n 5n 100n 250n)\nRB in b 10k\n"
     "Q1 c b 0 5 QL 1.0\nRSUB 5 0 1k\nRL vee c 2k\n.tran 0.5n 250n 0 0.5n\n.end\n",
     PeerRun::Transient, {"c", "b", "5"}, {27.0}, nullptr, 250e-9, 0.5e-9, 0.5e-9, 2e-4},
    {"p-channel JFET follower DC transfer",
     "pjf follower\n"
     ".model JP PJF(VTO=-1.8 BETA=1m LAMBDA=0.03 IS=1e-14 RD=15 RS=15 CGS=2p CGD=1p PB=0.7)\n"
     "VSS vss 0 DC -15\nVIN in 0 DC 0\nJ1 vss in s JP 2.0\nRS s 0 3k\n"
     ".dc VIN -6 4 0.1\n.end\n",
     nullptr, PeerRun::DcSweep, {"s"}, {27.0, 100.0}, "VIN", -6.0, 4.0, 0.1, 1e-4},
    // A forward-biased diode's small-signal conductance and its diffusion
    // and depletion capacitances.
    {"diode small-signal impedance",
     "diode ac\n.model DA D(IS=2e-14 N=1.1 RS=2 CJO=10p VJ=0.7 M=0.4 TT=10n)\n"
     "V1 in 0 DC 0.7 AC 1\nR1 in a 200\nD1 a 0 DA\n.ac dec 10 1k 10g\n.end\n",
     nullptr, PeerRun::Ac, {"a"}, {27.0, 100.0}, nullptr, 1e3, 10e9, 10, 0.002, 0.01},
    // ngspice's MESFET is the Statz model: LEVEL 2 with its fixed VDELTA,
    // VMAX and N, the built-in potential spelt PB. 1e-4 of the range.
    {"GaAs MESFET stage transient",
     "gaas stage\n"
     ".model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 IS=1e-14 N=1 "
     "RD=5 RS=5 CGS=0.5p CGD=0.1p VBI=0.8 VDELTA=0.2 VMAX=0.5 FC=0.5)\n"
     "VDD vdd 0 DC 5\nVIN in 0 DC -0.6 SIN(-0.6 0.5 50meg)\nRG in g 50\n"
     "Z1 d g 0 GF 1.0\nRD vdd d 100\nCL d 0 1p\n"
     ".tran 0.05n 60n 0 0.05n\n.end\n",
     "gaas stage\n"
     ".model GF NMF(LEVEL=1 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 IS=1e-14 "
     "RD=5 RS=5 CGS=0.5p CGD=0.1p PB=0.8 FC=0.5)\n"
     "VDD vdd 0 DC 5\nVIN in 0 DC -0.6 SIN(-0.6 0.5 50meg)\nRG in g 50\n"
     "Z1 d g 0 GF 1.0\nRD vdd d 100\nCL d 0 1p\n"
     ".tran 0.05n 60n 0 0.05n\n.end\n",
     PeerRun::Transient, {"d", "g"}, {27.0}, nullptr, 60e-9, 0.05e-9, 0.05e-9, 1e-4},
    {"GaAs MESFET DC transfer",
     "gaas transfer\n"
     ".model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 IS=1e-14 N=1 "
     "RD=5 RS=5 CGS=0.5p CGD=0.1p VBI=0.8 VDELTA=0.2 VMAX=0.5 FC=0.5)\n"
     "VDD vdd 0 DC 5\nVIN g 0 DC 0\nZ1 d g 0 GF 1.0\nRD vdd d 100\n"
     ".dc VIN -1.5 0.5 0.02\n.end\n",
     "gaas transfer\n"
     ".model GF NMF(LEVEL=1 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 IS=1e-14 "
     "RD=5 RS=5 CGS=0.5p CGD=0.1p PB=0.8 FC=0.5)\n"
     "VDD vdd 0 DC 5\nVIN g 0 DC 0\nZ1 d g 0 GF 1.0\nRD vdd d 100\n"
     ".dc VIN -1.5 0.5 0.02\n.end\n",
     PeerRun::DcSweep, {"d"}, {27.0}, "VIN", -1.5, 0.5, 0.02, 1e-4},
    // The gate follows a 1 MHz drive through 10k into the gate charges, so
    // the charges' integration shows in both curves. ngspice holds the
    // grading at 0.5 whatever M the card gives. The curves agree to 2e-5 of
    // their range (at the first steps, where ngspice's are finer).
    {"JFET source follower transient",
     "jfet follower tran\n"
     ".model JN NJF(VTO=-2.5 BETA=1.2m LAMBDA=0.015 IS=2e-15 RD=12 RS=12 CGS=4p CGD=1.8p "
     "PB=0.75 M=0.5 FC=0.5)\n"
     "VDD vdd 0 DC 15\nVSS neg 0 DC -15\nVIN in 0 DC 0 SIN(0 2 1meg)\nRG in g 10k\n"
     "J1 vdd g s JN 1.0\nRS s neg 4.7k\nCL s 0 47p\n"
     ".tran 5n 4u 0 5n\n.end\n",
     nullptr, PeerRun::Transient, {"s", "g"}, {27.0}, nullptr, 4e-6, 5e-9, 5e-9, 1e-4},
    // A tail current source and two drain loads: both drains and the
    // common source over the whole steering range. Both simulators iterate
    // to a RELTOL of 1e-6, as for the DC curves above; so does the current
    // source below.
    {"JFET differential pair DC transfer",
     "jfet pair\n.options reltol=1e-6\n"
     ".model JN NJF(VTO=-2 BETA=1m LAMBDA=0.02 IS=1e-14 RD=20 RS=20 CGS=3p CGD=1.5p PB=0.8)\n"
     "VDD vdd 0 DC 15\nVEE vee 0 DC -15\nVIN1 in1 0 DC 0\nVIN2 in2 0 DC 0\n"
     "J1 d1 in1 tail JN 1.0\nJ2 d2 in2 tail JN 1.0\nRD1 vdd d1 10k\nRD2 vdd d2 10k\n"
     "ITAIL tail vee DC 1m\n.dc VIN1 -3 3 0.02\n.end\n",
     nullptr, PeerRun::DcSweep, {"d1", "d2", "tail"}, {27.0, 100.0}, "VIN1", -3.0, 3.0, 0.02, 1e-5},
    // A self-biased p-channel source into a load, from the supply at 0 V
    // (the channel linear) until the drain saturates.
    {"p-channel JFET current source",
     "pjf source\n.options reltol=1e-6\n"
     ".model JP PJF(VTO=-2 BETA=1.5m LAMBDA=0.02 IS=1e-14 RD=10 RS=10 CGS=3p CGD=1.5p PB=0.7)\n"
     "VSUP sup 0 DC 12\nRS sup s 470\nJ1 d sup s JP 1.0\nRL d 0 2k\n"
     ".dc VSUP 0 25 0.1\n.end\n",
     nullptr, PeerRun::DcSweep, {"d", "s"}, {27.0, 100.0}, "VSUP", 0.0, 25.0, 0.1, 1e-5},
    // n- and p-channel followers whose threshold and gain drift with the
    // temperature (VTOTC, BETATCE), from -40 to 120 degrees.
    {"JFET followers with threshold and gain temperature coefficients",
     "jfet drift\n.options reltol=1e-6\n"
     ".model JN NJF(VTO=-1.5 BETA=2m LAMBDA=0.03 IS=5e-15 RD=15 RS=15 CGS=2p CGD=1p PB=0.7 "
     "VTOTC=-2m BETATCE=-0.5)\n"
     ".model JP PJF(VTO=-1.8 BETA=1.2m LAMBDA=0.03 IS=5e-15 RD=15 RS=15 CGS=2p CGD=1p PB=0.7 "
     "VTOTC=2.5m BETATCE=-0.6)\n"
     "VDD d 0 DC 8\nVSS ds 0 DC -8\nVG g 0 DC 0\nJ1 d g s JN 2.5\nRS s 0 1k\n"
     "J2 ds g sp JP 2\nRSP sp 0 1k\n.dc VG -2 2 0.02\n.end\n",
     nullptr, PeerRun::DcSweep, {"s", "sp"}, {-40.0, 27.0, 120.0}, "VG", -2.0, 2.0, 0.02, 1e-5},
    // The drain swept through zero: the channel runs inverted below it.
    {"GaAs MESFET drain swept through zero",
     "gaas inverse\n.options reltol=1e-6\n"
     ".model GF GASFET(LEVEL=2 VTO=-1 ALPHA=3 BETA=30m B=0.3 LAMBDA=0.08 IS=1e-14 N=1 RD=4 RS=4 "
     "CGS=0.5p CGD=0.1p VBI=0.8 VDELTA=0.2 VMAX=0.5)\n"
     "VD dd 0 DC 0\nVG g 0 DC -0.3\nRD dd d 20\nZ1 d g 0 GF 1.5\n.dc VD -2 3 0.02\n.end\n",
     "gaas inverse\n.options reltol=1e-6\n"
     ".model GF NMF(LEVEL=1 VTO=-1 ALPHA=3 BETA=30m B=0.3 LAMBDA=0.08 IS=1e-14 RD=4 RS=4 "
     "CGS=0.5p CGD=0.1p PB=0.8)\n"
     "VD dd 0 DC 0\nVG g 0 DC -0.3\nRD dd d 20\nZ1 d g 0 GF AREA=1.5\n.dc VD -2 3 0.02\n.end\n",
     PeerRun::DcSweep, {"d"}, {27.0}, "VD", -2.0, 3.0, 0.02, 1e-5},
    // A MESFET of area 2 between a bypassed source resistor and a drain
    // choke, gain and phase to 10 GHz. ngspice reads a MESFET's area only
    // when it is spelt AREA=. At the default RELTOL the transconductance of
    // the operating point's last load may differ by 1e-3 (0.003 dB), so
    // both iterate to 1e-6; the curves then agree to 1e-5 dB.
    {"GaAs MESFET amplifier gain and phase",
     "gaas amplifier\n.options reltol=1e-6\n"
     ".model GF GASFET(LEVEL=2 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 IS=1e-14 N=1 "
     "RD=3 RS=3 CGS=0.6p CGD=0.12p VBI=0.8 VDELTA=0.2 VMAX=0.5 FC=0.5)\n"
     GAAS_AMPLIFIER("Z1 d g s GF 2")
     ".ac dec 10 1meg 10g\n.end\n",
     "gaas amplifier\n.options reltol=1e-6\n"
     ".model GF NMF(LEVEL=1 VTO=-1.2 ALPHA=2.5 BETA=40m B=0.4 LAMBDA=0.05 IS=1e-14 "
     "RD=3 RS=3 CGS=0.6p CGD=0.12p PB=0.8 FC=0.5)\n"
     GAAS_AMPLIFIER("Z1 d g s GF AREA=2")
     ".ac dec 10 1meg 10g\n.end\n",
     PeerRun::Ac, {"d", "s"}, {27.0}, nullptr, 1e6, 10e9, 10, 0.002, 0.01},
    // A stage started from the initial conditions its parts give (UIC): the
    // gate charges start from the part's voltages, not from its nodes'
    // (0 V). Where the curves bend hardest, in the first 20 ps, ngspice
    // also stops at each print step, so their linear interpolation differs
    // by up to 1.5e-3 of the range; the points both compute agree to 1e-6.
    {"JFET stage started from its initial conditions",
     "jfet uic\n" JN_CARD JFET_UIC_STAGE ".tran 0.5n 400n 0 0.5n uic\n.end\n",
     nullptr, PeerRun::Transient, {"d", "g"}, {27.0}, nullptr, 400e-9, 0.5e-9, 0.5e-9, 2e-4,
     0.0, false, true},
    {"GaAs MESFET stage started from its initial conditions",
     "gaas uic\n" GF_OURS GAAS_UIC_STAGE("Z1 d g 0 GF 2 IC=1.5,-0.6") ".tran 0.01n 20n 0 0.01n uic\n.end\n",
     "gaas uic\n" GF_PEER GAAS_UIC_STAGE("Z1 d g 0 GF AREA=2 ICVDS=1.5 ICVGS=-0.6") ".tran 0.01n 20n 0 0.01n uic\n.end\n",
     PeerRun::Transient, {"d", "g"}, {27.0}, nullptr, 20e-9, 0.01e-9, 0.01e-9, 2e-3, 0.0, false, true},
    // Both channels' output curves through the inverse region at three
    // temperatures (the gate diodes' saturation current follows XTI). The
    // currents agree to 1.3e-5 of their range, at the far inverse end
    // where the forward gate-drain diodes carry 150 mA.
    {"JFET output curves into the inverse region",
     "njf curves\n.options reltol=1e-6\n" JN_CARD
     OUTPUT_FAMILY("J", "-1.2", "-0.4", "0.55", "JN 2.5", "JN 0.5", "1meg", "-4 10 0.05"),
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "ig"}, {0.0, 27.0, 100.0}, "VD", -4, 10, 0.05,
     1e-4},
    {"p-channel JFET output curves into the inverse region",
     "pjf curves\n.options reltol=1e-6\n" JP_CARD
     OUTPUT_FAMILY("J", "1.1", "0.3", "-0.6", "JP 2.5", "JP 0.5", "1meg", "-10 4 0.05"),
     nullptr, PeerRun::DcSweep, {"i1", "i2", "i3", "ig"}, {0.0, 27.0, 100.0}, "VD", -10, 4, 0.05,
     1e-4},
    {"GaAs MESFET output curves into the inverse region",
     "gaas curves\n.options reltol=1e-6\n" GF_OURS
     OUTPUT_FAMILY("Z", "-0.8", "-0.2", "0.6", "GF 2", "GF", "1k", "-3 5 0.02"),
     "gaas curves\n.options reltol=1e-6\n" GF_PEER
     OUTPUT_FAMILY("Z", "-0.8", "-0.2", "0.6", "GF AREA=2", "GF", "1k", "-3 5 0.02"),
     PeerRun::DcSweep, {"i1", "i2", "i3", "ig"}, {27.0}, "VD", -3, 5, 0.02, 1e-4},
    // The transfer curve up to a forward-biased gate, with a card measured
    // at 60 degrees whose threshold and gain drift: the gate current set by
    // its junction agrees to 6e-4 of its range.
    {"JFET transfer into gate conduction measured at 60 degrees",
     "njf tnom\n.options reltol=1e-6\n.model JN NJF(VTO=-1.8 BETA=1.1m LAMBDA=0.025 IS=3e-14 RD=25 "
     "RS=15 PB=0.9 XTI=2.5 CGS=4p CGD=2p VTOTC=-2.2m BETATCE=-0.4 T_MEASURED=60)\n"
     "VD d 0 DC 3\nVG g 0 DC 0\nVS1 d d1 0\nH1 i1 0 VS1 1k\nH4 ig 0 VG 1k\nJ1 d1 g 0 JN 1.5\n"
     ".dc VG -3 0.8 0.01\n.end\n",
     "njf tnom\n.options reltol=1e-6\n.model JN NJF(VTO=-1.8 BETA=1.1m LAMBDA=0.025 IS=3e-14 RD=25 "
     "RS=15 PB=0.9 XTI=2.5 CGS=4p CGD=2p VTOTC=-2.2m BETATCE=-0.4 TNOM=60)\n"
     "VD d 0 DC 3\nVG g 0 DC 0\nVS1 d d1 0\nH1 i1 0 VS1 1k\nH4 ig 0 VG 1k\nJ1 d1 g 0 JN 1.5\n"
     ".dc VG -3 0.8 0.01\n.end\n",
     PeerRun::DcSweep, {"i1", "ig"}, {0.0, 27.0, 100.0}, "VG", -3, 0.8, 0.01, 1e-3},
    // The temperature swept from -40 to 125 degrees: a self-biased source
    // and a part whose gate conducts, every model value updated at each
    // point.
    {"JFETs swept in temperature",
     "njf temp\n.options reltol=1e-6\n.model JN NJF(VTO=-1.8 BETA=1.1m LAMBDA=0.025 IS=3e-14 RD=25 "
     "RS=15 PB=0.9 XTI=2.5 VTOTC=-2.2m BETATCE=-0.4)\n"
     "VD d 0 DC 9\nVS1 d d1 0\nH1 i1 0 VS1 1k\nJ1 d1 s s JN 2\nRS s 0 330\nVG g 0 DC 0.45\n"
     "J2 d1 g 0 JN 0.5\nH4 ig 0 VG 1meg\n.dc TEMP -40 125 5\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "s", "ig"}, {27.0}, "TEMP", -40, 125, 5, 1e-3},
    // Gate tied to source, directly and through 330 ohms: the current
    // sources swept from reverse to well past pinch-off.
    {"JFET current sources swept through zero",
     "njf sources\n.options reltol=1e-6\n" JN_CARD
     "VD d 0 DC 0\nVS1 d d1 0\nH1 i1 0 VS1 1k\nJ1 d1 s s JN 2\nRS s 0 330\n"
     "VS2 d d2 0\nH2 i2 0 VS2 1k\nJ2 d2 0 0 JN 0.7\n.dc VD -3 25 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"i1", "i2", "s"}, {0.0, 27.0, 100.0}, "VD", -3, 25, 0.05, 1e-4},
    // A follower into a current-source load, its transfer curve and its
    // gain and phase, at three temperatures (the gate capacitances and the
    // potential follow the junction law).
    {"JFET follower into a current source",
     "follower\n.options reltol=1e-6\n" JN_CARD
     "VDD vdd 0 DC 12\nVEE vee 0 DC -12\nVIN in 0 DC 0\nJ1 vdd in s JN 2\nI1 s vee DC 1m\n"
     ".dc VIN -8 8 0.05\n.end\n",
     nullptr, PeerRun::DcSweep, {"s"}, {0.0, 27.0, 100.0}, "VIN", -8, 8, 0.05, 1e-5},
    {"JFET follower into a current source gain and phase",
     "follower ac\n.options reltol=1e-6\n" JN_CARD
     "VDD vdd 0 DC 12\nVEE vee 0 DC -12\nVIN in 0 DC 0.5 AC 1\nRG in g 50k\nJ1 vdd g s JN 2\n"
     "I1 s vee DC 1m\nCL s 0 20p\n.ac dec 10 1k 1g\n.end\n",
     nullptr, PeerRun::Ac, {"s"}, {0.0, 27.0, 100.0}, nullptr, 1e3, 1e9, 10, 0.002, 0.01},
    {"JFET cascode gain and phase",
     "cascode\n.options reltol=1e-6\n" JN_CARD
     "VDD vdd 0 DC 20\nVB b 0 DC 6\nVIN in 0 DC 0 AC 1\nRG in g 10k\nJ1 m g s JN 1\nRS s 0 470\n"
     "CS s 0 100u\nJ2 d b m JN 1\nRD vdd d 5.6k\nCL d 0 5p\n.ac dec 10 100 1g\n.end\n",
     nullptr, PeerRun::Ac, {"d", "m", "s"}, {0.0, 27.0, 100.0}, nullptr, 100, 1e9, 10, 0.002, 0.01},
    {"JFET differential pair gain and phase",
     "pair ac\n.options reltol=1e-6\n" JN_CARD
     "VDD vdd 0 DC 15\nVEE vee 0 DC -15\nVIN1 in1 0 DC 0.1 AC 1\nVIN2 in2 0 DC 0\n"
     "J1 d1 in1 tail JN 1.0\nJ2 d2 in2 tail JN 1.0\nRD1 vdd d1 10k\nRD2 vdd d2 10k\n"
     "ITAIL tail vee DC 1m\nC1 d1 0 2p\n.ac dec 10 1k 1g\n.end\n",
     nullptr, PeerRun::Ac, {"d1", "d2", "tail"}, {0.0, 27.0, 100.0}, nullptr, 1e3, 1e9, 10, 0.002,
     0.01},
    // Source and drain exchanged (the drain 2.5 V below the source): the
    // small signal of the inverse mode.
    {"inverted JFET stage gain and phase",
     "inverse ac\n.options reltol=1e-6\n" JN_CARD
     "VDD vdd 0 DC -6\nVIN in 0 DC -2.5 AC 1\nRG in g 1k\nJ1 d g 0 JN 2\nRD vdd d 1k\n"
     ".ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"d", "g"}, {0.0, 27.0, 100.0}, nullptr, 10, 1e9, 10, 0.002, 0.01},
    {"p-channel JFET common-source stage gain and phase",
     "pcs ac\n.options reltol=1e-6\n" JP_CARD
     "VSS vss 0 DC -15\nVIN in 0 DC 0 AC 1\nRG in g 1k\nJ1 d g s JP 3\nRS s 0 220\nCS s 0 47u\n"
     "RD d vss 3.3k\nCL d 0 10p\n.ac dec 10 10 1g\n.end\n",
     nullptr, PeerRun::Ac, {"d", "s"}, {0.0, 27.0, 100.0}, nullptr, 10, 1e9, 10, 0.002, 0.01},
    // Switched from cut-off into gate conduction through 2k, at three
    // temperatures: the gate charges beyond FC x PB. 1e-5 of the range.
    {"JFET switch driven into gate conduction",
     "njf switch\n" JN_CARD
     "VDD vdd 0 DC 10\nVIN in 0 PULSE(-4 0.8 10n 5n 5n 100n 250n)\nRG in g 2k\nJ1 d g 0 JN 2\n"
     "RD vdd d 2k\nCL d 0 10p\n.tran 0.5n 500n 0 0.5n\n.end\n",
     nullptr, PeerRun::Transient, {"d", "g"}, {0.0, 27.0, 100.0}, nullptr, 500e-9, 0.5e-9, 0.5e-9,
     1e-4},
    // A p-channel part whose source and drain the load keeps exchanged.
    {"inverted p-channel JFET switch",
     "pjf inverse\n" JP_CARD
     "VDD vdd 0 DC 6\nVIN in 0 PULSE(3 -0.7 10n 5n 5n 100n 250n)\nRG in g 2k\nJ1 0 g d JP 2\n"
     "RD vdd d 2k\nCL d 0 10p\n.tran 0.5n 500n 0 0.5n\n.end\n",
     nullptr, PeerRun::Transient, {"d", "g"}, {27.0, 100.0}, nullptr, 500e-9, 0.5e-9, 0.5e-9, 2e-4},
    // The oscillation grows from the supply's ramp to its full swing; the
    // two agree to 3e-6 of the swing over 6 us.
    {"JFET Colpitts oscillator start-up", "colpitts\n" JN_CARD JFET_COLPITTS, nullptr,
     PeerRun::Transient, {"d", "s"}, {27.0}, nullptr, 6e-6, 2e-9, 2e-9, 1e-4},
    // The gate driven into conduction: its charge beyond VMAX grows
    // linearly (the excess term). 3.5e-5 of the range.
    {"GaAs MESFET switch driven into gate conduction", "gaas switch\n" GF_OURS GAAS_SWITCH("Z1 d g 0 GF 1.5"),
     "gaas switch\n" GF_PEER GAAS_SWITCH("Z1 d g 0 GF AREA=1.5"), PeerRun::Transient, {"d", "g"},
     {27.0}, nullptr, 16e-9, 0.01e-9, 0.01e-9, 2e-4},
    // Small signal with the gate forward biased (0.4 V, near VMAX) and
    // with the channel inverted.
    {"GaAs MESFET with a conducting gate gain and phase",
     "gaas forward\n.options reltol=1e-6\n" GF_OURS GAAS_BIASED("3", "0.45"),
     "gaas forward\n.options reltol=1e-6\n" GF_PEER GAAS_BIASED("3", "0.45"), PeerRun::Ac,
     {"d", "g"}, {27.0}, nullptr, 1e6, 10e9, 10, 0.002, 0.01},
    {"inverted GaAs MESFET gain and phase",
     "gaas inverse ac\n.options reltol=1e-6\n" GF_OURS GAAS_BIASED("-1", "-0.3"),
     "gaas inverse ac\n.options reltol=1e-6\n" GF_PEER GAAS_BIASED("-1", "-0.3"), PeerRun::Ac,
     {"d", "g"}, {27.0}, nullptr, 1e6, 10e9, 10, 0.002, 0.01},
    // The Curtice level has no MESFET of its own in ngspice, but deep in
    // saturation (tanh(ALPHA x VDS) rounds to 1 beyond VDS = 1.9 V here)
    // its current is the JFET's square law, and its depletion gate charges
    // with M = 0.5 are the JFET's: the same amplifier against ngspice's
    // JFET.
    {"GaAs Curtice amplifier in saturation gain and phase",
     "curtice amplifier\n.options reltol=1e-6\n"
     ".model GF GASFET(LEVEL=1 VTO=-1.2 ALPHA=10 BETA=40m LAMBDA=0.05 IS=1e-14 N=1 "
     "RD=3 RS=3 CGS=0.6p CGD=0.12p VBI=0.8 M=0.5 FC=0.5)\n"
     GAAS_AMPLIFIER("Z1 d g s GF 2")
     ".ac dec 10 1meg 10g\n.end\n",
     "curtice amplifier\n.options reltol=1e-6\n"
     ".model GF NJF(VTO=-1.2 BETA=40m LAMBDA=0.05 IS=1e-14 RD=3 RS=3 CGS=0.6p CGD=0.12p "
     "PB=0.8 FC=0.5)\n"
     GAAS_AMPLIFIER("J1 d g s GF 2")
     ".ac dec 10 1meg 10g\n.end\n",
     PeerRun::Ac, {"d", "s"}, {27.0}, nullptr, 1e6, 10e9, 10, 0.002, 0.01},
};

class TransistorPeer : public ::testing::TestWithParam<PeerCase> {};

// Below 1 uV a probe's curves are not compared.
TEST_P(TransistorPeer, MatchesNgspice) { kvtest::CompareWithPeer(GetParam(), 1e-6); }

INSTANTIATE_TEST_SUITE_P(Circuits, TransistorPeer, ::testing::ValuesIn(kCases),
                         kvtest::PeerCaseName);

}  // namespace
