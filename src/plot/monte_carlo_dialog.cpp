/*
 * Lets the user edit the Monte Carlo record of one analysis. OpenMonteCarloOptions picks the view
 * and the present analysis and runs the dialog modally; OnInitDialog copies the record into the
 * controls, and OnOK copies the controls back and tells the document. The code here writes nothing
 * to the record before OnOK. OnCommand can put a performance function call into the condition text
 * in the meantime.
 */
#include "plot/monte_carlo_dialog.h"

#include "circuit/analysis_records.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/performance_sheet.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kDialogTemplate = 17145;
constexpr UINT kRunsEdit = 17146, kGauss = 17147, kUniform = 17148, kWorstCase = 17149, kReportWhen = 17150;
constexpr UINT kGet = 17152, kOn = 17153, kOff = 17154;
constexpr size_t kRunsTextMax = 13;

// Cuts blanks and tabs from both ends. A text of nothing else returns early, because substr throws
// on the npos position.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

CMonteCarloOptionsDlg::CMonteCarloOptionsDlg(CG2DDraw& view, int analysis, CWnd* parent)
    : CDialog2(kDialogTemplate, nullptr, parent), view_(view), analysis_(analysis) {}

bool CMonteCarloOptionsDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  const MonteCarloOptions& mc = view_.Analysis().monteCarlo[analysis_];
  SetDlgItemText(kRunsEdit, mc.runs);
  SetDlgItemText(kReportWhen, mc.performance);
  // The mask drops the other bits, so the On bit kept in the same word does not spoil the match.
  switch (int(mc.word & kMonteCarloDistribution)) {
    case kDistributionGauss: CheckDlgButton(kGauss, 1); break;
    case kDistributionUniform: CheckDlgButton(kUniform, 1); break;
    case kDistributionWorstCase: CheckDlgButton(kWorstCase, 1); break;
    default: break;  // none chosen yet
  }
  CheckRadioButton(kOn, kOff, (mc.word & kMonteCarloOn) ? kOn : kOff);
  if (GetUiState().promptsOn) promptBar.AttachToDialog(this);
  return true;
}

bool CMonteCarloOptionsDlg::OnSetCursor(CWnd* window, UINT, UINT) {
  if (promptBar.IsWindow() && promptBar.IsWindowVisible() && window && window != this)
    promptBar.ShowPrompt(UINT(HelpIdFromControl(this, window)));
  return false;
}

// "Get": the call chosen replaces the selection of "Report When".
bool CMonteCarloOptionsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kGet && HIWORD(wParam) == BN_CLICKED) {
    std::string call;
    if (EditPerformanceFunction(&call))
      if (CControl* edit = GetDlgItem(kReportWhen)) {
        edit->ReplaceSel(call);
        edit->SetFocus();
      }
    // The click counts as handled even when no call was chosen, so the base class does not get it.
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void CMonteCarloOptionsDlg::OnOK() {
  CircuitAnalysisState& state = view_.Analysis();
  MonteCarloOptions& mc = state.monteCarlo[analysis_];
  std::string runs = GetDlgItemText(kRunsEdit);
  // The cut comes before the trimming, so leading blanks use up part of the 13 characters.
  if (runs.size() > kRunsTextMax) runs.resize(kRunsTextMax);
  mc.runs = Trim(runs);
  mc.performance = GetDlgItemText(kReportWhen);
  // A chosen distribution replaces the whole word (On is set again below).
  if (IsDlgButtonChecked(kGauss)) mc.word = kDistributionGauss;
  else if (IsDlgButtonChecked(kUniform)) mc.word = kDistributionUniform;
  else if (IsDlgButtonChecked(kWorstCase)) mc.word = kDistributionWorstCase;
  if (IsDlgButtonChecked(kOn)) {
    mc.word |= kMonteCarloOn;
    // Monte Carlo and stepping never run together.
    for (StepParam& s : state.steps[analysis_]) s.flags &= ~kStepOn;
  } else {
    mc.word &= ~kMonteCarloOn;
  }
  if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
  CDialog2::OnOK();
}

void OpenMonteCarloOptions() {
  CG2DDraw* view = AnalysisPlotView();
  const int analysis = GetUiState().analysis.currentAnalysis;
  // The dialog indexes monteCarlo and steps with this number unchecked, so values outside 0 to 2
  // stop here.
  if (!view || analysis < 0 || analysis > 2) return;
  CloseAnalysisLimitsDialog();
  CMonteCarloOptionsDlg dialog(*view, analysis, GetMainMDIFrame());
  dialog.DoModal();
}

}  // namespace kv
