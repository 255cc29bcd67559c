// Windows whole on a real display, as the X server shows them: document
// windows that are not maximised (the Watch layout, tiled, cascaded, Probe
// mode) show their bottom rows, the plot's X title and curve captions and
// the schematic's page tabs and horizontal scroll bar; the first palette
// shown stands below the tool bars; a message box's title is whole; the
// Thumb Nail Plot opens as a miniature at the top right; help opened from
// a dialog stands in front of it; the filter designer's picture and
// response plot can be read. The windows' places are the X server's, and
// the screen's pixels are read back and compared with what each window
// drew. Under any other platform than xcb the group is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/component_palettes.h"
#include "app/help_viewer.h"
#include "app/main_frame.h"
#include "filter_designer_fixture.h"
#include "filter/filter_plot.h"
#include "filter/filter_sheet.h"
#include "app_fixture.h"
#include "platform/pixel_image.h"
#include "plot/thumbnail.h"
#include "real_display.h"
#include "run_results_fixture.h"
#include "ui/message_dialog.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

bool Dark(std::uint32_t pixel) {
  const int r = int(pixel >> 16 & 0xff), g = int(pixel >> 8 & 0xff), b = int(pixel & 0xff);
  return r + g + b < 3 * 110;
}

class RealDisplayLayout : public RunResults {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    RunResults::SetUp();
  }
  void TearDown() override {
    if (OnRealDisplay()) RunResults::TearDown();
  }
  void BeforeStart() override {
    // The filter designer's stage templates and value lists.
    for (const char* name : kFilterDesignerFiles)
      fs::copy_file(built_ / name, fs::path(folder_) / name, fs::copy_options::overwrite_existing);
  }

  // The rows of `w`'s drawing area from `top` down to `bottom` (its bottom
  // edge: -1), as the screen shows them: the window's own picture there (98
  // of 100 pixels), with at least `ink` dark pixels in it.
  ::testing::AssertionResult ShowsBottomRows(CWnd* w, int top, int ink, int bottom = -1) {
    if (!w || !w->IsWindow()) return ::testing::AssertionFailure() << "no window";
    w->UpdateWindow();
    const CRect client = w->GetClientRect();
    if (bottom < 0) bottom = client.Height();
    // Where the X server has the window.
    auto rows = [&] {
      const CPoint origin = ServerClientOrigin(*w);
      return CRect{origin.x, origin.y + top, origin.x + client.Width(), origin.y + bottom};
    };
    long agree = 0, total = 0, dark = 0;
    auto measure = [&](const PixelImage& shot, const CRect&) {
      agree = total = dark = 0;
      const PixelImage& own = w->BackingImage();
      for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
          const std::uint32_t p = shot.Pixel(x, y) & 0xffffffu;
          ++total;
          dark += Dark(p);
          if (x < own.Width() && y + top < own.Height() && (own.Pixel(x, y + top) & 0xffffffu) == p) ++agree;
        }
      return total > 0 && agree >= total * 98 / 100 && dark >= ink;
    };
    const CRect area = rows();
    if (measure(ScreenUntil(rows, measure, w->ClassName()), area)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w->ClassName() << " rows " << top << ".." << bottom << " at "
                                         << area.left << "," << area.top << ": " << agree << " of " << total
                                         << " pixels as drawn, " << dark << " dark (" << ink << " wanted)";
  }

  // A control the toolkit draws shows something other than the ground
  // behind it (the document area's grey, where a window was cut off).
  ::testing::AssertionResult ShowsAControl(CWnd* w) {
    if (!w || !w->IsWindowVisible()) return ::testing::AssertionFailure() << "not shown";
    int colours = 0;
    auto measure = [&](const PixelImage& shot, const CRect&) {
      std::vector<std::uint32_t> seen;
      for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x) {
          const std::uint32_t p = shot.Pixel(x, y) & 0xffffffu;
          if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        }
      colours = int(seen.size());
      return colours >= 3;
    };
    const CRect area = ServerClientRect(*w);
    if (measure(ScreenUntil([w] { return ServerClientRect(*w); }, measure, w->ClassName()), area))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << w->ClassName() << " at " << area.left << "," << area.top << " shows "
                                         << colours << " colours";
  }

  // The schematic's page tabs and horizontal scroll bar along the bottom
  // of its pane (the rows of them inside the view).
  void ExpectSchematicWhole(CCirDraw* v) {
    const CRect client = v->GetClientRect();
    CWnd* tabs = nullptr;
    CWnd* bar = nullptr;
    for (CWnd* c : v->Children()) {
      if (!c->IsWindowVisible()) continue;
      const CRect r = c->GetWindowRect();
      if (c->ClassName() == "CIRTABS") tabs = c;
      if (c->ClassName() == "ScrollBar" && r.Width() > r.Height()) bar = c;
    }
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(ShowsBottomRows(tabs, 0, 20, std::min(tabs->GetClientRect().Height(), client.bottom - tabs->GetWindowRect().top)));
    EXPECT_TRUE(ShowsAControl(bar));
  }
  // Below the plot's frame: the X title and the curve's caption with its
  // value (or, in Cursor mode, the cursor table's values).
  void ExpectPlotWhole(CG2DDraw* plot) {
    ASSERT_FALSE(plot->curves.empty());
    EXPECT_TRUE(ShowsBottomRows(plot, plot->curves[0]->plotBottom + 2, 20));
  }
  CCirDraw* OpenExample() {
    std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
    return Open("schematic_rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
  }
  // The RC example opened (its schematic in `schematic`) and its transient
  // run (Alt+1, F2): its plot, or null.
  CG2DDraw* RunExample(CCirDraw*& schematic) {
    schematic = OpenExample();
    if (!schematic) return nullptr;
    schematic->SetFocus();
    Key('1', MOD_ALT);
    CG2DDraw* plot = AnalysisPlotView();
    if (!plot) return nullptr;
    plot->SetFocus();
    Key(VK_F2);
    return plot;
  }
};

