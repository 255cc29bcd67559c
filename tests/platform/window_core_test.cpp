// The plain window system without any native backend: messages, command
// routing, timers, dialogs built from templates and the modal runner.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/frame.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "platform/wnd.h"

using namespace kv::platform;

namespace {

// A window that records the messages it handles.
class Recorder : public CWnd {
 public:
  std::vector<UINT> timers;
  std::vector<UINT> keys;
  int closes = 0;
  void OnTimer(UINT id) override { timers.push_back(id); }
  void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
  void OnClose() override { ++closes; }
};

TEST(WindowMessages, SendIsImmediatePostWaitsForThePump) {
  Recorder w;
  ASSERT_TRUE(w.CreateWindowObj("Test", "", 0, {0, 0, 10, 10}, nullptr, 0));
  w.SendMessage(WM_CLOSE);
  // The handler has already run when SendMessage returns; the posted message below leaves the
  // count at 1 until the pump delivers it.
  EXPECT_EQ(w.closes, 1);
  w.PostMessage(WM_CLOSE);
  EXPECT_EQ(w.closes, 1);
  EXPECT_EQ(PumpPostedMessages(), 1);
  EXPECT_EQ(w.closes, 2);
  w.DestroyWindow();
}

// What was posted to a window, and its timers, go with it: a window made
// later at the same address (here in the same storage) gets none of them,
// whether the first was destroyed or deleted while still a window.
TEST(WindowMessages, PostedMessagesAndTimersGoWithTheirWindow) {
  for (bool deletedAsWindow : {false, true}) {
    SCOPED_TRACE(deletedAsWindow);
    // Raw storage outlives both recorders, which puts the second at the first one's address.
    // Placement new means the destructors are called by hand.
    alignas(Recorder) unsigned char storage[sizeof(Recorder)];
    auto* first = new (storage) Recorder;
    ASSERT_TRUE(first->CreateWindowObj("Test", "", 0, {0, 0, 10, 10}, nullptr, 0));
    first->PostMessage(WM_CLOSE);
    first->SetTimer(3, 100);
    FireDueTimers(0);  // arms the timer
    // In the second pass the destructor meets a live window, so destruction itself has to drop the
    // queued WM_CLOSE and timer 3.
    if (!deletedAsWindow) first->DestroyWindow();
    first->~Recorder();
    auto* second = new (storage) Recorder;
    // Without equal addresses the checks below would prove nothing, since a stale entry could not
    // reach the new window.
    ASSERT_EQ(static_cast<CWnd*>(second), static_cast<CWnd*>(first));
    ASSERT_TRUE(second->CreateWindowObj("Test", "", 0, {0, 0, 10, 10}, nullptr, 0));
    EXPECT_EQ(PumpPostedMessages(), 0);
    // The old timer had an interval of 100, so at 1000 a leftover would be overdue and would show
    // up in second->timers.
    FireDueTimers(1000);
    EXPECT_EQ(second->closes, 0);
    EXPECT_TRUE(second->timers.empty());
    EXPECT_FALSE(HasTimer(second, 3));
    second->DestroyWindow();
    second->~Recorder();
  }
}

TEST(WindowMessages, KeyPollTakesThePostedKeyAndDeliversTheRest) {
  Recorder w;
  ASSERT_TRUE(w.CreateWindowObj("Test", "", 0, {0, 0, 10, 10}, nullptr, 0));
  w.PostMessage(WM_CLOSE);
  w.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  w.PostMessage(WM_KEYDOWN, 'P', 0);
  // The poll works through the whole queue: WM_CLOSE goes to its window, VK_ESCAPE is taken as the
  // answer and never reaches OnKeyDown, and 'P' is delivered normally. The second poll therefore
  // finds nothing and returns 0.
  EXPECT_EQ(PeekKeyPress(), VK_ESCAPE);
  EXPECT_EQ(w.closes, 1);                         // other messages were delivered
  EXPECT_EQ(w.keys, std::vector<UINT>{'P'});      // only the first key is taken
  EXPECT_EQ(PeekKeyPress(), 0);
  w.DestroyWindow();
}

TEST(WindowTimers, FireByWindowAndIdUntilKilled) {
  Recorder a, b;
  ASSERT_TRUE(a.CreateWindowObj("Test", "", 0, {}, nullptr, 0));
  ASSERT_TRUE(b.CreateWindowObj("Test", "", 0, {}, nullptr, 0));
  // Both windows use id 2, so a timer has to be identified by window and id together.
  a.SetTimer(2, 2000);
  b.SetTimer(2, 500);
  FireDueTimers(0);  // arms the timers
  // At 600 the interval of 500 has passed and that of 2000 has not, so b alone has fired.
  FireDueTimers(600);
  EXPECT_TRUE(a.timers.empty());
  EXPECT_EQ(b.timers, std::vector<UINT>{2});
  FireDueTimers(2000);
  EXPECT_EQ(a.timers, std::vector<UINT>{2});
  EXPECT_TRUE(a.KillTimer(2));
  // The first call removed the timer, so a second one finds nothing to kill and says so.
  EXPECT_FALSE(a.KillTimer(2));
  // This is more than another 2000 after the last firing; a surviving timer would raise a's count
  // to 2.
  FireDueTimers(5000);
  EXPECT_EQ(a.timers.size(), 1u);
  a.DestroyWindow();
  EXPECT_TRUE(HasTimer(&b, 2));
  b.DestroyWindow();
  EXPECT_FALSE(HasTimer(&b, 2));  // a destroyed window's timers go with it
}

// ---------------------------------------------------------------- routing

struct Routing {
  CWinApp app;
  CMDIFrameWnd main;
  CMDIChildWnd child;
  CWnd view;
  std::vector<std::string> log;

