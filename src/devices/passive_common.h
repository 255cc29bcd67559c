// Fields shared by the resistor, capacitor and inductor records: value,
// expression, model and the temperature factor.
#pragma once

#include <cmath>
#include <memory>

#include "engine/device_expression.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

struct PassiveDevice : DeviceRecord {
  int nodeA = 0;
  int nodeB = 0;
  double nominalValue = 0.0;
  std::unique_ptr<DeviceExpression> valueExpr;  // null when the value is a number
  double value = 0.0;       // working value; the target of parameter stepping
  double tc1 = 0.0, tc2 = 0.0;
  int tc1Given = 0, tc2Given = 0;
  double multiplier = 1.0;  // temperature factor
  const ModelRecord* model = nullptr;
};

// The voltage across two nodes as the loads use it: a non-zero magnitude
// below 1e-50 becomes 1e-50 with its sign.
inline double BranchVoltage(int a, int b) {
  const double v = gEngine.Solution[a] - gEngine.Solution[b];
  if (v != 0.0 && std::fabs(v) < 1e-50) return std::copysign(1e-50, v);
  return v;
}

// The temperature factor of a resistor, capacitor or inductor with a model
// (TC1, TC2 of the device or the model; TCE for resistors).
void PassiveTemperatureFactor(PassiveDevice* d, int tc1Slot, double T, bool resistor);

// True when parameter stepping or Monte Carlo owns the value field.
bool IsSteppingTarget(const double* field);

void RestoreNominalValues();

}  // namespace kv
