#include "analysis/ac_run.h"
#include "core/preferences.h"
#include "engine/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/limits_fields.h"
#include "analysis/run_control.h"
#include "analysis/run_expressions.h"
#include "analysis/run_host.h"
#include "analysis/saved_run.h"
#include "analysis/state_file.h"
#include "core/messages.h"
#include "analysis/transient_run.h"
#include "circuit/analysis_records.h"
#include "core/value_lists.h"
#include "devices/bjt.h"
#include "devices/bsim12.h"
#include "devices/bsim3.h"
#include "devices/diode.h"
#include "devices/function_source.h"
#include "devices/gaasfet.h"
#include "devices/jfet.h"
#include "devices/mosfet.h"
#include "devices/independent_source.h"
#include "devices/resistor.h"
#include "devices/switches.h"
#include "digital/digital_run.h"
#include "engine/ac_solution.h"
#include "engine/analysis_prep.h"
#include "engine/device_lists.h"
#include "engine/engine_modes.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {

constexpr int kMsgTimeStepTooSmall = 13542;
constexpr int kMsgSourceNotFound = 13530;
constexpr int kMsgIllegalNode = 13561;
constexpr int kMsgNoiseWithOthers = 13575;
constexpr int kMsgLogNeedsNonZero = 13577;
constexpr int kMsgBadFrequencyRange = 13578;
constexpr int kMsgReported = 15055, kMsgStopped = 15056;
constexpr uint32_t kNoiseFlag = 0x8000;

constexpr double kBoltzmann = 1.3806226e-23;
constexpr double kTwoQ = 3.2043836e-19;

// The noise sources of one frequency: a current density between two nodes.
struct NoiseSource {
  int a, b;
  double density;  // A per root hertz
};

struct NoiseState {
  std::vector<NoiseSource> sources;
  int outputPos = 0, outputNeg = 0;
  const DeviceRecord* input = nullptr;
};
NoiseState& Noise() {
  static NoiseState s;
  return s;
}

void AddNoiseSource(int a, int b, double density) {
  if (a == b) return;
  Noise().sources.push_back({a < 0 ? 0 : a, b < 0 ? 0 : b, density});
}

void AddFlickerSource(int a, int b, double white, double kf, double magnitude, double f, double af) {
  const double flicker = kf * magnitude / (af == 1.0 ? f : std::pow(f, af));
  AddNoiseSource(a, b, std::sqrt(std::max(0.0, white + flicker)));
}

double Param(const ModelRecord* m, int slot, double otherwise) {
  if (!m || size_t(slot) >= m->values.size() || IsUnset(m->values[size_t(slot)])) return otherwise;
  return m->values[size_t(slot)];
}

// The thermal noise current of a conductance g: sqrt(4 k T g).
void AddThermalSource(int a, int b, double g, double fourKT) {
  AddNoiseSource(a, b, std::sqrt(std::max(0.0, g) * fourKT));
}

// A semiconductor's noise is that of its own temperature: the one its
// model's temperature update worked out (T_ABS, T_REL_GLOBAL, else the
// analysis temperature), in kelvin.
double DeviceKelvin(const ModelRecord* m, int temperatureSlot) {
  return m->values[size_t(temperatureSlot)] + kZeroCelsius;
}

// The thermal noise of a field-effect channel in saturation: 8kT/3 |gm|.
double ChannelThermal(double gm, double T) { return 8.0 * kBoltzmann * T / 3.0 * std::fabs(gm); }

// A field-effect channel between drain and source: its thermal noise and
// a flicker term the family computed.
void AddChannelSource(int d, int s, double thermal, double flicker) {
  AddNoiseSource(d, s, std::sqrt(std::max(0.0, thermal + flicker)));
}

// A MOSFET model's NLEV: the form of its flicker noise, and for NLEV 3 the
// thermal noise below saturation.
enum MosNoiseLevel : int {
  kFlickerByIdOverL2 = 0,
  kFlickerByIdOverWL = 1,
  kFlickerByGm = 2,
  kThermalBySaturation = 3,  // with the flicker noise of NLEV 2
};

// Where each MOSFET level's model keeps its noise parameters, and its
// oxide capacitance per area (F/m^2; 0 for a LEVEL 1 model without TOX).
struct MosNoiseModel {
  int kf, af, nlev, gdsnoi, temperature;
  double cox;
};
MosNoiseModel NoiseModelOf(const MosfetRecord& m) {
  const std::vector<double>& v = m.model->values;
  switch (m.level) {
    case 4:
      return {BSIM1Model::KF, BSIM1Model::AF, BSIM1Model::NLEV, BSIM1Model::GDSNOI, Bsim1Temperature,
              v[BSIM1Model::TOX] * 1e4};  // held in F/cm^2
    case 5:
      return {BSIM2Model::KF, BSIM2Model::AF, BSIM2Model::NLEV, BSIM2Model::GDSNOI, Bsim2Temperature,
              v[BSIM2Model::TOX] * 1e4};
    case 8:
      return {BSIM3NModel::KF, BSIM3NModel::AF, BSIM3NModel::NLEV, BSIM3NModel::GDSNOI, Bsim3Temperature,
              v[Bsim3Cox]};
    default: {
      // The preparation turns TOX into the capacitance (LEVEL 2 and 3
      // default it).
      const size_t tox = size_t(MOSModel::TOX);
      const std::vector<double>& own = m.model->ownValues;
      const bool toxGiven = tox < own.size() && !IsUnset(own[tox]) && own[tox] != 0.0;
      return {MOSModel::KF, MOSModel::AF, MOSModel::NLEV, MOSModel::GDSNOI, MosTemperature,
              toxGiven || m.level > 1 ? v[tox] : 0.0};
    }
  }
}

