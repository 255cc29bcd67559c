#include "engine/integration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/device_family.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"

namespace kv {


void ComputeIntegrationCoefficients() {
  EngineState& E = gEngine;
  const double h = E.TimeStep;
  double* ag = E.IntegCoeff;
  const int k = E.IntegrationOrder;
  if (E.IntegrationMethod == 1) {
    if (k == 1) {
      ag[0] = 1.0 / h;
      ag[1] = -1.0 / h;
    } else if (k == 2) {
      ag[0] = 2.0 / h;
      ag[1] = 1.0;
    }
  } else if (k >= 1 && k <= 6) {
    for (int i = 0; i < 7; ++i) ag[i] = 0.0;
    ag[1] = -1.0 / h;
    // Variable-step backward differentiation: the k + 1 conditions that the
    // formula differentiates 1, t, ..., t^k exactly on the past points.
    double A[7][7] = {};
    for (int j = 0; j <= k; ++j) A[0][j] = 1.0;
    double s = 0.0;
    for (int j = 1; j <= k; ++j) {
      s += E.PastSteps[j - 1];
      const double r = s / h;
      double p = 1.0;
      for (int i = 1; i <= k; ++i) {
        p *= r;
        A[i][j] = p;
      }
    }
    // LU without pivoting over rows and columns 1..k.
    for (int i = 1; i <= k; ++i)
      for (int j = i + 1; j <= k; ++j) {
        A[j][i] /= A[i][i];
        for (int l = i + 1; l <= k; ++l) A[j][l] -= A[j][i] * A[i][l];
      }
    for (int i = 1; i <= k; ++i)
      for (int j = i + 1; j <= k; ++j) ag[j] -= A[j][i] * ag[i];
    ag[k] /= A[k][k];
    for (int i = k - 1; i >= 0; --i) {
      for (int j = i + 1; j <= k; ++j) ag[i] -= A[i][j] * ag[j];
      ag[i] /= A[i][i];
    }
  }
  E.Ag0 = ag[0];
  E.Ag1 = ag[1];
}


void ComputeJunctionCharge(const double* values, int cornerIndex, int coeffIndex, int s, double v,
                           double vj, double m, double tt, double i, double cj, double g,
                           double& capacitance, bool accumulate) {
  double q = 0.0, c = 0.0;
  if (tt > 0) {
    q = tt * i;
    c = tt * g;
  }
  if (cj > 0) {
    if (v < values[cornerIndex]) {
      const double x = v / vj;
      double arg = 1.0 - x;
      if (arg <= 0) arg = 1e-100;
      // 1 - arg^(1 - M), computed without cancellation: near v = 0 the
      // difference of two numbers near 1 lost all but a few digits of the
      // charge, and the charge's noise divided by a short step made a
      // current no convergence test at a tight tolerance could pass.
      double sarg, rise;
      if (m == 0) {
        sarg = 1.0;
        rise = 1.0 - arg;
      } else if (m == 0.5) {
        const double root = std::sqrt(arg);
        sarg = 1.0 / root;
        rise = arg == 1e-100 ? 1.0 - root : x / (1.0 + root);
      } else {
        const double lnArg = arg == 1e-100 ? std::log(arg) : std::log1p(-x);
        sarg = std::exp(-m * lnArg);
        rise = -std::expm1((1.0 - m) * lnArg);
      }
      const double inv = m == 1.0 ? 1e50 : 1.0 / (1.0 - m);
      q += cj * vj * rise * inv;
      c += cj * sarg;
    } else {
      const double f1 = values[coeffIndex], f2 = values[coeffIndex + 1],
                   f3 = values[coeffIndex + 2];
      q += cj * (f3 + f1 * v + f2 * v * v / 2.0);
      c += cj * (f1 + f2 * v);
    }
  }
  if (accumulate) {
    gEngine.StateCharges[s] += q;
    capacitance += c;
  } else {
    gEngine.StateCharges[s] = q;
    capacitance = c;
  }
}

// Every accepted point moves every state's history one level back:
// [now, t-1, t-2, t-3] becomes [now, now, t-1, t-2]. On a processor with
// AVX2 a state's four levels are one value and the move is one permute;
// otherwise [now] and [t-1] move as one pair of doubles (two loads and two
// stores a state).
namespace {
__attribute__((target("avx2"))) void ShiftLevelsAvx2(double* x, size_t n) {
  using Levels = double __attribute__((vector_size(32)));
  for (size_t s = 0; s < n; s += 4) {
    Levels levels;
    std::memcpy(&levels, x + s, sizeof levels);
    levels = __builtin_shufflevector(levels, levels, 0, 0, 1, 2);
    std::memcpy(x + s, &levels, sizeof levels);
  }
}

void ShiftLevels(double* x, size_t n) {
  using Pair = double __attribute__((vector_size(16)));
  for (size_t s = 0; s < n; s += 4) {
    const double older = x[s + 2];
    Pair recent;
    std::memcpy(&recent, x + s, sizeof recent);
    std::memcpy(x + s + 1, &recent, sizeof recent);
    x[s + 3] = older;
  }
}
}  // namespace

void ShiftStateHistory() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  for (auto* v : {&gEngine.StateCharges, &gEngine.StateCurrents}) {
    if (avx2) ShiftLevelsAvx2(v->data(), v->size());
    else ShiftLevels(v->data(), v->size());
  }
}

