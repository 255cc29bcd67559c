// A batch stopped from the keyboard: the program started on a list runs the
// first line's long analysis, and Esc pressed while it runs ends that
// analysis and the batch. The stopped run keeps what it computed: its
// numeric output holds the points it reached, in order, then the note of
// the stop; the log marks the run Failed with that note, runs nothing after
// it and ends with the totals; the program ends with status 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "core/run_state.h"
#include "platform/window_backend.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "../common/value_table.h"
#include "startup_fixture.h"

using namespace kv;
using namespace kv::platform;
namespace fs = std::filesystem;

namespace {

using kvtest::Lines;
using kvtest::Number;
using kvtest::ReadText;
using kvtest::ReadValueTable;
using kvtest::ValueTable;

// Presses Esc on the keyboard once the batch's run has reached `after` (the
// newest point's time, frequency or swept value): its message, posted
// before the program starts, comes back through the message pumps of the
// start-up and of the run's key poll, and puts itself at the back of the
// queue until then.
class EscDuringRun : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_USER) return CWnd::WindowProc(message, wParam, lParam);
    CG2DDraw* view = AnalysisPlotView();
    const PlotCurve* c = view && !view->curves.empty() ? view->curves[0].get() : nullptr;
    if (!c || c->currentSample < 0 || view->GetSample(c->column[0], c->currentSample) < after) {
      PostMessage(WM_USER);
      return 0;
    }
    if (GetBackend()->InjectKey(nullptr, VK_ESCAPE, 0, false))
      pressedAt = view->GetSample(c->column[0], c->currentSample);
    return 0;
  }
  double after = 0.0;
  double pressedAt = -1.0;
};

class BatchStop : public test::StartupFixture {
 protected:
  void TearDown() override {
    // What the batch's command line set holds for that program only.
    GetRunControl().batchMode = kBatchOff;
    test::StartupFixture::TearDown();
  }
};

// Each row: a circuit whose analysis runs long, where Esc is pressed, the
// numeric output and its header, the step between its rows and the value
// the circuit's closed form gives at a row's X.
struct StopCase {
  const char* name;
  const char* deck;
  const char* analysis;  // the list line's switches: the stopped analysis first
  double pressAfter;
  const char* output;
  const char* header;
  double step;
  std::function<double(double)> closedForm;
};

constexpr double kPi = 3.14159265358979323846;

const StopCase kStops[] = {
    // An RC low pass (1 ms) charging over 1 s in steps of at most 2 us,
    // printed every 10 us.
    {"transient",
     "rc charge\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 10u 1 0 2u\n"
     ".print tran v(out)\n.end\n",
     "/T /A", 5e-3, "long.TNO", "V(OUT)", 10e-6, [](double t) { return 1.0 - std::exp(-t / 1e-3); }},
    // The same low pass swept in 1,000,000 steps of 1 Hz.
    {"ac",
     "rc low pass\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac lin 1000000 1 1000001\n.print ac vm(out)\n.end\n",
     "/A /D", 20e3, "long.ANO", "MAG(V(OUT))", 1.0,
     [](double f) {
       const double r = f * 2 * kPi * 1e-3;
       return 1.0 / std::sqrt(1.0 + r * r);
     }},
    // A divider swept from 0 to 1000 V in steps of 1 mV.
    {"dc", "divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.dc V1 0 1000 1m\n.print dc v(out)\n.end\n", "/D",
     2.0, "long.DNO", "V(OUT)", 1e-3, [](double v) { return v / 2; }},
};

TEST_F(BatchStop, EscStopsTheRunningAnalysisWhichKeepsItsPoints) {
  for (const StopCase& c : kStops) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Install("");
    const fs::path runs = fs::path(folder_) / "runs";
    fs::create_directories(runs);
    std::ofstream(runs / "long.cir") << c.deck;
    std::ofstream(runs / "other.cir") << "divider\nV1 in 0 1\nR1 in out 1k\nR2 out 0 1k\n.dc V1 0 1 0.5\n.end\n";
    std::ofstream(runs / "runs.lst") << "long.cir " << c.analysis << "\nother.cir /D\n";

    EscDuringRun esc;
    ASSERT_TRUE(esc.CreateWindowObj("KvEscDuringRun", "", 0, CRect{0, 0, 1, 1}, nullptr, 0));
    esc.after = c.pressAfter;
    esc.PostMessage(WM_USER);
    {
      CMainApp app("@" + (runs / "runs.lst").string());
      app.checkSingleInstance = false;
      // A batch runs its list in the start-up and ends there.
      EXPECT_FALSE(app.InitInstance());
      EXPECT_EQ(GetAppState().exitCode, 2);
    }
    esc.DestroyWindow();
    ASSERT_GE(esc.pressedAt, c.pressAfter) << "Esc was never pressed";

    // The log: the header, the note of the stop and the stopped run's line
    // marked Failed; no other analysis of the line, nothing of the next
    // line; then the totals.
    const std::string log = ReadText(runs / "runs.DOC");
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 8u) << log;
    EXPECT_EQ(lines[1], "Circuit               Analog       Total   Rejected      Total        Run") << log;
    EXPECT_EQ(lines[3], "KV7 Warning " + (runs / "long.cir").string()) << log;
    const std::string note = "Run stopped by the user at ";
    ASSERT_EQ(lines[4].rfind("\t" + note, 0), 0u) << log;
    EXPECT_EQ(lines[5].rfind(std::string("long.cir           ") + c.analysis[0] + c.analysis[1], 0), 0u) << log;
    EXPECT_EQ(lines[5].substr(lines[5].size() - 7), " Failed") << log;
    EXPECT_EQ(lines[6].rfind("Total run time     ", 0), 0u) << log;
    EXPECT_EQ(lines[7].rfind("Total elapsed time ", 0), 0u) << log;
    EXPECT_FALSE(fs::exists(runs / "other.DNO"));
    const double stoppedAt = Number(lines[4].substr(1 + note.size()));
    // The note writes six digits; the stop may come in the pump that pressed the key.
    EXPECT_GE(stoppedAt, esc.pressedAt * (1 - 1e-5));

    // The numeric output: a row a step from the start up to where the run
    // stopped, each on the closed form; after them the note, last.
    const ValueTable table = ReadValueTable(ReadText(runs / c.output), c.header);
    ASSERT_GE(table.rows.size(), 10u) << ReadText(runs / c.output);
    const double first = table.rows.front()[0];
    for (size_t k = 0; k < table.rows.size(); ++k) {
      const auto& row = table.rows[k];
      ASSERT_EQ(row.size(), 2u) << k;
      ASSERT_NEAR(row[0], first + double(k) * c.step, 1e-4 * c.step + 1e-5 * std::fabs(row[0])) << k;
      EXPECT_NEAR(row[1], c.closedForm(row[0]), 2e-3) << row[0];
    }
    EXPECT_GE(table.rows.back()[0], esc.pressedAt * (1 - 1e-5) - c.step);
    EXPECT_LE(table.rows.back()[0], stoppedAt * (1 + 1e-5));
    ASSERT_EQ(table.after.size(), 2u) << ReadText(runs / c.output);
    EXPECT_EQ(table.after[1].rfind(note, 0), 0u) << table.after[1];
  }
}

}  // namespace
