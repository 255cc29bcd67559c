/*
 * Supplies the arithmetic and matrix helpers that semiconductor devices share: parameter defaults
 * and inversions, junction constants and their temperature dependence, cell reservation and charge
 * integration. Several functions rewrite the model's value array in place, so the number and order
 * of calls matter. The caller picks the slots by index, which lets different models use the same
 * code.
 */
#include "devices/semiconductor.h"

#include "devices/junction_load.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace kv {

// With vt = 0.02587 and is = 1e-14 this gives about 0.73 V. A current that is not positive, or
// NaN, is replaced by 1e-6, and 0.1 is returned where the logarithm would not be positive.
double CriticalVoltage(double vt, double is) {
  if (!(is > 0)) is = 1e-6;
  const double r = vt / (is * 1.414213562373095);
  return r > 1 ? vt * std::log(r) : 0.1;
}

// NaN counts as zero, so the FirstNonZero functions pass over it; their last argument is returned
// whatever it holds.
static bool IsZero(double x) { return x == 0.0 || std::isnan(x); }

double FirstNonZero2(double a, double b) { return !IsZero(a) ? a : b; }
double FirstNonZero3(double a, double b, double c) {
  return !IsZero(a) ? a : (!IsZero(b) ? b : c);
}

// Keeps 1 - m away from zero for formulas that divide by it.
double KeepGradingOffOne(double m) { return m > 0.999 && m < 1.001 ? 0.999 : m; }

// Turns a resistance into a conductance in place, so a second call would turn it back. Zero stays
// zero and means no resistance; smaller values than RMIN count as RMIN.
void InvertResistanceParam(int index, double* values) {
  if (gRunValues.keepRawParameters) return;
  if (values[index] != 0.0) values[index] = 1.0 / std::max(values[index], gSimOptions.RMIN);
}

void InvertParam(int index, double* values) {
  if (gRunValues.keepRawParameters) return;
  if (values[index] != 0.0) values[index] = 1.0 / values[index];
}

// Above the corner fc * vj the capacitance continues as a straight line, and its charge as a
// parabola that meets the depletion charge there. All are per unit of zero-bias capacitance. With
// fc = 0.5, vj = 0.8 and m = 0.5 the corner is 0.4, linear 0.707 and quadratic 1.768; at the
// corner both parts add to 1.414, which equals 0.5 to the power -0.5.
void JunctionChargeConstants(double* values, int cornerSlot, int linearSlot, int quadraticSlot,
                             int constantSlot, double fc, double vj, double m) {
  const double v = std::max(vj, 1e-50);
  double e = m == 1.0 ? 1e-50 : std::max(1.0 - m, 1e-50);
  const double corner = fc * v;
  values[cornerSlot] = corner;
  const double g = std::pow(1.0 - fc, -(1.0 + m));
  const double linear = g * (1.0 - fc * (1.0 + m));
  const double quadratic = g * m / v;
  values[linearSlot] = linear;
  values[quadraticSlot] = quadratic;
  values[constantSlot] = (1.0 - std::pow(1.0 - fc, e)) * v / e -
                         0.5 * quadratic * corner * corner - corner * linear;
}

// r is the new junction potential over the old. The linear term does not depend on the potential
// and needs no change.
void RescaleChargeConstants(double* values, int cornerSlot, int quadraticSlot, int constantSlot,
                            double r) {
  values[cornerSlot] *= r;
  values[constantSlot] *= r;
  values[quadraticSlot] /= r;
}

// Needs four consecutive slots from tMeasuredSlot on. An absolute temperature wins, then an offset
// to T, then an offset to the parent model's absolute temperature: 50 there and an offset of 10
// give 60. An offset without such a parent value falls back to T.
double ModelTemperature(ModelRecord* model, int tMeasuredSlot, double T) {
  double* v = model->values.data();
  if (IsUnset(v[tMeasuredSlot])) v[tMeasuredSlot] = gSimOptions.TNOM;
  const double tAbs = v[tMeasuredSlot + 1];
  const double tRelGlobal = v[tMeasuredSlot + 2];
  const double tRelLocal = v[tMeasuredSlot + 3];
  if (!IsUnset(tAbs)) return tAbs;
  if (!IsUnset(tRelGlobal)) return T + tRelGlobal;
  if (!IsUnset(tRelLocal) && model->akoParent &&
      model->akoParent->values.size() > static_cast<size_t>(tMeasuredSlot + 1) &&
      !IsUnset(model->akoParent->values[tMeasuredSlot + 1]))
    return model->akoParent->values[tMeasuredSlot + 1] + tRelLocal;
  return T;
}

