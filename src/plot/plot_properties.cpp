// The analysis plot's Properties sheet (F10): the Plot page lists the
// curves, shows or hides each, moves it to another plot group (refused
// where the group's curves have another X expression or other linear or log
// axes) and edits the plot's title with its Auto check box. OK and Apply
// hand the choices to the plot, which is laid out again; Cancel puts back
// what the sheet opened with, an Apply before it undone too. OK keeps each
// curve's plot group in its curve row.
#include <algorithm>

#include "analysis/run_control.h"
#include "core/text_helpers.h"
#include "plot/analysis_window.h"
#include "plot/plot_page.h"
#include "ui/dialog_bases.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPlotTemplate = 15684;
enum : UINT { kCurveList = 20202, kShow = 20203, kPlotGroup = 20204, kPlotType = 1264 };

CPoint& SavedPlace() {
  static CPoint p{-1, -1};
  return p;
}
int& RememberedPage() {
  static int page = 0;
  return page;
}

// What the page edits of a curve.
struct CurveChoice {
  bool hidden = false;
  int plotGroup = 1;
};
struct PlotSheetData {
  std::vector<CurveChoice> opened, working;
  std::string title, openedTitle;
  bool autoTitle = true, openedAuto = true;
};

class CG2DPlotPage : public CPlotPage {
 public:
  CG2DPlotPage(CG2DDraw& view, PlotSheetData& data) : CPlotPage(kPlotTemplate), view_(view), data_(data) {}

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    title = &data_.title;
    autoTitle = &data_.autoTitle;
    CControl* list = GetDlgItem(kCurveList);
    for (const auto& c : view_.curves) list->AddString(c->yText);
    CControl* groups = GetDlgItem(kPlotGroup);
    for (int g = 1; g <= 9; ++g) groups->AddString(std::to_string(g));
    CControl* types = GetDlgItem(kPlotType);
    types->AddString("Rectangular");
    types->SetCurSel(0);
    EnableDlgItem(kPlotType, false);
    const bool any = !view_.curves.empty();
    for (UINT id : {kCurveList, kShow, kPlotGroup}) EnableDlgItem(id, any);
    if (any) list->SetCurSel(0);
    ShowCurve();
    InitTitle();
    return true;
  }

  // The automatic title: the circuit's name and the run description.
  void UpdateAutoTitle() override {
    PlotAnalysisKeys& keys = Keys();
    const int kept = keys.autoTitle;
    keys.autoTitle = 1;
    const std::string text = view_.CaptionText();
    keys.autoTitle = kept;
    loading_ = true;
    SetDlgItemText(kPlotPageTitle, text);
    loading_ = false;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    const int at = GetDlgItem(kCurveList)->GetCurSel();
    if (id == kCurveList && code == LBN_SELCHANGE) {
      ShowCurve();
      return true;
    }
    if (id == kShow && code == BN_CLICKED && at >= 0) {
      data_.working[size_t(at)].hidden = IsDlgButtonChecked(kShow) == 0;
      SetModified(true);
      return true;
    }
    if (id == kPlotGroup && code == CBN_SELCHANGE && at >= 0) {
      OnPlotGroup(at);
      return true;
    }
    return CPlotPage::OnCommand(wParam, lParam);
  }

  void OnOK() override { SaveTitle(); }
  void OnCancel() override { RestoreTitle(); }

 private:
  PlotAnalysisKeys& Keys() { return view_.windowKeys.analyses[std::clamp(view_.currentAnalysis, 0, 2)]; }

  void ShowCurve() {
    const int at = GetDlgItem(kCurveList)->GetCurSel();
    if (at < 0 || size_t(at) >= data_.working.size()) return;
    CheckDlgButton(kShow, data_.working[size_t(at)].hidden ? 0 : 1);
    GetDlgItem(kPlotGroup)->SetCurSel(std::clamp(data_.working[size_t(at)].plotGroup, 1, 9) - 1);
  }

  // A curve joins a group only where its curves share its X expression and
  // its linear or log axes; else the combo goes back.
  void OnPlotGroup(int at) {
    const int group = GetDlgItem(kPlotGroup)->GetCurSel() + 1;
    const PlotCurve& c = *view_.curves[size_t(at)];
    for (size_t k = 0; k < data_.working.size(); ++k) {
      if (int(k) == at || data_.working[k].plotGroup != group) continue;
      const PlotCurve& o = *view_.curves[k];
      if (o.linear[0] != c.linear[0] || o.linear[1] != c.linear[1] || !EqualsNoCase(o.xText.c_str(), c.xText.c_str())) {
        GetDlgItem(kPlotGroup)->SetCurSel(data_.working[size_t(at)].plotGroup - 1);
        return;
      }
    }
    if (group != data_.working[size_t(at)].plotGroup) SetModified(true);
    data_.working[size_t(at)].plotGroup = group;
  }

  CG2DDraw& view_;
  PlotSheetData& data_;
};

