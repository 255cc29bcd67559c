// Process-wide state that the frame, view and dialog bases read: the
// analysis context, the dialog counters and a few flags of windows built
// elsewhere; the run flags are the run drivers' own (GetRunControl). A test
// resets both with ResetUiState.
#pragma once

#include "core/preferences.h"
#include "core/run_state.h"

namespace kv::platform {
class CWnd;
}

namespace kv {

class CDraw;
class CMDIFrame;
struct ComponentDef;

struct AnalysisContext {
  int currentAnalysis = -1;  // -1 none, 0 transient, 1 AC, 2 DC
  int analysisValue = -1;    // the expression variable ANALYSIS
  CDraw* docView = nullptr;
  CMDIFrame* docFrame = nullptr;
  CMDIFrame* plotFrame = nullptr;
  CDraw* plotView = nullptr;
  bool probeMode = false;    // the analysis plot view is in Probe mode
};

struct UiState {
  AnalysisContext analysis;
  int modalDepth = 0;                          // open modal program dialogs and sheets
  platform::CWnd* currentDialog = nullptr;     // the dialog or sheet that initialised last
  platform::CWnd* activeModeless = nullptr;    // the one modeless dialog the filter serves
  bool walkthroughPlaying = false;
  platform::CWnd* digitalPathWindow = nullptr; // open digital path window, or null
  platform::CWnd* limitsDialog = nullptr;      // open Analysis Limits dialog, or null
  bool dynamicDC = false;                      // the main frame's Dynamic DC mode
  bool promptsOn = true;                       // the status bar is shown
  int busyCounter = 0;                         // raised while a file is opened by kind
  ComponentDef* placingComponent = nullptr;    // chosen for placing (Component menu, palettes), or none
  bool helpBar = true;                         // the "Help Bar" setting: dialogs show their prompt line
  bool editingAttributes = false;              // the component attribute dialog is open
};

UiState& GetUiState();
// Also forgets what dialogs and sheets kept between openings (see
// ForgetLastRun).
void ResetUiState();

// True while an analysis mode is set with its windows present and Dynamic DC off.
bool IsAnalysisActive();
// True while a run is in progress and not paused.
inline bool RunInProgress() {
  return GetRunControl().runActive && !GetRunControl().pauseWaiting;
}

}  // namespace kv
