// The 3D plot's Properties sheet: Plot (a performance function over two run
// parameters, or a curve over its X and a run parameter, with the values of
// the other parameters), Options (the title, what is drawn and the patch
// counts), Scales and Formats, Color (ten colours and the patch colouring)
// and Font. OK and Apply build the grid again; Cancel puts back what the
// sheet opened with.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/messages.h"
#include "core/preferences.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "plot/analysis_window.h"
#include "plot/graph3d_window.h"
#include "plot/plot_page.h"
#include "ui/display_attributes.h"
#include "ui/num_format.h"
#include "ui/properties_pages.h"
#include "ui/tool_bar_page.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPlotTemplate = 14588, kLargePlotTemplate = 14592, kOptionsTemplate = 14589, kFormatTemplate = 14590,
               kColorTemplate = 14591;
constexpr UINT kZAxisCombo = 6402, kPerformanceRadio = 6400, kExpressionRadio = 6401, kCurveCombo = 20545;
// Contour to Flash Cursor must stay consecutive, 6405 to 6411: the Options page tests them as one
// range.
constexpr UINT kTitleEdit = 6403, kAutoTitle = 6404, kContour = 6405, kBackground = 6406, kAxes = 6407, kGrid = 6408,
               kScales = 6409, kIsolines = 6410, kFlashCursor = 6411, kPatchesX = 6422, kPatchesZ = 6423;
// The buttons and texts of the axes follow one another, so X, Y and Z are the id plus 0, 1 and 2;
// the scale buttons 19736 to 19738 must run straight into the value buttons at 19739.
constexpr UINT kScaleFormatButton = 19736, kValueFormatButton = 19739, kScaleFormatText = 19748,
               kValueFormatText = 19752, kSlopeCombo = 20223;
// The radio's distance from the first is the patch colouring: 6425 is 0 and 6430 is 5.
constexpr UINT kFirstPatchRadio = 6425, kLastPatchRadio = 6430;
constexpr int kMsgSameAxes = 13785;

CPoint& SavedPlace() {
  static RunMemory<CPoint> p{-1, -1};
  return *p;
}
int& RememberedPage() {
  static RunMemory<int> page;
  return *page;
}

bool IsSlot(int code) { return code >= kRunParamSlot && code < kRunParamSlot + kRunSlots; }

// A stepping slot beyond the first ten takes the page with twenty combos.
bool NeedsLargeStepPage(const RunSeries& s) {
  // Index 10 is the eleventh slot. With parameter stepping off, an enabled slot does not count.
  for (int i = 10; i < kRunSlots; ++i)
    if (s.parameterStepping && s.slots[size_t(i)].enabled) return true;
  return false;
}

class CG3DGetSheet;

