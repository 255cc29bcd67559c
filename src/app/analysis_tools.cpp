/*
 * Connects the analysis tools' menu commands to their dialogs and windows, pairing the commands
 * with update rules that decide when they are enabled. One table drives the 3D, performance and
 * histogram popups: it recognises a popup by its first two command ids, numbers its Show/Hide
 * entries and supplies the Delete dialog's title. An entry's id minus its kind's firstEntry is the
 * window's index in that kind's list, so the popup builder and the mapped handlers must keep the
 * same numbering.
 */
#include "app/analysis_tools.h"

#include "analysis/run_control.h"
#include "app/main_frame.h"
#include "app/monte_carlo_reload.h"
#include "plot/analysis_window.h"
#include "plot/data_point_dialog.h"
#include "plot/graph3d_window.h"
#include "plot/histogram_window.h"
#include "plot/monte_carlo_dialog.h"
#include "plot/optimize_dialog.h"
#include "plot/performance_window.h"
#include "plot/state_variables_dialog.h"
#include "ui/ui_state.h"
#include "plot/stepping_dialog.h"
#include "plot/watch_window.h"
#include "platform/menu.h"
#include "ui/circuit_text_view.h"
#include "ui/plot_window_list.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kCmdStepping = 18100, kCmdMonteCarloOptions = 17145, kCmdStateVariables = 5400,
               kCmdReduceDataPoints = 18700, kCmdLoadMonteCarloFile = 17106;

// A tool that edits what a run reads waits while a run is on or paused.
bool AnalysisIdle() {
  const RunControlState& rc = GetRunControl();
  // A true result also guarantees a plot view, which the Add Histogram rule relies on when it
  // dereferences AnalysisPlotView() straight after this test.
  return AnalysisPlotView() != nullptr && !rc.runActive && !rc.pauseWaiting;
}

// The popups of plot windows: their Add and Delete commands, the first id of
// their Show/Hide entries and the Delete dialog's title.
struct PlotWindowMenu {
  PlotWindowKind kind;
  UINT add, remove, firstEntry;
  const char* deleteTitle;
};
// The rows must stand in the numeric order of PlotWindowKind, because the Add Histogram rule
// indexes the table by kind instead of searching it.
constexpr PlotWindowMenu kPlotWindowMenus[kPlotWindowKinds] = {
    {PlotWindowKind::k3D, kCmdAdd3DWindow, kCmdDelete3DWindows, 14603, "Delete 3D Window"},
    {PlotWindowKind::kPerformance, 14570, 14572, 14573, "Delete Performance Window"},
    {PlotWindowKind::kHistogram, kCmdAddHistogram, kCmdDeleteHistograms, 17371, "Delete Monte Carlo Window"},
};

// Whether windows of a kind can be added to the current analysis: 3D and
// performance windows need runs over temperatures, stepped values or Monte
// Carlo cases, histograms need Monte Carlo on.
bool KindAvailable(PlotWindowKind kind) {
  if (kind == PlotWindowKind::kPerformance) return PerformanceWindowsAvailable();
  if (kind == PlotWindowKind::k3D) return Graph3DWindowsAvailable();
  if (kind != PlotWindowKind::kHistogram) return false;
  CG2DDraw* view = AnalysisPlotView();
  const int analysis = GetUiState().analysis.currentAnalysis;
  // The range test comes before the lookup because currentAnalysis is negative when no analysis is
  // current.
  return view && analysis >= 0 && analysis < 3 && (view->Analysis().monteCarlo[analysis].word & kMonteCarloOn);
}

const PlotWindowMenu* MenuOf(const CMenu& popup) {
  if (popup.GetMenuItemCount() < 2) return nullptr;
  for (const PlotWindowMenu& m : kPlotWindowMenus)
    if (popup.GetMenuItemID(0) == int(m.add) && popup.GetMenuItemID(1) == int(m.remove)) return &m;
  return nullptr;
}

}  // namespace

// Rebuilds the entries on each call: everything after Add and Delete is dropped first, so opening
// the popup twice does not list a window twice.
bool BuildPlotWindowPopup(CMenu& popup) {
  const PlotWindowMenu* m = MenuOf(popup);
  if (!m) return false;
  while (popup.GetMenuItemCount() > 2) popup.RemoveMenu(2, MF_BYPOSITION);
  const PlotWindowList& list = PlotWindows(m->kind);
  if (!list.Empty()) popup.AppendMenu(MF_SEPARATOR);
  // Ids follow list positions: the third histogram gets 17371 + 2 = 17373, and its handler
  // subtracts 17371 to reach index 2 again. The cap keeps the ids inside the range mapped for the
  // kind.
  for (int i = 0; i < list.Count() && i < kMaxPlotWindows; ++i) {
    const CMDIFrame& f = *list.frames[size_t(i)];
    AppendShowHideItem(popup, m->firstEntry + UINT(i), f.GetTitle(), PlotWindowShown(f));
  }
  return true;
}

