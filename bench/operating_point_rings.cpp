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
#include "../tests/common/ring_decks.h"
#include "engine/engine_state.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "ngspice_transient.h"

namespace {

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
  return kvtest::RingOscillatorDeck(r.bsim3 ? kvtest::RingProcess::kBsim3 : kvtest::RingProcess::kLevelOne,
                                    r.stages, r.stop, r.maxStep, {.accounting = forNgspice, .print = forNgspice});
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
