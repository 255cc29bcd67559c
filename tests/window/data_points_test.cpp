// Data point reduction as a designer meets it: Reduce Data Points... from
// the analysis menu thins the stored curves now (the run's ends kept) or
// sets how later runs keep and save their points; a run that stored more
// than a million points of a curve warns and offers the same.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "plot/data_point_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr char kRc[] = "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                       ".plot tran v(out)\n.end\n";

class DataPoints : public test::AnalysisPlot {
 protected:
  // Runs the next data point dialog through `user`, on screen.
  void OnDialog(std::function<void(CDataPointDlg&)> user) {
    SetModalRunner([this, user](CDialog& d) {
      auto* dialog = dynamic_cast<CDataPointDlg*>(&d);
      if (!dialog) {
        d.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      }
      ++opened;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(*dialog);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
  }
  void Click(CDialog& d, UINT id) {
    Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  void Type(CDialog& d, UINT id, const std::string& text) {
    CControl* box = d.GetDlgItem(id);
    box->SetFocus();
    PumpPendingMessages();
    Backend().InjectKey(box, 'A', MOD_CONTROL, false);
    Backend().InjectText(box, text);
    PumpPendingMessages();
  }
  // Analysis menu ("&Transient") > "R&educe Data Points...".
  void OpenFromMenu() {
    AnalysisPlotView()->SetFocus();
    Press('T', MOD_ALT);
    Press('E');
    PumpPendingMessages();
  }
  static std::vector<double> Times(CG2DDraw& view, int run = 0) {
    std::vector<double> t;
    const PlotCurve& c = *view.curves.at(0);
    for (int i = c.runFirst.at(size_t(run)); i <= c.runLast.at(size_t(run)); ++i) t.push_back(view.GetSample(c.column[0], i));
    return t;
  }
  int opened = 0;
};

TEST_F(DataPoints, NowThinsTheStoredCurvesAndRunTimeTheNextRuns) {
  ASSERT_NE(OpenDeck("rc.ckt", kRc), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  const std::vector<double> all = Times(*view);
  ASSERT_GT(all.size(), 40u);
  bool nowChecked = false, saveDisabled = false;
  std::string displayShown;
  OnDialog([&](CDataPointDlg& d) {
    nowChecked = d.IsDlgButtonChecked(18703) != 0;
    saveDisabled = !d.GetDlgItem(18701)->IsWindowEnabled();
    displayShown = d.GetDlgItemText(18702);
    Type(d, 18702, "3rd");
    Click(d, IDOK);
  });
  OpenFromMenu();
  ASSERT_EQ(opened, 1);
  EXPECT_TRUE(nowChecked);
  EXPECT_TRUE(saveDisabled);
  EXPECT_EQ(displayShown, "1st");
  // Every third point and the run's last.
  std::vector<double> expected;
  for (size_t i = 0; i < all.size(); ++i)
    if (i % 3 == 0 || i + 1 == all.size()) expected.push_back(all[i]);
  EXPECT_EQ(Times(*view), expected);
  EXPECT_EQ(view->displayEvery[0], 1);  // acted once

  // Run Time: a typed 25 (no entry begins with "25th") keeps every 25th
  // point of the next run and saves every 10th.
  OnDialog([&](CDataPointDlg& d) {
    Click(d, 18704);
    Type(d, 18702, "25");
    Type(d, 18701, "10th");
    Click(d, IDOK);
  });
  OpenFromMenu();
  EXPECT_EQ(view->displayEvery[0], 25);
  EXPECT_EQ(view->saveEvery[0], 10);
  Run();
  const std::vector<double> thinned = Times(*view);
  EXPECT_LT(thinned.size(), all.size() / 10);
  OnDialog([&](CDataPointDlg& d) {
    displayShown = d.GetDlgItemText(18702);
    Click(d, IDCANCEL);
  });
  OpenFromMenu();
  EXPECT_EQ(displayShown, "25th");
}

// Two million points of one curve: the warning proposes every 2nd point;
// OK thins the curve. With "Don't warn me anymore." checked there, the next
// run says nothing.
TEST_F(DataPoints, AMillionPointsWarnAfterTheRun) {
  ASSERT_NE(OpenDeck("big.ckt", "big\nV1 a 0 DC 0\nR1 a 0 1k\n.dc V1 0 2.000001 1u\n.plot dc v(a)\n.end\n"), nullptr);
  CG2DDraw* view = Enter(2);
  ASSERT_NE(view, nullptr);
  std::string count, proposed;
  OnDialog([&](CDataPointDlg& d) {
    count = d.GetDlgItemText(802);
    proposed = d.GetDlgItemText(18702);
    Click(d, 112);
    Click(d, IDOK);
  });
  Run();
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(count, "There are 2000001 data points.");
  EXPECT_EQ(proposed, "2nd");
  EXPECT_EQ(view->curves[0]->currentSample, 1000001);
  Run();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(view->curves[0]->currentSample, 2000001);
}

// A time range that would take more than ten million steps asks before
// anything is computed; No leaves the plot without data.
TEST_F(DataPoints, TenMillionStepsAskFirst) {
  ASSERT_NE(OpenDeck("long.ckt", "long\nV1 in 0 SIN(0 1 1k)\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 100 0 1u\n"
                                 ".plot tran v(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  std::vector<std::string> asked;
  SetModalRunner([&](CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) asked.push_back(m->Message().text ? m->Message().text : "");
    d.EndDialog(IDNO);
    return int(IDNO);
  });
  Run();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("more than 10,000,000 time steps"), std::string::npos) << asked[0];
  EXPECT_FALSE(view->HasPlotData());
}

}  // namespace