// Goes from the measured temperature back to 300.15 K and from there to the device temperature.
// Equal temperatures return the inputs up to rounding. Both values are overwritten, so each call
// must start from values valid at tMeas.
JunctionTemperature JunctionTempAdjust(double tMeas, double tDev, int capIndex, int potIndex,
                                       double m, double* values) {
  JunctionTemperature out;
  const double tn = tMeas + kZeroCelsius;
  const double fact1 = tn / 300.15;
  const double vtn = kBoltzmann * tn / kElectronCharge;
  const double egfet1 = 1.16 - 7.02e-4 * tn * tn / (tn + 1108.0);
  const double pbfact1 = -3.0 * vtn * std::log(fact1) + egfet1 - tn * 0.0037151014492753623;
  const double pbo = (values[potIndex] - pbfact1) / fact1;
  const double gmaold = (values[potIndex] - pbo) / pbo;
  values[capIndex] /= 1.0 + m * (4e-4 * (tn - 300.15) - gmaold);
  const double tt = tDev + kZeroCelsius;
  out.vt = kBoltzmann * tt / kElectronCharge;
  const double fact2 = tt / 300.15;
  const double egfet = 1.16 - 7.02e-4 * tt * tt / (tt + 1108.0);
  const double pbfact = -3.0 * out.vt * std::log(fact2) + egfet - tt * 0.0037151014492753623;
  values[potIndex] = fact2 * pbo + pbfact;
  const double gmanew = (values[potIndex] - pbo) / pbo;
  values[capIndex] *= 1.0 + m * (4e-4 * (tt - 300.15) - gmanew);
  out.ratio = tt / tn;
  out.lnRatio = std::log(out.ratio);
  out.dT = tDev - tMeas;
  out.dT2 = out.dT * out.dT;
  return out;
}

// With ratio 1.1, eg 1.11, n 1, vt 0.02845 and xti 3 the factor is 1.331 times exp(3.9), about 66.
// The clamps keep extreme parameters from yielding zero or infinity.
double SaturationCurrentFactor(double ratio, double eg, double n, double vt, double xti) {
  if (ratio == 1.0) return 1.0;
  n = std::max(n, 0.01);
  const double p = std::clamp(xti / n, -500.0, 500.0);
  const double a = std::clamp((ratio - 1.0) * eg / (n * vt), -350.0, 350.0);
  return std::clamp(std::pow(ratio, p) * std::exp(a), 1e-50, 1e50);
}

int ReserveMatrixCells(std::initializer_list<std::pair<int, int>> cells) {
  for (const auto& [row, col] : cells)
    if (int e = ReserveMatrixElement(row, col)) return e;
  return 0;
}

// Reserves in the order StampSeriesResistance fills. The diagonal cell of the inner node is left
// to the caller.
int ReserveSeriesResistance(int outer, int inner) {
  if (int e = ReserveMatrixElement(outer, inner)) return e;
  if (int e = ReserveMatrixElement(inner, outer)) return e;
  return ReserveMatrixElement(outer, outer);
}

void StampSeriesResistance(double g) {
  StampNextCell(-g);
  StampNextCell(-g);
  StampNextCell(g);
}

// Codes start at 1, so OpampCondition::Linear, 6, gives "LIN"; a code outside 1 to 7 gives an
// empty text.
const char* ConditionText(int code) {
  static const char* const kTexts[] = {"SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK"};
  return code >= 1 && code <= 7 ? kTexts[code - 1] : "";
}

// Slot s holds the present state and s + 1 the previous one; StateCharges[s] must be set before
// the call. At the first point the charge is copied before integrating, so no change of charge is
// seen, and the current afterwards, once it exists.
double IntegrateJunctionState(const JunctionLoadPlan& plan, int s, double cap, double& current) {
  EngineState& E = gEngine;
  if (plan.firstPoint) E.StateCharges[s + 1] = E.StateCharges[s];
  const double geq = IntegrateState(s, cap);
  current += E.StateCurrents[s];
  if (plan.firstPoint) E.StateCurrents[s + 1] = E.StateCurrents[s];
  return geq;
}

}  // namespace kv
