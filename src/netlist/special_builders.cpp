#include "netlist/special_builders.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "circuit/component_kind_table.h"
#include "devices/dependent_source.h"
#include "devices/function_source.h"
#include "devices/independent_source.h"
#include "devices/laplace_source.h"
#include "devices/lossy_line.h"
#include "devices/opamp.h"
#include "devices/passive_common.h"
#include "devices/poly_source.h"
#include "devices/sample_hold.h"
#include "devices/switches.h"
#include "devices/table_source.h"
#include "devices/transmission_line.h"
#include "engine/device_expression.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "generated/model_slots.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/device_builders.h"
#include "netlist/device_expressions.h"
#include "netlist/internal_elements.h"
#include "netlist/netlist_circuit.h"
#include "netlist/model_types.h"
#include "netlist/netlist_text.h"
#include "netlist/part_templates.h"
#include "netlist/sparam_file.h"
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

// A value the model's law divides by or takes the logarithm of must be
// above zero (a switch's resistances); one a line's constants give must not
// be negative. 0 when it is, else 15055 after the message naming it.
int RequireAbove(NetlistCircuit& c, int partIndex, const char* name, double value, bool orZero) {
  if (value > 0.0 || (orZero && value == 0.0)) return 0;
  const int id = orZero ? 14071 : 14070;
  return ReportPartError(c, partIndex, id, FormatBuildMessage(id, name, value));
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
  if (RequireAbove(c, partIndex, "RON", model->values[VSWITCHModel::RON], false) ||
      RequireAbove(c, partIndex, "ROFF", model->values[VSWITCHModel::ROFF], false))
    return nullptr;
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

// Window switch: VALUE "T|V|I,limit1,limit2,RON,ROFF" (missing values
// allowed, limit2 1e30 when only one limit is given).
int BuildSwitch(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  value = TrimBlanks(value);
  auto illegal = [&] { return ReportPartError(c, partIndex, 10835, FormatBuildMessage(10835, value.c_str())); };
  if (value.empty()) return illegal();
  SwitchMode mode;
  switch (std::toupper(static_cast<unsigned char>(value[0]))) {
    case 'T': mode = SwitchMode::Time; break;
    case 'V': mode = SwitchMode::Voltage; break;
    case 'I': mode = SwitchMode::Current; break;
    default: return illegal();
  }
  // Fields by position: 1 is the mode letter's own, 2 and 3 the limits, 4
  // RON, 5 ROFF.
  double fields[6] = {0, 0, 0, 1e30, 0, 0};
  bool given[6] = {};
  size_t at = 1, position = 1;
  const bool oneLimit = value.size() <= 2 || value.find(',', 2) == std::string::npos;
  while (at <= value.size() && position <= 5) {
    size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    const std::string field = TrimBlanks(value.substr(at, comma - at));
    if (position >= 2 && !field.empty()) {
      if (int code = EvaluatePartValue(field, &fields[position])) return ReportValueError(c, partIndex, code, field);
      given[position] = true;
    }
    at = comma + 1;
    ++position;
  }
  if (oneLimit) fields[3] = 1e30;
  if (!given[2] || fields[2] == fields[3]) return illegal();
  auto* s = new SwitchRecord;
  s->partName = ScopedPartName(c, part);
  s->nodeA = PartNode(part, 0);
  s->nodeB = PartNode(part, 1);
  s->ctrlPos = PartNode(part, 2);
  s->ctrlNeg = PartNode(part, 3);
  s->switchMode = mode;
  s->threshold1 = fields[2];
  s->threshold2 = fields[3];
  s->onConductance = 1.0 / (fields[4] == 0.0 ? 0.001 : fields[4]);
  s->offConductance = 1.0 / (fields[5] == 0.0 ? 1e9 : fields[5]);
  DeviceListTable[SwitchList].Add(s);
  return RegisterDevicePart(c, partIndex, s);
}

int ResolveSwitchInductors(NetlistCircuit& c) {
  int result = 0;
  for (auto* r = DeviceListTable[SwitchList].head; r; r = r->next) {
    auto* s = static_cast<SwitchRecord*>(r);
    if (s->switchMode != SwitchMode::Current) continue;
    for (auto* l = DeviceListTable[InductorList].head; l && !s->ctrlInductor; l = l->next) {
      int a = 0, b = 0;
      PassiveNodes(l, &a, &b);
      if ((a == s->ctrlPos && b == s->ctrlNeg) || (a == s->ctrlNeg && b == s->ctrlPos)) s->ctrlInductor = l;
    }
    if (!s->ctrlInductor) {
      const auto* part = static_cast<const SpicePart*>(s->part);
      ReportPartError(c, int(part - c.parts.data()), 10865, FormatBuildMessage(10865));
      result = 15055;
    }
  }
  return result;
}

namespace {

// Level 3: the Boyle-Cohn-Pederson-Solomon macromodel of ordinary elements.
// Nodes 1 to 5 are the pins (NC+, NC-, VEE, VO, VCC), 6 to 20 internal: the
// input pair's collectors (6, 7) and emitters (8, 9) with their common
// emitter 10, the gain stage 12 behind GA and GCM, the output stage 13 to 15
// (13 and 14 across RO2, F1 and the clamps), the clamp and current-limit
// sources' far ends 16 to 20, 11 the zero-volt sensing source of the gain
// stage, 18 the output-current sense H1 drives.
int BuildOpampMacromodel(NetlistCircuit& c, int partIndex, ModelRecord* model) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  auto op = std::make_unique<OpampRecord>();
  op->partName = ScopedPartName(c, part);
  op->model = model;
  op->level = OpampLevel::Macromodel;
  op->inPos = PartNode(part, 0);
  op->inNeg = PartNode(part, 1);
  op->out = PartNode(part, 3);
  int n[21] = {0, op->inPos, op->inNeg, PartNode(part, 2), op->out, PartNode(part, 4)};
  for (int i = 6; i <= 20; ++i) n[i] = AddInternalNode(c, op->partName + "_" + std::to_string(i));
  const auto type = static_cast<OpampInputType>(static_cast<int>(model->values[OPAModel::TYPE]));
  const bool npn = type == OpampInputType::Npn;
  // The input devices' side: collectors (drains) load from VCC for NPN
  // inputs, from VEE for PNP and junction-FET inputs.
  const int load = npn ? n[5] : n[3];
  InternalElements e(c, partIndex);
  OpampMacroElements& m = op->macro;
  m.tail = e.Source(false, "IEE", n[10], npn ? n[3] : n[5], 0.0);
  SpiceSourceRecord* vs1 = e.Source(true, "VS1", n[11], 0, 0.0);
  m.vc = e.Source(true, "VC", n[5], n[16], 0.0);
  m.ve = e.Source(true, "VE", n[17], n[3], 0.0);
  m.vlp = e.Source(true, "VLP", n[19], 0, 0.0);
  m.vln = e.Source(true, "VLN", 0, n[20], 0.0);
  SpiceSourceRecord* vs2 = e.Source(true, "VS2", n[13], n[15], 0.0);
  m.f1 = e.Poly(kPolyIofI, "F1", n[13], n[14], {{0, 0, vs1}, {0, 0, m.vc}, {0, 0, m.ve}, {0, 0, m.vlp}, {0, 0, m.vln}},
                {0, 0, 0, 0, 0, 0});
  e.Poly(kPolyVofV, "E1", n[14], 0, {{n[5], 0}, {n[3], 0}}, {0.0, 0.5, 0.5});
  e.Poly(kPolyVofI, "H1", n[18], 0, {{0, 0, vs2}}, {0.0, 1000.0});
  m.gcm = e.Poly(kPolyIofV, "GCM", 0, n[12], {{n[10], 0}}, {0.0, 0.0});
  m.ga = e.Poly(kPolyIofV, "GA", n[12], 0, {{n[6], n[7]}}, {0.0, 0.0});
  m.c1 = e.Passive('C', "C1", n[6], n[7], 0.0);
  m.ce = e.Passive('C', "CE", n[10], n[14], 0.0);
  m.c2 = e.Passive('C', "C2", n[12], n[13], 0.0);
  m.rc1 = e.Passive('R', "RC1", load, n[6], 0.0);
  m.rc2 = e.Passive('R', "RC2", load, n[7], 0.0);
  m.re1 = e.Passive('R', "RE1", n[8], n[10], 0.0);
  m.re2 = e.Passive('R', "RE2", n[9], n[10], 0.0);
  m.re = e.Passive('R', "RE", n[10], n[14], 0.0);
  m.rp = e.Passive('R', "RP", n[5], n[3], 0.0);
  m.r2 = e.Passive('R', "R2", n[12], n[11], 0.0);
  m.ro2 = e.Passive('R', "RO2", n[13], n[14], 0.0);
  m.routac = e.Passive('R', "ROUTAC", n[15], n[4], 0.0);
  m.diodeModel = e.DefaultModel(ModelD, "D");
  e.Diode("D5", n[3], n[5], m.diodeModel);
  m.clampHigh = e.Diode("D3", n[4], n[16], m.diodeModel);
  m.clampLow = e.Diode("D4", n[17], n[4], m.diodeModel);
  e.Diode("D1", n[18], n[19], m.diodeModel);
  e.Diode("D2", n[20], n[18], m.diodeModel);
  if (type == OpampInputType::Jfet) {
    m.input1Model = e.DefaultModel(ModelPJF, "J1");
    m.input2Model = e.DefaultModel(ModelPJF, "J2");
    e.Jfet("J1", n[6], n[2], n[8], m.input1Model);
    e.Jfet("J2", n[7], n[1], n[9], m.input2Model);
  } else {
    const int row = npn ? ModelNPN : ModelPNP;
    m.input1Model = e.DefaultModel(row, "QINN");
    m.input2Model = e.DefaultModel(row, "QINP");
    e.Bjt("Q1", n[6], n[2], n[8], m.input1Model);
    e.Bjt("Q2", n[7], n[1], n[9], m.input2Model);
  }
  // The values at 27 degrees: a model no macromodel realises is refused
  // here, before any run.
  std::string quiescent;
  if (int id = ApplyOpampMacromodel(op.get(), 27.0, gSimOptions.GMIN, true, &quiescent)) {
    ReportPartError(c, partIndex, id, FormatBuildMessage(id, op->partName.c_str(), quiescent.c_str()));
    return 15055;
  }
  OpampRecord* record = op.release();
  DeviceListTable[OpampList].Add(record);
  return RegisterDevicePart(c, partIndex, record);
}

}  // namespace