void ShiftStateHistory2() {
  for (auto* v : {&gEngine.StateCharges, &gEngine.StateCurrents}) {
    double* x = v->data();
    const size_t n = v->size();
    for (size_t s = 0; s < n; s += 4) x[s + 2] = x[s + 3] = x[s + 1];
  }
}

int ClearStateVectors() {
  std::fill(gEngine.StateCharges.begin(), gEngine.StateCharges.end(), 0.0);
  std::fill(gEngine.StateCurrents.begin(), gEngine.StateCurrents.end(), 0.0);
  return 0;
}

namespace {
// The divisors of the divided differences depend only on the past steps, so
// one estimate computes their reciprocals once for all states.
struct TruncationWeights {
  int k = 1;
  double inv[3][3] = {};  // inv[j][i]: 1 / width of difference i at level j
  double factor = 0.5;
};

TruncationWeights PrepareWeights() {
  const EngineState& E = gEngine;
  TruncationWeights w;
  w.k = std::min(std::max(E.IntegrationOrder, 1), 2);
  double W[3] = {};
  for (int i = 0; i <= w.k; ++i) W[i] = E.PastSteps[i];
  for (int j = w.k; j >= 0; --j) {
    for (int i = 0; i <= j; ++i) w.inv[j][i] = W[i] != 0.0 ? 1.0 / W[i] : 0.0;
    if (j > 0)
      for (int i = 0; i < j; ++i) W[i] = W[i + 1] + E.PastSteps[i];
  }
  static const double kGear[] = {0.5, 0.2222222222, 0.1363636364, 0.096, 0.07299270073,
                                 0.0583090379};
  w.factor = E.IntegrationMethod == 0 ? kGear[w.k - 1] : (w.k == 1 ? 0.5 : 0.08333333333);
  return w;
}

// Two states worked as one value (a vector type of the compiler: one
// instruction does the work of both), and the operations the ratio needs,
// alike for one state (double) and for two (Pair).
using Pair = double __attribute__((vector_size(16)));
using PairBits = int64_t __attribute__((vector_size(16)));
inline double Magnitude(double v) { return std::fabs(v); }
inline Pair Magnitude(Pair v) {
  const PairBits sign = {INT64_MAX, INT64_MAX};
  return Pair(PairBits(v) & sign);
}
// std::max's rule, (a < b) ? b : a, in both forms.
template <class T>
inline T Larger(T a, T b) {
  return a < b ? b : a;
}

// The step one state's truncation error allows is x for order 1 and sqrt(x)
// for order 2, with x = num / den; K (1 or 2) is a template argument, as the
// estimate runs for every state at every time point. q0 .. q3 is the
// state's charge history, c0 and c1 its present and last current.
template <int K, class T>
inline void TruncationRatio(T q0, T q1, T q2, T q3, T c0, T c1, const TruncationWeights& w,
                            double invStep, T& num, T& den) {
  const SimOption& o = gSimOptions;
  const T tolI = o.RELTOL * Larger(Magnitude(c0), Magnitude(c1)) + o.ABSTOL;
  const T tolQ = o.RELTOL * Larger(Larger(Magnitude(q0), Magnitude(q1)), T{} + o.CHGTOL) * invStep;
  const T tol = Larger(tolI, tolQ);
  // The divided differences, written out (in registers: a small array here
  // made the compiler pass values through memory in overlapping pieces).
  const auto& inv = w.inv;
  T d0;
  if constexpr (K == 1) {
    (void)q3;
    d0 = ((q0 - q1) * inv[1][0] - (q1 - q2) * inv[1][1]) * inv[0][0];
  } else {
    const T a0 = (q0 - q1) * inv[2][0], a1 = (q1 - q2) * inv[2][1], a2 = (q2 - q3) * inv[2][2];
    d0 = ((a0 - a1) * inv[1][0] - (a1 - a2) * inv[1][1]) * inv[0][0];
  }
  num = o.TRTOL * tol;
  den = Larger(T{} + o.ABSTOL, w.factor * Magnitude(d0));
}

// x of one state.
template <int K>
inline double StateRatio(const double* q, const double* c, const TruncationWeights& w,
                         double invStep) {
  double num, den;
  TruncationRatio<K>(q[0], q[1], q[2], q[3], c[0], c[1], w, invStep, num, den);
  return num / den;
}

// del^2 of one state.
inline double StepSquared(int s, const TruncationWeights& w, double invStep) {
  const double* q = gEngine.StateCharges.data() + s;
  const double* c = gEngine.StateCurrents.data() + s;
  const double x = w.k == 1 ? StateRatio<1>(q, c, w, invStep) : StateRatio<2>(q, c, w, invStep);
  return w.k == 1 ? x * x : x;
}

// The smaller of `running` and the smallest del^2 of `count` states apiece
// of `devices` devices, `stride` doubles apart, from the state `first` on.
// Squaring keeps the order of the x, so the minimum is taken over x and
// squared once. The states are taken two at a time; the minimum does not
// depend on the order in which the states are met.
template <int K>
double SmallestStepSquared(double running, int first, int devices, int stride, int count,
                           const TruncationWeights& w, double invStep) {
  const double* const q = gEngine.StateCharges.data() + first;
  const double* const c = gEngine.StateCurrents.data() + first;
  const int total = devices * count;
  int device = 0, state = 0;
  const auto next = [&] {
    const int offset = device * stride + 4 * state;
    if (++state == count) state = 0, ++device;
    return offset;
  };
  Pair best = {HUGE_VAL, HUGE_VAL};
  int i = 0;
  for (; i + 1 < total; i += 2) {
    const double* const qa = q + next();
    const double* const qb = q + next();
    const double* const ca = c + (qa - q);
    const double* const cb = c + (qb - q);
    Pair num, den;
    TruncationRatio<K>(Pair{qa[0], qb[0]}, Pair{qa[1], qb[1]}, Pair{qa[2], qb[2]},
                       Pair{qa[3], qb[3]}, Pair{ca[0], cb[0]}, Pair{ca[1], cb[1]}, w, invStep,
                       num, den);
    const Pair x = num / den;
    best = x < best ? x : best;  // std::min's rule: a NaN never becomes the minimum
  }
  double smallest = std::min(best[0], best[1]);
  if (i < total) {
    const int offset = next();
    smallest = std::min(smallest, StateRatio<K>(q + offset, c + offset, w, invStep));
  }
  return std::min(running, K == 1 ? smallest * smallest : smallest);
}
}  // namespace

