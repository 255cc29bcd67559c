// Monte Carlo runs of designer's circuits, with the options as the Monte
// Carlo Options dialog leaves them: the spread of an RC low-pass's corner
// against the propagation of its parts' distributions, worked out here by
// integration; the same seed giving the same runs; LOT and DEV tolerances
// and their tracks correlating the parts as they should; worst case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "platform/random.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;
using kvtest::RunResult;

// The options the dialog sets: On, a distribution, the number of runs.
template <int Analysis, int Distribution, int Runs>
void MonteCarloOn(kv::CircuitAnalysisState& state) {
  state.monteCarlo[Analysis].word = kv::kMonteCarloOn | Distribution;
  state.monteCarlo[Analysis].runs = std::to_string(Runs);
}

const char kLowPass[] =
    "rc low-pass\n"
    "V1 in 0 AC 1\n"
    "R1 in out RMOD 1k\n"
    "C1 out 0 CMOD 1u\n"
    ".MODEL RMOD RES(R=1 LOT=5%)\n"
    ".MODEL CMOD CAP(C=1 LOT=5%)\n"
    ".ac lin 241 110 230\n"
    ".plot ac vm(out)\n"
    ".end\n";

// The frequency of each run where |V(out)| falls to 1/sqrt(2), by linear
// interpolation between the sweep's points.
std::vector<double> Corners(const RunResult& r) {
  std::vector<double> corners;
  const double level = 1 / std::sqrt(2.0);
  for (size_t run = 0; run < r.curves.at(0).runX.size(); ++run) {
    const auto& f = r.X(0, run);
    const auto& v = r.Y(0, run);
    for (size_t i = 1; i < f.size(); ++i)
      if (v[i - 1] >= level && v[i] < level) {
        corners.push_back(f[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (f[i] - f[i - 1]));
        break;
      }
  }
  return corners;
}

double Mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }
double StdDev(const std::vector<double>& v) {
  const double m = Mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / double(v.size()));
}

// E[g(x)] over a density on [a, b] by Simpson's rule.
double Expect(const std::function<double(double)>& g, const std::function<double(double)>& density, double a, double b) {
  const int n = 4000;
  const double h = (b - a) / n;
  double sum = 0, norm = 0;
  for (int i = 0; i <= n; ++i) {
    const double x = a + i * h, w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
    sum += w * g(x) * density(x);
    norm += w * density(x);
  }
  return sum / norm;
}

struct Propagated {
  double mean, sd;
};

// The corner f0 / (r c) with r and c independent and distributed alike:
// E[f] = f0 E[1/r]^2, E[f^2] = f0^2 E[1/r^2]^2.
Propagated Propagate(const std::function<double(double)>& density, double a, double b) {
  const double f0 = 1 / (2 * M_PI * 1e3 * 1e-6);
  const double m1 = Expect([](double r) { return 1 / r; }, density, a, b);
  const double m2 = Expect([](double r) { return 1 / (r * r); }, density, a, b);
  return {f0 * m1 * m1, f0 * std::sqrt(m2 * m2 - m1 * m1 * m1 * m1)};
}

void ExpectWithinSamplingError(const std::vector<double>& corners, const Propagated& p) {
  ASSERT_EQ(corners.size(), 500u);
  const double n = double(corners.size());
  EXPECT_NEAR(Mean(corners), p.mean, 3 * p.sd / std::sqrt(n)) << "sd " << p.sd;
  EXPECT_NEAR(StdDev(corners), p.sd, 3 * p.sd / std::sqrt(2 * n));
}

// Uniform: each part within 5 % of its value, flat.
TEST(MonteCarlo, UniformCornerSpreadAgreesWithPropagation) {
  kv::platform::SeedRandom(20240611);
  const RunResult r = RunDeck(kLowPass, 1, "deck.cir", &MonteCarloOn<1, kv::kDistributionUniform, 500>);
  ASSERT_EQ(r.code, 0) << r.messages;
  ExpectWithinSamplingError(Corners(r), Propagate([](double) { return 1.0; }, 0.95, 1.05));
}

