// Go To X, Go To Y and Go To Branch as a designer uses them: the sheet
// opened with its keys or from the Scope menu, a value typed, Left and
// Right pressed again and again, the cursor found where the sine's closed
// form reaches the value, wrapping to the run's first crossing.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::kSineDeck;

class GoTo : public test::DialogSteps {};

// Go To Y of 1 V on two periods of 2 sin(2 pi 1k t): Right finds the four
// crossings one after another and then the first again; the right cursor
// stands on each (interpolated between its samples). Closed, the sheet
// keeps the text for the next opening.
TEST_F(GoTo, GoToYWrapsToTheFirstCrossing) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->GoToEnabled(kCmdGoToY));
  EXPECT_TRUE(view->GoToEnabled(kCmdGoToPerformance));
  EXPECT_FALSE(view->GoToEnabled(kCmdGoToBranch));  // one run
  const PlotCurve& c = *view->curves[0];
  std::vector<double> found;
  steps.push_back([&](CDialog& d) {
    CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
    Type(*page, 10, "1");
    for (int i = 0; i < 5; ++i) {
      Click(d, 106);  // Right
      found.push_back(c.cursorX[1]);
    }
    Click(d, 23);  // Close
  });
  view->SetFocus();
  Press('Y', MOD_CONTROL | MOD_SHIFT);
  EXPECT_EQ(captions.back(), "Go To Y");
  EXPECT_TRUE(view->cursorMode);
  const double ms = 1e-3;
  const std::vector<double> expected = {ms / 12, 5 * ms / 12, 13 * ms / 12, 17 * ms / 12, ms / 12};
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 2e-8) << i;
  EXPECT_NEAR(c.cursorY[1], 1.0, 1e-3);
  // Opened again: the text is still there.
  std::string kept;
  steps.push_back([&](CDialog& d) {
    kept = dynamic_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItemText(10);
    Click(d, 23);
  });
  Press('Y', MOD_CONTROL | MOD_SHIFT);
  EXPECT_EQ(kept, "1");
}

// Go To Y of -3 dB on the magnitude of an RC low-pass whose phase shares
// its plot group: after a click at a low frequency, Left moves the left
// cursor of both curves to where |H| = -3 dB, f = fc sqrt(10^0.3 - 1), and
// the phase printed in the row is -atan(f / fc) there, not the phase at
// the click.
TEST_F(GoTo, GoToYReadsTheWholeGroupAtTheNewX) {
  CG2DDraw* view = OpenAndRun(
      "rc.ckt", "rc\nV1 a 0 AC 1\nR1 a b 1k\nC1 b 0 1u\n.ac dec 50 10 100k\n.plot ac vdb(b) vp(b)\n.end\n", 1);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& db = *view->curves[0];
  const PlotCurve& phase = *view->curves[1];
  ASSERT_EQ(db.plotGroup, phase.plotGroup);
  const double fc = 1 / (2 * std::numbers::pi * 1e3 * 1e-6);
  view->SetFocus();
  Press(VK_F8);
  // A click on the magnitude at fc / 5.
  const double f0 = fc / 5, db0 = -10 * std::log10(1 + 0.04);
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, {PixelX(db, f0), PixelY(db, db0)}, 0, 0);
  PumpPendingMessages();
  ASSERT_NEAR(db.cursorX[0], f0, f0 * 0.05);
  EXPECT_NEAR(phase.cursorX[0], db.cursorX[0], 1e-9 * f0);
  steps.push_back([&](CDialog& d) {
    Type(*dynamic_cast<CPropertySheet&>(d).GetPage(0), 10, "-3");
    Click(d, 105);  // Left
    Click(d, 23);
  });
  Press('Y', MOD_CONTROL | MOD_SHIFT);
  const double f = fc * std::sqrt(std::pow(10.0, 0.3) - 1);
  const double degrees = -std::atan(f / fc) * 180 / std::numbers::pi;
  EXPECT_NEAR(db.cursorX[0], f, f * 1e-3);
  EXPECT_NEAR(db.cursorY[0], -3.0, 1e-3);
  EXPECT_DOUBLE_EQ(phase.cursorX[0], db.cursorX[0]);
  EXPECT_NEAR(phase.cursorY[0], degrees, 0.05);
  // The row prints that phase in its Left column.
  const std::vector<std::string> row = view->CursorTableTexts(1);
  ASSERT_FALSE(row.empty());
  EXPECT_NEAR(ParseValue(row[0].c_str()), degrees, 0.05) << row[0];
}