// Opamp pins: NC+, NC-, VEE, VO, VCC. Levels 1 and 2 leave the supplies
// unconnected; their resistors and capacitors are ordinary records whose
// values the opamp's temperature step derives from the model.
int BuildOpamp(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string modelName;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName)) return 15055;
  ModelRecord* model = FindEngineModel(c, partIndex, ModelOPA, TrimBlanks(modelName));
  if (!model) return 15055;
  model->values.assign(model->ownValues.begin(), model->ownValues.end());
  const OpampLevel level = OpampLevelOf(model);
  if (level == OpampLevel::Macromodel) return BuildOpampMacromodel(c, partIndex, model);
  auto* op = new OpampRecord;
  op->partName = ScopedPartName(c, part);
  op->model = model;
  op->level = level;
  op->inPos = PartNode(part, 0);
  op->inNeg = PartNode(part, 1);
  op->out = PartNode(part, 3);
  DeviceListTable[OpampList].Add(op);
  auto element = [&](char letter, const char* suffix, int a) {
    return static_cast<PassiveDevice*>(NewPassiveDevice(letter, op->partName + suffix, a, 0, PassiveValues{}));
  };
  if (level == OpampLevel::TwoPole) {
    op->internal1 = AddInternalNode(c, op->partName + "_1");
    op->internal2 = AddInternalNode(c, op->partName + "_2");
    op->r1 = element('R', "_R1", op->internal1);
    op->r2 = element('R', "_R2", op->internal2);
    op->c1 = element('C', "_C1", op->internal1);
    op->c2 = element('C', "_C2", op->internal2);
  }
  op->rout = element('R', "_ROUT", op->out);
  if (int id = UpdateOpampDevice(op)) {
    ReportPartError(c, partIndex, id, FormatBuildMessage(id, op->partName.c_str()));
    return 15055;
  }
  return RegisterDevicePart(c, partIndex, op);
}

