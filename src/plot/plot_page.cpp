/*
 * Fills the combos of a plot page from the runs of a series and turns the user's choices back into
 * a run request. Each entry carries its index or parameter code as item data, so reading a choice
 * does not depend on the entry's place or text. A page sets its series, runs and title pointers
 * first, fills the combos, and later reads them into a RunSelection. The title is edited in the
 * control and reaches the owner's string only on saving, while loading_ marks text set by the
 * program so that it does not count as an edit.
 */
#include "plot/plot_page.h"

#include <cstdio>

#include "core/c_locale.h"
#include "plot/analysis_plot_view.h"
#include "plot/performance_sheet.h"

namespace kv {

using namespace kv::platform;

// Filling and reading the temperature combo both ask this, so they agree on when its entries
// count. Temperature stepping alone gives no list unless alwaysListTemperatures is set; the
// request then gets index 0.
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
  // One temperature covers g consecutive runs, so the first run of each block supplies the text.
  // With 12 runs and g = 4, runs 0, 4 and 8 become entries with data 0, 1 and 2.
  for (int run = 0, k = 0; run < runs->runCount && size_t(run) < runs->runTable.size(); run += g, ++k) {
    char text[40];
    FormatC(text, sizeof text, "%g", runs->runTable[size_t(run)].temperature);
    combo->SetItemData(combo->AddString(text), k);
  }
  // "All" takes position 0 and moves the rest down by one: index 2 stands at position 3 with "All"
  // offered, at 2 without.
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
  // -1 means that nothing is chosen, which differs from the 0 given when the temperatures are not
  // listed.
  request.temperatureIndex = at < 0 ? -1 : int(combo->GetItemData(at));
}

void CPlotPage::EnableTemperatureControls(bool hide) {
  // Depends on temperature stepping alone, not on ListsTemperatures, so the controls can be
  // enabled while the combo is left unfilled.
  const bool on = series && series->temperatureStepping && !hide;
  EnableDlgItem(kPlotPageTemperatureGroup, on);
  EnableDlgItem(kPlotPageTemperature, on);
  ShowDlgItem(kPlotPageTemperatureGroup, !hide);
  ShowDlgItem(kPlotPageTemperature, !hide);
}

namespace {

// A stepped value as the runs hold it: a list's text, else "%g".
std::string SlotValueText(const RunSeriesSlot& slot, const RunInfo& run, int k) {
  const int position = run.stepPositions[size_t(k)];
  // A list entry keeps its own text; a position outside the list falls back to the number the run
  // holds.
  if (slot.list && position >= 0 && size_t(position) < slot.listTexts.size()) return slot.listTexts[size_t(position)];
  char text[40];
  FormatC(text, sizeof text, "%g", run.stepValues[size_t(k)]);
  return text;
}

// Chooses the entry of an index ("All" first when offered); a position
// that no longer exists chooses the first real entry.
void SelectIndex(CControl* combo, int index, bool offerAll) {
  int position = index == kRunSelectAll && offerAll ? 0 : index + (offerAll ? 1 : 0);
  if (position < 0 || position >= combo->GetCount()) position = offerAll && combo->GetCount() > 1 ? 1 : 0;
  combo->SetCurSel(position);
}

int SelectedData(const CControl* combo) {
  const int at = combo ? combo->GetCurSel() : -1;
  return at < 0 ? -1 : int(combo->GetItemData(at));
}

}  // namespace

void CPlotPage::FillParameterCombo(int xCode) {
  CControl* combo = GetDlgItem(kPlotPageXAxis);
  if (!combo || !series) return;
  // Taken before ResetContent, which loses the selection.
  const int before = combo->GetCurSel();
  combo->ResetContent();
  if (series->temperatureStepping) combo->SetItemData(combo->AddString("Temperature"), kRunParamTemperature);
  if (series->monteCarlo) combo->SetItemData(combo->AddString("Case"), kRunParamCase);
  if (series->parameterStepping)
    for (int i = 0; i < slotCount && i < kRunSlots; ++i)
      if (series->slots[size_t(i)].enabled)
        combo->SetItemData(combo->AddString(series->slots[size_t(i)].longName), kRunParamSlot + i);
  int chosen = -1;
  for (int i = 0; i < combo->GetCount(); ++i)
    if (int(combo->GetItemData(i)) == xCode) chosen = i;
  // The fallback is a position, not a code: if the entries have changed, the same place may now
  // name another parameter.
  if (chosen < 0) chosen = before >= 0 && before < combo->GetCount() ? before : 0;
  combo->SetCurSel(chosen);
}

