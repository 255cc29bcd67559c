#include "plot/layout_print.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/histogram_window.h"
#include "plot/graph3d_window.h"
#include "plot/performance_window.h"

#include "platform/message_sink.h"
#include "platform/frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "analysis/ac_run.h"
#include "analysis/dc_sweep.h"
#include "analysis/limits_fields.h"
#include "analysis/monte_carlo.h"
#include "analysis/run_control.h"
#include "digital/digital_run.h"
#include "analysis/run_expressions.h"
#include "analysis/saved_run.h"
#include "analysis/stepping.h"
#include "analysis/transient_run.h"
#include "circuit/analysis_records.h"
#include "circuit/circuit_file.h"
#include "circuit/node_names.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/preferences.h"
#include "core/status_text.h"
#include "core/text_stream.h"
#include "core/value_lists.h"
#include "engine/run_statistics.h"
#include "devices/expression_states.h"
#include "devices/independent_source.h"
#include "engine/device_lists.h"
#include "devices/temperature.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "netlist/build_state.h"
#include "netlist/digital_build.h"
#include "netlist/netlist_circuit.h"
#include "netlist/options_statements.h"
#include "netlist/spice_text.h"
#include "expr/dsp_block_store.h"
#include "plot/data_point_dialog.h"
#include "plot/import_curves.h"
#include "plot/probe_mode.h"
#include "plot/user_waveform_file.h"
#include "plot/watch_window.h"
#include "schematic/schematic_view.h"
#include "ui/ui_state.h"

