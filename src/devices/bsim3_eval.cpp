// The BSIM3v3.2 equations of one instance. Every quantity that depends on
// the terminal voltages carries its partial derivatives by Vgs, Vds and Vbs
// along with its value (forward differentiation), so the conductances and
// capacitances are the exact derivatives of the currents and charges as
// written, guarded branches included.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "devices/bsim3.h"
#include "devices/junction_load.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

namespace P = BSIM3NModel;

constexpr double kExpThreshold = 34.0;
constexpr double kMaxExp = 5.834617425e14;
constexpr double kMinExp = 1.713908431e-15;
constexpr double kEpsSi = 1.03594e-10;
constexpr double kPolyDepletion = 1.6597727086e-23;  // 1e6 q epsSi
constexpr double kDelta3 = 0.02, kDelta4 = 0.02;

// The functions below are inlined into the evaluation; the compiler would
// warn (where it instantiates them, at the end of the file) that a vector
// wider than the baseline processor's registers is passed differently where
// the processor has wider ones.
#pragma GCC diagnostic ignored "-Wpsabi"

// The derivatives by the evaluation's Vgs, Vds and Vbs. Where the processor
// has 256-bit vectors they are three lanes of one (the fourth is unused);
// on the baseline processor the first two are one 128-bit vector and the
// third a double. Each operation on them is then one or two vector
// instructions, with the same arithmetic on every lane as written out, so
// both give the same bits.
typedef double WideSlopes __attribute__((vector_size(32)));
typedef double Pair __attribute__((vector_size(16)));
struct NarrowSlopes {
  Pair gd = {0, 0};
  double b = 0;
};
inline NarrowSlopes operator+(NarrowSlopes a, NarrowSlopes c) { return {a.gd + c.gd, a.b + c.b}; }
inline NarrowSlopes operator-(NarrowSlopes a, NarrowSlopes c) { return {a.gd - c.gd, a.b - c.b}; }
inline NarrowSlopes operator-(NarrowSlopes a) { return {-a.gd, -a.b}; }
inline NarrowSlopes operator*(NarrowSlopes a, double k) { return {a.gd * k, a.b * k}; }
inline NarrowSlopes operator*(double k, NarrowSlopes a) { return {k * a.gd, k * a.b}; }
inline WideSlopes SlopesOf(WideSlopes*, double dg, double dd, double db) { return WideSlopes{dg, dd, db, 0.0}; }
inline NarrowSlopes SlopesOf(NarrowSlopes*, double dg, double dd, double db) { return NarrowSlopes{Pair{dg, dd}, db}; }
inline double SlopeByVb(const WideSlopes& s) { return s[2]; }
inline double SlopeByVb(NarrowSlopes s) { return s.b; }
inline double SlopeByVg(const WideSlopes& s) { return s[0]; }
inline double SlopeByVg(NarrowSlopes s) { return s.gd[0]; }
inline double SlopeByVd(const WideSlopes& s) { return s[1]; }
inline double SlopeByVd(NarrowSlopes s) { return s.gd[1]; }

