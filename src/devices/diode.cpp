/*
 * Takes the junction diode through matrix setup, Newton load, AC load and the temperature passes,
 * all reached through the kDiodeFamily table. The model pass checks and clamps the parameters and
 * derives the charge constants and breakdown knee; the device pass then scales the values in place
 * and gives each diode its critical voltage. On each iteration the load picks a junction voltage,
 * limits or bypasses it, evaluates current, conductance and charge, and stamps the linearised
 * junction. The AC load works from the gd and capd left in the record.
 */
#include "devices/diode.h"

#include <cmath>
#include <limits>

#include "core/c_locale.h"
#include "devices/junction_load.h"
#include "devices/semiconductor.h"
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
// Setup and both loads ask this same question, so the series element is reserved exactly when it
// is stamped. The quotient test also drops a resistance so large that area / rs underflows to 0.
bool HasSeriesResistance(const DiodeRecord* d) {
  const double rs = d->model->values[DModel::RS];
  return rs != 0.0 && d->area / rs != 0.0;
}

double KeepAwayFromZero50(double x) { return KeepAwayFromZeroAt(x, 1e-50, -1e-50); }

int SetupDiodeMatrix() {
  for (auto* r = DeviceListTable[DiodeList].head; r; r = r->next) {
    auto* d = static_cast<DiodeRecord*>(r);
    // The series element comes before the junction because LoadDiodes stamps in that order and
    // gives StampConductance no nodes to tell them apart.
    if (HasSeriesResistance(d))
      if (int e = ReserveConductanceElements(d->anodeNode, d->anodePrimeNode)) return e;
    if (int e = ReserveConductanceElements(d->anodePrimeNode, d->cathodeNode)) return e;
  }
  return 0;
}

// Limits the junction voltage against the stored one; returns the limited
// flag. The breakdown side limits the voltage beyond BV.
int LimitDiodeVoltage(double& vd, double vold, const double* m, int level, double area,
                      double nvt, double vcrit) {
  const double vt = m[DVt], bv = m[DModel::BV];
  int limited = kStartsLimited;
  // With nvt 0.0259 and BV 5 the breakdown side begins below -4.741 V. The minimum with 0 keeps
  // forward voltages out of this branch when BV is smaller than ten nvt.
  if (bv != 0.0 && vd < std::min(0.0, 10.0 * nvt - bv)) {
    // Mirrors the voltage about -BV so breakdown looks like a forward junction: vd of -5.3 with BV
    // 5 becomes 0.3, and the end of the branch maps it back.
    double rr = -(vd + bv);
    const double rold = -(vold + bv);
    if (level == 1) {
      LimitPnJunctionInPlace(rr, limited, rold, nvt, vcrit);
    } else {
      // Limits in turn with the ordinary slope and the two breakdown slopes, keeping the smaller
      // value each time, so the tightest limit decides.
      double r1 = rr;
      LimitPnJunctionInPlace(r1, limited, rold, nvt, vcrit);
      double p = r1;
      LimitPnJunctionInPlace(p, limited, rold, m[DModel::NBV] * vt,
                             CriticalVoltage(m[DModel::NBV] * vt, m[DModel::IBV] * area));
      const double r2 = std::min(r1, p);
      double p2 = r2;
      LimitPnJunctionInPlace(p2, limited, rold, m[DModel::NBVL] * vt,
                             CriticalVoltage(m[DModel::NBVL] * vt, m[DModel::IBVL] * area));
      rr = std::min(p2, r2);
    }
    vd = -(rr + bv);
  } else {
    LimitPnJunctionInPlace(vd, limited, vold, nvt, vcrit);
    if (level != 1 && m[DModel::ISR] * area > 0)
      LimitPnJunctionInPlace(vd, limited, vold, m[DModel::NR] * vt,
                             CriticalVoltage(m[DModel::NR] * vt, m[DModel::ISR] * area));
  }
  return limited;
}

