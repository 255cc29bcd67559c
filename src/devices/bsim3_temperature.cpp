// Preparation of the BSIM3 (LEVEL 8) instances before a run: model defaults
// that depend on what the card gave, the effective geometry and its checks,
// binning of the size-dependent parameters, the temperature laws of the
// junctions, mobility, saturation velocity and series resistance, the
// derived threshold and depletion constants, and the parameter check whose
// findings warn or stop the run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "core/c_locale.h"
#include "devices/bsim3.h"
#include "devices/semiconductor.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

// A warning about a model's parameters goes to the numeric output (dropped
// when no numeric output is open) with the model's name.
void LogModelWarning(int id, const ModelRecord& model) {
  if (!gRunValues.numericOutput) return;
  char text[256];
  FormatC(text, sizeof text, EngineMessageFormat(id), model.name.empty() ? "N/A" : model.name.c_str());
  gRunValues.numericOutput(text);
}

namespace P = BSIM3NModel;

constexpr double kEpsSi = 1.03594e-10;       // F/m
constexpr double kEpsRatio = 2.999990907106156;  // epsSi / epsOx
constexpr double kBoltzmannOverQ = 8.617087e-5;  // V/K
constexpr double kCharge = 1.60219e-19;
constexpr double kMinExp = 1.713908431e-15;
constexpr double kExpThreshold = 34.0;

enum : int {
  kMsgK1WithK2 = 13680, kMsgK2WithK1 = 13681, kMsgNsubIgnored = 13682, kMsgXtIgnored = 13683,
  kMsgVbxIgnored = 13684, kMsgVbmIgnored = 13685, kMsgGamma1Ignored = 13686,
  kMsgGamma2Ignored = 13687, kMsgNgatePositive = 14401, kMsgPscbe2Positive = 14402,
  kMsgEffectiveLength = 14548, kMsgEffectiveWidth = 14549, kMsgEffectiveLengthCv = 14550,
  kMsgEffectiveWidthCv = 14551,
};

bool Given(const ModelRecord& m, int slot) { return !IsUnset(m.ownValues[size_t(slot)]); }

// Reports a message of the table with one value for its %g (or none).
void Report(int id, const MosfetRecord& m, double value) {
  char text[240];
  FormatC(text, sizeof text, EngineMessageFormat(id), value);
  ReportEngineMessage(id, text, m.partName);
}

int CheckPositive(int id, const MosfetRecord& m, double value) {
  if (value > 0.0) return 0;
  Report(id, m, value);
  return kMsgAlreadyReported;
}

// One row of the parameter check: a finding, its message and whether it
// stops the run.
struct Finding {
  bool found;
  int id;
  double value;
  bool stops;
};