// A value with its derivatives (forward differentiation). The value stays a
// plain double, so the chain of values waits on no lane moves.
template <class S>
struct Dual {
  double v = 0;
  S s = {};
  Dual() = default;
  Dual(double x) : v(x) {}  // NOLINT: constants mix freely with variables
  Dual(double x, double dg, double dd, double db) : v(x), s(SlopesOf(static_cast<S*>(nullptr), dg, dd, db)) {}
  Dual(double x, const S& ds) : v(x), s(ds) {}
  double g() const { return SlopeByVg(s); }
  double d() const { return SlopeByVd(s); }
  double b() const { return SlopeByVb(s); }
};
template <class S> inline Dual<S> operator+(const Dual<S>& a, const Dual<S>& c) { return {a.v + c.v, a.s + c.s}; }
// A constant carries no slopes: the operations with one leave them alone.
template <class S> inline Dual<S> operator+(const Dual<S>& a, double k) { return {a.v + k, a.s}; }
template <class S> inline Dual<S> operator+(double k, const Dual<S>& a) { return {k + a.v, a.s}; }
template <class S> inline Dual<S> operator-(const Dual<S>& a, const Dual<S>& c) { return {a.v - c.v, a.s - c.s}; }
template <class S> inline Dual<S> operator-(const Dual<S>& a, double k) { return {a.v - k, a.s}; }
template <class S> inline Dual<S> operator-(double k, const Dual<S>& a) { return {k - a.v, -a.s}; }
template <class S> inline Dual<S> operator-(const Dual<S>& a) { return {-a.v, -a.s}; }
template <class S> inline Dual<S> operator*(const Dual<S>& a, const Dual<S>& c) { return {a.v * c.v, a.s * c.v + a.v * c.s}; }
template <class S> inline Dual<S> operator*(const Dual<S>& a, double k) { return {a.v * k, a.s * k}; }
template <class S> inline Dual<S> operator*(double k, const Dual<S>& a) { return a * k; }
template <class S> inline Dual<S> operator/(const Dual<S>& a, double k) { return a * (1.0 / k); }
template <class S> inline Dual<S> operator/(const Dual<S>& a, const Dual<S>& c) {
  const double r = 1.0 / c.v, q = a.v * r;
  return {q, (a.s - q * c.s) * r};
}
template <class S> inline Dual<S> operator/(double k, const Dual<S>& c) {
  const double r = 1.0 / c.v, q = k * r;
  return {q, -(q * c.s) * r};
}
template <class S> inline Dual<S>& operator+=(Dual<S>& a, const Dual<S>& c) { return a = a + c; }
template <class S> inline Dual<S>& operator-=(Dual<S>& a, const Dual<S>& c) { return a = a - c; }
template <class S> inline Dual<S>& operator*=(Dual<S>& a, const Dual<S>& c) { return a = a * c; }
// f(a) from f and f'(a).
template <class S> inline Dual<S> Chain(const Dual<S>& a, double f, double df) { return {f, df * a.s}; }
template <class S> inline Dual<S> Sqrt(const Dual<S>& a) {
  const double s = std::sqrt(a.v);
  return Chain(a, s, 0.5 / s);
}
template <class S> inline Dual<S> Exp(const Dual<S>& a) {
  const double e = std::exp(std::clamp(a.v, -350.0, 350.0));
  return Chain(a, e, e);
}
template <class S> inline Dual<S> Log(const Dual<S>& a) { return Chain(a, std::log(a.v), 1.0 / a.v); }
// The same value with its derivatives kept (the published model's guards
// that replace a value without touching its slopes).
template <class S> inline Dual<S> WithValue(const Dual<S>& a, double v) { return {v, a.s}; }
// x -> (lo + x) / (c + k x) style floors: (p + x) / (q + r x).
template <class S> inline Dual<S> Rational(const Dual<S>& x, double p, double q, double r) { return (p + x) / (q + r * x); }

// The terms of one evaluation that depend on the body bias alone (the
// evaluation's Vbs, which is the device's vbd in reverse).
template <class D>
struct BodyBias {
  D Vbseff, Phis, sqrtPhis, Theta0;
  D VthBody;   // the threshold without the DIBL shift
  D etaTheta;  // the DIBL shift over Vds
  D nTmp2, cdscPart;  // of the subthreshold swing
  D abulk0Unbounded, abulk0, abulkT1T8, ketaFactor;  // of the bulk charge factor
};
// The terms as the record keeps them, in this order.
template <class D>
constexpr D BodyBias<D>::* kBodyTerms[] = {
    &BodyBias<D>::Vbseff,   &BodyBias<D>::Phis,      &BodyBias<D>::sqrtPhis,
    &BodyBias<D>::Theta0,   &BodyBias<D>::VthBody,
    &BodyBias<D>::etaTheta, &BodyBias<D>::nTmp2,     &BodyBias<D>::cdscPart,
    &BodyBias<D>::abulk0Unbounded, &BodyBias<D>::abulk0, &BodyBias<D>::abulkT1T8,
    &BodyBias<D>::ketaFactor};
static_assert(std::size(kBodyTerms<Dual<NarrowSlopes>>) == Bsim3BodyTerms::kCount);

