// Runs that end early, as the user sees them: F2 on a circuit whose
// transient step becomes too small part way, or whose AC or DC sweep meets
// a point without a solution, keeps the points it computed in the plot,
// drawn, with the message at the end of the numeric output; running again
// does the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "plot/analysis_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::AnalysisPlot;

// A GaAsFET inverter at a tolerance its switching cannot meet: the run
// ends with its step too small at the first edge of the supply (about
// 110 ns of 1 us), after some two thousand points.
const char kTooTightDeck[] =
    "gaas inverter\n.options reltol=1e-12\n"
    ".model GF GASFET(LEVEL=2 VTO=-1 ALPHA=3 BETA=30m B=0.3 LAMBDA=0.08 IS=1e-14 N=1 RD=4 RS=4 CGS=0.5p "
    "CGD=0.1p VBI=0.8 VDELTA=0.2 VMAX=0.5)\n"
    "VD dd 0 PULSE(0 3 100n 10n 10n 200n 400n)\nVG g 0 DC -0.3\nRD dd d 20\nZ1 d g 0 GF 1.5\n"
    ".tran 10n 1u 0 10n\n.plot tran v(d)\n.print tran v(d)\n.end\n";

constexpr char kTooSmall[] = "Internal time step too small in transient analysis.";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(AnalysisPlot, RunThatEndsEarlyKeepsItsPointsInThePlot) {
  ASSERT_NE(OpenDeck("tight.ckt", kTooTightDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  for (int round = 0; round < 2; ++round) {
    messages.clear();
    Run();
    PumpPendingMessages();
    SCOPED_TRACE(round);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find(kTooSmall), std::string::npos) << messages.back();
    EXPECT_EQ(AnalysisPlotView(), view);
    ASSERT_EQ(view->curves.size(), 1u);
    const PlotCurve& c = *view->curves[0];
    // The accepted points, from 0 to where the run ended.
    ASSERT_GE(c.currentSample, 100);
    std::vector<double> ts, vs;
    for (int i = 0; i <= c.currentSample; ++i) {
      ts.push_back(view->GetSample(c.column[0], i));
      vs.push_back(view->GetSample(c.column[1], i));
    }
    EXPECT_EQ(ts.front(), 0.0);
    EXPECT_GT(ts.back(), 100e-9);
    EXPECT_LT(ts.back(), 0.99e-6);
    EXPECT_TRUE(std::is_sorted(ts.begin(), ts.end()));
    // Drawn where they lie, up to the last one.
    view->UpdateWindow();
    std::vector<double> at = {ts[ts.size() / 3], ts[2 * ts.size() / 3], ts.back()};
    test::ExpectCurveAt(*view, c, at, [&](double t) {
      const size_t k = size_t(std::lower_bound(ts.begin(), ts.end(), t) - ts.begin());
      return vs[std::min(k, vs.size() - 1)];
    });
    // The numeric output holds the table up to that point, then the message.
    const std::string output = ReadAll(view->NumericOutputPath(0));
    const size_t table = output.find("V(D)");
    const size_t message = output.rfind(kTooSmall);
    ASSERT_NE(table, std::string::npos) << output;
    ASSERT_NE(message, std::string::npos) << output;
    EXPECT_GT(message, table);
  }
}

// An ideal LC tank (1 H, 0.25 F) fed by a current source has no solution
// at its resonance, 2 rad/s, the seventh frequency of its sweep from
// 0.5 rad/s in steps of 0.25 rad/s; a divider whose negative conductance
// (a swept parameter, in mS) cancels its lower resistor at the third value.
struct SweepCase {
  const char* name;
  const char* file;
  const char* deck;
  int analysis;
  const char* header;      // the table's value column
  std::vector<double> xs;  // the points solved before the failure
  std::function<double(double)> closedForm;
};

constexpr double kF1 = 0.15915494309189535;  // 1 rad/s in Hz

const SweepCase kSweeps[] = {
    {"ac", "tank.ckt",
     "lc tank\nI1 0 x AC 1\nC1 x 0 0.25\nL1 x 0 1\n.ac lin 8 0.07957747154594767 0.3978873577297384\n"
     ".plot ac vm(x)\n.print ac vm(x)\n.end\n",
     1, "MAG(V(X))", {0.5 * kF1, 0.75 * kF1, kF1, 1.25 * kF1, 1.5 * kF1, 1.75 * kF1},
     [](double f) {
       const double w = f / kF1;
       return 1.0 / std::fabs(0.25 * w - 1.0 / w);
     }},
    {"dc", "cancel.ckt",
     "negative conductance\n.param g=0\nV1 in 0 1\nR1 in a 1k\nR2 a 0 1k\nG1 a 0 a 0 {-g}\n"
     ".dc PARAM g 0 3m 1m\n.plot dc v(a)\n.print dc v(a)\n.end\n",
     2, "V(A)", {0.0, 1e-3}, [](double g) { return 1.0 / (2.0 - 1e3 * g); }},
};

TEST_F(AnalysisPlot, SweepThatFailsPartWayKeepsItsPointsInThePlot) {
  for (const SweepCase& c : kSweeps) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(OpenDeck(c.file, c.deck), nullptr);
    CG2DDraw* view = Enter(c.analysis);
    ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      messages.clear();
      Run();
      PumpPendingMessages();
      ASSERT_FALSE(messages.empty());
      EXPECT_NE(messages.back().find("Matrix is singular."), std::string::npos) << messages.back();
      EXPECT_EQ(AnalysisPlotView(), view);
      // The points solved, in order, on the closed form.
      ASSERT_EQ(view->curves.size(), 1u);
      const PlotCurve& curve = *view->curves[0];
      ASSERT_EQ(curve.currentSample + 1, int(c.xs.size()));
      for (int i = 0; i <= curve.currentSample; ++i) {
        EXPECT_NEAR(view->GetSample(curve.column[0], i), c.xs[size_t(i)], 1e-12) << i;
        EXPECT_NEAR(view->GetSample(curve.column[1], i), c.closedForm(c.xs[size_t(i)]), 1e-9) << i;
      }
      // Drawn where they lie.
      view->UpdateWindow();
      test::ExpectCurveAt(*view, curve, {c.xs[c.xs.size() / 2], c.xs.back()}, c.closedForm);
      // The numeric output: the table of those points, then the message.
      const std::string output = ReadAll(view->NumericOutputPath(c.analysis));
      const size_t table = output.find(c.header);
      const size_t message = output.rfind("Matrix is singular.");
      ASSERT_NE(table, std::string::npos) << output;
      ASSERT_NE(message, std::string::npos) << output;
      EXPECT_GT(message, table);
    }
    LeaveAnalysisMode();
  }
}

// A circuit's .OPTIONS hold for its own runs only: a circuit opened and run
// after it takes as many points as it did before, whether the circuit with
// the options ran to its end or failed (a tolerance of 1e-12 had held for
// every circuit run after it, until the program ended).
TEST_F(AnalysisPlot, ACircuitsOptionsDoNotHoldForTheNextCircuit) {
  const std::string rc = "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 1m 0 0.1m UIC\n.plot tran v(out)\n.end\n";
  int opened = 0;
  auto points = [&](const std::string& deck) {
    CG2DDraw* view = OpenAndRun("deck" + std::to_string(++opened) + ".ckt", deck, 0);
    const int n = view && !view->curves.empty() ? view->curves[0]->currentSample + 1 : -1;
    LeaveAnalysisMode();
    return n;
  };
  const int fresh = points(rc);
  ASSERT_GT(fresh, 5);
  EXPECT_GT(points("rc\n.options reltol=1e-12" + rc.substr(2)), 10 * fresh);
  EXPECT_EQ(points(rc), fresh);
  EXPECT_GT(points(kTooTightDeck), 100);
  EXPECT_EQ(points(rc), fresh);
}

}  // namespace
