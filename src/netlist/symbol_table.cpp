/*
 * Keeps a netlist's symbols in one list per scope and replaces their names in text by their
 * values. Define parses a statement and hands its pieces to AddSymbol, which checks and stores
 * them; PrepareScope then works out the tolerances and expands the stored values. ExpandText does
 * the replacing for part texts and symbol values alike, asking Lookup which scope supplies a name.
 * Scope 0 holds the global definitions, scope 1 the circuit, and higher numbers the subcircuit
 * instances. Failures are delivered as netlist messages where they are found, and the caller only
 * gets 15055, so it must not report them again.
 */
#include "netlist/symbol_table.h"
#include "core/text_helpers.h"

#include <cstdarg>
#include <cstring>

#include "core/c_locale.h"
#include "expr/predefined_names.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/spice_text.h"

namespace kv {

namespace {

// One provider serves the whole process, not one table: AddSymbol asks it for a value whenever it
// stores a symbol that qualifies.
struct RunValues {
  RunSymbolValueFn provider = nullptr;
  void* context = nullptr;
};
RunValues& GetRunValues() {
  static RunValues values;
  return values;
}

// AddSymbol refuses these names for symbols and for formals alike, with PI as its one exception.
bool IsReservedSymbolName(const std::string& name) { return IsPredefinedName(name.c_str(), false); }
// ExpandText steps over the parenthesised group after such a name, so nothing inside the group is
// replaced.
bool TakesNameGroup(const std::string& name) { return IsOperatorName(name.c_str()); }

// Counted within one ExpandText call. It ends loops the recursion test can't see: with A defined
// as B and B as A, a part text naming A would otherwise swap the two names forever, as no symbol
// is marked as being expanded then.
constexpr int kMaxSubstitutions = 10000;
// The longest text an expansion may reach: a function whose arguments
// repeat in its body doubles the text at every call, and a few nested calls
// would fill the memory.
constexpr size_t kMaxExpandedLength = 1000000;
constexpr int kMsgExpansionTooLong = 19904;  // "The expansion of '%s' grows beyond %d characters."

}  // namespace

bool IsSymbolNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c == '#' || c == '@';
}
// Digits and dots continue a name but can't start one. That makes X1.R a single name, and keeps
// the K of 1K from being taken for a symbol, because a name may only begin where the character
// before is no name character.
bool IsSymbolNameChar(char c) { return IsSymbolNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// Splits at commas outside all brackets, so "A, (B,C)" gives "A" and "(B,C)". The three bracket
// kinds share one depth count and aren't matched against each other.
std::vector<std::string> SplitMacroArguments(std::string_view text) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  auto push = [&] {
    size_t a = 0, b = cur.size();
    while (a < b && cur[a] == ' ') ++a;
    while (b > a && cur[b - 1] == ' ') --b;
    out.push_back(cur.substr(a, b - a));
    cur.clear();
  };
  for (char c : text) {
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      push();
      continue;
    }
    cur += c;
  }
  // Empty text gives no arguments, but a trailing comma gives an empty last one: "A," yields "A"
  // and "". A lone blank yields one empty argument, which the callers turn into none.
  if (!cur.empty() || !out.empty()) push();
  return out;
}

// Gives the upper-case name that is unique across scopes: "r" in an instance with prefix X1
// becomes "X1.R", while circuit names stay bare. SymbolSweep finds an instance by comparing this
// result with the scope prefixes, so the two forms have to agree.
std::string QualifyName(const SymbolTable& table, std::string_view name, int scope) {
  std::string upper = AsciiUpperString(std::string(name));
  if (scope == 1 || scope < 0) return upper;
  if (scope == 0) return "'KRVNINC'." + upper;
  if (scope < table.ScopeCount()) {
    // Scope() isn't const because it can add scopes; the count test above keeps this call to a
    // scope that exists.
    const std::string& prefix = const_cast<SymbolTable&>(table).Scope(scope).namePrefix;
    return AsciiUpperString(prefix) + "." + upper;
  }
  return upper;
}

// The count must be reset along with the lists, since ExpandText trusts it for its shortcut. The
// run's value provider stays registered.
void SymbolTable::Clear() {
  symbols_.clear();
  symbolCount_ = 0;
  scopes_.clear();
}

