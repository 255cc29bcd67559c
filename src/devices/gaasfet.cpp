/*
 * Supplies the GaAs MESFET's channel current, gate charge and temperature handling to the load
 * templates shared with the JFET. The templates reach the equations through the static members of
 * Gaasfet, which pick a channel model and a charge model by level. The model pass prepares
 * constants and turns resistances into conductances, and the device pass then adjusts them to
 * temperature, so the two must run in that order before a load. The channel functions return
 * derivatives by vgs at fixed vds and by vds at fixed vgs, a convention that shapes their reverse
 * branches.
 */
#include "devices/gaasfet.h"

#include <cmath>

#include "devices/gate_junction_fet_load.h"
#include "engine/engine_messages.h"

namespace kv {

namespace {

// "In GaAsFET model, VMAX must be less than VBI."
constexpr int kMsgGaasVmax = 11856;

// Curtice: square law with tanh saturation.
FetChannelCurrent Curtice(const double* m, double beta, double vgs, double vgd) {
  FetChannelCurrent c;
  c.condition = Condition::On;
  const double alpha = m[GASFETModel::ALPHA], lambda = m[GASFETModel::LAMBDA],
               vto = m[GASFETModel::VTO];
  // The sign of vds decides which end acts as the source. With vds negative the same law is
  // applied to vgd and the current is negated.
  const double vds = vgs - vgd;
  if (vds >= 0.0) {
    const double vgst = vgs - vto;
    if (vgst <= 0.0) return {0, 0, 0, Condition::Off};
    // With ALPHA = 2 and vds = 0.5 the factor is tanh(1) = 0.76, so the current has reached 76
    // percent of its saturated value.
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
    // At fixed vgs a rise in vds lowers vgd by the same amount, so the gate term enters gds as
    // well. Subtracting gm adds it, since gm is negative or zero here; gm must therefore be set
    // first.
    c.gds = th * lambda * beta * vgdt * vgdt + (1.0 - th * th) * alpha * f * vgdt * vgdt - c.gm;
  }
  return c;
}

// Statz: square law over (1 + B vgst), polynomial saturation below 3/ALPHA.
FetChannelCurrent Statz(const double* m, double beta, double vgs, double vgd) {
  FetChannelCurrent c;
  const double alpha = m[GASFETModel::ALPHA], lambda = m[GASFETModel::LAMBDA],
               b = m[GASFETModel::B], vto = m[GASFETModel::VTO];
  const double vds = vgs - vgd;
  if (vds >= 0.0) {
    const double vgst = vgs - vto;
    // The default FetChannelCurrent is already zero with condition Off, so a device below
    // threshold returns it as it stands.
    if (vgst <= 0.0) return c;
    const double d = 1.0 + b * vgst;
    const double betap = beta * (1.0 + lambda * vds);
    // At vds = 3 / ALPHA k reaches zero, so kt is 1 and its slope zero: current and derivatives
    // join without a step. For ALPHA = 2 the corner is 1.5 V, and at 0.75 V k = 0.5 and kt =
    // 0.875.
    if (vds >= 3.0 / alpha) {
      c.cdrain = vgst * vgst * betap / d;
      // The slope of vgst^2 / d is vgst (2d - B vgst) / d^2, and B vgst equals d - 1, which leaves
      // d + 1. With B = 0.5 and vgst = 2, d is 2 and the factor 2 * 3 / 4 = 1.5.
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
    // vds is negative in this branch, so the minus sign makes the factor grow with the size of
    // vds.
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
FetChannelCurrent Tom(const double* m, double beta, double vgs, double vgd) {
  FetChannelCurrent c;
  const double alpha = m[GASFETModel::ALPHA], gamma = m[GASFETModel::GAMMA],
               delta = m[GASFETModel::DELTA], qe = m[GASFETModel::Q];
  const double vto = m[GASFETModel::VTO];
  const double vds = vgs - vgd;
  const bool normal = vds >= 0.0;
  // vt is the gate voltage above threshold, not the thermal voltage. The threshold falls with the
  // size of vds in both directions: VTO = -1, GAMMA = 0.1 and vds = 2 or -2 both give -1.2.
  const double vt = normal ? vgs - (vto - gamma * vds) : vgd - (vto + gamma * vds);
  // This exit also guards the power and the divisions by vt further down.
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
  // Slope of i0 by the size of vds, through both the threshold shift and kt. At vds = 0 kt is zero
  // and dkt / kt has no value, so the product is written out there and gives ALPHA * p * beta.
  const double di = kt != 0.0 ? i0 * (qe * gamma / vt + dkt / kt) : i0 * qe * gamma / vt + dkt * p * beta;
  if (normal) {
    // The feedback lowers the current as power rises: i0 = 0.1, DELTA = 0.2 and vds = 5 give den =
    // 1.1 and a current of 0.0909.
    const double den = 1.0 + delta * vds * i0;
    c.cdrain = i0 / den;
    c.gm = i0 * qe / vt / den - i0 * (i0 * qe / vt * delta * vds) / (den * den);
    c.gds = di / den - i0 * delta / (den * den) * (i0 + di * vds);
  } else {
    const double den = 1.0 - i0 * delta * vds;
    c.gm = -(i0 * qe / vt / den + i0 * (i0 * qe / vt * delta * vds) / (den * den));
    // vds is negative, so i0 - di * vds is the sum of two magnitudes, mirroring the forward
    // formula; the subtracted gm again accounts for vgd moving with vds.
    c.gds = di / den - (i0 - di * vds) * (i0 * delta / (den * den)) - c.gm;
    c.cdrain = -i0 / den;
  }
  return c;
}

}  // namespace

// beta comes as an argument and the models do not read BETA from m, so a caller that scales it
// must do so before the call.
FetChannelCurrent GaasfetDrainCurrent(int level, const double* m, double beta, double vgs,
                                   double vgd) {
  switch (level) {
    case 1: return Curtice(m, beta, vgs, vgd);
    case 2: return Statz(m, beta, vgs, vgd);
    default: return Tom(m, beta, vgs, vgd);
  }
}

// The capacitances are the partial derivatives of the charge by vgs and vgd. Exchanging the two
// voltages leaves the charge unchanged, so it passes smoothly through vds = 0.
GaasfetGateChargeValues GaasfetGateCharge(double vgs, double vgd, const double* m, double cgs,
                                          double cgd) {
  const double vbi = m[GASFETModel::VBI], vto = m[GASFETModel::VTO], vmax = m[GASFETModel::VMAX],
               vdelta = m[GASFETModel::VDELTA];
  const double invAlpha = 1.0 / m[GASFETModel::ALPHA];
  const double dv = vgs - vgd;
  const double r = std::sqrt(dv * dv + invAlpha * invAlpha);
  // veff1 is a smooth maximum of the two gate voltages and veff2 a smooth minimum, rounded over
  // about 1 / ALPHA. For vgs = 0, vgd = -3 and ALPHA = 2 they are about 0.02 and -3.02.
  const double veff1 = (vgs + vgd + r) / 2.0;
  const double veff2 = (vgs + vgd - r) / 2.0;
  const double s = std::sqrt((veff1 - vto) * (veff1 - vto) + vdelta * vdelta);
  // A smooth maximum of veff1 and VTO, so the charge levels off below threshold. At veff1 = VTO
  // the result lies VDELTA / 2 above VTO.
  double vnew = (veff1 + vto + s) / 2.0;
  double excess = 0.0;
  if (vnew >= vmax) {
    // Beyond VMAX the charge keeps growing linearly.
    excess = (vnew - vmax) / std::sqrt(1.0 - vmax / vbi);
    vnew = vmax;
  }
  // k1 and k2 add up to 1 and are the slopes of veff1 by vgs and vgd; for veff2 they change
  // places.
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

// The compile-time description of this device that the shared gate-junction templates are
// instantiated with.
struct Gaasfet {
  using Record = GaasfetRecord;
  static constexpr DeviceListId kList = GaasfetList;
  static constexpr LoadSlot kSlot = SlotGaasfets;
  static constexpr int kStates = 3;  // the gate-source, gate-drain and drain-source charges
  static constexpr GateJunctionSlots kSlots = GateJunctionSlotsOf(
      {.vto = GASFETModel::VTO, .beta = GASFETModel::BETA, .is = GASFETModel::IS,
       .rd = GASFETModel::RD, .rs = GASFETModel::RS,
       .cgd = GASFETModel::CGD, .cgs = GASFETModel::CGS, .grading = GASFETModel::M,
       .potential = GASFETModel::VBI, .fc = GASFETModel::FC, .vtotc = GASFETModel::VTOTC,
       .betatce = GASFETModel::BETATCE, .xti = GASFETModel::XTI, .af = GASFETModel::AF,
       .tMeasured = GASFETModel::T_MEASURED, .rg = GASFETModel::RG, .cds = GASFETModel::CDS},
      GASFETModel::kNamedCount);
  static constexpr bool kCurrentsFromTotals = true;
  static constexpr FailureKind kJunctionFailure = FailureKind::GaasfetJunction;
  static constexpr FailureKind kGateFailure = FailureKind::GaasfetGateCurrent;
  static constexpr FailureKind kDrainFailure = FailureKind::GaasfetDrainCurrent;

  // The cast drops a fraction, so 2.9 selects level 2.
  static int Level(const double* m) { return static_cast<int>(m[GASFETModel::LEVEL]); }
  // Reads the thermal voltage derived in the model's slots, which the device temperature pass must
  // have filled.
  static double EmissionVoltage(const double* m) { return m[GASFETModel::N] * m[kSlots.vt]; }
  static FetChannelCurrent Channel(const double* m, double beta, double vgs, double vgd) {
    return GaasfetDrainCurrent(Level(m), m, beta, vgs, vgd);
  }
  // Level 1 has the depletion charges of the JFET; the others share the one
  // Statz gate charge between the two branches by the changes along each
  // voltage since the last accepted point.
  static void GateCharges(const JunctionLoadPlan& plan, Record& z, const double* m, int s,
                          double vgs, double vgd, double& capgs, double& capgd) {
    if (Level(m) == 1) {
      DepletionGateCharges<Gaasfet>(z, m, s, vgs, vgd, capgs, capgd);
      return;
    }
    // The step starts where the device stood at the last accepted point: the
    // first load of a point finds those voltages stored (the predictor put
    // the last accepted solution's there; the first time point keeps the
    // operating point's, or the initial conditions' of a run that starts
    // from them, whose nodes do not carry them). The point's later
    // iterations keep them.
    switch (plan.mode) {
      case IterMode::FirstTranPoint:
      case IterMode::Predict:
        z.acceptedVgs = z.vgs, z.acceptedVgd = z.vgd;
        break;
      case IterMode::Normal:
      case IterMode::InitFix:
        break;
      default:  // the charge is set afresh by the first time point
        z.acceptedVgs = vgs, z.acceptedVgd = vgd;
    }
    EngineState& E = gEngine;
    double* qs = E.StateCharges.data();
    const double czgs = m[GASFETModel::CGS] * z.area, czgd = m[GASFETModel::CGD] * z.area;
    const double vgsp = z.acceptedVgs, vgdp = z.acceptedVgd;
    auto Q = [&](double a, double b) { return GaasfetGateCharge(a, b, m, czgs, czgd).charge; };
    const GaasfetGateChargeValues now = GaasfetGateCharge(vgs, vgd, m, czgs, czgd);
    capgs = now.capgs;
    capgd = now.capgd;
    // Both branches start from the whole charge. That is harmless to the currents, which follow
    // from changes, and the changes below sum to the total.
    if (plan.firstPoint) qs[s + StateQgs + 1] = qs[s + StateQgd + 1] = now.charge;
    const double qa = now.charge, qb = Q(vgsp, vgd), qc = Q(vgs, vgdp), qd = Q(vgsp, vgdp);
    // Each change is averaged over the two paths from old to new voltages, so the two add up to qa
    // - qd. With qa, qb, qc, qd = 10, 6, 7, 4 the gate-source part is 3.5 and the gate-drain part
    // 2.5, together 6. Starting from the earlier point's slot keeps repeated iterations from
    // piling up.
    qs[s + StateQgs] = qs[s + StateQgs + 1] + ((qa - qb) + (qc - qd)) / 2.0;
    qs[s + StateQgd] = qs[s + StateQgd + 1] + ((qa - qc) + (qb - qd)) / 2.0;
  }
};

// Does not use the temperature. It inverts the series resistances, so it must run once on freshly
// read values; a second inversion would undo the first.
int GaasfetModelTemperature(double) {
  for (auto& model : gModelLists[ModelGASFET])
    GateJunctionModelConstants(model->values.data(), Gaasfet::kSlots);
  return 0;
}

int GaasfetDeviceTemperature(double T) {
  for (auto& model : gModelLists[ModelGASFET]) {
    double* v = model->values.data();
    const JunctionTemperature jt = GateJunctionDeviceTemperature(
        model.get(), T, Gaasfet::kSlots, v[GASFETModel::EG], v[GASFETModel::N]);
    // The slot holds a conductance by now, so growing resistance means dividing. 10 ohm is 0.1 S;
    // TRD1 = 0.005 and a rise of 50 degrees give 0.08 S, or 12.5 ohm.
    v[GASFETModel::RD] /= 1.0 + v[GASFETModel::TRD1] * jt.dT;
    v[GASFETModel::RS] /= 1.0 + v[GASFETModel::TRS1] * jt.dT;
    v[GASFETModel::RG] /= 1.0 + v[GASFETModel::TRG1] * jt.dT;
    ClampConductances(v, {GASFETModel::RD, GASFETModel::RS, GASFETModel::RG});
    // The Statz gate charge takes square roots of 1 - VMAX / VBI, with VBI
    // as the temperature left it: a hot device's may have fallen below VMAX.
    // The first part of the model that cannot be evaluated is named.
    if (Gaasfet::Level(v) != 1 && !(v[GASFETModel::VMAX] < v[GASFETModel::VBI]))
      for (auto* r = DeviceListTable[GaasfetList].head; r; r = r->next)
        if (static_cast<GaasfetRecord*>(r)->model == model.get()) {
          ReportTableMessage(kMsgGaasVmax, r->partName);
          return kMsgAlreadyReported;
        }
  }
  return 0;
}

constexpr FailureKind kGaasfetFailures[] = {Gaasfet::kJunctionFailure, Gaasfet::kGateFailure,
                                            Gaasfet::kDrainFailure};

}  // namespace

// The failure array is passed as a bare pointer, so failureKindCount must be kept in step with its
// entries.
extern const DeviceFamily kGaasfetFamily = {
    .name = "GaAsFETs",
    .slot = Gaasfet::kSlot,
    .list = Gaasfet::kList,
    .stateBlock = StateBlock::Gaasfets,
    .statesPerDevice = Gaasfet::kStates,
    .truncationStateCount = 3,
    .setup = SetupGateJunctionFets<Gaasfet>,
    .load = LoadGateJunctionFets<Gaasfet>,
    .acLoad = LoadAcGateJunctionFets<Gaasfet>,
    .acLoadPosition = AcGaasfets,
    .acCurrentPosition = AcCurGaasfets,
    .modelTemperature = GaasfetModelTemperature,
    .deviceTemperature = GaasfetDeviceTemperature,
    .failureKinds = kGaasfetFailures,
    .failureKindCount = 3,
    .presentValues = GateJunctionFetPresentValues<Gaasfet>,
};

}  // namespace kv
