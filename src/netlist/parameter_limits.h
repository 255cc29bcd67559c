// Plausible ranges of model parameters: a minimum and a maximum per
// parameter of every analog model type, read from the factory file
// "default.san" (shipped beside the libraries) and the user's "user.san"
// (where the settings are kept). Every
// model a run parses is checked against them (each value outside is a
// warning of the numeric output), and the library check runs every model of
// every model library through them into a report.
#pragma once

#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;
struct NetlistModelRecord;

struct ParameterLimit {
  bool minNone = true, maxNone = true;
  double minValue = 0, maxValue = 0;
};

// The limit of a parameter of an analog row; null for other rows.
ParameterLimit* FindParameterLimit(int row, int param);

// Sizes the table (every limit none) and reads the factory file. 0.
int AllocParameterLimits();
// user false: "default.san", true: "user.san". Reading the factory file, or
// a user file that opens, first sets every limit to none.
void ReadLimitsFile(bool user);
void FreeParameterLimits();
// Writes the current limits as the user's file "user.san": 0 or the error
// (the old file kept).
int WriteLimitsFile();
// Where the factory (false) or the user's (true) file is.
std::string LimitsFilePath(bool user);
// Every limit in table order, and the same put back (what an editor keeps
// to undo its changes).
std::vector<ParameterLimit> CopyParameterLimits();
void RestoreParameterLimits(const std::vector<ParameterLimit>& copy);
// The factory limits and the user's file over them, read at the first use
// (a run whose models are never checked reads neither file).
void DeferParameterLimits();

// Violation kinds of the model warnings.
enum LimitViolation : int { kBelowMinimum = 5, kAboveMaximum = 6 };

// Appends a model warning for every set parameter of the record outside
// its limits (the record made from the circuit's model-table entry).
void CheckModelParameters(NetlistCircuit& c, int entry, const NetlistModelRecord& record);

// Checks every model of one library file into the open report ("File:"
// line, then a line per violation or fault).
void CheckLibraryFile(NetlistCircuit& c, const std::string& fileName);

// A message of the program written into the running check's report, each
// of its lines behind a tab.
void LogSanityText(const char* text);

// The report the library check writes; null when no check runs.
std::string* OpenModelCheckReport();

// Check Model Library Parameters: every model of every library the master
// library reaches, through the library search; the report's text. Messages
// of the check go into the report.
// With routeMessages off the messages are shown as they come.
std::string CheckModelLibraries(bool routeMessages = true);

}  // namespace kv
