#include "netlist/macro_expansion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "core/file_paths.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "netlist/schematic_build.h"
#include "netlist/spice_text.h"
#include "netlist/subcircuit_expansion.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

namespace {

constexpr int kScopeMacro = 22;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "rclp(2k, 5)" -> name "rclp" and the arguments; 10874 when the list does
// not close.
int ParseMacroReference(const std::string& text, std::string& name, std::vector<std::string>& args,
                        bool& hasArgs) {
  args.clear();
  hasArgs = false;
  const size_t open = text.find('(');
  name = Trim(text.substr(0, open));
  if (open == std::string::npos) return 0;
  hasArgs = true;
  return SplitMacroArguments(args, text.substr(open + 1)) < 0 ? 10874 : 0;
}

// Joins every node-name entry of group `from` to group `to` (two pins of
// the macro on one node, or a pin tied to ground inside the macro).
void MergeGroups(NetlistCircuit& c, int from, int to) {
  if (from == to) return;
  for (auto& e : c.nodeNames)
    if (e.node == from) e.node = to;
}

bool IsMacroStatement(const std::string& s) {
  static const char* const kWords[] = {".MODEL", ".PARAM", ".FUNC", ".OPTIONS", ".OPT", ".IC", ".NODESET",
                                       ".INC", ".INCLUDE", ".LIB", ".LIBRARY"};
  for (const char* w : kWords) {
    const size_t n = std::char_traits<char>::length(w);
    if (s.compare(0, n, w) == 0 && (s.size() == n || s[n] == ' ' || s[n] == '(')) return true;
  }
  return false;
}

// Module state: the schematic text of each scope of the build.
struct MacroExpansionState {
  std::map<int, std::string> scopeText;
  std::map<std::string, std::unique_ptr<CircuitDocument>> documents;  // by upper-cased path
};
MacroExpansionState& GetMacroExpansionState() {
  static MacroExpansionState state;
  return state;
}

}  // namespace

void SetMacroScopeText(int scope, const std::string& text) {
  MacroExpansionState& st = GetMacroExpansionState();
  if (scope <= 1) ReleaseMacroDocuments();
  st.scopeText[scope] = text;
}

void ReleaseMacroDocuments() {
  MacroExpansionState& st = GetMacroExpansionState();
  st.scopeText.clear();
  st.documents.clear();
}

std::string FindMacroStatement(const std::string& name, int scope) {
  const MacroExpansionState& st = GetMacroExpansionState();
  auto it = st.scopeText.find(scope);
  if (it == st.scopeText.end()) return {};
  SpiceSource source(it->second, std::string());
  SpiceStatement s;
  while (source.Read(s)) {
    const std::string& t = s.text;
    if (t.size() < 8 || !platform::EqualsNoCase(t.substr(0, 7), ".MACRO ")) continue;
    const std::string rest = Trim(t.substr(7));
    const size_t end = rest.find_first_of(" (");
    if (end == std::string::npos || !platform::EqualsNoCase(rest.substr(0, end), name)) continue;
    return Trim(rest.substr(end));
  }
  return {};
}

