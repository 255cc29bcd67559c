// Transient of an RC ladder of 100, 1,000 and 10,000 sections: our engine
// (through the thin run driver the engine tests use) against ngspice on the
// same circuit and step limits. Prints the time per accepted step of both
// and their ratio; the growth with the size shows whether the cost per step
// stays close to linear.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../tests/engine/circuit_builder.h"
#include "../tests/engine/transient_driver.h"

namespace {

constexpr double kMaxStep = 20e-9;

// The run length for a ladder size: small ladders run longer so that
// ngspice's analysis timer (printed in milliseconds) resolves them.
double StopTime(int sections) {
  return sections <= 100 ? 400e-6 : sections <= 1000 ? 100e-6 : 20e-6;
}

void BuildLadder(kvtest::CircuitBuilder& b, int sections) {
  b.V("V1", "n0", "0", 0.0, kvtest::Wave::Pulse(0, 1, 0, 1e-9, 1e-9, 5e-6, 10e-6));
  for (int k = 1; k <= sections; ++k) {
    const std::string p = kvtest::Indexed("n", k - 1), n = kvtest::Indexed("n", k);
    b.R(kvtest::Indexed("R", k), p, n, 10.0);
    b.C(kvtest::Indexed("C", k), n, "0", 1e-12);
  }
}

struct Figures {
  bool ok = false;
  int accepted = 0;
  double seconds = 0.0;
};

Figures RunOurs(int sections) {
  Figures f;
  kvtest::CircuitBuilder b;
  BuildLadder(b, sections);
  if (b.Finish()) return f;
  kvtest::TransientOptions o;
  o.tstop = StopTime(sections);
  o.printStep = kMaxStep;
  o.maxStep = kMaxStep;
  const int probe = b.NodeIndex(kvtest::Indexed("n", sections));
  double last = 0.0;
  kvtest::TransientStats stats;
  const auto start = std::chrono::steady_clock::now();
  const int rc = kvtest::RunTransient(o, [&](double) { last = kv::gEngine.Solution[probe]; },
                                      &stats);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.accepted = stats.accepted;
  f.ok = rc == 0 && last == last;
  kv::EndAnalysisRun();
  return f;
}

Figures RunNgspice(int sections) {
  Figures f;
  kvtest::CircuitBuilder b;
  BuildLadder(b, sections);
  char analysis[200];
  std::snprintf(analysis, sizeof analysis, ".options acct\n.save v(n%d)\n.print tran v(n%d)\n.tran %g %g 0 %g",
                sections, sections, kMaxStep, StopTime(sections), kMaxStep);
  char dir[] = "/tmp/kv_bench_XXXXXX";
  if (!mkdtemp(dir)) return f;
  const std::string base = dir;
  std::ofstream(base + "/deck.cir") << b.Deck(analysis);
  kv::EndAnalysisRun();
  const std::string cmd = "cd " + base + " && ngspice -b deck.cir > log.txt 2>&1";
  if (std::system(cmd.c_str()) != 0) return f;
  std::ifstream log(base + "/log.txt");
  std::string line;
  while (std::getline(log, line)) {
    auto value = [&](const char* key, double& out) {
      const auto pos = line.find(key);
      if (pos == std::string::npos) return;
      const auto eq = line.find('=', pos);
      if (eq != std::string::npos) out = std::atof(line.c_str() + eq + 1);
    };
    double accepted = -1, seconds = -1;
    value("Accepted timepoints", accepted);
    value("Transient analysis time", seconds);
    if (accepted >= 0) f.accepted = static_cast<int>(accepted);
    if (seconds >= 0) f.seconds = seconds;
  }
  std::system(("rm -rf " + base).c_str());
  f.ok = f.accepted > 0;
  return f;
}

}  // namespace

int main() {
  const bool haveNgspice = std::system("ngspice --version > /dev/null 2>&1") == 0;
  std::printf("RC ladder transient (10 ohm, 1 pF sections, 10 us pulse period), steps of at "
              "most %g s; 400 us for 100 sections, 100 us for 1,000, 20 us for 10,000\n",
              kMaxStep);
  std::printf("%9s %10s %14s %10s %14s %8s\n", "sections", "our steps", "ours us/step",
              "ng steps", "ng us/step", "ratio");
  for (int sections : {100, 1000, 10000}) {
    const Figures ours = RunOurs(sections);
    if (!ours.ok) {
      std::printf("%9d  our run failed\n", sections);
      continue;
    }
    const double ourPerStep = 1e6 * ours.seconds / ours.accepted;
    if (!haveNgspice) {
      std::printf("%9d %10d %14.2f %10s %14s %8s\n", sections, ours.accepted, ourPerStep, "-",
                  "-", "-");
      continue;
    }
    const Figures ng = RunNgspice(sections);
    const double ngPerStep = ng.ok ? 1e6 * ng.seconds / ng.accepted : 0.0;
    std::printf("%9d %10d %14.2f %10d %14.2f %8.2f\n", sections, ours.accepted, ourPerStep,
                ng.accepted, ngPerStep, ngPerStep > 0 ? ourPerStep / ngPerStep : 0.0);
  }
  if (!haveNgspice) std::printf("ngspice is not installed: no comparison figures\n");
  return 0;
}
