/*
 * Repeats an analysis over the values of its stepping records by writing numbers into the built
 * circuit between runs. PrepareStepping resolves, counts and cross-checks the records;
 * StartStepping then saves the nominals and writes the From values, StepNextValues goes before
 * each run, and RestoreAllSteps must come before the records are unresolved. They share the
 * SteppingState from GetStepping, whose records pointer is set in PrepareStepping and dropped in
 * EndStepping. A target is either a pointer into a device or a model type, name and parameter
 * index. Symbols and line constants have no number to write, so they reach the circuit during a
 * rebuild, through the callbacks of InstallStepRunValues.
 */
#include "analysis/stepping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/dc_sweep.h"
#include "analysis/monte_carlo.h"
#include "analysis/run_control.h"
#include "analysis/step_part_params.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/numbers.h"
#include "core/run_memory.h"
#include "core/value_lists.h"
#include "devices/independent_source.h"
#include "devices/lossy_line.h"
#include "devices/mosfet.h"
#include "devices/passive_common.h"
#include "devices/transmission_line.h"
#include "engine/model_record.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/symbol_table.h"

namespace kv {

namespace {

constexpr int kMsgNoModel = 13271;
constexpr int kMsgCantStep = 13274;
constexpr int kMsgNoModelParameter = 13275;
constexpr int kMsgMissingModelParameter = 13276;
constexpr int kMsgNoComponent = 13277;
constexpr int kMsgSpiceStepping = 13278;
constexpr int kMsgTooManyCases = 13279;
constexpr int kMsgIllegalStep = 13281;
constexpr int kMsgIllegalFrom = 13282;
constexpr int kMsgIllegalTo = 13283;
constexpr int kMsgSteppedTwice = 13284;
constexpr int kMsgNoDefine = 13285;
constexpr int kMsgSimultaneousCounts = 13286;
constexpr int kMsgMissingList = 13287;
constexpr int kMsgLogSameSign = 13585;
constexpr int kMsgLogStep = 13586;
constexpr int kMsgLogZero = 13587;
constexpr int kMsgReported = 15055;
// Limits the values of one record, not the product of nested records. CountStepValues stops at
// 1001, one above this limit, so an overlong range still fails the check.
constexpr int kMaxCases = 1000;

constexpr uint32_t kMethodBits = kStepLog | kStepLinear | kStepList;
// Two records can be duplicates only if these bits agree; PrepareStepping compares them before the
// names.
constexpr uint32_t kKindBits = kStepModel | kStepComponent | kStepSymbolic;

std::string Upper(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

bool IsList(const StepParam& s) { return (s.mode & kStepList) != 0; }
// The list bit wins when a record carries both the list and the log bit.
bool IsLog(const StepParam& s) { return (s.mode & kStepLog) != 0 && !IsList(s); }
// A model or component bit outranks the symbolic bit, which matches the order in which
// ResolveStepParam picks its resolver.
bool IsSymbolic(const StepParam& s) { return (s.flags & kStepSymbolic) != 0 && !(s.flags & (kStepModel | kStepComponent)); }
bool IsModelKind(const StepParam& s) { return (s.flags & kStepModel) != 0; }

// Reports a stepping error with the record's text as its context line.
int Fail(bool report, const std::string& context, int id, const char* arg = "") {
  // Without a report the failure still marks the run control, and PrepareStepping tests that mark
  // before it resolves anything.
  if (report) ShowRunError(kFieldNone, 0, -1, context.c_str(), id, arg, "", "");
  else GetRunControl().runErrorReported = true;
  return kMsgReported;
}

// The number of a source a parameter name selects; null for a name the
// source does not have.
double* SourceParamTarget(SpiceSourceRecord& s, const std::string& param) {
  for (const SourceParamName& p : kSourceParamNames) {
    if (!EqualNoCase(param, SourceName(p.name, !s.IsVoltage()))) continue;
    // An entry tied to a waveform applies while the source has that waveform; a negative wave fits
    // every source.
    if (p.wave >= 0 && p.wave != s.waveKind) return nullptr;
    switch (p.index) {
      case -1:
        s.dcGiven = 1;
        return &s.dcValue;
      case -2: return &s.acMagnitude;
      case -3: return &s.acPhase;
      // The remaining indexes count directly into the source's parameter array; the negative ones
      // above stand for numbers kept in fields of their own.
      default: return &s.params[p.index];
    }
  }
  return nullptr;
}

bool IsLine(const DeviceRecord* device) {
  return dynamic_cast<const IdealLineRecord*>(device) || dynamic_cast<const LossyLineRecord*>(device);
}

// The caller must have set targetModelType, since the name is looked up among that type's
// parameters. On failure paramIndex keeps the -1 from ResolveStepParam, which ReadTarget and
// WriteTarget take as nothing to access.
int ResolveModelParam(StepParam& s, bool report) {
  const std::string param = Trim(s.param);
  if (param.empty()) return Fail(report, s.name, kMsgMissingModelParameter);
  const int index = FindModelParameter(s.targetModelType, param.c_str());
  if (index < 0) return Fail(report, s.name, kMsgNoModelParameter, param.c_str());
  // Parameters of another kind than a number cannot be stepped, even though their name was found.
  if (ModelType(s.targetModelType).params[index].kind != kParamNumber) return Fail(report, s.name, kMsgCantStep);
  s.paramIndex = index;
  return 0;
}

int ResolveComponent(StepParam& s, NetlistCircuit& c, bool report) {
  // A part that is not there, or has no number to step, would leave the
  // run silently unstepped: the run does not start.
  ModelRecord* model = nullptr;
  DeviceRecord* device = nullptr;
  if (!FindStepPart(c, s.upperTarget, &model, &device)) return 0;  // unresolved: named at the end
  if (!model && !device) return Fail(report, s.name, kMsgCantStep);
  const std::string param = Trim(s.param);
  // An empty parameter means the part's own value, the same as "Value" in any letter case.
  const bool isValue = param.empty() || EqualNoCase(param, "Value");
  // The "value." prefix marks a parameter of this one part, as opposed to a parameter of the model
  // it names.
  const bool partParam = param.size() >= 6 && EqualNoCase(param.substr(0, 6), "value.");
  if (model && !isValue && !partParam) {
    // A model parameter named through a part: every part of that model steps.
    s.resolved = true;
    s.targetModelType = model->type;
    s.modelName = model->name;
    return ResolveModelParam(s, report);
  }
  if (model) s.targetModelType = model->type;
  // The order of the branches matters: a passive part is taken here just for its plain value, and
  // any other parameter of it falls through to the failure at the end of the chain.
  if (auto* passive = dynamic_cast<PassiveDevice*>(device); passive && isValue) {
    s.target = &passive->value;
    s.nominalTarget = &passive->nominalValue;
  } else if (auto* source = dynamic_cast<SpiceSourceRecord*>(device)) {
    // The plain value of a source is its DC value, so both spellings end at the same number.
    s.target = isValue ? SourceParamTarget(*source, "dc.value") : SourceParamTarget(*source, param);
    if (!s.target) return Fail(report, s.name + "." + param, kMsgSpiceStepping);
  } else if (auto* mos = dynamic_cast<MosfetRecord*>(device); mos && partParam) {
    for (const MosPartParam& p : kMosPartParams)
      if (EqualNoCase(param, p.name)) {
        s.target = &(mos->*p.value);
        if (p.given) {
          s.givenTarget = &(mos->*p.given);
          // WriteTarget sets the flag to 1 with each value, so its old state is kept here for
          // kStepRestore to put back.
          s.savedGiven = *s.givenTarget;
        }
      }
    if (!s.target) return Fail(report, s.name + "." + param, kMsgSpiceStepping);
  } else if (IsLine(device) && partParam) {
    const bool lossy = dynamic_cast<LossyLineRecord*>(device) != nullptr;
    for (const LinePartParam& p : kLinePartParams)
      if (p.lossy == lossy && EqualNoCase(param, p.name)) s.partKeyword = p.keyword;
    if (!s.partKeyword) return Fail(report, s.name + "." + param, kMsgSpiceStepping);
    // A line's constant has no pointer to write through: target stays null, ReadTarget gives 0 and
    // WriteTarget changes nothing. The value arrives when SteppedPartValue answers for this
    // keyword, hence the rebuild.
    s.rebuildNeeded = true;
    s.direct = true;
    s.resolved = true;
    return 0;
  } else if (!isValue) {
    // A part parameter this part does not have: the run must not start.
    return Fail(report, s.name + "." + param, kMsgSpiceStepping);
  }
  // Reached with a null target when a plain value was asked of a part without one, such as a
  // MOSFET.
  if (!s.target) return Fail(report, FormatStepTargetName(s, true), kMsgCantStep);
  s.direct = true;
  s.resolved = true;
  return 0;
}

// The target is written as type, blank, model name, and is split at the first blank. Each return
// of 0 before resolved is set means not found, which ResolveStepParam turns into the error.
int ResolveModel(StepParam& s, bool report) {
  const size_t blank = s.upperTarget.find(' ');
  if (blank == std::string::npos) return 0;
  const std::string typeName = s.upperTarget.substr(0, blank);
  const std::string modelName = Trim(s.upperTarget.substr(blank + 1));
  s.modelType = FindModelType(typeName.c_str());
  if (s.modelType < 0) return 0;
  // The type asked for stays in modelType, while the row handed back by FindModelOfType becomes
  // targetModelType and decides which parameter table is used.
  int row = s.modelType;
  ModelRecord* m = FindModelOfType(s.modelType, modelName, &row);
  if (!m) return 0;
  s.targetModelType = row;
  s.resolved = true;
  s.modelName = m->name;
  return ResolveModelParam(s, report);
}

int ResolveSymbol(StepParam& s, NetlistCircuit& c) {
  const SymbolEntry* e = c.symbols.FindEntry(s.upperTarget, 1);
  if (!e) e = c.symbols.FindEntry(s.upperTarget, 0);
  // A function has no single value to step, so it counts as not found.
  if (!e || e->IsFunction()) return 0;
  s.resolved = true;
  s.rebuildNeeded = true;
  // Makes StepNextValues ask for a rebuild at every case, because a symbol's value takes effect
  // when the circuit is built.
  GetStepping().symbolStepping = true;
  return 0;
}

// A linear step that never overshoots To and points from From to To; a log
// factor that rises on a rising range and falls on a falling one, limited to
// the ratio of the ends.
double NormalizeStep(bool log, double from, double to, double step) {
  if (!log) {
    const double d = to - from;
    // From 10 to 0 with step 3 gives -3, hence 10, 7, 4, 1. A step of 20 is cut to -10, hence 10
    // and 0. Equal ends give a zero step.
    const double s = std::min(std::fabs(step), std::fabs(d));
    return d > 0 ? s : -s;
  }
  // Returned unchanged so that CheckLogStep can refuse it.
  if (step <= 0) return step;
  const double f = std::fabs(step);
  if (std::fabs(from) > std::fabs(to)) {
    // From 1000 to 1 with step 10 the factor becomes 0.1, hence 1000, 100, 10, 1.
    double factor = f < 1 ? f : 1 / f;
    if (from != 0 && factor < to / from) factor = to / from;
    return factor;
  }
  if (std::fabs(from) < std::fabs(to)) {
    double factor = f > 1 ? f : 1 / f;
    // From 1 to 5 with step 10 the factor is cut to 5, hence 1 and 5. The test on from avoids a
    // division by zero before CheckLogStep has seen the ends.
    if (from != 0 && factor > to / from) factor = to / from;
    return factor;
  }
  return f;
}

int CheckLogStep(double from, double to, double step) {
  // A factor of 1 would repeat From for ever, and CountStepValues would divide by its logarithm,
  // which is zero.
  if (step == 0 || step == 1 || step < 0) return kMsgLogStep;
  if (from == 0 || to == 0) return kMsgLogZero;
  // Multiplying by a positive factor keeps the sign of From, so a To on the other side of zero
  // cannot be reached.
  if ((from < 0 ? -1 : 1) != (to < 0 ? -1 : 1)) return kMsgLogSameSign;
  return 0;
}

int ReadList(StepParam& s, bool report) {
  // The added comma lets the last item end like the others.
  std::string text = s.from + ",";
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  for (char* item = buffer.data(); *item;) {
    char* next = SkipToTopLevelComma(item);
    const std::string piece = Trim(item);
    item = next;
    // Empty items are dropped, so "1,,2" yields two values.
    if (piece.empty()) continue;
    if (IsSymbolic(s)) {
      // Items for a symbol stay text: they are evaluated case by case in SymbolListValue and
      // handed to the rebuilt circuit as written, apart from letter case.
      s.listTexts.push_back(piece);
      continue;
    }
    int code = 0;
    const double v = EvaluateValue(piece.c_str(), &code);
    if (code) return Fail(report, s.from, code, s.from.c_str());
    s.listValues.push_back(v);
  }
  if (s.listValues.empty() && s.listTexts.empty()) return Fail(report, s.from, kMsgMissingList, s.from.c_str());
  // Begin writes fromValue as the first case of a numeric list. A symbolic list leaves it 0 and
  // takes its first value from SymbolListValue.
  s.fromValue = s.listValues.empty() ? 0.0 : s.listValues[0];
  return 0;
}

int ReadValues(StepParam& s, bool report) {
  if (IsList(s)) return ReadList(s, report);
  const std::pair<const std::string*, double*> fields[] = {
      {&s.from, &s.fromValue}, {&s.to, &s.toValue}, {&s.value, &s.stepValue}};
  // In the same order as the fields above, so that each bad field gets its own message.
  constexpr int kMessages[] = {kMsgIllegalFrom, kMsgIllegalTo, kMsgIllegalStep};
  for (int i = 0; i < 3; ++i) {
    int code = 0;
    *fields[i].second = EvaluateValue(fields[i].first->c_str(), &code);
    // An empty field is refused as well, whatever value the evaluation gave it.
    if (code || Trim(*fields[i].first).empty()) return Fail(report, *fields[i].first, kMessages[i]);
  }
  s.stepValue = NormalizeStep(IsLog(s), s.fromValue, s.toValue, s.stepValue);
  if (!IsLog(s)) {
    // A zero step is accepted when the ends are equal, which makes a single case.
    if (s.stepValue == 0 && s.toValue != s.fromValue) return Fail(report, s.value, kMsgIllegalStep);
    return 0;
  }
  if (int id = CheckLogStep(s.fromValue, s.toValue, s.stepValue)) return Fail(report, s.value, id);
  return 0;
}

// The target's present value.
double ReadTarget(const StepParam& s) {
  if (s.direct) return s.target ? *s.target : 0.0;
  if (s.paramIndex < 0) return 0.0;
  // Reads one model of that type and name, although WriteTarget addresses the parameter by name; a
  // missing model or an index beyond its values reads as 0.
  const ModelRecord* m = FindModelOfType(s.targetModelType, s.modelName);
  return m && size_t(s.paramIndex) < m->ownValues.size() ? m->ownValues[size_t(s.paramIndex)] : 0.0;
}

// Writes a value into the target: the part's number, or the parameter of
// every model of the type and name (a value the parameter's rules refuse
// leaves the models as they are and stops stepping).
void WriteTarget(StepParam& s, double value) {
  if (s.direct) {
    if (s.target) *s.target = value;
    if (s.nominalTarget) *s.nominalTarget = value;
    if (s.givenTarget) *s.givenTarget = 1;
    return;
  }
  if (s.paramIndex < 0) return;
  ModelSlot slot;
  slot.number = value;
  char text[512] = "";
  if (CheckModelParamText(s.paramIndex, s.targetModelType, slot, 1, false, text, sizeof text)) {
    ShowRunError(kFieldNone, 0, -1, s.name.c_str(), kMsgCantStep, "", "", "");
    // WriteTarget returns nothing, so the error travels through the shared state: ApplyStepParam
    // returns it and StepNextValues then unresolves all records.
    GetStepping().stepError = kMsgReported;
    return;
  }
  WriteModelParameter(s.targetModelType, s.modelName, s.paramIndex, value);
}

void NoteStructureChange(StepParam& s, double now, double before) {
  // Applies to model parameters, since direct and symbolic targets keep paramIndex at -1. The flag
  // is just raised here; StepNextValues clears it once it has asked for the rebuild.
  if (s.paramIndex >= 0 && NeedsRebuildForParamChange(s.targetModelType, s.paramIndex, true, now, before))
    s.structureChanged = true;
}

double SymbolListValue(const StepParam& s, int position) {
  if (position < 0 || size_t(position) >= s.listTexts.size()) return 0.0;
  int code = 0;
  const double v = EvaluateValue(s.listTexts[size_t(position)].c_str(), &code);
  // A text that fails to evaluate counts as 0, like a position outside the list.
  return code ? 0.0 : v;
}

// The value of the record's n-th case (n from 0).
double CaseValue(const StepParam& s, int n) {
  if (IsList(s)) {
    if (IsSymbolic(s)) return SymbolListValue(s, n);
    // Beyond the end of the list the record keeps its present value.
    return size_t(n) < s.listValues.size() ? s.listValues[size_t(n)] : s.current;
  }
  // Each value is computed from From rather than from the previous one, so rounding does not pile
  // up: From 1 with factor 10 gives 100 for n = 2.
  if (IsLog(s)) return s.fromValue * std::pow(s.stepValue, n);
  return s.fromValue + n * s.stepValue;
}

StepParam* Records() { return GetStepping().records; }

// The run's value of a stepped symbol, for a circuit built during the run.
bool SteppedSymbolValue(const std::string& qualifiedName, std::string* value, void*) {
  // A DC sweep writes its value after the stepped ones: the same symbol takes the swept value.
  if (SweptSymbolValue(qualifiedName, value)) return true;
  StepParam* records = Records();
  for (int i = 0; records && i < kStepParamsPerAnalysis; ++i) {
    const StepParam& s = records[i];
    if (!s.resolved || !IsSymbolic(s) || s.upperTarget != Upper(qualifiedName)) continue;
    // Uses the position and value last applied, which are those of the case being built.
    if (IsList(s) && size_t(s.lastListPosition) < s.listTexts.size()) {
      *value = Upper(s.listTexts[size_t(s.lastListPosition)]);
    } else {
      char text[40];
      FormatC(text, sizeof text, "%g", s.lastApplied);
      *value = text;
    }
    return true;
  }
  // A toleranced symbol takes the value drawn for the Monte Carlo case.
  return MonteCarloSymbolValue(qualifiedName, value);
}

// A line built during the run takes the constants its records stepped to.
bool SteppedPartValue(const std::string& partName, const char* keyword, double* value) {
  // Returning false leaves value untouched, so a caller can keep its own number for a constant
  // that is not stepped.
  StepParam* records = Records();
  if (!records) return false;
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
    const StepParam& s = records[i];
    if (!s.resolved || !s.partKeyword || std::strcmp(s.partKeyword, keyword) != 0 || s.upperTarget != Upper(partName))
      continue;
    *value = s.lastApplied;
    return true;
  }
  return false;
}

// A model built during the run takes the values its records stepped to.
void ApplyStepsToModel(ModelRecord& model) {
  StepParam* records = Records();
  for (int i = 0; records && i < kStepParamsPerAnalysis; ++i) {
    const StepParam& s = records[i];
    // Direct records are left out because their value belongs to a part; the index is checked
    // against this model's own array before it is used.
    if (!s.resolved || s.direct || s.paramIndex < 0 || s.targetModelType != model.type ||
        !EqualNoCase(s.modelName, model.name) || size_t(s.paramIndex) >= model.ownValues.size())
      continue;
    model.ownValues[size_t(s.paramIndex)] = s.lastApplied;
  }
  // A DC sweep writes its value after the stepped ones.
  StoreDCSweptValues(model);
}

}  // namespace

bool FindStepPart(NetlistCircuit& c, const std::string& upperName, ModelRecord** model, DeviceRecord** device) {
  const SpicePart* part = c.FindPartByName(upperName, 1);
  *model = nullptr;
  *device = nullptr;
  if (!part) return false;
  const BuildState& st = GetBuildState();
  // The position of the part in the circuit's list is also its index in partDevice, so the part
  // must come from this same list.
  const size_t index = size_t(part - c.parts.data());
  *device = index < st.partDevice.size() ? static_cast<DeviceRecord*>(st.partDevice[index]) : nullptr;
  const std::string* modelAttribute = part->Attribute("MODEL");
  // The attribute gives a name without a type, so the types are tried in order and the first one
  // holding that name wins.
  if (modelAttribute && !Trim(*modelAttribute).empty())
    for (int type = 0; type < kModelTypeCount && !*model; ++type) *model = FindModelOfType(type, Trim(*modelAttribute));
  return true;
}

// Pair each call with one Restore. A second call in between would replace the saved settings with
// the cleared ones.
void SteppingBackup::SaveAndDisable(CircuitAnalysisState& state, int analysis) {
  constexpr uint32_t kRunOptionBits = 0x300;  // Save, Retrieve
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
    settings[i] = state.steps[analysis][i].flags;
    state.steps[analysis][i].flags = 0;
  }
  monteCarlo = state.monteCarlo[analysis].word;
  state.monteCarlo[analysis].word = 0;
  AnalysisLimits& limits = state.Limits(analysis);
  runOptions = limits.option & kRunOptionBits;
  limits.option &= ~kRunOptionBits;
  saved = true;
}

