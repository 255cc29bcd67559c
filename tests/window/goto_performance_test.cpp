// Go To Performance as a designer uses it: the sheet opened from the Scope
// menu, a function chosen in its list, Default Parameters, and the buttons
// pressed again and again: each press finds the next occurrence and moves
// the cursors there, past the last it starts from the first again. The
// same page chooses a call for Monte Carlo's Report When.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "circuit/analysis_records.h"
#include "core/numbers.h"
#include "plot/monte_carlo_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::kSineDeck;

constexpr UINT kFunctionCombo = 20544, kCurveCombo = 20545, kConditionEdit = 20546, kNEdit = 20547;
constexpr UINT kLevel1Edit = 20548, kLevel2Edit = 20549, kResult = 20554, kDefaults = 1270;
constexpr UINT kLeft = 105, kRight = 106, kClose = 23;

class GoToPerformance : public test::DialogSteps {
 protected:
  // Clicked first, so that leaving it tells the page.
  void Type(CDialog& d, UINT id, const std::string& text) {
    Click(d, id);
    DialogSteps::Type(d, id, text);
  }
  // The list's first entry, then `index` entries down, with the keys.
  void Choose(CDialog& page, UINT combo, int index) {
    CControl* c = page.GetDlgItem(combo);
    c->SetFocus();
    Backend().InjectKey(c, VK_HOME, 0, false);
    for (int i = 0; i < index; ++i) Backend().InjectKey(c, VK_DOWN, 0, false);
    PumpPendingMessages();
  }
  static CDialog& Page(CDialog& sheet) { return *dynamic_cast<CPropertySheet&>(sheet).GetPage(0); }
  // Scope > Go to Performance... from the plot.
  void OpenSheet(CG2DDraw& view) {
    view.SetFocus();
    Press('S', MOD_ALT);
    Press('P');
    PumpPendingMessages();
  }
};

// Peak_X on two periods of 2 sin(2 pi 1k t): Right finds the crests at
// 0.25 ms and 1.25 ms, N counting up; a third press finds no third crest
// and goes back to the first. A transient offers every function but
// Phase_Margin.
TEST_F(GoToPerformance, PeakXStepsThroughTheCrestsAndWraps) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->GoToEnabled(kCmdGoToPerformance));
  const PlotCurve& c = *view->curves[0];
  std::vector<std::string> functions, curves;
  std::vector<double> found;
  std::vector<std::string> ns, results;
  bool rightEnabled = false;
  std::string leftText;
  steps.push_back([&](CDialog& d) {
    CDialog& page = Page(d);
    CControl* list = page.GetDlgItem(kFunctionCombo);
    for (int i = 0; i < list->GetCount(); ++i) functions.push_back(list->GetItemText(i));
    CControl* curveList = page.GetDlgItem(kCurveCombo);
    for (int i = 0; i < curveList->GetCount(); ++i) curves.push_back(curveList->GetItemText(i));
    Choose(page, kFunctionCombo, 2);  // Peak_X
    Click(page, kDefaults);
    rightEnabled = d.GetDlgItem(kRight)->IsWindowEnabled();
    leftText = d.GetDlgItemText(kLeft);
    for (int i = 0; i < 3; ++i) {
      Click(d, kRight);
      found.push_back(c.cursorX[1]);
      ns.push_back(page.GetDlgItemText(kNEdit));
      results.push_back(page.GetDlgItemText(kResult));
    }
    Click(d, kClose);
  });
  OpenSheet(*view);
  ASSERT_EQ(captions, std::vector<std::string>{"Go To Performance"});
  EXPECT_TRUE(view->cursorMode);
  ASSERT_EQ(functions.size(), 21u);
  EXPECT_EQ(functions.front(), "Rise_Time");
  EXPECT_EQ(functions.back(), "Slope");
  EXPECT_EQ(curves, std::vector<std::string>{c.yText});
  EXPECT_TRUE(rightEnabled);
  EXPECT_EQ(leftText, "Left");
  const std::vector<double> crests = {0.25e-3, 1.25e-3, 0.25e-3};
  ASSERT_EQ(found.size(), crests.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(found[i], crests[i], 2e-6) << i;
    EXPECT_NEAR(ParseValue(results[i].c_str()), crests[i], 2e-6) << results[i];
  }
  EXPECT_EQ(ns, (std::vector<std::string>{"2", "3", "2"}));
  EXPECT_NEAR(c.cursorY[1], 2.0, 1e-3);
  EXPECT_TRUE(messages.empty());
}

