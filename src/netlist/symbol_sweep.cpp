#include "netlist/symbol_sweep.h"

#include <set>
#include <vector>

#include <cstdlib>

#include "core/c_locale.h"
#include "devices/independent_source.h"
#include "engine/model_record.h"
#include "devices/passive_common.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/source_values.h"
#include "netlist/spice_text.h"
#include "netlist/subcircuit_expansion.h"

namespace kv {

namespace {

constexpr int kMsgReported = 15055;

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return s;
}

// True when the text names one of the symbols (a whole name, any case).
bool Reads(const std::string& text, const std::set<std::string>& names) {
  const std::string upper = Upper(text);
  for (size_t i = 0; i < upper.size();) {
    if (!IsSymbolNameStart(upper[i]) || (i > 0 && IsSymbolNameChar(upper[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < upper.size() && IsSymbolNameChar(upper[j])) ++j;
    if (names.count(upper.substr(i, j - i))) return true;
    i = j;
  }
  return false;
}

DeviceRecord* PartDevice(int partIndex) {
  const BuildState& st = GetBuildState();
  return size_t(partIndex) < st.partDevice.size() ? static_cast<DeviceRecord*>(st.partDevice[size_t(partIndex)])
                                                  : nullptr;
}

// A part whose value the sweep can give again: a resistor, capacitor or
// inductor whose value is a number (the symbol only in its first token, not
// in TC= or IC=), or an independent source without a waveform.
bool ValueChangesInPlace(const SpicePart& part, int partIndex, const std::set<std::string>& names) {
  DeviceRecord* device = PartDevice(partIndex);
  if (auto* passive = dynamic_cast<PassiveDevice*>(device)) {
    if (passive->valueExpr) return false;
    const std::string* value = part.Attribute("VALUE");
    size_t rest = 0;
    ReadToken(*value, &rest);
    return !Reads(value->substr(rest), names);
  }
  if (auto* source = dynamic_cast<SpiceSourceRecord*>(device)) return source->waveKind == WaveDC;
  return false;
}

// The instance scope a subcircuit call made: named after the calling part
// in the caller's scope. -1 when the call made none.
int InstanceScope(const NetlistCircuit& c, const SpicePart& call) {
  const std::string* name = call.Attribute("PART");
  if (!name) return -1;
  const std::string prefix = QualifyName(c.symbols, *name, call.scope);
  for (int s = 2; s < c.symbols.ScopeCount(); ++s) {
    const ScopeRecord& r = const_cast<NetlistCircuit&>(c).symbols.Scope(s);
    if (r.kind == 49 && r.parentScope == call.scope && r.namePrefix == prefix) return s;
  }
  return -1;
}

}  // namespace

bool SymbolSweep::Bind(NetlistCircuit& c, const std::string& name) {
  bound_ = false;
  dependents_.clear();
  calls_.clear();
  models_.clear();
  parts_.clear();
  passes_ = 0;
  SymbolTable& table = c.symbols;
  int scope = 1, index = table.Find(1, name);
  if (index < 0) index = table.Find(scope = 0, name);
  if (index < 0 || table.Entries(scope)[size_t(index)].IsFunction()) return false;
  swept_ = {scope, index, table.Entries(scope)[size_t(index)].value};
  inPlace_ = FindReaders(c);
  bound_ = true;
  return true;
}

bool SymbolSweep::FindReaders(NetlistCircuit& c) {
  SymbolTable& table = c.symbols;
  // The symbols defined from it, directly or through others, and the
  // parameters subcircuit calls pass from them to their instances.
  std::set<std::string> names = {Upper(table.Entries(swept_.scope)[size_t(swept_.index)].name)};
  std::set<std::pair<int, int>> seen = {{swept_.scope, swept_.index}};
  std::vector<std::string> fields;
  for (bool grew = true; grew; ++passes_) {
    grew = false;
    for (int s = 0; s < table.ScopeCount(); ++s) {
      const auto& entries = table.Entries(s);
      for (size_t i = 0; i < entries.size(); ++i) {
        if (seen.count({s, int(i)}) || !Reads(entries[i].valueAsWritten, names)) continue;
        seen.insert({s, int(i)});
        names.insert(Upper(entries[i].name));
        // A function's body is expanded where it is called; a value was
        // expanded when its scope was prepared and is expanded again.
        if (!entries[i].IsFunction()) dependents_.push_back({s, int(i), entries[i].value});
        grew = true;
      }
    }
    for (const SpicePart& part : c.parts) {
      const std::string* params = part.Attribute("PARAMS:");
      if (!params || !Reads(*params, names)) continue;
      const int instance = InstanceScope(c, part);
      if (instance < 0) return false;
      SplitSpiceFields(*params, fields);
      for (const Assignment& a : SplitAssignments(fields, 0, fields.size())) {
        const int i = table.Find(instance, a.name);
        if (i < 0 || seen.count({instance, i}) || !Reads(a.value, names)) continue;
        seen.insert({instance, i});
        names.insert(Upper(a.name));
        calls_.push_back({{instance, i, table.Entries(instance)[size_t(i)].value}, part.scope, a.value});
        grew = true;
      }
    }
  }

  // What else reads them: models change in place (a model derived from one
  // would keep the old values); options and initial conditions keep the
  // values they were built with.
  const BuildState& st = GetBuildState();
  for (size_t k = 0; k < c.modelTable.entries.size(); ++k) {
    const ModelTableEntry& m = c.modelTable.entries[k];
    if (!Reads(m.parameters, names)) continue;
    const auto built = st.engineModels.find(int(k));
    if (built == st.engineModels.end()) continue;  // no device uses it
    for (const ModelTableEntry& other : c.modelTable.entries)
      if (other.akoEntry == int(k)) return false;
    if (!m.akoBase.empty()) return false;
    models_.push_back({int(k), built->second});
  }
  for (const StatementText& s : c.statements) {
    const std::string word = Upper(s.text.substr(0, s.text.find(' ')));
    if (word != ".PARAM" && word != ".FUNC" && word != ".DEFINE" && Reads(s.text, names)) return false;
  }
  for (const auto& ic : c.icStatements)
    if (Reads(ic.second, names)) return false;
  for (size_t p = 0; p < c.parts.size(); ++p) {
    const SpicePart& part = c.parts[p];
    bool reads = false;
    for (const auto& [attribute, value] : part.attributes) {
      if (!Reads(value, names)) continue;
      const std::string which = Upper(attribute);
      if (which == "PART") continue;     // a part's name is no value
      if (which == "PARAMS:") continue;  // passed on above
      if (which != "VALUE") return false;
      reads = true;
    }
    if (!reads) continue;
    if (!ValueChangesInPlace(part, int(p), names)) return false;
    parts_.push_back(int(p));
  }
  return true;
}

int SymbolSweep::Apply(NetlistCircuit& c, double value) {
  if (!bound_) return 0;
  // Every digit of the double: the parts get the value the sweep shows.
  char text[40];
  FormatC(text, sizeof text, "%.17g", value);
  c.symbols.SetValue(swept_.scope, swept_.index, text, false);
  return inPlace_ ? Reevaluate(c) : kStructureChanged;
}

void SymbolSweep::Restore(NetlistCircuit& c) {
  if (!bound_) return;
  c.symbols.SetValue(swept_.scope, swept_.index, swept_.value, false);
  for (const CallParamRef& p : calls_) c.symbols.SetValue(p.symbol.scope, p.symbol.index, p.symbol.value, false);
  for (const SymbolRef& d : dependents_) c.symbols.SetValue(d.scope, d.index, d.value, false);
  if (inPlace_) Reevaluate(c);
  bound_ = false;
}

int SymbolSweep::Reevaluate(NetlistCircuit& c) {
  SymbolTable& table = c.symbols;
  if (!table.exportFlag)
    for (int pass = 0; pass < passes_; ++pass) {
      for (const CallParamRef& p : calls_) {
        std::string value;
        if (table.ExpandText(value, p.callerScope, p.text, true) ||
            table.SetValue(p.symbol.scope, p.symbol.index, value, true))
          return kMsgReported;
      }
      for (const SymbolRef& d : dependents_)
        if (table.SetValue(d.scope, d.index, table.Entries(d.scope)[size_t(d.index)].valueAsWritten, true))
          return kMsgReported;
    }
  int result = 0;
  for (const ModelRef& m : models_) {
    const int code = ReloadModel(c, m);
    if (code && code != kStructureChanged) return code;
    if (code) result = code;
  }
  for (int p : parts_) {
    std::string text;
    if (ExpandPartAttribute(c, p, "VALUE", text)) return kMsgReported;
    DeviceRecord* device = PartDevice(p);
    if (auto* passive = dynamic_cast<PassiveDevice*>(device)) {
      size_t rest = 0;
      const std::string first = ReadToken(text, &rest);
      double v = 0.0;
      if (int code = EvaluatePartValue(first, &v)) return ReportValueError(c, p, code, first);
      passive->nominalValue = passive->value = v;
    } else if (auto* source = dynamic_cast<SpiceSourceRecord*>(device)) {
      // The whole value text read again into a scratch record: the DC and AC
      // values follow the symbol, the rest of the built source stays.
      SpiceSourceRecord scratch;
      if (ParseSourceValueText(&scratch, text, true, &c, p)) return kMsgReported;
      source->dcValue = scratch.dcValue;
      source->acMagnitude = scratch.acMagnitude;
      source->acPhase = scratch.acPhase;
    }
  }
  return result;
}

// Reads the model's statement again (its values expanded with the symbols as
// they now stand) into the model the devices read; the temperature pass of
// the point derives the working values from them.
int SymbolSweep::ReloadModel(NetlistCircuit& c, const ModelRef& m) {
  ModelRecord& model = *m.model;
  const int row = model.type;
  const ModelTypeInfo& type = ModelType(row);
  NetlistModelRecord scratch;
  scratch.entry = m.entry;
  scratch.kind = row + 100;
  if (!scratch.AllocParameters(row)) return kMsgReported;
  scratch.nominal = static_cast<double*>(std::calloc(size_t(type.namedCount) + 1, sizeof(double)));
  if (type.domain == 0) scratch.tolerances = new ToleranceRecord[size_t(type.namedCount) + 1];
  scratch.FillDefaults(row, 0);
  // The build listed the statement's warnings once.
  const size_t warnings = ModelWarningList().size();
  int code = c.ParseModelStatement(&scratch, false);
  ModelWarningList().resize(warnings);
  bool rebuild = false;
  for (int i = 0; i < type.namedCount && !code; ++i) {
    if (type.params[i].kind == kParamText || size_t(i) >= model.ownValues.size()) continue;
    const double now = scratch.values[i].number, before = model.ownValues[size_t(i)];
    if (now == before) continue;
    if (NeedsRebuildForParamChange(row, i, true, now, before)) rebuild = true;
    model.ownValues[size_t(i)] = now;
    if (size_t(i) < model.values.size()) model.values[size_t(i)] = now;
  }
  for (int i = 0; i < type.namedCount; ++i)
    if (type.params[i].kind == kParamText) {
      std::free(scratch.values[i].text);
      scratch.values[i].text = nullptr;
    }
  scratch.Free();
  return code ? code : rebuild ? kStructureChanged : 0;
}

}  // namespace kv
