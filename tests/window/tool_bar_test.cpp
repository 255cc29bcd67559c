// A tool bar in the main window: its pictures on screen, clicks that send
// the commands, buttons greyed by their update handlers, docking along
// another side, floating in a window of its own and hidden.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "bar_grip.h"
#include "platform/program_folder.h"
#include "platform/tool_bar.h"
#include "real_display.h"

using namespace kv;
using namespace kv::platform;

namespace {

using ToolBars = test::AppFixture;

constexpr COLORREF kPictures[] = {RGB(220, 30, 30), RGB(30, 200, 30), RGB(30, 30, 220)};

// Pixels of `colour` in a grab of the screen.
int CountColour(const PixelImage& shot, COLORREF colour) {
  int n = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x)
      n += (shot.Pixel(x, y) & 0xffffffu) == (PixelImage::FromColor(colour) & 0xffffffu);
  return n;
}

// Pixels of `colour` inside the button's rectangle on screen.
int ColourPixels(WindowBackend& backend, CToolBar& bar, int index, COLORREF colour) {
  CRect r = bar.GetItemRect(index);
  if (r.IsRectEmpty()) return 0;
  CPoint origin = backend.MapClientToScreen(bar, CPoint{r.left, r.top});
  PixelImage shot;
  if (!backend.GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, shot)) return 0;
  return CountColour(shot, colour);
}

// The same, inside the button where the X server has the bar (where the
// toolkit has it, off an X server), once more than 100 show or at the
// bound: a window manager places and shows a window in its own time.
int ShownColourPixels(CToolBar& bar, int index, COLORREF colour) {
  int n = 0;
  test::ScreenUntil(
      [&] {
        CRect r = bar.GetItemRect(index);
        const CPoint origin = test::ServerClientOrigin(bar);
        r.OffsetRect(origin.x, origin.y);
        return r;
      },
      [&](const PixelImage& shot, const CRect&) { return (n = CountColour(shot, colour)) > 100; }, "button");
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

// The bars a session starts with, made where the program makes its tool
// bars (after the main window, before the saved layout is put back): the
// "Edit" main bar, a palette and a bar of no group, docked at the top.
struct SessionBars {
  static constexpr UINT kIds[] = {14901, 14952, 40100};
  std::unique_ptr<CToolBar> bars[3];
  static SessionBars& Get() {
    static SessionBars s;
    return s;
  }
  static bool Create() {
    CMainFrame* frame = GetMainFrame();
    frame->EnableDocking(CBRS_ALIGN_ANY);
    for (int i = 0; i < 3; ++i) {
      auto& bar = Get().bars[i];
      bar = std::make_unique<CToolBar>();
      if (!bar->Create(frame, kIds[i], "Bar")) return false;
      PixelImage strip(16, 15);
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x) strip.SetPixel(x, y, PixelImage::FromColor(kPictures[i]));
      bar->SetImages(strip, CSize{16, 15});
      const UINT ids[] = {40001};
      bar->SetButtons(ids, 1);
      bar->EnableDocking(CBRS_ALIGN_ANY);
      frame->DockControlBar(bar.get(), CBRS_ALIGN_TOP);
    }
    return true;
  }
  static void Destroy() {
    for (auto& bar : Get().bars) bar.reset();
  }
};

class BarLayout : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    oldCreate_ = GetStartupHooks().createToolBars;
    GetStartupHooks().createToolBars = &SessionBars::Create;
  }
  void TearDown() override {
    AppFixture::TearDown();
    SessionBars::Destroy();
    GetStartupHooks().createToolBars = oldCreate_;
  }
  CToolBar& Bar(int i) { return *SessionBars::Get().bars[i]; }
  // The program closed by the main window's close box.
  void CloseProgram() {
    GetPreferences().quitWarning = 0;
    ASSERT_TRUE(Backend().InjectCloseBox(*GetMainFrame()));
    PumpPendingMessages();
    ASSERT_EQ(GetMainFrame(), nullptr);
    DiscardPostedMessages();
    ClearQuit();
    app->ExitInstance();
    app.reset();
    SessionBars::Destroy();
  }
  // The next start (this process still holds the first copy's place), its
  // main window shown; null when it did not start.
  CMainFrame* StartAgain() {
    app = std::make_unique<CMainApp>(std::string());
    app->checkSingleInstance = false;
    if (!app->InitInstance() || !GetMainFrame()) return nullptr;
    GetMainFrame()->ShowWindow(SW_SHOW);
    PumpPendingMessages();
    return GetMainFrame();
  }
  std::string Profile() {
    std::ifstream in(ProgramFolder() + "/KV7MAIN.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  bool (*oldCreate_)() = nullptr;
};

// Where the user left the bars (one docked at the left, one floating, one
// hidden) is where they stand at the next start; the profile's other
// sections stay as they were.
TEST_F(BarLayout, BarsComeBackWhereTheyWereLeft) {
  std::ofstream(ProgramFolder() + "/KV7MAIN.INI", std::ios::binary) << "[Kirvane]\r\nUserName=Ada\r\n";
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOW);
  ASSERT_TRUE(frame->DockControlBar(&Bar(0), CBRS_ALIGN_LEFT));
  const CPoint floatAt = frame->ClientToScreen(CPoint{220, 160});
  ASSERT_TRUE(frame->FloatControlBar(&Bar(1), floatAt));
  frame->ShowControlBar(&Bar(2), false);
  PumpPendingMessages();
  CloseProgram();

  const std::string profile = Profile();
  for (const char* kept : {"[Kirvane]", "UserName=Ada", "[Tool-Bar1]", "[Component-Bar2]", "[General-Bar0]",
                           "[General-Summary]", "ToolBars=2", "CompBars=3", "Bars=1"})
    EXPECT_NE(profile.find(kept), std::string::npos) << kept << " in\n" << profile;

  frame = StartAgain();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Bar(0).DockedSide(), unsigned(CBRS_ALIGN_LEFT));
  EXPECT_TRUE(Bar(1).IsFloating());
  EXPECT_FALSE(Bar(2).IsWindowVisible());
  // On the screen: the left bar's button stands below the next one's top
  // and beside the window's left edge; the floating bar where it was left.
  EXPECT_GT(ColourPixels(Backend(), Bar(0), 0, kPictures[0]), 100);
  const CPoint left = Backend().MapClientToScreen(Bar(0), CPoint{0, 0});
  EXPECT_LT(left.x - frame->ClientToScreen(CPoint{0, 0}).x, 20);
  EXPECT_GT(ColourPixels(Backend(), Bar(1), 0, kPictures[1]), 100);
  const CPoint floating = Backend().MapClientToScreen(Bar(1), CPoint{0, 0});
  EXPECT_NEAR(floating.x, floatAt.x, 40);
  EXPECT_NEAR(floating.y, floatAt.y, 40);
  EXPECT_TRUE(Bar(2).GetItemRect(0).IsRectEmpty());
}

