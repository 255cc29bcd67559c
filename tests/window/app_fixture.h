// A started application for tests that drive it as a user would: its own
// temporary program folder (removed afterwards), every unasked question
// cancelled, and the shutdown without questions at the end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "platform/dialog.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "ui/document_frames.h"
#include "ui/ui_state.h"
#include "program_state.h"

namespace kv::test {

// Runs an action from the event loop a little later (while a menu or a
// modal loop holds the program).
class Later : public platform::CWnd {
 public:
  std::function<void()> action;
  void OnTimer(platform::UINT id) override {
    KillTimer(id);
    if (action) action();
  }
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp also starts a test's next program afresh.
    platform::UseTemporaryProgramFolder();
    ResetProgramState();
    oldRunner_ = platform::SetModalRunner([](platform::CDialog& d) {
      d.EndDialog(platform::IDCANCEL);
      return int(platform::IDCANCEL);
    });
    oldObserver_ = platform::SetCommandObserver([this](platform::CWnd& w, platform::UINT id, platform::UINT) {
      commands.push_back({&w, id});
    });
  }
  void TearDown() override {
    platform::SetCommandObserver(oldObserver_);
    platform::SetModalRunner(oldRunner_);
    if (CMainFrame* f = GetMainFrame()) {
      GetPreferences().quitWarning = 0;
      GetPreferences().fileWarning = 0;
      f->SendMessage(platform::WM_CLOSE);
    }
    platform::DiscardPostedMessages();
    platform::ClearQuit();
    app.reset();
    platform::SetProgramFolderForTest("");
  }
  // Starts the program as `kirvane <commandLine>` would.
  CMainFrame* Start(const std::string& commandLine = {}) {
    app = std::make_unique<CMainApp>(commandLine);
    if (!app->InitInstance()) return nullptr;
    platform::PumpPendingMessages();
    return GetMainFrame();
  }
  platform::WindowBackend& Backend() { return *platform::GetBackend(); }
  // The program waits for input: its idle work runs.
  void RunIdle() {
    platform::PumpPendingMessages();
    app->RunIdleOnce(0);
    platform::PumpPendingMessages();
  }
  // A key pressed and released on the keyboard (to the focus window).
  void Press(int key, unsigned modifiers = 0) {
    // A key comes after the program has handled what was pending (a window
    // it activated is active by then).
    platform::PumpPendingMessages();
    Backend().InjectKey(nullptr, key, modifiers, false);
    platform::PumpPendingMessages();
  }
  // The commands the main frame received since the last call.
  std::vector<platform::UINT> TakeFrameCommands() {
    std::vector<platform::UINT> ids;
    for (const auto& c : commands)
      if (c.window == GetMainFrame()) ids.push_back(c.id);
    commands.clear();
    return ids;
  }

  struct Command {
    platform::CWnd* window;
    platform::UINT id;
  };
  std::vector<Command> commands;
  std::unique_ptr<CMainApp> app;

 private:
  platform::ModalRunner oldRunner_;
  platform::CommandObserver oldObserver_;
};

}  // namespace kv::test
