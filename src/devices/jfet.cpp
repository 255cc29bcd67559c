#include "devices/jfet.h"

#include <algorithm>
#include <cmath>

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

constexpr int kJfetModelRows[] = {ModelNJF, ModelPJF};

// The two states of a JFET, relative to its first.
enum JfetState : int { StateQgs = 0, StateQgd = 4 };

double BetaOf(const JfetRecord* j) { return j->model->values[JFETModel::BETA] * j->area; }
double DrainConductance(const JfetRecord* j) { return j->model->values[JFETModel::RD] * j->area; }
double SourceConductance(const JfetRecord* j) { return j->model->values[JFETModel::RS] * j->area; }
// The series resistances are present exactly when the builder put the
// terminal behind an internal node.
bool HasDrainResistance(const JfetRecord* j) { return j->drainPrimeNode != j->drainNode; }
bool HasSourceResistance(const JfetRecord* j) { return j->sourcePrimeNode != j->sourceNode; }

int SetupJfetMatrix() {
  for (auto* r = DeviceListTable[JfetList].head; r; r = r->next) {
    auto* j = static_cast<JfetRecord*>(r);
    const int g = j->gateNode, d = j->drainNode, s = j->sourceNode;
    const int dp = j->drainPrimeNode, sp = j->sourcePrimeNode;
    if (HasDrainResistance(j))
      if (int e = ReserveSeriesResistance(d, dp)) return e;
    if (HasSourceResistance(j))
      if (int e = ReserveSeriesResistance(s, sp)) return e;
    if (int e = ReserveMatrixCells({{g, dp}, {g, sp}, {dp, g}, {dp, sp}, {sp, g}, {sp, dp},
                                    {g, g}, {dp, dp}, {sp, sp}}))
      return e;
  }
  return 0;
}

// Shichman-Hodges drain current with channel-length modulation; inverse
// mode (vds < 0) exchanges the roles of drain and source.
struct ChannelCurrent {
  double cdrain = 0, gm = 0, gds = 0;
  Condition condition = Condition::Off;
};
ChannelCurrent JfetChannel(double vgs, double vgd, double vto, double beta, double lambda) {
  ChannelCurrent c;
  const double vds = vgs - vgd;
  if (vds >= 0.0) {
    const double vgst = vgs - vto;
    if (vgst <= 0.0) return c;
    const double betap = beta * (1.0 + lambda * vds);
    if (vgst <= vds) {
      c.cdrain = betap * vgst * vgst;
      c.gm = 2.0 * betap * vgst;
      c.gds = lambda * beta * vgst * vgst;
      c.condition = Condition::Saturated;
    } else {
      c.cdrain = betap * vds * (2.0 * vgst - vds);
      c.gm = 2.0 * betap * vds;
      c.gds = 2.0 * betap * (vgst - vds) + lambda * beta * vds * (2.0 * vgst - vds);
      c.condition = Condition::Linear;
    }
  } else {
    const double vgdt = vgd - vto;
    if (vgdt <= 0.0) return c;
    const double betap = beta * (1.0 - lambda * vds);
    if (vgdt <= -vds) {
      c.cdrain = -betap * vgdt * vgdt;
      c.gm = -2.0 * betap * vgdt;
      c.gds = lambda * beta * vgdt * vgdt - c.gm;
      c.condition = Condition::Saturated;
    } else {
      c.cdrain = betap * vds * (vds + 2.0 * vgdt);
      c.gm = 2.0 * betap * vds;
      c.gds = 2.0 * betap * vgdt - lambda * beta * vds * (vds + 2.0 * vgdt);
      c.condition = Condition::Linear;
    }
  }
  return c;
}