// Rise_Time with Default Parameters (20 % and 80 % of the sine's span,
// about -1.2 V and 1.2 V): "Go To" in place of "Left" puts the left cursor where
// the sine rises through -1.2 V and the right where it reaches 1.2 V, the
// result their distance (2 asin(0.6) / (2 pi 1k)); the second rise has no end
// inside the run, so the next press shows the first again.
TEST_F(GoToPerformance, RiseTimeMovesBothCursors) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  std::string low, high, leftText;
  bool rightEnabled = true;
  std::vector<std::pair<double, double>> cursors;
  std::vector<std::string> results;
  steps.push_back([&](CDialog& d) {
    CDialog& page = Page(d);
    Choose(page, kFunctionCombo, 0);  // Rise_Time
    Click(page, kDefaults);
    low = page.GetDlgItemText(kLevel1Edit);
    high = page.GetDlgItemText(kLevel2Edit);
    rightEnabled = d.GetDlgItem(kRight)->IsWindowEnabled();
    leftText = d.GetDlgItemText(kLeft);
    for (int i = 0; i < 2; ++i) {
      Click(d, kLeft);
      cursors.push_back({c.cursorX[0], c.cursorX[1]});
      results.push_back(page.GetDlgItemText(kResult));
    }
    Click(d, kClose);
  });
  OpenSheet(*view);
  // The crests as sampled, a little under 2 V.
  EXPECT_NEAR(ParseValue(low.c_str()), -1.2, 1e-4) << low;
  EXPECT_NEAR(ParseValue(high.c_str()), 1.2, 1e-4) << high;
  EXPECT_FALSE(rightEnabled);
  EXPECT_EQ(leftText, "Go To");
  const double w = 2 * std::numbers::pi * 1e3;
  const double t1 = (2 * std::numbers::pi - std::asin(-ParseValue(low.c_str()) / 2)) / w;
  const double t2 = (2 * std::numbers::pi + std::asin(ParseValue(high.c_str()) / 2)) / w;
  ASSERT_EQ(cursors.size(), 2u);
  for (const auto& [left, right] : cursors) {
    EXPECT_NEAR(left, t1, 5e-8);
    EXPECT_NEAR(right, t2, 5e-8);
  }
  for (const std::string& r : results) EXPECT_NEAR(ParseValue(r.c_str()), t2 - t1, 1e-7) << r;
}

// The condition and a level typed: X_Level of 1 V where T > 1 ms is the
// sine's first crossing of 1 V in the second period (13/12 ms); a level
// the curve never reaches says "No Value" and beeps.
TEST_F(GoToPerformance, ConditionAndNoValue) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  double x = 0.0;
  std::string found, missing;
  int beeps = 0;
  steps.push_back([&](CDialog& d) {
    CDialog& page = Page(d);
    Choose(page, kFunctionCombo, 14);  // X_Level
    Type(page, kNEdit, "1");
    Type(page, kConditionEdit, "T>1m");
    Type(page, kLevel1Edit, "1");
    Click(d, kRight);
    x = c.cursorX[1];
    found = page.GetDlgItemText(kResult);
    const int before = Backend().BeepsSounded();
    Type(page, kNEdit, "1");
    Type(page, kLevel1Edit, "3");
    Click(d, kRight);
    missing = page.GetDlgItemText(kResult);
    beeps = Backend().BeepsSounded() - before;
    Click(d, kClose);
  });
  OpenSheet(*view);
  EXPECT_NEAR(x, 13e-3 / 12, 5e-8);
  EXPECT_NEAR(ParseValue(found.c_str()), 13e-3 / 12, 5e-8);
  EXPECT_EQ(missing, "No Value");
  EXPECT_EQ(beeps, 1);
}