// The checks of one instance in their order; repairs are made in place.
// Returns 15055 when a finding that stops the run was made.
int CheckBsim3Parameters(const ModelRecord& model, Bsim3SizeParams& b, Bsim3Record& m) {
  const double* v = model.values.data();
  const bool capMod3 = int(v[P::CAPMOD]) == 3;
  const Finding first[] = {
      {b.nlx < -b.leff, 14500, b.nlx, true},
      {!(v[P::TOX] > 0.0), 14501, v[P::TOX], true},
      {!(v[P::TOXM] > 0.0), 14552, v[P::TOXM], true},
      {!(b.npeak > 0.0), 14502, b.npeak, true},
      {!(b.nsub > 0.0), 14503, b.nsub, true},
      {Given(model, P::NGATE) && !(b.ngate > 0.0), 14504, b.ngate, true},
      {b.ngate > 1e25, 14505, b.ngate, true},
      {!(b.xj > 0.0), 14506, b.xj, true},
      {b.dvt1 < 0.0, 14507, b.dvt1, true},
      {b.dvt1w < 0.0, 14508, b.dvt1w, true},
      {b.w0 + b.weff == 0.0, 14509, 0.0, true},
      {b.dsub < 0.0, 14510, b.dsub, true},
      {b.b1 + b.weff == 0.0, 14511, 0.0, true},
      {!(b.u0temp > 0.0), 14512, b.u0temp, true},
      {b.delta < 0.0, 14513, b.delta, true},
      {!(b.vsattemp > 0.0), 14514, b.vsattemp, true},
      {!(b.pclm > 0.0), 14515, b.pclm, true},
      {b.drout < 0.0, 14516, b.drout, true},
  };
  bool stop = false;
  auto apply = [&](const Finding& f) {
    if (!f.found) return;
    Report(f.id, m, f.value);
    stop = stop || f.stops;
  };
  for (const Finding& f : first) apply(f);
  // Sidewall junctions need a perimeter of at least the channel width.
  if (v[P::CJSW] > 0.0 || v[P::CJSWG] > 0.0) {
    m.PD = std::max(m.PD, b.weff);
    m.PS = std::max(m.PS, b.weff);
  }
  // The range findings of NOFF, VOFFCV, MOIN and ACDE are warnings: the
  // model evaluates with such values, as its published version does.
  const Finding second[] = {
      {b.noff < 0.1, 14553, b.noff, false},
      {b.noff > 4.0, 14554, b.noff, false},
      {b.voffcv < -0.5, 14555, b.voffcv, false},
      {b.voffcv > 0.5, 14556, b.voffcv, false},
      {v[P::IJTH] < 0.0, 14517, v[P::IJTH], true},
      {b.clc < 0.0, 14519, b.clc, true},
      {b.moin < 5.0, 14557, b.moin, false},
      {b.moin > 25.0, 14558, b.moin, false},
      {capMod3 && b.acde < 0.4, 14559, b.acde, false},
      {capMod3 && b.acde > 1.6, 14560, b.acde, false},
  };
  for (const Finding& f : second) apply(f);
  if (v[P::PARAMCHK] == 1.0) {
    const Finding warnings[] = {
        {!(b.leff > 5e-8), 14520, b.leff, false},
        {!(b.leffCV > 5e-8), 14521, b.leffCV, false},
        {!(b.weff > 1e-7), 14522, b.weff, false},
        {!(b.weffCV > 1e-7), 14523, b.weffCV, false},
        {b.nlx < 0.0, 14524, b.nlx, false},
        {v[P::TOX] < 1e-9, 14525, v[P::TOX], false},
        {!(b.npeak > 1e15), 14526, b.npeak, false},
        {b.npeak > 1e15 && b.npeak >= 1e21, 14527, b.npeak, false},
        {!(b.nsub > 1e14), 14528, b.nsub, false},
        {b.nsub > 1e14 && b.nsub >= 1e21, 14529, b.nsub, false},
        {b.ngate > 0.0 && b.ngate <= 1e18, 14530, b.ngate, false},
        {b.dvt0 < 0.0, 14531, b.dvt0, false},
        {std::fabs(1e-6 / (b.w0 + b.weff)) > 10.0, 14532, 0.0, false},
        {b.nfactor < 0.0, 14533, b.nfactor, false},
        {b.cdsc < 0.0, 14534, b.cdsc, false},
        {b.cdscd < 0.0, 14535, b.cdscd, false},
        {b.eta0 < 0.0, 14537, b.eta0, false},
        {std::fabs(1e-6 / (b.b1 + b.weff)) > 10.0, 14536, 0.0, false},
    };
    for (const Finding& f : warnings) apply(f);
    if (b.a2 < 0.01) {
      apply({true, 14538, b.a2, false});
      b.a2 = 0.01;
    } else if (b.a2 > 1.0) {
      apply({true, 14539, b.a2, false});
      b.a2 = 1.0, b.a1 = 0.0;
    }
    if (b.rdsw < 0.0) {
      apply({true, 14540, b.rdsw, false});
      b.rdsw = 0.0, b.rds0 = 0.0;
    } else if (b.rds0 > 0.0 && b.rds0 < 0.001) {
      apply({true, 14541, b.rds0, false});
      b.rds0 = 0.0;
    }
    apply({b.vsattemp < 1e3, 14542, b.vsattemp, false});
    apply({b.pdibl1 < 0.0, 14543, b.pdibl1, false});
    apply({b.pdibl2 < 0.0, 14544, b.pdibl2, false});
  }
  return stop ? kMsgAlreadyReported : 0;
}

// The overlap capacitances per width, repaired when negative (the model's
// own values stay as entered; this pass works on its run copy).
void CheckOverlaps(ModelRecord& model, Bsim3Record& m) {
  double* v = model.values.data();
  const struct { int slot, id; } overlaps[] = {{P::CGDO, 14545}, {P::CGSO, 14546}, {P::CGBO, 14547}};
  for (const auto& o : overlaps)
    if (v[o.slot] < 0.0) {
      Report(o.id, m, v[o.slot]);
      v[o.slot] = 0.0;
    }
}

