// Preparation of the BSIM1 (LEVEL 4) and BSIM2 (LEVEL 5) instances before a
// run: the models' junction defaults and terminal conductances, the
// junctions at the operating temperature, the effective geometry and its
// check, the oxide capacitance, and the size-dependent parameters binned
// over the effective length and width in micrometres.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "devices/bsim12.h"
#include "devices/semiconductor.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

namespace P1 = BSIM1Model;
namespace P2 = BSIM2Model;

// The table layout both levels share up to TOX.
static_assert(P1::RDS == P2::RDS && P1::RSH == P2::RSH && P1::IS == P2::IS && P1::JS == P2::JS &&
              P1::PB == P2::PB && P1::CJSW == P2::CJSW && P1::T_MEASURED == P2::T_MEASURED &&
              P1::DL == P2::DL && P1::DW == P2::DW && P1::TOX == P2::TOX && P1::N == P2::N);
namespace P = BSIM1Model;

constexpr int kModelRows[] = {ModelNMOS4, ModelPMOS4, ModelNMOS5, ModelPMOS5};

bool IsBsim12(const MosfetRecord* m) { return m->level == 4 || m->level == 5; }

// The model values that do not depend on temperature or instance.
void PrepareModel(ModelRecord& model) {
  double* v = model.values.data();
  if (!(v[P::IS] > 0.0) || IsUnset(v[P::IS])) v[P::IS] = 1e-15;
  if (!(v[P::JS] > 0.0) || IsUnset(v[P::JS])) v[P::JS] = 1e-4;
  for (int slot : {P::RDS, P::RG, P::RD, P::RS, P::RB, P::RSH}) InvertResistanceParam(slot, v);
}

// The model's junctions and oxide at the operating temperature, once per
// model and pass; returns the bottom and sidewall capacitance per area and
// length.
struct ModelJunctions {
  double cj = 0, cjsw = 0, vt = 0;
};
ModelJunctions ModelAtTemperature(ModelRecord& model, double T) {
  double* v = model.values.data();
  const bool level5 = model.type == ModelNMOS5 || model.type == ModelPMOS5;
  const double tOp = ModelTemperature(&model, P::T_MEASURED, T);
  v[level5 ? int(Bsim2Temperature) : int(Bsim1Temperature)] = tOp;
  const JunctionLaws laws = JunctionLawsAt(v[P::T_MEASURED], tOp);
  v[P::IS] *= laws.saturation;
  v[P::JS] *= laws.saturation;
  for (int slot : {P::PB, P::PBSW}) v[slot] = std::max(v[slot], 0.1);
  const double bottom = AdjustJunction(v[P::PB], v[P::MJ], laws);
  v[P::CBD] *= bottom;
  v[P::CBS] *= bottom;
  ModelJunctions j;
  j.cj = v[P::CJ] * bottom;
  j.cjsw = v[P::CJSW] * AdjustJunction(v[P::PBSW], v[P::MJSW], laws);
  j.vt = laws.vt;
  v[P::TOX] = 3.453e-13 / (v[P::TOX] * 1e-4);  // F/cm^2 from micrometres
  const double maxG = gEngine.MaxConductance;
  for (int slot : {P::RD, P::RS, P::RG, P::RB, P::RDS})
    if (v[slot] != 0.0) v[slot] = std::min(v[slot], maxG);
  if (level5) {
    v[Bsim2MaxVds] = 2.0 * v[P2::VDD];
    v[Bsim2MaxVgs] = 2.0 * v[P2::VGG];
    // The substrate bias limit is negative; a card without VBB gets -5 V.
    const bool vbbGiven = size_t(P2::VBB) < model.written.size() && model.written[P2::VBB];
    if (!vbbGiven) v[P2::VBB] = -5.0;
    v[Bsim2MinVbs] = 2.0 * v[P2::VBB];
    v[Bsim2Vt] = 8.625e-5 * (tOp + kZeroCelsius);
  }
  return j;
}

// A binned parameter from its three rows: P0 + PL / L + PW / W (micrometres).
double Bin(const double* v, int slot, double invL, double invW) {
  return v[slot] + v[slot + 1] * invL + v[slot + 2] * invW;
}

