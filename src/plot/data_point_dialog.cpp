/*
 * Lets the user thin stored curves to every Nth point, on command or when a run has stored very
 * many. One dialog class serves both layouts, and `dialogId` decides which controls it fills and
 * reads. The dialog itself thins nothing: OnOK leaves the answers in the view's per-analysis
 * settings or in `displayEveryN`, and after DoModal the calling function passes the number to
 * ReduceDataPoints.
 */
#include "plot/data_point_dialog.h"
#include "core/preferences.h"

#include <algorithm>
#include <cstdio>

#include "analysis/transient_run.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kSaveEveryBox = 18701, kDisplayEveryBox = 18702, kNowButton = 18703, kRunTimeButton = 18704;
constexpr UINT kCountText = 802, kDontWarn = 112;
constexpr int kWarningPoints = 1000000;
constexpr const char* kChoices[] = {"1st",  "2nd",  "3rd",   "4th",   "5th",   "6th",   "7th",
                                    "8th",  "9th",  "10th",  "15th",  "20th",  "30th",  "40th",
                                    "50th", "100th", "200th", "300th", "400th", "500th", "1000th"};

// A value as its ordinal: the first entry beginning with it, else the text.
void ShowOrdinal(CControl* box, int n) {
  // A layout without this control is passed over.
  if (!box) return;
  char text[32];
  FormatOrdinal(text, n);
  for (int i = 0; i < box->GetCount(); ++i)
    if (box->GetItemText(i).rfind(text, 0) == 0) {
      box->SetCurSel(i);
      return;
    }
  // A number missing from the list, such as 12, is shown as typed text, which ReadLeadingNumber
  // can read back.
  box->SetWindowText(text);
}

bool HasDigitalCurve(const CG2DDraw& view) {
  for (const auto& c : view.curves)
    if (c->digital) return true;
  return false;
}

}  // namespace

int ReadLeadingNumber(const std::string& text) {
  long long n = 0;
  // Capping at 2^30 after each digit keeps both the next multiplication and the final int in
  // range. "100th" goes 1, 10, 100 and stops at the "t"; a text starting with a blank gives 0.
  for (size_t i = 0; i < text.size() && i < 50 && text[i] >= '0' && text[i] <= '9'; ++i)
    n = std::min<long long>(n * 10 + (text[i] - '0'), 1LL << 30);
  return int(n);
}

CDataPointDlg::CDataPointDlg(CG2DDraw& view, UINT id, const std::string& messageText)
    : CDialog2(id, nullptr, GetMainMDIFrame()), dialogId(id), view_(view), messageText_(messageText) {}

bool CDataPointDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  // The lists must be filled before ShowOrdinal searches them for the entry to select.
  for (UINT id : {kDisplayEveryBox, kSaveEveryBox})
    if (CControl* box = GetDlgItem(id))
      for (const char* choice : kChoices) box->AddString(choice);
  const int analysis = std::clamp(view_.currentAnalysis, 0, 2);
  if (dialogId == kDataPointDialog) {
    const bool data = view_.HasPlotData();
    // Without stored data there is nothing to thin now, so the run-time choice is preset and "Now"
    // is disabled.
    CheckRadioButton(kNowButton, kRunTimeButton, data ? kNowButton : kRunTimeButton);
    EnableDlgItem(kNowButton, data);
    ShowOrdinal(GetDlgItem(kDisplayEveryBox), view_.displayEvery[analysis]);
    ShowOrdinal(GetDlgItem(kSaveEveryBox), view_.saveEvery[analysis]);
  } else {
    SetDlgItemText(kCountText, messageText_);
    ShowOrdinal(GetDlgItem(kDisplayEveryBox), displayEveryN);
    // The box says "don't warn", so it shows the preference inverted; OnOK inverts it back.
    CheckDlgButton(kDontWarn, GetPreferences().excessiveDataPointsWarning ? 0 : 1);
  }
  UpdateControls();
  return true;
}

void CDataPointDlg::UpdateControls() {
  if (dialogId != kDataPointDialog) return;
  EnableDlgItem(kSaveEveryBox, !IsDlgButtonChecked(kNowButton));
  EnableDlgItem(kDisplayEveryBox, !HasDigitalCurve(view_));
}

bool CDataPointDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == kNowButton || id == kRunTimeButton)) {
    // Both radio buttons change which boxes are enabled; other commands go to the base class.
    UpdateControls();
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void CDataPointDlg::OnOK() {
  const int display = ReadLeadingNumber(GetDlgItemText(kDisplayEveryBox));
  if (dialogId == kDataPointDialog) {
    const int analysis = std::clamp(view_.currentAnalysis, 0, 2);
    // Written even when "Now" is chosen: OnReduceDataPoints takes its factor from here and then
    // puts the old value back.
    view_.displayEvery[analysis] = display;
    view_.saveEvery[analysis] = ReadLeadingNumber(GetDlgItemText(kSaveEveryBox));
    reduceNow = IsDlgButtonChecked(kNowButton) != 0;
  } else {
    displayEveryN = display;
    GetPreferences().excessiveDataPointsWarning = !IsDlgButtonChecked(kDontWarn);
  }
  CDialog2::OnOK();
}

int OnReduceDataPoints() {
  CG2DDraw* view = AnalysisPlotView();
  const int analysis = GetUiState().analysis.currentAnalysis;
  if (!view || analysis < 0 || analysis > 2) return -1;
  // The dialog picks its settings by the view's own analysis number, so that must match the one
  // used here.
  view->currentAnalysis = analysis;
  // Saved before the dialog opens, since OnOK overwrites it.
  const int displayBefore = view->displayEvery[analysis];
  CDataPointDlg dialog(*view, kDataPointDialog, "");
  if (dialog.DoModal() != IDOK) return 0;
  if (dialog.reduceNow) {
    // "Now" thins what is stored once; later runs keep their own setting.
    view->ReduceDataPoints(view->displayEvery[analysis]);
    // Only "Display every" is restored; a changed "Save every" stays.
    view->displayEvery[analysis] = displayBefore;
    view->RedrawWindow();
  }
  return 0;
}

bool CheckDataPointCount(CG2DDraw& view) {
  if (GetRunControl().batchMode || GetUiState().walkthroughPlaying) return false;
  int sum = 0, largest = 0;
  // A digital curve holds its changes of state, which are never thinned.
  for (const auto& c : view.curves) {
    if (c->digital) continue;
    sum += std::max(c->currentSample, 0);
    largest = std::max(largest, c->currentSample);
  }
  // The largest curve decides, while the message shows the sum: two curves of 600,000 points give
  // no warning.
  if (!GetPreferences().excessiveDataPointsWarning || largest <= kWarningPoints) return false;
  char text[80];
  std::snprintf(text, sizeof text, "There are %d data points.", sum);
  CDataPointDlg warning(view, kDataPointWarning, text);
  // The division rounds down: 2,500,000 points propose 2, while 1,500,000 propose 1, which thins
  // nothing unless the user picks a larger number.
  warning.displayEveryN = largest / kWarningPoints;
  if (warning.DoModal() != IDOK || warning.displayEveryN <= 1) return false;
  view.ReduceDataPoints(warning.displayEveryN);
  return true;
}

}  // namespace kv