// Flicker noise density of a MOSFET channel by its model's NLEV (2 when not
// given); 0 without an oxide capacitance or a channel size. A device of
// multiplier M is M devices in parallel: M times the noise of one, which
// carries 1/M of the current and of the transconductance on 1/M of the
// effective width.
double MosfetFlicker(const MosfetRecord& m, const MosNoiseModel& k, int nlev, double f) {
  const double kf = Param(m.model, k.kf, 0.0);
  if (kf == 0.0) return 0.0;
  const double af = Param(m.model, k.af, 1.0), cox = k.cox;
  const double count = m.multiplier > 0.0 ? m.multiplier : 1.0;
  // The channel's current: BSIM3 keeps it apart, the other levels with the
  // drain junction's taken off.
  const double id = std::fabs(m.level == 8 ? m.cd : m.cd + m.cbd) / count, gm = m.gm / count;
  const double lsq = m.leff * m.leff, wl = m.weff / count * m.leff;
  double one = 0.0;
  switch (nlev) {
    case kFlickerByIdOverL2:
      if (cox > 0 && lsq > 0) one = kf * std::pow(id, af) / (cox * lsq * f);
      break;
    case kFlickerByIdOverWL:
      if (cox > 0 && wl > 0) one = kf * std::pow(id, af) / (cox * wl * f);
      break;
    default:
      if (cox > 0 && wl > 0) one = kf * gm * gm / (cox * wl * std::pow(f, af));
      break;
  }
  return count * one;
}

// The channel's thermal noise of NLEV 3, scaled by GDSNOI: the long-channel
// density along the whole channel, 8kT/3 beta (Vgs - Vth) (1 + a + a^2) /
// (1 + a) with a = 1 - Vds/Vdsat below saturation and 0 in it; from
// 8kT/3 gm in saturation it rises to 4kT times the channel's conductance
// at Vds = 0. beta (Vgs - Vth) is the saturation transconductance, gm
// Vdsat / Vds below saturation.
double NlevThreeThermal(const MosfetRecord& m, double T) {
  const double vds = std::fabs(m.vds), vdsat = std::fabs(m.vdsat), gm = std::fabs(m.gm);
  if (vds >= vdsat) return ChannelThermal(gm, T);
  const double a = 1.0 - vds / vdsat;
  const double gsat = vds > 0.0 ? gm * vdsat / vds : std::fabs(m.gds);
  return ChannelThermal(gsat, T) * (1.0 + a + a * a) / (1.0 + a);
}

// A MOSFET of any level: the thermal noise of its four series resistances,
// then its channel's thermal and flicker noise, by NLEV; a BSIM3 device
// without NLEV by its own noise model (NOIMOD). All at the device's
// temperature.
void AddMosfetSources(const MosfetRecord& m, double f) {
  const MosNoiseModel k = NoiseModelOf(m);
  const double T = DeviceKelvin(m.model, k.temperature);
  const double fourKT = 4.0 * kBoltzmann * T;
  AddThermalSource(m.gateNode, m.gatePrimeNode, m.gateConductance, fourKT);
  AddThermalSource(m.drainNode, m.drainPrimeNode, m.drainConductance, fourKT);
  AddThermalSource(m.sourceNode, m.sourcePrimeNode, m.sourceConductance, fourKT);
  AddThermalSource(m.bulkNode, m.bulkPrimeNode, m.bulkConductance, fourKT);
  const double nlev = Param(m.model, k.nlev, kUnsetValue);
  if (m.level == 8 && IsUnset(nlev)) {
    const Bsim3Noise n = Bsim3NoiseDensities(static_cast<const Bsim3Record&>(m), f, T);
    AddNoiseSource(m.drainPrimeNode, m.sourcePrimeNode, std::sqrt(std::max(0.0, n.channelThermal + n.flicker)));
    return;
  }
  const int form = IsUnset(nlev) ? kFlickerByGm : int(nlev);
  const double thermal = form == kThermalBySaturation
                             ? NlevThreeThermal(m, T) * Param(m.model, k.gdsnoi, 1.0)
                             : ChannelThermal(m.gm, T);
  AddChannelSource(m.drainPrimeNode, m.sourcePrimeNode, thermal, MosfetFlicker(m, k, form, f));
}