namespace kv {

namespace {

constexpr int kMsgNoPlotExpression = 13801;
constexpr int kMsgIllegalRange = 13803;
constexpr int kMsgMixedLogLinear = 13802, kMsgMixedPlotTypes = 13804, kMsgMixedXExpressions = 13807;
constexpr int kMsgFftOnX = 13810;
constexpr int kMsgFftNeedsTF = 13811;
constexpr int kMsgDigitalOnX = 13813;
constexpr int kMsgDigitalInAc = 13815;
constexpr int kMsgStopped = 15056;
constexpr unsigned kCmdRunAnalysis = 16067, kCmdPauseAnalysis = 16066, kCmdStopAnalysis = 16068,
                   kCmdResumeAnalysis = 16069, kCmdStepping = 18100;
// Curve compilation: the analysis bit and "plotted curve", with the flags of
// a plot expression.
constexpr uint32_t kCurveCompileFlags = 510016;
// The run flag a curve sets in the devices whose currents or powers it reads.
constexpr int kCurveDeviceMark = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsNoCaseStd(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- CANDraw --

void CANDraw::OnDocumentChanged() {
  CDraw* doc = GetUiState().analysis.docView;
  if (doc && doc != this) doc->OnDocumentChanged();
}

bool CANDraw::HasPlotData() const {
  return plottedCount > 0 && !curves.empty() && curves[0]->currentSample >= 0;
}

void CANDraw::RecordRunInfo(double temperature, int runNumber, double dcValue2) {
  const int r = runCount;
  for (auto& c : curves) {
    if (int(c->runFirst.size()) <= r) {
      c->runFirst.resize(size_t(r) + 1, 0);
      c->runLast.resize(size_t(r) + 1, -1);
    }
    c->runFirst[size_t(r)] = r == 0 ? 0 : c->runLast[size_t(r) - 1] + 1;
    c->runLast[size_t(r)] = c->currentSample;
  }
  if (int(runTable.size()) <= r) runTable.resize(size_t(r) + 1);
  runTable[size_t(r)] = RunInfo{runNumber, temperature, dcValue2};
  ++runCount;
}

void CANDraw::DropNewestRunSamples() {
  if (runCount <= 0) return;
  const size_t r = size_t(runCount) - 1;
  for (auto& c : curves) {
    if (r >= c->runFirst.size()) continue;
    c->currentSample = c->runFirst[r] - 1;
    c->runLast[r] = c->currentSample;
  }
}

void CANDraw::FreeCurves() {
  curves.clear();
  plottedCount = 0;
}

void CANDraw::ResetCurveSampleIndexes() {
  for (auto& c : curves) c->currentSample = -1;
}

int CANDraw::FindRunOfSample(int index, int curve) const {
  if (curve < 0 || size_t(curve) >= curves.size()) return -1;
  const PlotCurve& c = *curves[size_t(curve)];
  for (int r = 0; r < runCount && size_t(r) < c.runFirst.size(); ++r)
    if (c.runFirst[size_t(r)] <= index && index <= c.runLast[size_t(r)]) return r;
  return -1;
}

int CANDraw::FindCrossing(double* value, double x, bool noInterpolation, int search, int valueColumn, int last,
                          int start, int logFlags) {
  auto S = [&](int c, int k) { return GetSample(c, k); };
  if (start >= last && x >= S(search, start)) {
    *value = S(valueColumn, start);
    return start;
  }
  int k = start;
  bool found = false;
  for (; k < last; ++k) {
    const double a = S(search, k), b = S(search, k + 1);
    if ((a <= x && x <= b) || (b <= x && x <= a)) {
      found = true;
      break;
    }
  }
  if (!found) {
    if (search != 0 || x > S(search, last)) k = last;
    else k = start;
  }
  if (k < last && x == S(search, k + 1)) {
    *value = S(valueColumn, k + 1);
    return k + 1;
  }
  if (noInterpolation || k >= last) {
    *value = S(valueColumn, k);
    return k;
  }
  double x1 = S(search, k), x2 = S(search, k + 1), xx = x;
  double y1 = S(valueColumn, k), y2 = S(valueColumn, k + 1);
  auto lg = [](double v) { return v == 0.0 ? 0.0 : std::log10(std::fabs(v)); };
  if (logFlags & 1) {
    x1 = lg(x1);
    x2 = lg(x2);
    xx = lg(xx);
  }
  if (logFlags & 2) {
    y1 = lg(y1);
    y2 = lg(y2);
  }
  double y = x2 == x1 ? (y1 + y2) / 2 : y1 + (y2 - y1) / (x2 - x1) * (xx - x1);
  if (logFlags & 2) y = std::pow(10.0, std::clamp(y, -300.0, 300.0));
  *value = y;
  return k;
}

// ---------------------------------------------------------------- CAPDraw --

bool CAPDraw::AllocateWaveformStore(int runs, int analysis) {
  (void)runs;
  int columns = 1;  // column 0: the run's X values (time, frequency, swept value)
  for (auto& c : curves) {
    c->currentSample = -1;
    c->runFirst.clear();
    c->runLast.clear();
    // A spectrum's samples are its grid's, not the run's: it keeps its own X.
    const bool spectrum = (c->expr[1].flags & kExprWholeWaveform) != 0;
    // A polar or Smith curve keeps the real and imaginary part of Y in its
    // columns; the run's frequency stays in column 0.
    const bool chart = c->chartKind != 0;
    const bool sharesTime =
        analysis == kAnalysisTransient && c->marker[0] == 'T' && c->linear[0] && !c->digital && !spectrum;
    // A digital curve keeps only its changes of state: its X is its own.
    const bool sharesRunX = c->expr[0].kind == 1 && analysis != kAnalysisTransient && !c->digital &&
                            ((analysis == kAnalysisAc && c->marker[0] == 'F') ||
                             (analysis == kAnalysisDc && c->xText == curves[0]->xText && c->linear[0]));
    c->formColumns[0][0] = c->formColumns[0][1] = c->formColumns[1][0] = c->formColumns[1][1] = -1;
    if (analysis == kAnalysisAc && windowKind == kKindPlot2D && !c->digital && !spectrum) {
      const int rectangularX = sharesRunX ? 0 : columns++;
      c->formColumns[0][0] = rectangularX;
      c->formColumns[0][1] = columns++;
      c->formColumns[1][0] = columns++;
      c->formColumns[1][1] = columns++;
      c->column[0] = c->formColumns[chart ? 1 : 0][0];
      c->column[1] = c->formColumns[chart ? 1 : 0][1];
      continue;
    }
    c->column[0] = sharesTime || (sharesRunX && !spectrum && !chart) ? 0 : columns++;
    c->column[1] = columns++;
  }
  runTable.clear();
  runCount = 0;
  store.Allocate(columns);
  if (store.error()) {
    ReportRunOutOfMemory();
    return false;
  }
  return true;
}

bool CAPDraw::AppendSampleIndex(PlotCurve& curve) {
  if (store.error() || curve.currentSample >= 0x7FFFFFFE) return false;
  ++curve.currentSample;
  if (runCount > 0 && size_t(runCount) <= curve.runLast.size()) curve.runLast[size_t(runCount) - 1] = curve.currentSample;
  return true;
}

void CAPDraw::ClearPlotData() {
  FreeCurves();
  runTable.clear();
  runCount = 0;
  store.Free();
}

// --------------------------------------------------------------- CG2DDraw --

CG2DDraw::CG2DDraw() {
  windowKind = kKindPlot2D;
  options |= kOptionPlotObjects;
  MapLayoutPrintCommands(*this);
  MapCommand(kCmdRunAnalysis, [this](unsigned) { OnRun(); });
  MapCommand(kCmdPauseAnalysis, [this](unsigned) { OnPause(); });
  MapCommand(kCmdStopAnalysis, [this](unsigned) { OnStop(); });
  MapCommand(kCmdResumeAnalysis, [](unsigned) { GetRunControl().pauseWaiting = false; });
  MapUpdate(kCmdRunAnalysis, [](platform::CCmdUI& ui) { ui.Enable(!GetRunControl().runActive); });
  MapUpdate(kCmdPauseAnalysis, [](platform::CCmdUI& ui) {
    const RunControlState& rc = GetRunControl();
    ui.Enable(rc.runActive || rc.pauseWaiting);
    ui.SetCheck(rc.pauseWaiting ? 1 : 0);
  });
  MapUpdate(kCmdStopAnalysis, [](platform::CCmdUI& ui) {
    ui.Enable(GetRunControl().runActive && !GetRunControl().pauseWaiting);
  });
  MapUpdate(kCmdResumeAnalysis, [](platform::CCmdUI& ui) { ui.Enable(GetRunControl().pauseWaiting); });
  // The Probe menus' entries (the commands themselves reach the probe
  // through the main frame first).
  using Range = std::pair<platform::UINT, platform::UINT>;
  for (auto [first, last] : {Range{kProbeNewRun, kProbeYLinear - 1u}, Range{kProbeYLinear, kProbeXLog},
                             Range{kProbeGroupFirst, kProbeAddCurve}})
    MapUpdateRange(first, last, [](platform::CCmdUI& ui) {
      if (!UpdateProbeCommand(ui.m_nID, ui)) ui.Enable(false);
    });
  MapToolCommands();
}

void CG2DDraw::OnRun() {
  const RunControlState& rc = GetRunControl();
  if (!circuit_ || currentAnalysis < 0 || rc.runActive || rc.pauseWaiting) return;
  // In Probe mode Run is the probe's New Run.
  if (probe) {
    ExecuteProbeCommand(kProbeNewRun);
    return;
  }
  RunAnalysis(currentAnalysis);
  // The histograms and performance plots of the analysis measure the new runs.
  if (this == AnalysisPlotView()) {
    RefreshHistogramWindows();
    RefreshPerformanceWindows();
    Refresh3DWindows();
  }
}

void CG2DDraw::OnPause() {
  RunControlState& rc = GetRunControl();
  if (rc.pauseWaiting) rc.pauseWaiting = false;
  else if (rc.runActive) AnimatePause(true);
}

void CG2DDraw::OnStop() {
  const RunControlState& rc = GetRunControl();
  if (rc.pauseWaiting || !rc.runActive) return;
  // The run's key poll takes the Esc and stops.
  if (platform::CMDIFrameWnd* main = GetMainMDIFrame())
    main->PostMessage(platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  else
    GetRunControl().stopRequested = true;
}

uint32_t* CG2DDraw::ViewOptionWord() {
  if (circuit_ && currentAnalysis >= 0 && currentAnalysis <= 2) return &circuit_->analysis->Limits(currentAnalysis).option;
  return CAPDraw::ViewOptionWord();
}

bool* CG2DDraw::PlusMarkFlag() {
  if (circuit_ && currentAnalysis >= 0 && currentAnalysis <= 2) return &circuit_->analysis->Limits(currentAnalysis).plusMark;
  return CAPDraw::PlusMarkFlag();
}

uint32_t CG2DDraw::ViewOptions() const {
  if (circuit_ && currentAnalysis >= 0 && currentAnalysis <= 2)
    return circuit_->analysis->Limits(currentAnalysis).option;
  return optionWord[std::clamp(currentAnalysis, 0, 2)];
}

int CG2DDraw::CurveSlopeMode(const PlotCurve& curve) const {
  if (!circuit_ || currentAnalysis < 0 || currentAnalysis > 2 || curve.rowIndex < 0) return 0;
  const auto& rows = const_cast<CG2DDraw*>(this)->CurveRows(currentAnalysis);
  if (size_t(curve.rowIndex) >= rows.size()) return 0;
  // "dB/Octave" or "dB/Decade" as the row keeps its choice.
  std::string mode = rows[size_t(curve.rowIndex)].slopeCalculation;
  for (char& ch : mode) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return mode.find("OCTAVE") != std::string::npos ? 1 : mode.find("DECADE") != std::string::npos ? 2 : 0;
}

std::string CG2DDraw::CaptionText() const {
  // A title of the user's own in place of the automatic one.
  if (currentAnalysis >= 0 && currentAnalysis < 3 && !windowKeys.analyses[currentAnalysis].autoTitle)
    return ExpandTitle(windowKeys.analyses[currentAnalysis].title, true);
  char name[512];
  GetFileNameAndExt(name, documentPath_.c_str());
  // In Cursor mode the run the cursor stands on; otherwise, once the series
  // has run, the ranges it covered.
  const std::string label = FormatRunLabel(editMode != kModeCursor && !RunningUnpaused());
  return label.empty() ? std::string(name) : std::string(name) + " " + label;
}

void CG2DDraw::SetKnownRange() {
  // The range of the run variable: time, frequency or the first sweep.
  static constexpr int kRangeField[3] = {0, 0, 2};
  knownRangeSet = false;
  if (!circuit_ || currentAnalysis < 0 || currentAnalysis > 2) return;
  runVariableText = currentAnalysis == kAnalysisDc ? DcSweepXName(*this) : std::string();
  const std::string text =
      GetLimitsFieldText(Analysis().Limits(currentAnalysis), kRangeField[currentAnalysis], Symbols());
  double first = 0.0, second = 0.0, step = 0.0;
  int count = 0;
  if (EvaluateLimitsText(text.c_str(), &first, &second, &step, &count) != 0 || count < 1) return;
  if (count < 2) second = 0.0;
  knownLow = std::min(first, second);
  knownHigh = std::max(first, second);
  knownRangeSet = knownHigh > knownLow;
}

bool CG2DDraw::CheckPlotGroups() {
  // The curves of a graph share its frame, its axes and its X values.
  for (size_t i = 0; i < curves.size(); ++i) {
    const PlotCurve& c = *curves[i];
    if (!(c.buildFlags & kCurvePlotted)) continue;
    for (size_t j = 0; j < i; ++j) {
      const PlotCurve& first = *curves[j];
      if (!(first.buildFlags & kCurvePlotted) || first.plotGroup != c.plotGroup) continue;
      int id = 0, column = 0;
      if (first.chartKind != c.chartKind) id = kMsgMixedPlotTypes;
      else if (first.linear[0] != c.linear[0] || first.linear[1] != c.linear[1]) id = kMsgMixedLogLinear;
      else if (!SameNodeList(first.expr[0].tokens, c.expr[0].tokens)) id = kMsgMixedXExpressions, column = 1;
      if (id) {
        ReportRunError(kFieldCurveRow, c.rowIndex, column, nullptr, id);
        return true;
      }
      break;
    }
  }
  return false;
}

int CG2DDraw::PaintPlot() {
  // The scales and number formats are the run's, window or not: the numeric
  // output prints with them.
  SetKnownRange();
  ArrangePlotGroups();
  if (CheckPlotGroups()) return 1;
  if (!DrawsLive()) return 0;
  rescaleMarks.Clear();
  for (auto& c : curves) c->havePixel = false;
  if (runContext) ReleaseDrawDC(*runContext);
  delete runContext;
  runContext = new DrawContext;
  if (!GetDrawDC(*runContext)) {
    delete runContext;
    runContext = nullptr;
    return 0;
  }
  DrawPlot(*runContext);
  PresentBacking();
  return 0;
}

bool CG2DDraw::FillDefaultLimits(int analysis) {
  std::vector<NodeNameItem> nodes;
  const BuildState& st = GetBuildState();
  for (int n = 1; n <= st.analogNodeCount && size_t(n) < st.nodeNames.size(); ++n)
    nodes.push_back({n, st.nodeNames[size_t(n)], false});
  // A node of the circuit's own level that has a label goes by it (the last
  // one given), whichever of its names came first.
  if (circuit_)
    for (size_t e = 0; e < circuit_->nodeNames.size() && e < st.nodeNumber.size(); ++e) {
      const NodeNameEntry& entry = circuit_->nodeNames[e];
      const int n = st.nodeNumber[e];
      if (entry.scope == 1 && n >= 1 && size_t(n) <= nodes.size() && !entry.name.empty() &&
          !std::isdigit(static_cast<unsigned char>(entry.name[0])))
        nodes[size_t(n) - 1].name = entry.name;
    }
  // The program's own auxiliary nodes are no curves of the user's: no
  // expression can name them.
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](const NodeNameItem& n) { return IsAuxiliaryNodeName(n.name); }),
              nodes.end());
  // When the analog nodes run out, the digital ones.
  for (int n = 1; n <= DigitalNodeCount(); ++n) nodes.push_back({n, DigitalNodeName(n), true});
  return SetDefaultAnalysisLimits(Analysis(), analysis, nodes);
}

std::vector<AnalysisCurveRow>& CG2DDraw::CurveRows(int analysis) {
  if (probe) return probe->curveRows;
  return Analysis().rows[size_t(std::clamp(analysis, 0, 2))];
}

CG2DDraw::~CG2DDraw() { DiscardNumericOutputFile(); }

void CG2DDraw::AttachCircuit(NetlistCircuit* circuit, const std::string& documentPath) {
  ResetACRunState();
  circuit_ = circuit;
  documentPath_ = documentPath;
}

CircuitAnalysisState& CG2DDraw::Analysis() { return *circuit_->analysis; }

SymbolTable* CG2DDraw::Symbols() { return circuit_ ? &circuit_->symbols : nullptr; }

int CG2DDraw::RunAnalysis(int analysis) {
  if (!circuit_ || analysis < 0 || analysis > 2) return 0;
  FillDefaultLimits(analysis);
  ResetRunStatistics();
  const double start = GetTickSeconds();
  int code = 0;
  try {
    switch (analysis) {
      case kAnalysisTransient: code = RunTransient(); break;
      case kAnalysisAc: code = RunAC(); break;
      default: code = RunDC(); break;
    }
  } catch (const std::bad_alloc&) {
    // A run that asks for more memory than there is fails with the
    // reason; the program and the user's circuits stay.
    if (GetRunControl().runActive) {
      code = FinishAnalysis(kMsgInsufficientMemory);
    } else {
      ReportMessage("E", kMsgInsufficientMemory);
      code = kMsgReported;
    }
  }
  GetRunStatistics().runSeconds = GetTickSeconds() - start;
  return code;
}

int CG2DDraw::RunTransient() { return RunTransientAnalysis(*this); }

int CG2DDraw::RunDC() { return RunDCSweep(*this); }

int CG2DDraw::RunAC() { return RunACAnalysis(*this); }

std::vector<uint32_t> CG2DDraw::CurveExpressionFlags() {
  std::vector<uint32_t> flags;
  for (auto& c : curves)
    for (auto& e : c->expr) flags.push_back(e.flags);
  return flags;
}

bool CG2DDraw::FindCurveReading(const std::vector<const double*>& sorted, std::string* curve, std::string* quantity) {
  for (auto& c : curves)
    for (int axis = 1; axis >= 0; --axis)
      if (const ExpressionToken* tok = c->expr[axis].FindTokenReading(sorted)) {
        *curve = axis == 1 ? c->yText : c->xText;
        *quantity = tok->text.text ? tok->text.text : "";
        return true;
      }
  return false;
}

int CG2DDraw::PrepareRun(int analysis) {
  RunControlState& rc = GetRunControl();
  ClearRunFlags();
  rc.runActive = true;
  rc.closeRequested = false;
  currentAnalysis = analysis;
  gEngine.FailureCount = 0;
  // Another analysis moves the devices away from the AC operating point.
  if (analysis != kAnalysisAc) ResetACRunState();
  ClearPlotData();
  if (circuit_) circuit_->currentAnalysis = analysis;
  InstallRunExpressionContext(circuit_, analysis);
  SetCurrentAnalysis(analysis);
  SetOtherAnalysisRanges(Analysis(), analysis, Symbols());
  gRunValues.pollRunKeys = [] {
    PollRunKeys(1);
    return IsAnalysisAborted();
  };
  rebuiltMark_ = rebuiltDuringRun_ = false;
  if (circuit_) {
    if (PrepareStepping(Analysis(), analysis, *circuit_, true)) {
      // The designer is taken to the record that failed its checks.
      if (!rc.batchMode && !GetStepping().optimising)
        if (platform::CMDIFrameWnd* main = GetMainMDIFrame()) main->PostMessage(platform::WM_COMMAND, kCmdStepping);
      return kMsgReported;
    }
    InstallStepRunValues(true);
    gRunValues.isSteppingTarget = [](const double* field) { return FindStepSlotByTarget(field); };
    MonteCarloOptions& mc = Analysis().monteCarlo[analysis];
    monteCarloCases_ = 1;
    ReadMonteCarloRunCount(mc, GetStepping().active, &monteCarloCases_);
  }
  firstTemperature_ = true;
  // The run waits as its circuit's animation settings say, from now on.
  rc.animateMode = std::clamp(windowKeys.animateWait, 0, 2);
  rc.animateDelayMs = std::max(0, windowKeys.animateWaitTime);
  rc.lastPauseEndMs = GetRunMonitor().TickMs();
  // The user who asked for it sees the run's progress over the status bar
  // (the run drivers move it); not for the quiet runs of Dynamic DC and the
  // optimiser.
  if (GetPreferences().analysisProgressBar && !rc.dynamicDc && !GetStepping().optimising) {
    BeginStatusProgress(100);
    if (auto prompt = GetFrameViewHooks().setStatusMessageId) prompt(kMsgWait);
  }
  // The breakpoints are tested at every point of an interactive run; one
  // that does not compile stops the run before it starts.
  if (circuit_ && !rc.batchMode && !rc.dynamicDc && windowKind != kKindModelPlot && CompileBreakpoints(*this))
    return kMsgReported;
  if (!rc.dynamicDc && !OpenNumericOutputFile()) return kMsgReported;
  if (numericOutput_) KeepRunErrors();
  return 0;
}

int CG2DDraw::RunsPerCase() const {
  if (GetStepping().active) return GetStepping().totalCases;
  return monteCarloCases_;
}

int CG2DDraw::StartCases() {
  runCounter_ = 0;
  if (int e = StartStepping()) return e;
  const bool first = firstTemperature_;
  firstTemperature_ = false;
  // A saved run's cases are in its file: nothing is drawn again.
  if (StateFileRetrieving()) return 0;
  return StartMonteCarlo(Analysis().monteCarlo[currentAnalysis], GetStepping().active, first, monteCarloCases_);
}

void CG2DDraw::EndCases() {
  RestoreAllSteps();
  EndMonteCarloTemperature(&runCounter_, IsAnalysisAborted());
}

bool CG2DDraw::TakeRebuiltMark() {
  const bool rebuilt = rebuiltMark_;
  rebuiltMark_ = false;
  return rebuilt;
}

int CG2DDraw::RebuildCircuit() {
  if (!rebuildCircuit) {
    // Without its document the circuit cannot take a new structure.
    UnresolveAllSteps();
    return ReportRunError(kFieldNone, 0, -1, nullptr, 13274), kMsgReported;
  }
  rebuiltMark_ = rebuiltDuringRun_ = true;
  int code = rebuildCircuit();
  // The new models take the run's drawn values; stepping is off then.
  if (!code && GetMonteCarlo().active) RestoreMonteCarloValues();
  else if (!code) code = PrepareStepping(Analysis(), currentAnalysis, *circuit_, true);
  if (code) {
    // Stepping ends; the run's circuit is built once more at the values it
    // was written with, and the failure ends the run.
    UnresolveAllSteps();
    rebuildCircuit();
    InstallRunExpressionContext(circuit_, currentAnalysis);
    for (auto& c : curves) CompileCurveExpressions(*c);
    GetRunControl().runErrorReported = true;
    return kMsgReported;
  }
  GetStepping().symbolStepping = false;
  ReapplyAllSteps();
  InstallRunExpressionContext(circuit_, currentAnalysis);
  for (auto& c : curves)
    if (CompileCurveExpressions(*c)) return kMsgReported;
  if (LoadUserSourceWaveforms()) return kMsgReported;
  return GetStepping().stepError;
}

int CG2DDraw::LoadUserSourceWaveforms() {
  if (!circuit_ || !DeviceListTable[UserSourceList].count) return 0;
  const AnalysisLimits& dc = Analysis().dc;
  const std::string mainX = GetWaveformXName(
      currentAnalysis, size_t(kDcVariable1Name) < dc.fields.size() ? dc.fields[kDcVariable1Name] : std::string());
  // A file of the older layout without times spreads its samples over the
  // transient range.
  double tmax = 0.0, tmin = 0.0;
  EvaluateLimitsField(Analysis().transient, 0, Symbols(), &tmax, &tmin, nullptr, nullptr);
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto& source = *static_cast<UserSourceRecord*>(r);
    const int code = ReadUserWaveform(mainX, source, tmin, tmax);
    if (code == kMsgReported) return code;
    if (code) {
      ReportMessage("ME", "File:", source.fileName.c_str(), code);
      return kMsgReported;
    }
  }
  return 0;
}