// Edits stay in the controls until OnOK, which builds a new request and then stores it in the
// view; the Options page reads the same unsaved choices through ReadChoices for its automatic
// title.
class CG3DPlotPage : public CPlotPage {
 public:
  // slotCount has to match the template chosen, since it limits the slots offered for the Z axis.
  CG3DPlotPage(CG3DDraw& view, bool large) : CPlotPage(large ? kLargePlotTemplate : kPlotTemplate), view_(view) {
    slotCount = large ? kRunSlots : 10;
  }
  bool onlyOneParameter = false;

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    // Without an analysis window there is no series, and FillAxisCombos then leaves the Z combo as
    // it is.
    series = view_.analysisView ? &view_.analysisView->series : nullptr;
    runs = view_.analysisView;
    opened_ = view_.request;
    loading_ = true;
    EnableDlgItem(kPerformanceRadio, !onlyOneParameter);
    // The radio must be set before the axis combos are filled, because Performance() reads it to
    // decide what the X combo offers.
    CheckRadioButton(kPerformanceRadio, kExpressionRadio, view_.yIsPerformance ? kPerformanceRadio : kExpressionRadio);
    ShowExpression(view_.request);
    if (CControl* combo = GetDlgItem(kCurveCombo); combo && view_.analysisView) {
      for (const auto& c : view_.analysisView->curves) combo->AddString(c->yText);
      int at = 0;
      for (int i = 0; i < combo->GetCount(); ++i)
        if (EqualsNoCase(combo->GetItemText(i).c_str(), view_.waveformName.c_str())) at = i;
      combo->SetCurSel(at);
    }
    FillSteppedValueCombos(view_.request);
    FillAxisCombos(view_.request.xAxisParam, view_.request.zAxisParam);
    EnableModeControls();
    UpdateVisibility();
    loading_ = false;
    return true;
  }

  bool Performance() const { return IsDlgButtonChecked(kPerformanceRadio) != 0; }
  // The code is the item's data, not its position, which shifts with the parameters that are
  // stepped; -1 means no choice.
  int ZCode() const {
    const CControl* combo = GetDlgItem(kZAxisCombo);
    const int at = combo ? combo->GetCurSel() : -1;
    return at < 0 ? -1 : int(combo->GetItemData(at));
  }
  std::string CurveText() const {
    const CControl* combo = GetDlgItem(kCurveCombo);
    const int at = combo ? combo->GetCurSel() : -1;
    return at < 0 ? std::string() : combo->GetItemText(at);
  }
  // The page's choices, not yet applied, on a copy of the view's request.
  void ReadChoices(RunSelection& r, bool* performance, std::string* waveform) {
    *performance = Performance();
    *waveform = *performance ? view_.waveformName : CurveText();
    if (*performance) r.expression = ExpressionText();
    ApplyParameterSelection(r);
    // A curve's X is not a run parameter, so the view's own choice is put back over whatever
    // ApplyParameterSelection left, ready for a return to a performance plot.
    if (!*performance) r.xAxisParam = view_.request.xAxisParam;
    const int z = ZCode();
    if (z > 0) r.zAxisParam = z;
    // The parameter on Z has no fixed value any more, so its index goes back to 0.
    ClearAxisIndex(r, r.zAxisParam);
  }

  void OnOK() override {
    const int x = Performance() ? SelectedXCode() : kRunParamCurveX;
    // The two axes need different parameters. On a clash the view is left untouched, because
    // nothing has been stored yet.
    if (x == ZCode()) {
      ReportMessage("E", kMsgSameAxes);
      return;
    }
    std::string waveform;
    bool performance = false;
    // A copy is filled first because ReadChoices still reads the view's old request and waveform
    // name.
    RunSelection r = view_.request;
    ReadChoices(r, &performance, &waveform);
    view_.yIsPerformance = performance;
    view_.waveformName = waveform;
    view_.request = r;
  }
  // Puts back the request from when the page was opened, even after an Apply; the performance flag
  // is put back by the Options page's snapshot.
  void OnCancel() override { view_.request = opened_; }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == kPerformanceRadio || id == kExpressionRadio) && code == BN_CLICKED) {
      // Both codes are read before the combos are emptied, so a parameter still offered stays
      // chosen. UpdateVisibility comes last, as it greys by the new choices.
      FillAxisCombos(SelectedXCode(), ZCode());
      EnableModeControls();
      UpdateVisibility();
      SetModified(true);
      return true;
    }
    if (id == kCurveCombo && code == CBN_SELCHANGE) {
      FillAxisCombos(SelectedXCode(), ZCode());
      SetModified(true);
      return true;
    }
    if ((id == kPlotPageXAxis || id == kZAxisCombo) && code == CBN_SELCHANGE) {
      UpdateVisibility();
      SetModified(true);
      return true;
    }
    // No return here: the base class gets the change too. While the page loads, its own filling
    // does not mark it as modified.
    if (id >= kPlotPageSlotCombo && id < kPlotPageSlotCombo + UINT(kRunSlots) && code == CBN_SELCHANGE && !loading_)
      SetModified(true);
    return CPlotPage::OnCommand(wParam, lParam);
  }

 private:
  static void ClearAxisIndex(RunSelection& r, int code) {
    if (code == kRunParamTemperature) r.temperatureIndex = 0;
    else if (code == kRunParamCase) r.caseIndex = 0;
    else if (IsSlot(code)) r.stepIndex[size_t(code - kRunParamSlot)] = 0;
  }
  // X: every run parameter, or in expression mode the curve's own X alone;
  // Z: every run parameter.
  void FillAxisCombos(int xCode, int zCode) {
    if (Performance()) {
      FillParameterCombo(xCode);
    } else if (CControl* x = GetDlgItem(kPlotPageXAxis)) {
      // A curve offers a single X entry, named after the X expression of the chosen curve, or
      // plain X if no curve matches.
      x->ResetContent();
      std::string text = "X";
      if (view_.analysisView)
        for (const auto& c : view_.analysisView->curves)
          if (c->yText == CurveText()) text = c->xText;
      x->SetItemData(x->AddString(text), kRunParamCurveX);
      x->SetCurSel(0);
    }
    CControl* z = GetDlgItem(kZAxisCombo);
    if (!z || !series) return;
    z->ResetContent();
    // Only what is stepped is offered. With Monte Carlo on, temperature off and slots 0 and 2
    // enabled, the items are Case, slot 0 and slot 2, and position 2 carries kRunParamSlot + 2.
    if (series->temperatureStepping) z->SetItemData(z->AddString("Temperature"), kRunParamTemperature);
    if (series->monteCarlo) z->SetItemData(z->AddString("Case"), kRunParamCase);
    if (series->parameterStepping)
      for (int i = 0; i < slotCount && i < kRunSlots; ++i)
        if (series->slots[size_t(i)].enabled)
          z->SetItemData(z->AddString(series->slots[size_t(i)].longName), kRunParamSlot + i);
    // A parameter no longer offered gives way to the first item.
    int chosen = 0;
    for (int i = 0; i < z->GetCount(); ++i)
      if (int(z->GetItemData(i)) == zCode) chosen = i;
    z->SetCurSel(chosen);
  }
  void EnableModeControls() {
    const bool performance = Performance();
    EnableDlgItem(kPlotPageGet, performance);
    EnableDlgItem(kPlotPageExpression, performance);
    EnableDlgItem(kCurveCombo, !performance);
    if (!performance)
      if (CControl* edit = GetDlgItem(kPlotPageExpression)) edit->SetEditSel(-1, -1);
  }
  // The value combos of the parameters on an axis are greyed.
  void UpdateVisibility() {
    const int x = Performance() ? SelectedXCode() : kRunParamCurveX;
    // ShowSteppedCombos is told only the X parameter, so the one on Z is greyed here afterwards.
    ShowSteppedCombos(false, x);
    const int z = ZCode();
    if (IsSlot(z)) {
      EnableDlgItem(kPlotPageSlotLabel + UINT(z - kRunParamSlot), false);
      EnableDlgItem(kPlotPageSlotCombo + UINT(z - kRunParamSlot), false);
    }
    if (z == kRunParamCase) EnableDlgItem(kPlotPageSlotCombo, false);
    if (z == kRunParamTemperature || x == kRunParamTemperature) {
      EnableDlgItem(kPlotPageTemperatureGroup, false);
      EnableDlgItem(kPlotPageTemperature, false);
    }
  }

  CG3DDraw& view_;
  RunSelection opened_;
};

