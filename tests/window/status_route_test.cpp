// What the simulator shows in the main window's status bar while it works,
// followed pane text by pane text: the operating point's iterations as it
// converges, and the line count of a long SPICE text while it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "status_watch.h"
#include "ui/status_bar2.h"

namespace kv::test {
namespace {

using StatusRoute = AnalysisPlot;

// 5 V through 1 ohm into a diode of the default model: Newton needs many
// iterations to walk the junction up to its operating point. A stimulus
// makes the circuit mixed, whose operating point runs with the logic.
TEST_F(StatusRoute, OperatingPointShowsEachIteration) {
  const std::string deck =
      "hard diode\n.model DM D\nV1 a 0 5\nR1 a k 1\nD1 k 0 DM\n"
      "U1 STIM(1,1) $G_DPWR $G_DGND D IO 0NS 0\n.MODEL IO UIO ()\n.op\n.end\n";
  PaneTextWatch main(kPaneMain);
  ASSERT_NE(OpenAndRun("diode.ckt", deck, 0), nullptr);
  EXPECT_TRUE(messages.empty()) << messages.front();
  // The texts count the iterations up from 0, one text each.
  std::vector<std::string> iterations;
  for (const std::string& t : main.texts)
    if (t.rfind("Calculating operating point, iteration ", 0) == 0) iterations.push_back(t);
  ASSERT_GE(iterations.size(), 5u);
  for (size_t i = 0; i < iterations.size(); ++i)
    EXPECT_EQ(iterations[i], "Calculating operating point, iteration " + std::to_string(i));
}

// A text of 1000 lines (1001 counting the empty one after the last line
// break) shows its progress at every tenth line while it is read; the bar's
// text before it comes back afterwards.
TEST_F(StatusRoute, LongSpiceTextShowsItsLinesWhileRead) {
  std::string deck = "long ladder\nV1 1 0 1\n";
  for (int i = 2; i <= 997; ++i) deck += "R" + std::to_string(i) + " 1 0 1k\n";
  deck += ".op\n.end\n";
  ASSERT_NE(OpenDeck("long.ckt", deck), nullptr);
  CMainFrame* frame = GetMainFrame();
  ASSERT_NE(frame, nullptr);
  const std::string before = frame->GetStatusText();
  PaneTextWatch main(kPaneMain);
  ASSERT_NE(Enter(0), nullptr);
  Run();
  std::vector<std::string> progress;
  size_t last = 0;
  for (size_t i = 0; i < main.texts.size(); ++i)
    if (main.texts[i].rfind("Processing SPICE Line ", 0) == 0) {
      progress.push_back(main.texts[i]);
      last = i;
    }
  // Reading stops at .END, line 999.
  ASSERT_EQ(progress.size(), 99u);
  EXPECT_EQ(progress.front(), "Processing SPICE Line 10 of 1001 (1%)");
  EXPECT_EQ(progress[49], "Processing SPICE Line 500 of 1001 (50%)");
  EXPECT_EQ(progress.back(), "Processing SPICE Line 990 of 1001 (99%)");
  ASSERT_LT(last + 1, main.texts.size());
  EXPECT_EQ(main.texts[last + 1], before);
}

}  // namespace
}  // namespace kv::test
