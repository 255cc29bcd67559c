/*
 * Turns the parts of an expanded circuit into device records. ExpandComponents walks c.parts and
 * picks a builder by component kind; a typical builder expands the attribute texts, evaluates
 * them, finds the model, makes the record and finishes in RegisterDevicePart, which stores the
 * device in st.partDevice. ResolveCouplings has to run after that walk, because it finds the
 * inductors of a coupling through those slots. Node numbering must come before both, since
 * PartNode reads the finished numbers from the shared build state. Functions return 0 or a code,
 * 15055 meaning that the error is already reported, and the first failure ends the walk.
 */
#include "netlist/component_expansion.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "circuit/component_kind_table.h"
#include "core/numbers.h"
#include "core/pending_error.h"
#include "core/text_helpers.h"
#include "devices/dependent_source.h"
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
#include "netlist/special_builders.h"
#include "netlist/transistor_builders.h"

namespace kv {

namespace {

// Strips blanks only, so a tab counts as text. A string of nothing but blanks becomes empty, which
// lets callers test empty() once they have trimmed.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string PartName(NetlistCircuit& c, int partIndex) {
  return ScopedPartName(c, c.parts[size_t(partIndex)]);
}


// The record joins its device list with just its name set; the caller fills in nodes, model and
// values through the returned pointer.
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
  // All the tests must hold. For "R1 1 2 RMOD" the value is the single word RMOD, no MODEL is
  // given and the table has such a model in the part's scope, so RMOD is the model. A braced text
  // or one with a blank inside stays a value.
  if (modelName.empty() && part.Attribute(" FROMSPICE") && !word.empty() && word[0] != '{' &&
      word.find(' ') == std::string::npos && c.modelTable.Find(row, part.scope, word, &c.symbols) >= 0) {
    // The part itself is rewritten, so later readers of its attributes see the word as the model
    // and an empty value.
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
  // The number used when the value text is empty, as after a lone word was taken for the model:
  // 0.5 for a resistor, 1 for a capacitor, 0 for an inductor.
  double v = letter == 'R' ? 0.5 : letter == 'C' ? 1.0 : 0.0;
  std::unique_ptr<DeviceExpression> expression;
  if (int code = first.empty() ? 0 : EvaluatePartValue(first, &v)) {
    // A braced value that reads node voltages or the time is a device
    // expression, evaluated by the load at every iteration.
    if (first.front() != '{') return ReportValueError(c, partIndex, code, first);
    // The code of the failed plain evaluation is dropped here: a braced text gets this second
    // reading, and its failure is the one that counts.
    if (CompileDeviceValue(c, partIndex, first, &expression, &v)) return 15055;
  }
  // ReadToken leaves rest no larger than the text's length, so substr cannot throw. With "10K
  // TC=0.01,0.002" the token is "10K", rest is 3, and the split yields tc1 "0.01" and tc2 "0.002".
  const PassiveValueWords words = SplitPassiveValueWords(letter, value.substr(rest));
  if (words.error) return ReportPartError(c, partIndex, words.error, words.message);
  double tc1 = 0, tc2 = 0, ic = 0;
  // The flags keep a written 0 apart from a number that was not given, as both end up as 0 in the
  // variables.
  const bool tc1Given = !words.tc1.empty(), tc2Given = !words.tc2.empty(), icGiven = !words.ic.empty();
  for (auto [text, out] : {std::pair{&words.tc1, &tc1}, std::pair{&words.tc2, &tc2}, std::pair{&words.ic, &ic}})
    if (!text->empty())
      if (int code = EvaluatePartValue(*text, out)) return ReportValueError(c, partIndex, code, *text);
  PassiveValues values;
  values.value = v;
  values.model = model;
  values.tc1 = tc1;
  values.tc2 = tc2;
  values.tc1Given = tc1Given;
  values.tc2Given = tc2Given;
  values.initialGiven = icGiven;
  values.initial = ic;
  // The device is made after all its texts were evaluated, so a bad number ends the build before a
  // record exists.
  DeviceRecord* d = NewPassiveDevice(letter, PartName(c, partIndex), PartNode(part, 0), PartNode(part, 1), values);
  // The device takes over the compiled expression; the cast relies on NewPassiveDevice making a
  // PassiveDevice for the letters R, C and L.
  if (expression) static_cast<PassiveDevice*>(d)->valueExpr = std::move(expression);
  return RegisterDevicePart(c, partIndex, d);
}

// Diode: area, OFF and IC=; RS divided by the area puts the anode behind an
// internal node.
int BuildDiode(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  const int anode = PartNode(part, 0), cathode = PartNode(part, 1);
  // This return comes before RegisterDevicePart, so a shorted diode's name is not entered, its
  // slot in st.partDevice stays null, and its model and value texts are not looked at.
  if (anode == cathode) return 0;  // shorted: no device, no error
  std::string modelName, value;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName)) return 15055;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  ModelRecord* model = FindEngineModel(c, partIndex, ModelD, Trim(modelName));
  if (!model) return 15055;
  // These are the values of a diode whose text gives none of them. The pointers handed to the
  // template scan must stay in the order of the template's fields.
  double area = 1.0, ic = 0.0;
  int off = 0;
  if (ScanPartTemplate(c, partIndex, kDiodeTemplate, value, {&area, &off, &ic})) return 15055;
  if (int e = CheckPartArea(c, partIndex, area)) return e;
  auto* d = NewDevice<DiodeRecord>(c, partIndex, DiodeList);
  d->anodeNode = anode;
  d->cathodeNode = cathode;
  d->model = model;
  d->area = area;
  d->off = off;
  d->icVoltage = ic;
  // The size test guards the index: a model record with too few values counts as having no RS.
  const double rs =
      model->ownValues.size() > size_t(DModel::RS) ? model->ownValues[DModel::RS] : 0.0;
  // Without RS the inner anode is the anode itself and no node is added. With RS=10, a diode D1
  // gets a new node named D1_PSIDE, as AddInternalNode upper-cases the name.
  d->anodePrimeNode = rs != 0.0 ? AddInternalNode(c, d->partName + "_Pside") : anode;
  return RegisterDevicePart(c, partIndex, d);
}

