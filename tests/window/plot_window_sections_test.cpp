// The performance plots and histograms a circuit file keeps: a schematic
// whose V1 steps over 1, 2 and 3 V, with a "Performance" section and its
// curve and a "Monte Carlo" section, opened and run. Each window opens
// with what its keys say, the performance curve measured on the runs;
// leaving the analysis writes them back and entering it again brings back
// the same windows.
#include <gtest/gtest.h>

#include <string>

#include "circuit/circuit_document.h"
#include "plot/histogram_window.h"
#include "plot/performance_window.h"
#include "dialog_driver.h"
#include "schematic_plot_fixture.h"
#include "ui/ui_state.h"
#include "ui/plot_window_list.h"

namespace kv::test {
namespace {

std::string Circuit() {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
         "[Monte Carlo]\r\nAnalysis=TRANSIENT\r\nTitle=Spread\r\nAutoTitle=No\r\nBackGroundColor=14\r\n"
         "Fore Color=2\r\nShadow Color=5\r\nIntervals=7\r\nFormat=4\r\nPMExpression=Y_Level(V(A),1,1,0.5m)\r\n\r\n"
         "[Performance]\r\nAnalysis=TRANSIENT\r\nTitle=Level of A\r\nAutoTitle=No\r\nGrid Color=3\r\n"
         "Grid Pattern=Dash\r\nSame Y Scales=Yes\r\n\r\n"
         "[Tools]\r\nPos=Top\r\n\r\n"
         "[Performance WaveForm]\r\nPMExpression=Y_Level(V(A),1,1,0.5m)\r\nXData=1000\r\nLine Color=4\r\n"
         "Text Color=5\r\nLWdth=2\r\nPattern=Dot\r\nPlotNum=1\r\nAliasID=7\r\nEnable=0\r\nAuto Scale X=No\r\n"
         "Range Min X=0.5\r\nRange Max X=3.5\r\nAuto Scale Y=Yes\r\nVFmtY=5\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
         "YRng=4,0\r\n\r\n"
         "[Stepping]\r\nAnalysis=TRANSIENT\r\nIndex=1\r\nSimultaneous=No\r\nStatus=On\r\nMethod=List\r\n"
         "Parameter Type=Component\r\nName=V1\r\nParam=Value\r\nFrom=1,2,3\r\n\r\n";
}

class PlotWindowSections : public SchematicPlot {
 protected:
  // What the windows hold, as one text to compare.
  static std::string Windows() {
    std::string s;
    for (CPMFrame* f : PerformanceWindows()) {
      const CPMDraw& v = *f->View();
      s += "P " + v.title + " " + std::to_string(v.autoTitle) + " grid " + std::to_string(v.gridColor) + " " +
           std::to_string(v.gridPattern) + " sameY " + std::to_string(v.sameYScales) + " shown " +
           std::to_string(PlotWindowShown(*f)) + "\n";
      for (const PerfPlotDef& d : v.defs)
        s += "  " + d.request.expression + " x " + std::to_string(d.request.xAxisParam) + " colours " +
             std::to_string(d.lineColour) + "," + std::to_string(d.textColour) + " width " + std::to_string(d.lineWidth) +
             " pattern " + std::to_string(d.linePattern) + " group " + std::to_string(d.plotNum) + " id " +
             std::to_string(d.aliasId) + " hidden " + std::to_string(d.hidden) + " auto " +
             std::to_string(d.autoScale[0]) + std::to_string(d.autoScale[1]) + " x/10 " + std::to_string(int(d.rangeMin[0] * 10)) +
             ".." + std::to_string(int(d.rangeMax[0] * 10)) + " vfmt " + d.valueFormat[1].text + "\n";
    }
    for (CMCFrame* f : HistogramWindows()) {
      const CMCDraw& v = *f->View();
      s += "H " + v.title + " " + std::to_string(v.autoTitle) + " " + v.request.expression + " back " +
           std::to_string(v.graphBackColor) + " bars " + std::to_string(v.barFrontColor) + "," +
           std::to_string(v.barSideColor) + " intervals " + std::to_string(v.intervals) + " format " +
           v.valueFormat.text + " shown " + std::to_string(PlotWindowShown(*f)) + "\n";
    }
    return s;
  }
};

TEST_F(PlotWindowSections, WindowsComeBackFromTheFileAndGoBackToIt) {
  CG2DDraw* view = OpenAndRun("kept.cir", Circuit());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->runCount, 3);
  const std::string expected =
      "P Level of A 0 grid 3 1 sameY 1 shown 1\n"
      "  Y_Level(V(A),1,1,0.5m) x 1000 colours 4,5 width 2 pattern 2 group 1 id 7 hidden 0 auto 01 x/10 5..35"
      " vfmt 5\n"
      "H Spread 0 Y_Level(V(A),1,1,0.5m) back 14 bars 2,5 intervals 7 format 4 shown 1\n";
  EXPECT_EQ(Windows(), expected);
  // The performance curve is measured on the three runs: V(A) = V1.
  ASSERT_EQ(PerformanceWindows().size(), 1u);
  CPMDraw& perf = *PerformanceWindows()[0]->View();
  ASSERT_EQ(perf.curves.size(), 1u);
  const PlotCurve& c = *perf.curves[0];
  ASSERT_EQ(c.runLast[0] - c.runFirst[0], 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(perf.GetSample(c.column[0], c.runFirst[0] + i), i + 1.0);
    EXPECT_NEAR(perf.GetSample(c.column[1], c.runFirst[0] + i), i + 1.0, 1e-9);
  }