// The model defaults that do not depend on the instance (once per run).
void PrepareModel(ModelRecord& model) {
  double* v = model.values.data();
  const bool n = model.type == ModelNMOS8;
  v[Bsim3Type] = n ? 1.0 : -1.0;
  for (int slot : {P::RDS, P::RG, P::RD, P::RS, P::RB, P::RSH}) InvertResistanceParam(slot, v);
  if (!(v[P::IS] > 0.0) || IsUnset(v[P::IS])) v[P::IS] = 1e-15;
  if (!(v[P::JS] > 0.0) || IsUnset(v[P::JS])) v[P::JS] = 1e-4;
  if (IsUnset(v[P::U0])) v[P::U0] = n ? 0.067 : 0.025;
  const double tox = v[P::TOX];
  v[Bsim3Cox] = 3.453133e-11 / tox;
  if (IsUnset(v[P::TOXM])) v[P::TOXM] = tox;
  if (IsUnset(v[P::CF])) v[P::CF] = 2.1983396197111725e-11 * std::log(1.0 + 4e-7 / tox);
  const bool mob3 = int(v[P::MOBMOD]) == 3;
  if (IsUnset(v[P::UC])) v[P::UC] = mob3 ? -0.0465 : -4.65e-11;
  if (IsUnset(v[P::UC1])) v[P::UC1] = mob3 ? -0.056 : -5.6e-11;
  const bool dlcGiven = Given(model, P::DLC);
  if (!dlcGiven) v[P::DLC] = v[P::LINT];
  if (IsUnset(v[P::DWC])) v[P::DWC] = v[P::WINT];
  const double cox = v[Bsim3Cox];
  for (auto [slot, side] : {std::pair{P::CGDO, P::CGDL}, std::pair{P::CGSO, P::CGSL}}) {
    if (!IsUnset(v[slot])) continue;
    if (dlcGiven && v[P::DLC] > 0.0) v[slot] = std::max(0.0, v[P::DLC] * cox - v[side]);
    else v[slot] = 0.6 * v[P::XJ] * cox;
  }
  v[P::N] = v[P::NJ];
  if (IsUnset(v[P::CGBO])) v[P::CGBO] = 2.0 * v[P::DWC] * cox;
  if (IsUnset(v[P::PBSWG])) v[P::PBSWG] = v[P::PBSW];
  if (IsUnset(v[P::CJSWG])) v[P::CJSWG] = v[P::CJSW];
  if (IsUnset(v[P::MJSWG])) v[P::MJSWG] = v[P::MJSW];
  if (!Given(model, P::NOIA)) v[P::NOIA] = n ? 1e20 : 9.9e18;
  if (!Given(model, P::NOIB)) v[P::NOIB] = n ? 5e4 : 2.4e3;
  if (!Given(model, P::NOIC)) v[P::NOIC] = n ? -1.4e-12 : 1.4e-12;
  if (IsUnset(v[P::DSUB])) v[P::DSUB] = v[P::DROUT];
  if (IsUnset(v[P::VERSION])) v[P::VERSION] = 3.2;
  // The card's nominal temperature is where its parameters were measured.
  if (IsUnset(v[P::T_MEASURED])) v[P::T_MEASURED] = v[P::TNOM];
  for (auto [slot, from] : {std::pair{P::LLC, P::LL}, std::pair{P::LWC, P::LW},
                            std::pair{P::LWLC, P::LWL}, std::pair{P::WLC, P::WL},
                            std::pair{P::WWC, P::WW}, std::pair{P::WWLC, P::WWL}})
    if (IsUnset(v[slot])) v[slot] = v[from];
  if (Given(model, P::NCH) && v[P::NCH] > 1e20) v[P::NCH] *= 1e-6;
  v[Bsim3NgateGiven] = Given(model, P::NGATE) ? 1.0 : 0.0;
  if (!(v[P::TOXM] > 0.0)) v[P::TOXM] = tox;
}

// The junction values of a model at the operating temperature (once per
// model and pass).
struct ModelJunctions {
  double js = 0, jssw = 0, cj = 0, cjsw = 0, cjswg = 0;
  double tnom = 0, temp = 0, vtm0 = 0, ni = 0;
};

