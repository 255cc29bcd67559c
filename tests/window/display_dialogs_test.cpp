// The Analysis Limits dialog, the text editor and the circuit window's
// Color/Font page as the X server shows them and as the keyboard reaches
// them there. The group runs under Xvfb with the xcb platform (the
// window_display entry of CTest); under any other platform it is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "app_fixture.h"
#include "run_results_fixture.h"
#include "plot/analysis_window.h"
#include "plot/plot_sheet.h"
#include "real_display.h"
#include "ui/draw_context.h"
#include "ui/print_preview.h"
#include "ui/printing.h"
#include "ui/properties_pages.h"
#include "ui/text_editor.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n.plot tran v(out)\n.end\n";

class RealDisplayDialogs : public RunResults {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    RunResults::SetUp();
  }
  void TearDown() override {
    if (!OnRealDisplay()) return;
    if (later_.IsWindow()) later_.DestroyWindow();
    RunResults::TearDown();
  }
  // The whole screen saved into KV_SCREENSHOT_DIR, when that is set.
  void Shot(const std::string& name) {
    const char* folder = std::getenv("KV_SCREENSHOT_DIR");
    if (!folder) return;
    PumpPendingMessages();
    PixelImage whole;
    EXPECT_TRUE(Backend().GrabScreenImage(Backend().ScreenRect(), whole) &&
                Backend().SaveImagePng(whole, std::string(folder) + "/" + name + ".png"));
  }
  // The screen over `area`, read until `good` says it shows what it should,
  // at most 10 s (then the last reading; saved into KV_SCREENSHOT_DIR when
  // that is set).
  PixelImage ScreenUntil(const CRect& area, const std::function<bool(const PixelImage&)>& good, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    PixelImage shot;
    for (;;) {
      shot = PixelImage();
      if (Backend().GrabScreenImage(area, shot) && good(shot)) return shot;
      if (std::chrono::steady_clock::now() > deadline) break;
      Backend().ProcessPendingEvents();
    }
    Shot(::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string("-") + name);
    return shot;
  }
  // The screen rectangle of a window's client area.
  static CRect OnScreen(CWnd& w) {
    const CPoint at = w.ClientToScreen({0, 0});
    const CRect r = w.GetClientRect();
    return CRect{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
  }
  // The rectangle of the top-level window titled `title` as the X server
  // holds it, with the window manager's frame when one frames it (the
  // window under the root that holds it).
  static CRect ServerFrame(const std::string& title) {
    auto ask = [](const std::string& select, bool tree, std::string* parent, std::string* root) {
      CRect r;
      FILE* in = popen(("xwininfo " + select + (tree ? " -tree -stats" : "") + " 2>/dev/null").c_str(), "r");
      if (!in) return r;
      char line[512], id[64];
      int x = 0, y = 0, w = 0, h = 0;
      while (std::fgets(line, sizeof line, in)) {
        std::sscanf(line, " Absolute upper-left X: %d", &x);
        std::sscanf(line, " Absolute upper-left Y: %d", &y);
        std::sscanf(line, " Width: %d", &w);
        std::sscanf(line, " Height: %d", &h);
        if (parent && std::sscanf(line, " Parent window id: %63s", id) == 1) *parent = id;
        if (root && std::sscanf(line, " Root window id: %63s", id) == 1) *root = id;
      }
      pclose(in);
      return CRect{x, y, x + w, y + h};
    };
    std::string select = "-name '" + title + "'", parent, root;
    CRect r = ask(select, true, &parent, &root);
    while (!parent.empty() && parent != root) {
      select = "-id " + parent;
      parent.clear();
      r = ask(select, true, &parent, nullptr);
    }
    return r;
  }
  // The Limits dialog's icon column.
  static CWnd* IconStrip(CAnalysisLimitsDlg& d) {
    for (CWnd* c : d.Children())
      if (c->GetDlgCtrlID() == 17109) return c;
    return nullptr;
  }
  Later later_;
};

