// The whole road of a run, side by side with ngspice: from the circuit file
// to the numeric output (read, build, operating point, transient, value
// tables written), against `ngspice -b` writing a raw file of the same deck
// (its whole process). The deck is a 1,000-section RC ladder driven by a
// pulse, printed at its far end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "plot/headless_run.h"

namespace {

std::string LadderDeck(int sections) {
  std::string deck = "RC ladder\nV1 n0 0 PULSE(0 1 0 1n 1n 5u 10u)\n";
  char line[200];
  for (int k = 1; k <= sections; ++k) {
    std::snprintf(line, sizeof line, "R%d n%d n%d 10\nC%d n%d 0 1p\n", k, k - 1, k, k, k);
    deck += line;
  }
  std::snprintf(line, sizeof line, ".tran 20n 100u 0 20n\n.print tran v(n%d)\n.end\n", sections);
  return deck + line;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Best of three runs: the first warms the file cache and the heap.
template <class F>
double BestOf3(F run, bool* ok) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    *ok = run() && *ok;
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main() {
  char dir[] = "/tmp/kv_bench_runs_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string folder = dir;
  const std::string deck = folder + "/ladder.cir";
  std::ofstream(deck) << LadderDeck(1000);

  bool oursOk = true;
  const double ours = BestOf3(
      [&] {
        kv::HeadlessRunOptions options;
        options.analysis = 0;
        return kv::RunCircuitFile(deck, options) == 0;
      },
      &oursOk);
  std::printf("RC ladder, 1,000 sections, 100 us transient, file to numeric output\n");
  std::printf("  ours:    %8.3f s%s\n", ours, oursOk ? "" : " (run failed)");

  if (std::system("ngspice --version > /dev/null 2>&1") != 0) {
    std::printf("  ngspice: not installed\n");
  } else {
    bool ngOk = true;
    const std::string cmd = "cd " + folder + " && ngspice -b -r ladder.raw ladder.cir > ng.log 2>&1";
    const double ng = BestOf3([&] { return std::system(cmd.c_str()) == 0; }, &ngOk);
    std::printf("  ngspice: %8.3f s (whole process, raw file)%s\n", ng, ngOk ? "" : " (run failed)");
    std::printf("  ratio ours / ngspice: %.2f\n", ours / ng);
  }
  std::system(("rm -rf " + folder).c_str());
  return 0;
}