ModelJunctions ModelAtTemperature(ModelRecord& model, double T) {
  double* v = model.values.data();
  ModelJunctions j;
  const double tC = ModelTemperature(&model, P::T_MEASURED, T);
  v[Bsim3Temperature] = tC;
  v[Bsim3Factor1] = std::sqrt(v[P::TOX] * kEpsRatio);
  const double tnom = v[P::T_MEASURED] + kZeroCelsius, tt = tC + kZeroCelsius;
  j.tnom = tnom, j.temp = tt;
  const double eg0 = 1.16 - 7.02e-4 * tnom * tnom / (tnom + 1108.0);
  j.vtm0 = kBoltzmannOverQ * tnom;
  j.ni = 1.45e10 * (tnom / 300.15) * std::sqrt(tnom / 300.15) *
         GuardedExp(21.5565981 - eg0 / (2.0 * j.vtm0));
  v[Bsim3Vtm] = kBoltzmannOverQ * tt;
  j.js = v[P::JS], j.jssw = v[P::JSSW];
  if (tt != tnom) {
    const double eg = 1.16 - 7.02e-4 * tt * tt / (tt + 1108.0);
    const double f = GuardedExp((eg0 / j.vtm0 - eg / v[Bsim3Vtm] + v[P::XTI] * std::log(tt / tnom)) /
                                v[P::N]);
    v[P::IS] *= f;
    j.js *= f;
    j.jssw *= f;
  }
  for (int slot : {P::PB, P::PBSW}) v[slot] = std::max(v[slot], 0.1);
  if (IsUnset(v[P::PBSWG])) v[P::PBSWG] = v[P::PBSW];
  const double dT = tt - tnom;
  auto capacitance = [&](int cap, int tc) {
    const double t = v[tc] * dT;
    if (t >= -1.0) return v[cap] * (1.0 + t);
    if (v[cap] > 0.0) v[cap] = 0.0;
    return 0.0;
  };
  j.cj = capacitance(P::CJ, P::TCJ);
  j.cjsw = capacitance(P::CJSW, P::TCJSW);
  j.cjswg = capacitance(P::CJSWG, P::TCJSWG);
  for (auto [pot, tp] : {std::pair{P::PB, P::TPB}, std::pair{P::PBSW, P::TPBSW},
                         std::pair{P::PBSWG, P::TPBSWG}}) {
    v[pot] -= v[tp] * dT;
    if (!(v[pot] > 0.01)) v[pot] = 0.01;
  }
  return j;
}

// A binned parameter: its value plus the length, width and area terms that
// follow it in the table (VFB's three terms are in another order).
double Bin(const double* v, int slot, double invL, double invW, double invLW) {
  return v[slot] + v[slot + 1] * invL + v[slot + 2] * invW + v[slot + 3] * invLW;
}
static_assert(P::LVTH0 == P::VTH0 + 1 && P::WVTH0 == P::VTH0 + 2 && P::PVTH0 == P::VTH0 + 3);

