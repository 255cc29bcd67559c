#include "devices/gaasfet.h"

#include <algorithm>
#include <cmath>

#include "devices/junction_load.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

// The three states of a GaAsFET, relative to its first.
enum GaasState : int { StateQgs = 0, StateQgd = 4, StateQds = 8 };

// "In GaAsFET model, VMAX must be less than VBI."
constexpr int kMsgGaasVmax = 11856;

// Gate conductance 1/RG does not scale with the area; RD and RS do.
double GateConductance(const GaasfetRecord* z) { return z->model->values[GASFETModel::RG]; }
double DrainConductance(const GaasfetRecord* z) {
  return z->model->values[GASFETModel::RD] * z->area;
}
double SourceConductance(const GaasfetRecord* z) {
  return z->model->values[GASFETModel::RS] * z->area;
}
bool HasGateResistance(const GaasfetRecord* z) { return z->gatePrimeNode != z->gateNode; }
bool HasDrainResistance(const GaasfetRecord* z) { return z->drainPrimeNode != z->drainNode; }
bool HasSourceResistance(const GaasfetRecord* z) { return z->sourcePrimeNode != z->sourceNode; }
int Level(const double* m) { return static_cast<int>(m[GASFETModel::LEVEL]); }

int SetupGaasfetMatrix() {
  for (auto* r = DeviceListTable[GaasfetList].head; r; r = r->next) {
    auto* z = static_cast<GaasfetRecord*>(r);
    const int gp = z->gatePrimeNode, dp = z->drainPrimeNode, sp = z->sourcePrimeNode;
    int e = 0;
    if (!e && HasGateResistance(z)) e = ReserveSeriesResistance(z->gateNode, gp);
    if (!e && HasDrainResistance(z)) e = ReserveSeriesResistance(z->drainNode, dp);
    if (!e && HasSourceResistance(z)) e = ReserveSeriesResistance(z->sourceNode, sp);
    if (!e)
      e = ReserveMatrixCells({{gp, dp}, {gp, sp}, {dp, gp}, {dp, sp}, {sp, gp}, {sp, dp},
                              {gp, gp}, {dp, dp}, {sp, sp}});
    if (e) return e;
  }
  return 0;
}

// Curtice: square law with tanh saturation.
GaasfetChannel Curtice(const double* m, double beta, double vgs, double vgd) {
  GaasfetChannel c;
  c.condition = Condition::On;
  const double alpha = m[GASFETModel::ALPHA], lambda = m[GASFETModel::LAMBDA],
               vto = m[GASFETModel::VTO];
  const double vds = vgs - vgd;
  if (vds >= 0.0) {
    const double vgst = vgs - vto;
    if (vgst <= 0.0) return {0, 0, 0, Condition::Off};
    const double th = std::tanh(alpha * vds);
    const double f = beta * (1.0 + lambda * vds);
    c.cdrain = f * vgst * vgst * th;
    c.gm = 2.0 * vgst * f * th;
    c.gds = th * lambda * beta * vgst * vgst + (1.0 - th * th) * alpha * f * vgst * vgst;
  } else {
    const double vgdt = vgd - vto;
    if (vgdt <= 0.0) return {0, 0, 0, Condition::Off};
    const double th = std::tanh(-alpha * vds);
    const double f = beta * (1.0 - lambda * vds);
    c.cdrain = -f * vgdt * vgdt * th;
    c.gm = -2.0 * f * vgdt * th;
    c.gds = th * lambda * beta * vgdt * vgdt + (1.0 - th * th) * alpha * f * vgdt * vgdt - c.gm;
  }
  return c;
}

