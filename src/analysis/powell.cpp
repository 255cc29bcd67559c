/*
 * Finds a minimum from function values alone. PowellMinimize runs LineMinimize along each
 * direction column in turn, then tries a point extrapolated from the whole round and may replace
 * one column. LineMinimize reduces the problem to one variable t, which BracketMinimum encloses
 * and BrentMinimize narrows down. The line, the evaluation count and the give-up flag live in the
 * one state behind GetPowellState, so two searches must not overlap. The count is not reset here
 * and runs on from search to search.
 */
#include "analysis/powell.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

namespace {

constexpr double kGolden = 1.618034;       // the golden ratio: each bracketing step grows by it
constexpr double kParabolicLimit = 100.0;  // a parabolic step goes at most this far beyond c
constexpr double kTiny = 1e-20;            // keeps the parabola's denominator off zero
// The smaller part of a golden cut, 2 - 1.618034, taken of the wider side of the interval.
constexpr double kGoldenSection = 0.381966;
constexpr double kAbsoluteFloor = 1e-10;   // Brent's tolerance near t = 0
constexpr int kBrentIterations = 100;
constexpr int kPowellIterations = 100;
constexpr double kLineTolerance = 0.01;

double WithSign(double magnitude, double sign) { return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

bool Stopped(PowellProblem& problem) { return problem.stopRequested && problem.stopRequested(); }

}  // namespace

PowellState& GetPowellState() {
  static PowellState state;
  return state;
}

void BracketMinimum(double* a, double* b, double* c, double* fa, double* fb, double* fc,
                    const std::function<double(double)>& f) {
  double ax = *a, bx = *b;
  double fav = f(ax), fbv = f(bx);
  // Makes the walk from a to b go downhill, so c can be sought beyond b.
  if (fbv > fav) {
    std::swap(ax, bx);
    std::swap(fav, fbv);
  }
  // The incoming *c is never read. From a = 0 and b = 1 the first c is 2.618034, or -1.618034
  // after a swap.
  double cx = bx + kGolden * (bx - ax);
  double fcv = f(cx);
  while (fbv > fcv) {
    const double r = (bx - ax) * (fbv - fcv);
    const double q = (bx - cx) * (fbv - fav);
    const double d = WithSign(std::max(std::fabs(q - r), kTiny), q - r);
    // The lowest point of the parabola through the three points. For f = (t - 3)^2 with a = 0 and
    // b = 1, c is 2.618, r 3.854, q 8.090 and d 4.236, which gives u = 3. The loop then ends with
    // the bracket 2.618, 3, 3.618.
    double u = bx - ((bx - cx) * q - (bx - ax) * r) / (2.0 * d);
    const double ulim = bx + kParabolicLimit * (cx - bx);
    // A prohibitive value (or a step that ran away) ends the bracketing
    // with what it has: nothing beyond a limit is worth a run.
    bool runaway = false;
    for (double v : {ax, bx, cx, fav, fbv, fcv, r, q, u, ulim})
      if (!(std::fabs(v) < kProhibitiveValue)) runaway = true;
    if (runaway) break;
    double fu = 0.0;
    if ((bx - u) * (u - cx) > 0.0) {
      fu = f(u);
      if (fu < fcv) {  // the minimum lies between b and c
        ax = bx;
        bx = u;
        fav = fbv;
        fbv = fu;
        break;
      }
      if (fu > fbv) {  // between a and u
        cx = u;
        fcv = fu;
        break;
      }
      // The parabola found no minimum between b and c, so the step goes past c instead.
      u = cx + kGolden * (cx - bx);
      fu = f(u);
    } else if ((cx - u) * (u - ulim) > 0.0) {
      fu = f(u);
      if (fu < fcv) {
        bx = cx;
        cx = u;
        u = cx + kGolden * (cx - bx);
        fbv = fcv;
        fcv = fu;
        fu = f(u);
      }
    } else if ((u - ulim) * (ulim - cx) >= 0.0) {
      u = ulim;
      fu = f(u);
    } else {
      // The parabola points backwards, away from c, so it is ignored for a golden step.
      u = cx + kGolden * (cx - bx);
      fu = f(u);
    }
    // Drops the oldest point; the bracket moves on downhill.
    ax = bx;
    bx = cx;
    cx = u;
    fav = fbv;
    fbv = fcv;
    fcv = fu;
  }
  *a = ax, *b = bx, *c = cx;
  *fa = fav, *fb = fbv, *fc = fcv;
}

double BrentMinimize(double ax, double bx, double cx, double relativeTolerance,
                     const std::function<double(double)>& f, double* tMin) {
  double lo = std::min(ax, cx), hi = std::max(ax, cx);
  // x is the best point so far, w the second best and v the earlier w. They start equal, which the
  // w == x and v == x tests below allow for.
  double x = bx, w = bx, v = bx;
  double fx = f(x), fw = fx, fv = fx;
  // e holds the step before last. Zero forces the first step to be a golden cut.
  double d = 0.0, e = 0.0;
  for (int iteration = 0; iteration < kBrentIterations; ++iteration) {
    const double xm = 0.5 * (lo + hi);
    const double tol1 = relativeTolerance * std::fabs(x) + kAbsoluteFloor;
    const double tol2 = 2.0 * tol1;
    // Ends when both ends are within about tol2 of x. With x = 2 in the middle and a tolerance of
    // 0.01, tol1 is 0.02 and an interval 0.08 wide is enough.
    if (std::fabs(x - xm) <= tol2 - 0.5 * (hi - lo)) {
      *tMin = x;
      return fx;
    }
    bool golden = true;
    if (std::fabs(e) > tol1) {
      // A parabola through x, w and v.
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      const double before = e;
      e = d;
      // The parabolic step must be under half the step before last and land inside the interval.
      // Multiplying by q instead of dividing also rejects q = 0 before the division.
      if (!(std::fabs(p) >= std::fabs(0.5 * q * before) || p <= q * (lo - x) || p >= q * (hi - x))) {
        d = p / q;
        const double u = x + d;
        if (u - lo < tol2 || hi - u < tol2) d = WithSign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? lo - x : hi - x;
      d = kGoldenSection * e;
    }
    // Never evaluates closer to x than tol1, where the values could hardly be told apart.
    const double u = std::fabs(d) >= tol1 ? x + d : x + WithSign(tol1, d);
    const double fu = f(u);
    if (fu <= fx) {
      if (u >= x) lo = x;
      else hi = x;
      v = w, fv = fw;
      w = x, fw = fx;
      x = u, fx = fu;
    } else {
      if (u < x) lo = u;
      else hi = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw;
        w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  // Stays set until the next PowellMinimize starts; the current one sees it after its round of
  // directions and ends.
  GetPowellState().brentGaveUp = true;
  *tMin = x;
  return fx;
}

void LineMinimize(std::vector<double>& p, std::vector<double>& xi, PowellProblem& problem, double* fret) {
  PowellState& st = GetPowellState();
  st.origin = p;
  st.direction = xi;
  const size_t n = p.size();
  std::vector<double> trial(n);
  auto along = [&](double t) {
    // Rebuilt in full on each call, since the objective may change the vector it is given.
    for (size_t j = 0; j < n; ++j) trial[j] = st.origin[j] + t * st.direction[j];
    ++st.evaluations;
    return problem.objective(trial);
  };
  double a = 0.0, b = 1.0, c = 2.0, fa = 0.0, fb = 0.0, fc = 0.0;
  BracketMinimum(&a, &b, &c, &fa, &fb, &fc, along);
  double tMin = 0.0;
  *fret = BrentMinimize(a, b, c, kLineTolerance, along, &tMin);
  for (size_t j = 0; j < n; ++j) {
    xi[j] *= tMin;
    p[j] += xi[j];
  }
  // The point reached is applied (and shown) once more.
  ++st.evaluations;
  problem.objective(p);
}

int PowellMinimize(std::vector<double>& p, std::vector<std::vector<double>>& directions, double tol,
                   PowellProblem& problem, double* fret, int* iterations) {
  PowellState& st = GetPowellState();
  st.brentGaveUp = false;
  const size_t n = p.size();
  ++st.evaluations;
  *fret = problem.objective(p);
  // pt is where the iteration began, ptt the extrapolated point, xit a working copy that keeps
  // LineMinimize from rescaling the columns.
  std::vector<double> pt = p, ptt(n), xit(n);
  for (int iteration = 1;; ++iteration) {
    if (iterations) *iterations = iteration;
    const double fp = *fret;
    size_t ibig = 0;
    double del = 0.0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) xit[j] = directions[j][i];
      const double fptt = *fret;
      LineMinimize(p, xit, problem, fret);
      if (Stopped(problem)) return kPowellStopped;
      if (std::fabs(fptt - *fret) > del) {
        del = std::fabs(fptt - *fret);
        ibig = i;
        if (problem.improved) problem.improved(p);
      }
    }
    // With tol = 0.01, a fall from 10 to 9.95 ends the search: 0.1 <= 0.1995. The "or equal" lets
    // it end when both values are zero.
    if (st.brentGaveUp || 2.0 * std::fabs(fp - *fret) <= tol * (std::fabs(fp) + std::fabs(*fret))) {
      ++st.evaluations;
      problem.objective(p);
      return 0;
    }
    for (size_t j = 0; j < n; ++j) {
      // Goes as far again as the iteration moved: from 1 to 3 gives 5.
      ptt[j] = 2.0 * p[j] - pt[j];
      xit[j] = p[j] - pt[j];
      pt[j] = p[j];
    }
    ++st.evaluations;
    const double fptt = problem.objective(ptt);
    if (Stopped(problem)) return kPowellStopped;
    if (fptt < fp) {
      // Negative when the new direction is worth keeping. With fp = 10, *fret = 6, fptt = 5 and
      // del = 2 it is 24 - 50 = -26, so the column is replaced.
      const double t = 2.0 * (fp - 2.0 * *fret + fptt) * (fp - *fret - del) * (fp - *fret - del) -
                       del * (fp - fptt) * (fp - fptt);
      if (t < 0.0) {
        // The average direction of this iteration takes the place of the
        // direction of largest decrease.
        LineMinimize(p, xit, problem, fret);
        for (size_t j = 0; j < n; ++j) directions[j][ibig] = xit[j];
      }
    }
    if (problem.equates && problem.equatesError && problem.equatesError() < problem.percentTolerance) return 0;
    if (iteration >= kPowellIterations) return 0;
  }
}

}  // namespace kv
