/*
 * Edits the DSP settings of one analysis in place. Opening the dialog shows the stored texts, with
 * computed defaults for empty ones; OK writes the fields back to the referenced state and then
 * notifies the plot. DspParametersEnabled guards the entry, since only analyses 0 and 1 are
 * offered.
 */
#include "plot/dsp_dialog.h"

#include <string>

#include "circuit/analysis_records.h"
#include "core/message_texts.h"
#include "platform/dialog.h"
#include "plot/analysis_window.h"
#include "ui/dialog_bases.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kDspDialog = 17142;
constexpr UINT kUpperLabel = 101, kLowerLabel = 102, kOnRadio = 113, kOffRadio = 114, kUpperEdit = 115,
               kLowerEdit = 116, kPointsEdit = 117;
constexpr int kUpperTimeText = 10151;  // 10151-10154: the labels of the two limits, transient then AC
constexpr size_t kFieldCapacity = 19;

std::string Trimmed(std::string text) {
  const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  // Cut after trimming, so leading blanks do not use up the 19 characters. A text of blanks only
  // becomes empty, which brings the default back at the next opening.
  if (text.size() > kFieldCapacity) text.resize(kFieldCapacity);
  return text;
}

class CDspParamsDlg : public CDialog2 {
 public:
  CDspParamsDlg(CircuitAnalysisState& state, int analysis, CWnd* parent)
      : CDialog2(kDspDialog, nullptr, parent), state_(state), analysis_(analysis) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // Analysis 0 uses texts 10151 and 10152, the other 10153 and 10154.
    const int labels = kUpperTimeText + (analysis_ == 0 ? 0 : 2);
    SetDlgItemText(kUpperLabel, LoadStringText(labels));
    SetDlgItemText(kLowerLabel, LoadStringText(labels + 1));
    const DspSettings& d = state_.dsp[analysis_];
    std::string upper, lower, points;
    DspDefaultTexts(state_, analysis_, &upper, &lower, &points);
    // A default shown here is an ordinary text to OnOK, which stores it as the field's own value.
    SetDlgItemText(kUpperEdit, d.max.empty() ? upper : d.max);
    // The AC grid starts at 0 Hz.
    SetDlgItemText(kLowerEdit, analysis_ == 1 ? "0" : d.min.empty() ? lower : d.min);
    GetDlgItem(kLowerEdit)->EnableWindow(analysis_ == 0);
    SetDlgItemText(kPointsEdit, d.points.empty() ? points : d.points);
    CheckRadioButton(kOnRadio, kOffRadio, d.on ? kOnRadio : kOffRadio);
    return true;
  }

  void OnOK() override {
    DspSettings& d = state_.dsp[analysis_];
    d.max = Trimmed(GetDlgItemText(kUpperEdit));
    // For AC the "0" is only displayed; the stored lower limit keeps its earlier text.
    if (analysis_ == 0) d.min = Trimmed(GetDlgItemText(kLowerEdit));
    d.points = Trimmed(GetDlgItemText(kPointsEdit));
    d.on = IsDlgButtonChecked(kOnRadio) != 0;
    // Comes after the assignments, so the plot finds the new settings.
    if (CDraw* plot = GetUiState().analysis.plotView) plot->OnDocumentChanged();
    CDialog2::OnOK();
  }

 private:
  CircuitAnalysisState& state_;
  int analysis_;
};

}  // namespace

bool DspParametersEnabled() {
  const int a = GetUiState().analysis.currentAnalysis;
  return AnalysisPlotView() && (a == 0 || (a == 1 && !GetUiState().dynamicDC));
}

int RunDspParametersDialog() {
  CG2DDraw* view = AnalysisPlotView();
  if (!view || !DspParametersEnabled()) return IDCANCEL;
  CDspParamsDlg dialog(view->Analysis(), view->currentAnalysis, GetMainMDIFrame());
  return dialog.DoModal();
}

}  // namespace kv
