/*
 * Stamps each resistor as a conductance, in the Newton loads and in the AC matrix. The effective
 * resistance is the value times the temperature factor times the model's R, so the temperature
 * step has to set the factor before a load uses it. Setup and load walk the same list, which keeps
 * each stamp on the cells reserved for it. The conductance stays in the record for the AC load to
 * reuse.
 */
#include "devices/resistor.h"

#include <cmath>

#include "engine/device_family.h"
#include "engine/ac_solution.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

// False when no stepping hook is installed.
bool IsSteppingTarget(const double* field) {
  return gRunValues.isSteppingTarget && gRunValues.isSteppingTarget(field);
}

int SetupResistorMatrix() {
  for (auto* r = DeviceListTable[ResistorList].head; r; r = r->next) {
    auto* d = static_cast<ResistorRecord*>(r);
    if (int e = ReserveConductanceElements(d->nodeA, d->nodeB)) return e;
  }
  return 0;
}

int LoadResistors() {
  return ForEachRecord<ResistorRecord>(DeviceListTable[ResistorList], [](ResistorRecord* d) {
    // A stepped value must not be overwritten by its expression, so the expression is left
    // unevaluated while stepping owns the field.
    if (d->valueExpr && !IsSteppingTarget(&d->value)) {
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      KeepAboveRmin(v);
      d->nominalValue = d->value = v;
    } else {
      KeepAboveRmin(d->value);
    }
    // For example, a value of 1000 with factor 1.02 and a model R of 2 gives 2040 ohms.
    double R = d->multiplier * d->value;
    if (d->model) {
      R *= d->model->values[RESModel::R];
      KeepAboveRmin(R);
    }
    // Saves the division while the resistance holds; a conductance of 0 marks a record not yet
    // computed.
    if (R != d->resistance || d->conductance == 0.0) {
      d->resistance = R;
      d->conductance = 1.0 / R;
    }
    StampConductance(d->conductance);
    // Only an expression can change the resistance between iterations, so only then is it tested
    // against the previous one.
    if (d->valueExpr && CheckConvergedTiny(d->prevResistance, R))
      RecordConvergenceFailure(d, FailureKind::ResistorValue, R);
    if (d->powerFlags || d->variableFlags) {
      const double v = BranchVoltage(d->nodeA, d->nodeB);
      d->current = v / R;
      d->power = v * d->current;
      gEngine.PowerDissipatedTotal += d->power;
    }
    return 0;
  });
}

namespace {
// The conductance of each resistor at its operating-point resistance.
int LoadAcResistors(int) {
  // A resistor without an expression, or one being stepped, goes in with the conductance of its
  // last load.
  for (auto* r = DeviceListTable[ResistorList].head; r; r = r->next) {
    auto* d = static_cast<ResistorRecord*>(r);
    if (d->valueExpr && !IsSteppingTarget(&d->value)) {
      gAc.AcExpressionEvaluated = 1;
      double v = 0.0;
      if (int e = d->valueExpr->Evaluate(v)) return e;
      v = std::fabs(v);
      KeepAboveRmin(v);
      d->nominalValue = d->value = v;
      double R = d->multiplier * v;
      if (d->model) {
        R *= d->model->values[RESModel::R];
        KeepAboveRmin(R);
      }
      d->resistance = R;
      d->conductance = 1.0 / R;
    }
    StampAcConductance(d->nodeA, d->nodeB, d->conductance);
  }
  return 0;
}

int ResistorTemperature(double T) {
  for (auto* r = DeviceListTable[ResistorList].head; r; r = r->next) {
    auto* d = static_cast<ResistorRecord*>(r);
    if (d->model) {
      PassiveTemperatureFactor(d, RESModel::TC1, T, true);
    } else {
      const double dT = T - gSimOptions.TNOM;
      // Rebuilt from 1 each time, so repeated temperature changes do not pile up. With dT = 100,
      // TC1 = 0.001 and TC2 = 1e-6 the factor is 1 + 0.1 + 0.01 = 1.11.
      d->multiplier = 1.0;
      if (d->tc1Given) d->multiplier += d->tc1 * dT;
      if (d->tc2Given) d->multiplier += d->tc2 * dT * dT;
    }
  }
  return 0;
}

constexpr FailureKind kResistorFailures[] = {FailureKind::ResistorValue};
}  // namespace

extern const DeviceFamily kResistorFamily = {
    .name = "resistors",
    .slot = SlotResistors,
    .list = ResistorList,
    .setup = SetupResistorMatrix,
    .load = LoadResistors,
    .acLoad = LoadAcResistors,
    .acLoadPosition = AcResistors,
    .deviceTemperature = ResistorTemperature,
    .failureKinds = kResistorFailures,
    .failureKindCount = 1,
};

}  // namespace kv
