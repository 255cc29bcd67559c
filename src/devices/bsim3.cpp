// The BSIM3 (LEVEL 8) family: matrix set-up, the Newton load (terminal
// voltages by iteration mode, bypass, limiting, evaluation, charges and
// their integration, convergence, stamps, terminal currents and power) and
// the AC small-signal load. The equations are in bsim3_eval.cpp, the
// preparation in bsim3_temperature.cpp.
#include "devices/bsim3.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

#include "devices/bsim_common.h"
#include "devices/junction_load.h"
#include "devices/multiversion.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

namespace P = BSIM3NModel;

// A LEVEL 8 instance's states, relative to its first (every MOSFET owns 28
// doubles): gate, bulk and drain charges; with the channel-charge equation
// 1e-9 x its variable qdef and the channel charge it relaxes towards.
enum Bsim3State : int { StateQg = 0, StateQb = 4, StateQd = 8, StateQcdump = 12, StateQcheq = 16 };
// The channel-charge equation works on qdef scaled by 1e-9, which keeps its
// row of the size of the others.
constexpr double kNqsScale = 1e-9;
constexpr int kDoublesPerMosfet = 28;
using namespace bsim;

bool IsBsim3(const MosfetRecord* m) { return m->level == 8; }

// The intrinsic capacitances an instance with the channel-charge equation
// stamps (its charges reach the terminals through the equation).
constexpr Capacitances kNoCapacitances{};

// The instance relaxes its channel charge through an equation of its own.
bool HasChargeEquation(const Bsim3Record& m) { return m.size->nqsMod == 1 && m.chargeNode > 0; }

int SetupBsim3Matrix() {
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    if (!IsBsim3(m)) continue;
    auto& b3 = *static_cast<Bsim3Record*>(m);
    Cell cells[kCells + kChargeCells];
    CellsOf(b3, cells);
    int n = kCells;
    if (HasChargeEquation(b3)) ChargeCellsOf(b3, b3.chargeNode, cells + kCells), n += kChargeCells;
    if (int e = ReserveStampPlan(cells, n, b3.stamps)) return e;
  }
  return 0;
}

// The channel charge's split between drain and source in the device's
// frame, with its derivatives against the device's terminals: the
// evaluation's drain charge over the channel charge, or XPART's fixed split
// while the channel holds almost no charge. `e` holds the intrinsic charges
// and capacitances in the evaluation's frame (drain and source exchanged
// when mode < 0).
void ChargeSplit(const Bsim3Eval& e, double xpart, double coxWL, StampTerms& t) {
  const double qcheq = -(e.qgate + e.qbulk);
  double share = 0.0, dg = 0.0, dd = 0.0, ds = 0.0;  // the evaluation's drain share
  if (std::fabs(qcheq) <= 1e-5 * coxWL) {
    share = xpart < 0.5 ? 0.4 : xpart > 0.5 ? 0.0 : 0.5;
  } else {
    share = e.qdrn / qcheq;
    // Derivatives of qd / (qd + qs), qs the evaluation's source charge.
    const double cdd = e.cddb, csd = -(e.cgdb + e.cddb + e.cbdb);
    const double cdg = e.cdgb, csg = -(e.cggb + e.cdgb + e.cbgb);
    const double cds = e.cdsb, css = -(e.cgsb + e.cdsb + e.cbsb);
    dd = (cdd - share * (cdd + csd)) / qcheq;
    dg = (cdg - share * (cdg + csg)) / qcheq;
    ds = (cds - share * (cds + css)) / qcheq;
  }
  const double db = -(dd + dg + ds);
  if (e.mode > 0.0) {
    t.dxpart = share, t.sxpart = 1.0 - share;
    t.ddxpartDg = dg, t.ddxpartDd = dd, t.ddxpartDs = ds, t.ddxpartDb = db;
    t.dsxpartDg = -dg, t.dsxpartDd = -dd, t.dsxpartDs = -ds, t.dsxpartDb = -db;
  } else {
    // The evaluation's drain is the device's source.
    t.sxpart = share, t.dxpart = 1.0 - share;
    t.dsxpartDg = dg, t.dsxpartDs = dd, t.dsxpartDd = ds, t.dsxpartDb = db;
    t.ddxpartDg = -dg, t.ddxpartDs = -dd, t.ddxpartDd = -ds, t.ddxpartDb = -db;
  }
}

