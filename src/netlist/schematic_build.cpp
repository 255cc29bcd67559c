#include "netlist/schematic_build.h"

#include <algorithm>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "devices/display_devices.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/digital_build.h"
#include "netlist/macro_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"

namespace kv {

bool PartOfSchematicItem(const SchematicItem& item, int line, int scope, const std::string& file,
                         SpicePart& part) {
  if (item.kind != kItemPart || !item.def) return false;
  const int kind = item.def->Kind;
  if (kind <= 0 || kind >= kComponentKindCount) return false;
  const ComponentKindRow& row = ComponentKindTable[kind];
  part.kindName = row.name;
  part.kind = kind;
  part.letter = row.letter;
  part.line = line;
  part.scope = scope;
  part.file = file;
  for (const Attribute& a : item.attributes) {
    if (!a.HasName() || (a.flags & kAttrTemporary)) continue;
    part.attributes.push_back({AsciiUpperString(a.Name()), a.text});
  }
  part.definition = item.def;
  part.switchOn = item.state & 1;
  if (kind == kKindMacro || kind == kKindSubckt) part.pinNames = item.def->PinNames();
  return true;
}

namespace {

// The dot statements a schematic's text area contributes to the build. The
// analysis statements are left out: a schematic's analyses are set in its
// own limits, never by its text.
bool IsTextAreaStatement(const std::string& s) {
  static const char* const kWords[] = {".MODEL", ".PARAM", ".FUNC", ".OPTIONS", ".OPT", ".IC", ".NODESET",
                                       ".INC", ".INCLUDE", ".LIB", ".LIBRARY", ".SKIP_L_LOOP", ".LOADOP"};
  for (const char* w : kWords) {
    const size_t n = std::char_traits<char>::length(w);
    if (s.compare(0, n, w) == 0 && (s.size() == n || s[n] == ' ' || s[n] == '(')) return true;
  }
  return false;
}

// Lines that begin with '.' outside .SUBCKT ... .ENDS are the text area's
// statements (subcircuit bodies are read when a call expands them).
int ReadTextAreaStatements(NetlistCircuit& c, const std::string& text) {
  SpiceSource source(text, c.title);
  SpiceStatement s;
  int nesting = 0;
  while (source.Read(s)) {
    const std::string& t = s.text;
    // A .DEFINE serves the whole circuit wherever it stands.
    if (MatchDotKeyword(t.c_str(), kDotDefine)) {
      c.symbols.messageLine = s.line + 1;
      c.symbols.messageFile = c.title;
      c.symbols.messageText = t;
      if (c.symbols.Define(t, 1, s.line, 2, kDotDefine)) return 15055;
      continue;
    }
    if (t.compare(0, 8, ".SUBCKT ") == 0) {
      ++nesting;
      continue;
    }
    if (t.compare(0, 6, ".ENDS ") == 0 || t == ".ENDS") {
      nesting = std::max(0, nesting - 1);
      continue;
    }
    if (nesting || !IsTextAreaStatement(t)) continue;
    if (int r = c.DispatchStatementAt(s, c.title, 1, &text)) return r;
  }
  return 0;
}

// One build part per schematic part, with one node-name entry per pin (the
// document's node number written in decimal, in the group of that number,
// so that ground is node "0").
int ConvertItems(NetlistCircuit& c, CircuitDocument& doc, std::vector<int>& itemOfPart) {
  for (size_t i = 0; i < doc.items.size(); ++i) {
    const SchematicItem& item = *doc.items[i];
    SpicePart part;
    if (!PartOfSchematicItem(item, int(i), 1, c.title, part)) continue;
    for (size_t p = 0; p < item.nodes.size(); ++p) {
      int entry = 0;
      const int node = std::max(0, int(item.nodes[p]));
      if (int r = c.AddNodeName(std::to_string(node), &entry, 1, node, true)) return r;
      part.nodes.push_back(entry);
    }
    c.parts.push_back(std::move(part));
    itemOfPart.push_back(int(i));
  }
  // Flags and node-name texts name their nodes (a second name in the
  // node's group).
  for (const auto& t : doc.gridTexts) {
    if (!(t->IsFlag() || (t->textBits & kTextNodeName)) || t->node < 0 || t->text.empty()) continue;
    int entry = 0;
    if (int r = c.AddNodeName(AsciiUpperString(t->text), &entry, 1, t->node, true)) return r;
  }
  c.highestNodeGroup = std::max(c.highestNodeGroup, doc.nodeCount + 1);
  return 0;
}

std::vector<int>& ItemOfPart() {
  static std::vector<int> map;
  return map;
}

// Where the built document's live displays read their digital states.
struct DisplayNodes {
  const CircuitDocument* doc = nullptr;
  const NetlistCircuit* circuit = nullptr;
  std::vector<int> digitalNode;  // per schematic node, -1 none
  std::vector<int> analogNode;   // per schematic node, its row of the solution, -1 none
  struct Part {
    const SchematicItem* item;
    int count;
    int nodes[7];
  };
  std::vector<Part> parts;
};
DisplayNodes& Displays() {
  static DisplayNodes d;
  return d;
}

// After a build: the digital node of every schematic node, and the nodes of
// the document's LEDs and seven-segment displays.
void MapDisplayNodes(NetlistCircuit& c, const CircuitDocument& doc) {
  DisplayNodes& d = Displays();
  d = DisplayNodes{};
  d.doc = &doc;
  d.circuit = &c;
  int highest = 0;
  for (const auto& it : doc.items) {
    highest = std::max(highest, int(it->wireNode));
    for (int n : it->nodes) highest = std::max(highest, n);
  }
  d.digitalNode.assign(size_t(highest) + 1, -1);
  for (size_t n = 1; n < d.digitalNode.size(); ++n) d.digitalNode[n] = FindDigitalNode(c, std::to_string(n), 1);
  d.analogNode.assign(d.digitalNode.size(), -1);
  for (size_t n = 1; n < d.analogNode.size(); ++n) d.analogNode[n] = FindBuiltNode(c, std::to_string(n));
  auto add = [&](const DeviceRecord* r, int count, const int* nodes) {
    const auto* part = static_cast<const SpicePart*>(r->part);
    if (!part || c.parts.empty() || part < c.parts.data() || part >= c.parts.data() + c.parts.size()) return;
    const int item = SchematicItemOfPart(c, int(part - c.parts.data()));
    if (item < 0 || item >= int(doc.items.size())) return;
    DisplayNodes::Part p{doc.items[size_t(item)].get(), count, {}};
    for (int k = 0; k < count; ++k) p.nodes[k] = nodes[k];
    d.parts.push_back(p);
  };
  for (const DeviceRecord* r : DeviceListTable[IndicatorList].records)
    add(r, 1, &static_cast<const IndicatorRecord*>(r)->node);
  for (const DeviceRecord* r : DeviceListTable[SevenSegmentList].records)
    add(r, 7, static_cast<const SevenSegmentRecord*>(r)->nodes);
}

// The simulator's state of a digital node; false when the run has no states.
bool DigitalNodeState(int node, uint16_t& state) {
  const auto& table = gDigital.nodeState;
  if (!gDigital.exists || table.empty() || table[0] == 0xFFFF) return false;
  if (node <= 0 || size_t(node) >= table.size()) return false;
  state = table[size_t(node)];
  return true;
}

}  // namespace

int SchematicItemOfPart(const NetlistCircuit&, int partIndex) {
  const auto& map = ItemOfPart();
  return partIndex >= 0 && partIndex < int(map.size()) ? map[size_t(partIndex)] : -1;
}

SchematicItem* SchematicItemOfDevice(const CircuitDocument& doc, const void* devicePart) {
  const DisplayNodes& d = Displays();
  const auto* part = static_cast<const SpicePart*>(devicePart);
  if (d.doc != &doc || !d.circuit || !part || d.circuit->parts.empty()) return nullptr;
  const auto& parts = d.circuit->parts;
  if (part < parts.data() || part >= parts.data() + parts.size()) return nullptr;
  const int item = SchematicItemOfPart(*d.circuit, int(part - parts.data()));
  return item >= 0 && item < int(doc.items.size()) ? doc.items[size_t(item)].get() : nullptr;
}

int SchematicNodeDigitalState(const CircuitDocument& doc, int node) {
  const DisplayNodes& d = Displays();
  uint16_t state = 0;
  if (d.doc != &doc || node <= 0 || size_t(node) >= d.digitalNode.size()) return -1;
  return DigitalNodeState(d.digitalNode[size_t(node)], state) ? state : -1;
}

bool SchematicNodeVoltage(const CircuitDocument& doc, int node, double& volts) {
  const DisplayNodes& d = Displays();
  if (d.doc != &doc || node <= 0 || size_t(node) >= d.analogNode.size()) return false;
  const int row = d.analogNode[size_t(node)];
  if (row <= 0 || row > GetBuildState().analogNodeCount || size_t(row) >= gEngine.Solution.size()) return false;
  volts = gEngine.Solution[size_t(row)];
  return true;
}

int DisplayPartStates(const CircuitDocument& doc, const SchematicItem& part, uint16_t states[7]) {
  const DisplayNodes& d = Displays();
  if (d.doc != &doc) return 0;
  for (const DisplayNodes::Part& p : d.parts) {
    if (p.item != &part) continue;
    for (int k = 0; k < p.count; ++k)
      if (!DigitalNodeState(p.nodes[k], states[k])) return 0;
    return p.count;
  }
  return 0;
}

namespace {

// The statements of the schematic's texts (grid texts that are no node
// flags), after the text area's: a .DEFINE serves the whole circuit, a
// .MODEL is the text's own (its owner the text's index, so Refresh Models
// can write it back there), the others as the text area's.
int ReadSchematicTextStatements(NetlistCircuit& c, const CircuitDocument& doc) {
  for (size_t i = 0; i < doc.gridTexts.size(); ++i) {
    const GridText& g = *doc.gridTexts[i];
    if (g.IsFlag()) continue;
    SpiceSource source(g.text, c.title);
    SpiceStatement s;
    if (!source.Read(s)) continue;
    const std::string& t = s.text;
    c.symbols.messageLine = 0;
    c.symbols.messageFile = c.title;
    c.symbols.messageText = t;
    if (MatchDotKeyword(t.c_str(), kDotDefine)) {
      if (c.symbols.Define(t, 1, int(i), 1, kDotDefine)) return 15055;
    } else if (MatchDotKeyword(t.c_str(), kDotModel)) {
      if (c.AddModelStatement(t, 1, long(i), kModelFromSchematicText, 0, c.title)) return 15055;
    } else if (IsTextAreaStatement(t)) {
      if (int r = c.DispatchStatementAt(s, c.title, 1, &g.text)) return r;
    }
  }
  // A toleranced definition varies in Monte Carlo runs.
  return c.symbols.ApplyTolerances(1) ? 15055 : 0;
}

// What a build and a preparation of a schematic share: the document's
// parts and the statements of its text area and texts.
int ReadSchematic(NetlistCircuit& c, CircuitDocument& doc) {
  Displays() = DisplayNodes{};
  c.ClearRunData();
  c.schematic = true;
  c.title = doc.path;
  c.analysis = &doc.analysis;
  c.currentScope = 1;
  c.RegisterGlobalInclude();
  if (doc.UpdateNodesIfDirty(true)) return ReportCircuitError(c, 15002, FormatBuildMessage(15002));
  if (!doc.unresolvedGlobalPin.empty()) {
    // A global pin whose flag the document lacks.
    int item = -1;
    for (size_t i = 0; i < doc.items.size(); ++i)
      if (doc.items[i].get() == doc.unresolvedGlobalPart) item = int(i);
    const int r = ReportCircuitError(c, 10860, FormatBuildMessage(10860, doc.unresolvedGlobalPin.c_str()));
    if (item >= 0) {
      ErrorLocation& where = GetBuildState().errorLocation;
      where.kind = 1;
      where.partIndex = item;
    }
    return r;
  }
  ItemOfPart().clear();
  SetMacroScopeText(1, doc.textArea);
  int r = ConvertItems(c, doc, ItemOfPart());
  if (!r) r = ReadTextAreaStatements(c, doc.textArea);
  if (!r) r = ReadSchematicTextStatements(c, doc);
  if (r && r != 15055) r = ReportCircuitError(c, r, FormatBuildMessage(r));
  // The master library serves a schematic as it serves a SPICE text, after
  // the libraries its statements name.
  if (!r) r = c.AddMasterLibraries();
  return r;
}

}  // namespace

namespace {

// Set while a circuit is prepared for listing: no question is asked of a
// name (the circuit is looked at, not run).
class PreparingScope {
 public:
  PreparingScope() : was_(GetBuildState().preparing) { GetBuildState().preparing = true; }
  ~PreparingScope() { GetBuildState().preparing = was_; }
  PreparingScope(const PreparingScope&) = delete;
  PreparingScope& operator=(const PreparingScope&) = delete;