// Junction current and conductance at vd, without charge storage.
void DiodeCurrent(const double* m, int level, double area, double nvt, double vd, double& cd,
                  double& gd) {
  const double gmin = gSimOptions.GMIN;
  const double vt = m[DVt], bv = m[DModel::BV];
  const double csat = m[DModel::IS] * area;
  if (level == 1) {
    if (vd >= -5.0 * nvt) {
      const double e = GuardedExp(vd / nvt);
      cd = csat * (e - 1.0) + gmin * vd;
      gd = csat * e / nvt + gmin;
    } else if (bv == 0.0 || vd >= -bv) {
      // Between the two exponentials the current is -csat plus the GMIN leak. gd is the slope of
      // the chord through the origin; its csat part is positive because vd is negative.
      gd = gmin - csat / vd;
      cd = gd * vd;
    } else {
      // At vd equal to -BV the exponential is 1, so the current joins the flat region without a
      // step.
      const double e = GuardedExp(-(bv + vd) / vt);
      cd = -csat * e + gmin * vd;
      gd = csat * e / vt + gmin;
    }
    return;
  }
  const double e = GuardedExp(vd / nvt);
  const double inrm = csat * (e - 1.0);
  const double gnrm = csat * e / nvt;
  double i = inrm, g = gnrm;
  const double kf = m[DModel::IKF] * area;
  if (kf > 0) {
    // High injection scales the ideal current down: at inrm equal to 3 kf the factor is 0.5 and i
    // is 1.5 kf. The second term of g accounts for the factor falling as forward current rises.
    const double kinj = std::sqrt(kf / (kf + std::fabs(inrm)));
    i = inrm * kinj;
    g = kinj * gnrm - inrm * gnrm * kinj * kinj * kinj * 0.5 / kf;
  }
  const double sr = m[DModel::ISR] * area;
  if (sr > 0) {
    const double nrvt = m[DModel::NR] * vt;
    const double a = 1.0 - vd / m[DModel::VJ];
    // The added 0.005 keeps qq above zero at vd equal to VJ, where a is 0, so a / qq stays finite.
    const double qq = a * a + 0.005;
    const double kgen = std::pow(qq, m[DModel::M] / 2.0);
    const double er = GuardedExp(vd / nrvt);
    const double irec = sr * (er - 1.0);
    g += sr * er / nrvt * kgen - (kgen * (m[DModel::M] / m[DModel::VJ]) * a / qq) * irec;
    i += irec * kgen;
  }
  if (bv != 0.0) {
    // xb is positive beyond breakdown. The current flows backwards, so it is subtracted from i,
    // yet its slope adds to g.
    const double xb = -(bv + vd);
    const double nbvt = m[DModel::NBV] * vt;
    const double b1 = m[DModel::IBV] * area * GuardedExp(xb / nbvt);
    g += b1 / nbvt;
    i -= b1;
    const double l = m[DModel::IBVL] * area;
    if (l > 0) {
      const double nbvlt = m[DModel::NBVL] * vt;
      const double b2 = l * GuardedExp(xb / nbvlt);
      g += b2 / nbvlt;
      i -= b2;
    }
  }
  cd = i + gmin * vd;
  gd = g + gmin;
}

