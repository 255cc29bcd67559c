// The pieces of a Monte Carlo run: the run count read from its text, the
// Gauss population the normal draws come from, and the value a tolerance
// gives under each distribution and track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis/monte_carlo.h"
#include "circuit/analysis_records.h"
#include "platform/random.h"

namespace {

// Each row: the text typed, the runs made, the text after the read.
struct CountCase {
  const char* text;
  int runs;
  const char* after;
};

TEST(MonteCarloRuns, CountIsClampedAndTheTextRewritten) {
  const CountCase cases[] = {
      {"10", 10, "10"}, {"0", 1, "1"}, {"-5", 1, "1"}, {"50000", 30000, "30000"}, {"30000", 30000, "30000"},
      {" 25 ", 25, " 25 "}, {"abc", 1, "1"},
  };
  for (const CountCase& c : cases) {
    kv::MonteCarloOptions options;
    options.word = kv::kMonteCarloOn | kv::kDistributionGauss;
    options.runs = c.text;
    int total = -1;
    EXPECT_EQ(kv::ReadMonteCarloRunCount(options, false, &total), 0);
    EXPECT_EQ(total, c.runs) << c.text;
    EXPECT_EQ(options.runs, c.after) << c.text;
  }
  // Off: one run; stepping on: its count stands.
  kv::MonteCarloOptions off;
  off.runs = "100";
  int total = -1;
  kv::ReadMonteCarloRunCount(off, false, &total);
  EXPECT_EQ(total, 1);
  total = 7;
  off.word |= kv::kMonteCarloOn;
  kv::ReadMonteCarloRunCount(off, true, &total);
  EXPECT_EQ(total, 7);
}

// About 2000 values of a normal distribution of mean 10 and standard
// deviation 1, cut at three standard deviations: the truncated normal's
// deviation is sqrt(1 - 6 phi(3) / (2 Phi(3) - 1)) = 0.9866.
TEST(MonteCarloRuns, GaussPopulation) {
  std::vector<double> p;
  ASSERT_EQ(kv::BuildGaussPopulation(p), 0);
  EXPECT_LE(p.size(), 2002u);
  EXPECT_GT(p.size(), 1950u);
  EXPECT_NEAR(*std::min_element(p.begin(), p.end()), 7.0, 1e-9);
  EXPECT_NEAR(*std::max_element(p.begin(), p.end()), 13.0, 1e-9);
  double mean = 0, var = 0;
  for (double x : p) mean += x;
  mean /= double(p.size());
  for (double x : p) var += (x - mean) * (x - mean);
  EXPECT_NEAR(mean, 10.0, 1e-3);
  EXPECT_NEAR(std::sqrt(var / double(p.size())), 0.9866, 0.01);
}

TEST(MonteCarloRuns, ValuesOfEachDistribution) {
  kv::MonteCarloOptions options;
  options.word = kv::kMonteCarloOn | kv::kDistributionUniform;
  options.runs = "5";
  ASSERT_EQ(kv::StartMonteCarlo(options, false, true, 5), 0);
  ASSERT_TRUE(kv::GetMonteCarlo().active);
  kv::platform::SeedRandom(11);
  double lowest = 1e9, highest = -1e9;
  for (int i = 0; i < 2000; ++i) {
    const double v = kv::MonteCarloValue(100, 5, kv::kDistributionUniform, -1, true);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_GE(lowest, 95.0);
  EXPECT_LE(highest, 105.0);
  EXPECT_LT(lowest, 95.1);
  EXPECT_GT(highest, 104.9);
  for (int i = 0; i < 100; ++i) {
    const double w = kv::MonteCarloValue(100, 5, kv::kDistributionWorstCase, -1, true);
    EXPECT_TRUE(w == 95.0 || w == 105.0) << w;
    // A Gauss value never leaves nominal +- 3 tolerance / SD.
    const double g = kv::MonteCarloValue(100, 5, kv::kDistributionGauss, -1, true);
    EXPECT_LE(std::fabs(g - 100), 3 * 5 / 2.58 + 1e-9);
  }
  // A tracked tolerance reads its track's deviate: the same share of the
  // tolerance for every value on that track, until the next run's draw.
  bool rebuild = false;
  kv::DrawMonteCarloValues(0, nullptr, &rebuild);
  const double a = kv::MonteCarloValue(1, 0.1, kv::kDistributionUniform, 4, true);
  const double b = kv::MonteCarloValue(10, 2, kv::kDistributionUniform, 4, true);
  EXPECT_NEAR((a - 1) / 0.1, (b - 10) / 2, 1e-12);
  // Tolerances without a distribution take the analysis's.
  const double c = kv::MonteCarloValue(1, 0.1, 0, 4, true);
  EXPECT_DOUBLE_EQ(a, c);
  kv::EndMonteCarlo();
}

}  // namespace

#include "analysis/stepping.h"

namespace {

// A tool that runs single operating points switches stepping, Monte Carlo
// and Save/Retrieve off and gives them back as they were.
TEST(SteppingBackup, SwitchesOffAndRestores) {
  kv::CircuitAnalysisState state;
  state.steps[0][3].flags = kv::kStepOn | kv::kStepLog | kv::kStepModel;
  state.monteCarlo[0].word = kv::kMonteCarloOn | kv::kDistributionWorstCase;
  state.transient.option = 0x78 | 0x100;
  kv::SteppingBackup backup;
  backup.SaveAndDisable(state, 0);
  EXPECT_EQ(state.steps[0][3].flags, 0u);
  EXPECT_EQ(state.monteCarlo[0].word, 0u);
  EXPECT_EQ(state.transient.option, 0x78u);
  backup.Restore(state, 0);
  EXPECT_EQ(state.steps[0][3].flags, kv::kStepOn | kv::kStepLog | kv::kStepModel);
  EXPECT_EQ(state.monteCarlo[0].word, kv::kMonteCarloOn | kv::kDistributionWorstCase);
  EXPECT_EQ(state.transient.option, 0x178u);
}

}  // namespace
