// A transient run that ends early, as the user sees it: F2 on a circuit
// whose step becomes too small part way keeps the points it accepted in the
// plot, drawn, with the message at the end of the numeric output; running
// again does the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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

}  // namespace
