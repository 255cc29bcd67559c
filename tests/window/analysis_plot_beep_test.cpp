// The end of a run is heard: the analysis plot asks the platform for the
// system beep once each run ends (the offscreen backend counts the beeps).
#include <gtest/gtest.h>

#include "analysis_plot_fixture.h"

using namespace kv;
using namespace kv::platform;

namespace {

class PlotRunEnd : public test::AnalysisPlot {};

TEST_F(PlotRunEnd, EachRunEndsWithOneBeep) {
  ASSERT_NE(OpenDeck("rc.ckt", "rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n"
                               ".plot tran v(a)\n.end\n"),
            nullptr);
  const int before = Backend().BeepsSounded();
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Backend().BeepsSounded(), before) << "entering the analysis is silent";
  Run();
  ASSERT_GE(view->curves.size(), 1u);
  EXPECT_EQ(Backend().BeepsSounded(), before + 1);
  Run();
  EXPECT_EQ(Backend().BeepsSounded(), before + 2);
}

}  // namespace
