// The BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) family: matrix set-up, the
// Newton load (terminal voltages by iteration mode, bypass, limiting, bulk
// junctions, the level's evaluation, junction, overlap and intrinsic
// charges and their integration, convergence, stamps, terminal currents and
// power) and the AC small-signal load. The evaluations are in
// bsim1_eval.cpp and bsim2_eval.cpp, the preparation in
// bsim12_temperature.cpp.
#include <algorithm>
#include <cmath>
#include <complex>

#include "devices/bsim12.h"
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

using namespace bsim;
namespace P = BSIM1Model;  // the rows both tables share (RDS, PB ... TT)

// An instance's states, relative to its first (every MOSFET owns 28
// doubles): gate, bulk and drain charges, the drain and source junctions'.
enum Bsim12State : int { StateQg = 0, StateQb = 4, StateQd = 8, StateQbd = 12, StateQbs = 16 };
constexpr int kDoublesPerMosfet = 28;

bool IsBsim12(const MosfetRecord* m) { return m->level == 4 || m->level == 5; }

double Polarity(const MosfetRecord& m) {
  return m.model->values[size_t(m.level == 4 ? int(Bsim1Type) : int(Bsim2Type))];
}

double ClampedExp(double x) { return std::exp(std::clamp(x, -350.0, 350.0)); }

int SetupBsim12Matrix() {
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    if (!IsBsim12(m)) continue;
    Cell cells[kCells];
    CellsOf(*m, cells);
    if (int e = ReserveStampPlan(cells, kCells, static_cast<Bsim12Record*>(m)->stamps)) return e;
  }
  return 0;
}

// One bulk junction's current and conductance (GMIN in parallel).
void Junction(double v, double isat, double vt, double gmin, double& i, double& g) {
  if (v > 0.0) {
    const double e = ClampedExp(v / vt);
    g = isat * e / vt + gmin;
    i = gmin * v + (e - 1.0) * isat;
  } else {
    g = isat / vt + gmin;
    i = g * v;
  }
}

// One bulk junction's depletion charge (bottom and sidewall) and
// capacitance, continued quadratically in forward bias.
void JunctionCharge(double v, const double* mv, double czb, double czbsw, double& q,
                    double& cap) {
  const double pb = mv[P::PB], pbsw = mv[P::PBSW], mj = mv[P::MJ], mjsw = mv[P::MJSW];
  if (v >= 0.0) {
    q = (czb + czbsw + (mj * czb / (2.0 * pb) + mjsw * czbsw / (2.0 * pbsw)) * v) * v;
    cap = czb + czbsw + (mj * czb / pb + mjsw * czbsw / pbsw) * v;
  } else {
    const double arg = 1.0 - v / pb, argsw = 1.0 - v / pbsw;
    const double sarg = ClampedExp(-mj * std::log(arg));
    const double sargsw = ClampedExp(-mjsw * std::log(argsw));
    q = pb * czb * (1.0 - arg * sarg) / (1.0 - mj) + pbsw * czbsw * (1.0 - argsw * sargsw) / (1.0 - mjsw);
    cap = czb * sarg + czbsw * sargsw;
  }
}

// The capacitances of an evaluation in the device's frame. An evaluation
// with drain and source exchanged gives the source row in its drain row;
// the device's drain row then follows from charge conservation (the four
// rows of each column sum to zero).
Capacitances DeviceFrame(const Capacitances& e, double mode) {
  if (mode > 0.0) return e;
  Capacitances c;
  c.cggb = e.cggb, c.cgdb = e.cgsb, c.cgsb = e.cgdb;
  c.cbgb = e.cbgb, c.cbdb = e.cbsb, c.cbsb = e.cbdb;
  const double csgb = e.cdgb, csdb = e.cdsb, cssb = e.cddb;
  c.cdgb = -(c.cggb + c.cbgb + csgb);
  c.cddb = -(c.cgdb + c.cbdb + csdb);
  c.cdsb = -(c.cgsb + c.cbsb + cssb);
  return c;
}