// The relaxation terms of the channel-charge equation: gtg ... gtb (the
// drift part of the relaxation rate against the terminals) and the
// capacitances cqgb ... cqbb of the channel charge, stored in the block for
// the AC load; `w` scales the capacitances (Ag0 or omega).
void ChargeEquationTerms(Bsim3Record& m, const Bsim3Eval& e, double w, StampTerms& t) {
  Bsim3LoadValues& b = m.b3;
  const double qcheq = -(e.qgate + e.qbulk);
  b.cqgb = -(e.cggb + e.cbgb);
  b.cqdb = -(e.cgdb + e.cbdb);
  b.cqsb = -(e.cgsb + e.cbsb);
  b.cqbb = -(b.cqgb + b.cqdb + b.cqsb);
  double t0 = kNqsScale * m.size->tconst * b.qdef;
  if (qcheq <= 0.0) t0 = -t0;
  b.gtg = t0 * b.cqgb, b.gtb = t0 * b.cqbb;
  // In inverse mode the evaluation's drain terms are the device's source's.
  const bool normal = e.mode > 0.0;
  b.gtd = t0 * (normal ? b.cqdb : b.cqsb);
  b.gts = t0 * (normal ? b.cqsb : b.cqdb);
  t.ggtg = b.gtg, t.ggtd = b.gtd, t.ggts = b.gts, t.ggtb = b.gtb;
  t.gcqgb = b.cqgb * w, t.gcqbb = b.cqbb * w;
  t.gcqdb = (normal ? b.cqdb : b.cqsb) * w;
  t.gcqsb = (normal ? b.cqsb : b.cqdb) * w;
}

// The channel's relaxation rate: drift (with the charge) and diffusion.
double RelaxationRate(const Bsim3Record& m, double qcheq) {
  const Bsim3SizeParams& z = *m.size;
  const double vtm = m.model->values[Bsim3Vtm];
  return kNqsScale * std::fabs(z.tconst * qcheq) +
         kNqsScale * 16.0 * z.u0temp * vtm / (z.leffCV * z.leffCV);
}

// One bulk junction's depletion charge (bottom, sidewall, gate-edge
// sidewall) and capacitance, continued linearly in forward bias.
void JunctionCharge(double v, const double* mv, double czb, double czbsw, double czbswg,
                    double& q, double& cap) {
  const double pb = mv[P::PB], pbsw = mv[P::PBSW], pbswg = mv[P::PBSWG];
  const double mj = mv[P::MJ], mjsw = mv[P::MJSW], mjswg = mv[P::MJSWG];
  if (v == 0.0) {
    q = 0.0, cap = czb + czbsw + czbswg;
  } else if (v < 0.0) {
    q = cap = 0.0;
    // Parts with the same built-in potential share the logarithm.
    double logPotential = 0.0, logArg = 0.0;
    auto part = [&](double cz, double potential, double grading) {
      if (cz <= 0.0) return;
      const double arg = 1.0 - v / potential;
      double sarg;
      if (grading == 0.5) {
        sarg = 1.0 / std::sqrt(arg);
      } else {
        if (potential != logPotential) logPotential = potential, logArg = std::log(arg);
        sarg = std::exp(-grading * logArg);
      }
      q += potential * cz * (1.0 - arg * sarg) / (1.0 - grading);
      cap += cz * sarg;
    };
    part(czb, pb, mj);
    part(czbsw, pbsw, mjsw);
    part(czbswg, pbswg, mjswg);
  } else {
    const double t0 = czb + czbsw + czbswg;
    const double t1 = v * (czb * mj / pb + czbsw * mjsw / pbsw + czbswg * mjswg / pbswg);
    q = v * (t0 + 0.5 * t1);
    cap = t0 + t1;
  }
}

