// Help > Demos > General Demo played from start to end as the user starts
// it: the example opens, the transient runs, the cursor button of the plot
// is clicked and a click in the plot reads the curve; at the end, or when
// the user presses Esc, the example and the analysis are gone and the
// user's own circuit, with its change, is still there.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "app/walkthrough.h"
#include "drawing_fixture.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/plot_curve.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

class Walkthrough : public SchematicDrawing {
 protected:
  void BeforeStart() override {
    const fs::path build = built_.parent_path();
    fs::copy_file(build / "demo.kv7", fs::path(folder_) / "demo.kv7");
    fs::create_directories(fs::path(folder_) / "examples");
    fs::copy_file(build / "examples" / "schematic_rc.cir", fs::path(folder_) / "examples" / "schematic_rc.cir");
  }
  void TearDown() override {
    SetPlaybackFast(false);
    SchematicDrawing::TearDown();
  }
  // The user's own circuit, changed and not saved; then the General Demo
  // chosen in the Help menu.
  void StartWithUserChange() {
    ChooseComponent("Resistor");
    Click({10, 10});
    ASSERT_TRUE(view_->IsModified());
    userParts_ = Items(kItemPart).size();
    SetPlaybackFast(true);
    ChooseMenuItem('H', MenuBarPopup("&Help"), "General Demo");
    ASSERT_TRUE(PlaybackRunning());
    EXPECT_TRUE(GetUiState().walkthroughPlaying);
  }
  bool ExampleOpen() {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->frame->GetTitle().find("schematic_rc.cir") != std::string::npos) return true;
    return false;
  }
  // Afterwards: no analysis, no example window, the user's circuit as it was.
  void ExpectUserCircuitAlone() {
    EXPECT_FALSE(GetUiState().walkthroughPlaying);
    EXPECT_FALSE(IsAnalysisActive());
    EXPECT_FALSE(ExampleOpen());
    ASSERT_TRUE(CWnd::IsLiveWindow(view_));
    EXPECT_TRUE(view_->IsModified());
    EXPECT_EQ(Items(kItemPart).size(), userParts_);
  }
  size_t userParts_ = 0;
};

TEST_F(Walkthrough, GeneralDemoPlaysStartToEnd) {
  StartWithUserChange();
  bool exampleOpened = false, ran = false, cursorMode = false, cursorRead = false;
  double cursorTime = -1, cursorValue = -1;
  std::set<std::string> notes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (PlaybackRunning() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    PumpPendingMessages();
    notes.insert(PlaybackNoteText());
    exampleOpened |= ExampleOpen();
    if (CG2DDraw* plot = AnalysisPlotView()) {
      if (!plot->curves.empty() && plot->HasPlotData()) ran = true;
      cursorMode |= plot->cursorMode;
      if (plot->cursorMode && !plot->curves.empty() && plot->curves[0]->cursorSample[0] >= 0) {
        cursorRead = true;
        cursorTime = plot->curves[0]->cursorX[0];
        cursorValue = plot->curves[0]->cursorY[0];
      }
    }
  }
  ASSERT_FALSE(PlaybackRunning()) << "the walkthrough did not end";
  EXPECT_TRUE(exampleOpened);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(cursorMode);
  ASSERT_TRUE(cursorRead);
  // The cursor stands on the RC step: v(OUT) = 1 - exp(-t / 1 ms).
  EXPECT_GT(cursorTime, 0.0);
  EXPECT_LT(cursorTime, 5e-3);
  EXPECT_NEAR(cursorValue, 1.0 - std::exp(-cursorTime / 1e-3), 0.02);
  for (const char* caption : {"General Demo", "The circuit", "Transient analysis", "Reading a cursor", "The end"}) {
    bool seen = false;
    for (const std::string& n : notes) seen |= n.rfind(caption, 0) == 0;
    EXPECT_TRUE(seen) << caption;
  }
  ExpectUserCircuitAlone();
}

// Esc from the user's keyboard stops the walkthrough at once: what it
// opened goes, the user's circuit stays with its change.
TEST_F(Walkthrough, EscStopsPlayback) {
  StartWithUserChange();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (PlaybackRunning() && !ExampleOpen() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    PumpPendingMessages();
  }
  ASSERT_TRUE(ExampleOpen());
  Key(VK_ESCAPE);
  for (int i = 0; i < 50 && PlaybackRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PumpPendingMessages();
  }
  EXPECT_FALSE(PlaybackRunning());
  const std::string note = PlaybackNoteText();
  EXPECT_TRUE(note.rfind("General Demo", 0) == 0 || note.rfind("The circuit", 0) == 0) << note;
  ExpectUserCircuitAlone();
}

}  // namespace
}  // namespace kv::test
