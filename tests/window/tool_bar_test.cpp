// A tool bar in the main window: its pictures on screen, clicks that send
// the commands, buttons greyed by their update handlers, docking along
// another side, floating in a window of its own and hidden.
#include <gtest/gtest.h>

#include <vector>

#include "app_fixture.h"
#include "platform/tool_bar.h"

using namespace kv;
using namespace kv::platform;

namespace {

using ToolBars = test::AppFixture;

constexpr COLORREF kPictures[] = {RGB(220, 30, 30), RGB(30, 200, 30), RGB(30, 30, 220)};

// Pixels of `colour` inside the button's rectangle on screen.
int ColourPixels(WindowBackend& backend, CToolBar& bar, int index, COLORREF colour) {
  CRect r = bar.GetItemRect(index);
  if (r.IsRectEmpty()) return 0;
  CPoint origin = backend.MapClientToScreen(bar, CPoint{r.left, r.top});
  PixelImage shot;
  if (!backend.GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, shot)) return 0;
  int n = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x)
      n += (shot.Pixel(x, y) & 0xffffffu) == (PixelImage::FromColor(colour) & 0xffffffu);
  return n;
}

TEST_F(ToolBars, ButtonsDockFloatAndHide) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOW);
  int first = 0, second = 0;
  frame->MapCommand(40001, [&](UINT) { ++first; });
  frame->MapCommand(40002, [&](UINT) { ++second; });
  frame->MapUpdate(40002, [](CCmdUI& ui) { ui.Enable(false); });  // 40003 has no handler at all

  CToolBar bar;
  ASSERT_TRUE(bar.Create(frame, 14950, "Test"));
  PixelImage strip(48, 15);
  for (int i = 0; i < 3; ++i)
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x) strip.SetPixel(16 * i + x, y, PixelImage::FromColor(kPictures[i]));
  bar.SetImages(strip, CSize{16, 15});
  const UINT ids[] = {40001, ID_SEPARATOR, 40002, 40003};
  ASSERT_TRUE(bar.SetButtons(ids, 4));
  frame->EnableDocking(CBRS_ALIGN_ANY);
  bar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_LEFT);
  ASSERT_TRUE(frame->DockControlBar(&bar, CBRS_ALIGN_TOP));
  RunIdle();

  // Greyed by their update rules; the enabled one shows its picture as drawn.
  EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_DISABLED, 0u);
  EXPECT_NE(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u);
  EXPECT_NE(bar.GetButtonStyle(3) & TBBS_DISABLED, 0u);
  EXPECT_GT(ColourPixels(Backend(), bar, 0, kPictures[0]), 100);
  EXPECT_EQ(ColourPixels(Backend(), bar, 2, kPictures[1]), 0) << "a greyed picture";

  auto click = [&](int index) {
    CRect r = bar.GetItemRect(index);
    Backend().InjectMouse(bar, MouseAction::Click, MouseButton::Left, CPoint{r.left + r.Width() / 2, r.top + r.Height() / 2},
                          0, 0);
    PumpPendingMessages();
  };
  click(0);
  click(2);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  // Docked at the top the buttons run left to right, at the left downwards.
  CRect a = bar.GetItemRect(0), b = bar.GetItemRect(2);
  EXPECT_GT(b.left, a.right - 1);
  EXPECT_EQ(b.top, a.top);
  EXPECT_FALSE(frame->DockControlBar(&bar, CBRS_ALIGN_RIGHT)) << "a side the bar does not take";
  ASSERT_TRUE(frame->DockControlBar(&bar, CBRS_ALIGN_LEFT));
  PumpPendingMessages();
  EXPECT_EQ(bar.DockedSide(), unsigned(CBRS_ALIGN_LEFT));
  a = bar.GetItemRect(0), b = bar.GetItemRect(2);
  EXPECT_GT(b.top, a.bottom - 1);
  EXPECT_EQ(b.left, a.left);

  // Floating: a window of its own where it was put, still working.
  const CPoint at = frame->ClientToScreen(CPoint{200, 150});
  ASSERT_TRUE(frame->FloatControlBar(&bar, at));
  PumpPendingMessages();
  EXPECT_TRUE(bar.IsFloating());
  EXPECT_GT(ColourPixels(Backend(), bar, 0, kPictures[0]), 100);
  CPoint origin = Backend().MapClientToScreen(bar, CPoint{0, 0});
  EXPECT_NEAR(origin.x, at.x, 40);
  EXPECT_NEAR(origin.y, at.y, 40);
  click(0);
  EXPECT_EQ(first, 2);

  ASSERT_TRUE(frame->DockControlBar(&bar, CBRS_ALIGN_TOP));
  PumpPendingMessages();
  EXPECT_FALSE(bar.IsFloating());
  EXPECT_GT(ColourPixels(Backend(), bar, 0, kPictures[0]), 100);
  frame->ShowControlBar(&bar, false);
  PumpPendingMessages();
  EXPECT_TRUE(bar.GetItemRect(0).IsRectEmpty());
  bar.DestroyWindow();
}

}  // namespace