void SteppingBackup::Restore(CircuitAnalysisState& state, int analysis) {
  // Makes a Restore without a preceding save harmless to the settings, which would otherwise be
  // overwritten with zeros.
  if (!saved) return;
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) state.steps[analysis][i].flags = settings[i];
  state.monteCarlo[analysis].word = monteCarlo;
  // Adds the saved bits and leaves the other options as they are now.
  state.Limits(analysis).option |= runOptions;
  saved = false;
}

SteppingState& GetStepping() {
  static RunMemory<SteppingState> state;
  return *state;
}

int ResolveStepParam(StepParam& s, NetlistCircuit& c, bool report) {
  // Everything derived from an earlier circuit is reset first, so no old pointer or index survives
  // into this resolution. A record that is switched off or has no name returns 0 with resolved
  // still false.
  s.modelType = s.targetModelType = s.paramIndex = -1;
  s.target = s.nominalTarget = nullptr;
  s.givenTarget = nullptr;
  s.partKeyword = nullptr;
  s.direct = s.resolved = s.rebuildNeeded = s.structureChanged = false;
  s.lastListPosition = 0;
  s.listValues.clear();
  s.listTexts.clear();
  s.modelName.clear();
  if (!(s.flags & kStepOn)) return 0;
  s.upperTarget = Upper(Trim(s.name));
  if (s.upperTarget.empty()) return 0;
  // A record written without a method steps linearly.
  s.mode = s.flags & kMethodBits;
  if (!s.mode) s.mode = kStepLinear;
  int code = 0;
  // The resolvers return 0 both for success and for a target not found; the resolved flag tells
  // the two apart.
  if (s.flags & kStepComponent) code = ResolveComponent(s, c, report);
  else if (IsModelKind(s)) code = ResolveModel(s, report);
  else if (s.flags & kStepSymbolic) code = ResolveSymbol(s, c);
  // The values are read after the target is found, so an absent target is reported before a bad
  // number.
  if (!code && s.resolved) code = ReadValues(s, report);
  // A resolver may have set the flag before a later check failed, so it is withdrawn here.
  if (code) s.resolved = false;
  if (!code && !s.resolved) {
    // A target that is not in the circuit would leave the run unstepped.
    const int id = IsModelKind(s) ? kMsgNoModel : (s.flags & kStepComponent) ? kMsgNoComponent : kMsgNoDefine;
    code = Fail(report, s.name, id, s.upperTarget.c_str());
  }
  return code;
}