// The bias-dependent overlap charge and capacitance of one side (gate to
// drain with vgd and CGDL, or to source with vgs and CGSL).
void Overlap(int capMod, double v, double c0, double cl, const Bsim3SizeParams& z, double& q,
             double& cap) {
  const double t3 = z.weffCV * cl;
  if (capMod == 0) {
    cap = c0, q = c0 * v;
  } else if (capMod == 1) {
    if (v < 0.0) {
      const double t1 = std::sqrt(1.0 - 4.0 * v / z.ckappa);
      cap = c0 + t3 / t1;
      q = c0 * v - 0.5 * t3 * z.ckappa * (t1 - 1.0);
    } else {
      cap = c0 + t3;
      q = (t3 + c0) * v;
    }
  } else {
    const double t0 = v + 0.02;
    const double t1 = std::sqrt(t0 * t0 + 0.08);
    const double t2 = 0.5 * (t0 - t1);
    const double t4 = std::sqrt(1.0 - 4.0 * t2 / z.ckappa);
    cap = c0 + t3 - t3 * (1.0 - 1.0 / t4) * (0.5 - 0.5 * t0 / t1);
    q = (c0 + t3) * v - t3 * (t2 + 0.5 * z.ckappa * (t4 - 1.0));
  }
}

KV_MULTIVERSIONED_LOAD int LoadBsim3() {
  // The family shares the MOSFET list: without cells of its own it has no
  // device there, and the walk over the other levels' records is spared.
  if (gEngine.ElementCursor == size_t(gEngine.FamilyCellEnd[SlotBsimLevel8])) return 0;
  EngineState& E = gEngine;
  const SimOption& o = gSimOptions;
  const IterMode mode = E.IterationMode;
  const bool chargeModels = E.LoadChargeModels != 0;
  const bool timePoints = E.RunPhase == RunPhase::TimePoints;
  const double ag0 = timePoints ? E.Ag0 : 0.0;
  const bool storeOutputs = gRunValues.runMode != 2;
  double* q = E.StateCharges.data();
  double* cq = E.StateCurrents.data();
  double* rhs = E.RightHandSide.data();
  const double* x = E.Solution.data();
  int s = FirstStateOf(SlotMosfets);
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next, s += kDoublesPerMosfet) {
    auto* mos = static_cast<MosfetRecord*>(rec);
    if (!IsBsim3(mos)) continue;
    auto& m = *static_cast<Bsim3Record*>(mos);
    Bsim3LoadValues& b = m.b3;
    const Bsim3SizeParams& z = *m.size;
    const double* mv = m.model->values.data();
    const double p = mv[Bsim3Type];
    const int capMod = int(mv[P::CAPMOD]);
    const int gp = m.gatePrimeNode, dp = m.drainPrimeNode, sp = m.sourcePrimeNode,
              bp = m.bulkPrimeNode;

    const bool nqs = HasChargeEquation(m);
    const int qn = nqs ? m.chargeNode : 0;

    // The terminal voltages and the channel-charge variable by iteration
    // mode (qdef is 0 without its equation: V(0) = 0).
    double vbs = 0.0, vgs = 0.0, vds = 0.0, qdef = 0.0;
    bool iterate = false;  // the present iterate: bypass (not when predicting) and limiting
    switch (mode) {
      case IterMode::SmallSignal:
        vbs = m.vbs, vgs = m.vgs, vds = m.vds;
        qdef = b.qdef;
        break;
      case IterMode::FirstTranPoint:
        // The operating point's, which its last load kept.
        vbs = m.vbsPrev, vgs = m.vgsPrev, vds = m.vdsPrev;
        qdef = b.qdef;
        break;
      case IterMode::InitJunction:
        if (!m.off) {
          vds = p * m.icVds, vgs = p * m.icVgs, vbs = p * m.icVbs;
          if (vds == 0.0 && vgs == 0.0 && vbs == 0.0 &&
              (E.LoadTranOrAcPhase || E.AnalysisKind != AnalysisKind::Transient ||
               !E.UseInitialConditions)) {
            vbs = 0.0, vgs = p * z.vth0 + 0.1, vds = 0.1;
          }
        }
        break;
      case IterMode::InitFix:
        if (m.off) break;
        [[fallthrough]];
      case IterMode::Normal:
        vbs = p * (x[bp] - x[sp]);
        vgs = p * (x[gp] - x[sp]);
        vds = p * (x[dp] - x[sp]);
        qdef = p * x[qn];
        iterate = true;
        break;
      case IterMode::Predict:
        vbs = PredictVoltage(bp, sp, p, m.vbs);
        vgs = PredictVoltage(gp, sp, p, m.vgs);
        vds = PredictVoltage(dp, sp, p, m.vds);
        qdef = PredictVoltage(qn, 0, p, b.qdef);
        m.vbd = m.vbs - m.vds;
        iterate = true;
        break;
    }

    int limited = 1;
    bool bypassed = false;
    double cdhat = 0.0, cbhat = 0.0;
    Bsim3Eval& e = m.last;
    if (iterate) {
      const double vbd = vbs - vds, vgd = vgs - vds;
      const double dvbs = vbs - m.vbs, dvbd = vbd - m.vbd, dvgs = vgs - m.vgs, dvds = vds - m.vds;
      const double dvgd = vgd - (m.vgs - m.vds);
      double idtot;
      if (m.mode >= 0.0) {
        idtot = m.cd + e.csub - m.cbd;
        cdhat = idtot - m.gbd * dvbd + (m.gmbs + e.gbbs) * dvbs + (m.gm + e.gbgs) * dvgs +
                (m.gds + e.gbds) * dvds;
      } else {
        idtot = m.cd - m.cbd;
        cdhat = idtot - (m.gbd - m.gmbs) * dvbd + m.gm * dvgd - m.gds * dvds;
      }
      const double ibtot = m.cbs + m.cbd - e.csub;
      cbhat = ibtot + m.gbd * dvbd + (m.gbs - e.gbbs) * dvbs - e.gbgs * dvgs - e.gbds * dvds;
      if (mode != IterMode::Predict) {
        // The channel-charge variable qdef is an unknown the engine's node
        // test does not see, and a bypassed load holds it at its stored
        // value as it holds the voltages: the relaxation current it drives,
        // gtau qdef, must be held within the tolerance of the device's other
        // currents. (Without the test a transistor at constant bias was
        // bypassed while its qdef moved on: the charge state integrated from
        // the held value and the next point predicted from the moving one,
        // their difference grew from point to point, and the current swung
        // in sign and ended at 1e50 A.)
        bypassed = BypassHolds(m, vbs, vbd, vgs, vds, cdhat, idtot, cbhat, ibtot, E.RelTolMilli,
                               o.VNTOL, o.ABSTOL) &&
                   (!nqs || Within(b.gtau * qdef, b.gtau * b.qdef, E.RelTolMilli, o.ABSTOL));
        // A bypassed load outside the charge phases must still compute
        // charges when they are needed but were not stored.
        if (bypassed && chargeModels && !(E.LoadTranOrAcPhase || E.LoadTranUic)) bypassed = false;
      }
      if (bypassed) {
        vbs = m.vbs, vgs = m.vgs, vds = m.vds;
        qdef = b.qdef;
      } else {
        limited = LimitChannelVoltages(m, m.von, vgs, vds, vbs);
      }
    }
    const double vbd = vbs - vds, vgd = vgs - vds, vgb = vgs - vbs;
    if (!bypassed) {
      EvaluateBsim3(m, vbs, vgs, vds, chargeModels && mv[P::XPART] >= 0.0, e);
      m.mode = e.mode;
      m.von = e.von;
      m.vdsat = e.vdsat;
      m.cbs = e.cbs, m.gbs = e.gbs, m.cbd = e.cbd, m.gbd = e.gbd;
      m.gm = e.gm, m.gds = e.gds, m.gmbs = e.gmbs;
      m.cd = e.cdrain;
      if (!(chargeModels && mv[P::XPART] >= 0.0)) {
        e.qgate = e.qbulk = e.qdrn = e.qinv = 0.0;
        e.cggb = e.cgdb = e.cgsb = e.cbgb = e.cbdb = e.cbsb = e.cdgb = e.cddb = e.cdsb = 0.0;
      }
      // Convergence of the device, unless it is held OFF.
      if (!(m.off && mode == IterMode::InitFix)) {
        const double idtot = e.mode >= 0.0 ? e.cdrain + e.csub - e.cbd : e.cdrain - e.cbd;
        const double ibtot = e.cbs + e.cbd - e.csub;
        if (limited) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(&m, FailureKind::MosfetJunction, 0.0);
        } else if (std::fabs(cdhat - idtot) >=
                   o.RELTOL * std::max(std::fabs(cdhat), std::fabs(idtot)) + o.ABSTOL) {
          ++E.NonConvergedCount;
          m.failedIdtot = m.failedChargeCurrent = idtot;
          RecordConvergenceFailure(&m, FailureKind::MosfetTotalDrainCurrent, cdhat);
        } else if (std::fabs(cbhat - ibtot) >
                   o.RELTOL * std::max(std::fabs(cbhat), std::fabs(ibtot)) + o.ABSTOL) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(&m, FailureKind::MosfetBulkCurrent, cbhat);
        } else if (nqs && iterate && !Within(qdef, b.qdef, o.RELTOL, o.VNTOL)) {
          // The channel-charge variable is an unknown of the circuit like a
          // node voltage, and settles as one.
          ++E.NonConvergedCount;
          RecordConvergenceFailure(&m, FailureKind::MosfetJunction, 0.0);
        }
      }
      m.vbs = vbs, m.vbd = vbd, m.vgs = vgs, m.vds = vds;
      b.qdef = qdef;
    }

    // Charges: junctions, overlaps, their sum in the stamp's frame.
    StampTerms t;
    t.gRds = m.rdsConductance;
    t.gD = m.drainConductance, t.gS = m.sourceConductance;
    t.gG = m.gateConductance, t.gB = m.bulkConductance;
    t.mode = e.mode;
    t.gm = e.gm, t.gmbs = e.gmbs, t.gds = e.gds, t.gbd = e.gbd, t.gbs = e.gbs;
    t.gbgs = e.gbgs, t.gbds = e.gbds, t.gbbs = e.gbbs;
    double ceqqg = 0.0, ceqqb = 0.0, ceqqd = 0.0, cqdef = 0.0, cqcheq = 0.0;
    double iqg = 0.0, iqb = 0.0, iqd = 0.0;
    if (e.mode < 0.0) t.dxpart = 0.6, t.sxpart = 0.4;
    if (nqs) t.gtau = b.gtau = RelaxationRate(m, 0.0);  // diffusion alone without charges
    if (chargeModels) {
      double qbs, qbd, capbs, capbd;
      if (!bypassed) {
        JunctionCharge(vbs, mv, m.czbs, m.czbssw, m.czbsswg, qbs, capbs);
        JunctionCharge(vbd, mv, m.czbd, m.czbdsw, m.czbdswg, qbd, capbd);
        if (mv[P::TT] > 0.0) {
          qbs += mv[P::TT] * e.cbs, capbs += mv[P::TT] * e.gbs;
          qbd += mv[P::TT] * e.cbd, capbd += mv[P::TT] * e.gbd;
        }
        b.qbs = qbs, b.qbd = qbd, m.capbs = capbs, m.capbd = capbd;
      }
      qbs = b.qbs, qbd = b.qbd, capbs = m.capbs, capbd = m.capbd;
      double qgdo, cgdo, qgso, cgso;
      Overlap(capMod, vgd, z.cgdo, z.cgdl, z, qgdo, cgdo);
      Overlap(capMod, vgs, z.cgso, z.cgsl, z, qgso, cgso);
      m.cgdoBias = cgdo, m.cgsoBias = cgso;
      // With the channel-charge equation the intrinsic charges reach the
      // terminals through it; the capacitances keep the overlaps and junctions.
      CapacitiveTerms(nqs ? kNoCapacitances : static_cast<const Capacitances&>(e), e.mode, cgdo,
                      cgso, z.cgbo, capbd, capbs, ag0, t);
      double qgate = e.qgate, qbulk = e.qbulk, qdrn = e.qdrn;
      const double qgb = z.cgbo * vgb;
      const double qcheq = -(qgate + qbulk);
      if (nqs) {
        t.gtau = b.gtau = RelaxationRate(m, qcheq);
        ChargeEquationTerms(m, e, ag0, t);
        ChargeSplit(e, mv[P::XPART], mv[Bsim3Cox] * z.weffCV * z.leffCV, t);
        t.gqdef = kNqsScale * ag0;
        t.t1 = qdef * b.gtau;
        qgate = qgdo + qgso + qgb;
        qbulk = -qgb;
        qdrn = e.mode > 0.0 ? -qgdo : -(qgate + qbulk - qgso);
      } else {
        qgate += qgdo + qgso + qgb;
        qbulk -= qgb;
        if (e.mode > 0.0) qdrn -= qgdo;
        else qdrn = -(qgate + qbulk + (qdrn - qgso));
      }
      q[s + StateQg] = qgate;
      q[s + StateQd] = qdrn - qbd;
      q[s + StateQb] = qbulk + qbd + qbs;
      if (nqs) q[s + StateQcdump] = kNqsScale * qdef, q[s + StateQcheq] = qcheq;
      static constexpr int kCharges[] = {StateQb, StateQg, StateQd, StateQcdump, StateQcheq};
      const int states = nqs ? 5 : 3;
      if (mode == IterMode::FirstTranPoint)
        for (int k = 0; k < states; ++k)
          for (int h = 1; h < 4; ++h) q[s + kCharges[k] + h] = q[s + kCharges[k]];
      if (timePoints) {
        for (int k = 0; k < states; ++k) IntegrateState3(s + kCharges[k]);
        if (mode == IterMode::FirstTranPoint)
          for (int k = 0; k < states; ++k)
            for (int h = 1; h < 4; ++h) cq[s + kCharges[k] + h] = cq[s + kCharges[k]];
        iqg = cq[s + StateQg], iqb = cq[s + StateQb], iqd = cq[s + StateQd];
      }
      ceqqg = iqg - t.gcggb * vgb + t.gcgdb * vbd + t.gcgsb * vbs;
      ceqqb = iqb - t.gcbgb * vgb + t.gcbdb * vbd + t.gcbsb * vbs;
      ceqqd = iqd - t.gcdgb * vgb + t.gcddb * vbd + t.gcdsb * vbs;
      if (nqs) {
        const double t0 = t.ggtg * vgb - t.ggtd * vbd - t.ggts * vbs;
        ceqqg += t0;
        ceqqd -= t.dxpart * t0 +
                 t.t1 * (t.ddxpartDg * vgb - t.ddxpartDd * vbd - t.ddxpartDs * vbs);
        const double iqdef = timePoints ? cq[s + StateQcdump] : 0.0;
        const double iqcheq = timePoints ? cq[s + StateQcheq] : 0.0;
        cqdef = iqdef - t.gqdef * qdef;
        cqcheq = iqcheq - (t.gcqgb * vgb - t.gcqdb * vbd - t.gcqsb * vbs) + t0;
      }
    }

    // The right-hand side.
    const double cdreq =
        ChannelEquivalentCurrent(e.mode, p, e.cdrain, e.gds, e.gm, e.gmbs, vds, vgs, vbs, vgd, vbd);
    // The substrate current leaves the bulk at the end acting as the drain.
    double ceqbd = 0.0, ceqbs = 0.0;
    if (e.mode >= 0.0) ceqbd = -p * (e.csub - e.gbds * vds - e.gbgs * vgs - e.gbbs * vbs);
    else ceqbs = -p * (e.csub + e.gbds * vds - e.gbgs * vgd - e.gbbs * vbd);
    ceqbs += p * (e.cbs - e.gbs * vbs);
    ceqbd += p * (e.cbd - e.gbd * vbd);
    ceqqg *= p, ceqqb *= p, ceqqd *= p;
    rhs[gp] -= ceqqg;
    rhs[bp] -= ceqbs + ceqbd + ceqqb;
    rhs[dp] += ceqbd - cdreq - ceqqd;
    rhs[sp] += cdreq + ceqbs + ceqqg + ceqqb + ceqqd;
    if (nqs) rhs[qn] += p * (cqcheq - cqdef);

    // The 32 (40) stamps into the cells of the set-up, in every iteration mode.
    double v[kCells + kChargeCells];
    CellValues(t, v);
    if (nqs) ChargeCellValues(t, v + kCells);
    AddStamps(m.stamps, E.ElementRefList.data() + E.ElementCursor, v);
    E.ElementCursor += m.stamps.cells;

    if (bypassed) {
      E.PowerDissipatedTotal += m.powerDissipated;
      E.PowerStoredTotal += m.powerStored;
      continue;
    }
    // Terminal currents and power. With the charge equation the channel
    // charges through its relaxation current, which leaves the gate and
    // enters drain and source by their shares.
    const double gRds = m.rdsConductance;
    if (nqs) {
      const double relaxing = b.gtau * qdef;
      iqg -= relaxing;
      iqd += t.dxpart * relaxing;
    }
    if (storeOutputs) {
      m.igOut = p * iqg;
      m.idOut = m.idOut2 = p * (gRds * vds + iqd + e.mode * e.cdrain - e.cbd);
      m.ibOut = p * (iqb + e.cbs + e.cbd);
      m.isOut = -(m.igOut + m.idOut + m.ibOut);
    }
    double pd = std::fabs(vbs * e.cbs) + std::fabs(vbd * e.cbd) + std::fabs(e.cdrain * vds) +
                gRds * vds * vds;
    if (t.gD != 0.0) pd += m.idOut * m.idOut / t.gD;
    if (t.gS != 0.0) pd += m.isOut * m.isOut / t.gS;
    if (t.gG != 0.0) pd += m.igOut * m.igOut / t.gG;
    if (t.gB != 0.0) pd += m.ibOut * m.ibOut / t.gB;
    m.powerDissipated = pd;
    m.powerStored = vds * iqd + vbs * iqb + vgs * iqg;
    E.PowerDissipatedTotal += pd;
    E.PowerStoredTotal += m.powerStored;
    if (pd > 0.1) m.condition = Condition::Hot;
  }
  return 0;
}