// Creates the scope when it doesn't exist yet; the index must not be negative. Growing may move
// the records, so a reference taken earlier is invalid once a higher scope is asked for.
ScopeRecord& SymbolTable::Scope(int index) {
  if (index >= int(scopes_.size())) PushScope(index);
  return scopes_[size_t(index)];
}

// Grows the record list and the symbol list together, so that a scope number fits both. It never
// shrinks them, and a call for an existing scope changes nothing.
int SymbolTable::PushScope(int index) {
  if (index < 0) return 0;
  if (int(scopes_.size()) < index + 1) scopes_.resize(size_t(index) + 1);
  if (int(symbols_.size()) < index + 1) symbols_.resize(size_t(index) + 1);
  return 0;
}

void SymbolTable::RegisterGlobalInclude(const std::string& includePath, const std::string& circuitTitle,
                                        bool schematic) {
  // Both scopes must exist before the references below are taken; growing the list between them
  // would invalidate the first.
  PushScope(1);
  ScopeRecord& s0 = scopes_[0];
  s0.kind = 49;
  s0.fileName = includePath;
  s0.namePrefix = "'KRVNINC'";
  ScopeRecord& s1 = scopes_[1];
  // Lookup tests this kind: an instance falls back to its parent's symbols only if the parent has
  // kind 22.
  s1.kind = schematic ? 22 : 49;
  s1.fileName = circuitTitle;
  std::string base = circuitTitle;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // Cuts at the first dot after the folder: "work/amp.v2.cir" gives "amp".
  size_t dot = base.find('.');
  s1.definitionName = dot == std::string::npos ? base : base.substr(0, dot);
  s1.namePrefix.clear();
}

// An unknown scope yields a shared empty list, so callers can loop without checking the number
// first.
const std::vector<SymbolEntry>& SymbolTable::Entries(int scope) const {
  static const std::vector<SymbolEntry> none;
  if (scope < 0 || scope >= int(symbols_.size())) return none;
  return symbols_[size_t(scope)];
}

int SymbolTable::SymbolCount() const {
  // Kept as a count: every expansion asks, and a build has a scope per instance.
  return symbolCount_;
}

// Ignores case and returns the first match, whether or not the symbol is visible outside braces;
// Lookup is the one that applies that rule. An unknown scope gives -1 as well.
int SymbolTable::Find(int scope, std::string_view name) const {
  const auto& list = Entries(scope);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name.size() == name.size() && EqualsNoCase(list[i].name.c_str(), std::string(name).c_str()))
      return int(i);
  return -1;
}

// The pointer goes into the scope's list, so adding a symbol to that scope can invalidate it.
const SymbolEntry* SymbolTable::FindEntry(std::string_view name, int scope) const {
  int i = Find(scope, name);
  return i < 0 ? nullptr : &Entries(scope)[size_t(i)];
}

// The line, text and file set on the table come first, as they tell where the statement was read;
// the statement passed in and the scope's own file only fill in for empty ones.
void SymbolTable::ReportDefineError(int id, const std::string& text, int scope,
                                    const std::string& statement) {
  NetlistMessage m;
  m.id = id;
  m.text = text;
  m.scope = scope;
  if (messageLine >= 0) m.details.push_back({"Line:", std::to_string(messageLine)});
  m.details.push_back({"Text:", messageText.empty() ? statement : messageText});
  if (!messageFile.empty()) m.details.push_back({"File:", messageFile});
  else if (scope >= 0 && scope < int(scopes_.size()) && !scopes_[size_t(scope)].fileName.empty())
    m.details.push_back({"File:", scopes_[size_t(scope)].fileName});
  DeliverNetlistMessage(std::move(m));
}

