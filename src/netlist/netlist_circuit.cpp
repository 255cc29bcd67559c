/*
 * Turns SPICE text into a circuit's parts, nodes, symbols and analysis settings, and holds the
 * name and file lookups this needs. ReadSpiceText drives the work: it resets the state of the last
 * text, then ReadStatements passes statements on for dispatch while a stack of sources follows
 * nested files. Master libraries are added after that and transistor polarity is settled last,
 * because library models can decide it. Nodes and parts are found through tries that hold indexes
 * into nodeNames and parts, so each trie must change with its list. Error code 15055 tells a
 * caller to stop.
 */
#include "netlist/netlist_circuit.h"

#include "core/file_paths.h"

#include "devices/temperature.h"
#include "core/text_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/schematic_records.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/status_text.h"
#include "core/pending_error.h"
#include "expr/predefined_names.h"
#include "netlist/build_state.h"
#include "netlist/model_library.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/schematic_build.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/window_types.h"
#include "platform/program_folder.h"

namespace kv {

void SpicePart::SetKind(const std::string& name) {
  kindName = name;
  kind = FindComponentKindByName(name);
}

const std::string* SpicePart::Attribute(const std::string& name) const {
  for (const auto& a : attributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

// Replaces the value in place, so attributes keep the order in which they were first set;
// MakeSchematicItems hands them on in that order.
void SpicePart::SetAttribute(const std::string& name, const std::string& value) {
  for (auto& a : attributes)
    if (a.first == name) {
      a.second = value;
      return;
    }
  attributes.emplace_back(name, value);
}

std::vector<std::string> LibraryFolders() {
  std::vector<std::string> folders;
  char entry[kMaxPathText];
  // Each call returns the rest of the list, which feeds the next one; null ends the loop.
  for (const char* list = GetDirectory(kDirLibrary); (list = NextPathListEntry(list, entry, sizeof entry));)
    folders.push_back(entry);
  return folders;
}

void SetLibraryFolders(const std::vector<std::string>& folders) {
  std::string list;
  for (const std::string& folder : folders) list += (list.empty() ? "" : ";") + folder;
  SetDirectory(kDirLibrary, list.c_str());
}

// Gives a usable path for a file named in a statement. Quotes are dropped and line ends and tabs
// become blanks before the trim, so a quoted name followed by a line end comes out bare. An empty
// name means NOM.LIB.
std::string MakeLibraryFileName(const std::string& nameIn, const std::string& baseFolder) {
  std::string name;
  for (char c : nameIn) {
    if (c == '"') continue;
    name += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  size_t a = name.find_first_not_of(' ');
  size_t b = name.find_last_not_of(' ');
  name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
  if (name.empty()) name = "NOM.LIB";
  name = platform::NormalizeSeparators(name);
  if (platform::IsAbsolutePath(name)) return platform::ResolvePathCase(name);
  // Relative names: the folder of the file that names them, the library
  // search folders, then the current folder.
  if (!baseFolder.empty()) {
    std::string beside = platform::ResolvePathCase(platform::JoinPath(baseFolder, name));
    if (platform::FileExists(beside) == 0) return beside;
  }
  std::string found = FindInLibraryFolders(name);
  if (!found.empty()) return found;
  if (platform::FileExists(name) == 0) return platform::MakeAbsolutePath(platform::ResolvePathCase(name));
  const std::vector<std::string> folders = LibraryFolders();
  // Nothing was found at this point. The path is still returned, so the failure appears when the
  // caller opens it, as PushIncludeFile does.
  return platform::JoinPath(folders.empty() ? platform::ProgramFolder() : folders.front(), name);
}

std::string UserMasterLibraryPath() { return UserLibraryPath("NOM.LIB"); }

std::string FindInLibraryFolders(const std::string& name) {
  std::vector<std::string> folders = LibraryFolders();
  // The program's own libraries (the master library among them) are found
  // whatever the user's folder list holds.
  folders.push_back(platform::ProgramFolder());
  folders.push_back(platform::JoinPath(platform::ProgramFolder(), "lib"));
  for (const std::string& f : folders) {
    std::string candidate = platform::ResolvePathCase(platform::JoinPath(f, name));
    if (platform::FileExists(candidate) == 0) return candidate;
  }
  return std::string();
}

// Scope 1 is the circuit's own and must exist before any statement is read; ClearRunData pushes it
// again for the same reason. The callback captures this, so it is valid only while the circuit
// stays at its address.
NetlistCircuit::NetlistCircuit() {
  symbols.PushScope(1);
  symbols.loadGlobalDefinitions = [this] { LoadGlobalDefinitions(); };
}

void NetlistCircuit::LoadGlobalDefinitions() {
  int error = 0;
  SearchLibraries(-1, std::string(), 7, &error);
}

int NetlistCircuit::LoadGlobalInclude() {
  const std::string path = symbols.Scope(0).fileName;
  // Having no global include is a normal case, not an error; only a file that exists but cannot be
  // opened is reported.
  if (path.empty() || platform::FileExists(path) != 0) return 0;
  SpiceSource source;
  if (source.OpenFile(path) != 0) {
    ReportStatementError(15007, FormatNetlistMessage(15007, path.c_str()));
    return 15055;
  }
  // Dot statements outside subcircuit definitions; element lines are no
  // part of a global include.
  SpiceStatement s;
  int depth = 0;
  while (source.Read(s)) {
    const std::string& t = s.text;
    if (t.empty() || t[0] != '.') continue;
    if (t.compare(0, 8, ".SUBCKT ") == 0) ++depth;
    // A surplus .ENDS is ignored here, whereas ReadStatements reports it as 10931.
    if ((t.compare(0, 6, ".ENDS ") == 0 || t == ".ENDS") && depth > 0) --depth;
    if (depth > 0) continue;
    // Lines count from 0 in the source and from 1 in messages. The position is set before each
    // dispatch so that an error raised deeper down names this file instead of the circuit's text.
    symbols.messageLine = s.line + 1;
    symbols.messageFile = path;
    symbols.messageText = t;
    int r = 0;
    if (MatchDotKeyword(t.c_str(), kDotDefine)) {
      r = symbols.Define(t, 0, s.line, 2, kDotDefine);
    } else if (MatchDotKeyword(t.c_str(), kDotLibrary)) {
      int index = 0;
      std::string name = t.substr(size_t(MatchDotKeyword(t.c_str(), kDotLibrary)));
      r = FindLoadedLibrary(name, 0, &index, false);
    } else if (MatchDotKeyword(t.c_str(), kDotParam) || MatchDotKeyword(t.c_str(), kDotModel) ||
               MatchDotKeyword(t.c_str(), kDotOptions) || MatchDotKeyword(t.c_str(), kDotIc) ||
               MatchDotKeyword(t.c_str(), kDotNodeset)) {
      r = DispatchStatementAt(s, path, 0);
    }
    if (r) return 15055;
  }
  return 0;
}

NetlistCircuit::~NetlistCircuit() {
  FreeModelRecords();
  FreeLibraryList(0);
  // ClearRunData frees only list 0, so list 1 lives across runs until the circuit itself goes.
  FreeLibraryList(1);
}

// Brings the circuit back to an empty state before another build. Parts and definitionCache point
// at definitions, and the tries hold indexes into nodeNames and parts, so these have to be emptied
// together; leaving one behind would give dangling pointers or wrong indexes.
void NetlistCircuit::ClearRunData() {
  FreeModelRecords();
  modelTable.Clear();
  symbols.Clear();
  symbols.PushScope(1);
  parts.clear();
  definitions.clear();
  definitionCache.fill(nullptr);
  nodeNames.clear();
  nodeTrie.Clear();
  partTrie.Clear();
  highestNodeGroup = 0;
  splitNodes.clear();
  statements.clear();
  icStatements.clear();
  initialConditions.clear();
  trTable.clear();
  trSeen = false;
  FreeLibraryList(0);
  ModelWarningList().clear();
  gNegativePotentialHook = AddNegativePotentialWarning;
  currentScope = 1;
  useInitialConditions = hasIC = hasNodeset = loadop = skipLLoop = false;
}

void NetlistCircuit::RegisterGlobalInclude() {
  symbols.RegisterGlobalInclude(GlobalIncludeFileToRead(), title, schematic);
}

// Reports an error at the given statement, or at the one being read when none is given. The file
// named is the first that is known of: the argument, the current statement's file, the innermost
// open source, the circuit's title. Only the first line of a statement that spans several is
// shown.
void NetlistCircuit::ReportStatementError(int id, const std::string& text, const SpiceStatement* where,
                                          const std::string& fileIn) {
  const SpiceStatement& s = where ? *where : statement_;
  NetlistMessage m;
  m.id = id;
  m.text = text;
  m.scope = currentScope;
  m.details.push_back({"Line:", std::to_string(s.line + 1)});
  m.details.push_back({"Text:", s.text.substr(0, s.text.find('\n'))});
  std::string file = fileIn.empty() ? statementFile_ : fileIn;
  if (file.empty() && !includeStack.empty()) file = includeStack.back().FileName();
  if (file.empty()) file = title;
  m.details.push_back({"File:", file});
  DeliverNetlistMessage(std::move(m));
}

// Both callbacks capture this, so the result must not outlive the circuit. Scopes 0 and 1 give an
// empty prefix, which leaves top-level names unqualified; false means that the scope number does
// not exist.
NodeNameScopes NetlistCircuit::NodeScopes() {
  NodeNameScopes scopes;
  scopes.prefix = [this](int scope, std::string* prefix) {
    if (scope < 0 || scope >= symbols.ScopeCount()) return false;
    *prefix = scope <= 1 ? std::string() : symbols.Scope(scope).namePrefix;
    return true;
  };
  scopes.find = [this](const std::string& name) { return nodeTrie.Find(name); };
  return scopes;
}

// These names are never qualified with a scope, so a use inside a subcircuit and one at the top
// level meet in the same trie entry.
bool IsGlobalNodeName(const std::string& name) {
  return name == "0" || name.compare(0, 3, "$G_") == 0 || name == "$D_HI" || name == "$D_LO" || name == "$D_X";
}

// Finds or adds a node name and sets *node to its index in nodeNames, which is not the node
// number: several names can share one number. A group of 0 or more is used as the node number,
// while a negative one takes the next free number. Returns 0, or 11900 for a name that opens with
// a bracket and does not close it.
int NetlistCircuit::AddNodeName(const std::string& nameIn, int* node, int scope, int group, bool create) {
  if (nodeNames.empty()) {
    // Entered before any other name, so index 0 and node number 0 both belong to "0".
    nodeNames.push_back({"0", 0, 1, -1});
    nodeTrie.Insert("0", 0);
  }
  std::string name = nameIn;
  if (!name.empty() && name[0] == '[') {
    if (name.back() != ']') return 11900;
    name = name.substr(1, name.size() - 2);
  }
  const bool global = IsGlobalNodeName(name);
  // This name gets a new entry on every use and is kept out of the trie, so with a negative group
  // two uses never become the same node.
  if (name == "$D_NC") {
    nodeNames.push_back({"$D_NC", group >= 0 ? group : ++highestNodeGroup, scope, -1});
    *node = int(nodeNames.size()) - 1;
    return 0;
  }
  std::string qualified = global ? name : QualifyName(symbols, name, scope);
  int found = nodeTrie.Find(qualified);
  if (found >= 0) {
    *node = found;
    // A global name met on another node (a "$G_" flag inside a macro, in
    // each of its calls) makes the two one node, the global one.
    const int joined = nodeNames[size_t(found)].node;
    // For example, if "$G_A" is already on node 3 and is now met with group 7, every name on node
    // 7 moves to node 3. Names that are not global keep their group.
    if (global && group >= 0 && joined != group)
      for (NodeNameEntry& e : nodeNames)
        if (e.node == group) e.node = joined;
    return 0;
  }
  // A missing name is no error here: the result is still 0, so a caller that passes create as
  // false has to test *node.
  if (!create) {
    *node = -1;
    return 0;
  }
  nodeNames.push_back({qualified, group >= 0 ? group : ++highestNodeGroup, scope, -1});
  *node = int(nodeNames.size()) - 1;
  nodeTrie.Insert(qualified, *node);
  return 0;
}

int NetlistCircuit::EvaluateSymbolValues() {
  for (int scope = 0; scope < symbols.ScopeCount(); ++scope)
    for (const SymbolEntry& e : symbols.Entries(scope)) {
      if (e.IsFunction()) continue;
      std::string expanded;
      if (symbols.ExpandText(expanded, scope, e.value, true)) return 15055;
      // The evaluator is given the bare expression, so "{2*3}" is passed as "2*3".
      if (expanded.size() >= 2 && expanded.front() == '{' && expanded.back() == '}')
        expanded = expanded.substr(1, expanded.size() - 2);
      double v = 0;
      if (int code = EvaluateModelValue(expanded, &v, nullptr)) {
        // A value that is no number (a model or node name) stays 0; a
        // floating-point fault while working one out is the build's error.
        char message[1400];
        GetErrorText(message, sizeof message, &code);
        if (code == kMsgFloatingPoint) {
          NetlistMessage m;
          m.id = code;
          m.text = message;
          m.scope = scope;
          m.details.push_back({"Define:", e.name + "=" + e.valueAsWritten});
          // Top-level .PARAM values live in scope 0 beside the global
          // include's; both are named by the circuit.
          const std::string& file = symbols.Scope(scope).fileName;
          m.details.push_back({"File:", scope < 2 || file.empty() ? title : file});
          DeliverNetlistMessage(std::move(m));
          return 15055;
        }
      }
      // Entries are handed out as const, but only the cached number changes here; names and texts,
      // by which entries are found, stay untouched.
      const_cast<SymbolEntry&>(e).evaluatedValue = v;
    }
  return 0;
}

// Scopes are searched from 0 upwards and the first match wins. Functions are passed over, even
// when their name fits.
const SymbolEntry* NetlistCircuit::FindSymbolByQualifiedName(const std::string& qualifiedName) const {
  for (int scope = 0; scope < symbols.ScopeCount(); ++scope)
    for (const SymbolEntry& e : symbols.Entries(scope))
      if (!e.IsFunction() && EqualsNoCase(e.qualifiedName.c_str(), qualifiedName.c_str())) return &e;
  return nullptr;
}

// Appends one item per part in the order of parts, so an item's distance from the old end of out
// is its part's index. Without definitionOf the item gets the part's own definition with const
// removed, and a write through it would reach every part that shares that definition.
void NetlistCircuit::MakeSchematicItems(std::vector<SchematicItem>& out,
                                        const std::function<ComponentDef*(const SpicePart&)>& definitionOf) const {
  out.reserve(out.size() + parts.size());
  for (const SpicePart& p : parts) {
    out.emplace_back();
    SchematicItem& item = out.back();
    item.kind = kItemPart;
    item.def = definitionOf ? definitionOf(p) : const_cast<ComponentDef*>(p.definition);
    for (const auto& [name, value] : p.attributes) item.SetAttr(name, value);
    item.nodes.assign(p.nodes.begin(), p.nodes.end());
    item.level = int16_t(p.scope);
  }
}

// The vector owns each definition through a unique_ptr, so the returned pointer stays valid while
// more are added and ends with ClearRunData. The counter keeps the generated names apart within
// one text.
ComponentDef* NetlistCircuit::MakeSpiceDefinition(int kind, char letter, int pins) {
  auto def = std::make_unique<ComponentDef>();
  def->Kind = kind;
  def->Name = MakeNumberedName(std::string(1, letter ? letter : '?'), definitionCounter++) + "$";
  def->SetPinCount(std::max(0, pins));
  definitions.push_back(std::move(def));
  return definitions.back().get();
}

// Looks in the small cache first, then among the circuit's own definitions, then in the component
// library, and makes a new definition only when all three have none of this kind.
const ComponentDef* NetlistCircuit::DefinitionOfKind(int kind, char letter) {
  auto& cache = definitionCache;
  const ComponentDef* found = nullptr;
  // On a miss this stays at the last slot, so the shift below drops the oldest entry. On a hit in
  // slot 2 only slots 0 and 1 move down, and nothing is lost.
  size_t at = cache.size() - 1;
  for (size_t i = 0; i < cache.size() && !found; ++i)
    if (cache[i] && cache[i]->Kind == kind) {
      found = cache[i];
      at = i;
    }
  if (!found)
    for (const auto& d : definitions)
      if (d->Kind == kind) {
        found = d.get();
        break;
      }
  if (!found) found = FindLibraryComponentOfKind(kind);
  if (!found) {
    // The table is indexed only for kinds within its range; other kinds get a definition without
    // pins.
    const int pins = kind > 0 && kind < kComponentKindCount ? ComponentKindTable[kind].pinCount : 0;
    found = MakeSpiceDefinition(kind, letter, pins);
  }
  // Most recent first.
  for (size_t i = at; i > 0; --i) cache[i] = cache[i - 1];
  cache[0] = found;
  return found;
}

// A negative scope means that the name is already qualified and needs only upper case. The pointer
// leads into parts, so adding a part can invalidate it.
const SpicePart* NetlistCircuit::FindPartByName(const std::string& name, int scope) const {
  std::string key = scope < 0 ? AsciiUpperString(name) : QualifyName(symbols, name, scope);
  int i = partTrie.Find(key);
  return i < 0 || i >= int(parts.size()) ? nullptr : &parts[size_t(i)];
}

// The first part to use a name keeps it. CheckLabel depends on this: if parts 2 and 5 are both R1,
// the trie gives 2, and the check of part 5 sees a different part and reports the duplicate.
void NetlistCircuit::EnterPartName(const std::string& scopedName, int partIndex) {
  if (partTrie.Find(scopedName) < 0) partTrie.Insert(scopedName, partIndex);
}

namespace {

// Characters a label may hold besides letters and digits.
bool IsLabelChar(char ch, bool allowDot) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
         ch == '$' || ch == '/' || ch == '-' || ch == '+' || ch == '*' || ch == '%' || (allowDot && ch == '.');
}

}  // namespace

// Returns 0 for an acceptable label and 1 for a rejected one. The flags choose the tests, and a
// message is sent only with kLabelReport. Part names must begin with a letter or underscore while
// node names need not, so "2A" passes as a node and fails as a part.
int NetlistCircuit::CheckLabel(const std::string& name, int scope, int flags, int partIndex) {
  const bool report = (flags & kLabelReport) != 0;
  const bool onPart = partIndex >= 0 && partIndex < int(parts.size());
  auto reject = [&](int id, const std::string& text) {
    if (!report) return 1;
    if (onPart) {
      ReportPartError(*this, partIndex, id, text);
    } else {
      NetlistMessage m;
      m.id = id;
      m.text = text;
      m.scope = scope;
      m.details.push_back({"Text:", name});
      if (scope >= 0 && scope < symbols.ScopeCount()) m.details.push_back({"File:", symbols.Scope(scope).fileName});
      DeliverNetlistMessage(std::move(m));
    }
    return 1;
  };
  if ((flags & (kLabelPartCharacters | kLabelNodeCharacters)) && !(flags & kLabelAllowPredefined) &&
      IsPredefinedName(name.c_str(), false))
    return reject(10889, FormatNetlistMessage(10889, name.c_str()));
  const bool allowDot = (flags & kLabelAllowDot) != 0;
  bool legal = !name.empty();
  for (char ch : name) legal = legal && IsLabelChar(ch, allowDot);
  if (flags & kLabelPartCharacters) {
    // The test of legal comes first because an empty name has already made it false, which keeps
    // name[0] from being read.
    legal = legal && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_');
    if (!legal) {
      // A part drawn on the schematic itself, in a build for a run that a
      // designer watches, is offered the rename of the parts; a part read
      // from text is named in its statement.
      if (onPart && report && schematic && parts[size_t(partIndex)].scope == 1 && !GetBuildState().preparing &&
          GetRunControl().batchMode == kBatchOff && CanRenameSchematicParts()) {
        if (ReportMessage("SE", platform::MB_YESNO | platform::MB_ICONQUESTION, 10899, name.c_str()) ==
            platform::IDYES)
          GetBuildState().renameRequested = true;
        return 1;
      }
      if (onPart) return reject(10900, FormatNetlistMessage(10900, name.c_str()));
      return reject(10897, FormatNetlistMessage(10897, name.c_str()));
    }
  } else if ((flags & kLabelNodeCharacters) && !legal) {
    return reject(10897, FormatNetlistMessage(10897, name.c_str()));
  }
  if (flags & kLabelDuplicate) {
    const SpicePart* found = FindPartByName(name, scope);
    // A part that finds itself under its own name is no duplicate.
    if (found && (!onPart || found != &parts[size_t(partIndex)]))
      return onPart ? reject(10898, FormatNetlistMessage(10898)) : reject(10896, FormatNetlistMessage(10896));
  }
  return 0;
}

// "lib/a.lib" gives "lib" and "/a.lib" gives "/", since cutting the root slash would leave an
// empty folder. A name without a slash gives the circuit's own folder.
std::string NetlistCircuit::FolderOf(const std::string& file) const {
  const size_t slash = file.find_last_of("/\\");
  if (slash != std::string::npos) return file.substr(0, slash == 0 ? 1 : slash);
  return folder;
}

// Recovers the spelling a name has in the source text by a search that ignores case, which matters
// where file names are case-sensitive. The first match from the statement's start wins, and the
// name is returned unchanged when there is none.
std::string NetlistCircuit::AsWritten(const std::string& name) const {
  if (!statementSource_ || name.empty()) return name;
  const std::string& text = *statementSource_;
  // The statement's own text: from its first character over its lines.
  const size_t from = std::min(text.size(), size_t(std::max(0L, statement_.position)));
  // The extra 4096 characters allow the source to be longer than the statement read from it; the
  // limit keeps the search from running through the whole text.
  const size_t to = std::min(text.size(), from + statement_.text.size() + 4096);
  for (size_t i = from; i + name.size() <= to; ++i)
    if (platform::EqualsNoCase(std::string_view(text).substr(i, name.size()), name)) return text.substr(i, name.size());
  return name;
}

int NetlistCircuit::PushIncludeFile(const std::string& fileName) {
  // Without this limit a file that includes itself would be opened over and over.
  if (int(includeStack.size()) >= kIncludeLevels) {
    ReportStatementError(10907, FormatNetlistMessage(10907));
    return 15055;
  }
  // Taken before the push below, which can move the sources in includeStack and with them the text
  // that statementSource_ refers to.
  const std::string written = AsWritten(fileName);
  std::string path = MakeLibraryFileName(written, StatementFolder());
  SpiceSource source;
  int r = source.OpenFile(path);
  if (r) {
    // The message names the file as the text does.
    const int id = r == 16002 ? 15022 : r == kErrnoBase + platform::kErrNotRegularFile ? kMsgNotRegularFile : 15007;
    ReportStatementError(id, FormatNetlistMessage(id, written.c_str()));
    return 15055;
  }
  includeStack.push_back(std::move(source));
  return 0;
}

void NetlistCircuit::PopIncludeFile() {
  if (!includeStack.empty()) includeStack.pop_back();
}

// Reads a whole circuit text, whose first line is skipped as its title. Returns 0 or the first
// error met. On a rebuild the analysis limits and curve rows already present are kept, so
// clearing, merging and adding default rows are all skipped.
int NetlistCircuit::ReadSpiceText(const std::string& text, const std::string& titleIn) {
  title = titleIn;
  transistorPolarity = false;
  definitionCounter = 1;
  definitionCache.fill(nullptr);
  spiceDialect = kDialectSpice2G;
  for (auto& s : sensOutputs) s.clear();
  tranSeen = opSeen = false;
  printPlotCount = 0;
  RegisterGlobalInclude();
  currentScope = 1;
  // The circuit's own text has to be entry 0: ReadStatements takes its progress from it and treats
  // .END differently there.
  includeStack.clear();
  includeStack.emplace_back(text, title);
  if (!rebuild) {
    for (auto& rows : analysis->rows) rows.clear();
    analysis->dc.sweep2Mode = 0;
    analysis->transient.option |= kOptionCalcOperatingPoint;
    analysis->ac.option |= kOptionCalcOperatingPoint;
    for (int a = 0; a < kAnalysisCount; ++a)
      for (auto& t : analysis->Limits(a).fields) t.clear();
  }
  includeStack[0].SkipTitleLine();  // the first line of a text is its title, even a comment
  int result = ReadStatements();
  // The master library joins the list before the transistors look up the
  // type of their models: a PNP or PMOS model from it gives its part the
  // polarity (the list's order stays: the text's own .LIB files first).
  if (result == 0) result = AddMasterLibraries();
  if (result == 0 && transistorPolarity) ResolveTransistorPolarity(1, 0);
  definitionCache.fill(nullptr);
  if (result == 0 && !rebuild && currentAnalysis >= 0) MergeSpiceCurveRows();
  // Emptied before the error return too, so no source stays open after a failed read.
  includeStack.clear();
  if (result) return result;
  if (currentAnalysis >= 0 && !rebuild) {
    // With opSeen set and tranSeen not, the transient analysis is limited to the operating point.
    if (!tranSeen && opSeen) analysis->transient.option |= kOptionOperatingPointOnly;
    AddDefaultCurveRows();
  }
  return 0;
}

int NetlistCircuit::ReadStatements() {
  int nesting = 0;
  // Progress for long texts: every N/100 lines of the circuit's own text,
  // shown only when the text changes; texts of 1000 lines or less show none.
  const int total = includeStack.empty() ? 0 : includeStack[0].LineCount();
  const bool progress = HasStatusBar() && total > 1000;
  std::string shown;
  // The bar's text comes back at the end, also after an error.
  struct Restore {
    bool on;
    std::string saved;
    ~Restore() { if (on) ShowStatusText(saved); }
  } restore{progress, progress ? StatusText() : std::string()};
  for (;;) {
    if (progress && includeStack.size() == 1) {
      int line = includeStack[0].CurrentLine();
      if (line % (total / 100) == 0) {
        char text[100];
        std::snprintf(text, sizeof text, "Processing SPICE Line %d of %d (%d%%)", line, total,
                      int((line + 1.0) / total * 100.0));
        if (shown != text) {
          shown = text;
          ShowStatusText(shown);
        }
      }
    }
    while (!includeStack.empty() && !includeStack.back().More() && includeStack.size() > 1) PopIncludeFile();
    // The loop above closes finished include files but keeps the circuit's own text, so this ends
    // the read only when that text is used up.
    if (includeStack.empty() || !includeStack.back().More()) break;
    SpiceSource& source = includeStack.back();
    if (!source.Read(statement_)) continue;
    statementFile_ = source.FileName();
    statementSource_ = &source.Text();
    const std::string& s = statement_.text;
    symbols.messageLine = -1;
    symbols.messageFile.clear();
    symbols.messageText.clear();
    // Raised before the dispatch test below, so a .SUBCKT line is skipped together with its body.
    // The count runs on across included files, and a .ENDS without an open definition is an error.
    if (s.compare(0, 8, ".SUBCKT ") == 0) ++nesting;
    else if (s.compare(0, 6, ".ENDS ") == 0 || s == ".ENDS") {
      if (--nesting < 0) {
        ReportStatementError(10931, FormatNetlistMessage(10931));
        return 15055;
      }
      continue;
    }
    if (s == ".END") {
      // In an included file .END closes only that file, and reading goes on after the statement
      // that included it.
      if (includeStack.size() == 1) break;
      PopIncludeFile();
      continue;
    }
    if (nesting == 0 && !s.empty()) {
      SplitSpiceFields(s, fields_);
      int r = DispatchStatement(s);
      if (r) return r;
    }
  }
  return 0;
}

// Turns transistors read as N types into P types when their model is one. Only parts of the given
// scope from firstPart on are visited, and those whose model is not found keep their N type.
void NetlistCircuit::ResolveTransistorPolarity(int scope, size_t firstPart) {
  for (size_t i = firstPart; i < parts.size(); ++i) {
    SpicePart& part = parts[i];
    if (part.scope != scope) continue;
    const int k = part.kind;
    if (k != kKindNpn && k != kKindNmos && k != kKindNjfet && k != kKindNpn4) continue;
    const std::string* model = part.Attribute("MODEL");
    if (!model || model->empty()) continue;
    const bool bipolar = k == kKindNpn || k == kKindNpn4;
    const int first = bipolar ? kModelNPN : k == kKindNmos ? kModelNMOS : kModelNJF;
    const int second = bipolar ? kModelPNP : k == kKindNmos ? kModelPMOS : kModelPJF;
    // The model table from the part's scope outwards, then the libraries.
    int found = -1;
    // The N row comes first, so a name present in both rows of the table leaves the part as it is.
    for (int row : {first, second, bipolar ? int(kModelLPNP) : -1})
      if (row >= 0 && modelTable.Find(row, part.scope, *model, &symbols) >= 0) {
        found = row;
        break;
      }
    // (A lateral PNP of the libraries, such as the shipped QLPNP, is a PNP
    // too.)
    for (int row : {second, bipolar ? int(kModelLPNP) : -1}) {
      // Libraries are asked only for the P rows, because an N model found there would change
      // nothing.
      if (found >= 0 || row < 0) break;
      int err = 0;
      const int e = FindOrLoadModel(row, part.scope, *model, &err);
      if (e >= 0) found = modelTable.entries[size_t(e)].row;
    }
    if (found < 0) continue;
    // Anything but the N row counts as P, so a bipolar part whose model is in the kModelLPNP row
    // becomes PNP.
    const bool positive = found == first;
    if (k == kKindNpn4) part.SetKind(positive ? "NPN4" : "PNP4");
    else if (bipolar) part.SetKind(positive ? "NPN" : "PNP");
    else if (k == kKindNmos) part.SetKind(positive ? "NMOS" : "PMOS");
    else part.SetKind(positive ? "NJFET" : "PJFET");
    // The definition must follow the new kind, or the part would go on with the pins and type of
    // the old one.
    if (part.definition && part.definition->Kind != part.kind) part.definition = DefinitionOfKind(part.kind, part.letter);
  }
}

// Joins rows that show the same curve, then turns the plot groups into their final digits. An
// empty range fits any other, and the merged row takes the range that is filled in.
void NetlistCircuit::MergeSpiceCurveRows() {
  auto& rows = analysis->rows[size_t(currentAnalysis)];
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = i + 1; j < rows.size();) {
      AnalysisCurveRow& a = rows[i];
      AnalysisCurveRow& b = rows[j];
      bool same = a.xExpr == b.xExpr && a.yExpr == b.yExpr &&
                  (a.xRange.empty() || b.xRange.empty() || a.xRange == b.xRange) &&
                  (a.yRange.empty() || b.yRange.empty() || a.yRange == b.yRange);
      // The index moves on only here; after an erase the next row has slid into place j and must
      // be compared too.
      if (!same) { ++j; continue; }
      a.options |= b.options;
      // A digit group (plotted) wins over a letter group (printed only).
      if (!a.plotGroup || (b.plotGroup >= '1' && b.plotGroup <= '9')) a.plotGroup = b.plotGroup;
      if (a.xRange.empty()) a.xRange = b.xRange;
      if (a.yRange.empty()) a.yRange = b.yRange;
      rows.erase(rows.begin() + long(j));
    }
  bool anyDigit = false;
  for (const auto& r : rows)
    if (r.plotGroup >= '1' && r.plotGroup <= '9') anyDigit = true;
  for (auto& r : rows) {
    // With no digit group present, letters become digits, so 'C' turns into '3' and the printed
    // rows are plotted after all. Otherwise they get group 0.
    if (r.plotGroup >= 'A' && r.plotGroup <= 'I') r.plotGroup = anyDigit ? 0 : char('1' + (r.plotGroup - 'A'));
    // Analysis 1 loses the linear X flag and keeps a linear Y, matching the rows
    // AddDefaultCurveRows makes for it.
    if (currentAnalysis == 1) {
      r.options &= ~kRowLinearX;
      r.options |= kRowLinearY;
    }
  }
}

// Fills in three rows, all in plot group 1 and told apart by their style, but only when the text
// gave none.
void NetlistCircuit::AddDefaultCurveRows() {
  auto& rows = analysis->rows[size_t(currentAnalysis)];
  if (!rows.empty()) return;
  for (int i = 0; i < 3; ++i) {
    AnalysisCurveRow r;
    r.xExpr = DefaultXExpression(currentAnalysis);
    r.plotGroup = '1';
    r.options = kRowLinearY | (currentAnalysis != 1 ? kRowLinearX : 0);
    SetDefaultStyle(r, i);
    rows.push_back(r);
  }
}

}  // namespace kv
