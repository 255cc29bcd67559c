// The DSP Parameters dialog as a designer meets it: opened from the
// analysis menu of the plot window, its fields filled from the analysis,
// a point count that is not a power of two refused when Run is pressed (and
// the dialog opened again), a good one giving the spectrum that many points.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "analysis_plot_fixture.h"
#include "plot/dsp_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr char kHarmDeck[] =
    "harm\nV1 a 0 SIN(0 2 1k)\nR1 a 0 1k\n.tran 10u 4m 0 10u\n.plot tran harm(v(a))\n.end\n";

class DspDialog : public test::AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    // Each modal dialog in turn: the DSP dialogs go to the next step of
    // the user, messages are noted and closed.
    SetModalRunner([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        return int(IDOK);
      }
      if (d.GetDlgItem(117) && !steps.empty()) {
        d.ShowWindow(SW_SHOW);
        PumpPendingMessages();
        auto step = steps.front();
        steps.pop_front();
        ++opened;
        step(d);
        return d.IsEnded() ? d.Result() : int(IDCANCEL);
      }
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
  }
  void Click(CDialog& d, UINT id) {
    Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  void Retype(CDialog& d, UINT id, const std::string& text) {
    Backend().InjectKey(d.GetDlgItem(id), 'A', MOD_CONTROL, false);
    Backend().InjectText(d.GetDlgItem(id), text);
    PumpPendingMessages();
  }
  // Analysis menu ("&Transient") > "&DSP Parameters...".
  void OpenFromMenu() {
    AnalysisPlotView()->SetFocus();
    Press('T', MOD_ALT);
    Press('D');
    PumpPendingMessages();
  }
  std::deque<std::function<void(CDialog&)>> steps;
  int opened = 0;
};

TEST_F(DspDialog, PointCountIsCheckedWhenTheRunStarts) {
  ASSERT_NE(OpenDeck("harm.ckt", kHarmDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  std::string upperLabel, lowerLabel, upper, lower, points;
  bool offChecked = false;
  steps.push_back([&](CDialog& d) {
    upperLabel = d.GetDlgItemText(101);
    lowerLabel = d.GetDlgItemText(102);
    upper = d.GetDlgItemText(115);
    lower = d.GetDlgItemText(116);
    points = d.GetDlgItemText(117);
    offChecked = d.IsDlgButtonChecked(114);
    Retype(d, 117, " 1000 ");
    Click(d, 113);  // On
    Click(d, IDOK);
  });
  OpenFromMenu();
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(upperLabel, "Upper Time Limit");
  EXPECT_EQ(lowerLabel, "Lower Time Limit");
  EXPECT_EQ(upper, "4M");  // the end of the time range
  EXPECT_EQ(lower, "0");
  EXPECT_EQ(points, "1024");
  EXPECT_TRUE(offChecked);
  const DspSettings& dsp = view->Analysis().dsp[0];
  EXPECT_TRUE(dsp.on);
  EXPECT_EQ(dsp.points, "1000");  // blanks trimmed

  // Run refuses 1000 points and opens the dialog again, where 256 is given.
  steps.push_back([&](CDialog& d) {
    points = d.GetDlgItemText(117);
    Retype(d, 117, "256");
    Click(d, IDOK);
  });
  Run();
  PumpPendingMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("must be a power of 2"), std::string::npos) << messages[0];
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(points, "1000");
  EXPECT_FALSE(view->HasPlotData());

  Run();
  ASSERT_EQ(messages.size(), 1u) << messages.back();
  ASSERT_TRUE(view->HasPlotData());
  const PlotCurve& harm = *view->curves[0];
  EXPECT_EQ(harm.runLast[0] - harm.runFirst[0] + 1, 256);
  // 1 kHz is bin 4 of the 4 ms grid.
  EXPECT_NEAR(view->GetSample(harm.column[1], harm.runFirst[0] + 4), 2.0, 0.01);
}

TEST_F(DspDialog, TheAcGridStartsAtZero) {
  ASSERT_NE(OpenDeck("ac.ckt", "ac\nV1 a 0 AC 1\nR1 a b 1k\nC1 b 0 1u\n.ac dec 10 10 100k\n.plot ac v(b)\n.end\n"),
            nullptr);
  ASSERT_NE(Enter(1), nullptr);
  std::string upperLabel, lower;
  bool lowerEnabled = true;
  steps.push_back([&](CDialog& d) {
    upperLabel = d.GetDlgItemText(101);
    lower = d.GetDlgItemText(116);
    lowerEnabled = d.GetDlgItem(116)->IsWindowEnabled();
    Click(d, IDCANCEL);
  });
  AnalysisPlotView()->SetFocus();
  Press('A', MOD_ALT);  // "&AC"
  Press('D');
  PumpPendingMessages();
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(upperLabel, "Upper Frequency Limit");
  EXPECT_EQ(lower, "0");
  EXPECT_FALSE(lowerEnabled);
}

}  // namespace
