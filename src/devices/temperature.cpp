/*
 * Prepares sources, models and passive devices for a run at one temperature. The model pass clears
 * old math faults and calls each family's model step. The device pass then publishes the global
 * thermal quantities, calls the device steps and finally checks for math faults. In both passes
 * the first nonzero message id ends the walk.
 */
#include "devices/temperature.h"

#include <cmath>

#include "devices/independent_source.h"
#include "devices/passive_common.h"
#include "devices/semiconductor.h"
#include "engine/device_family.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace kv {

void (*gNegativePotentialHook)(const ModelRecord& model, double celsius) = nullptr;

// Gives vertical pulse edges a finite width by moving the inner corners P2 and P3 towards each
// other. With P1 = P2 = 0, P3 = P4 = 0.5 and P5 = 1, the step is 0.001, giving P2 = 0.001 and P3 =
// 0.499. An edge stays vertical if the move would make P2 pass P3. Corners already apart are left
// alone, so sources sharing a model can repeat the call.
void SeparatePulseEdges(double* v) {
  using namespace PULModel;
  const double step = v[P5] != 0.0 ? 0.001 * v[P5] : 1e-9;
  if (v[P1] == v[P2] && v[P2] + step <= v[P3]) v[P2] += step;
  if (v[P3] == v[P4] && v[P3] - step >= v[P2]) v[P3] -= step;
}

// The pulse model's time order; snaps near-equal corners first.
static int CheckPulseModelTimes(ModelRecord* model) {
  double* p = model->values.data() + PULModel::P1;
  // Rounding must not fail the order check: 0.30000000000000004 followed by 0.3 becomes two equal
  // corners.
  if (p[1] >= 0 && p[3] >= 0)
    for (int i = 1; i < 5; ++i)
      if (p[i] != p[i - 1] && std::fabs(p[i] - p[i - 1]) < 1e-14 * std::fabs(p[i])) p[i] = p[i - 1];
  // A negative P2 or P4 drops both from the check, leaving P1 <= P3 <= P5.
  bool ok = (p[1] < 0 || p[3] < 0) ? (p[0] <= p[2] && p[2] <= p[4])
                                  : (p[0] <= p[1] && p[1] <= p[2] && p[2] <= p[3] && p[3] <= p[4]);
  if (ok) return 0;
  ReportTableMessage(kMsgPulseOrder, model->partName);
  return 15055;
}

void DefaultSpicePulseEdges() {
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    if (s->waveKind != WavePulse) continue;
    // A params[6] of 2e-6 gives edges of 2e-9; edges that are already nonzero are kept.
    const double edge = s->params[6] != 0.0 ? s->params[6] * 0.001 : 1e-9;
    if (s->params[3] == 0.0) s->params[3] = edge;
    if (s->params[4] == 0.0) s->params[4] = edge;
  }
}

int SourceModelTemperature(double) {
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
    auto* s = static_cast<PulseSourceRecord*>(r);
    auto* model = const_cast<ModelRecord*>(s->model);
    // Edges are separated first so that the check sees the corners the run will use.
    SeparatePulseEdges(model->values.data());
    if (int e = CheckPulseModelTimes(model)) return e;
  }
  DefaultSpicePulseEdges();
  return 0;
}

int UpdateModelTemperatures(double T) {
  // Flags left by work before the run are no faults of this run.
  ClearMathFaults();
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (f && f->modelTemperature)
      if (int e = f->modelTemperature(T)) return e;
  }
  return 0;
}

void PassiveTemperatureFactor(PassiveDevice* d, int tc1Slot, double T, bool resistor) {
  auto* model = const_cast<ModelRecord*>(d->model);
  double* v = model->values.data();
  const int tMeas = tc1Slot + (resistor ? 4 : 2);
  // This call must precede the read of v[tMeas], since it fills an unset measurement temperature
  // with TNOM.
  const double tOp = ModelTemperature(model, tMeas, T);
  const double dT = tOp - v[tMeas];
  if (IsUnset(v[tc1Slot])) v[tc1Slot] = 0.0;
  if (IsUnset(v[tc1Slot + 1])) v[tc1Slot + 1] = 0.0;
  if (!d->tc1Given) d->tc1 = v[tc1Slot];
  if (!d->tc2Given) d->tc2 = v[tc1Slot + 1];
  // With tc1 = 0.004, tc2 = 0 and dT = 50 the multiplier is 1.2.
  d->multiplier = 1.0 + d->tc1 * dT + d->tc2 * dT * dT;
  if (resistor) {
    if (IsUnset(v[RESModel::TCE])) v[RESModel::TCE] = 0.0;
    // A nonzero TCE replaces the polynomial, unless the device gives a coefficient of its own. TCE
    // = 2 and dT = 10 yield 1.01^20, about 1.22.
    if (!d->tc1Given && !d->tc2Given && v[RESModel::TCE] != 0.0)
      d->multiplier = std::pow(1.01, v[RESModel::TCE] * dT);
  }
}

int UpdateDeviceTemperatures(double T) {
  EngineState& E = gEngine;
  // These globals are set before the walk so that the family steps can read values for the new
  // temperature.
  E.AnalysisTemperatureK = T + kZeroCelsius;
  E.ThermalVoltage = ThermalVoltageAt(T);
  E.MaxConductance = gSimOptions.RMIN > 0 ? 1.0 / gSimOptions.RMIN : 1e50;
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
    if (f && f->deviceTemperature)
      if (int e = f->deviceTemperature(T)) return e;
  }
  return CheckMathFaults();
}

}  // namespace kv
