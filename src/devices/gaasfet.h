// The GaAs MESFET (GASFET): LEVEL 1 the Curtice quadratic model with tanh
// saturation and depletion gate charges, LEVEL 2 the Statz model with its
// polynomial saturation, LEVEL 3 (and any other) the TOM model with power-law
// current and feedback; levels 2 and 3 use the Statz gate charge. Gate,
// drain and source may each have a series resistance.
#pragma once

#include "devices/semiconductor.h"
#include "engine/device_lists.h"
#include "generated/model_slots.h"

namespace kv {

struct ModelRecord;

// GASFET model slots: the named parameters are GASFETModel's (generated from
// the model-type table); the temperature passes derive these after them.
enum GaasfetDerivedSlot : int {
  GaasTemperature = GASFETModel::kNamedCount, GaasVt,
  // The quadratic that continues the level-1 depletion charges beyond
  // FC x VBI (the corner voltage replaces FC in its own slot).
  GaasLinear, GaasQuadratic, GaasConstant,
  GaasVcrit,
};
static_assert(GaasVcrit < GASFETModel::kSlotCount);

struct GaasfetRecord : DeviceRecord {
  ModelRecord* model = nullptr;
  int gateNode = 0, drainNode = 0, sourceNode = 0;
  int gatePrimeNode = 0, drainPrimeNode = 0, sourcePrimeNode = 0;  // behind RG, RD, RS
  double type = 1.0;  // n-channel only
  double area = 1.0;
  int off = 0;
  double icVds = 0.0, icVgs = 0.0;
  double vgd = 0.0, vgs = 0.0;
  double cd = 0.0;  // drain current less the gate-drain current, plus the drain-source charge's
  double cg = 0.0;  // total gate current
  double cgs = 0.0, cgd = 0.0;
  // Terminal currents; each is followed by the imaginary part an AC
  // solution gives it.
  double idOut = 0.0, idOutImag = 0.0;
  double igOut = 0.0, igOutImag = 0.0;
  double isOut = 0.0, isOutImag = 0.0;
  double idOut2 = 0.0;
  double ggd = 0.0, ggs = 0.0, gds = 0.0, gm = 0.0;
  double capgs = 0.0, capgd = 0.0, capds = 0.0;
  Condition condition = Condition::None;
  double powerDissipated = 0.0, powerStored = 0.0;

  void ResetRunState() override {
    idOut = idOutImag = igOut = igOutImag = isOut = isOutImag = idOut2 = 0.0;
  }
};

// The drain current of each level at (vgs, vgd): the current, its
// derivatives by vgs (gm) and by vds (gds), and the region.
struct GaasfetChannel {
  double cdrain = 0.0, gm = 0.0, gds = 0.0;
  Condition condition = Condition::Off;
};
GaasfetChannel GaasfetDrainCurrent(int level, const double* model, double beta, double vgs,
                                   double vgd);

// The Statz gate charge and its two capacitances at (vgs, vgd); cgs and cgd
// are the zero-bias capacitances of the device.
struct GaasfetGateChargeValues {
  double charge = 0.0, capgs = 0.0, capgd = 0.0;
};
GaasfetGateChargeValues GaasfetGateCharge(double vgs, double vgd, const double* model, double cgs,
                                          double cgd);

}  // namespace kv
