// The application shell offscreen: start-up with one untitled circuit
// window, a command routed view first, the accelerator priorities, a message
// box answered through the modal runner, and the shutdown order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "platform/dialog.h"
#include "platform/program_folder.h"
#include "platform/window_backend.h"
#include "platform/window_class.h"
#include "platform/win_app.h"
#include "platform/wnd.h"
#include "ui/document_frames.h"
#include "ui/frame_view.h"
#include "ui/message_dialog.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;

namespace {

struct Answer {
  std::string text;
  std::vector<UINT> buttons;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTemporaryProgramFolder();
    // Every dialog is answered from the script; what it showed is kept.
    old_ = SetModalRunner([this](CDialog& d) {
      Answer a;
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        a.text = m->Message().text ? m->Message().text : "";
        a.buttons = m->Buttons();
      }
      shown.push_back(a);
      UINT button = script.empty() ? UINT(IDCANCEL) : script.front();
      if (!script.empty()) script.erase(script.begin());
      d.ClickButton(button);
      return d.Result();
    });
  }
  void TearDown() override {
    SetModalRunner(old_);
    if (CMainFrame* f = GetMainFrame()) {
      GetPreferences().quitWarning = 0;
      GetPreferences().fileWarning = 0;
      f->SendMessage(WM_CLOSE);
    }
    DiscardPostedMessages();
    ClearQuit();
  }
  std::vector<UINT> script;
  std::vector<Answer> shown;
  ModalRunner old_;
};

