// CMOS ring oscillators as SPICE decks, for the benchmarks and the peer
// tests that run them in both simulators: every inverter drives the next
// and its wiring capacitance, and the first node starts low (.IC), so the
// ring leaves its balanced state at once.
#pragma once

#include <cstdio>
#include <string>

namespace kvtest {

enum class RingProcess {
  kLevelOne,  // level-1 MOSFETs of a 5 V process, 20 fF per stage
  kBsim3,     // BSIM3 (version 3.2) of a 0.35 um, 3.3 V process, 10 fF per stage
};

struct RingDeckOptions {
  bool accounting = false;  // ngspice's run statistics and the one saved node
  bool print = false;       // a .PRINT of the first node
  bool nqs = false;         // BSIM3 cards with the non-quasi-static channel charge (NQSMOD=1)
};

inline std::string RingOscillatorDeck(RingProcess process, int stages, double stop, double maxStep,
                                      RingDeckOptions options = {}) {
  const bool bsim3 = process == RingProcess::kBsim3;
  std::string deck = "ring oscillator\n";
  if (bsim3) {
    const std::string nqs = options.nqs ? " NQSMOD=1" : "";
    deck +=
        ".model NCH NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "
        "K2=-0.012 K3=22 K3B=-2.5 W0=2.5e-6 NLX=1.5e-7 DVT0=2.8 DVT1=0.52 DVT2=-0.03 U0=420 "
        "UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 A0=1.1 AGS=0.2 B0=1e-7 KETA=-0.01 RDSW=1100 "
        "PRWB=-0.2 WINT=5e-8 LINT=2e-8 VOFF=-0.08 NFACTOR=1.1 CDSC=2.4e-4 ETA0=0.05 ETAB=-0.07 "
        "DSUB=0.56 PCLM=1.3 PDIBLC1=0.3 PDIBLC2=0.004 DROUT=0.56 PSCBE1=4e8 PSCBE2=1e-5 DELTA=0.01 "
        "CAPMOD=3 XPART=0.5 CGDO=2.5e-10 CGSO=2.5e-10 CGBO=1e-12 CJ=9e-4 PB=0.8 MJ=0.35 "
        "CJSW=2.5e-10 PBSW=0.8 MJSW=0.25" +
        nqs +
        ")\n"
        ".model PCH PMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=8.6e16 VTH0=-0.64 K1=0.45 "
        "K2=0.01 K3=15 K3B=1.5 W0=2.5e-6 NLX=1.2e-7 DVT0=1.9 DVT1=0.45 DVT2=-0.04 U0=135 UA=1.4e-9 "
        "UB=1.1e-21 UC=-4.5e-11 VSAT=1.0e5 A0=0.95 AGS=0.15 B0=2e-7 KETA=-0.005 RDSW=2300 WINT=6e-8 "
        "LINT=3e-8 VOFF=-0.1 NFACTOR=1.3 CDSC=2.4e-4 ETA0=0.12 ETAB=-0.06 DSUB=0.7 PCLM=2.1 "
        "PDIBLC1=0.02 PDIBLC2=0.0018 DROUT=0.7 PSCBE1=6e9 PSCBE2=2e-9 PVAG=0.4 DELTA=0.01 CAPMOD=3 "
        "XPART=0.5 CGDO=3e-10 CGSO=3e-10 CGBO=1e-12 CJ=1.2e-3 PB=0.85 MJ=0.45 CJSW=3e-10 PBSW=0.85 "
        "MJSW=0.3" +
        nqs +
        ")\n"
        "VSUPPLY vdd 0 DC 3.3\n";
  } else {
    deck +=
        ".model MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n RD=5 RS=5 "
        "JS=1u CJ=0.3m MJ=0.45 CJSW=0.3n MJSW=0.3 PB=0.8 CGSO=0.3n CGDO=0.3n CGBO=0.2n FC=0.5)\n"
        ".model MP PMOS(LEVEL=1 VTO=-0.8 KP=40u GAMMA=0.5 PHI=0.7 LAMBDA=0.05 TOX=20n RD=8 RS=8 "
        "JS=1u CJ=0.45m MJ=0.5 CJSW=0.35n MJSW=0.3 PB=0.8 CGSO=0.35n CGDO=0.35n CGBO=0.2n FC=0.5)\n"
        "VSUPPLY vdd 0 DC 5\n";
  }
  if (options.accounting) deck += ".options acct\n.save v(n1)\n";
  if (options.print) deck += ".print tran v(n1)\n";
  char line[400];
  for (int k = 1; k <= stages; ++k) {
    const int in = k == 1 ? stages : k - 1;
    if (bsim3)
      std::snprintf(line, sizeof line,
                    "MP%d n%d n%d vdd vdd PCH L=0.35u W=4u AD=3.2p AS=3.2p PD=9.6u PS=9.6u\n"
                    "MN%d n%d n%d 0 0 NCH L=0.35u W=2u AD=1.6p AS=1.6p PD=5.6u PS=5.6u\nC%d n%d 0 10f\n",
                    k, k, in, k, k, in, k, k);
    else
      std::snprintf(line, sizeof line,
                    "MP%d n%d n%d vdd vdd MP L=1u W=6u AD=9p AS=9p PD=15u PS=15u\n"
                    "MN%d n%d n%d 0 0 MN L=1u W=3u AD=4.5p AS=4.5p PD=9u PS=9u\nC%d n%d 0 20f\n",
                    k, k, in, k, k, in, k, k);
    deck += line;
  }
  std::snprintf(line, sizeof line, ".ic v(n1)=0\n.tran %g %g 0 %g\n.end\n", maxStep, stop, maxStep);
  return deck + line;
}

}  // namespace kvtest
