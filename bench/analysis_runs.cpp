// The whole road of a run, side by side with ngspice: from the circuit file
// to the numeric output (read, build, operating point, the analysis, value
// tables written), against `ngspice -b` writing a raw file of the same deck
// (its whole process). Ours is timed twice: in this process (the headless
// road alone), and as a whole process of its own, the program's batch mode
// on a one-line list (start-up, the run and the numeric output), so the
// comparison is fair both ways. Two decks: a 1,000-section RC ladder driven
// by a pulse (transient), and a two-stage transistor amplifier over 200
// frequencies (AC). The whole processes are started directly (no shell
// between, whose own start would count as either program's), the two in
// turn, kWholeRuns times each, and compared by the median of the pairs'
// processor-time ratios. The last lines set the two whole-process ratios
// side by side, with the machine's load average (other work on a shared
// machine slows both programs, not always alike).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plot/headless_run.h"
#include "program_runs.h"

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

// Two common-emitter stages, 200 points from 10 Hz to 1 GHz.
std::string AmplifierDeck() {
  return "two-stage amplifier\nVCC supply 0 12\nVIN in 0 DC 0 AC 1\nRS in b1 1k\nC1 b1 b 10u\n"
         "RB1 supply b 100k\nRB2 b 0 20k\nRC supply c 4.7k\nRE e 0 1k\nCE e 0 100u\nQ1 c b e qn\n"
         "C2 c b2 10u\nRB3 supply b2 100k\nRB4 b2 0 20k\nRC2 supply out2 4.7k\nRE2 e2 0 1k\nCE2 e2 0 100u\n"
         "Q2 out2 b2 e2 qn\n"
         ".model qn npn(is=1e-15 bf=200 vaf=80 rb=100 re=1 rc=10 cje=10p cjc=5p tf=0.3n)\n"
         ".ac lin 200 10 1g\n.print ac vdb(out2)\n.end\n";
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

struct Bench {
  const char* title;
  const char* file;
  std::string deck;
  int analysis;
  const char* batchSwitch;  // the batch list's switch for the analysis
};

// The program as built beside this benchmark (absent in a build without Qt).
std::string ProgramPath() {
  const std::string path = std::string(KV_BINARY_DIR) + "/kirvane";
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// The 1-minute load average, or -1 when it cannot be read.
double LoadAverage() {
  double load = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

// Runs of each whole process, in turn with the other program's.
constexpr int kWholeRuns = 21;

struct WholeProcess {
  double ours = 0, ngspice = 0;  // median wall seconds; 0 when not measured
  double oursCpu = 0, ngspiceCpu = 0;  // median processor seconds (user and system)
  double cpuRatio = 0;  // median of the pairs' processor-time ratios
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

WholeProcess Compare(const std::string& folder, const Bench& b, bool haveNgspice) {
  const std::string path = folder + "/" + b.file;
  std::ofstream(path) << b.deck;
  bool oursOk = true;
  const double ours = BestOf3(
      [&] {
        kv::HeadlessRunOptions options;
        options.analysis = kv::AnalysisType(b.analysis);
        return kv::RunCircuitFile(path, options) == 0;
      },
      &oursOk);
  std::printf("%s\n  ours:    %8.3f s (in this process)%s\n", b.title, ours,
              oursOk ? "" : " (run failed)");
  const std::string program = ProgramPath();
  if (program.empty()) std::printf("  ours:    the program is not built: no whole-process figure\n");
  if (!haveNgspice) std::printf("  ngspice: not installed\n");
  const std::string list = std::string(b.file) + ".lst";
  std::ofstream(folder + "/" + list) << b.file << " " << b.batchSwitch << "\n";
  const std::vector<std::string> oursArgs = {program, "@" + list};
  const std::vector<std::string> ngArgs = {"ngspice", "-b", "-r", "out.raw", b.file};
  std::vector<double> oursWall, oursCpu, ngWall, ngCpu, ratios;
  bool wholeOk = true, ngOk = true;
  // One run of each first, not counted: it brings the files into the cache.
  for (int run = -1; run < kWholeRuns; ++run) {
    kv::bench::ProcessTimes o, n;
    if (!program.empty()) {
      o = kv::bench::RunProcess(folder, oursArgs, folder + "/ours.log");
      wholeOk = wholeOk && o.ok;
    }
    if (haveNgspice) {
      n = kv::bench::RunProcess(folder, ngArgs, folder + "/ng.log");
      ngOk = ngOk && n.ok;
    }
    if (run < 0) continue;
    oursWall.push_back(o.wall);
    oursCpu.push_back(o.cpu);
    ngWall.push_back(n.wall);
    ngCpu.push_back(n.cpu);
    if (o.cpu > 0 && n.cpu > 0) ratios.push_back(o.cpu / n.cpu);
  }
  WholeProcess w;
  if (!program.empty() && wholeOk) {
    w.ours = Median(oursWall);
    w.oursCpu = Median(oursCpu);
    std::printf("  ours:    %8.3f s, processor %.3f s (whole process, kirvane @list, median of %d)\n", w.ours,
                w.oursCpu, kWholeRuns);
  } else if (!program.empty()) {
    std::printf("  ours:    the whole process failed (see ours.log)\n");
  }
  if (haveNgspice && ngOk) {
    w.ngspice = Median(ngWall);
    w.ngspiceCpu = Median(ngCpu);
    std::printf("  ngspice: %8.3f s, processor %.3f s (whole process, raw file, median of %d)\n", w.ngspice,
                w.ngspiceCpu, kWholeRuns);
  }
  if (w.ours > 0 && w.ngspice > 0) {
    w.cpuRatio = Median(ratios);
    std::printf("  ratio ours / ngspice: %.2f in this process, %.2f whole process\n", ours / w.ngspice,
                w.ours / w.ngspice);
  }
  return w;
}

void PrintWhole(const char* name, const WholeProcess& w) {
  std::printf("  %-14s ours %7.3f s  ngspice %7.3f s  ratio %s", name, w.ours, w.ngspice,
              w.ours > 0 && w.ngspice > 0 ? "" : "-\n");
  if (w.ours > 0 && w.ngspice > 0)
    std::printf("%.2f   processor: ours %.3f s  ngspice %.3f s  ratio %.2f (median of the pairs)\n",
                w.ours / w.ngspice, w.oursCpu, w.ngspiceCpu, w.cpuRatio);
}

}  // namespace

int main() {
  char dir[] = "/tmp/kv_bench_runs_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string folder = dir;
  const bool haveNgspice = std::system("ngspice --version > /dev/null 2>&1") == 0;
  const double loadBefore = LoadAverage();
  const WholeProcess ladder =
      Compare(folder, {"RC ladder, 1,000 sections, 100 us transient, file to numeric output", "ladder.cir",
                       LadderDeck(1000), 0, "/T"},
              haveNgspice);
  const WholeProcess amplifier =
      Compare(folder, {"Two-stage BJT amplifier, 200-point AC sweep, file to numeric output", "amp.cir",
                       AmplifierDeck(), 1, "/A"},
              haveNgspice);
  std::printf("Whole process, kirvane @list against ngspice -b (goal: ratio at most 0.5), load average %.1f -> %.1f\n",
              loadBefore, LoadAverage());
  PrintWhole("RC ladder", ladder);
  PrintWhole("AC amplifier", amplifier);
  std::system(("rm -rf " + folder).c_str());
  return 0;
}
