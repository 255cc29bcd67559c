#include "netlist/subcircuit_expansion.h"

#include "circuit/component_def.h"
#include "core/text_helpers.h"

#include <algorithm>
#include <map>

#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/digital_build.h"
#include "netlist/macro_expansion.h"
#include "netlist/model_library.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"
#include "platform/files.h"

namespace kv {

namespace {

constexpr int kMaxIncludeDepth = 15;

std::string DefinitionKey(const std::string& parent, const std::string& name) {
  return parent + "/" + name;
}

bool StartsWithWord(const std::string& s, const char* word) {
  const size_t n = std::char_traits<char>::length(word);
  return s.compare(0, n, word) == 0 && (s.size() == n || s[n] == ' ' || s[n] == '(');
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Unquote(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
  return Trim(s);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  SpiceSource source;
  if (source.OpenFile(path)) return false;
  text = source.Text();
  return true;
}

}  // namespace

std::vector<Assignment> SplitAssignments(const std::vector<std::string>& f, size_t from, size_t to) {
  std::vector<Assignment> out;
  size_t i = from;
  while (i < to) {
    Assignment a;
    a.name = f[i++];
    if (i >= to || f[i] != "=") {
      a.missingEquals = true;
      out.push_back(a);
      return out;
    }
    ++i;
    std::string value;
    int depth = 0;
    while (i < to) {
      const std::string& field = f[i];
      if (depth == 0 && field != "=" && i + 1 < to && f[i + 1] == "=" && !value.empty()) break;
      if (field == "{" || field == "(") ++depth;
      if (field == "}" || field == ")") --depth;
      if (!value.empty() && field != ")" && field != "}" && value.back() != '(' && value.back() != '{')
        value += ' ';
      value += field;
      ++i;
    }
    a.value = value;
    a.missingValue = value.empty();
    out.push_back(a);
  }
  return out;
}

namespace {

// The definitions of one text, read into the build's index. `open` holds the
// keys of the definitions being read: an included file goes on inside them,
// so its lines are the body of the definition that includes it and its
// definitions are nested in that one.
int IndexText(NetlistCircuit& c, SpiceSource& source, std::vector<std::string>& open, int depth) {
  BuildState& st = GetBuildState();
  const std::string& file = source.FileName();
  SpiceStatement s;
  std::vector<std::string> fields;
  while (source.Read(s)) {
    const std::string& t = s.text;
    if (t.empty()) continue;
    if (StartsWithWord(t, ".SUBCKT")) {
      SplitSpiceFields(t, fields);
      const std::string name = fields.size() > 1 ? fields[1] : std::string();
      const std::string parent = open.empty() ? std::string() : st.definitions[open.back()].name;
      std::string k = DefinitionKey(parent, name);
      // A library may define a name another file defines too: each file's
      // own stays reachable by its file.
      auto known = st.definitions.find(k);
      if (known != st.definitions.end() && known->second.file != file) k += "@" + AsciiUpperString(file);
      if (!open.empty()) st.definitions[open.back()].nested.push_back(name);
      if (!st.definitions.count(k)) {
        SubcircuitDefinition& d = st.definitions[k];
        d.name = name;
        d.parent = parent;
        d.file = file;
        d.header = t;
        d.line = s.line;
        d.start = s.position;
        open.push_back(k);
      } else {
        open.push_back(k + "#duplicate");  // the first definition of a name wins
        st.definitions[open.back()].name = name;
      }
      continue;
    }
    if (StartsWithWord(t, ".ENDS")) {
      if (!open.empty()) {
        SubcircuitDefinition& d = st.definitions[open.back()];
        d.closed = true;
        const size_t lineEnd = source.Text().find('\n', size_t(s.position));
        if (d.file == file) d.end = lineEnd == std::string::npos ? long(source.Text().size()) : long(lineEnd + 1);
        open.pop_back();
      }
      continue;
    }
    if (open.empty() && t == ".END") break;
    if (StartsWithWord(t, ".INC") || StartsWithWord(t, ".INCLUDE")) {
      const size_t blank = t.find(' ');
      const std::string written =
          blank == std::string::npos ? std::string() : Unquote(source.Text().substr(size_t(s.position) + blank, t.size() - blank));
      const std::string path = written.empty() ? std::string() : MakeLibraryFileName(written, c.FolderOf(file));
      // At the top of a file the reader itself reports a missing file; in a
      // definition the included lines are the definition's.
      const bool inDefinition = !open.empty();
      auto report = [&](int id, const std::string& text) {
        NetlistMessage m;
        m.id = id;
        m.text = text;
        m.details.push_back({"Line:", std::to_string(s.line + 1)});
        m.details.push_back({"Text:", t});
        m.details.push_back({"File:", file});
        DeliverNetlistMessage(std::move(m));
        ErrorLocation& where = st.errorLocation;
        if (where.kind == 0) {
          where.kind = 2;
          where.line = s.line;
          where.file = file;
        }
        return 15055;
      };
      if (depth + 1 >= kMaxIncludeDepth) {
        if (inDefinition) return report(10907, FormatNetlistMessage(10907));
        continue;
      }
      SpiceSource included;
      if (path.empty() || included.OpenFile(path)) {
        if (inDefinition) return report(15022, FormatNetlistMessage(15022, written.c_str()));
        continue;
      }
      if (!inDefinition) {
        const std::string key = AsciiUpperString(path);
        if (std::find(st.indexedFiles.begin(), st.indexedFiles.end(), key) != st.indexedFiles.end()) continue;
        st.indexedFiles.push_back(key);
      }
      const size_t level = open.size();
      if (int r = IndexText(c, included, open, depth + 1)) return r;
      open.resize(std::min(open.size(), level));  // a definition the file left open ends with it
      continue;
    }
    if (open.empty()) continue;
    st.definitions[open.back()].body.push_back({t, s.line, s.position, file});
  }
  return 0;
}

}  // namespace

int IndexSubcircuitDefinitions(NetlistCircuit& c, const std::string& text, const std::string& file,
                               bool skipTitle) {
  BuildState& st = GetBuildState();
  const std::string key = AsciiUpperString(file);
  if (std::find(st.indexedFiles.begin(), st.indexedFiles.end(), key) != st.indexedFiles.end()) return 0;
  st.indexedFiles.push_back(key);
  SpiceSource source(text, file);
  if (skipTitle) source.SkipTitleLine();
  std::vector<std::string> open;
  const int r = IndexText(c, source, open, 0);
  // Duplicates were only read past.
  for (auto it = st.definitions.begin(); it != st.definitions.end();) {
    if (it->first.size() > 10 && it->first.compare(it->first.size() - 10, 10, "#duplicate") == 0)
      it = st.definitions.erase(it);
    else
      ++it;
  }
  return r;
}

const SubcircuitDefinition* FindSubcircuitInLibraries(NetlistCircuit& c, const std::string& name,
                                                      const std::string& file) {
  BuildState& st = GetBuildState();
  int error = 0;
  std::string path;
  long position = 0;
  if (file.empty()) {
    c.SearchLibraries(-1, name, kSearchSubckt, &error, &path, &position);
  } else {
    // The named file joins the list for this search only.
    const size_t listed = c.libraryLists[0].size();
    int index = -1;
    c.FindLoadedLibrary(file, 0, &index, false);
    const bool added = c.libraryLists[0].size() > listed;
    position = index;
    c.SearchLibraries(-1, name, kSearchSubcktInLibrary, &error, &path, &position);
    if (added) {
      delete c.libraryLists[0].back().image;
      c.libraryLists[0].pop_back();
    }
  }
  if (path.empty()) return nullptr;
  std::string text;
  if (!ReadWholeFile(path, text) || IndexSubcircuitDefinitions(c, text, path, false)) return nullptr;
  for (auto& [key, d] : st.definitions)
    if (d.file == path) d.fromLibrary = true;
  auto it = st.definitions.find(DefinitionKey("", name));
  if (it != st.definitions.end() && it->second.file != path)
    it = st.definitions.find(DefinitionKey("", name) + "@" + AsciiUpperString(path));
  return it == st.definitions.end() ? nullptr : &it->second;
}

const SubcircuitDefinition* FindSubcircuitDefinition(NetlistCircuit& c, const std::string& name,
                                                     int scope, const std::string& file) {
  BuildState& st = GetBuildState();
  // The definitions enclosing the calling scope, innermost first.
  for (int s = scope; s >= 2 && s < c.symbols.ScopeCount(); s = c.symbols.Scope(s).parentScope) {
    auto it = st.definitions.find(DefinitionKey(c.symbols.Scope(s).definitionName, name));
    if (it != st.definitions.end()) return &it->second;
    if (c.symbols.Scope(s).parentScope == s) break;
  }
  // The circuit's own text (and the files it includes); a library's
  // definition met before is no nearer than the file the call names.
  auto it = st.definitions.find(DefinitionKey("", name));
  if (it != st.definitions.end() && (file.empty() || !it->second.fromLibrary)) return &it->second;
  // The file the call names, then every library of the circuit.
  if (!file.empty())
    if (const SubcircuitDefinition* d = FindSubcircuitInLibraries(c, name, MakeLibraryFileName(file))) return d;
  return FindSubcircuitInLibraries(c, name, std::string());
}

namespace {

// The definition a call names (its NAME, else the base name of its FILE),
// looked up as the expansion would.
// 0, or 15055 when an attribute did not expand (reported).
int DefinitionOfCall(NetlistCircuit& c, int partIndex, std::string& name, const SubcircuitDefinition*& def) {
  def = nullptr;
  const SpicePart& part = c.parts[size_t(partIndex)];
  std::string file;
  const std::string* n = part.Attribute("NAME");
  if (c.symbols.ExpandText(name, part.scope, n ? *n : std::string(), false)) return 15055;
  name = Trim(name);
  const std::string* f = part.Attribute("FILE");
  if (f && !f->empty()) {
    if (c.symbols.ExpandText(file, part.scope, *f, false)) return 15055;
    file = Unquote(file);
  }
  if (name.empty() && !file.empty()) {
    const size_t slash = file.find_last_of("/\\");
    name = AsciiUpperString(file.substr(slash == std::string::npos ? 0 : slash + 1));
    name = name.substr(0, name.find('.'));
  }
  def = FindSubcircuitDefinition(c, name, part.scope, file);
  return 0;
}

}  // namespace

std::string SubcircuitDefinitionText(const NetlistCircuit& c, const SubcircuitDefinition& d) {
  // The circuit's own text during a build, else the definition's file.
  std::string text;
  if (EqualsNoCase(d.file.c_str(), c.title.c_str())) text = GetBuildState().circuitText;
  else if (!ReadWholeFile(d.file, text)) return {};
  if (d.start < 0 || d.end <= d.start || size_t(d.end) > text.size()) return {};
  return text.substr(size_t(d.start), size_t(d.end - d.start));
}

std::string QuerySubcircuitDefinition(NetlistCircuit& c, int partIndex, int what, bool wholeText,
                                      SubcircuitTextRange* range) {
  if (partIndex < 0 || partIndex >= int(c.parts.size())) return {};
  std::string name;
  const SubcircuitDefinition* d = nullptr;
  if (DefinitionOfCall(c, partIndex, name, d) || !d) return {};
  if (range) *range = {d->start, d->end};
  if (wholeText) return SubcircuitDefinitionText(c, *d);
  if (what == kQuerySubcircuitFile) return d->file;
  if (what != kQuerySubcircuitParams && what != kQuerySubcircuitText) return d->header;
  // The header's list from its keyword up to the next list keyword.
  const char* keyword = what == kQuerySubcircuitParams ? "PARAMS:" : "TEXT:";
  const size_t from = d->header.find(keyword);
  if (from == std::string::npos) return {};
  size_t to = d->header.size();
  for (const char* other : {"PARAMS:", "TEXT:", "OPTIONAL:"}) {
    const size_t at = d->header.find(other, from + 1);
    if (at != std::string::npos && at < to) to = at;
  }
  return Trim(d->header.substr(from, to - from));
}

std::string GetSubcircuitText(NetlistCircuit& c, int partIndex, SubcircuitTextRange* range) {
  return CutAfterEnds(QuerySubcircuitDefinition(c, partIndex, kQuerySubcircuitHeader, true, range));
}

std::string CutAfterEnds(std::string text) {
  // The text already ends with the line of its own .ENDS (cutting at the
  // first .ENDS would stop inside a nested definition).
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int ProcessSubcircuit(NetlistCircuit& c, int partIndex) {
  BuildState& st = GetBuildState();
  st.currentPart = partIndex;
  const int callerScope = c.parts[size_t(partIndex)].scope;
  std::string name;
  const SubcircuitDefinition* def = nullptr;
  if (DefinitionOfCall(c, partIndex, name, def)) return 15055;
  if (!def) return ReportPartError(c, partIndex, 10903, FormatBuildMessage(10903, name.c_str()));
  if (!def->closed) {
    ErrorLocation& where = st.errorLocation;
    if (where.kind == 0) {
      where.kind = 2;
      where.line = def->line;
      where.file = def->file;
      where.scope = callerScope;
    }
    return ReportPartError(c, partIndex, 10918, FormatBuildMessage(10918, name.c_str()));
  }
  // A definition met again on the way up through the calling instances
  // would expand without end.
  for (int s = callerScope; s >= 2 && s < c.symbols.ScopeCount();) {
    const ScopeRecord& r = c.symbols.Scope(s);
    if (r.kind == 49 && r.definitionName == def->name)
      return ReportPartError(c, partIndex, 10878, FormatBuildMessage(10878, name.c_str()));
    if (r.parentScope == s) break;
    s = r.parentScope;
  }

  // The call's PARAMS: and TEXT: values, expanded in the calling scope.
  std::map<std::string, std::pair<std::string, bool>> given;  // name -> (value, used)
  std::vector<std::string> fields;
  for (const char* list : {"PARAMS:", "TEXT:"}) {
    const std::string* text = c.parts[size_t(partIndex)].Attribute(list);
    if (!text || text->empty()) continue;
    SplitSpiceFields(*text, fields);
    for (const Assignment& a : SplitAssignments(fields, 0, fields.size())) {
      if (a.missingEquals || a.missingValue) {
        return ReportPartError(c, partIndex, 11901,
                               FormatBuildMessage(11901, a.missingEquals ? "=" : "<value>", a.name.c_str()));
      }
      if (given.count(a.name)) {
        return ReportPartError(c, partIndex, 10929,
                               FormatBuildMessage(10929, a.name.c_str(), a.value.c_str()));
      }
      std::string value = a.value;
      if (std::string(list) == "PARAMS:" && c.symbols.ExpandText(value, callerScope, a.value, true)) return 15055;
      given[a.name] = {value, false};
    }
  }

  // The new scope, named after the calling instance.
  const int scope = c.symbols.ScopeCount();
  c.symbols.PushScope(scope);
  {
    const std::string* partName = c.parts[size_t(partIndex)].Attribute("PART");
    ScopeRecord& r = c.symbols.Scope(scope);
    r.kind = 49;
    r.fileName = def->file;
    r.definitionName = def->name;
    r.namePrefix = QualifyName(c.symbols, partName ? *partName : std::string(), callerScope);
    r.parentScope = callerScope;
    r.callParams.clear();
  }

  // Header: formal pins, OPTIONAL: pins with default nodes, PARAMS: and TEXT:.
  SplitSpiceFields(def->header, fields);
  const std::vector<int> actual = c.parts[size_t(partIndex)].nodes;
  size_t i = 2;
  size_t formals = 0;
  auto isKeyword = [](const std::string& f) { return f == "PARAMS:" || f == "TEXT:" || f == "OPTIONAL:"; };
  auto joinFormal = [&](const std::string& formal, int actualEntry) -> int {
    int node = -1;
    const int group = c.nodeNames[size_t(actualEntry)].node;
    if (c.AddNodeName(formal, &node, scope, group, true)) return 15055;
    // A name already met in this scope (a pin listed twice) merges groups.
    if (c.nodeNames[size_t(node)].node != group) {
      const int from = c.nodeNames[size_t(node)].node;
      for (auto& e : c.nodeNames)
        if (e.node == from) e.node = group;
    }
    c.symbols.Scope(scope).callParams.push_back(formal);
    return 0;
  };
  // A call drawn with a definition of the library or the circuit names its
  // pins: a formal pin takes the pin of its name, not of its position. An
  // element line's call has a definition made for it and goes by position.
  const SpicePart& caller = c.parts[size_t(partIndex)];
  const bool byName = caller.definition && caller.pinNames.size() == actual.size() &&
                      std::none_of(c.definitions.begin(), c.definitions.end(),
                                   [&](const auto& d) { return d.get() == caller.definition; });
  const std::vector<std::string> pinNames = caller.pinNames;
  for (; i < fields.size() && !isKeyword(fields[i]); ++i, ++formals) {
    if (formals < actual.size()) {
      size_t pin = formals;
      if (byName) {
        pin = 0;
        while (pin < pinNames.size() && !EqualsNoCase(pinNames[pin].c_str(), fields[i].c_str())) ++pin;
        if (pin >= pinNames.size())
          return ReportPartError(c, partIndex, 10904,
                                 FormatBuildMessage(10904, fields[i].c_str(), def->name.c_str()));
      }
      if (fields[i] == "0") {
        const std::string& node = c.nodeNames[size_t(actual[pin])].name;
        return ReportPartError(c, partIndex, 10953, FormatBuildMessage(10953, node.c_str()));
      }
      if (int r = joinFormal(fields[i], actual[pin])) return r;
    } else {
      c.symbols.Scope(scope).callParams.push_back(fields[i]);
    }
  }
  if (formals > actual.size())
    return ReportPartError(c, partIndex, 10919, FormatBuildMessage(10919, def->name.c_str()));
  size_t used = formals;
  while (i < fields.size()) {
    const std::string keyword = fields[i++];
    size_t end = i;
    while (end < fields.size() && !isKeyword(fields[end])) ++end;
    const std::vector<Assignment> items = SplitAssignments(fields, i, end);
    for (const Assignment& a : items) {
      if (a.missingEquals || a.missingValue)
        return ReportPartError(c, partIndex, 11901,
                               FormatBuildMessage(11901, a.missingEquals ? "=" : "<value>", a.name.c_str()));
      if (keyword == "OPTIONAL:") {
        int target = -1;
        size_t pin = used;
        if (byName) {
          // A drawn call connects an optional pin by its name too.
          pin = 0;
          while (pin < pinNames.size() && !EqualsNoCase(pinNames[pin].c_str(), a.name.c_str())) ++pin;
        }
        if (pin < actual.size()) {
          target = actual[pin];
          ++used;
        } else if (c.AddNodeName(a.value, &target, callerScope, -1, true)) {
          return 15055;
        }
        if (int r = joinFormal(a.name, target)) return r;
        continue;
      }
      // A default is written in the definition: it names the definition's
      // own parameters and is expanded in the new scope (PrepareScope).
      std::string value = a.value;
      auto g = given.find(a.name);
      if (g != given.end()) {
        value = g->second.first;
        g->second.second = true;
      }
      if (c.symbols.AddSymbol(a.name, nullptr, value, scope, 0, 4, 0, nullptr)) return 15055;
      c.symbols.Scope(scope).callParams.push_back(a.name);
    }
    i = end;
  }
  if (actual.size() > used)
    return ReportPartError(c, partIndex, 10909, FormatBuildMessage(10909, def->name.c_str()));
  for (const auto& [param, entry] : given)
    if (!entry.second) return ReportPartError(c, partIndex, 10930, FormatBuildMessage(10930, param.c_str()));

  // The body, read at the new scope.
  const SubcircuitDefinition body = *def;  // the index may grow while the body is read
  const size_t firstBodyPart = c.parts.size();
  c.transistorPolarity = false;
  for (const auto& s : body.body) {
    SpiceStatement statement;
    statement.text = s.text;
    statement.line = s.line;
    statement.position = s.position;
    if (c.DispatchStatementAt(statement, s.file, scope)) {
      // The fault lies in the definition's text, not at the call.
      ErrorLocation& where = st.errorLocation;
      if (where.kind == 0) {
        where.kind = 2;
        where.line = s.line;
        where.file = s.file;
        where.scope = scope;
      }
      return 15055;
    }
  }
  if (c.transistorPolarity) c.ResolveTransistorPolarity(scope, firstBodyPart);
  return c.symbols.PrepareScope(scope) ? 15055 : 0;
}

int ProcessMacrosAndSubcircuits(NetlistCircuit& c, bool expand, InterfaceParts interfaces, bool macros) {
  if (expand || macros) {
    // Calls appended by an expansion come later in the list and are
    // expanded by the same pass.
    bool interfacesInserted = false;
    for (size_t i = 0;; ++i) {
      if (i == c.parts.size()) {
        // The interfaces between analog and digital pins of one node are
        // subcircuit calls too, expanded by the rest of this pass.
        if (interfacesInserted || interfaces == kInterfacesNone || !expand) break;
        interfacesInserted = true;
        if (int r = InsertInterfaces(c, interfaces)) return r;
        if (i == c.parts.size()) break;
      }
      if (c.parts[i].kindName == "Macro") {
        if (int r = ExpandMacroCall(c, int(i))) return r;
        continue;
      }
      if (c.parts[i].kindName != "Subckt" || !expand) continue;
      if (int r = ProcessSubcircuit(c, int(i))) return r;
    }
  }
  return NumberCircuitNodes(c);
}

int NumberCircuitNodes(NetlistCircuit& c) {
  BuildState& st = GetBuildState();
  if (c.nodeNames.empty()) {
    int node = 0;
    c.AddNodeName("0", &node, 1, 0, true);
  }
  // Only groups that some device pin touches become equations.
  std::vector<char> touched(size_t(c.highestNodeGroup) + 2, 0);
  for (const SpicePart& p : c.parts)
    for (size_t pin = 0; pin < p.nodes.size(); ++pin) {
      const int n = p.nodes[pin];
      if (!IsAnalogDevicePin(p, pin) || n < 0 || n >= int(c.nodeNames.size())) continue;
      const int g = c.nodeNames[size_t(n)].node;
      if (g >= 0 && g < int(touched.size())) touched[size_t(g)] = 1;
    }
  std::vector<int> groupNumber(touched.size(), -1);
  const int groundGroup = c.nodeNames[0].node;
  if (groundGroup >= 0 && groundGroup < int(groupNumber.size())) groupNumber[size_t(groundGroup)] = 0;
  st.nodeNumber.assign(c.nodeNames.size(), -1);
  st.nodeNames.assign(1, "0");
  int count = 0;
  for (size_t e = 0; e < c.nodeNames.size(); ++e) {
    NodeNameEntry& entry = c.nodeNames[e];
    const int g = entry.node;
    if (g < 0 || g >= int(groupNumber.size())) continue;
    if (groupNumber[size_t(g)] < 0 && touched[size_t(g)]) {
      groupNumber[size_t(g)] = ++count;
      st.nodeNames.push_back(entry.name);
    }
    st.nodeNumber[e] = groupNumber[size_t(g)];
    if (st.nodeNumber[e] >= 0) entry.tag = 0;
  }
  st.analogNodeCount = count;
  return 0;
}

}  // namespace kv
