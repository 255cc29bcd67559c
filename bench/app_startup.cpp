// Start-up of the program to an idle main window, offscreen: runs the
// program N times with its start-up switch and prints the median of the
// time it reports (entry to the first idle moment) and of the whole process
// (spawn to exit, which adds the toolkit's loading and the shutdown).
//
// Usage: bench_app_startup [path-to-kirvane] [runs]
// Default path: the kirvane next to the bench folder of the build.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_runs.h"

using kv::bench::DefaultProgram;
using kv::bench::Median;

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : DefaultProgram(argv[0]);
  int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<double> reported, total;
  for (int i = 0; i < runs; ++i) {
    std::string command = program + " --kv-startup-time 2>/dev/null";
    auto start = std::chrono::steady_clock::now();
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
      std::perror("popen");
      return 1;
    }
    char line[256];
    double ms = -1;
    while (std::fgets(line, sizeof line, out))
      if (std::sscanf(line, "startup_ms %lf", &ms) == 1) break;
    while (std::fgets(line, sizeof line, out)) {
    }
    int status = pclose(out);
    double whole = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < 0 || status != 0) {
      std::fprintf(stderr, "run %d failed (status %d)\n", i, status);
      return 1;
    }
    reported.push_back(ms);
    total.push_back(whole);
  }
  std::printf("app_startup runs=%d median_to_idle_ms=%.1f median_process_ms=%.1f min_to_idle_ms=%.1f\n", runs,
              Median(reported), Median(total), *std::min_element(reported.begin(), reported.end()));
  return 0;
}