int CG2DDraw::SetCurveExpression(PlotCurve& curve, int axis, const std::string& text, int row, bool trial) {
  std::string normalized = text;
  NormalizeSigns(normalized.data());
  normalized.resize(std::strlen(normalized.c_str()));
  std::string& stored = axis == 0 ? curve.xText : curve.yText;
  stored = normalized;
  if (axis == 0 && currentAnalysis == kAnalysisDc && normalized == "DCINPUT1") stored = DcSweepXName(*this);
  ExpressionCompiler compiler;
  compiler.Init(normalized.c_str(), &curve.expr[axis], (1u << currentAnalysis) | 0x10, kCurveCompileFlags);
  compiler.pending = true;
  compiler.deviceMark = kCurveDeviceMark;
  compiler.waveformState = &curve.waveState;
  // Import calls read the values their records look up.
  const bool imports = curve.imports && !curve.imports->values[axis].empty();
  if (!trial && imports) {
    compiler.importedSlots = reinterpret_cast<double(*)[2]>(curve.imports->values[axis].data());
    compiler.importedCapacity = int(curve.imports->values[axis].size());
  }
  int code = compiler.Compile();
  if (code) {
    if (trial) return code;
    ReportRunError(kFieldCurveRow, row, axis + 1, normalized.c_str(), code == 15055 ? kMsgReported : code);
    return kMsgReported;
  }
  if (trial) return 0;
  const CompiledExpression& e = curve.expr[axis];
  if (e.kind == 1 && e.singleVariable) {
    if (e.singleVariable == RunFrequencyVariable()) curve.marker[axis] = 'F';
    if (e.singleVariable == RunTimeVariable()) curve.marker[axis] = 'T';
  }
  // An import's data are digital when its column is (the trial found it).
  if (axis == 1 && !imports) curve.digital = (e.flags & kExprDigitalText) != 0;
  if (e.flags & kExprDigitalText) {
    if (axis == 0) return ReportRunError(kFieldCurveRow, row, axis + 1, nullptr, kMsgDigitalOnX), kMsgReported;
    if (currentAnalysis == kAnalysisAc)
      return ReportRunError(kFieldCurveRow, row, axis + 1, nullptr, kMsgDigitalInAc), kMsgReported;
  }
  if (e.flags & kExprWholeWaveform) {
    if (axis == 0) return ReportRunError(kFieldCurveRow, row, axis + 1, nullptr, kMsgFftOnX), kMsgReported;
    if (curve.marker[0] != 'F' && curve.marker[0] != 'T')
      return ReportRunError(kFieldCurveRow, row, axis + 1, nullptr, kMsgFftNeedsTF), kMsgReported;
    // The operands are recorded while the run goes on.
    curve.dsp = std::make_unique<DspBlockStore>(curve.waveState.count);
  } else if (axis == 1) {
    curve.dsp.reset();
  }
  return 0;
}

