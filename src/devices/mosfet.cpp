// The MOSFET family of levels 1-3: matrix set-up, the Newton load (limiting,
// bypass, bulk junctions and charges, the channel, Meyer gate charges), the
// AC small-signal stamp and the history kept at accepted time points.
#include "devices/mosfet.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "devices/junction_load.h"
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

// The seven states of a MOSFET, relative to its first: the three Meyer gate
// charges (whose truncation error bounds the step), the two bulk charges;
// the last two are the BSIM loads'.
enum MosState : int { StateQgs = 0, StateQgd = 4, StateQgb = 8, StateQbd = 12, StateQbs = 16 };
constexpr int kDoublesPerMosfet = 28;

// The records this family loads; the BSIM levels share the list.
bool Loaded(const MosfetRecord* m) { return m->level < 4; }

int SetupMosfetMatrix() {
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    if (!Loaded(m)) continue;
    const int g = m->gateNode, d = m->drainNode, s = m->sourceNode, b = m->bulkNode;
    const int gp = m->gatePrimeNode, dp = m->drainPrimeNode, sp = m->sourcePrimeNode,
              bp = m->bulkPrimeNode;
    // RDS, the terminal resistances, the channel and junctions (the first
    // four positions come again as cells of their own).
    if (int e = ReserveMatrixCells({{dp, sp}, {sp, dp}, {dp, dp}, {sp, sp}, {d, d}, {gp, gp},
                                    {gp, g}, {g, gp}, {g, g}, {s, s}, {bp, bp}, {bp, b},
                                    {b, bp}, {b, b}, {dp, dp}, {sp, sp}, {d, dp}, {gp, bp},
                                    {gp, dp}, {gp, sp}, {s, sp}, {bp, dp}, {bp, sp}, {dp, sp},
                                    {dp, d}, {bp, gp}, {dp, gp}, {sp, gp}, {sp, s}, {dp, bp},
                                    {sp, bp}, {sp, dp}}))
      return e;
  }
  return 0;
}

// Hard bounds on a terminal voltage: never beyond 1e10 V, never exactly 0.
double Bounded(double v) {
  if (std::fabs(v) > 1e10) return std::copysign(1e10, v);
  if (std::fabs(v) < 1e-10) return v < 0.0 ? -1e-10 : 1e-10;
  return v;
}

// A bulk junction's current and conductance with GMIN in parallel.
void BulkJunction(double v, double is, double vt, double& i, double& g) {
  const double gmin = gSimOptions.GMIN;
  if (v > 0.0) {
    const double e = std::exp(std::min(v / vt, 300.0));
    i = is * (e - 1.0) + gmin * v;
    g = is * e / vt + gmin;
  } else {
    g = gmin + is / vt;
    i = g * v;
  }
  // A current of exactly 0 would make the relative convergence test fail.
  i = KeepAwayFromZeroAt(i, 1e-100, 1e-100);
}

// A bulk junction's charge and capacitance: depletion (bottom and sidewall)
// with its polynomial beyond the corner, plus the transit-time charge.
// `bottom` and `side` are the junction's charge factors PB x CZ / (1 - M).
void BulkCharge(double v, double czb, double czbsw, double bottom, double side, double f2, double f3,
                double f4, double corner, const double* mv, double i, double g, double& q,
                double& cap) {
  if (czb == 0.0 && czbsw == 0.0) {
    q = cap = 0.0;
    return;
  }
  const double tt = mv[MOSModel::TT];
  if (v >= corner) {
    q = f4 + v * (f2 + v * f3 / 2.0) + tt * i;
    cap = f2 + f3 * v + tt * g;
    return;
  }
  const double mj = mv[MOSModel::MJ], mjsw = mv[MOSModel::MJSW];
  const double a = 1.0 - v / mv[MOSModel::PB];
  // Bottom and sidewall share the logarithm; a grading of one half is a root.
  const bool rootB = mj == 0.5, rootSw = mjsw == 0.5;
  const double la = rootB && rootSw ? 0.0 : std::log(a);
  const double root = rootB || rootSw ? 1.0 / std::sqrt(std::fabs(a)) : 0.0;
  const double sb = rootB ? root : std::exp(-mj * la);
  const double ss = rootSw ? root : std::exp(-mjsw * la);
  q = bottom * (1.0 - a * sb) + side * (1.0 - a * ss) + tt * i;
  cap = czb * sb + czbsw * ss + tt * g;
}

