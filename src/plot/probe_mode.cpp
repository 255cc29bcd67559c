#include "plot/probe_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "circuit/analysis_records.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/char_classes.h"
#include "core/key_file.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/status_text.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "expr/predefined_names.h"
#include "analysis/dc_sweep.h"
#include "analysis/run_control.h"
#include "netlist/build_state.h"
#include "netlist/digital_build.h"
#include "netlist/netlist_circuit.h"
#include "netlist/subcircuit_expansion.h"
#include "platform/cmd_target.h"
#include "platform/dialog.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "plot/analysis_plot_view.h"
#include "analysis/saved_run.h"
#include "plot/analysis_window.h"
#include "platform/files.h"
#include "plot/curve_rows.h"
#include "plot/plot_host.h"
#include "schematic/hit_test.h"
#include "schematic/schematic_view.h"
#include "ui/circuit_text_view.h"
#include "ui/dialog_bases.h"
#include "ui/list_select_dialog.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::UINT;

namespace {

constexpr int kMsgReported = 15055, kMsgStopped = 15056;
constexpr UINT kPromptClickNode = 17910;  // "Click on a node or a part."
constexpr UINT kAddCurveDialog = 16088, kAddCurveEdit = 10;
constexpr UINT kPowerDialog = 15800, kPowerList = 15801;
constexpr UINT kVariablesDialog = 16086, kPinVariablesDialog = 16089;
constexpr size_t kMostVariables = 1000;
constexpr int kFirstCurveId = 10001;

// Per analysis: the kind letters, and the first and last command of each
// kind and function group (functions: AC only).
struct AnalysisKinds {
  const char* letters;
  int yFirst, yLast, xFirst, xLast;
  int yFunctionFirst, yFunctionLast, xFunctionFirst, xFunctionLast;
};
constexpr AnalysisKinds kKinds[3] = {
    {"VIEPRQCXLBHT", 16008, 16019, 16020, 16031, 0, 0, 0, 0},
    {"VI12F", 16032, 16036, 16043, 16047, 16037, 16042, 16048, 16053},
    {"VIEP", 16054, 16056, 16057, 16060, 0, 0, 0, 0},
};
constexpr const char* kAcFunctions[] = {"MAG", "DB", "PH", "GD", "RE", "IM"};

constexpr ProbeSettings kDefaults[3] = {
    {kProbeManyCurves, kProbeSaveVI, 1, 0, 16031, 0, 2, 16020, 0, 16031, 0, 16008, 0, 2, 16008, 0, 16019, 0, 1},
    {kProbeManyCurves, kProbeSaveVI, 2, 0, 16047, 16048, 1, 16043, 16048, 16047, 16053, 16032, 16038, 2, 16032,
     16037, 16036, 16042, 1},
    {kProbeManyCurves, kProbeSaveVI, 1, 0, 16057, 0, 2, 16057, 0, 16060, 0, 16054, 0, 2, 16054, 0, 16056, 0, 1},
};
ProbeSettings gSettings[3] = {kDefaults[0], kDefaults[1], kDefaults[2]};

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

CG2DDraw* ProbeView() {
  CG2DDraw* view = AnalysisPlotView();
  return view && view->probe ? view : nullptr;
}

bool RunBusy() { return GetRunControl().runActive || GetRunControl().pauseWaiting; }

// The kinds that need every device quantity saved: Energy to H Field in a
// transient, Power in DC.
bool NeedsSaveAll(int analysis, int kind) {
  if (analysis == 0) return (kind >= 16010 && kind <= 16018) || (kind >= 16022 && kind <= 16030);
  return analysis == 2 && (kind == kProbeDcPowerY || kind == kProbeDcPowerX);
}

bool IsPowerKind(int kind) {
  return kind == kProbeTranEnergyY || kind == kProbeTranPowerY || kind == kProbeDcPowerY || kind == kProbeTranEnergyX ||
         kind == kProbeTranPowerX || kind == kProbeDcPowerX;
}

bool IsEnergyKind(int kind) { return kind == kProbeTranEnergyY || kind == kProbeTranEnergyX; }

bool IsNoiseKind(int kind) {
  return kind == kProbeAcInoiseY || kind == kProbeAcOnoiseY || kind == kProbeAcInoiseX || kind == kProbeAcOnoiseX;
}

// The first DC sweep variable as the probe's DC X axis names it: a
// source's name (V1), whose voltage or current the X kind chooses; the
// temperature, a symbol or a model parameter as the sweep's own text.
std::string DcSweepName(CG2DDraw& view) {
  const std::string x = DcSweepXName(view);
  if (x.size() > 3 && (x[0] == 'V' || x[0] == 'I') && x[1] == '(' && x.back() == ')') return x.substr(2, x.size() - 3);
  return x;
}

// What the first run plots: the voltage of the circuit's first node (its
// state when it has only digital ones), or the X axis itself without any.
std::string FirstRunText(CG2DDraw& view) {
  const BuildState& st = GetBuildState();
  if (st.analogNodeCount >= 1 && st.nodeNames.size() > 1) return "V(" + st.nodeNames[1] + ")";
  if (view.currentAnalysis == 1) return "F";
  return view.currentAnalysis == 0 ? "T" : DcSweepXName(view);
}

// A new row as the settings say; its ranges, and an X expression typed for
// the group in the plot's Properties, follow an earlier row of its plot
// group (a group's curves share their X axis).
ProbeCurveRow NewRow(const ProbeTable& table, int analysis) {
  const ProbeSettings& s = GetProbeSettings(analysis);
  ProbeCurveRow row;
  row.yKind = s.yKind;
  row.xKind = s.xKind;
  row.xFunction = s.xFunction;
  row.yFunction = s.yFunction;
  row.plotGroup = std::clamp(s.graphGroup, 1, 9);
  row.linear[0] = s.xScale != 1;
  row.linear[1] = s.yScale != 1;
  for (const ProbeCurveRow& earlier : table.rows)
    if (earlier.plotGroup == row.plotGroup) {
      std::copy(std::begin(earlier.autoRange), std::end(earlier.autoRange), row.autoRange);
      std::copy(std::begin(earlier.low), std::end(earlier.low), row.low);
      std::copy(std::begin(earlier.high), std::end(earlier.high), row.high);
      row.xText = earlier.xText;
      break;
    }
  for (row.id = kFirstCurveId;; ++row.id)
    if (std::none_of(table.rows.begin(), table.rows.end(), [&](const ProbeCurveRow& r) { return r.id == row.id; }))
      break;
  // The style follows the curve's number, which the curves taken away
  // free again: no two curves share one while fewer than ten are shown.
  if (s.curveMode == kProbeOneCurve && table.rows.empty()) row.look = table.firstLook;
  else SetDefaultStyle(row.look, row.id - kFirstCurveId);
  return row;
}

// A quantity a list offers for a clicked part: the text shown, the curve's
// Y text and whether it is a digital state.
struct ProbeVariable {
  std::string shown, yText;
  bool digital = false;
};

// What a click on the schematic or on a SPICE text found.
struct ProbeTarget {
  int node = -1;
  std::string nodeName;
  bool digital = false;
  bool pinHit = false;
  std::string part;
  int kind = 0;  // the part's component kind
  char pins[2] = {' ', ' '};
  const SchematicItem* item = nullptr;
  // A part whose quantities are chosen from a list (a digital part, macro
  // or subcircuit; a part named in a SPICE text): the dialog and what it offers.
  UINT listDialog = 0;
  std::vector<ProbeVariable> variables;
};

bool NodeIsDigital(const CCirDraw& schematic, int node) {
  for (const NodeEntry& e : schematic.doc.nodeTable)
    if (e.node == node && e.index >= 0) return e.kind == 1;
  return false;
}

ProbeTarget NodeTarget(const CCirDraw& schematic, int node) {
  ProbeTarget t;
  t.node = node;
  t.nodeName = schematic.NodeNameText(node);
  t.digital = NodeIsDigital(schematic, node);
  return t;
}

// The pair of pins whose joining segment passes nearest the point (grid
// units): the nearer pin first; false when the point lies more than 4
// units outside the pins' box.
bool NearestPinPair(const SchematicItem& part, double px, double py, int* first, int* second) {
  const int count = part.def ? part.def->PinCount() : 0;
  std::vector<std::pair<double, double>> at;
  double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
  for (int i = 0; i < count; ++i) {
    int32_t x = 0, y = 0;
    GetPinPosition(part, i, x, y);
    at.emplace_back(x, y);
    left = std::min(left, double(x)), right = std::max(right, double(x));
    top = std::min(top, double(y)), bottom = std::max(bottom, double(y));
  }
  if (px < left - 4 || px > right + 4 || py < top - 4 || py > bottom + 4) return false;
  double best = 1e30;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      const double dx = at[size_t(j)].first - at[size_t(i)].first, dy = at[size_t(j)].second - at[size_t(i)].second;
      const double length2 = dx * dx + dy * dy;
      if (length2 == 0) continue;
      const double along = ((px - at[size_t(i)].first) * dx + (py - at[size_t(i)].second) * dy) / length2;
      if (along < 0 || along > 1) continue;
      const double d = std::fabs((px - at[size_t(i)].first) * dy - (py - at[size_t(i)].second) * dx) / std::sqrt(length2);
      if (d >= best) continue;
      best = d;
      const double di = std::hypot(px - at[size_t(i)].first, py - at[size_t(i)].second);
      const double dj = std::hypot(px - at[size_t(j)].first, py - at[size_t(j)].second);
      *first = di <= dj ? i : j;
      *second = di <= dj ? j : i;
    }
  return best < 1e30;
}

