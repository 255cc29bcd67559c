#include "netlist/component_expansion.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "core/numbers.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/passive_common.h"
#include "engine/model_record.h"
#include "netlist/build_state.h"
#include "netlist/device_builders.h"
#include "netlist/device_expressions.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/part_templates.h"
#include "netlist/poly_sources.h"
#include "netlist/source_values.h"

namespace kv {

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The first token of a value: a braced group whole, else up to a blank.
std::string ReadToken(const std::string& text, size_t* rest) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) {
    *rest = text.size();
    return {};
  }
  size_t j = i;
  if (text[i] == '{') {
    int depth = 0;
    for (; j < text.size(); ++j) {
      if (text[j] == '{') ++depth;
      if (text[j] == '}' && --depth == 0) break;
    }
    j = std::min(j + 1, text.size());
  } else {
    while (j < text.size() && text[j] != ' ' && text[j] != ',') ++j;
  }
  *rest = j;
  return text.substr(i, j - i);
}

std::string PartName(NetlistCircuit& c, int partIndex) {
  return ScopedPartName(c, c.parts[size_t(partIndex)]);
}

int ValueError(NetlistCircuit& c, int partIndex, const std::string& text) {
  return ReportPartError(c, partIndex, 10635, FormatBuildMessage(10635, text.c_str()));
}

template <class Record>
Record* NewDevice(NetlistCircuit& c, int partIndex, DeviceListId list) {
  auto* d = new Record;
  d->partName = PartName(c, partIndex);
  DeviceListTable[list].Add(d);
  return d;
}

// Resistor, capacitor and inductor: value, then TC=tc1[,tc2] or IC=value.
int BuildPassive(NetlistCircuit& c, int partIndex, char letter) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string value, modelName;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName)) return 15055;
  modelName = Trim(modelName);
  const int row = letter == 'R' ? ModelRES : letter == 'C' ? ModelCAP : ModelIND;
  // A SPICE line whose only value is a word may name the part's model.
  const std::string word = Trim(value);
  if (modelName.empty() && part.Attribute(" FROMSPICE") && !word.empty() && word[0] != '{' &&
      word.find(' ') == std::string::npos && c.modelTable.Find(row, part.scope, word, &c.symbols) >= 0) {
    c.parts[size_t(partIndex)].SetAttribute("MODEL", word);
    c.parts[size_t(partIndex)].SetAttribute("VALUE", "");
    modelName = word;
    value.clear();
  }
  const ModelRecord* model = nullptr;
  if (!modelName.empty()) {
    model = FindEngineModel(c, partIndex, row, modelName);
    if (!model) return 15055;
  }
  size_t rest = 0;
  const std::string first = ReadToken(value, &rest);
  double v = letter == 'R' ? 0.5 : letter == 'C' ? 1.0 : 0.0;
  std::unique_ptr<DeviceExpression> expression;
  if (!first.empty() && EvaluatePartValue(first, &v)) {
    // A braced value that reads node voltages or the time is a device
    // expression, evaluated by the load at every iteration.
    if (first.front() != '{') return ValueError(c, partIndex, first);
    if (CompileDeviceValue(c, partIndex, first, &expression, &v)) return 15055;
  }
  std::string tail = Trim(value.substr(rest));
  double tc1 = 0, tc2 = 0, ic = 0;
  bool tc1Given = false, tc2Given = false, icGiven = false;
  if (!tail.empty()) {
    size_t w = 0;
    while (w < tail.size() && w < 50 && std::isalpha(static_cast<unsigned char>(tail[w]))) ++w;
    const std::string word = tail.substr(0, w);
    std::string after = Trim(tail.substr(w));
    const char* expected = letter == 'R' ? "TC" : "IC";
    if (word != expected) {
      const std::string shown = word.empty() ? tail : word;
      return ReportPartError(c, partIndex, 10847, FormatBuildMessage(10847, shown.c_str()));
    }
    if (after.empty() || after[0] != '=')
      return ReportPartError(c, partIndex, 11901, FormatBuildMessage(11901, "=", expected));
    after = Trim(after.substr(1));
    if (letter == 'R') {
      size_t r2 = 0;
      const std::string t1 = ReadToken(after, &r2);
      if (EvaluatePartValue(t1, &tc1)) return ValueError(c, partIndex, t1);
      tc1Given = true;
      std::string more = Trim(after.substr(r2));
      if (!more.empty()) {
        if (more[0] != ',') return ReportPartError(c, partIndex, 10847, FormatBuildMessage(10847, more.c_str()));
        more = Trim(more.substr(1));
        if (EvaluatePartValue(more, &tc2)) return ValueError(c, partIndex, more);
        tc2Given = true;
      }
    } else {
      if (EvaluatePartValue(after, &ic)) return ValueError(c, partIndex, after);
      icGiven = true;
    }
  }
  PassiveValues values;
  values.value = v;
  values.model = model;
  values.tc1 = tc1;
  values.tc2 = tc2;
  values.tc1Given = tc1Given;
  values.tc2Given = tc2Given;
  values.initialGiven = icGiven;
  values.initial = ic;
  DeviceRecord* d = NewPassiveDevice(letter, PartName(c, partIndex), PartNode(part, 0), PartNode(part, 1), values);
  if (expression) static_cast<PassiveDevice*>(d)->valueExpr = std::move(expression);
  RegisterDevicePart(c, partIndex, d);
  return 0;
}

