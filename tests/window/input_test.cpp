// Mouse and keyboard services the editors build on, driven by input as the
// toolkit delivers it: mouse capture during drags, typed text, the clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/dialog.h"
#include "real_display.h"
#include "ui/frame_view.h"

using namespace kv;
using namespace kv::platform;

namespace {

// A drawing window that records the mouse and character messages it gets.
class Recorder : public CWnd {
 public:
  struct Event {
    UINT message;
    int x, y;
  };
  std::vector<Event> events;
  std::string typed;
  int captureLost = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MBUTTONDOWN)
      events.push_back({message, GET_X(lParam), GET_Y(lParam)});
    if (message == WM_CHAR) typed += char(wParam);
    if (message == WM_CAPTURECHANGED) ++captureLost;
    return CWnd::WindowProc(message, wParam, lParam);
  }
  bool Saw(UINT message) const {
    for (const Event& e : events)
      if (e.message == message) return true;
    return false;
  }
};

class Input : public test::AppFixture {
 protected:
  // Two drawing windows side by side in the document window's view.
  void MakePair() {
    CDraw* view = GetActiveDocumentView();
    ASSERT_NE(view, nullptr);
    CRect r = view->GetClientRect();
    ASSERT_GT(r.Width(), 200);
    left.CreateWindowObj("CRecord", "", WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100}, view, 1);
    right.CreateWindowObj("CRecord", "", WS_CHILD | WS_VISIBLE, CRect{100, 0, 200, 100}, view, 2);
    PumpPendingMessages();
  }
  void TearDown() override {
    left.DestroyWindow();
    right.DestroyWindow();
    AppFixture::TearDown();
  }
  void Mouse(CWnd& w, MouseAction a, MouseButton b, CPoint p) {
    Backend().InjectMouse(w, a, b, p, 0, 0);
    PumpPendingMessages();
  }
  Recorder left, right;
};

// With the capture set, moves over another window come to the capturing
// one, in its own coordinates; once released they go where the mouse is.
TEST_F(Input, CaptureTakesTheMouseUntilReleased) {
  ASSERT_NE(Start(), nullptr);
  MakePair();
  left.SetCapture();
  EXPECT_EQ(CWnd::GetCapture(), &left);
  Mouse(right, MouseAction::Move, MouseButton::None, CPoint{30, 40});
  ASSERT_TRUE(left.Saw(WM_MOUSEMOVE));
  EXPECT_EQ(left.events.back().x, 130);
  EXPECT_EQ(left.events.back().y, 40);
  EXPECT_FALSE(right.Saw(WM_MOUSEMOVE));
  CWnd::ReleaseCapture();
  EXPECT_EQ(left.captureLost, 1);
  left.events.clear();
  Mouse(right, MouseAction::Move, MouseButton::None, CPoint{35, 45});
  EXPECT_TRUE(right.Saw(WM_MOUSEMOVE));
  EXPECT_FALSE(left.Saw(WM_MOUSEMOVE));
}

// A drag that starts in one window stays with it to the button's release;
// the middle button is its own button.
TEST_F(Input, ADragStaysWithTheWindowItStartedIn) {
  ASSERT_NE(Start(), nullptr);
  MakePair();
  Mouse(left, MouseAction::Press, MouseButton::Left, CPoint{50, 50});
  Mouse(right, MouseAction::Move, MouseButton::Left, CPoint{20, 50});
  Mouse(right, MouseAction::Release, MouseButton::Left, CPoint{20, 50});
  EXPECT_TRUE(left.Saw(WM_LBUTTONDOWN));
  EXPECT_TRUE(left.Saw(WM_LBUTTONUP));
  EXPECT_FALSE(right.Saw(WM_LBUTTONUP));
  Mouse(right, MouseAction::Click, MouseButton::Middle, CPoint{20, 20});
  EXPECT_TRUE(right.Saw(WM_MBUTTONDOWN));
  EXPECT_FALSE(right.Saw(WM_LBUTTONDOWN));
}

// A menu opened by its letter stays open, and takes its keys, when the X
// server's news of its keyboard grab comes in two halves far apart (as on
// a busy machine): the window's loss of the keyboard first, the menu's
// gain of it late, or never.
TEST_F(Input, AMenuStaysOpenWhenTheNewsOfItsGrabComesLate) {
  if (!test::OnRealDisplay()) GTEST_SKIP() << "the X server's news of the keyboard";
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  Press('F', MOD_ALT);
  ASSERT_TRUE(Backend().PopupMenuOpen());
  test::SendFocusOutByGrab(*frame);
  // The toolkit waits a tenth of a second for the other half.
  EXPECT_FALSE(test::WaitUntil([&] { return !Backend().PopupMenuOpen(); }, 1)) << "the menu closed";
  Press(VK_ESCAPE);
  EXPECT_TRUE(test::WaitUntil([&] { return !Backend().PopupMenuOpen(); }, 5)) << "Esc left the menu open";
}

