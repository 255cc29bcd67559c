// Labels on a nested DC sweep's two branches (V(B) = V1 + V2 for V2 = 0
// and 1 V) as a designer puts them: Label Branches from the Scope menu,
// automatic and at a typed X, staying on their branches through a zoom;
// Label Data Points with a list typed in its dialog.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>

#include "analysis_plot_fixture.h"
#include "platform/random.h"
#include "plot/monte_carlo_dialog.h"
#include "plot/stepping_dialog.h"
#include "ui/undo_record.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::kBranchesDeck;
using test::ClickOn;
using test::PressKey;
using test::TypeInto;

// V(OUT) = R2 / (R1 + R2) of a divider, each resistor's model toleranced.
constexpr char kDividerDeck[] =
    "divider\nV1 in 0 DC 1\nR1 in out RTOP 1k\nR2 out 0 RBOT 1k\n"
    ".MODEL RTOP RES(R=1 LOT=10%)\n.MODEL RBOT RES(R=1 LOT=10%)\n"
    ".tran 1u 10u 0 1u\n.plot tran v(out)\n.end\n";

class CurveLabels : public test::DialogSteps {
 protected:
  void Scope(std::initializer_list<int> keys) {
    Press('S', MOD_ALT);
    for (int k : keys) Press(k);
    PumpPendingMessages();
  }
  // Label Branches at the automatic place: the labels' texts, the newest
  // first.
  std::vector<std::string> LabelBranches(CG2DDraw& view) {
    const size_t before = view.objects.size();
    steps.push_back([&](CDialog& d) { Click(d, IDOK); });
    view.SetFocus();
    Scope({'E'});
    std::vector<std::string> texts;
    for (size_t i = 0; i + before < view.objects.size(); ++i) texts.push_back(view.objects[i]->text);
    return texts;
  }
  // Each label stands on its own run's curve: the run's Y at the label's X.
  static void ExpectOnTheirRuns(CG2DDraw& view, size_t runs) {
    const PlotCurve& c = *view.curves[0];
    ASSERT_GE(view.objects.size(), runs);
    for (size_t run = 0; run < runs; ++run) {
      const PlotObject& o = *view.objects[runs - 1 - run];
      EXPECT_NEAR(o.y1, view.GetSample(c.column[1], c.runLast[run]), 1e-9) << o.text;
    }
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

// R1 stepped 1k, 2k, 3k in the Stepping dialog (F11): each run labelled
// with its value, on its curve, as one step that undo takes back; in
// Cursor mode the caption names the run the cursor stands on (Up moves it
// to the next run), otherwise the values the series covered.
TEST_F(CurveLabels, SteppedRunsAreLabelledWithTheirValues) {
  ASSERT_NE(OpenDeck("divider.ckt", kDividerDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  steps.push_back([&](CDialog& d) {
    auto* s = dynamic_cast<CSteppingDlg*>(&d);
    ASSERT_NE(s, nullptr);
    auto type = [&](UINT id, const std::string& text) {
      TypeInto(s->page.GetDlgItem(id), text);
      PressKey(s->page.GetDlgItem(id), VK_TAB);
    };
    type(18101, "R1");
    ClickOn(s->page.GetDlgItem(18106));  // linear
    type(18103, "1k");
    type(18104, "3k");
    type(18105, "1k");
    ClickOn(s->page.GetDlgItem(18113));  // Step It
    ClickOn(s->GetDlgItem(IDOK));
  });
  view->SetFocus();
  Press(VK_F11);
  Run();
  ASSERT_EQ(view->runCount, 3);
  const PlotCurve& c = *view->curves[0];
  for (int run = 0; run < 3; ++run)
    EXPECT_NEAR(view->GetSample(c.column[1], c.runLast[size_t(run)]), 1.0 / (2.0 + run), 1e-6);
  EXPECT_EQ(view->CaptionText(), "divider.ckt R1=1000...3000");
  EXPECT_EQ(LabelBranches(*view), (std::vector<std::string>{"R1=3000", "R1=2000", "R1=1000"}));
  ExpectOnTheirRuns(*view, 3);
  ASSERT_NE(view->CurrentUndo(), nullptr);
  EXPECT_EQ(view->CurrentUndo()->name, std::string("Label Waveform"));
  view->SetFocus();
  Press('Z', MOD_CONTROL);
  EXPECT_TRUE(view->objects.empty());

  // Cursor mode: the cursors start on the first run; Up takes the current
  // cursor to the next.
  view->SetEditMode(kModeCursor);
  PumpPendingMessages();
  EXPECT_EQ(view->CaptionText(), "divider.ckt R1=1000");
  view->SetFocus();
  Press(VK_UP);
  EXPECT_EQ(view->CaptionText(), "divider.ckt R1=2000");
}

// C1 stepped through the list 1u, 2u: the caption and the labels write the
// values with no trace of their binary rounding (1E-006, not
// 9.9999999999999995E-007).
TEST_F(CurveLabels, ListedValuesAreWrittenAsTyped) {
  ASSERT_NE(OpenDeck("rc.ckt", "rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                               ".tran 50u 3m 0 50u\n.plot tran v(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  steps.push_back([&](CDialog& d) {
    auto* s = dynamic_cast<CSteppingDlg*>(&d);
    ASSERT_NE(s, nullptr);
    TypeInto(s->page.GetDlgItem(18101), "C1");
    PressKey(s->page.GetDlgItem(18101), VK_TAB);
    ClickOn(s->page.GetDlgItem(18108));  // List
    TypeInto(s->page.GetDlgItem(18103), "1u,2u");
    PressKey(s->page.GetDlgItem(18103), VK_TAB);
    ClickOn(s->page.GetDlgItem(18113));  // Step It
    ClickOn(s->GetDlgItem(IDOK));
  });
  view->SetFocus();
  Press(VK_F11);
  Run();
  ASSERT_EQ(view->runCount, 2);
  // The two time constants, 1 ms and 2 ms: the runs are the listed values.
  const PlotCurve& c = *view->curves[0];
  for (int run = 0; run < 2; ++run)
    EXPECT_NEAR(view->GetSample(c.column[1], c.runLast[size_t(run)]), 1.0 - std::exp(-3.0 / (run + 1)), 0.01);
  EXPECT_EQ(view->CaptionText(), "rc.ckt C1=1E-006...2E-006");
  EXPECT_EQ(LabelBranches(*view), (std::vector<std::string>{"C1=2E-006", "C1=1E-006"}));
}

// Five Monte Carlo cases (Monte Carlo > Options...): each labelled with its
// case, on its curve.
TEST_F(CurveLabels, MonteCarloCasesAreLabelledWithTheirCase) {
  ASSERT_NE(OpenDeck("divider.ckt", kDividerDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  steps.push_back([&](CDialog& d) {
    ASSERT_NE(dynamic_cast<CMonteCarloOptionsDlg*>(&d), nullptr);
    Click(d, 17153);  // On
    Type(d, 17146, "5");
    Click(d, IDOK);
  });
  view->SetFocus();
  Press('M', MOD_ALT);
  Press('O');
  SeedRandom(3);
  Run();
  ASSERT_EQ(view->runCount, 5);
  EXPECT_EQ(LabelBranches(*view),
            (std::vector<std::string>{"Case= 5", "Case= 4", "Case= 3", "Case= 2", "Case= 1"}));
  ExpectOnTheirRuns(*view, 5);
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