// A coupling part: its K value must be given; with a model it couples
// through a magnetic core. The inductors are bound once all exist.
int CheckCouplingPart(NetlistCircuit& c, int partIndex) {
  std::string value, core;
  if (ExpandPartAttribute(c, partIndex, "COUPLING", value) || ExpandPartAttribute(c, partIndex, "MODEL", core))
    return 15055;
  // The value is tested only for being present; ResolveCouplings evaluates it later.
  if (Trim(value).empty()) return ReportPartError(c, partIndex, 10806, FormatBuildMessage(10806));
  if (!Trim(core).empty() && !FindEngineModel(c, partIndex, ModelCORE, Trim(core))) return 15055;
  // A coupling has no device yet, so null is passed and only its name is checked and entered.
  return RegisterDevicePart(c, partIndex, nullptr);
}

// An independent source with a SPICE value text (DC, AC, one waveform). An
// ANALOG STATE part drives its only pin against ground.
int BuildIndependentSource(NetlistCircuit& c, int partIndex, bool voltage) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  auto* s = NewDevice<SpiceSourceRecord>(c, partIndex, SpiceSourceList);
  // A battery and an analog state are stored as kKindVSpice as well, so the record's kind can
  // differ from part.kind.
  s->componentKind = voltage ? kKindVSpice : kKindISpice;
  s->plusNode = PartNode(part, 0);
  s->minusNode = part.kind == kKindAnalogState ? 0 : PartNode(part, 1);
  // Registration comes before the value text is read, so a fault in the part's name is reported
  // ahead of one in its value.
  if (int r = RegisterDevicePart(c, partIndex, s)) return r;
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  return ParseSourceValueText(s, value, true, &c, partIndex);
}

// The schematic's pulse and sine sources take their waveform from their
// model (PUL, SIN); a sine source's RS lies in series behind its plus pin.
int BuildModelSource(NetlistCircuit& c, int partIndex, bool sine) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string modelName;
  if (ExpandPartAttribute(c, partIndex, "MODEL", modelName)) return 15055;
  ModelRecord* model = FindEngineModel(c, partIndex, sine ? ModelSIN : ModelPUL, Trim(modelName));
  if (!model) return 15055;
  if (!sine) {
    auto* p = NewDevice<PulseSourceRecord>(c, partIndex, PulseSourceList);
    p->plusNode = PartNode(part, 0);
    p->minusNode = PartNode(part, 1);
    p->model = model;
    return RegisterDevicePart(c, partIndex, p);
  }
  auto* s = NewDevice<SineSourceRecord>(c, partIndex, SineSourceList);
  // The source drives sourceNode, which is the plus pin itself until a series resistance separates
  // the two.
  s->plusNode = s->sourceNode = PartNode(part, 0);
  s->minusNode = PartNode(part, 1);
  s->model = model;
  const double rs =
      model->ownValues.size() > size_t(SINModel::RS) ? model->ownValues[SINModel::RS] : 0.0;
  // ownValues starts out filled with the unset marker, so an RS that is still unset must be told
  // apart from a real resistance. With RS=50, plus pin at node 3 and new node 7, a 50 ohm resistor
  // joins 3 and 7 and the source drives 7.
  if (rs != 0.0 && !IsUnset(rs)) {
    s->sourceNode = AddInternalNode(c, s->partName + "_plus");
    PassiveValues series;
    series.value = rs;
    // This helper resistor is not registered as a part; st.partDevice will hold the sine source
    // for this part.
    NewPassiveDevice('R', s->partName + "_RS", s->plusNode, s->sourceNode, series);
  }
  return RegisterDevicePart(c, partIndex, s);
}