// The Options page: the title and its Auto box, the drawing options and
// the patch counts.
class CG3DOptionsPage : public CPropertyPage2 {
 public:
  CG3DOptionsPage(CG3DDraw& view, CG3DPlotPage& plot) : CPropertyPage2(kOptionsTemplate), view_(view), plot_(plot) {}
  // Checks Isolines (the Color page's "Clear" patches show nothing else).
  void CheckIsolines() { CheckDlgButton(kIsolines, 1); }
  // The Color page's "Clear" is checked.
  std::function<bool()> clearChosen;

  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    // Holds the performance flag besides this page's own fields, so cancelling also undoes what
    // the Plot page stored there.
    opened_ = Snapshot();
    // Filling the edits sends EN_CHANGE, which must not mark the page as modified.
    loading_ = true;
    for (const Option& o : Options()) CheckDlgButton(o.id, *o.flag ? 1 : 0);
    CheckDlgButton(kAutoTitle, view_.autoTitle ? 1 : 0);
    ShowTitle();
    SetDlgItemText(kPatchesX, std::to_string(view_.patchesX));
    SetDlgItemText(kPatchesZ, std::to_string(view_.patchesZ));
    loading_ = false;
    return true;
  }
  bool OnSetActive() override {
    // The Plot page's choices may have changed since, so the automatic title is made afresh.
    if (IsDlgButtonChecked(kAutoTitle)) ShowTitle();
    if (clearChosen && clearChosen()) CheckIsolines();
    return CPropertyPage2::OnSetActive();
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kAutoTitle && code == BN_CLICKED) {
      // Switching Auto off brings back view_.title, the title last stored.
      ShowTitle();
      SetModified(true);
      return true;
    }
    if (((id >= kContour && id <= kFlashCursor) && code == BN_CLICKED) ||
        ((id == kTitleEdit || id == kPatchesX || id == kPatchesZ) && code == EN_CHANGE && !loading_))
      SetModified(true);
    return CPropertyPage2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    // Text that is no positive number counts as 2, as when a section is read: "0", "-3" and "abc"
    // give 2, "12" gives 12.
    auto patches = [&](UINT id) {
      const int n = std::atoi(GetDlgItemText(id).c_str());
      return n <= 0 ? 2 : n;
    };
    const int x = patches(kPatchesX), z = patches(kPatchesZ);
    // Has to compare before the new counts are stored; a grid made with the old ones no longer
    // fits.
    if (x != view_.patchesX || z != view_.patchesZ) view_.FreeGrid();
    view_.patchesX = x;
    view_.patchesZ = z;
    for (const Option& o : Options()) *o.flag = IsDlgButtonChecked(o.id) != 0;
    view_.autoTitle = IsDlgButtonChecked(kAutoTitle) != 0;
    // With Auto checked the edit holds the automatic title, so that text is what gets stored. It
    // is cut to 159 bytes.
    std::string title = GetDlgItemText(kTitleEdit);
    if (title.size() > 159) title.resize(159);
    view_.title = title;
  }
  void OnCancel() override { Restore(opened_); }

 private:
  struct Option {
    UINT id;
    bool* flag;
  };
  // Snapshot and Restore pair this list with flags by position, so the order must be the same at
  // both calls, and another option needs a larger flags array.
  std::vector<Option> Options() {
    return {{kContour, &view_.contour},     {kAxes, &view_.showAxes},       {kIsolines, &view_.isolines},
            {kGrid, &view_.showGrid},       {kScales, &view_.showScales},   {kBackground, &view_.showBackground},
            {kFlashCursor, &view_.flashCursor}};
  }
  struct Values {
    bool flags[7];
    std::string title;
    bool autoTitle;
    int patchesX, patchesZ;
    bool yIsPerformance;
  };
  Values Snapshot() {
    Values v{};
    const auto options = Options();
    for (size_t i = 0; i < options.size(); ++i) v.flags[i] = *options[i].flag;
    v.title = view_.title;
    v.autoTitle = view_.autoTitle;
    v.patchesX = view_.patchesX;
    v.patchesZ = view_.patchesZ;
    v.yIsPerformance = view_.yIsPerformance;
    return v;
  }
  void Restore(const Values& v) {
    const auto options = Options();
    for (size_t i = 0; i < options.size(); ++i) *options[i].flag = v.flags[i];
    view_.title = v.title;
    view_.autoTitle = v.autoTitle;
    if (v.patchesX != view_.patchesX || v.patchesZ != view_.patchesZ) view_.FreeGrid();
    view_.patchesX = v.patchesX;
    view_.patchesZ = v.patchesZ;
    view_.yIsPerformance = v.yIsPerformance;
  }
  // The automatic title (from the Plot page's choices when it was opened)
  // read-only, or the view's title to edit.
  void ShowTitle() {
    const bool autoOn = IsDlgButtonChecked(kAutoTitle) != 0;
    std::string text = view_.title;
    if (autoOn) {
      // Works on copies, so showing the title applies nothing. The Plot page is asked only once
      // its controls exist; until then the view's own values serve.
      RunSelection r = view_.request;
      bool performance = view_.yIsPerformance;
      std::string waveform = view_.waveformName;
      if (plot_.initialised) plot_.ReadChoices(r, &performance, &waveform);
      text = view_.AutoTitleFor(r, performance, waveform);
    }
    // The old value is restored rather than false because OnInitDialog calls this while it is
    // itself loading.
    const bool was = loading_;
    loading_ = true;
    SetDlgItemText(kTitleEdit, text);
    loading_ = was;
    if (CControl* edit = GetDlgItem(kTitleEdit)) edit->ModifyStyle(autoOn ? 0u : unsigned(ES_READONLY), autoOn ? unsigned(ES_READONLY) : 0u);
  }

  CG3DDraw& view_;
  CG3DPlotPage& plot_;
  Values opened_{};
  bool loading_ = false;
};