int LoadJfets() {
  EngineState& E = gEngine;
  const double* cs = E.StateCurrents.data();
  const bool outputs = DeviceListTable[JfetList].listVariableFlags != 0;
  int s = FirstStateOf(SlotJfets);
  for (auto* r = DeviceListTable[JfetList].head; r; r = r->next, s += 8) {
    auto* j = static_cast<JfetRecord*>(r);
    const double* m = j->model->values.data();
    const double type = j->type, vt = m[JfetVt], vto = m[JFETModel::VTO];
    const double csat = m[JFETModel::IS] * j->area, beta = BetaOf(j);
    const double gdpr = DrainConductance(j), gspr = SourceConductance(j);
    const int g = j->gateNode, dp = j->drainPrimeNode, sp = j->sourcePrimeNode;
    const JunctionLoadPlan plan = PlanJunctionLoad(j->off != 0);

    // Gate junction voltages by iteration mode; both start at -1 V.
    double vgs = JunctionVoltage(plan, g, sp, type, type * j->icVgs, -1.0, j->vgs);
    double vgd = plan.mode == IterMode::InitJunction && plan.tranIcLoad
                     ? vgs - type * j->icVds
                     : JunctionVoltage(plan, g, dp, type, 0.0, -1.0, j->vgd);

    bool bypassed = false;
    int limited = kStartsLimited;
    double cg = 0, cd = 0, cgs = 0, cgd = 0, gm = 0, gds = 0, ggs = 0, ggd = 0, cdrain = 0;
    double cghat = 0, cdhat = 0;
    if (plan.bypassAndLimit) {
      const double dvgs = vgs - j->vgs, dvgd = vgd - j->vgd;
      cghat = j->cg + j->ggd * dvgd + j->ggs * dvgs;
      cdhat = j->cd + j->gm * dvgs + j->gds * (dvgs - dvgd) - j->ggd * dvgd;
      // Tried in Newton iterations only, not on a predicted voltage.
      if (plan.mode != IterMode::Predict && BypassTest()
                                                .Voltage(vgs, j->vgs)
                                                .Voltage(vgd, j->vgd)
                                                .Current(cghat, j->cg)
                                                .Current(cdhat, j->cd)
                                                .Holds()) {
        bypassed = true;
        vgs = j->vgs, vgd = j->vgd, cg = j->cg, cd = j->cd, cgs = j->cgs, cgd = j->cgd;
        gm = j->gm, gds = j->gds, ggs = j->ggs, ggd = j->ggd;
      } else {
        limited = LimitJunction(vgs, j->vgs, vt, m[JfetVcrit]);
        limited |= LimitJunction(vgd, j->vgd, vt, m[JfetVcrit]);
        LimitFetVoltageInPlace(vgs, j->vgs, vto);
        LimitFetVoltageInPlace(vgd, j->vgd, vto);
      }
    }
    const double vds = vgs - vgd;

    if (!bypassed) {
      const double gmin = gSimOptions.GMIN;
      JunctionCurrent(vgs, csat, vt, gmin, cgs, ggs);
      JunctionCurrent(vgd, csat, vt, gmin, cgd, ggd);
      cg = cgs + cgd;
      const ChannelCurrent ch = JfetChannel(vgs, vgd, vto, beta, m[JFETModel::LAMBDA]);
      cdrain = ch.cdrain, gm = ch.gm, gds = ch.gds;
      j->condition = ch.condition;
      cd = cdrain - cgd;

      if (plan.charges) {
        double capgs = 0.0, capgd = 0.0;
        ComputeJunctionCharge(m, JFETModel::FC, JfetLinear, s + StateQgs, vgs, m[JFETModel::PB],
                              m[JFETModel::M], 0.0, 0.0, m[JFETModel::CGS] * j->area, 0.0, capgs,
                              false);
        ComputeJunctionCharge(m, JFETModel::FC, JfetLinear, s + StateQgd, vgd, m[JFETModel::PB],
                              m[JFETModel::M], 0.0, 0.0, m[JFETModel::CGD] * j->area, 0.0, capgd,
                              false);
        if (!plan.tranIcLoad) {
          j->capgs = capgs;
          j->capgd = capgd;
          if (plan.integrate) {
            double cqgs = 0.0, cqgd = 0.0;
            ggs += IntegrateJunctionState(plan, s + StateQgs, capgs, cqgs);
            ggd += IntegrateJunctionState(plan, s + StateQgd, capgd, cqgd);
            cg += cqgs + cqgd;
            cgs += cqgs;
            cd -= cqgd;
            cgd += cqgd;
          }
        }
      }

      ConvergenceCheck check(plan, j, limited, FailureKind::JfetJunction);
      check.Current(cg, cghat, FailureKind::JfetGateCurrent);
      check.Current(cd, cdhat, FailureKind::JfetDrainCurrent);

      j->vgs = vgs, j->vgd = vgd, j->cg = cg, j->cd = cd, j->cgs = cgs, j->cgd = cgd;
      j->gm = gm, j->gds = gds, j->ggs = ggs, j->ggd = ggd;
      if (plan.storeOutputs && outputs) {
        j->igOut = type * (cgd + cgs);
        j->idOut = type * (cdrain - cgd);
        j->isOut = type * (-cdrain - cgs);
        j->idOut2 = j->idOut;
      }
    }

    const double ceqgs = type * (cgs - ggs * vgs);
    const double ceqgd = type * (cgd - ggd * vgd);
    const double cdreq = type * (cgd + cd - gds * vds - gm * vgs);
    double* rhs = E.RightHandSide.data();
    rhs[g] -= ceqgs + ceqgd;
    rhs[dp] += ceqgd - cdreq;
    rhs[sp] += cdreq + ceqgs;

    if (HasDrainResistance(j)) StampSeriesResistance(gdpr);
    if (HasSourceResistance(j)) StampSeriesResistance(gspr);
    StampNextCell(-ggd);
    StampNextCell(-ggs);
    StampNextCell(gm - ggd);
    StampNextCell(-(gds + gm));
    StampNextCell(-(ggs + gm));
    StampNextCell(-gds);
    StampNextCell(ggd + ggs);
    StampNextCell(ggd + gds + gdpr);
    StampNextCell(ggs + gds + gm + gspr);

    if (j->powerFlags) {
      if (!bypassed) {
        const double cqgs = cs[s + StateQgs], cqgd = cs[s + StateQgd];
        double pd = std::fabs((cgs - cqgs) * vgs) + std::fabs((cgd - cqgd) * vgd) +
                    std::fabs(cdrain * vds);
        if (gdpr != 0.0) pd += j->idOut * j->idOut / gdpr;
        if (gspr != 0.0) pd += j->isOut * j->isOut / gspr;
        j->powerDissipated = pd;
        j->powerStored = vgs * cqgs + vgd * cqgd;
      }
      E.PowerDissipatedTotal += j->powerDissipated;
      E.PowerStoredTotal += j->powerStored;
      if (j->powerDissipated > 0.1) j->condition = Condition::Hot;
    }
  }
  return 0;
}