// The transistors, whose quantities are between two of their pins.
bool HasPinPairQuantities(int kind) {
  switch (kind) {
    case kKindNpn: case kKindPnp: case kKindPmos: case kKindNmos: case kKindPjfet: case kKindNjfet:
    case kKindGaasfet: case kKindNpn4: case kKindPnp4: return true;
    default: return false;
  }
}

// A pin exactly at the grid point, else the wire, part or node name under
// the mouse.
ProbeTarget FindTarget(CCirDraw& schematic, CPoint client, int pane, bool pinsWanted, bool* found) {
  *found = false;
  const CPoint grid = schematic.ClientToGrid(client, pane);
  const int page = schematic.PaneOfPage(pane);
  if (pinsWanted)
    for (auto& owned : schematic.doc.items) {
      const SchematicItem& item = *owned;
      if (item.kind != kItemPart || item.level != 1 || item.page != page || !item.def) continue;
      for (int pin = 0; pin < item.def->PinCount() && size_t(pin) < item.nodes.size(); ++pin) {
        int32_t x = 0, y = 0;
        GetPinPosition(item, pin, x, y);
        if (x != grid.x || y != grid.y || item.nodes[size_t(pin)] < 0) continue;
        ProbeTarget t = NodeTarget(schematic, item.nodes[size_t(pin)]);
        t.pinHit = true;
        *found = true;
        return t;
      }
    }
  const SchematicHit hit = schematic.HitTest(client, false, 0);
  if (hit.text && hit.text->node >= 0 && (hit.text->IsFlag() || (hit.text->textBits & kTextNodeName))) {
    ProbeTarget t = NodeTarget(schematic, hit.text->node);
    t.pinHit = true;  // a node's name takes Ctrl as a pin does
    *found = true;
    return t;
  }
  SchematicItem* item = hit.item;
  if (!item) return {};
  if (item->kind == kItemWire && item->wireNode >= 0) {
    *found = true;
    return NodeTarget(schematic, item->wireNode);
  }
  if (item->kind != kItemPart || !item->def) return {};
  const int kind = item->def->Kind;
  if (kind <= 0 || kind >= kComponentKindCount || ComponentKindTable[kind].definitionType == kDefTypePinLetters) return {};
  ProbeTarget t;
  t.part = item->AttrText(kAttrPart);
  if (t.part.empty()) return {};
  t.kind = kind;
  t.digital = ComponentKindTable[kind].pinClass == 1;
  *found = true;
  if (t.digital || kind == kKindMacro || kind == kKindSubckt) {
    t.item = item;
    t.listDialog = kVariablesDialog;
    return t;
  }
  if (item->def->PinCount() == 2 && !item->nodes.empty()) {
    t.node = item->nodes[0];
    t.nodeName = schematic.NodeNameText(t.node);
  }
  if (HasPinPairQuantities(kind)) {
    const CPoint eighths = schematic.ClientToEighths(client, pane);
    int a = -1, b = -1;
    if (NearestPinPair(*item, eighths.x / 8.0, eighths.y / 8.0, &a, &b)) {
      t.pins[0] = char(std::toupper(static_cast<unsigned char>(item->def->GetPinName(a)[0])));
      t.pins[1] = char(std::toupper(static_cast<unsigned char>(item->def->GetPinName(b)[0])));
    }
  }
  return t;
}

// The AC function of an axis's function command ("DB"); null outside AC.
const char* AcFunctionName(int analysis, int function, bool vertical) {
  if (analysis != 1) return nullptr;
  const int first = vertical ? kKinds[1].yFunctionFirst : kKinds[1].xFunctionFirst;
  return function >= first && function < first + 6 ? kAcFunctions[function - first] : nullptr;
}

// "V(name)", inside the vertical AC function in AC ("DB(V(name))").
std::string VerticalText(char letter, const std::string& name, int analysis, const ProbeSettings& s) {
  std::string text = std::string(1, letter) + "(" + name + ")";
  if (const char* function = AcFunctionName(analysis, s.yFunction, true)) text = std::string(function) + "(" + text + ")";
  return text;
}

