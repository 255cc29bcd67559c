// The stack machine that runs a compiled expression on complex values, point
// by point or, for whole-waveform expressions, recording every operand into
// the curve's block store.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/c_locale.h"
#include "core/complex_math.h"
#include "core/pending_error.h"
#include "expr/compiled_expression.h"
#include "expr/dsp_block_store.h"
#include "expr/expression_context.h"
#include "expr/expression_state.h"
#include "expr/logic_expression.h"
#include "expr/phase.h"
#include "expr/predefined_names.h"
#include "platform/fp_status.h"
#include "platform/random.h"

namespace kv {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRandomScale = 3.051850947599719e-05;  // 1 / 32767

Complex C(const EvalEntry& e) { return Complex{e.re, e.im}; }
void Put(EvalEntry& e, const Complex& z) {
  e.re = z.re;
  e.im = z.im;
}

// Level index of a digital state; no strength counts as X.
int Level(double state) {
  // The low three bits are the level and the mask 0x1F8 covers the strength. So 505 is level 1 at
  // full strength, while a plain 1 has no strength and yields 4.
  int s = int(state);
  if ((s & 0x1F8) == 0) return 4;
  return s & 7;
}

// Converting a double beyond the range of int64_t is undefined, so values past 9.2e18, just below
// 2^63, are pinned to the ends.
int64_t Truncate(double x) {
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return int64_t(x);
}

// Real operands keep their sign, so -3 < 2 holds. As soon as either has an imaginary part, both
// are replaced by their magnitudes and -3 counts as 3.
void ComplexOperandMagnitudes(double* a, double* b, const EvalEntry& left, const EvalEntry& right) {
  if (left.im != 0 || right.im != 0) {
    *a = Complex::Abs(C(left));
    *b = Complex::Abs(C(right));
  } else {
    *a = left.re;
    *b = right.re;
  }
}

// Sums the power series (-1)^k * z^(2k) / (2^(n+2k) * k! * (n+k)!) and multiplies by z^n at the
// end. For n = 0 and z = 1 the terms run 1 - 0.25 + 0.015625, about 0.7656 after three. The order
// is raised to at least 0 and the term count held to 80.
Complex BesselJ(int n, const Complex& z, int terms) {
  if (terms > 80) terms = 80;
  if (n < 0) n = 0;
  Complex sum{0, 0};
  double kFact = 1;  // k!
  for (int k = 0; k <= terms; ++k) {
    if (k > 0) kFact *= k;
    Complex term;
    Complex::PowReal(term, z, 2.0 * k);
    double denominator = std::ldexp(1.0, n + 2 * k) * kFact * Factorial(n + k);
    Complex::Scale(term, ((k % 2) ? -1.0 : 1.0) / denominator);
    double ar = std::fabs(term.re), ai = std::fabs(term.im);
    // Stops before a term near overflow enters the sum, and also once terms fall below 1e-300. A
    // part that is exactly 0 is exempt, since a real z gives every term a zero imaginary part.
    if (ar > 1e300 || ai > 1e300) break;
    if ((ar != 0 && ar < 1e-300) || (ai != 0 && ai < 1e-300)) break;
    Complex::Add(sum, term);
  }
  Complex zn;
  Complex::PowReal(zn, z, n);
  Complex::MulAssign(sum, zn);
  return sum;
}

// Adds up three parts: J times the logarithm of z/2 plus Euler's constant, a series weighted with
// harmonic numbers, and, for n of 1 or more, a finite sum in negative powers of z.
Complex BesselY(int n, const Complex& z, int terms) {
  if (terms > 80) terms = 80;
  if (n < 0) n = 0;
  constexpr double kGamma = 0.5772;
  constexpr double kTwoOverPi = 0.6366197723675814;
  Complex j = BesselJ(n, z, terms);
  Complex half = z;
  Complex::Scale(half, 0.5);
  // The complex logarithm is taken, so a negative real z yields an imaginary part instead of
  // failing.
  Complex::Log(half);
  half.re += kGamma;
  Complex result = j;
  Complex::MulAssign(result, half);
  Complex::Scale(result, kTwoOverPi);
  Complex sum{0, 0};
  double kFact = 1;
  for (int k = 0; k <= terms; ++k) {
    if (k > 0) kFact *= k;
    Complex term;
    Complex::PowReal(term, z, 2.0 * k);
    // The same denominators as in BesselJ, with the sign turned: the k = 0 term is negative, and
    // for n = 0 it vanishes because both harmonic numbers are 0.
    double coefficient = ((k % 2) ? 1.0 : -1.0) * (HarmonicNumber(k) + HarmonicNumber(n + k)) /
                         (std::ldexp(1.0, n + 2 * k) * kFact * Factorial(n + k));
    Complex::Scale(term, coefficient);
    Complex::Add(sum, term);
  }
  Complex zn;
  Complex::PowReal(zn, z, n);
  Complex::MulAssign(sum, zn);
  Complex::Scale(sum, 1.0 / M_PI);
  Complex::Add(result, sum);
  if (n >= 1) {
    Complex finite{0, 0};
    for (int k = 0; k < n; ++k) {
      Complex term;
      Complex::PowReal(term, z, 2.0 * k);
      // The exponent 2k-n may be negative, which multiplies instead of dividing. The common factor
      // z^-n is applied once after the loop.
      Complex::Scale(term, Factorial(n - k - 1) / (Factorial(k) * std::ldexp(1.0, 2 * k - n)));
      Complex::Add(finite, term);
    }
    Complex zmn;
    Complex::PowReal(zmn, z, -double(n));
    Complex::MulAssign(finite, zmn);
    Complex::Scale(finite, 1.0 / M_PI);
    Complex::Sub(result, finite);
  }
  return result;
}

// A pulse of height h and width 1/h, so its area is about 1, with edges of a ten-thousandth of the
// width. For h = 1000 it climbs until 1e-7, stays up for 0.001 and falls for another 1e-7.
// AddStepBreakpoints computes the same corners, so a change of shape must be made in both places.
double Impulse(double h, double t) {
  double w = h != 0 ? 1.0 / h : 1e-9;
  double m = w * 0.0001;
  if (t < 0) return 0;
  if (t <= m) return h * t / m;
  if (t <= m + w) return h;
  if (t <= 2 * m + w) return h - (h / m) * (t - m - w);
  return 0;
}

}  // namespace

