#include <algorithm>
#include <cmath>

#include "devices/gate_junction_fet_load.h"
#include "devices/temperature.h"

namespace kv {

void GateJunctionModelConstants(double* v, const GateJunctionSlots& k) {
  if (IsUnset(v[k.tMeasured])) v[k.tMeasured] = gSimOptions.TNOM;
  v[k.af] = std::max(v[k.af], 0.1);
  v[k.fc] = std::min(v[k.fc], 0.95);
  // A grading of exactly 1 has no depletion charge in closed form.
  v[k.grading] = KeepGradingOffOne(v[k.grading]);
  InvertResistanceParam(k.rd, v);
  InvertResistanceParam(k.rs, v);
  if (k.rg >= 0) InvertResistanceParam(k.rg, v);
  JunctionChargeConstants(v, k.fc, k.linear, k.quadratic, k.constant, v[k.fc], v[k.potential],
                          v[k.grading]);
}

JunctionTemperature GateJunctionDeviceTemperature(ModelRecord* model, double T,
                                                 const GateJunctionSlots& k, double eg, double n) {
  double* v = model->values.data();
  const double tOp = ModelTemperature(model, k.tMeasured, T);
  v[k.temperature] = tOp;
  // Both gate capacitances follow the one gate potential, adjusted once.
  const double potential = v[k.potential];
  JunctionTempAdjust(v[k.tMeasured], tOp, k.cgd, k.potential, v[k.grading], v);
  v[k.potential] = potential;
  const JunctionTemperature jt =
      JunctionTempAdjust(v[k.tMeasured], tOp, k.cgs, k.potential, v[k.grading], v);
  // Hot enough, the gate potential of a card falls below zero, where the
  // depletion charges have no value: the numeric output says so.
  if (v[k.potential] < 0.0 && gNegativePotentialHook) gNegativePotentialHook(*model, tOp);
  if (v[k.betatce] != 0.0) v[k.beta] *= std::pow(1.01, v[k.betatce] * jt.dT);
  if (v[k.vtotc] != 0.0) v[k.vto] += v[k.vtotc] * jt.dT;
  v[k.vt] = jt.vt;
  v[k.is] *= SaturationCurrentFactor(jt.ratio, eg, n, jt.vt, v[k.xti]);
  RescaleChargeConstants(v, k.fc, k.quadratic, k.constant, v[k.potential] / potential);
  v[k.vcrit] = CriticalVoltage(jt.vt, v[k.is]);
  return jt;
}

void ClampConductances(double* v, std::initializer_list<int> slots) {
  const double maxG = gEngine.MaxConductance;
  for (int slot : slots)
    if (v[slot] != 0.0) v[slot] = std::min(v[slot], maxG);
}

}  // namespace kv