namespace {

// True when the value writes the keyword as "KEY =": only its first
// occurrence counts, at the start of the value or after a blank.
bool KeywordAssigned(const std::string& value, const char* key) {
  const size_t at = value.find(key);
  if (at == std::string::npos || (at > 0 && value[at - 1] != ' ')) return false;
  size_t i = at + std::string(key).size();
  while (i < value.size() && value[i] == ' ') ++i;
  return i < value.size() && value[i] == '=';
}

}  // namespace

namespace {

// A run that steps a line's constants builds the line with its present
// values, as if the part gave them.
void TakeSteppedValues(const std::string& partName,
                       std::initializer_list<std::pair<TemplateValue*, const char*>> values) {
  for (const auto& [value, keyword] : values)
    if (RunPartValue(partName, keyword, &value->value)) value->given = 1;
}

// A lossy line: the value names its length first (a word that is none of
// the keywords) and LEN, R, L, G, C, each over the model's value for this
// line only.
int BuildLossyLine(NetlistCircuit& c, int partIndex, const ModelRecord* model, std::string value) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  auto modelValue = [&](int slot) {
    const double v = model ? model->ownValues[size_t(slot)] : kUnsetValue;
    return IsUnset(v) ? 0.0 : v;
  };
  TemplateValue len, r, l, g, cap;
  value = TrimBlanks(value);
  const size_t wordEnd = std::min(value.find_first_of(" ="), value.size());
  const std::string word = value.substr(0, wordEnd);
  bool keyword = false;
  for (const char* key : {"LEN", "R", "L", "G", "C"})
    keyword = keyword || (!word.empty() && std::string(key).rfind(word, 0) == 0);
  if (!word.empty() && !keyword) {
    if (int code = EvaluatePartValue(word, &len.value)) return ReportValueError(c, partIndex, code, word);
    len.given = 1;
    value = value.substr(wordEnd);
  }
  TemplateValue lenKey;
  if (ScanPartTemplate(c, partIndex, kLossyLineTemplate, value, {&lenKey, &r, &l, &g, &cap})) return 15055;
  if (lenKey.given) len = lenKey;
  auto* line = new LossyLineRecord;
  line->partName = ScopedPartName(c, part);
  TakeSteppedValues(line->partName, {{&len, "LEN"}, {&r, "R"}, {&l, "L"}, {&g, "G"}, {&cap, "C"}});
  line->port1Pos = PartNode(part, 0);
  line->port1Neg = PartNode(part, 1);
  line->port2Pos = PartNode(part, 2);
  line->port2Neg = PartNode(part, 3);
  line->r = r.given ? r.value : modelValue(TRNModel::R);
  line->l = l.given ? l.value : modelValue(TRNModel::L);
  line->g = g.given ? g.value : modelValue(TRNModel::G);
  line->c = cap.given ? cap.value : modelValue(TRNModel::C);
  line->length = len.given ? len.value : modelValue(TRNModel::LEN);
  DeviceListTable[LossyLineList].Add(line);
  if (RequireAbove(c, partIndex, "R", line->r, true) || RequireAbove(c, partIndex, "L", line->l, true) ||
      RequireAbove(c, partIndex, "G", line->g, true) || RequireAbove(c, partIndex, "C", line->c, true))
    return 15055;
  if (int id = DeriveLossyLine(line)) return ReportPartError(c, partIndex, id, FormatBuildMessage(id));
  return RegisterDevicePart(c, partIndex, line);
}

}  // namespace

