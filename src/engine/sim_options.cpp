/*
 * Turns option names and texts into numbers stored in a SimOption, with one table driving both
 * lookup and defaults. Each row points to the SimOption member it fills, so the same row serves
 * the live values, the settings values or a local copy. The defaults go through the same setter as
 * user text: the table's standard text is parsed row by row, and the result fills both global
 * option sets during static initialisation. Static initialisers in other source files therefore
 * cannot count on finding the defaults there yet. The run values are separate state, reset on
 * their own.
 */
#include "engine/sim_options.h"

#include <strings.h>

#include "core/numbers.h"

namespace kv {

// The Global Settings, in the order of their table (the order the settings
// file writes them). Values: id, name, value, defaults, range, type,
// dialects, editable during an analysis.
const SimOptionRow kSimOptionRows[kSimOptionRowCount] = {
    {5600, "ABSTOL", &SimOption::ABSTOL, nullptr, "1pA", "1uA", 1e-18, 1, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5601, "CHGTOL", &SimOption::CHGTOL, nullptr, ".01pC", "1nC", 1e-30, 1, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5603, "DEFAD", &SimOption::DEFAD, nullptr, "0", "0", 0, 1e30, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5604, "DEFAS", &SimOption::DEFAS, nullptr, "0", "0", 0, 1e30, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5605, "DEFL", &SimOption::DEFL, nullptr, "100u", "100u", 1e-15, 1e30, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5606, "DEFW", &SimOption::DEFW, nullptr, "100u", "100u", 1e-15, 1e30, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5607, "DIGDRVF", &SimOption::DIGDRVF, nullptr, "2", "2", 1, 1e30, kOptionReal, kOptionForSpice3 | kOptionForPSpice, false},
    {5608, "DIGDRVZ", &SimOption::DIGDRVZ, nullptr, "20K", "20K", 1, 1e30, kOptionReal, kOptionForSpice3 | kOptionForPSpice, false},
    {5609, "DIGERRDEFAULT", nullptr, &SimOption::DIGERRDEFAULT, "20", "20", 1, 2147483647, kOptionInteger, kOptionForSpice3 | kOptionForPSpice, false},
    {5610, "DIGERRLIMIT", nullptr, &SimOption::DIGERRLIMIT, "10K", "10K", 1, 2147483647, kOptionInteger, kOptionForSpice3 | kOptionForPSpice, false},
    {5611, "DIGFREQ", &SimOption::DIGFREQ, nullptr, "10GHz", "10GHz", 1, 1e30, kOptionReal, kOptionForSpice3 | kOptionForPSpice, false},
    {5612, "DIGINITSTATE", nullptr, &SimOption::DIGINITSTATE, "0", "0", 0, 2147483647, kOptionInteger, kOptionForSpice3 | kOptionForPSpice, false},
    {5613, "DIGIOLVL", nullptr, &SimOption::DIGIOLVL, "2", "2", 1, 5, kOptionInteger, kOptionForSpice3 | kOptionForPSpice, false},
    {5614, "DIGMNTYMX", nullptr, &SimOption::DIGMNTYMX, "2", "2", 0, 5, kOptionInteger, kOptionForSpice3 | kOptionForPSpice, false},
    {5615, "DIGMNTYSCALE", &SimOption::DIGMNTYSCALE, nullptr, "0.4", "0.4", 0, 1, kOptionReal, kOptionForSpice3 | kOptionForPSpice, false},
    {5616, "DIGOVRDRV", &SimOption::DIGOVRDRV, nullptr, "3", "3", 1, 1e30, kOptionReal, kOptionForSpice3 | kOptionForPSpice, false},
    {5617, "DIGTYMXSCALE", &SimOption::DIGTYMXSCALE, nullptr, "1.6", "1.6", 1, 1e30, kOptionReal, kOptionForSpice3 | kOptionForPSpice, false},
    {5618, "GMIN", &SimOption::GMIN, nullptr, "1p", "1n", 1e-20, 1e30, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, false},
    {5619, "ITL1", nullptr, &SimOption::ITL1, "100", "200", 1, 2147483647, kOptionInteger, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5620, "ITL2", nullptr, &SimOption::ITL2, "50", "50", 1, 2147483647, kOptionInteger, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5621, "ITL4", nullptr, &SimOption::ITL4, "10", "10", 1, 2147483647, kOptionInteger, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5624, "NOOUTMSG", nullptr, &SimOption::NOOUTMSG, "0", "0", 0, 1, kOptionFlag, kOptionForSpice3 | kOptionForPSpice, true},
    {5625, "PIVREL", &SimOption::PIVREL, nullptr, "1m", "1m", 1e-50, 1, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5626, "PIVTOL", &SimOption::PIVTOL, nullptr, ".1p", ".1p", 1e-50, 1, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5627, "RELTOL", &SimOption::RELTOL, nullptr, "1m", "10m", 1e-50, 1, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5628, "SD", &SimOption::SD, nullptr, "2.58", "2.58", 1, 10, kOptionReal, 0, true},
    {5629, "TNOM", &SimOption::TNOM, nullptr, "27", "27", 0, 50, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5630, "TRTOL", &SimOption::TRTOL, nullptr, "7", "7", 1, 100, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5631, "TRYTOCOMPACT", nullptr, &SimOption::TRYTOCOMPACT, "0", "0", 0, 1, kOptionFlag, kOptionForSpice3, true},
    {5632, "VNTOL", &SimOption::VNTOL, nullptr, "1u", "1m", 1e-30, 1e30, kOptionReal, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5633, "WIDTH", nullptr, &SimOption::WIDTH, "80", "80", 10, 1000, kOptionInteger, kOptionForSpice3 | kOptionForSpice2G | kOptionForPSpice, true},
    {5634, "PRIVATEDIGITAL", nullptr, &SimOption::PRIVATEDIGITAL, "0", "0", 0, 1, kOptionFlag, 0, false},
    {5635, "PRIVATEANALOG", nullptr, &SimOption::PRIVATEANALOG, "1", "1", 0, 1, kOptionFlag, 0, false},
    {5638, "PERFORM_M", nullptr, &SimOption::PERFORM_M, "2", "2", 0, 2, kOptionInteger, 0, true},
    {5639, "RMIN", &SimOption::RMIN, nullptr, "1u", "1u", 1e-30, 1e30, kOptionReal, 0, false},
    {5643, "NUMERIC_DERIVATIVE", nullptr, &SimOption::NUMERIC_DERIVATIVE, "0", "0", 0, 1, kOptionFlag, 0, false},
};

// Searches the rows linearly and returns a pointer into the constant table, valid for the whole
// program. METHOD has no row, so looking it up here gives null.
const SimOptionRow* FindSimOptionRow(const char* name) {
  for (const auto& row : kSimOptionRows)
    if (strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

double ClampToOptionRange(const SimOptionRow& row, double value) {
  // The negated test is deliberate: every comparison with NaN is false, so NaN enters this branch,
  // while a plain value < minimum would let it through. For TNOM (0 to 50), -10 and NaN both give
  // 0, and 60 falls to the next test and gives 50.
  if (!(value >= row.minimum)) return row.minimum;
  if (value > row.maximum) return row.maximum;
  return value;
}

// Stores the value as parsed, without applying the row's range; ClampToOptionRange is a separate
// step. Each failure returns before anything is written, so a false result leaves the options as
// they were.
bool SetSimOption(SimOption& options, const char* name, const char* text) {
  // METHOD is handled ahead of the table because it takes a word rather than a number and has no
  // row. Case is ignored, so "gear" stores 0 and "Trap" stores 1.
  if (strcasecmp(name, "METHOD") == 0) {
    if (strcasecmp(text, "GEAR") == 0) options.METHOD = kMethodGear;
    else if (strcasecmp(text, "TRAP") == 0) options.METHOD = kMethodTrapezoidal;
    else return false;
    return true;
  }
  const SimOptionRow* row = FindSimOptionRow(name);
  if (!row) return false;
  const double value = ParseNumber(text);
  // The error state is asked for separately because no returned number could signal failure: 0 is
  // a valid value, the default of DEFAD for one.
  if (NumberParseError()) return false;
  // Exactly one of the two member pointers is set in each row, so a null real means an integer or
  // flag row. The cast there drops the fraction: 2.7 is stored as 2.
  if (row->real) options.*row->real = value;
  else options.*row->integer = static_cast<int>(value);
  return true;
}

static SimOption DefaultSimOptions() {
  SimOption options;
  // Uses the standard defaults, not the high-power ones. The result is not checked, so a table
  // text that failed to parse would leave its member at the 0 it was constructed with.
  for (const auto& row : kSimOptionRows) SetSimOption(options, row.name, row.defaultText);
  options.METHOD = kMethodTrapezoidal;
  return options;
}

SimOption gSimOptions = DefaultSimOptions();
SimOption gSettingsSimOptions = DefaultSimOptions();
RunValues gRunValues;

// One fresh set of defaults is copied to both, so a circuit's own options and the program's
// settings are dropped together.
void ResetSimOptions() { gSimOptions = gSettingsSimOptions = DefaultSimOptions(); }
// Replaces the whole struct, hooks included: the std::function members become empty and must be
// installed again afterwards. The current analysis returns to -1 and the run temperature to 27.
void ResetRunValues() { gRunValues = RunValues{}; }

// Writes the integer and its double copy together, since expressions read run variables as
// doubles. Assigning currentAnalysis directly would leave analysisNumber at the former analysis.
// Passing -1 marks that none is running.
void SetCurrentAnalysis(int analysis) {
  gRunValues.currentAnalysis = analysis;
  gRunValues.analysisNumber = analysis;
}

}  // namespace kv
