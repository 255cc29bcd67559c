// System commands: the close box asks the window first, which may close (the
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

}  // namespace
