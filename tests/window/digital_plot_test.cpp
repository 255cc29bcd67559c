// Digital curves as a designer meets them on the plot: a stimulus driving
// 0, unknown (X), high impedance (Z) and 1 draws one box for each state
// that lasts, with the midline of Z in sight, before and after Auto Scale;
// a tag on a curve of several runs reads the run it stands on; the cursor
// table of an all-digital group reads the cursors' X under the plot and
// each curve's states beside its title.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"
#include "core/value_lists.h"

using namespace kv;
using namespace kv::platform;

namespace {

class DigitalPlot : public test::AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    // The digital I/O models and interfaces come from the shipped library.
    std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "lib" / "NOM.LIB",
                               std::filesystem::path(ProgramFolder()) / "NOM.LIB");
  }
  uint32_t Ink(const CG2DDraw& view, const PlotCurve& c) const {
    return PixelImage::FromColor(DrawContext().ColorOf(view.CurveColor(c)));
  }
};

// N is 0 from 0, X from 1 us, Z from 2 us and 1 from 3 us to the end at
// 4 us. The curve keeps the points where its state changes and the run's
// last point; each state draws across its whole span: 0 on the low line, 1
// on the high line, X a box across the band and Z the box with a line
// halfway, nothing else inside them (no edge at every time step), as run
// and again after F6.
TEST_F(DigitalPlot, EachStateDrawsOnceAcrossItsSpan) {
  CG2DDraw* view = OpenAndRun("states.ckt",
                              "states\nU1 STIM(1,1) $G_DPWR $G_DGND N IO_STD 0NS 0 1US X 2US Z 3US 1\n"
                              "V1 a 0 SIN(0 1 1MEG)\nR1 a 0 1k\n.tran 10n 4u\n.plot tran d(N)\n.end\n",
                              0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  ASSERT_TRUE(c.digital);

  struct Point {
    double x;
    char state;
  };
  const std::vector<Point> stored = {{0, '0'}, {1e-6, 'X'}, {2e-6, 'Z'}, {3e-6, '1'}, {4e-6, '1'}};
  EXPECT_EQ(c.currentSample + 1, int(stored.size()));
  for (size_t i = 0; i < stored.size() && int(i) <= c.currentSample; ++i) {
    EXPECT_NEAR(view->GetSample(c.column[0], int(i)), stored[i].x, 1e-15) << i;
    EXPECT_EQ(DigitalStateToChar(unsigned(view->GetSample(c.column[1], int(i)))), stored[i].state) << i;
  }

  // Each row: a state's span and the rows of the band it draws on.
  struct Span {
    double from, to;
    char state;
  };
  const Span spans[] = {{0, 1e-6, '0'}, {1e-6, 2e-6, 'X'}, {2e-6, 3e-6, 'Z'}, {3e-6, 4e-6, '1'}};
  for (const char* when : {"as run", "after F6"}) {
    if (std::string(when) == "after F6") {
      view->SetFocus();
      Press(VK_F6);
    }
    view->UpdateWindow();
    const PixelImage& image = view->BackingImage();
    const int low = c.levelLow, high = c.levelHigh, middle = (low + high) / 2;
    ASSERT_GT(low - high, 4) << when;
    for (const Span& s : spans) {
      std::vector<int> rows;
      switch (s.state) {
        case '0': rows = {low}; break;
        case '1': rows = {high}; break;
        case 'X': rows = {high + 1, low}; break;
        default: rows = {high + 1, middle, low}; break;
      }
      // Every column inside the span, clear of its edges.
      for (int x = test::PixelX(c, s.from) + 2; x <= test::PixelX(c, s.to) - 2; ++x)
        ASSERT_EQ(test::RowsOfColour(image, x, high - 2, low + 2, Ink(*view, c)), rows)
            << when << ": state " << s.state << " at column " << x;
    }
  }
}

// A buffer reads A through the input interface: at 27 C A is 0.45 V
// (0), at 77 C R2 has grown to 1100 ohm and A is 2.62 V (1) while V1
// pulses to 5 V from 1 us to 3 us. The left cursor taken to the second
// run (Up) and to the point where N went high there, Ctrl+L tags it: the
// tag reads 1; taken back to the first run at that time (Down), the tag
// there reads 0. On the second run again, Go To X 1.5 us takes the cursor
// to the change to 1 at or before that time, and the tag there reads 1.
TEST_F(DigitalPlot, TagReadsTheRunItStandsOn) {
  CG2DDraw* view = OpenAndRun("temps.ckt",
                              "temps\nV1 in 0 PULSE(0 5 1u 1n 1n 2u 10u)\nR1 in a 1k\nR2 a 0 100 TC=0.2\n"
                              "U1 BUF $G_DPWR $G_DGND a N DLY IO_STD\n.MODEL DLY UGATE ()\n"
                              ".temp 27 77\n.tran 10n 4u\n.plot tran d(N)\n.end\n",
                              0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->runCount, 2);
  PlotCurve& c = *view->curves[0];
  ASSERT_TRUE(c.digital);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  Press(VK_UP);
  ASSERT_EQ(view->FindRunOfSample(c.cursorSample[0], 0), 1);
  auto stateAtCursor = [&] { return DigitalStateToChar(unsigned(c.cursorY[0])); };
  for (int k = 0; k < 1000 && stateAtCursor() != '1'; ++k) Press(VK_RIGHT);
  ASSERT_EQ(stateAtCursor(), '1');
  const double x = c.cursorX[0];
  ASSERT_GT(x, 1e-6);
  ASSERT_LT(x, 1.1e-6);

  struct Case {
    int key;  // 0: the cursor stays
    int run;
    const char* state;
  };
  const Case cases[] = {{0, 1, ",1"}, {VK_DOWN, 0, ",0"}};
  for (const Case& k : cases) {
    if (k.key) Press(k.key);
    ASSERT_EQ(view->FindRunOfSample(c.cursorSample[0], 0), k.run);
    const size_t before = view->objects.size();
    Press('L', MOD_CONTROL);
    ASSERT_EQ(view->objects.size(), before + 1);
    const std::string text = view->TagText(*view->objects.front());
    ASSERT_NE(text.find(','), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(',')), k.state) << "run " << k.run << ": " << text;
  }

  Press(VK_UP);
  ASSERT_EQ(view->FindRunOfSample(c.cursorSample[0], 0), 1);
  SetModalRunner(test::DialogUser([&](CDialog& d) {
    test::TypeInto(dynamic_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItem(10), "1.5u");
    test::ClickOn(d.GetDlgItem(105));  // Left
    test::ClickOn(d.GetDlgItem(23));   // Close
  }));
  Press('X', MOD_CONTROL | MOD_SHIFT);
  SetModalRunner(CancelEach());
  ASSERT_EQ(view->FindRunOfSample(c.cursorSample[0], 0), 1);
  EXPECT_DOUBLE_EQ(c.cursorX[0], x) << "the change to 1 before 1.5 us";
  EXPECT_EQ(stateAtCursor(), '1');
  const size_t before = view->objects.size();
  Press('L', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), before + 1);
  const PlotObject& tag = *view->objects.front();
  EXPECT_DOUBLE_EQ(tag.x1, x);
  const std::string text = view->TagText(tag);
  ASSERT_NE(text.find(','), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find(',')), ",1") << text;
}