// The Limits dialog's own keys: Alt+R takes the keyboard to Run Options
// (it does not run), Alt+S to State Variables, F10 opens the plot's
// Properties.
TEST_F(RealDisplayDialogs, LimitsDialogKeys) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  Key('1', MOD_ALT);
  CG2DDraw* plot = AnalysisPlotView();
  CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
  ASSERT_TRUE(plot && d);
  Shot("limits-opened");
  ClickOn(d->GetDlgItem(17131));
  ASSERT_EQ(CWnd::GetFocus(), d->GetDlgItem(17131));
  Key('R', MOD_ALT);
  PumpPendingMessages();
  EXPECT_EQ(plot->runCount, 0);
  CWnd* f = CWnd::GetFocus();
  EXPECT_TRUE(f && (f == d->GetDlgItem(17117) || f->GetParent() == d->GetDlgItem(17117))) << (f ? f->ClassName() : "none");
  Key('S', MOD_ALT);
  PumpPendingMessages();
  f = CWnd::GetFocus();
  EXPECT_TRUE(f && (f == d->GetDlgItem(17118) || f->GetParent() == d->GetDlgItem(17118))) << (f ? f->ClassName() : "none");
  bool plotSheet = false;
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& s) { plotSheet = dynamic_cast<CPlotSheet*>(&s); }));
  Key(VK_F10);
  PumpPendingMessages();
  SetModalRunner(before);
  EXPECT_TRUE(plotSheet);
  EXPECT_EQ(plot->runCount, 0);
}

// The Limits dialog opens at the top of the document area, centred on the
// screen, as wide as the screen lets the grid be: on a screen of 1280
// pixels the X and Y expressions share 200 pixels more (a third and two
// thirds). It shows the one curve row the circuit has, no empty row below
// it, and grows by a row at each Add, the new row whole (its icons, its X
// expression and ranges).
TEST_F(RealDisplayDialogs, LimitsDialogPlacedWidenedAndSizedToItsRows) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  Key('1', MOD_ALT);
  CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
  ASSERT_NE(d, nullptr);
  const std::string title = "Transient Analysis Limits";
  CRect frame = ServerFrame(title);
  ASSERT_FALSE(frame.IsRectEmpty());
  const CRect work = GetWorkArea();
  ASSERT_GE(work.Width(), 1200);
  // (The window manager frames the dialog as it frames the main window, but
  // for a border a maximised window does not have.)
  EXPECT_NEAR(frame.top, GetMainFrame()->MDIClient().ClientToScreen({0, 0}).y, 1) << "not at the document area's top";
  EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1) << "not centred";
  // The headers side by side, the expressions widened by 66 and 133.
  struct Header {
    UINT id;
    CRect dialogUnits;  // as the dialog's resource gives it
    int widened;
  };
  const Header headers[] = {{17126, {74, 96, 88, 108}, 0},
                            {17127, {88, 96, 160, 108}, 200 / 3},
                            {17128, {160, 96, 272, 108}, 2 * 200 / 3},
                            {17129, {272, 96, 328, 108}, 0},
                            {17130, {328, 96, 384, 108}, 0}};
  // They start right of the four icons of a transient row (16 pixels each)
  // and 4 more.
  int right = 4 * 16 + 4, unwidened = right;
  for (const Header& hd : headers) {
    CRect templ = hd.dialogUnits;
    d->MapDialogRect(templ);
    const CRect shown = d->GetDlgItem(hd.id)->GetWindowRect();
    EXPECT_EQ(shown.Width(), templ.Width() + hd.widened) << hd.id;
    EXPECT_EQ(shown.left, right) << hd.id;
    right = shown.right;
    unwidened += templ.Width();
    // The cells of the first row below the header, as wide.
    const CRect cell = d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, int(hd.id - 17126)))->GetWindowRect();
    EXPECT_EQ(cell.left, shown.left);
    EXPECT_EQ(cell.right, shown.right);
  }
  // The dialog as wide as the headers and two scroll bars, and the 200 more.
  EXPECT_EQ(ServerClientRect(*d).Width(), unwidened + 2 * GetSystemMetrics(SM_CXVSCROLL) + 200);
  // One row, and the dialog as high as it needs.
  EXPECT_FALSE(d->GetDlgItem(CAnalysisLimitsDlg::CellId(1, 2))->IsWindowVisible()) << "an empty row below the curve";
  const int pitch = d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 0))->GetWindowRect().Height() + 2;
  Shot("limits-placed");
  // Add twice: two whole rows more, the dialog two rows higher.
  ClickOn(d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2)));
  ClickOn(d->GetDlgItem(17112));
  ClickOn(d->GetDlgItem(17112));
  PumpPendingMessages();
  ASSERT_EQ(AnalysisPlotView()->Analysis().rows[0].size(), 3u);
  CRect grown;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < deadline;) {
    grown = ServerFrame(title);
    if (grown.Height() != frame.Height()) break;
    Backend().ProcessPendingEvents();
  }
  EXPECT_EQ(grown.Height(), frame.Height() + 2 * pitch);
  EXPECT_EQ(grown.top, frame.top);
  for (int row = 1; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(d->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 2))->IsWindowVisible());
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(row, 1)), "T");
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(row, 2)), "V(OUT)");
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(row, 3)), "Auto");
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(row, 4)), "Auto");
  }
  EXPECT_FALSE(d->GetDlgItem(CAnalysisLimitsDlg::CellId(3, 2))->IsWindowVisible());
  // The third row's colour swatch on the screen: its row's own colour.
  CWnd* strip = IconStrip(*d);
  ASSERT_NE(strip, nullptr);
  const CRect swatch = d->IconRect(2, CAnalysisLimitsDlg::kIconColour);
  const CPoint at = strip->ClientToScreen({swatch.left, swatch.top});
  const std::uint32_t colour =
      PixelImage::FromColor(PaletteColorRef(AnalysisPlotView()->Analysis().rows[0][2].lineColour, true)) & 0xffffffu;
  long inColour = 0;
  ScreenUntil(CRect{at.x, at.y, at.x + swatch.Width(), at.y + swatch.Height()},
              [&](const PixelImage& shot) {
                inColour = 0;
                for (int y = 0; y < shot.Height(); ++y)
                  for (int x = 0; x < shot.Width(); ++x) inColour += (shot.Pixel(x, y) & 0xffffffu) == colour;
                return inColour >= 20;
              },
              "swatch");
  EXPECT_GE(inColour, 20);
  Shot("limits-three-rows");
}