  Routing() {
    app.m_pMainWnd = &main;
    EXPECT_TRUE(main.LoadFrame(0, "Main", WS_VISIBLE));
    EXPECT_TRUE(child.Create("Child", "doc", WS_VISIBLE, &main));
    EXPECT_TRUE(view.CreateWindowObj("View", "", WS_CHILD | WS_VISIBLE, {}, &child, 789));
    // Commands enter at the main frame, and the active view is what lets them reach the view's
    // handlers first.
    child.SetActiveView(&view);
    view.MapCommand(100, [this](UINT) { log.push_back("view"); });
    // Ids 100 and 200 are each mapped at two neighbouring levels, so the log shows that the inner
    // handler wins and the outer one is not called as well.
    child.MapCommand(100, [this](UINT) { log.push_back("frame"); });
    child.MapCommand(200, [this](UINT) { log.push_back("frame"); });
    main.MapCommand(200, [this](UINT) { log.push_back("main"); });
    main.MapCommand(300, [this](UINT) { log.push_back("main"); });
    app.MapCommand(400, [this](UINT) { log.push_back("app"); });
  }
  ~Routing() {
    // Runs in the destructor body, while the child and view members still exist; members are
    // destroyed after it.
    if (main.IsWindow()) main.DestroyWindow();
  }
};

TEST(CommandRouting, ViewThenFrameThenMainFrameThenApplication) {
  Routing r;
  const struct {
    UINT id;
    const char* handler;
  } kCases[] = {{100, "view"}, {200, "frame"}, {300, "main"}, {400, "app"}};
  for (const auto& c : kCases) {
    r.log.clear();
    EXPECT_TRUE(r.main.ExecuteCommand(c.id)) << c.id;
    // Exactly one entry means the command stopped at the first handler that took it.
    ASSERT_EQ(r.log.size(), 1u) << c.id;
    EXPECT_EQ(r.log[0], c.handler) << c.id;
  }
  EXPECT_FALSE(r.main.ExecuteCommand(500));  // nobody handles it
}

TEST(CommandRouting, MenuUpdateDisablesCommandsWithoutHandler) {
  Routing r;
  // The update handler sets the state and text of the item with its id; the checks below read them
  // back from the menu.
  r.view.MapUpdate(100, [](CCmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(1);
    ui.SetText("&Hundred");
  });
  CMenu menu;
  menu.AppendMenu(MF_STRING, 100, "one");
  menu.AppendMenu(MF_STRING, 300, "three");
  menu.AppendMenu(MF_STRING, 999, "none");
  CMenu* dead = menu.AppendPopup("Dead");
  dead->AppendMenu(MF_STRING, 998, "x");
  // A separator must not count as a usable entry, or it would keep this popup enabled.
  dead->AppendMenu(MF_SEPARATOR);
  dead->AppendMenu(MF_STRING, 997, "y");
  CMenu* live = menu.AppendPopup("Live");
  live->AppendMenu(MF_STRING, 998, "x");
  // Command 200 has a handler in the child frame, and one usable entry is enough to keep the popup
  // enabled although 998 has none.
  live->AppendMenu(MF_STRING, 200, "two");
  menu.UpdateItems(&r.main, true);
  // Positions count from 0 over items and popups alike, so 3 is "Dead" and 4 is "Live".
  EXPECT_EQ(menu.GetMenuState(3, MF_BYPOSITION) & MF_GRAYED, unsigned(MF_GRAYED));
  EXPECT_EQ(menu.GetMenuState(4, MF_BYPOSITION) & MF_GRAYED, 0u);
  // Masking both flags checks in one comparison that the item is ticked and not grayed.
  EXPECT_EQ(menu.GetMenuState(100, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), unsigned(MF_CHECKED));
  EXPECT_EQ(menu.GetMenuString(100, MF_BYCOMMAND), "&Hundred");
  EXPECT_EQ(menu.GetMenuState(300, MF_BYCOMMAND) & MF_GRAYED, 0u);  // a handler alone enables
  EXPECT_EQ(menu.GetMenuState(999, MF_BYCOMMAND) & MF_GRAYED, unsigned(MF_GRAYED));
}

TEST(MdiFrame, ActivationOrderAndClosingTheActiveChild) {
  CMDIFrameWnd main;
  ASSERT_TRUE(main.LoadFrame(0, "Main", WS_VISIBLE));
  auto* a = new CMDIChildWnd;
  auto* b = new CMDIChildWnd;
  ASSERT_TRUE(a->Create("Child", "a", WS_VISIBLE, &main));
  ASSERT_TRUE(b->Create("Child", "b", WS_VISIBLE, &main));
  // The child created last becomes active without a call to MDIActivate.
  EXPECT_EQ(main.MDIGetActive(), b);
  main.MDIActivate(a);
  EXPECT_EQ(main.MDIGetActive(), a);
  // Index 0 is the front child, so activating a has pushed b back to index 1.
  EXPECT_EQ(main.ChildrenInZOrder()[1], b);
  a->DestroyWindow();
  // DestroyWindow ends the window but not the C++ object, which the test still owns and deletes.
  // The same holds for b, deleted after its frame is destroyed.
  delete a;
  EXPECT_EQ(main.MDIGetActive(), b);
  main.DestroyWindow();
  delete b;
}

// ---------------------------------------------------------------- dialogs

DialogTemplate SampleDialog() {
  DialogTemplate t;
  t.id = 4000;
  t.caption = "Sample";
  t.rect = {0, 0, 200, 100};
  t.items = {
      {"Edit", 10, "start", 0, false, false, {5, 5, 100, 12}},
      {"Button", 11, "Check", BS_AUTOCHECKBOX, false, false, {5, 20, 100, 10}},
      {"Button", 12, "A", BS_AUTORADIOBUTTON, false, false, {5, 32, 40, 10}},
      {"Button", 13, "B", BS_AUTORADIOBUTTON, false, false, {50, 32, 40, 10}},
      {"Button", IDOK, "OK", BS_DEFPUSHBUTTON, false, false, {100, 80, 40, 14}},
  };
  return t;
}

class SampleDlg : public CDialog {
 public:
  // 4000 is the id SampleDialog registers its template under, so RegisterDialog has to come before
  // the dialog is created.
  SampleDlg() : CDialog(4000) {}
  std::string textAtOk;
  bool OnInitDialog() override {
    // Checks 13 out of the group 12 to 13. The runner sees this choice, which shows that
    // initialization precedes it.
    CheckRadioButton(12, 13, 13);
    return true;
  }
  void OnOK() override {
    // The text is read while the controls exist; once DoModal has returned, the dialog is no
    // longer a window.
    textAtOk = GetDlgItemText(10);
    CDialog::OnOK();
  }
};

TEST(Dialogs, TemplateControlsItemAccessAndRunnerAnswer) {
  RegisterDialog(SampleDialog());
  // The runner plays the user inside DoModal: it finds the dialog built, types, clicks and returns
  // the result. The previous runner is kept and put back at the end, because the runner is shared
  // between tests.
  ModalRunner old = SetModalRunner([](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(10), "start");
    EXPECT_EQ(d.GetCheckedRadioButton(12, 13), 13);
    d.SetDlgItemText(10, "typed");
    d.ClickButton(11);
    // Clicking IDOK leads to OnOK, which stores "typed" before the base class ends the dialog.
    d.ClickButton(IDOK);
    return d.Result();
  });
  SampleDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.textAtOk, "typed");
  EXPECT_FALSE(dlg.IsWindow());
  SetModalRunner(old);
}

