// Preparation of the MOSFET levels 1-3 before a run: the process parameters
// derived from the physical ones (oxide capacitance, transconductance,
// surface potential, body effect, threshold), the units the loads use, the
// instances' geometry and terminal resistances, and the temperature laws of
// the channel and the bulk junctions.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "devices/bsim_common.h"
#include "devices/mosfet.h"
#include "devices/temperature.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

constexpr int kMosModelRows[] = {ModelNMOS, ModelPMOS};

constexpr double kEpsOx = 3.45314379969e-11;            // F/m
constexpr double kTwoEpsSi = 2.0718862798139998e-10;    // F/m
constexpr double kEpsSiPerCm3 = 1.0359431399069999e-4;  // epsSi x 1e6, doping in cm^-3
constexpr double kIntrinsicDensity = 1.45e16;           // m^-3
constexpr double kHalfPiEpsSi = 1.627255678934287e-10;  // narrow-width factor of LEVEL 3
constexpr double kEtaScale = 8.15e-22;                  // static feedback of LEVEL 3
// 1.1150877 / (2 k x 300.15): the band gap at the reference temperature.
constexpr double kGapAtReference = 1.3454442398941469e20;
constexpr double kReferenceKelvin = 300.15;

constexpr int kMsgLevel = 14077;        // "%ELEVEL must be 1,2,3"
constexpr int kMsgNsubTooLow = 13661;   // "%ENSUB must be >= NI in MOSFET model."
constexpr int kMsgToxNotPositive = 13662;  // "%ETOX must be > 0.0 in the MOSFET model."

double BandGap(double kelvin) { return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0); }

// A model that cannot be evaluated: reported, repaired as the caller says,
// and the run does not start.
int ModelFault(const ModelRecord& model, int id) {
  ReportTableMessage(id, model.partName);
  gRunValues.runFailed = 1;
  return kMsgAlreadyReported;
}

