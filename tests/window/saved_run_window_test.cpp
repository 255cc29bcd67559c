// Run Options in the Analysis Limits dialog as a designer uses them: Save
// chosen from the keyboard and F2 writes the run into the data file;
// Retrieve and F2 again draw the same curves from it without solving.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "analysis_plot_fixture.h"
#include "engine/run_statistics.h"

using namespace kv;
using namespace kv::platform;

namespace {

class SavedRunWindow : public test::AnalysisPlot {
 protected:
  // The run-options box takes the focus and moves down `steps` entries.
  void ChooseRunOption(int steps) {
    CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
    ASSERT_NE(d, nullptr);
    CControl* box = d->GetDlgItem(17117);
    ASSERT_NE(box, nullptr);
    box->SetFocus();
    PumpPendingMessages();
    for (int i = 0; i < steps; ++i) {
      Backend().InjectKey(box, VK_DOWN, 0, false);
      PumpPendingMessages();
    }
  }
  static std::vector<double> Samples(CG2DDraw& view) {
    std::vector<double> v;
    const PlotCurve& c = *view.curves.at(0);
    for (int i = c.runFirst.at(0); i <= c.runLast.at(0); ++i) {
      v.push_back(view.GetSample(c.column[0], i));
      v.push_back(view.GetSample(c.column[1], i));
    }
    return v;
  }
};

TEST_F(SavedRunWindow, SaveThenRetrieveFromTheLimitsDialog) {
  ASSERT_NE(OpenDeck("rc.ckt", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                               ".plot tran v(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  ChooseRunOption(1);  // Save
  EXPECT_EQ((view->Analysis().transient.option >> 8) & 3, 1u);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_TRUE(std::filesystem::exists(ProgramFolder() + "/rc_ckt.TSA"));
  const std::vector<double> saved = Samples(*view);
  ASSERT_GT(saved.size(), 80u);

  ChooseRunOption(1);  // Retrieve
  EXPECT_EQ((view->Analysis().transient.option >> 8) & 3, 2u);
  ResetRunStatistics();
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(GetRunStatistics().totalSolutions, 0u);
  EXPECT_EQ(Samples(*view), saved);
}

}  // namespace
