/*
 * Gathers the names a dialog can offer, in two stages that share one ParamNameList.
 * ListStepTargets adds the targets with an empty owner; ListStepParameters then takes the text of
 * one target and adds the parameters found under it, with that target as owner. Both read the
 * list's `sensitivity` flag while they filter, and the parameter stage reads `allParameters` too,
 * so set these before the call. Entries go in through Add, which drops repeats, so several calls
 * may fill the same list.
 */
#include "analysis/param_names.h"

#include <algorithm>

#include "analysis/step_part_params.h"
#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "circuit/component_kind_table.h"
#include "core/char_classes.h"
#include "core/text_helpers.h"
#include "devices/lossy_line.h"
#include "devices/passive_common.h"
#include "devices/transmission_line.h"
#include "engine/model_record.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"

namespace kv {

namespace {



// Parts a sensitivity analysis does not perturb: the reactive parts, the
// couplings (their values do not move an operating point) and the logic.
bool SensitivityExcludes(const SpicePart& part) {
  return part.kind == kKindInductor || part.kind == kKindCapacitor || part.kind == kKindK;
}

bool IsLine(const DeviceRecord* d) {
  return dynamic_cast<const IdealLineRecord*>(d) || dynamic_cast<const LossyLineRecord*>(d);
}

// The model's numeric parameters; a part's list leaves out the model's
// temperature parameters (the part has its own temperature). A line model
// offers its ideal constants when it gives ZO, else its lossy ones. The
// sensitivity analysis's default inputs are the parameters the model's
// statement gives.
void AddModelParameters(const ModelRecord& model, bool forPart, const std::string& owner, uint32_t flags,
                        ParamNameList& out) {
  const bool writtenOnly = out.sensitivity && !out.allParameters;
  const ModelTypeInfo& type = ModelType(model.type);
  // Line models return early, so neither the written-only test nor the temperature test below
  // touches their names.
  if (model.type == kModelTRN) {
    const int zo = FindModelParameter(kModelTRN, "ZO");
    // ZO counts as given only when its index lies inside ownValues, which may be shorter than the
    // type's parameter table, and the value there is set.
    const bool ideal = zo >= 0 && size_t(zo) < model.ownValues.size() && !IsUnset(model.ownValues[size_t(zo)]);
    const char* const ideals[] = {"ZO", "TD", "F", "NL"};
    const char* const lossy[] = {"R", "L", "G", "C", "LEN"};
    if (ideal)
      for (const char* n : ideals) out.Add(n, owner, flags);
    else
      for (const char* n : lossy) out.Add(n, owner, flags);
    return;
  }
  // The temperature parameters are four in a row from this index: 10 would leave out 10 to 13.
  // Zero or less switches the test off.
  const int t0 = type.temperatureIndex;
  for (int i = 0; i < type.namedCount; ++i) {
    if (type.params[i].kind != kParamNumber) continue;
    if (forPart && t0 > 0 && i >= t0 && i < t0 + 4) continue;
    // An index past the end of `written` counts as not written. The temperature parameters fall
    // out here even when the list is for the model itself.
    if (writtenOnly && (size_t(i) >= model.written.size() || !model.written[size_t(i)] ||
                        (t0 > 0 && i >= t0 && i < t0 + 4)))
      continue;
    out.Add(type.params[i].name, owner, flags);
  }
}

}  // namespace

void ParamNameList::Add(const std::string& name, const std::string& owner, uint32_t flags) {
  // Owners match without regard to case, names exactly: "Value" of r1 is dropped after "Value" of
  // R1, while "value" would be kept. The first entry keeps its flags.
  for (const Entry& e : entries)
    if (e.name == name && AsciiUpperString(e.owner) == AsciiUpperString(owner)) return;
  entries.push_back({owner, name, flags | 0x11});
}

std::vector<std::string> ParamNameList::Names() const {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(e.name);
  return names;
}

void ListStepTargets(NetlistCircuit& c, uint32_t kind, ParamNameList& out) {
  // The bits are tested in this order and one branch runs, so a mask with several bits lists the
  // first match only.
  if (kind & kStepComponent) {
    for (const SpicePart& part : c.parts) {
      const std::string* name = part.Attribute("PART");
      if (part.scope != 1 || !name || TrimmedCopy(*name).empty()) continue;
      if (out.sensitivity && SensitivityExcludes(part)) continue;
      ModelRecord* model = nullptr;
      DeviceRecord* device = nullptr;
      // The lookup takes the name in capitals, but the list keeps the spelling of the part.
      if (!FindStepPart(c, AsciiUpperString(TrimmedCopy(*name)), &model, &device)) continue;
      // A model is enough to qualify. Without one, the device itself must be of a class that
      // ListStepParameters can draw numbers from.
      if (!model && !dynamic_cast<PassiveDevice*>(device) && !dynamic_cast<SpiceSourceRecord*>(device) &&
          !dynamic_cast<MosfetRecord*>(device) && !IsLine(device))
        continue;
      if (out.sensitivity && model && ModelType(model->type).domain != 0) continue;
      out.Add(TrimmedCopy(*name), "", kStepComponent);
    }
  } else if (kind & kStepModel) {
    // Models come from the global lists, not from `c`.
    for (int type = 0; type < kModelTypeCount; ++type) {
      if (out.sensitivity && (type == kModelCAP || type == kModelIND || ModelType(type).domain != 0)) continue;
      for (const auto& model : gModelLists[type])
        if (model && !model->name.empty()) out.Add(std::string(ModelType(type).typeName) + " " + model->name, "", kStepModel);
    }
  } else if (kind & kStepSymbolic) {
    for (int scope = 0; scope < std::min(c.symbols.ScopeCount(), 2); ++scope)
      for (const SymbolEntry& e : c.symbols.Entries(scope))
        if (!e.IsFunction() && e.type != 4 && !e.name.empty()) out.Add(e.name, "", kStepSymbolic);
  }
}

void ListStepParameters(NetlistCircuit& c, uint32_t kind, const std::string& target, ParamNameList& out,
                        bool valueFirst) {
  const std::string owner = TrimmedCopy(target);
  // Added before the early returns, so a symbol gets it too. A passive part adds "Value" again
  // further down; Add drops that one, and the name stays first.
  if (valueFirst) out.Add("Value", owner, kind);
  if (kind & kStepSymbolic || owner.empty()) return;
  if (kind & kStepModel) {
    const size_t blank = owner.find(' ');
    if (blank == std::string::npos) return;
    const int type = FindModelType(AsciiUpperString(owner.substr(0, blank)).c_str());
    if (type < 0) return;
    if (ModelRecord* model = FindModelOfType(type, TrimmedCopy(owner.substr(blank + 1))))
      AddModelParameters(*model, false, owner, kStepModel, out);
    return;
  }
  ModelRecord* model = nullptr;
  DeviceRecord* device = nullptr;
  if (!FindStepPart(c, AsciiUpperString(owner), &model, &device)) return;
  if (auto* source = dynamic_cast<SpiceSourceRecord*>(device)) {
    for (const SourceParamName& p : kSourceParamNames) {
      // A negative `wave` marks a keyword that fits every waveform; the others must match the
      // source's own.
      if (p.wave >= 0 && p.wave != source->waveKind) continue;
      if (out.sensitivity && p.index != -1) continue;
      out.Add(SourceName(p.name, !source->IsVoltage()), owner, kStepComponent);
    }
  } else if (dynamic_cast<PassiveDevice*>(device)) {
    out.Add("Value", owner, kStepComponent);
  }
  if (!out.sensitivity) {
    // The device may be null when the part has only a model; the casts then give null and just the
    // model's parameters follow.
    if (dynamic_cast<MosfetRecord*>(device))
      for (const MosPartParam& p : kMosPartParams) out.Add(p.name, owner, kStepComponent);
    if (IsLine(device)) {
      const bool lossy = dynamic_cast<LossyLineRecord*>(device) != nullptr;
      for (const LinePartParam& p : kLinePartParams)
        if (p.lossy == lossy) out.Add(p.name, owner, kStepComponent);
    }
  }
  // The default inputs of a part are its own values: its model's are the
  // model's inputs.
  if (model && (out.allParameters || !out.sensitivity)) AddModelParameters(*model, true, owner, kStepComponent, out);
}

}  // namespace kv
