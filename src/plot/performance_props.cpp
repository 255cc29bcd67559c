// The performance plot's Properties sheet: the Plot page lists the plots of
// the window (Add copies the one chosen, Delete removes it while another
// stays), and edits each plot's call, the run parameter along X, whether it
// is shown and its plot group. The temperature, case and stepped-value
// choices are common to every plot of the window, and "All" (one curve per
// value) stands in one combo at most. OK and Apply hand the plots to the
// window, which measures them again; Cancel puts back what the sheet
// opened with, an Apply before it undone too.
#include <algorithm>
#include <set>

#include "plot/analysis_window.h"
#include "plot/performance_window.h"
#include "plot/plot_page.h"
#include "ui/dialog_bases.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPlotTemplate = 15712;
enum : UINT { kPlotList = 20202, kShow = 20203, kPlotGroup = 20204, kAdd = 15715, kDelete = 15716 };

CPoint& SavedPlace() {
  static CPoint p{-1, -1};
  return p;
}
int& RememberedPage() {
  static int page = 0;
  return page;
}

class CPMPlotPage : public CPlotPage {
 public:
  CPMPlotPage(CPMDraw& view, int mode) : CPlotPage(kPlotTemplate), view_(view), mode_(mode) {}

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    series = view_.analysisView ? &view_.analysisView->series : nullptr;
    runs = view_.analysisView;
    title = &view_.title;
    autoTitle = &view_.autoTitle;
    offerAll = true;
    opened_ = working_ = view_.defs;
    CControl* groups = GetDlgItem(kPlotGroup);
    for (int g = 1; g <= 9; ++g) groups->AddString(std::to_string(g));
    FillList(mode_ == 2 ? int(working_.size()) - 1 : 0);
    ShowPlot();
    InitTitle();
    return true;
  }

  void UpdateAutoTitle() override {
    // The window's automatic title of the plots as the page holds them.
    if (working_.empty()) return;
    const std::vector<PerfPlotDef> kept = std::move(view_.defs);
    view_.defs = working_;
    const std::string text = view_.GetTitle();
    view_.defs = kept;
    loading_ = true;
    SetDlgItemText(kPlotPageTitle, text);
    loading_ = false;
  }

  void OnExpressionEdited() override { ReadPlot(false); }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (busy_) return CPlotPage::OnCommand(wParam, lParam);
    if (id == kPlotList && code == LBN_SELCHANGE) {
      ShowPlot();
      return true;
    }
    if (id == kAdd && code == BN_CLICKED) {
      Add();
      return true;
    }
    if (id == kDelete && code == BN_CLICKED) {
      Delete();
      return true;
    }
    if (id == kShow && code == BN_CLICKED) {
      if (PerfPlotDef* d = Selected()) d->hidden = IsDlgButtonChecked(kShow) == 0;
      SetModified(true);
      return true;
    }
    if (id == kPlotGroup && code == CBN_SELCHANGE) {
      OnPlotGroup();
      return true;
    }
    if (id == kPlotPageXAxis && code == CBN_SELCHANGE) {
      ReadPlot(true);
      return true;
    }
    const bool runCombo = id == kPlotPageTemperature ||
                          (id >= kPlotPageSlotCombo && id < kPlotPageSlotCombo + UINT(slotCount));
    if (runCombo && code == CBN_SELCHANGE) {
      OnRunChoice(id);
      return true;
    }
    return CPlotPage::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    ReadPlot(false);
    view_.defs = working_;
    SaveTitle();
  }
  void OnCancel() override {
    view_.defs = opened_;
    RestoreTitle();
  }

 private:
  PerfPlotDef* Selected() {
    const int at = GetDlgItem(kPlotList)->GetCurSel();
    return at >= 0 && size_t(at) < working_.size() ? &working_[size_t(at)] : nullptr;
  }

  void FillList(int select) {
    CControl* list = GetDlgItem(kPlotList);
    list->ResetContent();
    for (const PerfPlotDef& d : working_) list->AddString(d.request.expression);
    list->SetCurSel(std::clamp(select, 0, std::max(int(working_.size()) - 1, 0)));
    EnableDlgItem(kDelete, working_.size() > 1);
  }

  // The chosen plot's settings into the controls.
  void ShowPlot() {
    const PerfPlotDef* d = Selected();
    if (!d) return;
    busy_ = true;
    CheckDlgButton(kShow, d->hidden ? 0 : 1);
    GetDlgItem(kPlotGroup)->SetCurSel(std::clamp(d->plotNum, 1, 9) - 1);
    ShowExpression(d->request);
    FillParameterCombo(d->request.xAxisParam);
    FillSteppedValueCombos(d->request);
    ShowSteppedCombos(false, SelectedXCode());
    busy_ = false;
    if (auto_) UpdateAutoTitle();
  }

  // The controls into the chosen plot; its run choices to every plot; after
  // a new X parameter, to every plot of its plot group.
  void ReadPlot(bool xChanged) {
    PerfPlotDef* d = Selected();
    if (!d || busy_) return;
    busy_ = true;
    const int at = GetDlgItem(kPlotList)->GetCurSel();
    d->request.expression = ExpressionText();
    const int before = d->request.xAxisParam;
    if (ApplyParameterSelection(d->request)) SetModified(true);
    CControl* list = GetDlgItem(kPlotList);
    if (list->GetItemText(at) != d->request.expression) {
      list->DeleteString(at);
      list->InsertString(at, d->request.expression);
      list->SetCurSel(at);
    }
    for (PerfPlotDef& other : working_) {
      other.request.temperatureIndex = d->request.temperatureIndex;
      other.request.caseIndex = d->request.caseIndex;
      other.request.stepIndex = d->request.stepIndex;
      if (xChanged && other.plotNum == d->plotNum) other.request.xAxisParam = d->request.xAxisParam;
    }
    if (xChanged && before != d->request.xAxisParam) {
      // The parameter now on the axis has no choice; the one that left it has.
      FillSteppedValueCombos(d->request);
      ShowSteppedCombos(false, d->request.xAxisParam);
    }
    busy_ = false;
    if (auto_) UpdateAutoTitle();
  }

  // "All" stands in one combo at most: choosing it moves every other combo
  // that holds it to its first value.
  void OnRunChoice(UINT id) {
    CControl* combo = GetDlgItem(id);
    const bool all = combo->GetCurSel() >= 0 && int(combo->GetItemData(combo->GetCurSel())) == kRunSelectAll;
    if (series && series->simultaneous && id != kPlotPageTemperature)
      for (int i = 0; i < slotCount; ++i)
        if (CControl* other = GetDlgItem(kPlotPageSlotCombo + UINT(i)); other && other != combo && other->GetCount() > 0)
          other->SetCurSel(combo->GetCurSel());
    if (all) {
      std::vector<UINT> ids{kPlotPageTemperature};
      for (int i = 0; i < slotCount; ++i) ids.push_back(kPlotPageSlotCombo + UINT(i));
      for (UINT other : ids) {
        CControl* c = GetDlgItem(other);
        if (other == id || !c || c->GetCurSel() < 0) continue;
        if (int(c->GetItemData(c->GetCurSel())) == kRunSelectAll && c->GetCount() > 1) c->SetCurSel(1);
      }
      for (PerfPlotDef& d : working_) {
        RunSelection& r = d.request;
        if (r.temperatureIndex == kRunSelectAll) r.temperatureIndex = 0;
        if (r.caseIndex == kRunSelectAll) r.caseIndex = 0;
        for (int& s : r.stepIndex)
          if (s == kRunSelectAll) s = 0;
      }
    }
    SetModified(true);
    ReadPlot(false);
  }

  // A plot joins another group only where its plots share its X parameter.
  void OnPlotGroup() {
    PerfPlotDef* d = Selected();
    if (!d) return;
    const int group = GetDlgItem(kPlotGroup)->GetCurSel() + 1;
    for (const PerfPlotDef& other : working_)
      if (&other != d && other.plotNum == group && other.request.xAxisParam != d->request.xAxisParam) {
        GetDlgItem(kPlotGroup)->SetCurSel(d->plotNum - 1);
        return;
      }
    if (group != d->plotNum) SetModified(true);
    d->plotNum = group;
  }

  void Add() {
    ReadPlot(false);
    const PerfPlotDef* d = Selected();
    if (!d) return;
    PerfPlotDef added = *d;
    std::vector<PerfPlotDef> every = working_;
    every.insert(every.end(), opened_.begin(), opened_.end());
    added.aliasId = NextAliasId(every);
    added.status = 0;
    working_.push_back(std::move(added));
    FillList(int(working_.size()) - 1);
    ShowPlot();
    SetModified(true);
  }

  void Delete() {
    if (working_.size() < 2) return;
    const int at = GetDlgItem(kPlotList)->GetCurSel();
    if (at < 0) return;
    working_.erase(working_.begin() + at);
    FillList(std::min(at, int(working_.size()) - 1));
    ShowPlot();
    SetModified(true);
  }

  CPMDraw& view_;
  int mode_;
  std::vector<PerfPlotDef> opened_, working_;
  bool busy_ = false;
};