// Whether the parts of a kind class have the quantity of a letter (V, I, Q ...).
bool ClassHasQuantity(uint32_t classMask, char letter) {
  const char name[2] = {letter, 0};
  const PredefinedName* rows = PredefinedNames();
  for (int i = 0; i < PredefinedNameCount(); ++i)
    if (rows[i].minArgs != 0 && std::strcmp(rows[i].name, name) == 0) return (rows[i].componentClasses & classMask) != 0;
  return false;
}

// The node a node-name entry of the built circuit became: its kind (0
// analog, 1 digital) and number.
std::pair<int, int> BuiltNode(NetlistCircuit& c, int entry) {
  const NodeNameEntry& e = c.nodeNames[size_t(entry)];
  if (e.tag == 1) return {1, FindDigitalNode(c, e.name, 1)};
  const std::vector<int>& numbers = GetBuildState().nodeNumber;
  return {e.tag, size_t(entry) < numbers.size() ? numbers[size_t(entry)] : -1};
}

// What the variable list of a digital part, macro or subcircuit instance
// offers for the vertical kind's letter: with V its pins' nodes (a pin
// name, a tab, the node's name) and the nodes inside it; the parts inside
// it that have the letter's quantity. `pins` are the pin names and the
// node-name entries of their nodes (-1 unconnected).
std::vector<ProbeVariable> InstanceVariables(NetlistCircuit& c, const std::string& instance,
                                             const std::vector<std::pair<std::string, int>>& pins, int analysis) {
  const ProbeSettings& s = GetProbeSettings(analysis);
  const char letter = ProbeKindLetter(analysis, s.yKind);
  std::vector<ProbeVariable> out;
  if (!letter) return out;
  auto add = [&](std::string shown, char l, const std::string& name, bool digital) {
    if (out.size() < kMostVariables) out.push_back({std::move(shown), VerticalText(l, name, analysis, s), digital});
  };
  // The scopes of the instance and of the instances inside it.
  std::string prefix = instance;
  for (char& ch : prefix) ch = UpperChar(ch);
  std::vector<bool> inside(size_t(std::max(c.symbols.ScopeCount(), 0)), false);
  for (int scope = 2; scope < c.symbols.ScopeCount(); ++scope) {
    std::string own = c.symbols.Scope(scope).namePrefix;
    for (char& ch : own) ch = UpperChar(ch);
    inside[size_t(scope)] = own == prefix || own.rfind(prefix + ".", 0) == 0;
  }
  if (letter == 'V') {
    std::vector<std::pair<int, int>> pinNodes;
    for (const auto& [pinName, entry] : pins) {
      if (entry < 0 || size_t(entry) >= c.nodeNames.size()) continue;
      const NodeNameEntry& e = c.nodeNames[size_t(entry)];
      add(pinName + "\t" + e.name, e.tag == 1 ? 'D' : 'V', e.name, e.tag == 1);
      pinNodes.push_back(BuiltNode(c, int(entry)));
    }
    for (size_t entry = 0; entry < c.nodeNames.size(); ++entry) {
      const NodeNameEntry& e = c.nodeNames[entry];
      if (e.scope < 2 || size_t(e.scope) >= inside.size() || !inside[size_t(e.scope)] || e.tag < 0) continue;
      const std::pair<int, int> node = BuiltNode(c, int(entry));
      if (node.second < 0 || std::find(pinNodes.begin(), pinNodes.end(), node) != pinNodes.end()) continue;
      pinNodes.push_back(node);  // each node once
      add(e.name, e.tag == 1 ? 'D' : 'V', e.name, e.tag == 1);
    }
  }
  for (const SpicePart& part : c.parts) {
    if (part.scope < 2 || size_t(part.scope) >= inside.size() || !inside[size_t(part.scope)]) continue;
    if (part.kind <= 0 || part.kind >= kComponentKindCount) continue;
    if (!ClassHasQuantity(ComponentKindTable[part.kind].classMask, letter)) continue;
    const std::string name = ScopedPartName(c, part);
    add(name, letter, name, false);
  }
  return out;
}

// The variable list of a digital part, macro or subcircuit on a schematic.
std::vector<ProbeVariable> SchematicInstanceVariables(NetlistCircuit& c, CCirDraw& schematic, const SchematicItem& item,
                                                      int analysis) {
  std::vector<std::pair<std::string, int>> pins;
  for (int pin = 0; pin < item.def->PinCount() && size_t(pin) < item.nodes.size(); ++pin) {
    const int node = item.nodes[size_t(pin)];
    const std::string name = node < 0 ? std::string() : schematic.NodeNameText(node);
    pins.emplace_back(item.def->GetPinName(pin),
                      name.empty() ? -1 : FindNodeByName(c.nodeNames, name, 1, -1, c.NodeScopes()));
  }
  return InstanceVariables(c, item.AttrText(kAttrPart), pins, analysis);
}

// The pin quantities of a part's kind for the vertical kind's letter
// (VBE(Q1), VBC(Q1) ... for a voltage), in the AC function in AC.
std::vector<ProbeVariable> PinVariables(const std::string& part, int kind, int analysis) {
  struct Collect : PinVariableList {
    std::vector<ProbeVariable> out;
    void Add(const char* text) override { out.push_back({text, text, false}); }
  } collect;
  const ProbeSettings& s = GetProbeSettings(analysis);
  const char letter = ProbeKindLetter(analysis, s.yKind);
  if (letter && kind > 0 && kind < kComponentKindCount)
    ListPinVariables(ComponentKindTable[kind].classMask, part.c_str(), &collect, letter,
                     AcFunctionName(analysis, s.yFunction, true), analysis == 1);
  if (collect.out.size() > kMostVariables) collect.out.resize(kMostVariables);
  return collect.out;
}

// The pin names of a part read from a SPICE text: a subcircuit call's from
// its definition's header, else its definition's.
std::vector<std::string> TextPinNames(NetlistCircuit& c, const SpicePart& part) {
  std::vector<std::string> names;
  if (part.kind == kKindSubckt) {
    std::vector<std::string> fields;
    SplitSpiceFields(QuerySubcircuitDefinition(c, int(&part - c.parts.data()), kQuerySubcircuitHeader, false), fields);
    for (size_t i = 2; i < fields.size() && fields[i] != "PARAMS:" && fields[i] != "TEXT:" && fields[i] != "OPTIONAL:";
         ++i)
      names.push_back(fields[i]);
  }
  for (size_t pin = names.size(); pin < part.nodes.size(); ++pin)
    names.push_back(part.definition && int(pin) < part.definition->PinCount() ? part.definition->GetPinName(int(pin))
                                                                              : std::to_string(pin + 1));
  return names;
}

