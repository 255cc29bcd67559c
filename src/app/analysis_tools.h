// The main window's commands of the analysis tools beside the Limits
// dialog: Stepping (F11), Monte Carlo Options, and what comes with them.
#pragma once

namespace kv {

namespace platform {
class CMenu;
}
class CMainFrame;

// Maps the tools' commands and their update rules on the main window.
void MapAnalysisToolCommands(CMainFrame& frame);

// The Windows menu's popups of plot windows (3D, performance, Monte Carlo):
// a popup opening gets one Show/Hide entry per window of its kind after its
// Add and Delete items (false when `popup` is none of them).
bool BuildPlotWindowPopup(platform::CMenu& popup);
// After the Windows menu's items took their state: each plot-window popup
// greyed while a run goes or waits paused, or when its kind cannot be added
// and has no window.
void GreyPlotWindowPopups(platform::CMenu& windows);

}  // namespace kv