class CPMPropSheet : public CPropertySheet2 {
 public:
  CPMPropSheet(CPMDraw& view, int mode)
      : CPropertySheet2(LoadString(13850), &SavedPlace(), GetMainMDIFrame(), mode == 2 ? nullptr : &RememberedPage()),
        view_(view), plot_(view, mode) {
    plot_.owner = this;
    AddPage(&plot_);
  }

  bool OnInitDialog() override {
    CloseAnalysisLimitsDialog();
    return CPropertySheet2::OnInitDialog();
  }
  int OnSheetApply() override {
    const int r = CPropertySheet2::OnSheetApply();
    view_.PrepareData();
    return r;
  }
  int OnSheetOK() override {
    const int r = CPropertySheet2::OnSheetOK();
    if (r == 0) {
      view_.PrepareData();
      if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
    }
    return r;
  }
  void OnSheetCancel() override {
    CPropertySheet2::OnSheetCancel();
    if (view_.IsWindow()) view_.PrepareData();
  }

 private:
  CPMDraw& view_;
  CPMPlotPage plot_;
};

}  // namespace

bool ShowPerfProperties(CPMDraw& view, int mode) {
  CPMPropSheet sheet(view, mode);
  return sheet.DoModal() == IDOK;
}

}  // namespace kv