int SymbolTable::Define(const std::string& statement, int scope, long owner, int type, int keyword) {
  int n = MatchDotKeyword(statement.c_str(), keyword);
  // A statement with another keyword is no error: nothing is defined and 0 is returned.
  if (n == 0) return 0;
  const char* p = statement.c_str() + n;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '+') {
    // A plus sign is skipped only as a continuation mark right after a line end. Anywhere else it
    // stops the scan and is then reported as an illegal identifier.
    if (*p == '+' && p[-1] != '\n') break;
    ++p;
  }
  std::string tolerance;
  bool hasTolerance = false;
  // An optional tolerance stands before the name, as in ".DEFINE {LOT=5%} R1 10K". It is stored as
  // text here and read by ApplyTolerances.
  if (*p == '{') {
    const char* e = std::strchr(p, '}');
    if (!e) {
      ReportDefineError(10890, "Missing '}' in define.", scope, statement);
      return 15055;
    }
    tolerance.assign(p + 1, e);
    hasTolerance = true;
    p = e + 1;
    while (*p == ' ' || *p == '\t') ++p;
  }
  if (!IsSymbolNameStart(*p)) {
    if (*p) ReportDefineError(19893, "Illegal identifier in .define or .param statement.", scope, statement);
    else ReportDefineError(10882, "Missing identifier in define.", scope, statement);
    return 15055;
  }
  const char* s = p;
  while (IsSymbolNameChar(*p)) ++p;
  std::string name = AsciiUpperString(std::string(s, p));
  std::string args;
  bool hasArgs = false;
  // Only a parenthesis directly after the name opens an argument list. In "A (B)" the blank ends
  // the name, and "(B)" becomes the value.
  if (*p == '(') {
    int depth = 0;
    const char* q = p;
    for (; *q; ++q) {
      if (*q == '(') ++depth;
      if (*q == ')' && --depth == 0) break;
    }
    if (!*q) {
      ReportDefineError(11900, "Expecting ')'.", scope, statement);
      return 15055;
    }
    args.assign(p + 1, q);
    hasArgs = true;
    p = q + 1;
  }
  while (*p == ' ' || *p == '\t') ++p;
  std::string value = AsciiUpperString(p);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n'))
    value.pop_back();
  // A .FUNC body may be written in braces: {expr} is the expression itself.
  if (keyword == kDotFunc && value.size() >= 2 && value.front() == '{' && value.back() == '}')
    value = value.substr(1, value.size() - 2);
  // The mark has three effects: AddSymbol moves a circuit-level definition to scope 0, LookupIn
  // finds the symbol only inside braces, and a function call is replaced by a parenthesised body.
  int assignment = MatchDotKeyword(statement.c_str(), kDotParam) && !MatchDotKeyword(statement.c_str(), kDotDefine) ? 1 : 0;
  int r = AddSymbol(name, hasArgs ? &args : nullptr, value, scope, owner, type, assignment,
                    hasTolerance ? &tolerance : nullptr);
  if (r) {
    // AddSymbol reported already.
    return 15055;
  }
  return 0;
}

