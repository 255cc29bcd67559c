#include "plot/plot_page.h"

#include <cstdio>

#include "core/c_locale.h"
#include "plot/analysis_plot_view.h"
#include "plot/performance_sheet.h"

namespace kv {

using namespace kv::platform;

bool CPlotPage::ListsTemperatures() const {
  return series && series->temperatureStepping &&
         (series->parameterStepping || series->monteCarlo || alwaysListTemperatures);
}

void CPlotPage::FillTemperatureCombo(int temperatureIndex) {
  CControl* combo = GetDlgItem(kPlotPageTemperature);
  if (!combo || !ListsTemperatures() || !runs) return;
  combo->ResetContent();
  if (offerAll) combo->SetItemData(combo->AddString("All"), kRunSelectAll);
  const int g = GetRunCount(*series);
  for (int run = 0, k = 0; run < runs->runCount && size_t(run) < runs->runTable.size(); run += g, ++k) {
    char text[40];
    FormatC(text, sizeof text, "%g", runs->runTable[size_t(run)].temperature);
    combo->SetItemData(combo->AddString(text), k);
  }
  int position = temperatureIndex == kRunSelectAll && offerAll ? 0 : temperatureIndex + (offerAll ? 1 : 0);
  if (position < 0 || position >= combo->GetCount()) position = offerAll ? 1 : 0;
  combo->SetCurSel(position);
}

void CPlotPage::GetTemperatureSelection(RunSelection& request) {
  CControl* combo = GetDlgItem(kPlotPageTemperature);
  if (!combo || !ListsTemperatures()) {
    request.temperatureIndex = 0;
    return;
  }
  const int at = combo->GetCurSel();
  request.temperatureIndex = at < 0 ? -1 : int(combo->GetItemData(at));
}

void CPlotPage::EnableTemperatureControls(bool hide) {
  const bool on = series && series->temperatureStepping && !hide;
  EnableDlgItem(kPlotPageTemperatureGroup, on);
  EnableDlgItem(kPlotPageTemperature, on);
  ShowDlgItem(kPlotPageTemperatureGroup, !hide);
  ShowDlgItem(kPlotPageTemperature, !hide);
}

void CPlotPage::InitTitle() {
  savedTitle_ = title ? *title : std::string();
  savedAuto_ = auto_ = autoTitle ? *autoTitle : true;
  if (auto_) UpdateAutoTitle();
  else SetDlgItemText(kPlotPageTitle, savedTitle_);
  CheckDlgButton(kPlotPageAutoTitle, auto_ ? 1 : 0);
  if (CControl* edit = GetDlgItem(kPlotPageTitle)) edit->ModifyStyle(auto_ ? 0 : ES_READONLY, auto_ ? ES_READONLY : 0);
}

void CPlotPage::SaveTitle() {
  if (autoTitle) *autoTitle = auto_;
  if (title) {
    *title = GetDlgItemText(kPlotPageTitle);
    if (title->size() > 99) title->resize(99);
  }
}

void CPlotPage::RestoreTitle() {
  if (autoTitle) *autoTitle = savedAuto_;
  if (title) *title = savedTitle_;
}

void CPlotPage::ShowExpression(const RunSelection& request) {
  loading_ = true;
  if (GetDlgItemText(kPlotPageExpression) != request.expression) {
    SetDlgItemText(kPlotPageExpression, request.expression);
    if (CControl* edit = GetDlgItem(kPlotPageExpression)) edit->SetEditSel(0, -1);
  }
  loading_ = false;
}

void CPlotPage::OnGetExpression() {
  std::string call;
  if (!EditPerformanceFunction(&call)) return;
  if (CControl* edit = GetDlgItem(kPlotPageExpression)) {
    edit->ReplaceSel(call);
    edit->SetFocus();
  }
  SetModified(true);
}

std::string CPlotPage::ExpressionText() const { return GetDlgItemText(kPlotPageExpression); }

bool CPlotPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kPlotPageAutoTitle && code == BN_CLICKED) {
    auto_ = IsDlgButtonChecked(kPlotPageAutoTitle) != 0;
    if (auto_) UpdateAutoTitle();
    if (CControl* edit = GetDlgItem(kPlotPageTitle)) edit->ModifyStyle(auto_ ? 0 : ES_READONLY, auto_ ? ES_READONLY : 0);
    SetModified(true);
    return true;
  }
  if (id == kPlotPageExpression && (code == EN_CHANGE || code == EN_KILLFOCUS) && !loading_) {
    if (code == EN_CHANGE) SetModified(true);
    OnExpressionEdited();
  }
  if (id == kPlotPageGet && code == BN_CLICKED) {
    OnGetExpression();
    return true;
  }
  if (id == kPlotPageTemperature && code == CBN_SELCHANGE) {
    if (auto_) UpdateAutoTitle();
    SetModified(true);
  }
  if (id == kPlotPageTitle && code == EN_CHANGE && !loading_) SetModified(true);
  return CPropertyPage2::OnCommand(wParam, lParam);
}

}  // namespace kv
