// The number formats and switches of new plots, set on the first page of
// the "Analysis Plots" and "Performance Plots" tabs of Options > Default
// Properties For New Circuits by clicks: a Format button's dialog, Same Y
// Scale, Static Grids and the slope method. The next analysis plot's
// curve rows and switches and the next performance plot take them; Cancel
// takes none of them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "app/default_properties.h"
#include "circuit/analysis_records.h"
#include "core/numbers.h"
#include "core/preferences.h"
#include "plot/analysis_window.h"
#include "plot/performance_window.h"
#include "ui/num_format.h"

namespace kv::test {
namespace {

enum : UINT {
  kScaleX = 19736, kScaleY = 19737, kValueX = 19739, kValueY = 19740, kOptimizerValues = 18976, kWatchValues = 19756,
  kValueYText = 19753, kSameY = 17189, kStaticGrids = 20224, kSlope = 20223,
  kScientific = 5801, kDigits = 5804,
};

class PlotDefaults : public AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    saved_ = GetPreferences();
  }
  void TearDown() override {
    AnalysisPlot::TearDown();
    GetPreferences() = saved_;
  }
  // The first page of the tab `caption`, chosen by the arrow keys.
  static CPropertyPage* FormatPage(CPreferencesDefaultSheet& sheet, const std::string& caption) {
    int tab = -1;
    for (size_t i = 0; i < sheet.tabs.size(); ++i)
      if (sheet.tabs[i]->Caption() == caption) tab = int(i);
    EXPECT_GE(tab, 0) << caption;
    ShowSheetPage(sheet, tab);
    CPropertySheet& child = sheet.tabs[size_t(tab)]->child;
    while (child.GetActiveIndex() > 0) PressKey(child.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    return child.GetActivePage();
  }
  // The defaults sheet from the Options menu with `user` in it; a Format
  // dialog it opens is set to Scientific with 5 digits.
  void Defaults(const std::function<void(CPreferencesDefaultSheet&)>& user) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* format = dynamic_cast<CFormatDlg*>(&d)) {
        ClickOn(format->GetDlgItem(kScientific));
        TypeInto(format->GetDlgItem(kDigits), "5");
        ClickOn(format->GetDlgItem(IDOK));
        return;
      }
      if (dynamic_cast<MessageDialog*>(&d)) {
        d.EndDialog(IDOK);  // a settings file the test folders do not keep
        return;
      }
      auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&d);
      ASSERT_NE(sheet, nullptr) << d.GetWindowText();
      user(*sheet);
    }));
    Press('O', MOD_ALT);
    for (int i = 0; i < 3; ++i) Press(VK_UP);
    Press(VK_RETURN);
    SetModalRunner(CancelEach());
  }

  Preferences saved_;
};

// A sine at two temperatures (two runs, so performance plots can be added).
constexpr char kDeck[] = "sine\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.temp 0 50\n.tran 2u 2m 0 2u\n.plot tran v(a)\n.end\n";

TEST_F(PlotDefaults, FormatsAndSwitchesReachTheNextPlots) {
  ASSERT_NE(OpenDeck("sine.ckt", kDeck), nullptr);
  std::string described;
  bool performanceSlope = true, optimizerShown = true;
  Defaults([&](CPreferencesDefaultSheet& s) {
    CPropertyPage* page = FormatPage(s, "Analysis Plots");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsDlgButtonChecked(kSameY));
    EXPECT_FALSE(page->IsDlgButtonChecked(kStaticGrids));
    ClickOn(page->GetDlgItem(kValueY));
    described = page->GetDlgItemText(kValueYText);
    ClickOn(page->GetDlgItem(kSameY));
    ClickOn(page->GetDlgItem(kStaticGrids));
    CWnd* slope = page->GetDlgItem(kSlope);
    slope->SetFocus();
    PressKey(slope, VK_HOME);
    PressKey(slope, VK_DOWN);
    PressKey(slope, VK_DOWN);
    // Performance plots: X scale, Static Grids; no slope, optimiser or watch.
    page = FormatPage(s, "Performance Plots");
    ASSERT_NE(page, nullptr);
    performanceSlope = page->GetDlgItem(kSlope) != nullptr;
    optimizerShown = page->GetDlgItem(kOptimizerValues) != nullptr;
    ClickOn(page->GetDlgItem(kScaleX));
    ClickOn(page->GetDlgItem(kStaticGrids));
    ClickOn(s.GetDlgItem(IDOK));
  });
  EXPECT_EQ(described, NumFormat::Describe(NumFormat::FromText("5E")));
  EXPECT_FALSE(performanceSlope);
  EXPECT_FALSE(optimizerShown);

  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  // A curve row added in the Analysis Limits takes the slope method.
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  ClickOn(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2)));
  ClickOn(limits->GetDlgItem(17112));
  const auto& rows = view->Analysis().rows[0];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].slopeCalculation, "dB/Decade");
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_FALSE(view->curves.empty());
  const AnalysisCurveRow& row = rows[size_t(view->curves[0]->rowIndex)];
  EXPECT_EQ(row.vfmtY, "5E");
  EXPECT_EQ(row.vfmtX, "3");
  EXPECT_EQ(std::string(view->curves[0]->valueFormat[1].text), "5E");
  EXPECT_FALSE(view->sameYScales);
  EXPECT_EQ(view->windowKeys.analyses[0].staticGrids, 1);

  // Windows > Performance Windows > Add Performance Window..., OK.
  SetModalRunner(DialogUser([&](CDialog& d) { ClickOn(d.GetDlgItem(IDOK)); }));
  view->SetFocus();
  Press('W', MOD_ALT);
  Press('P');
  Press('A');
  SetModalRunner(CancelEach());
  ASSERT_EQ(PerformanceWindows().size(), 1u);
  CPMDraw& perf = *PerformanceWindows()[0]->View();
  ASSERT_EQ(perf.defs.size(), 1u);
  EXPECT_EQ(std::string(perf.defs[0].scaleFormat[0].text), "5E");
  EXPECT_EQ(std::string(perf.defs[0].scaleFormat[1].text), "3");
  EXPECT_TRUE(perf.staticGrids);
  EXPECT_TRUE(perf.sameYScales);
}