// Stores one symbol, or reports and stores nothing: the entry is appended only after the last
// check. A null `arguments` means a plain symbol, while an empty string means a function without
// arguments.
int SymbolTable::AddSymbol(const std::string& nameIn, const std::string* arguments, const std::string& value,
                           int scope, long owner, int type, int assignment, const std::string* tolerance) {
  std::string name = AsciiUpperString(nameIn);
  bool parameterLike = type == 4 || type == 5;
  int storeScope = scope;
  bool globalMark = false;
  // The entry is kept in scope 0 but marked, so that its qualified name and the file named in
  // messages are still those of the circuit.
  if (assignment && scope == 1) {
    storeScope = 0;
    globalMark = true;
  }
  // Scopes 0 and 1 are made in any case, even for a symbol of scope 0.
  PushScope(storeScope > 1 ? storeScope : 1);
  auto checkName = [&](const std::string& n) -> int {
    if (IsReservedSymbolName(n) && n != "PI") {
      ReportDefineError(10889, FormatNetlistMessage(10889, n.c_str()), scope, name + " " + value);
      return 15055;
    }
    for (size_t i = 0; i < n.size(); ++i)
      if (!IsSymbolNameChar(n[i])) {
        const std::string bad = n.substr(i, CharacterEnd(n, i) - i);
        ReportDefineError(10886, FormatNetlistMessage(10886, bad.c_str()), scope, name + " " + value);
        return 15055;
      }
    return 0;
  };
  // Types 4 and 5 skip the name check when they aren't assignments, and the duplicate check below
  // when they are.
  if (!(parameterLike && !assignment) && checkName(name)) return 15055;
  // Without this check a second entry would sit behind the first, and Find returns the first
  // match.
  if (!(parameterLike && assignment) && Find(storeScope, name) >= 0) {
    ReportDefineError(10885, FormatNetlistMessage(10885, name.c_str()), scope, name + " " + value);
    return 15055;
  }
  SymbolEntry e;
  e.name = name;
  e.qualifiedName = QualifyName(*this, name, globalMark ? 1 : storeScope);
  e.value = value;
  // A symbol the run steps is defined with the step's present value; a
  // function keeps its body.
  RunValues& run = GetRunValues();
  // The provider is keyed by the qualified name, so that name has to be set before. It may
  // overwrite the value, while valueAsWritten keeps the statement's own text.
  if (run.provider && !arguments && owner_) run.provider(e.qualifiedName, &e.value, run.context);
  for (char& c : e.value)
    if (c == '\r' || c == '\n') c = ' ';
  e.valueAsWritten = value;
  if (arguments) {
    e.argumentNames = SplitMacroArguments(*arguments);
    for (auto& a : e.argumentNames) a = AsciiUpperString(a);
    // "F( )" splits into one empty name, which means no arguments.
    if (e.argumentNames.size() == 1 && e.argumentNames[0].empty()) e.argumentNames.clear();
    e.argumentCount = int(e.argumentNames.size());
    e.emptyArgumentList = e.argumentCount == 0;
    for (const auto& a : e.argumentNames)
      if (checkName(a)) return 15055;
    e.callForm = name + "(" + *arguments + ")";
  } else {
    e.callForm = name;
  }
  e.scope = storeScope;
  e.globalMark = globalMark;
  e.owner = owner;
  e.type = type;
  e.assignment = assignment;
  e.parameterMark = type == 4 || type == 0;
  if (tolerance) e.toleranceText = *tolerance;
  symbols_[size_t(storeScope)].push_back(std::move(e));
  // Has to follow each stored entry: at zero, ExpandText returns text without braces unread.
  ++symbolCount_;
  return 0;
}

// Defines a plain symbol in the circuit scope that is visible outside braces too, since it is no
// assignment. The formatted value has to fit the 1000-byte buffer with its terminator.
int SymbolTable::DefineFormatted(const char* name, const char* format, ...) {
  char value[1000];
  va_list args;
  va_start(args, format);
  FormatCV(value, sizeof value, format, args);
  va_end(args);
  return AddSymbol(name, nullptr, AsciiUpperString(value), 1, 0, -1, 0, nullptr);
}

// Acts on symbols defined from now on; those already stored keep their values. Only the context
// pointer is kept, so what it points to must live until the provider is replaced. A null provider
// turns this off.
void SetRunSymbolValues(RunSymbolValueFn provider, void* context) {
  GetRunValues() = RunValues{provider, context};
}

// Compares case exactly, which works because stored names and the text being expanded are both
// upper case.
const SymbolEntry* SymbolTable::LookupIn(int scope, std::string_view name, bool insideBraces) const {
  for (const SymbolEntry& e : Entries(scope)) {
    if (e.name.size() != name.size() || e.name != name) continue;
    // Assignments are passed over outside braces, and everywhere while exportFlag is set, so an
    // export keeps their names in the text. The search goes on, as a later entry of the same name
    // may be visible.
    if (e.assignment && (!insideBraces || exportFlag)) continue;
    return &e;
  }
  return nullptr;
}

// The nearest definition wins: the scope itself, then the globals, then for some instances the
// parent.
const SymbolEntry* SymbolTable::Lookup(int scope, std::string_view name, bool insideBraces) const {
  if (const SymbolEntry* e = LookupIn(scope, name, insideBraces)) return e;
  if (scope > 1 && scope < int(scopes_.size())) {
    for (const std::string& p : scopes_[size_t(scope)].callParams)
      if (p == name) return nullptr;  // a formal of the call hides the globals
  }
  if (scope != 0)
    if (const SymbolEntry* e = LookupIn(0, name, insideBraces)) return e;
  // Reached by an instance whose parent is a schematic from the same file. Only the parent's own
  // list is searched, not the parent's parent.
  if (scope > 1 && scope < int(scopes_.size())) {
    const ScopeRecord& s = scopes_[size_t(scope)];
    int parent = s.parentScope;
    if (s.kind == 49 && parent >= 0 && parent < int(scopes_.size()) &&
        scopes_[size_t(parent)].kind == 22 && scopes_[size_t(parent)].fileName == s.fileName)
      return LookupIn(parent, name, insideBraces);
  }
  return nullptr;
}