// The RC example run (Alt+1, F2); then the Watch layout (Ctrl+W), the
// windows tiled (Shift+F4) and cascaded (Shift+F5), each window's bottom
// rows on the screen; Cursor mode (F8) with the windows tiled; Probe mode
// (Ctrl+Alt+1), which shows the schematic and the plot one above the other.
TEST_F(RealDisplayLayout, WindowsNotMaximisedShowTheirBottomRows) {
  CCirDraw* v = nullptr;
  CG2DDraw* plot = RunExample(v);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(plot, nullptr);
  ASSERT_GE(plot->runCount, 1);
  struct Layout {
    const char* name;
    int key;
    unsigned modifiers;
  };
  for (const Layout& layout : {Layout{"Watch", 'W', MOD_CONTROL}, Layout{"tiled", VK_F4, MOD_SHIFT},
                               Layout{"cascaded", VK_F5, MOD_SHIFT}}) {
    SCOPED_TRACE(layout.name);
    plot->SetFocus();
    Key(layout.key, layout.modifiers);
    EXPECT_FALSE(plot->frame->IsZoomed());
    // Cascaded windows overlap: each is looked at in front.
    v->frame->BringWindowToTop();
    v->SetFocus();
    PumpPendingMessages();
    ExpectSchematicWhole(v);
    plot->frame->BringWindowToTop();
    plot->SetFocus();
    PumpPendingMessages();
    ExpectPlotWhole(plot);
  }
  {
    SCOPED_TRACE("Cursor mode");
    plot->SetFocus();
    Key(VK_F4, MOD_SHIFT);
    Key(VK_F8);
    ExpectPlotWhole(plot);
  }
  SCOPED_TRACE("Probe mode");
  plot->SetFocus();
  Key(VK_F3);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  v->SetFocus();
  Key('1', MOD_ALT | MOD_CONTROL);
  ASSERT_NE(AnalysisPlotView(), nullptr);
  EXPECT_FALSE(v->frame->IsZoomed());
  ExpectSchematicWhole(v);
}