int CPlotPage::SelectedXCode() const { return SelectedData(GetDlgItem(kPlotPageXAxis)); }

void CPlotPage::FillSteppedValueCombos(const RunSelection& request) {
  FillTemperatureCombo(request.temperatureIndex);
  if (!series || !runs) return;
  for (int i = 0; i < slotCount && i < kRunSlots; ++i) {
    const RunSeriesSlot& slot = series->slots[size_t(i)];
    CControl* combo = GetDlgItem(kPlotPageSlotCombo + UINT(i));
    if (!combo || !slot.enabled || !series->parameterStepping) continue;
    SetDlgItemText(kPlotPageSlotLabel + UINT(i), slot.longName);
    combo->ResetContent();
    if (offerAll) combo->SetItemData(combo->AddString("All"), kRunSelectAll);
    // Value j of slot i is read from run j * stride. With a stride of 3, value 2 comes from run 6;
    // the loop ends early where the run table is shorter than the slot's count.
    const int stride = CountSteppedRuns(*series, i);
    for (int j = 0; j < slot.count && j * stride < runs->runCount && size_t(j * stride) < runs->runTable.size(); ++j)
      combo->SetItemData(combo->AddString(SlotValueText(slot, runs->runTable[size_t(j * stride)], i)), j);
    SelectIndex(combo, request.stepIndex[size_t(i)], offerAll);
  }
  // Monte Carlo borrows the first slot's label and combo, replacing whatever the loop above put
  // there. Cases read from 1 but are stored from 0, so "1" carries data 0.
  if (series->monteCarlo)
    if (CControl* combo = GetDlgItem(kPlotPageSlotCombo)) {
      SetDlgItemText(kPlotPageSlotLabel, "Case");
      combo->ResetContent();
      if (offerAll) combo->SetItemData(combo->AddString("All"), kRunSelectAll);
      for (int j = 0; j < series->caseCount; ++j) combo->SetItemData(combo->AddString(std::to_string(j + 1)), j);
      SelectIndex(combo, request.caseIndex, offerAll);
    }
}

void CPlotPage::ShowSteppedCombos(bool hideAll, int xCode) {
  if (!series) return;
  // Stepped together, every slot runs along the axis one of them is on.
  const bool slotsAlongX = series->simultaneous && xCode >= kRunParamSlot && xCode < kRunParamSlot + kRunSlots;
  for (int i = 0; i < slotCount && i < kRunSlots; ++i) {
    const bool enabled = series->parameterStepping && series->slots[size_t(i)].enabled;
    const bool shown = !hideAll && (enabled || (series->monteCarlo && i == 0));
    // Under Monte Carlo only the first combo can be used, and only while neither the case nor a
    // slot is on the axis. Otherwise a slot's combo is greyed when that slot is on the axis, or
    // when all slots step together along it.
    const bool on = !hideAll && (series->monteCarlo ? i == 0 && xCode < kRunParamSlot && xCode != kRunParamCase
                                                    : xCode != kRunParamSlot + i && !slotsAlongX);
    for (UINT id : {kPlotPageSlotLabel + UINT(i), kPlotPageSlotCombo + UINT(i)}) {
      ShowDlgItem(id, shown);
      EnableDlgItem(id, shown && on);
    }
  }
  const bool temperature = series->temperatureStepping && xCode != kRunParamTemperature && !hideAll;
  EnableDlgItem(kPlotPageTemperatureGroup, temperature);
  EnableDlgItem(kPlotPageTemperature, temperature);
}

// Slots that are not stepped get index 0, while those beyond slotCount keep what the request held.
// The X-axis parameter is left alone.
bool CPlotPage::ReadSelections(RunSelection& request) {
  const RunSelection before = request;
  GetTemperatureSelection(request);
  request.caseIndex = series && series->monteCarlo ? SelectedData(GetDlgItem(kPlotPageSlotCombo)) : 0;
  for (int i = 0; i < slotCount && i < kRunSlots; ++i) {
    const bool enabled = series && series->parameterStepping && series->slots[size_t(i)].enabled;
    request.stepIndex[size_t(i)] = enabled ? SelectedData(GetDlgItem(kPlotPageSlotCombo + UINT(i))) : 0;
  }
  return request.temperatureIndex != before.temperatureIndex || request.caseIndex != before.caseIndex ||
         request.stepIndex != before.stepIndex;
}