int CG2DDraw::AddRunCurve(int rowIndex, int flags) {
  const AnalysisCurveRow& row = CurveRows(currentAnalysis)[size_t(rowIndex)];
  for (auto& c : curves)
    if (c->rowIndex == rowIndex) {
      c->buildFlags |= flags;
      return 0;
    }
  auto curve = std::make_unique<PlotCurve>();
  curve->chartKind = row.chartType;
  curve->rowIndex = rowIndex;
  curve->colorIndex = row.lineColour;
  // Its title and scale in the row's text colour when that differs.
  curve->textColorIndex = row.textColour >= 0 && row.textColour != row.lineColour ? row.textColour : -1;
  curve->penWidth = std::max(row.lineWidth, 1);
  curve->linePattern = std::max(LinePatternCode(row.pattern), 0);
  curve->perRunColours = row.rainbow;
  curve->buildFlags = flags;
  curve->linear[0] = (row.options & kRowLinearX) || row.chartType ? 1 : 0;
  curve->linear[1] = (row.options & kRowLinearY) || row.chartType ? 1 : 0;
  if (CompileCurveExpressions(*curve)) return kMsgReported;
  curve->key = row.aliasId;
  if (IsDigit(row.plotGroup)) curve->plotGroup = row.plotGroup - '0';
  NumFormat::Parse(curve->valueFormat[0], row.vfmtX.c_str());
  NumFormat::Parse(curve->valueFormat[1], row.vfmtY.c_str());
  NumFormat::Parse(curve->scaleFormat[0], row.sfmtX.c_str());
  NumFormat::Parse(curve->scaleFormat[1], row.sfmtY.c_str());
  if ((curve->expr[0].flags | curve->expr[1].flags) & kExprRunState) curve->firstUsable = curve->expr[1].stateDepth;
  curves.push_back(std::move(curve));
  return 0;
}

int CG2DDraw::CompileCurveExpressions(PlotCurve& curve) {
  const AnalysisCurveRow& row = CurveRows(currentAnalysis)[size_t(curve.rowIndex)];
  for (int axis = 0; axis < 2; ++axis) {
    const std::string& source = axis == 0 ? row.xExpr : row.yExpr;
    std::string expanded;
    if (!Symbols() || Symbols()->ExpandText(expanded, 1, source, false) != 0) expanded = source;
    NormalizeExpressionText(expanded);
    const std::string whole = expanded;
    const int imports = ParseImportCalls(curve, axis, expanded, curve.rowIndex);
    if (imports == kMsgReported) return kMsgReported;
    if (SetCurveExpression(curve, axis, expanded, curve.rowIndex)) return kMsgReported;
    // The calls compile as their bare names; the curve's text (its caption,
    // its column of the numeric output) keeps their quoted arguments, which
    // tell CurveY("a","Ramp") from CurveY("b","Ramp").
    if (imports) {
      std::string& text = axis == 0 ? curve.xText : curve.yText;
      text = whole;
      NormalizeSigns(text.data());
      text.resize(std::strlen(text.c_str()));
    }
  }
  return 0;
}

