// The analysis plot view of a circuit: the analysis view base (curves, run
// table), the 2D plot view base (the waveform store) and the circuit's 2D
// analysis plot view that runs the transient, AC and DC analyses. These are
// plain objects: a view runs analyses and writes its numeric output without
// a native window; the window attaches when it is created on screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/run_host.h"
#include "plot/plot_curve.h"
#include "plot/waveform_store.h"
#include "ui/frame_view.h"

namespace kv {

class CTextStream;

// One run of a series as the plot keeps it.
struct RunInfo {
  int number = 0;
  double temperature = 0.0;
  double dcValue2 = 0.0;
};

class CANDraw : public CDraw {
 public:
  void OnDocumentChanged() override {}
  bool HasPlotData() const override;

  std::vector<std::unique_ptr<PlotCurve>> curves;
  int plottedCount = 0;
  std::vector<RunInfo> runTable;
  int runCount = 0;  // runs stored
  uint32_t optionWord[3] = {0x78, 0x78, 0x18};

  // The curve's sample range of the run about to start.
  void RecordRunInfo(double temperature, int runNumber, double dcValue2);
  void FreeCurves();
  void ResetCurveSampleIndexes();
  virtual double GetSample(int column, int index) { (void)column, (void)index; return 0.0; }
  virtual void PutSample(int column, int index, double value) = 0;
  // The first run whose sample range holds index; -1 when none does.
  int FindRunOfSample(int index, int curve) const;
  // The value of `valueColumn` where `searchColumn` crosses x (linear
  // interpolation, logarithmic where asked); returns the segment's index.
  int FindCrossing(double* value, double x, bool noInterpolation, int searchColumn, int valueColumn, int last,
                   int start, int logFlags);
};

class CAPDraw : public CANDraw {
 public:
  double GetSample(int column, int index) override { return store.Get(column, index); }
  void PutSample(int column, int index, double value) override { store.Put(column, index, value); }
  // Sizes the store and the run bookkeeping for a series of `runs` runs.
  bool AllocateWaveformStore(int runs, int analysis);
  void ResetWaveformStore() { store.Reset(); }
  // Advances the curve's current sample; false when the store is unusable.
  bool AppendSampleIndex(PlotCurve& curve);
  void ClearPlotData();

  WaveformStore store;
};

class CG2DDraw : public CAPDraw, public AnalysisRunHost {
 public:
  CG2DDraw();
  ~CG2DDraw() override;

  // The circuit this view runs (its analysis settings are the circuit's).
  void AttachCircuit(NetlistCircuit* circuit, const std::string& documentPath);

  // Runs analysis 0 (transient), 1 (AC) or 2 (DC) with the present limits;
  // returns the driver's final code (0, 15055 reported, 15056 stopped).
  int RunAnalysis(int analysis);
  int RunTransient();
  int RunAC();
  int RunDC();

  // Advances the run-time state of every curve expression and every device
  // value formula: step 1 before a run's first point, 0 after each accepted
  // point. 0 or the first evaluation's code.
  int UpdateExpressionStates(int step);
  // After each run: digital difference curves compacted, failed points of
  // difference curves written to the batch log.
  void ReportExpressionErrors();

  // Thins the stored curves to every N-th sample, keeping each run's ends.
  void ReduceDataPoints(int n);

  // The numeric output file of the current analysis: "<name>.TNO" and its
  // siblings beside the circuit (or in the first data folder).
  std::string NumericOutputPath(int analysis) const;

  // --- AnalysisRunHost ---
  NetlistCircuit& Circuit() override { return *circuit_; }
  CircuitAnalysisState& Analysis() override;
  SymbolTable* Symbols() override;
  int PrepareRun(int analysis) override;
  bool BuildRunCurves(int analysis) override;
  std::vector<uint32_t> CurveExpressionFlags() override;
  int BeginRunSeries() override;
  int BeginRun() override;
  void RecordRunInfo() override;
  int StorePoint(int stepCount) override;
  bool FirstCurvePosition(CurvePosition* p) override;
  void StopRunUpdates() override;
  void EndOfRun() override;
  void WriteNumericOutput(bool withOperatingPoint) override;
  void WriteNumericRow(int points) override;
  void ApplyOptionsChange(bool itl4Raised, int retryStage) override;
  int FinishAnalysis(int code) override;
  int RunCounter() const override { return runCounter_; }
  TemperatureSweep& Temperatures() override { return temperatures_; }

  int currentAnalysis = -1;
  int displayEvery[3] = {1, 1, 1};
  int saveEvery[3] = {1, 1, 1};
  char columnSeparator = ' ';
  int pageWidth = 80;  // the WIDTH option
  std::string titleTemplate = "$KV\n$user\n$company\n$Analysis of $name\n";
  bool numericTablesEnabled = false;
  bool samplesDropped = false;  // a digital difference curve dropped samples
  int pointIndex = -1;  // points evaluated in the present run
  // The text page of the circuit's document (a SPICE text circuit), which
  // keeps the options a run changed; null when the document has none.
  std::string* documentText = nullptr;
  bool documentModified = false;

 private:
  int AddRunCurve(int row, int flags);
  bool ParseCurveRanges(PlotCurve& curve, int row);
  int SetCurveExpression(PlotCurve& curve, int axis, const std::string& text, int row);
  void UpdatePrintFlags();
  void CompactDifferenceCurve(PlotCurve& curve, size_t run, double resolution);
  std::string ExpandTitleLine(const std::string& line) const;
  std::string FormatRunLabel() const;
  void WriteLimitsBlock();
  void WriteOperatingPoint();
  void WriteCentred(const std::string& text);
  void WriteValueTable(bool transforms, int points, bool measuring);
  bool OpenNumericOutputFile();
  void CloseNumericOutputFile();

  NetlistCircuit* circuit_ = nullptr;
  std::string documentPath_;
  int runCounter_ = 0;
  int updatedPoint_ = -1;  // the last point whose expression states advanced
  TemperatureSweep temperatures_;
  std::unique_ptr<CTextStream> numericOutput_;
};

// The numeric output layout's table of unit names, by unit index.
const char* UnitName(int index);

}  // namespace kv