double DrainCurrent(MosfetRecord* m, double vgs, double vgd, double vds, double vbd, double vbs) {
  switch (m->level) {
    case 1: return MosfetDrainCurrentLevel1(m, vgs, vgd, vds, vbd, vbs);
    case 2: return MosfetDrainCurrentLevel2(m, vgs, vgd, vds, vbd, vbs);
    case 3: return MosfetDrainCurrentLevel3(m, vgs, vgd, vds, vbd, vbs);
    default: return 0.0;  // refused when the model was prepared
  }
}

bool CurrentConverged(double predicted, double i, bool inclusive) {
  const double tol = ConvergenceTol(predicted, i, gSimOptions.ABSTOL);
  const double diff = std::fabs(predicted - i);
  return inclusive ? diff < tol : diff <= tol;
}

int LoadMosfets() {
  EngineState& E = gEngine;
  const SimOption& o = gSimOptions;
  const IterMode mode = E.IterationMode;
  const bool firstPoint = E.LoadFirstPoint != 0;  // modes 5 and 6
  const bool timePoints = E.RunPhase == RunPhase::TimePoints;
  const bool charges = E.LoadNeedsCharges != 0;
  const bool storeOutputs = gRunValues.runMode != 2;
  // The predictor extrapolates from the last two accepted points; the first
  // time point has only the operating point behind it, so it predicts that.
  const double r = mode == IterMode::FirstTranPoint ? 0.0 : E.StepRatio;
  double* q = E.StateCharges.data();
  double* cq = E.StateCurrents.data();
  double* rhs = E.RightHandSide.data();
  const double* x = E.Solution.data();
  int s = FirstStateOf(SlotMosfets);
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next, s += kDoublesPerMosfet) {
    auto* m = static_cast<MosfetRecord*>(rec);
    if (!Loaded(m)) continue;
    const double* mv = m->model->values.data();
    MosfetSizeParams& p = m->sizeParams;
    const double type = mv[MosType];
    const double gRds = mv[MOSModel::RDS];
    const int gp = m->gatePrimeNode, dp = m->drainPrimeNode, sp = m->sourcePrimeNode,
              bp = m->bulkPrimeNode;

    // The gate voltages of the last load, for the gate charges' test.
    const double vgsLast = m->vgs, vgdLast = m->vgs - m->vds, vgbLast = m->vgs - m->vbs;

    // 1. The voltages by iteration mode.
    double vbs, vgs, vds;
    bool evaluate = true;  // limiting and the bypass test apply
    bool held = false;
    if (firstPoint) {
      m->vbs = m->vbsPrev, m->vgs = m->vgsPrev, m->vds = m->vdsPrev;
      m->vbd = m->vbsPrev - m->vdsPrev;
      vbs = (1.0 + r) * m->vbsPrev - r * m->vbsPrev2;
      vgs = (1.0 + r) * m->vgsPrev - r * m->vgsPrev2;
      vds = (1.0 + r) * m->vdsPrev - r * m->vdsPrev2;
    } else if (mode == IterMode::SmallSignal) {
      vbs = m->vbs, vgs = m->vgs, vds = m->vds;
    } else if (mode == IterMode::Normal || (mode == IterMode::InitFix && !m->off)) {
      vbs = type * (x[bp] - x[sp]);
      vgs = type * (x[gp] - x[sp]);
      vds = type * (x[dp] - x[sp]);
      // A drain-source voltage that changes sign outside the operating point
      // is held back for one iteration. The held iteration solves nothing:
      // it counts as not converged, or the unchanged solution would pass. A
      // sign change within the node tolerance (a device at vds = 0) is no
      // reversal.
      if (!E.OpPhaseActive) {
        if (vds * m->vds < 0.0 && !IsVoltageConverged(vds, m->vds) && m->signFlipCount < 1) {
          held = true;
          vbs = m->vbs, vgs = m->vgs, vds = m->vds;
          ++m->signFlipCount;
        } else {
          m->signFlipCount = 0;
        }
      }
    } else if (mode == IterMode::InitJunction && !m->off) {
      vds = type * m->icVds, vgs = type * m->icVgs, vbs = type * m->icVbs;
      if (vds == 0.0 && vgs == 0.0 && vbs == 0.0 &&
          (timePoints || E.AnalysisKind != AnalysisKind::Transient || !E.UseInitialConditions)) {
        vbs = -1.0;
        vgs = type * m->tVto;
        vds = 0.0;
      }
      evaluate = false;
    } else {  // held OFF
      vbs = vgs = vds = 0.0;
      evaluate = false;
    }

    int limited = 1;
    bool bypassed = false;
    double cdhat = 0.0, cbhat = 0.0;
    if (evaluate) {
      // 2. Bounds, and the changes against the last load.
      vbs = Bounded(vbs), vgs = Bounded(vgs), vds = Bounded(vds);
      double vbd = vbs - vds, vgd = vgs - vds;
      const double vgdOld = m->vgs - m->vds;
      const double dvbs = vbs - m->vbs, dvbd = vbd - m->vbd, dvgs = vgs - m->vgs;
      const double dvds = vds - m->vds, dvgd = vgd - vgdOld;
      cbhat = m->cbs + m->cbd + m->gbd * dvbd + m->gbs * dvbs;
      cdhat = m->mode >= 0.0
                  ? m->cd - m->gbd * dvbd + m->gmbs * dvbs + m->gm * dvgs + m->gds * dvds
                  : m->cd - (m->gbd - m->gmbs) * dvbd - m->gm * dvgd + m->gds * dvds;

      // 3. Bypass: every voltage and both currents within a thousandth of
      // the usual tolerance of the last load.
      if (!firstPoint && mode != IterMode::SmallSignal && !held) {
        const double tol = E.RelTolMilli;
        auto within = [tol](double a, double b, double abs) {
          return std::fabs(a - b) < tol * std::max(std::fabs(a), std::fabs(b)) + abs;
        };
        const double cbOld = m->cbs + m->cbd;
        bypassed = within(cbhat, cbOld, o.ABSTOL) && within(vbs, m->vbs, o.VNTOL) &&
                   within(vbd, m->vbd, o.VNTOL) && within(vgs, m->vgs, o.VNTOL) &&
                   within(vds, m->vds, o.VNTOL) && within(cdhat, m->cd, o.ABSTOL);
      }
      if (!bypassed) {
        // 4. Limiting of the gate, the drain and the bulk junction.
        const double von = type * m->von;
        if (m->vds >= 0.0) {
          vgs = LimitFetVoltage(vgs, m->vgs, von);
          vds = LimitVds(vgs - vgd, m->vds);
        } else {
          vgd = LimitFetVoltage(vgd, vgdOld, von);
          vds = -LimitVds(-(vgs - vgd), -m->vds);
          vgs = vgd + vds;
        }
        limited = 1;
        if (vds >= 0.0) {
          vbs = LimitPnJunction(limited, vbs, m->vbs, m->vt, m->sourceVcrit);
        } else {
          vbd = LimitPnJunction(limited, vbd, m->vbd, m->vt, m->drainVcrit);
          vbs = vbd + vds;
        }
      }
    }

    double vbd, vgd, vgb, cdrain, capgs, capgd, capgb;
    if (bypassed) {
      vbs = m->vbs, vbd = m->vbd, vgs = m->vgs, vds = m->vds;
      vgd = vgs - vds, vgb = vgs - vbs;
      cdrain = m->mode * (m->cd + m->cbd);
      if (timePoints || E.AnalysisKind == AnalysisKind::Transient) {
        m->capgs = m->cgsOverlap + p.capgsHalf + p.capgsHalfPrev;
        m->capgd = m->cgdOverlap + p.capgdHalf + p.capgdHalfPrev;
        m->capgb = m->cgbOverlap + p.capgbHalf + p.capgbHalfPrev;
      }
      capgs = m->capgs, capgd = m->capgd, capgb = m->capgb;
    } else {
      vbd = vbs - vds, vgd = vgs - vds, vgb = vgs - vbs;
      // 5. The bulk junctions.
      double cbs, gbs, cbd, gbd;
      BulkJunction(vbs, m->sourceSatCur, m->vt, cbs, gbs);
      BulkJunction(vbd, m->drainSatCur, m->vt, cbd, gbd);
      m->mode = vds >= 0.0 ? 1.0 : -1.0;
      // 6, 7. The channel.
      cdrain = DrainCurrent(m, vgs, vgd, vds, vbd, vbs);
      double cd = m->mode * cdrain - cbd;

      // 8. The bulk charges.
      if (charges) {
        double capbs = 0.0, capbd = 0.0;
        BulkCharge(vbs, m->czbs, m->czbssw, p.bottomChargeS, p.sideChargeS, p.f2s, p.f3s, p.f4s,
                   p.tDepCap, mv, cbs, gbs, q[s + StateQbs], capbs);
        BulkCharge(vbd, m->czbd, m->czbdsw, p.bottomChargeD, p.sideChargeD, p.f2d, p.f3d, p.f4d,
                   p.tDepCap, mv, cbd, gbd, q[s + StateQbd], capbd);
        m->capbs = capbs, m->capbd = capbd;
        if (timePoints || (mode == IterMode::FirstTranPoint && !E.UseInitialConditions)) {
          if (mode == IterMode::FirstTranPoint)
            for (int k = 1; k < 4; ++k) {
              q[s + StateQbd + k] = q[s + StateQbd];
              q[s + StateQbs + k] = q[s + StateQbs];
            }
          gbd += IntegrateState(s + StateQbd, capbd);
          cbd += cq[s + StateQbd];
          cd -= cq[s + StateQbd];
          gbs += IntegrateState(s + StateQbs, capbs);
          cbs += cq[s + StateQbs];
        }
      }

      // 9. Convergence of the device's currents.
      if (!(m->off && (mode == IterMode::InitFix || mode == IterMode::SmallSignal))) {
        if (held) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(m, FailureKind::MosfetVdsReversal, 0.0);
        } else if (limited) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(m, FailureKind::MosfetJunction, 0.0);
        } else if (!CurrentConverged(cdhat, cd, true)) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(m, FailureKind::MosfetDrainCurrent, cdhat);
        } else if (!CurrentConverged(cbhat, cbs + cbd, false)) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(m, FailureKind::MosfetBulkCurrent, cbhat);
        }
      }

      // 10. The operating point, and the gate charges.
      m->vbs = vbs, m->vbd = vbd, m->vgs = vgs, m->vds = vds;
      m->cbs = cbs, m->cbd = cbd, m->cd = cd, m->gbs = gbs, m->gbd = gbd;
      if (charges) {
        if (p.oxideCap > 0.0) {
          const double von = type * m->von, vdsat = type * m->vdsat;
          if (m->mode > 0)
            MeyerCapacitances(p.capgsHalf, p.capgdHalf, p.capgbHalf, vgs, vgd, von, vdsat, p.tPhi,
                              p.oxideCap);
          else
            MeyerCapacitances(p.capgdHalf, p.capgsHalf, p.capgbHalf, vgd, vgs, von, vdsat, p.tPhi,
                              p.oxideCap);
        } else {
          p.capgsHalf = p.capgdHalf = p.capgbHalf = 0.0;
        }
        const double vgs1 = m->vgsPrev, vgd1 = vgs1 - m->vdsPrev, vgb1 = vgs1 - m->vbsPrev;
        const bool tranOp = (E.RunPhase == RunPhase::OperatingPoint &&
                             E.AnalysisKind == AnalysisKind::Transient) ||
                            mode == IterMode::SmallSignal;
        if (tranOp) {
          m->capgs = 2.0 * p.capgsHalf + m->cgsOverlap;
          m->capgd = 2.0 * p.capgdHalf + m->cgdOverlap;
          m->capgb = 2.0 * p.capgbHalf + m->cgbOverlap;
        } else {
          m->capgs = p.capgsHalf + p.capgsHalfPrev + m->cgsOverlap;
          m->capgd = p.capgdHalf + p.capgdHalfPrev + m->cgdOverlap;
          m->capgb = p.capgbHalf + p.capgbHalfPrev + m->cgbOverlap;
        }
        if (firstPoint) {
          for (int k : {StateQgs, StateQgd, StateQgb})
            q[s + k] = (1.0 + r) * q[s + k + 1] - r * q[s + k + 2];
        } else if (timePoints) {
          q[s + StateQgs] = (vgs - vgs1) * m->capgs + q[s + StateQgs + 1];
          q[s + StateQgd] = (vgd - vgd1) * m->capgd + q[s + StateQgd + 1];
          q[s + StateQgb] = (vgb - vgb1) * m->capgb + q[s + StateQgb + 1];
        } else {
          q[s + StateQgs] = vgs * m->capgs;
          q[s + StateQgd] = vgd * m->capgd;
          q[s + StateQgb] = vgb * m->capgb;
        }
      }
      capgs = m->capgs, capgd = m->capgd, capgb = m->capgb;
    }

    // 11. The gate charges' companions (bypassed devices too).
    double gcgs = 0, ceqgs = 0, gcgd = 0, ceqgd = 0, gcgb = 0, ceqgb = 0;
    const bool gateCompanions = mode != IterMode::FirstTranPoint && timePoints;
    if (gateCompanions) {
      IntegrateCharge(s + StateQgs, capgs, gcgs, ceqgs);
      IntegrateCharge(s + StateQgd, capgd, gcgd, ceqgd);
      IntegrateCharge(s + StateQgb, capgb, gcgb, ceqgb);
      ceqgs += E.Ag0 * q[s + StateQgs] - gcgs * vgs;
      ceqgd += E.Ag0 * q[s + StateQgd] - gcgd * vgd;
      ceqgb += E.Ag0 * q[s + StateQgb] - gcgb * vgb;
    } else if (mode == IterMode::FirstTranPoint) {
      for (int k : {StateQgs, StateQgd, StateQgb})
        for (int h = 1; h < 4; ++h) cq[s + k + h] = cq[s + k];
    }
    {
      // The gate charges' currents are tested like the channel's: a time
      // point may be accepted after the predictor's single solve, and a
      // charge current that no test covers would keep the predictor's error.
      const int states[3] = {StateQgs, StateQgd, StateQgb};
      const double gc[3] = {gcgs, gcgd, gcgb};
      if (mode == IterMode::Normal && gateCompanions && !bypassed && !held) {
        const double dv[3] = {vgs - vgsLast, vgd - vgdLast, vgb - vgbLast};
        for (int k = 0; k < 3; ++k) {
          const double predicted = m->gateChargeCurrent[k] + m->gateChargeConductance[k] * dv[k];
          if (!CurrentConverged(predicted, cq[s + states[k]], true)) {
            m->failedChargeCurrent = cq[s + states[k]];
            ++E.NonConvergedCount;
            RecordConvergenceFailure(m, FailureKind::MosfetTotalDrainCurrent, predicted);
            break;
          }
        }
      }
      for (int k = 0; k < 3; ++k) {
        m->gateChargeCurrent[k] = gateCompanions ? cq[s + states[k]] : 0.0;
        m->gateChargeConductance[k] = gc[k];
      }
    }

    // 12. The right-hand side.
    const double gm = m->gm, gds = m->gds, gmbs = m->gmbs, gbd = m->gbd, gbs = m->gbs;
    const double ceqbs = type * (m->cbs - gbs * vbs);
    const double ceqbd = type * (m->cbd - gbd * vbd);
    double xnrm, xrev, cdreq;
    if (m->mode >= 0.0) {
      xnrm = 1.0, xrev = 0.0;
      cdreq = type * (cdrain - gds * vds - gm * vgs - gmbs * vbs);
    } else {
      xnrm = 0.0, xrev = 1.0;
      cdreq = -type * (cdrain + gds * vds - gm * vgd - gmbs * vbd);
    }
    rhs[gp] -= type * (ceqgs + ceqgb + ceqgd);
    rhs[bp] -= ceqbs + ceqbd - type * ceqgb;
    rhs[dp] += ceqbd - cdreq + type * ceqgd;
    rhs[sp] += cdreq + ceqbs + type * ceqgs;

    // 13. The 32 cells in the order of the set-up. A terminal resistance or
    // RDS that is absent adds nothing: its cells are passed over.
    const double gdpr = m->drainConductance, gspr = m->sourceConductance;
    const double gg = m->gateConductance, gbb = m->bulkConductance;
    const double sense = xnrm - xrev;
    MatrixCell* const c = E.ElementRefList.data() + E.ElementCursor;
    E.ElementCursor += 32;
    // (In the order of the cells: two cells of one element add up in it in
    // the same order at every load.)
    if (gRds != 0.0) *c[0] -= gRds, *c[1] -= gRds, *c[2] += gRds, *c[3] += gRds;
    if (gdpr != 0.0) *c[4] += gdpr;
    *c[5] += gcgb + gg + gcgd + gcgs;
    if (gg != 0.0) *c[6] -= gg, *c[7] -= gg, *c[8] += gg;
    if (gspr != 0.0) *c[9] += gspr;
    *c[10] += gbs + gbb + gcgb + gbd;
    if (gbb != 0.0) *c[11] -= gbb, *c[12] -= gbb, *c[13] += gbb;
    *c[14] += gds + gdpr + gcgd + gbd + xrev * (gm + gmbs);
    *c[15] += gds + gspr + gcgs + gbs + xnrm * (gm + gmbs);
    if (gdpr != 0.0) *c[16] -= gdpr;
    *c[17] -= gcgb;
    *c[18] -= gcgd;
    *c[19] -= gcgs;
    if (gspr != 0.0) *c[20] -= gspr;
    *c[21] -= gbd;
    *c[22] -= gbs;
    *c[23] -= gds + xnrm * (gm + gmbs);
    if (gdpr != 0.0) *c[24] -= gdpr;
    *c[25] -= gcgb;
    *c[26] += sense * gm - gcgd;
    *c[27] -= sense * gm + gcgs;
    if (gspr != 0.0) *c[28] -= gspr;
    *c[29] += sense * gmbs - gbd;
    *c[30] -= gbs + sense * gmbs;
    *c[31] -= gds + xrev * (gm + gmbs);

    if (bypassed) {
      // A bypassed device keeps its terminal currents and power.
      E.PowerDissipatedTotal += std::fabs(m->powerDissipated);
      E.PowerStoredTotal += m->powerStored;
      continue;
    }
    // 14. Terminal currents (the companion currents of charges not
    // integrated in this load count as 0).
    const bool bulkIntegrated =
        charges && (timePoints || (mode == IterMode::FirstTranPoint && !E.UseInitialConditions));
    const double cqgs = gateCompanions ? cq[s + StateQgs] : 0.0;
    const double cqgd = gateCompanions ? cq[s + StateQgd] : 0.0;
    const double cqgb = gateCompanions ? cq[s + StateQgb] : 0.0;
    const double cqbd = bulkIntegrated ? cq[s + StateQbd] : 0.0;
    const double cqbs = bulkIntegrated ? cq[s + StateQbs] : 0.0;
    if (storeOutputs) {
      m->igOut = type * (cqgs + cqgb + cqgd);
      m->idOut = m->idOut2 = type * (vds * gRds + m->cd - cqgd);
      m->ibOut = type * (m->cbd + m->cbs - cqgb);
      m->isOut = -m->igOut - m->idOut - m->ibOut;
    }
    // 15. Power, for every MOSFET.
    double pd = std::fabs(vbd * (m->cbd - cqbd)) + std::fabs(vbs * (m->cbs - cqbs)) +
                std::fabs(vds * cdrain) + vds * vds * gRds;
    if (gdpr != 0.0) pd += m->idOut * m->idOut / gdpr;
    if (gspr != 0.0) pd += m->isOut * m->isOut / gspr;
    if (gg != 0.0) pd += m->igOut * m->igOut / gg;
    if (gbb != 0.0) pd += m->ibOut * m->ibOut / gbb;
    m->powerDissipated = pd;
    m->powerStored = vgd * cqgd + vbd * cqbd + vgs * cqgs + vbs * cqbs + vgb * cqgb;
    E.PowerDissipatedTotal += std::fabs(pd);
    E.PowerStoredTotal += m->powerStored;
    if (pd > 0.1) m->condition = Condition::Hot;
  }
  return 0;
}