// One instance: geometry, binning and the derived values. 0 or 15055.
int UpdateInstance(Bsim3Record& m, ModelRecord& model, const ModelJunctions& j) {
  double* v = model.values.data();
  Bsim3SizeParams& b = m.own;
  m.size = &m.own;
  m.body = {};
  const double type = v[Bsim3Type];
  const double M = m.multiplier;
  const double tnom = j.tnom, tt = j.temp, ratio = tt / tnom;
  const double vt = kBoltzmann * tt / kElectronCharge;
  const double vtm = v[Bsim3Vtm];
  m.vt = v[P::N] * vt;
  m.sourceVcrit = m.drainVcrit = vt * std::log(vt * 70710678118654.75);
  // Junctions given per device are each of the M devices' own, as the
  // areas (M times the part's) make them.
  m.czbd = v[P::CBD] != 0.0 ? v[P::CBD] * M : j.cj * m.AD;
  m.czbs = v[P::CBS] != 0.0 ? v[P::CBS] * M : j.cj * m.AS;

  // Effective geometry.
  const double L = m.L, W = m.W;
  const double tl = std::pow(L, v[P::LLN]), tw = std::pow(W, v[P::LWN]);
  b.dl = v[P::LINT] + v[P::LL] / tl + v[P::LW] / tw + v[P::LWL] / (tl * tw);
  b.dlc = v[P::DLC] + v[P::LLC] / tl + v[P::LWC] / tw + v[P::LWLC] / (tl * tw);
  const double sl = std::pow(L, v[P::WLN]), sw = std::pow(W, v[P::WWN]);
  b.dw = v[P::WINT] + v[P::WL] / sl + v[P::WW] / sw + v[P::WWL] / (sl * sw);
  b.dwc = v[P::DWC] + v[P::WLC] / sl + v[P::WWC] / sw + v[P::WWLC] / (sl * sw);
  b.leff = L - 2.0 * b.dl;
  b.weff = W - 2.0 * M * b.dw;
  b.leffCV = L - 2.0 * b.dlc;
  b.weffCV = W - 2.0 * M * b.dwc;
  m.leff = b.leff, m.weff = b.weff;
  if (int e = bsim::CheckEffectiveGeometry(m, b.weff, b.leff)) return e;
  if (int e = CheckPositive(kMsgEffectiveWidthCv, m, b.weffCV)) return e;
  if (int e = CheckPositive(kMsgEffectiveLengthCv, m, b.leffCV)) return e;

  // Binning, in the units BINUNIT names, by the size of one of the M
  // devices (the bins are a single device's).
  const double unit = v[P::BINUNIT] == 1.0 ? 1e-6 : 1.0;
  const double wd = b.weff / M;
  const double invL = unit / b.leff, invW = unit / wd, invLW = unit * unit / (b.leff * wd);
  auto bin = [&](int slot) { return Bin(v, slot, invL, invW, invLW); };
  auto binIfGiven = [&](int slot, double otherwise) {
    return IsUnset(v[slot]) ? otherwise : bin(slot);
  };
  b.cdsc = bin(P::CDSC), b.cdscb = bin(P::CDSCB), b.cdscd = bin(P::CDSCD);
  b.cit = bin(P::CIT), b.nfactor = bin(P::NFACTOR), b.xj = bin(P::XJ);
  b.vsat = bin(P::VSAT), b.at = bin(P::AT), b.a0 = bin(P::A0), b.ags = bin(P::AGS);
  b.a1 = bin(P::A1), b.a2 = bin(P::A2), b.keta = bin(P::KETA);
  b.nsub = binIfGiven(P::NSUB, 6e16);
  b.npeak = binIfGiven(P::NCH, 1.7e17);
  b.ngate = binIfGiven(P::NGATE, 0.0);
  b.gamma1 = binIfGiven(P::GAMMA1, 0.0), b.gamma2 = binIfGiven(P::GAMMA2, 0.0);
  b.vbx = binIfGiven(P::VBX, 0.0), b.vbm = binIfGiven(P::VBM, -3.0);
  b.xt = binIfGiven(P::XT, 1.55e-7);
  b.vfb = IsUnset(v[P::VFB]) ? 0.0
                             : v[P::VFB] + v[P::LVFB] * invL + v[P::WVFB] * invW + v[P::PVFB] * invLW;
  b.k1 = binIfGiven(P::K1, 0.0), b.k2 = binIfGiven(P::K2, 0.0);
  b.k3 = bin(P::K3), b.k3b = bin(P::K3B), b.w0 = bin(P::W0), b.nlx = bin(P::NLX);
  b.dvt0 = bin(P::DVT0), b.dvt1 = bin(P::DVT1), b.dvt2 = bin(P::DVT2);
  b.dvt0w = bin(P::DVT0W), b.dvt1w = bin(P::DVT1W), b.dvt2w = bin(P::DVT2W);
  b.drout = bin(P::DROUT), b.dsub = bin(P::DSUB);
  b.vth0 = binIfGiven(P::VTH0, type > 0 ? 0.7 : -0.7);
  b.ua = bin(P::UA), b.ua1 = bin(P::UA1), b.ub = bin(P::UB), b.ub1 = bin(P::UB1);
  b.uc = bin(P::UC), b.uc1 = bin(P::UC1), b.u0 = bin(P::U0), b.ute = bin(P::UTE);
  b.voff = bin(P::VOFF), b.delta = bin(P::DELTA), b.rdsw = bin(P::RDSW);
  b.prwg = bin(P::PRWG), b.prwb = bin(P::PRWB), b.prt = bin(P::PRT);
  b.eta0 = bin(P::ETA0), b.etab = bin(P::ETAB), b.pclm = bin(P::PCLM);
  b.pdibl1 = bin(P::PDIBLC1), b.pdibl2 = bin(P::PDIBLC2), b.pdiblb = bin(P::PDIBLCB);
  b.pscbe1 = bin(P::PSCBE1), b.pscbe2 = bin(P::PSCBE2), b.pvag = bin(P::PVAG);
  b.wr = bin(P::WR), b.dwg = bin(P::DWG), b.dwb = bin(P::DWB), b.b0 = bin(P::B0);
  b.b1 = bin(P::B1), b.alpha0 = bin(P::ALPHA0), b.alpha1 = bin(P::ALPHA1);
  b.beta0 = bin(P::BETA0);
  b.elm = bin(P::ELM), b.cgsl = bin(P::CGSL), b.cgdl = bin(P::CGDL);
  b.ckappa = bin(P::CKAPPA), b.cf = bin(P::CF), b.clc = bin(P::CLC), b.cle = bin(P::CLE);
  b.vfbcv = bin(P::VFBCV), b.acde = bin(P::ACDE), b.moin = bin(P::MOIN);
  b.noff = bin(P::NOFF), b.voffcv = bin(P::VOFFCV);
  b.kt1 = bin(P::KT1), b.kt1l = bin(P::KT1L), b.kt2 = bin(P::KT2);
  b.em = v[P::EM], b.ef = v[P::EF];
  b.noia = v[P::NOIA], b.noib = v[P::NOIB], b.noic = v[P::NOIC];

  // A term of the charge model, so of the channel length the charges see.
  b.abulkCVfactor = 1.0 + std::pow(b.clc / b.leffCV, b.cle);
  b.nqsMod = int(v[P::NQSMOD]);
  const double dr = ratio - 1.0;
  b.ua += b.ua1 * dr, b.ub += b.ub1 * dr, b.uc += b.uc1 * dr;
  if (b.u0 > 1.0) b.u0 /= 1e4;
  b.u0temp = b.u0 * std::pow(ratio, b.ute);
  b.vsattemp = b.vsat - b.at * dr;
  // The M devices' resistances in parallel.
  b.rds0 = (b.rdsw + b.prt * dr) / std::pow(wd * 1e6, b.wr) / M;

  if (Given(model, P::NGATE) && !(b.ngate > 0.0)) {
    Report(kMsgNgatePositive, m, b.ngate);
    return kMsgAlreadyReported;
  }
  if (Given(model, P::PSCBE2) && !(b.pscbe2 > 0.0)) {
    Report(kMsgPscbe2Positive, m, b.pscbe2);
    return kMsgAlreadyReported;
  }
  CheckOverlaps(model, m);

  const double cox = v[Bsim3Cox], tox = v[P::TOX];
  b.cgdo = (v[P::CGDO] + b.cf) * b.weffCV;
  b.cgso = (v[P::CGSO] + b.cf) * b.weffCV;
  b.cgbo = v[P::CGBO] * b.leffCV;
  b.tconst = b.u0temp * b.elm / (cox * b.weffCV * b.leffCV * b.leffCV * b.leffCV);
  if (!gRunValues.keepOperatingPoint) m.mode = 1.0;

  if (!Given(model, P::NCH) && Given(model, P::GAMMA1)) {
    const double t = b.gamma1 * cox;
    b.npeak = 3.021e22 * t * t;
  }
  if (!(b.npeak > 0.0)) b.npeak = 1.7e17;
  const double vtm0 = j.vtm0, ni = j.ni;
  b.phi = 2.0 * vtm0 * std::log(b.npeak / ni);
  b.sqrtPhi = SqrtWithTempWarning(&model, b.phi, tt);
  b.phis3 = b.sqrtPhi * b.phi;
  b.xdep0 = std::sqrt(2.0 * kEpsSi / (kCharge * b.npeak * 1e6)) * b.sqrtPhi;
  b.litl = std::sqrt(3.0 * b.xj * tox);
  b.vbi = vtm0 * std::log(1e20 * b.npeak / (ni * ni));
  b.cdep0 = std::sqrt(kCharge * kEpsSi * b.npeak * 1e6 / 2.0 / b.phi);
  b.ldeb = std::sqrt(kEpsSi * vtm0 / (kCharge * b.npeak * 1e6)) / 3.0;
  b.acde *= std::pow(b.npeak / 2e16, -0.25);

  const bool k1Given = Given(model, P::K1), k2Given = Given(model, P::K2);
  if (k1Given || k2Given) {
    auto warn = [&](int id) {
      LogModelWarning(id, model);
    };
    if (!k1Given) warn(kMsgK1WithK2), b.k1 = 0.53;
    if (!k2Given) warn(kMsgK2WithK1), b.k2 = -0.0186;
    const struct { int slot, id; } ignored[] = {
        {P::NSUB, kMsgNsubIgnored}, {P::XT, kMsgXtIgnored}, {P::VBX, kMsgVbxIgnored},
        {P::VBM, kMsgVbmIgnored}, {P::GAMMA1, kMsgGamma1Ignored}, {P::GAMMA2, kMsgGamma2Ignored}};
    for (const auto& i : ignored)
      if (Given(model, i.slot)) warn(i.id);
  } else {
    if (!Given(model, P::VBX)) b.vbx = b.phi - 7.7348e-4 * b.npeak * b.xt * b.xt;
    if (b.vbx > 0.0) b.vbx = -b.vbx;
    if (b.vbm > 0.0) b.vbm = -b.vbm;
    if (!Given(model, P::GAMMA1)) b.gamma1 = 5.753e-12 * std::sqrt(b.npeak) / cox;
    if (!Given(model, P::GAMMA2)) b.gamma2 = 5.753e-12 * std::sqrt(b.nsub) / cox;
    const double t0 = b.gamma1 - b.gamma2;
    const double t1 = std::sqrt(b.phi - b.vbx) - b.sqrtPhi;
    const double t2 = std::sqrt(b.phi * (b.phi - b.vbm)) - b.phi;
    b.k2 = t0 * t1 / (2.0 * t2 + b.vbm);
    b.k1 = b.gamma2 - 2.0 * b.k2 * std::sqrt(b.phi - b.vbm);
  }
  if (b.k2 < 0.0) {
    const double t = 0.5 * b.k1 / b.k2;
    b.vbsc = std::clamp(0.9 * (b.phi - t * t), -30.0, -3.0);
  } else {
    b.vbsc = -30.0;
  }
  if (b.vbsc > b.vbm) b.vbsc = b.vbm;
  if (IsUnset(v[P::VFB])) {
    b.vfb = Given(model, P::VTH0) ? type * b.vth0 - b.phi - b.k1 * b.sqrtPhi : -1.0;
  }
  if (!Given(model, P::VTH0)) b.vth0 = type * (b.vfb + b.phi + b.k1 * b.sqrtPhi);

  // Junction saturation currents and their linear continuation above IJTH.
  const double nvtm = v[P::N] * vtm;
  if (m.AS > 0.0 || m.PS > 0.0 || m.AD > 0.0 || m.PD > 0.0) {
    m.sourceSatCur = j.jssw * m.PS + m.AS * j.js;
    m.drainSatCur = m.AD * j.js + j.jssw * m.PD;
  } else {
    m.sourceSatCur = m.drainSatCur = 1e-14 * M;
  }
  if (v[P::IJTH] > 0.0) {
    if (m.sourceSatCur > 0.0) {
      b.vjsm = nvtm * std::log(v[P::IJTH] / m.sourceSatCur + 1.0);
      b.isEvjsm = m.sourceSatCur * GuardedExp(b.vjsm / nvtm);
    }
    if (m.drainSatCur > 0.0) {
      b.vjdm = nvtm * std::log(v[P::IJTH] / m.drainSatCur + 1.0);
      b.isEvjdm = m.drainSatCur * GuardedExp(b.vjdm / nvtm);
    }
  }

  b.k1ox = b.k1 * tox / v[P::TOXM];
  b.k2ox = b.k2 * tox / v[P::TOXM];
  {
    const double t1 = std::sqrt(kEpsRatio * tox * b.xdep0);
    const double e0 = GuardedExp(-0.5 * b.dsub * b.leff / t1);
    b.theta0vb0 = e0 + 2.0 * e0 * e0;
    const double e1 = GuardedExp(-0.5 * b.drout * b.leff / t1);
    b.thetaRout = b.pdibl1 * (e1 + 2.0 * e1 * e1) + b.pdibl2;
  }
  {
    const double tmp = std::sqrt(b.xdep0);
    const double tmp1 = b.vbi - b.phi;
    const double tmp2 = v[Bsim3Factor1] * tmp;
    auto theta = [](double arg) {
      const double t = arg > -kExpThreshold ? std::exp(arg) : kMinExp;
      return t * (1.0 + 2.0 * t);
    };
    const double t2 = b.dvt0w * theta(-0.5 * b.dvt1w * wd * b.leff / tmp2) * tmp1;
    const double t3 = b.dvt0 * theta(-0.5 * b.dvt1 * b.leff / tmp2) * tmp1;
    const double t4 = tox * b.phi / (wd + b.w0);
    const double t0 = std::sqrt(1.0 + b.nlx / b.leff);
    const double t5 = b.k1ox * (t0 - 1.0) * b.sqrtPhi + (b.kt1 + b.kt1l / b.leff) * dr;
    const double tmp3 = type * b.vth0 - t2 - t3 + b.k3 * t4 + t5;
    b.vfbzb = tmp3 - b.phi - b.k1 * b.sqrtPhi;
  }
  if (int e = CheckBsim3Parameters(model, b, m)) return e;
  // Sidewall capacitances after the perimeters were raised to the channel
  // width: the stretch of each perimeter along the gate edge (the width) is
  // the gate-edge sidewall's and the rest the field sidewall's, on the drain
  // as on the source, so that a symmetric device charges alike whichever
  // terminal is named the drain.
  const auto sidewalls = [&](double perimeter, double& field, double& gateEdge) {
    if (perimeter < b.weff) {
      field = j.cjsw * perimeter, gateEdge = 0.0;
    } else {
      field = j.cjsw * (perimeter - b.weff), gateEdge = j.cjswg * b.weff;
    }
  };
  sidewalls(m.PD, m.czbdsw, m.czbdswg);
  sidewalls(m.PS, m.czbssw, m.czbsswg);
  return 0;
}

}  // namespace

