// How long a batch line takes to refuse a transient whose sources ask for
// more than 10,000,000 time steps (a sine of a huge frequency, a pulse of a
// nanosecond period over milliseconds): the question is answered No and the
// line fails without computing a step. Beside it, the same list with a
// plain DC line alone, the program's start and exit.
//
// Printed figures, each a median over the repeats (wall milliseconds of the
// whole process):
//   <deck>_ms      the list "<deck> /T" followed by a divider's DC line
//   divider_ms     the divider's DC line alone
// A refusal should cost no more than the start and a DC line: the
// difference stays within some tens of milliseconds.
//
// Usage: bench_refused_runs [path-to-kirvane] [repeats]
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runs.h"

namespace fs = std::filesystem;

namespace {

// Wall milliseconds of a shell command; -1 when it did not end with status
// 0 or 2 (a line that failed).
double TimeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (status == -1 || !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) return -1;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  // The runs start in a folder of their own: the program's path must not be relative.
  const std::string program = fs::absolute(argc > 1 ? argv[1] : kv::bench::DefaultProgram(argv[0])).string();
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  char name[] = "/tmp/kv-bench-refused-XXXXXX";
  if (!mkdtemp(name)) return 1;
  const fs::path folder = name;
  std::ofstream(folder / "divider.cir") << "divider\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.dc V1 0 1 0.5\n.end\n";
  struct Deck { const char* name; const char* source; };
  const Deck decks[] = {
      {"sine_1e30_hz", "SIN(0 1 1e30)"},
      {"sine_1_ghz", "SIN(0 1 1e9)"},
      {"pulse_1_ns", "PULSE(0 1 0 0.1n 0.1n 0.3n 1n)"},
  };
  auto run = [&](const std::string& list) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
      const double ms = TimeCommand("cd '" + folder.string() + "' && env -u DISPLAY -u QT_QPA_PLATFORM '" + program +
                                    "' @" + list + " >/dev/null 2>&1");
      if (ms < 0) return -1.0;
      times.push_back(ms);
    }
    return kv::bench::Median(times);
  };
  std::ofstream(folder / "divider.lst") << "divider.cir /D\n";
  std::printf("divider_ms %.1f\n", run("divider.lst"));
  for (const Deck& d : decks) {
    std::ofstream(folder / (std::string(d.name) + ".cir"))
        << "fast\nV1 in 0 " << d.source << "\nR1 in 0 1k\n.tran 1m 5m\n.print tran v(in)\n.end\n";
    std::ofstream(folder / (std::string(d.name) + ".lst")) << d.name << ".cir /T\ndivider.cir /D\n";
    std::printf("%s_ms %.1f\n", d.name, run(std::string(d.name) + ".lst"));
  }
  fs::remove_all(folder);
  return 0;
}