// Forty curve rows: the dialog grows with its rows, to thirty or down to
// the bottom of the work area, the scroll bar beside the rows; a click
// into the bar below its thumb (page down) moves nine rows, and the last
// click stops at the last full page.
TEST_F(RealDisplayDialogs, LimitsDialogScrollsFortyRows) {
  constexpr int kRows = 40;
  std::string deck = "ladder\nV1 N0 0 1\n";
  for (int i = 1; i <= kRows; ++i) deck += "R" + std::to_string(i) + " N" + std::to_string(i - 1) + " N" + std::to_string(i) + " 1k\n";
  deck += "R0 N" + std::to_string(kRows) + " 0 1k\n.tran 1u 1m\n";
  for (int i = 1; i <= kRows; ++i) deck += ".plot tran v(N" + std::to_string(i) + ")\n";
  deck += ".end\n";
  ASSERT_NE(OpenDeck("ladder.ckt", deck), nullptr);
  Key('1', MOD_ALT);
  CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(AnalysisPlotView()->Analysis().rows[0].size(), size_t(kRows));
  int visible = 0;
  while (visible < d->RowCapacity() && d->GetDlgItem(CAnalysisLimitsDlg::CellId(visible, 2))->IsWindowVisible()) ++visible;
  ASSERT_GE(visible, 2);
  ASSERT_LT(visible, kRows);
  // As the X server has it: the frame ends above the work area's bottom,
  // with no room there for one row more unless it shows thirty.
  const CRect work = GetWorkArea();
  const int pitch = d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 0))->GetWindowRect().Height() + 2;
  const CRect frame = ServerFrameOf(*d).rect;
  EXPECT_LE(frame.bottom, work.bottom);
  EXPECT_TRUE(visible == 30 || frame.bottom + pitch > work.bottom) << visible << " rows shown";
  // The last row shown lies whole inside the dialog, above its prompt line.
  const CRect client = ServerClientRect(*d);
  CWnd* lastCell = d->GetDlgItem(CAnalysisLimitsDlg::CellId(visible - 1, 2));
  const int lastBottom = lastCell->ClientToScreen({0, lastCell->GetClientRect().Height()}).y;
  EXPECT_LE(lastBottom, client.bottom - d->promptBar.GetWindowRect().Height()) << "the last row shown is cut";
  // The scroll bar, on the screen beside the Y Range cells.
  CWnd* bar = d->GetDlgItem(17116);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsWindowVisible());
  EXPECT_TRUE(ShowsInk(bar, 50));
  const int lastFirst = kRows - visible;
  for (const int first : {std::min(9, lastFirst), std::min(18, lastFirst), std::min(27, lastFirst), lastFirst}) {
    const CRect r = bar->GetClientRect();
    Backend().InjectMouse(*bar, MouseAction::Click, MouseButton::Left, CPoint{r.Width() / 2, r.Height() - r.Width() - 3},
                          0, 0);
    PumpPendingMessages();
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(0, 2)), "V(N" + std::to_string(first + 1) + ")");
    EXPECT_EQ(d->GetDlgItemText(CAnalysisLimitsDlg::CellId(visible - 1, 2)),
              "V(N" + std::to_string(first + visible) + ")");
  }
  Shot("limits-forty-rows");
}

