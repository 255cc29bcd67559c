/*
 * Simulates bipolar transistors with the Gummel-Poon model and hands the engine the functions for
 * it through kBjtFamily. The temperature functions turn the model's parameters, in place, into
 * working values such as reciprocals and conductances, and derive the area-scaled values of each
 * device. LoadBjts linearises a device about its present voltages, stamps the matrix and saves the
 * point in the record, where the next iteration and LoadAcBjts find it. SetupBjtMatrix and
 * LoadBjts must visit the same cells in the same order, because a stamp goes to the next reserved
 * cell. Inside the model, quantities have NPN polarity; `type` converts them on the way in and
 * out.
 */
#include "devices/bjt.h"

#include <algorithm>
#include <cmath>

#include "devices/junction_load.h"
#include "devices/semiconductor.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

bool BjtRecord::Lateral() const { return modelRow == ModelLPNP; }

namespace {

constexpr int kBjtModelRows[] = {ModelNPN, ModelPNP, ModelLPNP};

// The five states of a BJT, relative to its first.
enum BjtState : int { StateQbe = 0, StateQbc = 4, StateQcs = 8, StateQbx = 12, StateCexbc = 16 };

// Series resistances are present exactly when the builder put the terminal
// behind an internal node; the cells depend on that, never on values.
bool HasEmitterResistance(const BjtRecord* q) { return q->emitPrimeNode != q->emitNode; }
bool HasCollectorResistance(const BjtRecord* q) { return q->colPrimeNode != q->colNode; }
// Where the substrate junction sits: the internal collector of a vertical
// transistor, the internal base of a lateral one.
int SubstrateConnection(const BjtRecord* q) {
  return q->Lateral() ? q->basePrimeNode : q->colPrimeNode;
}

// The conductance between a terminal and the node the build put behind it
// for its series resistance: none when the build put none (the resistance
// was zero then), the largest when the resistance is zero now. A DC sweep of
// the model's resistance changes it after the build.
double SeriesConductance(bool nodeBuilt, double g, double maxG) {
  if (!nodeBuilt) return 0.0;
  return g != 0.0 ? g : maxG;
}

// The order of reservation is a contract with the stamps of LoadBjts: (b, b), the optional cells
// of the emitter and collector resistances, then 16 fixed cells. A change here needs the same
// change there. The first error ends the set-up.
int SetupBjtMatrix() {
  for (auto* r = DeviceListTable[BjtList].head; r; r = r->next) {
    auto* q = static_cast<BjtRecord*>(r);
    const int b = q->baseNode, c = q->colNode, e = q->emitNode;
    const int bp = q->basePrimeNode, cp = q->colPrimeNode, ep = q->emitPrimeNode;
    const int sub = q->substNode, sc = SubstrateConnection(q);
    int error = ReserveMatrixElement(b, b);
    if (!error && HasEmitterResistance(q)) error = ReserveMatrixCells({{e, e}, {e, ep}, {ep, e}});
    if (!error && HasCollectorResistance(q)) error = ReserveSeriesResistance(c, cp);
    if (!error)
      error = ReserveMatrixCells({{cp, cp}, {bp, bp}, {ep, ep}, {b, bp}, {cp, bp}, {cp, ep}, {bp, b},
                            {bp, cp}, {bp, ep}, {ep, cp}, {ep, bp}, {sub, sub}, {sc, sub},
                            {sub, sc}, {b, cp}, {cp, b}});
    if (error) return error;
  }
  return 0;
}

// Values of one evaluation that the later steps of the load share.
struct BjtPoint {
  // Junction voltages, positive in forward direction: internal base to internal emitter, internal
  // base to internal collector, external base to internal collector, and substrate to its
  // connection.
  double vbe = 0, vbc = 0, vbx = 0, vsub = 0;
  // Collector, base and substrate currents; gsub is the substrate diode's conductance without its
  // capacitance.
  double cc = 0, cb = 0, csub = 0, gsub = 0;
  // Slopes of the linearised currents. gpi and gmu are those of the base current by vbe and vbc,
  // gm + go is that of the collector current by vbe, gx belongs to the base resistance, and geqcb
  // is the effect of vbc on the base-emitter charge. gccs and geqbx belong to the substrate and
  // the outer base-collector junction.
  double gpi = 0, gmu = 0, gm = 0, go = 0, gx = 0, geqcb = 0, gccs = 0, geqbx = 0;
  // For the power: the transport current, the BC and BE base currents.
  double transport = 0, baseBC = 0, baseBE = 0;
};

// The transit-time charge modulation, the depletion charges and their
// integration (the reactive part of the load).
void BjtCharges(BjtRecord* q, const double* m, const JunctionLoadPlan& plan, int s, double cbe,
                double gbe, double cbc, double gbc, double qb, double dqbdve, double dqbdvc,
                BjtPoint& p) {
  EngineState& E = gEngine;
  const double area = q->area;
  const double tf = m[BJTModel::TF];
  double geqcb = 0.0;
  // The forward transit charge depends on bias in forward direction only; otherwise cbe and gbe go
  // on unchanged. They are this function's own copies, so the caller's currents are not affected.
  if (tf != 0.0 && p.vbe > 0.0) {
    double f1 = 0.0, f2 = 0.0, f3 = 0.0;
    if (m[BJTModel::XTF] != 0.0) {
      f1 = m[BJTModel::XTF];
      // VTF already holds 1 / (1.44 VTF) here, so it multiplies. A zero means it was not given and
      // drops the factor.
      if (m[BJTModel::VTF] != 0.0) f1 *= GuardedExp(p.vbc * m[BJTModel::VTF]);
      f2 = f1;
      const double itf = m[BJTModel::ITF] * area;
      if (itf != 0.0) {
        const double t = cbe / (cbe + itf);
        f1 *= t * t;
        // Follows from differentiating cbe * f1 by cbe, where f1 goes with t squared. At cbe =
        // itf, t is 0.5, f1 shrinks to a quarter and f2 is twice that f1.
        f2 = f1 * (3.0 - 2.0 * t);
      }
      // The derivative of cbe * f1 by vbc, which enters f1 through the exponential.
      f3 = cbe * f1 * m[BJTModel::VTF];
    }
    // cbe is divided by qb first, and the next two lines rely on that: with the quotient already
    // in cbe, the quotient rule needs a single further division by qb.
    cbe = cbe * (1.0 + f1) / qb;
    gbe = (gbe * (1.0 + f2) - cbe * dqbdve) / qb;
    geqcb = tf * (f3 - cbe * dqbdvc) / qb;
  }
  double capcs = 0.0;
  const double czcs = m[BJTModel::CJS] * area;
  if (czcs > 0.0) {
    const double vjs = m[BJTModel::VJS], mjs = m[BJTModel::MJS];
    // In forward direction the capacitance rises along a straight line, which avoids the pole of
    // the power law at vjs. Both branches give charge 0 and capacitance czcs at vsub = 0, so they
    // join smoothly.
    if (p.vsub >= 0.0) {
      E.StateCharges[s + StateQcs] = p.vsub * czcs * (1.0 + mjs * p.vsub / (2.0 * vjs));
      capcs = czcs * (1.0 + mjs * p.vsub / vjs);
    } else {
      const double arg = 1.0 - p.vsub / vjs;
      // The two shortcuts save a pow. With vjs 0.75, mjs 0.5 and vsub -2.25, arg is 4 and the
      // capacitance is half of czcs.
      const double sarg = mjs == 0.5 ? 1.0 / std::sqrt(arg) : (mjs == 0.0 ? 1.0 : std::pow(arg, -mjs));
      E.StateCharges[s + StateQcs] = vjs * czcs * (1.0 - arg * sarg) / (1.0 - mjs);
      capcs = sarg * czcs;
    }
  }
  double capbe = 0.0, capbc = 0.0, capbx = 0.0;
  // XCJC divides the base-collector capacitance between the internal and the external base: with
  // CJC 2 pF and XCJC 0.9, 1.8 pF go to vbc and 0.2 pF to vbx. The outer part has no transit-time
  // charge.
  const double cjc = m[BJTModel::CJC] * area;
  ComputeJunctionCharge(m, BJTModel::FC, BjtBELinear, s + StateQbe, p.vbe, m[BJTModel::VJE],
                        m[BJTModel::MJE], tf, cbe, m[BJTModel::CJE] * area, gbe, capbe, false);
  ComputeJunctionCharge(m, BjtBCCorner, BjtBCLinear, s + StateQbc, p.vbc, m[BJTModel::VJC],
                        m[BJTModel::MJC], m[BJTModel::TR], cbc, cjc * m[BJTModel::XCJC], gbc, capbc,
                        false);
  ComputeJunctionCharge(m, BjtBCCorner, BjtBCLinear, s + StateQbx, p.vbx, m[BJTModel::VJC],
                        m[BJTModel::MJC], 0.0, 0.0, cjc * (1.0 - m[BJTModel::XCJC]), 0.0, capbx,
                        false);
  // The single load of a transient that starts from initial conditions
  // only sets the charges.
  if (plan.tranIcLoad) return;
  // Kept for the AC load, which multiplies the capacitances by omega.
  q->capbe = capbe;
  q->capbc = capbc;
  q->capcs = capcs;
  q->capbx = capbx;
  // Without integration geqcb stays a capacitance, the form BjtAcEntries expects; a transient step
  // turns it into a conductance with Ag0.
  p.geqcb = geqcb;
  if (plan.integrate) {
    p.gpi += IntegrateJunctionState(plan, s + StateQbe, capbe, p.cb);
    p.geqcb = geqcb * E.Ag0;
    // The current of this capacitance enters at the base and leaves at the collector, so it is
    // taken separately, added to cb and subtracted from cc.
    double cqbc = 0.0;
    p.gmu += IntegrateJunctionState(plan, s + StateQbc, capbc, cqbc);
    p.cb += cqbc;
    p.cc -= cqbc;
    p.gccs = IntegrateJunctionState(plan, s + StateQcs, capcs, p.csub);
    // Not used further here: LoadBjts takes this current from StateCurrents at StateQbx.
    double cqbx = 0.0;
    p.geqbx = IntegrateJunctionState(plan, s + StateQbx, capbx, cqbx);
  }
}

// Handles one device per pass: choose the junction voltages, then either reuse the saved point or
// evaluate the model anew, and finally stamp. The stamps also run for a bypassed device, since the
// cell sequence must not skip.
int LoadBjts() {
  EngineState& E = gEngine;
  const double gmin = gSimOptions.GMIN;
  const double* x = E.Solution.data();
  double* cs = E.StateCurrents.data();
  int s = FirstStateOf(SlotBjts);
  // A device has five states of four slots, hence the step of 20. It must advance for each device
  // to stay in line with the state arrays.
  for (auto* r = DeviceListTable[BjtList].head; r; r = r->next, s += 20) {
    auto* q = static_cast<BjtRecord*>(r);
    const double* m = q->model->values.data();
    const double type = q->type;
    const bool lateral = q->Lateral();
    const int b = q->baseNode, bp = q->basePrimeNode, cp = q->colPrimeNode, ep = q->emitPrimeNode;
    const int sub = q->substNode, sc = SubstrateConnection(q);
    // The substrate junction of a vertical transistor follows the transistor's polarity; that of a
    // lateral one has a fixed sign.
    const double subSign = lateral ? 1.0 : type;
    const JunctionLoadPlan plan = PlanJunctionLoad(q->off != 0);

    BjtPoint p;
    // Branch voltages by iteration mode. The base-emitter junction starts at
    // its critical voltage, the others at 0.
    p.vbe = JunctionVoltage(plan, bp, ep, type, type * q->icVbe, q->vcritBE, q->vbe);
    const double vsubNow = subSign * (x[sub] - x[sc]);
    const double vbxNow = type * (x[b] - x[cp]);
    switch (plan.mode) {
      case IterMode::InitJunction:
        // Uses vbc = vbe - vce: with type 1, vbe 0.7 and an initial vce of 5, vbc starts at -4.3.
        p.vbc = plan.tranIcLoad ? p.vbe - type * q->icVce : 0.0;
        p.vbx = p.vbc;
        break;
      case IterMode::SmallSignal:
        p.vbc = q->vbc;
        p.vsub = q->vsub;
        p.vbx = vbxNow;
        break;
      case IterMode::FirstTranPoint:
        p.vbc = q->vbc;
        p.vsub = q->vsub;
        // The record does not keep vbx, so the previous value is rebuilt from the initial
        // conditions or from the previous solution.
        p.vbx = E.AnalysisKind == AnalysisKind::Transient && E.UseInitialConditions
                    ? type * (q->icVbe - q->icVce)
                    : type * (E.PrevSolution[b] - E.PrevSolution[cp]);
        break;
      case IterMode::Predict: {
        // The extrinsic and substrate junctions are predicted with the
        // others: a time point may be accepted after the predictor's solve,
        // and no current test covers the extrinsic charge, so charging it at
        // the old voltage would leave its error in the answer.
        p.vbc = PredictVoltage(bp, cp, type, q->vbc);
        p.vsub = PredictVoltage(sub, sc, subSign, q->vsub);
        // A local takes the place of the last voltage, because the record has no field for vbx.
        double lastVbx = 0.0;
        p.vbx = PredictVoltage(b, cp, type, lastVbx);
        break;
      }
      case IterMode::InitFix:
        if (q->off) break;  // held at zero
        [[fallthrough]];
      case IterMode::Normal:
        p.vbc = type * (x[bp] - x[cp]);
        p.vsub = vsubNow;
        p.vbx = vbxNow;
        break;
    }

    bool bypassed = false;
    int limited = kStartsLimited;
    double cchat = 0.0, cbhat = 0.0, csubhat = 0.0;
    if (plan.bypassAndLimit) {
      const double dvbe = p.vbe - q->vbe, dvbc = p.vbc - q->vbc;
      // Extends the last currents along their slopes to the new voltages. These estimates serve
      // twice: for the bypass test and, after a full evaluation, for the convergence check.
      csubhat = q->csub + q->gccs * (p.vsub - q->vsub);
      cchat = q->cc + (q->gm + q->go) * dvbe - (q->go + q->gmu) * dvbc;
      cbhat = q->cb + q->gpi * dvbe + q->gmu * dvbc;
      // When three voltages and three currents have barely moved, the exponentials are skipped and
      // the complete saved linearisation is used. Voltages, currents and slopes have to come from
      // the same point, or the right-hand side would not match the matrix.
      if (E.BypassEnabled && BypassTest()
                                 .Voltage(p.vbe, q->vbe)
                                 .Voltage(p.vbc, q->vbc)
                                 .Voltage(p.vsub, q->vsub)
                                 .Current(cchat, q->cc)
                                 .Current(cbhat, q->cb)
                                 .Current(csubhat, q->csub)
                                 .Holds()) {
        bypassed = true;
        p.vbe = q->vbe;
        p.vbc = q->vbc;
        p.vsub = q->vsub;
        p.cc = q->cc;
        p.cb = q->cb;
        p.csub = q->csub;
        p.gsub = q->gsub;
        p.gpi = q->gpi;
        p.gmu = q->gmu;
        p.gm = q->gm;
        p.go = q->go;
        p.gx = q->gx;
        p.geqcb = q->geqcb;
        p.gccs = q->gccs;
        p.geqbx = q->geqbx;
      } else {
        // Holds back large steps of a junction voltage between iterations, as the exponential
        // would overshoot. The result is passed to the convergence check.
        limited = LimitJunction(p.vbe, q->vbe, q->vtn, q->vcritBE);
        limited |= LimitJunction(p.vbc, q->vbc, q->vtr, q->vcritBC);
        if (q->iss != 0.0) limited |= LimitJunction(p.vsub, q->vsub, q->vts, q->vsubCrit);
      }
    }

    if (!bypassed) {
      // Junction currents: ideal diodes plus the non-ideal leakage terms.
      double cbe, gbe, cben, gben, cbc, gbc, cbcn, gbcn;
      // Above five thermal voltages in reverse the full exponential is used, below it the limit
      // value -csat plus the gmin term. At the boundary the dropped term is exp(-5), about 0.7 %
      // of csat.
      if (p.vbe > q->vbeOffLimit) {
        const double e = GuardedExp(p.vbe / q->vtn);
        cbe = q->csat * (e - 1.0) + gmin * p.vbe;
        gbe = q->csat * e / q->vtn + gmin;
        if (q->c2 != 0.0) {
          const double en = GuardedExp(p.vbe / q->vte);
          cben = q->c2 * (en - 1.0);
          gben = q->c2 * en / q->vte;
        } else {
          cben = gben = 0.0;
        }
      } else {
        // gbe is the slope of a line through the origin, not the tangent, so gbe * vbe gives the
        // current exactly. vbe is below -5 vtn here, so the division is by a nonzero number.
        gbe = gmin - q->csat / p.vbe;
        cbe = gbe * p.vbe;
        gben = -q->c2 / p.vbe;
        cben = gben * p.vbe;
      }
      if (p.vbc > q->vbcOffLimit) {
        const double e = GuardedExp(p.vbc / q->vtr);
        cbc = q->csat * (e - 1.0) + gmin * p.vbc;
        gbc = q->csat * e / q->vtr + gmin;
        if (q->c4 != 0.0) {
          const double en = GuardedExp(p.vbc / q->vtc);
          cbcn = q->c4 * (en - 1.0);
          gbcn = q->c4 * en / q->vtc;
        } else {
          cbcn = gbcn = 0.0;
        }
      } else {
        gbc = gmin - q->csat / p.vbc;
        cbc = gbc * p.vbc;
        gbcn = -q->c4 / p.vbc;
        cbcn = gbcn * p.vbc;
      }
      double isub = 0.0;
      // Without a substrate saturation current both isub and gsub stay 0.
      if (q->iss != 0.0) JunctionCurrent(p.vsub, q->iss, q->vts, gmin, isub, p.gsub);

      // Base charge: Early effect and high injection.
      const double invVaf = m[BJTModel::VAF], invVar = m[BJTModel::VAR];
      // VAF and VAR hold reciprocals since BjtModelTemperature, and 0 drops the term. With VAF 100
      // and vbc -10, q1 is 1 / 1.1, so the transport current rises by 10 %.
      const double q1 = 1.0 / (1.0 - invVaf * p.vbc - invVar * p.vbe);
      double qb, dqbdve, dqbdvc;
      if (q->oik != 0.0 || q->oikr != 0.0) {
        // Clamped because a negative value has no real root. With NK 0.5 and oik * cbe = 2, arg is
        // 9, its root 3 and qb twice q1.
        const double arg = std::max(0.0, 1.0 + 4.0 * (q->oik * cbe + q->oikr * cbc));
        const double nk = m[BJTModel::NK];
        double sq = 1.0;
        if (arg != 0.0) sq = nk == 0.5 ? std::sqrt(arg) : std::pow(arg, nk);
        qb = q1 * (1.0 + sq) / 2.0;
        // d(arg^NK)/d(arg) x 2 = 2 NK arg^NK / arg (1/sqrt(arg) for NK = 0.5).
        const double slope = arg != 0.0 ? 2.0 * nk * sq / arg : 0.0;
        // Product rule on q1 * (1 + sq) / 2: the first term comes from q1, the second from the
        // high-injection root.
        dqbdve = q1 * (qb * invVar + q->oik * gbe * slope);
        dqbdvc = q1 * (qb * invVaf + q->oikr * gbc * slope);
      } else {
        qb = q1;
        dqbdve = q1 * q1 * invVar;
        dqbdvc = q1 * q1 * invVaf;
      }

      // Excess phase (Weil's second-order delay of the forward current),
      // only between transient time points.
      const double td = m[BJTModel::PTF];
      // The values without delay: no share from earlier points and the full present current.
      double cc0 = 0.0, cex = cbe, gex = gbe;
      if (E.RunPhase == RunPhase::TimePoints && td != 0.0) {
        // Blends the present forward current with those of the two points before. For a step equal
        // to td, a is 1, a1 and a2 are 3, denom is 7 and the present current counts for 3/7. A
        // steady current passes unchanged, as the shares add up to 1.
        const double a = E.TimeStep / td;
        const double a2 = 3.0 * a;
        const double a1 = a2 * a;
        const double denom = 1.0 + a1 + a2;
        const double a3 = a1 / denom;
        double* ex = cs + s + StateCexbc;
        // At the first point there is no history, so the current is taken to have been steady
        // before it.
        if (plan.firstPoint) ex[1] = ex[2] = cbe / qb;
        cc0 = ((a2 + E.StepRatioPlusOne) * ex[1] - E.StepRatio * ex[2]) / denom;
        cex = cbe * a3;
        gex = gbe * a3;
        ex[0] = cc0 + cex / qb;
      }

      // The transport current divided by the base charge, less the two base-collector diode
      // currents, which leave through the base.
      p.cc = cc0 + (cex - cbc) / qb - cbc / m[BJTModel::BR] - cbcn;
      p.cb = cbe / m[BJTModel::BF] + cben + cbc / m[BJTModel::BR] + cbcn;
      // Uses the undelayed cbe, unlike cc; the power calculation below needs it.
      p.transport = (cbe - cbc) / qb;
      p.baseBC = cbc / m[BJTModel::BR] + cbcn;
      p.baseBE = cbe / m[BJTModel::BF] + cben;

      // Base resistance, falling with the base current when IRB is given.
      const double rbpr = std::min(m[BJTModel::RBM], m[BJTModel::RB]) / q->area;
      const double rbpi = m[BJTModel::RB] / q->area - rbpr;
      // gx is a resistance down to the inversion below. Without IRB the variable part falls with
      // the base charge.
      double gx = rbpr + rbpi / qb;
      if (q->baseKnee != 0.0) {
        // The floor keeps the square root and the division defined for a zero or negative base
        // current. For small u, z tends to 0 and the factor 3 (t - z) / (z t t) to 1, which gives
        // the full RB; as u grows the factor falls towards 0.
        const double u = std::max(p.cb / q->baseKnee, 1e-9);
        const double z = (std::sqrt(1.0 + 14.59025 * u) - 1.0) * 0.4112349385203767 / std::sqrt(u);
        const double t = std::tan(z);
        gx = rbpr + 3.0 * rbpi * (t - z) / (z * t * t);
      }
      // A zero resistance gives no conductance when base and internal base are one node, and the
      // largest one when the build has put a node between them.
      p.gx = gx != 0.0 ? 1.0 / gx : SeriesConductance(bp != b, 0.0, E.MaxConductance);
      p.gpi = gbe / m[BJTModel::BF] + gben;
      p.gmu = gbc / m[BJTModel::BR] + gbcn;
      // go is the negative slope of (cex - cbc) / qb by vbc. gm is the slope by vbe less go, so go
      // must be computed first.
      p.go = (gbc + (cex - cbc) * dqbdvc / qb) / qb;
      p.gm = (gex - (cex - cbc) * dqbdve / qb) / qb - p.go;

      p.csub = isub;
      // Has to follow the currents and conductances above, since it adds the capacitive parts to
      // them, and to precede the check and the saving, which want the sums.
      if (plan.charges) BjtCharges(q, m, plan, s, cbe, gbe, cbc, gbc, qb, dqbdve, dqbdvc, p);
      p.gccs += p.gsub;  // the substrate diode beside its capacitance

      ConvergenceCheck check(plan, q, limited, FailureKind::BjtJunction);
      check.Current(p.cc, cchat, FailureKind::BjtCollectorCurrent);
      check.Current(p.cb, cbhat, FailureKind::BjtBaseCurrent);
      check.Current(p.csub, csubhat, FailureKind::BjtSubstrateCurrent);

      // The saved point is the reference for the next iteration's bypass, extrapolation and
      // limiting, and the operating point of the AC load.
      q->vbe = p.vbe;
      q->vbc = p.vbc;
      q->vsub = p.vsub;
      q->csub = p.csub;
      q->gsub = p.gsub;
      q->cc = p.cc;
      q->cb = p.cb;
      q->gpi = p.gpi;
      q->gmu = p.gmu;
      q->gm = p.gm;
      q->go = p.go;
      q->gx = p.gx;
      q->geqcb = p.geqcb;
      q->gccs = p.gccs;
      q->geqbx = p.geqbx;
    }

    const double cqbx = cs[s + StateQbx];
    if (!bypassed && plan.storeOutputs && q->variableFlags) {
      // The extrinsic capacitance carries current from the base terminal to the internal
      // collector. The substrate current returns through the collector of a vertical transistor,
      // but through the base of a lateral one.
      if (lateral) {
        q->icOut = type * (p.cc - cqbx);
        q->ibOut = type * (p.cb + cqbx + p.csub);
        q->isOut = p.csub;
      } else {
        q->icOut = type * (p.cc - p.csub - cqbx);
        q->ibOut = type * (p.cb + cqbx);
        q->isOut = type * p.csub;
      }
      // The four terminal currents, counted into the device, add up to zero.
      q->ieOut = -q->icOut - q->ibOut - q->isOut;
    }

    // Right-hand side of the Newton companion.
    const double gm = p.gm, go = p.go, gpi = p.gpi, gmu = p.gmu, gx = p.gx;
    const double geqcb = p.geqcb, geqbx = p.geqbx, gccs = p.gccs;
    // Each source is the current less slope times voltage, the part the matrix does not supply: 1
    // mA at 0.7 V with a slope of 0.04 S leaves -27 mA. gmu does not appear because its shares in
    // cc and cb cancel.
    const double ceqbe =
        type * (p.cc + p.cb - p.vbe * (gm + go + gpi) + p.vbc * (go - geqcb));
    const double ceqbc = type * (-p.cc + p.vbe * (gm + go) - p.vbc * (gmu + go));
    const double ceqbx = type * (cqbx - p.vbx * geqbx);
    const double ceqcs = subSign * (p.csub - gccs * p.vsub);
    double* rhs = E.RightHandSide.data();
    // What is taken from one node is given to another, so the entries of a device sum to zero.
    rhs[b] -= ceqbx;
    rhs[cp] += ceqbx + ceqbc;
    rhs[bp] -= ceqbe + ceqbc;
    rhs[sc] += ceqcs;
    rhs[sub] -= ceqcs;
    rhs[ep] += ceqbe;

    // Stamps, in the order of the set-up.
    StampNextCell(gx + geqbx);
    // The same tests as in SetupBjtMatrix decide this; a differing one would shift the later
    // stamps into wrong cells. The share of gepr at the internal emitter itself is part of that
    // node's diagonal stamp below.
    if (HasEmitterResistance(q)) {
      StampNextCell(q->gepr);
      StampNextCell(-q->gepr);
      StampNextCell(-q->gepr);
    }
    if (HasCollectorResistance(q)) StampSeriesResistance(q->gcpr);
    // gccs joins the diagonal of the node the substrate connects to, the collector or, for a
    // lateral transistor, the base. Together with the resistance stamps, the entries of a row or a
    // column cancel to zero, which is a useful check after a change.
    StampNextCell(gmu + go + geqbx + q->gcpr + (lateral ? 0.0 : gccs));
    StampNextCell(gx + gmu + gpi + geqcb + (lateral ? gccs : 0.0));
    StampNextCell(go + gm + gpi + q->gepr);
    StampNextCell(-gx);
    StampNextCell(gm - gmu);
    StampNextCell(-(gm + go));
    StampNextCell(-gx);
    StampNextCell(-(gmu + geqcb));
    StampNextCell(-gpi);
    StampNextCell(geqcb - go);
    StampNextCell(-(gpi + gm + geqcb));
    StampNextCell(gccs);
    StampNextCell(-gccs);
    StampNextCell(-gccs);
    StampNextCell(-geqbx);
    StampNextCell(-geqbx);

    if (q->powerFlags) {
      if (!bypassed) {
        // vbe - vbc is vce, so the first term is the power of the transport current. The series
        // resistances, held as conductances, add I * I / G.
        double pd = (p.vbe - p.vbc) * p.transport + p.vbc * p.baseBC + p.vbe * p.baseBE;
        if (q->gcpr != 0.0) pd += q->icOut * q->icOut / q->gcpr;
        if (q->gepr != 0.0) pd += q->ieOut * q->ieOut / q->gepr;
        if (gx != 0.0) pd += q->ibOut * q->ibOut / gx;
        q->powerDissipated = pd;
        // Voltage times the capacitive current of the three internal junctions.
        q->powerStored = p.vbc * cs[s + StateQbc] + p.vsub * cs[s + StateQcs] +
                         p.vbe * cs[s + StateQbe];
      }
      // A bypassed device contributes its last values, so the totals still include it.
      E.PowerDissipatedTotal += q->powerDissipated;
      E.PowerStoredTotal += q->powerStored;
      // Above 0.1 W Hot outranks the other conditions. With vbe 0.7, a vbc of 0.5 means Saturated
      // (a difference of 0.2) and a vbc of -4 means Linear.
      if (q->powerDissipated > 0.1)
        q->condition = Condition::Hot;
      else if (q->vbe > 0.5)
        q->condition = std::fabs(q->vbe - q->vbc) >= 0.3 ? Condition::Linear : Condition::Saturated;
      else
        q->condition = Condition::Off;
    }
  }
  return 0;
}

// ---- AC ----

// The small-signal admittances of one BJT between its terminals, in the
// order they are stamped; the branch currents are summed from the same list.
enum BjtTerminal : int { TermB, TermC, TermE, TermBP, TermCP, TermEP, TermSub, kBjtTerminals };
// Names terminals, not nodes, so that one list can serve both the stamps and the sums of the
// terminal currents.
struct BjtAcEntry {
  int row, col;  // terminals
  double re, im;
};

// Needs the conductances and capacitances of a preceding LoadBjts. Returns the number of entries
// written; `out` must have room for 24.
int BjtAcEntries(const BjtRecord* q, double omega, BjtAcEntry* out) {
  const double xcpi = omega * q->capbe, xcmu = omega * q->capbc, xcbx = omega * q->capbx;
  const double xccs = omega * q->capcs, xcmcb = omega * q->geqcb;
  const double gpi = q->gpi, gmu = q->gmu, go = q->go, gx = q->gx, gsub = q->gsub;
  const double gepr = q->gepr, gcpr = q->gcpr;
  double gm = q->gm, xgm = 0.0;
  // PTF is a delay by now, not an angle: 30 degrees with a TF of 1 ns have become about 0.524 ns.
  const double td = q->model->values[BJTModel::PTF];
  if (td != 0.0) {
    // Excess phase: the transconductance turns by -omega td.
    const double arg = td * omega;
    // The whole forward slope gm + go turns, and go is subtracted afterwards. With go 0, a slope
    // of 0.04 and an angle of 0.1 rad, gm is 0.0398 and xgm -0.00399.
    gm = (q->gm + go) * std::cos(arg) - go;
    xgm = -(q->gm + go) * std::sin(arg);
  }
  // The substrate's diagonal entry thus names the same terminal pair as the TermBP or TermCP
  // entry, and the two add up.
  const int sc = q->Lateral() ? TermBP : TermCP;
  const BjtAcEntry entries[] = {
      {sc, TermSub, -gsub, -xccs},       {TermSub, sc, -gsub, -xccs},
      {TermSub, TermSub, gsub, xccs},    {sc, sc, gsub, xccs},
      {TermC, TermC, gcpr, 0.0},         {TermB, TermB, gx, xcbx},
      {TermE, TermE, gepr, 0.0},         {TermCP, TermCP, gmu + go + gcpr, xcmu + xcbx},
      {TermBP, TermBP, gx + gmu + gpi, xcpi + xcmu + xcmcb},
      {TermEP, TermEP, gpi + gepr + gm + go, xcpi + xgm},
      {TermC, TermCP, -gcpr, 0.0},       {TermB, TermBP, -gx, 0.0},
      {TermE, TermEP, -gepr, 0.0},       {TermCP, TermC, -gcpr, 0.0},
      {TermCP, TermBP, -gmu + gm, -xcmu + xgm},
      {TermCP, TermEP, -gm - go, -xgm},  {TermBP, TermB, -gx, 0.0},
      {TermBP, TermCP, -gmu, -xcmu - xcmcb},
      {TermBP, TermEP, -gpi, -xcpi},     {TermEP, TermE, -gepr, 0.0},
      {TermEP, TermCP, -go, xcmcb},      {TermEP, TermBP, -gpi - gm, -xcpi - xgm - xcmcb},
      {TermB, TermCP, 0.0, -xcbx},       {TermCP, TermB, 0.0, -xcbx},
  };
  std::copy(std::begin(entries), std::end(entries), out);
  return static_cast<int>(std::size(entries));
}

void BjtTerminalNodes(const BjtRecord* q, int* node) {
  node[TermB] = q->baseNode;
  node[TermC] = q->colNode;
  node[TermE] = q->emitNode;
  node[TermBP] = q->basePrimeNode;
  node[TermCP] = q->colPrimeNode;
  node[TermEP] = q->emitPrimeNode;
  node[TermSub] = q->substNode;
}

int LoadAcBjts(int flag) {
  const double omega = gAc.AcOmega;
  BjtAcEntry entries[32];
  int node[kBjtTerminals];
  for (auto* r = DeviceListTable[BjtList].head; r; r = r->next) {
    auto* q = static_cast<BjtRecord*>(r);
    const int n = BjtAcEntries(q, omega, entries);
    BjtTerminalNodes(q, node);
    // With flag 0 the matrix is filled; otherwise the AC voltages are already solved and the
    // terminal currents are computed from them.
    if (flag == 0) {
      for (int i = 0; i < n; ++i) {
        StampAcReal(node[entries[i].row], node[entries[i].col], entries[i].re);
        StampAcImag(node[entries[i].row], node[entries[i].col], entries[i].im);
      }
      continue;
    }
    // The current into a terminal is the sum of its rows of the stamp; an
    // internal node that coincides with its terminal (no series resistance)
    // belongs to it.
    Complex current[kBjtTerminals] = {};
    for (int i = 0; i < n; ++i) {
      const Complex v = AcVoltage(node[entries[i].col]);
      Complex& c = current[entries[i].row];
      // The complex product of admittance and voltage, written out in its parts.
      c.re += entries[i].re * v.re - entries[i].im * v.im;
      c.im += entries[i].re * v.im + entries[i].im * v.re;
    }
    auto terminal = [&](BjtTerminal outer, BjtTerminal inner) {
      Complex c = current[outer];
      if (node[inner] == node[outer]) {
        c.re += current[inner].re;
        c.im += current[inner].im;
      }
      return c;
    };
    const Complex ib = terminal(TermB, TermBP), ic = terminal(TermC, TermCP),
                  ie = terminal(TermE, TermEP), is = current[TermSub];
    q->ibOut = ib.re, q->ibOutImag = ib.im;
    q->icOut = ic.re, q->icOutImag = ic.im;
    q->ieOut = ie.re, q->ieOutImag = ie.im;
    q->isOut = is.re, q->isOutImag = is.im;
  }
  return 0;
}

// ---- temperature ----

double ChargeCornerRatio(double after, double before) { return before != 0.0 ? after / before : 1.0; }

// Converts the parameters as entered and must run before BjtDeviceTemperature. It overwrites its
// input, so it needs fresh values: a second pass would, for instance, multiply PTF by TF again.
int BjtModelTemperature(double) {
  const SimOption& o = gSimOptions;
  for (int row : kBjtModelRows)
    for (auto& model : gModelLists[row]) {
      double* v = model->values.data();
      if (IsUnset(v[BJTModel::T_MEASURED])) v[BJTModel::T_MEASURED] = o.TNOM;
      // Gradings are kept away from 1 because the charge formulas divide by 1 - M.
      v[BJTModel::MJE] = KeepGradingOffOne(v[BJTModel::MJE]);
      v[BJTModel::MJC] = KeepGradingOffOne(v[BJTModel::MJC]);
      v[BJTModel::MJS] = KeepGradingOffOne(v[BJTModel::MJS]);
      // Above 1, the outer share 1 - XCJC of the capacitance would be negative.
      v[BJTModel::XCJC] = std::min(v[BJTModel::XCJC], 1.0);
      v[BJTModel::EG] = std::max(v[BJTModel::EG], 0.1);
      v[BJTModel::AF] = std::max(v[BJTModel::AF], 0.1);
      v[BJTModel::FC] = std::min(v[BJTModel::FC], 0.95);
      // An RBM of 0 means that the base resistance does not fall with current.
      if (v[BJTModel::RBM] == 0.0) v[BJTModel::RBM] = v[BJTModel::RB];
      if (v[BJTModel::RB] < v[BJTModel::RBM]) v[BJTModel::RBM] = v[BJTModel::RB];
      // ISE and ISC of 1 or more multiply IS.
      if (v[BJTModel::ISE] >= 1.0) v[BJTModel::ISE] *= v[BJTModel::IS];
      if (v[BJTModel::ISC] >= 1.0) v[BJTModel::ISC] *= v[BJTModel::IS];
      InvertParam(BJTModel::VAF, v);
      InvertParam(BJTModel::VAR, v);
      InvertParam(BJTModel::IKF, v);
      InvertParam(BJTModel::IKR, v);
      InvertResistanceParam(BJTModel::RE, v);
      InvertResistanceParam(BJTModel::RC, v);
      // A VTF of 2 becomes 0.347, the factor of vbc in the exponential of BjtCharges; 0 stays 0
      // and switches that exponential off.
      if (v[BJTModel::VTF] != 0.0)
        v[BJTModel::VTF] = 0.6944444444444444 / v[BJTModel::VTF];  // 1 / (1.44 VTF)
      // The excess-phase delay: PTF degrees at 1 / (2 pi TF).
      v[BJTModel::PTF] =
          v[BJTModel::TF] != 0.0 ? v[BJTModel::PTF] * v[BJTModel::TF] * 0.017453292519943295 : 0.0;
      const double fc = v[BJTModel::FC];
      // The BC constants first: they need FC before it becomes the BE corner.
      JunctionChargeConstants(v, BjtBCCorner, BjtBCLinear, BjtBCQuadratic, BjtBCConstant, fc,
                              v[BJTModel::VJC], v[BJTModel::MJC]);
      JunctionChargeConstants(v, BJTModel::FC, BjtBELinear, BjtBEQuadratic, BjtBEConstant, fc,
                              v[BJTModel::VJE], v[BJTModel::MJE]);
    }
  return 0;
}

// First scales the model values from their measuring temperature to the operating one, then
// derives the values of each device from them. The scaling multiplies in place, so it expects the
// values BjtModelTemperature left.
int BjtDeviceTemperature(double T) {
  const SimOption& o = gSimOptions;
  const double maxG = gEngine.MaxConductance;
  for (int row : kBjtModelRows)
    for (auto& model : gModelLists[row]) {
      double* v = model->values.data();
      const double tOp = ModelTemperature(model.get(), BJTModel::T_MEASURED, T);
      v[BjtTemperature] = tOp;
      // Noted before the adjustment changes VJE, because the charge constants are rescaled by the
      // ratio of new to old.
      const double vje = v[BJTModel::VJE];
      const JunctionTemperature jt = JunctionTempAdjust(v[BJTModel::T_MEASURED], tOp, BJTModel::CJE,
                                                        BJTModel::VJE, v[BJTModel::MJE], v);
      const double vt = jt.vt;
      v[BjtVt] = vt;
      v[BJTModel::IS] *=
          SaturationCurrentFactor(jt.ratio, v[BJTModel::EG], 1.0, vt, v[BJTModel::XTI]);
      // For a temperature ratio of 1.1 and an XTB of 1.5 both gains grow by a factor of 1.154.
      const double betaFactor = std::pow(jt.ratio, v[BJTModel::XTB]);
      v[BJTModel::BF] *= betaFactor;
      v[BJTModel::BR] *= betaFactor;
      v[BJTModel::ISE] *=
          SaturationCurrentFactor(jt.ratio, v[BJTModel::EG], v[BJTModel::NE], vt, v[BJTModel::XTI]);
      v[BJTModel::ISC] *=
          SaturationCurrentFactor(jt.ratio, v[BJTModel::EG], v[BJTModel::NC], vt, v[BJTModel::XTI]);
      v[BJTModel::ISS] *=
          SaturationCurrentFactor(jt.ratio, v[BJTModel::EG], v[BJTModel::NS], vt, v[BJTModel::XTI]);
      RescaleChargeConstants(v, BJTModel::FC, BjtBEQuadratic, BjtBEConstant,
                             ChargeCornerRatio(v[BJTModel::VJE], vje));
      const double vjc = v[BJTModel::VJC];
      JunctionTempAdjust(v[BJTModel::T_MEASURED], tOp, BJTModel::CJC, BJTModel::VJC,
                         v[BJTModel::MJC], v);
      RescaleChargeConstants(v, BjtBCCorner, BjtBCQuadratic, BjtBCConstant,
                             ChargeCornerRatio(v[BJTModel::VJC], vjc));
      v[BjtVcritBE] = CriticalVoltage(v[BJTModel::NF] * vt, v[BJTModel::IS]);
      v[BjtVcritBC] = CriticalVoltage(v[BJTModel::NR] * vt, v[BJTModel::IS]);
      const double dT = jt.dT, dT2 = jt.dT2;
      v[BJTModel::RB] *= 1.0 + v[BJTModel::TRB1] * dT + v[BJTModel::TRB2] * dT2;
      // RE and RC hold conductances, so the temperature factor divides them, while RB and RBM are
      // still resistances and are multiplied.
      v[BJTModel::RE] /= 1.0 + v[BJTModel::TRE1] * dT + v[BJTModel::TRE2] * dT2;
      v[BJTModel::RC] /= 1.0 + v[BJTModel::TRC1] * dT + v[BJTModel::TRC2] * dT2;
      v[BJTModel::RBM] *= 1.0 + v[BJTModel::TRM1] * dT + v[BJTModel::TRM2] * dT2;
      for (int slot : {BJTModel::RB, BJTModel::RBM})
        if (v[slot] != 0.0 && v[slot] < o.RMIN) v[slot] = o.RMIN;
      // A series resistance that its coefficients take to zero or below is
      // RMIN, as the base resistance is: its conductance is the largest.
      for (int slot : {BJTModel::RE, BJTModel::RC})
        if (v[slot] != 0.0) v[slot] = v[slot] > 0.0 ? std::min(v[slot], maxG) : maxG;
    }
  for (auto* r = DeviceListTable[BjtList].head; r; r = r->next) {
    auto* q = static_cast<BjtRecord*>(r);
    const double* v = q->model->values.data();
    const double vt = v[BjtVt], area = q->area;
    q->vtn = v[BJTModel::NF] * vt;
    q->vtr = v[BJTModel::NR] * vt;
    // Where LoadBjts leaves the exponential: five times the junction's emission voltage in
    // reverse.
    q->vbeOffLimit = -5.0 * q->vtn;
    q->vbcOffLimit = -5.0 * q->vtr;
    q->vts = v[BJTModel::NS] * vt;
    q->vsubOffLimit = -5.0 * q->vts;
    q->iss = area * v[BJTModel::ISS];
    q->vsubCrit = CriticalVoltage(q->vts, q->iss);
    q->baseKnee = area * v[BJTModel::IRB];
    q->vte = v[BJTModel::NE] * vt;
    q->vtc = v[BJTModel::NC] * vt;
    q->csat = area * v[BJTModel::IS];
    q->vcritBE = CriticalVoltage(q->vtn, q->csat);
    q->vcritBC = CriticalVoltage(q->vtr, q->csat);
    q->c2 = area * v[BJTModel::ISE];
    q->c4 = area * v[BJTModel::ISC];
    // IKF and IKR are reciprocals, so the area divides: an IKF of 0.1 A is stored as 10, and an
    // area of 2 makes it 5, a knee at 0.2 A.
    q->oik = v[BJTModel::IKF] / area;
    q->oikr = v[BJTModel::IKR] / area;
    q->gepr = SeriesConductance(HasEmitterResistance(q), area * v[BJTModel::RE], maxG);
    q->gcpr = SeriesConductance(HasCollectorResistance(q), area * v[BJTModel::RC], maxG);
  }
  return 0;
}

// Gives the current that failed to converge and returns how many values were written. A junction
// failure has none to show.
int BjtPresentValues(const DeviceRecord* device, FailureKind kind, double* out) {
  const auto* q = static_cast<const BjtRecord*>(device);
  switch (kind) {
    case FailureKind::BjtCollectorCurrent: out[0] = q->cc; return 1;
    case FailureKind::BjtBaseCurrent: out[0] = q->cb; return 1;
    case FailureKind::BjtSubstrateCurrent: out[0] = q->csub; return 1;
    default: return 0;
  }
}

constexpr FailureKind kBjtFailures[] = {FailureKind::BjtJunction, FailureKind::BjtCollectorCurrent,
                                        FailureKind::BjtBaseCurrent,
                                        FailureKind::BjtSubstrateCurrent};

}  // namespace

// `extern` is needed because a const object at namespace scope would otherwise be local to its
// source file. The failure count must equal the length of kBjtFailures, and the three truncation
// states are the first of the five.
extern const DeviceFamily kBjtFamily = {
    .name = "BJTs",
    .slot = SlotBjts,
    .list = BjtList,
    .stateBlock = StateBlock::Bjts,
    // qbe, qbc, qcs, qbx and the excess-phase current (kept in the currents)
    .statesPerDevice = 5,
    .truncationStateCount = 3,
    .setup = SetupBjtMatrix,
    .load = LoadBjts,
    .acLoad = LoadAcBjts,
    .acLoadPosition = AcBjts,
    .acCurrentPosition = AcCurBjts,
    .modelTemperature = BjtModelTemperature,
    .deviceTemperature = BjtDeviceTemperature,
    .failureKinds = kBjtFailures,
    .failureKindCount = 4,
    .presentValues = BjtPresentValues,
};

}  // namespace kv