template <class D>
void BodyBiasAt(const Bsim3Record& m, const D& Vbs, BodyBias<D>& r) {
  const double* mv = m.model->values.data();
  const Bsim3SizeParams& b = *m.size;
  const double type = mv[Bsim3Type], tox = mv[P::TOX];
  // 3. Effective body bias.
  D Vbseff;
  {
    const D t0 = Vbs - b.vbsc - 0.001;
    const D t1 = Sqrt(t0 * t0 - 0.004 * b.vbsc);
    Vbseff = b.vbsc + 0.5 * (t0 + t1);
    if (Vbseff.v < Vbs.v) Vbseff = WithValue(Vbseff, Vbs.v);
  }
  // 4. Surface potential.
  D Phis, sqrtPhis;
  if (Vbseff.v > 0.0) {
    Phis = b.phi * b.phi / (b.phi + Vbseff);
    sqrtPhis = b.phis3 / (b.phi + 0.5 * Vbseff);
  } else {
    Phis = b.phi - Vbseff;
    sqrtPhis = Sqrt(Phis);
  }
  const D Xdep = b.xdep0 * sqrtPhis / b.sqrtPhi;

  // 5. Threshold, but for the DIBL shift.
  const double leff = b.leff, wd = b.weff / m.multiplier;
  const double V0 = b.vbi - b.phi;
  const D t3x = Sqrt(Xdep);
  auto shortChannelFactor = [&](double dvt2) {
    const D t0 = dvt2 * Vbseff;
    return t0.v >= -0.5 ? 1.0 + t0 : Rational(t0 * 3.0, 1.0, 3.0, 8.0 / 3.0);
  };
  const double factor1 = mv[Bsim3Factor1];
  const D lt1 = factor1 * t3x * shortChannelFactor(b.dvt2);
  const D ltw = factor1 * t3x * shortChannelFactor(b.dvt2w);
  auto theta = [](const D& arg) {
    if (arg.v > -kExpThreshold) {
      const D t = Exp(arg);
      return t * (1.0 + 2.0 * t);
    }
    return D(kMinExp * (1.0 + 2.0 * kMinExp));
  };
  const D Theta0 = theta(-0.5 * b.dvt1 * leff / lt1);
  const D thetavth = b.dvt0 * Theta0;
  const D DeltVth = thetavth * V0;
  const D T2w = b.dvt0w * theta(-0.5 * b.dvt1w * wd * leff / ltw) * V0;
  const double tempRatio = (mv[Bsim3Temperature] + kZeroCelsius) / (mv[P::T_MEASURED] + kZeroCelsius) - 1.0;
  const D T1t = b.k1ox * (std::sqrt(1.0 + b.nlx / leff) - 1.0) * b.sqrtPhi +
                (b.kt1 + b.kt1l / leff + b.kt2 * Vbseff) * tempRatio;
  const double tmp2w = tox * b.phi / (wd + b.w0);
  D eta = b.eta0 + b.etab * Vbseff;
  if (eta.v < 1e-4) eta = (2e-4 - eta) / (3.0 - 2e4 * eta);
  r.etaTheta = eta * b.theta0vb0;
  r.VthBody = type * b.vth0 - b.k1 * b.sqrtPhi + b.k1ox * sqrtPhis - b.k2ox * Vbseff - DeltVth -
              T2w + (b.k3 + b.k3b * Vbseff) * tmp2w + T1t;

  // 6. Of the subthreshold swing.
  r.nTmp2 = b.nfactor * kEpsSi / Xdep;
  r.cdscPart = b.cdsc + b.cdscb * Vbseff;

  // 10. Of the bulk charge factor: Abulk = abulk0Unbounded - abulkT1T8 Vgsteff.
  {
    const D t1 = 0.5 * b.k1ox / sqrtPhis;
    const D t9 = Sqrt(b.xj * Xdep);
    const D t5 = leff / (leff + 2.0 * t9);
    const D t2 = b.a0 * t5 + b.b0 / (wd + b.b1);
    D Abulk0 = 1.0 + t1 * t2;
    const D t8 = b.ags * b.a0 * t5 * t5 * t5;
    r.abulk0Unbounded = Abulk0;
    r.abulkT1T8 = t1 * t8;
    if (Abulk0.v < 0.1) Abulk0 = (0.2 - Abulk0) / (3.0 - 20.0 * Abulk0);
    const D t2k = b.keta * Vbseff;
    r.ketaFactor = t2k.v >= -0.9 ? 1.0 / (1.0 + t2k) : (17.0 + 20.0 * t2k) / (0.8 + t2k);
    r.abulk0 = Abulk0 * r.ketaFactor;
  }
  r.Vbseff = Vbseff, r.Phis = Phis, r.sqrtPhis = sqrtPhis, r.Theta0 = Theta0;
}

// The body terms at `vbs`: those a recent evaluation at the same body bias
// kept, else computed and kept in place of the older of the two kept sets
// (a device mostly works at one body bias, and now and then in reverse at
// another). The terms carry no derivative by Vgs or Vds.
template <class D>
void BodyBiasOf(Bsim3Record& m, const D& Vbs, BodyBias<D>& r) {
  Bsim3BodyTerms& cache = m.body;
  const double vbs = Vbs.v;
  int slot = cache.recent;
  if (!(cache.valid[slot] && cache.vbs[slot] == vbs)) slot = 1 - slot;
  if (cache.valid[slot] && cache.vbs[slot] == vbs) {
    int k = 0;
    for (auto term : kBodyTerms<D>) {
      r.*term = D(cache.value[slot][k], 0.0, 0.0, cache.byVbs[slot][k]);
      ++k;
    }
  } else {
    slot = 1 - cache.recent;
    BodyBiasAt(m, Vbs, r);
    int k = 0;
    for (auto term : kBodyTerms<D>) {
      cache.value[slot][k] = (r.*term).v;
      cache.byVbs[slot][k] = (r.*term).b();
      ++k;
    }
    cache.vbs[slot] = vbs;
    cache.valid[slot] = true;
  }
  cache.recent = slot;
}

