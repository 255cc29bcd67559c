// Keys pressed on the keyboard, delivered by the toolkit as a user's keys
// are, reach the commands of the program's accelerator tables: every press,
// not only the first, in the tables' priority order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/resource_registry.h"
#include "plot/analysis_window.h"
#include "ui/frame_view.h"

using namespace kv;
using namespace kv::platform;

namespace {

class Accelerators : public test::AppFixture {};

std::string KeyName(const Accel& a) {
  std::string s;
  if (a.modifiers & MOD_CONTROL) s += "Ctrl+";
  if (a.modifiers & MOD_SHIFT) s += "Shift+";
  if (a.modifiers & MOD_ALT) s += "Alt+";
  return s + std::to_string(a.key);
}

// The application's own tables outside analysis mode: always 515, then 507
// (no analysis current), then 500. Each key is pressed twice.
TEST_F(Accelerators, EveryKeyOfTheApplicationTablesReachesItsCommand) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  for (UINT table : {515u, 507u, 500u}) {
    const AccelTable* t = FindAccelTable(table);
    ASSERT_NE(t, nullptr) << table;
    for (const Accel& a : t->entries) {
      // A key of a higher table wins over the same key here.
      if (table == 500 && FindAccelTable(507)->Find(a.key, a.modifiers)) continue;
      TakeFrameCommands();
      // Alt+1..3 enter analysis mode, where the table of no analysis is
      // off: each press starts from outside it.
      Press(a.key, a.modifiers);
      LeaveAnalysisMode();
      Press(a.key, a.modifiers);
      LeaveAnalysisMode();
      // A greyed command's key is used up: Run (F2) without an analysis,
      // Find (Ctrl+F) while a schematic's drawing has the keys.
      CCmdUI ui(a.command);
      ui.DoUpdate(GetMainFrame(), false);
      const bool greyed = ui.enableChanged && !ui.enabled;
      if (a.command == kCmdRun) { EXPECT_TRUE(greyed); }
      const auto expected = greyed ? std::vector<UINT>{} : std::vector<UINT>{a.command, a.command};
      EXPECT_EQ(TakeFrameCommands(), expected) << "table " << table << " key " << KeyName(a);
      if (!GetMainFrame()) return;
    }
  }
}

// The analysis keys are dead outside analysis mode; the view's own table
// (Ctrl+S) works on the view that has the focus.
TEST_F(Accelerators, AnalysisKeysAreDeadAndViewKeysReachTheView) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  CDraw* view = GetActiveDocumentView();
  ASSERT_NE(view, nullptr);
  Backend().InjectKey(view, VK_F4, 0, false);  // the view takes the focus first
  Press(VK_F5);
  EXPECT_TRUE(TakeFrameCommands().empty());
  commands.clear();
  Press('S', MOD_CONTROL);
  Press('S', MOD_CONTROL);
  std::vector<UINT> viewCommands;
  for (const auto& c : commands)
    if (c.window == view || c.window == view->frame) viewCommands.push_back(c.id);
  EXPECT_EQ(viewCommands, (std::vector<UINT>{57603, 57603}));
}

// Shift+F5 cascades the maximised document window into a normal one; a
// second press after re-maximising it does it again.
TEST_F(Accelerators, RepeatedWindowKeysActEveryTime) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  CMDIFrame* doc = GetActiveDocumentFrame();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsZoomed());
  for (int round = 0; round < 2; ++round) {
    doc->ShowWindow(SW_SHOWMAXIMIZED);
    PumpPendingMessages();
    Press(VK_F5, MOD_SHIFT);
    EXPECT_FALSE(doc->IsZoomed()) << "round " << round;
  }
}

// During a run the key poll takes each key pressed meanwhile (Esc stops a
// run), however many runs poll one after another.
TEST_F(Accelerators, TheRunKeyPollSeesEveryEscape) {
  ASSERT_NE(Start(), nullptr);
  for (int run = 0; run < 3; ++run) {
    Backend().InjectKey(nullptr, VK_ESCAPE, 0, true);
    EXPECT_EQ(PeekKeyPress(), VK_ESCAPE) << "run " << run;
  }
}

}  // namespace
