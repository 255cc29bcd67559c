// A schematic whose curve colours each of its stepped runs and is drawn
// dashed, read from the plot's pixels; the plot of a small window shrinks
// its font and puts a long caption on two lines.
#include <gtest/gtest.h>

#include "ui/window_tool_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "circuit/circuit_document.h"
#include "schematic_plot_fixture.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

class PlotRuns : public SchematicPlot {
 protected:
  static uint32_t Pixel(int colourIndex) {
    DrawContext colours;
    return PixelImage::FromColor(colours.ColorOf(colourIndex)) & 0xffffff;
  }
};

// V1 stepped over 1, 2 and 3 V drives R1: V(A) is flat at each value.
std::string SteppedCircuit(const std::string& waveformKeys) {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
         "YRng=4,0\r\n" +
         waveformKeys +
         "\r\n"
         "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=1\r\nSimultaneous=No\r\nStatus=On\r\nMethod=List\r\n"
         "Parameter Type=Component\r\nName=V1\r\nParam=Value\r\nFrom=1,2,3\r\n\r\n";
}

// With "Rainbow" each run after the first takes the colour of its number
// (1, 2); the first the curve's own (4). The row keeps its colour. "Dash"
// leaves gaps along each line.
TEST_F(PlotRuns, RunsInColoursOfTheirOwnAndADashedLine) {
  CG2DDraw* view = OpenAndRun("runs.cir", SteppedCircuit("Line Color=4\r\nRainbow=True\r\nPattern=Dash\r\n"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->runCount, 3);
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  const int expected[3] = {4, 1, 2};
  for (int run = 0; run < 3; ++run) {
    const int y = c.ValueToPixel(1, run + 1.0);
    int own = 0, others = 0;
    for (int x = c.plotLeft + 10; x < c.plotRight - 10; ++x) {
      const uint32_t p = image.Pixel(x, y) & 0xffffff;
      own += p == Pixel(expected[run]);
      for (int k = 0; k < 3; ++k) others += k != run && p == Pixel(expected[k]);
    }
    const int width = c.plotRight - c.plotLeft - 20;
    EXPECT_GT(own, width / 4) << run;
    EXPECT_LT(own, width * 9 / 10) << run << ": a dashed line has gaps";
    EXPECT_EQ(others, 0) << run;
  }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A circuit named by its values: in a small plot window the caption is
// wider than the view and takes two lines, split after the value past its
// middle ("R=10k"); the plot's rows get lower than a text line, so the
// font shrinks until they hold one. Made large again, both come back.
TEST_F(PlotRuns, ASmallWindowShrinksTheFontAndSplitsTheCaption) {
  CG2DDraw* view = OpenAndRun("Sallen Key low pass R=10k C=22n Q=0.7.cir", SteppedCircuit(""));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->captionLines, 1);
  ASSERT_EQ(view->workingFont.height, view->plotFont.height);
  CMDIFrame* frame = view->frame;
  ASSERT_TRUE(GetBackend()->InjectTitleButton(*frame, SC_RESTORE));
  PumpPendingMessages();
  // The view 160 by 80 below the window's tool bar (whose buttons wrap to
  // rows as wide as the window).
  frame->MoveWindow(CRect{0, 0, 160, 400}, true);
  PumpPendingMessages();
  const int bar = frame->toolBar && frame->toolBar->IsWindow() ? frame->toolBar->GetWindowRect().Height() : 0;
  frame->MoveWindow(CRect{0, 0, 160, 400 - view->GetClientRect().Height() + 80}, true);
  PumpPendingMessages();
  ASSERT_EQ(view->GetClientRect().Height(), 80);
  EXPECT_GT(bar, 2 * 22) << "the buttons in rows";
  view->UpdateWindow();
  EXPECT_EQ(view->captionLines, 2);
  EXPECT_LT(std::abs(view->workingFont.height), std::abs(view->plotFont.height));
  const PlotCurve& c = *view->curves[0];
  EXPECT_GE((c.plotBottom - c.plotTop) / std::clamp((c.plotBottom - c.plotTop + 1) / view->textHeight, 1, 5),
            view->textHeight);
  // Ink on both caption lines, above the plot.
  const int H = view->textHeight, top = H / 14;
  auto ink = [&](int line) {
    const PixelImage& image = view->BackingImage();
    int n = 0;
    for (int y = top + line * H + 1; y < top + (line + 1) * H - 1; ++y)
      for (int x = c.plotLeft; x < c.plotRight; ++x) {
        const uint32_t p = image.Pixel(x, y);
        n += ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 300;
      }
    return n;
  };
  EXPECT_GT(ink(0), 10);
  EXPECT_GT(ink(1), 10);
  EXPECT_LE(top + 2 * H, c.plotTop);

  frame->MoveWindow(CRect{0, 0, 800, 600}, true);
  PumpPendingMessages();
  view->UpdateWindow();
  EXPECT_EQ(view->captionLines, 1);
  EXPECT_EQ(view->workingFont.height, view->plotFont.height);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Two curves in one graph must agree: the second's plot type, log/linear
// axes and X expression are checked against the first's before the run's
// first point; the first that differs is reported and nothing is run.
struct GraphCase {
  const char* secondRow;
  const char* message;  // none: the curves agree
};

class CurvesOfOneGraph : public PlotRuns, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(CurvesOfOneGraph, MustAgree) {
  const GraphCase& k = GetParam();
  const std::string text = SteppedCircuit("") + "[WaveForm]\r\nAnalysis=TRANSIENT\r\n" + k.secondRow + "\r\n";
  CG2DDraw* view = OpenAndRun("graph.cir", text);
  ASSERT_NE(view, nullptr);
  if (k.message) {
    ASSERT_EQ(shown.size(), 1u) << k.message;
    EXPECT_EQ(shown[0].substr(0, shown[0].find('\n')), k.message);
    EXPECT_FALSE(view->HasPlotData());
  } else {
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_TRUE(view->HasPlotData());
  }
}

INSTANTIATE_TEST_SUITE_P(
    PlotRuns, CurvesOfOneGraph,
    ::testing::Values(
        GraphCase{"Options=LINEARX\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\n",
                  "Waveforms in the same graph must have the same log/linear option."},
        GraphCase{"Options=LINEARX,LINEARY\r\nPlt=1\r\nXExp=V(A)\r\nYExp=V(A)\r\n",
                  "Different X expressions for the same graph."},
        GraphCase{"Options=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nChart Type=Polar\r\n",
                  "Waveforms in same graph must have the same Plot Type."},
        GraphCase{"Options=LINEARX\r\nPlt=2\r\nXExp=T\r\nYExp=V(A)\r\n", nullptr}));  // a graph of its own

}  // namespace
}  // namespace kv::test
