// BSIM3 (LEVEL 8, version 3.2) CMOS ring oscillators of 51, 101 and 201
// stages over about two periods: one SPICE deck per size, built by our
// circuit build and run by the program's transient driver, and run by
// ngspice as it stands. Prints for every size both runs' steps, iterations,
// processor times, periods, and the time ratio ours / ngspice, then how each
// simulator's time grows with the size.
//
// Processor time, the best of three runs: ours is the thread's time in the
// transient run; ngspice's is its process time on the deck less its time on
// the same deck stopped after the first step (start, reading, operating
// point).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "../tests/common/analysis_runner.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "ngspice_transient.h"

namespace {

using kvbench::ThreadSeconds;

constexpr double kMaxStep = 20e-12;



// A 0.35 um, 3.3 V process as a designer's card gives it.
const char* const kCards =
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
    "MJSW=0.3)\n";

// At least two periods of a ring: a period is two stage delays per stage,
// and a stage delay here is below 100 ps.
double StopTime(int stages) { return 2.0 * 2.0 * stages * 100e-12; }

// Every inverter drives the next and 10 fF of wiring; the first node starts
// low (.IC), so the ring leaves its balanced state at once.
std::string RingDeck(int stages, bool forNgspice, double stop) {
  std::string deck = std::string("bsim3 ring oscillator\n") + kCards + "VSUPPLY vdd 0 DC 3.3\n";
  if (forNgspice) deck += ".options acct\n.save v(n1)\n.print tran v(n1)\n";
  char line[400];
  for (int k = 1; k <= stages; ++k) {
    const int in = k == 1 ? stages : k - 1;
    std::snprintf(line, sizeof line,
                  "MP%d n%d n%d vdd vdd PCH L=0.35u W=4u AD=3.2p AS=3.2p PD=9.6u PS=9.6u\n"
                  "MN%d n%d n%d 0 0 NCH L=0.35u W=2u AD=1.6p AS=1.6p PD=5.6u PS=5.6u\n"
                  "C%d n%d 0 10f\n",
                  k, k, in, k, k, in, k, k);
    deck += line;
  }
  std::snprintf(line, sizeof line, ".ic v(n1)=0\n.tran %g %g 0 %g\n.end\n", kMaxStep, stop,
                kMaxStep);
  return deck + line;
}

using Figures = kvbench::TransientFigures;

double Period(const Figures& f) {
  std::vector<double> rising;
  for (size_t k = 1; k < f.time.size(); ++k)
    if (f.value[k - 1] < 1.65 && f.value[k] >= 1.65) {
      const double w = (1.65 - f.value[k - 1]) / (f.value[k] - f.value[k - 1]);
      rising.push_back(f.time[k - 1] + w * (f.time[k] - f.time[k - 1]));
    }
  return rising.size() >= 2 ? (rising.back() - rising.front()) / double(rising.size() - 1) : 0.0;
}

Figures RunOurs(int stages) {
  Figures f;
  kv::NetlistCircuit c;
  if (kv::BuildCircuit(c, RingDeck(stages, false, StopTime(stages)), "ring.cir")) {
    kv::ReleaseBuild(c);
    return f;
  }
  const int probe = kv::FindBuiltNode(c, "n1");
  kvtest::TransientOptions o;
  o.tstop = StopTime(stages);
  o.printStep = kMaxStep;
  o.maxStep = kMaxStep;
  kvtest::TransientStats stats;
  const double start = ThreadSeconds();
  const int rc = kvtest::RunTransient(
      o,
      [&](double t) {
        f.time.push_back(t);
        f.value.push_back(kv::gEngine.Solution[size_t(probe)]);
      },
      &stats, &c);
  f.seconds = ThreadSeconds() - start;
  f.accepted = stats.accepted;
  f.iterations = stats.iterations;
  f.ok = rc == 0 && probe > 0;
  kv::ReleaseBuild(c);
  return f;
}

Figures RunNgspiceOnce(const std::string& deck) { return kvbench::RunNgspiceProcess(deck); }

Figures RunNgspice(int stages) {
  Figures whole = RunNgspiceOnce(RingDeck(stages, true, StopTime(stages)));
  const Figures start = RunNgspiceOnce(RingDeck(stages, true, kMaxStep));
  whole.seconds -= start.seconds;
  whole.ok = whole.ok && start.ok;
  return whole;
}

template <class Run>
Figures Best(Run run, int stages) {
  Figures best;
  for (int i = 0; i < 3; ++i) {
    Figures f = run(stages);
    if (!f.ok) return f;
    if (i == 0) best = std::move(f);
    else best.seconds = std::min(best.seconds, f.seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::StayOnThisProcessor();
  // "ours": our runs only, for a profiler.
  const bool oursOnly = argc > 1 && std::string(argv[1]) == "ours";
  const bool peer = !oursOnly && std::system("ngspice --version > /dev/null 2>&1") == 0;
  if (!oursOnly && !peer) std::printf("ngspice is not installed: our figures only\n");
  std::printf("BSIM3 CMOS ring oscillators (0.35 um, 10 fF per stage), two periods, steps of at "
              "most %g s\n",
              kMaxStep);
  std::printf("%7s %8s %8s %10s %10s %12s\n", "stages", "", "steps", "iterations", "processor",
              "period (ns)");
  const int sizes[] = {51, 101, 201};
  double oursSeconds[3] = {}, peerSeconds[3] = {};
  for (int i = 0; i < 3; ++i) {
    const int n = sizes[i];
    const Figures ours = Best(RunOurs, n);
    if (!ours.ok) {
      std::printf("our run of %d stages failed\n", n);
      return 1;
    }
    oursSeconds[i] = ours.seconds;
    std::printf("%7d %8s %8d %10d %10.4f %12.4f\n", n, "ours", ours.accepted, ours.iterations,
                ours.seconds, Period(ours) * 1e9);
    if (!peer) continue;
    const Figures ng = Best(RunNgspice, n);
    if (!ng.ok) {
      std::printf("ngspice run of %d stages failed\n", n);
      return 1;
    }
    peerSeconds[i] = ng.seconds;
    std::printf("%7d %8s %8d %10d %10.4f %12.4f\n", n, "ngspice", ng.accepted, ng.iterations,
                ng.seconds, Period(ng) * 1e9);
    std::printf("%7d time ratio ours / ngspice: %.3f\n", n, ours.seconds / ng.seconds);
  }
  if (peer)
    std::printf("growth 51 -> 201 stages: ours x%.2f, ngspice x%.2f\n", oursSeconds[2] / oursSeconds[0],
                peerSeconds[2] / peerSeconds[0]);
  return 0;
}