// The Scales and Formats page: the scale and value formats of the three
// axes and the slope of the cursor table (a window's, or the defaults of
// new windows).
class CG3DFormatPage : public CPropertyPage2 {
 public:
  // The page works through pointers to the view's fields or, without a view, to the preferences;
  // it owns neither, and both must outlive it.
  explicit CG3DFormatPage(CG3DDraw* view) : CPropertyPage2(kFormatTemplate) {
    Preferences& p = GetPreferences();
    for (int a = 0; a < 3; ++a) {
      value_[a] = view ? &view->valueFormats[a] : &p.g3dValueFormat[a];
      scale_[a] = view ? &view->scaleFormats[a] : &p.g3dScaleFormat[a];
    }
    slope_ = view ? &view->slopeMethod : &p.g3dSlope;
  }
  bool OnInitDialog() override {
    CPropertyPage2::OnInitDialog();
    // CFormatDlg is given the target itself, so these copies are what OnCancel puts back.
    for (int a = 0; a < 3; ++a) {
      openedValue_[a] = *value_[a];
      openedScale_[a] = *scale_[a];
    }
    openedSlope_ = *slope_;
    if (CControl* combo = GetDlgItem(kSlopeCombo)) {
      for (const char* t : {"Normal", "dB/Octave", "dB/Decade"}) combo->AddString(t);
      combo->SetCurSel(std::clamp(*slope_, 0, 2));
    }
    ShowFormats();
    return true;
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kScaleFormatButton && id < kValueFormatButton + 3 && code == BN_CLICKED) {
      // Ids 19736 to 19738 pick a scale format, 19739 to 19741 a value format: 19740 is value_[1],
      // the Y axis.
      NumFormat* format = id < kValueFormatButton ? scale_[id - kScaleFormatButton] : value_[id - kValueFormatButton];
      CFormatDlg dialog(this, format);
      if (dialog.DoModal() == IDOK) {
        SetModified(true);
        ShowFormats();
      }
      return true;
    }
    if (id == kSlopeCombo && code == CBN_SELCHANGE) SetModified(true);
    return CPropertyPage2::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    if (CControl* combo = GetDlgItem(kSlopeCombo)) *slope_ = std::max(combo->GetCurSel(), 0);
  }
  void OnCancel() override {
    *slope_ = openedSlope_;
    for (int a = 0; a < 3; ++a) {
      *value_[a] = openedValue_[a];
      *scale_[a] = openedScale_[a];
    }
  }

 private:
  void ShowFormats() {
    for (int a = 0; a < 3; ++a) {
      SetDlgItemText(kScaleFormatText + UINT(a), NumFormat::Describe(*scale_[a]));
      SetDlgItemText(kValueFormatText + UINT(a), NumFormat::Describe(*value_[a]));
    }
  }
  NumFormat* value_[3] = {};
  NumFormat* scale_[3] = {};
  int* slope_ = nullptr;
  NumFormat openedValue_[3], openedScale_[3];
  int openedSlope_ = 0;
};