void Evaluate(Bsim12Record& m, const double* mv, double vds, double vbs, double vgs, bool charges,
              Bsim12Eval& e) {
  if (m.level == 4) Bsim1Evaluate(m, mv, vds, vbs, vgs, charges, e);
  else Bsim2Evaluate(m, mv, vds, vbs, vgs, charges, e);
}

// The terms of the 32 cells: conductances of the record and the capacitive
// conductances of the capacitances `c` (device frame) times w.
StampTerms TermsOf(const Bsim12Record& m, const Capacitances& c, double w) {
  StampTerms t;
  t.gRds = m.rdsConductance;
  t.gD = m.drainConductance, t.gS = m.sourceConductance;
  t.gG = m.gateConductance, t.gB = m.bulkConductance;
  t.mode = m.mode;
  t.gm = m.gm, t.gmbs = m.gmbs, t.gds = m.gds, t.gbd = m.gbd, t.gbs = m.gbs;
  CapacitiveTerms(c, 1.0, m.cgdOverlap, m.cgsOverlap, m.cgbOverlap, m.capbd, m.capbs, w, t);
  return t;
}

int LoadBsim12() {
  // The family shares the MOSFET list: without cells of its own it has no
  // device there, and the walk over the other levels' records is spared.
  if (gEngine.ElementCursor == size_t(gEngine.FamilyCellEnd[SlotBsimLevel45])) return 0;
  EngineState& E = gEngine;
  const SimOption& o = gSimOptions;
  const IterMode mode = E.IterationMode;
  const bool timePoints = E.RunPhase == RunPhase::TimePoints;
  const bool chargePhase = E.LoadTranOrAcPhase || E.LoadTranUic;
  const bool smallSignal = mode == IterMode::SmallSignal;
  const bool charges = chargePhase || smallSignal;
  const double ag0 = timePoints ? E.Ag0 : 0.0;
  const bool storeOutputs = gRunValues.runMode != 2;
  const double gmin = o.GMIN;
  double* q = E.StateCharges.data();
  double* cq = E.StateCurrents.data();
  double* rhs = E.RightHandSide.data();
  const double* x = E.Solution.data();
  int s = FirstStateOf(SlotMosfets);
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next, s += kDoublesPerMosfet) {
    auto* mos = static_cast<MosfetRecord*>(rec);
    if (!IsBsim12(mos)) continue;
    auto& m = *static_cast<Bsim12Record*>(mos);
    const double* mv = m.model->values.data();
    const double p = Polarity(m);
    const int gp = m.gatePrimeNode, dp = m.drainPrimeNode, sp = m.sourcePrimeNode,
              bp = m.bulkPrimeNode;

    // The terminal voltages by iteration mode.
    double vbs = 0.0, vgs = 0.0, vds = 0.0;
    bool iterate = false;  // the present iterate: limiting (and, but when predicting, bypass)
    switch (mode) {
      case IterMode::SmallSignal:
        vbs = m.vbs, vgs = m.vgs, vds = m.vds;
        break;
      case IterMode::FirstTranPoint:
        vbs = m.vbsPrev, vgs = m.vgsPrev, vds = m.vdsPrev;
        break;
      case IterMode::InitJunction:
        if (!m.off) {
          vds = p * m.icVds, vgs = p * m.icVgs, vbs = p * m.icVbs;
          if (vds == 0.0 && vgs == 0.0 && vbs == 0.0 &&
              (E.LoadTranOrAcPhase || E.AnalysisKind != AnalysisKind::Transient ||
               !E.UseInitialConditions))
            vbs = -1.0, vgs = p * m.tVto, vds = 0.0;
        }
        break;
      case IterMode::InitFix:
        if (m.off) break;
        [[fallthrough]];
      case IterMode::Normal:
        vbs = p * (x[bp] - x[sp]);
        vgs = p * (x[gp] - x[sp]);
        vds = p * (x[dp] - x[sp]);
        iterate = true;
        break;
      case IterMode::Predict: {
        // From the last accepted point, so a rejected step leaves no trace.
        m.vbs = m.vbsPrev, m.vgs = m.vgsPrev, m.vds = m.vdsPrev;
        m.vbd = m.vbsPrev - m.vdsPrev;
        m.cd = m.savedDc[0], m.cbs = m.savedDc[1], m.cbd = m.savedDc[2], m.gm = m.savedDc[3];
        m.gds = m.savedDc[4], m.gmbs = m.savedDc[5], m.gbd = m.savedDc[6], m.gbs = m.savedDc[7];
        m.caps = m.capsAccepted;
        const double r = E.StepRatio, r1 = E.StepRatioPlusOne;
        vbs = r1 * m.vbsPrev - r * m.vbsPrev2;
        vgs = r1 * m.vgsPrev - r * m.vgsPrev2;
        vds = r1 * m.vdsPrev - r * m.vdsPrev2;
        iterate = true;
        break;
      }
    }

    int limited = 1;
    bool bypassed = false;
    double cdhat = 0.0, cbhat = 0.0;
    if (iterate) {
      const double vbd = vbs - vds, vgd = vgs - vds;
      const double dvbs = vbs - m.vbs, dvbd = vbd - m.vbd, dvgs = vgs - m.vgs, dvds = vds - m.vds;
      const double dvgd = vgd - (m.vgs - m.vds);
      cdhat = PredictedDrainCurrent(m, dvbs, dvbd, dvgs, dvds, dvgd);
      const double cbsum = m.cbs + m.cbd;
      cbhat = cbsum + m.gbd * dvbd + m.gbs * dvbs;
      if (mode != IterMode::Predict)
        bypassed = BypassHolds(m, vbs, vbd, vgs, vds, cdhat, m.cd, cbhat, cbsum, E.RelTolMilli,
                               o.VNTOL, o.ABSTOL);
      if (bypassed) vbs = m.vbs, vgs = m.vgs, vds = m.vds;
      else limited = LimitChannelVoltages(m, p * m.von, vgs, vds, vbs);
    }
    const double vbd = vbs - vds, vgd = vgs - vds, vgb = vgs - vbs;

    double cdrain = 0.0;
    Bsim12Eval e;
    if (!bypassed) {
      double cbs, gbs, cbd, gbd;
      Junction(vbs, m.sourceSatCur, m.vt, gmin, cbs, gbs);
      Junction(vbd, m.drainSatCur, m.vt, gmin, cbd, gbd);
      m.mode = ChannelMode(vds);
      const ChannelOperands op = OperandsOf(m.mode, vgs, vgd, vds, vbd, vbs);
      Evaluate(m, mv, op.vds, op.vbs, op.vgs, E.LoadChargeModels != 0, e);
      // In inverse mode the evaluation's third charge is the source's.
      if (m.mode < 0.0) e.qd = -(e.qg + e.qb + e.qd);
      cdrain = e.cdrain;
      m.vdsat = p * e.vdsat;
      m.von = p * e.von;
      const double cd = m.mode * cdrain - cbd;

      // The junctions' charges; a transit time adds the diffusion charge of
      // the junction currents of the load before.
      if (charges) {
        double qbs, qbd, capbs, capbd;
        JunctionCharge(vbs, mv, m.czbs, m.czbssw, qbs, capbs);
        JunctionCharge(vbd, mv, m.czbd, m.czbdsw, qbd, capbd);
        const double tt = mv[P::TT];
        if (tt > 0.0) {
          qbs += tt * m.cbs, capbs += tt * m.gbs;
          qbd += tt * m.cbd, capbd += tt * m.gbd;
        }
        q[s + StateQbs] = qbs;
        q[s + StateQbd] = qbd;
        m.capbs = capbs, m.capbd = capbd;
      } else {
        m.capbs = m.capbd = 0.0;
      }

      // Convergence of the device, unless it is held OFF.
      if (!(m.off && mode == IterMode::InitFix) && !smallSignal) {
        if (limited) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(&m, FailureKind::MosfetJunction, 0.0);
        } else if (std::fabs(cdhat - cd) >=
                   o.RELTOL * std::max(std::fabs(cdhat), std::fabs(cd)) + o.ABSTOL) {
          ++E.NonConvergedCount;
          m.failedChargeCurrent = cd;
          RecordConvergenceFailure(&m, FailureKind::MosfetDrainCurrent, cdhat);
        } else if (std::fabs(cbhat - (cbs + cbd)) >
                   o.RELTOL * std::max(std::fabs(cbhat), std::fabs(cbs + cbd)) + o.ABSTOL) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(&m, FailureKind::MosfetBulkCurrent, cbhat);
        }
      }
      m.vbs = vbs, m.vbd = vbd, m.vgs = vgs, m.vds = vds;
      m.cd = cd, m.cbs = cbs, m.cbd = cbd, m.gbs = gbs, m.gbd = gbd;
      m.gm = e.gm, m.gds = e.gds, m.gmbs = e.gmbs;
      m.caps = DeviceFrame(e, m.mode);
    } else {
      cdrain = m.mode * (m.cd + m.cbd);
    }

    // The charges: intrinsic, overlap and junction, integrated.
    StampTerms t = TermsOf(m, charges ? m.caps : Capacitances{}, ag0);
    double ceqqg = 0.0, ceqqb = 0.0, ceqqd = 0.0;
    double iqg = 0.0, iqb = 0.0, iqd = 0.0;
    if (charges) {
      if (!bypassed) {
        const double qgate = e.qg + m.cgdOverlap * vgd + m.cgsOverlap * vgs + m.cgbOverlap * vgb;
        const double qbulk = e.qb - m.cgbOverlap * vgb;
        const double qdrn = e.qd - m.cgdOverlap * vgd;
        q[s + StateQg] = qgate;
        q[s + StateQb] = qbulk + q[s + StateQbd] + q[s + StateQbs];
        q[s + StateQd] = qdrn - q[s + StateQbd];
        if (mode == IterMode::FirstTranPoint)
          for (int k : {StateQg, StateQb, StateQd}) q[s + k + 1] = q[s + k];
        if (timePoints)
          for (int k : {StateQg, StateQb, StateQd}) IntegrateState3(s + k);
      }
      if (timePoints) {
        if (mode == IterMode::FirstTranPoint)
          for (int k : {StateQg, StateQb, StateQd})
            for (int h = 1; h < 4; ++h) cq[s + k + h] = cq[s + k];
        iqg = cq[s + StateQg], iqb = cq[s + StateQb], iqd = cq[s + StateQd];
        ceqqg = iqg - t.gcggb * vgb + t.gcgdb * vbd + t.gcgsb * vbs;
        ceqqb = iqb - t.gcbgb * vgb + t.gcbdb * vbd + t.gcbsb * vbs;
        ceqqd = iqd - t.gcdgb * vgb + t.gcddb * vbd + t.gcdsb * vbs;
      }
    }

    // The right-hand side.
    const double ceqbs = p * (m.cbs - (m.gbs - gmin) * vbs);
    const double ceqbd = p * (m.cbd - (m.gbd - gmin) * vbd);
    const double cdreq =
        ChannelEquivalentCurrent(m.mode, p, cdrain, m.gds, m.gm, m.gmbs, vds, vgs, vbs, vgd, vbd);
    ceqqg *= p, ceqqb *= p, ceqqd *= p;
    rhs[gp] -= ceqqg;
    rhs[bp] -= ceqbs + ceqbd + ceqqb;
    rhs[dp] += ceqbd - cdreq - ceqqd;
    rhs[sp] += cdreq + ceqbs + ceqqg + ceqqb + ceqqd;

    // The 32 stamps into the cells of the set-up, in every iteration mode
    // (the small-signal load too, so the matrix stays whole).
    double v[kCells];
    CellValues(t, v);
    AddStamps(m.stamps, E.ElementRefList.data() + E.ElementCursor, v);
    E.ElementCursor += m.stamps.cells;

    if (bypassed) {
      E.PowerDissipatedTotal += std::fabs(m.powerDissipated);
      E.PowerStoredTotal += m.powerStored;
      continue;
    }
    // Terminal currents and power.
    const double gRds = m.rdsConductance;
    if (storeOutputs) {
      m.igOut = p * iqg;
      m.idOut = m.idOut2 = p * (gRds * vds + iqd + m.cd);
      m.ibOut = p * (iqb + m.cbd + m.cbs);
      m.isOut = -(m.igOut + m.idOut + m.ibOut);
    }
    double pd = std::fabs(vds * (gRds * vds + cdrain)) + std::fabs(vbd * m.cbd) +
                std::fabs(vbs * m.cbs);
    if (t.gD != 0.0) pd += m.idOut * m.idOut / t.gD;
    if (t.gS != 0.0) pd += m.isOut * m.isOut / t.gS;
    if (t.gG != 0.0) pd += m.igOut * m.igOut / t.gG;
    if (t.gB != 0.0) pd += m.ibOut * m.ibOut / t.gB;
    m.powerDissipated = pd;
    m.powerStored = vds * iqd + vbs * iqb + vgs * iqg;
    E.PowerDissipatedTotal += std::fabs(pd);
    E.PowerStoredTotal += m.powerStored;
  }
  return 0;
}