// Tline: an ideal line by Z0 and TD (or F and NL); a line with neither is
// lossy. Values given on the part override its model's for this line only.
int BuildTransmissionLine(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string modelName, value;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName) || ExpandPartAttribute(c, partIndex, "VALUE", value))
    return 15055;
  modelName = TrimBlanks(modelName);
  value = AsciiUpperString(value);
  const ModelRecord* model = nullptr;
  if (!modelName.empty()) {
    ModelRecord* found = FindEngineModel(c, partIndex, ModelTRN, modelName);
    if (!found) return 15055;
    found->values.assign(found->ownValues.begin(), found->ownValues.end());
    model = found;
  }
  auto modelValue = [&](int slot) { return model ? model->ownValues[size_t(slot)] : kUnsetValue; };
  // A line given its impedance is ideal: one given nothing else lacks its
  // delay, which the ideal line's own message says.
  bool ideal = KeywordAssigned(value, "F") || KeywordAssigned(value, "TD") || KeywordAssigned(value, "NL") ||
               KeywordAssigned(value, "Z0") || KeywordAssigned(value, "ZO");
  for (int slot : {TRNModel::ZO, TRNModel::TD, TRNModel::F, TRNModel::NL})
    if (model && model->written.size() > size_t(slot) && model->written[size_t(slot)]) ideal = true;
  const bool writesZo = value.find("ZO") != std::string::npos;
  if (writesZo && value.find("Z0") != std::string::npos) ideal = false;
  if (!ideal) return BuildLossyLine(c, partIndex, model, value);

  const bool byDelay = value.find("TD") != std::string::npos;
  std::string templateText = byDelay ? kIdealLineDelayTemplate : kIdealLineLengthTemplate;
  templateText[3] = writesZo ? 'O' : '0';
  TemplateValue z0, td, f, nl;
  const std::vector<void*> outputs =
      byDelay ? std::vector<void*>{&z0, &td} : std::vector<void*>{&z0, &f, &nl};
  if (ScanPartTemplate(c, partIndex, templateText.c_str(), value, outputs)) return 15055;
  TakeSteppedValues(ScopedPartName(c, part), {{&z0, "Z0"}, {&td, "TD"}, {&f, "F"}, {&nl, "NL"}});
  if (td.given && !(td.value > 1e-16)) return ReportPartError(c, partIndex, 10892, FormatBuildMessage(10892));
  const double zo = z0.given ? z0.value : modelValue(TRNModel::ZO);
  double delay = td.given ? td.value : modelValue(TRNModel::TD);
  if (IsUnset(zo) || (IsUnset(delay) && !f.given && IsUnset(modelValue(TRNModel::F))))
    return ReportPartError(c, partIndex, 10859, FormatBuildMessage(10859));
  if (IsUnset(delay)) {
    const double freq = f.given ? f.value : modelValue(TRNModel::F);
    double length = nl.given ? nl.value : modelValue(TRNModel::NL);
    if (IsUnset(length)) length = 0.25;  // a quarter wave, the model's default
    if (freq == 0.0 || length == 0.0) return ReportPartError(c, partIndex, 10867, FormatBuildMessage(10867));
    delay = length / freq;
  }
  // A delay from the model or from F and NL is held to the same bound: a
  // line that takes no time (or negative time) has no step to limit.
  if (!(delay > 1e-16)) return ReportPartError(c, partIndex, 10892, FormatBuildMessage(10892));
  auto* l = new IdealLineRecord;
  l->partName = ScopedPartName(c, part);
  l->port1Pos = PartNode(part, 0);
  l->port1Neg = PartNode(part, 1);
  l->port2Pos = PartNode(part, 2);
  l->port2Neg = PartNode(part, 3);
  l->z0 = std::max(zo, kMinLineImpedance);
  l->delay = delay;
  DeviceListTable[IdealLineList].Add(l);
  l->port1Internal = AddInternalNode(c, l->partName + "_int1");
  l->port2Internal = AddInternalNode(c, l->partName + "_int2");
  return RegisterDevicePart(c, partIndex, l);
}