// The small-signal stamps at the operating point: the conductances of the
// last load in the real part, the capacitances times omega in the
// imaginary part (the overlaps at the bias of that load, as the transient
// charges them: with CGDL and CGSL they grow as the gate's edge
// accumulates); with flag 1 the complex terminal currents.
int LoadAcBsim3(int flag) {
  const double omega = gAc.AcOmega;
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next) {
    auto* mos = static_cast<MosfetRecord*>(rec);
    if (!IsBsim3(mos)) continue;
    auto& m = *static_cast<Bsim3Record*>(mos);
    const Bsim3LoadValues& b = m.b3;
    const Bsim3SizeParams& z = *m.size;
    const Bsim3Eval& e = m.last;
    StampTerms re;
    re.gRds = m.rdsConductance;
    re.gD = m.drainConductance, re.gS = m.sourceConductance;
    re.gG = m.gateConductance, re.gB = m.bulkConductance;
    re.mode = e.mode;
    re.gm = e.gm, re.gmbs = e.gmbs, re.gds = e.gds, re.gbd = e.gbd, re.gbs = e.gbs;
    re.gbgs = e.gbgs, re.gbds = e.gbds, re.gbbs = e.gbbs;
    StampTerms im;
    im.mode = e.mode;
    const bool nqs = HasChargeEquation(m);
    CapacitiveTerms(nqs ? kNoCapacitances : static_cast<const Capacitances&>(e), e.mode, m.cgdoBias,
                    m.cgsoBias, z.cgbo, m.capbd, m.capbs, omega, im);
    if (nqs) {
      // The relaxation terms are conductances, the channel charge's
      // capacitances and the equation's own 1e-9 susceptances.
      StampTerms q;
      ChargeEquationTerms(m, e, omega, q);
      re.ggtg = q.ggtg, re.ggtd = q.ggtd, re.ggts = q.ggts, re.ggtb = q.ggtb;
      im.gcqgb = q.gcqgb, im.gcqdb = q.gcqdb, im.gcqsb = q.gcqsb, im.gcqbb = q.gcqbb;
      ChargeSplit(e, m.model->values[P::XPART], m.model->values[Bsim3Cox] * z.weffCV * z.leffCV,
                  re);
      re.gtau = b.gtau;
      re.t1 = b.qdef * b.gtau;
      im.gqdef = kNqsScale * omega;
    }
    LoadAcCells(m, re, im, flag, nqs ? m.chargeNode : 0);
  }
  return 0;
}

}  // namespace

