// Run Options in the Analysis Limits dialog as a designer uses them: Save
// chosen from the keyboard and F2 writes the run into the data file;
// Retrieve and F2 again draw the same curves from it without solving. With
// "Save every 10th" set in Reduce Data Points the file keeps every tenth
// point, every extra point of a digital change and the last one; a file
// written to the format by the test draws its curves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "../common/file_bytes.h"
#include "../common/saved_run_file.h"
#include "analysis_plot_fixture.h"
#include "engine/run_statistics.h"
#include "plot/data_point_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

// The abscissa and point-kind word of each record of a data file whose
// records are `length` doubles long.
struct SavedPoint {
  double abscissa;
  double kind;
  bool operator==(const SavedPoint&) const = default;
};

using kvtest::DoubleAt;
using kvtest::ReadBytes;

std::vector<SavedPoint> SavedPoints(const std::vector<char>& b, size_t length) {
  std::vector<SavedPoint> points;
  for (size_t at = 36; at + 8 * length <= b.size(); at += 8 * length)
    points.push_back({DoubleAt(b, at), DoubleAt(b, at + 8)});
  return points;
}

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
  // Analysis menu > Reduce Data Points...: Run Time, "Save every" typed.
  void SaveEvery(const std::string& text) {
    int opened = 0;
    SetModalRunner([&](CDialog& d) {
      if (!dynamic_cast<CDataPointDlg*>(&d)) {
        d.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      }
      ++opened;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      test::ClickOn(d.GetDlgItem(18704));
      CControl* box = d.GetDlgItem(18701);
      box->SetFocus();
      PumpPendingMessages();
      Backend().InjectKey(box, 'A', MOD_CONTROL, false);
      Backend().InjectText(box, text);
      PumpPendingMessages();
      test::ClickOn(d.GetDlgItem(IDOK));
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    AnalysisPlotView()->SetFocus();
    Press('T', MOD_ALT);
    Press('E');
    PumpPendingMessages();
    SetModalRunner(CancelEach());
    EXPECT_EQ(opened, 1);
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

// An inverter between an analog ramp and a load: where the ramp crosses
// the input's thresholds the accepted point changes the digital states, and
// the run stores an extra point at the same time (point-kind word 1). Saved
// every 10th point, the file holds the points whose count is a multiple of
// 10, every extra point and the run's last; Retrieve draws exactly those.
TEST_F(SavedRunWindow, SaveEveryTenthKeepsTheExtraPointsAndTheLast) {
  std::filesystem::copy_file(std::string(KV_SOURCE_DIR) + "/lib/NOM.LIB", ProgramFolder() + "/mixed.lib");
  ASSERT_NE(OpenDeck("mixed.ckt", "mixed\nV1 in 0 PWL(0 0 5u 5)\nU1 INV $G_DPWR $G_DGND in out D0_GATE IO_STD\n"
                                  "R1 out 0 10K\n.LIB \"" + ProgramFolder() + "/mixed.lib\"\n.tran 10n 4u 0 20n\n"
                                  ".plot tran v(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  ChooseRunOption(1);  // Save
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  const std::string path = ProgramFolder() + "/mixed_ckt.TSA";
  const std::vector<char> whole = ReadBytes(path);
  const size_t stored = Samples(*view).size() / 2;
  ASSERT_GT(stored, 100u);
  ASSERT_EQ((whole.size() - 36) % (8 * stored), 0u);
  const size_t length = (whole.size() - 36) / (8 * stored);
  const std::vector<SavedPoint> all = SavedPoints(whole, length);
  ASSERT_EQ(all.size(), stored);
  std::vector<SavedPoint> expected;
  int extra = 0;
  for (size_t i = 0, count = 0; i < all.size(); ++i) {
    if (i > 0 && all[i].kind == 0) ++count;
    extra += all[i].kind != 0;
    if (all[i].kind != 0 || count % 10 == 0 || i + 1 == all.size()) expected.push_back(all[i]);
  }
  EXPECT_GE(extra, 2);  // the input crosses both thresholds

  SaveEvery("10th");
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  const std::vector<SavedPoint> kept = SavedPoints(ReadBytes(path), length);
  EXPECT_EQ(kept, expected);

  ChooseRunOption(1);  // Retrieve
  ResetRunStatistics();
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(GetRunStatistics().totalSolutions, 0u);
  const std::vector<double> drawn = Samples(*view);
  ASSERT_EQ(drawn.size(), 2 * kept.size());
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(drawn[2 * i], kept[i].abscissa) << i;
}

// A data file put together by the test from the file format's field list
// (not saved by the program) beside the circuit, at the points of a run
// with the RC step response 1 - exp(-t/RC) and what goes with it: Retrieve
// chosen in the Limits dialog draws it, beside the run's own curve.
TEST_F(SavedRunWindow, RetrieveDrawsAFileWrittenToTheFormat) {
  ASSERT_NE(OpenDeck("rc.ckt", "rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                               ".plot tran v(out)\n.end\n"),
            nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  const std::vector<double> live = Samples(*view);
  ASSERT_GT(live.size(), 80u);
  // The solution (IN, OUT, V1's branch), C1's state current and charge,
  // the power totals, C1 (capacitance, power), R1 (resistance, power), V1
  // (value, power).
  kvtest::SavedRunFile file;
  file.kind = "TSA";
  file.equations = 3;
  std::vector<double> written;
  for (size_t i = 0; i < live.size(); i += 2) {
    const double t = live[i], in = t > 0 ? 1.0 : 0.0, out = in * -std::expm1(-t / 1e-3), current = (in - out) / 1e3;
    file.records.push_back({t, 0, in, out, -current, current, 1e-6 * out, 0, 0, 0, 1e-6, 0, 1e3, 0, in, 0});
    written.insert(written.end(), {t, out});
  }
  kvtest::WriteBytes(ProgramFolder() + "/rc_ckt.TSA", file.Bytes());
  ChooseRunOption(2);  // Retrieve
  ResetRunStatistics();
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(GetRunStatistics().totalSolutions, 0u);
  EXPECT_EQ(Samples(*view), written);
  const std::vector<double> drawn = Samples(*view);
  ASSERT_EQ(drawn.size(), live.size());
  for (size_t i = 0; i < drawn.size(); i += 2) EXPECT_NEAR(drawn[i + 1], live[i + 1], 2e-3) << drawn[i];
}

}  // namespace