void GreyPlotWindowPopups(CMenu& windows) {
  const RunControlState& rc = GetRunControl();
  for (int i = 0; i < windows.GetMenuItemCount(); ++i) {
    CMenu* popup = windows.GetSubMenu(i);
    const PlotWindowMenu* m = popup ? MenuOf(*popup) : nullptr;
    if (!m) continue;
    // A run greys the popup in any case. Otherwise one existing window keeps it open even if its
    // kind can no longer be added, so that window can still be shown, hidden or deleted.
    const bool grey = rc.runActive || rc.pauseWaiting || (!KindAvailable(m->kind) && PlotWindows(m->kind).Empty());
    // A popup has no command id of its own, so it is addressed by position.
    windows.EnableMenuItem(UINT(i), MF_BYPOSITION | (grey ? MF_GRAYED : MF_ENABLED));
  }
}

void MapAnalysisToolCommands(CMainFrame& frame) {
  frame.MapCommand(kCmdOptimize, [](UINT) { RunOptimizeDialog(); });
  frame.MapUpdate(kCmdOptimize, [](CCmdUI& ui) { ui.Enable(OptimizeEnabled()); });
  frame.MapCommand(kCmdStepping, [](UINT) { OpenSteppingDialog(); });
  frame.MapUpdate(kCmdStepping, [](CCmdUI& ui) { ui.Enable(AnalysisIdle()); });
  frame.MapCommand(kCmdMonteCarloOptions, [](UINT) { OpenMonteCarloOptions(); });
  frame.MapUpdate(kCmdMonteCarloOptions, [](CCmdUI& ui) { ui.Enable(AnalysisIdle()); });
  frame.MapCommand(kCmdAddHistogram, [](UINT) { AddMonteCarloWindow(); });
  frame.MapUpdate(kCmdAddHistogram, [](CCmdUI& ui) {
    const PlotWindowMenu& m = kPlotWindowMenus[int(PlotWindowKind::kHistogram)];
    // AnalysisIdle() has to stay first: the short circuit keeps HasPlotData() from being called on
    // a null view.
    ui.Enable(AnalysisIdle() && AnalysisPlotView()->HasPlotData() && PlotWindows(m.kind).Count() < kMaxPlotWindows &&
              KindAvailable(m.kind));
  });
  frame.MapCommand(kCmdAdd3DWindow, [](UINT) { Add3DWindow(); });
  frame.MapUpdate(kCmdAdd3DWindow, [](CCmdUI& ui) {
    ui.Enable(AnalysisIdle() && PlotWindows(PlotWindowKind::k3D).Count() < kMaxPlotWindows && Graph3DWindowsAvailable());
  });
  frame.MapCommand(kCmdAddPerformanceWindow, [](UINT) { AddPerformanceWindow(); });
  frame.MapUpdate(kCmdAddPerformanceWindow, [](CCmdUI& ui) {
    ui.Enable(AnalysisIdle() && PlotWindows(PlotWindowKind::kPerformance).Count() < kMaxPlotWindows &&
              PerformanceWindowsAvailable());
  });
  // The handlers keep references to m and list after this function returns. That holds because m
  // is a row of the constant table and PlotWindows returns a reference to the list, not a copy; a
  // local copy of either would dangle.
  for (const PlotWindowMenu& m : kPlotWindowMenus) {
    PlotWindowList& list = PlotWindows(m.kind);
    frame.MapCommand(m.remove, [&m, &list](UINT) { DeletePlotWindowsDialog(list, m.deleteTitle); });
    frame.MapUpdate(m.remove, [&list](CCmdUI& ui) { ui.Enable(!list.Empty()); });
    frame.MapCommandRange(m.firstEntry, m.firstEntry + kMaxPlotWindows - 1,
                          [&m, &list](UINT id) { SelectPlotWindow(list, int(id - m.firstEntry)); });
    // Ids beyond the present windows stay disabled: with two windows, offsets 0 and 1 pass and
    // offset 2 fails 2 < 2.
    frame.MapUpdateRange(m.firstEntry, m.firstEntry + kMaxPlotWindows - 1,
                         [&list, &m](CCmdUI& ui) { ui.Enable(int(ui.m_nID - m.firstEntry) < list.Count()); });
  }
  // File > Load MC File, like File > New: not while an analysis holds the
  // windows.
  frame.MapCommand(kCmdLoadMonteCarloFile, [&frame](UINT) { OnLoadMonteCarloFile(&frame); });
  frame.MapUpdate(kCmdLoadMonteCarloFile,
                  [](CCmdUI& ui) { ui.Enable(!IsAnalysisActive() && !GetUiState().digitalPathWindow); });
  frame.MapCommand(kCmdReduceDataPoints, [](UINT) { OnReduceDataPoints(); });
  // AnalysisIdle() does not look at Dynamic DC, so that state is tested separately.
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
