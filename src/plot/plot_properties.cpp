// The analysis plot's Properties sheet (F10). Plot: which curves are shown,
// their plot groups (refused where the group's curves have another X
// expression or other linear or log axes) and the title with its Auto
// check box. Scales and Formats: per curve the ranges, grids, log scales,
// number formats and slope method; Same Y Scales, Static Grids and Save
// Range Edits. Colors, Fonts, and Lines: the plot's objects and curves.
// Header: the numeric output's header texts and column delimiter. Save
// Curves: one run of a curve stored in a user waveform file, or stored
// waveforms deleted. The pages edit the sheet's working settings; OK and
// Apply hand them to the plot, which is laid out again (after Apply the
// pages show the curves as the plot has them then); Cancel puts back what
// the sheet opened with, an Apply before it undone too. OK keeps each
// curve's plot group, slope method and style (and, with Save Range Edits,
// its ranges) in its curve row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "analysis/dc_sweep.h"
#include "analysis/run_control.h"
#include "circuit/circuit_file.h"
#include "core/key_file.h"
#include "circuit/user_waveform_names.h"
#include "analysis/limits_fields.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "plot/analysis_window.h"
#include "plot/probe_mode.h"
#include "plot/curve_rows.h"
#include "plot/plot_color_page.h"
#include "plot/plot_format_page.h"
#include "plot/plot_page.h"
#include "plot/plot_sheet.h"
#include "plot/user_waveform_file.h"
#include "plot/user_waveform_store.h"
#include "ui/dialog_bases.h"
#include "ui/file_dialogs.h"
#include "ui/list_select_dialog.h"
#include "ui/num_format.h"
#include "ui/tool_bar_page.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Probe mode has pages of its own: the Plot page edits the curves'
// expressions, Scales and Formats has Auto Scale check boxes.
constexpr UINT kPlotTemplate = 15684, kFormatTemplate = 15681, kHeaderTemplate = 15690, kSaveTemplate = 15700,
               kSaveLargeTemplate = 15709, kProbePlotTemplate = 15710, kProbeFormatTemplate = 15711;
enum : UINT { kCurveList = 20202, kShow = 20203, kPlotGroup = 20204, kPlotType = 1264, kXExpression = 20207,
              kYExpression = 20208 };
constexpr size_t kExpressionLimit = 199;
constexpr int kRunStopped = 15056;

CPoint& SavedPlace() {
  static RunMemory<CPoint> p{-1, -1};
  return *p;
}
int& RememberedPage() {
  static RunMemory<int> page;
  return *page;
}

constexpr const char* kSlopeNames[3] = {"Normal", "dB/Octave", "dB/Decade"};

// What the sheet edits of a curve.
struct CurveSettings {
  bool hidden = false;
  int plotGroup = 1;
  int chartKind = 0;
  int rangeKind = 0;  // the plot type the ranges and grids below were read for
  double low[2] = {}, high[2] = {}, grid[2] = {}, bold[2] = {};
  int linear[2] = {1, 1};
  NumFormat valueFormat[2], scaleFormat[2];
  std::string slope;  // the curve row's slope method as it keeps it
  CurveLook look;
  std::string text[2];                  // X and Y expressions
  bool autoScale[2] = {true, true};     // Probe mode: the axis scales itself at each rebuild
};

// What the sheet edits of the plot.
struct PlotSettings {
  std::vector<CurveSettings> curves;
  std::string title;
  bool autoTitle = true;
  bool sameY = false, staticGrids = false, saveRangeEdits = false;
  PlotLook look;
  std::string header[3];
  char delimiter = ' ';
};

PlotAnalysisKeys& KeysOf(CG2DDraw& view) { return view.windowKeys.analyses[std::clamp(view.currentAnalysis, 0, 2)]; }

// The probe row a curve was built from (its curve row's place).
ProbeCurveRow* ProbeRowOf(CG2DDraw& view, const PlotCurve& c) {
  if (!view.probe || c.rowIndex < 0 || size_t(c.rowIndex) >= view.probe->rows.size()) return nullptr;
  return &view.probe->rows[size_t(c.rowIndex)];
}

AnalysisCurveRow* RowOf(CG2DDraw& view, const PlotCurve& c) {
  const int a = view.currentAnalysis;
  if (a < 0 || a > 2 || !view.CircuitOrNull() || c.rowIndex < 0) return nullptr;
  // Probe mode's curves have rows of their own, not the circuit's.
  auto& rows = view.CurveRows(a);
  return size_t(c.rowIndex) < rows.size() ? &rows[size_t(c.rowIndex)] : nullptr;
}

int SlopeIndex(const std::string& text) {
  std::string upper = text;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return upper.find("OCTAVE") != std::string::npos ? 1 : upper.find("DECADE") != std::string::npos ? 2 : 0;
}

