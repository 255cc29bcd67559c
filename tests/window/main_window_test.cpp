// The main window as the user sees it: its title, the prompts its menus
// show in the status bar.
#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(Backend().NativeWindowText(*frame), "Kirvane - circuit1.cir");
  CMDIFrame* second = NewCircuitWindow(nullptr);
  second->ActivateMaximized();
  PumpPendingMessages();
  RunIdle();
  EXPECT_EQ(Backend().NativeWindowText(*frame), "Kirvane - circuit2.cir");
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
  EXPECT_EQ(mainText(), "Closes the active document");
  Press(VK_DOWN);       // New, Open and the others nobody handles yet are greyed
  EXPECT_EQ(mainText(), "Prints the active document");
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);
  EXPECT_EQ(mainText(), "");
}

}  // namespace