// The small-signal values of one MOSFET at its operating point.
struct MosAcValues {
  double xnrm = 1.0, xrev = 0.0;
  double gds = 0.0;  // the channel's with RDS beside it
  double xgs = 0.0, xgd = 0.0, xgb = 0.0, xbd = 0.0, xbs = 0.0;
};
MosAcValues AcValuesOf(const MosfetRecord* m, double omega) {
  const MosfetSizeParams& p = m->sizeParams;
  MosAcValues a;
  if (m->mode < 0.0) a.xnrm = 0.0, a.xrev = 1.0;
  // RDS conducts at every frequency as it does in the DC load.
  a.gds = m->gds + m->model->values[MOSModel::RDS];
  a.xgs = omega * (2.0 * p.capgsHalf + m->cgsOverlap);
  a.xgd = omega * (2.0 * p.capgdHalf + m->cgdOverlap);
  a.xgb = omega * (2.0 * p.capgbHalf + m->cgbOverlap);
  a.xbd = omega * m->capbd;
  a.xbs = omega * m->capbs;
  return a;
}

int LoadAcMosfets(int flag) {
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next) {
    auto* m = static_cast<MosfetRecord*>(rec);
    if (!Loaded(m)) continue;
    const MosAcValues a = AcValuesOf(m, gAc.AcOmega);
    const int g = m->gateNode, d = m->drainNode, s = m->sourceNode, b = m->bulkNode;
    const int gp = m->gatePrimeNode, dp = m->drainPrimeNode, sp = m->sourcePrimeNode,
              bp = m->bulkPrimeNode;
    const double gm = m->gm, gmbs = m->gmbs, gbd = m->gbd, gbs = m->gbs, gds = a.gds;
    const double sense = a.xnrm - a.xrev;
    if (flag == 0) {
      StampAcImag(gp, gp, a.xgs + a.xgd + a.xgb);
      StampAcImag(bp, bp, a.xgb + a.xbd + a.xbs);
      StampAcImag(dp, dp, a.xgd + a.xbd);
      StampAcImag(sp, sp, a.xgs + a.xbs);
      StampAcImag(gp, bp, -a.xgb);
      StampAcImag(gp, dp, -a.xgd);
      StampAcImag(gp, sp, -a.xgs);
      StampAcImag(bp, gp, -a.xgb);
      StampAcImag(bp, dp, -a.xbd);
      StampAcImag(bp, sp, -a.xbs);
      StampAcImag(dp, gp, -a.xgd);
      StampAcImag(dp, bp, -a.xbd);
      StampAcImag(sp, gp, -a.xgs);
      StampAcImag(sp, bp, -a.xbs);
      const double gg = m->gateConductance, gb = m->bulkConductance;
      const double gdpr = m->drainConductance, gspr = m->sourceConductance;
      StampAcReal(g, g, gg);
      StampAcReal(gp, gp, gg);
      StampAcReal(g, gp, -gg);
      StampAcReal(gp, g, -gg);
      StampAcReal(d, d, gdpr);
      StampAcReal(s, s, gspr);
      StampAcReal(bp, bp, gbd + gbs + gb);
      StampAcReal(bp, b, -gb);
      StampAcReal(b, bp, -gb);
      StampAcReal(b, b, gb);
      StampAcReal(dp, dp, gdpr + gds + gbd + a.xrev * (gm + gmbs));
      StampAcReal(sp, sp, gspr + gds + gbs + a.xnrm * (gm + gmbs));
      StampAcReal(d, dp, -gdpr);
      StampAcReal(s, sp, -gspr);
      StampAcReal(bp, dp, -gbd);
      StampAcReal(bp, sp, -gbs);
      StampAcReal(dp, d, -gdpr);
      StampAcReal(dp, gp, sense * gm);
      StampAcReal(dp, bp, -gbd + sense * gmbs);
      StampAcReal(dp, sp, -gds - a.xnrm * (gm + gmbs));
      StampAcReal(sp, gp, -sense * gm);
      StampAcReal(sp, s, -gspr);
      StampAcReal(sp, bp, -gbs - sense * gmbs);
      StampAcReal(sp, dp, -gds - a.xrev * (gm + gmbs));
      continue;
    }
    // The complex terminal currents of the stamp.
    using C = std::complex<double>;
    auto at = [](int node) {
      const Complex v = AcVoltage(node);
      return C(v.re, v.im);
    };
    const C vg = at(gp), vd = at(dp), vs = at(sp), vb = at(bp);
    const C vref = a.xnrm > 0.0 ? vs : vd;
    const C j(0.0, 1.0);
    const C cds = gds * (vd - vs);
    const C cbd = gbd * (vb - vd);
    const C cbs = gbs * (vb - vs);
    const C ch = sense * (gm * (vg - vref) + gmbs * (vb - vref));
    const C jgs = j * a.xgs * (vg - vs);
    const C jgd = j * a.xgd * (vg - vd);
    const C jgb = j * a.xgb * (vg - vb);
    const C jbd = j * a.xbd * (vb - vd);
    const C jbs = j * a.xbs * (vb - vs);
    const C ig = jgb + jgd + jgs;
    const C id = ch - jgd + cds - cbd - jbd;
    const C is = -ch - jgs - cds - cbs - jbs;
    const C ib = jbs + cbs + jbd + cbd - jgb;
    m->igOut = ig.real(), m->igOutImag = ig.imag();
    m->idOut = id.real(), m->idOutImag = id.imag();
    m->isOut = is.real(), m->isOutImag = is.imag();
    m->ibOut = ib.real(), m->ibOutImag = ib.imag();
  }
  return 0;
}