bool CG2DDraw::CurveTextCompiles(int axis, const std::string& text) {
  std::string signs = text;
  NormalizeSigns(signs.data());
  signs.resize(std::strlen(signs.c_str()));
  std::string expanded = signs;
  if (Symbols() && Symbols()->ExpandText(expanded, 1, signs, false) != 0) return false;
  NormalizeExpressionText(expanded);
  if (expanded.empty()) return false;
  // Between runs the compiler finds the nodes and parts through the run's
  // context, installed for the check.
  const bool between = !GetRunControl().runActive && circuit_;
  if (between) InstallRunExpressionContext(circuit_, currentAnalysis);
  PlotCurve trial;
  const int code = SetCurveExpression(trial, axis, expanded, -1, true);
  if (between) RemoveRunExpressionContext();
  if (code) ClearErrorText();
  return code == 0;
}

bool CG2DDraw::ChangePlotType(PlotCurve& c, int kind) {
  kind = std::clamp(kind, 0, 2);
  if (kind == c.chartKind) return true;
  if (c.formColumns[0][1] < 0) return false;
  c.chartKind = kind;
  const int* pair = c.formColumns[kind != 0 ? 1 : 0];
  c.column[0] = pair[0];
  c.column[1] = pair[1];
  const AnalysisCurveRow* row = nullptr;
  if (c.rowIndex >= 0 && size_t(c.rowIndex) < CurveRows(currentAnalysis).size())
    row = &CurveRows(currentAnalysis)[size_t(c.rowIndex)];
  c.linear[0] = kind != 0 || !row || (row->options & kRowLinearX) ? 1 : 0;
  c.linear[1] = kind != 0 || !row || (row->options & kRowLinearY) ? 1 : 0;
  // A rectangular curve takes its row's ranges again (an automatic range
  // forgets the extents, so they are measured after it).
  if (kind == 0 && row) {
    for (int axis = 0; axis < 2; ++axis) c.ResetAxisRange(axis, autoScaleGrids);
    ParseCurveRanges(c, c.rowIndex);
  }
  // The extents of the samples as the new type plots them.
  for (int axis = 0; axis < 2; ++axis) {
    c.maxSeen[axis] = c.restrictedMax[axis] = -1e200;
    c.minSeen[axis] = c.restrictedMin[axis] = 1e200;
  }
  for (size_t run = 0; run < c.runFirst.size() && int(run) < runCount; ++run)
    for (int i = c.runFirst[run]; i <= c.runLast[run]; ++i)
      for (int axis = 0; axis < 2; ++axis) {
        double v = GetSample(c.column[axis], i);
        if (!c.linear[axis] && v <= 0.0) PutSample(c.column[axis], i, v = 1e-50);
        c.maxSeen[axis] = c.restrictedMax[axis] = std::max(c.maxSeen[axis], v);
        c.minSeen[axis] = c.restrictedMin[axis] = std::min(c.minSeen[axis], v);
      }
  for (int axis = 0; axis < 2; ++axis) SetScaleFormats(c, axis);
  return true;
}

bool CG2DDraw::ParseCurveRanges(PlotCurve& curve, int rowIndex) {
  AnalysisCurveRow& row = CurveRows(currentAnalysis)[size_t(rowIndex)];
  const bool autoScale = (optionWord[currentAnalysis] & 0x8000) != 0;
  for (int axis = 0; axis < 2; ++axis) {
    std::string& range = axis == 0 ? row.xRange : row.yRange;
    if (axis == 1 && curve.digital) {
      range = "N/A";
      continue;
    }
    const std::string& gridText = axis == 0 ? row.rangeGridX : row.rangeGridY;
    const std::string& boldText = axis == 0 ? row.rangeBoldX : row.rangeBoldY;
    int code = 0;
    curve.grid[axis] = gridText.empty() ? 0.0 : EvaluateValue(gridText.c_str(), &code);
    if (!code) curve.boldGrid[axis] = boldText.empty() ? 0.0 : EvaluateValue(boldText.c_str(), &code);
    if (code == 0 && EqualsNoCaseStd(range, "Auto")) {
      curve.ResetAxisRange(axis, autoScaleGrids);
      continue;
    }
    if (autoScale) curve.scaleMode[axis] = kScaleAuto;
    double high = 0.0, low = 0.0;
    code = ParseValuePair(range.c_str(), &high, &low);
    if (code) {
      if (autoScale) {
        curve.ResetAxisRange(axis, autoScaleGrids);
        continue;
      }
      ReportRunErrorEx(kFieldCurveRow, rowIndex, axis + 3, range.c_str(), code, range.c_str(), "");
      return false;
    }
    if (high == low || (!curve.linear[axis] && (high <= 0 || low <= 0))) {
      if (autoScale) {
        curve.ResetAxisRange(axis, autoScaleGrids);
        continue;
      }
      ReportRunError(kFieldCurveRow, rowIndex, axis + 3, range.c_str(), kMsgIllegalRange);
      return false;
    }
    curve.high[axis] = high;
    curve.low[axis] = low;
    curve.span[axis] = high - low;
    if (curve.grid[axis] != 0 && curve.grid[axis] < 0.01 * std::fabs(high - low))
      curve.grid[axis] = 0.01 * std::fabs(high - low);
  }
  return true;
}

bool CG2DDraw::BuildRunCurves(int analysis) {
  currentAnalysis = analysis;
  // The curves compiled below mark again the devices whose currents and
  // powers they read.
  ClearDeviceListFlags(1);
  for (int* n : {&displayEvery[analysis], &saveEvery[analysis]})
    if (*n <= 0) *n = 1;
  gridWeight = std::clamp(windowKeys.analyses[analysis].gridWeight, 1, 20);
  gridPattern = windowKeys.analyses[analysis].gridPattern;
  // Dynamic DC plots nothing: its operating point is shown on the schematic.
  if (GetRunControl().dynamicDc) {
    FreeCurves();
    plottedCount = 0;
    numericTablesEnabled = false;
    return true;
  }
  auto& rows = CurveRows(analysis);
  plottedCount = 0;
  numericTablesEnabled = false;
  bool anyPlotted = false;
  for (auto& row : rows) {
    if (row.plotGroup == '0') row.plotGroup = ' ';
    if (IsDigit(row.plotGroup)) anyPlotted = true;
    if (row.options & kRowOutput) numericTablesEnabled = true;
  }
  if (!anyPlotted) {
    ReportRunError(kFieldCurveRow, -1, 1, nullptr, kMsgNoPlotExpression);
    return false;
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t r = 0; r < rows.size(); ++r) {
      const bool plotted = IsDigit(rows[r].plotGroup);
      if (plotted != (pass == 0)) continue;
      if (!plotted && !(rows[r].options & kRowOutput)) continue;
      if (plotted) ++plottedCount;
      if (AddRunCurve(int(r), plotted ? kCurvePlotted : kCurveNumeric)) return false;
      if (plotted && (rows[r].options & kRowOutput)) AddRunCurve(int(r), kCurveNumeric);
      for (auto& c : curves)
        if (c->rowIndex == int(r) && !ParseCurveRanges(*c, int(r))) return false;
      // The probe's curves stay hidden where the plot's Properties hid them.
      if (probe && r < probe->rows.size())
        for (auto& c : curves)
          if (c->rowIndex == int(r)) c->hidden = probe->rows[r].hidden;
    }
  if (CheckFFTPointCount()) return false;
  for (auto& c : curves)
    if (c->expr[1].flags & kExprWholeWaveform) displayEvery[analysis] = saveEvery[analysis] = 1;
  UpdatePrintFlags();
  UpdateObjectAnchors();
  return AllocateWaveformStore(1, analysis) && !GetRunControl().runErrorReported;
}