// The noise current densities of every device at frequency f; 0, or 15055
// after a function source's noise formula failed (reported).
int CollectNoiseSources(double f) {
  Noise().sources.clear();
  const double T = gEngine.AnalysisTemperatureK;
  for (auto* r = DeviceListTable[ResistorList].head; r; r = r->next) {
    auto* d = static_cast<ResistorRecord*>(r);
    const double R = d->resistance;
    // A resistor model may give its own temperature and scale (or switch
    // off) the noise.
    double t = T;
    if (const ModelRecord* m = d->model) {
      if (!IsUnset(Param(m, RESModel::T_ABS, kUnsetValue))) t = Param(m, RESModel::T_ABS, 0.0) + kZeroCelsius;
      else t = T + Param(m, RESModel::T_REL_GLOBAL, 0.0);
    }
    const double factor = d->model ? Param(d->model, RESModel::NM, 1.0) : 1.0;
    if (R > 0 && factor != 0.0) AddNoiseSource(d->nodeA, d->nodeB, std::sqrt(4.0 * kBoltzmann * t / R) * factor);
  }
  // A switch is as noisy as a resistor of its present resistance, at the
  // circuit's temperature.
  for (int list : {SwitchList, VSwitchList, ISwitchList})
    for (auto* r = DeviceListTable[list].head; r; r = r->next) {
      const auto* w = static_cast<const SwitchBase*>(r);
      if (w->resistance > 0.0) AddThermalSource(w->nodeA, w->nodeB, 1.0 / w->resistance, 4.0 * kBoltzmann * T);
    }
  for (auto* r = DeviceListTable[DiodeList].head; r; r = r->next) {
    auto* d = static_cast<DiodeRecord*>(r);
    const ModelRecord* m = d->model;
    const double fourKT = 4.0 * kBoltzmann * DeviceKelvin(m, DTemperature);
    const double current = std::fabs(d->cd);
    AddFlickerSource(d->anodePrimeNode, d->cathodeNode, kTwoQ * current, Param(m, DModel::KF, 0.0),
                     std::pow(current, Param(m, DModel::AF, 1.0)), f, 1.0);
    const double rs = Param(m, DModel::RS, 0.0);
    AddNoiseSource(d->anodeNode, d->anodePrimeNode, rs > 0 ? std::sqrt(d->area / rs) * std::sqrt(fourKT) : 0.0);
  }
  for (auto* r = DeviceListTable[BjtList].head; r; r = r->next) {
    auto* q = static_cast<BjtRecord*>(r);
    const double fourKT = 4.0 * kBoltzmann * DeviceKelvin(q->model, BjtTemperature);
    // The series resistances' conductances already carry the area (and the
    // base resistance its current dependence).
    AddThermalSource(q->baseNode, q->basePrimeNode, q->gx, fourKT);
    AddThermalSource(q->colNode, q->colPrimeNode, q->gcpr, fourKT);
    AddThermalSource(q->emitNode, q->emitPrimeNode, q->gepr, fourKT);
    AddNoiseSource(q->colPrimeNode, q->emitPrimeNode, std::sqrt(kTwoQ * std::fabs(q->cc)));
    const double ib = std::fabs(q->cb);
    AddFlickerSource(q->basePrimeNode, q->emitPrimeNode, kTwoQ * ib, Param(q->model, BJTModel::KF, 0.0),
                     std::pow(ib, Param(q->model, BJTModel::AF, 1.0)), f, 1.0);
  }
  // JFET and GaAsFET: the drain and source resistances (the model holds
  // their conductances per area), the MESFET's gate resistance (not scaled
  // by the area) and the channel.
  auto gateJunctionFets = [&](int list, int rg, int rd, int rs, int kf, int af, int temperature) {
    for (auto* r = DeviceListTable[list].head; r; r = r->next) {
      auto* j = static_cast<GateJunctionFetRecord*>(r);
      const ModelRecord* m = j->model;
      const double t = DeviceKelvin(m, temperature), fourKT = 4.0 * kBoltzmann * t;
      if (rg >= 0)
        AddThermalSource(j->gateNode, static_cast<GaasfetRecord*>(j)->gatePrimeNode, Param(m, rg, 0.0), fourKT);
      AddThermalSource(j->drainNode, j->drainPrimeNode, Param(m, rd, 0.0) * j->area, fourKT);
      AddThermalSource(j->sourceNode, j->sourcePrimeNode, Param(m, rs, 0.0) * j->area, fourKT);
      const double flicker = Param(m, kf, 0.0) * std::pow(std::fabs(j->cd), Param(m, af, 1.0)) / f;
      AddChannelSource(j->drainPrimeNode, j->sourcePrimeNode, ChannelThermal(j->gm, t), flicker);
    }
  };
  gateJunctionFets(JfetList, -1, JFETModel::RD, JFETModel::RS, JFETModel::KF, JFETModel::AF,
                   JFETModel::kNamedCount + DerivedTemperature);
  gateJunctionFets(GaasfetList, GASFETModel::RG, GASFETModel::RD, GASFETModel::RS, GASFETModel::KF,
                   GASFETModel::AF, GASFETModel::kNamedCount + DerivedTemperature);
  // MOSFET levels 1-5 and 8 (other levels are not evaluated).
  for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
    const auto* m = static_cast<const MosfetRecord*>(r);
    if (m->level <= 5 || m->level == 8) AddMosfetSources(*m, f);
  }
  return AddFunctionSourceNoise(AddNoiseSource);
}

