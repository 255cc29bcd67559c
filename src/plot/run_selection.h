// What a plot built from many runs takes from them: the series the last run
// of the analysis made (temperatures outermost, then the stepped values or
// the Monte Carlo cases, slot 1 turning slowest), and a plot request that
// names one expression, the fixed or "All" choice of each run parameter
// and the parameter spread along an axis. The run-index arithmetic turns a
// request into run numbers of the analysis plot's run table.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kv {

class CANDraw;
struct TemperatureSweep;

constexpr int kRunSlots = 20;
// "All": one curve for each value of that parameter.
constexpr int kRunSelectAll = -66;
// Run parameters along an axis: 1000 + i is stepping slot i.
enum RunParameter : int {
  kRunParamNone = 0, kRunParamTemperature = 1, kRunParamCurveX = 2, kRunParamCase = 3, kRunParamSlot = 1000,
};

struct RunSeriesSlot {
  bool enabled = false;  // stepped in the series
  int count = 0;         // values
  bool list = false, logarithmic = false;
  std::string name;      // "target" or "target.parameter" as run labels show it
  std::string longName;  // always "target.parameter" when there is a parameter
  std::vector<std::string> listTexts;  // a symbolic list's texts
};

// The switches and counts of the analysis's last run series.
struct RunSeries {
  bool temperatureStepping = false, parameterStepping = false, monteCarlo = false, simultaneous = false;
  int caseCount = 1;  // Monte Carlo cases per temperature
  std::array<RunSeriesSlot, kRunSlots> slots;
  // The list of temperatures asked for (list mode), else its ends.
  bool temperatureList = false;
  std::vector<double> temperatures;
};

// The run-index arithmetic over a series and the R runs stored.
// The run stride of stepping slot i (-1: the runs of one temperature).
int CountSteppedRuns(const RunSeries& s, int i);
// Runs per temperature (G).
int GetRunCount(const RunSeries& s);
// Temperature groups: ceil(R / G).
int GetRunGroupCount(const RunSeries& s, int runs);

struct RunSelection {
  std::string expression;
  int temperatureIndex = 0;
  int caseIndex = 0;
  std::array<int, kRunSlots> stepIndex{};
  int xAxisParam = kRunParamNone;
  int zAxisParam = kRunParamNone;

  // The request of a new plot over the series (expression left as given).
  void Init(const RunSeries& s);
  // The runs along the X axis (or Z): first, first + step, .. <= last.
  void GetRunRange(const RunSeries& s, int runs, int* first, int* last, int* step, bool useXAxis) const;
  // How many curves a performance plot splits into and by which parameter
  // (code left as it was when 1).
  int GetRunGrouping(const RunSeries& s, int runs, int* code) const;
  // The analysis curve whose Y expression the expression's first argument
  // of some call names (case ignored); -1 when none.
  int FindWaveformCurve(const CANDraw& view) const;
};

// The performance call as older files keep it, in parts: "Function",
// "Expression", "Boolean" and "Arg n" for each further argument.
struct OldCallKeys {
  std::string function, expression, condition;
  std::vector<std::pair<int, std::string>> args;  // by their number
  // Takes the key when it is one of the parts.
  bool Read(const std::string& key, const std::string& value);
  // "Function(Expression,Boolean,Arg 0,..)" ("1" for no condition); ""
  // without a function.
  std::string Call() const;
};

// The series as the analysis just ran it (before its stepping and Monte
// Carlo state end).
RunSeries CaptureRunSeries(const TemperatureSweep& temperatures, int caseCount);

// "Temperature", "Case", a slot's target name, or "".
std::string GetParameterName(const RunSeries& s, int code);

}  // namespace kv
