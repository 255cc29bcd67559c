// ngspice run as the peer of a transient benchmark: the deck (with
// ".options acct" and, for a waveform, one ".print tran v(node)" line, so that
// ngspice runs and reports) in a scratch folder; its counts, its times and the
// printed table. Also the processor clocks the benchmarks compare by.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace kvbench {

// Keeps this process, and the ngspice it starts, on the processor it began
// on. The processors of a shared virtual machine run at different speeds (on
// one such machine a third apart, each steady): a comparison whose two sides
// land on different processors measures the machine, not the programs.
inline void StayOnThisProcessor() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// Processor time of the calling thread.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Processor time of the finished child processes so far.
inline double ChildSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// One transient run, ours or ngspice's, and the one waveform it recorded.
struct TransientFigures {
  bool ok = false;
  int accepted = 0;
  int rejected = 0;
  int iterations = 0;
  int totalIterations = 0;  // with the operating point's
  double seconds = 0.0;  // processor (ngspice: the whole process)
  double elapsed = 0.0;  // ngspice: its own "Transient analysis time"
  std::vector<double> time, value;
};

inline TransientFigures RunNgspiceProcess(const std::string& deck) {
  TransientFigures f;
  char dir[] = "/tmp/kv_bench_XXXXXX";
  if (!mkdtemp(dir)) return f;
  const std::string base = dir;
  std::ofstream(base + "/deck.cir") << deck;
  // ngspice reads .spiceinit from the folder it starts in: one thread, as ours runs.
  std::ofstream(base + "/.spiceinit") << "set num_threads=1\n";
  const std::string cmd = "cd " + base + " && LC_ALL=C ngspice -b deck.cir > log.txt 2>&1";
  const double before = ChildSeconds();
  const int status = std::system(cmd.c_str());
  f.seconds = ChildSeconds() - before;
  std::ifstream log(base + "/log.txt");
  std::string line;
  while (status == 0 && std::getline(log, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
      if (line.find("Accepted timepoints") != std::string::npos) f.accepted = std::atoi(line.c_str() + eq + 1);
      if (line.find("Rejected timepoints") != std::string::npos) f.rejected = std::atoi(line.c_str() + eq + 1);
      if (line.find("Transient iterations =") != std::string::npos) f.iterations = std::atoi(line.c_str() + eq + 1);
      if (line.find("Total iterations =") != std::string::npos) f.totalIterations = std::atoi(line.c_str() + eq + 1);
      if (line.find("Transient analysis time") != std::string::npos) f.elapsed = std::atof(line.c_str() + eq + 1);
    }
    // The printed table: "index time value".
    int index = 0;
    double t = 0, v = 0;
    if (std::sscanf(line.c_str(), "%d %lf %lf", &index, &t, &v) == 3) {
      f.time.push_back(t);
      f.value.push_back(v);
    }
  }
  std::system(("rm -rf " + base).c_str());
  f.ok = f.accepted > 0;
  return f;
}

struct NgspiceTransient {
  bool ok = false;
  int accepted = 0;
  double seconds = 0.0;  // ngspice's "Transient analysis time" (millisecond resolution)
};

inline NgspiceTransient RunNgspiceTransient(const std::string& deck) {
  const TransientFigures run = RunNgspiceProcess(deck);
  return {run.ok, run.accepted, run.elapsed};
}

}  // namespace kvbench