// Whether a device's noise follows its operating point beyond what a
// saved run's records hold: the transistors' currents and
// transconductances, the switches' resistance.
bool NoiseFollowsOperatingPoint() {
  for (int list : {BjtList, JfetList, GaasfetList, MosfetList, SwitchList, VSwitchList, ISwitchList})
    if (DeviceListTable[list].head) return true;
  return false;
}

// The output noise of the adjoint solution: the root of the sum of every
// source's density times its transfer to the output, squared.
double OutputNoise() {
  double sum = 0.0;
  for (const NoiseSource& s : Noise().sources) {
    const Complex va = s.a > 0 ? AcVoltage(s.a) : Complex{0, 0};
    const Complex vb = s.b > 0 ? AcVoltage(s.b) : Complex{0, 0};
    const double re = (va.re - vb.re) * s.density, im = (va.im - vb.im) * s.density;
    sum += re * re + im * im;
  }
  return std::sqrt(sum > 0 ? sum : 1e-60);
}

// The transfer from the noise input source to the output.
double InputGain() {
  const DeviceRecord* d = Noise().input;
  if (auto* s = dynamic_cast<const SpiceSourceRecord*>(d)) {
    if (s->IsVoltage()) {
      const Complex v = AcVoltage(s->branch);
      return std::hypot(v.re, v.im);
    }
    const Complex a = AcVoltage(s->plusNode), b = AcVoltage(s->minusNode);
    return std::hypot(a.re - b.re, a.im - b.im);
  }
  return 1.0;
}

// The sweep of one AC run.
constexpr int kSweepAuto = 0;

// The frequencies of the points stored last, for GD.
double g_previousFrequency = 0.0, g_frequencyBefore = 0.0;

struct AcSweep {
  int method = kSweepLog;
  double fMax = 0.0, fMin = 0.0, fRange = 0.0, endTolerance = 0.0;
  double linearStep = 0.0, logFactor = 1.0;
  std::vector<double> list;
  int points = 0;
  int index = 0;
  double frequency = 0.0, prev = 0.0;
  // The Auto method: the step, its first value in a run, the largest change
  // of the first curve per step (a fraction of its plot's height), the
  // doublings still due (while negative) and the rejections in a row.
  double autoStep = 0.0, firstAutoStep = 0.0, maxChange = 1.0;
  int autoCounter = -2, rejectStreak = 0;
  // The first curve at the last accepted point: its position in the plot's
  // scaled units and its slope angle there.
  double prevX = 0.0, prevY = 0.0, prevAngle = 0.0;
};

int ReadACLimits(AnalysisRunHost& host, AcSweep& s) {
  const AnalysisLimits& limits = host.Analysis().ac;
  SymbolTable* symbols = host.Symbols();
  const std::string text = GetLimitsFieldText(limits, 0, symbols);
  int given = 0;
  if (s.method == kSweepList) {
    int count = 0, code = 0;
    double* values = ParseValueList(text.c_str(), &count, &code);
    s.list.assign(values, values + (code ? 0 : count));
    delete[] values;
    if (code || s.list.empty()) return ReportRunErrorEx(kFieldLimits, 0, -1, text.c_str(), code ? code : 15040, text.c_str(), "");
    std::sort(s.list.begin(), s.list.end());
    s.fMin = s.list.front();
    s.fMax = s.list.back();
    s.points = int(s.list.size());
    return 0;
  }
  if (int e = EvaluateLimitsField(limits, 0, symbols, &s.fMax, &s.fMin, nullptr, &given)) return e;
  if (s.method == kSweepLog && (s.fMin == 0 || s.fMax == 0))
    return ReportRunError(kFieldLimits, 0, -1, text.c_str(), kMsgLogNeedsNonZero);
  if (given >= 2) {
    s.points = GetPointsField(limits, 1, symbols);
  } else {
    // One frequency: a single point, which the Auto method gives.
    s.points = 1;
    s.fMin = s.fMax;
    s.method = kSweepAuto;
  }
  if (!(s.fMin > 0) || s.fMax >= 1e30 || s.fMax < s.fMin)
    return ReportRunError(kFieldLimits, 0, -1, text.c_str(), kMsgBadFrequencyRange);
  double maxChange = 0.0;
  if (int e = EvaluateLimitsField(limits, kAcMaxChange, symbols, &maxChange)) return e;
  s.maxChange = maxChange > 0 ? maxChange * 0.01 : 1.0;
  return 0;
}