  // A title typed in the window's sheet reaches the circuit's section at OK.
  CircuitDocument* doc = SchematicOfDocument(dynamic_cast<CCTDraw*>(GetUiState().analysis.docView));
  ASSERT_NE(doc, nullptr);
  SetModalRunner(DialogUser([&](CDialog& d) {
    auto& sheet = static_cast<CPropertySheet&>(d);
    while (sheet.GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    TypeInto(sheet.GetPage(0)->GetDlgItem(20300), "Level");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  perf.SendMessage(WM_COMMAND, kCmdProperties);
  PumpPendingMessages();
  std::string kept;
  for (const RawSection& sec : doc->raw[kSlotPlotWindows])
    if (sec.name == "Performance")
      for (const auto& [k, v] : sec.keys)
        if (k == "Title") kept = v;
  EXPECT_EQ(kept, "Level");

  // Leaving the analysis keeps them in the circuit; entering it again
  // brings the same windows back.
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_TRUE(PerformanceWindows().empty());
  Press('1', MOD_ALT);
  ASSERT_NE(AnalysisPlotView(), nullptr);
  std::string again = expected;
  again.replace(again.find("Level of A"), 10, "Level");
  EXPECT_EQ(Windows(), again);
}

// An older file keeps the call in its parts: "Function", "Expression",
// "Boolean" (left out when empty: the condition 1) and "Arg n", in any
// order. The windows measure the same call.
TEST_F(PlotWindowSections, OlderFilesKeepTheCallInItsParts) {
  std::string text = Circuit();
  text.replace(text.find("Version=7.00"), 12, "Version=6.00");
  const std::string call = "PMExpression=Y_Level(V(A),1,1,0.5m)\r\n";
  const char* parts[2] = {"Function=Y_Level\r\nExpression=V(A)\r\nArg 1=0.5m\r\nArg 0=1\r\n",
                          "Function=Y_Level\r\nExpression=V(A)\r\nBoolean=1\r\nArg 0=1\r\nArg 1=0.5m\r\n"};
  for (const char* p : parts) text.replace(text.find(call), call.size(), p);
  CG2DDraw* view = OpenAndRun("old.cir", text);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(HistogramWindows().size(), 1u);
  EXPECT_EQ(HistogramWindows()[0]->View()->request.expression, "Y_Level(V(A),1,1,0.5m)");
  EXPECT_EQ(HistogramWindows()[0]->View()->values.size(), 0u);  // no Monte Carlo cases run
  ASSERT_EQ(PerformanceWindows().size(), 1u);
  CPMDraw& perf = *PerformanceWindows()[0]->View();
  ASSERT_EQ(perf.defs.size(), 1u);
  EXPECT_EQ(perf.defs[0].request.expression, "Y_Level(V(A),1,1,0.5m)");
  ASSERT_EQ(perf.curves.size(), 1u);
  const PlotCurve& c = *perf.curves[0];
  ASSERT_EQ(c.runLast[0] - c.runFirst[0], 2);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(perf.GetSample(c.column[1], c.runFirst[0] + i), i + 1.0, 1e-9);
}

// A histogram whose file asks for a count of intervals the window does not
// take (hand edited: 500, 1, 0) keeps its 11: eleven bars with every value
// of the Monte Carlo cases, and 11 in the Intervals edit. (500 once drew
// bars from beyond the 200 counted, their shares in the billions.)
class HistogramIntervals : public SchematicPlot, public testing::WithParamInterface<const char*> {};

TEST_P(HistogramIntervals, OutOfRangeAreNotTaken) {
  // V1 1 V over R1 (toleranced) and R2: V(OUT) = R2 / (R1 + R2).
  const std::string text = ".MODEL RTOP RES(R=1 LOT=20%)";
  const std::string count = GetParam();
  const std::string file =
      "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
      "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
      "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
      "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k"
      "\r\n\r\n[Attr]\r\nONV=16,-16,MODEL,RTOP\r\n\r\n"
      "[Comp]\r\nName=Resistor\r\nGrid=16,30\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k"
      "\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=22,30\r\n\r\n"
      "[Wire]\r\nGrids=10,10,10,20\r\n\r\n[Wire]\r\nGrids=16,20,16,30\r\n\r\n"
      "[Flag]\r\nText=OUT\r\nGrid=16,20\r\n\r\n"
      "[Monte Carlo]\r\nAnalysis=TRANSIENT\r\nIntervals=" + count + "\r\nPMExpression=Y_Level(V(OUT),1,1,1u)\r\n\r\n"
      "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=2u\r\nNPts=3\r\n\r\n"
      "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(OUT)\r\nXRng=2u,0\r\n"
      "YRng=1,0\r\n\r\n"
      "[Monte Carlo Options]\r\nAnalysis=TRANSIENT\r\nStatus=On\r\nDistribution=Linear\r\nNumber of Runs=40\r\n\r\n"
      "[Text Area]\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
  CG2DDraw* view = OpenAndRun("intervals.cir", file);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->runCount, 40);
  ASSERT_EQ(HistogramWindows().size(), 1u);
  CMCFrame& frame = *HistogramWindows()[0];
  CMCDraw& v = *frame.View();
  v.InvalidateAll();
  v.UpdateWindow();
  PumpPendingMessages();
  ASSERT_EQ(v.values.size(), 40u);
  EXPECT_EQ(v.intervals, 11) << count;
  EXPECT_EQ(frame.Control(kHistogramIntervals)->GetWindowText(), "11") << count;
  EXPECT_EQ(v.bins.intervals, 11) << count;
  EXPECT_EQ(frame.Control(kHistogramPercent)->GetWindowText(), "Percent displayed 100.00") << count;
}
INSTANTIATE_TEST_SUITE_P(Counts, HistogramIntervals, testing::Values("500", "1", "0"));

}  // namespace
}  // namespace kv::test