// The colour menu of a row: while a colour is highlighted the prompt line
// names it; when the menu closes the line is empty again.
TEST_F(RealDisplayDialogs, LimitsPromptLineLetsGoOfTheColourMenu) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  Key('1', MOD_ALT);
  CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->promptBar.IsWindow());
  CWnd* strip = IconStrip(*d);
  ASSERT_NE(strip, nullptr);
  const CRect icon = d->IconRect(0, CAnalysisLimitsDlg::kIconColour);
  const CPoint centre{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
  std::string highlighted;
  ASSERT_TRUE(later_.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
  later_.action = [&] {
    CRect menu;
    if (!Backend().PopupMenuOpen() || !Backend().PopupMenuRect(menu)) {
      later_.SetTimer(1, 20);
      return;
    }
    // The mouse over the first swatch (Black), then Esc.
    Backend().InjectPopupMouse(MouseAction::Move, MouseButton::None,
                               CPoint{menu.left + menu.Width() / 16, menu.top + menu.Height() / 16});
    highlighted = d->promptBar.GetPaneText(0);
    Backend().InjectKey(nullptr, VK_ESCAPE, 0, false);
  };
  later_.SetTimer(1, 30);
  Backend().InjectMouse(*strip, MouseAction::Press, MouseButton::Left, centre, 0, 0);
  PumpPendingMessages();
  Backend().InjectMouse(*strip, MouseAction::Release, MouseButton::Left, centre, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(highlighted, "Black");
  EXPECT_EQ(d->promptBar.GetPaneText(0), "");
}

// A range cell the focus leaves shows on the screen the text its row keeps,
// tidied: the same pixels as the cell below, where that text was typed.
TEST_F(RealDisplayDialogs, LimitsCellLeftShowsItsTidiedText) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  Key('1', MOD_ALT);
  CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
  ASSERT_NE(d, nullptr);
  ClickOn(d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2)));
  ClickOn(d->GetDlgItem(17112));  // Add: the row to compare with
  ASSERT_EQ(AnalysisPlotView()->Analysis().rows[0].size(), 2u);
  struct Case {
    int column;
    const char* typed;
    const char* kept;
  };
  const Case kCases[] = {{4, "5,0,1,", "5,0,1"}, {3, " 2 ,0 ", "2 ,0"}, {4, "1,0,0.2,0.5,9", "1,0,0.2,0.5"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    CWnd* above = d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, c.column));
    CWnd* below = d->GetDlgItem(CAnalysisLimitsDlg::CellId(1, c.column));
    ASSERT_TRUE(above && below);
    TypeAndTab(d, CAnalysisLimitsDlg::CellId(1, c.column), c.kept);
    TypeAndTab(d, CAnalysisLimitsDlg::CellId(0, c.column), c.typed);
    EXPECT_EQ(above->GetWindowText(), c.kept);
    // The two cells on the screen, pixel for pixel.
    const CRect top = OnScreen(*above), bottom = OnScreen(*below);
    ASSERT_EQ(top.Width(), bottom.Width());
    ASSERT_EQ(top.left, bottom.left);
    const int pitch = bottom.top - top.top;
    long differing = 0;
    ScreenUntil(CRect{top.left, top.top, top.right, bottom.bottom},
                [&](const PixelImage& shot) {
                  differing = 0;
                  for (int y = 0; y < top.Height(); ++y)
                    for (int x = 0; x < top.Width(); ++x)
                      differing += (shot.Pixel(x, y) & 0xffffffu) != (shot.Pixel(x, y + pitch) & 0xffffffu);
                  return differing == 0;
                },
                std::string("cells-") + std::to_string(c.column));
    EXPECT_EQ(differing, 0);
  }
}