TEST(Dialogs, WithoutRunnerOrDisplayAModalDialogIsCancelled) {
  RegisterDialog(SampleDialog());
  SampleDlg dlg;
  // With nobody to answer, DoModal returns IDCANCEL instead of waiting.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Dialogs, GetDlgItemIntAcceptsOnlyWholeNumbers) {
  RegisterDialog(SampleDialog());
  struct Case {
    const char* text;
    bool isSigned;
    int value;
    bool ok;
  };
  // "-7" is accepted as signed but rejected as unsigned. Rejected text, including "4x" with its
  // leading digit and the empty string, gives 0 with ok false, so ok is what tells it from a real
  // 0.
  const Case kCases[] = {{"42", true, 42, true}, {"-7", true, -7, true}, {"-7", false, 0, false},
                         {"4x", true, 0, false}, {"", true, 0, false}};
  SampleDlg dlg;
  ASSERT_TRUE(dlg.CreateFromTemplate(nullptr, false));
  for (const Case& c : kCases) {
    dlg.SetDlgItemText(10, c.text);
    // Starts true so that a rejected text passes only if the call writes false.
    bool ok = true;
    EXPECT_EQ(dlg.GetDlgItemInt(10, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  dlg.DestroyWindow();
}

class CountingPage : public CPropertyPage {
 public:
  explicit CountingPage(UINT id) : CPropertyPage(id) {}
  int applied = 0, cancelled = 0;
  bool OnApply() override {
    ++applied;
    return true;
  }
  void OnCancel() override { ++cancelled; }
};

TEST(PropertySheets, PagesAreBuiltWhenShownAndOnlyShownPagesApply) {
  RegisterDialog(SampleDialog());
  // Both pages use the same template, so their different counts can come only from whether they
  // were shown.
  CountingPage first(4000), second(4000);
  CPropertySheet sheet("Sheet");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  ModalRunner old = SetModalRunner([&](CDialog& d) {
    // Opening the sheet builds the first page; the second has no window until it is shown, and OK
    // therefore skips its OnApply.
    EXPECT_TRUE(first.IsWindow());
    EXPECT_FALSE(second.IsWindow());
    d.ClickButton(IDOK);
    return d.Result();
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(first.applied, 1);
  EXPECT_EQ(second.applied, 0);
  SetModalRunner(old);
}

TEST(Regions, PointMembershipFollowsTheCombination) {
  CRgn box, hole, ring;
  box.CreateRectRgn(0, 0, 100, 100);
  hole.CreateEllipticRgn(25, 25, 75, 75);
  ring.CombineRgn(box, hole, RGN_DIFF);
  // The right and bottom edges are exclusive: (99,99) is inside the box and (100,50) is not.
  // (26,26) lies within the ellipse's bounding square but about 34 from its centre (50,50), beyond
  // the radius of 25, so it stays in the ring.
  const struct {
    int x, y;
    bool in;
  } kCases[] = {{5, 5, true}, {50, 50, false}, {99, 99, true}, {100, 50, false}, {26, 26, true}};
  for (const auto& c : kCases) EXPECT_EQ(ring.PtInRegion(c.x, c.y), c.in) << c.x << "," << c.y;
}

}  // namespace