PlotSettings ReadSettings(CG2DDraw& view) {
  PlotSettings s;
  for (const auto& cp : view.curves) {
    const PlotCurve& c = *cp;
    CurveSettings k;
    k.hidden = c.hidden;
    k.plotGroup = c.plotGroup;
    k.chartKind = k.rangeKind = c.chartKind;
    for (int axis = 0; axis < 2; ++axis) {
      k.low[axis] = c.low[axis];
      k.high[axis] = c.high[axis];
      k.grid[axis] = c.grid[axis];
      k.bold[axis] = c.boldGrid[axis];
      k.linear[axis] = c.linear[axis];
      k.valueFormat[axis] = c.valueFormat[axis];
      k.scaleFormat[axis] = c.scaleFormat[axis];
    }
    if (const AnalysisCurveRow* row = RowOf(view, c)) k.slope = row->slopeCalculation;
    k.look.lineColour = c.colorIndex;
    k.look.textColour = c.textColorIndex >= 0 ? c.textColorIndex : c.colorIndex;
    k.look.width = c.penWidth;
    k.look.pattern = c.linePattern;
    k.look.rainbow = c.perRunColours;
    k.text[0] = c.xText;
    k.text[1] = c.yText;
    // A probe curve's expressions and automatic axes are its row's.
    if (const ProbeCurveRow* row = ProbeRowOf(view, c))
      for (int axis = 0; axis < 2; ++axis) {
        k.text[axis] = ProbeAxisText(*row, axis, view.currentAnalysis, DcSweepXName(view));
        k.autoScale[axis] = row->autoRange[axis];
      }
    s.curves.push_back(k);
  }
  const PlotAnalysisKeys& keys = KeysOf(view);
  s.title = keys.title;
  s.autoTitle = keys.autoTitle != 0;
  s.sameY = view.sameYScales;
  s.staticGrids = keys.staticGrids != 0;
  s.saveRangeEdits = keys.saveForFuture != 0;
  s.look = ReadPlotLook(view);
  for (int i = 0; i < 3; ++i) s.header[i] = view.windowKeys.numOutHeader[i];
  s.delimiter = view.columnSeparator;
  return s;
}

// The settings into the plot, which is laid out and drawn again.
void WriteSettings(CG2DDraw& view, const PlotSettings& s) {
  for (size_t k = 0; k < s.curves.size() && k < view.curves.size(); ++k) {
    PlotCurve& c = *view.curves[k];
    const CurveSettings& w = s.curves[k];
    c.hidden = w.hidden;
    c.plotGroup = w.plotGroup;
    for (int axis = 0; axis < 2; ++axis) {
      c.linear[axis] = w.linear[axis];
      c.valueFormat[axis] = w.valueFormat[axis];
      c.scaleFormat[axis] = w.scaleFormat[axis];
    }
    if (AnalysisCurveRow* row = RowOf(view, c)) row->slopeCalculation = w.slope;
    c.colorIndex = w.look.lineColour;
    c.textColorIndex = w.look.textColour == w.look.lineColour ? -1 : w.look.textColour;
    c.penWidth = w.look.width;
    c.linePattern = w.look.pattern;
    c.perRunColours = w.look.rainbow;
  }
  // A curve given another plot type plots its other form, scaled from its
  // data where the sheet's ranges were read for another type (put back
  // by Cancel, the opening ranges fit again).
  std::vector<bool> retyped(s.curves.size(), false);
  for (size_t k = 0; k < s.curves.size() && k < view.curves.size(); ++k)
    if (s.curves[k].chartKind != view.curves[k]->chartKind)
      retyped[k] = view.ChangePlotType(*view.curves[k], s.curves[k].chartKind);
  if (std::find(retyped.begin(), retyped.end(), true) != retyped.end()) {
    view.ArrangePlotGroups();
    view.RescaleIfNeeded(false);
    view.PlaceCurveLabels();
  }
  PlotAnalysisKeys& keys = KeysOf(view);
  keys.title = s.title;
  keys.autoTitle = s.autoTitle ? 1 : 0;
  keys.staticGrids = s.staticGrids ? 1 : 0;
  keys.saveForFuture = s.saveRangeEdits ? 1 : 0;
  keys.gridWeight = s.look.gridWidth;
  keys.gridPattern = uint8_t(s.look.gridPattern);
  view.sameYScales = s.sameY;
  WritePlotLook(view, s.look);
  for (int i = 0; i < 3; ++i) view.windowKeys.numOutHeader[i] = s.header[i];
  view.columnSeparator = s.delimiter;
  view.windowKeys.numOutDelimiter = static_cast<unsigned char>(s.delimiter);
  // Groups renumbered and counted; then every curve's own ranges and grids.
  view.ArrangePlotGroups();
  for (size_t k = 0; k < s.curves.size() && k < view.curves.size(); ++k) {
    PlotCurve& c = *view.curves[k];
    const CurveSettings& w = s.curves[k];
    if (w.rangeKind != c.chartKind) continue;
    for (int axis = 0; axis < 2; ++axis) {
      c.linear[axis] = w.linear[axis];
      if (w.low[axis] != w.high[axis] && !(axis == 1 && c.digital)) {
        c.low[axis] = w.low[axis];
        c.high[axis] = w.high[axis];
        c.span[axis] = w.high[axis] - w.low[axis];
      }
      c.grid[axis] = w.grid[axis];
      c.boldGrid[axis] = w.bold[axis];
    }
  }
  view.MarkYScaleOwners();
  for (auto& cp : view.curves)
    for (int axis = 0; axis < 2; ++axis) {
      PlotCurve& c = *cp;
      c.limitLow[axis] = c.baseLow[axis] = c.low[axis];
      c.limitHigh[axis] = c.baseHigh[axis] = c.high[axis];
      c.limitGrid[axis] = c.baseGrid[axis] = c.grid[axis];
      c.limitBold[axis] = c.baseBold[axis] = c.boldGrid[axis];
      view.SetScaleFormats(c, axis);
    }
  if (view.IsWindow()) view.RedrawWindow();
}

// The sheet's settings: as it opened and as its pages hold them, and the
// curve chosen (the same on every page).
struct PlotSheetData {
  PlotSettings opened, working;
  int selected = 0;
};

// ------------------------------------------------------------------ Plot

