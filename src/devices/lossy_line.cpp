/*
 * Models two-port transmission lines with losses, in cases told apart by which of r, l, g and c
 * are nonzero. DeriveLossyLine fixes a line's case and constants; the set-up then reserves matrix
 * cells, which the load must fill in the same order. In a transient run the RG line is a plain
 * resistive two-port, while the others depend on their past: at a new time point the load prepares
 * coefficients, stamps those that act on the unknowns and puts the history's share on the
 * right-hand side. AcceptLossyLines stores solved points in histories that share one time list, so
 * all these vectors must stay equally long.
 */
#include "devices/lossy_line.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

namespace {

// Message ids, with 0 for success. DeriveLossyLine returns 14181, 14183 and 14185; 14182 comes
// from PrepareTimePoint and leaves through the load.
constexpr int kMsgUnsupported = 14181;
constexpr int kMsgNoDelayedPoint = 14182;
constexpr int kMsgNoLength = 14183;
constexpr int kMsgTooFewConstants = 14185;

// The accepted times of the run, t_0 .. t_n; the lines' histories are
// indexed alike.
std::vector<double>& Times() {
  // One list serves all lines, so a time may be added or dropped only together with the matching
  // entry of every line's four histories.
  static std::vector<double> times;
  return times;
}

// The bound keeps results finite: e^350 is about 1e152, and even the product of two such factors,
// about 1e304, still fits a double.
double ClampedExp(double x) { return std::exp(std::clamp(x, -350.0, 350.0)); }

template <class F>
void ForEachLine(F f) {
  for (auto* r = DeviceListTable[LossyLineList].head; r; r = r->next) f(static_cast<LossyLineRecord*>(r));
}

}  // namespace

void LossyLineRecord::ResetRunState() {
  volt1.clear();
  curr1.clear();
  volt2.clear();
  curr2.clear();
  h1dash.clear();
  h2.clear();
  h3dash.clear();
  input1 = input2 = 0.0;
  // The time list is shared, so resetting a single line in mid-run would leave the other lines'
  // histories longer than the list. Reset all lines together, as AcceptLossyLines does.
  Times().clear();
}

// ---- numerical pieces ----

