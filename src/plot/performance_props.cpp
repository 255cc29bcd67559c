// The performance plot's Properties sheet: the Plot page lists the plots of
// the window (Add copies the one chosen, Delete removes it while another
// stays), and edits each plot's call, the run parameter along X, whether it
// is shown and its plot group. The temperature, case and stepped-value
// choices are common to every plot of the window, and "All" (one curve per
// value) stands in one combo at most. OK and Apply hand the plots to the
// window, which measures them again; Cancel puts back what the sheet
// opened with, an Apply before it undone too; after Apply the pages show the
// plots as the window measured them. The Format page edits each
// plot's ranges, grids, Auto Scale, Log and number formats.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/messages.h"
#include "core/numbers.h"

#include "core/run_memory.h"
#include "plot/analysis_window.h"
#include "plot/plot_color_page.h"
#include "plot/plot_format_page.h"
#include "plot/performance_window.h"
#include "plot/plot_page.h"
#include "plot/plot_sheet.h"
#include "plot/plot_window_sections.h"
#include "ui/dialog_bases.h"
#include "ui/num_format.h"
#include "ui/tool_bar_page.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPlotTemplate = 15712, kFormatTemplate = 15714;
enum : UINT { kPlotList = 20202, kShow = 20203, kPlotGroup = 20204, kAdd = 15715, kDelete = 15716 };
constexpr int kAutoTitlePrompt = 20210;

CPoint& SavedPlace() {
  static RunMemory<CPoint> p{-1, -1};
  return *p;
}
int& RememberedPage() {
  static RunMemory<int> page;
  return *page;
}

// What the pages edit: the plots as the sheet opened with them and as the
// pages hold them, and the plot chosen (the same on every page).
struct PerfSheetData {
  std::vector<PerfPlotDef> opened, working;
  int selected = 0;
  bool sameYScales = false, openedSameY = false;
  bool staticGrids = false, openedStaticGrids = false;
  PlotLook look, openedLook;
  // A plot added in the sheet: the id of the plot it copies, whose curve
  // stands for it until the window measures it.
  std::map<int, int> copyOf;
};

CurveLook LookOf(const PerfPlotDef& d) {
  CurveLook look;
  look.textColour = d.textColour;
  look.lineColour = d.lineColour;
  look.width = d.lineWidth;
  look.pattern = d.linePattern;
  return look;
}
void SetLook(PerfPlotDef& d, const CurveLook& look) {
  d.textColour = look.textColour;
  d.lineColour = look.lineColour;
  d.lineWidth = look.width;
  d.linePattern = look.pattern;
}

class CPMPlotPage : public CPlotPage {
 public:
  CPMPlotPage(CPMDraw& view, PerfSheetData& data, int mode)
      : CPlotPage(kPlotTemplate), view_(view), data_(data), opened_(data.opened), working_(data.working), mode_(mode) {}

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    series = view_.analysisView ? &view_.analysisView->series : nullptr;
    runs = view_.analysisView;
    title = &view_.title;
    autoTitle = &view_.autoTitle;
    offerAll = true;
    CControl* groups = GetDlgItem(kPlotGroup);
    for (int g = 1; g <= 9; ++g) groups->AddString(std::to_string(g));
    FillList(mode_ == 2 ? int(working_.size()) - 1 : data_.selected);
    ShowPlot();
    InitTitle();
    return true;
  }

  bool OnSetActive() override {
    if (initialised && GetDlgItem(kPlotList)->GetCurSel() != data_.selected) {
      GetDlgItem(kPlotList)->SetCurSel(data_.selected);
      ShowPlot();
    }
    return CPlotPage::OnSetActive();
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

  void Refresh() override {
    FillList(data_.selected);
    ShowPlot();
  }

  // "Auto" builds the title from the performance functions here.
  int HelpIdFromControl(CWnd* window) override {
    const int id = CPlotPage::HelpIdFromControl(window);
    return id == int(kPlotPageAutoTitle) ? kAutoTitlePrompt : id;
  }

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
    SaveTitle();
  }
  void OnCancel() override { RestoreTitle(); }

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
    data_.selected = GetDlgItem(kPlotList)->GetCurSel();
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
    const auto source = data_.copyOf.find(d->aliasId);
    data_.copyOf[added.aliasId] = source != data_.copyOf.end() ? source->second : d->aliasId;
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
  PerfSheetData& data_;
  std::vector<PerfPlotDef>&opened_, &working_;
  int mode_;
  bool busy_ = false;
};

