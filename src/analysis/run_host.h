// What a run driver asks of the analysis plot view that owns the run: the
// circuit and its limits, and the hooks that tie one run to the plot (curves
// built, points stored, numeric output written, the run finished). The plot
// view implements it; the drivers here know nothing of windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct CircuitAnalysisState;
class NetlistCircuit;
class SymbolTable;

// The temperature sweep of a run series: a linear range or a list.
struct TemperatureSweep {
  bool list = false;
  double start = 27.0, end = 27.0, step = 0.0;
  double current = 27.0;
  double values[64] = {};
  int count = 0;
  int index = 0;
  bool several = false;
};

class AnalysisRunHost {
 public:
  virtual ~AnalysisRunHost() = default;

  // The circuit being run and its analysis settings.
  virtual NetlistCircuit& Circuit() = 0;
  virtual CircuitAnalysisState& Analysis() = 0;
  virtual SymbolTable* Symbols() = 0;

  // Run flags, stepping state, numeric output opened; 0 or a code.
  virtual int PrepareRun(int analysis) = 0;
  // The run's curves from the curve rows; false after a reported error.
  virtual bool BuildRunCurves(int analysis) = 0;
  // The compiled flags of every curve's X and Y expression (a noise run is
  // told apart by them).
  virtual std::vector<uint32_t> CurveExpressionFlags() { return {}; }
  // The first curve that reads one of the values at `sorted` (addresses in
  // ascending order): its text and the quantity it reads there; false when
  // none does.
  virtual bool FindCurveReading(const std::vector<const double*>& sorted, std::string* curve, std::string* quantity) {
    (void)sorted, (void)curve, (void)quantity;
    return false;
  }
  // The plot's frame, grids and scales for the run; 0, or non-zero to stop.
  virtual int PaintPlot() { return 0; }
  // Reads the waveform of every user source from its user waveform file;
  // 0, or 15055 after the first failure was reported.
  virtual int LoadUserSourceWaveforms() { return 0; }
  // Once before the first run of the series (temperature start, store reset).
  virtual int BeginRunSeries() = 0;
  // At each temperature, before its first run: the run counter starts
  // again and the stepped parameters take their first values. 0 or a code.
  virtual int StartCases() { return 0; }
  // Before each run: run counter, stepped values, model and device
  // temperatures at the current temperature. 0 or a code.
  virtual int BeginRun() = 0;
  // True once after a run began on a circuit built again (stepped symbols,
  // a model change that alters the equations): what a driver keeps of the
  // circuit (sweep targets, matrices) is found again.
  virtual bool TakeRebuiltMark() { return false; }
  // Builds the circuit again with the run's present values (a swept value
  // that changes the equations); TakeRebuiltMark then tells it. 0, or 15055
  // after a reported failure. A host that cannot build it again keeps the
  // circuit it has, where the value changes in place.
  virtual int RebuildCircuit() { return 0; }
  // After the cases of a temperature: the stepped targets get their
  // nominal values back.
  virtual void EndCases() {}
  // Opens the run's sample range in every curve.
  virtual void RecordRunInfo() = 0;
  // The run starts again from its beginning (a retry with changed options):
  // the points the abandoned attempt stored are dropped.
  virtual void RestartRun() {}
  // Evaluates every curve at the present point, stores and draws it. 0 or a code.
  virtual int StorePoint(int stepCount) = 0;
  // Where the first plotted curve stands at the present point (evaluated,
  // not stored), for the Auto step controls. As its plot shows it, in the
  // plot's scaled units (an axis' value, decades on a logarithmic axis):
  // the point it plots (X and Y; a polar or Smith chart's real and
  // imaginary part), the width and height of its plot (its X and Y ranges
  // as drawn now), and whether the point lies left or right of the plot's
  // area. In the curve's own units: its Y and the size of its Y range.
  // False without a curve.
  struct CurvePosition {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool outside = false;
    double value = 0.0, range = 0.0;
  };
  virtual bool FirstCurvePosition(CurvePosition* p) { (void)p; return false; }
  // The plot may rescale at 25% and 50% of the run.
  virtual void CheckProgressRescale(double fraction) { (void)fraction; }
  // After an accepted point: the expressions with run-time state advance.
  virtual void StopRunUpdates() {}
  // After each run: scales, output lists, failed expressions, FFTs.
  virtual void EndOfRun() {}
  // The numeric output's header, limits and (with the flag) operating point.
  virtual void WriteNumericOutput(bool withOperatingPoint) = 0;
  // The run's value tables.
  virtual void WriteNumericRow(int points) = 0;
  // A run that Convergence Assist carried through keeps the options it
  // changed: the circuit's .OPTIONS text is given ITL4 (when raised), then
  // ITL1 (stage 1) or ITL1, PIVREL and GMIN (stage 2).
  virtual void ApplyOptionsChange(bool itl4Raised, int retryStage) { (void)itl4Raised, (void)retryStage; }
  // Reports the result once and ends the run; returns the final code.
  virtual int FinishAnalysis(int code) = 0;

  // After the time points of a transient run are laid out: the instants the
  // run's imported digital data change at. 0 or a code.
  virtual int InsertImportTimePoints() { return 0; }
  // What the run does with the analysis's saved-run data file: the Run
  // Options (a batch line's /S or /R, else the analysis's own setting, or
  // the probe's), the file, how many stored points make one written ("Save
  // every"), the record kind a Save writes.
  struct SavedRunOptions {
    int mode = 0;          // 0 Normal, 1 Save, 2 Retrieve
    std::string path;
    int saveEvery = 1;
    int saveKind = 2;      // 1 voltages and currents only, 2 complete
    bool probe = false;    // a probe run: a file that does not fit is refused without a message
    bool stale = false;    // the circuit changed after the file was written
  };
  virtual SavedRunOptions SavedRun(int analysis) { (void)analysis; return {}; }
  // A Save run has begun its file: the circuit is the one the file holds.
  virtual void SavedRunStarted(int analysis) { (void)analysis; }
  // The state variables file a run with State Variables "Read" starts from:
  // the document's name with the extension TOP.
  virtual std::string StateFilePath() { return {}; }

  // The series: runs started, runs per case, temperatures.
  virtual int RunCounter() const = 0;
  virtual int RunsPerCase() const { return 1; }
  virtual TemperatureSweep& Temperatures() = 0;
  // The sources of a DC run write their values into the circuit through
  // these; the window of the circuit names the numeric output.
  virtual void* MessageOwner() { return nullptr; }
};

// Reads the Temperature field (index `field`) into the sweep; false after a
// reported error. Linear: "high[,low[,step]]"; list mode: a value list.
bool ReadTemperatureSweep(AnalysisRunHost& host, int analysis, int field);
// Puts the sweep before its first temperature.
void StartTemperatureSweep(TemperatureSweep& sweep);
// Takes the next temperature (the first after StartTemperatureSweep).
void NextTemperature(TemperatureSweep& sweep);
bool HasMoreTemperatures(const TemperatureSweep& sweep);

}  // namespace kv
