#include "netlist/build_driver.h"
#include "core/preferences.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/value_lists.h"
#include "engine/device_lists.h"
#include "engine/sim_options.h"
#include "expr/compiled_expression.h"
#include "netlist/build_state.h"
#include "netlist/device_expressions.h"
#include "netlist/component_expansion.h"
#include "netlist/digital_build.h"
#include "netlist/device_builders.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/options_statements.h"
#include "netlist/poly_sources.h"
#include "netlist/solver_vectors.h"
#include "netlist/special_builders.h"
#include "netlist/subcircuit_expansion.h"

namespace kv {

namespace {

// Union-find over node numbers: both circuit checks ask whether two nodes
// are already joined by the branches seen so far.
struct NodeSets {
  std::vector<int> parent;
  explicit NodeSets(int n) : parent(size_t(n) + 1) { std::iota(parent.begin(), parent.end(), 0); }
  int Find(int x) {
    while (parent[size_t(x)] != x) {
      parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
      x = parent[size_t(x)];
    }
    return x;
  }
  bool Join(int a, int b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return false;
    parent[size_t(std::max(a, b))] = std::min(a, b);
    return true;
  }
  bool Valid(int x) const { return x >= 0 && x < int(parent.size()); }
};

int PartIndexOf(const NetlistCircuit& c, const DeviceRecord* d) {
  if (!d || !d->part || c.parts.empty()) return -1;
  const auto* p = static_cast<const SpicePart*>(d->part);
  if (p < c.parts.data() || p >= c.parts.data() + c.parts.size()) return -1;
  return int(p - c.parts.data());
}

int ApplyInitialConditions(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  if (c.icStatements.empty()) return 0;
  if (c.ProcessInitialConditions(std::string(), 3, 1)) return 15055;
  auto number = [&](int entry) {
    return entry >= 0 && entry < int(st.nodeNumber.size()) ? std::max(0, st.nodeNumber[size_t(entry)]) : 0;
  };
  for (const auto& ic : c.initialConditions) {
    if (ic.kind == 2) {
      // A nodeset only steers the operating-point search; inductor currents
      // and digital states have no nodeset form in the engine's table.
      if (ic.letter == 'V') AddEngineNodeset(ic.value, number(ic.node1), number(ic.node2));
      continue;
    }
    if (ic.kind != 1) continue;
    if (ic.letter == 'V') {
      AddEngineInitialCondition('V', ic.value, number(ic.node1), number(ic.node2));
    } else if (ic.letter == 'I') {
      const SpicePart* p = c.FindPartByName(ic.device, 1);
      const size_t index = p ? size_t(p - c.parts.data()) : st.partDevice.size();
      if (index >= st.partDevice.size() || !st.partDevice[index]) continue;
      SetInductorInitialCurrent(static_cast<DeviceRecord*>(st.partDevice[index]), ic.value);
    }
  }
  return 0;
}

// The temperature the devices are built at: the first of the present
// analysis's temperatures (a text circuit's .TEMP fills all three), else
// TNOM. The run drivers set each run's own temperature later.
double BuildTemperature(const NetlistCircuit& c) {
  static const int kTemperatureField[3] = {kTranTemperature, kAcTemperature, kDcTemperature};
  const int a = c.currentAnalysis >= 0 && c.currentAnalysis < 3 ? c.currentAnalysis : 0;
  const std::string& text = c.analysis->Limits(a).fields[size_t(kTemperatureField[a])];
  int count = 0, code = 0;
  double* values = text.empty() ? nullptr : ParseValueList(text.c_str(), &count, &code);
  const double t = values && !code && count > 0 ? values[0] : gSimOptions.TNOM;
  delete[] values;
  gRunValues.runTemperature = t;
  return t;
}

void LocateStatement(NetlistCircuit&, int line, const std::string& file) {
  ErrorLocation& where = GetBuildState().errorLocation;
  if (where.kind != 0) return;
  where.kind = 2;
  where.line = line;
  where.file = file;
}

void RebuildTries(NetlistCircuit& c) {
  c.nodeTrie.Clear();
  for (size_t i = 0; i < c.nodeNames.size(); ++i)
    if (c.nodeNames[i].name != "$D_NC") c.nodeTrie.Insert(c.nodeNames[i].name, int(i));
  c.partTrie.Clear();
  for (size_t i = 0; i < c.parts.size(); ++i) c.EnterPartName(ScopedPartName(c, c.parts[i]), int(i));
}

// The models the parts name, found in the circuit or loaded from its
// libraries: MODEL (TIMING MODEL for digital kinds other than N and O), when
// given or when the kind cannot do without one, and I/O MODEL.
int LoadPartModels(NetlistCircuit& c, int onlyPart) {
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (onlyPart >= 0 && int(i) != onlyPart) continue;
    const SpicePart& p = c.parts[i];
    if (p.kind < 0 || p.kind >= kComponentKindCount) continue;
    const ComponentKindRow& kind = ComponentKindTable[p.kind];
    GetBuildState().currentPart = int(i);
    if (KindModelType(p.kind)) {
      const bool digital = kind.domain == 1 && p.kind != kKindN && p.kind != kKindO;
      const char* attribute = digital ? "TIMING MODEL" : "MODEL";
      const std::string* name = p.Attribute(attribute);
      const bool optional = p.kind == kKindResistor || p.kind == kKindCapacitor || p.kind == kKindInductor ||
                            p.kind == kKindTline || p.kind == kKindK;
      if (((name && !name->empty()) || !optional) && c.ExpandAndFindModel(p, attribute) < 0) return 15055;
    }
    if (ComponentTypeHasAttr(p.kind, kAttrIoModel) && c.ExpandAndFindModel(p, "I/O MODEL") < 0) return 15055;
  }
  GetBuildState().currentPart = -1;
  return 0;
}

// "The circuit has no parts to simulate."
constexpr int kMsgNoParts = 19901;

int RunBuild(NetlistCircuit& c, const std::string* text, const std::string& title, const std::string& page,
             bool devices = true, int prepareFlags = kPrepareExpand | kPrepareDigital, int onlyPart = -1) {
  const bool expand = prepareFlags & kPrepareExpand;
  BuildState& st = GetBuildState();
  // A fresh build state; the preferences stay.
  BuildState keep = st;
  st = BuildState{};
  st.dynamicDc = keep.dynamicDc;
  st.pathAnalysis = keep.pathAnalysis;
  st.preparing = !devices;
  InstallExpressionValueHook();
  ResetEngineForBuild();

  // Begin the preparation: what the circuit holds now is what a release
  // leaves behind.
  if (text) {
    c.ClearRunData();
    c.title = title;
  }
  // Models are range-checked when the circuit is built for a run.
  c.analysisActive = devices;
  st.recorded = true;
  st.partMark = c.parts.size();
  st.definitionMark = c.definitions.size();
  st.nodeNameMark = c.nodeNames.size();
  st.statementMark = c.statements.size();
  st.modelMark = c.modelTable.entries.size();
  st.circuitText = text ? *text : page;

  st.currentPart = -1;
  c.RegisterGlobalInclude();
  int r = c.LoadGlobalInclude();
  if (!r && text) {
    r = c.ReadSpiceText(*text, title);
    if (r && r != 15055) r = ReportCircuitError(c, r, FormatBuildMessage(r));
    if (r) LocateStatement(c, c.CurrentStatement().line, title);
  }
  if (!r) {
    // A text circuit's first line is its title; a schematic's text page
    // holds statements only.
    r = IndexSubcircuitDefinitions(c, st.circuitText, c.title, text != nullptr);
    // The circuit's options go over the settings' values, not over what
    // the circuit built before this one set.
    gSimOptions = gSettingsSimOptions;
    if (!r) r = ParseOptions(c, true);
  }
  if (!r && text && c.currentAnalysis >= 0 && c.currentAnalysis < 3) {
    // A text circuit runs at TNOM unless its limits name a temperature.
    static const int kTemperatureField[3] = {kTranTemperature, kAcTemperature, kDcTemperature};
    std::string& field = c.analysis->Limits(c.currentAnalysis).fields[size_t(kTemperatureField[c.currentAnalysis])];
    if (field.empty()) {
      char b[40];
      FormatC(b, sizeof b, "%g", gSimOptions.TNOM);
      field = b;
    }
    // NUMDGT sets the digits of the value tables, in scientific form.
    if (st.numericDigits > 0 && !c.rebuild) {
      char f[16];
      FormatC(f, sizeof f, "%de", st.numericDigits);
      for (AnalysisCurveRow& row : c.analysis->rows[c.currentAnalysis]) row.vfmtX = row.vfmtY = f;
    }
  }
  if (!r) {
    st.gminResistance = gSimOptions.GMIN > 0 ? 1.0 / gSimOptions.GMIN : 1e12;
    const InterfaceParts interfaces = !(prepareFlags & kPrepareDigital) ? kInterfacesNone
                                      : (prepareFlags & kPrepareExport) ? kInterfacesTopScope
                                                                        : kInterfacesEverywhere;
    r = ProcessMacrosAndSubcircuits(c, expand, interfaces, prepareFlags & kPrepareMacros);
  }
  if (!r && !devices && (prepareFlags & kPrepareLoadModels)) r = LoadPartModels(c, onlyPart);
  if (!r) r = ParseOptions(c, false);
  if (!devices) {
    if (r) ReleaseBuild(c);
    return r;
  }
  // Nothing to simulate (an empty file, a title alone): said as such, not
  // as a missing plot expression later.
  if (!r && c.parts.empty()) r = ReportCircuitError(c, kMsgNoParts, FormatBuildMessage(kMsgNoParts));
  if (!r && GetBuildAdditions().addParts) r = GetBuildAdditions().addParts(c);
  if (!r) r = CheckNodeConnections(c, GetPreferences().operationalOptions & kOptFloatingNodesCheck);
  if (!r) r = ExpandComponents(c);
  if (!r) r = ResolveCouplings(c);
  if (!r) r = ResolveSwitchInductors(c);
  if (!r) {
    // Node 0 on any device pin is the ground of a text circuit; a Ground
    // part anywhere grounds a schematic.
    st.groundSeen = false;
    for (const SpicePart& p : c.parts) {
      if (p.kind == kKindGround || p.kind == kKindAnalogState) st.groundSeen = true;
      for (size_t k = 0; k < p.nodes.size(); ++k)
        if (IsAnalogDevicePin(p, k) && PartNode(p, k) == 0) st.groundSeen = true;
    }
    if (!st.groundSeen && st.analogNodeCount > 0)
      r = ReportCircuitError(c, c.schematic ? 10831 : 10838, FormatBuildMessage(c.schematic ? 10831 : 10838));
  }
  if (!r) r = SetUpCircuitDigital(c);
  if (!r) BuildDisplayParts(c);
  if (!r) r = ResolvePolyControlSources(c);
  if (!r) r = ResolveCurrentSwitchSources(c);
  if (!r) r = ApplyInitialConditions(c);
  if (!r && !st.pathAnalysis) {
    r = CheckVoltageLoops(c, st.analogNodeCount);
    if (!r && GetPreferences().checkDcPathToGround) r = CheckDcPaths(c, st.analogNodeCount);
  }
  FreePolyControlNames();
  if (!r) AllocateSolverVectors(st.analogNodeCount, st.nodeNames);
  if (!r) r = PrepareFunctionSources(c);
  if (!r) CheckPartNodeNames(c);
  if (!r) r = SetBuildTemperature(BuildTemperature(c));
  if (!r && c.currentAnalysis == 1 && !AnySourceHasAcMagnitude())
    ReportCircuitError(c, 11891, FormatBuildMessage(11891), true);
  // The values of the circuit's symbols, which stepping and the optimiser
  // read; a fault in working them out (a .PARAM of 1 MOD 0) fails the build.
  if (!r) r = c.EvaluateSymbolValues();
  if (r) {
    // A code nobody reported yet (a floating-point fault while the devices
    // take their temperature) is reported here, with the circuit; a run
    // stopped by the user (15056) stays silent.
    if (r != 15055 && r != 15056) r = ReportCircuitError(c, r, FormatBuildMessage(r));
    // Every failure names a place: the part being built, else the statement
    // read last (a statement of a subcircuit body, for example).
    if (st.errorLocation.kind == 0) {
      if (st.currentPart >= 0 && st.currentPart < int(c.parts.size())) {
        const SpicePart& p = c.parts[size_t(st.currentPart)];
        st.errorLocation.kind = 2;
        st.errorLocation.partIndex = st.currentPart;
        st.errorLocation.partName = ScopedPartName(c, p);
        st.errorLocation.line = p.line;
        st.errorLocation.file = p.file.empty() ? c.title : p.file;
        st.errorLocation.scope = p.scope;
      } else {
        LocateStatement(c, c.CurrentStatement().line, c.title);
      }
    }
    ReleaseBuild(c);
    return r;
  }
  return 0;
}

}  // namespace