int LoadDiodes() {
  EngineState& E = gEngine;
  const double* c = E.StateCurrents.data();
  int s = FirstStateOf(SlotDiodes);
  // s advances by four entries with each diode, so the walk must keep to list order, skipping
  // none, to stay on each diode's own state.
  for (auto* r = DeviceListTable[DiodeList].head; r; r = r->next, s += 4) {
    auto* d = static_cast<DiodeRecord*>(r);
    const double* m = d->model->values.data();
    const int level = static_cast<int>(m[DModel::LEVEL]);
    const double nvt = m[DModel::N] * m[DVt];
    const double bv = m[DModel::BV];
    const double area = d->area;
    const double gspr = m[DModel::RS] != 0.0 ? area / m[DModel::RS] : 0.0;
    const int ap = d->anodePrimeNode, k = d->cathodeNode;
    const JunctionLoadPlan plan = PlanJunctionLoad(d->off != 0);

    double vd = JunctionVoltage(plan, ap, k, 1.0, d->icVoltage, d->vcrit, d->vd);
    bool evaluate = true;  // false when bypassed
    int limited = kStartsLimited;
    double cd = 0.0, gd = 0.0, cdhat = 0.0;
    if (plan.bypassAndLimit) {
      // Predicts the current along the stored tangent. If voltage and predicted current both pass
      // the bypass test, the stored values are reused without evaluation, but the stamps below
      // still run.
      cdhat = d->cd + d->gd * (vd - d->vd);
      if (E.BypassEnabled && BypassTest().Voltage(vd, d->vd).Current(cdhat, d->cd).Holds()) {
        vd = d->vd;
        cd = d->cd;
        gd = d->gd;
        evaluate = false;
      } else {
        limited = LimitDiodeVoltage(vd, d->vd, m, level, area, nvt, d->vcrit);
      }
    }

    if (evaluate) {
      DiodeCurrent(m, level, area, nvt, vd, cd, gd);
      if (plan.charges) {
        double capd = 0.0;
        ComputeJunctionCharge(m, DModel::FC, DF1, s, vd, m[DModel::VJ], m[DModel::M], m[DModel::TT],
                              cd, m[DModel::CJO] * area, gd, capd, false);
        if (!plan.tranIcLoad) d->capd = capd;
        // cd gains the charging current here and gd its companion conductance, which is why the
        // power terms below subtract c[s] to recover the resistive part.
        if (plan.integrate) gd += IntegrateJunctionState(plan, s, capd, cd);
      }
      if (level == 1 && m[DModel::RL] > 0) {
        cd += vd / m[DModel::RL];
        gd += 1.0 / m[DModel::RL];
      }
      // The predicted current moves with the voltage by gd per volt: a
      // difference of a few roundings of the voltage is all the solve can
      // resolve, and at a short step (gd holding C / h) it can pass ABSTOL.
      const double resolution = 8.0 * std::numeric_limits<double>::epsilon() * gd *
                                std::max(std::fabs(vd), std::fabs(d->vd));
      ConvergenceCheck(plan, d, limited, FailureKind::DiodeJunction)
          .Current(cd, cdhat, FailureKind::DiodeCurrent, resolution);
      gd = KeepAwayFromZero50(gd);
      d->vd = vd;
      if (plan.storeOutputs) d->cd = d->cdOut = cd;
      d->gd = gd;
    }

    // Turns the tangent into a conductance plus a current source: cd 1 mA, gd 0.04 S and vd 0.65 V
    // give a ceq of -25 mA. The current leaves the anode side and enters the cathode, hence the
    // opposite signs.
    const double ceq = KeepAwayFromZero50(cd - gd * vd);
    E.RightHandSide[k] += ceq;
    E.RightHandSide[ap] -= ceq;
    if (HasSeriesResistance(d)) StampConductance(gspr);
    StampConductance(gd);

    if (d->powerFlags) {
      // A bypassed diode keeps its former power values, and they still enter the totals below.
      if (evaluate) {
        d->powerDissipated = vd * (d->cd - c[s]);
        if (gspr != 0.0) d->powerDissipated += d->cd * d->cd / gspr;
        d->powerStored = vd * c[s];
      }
      E.PowerDissipatedTotal += d->powerDissipated;
      E.PowerStoredTotal += d->powerStored;
      d->condition = d->vd > 0.5 ? 2 : (bv != 0.0 && vd < -bv ? 5 : 3);
    }
  }
  return 0;
}

