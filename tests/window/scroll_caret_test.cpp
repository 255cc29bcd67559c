// A window's own scroll bars worked with the mouse, the client area they
// leave, scrolling the picture, and the caret drawn over it.
#include <gtest/gtest.h>

#include <vector>

#include "app_fixture.h"
#include "ui/frame_view.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr std::uint32_t kWhite = 0xffffffu;

std::uint32_t Rgb(const PixelImage& img, int x, int y) { return img.Pixel(x, y) & 0xffffffu; }

// A list-like window: scrolls by one line, a page of ten, or to the thumb,
// as an editor answers its bar.
class Scroller : public CWnd {
 public:
  std::vector<UINT> codes;
  std::vector<UINT> thumbs;  // positions of SB_THUMBTRACK/SB_THUMBPOSITION
  void OnVScroll(UINT code, UINT pos, CWnd* bar) override {
    EXPECT_EQ(bar, nullptr);
    codes.push_back(code);
    int p = GetScrollPos(SB_VERT);
    switch (code) {
      case SB_LINEDOWN: SetScrollPos(SB_VERT, p + 1); break;
      case SB_LINEUP: SetScrollPos(SB_VERT, p - 1); break;
      case SB_PAGEDOWN: SetScrollPos(SB_VERT, p + 10); break;
      case SB_PAGEUP: SetScrollPos(SB_VERT, p - 10); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        thumbs.push_back(pos);
        SetScrollPos(SB_VERT, int(pos));
        break;
      default: break;
    }
  }
  // A scroll-bar control among the window's children reports to it.
  std::vector<std::pair<UINT, CWnd*>> controlCodes;
  void OnHScroll(UINT code, UINT, CWnd* bar) override { controlCodes.push_back({code, bar}); }
};

