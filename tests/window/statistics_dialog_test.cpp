// Help > Statistics by its key, Alt+Z: the version and memory lines alone
// with no window open; the parts of an open schematic; after a run, the
// times, nodes, equations, data points, parts by kind and the solver's
// counters of that run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/statistics_dialog.h"
#include "core/program_version.h"
#include "dialog_driver.h"
#include "engine/run_statistics.h"
#include "plot/analysis_plot_view.h"
#include "schematic_plot_fixture.h"

namespace kv::test {
namespace {

// A 2 V source on node A through 1k to ground; V(A) and I(R1) over 1 ms.
constexpr const char* kCircuit =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 2\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
    "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
    "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
    "[Flag]\r\nText=A\r\nGrid=10,20\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1m\r\nNPts=51\r\nOPT=24\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=V(A)\r\nXRng=1m,0\r\n"
    "YRng=3,0\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=2\r\nXExp=T\r\nYExp=I(R1)\r\nXRng=1m,0\r\n"
    "YRng=3m,0\r\n\r\n";

class Statistics : public SchematicPlot {
 protected:
  // The dialog opened by Alt+Z: its lines, then Close clicked.
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    bool opened = false;
    platform::SetModalRunner(DialogUser([&](platform::CDialog& d) {
      if (d.TemplateId() != kStatisticsDialog) return;
      opened = true;
      lines = d.GetDlgItem(kStatisticsList)->Items();
      ClickOn(d.GetDlgItem(23));
      EXPECT_TRUE(d.IsEnded());
    }));
    Press('Z', platform::MOD_ALT);
    EXPECT_TRUE(opened);
    return lines;
  }
  // The number after "name = " (or "name=") among the lines; -1 when absent.
  static double Value(const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& l : lines)
      if (l.rfind(name, 0) == 0) {
        const size_t eq = l.find('=', name.size());
        if (eq != std::string::npos && l.find_first_not_of(' ', name.size()) == eq)
          return std::strtod(l.c_str() + eq + 1, nullptr);
      }
    return -1;
  }
};

TEST_F(Statistics, NoWindowShowsTheProgramAlone) {
  Install("");
  app_ = std::make_unique<CMainApp>("");
  app_->checkSingleInstance = false;
  ASSERT_TRUE(app_->InitInstance());
  PumpPendingMessages();
  const std::vector<std::string> lines = Shown();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string("Version = ") + kProgramVersion);
  EXPECT_EQ(lines[1].rfind("Executable date = ", 0), 0u);
  EXPECT_GT(Value(lines, "RAM memory installed"), 1.0);  // megabytes
  EXPECT_NE(lines[2].find(" MEG"), std::string::npos);
}

TEST_F(Statistics, TheLastRunAndItsParts) {
  CG2DDraw* view = OpenAndRun("divider.cir", kCircuit);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  const std::vector<std::string> lines = Shown();
  EXPECT_GE(Value(lines, "Setup Time"), 0.0);
  EXPECT_GE(Value(lines, "Run Time"), 0.0);
  // One node, A; the source's branch current is the second equation.
  EXPECT_EQ(Value(lines, "Analog Nodes"), 1);
  EXPECT_EQ(Value(lines, "Digital Nodes"), 0);
  EXPECT_EQ(Value(lines, "Number of Equations"), 2);
  // Both curves hold the run's points: at least the 51 printed ones.
  const double perWave = Value(lines, "Analog Data Points Per Waveform");
  EXPECT_GE(perWave, 51);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "V(A) = " + std::to_string(int(perWave)) + " Data Pts"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "I(R1) = " + std::to_string(int(perWave)) + " Data Pts"),
            lines.end());
  EXPECT_EQ(Value(lines, "Total Data Points"), 2 * perWave);
  // The grounds are no components.
  EXPECT_EQ(Value(lines, "Components"), 2);
  EXPECT_EQ(Value(lines, "Resistor"), 1);
  // A linear circuit: every solution converges at the first or second
  // iteration, and none is thrown away without a reason.
  const double solutions = Value(lines, "Total Solutions");
  EXPECT_GE(solutions, perWave - 1);
  EXPECT_GE(Value(lines, "Total Iterations"), solutions);
  EXPECT_GE(Value(lines, "Rejected Solutions"), 0);

  // A second run starts its counters again.
  const double iterations = Value(lines, "Total Iterations");
  view->OnRun();
  PumpPendingMessages();
  EXPECT_EQ(Value(Shown(), "Total Iterations"), iterations);
}

}  // namespace
}  // namespace kv::test
