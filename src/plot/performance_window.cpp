/*
 * Plots measured quantities of the analysis's stored runs and manages the windows that show them.
 * CreatePerformanceWindow ties a new frame's view to the analysis view and copies its look. The
 * view's definitions then go through CPMDraw::PrepareData, which measures them into groups of
 * points and turns the points into curves, ranges, scales and a title. Adding a default definition
 * and refreshing after new runs both use that same rebuild. Frames live on the heap, stand in the
 * performance window list, and delete themselves when their window is destroyed.
 */
#include "plot/layout_print.h"
#include "plot/performance_window.h"

#include <algorithm>
#include <memory>

#include "analysis/run_control.h"
#include "core/messages.h"
#include "core/preferences.h"
#include "plot/analysis_window.h"
#include "plot/performance_sheet.h"
#include "plot/plot_color_page.h"
#include "platform/window_class.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/plot_window_list.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// A paused run counts as busy too, so the properties, numeric output and new windows wait until it
// has ended.
bool RunBusy() {
  const RunControlState& rc = GetRunControl();
  return rc.runActive || rc.pauseWaiting;
}

// One kind of stepping is enough. Without any there is nothing to vary from run to run, and
// PrepareData leaves the plot without curves.
bool HasSeveralRuns(const RunSeries& s) { return s.temperatureStepping || s.parameterStepping || s.monteCarlo; }

}  // namespace

// Returns a copy, so a caller may destroy windows while walking the result, although PostNcDestroy
// takes each one off the list itself. The cast relies on this list holding CPMFrame objects, which
// is what CreatePerformanceWindow adds.
std::vector<CPMFrame*> PerformanceWindows() {
  std::vector<CPMFrame*> windows;
  for (CMDIFrame* f : PlotWindows(PlotWindowKind::kPerformance).frames) windows.push_back(static_cast<CPMFrame*>(f));
  return windows;
}

// ---------------------------------------------------------------- CPMDraw --

CPMDraw::CPMDraw() {
  windowKind = kKindPerformancePlot;
  MapLayoutPrintCommands(*this);
  MapCommand(kCmdNumericOutput, [this](UINT) { WriteNumericOutput(); });
  MapUpdate(kCmdNumericOutput, [this](CCmdUI& ui) { ui.Enable(NumericOutputEnabled()); });
}

CPMDraw::~CPMDraw() { ClearPlotData(); }

void CPMDraw::AddDefaultCurve() {
  PerfPlotDef d;
  d.Init(int(defs.size()), analysisView ? analysisView->series : RunSeries{}, FormatCurrentPerformanceCall());
  // The id is chosen against the definitions already in defs, before this one joins them;
  // PrepareData uses it as the curve's key.
  d.aliasId = NextAliasId(defs);
  defs.push_back(std::move(d));
  PrepareData();
}

std::string CPMDraw::GetTitle() const {
  if (defs.empty() || !analysisView) return "Blank";
  const PerfPlotDef& d = defs[0];
  const RunSeries& s = analysisView->series;
  std::string text = d.request.expression + " vs " + GetParameterName(s, d.request.xAxisParam);
  if (analysisView->runCount > 0) {
    // RecordGroupRun gets a copy of the first run's entry, which keeps the analysis's run table as
    // it was.
    RunInfo entry = analysisView->runTable[0];
    RecordGroupRun(*analysisView, d.request, entry);
    text += FormatCurveRunText(s, d.request, entry, analysisView->runTable, analysisView->runCount, true);
  }
  return text;
}

std::string CPMDraw::CaptionText() const { return autoTitle ? GetTitle() : title; }

void CPMDraw::UpdateFrameTitle() { SetFrameTitle("Performance:" + title); }