class CG2DPlotPage : public CPlotPage {
 public:
  CG2DPlotPage(CG2DDraw& view, PlotSheetData& data)
      : CPlotPage(view.probe ? kProbePlotTemplate : kPlotTemplate), view_(view), data_(data) {}

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    title = &data_.working.title;
    autoTitle = &data_.working.autoTitle;
    CControl* groups = GetDlgItem(kPlotGroup);
    for (int g = 1; g <= 9; ++g) groups->AddString(std::to_string(g));
    // Polar and Smith charts draw the curves of an AC analysis.
    typesAvailable_ = view_.currentAnalysis == kAnalysisAc && !view_.probe;
    if (CControl* types = GetDlgItem(kPlotType)) {
      for (const char* name : {"Rectangular", "Polar", "Smith Chart"}) {
        types->AddString(name);
        if (!typesAvailable_) break;
      }
      EnableDlgItem(kPlotType, typesAvailable_ && !view_.curves.empty());
    }
    for (UINT id : {kXExpression, kYExpression})
      if (CControl* edit = GetDlgItem(id)) edit->LimitText(int(kExpressionLimit));
    const bool any = !view_.curves.empty();
    for (UINT id : {kCurveList, kShow, kPlotGroup, kXExpression, kYExpression}) EnableDlgItem(id, any);
    FillList();
    InitTitle();
    return true;
  }
  bool OnSetActive() override {
    if (initialised && GetDlgItem(kCurveList)->GetCurSel() != data_.selected && !view_.curves.empty()) {
      GetDlgItem(kCurveList)->SetCurSel(data_.selected);
      ShowCurve();
    }
    return CPlotPage::OnSetActive();
  }

  void Refresh() override { FillList(); }

  // The list of curves again (their expressions may have changed) with the
  // chosen one shown.
  void FillList() {
    CControl* list = GetDlgItem(kCurveList);
    list->ResetContent();
    for (const CurveSettings& c : data_.working.curves) list->AddString(c.text[1]);
    if (!data_.working.curves.empty())
      list->SetCurSel(std::clamp(data_.selected, 0, int(data_.working.curves.size()) - 1));
    ShowCurve();
  }

  // The automatic title: the circuit's name and the run description.
  void UpdateAutoTitle() override {
    PlotAnalysisKeys& keys = KeysOf(view_);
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
      data_.working.curves[size_t(at)].hidden = IsDlgButtonChecked(kShow) == 0;
      SetModified(true);
      return true;
    }
    if (id == kPlotGroup && code == CBN_SELCHANGE && at >= 0) {
      OnPlotGroup(at);
      return true;
    }
    if (id == kPlotType && code == CBN_SELCHANGE && at >= 0 && typesAvailable_) {
      OnPlotType(at);
      return true;
    }
    if ((id == kXExpression || id == kYExpression) && code == EN_KILLFOCUS && at >= 0 && !loading_) {
      OnExpression(at, id == kXExpression ? 0 : 1);
      return true;
    }
    return CPlotPage::OnCommand(wParam, lParam);
  }

  void OnOK() override { SaveTitle(); }
  void OnCancel() override { RestoreTitle(); }

 private:
  void ShowCurve() {
    const int at = GetDlgItem(kCurveList)->GetCurSel();
    if (at < 0 || size_t(at) >= data_.working.curves.size()) return;
    data_.selected = at;
    const CurveSettings& c = data_.working.curves[size_t(at)];
    CheckDlgButton(kShow, c.hidden ? 0 : 1);
    GetDlgItem(kPlotGroup)->SetCurSel(std::clamp(c.plotGroup, 1, 9) - 1);
    if (CControl* types = GetDlgItem(kPlotType)) types->SetCurSel(typesAvailable_ ? std::clamp(c.chartKind, 0, 2) : 0);
    loading_ = true;
    SetDlgItemText(kXExpression, c.text[0]);
    SetDlgItemText(kYExpression, c.text[1]);
    loading_ = false;
  }

  // Every curve of the chosen curve's plot group takes the type.
  void OnPlotType(int at) {
    const int kind = std::clamp(GetDlgItem(kPlotType)->GetCurSel(), 0, 2);
    std::vector<CurveSettings>& w = data_.working.curves;
    const int group = w[size_t(at)].plotGroup;
    for (CurveSettings& c : w)
      if (c.plotGroup == group && c.chartKind != kind) {
        c.chartKind = kind;
        SetModified(true);
      }
  }

  // A curve joins a group only where its curves share its X expression and
  // its linear or log axes; else the combo goes back. In Probe mode the
  // group's axes then scale themselves only where every curve's did.
  void OnPlotGroup(int at) {
    const int group = GetDlgItem(kPlotGroup)->GetCurSel() + 1;
    std::vector<CurveSettings>& w = data_.working.curves;
    CurveSettings& c = w[size_t(at)];
    for (size_t k = 0; k < w.size(); ++k) {
      if (int(k) == at || w[k].plotGroup != group) continue;
      if (w[k].linear[0] != c.linear[0] || w[k].linear[1] != c.linear[1] ||
          (typesAvailable_ && w[k].chartKind != c.chartKind) || !EqualsNoCase(w[k].text[0].c_str(), c.text[0].c_str())) {
        GetDlgItem(kPlotGroup)->SetCurSel(c.plotGroup - 1);
        return;
      }
    }
    if (group != c.plotGroup) SetModified(true);
    c.plotGroup = group;
    if (!view_.probe) return;
    for (int axis = 0; axis < (data_.working.sameY ? 2 : 1); ++axis) {
      bool all = true;
      for (const CurveSettings& k : w) all &= k.plotGroup != group || k.autoScale[axis];
      for (CurveSettings& k : w)
        if (k.plotGroup == group) k.autoScale[axis] = all;
    }
  }

  // An expression typed in Probe mode: taken when it expands through the
  // circuit's symbols and compiles for the analysis, else the edit shows
  // the curve's expression again. A new X expression reaches every curve
  // of the plot group.
  void OnExpression(int at, int axis) {
    std::vector<CurveSettings>& w = data_.working.curves;
    std::string text = TrimmedCopy(GetDlgItemText(axis == 0 ? kXExpression : kYExpression));
    if (text.size() > kExpressionLimit) text.resize(kExpressionLimit);
    if (text.empty() || !view_.CurveTextCompiles(axis, text)) {
      ShowCurve();
      return;
    }
    if (EqualsNoCase(text.c_str(), w[size_t(at)].text[axis].c_str())) return;
    SetModified(true);
    w[size_t(at)].text[axis] = text;
    if (axis == 0)
      for (CurveSettings& k : w)
        if (k.plotGroup == w[size_t(at)].plotGroup) k.text[0] = text;
    if (axis == 1) {
      loading_ = true;
      CControl* list = GetDlgItem(kCurveList);
      list->DeleteString(at);
      list->InsertString(at, text);
      list->SetCurSel(at);
      loading_ = false;
    }
  }

  CG2DDraw& view_;
  PlotSheetData& data_;
  bool typesAvailable_ = false;
};