extern const DeviceFamily kBsim3Family = {
    .name = "BSIM3 MOSFETs",
    .slot = SlotBsimLevel8,
    .list = MosfetList,
    // The states are the MOSFET family's (every MOSFET owns seven).
    .setup = SetupBsim3Matrix,
    .load = LoadBsim3,
    .acLoad = LoadAcBsim3,
    .acLoadPosition = AcBsimLevel8,
    .acCurrentPosition = AcCurBsimLevel8,
    .modelTemperature = Bsim3ModelTemperature,
    .deviceTemperature = Bsim3DeviceTemperature,
};

int Bsim3Record::NumberBranches(int nextFree) {
  // The circuit build numbers the equations before the run copies the
  // model's values: NQSMOD as the card gives it.
  const auto& own = model->ownValues;
  const double nqsMod = size_t(P::NQSMOD) < own.size() && !IsUnset(own[P::NQSMOD]) ? own[P::NQSMOD] : 0.0;
  chargeNode = int(nqsMod) == 1 ? nextFree : 0;
  return chargeNode ? nextFree + 1 : nextFree;
}

int bsim::ReserveStampPlan(const Cell* cells, int n, StampPlan& plan) {
  Cell distinct[StampPlan::kMost];
  int cellOf[StampPlan::kMost];
  int count = 0;
  for (int k = 0; k < n; ++k) {
    const Cell& c = cells[k];
    cellOf[k] = -1;
    if (c.row <= 0 || c.col <= 0) continue;
    int j = 0;
    while (j < count && !(distinct[j].row == c.row && distinct[j].col == c.col)) ++j;
    if (j == count) distinct[count++] = c;
    cellOf[k] = j;
  }
  plan = {};
  int stamps = 0;
  for (int j = 0; j < count; ++j) {
    if (int e = ReserveMatrixElement(distinct[j].row, distinct[j].col)) return e;
    for (int k = 0; k < n; ++k)
      if (cellOf[k] == j) plan.order[stamps++] = static_cast<unsigned char>(k);
    plan.end[j] = static_cast<unsigned char>(stamps);
  }
  plan.cells = static_cast<unsigned char>(count);
  return 0;
}