// Derives the process parameters that were not given; 0 or 15055.
int ProcessMosModel(ModelRecord& model) {
  double* v = model.values.data();
  int result = 0;
  // The process parameters describe the device where it was measured: the
  // temperature laws take its threshold from there to the operating point.
  if (IsUnset(v[MOSModel::T_MEASURED])) v[MOSModel::T_MEASURED] = gSimOptions.TNOM;
  const double tk = v[MOSModel::T_MEASURED] + kZeroCelsius;
  const double egfet = BandGap(tk);
  const double type = v[MosType];
  const bool nsubGiven = !IsUnset(v[MOSModel::NSUB]);
  const double nsub = nsubGiven ? v[MOSModel::NSUB] * 1e6 : 0.0;
  if (v[MOSModel::TOX] == 0.0) v[MOSModel::TOX] = kUnsetValue;
  if (IsUnset(v[MOSModel::LEVEL]) || v[MOSModel::LEVEL] == 0.0) v[MOSModel::LEVEL] = 1.0;
  v[MOSModel::LEVEL] = std::trunc(v[MOSModel::LEVEL]);
  // Only these levels have equations; any other value would run none.
  if (v[MOSModel::LEVEL] < 1.0 || v[MOSModel::LEVEL] > 3.0) return ModelFault(model, kMsgLevel);
  const int level = static_cast<int>(v[MOSModel::LEVEL]);
  v[MosDepletionFactor] = 0.0;
  if (IsUnset(v[MOSModel::TOX]) && level > 1) v[MOSModel::TOX] = 1e-7;
  if (!IsUnset(v[MOSModel::TOX])) {
    if (v[MOSModel::TOX] <= 0.0) {
      v[MOSModel::TOX] = 1.0;
      result = ModelFault(model, kMsgToxNotPositive);
    }
    const double cox = kEpsOx / v[MOSModel::TOX];
    if (IsUnset(v[MOSModel::KP])) {
      if (IsUnset(v[MOSModel::UO])) v[MOSModel::UO] = 600.0;
      v[MOSModel::KP] = v[MOSModel::UO] * cox * 1e-4;
    }
    if (nsubGiven && nsub > kIntrinsicDensity) {
      if (IsUnset(v[MOSModel::PHI])) {
        const double vtm = ThermalVoltageAt(v[MOSModel::T_MEASURED]);
        v[MOSModel::PHI] = std::max(2.0 * vtm * std::log(nsub / kIntrinsicDensity), 0.1);
      }
      if (IsUnset(v[MOSModel::TPG])) v[MOSModel::TPG] = 1.0;
      // Work-function difference of the gate (TPG: 0 aluminium, +1 the
      // opposite type of the substrate, -1 the same type) and the substrate.
      const double wkfng =
          v[MOSModel::TPG] == 0.0 ? 3.2 : 3.25 + 0.5 * egfet - v[MOSModel::TPG] * type * 0.5 * egfet;
      const double wkfngs = wkfng - (3.25 + 0.5 * egfet + type * 0.5 * v[MOSModel::PHI]);
      if (IsUnset(v[MOSModel::GAMMA])) v[MOSModel::GAMMA] = std::sqrt(kElectronCharge * nsub * kTwoEpsSi) / cox;
      const double sqrtPhi = SqrtWithTempWarning(&model, v[MOSModel::PHI], tk);
      double vfb;
      if (IsUnset(v[MOSModel::VTO])) {
        if (IsUnset(v[MOSModel::NSS])) v[MOSModel::NSS] = 0.0;
        vfb = wkfngs - v[MOSModel::NSS] * 1e4 * kElectronCharge / cox;
        v[MOSModel::VTO] = vfb + type * (v[MOSModel::GAMMA] * sqrtPhi + v[MOSModel::PHI]);
      } else {
        vfb = v[MOSModel::VTO] - type * (v[MOSModel::GAMMA] * sqrtPhi + v[MOSModel::PHI]);
      }
      v[MosVbi] = vfb;
      v[MosDepletionFactor] = std::sqrt(kTwoEpsSi / (kElectronCharge * nsub));
    } else if (nsubGiven && v[MOSModel::NSUB] != 0.0) {
      v[MOSModel::NSUB] = 0.0;
      result = ModelFault(model, kMsgNsubTooLow);
    }
  }
  if (level == 3) {
    if (IsUnset(v[MOSModel::KAPPA]) || v[MOSModel::KAPPA] == 0.0) v[MOSModel::KAPPA] = 0.2;
    v[MOSModel::LAMBDA] = v[MOSModel::UCRIT] = v[MOSModel::UEXP] = 0.0;
  }
  constexpr std::pair<int, double> kDefaults[] = {
      {MOSModel::GAMMA, 0.0}, {MOSModel::TOX, 0.0}, {MOSModel::KP, 2e-5}, {MOSModel::VTO, 0.0},
      {MOSModel::PHI, 0.6},   {MOSModel::UO, 600.0}, {MOSModel::NSUB, 0.0}, {MOSModel::TPG, 1.0}};
  for (const auto& [slot, value] : kDefaults)
    if (IsUnset(v[slot])) v[slot] = value;
  return result;
}

void PrepareMosModel(ModelRecord& model) {
  double* v = model.values.data();
  v[MOSModel::AF] = std::max(v[MOSModel::AF], 0.1);
  v[MOSModel::FC] = std::min(v[MOSModel::FC], 0.95);
  // The bottom junction's capacitance per area from the doping (cm^-3 here).
  if (v[MOSModel::NSUB] > 0.0 && v[MOSModel::CBS] <= 0.0 && v[MOSModel::CJ] <= 0.0)
    v[MOSModel::CJ] = std::sqrt(kElectronCharge * v[MOSModel::NSUB] * kEpsSiPerCm3 / (2.0 * v[MOSModel::PB]));
  if (v[MOSModel::LEVEL] != 2.0) v[MOSModel::XQC] = 1.0;
}

