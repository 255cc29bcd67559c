// The BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) MOSFETs: the record such a part
// gets in the MOSFET list, its size-dependent parameters (each binned as
// P0 + PL / Leff + PW / Weff with the lengths in micrometres), and the two
// evaluations that give the drain current, its derivatives and the
// intrinsic charges at one bias point.
//
// One load serves both levels (bsim12.cpp): series resistances at the four
// terminals, an RDS shunt, bulk junctions with depletion and transit-time
// charges, constant overlap capacitances.
#pragma once

#include "devices/bsim_common.h"

namespace kv {

// Model slots after the named parameters of each table.
enum Bsim1DerivedSlot : int {
  Bsim1Type = BSIM1Model::kNamedCount,  // +1 NMOS, -1 PMOS (written by the circuit build)
  Bsim1Temperature,                     // operating temperature, degrees Celsius
};
static_assert(Bsim1Temperature < BSIM1Model::kSlotCount);
enum Bsim2DerivedSlot : int {
  Bsim2MaxVds = BSIM2Model::kNamedCount,  // 2 VDD: drain voltages above it count as it
  Bsim2MaxVgs,                            // 2 VGG
  Bsim2MinVbs,                            // 2 VBB (VBB not given: -5 V)
  Bsim2Vt,                                // kT/q at the operating temperature
  Bsim2Type,                              // +1 NMOS, -1 PMOS (written by the circuit build)
  Bsim2Temperature,                       // operating temperature, degrees Celsius
};
static_assert(Bsim2Temperature < BSIM2Model::kSlotCount);

// The size-dependent BSIM1 parameters of one instance; the five mobility
// terms are already multiplied by COX Weff / Leff.
struct Bsim1Params {
  double vfb = 0, phi = 0, k1 = 0, k2 = 0, ugs0 = 0, ugsB = 0, uds0 = 0, eta0 = 0, etaB = 0,
         udsB = 0, udsD = 0, etaD = 0, betaZero = 0, betaZeroB = 0, betaVdd = 0, betaVddB = 0,
         betaVddD = 0, n0 = 0, nB = 0, nD = 0;
};

// The size-dependent BSIM2 parameters of one instance.
struct Bsim2Params {
  double vfb = 0, phi = 0, k1 = 0, k2 = 0, eta0 = 0, etaB = 0, beta0 = 0, beta0B = 0,
         betas0 = 0, betasB = 0, beta20 = 0, beta2B = 0, beta2G = 0, beta30 = 0, beta3B = 0,
         beta3G = 0, beta40 = 0, beta4B = 0, beta4G = 0, ua0 = 0, uaB = 0, ub0 = 0, ubB = 0,
         u10 = 0, u1B = 0, u1D = 0, n0 = 0, nB = 0, nD = 0, vof0 = 0, vofB = 0, vofD = 0,
         ai0 = 0, aiB = 0, bi0 = 0, biB = 0, vghigh = 0, vglow = 0, sqrtPhi = 0, phis3 = 0,
         coxWL = 0, oneThirdCoxWL = 0, twoThirdsCoxWL = 0, arg = 0;
};

// What an evaluation gives, in its own frame (drain and source as it was
// called): the drain current and its derivatives, the gate, bulk and drain
// charges with their capacitances, threshold and saturation voltage.
struct Bsim12Eval : bsim::Capacitances {
  double cdrain = 0, gm = 0, gds = 0, gmbs = 0;
  double qg = 0, qb = 0, qd = 0;
  double von = 0, vdsat = 0;
};

struct Bsim12Record : MosfetRecord {
  // The capacitances of the last evaluating load in the device's frame
  // (the AC stamps read them), and their copy at the last accepted point.
  bsim::Capacitances caps, capsAccepted;
  // cd, cbs, cbd, gm, gds, gmbs, gbd, gbs at the last accepted point.
  double savedDc[8] = {};
  Bsim1Params b1;
  Bsim2Params b2;
  bsim::StampPlan stamps;  // the matrix cells the load writes
};

// The evaluations at polarity-free voltages with vds >= 0; with `charges`
// also the intrinsic charges. Both write the record's condition.
void Bsim1Evaluate(Bsim12Record& m, const double* modelValues, double vds, double vbs, double vgs,
                   bool charges, Bsim12Eval& out);
void Bsim2Evaluate(Bsim12Record& m, const double* modelValues, double vds, double vbs, double vgs,
                   bool charges, Bsim12Eval& out);

// Preparation before a run (bsim12_temperature.cpp): the model pass and the
// instance pass at T degrees Celsius (0 or 15055).
int Bsim12ModelTemperature(double T);
int Bsim12DeviceTemperature(double T);

}  // namespace kv