void SizeBsim1(Bsim12Record& m, const ModelRecord& model) {
  const double* v = model.values.data();
  const double kelvin = v[Bsim1Temperature] + kZeroCelsius;
  const double invL = 1.0 / (m.leff * 1e6), invW = 1.0 / (m.weff / m.multiplier * 1e6);
  Bsim1Params& b = m.b1;
  b.vfb = Bin(v, P1::VFB, invL, invW);
  b.phi = std::max(Bin(v, P1::PHI, invL, invW), 0.1);
  b.k1 = Bin(v, P1::K1, invL, invW);
  if (b.k1 < 0.0) b.k1 = 1e-50;
  b.k2 = Bin(v, P1::K2, invL, invW);
  if (b.k2 < 0.0) b.k2 = 1e-50;
  b.ugs0 = Bin(v, P1::U0, invL, invW);
  b.ugsB = Bin(v, P1::X2U0, invL, invW);
  b.uds0 = Bin(v, P1::U1, invL, invW);
  b.eta0 = Bin(v, P1::ETA, invL, invW);
  b.etaB = Bin(v, P1::X2E, invL, invW);
  b.udsB = Bin(v, P1::X2U1, invL, invW);
  b.udsD = Bin(v, P1::X3U1, invL, invW);
  b.etaD = Bin(v, P1::X3E, invL, invW);
  const double ratio = v[P1::TOX] * m.weff / m.leff;
  b.betaZero = v[P1::MUZ] * ratio;
  b.betaZeroB = Bin(v, P1::X2MZ, invL, invW) * ratio;
  b.betaVdd = Bin(v, P1::MUS, invL, invW) * ratio;
  b.betaVddB = Bin(v, P1::X2MS, invL, invW) * ratio;
  b.betaVddD = std::max(Bin(v, P1::X3MS, invL, invW) * ratio, 0.0);
  b.n0 = Bin(v, P1::N0, invL, invW);
  b.nB = Bin(v, P1::NB, invL, invW);
  b.nD = Bin(v, P1::ND, invL, invW);
  m.tVto = m.von = b.vfb + b.phi + b.k1 * SqrtWithTempWarning(&model, b.phi, kelvin) - b.k2 * b.phi;
}

void SizeBsim2(Bsim12Record& m, const ModelRecord& model) {
  const double* v = model.values.data();
  const double invL = 1.0 / (m.leff * 1e6), invW = 1.0 / (m.weff / m.multiplier * 1e6);
  Bsim2Params& b = m.b2;
  b.vfb = Bin(v, P2::VFB, invL, invW);
  b.phi = Bin(v, P2::PHI, invL, invW);
  b.k1 = Bin(v, P2::K1, invL, invW);
  b.k2 = Bin(v, P2::K2, invL, invW);
  b.eta0 = Bin(v, P2::ETA0, invL, invW);
  b.etaB = Bin(v, P2::ETAB, invL, invW);
  const double mu0 = v[P2::MU0], vbb = v[P2::VBB];
  b.beta0 = mu0;
  b.beta0B = Bin(v, P2::MU0B, invL, invW);
  b.betas0 = std::max(Bin(v, P2::MUS0, invL, invW), 1.01 * mu0);
  b.betasB = Bin(v, P2::MUSB, invL, invW);
  // The saturation mobility stays above the zero-field one down to VBB.
  const double d = b.betas0 - mu0 - vbb * b.beta0B;
  if (-b.betasB * vbb > d) b.betasB = -d / vbb;
  b.beta20 = Bin(v, P2::MU20, invL, invW);
  b.beta2B = Bin(v, P2::MU2B, invL, invW);
  b.beta2G = Bin(v, P2::MU2G, invL, invW);
  b.beta30 = Bin(v, P2::MU30, invL, invW);
  b.beta3B = Bin(v, P2::MU3B, invL, invW);
  b.beta3G = Bin(v, P2::MU3G, invL, invW);
  b.beta40 = Bin(v, P2::MU40, invL, invW);
  b.beta4B = Bin(v, P2::MU4B, invL, invW);
  b.beta4G = Bin(v, P2::MU4G, invL, invW);
  b.ua0 = Bin(v, P2::UA0, invL, invW);
  b.uaB = Bin(v, P2::UAB, invL, invW);
  b.ub0 = Bin(v, P2::UB0, invL, invW);
  b.ubB = Bin(v, P2::UBB, invL, invW);
  b.u10 = Bin(v, P2::U10, invL, invW);
  b.u1B = Bin(v, P2::U1B, invL, invW);
  b.u1D = Bin(v, P2::U1D, invL, invW);
  b.n0 = std::max(Bin(v, P2::N0, invL, invW), 0.0);
  b.nB = Bin(v, P2::NB, invL, invW);
  b.nD = Bin(v, P2::ND, invL, invW);
  b.vof0 = Bin(v, P2::VOF0, invL, invW);
  b.vofB = Bin(v, P2::VOFB, invL, invW);
  b.vofD = Bin(v, P2::VOFD, invL, invW);
  b.ai0 = Bin(v, P2::AI0, invL, invW);
  b.aiB = Bin(v, P2::AIB, invL, invW);
  b.bi0 = Bin(v, P2::BI0, invL, invW);
  b.biB = Bin(v, P2::BIB, invL, invW);
  b.vghigh = Bin(v, P2::VGHIGH, invL, invW);
  b.vglow = Bin(v, P2::VGLOW, invL, invW);
  const double ratio = v[P2::TOX] * m.weff / m.leff;
  for (double* beta : {&b.beta0, &b.beta0B, &b.betas0, &b.betasB, &b.beta30, &b.beta3B, &b.beta3G,
                       &b.beta40, &b.beta4B, &b.beta4G})
    *beta *= ratio;
  b.sqrtPhi = SqrtWithTempWarning(&model, b.phi, v[Bsim2Temperature] + kZeroCelsius);
  b.phis3 = b.sqrtPhi * b.phi;
  b.coxWL = m.leff * m.weff * v[P2::TOX] * 1e4;
  b.oneThirdCoxWL = b.coxWL / 3.0;
  b.twoThirdsCoxWL = 2.0 * b.oneThirdCoxWL;
  const double vdd = v[P2::VDD];
  b.arg = b.betasB - b.beta0B - vdd * (b.beta3B - vdd * b.beta4B);
  m.tVto = m.von = b.phi + b.k1 * b.sqrtPhi - b.k2 * b.phi + b.vfb;
}

}  // namespace