// The junction's conductance and capacitance at the operating point, and
// the series resistance when the model has one.
int LoadAcDiodes(int flag) {
  const double w = gAc.AcOmega;
  for (auto* r = DeviceListTable[DiodeList].head; r; r = r->next) {
    auto* d = static_cast<DiodeRecord*>(r);
    const int ap = d->anodePrimeNode, k = d->cathodeNode;
    const double x = w * d->capd;
    // Flag 0 stamps the matrix; any other value reads the node voltages and forms the current as
    // (gd + jx) times the junction voltage.
    if (flag == 0) {
      StampAcConductance(ap, k, d->gd);
      StampAcSusceptance(ap, k, x);
      if (HasSeriesResistance(d))
        StampAcConductance(d->anodeNode, ap, d->area / d->model->values[DModel::RS]);
      continue;
    }
    const Complex va = AcVoltage(ap), vk = AcVoltage(k);
    const double vr = va.re - vk.re, vi = va.im - vk.im;
    d->acCurrent[0] = d->gd * vr - x * vi;
    d->acCurrent[1] = d->gd * vi + x * vr;
  }
  return 0;
}

int DiodePresentValues(const DeviceRecord* device, FailureKind, double* out) {
  out[0] = static_cast<const DiodeRecord*>(device)->cd;
  return 1;
}

void PrepareDiodeModels() {
  for (auto& model : gModelLists[ModelD]) {
    double* v = model->values.data();
    v[DModel::M] = KeepGradingOffOne(v[DModel::M]);
    v[DModel::EG] = std::max(v[DModel::EG], 0.1);
    v[DModel::AF] = std::max(v[DModel::AF], 0.1);
    // Keeps 1 - FC positive. These clamps must precede PrepareDiodeCharges, which derives its
    // constants from M and FC.
    v[DModel::FC] = std::min(v[DModel::FC], 0.95);
  }
}

// Charge constants and the breakdown knee (the second half of the model
// temperature pass).
void PrepareDiodeCharges() {
  const SimOption& o = gSimOptions;
  for (auto& model : gModelLists[ModelD]) {
    double* v = model->values.data();
    JunctionChargeConstants(v, DModel::FC, DF1, DF2, DF3, v[DModel::FC], v[DModel::VJ],
                            v[DModel::M]);
    if (v[DModel::LEVEL] != 1.0 || v[DModel::BV] == 0.0) continue;
    if (IsUnset(v[DModel::T_MEASURED])) v[DModel::T_MEASURED] = o.TNOM;
    const double vt = ThermalVoltageAt(v[DModel::T_MEASURED]);
    const double is = v[DModel::IS], bv = v[DModel::BV], ibv = v[DModel::IBV];
    if (is * bv / vt > ibv) continue;
    auto g = [&](double x) { return ibv - o.GMIN * x; };
    if (g(bv) <= 0) continue;
    const double tol = o.RELTOL * ibv + o.ABSTOL;
    const double base = bv - ibv * v[DModel::RS];
    // Moves BV back to where the exponential starts, so that the current at the given BV comes to
    // IBV. With IS 1e-14, IBV 1e-3, Vt 0.02585, BV 5, no RS and negligible GMIN the knee lands
    // near 4.345. g is the part of IBV left after the GMIN leak and must be positive for the
    // logarithm.
    double x = base - vt * std::log(g(bv) / is);
    for (int i = 0; i < 26; ++i) {
      if (g(x) <= 0) break;
      x = base - vt * std::log(g(x) / is);
      const double a = std::clamp((bv - x) / vt, -350.0, 350.0);
      if (std::fabs(is * std::exp(a) + o.GMIN * x - ibv) <= tol) break;
    }
    v[DModel::BV] = x;
  }
}