int CountStepValues(const StepParam& s) {
  if (IsList(s)) return int(IsSymbolic(s) ? s.listTexts.size() : s.listValues.size());
  const double range = std::fabs(s.toValue - s.fromValue);
  if (!IsLog(s)) {
    if (s.stepValue == 0) return 1;
    // From 0 to 1 with step 0.1 gives 11 values. The factor 1.00001 keeps a quotient of 9.99999
    // from losing the last one, and the cap at 1001 keeps the conversion to int in range.
    return int(std::floor(std::min(range / std::fabs(s.stepValue) * 1.00001 + 1, 1001.0)));
  }
  // Natural logarithms serve here, as the base cancels in the division: 1 to 1000 with factor 10
  // gives 6.908 / 2.303 + 1, hence 4 values.
  const double decades = std::fabs(std::log(std::fabs(s.toValue)) - std::log(std::fabs(s.fromValue)));
  return int(std::floor(std::min(decades * 1.00001 / std::fabs(std::log(s.stepValue)) + 1, 1001.0)));
}

int ApplyStepParam(StepParam& s, int action, bool advance) {
  SteppingState& st = GetStepping();
  if (!s.resolved) return st.stepError;
  // A symbol has no target in memory; its current value is tracked here and picked up by
  // SteppedSymbolValue.
  const bool writes = !IsSymbolic(s);
  switch (action) {
    case kStepBegin:
      // Must precede the write of From, or the nominal would be lost.
      if (writes) s.savedNominal = ReadTarget(s);
      s.listPosition = s.lastListPosition = 0;
      s.current = IsList(s) && IsSymbolic(s) ? SymbolListValue(s, 0) : s.fromValue;
      if (writes) WriteTarget(s, s.current);
      NoteStructureChange(s, s.current, s.savedNominal);
      s.lastApplied = s.current;
      break;
    case kStepNext: {
      const double before = s.lastApplied;
      // The first step after StartStepping repeats From instead of moving on; the hold is used up
      // even when the record does not advance.
      if (s.hold) {
        s.hold = false;
      } else if (advance) {
        // The counter holds the number of values already used, which is also the zero-based index
        // of the next one.
        if (IsList(s)) s.listPosition = s.caseCounter;
        s.current = CaseValue(s, s.caseCounter);
      }
      if (writes) WriteTarget(s, s.current);
      NoteStructureChange(s, s.current, before);
      s.lastApplied = s.current;
      s.lastListPosition = s.listPosition;
      break;
    }
    case kStepRestore:
      // The current value is left as it is, so kStepReapply can still write it later.
      if (writes) WriteTarget(s, s.savedNominal);
      // Comes after WriteTarget, which has just set the flag to 1.
      if (s.givenTarget) *s.givenTarget = s.savedGiven;
      break;
    case kStepReapply:
      if (writes) WriteTarget(s, s.current);
      s.lastListPosition = s.listPosition;
      break;
    case kStepSaveNominal:
      if (writes) s.savedNominal = ReadTarget(s);
      break;
    default: break;
  }
  return st.stepError;
}