double BesselI0(double x) {
  // Two polynomial fits meet at 3.75: one in (x/3.75)^2 for small arguments, one in 3.75/|x| with
  // the factor e^|x|/sqrt(|x|) split off for large ones. The function is even, so the sign of x
  // plays no part.
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double y = (x / 3.75) * (x / 3.75);
    return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
  }
  const double y = 3.75 / ax;
  return std::exp(ax) / std::sqrt(ax) *
         (0.39894228 + y * (0.01328592 + y * (0.00225319 + y * (-0.00157565 + y * (0.00916281 + y * (-0.02057706 +
          y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

// Forms the quotient I1(x)/x directly because it stays finite at x = 0, where the small-argument
// series gives 0.5. RlcH2 asks for exactly that point at t = T, and a division by x would fail
// there.
double BesselI1OverX(double x) {
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double y = (x / 3.75) * (x / 3.75);
    return 0.5 + y * (0.87890594 + y * (0.51498869 + y * (0.15084934 + y * (0.02658733 + y * (0.00301532 + y * 0.00032411)))));
  }
  const double y = 3.75 / ax;
  const double i1 = std::exp(ax) / std::sqrt(ax) *
                    (0.39894228 + y * (-0.03988024 + y * (-0.00362018 + y * (0.00163801 + y * (-0.01031555 +
                     y * (0.02282967 + y * (-0.02895312 + y * (0.01787654 - y * 0.00420059))))))));
  return i1 / ax;
}

double BesselI1(double x) { return x * BesselI1OverX(x); }

// The fit holds for x >= 0, which the callers keep by passing square roots. At x = 0, t is 1 and
// the coefficients add up to 1 within about 1e-9.
double ErfcApprox(double x) {
  const double t = 1.0 / (1.0 + 0.3275911 * x);
  return t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) *
         std::exp(-x * x);
}

// For large t the product with the Bessel functions grows only like sqrt(t), so the slope of the
// result tends to -1. That limit is the intH1dash that DeriveLossyLine stores for the RLC case.
double RlcH1dashTwiceIntegral(double t, double beta) {
  if (beta == 0.0) return t;
  const double bt = beta * t;
  if (bt == 0.0) return 0.0;
  return t * ClampedExp(-bt) * (BesselI0(bt) + BesselI1(bt)) - t;
}

// Nothing arrives before the delay T. At t = T the response jumps to alpha^2 * T * e^(-beta T) /
// 2, since I1(x)/x is 0.5 at x = 0, and it decays from there.
double RlcH2(double t, double T, double alpha, double beta) {
  if (alpha == 0.0 || t < T) return 0.0;
  const double x = t == T ? 0.0 : alpha * std::sqrt(t * t - T * T);
  return alpha * alpha * T * ClampedExp(-beta * t) * BesselI1OverX(x);
}

// Starts at 0 for t = T, where I0(0) = 1 makes the two terms cancel, and tends to -e^(-beta T),
// which is the stored intH3dash.
double RlcH3dashIntegral(double t, double T, double beta) {
  if (t <= T || beta == 0.0) return 0.0;
  return BesselI0(beta * std::sqrt(t * t - T * T)) * ClampedExp(-beta * t) - ClampedExp(-beta * T);
}

double RcH1dashTwiceIntegral(double t, double cByR) { return std::sqrt(1.2732395447351628 * cByR * t); }

double RcH2TwiceIntegral(double t, double rclsqr) {
  if (t == 0.0) return 0.0;
  const double a = rclsqr / (4.0 * t);
  return ErfcApprox(std::sqrt(a)) * (t + rclsqr / 2.0) - std::sqrt(t * rclsqr * 0.3183098861837907) * ClampedExp(-a);
}

namespace {

// The RC line's h3' twice integrated; the erfc term vanishes far enough out.
double RcH3dashTwiceIntegral(double t, double cByR, double rclsqr) {
  if (t == 0.0) return 0.0;
  const double a = rclsqr / (4.0 * t);
  const double erfcTerm = a >= 100.0 ? 0.0 : ErfcApprox(std::sqrt(a)) * std::sqrt(rclsqr);
  return (2.0 * ClampedExp(-a) * std::sqrt(t * 0.3183098861837907) - erfcTerm) * std::sqrt(cByR);
}

// The same function as RcH2TwiceIntegral, except that the erfc term is dropped once its argument
// reaches 10, where erfc is below 1e-40. The test for t = 0 avoids the division in a.
double RcH2TwiceIntegralCut(double t, double rclsqr) {
  if (t == 0.0) return 0.0;
  const double a = rclsqr / (4.0 * t);
  const double erfcTerm = a >= 100.0 ? 0.0 : ErfcApprox(std::sqrt(a)) * (t + rclsqr / 2.0);
  return erfcTerm - std::sqrt(t * rclsqr * 0.3183098861837907) * ClampedExp(-a);
}

}  // namespace

// Integrates from lo to hi the straight line through (t1, y1) and (t2, y2). With y from 0 to 4
// over 0 .. 2 the slope m is 2 and the result 2 * 4 / 2 = 4, the triangle's area. A line of no
// width counts as 0.
double IntegrateLinear(double lo, double hi, double y1, double y2, double t1, double t2) {
  if (t1 == t2) return 0.0;
  const double m = (y2 - y1) / (t2 - t1);
  return y1 * (hi - lo) + m * ((hi - t1) * (hi - t1) - (lo - t1) * (lo - t1)) / 2.0;
}

// The inner integral runs from lo2 to the outer variable, the outer one from lo to hi. A constant
// 3 with lo = lo2 = 0 and hi = 2 gives 3 * 4 / 2 = 6.
double TwiceIntegrateLinear(double lo, double hi, double lo2, double y1, double y2, double t1, double t2) {
  if (t1 == t2) return 0.0;
  const double m = (y2 - y1) / (t2 - t1);
  auto cube = [](double x) { return x * x * x; };
  return y1 * ((hi - lo2) * (hi - lo2) - (lo - lo2) * (lo - lo2)) / 2.0 +
         m / 2.0 * ((cube(hi - t1) - cube(lo - t1)) / 3.0 - (lo2 - t1) * (lo2 - t1) * (hi - lo));
}

// One level deeper than TwiceIntegrateLinear: the innermost integral starts at lo3, the middle one
// at lo2, and the outer one covers lo .. hi. The y1 terms belong to the constant part of the line,
// the m terms to its slope.
double ThriceIntegrateLinear(double lo, double hi, double lo2, double lo3, double y1, double y2, double t1,
                             double t2) {
  if (t1 == t2) return 0.0;
  const double m = (y2 - y1) / (t2 - t1);
  auto sq = [](double x) { return x * x; };
  auto cube = [](double x) { return x * x * x; };
  auto fourth = [&](double x) { return sq(x) * sq(x); };
  return y1 / 2.0 * ((cube(hi - lo3) - cube(lo - lo3)) / 3.0 - sq(lo2 - lo3) * (hi - lo)) +
         m / 2.0 * (((fourth(hi - t1) - fourth(lo - t1)) / 4.0 - cube(lo2 - t1) * (hi - lo)) / 3.0 -
                    sq(lo3 - t1) * (sq(hi - lo2) - sq(lo - lo2)) / 2.0);
}

// Compares the trapezoid over the outer points with the sum of the two over the halves. For (0,1),
// (1,2), (2,3) the halves give 1.5 + 2.5 and the whole gives 4, so the difference is 0. Widths are
// taken as magnitudes, so the points may come in descending order too. The comparison is strict:
// with all areas 0 the result is true only if abstol is positive.
bool IsStraightLine(double x1, double y1, double x2, double y2, double x3, double y3, double reltol,
                    double abstol) {
  auto area = [](double xa, double ya, double xb, double yb) {
    return std::fabs(xb - xa) * (std::fabs(ya) + std::fabs(yb)) / 2.0;
  };
  const double a12 = area(x1, y1, x2, y2), a23 = area(x2, y2, x3, y3), a13 = area(x1, y1, x3, y3);
  return std::fabs(a13 - (a12 + a23)) < (a12 + a23) * reltol + abstol;
}

// ---- line constants ----

int DeriveLossyLine(LossyLineRecord* l) {
  // A negative length has no delay or resistance to give: refused as none.
  if (!(l->length > 0.0)) return kMsgNoLength;
  const double r = l->r, L = l->l, g = l->g, c = l->c, len = l->length;
  const int given = (r != 0.0) + (L != 0.0) + (g != 0.0) + (c != 0.0);
  if (given < 2) return kMsgTooFewConstants;
  // After this test a nonzero g means that L and c are zero, and with at least two constants given
  // r must be nonzero. The RG branch below therefore takes all remaining lines with g.
  if (g != 0.0 && (L != 0.0 || c != 0.0)) return kMsgUnsupported;
  if (r != 0.0 && g != 0.0) {
    l->lineCase = LossyLineCase::Rg;
    // Both the exponent and e^x are capped, so a very long line keeps finite matrix entries of at
    // most about 1e31 before the scaling by sqrt(r/g) or sqrt(g/r).
    const double x = std::min(len * std::sqrt(r * g), 700.0);
    const double ePlus = std::min(ClampedExp(x), 1e31), eMinus = ClampedExp(-x);
    l->coshGR = (ePlus + eMinus) / 2.0;
    // For a tiny g the quotient r/g would blow up while sinh goes to 0. Their product tends to r *
    // len, used here instead; the next line does the same for r with g * len.
    l->rSinhGR = g > 1e-10 ? std::sqrt(r / g) * (ePlus - eMinus) / 2.0 : r * len;
    l->gSinhGR = r > 1e-10 ? std::sqrt(g / r) * (ePlus - eMinus) / 2.0 : g * len;
    return 0;
  }
  if (r != 0.0 && c != 0.0 && L == 0.0) {
    l->lineCase = LossyLineCase::Rc;
    l->intH1dash = 0.0;
    l->intH2 = 1.0;
    l->intH3dash = 0.0;
    l->cByR = c / r;
    l->rclsqr = r * c * len * len;
    return 0;
  }
  if (L == 0.0 || c == 0.0) return kMsgUnsupported;  // RL
  // For L = 2.5e-7 and c = 1e-10 per unit length, z0 is sqrt(2500) = 50 and the delay is 5e-9 per
  // unit length.
  l->z0 = std::sqrt(L / c);
  l->y0 = 1.0 / l->z0;
  l->delay = len * std::sqrt(L * c);
  if (r == 0.0) {
    l->lineCase = LossyLineCase::Lc;
    l->attenuation = 1.0;
    return 0;
  }
  l->lineCase = LossyLineCase::Rlc;
  // With g = 0 the two decay constants coincide. beta * delay equals r * len / (2 * z0): 10 ohms
  // on a 50 ohm line give 0.1, an attenuation of 0.905 and an intH2 of 0.095. Attenuation and
  // intH2 must add up to 1, since ComputeInputs relies on it to hold the steady state.
  l->alpha = l->beta = r / (2.0 * L);
  l->attenuation = std::exp(-l->beta * l->delay);
  l->intH1dash = -1.0;
  l->intH2 = 1.0 - l->attenuation;
  l->intH3dash = -l->attenuation;
  // The largest step over which h2 stays a straight line from TD on.
  const double T = l->delay, reltol = gSimOptions.RELTOL, abstol = gSimOptions.ABSTOL;
  auto h2 = [&](double t) { return RlcH2(t, T, l->alpha, l->beta); };
  // The trial interval starts 9 T wide and is halved until h2 at its two ends and its middle
  // passes the straight-line test: 9 T, 4.5 T, 2.25 T and so on. The round count bounds the loop
  // when the tolerances are never met.
  double xsmall = T, xbig = 10.0 * T, xmid = (xbig + xsmall) / 2.0;
  const double ysmall = h2(xsmall);
  for (int round = 0; round < 51; ++round) {
    const double ybig = h2(xbig), ymid = h2(xmid);
    if (IsStraightLine(xbig, ybig, xmid, ymid, xsmall, ysmall, reltol, abstol)) break;
    xbig = xmid;
    xmid = (xmid + xsmall) / 2.0;
  }
  l->maxSafeStep = xbig - T;
  return 0;
}

double LossyLineMaxStep() {
  // A step no longer than the delay keeps t - delay at or before the newest accepted point, so
  // delayed values are interpolated and not extrapolated. Without LC or RLC lines the limit stays
  // at 1e30, which is no limit in practice.
  double step = 1e30;
  ForEachLine([&](LossyLineRecord* l) {
    if (l->lineCase == LossyLineCase::Rlc || l->lineCase == LossyLineCase::Lc) step = std::min(step, l->delay);
    if (l->lineCase == LossyLineCase::Rlc) step = std::min(step, l->maxSafeStep);
  });
  return step;
}

namespace {

// ---- convolution coefficients ----

// The coefficients of a twice-integrated response F over all stored points:
// the first the slope of F over the present interval, each stored point's
// the change of slope of F across it.
template <class F>
void SlopeChangeCoefficients(F twice, double t, const std::vector<double>& times, double* first,
                             std::vector<double>& out) {
  // Walks from the newest stored point to the oldest and needs at least one stored time. With F(x)
  // = x^2, times {0, 1} and t = 3, the first slope is 4 / 2 = 2, the next (9 - 4) / 1 = 5, so
  // out[1] = 3. The first coefficient plus all the others equals the oldest slope; out[0] stays 0.
  const size_t n = times.size() - 1;
  out.assign(times.size(), 0.0);
  // Two points at the same time would divide by zero; the tiny width keeps the quotient finite.
  auto width = [](double w) { return w == 0.0 ? 1e-12 : w; };
  double fNewer = twice(t - times[n]);
  double slopeNewer = fNewer / width(t - times[n]);
  *first = slopeNewer;
  for (size_t j = n; j >= 1; --j) {
    const double fOlder = twice(t - times[j - 1]);
    const double slope = (fOlder - fNewer) / width(times[j] - times[j - 1]);
    out[j] = slope - slopeNewer;
    slopeNewer = slope;
    fNewer = fOlder;
  }
}

void RcCoefficients(LossyLineRecord* l, double t) {
  const auto& times = Times();
  SlopeChangeCoefficients([&](double x) { return RcH1dashTwiceIntegral(x, l->cByR); }, t, times, &l->h1dashFirst,
                          l->h1dash);
  SlopeChangeCoefficients([&](double x) { return RcH2TwiceIntegralCut(x, l->rclsqr); }, t, times, &l->h2First, l->h2);
  SlopeChangeCoefficients([&](double x) { return RcH3dashTwiceIntegral(x, l->cByR, l->rclsqr); }, t, times,
                          &l->h3dashFirst, l->h3dash);
}

// The largest stored index j with t - t_j beyond the delay (t - t_j equal to
// it counts as not beyond); -1 when none.
int LastIndexBeyondDelay(double t, double T) {
  // Times ascend, so the first hit of the backward scan is the largest index.
  const auto& times = Times();
  for (int j = int(times.size()) - 1; j >= 0; --j)
    if (t - times[size_t(j)] > T) return j;
  return -1;
}

void RlcCoefficients(LossyLineRecord* l, double t) {
  const auto& times = Times();
  const double T = l->delay, alpha = l->alpha, beta = l->beta;
  SlopeChangeCoefficients([&](double x) { return RlcH1dashTwiceIntegral(x, beta); }, t, times, &l->h1dashFirst,
                          l->h1dash);
  l->h2.assign(times.size(), 0.0);
  l->h3dash.assign(times.size(), 0.0);
  const int a = t - T <= 0.0 ? 0 : LastIndexBeyondDelay(t, T);
  l->auxIndex = a;
  l->h2First = l->h3dashFirst = 0.0;
  // Until a stored point later than t_0 is older than the delay, the far end adds no convolution
  // and the zeros assigned above stand. An auxIndex of 0 or -1 also keeps History from summing
  // anything.
  if (a <= 0) return;
  auto H2 = [&](double x) { return RlcH2(x, T, alpha, beta); };
  auto H3 = [&](double x) { return RlcH3dashIntegral(x, T, beta); };
  auto width = [](double w) { return w == 0.0 ? 1e-12 : w; };
  // The interval from the delay to the newest point beyond it, then one
  // interval per stored point back to t_0; on each, h2 (h3' integrated) is
  // taken as the straight line between its ends.
  double lo = T, hi = t - times[size_t(a)];
  // H3 is already integrated once and is 0 at the delay, hence the 0.0 as the left value of its
  // first interval. It needs one more integration where h2 needs two.
  double h2Lo = H2(T), h2Hi = H2(hi), h3Hi = H3(hi);
  double w = width(hi - lo);
  double x = TwiceIntegrateLinear(lo, hi, lo, h2Lo, h2Hi, lo, hi) / w;
  double s = IntegrateLinear(lo, hi, 0.0, h3Hi, lo, hi) / w;
  double area = IntegrateLinear(lo, hi, h2Lo, h2Hi, lo, hi);
  l->h2First = x;
  l->h3dashFirst = s;
  for (int j = a; j >= 1; --j) {
    lo = hi;
    hi = t - times[size_t(j) - 1];
    h2Lo = h2Hi;
    h2Hi = H2(hi);
    const double h3Lo = h3Hi;
    h3Hi = H3(hi);
    w = width(times[size_t(j)] - times[size_t(j) - 1]);
    const double xj = TwiceIntegrateLinear(lo, hi, lo, h2Lo, h2Hi, lo, hi) / w;
    const double sj = IntegrateLinear(lo, hi, h3Lo, h3Hi, lo, hi) / w;
    // The double integral of h2 restarts at the left end of each interval, so the area of the
    // interval before must be added to get the true change of slope. That area is still the old
    // one here; updating it before this line would count the wrong interval. H3 is a running
    // integral already and needs no such term.
    l->h2[size_t(j)] = xj - x + area;
    l->h3dash[size_t(j)] = sj - s;
    area = IntegrateLinear(lo, hi, h2Lo, h2Hi, lo, hi);
    x = xj;
    s = sj;
  }
}

// Lagrange weights at t over the stored points from `first` on (three or two).
void InterpolationWeights(LossyLineRecord* l, double t, int first, int count) {
  const auto& tt = Times();
  if (count == 3) {
    const double t1 = tt[size_t(first)], t2 = tt[size_t(first) + 1], t3 = tt[size_t(first) + 2];
    if (t1 == t2 || t2 == t3 || t1 == t3) return;
    // The weights add up to 1. For times 0, 1, 2 and t = 1.5 they are -0.125, 0.75 and 0.375.
    l->weights[0] = (t - t2) * (t - t3) / ((t1 - t2) * (t1 - t3));
    l->weights[1] = (t - t1) * (t - t3) / ((t2 - t1) * (t2 - t3));
    l->weights[2] = (t - t1) * (t - t2) / ((t3 - t1) * (t3 - t2));
  } else {
    const double t1 = tt[size_t(first)], t2 = tt[size_t(first) + 1];
    if (t1 == t2) return;
    l->weights[0] = (t2 - t) / (t2 - t1);
    l->weights[1] = (t - t1) / (t2 - t1);
    l->weights[2] = 0.0;
  }
}

double Delayed(const LossyLineRecord* l, const std::vector<double>& y) {
  // The first point must match the one PrepareTimePoint passed to InterpolationWeights: one before
  // delayedIndex for the parabola, delayedIndex itself for the straight line.
  const size_t first = size_t(l->quadratic ? l->delayedIndex - 1 : l->delayedIndex);
  double v = l->weights[0] * y[first] + l->weights[1] * y[first + 1];
  if (l->quadratic) v += l->weights[2] * y[first + 2];
  return v;
}

// The coefficients and the delayed-value weights of the present time point.
int PrepareTimePoint(LossyLineRecord* l, double t) {
  const auto& times = Times();
  if (times.empty()) return 0;
  if (l->lineCase == LossyLineCase::Rc) {
    RcCoefficients(l, t);
    return 0;
  }
  // The strict comparison puts t - delay after t_0, so the search below finds a bracket as soon as
  // two points are stored. Before that, ComputeInputs uses the initial values as the delayed ones.
  l->useDelayed = t - times[0] > l->delay;
  if (l->lineCase == LossyLineCase::Rlc) RlcCoefficients(l, t);
  if (!l->useDelayed) return 0;
  const double at = t - l->delay;
  int d = -1;
  // Starts at the last but one point because the interpolation also reads point d + 1.
  for (int j = int(times.size()) - 2; j >= 0; --j)
    if (times[size_t(j)] < at) {
      d = j;
      break;
    }
  if (d < 0) return kMsgNoDelayedPoint;
  l->delayedIndex = d;
  // A compacted history is straight between the points it keeps, which may
  // lie far apart: a parabola through three of them overshoots between
  // (by several times the wave across a kept corner), the straight line
  // does not.
  l->quadratic = d > 0 && !gSimOptions.TRYTOCOMPACT;
  InterpolationWeights(l, at, l->quadratic ? d - 1 : d, l->quadratic ? 3 : 2);
  return 0;
}

// Sum over stored points j = last .. 1 of coefficient_j (y_j - initial).
double History(const std::vector<double>& coefficients, const std::vector<double>& y, double initial, int last) {
  // Sums deviations from the initial value; the callers add the steady part through the total
  // integrals intH1dash, intH2 and intH3dash. Point 0 has no coefficient and is left out.
  double sum = 0.0;
  for (int j = last; j >= 1; --j)
    if (coefficients[size_t(j)] != 0.0) sum += coefficients[size_t(j)] * (y[size_t(j)] - initial);
  return sum;
}

void ComputeInputs(LossyLineRecord* l) {
  const int n = int(Times().size()) - 1;
  const double v1i = l->initVolt1, i1i = l->initCur1, v2i = l->initVolt2, i2i = l->initCur2;
  l->input1 = l->input2 = 0.0;
  if (n < 0) return;
  const double y0 = l->y0, att = l->attenuation;
  double v1d = v1i, i1d = i1i, v2d = v2i, i2d = i2i;
  if (l->useDelayed && l->lineCase != LossyLineCase::Rc) {
    v1d = Delayed(l, l->volt1);
    i1d = Delayed(l, l->curr1);
    v2d = Delayed(l, l->volt2);
    i2d = Delayed(l, l->curr2);
  }
  if (l->lineCase == LossyLineCase::Rc) {
    auto side = [&](const std::vector<double>& vNear, double vNearI, const std::vector<double>& iFar, double iFarI,
                    const std::vector<double>& vFar, double vFarI) {
      // The first coefficients multiply the present unknowns and sit in the matrix, so the
      // right-hand side gets just their initial-value share: first * (y - initial) is split into
      // first * y there and -first * initial here. Far current and far voltage enter with the
      // opposite sign to the near voltage.
      return -(History(l->h1dash, vNear, vNearI, n) + (l->intH1dash - l->h1dashFirst) * vNearI) +
             (History(l->h2, iFar, iFarI, n) + (l->intH2 - l->h2First) * iFarI) +
             (History(l->h3dash, vFar, vFarI, n) + (l->intH3dash - l->h3dashFirst) * vFarI);
    };
    l->input1 = side(l->volt1, v1i, l->curr2, i2i, l->volt2, v2i);
    l->input2 = side(l->volt2, v2i, l->curr1, i1i, l->volt1, v1i);
    return;
  }
  if (l->lineCase == LossyLineCase::Rlc) {
    l->input1 = -y0 * (History(l->h1dash, l->volt1, v1i, n) + (l->intH1dash - l->h1dashFirst) * v1i);
    l->input2 = -y0 * (History(l->h1dash, l->volt2, v2i, n) + (l->intH1dash - l->h1dashFirst) * v2i);
    const int a = std::min(l->auxIndex, n);
    if (l->useDelayed) {
      // The newest end of the h2 interval lies exactly one delay back, so its first coefficient
      // multiplies the interpolated delayed value. That value is known, so the whole term goes to
      // the right-hand side, unlike h1dashFirst, which acts on the present voltage.
      l->input1 += l->h2First * (i2d - i2i) + History(l->h2, l->curr2, i2i, a);
      l->input2 += l->h2First * (i1d - i1i) + History(l->h2, l->curr1, i1i, a);
      l->input1 += y0 * (l->h3dashFirst * (v2d - v2i) + History(l->h3dash, l->volt2, v2i, a));
      l->input2 += y0 * (l->h3dashFirst * (v1d - v1i) + History(l->h3dash, l->volt1, v1i, a));
    }
    // Added even before the first wave arrives. With all values at their initial ones, intH2 and
    // the attenuation add up to 1 and intH3dash cancels the attenuation, leaving input1 = y0 * v1i
    // + i2i besides the h1dashFirst share that the matrix cancels. The row y0 * v1 - i1 = input1
    // then gives i1 = -i2i, the steady line current.
    l->input1 += l->intH2 * i2i + y0 * l->intH3dash * v2i;
    l->input2 += l->intH2 * i1i + y0 * l->intH3dash * v1i;
  }
  // The wave that left the far port one delay ago. On a lossless line with z0 = 50, a delayed 1 V
  // and 0.01 A give 0.02 + 0.01 = 0.03.
  l->input1 += att * (y0 * v2d + i2d);
  l->input2 += att * (y0 * v1d + i1d);
}

bool TransientForm() { return gEngine.RunPhase == RunPhase::TimePoints; }

// ---- set-up and load ----

int SetupLossyLineMatrix() {
  // The order of the cells is a contract with LoadLossyLines, whose values are stamped one after
  // another without row or column. Change both lists together. The cells also depend on the run
  // phase, so the set-up must have run in the phase in which the load is called.
  int e = 0;
  auto cells = [&](std::initializer_list<std::pair<int, int>> list) {
    for (const auto& [row, col] : list)
      if (!e) e = ReserveMatrixElement(row, col);
  };
  ForEachLine([&](LossyLineRecord* l) {
    const int p1 = l->port1Pos, n1 = l->port1Neg, p2 = l->port2Pos, n2 = l->port2Neg;
    const int b1 = l->branch1, b2 = l->branch2;
    auto lcCells = [&] {
      cells({{b1, p1}, {b1, n1}, {b1, b1}, {p1, b1}, {n1, b1}, {b2, p2}, {b2, n2}, {b2, b2}, {p2, b2}, {n2, b2}});
    };
    if (l->lineCase == LossyLineCase::Rg) {
      cells({{b1, p1}, {b1, n1}, {b1, p2}, {b1, n2}, {b1, b2}, {b2, b2}, {b2, p2}, {b2, n2}, {b2, b1}, {p1, b1},
             {n1, b1}, {p2, b2}, {n2, b2}});
    } else if (!TransientForm()) {
      cells({{p1, b1}, {n1, b1}, {p2, b2}, {n2, b2}, {b1, b1}, {b1, b2}, {b2, p1}, {b2, p2}, {b2, b1}});
    } else if (l->lineCase == LossyLineCase::Rlc) {
      // These four cells are listed again in lcCells: the first group takes the h1' share y0 *
      // h1dashFirst, the second the plain y0.
      cells({{b1, p1}, {b1, n1}, {b2, p2}, {b2, n2}});
      lcCells();
    } else if (l->lineCase == LossyLineCase::Lc) {
      lcCells();
    } else {
      cells({{b1, b1}, {p1, b1}, {n1, b1}, {b2, b2}, {p2, b2}, {n2, b2}, {b1, p1}, {b1, n1}, {b2, p2}, {b2, n2},
             {b1, b2}, {b2, b1}, {b1, p2}, {b1, n2}, {b2, p1}, {b2, n1}});
    }
  });
  return e;
}

void StampCells(std::initializer_list<double> values) {
  for (double v : values) StampNextCell(v);
}

int LoadLossyLines() {
  EngineState& E = gEngine;
  const double gmin = gSimOptions.GMIN;
  int e = 0;
  ForEachLine([&](LossyLineRecord* l) {
    if (e) return;
    const double* x = E.Solution.data();
    if (l->lineCase == LossyLineCase::Rg) {
      const double ch = l->coshGR, rs = (1.0 + gmin) * l->rSinhGR, gs = (1.0 + gmin) * l->gSinhGR;
      // Row b1 states v1 = cosh * v2 - rs * i2 and row b2 states i1 = gs * v2 - cosh * i2. The
      // last four values feed the branch currents into the port nodes. Nothing depends on the
      // past, so the inputs are 0.
      StampCells({1.0, -1.0, -ch, ch, rs, ch, -gs, gs, 1.0, 1.0, -1.0, 1.0, -1.0});
      l->input1 = l->input2 = 0.0;
      return;
    }
    if (!TransientForm()) {
      // The line's series resistance joins the positive terminals, its two
      // port currents equal and opposite.
      const double resistance = E.MatrixSetUp ? -l->r * l->length : 0.001;
      // Row b1 sets i1 + i2 = 0; row b2 ties the voltage between the positive terminals to the
      // resistance times i1.
      StampCells({1.0, -1.0, 1.0, -1.0, 1.0, 1.0, 1.0, -1.0, resistance});
      l->input1 = l->input2 = 0.0;
      return;
    }
    // Coefficients and inputs depend on the time and the stored points, not on the iterate, so
    // they are worked out once per time point and reused by later iterations.
    const bool newPoint = E.MatrixSetUp && E.LoadFirstPoint;
    if (newPoint) e = PrepareTimePoint(l, E.SimTime);
    if (e) return;
    // Must come before ComputeInputs, which measures all histories against these values. With
    // initial conditions in use, the values already in the record stay.
    if (E.IterationMode == IterMode::FirstTranPoint && !E.UseInitialConditions) {
      l->initVolt1 = x[l->port1Pos] - x[l->port1Neg];
      l->initCur1 = x[l->branch1];
      l->initVolt2 = x[l->port2Pos] - x[l->port2Neg];
      l->initCur2 = x[l->branch2];
    }
    const double y0 = l->y0;
    auto lcStamps = [&] { StampCells({y0, -y0, -1.0, 1.0, -1.0, y0, -y0, -1.0, 1.0, -1.0}); };
    if (l->lineCase == LossyLineCase::Rlc) {
      const double h = y0 * l->h1dashFirst;
      StampCells({h, -h, h, -h});
      lcStamps();
    } else if (l->lineCase == LossyLineCase::Lc) {
      lcStamps();
    } else {
      const double h1 = l->h1dashFirst, h2 = l->h2First, h3 = l->h3dashFirst;
      // Row b1 reads h1 * v1 - i1 - h2 * i2 - h3 * v2 = input1, and row b2 is its mirror image.
      // Unlike in the RLC case, the far port acts at once, so h2 and h3' have matrix entries as
      // well.
      StampCells({-1.0, 1.0, -1.0, -1.0, 1.0, -1.0, h1, -h1, h1, -h1, -h2, -h2, -h3, h3, -h3, h3});
    }
    if (newPoint) ComputeInputs(l);
  });
  if (e) return e;
  // A second pass, so that an error in one line leaves the right-hand side untouched by all of
  // them. It covers every case, which is why the resistive and operating-point forms set their
  // inputs to 0.
  ForEachLine([&](LossyLineRecord* l) {
    E.RightHandSide[l->branch1] += l->input1;
    E.RightHandSide[l->branch2] += l->input2;
  });
  return 0;
}

// ---- accepted points ----

void AppendPortValues(LossyLineRecord* l) {
  const double* x = gEngine.Solution.data();
  l->volt1.push_back(x[l->port1Pos] - x[l->port1Neg]);
  l->curr1.push_back(x[l->branch1]);
  l->volt2.push_back(x[l->port2Pos] - x[l->port2Neg]);
  l->curr2.push_back(x[l->branch2]);
}

// A wave whose slope changes at the previous point bends at the far port
// one delay later: a breakpoint there.
int BendBreakpoint(LossyLineRecord* l) {
  const auto& t = Times();
  const size_t n = t.size() - 1;
  const double reltol = gSimOptions.RELTOL, abstol = gSimOptions.ABSTOL;
  for (int port = 0; port < 2; ++port) {
    const auto& v = port == 0 ? l->volt1 : l->volt2;
    const auto& i = port == 0 ? l->curr1 : l->curr2;
    double w[3];
    // Works on the wave z0 * i + v as it will arrive at the far end, at the last three points; the
    // caller makes sure that there are three.
    for (int k = 0; k < 3; ++k) w[k] = l->attenuation * (l->z0 * i[n - 2 + size_t(k)] + v[n - 2 + size_t(k)]);
    const double s1 = (w[2] - w[1]) / (t[n] - t[n - 1]), s2 = (w[1] - w[0]) / (t[n - 1] - t[n - 2]);
    const double spread = std::max({w[0], w[1], w[2]}) - std::min({w[0], w[1], w[2]});
    // The slope change must exceed the larger slope by 1, which slopes of equal sign cannot do:
    // the wave has to turn round, with both slopes at least 1 in size. Slopes 3 and -2 give 5 >= 4
    // and pass; 3 and 0 give 3 < 4 and do not. The second condition ignores ripples below 50 times
    // the tolerance. One port is enough, as the other would ask for the same instant.
    if (std::fabs(s1 - s2) >= 1.0 + 1.0 * std::max(std::fabs(s1), std::fabs(s2)) &&
        spread >= 50.0 * std::fabs(abstol + reltol * (w[0] + w[1] + w[2]) / 3.0))
      return InsertBreakpoint(t[n - 1] + l->delay);
  }
  return 0;
}

void AcceptLossyLines() {
  auto& times = Times();
  const double now = gEngine.SimTime;
  // A new run: the histories start at its first point.
  if (!times.empty() && now <= times.back()) ForEachLine([](LossyLineRecord* l) { l->ResetRunState(); });
  // The time goes in before the port values because BendBreakpoint indexes the histories by this
  // list. After a reset the list is empty and this point becomes t_0.
  times.push_back(now);
  ForEachLine([&](LossyLineRecord* l) {
    AppendPortValues(l);
    if (times.size() >= 3 && (l->lineCase == LossyLineCase::Rlc || l->lineCase == LossyLineCase::Lc))
      BendBreakpoint(l);
  });
  // Points that lie on the straight line through their neighbours, on every
  // line's every port value, carry nothing the convolutions need.
  if (!gSimOptions.TRYTOCOMPACT || times.size() < 3) return;
  // The times are shared, so a point can go only if all four histories of all lines are straight
  // there; one bend anywhere keeps it. The bend test above has already run and has seen the middle
  // point.
  bool straight = true;
  const size_t n = times.size() - 1;
  const double reltol = gSimOptions.RELTOL, abstol = gSimOptions.ABSTOL;
  ForEachLine([&](LossyLineRecord* l) {
    for (const auto* y : {&l->volt1, &l->volt2, &l->curr1, &l->curr2})
      if (straight)
        straight = IsStraightLine(times[n - 2], (*y)[n - 2], times[n - 1], (*y)[n - 1], times[n], (*y)[n], reltol,
                                  abstol);
  });
  if (!straight) return;
  // Overwrites the middle point with the newest and shortens the vector: 1, 2, 3 becomes 1, 3. The
  // time list is treated the same way last, which keeps all lengths equal.
  auto drop = [&](std::vector<double>& y) {
    y[n - 1] = y[n];
    y.pop_back();
  };
  ForEachLine([&](LossyLineRecord* l) {
    for (auto* y : {&l->volt1, &l->volt2, &l->curr1, &l->curr2}) drop(*y);
  });
  drop(times);
}

// ---- step control ----

// The local truncation error of the convolutions at time t (the present
// solution against the stored points).
double LossyLineLte(const LossyLineRecord* l, double t) {
  const auto& tt = Times();
  if (tt.size() < 2) return 0.0;
  const size_t n = tt.size() - 1;
  const double* x = gEngine.Solution.data();
  const double dt = t - tt[n];
  // Second divided difference over the last two stored points and the present value; for y = t^2
  // at 0, 1 and 3 it is (4 - 1) / 3 = 1. It divides by t - tt[n], so the present point must not
  // have been stored yet.
  auto ddNow = [&](const std::vector<double>& y, double now) {
    return ((now - y[n]) / (t - tt[n]) - (y[n] - y[n - 1]) / (tt[n] - tt[n - 1])) / (t - tt[n - 1]);
  };
  auto weight = [&](auto twice) { return twice(dt) * dt / 2.0 - IntegrateLinear(0.0, dt, 0.0, twice(dt), 0.0, dt); };
  const double v1 = x[l->port1Pos] - x[l->port1Neg], v2 = x[l->port2Pos] - x[l->port2Neg];
  if (l->lineCase == LossyLineCase::Rc) {
    const double w = weight([&](double s) { return RcH2TwiceIntegral(s, l->rclsqr); });
    return std::fabs(w * ddNow(l->volt1, v1)) + std::fabs(w * ddNow(l->volt2, v2));
  }
  if (l->lineCase != LossyLineCase::Rlc) return 0.0;
  const double w1 = weight([&](double s) { return RlcH1dashTwiceIntegral(s, l->beta); });
  double estimate = l->y0 * std::fabs(w1 * ddNow(l->volt1, v1)) + l->y0 * std::fabs(w1 * ddNow(l->volt2, v2));
  const double T = l->delay;
  if (t <= T) return estimate;
  const int a = std::min(LastIndexBeyondDelay(t, T), int(n));
  if (a < 1) return 14184.0;  // no stored points to judge by: cut the step
  const size_t ai = size_t(a);
  auto ddStored = [&](const std::vector<double>& y) {
    // The newest stored point has no later neighbour to form a difference with, so its curvature
    // counts as 0.
    if (ai + 1 > n) return 0.0;
    return ((y[ai + 1] - y[ai]) / (tt[ai + 1] - tt[ai]) - (y[ai] - y[ai - 1]) / (tt[ai] - tt[ai - 1])) /
           (tt[ai + 1] - tt[ai - 1]);
  };
  // hi is the age of point ai, and lo is the delay or the time from ai to the newest point,
  // whichever is larger. e is the time from point ai to the instant one delay back.
  const double hi = t - tt[ai], lo = std::max(T, tt[n] - tt[ai]), e = t - T - tt[ai];
  const double h2lo = RlcH2(lo, T, l->alpha, l->beta), h2hi = RlcH2(hi, T, l->alpha, l->beta);
  const double h3lo = RlcH3dashIntegral(lo, T, l->beta), h3hi = RlcH3dashIntegral(hi, T, l->beta);
  const double w2 = e * TwiceIntegrateLinear(lo, hi, lo, h2lo, h2hi, lo, hi) / 2.0 -
                    ThriceIntegrateLinear(lo, hi, lo, lo, h2lo, h2hi, lo, hi);
  const double w3 = e * IntegrateLinear(lo, hi, h3lo, h3hi, lo, hi) / 2.0 -
                    TwiceIntegrateLinear(lo, hi, lo, h3lo, h3hi, lo, hi);
  return estimate + l->y0 * std::fabs(w3 * ddStored(l->volt1)) + l->y0 * std::fabs(w3 * ddStored(l->volt2)) +
         std::fabs(w2 * ddStored(l->curr1)) + std::fabs(w2 * ddStored(l->curr2));
}

double LimitStepByLossyLines(double step) {
  if (Times().empty()) return step;
  const double t = gEngine.SimTime;
  ForEachLine([&](LossyLineRecord* l) {
    if (l->lineCase == LossyLineCase::Rlc || l->lineCase == LossyLineCase::Lc) step = std::min(step, l->delay);
    if (l->lineCase == LossyLineCase::Rlc) step = std::min(step, l->maxSafeStep);
    if (l->lineCase == LossyLineCase::Rlc || l->lineCase == LossyLineCase::Rc) {
      const double tolerance =
          gSimOptions.TRTOL * (gSimOptions.ABSTOL + gSimOptions.RELTOL * (std::fabs(l->input1) + std::fabs(l->input2)));
      // Each failing line halves the step again, so two of them quarter it. LC lines are not
      // tested, as they have a pure delay and no convolution.
      if (LossyLineLte(l, t) >= tolerance) step *= 0.5;
    }
  });
  return step;
}

// ---- AC ----

int LoadAcLossyLines(int flag) {
  // The family registers no AC current position, and a call with the flag set adds nothing.
  if (flag) return 0;
  const double w = gAc.AcOmega;
  const double gmin = gSimOptions.GMIN;
  ForEachLine([&](LossyLineRecord* l) {
    const int p1 = l->port1Pos, n1 = l->port1Neg, p2 = l->port2Pos, n2 = l->port2Neg;
    const int b1 = l->branch1, b2 = l->branch2;
    auto complexCell = [](int row, int col, std::complex<double> v) {
      StampAcReal(row, col, v.real());
      StampAcImag(row, col, v.imag());
    };
    if (l->lineCase == LossyLineCase::Rg) {
      const double ch = l->coshGR, rs = (1.0 + gmin) * l->rSinhGR, gs = (1.0 + gmin) * l->gSinhGR;
      StampAcReal(b1, p1, 1.0);
      StampAcReal(b1, n1, -1.0);
      StampAcReal(b1, p2, -ch);
      StampAcReal(b1, n2, ch);
      StampAcReal(b1, b2, rs);
      StampAcReal(b2, b2, ch);
      StampAcReal(b2, p2, -gs);
      StampAcReal(b2, n2, gs);
      StampAcReal(b2, b1, 1.0);
    } else {
      std::complex<double> y0, lambda;
      const double R = l->r, L = l->l, C = l->c;
      if (l->lineCase == LossyLineCase::Rlc) {
        // Polar form of y0 = sqrt(jwC / (R + jwL)) and lambda = sqrt((R + jwL) * jwC): s is the
        // magnitude of R + jwL and theta half of its angle's distance from 90 degrees. As R goes
        // to 0, theta vanishes and both take the lossless values of the last branch.
        const double theta = 0.5 * std::atan(R / (w * L)), s = std::sqrt(w * w * L * L + R * R);
        const double m = std::sqrt(w * C / s);
        y0 = std::polar(m, theta);
        lambda = std::polar(s * m, std::numbers::pi / 2.0 - theta);
      } else if (l->lineCase == LossyLineCase::Rc) {
        // The square root of j is (1 + j) / sqrt(2), hence the 0.5 under the root and the equal
        // real and imaginary parts.
        y0 = std::sqrt(0.5 * w * C / R) * std::complex<double>(1.0, 1.0);
        lambda = std::sqrt(0.5 * w * R * C) * std::complex<double>(1.0, 1.0);
      } else {
        y0 = l->y0;
        lambda = std::complex<double>(0.0, w * std::sqrt(L * C));
      }
      const double len = l->length;
      // The propagation factor e^(-lambda * len): the real part damps and the imaginary part turns
      // the phase. It replaces the whole history of the transient form, so one pair of rows y0 *
      // v1 - i1 = e * (y0 * v2 + i2), and its mirror image, describes the line.
      const std::complex<double> e =
          std::polar(std::exp(std::clamp(-lambda.real() * len, -350.0, 350.0)), -lambda.imag() * len);
      const std::complex<double> y0e = y0 * e;
      complexCell(b1, p1, y0);
      complexCell(b1, n1, -y0);
      complexCell(b1, b1, -1.0);
      complexCell(b1, p2, -y0e);
      complexCell(b1, n2, y0e);
      complexCell(b1, b2, -e);
      complexCell(b2, p2, y0);
      complexCell(b2, n2, -y0);
      complexCell(b2, b2, -1.0);
      complexCell(b2, p1, -y0e);
      complexCell(b2, n1, y0e);
      complexCell(b2, b1, -e);
    }
    // Branch currents enter the port nodes alike in all cases, so these cells follow the case
    // split.
    StampAcReal(p1, b1, 1.0);
    StampAcReal(n1, b1, -1.0);
    StampAcReal(p2, b2, 1.0);
    StampAcReal(n2, b2, -1.0);
  });
  return 0;
}

}  // namespace

// limitStep works on a solved point that acceptTimePoint has not stored yet, because its
// differences divide by the time since the newest stored point.
extern const DeviceFamily kLossyLineFamily = {
    .name = "lossy transmission lines",
    .slot = SlotLossyLines,
    .list = LossyLineList,
    .setup = SetupLossyLineMatrix,
    .load = LoadLossyLines,
    .acLoad = LoadAcLossyLines,
    .acLoadPosition = AcLossyLines,
    .acceptTimePoint = AcceptLossyLines,
    .limitStep = LimitStepByLossyLines,
};

}  // namespace kv
