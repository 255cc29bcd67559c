/*
 * Evaluates polynomial controlled sources and stamps them into the matrix, for the Newton
 * iterations and for the AC solution. Setup walks the device list and reserves the cells of each
 * source; the load walks the same list and fills them one after another, so both must visit
 * sources, terms and cells in the same order. In each load the controlling values are fixed first,
 * then the polynomial and its partial derivatives are taken at those values. The slopes left in
 * the terms by the last load are what the AC code uses as gains.
 */
#include "devices/poly_source.h"

#include <cmath>

#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

// An exponent of 0 gives 1 even at x = 0, so an input absent from a monomial leaves the product
// alone. EvalPolynomial passes e - 1 only where e is at least 1.
double PolyPower(int e, double x) {
  switch (e) {
    case 0: return 1.0;
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    case 4: return x * x * x * x;
    default: return x != 0.0 ? std::pow(x, double(e)) : 0.0;
  }
}

// Works in place and needs n + 1 entries, starting from all zeros. With n = 2 the vectors run
// (1,0), (0,1), (2,0), (1,1), (0,2), (3,0).
void NextPolyExponents(std::vector<int>& e, int n) {
  if (n == 1) {
    ++e[1];
    return;
  }
  int k = 0;
  for (int i = n; i >= 1; --i)
    if (e[size_t(i)] != 0) {
      k = i;
      break;
    }
  if (k == 0) {
    ++e[1];
    return;
  }
  // Moves one power from the last non-zero input to its right neighbour, which keeps the degree:
  // (2,0) becomes (1,1).
  if (k < n) {
    --e[size_t(k)];
    ++e[size_t(k) + 1];
    return;
  }
  // The last input holds the whole degree: on to the next degree, or carry
  // the trailing exponents back to the nearest earlier non-zero position.
  bool restZero = true;
  for (int i = 1; i < n; ++i)
    if (e[size_t(i)] != 0) restZero = false;
  if (restZero) {
    e[1] = e[size_t(n)] + 1;
    e[size_t(n)] = 0;
    return;
  }
  int sum = 1;
  int j = n;
  // Ends before index 0 because restZero is false: some earlier exponent is non-zero. For (1,0,1),
  // sum becomes 2, x1 loses its one power and x2 receives both, giving (0,2,0).
  while (e[size_t(j) - 1] == 0) {
    sum += e[size_t(j)];
    e[size_t(j)] = 0;
    --j;
  }
  sum += e[size_t(j)];
  e[size_t(j)] = 0;
  --e[size_t(j) - 1];
  e[size_t(j)] = sum;
}

namespace {

double KeepInRange(double v) {
  if (v == 0.0) return 0.0;
  if (std::fabs(v) < 1e-30) return std::copysign(1e-30, v);
  if (std::fabs(v) > 1e30) return std::copysign(1e30, v);
  return v;
}

// The controlling value of a term by the iteration mode, its step from the
// present solution limited.
double PolyControlValue(const PolyTerm& t, bool& limited) {
  // Sets limited when the value is imposed or cut, and never clears it, so one flag serves all the
  // terms of a source.
  const auto& E = gEngine;
  // A solution vector too short for either node gives 0 instead of a read past its end.
  const auto diff = [&](const std::vector<double>& x) {
    return size_t(t.ctrlPos) < x.size() && size_t(t.ctrlNeg) < x.size() ? x[size_t(t.ctrlPos)] - x[size_t(t.ctrlNeg)]
                                                                         : 0.0;
  };
  const double d = diff(E.Solution);
  double y = d;
  switch (E.IterationMode) {
    case IterMode::InitJunction: limited = true; return t.initialControl;
    case IterMode::SmallSignal: limited = true; return d;
    case IterMode::FirstTranPoint: limited = true; return diff(E.PrevSolution);
    case IterMode::Predict:
      // Straight-line extrapolation through the last two points: with StepRatio 1 and values 2 and
      // 1.5 it predicts 2.5.
      y = diff(E.PrevSolution) * (1.0 + E.StepRatio) - E.StepRatio * diff(E.PrevSolution2);
      break;
    case IterMode::Normal:
    case IterMode::InitFix: break;
  }
  // In the normal modes y equals d and leaves here, so only a prediction can be cut. With d = 5
  // and y = 8 the step is the smaller of 3 and 0.5, and 5.5 is returned.
  if (std::fabs(y) <= 1.0 || std::fabs(y - d) <= 0.1) return y;
  const double step = std::fmin(std::fabs(y - d), std::fmax(std::fabs(0.1 * d), 0.1));
  limited = true;
  return d + std::copysign(step, y - d);
}

// Raises NonConvergedCount itself on failure; the caller only has to record which source failed.
bool IsPolyCurrentConverged(double now, double old) {
  const auto& o = gSimOptions;
  if (std::fabs(now) < o.VNTOL && std::fabs(old) < o.VNTOL) return true;
  if (std::fabs(now - old) > o.ABSTOL + o.RELTOL * std::fmax(std::fabs(now), std::fabs(old))) {
    ++gEngine.NonConvergedCount;
    return false;
  }
  return true;
}

}  // namespace