// In AC the list ends with Phase_Margin, whose Default Parameters are
// greyed: Right puts the cursor at the 0 dB crossing of a loop of gain
// 1000 and poles at 1 and 100 krad/s, and the result is the margin
// 180 - atan(wc/p1) - atan(wc/p2).
TEST_F(GoToPerformance, PhaseMarginInAc) {
  CG2DDraw* view = OpenAndRun(
      "loop.ckt",
      "two poles\nV1 in 0 AC 1\nE1 a 0 in 0 1000\nR1 a b 1k\nC1 b 0 1u\nE2 c 0 b 0 1\nR2 c out 1k\n"
      "C2 out 0 10n\n.ac dec 200 1 1meg\n.plot ac vdb(out) vp(out)\n.end\n",
      1);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  const double p1 = 1e3, p2 = 1e5, gain = 1000;
  const double qa = 1 / (p1 * p1 * p2 * p2), qb = 1 / (p1 * p1) + 1 / (p2 * p2), qc = 1 - gain * gain;
  const double wc = std::sqrt((-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa));
  const double pm = 180 - (std::atan(wc / p1) + std::atan(wc / p2)) * 180 / std::numbers::pi;
  std::string last, result;
  bool defaultsEnabled = true;
  steps.push_back([&](CDialog& d) {
    CDialog& page = Page(d);
    CControl* list = page.GetDlgItem(kFunctionCombo);
    last = list->GetItemText(list->GetCount() - 1);
    Choose(page, kFunctionCombo, 21);
    defaultsEnabled = page.GetDlgItem(kDefaults)->IsWindowEnabled();
    Choose(page, kCurveCombo, 0);
    Click(d, kRight);
    result = page.GetDlgItemText(kResult);
    Click(d, kClose);
  });
  OpenSheet(*view);
  EXPECT_EQ(last, "Phase_Margin");
  EXPECT_FALSE(defaultsEnabled);
  EXPECT_NEAR(ParseValue(result.c_str()), pm, 0.02) << result;
  const PlotCurve& db = *view->curves[0];
  EXPECT_NEAR(db.cursorX[1], wc / (2 * std::numbers::pi), wc / (2 * std::numbers::pi) * 1e-3);
  EXPECT_NEAR(db.cursorY[1], 0.0, 0.01);
  EXPECT_TRUE(messages.empty()) << messages[0];

  // Back in a transient the remembered Phase_Margin gives way to Rise_Time.
  LeaveAnalysisMode();
  CG2DDraw* tran = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(tran, nullptr);
  std::string shown;
  steps.push_back([&](CDialog& d) {
    CControl* list = Page(d).GetDlgItem(kFunctionCombo);
    shown = list->GetItemText(list->GetCurSel());
    Click(d, kClose);
  });
  OpenSheet(*tran);
  EXPECT_EQ(shown, "Rise_Time");
}

// Monte Carlo > Options..., Get: the chooser lists every curve; Peak_Y with
// N 2 and OK put the call text in place of the Report When selection.
TEST_F(GoToPerformance, ChooserGivesMonteCarloTheCall) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  std::string reportWhen;
  steps.push_back([&](CDialog& d) {
    ASSERT_NE(dynamic_cast<CMonteCarloOptionsDlg*>(&d), nullptr);
    Type(d, 17150, "");
    Click(d, 17152);  // Get: the chooser below
    reportWhen = d.GetDlgItemText(17150);
    Backend().InjectText(d.GetDlgItem(17150), ">1.9");
    PumpPendingMessages();
    Click(d, IDOK);
  });
  steps.push_back([&](CDialog& d) {
    CDialog& page = Page(d);
    Choose(page, kFunctionCombo, 3);  // Peak_Y
    Type(page, kConditionEdit, "1");
    Type(page, kNEdit, "2");
    Click(d, IDOK);
  });
  view->SetFocus();
  Press('M', MOD_ALT);
  Press('O');
  PumpPendingMessages();
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[1], "Get Perfomance Function");
  EXPECT_EQ(reportWhen, "Peak_Y(V(A),1,2)");
  EXPECT_EQ(view->Analysis().monteCarlo[0].performance, "Peak_Y(V(A),1,2)>1.9");
}

}  // namespace