// Statz: square law over (1 + B vgst), polynomial saturation below 3/ALPHA.
GaasfetChannel Statz(const double* m, double beta, double vgs, double vgd) {
  GaasfetChannel c;
  const double alpha = m[GASFETModel::ALPHA], lambda = m[GASFETModel::LAMBDA],
               b = m[GASFETModel::B], vto = m[GASFETModel::VTO];
  const double vds = vgs - vgd;
  if (vds >= 0.0) {
    const double vgst = vgs - vto;
    if (vgst <= 0.0) return c;
    const double d = 1.0 + b * vgst;
    const double betap = beta * (1.0 + lambda * vds);
    if (vds >= 3.0 / alpha) {
      c.cdrain = vgst * vgst * betap / d;
      c.gm = vgst * betap * (d + 1.0) / (d * d);
      c.gds = vgst * vgst * lambda * beta / d;
      c.condition = Condition::Saturated;
    } else {
      const double k = 1.0 - alpha * vds / 3.0;
      const double kt = 1.0 - k * k * k;
      c.cdrain = vgst * vgst * betap * kt / d;
      c.gm = vgst * betap * (d + 1.0) * kt / (d * d);
      c.gds = vgst * vgst * beta / d * (k * k * alpha * (1.0 + lambda * vds) + kt * lambda);
      c.condition = Condition::Linear;
    }
  } else {
    const double vgdt = vgd - vto;
    if (vgdt <= 0.0) return c;
    const double g = beta * (1.0 - lambda * vds);
    const double d = 1.0 + b * vgdt;
    if (-vds >= 3.0 / alpha) {
      c.cdrain = -g * vgdt * vgdt / d;
      c.gm = -g * vgdt * (d + 1.0) / (d * d);
      c.gds = vgdt * vgdt * lambda * beta / d - c.gm;
      c.condition = Condition::Saturated;
    } else {
      const double k = 1.0 + alpha * vds / 3.0;
      const double kt = 1.0 - k * k * k;
      c.cdrain = -g * vgdt * vgdt * kt / d;
      c.gm = -g * vgdt * (d + 1.0) * kt / (d * d);
      c.gds = vgdt * vgdt * beta / d * (k * k * alpha * (1.0 - lambda * vds) + kt * lambda) - c.gm;
      c.condition = Condition::Linear;
    }
  }
  return c;
}

// TOM: power law vgst^Q with the drain feedback DELTA and the threshold
// shift GAMMA x vds.
GaasfetChannel Tom(const double* m, double beta, double vgs, double vgd) {
  GaasfetChannel c;
  const double alpha = m[GASFETModel::ALPHA], gamma = m[GASFETModel::GAMMA],
               delta = m[GASFETModel::DELTA], qe = m[GASFETModel::Q];
  const double vto = m[GASFETModel::VTO];
  const double vds = vgs - vgd;
  const bool normal = vds >= 0.0;
  const double vt = normal ? vgs - (vto - gamma * vds) : vgd - (vto + gamma * vds);
  if (vt <= 0.0) return c;
  double kt = 1.0, dkt = 0.0;
  c.condition = Condition::Saturated;
  if ((normal ? vds : -vds) < 3.0 / alpha) {
    const double k = normal ? 1.0 - alpha * vds / 3.0 : 1.0 + alpha * vds / 3.0;
    kt = 1.0 - k * k * k;
    dkt = alpha * k * k;
    c.condition = Condition::Linear;
  }
  const double p = std::pow(vt, qe);
  const double i0 = kt * p * beta;
  const double di = kt != 0.0 ? i0 * (qe * gamma / vt + dkt / kt) : i0 * qe * gamma / vt + dkt * p * beta;
  if (normal) {
    const double den = 1.0 + delta * vds * i0;
    c.cdrain = i0 / den;
    c.gm = i0 * qe / vt / den - i0 * (i0 * qe / vt * delta * vds) / (den * den);
    c.gds = di / den - i0 * delta / (den * den) * (i0 + di * vds);
  } else {
    const double den = 1.0 - i0 * delta * vds;
    c.gm = -(i0 * qe / vt / den + i0 * (i0 * qe / vt * delta * vds) / (den * den));
    c.gds = di / den - (i0 - di * vds) * (i0 * delta / (den * den)) - c.gm;
    c.cdrain = -i0 / den;
  }
  return c;
}

}  // namespace

GaasfetChannel GaasfetDrainCurrent(int level, const double* m, double beta, double vgs,
                                   double vgd) {
  switch (level) {
    case 1: return Curtice(m, beta, vgs, vgd);
    case 2: return Statz(m, beta, vgs, vgd);
    default: return Tom(m, beta, vgs, vgd);
  }
}

