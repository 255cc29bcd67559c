// Transient of an RC ladder of 100, 1,000 and 10,000 sections: one SPICE
// deck, built by our circuit build and run by the program's transient driver
// (through the test runner that hands each point over), and run by ngspice as it stands. Prints the time per accepted step of both
// and their ratio; the growth with the size shows whether the cost per step
// stays close to linear. Each figure is the best of three runs, as the
// machine may be busy with other work.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>

#include "../tests/common/analysis_runner.h"
#include "ngspice_transient.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"

namespace {

constexpr double kMaxStep = 20e-9;

// The run length for a ladder size: small ladders run longer so that
// ngspice's analysis timer (printed in milliseconds) resolves them.
double StopTime(int sections) {
  return sections <= 100 ? 400e-6 : sections <= 1000 ? 100e-6 : 20e-6;
}

// The ladder's deck, read by both simulators. ngspice's copy also asks for
// its run statistics and keeps only the last node's vector (.save, which our
// reader does not take), so that neither run stores every node.
std::string LadderDeck(int sections, bool forNgspice) {
  std::string deck = "RC ladder benchmark\n";
  char line[200];
  if (forNgspice) {
    std::snprintf(line, sizeof line, ".options acct\n.save v(n%d)\n.print tran v(n%d)\n",
                  sections, sections);
    deck += line;
  }
  deck += "V1 n0 0 PULSE(0 1 0 1n 1n 5u 10u)\n";
  for (int k = 1; k <= sections; ++k) {
    std::snprintf(line, sizeof line, "R%d n%d n%d 10\nC%d n%d 0 1p\n", k, k - 1, k, k, k);
    deck += line;
  }
  std::snprintf(line, sizeof line, ".tran %g %g 0 %g\n.end\n", kMaxStep, StopTime(sections),
                kMaxStep);
  return deck + line;
}

struct Figures {
  bool ok = false;
  int accepted = 0;
  double seconds = 0.0;
  uint64_t digest = 1469598103934665603ull;  // of every point's time and last-node voltage
};

// FNV-1a over the bits of a double: equal digests before and after a change
// show that the waveform stayed the same bit for bit.
void AddToDigest(uint64_t& digest, double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  for (int i = 0; i < 8; ++i, bits >>= 8) digest = (digest ^ (bits & 0xff)) * 1099511628211ull;
}

Figures RunOurs(int sections) {
  Figures f;
  kv::NetlistCircuit c;
  if (kv::BuildCircuit(c, LadderDeck(sections, false), "ladder.cir")) {
    kv::ReleaseBuild(c);
    return f;
  }
  const int probe = kv::FindBuiltNode(c, "n" + std::to_string(sections));
  if (probe <= 0) {
    kv::ReleaseBuild(c);
    return f;
  }
  kvtest::TransientOptions o;
  o.tstop = StopTime(sections);
  o.printStep = kMaxStep;
  o.maxStep = kMaxStep;
  double last = 0.0;
  kvtest::TransientStats stats;
  const auto start = std::chrono::steady_clock::now();
  const int rc = kvtest::RunTransient(
      o,
      [&](double t) {
        last = kv::gEngine.Solution[size_t(probe)];
        AddToDigest(f.digest, t);
        AddToDigest(f.digest, last);
      },
      &stats, &c);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.accepted = stats.accepted;
  f.ok = rc == 0 && last == last;
  kv::ReleaseBuild(c);
  return f;
}

Figures RunNgspice(int sections) {
  const kvbench::NgspiceTransient ng = kvbench::RunNgspiceTransient(LadderDeck(sections, true));
  return {ng.ok, ng.accepted, ng.seconds};
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::StayOnThisProcessor();
  // "ours": our runs only, for a profiler.
  const bool oursOnly = argc > 1 && std::string(argv[1]) == "ours";
  const bool haveNgspice =
      !oursOnly && std::system("ngspice --version > /dev/null 2>&1") == 0;
  std::printf("RC ladder transient (10 ohm, 1 pF sections, 10 us pulse period), steps of at "
              "most %g s; 400 us for 100 sections, 100 us for 1,000, 20 us for 10,000\n",
              kMaxStep);
  std::printf("%9s %10s %14s %10s %14s %8s\n", "sections", "our steps", "ours us/step",
              "ng steps", "ng us/step", "ratio");
  constexpr int kRuns = 3;
  auto best = [](Figures a, const Figures& b) {
    if (!a.ok || (b.ok && b.seconds < a.seconds)) a.seconds = b.seconds, a.ok = b.ok;
    return a;
  };
  for (int sections : {100, 1000, 10000}) {
    Figures ours = RunOurs(sections);
    for (int i = 1; i < kRuns && ours.ok; ++i) ours = best(ours, RunOurs(sections));
    if (!ours.ok) {
      std::printf("%9d  our run failed\n", sections);
      continue;
    }
    const double ourPerStep = 1e6 * ours.seconds / ours.accepted;
    if (!haveNgspice) {
      std::printf("%9d %10d %14.2f %10s %14s %8s  waveform %016llx\n", sections, ours.accepted,
                  ourPerStep, "-", "-", "-", static_cast<unsigned long long>(ours.digest));
      continue;
    }
    Figures ng = RunNgspice(sections);
    for (int i = 1; i < kRuns; ++i) ng = best(ng, RunNgspice(sections));
    const double ngPerStep = ng.ok ? 1e6 * ng.seconds / ng.accepted : 0.0;
    std::printf("%9d %10d %14.2f %10d %14.2f %8.2f\n", sections, ours.accepted, ourPerStep,
                ng.accepted, ngPerStep, ngPerStep > 0 ? ourPerStep / ngPerStep : 0.0);
  }
  if (!haveNgspice && !oursOnly) std::printf("ngspice is not installed: no comparison figures\n");
  return 0;
}