int ExpandMacroCall(NetlistCircuit& c, int partIndex) {
  BuildState& st = GetBuildState();
  st.currentPart = partIndex;
  const SpicePart call = c.parts[size_t(partIndex)];  // the list grows below
  const int callerScope = call.scope;

  // The FILE attribute names the macro, with its arguments in parentheses;
  // a VALUE attribute supplies the arguments too.
  std::string reference = call.Attribute("FILE") ? *call.Attribute("FILE") : std::string();
  if (const std::string* v = call.Attribute("VALUE"); v && !Trim(*v).empty()) {
    std::string expanded;
    if (c.symbols.ExpandText(expanded, callerScope, *v, false)) return 15055;
    reference = Trim(reference.substr(0, reference.find('('))) + "(" + Trim(expanded) + ")";
  }
  std::string name;
  std::vector<std::string> args;
  bool hasArgs = false;
  if (ParseMacroReference(reference, name, args, hasArgs))
    return ReportPartError(c, partIndex, 10874, "Bad parameters '" + reference + "'.");

  std::string path = FindMacroFile(name, c.title);
  if (path.empty()) {
    // A .MACRO statement where the part stands may give the reference.
    const std::string statement = FindMacroStatement(name, callerScope);
    if (!statement.empty()) {
      if (ParseMacroReference(statement, name, args, hasArgs))
        return ReportPartError(c, partIndex, 10874, "Bad parameters '" + statement + "'.");
      reference = statement;
      path = FindMacroFile(name, c.title);
    }
  }
  if (path.empty())
    return ReportPartError(c, partIndex, 16000 + ENOENT, std::string(std::strerror(ENOENT)) + "\n" + name);

  // A macro met again on the way up through the calling instances would
  // expand without end; so would one reached through differently spelled
  // paths of one file, which the nesting limit catches.
  constexpr int kMaxMacroNesting = 64;
  int depth = 0;
  for (int s = callerScope; s >= 2 && s < c.symbols.ScopeCount(); ++depth) {
    const ScopeRecord& r = c.symbols.Scope(s);
    if ((r.kind == kScopeMacro && platform::EqualsNoCase(r.fileName, path)) || depth >= kMaxMacroNesting)
      return ReportPartError(c, partIndex, 10878, FormatBuildMessage(10878, name.c_str()));
    if (r.parentScope == s) break;
    s = r.parentScope;
  }

  // The macro circuit, loaded hidden once per build and read by every
  // instance; what the build keeps are the copies made below.
  MacroExpansionState& ms = GetMacroExpansionState();
  auto cached = ms.documents.find(AsciiUpperString(path));
  if (cached == ms.documents.end()) {
    auto loaded = std::make_unique<CircuitDocument>();
    loaded->hidden = true;
    if (int r = LoadCircuitFile(*loaded, path, kLoadHidden | kLoadSilent); r) {
      const std::string text = r >= 16000 ? std::string(std::strerror(r - 16000)) + "\n" + name
                                          : "Can't read macro " + name + ".";
      return ReportPartError(c, partIndex, r, text);
    }
    if (loaded->UpdateNodesIfDirty(true))
      return ReportPartError(c, partIndex, 15002, FormatBuildMessage(15002));
    cached = ms.documents.emplace(AsciiUpperString(path), std::move(loaded)).first;
  }
  const CircuitDocument* doc = cached->second.get();

  const int scope = c.symbols.ScopeCount();
  c.symbols.PushScope(scope);
  SetMacroScopeText(scope, doc->textArea);
  {
    char base[kMaxPathText];
    GetFileBaseName(base, path.c_str());
    const std::string* partName = call.Attribute("PART");
    ScopeRecord& r = c.symbols.Scope(scope);
    r.kind = kScopeMacro;
    r.fileName = path;
    r.definitionName = AsciiUpperString(base);
    r.namePrefix = QualifyName(c.symbols, partName ? *partName : std::string(), callerScope);
    r.parentScope = callerScope;
    r.callParams = call.pinNames;
  }

  // Subcircuits defined in the macro's text area serve the calls inside it.
  if (IndexSubcircuitDefinitions(c, doc->textArea, path, false)) return 15055;

  // The macro's text area: .PARAMETERS and the statements of the scope.
  std::string parameters;
  bool hasParameters = false;
  {
    SpiceSource source(doc->textArea, path);
    SpiceStatement s;
    while (source.Read(s)) {
      const std::string t = AsciiUpperString(s.text);
      if (t.compare(0, 11, ".PARAMETERS") == 0) {
        const size_t open = t.find('(');
        if (open == std::string::npos)
          return ReportPartError(c, partIndex, 10872, "Bad '" + s.text + "'.");
        parameters = s.text.substr(open + 1);
        hasParameters = true;
        continue;
      }
      if (!IsMacroStatement(t)) continue;
      if (c.DispatchStatementAt(s, path, scope)) {
        ErrorLocation& where = st.errorLocation;
        if (where.kind == 0) {
          where.kind = 2;
          where.line = s.line;
          where.file = path;
          where.scope = scope;
        }
        return 15055;
      }
    }
  }

  // Parameter values: the positional argument, else the part's "Param:"
  // attribute, else the declared default; expanded where the part stands.
  std::vector<std::string> declared;
  if (hasParameters && SplitMacroArguments(declared, parameters) < 0)
    return ReportPartError(c, partIndex, 10872, "Bad '" + parameters + "'.");
  for (size_t i = 0; i < declared.size(); ++i) {
    const std::string& d = declared[i];
    const size_t eq = d.find('=');
    const std::string pname = AsciiUpperString(Trim(d.substr(0, eq)));
    std::string raw;
    const std::string* attr = call.Attribute("PARAM:" + pname);
    if (i < args.size() && !args[i].empty()) raw = args[i];
    else if (attr && !Trim(*attr).empty()) raw = Trim(*attr);
    else if (eq != std::string::npos) raw = Trim(d.substr(eq + 1));
    if (raw.empty()) {
      const std::string text = "Missing value for '" + pname + "'.\nParameters required\n" +
                               (hasParameters ? parameters : std::string("None")) + "\nParameters supplied\n" +
                               (hasArgs ? reference : std::string("None"));
      return ReportPartError(c, partIndex, 10871, text);
    }
    std::string value;
    if (c.symbols.ExpandText(value, callerScope, raw, true)) return 15055;
    if (c.symbols.AddSymbol(pname, nullptr, value, scope, 0, 4, 0, nullptr)) return 15055;
    c.symbols.Scope(scope).callParams.push_back(pname);
  }
  if (hasArgs && args.size() > declared.size())
    return ReportPartError(c, partIndex, 10873,
                           "Parameter count mismatch or .parameters statement not found.\nParameters required\n" +
                               (hasParameters ? parameters : std::string("None")) + "\nParameters supplied\n" +
                               reference);

  // Nodes: a macro node with a pin flag is the calling part's pin node;
  // ground stays ground; every other node is new, named in the instance.
  const int groundEntry = [&] {
    int e = 0;
    c.AddNodeName("0", &e, 1, 0, true);
    return e;
  }();
  // One fresh group per macro node, above every group in use.
  int highestNode = doc->nodeCount;
  for (const auto& item : doc->items)
    for (int32_t n : item->nodes) highestNode = std::max(highestNode, int(n));
  for (const auto& t : doc->gridTexts) highestNode = std::max(highestNode, t->node);
  const int base = c.highestNodeGroup + 1;
  c.highestNodeGroup = base + highestNode + 1;
  std::vector<int> pinNode(call.pinNames.size(), -1);  // macro node of each pin
  for (const auto& t : doc->gridTexts) {
    if (!t->IsFlag() || t->node < 0 || t->text.empty()) continue;
    for (size_t p = 0; p < call.pinNames.size(); ++p)
      if (platform::EqualsNoCase(Trim(t->text), call.pinNames[p])) pinNode[p] = t->node;
  }
  std::string missing;
  for (size_t p = 0; p < pinNode.size(); ++p)
    if (pinNode[p] < 0) missing += (missing.empty() ? "" : ", ") + call.pinNames[p];
  if (!missing.empty()) return ReportPartError(c, partIndex, 10877, "Pin '" + missing + "' not defined.");

  std::vector<int> groupOf(size_t(highestNode) + 1);
  for (size_t n = 0; n < groupOf.size(); ++n) groupOf[n] = base + int(n);
  groupOf[0] = c.nodeNames[size_t(groundEntry)].node;
  for (size_t p = 0; p < pinNode.size() && p < call.nodes.size(); ++p) {
    const int outside = c.nodeNames[size_t(call.nodes[p])].node;
    const size_t n = size_t(pinNode[p]);
    if (n >= groupOf.size()) continue;
    if (n == 0 || groupOf[n] < base) {
      // Ground, or a node another pin already took: the outside nodes merge.
      MergeGroups(c, outside, groupOf[n]);
    } else {
      groupOf[n] = outside;
    }
  }
  auto entryOf = [&](int node, int& entry) -> int {
    const int n = std::max(0, node);
    if (n == 0) {
      entry = groundEntry;
      return 0;
    }
    const int group = size_t(n) < groupOf.size() ? groupOf[size_t(n)] : base + n;
    return c.AddNodeName(std::to_string(n), &entry, scope, group, true);
  };
  for (const auto& t : doc->gridTexts) {
    if (!t->IsFlag() || t->node < 0 || t->text.empty()) continue;
    const int n = t->node;
    const int group = size_t(n) < groupOf.size() ? groupOf[size_t(n)] : base + n;
    int entry = 0;
    if (c.AddNodeName(AsciiUpperString(Trim(t->text)), &entry, scope, group, true)) return 15055;
    // A global flag ($G_VCC, $D_HI) took the node into the global one.
    const int joined = c.nodeNames[size_t(entry)].node;
    if (joined != group) std::replace(groupOf.begin(), groupOf.end(), group, joined);
  }

  // The macro's parts, copied into the build at the new scope.
  for (size_t i = 0; i < doc->items.size(); ++i) {
    const SchematicItem& item = *doc->items[i];
    SpicePart part;
    if (!PartOfSchematicItem(item, int(i), scope, path, part)) continue;
    for (size_t p = 0; p < item.nodes.size(); ++p) {
      int entry = 0;
      if (entryOf(int(item.nodes[p]), entry)) return 15055;
      part.nodes.push_back(entry);
    }
    c.parts.push_back(std::move(part));
  }
  return c.symbols.PrepareScope(scope) ? 15055 : 0;
}

}  // namespace kv