// Typed text arrives as characters, letters in the case typed.
TEST_F(Input, TypedTextArrivesAsCharacters) {
  ASSERT_NE(Start(), nullptr);
  MakePair();
  ASSERT_TRUE(Backend().InjectText(&left, "R1 10k"));
  PumpPendingMessages();
  EXPECT_EQ(left.typed, "R1 10k");
  EXPECT_EQ(right.typed, "");
}

// Text copied into the clipboard is pasted into an edit box with Ctrl+V;
// a picture put there comes back pixel for pixel.
TEST_F(Input, ClipboardCarriesTextAndPictures) {
  ASSERT_NE(Start(), nullptr);
  DialogTemplate t;
  t.id = 30921;
  t.caption = "Value";
  t.rect = {0, 0, 120, 40};
  DialogItemTemplate edit;
  edit.className = "Edit";
  edit.id = 101;
  edit.rect = {8, 8, 100, 12};
  t.items = {edit};
  RegisterDialog(t);
  CDialog dialog;
  ASSERT_TRUE(dialog.Create(30921, GetMainFrame()));
  dialog.ShowWindow(SW_SHOW);
  PumpPendingMessages();
  ASSERT_TRUE(Backend().SetClipboardText("4.7u"));
  Backend().InjectKey(dialog.GetDlgItem(101), 'V', MOD_CONTROL, false);
  PumpPendingMessages();
  EXPECT_EQ(dialog.GetDlgItemText(101), "4.7u");
  // and the other way: the edit's text copied out
  Backend().InjectText(dialog.GetDlgItem(101), "F");
  Backend().InjectKey(dialog.GetDlgItem(101), 'A', MOD_CONTROL, false);
  Backend().InjectKey(dialog.GetDlgItem(101), 'C', MOD_CONTROL, false);
  EXPECT_EQ(Backend().GetClipboardText(), "4.7uF");
  dialog.DestroyWindow();

  PixelImage picture(3, 2, 0xff102030u);
  picture.SetPixel(2, 1, 0xffff0000u);
  ASSERT_TRUE(Backend().SetClipboardImage(picture));
  PixelImage back;
  ASSERT_TRUE(Backend().GetClipboardImage(back));
  EXPECT_TRUE(back == picture);
}

// A plot-like view: its right button starts a drag with BeginMouseDrag.
class DragView : public CDraw {
 public:
  DragView() { options = 0x400; }
  void OnDocumentChanged() override {}
  void OnRButtonDown(UINT flags, CPoint p) override { BeginMouseDrag(flags, p.x, p.y); }
  void OnMouseMove(UINT, CPoint p) override { moves.push_back(p); }
  std::vector<CPoint> moves;
};

// The right-button drag holds the mouse beyond the view's edge and lets it
// go with the button.
TEST_F(Input, RightButtonDragHoldsTheMouseUntilReleased) {
  ASSERT_NE(Start(), nullptr);
  CDraw* doc = GetActiveDocumentView();
  DragView view;
  ASSERT_TRUE(view.CreateWindowObj("CDraw", "", WS_CHILD | WS_VISIBLE, CRect{0, 0, 120, 80}, doc, 790));
  right.CreateWindowObj("CRecord", "", WS_CHILD | WS_VISIBLE, CRect{130, 0, 230, 80}, doc, 2);
  PumpPendingMessages();
  Mouse(view, MouseAction::Press, MouseButton::Right, CPoint{40, 30});
  EXPECT_EQ(view.buttonDown, 1);
  EXPECT_EQ(view.dragStart.x, 40);
  EXPECT_EQ(CWnd::GetCapture(), &view);
  Mouse(right, MouseAction::Move, MouseButton::Right, CPoint{10, 10});
  ASSERT_FALSE(view.moves.empty());
  EXPECT_EQ(view.moves.back().x, 140);
  EXPECT_FALSE(right.Saw(WM_MOUSEMOVE));
  Mouse(right, MouseAction::Release, MouseButton::Right, CPoint{10, 10});
  EXPECT_EQ(view.buttonDown, 0);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  Mouse(right, MouseAction::Move, MouseButton::None, CPoint{12, 12});
  EXPECT_TRUE(right.Saw(WM_MOUSEMOVE));
  view.DestroyWindow();
}

// A view that shows the cross while the mouse is over it (as the
// schematic's modes set their cursors from WM_SETCURSOR).
class CrossView : public Recorder {
 public:
  bool OnSetCursor(CWnd*, UINT, UINT) override {
    SetCursor(ClassCursor::Cross);
    return true;
  }
};

TEST_F(Input, CursorsFollowTheWindowClassTheModeAndLongWork) {
  ASSERT_NE(Start(), nullptr);
  CDraw* doc = GetActiveDocumentView();
  CrossView view;
  Recorder editor;
  ASSERT_TRUE(view.CreateWindowObj("CDraw", "", WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 80}, doc, 791));
  ASSERT_TRUE(editor.CreateWindowObj("CTxtEditWndClass", "", WS_CHILD | WS_VISIBLE, CRect{110, 0, 210, 80}, doc, 101));
  PumpPendingMessages();
  EXPECT_EQ(Backend().NativeCursor(editor), ClassCursor::IBeam);  // the text editor's class
  EXPECT_EQ(Backend().NativeCursor(view), ClassCursor::Arrow);
  Mouse(view, MouseAction::Move, MouseButton::None, CPoint{20, 20});
  EXPECT_EQ(Backend().NativeCursor(view), ClassCursor::Cross);
  BeginWaitCursor();
  BeginWaitCursor();
  EndWaitCursor();
  EXPECT_EQ(Backend().NativeCursor(view), ClassCursor::Wait);  // still one long job running
  EndWaitCursor();
  EXPECT_EQ(Backend().NativeCursor(view), ClassCursor::Cross);
  editor.DestroyWindow();
  view.DestroyWindow();
}