// A user source replays a waveform of a user waveform file, read before
// each run.
int BuildUserSource(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string file, label;
  if (ExpandPartAttributeAsWritten(c, partIndex, "FILE", file) ||
      ExpandPartAttributeAsWritten(c, partIndex, "EXPRESSION", label))
    return 15055;
  auto* s = NewDevice<UserSourceRecord>(c, partIndex, UserSourceList);
  s->plusNode = PartNode(part, 0);
  s->minusNode = PartNode(part, 1);
  // The file is not opened here; the record just carries its name and the waveform's label.
  s->fileName = file;
  s->label = label;
  return RegisterDevicePart(c, partIndex, s);
}

// A transformer: L1 (pins 3, 4) and L2 (pins 1, 2) coupled by k; a GMIN
// resistor from pin 3 to pin 1 gives both windings a DC path.
int BuildTransformer(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  // The fields are L1, L2 and the coupling, in that order. A missing or blank one gives 15040.
  const std::vector<std::string> fields = SplitMacroArguments(value);
  double l[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::string text = size_t(k) < fields.size() ? Trim(fields[size_t(k)]) : std::string();
    if (text.empty()) return ReportPartError(c, partIndex, 15040, FormatBuildMessage(15040));
    if (int code = EvaluatePartValue(text, &l[k])) return ReportValueError(c, partIndex, code, text);
  }
  std::string coupling;
  // Whatever follows the second comma belongs to the coupling, so the pieces are joined again with
  // their commas: fields 3 and 4 holding "A" and "B" become "A,B".
  for (size_t k = 2; k < fields.size(); ++k) coupling += (k > 2 ? "," : "") + fields[k];
  coupling = Trim(coupling);
  if (coupling.empty()) return ReportPartError(c, partIndex, 15040, FormatBuildMessage(15040));
  double k = 0;
  if (int code = EvaluatePartValue(coupling, &k)) return ReportValueError(c, partIndex, code, coupling);
  const std::string name = PartName(c, partIndex);
  PassiveValues v;
  v.value = l[0];
  // PartNode counts pins from 0, so pins 3 and 4 are indexes 2 and 3.
  DeviceRecord* primary = NewPassiveDevice('L', name + "_L1", PartNode(part, 2), PartNode(part, 3), v);
  v.value = l[1];
  DeviceRecord* secondary = NewPassiveDevice('L', name + "_L2", PartNode(part, 0), PartNode(part, 1), v);
  // RegisterDevicePart links just the device it is given, here the coupling, so both windings get
  // their link to the part by hand.
  primary->part = secondary->part = &c.parts[size_t(partIndex)];
  DeviceRecord* pair = NewInductorCoupling(name, primary, secondary, k);
  // A fresh PassiveValues is used so that the resistor takes nothing over from the windings'
  // values.
  PassiveValues gmin;
  gmin.value = GetBuildState().gminResistance;
  NewPassiveDevice('R', name + "_gmin", PartNode(part, 2), PartNode(part, 0), gmin);
  return RegisterDevicePart(c, partIndex, pair);
}

// A linear controlled source of a schematic (IofV, IofI, VofV, VofI): output
// pins 1 and 2, input pins 3 and 4; the value is the gain (a second and a
// third value are kept by the device models that read them).
int BuildLinearSource(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  const std::vector<std::string> fields = SplitMacroArguments(value);
  double gain = 0;
  const std::string text = fields.empty() ? std::string() : Trim(fields[0]);
  // A missing gain is an error: an empty text makes EvaluatePartValue return 15060.
  if (int code = EvaluatePartValue(text, &gain)) return ReportValueError(c, partIndex, code, value);
  // The second and third values are evaluated for their errors alone and the numbers dropped here;
  // a blank one is accepted. For "2,5" the gain is 2 and the 5 is merely checked.
  for (size_t k = 1; k < fields.size() && k < 3; ++k) {
    double unused = 0;
    const std::string more = Trim(fields[k]);
    if (int code = more.empty() ? 0 : EvaluatePartValue(more, &unused))
      return ReportValueError(c, partIndex, code, more);
  }
  DeviceRecord* d = NewLinearDependentSource(PartName(c, partIndex), part.kind, PartNode(part, 0),
                                             PartNode(part, 1), PartNode(part, 2), PartNode(part, 3), gain);
  return RegisterDevicePart(c, partIndex, d);
}

}  // namespace