 private:
  bool was_;
};

}  // namespace

int PrepareCircuitForList(NetlistCircuit& c, CircuitDocument& doc) {
  PreparingScope preparing;
  c.ClearRunData();
  c.schematic = true;
  c.title = doc.path;
  c.analysis = &doc.analysis;
  c.currentScope = 1;
  c.RegisterGlobalInclude();
  int r = ReadTextAreaStatements(c, doc.textArea);
  if (!r) r = ReadSchematicTextStatements(c, doc);
  if (!r) r = c.AddMasterLibraries();
  return r;
}

int PrepareCircuitForList(NetlistCircuit& c, const std::string& text, const std::string& title) {
  PreparingScope preparing;
  c.ClearRunData();
  c.title = title;
  c.currentScope = 1;
  c.RegisterGlobalInclude();
  return ReadTextAreaStatements(c, text);
}

namespace {

// A fault on a part of the document points at that item.
void LocateSchematicFault(NetlistCircuit& c, CircuitDocument& doc) {
  ErrorLocation& where = GetBuildState().errorLocation;
  const int item = SchematicItemOfPart(c, where.partIndex);
  if (item >= 0) {
    where.kind = 1;
    where.partIndex = item;
  }
  doc.nodesDirty = true;
}

}  // namespace

namespace {

RenameSchematicPartsFn& RenameHook() {
  static RenameSchematicPartsFn hook = nullptr;
  return hook;
}

int BuildSchematicOnce(NetlistCircuit& c, CircuitDocument& doc, bool pathAnalysis) {
  ResetBuildState();
  // The flag holds for this build only (the next build keeps what it finds).
  struct PathBuild {
    explicit PathBuild(bool on) { GetBuildState().pathAnalysis = on; }
    ~PathBuild() { GetBuildState().pathAnalysis = false; }
  } pathBuild(pathAnalysis);
  int r = ReadSchematic(c, doc);
  if (!r) r = BuildLoadedCircuit(c, doc.textArea);
  if (r) {
    LocateSchematicFault(c, doc);
    return r;
  }
  // The second numbering pass gives the wires their nodes for the displays.
  doc.NumberNodesSecondPass();
  doc.nodesDirty = true;
  MapDisplayNodes(c, doc);
  return 0;
}

}  // namespace

void SetRenameSchematicPartsHook(RenameSchematicPartsFn hook) { RenameHook() = hook; }
bool CanRenameSchematicParts() { return RenameHook() != nullptr; }

int BuildSchematicCircuit(NetlistCircuit& c, CircuitDocument& doc, bool pathAnalysis) {
  int r = BuildSchematicOnce(c, doc, pathAnalysis);
  // A part name the designer agreed to have renamed: the parts are renamed
  // and the circuit is built once more.
  if (r && GetBuildState().renameRequested && RenameHook() && RenameHook()(doc)) {
    ReleaseSchematicBuild(c, doc);
    GetBuildState().errorLocation = ErrorLocation{};
    r = BuildSchematicOnce(c, doc, pathAnalysis);
  }
  return r;
}

int PrepareSchematicCircuit(NetlistCircuit& c, CircuitDocument& doc, int flags) {
  ResetBuildState();
  int r = ReadSchematic(c, doc);
  if (!r) r = PrepareLoadedCircuit(c, doc.textArea, flags);
  if (r) LocateSchematicFault(c, doc);
  doc.nodesDirty = true;
  return r;
}

void ReleaseSchematicBuild(NetlistCircuit& c, CircuitDocument& doc) {
  // The node labels keep showing what the run left.
  for (NodeEntry& e : doc.nodeTable) {
    if (e.index < 0) continue;
    double volts = 0;
    if (e.kind == 1) {
      const int state = SchematicNodeDigitalState(doc, e.node);
      if (state >= 0) e.value = state;
    } else if (SchematicNodeVoltage(doc, e.node, volts)) {
      e.value = volts;
    }
  }
  Displays() = DisplayNodes{};
  ReleaseBuild(c);
  ItemOfPart().clear();
  ReleaseMacroDocuments();
  doc.UpdateNodesIfDirty(true);
}

}  // namespace kv