TEST_F(ShellTest, StartsRoutesAnswersAndShutsDown) {
  CMainApp app;
  int appCommands = 0;
  app.MapCommand(1022, [&](UINT) { ++appCommands; });
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();

  // The main window and its one untitled circuit window.
  CMainFrame* frame = GetMainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->ClassName(), "kv7main");
  ASSERT_EQ(GetDocWindowList().count, 1);
  CMDIFrame* doc = GetActiveDocumentFrame();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(frame->GetWindowText(), "Kirvane - " + doc->GetTitle());
  std::string title = doc->GetTitle();
  EXPECT_EQ(title.substr(title.find_last_of('/') + 1), "circuit1.cir");
  EXPECT_EQ(doc->windowKind, kKindCircuit);
  EXPECT_TRUE(doc->IsZoomed());
  EXPECT_EQ(GetAppState().initialUntitled, doc);
  EXPECT_NE(GetAppState().fileMenu, nullptr);
  EXPECT_NE(GetAppState().analysisMenu, nullptr);
  EXPECT_TRUE(FindWindowClass("CDraw") != nullptr);

  // The view draws its window-colour background into its backing image.
  CDraw* view = doc->view;
  view->UpdateWindow();
  PixelImage& image = view->BackingImage();
  ASSERT_FALSE(image.IsEmpty());
  EXPECT_EQ(image.Pixel(image.Width() / 2, image.Height() / 2) & 0xffffffu,
            PixelImage::FromColor(GetColorState().rows[kFirstSystemColor].rgb) & 0xffffffu);

  // A menu command reaches the view before its frame.
  int frameHandled = 0;
  doc->MapCommand(17562, [&](UINT) { ++frameHandled; });
  EXPECT_TRUE(frame->ExecuteCommand(17562));
  EXPECT_EQ(view->editMode, 17562u);
  EXPECT_EQ(frameHandled, 0);
  EXPECT_EQ(frame->statusBar.GetPaneText(frame->statusBar.CommandToIndex(kPaneMode)), "Component");
  // The menu's update pass: the Options > Mode entry is checked, a command
  // nobody handles is greyed.
  int position = -1;
  CMenu* mode = frame->GetMenu()->FindMenuItem(17562, &position);
  ASSERT_NE(mode, nullptr);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(mode), 0);
  EXPECT_TRUE(mode->GetMenuState(17562, MF_BYCOMMAND) & MF_CHECKED);
  CMenu* demos = frame->GetMenu()->FindMenuItem(17838, &position);  // Help > Demos > RF Demo
  ASSERT_NE(demos, nullptr);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(demos), 0);
  EXPECT_TRUE(demos->GetMenuState(17838, MF_BYCOMMAND) & MF_GRAYED);

  // Accelerators in their priority order.
  MSG key{view, WM_KEYDOWN, 'W', MOD_CONTROL | MOD_SHIFT};
  EXPECT_TRUE(app.PreTranslateMessage(key));  // 515 always
  MSG f4{view, WM_KEYDOWN, VK_F4, 0};
  EXPECT_FALSE(app.PreTranslateMessage(f4));  // analysis table only in analysis mode
  GetUiState().analysis.currentAnalysis = 0;
  EXPECT_TRUE(app.PreTranslateMessage(f4));
  GetUiState().analysis.currentAnalysis = -1;
  GetUiState().modalDepth = 1;
  EXPECT_TRUE(app.PreTranslateMessage(key));  // still 515 under a modal dialog
  GetUiState().modalDepth = 0;
  // Ctrl+Shift+W twice (F4, the analysis window, is greyed without one).
  EXPECT_EQ(appCommands, 2);
  MSG print{view, WM_KEYDOWN, 'P', MOD_CONTROL};
  EXPECT_TRUE(app.PreTranslateMessage(print));  // the view's own table 514

  // A second start in the same folder finds this one.
  ASSERT_FALSE(GetAppState().instanceKey.empty());
  EXPECT_TRUE(GetBackend()->ActivatePreviousInstance(GetAppState().instanceKey));

  // Closing: "Quit Kirvane?" answered No keeps everything.
  static_cast<CIODraw*>(view)->modified = true;
  script = {IDNO};
  frame->SendMessage(WM_CLOSE);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Quit Kirvane?\n");  // a message without detail lines ends its line
  EXPECT_EQ(shown[0].buttons, (std::vector<UINT>{IDYES, IDNO}));
  EXPECT_EQ(GetMainFrame(), frame);
  EXPECT_EQ(GetDocWindowList().count, 1);

  // Yes, then the save prompt of the modified circuit: No closes without saving.
  script = {IDYES, IDNO};
  frame->SendMessage(WM_CLOSE);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2].text, "Save changes in 'circuit1.cir'?\n");
  EXPECT_EQ(shown[2].buttons, (std::vector<UINT>{IDYES, IDNO, IDCANCEL}));
  EXPECT_EQ(GetDocWindowList().count, 0);
  EXPECT_EQ(GetMainFrame(), nullptr);
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(FindWindowClass("kv7main"), nullptr);
}

TEST_F(ShellTest, CancelInTheSavePromptStopsTheShutdown) {
  CMainApp app;
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* frame = GetMainFrame();
  auto* first = static_cast<CIODraw*>(GetActiveDocumentView());
  CMDIFrame* second = NewCircuitWindow(nullptr);
  ASSERT_NE(second, nullptr);
  first->modified = true;
  static_cast<CIODraw*>(second->view)->modified = true;
  script = {IDYES, IDCANCEL};
  frame->SendMessage(WM_CLOSE);
  ASSERT_EQ(shown.size(), 2u);
  // Two modified documents: the prompt offers the "all" answers.
  EXPECT_EQ(shown[1].buttons, (std::vector<UINT>{IDYES, IDYESTOALL, IDNO, IDNOTOALL, IDCANCEL}));
  EXPECT_EQ(GetMainFrame(), frame);
  EXPECT_EQ(GetDocWindowList().count, 2);
  EXPECT_FALSE(QuitPosted());
}

TEST_F(ShellTest, ClosingDuringARunStopsTheRunFirstAndClosesAfterIt) {
  CMainApp app;
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* frame = GetMainFrame();
  GetRunControl().runActive = true;
  frame->SendMessage(WM_CLOSE);
  EXPECT_EQ(GetMainFrame(), frame);
  EXPECT_TRUE(GetRunControl().stopRequested);
  EXPECT_TRUE(shown.empty());  // nothing is asked while the run holds the thread
  // The run's key poll sees the posted Esc.
  EXPECT_EQ(PeekKeyPress(), VK_ESCAPE);
  // The run unwinds; the posted close then takes its normal course.
  GetRunControl().runActive = false;
  script = {IDYES};
  for (int i = 0; i < 3 && GetMainFrame(); ++i) PumpPostedMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Quit Kirvane?\n");
  EXPECT_EQ(GetMainFrame(), nullptr);
}