int CG2DDraw::BeginRunSeries() {
  // "Report When" may measure the curves, which exist now.
  if (circuit_ && !CompileReportWhen(currentAnalysis)) return kMsgReported;
  ResetCurveSampleIndexes();
  ResetWaveformStore();
  StartTemperatureSweep(temperatures_);
  runCounter_ = 0;
  runCount = 0;
  GetRunControl().closeRequested = false;
  return 0;
}

void CG2DDraw::SetDeviceKeepFlags() {
  const RunControlState& rc = GetRunControl();
  // Every device computes its powers and condition where the run's values
  // are shown on the parts: Dynamic DC, an animated run, a schematic's run.
  const bool shown = !rc.batchMode && dynamic_cast<CCirDraw*>(GetUiState().analysis.docView) != nullptr;
  // A probe run saves what the devices keep, for the curves of its rebuilds.
  if (rc.dynamicDc || rc.animateMode != kAnimateDontWait || shown || probe) SetDeviceListFlags(kKeepDeviceValues);
  else ClearDeviceListFlags(uint8_t(~kKeepDeviceValues));
}

int CG2DDraw::BeginRun() {
  ++runCounter_;
  pointIndex = -1;
  gRunValues.runTemperature = temperatures_.current;
  ApplyToleranceValues();
  bool rebuild = false;
  if (int e = StepNextValues(&rebuild)) return e;
  if (rebuild)
    if (int e = RebuildCircuit()) return e;
  if (int e = DrawMonteCarloValues(runCounter_, Symbols(), &rebuild)) return e;
  if (rebuild && GetMonteCarlo().active)
    if (int e = RebuildCircuit()) return e;
  if (runStartHook)
    if (int e = runStartHook()) return e;
  if (int e = UpdateModelTemperatures(temperatures_.current)) return e;
  if (int e = UpdateDeviceTemperatures(temperatures_.current)) return e;
  SetDeviceKeepFlags();
  // Imported data: the block of this run.
  if (int e = LoadAllImports()) return e;
  StartRunPoints();
  return 0;
}

// Every run of a series starts its histories afresh, and its spectra
// their recordings.
void CG2DDraw::StartRunPoints() {
  updatedPoint_ = -1;
  UpdateExpressionStates(1);
  FreeFFTData(2);
}

void CG2DDraw::RestartRun() {
  DropNewestRunSamples();
  pointIndex = -1;
  StartRunPoints();
  Invalidate();
}

void CG2DDraw::RecordRunInfo() {
  CANDraw::RecordRunInfo(temperatures_.current, runCounter_,
                         currentAnalysis == kAnalysisDc ? GetDcSweep().var[1].value : 0.0);
  if (runCount <= 0) return;
  RunInfo& run = runTable[size_t(runCount) - 1];
  run.monteCarlo = GetMonteCarlo().active;
  // The stepped values of the run, for the title keywords' ranges.
  const SteppingState& stepping = GetStepping();
  run.stepped = stepping.active && stepping.records;
  if (!run.stepped) return;
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
    run.stepValues[size_t(i)] = stepping.records[i].current;
    run.stepPositions[size_t(i)] = stepping.records[i].listPosition;
  }
}

// The value a curve plots of an axis' complex value: its real part, or the
// magnitude of an analog curve's value that has an imaginary part (an AC
// node voltage), kept within +-1e50 and above 0 on a logarithmic axis. A
// digital curve's Y is a state word and stays as it is.
double CG2DDraw::PlottedValue(const PlotCurve& curve, int axis, const double value[2]) {
  if (axis == 1 && curve.digital) return value[0];
  double v = value[1] != 0.0 ? std::hypot(value[0], value[1]) : value[0];
  v = std::clamp(v, -1e50, 1e50);
  if (!curve.linear[axis] && v <= 0.0) v = 1e-50;
  return v;
}

void CG2DDraw::PlottedPoint(const PlotCurve& c, double abscissa, double (&v)[2][2], double (&plotted)[2]) const {
  // A curve against F in a transient run (an FFT curve) stores its points
  // against time; one against T in an AC run against frequency.
  if ((currentAnalysis == kAnalysisTransient && c.marker[0] == 'F') ||
      (currentAnalysis == kAnalysisAc && c.marker[0] == 'T'))
    v[0][0] = abscissa, v[0][1] = 0.0;
  for (int axis = 0; axis < 2; ++axis) plotted[axis] = PlottedValue(c, axis, v[axis]);
  if (c.chartKind != 0)
    for (int part = 0; part < 2; ++part) plotted[part] = std::clamp(v[1][part], -1e50, 1e50);
}

double CG2DDraw::RunAbscissa() const {
  switch (currentAnalysis) {
    case kAnalysisTransient: return gEngine.SimTime;
    case kAnalysisAc: return gRunValues.acFrequency;
    default: return gRunValues.dcSweepValue;
  }
}

int CG2DDraw::StorePoint(int stepCount) {
  ++pointIndex;
  const bool keep = pointIndex == 0 || stepCount % displayEvery[currentAnalysis] == 0;
  const double x = RunAbscissa();
  // Every curve is evaluated before any stores the point: a point that
  // cannot be evaluated is stored by none, and the curves of a run that
  // ends there end together at its last point.
  pointValues_.resize(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    PlotCurve* c = curves[i].get();
    double (&v)[2][2] = pointValues_[i].v;
    v[0][0] = v[0][1] = v[1][0] = v[1][1] = 0.0;
    if (c->imports)
      for (int axis = 0; axis < 2; ++axis) c->imports->Interpolate(axis, x, axis == 1 && c->digital);
    // A spectrum records its operands now and gets its samples after the run.
    for (int axis = 0; axis < 2; ++axis) {
      if (int e = c->expr[axis].Evaluate(v[axis], axis == 1 ? c->dsp.get() : nullptr)) {
        ReportMessage("PtE", static_cast<void*>(nullptr), axis == 0 ? c->xText.c_str() : c->yText.c_str(), e);
        return kMsgReported;
      }
    }
  }
  for (size_t i = 0; i < curves.size(); ++i) {
    PlotCurve* c = curves[i].get();
    double (&v)[2][2] = pointValues_[i].v;
    const bool spectrum = c->dsp != nullptr;
    double plotted[2];
    PlottedPoint(*c, x, v, plotted);
    c->newestX = plotted[0];
    c->newestY = plotted[1];
    if (c->digital) {
      if (!NewDigitalState(*c)) continue;
    } else if (!keep) {
      continue;
    }
    if (!AppendSampleIndex(*c)) return kMsgReported;
    const int index = c->currentSample;
    // Each curve writes the X of its own sample: a digital difference curve
    // may hold fewer samples than the curves that share column 0.
    PutSample(c->column[0], index, c->column[0] != 0 ? plotted[0] : x);
    PutSample(c->column[1], index, plotted[1]);
    if (c->chartKind != 0) PutSample(0, index, x);
    // The form the curve does not plot, kept for a change of plot type.
    if (c->formColumns[0][1] >= 0) {
      const int* kept = c->formColumns[c->chartKind != 0 ? 0 : 1];
      if (c->chartKind != 0) {
        if (kept[0] != 0) PutSample(kept[0], index, PlottedValue(*c, 0, v[0]));
        PutSample(kept[1], index, PlottedValue(*c, 1, v[1]));
      } else {
        PutSample(kept[0], index, std::clamp(v[1][0], -1e50, 1e50));
        PutSample(kept[1], index, std::clamp(v[1][1], -1e50, 1e50));
      }
    }
    if (spectrum) continue;
    for (int axis = 0; axis < 2; ++axis) {
      const double value = plotted[axis];
      c->maxSeen[axis] = std::max(c->maxSeen[axis], value);
      c->minSeen[axis] = std::min(c->minSeen[axis], value);
      // An automatic axis beside a fixed one scales to the points the
      // fixed range shows.
      const double other = plotted[1 - axis];
      if (other >= std::min(c->low[1 - axis], c->high[1 - axis]) &&
          other <= std::max(c->low[1 - axis], c->high[1 - axis])) {
        c->restrictedMax[axis] = std::max(c->restrictedMax[axis], value);
        c->restrictedMin[axis] = std::min(c->restrictedMin[axis], value);
      }
    }
    if (runContext) DrawNewSegment(*runContext, *c, runCount - 1);
  }
  // Run Options Save: the point's state goes into the saved-run file.
  if (StateFileSaving())
    if (int e = WriteStateStep(x, stepCount)) return ReportMessage("dE", static_cast<void*>(this), e), kMsgReported;
  return 0;
}