GaasfetGateChargeValues GaasfetGateCharge(double vgs, double vgd, const double* m, double cgs,
                                          double cgd) {
  const double vbi = m[GASFETModel::VBI], vto = m[GASFETModel::VTO], vmax = m[GASFETModel::VMAX],
               vdelta = m[GASFETModel::VDELTA];
  const double invAlpha = 1.0 / m[GASFETModel::ALPHA];
  const double dv = vgs - vgd;
  const double r = std::sqrt(dv * dv + invAlpha * invAlpha);
  const double veff1 = (vgs + vgd + r) / 2.0;
  const double veff2 = (vgs + vgd - r) / 2.0;
  const double s = std::sqrt((veff1 - vto) * (veff1 - vto) + vdelta * vdelta);
  double vnew = (veff1 + vto + s) / 2.0;
  double excess = 0.0;
  if (vnew >= vmax) {
    // Beyond VMAX the charge keeps growing linearly.
    excess = (vnew - vmax) / std::sqrt(1.0 - vmax / vbi);
    vnew = vmax;
  }
  const double k1 = (1.0 + dv / r) / 2.0;
  const double k2 = (1.0 - dv / r) / 2.0;
  const double root = std::sqrt(1.0 - vnew / vbi);
  const double cg0 = (1.0 + (veff1 - vto) / s) / 2.0 * cgs / root;
  GaasfetGateChargeValues out;
  out.capgs = k1 * cg0 + k2 * cgd;
  out.capgd = k2 * cg0 + k1 * cgd;
  out.charge = cgs * (2.0 * vbi * (1.0 - root) + excess) + cgd * veff2;
  return out;
}

