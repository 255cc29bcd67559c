// Thinning the stored curves of a finished run to every N-th sample: the
// ends of every run stay, and the shared X column stays in step with the
// curves.
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace {

struct Reduced {
  int n = 1;
  std::vector<std::vector<double>> x, y;  // per run, after the reduction
  std::vector<std::vector<double>> xBefore, yBefore;
  int lastIndex = -1;
};

void ReduceAndCopy(kv::CG2DDraw& view, kv::NetlistCircuit&, void* context) {
  auto* r = static_cast<Reduced*>(context);
  auto copy = [&](std::vector<std::vector<double>>& xs, std::vector<std::vector<double>>& ys) {
    const kv::PlotCurve& c = *view.curves[0];
    for (int run = 0; run < view.runCount; ++run) {
      xs.emplace_back();
      ys.emplace_back();
      for (int i = c.runFirst[size_t(run)]; i <= c.runLast[size_t(run)]; ++i) {
        xs.back().push_back(view.GetSample(0, i));
        ys.back().push_back(view.GetSample(c.column[1], i));
      }
    }
  };
  copy(r->xBefore, r->yBefore);
  view.ReduceDataPoints(r->n);
  copy(r->x, r->y);
  r->lastIndex = view.curves[0]->currentSample;
}

Reduced RunAndReduce(const std::string& deck, int n) {
  kv::test::TempFolder folder;
  folder.Write("deck.cir", deck);
  Reduced r;
  r.n = n;
  kv::HeadlessRunOptions options;
  options.analysis = kv::kAnalysisDc;
  options.inspect = &ReduceAndCopy;
  options.context = &r;
  EXPECT_EQ(kv::RunCircuitFile(folder.File("deck.cir"), options), 0);
  return r;
}

// Samples 0..10 of one run, every third kept: 0, 3, 6, 9 and the run's last.
TEST(DataReduction, KeepsEveryNthSampleAndTheRunsEnds) {
  const auto r = RunAndReduce("divider\nV1 in 0 0\nR1 in a 1k\nR2 a 0 1k\n.dc V1 0 10 1\n.plot dc v(a)\n.end\n", 3);
  ASSERT_EQ(r.x.size(), 1u);
  EXPECT_EQ(r.x[0], (std::vector<double>{0, 3, 6, 9, 10}));
  ASSERT_EQ(r.y[0].size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(r.y[0][i], r.x[0][i] / 2, 1e-9);
  EXPECT_EQ(r.lastIndex, 4);
}

// Three runs (the values of variable 2): each keeps its first and last
// sample, and the X column still pairs each value with its own sweep value.
TEST(DataReduction, EveryRunKeepsItsBoundaries) {
  const auto r = RunAndReduce(
      "nested\nV1 in 0 0\nV2 b 0 0\nR1 in a 1k\nR2 a b 1k\n.dc V1 0 10 1 V2 0 2 1\n.plot dc v(a)\n.end\n", 4);
  ASSERT_EQ(r.x.size(), 3u);
  for (size_t run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_FALSE(r.x[run].empty());
    EXPECT_EQ(r.x[run].front(), r.xBefore[run].front());
    EXPECT_EQ(r.x[run].back(), r.xBefore[run].back());
    EXPECT_EQ(r.y[run].front(), r.yBefore[run].front());
    EXPECT_EQ(r.y[run].back(), r.yBefore[run].back());
    // V(a) = (V1 + V2) / 2 at every kept sample.
    for (size_t i = 0; i < r.x[run].size(); ++i) EXPECT_NEAR(r.y[run][i], (r.x[run][i] + double(run)) / 2, 1e-9);
  }
}

// A curve with at most twice as many samples as runs is left as it is; N of
// 1 removes nothing.
TEST(DataReduction, ShortCurvesAndNOfOneStay) {
  const auto shortRun = RunAndReduce("two\nV1 in 0 0\nR1 in a 1k\nR2 a 0 1k\n.dc V1 LIST 0 1\n.plot dc v(a)\n.end\n", 2);
  EXPECT_EQ(shortRun.x, shortRun.xBefore);
  const auto one = RunAndReduce("divider\nV1 in 0 0\nR1 in a 1k\nR2 a 0 1k\n.dc V1 0 10 1\n.plot dc v(a)\n.end\n", 1);
  EXPECT_EQ(one.x, one.xBefore);
}

}  // namespace