AnalysisRunHost::SavedRunOptions CG2DDraw::SavedRun(int analysis) {
  SavedRunOptions o;
  o.path = SavedRunPath(analysis);
  o.saveEvery = saveEvery[std::clamp(analysis, 0, 2)];
  // A batch line's switches decide for its runs.
  switch (GetRunControl().batchMode) {
    case kBatchOff: break;
    case kBatchSave: o.mode = kRunSave; return o;
    case kBatchRetrieve: o.mode = kRunRetrieve; return o;
    default: return o;
  }
  // The probe's first run saves what its settings ask for; its rebuilds
  // replay it while the circuit is the one it saved.
  if (probe) {
    const int state = GetRunControl().probeState;
    o.mode = state == kProbeFirstRun ? kRunSave : state == kProbeRebuild ? kRunRetrieve : kRunNormal;
    o.saveKind = probe->wantedSave;
    o.probe = true;
    o.stale = o.mode == kRunRetrieve && IsStateFileStale(AnalysisCircuitChanged(analysis), documentPath_, o.path);
    return o;
  }
  if (circuit_) o.mode = int((Analysis().Limits(analysis).option >> 8) & 3) % 3;
  return o;
}

void CG2DDraw::SavedRunStarted(int analysis) { MarkAnalysisCircuitChanged(analysis, false); }

std::string CG2DDraw::StateFilePath() {
  std::string path = documentPath_;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".TOP";
}

std::string CG2DDraw::SavedRunPath(int analysis) const {
  // A SPICE text keeps its extension in the name (amp.ckt: amp_ckt.TSA).
  std::string path = documentPath_;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    if (documentText) path[dot] = '_';
    else path.resize(dot);
  }
  return path + "." + SavedRunKind(analysis);
}

bool CG2DDraw::FirstCurvePosition(CurvePosition* p) {
  auto first = std::find_if(curves.begin(), curves.end(), [](const auto& c) { return c->buildFlags & kCurvePlotted; });
  if (first == curves.end()) return false;
  PlotCurve& c = **first;
  double v[2][2] = {}, plotted[2];
  for (int axis = 0; axis < 2; ++axis)
    if (c.expr[axis].Evaluate(v[axis])) return false;
  PlottedPoint(c, RunAbscissa(), v, plotted);
  p->x = c.ValueToScaled(0, plotted[0]);
  p->y = c.ValueToScaled(1, plotted[1]);
  if (c.chartKind != 0) {
    // A chart's circle stands for its largest magnitude: 1 on a Smith
    // chart; on a polar chart the largest of the points shown, this one
    // among them, so that the circle grows with the run.
    double m = 1.0;
    if (c.chartKind == 1) {
      m = std::hypot(plotted[0], plotted[1]);
      if (c.currentSample >= 0) m = std::max(m, PolarMaxMagnitude(c));
      if (!(m > 0)) m = 1.0;
    }
    p->width = p->height = 2 * m;
    p->outside = std::fabs(p->x) > m;
  } else {
    double low = 0.0, high = 0.0;
    c.ScaledEnds(1, &low, &high);
    p->height = std::fabs(high - low);
    c.ScaledEnds(0, &low, &high);
    p->width = std::fabs(high - low);
    p->outside = p->x < std::min(low, high) || p->x > std::max(low, high);
  }
  p->value = plotted[1];
  p->range = std::fabs(c.high[1] - c.low[1]);
  return true;
}

int CG2DDraw::UpdateExpressionStates(int step) {
  int first = 0;
  auto keep = [&first](int code) { if (!first) first = code; };
  for (auto& c : curves)
    for (auto& e : c->expr) keep(e.UpdateState(step));
  keep(UpdateDeviceExpressionStates(step));
  return first;
}

void CG2DDraw::StopRunUpdates() {
  // Once per accepted point: the transient loop asks before every try, and
  // device formulas evaluated in a rejected try must not enter the history.
  if (pointIndex == updatedPoint_) return;
  updatedPoint_ = pointIndex;
  UpdateExpressionStates(0);
}

// A digital curve keeps the points where its state changes: the run's
// first point, then every change. A change at the X of the last point kept
// (a state settling at one instant) takes that point's place.
bool CG2DDraw::NewDigitalState(PlotCurve& c) {
  const int run = runCount - 1;
  if (run < 0 || size_t(run) >= c.runFirst.size() || c.runLast[size_t(run)] < c.runFirst[size_t(run)]) return true;
  const int last = c.currentSample;
  if (GetSample(c.column[1], last) == c.newestY) return false;
  if (GetSample(c.column[0], last) == c.newestX) c.runLast[size_t(run)] = --c.currentSample;
  return true;
}

// The state a digital curve holds at the end of a run is kept at the run's
// last point, so that the curve and its read-outs reach the run's end.
void CG2DDraw::KeepLastDigitalStates() {
  const int run = runCount - 1;
  for (auto& cp : curves) {
    PlotCurve& c = *cp;
    if (!c.digital || run < 0 || size_t(run) >= c.runFirst.size() || c.runLast[size_t(run)] < c.runFirst[size_t(run)])
      continue;
    if (GetSample(c.column[0], c.currentSample) == c.newestX || !AppendSampleIndex(c)) continue;
    PutSample(c.column[0], c.currentSample, c.newestX);
    PutSample(c.column[1], c.currentSample, c.newestY);
    c.maxSeen[0] = std::max(c.maxSeen[0], c.newestX);
    c.minSeen[0] = std::min(c.minSeen[0], c.newestX);
    if (runContext) DrawNewSegment(*runContext, c, run);
  }
}

void CG2DDraw::EndOfRun() {
  KeepLastDigitalStates();
  if (runEndHook) runEndHook();
  // The last point of a saved run is always in the file.
  if (int e = FlushStateStep()) ReportMessage("dE", static_cast<void*>(this), e);
  ReportExpressionErrors();
  ComputeFFT();
  PlaceCurveLabels();
}

// Digital difference curves keep a change of state only where it lasts at
// least the DIFD's resolution (its third operand); in batch mode every point
// where a difference curve found a difference is written to the batch log,
// at most 20 lines a run.
void CG2DDraw::ReportExpressionErrors() {
  constexpr int kMaxLines = 20;
  const size_t run = size_t(runCount - 1);
  int lines = 0;
  for (auto& cp : curves) {
    if (lines >= kMaxLines) break;
    PlotCurve& c = *cp;
    const CompiledExpression& y = c.expr[1];
    if (!(y.flags & kExprDifference) || runCount < 1 || run >= c.runFirst.size()) continue;
    if (c.digital) {
      double resolution = -1.0;
      for (const ExpressionToken *t = y.First(), *before = nullptr; t; before = t, t = NextItem(t))
        if (t->opCode == 127 && before && before->opCode == 7) resolution = before->value.re;
      if (resolution >= 0.0) CompactDifferenceCurve(c, run, resolution);
    }
    if (!platform::IsBatchLogOpen()) continue;
    char name[512];
    GetFileNameAndExt(name, documentPath_.c_str());
    for (int i = c.runFirst[run]; i <= c.runLast[run] && lines < kMaxLines; ++i) {
      const double value = GetSample(c.column[1], i);
      // A digital difference shows as X where its inputs differ.
      const bool differs = c.digital ? (int(value) & 7) == 4 : value == 1.0;
      if (!differs) continue;
      char line[1400];
      FormatC(line, sizeof line, "%s At %s = %g, %s generated an error.\n", name, c.xText.c_str(),
              GetSample(c.column[0], i), c.yText.c_str());
      platform::WriteBatchLogText(line);
      ++lines;
    }
  }
}

