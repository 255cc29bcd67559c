#include "ui/ui_state.h"

#include <algorithm>
#include <vector>

namespace kv {

namespace {
std::vector<int*>& KeptSheetPages() {
  static std::vector<int*> pages;
  return pages;
}
}  // namespace

void KeepSheetPage(int* page) {
  auto& pages = KeptSheetPages();
  if (page && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
}

UiState& GetUiState() {
  static UiState state;
  return state;
}

void ResetUiState() {
  GetUiState() = UiState();
  GetRunControl() = RunControlState();
  GetPreferences() = Preferences();
  for (int* page : KeptSheetPages()) *page = 0;
}

bool IsAnalysisActive() {
  const UiState& s = GetUiState();
  return s.analysis.currentAnalysis != -1 && s.analysis.docFrame && s.analysis.plotFrame && !s.dynamicDC;
}

}  // namespace kv