// The SPICE text's letters, caret, selection and comment colour on the
// screen: the caret that End puts after a line of 70 characters stands at
// the right of its last letter; a word found at column 19 is inverted over
// its letters; the cell before a ';' keeps nothing of the line that was
// there before the text scrolled.
TEST_F(RealDisplayDialogs, TextEditorCaretSelectionAndCommentsOnTheLetters) {
  const std::string seventy = "* " + std::string(67, 'x') + "M";  // 70 characters, the last with ink to its edge
  CTxtDraw* view = OpenDeck("long.ckt", "title\r\n" + seventy + "\r\n" + std::string(30, 'X') +
                                            "\r\nR1 1 2 1k          ; comment\r\n* ABCDEFGHIJKLMNOP FINDME rest\r\n.end\r\n");
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& e = view->textEditor;
  ASSERT_GT(e.Columns(), 80);
  const std::uint32_t back = PixelImage::FromColor(PaletteColorRef(view->backColor, true)) & 0xffffffu;
  const std::uint32_t inverted = ~back & 0xffffffu;
  const CRect area = OnScreen(e);
  const int h = e.LineHeight();
  auto pixel = [](const PixelImage& shot, int x, int y) { return shot.Pixel(x, y) & 0xffffffu; };
  // The pixel columns of a text row with ink (off the background) in them.
  auto inkColumns = [&](const PixelImage& shot, int row) {
    std::vector<bool> ink(size_t(shot.Width()), false);
    for (int y = row * h; y < (row + 1) * h; ++y)
      for (int x = 0; x < shot.Width(); ++x) ink[size_t(x)] = ink[size_t(x)] || pixel(shot, x, y) != back;
    return ink;
  };

  // End on the line of 70: the caret, a bar as high as the line, right of the M.
  e.SetFocus();
  Key(VK_DOWN);
  Key(VK_END);
  ASSERT_EQ(e.CaretCell().x, 70);
  int caretX = -1, lastInk = -1;
  auto caretShown = [&](const PixelImage& shot) {
    caretX = lastInk = -1;
    for (int x = 0; x < shot.Width(); ++x) {
      bool bar = true;
      for (int y = h; y < 2 * h && bar; ++y) bar = pixel(shot, x, y) == inverted;
      if (bar && caretX < 0) caretX = x;
    }
    const std::vector<bool> ink = inkColumns(shot, 1);
    for (int x = 0; x < (caretX < 0 ? shot.Width() : caretX); ++x)
      if (ink[size_t(x)]) lastInk = x;
    return caretX >= 0;
  };
  ScreenUntil(area, caretShown, "caret");
  ASSERT_GE(caretX, 0) << "no caret on the screen";
  EXPECT_GE(caretX, lastInk - 1) << "the caret stands within the letters";
  EXPECT_LE(caretX, lastInk + e.CellLeft(1) / 2) << "the caret stands right of the M by " << caretX - lastInk;

  // Edit > Find... FINDME: the letters of the word are inverted, the blank
  // before it is not.
  PixelImage before = ScreenUntil(area, [](const PixelImage&) { return true; }, "before-find");
  // The ink of the P before the blank, of FINDME, and of the r of "rest".
  const std::vector<bool> ink = inkColumns(before, 4);
  int pInk = -1, firstInk = -1, lastWordInk = -1, restInk = -1;
  for (int x = 0; x < before.Width(); ++x) {
    if (!ink[size_t(x)]) continue;
    if (x < e.CellLeft(18)) pInk = x;
    else if (x < e.CellLeft(25)) {
      if (firstInk < 0) firstInk = x;
      lastWordInk = x;
    } else if (x >= e.CellLeft(26) && restInk < 0) {
      restInk = x;
    }
  }
  ASSERT_TRUE(pInk >= 0 && firstInk > pInk && lastWordInk >= firstInk && restInk > lastWordInk);
  ModalRunner runner = SetModalRunner(DialogUser([](CDialog& d) {
    TypeInto(d.GetDlgItem(10), "FINDME");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Key('F', MOD_CONTROL);
  SetModalRunner(runner);
  ASSERT_EQ(e.GetSelText(), "FINDME");
  int left = -1, right = -1;
  auto highlighted = [&](const PixelImage& shot) {
    // The inverted span: the row's background turned over (the caret
    // stands at its end).
    left = right = -1;
    const int y = 4 * h + 1;
    for (int x = 0; x < shot.Width() && right < 0; ++x)
      if (pixel(shot, x, y) == inverted) {
        if (left < 0) left = x;
      } else if (left >= 0) {
        right = x;
      }
    return left >= 0 && right >= 0;
  };
  ScreenUntil(area, highlighted, "find");
  Shot("text-editor-find");
  EXPECT_GT(left, pInk) << "the P before the blank is inverted";
  EXPECT_LE(left, firstInk) << "the F's left part is not inverted";
  EXPECT_GT(right, lastWordInk) << "the E's right part is not inverted";
  EXPECT_LE(right, restInk) << "the r after the word is inverted";

  // One line down (the wheel): the comment's row takes the place of the
  // row of X, and the cell before its ';' shows only background.
  e.SetFocus();
  Backend().InjectMouse(e, MouseAction::Wheel, MouseButton::None, CPoint{20, 20}, 0, -120);
  PumpPendingMessages();
  ASSERT_EQ(e.GridRow(2).substr(0, 20), "R1 1 2 1k          ;");
  int stale = 0;
  auto clean = [&](const PixelImage& shot) {
    stale = 0;
    for (int y = 2 * h; y < 3 * h; ++y)
      for (int x = e.CellLeft(18); x < e.CellLeft(19); ++x) stale += pixel(shot, x, y) != back;
    return stale == 0;
  };
  ScreenUntil(area, clean, "scrolled");
  EXPECT_EQ(stale, 0) << "pixels left over in the cell before the ';'";
}

// The text's own background on a window's Color/Font list: a circuit's
// "Text Area Background" beside its "Window Background", and a SPICE text
// window's "Text Background". Chosen there, the text shows it on the screen
// (a circuit's text area with Ctrl+G), and the drawing keeps its own.
TEST_F(RealDisplayDialogs, TextBackgroundFromTheColorFontList) {
  constexpr int kChosen = 14;
  const std::uint32_t chosen = PixelImage::FromColor(PaletteColorRef(kChosen, true)) & 0xffffffu;
  // F10 over `view`: the first entries of the list, and `entry` given the colour.
  auto choose = [&](CCTDraw& view, const std::string& entry, size_t listed) {
    std::vector<std::string> names;
    ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
      auto* sheet = dynamic_cast<CWindowPropertiesSheet*>(&d);
      if (!sheet) return;
      CControl* list = sheet->colorFont.GetDlgItem(kColorFontList);
      for (int i = 0; i < int(listed) && i < list->GetCount(); ++i) names.push_back(list->GetItemText(i));
      const int at = list->FindStringExact(entry);
      if (at < 0) return;
      ClickListItem(list, at);
      ClickOn(sheet->colorFont.GetDlgItem(kColorFontCells + kChosen), {4, 4});
      ClickOn(d.GetDlgItem(IDOK));
    }));
    view.SetFocus();
    Key(VK_F10);
    SetModalRunner(before);
    return names;
  };
  // Most of the editor's pixels on the screen are of the colour chosen.
  auto groundShows = [&](CTxtEditWnd& editor, const std::string& name) {
    const CRect area = OnScreen(editor);
    long ground = 0;
    ScreenUntil(area,
                [&](const PixelImage& shot) {
                  ground = 0;
                  for (int y = 0; y < shot.Height(); ++y)
                    for (int x = 0; x < shot.Width(); ++x) ground += (shot.Pixel(x, y) & 0xffffffu) == chosen;
                  return ground * 10 >= long(shot.Width()) * shot.Height() * 8;
                },
                name);
    EXPECT_GE(ground * 10, long(area.Width()) * area.Height() * 8) << name << ": " << ground << " pixels of the colour";
  };

  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  CCirDraw* v = Open("rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
  ASSERT_NE(v, nullptr);
  const int windowBack = v->backColor;
  ASSERT_NE(windowBack, kChosen);
  EXPECT_EQ(choose(*v, "Text Area Background", 3),
            (std::vector<std::string>{"Text Area", "Text Area Background", "Window Background"}));
  EXPECT_EQ(v->backColor, windowBack);
  v->SetFocus();
  Key('G', MOD_CONTROL);
  ASSERT_TRUE(v->textEditor.IsWindowVisible());
  groundShows(v->textEditor, "circuit");
  Shot("text-area-background");

  CTxtDraw* text = OpenDeck("rc.ckt", kRcDeck);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(choose(*text, "Text Background", 3), (std::vector<std::string>{"Text", "Text Background"}));
  groundShows(text->textEditor, "text");
  // Undo puts the background back with the font.
  text->SetFocus();
  Key('Z', MOD_CONTROL);
  EXPECT_NE(text->backColor, kChosen);
}

// Apply on the Properties sheet opened from a circuit's Print Preview
// redraws the preview at once, with the sheet still open: the components
// turned red there.
TEST_F(RealDisplayDialogs, PrintPreviewFollowsApply) {
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  CCirDraw* v = Open("rc.cir", std::string(std::istreambuf_iterator<char>(example), {}));
  ASSERT_NE(v, nullptr);
  constexpr int kRed = 9;
  ASSERT_NE(int(v->doc.settings.componentColour), kRed);
  const std::uint32_t red = PixelImage::FromColor(PaletteColorRef(kRed, true)) & 0xffffffu;
  long redBefore = -1, redAfter = -1;
  bool previewRan = false, sheetRan = false;
  // The red pixels of the preview's page above `bottom` (clear of the sheet).
  auto redIn = [&](CWnd& frame, long atLeast, const std::string& name, int bottom = 1 << 20) {
    long count = 0;
    CRect area = OnScreen(frame);
    area.bottom = std::min(area.bottom, bottom);
    ScreenUntil(area,
                [&](const PixelImage& shot) {
                  count = 0;
                  for (int y = 0; y < shot.Height(); ++y)
                    for (int x = 0; x < shot.Width(); ++x) count += (shot.Pixel(x, y) & 0xffffffu) == red;
                  return count >= atLeast;
                },
                name);
    return count;
  };
  ASSERT_TRUE(later_.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
  Later inSheet;
  ASSERT_TRUE(inSheet.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
    CWnd* frame = nullptr;
    if (dynamic_cast<CPrintPreviewDlg*>(&d) && (frame = d.GetDescendantWindow(kPreviewFrame)) != nullptr && !previewRan) {
      previewRan = true;
      later_.action = [&d, frame, v, this] {
        // The page drawn: the components in their colour.
        const std::uint32_t own = PixelImage::FromColor(PaletteColorRef(v->doc.settings.componentColour, true)) & 0xffffffu;
        ScreenUntil(OnScreen(*frame),
                    [own](const PixelImage& shot) {
                      long n = 0;
                      for (int y = 0; y < shot.Height(); ++y)
                        for (int x = 0; x < shot.Width(); ++x) n += (shot.Pixel(x, y) & 0xffffffu) == own;
                      return n >= 100;
                    },
                    "preview");
        ClickOn(d.GetDlgItem(kCmdProperties));
        d.EndDialog(IDCANCEL);
      };
      later_.SetTimer(1, 10);
      return RunModalDefault(d);
    }
    if (auto* sheet = dynamic_cast<CWindowPropertiesSheet*>(&d); sheet && v->printPreview && !sheetRan) {
      // The sheet runs over the preview, the user's clicks in it.
      sheetRan = true;
      inSheet.action = [&d, sheet, &redIn, &redAfter, &redBefore, v, this] {
        CControl* list = sheet->colorFont.GetDlgItem(kColorFontList);
        ClickListItem(list, list->FindStringExact("Component"));
        ClickOn(sheet->colorFont.GetDlgItem(kColorFontCells + kRed), {4, 4});
        // (The sheet opens below the parts in the preview, its caption too.)
        const int sheetTop = d.ClientToScreen({0, 0}).y - 40;
        redBefore = redIn(*v->printPreview->GetDescendantWindow(kPreviewFrame), 0, "before", sheetTop);
        ClickOn(d.GetDlgItem(ID_APPLY_NOW));
        redAfter = redIn(*v->printPreview->GetDescendantWindow(kPreviewFrame), redBefore + 50, "applied", sheetTop);
        Shot("preview-after-apply");
        d.EndDialog(IDCANCEL);
      };
      inSheet.SetTimer(1, 10);
      return RunModalDefault(d);
    }
    d.EndDialog(IDCANCEL);
    return d.Result();
  });
  v->SetFocus();
  ChooseMenuItem('F', MenuBarPopup("&File"), "Print Pre&view...");
  PumpPendingMessages();
  SetModalRunner(before);
  inSheet.DestroyWindow();
  ASSERT_TRUE(previewRan);
  ASSERT_TRUE(sheetRan);
  EXPECT_GE(redAfter, redBefore + 50) << redBefore << " red pixels before Apply";
}

}  // namespace
}  // namespace kv::test