// What a click on a word of a SPICE text found: the statement's part when
// the word is its name, else the node the word names.
ProbeTarget TextTarget(NetlistCircuit& circuit, const std::string& element, const std::string& word, bool wholePart,
                       int analysis, bool* found) {
  *found = false;
  ProbeTarget t;
  if (wholePart) {
    const SpicePart* part = circuit.FindPartByName(element, 1);
    if (!part || part->kind <= 0 || part->kind >= kComponentKindCount) return t;
    t.part = element;
    t.kind = part->kind;
    t.digital = ComponentKindTable[part->kind].pinClass == 1;
    *found = true;
    const ProbeSettings& s = GetProbeSettings(analysis);
    if (IsPowerKind(s.yKind) || IsPowerKind(s.xKind)) return t;
    if (t.digital || part->kind == kKindMacro || part->kind == kKindSubckt) {
      const std::vector<std::string> names = TextPinNames(circuit, *part);
      std::vector<std::pair<std::string, int>> pins;
      for (size_t pin = 0; pin < part->nodes.size(); ++pin) pins.emplace_back(names[pin], part->nodes[pin]);
      t.listDialog = kVariablesDialog;
      t.variables = InstanceVariables(circuit, element, pins, analysis);
    } else {
      t.listDialog = kPinVariablesDialog;
      t.variables = PinVariables(element, part->kind, analysis);
    }
    return t;
  }
  const int entry = FindNodeByName(circuit.nodeNames, word, 1, -1, circuit.NodeScopes());
  if (entry < 0 || size_t(entry) >= circuit.nodeNames.size() || circuit.nodeNames[size_t(entry)].tag < 0) return t;
  t.node = entry;
  t.nodeName = word;
  t.digital = circuit.nodeNames[size_t(entry)].tag == 1;
  t.pinHit = true;  // a node's name takes Ctrl as a pin does
  *found = true;
  return t;
}

// Before a probe action: a circuit changed since its run was saved runs
// again (the curves stay, drawn from the new run). False when that run
// failed, which it reported.
bool RunIsCurrent(CG2DDraw& view) {
  if (!AnalysisCircuitChanged(view.currentAnalysis)) return true;
  // The row of a differential probe half made waits for its second node.
  ProbeTable& table = *view.probe;
  std::optional<ProbeCurveRow> waiting;
  if (table.pendingNode >= 0 && !table.rows.empty()) {
    waiting = std::move(table.rows.back());
    table.rows.pop_back();
  }
  const int code = RunProbeAgain(view);
  if (waiting) table.rows.push_back(std::move(*waiting));
  return code == 0 || code == kMsgStopped;
}

}  // namespace

int RebuildProbePlot(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  if (table.rows.empty()) {
    view.ClearPlotData();
    view.RedrawWindow();
    return 0;
  }
  GetRunControl().probeState = kProbeRebuild;
  return RunProbeAnalysis(view);
}

namespace {

// The last `added` rows are new: each one whose texts an earlier row has
// takes that row away with it (a second click on a probed node removes its
// curve); the plot is rebuilt, and when that fails the new rows go and the
// plot shows the others again.
void RebuildWithNewRows(CG2DDraw& view, size_t added) {
  ProbeTable& table = *view.probe;
  const int analysis = view.currentAnalysis;
  const std::string sweep = DcSweepName(view);
  size_t first = table.rows.size() - std::min(added, table.rows.size());
  for (size_t n = first; n < table.rows.size();) {
    const std::string x = ProbeAxisText(table.rows[n], 0, analysis, sweep);
    const std::string y = ProbeAxisText(table.rows[n], 1, analysis, sweep);
    size_t i = 0;
    while (i < n && !(EqualNoCase(ProbeAxisText(table.rows[i], 0, analysis, sweep), x) &&
                      EqualNoCase(ProbeAxisText(table.rows[i], 1, analysis, sweep), y)))
      ++i;
    if (i == n) {
      ++n;
      continue;
    }
    table.rows.erase(table.rows.begin() + long(n));
    table.rows.erase(table.rows.begin() + long(i));
    if (i < first) --first;
    --n;
  }
  const int code = RebuildProbePlot(view);
  if (code != 0 && code != kMsgStopped && first < table.rows.size()) {
    table.rows.resize(first);
    RebuildProbePlot(view);
  }
}

void RebuildWithNewRow(CG2DDraw& view) { RebuildWithNewRows(view, 1); }

// The Power dialog: the power or energy names a click offers, several of
// them chosen; it sits at the click, inside the circuit window's right edge.
class CPowerDlg : public CDialog2 {
 public:
  CPowerDlg(platform::CWnd* parent, CPoint at, int rightEdge)
      : CDialog2(kPowerDialog, nullptr, parent), at_(at), rightEdge_(rightEdge) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    SetWindowText(caption);
    if (platform::CControl* list = GetDlgItem(kPowerList))
      for (size_t i = 0; i < names.size(); ++i) ListBoxAddItem(list, names[i].c_str(), std::intptr_t(i));
    const platform::CRect r = GetWindowRect();
    int x = at_.x;
    if (x + r.Width() > rightEdge_) x = rightEdge_ - r.Width();
    MoveWindow(platform::CRect{x, at_.y, x + r.Width(), at_.y + r.Height()}, false);
    return true;
  }
  void OnOK() override {
    chosen.clear();
    if (platform::CControl* list = GetDlgItem(kPowerList))
      for (int row : list->GetSelItems()) chosen.push_back(names[size_t(list->GetItemData(row))]);
    CDialog2::OnOK();
  }
  std::string caption;
  std::vector<std::string> names;
  std::vector<std::string> chosen;  // out

 private:
  CPoint at_;
  int rightEdge_;
};

