#include "netlist/symbol_sweep.h"

#include <set>

#include "core/c_locale.h"
#include "devices/independent_source.h"
#include "devices/passive_common.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/source_values.h"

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

}  // namespace

bool SymbolSweep::Bind(NetlistCircuit& c, const std::string& name) {
  bound_ = false;
  dependents_.clear();
  parts_.clear();
  passes_ = 0;
  SymbolTable& table = c.symbols;
  int scope = 1, index = table.Find(1, name);
  if (index < 0) index = table.Find(scope = 0, name);
  if (index < 0 || table.Entries(scope)[size_t(index)].IsFunction()) return false;
  swept_ = {scope, index, table.Entries(scope)[size_t(index)].value};

  // The symbols defined from it, directly or through others.
  std::set<std::string> names = {Upper(table.Entries(scope)[size_t(index)].name)};
  std::set<std::pair<int, int>> seen = {{scope, index}};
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
  }

  // What else reads them: models, options and initial conditions keep the
  // values they were built with.
  for (const ModelTableEntry& m : c.modelTable.entries)
    if (Reads(m.parameters, names)) return false;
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
      if (Upper(attribute) != "VALUE") return false;
      reads = true;
    }
    if (!reads) continue;
    if (!ValueChangesInPlace(part, int(p), names)) return false;
    parts_.push_back(int(p));
  }
  bound_ = true;
  return true;
}

int SymbolSweep::Apply(NetlistCircuit& c, double value) {
  if (!bound_) return 0;
  // Every digit of the double: the parts get the value the sweep shows.
  char text[40];
  FormatC(text, sizeof text, "%.17g", value);
  c.symbols.SetValue(swept_.scope, swept_.index, text, false);
  return Reevaluate(c);
}

void SymbolSweep::Restore(NetlistCircuit& c) {
  if (!bound_) return;
  c.symbols.SetValue(swept_.scope, swept_.index, swept_.value, false);
  for (const SymbolRef& d : dependents_) c.symbols.SetValue(d.scope, d.index, d.value, false);
  Reevaluate(c);
  bound_ = false;
}

int SymbolSweep::Reevaluate(NetlistCircuit& c) {
  SymbolTable& table = c.symbols;
  if (!table.exportFlag)
    for (int pass = 0; pass < passes_; ++pass)
      for (const SymbolRef& d : dependents_)
        if (table.SetValue(d.scope, d.index, table.Entries(d.scope)[size_t(d.index)].valueAsWritten, true))
          return kMsgReported;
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
  return 0;
}

}  // namespace kv
