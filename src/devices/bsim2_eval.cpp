// The BSIM2 evaluation: threshold with body effect (a rational continuation
// in forward body bias) and drain-induced barrier lowering, an effective
// gate drive that joins the weak-inversion exponential to the gate
// overdrive by a cubic between VGLOW and VGHIGH, quadratic mobility
// reduction by the gate drive, velocity saturation, a drain-dependent
// mobility with a tanh term, hot-electron output conductance, and the
// long-channel charge model saturating at the current's saturation voltage
// with the 40/60 channel-charge split. Negative XPART values
// turn the drain current into a diagnostic output.
//
// Every quantity carries its derivatives against the gate, drain and bulk
// voltages (source fixed), so the conductances and capacitances are those
// of the very expressions that give the current and the charges.
#include <algorithm>
#include <cmath>

#include "devices/bsim12.h"

namespace kv {

namespace {

namespace P = BSIM2Model;

// A value with its derivatives against vgs, vds and vbs.
struct D {
  double v = 0, g = 0, d = 0, b = 0;
};
D Const(double v) { return {v, 0, 0, 0}; }
D operator+(D x, D y) { return {x.v + y.v, x.g + y.g, x.d + y.d, x.b + y.b}; }
D operator-(D x, D y) { return {x.v - y.v, x.g - y.g, x.d - y.d, x.b - y.b}; }
D operator-(D x) { return {-x.v, -x.g, -x.d, -x.b}; }
D operator*(D x, D y) {
  return {x.v * y.v, x.g * y.v + x.v * y.g, x.d * y.v + x.v * y.d, x.b * y.v + x.v * y.b};
}
D operator*(double k, D x) { return {k * x.v, k * x.g, k * x.d, k * x.b}; }
D operator*(D x, double k) { return k * x; }
D operator+(D x, double k) { return {x.v + k, x.g, x.d, x.b}; }
D operator+(double k, D x) { return x + k; }
D operator-(D x, double k) { return {x.v - k, x.g, x.d, x.b}; }
D operator-(double k, D x) { return {k - x.v, -x.g, -x.d, -x.b}; }
D operator/(D x, D y) {
  const double q = x.v / y.v;
  return {q, (x.g - q * y.g) / y.v, (x.d - q * y.d) / y.v, (x.b - q * y.b) / y.v};
}
D operator/(D x, double k) { return {x.v / k, x.g / k, x.d / k, x.b / k}; }
D operator/(double k, D y) { return Const(k) / y; }
// f(x) with f'(x) = slope.
D Chain(D x, double f, double slope) { return {f, slope * x.g, slope * x.d, slope * x.b}; }
D Sqrt(D x) {
  const double r = std::sqrt(x.v);
  return Chain(x, r, 0.5 / r);
}
D Exp(D x) {
  const double e = std::exp(x.v);
  return Chain(x, e, e);
}
// Floors and ceilings hold the bound with no derivative.
D AtLeast(D x, double lo) { return x.v < lo ? Const(lo) : x; }
D Clamped(D x) { return x.v < -350.0 ? Const(-350.0) : x.v > 350.0 ? Const(350.0) : x; }

}  // namespace

void Bsim2Evaluate(Bsim12Record& m, const double* mv, double vds, double vbs, double vgs,
                   bool chargeModels, Bsim12Eval& out) {
  const Bsim2Params& p = m.b2;
  const int xpart = int(std::trunc(mv[P::XPART]));
  vbs = std::max(vbs, mv[Bsim2MinVbs]);
  vgs = std::min(vgs, mv[Bsim2MaxVgs]);
  vds = std::min(vds, mv[Bsim2MaxVds]);
  const double vt = mv[Bsim2Vt], vdd = mv[P::VDD];
  const D Vg{vgs, 1, 0, 0}, Vd{vds, 0, 1, 0}, Vb{vbs, 0, 0, 1};

  // The body term: sqrt(phi - vbs) in reverse bias, continued rationally in
  // forward bias.
  D phisb, sqrtPhisb;
  if (vbs <= 0.0) {
    phisb = p.phi - Vb;
    sqrtPhisb = Sqrt(phisb);
  } else {
    phisb = p.phi * p.phi / (p.phi + Vb);
    sqrtPhisb = p.phis3 / (p.phi + 0.5 * Vb);
  }
  const D eta = p.eta0 + p.etaB * Vb;
  const D vth = p.vfb + p.phi + p.k1 * sqrtPhisb - p.k2 * phisb - eta * Vd;
  const D vgst = Vg - vth;
  const D aa = 1.0 + 0.5 * (1.0 - 1.0 / (1.744 + 0.8364 * phisb)) * p.k1 / sqrtPhisb;

  // The effective gate drive.
  D vgeff;
  if (vgst.v >= p.vghigh || p.n0 == 0.0) {
    vgeff = vgst;
  } else {
    const D vof = p.vof0 + p.vofB * Vb + p.vofD * Vd;
    const D n = p.n0 + p.nB / sqrtPhisb + p.nD * Vd;
    const D half = 0.5 / (n * vt);  // 1 / (2 n Vt)
    D drain = 1.0 - Exp(Clamped(-Vd / vt));
    drain = AtLeast(drain, 1e-18);
    const D scale = Sqrt(2.0 * aa * drain) * vt;
    auto weak = [&](D drive) {
      return scale * Exp(Clamped(0.5 * vof + drive * half));
    };
    if (vgst.v <= p.vglow) {
      vgeff = weak(vgst);
    } else {
      // The cubic through the weak form's value and slope at VGLOW and the
      // drive itself (slope 1) at VGHIGH.
      const D y0 = weak(Const(p.vglow));
      const D m0 = y0 * half;
      const double h = p.vghigh - p.vglow;
      const D t = (vgst - p.vglow) / h;
      const D t2 = t * t, t3 = t2 * t;
      const D h00 = 2.0 * t3 - 3.0 * t2 + 1.0, h10 = t3 - 2.0 * t2 + t;
      const D h01 = 3.0 * t2 - 2.0 * t3, h11 = t3 - t2;
      vgeff = h00 * y0 + h * (h10 * m0) + p.vghigh * h01 + h * h11;
    }
  }

  double id = 0.0, gm = 0.0, gds = 0.0, gmbs = 0.0, vdsat = 0.0;
  D vdsatD;  // with its derivatives: the charges saturate with the current
  if (vgeff.v > 0.0) {
    const D ua = p.ua0 + p.uaB * Vb, ub = p.ub0 + p.ubB * Vb;
    const D uvert = AtLeast(1.0 + vgeff * (ua + ub * vgeff), 0.2);
    const D u1s = p.u10 + p.u1B * Vb;
    // A negative U1 (from U1B at a deep substrate bias) makes Vc negative
    // and K below 1, which raises the saturation voltage. Below Vc = -1/2
    // the root has no real value: K holds its value there, 1/4.
    const D vc = AtLeast(u1s * vgeff / (aa * uvert), -0.5);
    const D kk = 0.5 * (1.0 + vc + (vc.v > -0.5 ? Sqrt(1.0 + 2.0 * vc) : Const(0.0)));
    vdsatD = AtLeast(vgeff / (aa * Sqrt(kk)), 1e-18);
    vdsat = vdsatD.v;
    // The drain-dependent mobility: beta0 at vds = 0, betas at vds = VDD.
    const D beta0 = p.beta0 + p.beta0B * Vb;
    const D betas = p.betas0 + p.betasB * Vb;
    const D beta2 = p.beta20 + p.beta2B * Vb + p.beta2G * Vg;
    const D beta3 = p.beta30 + p.beta3B * Vb + p.beta3G * Vg;
    const D beta4 = p.beta40 + p.beta4B * Vb + p.beta4G * Vg;
    const D beta1 = betas - (beta0 + vdd * (beta3 - vdd * beta4));
    const D e = Exp(Clamped(beta2 * Vd / vdsatD));
    const D e2 = e * e;
    const D tanhTerm = (e2 - 1.0) / (e2 + 1.0);
    const D beta = beta0 + beta1 * tanhTerm + Vd * (beta3 - beta4 * Vd);
    D ids;
    if (vds <= vdsat) {
      m.condition = Condition::Linear;
      const D r = Vd / vdsatD - 1.0;
      const D u1 = u1s * (1.0 - p.u1D * r * r);
      const D denom = AtLeast(uvert + u1 * Vd, 0.5);
      ids = beta * (vgeff - 0.5 * aa * Vd) * Vd / denom;
    } else {
      ids = 0.5 * beta * vgeff * vgeff / (aa * kk * uvert);
      if (p.ai0 != 0.0) {
        const D ai = p.ai0 + p.aiB * Vb, bi = p.bi0 + p.biB * Vb;
        ids = ids * (1.0 + ai * Exp(Clamped(-bi / (Vd - vdsatD))));
      }
    }
    id = ids.v, gm = ids.g, gds = ids.d, gmbs = ids.b;
  }
  gds = std::max(gds, 1e-20);

  // The charges: accumulation below flat band; in depletion a gate charge
  // whose capacitance falls as (1 - Vg / V0)^2 to nothing at threshold (V0
  // the gate voltage above flat band there); above threshold the bulk keeps
  // its charge at threshold and the channel holds the long-channel
  // inversion charge up to the drain current's saturation voltage, split
  // 40/60 between drain and source.
  D qg, qb, qd;
  if (xpart < 2 && (chargeModels || xpart < -4)) {
    const D vg = Vg - (vbs >= 0.0 ? p.phi - phisb : Vb) - p.vfb;
    const double cox = p.coxWL;
    if (vg.v <= 0.0) {
      qg = cox * vg;
      qb = -qg;
    } else if (vgst.v <= 0.0) {
      const D v0 = vg - vgst;
      const D r = 1.0 - vg / v0;
      qg = p.oneThirdCoxWL * v0 * (1.0 - r * r * r);
      qb = -qg;
    } else {
      qb = -p.oneThirdCoxWL * (vg - vgst);
      D qinv;
      if (vds < vdsatD.v) {
        m.condition = Condition::Linear;
        const D e = 1.0 - Vd / vdsatD;
        const D e2 = e * e, ep1 = 1.0 + e;
        qinv = -p.twoThirdsCoxWL * vgst * (1.0 + e + e2) / ep1;
        qd = -cox * vgst * (4.0 + 8.0 * e + 12.0 * e2 + 6.0 * e2 * e) / (15.0 * ep1 * ep1);
      } else {
        m.condition = Condition::Saturated;
        qinv = -p.twoThirdsCoxWL * vgst;
        qd = 0.4 * qinv;
      }
      qg = -(qb + qinv);
    }
  }
  out.qg = qg.v, out.qb = qb.v, out.qd = qd.v;
  // Capacitances against gate, drain and source (the source column from
  // the bulk one: the four columns sum to zero).
  out.cggb = qg.g, out.cgdb = qg.d, out.cgsb = -(qg.g + qg.d + qg.b);
  out.cbgb = qb.g, out.cbdb = qb.d, out.cbsb = -(qb.g + qb.d + qb.b);
  out.cdgb = qd.g, out.cddb = qd.d, out.cdsb = -(qd.g + qd.d + qd.b);

  // Diagnostic outputs in place of the drain current.
  const double qs = -(out.qg + out.qb + out.qd);
  const double cgg = out.cggb, cgd = out.cgdb, cgs = out.cgsb, cbg = out.cbgb, cbd = out.cbdb,
               cbs = out.cbsb, cdg = out.cdgb, cdd = out.cddb, cds = out.cdsb;
  const double diagnostic[] = {gm, gds, 1.0 / gds, gmbs, out.qg * 1e12, out.qb * 1e12,
                               out.qd * 1e12, qs * 1e12, cgg * 1e12, cgd * 1e12, cgs * 1e12,
                               -(cgg + cgd + cgs) * 1e12, cbg * 1e12, cbd * 1e12, cbs * 1e12,
                               -(cbg + cbd + cbs) * 1e12, cdg * 1e12, cdd * 1e12, cds * 1e12,
                               -(cdg + cdd + cds) * 1e12, -(cgg + cbg + cdg) * 1e12,
                               -(cgd + cbd + cdd) * 1e12, -(cgs + cbs + cds) * 1e12};
  out.cdrain = xpart <= -2 && xpart >= -24 ? diagnostic[-xpart - 2] : std::max(id, 1e-50);
  out.gm = gm, out.gds = gds, out.gmbs = gmbs;
  out.von = vth.v;
  out.vdsat = vdsat;
}

}  // namespace kv