// ------------------------------------------------------ Scales and Formats

class CG2DFormatPage : public CPlotFormatPage {
 public:
  CG2DFormatPage(CG2DDraw& view, PlotSheetData& data)
      : CPlotFormatPage(view.probe ? kProbeFormatTemplate : kFormatTemplate, data.selected), view_(view), data_(data) {}

  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    CControl* slope = GetDlgItem(kSlope);
    for (const char* name : kSlopeNames) slope->AddString(name);
    FillList();
    return true;
  }
 private:
  int Count() const override { return int(data_.working.curves.size()); }
  std::string NameOf(int k) const override { return data_.working.curves[size_t(k)].text[1]; }
  int GroupOf(int k) const override { return data_.working.curves[size_t(k)].plotGroup; }
  NumFormat* FormatsOf(int k, bool value) override {
    CurveSettings& c = data_.working.curves[size_t(k)];
    return value ? c.valueFormat : c.scaleFormat;
  }
  bool SameY() const override { return data_.working.sameY; }
  void OnSwitch(UINT id, bool on) override {
    PlotSettings& w = data_.working;
    (id == kSameY ? w.sameY : id == kStaticGrids ? w.staticGrids : w.saveRangeEdits) = on;
    if (id == kStaticGrids) ShowCurve();
  }
  bool OnOwnCommand(UINT id, UINT code) override {
    if (id != kSlope || code != CBN_SELCHANGE) return false;
    const int at = GetDlgItem(kSlope)->GetCurSel();
    if (at >= 0 && SlopeIndex(Selected()->slope) != at) {
      Selected()->slope = kSlopeNames[at];
      SetModified(true);
    }
    return true;
  }

  CurveSettings* Selected() {
    const int at = data_.selected;
    return at >= 0 && size_t(at) < data_.working.curves.size() ? &data_.working.curves[size_t(at)] : nullptr;
  }
  void ShowCurve() override {
    const CurveSettings* d = Selected();
    if (!d) return;
    busy_ = true;
    const PlotSettings& w = data_.working;
    const bool rectangular = d->chartKind == 0;
    for (int axis = 0; axis < 2; ++axis) {
      SetItemFormatted(kRangeLow + UINT(axis), "%g", d->low[axis]);
      SetItemFormatted(kRangeHigh + UINT(axis), "%g", d->high[axis]);
      SetItemFormatted(kGrid + UINT(axis), "%g", d->grid[axis]);
      SetItemFormatted(kBold + UINT(axis), "%g", d->bold[axis]);
      if (view_.probe) CheckDlgButton(kAuto + UINT(axis), d->autoScale[axis] ? 1 : 0);
      CheckDlgButton(kLog + UINT(axis), d->linear[axis] ? 0 : 1);
      SetDlgItemText(kScaleText + UINT(axis), NumFormat::Describe(d->scaleFormat[axis]));
      SetDlgItemText(kValueText + UINT(axis), NumFormat::Describe(d->valueFormat[axis]));
      for (UINT id : {kRangeLow + UINT(axis), kRangeHigh + UINT(axis), kAuto + UINT(axis), kLog + UINT(axis)})
        EnableDlgItem(id, rectangular);
      EnableDlgItem(kGrid + UINT(axis), rectangular && d->linear[axis] && !w.staticGrids);
      EnableDlgItem(kBold + UINT(axis), rectangular && d->grid[axis] != 0 && !w.staticGrids);
    }
    GetDlgItem(kSlope)->SetCurSel(SlopeIndex(d->slope));
    // The slope method is kept in the curve's row: a curve whose row was
    // deleted has none to choose.
    EnableDlgItem(kSlope, RowOf(view_, *view_.curves[size_t(data_.selected)]) != nullptr);
    CheckDlgButton(kSameY, w.sameY ? 1 : 0);
    CheckDlgButton(kStaticGrids, w.staticGrids ? 1 : 0);
    CheckDlgButton(kSaveRanges, w.saveRangeEdits ? 1 : 0);
    busy_ = false;
  }

  // A range end typed: taken when the axis can show it (positive on a log
  // axis, not the other end); an X end reaches every curve of the plot
  // group, a Y end only with Same Y Scales. An edit left as it was changes
  // nothing.
  void OnRange(int axis, bool high) override {
    CurveSettings* d = Selected();
    int code = 0;
    const double v = EvaluateValue(GetDlgItemText((high ? kRangeHigh : kRangeLow) + UINT(axis)).c_str(), &code);
    const double other = high ? d->low[axis] : d->high[axis], old = high ? d->high[axis] : d->low[axis];
    if (code != 0 || (!d->linear[axis] && v <= 0) || v == other) {
      MessageBeepIfEnabled();
      ShowCurve();
      return;
    }
    if (v != old) {
      // A typed range holds: a probe curve's axis no longer scales itself.
      const double low = high ? d->low[axis] : v, top = high ? v : d->high[axis];
      ForGroup(axis, [&](int k) {
        data_.working.curves[size_t(k)].low[axis] = low;
        data_.working.curves[size_t(k)].high[axis] = top;
        data_.working.curves[size_t(k)].autoScale[axis] = false;
      });
      SetModified(true);
    }
    ShowCurve();
  }

  // Grid spacing: never below 1 % of the range (0 stays: automatic grids).
  void OnGrid(int axis, bool bold) override {
    CurveSettings* d = Selected();
    int code = 0;
    double v = std::fabs(EvaluateValue(GetDlgItemText((bold ? kBold : kGrid) + UINT(axis)).c_str(), &code));
    if (code != 0) v = bold ? d->bold[axis] : d->grid[axis];
    if (!bold && v != 0) v = std::max(v, 0.01 * std::fabs(d->high[axis] - d->low[axis]));
    double& target = bold ? d->bold[axis] : d->grid[axis];
    if (target != v) SetModified(true);
    target = v;
    ShowCurve();
  }

  // Log is refused while a curve of the group has data at or below 0 on
  // the axis. A range that reaches 0 takes the data's ends.
  void OnLog(int axis) override {
    CurveSettings* d = Selected();
    const bool log = IsDlgButtonChecked(kLog + UINT(axis)) != 0;
    std::vector<CurveSettings>& w = data_.working.curves;
    if (log)
      for (size_t k = 0; k < w.size(); ++k) {
        if (w[k].plotGroup != d->plotGroup) continue;
        const PlotCurve& c = *view_.curves[k];
        if (c.minSeen[axis] <= 0 || c.maxSeen[axis] <= 0 || c.minSeen[axis] > c.maxSeen[axis]) {
          CheckDlgButton(kLog + UINT(axis), 0);
          ReportMessage("E", 804);
          return;
        }
      }
    for (size_t k = 0; k < w.size(); ++k) {
      if (w[k].plotGroup != d->plotGroup) continue;
      w[k].linear[axis] = log ? 0 : 1;
      if (log && (w[k].low[axis] <= 0 || w[k].high[axis] <= 0)) {
        w[k].low[axis] = view_.curves[k]->minSeen[axis];
        w[k].high[axis] = view_.curves[k]->maxSeen[axis];
        w[k].grid[axis] = 0;
      }
    }
    SetModified(true);
    ShowCurve();
  }

  // Auto Scale: in Probe mode a check box, the axis scaling itself at each
  // rebuild (for X every curve of the plot group, for Y with Same Y Scales);
  // otherwise the plot's own automatic scale of the axis over the page's
  // ranges, for the chosen curve (every curve with Same Y Scales).
  void OnAutoScale(int axis) override {
    if (view_.probe) {
      const bool on = IsDlgButtonChecked(kAuto + UINT(axis)) != 0;
      ForGroup(axis, [&](int k) { data_.working.curves[size_t(k)].autoScale[axis] = on; });
      SetModified(true);
      ShowCurve();
      return;
    }
    struct Kept {
      double low[2], high[2], span[2], grid[2], bold[2], base[4][2];
      int mode[2], linear[2], group;
      bool hidden;
    };
    std::vector<Kept> kept;
    std::vector<CurveSettings>& w = data_.working.curves;
    const bool sameY = view_.sameYScales;
    for (size_t k = 0; k < view_.curves.size(); ++k) {
      PlotCurve& c = *view_.curves[k];
      Kept s{};
      for (int a = 0; a < 2; ++a) {
        s.low[a] = c.low[a], s.high[a] = c.high[a], s.span[a] = c.span[a], s.grid[a] = c.grid[a];
        s.bold[a] = c.boldGrid[a], s.mode[a] = c.scaleMode[a], s.linear[a] = c.linear[a];
        s.base[0][a] = c.baseLow[a], s.base[1][a] = c.baseHigh[a], s.base[2][a] = c.baseGrid[a];
        s.base[3][a] = c.baseBold[a];
        if (k < w.size()) c.low[a] = w[k].low[a], c.high[a] = w[k].high[a], c.linear[a] = w[k].linear[a];
      }
      s.group = c.plotGroup, s.hidden = c.hidden;
      if (k < w.size()) c.plotGroup = w[k].plotGroup, c.hidden = w[k].hidden;
      kept.push_back(s);
    }
    view_.sameYScales = data_.working.sameY;
    const int chosen = data_.selected;
    for (size_t k = 0; k < view_.curves.size(); ++k) {
      const bool mine = int(k) == chosen || ((axis == 0 || data_.working.sameY) &&
                                               view_.curves[k]->plotGroup == view_.curves[size_t(chosen)]->plotGroup);
      if (mine) view_.curves[k]->scaleMode[axis] = kScaleFromData;
    }
    view_.TakeDataRanges();
    view_.MergeGroupRanges();
    view_.ComputeScales();
    for (size_t k = 0; k < view_.curves.size() && k < w.size(); ++k) {
      const bool take = int(k) == chosen || (axis == 1 && data_.working.sameY) ||
                        (axis == 0 && w[k].plotGroup == w[size_t(chosen)].plotGroup);
      if (!take) continue;
      w[k].low[axis] = view_.curves[k]->low[axis];
      w[k].high[axis] = view_.curves[k]->high[axis];
      w[k].grid[axis] = view_.curves[k]->grid[axis];
    }
    for (size_t k = 0; k < view_.curves.size(); ++k) {
      PlotCurve& c = *view_.curves[k];
      const Kept& s = kept[k];
      for (int a = 0; a < 2; ++a) {
        c.low[a] = s.low[a], c.high[a] = s.high[a], c.span[a] = s.span[a], c.grid[a] = s.grid[a];
        c.boldGrid[a] = s.bold[a], c.scaleMode[a] = s.mode[a], c.linear[a] = s.linear[a];
        c.baseLow[a] = s.base[0][a], c.baseHigh[a] = s.base[1][a], c.baseGrid[a] = s.base[2][a];
        c.baseBold[a] = s.base[3][a];
        view_.SetScaleFormats(c, a);
      }
      c.plotGroup = s.group, c.hidden = s.hidden;
    }
    view_.sameYScales = sameY;
    view_.MarkYScaleOwners();
    SetModified(true);
    ShowCurve();
  }

  CG2DDraw& view_;
  PlotSheetData& data_;
};