// Ctrl+1 in a new user's maximised circuit window shows the Analog palette
// for the first time: with the window manager's frame around it (its
// title bar), it stands in the document area below the circuit window's
// own tool bar, over none of the menu bar, the main tool bars and that
// window's tool bar.
TEST_F(RealDisplayLayout, TheFirstPaletteShownStandsBelowTheToolBars) {
  CMainFrame* main = GetMainFrame();
  CPaletteBar& analog = *main->palettes[0];
  ASSERT_FALSE(analog.IsWindowVisible());
  view_->SetFocus();
  Key('1', MOD_CONTROL);
  ASSERT_TRUE(analog.IsWindowVisible());
  CWindowToolBar* bar = frame_->toolBar.get();
  ASSERT_TRUE(bar && bar->IsWindowVisible());
  // A window manager frames the palette when it maps it.
  const bool managed = WindowManagerRuns();
  ASSERT_TRUE(WaitUntil([&] {
    const ServerWindow frame = ServerFrameOf(analog), own = ServerWindowOf(analog);
    return own.viewable && (!managed || frame.id != own.id);
  })) << "the palette never showed";
  CRect frame, area, toolBar;
  auto placed = [&] {
    frame = ServerFrameOf(analog).rect;
    area = ServerClientRect(main->MDIClient());
    const CPoint at = ServerClientOrigin(*bar);
    toolBar = CRect{at.x, at.y, at.x + bar->GetWindowRect().Width(), at.y + bar->GetWindowRect().Height()};
    return frame.top >= toolBar.bottom && frame.left >= area.left && frame.right <= area.right &&
           frame.bottom <= area.bottom;
  };
  EXPECT_TRUE(WaitUntil(placed)) << "the palette's frame " << ::testing::PrintToString(frame)
                                 << ", the document area " << ::testing::PrintToString(area)
                                 << ", the window's tool bar " << ::testing::PrintToString(toolBar);
  // It shows its list of parts.
  EXPECT_TRUE(ShowsInk(&analog, 100));
}

// Edit > Find (Ctrl+F) over an empty circuit, "zz" typed, Search: the
// warning box "No items found." is narrow, its caption "KV7 Warning"
// longer than its text. A window manager draws the caption whole in the
// title bar, not cut to "KV...ing": the title's letters (with the frame's
// icon and buttons, its light pixels) as many as once the box is 400
// pixels wider.
TEST_F(RealDisplayLayout, AMessageBoxShowsItsWholeTitle) {
  if (!WindowManagerRuns()) GTEST_SKIP() << "no title bar without a window manager";
  // The light pixels drawn over the title bar's gradient.
  auto lightInTitle = [](const PixelImage& shot) {
    long light = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const std::uint32_t p = shot.Pixel(x, y);
        light += int(p >> 16 & 0xff) + int(p >> 8 & 0xff) + int(p & 0xff) >= 700;
      }
    return light;
  };
  auto titleBar = [](CWnd& box) {
    const CRect frame = ServerFrameOf(box).rect, own = ServerWindowOf(box).rect;
    return CRect{frame.left, frame.top, frame.right, own.top};
  };
  int boxes = 0;
  std::string caption;
  long asOpened = 0, widened = 0;
  const ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    if (!dynamic_cast<MessageDialog*>(&d)) {
      // The Find dialog.
      TypeInto(d.GetDlgItem(10), "zz");
      ClickOn(d.GetDlgItem(1249));  // Search
      if (!d.IsEnded()) d.EndDialog(IDCANCEL);
      return d.Result();
    }
    if (++boxes > 1) {
      d.EndDialog(IDOK);
      return d.Result();
    }
    caption = d.GetWindowText();
    // Framed and made the active window: its title bar in the active style.
    EXPECT_TRUE(WaitUntil([&] {
      const ServerWindow own = ServerWindowOf(d);
      return own.viewable && ServerFrameOf(d).id != own.id && ServerActiveWindow() == own.id;
    })) << "the box was never framed and activated";
    // The title bar as the manager has drawn it: the same in two grabs.
    long last = -1;
    ScreenUntil([&] { return titleBar(d); },
                [&](const PixelImage& shot, const CRect&) {
                  asOpened = lightInTitle(shot);
                  return std::exchange(last, asOpened) == asOpened && asOpened > 0;
                },
                "as-opened");
    const CRect r = d.GetWindowRect();
    const int wider = r.Width() + 400;
    d.MoveWindow(r.left - 200, r.top, wider, r.Height());
    EXPECT_TRUE(WaitUntil([&] { return ServerWindowOf(d).rect.Width() == wider; })) << "the box never widened";
    ScreenUntil([&] { return titleBar(d); },
                [&](const PixelImage& shot, const CRect&) { return (widened = lightInTitle(shot)) == asOpened; },
                "widened");
    d.EndDialog(IDOK);
    return d.Result();
  });
  view_->SetFocus();
  Key('F', MOD_CONTROL);
  SetModalRunner(before);
  ASSERT_EQ(boxes, 1) << "no message box";
  EXPECT_EQ(caption, "KV7 Warning");
  EXPECT_EQ(asOpened, widened) << "light pixels in the title bar as the box opened, and 400 pixels wider";
}

