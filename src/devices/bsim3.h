// The BSIM3 version 3.2 MOSFET (LEVEL 8): the record a LEVEL 8 part gets in
// the MOSFET list, its per-instance block of size- and temperature-dependent
// parameters, and the values of the last evaluation that the AC load, the
// noise sources and the numeric output read.
//
// The device is the published BSIM3v3.2 model between the intrinsic nodes
// G', D', S', B', with series resistances at the four terminals, an RDS shunt
// between D' and S', a multiplier M (W is the total width of M devices) and
// bulk junctions with the emission coefficient N and a transit-time charge.
#pragma once

#include "devices/bsim_common.h"

namespace kv {

// Model slots after the named BSIM3 parameters (BSIM3NModel, shared by BSIM3P).
enum Bsim3DerivedSlot : int {
  Bsim3Type = BSIM3NModel::kNamedCount,  // +1 NMOS, -1 PMOS
  Bsim3Temperature,                 // operating temperature, degrees Celsius
  Bsim3Factor1,                     // sqrt(epsSi / epsOx x TOX)
  Bsim3Cox,                         // oxide capacitance per area
  Bsim3NgateGiven,
  Bsim3Vtm,                         // kT/q at the operating temperature
};
static_assert(Bsim3Vtm < BSIM3NModel::kSlotCount);

// The size-dependent (binned) and temperature-dependent parameters of an
// instance: what the preparation makes of the model card, the instance's
// geometry and the temperature. The loads only read them.
struct Bsim3SizeParams {
  // Binned values the preparation works from.
  double dw = 0, dwc = 0, dl = 0, dlc = 0, vsat = 0, at = 0, nsub = 0, npeak = 0, gamma1 = 0,
         gamma2 = 0, vbx = 0, vbm = 0, xt = 0, drout = 0, dsub = 0, ua1 = 0, prt = 0, pdibl1 = 0,
         pdibl2 = 0, ub1 = 0, uc1 = 0, u0 = 0, ute = 0, rdsw = 0, wr = 0, cf = 0, clc = 0,
         cle = 0;
  // What the evaluation reads.
  double cgbo = 0, cgdo = 0, cgso = 0, vjsm = 0, vjdm = 0, isEvjsm = 0, isEvjdm = 0, k1ox = 0,
         k2ox = 0, alpha0 = 0, alpha1 = 0, beta0 = 0, noff = 0, voffcv = 0, acde = 0, ldeb = 0,
         vfbzb = 0, moin = 0, vbsc = 0, phis3 = 0, xdep0 = 0, sqrtPhi = 0, phi = 0, leff = 0,
         dvt0 = 0, dvt1 = 0, dvt2 = 0, dvt0w = 0, dvt1w = 0, dvt2w = 0, vbi = 0, weff = 0,
         nlx = 0, kt1 = 0, kt1l = 0, kt2 = 0, w0 = 0, eta0 = 0, etab = 0, theta0vb0 = 0,
         vth0 = 0, k1 = 0, k2 = 0, k3 = 0, k3b = 0, nfactor = 0, cdsc = 0, cdscb = 0, cdscd = 0,
         cit = 0, ngate = 0, voff = 0, cdep0 = 0, dwg = 0, dwb = 0, rds0 = 0, prwg = 0,
         prwb = 0, vsattemp = 0, keta = 0, xj = 0, a0 = 0, b0 = 0, b1 = 0, ags = 0, ua = 0,
         ub = 0, uc = 0, u0temp = 0, a1 = 0, a2 = 0, pclm = 0, delta = 0, litl = 0,
         thetaRout = 0, pdiblb = 0, pvag = 0, pscbe1 = 0, pscbe2 = 0, weffCV = 0, leffCV = 0,
         abulkCVfactor = 0, tconst = 0, ckappa = 0, cgdl = 0, cgsl = 0, vfb = 0, vfbcv = 0,
         elm = 0, em = 0, ef = 0, noia = 0, noib = 0, noic = 0;
  int nqsMod = 0;
  bool operator==(const Bsim3SizeParams&) const = default;
};

// The values an instance's loads leave beside the last evaluation (the
// record's `last`): what the AC load, the noise sources and a bypassed load
// read.
struct Bsim3LoadValues {
  double ueff = 0, rds = 0, qbs = 0, qbd = 0;  // qbs, qbd: the junction charges
  double cqgb = 0, cqdb = 0, cqsb = 0, cqbb = 0, gtg = 0, gtd = 0, gts = 0, gtb = 0, gtau = 0;
  double qdef = 0;  // the channel-charge variable of the last load
  // Values of the last evaluation the noise sources read.
  double vgsteff = 0, vdseff = 0, abulkOverVgst2Vtm = 0, abulk = 0;
};

// One evaluation. Voltages are in the NMOS sense; the channel quantities are
// those of the evaluation's frame (source and drain exchanged when mode is
// -1), as the stamps expect.
struct Bsim3Eval : bsim::Capacitances {
  double vbs = 0, vgs = 0, vds = 0;
  double mode = 1.0;
  double cbs = 0, gbs = 0, cbd = 0, gbd = 0;
  double cdrain = 0, gm = 0, gds = 0, gmbs = 0;
  double csub = 0, gbgs = 0, gbds = 0, gbbs = 0;
  double von = 0, vdsat = 0;
  // Intrinsic charges (their capacitances are the base's).
  double qgate = 0, qbulk = 0, qdrn = 0, qinv = 0;
};

// The terms of an evaluation that depend on the body bias alone, each as
// its value and its derivative by Vbs, in two sets, each at the body bias
// `vbs` of the evaluation that left it: an evaluation at the same body bias
// takes them as they are (bsim3_eval.cpp). The temperature update, which
// changes the values they come from, clears `valid`.
struct Bsim3BodyTerms {
  static constexpr int kCount = 12;
  bool valid[2] = {};
  int recent = 0;  // the set the last evaluation used
  double vbs[2] = {};
  double value[2][kCount] = {}, byVbs[2][kCount] = {};
};

// Evaluates the instance; with `charges` also the intrinsic charges.
struct Bsim3Record : MosfetRecord {
  // The parameters the loads read: the instance's own, or those of an
  // instance prepared before it whose parameters are equal (instances of
  // one model and size share one copy, which stays in the processor's
  // caches from one instance to the next).
  const Bsim3SizeParams* size = &own;
  Bsim3LoadValues b3;
  int chargeNode = 0;  // the NQS channel-charge equation (0 without it)
  // The channel-charge equation of NQSMOD = 1 follows the branch equations.
  int NumberBranches(int nextFree) override;
  double czbdswg = 0.0, czbsswg = 0.0;  // gate-edge sidewall capacitances
  double capbdJunction = 0.0, capbsJunction = 0.0;
  double cgdoBias = 0.0, cgsoBias = 0.0;
  double failedIdtot = 0.0;
  Bsim3Eval last;  // the last evaluation, which a bypassed load reuses
  Bsim3BodyTerms body;
  bsim::StampPlan stamps;  // the matrix cells the load writes
  Bsim3SizeParams own;     // prepared for this instance
};

// Evaluates the instance at final voltages; with `charges` also the
// intrinsic charges (bsim3_eval.cpp).
void EvaluateBsim3(Bsim3Record& m, double vbs, double vgs, double vds, bool charges, Bsim3Eval& e);

int Bsim3ModelTemperature(double T);
int Bsim3DeviceTemperature(double T);

// The channel's noise current densities (A^2/Hz) of one instance at
// frequency f and T kelvin, thermal and flicker by NOIMOD (bsim3_noise.cpp);
// the terminal resistances' thermal noise is the caller's.
struct Bsim3Noise {
  double channelThermal = 0.0, flicker = 0.0;
};
Bsim3Noise Bsim3NoiseDensities(const Bsim3Record& m, double f, double kelvin);

}  // namespace kv
