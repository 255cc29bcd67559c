// Powell's direction-set minimisation without derivatives, with a line
// search made of a golden-section bracketing step and Brent's parabolic
// minimisation. Every evaluation of the objective may be a whole analysis
// run, so the line search is coarse (a relative tolerance of 1%), a
// bracketing step stops at the first prohibitive value (1e30: a point
// outside a parameter's limits or one breaking a constraint) and the user
// may stop the search between evaluations.
#pragma once

#include <functional>
#include <vector>

namespace kv {

// The value the objective gives a point it refuses.
constexpr double kProhibitiveValue = 1e30;

// What one minimisation works on. The objective may change the point it is
// given (a trial value clamped to its limit).
struct PowellProblem {
  std::function<double(std::vector<double>& x)> objective;
  // Asked after every line search and extrapolation: true stops the search
  // (Esc, the Stop button, a failed run).
  std::function<bool()> stopRequested;
  // A direction gave the largest decrease so far in this iteration: the
  // point reached (to show it while the search goes on).
  std::function<void(const std::vector<double>& p)> improved;
  // Equates criteria: the search also ends once the mean error of the last
  // evaluation (in the objective's own unit) falls below `percentTolerance`.
  bool equates = false;
  std::function<double()> equatesError;
  double percentTolerance = 0.1;
};

// The state of the running search, kept in one place.
struct PowellState {
  bool brentGaveUp = false;  // a Brent search used all its iterations
  int evaluations = 0;
  // The line being searched: origin and direction.
  std::vector<double> origin, direction;
};
PowellState& GetPowellState();

// The stop code of a search ended by the user (silent).
constexpr int kPowellStopped = 15056;

// Minimises from p along the directions (the columns of `directions`, n x n,
// directions[row][column]) until an iteration's decrease is at most
// tol (|f| + |f'|) / 2, a Brent search gave up, the Equates error is small
// enough, or 100 iterations. p and `directions` are updated; `fret` is the
// minimum found. 0, or kPowellStopped.
int PowellMinimize(std::vector<double>& p, std::vector<std::vector<double>>& directions, double tol,
                   PowellProblem& problem, double* fret, int* iterations = nullptr);

// Minimises along xi from p: xi becomes the step taken and p the new point;
// the minimum goes to fret.
void LineMinimize(std::vector<double>& p, std::vector<double>& xi, PowellProblem& problem, double* fret);

// The line search's two steps on f(t), exposed for tests: a bracket
// a < b < c (or reversed) with f(b) below both ends, and the minimum inside
// it to a relative tolerance.
void BracketMinimum(double* a, double* b, double* c, double* fa, double* fb, double* fc,
                    const std::function<double(double)>& f);
double BrentMinimize(double a, double b, double c, double relativeTolerance, const std::function<double(double)>& f,
                     double* tMin);

}  // namespace kv
