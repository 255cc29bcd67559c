/*
 * Turns each function source into matrix and right-side entries for the Newton, AC and noise
 * analyses. Setup reserves matrix cells in the order the Newton load later fills them. That load
 * evaluates the value, linearises it about the present solution and leaves the derivatives and
 * stored-current slopes in the record. The AC load reuses them, so it depends on an earlier Newton
 * load, except for a source with a FREQ formula, which is linearised on the AC solution itself.
 * Numeric derivatives perturb the shared solution arrays in place, so nothing else may read those
 * arrays meanwhile.
 */
#include "devices/function_source.h"

#include <algorithm>
#include <cmath>

#include "devices/laplace_source.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "platform/random.h"

namespace kv {

FunctionSourceRandom gFunctionSourceRandom;

namespace {

// Evaluates the value with the load's random number in place of RND.
int EvaluateValue(FunctionSourceRecord* s, double* y) {
  // The flag covers this one call, so symbolic derivatives and noise formulas are evaluated with
  // it down. The perturbation is a constant offset on each evaluation made here and cancels in the
  // difference a numeric derivative takes.
  gFunctionSourceRandom.active = true;
  const int e = s->value->Evaluate(y);
  gFunctionSourceRandom.active = false;
  y[0] += s->perturbation;
  return e;
}

// The walk has no early exit, so callers keep an error variable that turns the remaining calls
// into no-ops. The cast relies on this list holding nothing but FunctionSourceRecord objects.
template <class F>
void ForEachSource(F f) {
  for (auto* r = DeviceListTable[FunctionSourceList].head; r; r = r->next) f(static_cast<FunctionSourceRecord*>(r));
}

// Node 0, the ground, counts as a node here; numbers above nodeCount are branch equations.
bool IsNode(int equation) { return equation <= gCircuit.nodeCount; }

int SetupFunctionSourceMatrix() {
  int e = 0;
  // StampNextCell takes a value but no position, so the order and number of reservations must
  // match LoadFunctionSources exactly. A current output that reads two nodes and one branch
  // current fills 4 + 4 + 2 = 10 cells.
  ForEachSource([&](FunctionSourceRecord* s) {
    const bool voltage = s->kind == FunctionOutput::Voltage;
    if (!e && voltage) e = ReserveBranchElements(s->branch, s->outPos, s->outNeg);
    for (const FunctionDependency& d : s->dependencies) {
      if (e) return;
      if (voltage) {
        e = ReserveMatrixElement(s->branch, d.equation);
      } else if (IsNode(d.equation)) {
        e = ReserveTransconductanceElements(d.equation, 0, s->outPos, s->outNeg);
      } else {
        e = ReserveMatrixElement(s->outPos, d.equation);
        if (!e) e = ReserveMatrixElement(s->outNeg, d.equation);
      }
    }
  });
  return e;
}

// dy/dx by perturbing x: steps 1e-6 .. 1e-2 (absolute near zero, else
// relative) until the value moves measurably.
int NumericDerivative(FunctionSourceRecord* s, int equation, double y0, double* out) {
  double& slot = gEngine.Solution[size_t(equation)];
  double x = slot;
  const bool absolute = x == 0.0 || std::fabs(x) < 1e-12;
  if (std::fabs(x) < 1.1e-20 && x != 0.0) x = std::copysign(1e-20, x);
  double step = 1e-7, derivative = 1e-20;
  const double m0 = std::fabs(y0);
  for (int i = 0; i < 5; ++i) {
    // The step grows before its first use, so the five passes run from 1e-6 to 1e-2. For x = 5 the
    // first h is 5e-6.
    step *= 10.0;
    const double h = absolute ? step : step * x;
    slot = x + h;
    double y1 = 0.0;
    if (int e = EvaluateValue(s, &y1)) {
      // The entry must be put back on the error path too, or the solution would keep the perturbed
      // value.
      slot = x;
      return e;
    }
    const double d = y1 - y0;
    // No change at all yields 1e-20 instead of zero; if even the largest step moves nothing, that
    // is the slope returned.
    derivative = d == 0.0 ? 1e-20 : (h != 0.0 ? d / h : derivative);
    // A relative change of 1e-14 is enough to stop: y0 = 2 and d = 1e-13 give 5e-14. The 1e-50
    // floor avoids 0/0 when both values are zero.
    if (std::fabs(d / std::max({std::fabs(y1), m0, 1e-50})) >= 1e-14) break;
  }
  slot = x;
  const double magnitude = std::clamp(std::fabs(derivative), 1e-20, 1e30);
  *out = std::copysign(magnitude, derivative);
  return 0;
}

int LoadFunctionSources() {
  EngineState& E = gEngine;
  int error = 0;
  ForEachSource([&](FunctionSourceRecord* s) {
    if (error) return;
    if (s->usesRandom && E.OpIterations == 0) s->randomValue = platform::RandomInt();
    gFunctionSourceRandom.value = s->randomValue;
    double y0 = 0.0;
    if (int e = EvaluateValue(s, &y0)) {
      ReportErrorCode(e, s->partName);
      error = 15055;
      return;
    }
    const bool voltage = s->kind == FunctionOutput::Voltage;
    s->lastValue = y0;
    // c becomes the constant part of the tangent. For y = x * x at x = 3, y0 is 9 and the slope 6,
    // so c = 9 - 18 = -9, and 6x - 9 gives 9 again at x = 3.
    double c = y0, predicted = s->predictedValue;
    if (voltage) {
      StampNextCell(1.0);
      StampNextCell(-1.0);
      StampNextCell(1.0);
      StampNextCell(-1.0);
    }
    bool converged = true;
    for (size_t i = 0; i < s->dependencies.size(); ++i) {
      FunctionDependency& dep = s->dependencies[i];
      const double x = E.Solution[size_t(dep.equation)];
      // A symbolic derivative is skipped when the option asks for numeric ones; -1 from either
      // cause leads to the perturbation below.
      int e = gSimOptions.NUMERIC_DERIVATIVE ? -1 : s->value->Derivative(i, &dep.derivative);
      if (e == -1) e = NumericDerivative(s, dep.equation, y0, &dep.derivative);
      if (e) {
        error = e;
        return;
      }
      const double d = dep.derivative;
      c -= x * d;
      predicted += (x - E.LastGoodSolution[size_t(dep.equation)]) * d;
      // The check stands left of && so that it runs for each dependency, even after an earlier one
      // has failed.
      if (!s->usesRandom) converged = CheckSourceOutputConverged(!voltage, dep.lastDerivative, d) && converged;
      if (voltage) {
        // The branch row reads V(outPos) - V(outNeg) - sum(d * x) = c, hence the minus sign.
        StampNextCell(-d);
      } else if (IsNode(dep.equation)) {
        // A node voltage is taken against ground, which makes a controlling pair and four cells; a
        // branch current has a single column and needs two.
        StampNextCell(d);
        StampNextCell(-d);
        StampNextCell(-d);
        StampNextCell(d);
      } else {
        StampNextCell(d);
        StampNextCell(-d);
      }
    }
    if (int e = s->value->StoredCurrentSlopes(&s->storedCurrents)) {
      error = e;
      return;
    }
    // The value must also agree with the linear prediction from the last load.
    if (!s->usesRandom) converged = CheckSourceOutputConverged(!voltage, predicted, y0) && converged;
    // Despite the name this holds the value just computed, the base from which the next load makes
    // its prediction.
    s->predictedValue = y0;
    if (!converged) RecordConvergenceFailure(s, FailureKind::FunctionSource, 0.0);
    if (voltage) {
      // The branch row belongs to this source, so its right side is assigned. The node rows are
      // shared with other devices and must be accumulated; the current flows from outPos through
      // the source to outNeg.
      E.RightHandSide[s->branch] = c;
    } else {
      E.RightHandSide[s->outPos] -= c;
      E.RightHandSide[s->outNeg] += c;
    }
    if (s->powerFlags) {
      const double i = voltage ? E.Solution[s->branch] : s->lastValue;
      // Positive when the source delivers power: i = -2 A at 5 V gives 10 W.
      s->power = -i * (E.Solution[s->outPos] - E.Solution[s->outNeg]);
      E.PowerGeneratedTotal += s->power;
    }
  });
  return error;
}

// AC with a FREQ formula: the formula's value at the present AC solution,
// linearised by perturbing each entry it reads; what the linear part leaves
// is the source's own excitation.
int LoadAcFormula(FunctionSourceRecord* s, int flag) {
  const bool voltage = s->kind == FunctionOutput::Voltage;
  Complex v;
  // With flag set nothing is stamped: the pass reads the finished solution and keeps the output
  // current for printing or later use in acOutput.
  if (flag) {
    if (voltage) {
      s->acOutput[0] = gAc.AcSolution[2 * size_t(s->branch)];
      s->acOutput[1] = gAc.AcSolution[2 * size_t(s->branch) + 1];
    } else if (int e = s->acValue->EvaluateAc(&s->acOutput[0], &s->acOutput[1])) {
      return e;
    }
    return 0;
  }
  gAc.AcExpressionEvaluated = 1;
  if (int e = s->acValue->EvaluateAc(&v.re, &v.im)) return e;
  Complex c = v;
  if (voltage) StampAcBranchIncidence(s->branch, s->outPos, s->outNeg);
  for (int q : s->acDependencies) {
    double& entry = gAc.AcSolution[2 * size_t(q)];
    const double x = entry;
    double step = 1e-6;
    // The step is relative: x = 2 gives 2e-6. A tiny nonzero x is raised to 1e-50 first, so the
    // step cannot underflow to zero and spoil the division.
    if (x != 0.0) step = 1e-6 * (std::fabs(x) < 1e-50 ? std::copysign(1e-50, x) : x);
    entry = x + step;
    Complex r;
    const int e = s->acValue->EvaluateAc(&r.re, &r.im);
    // Restored ahead of the error test, and before AcVoltage reads the same entry for the
    // excitation below.
    entry = x;
    if (e) return e;
    const Complex d{(r.re - v.re) / step, (r.im - v.im) / step};
    const Complex xq = AcVoltage(q);
    // Complex product of entry and slope. A purely linear formula leaves nothing: for 2x at x = 3
    // + 1j, v is 6 + 2j, the slope is 2 and c ends at zero.
    c.re -= xq.re * d.re - xq.im * d.im;
    c.im -= xq.re * d.im + xq.im * d.re;
    if (voltage) {
      StampAcReal(s->branch, q, -d.re);
      StampAcImag(s->branch, q, -d.im);
    } else if (IsNode(q)) {
      StampAcTransadmittance(q, 0, s->outPos, s->outNeg, d.re, d.im);
    } else {
      StampAcReal(s->outPos, q, d.re);
      StampAcReal(s->outNeg, q, -d.re);
      StampAcImag(s->outPos, q, d.im);
      StampAcImag(s->outNeg, q, -d.im);
    }
  }
  // The build pass needs the matrix calls above but leaves the right side untouched.
  if (gAc.AcBuildPass) return 0;
  if (voltage) {
    gAc.AcRightHandSide[2 * size_t(s->branch)] = c.re;
    gAc.AcRightHandSide[2 * size_t(s->branch) + 1] = c.im;
  } else {
    AddAcCurrentSource(s->outPos, s->outNeg, c.re, c.im);
  }
  return 0;
}

// The AC current the source's stored currents drive: each one's AC value (of
// the last solve at this frequency) times the slope by it. The AC driver
// solves again until the solution holds still.
Complex StoredCurrentExcitation(const FunctionSourceRecord* s) {
  // The slopes are real, so they scale both parts alike. Each acCurrent must still point at the
  // device's live pair of values.
  Complex c;
  for (const StoredCurrentSlope& q : s->storedCurrents) {
    c.re += q.derivative * q.acCurrent[0];
    c.im += q.derivative * q.acCurrent[1];
  }
  return c;
}

// AC: the linearisation of the last load (no excitation of its own but what
// the currents devices store drive), or the FREQ formula.
int LoadAcFunctionSources(int flag) {
  int error = 0;
  ForEachSource([&](FunctionSourceRecord* s) {
    if (error) return;
    if (s->acValue) {
      if (int e = LoadAcFormula(s, flag)) {
        ReportErrorCode(e, s->partName);
        error = 15055;
      }
      return;
    }
    const bool voltage = s->kind == FunctionOutput::Voltage;
    if (flag) {
      if (voltage) return;
      double re = 0.0, im = 0.0;
      // Small-signal output: slopes times AC voltages, without the constant c of the Newton load,
      // which has no place in a linearised analysis.
      for (const FunctionDependency& dep : s->dependencies) {
        const Complex x = AcVoltage(dep.equation);
        re += dep.derivative * x.re;
        im += dep.derivative * x.im;
      }
      const Complex stored = StoredCurrentExcitation(s);
      s->acOutput[0] = re + stored.re;
      s->acOutput[1] = im + stored.im;
      return;
    }
    if (voltage) StampAcBranchIncidence(s->branch, s->outPos, s->outNeg);
    // The adjoint noise solve leaves this excitation out but still gets the matrix entries below.
    if (!s->storedCurrents.empty() && !gAc.NoiseAdjoint) {
      gAc.AcExpressionEvaluated = 1;
      if (!gAc.AcBuildPass) {
        const Complex c = StoredCurrentExcitation(s);
        if (voltage) {
          gAc.AcRightHandSide[2 * size_t(s->branch)] = c.re;
          gAc.AcRightHandSide[2 * size_t(s->branch) + 1] = c.im;
        } else {
          AddAcCurrentSource(s->outPos, s->outNeg, c.re, c.im);
        }
      }
    }
    for (const FunctionDependency& dep : s->dependencies) {
      const double d = dep.derivative;
      if (voltage) {
        StampAcReal(s->branch, dep.equation, -d);
      } else if (IsNode(dep.equation)) {
        StampAcTransconductance(dep.equation, 0, s->outPos, s->outNeg, d);
      } else {
        StampAcReal(s->outPos, dep.equation, d);
        StampAcReal(s->outNeg, dep.equation, -d);
      }
    }
  });
  return error;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; extern makes the table
// visible to other source files.
extern const DeviceFamily kFunctionSourceFamily = {
    .name = "function sources",
    .slot = SlotFunctionSources,
    .list = FunctionSourceList,
    .setup = SetupFunctionSourceMatrix,
    .load = LoadFunctionSources,
    .acLoad = LoadAcFunctionSources,
    .acLoadPosition = AcFunctionSources,
    .acCurrentPosition = AcCurFunctionSources,
};

int AddFunctionSourceNoise(void (*add)(int a, int b, double density)) {
  int error = 0;
  ForEachSource([&](FunctionSourceRecord* s) {
    if (error || !s->noise) return;
    double density = 0.0;
    if (int e = s->noise->Evaluate(&density)) {
      ReportErrorCode(e, s->partName);
      error = 15055;
      return;
    }
    // A zero density adds no noise source at all.
    if (density != 0.0) add(s->outPos, s->outNeg, density);
  });
  return error;
}

}  // namespace kv