// With two inputs at x1 = 2, x2 = 1 and coefficients 1, 2, 3, 4 the value is 1 + 4 + 3 + 16 = 24,
// the slope by x1 is 2 + 16 = 18 and the slope by x2 is 3.
double EvalPolynomial(int k, const PolySourceRecord& s) {
  const int n = s.inputCount;
  std::vector<int> e(size_t(n) + 1, 0);
  double result = k == 0 && s.coefficientCount >= 1 ? s.coefficients[1] : 0.0;
  for (int m = 1; m < s.coefficientCount; ++m) {
    // Must run before the skips below: the exponents follow the coefficient's position, so a zero
    // coefficient still uses up its monomial.
    NextPolyExponents(e, n);
    const double c = s.coefficients[size_t(m) + 1];
    if (c == 0.0) continue;
    // A monomial without x_k has no derivative by x_k; skipping it also keeps the exponent e - 1
    // from going negative.
    if (k != 0 && e[size_t(k)] == 0) continue;
    double product = c;
    for (int i = 1; i <= n; ++i) {
      const double x = s.terms[size_t(i)].control;
      if (i == k) product *= e[size_t(i)] * PolyPower(e[size_t(i)] - 1, x);
      else product *= PolyPower(e[size_t(i)], x);
    }
    result += product;
  }
  return KeepInRange(result);
}

int SetupPolySourceMatrix() {
  for (auto* r = DeviceListTable[PolySourceList].head; r; r = r->next) {
    auto* s = static_cast<PolySourceRecord*>(r);
    if (s->VoltageOutput()) {
      // The order here is the order of the four +1 and -1 stamps in LoadPolySources.
      for (auto [row, col] : {std::pair{s->branch, s->outPos}, {s->branch, s->outNeg}, {s->outPos, s->branch},
                              {s->outNeg, s->branch}})
        if (int e = ReserveMatrixElement(row, col)) return e;
    }
    for (int i = 1; i <= s->inputCount; ++i) {
      PolyTerm& t = s->terms[size_t(i)];
      if (t.ctrlBranch) {
        t.ctrlPos = *t.ctrlBranch;
        t.ctrlNeg = 0;
      }
      int e = 0;
      switch (s->polyKind) {
        case kPolyIofV:
          e = ReserveTransconductanceElements(t.ctrlPos, t.ctrlNeg, s->outPos, s->outNeg);
          break;
        case kPolyIofI:
          if (!(e = ReserveMatrixElement(s->outPos, t.ctrlPos))) e = ReserveMatrixElement(s->outNeg, t.ctrlPos);
          break;
        case kPolyVofV:
          if (!(e = ReserveMatrixElement(s->branch, t.ctrlPos))) e = ReserveMatrixElement(s->branch, t.ctrlNeg);
          break;
        default: e = ReserveMatrixElement(s->branch, t.ctrlPos); break;
      }
      if (e) return e;
    }
  }
  return 0;
}