void PrepareACSweep(AcSweep& s) {
  gRunValues.FMIN = s.fMin;
  gRunValues.FMAX = s.fMax;
  s.fRange = s.fMax - s.fMin;
  s.endTolerance = s.fMax * 1e-10;
  if (s.method == kSweepLinear) s.linearStep = s.points > 1 ? s.fRange / (s.points - 1) : 0.0;
  if (s.method == kSweepLog) s.logFactor = s.points > 1 ? std::pow(s.fMax / s.fMin, 1.0 / (s.points - 1)) : 1.0;
  if (s.method == kSweepAuto) {
    s.firstAutoStep = s.maxChange * (s.fRange > 0 ? s.fRange : s.fMax);
    if (s.fMin > 0) s.firstAutoStep = std::min(s.firstAutoStep, 0.1 * s.fMin);
  }
}

// Puts the sweep before its first frequency (at the start of every run).
void StartACSweep(AcSweep& s) {
  s.index = 0;
  s.autoStep = s.firstAutoStep;
  s.autoCounter = -2;
  s.rejectStreak = 0;
  s.prev = s.fMin - s.autoStep;
  s.frequency = 0.0;
}

bool HasMoreFrequencies(const AcSweep& s) {
  if (s.method == kSweepList) return s.index < int(s.list.size());
  if (s.method == kSweepAuto) return s.index == 0 || std::fabs(s.frequency - s.fMax) > s.endTolerance;
  return s.index < s.points;
}

void NextFrequency(AcSweep& s) {
  if (s.method == kSweepList) s.frequency = s.list[size_t(s.index)];
  else if (s.method == kSweepAuto) s.frequency = s.prev + s.autoStep;
  else if (s.index == 0) s.frequency = s.fMin;
  else if (s.method == kSweepLinear) s.frequency = s.fMin + s.index * s.linearStep;
  else s.frequency = s.fMin * std::pow(s.logFactor, s.index);
  if (s.method != kSweepList && s.frequency > s.fMax) s.frequency = s.fMax;
  ++s.index;
}

// The Auto method's step control at a solved point. The first curve is
// measured as its plot shows it (in the plot's scaled units, decades on a
// logarithmic axis): how far it moved since the last accepted point, as a
// share of the plot's height, and how much its slope turned, the slope
// taken on the plot's proportions (each difference a share of the plot's
// width or height), so that its angle does not depend on the units of the
// axes (dB over Hz reads 0 degrees, dB over decades 90 degrees for any
// steep flank), and with its sign, so that a flank rising into one that
// falls is the turn it is. While either change is small, or the run has
// just started or gone past the plot's sides, the step doubles; when both
// are large the point is taken back and tried at half the step, at most 20
// times in a row. True when the point is rejected.
bool RejectAutoPoint(AnalysisRunHost& host, AcSweep& s, bool firstPoint) {
  AnalysisRunHost::CurvePosition p;
  if (!host.FirstCurvePosition(&p)) return false;
  const double height = p.height > 0 ? p.height : 1.0, width = p.width > 0 ? p.width : 1.0;
  double angle = 0.0;
  if (!firstPoint) {
    const double rel = std::fabs(p.y - s.prevY) / height;
    double dx = (p.x - s.prevX) / width;
    if (dx == 0) dx = 1.0;
    angle = std::atan((p.y - s.prevY) / height / dx) * 58.0;
    if (std::fabs(angle) < 0.01) angle = 0.0;
    const double angleChange = std::fabs(angle - s.prevAngle) / 90.0;
    const double mc = s.maxChange;
    if (rel < 0.4 * mc || angleChange < 0.4 * mc || s.autoCounter < 0) {
      s.autoStep *= 2.0;
      s.rejectStreak = 0;
    } else if (rel > mc && angleChange > mc) {
      ++s.rejectStreak;
      if (s.rejectStreak <= 20 && s.autoStep / (s.frequency + 1e-6) > 1e-10) {
        s.frequency = s.prev;
        s.autoStep *= 0.5;
        return true;
      }
    } else {
      s.rejectStreak = 0;
    }
  }
  // A point beside the plot starts the doubling again.
  if (p.outside) s.autoCounter = -2;
  s.prevX = p.x;
  s.prevY = p.y;
  s.prevAngle = angle;
  return false;
}

