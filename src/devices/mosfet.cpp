// The MOSFET family of levels 1-3: matrix set-up, the Newton load (limiting,
// bypass, bulk junctions and charges, the channel, Meyer gate charges), the
// AC small-signal stamp and the history kept at accepted time points.
#include "devices/mosfet.h"
#include "devices/mosfet_channel.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "devices/junction_load.h"
#include "devices/mosfet_junction_math.h"
#include "devices/multiversion.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

// The load's junction powers pass vectors wider than the baseline
// processor's registers between inlined functions (see the junction math).
#pragma GCC diagnostic ignored "-Wpsabi"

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

// A bulk junction's current and conductance with GMIN in parallel, for
// e = exp(v / vt) where v > 0.
void BulkJunction(double v, double e, double is, double vt, double gmin, double& i, double& g) {
  if (v > 0.0) {
    i = is * (e - 1.0) + gmin * v;
    g = is * e / vt + gmin;
  } else {
    g = gmin + is / vt;
    i = g * v;
  }
  // A current of exactly 0 would make the relative convergence test fail.
  i = KeepAwayFromZeroAt(i, 1e-100, 1e-100);
}

// Both bulk junctions (source, drain) with one exponential of the pair when
// either conducts forward; the exponent saturates at 300.
void BulkJunctions(const MosfetRecord& m, double gmin, double vbs, double vbd, double& cbs,
                   double& gbs, double& cbd, double& gbd) {
  const double vt = m.vt;
  JunctionPair e = {0.0, 0.0};
  if (vbs > 0.0 || vbd > 0.0) {
    // A reverse-biased lane's exponential is not used; its argument is
    // only kept inside the pair exponential's range.
    const JunctionPair x = {std::max(std::min(vbs / vt, 300.0), -700.0),
                            std::max(std::min(vbd / vt, 300.0), -700.0)};
    e = JunctionExp(x);
  }
  BulkJunction(vbs, e[0], m.sourceSatCur, vt, gmin, cbs, gbs);
  BulkJunction(vbd, e[1], m.drainSatCur, vt, gmin, cbd, gbd);
}

// The depletion charge of a bulk junction below the corner is
// bottom x (1 - a^(1-MJ)) + side x (1 - a^(1-MJSW)) with a = 1 - v / PB:
// the powers a^-MJ and a^-MJSW of both junctions (lane 0 the source's,
// lane 1 the drain's). A lane beyond the corner works on a = 1 instead and
// takes the polynomial; most loads have both junctions below it, and pass
// over the lane selections.
struct DepletionPowers {
  JunctionPair a, bottom, side;
  bool beyond;
  JunctionPairBits below;
};
DepletionPowers DepletionPowersAt(const MosfetRecord& m, const double* mv, JunctionPair v) {
  const MosfetSizeParams& p = m.sizeParams;
  const double mj = mv[MOSModel::MJ], mjsw = mv[MOSModel::MJSW];
  DepletionPowers d;
  d.beyond = v[0] >= p.tDepCap || v[1] >= p.tDepCap;
  d.below = ~(v >= p.tDepCap);
  const JunctionPair one = {1.0, 1.0};
  d.a = 1.0 - v / mv[MOSModel::PB];
  if (d.beyond) d.a = SelectLanes(d.below, d.a, one);
  // Bottom and sidewall share the logarithm; a grading of one half is a root.
  const bool rootB = mj == 0.5, rootSw = mjsw == 0.5;
  if (rootB || rootSw) {
    d.bottom = d.side = 1.0 / JunctionRoot(d.a);
    // At most one of the two is left to the logarithm.
    if (!rootB) d.bottom = JunctionExp(-mj * JunctionLog(d.a));
    if (!rootSw) d.side = JunctionExp(-mjsw * JunctionLog(d.a));
  } else {
    // Both powers through one exponential of four lanes.
    const JunctionPair la = JunctionLog(d.a);
    const JunctionQuad e = JunctionExp(JunctionQuad(__builtin_shufflevector(-mj * la, -mjsw * la, 0, 1, 2, 3)));
    d.bottom = __builtin_shufflevector(e, e, 0, 1);
    d.side = __builtin_shufflevector(e, e, 2, 3);
  }
  return d;
}

