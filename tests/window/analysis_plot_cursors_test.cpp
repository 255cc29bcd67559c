// Cursors of the analysis plot moved with the mouse between the branches
// of a nested DC sweep, as a designer moves them, read from the pixels.
#include <gtest/gtest.h>

#include "analysis_plot_fixture.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::CountDark;
using test::kBranchesDeck;

class PlotCursors : public test::AnalysisPlot {};

// A click puts the left cursor at the X under the mouse on its own branch;
// with Alt held it first goes to the branch of the data point nearest the
// click. The cursor's square mark is drawn where it went.
TEST_F(PlotCursors, AltClickMovesTheCursorToTheNearestBranch) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, 2);
  view->SetFocus();
  Press(VK_F8);
  const PlotCurve& c = *view->curves[0];
  auto run = [&] { return view->FindRunOfSample(c.cursorSample[0], 0); };
  ASSERT_EQ(run(), 0);
  // The top edge of the left cursor's square: a dotted line 11 pixels wide, 5 above the point.
  auto markInk = [&](double x, double y) {
    view->UpdateWindow();
    const CPoint at{c.ValueToPixel(0, x), c.ValueToPixel(1, y)};
    return CountDark(view->BackingImage(), {at.x - 5, at.y - 5, at.x + 6, at.y - 4});
  };
  struct Step {
    unsigned modifiers;
    int run;  // the branch the cursor is on after the click
  };
  // Each click near the upper branch at V1 = 1.2 V (V(b) = 2.2 V).
  for (const Step step : {Step{0, 0}, Step{MOD_ALT, 1}, Step{0, 1}}) {
    const CPoint p{PixelX(c, 1.2), PixelY(c, 2.2) + 2};
    Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, p, step.modifiers, 0);
    PumpPendingMessages();
    EXPECT_EQ(run(), step.run) << step.modifiers;
    EXPECT_NEAR(c.cursorX[0], 1.2, 0.011);
    const double y = 1.2 + step.run;
    EXPECT_NEAR(c.cursorY[0], y, 0.011);
    EXPECT_GE(markInk(c.cursorX[0], y), 5) << step.modifiers;
    EXPECT_LE(markInk(c.cursorX[0], 1.2 + 1 - step.run), 3) << step.modifiers;
  }
}

}  // namespace
