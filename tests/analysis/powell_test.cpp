// Powell's method and its line search on functions whose minima are known
// in closed form: Rosenbrock's valley from the classic start (-1.2, 1),
// quadratics, a limit that refuses points, and the user's stop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/powell.h"

namespace kv {
namespace {

double Rosenbrock(const std::vector<double>& x) {
  return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}

// The start directions the optimiser takes: half of each start value,
// negated, along its own axis.
std::vector<std::vector<double>> StartDirections(const std::vector<double>& p) {
  std::vector<std::vector<double>> xi(p.size(), std::vector<double>(p.size(), 0.0));
  for (size_t k = 0; k < p.size(); ++k) xi[k][k] = -p[k] / 2.0;
  return xi;
}

TEST(Powell, RosenbrockFromTheClassicStart) {
  std::vector<double> p = {-1.2, 1.0};
  auto xi = StartDirections(p);
  PowellProblem problem;
  problem.objective = [](std::vector<double>& x) { return Rosenbrock(x); };
  double fret = 0.0;
  int iterations = 0;
  ASSERT_EQ(PowellMinimize(p, xi, 1e-4, problem, &fret, &iterations), 0);  // the default TOL
  EXPECT_NEAR(p[0], 1.0, 1e-4);
  EXPECT_NEAR(p[1], 1.0, 1e-4);
  EXPECT_LT(fret, 1e-8);
  EXPECT_LT(iterations, 100);
}

// A convex quadratic of n variables with its minimum at c: Powell's method
// ends there whatever the start.
TEST(Powell, QuadraticsOfSeveralDimensions) {
  struct Case {
    std::vector<double> start, centre, weights;
  };
  const Case cases[] = {
      {{1.0}, {3.0}, {1.0}},
      {{0.5, 2.0}, {-1.0, 4.0}, {1.0, 10.0}},
      {{1.0, 1.0, 1.0}, {2.0, -3.0, 0.5}, {1.0, 100.0, 0.01}},
  };
  for (const Case& c : cases) {
    std::vector<double> p = c.start;
    auto xi = StartDirections(p);
    PowellProblem problem;
    problem.objective = [&](std::vector<double>& x) {
      double f = 0.0;
      // A coupling term makes the axes no good as directions.
      for (size_t k = 0; k < x.size(); ++k) f += c.weights[k] * (x[k] - c.centre[k]) * (x[k] - c.centre[k]);
      if (x.size() > 1) f += 0.5 * (x[0] - c.centre[0]) * (x[1] - c.centre[1]);
      return f;
    };
    double fret = 0.0;
    ASSERT_EQ(PowellMinimize(p, xi, 1e-12, problem, &fret), 0);
    for (size_t k = 0; k < p.size(); ++k) EXPECT_NEAR(p[k], c.centre[k], 1e-4) << k;
  }
}

// The bracket holds the minimum of a parabola, and Brent finds it to the
// relative tolerance asked; a prohibitive value stops the bracketing where
// it is.
TEST(Powell, LineSearchSteps) {
  auto parabola = [](double t) { return (t - 7.0) * (t - 7.0); };
  double a = 0, b = 1, c = 2, fa = 0, fb = 0, fc = 0;
  BracketMinimum(&a, &b, &c, &fa, &fb, &fc, parabola);
  EXPECT_LT(std::min(a, c), 7.0);
  EXPECT_GT(std::max(a, c), 7.0);
  EXPECT_LE(fb, fa);
  EXPECT_LE(fb, fc);
  double t = 0.0;
  const double f = BrentMinimize(a, b, c, 0.01, parabola, &t);
  EXPECT_NEAR(t, 7.0, 0.07);
  EXPECT_NEAR(f, 0.0, 0.005);

  // Beyond t = 3 every point is refused: the bracket ends at the first one.
  int evaluations = 0;
  auto walled = [&](double t) {
    ++evaluations;
    return t > 3.0 ? kProhibitiveValue : -t;
  };
  a = 0, b = 1, c = 2;
  BracketMinimum(&a, &b, &c, &fa, &fb, &fc, walled);
  EXPECT_LT(evaluations, 6);
  EXPECT_EQ(fc, kProhibitiveValue);
}

// A limit that refuses points outside [0, 2] keeps the search inside it: the
// minimum of (x - 5)^2 within the limit is at its edge.
TEST(Powell, LimitsKeepTheSearchInside) {
  std::vector<double> p = {1.0};
  auto xi = StartDirections(p);
  PowellProblem problem;
  problem.objective = [](std::vector<double>& x) {
    if (x[0] > 2.0) {
      x[0] = 2.0;
      return kProhibitiveValue;
    }
    if (x[0] < 0.0) {
      x[0] = 0.0;
      return kProhibitiveValue;
    }
    return (x[0] - 5.0) * (x[0] - 5.0);
  };
  double fret = 0.0;
  ASSERT_EQ(PowellMinimize(p, xi, 1e-6, problem, &fret), 0);
  EXPECT_LE(p[0], 2.0);
  EXPECT_NEAR(p[0], 2.0, 0.05);
}

// The stop request ends the search after the line search it arrives in; an
// Equates error below the tolerance ends it normally.
TEST(Powell, StopAndEquatesEnd) {
  std::vector<double> p = {-1.2, 1.0};
  auto xi = StartDirections(p);
  int evaluations = 0;
  PowellProblem problem;
  problem.objective = [&](std::vector<double>& x) {
    ++evaluations;
    return Rosenbrock(x);
  };
  problem.stopRequested = [&] { return evaluations > 20; };
  double fret = 0.0;
  EXPECT_EQ(PowellMinimize(p, xi, 1e-10, problem, &fret), kPowellStopped);
  EXPECT_LT(evaluations, 60);

  p = {0.0, 0.0};
  xi = StartDirections({1.0, 1.0});
  double lastError = 1e9;
  int iterations = 0;
  PowellProblem equates;
  equates.objective = [&](std::vector<double>& x) {
    lastError = (std::fabs(x[0] - 3.0) + std::fabs(x[1] + 2.0)) / 2.0 * 100.0;
    return (x[0] - 3.0) * (x[0] - 3.0) + (x[1] + 2.0) * (x[1] + 2.0);
  };
  equates.equates = true;
  equates.equatesError = [&] { return lastError; };
  equates.percentTolerance = 5.0;
  ASSERT_EQ(PowellMinimize(p, xi, 1e-14, equates, &fret, &iterations), 0);
  EXPECT_LT(lastError, 5.0);
  EXPECT_NEAR(p[0], 3.0, 0.1);
}

}  // namespace
}  // namespace kv
