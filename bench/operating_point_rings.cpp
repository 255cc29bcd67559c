// The operating points of CMOS ring oscillators, ours beside single-threaded
// ngspice on the same decks: LEVEL 1 and BSIM3 (version 3.2) rings of 51 and
// 201 stages, each with its first node held low (.IC). Prints, for every
// ring, the operating point's Newton iterations in each simulator and their
// ratio (the goal: within 2), and the transient's iterations and their
// ratio (within 5 % of ngspice's).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/common/analysis_runner.h"
#include "engine/engine_state.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "ngspice_transient.h"

namespace {

const char* const kLevelOneCards =
    ".model MN NMOS(LEVEL=1 VTO=0.7 KP=110u GAMMA=0.45 PHI=0.7 LAMBDA=0.04 TOX=20n RD=5 RS=5 "
    "JS=1u CJ=0.3m MJ=0.45 CJSW=0.3n MJSW=0.3 PB=0.8 CGSO=0.3n CGDO=0.3n CGBO=0.2n FC=0.5)\n"
    ".model MP PMOS(LEVEL=1 VTO=-0.8 KP=40u GAMMA=0.5 PHI=0.7 LAMBDA=0.05 TOX=20n RD=8 RS=8 "
    "JS=1u CJ=0.45m MJ=0.5 CJSW=0.35n MJSW=0.3 PB=0.8 CGSO=0.35n CGDO=0.35n CGBO=0.2n FC=0.5)\n"
    "VSUPPLY vdd 0 DC 5\n";

const char* const kBsim3Cards =
    ".model NCH NMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=2.3e17 VTH0=0.52 K1=0.58 "
    "K2=-0.012 K3=22 K3B=-2.5 W0=2.5e-6 NLX=1.5e-7 DVT0=2.8 DVT1=0.52 DVT2=-0.03 U0=420 "
    "UA=2.2e-10 UB=1.6e-18 UC=3.5e-11 VSAT=1.2e5 A0=1.1 AGS=0.2 B0=1e-7 KETA=-0.01 RDSW=1100 "
    "PRWB=-0.2 WINT=5e-8 LINT=2e-8 VOFF=-0.08 NFACTOR=1.1 CDSC=2.4e-4 ETA0=0.05 ETAB=-0.07 "
    "DSUB=0.56 PCLM=1.3 PDIBLC1=0.3 PDIBLC2=0.004 DROUT=0.56 PSCBE1=4e8 PSCBE2=1e-5 DELTA=0.01 "
    "CAPMOD=3 XPART=0.5 CGDO=2.5e-10 CGSO=2.5e-10 CGBO=1e-12 CJ=9e-4 PB=0.8 MJ=0.35 "
    "CJSW=2.5e-10 PBSW=0.8 MJSW=0.25)\n"
    ".model PCH PMOS (LEVEL=8 VERSION=3.2 TNOM=27 TOX=7.6n XJ=0.15u NCH=8.6e16 VTH0=-0.64 K1=0.45 "
    "K2=0.01 K3=15 K3B=1.5 W0=2.5e-6 NLX=1.2e-7 DVT0=1.9 DVT1=0.45 DVT2=-0.04 U0=135 UA=1.4e-9 "
    "UB=1.1e-21 UC=-4.5e-11 VSAT=1.0e5 A0=0.95 AGS=0.15 B0=2e-7 KETA=-0.005 RDSW=2300 WINT=6e-8 "
    "LINT=3e-8 VOFF=-0.1 NFACTOR=1.3 CDSC=2.4e-4 ETA0=0.12 ETAB=-0.06 DSUB=0.7 PCLM=2.1 "
    "PDIBLC1=0.02 PDIBLC2=0.0018 DROUT=0.7 PSCBE1=6e9 PSCBE2=2e-9 PVAG=0.4 DELTA=0.01 CAPMOD=3 "
    "XPART=0.5 CGDO=3e-10 CGSO=3e-10 CGBO=1e-12 CJ=1.2e-3 PB=0.85 MJ=0.45 CJSW=3e-10 PBSW=0.85 "
    "MJSW=0.3)\n"
    "VSUPPLY vdd 0 DC 3.3\n";

struct Ring {
  const char* name;
  bool bsim3;
  int stages;
  double stop, maxStep;
};

// The rings of the transient benchmarks, over their stop times.
constexpr Ring kRings[] = {
    {"level 1, 51 stages", false, 51, 22e-9, 50e-12},
    {"level 1, 201 stages", false, 201, 87e-9, 50e-12},
    {"BSIM3, 51 stages", true, 51, 20.4e-9, 20e-12},
    {"BSIM3, 201 stages", true, 201, 80.4e-9, 20e-12},
};

std::string RingDeck(const Ring& r, bool forNgspice) {
  std::string deck = std::string("ring oscillator\n") + (r.bsim3 ? kBsim3Cards : kLevelOneCards);
  if (forNgspice) deck += ".options acct\n.save v(n1)\n.print tran v(n1)\n";
  char line[400];
  for (int k = 1; k <= r.stages; ++k) {
    const int in = k == 1 ? r.stages : k - 1;
    if (r.bsim3)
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
  std::snprintf(line, sizeof line, ".ic v(n1)=0\n.tran %g %g 0 %g\n.end\n", r.maxStep, r.stop, r.maxStep);
  return deck + line;
}

struct Counts {
  bool ok = false;
  int operatingPoint = 0, transient = 0;
};

Counts RunOurs(const Ring& r) {
  Counts counts;
  kv::NetlistCircuit c;
  if (kv::BuildCircuit(c, RingDeck(r, false), "ring.cir")) {
    kv::ReleaseBuild(c);
    return counts;
  }
  kvtest::TransientOptions o;
  o.tstop = r.stop;
  o.printStep = r.maxStep;
  o.maxStep = r.maxStep;
  kvtest::TransientStats stats;
  const int rc = kvtest::RunTransient(o, [](double) {}, &stats, &c);
  // The transient's operating point is the last chain of attempts run.
  counts.operatingPoint = kv::gEngine.TotalIterations;
  counts.transient = stats.iterations;
  counts.ok = rc == 0;
  kv::ReleaseBuild(c);
  return counts;
}

}  // namespace

int main() {
  kvbench::StayOnThisProcessor();
  const bool peer = std::system("ngspice --version > /dev/null 2>&1") == 0;
  if (!peer) std::printf("ngspice is not installed: our counts only\n");
  std::printf("%-22s %22s %7s %26s %7s\n", "", "operating point", "", "transient", "");
  std::printf("%-22s %10s %11s %7s %12s %13s %7s\n", "ring", "ours", "ngspice", "ratio", "ours", "ngspice",
              "ratio");
  for (const Ring& r : kRings) {
    const Counts ours = RunOurs(r);
    if (!ours.ok) {
      std::printf("%-22s our run failed\n", r.name);
      continue;
    }
    Counts theirs;
    if (peer) {
      const kvbench::TransientFigures f = kvbench::RunNgspiceProcess(RingDeck(r, true));
      theirs.ok = f.ok;
      theirs.transient = f.iterations;
      theirs.operatingPoint = f.totalIterations - f.iterations;
    }
    if (!theirs.ok) {
      std::printf("%-22s %10d %11s %7s %12d\n", r.name, ours.operatingPoint, "-", "-", ours.transient);
      continue;
    }
    std::printf("%-22s %10d %11d %7.2f %12d %13d %7.3f\n", r.name, ours.operatingPoint, theirs.operatingPoint,
                double(ours.operatingPoint) / theirs.operatingPoint, ours.transient, theirs.transient,
                double(ours.transient) / theirs.transient);
  }
  return 0;
}