int BuildCircuit(NetlistCircuit& c, const std::string& text, const std::string& title) {
  return RunBuild(c, &text, title, text);
}

int PrepareCircuit(NetlistCircuit& c, const std::string& text, const std::string& title, int flags,
                   int partIndex) {
  return RunBuild(c, &text, title, text, false, flags, partIndex);
}

int BuildLoadedCircuit(NetlistCircuit& c, const std::string& textPage) {
  return RunBuild(c, nullptr, c.title, textPage);
}

int PrepareLoadedCircuit(NetlistCircuit& c, const std::string& textPage, int flags) {
  return RunBuild(c, nullptr, c.title, textPage, false, flags);
}

void FreeAnalysisArrays(NetlistCircuit& c, int flags) {
  BuildState& st = GetBuildState();
  if (flags & kFreeModels) {
    c.FreeModelRecords();
    c.modelTable.Clear();
    st.engineModels.clear();
  }
  if (flags & (kFreeItems | kFreeStatements)) {
    if (st.recorded) {
      if ((flags & kFreeItems) && c.parts.size() > st.partMark) c.parts.resize(st.partMark);
      if ((flags & kFreeItems) && c.definitions.size() > st.definitionMark) {
        c.definitions.resize(st.definitionMark);
        c.definitionCache.fill(nullptr);
      }
      if ((flags & kFreeStatements) && c.statements.size() > st.statementMark) c.statements.resize(st.statementMark);
      // Models the build added (the global include's, the libraries', the
      // subcircuit instances') go with it, and every record made from them.
      if ((flags & kFreeStatements) && c.modelTable.entries.size() > st.modelMark) {
        c.FreeModelRecords();
        c.modelTable.entries.resize(st.modelMark);
      }
    }
    st.partDevice.clear();
    st.engineModels.clear();  // the engine's model lists go with its run
  }
  if (flags & kFreeScopes) {
    if (st.recorded && c.nodeNames.size() > st.nodeNameMark) c.nodeNames.resize(st.nodeNameMark);
    for (auto& e : c.nodeNames) e.tag = -1;
    st.nodeNumber.clear();
    st.nodeNames.clear();
    st.definitions.clear();
    st.indexedFiles.clear();
  }
  if (flags & kFreeSymbols) {
    c.symbols.Clear();
    c.symbols.PushScope(1);
  }
  if (flags & kFreeLookupData) {
    RebuildTries(c);
    c.initialConditions.clear();
  }
  if (flags & (kFreeItems | kFreeStatements)) st.recorded = false;
}