// Works on the text left after the value. For "TC = 0.01 , 0.002" the word is TC, the text after
// "=" gives the token "0.01", and the remainder ", 0.002" gives tc2. Empty text is no error and
// leaves all fields empty.
PassiveValueWords SplitPassiveValueWords(char letter, const std::string& rest) {
  PassiveValueWords words;
  const std::string tail = Trim(rest);
  if (tail.empty()) return words;
  // Fields already filled stay filled when an error follows, so a caller has to test error before
  // it uses the texts.
  auto fail = [&words](int id, std::string message) {
    words.error = id;
    words.message = std::move(message);
    return words;
  };
  size_t w = 0;
  while (w < tail.size() && w < 50 && std::isalpha(static_cast<unsigned char>(tail[w]))) ++w;
  const std::string word = tail.substr(0, w);
  std::string after = Trim(tail.substr(w));
  const char* expected = letter == 'R' ? "TC" : "IC";
  // When the text does not begin with a letter there is no word to name, so the message shows the
  // whole text, such as "5K".
  if (!EqualsNoCase(word.c_str(), expected)) return fail(10847, FormatBuildMessage(10847, (word.empty() ? tail : word).c_str()));
  if (after.empty() || after[0] != '=') return fail(11901, FormatBuildMessage(11901, "=", expected));
  after = Trim(after.substr(1));
  // IC takes all the remaining text, blanks included; whether it is a proper value shows when the
  // caller evaluates it.
  if (letter != 'R') {
    words.ic = after;
    return words;
  }
  size_t r2 = 0;
  // An empty tc1 means "not given": "TC=,0.002" leaves tc1 empty and sets tc2, because the token
  // ends at the comma at once.
  words.tc1 = ReadToken(after, &r2);
  std::string more = Trim(after.substr(r2));
  if (!more.empty()) {
    if (more[0] != ',') return fail(10847, FormatBuildMessage(10847, more.c_str()));
    words.tc2 = Trim(more.substr(1));
  }
  return words;
}

// A comma ends a token and is not consumed, so a text that starts with one yields an empty token
// with *rest at the comma. For "{A+{B}} 5" the token is "{A+{B}}" and *rest is 7. Blanks and
// commas inside braces do not split it.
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
    // After the break j stands on the closing brace and the +1 takes it in. An unclosed group has
    // j at the end already, where min keeps it; the missing brace is left for CheckValueBraces.
    j = std::min(j + 1, text.size());
  } else {
    while (j < text.size() && text[j] != ' ' && text[j] != ',') ++j;
  }
  *rest = j;
  return text.substr(i, j - i);
}

// The result is 0, the ground node, for a pin the part does not have, an entry outside the
// numbering and a negative number. Callers therefore get a usable node but cannot tell an
// unconnected pin from a grounded one.
int PartNode(const SpicePart& part, size_t pin) {
  const BuildState& st = GetBuildState();
  if (pin >= part.nodes.size()) return 0;
  const int entry = part.nodes[pin];
  if (entry < 0 || entry >= int(st.nodeNumber.size())) return 0;
  return std::max(0, st.nodeNumber[size_t(entry)]);
}

bool IsAnalogDevicePin(const SpicePart& part, size_t pin) {
  // Comes before the table lookup below, which needs a kind inside the table; a kind outside it
  // counts as analog.
  if (part.kind < 0 || part.kind >= kComponentKindCount) return true;
  // Pins are counted from 0 here: index 3 of N, index 2 of O and the indexes above 2 of the
  // converters are the digital ones.
  switch (part.kind) {
    case kKindMacro:
    case kKindSubckt: return false;
    case kKindN: return pin != 3;
    case kKindO: return pin != 2;
    case kKindAdc:
    case kKindDac: return pin <= 2;
    default: return ComponentKindTable[part.kind].pinClass == 0;
  }
}

int AddInternalNode(NetlistCircuit& c, const std::string& nameIn) {
  BuildState& st = GetBuildState();
  // The raised count is the new node's number. Both branches add one entry to nodeNames, empty or
  // not, so names and count grow in step.
  ++st.analogNodeCount;
  if (nameIn.empty()) {
    st.nodeNames.emplace_back();
    return st.analogNodeCount;
  }
  // A name some node already has (a node of the circuit, or an internal
  // node of the same part and suffix) gets "_1", "_2", ... appended.
  const std::string base = AsciiUpperString(nameIn);
  // Both tables are searched, because internal names are kept apart from the circuit's own nodes.
  auto taken = [&](const std::string& n) { return c.nodeTrie.Find(n) >= 0 || st.internalNodes.count(n) > 0; };
  std::string name = base;
  // If D1_PSIDE is taken, D1_PSIDE_1 is tried, then D1_PSIDE_2. The suffix is put on the base, so
  // suffixes do not pile up.
  for (int n = 1; taken(name); ++n) name = base + "_" + std::to_string(n);
  st.nodeNames.push_back(name);
  st.internalNodes[name] = st.analogNodeCount;
  return st.analogNodeCount;
}