// Resolves "Noise Input" and "Noise Output"; false after a reported error.
bool ResolveNoise(AnalysisRunHost& host) {
  const AnalysisLimits& limits = host.Analysis().ac;
  NetlistCircuit& c = host.Circuit();
  NoiseState& n = Noise();
  const std::string input = limits.fields.size() > 4 ? limits.fields[4] : std::string();
  const SpicePart* part = c.FindPartByName(input, 1);
  const BuildState& st = GetBuildState();
  n.input = nullptr;
  if (part) {
    const size_t index = size_t(part - c.parts.data());
    if (index < st.partDevice.size()) n.input = dynamic_cast<const SpiceSourceRecord*>(static_cast<DeviceRecord*>(st.partDevice[index]));
  }
  if (!n.input) {
    ReportRunError(kFieldLimits, 4, -1, input.c_str(), kMsgSourceNotFound);
    return false;
  }
  auto* s = static_cast<const SpiceSourceRecord*>(n.input);
  gAc.NoiseInputPos = s->plusNode;
  gAc.NoiseInputNeg = s->minusNode;
  std::string output = limits.fields.size() > 5 ? limits.fields[5] : std::string();
  const size_t comma = output.find(',');
  const std::string first = output.substr(0, comma);
  const std::string second = comma == std::string::npos ? std::string() : output.substr(comma + 1);
  auto node = [&](const std::string& name) {
    if (name.empty() || name == "0") return 0;
    return FindBuiltNode(c, name);
  };
  n.outputPos = node(first);
  n.outputNeg = node(second);
  if (n.outputPos < 0 || n.outputNeg < 0 || n.outputPos > st.analogNodeCount || n.outputNeg > st.analogNodeCount) {
    ReportRunError(kFieldNone, 5, -1, output.c_str(), kMsgIllegalNode);
    return false;
  }
  if (n.outputNeg == n.outputPos) n.outputNeg = 0;
  return true;
}

}  // namespace

int ACOperatingPoint(AnalysisRunHost& host, bool computeOperatingPoint) {
  EngineState& E = gEngine;
  TransientRunState& T = GetTransientRun();
  TimeStepLoopState& S = GetTimeStepLoop();
  for (;;) {
    FreeRunMatrices();
    T.tMin = 0.0;
    T.opOnly = false;
    gRunValues.TMIN = 0.0;
    SetCurrentAnalysis(kAnalysisAc);
    E.TimeStep = 1000.0;
    E.AnalysisKind = AnalysisKind::OperatingPointOrAc;
    E.RunPhase = computeOperatingPoint ? RunPhase::OperatingPoint : RunPhase::AcOperatingPoint;
    E.UseInitialConditions = !computeOperatingPoint;
    S.opPending = computeOperatingPoint;
    if (int e = InitAnalysisTolerances(true, E.OpSlot)) return e;
    E.MatrixSetUp = 1;
    // State Variables "Read": the operating point is sought from the
    // state the file holds.
    T.stateMode = int((host.Analysis().ac.option >> 10) & 3) * 4;
    if (T.stateMode == 4) {
      const std::string path = host.StateFilePath();
      if (int e = StateFile(false, path, false, 0.0)) {
        ReportMessage("ME", "File:", path.c_str(), e);
        return kMsgReported;
      }
    }
    // The small signal runs through the bridges in the states the settled
    // logic gives them.
    const bool digital = DigitalSimulationPresent();
    if (digital) {
      gRunValues.digitalSettlingRequest = gCircuit.noAnalogNodes;
      if (int e = BeginDigitalOperatingPoint()) return e;
      E.OpPhaseActive = 1;
    }
    UseMatrixSlot(E.OpSlot);
    SetDeviceListFlags(kReportedOperatingPointFlag);
    const int rc = TransientTimeStepLoop(host);
    ClearDeviceListFlags(uint8_t(~kReportedOperatingPointFlag));
    if (digital) E.OpPhaseActive = 0;
    StoreMatrixSlot(E.OpSlot);
    const bool retry = (OperatingPointFailed(rc) || rc == kMsgTimeStepTooSmall) &&
                       GetPreferences().convergenceAssist && T.retryCount <= 2 && T.retryCount > 0;
    if (!retry) return rc;
  }
}

namespace {

// A noise run plots only noise: ONOISE and INOISE against the frequency.
bool CurvesAreNoise(const std::vector<uint32_t>& flags, bool* mixed) {
  bool noise = false, other = false;
  constexpr uint32_t kIgnored = 0x40000000 | 0x08000000 | 0x00080000 | 0x02000000;
  auto plain = [](uint32_t f) { return f == 0x800 || f == 0x1000 || f == 0x2000 || f == 0x1000000 || f == 0; };
  for (uint32_t f : flags) {
    f &= ~kIgnored;
    if (f & kNoiseFlag) {
      noise = true;
      if (!plain(f & ~kNoiseFlag)) other = true;
    } else if (!plain(f)) {
      other = true;
    }
  }
  *mixed = noise && other;
  return noise;
}

}  // namespace

namespace {

// The inputs under which the AC operating point was last computed. While a
// run's inputs all agree, the devices still hold their small-signal values
// and the complex matrix its order, so the run sweeps at once.
struct AcOperatingPointMemory {
  bool valid = false;
  double temperature = -1e30;
  int runsPerCase = -1;
  int noise = -1;
  int inputPos = -1, inputNeg = -1;
  bool settingsEdited = false;
};
AcOperatingPointMemory& OpMemory() {
  static AcOperatingPointMemory m;
  return m;
}

bool NeedsNewOperatingPoint(AnalysisRunHost& host, bool noiseRun) {
  const AcOperatingPointMemory& m = OpMemory();
  // Several runs per case mean stepped or toleranced values: each run has
  // its own operating point.
  return !m.valid || m.settingsEdited || host.RunsPerCase() > 1 || m.runsPerCase > 1 || !gAc.AcSlot.matrix ||
         std::fabs(host.Temperatures().current - m.temperature) > 0.001 || m.noise != int(noiseRun) ||
         (noiseRun && (m.inputPos != gAc.NoiseInputPos || m.inputNeg != gAc.NoiseInputNeg));
}

}  // namespace

