#include "devices/opamp.h"

#include <cmath>
#include <numbers>

#include "core/c_locale.h"
#include "devices/passive_common.h"
#include "devices/semiconductor.h"
#include "engine/ac_solution.h"
#include "engine/device_family.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/poly_source.h"
#include "generated/model_slots.h"

namespace kv {

OpampLevel OpampLevelOf(const ModelRecord* model) {
  return static_cast<OpampLevel>(static_cast<int>(model->values[OPAModel::LEVEL]));
}

namespace {

void SetValue(PassiveDevice* d, double v) { d->nominalValue = d->value = v; }

}  // namespace

int ComputeOpampModel(const ModelRecord* model, OpampMacroValues* out, double celsius, double inputIs,
                      double gmin, std::string* quiescentText) {
  constexpr double kPi = std::numbers::pi, kDegree = kPi / 180.0;
  const double* v = model->values.data();
  const auto type = static_cast<OpampInputType>(static_cast<int>(v[OPAModel::TYPE]));
  const double vt = ThermalVoltageAt(celsius);
  const double c = v[OPAModel::C], gbw = v[OPAModel::GBW];
  const double srp = std::abs(v[OPAModel::SRP]), srn = std::abs(v[OPAModel::SRN]);
  const double ibias = std::abs(v[OPAModel::IBIAS]), ioff = std::abs(v[OPAModel::IOFF]);
  OpampMacroValues& m = *out;
  m = OpampMacroValues{};
  m.rc1 = m.rc2 = 1.0 / (2.0 * kPi * gbw * c);
  m.ga = 1.0 / m.rc1;
  m.c1 = 0.5 * c * std::tan((90.0 - v[OPAModel::PM]) * kDegree);
  m.c2 = c;
  m.r2 = 100000.0;
  m.ro1 = v[OPAModel::ROUTAC];
  if (ibias <= ioff / 2.0) return kMsgOpampBias;
  // The emitter capacitor makes the two slew rates differ: the pair's
  // collector current charges C at one rate, C + CE at the other.
  auto emitterCap = [&](double tail, double slew) {
    const double ce = tail / slew - c;
    return ce == 0.0 ? 1e-19 : ce;
  };
  if (type == OpampInputType::Npn || type == OpampInputType::Pnp) {
    const bool npn = type == OpampInputType::Npn;
    const double ic = c * (npn ? srp : srn) / 2.0;
    m.ce = emitterCap(2.0 * ic, npn ? srn : srp);
    if (m.ce < 0.0) return npn ? kMsgOpampNpnSlew : kMsgOpampPnpSlew;
    m.beta1 = ic / (ibias + ioff / 2.0);
    m.beta2 = ic / (ibias - ioff / 2.0);
    m.tailCurrent = ic * ((m.beta1 + 1.0) / m.beta1 + (m.beta2 + 1.0) / m.beta2);
    // The emitter resistors take what the pair's own transresistance vt/IC
    // leaves of RC1; none left means the slew rate is too low for GBW.
    const double reTotal = m.rc1 - vt / ic;
    if (reTotal <= 0.0) return npn ? kMsgOpampSrpLow : kMsgOpampSrnLow;
    m.re1 = m.re2 = reTotal * (m.beta1 + m.beta2) / (m.beta1 + m.beta2 + 2.0);
  } else if (type == OpampInputType::Jfet) {
    m.tailCurrent = srn * c;
    m.ce = emitterCap(m.tailCurrent, srp);
    if (m.ce < 0.0) return kMsgOpampPnpSlew;
    m.re1 = m.re2 = 1.0;
    m.beta1 = m.beta2 = m.ga * m.ga * 0.5 / m.tailCurrent;
  }
  if (m.tailCurrent != 0.0) m.ree = 200.0 / m.tailCurrent;
  const double vee = v[OPAModel::VEE], vcc = v[OPAModel::VCC];
  const double quiescent = (std::abs(vee) + std::abs(vcc)) * std::abs(m.tailCurrent);
  int result = 0;
  if (v[OPAModel::PD] > quiescent) {
    m.rp = (vcc - vee) * (vcc - vee) / (v[OPAModel::PD] - quiescent);
  } else {
    m.rp = 1.0 / gmin;
    char text[40];
    FormatC(text, sizeof text, "%g", quiescent);
    if (quiescentText) *quiescentText = text;
    result = kMsgOpampPower;
  }
  if (v[OPAModel::ROUTAC] >= v[OPAModel::ROUTDC]) return kMsgOpampZout;
  m.ro2 = v[OPAModel::ROUTDC] - v[OPAModel::ROUTAC];
  m.gcm = 1.0 / (m.rc1 * v[OPAModel::CMRR]);
  const double gb = m.rc1 * v[OPAModel::A] / m.ro2;
  m.f1[0] = gb;
  m.f1[1] = -gb;
  m.f1[2] = gb;
  m.f1[3] = gb;
  m.f1[4] = -gb;
  m.vlp = m.vln = 1000.0 * v[OPAModel::IOSC];
  m.vc = vcc - v[OPAModel::VPS];
  m.ve = v[OPAModel::VNS] - vee;
  if (vee > v[OPAModel::VNS]) return kMsgOpampVee;
  if (vcc < v[OPAModel::VPS]) return kMsgOpampVcc;
  if (type == OpampInputType::Npn || type == OpampInputType::Pnp)
    m.isInput2 = inputIs * (1.0 + v[OPAModel::VOFF] / vt);
  if (type == OpampInputType::Pnp || type == OpampInputType::Jfet) m.tailCurrent = -m.tailCurrent;
  return result;
}

int ApplyOpampMacromodel(OpampRecord* op, double celsius, double gmin, bool intoOwnValues,
                         std::string* quiescentText) {
  OpampMacroElements& e = op->macro;
  auto* opa = const_cast<ModelRecord*>(op->model);
  const double* v = opa->values.data();
  const auto type = static_cast<OpampInputType>(static_cast<int>(v[OPAModel::TYPE]));
  const bool jfet = type == OpampInputType::Jfet;
  const double inputIs = jfet ? 0.0 : e.input1Model->values[BJTModel::IS];
  OpampMacroValues m;
  const int result = ComputeOpampModel(opa, &m, celsius, inputIs, gmin, quiescentText);
  if (result) return result;
  if (IsUnset(opa->values[OPAModel::T_MEASURED])) opa->values[OPAModel::T_MEASURED] = gSimOptions.TNOM;
  e.tail->dcValue = e.tail->value = m.tailCurrent;
  e.vc->dcValue = e.vc->value = m.vc;
  e.ve->dcValue = e.ve->value = m.ve;
  e.vlp->dcValue = e.vlp->value = std::abs(m.vlp);
  e.vln->dcValue = e.vln->value = std::abs(m.vln);
  for (int i = 0; i < 5; ++i) e.f1->coefficients[size_t(i) + 2] = m.f1[i];
  e.gcm->coefficients[2] = m.gcm;
  e.ga->coefficients[2] = m.ga;
  const std::pair<PassiveDevice*, double> passives[] = {
      {e.c1, m.c1},   {e.ce, m.ce},   {e.c2, m.c2},   {e.rc1, m.rc1}, {e.rc2, m.rc2},      {e.re1, m.re1},
      {e.re2, m.re2}, {e.re, m.ree},  {e.rp, m.rp},   {e.r2, m.r2},   {e.ro2, m.ro2},      {e.routac, m.ro1}};
  for (const auto& [device, value] : passives) SetValue(device, value);
  // The models' values: the working copy, and the entered one that every
  // run starts from when asked.
  auto set = [&](ModelRecord* model, int slot, double value) {
    model->values[size_t(slot)] = value;
    if (intoOwnValues) model->ownValues[size_t(slot)] = value;
  };
  auto temperatures = [&](ModelRecord* model, int tMeasured) {
    for (int i = 0; i < 4; ++i) set(model, tMeasured + i, v[OPAModel::T_MEASURED + i]);
  };
  temperatures(e.diodeModel, DModel::T_MEASURED);
  if (jfet) {
    const double ibias = v[OPAModel::IBIAS], ioff = v[OPAModel::IOFF];
    set(e.input1Model, JFETModel::BETA, m.beta1);
    set(e.input2Model, JFETModel::BETA, m.beta1);
    // The offset voltage shifts the second device's threshold from the
    // first's (both made with the default).
    set(e.input2Model, JFETModel::VTO, e.input1Model->ownValues[JFETModel::VTO] + v[OPAModel::VOFF]);
    set(e.input1Model, JFETModel::IS, (ioff / 2.0 + ibias) / 2.0);
    set(e.input2Model, JFETModel::IS, (ibias - ioff / 2.0) / 2.0);
    temperatures(e.input1Model, JFETModel::T_MEASURED);
    temperatures(e.input2Model, JFETModel::T_MEASURED);
  } else {
    set(e.input1Model, BJTModel::BF, m.beta1);
    set(e.input2Model, BJTModel::BF, m.beta2);
    set(e.input2Model, BJTModel::IS, m.isInput2);
    temperatures(e.input2Model, BJTModel::T_MEASURED);
  }
  return 0;
}

int UpdateOpampDevice(OpampRecord* op) {
  const double* v = op->model->values.data();
  const double a = v[OPAModel::A], rt = v[OPAModel::ROUTAC] + v[OPAModel::ROUTDC];
  if (op->level == OpampLevel::Transconductance) {
    op->transconductance = a / rt;
    SetValue(op->rout, rt);
    return 0;
  }
  if (op->level != OpampLevel::TwoPole) return 0;
  // The dominant pole puts the unity-gain crossing at GBW; the second pole
  // is placed where the loop phase leaves the margin PM at GBW.
  constexpr double kPi = std::numbers::pi;
  const double gbw = v[OPAModel::GBW];
  const double f1 = gbw / a;
  const double f2 = gbw / std::tan(kPi - std::atan(gbw / f1) - v[OPAModel::PM] * kPi / 180.0);
  const double cap1 = 1.0 / (2.0 * kPi * f1 * rt), cap2 = 1.0 / (2.0 * kPi * f2 * rt);
  if (!(cap2 > 0.0)) return kMsgOpampC2;
  SetValue(op->c1, cap1);
  SetValue(op->c2, cap2);
  SetValue(op->r1, rt);
  SetValue(op->r2, rt);
  SetValue(op->rout, rt);
  op->transconductance = std::pow(a, 1.0 / 3.0) / rt;
  return 0;
}

namespace {

int SetupOpampMatrix() {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    int e = 0;
    if (op->level == OpampLevel::Transconductance) {
      e = ReserveTransconductanceElements(op->inPos, op->inNeg, op->out, 0);
    } else if (op->level == OpampLevel::TwoPole) {
      if (!e) e = ReserveTransconductanceElements(op->inPos, op->inNeg, op->internal1, 0);
      if (!e) e = ReserveTransconductanceElements(op->internal1, 0, op->internal2, 0);
      if (!e) e = ReserveTransconductanceElements(op->internal2, 0, op->out, 0);
    }
    if (e) return e;
  }
  return 0;
}

// The current g (V(inPos) - V(inNeg)) into the stage's output node, in the
// cells ReserveTransconductanceElements reserved.
void StampStage(double g) {
  StampNextCell(-g);
  StampNextCell(g);
  StampNextCell(g);
  StampNextCell(-g);
}

int LoadOpamps() {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    if (op->level == OpampLevel::Macromodel) {
      // The macromodel's elements load themselves; the opamp only tells
      // whether an output clamp conducts.
      if (op->powerFlags) {
        const bool clamped = std::abs(op->macro.clampHigh->cd) > 1e-6 || std::abs(op->macro.clampLow->cd) > 1e-6;
        op->condition = clamped ? OpampCondition::Saturated : OpampCondition::Linear;
      }
      continue;
    }
    if (op->powerFlags) op->condition = OpampCondition::Linear;
    const double g = op->transconductance;
    if (op->level == OpampLevel::Transconductance) {
      StampStage(g);
    } else if (op->level == OpampLevel::TwoPole) {
      // At the time points of a transient the first stage delivers at most
      // the current that moves the output at the slew rate (C1 / A^(2/3) is
      // the first-stage charge per volt of output). An operating point of any
      // analysis (a DC sweep's points, an AC bias point) has no slew rate.
      double g1 = g;
      if (gEngine.RunPhase == RunPhase::TimePoints) {
        const double* v = op->model->values.data();
        const double x = g * (gEngine.Solution[op->inPos] - gEngine.Solution[op->inNeg]);
        const double t = op->c1->nominalValue / std::pow(v[OPAModel::A], 2.0 / 3.0);
        const double upper = t * v[OPAModel::SRP], lower = -t * v[OPAModel::SRN];
        const double limit = x > upper ? upper : x < lower ? lower : 0.0;
        if (x > upper || x < lower) {
          g1 = 1e-50;
          gEngine.RightHandSide[op->internal1] += limit;
        }
      }
      StampStage(g1);
      StampStage(g);
      StampStage(g);
    }
  }
  return 0;
}