int PrepareStepping(CircuitAnalysisState& state, int analysis, NetlistCircuit& c, bool report) {
  SteppingState& st = GetStepping();
  st.records = state.steps[analysis];
  st.simultaneous = state.simultaneous[analysis];
  st.circuit = &c;
  st.totalCases = 0;
  st.symbolStepping = false;
  st.active = false;
  st.stepError = 0;
  StepParam* records = st.records;
  // Each failure leaves stepping off with a single case, and no record keeps a pointer.
  auto fail = [&](int code) {
    st.active = false;
    st.totalCases = 1;
    UnresolveAllSteps();
    return code;
  };
  // An error already marked in the run control stops the preparation before any record is
  // resolved.
  if (GetRunControl().runErrorReported) return fail(kMsgReported);
  for (int i = 0; i < kStepParamsPerAnalysis; ++i)
    if (int code = ResolveStepParam(records[i], c, report)) {
      // Lets the dialog open at the record that failed.
      st.currentTab = i;
      return fail(code);
    }
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
    StepParam& s = records[i];
    if (!s.resolved) continue;
    s.stepCount = CountStepValues(s);
    if (s.stepCount > kMaxCases) {
      st.currentTab = i;
      return fail(Fail(report, FormatStepTargetName(s, true), kMsgTooManyCases));
    }
  }
  for (int i = 0; i < kStepParamsPerAnalysis; ++i)
    for (int j = i + 1; j < kStepParamsPerAnalysis; ++j) {
      const StepParam& a = records[i];
      const StepParam& b = records[j];
      if (!a.resolved || !b.resolved || (a.flags & kKindBits) != (b.flags & kKindBits) ||
          a.modelType != b.modelType)
        continue;
      // The forced form includes the parameter name, so two different parameters of one part are
      // not taken for duplicates.
      const std::string name = FormatStepTargetName(a, true);
      if (EqualNoCase(name, FormatStepTargetName(b, true))) {
        st.currentTab = j;
        return fail(Fail(report, name, kMsgSteppedTwice, name.c_str()));
      }
    }
  int count = -1;
  long long product = 1;
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
    const StepParam& s = records[i];
    if (!s.resolved) continue;
    st.active = true;
    // Records that move together must run out together, so every count has to equal the one before
    // it.
    if (st.simultaneous && count >= 0 && count != s.stepCount) {
      st.currentTab = i;
      return fail(Fail(report, FormatStepTargetName(s, true), kMsgSimultaneousCounts));
    }
    count = s.stepCount;
    // With each count at most 1000, the cap at 2^40 keeps the next product far from overflowing.
    product = std::min<long long>(product * s.stepCount, 1LL << 40);
  }
  // Nested counts of 3 and 4 give 12 cases, whereas simultaneous records of 4 values each give 4.
  st.totalCases = !st.active ? 1 : st.simultaneous ? count : int(std::min<long long>(product, 1LL << 30));
  if (st.totalCases < 1) st.totalCases = 1;
  return 0;
}