void FinishMosModel(ModelRecord& model) {
  double* v = model.values.data();
  for (int slot : {MOSModel::RDS, MOSModel::RG, MOSModel::RD, MOSModel::RS, MOSModel::RB, MOSModel::RSH}) InvertResistanceParam(slot, v);
  if (v[MOSModel::NEFF] == 0.0) v[MOSModel::NEFF] = 1.0;
  v[MOSModel::NSUB] *= 1e6;
  v[MOSModel::NSS] *= 1e4;
  v[MOSModel::NFS] *= 1e4;
  if (v[MOSModel::TOX] != 0.0) v[MOSModel::TOX] = kEpsOx / v[MOSModel::TOX];
  const double cox = v[MOSModel::TOX];
  v[MOSModel::UO] *= 1e-4;
  const int level = static_cast<int>(v[MOSModel::LEVEL]);
  if (level == 2 && (IsUnset(v[MOSModel::UCRIT]) || v[MOSModel::UCRIT] == 0.0)) v[MOSModel::UCRIT] = 10000.0;
  if (level == 3) {
    v[MOSModel::DELTA] = v[MOSModel::DELTA] * kHalfPiEpsSi / cox;
    v[MOSModel::UTRA] = v[MOSModel::KAPPA];
    v[MOSModel::UCRIT] = v[MOSModel::THETA];
    v[MOSModel::UEXP] = v[MOSModel::ETA] * kEtaScale / cox;
    if (v[MOSModel::NSUB] > 0.0) v[MOSModel::LAMBDA] = kTwoEpsSi / (kElectronCharge * v[MOSModel::NSUB]);
  } else {
    // The critical field as the gate overdrive at which mobility starts to
    // fall (V/cm to V).
    v[MOSModel::UCRIT] *= 100.0;
    if (cox != 0.0) v[MOSModel::UCRIT] *= kEpsSiPerCm3 * 1e-6 / cox;
  }
  // FC stays a coefficient for the instances' corner at their temperature;
  // its slot holds the corner at the measurement temperature.
  v[MosFcCoefficient] = v[MOSModel::FC];
  v[MOSModel::FC] = v[MOSModel::PB] * v[MOSModel::FC];
  if (v[MOSModel::FC] >= 1.0) v[MOSModel::FC] = 0.999;
  v[MosVbi] = v[MOSModel::VTO] - v[MosType] * v[MOSModel::GAMMA] * SqrtWithTempWarning(&model, v[MOSModel::PHI], 0.0);
  if (v[MOSModel::IS] <= 0.0) v[MOSModel::IS] = 1e-14;
}

bool IsChannelLevel(const MosfetRecord* m) {
  return m->model && (m->model->type == ModelNMOS || m->model->type == ModelPMOS);
}

// The instance's drawn geometry from its part, and for levels 1-3 the
// defaults of the model and the options.
void RestoreGeometry(MosfetRecord* m) {
  m->L = m->partL, m->lGiven = m->partLGiven;
  m->W = m->partW, m->wGiven = m->partWGiven;
  m->AD = m->partAD, m->AS = m->partAS, m->PD = m->partPD, m->PS = m->partPS;
  if (!IsChannelLevel(m)) return;
  const double* v = m->model->values.data();
  const SimOption& o = gSimOptions;
  m->W = FirstNonZero3(m->wGiven ? m->W : 0.0, v[MOSModel::W], o.DEFW);
  m->L = FirstNonZero3(m->lGiven ? m->L : 0.0, v[MOSModel::L], o.DEFL);
  m->AD = FirstNonZero2(m->AD, o.DEFAD);
  m->AS = FirstNonZero2(m->AS, o.DEFAS);
  if (m->NRD < 0.0) m->NRD = 1.0;
  if (m->NRS < 0.0) m->NRS = 1.0;
}

