// Commands of the main frame reached as the user reaches them: menu letters
// and keys through the window layer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app_fixture.h"
#include "app/open_documents.h"
#include "platform/menu.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "ui/circuit_text_view.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

class MainFrameCommands : public test::AppFixture {};

// Windows > User Definitions opens the user's KRVN.INC as a text window;
// when there is none, an empty window of that name, maximised.
TEST_F(MainFrameCommands, UserDefinitionsOpensTheGlobalIncludeFile) {
  const struct {
    bool exists;
    const char* text;
  } kCases[] = {{false, ""}, {true, ".PARAM GAIN=10\r\n"}};
  for (const auto& c : kCases) {
    ASSERT_NE(Start(), nullptr);
    const std::string path = WritableProgramFolder() + "/KRVN.INC";
    if (c.exists) std::ofstream(path, std::ios::binary) << c.text;
    Press('W', MOD_ALT);
    Press('U');
    RunIdle();
    auto* frame = dynamic_cast<CTxtFrame*>(GetActiveDocumentFrame());
    ASSERT_NE(frame, nullptr) << "exists " << c.exists;
    EXPECT_EQ(frame->GetTitle(), path);
    // The editor holds the file's text (and the empty line it keeps last).
    const std::string text = frame->TextView()->GetEditorText();
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text);
    EXPECT_EQ(text.find_first_not_of("\r\n", std::string(c.text).size()), std::string::npos);
    if (!c.exists) {
      EXPECT_TRUE(frame->IsZoomed());
    }
    TearDown();
    SetUp();
  }
}

const char kRcDeck[] =
    "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n.plot tran v(a)\n.end\n";

// In analysis mode New and Open are greyed; Exit Probe closes the plot
// window, leaving the mode, and they are offered again.
TEST_F(MainFrameCommands, AnalysisModeGreysNewAndExitProbeLeavesIt) {
  CMainFrame* main = Start();
  ASSERT_NE(main, nullptr);
  const std::string path = ProgramFolder() + "/rc.ckt";
  std::ofstream(path, std::ios::binary) << kRcDeck;
  ASSERT_NE(OpenFileByKind(path, kDocSpiceText), nullptr);
  PumpPendingMessages();
  Press('1', MOD_ALT);
  ASSERT_NE(AnalysisPlotView(), nullptr);

  CMenu* file = GetAppState().fileMenu;
  ASSERT_NE(file, nullptr);
  auto greyed = [&](UINT id) {
    // A click on "File" in the menu bar (the Limits dialog holds the keys).
    Backend().InjectMouse(*main, MouseAction::Click, MouseButton::Left, CPoint{36, 8}, 0, 0);
    bool g = file->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED;
    Press(VK_ESCAPE);
    return g;
  };
  EXPECT_TRUE(greyed(11400));
  EXPECT_TRUE(greyed(57601));

  main->SendMessage(WM_COMMAND, kCmdExitProbe);
  PumpPendingMessages();
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1);
  EXPECT_FALSE(greyed(11400));
}

}  // namespace