int LoadAcOpamps(int flag) {
  if (flag) return 0;
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    // The stage current flows into its output node.
    const double g = -op->transconductance;
    if (op->level == OpampLevel::Transconductance) {
      StampAcTransconductance(op->inPos, op->inNeg, op->out, 0, g);
    } else if (op->level == OpampLevel::TwoPole) {
      StampAcTransconductance(op->inPos, op->inNeg, op->internal1, 0, g);
      StampAcTransconductance(op->internal1, 0, op->internal2, 0, g);
      StampAcTransconductance(op->internal2, 0, op->out, 0, g);
    }
  }
  return 0;
}

// The opamp messages name the part (and 15050 the quiescent power).
void ReportOpampMessage(int id, const std::string& partName, const std::string& quiescent = {}) {
  char text[300];
  FormatC(text, sizeof text, EngineMessageFormat(id), partName.c_str(), quiescent.c_str());
  ReportEngineMessage(id, text, partName);
}

int OpampTemperature(double) {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    if (int id = UpdateOpampDevice(op)) {
      ReportOpampMessage(id, op->partName);
      return 15055;
    }
  }
  return 0;
}

// Level 3 at the run's temperature: in the model pass, so that the input
// devices' temperature laws (the device pass) start from these values.
int OpampMacromodelTemperature(double T) {
  for (auto* r = DeviceListTable[OpampList].head; r; r = r->next) {
    auto* op = static_cast<OpampRecord*>(r);
    if (op->level != OpampLevel::Macromodel) continue;
    std::string quiescent;
    if (int id = ApplyOpampMacromodel(op, T, gSimOptions.GMIN, false, &quiescent)) {
      ReportOpampMessage(id, op->partName, quiescent);
      return 15055;
    }
  }
  return 0;
}

}  // namespace

extern const DeviceFamily kOpampFamily = {
    .name = "opamps",
    .slot = SlotOpamps,
    .list = OpampList,
    .setup = SetupOpampMatrix,
    .load = LoadOpamps,
    .acLoad = LoadAcOpamps,
    .acLoadPosition = AcOpamps,
    .modelTemperature = OpampMacromodelTemperature,
    .deviceTemperature = OpampTemperature,
};

}  // namespace kv