int ExpandPartAttribute(NetlistCircuit& c, int partIndex, const char* name, std::string& out) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  const std::string* text = part.Attribute(name);
  out.clear();
  if (!text || text->empty()) return 0;
  return c.symbols.ExpandText(out, part.scope, *text, false) ? 15055 : 0;
}

// Looks only at a text that begins with a brace, and stops where that first brace is closed; what
// follows is left to the evaluator. "{A+1" runs to the end and sets the message.
int CheckValueBraces(const std::string& textIn) {
  const std::string text = Trim(textIn);
  if (text.empty() || text.front() != '{') return 0;
  int depth = 0;
  for (char ch : text) {
    if (ch == '{') ++depth;
    if (ch == '}' && --depth == 0) return 0;
  }
  return SetErrorMessage(11900, "}");
}

// The brace check runs first so that an unclosed brace gets its own message. Outer pairs are then
// peeled off one at a time, "{{5}}" becoming "5".
int EvaluatePartValue(const std::string& textIn, double* value) {
  if (int code = CheckValueBraces(textIn)) return code;
  std::string text = Trim(textIn);
  while (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = Trim(text.substr(1, text.size() - 2));
  // Blank text and "{}" end here before *value is written, so the caller's starting number stays
  // in place.
  if (text.empty()) return 15060;
  int code = 0;
  *value = EvaluateValue(text.c_str(), &code);
  return code;
}

namespace {
// Holds the installed function in a local static; the setter writes through the returned reference
// and the model builder reads it. It is null until something is installed.
RunModelValuesFn& RunModelValues() {
  static RunModelValuesFn apply = nullptr;
  return apply;
}
}  // namespace

void SetRunModelValues(RunModelValuesFn apply) { RunModelValues() = apply; }

namespace {
RunPartValueFn& RunPartValues() {
  static RunPartValueFn provider = nullptr;
  return provider;
}
}  // namespace

void SetRunPartValues(RunPartValueFn provider) { RunPartValues() = provider; }

// Without an installed provider the result is false and *value is left alone, so the caller keeps
// the constant it read from the part.
bool RunPartValue(const std::string& partName, const char* keyword, double* value) {
  return RunPartValues() && RunPartValues()(partName, keyword, value);
}

namespace {

bool VariesPerDevice(const ModelRecord& m) {
  for (const ToleranceRecord& t : m.tolerances)
    if (t.HasDev()) return true;
  return false;
}

// The engine record of a model-table entry, made once per entry. A model
// made AKO of another points at that model's record (made too when no part
// uses it): a value written into the base during a run reaches it.
ModelRecord* EngineModelOfEntry(NetlistCircuit& c, int partIndex, int entry, int row, bool usedByPart = true) {
  BuildState& st = GetBuildState();
  auto found = st.engineModels.find(entry);
  const std::string partName = ScopedPartName(c, c.parts[size_t(partIndex)]);
  // A model whose parameters vary per device (DEV) is a model of its own
  // for every part after the first, made from the first.
  if (found != st.engineModels.end() && (!VariesPerDevice(*found->second) || !usedByPart)) {
    // An AKO base is fetched with usedByPart false: it is reused even when it varies per device,
    // and the part is not listed among its users.
    if (usedByPart) found->second->partNames.push_back(partName);
    return found->second;
  }
  NetlistModelRecord* parsed = c.ResolveModels(-1, entry, false, false);
  if (!parsed) return nullptr;  // the model's own fault was reported
  // The row the parsed model reports wins over the one asked for; it sizes the arrays below and
  // picks the list that will own the record.
  const int modelRow = parsed->row >= 0 ? parsed->row : row;
  const int akoEntry = c.modelTable.entries[size_t(entry)].akoEntry;
  ModelRecord* base = nullptr;
  // The base is made first so that akoParent can point at it, and a chain of AKO models is
  // followed by recursion. A model that names itself gets no base; a base that fails makes this
  // model fail too.
  if (akoEntry >= 0 && akoEntry != entry && !(base = EngineModelOfEntry(c, partIndex, akoEntry, modelRow, false)))
    return nullptr;
  const ModelTypeInfo& type = ModelType(modelRow);
  auto model = std::make_unique<ModelRecord>();
  model->type = modelRow;
  model->name = c.modelTable.entries[size_t(entry)].name;
  model->partName = ScopedPartName(c, c.parts[size_t(partIndex)]);
  model->akoParent = base;
  // Text parameters have no number to copy, so their places keep the unset marker.
  model->ownValues.assign(size_t(type.namedCount), kUnsetValue);
  for (int i = 0; i < type.namedCount; ++i)
    if (type.params[i].kind != kParamText) model->ownValues[size_t(i)] = parsed->values[i].number;
  // Sized for the larger of the two counts, so each named parameter has a slot even when the type
  // asks for fewer.
  model->values.assign(size_t(std::max(type.valueSlots, type.namedCount)), 0.0);
  const auto& given = c.modelTable.entries[size_t(entry)].given;
  model->written.assign(given.begin(), given.end());
  if (parsed->hasTolerances && parsed->tolerances)
    model->tolerances.assign(parsed->tolerances, parsed->tolerances + type.namedCount);
  if (usedByPart) model->partNames.push_back(partName);
  // An earlier record exists here only for a DEV model used by a further part; the copy is linked
  // to that first record.
  if (found != st.engineModels.end()) model->base = found->second;
  // The run's values go in before the builder sees the record, because a builder decides from
  // values such as RS whether a device needs an internal node.
  if (RunModelValues()) RunModelValues()(*model);
  ModelRecord* raw = model.get();
  // gModelLists owns the record from here on; devices and st.engineModels hold plain pointers to
  // it.
  if (modelRow >= 0 && modelRow < kModelTypeCount) gModelLists[modelRow].push_back(std::move(model));
  // Only the first record is remembered. If Q1, Q2 and Q3 share a DEV model, this entry stays Q1's
  // record, and those of Q2 and Q3 both have it as their base.
  if (found == st.engineModels.end()) st.engineModels[entry] = raw;
  return raw;
}

}  // namespace

ModelRecord* FindEngineModel(NetlistCircuit& c, int partIndex, int row, const std::string& name) {
  const SpicePart& part = c.parts[size_t(partIndex)];
  if (name.empty()) {
    ReportPartError(c, partIndex, 10834, FormatBuildMessage(10834, ""));
    return nullptr;
  }
  int error = 0;
  // The error flag tells a model that was found faulty, and reported, from one that does not
  // exist; 10834 is for the second case alone.
  const int entry = c.FindOrLoadModel(row, part.scope, AsciiUpperString(name), &error);
  if (entry < 0) {
    if (!error) ReportPartError(c, partIndex, 10834, FormatBuildMessage(10834, name.c_str()));
    return nullptr;
  }
  return EngineModelOfEntry(c, partIndex, entry, row);
}

// Checks the name, enters it, then links part and device. With a null device it stops after the
// name, and the part's slot stays null.
int RegisterDevicePart(NetlistCircuit& c, int partIndex, DeviceRecord* device) {
  BuildState& st = GetBuildState();
  const SpicePart& part = c.parts[size_t(partIndex)];
  const std::string* name = part.Attribute("PART");
  if (!name || name->empty()) return ReportPartError(c, partIndex, 10841, FormatBuildMessage(10841));
  // A predefined name of the expression language may name a part.
  if (c.CheckLabel(AsciiUpperString(*name), part.scope,
                   kLabelAllowPredefined | kLabelPartCharacters | kLabelReport | kLabelDuplicate, partIndex))
    return 15055;
  c.EnterPartName(ScopedPartName(c, part), partIndex);
  if (!device) return 0;
  // The slots are enlarged when the circuit has more parts than they cover; the added ones start
  // as null.
  if (st.partDevice.size() < c.parts.size()) st.partDevice.resize(c.parts.size(), nullptr);
  st.partDevice[size_t(partIndex)] = device;
  // This points into the c.parts array, so the array must not be reallocated while devices still
  // use the link.
  device->part = &c.parts[size_t(partIndex)];
  return 0;
}

int ExpandPartAttributeAsWritten(NetlistCircuit& c, int partIndex, const char* name, std::string& out) {
  std::string expanded;
  if (ExpandPartAttribute(c, partIndex, name, expanded)) return 15055;
  const std::string* written = c.parts[size_t(partIndex)].Attribute(name);
  out = written ? AsWrittenUnlessExpanded(*written, expanded) : Trim(expanded);
  return 0;
}

int ReportValueError(NetlistCircuit& c, int partIndex, int code, const std::string& text) {
  if (code == 15055) return 15055;  // the evaluation reported it
  char message[1400];
  int id = code;
  // id is passed by address, and the test below uses what the call leaves in it.
  GetErrorText(message, sizeof message, &id);
  if (id > 0 && message[0]) return ReportPartError(c, partIndex, id, message);
  return ReportPartError(c, partIndex, 10635, FormatBuildMessage(10635, text.c_str()));
}

int ExpandComponents(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  // Starts with one null slot per part, which clears the links of an earlier build. A slot still
  // null afterwards means the part made no device.
  st.partDevice.assign(c.parts.size(), nullptr);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    st.currentPart = int(i);
    const int index = int(i);
    const int kind = c.parts[i].kind;
    // Must precede the table access: kind 0, negative kinds and those past the table's end are
    // skipped without an error.
    if (kind < 1 || kind >= kComponentKindCount) continue;
    const ComponentKindRow& row = ComponentKindTable[kind];
    // Digital parts are set up by the digital simulation, the displays on
    // digital nodes once those are numbered (BuildDisplayParts).
    if (row.domain == 1 || kind == kKindDigitalLed || kind == kKindSevenSegment) continue;
    int r = 0;
    switch (kind) {
      case kKindResistor: r = BuildPassive(c, index, 'R'); break;
      case kKindCapacitor: r = BuildPassive(c, index, 'C'); break;
      case kKindInductor: r = BuildPassive(c, index, 'L'); break;
      case kKindDiode: r = BuildDiode(c, index); break;
      case kKindNpn:
      case kKindPnp: r = BuildBjt(c, index, kind == kKindNpn, false); break;
      case kKindNpn4:
      case kKindPnp4: r = BuildBjt(c, index, kind == kKindNpn4, true); break;
      case kKindNjfet:
      case kKindPjfet: r = BuildJfet(c, index, kind == kKindNjfet); break;
      case kKindGaasfet: r = BuildGaasfet(c, index); break;
      case kKindNmos:
      case kKindPmos: r = BuildMosfet(c, index); break;
      case kKindBattery:
      case kKindVSpice:
      case kKindAnalogState: r = BuildIndependentSource(c, index, true); break;
      case kKindISpice:
      case kKindIsource: r = BuildIndependentSource(c, index, false); break;
      case kKindPulseSource: r = BuildModelSource(c, index, false); break;
      case kKindSineSource: r = BuildModelSource(c, index, true); break;
      case kKindUserSource: r = BuildUserSource(c, index); break;
      case kKindTransformer: r = BuildTransformer(c, index); break;
      case KindIofV:
      case KindIofI:
      case KindVofV:
      case KindVofI: r = BuildLinearSource(c, index); break;
      case kKindGIofV:
      case kKindFIofI:
      case kKindEVofV:
      case kKindHVofI: {
        // The text is expanded here because BuildPolySource takes it as an argument; an expansion
        // error skips the builder.
        std::string value;
        r = ExpandPartAttribute(c, index, "VALUE", value);
        if (!r) r = BuildPolySource(c, index, value);
        break;
      }
      case kKindMacro:
      case kKindSubckt: r = RegisterDevicePart(c, index, nullptr); break;  // calls were expanded
      case kKindVSwitch: r = BuildVSwitch(c, index); break;
      case kKindSwitch: r = BuildSwitch(c, index); break;
      case kKindOpamp: r = BuildOpamp(c, index); break;
      case kKindTline: r = BuildTransmissionLine(c, index); break;
      // The +1 and +2 cases rely on these kinds having consecutive numbers, so the enumeration
      // cannot be reordered freely.
      case kKindLfIofV: case kKindLfIofV + 1: case kKindLfIofV + 2: case kKindLfVofI:
      case kKindLtIofV: case kKindLtIofV + 1: case kKindLtIofV + 2: case kKindLtVofI:
      case kKindZlfIofV: case kKindZlfIofV + 1: case kKindZlfIofV + 2: case kKindZlfVofI:
        r = BuildLaplaceSource(c, index);
        break;
      case kKindNfi:
      case kKindNfv: r = BuildFunctionSource(c, index); break;
      case kKindSampleHold: r = BuildSampleHold(c, index); break;
      case kKindNtIofV: case kKindNtIofV + 1: case kKindNtIofV + 2: case kKindNtVofI:
        r = BuildTableSource(c, index);
        break;
      case kKindISwitch: r = BuildISwitch(c, index); break;
      case kKindK: r = CheckCouplingPart(c, index); break;  // bound once every inductor exists
      case kKindSParameterPort: r = BuildSParameterPart(c, index); break;
      // These kinds need no device of their own, and their names are not registered either.
      case kKindNull:
      case kKindShort:
      case kKindGround:
      case kKindJumper:
      case kKindTie:
      case kKindBlank:
        break;
      // An analog kind with no case above stops the build with 10990 and its table name, so a new
      // kind needs a case here.
      default:
        r = ReportPartError(c, index, 10990, FormatBuildMessage(10990, row.name));
        break;
    }
    if (r) return r;
  }
  return 0;
}

