#include "devices/capacitor.h"

#include <cmath>

#include "engine/device_family.h"
#include "engine/ac_solution.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"

namespace kv {

namespace {
// The capacitance of a capacitor's value: value x multiplier x the model's C.
double ValueCapacitance(const CapacitorRecord* d) {
  double c = d->value * d->multiplier;
  if (d->model && !d->model->values.empty()) c *= d->model->values[CAPModel::C];
  return c;
}
}  // namespace

int SetupCapacitorMatrix() {
  for (auto* r = DeviceListTable[CapacitorList].head; r; r = r->next) {
    auto* d = static_cast<CapacitorRecord*>(r);
    if (int e = ReserveConductanceElements(d->nodeA, d->nodeB)) return e;
  }
  return 0;
}

int LoadCapacitors() {
  EngineState& E = gEngine;
  double* q = E.StateCharges.data();
  double* c = E.StateCurrents.data();
  const IterMode mode = E.IterationMode;
  int s = FirstStateOf(SlotCapacitors) - 4;
  // The cells under the cursor, four a capacitor, walked with a pointer of
  // the pass's own: through the cursor in memory each capacitor would wait
  // for the one before to advance it. (None before the set-up pass.)
  MatrixCell* cell = E.ElementRefList.empty() ? nullptr : E.ElementRefList.data() + E.ElementCursor;
  const int result = ForEachRecord<CapacitorRecord>(DeviceListTable[CapacitorList], [&](CapacitorRecord* d) {
    s += 4;
    if (d->valueExpr && !IsSteppingTarget(&d->value)) {
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      KeepAwayFromZero(v);
      d->nominalValue = d->value = v;
    }
    const double c0 = ValueCapacitance(d);
    d->capacitance = c0;
    const double v = E.LoadUsesSolution ? BranchVoltage(d->nodeA, d->nodeB) : d->initialVoltage;
    double vc1 = 0.0, vc2 = 0.0;
    if (!d->fixedCapacitance) {
      vc1 = d->model->values[CAPModel::VC1];
      vc2 = d->model->values[CAPModel::VC2];
      d->capacitance = c0 * (1.0 + (vc2 * v + vc1) * v);
    }
    if (mode == IterMode::Predict) {
      q[s] = q[s + 1];
    } else if (d->fixedCapacitance) {
      if (mode == IterMode::FirstTranPoint) {
        if (E.UseInitialConditions) q[s] = d->initialVoltage * d->capacitance;
        q[s + 1] = q[s];
      } else {
        q[s] = v * d->capacitance;
      }
    } else {
      const double vq = mode == IterMode::FirstTranPoint && E.UseInitialConditions ? d->initialVoltage : v;
      q[s] = c0 * vq * (1.0 + (vc1 / 2.0 + vc2 * vq / 3.0) * vq);
      if (mode == IterMode::FirstTranPoint) q[s + 1] = q[s];
    }
    double geq, ceq;
    IntegrateCharge(s, d->capacitance, geq, ceq);
    if (!d->fixedCapacitance) ceq = ceq - v * geq + E.Ag0 * q[s];
    if (std::fabs(ceq) > 1e50) ceq = std::copysign(1e50, ceq);
    if (mode == IterMode::FirstTranPoint) c[s + 1] = c[s];
    // Ground's row is no equation: every capacitor to ground would wait for
    // the one before to add into the same entry.
    if (d->nodeA) E.RightHandSide[d->nodeA] -= ceq;
    if (d->nodeB) E.RightHandSide[d->nodeB] += ceq;
    if (d->valueExpr && CheckConvergedTiny(d->prevCapacitance, d->capacitance))
      RecordConvergenceFailure(d, FailureKind::CapacitorValue, d->capacitance);
    // A capacitance that depends on the voltage makes the charge nonlinear:
    // its current must match what the last load's companion model predicted
    // at this voltage, or the solve that followed was no Newton step's end
    // (after the predictor's load, which keeps the last point's charge, it
    // never is).
    if (!d->fixedCapacitance) {
      if (mode == IterMode::Normal && CountCurrentNotConverged(c[s], d->lastCeq + d->lastGeq * v))
        RecordConvergenceFailure(d, FailureKind::CapacitorValue, d->capacitance);
      d->lastGeq = geq;
      d->lastCeq = ceq;
    }
    if (cell) {
      StampConductanceAt(cell, geq);
      cell += 4;
    }
    if (d->powerFlags) {
      d->power = v * c[s];
      E.PowerStoredTotal += d->power;
    }
    return 0;
  });
  if (cell) E.ElementCursor = static_cast<size_t>(cell - E.ElementRefList.data());
  return result;
}

bool CapacitanceFollowsVoltage(const CapacitorRecord& d) {
  if (!d.model || d.model->values.empty()) return false;
  auto given = [&](int k) { return !IsUnset(d.model->values[size_t(k)]) && d.model->values[size_t(k)] != 0.0; };
  return given(CAPModel::VC1) || given(CAPModel::VC2);
}

void RestoreCapacitances() {
  for (auto* r = DeviceListTable[CapacitorList].head; r; r = r->next) {
    auto* d = static_cast<CapacitorRecord*>(r);
    d->capacitance = ValueCapacitance(d);
  }
}

namespace {
// The admittance j omega C of each capacitor at its operating-point
// capacitance; with flag 1 the capacitor's AC current.
int LoadAcCapacitors(int flag) {
  for (auto* r = DeviceListTable[CapacitorList].head; r; r = r->next) {
    auto* d = static_cast<CapacitorRecord*>(r);
    if (flag == 0 && d->valueExpr && !IsSteppingTarget(&d->value)) {
      gAc.AcExpressionEvaluated = 1;
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      v = std::fabs(v);
      KeepAwayFromZero(v);
      d->nominalValue = d->value = v;
      if (d->fixedCapacitance) d->capacitance = ValueCapacitance(d);
    }
    const double x = gAc.AcOmega * d->capacitance;
    if (flag == 0) {
      StampAcSusceptance(d->nodeA, d->nodeB, x);
    } else {
      const Complex va = AcVoltage(d->nodeA), vb = AcVoltage(d->nodeB);
      d->acCurrent[0] = -x * (va.im - vb.im);
      d->acCurrent[1] = x * (va.re - vb.re);
    }
  }
  return 0;
}

int CapacitorTemperature(double T) {
  for (auto* r = DeviceListTable[CapacitorList].head; r; r = r->next) {
    auto* d = static_cast<CapacitorRecord*>(r);
    if (d->model) {
      double* v = const_cast<ModelRecord*>(d->model)->values.data();
      if (IsUnset(v[CAPModel::VC1])) v[CAPModel::VC1] = 0.0;
      if (IsUnset(v[CAPModel::VC2])) v[CAPModel::VC2] = 0.0;
      PassiveTemperatureFactor(d, CAPModel::TC1, T, false);
      d->fixedCapacitance = !CapacitanceFollowsVoltage(*d);
    } else {
      d->multiplier = 1.0;
      d->tc1 = d->tc2 = 0.0;
      d->fixedCapacitance = 1;
    }
  }
  return 0;
}

constexpr FailureKind kCapacitorFailures[] = {FailureKind::CapacitorValue};
}  // namespace

extern const DeviceFamily kCapacitorFamily = {
    .name = "capacitors",
    .slot = SlotCapacitors,
    .list = CapacitorList,
    .stateBlock = StateBlock::Capacitors,
    .statesPerDevice = 1,  // the charge
    .truncationStateCount = 1,
    .setup = SetupCapacitorMatrix,
    .load = LoadCapacitors,
    .acLoad = LoadAcCapacitors,
    .acLoadPosition = AcCapacitors,
    .acCurrentPosition = AcCurCapacitors,
    .deviceTemperature = CapacitorTemperature,
    .failureKinds = kCapacitorFailures,
    .failureKindCount = 1,
};

}  // namespace kv