// ---------------------------------------------------------------- Header

class CG2DNumOutPage : public CPropertyPage2 {
 public:
  explicit CG2DNumOutPage(PlotSheetData& data) : CPropertyPage2(kHeaderTemplate), data_(data) {}

  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    busy_ = true;
    for (int i = 0; i < 3; ++i) SetDlgItemText(kLeft + UINT(i), data_.working.header[i]);
    if (CControl* other = GetDlgItem(kOther)) other->LimitText(1);
    const char d = data_.working.delimiter;
    const UINT radio = d == '\t' ? kTab : d == ';' ? kSemicolon : d == ',' ? kComma : d == ' ' ? kSpace : kOtherRadio;
    CheckRadioButton(kTab, kOtherRadio, radio);
    if (radio == kOtherRadio) SetDlgItemText(kOther, std::string(1, d));
    busy_ = false;
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (busy_) return CPropertyPage2::OnCommand(wParam, lParam);
    if (id >= kTab && id <= kOtherRadio && code == BN_CLICKED) {
      const char d = id == kTab ? '\t' : id == kSemicolon ? ';' : id == kComma ? ',' : id == kSpace ? ' ' : OtherChar();
      SetDelimiter(d);
      return true;
    }
    if (id == kOther && (code == EN_CHANGE || code == EN_SETFOCUS || code == EN_KILLFOCUS)) {
      busy_ = true;
      CheckRadioButton(kTab, kOtherRadio, kOtherRadio);
      busy_ = false;
      SetDelimiter(OtherChar());
      return true;
    }
    if (id >= kLeft && id <= kRight && code == EN_CHANGE) SetModified(true);
    return CPropertyPage2::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    for (int i = 0; i < 3; ++i) data_.working.header[i] = GetDlgItemText(kLeft + UINT(i));
  }

 private:
  enum : UINT {
    kLeft = 15691, kRight = 15693, kTab = 15694, kSemicolon = 15695, kComma = 15696, kSpace = 15697,
    kOtherRadio = 15698, kOther = 15699,
  };
  char OtherChar() const {
    const std::string text = GetDlgItemText(kOther);
    return text.empty() ? ' ' : text[0];
  }
  void SetDelimiter(char d) {
    if (data_.working.delimiter != d) SetModified(true);
    data_.working.delimiter = d;
  }

  PlotSheetData& data_;
  bool busy_ = false;
};