int bsim::CheckEffectiveGeometry(const MosfetRecord& m, double weff, double leff) {
  if (int e = CheckPositive(kMsgEffectiveWidth, m, weff)) return e;
  return CheckPositive(kMsgEffectiveLength, m, leff);
}

int Bsim3ModelTemperature(double) {
  for (int row : {ModelNMOS8, ModelPMOS8})
    for (auto& model : gModelLists[row]) PrepareModel(*model);
  // The instance geometry: W and L from the part, else the model, else the
  // options; the junction areas likewise; M devices make one wide device.
  const SimOption& o = gSimOptions;
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    if (m->level != 8) continue;
    const double* v = m->model->values.data();
    double w = m->wGiven ? m->W : 0.0, l = m->lGiven ? m->L : 0.0;
    if (!m->wGiven && IsUnset(v[P::W])) w = 5e-6;
    if (!m->lGiven && IsUnset(v[P::L])) l = 5e-6;
    m->W = FirstNonZero3(w, IsUnset(v[P::W]) ? 0.0 : v[P::W], o.DEFW);
    m->L = FirstNonZero3(l, IsUnset(v[P::L]) ? 0.0 : v[P::L], o.DEFL);
    m->AD = FirstNonZero2(m->AD, o.DEFAD);
    m->AS = FirstNonZero2(m->AS, o.DEFAS);
    if (m->NRD < 0.0) m->NRD = 1.0;
    if (m->NRS < 0.0) m->NRS = 1.0;
  }
  return 0;
}