// Both bulk junctions' charges and capacitances at their voltages `v`, with
// the powers `d` there, currents `i` and conductances `g`: depletion (bottom
// and sidewall) with its polynomial beyond the corner, plus the transit-time
// charge.
void BulkCharges(const MosfetRecord& m, const double* mv, JunctionPair v, const DepletionPowers& d,
                 JunctionPair i, JunctionPair g, JunctionPair& q, JunctionPair& cap) {
  const MosfetSizeParams& p = m.sizeParams;
  const double tt = mv[MOSModel::TT];
  const JunctionPair czb = {m.czbs, m.czbd}, czbsw = {m.czbssw, m.czbdsw};
  const JunctionPair bottom = {p.bottomChargeS, p.bottomChargeD};
  const JunctionPair side = {p.sideChargeS, p.sideChargeD};
  q = bottom * (1.0 - d.a * d.bottom) + side * (1.0 - d.a * d.side) + tt * i;
  cap = czb * d.bottom + czbsw * d.side + tt * g;
  if (d.beyond) {
    const JunctionPair f2 = {p.f2s, p.f2d}, f3 = {p.f3s, p.f3d}, f4 = {p.f4s, p.f4d};
    q = SelectLanes(d.below, q, f4 + v * (f2 + v * f3 / 2.0) + tt * i);
    cap = SelectLanes(d.below, cap, f2 + f3 * v + tt * g);
  }
  // A junction without capacitance holds no charge.
  if (p.chargelessJunction) {
    const JunctionPairBits none = (czb == 0.0) & (czbsw == 0.0);
    const JunctionPair zero = {0.0, 0.0};
    q = SelectLanes(none, zero, q);
    cap = SelectLanes(none, zero, cap);
  }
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

// What every MOSFET's load reads of the engine in one pass, taken once: the
// loads write the matrix, the right-hand side and the states through plain
// pointers, after which the engine's own fields would have to be read again.
struct MosLoadPass {
  IterMode mode = IterMode::Normal;
  bool firstPoint = false;  // modes 5 and 6: voltages predicted from the history
  bool firstTranPoint = false;
  bool timePoints = false;
  bool charges = false;
  bool storeOutputs = true;
  bool opPhaseActive = false;
  // The last load of this solve was an iteration of it (not its first load).
  bool afterIterate = false;
  // Mode 2: initial conditions of all zero start the device at its start
  // voltages (always, except in the initial-condition load of a transient).
  bool zeroIcStarts = false;
  // The gate capacitances are twice the present halves (the transient's
  // operating point and the small-signal load), else the two points' halves.
  bool doubledHalves = false;
  bool bypassKeepsCaps = false;  // a bypassed device stores both points' halves
  bool integrateBulk = false;    // the bulk charges are integrated
  bool gateCompanions = false;   // the gate charges are integrated
  double r = 0.0;                // the predictor's step ratio
  double relTolMilli = 0.0, abstol = 0.0, vntol = 0.0, gmin = 0.0, ag0 = 0.0;
  StateRate rate;
  const double* x = nullptr;
  double* rhs = nullptr;
  double* q = nullptr;
  double* cq = nullptr;
  MatrixCell* cells = nullptr;
  // Sums of the pass, written back to the engine at its end.
  double powerDissipated = 0.0, powerStored = 0.0;
};

MosLoadPass BeginMosLoadPass() {
  const EngineState& E = gEngine;
  const SimOption& o = gSimOptions;
  MosLoadPass P;
  P.mode = E.IterationMode;
  P.firstPoint = E.LoadFirstPoint != 0;
  P.firstTranPoint = P.mode == IterMode::FirstTranPoint;
  P.timePoints = E.RunPhase == RunPhase::TimePoints;
  P.charges = E.LoadNeedsCharges != 0;
  P.storeOutputs = gRunValues.runMode != 2;
  P.opPhaseActive = E.OpPhaseActive != 0;
  P.afterIterate = E.OpIterations >= 2;
  const bool transient = E.AnalysisKind == AnalysisKind::Transient;
  P.zeroIcStarts = P.timePoints || !transient || !E.UseInitialConditions;
  P.doubledHalves = (E.RunPhase == RunPhase::OperatingPoint && transient) ||
                    P.mode == IterMode::SmallSignal;
  P.bypassKeepsCaps = P.timePoints || transient;
  P.integrateBulk = P.timePoints || (P.firstTranPoint && !E.UseInitialConditions);
  P.gateCompanions = !P.firstTranPoint && P.timePoints;
  // The predictor extrapolates from the last two accepted points; the first
  // time point has only the operating point behind it, so it predicts that.
  P.r = P.firstTranPoint ? 0.0 : E.StepRatio;
  P.relTolMilli = E.RelTolMilli;
  P.abstol = o.ABSTOL, P.vntol = o.VNTOL, P.gmin = o.GMIN, P.ag0 = E.Ag0;
  P.x = gEngine.Solution.data();
  P.rhs = gEngine.RightHandSide.data();
  P.q = gEngine.StateCharges.data();
  P.cq = gEngine.StateCurrents.data();
  P.cells = gEngine.ElementRefList.data() + E.ElementCursor;
  P.powerDissipated = E.PowerDissipatedTotal;
  P.powerStored = E.PowerStoredTotal;
  return P;
}

// Counts a failed convergence test of the device and records it.
void NotConverged(const MosfetRecord* m, FailureKind kind, double value) {
  ++gEngine.NonConvergedCount;
  RecordConvergenceFailure(m, kind, value);
}

// What the first part of a device's load hands to the rest: the voltages
// the new iterate is compared with (the last load's, or the last accepted
// point's where the predictor extrapolates from them), the new voltages after
// the bypass test and the limiting, the currents the last load predicts, and
// the depletion powers at the new voltages.
struct MosIterate {
  double sVbs, sVgs, sVds, sVbd;
  double vbs, vgs, vds;
  double cdhat, cbhat;
  int limited;
  bool bypassed, held;
  DepletionPowers depletion;
};

// Steps 1 to 4 of a device's load and the depletion powers of step 8; they
// write nothing but the device's sign-reversal count. The loop starts them
// for the next device before it finishes the present one: the powers'
// exponentials are the longest chain of dependent operations in a load, and
// the processor completes them while it stamps the device before.
void BeginMosfet(MosfetRecord* m, const MosLoadPass& P, MosIterate& it) {
  const IterMode mode = P.mode;
  const double* mv = m->model->values.data();
  const double type = mv[MosType];
  const int gp = m->gatePrimeNode, dp = m->drainPrimeNode, sp = m->sourcePrimeNode,
            bp = m->bulkPrimeNode;

  // The voltages of the last load, which the predictor replaces by those of
  // the last accepted point.
  double sVbs = m->vbs, sVgs = m->vgs, sVds = m->vds, sVbd = m->vbd;

  // 1. The voltages by iteration mode.
  double vbs, vgs, vds;
  bool evaluate = true;  // limiting and the bypass test apply
  bool held = false;
  if (P.firstPoint) {
    const double r = P.r;
    sVbs = m->vbsPrev, sVgs = m->vgsPrev, sVds = m->vdsPrev;
    sVbd = m->vbsPrev - m->vdsPrev;
    vbs = (1.0 + r) * m->vbsPrev - r * m->vbsPrev2;
    vgs = (1.0 + r) * m->vgsPrev - r * m->vgsPrev2;
    vds = (1.0 + r) * m->vdsPrev - r * m->vdsPrev2;
  } else if (mode == IterMode::SmallSignal) {
    vbs = sVbs, vgs = sVgs, vds = sVds;
  } else if (mode == IterMode::Normal || (mode == IterMode::InitFix && !m->off)) {
    const double* x = P.x;
    vbs = type * (x[bp] - x[sp]);
    vgs = type * (x[gp] - x[sp]);
    vds = type * (x[dp] - x[sp]);
    // A drain-source voltage that changes sign outside the operating point
    // is held back for one iteration. The held iteration solves nothing:
    // it counts as not converged, or the unchanged solution would pass. A
    // sign change within the node tolerance (a device at vds = 0) is no
    // reversal, nor is one against the first load of a solve: its voltages
    // are the predictor's extrapolation or the start values, not an iterate
    // that Newton's method could swing away from.
    if (!P.opPhaseActive) {
      if (vds * sVds < 0.0 && P.afterIterate && !IsVoltageConverged(vds, sVds) &&
          m->signFlipCount < 1) {
        held = true;
        vbs = sVbs, vgs = sVgs, vds = sVds;
        ++m->signFlipCount;
      } else {
        m->signFlipCount = 0;
      }
    }
  } else if (mode == IterMode::InitJunction && !m->off) {
    vds = type * m->icVds, vgs = type * m->icVgs, vbs = type * m->icVbs;
    if (vds == 0.0 && vgs == 0.0 && vbs == 0.0 && P.zeroIcStarts) {
      vbs = -1.0;
      vgs = type * m->tVto;
      vds = 0.0;
    }
    evaluate = false;
  } else {  // held OFF
    vbs = vgs = vds = 0.0;
    evaluate = false;
  }

  // The currents and conductances of the last load.
  double cd = m->cd, cbs = m->cbs, cbd = m->cbd;
  double gm = m->gm, gds = m->gds, gmbs = m->gmbs, gbd = m->gbd, gbs = m->gbs;
  int limited = 1;
  bool bypassed = false;
  double cdhat = 0.0, cbhat = 0.0;
  if (evaluate) {
    // 2. Bounds, and the changes against the last load.
    vbs = Bounded(vbs), vgs = Bounded(vgs), vds = Bounded(vds);
    double vbd = vbs - vds, vgd = vgs - vds;
    const double vgdOld = sVgs - sVds;
    const double dvbs = vbs - sVbs, dvbd = vbd - sVbd, dvgs = vgs - sVgs;
    const double dvds = vds - sVds, dvgd = vgd - vgdOld;
    cbhat = cbs + cbd + gbd * dvbd + gbs * dvbs;
    cdhat = m->mode >= 0.0 ? cd - gbd * dvbd + gmbs * dvbs + gm * dvgs + gds * dvds
                           : cd - (gbd - gmbs) * dvbd - gm * dvgd + gds * dvds;

    // 3. Bypass: every voltage and both currents within a thousandth of
    // the usual tolerance of the last load.
    if (!P.firstPoint && mode != IterMode::SmallSignal && !held) {
      const double tol = P.relTolMilli;
      auto within = [tol](double a, double b, double abs) {
        return std::fabs(a - b) < tol * std::max(std::fabs(a), std::fabs(b)) + abs;
      };
      const double cbOld = cbs + cbd;
      bypassed = within(cbhat, cbOld, P.abstol) && within(vbs, sVbs, P.vntol) &&
                 within(vbd, sVbd, P.vntol) && within(vgs, sVgs, P.vntol) &&
                 within(vds, sVds, P.vntol) && within(cdhat, cd, P.abstol);
    }
    if (!bypassed) {
      // 4. Limiting of the gate, the drain and the bulk junction.
      const double von = type * m->von;
      if (sVds >= 0.0) {
        vgs = LimitFetVoltage(vgs, sVgs, von);
        vds = LimitVds(vgs - vgd, sVds);
      } else {
        vgd = LimitFetVoltage(vgd, vgdOld, von);
        vds = -LimitVds(-(vgs - vgd), -sVds);
        vgs = vgd + vds;
      }
      limited = 1;
      if (vds >= 0.0) {
        vbs = LimitPnJunction(limited, vbs, sVbs, m->vt, m->sourceVcrit);
      } else {
        vbd = LimitPnJunction(limited, vbd, sVbd, m->vt, m->drainVcrit);
        vbs = vbd + vds;
      }
    }
  }

  it.sVbs = sVbs, it.sVgs = sVgs, it.sVds = sVds, it.sVbd = sVbd;
  it.cdhat = cdhat, it.cbhat = cbhat;
  it.limited = limited;
  it.bypassed = bypassed, it.held = held;
  it.vbs = vbs, it.vgs = vgs, it.vds = vds;
  if (bypassed) return;
  if (P.charges) it.depletion = DepletionPowersAt(*m, mv, JunctionPair{vbs, vbs - vds});
}

// Steps 5 to 15 of a device's load, from what BeginMosfet found: `q` and
// `cq` are its states, `c` its 32 cells.
void FinishMosfet(MosfetRecord* m, MosLoadPass& P, const MosIterate& it, double* q, double* cq,
                  MatrixCell* c) {
  const IterMode mode = P.mode;
  const double* mv = m->model->values.data();
  MosfetSizeParams& p = m->sizeParams;
  const double type = mv[MosType];
  const double gRds = m->rdsConductance;
  const int gp = m->gatePrimeNode, dp = m->drainPrimeNode, sp = m->sourcePrimeNode,
            bp = m->bulkPrimeNode;
  const double sVbs = it.sVbs, sVgs = it.sVgs, sVds = it.sVds, sVbd = it.sVbd;
  const double cdhat = it.cdhat, cbhat = it.cbhat;
  const int limited = it.limited;
  const bool bypassed = it.bypassed, held = it.held;
  double vbs = it.vbs, vgs = it.vgs, vds = it.vds;
  // The currents and conductances of the last load.
  double cd = m->cd, cbs = m->cbs, cbd = m->cbd;
  double gm = m->gm, gds = m->gds, gmbs = m->gmbs, gbd = m->gbd, gbs = m->gbs;

  double vbd, vgd, vgb, cdrain, capgs, capgd, capgb;
  if (bypassed) {
    vbs = sVbs, vbd = sVbd, vgs = sVgs, vds = sVds;
    vgd = vgs - vds, vgb = vgs - vbs;
    cdrain = m->mode * (cd + cbd);
    if (P.bypassKeepsCaps) {
      m->capgs = m->cgsOverlap + p.capgsHalf + p.capgsHalfPrev;
      m->capgd = m->cgdOverlap + p.capgdHalf + p.capgdHalfPrev;
      m->capgb = m->cgbOverlap + p.capgbHalf + p.capgbHalfPrev;
    }
    capgs = m->capgs, capgd = m->capgd, capgb = m->capgb;
  } else {
    vbd = vbs - vds, vgd = vgs - vds, vgb = vgs - vbs;
    const DepletionPowers& depletion = it.depletion;
    // 5. The bulk junctions.
    BulkJunctions(*m, P.gmin, vbs, vbd, cbs, gbs, cbd, gbd);
    const double sense = vds >= 0.0 ? 1.0 : -1.0;
    m->mode = sense;
    // 6, 7. The channel.
    cdrain = DrainCurrent(m, vgs, vgd, vds, vbd, vbs);
    gm = m->gm, gds = m->gds, gmbs = m->gmbs;
    cd = sense * cdrain - cbd;

    // 8. The bulk charges.
    if (P.charges) {
      JunctionPair charge, capacitance;
      BulkCharges(*m, mv, JunctionPair{vbs, vbd}, depletion, JunctionPair{cbs, cbd},
                  JunctionPair{gbs, gbd}, charge, capacitance);
      q[StateQbs] = charge[0], q[StateQbd] = charge[1];
      const double capbs = capacitance[0], capbd = capacitance[1];
      m->capbs = capbs, m->capbd = capbd;
      if (P.integrateBulk) {
        if (P.firstTranPoint)
          for (int k = 1; k < 4; ++k) {
            q[StateQbd + k] = q[StateQbd];
            q[StateQbs + k] = q[StateQbs];
          }
        P.rate(q + StateQbd, cq + StateQbd);
        gbd += P.ag0 * capbd;
        cbd += cq[StateQbd];
        cd -= cq[StateQbd];
        P.rate(q + StateQbs, cq + StateQbs);
        gbs += P.ag0 * capbs;
        cbs += cq[StateQbs];
      }
    }

    // 9. Convergence of the device's currents.
    if (!(m->off && (mode == IterMode::InitFix || mode == IterMode::SmallSignal))) {
      if (held) NotConverged(m, FailureKind::MosfetVdsReversal, 0.0);
      else if (limited) NotConverged(m, FailureKind::MosfetJunction, 0.0);
      else if (!CurrentConverged(cdhat, cd, true))
        NotConverged(m, FailureKind::MosfetDrainCurrent, cdhat);
      else if (!CurrentConverged(cbhat, cbs + cbd, false))
        NotConverged(m, FailureKind::MosfetBulkCurrent, cbhat);
    }

    // 10. The operating point, and the gate charges.
    m->vbs = vbs, m->vbd = vbd, m->vgs = vgs, m->vds = vds;
    m->cbs = cbs, m->cbd = cbd, m->cd = cd, m->gbs = gbs, m->gbd = gbd;
    if (P.charges) {
      if (p.oxideCap > 0.0) {
        const double von = type * m->von, vdsat = type * m->vdsat;
        if (sense > 0)
          MeyerCapacitances(p.capgsHalf, p.capgdHalf, p.capgbHalf, vgs, vgd, von, vdsat, p.tPhi,
                            p.oxideCap);
        else
          MeyerCapacitances(p.capgdHalf, p.capgsHalf, p.capgbHalf, vgd, vgs, von, vdsat, p.tPhi,
                            p.oxideCap);
      } else {
        p.capgsHalf = p.capgdHalf = p.capgbHalf = 0.0;
      }
      if (P.doubledHalves) {
        capgs = 2.0 * p.capgsHalf + m->cgsOverlap;
        capgd = 2.0 * p.capgdHalf + m->cgdOverlap;
        capgb = 2.0 * p.capgbHalf + m->cgbOverlap;
      } else {
        capgs = p.capgsHalf + p.capgsHalfPrev + m->cgsOverlap;
        capgd = p.capgdHalf + p.capgdHalfPrev + m->cgdOverlap;
        capgb = p.capgbHalf + p.capgbHalfPrev + m->cgbOverlap;
      }
      m->capgs = capgs, m->capgd = capgd, m->capgb = capgb;
      if (P.firstPoint) {
        const double r = P.r;
        for (int k : {StateQgs, StateQgd, StateQgb}) q[k] = (1.0 + r) * q[k + 1] - r * q[k + 2];
      } else if (P.timePoints) {
        const double vgs1 = m->vgsPrev, vgd1 = vgs1 - m->vdsPrev, vgb1 = vgs1 - m->vbsPrev;
        q[StateQgs] = (vgs - vgs1) * capgs + q[StateQgs + 1];
        q[StateQgd] = (vgd - vgd1) * capgd + q[StateQgd + 1];
        q[StateQgb] = (vgb - vgb1) * capgb + q[StateQgb + 1];
      } else {
        q[StateQgs] = vgs * capgs;
        q[StateQgd] = vgd * capgd;
        q[StateQgb] = vgb * capgb;
      }
    } else {
      capgs = m->capgs, capgd = m->capgd, capgb = m->capgb;
    }
  }

  // 11. The gate charges' companions (bypassed devices too).
  double gcgs = 0, ceqgs = 0, gcgd = 0, ceqgd = 0, gcgb = 0, ceqgb = 0;
  if (P.gateCompanions) {
    const double ag0 = P.ag0;
    P.rate(q + StateQgs, cq + StateQgs);
    P.rate(q + StateQgd, cq + StateQgd);
    P.rate(q + StateQgb, cq + StateQgb);
    gcgs = ag0 * capgs, gcgd = ag0 * capgd, gcgb = ag0 * capgb;
    ceqgs = cq[StateQgs] - ag0 * q[StateQgs];
    ceqgd = cq[StateQgd] - ag0 * q[StateQgd];
    ceqgb = cq[StateQgb] - ag0 * q[StateQgb];
    ceqgs += ag0 * q[StateQgs] - gcgs * vgs;
    ceqgd += ag0 * q[StateQgd] - gcgd * vgd;
    ceqgb += ag0 * q[StateQgb] - gcgb * vgb;
  } else {
    if (P.firstTranPoint)
      for (int k : {StateQgs, StateQgd, StateQgb})
        for (int h = 1; h < 4; ++h) cq[k + h] = cq[k];
  }

  // 12. The right-hand side.
  const double ceqbs = type * (cbs - gbs * vbs);
  const double ceqbd = type * (cbd - gbd * vbd);
  double xnrm, xrev, cdreq;
  if (m->mode >= 0.0) {
    xnrm = 1.0, xrev = 0.0;
    cdreq = type * (cdrain - gds * vds - gm * vgs - gmbs * vbs);
  } else {
    xnrm = 0.0, xrev = 1.0;
    cdreq = -type * (cdrain + gds * vds - gm * vgd - gmbs * vbd);
  }
  double* rhs = P.rhs;
  rhs[gp] -= type * (ceqgs + ceqgb + ceqgd);
  rhs[bp] -= ceqbs + ceqbd - type * ceqgb;
  rhs[dp] += ceqbd - cdreq + type * ceqgd;
  rhs[sp] += cdreq + ceqbs + type * ceqgs;

  // 13. The 32 cells in the order of the set-up. RDS, RG and RB, seldom
  // given, have their cells passed over when absent; the cells of RD and RS
  // are written whatever their value (adding 0 leaves a cell as it was).
  const double gdpr = m->drainConductance, gspr = m->sourceConductance;
  const double gg = m->gateConductance, gbb = m->bulkConductance;
  const double sense = xnrm - xrev;
  // (In the order of the cells: two cells of one element add up in it in
  // the same order at every load.)
  if (gRds != 0.0) *c[0] -= gRds, *c[1] -= gRds, *c[2] += gRds, *c[3] += gRds;
  *c[4] += gdpr;
  *c[5] += gcgb + gg + gcgd + gcgs;
  if (gg != 0.0) *c[6] -= gg, *c[7] -= gg, *c[8] += gg;
  *c[9] += gspr;
  *c[10] += gbs + gbb + gcgb + gbd;
  if (gbb != 0.0) *c[11] -= gbb, *c[12] -= gbb, *c[13] += gbb;
  *c[14] += gds + gdpr + gcgd + gbd + xrev * (gm + gmbs);
  *c[15] += gds + gspr + gcgs + gbs + xnrm * (gm + gmbs);
  *c[16] -= gdpr;
  *c[17] -= gcgb;
  *c[18] -= gcgd;
  *c[19] -= gcgs;
  *c[20] -= gspr;
  *c[21] -= gbd;
  *c[22] -= gbs;
  *c[23] -= gds + xnrm * (gm + gmbs);
  *c[24] -= gdpr;
  *c[25] -= gcgb;
  *c[26] += sense * gm - gcgd;
  *c[27] -= sense * gm + gcgs;
  *c[28] -= gspr;
  *c[29] += sense * gmbs - gbd;
  *c[30] -= gbs + sense * gmbs;
  *c[31] -= gds + xrev * (gm + gmbs);

  if (bypassed) {
    // A bypassed device keeps its terminal currents and power.
    P.powerDissipated += std::fabs(m->powerDissipated);
    P.powerStored += m->powerStored;
    return;
  }
  // 14. Terminal currents (the companion currents of charges not
  // integrated in this load count as 0).
  const bool bulkIntegrated = P.charges && P.integrateBulk;
  const double cqgs = P.gateCompanions ? cq[StateQgs] : 0.0;
  const double cqgd = P.gateCompanions ? cq[StateQgd] : 0.0;
  const double cqgb = P.gateCompanions ? cq[StateQgb] : 0.0;
  const double cqbd = bulkIntegrated ? cq[StateQbd] : 0.0;
  const double cqbs = bulkIntegrated ? cq[StateQbs] : 0.0;
  double ig = m->igOut, id = m->idOut, is = m->isOut, ib = m->ibOut;
  if (P.storeOutputs) {
    ig = type * (cqgs + cqgb + cqgd);
    id = type * (vds * gRds + cd - cqgd);
    ib = type * (cbd + cbs - cqgb);
    is = -ig - id - ib;
    m->igOut = ig, m->idOut = m->idOut2 = id, m->ibOut = ib, m->isOut = is;
  }
  // 15. Power, for every MOSFET.
  double pd = std::fabs(vbd * (cbd - cqbd)) + std::fabs(vbs * (cbs - cqbs)) +
              std::fabs(vds * cdrain) + vds * vds * gRds;
  if (gdpr != 0.0) pd += id * id / gdpr;
  if (gspr != 0.0) pd += is * is / gspr;
  if (gg != 0.0) pd += ig * ig / gg;
  if (gbb != 0.0) pd += ib * ib / gbb;
  const double ps = vgd * cqgd + vbd * cqbd + vgs * cqgs + vbs * cqbs + vgb * cqgb;
  m->powerDissipated = pd;
  m->powerStored = ps;
  P.powerDissipated += std::fabs(pd);
  P.powerStored += ps;
  if (pd > 0.1) m->condition = Condition::Hot;
}

KV_MULTIVERSIONED_LOAD int LoadMosfets() {
  MosLoadPass P = BeginMosLoadPass();
  MatrixCell* c = P.cells;
  const int first = FirstStateOf(SlotMosfets);
  DeviceRecord* const* records = DeviceListTable[MosfetList].records.data();
  const size_t n = DeviceListTable[MosfetList].records.size();
  auto nextLoaded = [&](size_t k) {
    while (k < n && !Loaded(static_cast<MosfetRecord*>(records[k]))) ++k;
    return k;
  };
  // Each device's first part runs one device ahead of its second.
  MosIterate iterates[2];
  int present = 0;
  size_t k = nextLoaded(0);
  if (k < n) BeginMosfet(static_cast<MosfetRecord*>(records[k]), P, iterates[present]);
  while (k < n) {
    const size_t next = nextLoaded(k + 1);
    if (next < n) BeginMosfet(static_cast<MosfetRecord*>(records[next]), P, iterates[1 - present]);
    const int s = first + static_cast<int>(k) * kDoublesPerMosfet;
    FinishMosfet(static_cast<MosfetRecord*>(records[k]), P, iterates[present], P.q + s, P.cq + s,
                 c);
    c += 32;
    present = 1 - present;
    k = next;
  }
  EngineState& E = gEngine;
  E.ElementCursor = static_cast<size_t>(c - E.ElementRefList.data());
  E.PowerDissipatedTotal = P.powerDissipated;
  E.PowerStoredTotal = P.powerStored;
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
  a.gds = m->gds + m->rdsConductance;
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
    .acceptSweepPoint = AcceptMosfets,
};

}  // namespace kv