void UpdateDiodeModelTemperatures(double T) {
  for (auto& model : gModelLists[ModelD]) {
    double* v = model->values.data();
    const double tOp = ModelTemperature(model.get(), DModel::T_MEASURED, T);
    v[DTemperature] = tOp;
    // Read before JunctionTempAdjust, because the ratio of the new VJ to the old one rescales the
    // charge constants.
    const double vjBefore = v[DModel::VJ];
    const JunctionTemperature jt =
        JunctionTempAdjust(v[DModel::T_MEASURED], tOp, DModel::CJO, DModel::VJ, v[DModel::M], v);
    v[DVt] = jt.vt;
    // The factors multiply the stored values in place, so another call without restoring them
    // compounds the scaling.
    v[DModel::IS] *=
        SaturationCurrentFactor(jt.ratio, v[DModel::EG], v[DModel::N], jt.vt, v[DModel::XTI]);
    RescaleChargeConstants(v, DModel::FC, DF2, DF3, v[DModel::VJ] / vjBefore);
    v[DVcrit] = CriticalVoltage(v[DModel::N] * jt.vt, v[DModel::IS]);
    v[DModel::BV] *= 1.0 + v[DModel::TBV1] * jt.dT + v[DModel::TBV2] * jt.dT2;
    v[DModel::IKF] *= 1.0 + v[DModel::TIKF] * jt.dT;
    v[DModel::ISR] *=
        SaturationCurrentFactor(jt.ratio, v[DModel::EG], v[DModel::NR], jt.vt, v[DModel::XTI]);
    v[DModel::RS] *= 1.0 + v[DModel::TRS1] * jt.dT + v[DModel::TRS2] * jt.dT2;
    // A nonzero RS below RMIN in size is raised to it with its sign kept, which bounds area / RS;
    // 0 stays 0 and means no series element.
    if (v[DModel::RS] != 0.0 && std::fabs(v[DModel::RS]) < gSimOptions.RMIN)
      v[DModel::RS] = std::copysign(gSimOptions.RMIN, v[DModel::RS]);
  }
}

// The model pass: defaults and clamps, then the charge constants and the
// breakdown knee.
// LEVEL 2 breakdown divides by NBV x Vt and NBVL x Vt (in the current and in
// the limiting), so a model with BV must have both above zero.
int CheckDiodeModels() {
  for (auto& model : gModelLists[ModelD]) {
    const double* v = model->values.data();
    if (v[DModel::LEVEL] != 2.0 || v[DModel::BV] == 0.0) continue;
    for (int slot : {DModel::NBV, DModel::NBVL}) {
      if (v[slot] > 0) continue;
      char text[160];
      FormatC(text, sizeof text, EngineMessageFormat(kMsgNotPositive),
              slot == DModel::NBV ? "NBV" : "NBVL", v[slot]);
      ReportEngineMessage(kMsgNotPositive, text, model->partName);
      return kMsgAlreadyReported;
    }
  }
  return 0;
}

int DiodeModelTemperature(double) {
  // Checking first means a rejected model returns before this pass changes any values.
  if (int e = CheckDiodeModels()) return e;
  PrepareDiodeModels();
  PrepareDiodeCharges();
  return 0;
}

int DiodeDeviceTemperature(double T) {
  // Models go first, since vcrit below needs Vt and IS at the new temperature.
  UpdateDiodeModelTemperatures(T);
  for (auto* r = DeviceListTable[DiodeList].head; r; r = r->next) {
    auto* d = static_cast<DiodeRecord*>(r);
    const double* m = d->model->values.data();
    d->vcrit = CriticalVoltage(m[DModel::N] * m[DVt], m[DModel::IS] * d->area);
  }
  return 0;
}

constexpr FailureKind kDiodeFailures[] = {FailureKind::DiodeJunction, FailureKind::DiodeCurrent};
}  // namespace

extern const DeviceFamily kDiodeFamily = {
    .name = "diodes",
    .slot = SlotDiodes,
    .list = DiodeList,
    .stateBlock = StateBlock::Diodes,
    .statesPerDevice = 1,  // the junction charge
    .truncationStateCount = 1,
    .setup = SetupDiodeMatrix,
    .load = LoadDiodes,
    .acLoad = LoadAcDiodes,
    .acLoadPosition = AcDiodes,
    .acCurrentPosition = AcCurDiodes,
    .modelTemperature = DiodeModelTemperature,
    .deviceTemperature = DiodeDeviceTemperature,
    .failureKinds = kDiodeFailures,
    .failureKindCount = 2,
    .presentValues = DiodePresentValues,
};

}  // namespace kv