int LoadPolySources() {
  auto& E = gEngine;
  const double* x = E.Solution.data();
  for (auto* r = DeviceListTable[PolySourceList].head; r; r = r->next) {
    auto* s = static_cast<PolySourceRecord*>(r);
    bool limited = false;
    // All controls must be set before any evaluation, since each slope can depend on every input.
    for (int i = 1; i <= s->inputCount; ++i) {
      PolyTerm& t = s->terms[size_t(i)];
      t.control = PolyControlValue(t, limited);
    }
    const double f = EvalPolynomial(0, *s);
    // The polynomial was not evaluated at the solver's own solution, so this iteration must not
    // pass as converged, however small the change in output.
    if (limited || E.IterationMode == IterMode::Predict) {
      ++E.NonConvergedCount;
      RecordConvergenceFailure(s, FailureKind::PolyInput, 0.0);
    } else {
      const bool failed = s->VoltageOutput() ? CountVoltageNotConverged(f, s->lastOutput) != 0
                                             : !IsPolyCurrentConverged(f, s->lastOutput);
      if (failed) RecordConvergenceFailure(s, FailureKind::PolyIterative, s->lastOutput);
    }
    s->lastOutput = f;
    if (s->VoltageOutput()) {
      StampNextCell(1.0);
      StampNextCell(-1.0);
      StampNextCell(1.0);
      StampNextCell(-1.0);
    }
    // Constant part of the tangent: f less each slope times its control. For the value 24 with
    // slopes 18 and 3 at (2, 1) it is 24 - 36 - 3 = -15.
    double c = f;
    for (int i = 1; i <= s->inputCount; ++i) {
      PolyTerm& t = s->terms[size_t(i)];
      t.slope = EvalPolynomial(i, *s);
      c -= t.slope * t.control;
      const double g = t.slope;
      switch (s->polyKind) {
        case kPolyIofV:
          // Cells of ReserveTransconductanceElements: (outPos, ctrlPos),
          // (outPos, ctrlNeg), (outNeg, ctrlPos), (outNeg, ctrlNeg).
          StampNextCell(g);
          StampNextCell(-g);
          StampNextCell(-g);
          StampNextCell(g);
          break;
        case kPolyIofI:
          StampNextCell(g);
          StampNextCell(-g);
          break;
        case kPolyVofV:
          StampNextCell(-g);
          StampNextCell(g);
          break;
        default: StampNextCell(-g); break;
      }
    }
    double current;
    if (s->VoltageOutput()) {
      E.RightHandSide[size_t(s->branch)] = c;
      current = x[s->branch];
    } else {
      // A positive output current leaves outPos, runs through the source and enters outNeg, hence
      // the opposite signs.
      E.RightHandSide[size_t(s->outPos)] -= c;
      E.RightHandSide[size_t(s->outNeg)] += c;
      current = s->lastOutput;
    }
    // Negative when the source absorbs power. Voltage outputs use the solved branch current,
    // current outputs the polynomial's value.
    s->power = -(x[s->outPos] - x[s->outNeg]) * current;
    E.PowerGeneratedTotal += s->power;
  }
  return 0;
}

namespace {
// The polynomial linearised at the operating point: one controlled source
// per input with the input's slope. The output branch of E and H belongs to
// the first term; the controlling branches belong to their own sources.
int LoadAcPolySources(int flag) {
  // Flag 0 stamps the sources; any other flag computes the complex output currents of G and F from
  // the finished AC solution. Voltage outputs keep zeros there, as their current is an unknown of
  // the matrix.
  for (auto* r = DeviceListTable[PolySourceList].head; r; r = r->next) {
    auto* s = static_cast<PolySourceRecord*>(r);
    const int form = s->polyKind - kPolyIofV;
    if (flag == 0) {
      for (int i = 1; i <= s->inputCount; ++i) {
        const PolyTerm& t = s->terms[size_t(i)];
        StampAcDependentSource(false, i == 1, form, t.ctrlPos, s->branch, t.ctrlPos, t.ctrlNeg,
                               s->outPos, s->outNeg, t.slope, 0.0);
      }
      continue;
    }
    s->acOutput[0] = s->acOutput[1] = 0.0;
    if (s->VoltageOutput()) continue;
    for (int i = 1; i <= s->inputCount; ++i) {
      const PolyTerm& t = s->terms[size_t(i)];
      Complex in = AcVoltage(t.ctrlPos);
      if (!s->CurrentControlled()) {
        const Complex n = AcVoltage(t.ctrlNeg);
        in = {in.re - n.re, in.im - n.im};
      }
      s->acOutput[0] += t.slope * in.re;
      s->acOutput[1] += t.slope * in.im;
    }
  }
  return 0;
}

constexpr FailureKind kPolyFailures[] = {FailureKind::PolyIterative, FailureKind::PolyInput};
}  // namespace

extern const DeviceFamily kPolySourceFamily = {
    .name = "POLY sources",
    .slot = SlotPolySources,
    .list = PolySourceList,
    .setup = SetupPolySourceMatrix,
    .load = LoadPolySources,
    .acLoad = LoadAcPolySources,
    .acLoadPosition = AcPolySources,
    .acCurrentPosition = AcCurPolySources,
    .failureKinds = kPolyFailures,
    .failureKindCount = 2,
};

}  // namespace kv
