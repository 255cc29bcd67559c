// Digital curves as a designer meets them on the plot: a stimulus driving
// 0, unknown (X), high impedance (Z) and 1 draws one box for each state
// that lasts, with the midline of Z in sight, before and after Auto Scale;
// a tag on a curve of several runs reads the run it stands on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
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
// there reads 0.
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
}

}  // namespace
