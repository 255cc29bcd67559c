// What a batch run costs beside the simulation itself: the SPICE text
// example decks (examples/*.cir, each with the analyses its list line asks
// for) run by
// `kirvane @list` and, on the same decks, by `ngspice -b`.
//
// Printed figures, each a median over the repeats:
//   ours_list_ms_per_run     one process for the whole list: wall time / runs
//   ours_overhead_ms_per_run the same less the runs' own time (the log's
//                            "Total run time", which counts from the
//                            preparation of each circuit to the end of its
//                            run): start-up, reading the list, opening,
//                            closing, the log, the exit
//   ours_process_ms_per_deck one process per deck (a list of one line)
//   ngspice_ms_per_deck      `ngspice -b deck`, one process per deck
//   ratio                    ours_process_ms_per_deck / ngspice_ms_per_deck
// The goal for the overhead is below 50 ms a run.
//
// Usage: bench_batch_overhead [path-to-kirvane] [repeats]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_runs.h"

namespace fs = std::filesystem;

namespace {

using kv::bench::DefaultProgram;
using kv::bench::Median;

// Wall milliseconds of a shell command; -1 when it failed.
double TimeCommand(const std::string& command, int allowedStatus = 0) {
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > allowedStatus) return -1;
  return ms;
}

// The log's "Total run time" in milliseconds.
double LoggedRunTimeMs(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Total run time", 0) == 0) return std::strtod(line.c_str() + 14, nullptr) * 1000.0;
  return -1;
}

struct Deck {
  std::string file;      // in examples/
  std::string switches;  // the analyses its list line asks for
};

// The circuit lines of the shipped list.
std::vector<Deck> ReadExampleList(const fs::path& list) {
  std::vector<Deck> decks;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || line[0] == '*') continue;
    std::istringstream words(line);
    Deck d;
    words >> d.file;
    if (d.file.size() < 4 || d.file.substr(d.file.size() - 4) != ".cir") continue;
    for (std::string w; words >> w;) d.switches += " " + w;
    // Only SPICE text: a schematic (a sectioned file) is ours alone.
    std::ifstream deck(list.parent_path() / d.file);
    std::string first;
    std::getline(deck, first);
    if (first.rfind("[Main]", 0) == 0) continue;
    decks.push_back(d);
  }
  return decks;
}

int CountRuns(const std::string& switches) {
  int n = 0;
  for (const char* s : {"/T", "/A", "/D"}) n += switches.find(s) != std::string::npos;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = fs::absolute(argc > 1 ? argv[1] : DefaultProgram(argv[0])).string();
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
  const fs::path examples = fs::path(KV_SOURCE_DIR) / "examples";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::vector<Deck> decks = ReadExampleList(examples / "examples.lst");
  if (decks.empty()) {
    std::fprintf(stderr, "no decks in %s\n", (examples / "examples.lst").c_str());
    return 1;
  }
  char pattern[] = "/tmp/bench-batch-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  for (const Deck& d : decks) fs::copy_file(examples / d.file, work / d.file);

  // The whole list, ten rounds of the decks, in one process.
  constexpr int kRounds = 10;
  int runs = 0;
  {
    std::ofstream list(work / "all.lst");
    for (int r = 0; r < kRounds; ++r)
      for (const Deck& d : decks) {
        list << d.file << d.switches << "\n";
        runs += CountRuns(d.switches);
      }
  }
  std::vector<double> listMs, overheadMs, processMs, ngspiceMs;
  for (int i = 0; i < repeats; ++i) {
    const double ms = TimeCommand("cd " + work.string() + " && " + program + " @all.lst >/dev/null 2>&1");
    const double simulated = LoggedRunTimeMs(work / "all.DOC");
    if (ms < 0 || simulated < 0) {
      std::fprintf(stderr, "the batch run failed; see %s\n", (work / "all.DOC").c_str());
      return 1;
    }
    listMs.push_back(ms / runs);
    overheadMs.push_back((ms - simulated) / runs);
    for (const Deck& d : decks) {
      {
        std::ofstream one(work / "one.lst");
        one << d.file << d.switches << "\n";
      }
      const double own = TimeCommand("cd " + work.string() + " && " + program + " @one.lst >/dev/null 2>&1");
      // ngspice ends a deck with errors of its own output options on status 1.
      const double peer = TimeCommand("cd " + work.string() + " && ngspice -b " + d.file + " >/dev/null 2>&1", 1);
      if (own < 0) {
        std::fprintf(stderr, "kirvane failed on %s\n", d.file.c_str());
        return 1;
      }
      processMs.push_back(own);
      if (peer >= 0) ngspiceMs.push_back(peer);
    }
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  const double ours = Median(processMs);
  const double peer = ngspiceMs.empty() ? 0.0 : Median(ngspiceMs);
  std::printf("batch_overhead decks=%zu runs_per_list=%d repeats=%d ours_list_ms_per_run=%.1f "
              "ours_overhead_ms_per_run=%.1f ours_process_ms_per_deck=%.1f ngspice_ms_per_deck=%.1f ratio=%.2f "
              "goal_overhead_ms=50\n",
              decks.size(), runs, repeats, Median(listMs), Median(overheadMs), ours, peer,
              peer > 0 ? ours / peer : 0.0);
  return 0;
}
