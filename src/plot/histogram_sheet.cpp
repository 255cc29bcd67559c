// The histogram's Properties sheet: Plot (what is measured, the
// temperature, the number format, the title), Color (nine colours) and
// Font. Apply and OK measure the cases again; a range the user set stays
// while the data's range does not change. Cancel puts back what the sheet
// opened with.
#include <cstdio>
#include <memory>

#include "core/c_locale.h"
#include "core/run_memory.h"
#include "plot/analysis_window.h"
#include "plot/histogram_window.h"
#include "plot/monte_carlo_statistics.h"
#include "plot/plot_page.h"
#include "plot/plot_window_sections.h"
#include "ui/display_attributes.h"
#include "ui/num_format.h"
#include "ui/tool_bar_page.h"
#include "ui/properties_pages.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPlotTemplate = 17168, kColorTemplate = 17175, kFormatButton = 17170, kFormatText = 17171;

CPoint& SavedPlace() {
  static RunMemory<CPoint> p{-1, -1};
  return *p;
}
int& RememberedPage() {
  static RunMemory<int> page;
  return *page;
}

// The Plot page works on copies and writes to the view in OnOK. Its opened fields are taken once,
// in OnInitDialog; OnCancel and the sheet's KeepOpeningRange put them back.
class CMCPlotPage : public CPlotPage {
 public:
  explicit CMCPlotPage(CMCDraw& view) : CPlotPage(kPlotTemplate), view_(view) {}

  bool OnInitDialog() override {
    CPlotPage::OnInitDialog();
    series = view_.analysisView ? &view_.analysisView->series : nullptr;
    runs = view_.analysisView;
    title = &view_.title;
    autoTitle = &view_.autoTitle;
    ShowExpression(view_.request);
    FillTemperatureCombo(view_.request.temperatureIndex);
    EnableTemperatureControls(false);
    InitTitle();
    format_ = openedFormat_ = view_.valueFormat;
    SetDlgItemText(kFormatText, NumFormat::Describe(format_));
    openedRequest_ = view_.request;
    // These are the extremes of the measured values, not the range on display, which the two texts
    // hold. UpdateHistogram compares them with the new extremes to decide whether the range
    // survives.
    const MonteCarloStatistics s = ComputeMonteCarloStatistics(view_.values);
    openedLow_ = s.low;
    openedHigh_ = s.high;
    openedLowText_ = view_.lowText;
    openedHighText_ = view_.highText;
    return true;
  }

  // Gives the same form as the automatic text of CMCDraw::TitleText, but reads the controls, so
  // choices not yet applied already show in the title.
  void UpdateAutoTitle() override {
    std::string text = GetDlgItemText(kPlotPageExpression);
    CControl* combo = GetDlgItem(kPlotPageTemperature);
    if (series && series->temperatureStepping && combo && combo->GetCurSel() >= 0)
      text += ": Temperature=" + combo->GetItemText(combo->GetCurSel());
    loading_ = true;
    SetDlgItemText(kPlotPageTitle, text);
    loading_ = false;
  }
  void OnExpressionEdited() override {
    // A title the user typed is left alone while the expression changes.
    if (auto_) UpdateAutoTitle();
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kFormatButton && HIWORD(wParam) == BN_CLICKED) {
      // The dialog edits the page's own copy; the view's format follows in OnOK.
      CFormatDlg dialog(this, &format_);
      if (dialog.DoModal() == IDOK) {
        SetDlgItemText(kFormatText, NumFormat::Describe(format_));
        SetModified(true);
      }
      return true;
    }
    return CPlotPage::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    view_.request.expression = ExpressionText();
    view_.valueFormat = format_;
    GetTemperatureSelection(view_.request);
    SaveTitle();
  }
  void OnCancel() override {
    RestoreTitle();
    view_.valueFormat = openedFormat_;
    view_.request = openedRequest_;
  }

  double openedLow_ = 0.0, openedHigh_ = 0.0;
  std::string openedLowText_, openedHighText_;

 private:
  CMCDraw& view_;
  NumFormat format_, openedFormat_;
  RunSelection openedRequest_;
};

// The colours of the Color page, each with the display attribute a new
// histogram takes it from.
struct HistogramColour {
  const char* name;
  int attribute;
  int CMCDraw::*colour;
};
// The attribute offsets must agree with those the CMCDraw constructor reads: the Color page edits
// the member, HistogramDefaultEntries the attribute, and both use this one table.
constexpr HistogramColour kHistogramColours[] = {
    {"Font Color", kAttrHistogramFirst + 1, &CMCDraw::textColor},
    {"Grid Color", kAttrHistogramFirst + 5, &CMCDraw::gridColor},
    {"Bar Front Color", kAttrHistogramFirst + 7, &CMCDraw::barFrontColor},
    {"Bar Top/Side Color", kAttrHistogramFirst + 8, &CMCDraw::barSideColor},
    {"Graph Background Color", kAttrHistogramFirst + 6, &CMCDraw::graphBackColor},
    {"Window Background Color", kAttrHistogramFirst, &CMCDraw::backColor},
    {"Select Color", kAttrHistogramFirst + 3, &CMCDraw::selectColor},
    {"Select Box Color", kAttrHistogramFirst + 4, &CMCDraw::selectBoxColor},
    {"Default Object", kAttrHistogramFirst + 2, &CMCDraw::defaultObjectColor},
};

