// The GaAs MESFET (GASFET): LEVEL 1 the Curtice quadratic model with tanh
// saturation and depletion gate charges, LEVEL 2 the Statz model with its
// polynomial saturation, LEVEL 3 (and any other) the TOM model with power-law
// current and feedback; levels 2 and 3 use the Statz gate charge. Gate,
// drain and source may each have a series resistance.
#pragma once

#include "devices/gate_junction_fet.h"
#include "generated/model_slots.h"

namespace kv {

// GASFET model slots: the named parameters are GASFETModel's (generated
// from the model-type table); the temperature passes derive the
// GateJunctionDerivedSlot values after them.
static_assert(GASFETModel::kNamedCount + kGateJunctionDerivedCount <= GASFETModel::kSlotCount);

// n-channel only (type +1).
struct GaasfetRecord : GateJunctionFetRecord {
  int gatePrimeNode = 0;  // behind RG
  double capds = 0.0;
  // The gate voltages the device had at the last accepted point, where the
  // Statz gate charge's step starts.
  double acceptedVgs = 0.0, acceptedVgd = 0.0;
};

// The drain current of each level at (vgs, vgd).
FetChannelCurrent GaasfetDrainCurrent(int level, const double* model, double beta, double vgs,
                                      double vgd);

// The Statz gate charge and its two capacitances at (vgs, vgd); cgs and cgd
// are the zero-bias capacitances of the device.
struct GaasfetGateChargeValues {
  double charge = 0.0, capgs = 0.0, capgd = 0.0;
};
GaasfetGateChargeValues GaasfetGateCharge(double vgs, double vgd, const double* model, double cgs,
                                          double cgd);

}  // namespace kv
