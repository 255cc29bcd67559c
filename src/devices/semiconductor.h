// Conventions every semiconductor family shares: physical constants, the
// guarded exponential, junction limiting voltages, junction-charge constants,
// the SPICE3 junction temperature laws and the condition texts.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace kv {

struct ModelRecord;

constexpr double kBoltzmann = 1.3806226e-23;  // J/K
constexpr double kElectronCharge = 1.6021918e-19;  // C
constexpr double kZeroCelsius = 273.15;

// Every junction or channel exponential takes its argument clamped to
// [-350, 350], so no model can overflow.
inline double GuardedExp(double x) { return std::exp(std::clamp(x, -350.0, 350.0)); }

// Thermal voltage kT/q at a temperature in degrees Celsius.
inline double ThermalVoltageAt(double celsius) {
  return (celsius + kZeroCelsius) * kBoltzmann / kElectronCharge;
}

double CriticalVoltage(double vt, double is);
double FirstNonZero2(double a, double b);
double FirstNonZero3(double a, double b, double c);
double KeepGradingOffOne(double m);
// Resistances become conductances (0 stays 0, meaning absent) unless the
// model's raw values are being kept.
void InvertResistanceParam(int index, double* values);
void InvertParam(int index, double* values);
// The quadratic that continues the depletion charge beyond FC x VJ.
void JunctionChargeConstants(double* values, int cornerSlot, int linearSlot, int quadraticSlot,
                             int constantSlot, double fc, double vj, double m);
// Rescales the corner, quadratic and constant terms after the potential
// changed by the ratio r.
void RescaleChargeConstants(double* values, int cornerSlot, int quadraticSlot, int constantSlot,
                            double r);

// The operating temperature of a model (T_ABS, T_REL_GLOBAL, T_REL_LOCAL of
// an AKO parent, else T). `tMeasuredSlot` is the slot of T_MEASURED; T_ABS,
// T_REL_GLOBAL and T_REL_LOCAL follow it. Writes TNOM into an unset
// T_MEASURED.
double ModelTemperature(ModelRecord* model, int tMeasuredSlot, double T);

struct JunctionTemperature {
  double vt = 0.0;
  double ratio = 1.0;
  double lnRatio = 0.0;
  double dT = 0.0;
  double dT2 = 0.0;
};
// SPICE3 junction law: adjusts one junction's zero-bias capacitance and
// potential in place from the measurement to the device temperature.
JunctionTemperature JunctionTempAdjust(double tMeas, double tDev, int capIndex, int potIndex,
                                       double m, double* values);
double SaturationCurrentFactor(double ratio, double eg, double n, double vt, double xti);

// A pn junction's current i and conductance g at voltage v, with the
// emission voltage nvt and GMIN in parallel; more than five emission
// voltages into reverse bias the exponential is replaced by its linear
// leakage.
inline void JunctionCurrent(double v, double is, double nvt, double gmin, double& i, double& g) {
  if (v > -5.0 * nvt) {
    const double e = GuardedExp(v / nvt);
    i = is * (e - 1.0) + gmin * v;
    g = is * e / nvt + gmin;
  } else {
    g = gmin - is / v;
    i = g * v;
  }
}

// Reserves the cells (row, column) in the order given.
int ReserveMatrixCells(std::initializer_list<std::pair<int, int>> cells);
// A series resistance between a terminal and the internal node behind it:
// the cells (outer, inner), (inner, outer), (outer, outer); the inner
// diagonal belongs to the device's own stamp.
int ReserveSeriesResistance(int outer, int inner);
void StampSeriesResistance(double g);

// The operating condition of a semiconductor device, as the numeric output
// and the schematic show it (ConditionText).
enum class Condition : int {
  None = 0, Saturated = 1, On = 2, Off = 3, Hot = 4, Zener = 5, Linear = 6, Weak = 7,
  // The BSIM1/BSIM2 charge model's regions below threshold (no display text).
  WeakInversion = 9, Accumulation = 10
};

// Condition texts shown by the numeric output and the schematic.
const char* ConditionText(int code);
inline const char* ConditionText(Condition c) { return ConditionText(static_cast<int>(c)); }

}  // namespace kv