// After an accepted transient point: the capacitances and DC values the
// next point's predictor starts from.
void AcceptBsim12() {
  if (gEngine.RunPhase != RunPhase::TimePoints) return;
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next) {
    auto* mos = static_cast<MosfetRecord*>(rec);
    if (!IsBsim12(mos)) continue;
    auto& m = *static_cast<Bsim12Record*>(mos);
    m.capsAccepted = m.caps;
    const double dc[8] = {m.cd, m.cbs, m.cbd, m.gm, m.gds, m.gmbs, m.gbd, m.gbs};
    std::copy(std::begin(dc), std::end(dc), m.savedDc);
  }
}

// The small-signal stamps at the operating point: the conductances of the
// last load in the real part, the capacitances times omega in the
// imaginary part; with flag 1 the complex terminal currents.
int LoadAcBsim12(int flag) {
  const double omega = gAc.AcOmega;
  for (auto* rec = DeviceListTable[MosfetList].head; rec; rec = rec->next) {
    auto* mos = static_cast<MosfetRecord*>(rec);
    if (!IsBsim12(mos)) continue;
    auto& m = *static_cast<Bsim12Record*>(mos);
    const StampTerms re = TermsOf(m, Capacitances{}, 0.0);
    StampTerms im;
    im.mode = m.mode;
    CapacitiveTerms(m.caps, 1.0, m.cgdOverlap, m.cgsOverlap, m.cgbOverlap, m.capbd, m.capbs, omega,
                    im);
    LoadAcCells(m, re, im, flag);
  }
  return 0;
}

}  // namespace

extern const DeviceFamily kBsim12Family = {
    .name = "BSIM1/BSIM2 MOSFETs",
    .slot = SlotBsimLevel45,
    .list = MosfetList,
    // The states are the MOSFET family's (every MOSFET owns seven).
    .setup = SetupBsim12Matrix,
    .load = LoadBsim12,
    .acLoad = LoadAcBsim12,
    .acLoadPosition = AcBsimLevel45,
    .acCurrentPosition = AcCurBsimLevel45,
    .modelTemperature = Bsim12ModelTemperature,
    .deviceTemperature = Bsim12DeviceTemperature,
    .acceptTimePoint = AcceptBsim12,
};

}  // namespace kv
