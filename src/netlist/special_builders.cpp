#include "netlist/special_builders.h"

#include <string>

#include "circuit/component_kind_table.h"
#include "devices/independent_source.h"
#include "devices/switches.h"
#include "engine/model_record.h"
#include "generated/model_slots.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "circuit/key_text.h"

namespace kv {
namespace {

// A smooth switch model whose thresholds coincide has no transition to run
// along and no side of the thresholds to be on: refused at the build.
bool ThresholdsApart(NetlistCircuit& c, int partIndex, const ModelRecord* m, const char* what) {
  if (m->values[VSWITCHModel::VON] != m->values[VSWITCHModel::VOFF]) return true;
  ReportPartError(c, partIndex, 10635, FormatBuildMessage(10635, what));
  return false;
}

template <class Record>
Record* NewSwitch(NetlistCircuit& c, int partIndex, DeviceListId list, int modelRow, const char* equalText) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string modelName;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName)) return nullptr;
  ModelRecord* model = FindEngineModel(c, partIndex, modelRow, TrimBlanks(modelName));
  if (!model) return nullptr;
  model->values.assign(model->ownValues.begin(), model->ownValues.end());
  if (!ThresholdsApart(c, partIndex, model, equalText)) return nullptr;
  auto* s = new Record;
  s->partName = ScopedPartName(c, part);
  s->model = model;
  s->nodeA = PartNode(part, 0);
  s->nodeB = PartNode(part, 1);
  DeviceListTable[list].Add(s);
  return s;
}

}  // namespace

int BuildVSwitch(NetlistCircuit& c, int partIndex) {
  auto* s = NewSwitch<VSwitchRecord>(c, partIndex, VSwitchList, ModelVSWITCH, "VON = VOFF");
  if (!s) return 15055;
  const SpicePart& part = c.parts[size_t(partIndex)];
  s->ctrlPos = PartNode(part, 2);
  s->ctrlNeg = PartNode(part, 3);
  return RegisterDevicePart(c, partIndex, s);
}

int BuildISwitch(NetlistCircuit& c, int partIndex) {
  auto* s = NewSwitch<ISwitchRecord>(c, partIndex, ISwitchList, ModelISWITCH, "ION = IOFF");
  if (!s) return 15055;
  return RegisterDevicePart(c, partIndex, s);
}

int ResolveCurrentSwitchSources(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  for (size_t i = 0; i < c.parts.size() && i < st.partDevice.size(); ++i) {
    if (c.parts[i].kind != kKindISwitch || !st.partDevice[i]) continue;
    auto* s = static_cast<ISwitchRecord*>(st.partDevice[i]);
    std::string ref;
    if (ExpandPartAttribute(c, int(i), "REF", ref)) return 15055;
    ref = TrimBlanks(ref);
    if (ref.empty()) return ReportPartError(c, int(i), 10854, FormatBuildMessage(10854));
    const SpicePart* source = c.FindPartByName(AsciiUpperString(ref), c.parts[i].scope);
    const size_t index = source ? size_t(source - c.parts.data()) : c.parts.size();
    auto* device = static_cast<DeviceRecord*>(index < st.partDevice.size() ? st.partDevice[index] : nullptr);
    // The controlling current is the branch current of a voltage source.
    s->ctrlBranch = nullptr;
    if (device) switch (source->kind) {
        case kKindVSpice:
        case kKindBattery: s->ctrlBranch = &static_cast<SpiceSourceRecord*>(device)->branch; break;
        case kKindPulseSource: s->ctrlBranch = &static_cast<PulseSourceRecord*>(device)->branch; break;
        case kKindSineSource: s->ctrlBranch = &static_cast<SineSourceRecord*>(device)->branch; break;
        default: break;
      }
    if (!s->ctrlBranch) return ReportPartError(c, int(i), 10799, FormatBuildMessage(10799, ref.c_str()));
  }
  return 0;
}

}  // namespace kv