void SymbolTable::ReportExpansionError(int id, const std::string& text, const SymbolEntry* symbol,
                                       int scope, std::string_view expanding) {
  NetlistMessage m;
  m.id = id;
  m.text = text;
  m.scope = scope;
  auto scopeFile = [&](int s) -> std::string {
    if (s >= 0 && s < int(scopes_.size())) return scopes_[size_t(s)].fileName;
    return {};
  };
  if (symbol) m.details.push_back({"Define:", symbol->callForm});
  // A top-level .PARAM or .FUNC is kept in scope 0 for every instance to see,
  // but it is written in the circuit.
  const int home = symbol && symbol->globalMark ? 1 : symbol ? symbol->scope : scope;
  // When the symbol comes from another scope, the message names both files: where it is defined
  // and where it is used.
  if (symbol && home != scope) {
    m.details.push_back({"Taken From:", scopeFile(home)});
    m.details.push_back({"Expanding:", std::string(expanding)});
    m.details.push_back({"Used in File:", scopeFile(scope)});
  } else {
    m.details.push_back({"File:", scopeFile(scope)});
    m.details.push_back({"Expanding:", std::string(expanding)});
  }
  DeliverNetlistMessage(std::move(m));
}

// Replaces names inside `out` from left to right until none is left: with A as 2*B and B as 3,
// "{A+1}" becomes "{2*B+1}" and then "{2*3+1}". After a failure `out` holds half-expanded text, so
// callers that keep a value expand into a separate string.
int SymbolTable::ExpandText(std::string& out, int scope, std::string_view text, bool insideBraces) {
  out = AsciiUpperString(std::string(text));
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  // Braces rule the shortcut out even with an empty table, because the first name inside them may
  // load the global definitions.
  if (SymbolCount() == 0 && out.find('{') == std::string::npos) return 0;
  const std::string original = out;
  int depth = 0;
  int substitutions = 0;
  size_t i = 0;
  while (i < out.size()) {
    char c = out[i];
    if (c == '{') { ++depth; ++i; continue; }
    if (c == '}') { --depth; ++i; continue; }
    bool boundary = i == 0 || !IsSymbolNameChar(out[i - 1]);
    if (!IsSymbolNameStart(c) || !boundary) { ++i; continue; }
    size_t j = i;
    while (j < out.size() && IsSymbolNameChar(out[j])) ++j;
    std::string name = out.substr(i, j - i);
    // With bracesOnly set, names outside braces stay as they are unless the caller says that the
    // whole text counts as inside.
    bool active = !bracesOnly || depth > 0 || insideBraces;
    size_t k = j;
    while (k < out.size() && out[k] == ' ') ++k;
    bool operatorName = TakesNameGroup(name);
    if (name.size() < 15 && active && k < out.size() && out[k] == '(' && operatorName) {
      int d = 0;
      size_t m = k;
      for (; m < out.size(); ++m) {
        if (out[m] == '(') ++d;
        if (out[m] == ')' && --d == 0) break;
      }
      // An unclosed group ends the scan; the rest of the text stays as it is.
      i = m < out.size() ? m + 1 : out.size();
      continue;
    }
    if (!active) { i = j; continue; }
    bool braces = insideBraces || depth > 0;
    if (braces && !noGlobalLoad && loadGlobalDefinitions && !scopes_.empty() && !scopes_[0].definitionsLoaded) {
      // Set before loading, so that text expanded during the load doesn't start it again.
      scopes_[0].definitionsLoaded = true;
      if (scopes_.size() > 1) scopes_[1].definitionsLoaded = true;
      loadGlobalDefinitions();
    }
    // Looked up after the load, which may add the symbol and may move entries already stored.
    const SymbolEntry* sym = Lookup(scope, name, braces);
    if (!sym) { i = j; continue; }
    const_cast<SymbolEntry*>(sym)->used = true;
    // Catches a symbol whose own value leads back to it, directly or through others. SetValue and
    // PrepareScope set the mark; for other texts it is null and the substitution limit stops the
    // loop.
    if (sym == expandingSymbol_) {
      ReportExpansionError(10883, "'.Define' is recursive.", sym, scope, original);
      return 15055;
    }
    if (++substitutions > kMaxSubstitutions) {
      ReportExpansionError(10881, "'.Define' too complex.", sym, scope, original);
      return 15055;
    }
    std::string replacement;
    size_t end = j;
    if (sym->IsFunction()) {
      if (k >= out.size() || out[k] != '(') {
        ReportExpansionError(10880, FormatNetlistMessage(10880, sym->name.c_str()), sym, scope, original);
        return 15055;
      }
      int d = 0;
      size_t m = k;
      for (; m < out.size(); ++m) {
        if (out[m] == '(') ++d;
        if (out[m] == ')' && --d == 0) break;
      }
      if (m >= out.size()) {
        ReportExpansionError(11900, FormatNetlistMessage(11900, ")"), sym, scope, original);
        return 15055;
      }
      std::vector<std::string> actual = SplitMacroArguments(std::string_view(out).substr(k + 1, m - k - 1));
      // A call written "F( )" gives one empty argument; for a function without arguments that
      // counts as none.
      if (actual.size() == 1 && actual[0].empty() && sym->argumentCount == 0) actual.clear();
      if (int(actual.size()) != sym->argumentCount) {
        ReportExpansionError(10884, "Parameter count mismatch.", sym, scope, original);
        return 15055;
      }
      // Replace whole name tokens equal to a formal by the actual text.
      const std::string& body = sym->value;
      // Scans the body, not the result, so that all formals are replaced at once. For F(A,B) with
      // body A+B, the call F(B,1) gives (B)+(1); replacing one formal after the other would turn
      // the passed B into 1 as well.
      size_t p = 0;
      while (p < body.size()) {
        if (IsSymbolNameStart(body[p]) && (p == 0 || !IsSymbolNameChar(body[p - 1]))) {
          size_t q = p;
          while (q < body.size() && IsSymbolNameChar(body[q])) ++q;
          std::string token = body.substr(p, q - p);
          bool replaced = false;
          for (int a = 0; a < sym->argumentCount; ++a)
            if (sym->argumentNames[size_t(a)] == token) {
              // The parentheses keep an argument whole: 1+2 passed for A in A*2 gives (1+2)*2.
              replacement += "(" + actual[size_t(a)] + ")";
              replaced = true;
              break;
            }
          if (!replaced) replacement += token;
          p = q;
          // Stopping early can't lose text unnoticed: a replacement beyond the limit always fails
          // the length check below.
          if (replacement.size() > kMaxExpandedLength) break;
        } else {
          replacement += body[p++];
        }
      }
      // A .FUNC body is an expression: the call stands for its value, so
      // fa(2,3)*2 multiplies the whole body (a .DEFINE macro stays text).
      if (sym->assignment == 1) replacement = "(" + replacement + ")";
      end = m + 1;
    } else {
      replacement = sym->value;
    }
    // Tests the length the text would have, before the replacement is made.
    if (out.size() - (end - i) + replacement.size() > kMaxExpandedLength) {
      ReportExpansionError(kMsgExpansionTooLong,
                           FormatNetlistMessage(kMsgExpansionTooLong, sym->name.c_str(), int(kMaxExpandedLength)), sym,
                           scope, std::string_view(original).substr(0, 200));
      return 15055;
    }
    out.replace(i, end - i, replacement);
    // Scanning resumes at the inserted text so replacements expand again.
  }
  return 0;
}