void ResetACRunState() { OpMemory() = AcOperatingPointMemory{}; }

void MarkOperatingPointSettingsEdited() { OpMemory().settingsEdited = true; }

namespace {

// The noise of a point of a noise run from its adjoint solution: the
// devices' sources at the frequency, their transfer to the output, and
// that referred to the input.
int PointNoise(double frequency) {
  if (int e = CollectNoiseSources(frequency > 0 ? frequency : 1e-6)) return e;
  const double output = OutputNoise();
  const double gain = InputGain();
  SetRunNoise(output, gain > 0 ? output / gain : output);
  return 0;
}

// One run of a saved-run file: the stored frequencies with their complex
// solutions, up to the end of the sweep (its point count, or the top of the
// range for the Auto method). A file that ends first ends the series as a
// failure that keeps the frequencies read. The currents of the parts the
// records leave out, and the noise, are worked out from each point's
// solution.
int ReplayACRun(AnalysisRunHost& host, const AcSweep& sweep, bool noiseRun, bool* stop, int& stored) {
  host.WriteNumericOutput(false);
  double frequency = sweep.fMin;
  int kind = 0;
  stored = 0;
  while (ReadStateStep(&frequency, &kind)) {
    gRunValues.acFrequency = frequency;
    gAc.AcOmega = AcOmegaOf(frequency);
    SetRunComplexSolution(gAc.AcSolution.data());
    if (int e = noiseRun ? PointNoise(frequency) : ComputeACBranchCurrents(true)) return e;
    if (int e = host.StorePoint(stored)) return e;
    ++stored;
    ShowRunProgress(host.RunCounter(), host.RunsPerCase(), frequency - sweep.fMin, sweep.fRange);
    if (sweep.fRange > 0) host.CheckProgressRescale((frequency - sweep.fMin) / sweep.fRange);
    host.StopRunUpdates();
    const bool end = sweep.method == kSweepAuto ? ReachedSweepEnd(frequency, sweep.fMin, sweep.fMax)
                                                : stored >= sweep.points;
    if (end) return 0;
    if (PollRunKeys(6) == kKeyEsc || IsAnalysisAborted()) {
      *stop = true;
      return 0;
    }
  }
  *stop = true;
  return ReportSavedRunEnded(stored ? frequency : sweep.fMin, sweep.fMax);
}

}  // namespace