// An all-digital group in Cursor mode (F8): the cursors start at 0 and at
// the run's end (4 us); Right takes the left cursor to the next stored
// point, where N went unknown (1 us). Under the plot, under "Left",
// "Right" and "Delta", the cursors' X: 1 us, 4 us and 3 us; beside each
// title, in its band left of the plot, the states there: N X and 1, M 0
// and 1.
TEST_F(DigitalPlot, AllDigitalCursorTableReadsTheCursorsXAndTheStates) {
  CG2DDraw* view = OpenAndRun("table.ckt",
                              "table\nU1 STIM(1,1) $G_DPWR $G_DGND N IO_STD 0NS 0 1US X 2US Z 3US 1\n"
                              "U2 STIM(1,1) $G_DPWR $G_DGND M IO_STD 0NS 0 2500NS 1\n"
                              ".tran 10n 4u\n.plot tran d(N) d(M)\n.end\n",
                              0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  view->SetFocus();
  Press(VK_F8);
  Press(VK_RIGHT);
  const PlotCurve& n = *view->curves[0];
  const PlotCurve& m = *view->curves[1];
  ASSERT_EQ(n.plotGroup, m.plotGroup);

  const std::vector<std::string> xs = view->CursorXTexts(n);
  ASSERT_EQ(xs.size(), 3u);
  const double expected[3] = {1e-6, 4e-6, 3e-6};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(ParseValue(xs[size_t(k)].c_str()), expected[k], 1e-12) << k << ": " << xs[size_t(k)];
  EXPECT_EQ(view->CursorTableTexts(0), (std::vector<std::string>{"X", "1"}));
  EXPECT_EQ(view->CursorTableTexts(1), (std::vector<std::string>{"0", "1"}));

  // Read back: under the plot a line of headings, then the X title's line
  // with a value in each of the three cells (a fifth of the plot wide from
  // the plot's left plus one fifth); each title with its states in its
  // band, left of the plot.
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  const int H = view->textHeight, w = (n.plotRight - n.plotLeft) / 5;
  for (int k = 0; k < 3; ++k) {
    const int left = n.plotLeft + w + 1 + k * w;
    EXPECT_GT(test::CountDark(image, {left, n.plotBottom + H, left + w - 2, n.plotBottom + 2 * H}), 0) << "heading " << k;
    EXPECT_GT(test::CountDark(image, {left, n.xTitleY, left + w - 2, n.xTitleY + H}), 0) << "X value " << k;
  }
  for (const PlotCurve* c : {&n, &m}) {
    EXPECT_GE(c->yTitleY, c->levelHigh - H) << c->yText;
    EXPECT_LE(c->yTitleY + H, c->levelLow + H) << c->yText;
    EXPECT_LT(c->yTitleX, c->plotLeft) << c->yText;
    // The states: the cell of the right cursor, next to the plot.
    EXPECT_GT(test::CountDark(image, {c->plotLeft - w / 4, c->yTitleY, c->plotLeft - 1, c->yTitleY + H}), 0) << c->yText;
  }
}

}  // namespace