// Sets a value as given, or expanded in the symbol's own scope. valueAsWritten is left alone
// either way, which lets SymbolSweep expand from it again for each new value. A scope or index out
// of range throws.
int SymbolTable::SetValue(int scope, int index, const std::string& value, bool expand) {
  SymbolEntry& e = symbols_.at(size_t(scope)).at(size_t(index));
  if (!expand) {
    e.value = value;
    return 0;
  }
  std::string expanded;
  expandingSymbol_ = &e;
  const int r = ExpandText(expanded, scope, value, true);
  // Cleared before the result is tested; a mark left behind after a failure would make later
  // expansions report recursion wrongly.
  expandingSymbol_ = nullptr;
  if (r) return 15055;
  e.value = expanded;
  return 0;
}

// Runs once the scope's symbols are defined. Entries may refer to each other in any order: an
// earlier one that names a later one gets its unexpanded value, which ExpandText then expands in
// turn.
int SymbolTable::PrepareScope(int scope) {
  if (scope < 0 || scope >= int(symbols_.size())) return 0;
  // Comes first, so a percent tolerance sees the value before expansion and needs a plain number
  // there.
  if (ApplyTolerances(scope)) return 15055;
  if (!exportFlag) {
    for (SymbolEntry& e : symbols_[size_t(scope)]) {
      // A function's body still holds its formals; it is expanded at each call.
      if (e.IsFunction()) continue;
      std::string expanded;
      expandingSymbol_ = &e;
      int r = ExpandText(expanded, scope, e.value, true);
      expandingSymbol_ = nullptr;
      if (r) return 15055;
      e.value = expanded;
    }
  }
  return 0;
}