void bsim::LoadAcCells(MosfetRecord& m, const StampTerms& re, const StampTerms& im, int flag,
                       int chargeNode) {
  constexpr int kMost = kCells + kChargeCells;
  double vr[kMost], vi[kMost];
  Cell cells[kMost];
  CellValues(re, vr);
  CellValues(im, vi);
  CellsOf(m, cells);
  int n = kCells;
  if (chargeNode) {
    ChargeCellValues(re, vr + kCells);
    ChargeCellValues(im, vi + kCells);
    ChargeCellsOf(m, chargeNode, cells + kCells);
    n += kChargeCells;
  }
  if (flag == 0) {
    for (int k = 0; k < n; ++k) {
      StampAcReal(cells[k].row, cells[k].col, vr[k]);
      StampAcImag(cells[k].row, cells[k].col, vi[k]);
    }
    return;
  }
  // The current into each terminal: its rows (outer and inner node) times
  // the voltages of their columns.
  std::complex<double> in[5];
  for (int k = 0; k < n; ++k) {
    const Complex vc = AcVoltage(cells[k].col);
    in[cells[k].terminal] += std::complex<double>(vr[k], vi[k]) * std::complex<double>(vc.re, vc.im);
  }
  m.igOut = in[TG].real(), m.igOutImag = in[TG].imag();
  m.idOut = in[TD].real(), m.idOutImag = in[TD].imag();
  m.isOut = in[TS].real(), m.isOutImag = in[TS].imag();
  m.ibOut = in[TB].real(), m.ibOutImag = in[TB].imag();
}

}  // namespace kv