// Scope > Thumb Nail Plot: a miniature of its template's size at the top
// right of the screen, not a square as tall as the main window over the
// plot.
TEST_F(RealDisplayLayout, ThumbnailOpensSmallAtTheTopRight) {
  CCirDraw* v = nullptr;
  CG2DDraw* plot = RunExample(v);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(plot, nullptr);
  plot->SetFocus();
  Choose("&Scope", "Th&umb Nail Plot");
  CThumbnailDlg* thumbnail = OpenThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  // Its frame on the screen, as the X server has it once shown (and framed,
  // under a window manager).
  const bool managed = WindowManagerRuns();
  ASSERT_TRUE(WaitUntil([&] {
    const ServerWindow own = ServerWindowOf(*thumbnail);
    return own.viewable && (!managed || ServerFrameOf(*thumbnail).id != own.id);
  })) << "the thumbnail never showed";
  const CRect frame = ServerFrameOf(*thumbnail).rect, screen = Backend().ScreenRect();
  EXPECT_LT(frame.Width(), screen.Width() / 4) << ::testing::PrintToString(frame);
  EXPECT_LT(frame.Height(), screen.Height() / 4) << ::testing::PrintToString(frame);
  EXPECT_GT(frame.Width(), 100) << ::testing::PrintToString(frame);
  EXPECT_GE(frame.right, screen.right - 16) << ::testing::PrintToString(frame);
  EXPECT_LE(frame.right, screen.right) << ::testing::PrintToString(frame);
  EXPECT_GE(frame.top, screen.top) << ::testing::PrintToString(frame);
  EXPECT_LT(frame.top, screen.top + 60) << ::testing::PrintToString(frame);
  EXPECT_TRUE(ShowsBottomRows(&thumbnail->thumbnail, 0, 50));
  thumbnail->CloseHost();
  PumpPendingMessages();
}