// Go To Y of -3 dB on an RC's magnitude over a logarithmic frequency axis,
// sampled coarsely and finely: the cursor stands where the curve, drawn
// straight between its samples on that axis, crosses -3 dB, and its read-out
// is -3 dB. Expected: the two closed-form samples around the crossing,
// joined in log f.
TEST_F(GoTo, GoToYOnALogAxisStandsWhereTheDrawnCurveCrosses) {
  const double fc = 1 / (2 * std::numbers::pi * 1e3 * 1e-6);
  auto db = [fc](double f) { return -10 * std::log10(1 + (f / fc) * (f / fc)); };
  for (const int perDecade : {4, 5, 50}) {
    SCOPED_TRACE(perDecade);
    const std::string deck = "rc\nV1 a 0 AC 1\nR1 a b 1k\nC1 b 0 1u\n.ac dec " + std::to_string(perDecade) +
                             " 10 100k\n.plot ac vdb(b)\n.end\n";
    CG2DDraw* view = OpenAndRun("rc" + std::to_string(perDecade) + ".ckt", deck.c_str(), 1);
    ASSERT_NE(view, nullptr);
    const PlotCurve& c = *view->curves[0];
    ASSERT_FALSE(c.linear[0]);
    steps.push_back([&](CDialog& d) {
      Type(*dynamic_cast<CPropertySheet&>(d).GetPage(0), 10, "-3");
      Click(d, 106);  // Right
      Click(d, 23);
    });
    view->SetFocus();
    Press('Y', MOD_CONTROL | MOD_SHIFT);
    // The samples lie at 10 Hz x 10^(k / perDecade).
    int k = 0;
    while (db(10 * std::pow(10.0, (k + 1) / double(perDecade))) > -3) ++k;
    const double fa = 10 * std::pow(10.0, k / double(perDecade)), fb = 10 * std::pow(10.0, (k + 1) / double(perDecade));
    const double t = (-3 - db(fa)) / (db(fb) - db(fa));
    const double f = fa * std::pow(fb / fa, t);
    EXPECT_NEAR(c.cursorX[1], f, f * 1e-5);
    EXPECT_NEAR(c.cursorY[1], -3.0, 1e-5);
    LeaveAnalysisMode();
  }
}

// Go To X from the Scope menu: Left puts the left cursor at the X typed,
// where the sine is 0 (0.5 ms) or at its crest (0.25 ms).
TEST_F(GoTo, GoToXPutsTheLeftCursorThere) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  std::vector<double> ys;
  steps.push_back([&](CDialog& d) {
    CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
    for (const char* x : {"0.5m", "250u"}) {
      Type(*page, 10, x);
      Click(d, 105);  // Left
      ys.push_back(c.cursorY[0]);
      EXPECT_NEAR(c.cursorX[0], ParseValue(x), 1e-12) << x;
    }
    Click(d, 23);
  });
  view->SetFocus();
  Press('S', MOD_ALT);
  Press('X');  // "Go to &X..."
  PumpPendingMessages();
  EXPECT_EQ(captions.back(), "Go To X");
  ASSERT_EQ(ys.size(), 2u);
  EXPECT_NEAR(ys[0], 0.0, 2e-3);
  EXPECT_NEAR(ys[1], 2.0, 2e-3);
}

// Go To Branch on a run at each of two temperatures: the Cases page lists
// them; choosing the second, Right moves the right cursor to its X on that
// run.
TEST_F(GoTo, GoToBranchMovesToTheSameXOnTheRunChosen) {
  CG2DDraw* view = OpenAndRun(
      "temps.ckt", "temps\nV1 a 0 SIN(0 2 1k)\nR1 a b 1k\nR2 b 0 1k TC=0.01\n.temp 27 77\n.tran 10u 2m 0 10u\n"
                   ".plot tran v(b)\n.end\n",
      0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, 2);
  ASSERT_TRUE(view->GoToEnabled(kCmdGoToBranch));
  view->SetFocus();
  Press(VK_F8);
  for (int i = 0; i < 30; ++i) Press(VK_RIGHT);  // the left cursor 30 points on
  const PlotCurve& c = *view->curves[0];
  Press(VK_TAB);  // the right cursor is the current one
  ASSERT_EQ(view->FindRunOfSample(c.cursorSample[1], 0), 0);
  std::vector<std::string> temperatures;
  steps.push_back([&](CDialog& d) {
    CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
    CControl* combo = page->GetDlgItem(20501);
    for (int i = 0; i < combo->GetCount(); ++i) temperatures.push_back(combo->GetItemText(i));
    combo->SetFocus();
    Backend().InjectKey(combo, VK_DOWN, 0, false);
    PumpPendingMessages();
    Click(d, 106);  // Right
    Click(d, 23);
  });
  const double x = c.cursorX[1];
  Press('S', MOD_ALT);
  Press('B');
  Press('B');
  Press(VK_RETURN);  // "Go to &Branch..." after "&Baseline"
  EXPECT_EQ(captions.back(), "Go To Branch");
  EXPECT_EQ(temperatures, (std::vector<std::string>{"27", "77"}));
  EXPECT_EQ(view->FindRunOfSample(c.cursorSample[1], 0), 1);
  EXPECT_NEAR(c.cursorX[1], x, 1e-12);
}

}  // namespace