// A click while an axis plots power or energy: the row just appended gives
// way to the part's generated, dissipated or stored power (or energy), by
// what its kind does, offered in the Power dialog when it does more than
// one; without a part the circuit's totals are offered. The row's other
// axis keeps what was clicked.
bool AddPowerProbe(CG2DDraw& view, platform::CWnd& window, CPoint client, const ProbeTarget& target, bool vertical) {
  ProbeTable& table = *view.probe;
  const ProbeSettings& s = GetProbeSettings(view.currentAnalysis);
  const int kind = vertical ? s.yKind : s.xKind;
  const char letter = IsEnergyKind(kind) ? 'E' : 'P';
  ProbeCurveRow row = table.rows.back();
  table.rows.pop_back();
  row.part = target.part;
  row.node = target.node;
  row.nodeName = target.nodeName;
  row.digital = target.digital;
  row.pins[0] = target.pins[0];
  row.pins[1] = target.pins[1];
  const bool transient = view.currentAnalysis == 0;
  constexpr uint32_t kGenerates = kClsPulse | kClsSine | kClsSpiceSource | kClsUserSource | kClsDependent | kClsBattery;
  constexpr uint32_t kDissipates = kClsResistor | kClsDiode | kClsBipolar | kClsMosfet | kClsGaasfet | kClsJfet;
  constexpr uint32_t kStores = kClsCapacitor | kClsInductor | kClsDiode | kClsBipolar | kClsMosfet | kClsGaasfet | kClsJfet;
  const uint32_t stores = transient ? kStores : 0, either = stores | kDissipates;
  auto named = [&](char which) {
    return std::string(1, letter) + which + (target.part.empty() ? "T" : "(" + target.part + ")");
  };
  std::vector<std::string> offered;
  if (!target.part.empty()) {
    const uint32_t bits = target.kind > 0 && target.kind < kComponentKindCount ? ComponentKindTable[target.kind].classMask : 0;
    if (!(bits & (either | kGenerates))) return false;  // nothing of this part's kind has a power
    if ((bits & kGenerates) && !(bits & either)) offered = {named('G')};
    else if (!(bits & kDissipates) || (bits & (stores | kGenerates))) {
      if (!(bits & stores) || (bits & (kGenerates | kDissipates))) offered = {named('S'), named('D')};
      else offered = {named('S')};
    } else {
      offered = {named('D')};
    }
  } else {
    if (transient) offered.push_back(named('S'));
    offered.push_back(named('D'));
    offered.push_back(named('G'));
  }
  std::vector<std::string> chosen = offered;
  if (offered.size() > 1 || target.part.empty()) {
    const platform::CRect circuit = window.GetClientRect();
    CPowerDlg dialog(GetMainMDIFrame(), window.ClientToScreen(client), window.ClientToScreen(CPoint{circuit.right, 0}).x);
    dialog.caption = std::string(letter == 'E' ? "Energy" : "Power") + (vertical ? " Vertical" : " Horizontal");
    dialog.names = offered;
    if (dialog.DoModal() != platform::IDOK || dialog.chosen.empty()) return false;
    chosen = dialog.chosen;
  }
  for (const std::string& name : chosen) {
    ProbeCurveRow added = NewRow(table, view.currentAnalysis);
    added.part = row.part;
    added.node = row.node;
    added.nodeName = row.nodeName;
    added.digital = row.digital;
    added.pins[0] = row.pins[0];
    added.pins[1] = row.pins[1];
    (vertical ? added.yText : added.xText) = name;
    table.rows.push_back(std::move(added));
  }
  RebuildWithNewRows(view, chosen.size());
  return true;
}

// The variables chosen from a list offered for a clicked part: all of them
// without asking when the list is a part's pin quantities and holds one.
std::vector<ProbeVariable> ChooseVariables(UINT dialogId, const std::vector<ProbeVariable>& offered) {
  if (offered.empty() || (dialogId == kPinVariablesDialog && offered.size() == 1)) return offered;
  CListSelectDlg dialog(dialogId, GetMainMDIFrame());
  dialog.caption = "Select Variables";
  for (const ProbeVariable& v : offered) dialog.items.push_back(v.shown.c_str());
  dialog.options = CListSelectDlg::kReturnGivenOrder | (dialogId == kVariablesDialog ? CListSelectDlg::kMiddleTabStop : 0);
  if (dialog.DoModal() != platform::IDOK) return {};
  std::vector<int> picked = dialog.selected;
  std::sort(picked.begin(), picked.end());
  std::vector<ProbeVariable> chosen;
  for (int i : picked)
    if (i >= 0 && size_t(i) < offered.size()) chosen.push_back(offered[size_t(i)]);
  return chosen;
}

// A click begins: a differential probe half made goes on in its row; else
// One Curve mode without Shift empties the plot, and a new row is appended.
// True when rows were cleared.
bool BeginProbeClick(CG2DDraw& view, bool shift) {
  ProbeTable& table = *view.probe;
  bool cleared = false;
  if (table.pendingNode < 0 || table.rows.empty()) {
    if (GetProbeSettings(view.currentAnalysis).curveMode == kProbeOneCurve && !shift && !table.rows.empty()) {
      table.rows.clear();
      cleared = true;
    }
    table.rows.push_back(NewRow(table, view.currentAnalysis));
  }
  return cleared;
}

// What a click found becomes the appended row's curve (or, from a list or
// the Power dialog, several curves); Ctrl on an analog node keeps it as the
// first node of a differential probe. `window` and `client` place the
// Power dialog at the click.
void PlotProbeTarget(CG2DDraw& view, const ProbeTarget& target, bool found, bool noise, unsigned keys, bool cleared,
                     platform::CWnd& window, CPoint client) {
  ProbeTable& table = *view.probe;
  const ProbeSettings& s = GetProbeSettings(view.currentAnalysis);
  const bool ctrl = (keys & platform::MK_CONTROL) != 0;
  if (found && target.pinHit && ctrl && !target.digital && table.pendingNode < 0) {
    table.pendingNode = target.node;
    table.pendingName = target.nodeName;
    ShowStatusText("");
    return;
  }
  if (found && target.listDialog) {
    table.pendingNode = -1;
    const std::vector<ProbeVariable> chosen = ChooseVariables(target.listDialog, target.variables);
    if (!chosen.empty()) {
      // The first takes the row appended for the click, the others follow it.
      for (size_t i = 0; i < chosen.size(); ++i) {
        if (i > 0) table.rows.push_back(NewRow(table, view.currentAnalysis));
        table.rows.back().yText = chosen[i].yText;
        table.rows.back().digital = chosen[i].digital;
      }
      RebuildWithNewRows(view, chosen.size());
      return;
    }
    found = false;  // nothing offered, or nothing chosen
  } else if (!noise && (IsPowerKind(s.yKind) || IsPowerKind(s.xKind))) {
    table.pendingNode = -1;
    if (!AddPowerProbe(view, window, client, found ? target : ProbeTarget{}, IsPowerKind(s.yKind)) && cleared)
      RebuildProbePlot(view);
    return;
  }
  if (!found && !noise) {
    table.rows.pop_back();
    if (table.pendingNode >= 0) {
      table.pendingNode = -1;
      ShowStatusText(platform::LoadString(kPromptClickNode));
    } else if (cleared) {
      RebuildProbePlot(view);
    }
    return;
  }
  ProbeCurveRow& row = table.rows.back();
  row.digital = target.digital;
  row.part = target.part;
  row.pins[0] = target.pins[0];
  row.pins[1] = target.pins[1];
  if (table.pendingNode >= 0 && target.part.empty()) {
    row.node = table.pendingNode;
    row.nodeName = table.pendingName;
    row.node2 = target.node;
    row.nodeName2 = target.nodeName;
  } else {
    row.node = target.node;
    row.nodeName = target.nodeName;
  }
  table.pendingNode = -1;
  RebuildWithNewRow(view);
}

