#include "analysis/dc_sweep.h"
#include "engine/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/limits_fields.h"
#include "analysis/run_control.h"
#include "analysis/saved_run.h"
#include "analysis/run_host.h"
#include "analysis/transient_run.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/messages.h"
#include "core/value_lists.h"
#include "devices/independent_source.h"
#include "devices/temperature.h"
#include "digital/digital_run.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/engine_messages.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/analysis_prep.h"
#include "engine/device_family.h"
#include "netlist/build_state.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/symbol_sweep.h"

namespace kv {

namespace {

constexpr int kMsgSourceNotFound = 13530;
constexpr int kMsgMissingParen = 13582;
constexpr int kMsgFormatError = 13583;
constexpr int kMsgUnknownModelParameter = 13584;
constexpr int kMsgLogSameSign = 13585;
constexpr int kMsgLogStep = 13586;
constexpr int kMsgLogZero = 13587;
constexpr int kMsgConvergeAt = 14192;
constexpr int kMsgReported = 15055;

// Field indexes of the two variables: name and range.
constexpr int kNameField[2] = {kDcVariable1Name, kDcVariable2Name};
constexpr int kRangeField[2] = {kDcVariable1Range, kDcVariable2Range};

std::string Trim(std::string s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string Upper(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The symbols the two variables sweep (kind 1).
SymbolSweep& ParamSweep(int v) {
  static SymbolSweep sweeps[2];
  return sweeps[v];
}

// The DC value of a source part, the slot a sweep writes.
double* SourceTarget(NetlistCircuit& c, const std::string& name) {
  const SpicePart* p = c.FindPartByName(name, 1);
  if (!p) return nullptr;
  const BuildState& st = GetBuildState();
  const size_t index = size_t(p - c.parts.data());
  if (index >= st.partDevice.size() || !st.partDevice[index]) return nullptr;
  auto* device = static_cast<DeviceRecord*>(st.partDevice[index]);
  auto* s = dynamic_cast<SpiceSourceRecord*>(device);
  if (!s) return nullptr;
  // The sweep gives the source its DC value, also a PWL source written
  // without one (which otherwise stands at its value at time 0).
  s->dcGiven = 1;
  return &s->dcValue;
}

bool IsCurrentSource(NetlistCircuit& c, const std::string& name) {
  const SpicePart* p = c.FindPartByName(name, 1);
  return p && !p->kindName.empty() && (p->kindName[0] == 'I' || p->kindName[0] == 'i');
}

// Orients and clips a step like a stepped parameter's: a linear step takes
// the sign of end - start and at most its size; a log factor rises above 1
// on a rising range and falls below 1 on a falling one.
double OrientStep(int method, double start, double end, double step) {
  if (method == kDcLog) {
    if (step <= 0) return step;
    const bool rising = std::fabs(end) > std::fabs(start);
    if (rising != (step > 1.0)) step = 1.0 / step;
    return step;
  }
  const double range = end - start;
  step = std::fabs(step);
  if (step > std::fabs(range) && range != 0) step = std::fabs(range);
  return range < 0 ? -step : step;
}

int ReadDCRange(AnalysisRunHost& host, int v) {
  DcSweepVariable& var = GetDcSweep().var[v];
  const AnalysisLimits& limits = host.Analysis().dc;
  if (var.method == kDcList) {
    const std::string text = GetLimitsFieldText(limits, kRangeField[v], host.Symbols());
    int count = 0, code = 0;
    double* values = ParseValueList(text.c_str(), &count, &code);
    var.values.assign(values, values + (code ? 0 : count));
    delete[] values;
    var.valueCount = int(var.values.size());
    if (code || var.values.empty()) {
      ReportRunErrorEx(kFieldLimits, kRangeField[v], -1, text.c_str(), code ? code : 15040, text.c_str(), "");
      return kMsgReported;
    }
    var.end = var.values.back();
    var.start = var.values.front();
    return 0;
  }
  int given = 0;
  var.nominalStep = 0.0;
  return EvaluateLimitsField(limits, kRangeField[v], host.Symbols(), &var.end, &var.start, &var.nominalStep, &given);
}

int SetDCStepDefaults(AnalysisRunHost& host, int v) {
  DcSweepVariable& var = GetDcSweep().var[v];
  if (var.method == kDcList) return 0;
  if (var.nominalStep == 0) {
    if (var.method == kDcLog) var.nominalStep = var.start != 0 ? std::pow(var.end / var.start, 0.1) : 0.0;
    else var.nominalStep = (var.end - var.start) * (v == 0 ? 0.02 : 0.1);
  }
  var.step = var.nominalStep;
  if (var.method == kDcLog) {
    const std::string text = GetLimitsFieldText(host.Analysis().dc, kRangeField[v], host.Symbols());
    int id = 0;
    if (var.step <= 0 || var.step == 1.0) id = kMsgLogStep;
    else if (var.start == 0 || var.end == 0) id = kMsgLogZero;
    else if ((var.start > 0) != (var.end > 0)) id = kMsgLogSameSign;
    if (id) {
      ReportRunError(kFieldLimits, kRangeField[v], -1, text.c_str(), id);
      return kMsgReported;
    }
  }
  var.step = var.nominalStep = OrientStep(var.method, var.start, var.end, var.nominalStep);
  return 0;
}

// The values a variable takes, as a double: a range that no int counts
// (a step of 1e-9 over 1e9) is still counted.
double DCPointCount(const DcSweepVariable& v) {
  switch (v.method) {
    case kDcAuto: return 1.0;
    case kDcLinear: return v.step == 0 ? 1.0 : std::ceil(std::fabs((v.end - v.start) / v.step)) + 1.0;
    case kDcLog: return v.step > 0 ? std::trunc(std::log(v.end / v.start) / std::log(v.step)) + 2.0 : 1.0;
    default: return double(v.values.size());
  }
}

void CountDCPoints(DcSweepVariable& v) {
  const double count = DCPointCount(v);
  v.valueCount = count < 2e9 ? int(count) : 2000000000;
}

void StartDCValue(DcSweepVariable& v) {
  v.valueIndex = 0;
  switch (v.method) {
    case kDcAuto:
      v.step = v.nominalStep * 0.01;
      v.value = v.start - v.step;
      break;
    case kDcLinear: v.value = v.start - v.step; break;
    case kDcLog: v.value = v.start / v.step; break;
    default:
      v.step = v.nominalStep;
      v.value = v.start;
      break;
  }
}

void NextDCValue(DcSweepVariable& v) {
  switch (v.method) {
    case kDcLog: v.value *= v.step; break;
    case kDcList:
      if (v.valueIndex < int(v.values.size())) v.value = v.values[size_t(v.valueIndex)];
      ++v.valueIndex;
      break;
    default: v.value += v.step; break;
  }
}

void ClampDCValue(DcSweepVariable& v) {
  if (v.method == kDcList) return;
  if (v.end > v.start && v.value > v.end) v.value = v.end;
  if (v.end < v.start && v.value < v.end) v.value = v.end;
}

bool HasMoreDCValues(const DcSweepVariable& v) {
  if (v.method == kDcList) return v.valueIndex < int(v.values.size());
  // The last value counts as reached within a ten-thousandth of a step; a
  // log step is a factor, so its tolerance is a ratio (a sweep of IS from
  // 1e-15 to 1e-12 ends at 1e-12, not at once).
  if (v.method == kDcLog) {
    if (v.value != 0 && v.end != 0 && v.step > 0 && v.value / v.end > 0 &&
        std::fabs(std::log(v.value / v.end)) <= std::fabs(std::log(v.step)) * 1e-4)
      return false;
  } else if (std::max(std::fabs(v.value), std::fabs(v.end)) != 0 &&
             std::fabs(v.value - v.end) <= std::fabs(v.nominalStep) * 1e-4) {
    return false;
  }
  if (v.method == kDcLog)
    return std::fabs(v.end) > std::fabs(v.start) ? std::fabs(v.value / v.end) < 1 : std::fabs(v.value / v.end) > 1;
  return v.end >= v.start ? v.value < v.end : v.value > v.end;
}

// After the circuit was built again (for a stepped case, or for a swept
// value that changes its equations): the swept sources, models and symbols
// are found again in the new circuit, with the operating point's matrix.
int RebindDCTargets(AnalysisRunHost& host) {
  DcSweepState& s = GetDcSweep();
  for (int v = 1; v >= 0; --v) {
    if (s.var[v].kind == kSweepNone) continue;
    if (!ParseDCSweepVariable(host, v, true)) return kMsgReported;
  }
  EngineState& E = gEngine;
  if (!E.OpSlot.matrix)
    if (int code = InitAnalysisTolerances(true, E.OpSlot)) return code;
  E.MatrixSetUp = 1;
  return UpdateSourceValues();
}

// A model parameter variable's value into the models of its type and name;
// true when the change alters the circuit's equations (a series resistance
// to or from 0), which a built circuit cannot take in place.
bool WriteSweptModelValue(const DcSweepVariable& var) {
  bool rebuild = false;
  for (auto& m : gModelLists[var.modelType])
    if (EqualNoCase(m->name, var.modelName) && size_t(var.paramIndex) < m->ownValues.size() &&
        NeedsRebuildForParamChange(var.modelType, var.paramIndex, true, var.value,
                                   m->ownValues[size_t(var.paramIndex)]))
      rebuild = true;
  WriteModelParameter(var.modelType, var.modelName, var.paramIndex, var.value);
  return rebuild;
}

// Writes the present values of both variables through their targets; sets
// `*rebuild` when one changes the circuit's equations.
int WriteDCTargets(AnalysisRunHost& host, bool* rebuild) {
  DcSweepState& s = GetDcSweep();
  // Every point starts from the models' own values: the temperature laws
  // derive the working values from them, never from the last point's.
  if (s.rebuildPerPoint) ApplyToleranceValues();
  for (int v = 0; v < 2; ++v) {
    DcSweepVariable& var = s.var[v];
    if (var.kind == kSweepModelParam) {
      if (WriteSweptModelValue(var)) *rebuild = true;
    } else if (var.kind == kSweepParam) {
      if (int e = ParamSweep(v).Apply(host.Circuit(), var.value)) {
        if (e != SymbolSweep::kStructureChanged) return e;
        *rebuild = true;
      }
    } else if (var.target) {
      *var.target = var.value;
    }
  }
  return 0;
}

// Puts the present values of both variables into the circuit. A value that
// changes the circuit's equations has the circuit built again, whose models
// and symbols take the swept values as they are made (StoreDCSweptValues,
// SweptSymbolValue); `*rebuilt` tells that the solutions kept so far belong
// to another circuit.
int ApplyDCValues(AnalysisRunHost& host, bool* rebuilt) {
  DcSweepState& s = GetDcSweep();
  *rebuilt = false;
  bool rebuild = false;
  if (int e = WriteDCTargets(host, &rebuild)) return e;
  if (rebuild) {
    // The build frees the matrices; the sweep's own goes back to its slot.
    EngineState& E = gEngine;
    StoreMatrixSlot(E.OpSlot);
    int code = host.RebuildCircuit();
    if (!code && host.TakeRebuiltMark()) {
      *rebuilt = true;
      code = RebindDCTargets(host);
      if (!code) code = WriteDCTargets(host, &rebuild);
    }
    UseMatrixSlot(E.OpSlot);
    if (code) return code;
  }
  if (!s.rebuildPerPoint) return 0;
  const double temperature = host.Temperatures().current;
  gRunValues.runTemperature = temperature;
  if (int e = UpdateModelTemperatures(temperature)) return e;
  return UpdateDeviceTemperatures(temperature);
}

// The points of the present inner sweep that the next point is predicted
// from: the last two stored solutions and where they lie on the sweep. The
// first point of an inner sweep starts every junction afresh (mode 2); the
// next predicts the last stored point, and every later one extrapolates
// from the last two, as a time point does from the last two accepted ones.
// A failed or retried point leaves the history as it was, so the next try
// starts from the branch the sweep is on.
class SweepHistory {
 public:
  // Before the solve at `value` of a variable swept by `method`.
  void Prepare(int method, double value) {
    EngineState& E = gEngine;
    if (count_ == 0) {
      E.IterationMode = IterMode::InitJunction;
      return;
    }
    E.IterationMode = IterMode::Predict;
    // The solve that fell back to source stepping used these as its own.
    E.Solution = last_;
    E.PrevSolution = last_;
    E.PrevSolution2 = count_ > 1 ? before_ : last_;
    double ratio = 0.0;
    if (count_ > 1) {
      // Distances along the sweep's own scale: a log sweep's equal factors
      // are equal steps.
      const double span = Position(method, lastValue_) - Position(method, beforeValue_);
      ratio = span != 0 ? (Position(method, value) - Position(method, lastValue_)) / span : 1.0;
    }
    E.StepRatio = ratio;
    E.StepRatioPlusOne = 1.0 + ratio;
  }

  // The solution now in the engine was stored at `value`.
  void Commit(double value) {
    const EngineState& E = gEngine;
    before_.swap(last_);
    last_ = E.Solution;
    beforeValue_ = lastValue_;
    lastValue_ = value;
    ++count_;
    for (int slot = 0; slot < kLoadSlotCount; ++slot) {
      const DeviceFamily* f = FamilyAt(static_cast<LoadSlot>(slot));
      if (f && f->acceptSweepPoint) f->acceptSweepPoint();
    }
  }

 private:
  static double Position(int method, double value) {
    return method == kDcLog && value != 0 ? std::log(std::fabs(value)) : value;
  }

  std::vector<double> last_, before_;
  double lastValue_ = 0.0, beforeValue_ = 0.0;
  int count_ = 0;
};

}  // namespace

DcSweepState& GetDcSweep() {
  static DcSweepState state;
  return state;
}

double* ParseDCSweepVariable(AnalysisRunHost& host, int v, bool report) {
  DcSweepVariable& var = GetDcSweep().var[v];
  var.kind = kSweepNone;
  var.target = nullptr;
  if (GetRunControl().runErrorReported) return nullptr;
  const AnalysisLimits& limits = host.Analysis().dc;
  const int field = kNameField[v];
  var.name = size_t(field) < limits.fields.size() ? limits.fields[size_t(field)] : std::string();
  std::string text = Upper(var.name);
  auto fail = [&](int id) -> double* {
    if (report) ReportRunError(kFieldLimits, field, -1, var.name.c_str(), id);
    return nullptr;
  };
  std::string param;
  const size_t open = text.find('(');
  if (open != std::string::npos) {
    const size_t close = text.find(')', open);
    if (close == std::string::npos) return fail(kMsgMissingParen);
    param = Trim(text.substr(open + 1, close - open - 1));
    text = text.substr(0, open);
  }
  text = Trim(text);
  const size_t blank = text.find(' ');
  const std::string first = Trim(text.substr(0, blank));
  const std::string second = blank == std::string::npos ? std::string() : Trim(text.substr(blank + 1));
  NetlistCircuit& c = host.Circuit();
  if (first == "PARAM") {
    var.kind = kSweepParam;
    if (second.empty() || open != std::string::npos) return fail(kMsgFormatError);
    if (!ParamSweep(v).Bind(c, second)) return fail(kMsgFormatError);
    var.paramName = second;
    var.target = &var.value;
    return var.target;
  }
  if (first == "TEMP") {
    var.kind = kSweepTemperature;
    if (!second.empty() || open != std::string::npos) return fail(kMsgFormatError);
    var.target = &gRunValues.runTemperature;
    return var.target;
  }
  if (!second.empty()) {
    var.kind = kSweepModelParam;
    int type = FindModelType(first.c_str());
    if (type < 0 || param.empty()) return fail(kMsgFormatError);
    ModelRecord* model = FindModelOfType(type, second, &type);
    if (!model) return fail(kMsgFormatError);
    const int index = FindModelParameter(type, param.c_str());
    if (index < 0) return fail(kMsgUnknownModelParameter);
    var.modelName = second;
    var.modelType = type;
    var.paramIndex = index;
    var.target = size_t(index) < model->values.size() ? &model->values[size_t(index)] : nullptr;
    return var.target ? var.target : fail(kMsgUnknownModelParameter);
  }
  var.kind = kSweepSource;
  var.target = SourceTarget(c, first);
  return var.target ? var.target : fail(kMsgSourceNotFound);
}

void StoreDCSweptValues(ModelRecord& model) {
  const DcSweepState& s = GetDcSweep();
  if (!s.running) return;
  for (const DcSweepVariable& var : s.var) {
    if (var.kind != kSweepModelParam || var.modelType != model.type || var.paramIndex < 0 ||
        size_t(var.paramIndex) >= model.ownValues.size())
      continue;
    const size_t index = size_t(var.paramIndex);
    // The model itself, or the base it inherits the parameter from.
    for (const ModelRecord* m = &model; m; m = m->akoParent) {
      if (EqualNoCase(m->name, var.modelName)) {
        model.ownValues[index] = var.value;
        break;
      }
      if (index < m->written.size() && m->written[index]) break;
    }
  }
}

bool SweptSymbolValue(const std::string& qualifiedName, std::string* value) {
  const DcSweepState& s = GetDcSweep();
  if (!s.running) return false;
  const std::string name = Upper(qualifiedName);
  for (const DcSweepVariable& var : s.var) {
    if (var.kind != kSweepParam || var.paramName.empty()) continue;
    // A symbol of the circuit's scope, or a global one.
    if (name != var.paramName && name != "'KRVNINC'." + var.paramName) continue;
    char text[40];
    FormatC(text, sizeof text, "%g", var.value);
    *value = text;
    return true;
  }
  return false;
}

std::string DcSweepXName(AnalysisRunHost& host) {
  const AnalysisLimits& limits = host.Analysis().dc;
  const std::string name = Trim(size_t(kDcVariable1Name) < limits.fields.size() ? limits.fields[kDcVariable1Name]
                                                                                 : std::string());
  // A source shows as its voltage or current; the temperature, a symbol
  // ("PARAM name") and a model parameter ("type model(parameter)") as
  // written.
  if (Upper(name) == "TEMP" || name.find_first_of(" \t(") != std::string::npos) return name;
  return std::string(IsCurrentSource(host.Circuit(), name) ? "I(" : "V(") + name + ")";
}

int RunDCSweep(AnalysisRunHost& host) {
  EngineState& E = gEngine;
  RunControlState& rc = GetRunControl();
  DcSweepState& s = GetDcSweep();
  CircuitAnalysisState& state = host.Analysis();
  const AnalysisLimits& limits = state.dc;
  SymbolTable* symbols = host.Symbols();
  DcSweepVariable& v1 = s.var[0];
  DcSweepVariable& v2 = s.var[1];

  // The swept symbols give the circuit back the values it was built with.
  auto restoreSymbols = [&] {
    for (int v = 0; v < 2; ++v) ParamSweep(v).Restore(host.Circuit());
  };
  auto finish = [&](int code) {
    restoreSymbols();
    s.running = false;
    E.OpPhaseActive = 0;
    if (rc.runErrorReported && code != kMsgStopped) code = kMsgReported;
    else if (code == kMsgNoConvergence) {
      code = ReportEngineFailure(kMsgConvergeAt, v1.value);
    }
    return host.FinishAnalysis(code);
  };
  rc.runErrorReported = false;
  int code = host.PrepareRun(kAnalysisDc);
  if (code) return finish(code);
  s.running = true;

  v1.method = state.dc.sweep1Mode;
  v2.method = state.dc.sweep2Mode;
  ParseDCSweepVariable(host, 0, true);
  if (!rc.runErrorReported) ReadDCRange(host, 0);
  if (rc.runErrorReported) return finish(kMsgReported);

  TemperatureSweep& temps = host.Temperatures();
  if (v1.kind == kSweepTemperature) {
    temps.list = false;
    temps.start = temps.end = v1.start;
    temps.step = 0.0;
  } else if (!ReadTemperatureSweep(host, kAnalysisDc, kDcTemperature)) {
    return finish(kMsgReported);
  }

  GetPointsField(limits, kDcNumberOfPoints, symbols);
  v1.value = v2.value = 1.0;
  if (SetDCStepDefaults(host, 0)) return finish(kMsgReported);
  CountDCPoints(v1);
  gRunValues.dcSweepStart = v1.start;
  gRunValues.dcSweepEnd = v1.end;
  if (v2.method == 0) {
    v2 = DcSweepVariable{};
    v2.method = 0;
    v2.step = 1.0;
  } else {
    ParseDCSweepVariable(host, 1, true);
    if (!rc.runErrorReported) ReadDCRange(host, 1);
    if (!rc.runErrorReported) SetDCStepDefaults(host, 1);
    if (rc.runErrorReported) return finish(kMsgReported);
    CountDCPoints(v2);
  }
  if (!ConfirmLongRun(DCPointCount(v1) * DCPointCount(v2))) {
    restoreSymbols();
    s.running = false;
    return host.FinishAnalysis(0);
  }
  // The Auto method's largest change of the first curve per step, as a
  // fraction of its height.
  double maxChange = 0.0;
  if (EvaluateLimitsField(limits, kDcMaxChange, symbols, &maxChange, nullptr, nullptr, nullptr))
    return finish(kMsgReported);
  maxChange *= 0.01;
  if (!(maxChange > 0)) maxChange = 1.0;
  s.temperatureSwept = v1.kind == kSweepTemperature || v2.kind == kSweepTemperature;
  s.rebuildPerPoint = (v1.kind >= kSweepParam && v1.kind <= kSweepModelParam) ||
                      (v2.kind >= kSweepParam && v2.kind <= kSweepModelParam);
  if (!host.BuildRunCurves(kAnalysisDc)) return finish(kMsgReported);

  E.SimTime = 0.0;
  E.IntegrationOrder = 1;
  E.RunPhase = RunPhase::OperatingPoint;
  E.AnalysisKind = AnalysisKind::DcSweep;
  E.UseInitialConditions = 0;
  E.TimeStep = 1.0;
  SetCurrentAnalysis(kAnalysisDc);
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  if (host.LoadUserSourceWaveforms()) return finish(kMsgReported);
  if ((code = OpenStateFile(host, kAnalysisDc, false))) return finish(code);
  const bool retrieve = StateFileRetrieving();
  if ((code = UpdateSourceValues())) return finish(code);
  ShowRunningAnalysisStatus(kAnalysisDc);
  if (host.PaintPlot()) {
    restoreSymbols();
    return host.FinishAnalysis(0);
  }
  if ((code = host.BeginRunSeries())) return finish(code);
  NextTemperature(temps);

  if (!E.OpSlot.matrix && (code = InitAnalysisTolerances(true, E.OpSlot))) return finish(code);
  E.MatrixSetUp = 1;
  // Every sweep point is an operating point with the logic settled in it.
  const bool digital = DigitalSimulationPresent();
  if (digital) {
    gRunValues.digitalSettlingRequest = gCircuit.noAnalogNodes;
    if ((code = BeginDigitalOperatingPoint())) return finish(code);
    E.OpPhaseActive = 1;
  }
  bool stop = false;
  for (;;) {  // temperatures
    code = host.StartCases();
    if (code == 0) code = host.BeginRun();
    while (code == 0) {  // runs of the case (stepped values)
      if (host.TakeRebuiltMark() && (code = RebindDCTargets(host))) break;
      StartDCValue(v2);
      bool firstOuter = true;
      while (code == 0) {  // variable 2
        if (!firstOuter && (!HasMoreDCValues(v2) || stop)) break;
        firstOuter = false;
        NextDCValue(v2);
        ClampDCValue(v2);
        if (v2.target && v2.kind != kSweepModelParam) *v2.target = v2.value;
        if (v2.kind == kSweepTemperature) temps.current = v2.value;
        if (v1.method == kDcAuto || v1.method == kDcLinear)
          if (v1.end < v1.start) v1.nominalStep = -std::fabs(v1.nominalStep);
        StartDCValue(v1);
        gRunValues.dcSweepValue = v1.value;
        host.RecordRunInfo();
        int stored = 0;
        bool failedPoints = false;
        int lastFailure = 0;  // the code of the last point skipped
        // The Auto method's step control: the change of the first curve's Y
        // a step may make (a share of its Y range as the sweep starts), its Y
        // at the last stored point, the value tried before this one, and the
        // retries of this point.
        double allowed = -1.0, prevY = 0.0, prevValue = v1.value;
        const double minStep = std::fabs(v1.step * 1e-9);
        int retries = 0;
        bool retrying = false;
        SweepHistory history;
        UseMatrixSlot(E.OpSlot);
        while (code == 0 && retrieve) {  // variable 1 of a saved run, as it was stored
          double value = v1.value;
          int kind = 0;
          if (!ReadStateStep(&value, &kind)) {
            // The file ended before the sweep: the values read are kept.
            stop = true;
            code = ReportSavedRunEnded(stored ? v1.value : v1.start, v1.end);
            break;
          }
          v1.value = gRunValues.dcSweepValue = value;
          if (v1.kind == kSweepTemperature) temps.current = value;
          if ((code = host.StorePoint(stored))) break;
          ++stored;
          ShowRunProgress(host.RunCounter(), host.RunsPerCase(), value - v1.start, v1.end - v1.start);
          host.StopRunUpdates();
          const bool end = v1.method == kDcList ? stored >= v1.valueCount : ReachedSweepEnd(value, v1.start, v1.end);
          if (end) break;
          if (PollRunKeys(6) == kKeyEsc || IsAnalysisAborted()) stop = true;
          if (stop) break;
        }
        while (code == 0 && !retrieve) {  // variable 1
          if (!retrying && !HasMoreDCValues(v1)) break;
          retrying = false;
          prevValue = v1.value;
          NextDCValue(v1);
          E.SourceScale = 1.0;
          ClampDCValue(v1);
          if (v1.kind == kSweepTemperature) temps.current = v1.value;
          gRunValues.dcSweepValue = v1.value;
          bool rebuilt = false;
          if ((code = ApplyDCValues(host, &rebuilt))) break;
          // A circuit built again starts its junctions afresh.
          if (rebuilt) history = SweepHistory();
          if ((code = UpdateSourceValues())) break;
          history.Prepare(v1.method, v1.value);
          const int solved = SolveOperatingPointChain(gSimOptions.ITL2, false);
          if (solved == kMsgStopped || IsAnalysisAborted()) {
            stop = true;
            break;
          }
          ++GetRunStatistics().totalSolutions;
          if (solved == kMsgNoConvergence || solved == kMsgMathFault) {
            // The point is skipped (a Newton step that overflowed is a point
            // that did not converge); the sweep goes on.
            ++GetRunStatistics().rejectedSolutions;
            failedPoints = true;
            lastFailure = solved;
            continue;
          }
          if (solved) {
            code = solved;
            break;
          }
          PollRunKeys(6);
          AnalysisRunHost::CurvePosition position;
          if (v1.method == kDcAuto && host.FirstCurvePosition(&position)) {
            const double y = position.value;
            if (allowed < 0) allowed = position.range * maxChange;
            if (stored >= 2) {
              // r: how much of the allowed change the last step used, inverted.
              double dY = y - prevY;
              if (std::fabs(dY) < 1e-20) dY = std::copysign(1e-20, dY);
              const double r = std::clamp(std::fabs(allowed / dY + 1e-20), 0.01, 2.0);
              const double sign = v1.nominalStep < 0 ? -1.0 : 1.0;
              if (r < 0.8 && retries < 10 && std::fabs(v1.step) >= minStep) {
                // Too large a change: back to the last point with a shorter step.
                v1.value = prevValue;
                v1.step = sign * std::max(std::fabs(v1.step * r), minStep);
                ++retries;
                retrying = true;
                continue;
              }
              if (r > 1.2 && stored > 2) v1.step = sign * std::min(std::fabs(v1.step * r), std::fabs(v1.nominalStep));
            }
            retries = 0;
            prevY = y;
          }
          history.Commit(v1.value);
          if ((code = host.StorePoint(stored))) break;
          ++stored;
          ShowRunProgress(host.RunCounter(), host.RunsPerCase(), v1.value - v1.start, v1.end - v1.start);
          if (v1.end != v1.start) host.CheckProgressRescale((v1.value - v1.start) / (v1.end - v1.start));
          AnimatePause(false);
          host.StopRunUpdates();
        }
        StoreMatrixSlot(E.OpSlot);
        if (IsAnalysisAborted()) stop = true;
        // Skipping points that fail keeps a curve going past a bad stretch;
        // a sweep where none converged has no curve at all, and ends as the
        // failure it is, at the last value tried (the convergence report
        // names that point's devices).
        if (code == 0 && !stop && stored == 0 && failedPoints)
          code = lastFailure;
        host.EndOfRun();
        // A sweep that ended early (a failure, Esc) keeps the points it
        // stored: its table has a row for each of them.
        if (code == 0 || code == kMsgNoConvergence || stored > 0) host.WriteNumericOutput(false);
        if (code == 0 || stored > 0) host.WriteNumericRow(stored);
        if (code || stop) break;
      }
      if (code || stop || host.RunCounter() >= host.RunsPerCase()) break;
      code = host.BeginRun();
    }
    host.EndCases();
    if (code || stop || s.temperatureSwept || !HasMoreTemperatures(temps)) break;
    NextTemperature(temps);
  }
  if (code == 0 && IsAnalysisAborted()) code = kMsgStopped;
  return finish(code);
}

}  // namespace kv
