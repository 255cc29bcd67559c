// Monte Carlo failures brought back: a divider of two toleranced resistors
// run with Report When, then File > Load MC File on its numeric output; each
// failed case opens as a copy of the circuit whose resistors point at models
// of that case's values, and runs to the same failing value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/monte_carlo_reload.h"
#include "schematic_plot_fixture.h"
#include "ui/file_dialogs.h"

namespace kv::test {
namespace {

// V1 1 V into R1 (RTOP) and R2 (RBOT) to ground; V(OUT) = R2 / (R1 + R2).
std::string Divider() {
  const std::string text = ".MODEL RTOP RES(R=1 LOT=10%)\r\n.MODEL RBOT RES(R=1 LOT=10%)";
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k"
         "\r\n\r\n[Attr]\r\nONV=16,-16,MODEL,RTOP\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=16,30\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k"
         "\r\n\r\n[Attr]\r\nONV=16,-16,MODEL,RBOT\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=22,30\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n[Wire]\r\nGrids=16,20,16,30\r\n\r\n"
         "[Flag]\r\nText=OUT\r\nGrid=16,20\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=2u\r\nNPts=3\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(OUT)\r\nXRng=2u,0\r\n"
         "YRng=1,0\r\n\r\n"
         "[Monte Carlo Options]\r\nAnalysis=TRANSIENT\r\nStatus=On\r\nDistribution=Linear\r\nNumber of Runs=30\r\n"
         "Performance=V(OUT)>0.51\r\n\r\n"
         "[Text Area]\r\nLen=" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

class MonteCarloReload : public SchematicPlot {};

TEST_F(MonteCarloReload, EachFailedCaseOpensWithItsModels) {
  CG2DDraw* view = OpenAndRun("divider.cir", Divider());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->runCount, 30);
  // The failing runs' values, from the curves.
  std::vector<double> failing;
  const PlotCurve& c = *view->curves[0];
  for (int run = 0; run < 30; ++run) {
    const double v = view->GetSample(c.column[1], c.runLast[size_t(run)]);
    if (v > 0.51) failing.push_back(v);
  }
  ASSERT_FALSE(failing.empty());
  const std::string report = view->NumericOutputPath(0);
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(AnalysisPlotView(), nullptr);

  // File > Load MC File, the report chosen. The open circuit's private copy
  // goes to the temporary folder, this test's own here.
  const std::string folder = fs::path(path_).parent_path().string();
  const fs::path temporaries = fs::path(folder) / "tmp";
  fs::create_directories(temporaries);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string oldTmpdir = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temporaries.c_str(), 1);
  FileDialogRunner old = SetFileDialogRunner([&](FileDialogSession& s) {
    s.chosen = {report};
    return int(IDOK);
  });
  Press('F', MOD_ALT);
  Press('M');
  PumpPendingMessages();
  SetFileDialogRunner(old);
  if (tmpdir) setenv("TMPDIR", oldTmpdir.c_str(), 1);
  else unsetenv("TMPDIR");
  // Nothing of it is left there.
  for (const auto& entry : fs::directory_iterator(temporaries)) ADD_FAILURE() << "left behind: " << entry.path();
  // The name and the number in eight characters.
  auto copyName = [&](size_t k) {
    const std::string digits = std::to_string(k + 1);
    return folder + "/" + std::string("divider").substr(0, 8 - digits.size()) + digits + ".CIR";
  };
  for (size_t k = 0; k < failing.size(); ++k) {
    const std::string copy = copyName(k);
    CMDIFrame* f = FindDocumentFrame(copy);
    ASSERT_NE(f, nullptr) << copy;
    auto* v = dynamic_cast<CCirDraw*>(f->view);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsModified());
    EXPECT_EQ(v->doc.analysis.monteCarlo[0].word & kMonteCarloOn, 0u);
    const std::string text = v->GetEditorText();
    EXPECT_NE(text.find(";MODEL RTOP RES(R=1 LOT=10%)"), std::string::npos) << text;
    EXPECT_NE(text.find(".MODEL RTOP_1 RES"), std::string::npos) << text;
    EXPECT_NE(text.find("V(OUT)>0.51 occurred for the following parameters:"), std::string::npos) << text;
    // The copy runs to the failing case's value (its case, by order).
    f->Activate();
    PumpPendingMessages();
    Press('1', MOD_ALT);
    CG2DDraw* run = AnalysisPlotView();
    ASSERT_NE(run, nullptr) << copy;
    Press(VK_F2);
    ASSERT_TRUE(shown.empty()) << shown[0];
    ASSERT_EQ(run->runCount, 1);
    const PlotCurve& rc = *run->curves[0];
    EXPECT_NEAR(run->GetSample(rc.column[1], rc.runLast[0]), failing[k], 1e-5) << copy;
    run->frame->SendMessage(WM_CLOSE);
    PumpPendingMessages();
  }
  EXPECT_EQ(FindDocumentFrame(copyName(failing.size())), nullptr);

  // A numeric output without failures makes no circuit.
  const std::string quiet = folder + "/quiet.TNO";
  std::ofstream(quiet) << "Temperature Linear 27\n   T V(OUT)\n 0 0.5\n";
  shown.clear();
  EXPECT_EQ(LoadMonteCarloReport(quiet), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("There were no Monte Carlo failures"), std::string::npos) << shown[0];
}

}  // namespace
}  // namespace kv::test