// Rebuilds the plot from nothing. One curve is made per definition, in the same order, so defs[k],
// curves[k] and groups[g].curves[k] belong together. The result is 0 when there is nothing to
// measure or when room for the samples cannot be had.
int CPMDraw::PrepareData() {
  ClearPlotData();
  groups.clear();
  const bool measurable =
      analysisView && !analysisView->curves.empty() && HasSeveralRuns(analysisView->series) && !defs.empty();
  if (measurable) groups = PreparePerformanceData(*analysisView, defs, this);
  // With nothing measured the title and window are still brought up to date, so the old curves do
  // not stay on the screen.
  if (groups.empty()) {
    if (autoTitle) title = GetTitle();
    UpdateFrameTitle();
    if (IsWindow()) RedrawWindow();
    return 0;
  }
  const RunSeries& s = analysisView->series;
  for (size_t k = 0; k < defs.size(); ++k) {
    const PerfPlotDef& d = defs[k];
    auto curve = std::make_unique<PlotCurve>();
    PlotCurve& c = *curve;
    c.hidden = d.hidden;
    // The plot number is held to 1 to 9: 0 becomes 1 and 12 becomes 9.
    c.plotGroup = std::clamp(d.plotNum, 1, 9);
    c.key = d.aliasId;
    c.rowIndex = int(k);
    c.buildFlags = kCurvePlotted;
    c.colorIndex = d.lineColour;
    c.textColorIndex = d.textColour != d.lineColour ? d.textColour : -1;
    c.penWidth = std::max(d.lineWidth, 1);
    c.linePattern = d.linePattern;
    c.xText = GetParameterName(s, d.request.xAxisParam);
    c.yText = d.request.expression;
    // X: a stepped slot's own scale (logarithmic when it steps by a
    // factor), else linear; Y: the measured curve's.
    const int x = d.request.xAxisParam;
    int linearX = 1;
    // The slot number counts from kRunParamSlot, so x equal to kRunParamSlot reads slots[0].
    // Parameters outside the slots stay linear.
    if (x >= kRunParamSlot && x < kRunParamSlot + kRunSlots) linearX = s.slots[size_t(x - kRunParamSlot)].logarithmic ? 0 : 1;
    // When the measured curve is not found, curve 0 lends its Y scale; it exists because the test
    // above required a curve.
    const int reference = std::max(d.request.FindWaveformCurve(*analysisView), 0);
    // A negative setting in the definition means automatic; 0 or more overrides the scale found
    // above.
    c.linear[0] = d.linear[0] >= 0 ? d.linear[0] : linearX;
    c.linear[1] = d.linear[1] >= 0 ? d.linear[1] : analysisView->curves[size_t(reference)]->linear[1];
    for (int axis = 0; axis < 2; ++axis) {
      c.valueFormat[axis] = d.valueFormat[axis];
      c.scaleFormat[axis] = d.scaleFormat[axis];
      if (d.autoScale[axis]) {
        c.ResetAxisRange(axis, autoScaleGrids);
      } else {
        c.scaleMode[axis] = kScaleFixed;
        c.low[axis] = d.rangeMin[axis];
        c.high[axis] = d.rangeMax[axis];
        c.span[axis] = c.high[axis] - c.low[axis];
      }
      // The extremes start inverted so that the first sample replaces both: after a single y of 3,
      // largest and smallest are both 3.
      c.maxSeen[axis] = -1e200;
      c.minSeen[axis] = 1e200;
      c.grid[axis] = d.autoScale[axis] ? c.grid[axis] : d.rangeGrid[axis];
      c.boldGrid[axis] = d.rangeBold[axis];
    }
    curves.push_back(std::move(curve));
  }
  plottedCount = int(curves.size());
  if (!AllocateWaveformStore(int(groups.size()), std::clamp(analysisView->currentAnalysis, 0, 2))) return 0;
  // Each group is one run of every curve; a bad point is not drawn.
  for (size_t g = 0; g < groups.size(); ++g) {
    CANDraw::RecordRunInfo(groups[g].fixed.temperature, groups[g].fixed.number, 0.0);
    // Run g of this plot stands for group g and carries the parameter values that the group holds
    // fixed.
    runTable[g] = groups[g].fixed;
    for (size_t k = 0; k < defs.size(); ++k) {
      PlotCurve& c = *curves[k];
      for (const PerfPoint& p : groups[g].curves[k]) {
        if (p.bad) continue;
        if (p.run < 0 && c.currentSample >= 0) continue;  // the placeholder of a curve already drawn
        // currentSample is the index of the curve's last sample, below 0 while it has none, so it
        // must be advanced before the two values are stored at it.
        if (!AppendSampleIndex(c)) return 0;
        PutSample(c.column[0], c.currentSample, p.x);
        PutSample(c.column[1], c.currentSample, p.y);
        const double v[2] = {p.x, p.y};
        for (int axis = 0; axis < 2; ++axis) {
          c.maxSeen[axis] = std::max(c.maxSeen[axis], v[axis]);
          c.minSeen[axis] = std::min(c.minSeen[axis], v[axis]);
        }
      }
    }
  }
  // A curve whose every point failed still has one to scale by.
  for (auto& cp : curves)
    if (cp->currentSample < 0 && AppendSampleIndex(*cp)) {
      // X is a small positive number rather than 0, which a logarithmic axis could not place.
      PutSample(cp->column[0], cp->currentSample, 1e-5);
      PutSample(cp->column[1], cp->currentSample, 0.0);
      cp->maxSeen[0] = cp->minSeen[0] = 1e-5;
      cp->maxSeen[1] = cp->minSeen[1] = 0.0;
    }
  // Plot group numbers close their gaps, in the definitions too: a sheet
  // opened on the window shows each plot in the graph it is drawn in.
  ArrangePlotGroups();
  for (size_t k = 0; k < defs.size(); ++k) defs[k].plotNum = curves[k]->plotGroup;
  TakeDataRanges();
  MergeGroupRanges();
  ComputeScales();
  ResetCursors();
  UpdateObjectAnchors();
  if (autoTitle) title = GetTitle();
  UpdateFrameTitle();
  if (IsWindow()) RedrawWindow();
  return int(curves.size());
}

void CPMDraw::ShowProperties() {
  if (RunBusy()) return;
  ShowPerfProperties(*this, 1);
}

void CPMDraw::OnLButtonDblClk(UINT flags, CPoint p) {
  if (RunningUnpaused()) return;
  if (HitTestObject(p)) {
    EditObjectAt(flags, p);
    return;
  }
  ShowProperties();
}