// The Color page: the ten colours and the patch colouring of a window, or
// without one the defaults new windows take (the display attributes and
// the patch colouring preference).
class CG3DColorPage : public CColorFontPage {
 public:
  explicit CG3DColorPage(CG3DDraw* view) : CColorFontPage(kColorTemplate) {
    struct Item {
      const char* name;
      // A pointer to member lets one static table serve any view; null marks the window
      // background, which is taken from backColor.
      int CG3DDraw::*colour;
      int attribute;
    };
    static const Item kItems[] = {
        {"Text Color", &CG3DDraw::textColor, kAttrPlot3DFirst + 1},
        {"Grid Color", &CG3DDraw::gridColor, kAttrPlot3DFirst + 5},
        {"Isolines Color", &CG3DDraw::isolinesColor, kAttrPlot3DFirst + 9},
        {"X Axis Plane Color", &CG3DDraw::xPlaneColor, kAttrPlot3DFirst + 6},
        {"Y Axis Plane Color", &CG3DDraw::yPlaneColor, kAttrPlot3DFirst + 7},
        {"Z Axis Plane Color", &CG3DDraw::zPlaneColor, kAttrPlot3DFirst + 8},
        {"Window Background Color", nullptr, kAttrPlot3DFirst},
        {"Select Color", &CG3DDraw::selectColor, kAttrPlot3DFirst + 3},
        {"Select Box Color", &CG3DDraw::selectBoxColor, kAttrPlot3DFirst + 4},
        {"Default Object", &CG3DDraw::defaultObjectColor, kAttrPlot3DFirst + 2},
    };
    // A view's colours are ints, the default attributes bytes, so an entry fills one of two
    // pointers.
    for (const Item& i : kItems) {
      ColorFontEntry e;
      e.name = i.name;
      if (view) e.colourInt = i.colour ? &(view->*i.colour) : &view->backColor;
      else e.colourByte = &DisplayAttributeTable()[i.attribute].colour;
      entries.push_back(e);
    }
    scheme_ = view ? &view->patchColorScheme : &GetPreferences().patchColor;
  }
  CG3DOptionsPage* options = nullptr;