// The histogram's font without a size: the size follows the window.
class CMCFontPage : public CFontPage {
 public:
  bool OnInitDialog() override {
    CFontPage::OnInitDialog();
    EnableDlgItem(kFontSizeCombo, false);
    return true;
  }
};

class CMCGetSheet : public CPropertySheet2 {
 public:
  // The pages are members and are added by address, so they live as long as the sheet. Mode 2,
  // used for a new window, passes no remembered page.
  CMCGetSheet(CMCDraw& view, int mode)
      : CPropertySheet2(platform::LoadString(13850), &SavedPlace(), GetMainMDIFrame(), mode == 2 ? nullptr : &RememberedPage()),
        view_(view), plot_(view), color_(kColorTemplate) {
    plot_.owner = this;
    color_.owner = fontPage_.owner = this;
    for (const HistogramColour& c : kHistogramColours) {
      ColorFontEntry e;
      e.name = c.name;
      // The entry points straight at the view's own colour field.
      e.colourInt = &(view.*c.colour);
      color_.entries.push_back(e);
    }
    fontPage_.SetFont(&view.font, 0);
    AddPage(&plot_);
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
    const bool r = CPropertySheet2::OnInitDialog();
    return r;
  }

  // CollectValues raises freshData, which would make the next drawing take the full range of the
  // data. When the extremes are exactly those at opening, the opening range goes back instead:
  // with data from 1 to 9 and Low set to 3, a new title keeps the 3, while an expression whose
  // values start at 2 resets the range. Empty texts mean that no range has been drawn yet.
  void UpdateHistogram() {
    view_.CollectValues();
    const MonteCarloStatistics s = ComputeMonteCarloStatistics(view_.values);
    if (plot_.initialised && s.low == plot_.openedLow_ && s.high == plot_.openedHigh_ &&
        !plot_.openedLowText_.empty() && !plot_.openedHighText_.empty())
      KeepOpeningRange();
    view_.InvalidateAll();
  }

  int OnSheetApply() override {
    // The base call comes first, so that the measurement uses what the pages have stored.
    const int r = CPropertySheet2::OnSheetApply();
    UpdateHistogram();
    return r;
  }
  int OnSheetOK() override {
    const int r = CPropertySheet2::OnSheetOK();
    // A nonzero result means the sheet did not accept OK, so the picture stays as it is.
    if (r == 0) {
      UpdateHistogram();
      if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
    }
    return r;
  }
  void OnSheetCancel() override {
    // The pages must put the old request back before the values are collected, or the cancelled
    // expression would be measured. The range then returns without comparing extremes, since the
    // data is the opening data again.
    CPropertySheet2::OnSheetCancel();
    view_.CollectValues();
    if (plot_.initialised) KeepOpeningRange();
    view_.freshData = false;
    view_.InvalidateAll();
  }

 private:
  // Must run after CollectValues, which sets freshData; with the flag down DrawHistogram reads the
  // range from these texts.
  void KeepOpeningRange() {
    view_.freshData = false;
    view_.lowText = plot_.openedLowText_;
    view_.highText = plot_.openedHighText_;
    // The unrounded extremes, which DrawHistogram takes when a text reads the same as the
    // formatted extreme.
    view_.lowValue = plot_.openedLow_;
    view_.highValue = plot_.openedHigh_;
    if (view_.histogramFrame) {
      if (CControl* c = view_.histogramFrame->Control(kHistogramLow)) c->SetWindowText(view_.lowText);
      if (CControl* c = view_.histogramFrame->Control(kHistogramHigh)) c->SetWindowText(view_.highText);
    }
  }

  CMCDraw& view_;
  CMCPlotPage plot_;
  CColorFontPage color_;
  CMCFontPage fontPage_;
  std::unique_ptr<CToolBarPage> toolBar_;
};

}  // namespace

// The circuit's record of its plot windows is renewed on OK alone; AddMonteCarloWindow closes its
// new window on false.
bool ShowHistogramProperties(CMCDraw& view, int mode) {
  CMCGetSheet sheet(view, mode);
  if (sheet.DoModal() != IDOK) return false;
  KeepPlotWindowsInCircuit();
  return true;
}

std::vector<ColorFontEntry> HistogramDefaultEntries() {
  std::vector<ColorFontEntry> entries;
  for (const HistogramColour& c : kHistogramColours) {
    ColorFontEntry e;
    e.name = c.name;
    // Points into the shared attribute table, so a change reaches histograms created later; open
    // ones hold the copies their constructor took.
    e.colourByte = &DisplayAttributeTable()[c.attribute].colour;
    entries.push_back(e);
  }
  return entries;
}

}  // namespace kv