bool CPMDraw::NumericOutputEnabled() const { return IsAnalysisActive() && !RunBusy() && !curves.empty() && analysisView; }

void CPMDraw::WriteNumericOutput() {
  if (!NumericOutputEnabled()) return;
  std::string folder = analysisView->NumericOutputPath(analysisView->currentAnalysis);
  const size_t slash = folder.find_last_of("/\\");
  // For "out/amp.txt" the folder is "out"; a path without a separator gives an empty folder.
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  const std::string path = PerformanceOutputPath(*analysisView, title, folder);
  if (int code = WritePerformanceNumericOutput(*analysisView, defs, title, path)) {
    ReportMessage("dEM", static_cast<void*>(this), code, "File:", path.c_str());
    return;
  }
  if (CMDIFrame* f = OpenFileOfKind(path, kDocSpiceText)) f->ActivateMaximized();
}

// --------------------------------------------------------------- CPMFrame --

CPMFrame::CPMFrame() {
  windowKind = kKindPerformancePlot;
  view = &view_;
  view_.frame = this;
}

// This body runs before view_ and the base class are destroyed, so the base destructor finds no
// pointer to a dead view.
CPMFrame::~CPMFrame() { view = nullptr; }

int CPMFrame::OnCreate() {
  if (CMDIFrame::OnCreate() != 0) return -1;
  view_.SetEditMode(kModeSelect);
  return 0;
}

void CPMFrame::OnClose() {
  PlotWindowList& list = PlotWindows(PlotWindowKind::kPerformance);
  // A listed window that is showing goes to SelectPlotWindow instead of being closed, so its
  // definitions live on. Otherwise the normal close goes ahead.
  for (int i = 0; i < list.Count(); ++i)
    if (list.frames[size_t(i)] == this && PlotWindowShown(*this)) return SelectPlotWindow(list, i);
  CMDIFrame::OnClose();
}

void CPMFrame::OnDestroy() {
  // The placement has to be read while the window still exists.
  GetWindowPlacement(&savedPlacement);
  CMDIFrame::OnDestroy();
}

void CPMFrame::PostNcDestroy() {
  // The entry leaves the list before the object dies, so the list keeps no dangling pointer.
  // Because the frame deletes itself, it must come from new and must not be touched after its
  // window is destroyed.
  PlotWindows(PlotWindowKind::kPerformance).Remove(this);
  delete this;
}

// ------------------------------------------------------------ the commands --

bool PerformanceWindowsAvailable() {
  CG2DDraw* view = AnalysisPlotView();
  return view && view->runCount > 0 && !view->curves.empty() && HasSeveralRuns(view->series);
}

CPMFrame* CreatePerformanceWindow(CG2DDraw& analysis) {
  if (PlotWindows(PlotWindowKind::kPerformance).Count() >= kMaxPlotWindows) return nullptr;
  static bool registered = false;
  if (!registered) {
    WindowClass cls;
    cls.name = "Performance";
    cls.style = 11;
    RegisterWindowClass(cls);
    registered = true;
  }
  auto* frame = new CPMFrame;
  CPMDraw& view = *frame->View();
  // The view holds a bare pointer, so the analysis view has to stay alive for as long as this
  // window measures from it.
  view.analysisView = &analysis;
  // The look of the analysis's plot.
  std::copy(std::begin(analysis.optionWord), std::end(analysis.optionWord), std::begin(view.optionWord));
  view.plotBackColor = analysis.plotBackColor;
  view.gridColor = analysis.gridColor;
  view.boldColor = analysis.boldColor;
  view.textColor = analysis.textColor;
  view.backColor = analysis.backColor;
  view.plotFont = analysis.plotFont;
  view.autoScaleGrids = analysis.autoScaleGrids;
  if (!frame->CreateFrame("Performance", "")) {
    delete frame;
    return nullptr;
  }
  // The frame is listed only once its window exists; a failed creation leaves no entry behind.
  PlotWindows(PlotWindowKind::kPerformance).Add(frame);
  return frame;
}

void AddPerformanceWindow() {
  CG2DDraw* analysis = AnalysisPlotView();
  if (!analysis || RunBusy()) return;
  CPMFrame* frame = CreatePerformanceWindow(*analysis);
  if (!frame) return;
  CPMDraw& view = *frame->View();
  // The stored performance defaults replace the look copied from the analysis, and are set before
  // AddDefaultCurve prepares the first plot.
  TakeDefaultPlotLook(view, false);
  view.sameYScales = GetPreferences().pfmSameYScales != 0;
  view.staticGrids = GetPreferences().pfmStaticGrids != 0;
  view.AddDefaultCurve();
  frame->ActivateMaximized();
  // When the sheet is not accepted the new window goes again, and the frame pointer is dead after
  // this call.
  if (!ShowPerfProperties(view, 2)) frame->DestroyWindow();
}

void RefreshPerformanceWindows() {
  for (CPMFrame* f : PerformanceWindows()) f->View()->PrepareData();
}

void ClosePerformanceWindows() {
  for (CPMFrame* f : PerformanceWindows())
    if (f->IsWindow()) f->DestroyWindow();
}

}  // namespace kv