FetAcValues JfetAcValues(const JfetRecord* j, double omega) {
  FetAcValues v;
  v.g = v.gp = j->gateNode;
  v.d = j->drainNode, v.dp = j->drainPrimeNode;
  v.s = j->sourceNode, v.sp = j->sourcePrimeNode;
  v.gdpr = DrainConductance(j), v.gspr = SourceConductance(j);
  v.gm = j->gm, v.gds = j->gds, v.ggs = j->ggs, v.ggd = j->ggd;
  v.xgs = omega * j->capgs, v.xgd = omega * j->capgd;
  return v;
}

int LoadAcJfets(int flag) {
  for (auto* r = DeviceListTable[JfetList].head; r; r = r->next) {
    auto* j = static_cast<JfetRecord*>(r);
    const FetAcValues v = JfetAcValues(j, gAc.AcOmega);
    if (flag == 0) {
      StampAcFet(v);
      continue;
    }
    Complex id, ig, is;
    FetAcCurrents(v, id, ig, is);
    j->idOut = id.re, j->idOutImag = id.im;
    j->igOut = ig.re, j->igOutImag = ig.im;
    j->isOut = is.re, j->isOutImag = is.im;
  }
  return 0;
}

int JfetModelTemperature(double) {
  const SimOption& o = gSimOptions;
  for (int row : kJfetModelRows)
    for (auto& model : gModelLists[row]) {
      double* v = model->values.data();
      if (IsUnset(v[JFETModel::T_MEASURED])) v[JFETModel::T_MEASURED] = o.TNOM;
      v[JFETModel::AF] = std::max(v[JFETModel::AF], 0.1);
      v[JFETModel::FC] = std::min(v[JFETModel::FC], 0.95);
      InvertResistanceParam(JFETModel::RD, v);
      InvertResistanceParam(JFETModel::RS, v);
      JunctionChargeConstants(v, JFETModel::FC, JfetLinear, JfetQuadratic, JfetConstant,
                              v[JFETModel::FC], v[JFETModel::PB], v[JFETModel::M]);
    }
  return 0;
}

