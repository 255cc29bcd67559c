// The cursors of an analysis plot on a real X server, driven by the mouse
// and the keys: a click on a curve or on its title makes it the active
// curve, whose cursors then move; Go To on a digital curve stands on the
// stored changes of its states, and a tag made there reads the cursor's
// state on the cursor's run; a printed page draws the cursors in solid
// black. What the server shows (the cursor box, the cursor line) and what
// the printed page holds are read back. The group runs under Xvfb with the
// xcb platform (the window_display entry of CTest), with and without a
// window manager; under any other platform it is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"
#include "core/value_lists.h"
#include "pdf_page.h"
#include "platform/print_dialog.h"
#include "real_display.h"

namespace kv::test {
namespace {

class RealDisplayPlotCursors : public DialogSteps {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    DialogSteps::SetUp();
  }
  void TearDown() override {
    if (!OnRealDisplay()) return;
    DialogSteps::TearDown();
  }
  // The digital I/O models and interfaces come from the shipped library.
  void CopyDigitalLibrary() {
    std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "lib" / "NOM.LIB",
                               std::filesystem::path(ProgramFolder()) / "NOM.LIB");
  }
  void ClickView(CG2DDraw& view, CPoint p) {
    Backend().InjectMouse(view, MouseAction::Click, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  // The screen over the view's client area, grabbed until `good` holds.
  PixelImage Screen(CG2DDraw& view, const std::function<bool(const PixelImage&)>& good, const std::string& name) {
    return ScreenUntil([&] { return ServerClientRect(view); },
                       [&](const PixelImage& shot, const CRect&) { return good(shot); }, name);
  }
  // Pixels of the screen grab off the plot's background along a row or a
  // column of view pixels (from a to b inclusive).
  static int OffBackground(const PixelImage& shot, uint32_t back, CPoint a, CPoint b) {
    int n = 0;
    for (int y = a.y; y <= b.y; ++y)
      for (int x = a.x; x <= b.x; ++x)
        if (shot.Contains(x, y)) n += (shot.Pixel(x, y) & 0xffffff) != (back & 0xffffff);
    return n;
  }
  uint32_t PlotBack(CG2DDraw& view) { return PixelImage::FromColor(DrawContext().ColorOf(view.plotBackColor)); }
  // The left cursor's box, as the screen shows it: the right halves of its
  // top and bottom edges (dotted) about the cursor's point (the cursor's
  // tracker lies left of the point).
  bool ShowsLeftCursorBox(const PixelImage& shot, CG2DDraw& view, int curve) {
    const CPoint p = view.CursorPoint(curve, 0);
    const uint32_t back = PlotBack(view);
    const int s = 4;
    return OffBackground(shot, back, {p.x + 2, p.y - s - 1}, {p.x + s + 1, p.y - s - 1}) >= 2 &&
           OffBackground(shot, back, {p.x + 2, p.y + s + 1}, {p.x + s + 1, p.y + s + 1}) >= 2;
  }
};

// A sine v(a) and its half v(b) in one plot group, in Cursor mode (F8).
// Each row: what is clicked (a curve's title, a point of a curve's line,
// or a place near neither), the active curve after the click, and where
// the left cursor is then (-1: where it was). The screen shows the left
// cursor's box about the active curve's point. Then, dragged along a curve
// with the left button held, the cursor follows the mouse.
TEST_F(RealDisplayPlotCursors, ClickOnACurveOrItsTitleMakesItTheActiveCurve) {
  CG2DDraw* view = OpenAndRun("halves.ckt",
                              "halves\nV1 a 0 SIN(0 2 1k)\nR1 a b 1k\nR2 b 0 1k\n.tran 2u 1m 0 2u\n"
                              ".plot tran v(a) v(b)\n.end\n",
                              0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& a = *view->curves[0];
  const PlotCurve& b = *view->curves[1];
  ASSERT_EQ(a.plotGroup, b.plotGroup);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  ASSERT_EQ(view->activeCurve, 0);

  const double pi = std::acos(-1.0);
  auto va = [pi](double t) { return 2 * std::sin(2 * pi * 1e3 * t); };
  enum Target { kTitle, kLine, kAside };
  struct Case {
    Target target;
    int curve;   // the title's or the line's curve
    double t;    // where on the line (or aside)
    int active;  // the active curve after the click
    double cursorT;
  };
  const Case cases[] = {
      {kLine, 1, 0.75e-3, 1, 0.75e-3},  // v(b) at its trough
      {kTitle, 0, 0, 0, -1},            // v(a)'s title
      {kLine, 1, 0.6e-3, 1, 0.6e-3},    // v(b) on its way down
      {kAside, 0, 0.1e-3, 1, 0.1e-3},   // above both: v(b) stays, its cursor moves
      {kLine, 0, 0.4e-3, 0, 0.4e-3},    // v(a) on its way down
      {kTitle, 1, 0, 1, -1},            // v(b)'s title
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "target " << k.target << " curve " << k.curve << " t " << k.t);
    const double before = view->curves[size_t(k.active)]->cursorX[0];
    const PlotCurve& c = *view->curves[size_t(k.curve)];
    CPoint p;
    if (k.target == kTitle) p = {c.yTitleX + 3, c.yTitleY + view->textHeight / 2};
    else if (k.target == kLine) p = {PixelX(c, k.t), PixelY(c, k.curve == 0 ? va(k.t) : va(k.t) / 2)};
    else p = {PixelX(c, k.t), PixelY(c, 1.9)};
    ClickView(*view, p);
    EXPECT_EQ(view->activeCurve, k.active);
    const PlotCurve& active = *view->curves[size_t(view->activeCurve)];
    if (k.cursorT < 0) EXPECT_DOUBLE_EQ(active.cursorX[0], before);
    else EXPECT_NEAR(active.cursorX[0], k.cursorT, 4e-6);
    Screen(*view, [&](const PixelImage& shot) { return ShowsLeftCursorBox(shot, *view, view->activeCurve); }, "box");
    PixelImage shot;
    ASSERT_TRUE(Backend().GrabScreenImage(ServerClientRect(*view), shot));
    EXPECT_TRUE(ShowsLeftCursorBox(shot, *view, view->activeCurve)) << "the box about the active curve's point";
  }

  // Dragged along v(b) with the left button held, the left cursor follows.
  const std::vector<double> path = {0.1e-3, 0.3e-3, 0.6e-3};
  for (size_t i = 0; i < path.size(); ++i) {
    const CPoint p{PixelX(b, path[i]), PixelY(b, va(path[i]) / 2)};
    Backend().InjectMouse(*view, i == 0 ? MouseAction::Press : MouseAction::Move, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
    EXPECT_NEAR(b.cursorX[0], path[i], 4e-6) << i;
  }
  Backend().InjectMouse(*view, MouseAction::Release, MouseButton::Left,
                        {PixelX(b, path.back()), PixelY(b, va(path.back()) / 2)}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(view->activeCurve, 1);
  EXPECT_NEAR(b.cursorX[0], path.back(), 4e-6);
}

// A stimulus N: 0 from 0, X from 1 us, Z from 2 us, 1 from 3 us. Go To Y
// "1" and "Z" take the left cursor to the stored changes to those states;
// Go To X 1.5 us to the change at or before it (X at 1 us), where the
// screen shows the cursor's line; Esc closes the sheet and the value typed
// is there at the next opening. Ctrl+L tags the cursor: "1U,X".
TEST_F(RealDisplayPlotCursors, GoToOnADigitalCurveStandsOnItsStoredChanges) {
  CopyDigitalLibrary();
  CG2DDraw* view = OpenAndRun("states.ckt",
                              "states\nU1 STIM(1,1) $G_DPWR $G_DGND N IO_STD 0NS 0 1US X 2US Z 3US 1\n"
                              "V1 a 0 SIN(0 1 1MEG)\nR1 a 0 1k\n.tran 10n 4u\n.plot tran d(N)\n.end\n",
                              0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  PlotCurve& c = *view->curves[0];
  ASSERT_TRUE(c.digital);
  auto state = [&] { return DigitalStateToChar(unsigned(c.cursorY[0])); };

  // Each row: Go To X or Y, the text typed, where the left cursor stands.
  struct Case {
    int key;
    const char* text;
    double x;
    char state;
  };
  const Case cases[] = {{'Y', "1", 3e-6, '1'}, {'Y', "Z", 2e-6, 'Z'}, {'Y', "x", 1e-6, 'X'},
                        {'X', "3.5u", 3e-6, '1'}, {'X', "1.5u", 1e-6, 'X'}};
  view->SetFocus();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(1, char(k.key)) + " " + k.text);
    steps.push_back([&](CDialog& d) {
      CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
      Type(*page, 10, k.text);
      Click(d, 105);  // Left
      PressKey(page->GetDlgItem(10), VK_ESCAPE);
    });
    Press(k.key, MOD_CONTROL | MOD_SHIFT);
    ASSERT_TRUE(steps.empty());
    EXPECT_NEAR(c.cursorX[0], k.x, 1e-12);
    EXPECT_EQ(state(), k.state);
    // Closed by Esc, the sheet keeps what was typed.
    std::string kept;
    steps.push_back([&](CDialog& d) {
      kept = dynamic_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItemText(10);
      Click(d, 23);  // Close
    });
    Press(k.key, MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(kept, k.text);
  }

  // The screen: the cursor's dotted line down the plot at 1 us.
  const int x = PixelX(c, 1e-6), h = c.plotBottom - c.plotTop;
  Screen(*view, [&](const PixelImage& shot) { return OffBackground(shot, PlotBack(*view), {x, c.plotTop}, {x, c.plotBottom}) > h / 3; },
         "line");
  PixelImage shot;
  ASSERT_TRUE(Backend().GrabScreenImage(ServerClientRect(*view), shot));
  EXPECT_GT(OffBackground(shot, PlotBack(*view), {x, c.plotTop}, {x, c.plotBottom}), h / 3);

  const size_t before = view->objects.size();
  Press('L', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), before + 1);
  const std::string text = view->TagText(*view->objects.front());
  ASSERT_NE(text.find(','), std::string::npos) << text;
  EXPECT_NEAR(ParseValue(text.substr(0, text.find(',')).c_str()), 1e-6, 1e-12) << text;
  EXPECT_EQ(text.substr(text.find(',')), ",X") << text;
}

// Go To Y of 1 V on 2 sin(2 pi 1k t), sampled every 2 us, puts the left
// cursor between two samples, at 1/12 ms. The tag Ctrl+L makes stands
// there and reads 1 V; the vertical tag between the cursors (Shift+Ctrl+V,
// the right cursor at the run's end, 0 V) reads their difference, 1 V.
TEST_F(RealDisplayPlotCursors, TagsStandWhereTheCursorsStand) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  const PlotCurve& c = *view->curves[0];
  steps.push_back([&](CDialog& d) {
    Type(*dynamic_cast<CPropertySheet&>(d).GetPage(0), 10, "1");
    Click(d, 105);  // Left
    Click(d, 23);   // Close
  });
  view->SetFocus();
  Press('Y', MOD_CONTROL | MOD_SHIFT);
  ASSERT_NEAR(c.cursorX[0], 1e-3 / 12, 2e-8);
  ASSERT_NE(c.cursorX[0], view->GetSample(c.column[0], c.cursorSample[0])) << "between two samples";
  ASSERT_NEAR(c.cursorY[1], 0.0, 1e-6);

  Press('L', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& point = *view->objects.front();
  EXPECT_DOUBLE_EQ(point.x1, c.cursorX[0]);
  EXPECT_DOUBLE_EQ(point.y1, c.cursorY[0]);
  const std::string text = view->TagText(point);
  ASSERT_NE(text.find(','), std::string::npos) << text;
  EXPECT_NEAR(ParseValue(text.substr(0, text.find(',')).c_str()), 1e-3 / 12, 1e-7) << text;
  EXPECT_NEAR(ParseValue(text.substr(text.find(',') + 1).c_str()), 1.0, 1e-3) << text;

  Press('V', MOD_CONTROL | MOD_SHIFT);
  ASSERT_EQ(view->objects.size(), 2u);
  const PlotObject& dimension = *view->objects.front();
  EXPECT_DOUBLE_EQ(dimension.y1, c.cursorY[0]);
  EXPECT_DOUBLE_EQ(dimension.y2, c.cursorY[1]);
  EXPECT_NEAR(ParseValue(view->TagText(dimension).c_str()), 1.0, 1e-3) << view->TagText(dimension);
}

// A printed plot in Cursor mode, its cursor trackers off (Ctrl+Shift+C):
// Ctrl+P, a PDF chosen in the print dialog. On the page (pdftoppm) the
// left cursor's line is black down the plot where the click put it, and
// no pixel has the colour an inverting pen leaves on the blue curve and
// frame (yellow): the right cursor, on the plot's right edge, is drawn
// there in black too.
TEST_F(RealDisplayPlotCursors, PrintedCursorsAreSolidBlack) {
  if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils are not installed";
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  const PlotCurve& c = *view->curves[0];
  view->SetFocus();
  Press(VK_F8);
  Press('C', MOD_CONTROL | MOD_SHIFT);
  ASSERT_FALSE(view->cursorTrackers);
  // The left cursor to an eighth of the plot, where the curve peaks.
  const double t = 0.25e-3;
  ClickView(*view, {PixelX(c, t), PixelY(c, 2.0)});
  ASSERT_NEAR(c.cursorX[0], t, 4e-6);
  ASSERT_DOUBLE_EQ(c.cursorX[1], 2e-3);

  const std::string pdf = ProgramFolder() + "/sine.pdf";
  steps.push_back([&](CDialog& d) {
    Click(d, kPrintPortrait);
    Type(d, kPrintFile, pdf);
    Click(d, IDOK);
  });
  Press('P', MOD_CONTROL);
  ASSERT_TRUE(steps.empty());
  ASSERT_TRUE(messages.empty()) << messages[0];
  int w = 0, h = 0;
  const std::vector<Rgb> page = RenderPage(pdf, 96, w, h);
  ASSERT_FALSE(page.empty());
  auto at = [&](int x, int y) -> const Rgb& { return page[size_t(y) * size_t(w) + size_t(x)]; };
  auto black = [](const Rgb& p) { return p.r + p.g + p.b < 120; };
  auto white = [](const Rgb& p) { return p.r + p.g + p.b > 720; };
  auto yellow = [](const Rgb& p) { return p.r > 180 && p.g > 180 && p.b < 90; };
  int yellows = 0;
  for (const Rgb& p : page) yellows += yellow(p);
  EXPECT_EQ(yellows, 0);
  // The plot's frame: the outermost columns drawn over a long run.
  std::vector<int> inked(size_t(w), 0), blacks(size_t(w), 0);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) inked[size_t(x)] += !white(at(x, y)), blacks[size_t(x)] += black(at(x, y));
  int left = 0, right = w - 1;
  while (left < w - 1 && inked[size_t(left)] < h / 4) ++left;
  while (right > 0 && inked[size_t(right)] < h / 4) --right;
  ASSERT_LT(left + 100, right);
  // The cursor: the column inside the frame with the most black.
  int cursor = left + 2;
  for (int x = left + 2; x <= right - 2; ++x)
    if (blacks[size_t(x)] > blacks[size_t(cursor)]) cursor = x;
  EXPECT_NEAR(double(cursor - left) / (right - left), 0.125, 0.01);  // 0.25 ms of 2 ms
  EXPECT_GT(blacks[size_t(cursor)], inked[size_t(left)] / 4);
  EXPECT_GT(blacks[size_t(right)], inked[size_t(right)] / 4) << "the right cursor over the frame";
}

}  // namespace
}  // namespace kv::test
