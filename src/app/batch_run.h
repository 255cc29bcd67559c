// Batch runs: "kirvane @list" works through a list of circuits without a
// user. Each list line names a circuit and the analyses to run ("/T", "/A",
// "/D"); the log "<list>.DOC" takes one line per run, every message the run
// would show and the totals. The process's exit status tells a script
// whether every line ran.
#pragma once

#include <string>

namespace kv {

// Exit statuses of a batch run.
enum BatchExit : int { kBatchAllRan = 0, kBatchLogFailed = 1, kBatchLineFailed = 2 };

// Longest list line read (characters); a longer line is refused.
constexpr int kBatchLineSize = 259;
// A GOTO may jump this many times in one batch; the batch stops after that,
// since headless nothing could break an endless loop.
constexpr int kBatchMaxJumps = 1000;

// One list line as the batch reads it: cut at ";", tabs removed, blanks
// trimmed; "*" and ":" lines are empty.
std::string CleanBatchLine(std::string line);

// The switches of one circuit line; the switches and the circuit name are
// taken off `line`, leaving any text the line should not hold.
struct BatchLine {
  std::string circuit;
  bool transient = false, ac = false, dc = false;
  bool printCircuit = false, printPlot = false;
  int mode = 8;  // the batch mode word the line asks for
  bool AsksForRun() const { return transient || ac || dc; }
};
BatchLine ParseBatchOptions(std::string& line);

// Whether a batch command line ("@list ...") asks for printing: "/P",
// "/PC" or "/PA" on it or on a line of its list. Such a batch needs the
// window system's printer and PDF devices.
bool BatchAsksForPrinting(const std::string& commandLine);

// Opens the log "<list>.DOC" (the list path is the command line's) and
// reads the list; false when the log cannot be written.
bool OpenBatchLog();
// The start-up hook of batch mode: runs the list and writes the totals;
// returns the exit status.
int RunBatch();
// Writes the totals and closes the list and log (idempotent; also called
// when the main window goes).
void FinishBatchRun();

}  // namespace kv