void ClickOnSchematic(CCTDraw* document, CPoint client, unsigned keys) {
  CG2DDraw* view = ProbeView();
  auto* schematic = dynamic_cast<CCirDraw*>(document);
  if (!view || !schematic || RunBusy()) return;
  const int analysis = view->currentAnalysis;
  const int pane = schematic->PaneFromPoint(client);
  if (pane < 0 || schematic->IsTextPane(pane) || !RunIsCurrent(*view)) return;
  const bool cleared = BeginProbeClick(*view, (keys & platform::MK_SHIFT) != 0);
  bool found = false;
  const bool noise = IsProbeNoisePlot();
  ProbeTarget target;
  if (!noise) target = FindTarget(*schematic, client, pane, true, &found);
  if (found && target.listDialog == kVariablesDialog && target.item && view->CircuitOrNull())
    target.variables = SchematicInstanceVariables(*view->CircuitOrNull(), *schematic, *target.item, analysis);
  PlotProbeTarget(*view, target, found, noise, keys, cleared, *schematic, client);
}

// The Add Expression dialog: a curve's Y text typed (or edited).
class CAddCurveDlg : public CDialog2 {
 public:
  CAddCurveDlg(CG2DDraw& view, const std::string& text, platform::CWnd* parent)
      : CDialog2(kAddCurveDialog, nullptr, parent), text(text), view_(view) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // The expression's edit offers the variables menu on a right click.
    GiveVariablesMenu(*this, kAddCurveEdit, edit_, view_, view_.currentAnalysis);
    SetDlgItemText(kAddCurveEdit, text);
    if (platform::CWnd* edit = GetDlgItem(kAddCurveEdit)) edit->SetFocus();
    return false;
  }
  void OnOK() override {
    text = GetDlgItemText(kAddCurveEdit);
    CDialog2::OnOK();
  }
  std::string text;

 private:
  CG2DDraw& view_;
  CMenuEdit edit_;
};

void AddCurveCommand(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  CAddCurveDlg dialog(view, "", GetMainMDIFrame());
  if (dialog.DoModal() != platform::IDOK) return;
  std::string text = dialog.text;
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  if (text.empty()) return;
  const int analysis = view.currentAnalysis;
  if (GetProbeSettings(analysis).curveMode == kProbeOneCurve) table.rows.clear();
  ProbeCurveRow row = NewRow(table, analysis);
  row.yText = text;
  table.rows.push_back(std::move(row));
  RebuildWithNewRow(view);
}

void DeleteCurvesCommand(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  const int analysis = view.currentAnalysis;
  const std::string sweep = DcSweepName(view);
  std::vector<std::string> texts;
  for (const ProbeCurveRow& r : table.rows) texts.push_back(ProbeAxisText(r, 1, analysis, sweep));
  CListSelectDlg dialog(kListSelectDialog, GetMainMDIFrame());
  dialog.caption = "Delete Probe plot";
  for (const std::string& t : texts) dialog.items.push_back(t.c_str());
  dialog.options = CListSelectDlg::kReturnGivenOrder;
  if (dialog.DoModal() != platform::IDOK || dialog.selected.empty()) return;
  std::vector<int> chosen = dialog.selected;
  std::sort(chosen.rbegin(), chosen.rend());
  for (int i : chosen)
    if (i >= 0 && size_t(i) < table.rows.size()) table.rows.erase(table.rows.begin() + i);
  RebuildProbePlot(view);
}

}  // namespace

ProbeSettings& GetProbeSettings(int analysis) { return gSettings[std::clamp(analysis, 0, 2)]; }

void ResetProbeSettings() {
  for (int a = 0; a < 3; ++a) gSettings[a] = kDefaults[a];
}

int ReadWriteProbeSection(CKeyFile& file) {
  if (file.mode == 1) {
    for (int a = 0; a < 3; ++a) {
      const ProbeSettings& s = gSettings[a];
      if (a > 0) file.WriteSection("Probe");
      file.WriteAnalysis(a);
      file.WriteString("Trace", s.curveMode == kProbeOneCurve ? "One" : "Many");
      file.WriteString("Save", s.saveMode == kProbeSaveAll ? "All" : "VandI");
      file.WriteBool("Separate", s.separate);
      file.WriteInt("Graph Group", s.graphGroup);
    }
    return file.error;
  }
  // One analysis a section, named by its "Analysis" key: keys before it
  // belong to none.
  ProbeSettings* s = nullptr;
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (std::strcmp(key, "ANALYSIS") == 0) {
      const int analysis = AnalysisIndex(value);
      s = analysis >= 0 ? &gSettings[analysis] : nullptr;
    } else if (!s) {
      continue;
    } else if (std::strcmp(key, "TRACE") == 0) {
      s->curveMode = EqualsNoCase(value, "One") ? kProbeOneCurve : kProbeManyCurves;
    } else if (std::strcmp(key, "SAVE") == 0) {
      s->saveMode = EqualsNoCase(value, "All") ? kProbeSaveAll : kProbeSaveVI;
    } else if (std::strcmp(key, "SEPARATE") == 0) {
      s->separate = IsTrue(value);
    } else if (std::strcmp(key, "GRAPH GROUP") == 0) {
      s->graphGroup = std::clamp(std::atoi(value), 1, 9);
    }
  }
  return 0;
}

char ProbeKindLetter(int analysis, int kind) {
  // The DC horizontal Current item sits where the group's letters have
  // the energy's: it plots the swept source's current.
  if (analysis == 2 && kind == kProbeDcCurrentX) return 'I';
  const AnalysisKinds& k = kKinds[std::clamp(analysis, 0, 2)];
  if (kind >= k.yFirst && kind <= k.yLast) return k.letters[kind - k.yFirst];
  if (kind >= k.xFirst && kind <= k.xLast) return k.letters[kind - k.xFirst];
  return 0;
}

std::string ProbeAxisText(const ProbeCurveRow& row, int axis, int analysis, const std::string& sweepName) {
  const std::string& own = axis == 0 ? row.xText : row.yText;
  if (!own.empty()) return own;
  char letter = ProbeKindLetter(analysis, axis == 0 ? row.xKind : row.yKind);
  if (!letter) return {};
  if (axis == 1 && row.digital) letter = 'D';
  std::string text;
  if (letter == '1') text = "inoise";
  else if (letter == '2') text = "onoise";
  else if (letter == 'F' || letter == 'T') return std::string(1, letter);
  else if (analysis == 2 && axis == 0 && (EqualsNoCase(sweepName.c_str(), "TEMP") ||
                                          sweepName.find_first_of(" \t(") != std::string::npos))
    return "DCINPUT1";  // the swept temperature, symbol or model parameter itself
  else if (analysis == 2 && axis == 0) text = std::string(1, letter) + "(" + sweepName + ")";
  else if (!row.part.empty()) {
    if (row.pins[0] != ' ' && letter == 'I') text = std::string("I") + row.pins[0] + "(" + row.part + ")";
    else if (row.pins[0] != ' ' && (letter == 'C' || letter == 'Q' || letter == 'V'))
      text = std::string(1, letter) + row.pins[0] + row.pins[1] + "(" + row.part + ")";
    else text = std::string(1, letter) + "(" + row.part + ")";
  } else if (row.node2 >= 0) {
    text = std::string(1, letter) + "(" + row.nodeName + "," + row.nodeName2 + ")";
  } else {
    text = std::string(1, letter) + "(" + row.nodeName + ")";
  }
  if (const char* function = AcFunctionName(analysis, axis == 0 ? row.xFunction : row.yFunction, axis == 1))
    text = std::string(function) + "(" + text + ")";
  return text;
}