void ReleaseBuild(NetlistCircuit& c) {
  EndEngineRun();
  FreeAnalysisArrays(c, kFreeLookupData | kFreeScopes | kFreeItems | kFreeStatements);
}

int CheckNodeConnections(NetlistCircuit& c, bool strict) {
  BuildState& st = GetBuildState();
  // An O part's analog pins count as connections only in the strict check:
  // otherwise a node that only O parts touch is reported as such.
  std::vector<int> count(size_t(st.analogNodeCount) + 1, 0), lastPart(size_t(st.analogNodeCount) + 1, -1);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    for (size_t k = 0; k < c.parts[i].nodes.size(); ++k) {
      if (!IsAnalogDevicePin(c.parts[i], k)) continue;
      const int n = PartNode(c.parts[i], k);
      if (n < 0 || n > st.analogNodeCount) continue;
      if (strict || c.parts[i].kind != kKindO) ++count[size_t(n)];
      lastPart[size_t(n)] = int(i);
    }
  }
  for (int n = 1; n <= st.analogNodeCount; ++n) {
    const int last = lastPart[size_t(n)];
    if (strict && count[size_t(n)] == 1)
      return ReportPartError(c, last, 10842, FormatBuildMessage(10842, st.nodeNames[size_t(n)].c_str()));
    if (!strict && count[size_t(n)] == 0 && last >= 0 && c.parts[size_t(last)].kind == kKindO)
      return ReportPartError(c, last, 10855, FormatBuildMessage(10855, st.nodeNames[size_t(n)].c_str()));
  }
  return 0;
}