namespace {

bool NameCharacter(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; }

// The values of a table text, groups of `width` values in order: round
// brackets only group (they become blanks), an expression stands in curly
// brackets, values are separated by commas or blanks. 0, or 15055 after the
// fault was reported on the part.
int ReadTableValues(NetlistCircuit& c, int partIndex, const std::string& text, size_t width,
                    std::vector<double>* values) {
  auto bracketFault = [&](const char* what, char bracket) {
    return ReportPartError(c, partIndex, 10857, FormatBuildMessage(10857, what, bracket));
  };
  int round = 0, curly = 0;
  for (char ch : text) {
    if (ch == '(') ++round;
    if (ch == ')' && --round < 0) return bracketFault("Extra", ')');
    if (ch == '{') ++curly;
    if (ch == '}' && --curly < 0) return bracketFault("Extra", '}');
  }
  if (round > 0) return bracketFault("Missing", ')');
  if (curly > 0) return bracketFault("Missing", '}');
  std::vector<std::string> tokens(1);
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (depth == 0 && (ch == '(' || ch == ')' || ch == ' ' || ch == '\t' || ch == ',')) {
      if (!tokens.back().empty()) tokens.emplace_back();
      continue;
    }
    if (ch == '{') ++depth;
    if (depth == 0 && !NameCharacter(ch) && ch != '.') {
      // A sign belongs to a number: at its start or in its exponent.
      const bool sign = (ch == '+' || ch == '-') &&
                        (tokens.back().empty() || (i >= 2 && (text[i - 1] == 'E' || text[i - 1] == 'e') &&
                                                   (std::isdigit(static_cast<unsigned char>(text[i - 2])) ||
                                                    text[i - 2] == '.')));
      if (!sign) return ReportPartError(c, partIndex, 10868, FormatBuildMessage(10868));
    }
    if (ch == '}') --depth;
    tokens.back() += ch;
  }
  if (tokens.back().empty()) tokens.pop_back();
  if (tokens.empty() || tokens.size() % width != 0)
    return ReportPartError(c, partIndex, 10833, FormatBuildMessage(10833));
  for (const std::string& token : tokens) {
    double v = 0.0;
    if (int code = EvaluatePartValue(token, &v)) return ReportValueError(c, partIndex, code, token);
    values->push_back(v);
  }
  // The first column is the table's abscissa: ascending, so that a look-up
  // finds one segment for each value.
  for (size_t i = width; i < values->size(); i += width)
    if ((*values)[i] < (*values)[i - width])
      return ReportPartError(c, partIndex, 10635, FormatBuildMessage(10635, tokens[i].c_str()));
  return 0;
}