// ----------------------------------------------------------- Save Curves

class CG2DWaveformPage : public CPlotPage {
 public:
  CG2DWaveformPage(CG2DDraw& view, bool large)
      : CPlotPage(large ? kSaveLargeTemplate : kSaveTemplate), view_(view) {
    slotCount = large ? 20 : 10;
  }

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    series = &view_.series;
    runs = &view_;
    alwaysListTemperatures = true;
    request_.Init(view_.series);
    request_.xAxisParam = kRunParamNone;
    char file[kMaxPathText];
    GetFileNameAndExt(file, view_.DocumentPath().c_str());
    SetDlgItemText(kFile, ReplaceExtension(file, "USR"));
    FillSteppedValueCombos(request_);
    ShowSteppedCombos(false, kRunParamNone);
    EnableTemperatureControls(false);
    CControl* list = GetDlgItem(kList);
    for (size_t k = 0; k < view_.curves.size(); ++k) list->SetItemData(list->AddString(view_.curves[k]->yText), int(k));
    list->SetCurSel(0);
    ShowCurve();
    return true;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kList && code == LBN_SELCHANGE) {
      ShowCurve();
      return true;
    }
    if (id == kBrowse && code == BN_CLICKED) {
      std::string path = ReplaceExtension(GetDlgItemText(kFile), "USR");
      if (FileSaveDialogSimple(this, nullptr, path, kFilterWaveform, nullptr) && !path.empty())
        SetDlgItemText(kFile, path);
      return true;
    }
    if (id == kSave && code == BN_CLICKED) {
      Save();
      return true;
    }
    if (id == kDelete && code == BN_CLICKED) {
      Delete();
      return true;
    }
    return CPlotPage::OnCommand(wParam, lParam);
  }

 private:
  enum : UINT { kList = 15701, kSave = 15702, kDelete = 15703, kCurveText = 15704, kName = 15705, kBrowse = 15706,
                kFile = 15707 };

  static std::string ReplaceExtension(const std::string& path, const char* extension) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem.empty() ? stem : stem + "." + extension;
  }

  int SelectedCurve() const {
    const CControl* list = GetDlgItem(kList);
    const int at = list->GetCurSel();
    return at < 0 ? -1 : int(list->GetItemData(at));
  }

  void ShowCurve() {
    const int k = SelectedCurve();
    if (k < 0 || size_t(k) >= view_.curves.size()) return;
    const PlotCurve& c = *view_.curves[size_t(k)];
    SetDlgItemText(kCurveText, c.yText);
    SetDlgItemText(kName, c.yText + " vs " + c.xText);
  }

  void Save() {
    const int k = SelectedCurve();
    if (k < 0) return;
    std::string path = GetDlgItemText(kFile);
    if (path.size() > 259) path.resize(259);
    const std::string name = TrimmedCopy(GetDlgItemText(kName));
    ReadSelections(request_);
    int first = 0, last = 0, step = 1;
    request_.xAxisParam = kRunParamNone;
    request_.GetRunRange(view_.series, view_.runCount, &first, &last, &step, true);
    if (SaveWaveformToUserFile(view_, path, first, k, name) == 0) SetDlgItemText(kFile, NormalizeUserFileName(path));
  }

  void Delete() {
    const std::string path = NormalizeUserFileName(GetDlgItemText(kFile));
    if (CheckUserFileFormat(view_, path)) return;
    CKeyFile in;
    if (int code = OpenUserWaveformFile(in, path)) {
      if (code != kMsgReported) ReportMessage("AME", "File:", path.c_str(), code);
      return;
    }
    in.Close();
    const std::vector<std::string> names = UserFileWaveformLabels(path);
    if (names.empty()) return;
    CListSelectDlg dialog(kListSelectDialog, this);
    dialog.caption = "Delete Waveform";
    dialog.options = CListSelectDlg::kReturnGivenOrder;
    for (const std::string& n : names) dialog.items.push_back(n.c_str());
    if (dialog.DoModal() != IDOK) return;
    for (auto it = dialog.selected.rbegin(); it != dialog.selected.rend(); ++it)
      if (*it >= 0 && size_t(*it) < names.size() && ReplaceWaveformInUserFile(path, names[size_t(*it)], false)) return;
  }

  CG2DDraw& view_;
  RunSelection request_;
};