class CG2DPropSheet : public CPropertySheet2 {
 public:
  explicit CG2DPropSheet(CG2DDraw& view)
      : CPropertySheet2(LoadString(13850), &SavedPlace(), GetMainMDIFrame(), &RememberedPage()),
        view_(view), plot_(view, data_) {
    for (const auto& c : view.curves) data_.opened.push_back(CurveChoice{c->hidden, c->plotGroup});
    data_.working = data_.opened;
    const PlotAnalysisKeys& keys = view.windowKeys.analyses[std::clamp(view.currentAnalysis, 0, 2)];
    data_.title = data_.openedTitle = keys.title;
    data_.autoTitle = data_.openedAuto = keys.autoTitle != 0;
    plot_.owner = this;
    AddPage(&plot_);
  }

  bool OnInitDialog() override {
    CloseAnalysisLimitsDialog();
    return CPropertySheet2::OnInitDialog();
  }
  int OnSheetApply() override {
    const int r = CPropertySheet2::OnSheetApply();
    Hand(data_.working, data_.title, data_.autoTitle);
    return r;
  }
  int OnSheetOK() override {
    const int r = CPropertySheet2::OnSheetOK();
    if (r == 0) {
      Hand(data_.working, data_.title, data_.autoTitle);
      KeepInRows();
    }
    return r;
  }
  void OnSheetCancel() override {
    CPropertySheet2::OnSheetCancel();
    if (view_.IsWindow()) Hand(data_.opened, data_.openedTitle, data_.openedAuto);
  }

 private:
  void Hand(const std::vector<CurveChoice>& choices, const std::string& title, bool autoTitle) {
    for (size_t k = 0; k < choices.size() && k < view_.curves.size(); ++k) {
      view_.curves[k]->hidden = choices[k].hidden;
      view_.curves[k]->plotGroup = choices[k].plotGroup;
    }
    PlotAnalysisKeys& keys = view_.windowKeys.analyses[std::clamp(view_.currentAnalysis, 0, 2)];
    keys.title = title;
    keys.autoTitle = autoTitle ? 1 : 0;
    view_.ArrangePlotGroups();
    view_.RescaleIfNeeded(true);
  }
  // Each curve of a curve row keeps its plot group there.
  void KeepInRows() {
    const int a = view_.currentAnalysis;
    if (a < 0 || a > 2 || !view_.CircuitOrNull()) return;
    auto& rows = view_.Analysis().rows[size_t(a)];
    bool changed = false;
    for (const auto& c : view_.curves)
      if (c->rowIndex >= 0 && size_t(c->rowIndex) < rows.size()) {
        const char digit = char('0' + std::clamp(c->plotGroup, 1, 9));
        changed |= rows[size_t(c->rowIndex)].plotGroup != digit;
        rows[size_t(c->rowIndex)].plotGroup = digit;
      }
    if (changed)
      if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
  }

  CG2DDraw& view_;
  PlotSheetData data_;
  CG2DPlotPage plot_;
};

}  // namespace

void CG2DDraw::ShowProperties() {
  const RunControlState& rc = GetRunControl();
  if (rc.runActive || rc.pauseWaiting || windowKind != kKindPlot2D) return;
  CG2DPropSheet sheet(*this);
  sheet.DoModal();
  SetFocus();
}

void CG2DDraw::OnUpdateProperties(CCmdUI& ui) {
  const RunControlState& rc = GetRunControl();
  ui.Enable(windowKind == kKindPlot2D && !rc.runActive && !rc.pauseWaiting);
}

}  // namespace kv