void MakeProbeCurveRows(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  const int analysis = view.currentAnalysis;
  const std::string sweep = DcSweepName(view);
  const ProbeSettings& s = GetProbeSettings(analysis);
  const bool anyDigital = std::any_of(table.rows.begin(), table.rows.end(), [](auto& r) { return r.digital; });
  const bool anyAnalog = std::any_of(table.rows.begin(), table.rows.end(), [](auto& r) { return !r.digital; });
  table.curveRows.clear();
  if (!table.rows.empty()) table.firstLook = table.rows[0].look;
  for (size_t i = 0; i < table.rows.size(); ++i) {
    ProbeCurveRow& probe = table.rows[i];
    AnalysisCurveRow row = probe.look;
    row.aliasId = probe.id;
    int group = probe.plotGroup;
    if (s.separate && anyDigital && anyAnalog) group = probe.digital ? 1 : 2;
    row.plotGroup = char('0' + std::clamp(group, 1, 9));
    row.xExpr = ProbeAxisText(probe, 0, analysis, sweep);
    row.yExpr = ProbeAxisText(probe, 1, analysis, sweep);
    row.options = (probe.linear[0] ? kRowLinearX : 0) | (probe.linear[1] ? kRowLinearY : 0);
    for (int axis = 0; axis < 2; ++axis) {
      std::string& range = axis == 0 ? row.xRange : row.yRange;
      if (probe.autoRange[axis]) {
        range = "Auto";
      } else {
        char text[64];
        FormatC(text, sizeof text, "%.17g,%.17g", probe.high[axis], probe.low[axis]);
        range = text;
      }
    }
    table.curveRows.push_back(std::move(row));
  }
}

namespace {

// Entering Probe mode again on a circuit that has not changed since its
// run was saved: the saved run serves, nothing is simulated. It has to be
// newer than the circuit's file and fit the circuit as built; its record
// kind becomes the save mode.
bool ReuseSavedRun(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  const int analysis = view.currentAnalysis;
  const std::string path = view.SavedRunPath(analysis);
  if (platform::FileExists(view.DocumentPath()) != 0 ||
      IsStateFileStale(AnalysisCircuitChanged(analysis), view.DocumentPath(), path))
    return false;
  const int kind = SavedRunFileKind(path, analysis, false);
  if (!kind) return false;
  table.runPresent = true;
  table.savedKind = kind;
  GetProbeSettings(analysis).saveMode = kind == kRecordComplete ? kProbeSaveAll : kProbeSaveVI;
  return true;
}

void NoteSavedRun(ProbeTable& table, int code) {
  table.runPresent = code == 0 || code == kMsgStopped;
  table.savedKind = table.wantedSave;
}

}  // namespace

int RunProbeAnalysis(CG2DDraw& view) {
  RunControlState& rc = GetRunControl();
  ProbeTable& table = *view.probe;
  const int analysis = view.currentAnalysis;
  table.wantedSave = GetProbeSettings(analysis).saveMode == kProbeSaveAll ? kRecordComplete : kRecordVoltagesAndCurrents;
  if (rc.probeState == kProbeFirstRun && ReuseSavedRun(view)) {
    rc.probeState = kProbeIdle;
    return 0;
  }
  if (rc.probeState == kProbeRunRequested) rc.probeState = kProbeFirstRun;
  const int state = rc.probeState;
  MakeProbeCurveRows(view);
  int code = view.RunAnalysis(analysis);
  if (state == kProbeRebuild && code == kMsgReported && SavedRunRefused()) {
    // The saved run no longer fits the circuit (its file is older than the
    // circuit's, or it was saved for other curves): the curves come from a
    // new run, which saves again.
    rc.probeState = kProbeFirstRun;
    code = view.RunAnalysis(analysis);
    NoteSavedRun(table, code);
  } else if (state == kProbeFirstRun) {
    NoteSavedRun(table, code);
  } else if (code != 0 && code != kMsgStopped) {
    // A redraw shows nothing while it runs: its failure is told now.
    ShowHeldRunError();
  }
  rc.probeState = kProbeIdle;
  return code;
}

void ResetProbeRun(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  GetRunControl().probeState = kProbeRunRequested;
  table.rows.assign(1, NewRow(table, view.currentAnalysis));
  table.rows[0].yText = FirstRunText(view);
  RunProbeAnalysis(view);
  table.rows.clear();
  view.ClearPlotData();
  view.RedrawWindow();
}

int RunProbeAgain(CG2DDraw& view) {
  ProbeTable& table = *view.probe;
  if (table.rows.empty()) {
    ResetProbeRun(view);
    return table.runPresent ? 0 : kMsgReported;
  }
  GetRunControl().probeState = kProbeRunRequested;
  return RunProbeAnalysis(view);
}

int StartProbeRun(CG2DDraw& view) {
  view.probe = std::make_unique<ProbeTable>();
  ProbeTable& table = *view.probe;
  SetDefaultStyle(table.firstLook, 0);
  const bool filled = view.FillDefaultLimits(view.currentAnalysis);
  table.rows.assign(1, NewRow(table, view.currentAnalysis));
  table.rows[0].yText = FirstRunText(view);
  GetRunControl().probeState = kProbeFirstRun;
  const int code = RunProbeAnalysis(view);
  table.rows.clear();
  view.ClearPlotData();
  if (code != 0 && code != kMsgStopped) return code;
  view.RedrawWindow();
  if (filled) OpenAnalysisLimits();
  return 0;
}