// A layout saved on a screen twice as large puts a floating bar at the same
// share of this screen; a section whose bar is gone or that names no bar is
// passed over.
TEST_F(BarLayout, FloatingPlaceFollowsTheScreenSize) {
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  std::ofstream(ProgramFolder() + "/KV7MAIN.INI", std::ios::binary)
      << "[General-Summary]\r\nBars=2\r\nToolBars=0\r\nCompBars=0\r\nScreenCX=" << 2 * cx << "\r\nScreenCY=" << 2 * cy
      << "\r\n[General-Bar0]\r\nBarID=40100\r\nVisible=1\r\nFloating=1\r\nXPos=" << cx << "\r\nYPos=" << cy
      << "\r\n[General-Bar1]\r\nBarID=0\r\nFloating=1\r\n";
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOW);
  PumpPendingMessages();
  ASSERT_TRUE(Bar(2).IsFloating());
  const CPoint at = Backend().MapClientToScreen(Bar(2), CPoint{0, 0});
  EXPECT_NEAR(at.x, cx / 2, 40);
  EXPECT_NEAR(at.y, cy / 2, 40);
  EXPECT_FALSE(Bar(0).IsFloating());
  EXPECT_FALSE(Bar(1).IsFloating());
}

// A bar docked at the top, dragged by its grip over the document area,
// floats there, framed with its title; dragged onto the tool bar rows it
// docks there again; left floating, it floats there at the next start. On
// an X server the places are the server's.
TEST_F(BarLayout, DraggedByItsGripABarFloatsAndDocksAgain) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_SHOW);
  PumpPendingMessages();
  ASSERT_TRUE(test::Placed(*frame));
  CToolBar& bar = Bar(0);
  ASSERT_EQ(bar.DockedSide(), unsigned(CBRS_ALIGN_TOP));
  CWnd& documents = frame->MDIClient();
  enum Where { kMiddle, kRows, kLower };
  // Where the pointer lets go, on the screen, reckoned as the bars stand.
  auto point = [&](Where where) {
    const CRect area = documents.GetClientRect();
    const CRect button = Bar(2).GetItemRect(0);
    switch (where) {
      case kRows:
        return Backend().MapClientToScreen(Bar(2), CPoint{(button.left + button.right) / 2,
                                                          (button.top + button.bottom) / 2});
      case kLower:
        return Backend().MapClientToScreen(documents, CPoint{area.Width() * 2 / 3, area.Height() * 2 / 3});
      default:
        return Backend().MapClientToScreen(documents, CPoint{area.Width() / 2, area.Height() / 2});
    }
  };
  struct Step {
    const char* name;
    Where where;
    bool floating;
  };
  const Step steps[] = {{"over the documents", kMiddle, true}, {"on the tool bar rows", kRows, false},
                        {"lower over the documents", kLower, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const CPoint before = bar.FloatPosition(), to = point(s.where);
    test::DragByGrip(bar, to);
    if (s.floating) {
      ASSERT_TRUE(test::WaitUntil([&] { return bar.IsFloating() && !(bar.FloatPosition() == before); }, 5));
      EXPECT_TRUE(test::FloatsWhereDropped(bar, to));
    } else {
      ASSERT_TRUE(test::WaitUntil([&] { return !bar.IsFloating(); }, 5));
      EXPECT_EQ(bar.DockedSide(), unsigned(CBRS_ALIGN_TOP));
      // In the main window, in the rows above the document area.
      if (test::OnRealDisplay()) {
        EXPECT_EQ(test::ServerWindowOf(bar).id, test::ServerWindowOf(*frame).id);
      }
      const CPoint at = test::ServerClientOrigin(bar);
      EXPECT_LT(at.y, test::ServerClientOrigin(documents).y);
      EXPECT_GT(at.y, test::ServerClientOrigin(*frame).y - 1);
    }
    // Its button shown where it stands.
    EXPECT_GT(ShownColourPixels(bar, 0, kPictures[0]), 100);
  }
  const CPoint left = bar.FloatPosition();
  CloseProgram();

  frame = StartAgain();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(Bar(0).IsFloating());
  EXPECT_EQ(Bar(0).FloatPosition(), left);
}

}  // namespace
