// What a circuit file keeps of its analysis plot window: a title of the
// user's own, the grid's colour, width and line style, the data point
// reduction and the Same Y Scales switch are taken by the plot window when
// the circuit enters the analysis, and what the window changed is saved
// with the circuit (Ctrl+S after the window closed) and taken again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pixel_image.h"
#include "plot/analysis_plot_view.h"
#include "schematic_plot_fixture.h"
#include "ui/draw_context.h"

namespace kv::test {
namespace {

// A 2 V source on node A, V(A) over 1 ms with both grids on.
std::string KeysCircuit(const std::string& plotKeys) {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 2\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n" +
         plotKeys +
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\nOPT=24\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
         "YRng=3,0\r\n\r\n";
}

class PlotWindowKeys : public SchematicPlot {
 protected:
  // The widths of the vertical grid lines inside the first curve's plot:
  // runs of adjacent columns whose pixels are the colour nearly from top
  // to bottom (a dotted line covers only every other pixel).
  static std::vector<int> SolidColumnRuns(CG2DDraw& view, int colour) {
    const PlotCurve& c = *view.curves[0];
    DrawContext colours;
    const uint32_t ink = platform::PixelImage::FromColor(colours.ColorOf(colour)) & 0xffffff;
    std::vector<int> runs;
    int run = 0;
    for (int x = c.plotLeft + 2; x < c.plotRight - 1; ++x) {
      int n = 0, rows = 0;
      for (int y = c.plotTop + 2; y < c.plotBottom - 1; ++y, ++rows)
        n += (view.BackingImage().Pixel(x, y) & 0xffffff) == ink;
      if (n * 20 >= rows * 19) {
        ++run;
      } else if (run) {
        runs.push_back(run);
        run = 0;
      }
    }
    return runs;
  }
};

TEST_F(PlotWindowKeys, TakenFromTheCircuitAndSavedWithIt) {
  CG2DDraw* view = OpenAndRun(
      "keys.cir", KeysCircuit("[TRANSIENT]\r\nTitle=Supply ramp\r\nAutoTitle=No\r\nGrid Weight=3\r\nGrid Pattern=Solid\r\n\r\n"
                              "[Analysis]\r\nAnalysis Grid Color=12\r\nT.Reduce_Display=2\r\n\r\n"));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->UpdateWindow();
  EXPECT_EQ(view->CaptionText(), "Supply ramp");
  EXPECT_EQ(view->displayEvery[0], 2);
  // Solid grid lines three pixels wide in the file's colour.
  const std::vector<int> runs = SolidColumnRuns(*view, 12);
  ASSERT_GE(runs.size(), 3u);
  for (int width : runs) EXPECT_EQ(width, 3);

  // Scope > Same Y Scales (six below "&Tokens"), then out of the analysis
  // and saved.
  view->SetFocus();
  Press('S', MOD_ALT);
  for (int key : std::vector<int>{'T', VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) Press(key);
  ASSERT_TRUE(view->sameYScales);
  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  Press('S', MOD_CONTROL);
  const std::string saved = ReadFile(path_);
  for (const char* line : {"\r\n[TRANSIENT]\r\nTitle=Supply ramp\r\nAutoTitle=No\r\nGrid Weight=3\r\nGrid Pattern=Solid\r\n",
                           "\r\n[AC]\r\nAutoTitle=Yes\r\nGrid Weight=1\r\nGrid Pattern=Dot\r\n",
                           "\r\nAnalysis Grid Color=12\r\n", "\r\nSame Y Scales=Yes\r\n", "\r\nT.Reduce_Display=2\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;

  // Opened again, the window starts from what was saved.
  CMDIFrame* frame = FindDocumentFrame(path_);
  ASSERT_NE(frame, nullptr);
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_NE(OpenFileByKind(path_, kDocCircuit), nullptr);
  PumpPendingMessages();
  Press('1', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->sameYScales);
  EXPECT_EQ(view->displayEvery[0], 2);
  Press(VK_F2);
  view->UpdateWindow();
  EXPECT_EQ(view->CaptionText(), "Supply ramp");
  for (int width : SolidColumnRuns(*view, 12)) EXPECT_EQ(width, 3);
}

// A circuit without the plot window's keys plots as before: the automatic
// caption and dotted grid lines one pixel wide.
TEST_F(PlotWindowKeys, DefaultsWithoutKeys) {
  CG2DDraw* view = OpenAndRun("plain.cir", KeysCircuit(""));
  ASSERT_NE(view, nullptr);
  view->UpdateWindow();
  EXPECT_EQ(view->CaptionText().rfind("plain.cir", 0), 0u) << view->CaptionText();
  EXPECT_TRUE(SolidColumnRuns(*view, view->gridColor).empty());
}

}  // namespace
}  // namespace kv::test