int JfetDeviceTemperature(double T) {
  const double maxG = gEngine.MaxConductance;
  for (int row : kJfetModelRows)
    for (auto& model : gModelLists[row]) {
      double* v = model->values.data();
      const double tOp = ModelTemperature(model.get(), JFETModel::T_MEASURED, T);
      v[JfetTemperature] = tOp;
      // Both gate capacitances follow the one gate potential, adjusted once.
      const double pb = v[JFETModel::PB];
      JunctionTempAdjust(v[JFETModel::T_MEASURED], tOp, JFETModel::CGD, JFETModel::PB,
                         v[JFETModel::M], v);
      v[JFETModel::PB] = pb;
      const JunctionTemperature jt = JunctionTempAdjust(
          v[JFETModel::T_MEASURED], tOp, JFETModel::CGS, JFETModel::PB, v[JFETModel::M], v);
      if (v[JFETModel::BETATCE] != 0.0)
        v[JFETModel::BETA] *= std::pow(1.01, v[JFETModel::BETATCE] * jt.dT);
      if (v[JFETModel::VTOTC] != 0.0) v[JFETModel::VTO] += v[JFETModel::VTOTC] * jt.dT;
      v[JfetVt] = jt.vt;
      v[JFETModel::IS] *= SaturationCurrentFactor(jt.ratio, 1.11, 1.0, jt.vt, v[JFETModel::XTI]);
      RescaleChargeConstants(v, JFETModel::FC, JfetQuadratic, JfetConstant, v[JFETModel::PB] / pb);
      v[JfetVcrit] = CriticalVoltage(jt.vt, v[JFETModel::IS]);
      for (int slot : {JFETModel::RD, JFETModel::RS})
        if (v[slot] != 0.0) v[slot] = std::min(v[slot], maxG);
    }
  return 0;
}

int JfetPresentValues(const DeviceRecord* device, FailureKind kind, double* out) {
  const auto* j = static_cast<const JfetRecord*>(device);
  switch (kind) {
    case FailureKind::JfetGateCurrent: out[0] = j->cg; return 1;
    case FailureKind::JfetDrainCurrent: out[0] = j->cd; return 1;
    default: return 0;
  }
}

constexpr FailureKind kJfetFailures[] = {FailureKind::JfetJunction, FailureKind::JfetGateCurrent,
                                         FailureKind::JfetDrainCurrent};

}  // namespace

extern const DeviceFamily kJfetFamily = {
    .name = "JFETs",
    .slot = SlotJfets,
    .list = JfetList,
    .stateBlock = StateBlock::Jfets,
    .statesPerDevice = 2,  // the gate-source and gate-drain charges
    .truncationStateCount = 2,
    .setup = SetupJfetMatrix,
    .load = LoadJfets,
    .acLoad = LoadAcJfets,
    .acLoadPosition = AcJfets,
    .acCurrentPosition = AcCurJfets,
    .modelTemperature = JfetModelTemperature,
    .deviceTemperature = JfetDeviceTemperature,
    .failureKinds = kJfetFailures,
    .failureKindCount = 3,
    .presentValues = JfetPresentValues,
};

}  // namespace kv