void UpdateMosResistances() {
  const double maxG = gEngine.MaxConductance;
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    if (!IsChannelLevel(m)) continue;
    double* v = m->model->values.data();
    for (int slot : {MOSModel::RD, MOSModel::RS, MOSModel::RG, MOSModel::RB, MOSModel::RDS})
      if (v[slot] != 0.0) v[slot] = std::min(v[slot], maxG);
    bsim::ScaleAndSeriesConductances(*m, v[MOSModel::RD], v[MOSModel::RS], v[MOSModel::RG], v[MOSModel::RB],
                                     v[MOSModel::RSH], v[MOSModel::RDS]);
  }
}

// What the temperature laws give one model: its channel and junction values
// at the operating temperature.
struct ModelAtTemperature {
  double vt = 0.0;          // kT/q
  double tPhi = 0.0, tVbi = 0.0, tVto = 0.0;
  double cj = 0.0, cjsw = 0.0;  // bottom and sidewall capacitance per area and length
};

ModelAtTemperature MosModelTemperature(ModelRecord& model, double T) {
  double* v = model.values.data();
  ModelAtTemperature out;
  const double tOp = ModelTemperature(&model, MOSModel::T_MEASURED, T);
  v[MosTemperature] = tOp;
  const JunctionLaws laws = JunctionLawsAt(v[MOSModel::T_MEASURED], tOp);
  const double tt = laws.tt, tn = laws.tn;
  const double fact1 = laws.fact1, fact2 = laws.fact2, pbfact1 = laws.pbfact1, pbfact = laws.pbfact;
  const double egfet1 = laws.egfet1, egfet = laws.egfet;
  out.vt = laws.vt;
  v[MosVt] = out.vt;
  // Mobility falls as T^-1.5.
  const double ratio4 = std::pow(tt / tn, 1.5);
  v[MOSModel::KP] /= ratio4;
  v[MOSModel::UO] /= ratio4;
  const double type = v[MosType], gamma = v[MOSModel::GAMMA], phi = v[MOSModel::PHI];
  out.tPhi = fact2 * (phi - pbfact1) / fact1 + pbfact;
  out.tVbi = v[MOSModel::VTO] - type * gamma * SqrtWithTempWarning(&model, phi, tt) +
             0.5 * (egfet1 - egfet) + type * 0.5 * (out.tPhi - phi);
  out.tVto = out.tVbi + type * gamma * SqrtWithTempWarning(&model, out.tPhi, tt);
  // Every saturation current, the perimeter's too, follows the band gap.
  v[MOSModel::IS] *= laws.saturation;
  v[MOSModel::JS] *= laws.saturation;
  v[MOSModel::JSSW] *= laws.saturation;
  const double bottom = AdjustJunction(v[MOSModel::PB], v[MOSModel::MJ], laws);
  v[MOSModel::CBD] *= bottom;
  v[MOSModel::CBS] *= bottom;
  out.cj = v[MOSModel::CJ] * bottom;
  const double side = AdjustJunction(v[MOSModel::PBSW], v[MOSModel::MJSW], laws);
  out.cjsw = v[MOSModel::CJSW] * side;
  return out;
}

// The bulk-charge polynomial of one junction beyond the corner: value and
// slope continue the depletion charge there.
void JunctionPolynomial(double czb, double czbsw, double fc, double pb, double mj, double mjsw,
                        double corner, double& f2, double& f3, double& f4) {
  const double arg = 1.0 - fc;
  const double sarg = std::exp(std::clamp(-mj * std::log(arg), -350.0, 350.0));
  const double sargsw = std::exp(std::clamp(-mjsw * std::log(arg), -350.0, 350.0));
  f2 = czb * (1.0 - fc * (1.0 + mj)) * sarg / arg + czbsw * (1.0 - fc * (1.0 + mjsw)) * sargsw / arg;
  f3 = czb * mj * sarg / arg / pb + czbsw * mjsw * sargsw / arg / pb;
  f4 = czb * pb * (1.0 - arg * sarg) / (1.0 - mj) + czbsw * pb * (1.0 - arg * sargsw) / (1.0 - mjsw) -
       f3 / 2.0 * corner * corner - corner * f2;
}