void CG2DDraw::CompactDifferenceCurve(PlotCurve& c, size_t run, double resolution) {
  const int first = c.runFirst[run], last = c.runLast[run];
  if (last < first) return;
  int write = first;
  for (int i = first + 1; i <= last; ++i) {
    const double x0 = GetSample(c.column[0], i - 1), y0 = GetSample(c.column[1], i - 1);
    const double x1 = GetSample(c.column[0], i), y1 = GetSample(c.column[1], i);
    if ((int(y0) & 7) == (int(y1) & 7) || std::fabs(x1 - x0) >= resolution || i == 1) {
      PutSample(c.column[0], write, x0);
      PutSample(c.column[1], write, y0);
      ++write;
    } else {
      samplesDropped = true;
    }
  }
  PutSample(c.column[0], write, GetSample(c.column[0], last));
  PutSample(c.column[1], write, GetSample(c.column[1], last));
  c.runLast[run] = c.currentSample = write;
}

void CG2DDraw::ApplyOptionsChange(bool itl4Raised, int retryStage) {
  if (!documentText) return;
  TextPage page(*documentText);
  if (itl4Raised) WriteOptions(page, {}, &gSimOptions.ITL4);
  if (retryStage == 1 || retryStage == 2) WriteOptions(page, {}, &gSimOptions.ITL1);
  if (retryStage == 2) {
    WriteOptions(page, {}, &gSimOptions.PIVREL);
    WriteOptions(page, {}, &gSimOptions.GMIN);
  }
  *documentText = page.Text();
  documentModified = true;
}

int CG2DDraw::FinishAnalysis(int code) {
  RunControlState& rc = GetRunControl();
  if (code == kMsgReported || rc.runErrorReported) {
    code = kMsgReported;
  } else if (code != 0 && code != kMsgStopped) {
    if (ReportEngineFailure(code) == code) ReportMessage("dE", static_cast<void*>(this), code);
    code = kMsgReported;
  }
  // The convergence report belongs to a run that failed; a converged run's
  // last solve may still hold the entries of its early iterations. A run
  // that failed before its run-end writer (an operating point that did not
  // converge) still heads its report with the title and limits it ran with.
  if (code != 0 && code != kMsgStopped && gEngine.FailureCount > 0) {
    if (numericOutput_ && !rc.dynamicDc) WriteNumericHeader();
    ReportConvergenceFailures();
  }
  // What ended the run follows what it computed.
  WriteRunEndNotes(code);
  // The designer hears that the run is over (not in a batch run).
  if (DrawsLive() && windowKind != kKindModelPlot && !probe) MessageBeepIfEnabled();
  WriteModelWarnings();
  // Results that could not all be written are no results: the run fails
  // with the system's reason, and the last complete output stays.
  if (int e = CloseNumericOutputFile()) {
    ReportMessage("dEM", static_cast<void*>(this), e, "File:", NumericOutputPath(currentAnalysis).c_str());
    code = kMsgReported;
  }
  // The digital warnings went to the numeric output; the user is told so.
  const std::string note = EndDigitalRun();
  if (!note.empty()) GetRunMonitor().ShowNote(note);
  rc.runActive = false;
  rc.liveRedraw = false;
  ClearRunningAnalysisStatus();
  if (!rc.dynamicDc && !GetStepping().optimising) EndStatusProgress();
  // The wait is over: the mode pane names the view's mode again (the meter's
  // going lays the panes out afresh, empty).
  ShowStatusModeText();
  rc.closeRequested = false;
  // A run that stored more points than a plot can show well is offered a
  // thinning (not for a model's characteristics or a quiet Dynamic DC run).
  if ((code == 0 || code == kMsgStopped) && !rc.dynamicDc && windowKind != kKindModelPlot && !GetStepping().optimising &&
      CheckDataPointCount(*this))
    RedrawWindow();
  // The circuit's window shows where the run ended, with its parts' values.
  if (CDraw* doc = GetUiState().analysis.docView) {
    if (auto* schematic = dynamic_cast<CCirDraw*>(doc); schematic && (code == 0 || code == kMsgStopped))
      schematic->CollectPartValues();
    doc->Refresh(kRedrawWhole);
  }
  gRunValues.pollRunKeys = nullptr;
  gRunValues.numericOutput = nullptr;
  gRunValues.isSteppingTarget = nullptr;
  CloseStateFile();
  series = CaptureRunSeries(temperatures_, monteCarloCases_);
  EndStepping();
  EndMonteCarlo();
  reportWhen_.reset();
  InstallStepRunValues(false);
  if (rebuiltDuringRun_ && rebuildCircuit) {
    // The circuit goes back to the values it is written with.
    rebuiltDuringRun_ = false;
    rebuildCircuit();
    InstallRunExpressionContext(circuit_, currentAnalysis);
    for (auto& c : curves) CompileCurveExpressions(*c);
  }
  RemoveRunExpressionContext();
  if (runContext) {
    // The run's drawing context goes; the plot is scaled to what the run
    // produced and drawn whole.
    ReleaseDrawDC(*runContext);
    delete runContext;
    runContext = nullptr;
    if (code == 0 || code == kMsgStopped) {
      RescaleIfNeeded(true);
      if (HasPlotData() && !cursorMode && !probe) CDraw::SetEditMode(kModeScale);
    } else if (!HasPlotData()) {
      RedrawWindow();
    }
    if (closeAfterRun && frame) {
      closeAfterRun = false;
      frame->PostMessage(platform::WM_CLOSE);
    }
  }
  // The Watch window shows the values the run ended with.
  if (!rc.dynamicDc) RefreshWatchWindow();
  return code;
}

void CG2DDraw::ReduceDataPoints(int n) {
  n = std::abs(n);
  if (n <= 1) return;
  // A digital curve keeps only its changes of state, each of which counts:
  // it is not thinned (and has an X column of its own).
  std::vector<PlotCurve*> thinned;
  for (auto& c : curves)
    if (!c->digital) thinned.push_back(c.get());
  auto keptByRuns = [&](const PlotCurve& c, int i) {
    for (int r = 0; r < runCount && size_t(r) < c.runFirst.size(); ++r)
      if (c.runFirst[size_t(r)] == i || c.runLast[size_t(r)] == i) return true;
    return false;
  };
  // The thinned curves share the sample index of column 0, so column 0 is
  // thinned by the same rule as they are and keeps their length.
  int last = -1;
  for (PlotCurve* c : thinned) last = std::max(last, c->currentSample);
  if (last <= 2 * runCount) return;
  int kept = 0;
  for (int i = 0; i <= last; ++i) {
    bool keep = i % n == 0;
    for (PlotCurve* c : thinned)
      if (keptByRuns(*c, i)) keep = true;
    if (!keep) continue;
    for (PlotCurve* c : thinned) {
      if (i > c->currentSample) continue;
      if (c->column[0] != 0) PutSample(c->column[0], kept, GetSample(c->column[0], i));
      PutSample(c->column[1], kept, GetSample(c->column[1], i));
    }
    PutSample(0, kept, GetSample(0, i));
    for (PlotCurve* c : thinned)
      for (int r = 0; r < runCount && size_t(r) < c->runFirst.size(); ++r) {
        if (c->runFirst[size_t(r)] == i) c->runFirst[size_t(r)] = kept;
        if (c->runLast[size_t(r)] == i) c->runLast[size_t(r)] = kept;
      }
    ++kept;
  }
  for (PlotCurve* c : thinned) {
    c->currentSample = kept - 1;
    c->maxSeen[1] = -1e200;
    c->minSeen[1] = 1e200;
    for (int i = 0; i < kept; ++i) {
      const double y = GetSample(c->column[1], i);
      c->maxSeen[1] = std::max(c->maxSeen[1], y);
      c->minSeen[1] = std::min(c->minSeen[1], y);
    }
  }
}

}  // namespace kv