class ScrollCaret : public test::AppFixture {
 protected:
  void Make(unsigned style, int cx = 200, int cy = 150) {
    CDraw* view = GetActiveDocumentView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(win.CreateWindowObj("CScroller", "", WS_CHILD | WS_VISIBLE | style, CRect{10, 10, 10 + cx, 10 + cy}, view, 1));
    PumpPendingMessages();
  }
  void SetRange(int max, UINT page, UINT extra = 0) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | extra;
    info.nMin = 0;
    info.nMax = max;
    info.nPage = page;
    info.nPos = 0;
    win.SetScrollInfo(SB_VERT, info);
    PumpPendingMessages();
  }
  void Mouse(MouseAction a, CPoint p) {
    Backend().InjectMouse(win, a, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  PixelImage Grab() {
    PixelImage image;
    EXPECT_TRUE(Backend().GrabWindowImage(win, image));
    return image;
  }
  void TearDown() override {
    win.DestroyWindow();
    AppFixture::TearDown();
  }
  Scroller win;
};

// The bar takes its width from the right of the client area; its arrows and
// trough send line and page codes, each followed by the end of scrolling,
// and dragging the thumb sends its track positions and the final one.
TEST_F(ScrollCaret, VerticalBarSendsItsCodes) {
  ASSERT_NE(Start(), nullptr);
  Make(WS_VSCROLL);
  SetRange(99, 10);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  ASSERT_GT(bar, 4);
  EXPECT_EQ(win.GetClientRect(), (CRect{0, 0, 200 - bar, 150}));
  EXPECT_EQ(win.BackingImage().Width(), 200 - bar);
  const int x = 200 - bar / 2;  // the bar's middle, in client coordinates

  Mouse(MouseAction::Click, CPoint{x, 150 - bar / 2});  // the down arrow
  EXPECT_EQ(win.codes, (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(win.GetScrollPos(SB_VERT), 1);

  win.codes.clear();
  Mouse(MouseAction::Click, CPoint{x, 150 - bar - 4});  // the trough below the thumb
  EXPECT_EQ(win.codes, (std::vector<UINT>{SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(win.GetScrollPos(SB_VERT), 11);

  // The thumb is found where its colour differs from the trough's, between
  // the arrows.
  PixelImage shot = Grab();
  ASSERT_EQ(shot.Width(), 200);
  const std::uint32_t trough = Rgb(shot, x, 150 - bar - 2);
  int thumb = -1;
  for (int y = bar + 1; y < 150 - bar && thumb < 0; ++y)
    if (Rgb(shot, x, y) != trough) thumb = y;
  ASSERT_GT(thumb, 0) << "no thumb drawn";
  win.codes.clear();
  Mouse(MouseAction::Press, CPoint{x, thumb + 3});
  Mouse(MouseAction::Move, CPoint{x, thumb + 23});
  Mouse(MouseAction::Move, CPoint{x, thumb + 43});
  Mouse(MouseAction::Release, CPoint{x, thumb + 43});
  ASSERT_GE(win.codes.size(), 3u);
  EXPECT_EQ(win.codes.front(), SB_THUMBTRACK);
  EXPECT_EQ(win.codes[win.codes.size() - 2], SB_THUMBPOSITION);
  EXPECT_EQ(win.codes.back(), SB_ENDSCROLL);
  ASSERT_GE(win.thumbs.size(), 2u);
  EXPECT_GT(win.thumbs.back(), 11u);
  EXPECT_LE(win.thumbs.back(), 90u);  // the last position shows the last page
  EXPECT_EQ(win.GetScrollPos(SB_VERT), int(win.thumbs.back()));
}

// A bar goes when everything fits (the client area widens again) unless it
// is asked to stay, then it stays disabled; a position is kept in range.
TEST_F(ScrollCaret, BarShowsWhileThereIsSomethingToScroll) {
  ASSERT_NE(Start(), nullptr);
  Make(WS_VSCROLL);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  SetRange(99, 10);
  EXPECT_TRUE(win.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(win.SetScrollPos(SB_VERT, 500), 0);
  EXPECT_EQ(win.GetScrollPos(SB_VERT), 90);

  SetRange(9, 10);
  EXPECT_FALSE(win.ScrollBar(SB_VERT).shown);
  EXPECT_FALSE(win.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(win.GetClientRect().Width(), 200);
  EXPECT_EQ(win.BackingImage().Width(), 200);
  EXPECT_EQ(win.GetScrollPos(SB_VERT), 0);

  SetRange(9, 10, SIF_DISABLENOSCROLL);
  EXPECT_TRUE(win.ScrollBar(SB_VERT).shown);
  EXPECT_FALSE(win.ScrollBar(SB_VERT).enabled);
  EXPECT_EQ(win.GetClientRect().Width(), 200 - bar);
  // A disabled bar answers no clicks.
  Mouse(MouseAction::Click, CPoint{200 - bar / 2, 150 - bar / 2});
  EXPECT_TRUE(win.codes.empty());
}

// A scroll-bar control keeps its own range and sends its codes to its
// parent, naming itself.
TEST_F(ScrollCaret, ScrollBarControlReportsToItsParent) {
  ASSERT_NE(Start(), nullptr);
  Make(0);
  CWnd control;
  ASSERT_TRUE(control.CreateWindowObj("ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect{0, 100, 150, 116}, &win, 7));
  control.SetScrollRange(SB_CTL, 0, 20);
  control.SetScrollPos(SB_CTL, 5);
  EXPECT_EQ(control.GetScrollPos(SB_CTL), 5);
  EXPECT_EQ(win.GetScrollPos(SB_VERT), 0);
  PumpPendingMessages();
  Backend().InjectMouse(control, MouseAction::Click, MouseButton::Left, CPoint{145, 8}, 0, 0);
  PumpPendingMessages();
  using Code = std::pair<UINT, CWnd*>;
  EXPECT_EQ(win.controlCodes, (std::vector<Code>{{SB_LINERIGHT, &control}, {SB_ENDSCROLL, &control}}));
  EXPECT_EQ(control.GetScrollPos(SB_CTL), 5) << "the position is the owner's to set";
}

// Scrolling moves the picture's pixels and leaves only the uncovered strip to
// paint; the screen shows the moved picture.
TEST_F(ScrollCaret, ScrollWindowMovesThePicture) {
  ASSERT_NE(Start(), nullptr);
  Make(0, 100, 60);
  PixelImage& img = win.BackingImage();
  ASSERT_EQ(img.Width(), 100);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) img.SetPixel(x, y, 0xff000000u | std::uint32_t(y * 4) << 8 | std::uint32_t(x));
  win.ValidatePaint();

  const struct {
    int dx, dy;
    CRect uncovered;
  } kCases[] = {
      {0, -10, {0, 50, 100, 60}},  // the text moves up a line: the bottom is new
      {0, 7, {0, 0, 100, 7}},
      {-5, 0, {95, 0, 100, 60}},
  };
  for (const auto& c : kCases) {
    PixelImage before = img;
    win.ScrollWindow(c.dx, c.dy);
    EXPECT_EQ(win.GetUpdateRect(), c.uncovered) << c.dx << "," << c.dy;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        int sx = x - c.dx, sy = y - c.dy;
        if (sx < 0 || sy < 0 || sx >= 100 || sy >= 60) continue;
        ASSERT_EQ(img.Pixel(x, y), before.Pixel(sx, sy)) << x << "," << y << " after " << c.dx << "," << c.dy;
      }
    win.ValidatePaint();
  }
  PixelImage shot = Grab();
  for (int y : {0, 20, 59})
    for (int x : {0, 50, 94}) ASSERT_EQ(Rgb(shot, x, y), Rgb(img, x, y)) << x << "," << y;
}

// A context held while the window is resized (a run draws through one while
// the events of its key poll, a resize among them, are handled) draws into
// the resized picture, not into the pixels of the old one.
TEST_F(ScrollCaret, ContextHeldAcrossAResizeDrawsIntoTheNewPicture) {
  ASSERT_NE(Start(), nullptr);
  Make(0, 100, 60);
  win.BackingImage().Fill(0xffffffffu);
  CDC* dc = win.GetDC();
  win.MoveWindow(CRect{10, 10, 210, 130}, false);
  PumpPendingMessages();
  ASSERT_EQ(win.BackingImage().Width(), 200);
  dc->FillSolidRect(CRect{150, 100, 160, 110}, RGB(0, 0, 255));
  win.ReleaseDC(dc);
  EXPECT_EQ(Rgb(win.BackingImage(), 155, 105), 0x0000ffu);
  EXPECT_EQ(Rgb(win.BackingImage(), 50, 30), kWhite);
}

// The caret inverts the picture under it on screen, never in the picture
// itself; hides nest, and it follows SetCaretPos.
TEST_F(ScrollCaret, CaretShowsOverThePicture) {
  ASSERT_NE(Start(), nullptr);
  Make(0, 100, 60);
  win.BackingImage().Fill(0xffffffffu);
  win.ValidatePaint();
  win.CreateSolidCaret(2, 12);
  CWnd::SetCaretPos(CPoint{20, 10});
  auto caretDrawn = [&](int x, int y) {
    PixelImage shot = Grab();
    return Rgb(shot, x, y) == 0 && Rgb(shot, x + 1, y + 11) == 0 && Rgb(shot, x + 2, y) == kWhite;
  };
  EXPECT_FALSE(caretDrawn(20, 10)) << "a new caret starts hidden";
  win.ShowCaret();
  EXPECT_TRUE(caretDrawn(20, 10));
  EXPECT_EQ(Rgb(win.BackingImage(), 20, 10), kWhite);

  win.HideCaret();
  win.HideCaret();
  win.ShowCaret();
  EXPECT_FALSE(caretDrawn(20, 10));
  win.ShowCaret();
  EXPECT_TRUE(caretDrawn(20, 10));

  CWnd::SetCaretPos(CPoint{40, 30});
  EXPECT_EQ(CWnd::GetCaretPos(), (CPoint{40, 30}));
  EXPECT_TRUE(caretDrawn(40, 30));
  PixelImage shot = Grab();
  EXPECT_EQ(Rgb(shot, 20, 10), kWhite) << "the old place is restored";

  CWnd::DestroyCaret();
  EXPECT_FALSE(caretDrawn(40, 30));
}

}  // namespace