void MosInstanceTemperature(MosfetRecord* m, const ModelAtTemperature& t) {
  const double* v = m->model->values.data();
  MosfetSizeParams& p = m->sizeParams;
  m->level = static_cast<int>(v[MOSModel::LEVEL]);
  m->vt = v[MOSModel::N] * t.vt;
  p.tPhi = t.tPhi;
  p.tVbi = t.tVbi;
  m->tVto = t.tVto;
  const double pb = v[MOSModel::PB], fc = v[MosFcCoefficient];
  p.tDepCap = pb * fc;
  SetJunctionValues(*m, v[MOSModel::JS], v[MOSModel::JSSW], v[MOSModel::IS], v[MOSModel::CBD],
                    v[MOSModel::CBS], t.cj, t.cjsw, t.vt);
  JunctionPolynomial(m->czbd, m->czbdsw, fc, pb, v[MOSModel::MJ], v[MOSModel::MJSW], p.tDepCap, p.f2d, p.f3d,
                     p.f4d);
  JunctionPolynomial(m->czbs, m->czbssw, fc, pb, v[MOSModel::MJ], v[MOSModel::MJSW], p.tDepCap, p.f2s, p.f3s,
                     p.f4s);
  const double bottom = pb / (1.0 - v[MOSModel::MJ]), side = pb / (1.0 - v[MOSModel::MJSW]);
  p.bottomChargeD = m->czbd * bottom, p.sideChargeD = m->czbdsw * side;
  p.bottomChargeS = m->czbs * bottom, p.sideChargeS = m->czbssw * side;
  p.chargelessJunction =
      (m->czbd == 0.0 && m->czbdsw == 0.0) || (m->czbs == 0.0 && m->czbssw == 0.0);
  m->weff = m->W - 2.0 * m->multiplier * v[MOSModel::WD];
  m->leff = m->L - 2.0 * v[MOSModel::LD];
  m->cgsOverlap = m->weff * v[MOSModel::CGSO];
  m->cgdOverlap = m->weff * v[MOSModel::CGDO];
  // The gate-bulk overlap runs along the channel's length, once for each
  // of the M devices in parallel.
  m->cgbOverlap = v[MOSModel::CGBO] * m->leff * m->multiplier;
  p.oxideCap = v[MOSModel::TOX] * m->leff * m->weff;
  p.beta = v[MOSModel::KP] * m->weff / m->leff;
  // An AC run linearises the operating point as the run before it left it.
  if (!gRunValues.keepOperatingPoint) m->mode = 1.0;
  if (gRunValues.currentAnalysis != 1)
    p.capgsHalf = p.capgsHalfPrev = p.capgdHalf = p.capgdHalfPrev = p.capgbHalf =
        p.capgbHalfPrev = 1e-12;
}

}  // namespace

JunctionLaws JunctionLawsAt(double tMeasured, double tOp) {
  JunctionLaws t;
  t.tt = tOp + kZeroCelsius, t.tn = tMeasured + kZeroCelsius;
  t.fact1 = t.tn / kReferenceKelvin, t.fact2 = t.tt / kReferenceKelvin;
  const double vtnom = ThermalVoltageAt(tMeasured);
  t.vt = ThermalVoltageAt(tOp);
  t.egfet1 = BandGap(t.tn), t.egfet = BandGap(t.tt);
  t.pbfact1 = -2.0 * vtnom *
              (1.5 * std::log(t.fact1) +
               kElectronCharge * (kGapAtReference - t.egfet1 / (2.0 * kBoltzmann * t.tn)));
  t.pbfact = -2.0 * t.vt *
             (1.5 * std::log(t.fact2) +
              kElectronCharge * (kGapAtReference - t.egfet / (2.0 * kBoltzmann * t.tt)));
  t.saturation = std::exp(std::clamp(t.egfet1 / vtnom - t.egfet / t.vt, -350.0, 350.0));
  return t;
}