// Diode: area, OFF and IC=; RS divided by the area puts the anode behind an
// internal node.
int BuildDiode(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  const int anode = PartNode(part, 0), cathode = PartNode(part, 1);
  if (anode == cathode) return 0;  // shorted: no device, no error
  std::string modelName, value;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName)) return 15055;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  ModelRecord* model = FindEngineModel(c, partIndex, ModelD, Trim(modelName));
  if (!model) return 15055;
  double area = 1.0, ic = 0.0;
  int off = 0;
  if (ScanPartTemplate(c, partIndex, kDiodeTemplate, value, {&area, &off, &ic})) return 15055;
  if (area == 0) return ReportPartError(c, partIndex, 10840, FormatBuildMessage(10840));
  auto* d = NewDevice<DiodeRecord>(c, partIndex, DiodeList);
  d->anodeNode = anode;
  d->cathodeNode = cathode;
  d->model = model;
  d->area = area;
  d->off = off;
  d->icVoltage = ic;
  const double rs = model->ownValues.size() > size_t(DRS) ? model->ownValues[DRS] : 0.0;
  d->anodePrimeNode = rs != 0.0 ? AddInternalNode(d->partName + "_Pside") : anode;
  RegisterDevicePart(c, partIndex, d);
  return 0;
}

int BuildIndependentSource(NetlistCircuit& c, int partIndex, bool voltage) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  auto* s = NewDevice<SpiceSourceRecord>(c, partIndex, SpiceSourceList);
  s->componentKind = voltage ? kKindVSpice : 11;
  s->plusNode = PartNode(part, 0);
  s->minusNode = PartNode(part, 1);
  RegisterDevicePart(c, partIndex, s);
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  return ParseSourceValueText(s, value, true, &c, partIndex);
}

}  // namespace

int PartNode(const SpicePart& part, size_t pin) {
  const BuildState& st = GetBuildState();
  if (pin >= part.nodes.size()) return 0;
  const int entry = part.nodes[pin];
  if (entry < 0 || entry >= int(st.nodeNumber.size())) return 0;
  return std::max(0, st.nodeNumber[size_t(entry)]);
}

int AddInternalNode(const std::string& name) {
  BuildState& st = GetBuildState();
  st.nodeNames.push_back(name);
  ++st.analogNodeCount;
  if (!name.empty()) st.internalNodes[AsciiUpperString(name)] = st.analogNodeCount;
  return st.analogNodeCount;
}

int ExpandPartAttribute(NetlistCircuit& c, int partIndex, const char* name, std::string& out) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  const std::string* text = part.Attribute(name);
  out.clear();
  if (!text || text->empty()) return 0;
  return c.symbols.ExpandText(out, part.scope, *text, false) ? 15055 : 0;
}

int EvaluatePartValue(const std::string& textIn, double* value) {
  std::string text = Trim(textIn);
  while (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = Trim(text.substr(1, text.size() - 2));
  if (text.empty()) return 15060;
  int code = 0;
  *value = EvaluateValue(text.c_str(), &code);
  return code;
}

ModelRecord* FindEngineModel(NetlistCircuit& c, int partIndex, int row, const std::string& name) {
  BuildState& st = GetBuildState();
  const SpicePart& part = c.parts[size_t(partIndex)];
  if (name.empty()) {
    ReportPartError(c, partIndex, 10834, FormatBuildMessage(10834, ""));
    return nullptr;
  }
  int error = 0;
  const int entry = c.FindOrLoadModel(row, part.scope, AsciiUpperString(name), &error);
  if (entry < 0) {
    if (!error) ReportPartError(c, partIndex, 10834, FormatBuildMessage(10834, name.c_str()));
    return nullptr;
  }
  auto found = st.engineModels.find(entry);
  if (found != st.engineModels.end()) return found->second;
  NetlistModelRecord* parsed = c.ResolveModels(-1, entry, false, false);
  if (!parsed) {
    ReportPartError(c, partIndex, 10834, FormatBuildMessage(10834, name.c_str()));
    return nullptr;
  }
  const int modelRow = parsed->row >= 0 ? parsed->row : row;
  const ModelTypeInfo& type = ModelType(modelRow);
  auto model = std::make_unique<ModelRecord>();
  model->type = modelRow;
  model->name = c.modelTable.entries[size_t(entry)].name;
  model->partName = ScopedPartName(c, part);
  model->ownValues.assign(size_t(type.namedCount), kUnsetValue);
  for (int i = 0; i < type.namedCount; ++i)
    if (type.params[i].kind != kParamText) model->ownValues[size_t(i)] = parsed->values[i].number;
  model->values.assign(size_t(std::max(type.valueSlots, type.namedCount)), 0.0);
  const auto& given = c.modelTable.entries[size_t(entry)].given;
  model->written.assign(given.begin(), given.end());
  ModelRecord* raw = model.get();
  if (modelRow >= 0 && modelRow < kModelTypeCount) gModelLists[modelRow].push_back(std::move(model));
  st.engineModels[entry] = raw;
  return raw;
}

void RegisterDevicePart(NetlistCircuit& c, int partIndex, DeviceRecord* device) {
  BuildState& st = GetBuildState();
  if (st.partDevice.size() < c.parts.size()) st.partDevice.resize(c.parts.size(), nullptr);
  st.partDevice[size_t(partIndex)] = device;
  device->part = &c.parts[size_t(partIndex)];
}

int ExpandComponents(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  st.partDevice.assign(c.parts.size(), nullptr);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    st.currentPart = int(i);
    const std::string& kind = c.parts[i].kindName;
    int r = 0;
    if (kind == "Resistor") r = BuildPassive(c, int(i), 'R');
    else if (kind == "Capacitor") r = BuildPassive(c, int(i), 'C');
    else if (kind == "Inductor") r = BuildPassive(c, int(i), 'L');
    else if (kind == "Diode") r = BuildDiode(c, int(i));
    else if (kind == "VSpice" || kind == "Battery") r = BuildIndependentSource(c, int(i), true);
    else if (kind == "ISpice" || kind == "Isource") r = BuildIndependentSource(c, int(i), false);
    else if (kind == "EVofV" || kind == "GIofV" || kind == "FIofI" || kind == "HVofI") {
      std::string value;
      r = ExpandPartAttribute(c, int(i), "VALUE", value);
      if (!r) r = BuildPolySource(c, int(i), value);
    } else if (kind == "K" || kind == "Subckt" || kind == "Macro" || kind == "Ground") {
      // Couplings are bound once every inductor exists; calls were expanded.
    } else {
      r = ReportPartError(c, int(i), 10910, FormatBuildMessage(10910, kind.c_str()));
    }
    if (r) return r;
  }
  return 0;
}