bool CPlotPage::ApplyParameterSelection(RunSelection& request) {
  const RunSelection before = request;
  const int x = SelectedXCode();
  // Without a chosen entry the request keeps its previous axis.
  if (x >= 0) request.xAxisParam = x;
  ReadSelections(request);
  // Must follow ReadSelections, which would otherwise put the combo's index back. Clearing before
  // the comparison also keeps a choice in the axis parameter's own combo from counting as a
  // change.
  if (request.xAxisParam == kRunParamTemperature) request.temperatureIndex = 0;
  else if (request.xAxisParam == kRunParamCase) request.caseIndex = 0;
  else if (request.xAxisParam >= kRunParamSlot && request.xAxisParam < kRunParamSlot + kRunSlots)
    request.stepIndex[size_t(request.xAxisParam - kRunParamSlot)] = 0;
  return request.xAxisParam != before.xAxisParam || request.temperatureIndex != before.temperatureIndex ||
         request.caseIndex != before.caseIndex || request.stepIndex != before.stepIndex;
}

void CPlotPage::InitTitle() {
  // These copies are what RestoreTitle puts back, so InitTitle has to run before it, with the
  // title pointers already set.
  savedTitle_ = title ? *title : std::string();
  savedAuto_ = auto_ = autoTitle ? *autoTitle : true;
  if (auto_) UpdateAutoTitle();
  else SetDlgItemText(kPlotPageTitle, savedTitle_);
  CheckDlgButton(kPlotPageAutoTitle, auto_ ? 1 : 0);
  if (CControl* edit = GetDlgItem(kPlotPageTitle)) edit->ModifyStyle(auto_ ? 0 : unsigned(ES_READONLY), auto_ ? unsigned(ES_READONLY) : 0);
}

void CPlotPage::SaveTitle() {
  if (autoTitle) *autoTitle = auto_;
  if (title) {
    *title = GetDlgItemText(kPlotPageTitle);
    // The owner's title holds at most 99 characters; the rest is cut off.
    if (title->size() > 99) title->resize(99);
  }
}

void CPlotPage::RestoreTitle() {
  if (autoTitle) *autoTitle = savedAuto_;
  if (title) *title = savedTitle_;
}

void CPlotPage::ShowExpression(const RunSelection& request) {
  loading_ = true;
  // Equal text is not set again, which leaves the caret and selection where the user has them.
  if (GetDlgItemText(kPlotPageExpression) != request.expression) {
    SetDlgItemText(kPlotPageExpression, request.expression);
    if (CControl* edit = GetDlgItem(kPlotPageExpression)) edit->SetEditSel(0, -1);
  }
  loading_ = false;
}

void CPlotPage::OnGetExpression() {
  std::string call;
  // Leaves the expression and the modified state untouched when no call is returned.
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
    // Switching Auto off leaves the last automatic title in the edit, now writable, as a start for
    // the user's own.
    if (CControl* edit = GetDlgItem(kPlotPageTitle)) edit->ModifyStyle(auto_ ? 0 : unsigned(ES_READONLY), auto_ ? unsigned(ES_READONLY) : 0);
    SetModified(true);
    return true;
  }
  // Losing the focus has the expression handled again but does not mark the page modified. There
  // is no return here, so the base class still sees the message.
  if (id == kPlotPageExpression && (code == EN_CHANGE || code == EN_KILLFOCUS) && !loading_) {
    if (code == EN_CHANGE) SetModified(true);
    OnExpressionEdited();
  }
  if (id == kPlotPageGet && code == BN_CLICKED) {
    OnGetExpression();
    return true;
  }
  if (id == kPlotPageTemperature && code == CBN_SELCHANGE) {
    // The automatic title is built again because it may name the chosen temperature.
    if (auto_) UpdateAutoTitle();
    SetModified(true);
  }
  if (id == kPlotPageTitle && code == EN_CHANGE && !loading_) SetModified(true);
  return CPropertyPage2::OnCommand(wParam, lParam);
}

}  // namespace kv
