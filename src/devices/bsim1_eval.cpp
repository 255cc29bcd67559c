// The BSIM1 evaluation: threshold with body effect and drain-induced
// barrier lowering, mobility degradation by the gate field, velocity
// saturation through the drain field, a zero-gate mobility interpolated
// quadratically in the drain voltage up to VDD, subthreshold conduction
// joined to the strong-inversion current, and the charge model whose
// saturated drain charge is split 0/100 (XPART >= 1) or 40/60 (XPART < 1).
#include <algorithm>
#include <cmath>

#include "devices/bsim12.h"

namespace kv {

namespace {
namespace P = BSIM1Model;
// With the exponent held to 350 either way the result stays within about 1e-152 to 1e152, so the
// product of two such factors is still a finite double.
double ClampedExp(double x) { return std::exp(std::clamp(x, -350.0, 350.0)); }
}  // namespace

// Works in two stages that share vpb and sqrtVpb. The first builds the current and its derivatives
// region by region and then adds the subthreshold term; the second runs only with `charges`,
// redefines vgsVth against a simpler threshold and overwrites the condition the first stage set.
// It needs m.b1, weff, leff and vt as Bsim12DeviceTemperature leaves them.
void Bsim1Evaluate(Bsim12Record& m, const double* mv, double vds, double vbs, double vgs,
                   bool charges, Bsim12Eval& out) {
  const Bsim1Params& b = m.b1;
  const double vfb = b.vfb, k1 = b.k1, k2 = b.k2, vdd = mv[P::VDD];
  double phi = b.phi;
  // The subthreshold law's thermal voltage: kT/q without the junctions'
  // emission coefficient.
  const double vt = mv[P::N] > 0.0 ? m.vt / mv[P::N] : m.vt;

  double ugs = b.ugs0 + b.ugsB * vbs, dUgsdVbs = b.ugsB;
  if (ugs <= 0.0) ugs = 0.0, dUgsdVbs = 0.0;
  // uds0 is the value at vds = VDD, since the udsD term vanishes there. The parameter is per volt
  // times micrometre, so 0.1 in a channel of 2 um becomes 0.05 per volt. Its derivatives stay zero
  // when the value is cut off at zero.
  double uds = b.uds0 + b.udsB * vbs + b.udsD * (vds - vdd), dUdsdVbs = 0.0, dUdsdVds = 0.0;
  if (uds <= 0.0) {
    uds = 0.0;
  } else {
    const double leffMicron = m.leff * 1e6;
    uds /= leffMicron;
    dUdsdVbs = b.udsB / leffMicron;
    dUdsdVds = b.udsD / leffMicron;
  }
  // Like uds, eta0 holds at vds = VDD. Whenever eta is held at 0 or 1 its derivatives are cleared
  // too, so they agree with the constant value.
  double eta = b.eta0 + b.etaB * vbs + b.etaD * (vds - vdd), dEtadVds = b.etaD, dEtadVbs = b.etaB;
  if (eta <= 0.0) eta = 0.0, dEtadVds = dEtadVbs = 0.0;
  else if (eta > 1.0) eta = 1.0, dEtadVds = dEtadVbs = 0.0;

  // A forward bulk bias leaves vpb at phi, which SizeBsim1 keeps at 0.1 or more, so the square
  // root and the divisions by vpb below stay finite.
  const double vpb = vbs < 0.0 ? phi - vbs : phi;
  const double sqrtVpb = std::sqrt(vpb);
  const double vth = vfb + phi + k1 * sqrtVpb - k2 * vpb - eta * vds;
  // The product rule on eta * vds: eta itself moves with vds, which adds the second term.
  const double dVthdVds = -eta - dEtadVds * vds;
  const double dVthdVbs = k2 - 0.5 * k1 / sqrtVpb - dEtadVbs * vds;
  double vgsVth = vgs - vth;
  double g = 1.0 - 1.0 / (1.744 + 0.8364 * vpb);
  // The body-effect factor of the channel charge. With k1 = 0.5 and vpb = 0.8, g is about 0.586
  // and a about 1.164. The floor of 1 keeps it a valid divisor for vdsat.
  double a = std::max(1.0 + 0.5 * g * k1 / sqrtVpb, 1.0);
  const double arg = std::max(1.0 + ugs * vgsVth, 1.0);
  double dGdVbs = -0.8364 * (1.0 - g) * (1.0 - g);
  double dAdVbs = 0.25 * k1 / sqrtVpb * (2.0 * dGdVbs + g / vpb);

  double id = 0.0, gm = 0.0, gds = 0.0, gmbs = 0.0, vdsat = 0.0;
  if (vgsVth < 0.0) {
    m.condition = Condition::Off;
  } else {
    // The zero-gate beta: quadratic in vds through its value at 0 and at
    // VDD with the slope there, linear beyond VDD.
    const double betaVds0 = b.betaZero + b.betaZeroB * vbs;
    const double betaVdd = b.betaVdd + b.betaVddB * vbs;
    const double slope = std::max(b.betaVddD, 0.0);
    double beta0, dBeta0dVds, dBeta0dVbs;
    if (vds > vdd) {
      beta0 = betaVdd + slope * (vds - vdd);
      dBeta0dVds = slope;
      dBeta0dVbs = b.betaVddB;
    } else {
      const double vdd2 = vdd * vdd;
      const double c1 = (-betaVdd + betaVds0 + slope * vdd) / vdd2;
      const double c2 = 2.0 * (betaVdd - betaVds0) / vdd - slope;
      const double dC1dVbs = (b.betaZeroB - b.betaVddB) / vdd2;
      const double dC2dVbs = dC1dVbs * -2.0 * vdd;
      // With 1 at vds = 0, 1.4 at VDD = 2 and slope 0.1, c1 = -0.05 and c2 = 0.3. That gives 1.25
      // at vds = 1 and 1.4 at vds = 2, where the slope is again 0.1, so value and slope meet the
      // linear branch.
      beta0 = (c1 * vds + c2) * vds + betaVds0;
      dBeta0dVds = 2.0 * c1 * vds + c2;
      dBeta0dVbs = dC1dVbs * vds * vds + dC2dVbs * vds + b.betaZeroB;
    }
    const double beta = beta0 / arg;
    const double dBetadVgs = -beta * ugs / arg;
    // The threshold moves against the gate drive, so the vds dependence of vth enters as minus the
    // gate derivative times dVthdVds.
    const double dBetadVds = dBeta0dVds / arg - dBetadVgs * dVthdVds;
    const double dBetadVbs =
        dBeta0dVbs / arg + beta * ugs * dVthdVbs / arg - beta * vgsVth * dUgsdVbs / arg;
    // vc measures velocity saturation; at uds = 0 it is 0, k is 1 and vdsat is simply vgsVth / a.
    // With vgsVth = 3, a = 1 and uds = 0.5, vc = 1.5, term1 = 2, k = 2.25 and vdsat = 3 / 1.5 = 2.
    const double vc = std::max(uds * vgsVth / a, 0.0);
    const double term1 = std::sqrt(1.0 + 2.0 * vc);
    const double k = 0.5 * (1.0 + vc + term1);
    vdsat = std::max(vgsVth / (a * std::sqrt(k)), 0.0);
    // Both branches give the same current at vdsat. In the example above the linear law yields
    // beta * 2 * 2 / 2 = 2 beta and the saturated one 0.5 * beta * 9 / 2.25 = 2 beta. A change to
    // one formula must keep this match.
    if (vds < vdsat) {
      m.condition = Condition::Linear;
      const double argl1 = std::max(1.0 + uds * vds, 1.0);
      const double argl2 = vgsVth - 0.5 * a * vds;
      id = beta * argl2 * vds / argl1;
      gm = (dBetadVgs * argl2 * vds + beta * vds) / argl1;
      gds = (dBetadVds * argl2 * vds + beta * (vgsVth - vds * dVthdVds - a * vds) -
             id * (vds * dUdsdVds + uds)) / argl1;
      gmbs = (dBetadVbs * argl2 * vds + beta * vds * (-dVthdVbs - 0.5 * vds * dAdVbs) -
              id * vds * dUdsdVbs) / argl1;
    } else {
      m.condition = Condition::Saturated;
      const double args1 = 1.0 + 1.0 / term1;
      const double dVcdVgs = uds / a;
      const double dVcdVds = vgsVth * dUdsdVds / a - dVcdVgs * dVthdVds;
      const double dVcdVbs = (vgsVth * dUdsdVbs - uds * (dVthdVbs + vgsVth * dAdVbs / a)) / a;
      const double dKdVc = 0.5 * args1;
      // The saturated current goes as 1 / k, so each derivative below carries a term -id * dK / k.
      const double dKdVgs = dKdVc * dVcdVgs, dKdVds = dKdVc * dVcdVds, dKdVbs = dKdVc * dVcdVbs;
      const double args2 = vgsVth / a / k;
      const double args3 = args2 * vgsVth;
      id = 0.5 * beta * args3;
      gm = 0.5 * dBetadVgs * args3 + beta * args2 - id * dKdVgs / k;
      gds = 0.5 * dBetadVds * args3 - beta * args2 * dVthdVds - id * dKdVds / k;
      gmbs = 0.5 * dBetadVbs * args3 - beta * args2 * dVthdVbs - id * (dAdVbs / a + dKdVbs / k);
    }
  }

  // Subthreshold conduction, joined to the strong-inversion current (none
  // at N0 >= 200).
  if (b.n0 < 200.0) {
    const double n = std::max(b.n0 + b.nB * vbs + b.nD * vds, 0.5);
    const double warg1 = ClampedExp(-vds / vt);
    const double wds = 1.0 - warg1;
    const double wgs = ClampedExp(vgsVth / (n * vt));
    const double vt2 = vt * vt;
    const double warg2 = 6.04965 * vt2 * b.betaZero;
    const double ilimit = 4.5 * vt2 * b.betaZero;
    const double iexp = warg2 * wgs * wds;
    // The exponential current is limited smoothly: iexp equal to ilimit adds half of ilimit, nine
    // times ilimit adds 0.9 of it. The term thus levels off above threshold and can be added to
    // the strong-inversion current without a switch.
    id += ilimit * iexp / (ilimit + iexp);
    // The square of this ratio is the derivative of the limited current with respect to iexp.
    double temp1 = ilimit / (ilimit + iexp);
    temp1 *= temp1;
    double temp3 = ilimit / (ilimit + wgs * warg2);
    // Finite at vds = 0, where iexp vanishes.
    temp3 = temp3 * temp3 * warg2 * wgs;
    gm += temp1 * iexp / (n * vt);
    // At vds = 0, wds is 0 and warg1 is 1, so this adds temp3 / vt and the channel keeps a
    // conductance.
    gds += temp3 * (-wds / n / vt * (dVthdVds + vgsVth * b.nD / n) + warg1 / vt);
    gmbs -= temp1 * iexp * (dVthdVbs + vgsVth * b.nB / n) / (n * vt);
  }
  out.cdrain = std::max(id, 0.0);
  out.gm = std::max(gm, 0.0);
  out.gds = std::max(gds, 0.0);
  out.gmbs = std::max(gmbs, 0.0);
  out.von = vth;
  out.vdsat = vdsat;
  // The regions below assign only their nonzero entries, so what an earlier call left in `out` has
  // to be cleared first.
  static_cast<bsim::Capacitances&>(out) = {};
  out.qg = out.qb = out.qd = 0.0;
  if (!charges) return;

  // The charges.
  const double wlCox = m.weff * m.leff * mv[P::TOX] * 1e4;
  g = 1.0 - 1.0 / (1.744 + 0.8364 * vpb);
  a = std::max(1.0 + 0.5 * g * k1 / sqrtVpb, 1.0);
  dAdVbs = 0.5 * k1 * (0.5 * g / vpb - 0.8364 * (1.0 - g) * (1.0 - g)) / sqrtVpb;
  phi = std::max(0.1, phi);
  // This threshold leaves out the k2 and eta terms, so the charge regions need not change at the
  // same bias as the current's.
  const double vth0 = vfb + phi + k1 * sqrtVpb;
  vgsVth = vgs - vth0;
  const double arg1 = a * vds;
  const double arg2 = vgsVth - 0.5 * arg1;
  const double arg3 = vds - arg1;
  const double arg5 = arg1 * arg1;
  const double dVth0dVbs = -0.5 * k1 / sqrtVpb;
  // The floor keeps the divisions by ent finite near pinch-off.
  const double ent = std::max(arg2, 1e-8);
  const double dEntdVds = -0.5 * a;
  const double dEntdVbs = -dVth0dVbs - 0.5 * vds * dAdVbs;
  const double vcom = vgsVth * vgsVth / 6.0 - 0.125 * arg1 * vgsVth + 0.025 * arg5;
  // Pinch-off for the charges ignores velocity saturation, so it is not the vdsat reported above.
  const double vdsPinchoff = std::max(vgsVth / a, 0.0);
  const double vgbVfb = vgs - vbs - vfb;
  bsim::Capacitances& c = out;
  // Without a channel, gate and bulk hold equal and opposite charge and qd stays 0. The early
  // return skips the source sums at the end.
  if (vgbVfb < 0.0) {
    m.condition = Condition::Accumulation;
    out.qg = wlCox * vgbVfb;
    out.qb = -out.qg;
    c.cggb = wlCox, c.cbgb = -wlCox;
    return;
  }
  if (vgs < vth0) {
    m.condition = Condition::WeakInversion;
    // vgbVfb is at least 0 here because accumulation was handled first, so s is at least 1. With
    // k1 = 1 and vgbVfb = 2, s = 3, the gate charge is wlCox * 1 V and cggb is wlCox / 3. At
    // vgbVfb = 0 charge and capacitance join the accumulation values.
    const double s = std::sqrt(1.0 + 4.0 * vgbVfb / (k1 * k1));
    out.qg = 0.5 * wlCox * k1 * k1 * (s - 1.0);
    out.qb = -out.qg;
    c.cggb = wlCox / s, c.cbgb = -c.cggb;
    return;
  }
  const bool zeroHundred = mv[P::XPART] >= 1.0;
  // Derivatives with respect to vbs; they are needed only for the source entries formed at the
  // end.
  double cgbb, cbbb, cdbb;
  if (vds < vdsPinchoff) {
    m.condition = Condition::Linear;
    const double ent2 = ent * ent;
    const double argl1 = 12.0 * ent2;
    const double argl2 = 1.0 - a;
    const double argl3 = arg1 * vds;
    double argl5, argl6;
    if (ent > 1e-8) argl5 = arg1 / ent, argl6 = vcom / ent2;
    else argl5 = 2.0, argl6 = 4.0 / 15.0;
    const double argl7 = argl5 / 12.0;
    const double argl8 = 6.0 * ent;
    out.qg = wlCox * (vgs - vfb - phi - 0.5 * vds + vds * argl7);
    out.qb = wlCox * (-vth0 + vfb + phi + 0.5 * arg3 - arg3 * argl7);
    c.cggb = wlCox * (1.0 - argl3 / argl1);
    c.cgdb = wlCox * (-0.5 + arg1 / argl8 - argl3 * dEntdVds / argl1);
    cgbb = wlCox * (vds * vds * dAdVbs * ent - argl3 * dEntdVbs) / argl1;
    c.cbgb = wlCox * argl3 * argl2 / argl1;
    c.cbdb = wlCox * argl2 * (0.5 - arg1 / argl8 + argl3 * dEntdVds / argl1);
    cbbb = -wlCox * (dVth0dVbs + 0.5 * vds * dAdVbs +
                     vds * vds * ((1.0 - 2.0 * a) * dAdVbs * ent - argl2 * a * dEntdVbs) / argl1);
    if (zeroHundred) {
      const double argl9 = 0.125 * argl5 * argl5;
      out.qd = -wlCox * (0.5 * vgsVth - 0.75 * arg1 + 0.125 * arg1 * argl5);
      c.cdgb = -wlCox * (0.5 - argl9);
      c.cddb = wlCox * (0.75 * a - 0.25 * a * arg1 / ent + argl9 * dEntdVds);
      cdbb = wlCox * (0.5 * dVth0dVbs + vds * dAdVbs * (0.75 - 0.25 * argl5) + argl9 * dEntdVbs);
    } else {
      const double argl4 = vcom / ent / ent2;
      const double vgsVth2 = vgsVth * vgsVth;
      out.qd = -wlCox * (0.5 * (vgsVth - arg1) + arg1 * argl6);
      c.cdgb = -wlCox * (0.5 + arg1 * (4.0 * vgsVth - 1.5 * arg1) / argl1 - 2.0 * arg1 * argl4);
      // The bracket over argl1 is the derivative of arg1 * vcom at fixed ent; the argl4 term
      // carries the change of ent.
      c.cddb = wlCox * (0.5 * a + 2.0 * arg1 * dEntdVds * argl4 -
                        a * (2.0 * vgsVth2 - 3.0 * arg1 * vgsVth + 0.9 * arg5) / argl1);
      cdbb = wlCox * (0.5 * dVth0dVbs + 0.5 * vds * dAdVbs + 2.0 * arg1 * dEntdVbs * argl4 -
                      vds * (2.0 * vgsVth2 * dAdVbs - 4.0 * a * vgsVth * dVth0dVbs -
                             3.0 * arg1 * vgsVth * dAdVbs + 1.5 * a * arg1 * dVth0dVbs +
                             0.9 * arg5 * dAdVbs) / argl1);
    }
  } else {
    m.condition = Condition::Saturated;
    const double args1 = 1.0 / (3.0 * a);
    // The charges no longer depend on vds, so cgdb, cbdb and cddb keep their cleared values.
    out.qg = wlCox * (vgs - vfb - phi - vgsVth * args1);
    out.qb = wlCox * (vfb + phi - vth0 + (1.0 - a) * vgsVth * args1);
    c.cggb = wlCox * (1.0 - args1);
    cgbb = wlCox * args1 * (dVth0dVbs + vgsVth * dAdVbs / a);
    c.cbgb = wlCox * (args1 - 1.0 / 3.0);
    cbbb = -wlCox * ((2.0 / 3.0 + args1) * dVth0dVbs + vgsVth * args1 * dAdVbs / a);
    if (zeroHundred) {
      // The drain holds no charge in this split, so qd, cdgb and cddb stay cleared as well.
      cdbb = 0.0;
    } else {
      constexpr double k4over15 = 4.0 / 15.0;
      out.qd = -k4over15 * wlCox * vgsVth;
      c.cdgb = -k4over15 * wlCox;
      cdbb = k4over15 * wlCox * dVth0dVbs;
    }
  }
  // Charges depend only on voltage differences, so shifting all four terminals together changes
  // nothing. Each row must therefore sum to zero, which fixes its source entry.
  c.cgsb = -(c.cggb + c.cgdb + cgbb);
  c.cbsb = -(c.cbgb + c.cbdb + cbbb);
  c.cdsb = -(c.cdgb + c.cddb + cdbb);
}

}  // namespace kv
