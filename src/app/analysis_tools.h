// The main window's commands of the analysis tools beside the Limits
// dialog: Stepping (F11), Monte Carlo Options, and what comes with them.
#pragma once

namespace kv {

class CMainFrame;

// Maps the tools' commands and their update rules on the main window.
void MapAnalysisToolCommands(CMainFrame& frame);

}  // namespace kv