namespace {

// The inductors of a K element with a CORE model become windings on one
// core (the one an earlier K of the same model gave them, else a new one);
// an inductor wound on a core of another model is cross linked.
int WindOnCore(NetlistCircuit& c, int partIndex, const ModelRecord* model, const std::vector<DeviceRecord*>& inductors) {
  const DeviceRecord* core = nullptr;
  // All inductors are checked before one is wound, so a conflict leaves them as they were. If K1
  // wound L1 and L2 on a core, a K2 of the same model naming L2 and L3 finds that core through L2
  // and puts L3 on it.
  for (DeviceRecord* l : inductors) {
    const DeviceRecord* present = WindingCore(l);
    if (!present) continue;
    // Models are compared by address, so two records with equal values still count as different
    // cores.
    if (CoreModelOf(present) != model)
      return ReportPartError(c, partIndex, 10809,
                             FormatBuildMessage(10809, l->partName.c_str(), ScopedPartName(c, c.parts[size_t(partIndex)]).c_str()));
    core = present;
  }
  if (!core) core = NewMagneticCore(ScopedPartName(c, c.parts[size_t(partIndex)]), model);
  for (DeviceRecord* l : inductors) WindOn(l, core);
  return 0;
}

}  // namespace

int ResolveCouplings(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  // Holds the pairs coupled so far over all K parts, so a pair repeated by a later K is found too.
  std::set<std::pair<const void*, const void*>> coupled;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (c.parts[i].kindName != "K") continue;
    st.currentPart = int(i);
    std::string names, value, core;
    if (ExpandPartAttribute(c, int(i), "INDUCTORS", names) || ExpandPartAttribute(c, int(i), "COUPLING", value) ||
        ExpandPartAttribute(c, int(i), "MODEL", core))
      return 15055;
    double k = 0;
    if (int code = EvaluatePartValue(value, &k)) return ReportValueError(c, int(i), code, value);
    std::vector<DeviceRecord*> inductors;
    size_t pos = 0;
    for (;;) {
      size_t next = 0;
      // The names are separated by blanks, and an empty token ends the list. pos cannot pass the
      // end of the text, since next is at most the length of what was searched.
      const std::string name = ReadToken(names.substr(pos), &next);
      if (name.empty()) break;
      pos += next;
      if (inductors.size() >= 50)
        return ReportPartError(c, int(i), 10804, FormatBuildMessage(10804));
      const SpicePart* p = c.FindPartByName(name, c.parts[i].scope);
      const size_t index = p ? size_t(p - c.parts.data()) : c.parts.size();
      // The part must be an inductor and must own a device; a name that fails any of these tests
      // is reported as 10802.
      if (!p || p->kindName != "Inductor" || index >= st.partDevice.size() || !st.partDevice[index])
        return ReportPartError(c, int(i), 10802, FormatBuildMessage(10802, name.c_str()));
      auto* l = static_cast<DeviceRecord*>(st.partDevice[index]);
      if (std::find(inductors.begin(), inductors.end(), l) != inductors.end())
        return ReportPartError(c, int(i), 10803, FormatBuildMessage(10803, name.c_str()));
      inductors.push_back(l);
    }
    if (inductors.empty()) return ReportPartError(c, int(i), 10811, FormatBuildMessage(10811));
    const ModelRecord* coreModel = nullptr;
    if (!Trim(core).empty() && !(coreModel = FindEngineModel(c, int(i), ModelCORE, Trim(core)))) return 15055;
    // A single inductor makes sense only as a winding on a core; without a core model a coupling
    // needs at least two.
    if (inductors.size() == 1 && !coreModel) return ReportPartError(c, int(i), 10808, FormatBuildMessage(10808));
    if (coreModel) {
      if (int r = WindOnCore(c, int(i), coreModel, inductors)) return r;
      // A winding's value is its number of turns: a fraction of a turn is
      // no winding.
      for (DeviceRecord* l : inductors) {
        // The cast holds because these are Inductor parts, whose devices BuildPassive made. A
        // value of 1 passes, 0.5 does not.
        if (static_cast<PassiveDevice*>(l)->value >= 1.0) continue;
        const auto* part = static_cast<const SpicePart*>(l->part);
        // The fault is reported on the inductor's own part when its link lies inside c.parts, else
        // on the K part; the subtraction is valid only in the first case.
        const bool known = part && !c.parts.empty() && part >= c.parts.data() && part < c.parts.data() + c.parts.size();
        return ReportPartError(c, known ? int(part - c.parts.data()) : int(i), 10848, FormatBuildMessage(10848));
      }
      if (inductors.size() == 1) {
        // A lone winding gets a coupling record with no second inductor, which carries its k and
        // its link to the part.
        NewInductorCoupling(ScopedPartName(c, c.parts[i]), inductors[0], nullptr, k)->part = &c.parts[i];
        continue;
      }
    }
    // Each unordered pair gets its own coupling with the same k: L1, L2 and L3 give L1-L2, L1-L3
    // and L2-L3.
    for (size_t a = 0; a < inductors.size(); ++a)
      for (size_t b = a + 1; b < inductors.size(); ++b) {
        // A pair of values: minmax returns references to its (temporary) arguments.
        const std::pair<const void*, const void*> key = std::minmax<const void*>(inductors[a], inductors[b]);
        // The key is ordered by address, so "L1 L2" in one K and "L2 L1" in another are the same
        // pair, and the second is refused with 10810.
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
        // Joins the first nodes of the two inductors; the second nodes are fetched along with them
        // but not used.
        NewPassiveDevice('R', pair->partName + "_gmin", a1, b1, gmin);
      }
  }
  return 0;
}

}  // namespace kv