int ResolveCouplings(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  std::set<std::pair<const void*, const void*>> coupled;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (c.parts[i].kindName != "K") continue;
    st.currentPart = int(i);
    std::string names, value, core;
    if (ExpandPartAttribute(c, int(i), "INDUCTORS", names) || ExpandPartAttribute(c, int(i), "COUPLING", value) ||
        ExpandPartAttribute(c, int(i), "MODEL", core))
      return 15055;
    if (Trim(value).empty()) return ReportPartError(c, int(i), 10806, FormatBuildMessage(10806));
    if (!Trim(core).empty())
      return ReportPartError(c, int(i), 10910, FormatBuildMessage(10910, "CORE"));
    double k = 0;
    if (EvaluatePartValue(value, &k)) return ValueError(c, int(i), value);
    std::vector<DeviceRecord*> inductors;
    size_t pos = 0;
    for (;;) {
      size_t next = 0;
      const std::string name = ReadToken(names.substr(pos), &next);
      if (name.empty()) break;
      pos += next;
      if (inductors.size() >= 50)
        return ReportPartError(c, int(i), 10804, FormatBuildMessage(10804));
      const SpicePart* p = c.FindPartByName(name, c.parts[i].scope);
      const size_t index = p ? size_t(p - c.parts.data()) : c.parts.size();
      if (!p || p->kindName != "Inductor" || index >= st.partDevice.size() || !st.partDevice[index])
        return ReportPartError(c, int(i), 10802, FormatBuildMessage(10802, name.c_str()));
      auto* l = static_cast<DeviceRecord*>(st.partDevice[index]);
      if (std::find(inductors.begin(), inductors.end(), l) != inductors.end())
        return ReportPartError(c, int(i), 10803, FormatBuildMessage(10803, name.c_str()));
      inductors.push_back(l);
    }
    if (inductors.empty()) return ReportPartError(c, int(i), 10811, FormatBuildMessage(10811));
    if (inductors.size() == 1) return ReportPartError(c, int(i), 10808, FormatBuildMessage(10808));
    for (size_t a = 0; a < inductors.size(); ++a)
      for (size_t b = a + 1; b < inductors.size(); ++b) {
        // A pair of values: minmax returns references to its (temporary) arguments.
        const std::pair<const void*, const void*> key = std::minmax<const void*>(inductors[a], inductors[b]);
        if (!coupled.insert(key).second)
          return ReportPartError(c, int(i), 10810,
                                 FormatBuildMessage(10810, inductors[a]->partName.c_str(),
                                                    inductors[b]->partName.c_str()));
        DeviceRecord* pair = NewInductorCoupling(ScopedPartName(c, c.parts[i]), inductors[a], inductors[b], k);
        pair->part = &c.parts[i];
        // Both windings keep a DC path through the other's ground.
        int a1 = 0, a2 = 0, b1 = 0, b2 = 0;
        PassiveNodes(inductors[a], &a1, &a2);
        PassiveNodes(inductors[b], &b1, &b2);
        PassiveValues gmin;
        gmin.value = st.gminResistance;
        NewPassiveDevice('R', pair->partName + "_gmin", a1, b1, gmin);
      }
  }
  return 0;
}

}  // namespace kv