// The Z forms: every lone Z of the text is the delay of one clock period,
// exp(S / fclock).
int BuildDelayExpression(NetlistCircuit& c, int partIndex, std::string& text) {
  std::string clock;
  if (ExpandPartAttribute(c, partIndex, "CLOCK FREQUENCY", clock)) return 15055;
  clock = TrimBlanks(clock);
  if (clock.empty()) return ReportPartError(c, partIndex, 10893, FormatBuildMessage(10893));
  const std::string delay = "(EXP(S/(" + clock + ")))";
  const std::string separators = " ,=()[]<>{}^~*/+-'!|&";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 'Z') continue;
    const bool before = i == 0 || separators.find(text[i - 1]) != std::string::npos;
    const bool after = i + 1 == text.size() || separators.find(text[i + 1]) != std::string::npos;
    if (!before || !after) continue;
    text.replace(i, 1, delay);
    i += delay.size() - 1;
  }
  return 0;
}

// The magnitude and phase words of a frequency table (MAG, DB or R_I; DEG
// or RAD); DB and DEG when none is given.
int ReadTableKeywords(NetlistCircuit& c, int partIndex, LaplaceSourceRecord* s) {
  std::string words;
  if (ExpandPartAttribute(c, partIndex, "KEYWORD", words)) return 15055;
  s->magnitudeFormat = LaplaceMagnitude::Decibel;
  s->phaseFormat = LaplacePhase::Degrees;
  bool magnitudeGiven = false, phaseGiven = false;
  size_t at = 0;
  for (;;) {
    const size_t start = words.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    at = std::min(words.find(' ', start), words.size());
    const std::string word = words.substr(start, at - start);
    const bool magnitude = word == "MAG" || word == "DB" || word == "R_I";
    const bool phase = word == "DEG" || word == "RAD";
    if (!magnitude && !phase) return ReportPartError(c, partIndex, 10844, FormatBuildMessage(10844, word.c_str()));
    if (magnitude && magnitudeGiven) return ReportPartError(c, partIndex, 10845, FormatBuildMessage(10845));
    if (phase && phaseGiven) return ReportPartError(c, partIndex, 10846, FormatBuildMessage(10846));
    if (magnitude) {
      magnitudeGiven = true;
      s->magnitudeFormat = word == "MAG" ? LaplaceMagnitude::Linear
                           : word == "DB" ? LaplaceMagnitude::Decibel
                                          : LaplaceMagnitude::RealImaginary;
    } else {
      phaseGiven = true;
      s->phaseFormat = word == "DEG" ? LaplacePhase::Degrees : LaplacePhase::Radians;
    }
  }
  if (s->magnitudeFormat == LaplaceMagnitude::RealImaginary && phaseGiven)
    return ReportPartError(c, partIndex, 10850, FormatBuildMessage(10850));
  return 0;
}

}  // namespace

int BuildLaplaceSource(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  const int kind = part.kind;
  const bool table = kind >= kKindLtIofV && kind <= kKindLtVofI;
  const bool delayed = kind >= kKindZlfIofV && kind <= kKindZlfVofI;
  const int base = table ? kKindLtIofV : delayed ? kKindZlfIofV : kKindLfIofV;
  std::string text;
  if (ExpandPartAttribute(c, partIndex, table ? "FREQ" : delayed ? "ZEXP" : "LAPLACE", text)) return 15055;
  auto s = std::make_unique<LaplaceSourceRecord>();
  s->partName = ScopedPartName(c, part);
  s->form = static_cast<SourceForm>(kind - base);
  s->outPos = PartNode(part, 0);
  s->outNeg = PartNode(part, 1);
  s->inPos = PartNode(part, 2);
  s->inNeg = PartNode(part, 3);
  if (table) {
    if (ReadTableKeywords(c, partIndex, s.get())) return 15055;
    std::vector<double> values;
    if (ReadTableValues(c, partIndex, text, 3, &values)) return 15055;
    if (values.size() < 6) return ReportPartError(c, partIndex, 10833, FormatBuildMessage(10833));
    for (size_t i = 0; i < values.size(); i += 3) s->points.push_back({values[i], values[i + 1], values[i + 2]});
  } else {
    if (delayed && BuildDelayExpression(c, partIndex, text)) return 15055;
    if (CompileTransferFunction(c, partIndex, text, &s->transfer)) return 15055;
  }
  LaplaceSourceRecord* record = s.release();
  DeviceListTable[table ? LaplaceTableList : LaplaceSourceList].Add(record);
  return RegisterDevicePart(c, partIndex, record);
}