// The range test makes the value fit an int and also rejects NaN, for which every comparison is
// false. The real power uses it to decide whether a negative base is allowed.
bool IsIntegralValue(double x) {
  return x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x);
}

// A negative n gives 1, and anything above 170 gives 170!, because 171! no longer fits a double.
double Factorial(int n) {
  if (n < 0) return 1;
  long double f = 1;
  for (int i = 2; i <= std::min(n, 170); ++i) f *= i;
  return double(f);
}

// The sum 1 + 1/2 + ... + 1/n, which is 0 for n = 0 and about 1.8333 for n = 3.
double HarmonicNumber(int n) {
  double h = 0;
  for (int i = 1; i <= n; ++i) h += 1.0 / i;
  return h;
}

// One state, with one operand stack, serves every expression. Evaluations can nest because each
// works above its caller's entries, but two threads must not evaluate at the same time.
ExpressionState& GetExpressionState() {
  static ExpressionState state;
  return state;
}

// Clears the depth, the stack top and the current expression, so it must not be called while an
// evaluation is running.
void ResetExpressionState() {
  ExpressionState& s = GetExpressionState();
  for (auto& slot : s.slots) slot.clear();
  s.compileDepth = 0;
  s.top = 0;
  s.evalDepth = 0;
  s.errorCode = 0;
  s.faultCode = 0;
  s.stackExhausted = false;
  s.seriesIndex = 0;
  s.current = nullptr;
}

int DspBlockStore::Reserve() {
  // Counts with the following point in mind: at point 63 this is 64/64 + 1 = 2, so the next block
  // exists before it is needed. Columns only grow.
  int needed = (pointIndex + 1) / 64 + 1;
  for (auto& column : columns)
    while (int(column.size()) < needed) column.emplace_back(64, Value{0, 0});
  blockCount = needed;
  return 0;
}

// Point 130 lies in block 2 at position 2. A column or point outside the reserved room gives null,
// so callers have to test the pointer.
DspBlockStore::Value* DspBlockStore::Cell(int column, int point) {
  if (column < 0 || column >= int(columns.size()) || point < 0) return nullptr;
  auto& blocks = columns[column];
  if (point / 64 >= int(blocks.size())) return nullptr;
  return &blocks[point / 64][point % 64];
}

// Sweep copies: the start and end of the present sweep and its present value.
static double* StoreSweepValue() {
  ExpressionContext& ctx = GetExpressionContext();
  ExpressionState& s = GetExpressionState();
  RunVar start = RunVar::TMin, end = RunVar::TMax, value = RunVar::Time;
  // Analysis 1 sweeps the frequency and 2 the DC input; any other index uses the time.
  if (ctx.AnalysisIndex() == 1) start = RunVar::FMin, end = RunVar::FMax, value = RunVar::Freq;
  else if (ctx.AnalysisIndex() == 2) start = RunVar::DcStart, end = RunVar::DcEnd, value = RunVar::DcInput1;
  s.sweepStart = *ctx.RunVariableAddress(start);
  s.sweepEnd = *ctx.RunVariableAddress(end);
  s.sweepValue = ctx.RunVariableAddress(value);
  return s.sweepValue;
}

// Tells whether the sweep is strictly beyond start in its own direction: a falling sweep has
// passed it when the value is smaller. It also refreshes the sweep copies in the shared state,
// which RunningMean reads right after.
static bool SweepHasPassed(double start) {
  ExpressionState& s = GetExpressionState();
  double x = *StoreSweepValue();
  if (s.sweepStart >= s.sweepEnd) return x < start;
  return x > start;
}

// Adds the multiple of 360 degrees that brings the angle closest to the previous one. With -170
// after 175 the gap is -345; adding 360 leaves 15, so the result is 190. Gaps of up to 180 degrees
// are left alone, and at most 160 turns are tried.
double UnwrappedPhaseDegrees(double re, double im, double previous, bool unwrap) {
  double a = Complex::Arg(Complex{re, im}) * 57.29577951308232;
  double shift = 0;
  if (unwrap && std::fabs(a - previous) > 180) {
    double best = 1e30;
    for (double d = 360; d <= 57600; d += 360) {
      double e = std::fabs((a - previous) - d), f = std::fabs((a - previous) + d);
      if (e < std::min(best, f)) shift = -d, best = e;
      else if (f < best) shift = d, best = f;
    }
  }
  return a + shift;
}

// The delay is minus the change of phase over the change of frequency. It also hands back the
// unwrapped phase, which the caller must keep for the next point.
double GroupDelay(double re, double im, double* phase, double previousPhase, double previousDelay,
                  double delayBefore, double f, double f1, double f2, int point) {
  double df = f - f1;
  // Two points at one frequency have no slope; a tiny value is returned instead of dividing by 0.
  if (df == 0) {
    *phase = re;  // the value is left as it was
    return 1e-50;
  }
  *phase = UnwrappedPhaseDegrees(re, im, previousPhase, point != 0);
  // The two factors turn degrees into cycles, in effect a division by 360. A phase that falls 36
  // degrees over 100 Hz gives b = -0.001 and so a delay of 0.001 s.
  double b = (*phase - previousPhase) * 0.017453292519943295 * 0.15915494309189535 / df;
  // A slope more than five times the last delay is taken as a jump and replaced by the straight
  // line through the last two delays. That needs enough earlier points, and f1 and f2 must differ
  // because their difference is the divisor.
  if (point > 2 && b != 0 && previousDelay != 0 && std::fabs(b) > 5 * std::fabs(previousDelay) && f1 != f2)
    return previousDelay + df * (previousDelay - delayBefore) / (f1 - f2);
  return -b;
}

// The update pass of PH and DEL: the previous value starts at 1 on a
// run's first step and follows the current one after that.
static void KeepPrevious(int stepCode, const TokenValue* current, TokenValue* previous) {
  if (stepCode == 1) previous->re = 1.0, previous->im = 0;
  else previous->re = current->re, previous->im = current->im;
}