void CheckPartNodeNames(NetlistCircuit& c) {
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (c.parts[i].kind == kKindSubckt || c.parts[i].kind == kKindMacro) continue;
    if (c.nodeTrie.Find(ScopedPartName(c, c.parts[i])) >= 0) {
      ReportPartError(c, int(i), 10866, FormatBuildMessage(10866), true);
      return;
    }
  }
}

int CheckVoltageLoops(NetlistCircuit& c, int n) {
  NodeSets sets(n);
  const DeviceRecord* closing = nullptr;
  VisitCircuitBranches(true, c.skipLLoop, [&](int a, int b, const DeviceRecord* d) {
    if (closing || !sets.Valid(a) || !sets.Valid(b)) return;
    if (!sets.Join(a, b)) closing = d;
  });
  if (!closing) return 0;
  BuildAdditions& additions = GetBuildAdditions();
  if (additions.quietVoltageLoop) {
    additions.voltageLoopFound = true;
    return 15055;
  }
  return ReportPartError(c, PartIndexOf(c, closing), 10853, FormatBuildMessage(10853));
}

int CheckDcPaths(NetlistCircuit& c, int n) {
  BuildState& st = GetBuildState();
  NodeSets sets(n);
  auto edge = [&](int a, int b) {
    if (sets.Valid(a) && sets.Valid(b)) sets.Join(a, b);
  };
  VisitCircuitBranches(false, false, [&](int a, int b, const DeviceRecord*) { edge(a, b); });

  // The part last seen on each node names the place of the message.
  std::vector<int> lastPart(size_t(n) + 1, -1);
  for (size_t i = 0; i < c.parts.size(); ++i) {
    for (size_t k = 0; k < c.parts[i].nodes.size(); ++k) {
      if (!IsAnalogDevicePin(c.parts[i], k)) continue;
      const int node = PartNode(c.parts[i], k);
      if (node <= n) lastPart[size_t(node)] = int(i);
    }
  }
  std::string names;
  int listed = 0, floating = 0, part = -1;
  std::vector<int> unreached;
  for (int node = 1; node <= n; ++node) {
    if (sets.Find(node) == sets.Find(0)) continue;
    unreached.push_back(node);
    ++floating;
    if (listed < 9) {
      if (listed) names += ", ";
      names += node < int(st.nodeNames.size()) ? st.nodeNames[size_t(node)] : std::to_string(node);
      ++listed;
      part = lastPart[size_t(node)];
    }
  }
  if (!floating) return 0;
  if (GetPreferences().addDcPathToGround || st.dynamicDc) {
    for (int node : unreached) {
      PassiveValues v;
      v.value = st.gminResistance;
      NewPassiveDevice('R', "R_DCPATH_" + std::to_string(node), node, 0, v);
    }
    if (st.dynamicDc || !GetPreferences().addDcPathWarning) return 0;
    const int id = floating == 1 ? 10861 : 10862;
    ReportPartError(c, part, id, FormatBuildMessage(id, names.c_str()), true);
    return 0;
  }
  const int id = floating == 1 ? 10856 : 10863;
  return ReportPartError(c, part, id, FormatBuildMessage(id, names.c_str()));
}

