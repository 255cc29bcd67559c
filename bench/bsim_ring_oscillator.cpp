// BSIM3 (LEVEL 8, version 3.2) CMOS ring oscillators of 51, 101 and 201
// stages over about two periods: one SPICE deck per size, built by our
// circuit build and run by the program's transient driver, and run by
// ngspice as it stands. Prints for every size both runs' steps, iterations,
// processor times, periods, and the time ratio ours / ngspice, then how each
// simulator's time grows with the size.
//
// With the argument "nqs" the cards carry the non-quasi-static channel
// charge (NQSMOD=1): every transistor adds its charge equation.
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
#include "../tests/common/ring_decks.h"
#include "ngspice_transient.h"

namespace {

using kvbench::ThreadSeconds;

constexpr double kMaxStep = 20e-12;
bool gNqs = false;  // the cards with the channel-charge equation



// At least two periods of a ring: a period is two stage delays per stage,
// and a stage delay here is below 100 ps.
double StopTime(int stages) { return 2.0 * 2.0 * stages * 100e-12; }

std::string RingDeck(int stages, bool forNgspice, double stop) {
  return kvtest::RingOscillatorDeck(kvtest::RingProcess::kBsim3, stages, stop, kMaxStep,
                                    {.accounting = forNgspice, .print = forNgspice, .nqs = gNqs});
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
  // "ours": our runs only, for a profiler; "nqs": the channel-charge cards.
  bool oursOnly = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    oursOnly = oursOnly || arg == "ours";
    gNqs = gNqs || arg == "nqs";
  }
  const bool peer = !oursOnly && std::system("ngspice --version > /dev/null 2>&1") == 0;
  if (!oursOnly && !peer) std::printf("ngspice is not installed: our figures only\n");
  std::printf("BSIM3 CMOS ring oscillators (0.35 um, 10 fF per stage%s), two periods, steps of at "
              "most %g s\n",
              gNqs ? ", NQSMOD=1" : "", kMaxStep);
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
