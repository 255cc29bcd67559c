#include "devices/capacitor.h"

#include <cmath>

#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"

namespace kv {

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
  const int mode = E.IterationMode;
  int position = 0;
  for (auto* r = DeviceListTable[CapacitorList].head; r; r = r->next, ++position) {
    auto* d = static_cast<CapacitorRecord*>(r);
    const int s = 4 * position;
    if (d->valueExpr && !IsSteppingTarget(&d->value)) {
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      KeepAwayFromZero(v);
      d->nominalValue = d->value = v;
    }
    double c0 = d->value * d->multiplier;
    if (d->model && !d->model->values.empty()) c0 *= d->model->values[CapC];
    d->capacitance = c0;
    const double v = E.LoadUsesSolution ? BranchVoltage(d->nodeA, d->nodeB) : d->initialVoltage;
    double vc1 = 0.0, vc2 = 0.0;
    if (!d->fixedCapacitance) {
      vc1 = d->model->values[CapVC1];
      vc2 = d->model->values[CapVC2];
      d->capacitance = c0 * (1.0 + (vc2 * v + vc1) * v);
    }
    if (mode == 6) {
      q[s] = q[s + 1];
    } else if (d->fixedCapacitance) {
      if (mode == 5) {
        if (E.UseInitialConditions) q[s] = d->initialVoltage * d->capacitance;
        q[s + 1] = q[s];
      } else {
        q[s] = v * d->capacitance;
      }
    } else {
      const double vq = mode == 5 && E.UseInitialConditions ? d->initialVoltage : v;
      q[s] = c0 * vq * (1.0 + (vc1 / 2.0 + vc2 * vq / 3.0) * vq);
      if (mode == 5) q[s + 1] = q[s];
    }
    double geq, ceq;
    IntegrateCharge(s, d->capacitance, geq, ceq);
    if (!d->fixedCapacitance) ceq = ceq - v * geq + E.Ag0 * q[s];
    if (std::fabs(ceq) > 1e50) ceq = std::copysign(1e50, ceq);
    if (mode == 5) c[s + 1] = c[s];
    E.RightHandSide[d->nodeA] -= ceq;
    E.RightHandSide[d->nodeB] += ceq;
    if (d->valueExpr && CheckConvergedTiny(d->prevCapacitance, d->capacitance))
      RecordConvergenceFailure(d, 27, d->capacitance);
    if (!E.ElementRefList.empty()) StampConductance(geq);
    if (d->powerFlags) {
      d->power = v * c[s];
      E.PowerStoredTotal += d->power;
    }
  }
  return 0;
}

}  // namespace kv