// The Format page: per plot the ranges, grids, Auto Scale (a check box
// here) and Log of both axes and the formats; Same Y Scales and Static
// Grids.
class CPMFormatPage : public CPlotFormatPage {
 public:
  CPMFormatPage(CPMDraw& view, PerfSheetData& data)
      : CPlotFormatPage(kFormatTemplate, data.selected), view_(view), data_(data) {}

  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    CheckDlgButton(kSameY, data_.sameYScales ? 1 : 0);
    CheckDlgButton(kStaticGrids, data_.staticGrids ? 1 : 0);
    FillList();
    return true;
  }

 private:
  int Count() const override { return int(data_.working.size()); }
  std::string NameOf(int k) const override { return data_.working[size_t(k)].request.expression; }
  int GroupOf(int k) const override { return data_.working[size_t(k)].plotNum; }
  NumFormat* FormatsOf(int k, bool value) override {
    PerfPlotDef& d = data_.working[size_t(k)];
    return value ? d.valueFormat : d.scaleFormat;
  }
  bool SameY() const override { return data_.sameYScales; }
  void OnSwitch(UINT id, bool on) override {
    if (id == kSameY) data_.sameYScales = on;
    if (id == kStaticGrids) {
      data_.staticGrids = on;
      ShowCurve();
    }
  }
  void OnAutoScale(int axis) override {
    const bool on = IsDlgButtonChecked(kAuto + UINT(axis)) != 0;
    ForGroup(axis, [&](int k) { data_.working[size_t(k)].autoScale[axis] = on; });
    SetModified(true);
    ShowCurve();
  }

  PerfPlotDef* Selected() {
    const int at = data_.selected;
    return at >= 0 && size_t(at) < data_.working.size() ? &data_.working[size_t(at)] : nullptr;
  }
  // The plot's curve in the window as the last measurement drew it, found
  // by the plot's id (plots added or deleted since have moved the places);
  // for a plot added since, the curve of the plot it copies.
  const PlotCurve* Curve(int k) const {
    if (k < 0 || size_t(k) >= data_.working.size()) return nullptr;
    const int id = data_.working[size_t(k)].aliasId;
    // Ids read from a file may repeat: the same place first.
    if (size_t(k) < view_.curves.size() && view_.curves[size_t(k)]->key == id) return view_.curves[size_t(k)].get();
    auto find = [&](int key) -> const PlotCurve* {
      for (const auto& c : view_.curves)
        if (c->key == key) return c.get();
      return nullptr;
    };
    if (const PlotCurve* own = find(id)) return own;
    const auto source = data_.copyOf.find(id);
    return source != data_.copyOf.end() ? find(source->second) : nullptr;
  }
  bool Linear(int k, int axis) const {
    const PerfPlotDef& d = data_.working[size_t(k)];
    if (d.linear[axis] >= 0) return d.linear[axis] != 0;
    const PlotCurve* c = Curve(k);
    return !c || c->linear[axis] != 0;
  }
  // The range an axis shows: the measured scale while it is automatic.
  void Range(int k, int axis, double* low, double* high) const {
    const PerfPlotDef& d = data_.working[size_t(k)];
    const PlotCurve* c = Curve(k);
    if (d.autoScale[axis] && c) *low = c->low[axis], *high = c->high[axis];
    else *low = d.rangeMin[axis], *high = d.rangeMax[axis];
  }

  void ShowCurve() override {
    const PerfPlotDef* d = Selected();
    if (!d) return;
    busy_ = true;
    const int k = data_.selected;
    for (int axis = 0; axis < 2; ++axis) {
      double low = 0, high = 0;
      Range(k, axis, &low, &high);
      SetItemFormatted(kRangeLow + UINT(axis), "%g", low);
      SetItemFormatted(kRangeHigh + UINT(axis), "%g", high);
      SetItemFormatted(kGrid + UINT(axis), "%g", d->rangeGrid[axis]);
      SetItemFormatted(kBold + UINT(axis), "%g", d->rangeBold[axis]);
      CheckDlgButton(kAuto + UINT(axis), d->autoScale[axis] ? 1 : 0);
      CheckDlgButton(kLog + UINT(axis), Linear(k, axis) ? 0 : 1);
      SetDlgItemText(kScaleText + UINT(axis), NumFormat::Describe(d->scaleFormat[axis]));
      SetDlgItemText(kValueText + UINT(axis), NumFormat::Describe(d->valueFormat[axis]));
      // Static grids divide the frame evenly: no spacing to type.
      EnableDlgItem(kGrid + UINT(axis), Linear(k, axis) && !data_.staticGrids);
      EnableDlgItem(kBold + UINT(axis), d->rangeGrid[axis] != 0 && !data_.staticGrids);
    }
    busy_ = false;
  }

  // A range end typed: taken when the axis can show it (positive on a log
  // axis, not the other end); the axis then keeps its range (Auto Scale
  // off). An edit left as it was changes nothing.
  void OnRange(int axis, bool high) override {
    PerfPlotDef* d = Selected();
    if (!d) return;
    int code = 0;
    const double v = EvaluateValue(GetDlgItemText((high ? kRangeHigh : kRangeLow) + UINT(axis)).c_str(), &code);
    double low = 0, top = 0;
    Range(data_.selected, axis, &low, &top);
    const double other = high ? low : top, old = high ? top : low;
    if (code != 0 || (!Linear(data_.selected, axis) && v <= 0) || v == other) {
      MessageBeepIfEnabled();
      ShowCurve();
      return;
    }
    if (v != old) {
      ForGroup(axis, [&](int k) {
        PerfPlotDef& p = data_.working[size_t(k)];
        p.rangeMin[axis] = high ? low : v;
        p.rangeMax[axis] = high ? v : top;
        p.autoScale[axis] = false;
      });
      SetModified(true);
    }
    ShowCurve();
  }

  // Grid spacing: never below 1 % of the range (0 stays: automatic grids).
  void OnGrid(int axis, bool bold) override {
    PerfPlotDef* d = Selected();
    if (!d) return;
    int code = 0;
    double v = std::fabs(EvaluateValue(GetDlgItemText((bold ? kBold : kGrid) + UINT(axis)).c_str(), &code));
    if (code != 0) v = bold ? d->rangeBold[axis] : d->rangeGrid[axis];
    if (!bold && v != 0) {
      double low = 0, high = 0;
      Range(data_.selected, axis, &low, &high);
      v = std::max(v, 0.01 * std::fabs(high - low));
    }
    double& target = bold ? d->rangeBold[axis] : d->rangeGrid[axis];
    if (target != v) SetModified(true);
    target = v;
    ShowCurve();
  }

  // Log is refused while a plot of the group has data at or below 0 on the axis.
  void OnLog(int axis) override {
    PerfPlotDef* d = Selected();
    if (!d) return;
    const bool log = IsDlgButtonChecked(kLog + UINT(axis)) != 0;
    if (log)
      for (size_t k = 0; k < data_.working.size(); ++k) {
        if (data_.working[k].plotNum != d->plotNum) continue;
        const PlotCurve* c = Curve(int(k));
        if (c && (c->minSeen[axis] <= 0 || c->maxSeen[axis] <= 0)) {
          CheckDlgButton(kLog + UINT(axis), 0);
          ReportMessage("E", 804);
          return;
        }
      }
    for (PerfPlotDef& other : data_.working)
      if (other.plotNum == d->plotNum) other.linear[axis] = log ? 0 : 1;
    SetModified(true);
    ShowCurve();
  }

  CPMDraw& view_;
  PerfSheetData& data_;
};