double AdjustJunction(double& potential, double grading, const JunctionLaws& t) {
  const double pbo = (potential - t.pbfact1) / t.fact1;
  const double gmaold = (potential - pbo) / pbo;
  const double before = 1.0 + grading * (4e-4 * (t.tn - kReferenceKelvin) - gmaold);
  potential = t.fact2 * pbo + t.pbfact;
  const double gmanew = (potential - pbo) / pbo;
  const double after = 1.0 + grading * (4e-4 * (t.tt - kReferenceKelvin) - gmanew);
  return after / before;
}

void SetJunctionValues(MosfetRecord& m, double js, double jssw, double is, double cbd, double cbs,
                       double cj, double cjsw, double vt) {
  const bool areaCurrents = js != 0.0 && m.AD != 0.0 && m.AS != 0.0;
  if (areaCurrents) {
    m.drainVcrit = CriticalVoltage(vt, m.AD * js);
    m.sourceVcrit = CriticalVoltage(vt, m.AS * js);
    m.drainSatCur = m.AD * js;
    m.sourceSatCur = m.AS * js;
    if (jssw != 0.0) {
      m.drainSatCur += jssw * m.PD;
      m.sourceSatCur += jssw * m.PS;
    }
  } else {
    // Values given per device are each of the M devices' own, as the areas
    // (already M times the part's) make them.
    const double total = is * m.multiplier;
    m.drainVcrit = m.sourceVcrit = CriticalVoltage(vt, total);
    m.drainSatCur = m.sourceSatCur = total;
  }
  m.czbd = cbd != 0.0 ? cbd * m.multiplier : cj * m.AD;
  m.czbs = cbs != 0.0 ? cbs * m.multiplier : cj * m.AS;
  m.czbdsw = cjsw * m.PD;
  m.czbssw = cjsw * m.PS;
}

double SqrtWithTempWarning(const ModelRecord* model, double x, double kelvin) {
  if (x > 0.0) return std::sqrt(x);
  if (x < 0.0 && model && gNegativePotentialHook)
    gNegativePotentialHook(*model, kelvin - kZeroCelsius);
  return 0.001;
}

int MosfetModelTemperature(double) {
  // A failed row stops the preparation before the next row.
  for (int row : kMosModelRows) {
    int result = 0;
    for (auto& model : gModelLists[row])
      if (int e = ProcessMosModel(*model)) result = e;
    if (result) return result;
  }
  for (int row : kMosModelRows)
    for (auto& model : gModelLists[row]) {
      PrepareMosModel(*model);
      FinishMosModel(*model);
    }
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next)
    RestoreGeometry(static_cast<MosfetRecord*>(r));
  return 0;
}

int MosfetDeviceTemperature(double T) {
  UpdateMosResistances();
  std::unordered_map<const ModelRecord*, ModelAtTemperature> models;
  for (int row : kMosModelRows)
    for (auto& model : gModelLists[row]) models[model.get()] = MosModelTemperature(*model, T);
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    auto* m = static_cast<MosfetRecord*>(r);
    const auto found = models.find(m->model);
    if (found == models.end()) continue;
    MosInstanceTemperature(m, found->second);
    // A channel narrowed or shortened away (W <= 2 WD, L <= 2 LD) would
    // conduct against its voltage and deliver power.
    if (int e = bsim::CheckEffectiveGeometry(*m, m->weff, m->leff)) {
      gRunValues.runFailed = 1;
      return e;
    }
  }
  return 0;
}

}  // namespace kv