// The two-port of an S-parameter file: Y11 and Y12 drive port 1 (pins 1, 2)
// from the voltages of ports 1 and 2, Y21 and Y22 drive port 2 (pins 3, 4).
int BuildSParameterPart(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string file;
  if (ExpandPartAttributeAsWritten(c, partIndex, "FILE", file)) return 15055;
  const std::string name = ScopedPartName(c, part);
  SParameterFile table;
  if (ReadSParameterPart(file, name, table)) return 15055;
  static const char* const kNames[4] = {"Y11", "Y12", "Y21", "Y22"};
  static const int kOut[4] = {0, 0, 2, 2}, kIn[4] = {0, 2, 0, 2};
  DeviceRecord* first = nullptr;
  for (int k = 0; k < 4; ++k) {
    auto s = std::make_unique<LaplaceSourceRecord>();
    s->partName = name + "_" + kNames[k];
    s->form = SourceForm::CurrentOfVoltage;
    s->outPos = PartNode(part, size_t(kOut[k]));
    s->outNeg = PartNode(part, size_t(kOut[k] + 1));
    s->inPos = PartNode(part, size_t(kIn[k]));
    s->inNeg = PartNode(part, size_t(kIn[k] + 1));
    s->magnitudeFormat = LaplaceMagnitude::Decibel;
    s->phaseFormat = LaplacePhase::Degrees;
    for (const FrequencyTableEntry& e : BuildYTable(table.rows, k))
      s->points.push_back({e.frequency, e.magnitudeDb, e.phaseDegrees});
    s->part = &c.parts[size_t(partIndex)];
    LaplaceSourceRecord* record = s.release();
    DeviceListTable[LaplaceTableList].Add(record);
    if (!first) first = record;
  }
  return RegisterDevicePart(c, partIndex, first);
}

namespace {

// A function source of the part's, outside the list of named parts (the
// integrators and differentiators of its value).
FunctionSourceRecord* NewFunctionSource(NetlistCircuit& c, int partIndex, const std::string& name, FunctionOutput kind,
                                        int outPos, int outNeg, const std::string& text) {
  auto s = std::make_unique<FunctionSourceRecord>();
  s->partName = name;
  s->part = &c.parts[size_t(partIndex)];
  s->kind = kind;
  s->outPos = outPos;
  s->outNeg = outNeg;
  std::vector<int> equations;
  if (CompileFunctionSource(c, partIndex, text, &s->value, &equations)) return nullptr;
  for (int equation : equations) s->dependencies.push_back({equation});
  FunctionSourceRecord* record = s.release();
  DeviceListTable[FunctionSourceList].Add(record);
  return record;
}

// SDT(x) and DDT(x) in a function source's value become circuits of their
// own whose output voltage the value reads instead: x drives node _In; the
// integral is the voltage of a 1 F capacitor fed with the current V(_In)
// (held at 0 through the operating point, with the build's DC path
// resistor beside it), the derivative the voltage of a 1 H inductor carrying
// that current.
int ExpandIntegrals(NetlistCircuit& c, int partIndex, const std::string& name, std::string& text) {
  int count = 0;
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    const std::string word = AsciiUpperString(text.substr(i, 3));
    if (word != "SDT" && word != "DDT") continue;
    if (i > 0 && (NameCharacter(text[i - 1]) || text[i - 1] == '.')) continue;
    if (i + 3 < text.size() && NameCharacter(text[i + 3])) continue;  // a longer name, SDTX
    size_t open = i + 3;
    while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) ++open;
    if (open >= text.size() || text[open] != '(')
      return ReportPartError(c, partIndex, 11900, FormatBuildMessage(11900, "("));
    size_t close = open;
    for (int depth = 0; close < text.size(); ++close) {
      if (text[close] == '(') ++depth;
      if (text[close] == ')' && --depth == 0) break;
    }
    if (close >= text.size()) return ReportPartError(c, partIndex, 11900, FormatBuildMessage(11900, ")"));
    ++count;
    const std::string suffix = count > 1 ? std::to_string(count) : std::string();
    const std::string inName = name + "_In" + suffix, outName = name + "_Out" + suffix;
    const int in = AddInternalNode(c, inName), out = AddInternalNode(c, outName);
    const std::string argument = text.substr(open + 1, close - open - 1);
    if (!NewFunctionSource(c, partIndex, inName, FunctionOutput::Voltage, in, 0, argument)) return 15055;
    PassiveValues unit;
    unit.value = 1.0;
    if (word == "DDT") {
      NewLinearDependentSource(name + "_Ddt" + suffix, KindIofV, 0, out, in, 0, 1.0)->part = &c.parts[size_t(partIndex)];
      NewPassiveDevice('L', name + "_L" + suffix, out, 0, unit)->part = &c.parts[size_t(partIndex)];
    } else {
      if (!NewFunctionSource(c, partIndex, name + "_Sdt" + suffix, FunctionOutput::Current, 0, out,
                             "V(" + inName + ")*(T>0)"))
        return 15055;
      NewPassiveDevice('C', name + "_C" + suffix, out, 0, unit)->part = &c.parts[size_t(partIndex)];
      PassiveValues leak;
      leak.value = GetBuildState().gminResistance;
      NewPassiveDevice('R', name + "_R" + suffix, out, 0, leak)->part = &c.parts[size_t(partIndex)];
    }
    const std::string voltage = "V(" + outName + ")";
    text = text.substr(0, i) + voltage + text.substr(close + 1);
    i += voltage.size() - 1;
  }
  return 0;
}

}  // namespace