  bool OnInitDialog() override {
    CColorFontPage::OnInitDialog();
    opened_ = *scheme_;
    // A stored value of 3 checks 6428; values outside 0 to 5 are pulled to the nearest end.
    CheckRadioButton(kFirstPatchRadio, kLastPatchRadio, kFirstPatchRadio + UINT(std::clamp(opened_, 0, 5)));
    return true;
  }
  bool ClearChosen() const { return initialised && IsDlgButtonChecked(kFirstPatchRadio) != 0; }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id >= kFirstPatchRadio && id <= kLastPatchRadio && code == BN_CLICKED) {
      // Checks Isolines at once if the Options page exists; if that page is made later, its
      // OnSetActive asks ClearChosen. The page for the defaults has no Options page, hence the
      // null test.
      if (id == kFirstPatchRadio && options && options->initialised) options->CheckIsolines();
      SetModified(true);
      return true;
    }
    return CColorFontPage::OnCommand(wParam, lParam);
  }
  void OnOK() override {
    CColorFontPage::OnOK();
    // With no radio checked the result lies below the first id, and the scheme stays.
    const int checked = GetCheckedRadioButton(kFirstPatchRadio, kLastPatchRadio);
    if (checked >= int(kFirstPatchRadio)) *scheme_ = checked - int(kFirstPatchRadio);
  }
  void OnCancel() override {
    CColorFontPage::OnCancel();
    *scheme_ = opened_;
  }

 private:
  int* scheme_ = nullptr;
  int opened_ = 0;
};