// Works on three entries: the value, then the cells for the current and the previous phase. A
// normal pass writes only the current cell, so a point can be evaluated repeatedly with the same
// previous phase; the update pass started by UpdateState then moves current into previous.
void CompiledExpression::EvalPhase(int top) {
  ExpressionState& s = GetExpressionState();
  EvalEntry& v = s.stack[top - 2];
  TokenValue* current = s.stack[top - 1].cell;
  TokenValue* previous = s.stack[top].cell;
  if (updateFlag) {
    KeepPrevious(stepCode, current, previous);
    return;
  }
  v.re = UnwrappedPhaseDegrees(v.re, v.im, previous->re, GetExpressionContext().DataPointIndex() != 0);
  v.im = 0;
  current->re = v.re;
  current->im = 0;
}

// The value sits below five cells: current phase, previous phase, current delay, previous delay
// and the delay before that. A normal pass fills only the two current cells, and the update pass
// shifts them back by one point.
void CompiledExpression::EvalGroupDelay(int top) {
  ExpressionState& s = GetExpressionState();
  EvalEntry& v = s.stack[top - 5];
  TokenValue* curPhase = s.stack[top - 4].cell;
  TokenValue* prevPhase = s.stack[top - 3].cell;
  TokenValue* curDelay = s.stack[top - 2].cell;
  TokenValue* prevDelay = s.stack[top - 1].cell;
  TokenValue* delayBefore = s.stack[top].cell;
  if (updateFlag) {
    if (stepCode == 1) {
      delayBefore->re = 1.0;
      prevDelay->re = 1.0;
      prevPhase->re = 1.0, prevPhase->im = 0;
    } else {
      prevPhase->re = curPhase->re, prevPhase->im = curPhase->im;
      // The older delay must be saved before prevDelay is overwritten on the next line, or both
      // would hold the same delay and the extrapolation in GroupDelay would lose its slope.
      delayBefore->re = prevDelay->re;
      prevDelay->re = curDelay->re;
    }
    return;
  }
  ExpressionContext& ctx = GetExpressionContext();
  double f1 = 0, f2 = 0, phase = 0;
  ctx.PreviousFrequencies(&f1, &f2);
  double delay = GroupDelay(v.re, v.im, &phase, prevPhase->re, prevDelay->re, delayBefore->re,
                            *ctx.RunVariableAddress(RunVar::Freq), f1, f2, ctx.DataPointIndex());
  curDelay->re = delay;
  curPhase->re = phase, curPhase->im = 0;
  v.re = delay;
  v.im = 0;
}

// A running integral of the value over a variable, by the trapezoid rule, beginning at start.
// Below the six cells lie the value, the variable and the start; the result replaces the value.
void CompiledExpression::EvalSum(int top) {
  ExpressionState& s = GetExpressionState();
  EvalEntry& v = s.stack[top - 8];
  double variable = s.stack[top - 7].re;
  double start = s.stack[top - 6].re;
  TokenValue* curVar = s.stack[top - 5].cell;
  TokenValue* prevVar = s.stack[top - 4].cell;
  TokenValue* curVal = s.stack[top - 3].cell;
  TokenValue* prevVal = s.stack[top - 2].cell;
  TokenValue* curSum = s.stack[top - 1].cell;
  TokenValue* prevSum = s.stack[top].cell;
  if (updateFlag) {
    // Until the variable passes start, the update keeps resetting the cells, so the first
    // trapezoid begins at the last point not beyond start with a sum of 0.
    if (stepCode == 1 || variable <= start) {
      curVar->re = prevVar->re = variable;
      curVal->re = prevVal->re = v.re;
      curVal->im = prevVal->im = v.im;
      curSum->re = prevSum->re = 0;
      curSum->im = prevSum->im = 0;
    } else {
      // Real and imaginary parts only: in a replay the cells are the store's.
      prevVal->re = curVal->re, prevVal->im = curVal->im;
      prevVar->re = curVar->re, prevVar->im = curVar->im;
      prevSum->re = curSum->re, prevSum->im = curSum->im;
    }
    return;
  }
  if (variable <= start) {
    v.re = v.im = 0;
    return;
  }
  // Save the integrand before v is overwritten with the sum; the next trapezoid needs it as its
  // left side.
  curVal->re = v.re, curVal->im = v.im;
  // With previous value 2, present value 4, a step of 0.5 and a sum so far of 1 this gives
  // 6*0.5*0.5 + 1 = 2.5. Only real parts are integrated.
  double sum = (prevVal->re + v.re) * (variable - prevVar->re) * 0.5 + prevSum->re;
  v.re = sum;
  v.im = 0;
  curSum->re = sum, curSum->im = 0;
  curVar->re = variable;
}

// Gives the change of the value since the previous point. The value is stored before the
// subtraction, since the update pass must carry on the value itself and not the difference.
void CompiledExpression::EvalDelay(int top) {
  ExpressionState& s = GetExpressionState();
  EvalEntry& v = s.stack[top - 2];
  TokenValue* current = s.stack[top - 1].cell;
  TokenValue* previous = s.stack[top].cell;
  if (updateFlag) {
    KeepPrevious(stepCode, current, previous);
    return;
  }
  current->re = v.re, current->im = v.im;
  v.re -= previous->re;
  v.im -= previous->im;
}

// The mean, or root mean square, of the value from start to the present sweep position. It is
// carried forward from the previous mean r, weighted by the stretch it covers: with start 0, last
// position 3, r = 2, and the value 6 at position 4, the mean is (3*2 + 1*6)/4 = 3. No earlier
// points need to be stored.
static void RunningMean(CompiledExpression& e, int top, bool rms) {
  ExpressionState& s = GetExpressionState();
  EvalEntry& v = s.stack[top - 4];
  double start = s.stack[top - 3].re;
  TokenValue* P = s.stack[top - 2].cell;
  TokenValue* current = s.stack[top - 1].cell;
  TokenValue* previous = s.stack[top].cell;
  // Must come before the next line, because this call sets s.sweepValue.
  bool passed = SweepHasPassed(start);
  double x = *s.sweepValue;
  if (e.updateFlag) {
    P->re = x, P->im = 0;
    // As long as the sweep has not passed start, the carried mean stays 0.
    if (e.stepCode == 1 || !passed) previous->re = previous->im = 0;
    else previous->re = current->re, previous->im = current->im;
    return;
  }
  double r = previous->re, p = P->re, value = v.re;
  double result = 0;
  if (passed && x != start) {
    if (rms) result = std::sqrt(std::fabs((value * value * (x - p) + (p - start) * r * r) / (x - start)));
    else result = ((p - start) * r + (x - p) * value) / (x - start);
  }
  v.re = result;
  v.im = 0;
  current->re = result, current->im = 0;
}