double TruncationErrorStep(int s, double running) {
  const TruncationWeights w = PrepareWeights();
  return std::min(running, StepSquared(s, w, 1.0 / gEngine.TimeStep));
}

static double Estimate() {
  EngineState& E = gEngine;
  double running = 1e20;
  const TruncationWeights w = PrepareWeights();
  const double invStep = 1.0 / E.TimeStep;
  // Each family names the states of its devices whose error bounds the step.
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (!f || f->statesPerDevice == 0 || f->truncationStateCount == 0) continue;
    const int devices = DeviceListTable[f->list].count;
    const int base = FirstStateOf(f->slot) + 4 * f->truncationFirstState;
    const int stride = 4 * f->statesPerDevice, count = f->truncationStateCount;
    running = w.k == 1 ? SmallestStepSquared<1>(running, base, devices, stride, count, w, invStep)
                       : SmallestStepSquared<2>(running, base, devices, stride, count, w, invStep);
  }
  double step = std::sqrt(running);
  if (gRunValues.maxStep > 0) step = std::min(step, gRunValues.maxStep);
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (f && f->limitStep) step = f->limitStep(step);
  }
  return step;
}

double EstimateTimeStep() { return std::min(Estimate(), 2.0 * gEngine.TimeStep); }
double EstimateTimeStepFrom() { return Estimate(); }

void RotateSolutionVectors() {
  EngineState& E = gEngine;
  E.PrevSolution.swap(E.PrevSolution2);
  std::copy(E.Solution.begin(), E.Solution.end(), E.PrevSolution.begin());
  std::copy(E.Solution.begin(), E.Solution.end(), E.LastGoodSolution.begin());
}

void AcceptTimePoint() {
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (f && f->acceptTimePoint) f->acceptTimePoint();
  }
}

void RejectTimePoint() {
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (f && f->rejectTimePoint) f->rejectTimePoint();
  }
}

}  // namespace kv