// Gauss: 5 % is 2.58 standard deviations (the SD option), cut at three.
TEST(MonteCarlo, GaussCornerSpreadAgreesWithPropagation) {
  kv::platform::SeedRandom(4711);
  const RunResult r = RunDeck(kLowPass, 1, "deck.cir", &MonteCarloOn<1, kv::kDistributionGauss, 500>);
  ASSERT_EQ(r.code, 0) << r.messages;
  const double sigma = 0.05 / 2.58;
  ExpectWithinSamplingError(Corners(r), Propagate([&](double x) { return std::exp(-0.5 * std::pow((x - 1) / sigma, 2)); },
                                                   1 - 3 * sigma, 1 + 3 * sigma));
  // Every value stays within three standard deviations.
  for (double f : Corners(r)) {
    EXPECT_GT(f, 159.155 / std::pow(1 + 3 * sigma, 2) - 0.05);
    EXPECT_LT(f, 159.155 / std::pow(1 - 3 * sigma, 2) + 0.05);
  }
}

// The same seed gives the same runs, another seed others.
TEST(MonteCarlo, TheSeedFixesTheRuns) {
  auto run = [](unsigned seed) {
    kv::platform::SeedRandom(seed);
    return Corners(RunDeck(kLowPass, 1, "deck.cir", &MonteCarloOn<1, kv::kDistributionGauss, 20>));
  };
  const auto a = run(99), b = run(99), c = run(100);
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// Two resistors fed 1 mA each: V(A) and V(B) are R1 and R2 in kilohm.
std::string Pair(const std::string& models, const char* modelA, const char* modelB) {
  return "pair\nI1 0 a DC 1m\nI2 0 b DC 1m\nR1 a 0 " + std::string(modelA) + " 1k\nR2 b 0 " + modelB + " 1k\n" + models +
         ".tran 1u 2u\n.plot tran v(a) v(b)\n.end\n";
}

struct Pairs {
  std::vector<double> a, b;
};

Pairs RunPairs(const std::string& deck, unsigned seed = 1) {
  kv::platform::SeedRandom(seed);
  const RunResult r = RunDeck(deck, 0, "deck.cir", &MonteCarloOn<0, kv::kDistributionUniform, 500>);
  EXPECT_EQ(r.code, 0) << r.messages;
  Pairs p;
  for (size_t run = 0; !r.curves.empty() && run < r.curves[0].runY.size(); ++run) {
    p.a.push_back(r.Y(0, run).back());
    p.b.push_back(r.Y(1, run).back());
  }
  return p;
}

double Correlation(const Pairs& p) {
  const double ma = Mean(p.a), mb = Mean(p.b);
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < p.a.size(); ++i) {
    sab += (p.a[i] - ma) * (p.b[i] - mb);
    saa += (p.a[i] - ma) * (p.a[i] - ma);
    sbb += (p.b[i] - mb) * (p.b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

TEST(MonteCarlo, LotAndDevCorrelateTheParts) {
  // LOT alone: one model, one value for both parts in every run.
  Pairs lot = RunPairs(Pair(".MODEL RMOD RES(R=1 LOT=5%)\n", "RMOD", "RMOD"));
  ASSERT_EQ(lot.a.size(), 500u);
  EXPECT_EQ(lot.a, lot.b);
  EXPECT_GT(StdDev(lot.a), 0.02);
  // DEV alone: each part on its own.
  Pairs dev = RunPairs(Pair(".MODEL RMOD RES(R=1 DEV=5%)\n", "RMOD", "RMOD"));
  ASSERT_EQ(dev.a.size(), 500u);
  EXPECT_NEAR(Correlation(dev), 0.0, 3 / std::sqrt(500.0));
  EXPECT_NEAR(StdDev(dev.a), 0.05 / std::sqrt(3.0), 3 * 0.05 / std::sqrt(3.0) / std::sqrt(1000.0));
  // Both: the lot moves the two together, each adds its own deviation:
  // correlation = var(LOT) / (var(LOT) + var(DEV)) = 25 / 26.
  Pairs both = RunPairs(Pair(".MODEL RMOD RES(R=1 LOT=5% DEV=1%)\n", "RMOD", "RMOD"));
  ASSERT_EQ(both.a.size(), 500u);
  const double rho = 25.0 / 26.0;
  EXPECT_NEAR(Correlation(both), rho, 3 * (1 - rho * rho) / std::sqrt(500.0));
  for (size_t i = 0; i < both.a.size(); ++i) EXPECT_LE(std::fabs(both.a[i] - both.b[i]), 2 * 0.01 + 1e-9);
  // A track shares the draw between models: LOT/1 of 5 % and of 10 % move
  // their parts by the same share of their tolerance.
  Pairs tracked = RunPairs(Pair(".MODEL RA RES(R=1 LOT/1=5%)\n.MODEL RB RES(R=1 LOT/1=10%)\n", "RA", "RB"));
  ASSERT_EQ(tracked.a.size(), 500u);
  for (size_t i = 0; i < tracked.a.size(); ++i) EXPECT_NEAR(tracked.b[i] - 1, 2 * (tracked.a[i] - 1), 1e-9) << i;
  // Without a track the two models draw on their own.
  Pairs untracked = RunPairs(Pair(".MODEL RA RES(R=1 LOT=5%)\n.MODEL RB RES(R=1 LOT=10%)\n", "RA", "RB"));
  EXPECT_NEAR(Correlation(untracked), 0.0, 3 / std::sqrt(500.0));
}

// Worst case: every value at one end of its tolerance, both ends met.
TEST(MonteCarlo, WorstCasePicksTheExtremes) {
  kv::platform::SeedRandom(3);
  const RunResult r = RunDeck(Pair(".MODEL RMOD RES(R=1 LOT=5%)\n", "RMOD", "RMOD"), 0, "deck.cir",
                              &MonteCarloOn<0, kv::kDistributionWorstCase, 40>);
  ASSERT_EQ(r.code, 0) << r.messages;
  int low = 0, high = 0;
  for (size_t run = 0; run < r.curves[0].runY.size(); ++run) {
    const double v = r.Y(0, run).back();
    low += std::fabs(v - 0.95) < 1e-9;
    high += std::fabs(v - 1.05) < 1e-9;
  }
  EXPECT_EQ(low + high, 40);
  EXPECT_GT(low, 5);
  EXPECT_GT(high, 5);
}

}  // namespace

namespace {

// A circuit file may hold stepping and Monte Carlo both switched on: the
// first temperature warns, Monte Carlo goes off, and the run ends; the
// next run steps.
void SteppingAndMonteCarlo(kv::CircuitAnalysisState& state) {
  MonteCarloOn<0, kv::kDistributionGauss, 10>(state);
  kv::StepParam& s = state.steps[0][0];
  s.name = "R1";
  s.param = "Value";
  s.from = "1k,2k";
  s.flags = kv::kStepOn | kv::kStepList | kv::kStepComponent;
}

TEST(MonteCarlo, StepsAndMonteCarloDoNotRunTogether) {
  const std::string deck = Pair(".MODEL RMOD RES(R=1 LOT=5%)\n", "RMOD", "RMOD");
  const RunResult r = RunDeck(deck, 0, "deck.cir", &SteppingAndMonteCarlo);
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Can't do Monte Carlo and Stepping at the same time."), std::string::npos) << r.messages;
  EXPECT_TRUE(r.curves.empty() || r.curves[0].runY.empty());
}

}  // namespace

namespace {

// A schematic whose resistor takes its value from a toleranced symbol: a
// circuit built again for every case with the symbol's drawn value.
const char kSymbolCircuit[] =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 1\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
    "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,RV\r\n\r\n"
    "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
    "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
    "[Grid Text]\r\nText=.DEFINE {LOT=10%} RV 1k\r\nGrid=30,30\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=2u\r\nNPts=3\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=I(R1)\r\nXRng=2u,0\r\n"
    "YRng=2m,0\r\n\r\n";

class MonteCarloSchematic : public kv::test::LibraryFixture {};

TEST_F(MonteCarloSchematic, TolerancedSymbolsDrawAValuePerCase) {
  kv::platform::SeedRandom(8);
  const RunResult r = RunDeck(kSymbolCircuit, 0, "symbol.cir", &MonteCarloOn<0, kv::kDistributionUniform, 30>);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.at(0).runY.size(), 30u);
  double lowest = 1e9, highest = 0;
  for (size_t run = 0; run < 30; ++run) {
    const double ohms = 1 / r.Y(0, run).back();
    EXPECT_GE(ohms, 900 - 1e-6);
    EXPECT_LE(ohms, 1100 + 1e-6);
    lowest = std::min(lowest, ohms);
    highest = std::max(highest, ohms);
  }
  EXPECT_GT(highest - lowest, 50);
}

}  // namespace
