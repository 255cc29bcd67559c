#include "app/analysis_tools.h"

#include "analysis/run_control.h"
#include "app/main_frame.h"
#include "app/monte_carlo_reload.h"
#include "plot/analysis_window.h"
#include "plot/data_point_dialog.h"
#include "plot/histogram_window.h"
#include "plot/monte_carlo_dialog.h"
#include "plot/state_variables_dialog.h"
#include "ui/ui_state.h"
#include "plot/stepping_dialog.h"
#include "plot/watch_window.h"
#include "ui/circuit_text_view.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kCmdStepping = 18100, kCmdMonteCarloOptions = 17145, kCmdStateVariables = 5400,
               kCmdReduceDataPoints = 18700, kCmdLoadMonteCarloFile = 17106;

// A tool that edits what a run reads waits while a run is on or paused.
bool AnalysisIdle() {
  const RunControlState& rc = GetRunControl();
  return AnalysisPlotView() != nullptr && !rc.runActive && !rc.pauseWaiting;
}

}  // namespace

void MapAnalysisToolCommands(CMainFrame& frame) {
  frame.MapCommand(kCmdStepping, [](UINT) { OpenSteppingDialog(); });
  frame.MapUpdate(kCmdStepping, [](CCmdUI& ui) { ui.Enable(AnalysisIdle()); });
  frame.MapCommand(kCmdMonteCarloOptions, [](UINT) { OpenMonteCarloOptions(); });
  frame.MapUpdate(kCmdMonteCarloOptions, [](CCmdUI& ui) { ui.Enable(AnalysisIdle()); });
  frame.MapCommand(kCmdAddHistogram, [](UINT) { AddMonteCarloWindow(); });
  frame.MapUpdate(kCmdAddHistogram, [](CCmdUI& ui) { ui.Enable(AnalysisIdle()); });
  frame.MapCommand(kCmdDeleteHistograms, [](UINT) { DeleteHistogramWindows(); });
  frame.MapUpdate(kCmdDeleteHistograms, [](CCmdUI& ui) { ui.Enable(AnalysisIdle() && !HistogramWindows().empty()); });
  // File > Load MC File, like File > New: not while an analysis holds the
  // windows.
  frame.MapCommand(kCmdLoadMonteCarloFile, [&frame](UINT) { OnLoadMonteCarloFile(&frame); });
  frame.MapUpdate(kCmdLoadMonteCarloFile,
                  [](CCmdUI& ui) { ui.Enable(!IsAnalysisActive() && !GetUiState().digitalPathWindow); });
  frame.MapCommand(kCmdReduceDataPoints, [](UINT) { OnReduceDataPoints(); });
  frame.MapUpdate(kCmdReduceDataPoints, [](CCmdUI& ui) { ui.Enable(AnalysisIdle() && !GetRunControl().dynamicDc); });
  // The editor shows the run state between runs, outside Dynamic DC.
  frame.MapCommand(kCmdStateVariables, [](UINT) { OpenStateVariablesEditor(); });
  frame.MapUpdate(kCmdStateVariables, [](CCmdUI& ui) {
    ui.Enable(AnalysisIdle() && !GetRunControl().dynamicDc && CStateVariablesDlg::RowCount() > 0);
    ui.SetCheck(StateVariablesEditor() != nullptr);
  });
  // Watch (Ctrl+W), Breakpoints (Alt+F9) and Animate Options: on the
  // current analysis, also while a run is paused.
  auto current = [] { return AnalysisPlotView() != nullptr && GetUiState().analysis.currentAnalysis >= 0; };
  frame.MapCommand(kCmdWatch, [](UINT) { OpenWatchWindow(); });
  frame.MapUpdate(kCmdWatch, [current](CCmdUI& ui) {
    ui.Enable(current());
    ui.SetCheck(WatchWindow() != nullptr);
  });
  frame.MapCommand(kCmdBreakpoints, [](UINT) { RunBreakpointsDialog(); });
  frame.MapUpdate(kCmdBreakpoints, [current](CCmdUI& ui) { ui.Enable(current()); });
  frame.MapCommand(kCmdAnimateOptions, [](UINT) { RunAnimateOptionsDialog(); });
  frame.MapUpdate(kCmdAnimateOptions, [current](CCmdUI& ui) { ui.Enable(current() && !GetUiState().analysis.probeMode); });
}

}  // namespace kv