// F1 in a modal dialog (Ctrl+Shift+G): the help viewer opens in front of
// the dialog, the whole of it on the screen as it draws itself.
TEST_F(RealDisplayLayout, HelpFromADialogStandsInFrontOfIt) {
  Later later;
  ASSERT_TRUE(later.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
  bool looked = false;
  const ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
    if (looked || d.GetDlgItem(5600) == nullptr) {
      d.EndDialog(IDCANCEL);
      return d.Result();
    }
    later.action = [&] {
      looked = true;
      PressKey(d.GetDlgItem(5600), VK_F1);
      CHelpViewerDlg* viewer = TheHelpViewer();
      ASSERT_NE(viewer, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return ServerWindowOf(*viewer).viewable; })) << "the viewer never showed";
      // Where the X server has the two.
      const CRect area = ServerClientRect(*viewer), dialog = ServerClientRect(d);
      ASSERT_TRUE(area.left < dialog.right && dialog.left < area.right && area.top < dialog.bottom &&
                  dialog.top < area.bottom)
          << "the viewer lies beside the dialog";
      long agree = 0, total = 0;
      auto same = [&](const PixelImage& shot, const CRect&) {
        PixelImage own;
        if (!Backend().GrabWindowImage(*viewer, own)) return false;
        agree = total = 0;
        for (int y = 0; y < shot.Height() && y < own.Height(); ++y)
          for (int x = 0; x < shot.Width() && x < own.Width(); ++x, ++total)
            agree += (shot.Pixel(x, y) & 0xffffffu) == (own.Pixel(x, y) & 0xffffffu);
        return total > 0 && agree >= total * 95 / 100;
      };
      EXPECT_TRUE(same(ScreenUntil([viewer] { return ServerClientRect(*viewer); }, same, "viewer"), area))
          << agree << " of " << total << " pixels the viewer's";
      d.EndDialog(IDCANCEL);
    };
    later.SetTimer(1, 10);
    return RunModalDefault(d);
  });
  Key('G', MOD_CONTROL | MOD_SHIFT);
  PumpPendingMessages();
  SetModalRunner(before);
  later.DestroyWindow();
  EXPECT_TRUE(looked);
}

// Design > Active Filters...: the picture of a bandpass's requirements labels
// the pass band and the stop band apart ("PB" and "SB" were drawn over
// each other); Plot opens the response at two thirds of the screen's
// height at least, beside the designer.
TEST_F(RealDisplayLayout, FilterDesignerPictureLabelsAndPlotSize) {
  Later later;
  ASSERT_TRUE(later.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
  bool looked = false;
  const ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
    auto* sheet = dynamic_cast<CFilterSheet*>(&d);
    if (looked || !sheet) {
      d.EndDialog(IDCANCEL);
      return d.Result();
    }
    later.action = [&, sheet] {
      looked = true;
      ClickOn(sheet->designPage.GetDlgItem(16202), {4, 4});  // Bandpass
      CWnd& picture = sheet->designPage.picture;
      picture.UpdateWindow();
      // The label row below the picture's frame: its letters in two runs.
      const CRect r = picture.GetClientRect();
      auto row = [&] {
        const CPoint at = ServerClientOrigin(picture);
        return CRect{at.x + 2, at.y + r.Height() * 3 / 4 + 2, at.x + r.Width() - 2, at.y + r.Height() - 2};
      };
      int runs = 0;
      auto two = [&](const PixelImage& shot, const CRect&) {
        runs = 0;
        int gap = 99;
        for (int x = 0; x < shot.Width(); ++x) {
          bool ink = false;
          for (int y = 0; y < shot.Height(); ++y) ink |= Dark(shot.Pixel(x, y));
          if (ink && gap >= 4) ++runs;
          gap = ink ? 0 : gap + 1;
        }
        return runs == 2;
      };
      EXPECT_TRUE(two(ScreenUntil(row, two, "labels"), row())) << runs << " runs of letters";
      ClickOn(sheet->GetDlgItem(kFilterPlotButton), {4, 4});
      CFilterPlotDlg* plot = sheet->OpenPlotWindow();
      ASSERT_NE(plot, nullptr);
      ASSERT_TRUE(WaitUntil([&] { return ServerWindowOf(*plot).viewable; })) << "the plot never showed";
      EXPECT_GE(ServerWindowOf(*plot).rect.Height(), Backend().ScreenRect().Height() * 2 / 3 - 40);
      EXPECT_TRUE(ShowsBottomRows(&plot->plot, 0, 500));
      d.EndDialog(IDCANCEL);
    };
    later.SetTimer(1, 10);
    return RunModalDefault(d);
  });
  Choose("&Design", "&Active Filters...");
  PumpPendingMessages();
  SetModalRunner(before);
  later.DestroyWindow();
  EXPECT_TRUE(looked);
}

}  // namespace
}  // namespace kv::test