bool ExecuteProbeCommand(UINT id) {
  CG2DDraw* view = ProbeView();
  if (!view || RunBusy() || id < kProbeNewRun || id > kProbeAddCurve) return false;
  ProbeTable& table = *view->probe;
  const int analysis = view->currentAnalysis;
  ProbeSettings& s = GetProbeSettings(analysis);
  // A command ends a differential probe half made: its row goes.
  if (table.pendingNode >= 0) {
    table.pendingNode = -1;
    if (!table.rows.empty()) table.rows.pop_back();
  }
  switch (id) {
    case kProbeNewRun:
      ResetProbeRun(*view);
      return true;
    case kProbeDeleteAll:
      table.rows.clear();
      RebuildProbePlot(*view);
      return true;
    case kProbeSeparate:
      if (!RunIsCurrent(*view)) return true;
      s.separate = !s.separate;
      RebuildProbePlot(*view);
      return true;
    case kProbeOneCurve:
    case kProbeManyCurves:
      s.curveMode = int(id);
      return true;
    case kProbeSaveAll:
    case kProbeSaveVI:
      // The saved run must hold what the new choice plots: it runs again.
      s.saveMode = int(id);
      if (table.runPresent && table.savedKind != (id == kProbeSaveAll ? 2 : 1)) ResetProbeRun(*view);
      return true;
    case kProbeYLinear:
    case kProbeYLog: s.yScale = id == kProbeYLog ? 1 : 2; return true;
    case kProbeXLinear:
    case kProbeXLog: s.xScale = id == kProbeXLog ? 1 : 2; return true;
    case kProbeDeleteCurves:
      if (!table.rows.empty() && RunIsCurrent(*view)) DeleteCurvesCommand(*view);
      return true;
    case kProbeAddCurve:
      if (RunIsCurrent(*view)) AddCurveCommand(*view);
      return true;
    default: break;
  }
  if (id >= kProbeGroupFirst && id <= kProbeGroupLast) {
    s.graphGroup = int(id - kProbeGroupFirst) + 1;
    return true;
  }
  const AnalysisKinds& k = kKinds[analysis];
  const int kind = int(id);
  if (kind >= k.yFirst && kind <= k.yLast) s.yKind = kind;
  else if (kind >= k.xFirst && kind <= k.xLast) s.xKind = kind;
  else if (k.yFunctionFirst && kind >= k.yFunctionFirst && kind <= k.yFunctionLast) s.yFunction = kind;
  else if (k.xFunctionFirst && kind >= k.xFunctionFirst && kind <= k.xFunctionLast) s.xFunction = kind;
  else return false;
  return true;
}

bool UpdateProbeCommand(UINT id, platform::CCmdUI& ui) {
  CG2DDraw* view = ProbeView();
  if (!view) {
    ui.Enable(false);
    return true;
  }
  const ProbeTable& table = *view->probe;
  const int analysis = view->currentAnalysis;
  const ProbeSettings& s = GetProbeSettings(analysis);
  const bool idle = !RunBusy();
  switch (id) {
    case kProbeNewRun: ui.Enable(idle); return true;
    case kProbeDeleteAll:
    case kProbeDeleteCurves: ui.Enable(idle && !table.rows.empty()); return true;
    case kProbeSeparate: {
      ui.Enable(idle && GetBuildState().analogNodeCount > 0 && DigitalNodeCount() > 0);
      ui.SetCheck(s.separate ? 1 : 0);
      return true;
    }
    case kProbeOneCurve:
    case kProbeManyCurves: ui.Enable(idle); ui.SetCheck(s.curveMode == int(id) ? 1 : 0); return true;
    case kProbeSaveAll:
    case kProbeSaveVI:
      ui.Enable(idle && !(id == kProbeSaveAll && analysis == 1));
      ui.SetCheck(s.saveMode == int(id) ? 1 : 0);
      return true;
    case kProbeYLinear:
    case kProbeYLog: ui.Enable(idle); ui.SetCheck((s.yScale == 1) == (id == kProbeYLog) ? 1 : 0); return true;
    case kProbeXLinear:
    case kProbeXLog: ui.Enable(idle); ui.SetCheck((s.xScale == 1) == (id == kProbeXLog) ? 1 : 0); return true;
    case kProbeAddCurve: ui.Enable(idle); return true;
    default: break;
  }
  if (id >= kProbeGroupFirst && id <= kProbeGroupLast) {
    ui.Enable(idle);
    ui.SetCheck(s.graphGroup == int(id - kProbeGroupFirst) + 1 ? 1 : 0);
    return true;
  }
  const AnalysisKinds& k = kKinds[analysis];
  const int kind = int(id);
  const bool y = kind >= k.yFirst && kind <= k.yLast, x = kind >= k.xFirst && kind <= k.xLast;
  const bool yf = k.yFunctionFirst && kind >= k.yFunctionFirst && kind <= k.yFunctionLast;
  const bool xf = k.xFunctionFirst && kind >= k.xFunctionFirst && kind <= k.xFunctionLast;
  if (!x && !y && !xf && !yf) return false;
  bool enable = idle && !(s.saveMode == kProbeSaveVI && NeedsSaveAll(analysis, kind));
  // The X kind of a plot group is the one its curves have.
  if (x || xf)
    enable = enable && std::none_of(table.rows.begin(), table.rows.end(),
                                    [&](const ProbeCurveRow& r) { return r.plotGroup == s.graphGroup; });
  ui.Enable(enable);
  ui.SetCheck(kind == s.yKind || kind == s.xKind || kind == s.yFunction || kind == s.xFunction ? 1 : 0);
  return true;
}

bool IsProbeNoisePlot() {
  CG2DDraw* view = ProbeView();
  if (!view || view->currentAnalysis != 1) return false;
  const ProbeSettings& s = GetProbeSettings(1);
  return IsNoiseKind(s.yKind) || IsNoiseKind(s.xKind);
}

void AddProbeCurve(CCTDraw* document, const std::string& element, const std::string& word, bool wholePart,
                   unsigned keys) {
  CG2DDraw* view = ProbeView();
  if (!view || !document || RunBusy() || GetUiState().analysis.docView != document || !RunIsCurrent(*view)) return;
  const bool cleared = BeginProbeClick(*view, (keys & platform::MK_SHIFT) != 0);
  bool found = false;
  const bool noise = IsProbeNoisePlot();
  ProbeTarget target;
  if (!noise && view->CircuitOrNull())
    target = TextTarget(*view->CircuitOrNull(), element, word, wholePart, view->currentAnalysis, &found);
  // The Power dialog opens at the caret, where the click put it.
  CTxtEditWnd& editor = document->textEditor;
  const platform::CRect caret = editor.CaretRect();
  PlotProbeTarget(*view, target, found, noise, keys, cleared, editor, CPoint{caret.left, caret.bottom});
}

void InstallProbeMode() {
  CircuitTextHooks& hooks = GetCircuitTextHooks();
  hooks.schematicProbeClick = &ClickOnSchematic;
  hooks.probeAcceptsClick = [](CCTDraw* view) {
    return ProbeView() != nullptr && !RunBusy() && GetUiState().analysis.docView == view;
  };
  hooks.probeNoisePlot = &IsProbeNoisePlot;
  hooks.addProbeCurve = &AddProbeCurve;
}

}  // namespace kv