// ----------------------------------------------------------------- sheet

class CG2DPropSheet : public CPlotSheet {
 public:
  explicit CG2DPropSheet(CG2DDraw& view)
      : CPlotSheet(LoadString(13850), &SavedPlace(), &RememberedPage(), plot_, format_, color_), view_(view), hadCurves_(!view.curves.empty()), plot_(view, data_), format_(view, data_),
        color_(data_.working.look,
               CurveLookList{[this] { return int(data_.working.curves.size()); },
                             [this](int k) { return data_.working.curves[size_t(k)].look; },
                             [this](int k, const CurveLook& look) { data_.working.curves[size_t(k)].look = look; },
                             [this](int k) { return data_.working.curves[size_t(k)].text[1]; }},
               true),
        header_(data_), save_(view, NeedsLargeStepPage(view.series)) {
    data_.opened = data_.working = ReadSettings(view);
    if (view.probe) openedRows_ = view.probe->rows;
    color_.chosenCurve = &data_.selected;
    for (CPropertyPage2* p : std::initializer_list<CPropertyPage2*>{&plot_, &format_, &color_, &header_, &save_})
      p->owner = this;
    AddPage(&plot_);
    if (hadCurves_) AddPage(&format_);
    AddPage(&color_);
    // A probe writes no numeric output.
    if (!view.probe) AddPage(&header_);
    if (hadCurves_) AddPage(&save_);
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
  // Apply: the pages go on from what the plot made of their settings (plot
  // groups renumbered, ranges of a new plot type, and in Probe mode the
  // curves drawn again from their rows).
  void HandToPlot() override {
    WriteSettings(view_, data_.working);
    if (view_.probe) KeepInProbeRows();
  }
  void ReadFromPlot() override { data_.working.curves = ReadSettings(view_).curves; }
  int OnSheetOK() override {
    const int r = CPropertySheet2::OnSheetOK();
    if (r == 0) {
      WriteSettings(view_, data_.working);
      if (view_.probe) KeepInProbeRows();
      else KeepInRows();
    }
    return r;
  }
  // Everything as the sheet opened, an Apply undone too; a probe draws its
  // curves again from the rows it had.
  void OnSheetCancel() override {
    CPropertySheet2::OnSheetCancel();
    if (!view_.IsWindow()) return;
    WriteSettings(view_, data_.opened);
    if (view_.probe && openedRows_.size() == view_.probe->rows.size()) {
      view_.probe->rows = openedRows_;
      RebuildProbePlot(view_);
      WriteSettings(view_, data_.opened);
    }
  }

 private:
  // 20 stepped-value combos where slots 11-20 step (not under
  // simultaneous stepping, whose slots share one combo's choice).
  static bool NeedsLargeStepPage(const RunSeries& s) {
    if (s.parameterStepping && s.simultaneous) return false;
    for (int i = 10; i < kRunSlots; ++i)
      if (s.slots[size_t(i)].enabled) return true;
    return false;
  }

  // Each curve of a curve row keeps its plot group, slope method and style
  // there, and with Save Range Edits its ranges, bold grids and scales.
  // The slope method is in the row since the last Apply: the circuit has
  // changed when it differs from the one the sheet opened with.
  void KeepInRows() {
    bool changed = false;
    for (size_t k = 0; k < view_.curves.size(); ++k) {
      const PlotCurve& c = *view_.curves[k];
      AnalysisCurveRow* row = RowOf(view_, c);
      if (!row) continue;
      AnalysisCurveRow before = *row;
      if (k < data_.opened.curves.size()) before.slopeCalculation = data_.opened.curves[k].slope;
      // A value the row gives already (its default, or the same written
      // another way) stays as the row has it.
      row->plotGroup = char('0' + std::clamp(c.plotGroup, 1, 9));
      if (c.colorIndex != (row->lineColour >= 0 ? row->lineColour : CurveDefaultColour(c.rowIndex)))
        row->lineColour = c.colorIndex;
      if (c.textColorIndex >= 0 || row->textColour >= 0)
        row->textColour = c.textColorIndex >= 0 ? c.textColorIndex : c.colorIndex;
      row->lineWidth = c.penWidth;
      if (std::max(LinePatternCode(row->pattern), 0) != c.linePattern)
        row->pattern = c.linePattern > 0 ? LinePatternName(c.linePattern) : "";
      row->rainbow = c.perRunColours;
      if (view_.currentAnalysis == kAnalysisAc && !view_.probe) row->chartType = c.chartKind;
      auto keepFormat = [](std::string& text, const NumFormat& f) {
        if (std::strcmp(NumFormat::FromText(text.c_str()).text, f.text) != 0) text = f.text;
      };
      keepFormat(row->vfmtX, c.valueFormat[0]);
      keepFormat(row->vfmtY, c.valueFormat[1]);
      keepFormat(row->sfmtX, c.scaleFormat[0]);
      keepFormat(row->sfmtY, c.scaleFormat[1]);
      if (data_.working.saveRangeEdits)
        for (int axis = 0; axis < 2; ++axis) {
          if (axis == 1 && c.digital) continue;
          if (c.low[axis] != c.high[axis]) (axis == 0 ? row->xRange : row->yRange) = FormatRange(c.high[axis], c.low[axis]);
          (axis == 0 ? row->rangeBoldX : row->rangeBoldY) = c.boldGrid[axis] != 0 ? FormatG(c.boldGrid[axis]) : "";
          const uint32_t bit = axis == 0 ? kRowLinearX : kRowLinearY;
          row->options = c.linear[axis] ? row->options | bit : row->options & ~bit;
        }
      changed |= !(row->plotGroup == before.plotGroup && row->lineColour == before.lineColour &&
                   row->textColour == before.textColour && row->lineWidth == before.lineWidth &&
                   row->pattern == before.pattern && row->rainbow == before.rainbow && row->vfmtX == before.vfmtX &&
                   row->vfmtY == before.vfmtY && row->sfmtX == before.sfmtX && row->sfmtY == before.sfmtY &&
                   row->xRange == before.xRange && row->yRange == before.yRange &&
                   row->rangeBoldX == before.rangeBoldX && row->rangeBoldY == before.rangeBoldY &&
                   row->options == before.options && row->slopeCalculation == before.slopeCalculation &&
                   row->chartType == before.chartType);
    }
    if (changed || !(data_.working.look == data_.opened.look))
      if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
  }

  // Probe mode: each curve's settings go into the probe row it came from,
  // which every rebuild draws it from, and the plot is drawn again from the
  // saved run. A rebuild that fails leaves the rows as they were.
  void KeepInProbeRows() {
    ProbeTable& table = *view_.probe;
    const std::vector<ProbeCurveRow> before = table.rows;
    const int analysis = view_.currentAnalysis;
    const std::string sweep = DcSweepXName(view_);
    const ProbeSettings& settings = GetProbeSettings(analysis);
    const bool separated = settings.separate &&
                           std::any_of(table.rows.begin(), table.rows.end(), [](auto& r) { return r.digital; }) &&
                           std::any_of(table.rows.begin(), table.rows.end(), [](auto& r) { return !r.digital; });
    for (size_t k = 0; k < data_.working.curves.size() && k < view_.curves.size(); ++k) {
      ProbeCurveRow* row = ProbeRowOf(view_, *view_.curves[k]);
      if (!row) continue;
      const CurveSettings& w = data_.working.curves[k];
      row->hidden = w.hidden;
      // Separate Analog and Digital chooses the groups while it is on.
      if (!separated) row->plotGroup = std::clamp(w.plotGroup, 1, 9);
      for (int axis = 0; axis < 2; ++axis) {
        // A text the row builds from its kinds stays built.
        std::string& own = axis == 0 ? row->xText : row->yText;
        if (!EqualsNoCase(w.text[axis].c_str(), ProbeAxisText(*row, axis, analysis, sweep).c_str())) own = w.text[axis];
        row->linear[axis] = w.linear[axis] != 0;
        row->autoRange[axis] = w.autoScale[axis] || w.low[axis] == w.high[axis];
        if (!row->autoRange[axis]) row->low[axis] = w.low[axis], row->high[axis] = w.high[axis];
      }
      AnalysisCurveRow& look = row->look;
      look.lineColour = w.look.lineColour;
      look.textColour = w.look.textColour;
      look.lineWidth = w.look.width;
      look.pattern = w.look.pattern > 0 ? LinePatternName(w.look.pattern) : "";
      look.rainbow = w.look.rainbow;
      look.slopeCalculation = w.slope;
      look.vfmtX = w.valueFormat[0].text, look.vfmtY = w.valueFormat[1].text;
      look.sfmtX = w.scaleFormat[0].text, look.sfmtY = w.scaleFormat[1].text;
      look.rangeGridX = w.grid[0] != 0 ? FormatExact(w.grid[0]) : "";
      look.rangeGridY = w.grid[1] != 0 ? FormatExact(w.grid[1]) : "";
      look.rangeBoldX = w.bold[0] != 0 ? FormatExact(w.bold[0]) : "";
      look.rangeBoldY = w.bold[1] != 0 ? FormatExact(w.bold[1]) : "";
    }
    const int code = RebuildProbePlot(view_);
    if (code != 0 && code != kRunStopped) {
      table.rows = before;
      RebuildProbePlot(view_);
    }
  }

  static std::string FormatExact(double v) {
    char text[40];
    FormatC(text, sizeof text, "%.17g", v);
    return text;
  }
  static std::string FormatG(double v) {
    char text[40];
    FormatC(text, sizeof text, "%g", v);
    return text;
  }
  static std::string FormatRange(double high, double low) { return FormatG(high) + "," + FormatG(low); }

  CG2DDraw& view_;
  bool hadCurves_;
  PlotSheetData data_;
  CG2DPlotPage plot_;
  CG2DFormatPage format_;
  CG2DColorPage color_;
  CG2DNumOutPage header_;
  CG2DWaveformPage save_;
  std::unique_ptr<CToolBarPage> toolBar_;
  std::vector<ProbeCurveRow> openedRows_;  // Probe mode: the rows the sheet opened with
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