void AcceptMosfets() {
  const bool timePoints = gEngine.RunPhase == RunPhase::TimePoints;
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next) {
    auto* m = static_cast<MosfetRecord*>(rec);
    m->vbsPrev2 = m->vbsPrev, m->vgsPrev2 = m->vgsPrev, m->vdsPrev2 = m->vdsPrev;
    m->vbsPrev = m->vbs, m->vgsPrev = m->vgs, m->vdsPrev = m->vds;
    if (timePoints && Loaded(m)) {
      MosfetSizeParams& p = m->sizeParams;
      p.capgsHalfPrev = p.capgsHalf;
      p.capgdHalfPrev = p.capgdHalf;
      p.capgbHalfPrev = p.capgbHalf;
    }
  }
}

int MosfetPresentValues(const DeviceRecord* device, FailureKind kind, double* out) {
  const auto* m = static_cast<const MosfetRecord*>(device);
  switch (kind) {
    case FailureKind::MosfetJunction:
      out[0] = m->vbs, out[1] = m->vbd, out[2] = m->sourceVcrit, out[3] = m->drainVcrit;
      return 4;
    case FailureKind::MosfetDrainCurrent: out[0] = m->cd; return 1;
    case FailureKind::MosfetBulkCurrent: out[0] = m->cbs + m->cbd; return 1;
    case FailureKind::MosfetVdsReversal: out[0] = m->vds; return 1;
    case FailureKind::MosfetTotalDrainCurrent: out[0] = m->failedChargeCurrent; return 1;
    default: return 0;
  }
}

constexpr FailureKind kMosfetFailures[] = {FailureKind::MosfetJunction,
                                           FailureKind::MosfetDrainCurrent,
                                           FailureKind::MosfetBulkCurrent,
                                           FailureKind::MosfetVdsReversal,
                                           FailureKind::MosfetTotalDrainCurrent};

}  // namespace

extern const DeviceFamily kMosfetFamily = {
    .name = "MOSFETs",
    .slot = SlotMosfets,
    .list = MosfetList,
    .stateBlock = StateBlock::Mosfets,
    .statesPerDevice = 7,  // three gate and two bulk charges, two for the BSIM loads
    .truncationStateCount = 3,
    .setup = SetupMosfetMatrix,
    .load = LoadMosfets,
    .acLoad = LoadAcMosfets,
    .acLoadPosition = AcMosfets,
    .acCurrentPosition = AcCurMosfets,
    .modelTemperature = MosfetModelTemperature,
    .deviceTemperature = MosfetDeviceTemperature,
    .failureKinds = kMosfetFailures,
    .failureKindCount = 5,
    .presentValues = MosfetPresentValues,
    .acceptTimePoint = AcceptMosfets,
};

}  // namespace kv