// A window that records its key and character messages.
class KeyRecorder : public CWnd {
 public:
  struct Key {
    UINT message, code, repeat, flags;
  };
  std::vector<Key> keys;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override { keys.push_back({WM_KEYDOWN, key, repeat, flags}); }
  void OnKeyUp(UINT key, UINT repeat, UINT flags) override { keys.push_back({WM_KEYUP, key, repeat, flags}); }
  void OnChar(UINT ch, UINT repeat, UINT flags) override { keys.push_back({WM_CHAR, ch, repeat, flags}); }
  std::vector<UINT> Chars() const {
    std::vector<UINT> chars;
    for (const Key& k : keys)
      if (k.message == WM_CHAR) chars.push_back(k.code);
    return chars;
  }
};

// A held key repeats: the first press is new, the later ones carry the
// repeat mark, and it is released once. Editing keys type their control
// characters (Tab stays in the window); Delete types none; typed text keeps
// its Latin-1 characters.
TEST_F(Input, HeldKeysRepeatAndKeysTypeTheirCharacters) {
  ASSERT_NE(Start(), nullptr);
  KeyRecorder editor;
  ASSERT_TRUE(editor.CreateWindowObj("CTxtEditWndClass", "", WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 80},
                                     GetActiveDocumentView(), 101));
  PumpPendingMessages();
  ASSERT_TRUE(Backend().InjectHeldKey(&editor, VK_RIGHT, MOD_SHIFT, 3, false));
  PumpPendingMessages();
  std::vector<KeyRecorder::Key> downs, ups;
  for (const auto& k : editor.keys) {
    if (k.message == WM_KEYDOWN && k.code == VK_RIGHT) downs.push_back(k);
    if (k.message == WM_KEYUP && k.code == VK_RIGHT) ups.push_back(k);
  }
  ASSERT_EQ(downs.size(), 4u);
  EXPECT_EQ(downs[0].flags & KF_REPEAT, 0u);
  for (size_t i = 1; i < downs.size(); ++i) EXPECT_EQ(downs[i].flags & KF_REPEAT, unsigned(KF_REPEAT));
  for (const auto& d : downs) EXPECT_EQ(d.flags & MOD_MASK, unsigned(MOD_SHIFT));
  EXPECT_EQ(ups.size(), 1u);
  EXPECT_TRUE(editor.Chars().empty());  // an arrow types nothing

  editor.keys.clear();
  for (int key : {VK_BACK, VK_TAB, VK_RETURN, VK_DELETE}) Backend().InjectKey(&editor, key, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(editor.Chars(), (std::vector<UINT>{8, 9, 13}));
  EXPECT_EQ(CWnd::GetFocus(), &editor);  // Tab did not move the focus

  editor.keys.clear();
  ASSERT_TRUE(Backend().InjectText(&editor, "10\xb5" "F"));
  PumpPendingMessages();
  EXPECT_EQ(editor.Chars(), (std::vector<UINT>{'1', '0', 0xb5, 'F'}));
  editor.DestroyWindow();
}

}  // namespace

namespace {

class Focus : public test::AppFixture {};

// Keys typed after a modal dialog closes go to the window that had the
// focus before it opened, as the window manager gives the activation back
// to the dialog's owner.
TEST_F(Focus, KeysReachTheEditorAgainAfterAModalDialogCloses) {
  ASSERT_NE(Start(), nullptr);
  Recorder editor;
  ASSERT_TRUE(editor.CreateWindowObj("CRecord", "", WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100},
                                     GetActiveDocumentView(), 1));
  PumpPendingMessages();
  ASSERT_TRUE(Backend().InjectText(&editor, "a"));
  DialogTemplate t;
  t.id = 30922;
  t.caption = "Question";
  t.rect = {0, 0, 120, 40};
  DialogItemTemplate ok;
  ok.className = "Button";
  ok.id = IDOK;
  ok.text = "OK";
  ok.rect = {8, 8, 50, 14};
  t.items = {ok};
  RegisterDialog(t);
  SetModalRunner([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    Backend().InjectMouse(*d.GetDlgItem(IDOK), MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
    PumpPendingMessages();
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  CDialog dialog(30922, GetMainFrame());
  EXPECT_EQ(dialog.DoModal(), IDOK);
  PumpPendingMessages();
  Backend().InjectText(nullptr, "b");  // typed on the keyboard, to whatever has the focus
  PumpPendingMessages();
  EXPECT_EQ(editor.typed, "ab");
  editor.DestroyWindow();
}

}  // namespace