BuildAdditions& GetBuildAdditions() {
  static BuildAdditions additions;
  return additions;
}

bool AddBuildPart(NetlistCircuit& c, const std::string& kindName, const std::string& name, const std::string& value,
                  const int* nodes, int nodeCount) {
  const BuildState& st = GetBuildState();
  SpicePart part;
  part.SetKind(kindName);
  part.letter = part.kind >= 0 ? ComponentKindTable[part.kind].letter : 0;
  part.SetAttribute("PART", name);
  part.SetAttribute("VALUE", value);
  for (int k = 0; k < nodeCount; ++k) {
    // A pin names a node by its entry in the node-name table.
    const auto entry = std::find(st.nodeNumber.begin(), st.nodeNumber.end(), nodes[k]);
    if (entry == st.nodeNumber.end()) return false;
    part.nodes.push_back(int(entry - st.nodeNumber.begin()));
  }
  c.parts.push_back(std::move(part));
  c.EnterPartName(AsciiUpperString(name), int(c.parts.size()) - 1);
  return true;
}

int FindBuiltNode(NetlistCircuit& c, const std::string& name) {
  const BuildState& st = GetBuildState();
  const int entry = FindNodeByName(c.nodeNames, name, 1, -1, c.NodeScopes());
  if (entry < 0 || entry >= int(st.nodeNumber.size())) {
    // Internal nodes are known by their names only.
    auto it = st.internalNodes.find(AsciiUpperString(name));
    return it == st.internalNodes.end() ? -1 : it->second;
  }
  return st.nodeNumber[size_t(entry)];
}

}  // namespace kv