class CPMPropSheet : public CPlotSheet {
 public:
  CPMPropSheet(CPMDraw& view, int mode)
      : CPlotSheet(LoadString(13850), &SavedPlace(), mode == 2 ? nullptr : &RememberedPage(), plot_, format_, color_),
        view_(view), plot_(view, data_, mode), format_(view, data_),
        color_(data_.look,
               CurveLookList{[this] { return int(data_.working.size()); },
                             [this](int k) { return LookOf(data_.working[size_t(k)]); },
                             [this](int k, const CurveLook& look) { SetLook(data_.working[size_t(k)], look); },
                             [this](int k) { return data_.working[size_t(k)].request.expression; }},
               false) {
    data_.opened = data_.working = view.defs;
    data_.selected = mode == 2 ? int(view.defs.size()) - 1 : 0;
    data_.sameYScales = data_.openedSameY = view.sameYScales;
    data_.staticGrids = data_.openedStaticGrids = view.staticGrids;
    data_.look = data_.openedLook = ReadPlotLook(view);
    color_.chosenCurve = &data_.selected;
    plot_.owner = format_.owner = color_.owner = this;
    AddPage(&plot_);
    AddPage(&format_);
    AddPage(&color_);
    // The window's own tool bar.
    if (view.ToolBar()) {
      toolBar_ = std::make_unique<CToolBarPage>(&view);
      AddPage(toolBar_.get());
    }
  }

  bool OnInitDialog() override {
    CloseAnalysisLimitsDialog();
    return CPropertySheet2::OnInitDialog();
  }
  // Apply: the pages go on from the plots as the window measured them
  // (plot groups renumbered).
  void HandToPlot() override { Hand(data_.working, data_.sameYScales, data_.staticGrids, data_.look); }
  void ReadFromPlot() override { data_.working = view_.defs; }
  int OnSheetOK() override {
    const int r = CPropertySheet2::OnSheetOK();
    if (r == 0) {
      Hand(data_.working, data_.sameYScales, data_.staticGrids, data_.look);
      if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
    }
    return r;
  }
  void OnSheetCancel() override {
    CPropertySheet2::OnSheetCancel();
    if (view_.IsWindow()) Hand(data_.opened, data_.openedSameY, data_.openedStaticGrids, data_.openedLook);
  }

 private:
  // The plots to the window, measured again.
  void Hand(const std::vector<PerfPlotDef>& defs, bool sameY, bool staticGrids, const PlotLook& look) {
    view_.defs = defs;
    view_.sameYScales = sameY;
    view_.staticGrids = staticGrids;
    WritePlotLook(view_, look);
    view_.PrepareData();
  }

  CPMDraw& view_;
  PerfSheetData data_;
  CPMPlotPage plot_;
  CPMFormatPage format_;
  CG2DColorPage color_;
  std::unique_ptr<CToolBarPage> toolBar_;
};

}  // namespace

bool ShowPerfProperties(CPMDraw& view, int mode) {
  CPMPropSheet sheet(view, mode);
  if (sheet.DoModal() != IDOK) return false;
  KeepPlotWindowsInCircuit();
  return true;
}

}  // namespace kv