int Bsim12ModelTemperature(double) {
  for (int row : kModelRows)
    for (auto& model : gModelLists[row]) PrepareModel(*model);
  // The instance geometry: W and L from the part, else the model, else the
  // options; the junction areas likewise.
  const SimOption& o = gSimOptions;
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    if (!IsBsim12(m)) continue;
    const double* v = m->model->values.data();
    m->W = FirstNonZero3(m->wGiven ? m->W : 0.0, v[P::W], o.DEFW);
    m->L = FirstNonZero3(m->lGiven ? m->L : 0.0, v[P::L], o.DEFL);
    m->AD = FirstNonZero2(m->AD, o.DEFAD);
    m->AS = FirstNonZero2(m->AS, o.DEFAS);
    if (m->NRD < 0.0) m->NRD = 1.0;
    if (m->NRS < 0.0) m->NRS = 1.0;
  }
  return 0;
}

int Bsim12DeviceTemperature(double T) {
  std::unordered_map<const ModelRecord*, ModelJunctions> junctions;
  // Level 4 first, then level 5; a failed instance ends the pass.
  for (int level : {4, 5})
    for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
      auto* mos = static_cast<MosfetRecord*>(r);
      if (mos->level != level) continue;
      auto& m = *static_cast<Bsim12Record*>(mos);
      ModelRecord& model = *m.model;
      const double* v = model.values.data();
      auto found = junctions.find(&model);
      if (found == junctions.end()) found = junctions.emplace(&model, ModelAtTemperature(model, T)).first;
      const ModelJunctions& j = found->second;
      const double k = m.multiplier;
      bsim::ScaleAndSeriesConductances(m, v[P::RD], v[P::RS], v[P::RG], v[P::RB], v[P::RSH], v[P::RDS]);
      // DL and DW (um) are the whole shortening and narrowing of a channel,
      // as the cards of these models are extracted.
      m.weff = m.W - k * v[P::DW] * 1e-6;
      m.leff = m.L - v[P::DL] * 1e-6;
      m.vt = v[P::N] * j.vt;
      SetJunctionValues(m, v[P::JS], v[P::JSSW], v[P::IS], v[P::CBD], v[P::CBS], j.cj, j.cjsw, j.vt);
      m.cgsOverlap = v[P::CGSO] * m.weff;
      m.cgdOverlap = v[P::CGDO] * m.weff;
      m.cgbOverlap = v[P::CGBO] * m.leff;
      if (int e = bsim::CheckEffectiveGeometry(m, m.weff, m.leff)) {
        gRunValues.runFailed = 1;
        return e;
      }
      if (level == 4) SizeBsim1(m, model);
      else SizeBsim2(m, model);
      // An AC run linearises the operating point as the run before it left it.
      if (!gRunValues.keepOperatingPoint) m.mode = 1.0;
    }
  return 0;
}

}  // namespace kv