int BuildFunctionSource(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string text;
  if (ExpandPartAttribute(c, partIndex, "VALUE", text)) return 15055;
  const std::string name = ScopedPartName(c, part);
  if (ExpandIntegrals(c, partIndex, name, text)) return 15055;
  auto s = std::make_unique<FunctionSourceRecord>();
  s->partName = name;
  s->kind = part.kind == kKindNfi ? FunctionOutput::Current : FunctionOutput::Voltage;
  s->outPos = PartNode(part, 0);
  s->outNeg = PartNode(part, 1);
  std::vector<int> equations;
  if (CompileFunctionSource(c, partIndex, text, &s->value, &equations)) return 15055;
  for (int equation : equations) s->dependencies.push_back({equation});
  // An AC run also reads the part's FREQ formula (its value in the AC
  // analysis) and a current output's NOISE_EXPRESSION (its noise density).
  if (c.currentAnalysis == 1) {
    std::string freq, noise;
    if (ExpandPartAttribute(c, partIndex, "FREQ", freq)) return 15055;
    if (s->kind == FunctionOutput::Current && ExpandPartAttribute(c, partIndex, "NOISE_EXPRESSION", noise))
      return 15055;
    if (!TrimBlanks(freq).empty() && CompileFunctionSource(c, partIndex, freq, &s->acValue, &s->acDependencies))
      return 15055;
    if (!TrimBlanks(noise).empty() && CompileFunctionSource(c, partIndex, noise, &s->noise, &equations))
      return 15055;
  }
  FunctionSourceRecord* record = s.release();
  DeviceListTable[FunctionSourceList].Add(record);
  return RegisterDevicePart(c, partIndex, record);
}

int BuildTableSource(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string text;
  if (ExpandPartAttribute(c, partIndex, "TABLE", text)) return 15055;
  auto s = std::make_unique<TableSourceRecord>();
  s->partName = ScopedPartName(c, part);
  s->form = static_cast<SourceForm>(part.kind - kKindNtIofV);
  s->outPos = PartNode(part, 0);
  s->outNeg = PartNode(part, 1);
  s->inPos = PartNode(part, 2);
  s->inNeg = PartNode(part, 3);
  std::vector<double> values;
  if (ReadTableValues(c, partIndex, text, 2, &values)) return 15055;
  if (values.size() < 4) return ReportPartError(c, partIndex, 10833, FormatBuildMessage(10833));
  for (size_t i = 0; i < values.size(); i += 2) s->points.push_back({values[i], values[i + 1]});
  TableSourceRecord* record = s.release();
  DeviceListTable[TableSourceList].Add(record);
  return RegisterDevicePart(c, partIndex, record);
}

int BuildSampleHold(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string input, trigger, period;
  if (ExpandPartAttribute(c, partIndex, "INPUT EXPR", input) || ExpandPartAttribute(c, partIndex, "SAMPLE EXPR", trigger) ||
      ExpandPartAttribute(c, partIndex, "PERIOD", period))
    return 15055;
  input = TrimBlanks(input);
  trigger = TrimBlanks(trigger);
  period = TrimBlanks(period);
  if (trigger.empty() && period.empty()) return ReportPartError(c, partIndex, 10864, FormatBuildMessage(10864));
  auto s = std::make_unique<SampleHoldRecord>();
  s->partName = ScopedPartName(c, part);
  s->outPos = PartNode(part, 0);
  s->outNeg = PartNode(part, 1);
  if (!input.empty() && CompileDeviceValue(c, partIndex, input, &s->input, &s->inputConstant)) return 15055;
  s->triggered = !trigger.empty();
  if (s->triggered && CompileDeviceValue(c, partIndex, trigger, &s->trigger, &s->triggerConstant)) return 15055;
  if (!period.empty())
    if (int code = EvaluatePartValue(period, &s->period)) return ReportValueError(c, partIndex, code, period);
  SampleHoldRecord* record = s.release();
  DeviceListTable[SampleHoldList].Add(record);
  return RegisterDevicePart(c, partIndex, record);
}

}  // namespace kv