void CompiledExpression::EvalRms(int top) { RunningMean(*this, top, true); }
void CompiledExpression::EvalAvg(int top) { RunningMean(*this, top, false); }

// The arguments lie on the stack as curve index, index of a condition sub-expression, then
// numbers. With four arguments and top = 6 the curve is entry 3, the condition entry 4 and the
// numbers entries 5 and 6. The result replaces the lowest entry and s.top drops to it, so Evaluate
// must publish its own top before the call and read it back after.
int CompiledExpression::EvaluatePerformanceFunction(int top, int opCode) {
  ExpressionState& s = GetExpressionState();
  int n = PredefinedFunctionArgCount(opCode);
  int lowest = top - n + 1;
  double args[8] = {};
  for (int i = 0; i < n - 2 && i < 8; ++i) args[i] = s.stack[lowest + 2 + i].re;
  int curve = int(s.stack[lowest].re);
  CompiledExpression* condition = nullptr;
  if (n >= 2) {
    int sub = int(s.stack[lowest + 1].re);
    // An index outside the list leaves the condition null instead of reaching past the array.
    if (sub >= 0 && sub < subExpressionCount) condition = &subExpressions[sub];
  }
  double value = 0;
  int code = GetExpressionContext().EvaluatePerformance(opCode, curve, condition, args, n > 2 ? n - 2 : 0,
                                                        performanceContext, &value);
  s.stack[lowest].re = value;
  s.stack[lowest].im = 0;
  s.stack[lowest].kind = 0;
  s.top = lowest;
  return code;
}

// Runs the whole expression once more in update mode, in which the functions with memory move
// their current cells into the previous ones. No result is wanted, hence the null pointers. The
// flag must be cleared afterwards, or the next normal evaluation would shift the cells again.
int CompiledExpression::UpdateState(int step) {
  if (!(flags & kExprRunState)) return 0;
  updateFlag = 1;
  stepCode = step;
  int code = Evaluate(nullptr, nullptr);
  updateFlag = 0;
  stepCode = 0;
  return code;
}

// Asks for time points at the corners of steps and impulses so that the transient run does not
// stride over them. Only an argument that is a single constant or variable is recognised, by being
// the token just before the function; for a computed argument no point is inserted.
int CompiledExpression::AddStepBreakpoints() {
  if (!(flags & (kExprStep | kExprImpulse))) return 0;
  ExpressionContext& ctx = GetExpressionContext();
  double last = 0;
  bool constantBefore = false;
  for (ExpressionToken* t = First(); t; t = NextItem(t)) {
    int code = 0;
    if (t->opCode == 150 && constantBefore) {
      code = ctx.InsertTimePoint(last);
    } else if (t->opCode == 151 && constantBefore) {
      // A height of 0 gives a width of 1e-9, the same as in Impulse. A height of 1000 sets points
      // at 1e-7, 0.0010001 and 0.0010002.
      double w = 1.0 / (last != 0 ? last : 1e9);
      double m = w * 0.0001;
      code = ctx.InsertTimePoint(m);
      if (!code) code = ctx.InsertTimePoint(w + m);
      if (!code) code = ctx.InsertTimePoint(w + 2 * m);
    }
    if (code) return code;
    // Cleared for every token after use, so a constant counts only for the token directly behind
    // it.
    constantBefore = false;
    if (t->opCode == 7) last = t->value.re, constantBefore = true;
    else if (t->opCode == 4 && t->value.address) last = *t->value.address, constantBefore = true;
  }
  return 0;
}

