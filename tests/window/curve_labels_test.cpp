// Labels on a nested DC sweep's two branches (V(B) = V1 + V2 for V2 = 0
// and 1 V) as a designer puts them: Label Branches from the Scope menu,
// automatic and at a typed X, staying on their branches through a zoom;
// Label Data Points with a list typed in its dialog.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "analysis_plot_fixture.h"
#include "ui/undo_record.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::kBranchesDeck;

class CurveLabels : public test::DialogSteps {
 protected:
  void Scope(std::initializer_list<int> keys) {
    Press('S', MOD_ALT);
    for (int k : keys) Press(k);
    PumpPendingMessages();
  }
};

TEST_F(CurveLabels, BranchLabelsStayOnTheirBranches) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, 2);
  view->SetFocus();
  // Automatic: the branches lie 1 V apart everywhere, so any X of the plot
  // is a widest one; each label names its run and stands on its branch.
  steps.push_back([&](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1227));
    Click(d, IDOK);
  });
  Scope({'E'});
  ASSERT_EQ(view->objects.size(), 2u);
  const PlotCurve& c = *view->curves[0];
  std::vector<std::string> texts;
  for (const auto& o : view->objects) {
    EXPECT_EQ(o->Kind(), unsigned(kObjectText));
    EXPECT_EQ(o->curve1, 0);
    EXPECT_GE(o->x1, 0.0);
    EXPECT_LE(o->x1, 2.0);
    texts.push_back(o->text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"V2 = 1", "V2 = 0"}));  // the newest first
  EXPECT_DOUBLE_EQ(view->objects[0]->x1, view->objects[1]->x1);
  EXPECT_NEAR(view->objects[1]->y1, view->objects[1]->x1, 1e-9);
  EXPECT_NEAR(view->objects[0]->y1, view->objects[0]->x1 + 1.0, 1e-9);
  EXPECT_EQ(view->CurrentUndo()->name, std::string("Label Waveform"));

  // At X = 1 typed in the dialog: on each branch there.
  steps.push_back([&](CDialog& d) {
    Type(d, 1229, "1");
    EXPECT_TRUE(d.IsDlgButtonChecked(1228));  // typing chose it
    Click(d, IDOK);
  });
  Scope({'E'});
  ASSERT_EQ(view->objects.size(), 4u);
  PlotObject& lower = *view->objects[1];
  EXPECT_NEAR(lower.x1, 1.0, 1e-9);
  EXPECT_NEAR(lower.y1, 1.0, 1e-9);
  EXPECT_NEAR(view->objects[0]->y1, 2.0, 1e-9);

  // A zoom box round the lower branch's label: it stays at (1 V, 1 V), now
  // elsewhere on the screen, its letters drawn there.
  const CPoint before{PixelX(c, 1.0), PixelY(c, 1.0)};
  Backend().InjectMouse(*view, MouseAction::Press, MouseButton::Left, {PixelX(c, 0.5), PixelY(c, 2.5)}, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Move, MouseButton::Left, {PixelX(c, 1.0), PixelY(c, 1.5)}, 0, 0);
  Backend().InjectMouse(*view, MouseAction::Release, MouseButton::Left, {PixelX(c, 1.5), PixelY(c, 0.5)}, 0, 0);
  PumpPendingMessages();
  ASSERT_NEAR(c.low[0], 0.5, 0.05);
  const CPoint after{PixelX(c, lower.x1), PixelY(c, lower.y1)};
  EXPECT_NE(after.x, before.x);
  view->UpdateWindow();
  EXPECT_GT(test::CountDark(view->BackingImage(), {after.x, after.y, after.x + 40, after.y + 14}), 10);
}

TEST_F(CurveLabels, LabelledDataPointsFromTheirList) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  steps.push_back([&](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1330));  // off to begin with
    Type(d, 1327, "0.5, 1,, 1.5");
    EXPECT_TRUE(d.IsDlgButtonChecked(1329));
    Click(d, IDOK);
  });
  Scope({'O'});  // "Label Input Sweep P&oints"
  const PlotCurve& c = *view->curves[0];
  EXPECT_TRUE(view->Analysis().rows[2][0].showDataPoints);
  EXPECT_EQ(c.labelTexts, (std::vector<std::string>{"0.5", "1", "1.5"}));
  ASSERT_EQ(c.labelPoints.size(), 2u);
  for (int run = 0; run < 2; ++run)
    for (size_t k = 0; k < 3; ++k) {
      const double x = 0.5 * double(k + 1);
      EXPECT_NEAR(c.labelPoints[size_t(run)][k].first, x, 1e-12);
      EXPECT_NEAR(c.labelPoints[size_t(run)][k].second, x + run, 1e-9);
    }
  // The circle at (1 V, 2 V) on the upper branch, and its text beside it.
  view->UpdateWindow();
  const int x = PixelX(c, 1.0), y = PixelY(c, 2.0);
  EXPECT_GT(test::CountDark(view->BackingImage(), {x - 5, y - 5, x + 6, y + 6}), 6);
  EXPECT_GT(test::CountDark(view->BackingImage(), {x + 6, y - 8, x + 20, y + 8}), 3);
  // An empty list (still On) clears them.
  steps.push_back([&](CDialog& d) {
    Backend().InjectKey(d.GetDlgItem(1327), 'A', MOD_CONTROL, false);
    Backend().InjectKey(d.GetDlgItem(1327), VK_DELETE, 0, false);
    PumpPendingMessages();
    Click(d, IDOK);
  });
  Scope({'O'});
  EXPECT_TRUE(c.labelTexts.empty());
}

}  // namespace
