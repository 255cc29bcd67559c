// Help > Demos > General Demo chosen while the user has the demo's own
// example open: an unchanged window of it gives way to the demo and comes
// back, with its tool bar, when the demo ends; a window of it with changes
// not saved stays as it is and the demo says why it does not play. The
// palettes the user had hidden stay hidden after the demo.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/component_palettes.h"
#include "app/main_frame.h"
#include "app/open_documents.h"
#include "app/walkthrough.h"
#include "drawing_fixture.h"
#include "real_display.h"
#include "ui/document_frames.h"
#include "ui/ui_state.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

class DemoDocuments : public SchematicDrawing {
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
  // The user opens the demo's example, the file the demo opens itself; the
  // keys go to its window once it has come forward (a window manager gives
  // it the focus a moment after it opens).
  CMDIFrame* OpenUsersExample() {
    CMDIFrame* f = OpenFileByKind((fs::path(folder_) / "examples" / "schematic_rc.cir").string(), kKindCircuit);
    EXPECT_TRUE(f && f->view && WaitUntil([&] { return Backend().GetFocus() == f->view; }))
        << "the example never took the keys";
    return f;
  }
  static std::vector<CMDIFrame*> ExampleWindows() {
    std::vector<CMDIFrame*> found;
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->frame->GetTitle().find("schematic_rc.cir") != std::string::npos) found.push_back(v->frame);
    return found;
  }
  // The demo chosen in the Help menu, played fast to its end (at most a
  // minute); the captions of the notes it showed.
  std::vector<std::string> PlayDemo() {
    SetPlaybackFast(true);
    bool chosen = false;
    CommandObserver outer = SetCommandObserver([&](CWnd& w, UINT id, UINT code) {
      chosen |= id == kCmdFirstWalkthrough;
      if (outer) outer(w, id, code);
    });
    ChooseMenuItem('H', MenuBarPopup("&Help"), "General Demo");
    SetCommandObserver(outer);
    EXPECT_TRUE(chosen) << "the menu's choice never came";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (PlaybackRunning() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      PumpPendingMessages();
    }
    EXPECT_FALSE(PlaybackRunning()) << "the demo did not end";
    std::vector<std::string> captions;
    for (const std::string& note : PlaybackNotesShown()) captions.push_back(note.substr(0, note.find('\n')));
    return captions;
  }
  const std::vector<std::string> wholeDemo_{"General Demo",     "The circuit", "Transient analysis",
                                            "The result",       "Reading a cursor", "The end"};
};

// The example open and unchanged, in front: the demo plays whole; the
// user's window of it is back afterwards, in front, unchanged, with its
// window tool bar.
TEST_F(DemoDocuments, UnchangedExampleGivesWayAndComesBack) {
  ASSERT_NE(OpenUsersExample(), nullptr);
  ASSERT_EQ(ExampleWindows().size(), 1u);
  EXPECT_EQ(PlayDemo(), wholeDemo_);
  EXPECT_TRUE(shown.empty()) << shown.front();
  const std::vector<CMDIFrame*> after = ExampleWindows();
  ASSERT_EQ(after.size(), 1u) << "the user's example is not back";
  auto* view = dynamic_cast<CIODraw*>(after[0]->view);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(GetActiveDocumentFrame(), after[0]);
  ASSERT_NE(after[0]->toolBar, nullptr);
  EXPECT_TRUE(after[0]->toolBar->IsWindowVisible()) << "the window came back without its tool bar";
  EXPECT_TRUE(CWnd::IsLiveWindow(view_)) << "the user's untitled circuit went";
}

// The example open with a change not saved: the demo cannot open its own
// example without taking the user's work away; it says so and ends, and
// the user's window keeps the change.
TEST_F(DemoDocuments, ChangedExampleStaysAndTheDemoSaysWhy) {
  CMDIFrame* users = OpenUsersExample();
  ASSERT_NE(users, nullptr);
  auto* view = dynamic_cast<CCirDraw*>(users->view);
  ASSERT_NE(view, nullptr);
  const size_t items = view->doc.items.size();
  view_ = view;
  ChooseComponent("Resistor");
  Click({10, 10});
  ASSERT_TRUE(view->IsModified());
  const std::vector<std::string> notes = PlayDemo();
  EXPECT_TRUE(notes.empty() || notes.back() != "The end");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("schematic_rc.cir"), std::string::npos) << shown[0];
  ASSERT_TRUE(CWnd::IsLiveWindow(view));
  EXPECT_EQ(ExampleWindows(), std::vector<CMDIFrame*>{users});
  EXPECT_TRUE(view->IsModified());
  EXPECT_EQ(view->doc.items.size(), items + 1);
}

// The Analog palette hidden as the program starts, or hidden by the user
// (Ctrl+1 to show it, Ctrl+1 again), floating where the program puts it:
// the demo shows it while it plays and hides it again, whether the demo
// plays to its end or the user stops it with Esc at once.
TEST_F(DemoDocuments, HiddenPaletteStaysHidden) {
  CPaletteBar& analog = *GetMainFrame()->palettes[0];
  struct Case {
    bool toggled;
    bool esc;
  };
  for (const Case c : {Case{false, true}, Case{false, false}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.toggled ? "hidden by the user" : "hidden from the start") + (c.esc ? ", Esc" : ""));
    // The keys are the schematic's (again, after a demo, once its window
    // is in front).
    ASSERT_TRUE(WaitUntil([&] { return Backend().GetFocus() == view_; }));
    if (c.toggled) {
      Key('1', MOD_CONTROL);
      ASSERT_TRUE(analog.IsWindowVisible());
      Key('1', MOD_CONTROL);
      Click({40, 40});  // the keys go to the schematic again
    }
    ASSERT_FALSE(analog.IsWindowVisible());
    bool pressed = false;
    if (c.esc)
      SetPlaybackStepObserver([&] {
        if (!std::exchange(pressed, true)) Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);
      });
    const std::vector<std::string> notes = PlayDemo();
    SetPlaybackStepObserver(nullptr);
    if (!c.esc) {
      EXPECT_EQ(notes, wholeDemo_);
    }
    EXPECT_FALSE(analog.IsWindowVisible()) << "the palette the user had not shown shows after the demo";
    EXPECT_FALSE(GetMainFrame()->palettes[1]->IsWindowVisible());
  }
}

}  // namespace
}  // namespace kv::test