namespace {

int LoadGaasfets() {
  EngineState& E = gEngine;
  const double* cs = E.StateCurrents.data();
  double* qs = E.StateCharges.data();
  int s = FirstStateOf(SlotGaasfets);
  for (auto* r = DeviceListTable[GaasfetList].head; r; r = r->next, s += 12) {
    auto* z = static_cast<GaasfetRecord*>(r);
    const double* m = z->model->values.data();
    const int level = Level(m);
    const double area = z->area, vto = m[GASFETModel::VTO];
    const double nvt = m[GASFETModel::N] * m[GaasVt];
    const double csat = m[GASFETModel::IS] * area, beta = m[GASFETModel::BETA] * area;
    const double gg = GateConductance(z), gdpr = DrainConductance(z), gspr = SourceConductance(z);
    const int gp = z->gatePrimeNode, dp = z->drainPrimeNode, sp = z->sourcePrimeNode;
    const JunctionLoadPlan plan = PlanJunctionLoad(z->off != 0);

    double vgs = JunctionVoltage(plan, gp, sp, 1.0, z->icVgs, -1.0, z->vgs);
    double vgd = plan.mode == IterMode::InitJunction && plan.tranIcLoad
                     ? vgs - z->icVds
                     : JunctionVoltage(plan, gp, dp, 1.0, 0.0, -1.0, z->vgd);

    bool bypassed = false;
    int limited = kStartsLimited;
    double cg = 0, cd = 0, cgs = 0, cgd = 0, gm = 0, gds = 0, ggs = 0, ggd = 0, cdrain = 0;
    double cghat = 0, cdhat = 0;
    if (plan.bypassAndLimit) {
      const double dvgs = vgs - z->vgs, dvgd = vgd - z->vgd;
      cghat = z->cg + z->ggd * dvgd + z->ggs * dvgs;
      cdhat = z->cd + z->gm * dvgs + z->gds * (dvgs - dvgd) - z->ggd * dvgd;
      if (plan.mode != IterMode::Predict && BypassTest()
                                                .Voltage(vgs, z->vgs)
                                                .Voltage(vgd, z->vgd)
                                                .Current(cghat, z->cg)
                                                .Current(cdhat, z->cd)
                                                .Holds()) {
        bypassed = true;
        vgs = z->vgs, vgd = z->vgd, cg = z->cg, cd = z->cd, cgs = z->cgs, cgd = z->cgd;
        gm = z->gm, gds = z->gds, ggs = z->ggs, ggd = z->ggd;
      } else {
        limited = LimitJunction(vgs, z->vgs, nvt, m[GaasVcrit]);
        limited |= LimitJunction(vgd, z->vgd, nvt, m[GaasVcrit]);
        LimitFetVoltageInPlace(vgs, z->vgs, vto);
        LimitFetVoltageInPlace(vgd, z->vgd, vto);
      }
    }
    const double vds = vgs - vgd;

    if (!bypassed) {
      const double gmin = gSimOptions.GMIN;
      JunctionCurrent(vgs, csat, nvt, gmin, cgs, ggs);
      JunctionCurrent(vgd, csat, nvt, gmin, cgd, ggd);
      cg = cgs + cgd;
      const GaasfetChannel ch = GaasfetDrainCurrent(level, m, beta, vgs, vgd);
      cdrain = ch.cdrain, gm = ch.gm, gds = ch.gds;
      z->condition = ch.condition;
      cd = cdrain - cgd;

      if (plan.charges) {
        const double czgs = m[GASFETModel::CGS] * area, czgd = m[GASFETModel::CGD] * area;
        double capgs = 0.0, capgd = 0.0;
        if (level == 1) {
          ComputeJunctionCharge(m, GASFETModel::FC, GaasLinear, s + StateQgs, vgs,
                                m[GASFETModel::VBI], m[GASFETModel::M], 0.0, 0.0, czgs, 0.0, capgs,
                                false);
          ComputeJunctionCharge(m, GASFETModel::FC, GaasLinear, s + StateQgd, vgd,
                                m[GASFETModel::VBI], m[GASFETModel::M], 0.0, 0.0, czgd, 0.0, capgd,
                                false);
        } else {
          // The one gate charge is shared between the two branches by the
          // changes along each voltage since the last accepted point.
          const double vgsp = E.PrevSolution[gp] - E.PrevSolution[sp];
          const double vgdp = E.PrevSolution[gp] - E.PrevSolution[dp];
          auto Q = [&](double a, double b) { return GaasfetGateCharge(a, b, m, czgs, czgd).charge; };
          const GaasfetGateChargeValues now = GaasfetGateCharge(vgs, vgd, m, czgs, czgd);
          capgs = now.capgs;
          capgd = now.capgd;
          if (plan.firstPoint) qs[s + StateQgs + 1] = qs[s + StateQgd + 1] = now.charge;
          const double qa = now.charge, qb = Q(vgsp, vgd), qc = Q(vgs, vgdp), qd = Q(vgsp, vgdp);
          qs[s + StateQgs] = qs[s + StateQgs + 1] + ((qa - qb) + (qc - qd)) / 2.0;
          qs[s + StateQgd] = qs[s + StateQgd + 1] + ((qa - qc) + (qb - qd)) / 2.0;
        }
        const double capds = m[GASFETModel::CDS] * area;
        qs[s + StateQds] = capds * vds;
        if (!plan.tranIcLoad) {
          z->capgs = capgs, z->capgd = capgd, z->capds = capds;
          if (plan.integrate) {
            double cqgs = 0.0, cqgd = 0.0;
            ggs += IntegrateJunctionState(plan, s + StateQgs, capgs, cqgs);
            ggd += IntegrateJunctionState(plan, s + StateQgd, capgd, cqgd);
            gds += IntegrateJunctionState(plan, s + StateQds, capds, cd);
            cg += cqgs + cqgd;
            cgs += cqgs;
            cd -= cqgd;
            cgd += cqgd;
          }
        }
      }

      ConvergenceCheck check(plan, z, limited, FailureKind::GaasfetJunction);
      check.Current(cg, cghat, FailureKind::GaasfetGateCurrent);
      check.Current(cd, cdhat, FailureKind::GaasfetDrainCurrent);

      z->vgs = vgs, z->vgd = vgd, z->cg = cg, z->cd = cd, z->cgs = cgs, z->cgd = cgd;
      z->gm = gm, z->gds = gds, z->ggs = ggs, z->ggd = ggd;
      if (plan.storeOutputs && z->variableFlags) {
        z->igOut = cg;
        z->idOut = z->idOut2 = cd;
        z->isOut = -cdrain - cgs - cs[s + StateQds];
      }
    }

    const double ceqgs = cg - cgd - ggs * vgs;
    const double cdreq = cgd + cd - gds * vds - gm * vgs;
    const double ceqgd = cgd - ggd * vgd;
    double* rhs = E.RightHandSide.data();
    rhs[gp] -= ceqgd + ceqgs;
    rhs[dp] += ceqgd - cdreq;
    rhs[sp] += cdreq + ceqgs;

    if (HasGateResistance(z)) StampSeriesResistance(gg);
    if (HasDrainResistance(z)) StampSeriesResistance(gdpr);
    if (HasSourceResistance(z)) StampSeriesResistance(gspr);
    StampNextCell(-ggd);
    StampNextCell(-ggs);
    StampNextCell(gm - ggd);
    StampNextCell(-(gds + gm));
    StampNextCell(-(ggs + gm));
    StampNextCell(-gds);
    StampNextCell(ggd + ggs + gg);
    StampNextCell(ggd + gds + gdpr);
    StampNextCell(ggs + gds + gm + gspr);

    if (z->powerFlags) {
      if (!bypassed) {
        const double cqgs = cs[s + StateQgs], cqgd = cs[s + StateQgd], cqds = cs[s + StateQds];
        double pd = std::fabs((cgs - cqgs) * vgs) + std::fabs((cgd - cqgd) * vgd) +
                    std::fabs(cdrain * vds);
        if (gdpr != 0.0) pd += z->idOut * z->idOut / gdpr;
        if (gspr != 0.0) pd += z->isOut * z->isOut / gspr;
        if (gg != 0.0) pd += cg * cg / gg;
        z->powerDissipated = pd;
        z->powerStored = vgs * cqgs + vgd * cqgd + vds * cqds;
      }
      E.PowerDissipatedTotal += std::fabs(z->powerDissipated);
      E.PowerStoredTotal += z->powerStored;
      if (z->powerDissipated > 0.1) z->condition = Condition::Hot;
    }
  }
  return 0;
}

FetAcValues GaasfetAcValues(const GaasfetRecord* z, double omega) {
  FetAcValues v;
  v.g = z->gateNode, v.gp = z->gatePrimeNode;
  v.d = z->drainNode, v.dp = z->drainPrimeNode;
  v.s = z->sourceNode, v.sp = z->sourcePrimeNode;
  v.grg = GateConductance(z), v.gdpr = DrainConductance(z), v.gspr = SourceConductance(z);
  v.gm = z->gm, v.gds = z->gds, v.ggs = z->ggs, v.ggd = z->ggd;
  v.xgs = omega * z->capgs, v.xgd = omega * z->capgd, v.xds = omega * z->capds;
  return v;
}

int LoadAcGaasfets(int flag) {
  for (auto* r = DeviceListTable[GaasfetList].head; r; r = r->next) {
    auto* z = static_cast<GaasfetRecord*>(r);
    const FetAcValues v = GaasfetAcValues(z, gAc.AcOmega);
    if (flag == 0) {
      StampAcFet(v);
      continue;
    }
    Complex id, ig, is;
    FetAcCurrents(v, id, ig, is);
    z->idOut = id.re, z->idOutImag = id.im;
    z->igOut = ig.re, z->igOutImag = ig.im;
    z->isOut = is.re, z->isOutImag = is.im;
  }
  return 0;
}

int GaasfetModelTemperature(double) {
  for (auto& model : gModelLists[ModelGASFET]) {
    double* v = model->values.data();
    // The Statz gate charge takes square roots of 1 - VMAX / VBI.
    if (!(v[GASFETModel::VMAX] < v[GASFETModel::VBI])) {
      ReportTableMessage(kMsgGaasVmax, model->partName);
      return kMsgAlreadyReported;
    }
    v[GASFETModel::AF] = std::max(v[GASFETModel::AF], 0.1);
    v[GASFETModel::FC] = std::min(v[GASFETModel::FC], 0.95);
    InvertResistanceParam(GASFETModel::RD, v);
    InvertResistanceParam(GASFETModel::RS, v);
    InvertResistanceParam(GASFETModel::RG, v);
    JunctionChargeConstants(v, GASFETModel::FC, GaasLinear, GaasQuadratic, GaasConstant,
                            v[GASFETModel::FC], v[GASFETModel::VBI], v[GASFETModel::M]);
  }
  return 0;
}

int GaasfetDeviceTemperature(double T) {
  const double maxG = gEngine.MaxConductance;
  for (auto& model : gModelLists[ModelGASFET]) {
    double* v = model->values.data();
    const double tOp = ModelTemperature(model.get(), GASFETModel::T_MEASURED, T);
    v[GaasTemperature] = tOp;
    // Both gate capacitances follow the one built-in potential, adjusted once.
    const double vbi = v[GASFETModel::VBI];
    JunctionTempAdjust(v[GASFETModel::T_MEASURED], tOp, GASFETModel::CGD, GASFETModel::VBI,
                       v[GASFETModel::M], v);
    v[GASFETModel::VBI] = vbi;
    const JunctionTemperature jt = JunctionTempAdjust(
        v[GASFETModel::T_MEASURED], tOp, GASFETModel::CGS, GASFETModel::VBI, v[GASFETModel::M], v);
    v[GaasVt] = jt.vt;
    v[GASFETModel::IS] *= SaturationCurrentFactor(jt.ratio, v[GASFETModel::EG], v[GASFETModel::N],
                                                  jt.vt, v[GASFETModel::XTI]);
    RescaleChargeConstants(v, GASFETModel::FC, GaasQuadratic, GaasConstant,
                           v[GASFETModel::VBI] / vbi);
    v[GaasVcrit] = CriticalVoltage(jt.vt, v[GASFETModel::IS]);
    if (v[GASFETModel::BETATCE] != 0.0)
      v[GASFETModel::BETA] *= std::pow(1.01, v[GASFETModel::BETATCE] * jt.dT);
    if (v[GASFETModel::VTOTC] != 0.0) v[GASFETModel::VTO] += v[GASFETModel::VTOTC] * jt.dT;
    v[GASFETModel::RD] /= 1.0 + v[GASFETModel::TRD1] * jt.dT;
    v[GASFETModel::RS] /= 1.0 + v[GASFETModel::TRS1] * jt.dT;
    v[GASFETModel::RG] /= 1.0 + v[GASFETModel::TRG1] * jt.dT;
    for (int slot : {GASFETModel::RD, GASFETModel::RS, GASFETModel::RG})
      if (v[slot] != 0.0) v[slot] = std::min(v[slot], maxG);
  }
  return 0;
}

int GaasfetPresentValues(const DeviceRecord* device, FailureKind kind, double* out) {
  const auto* z = static_cast<const GaasfetRecord*>(device);
  switch (kind) {
    case FailureKind::GaasfetGateCurrent: out[0] = z->cg; return 1;
    case FailureKind::GaasfetDrainCurrent: out[0] = z->cd; return 1;
    default: return 0;
  }
}

constexpr FailureKind kGaasfetFailures[] = {FailureKind::GaasfetJunction,
                                            FailureKind::GaasfetGateCurrent,
                                            FailureKind::GaasfetDrainCurrent};

}  // namespace

extern const DeviceFamily kGaasfetFamily = {
    .name = "GaAsFETs",
    .slot = SlotGaasfets,
    .list = GaasfetList,
    .stateBlock = StateBlock::Gaasfets,
    .statesPerDevice = 3,  // the gate-source, gate-drain and drain-source charges
    .truncationStateCount = 3,
    .setup = SetupGaasfetMatrix,
    .load = LoadGaasfets,
    .acLoad = LoadAcGaasfets,
    .acLoadPosition = AcGaasfets,
    .acCurrentPosition = AcCurGaasfets,
    .modelTemperature = GaasfetModelTemperature,
    .deviceTemperature = GaasfetDeviceTemperature,
    .failureKinds = kGaasfetFailures,
    .failureKindCount = 3,
    .presentValues = GaasfetPresentValues,
};

}  // namespace kv