// Turns each tolerance text into numbers. "LOT/2/GAUSS=5%" on a value of 10K gives track 2,
// distribution 1 and a lot of 5 * 0.01 * 10000 = 500.
int SymbolTable::ApplyTolerances(int scope) {
  if (scope < 0 || scope >= int(symbols_.size())) return 0;
  for (SymbolEntry& e : symbols_[size_t(scope)]) {
    if (e.toleranceText.empty()) continue;
    // Rebuilt only for the messages below; nothing parses it again.
    std::string stmt = ".define {" + e.toleranceText + "} " + e.callForm + " " + e.valueAsWritten;
    size_t eq = e.toleranceText.find('=');
    if (eq == std::string::npos) {
      ReportDefineError(11900, FormatNetlistMessage(11900, "="), scope, stmt);
      return 15055;
    }
    std::string key = AsciiUpperString(e.toleranceText.substr(0, eq));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    if (key.compare(0, 3, "LOT") != 0) {
      ReportDefineError(19891, "Missing LOT keyword in .define statement.", scope, stmt);
      return 15055;
    }
    std::string valueText = e.toleranceText.substr(eq + 1);
    while (!valueText.empty() && valueText.back() == ' ') valueText.pop_back();
    bool percent = !valueText.empty() && valueText.back() == '%';
    if (percent) valueText.pop_back();
    bool ok = true;
    double v = ParseSpiceNumber(valueText.c_str(), &ok);
    if (!ok) {
      ReportDefineError(11903, FormatNetlistMessage(11903, valueText.c_str()), scope, stmt);
      return 15055;
    }
    // A tolerance without a percent sign is already absolute and needs no numeric nominal value.
    if (percent) {
      bool nominalOk = true;
      double nominal = ParseSpiceNumber(e.value.c_str(), &nominalOk);
      if (!nominalOk) {
        ReportDefineError(19892, "Use of LOT='%' requires that the expression is static.", scope, stmt);
        return 15055;
      }
      v = v * 0.01 * nominal;
    }
    e.tolerance.lot = v;
    // Without a slash the track and distribution keep what the entry had. "LOT//GAUSS" sets only
    // the distribution, and an unknown distribution name gives 0.
    size_t slash = key.find('/');
    if (slash != std::string::npos) {
      std::string track = key.substr(slash + 1);
      size_t slash2 = track.find('/');
      std::string dist = slash2 == std::string::npos ? "" : track.substr(slash2 + 1);
      if (slash2 != std::string::npos) track.resize(slash2);
      if (!track.empty()) e.tolerance.lotTrack = uint8_t(std::atoi(track.c_str()));
      e.tolerance.lotDistribution = dist == "GAUSS" ? 1 : dist == "UNIFORM" ? 2 : dist == "WCASE" ? 3 : 0;
    }
  }
  return 0;
}

}  // namespace kv