template <class D>
void Evaluate(Bsim3Record& m, double vbs, double vgs, double vds, bool charges, Bsim3Eval& e) {
  const double* mv = m.model->values.data();
  const Bsim3SizeParams& b = *m.size;
  Bsim3LoadValues& out = m.b3;
  const double gmin = gSimOptions.GMIN;
  const double vtm = mv[Bsim3Vtm], cox = mv[Bsim3Cox], tox = mv[P::TOX];
  const double M = m.multiplier;
  e.vbs = vbs, e.vgs = vgs, e.vds = vds;
  const double vbd = vbs - vds, vgd = vgs - vds;

  // 1. Bulk junctions, linear above IJTH.
  const double nvtm = mv[P::N] * vtm;
  auto junction = [&](double v, double isat, double vjm, double isEvjm, double& i, double& g) {
    if (isat <= 0.0) {
      g = gmin, i = gmin * v;
    } else if (mv[P::IJTH] != 0.0 && v >= vjm) {
      const double t = isEvjm / nvtm;
      g = t + gmin;
      i = isEvjm - isat + t * (v - vjm) + gmin * v;
    } else {
      const double ev = v == 0.0 ? 1.0 : GuardedExp(v / nvtm);  // a junction tied to the bulk
      g = isat * ev / nvtm + gmin;
      i = isat * (ev - 1.0) + gmin * v;
    }
  };
  junction(vbs, m.sourceSatCur, b.vjsm, b.isEvjsm, e.cbs, e.gbs);
  junction(vbd, m.drainSatCur, b.vjdm, b.isEvjdm, e.cbd, e.gbd);

  // 2. Mode: the evaluation works on the exchanged device in reverse.
  e.mode = ChannelMode(vds);
  const ChannelOperands op = OperandsOf(e.mode, vgs, vgd, vds, vbd, vbs);
  const D Vds(op.vds, 0, 1, 0);
  const D Vgs(op.vgs, 1, 0, 0);
  const D Vbs(op.vbs, 0, 0, 1);

  // 3-5. The terms of the body bias alone, as a recent evaluation at the
  // same Vbs left them (in a CMOS gate the devices work at Vbs = 0 but while
  // they run in reverse).
  BodyBias<D> body;
  BodyBiasOf(m, Vbs, body);
  const D& Vbseff = body.Vbseff;
  const D& Phis = body.Phis;
  const D& sqrtPhis = body.sqrtPhis;
  const D& Theta0 = body.Theta0;
  const double leff = b.leff, wd = b.weff / M;
  const D DIBLSft = body.etaTheta * Vds;
  const D Vth = body.VthBody - DIBLSft;
  e.von = Vth.v;

  // 6. Subthreshold swing.
  D n;
  {
    const D tmp3 = body.cdscPart + b.cdscd * Vds;
    const D tmp4 = (body.nTmp2 + tmp3 * Theta0 + b.cit) / cox;
    n = tmp4.v >= -0.5 ? 1.0 + tmp4 : Rational(3.0 * tmp4, 1.0, 3.0, 8.0 / 3.0);
  }

  // 7. Poly-gate depletion.
  D VgsEff = Vgs;
  if (b.ngate > 1e18 && b.ngate < 1e25 && Vgs.v > b.vfb + b.phi) {
    const double t1 = kPolyDepletion * b.ngate / (cox * cox);
    const D t4 = Sqrt(1.0 + 2.0 * (Vgs - b.vfb - b.phi) / t1);
    const D t2 = t1 * (t4 - 1.0);
    const D t3 = 0.5 * t2 * t2 / t1;
    const D t7 = 1.12 - t3 - 0.05;
    const D t6 = Sqrt(t7 * t7 + 0.224);
    VgsEff = Vgs - (1.12 - 0.5 * (t7 + t6));
  }

  // 8. Effective gate overdrive, continuous from weak to strong inversion.
  const D Vgst = VgsEff - Vth;
  D Vgsteff;
  {
    const D t10 = 2.0 * n * vtm;
    const D vgstNVt = Vgst / t10;
    const D expArg = (2.0 * b.voff - Vgst) / t10;
    if (vgstNVt.v > kExpThreshold) {
      Vgsteff = Vgst;
    } else if (expArg.v > kExpThreshold) {
      Vgsteff = vtm * b.cdep0 / cox * Exp((Vgst - b.voff) / (n * vtm));
      Vgsteff = WithValue(Vgsteff, KeepAwayFromZeroAt(Vgsteff.v, 1e-50, 1e-50));
    } else {
      const D t1 = t10 * Log(1.0 + Exp(vgstNVt));
      const D dT2dVg = -cox / (vtm * b.cdep0) * Exp(expArg);
      const D t2 = 1.0 - t10 * dT2dVg;
      Vgsteff = t1 / t2;
    }
  }
  out.vgsteff = Vgsteff.v;

  // 9. Effective width and series resistance.
  const D t9w = sqrtPhis - b.sqrtPhi;
  D Weff = M * (wd - 2.0 * (b.dwg * Vgsteff + b.dwb * t9w));
  if (Weff.v < 2e-8) Weff = 2e-8 * (4e-8 - Weff) / (6e-8 - 2.0 * Weff);
  D Rds;
  {
    const D t0 = b.prwg * Vgsteff + b.prwb * t9w;
    Rds = t0.v >= -0.9 ? b.rds0 * (1.0 + t0) : b.rds0 * (0.8 + t0) / (17.0 + 20.0 * t0);
  }
  out.rds = Rds.v;

  // 10. Bulk charge factor.
  D Abulk0 = body.abulk0;
  D Abulk = body.abulk0Unbounded - body.abulkT1T8 * Vgsteff;
  if (Abulk.v < 0.1) Abulk = (0.2 - Abulk) / (3.0 - 20.0 * Abulk);
  out.abulk = Abulk.v;
  Abulk *= body.ketaFactor;

  // 11. Mobility.
  D Denomi;
  {
    const int mobMod = int(mv[P::MOBMOD]);
    D t5;
    if (mobMod == 1) {
      const D t3 = (Vgsteff + 2.0 * Vth) / tox;
      t5 = t3 * (b.ua + b.uc * Vbseff + b.ub * t3);
    } else if (mobMod == 2) {
      t5 = Vgsteff / tox * (b.ua + b.uc * Vbseff + b.ub * Vgsteff / tox);
    } else {
      const D t3 = (Vgsteff + 2.0 * Vth) / tox;
      t5 = t3 * (b.ua + b.ub * t3) * (1.0 + b.uc * Vbseff);
    }
    Denomi = t5.v >= -0.8 ? 1.0 + t5 : (0.6 + t5) / (7.0 + 10.0 * t5);
  }
  const D ueff = b.u0temp / Denomi;
  out.ueff = ueff.v;

  // 12. Saturation voltage.
  const D WVCox = Weff * b.vsattemp * cox;
  const D WVCoxRds = WVCox * Rds;
  const D EsatL = 2.0 * b.vsattemp / ueff * leff;
  D Lambda;
  if (b.a1 == 0.0) {
    Lambda = b.a2;
  } else if (b.a1 > 0.0) {
    const double t0 = 1.0 - b.a2;
    const D t1 = t0 - b.a1 * Vgsteff - 0.0001;
    Lambda = b.a2 + t0 - 0.5 * (t1 + Sqrt(t1 * t1 + 0.0004 * t0));
  } else {
    const D t1 = b.a2 + b.a1 * Vgsteff - 0.0001;
    Lambda = 0.5 * (t1 + Sqrt(t1 * t1 + 0.0004 * b.a2));
  }
  const D Vgst2Vtm = Vgsteff + 2.0 * vtm;
  out.abulkOverVgst2Vtm = (Abulk / Vgst2Vtm).v;
  D Vdsat;
  if (Rds.v == 0.0 && Lambda.v == 1.0) {
    Vdsat = EsatL * Vgst2Vtm / (Abulk * EsatL + Vgst2Vtm);
  } else {
    const D t9 = Abulk * WVCoxRds;
    const D t0 = 2.0 * Abulk * (t9 - 1.0 + 1.0 / Lambda);
    const D t1 = Vgst2Vtm * (2.0 / Lambda - 1.0) + Abulk * EsatL + 3.0 * Vgst2Vtm * t9;
    const D t2 = Vgst2Vtm * (EsatL + 2.0 * Vgst2Vtm * WVCoxRds);
    Vdsat = (t1 - Sqrt(t1 * t1 - 2.0 * t0 * t2)) / t0;
  }
  e.vdsat = Vdsat.v;

  // 13. Effective drain voltage.
  D Vdseff;
  {
    const D t1 = Vdsat - Vds - b.delta;
    Vdseff = Vdsat - 0.5 * (t1 + Sqrt(t1 * t1 + 4.0 * b.delta * Vdsat));
    if (Vds.v == 0.0) Vdseff = D(0.0, 0.0, Vdseff.d(), 0.0);
  }
  const D Vasat = (EsatL + Vdsat + 2.0 * WVCoxRds * Vgsteff * (1.0 - 0.5 * Abulk * Vdsat / Vgst2Vtm)) /
                  (2.0 / Lambda - 1.0 + WVCoxRds * Abulk);
  if (Vdseff.v > Vds.v) Vdseff = WithValue(Vdseff, Vds.v);
  const D diffVds = Vds - Vdseff;
  out.vdseff = Vdseff.v;

  // 14. Early voltages.
  D VACLM = kMaxExp;
  if (b.pclm > 0.0 && diffVds.v > 1e-10)
    VACLM = leff * (Abulk + Vgsteff / EsatL) * diffVds / (b.pclm * Abulk * b.litl);
  D VADIBL = kMaxExp;
  if (b.thetaRout > 0.0) {
    const D t8 = Abulk * Vdsat;
    VADIBL = (Vgst2Vtm - Vgst2Vtm * t8 / (Vgst2Vtm + t8)) / b.thetaRout;
    const D t7 = b.pdiblb * Vbseff;
    VADIBL = t7.v >= -0.9 ? VADIBL / (1.0 + t7) : VADIBL * (17.0 + 20.0 * t7) / (0.8 + t7);
  }
  D Va;
  {
    const D t9 = b.pvag * Vgsteff / EsatL;
    const D t0 = t9.v > -0.9 ? 1.0 + t9 : (0.8 + t9) / (17.0 + 20.0 * t9);
    Va = Vasat + t0 * VACLM * VADIBL / (VACLM + VADIBL);
  }
  D VASCBE = kMaxExp;
  if (b.pscbe2 > 0.0) {
    if (diffVds.v > b.pscbe1 * b.litl / kExpThreshold)
      VASCBE = leff * Exp(b.pscbe1 * b.litl / diffVds) / b.pscbe2;
    else
      VASCBE = kMaxExp * leff / b.pscbe2;
  }

  // 15. Channel current.
  const D beta = ueff * cox * Weff / leff;
  const D fgche1 = Vgsteff * (1.0 - 0.5 * Abulk * Vdseff / Vgst2Vtm);
  const D fgche2 = 1.0 + Vdseff / EsatL;
  const D gche = beta * fgche1 / fgche2;
  const D Idl = gche * Vdseff / (1.0 + gche * Rds);
  const D Idsa = Idl * (1.0 + diffVds / Va);
  const D Ids = Idsa * (1.0 + diffVds / VASCBE);
  e.cdrain = Ids.v, e.gm = Ids.g(), e.gds = Ids.d(), e.gmbs = Ids.b();

  // 16. Substrate current by impact ionisation.
  e.csub = e.gbgs = e.gbds = e.gbbs = 0.0;
  const double tmp = b.alpha0 + b.alpha1 * leff;
  if (tmp > 0.0 && b.beta0 > 0.0) {
    const double t2 = tmp / leff;
    const D t1 = diffVds.v > b.beta0 / kExpThreshold ? t2 * diffVds * Exp(-b.beta0 / diffVds)
                                                      : t2 * kMinExp * diffVds;
    const D isub = t1 * Idsa;
    e.csub = isub.v, e.gbgs = isub.g(), e.gbds = isub.d(), e.gbbs = isub.b();
  }

  if (!charges) return;

  // The intrinsic charges by CAPMOD.
  const double xpart = mv[P::XPART];
  D qgate, qbulk, qdrn, qinv;
  if (xpart >= 0.0) {
    const int capMod = int(mv[P::CAPMOD]);
    const double coxWL = cox * b.weffCV * b.leffCV;
    const D VbseffCV = Vbseff.v < 0.0 ? (capMod == 0 ? Vbs : Vbseff) : b.phi - Phis;
    if (capMod == 0) {
      const double vfb = b.vfbcv;
      const D vth0 = vfb + b.phi + b.k1ox * sqrtPhis;
      const D vgst0 = VgsEff - vth0;
      const D arg1 = VgsEff - VbseffCV - vfb;
      if (arg1.v <= 0.0) {
        qgate = coxWL * arg1, qbulk = -qgate, qdrn = 0.0, qinv = 0.0;
      } else if (vgst0.v <= 0.0) {
        const double t1 = 0.5 * b.k1ox;
        qgate = coxWL * b.k1ox * (Sqrt(t1 * t1 + arg1) - t1);
        qbulk = -qgate, qdrn = 0.0, qinv = 0.0;
      } else {
        const double third = coxWL / 3.0, twoThird = 2.0 * third;
        const D abulkCV = Abulk0 * b.abulkCVfactor;
        const D vdsat = vgst0 / abulkCV;
        const D base = VgsEff - vfb - b.phi;
        if (vdsat.v <= Vds.v) {
          qgate = coxWL * (base - vdsat / 3.0);
          const D t2 = -twoThird * vgst0;
          qbulk = -(qgate + t2);
          qdrn = xpart > 0.5 ? D(0.0) : (xpart < 0.5 ? 0.4 * t2 : 0.5 * t2);
        } else {
          const D alphaz = vgst0 / vdsat;
          const D t1 = 2.0 * vdsat - Vds;
          const D t2 = Vds / (3.0 * t1);
          const D t3 = t2 * Vds;
          const D t4 = 0.25 * coxWL * alphaz;
          qgate = coxWL * (base - 0.5 * (Vds - t3));
          if (xpart > 0.5) {
            const D t7 = 2.0 * Vds - t1 - 3.0 * t3;
            const D t8 = t3 - t1 - 2.0 * Vds;
            qdrn = t4 * t7;
            qbulk = -(qgate + qdrn + t4 * t8);
          } else if (xpart < 0.5) {
            const D t6 = 8.0 * vdsat * vdsat - 6.0 * vdsat * Vds + 1.2 * Vds * Vds;
            const D t8 = t2 / t1;
            qdrn = t4 * (Vds - t1 - t8 * t6);
            qbulk = -(qgate - t4 * 2.0 * (t1 + t3));
          } else {
            qdrn = -t4 * (t1 + t3);
            qbulk = -(qgate + qdrn + qdrn);
          }
        }
        qinv = -(qgate + qbulk);
      }
    } else if (capMod >= 1 && capMod <= 3) {
      const D noff = n * b.noff;
      const D t0n = vtm * noff;
      const D vgstNVt = (Vgst - b.voffcv) / t0n;
      D VgsteffCV;
      if (vgstNVt.v > kExpThreshold) VgsteffCV = Vgst - b.voffcv;
      else if (vgstNVt.v < -kExpThreshold) VgsteffCV = t0n * std::log(1.0 + kMinExp);
      else VgsteffCV = t0n * Log(1.0 + Exp(vgstNVt));
      const D abulkCV = Abulk0 * b.abulkCVfactor;
      // 0/100, 40/60 and 50/50 shares of the inversion charge for the source.
      auto sourceShare = [&](const D& vg, const D& t0, const D& t1x12, const D& cwl, const D& qg,
                             const D& qb) {
        if (xpart > 0.5) return -cwl * (0.5 * vg + 0.25 * t0 - t0 * t0 / (2.0 * t1x12));
        if (xpart < 0.5) {
          const D t1 = t1x12 / 12.0;
          const D t2 = 0.5 * cwl / (t1 * t1);
          const D t3 = vg * (2.0 * t0 * t0 / 3.0 + vg * (vg - 4.0 * t0 / 3.0)) - 2.0 * t0 * t0 * t0 / 15.0;
          return -t2 * t3;
        }
        return -0.5 * (qg + qb);
      };
      if (capMod == 1) {
        const D arg1 = VgsEff - VbseffCV - b.vfbzb - VgsteffCV;
        if (arg1.v <= 0.0) {
          qgate = coxWL * arg1;
        } else {
          const double t0 = 0.5 * b.k1ox;
          qgate = coxWL * b.k1ox * (Sqrt(t0 * t0 + arg1) - t0);
        }
        qbulk = -qgate;
        const double third = coxWL / 3.0;
        const D vdsatCV = VgsteffCV / abulkCV;
        D qsrc;
        if (vdsatCV.v < Vds.v) {
          qgate += coxWL * (VgsteffCV - vdsatCV / 3.0);
          qbulk += third * (vdsatCV - VgsteffCV);
          const double share = xpart > 0.5 ? -2.0 * third : (xpart < 0.5 ? -0.4 * coxWL : -third);
          qsrc = share * VgsteffCV;
        } else {
          const D t0 = abulkCV * Vds;
          const D t1 = 12.0 * (VgsteffCV - 0.5 * t0 + 1e-20);
          const D t3 = t0 * Vds / t1;
          const D qg = qgate + coxWL * (VgsteffCV - 0.5 * Vds + t3);
          const D qb = qbulk + coxWL * (1.0 - abulkCV) * (0.5 * Vds - t3);
          qsrc = sourceShare(VgsteffCV, t0, t1, D(coxWL), qg - qgate, qb - qbulk);
          qgate = qg, qbulk = qb;
        }
        qdrn = -(qgate + qbulk + qsrc);
        qinv = -(qgate + qbulk);
      } else {
        // Flat-band smoothing shared by CAPMOD 2 and 3.
        const D v3 = b.vfbzb - VgsEff + VbseffCV - kDelta3;
        const D t0f = b.vfbzb > 0.0 ? Sqrt(v3 * v3 + 4.0 * kDelta3 * b.vfbzb)
                                    : Sqrt(v3 * v3 - 4.0 * kDelta3 * b.vfbzb);
        const D Vfbeff = b.vfbzb - 0.5 * (v3 + t0f);
        auto depletion = [&](const D& cwl) {
          const D t3 = VgsEff - Vfbeff - VbseffCV - VgsteffCV;
          const double t0 = 0.5 * b.k1ox;
          if (b.k1ox == 0.0) return D(0.0);
          if (t3.v < 0.0) return cwl * b.k1ox * ((t0 + t3 / b.k1ox) - t0);
          return cwl * b.k1ox * (Sqrt(t0 * t0 + t3) - t0);
        };
        auto vdseffOf = [&](const D& vdsatCV) {
          const D v4 = vdsatCV - Vds - kDelta4;
          D r = vdsatCV - 0.5 * (v4 + Sqrt(v4 * v4 + 4.0 * kDelta4 * vdsatCV));
          if (Vds.v == 0.0) r = D(0.0, 0.0, r.d(), 0.0);
          return r;
        };
        if (capMod == 2) {
          const D qac0 = coxWL * (Vfbeff - b.vfbzb);
          const D qsub0 = depletion(D(coxWL));
          const D vdsatCV = VgsteffCV / abulkCV;
          const D vdseffCV = vdseffOf(vdsatCV);
          const D t0 = abulkCV * vdseffCV;
          const D t1 = 12.0 * (VgsteffCV - 0.5 * t0 + 1e-20);
          const D t3 = t0 * (vdseffCV / t1);
          qinv = -coxWL * (VgsteffCV - 0.5 * t0 + abulkCV * t3);
          qgate = coxWL * (VgsteffCV - 0.5 * vdseffCV + t3);
          qbulk = coxWL * (1.0 - abulkCV) * (0.5 * vdseffCV - t3);
          const D qsrc = sourceShare(VgsteffCV, t0, t1, D(coxWL), qgate, qbulk);
          qgate += qac0 + qsub0;
          qbulk -= qac0 + qsub0;
          qdrn = -(qgate + qbulk + qsrc);
        } else {
          // CAPMOD 3: the charge centroid away from the interface.
          double toxA = 1e8 * tox;
          const D tArg = (VgsEff - VbseffCV - b.vfbzb) / toxA * b.acde;
          D tcen = tArg.v <= -kExpThreshold ? D(b.ldeb * kMinExp)
                   : tArg.v >= kExpThreshold ? D(b.ldeb * kMaxExp)
                                             : b.ldeb * Exp(tArg);
          const double link = 1e-3 * tox;
          const D v3c = b.ldeb - tcen - link;
          tcen = b.ldeb - 0.5 * (v3c + Sqrt(v3c * v3c + 4.0 * link * b.ldeb));
          auto coxWLOf = [&](const D& tc) {
            const D ccen = kEpsSi / tc;
            const D coxeff = cox * ccen / (cox + ccen);
            return coxWL * coxeff / cox;
          };
          const D coxWLcenAcc = coxWLOf(tcen);
          const D qac0 = coxWLcenAcc * (Vfbeff - b.vfbzb);
          const D qsub0 = depletion(coxWLcenAcc);
          double denomi, t0p;
          if (b.k1ox > 0.0) denomi = b.moin * vtm * b.k1ox * b.k1ox, t0p = b.k1ox * b.sqrtPhi;
          else denomi = 0.25 * b.moin * vtm, t0p = 0.5 * b.sqrtPhi;
          const D deltaPhi = vtm * Log(1.0 + (2.0 * t0p + VgsteffCV) * VgsteffCV / denomi);
          const D t3 = 4.0 * (Vth - b.vfbzb - b.phi);
          toxA += toxA;
          const D t0c = t3.v >= 0.0 ? (VgsteffCV + t3) / toxA : (VgsteffCV + 1e-20) / toxA;
          const D tcenInv = 1.9e-9 / (1.0 + Exp(0.7 * Log(t0c)));
          const D coxWLcen = coxWLOf(tcenInv);
          const D vdsatCV = (VgsteffCV - deltaPhi) / abulkCV;
          const D vdseffCV = vdseffOf(vdsatCV);
          const D t0 = abulkCV * vdseffCV;
          const D t1 = VgsteffCV - deltaPhi;
          const D t2 = 12.0 * (t1 - 0.5 * t0 + 1e-20);
          const D t3q = t0 / t2;
          const D qinoi = coxWLcen * (t1 - t0 * (0.5 - t3q));
          qgate = qinoi;
          qbulk = coxWLcen * (1.0 - abulkCV) * (0.5 * vdseffCV - t0 * vdseffCV / t2);
          D qsrc;
          if (xpart > 0.5) qsrc = -coxWLcen * (t1 / 2.0 + t0 / 4.0 - 0.5 * t0 * t0 / t2);
          else if (xpart < 0.5) qsrc = sourceShare(t1, t0, t2, coxWLcen, qgate, qbulk);
          else qsrc = -0.5 * qgate;
          qgate += qac0 + qsub0 - qbulk;
          qbulk -= qac0 + qsub0;
          qdrn = -(qgate + qbulk + qsrc);
          qinv = -qinoi;
        }
      }
    }
    // Other CAPMOD values carry no intrinsic charge.
  }
  e.qgate = qgate.v, e.qbulk = qbulk.v, e.qdrn = qdrn.v, e.qinv = qinv.v;
  e.cggb = qgate.g(), e.cgdb = qgate.d(), e.cgsb = -(qgate.g() + qgate.d() + qgate.b());
  e.cbgb = qbulk.g(), e.cbdb = qbulk.d(), e.cbsb = -(qbulk.g() + qbulk.d() + qbulk.b());
  e.cdgb = qdrn.g(), e.cddb = qdrn.d(), e.cdsb = -(qdrn.g() + qdrn.d() + qdrn.b());
}


// The evaluation built for each processor; the program takes the one the
// processor it runs on can execute.
__attribute__((flatten, target("avx2"))) void EvaluateWide(Bsim3Record& m, double vbs, double vgs,
                                                         double vds, bool charges, Bsim3Eval& e) {
  Evaluate<Dual<WideSlopes>>(m, vbs, vgs, vds, charges, e);
}
__attribute__((flatten)) void EvaluateNarrow(Bsim3Record& m, double vbs, double vgs, double vds,
                                             bool charges, Bsim3Eval& e) {
  Evaluate<Dual<NarrowSlopes>>(m, vbs, vgs, vds, charges, e);
}

}  // namespace

void EvaluateBsim3(Bsim3Record& m, double vbs, double vgs, double vds, bool charges, Bsim3Eval& e) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) EvaluateWide(m, vbs, vgs, vds, charges, e);
  else EvaluateNarrow(m, vbs, vgs, vds, charges, e);
}

}  // namespace kv
