// Transient of a first-order low-pass written as a Laplace source,
// 1 / (1 + s / 1000), beside the same low-pass as an RC (1k, 1 uF): both run
// by our transient driver, and the RC by ngspice (which has no Laplace
// element of its own). The Laplace load convolves the input with the impulse
// response over every sample so far, so its cost per step grows with the
// window (the number of samples, set by the maximum step); the RC's does not.
// Prints the time per accepted step and the ratios.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/common/analysis_runner.h"
#include "ngspice_transient.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"

namespace {

constexpr double kStop = 10e-3;

// ngspice's timer counts milliseconds: its RC runs 50 times as long (the
// cost per step of an RC does not depend on the run's length).
constexpr double kNgspiceStretch = 50.0;

std::string Deck(bool laplace, double maxStep, bool forNgspice) {
  std::string deck = "low-pass benchmark\n";
  if (forNgspice) deck += ".options acct\n.save v(out)\n.print tran v(out)\n";
  deck += "V1 in 0 PULSE(0 1 1m 1u 1u 4m 8m)\n";
  deck += laplace ? "E1 out 0 LAPLACE {V(in)} = {1/(1+S/1000)}\nRL out 0 1MEG\n" : "R1 in out 1k\nC1 out 0 1u\n";
  char line[120];
  const double stop = forNgspice ? kStop * kNgspiceStretch : kStop;
  std::snprintf(line, sizeof line, ".tran %g %g 0 %g\n.end\n", maxStep, stop, maxStep);
  return deck + line;
}

struct Figures {
  bool ok = false;
  int accepted = 0;
  double seconds = 0.0;
  double PerStep() const { return accepted > 0 ? 1e6 * seconds / accepted : 0.0; }
};

Figures RunOurs(bool laplace, double maxStep) {
  Figures f;
  kv::NetlistCircuit c;
  if (kv::BuildCircuit(c, Deck(laplace, maxStep, false), "lowpass.cir")) {
    kv::ReleaseBuild(c);
    return f;
  }
  kvtest::TransientOptions o;
  o.tstop = kStop;
  o.printStep = maxStep;
  o.maxStep = maxStep;
  kvtest::TransientStats stats;
  const auto start = std::chrono::steady_clock::now();
  const int rc = kvtest::RunTransient(o, [](double) {}, &stats, &c);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.accepted = stats.accepted;
  f.ok = rc == 0;
  kv::ReleaseBuild(c);
  return f;
}

Figures RunNgspice(double maxStep) {
  const kvbench::NgspiceTransient ng = kvbench::RunNgspiceTransient(Deck(false, maxStep, true));
  return {ng.ok, ng.accepted, ng.seconds};
}

}  // namespace

int main() {
  kvbench::StayOnThisProcessor();
  const bool haveNgspice = std::system("ngspice --version > /dev/null 2>&1") == 0;
  std::printf("First-order low-pass (1 ms), 10 ms transient: Laplace source against RC\n");
  std::printf("%10s %12s %12s %12s %12s %10s %10s\n", "max step", "Laplace us", "RC us", "ngspice us",
              "steps L/RC", "L / RC", "L / ng");
  for (double maxStep : {10e-6, 2e-6, 0.5e-6}) {
    const Figures laplace = RunOurs(true, maxStep), rc = RunOurs(false, maxStep);
    if (!laplace.ok || !rc.ok) {
      std::printf("%10g  our run failed\n", maxStep);
      continue;
    }
    const Figures ng = haveNgspice ? RunNgspice(maxStep) : Figures{};
    std::printf("%10g %12.2f %12.2f %12.2f %5d/%-6d %10.1f %10.1f\n", maxStep, laplace.PerStep(), rc.PerStep(),
                ng.PerStep(), laplace.accepted, rc.accepted, laplace.PerStep() / rc.PerStep(),
                ng.ok ? laplace.PerStep() / ng.PerStep() : 0.0);
  }
  if (!haveNgspice) std::printf("ngspice is not installed: no comparison figures\n");
  return 0;
}