TEST_F(ShellTest, HiddenStatusBarTakesNoPrompts) {
  CMainApp app;
  ASSERT_TRUE(app.InitInstance());
  CMainFrame* frame = GetMainFrame();
  frame->SetStatusText("Loading\nshort");
  EXPECT_EQ(frame->GetStatusText(), "Loading");
  EXPECT_TRUE(frame->ExecuteCommand(kCmdStatusBar));
  EXPECT_FALSE(frame->StatusShown());
  frame->SetStatusText("ignored");
  EXPECT_EQ(frame->GetStatusText(), "");
  EXPECT_TRUE(frame->ExecuteCommand(kCmdStatusBar));
  EXPECT_EQ(frame->statusBar.GetPaneText(frame->statusBar.CommandToIndex(kPaneMain)), "Loading");
}

// A maximised document window fills the whole document area: its caption
// and buttons go to the menu bar instead of a band above the view.
TEST_F(ShellTest, MaximisedDocumentFillsTheDocumentArea) {
  CMainApp app;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  CMainFrame* frame = GetMainFrame();
  CMDIFrame* doc = GetActiveDocumentFrame();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsZoomed());
  CRect area = frame->MDIClient().GetClientRect();
  ASSERT_GT(area.Width(), 0);
  EXPECT_EQ(doc->view->GetWindowRect(), area);
}

// "help.kv7": a count, then (offset, id) pairs, then at each offset a length
// and the text; all numbers 32-bit little-endian.
void WriteMessageHelp(const std::string& path, int id, const std::string& text) {
  std::string bytes;
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 255);
  };
  put(1);
  put(12);
  put(std::uint32_t(id));
  put(std::uint32_t(text.size()));
  bytes += text;
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST_F(ShellTest, HelpButtonShowsAndHidesTheMessageHelp) {
  CMainApp app;
  ASSERT_TRUE(app.InitInstance());
  WriteMessageHelp(ProgramFolder() + "/help.kv7", 14063, "Closing ends the program.");
  bool sawHelp = false;
  std::string helpText;
  SetModalRunner([&](CDialog& d) {
    auto& m = static_cast<MessageDialog&>(d);
    const auto& b = m.Buttons();
    sawHelp = std::find(b.begin(), b.end(), kMessageHelpButton) != b.end();
    CRect before = d.GetWindowRect();
    d.ClickButton(kMessageHelpButton);
    EXPECT_TRUE(m.HelpShown());
    EXPECT_GT(d.GetWindowRect().Height(), before.Height());
    helpText = d.GetDlgItemText(kMessageHelpEditId);
    d.ClickButton(kMessageHelpButton);
    EXPECT_EQ(d.GetWindowRect().Height(), before.Height());
    d.ClickButton(IDNO);
    return d.Result();
  });
  EXPECT_EQ(ReportMessage("SE", MB_YESNO | MB_ICONQUESTION, 14063), IDNO);
  EXPECT_TRUE(sawHelp);
  EXPECT_EQ(helpText, "Closing ends the program.");
  GetPreferences().quitWarning = 0;
}

TEST(ClockPane, TwelveHourClock) {
  const struct {
    int hour, minute;
    const char* text;
  } kCases[] = {{0, 5, " 12:05 AM "}, {13, 30, " 1:30 PM "}, {12, 0, " 12:00 PM "}, {11, 59, " 11:59 AM "},
                {23, 9, " 11:09 PM "}};
  for (const auto& c : kCases) EXPECT_EQ(FormatClockText(c.hour, c.minute), c.text);
}

}  // namespace