int StartStepping() {
  SteppingState& st = GetStepping();
  StepParam* records = Records();
  if (!records) return 0;
  int innermost = -1;
  // Slots are walked from the highest down, so the first resolved one met is the innermost,
  // fastest wheel.
  for (int i = kStepParamsPerAnalysis - 1; i >= 0; --i) {
    StepParam& s = records[i];
    s.caseCounter = 0;
    if (!s.resolved) continue;
    if (innermost < 0) innermost = i;
    // The first case of a temperature keeps the From value Begin writes.
    s.hold = true;
    if (int e = ApplyStepParam(s, kStepBegin, true)) return e;
  }
  if (!st.simultaneous)
    for (int i = 0; i < kStepParamsPerAnalysis; ++i)
      if (records[i].resolved && i != innermost) records[i].caseCounter = 1;
  return 0;
}

int StepNextValues(bool* rebuild) {
  SteppingState& st = GetStepping();
  StepParam* records = Records();
  *rebuild = false;
  if (!records || !st.active) return 0;
  bool advanced = false;
  // With 2 outer and 3 inner values, calls 1 to 3 move the inner wheel. On call 4 its counter is
  // 3, so it goes back to From and the outer wheel takes its second value, which makes 6 cases.
  for (int i = kStepParamsPerAnalysis - 1; i >= 0; --i) {
    StepParam& s = records[i];
    if (!s.resolved) continue;
    bool changed = false;
    if (s.caseCounter < s.stepCount && !advanced) {
      ApplyStepParam(s, kStepNext, true);
      ++s.caseCounter;
      changed = true;
      // One wheel moves forward per call when nested; the slots below it in number then just write
      // their current value again.
      if (!st.simultaneous) advanced = true;
    } else if (!st.simultaneous) {
      if (advanced) {
        ApplyStepParam(s, kStepNext, false);
      } else {
        // This wheel has turned round: back to From while the next one moves.
        ApplyStepParam(s, kStepRestore, false);
        // Begin has written case 0, so the next value for this wheel is case 1.
        s.caseCounter = 1;
        ApplyStepParam(s, kStepBegin, false);
        changed = true;
      }
    }
    // A record that needs a rebuild asks for one when its value moved, whereas a structure change
    // asks whether or not the wheel advanced.
    if ((s.rebuildNeeded && changed) || s.structureChanged) {
      s.structureChanged = false;
      *rebuild = true;
    }
    if (st.stepError) {
      const int e = st.stepError;
      // The remaining records are not visited, and the targets keep their last values because
      // unresolved records are no longer restored.
      UnresolveAllSteps();
      return e;
    }
  }
  if (st.symbolStepping) *rebuild = true;
  return 0;
}

