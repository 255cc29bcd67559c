/*
 * Keeps one UI state for the process, built on first use; a reset assigns over it, so references
 * already taken stay valid.
 */
#include "ui/ui_state.h"

#include "core/run_memory.h"

namespace kv {

UiState& GetUiState() {
  static UiState state;
  return state;
}

void ResetUiState() {
  GetUiState() = UiState();
  GetRunControl() = RunControlState();
  GetPreferences() = Preferences();
  ForgetLastRun();
}

bool IsAnalysisActive() {
  const UiState& s = GetUiState();
  return s.analysis.currentAnalysis != -1 && s.analysis.docFrame && s.analysis.plotFrame && !s.dynamicDC;
}

}  // namespace kv