// An RC low-pass corner at 1 kHz over 10 Hz to 1 MHz, its gain in dB.
constexpr char kLowPassDeck[] =
    "lowpass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 159.1549431n\n.ac dec 10 10 1meg\n.plot ac vdb(out)\n.end\n";

// The slope method chosen as the analysis plots' default is taken by the
// curve rows a text circuit's .PLOT makes: the cursor table's slope of the
// low-pass is in dB per decade, against the gain's closed form at the
// cursors' frequencies.
TEST_F(PlotDefaults, PlotStatementsOfATextCircuitTakeTheSlopeMethod) {
  ASSERT_NE(OpenDeck("lowpass.ckt", kLowPassDeck), nullptr);
  Defaults([&](CPreferencesDefaultSheet& s) {
    CPropertyPage* page = FormatPage(s, "Analysis Plots");
    ASSERT_NE(page, nullptr);
    CWnd* slope = page->GetDlgItem(kSlope);
    slope->SetFocus();
    PressKey(slope, VK_HOME);
    PressKey(slope, VK_DOWN);
    PressKey(slope, VK_DOWN);
    ClickOn(s.GetDlgItem(IDOK));
  });
  CG2DDraw* view = Enter(1);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_EQ(view->Analysis().rows[1][size_t(view->curves[0]->rowIndex)].slopeCalculation, "dB/Decade");
  view->SetFocus();
  Press(VK_F8);
  const PlotCurve& c = *view->curves[0];
  const std::vector<std::string> cells = view->CursorTableTexts(0);
  ASSERT_EQ(cells.size(), 4u);
  auto gain = [](double f) { return -10.0 * std::log10(1.0 + (f / 1e3) * (f / 1e3)); };
  const double f0 = c.cursorX[0], f1 = c.cursorX[1];
  ASSERT_GT(f1, 10.0 * f0);
  const double perDecade = (gain(f1) - gain(f0)) / std::log10(f1 / f0);
  EXPECT_NEAR(ParseValue(cells[3].c_str()), perDecade, 1e-3 * std::fabs(perDecade)) << cells[3];
}

// Cancel after every control changed keeps each default.
TEST_F(PlotDefaults, CancelKeepsThem) {
  const Preferences before = GetPreferences();
  Defaults([&](CPreferencesDefaultSheet& s) {
    for (const char* tab : {"Analysis Plots", "Performance Plots"}) {
      CPropertyPage* page = FormatPage(s, tab);
      ASSERT_NE(page, nullptr);
      for (UINT id : {kScaleX, kScaleY, kValueX, kValueY, kOptimizerValues, kWatchValues, kSameY, kStaticGrids})
        if (CWnd* control = page->GetDlgItem(id)) ClickOn(control);
    }
    ClickOn(s.GetDlgItem(IDCANCEL));
  });
  const Preferences& p = GetPreferences();
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_STREQ(p.g2dScaleFormat[axis].text, before.g2dScaleFormat[axis].text);
    EXPECT_STREQ(p.g2dValueFormat[axis].text, before.g2dValueFormat[axis].text);
    EXPECT_STREQ(p.pfmScaleFormat[axis].text, before.pfmScaleFormat[axis].text);
    EXPECT_STREQ(p.pfmValueFormat[axis].text, before.pfmValueFormat[axis].text);
  }
  EXPECT_STREQ(p.optimizeFormat.text, before.optimizeFormat.text);
  EXPECT_STREQ(p.watchFormat.text, before.watchFormat.text);
  EXPECT_EQ(p.g2dSameYScales, before.g2dSameYScales);
  EXPECT_EQ(p.g2dStaticGrids, before.g2dStaticGrids);
  EXPECT_EQ(p.pfmSameYScales, before.pfmSameYScales);
  EXPECT_EQ(p.pfmStaticGrids, before.pfmStaticGrids);
}

}  // namespace
}  // namespace kv::test