namespace {

// The bits of a few parameters that tell most sizes apart.
size_t SizeKey(const Bsim3SizeParams& p) {
  size_t key = 0;
  for (double x : {p.leff, p.weff, p.leffCV, p.weffCV, p.vth0, p.u0temp, p.cgdo, p.isEvjdm}) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    key = key * 1000003u ^ size_t(bits ^ (bits >> 29));
  }
  return key;
}

}  // namespace

int Bsim3DeviceTemperature(double T) {
  const double maxG = gEngine.MaxConductance;
  std::unordered_map<const ModelRecord*, ModelJunctions> junctions;
  // The instances prepared so far by their parameters' key: an instance
  // whose parameters equal those of one of them reads that one's.
  std::unordered_multimap<size_t, const Bsim3SizeParams*> prepared;
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* mos = static_cast<MosfetRecord*>(r);
    if (mos->level != 8) continue;
    auto& m = *static_cast<Bsim3Record*>(mos);
    ModelRecord& model = *m.model;
    double* v = model.values.data();
    // The model's junction values change once per pass, at its first instance.
    auto found = junctions.find(&model);
    if (found == junctions.end()) {
      for (int slot : {P::RD, P::RS, P::RG, P::RB, P::RDS})
        if (v[slot] != 0.0) v[slot] = std::min(v[slot], maxG);
      found = junctions.emplace(&model, ModelAtTemperature(model, T)).first;
    }
    bsim::ScaleAndSeriesConductances(m, v[P::RD], v[P::RS], v[P::RG], v[P::RB], v[P::RSH], v[P::RDS]);
    if (int e = UpdateInstance(m, model, found->second)) {
      gRunValues.runFailed = 1;
      return e;
    }
    const size_t key = SizeKey(m.own);
    auto [first, last] = prepared.equal_range(key);
    for (; first != last && !(*first->second == m.own); ++first) {}
    if (first != last) m.size = first->second;
    else prepared.emplace(key, &m.own);
  }
  return 0;
}

}  // namespace kv
