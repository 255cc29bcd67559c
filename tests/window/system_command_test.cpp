// System commands: the close box and a document window's maximise and
// minimise buttons ask the window first, which may take the state (the
// default) or do something else.
#include <gtest/gtest.h>

#include <vector>

#include "app_fixture.h"

using namespace kv;
using namespace kv::platform;

namespace {

class AskedDialog : public CDialog {
 public:
  using CDialog::CDialog;
  std::vector<UINT> commands;
  bool stayOpen = false;
  void OnSysCommand(UINT id, LPARAM lParam) override {
    commands.push_back(id);
    if (!stayOpen) CDialog::OnSysCommand(id, lParam);
  }
};

using SystemCommands = test::AppFixture;

WindowBackend& Backend() { return *GetBackend(); }

TEST_F(SystemCommands, CloseBoxAsksTheWindow) {
  ASSERT_NE(Start(), nullptr);
  DialogTemplate t;
  t.id = 30931;
  t.caption = "Close";
  t.rect = {0, 0, 120, 50};
  DialogItemTemplate ok;
  ok.className = "Button";
  ok.id = IDOK;
  ok.text = "OK";
  ok.style = BS_DEFPUSHBUTTON | WS_TABSTOP;
  ok.rect = {35, 20, 50, 14};
  t.items = {ok};
  RegisterDialog(t);
  for (bool stayOpen : {true, false}) {
    AskedDialog d(30931, GetMainFrame());
    d.stayOpen = stayOpen;
    bool openAfterClose = false;
    SetModalRunner([&](CDialog& dialog) -> int {
      dialog.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      EXPECT_TRUE(Backend().InjectCloseBox(dialog));
      PumpPendingMessages();
      openAfterClose = !dialog.IsEnded();
      if (openAfterClose) dialog.ClickButton(IDOK);
      return dialog.IsEnded() ? dialog.Result() : int(IDCANCEL);
    });
    EXPECT_EQ(d.DoModal(), stayOpen ? IDOK : IDCANCEL) << stayOpen;
    EXPECT_EQ(d.commands, (std::vector<UINT>{SC_CLOSE})) << stayOpen;
    EXPECT_EQ(openAfterClose, stayOpen);
  }
  ClearResources();
}

// A document window that records its system commands and, when told to,
// keeps its state instead of taking the one asked for.
class AskedChild : public CMDIChildWnd {
 public:
  std::vector<UINT> commands;
  bool refuse = false;
  void OnSysCommand(UINT id, LPARAM lParam) override {
    commands.push_back(id);
    if (!refuse) CMDIChildWnd::OnSysCommand(id, lParam);
  }
};

// The title bar's maximise and minimise buttons of a document window reach
// the window's handler, which may take the state (the default) or keep its own.
TEST_F(SystemCommands, TitleBarButtonsAskTheWindow) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  if (CMDIFrame* doc = GetActiveDocumentFrame()) doc->MDIRestore();
  AskedChild child;
  ASSERT_TRUE(child.Create("CAsked", "Asked", WS_CHILD | WS_OVERLAPPEDWINDOW, frame));
  child.ShowWindow(SW_SHOWNORMAL);
  child.MDIActivate();
  PumpPendingMessages();
  ASSERT_FALSE(child.IsZoomed());

  child.refuse = true;
  ASSERT_TRUE(Backend().InjectTitleButton(child, SC_MAXIMIZE));
  PumpPendingMessages();
  EXPECT_EQ(child.commands, (std::vector<UINT>{SC_MAXIMIZE}));
  EXPECT_FALSE(child.IsZoomed());
  EXPECT_LT(child.GetWindowRect().Width(), frame->GetClientRect().Width() - 20);  // still not filling the area

  child.refuse = false;
  ASSERT_TRUE(Backend().InjectTitleButton(child, SC_MINIMIZE));
  PumpPendingMessages();
  EXPECT_EQ(child.commands, (std::vector<UINT>{SC_MAXIMIZE, SC_MINIMIZE}));
  EXPECT_TRUE(child.IsIconic());
  child.ShowWindow(SW_SHOWNORMAL);
  PumpPendingMessages();
  ASSERT_TRUE(Backend().InjectTitleButton(child, SC_MAXIMIZE));
  PumpPendingMessages();
  EXPECT_EQ(child.commands.back(), SC_MAXIMIZE);
  EXPECT_TRUE(child.IsZoomed());
  child.DestroyWindow();
}

// A main window that records its system commands and may keep its state.
class AskedMain : public CFrameWnd {
 public:
  std::vector<UINT> commands;
  bool refuse = false;
  void OnSysCommand(UINT id, LPARAM lParam) override {
    commands.push_back(id);
    if (!refuse) CFrameWnd::OnSysCommand(id, lParam);
  }
};

// The main window's title bar is the window manager's; its maximise,
// minimise and restore still reach the window as system commands, and a
// refused one leaves the window as it was, on screen too.
TEST(SystemCommandsMain, MainTitleBarButtonsAskTheWindow) {
  AskedMain w;
  ASSERT_TRUE(w.CreateWindowObj("kv7main", "Asked", WS_OVERLAPPEDWINDOW, CRect{20, 20, 420, 320}, nullptr, 0));
  w.ShowWindow(SW_SHOWNORMAL);
  PumpPendingMessages();
  const int normalWidth = w.GetWindowRect().Width();
  const struct {
    bool refuse;
    UINT command;
    int state;
  } kSteps[] = {
      {true, SC_MAXIMIZE, SW_SHOWNORMAL},     {false, SC_MAXIMIZE, SW_SHOWMAXIMIZED}, {true, SC_RESTORE, SW_SHOWMAXIMIZED},
      {false, SC_RESTORE, SW_SHOWNORMAL},     {false, SC_MINIMIZE, SW_SHOWMINIMIZED}, {false, SC_RESTORE, SW_SHOWNORMAL},
  };
  std::vector<UINT> expected;
  for (const auto& s : kSteps) {
    w.refuse = s.refuse;
    ASSERT_TRUE(Backend().InjectTitleButton(w, s.command));
    PumpPendingMessages();
    expected.push_back(s.command);
    EXPECT_EQ(w.commands, expected);
    EXPECT_EQ(w.ShowState(), s.state) << "command " << s.command << (s.refuse ? " refused" : "");
    // The screen follows: a maximised window is wider than the normal one.
    if (s.state == SW_SHOWMAXIMIZED) {
      EXPECT_GT(w.GetWindowRect().Width(), normalWidth);
    }
    if (s.state == SW_SHOWNORMAL) {
      EXPECT_EQ(w.GetWindowRect().Width(), normalWidth);
    }
  }
  w.DestroyWindow();
}

}  // namespace
