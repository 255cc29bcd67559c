// The drain currents of MOSFET levels 2 and 3 with their derivatives (level
// 1 and Meyer's gate capacitances are in mosfet_channel.h). Every routine works in the n-channel frame: the
// load has multiplied the voltages by the type sign, and in inverse mode
// (vds < 0) the drain and source exchange roles, so each evaluates
// (vgs, vbs, vds) in normal mode and (vgd, vbd, -vds) in inverse mode.
#include <algorithm>
#include <cmath>

#include "devices/mosfet.h"
#include "devices/mosfet_channel.h"
#include "engine/model_record.h"

namespace kv {

namespace {

using mos_channel::Finish;
using mos_channel::ModeOperands;
using mos_channel::Operands;
using mos_channel::PotentialRoot;

// The channel's thermal voltage (the subthreshold slope).
double ChannelVt(const MosfetRecord* m) { return m->model->values[MosVt]; }

constexpr double kEpsSi2Pi8 = 8.136278394671435e-11;  // 0.125 x 2 pi x epsSi

// A value with its derivatives by the three terminal voltages of the
// present mode (gate, drain and bulk against the source): the published
// level 2 and 3 currents are written once on it and their conductances come
// out exact. (The published derivatives of these models disagree with their
// own currents in saturation and below threshold, which slows Newton's
// iteration to a crawl or stops it.)
struct Dual {
  double v = 0.0, g = 0.0, d = 0.0, b = 0.0;
  Dual() = default;
  Dual(double x) : v(x) {}  // NOLINT: constants mix freely with duals
  Dual(double x, double dg, double dd, double db) : v(x), g(dg), d(dd), b(db) {}
};
Dual operator+(Dual x, Dual y) { return {x.v + y.v, x.g + y.g, x.d + y.d, x.b + y.b}; }
Dual operator-(Dual x, Dual y) { return {x.v - y.v, x.g - y.g, x.d - y.d, x.b - y.b}; }
Dual operator-(Dual x) { return {-x.v, -x.g, -x.d, -x.b}; }
Dual operator*(Dual x, Dual y) {
  return {x.v * y.v, x.g * y.v + x.v * y.g, x.d * y.v + x.v * y.d, x.b * y.v + x.v * y.b};
}
// A function of x with the value f and the slope k at x.
Dual Chain(Dual x, double f, double k) { return {f, k * x.g, k * x.d, k * x.b}; }
Dual operator/(Dual x, Dual y) {
  const double q = x.v / y.v;
  return {q, (x.g - q * y.g) / y.v, (x.d - q * y.d) / y.v, (x.b - q * y.b) / y.v};
}
Dual Sqrt(Dual x) {
  const double r = std::sqrt(x.v);
  return Chain(x, r, 0.5 / r);
}
Dual Exp(Dual x) {
  const double e = GuardedExp(x.v);
  return Chain(x, e, e);
}
Dual Log(Dual x) { return Chain(x, std::log(x.v), 1.0 / x.v); }
// The square root of a temperature-adjusted potential: one that is not
// positive gives the warning's constant (see PotentialRoot).
Dual PotentialRootDual(const MosfetRecord* m, Dual x) {
  return x.v > 0.0 ? Sqrt(x) : Dual(PotentialRoot(m, x.v));
}
Dual Abs(Dual x) { return x.v < 0.0 ? -x : x; }
Dual Atan(Dual x) { return Chain(x, std::atan(x.v), 1.0 / (1.0 + x.v * x.v)); }
Dual Cos(Dual x) { return Chain(x, std::cos(x.v), -std::sin(x.v)); }
Dual Max(Dual x, Dual y) { return x.v > y.v ? x : y; }
Dual Min(Dual x, Dual y) { return x.v < y.v ? x : y; }

// The mode's voltages as the independent variables.
struct DualOperands {
  Dual vgs, vds, vbs;
};
DualOperands Independent(const ModeOperands& o) {
  return {Dual(o.vgs, 1.0, 0.0, 0.0), Dual(o.vds, 0.0, 1.0, 0.0), Dual(o.vbs, 0.0, 0.0, 1.0)};
}

// Writes the current and its conductances into the record.
double FinishDual(MosfetRecord* m, double type, Dual cdrain, double von, double vdsat,
                  Condition condition) {
  m->gm = cdrain.g;
  m->gds = cdrain.d;
  m->gmbs = cdrain.b;
  return Finish(m, type, cdrain.v, von, vdsat, condition);
}
double Cutoff(MosfetRecord* m, double type, double von, double vdsat, double gds = 0.0) {
  m->gm = m->gmbs = 0.0;
  m->gds = gds;
  return Finish(m, type, 0.0, von, vdsat, Condition::Off);
}

}  // namespace

// Grove-Frohman: threshold with short- and narrow-channel body factors,
// subthreshold conduction through fast surface states, mobility falling with
// the gate field, the saturation voltage from the body-effect equation or,
// with VMAX, from Baum's velocity-saturation quartic, and the channel
// shortened past saturation.
double MosfetDrainCurrentLevel2(MosfetRecord* m, double vgs, double vgd, double vds, double vbd,
                                double vbs) {
  const double* v = m->model->values.data();
  const MosfetSizeParams& p = m->sizeParams;
  const double type = v[MosType], gamma = v[MOSModel::GAMMA];
  const double xd = v[MosDepletionFactor], xj = v[MOSModel::XJ];
  const double nfs = v[MOSModel::NFS], nsub = v[MOSModel::NSUB], vmax = v[MOSModel::VMAX];
  const double leff = m->leff, oxideCap = p.oxideCap, tPhi = p.tPhi;
  const double vt = ChannelVt(m);
  const DualOperands o = Independent(Operands(m, vgs, vgd, vds, vbd, vbs));
  const Dual lvgs = o.vgs, lvds = o.vds, lvbs = o.vbs;
  const Dual phiMinVbs = tPhi - lvbs;
  const double sphi = PotentialRoot(m, tPhi), sphi3 = tPhi * sphi;

  // The body term sqrt(phi - vbs) with its slope, continued smoothly into
  // forward bias; the same at the drain end.
  Dual sarg, dsrgdb;
  if (lvbs.v <= 0.0) {
    sarg = PotentialRootDual(m, phiMinVbs);
    dsrgdb = -0.5 / sarg;
  } else {
    sarg = sphi / (1.0 + 0.5 * lvbs / tPhi);
    dsrgdb = -0.5 * sarg * sarg / sphi3;
  }
  Dual barg, dbrgdb;
  if ((lvbs - lvds).v <= 0.0) {
    barg = PotentialRootDual(m, phiMinVbs + lvds);
    dbrgdb = -0.5 / barg;
  } else {
    barg = sphi / (1.0 + 0.5 * (lvbs - lvds) / tPhi);
    dbrgdb = -0.5 * barg * barg / sphi3;
  }

  // Threshold: narrow-channel factor, short-channel body factor.
  // The narrow-width factor is each of the M devices' own: their oxide
  // capacitance is the record's over M.
  const double factor =
      oxideCap != 0.0 ? kEpsSi2Pi8 * v[MOSModel::DELTA] / oxideCap * leff * m->multiplier : 0.0;
  const double eta = 1.0 + factor;
  const Dual vbin = p.tVbi * type + factor * phiMinVbs;
  Dual gamasd = gamma, dgddvb = 0.0;
  if (gamma > 0.0 || nsub > 0.0) {
    Dual argss = 0.0, argsd = 0.0;
    if (xj > 0.0) {
      const Dual args = Sqrt(1.0 + 2.0 * xd * sarg / xj);
      const Dual argd = Sqrt(1.0 + 2.0 * xd * barg / xj);
      argss = 0.5 * xj / leff * (args - 1.0);
      argsd = 0.5 * xj / leff * (argd - 1.0);
      // The slope of the body factor by the bulk voltage (the depletion
      // charge's share of the subthreshold slope).
      dgddvb = -gamma * (0.5 / leff * xd * dsrgdb / args + 0.5 / leff * xd * dbrgdb / argd);
    }
    gamasd = gamma * (1.0 - argss - argsd);
  }
  Dual von = vbin + gamasd * sarg;
  const bool subthreshold = nfs != 0.0 && oxideCap != 0.0;
  Dual xn = 1.0, argg = 0.0;
  if (subthreshold) {
    const double cfs = kElectronCharge * nfs;
    const Dual cdonco = -(gamasd * dsrgdb + dgddvb * sarg) + factor;
    xn = 1.0 + cfs / oxideCap * m->weff * leff + cdonco;
    von = von + vt * xn;
    argg = 1.0 / (vt * xn);
  } else if (lvgs.v <= von.v) {
    return Cutoff(m, type, von.v, 0.0);
  }
  const Dual vgst = lvgs - von;
  const Dual sarg3 = sarg * sarg * sarg;

  // Effective mobility, falling above the critical field.
  Dual ufact = 1.0;
  if (oxideCap > 0.0 && vgst.v > v[MOSModel::UCRIT]) ufact = Exp(v[MOSModel::UEXP] * Log(v[MOSModel::UCRIT] / vgst));
  const Dual ueff = v[MOSModel::UO] * ufact;

  // Saturation voltage (Grove-Frohman).
  const Dual vgsx = subthreshold ? Max(lvgs, von) : lvgs;
  Dual gammad = gamasd / eta;
  Dual vdsat;
  if (gammad.v > 0.0) {
    const Dual gammd2 = gammad * gammad;
    const Dual argv = (vgsx - vbin) / eta + phiMinVbs;
    if (argv.v <= 0.0) {
      vdsat = 0.0;
    } else {
      const Dual arg = Sqrt(1.0 + 4.0 * argv / gammd2);
      vdsat = Max((vgsx - vbin) / eta + gammd2 * (1.0 - arg) / 2.0, 0.0);
    }
  } else {
    vdsat = Max((vgsx - vbin) / eta, 0.0);
  }
  if (vmax > 0.0) {
    // Baum's scattering-limited velocity: the saturation voltage solves a
    // quartic in sqrt(vdsat + phi - vbs), factored through its resolvent
    // cubic; the smallest positive root whose residual vanishes is taken.
    const Dual v1 = (vgsx - vbin) / eta + phiMinVbs, v2 = phiMinVbs;
    const Dual xv = vmax * leff / ueff;
    const Dual a1 = gammad / 0.75, b1 = -2.0 * (v1 + xv), c1 = -2.0 * gammad * xv;
    const Dual d1 = 2.0 * v1 * (v2 + xv) - v2 * v2 - 4.0 / 3.0 * gammad * sarg3;
    const Dual a = -b1, b = a1 * c1 - 4.0 * d1, c = -d1 * (a1 * a1 - 4.0 * b1) - c1 * c1;
    const Dual r = -a * a / 3.0 + b, s = 2.0 * a * a * a / 27.0 - a * b / 3.0 + c;
    const Dual pp = s * s / 4.0 + r * r * r / 27.0;
    const Dual p0 = Abs(pp), p2 = Sqrt(p0);
    Dual y3;
    if (pp.v < 0.0) {
      const Dual ro = Exp(Log(Sqrt(s * s / 4.0 + p0)) / 3.0);
      const Dual fi = Atan(-2.0 * p2 / s);
      y3 = 2.0 * ro * Cos(fi / 3.0) - a / 3.0;
    } else {
      const Dual p3 = Exp(Log(Abs(-s / 2.0 + p2)) / 3.0);
      const Dual p4 = Exp(Log(Abs(-s / 2.0 - p2)) / 3.0);
      y3 = p3 + p4 - a / 3.0;
    }
    const Dual a3 = Sqrt(a1 * a1 / 4.0 - b1 + y3);
    const Dual b3 = Sqrt(y3 * y3 / 4.0 - d1);
    constexpr double kSig1[4] = {1.0, -1.0, 1.0, -1.0};
    constexpr double kSig2[4] = {1.0, 1.0, -1.0, -1.0};
    Dual roots[8];
    int rootCount = 0;
    for (int i = 0; i < 4; ++i) {
      const Dual a4 = a1 / 2.0 + kSig1[i] * a3;
      const Dual b4 = y3 / 2.0 + kSig2[i] * b3;
      const Dual delta4 = a4 * a4 / 4.0 - b4;
      if (delta4.v < 0.0) continue;
      const Dual tmp = Sqrt(delta4);
      roots[rootCount++] = -a4 / 2.0 + tmp;
      roots[rootCount++] = -a4 / 2.0 - tmp;
    }
    bool found = false;
    Dual smallest;
    for (int j = 0; j < rootCount; ++j) {
      const double x = roots[j].v;
      if (x <= 0.0) continue;
      const double poly = x * x * x * x + a1.v * x * x * x + b1.v * x * x + c1.v * x + d1.v;
      if (std::fabs(poly) > 1.0e-6) continue;
      if (!found || x < smallest.v) smallest = roots[j];
      found = true;
    }
    if (found) vdsat = smallest * smallest - phiMinVbs;
  }

  // Channel-length modulation: LAMBDA when given, else from the depletion
  // width of the pinched-off region.
  Dual xlamda = v[MOSModel::LAMBDA];
  Dual bsarg = 0.0, bodys = 0.0;
  if (lvds.v != 0.0) {
    gammad = gamasd;
    if ((lvbs - vdsat).v <= 0.0) bsarg = PotentialRootDual(m, vdsat + phiMinVbs);
    else bsarg = sphi / (1.0 + 0.5 * (lvbs - vdsat) / tPhi);
    bodys = bsarg * bsarg * bsarg - sarg3;
    if (nsub != 0.0 && xlamda.v <= 0.0) {
      if (vmax <= 0.0) {
        const Dual argv = (lvds - vdsat) / 4.0;
        const Dual sargv = Sqrt(1.0 + argv * argv);
        xlamda = xd / (leff * lvds) * Sqrt(argv + sargv);
      } else {
        const double xdv = xd / std::sqrt(v[MOSModel::NEFF]);
        const Dual xlv = vmax * xdv / (2.0 * ueff);
        const Dual xls = Sqrt(xlv * xlv + Max(lvds - vdsat, 0.0));
        xlamda = xdv / (leff * lvds) * (xls - xlv);
      }
    }
  }

  // The shortened channel cannot pass the punch-through length.
  double xwb = xd * PotentialRoot(m, v[MOSModel::PB]);
  const double xld = leff - xwb;
  Dual clfact = 1.0 - xlamda * lvds;
  const Dual xleff = leff * clfact;
  const Dual deltal = xlamda * lvds * leff;
  if (nsub == 0.0) xwb = 0.25e-6;
  if (xleff.v < xwb) clfact = xwb / (1.0 + (deltal - xld) / xwb) / leff;
  const Dual beta1 = p.beta * ufact / clfact;

  // The regions.
  gammad = gamasd;
  if (lvds.v <= 1.0e-10) {
    // At vds = 0 only the channel's conductance is left.
    double gds = 0.0;
    if (lvgs.v > von.v) gds = (beta1 * (lvgs - vbin - gammad * sarg)).v;
    else if (subthreshold)
      gds = (beta1 * (von - vbin - gammad * sarg) * Exp(argg * (lvgs - von))).v;
    return Cutoff(m, type, von.v, vdsat.v, gds);
  }
  const Dual body = barg * barg * barg - sarg3;
  if (lvgs.v <= von.v) {
    // Subthreshold conduction: the current at the threshold falls
    // exponentially below it.
    if (vdsat.v <= 0.0) return Cutoff(m, type, von.v, vdsat.v);
    const bool beyond = lvds.v > vdsat.v;
    const Dual vdson = Min(vdsat, lvds);
    const Dual cdson = beta1 * ((von - vbin - eta * vdson * 0.5) * vdson -
                                gammad * (beyond ? bodys : body) / 1.5);
    return FinishDual(m, type, cdson * Exp(argg * (lvgs - von)), von.v, vdsat.v, Condition::Off);
  }
  if (lvds.v <= vdsat.v) {
    const Dual cdrain = beta1 * ((lvgs - vbin - eta * lvds / 2.0) * lvds - gammad * body / 1.5);
    return FinishDual(m, type, cdrain, von.v, vdsat.v, Condition::Linear);
  }
  const Dual cdrain = beta1 * ((lvgs - vbin - eta * vdsat / 2.0) * vdsat - gammad * bodys / 1.5);
  return FinishDual(m, type, cdrain, von.v, vdsat.v, Condition::Saturated);
}

// The semi-empirical short-channel model: threshold with the short-channel
// correction of the depletion regions (a fit in the depletion width over the
// junction depth), the narrow-width term and the drain's static feedback;
// weak inversion below von, mobility modulated by the gate field, velocity
// saturation, and the channel shortened by the drain's depletion region
// (KAPPA).
double MosfetDrainCurrentLevel3(MosfetRecord* m, double vgs, double vgd, double vds, double vbd,
                                double vbs) {
  constexpr double kCoeff0 = 0.0631353, kCoeff1 = 0.8013292, kCoeff2 = -0.01110777;
  const double* v = m->model->values.data();
  const MosfetSizeParams& p = m->sizeParams;
  const double type = v[MosType], gamma = v[MOSModel::GAMMA];
  const double xd = v[MosDepletionFactor], xj = v[MOSModel::XJ], ld = v[MOSModel::LD];
  const double nfs = v[MOSModel::NFS], vmax = v[MOSModel::VMAX];
  const double narrow = v[MOSModel::DELTA], theta = v[MOSModel::UCRIT], kappa = v[MOSModel::UTRA];
  const double alpha = v[MOSModel::LAMBDA];
  const double leff = m->leff, weff = m->weff, tPhi = p.tPhi;
  // The narrow-width term is that of each of the M devices in parallel.
  const double narrowOverW = narrow * m->multiplier / weff;
  const double vt = ChannelVt(m);
  const DualOperands o = Independent(Operands(m, vgs, vgd, vds, vbd, vbs));
  const Dual lvgs = o.vgs, lvds = o.vds, lvbs = o.vbs;

  const double eta = v[MOSModel::UEXP] / (leff * leff * leff);
  // The body term sqrt(phi - vbs), continued smoothly into forward bias.
  Dual phibs, sqphbs;
  if (lvbs.v <= 0.0) {
    phibs = tPhi - lvbs;
    sqphbs = PotentialRootDual(m, phibs);
  } else {
    sqphbs = PotentialRoot(m, tPhi) / (1.0 + lvbs / (tPhi + tPhi));
    phibs = sqphbs * sqphbs;
  }
  // Short-channel factor of the bulk charge.
  Dual fshort = 1.0;
  if (xj != 0.0 && xd != 0.0) {
    const Dual wponxj = xd * sqphbs / xj;
    const Dual wconxj = kCoeff0 + kCoeff1 * wponxj + kCoeff2 * wponxj * wponxj;
    const Dual arga = wconxj + ld / xj;
    const Dual argc = wponxj / (1.0 + wponxj);
    const Dual argb = Sqrt(1.0 - argc * argc);
    fshort = 1.0 - xj / leff * (arga * argb - ld / xj);
  }
  // Body effect.
  const Dual gammas = gamma * fshort;
  const Dual fbody = 0.5 * gammas / (sqphbs + sqphbs) + narrowOverW;
  const Dual onfbdy = 1.0 / (1.0 + fbody);
  const Dual qbonco = gammas * sqphbs + narrowOverW * phibs;
  // Static feedback of the drain on the threshold.
  const Dual vth = p.tVbi * type - eta * lvds + qbonco;
  // Weak and strong inversion meet at von.
  Dual von = vth, xn = 1.0;
  if (nfs != 0.0) {
    const double csonco = kElectronCharge * nfs * leff * weff / p.oxideCap;
    xn = 1.0 + csonco + qbonco / (phibs + phibs);
    von = vth + vt * xn;
  } else if (lvgs.v <= von.v) {
    return Cutoff(m, type, von.v, 0.0);
  }
  const Dual vgsx = Max(lvgs, von);
  // Mobility modulation by the gate field.
  const Dual fgate = 1.0 / (1.0 + theta * (vgsx - vth));
  // Saturation voltage, with velocity saturation.
  Dual vdsat = (vgsx - vth) * onfbdy, vdsc = 0.0;
  if (vmax > 0.0) {
    vdsc = leff * vmax / (v[MOSModel::UO] * fgate);
    const Dual arga = (vgsx - vth) * onfbdy;
    vdsat = arga + vdsc - Sqrt(arga * arga + vdsc * vdsc);
  }
  const bool saturated = lvds.v > vdsat.v;
  const bool weak = nfs != 0.0 && lvgs.v < von.v;
  const Dual vdsx = Min(lvds, vdsat);
  if (vdsx.v == 0.0) {
    double gds = (p.beta * fgate * (vgsx - vth)).v;
    if (weak) gds *= GuardedExp((lvgs.v - von.v) / (vt * xn.v));
    return Cutoff(m, type, von.v, vdsat.v, gds);
  }
  // The current in the linear region, at vdsat beyond it.
  Dual cdrain = p.beta * fgate * (vgsx - vth - 0.5 * (1.0 + fbody) * vdsx) * vdsx;
  Dual fdrain = 1.0;
  if (vmax > 0.0) {
    fdrain = 1.0 / (1.0 + vdsx / vdsc);
    cdrain = cdrain * fdrain;
  }
  // Channel-length modulation. Without NSUB there is no depletion width to
  // shorten the channel (alpha is 0).
  if (alpha != 0.0 && (vmax <= 0.0 || saturated)) {
    Dual delxl;
    if (vmax <= 0.0) {
      // The shortening squared is kappa alpha (vds - vdsat), rounded off
      // at vdsat so that the current and its slope run on through it:
      // kappa alpha (vds - 7/8 vdsat) beyond vdsat and kappa alpha vdsat/8
      // (vds/vdsat)^8 below it, which meets it there with the same slope.
      Dual share;
      if (saturated) {
        share = lvds - 0.875 * vdsat;
      } else {
        const Dual r = lvds / vdsat, r2 = r * r, r4 = r2 * r2;
        share = vdsat / 8.0 * (r4 * r4);
      }
      if (share.v > 0.0) delxl = Sqrt(kappa * alpha * share);
    } else {
      // The pinch-off field Idsat / (Leff gdsat) takes the factor kappa, as
      // in the SPICE3 form (ngspice shows it for every KAPPA; the 1980
      // paper has none there).
      const Dual gdsat = Max(cdrain * (1.0 - fdrain) / vdsc, 1.0e-12);
      const Dual emax = kappa * cdrain / (leff * gdsat);
      const Dual arga = 0.5 * emax * alpha;
      delxl = Sqrt(arga * arga + kappa * alpha * (lvds - vdsat)) - arga;
    }
    // Punch-through: the shortening approaches the whole channel smoothly.
    if (delxl.v > 0.5 * leff) delxl = leff - leff * leff / (4.0 * delxl);
    cdrain = cdrain / (1.0 - delxl / leff);
  }
  Condition condition = saturated ? Condition::Saturated : Condition::Linear;
  if (weak) {
    // Weak inversion: the current at von falls exponentially below it.
    cdrain = cdrain * Exp((lvgs - von) / (vt * xn));
    condition = Condition::Weak;
  }
  return FinishDual(m, type, cdrain, von.v, vdsat.v, condition);
}

}  // namespace kv