class CG3DGetSheet : public CPropertySheet2 {
 public:
  // Mode 2 opens without the remembered page, and mode 1 makes Cancel rebuild the plot. The pages
  // are members, plot_ before options_, which keeps a reference to it.
  CG3DGetSheet(CG3DDraw& view, int mode)
      : CPropertySheet2(LoadString(13850), &SavedPlace(), GetMainMDIFrame(), mode == 2 ? nullptr : &RememberedPage()),
        view_(view), mode_(mode),
        plot_(view, view.analysisView && NeedsLargeStepPage(view.analysisView->series)),
        options_(view, plot_), format_(&view), color_(&view) {
    plot_.owner = options_.owner = format_.owner = color_.owner = fontPage_.owner = this;
    color_.options = &options_;
    options_.clearChosen = [this] { return color_.ClearChosen(); };
    fontPage_.SetFont(&view.font, 0);
    // Fewer than two run parameters: the plot is a curve over its X.
    int parameters = 0;
    if (view.analysisView) {
      const RunSeries& s = view.analysisView->series;
      parameters += s.temperatureStepping ? 1 : 0;
      parameters += s.monteCarlo ? 1 : 0;
      int slots = 0;
      for (const RunSeriesSlot& slot : s.slots) slots += s.parameterStepping && slot.enabled ? 1 : 0;
      // Slots stepped together count as one parameter: three enabled slots with simultaneous set
      // give min(3, 1) = 1, too few for a performance plot; with temperature stepping as well the
      // total is 2, which is enough.
      parameters += s.simultaneous ? std::min(slots, 1) : slots;
    }
    // A performance plot needs one parameter for X and another for Z. The flag is set before the
    // pages open, as the Plot page reads it in OnInitDialog.
    if (parameters < 2) {
      plot_.onlyOneParameter = true;
      view.yIsPerformance = false;
    }
    AddPage(&plot_);
    AddPage(&options_);
    AddPage(&format_);
    AddPage(&color_);
    AddPage(&fontPage_);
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
  void RebuildPlot() {
    // Clear patches show nothing but isolines, so these are turned on here even if the Options
    // page was never opened.
    if (view_.patchColorScheme == kPatchClear) view_.isolines = true;
    view_.PrepareGrid();
    view_.InvalidateAll();
  }
  int OnSheetApply() override {
    const int r = CPropertySheet2::OnSheetApply();
    RebuildPlot();
    return r;
  }
  int OnSheetOK() override {
    const int r = CPropertySheet2::OnSheetOK();
    // Any result but 0 skips all this. Storing in the circuit and marking the document as changed
    // belong to OK; Apply only rebuilds the plot, so a later Cancel has nothing to take back
    // there.
    if (r == 0) {
      RebuildPlot();
      Store3DWindows();
      if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
    }
    return r;
  }
  void OnSheetCancel() override {
    CPropertySheet2::OnSheetCancel();
    // The base call comes first, so this draws the restored state. Outside mode 1, or once the
    // window is gone, nothing is rebuilt.
    if (mode_ == 1 && view_.IsWindow()) RebuildPlot();
  }

 private:
  CG3DDraw& view_;
  int mode_;
  CG3DPlotPage plot_;
  CG3DOptionsPage options_;
  CG3DFormatPage format_;
  CG3DColorPage color_;
  CFontPage fontPage_;
  std::unique_ptr<CToolBarPage> toolBar_;
};

}  // namespace

std::unique_ptr<CPropertyPage2> Graph3DDefaultColorPage() { return std::make_unique<CG3DColorPage>(nullptr); }
std::unique_ptr<CPropertyPage2> Graph3DDefaultFormatPage() { return std::make_unique<CG3DFormatPage>(nullptr); }

// True only when the sheet was left with OK; an Apply followed by Cancel gives false.
bool Show3DProperties(CG3DDraw& view, int mode) {
  CG3DGetSheet sheet(view, mode);
  return sheet.DoModal() == IDOK;
}

}  // namespace kv