void RestoreAllSteps() {
  StepParam* records = Records();
  if (!records) return;
  // Unresolved records are skipped inside ApplyStepParam, so this has no effect after
  // UnresolveAllSteps.
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) ApplyStepParam(records[i], kStepRestore, false);
}

void ReapplyAllSteps() {
  StepParam* records = Records();
  if (!records) return;
  // Writes through the stored pointers, so the records must already refer to the rebuilt circuit.
  // Counters and holds do not change.
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) ApplyStepParam(records[i], kStepReapply, false);
}

// Drops the links without writing anything back; call RestoreAllSteps first if the nominals are
// wanted.
void UnresolveAllSteps() {
  StepParam* records = Records();
  if (!records) return;
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
    records[i].resolved = false;
    records[i].target = records[i].nominalTarget = nullptr;
    records[i].givenTarget = nullptr;
  }
  GetStepping().active = false;
  GetStepping().symbolStepping = false;
}

void EndStepping() {
  // Has to come first, since it finds the records through the pointer that is cleared below.
  UnresolveAllSteps();
  SteppingState& st = GetStepping();
  st.records = nullptr;
  st.circuit = nullptr;
  st.totalCases = 1;
  st.stepError = 0;
}

std::string FormatStepTargetName(const StepParam& s, bool force) {
  if (s.param.empty() || (!force && EqualNoCase(Trim(s.param), "Value"))) return s.name;
  return s.name + "." + s.param;
}