// Runs the tokens in order: an operand pushes an entry, an operation replaces its operands with
// its result. The outcome goes to result as a real and an imaginary part. With a store and a
// whole-waveform expression it either records the operands of this point or, in a replay, runs
// until an operator needs the entire curve. Sub-expressions call this again on the same stack.
int CompiledExpression::Evaluate(double* result, DspBlockStore* store) {
  ExpressionState& s = GetExpressionState();
  ExpressionContext& ctx = GetExpressionContext();
  bool whole = (flags & kExprWholeWaveform) && store && result;

  // A lone variable needs no machine.
  if (result && !whole && tokens.count == 1 && !updateFlag) {
    // Both returns below leave the shared state, its stack and its error code untouched.
    const ExpressionToken* t = First();
    if (t->opCode == 4 && t->value.address) {
      result[0] = *t->value.address;
      result[1] = 0;
      return 0;
    }
    if (t->opCode == 3 && t->value.pointer) {
      result[0] = *static_cast<const uint16_t*>(t->value.pointer);
      result[1] = 0;
      return 0;
    }
  }

  // Faults raised before an outermost evaluation belong to whoever raised
  // them (the engine's own arithmetic): set aside while it runs.
  std::optional<platform::FpFaultsSetAside> aside;
  if (s.evalDepth == 0) aside.emplace();
  ++s.evalDepth;
  s.errorCode = 0;
  // Only the outermost evaluation empties the stack. A nested one starts above its caller's
  // entries, and entryTop lets it restore the top when it leaves.
  if (s.evalDepth == 1) s.top = 0;
  const int entryTop = s.top;
  CompiledExpression* outer = s.current;
  s.current = this;
  int workingPoint = 0;
  bool replay = false;
  if (whole) {
    // A transient run without an operating point has no point 0 to record.
    if (ctx.AnalysisIndex() == 0 && ctx.SkipsOperatingPoint() && store->pointIndex == 0 && !ctx.PointHold())
      store->pointIndex = 1;
    if (int code = store->Reserve()) s.errorCode = code;
    replay = store->replay != 0;
    workingPoint = replay ? store->replayPoint : store->pointIndex;
    store->resultCount = 0;
    store->wholeOperation = 0;
    store->tokenCounter = 0;
  }
  bool stop = s.errorCode != 0;
  // Numbers the operand tokens and serves as their column in the store. It has to advance in the
  // same way while recording and while replaying, or a replay would read another operand's column.
  int pushIndex = 0;
  // Taken before an operation changes the stack. Despite its name, bothComplex is set when either
  // of the two top entries has an imaginary part; the plain real formulas are used only when
  // neither has.
  bool topComplex = false, bothComplex = false;
  EvalEntry* st = s.stack;

  // The top index lives in a register while the machine runs; it is written
  // back to the module state around everything that reads it there (nested
  // evaluations, performance functions) and at the end.
  int top = s.top;
  for (ExpressionToken* tok = First(); tok && !stop; tok = NextItem(tok)) {
    const int op = tok->opCode;
    if (tok->operand) {
      if (top + 1 >= kEvalStackSize) {
        // Deeper than the stack: end with an error rather than a partial result.
        RaiseMathFault(137);
        break;
      }
      ++top;
      st[top].kind = tok->digital ? 1 : 0;
      // Most operands set only the real part; an imaginary part left from an earlier use of this
      // entry would send the next operation down the complex path.
      st[top].im = 0;
      st[top].cell = nullptr;
    } else {
      topComplex = st[top].im != 0;
      bothComplex = top >= 1 && (st[top].im != 0 || st[top - 1].im != 0);
    }
    if (whole) ++store->tokenCounter;
    EvalEntry& e = st[top];
    EvalEntry& l = st[top > 0 ? top - 1 : 0];
    switch (op) {
      // Operands.
      case 1: e.re = double(tok->value.index | 0x1F8); e.kind = 1; break;
      case 3:
        e.re = tok->value.pointer ? *static_cast<const uint16_t*>(tok->value.pointer) : 0;
        e.kind = 1;
        break;
      case 4: e.re = tok->value.address ? *tok->value.address : 0; break;
      case 6:
        e.re = tok->value.address ? tok->value.address[0] : 0;
        e.im = tok->value.address ? tok->value.address[1] : 0;
        break;
      case 7: e.re = tok->value.re; e.im = tok->value.im; break;
      case 9: e.re = 0; break;
      // Pushes the address of a memory cell rather than a number, so that the functions with
      // memory can write to it. Normally that is the token's own value; in a replay it is the
      // stored cell of this point.
      case 10:
        if (replay) {
          auto* cell = store->Cell(pushIndex, workingPoint);  // the column this cell was recorded in
          // The stored cell is just a real and an imaginary part seen as a TokenValue, so code
          // that receives it may touch only re and im.
          e.cell = reinterpret_cast<TokenValue*>(cell);
        } else {
          e.cell = &tok->value;
        }
        e.re = 0;
        break;
      case 13: case 14: e.re = ctx.CoreValue(tok->value.pointer, op == 14) * 0.012566370614359171; break;
      // The complex frequency: the imaginary part is 2*pi*f, about 314.16 at 50 Hz, and the real
      // part is a shift used only in analysis 0.
      case 29: {
        double f = *ctx.RunVariableAddress(RunVar::Freq);
        e.re = ctx.AnalysisIndex() == 0 ? ctx.LaplaceSigma() : 0.0;
        e.im = kTwoPi * f;
        break;
      }
      case 134:
        if (ctx.RealSolution()) {
          double* v = ctx.NodeVoltageAddress(tok->value.index);
          e.re = v ? *v : 0;
        } else {
          ctx.ComplexNodeValue(tok->value.index, &e.re, &e.im);
        }
        break;
      case 161: e.re = 0; e.im = 1; break;
      case 516: e.re = ctx.CurveSample(tok->value.index, currentSample); break;
      case 517: case 553: e.re = tok->value.index; break;
      // Fetches what another operand column recorded at this same point.
      case 518:
        if (whole) {
          if (auto* cell = store->Cell(tok->value.index, workingPoint)) e.re = cell->re, e.im = cell->im;
        }
        break;
      case 576: e.re = s.seriesIndex; break;
      case 79: {
        int fixed = 0;
        // The order matters: the operating point gets a steady 1, then a fixed number takes
        // precedence if the context has one, and only otherwise is a new random number drawn.
        if (ctx.OperatingPointPhase()) e.re = 1.0;
        else if (ctx.FixedRandom(&fixed)) e.re = fixed * kRandomScale;
        else e.re = platform::RandomInt() * kRandomScale;
        break;
      }
      case 40: case 41: e.re = ctx.Noise(op == 40); break;

      // Binary arithmetic.
      case 102: case 103: case 100: case 101: case 109: case 68: case 106: case 69: case 70: case 105:
      case 107: case 152: case 153: case 154: case 159: case 160: {
        if (top < 1) {
          stop = true;
          break;
        }
        EvalEntry& r = e;
        // Copies, because l receives the result while its old value is still needed.
        Complex a = C(l), b = C(r);
        switch (op) {
          case 102: if (bothComplex) Complex::Add(a, b), Put(l, a); else l.re += r.re; break;
          case 103: if (bothComplex) Complex::Sub(a, b), Put(l, a); else l.re -= r.re; break;
          case 100:
            if (bothComplex) Complex::MulAssign(a, b), Put(l, a);
            else l.re *= r.re, l.im = 0;
            break;
          // A real division by 0 multiplies by 1e50 instead: 5/0 becomes 5e50 and 0/0 stays 0. The
          // slopes of the inverse functions depend on that 0.
          case 101:
            if (bothComplex) Complex::DivAssign(a, b), Put(l, a);
            else l.re = r.re != 0 ? l.re / r.re : l.re * 1e50, l.im = 0;
            break;
          // Unlike 101, this quotient is 0 when the divisor is 0.
          case 109:
            if (r.re == 0 && r.im == 0) l.re = l.im = 0;
            else if (bothComplex) Complex::DivAssign(a, b), Put(l, a);
            else l.re /= r.re, l.im = 0;
            break;
          // Two digital states give their exclusive or at full strength; with any other operands
          // this is a power and continues below.
          case 106:
            if (l.kind == 1 && r.kind == 1) {
              l.re = LogicXor(Level(l.re), Level(r.re)) | 0x1F8;
              break;
            }
            [[fallthrough]];
          case 68:
            if (bothComplex) {
              Complex z;
              Complex::PowReal(z, a, r.re);
              Put(l, z);
            } else {
              // A negative base is raised only to a whole exponent: (-2)^3 is -8, while (-8)^0.5
              // gives 0, as there is no real root.
              l.re = (l.re >= 0 || IsIntegralValue(r.re)) ? PowSafe(l.re, r.re) : 0.0;
              l.im = 0;
            }
            l.kind = 0;
            break;
          case 69:
            if (r.re == 0) RaiseMathFault(129);
            else l.re = std::fmod(l.re, r.re);
            l.im = 0;
            break;
          case 70: {
            double q = r.re != 0 ? l.re / r.re : l.re * 1e50;
            // Rounds toward zero: -7 by 2 gives -3.5 and then -3.
            l.re = std::trunc(q);
            l.im = 0;
            break;
          }
          case 105:
            // Digital states are combined by level; numbers lose their fraction and are combined
            // bit by bit, so 6.7 and 3 give 2.
            if (l.kind == 1 && r.kind == 1) l.re = LogicAnd(Level(l.re), Level(r.re)) | 0x1F8;
            else l.re = double(Truncate(l.re) & Truncate(r.re)), l.im = 0, l.kind = 0;
            break;
          case 107:
            if (l.kind == 1 && r.kind == 1) l.re = LogicOr(Level(l.re), Level(r.re)) | 0x1F8;
            else l.re = double(Truncate(l.re) | Truncate(r.re)), l.im = 0, l.kind = 0;
            break;
          case 152: l.re = std::atan2(l.re, r.re); l.im = 0; break;
          // Real and imaginary parts are compared separately: 1+5i and 2+3i give 1+3i.
          case 153: l.re = std::min(l.re, r.re); l.im = std::min(l.im, r.im); break;
          case 154: l.re = std::max(l.re, r.re); l.im = std::max(l.im, r.im); break;
          case 159: l.re = PowSafe(std::fabs(l.re), r.re); l.im = 0; break;
          // The power of the magnitude with the sign put back: -4 to the 0.5 gives -2.
          case 160: l.re = l.re > 0 ? std::pow(l.re, r.re) : -PowSafe(-l.re, r.re); l.im = 0; break;
        }
        // The result is already in the left entry, so dropping the right one completes each of
        // these operations.
        --top;
        break;
      }

      // Comparisons and logic.
      case 91: case 92: case 93: case 94: case 95: case 96: case 80: case 81: case 82: case 115: case 116: {
        if (top < 1) {
          stop = true;
          break;
        }
        double a, b;
        // Truth is judged on the same two numbers: any value other than 0 counts as true.
        ComplexOperandMagnitudes(&a, &b, l, e);
        bool v = false;
        switch (op) {
          case 91: v = a < b; break;
          case 92: v = a > b; break;
          case 93: v = a >= b; break;
          case 94: v = a <= b; break;
          case 95: v = a != b; break;
          case 96: v = a == b; break;
          case 80: v = a != 0 && b != 0; break;
          case 81: v = a != 0 || b != 0; break;
          case 82: v = (a != 0) != (b != 0); break;
          case 115: v = !(a != 0 && b != 0); break;
          case 116: v = !(a != 0 || b != 0); break;
        }
        l.re = v ? 1 : 0;
        l.im = 0;
        l.kind = 0;
        --top;
        break;
      }

      // Unary operations.
      case 110: e.re = -e.re; if (topComplex) e.im = -e.im; break;
      case 74: e.re = e.re == 0 ? 1 : 0; e.im = 0; break;
      case 104: case 108:
        if (e.kind == 1) e.re = LogicNot(Level(e.re)) | 0x1F8;
        else e.re = double(~Truncate(e.re)), e.im = 0;
        break;
      // The whole-waveform forms of RE, IM and MAG stop a replay as the
      // other whole-waveform operators do.
      case 35: case 58: case 36: case 59: case 37: case 73: case 60:
        // While recording, the value passes through unchanged. In a replay the run stops and names
        // the operation, so the driver can compute it over the full curve. Outside whole-waveform
        // mode 58, 59 and 60 act like 35, 36 and 37.
        if (op >= 58 && op <= 60 && whole) {
          if (replay) store->wholeOperation = op, stop = true;
        } else if (op == 35 || op == 58) {
          e.im = 0;
        } else if (op == 36 || op == 59) {
          e.re = e.im, e.im = 0;
        } else {
          e.re = Complex::Abs(C(e)), e.im = 0;
        }
        break;
      case 71: { Complex z = C(e); Complex::Log(z); Put(e, z); break; }
      case 72:
        if (topComplex) {
          Complex z = C(e);
          Complex::Exp(z);
          Put(e, z);
        } else {
          // e^350 is about 1e152, so the limit prevents overflow and leaves room even for the
          // square of the result.
          e.re = std::exp(std::min(350.0, std::max(-350.0, e.re)));
        }
        break;
      case 75:
        if (topComplex) {
          // The factor is 1/ln(10): the imaginary part of a decimal logarithm is the angle divided
          // by ln(10).
          double arg = Complex::Arg(C(e)) * 0.43429448190325176;
          e.re = LogSafe(false, Complex::Abs(C(e)));
          e.im = arg;
        } else {
          e.re = LogSafe(false, std::fabs(e.re));
        }
        break;
      case 76: e.re = 20 * LogSafe(false, Complex::Abs(C(e))); e.im = 0; break;
      case 77:
        if (topComplex) {
          Complex z = C(e);
          Complex::Sqrt(z);
          Put(e, z);
        } else {
          // A real negative value gives the root of its magnitude, -9 giving 3; the derivative
          // rule for this code counts on that.
          e.re = std::sqrt(std::fabs(e.re));
        }
        break;
      case 78: e.re = Sgn(e.re); e.im = 0; break;
      // The limits keep the conversion to int in range; Factorial then deals with negative and
      // large arguments.
      case 575: e.re = Factorial(int(std::max(-1.0, std::min(1e6, e.re)))); e.im = 0; break;
      case 150:
        // The operand is the time of the step, and the value is 1 from that instant on. Outside
        // analysis 0 it is 0.
        e.re = (ctx.AnalysisIndex() == 0 && *ctx.RunVariableAddress(RunVar::Time) >= e.re) ? 1 : 0;
        e.im = 0;
        break;
      case 151: e.re = Impulse(e.re, *ctx.RunVariableAddress(RunVar::Time)); e.im = 0; break;

      // Functions of several operands.
      case 155:
        if (top < 2) { stop = true; break; }
        // Both branches have already been evaluated by now; the chosen entry is copied whole, so
        // its imaginary part and digital mark survive.
        st[top - 2] = st[top - 2].re != 0 ? st[top - 1] : st[top];
        top -= 2;
        break;
      case 156: {
        if (top < 2) { stop = true; break; }
        EvalEntry& x = st[top - 2];
        // The limits are sorted first, so giving them in reverse order has the same effect: 7
        // limited by 5 and 0 is 5.
        double lo = std::min(st[top - 1].re, st[top].re), hi = std::max(st[top - 1].re, st[top].re);
        double loI = std::min(st[top - 1].im, st[top].im), hiI = std::max(st[top - 1].im, st[top].im);
        x.re = std::min(hi, std::max(lo, x.re));
        x.im = std::min(hiI, std::max(loI, x.im));
        top -= 2;
        break;
      }
      case 162: {
        // The top entry counts the operands below it: x and then pairs of x and y. For n = 5 these
        // are x and two pairs, with x at top - 5.
        int n = int(e.re);
        if (n < 3 || n > 1001 || top - n < 1) { stop = true; break; }
        int base = top - n;  // x
        double x = st[base].re;
        int pairs = (n - 1) / 2;
        bool found = false;
        double y = 0;
        for (int k = 0; k + 1 < pairs && !found; ++k) {
          double x1 = st[base + 1 + 2 * k].re, y1 = st[base + 2 + 2 * k].re;
          double x2 = st[base + 3 + 2 * k].re, y2 = st[base + 4 + 2 * k].re;
          if ((x >= std::min(x1, x2)) && (x <= std::max(x1, x2))) {
            // Between the points 1,10 and 2,20 an x of 1.5 gives 15. Two neighbours with the same
            // x would divide by 0, so their y values are averaged.
            y = x1 == x2 ? (y1 + y2) / 2 : y1 + (y2 - y1) * (x - x1) / (x2 - x1);
            found = true;
          }
        }
        if (!found) {
          // x lies outside the table, or there is only one pair. The y of the smallest or the
          // largest x is used without extrapolating, and the points need not be in order.
          int lowest = 0, highest = 0;
          for (int k = 1; k < pairs; ++k) {
            if (st[base + 1 + 2 * k].re < st[base + 1 + 2 * lowest].re) lowest = k;
            if (st[base + 1 + 2 * k].re > st[base + 1 + 2 * highest].re) highest = k;
          }
          y = x < st[base + 1 + 2 * lowest].re ? st[base + 2 + 2 * lowest].re : st[base + 2 + 2 * highest].re;
        }
        st[base].re = y;
        st[base].im = 0;
        st[base].kind = 0;
        top = base;
        break;
      }
      case 121: {
        int n = int(e.re);
        if (n < 1 || top - n < 1) {
          if (n < 1) e.re = 0, e.kind = 0;
          else stop = true;
          break;
        }
        int base = top - n;
        double value = 0;
        // The first operand is the highest bit, and any level other than 0 counts as 1: levels 1,
        // 0, 1 give 5.
        for (int k = 0; k < n; ++k) value = value * 2 + ((int(st[base + k].re) & 7) != 0 ? 1 : 0);
        st[base].re = value;
        st[base].im = 0;
        st[base].kind = 0;
        top = base;
        break;
      }
      case 122: {
        if (top < 2) { stop = true; break; }
        double a = Complex::Abs(C(st[top - 2])), b = Complex::Abs(C(st[top - 1]));
        // Tests whether two magnitudes differ by more than the third operand: 5 and 5.2 with 0.1
        // give 1.
        st[top - 2].re = std::fabs(a - b) > st[top].re ? 1 : 0;
        st[top - 2].im = 0;
        st[top - 2].kind = 0;
        top -= 2;
        break;
      }
      case 127: {
        if (top < 2) { stop = true; break; }
        int a = int(st[top - 2].re), b = int(st[top - 1].re);
        // Only the levels are compared, so 505 and 9, both level 1, do not differ whatever their
        // strengths. A state without strength also matches level 5.
        bool differ = (a & 7) != (b & 7);
        if (((a & 0x1F8) == 0 && (b & 7) == 5) || ((a & 7) == 5 && (b & 0x1F8) == 0)) differ = false;
        st[top - 2].re = differ ? 508 : 504;
        st[top - 2].im = 0;
        st[top - 2].kind = 1;
        top -= 2;
        break;
      }
      case 168: {
        int index = int(e.re);
        if (index < 0 || index >= subExpressionCount) { s.errorCode = 1; break; }
        double value[2] = {1, 0};
        // The nested run starts above this top, so it must be written back first or the pending
        // operands would be overwritten.
        s.top = top;
        int code = subExpressions[index].Evaluate(value, nullptr);
        top = s.top;
        s.current = this;
        if (code) s.errorCode = code;  // the nested fault is not lost
        e.re = value[0];
        e.im = value[1];
        e.kind = 0;
        break;
      }
      case 574: {
        if (top < 2) { stop = true; break; }
        int index = int(e.re);
        if (index < 0 || index >= subExpressionCount) { s.errorCode = 1; break; }
        // The sum ends at 10,000,000 at the latest, and takes as many terms
        // at the most: a start far below would run for ever.
        constexpr int64_t kMostTerms = 10000000;
        int64_t from = Truncate(st[top - 2].re), to = std::min<int64_t>(Truncate(st[top - 1].re), kMostTerms);
        // The count is worked out in doubles because the difference of two extreme int64_t values
        // would overflow.
        if (double(to) - double(from) + 1 > double(kMostTerms)) {
          char terms[40];
          FormatC(terms, sizeof terms, "%.15g", double(to) - double(from) + 1);
          s.errorCode = SetErrorMessage(kMsgSeriesTooLong, terms);
          break;
        }
        double sumRe = 0, sumIm = 0;
        int code = 0;
        s.top = top;
        for (int64_t i = from; i <= to; ++i) {
          // The sub-expression reads this number through code 576. With terms n*n from 1 to 3 the
          // sum is 1 + 4 + 9 = 14; if the start is above the end, no term runs and the sum is 0.
          s.seriesIndex = int(i);
          double value[2] = {0, 0};
          code = subExpressions[index].Evaluate(value, nullptr);
          if (code) break;
          sumRe += value[0];
          sumIm += value[1];
        }
        s.current = this;
        if (code) s.errorCode = code;
        st[top - 2].re = sumRe;
        st[top - 2].im = sumIm;
        st[top - 2].kind = 0;
        top -= 2;
        break;
      }
      case 568: case 569:
        // A complex argument uses the power series up to k = 10; real ones go to the math library.
        if (topComplex) Put(e, BesselJ(op - 568, C(e), 10));
        else e.re = op == 568 ? j0(e.re) : j1(e.re);
        break;
      case 571: case 572:
        if (topComplex) Put(e, BesselY(op - 571, C(e), 10));
        else {
          // These functions fall to minus infinity at 0, so arguments at or below it are replaced
          // by 1e-15.
          double x = std::max(e.re, 1e-15);
          e.re = op == 571 ? y0(x) : y1(x);
        }
        break;
      case 570: case 573: {
        if (top < 2) { stop = true; break; }
        int n = int(st[top - 2].re);
        Complex x = C(st[top - 1]);
        int k = int(st[top].re);
        Complex r;
        // A third operand of -10 selects the library for a real argument. Any other number selects
        // the series with its magnitude as the term limit, so 10 and -10 take different paths.
        if (x.im != 0 || k != -10) {
          r = op == 570 ? BesselJ(n, x, std::abs(k)) : BesselY(n, x, std::abs(k));
        } else if (op == 570) {
          r.re = n < 1 ? j0(x.re) : n == 1 ? j1(x.re) : jn(n, x.re);
        } else {
          double v = std::max(x.re, 1e-15);
          r.re = n < 1 ? y0(v) : n == 1 ? y1(v) : yn(n, v);
        }
        Put(st[top - 2], r);
        st[top - 2].kind = 0;
        top -= 2;
        break;
      }
      // The handler leaves its result below its cells, and lowering top then drops them. The call
      // must come first, since it finds its entries from the old top.
      case 38: if (top >= 2) EvalPhase(top), top -= 2; else stop = true; break;
      case 44: if (top >= 2) EvalDelay(top), top -= 2; else stop = true; break;
      case 39: if (top >= 5) EvalGroupDelay(top), top -= 5; else stop = true; break;
      case 43: if (top >= 8) EvalSum(top), top -= 8; else stop = true; break;
      case 45: if (top >= 4) EvalRms(top), top -= 4; else stop = true; break;
      case 46: if (top >= 4) EvalAvg(top), top -= 4; else stop = true; break;
      default:
        if (op >= 520 && op <= 541) {
          s.top = top;
          if (int code = EvaluatePerformanceFunction(top, op)) s.errorCode = code;
          top = s.top;
        } else if (op >= kTrigFirstCode && op <= kTrigLastCode) {
          Complex z = C(e);
          Complex::ApplyTrig(z, op);
          Put(e, z);
        } else if (op >= 47 && op <= 67) {
          if (replay) {
            store->wholeOperation = op;
            stop = true;
          }
        } else {
          s.errorCode = 1;  // an operation this machine does not know
        }
        break;
    }
    if (whole && !replay && tok->operand) {
      // Stores each operand as it was pushed. For a memory cell the contents are kept, because its
      // address would mean nothing in a replay.
      if (auto* cell = store->Cell(pushIndex, workingPoint)) {
        if (op == 10) cell->re = st[top].cell ? st[top].cell->re : 0, cell->im = st[top].cell ? st[top].cell->im : 0;
        else cell->re = st[top].re, cell->im = st[top].im;
      }
    }
    if (tok->operand) ++pushIndex;
    if (top < 0) stop = true;
    if (s.errorCode) stop = true;
  }
  s.top = top;
  // The arithmetic flags are looked at only if nothing failed before, so the first error is the
  // one kept.
  if (s.errorCode == 0) CheckFpStatus();
  if (s.errorCode) {
    platform::ClearFpStatus();
    // Whatever the stack held at the failure, the result becomes a plain 1.0 directly above the
    // caller's entries.
    s.top = entryTop + 1;
    s.stack[s.top].re = 1.0;
    s.stack[s.top].im = 0;
  }
  if (result) {
    const EvalEntry& r = s.stack[s.top > 0 ? s.top : 0];
    if (whole && replay) {
      // Hands the driver the entries left at the stop: three of them fill columns 0 to 2, and
      // resultCount becomes 2. Stack entry 0 is skipped because the first operand is pushed at
      // entry 1.
      for (int i = 1; i <= s.top; ++i)
        if (auto* cell = store->Cell(i - 1, workingPoint)) cell->re = s.stack[i].re, cell->im = s.stack[i].im;
      store->resultCount = s.top - 1;
      result[0] = r.re;
      result[1] = r.im;
    } else if (whole) {
      // While recording, the true value is not known until the replay, so 0 is returned, or 1
      // after an error.
      result[0] = result[1] = 0;
      if (s.errorCode) result[0] = 1.0;
      // A point the transient loop still holds is recorded again in place.
      if (!ctx.PointHold()) ++store->pointIndex;
    } else {
      result[0] = r.re;
      result[1] = r.im;
    }
  }
  // The result has been copied out, so the top goes back to the caller's level, and a nested call
  // leaves the outer operands in place.
  s.top = entryTop;
  s.current = outer;
  --s.evalDepth;
  return ReportMathError();
}

}  // namespace kv
