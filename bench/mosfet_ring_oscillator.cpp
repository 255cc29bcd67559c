// A 51-stage CMOS ring oscillator of LEVEL 1 MOSFETs over about two periods:
// one SPICE deck, built by our circuit build and run by the program's
// transient driver, and run by ngspice as it stands. Prints both transient
// times and their ratio, and the oscillation's period and swing in each run,
// so that equal waveforms are seen beside the speed.
//
// Two measures, the best of five runs each. Elapsed: ours around the
// transient run, ngspice's own transient-analysis timer. Processor time,
// which other work on a busy machine disturbs less: ours is the thread's
// time in the transient run; ngspice's is its process time on the deck less
// its time on the same deck stopped after the first step (start, reading,
// operating point).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "../tests/common/analysis_runner.h"
#include "../tests/common/ring_decks.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "ngspice_transient.h"

namespace {

using kvbench::ThreadSeconds;

constexpr int kStages = 51;
constexpr double kStop = 22e-9;
constexpr double kMaxStep = 50e-12;



// The 51-stage level-1 ring.
std::string RingDeck(bool forNgspice, double stop = kStop) {
  return kvtest::RingOscillatorDeck(kvtest::RingProcess::kLevelOne, kStages, stop, kMaxStep,
                                    {.accounting = forNgspice, .print = forNgspice});
}

using Figures = kvbench::TransientFigures;

// The mean period between rising crossings of half the supply, and the
// swing after the first of them.
void Describe(const Figures& f, double& period, double& low, double& high) {
  std::vector<double> rising;
  low = 1e30, high = -1e30;
  for (size_t k = 1; k < f.time.size(); ++k) {
    if (!rising.empty()) {
      low = std::min(low, f.value[k]);
      high = std::max(high, f.value[k]);
    }
    if (f.value[k - 1] < 2.5 && f.value[k] >= 2.5) {
      const double w = (2.5 - f.value[k - 1]) / (f.value[k] - f.value[k - 1]);
      rising.push_back(f.time[k - 1] + w * (f.time[k] - f.time[k - 1]));
    }
  }
  period = rising.size() >= 2 ? (rising.back() - rising.front()) / double(rising.size() - 1) : 0;
}

// FNV-1a over the bits of every point's time and value: equal digests
// before and after a change show that the waveform stayed the same bit for
// bit.
unsigned long long Digest(const Figures& f) {
  uint64_t digest = 1469598103934665603ull;
  for (size_t k = 0; k < f.time.size(); ++k)
    for (double x : {f.time[k], f.value[k]}) {
      uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      for (int i = 0; i < 8; ++i, bits >>= 8) digest = (digest ^ (bits & 0xff)) * 1099511628211ull;
    }
  return digest;
}

// The first rising crossing of half the supply.
double FirstRise(const Figures& f) {
  for (size_t k = 1; k < f.time.size(); ++k)
    if (f.value[k - 1] < 2.5 && f.value[k] >= 2.5) {
      const double w = (2.5 - f.value[k - 1]) / (f.value[k] - f.value[k - 1]);
      return f.time[k - 1] + w * (f.time[k] - f.time[k - 1]);
    }
  return 0.0;
}

Figures RunOurs() {
  Figures f;
  kv::NetlistCircuit c;
  if (kv::BuildCircuit(c, RingDeck(false), "ring.cir")) {
    kv::ReleaseBuild(c);
    return f;
  }
  const int probe = kv::FindBuiltNode(c, "n1");
  kvtest::TransientOptions o;
  o.tstop = kStop;
  o.printStep = kMaxStep;
  o.maxStep = kMaxStep;
  kvtest::TransientStats stats;
  const double start = ThreadSeconds();
  const auto wall = std::chrono::steady_clock::now();
  const int rc = kvtest::RunTransient(
      o,
      [&](double t) {
        f.time.push_back(t);
        f.value.push_back(kv::gEngine.Solution[size_t(probe)]);
      },
      &stats, &c);
  f.seconds = ThreadSeconds() - start;
  f.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  f.accepted = stats.accepted;
  f.rejected = stats.rejected;
  f.iterations = stats.iterations;
  f.ok = rc == 0 && probe > 0;
  kv::ReleaseBuild(c);
  return f;
}

Figures RunNgspiceOnce(const std::string& deck) { return kvbench::RunNgspiceProcess(deck); }

}  // namespace

int main(int argc, char** argv) {
  kvbench::StayOnThisProcessor();
  // "ours": our runs only, for a profiler.
  const bool oursOnly = argc > 1 && std::string(argv[1]) == "ours";
  std::printf("%d-stage CMOS ring oscillator (LEVEL 1, 20 fF per stage), %g s, steps of at most "
              "%g s\n",
              kStages, kStop, kMaxStep);
  // The best of five: the first run warms the heap and the caches.
  Figures ours;
  for (int i = 0; i < 5; ++i) {
    Figures run = RunOurs();
    if (!run.ok) {
      std::printf("our run failed\n");
      return 1;
    }
    if (i == 0) ours = std::move(run);
    else ours.seconds = std::min(ours.seconds, run.seconds), ours.elapsed = std::min(ours.elapsed, run.elapsed);
  }
  double period = 0, low = 0, high = 0;
  Describe(ours, period, low, high);
  std::printf("%8s %8s %8s %10s %10s %10s %12s %12s %10s\n", "", "steps", "rejected", "iterations", "elapsed", "processor",
              "period (ns)", "first rise", "swing (V)");
  std::printf("%8s %8d %8d %10d %10.4f %10.4f %12.4f %12.4f %10.4f\n", "ours", ours.accepted,
              ours.rejected,
              ours.iterations, ours.elapsed, ours.seconds, period * 1e9, FirstRise(ours) * 1e9, high - low);
  if (oursOnly) {
    std::printf("waveform digest %016llx\n", Digest(ours));
    return 0;
  }
  if (std::system("ngspice --version > /dev/null 2>&1") != 0) {
    std::printf("ngspice is not installed: no comparison figures\n");
    return 0;
  }
  // ngspice's processor time on the transient: the best of its runs of the
  // deck less the best of its runs stopped after the first step (each best
  // taken apart: the difference of one pair carries the noise of both).
  Figures ng;
  double startSeconds = 1e30;
  for (int i = 0; i < 5; ++i) {
    Figures run = RunNgspiceOnce(RingDeck(true));
    const Figures start = RunNgspiceOnce(RingDeck(true, kMaxStep));
    if (!run.ok || !start.ok) {
      std::printf("ngspice run failed\n");
      return 1;
    }
    startSeconds = std::min(startSeconds, start.seconds);
    if (i == 0) ng = std::move(run);
    else ng.seconds = std::min(ng.seconds, run.seconds), ng.elapsed = std::min(ng.elapsed, run.elapsed);
  }
  ng.seconds -= startSeconds;
  Describe(ng, period, low, high);
  std::printf("%8s %8d %8d %10d %10.4f %10.4f %12.4f %12.4f %10.4f\n", "ngspice", ng.accepted,
              ng.rejected,
              ng.iterations, ng.elapsed, ng.seconds, period * 1e9, FirstRise(ng) * 1e9, high - low);
  double load = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  std::printf("time ratio ours / ngspice: elapsed %.3f, processor %.3f (load average %.1f)\n",
              ours.elapsed / ng.elapsed, ours.seconds / ng.seconds, load);
  return 0;
}