int RunACAnalysis(AnalysisRunHost& host) {
  EngineState& E = gEngine;
  RunControlState& rc = GetRunControl();
  CircuitAnalysisState& state = host.Analysis();
  const AnalysisLimits& limits = state.ac;
  AcOperatingPointMemory& memory = OpMemory();
  auto finish = [&](int code) {
    gAc.NoiseAdjoint = 0;
    SetRunComplexSolution(nullptr);
    // A completed run keeps its operating point and complex matrix for the
    // next; any other end forgets them.
    if (code != 0 && code != kMsgStopped) {
      FreeAcMatrix();
      memory.valid = false;
    }
    memory.settingsEdited = false;
    if (rc.runErrorReported && code != kMsgStopped) code = kMsgReported;
    return host.FinishAnalysis(code);
  };
  E.SimTime = 0.0;
  int code = host.PrepareRun(kAnalysisAc);
  if (code) return finish(code);
  AcSweep sweep;
  sweep.method = int(limits.option & kOptionAcStepMethod);
  if (ReadACLimits(host, sweep)) return finish(kMsgReported);
  if (!ReadTemperatureSweep(host, kAnalysisAc, 2)) return finish(kMsgReported);
  if (!host.BuildRunCurves(kAnalysisAc)) return finish(kMsgReported);
  ShowRunningAnalysisStatus(kAnalysisAc);
  bool mixed = false;
  const bool noiseRun = CurvesAreNoise(host.CurveExpressionFlags(), &mixed);
  if (mixed) return finish(ReportRunError(kFieldNone, 0, -1, nullptr, kMsgNoiseWithOthers));
  PrepareACSweep(sweep);
  if ((sweep.method == kSweepLinear || sweep.method == kSweepLog) && !ConfirmLongRun(sweep.points))
    return finish(0);
  if (!PointsCanBeHeld(limits, 1, host.Symbols(), sweep.points)) return finish(kMsgReported);
  if (noiseRun && !ResolveNoise(host)) return finish(kMsgReported);
  if (host.PaintPlot()) return finish(0);
  if (host.LoadUserSourceWaveforms()) return finish(kMsgReported);
  if ((code = OpenStateFile(host, kAnalysisAc, noiseRun))) return finish(code);
  const bool retrieve = StateFileRetrieving();
  if ((code = host.BeginRunSeries())) return finish(code);
  // The operating point, unless the devices still hold the one the
  // run's inputs give.
  auto operatingPoint = [&] {
    if (!NeedsNewOperatingPoint(host, noiseRun)) return 0;
    memory.valid = false;
    if (int e = ACOperatingPoint(host, (limits.option & kOptionCalcOperatingPoint) != 0))
      return ReportEngineFailure(e);
    memory.valid = true;
    memory.temperature = host.Temperatures().current;
    memory.runsPerCase = host.RunsPerCase();
    memory.noise = int(noiseRun);
    memory.inputPos = gAc.NoiseInputPos;
    memory.inputNeg = gAc.NoiseInputNeg;
    memory.settingsEdited = false;
    return 0;
  };
  TemperatureSweep& temps = host.Temperatures();
  NextTemperature(temps);
  bool stop = false;
  for (;;) {  // temperatures
    code = host.StartCases();
    if (code == 0) code = host.BeginRun();
    while (code == 0) {  // runs of the case
      host.RecordRunInfo();
      GetTransientRun().retryCount = 0;
      if (retrieve) {
        // A saved run: its points as they were stored, without solving. The
        // noise of transistors and switches follows their operating point,
        // which the records do not hold.
        if (noiseRun && NoiseFollowsOperatingPoint() && (code = operatingPoint())) break;
        int replayed = 0;
        code = ReplayACRun(host, sweep, noiseRun, &stop, replayed);
        host.EndOfRun();
        if (code == 0 || replayed > 0) host.WriteNumericRow(code == 0 && !stop ? sweep.points : replayed);
        if (code || stop || host.RunCounter() >= host.RunsPerCase()) break;
        code = host.BeginRun();
        continue;
      }
      if ((code = operatingPoint())) break;
      host.WriteNumericOutput(true);
      gAc.NoiseAdjoint = noiseRun ? 1 : 0;
      gAc.NoiseOutputPosEntry = 2 * Noise().outputPos;
      gAc.NoiseOutputNegEntry = 2 * Noise().outputNeg;
      if ((code = PrepareAcMatrix())) break;
      ShowRunningAnalysisStatus(kAnalysisAc);
      StartACSweep(sweep);
      g_previousFrequency = g_frequencyBefore = 0.0;
      int stored = 0;
      while (HasMoreFrequencies(sweep)) {
        NextFrequency(sweep);
        gRunValues.acFrequency = sweep.frequency;
        if ((code = SolveAcFrequency(sweep.frequency, !noiseRun))) {
          code = ReportAcFailure(code, sweep.frequency);
          break;
        }
        SetRunComplexSolution(gAc.AcSolution.data());
        // One linear solve a frequency: an iteration and a solution.
        ++GetRunStatistics().totalIterations;
        ++GetRunStatistics().totalSolutions;
        if (noiseRun && (code = PointNoise(sweep.frequency))) break;
        if (sweep.method == kSweepAuto) {
          if (RejectAutoPoint(host, sweep, stored == 0)) {
            ++GetRunStatistics().rejectedSolutions;
            if (PollRunKeys(6) == kKeyEsc || IsAnalysisAborted()) {
              stop = true;
              break;
            }
            continue;
          }
          sweep.prev = sweep.frequency;
          ++sweep.autoCounter;
        }
        if ((code = host.StorePoint(stored))) break;
        g_frequencyBefore = g_previousFrequency;
        g_previousFrequency = sweep.frequency;
        ++stored;
        ShowRunProgress(host.RunCounter(), host.RunsPerCase(), sweep.frequency - sweep.fMin, sweep.fRange);
        if (sweep.fRange > 0) host.CheckProgressRescale((sweep.frequency - sweep.fMin) / sweep.fRange);
        AnimatePause(false);
        host.StopRunUpdates();
        if (PollRunKeys(6) == kKeyEsc || IsAnalysisAborted()) {
          stop = true;
          break;
        }
      }
      host.EndOfRun();
      // A whole sweep's table has its Number of Points rows, whatever the
      // Auto method stored (as the replay of a saved run writes it); a
      // sweep that ended early (a failure, Esc) keeps the frequencies it
      // stored: its table has a row for each of them.
      const bool complete = code == 0 && !stop;
      if (code == 0 || stored > 0) host.WriteNumericRow(complete ? sweep.points : stored);
      if (code || stop || host.RunCounter() >= host.RunsPerCase()) break;
      code = host.BeginRun();
    }
    host.EndCases();
    if (code || stop || !HasMoreTemperatures(temps)) break;
    NextTemperature(temps);
  }
  if (code == 0 && IsAnalysisAborted()) code = kMsgStopped;
  return finish(code);
}

void ACPreviousFrequencies(double* previous, double* beforeThat) {
  *previous = g_previousFrequency;
  *beforeThat = g_frequencyBefore;
}

}  // namespace kv