std::string FormatStepValue(const StepParam& s) { return FormatStepValue(s, s.current, s.listPosition); }

std::string FormatValueText(double value) {
  char b[kNumberTextSize];
  FormatNumber(b, value, 15, 'G', 0);
  std::string text = b;
  // Removes one trailing blank from the formatted number, so labels do not end in a space.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string FormatStepValue(const StepParam& s, double value, int listPosition) {
  // A position outside the list falls back to the number.
  if (IsList(s) && IsSymbolic(s) && listPosition >= 0 && size_t(listPosition) < s.listTexts.size())
    return s.listTexts[size_t(listPosition)];
  return FormatValueText(value);
}

bool FindStepSlotByTarget(const double* target) {
  StepParam* records = Records();
  if (!records || !target) return false;
  // Compares addresses, not values. Model, symbol and line records have a null target and so do
  // not match.
  for (int i = 0; i < kStepParamsPerAnalysis; ++i)
    if (records[i].resolved && records[i].target == target) return true;
  return false;
}

void InstallStepRunValues(bool on) {
  // The callbacks look up the records when they are called, so they answer with the values of the
  // case being built.
  SetRunSymbolValues(on ? &SteppedSymbolValue : nullptr, nullptr);
  SetRunModelValues(on ? &ApplyStepsToModel : nullptr);
  SetRunPartValues(on ? &SteppedPartValue : nullptr);
}

}  // namespace kv
