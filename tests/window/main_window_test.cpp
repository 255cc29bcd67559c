// The main window as the user sees it: its title, the prompts its menus
// show in the status bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "ui/frame_view.h"
#include "ui/status_bar2.h"

using namespace kv;
using namespace kv::platform;

namespace {

class MainWindow : public test::AppFixture {};

// With the document window maximised, the title names the document once.
TEST_F(MainWindow, TitleNamesTheActiveDocumentOnce) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(GetActiveDocumentFrame()->IsZoomed());
  RunIdle();
  // An untitled document is named by its full path in the data folder.
  std::string first = GetActiveDocumentFrame()->GetTitle();
  EXPECT_EQ(first.substr(first.find_last_of('/') + 1), "circuit1.cir");
  EXPECT_EQ(Backend().NativeWindowText(*frame), "Kirvane - " + first);
  CMDIFrame* second = NewCircuitWindow(nullptr);
  second->ActivateMaximized();
  PumpPendingMessages();
  RunIdle();
  EXPECT_EQ(Backend().NativeWindowText(*frame), "Kirvane - " + second->GetTitle());
}

// Walking through a menu shows each item's prompt in the status bar; once
// the menu closes the prompt is gone.
TEST_F(MainWindow, MenuPromptsGoWhenTheMenuCloses) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  auto mainText = [&] { return frame->statusBar.GetPaneText(frame->statusBar.CommandToIndex(kPaneMain)); };
  // the mouse rests on the status bar, away from the menus
  Backend().InjectMouse(*frame, MouseAction::Move, MouseButton::None, CPoint{5, frame->GetClientRect().bottom - 5}, 0, 0);
  Press('F', MOD_ALT);  // opens the File menu at its first item that can be chosen
  EXPECT_EQ(mainText(), "Creates a new document");
  Press(VK_DOWN);
  EXPECT_EQ(mainText(), "Opens an existing document");
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);
  EXPECT_EQ(mainText(), "");
}

// A click on the menu bar opens the menu there; before it shows, its items
// take their state (a command nobody handles is greyed).
TEST_F(MainWindow, AClickOnTheMenuBarOpensTheMenu) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  CMenu* file = GetAppState().fileMenu;
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->GetMenuState(11400, MF_BYCOMMAND) & MF_GRAYED);
  Backend().InjectMouse(*frame, MouseAction::Click, MouseButton::Left, CPoint{36, 8}, 0, 0);  // "File", beside the document's icon
  EXPECT_FALSE(file->GetMenuState(11400, MF_BYCOMMAND) & MF_GRAYED);  // New
  EXPECT_FALSE(file->GetMenuState(57602, MF_BYCOMMAND) & MF_GRAYED);  // Close: a document is open
  if (const char* dir = std::getenv("KV_SCREENSHOTS")) {
    PixelImage shot;
    if (Backend().GrabScreenImage(frame->GetWindowRect(), shot))
      Backend().SaveImagePng(shot, std::string(dir) + "/main-window-menu.png");
  }
  Press(VK_ESCAPE);
}

}  // namespace

namespace {

using test::Later;

// A letter underlined by one item that can be chosen chooses it; a letter
// shared by several moves between them, and Enter chooses the one reached.
// Greyed items take no part (Options: "&Status Bar" beside the greyed
// "&Show All Paths").
// Each menu hands the keyboard back to the main window when it closes, also
// when (on a busy machine) the toolkit made the menu active only after it had
// closed: the menu bar's letters then still work.
TEST_F(MainWindow, MenuLettersChooseOrCycleBetweenItemsSharingThem) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  Later later;
  ASSERT_TRUE(later.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, frame, 5));
  struct Case {
    std::vector<int> keys;
    UINT chosen;
  };
  for (const Case& c : {Case{{'C'}, 3}, Case{{'R'}, 0}, Case{{'R', 'R', VK_RETURN}, 2},
                        Case{{'R', 'R', 'R', VK_RETURN}, 1}, Case{{'R', 'C'}, 3}, Case{{'G'}, 0}}) {
    CMenu popup;
    popup.AppendMenu(MF_STRING, 1, "&Resistor");
    popup.AppendMenu(MF_STRING, 2, "&Reverse");
    popup.AppendMenu(MF_STRING, 3, "&Capacitor");
    popup.AppendMenu(MF_STRING | MF_GRAYED, 4, "&Ground");
    later.action = [&] {
      // On a busy machine the timer can fire before the menu is up.
      if (!Backend().PopupMenuOpen()) {
        later.SetTimer(1, 20);
        return;
      }
      for (int k : c.keys) Backend().InjectKey(nullptr, k, 0, false);
      Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);  // closes what is still open
    };
    later.SetTimer(1, 50);
    EXPECT_EQ(Backend().TrackPopupMenu(popup, frame->ClientToScreen(CPoint{50, 50}), frame), c.chosen)
        << c.keys.size() << " keys";
  }
  later.DestroyWindow();

  TakeFrameCommands();
  Press('O', MOD_ALT);
  Press('S');
  EXPECT_EQ(TakeFrameCommands(), (std::vector<UINT>{18432}));
}

}  // namespace
