/*
 * Collects .MODEL statements into a table and turns table entries into parameter records, then can
 * write values back as .MODEL text. A statement is split into a header and parameter text and
 * stored by AddModelStatement. A later lookup by type, scope and name gives an entry index, which
 * ResolveModels uses to build or reuse a record, filling it from defaults, then an AKO base, then
 * the statement's own parameters. Entries are passed around by index because loading a library
 * model can grow the table and move them. Faults in a statement are delivered as messages and
 * reported to callers as 15055, a null record or -1, while unknown or repeated parameters only add
 * to a shared warning list.
 */
#include "netlist/model_table.h"
#include "core/text_helpers.h"

#include "core/numbers.h"
#include "circuit/component_kind_table.h"
#include "expr/predefined_names.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/model_record.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/netlist_text.h"
#include "netlist/parameter_limits.h"
#include "netlist/spice_text.h"
#include "netlist/symbol_table.h"

namespace kv {

namespace {

// Entries keep rows 3 and 16 whatever their LEVEL, so a search that starts from an effective row
// such as 37 has to be folded back to 16 before it can match.
int StoredRow(int row) {
  if (row == 32 || row == 34 || row == 36) return 3;
  if (row == 33 || row == 35 || row == 37) return 16;
  return row;
}

bool IsNameChar(char c) { return IsSymbolNameChar(c) || c == '-' || c == '+' || c == '/'; }

}  // namespace

// Tries the whole text as a number, then the text without its outer braces, and only then the
// expression evaluator, so "{10}" gives 10 without an evaluation. When the expression fails, the
// value is set to 0 and the error code returned. The temperature flag stays 0 for plain numbers.
int EvaluateModelValue(const std::string& text, double* value, int* usesTemperature) {
  if (usesTemperature) *usesTemperature = 0;
  bool ok = true;
  double v = ParseSpiceNumber(text.c_str(), &ok);
  if (ok) {
    *value = v;
    return 0;
  }
  std::string t = text;
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
  v = ParseSpiceNumber(t.c_str(), &ok);
  if (ok) {
    *value = v;
    return 0;
  }
  // An expression: the expression language evaluates it (value context).
  int uses = 0;
  int code = EvaluateValueEx(t.c_str(), value, &uses);
  if (usesTemperature) *usesTemperature = uses;
  if (code) *value = 0;
  return code;
}

std::vector<ModelWarning>& ModelWarningList() {
  static std::vector<ModelWarning> list;
  return list;
}

// The list is searched by model name first, so the temperature kept is the one from the first call
// for that model; later calls change nothing.
void AddNegativePotentialWarning(const ModelRecord& model, double celsius) {
  auto& list = ModelWarningList();
  for (const ModelWarning& w : list)
    if (w.kind == 3 && w.name == model.name) return;
  ModelWarning w;
  w.name = model.name;
  w.kind = 3;
  w.temperature = celsius;
  list.push_back(w);
}

// Searches the innermost scope completely before moving outward, so a local model hides one of the
// same name further out. With scope 5 inside 2 inside 1, the order is 5, 2, 1, 0.
int ModelTable::Find(int row, int scope, const std::string& name, const SymbolTable* scopes) const {
  int stored = StoredRow(row);
  int guard = 0;
  // The guard ends the walk after 1000 steps should the parent links form a loop; a negative
  // parent scope ends it too.
  while (scope >= 0 && guard++ < 1000) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const ModelTableEntry& e = entries[i];
      if (e.row == stored && e.scope == scope && e.name == name) return int(i);
    }
    if (scope == 0) break;
    // A scope of 2 or more that the symbol table doesn't hold, or a call without a symbol table,
    // continues in scope 1 and then 0.
    if (scope == 1) scope = 0;
    else scope = scopes && scope < scopes->ScopeCount()
                     ? const_cast<SymbolTable*>(scopes)->Scope(scope).parentScope : 1;
  }
  return -1;
}

// Answers 0 for a null record, for a record of pure defaults (its entry is -1), and for an index
// outside the marks. Values taken from an AKO base are not marked as given; only parameters
// written in the statement itself are.
uint8_t ModelTable::WasParamGiven(const NetlistModelRecord* record, int index) const {
  if (!record || record->entry < 0 || record->entry >= int(entries.size())) return 0;
  const auto& given = entries[size_t(record->entry)].given;
  if (index < 0 || index >= int(given.size())) return 0;
  return given[size_t(index)];
}

// Expects upper-case text, since AKO and LEVEL are compared letter for letter. ".MODEL Q1 AKO:
// QBASE NPN (BF=50)" gives name Q1, base QBASE, type word NPN and parameters " BF=50 ".
int SplitModelHeader(const std::string& s, ModelHeader& h, bool skipComments) {
  int n = MatchDotKeyword(s.c_str(), kDotModel);
  size_t p = size_t(n);
  auto skipBlanks = [&] {
    // A plus sign counts as blank only directly after a line end, where it marks a continuation
    // line; elsewhere it can belong to a name.
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n' ||
                            (s[p] == '+' && p > 0 && s[p - 1] == '\n')))
      ++p;
  };
  skipBlanks();
  size_t a = p;
  while (p < s.size() && IsNameChar(s[p])) ++p;
  h.name = s.substr(a, p - a);
  skipBlanks();
  if (s.compare(p, 3, "AKO") == 0) {
    size_t q = p + 3;
    while (q < s.size() && s[q] == ' ') ++q;
    // Without the colon nothing is consumed, and the word starting with AKO is read as the type
    // word instead.
    if (q < s.size() && s[q] == ':') {
      p = q + 1;
      skipBlanks();
      a = p;
      while (p < s.size() && IsNameChar(s[p])) ++p;
      h.akoBase = s.substr(a, p - a);
      skipBlanks();
    }
  }
  a = p;
  while (p < s.size() && s[p] != ' ' && s[p] != '(' && s[p] != '\t' && s[p] != '\r' && s[p] != '\n') ++p;
  h.typeWord = s.substr(a, p - a);
  if (h.name.empty() || h.typeWord.empty()) return 11859;
  h.row = FindModelType(h.typeWord.c_str());
  if (h.row < 0) return 11855;
  // Parameter text.
  if (skipComments) {
    const char* c = s.c_str() + p;
    SkipBlanksAndComments(&c, true);
    p = size_t(c - s.c_str());
  } else {
    skipBlanks();
  }
  std::string params = s.substr(p);
  // The outer parentheses are optional. When there is an opening one, its partner is found by
  // counting nested pairs, and both are overwritten with blanks so the text keeps its length. An
  // opening one without a partner is fault 11900.
  if (!params.empty() && params[0] == '(') {
    params[0] = ' ';
    int depth = 0;
    bool closed = false;
    for (size_t i = 1; i < params.size(); ++i) {
      if (params[i] == '(') ++depth;
      else if (params[i] == ')') {
        if (depth == 0) {
          params[i] = ' ';
          closed = true;
          break;
        }
        --depth;
      }
    }
    if (!closed) return 11900;
  }
  // Only commas outside brackets separate parameters, so "A=1,B={MAX(2,3)}" becomes "A=1
  // B={MAX(2,3)}" and the function keeps its arguments.
  int depth = 0;
  for (char& c : params) {
    if (c == '(' || c == '{') ++depth;
    else if (c == ')' || c == '}') --depth;
    else if (c == ',' && depth == 0) c = ' ';
  }
  h.parameters = params;
  h.levelRow = -1;
  if (h.row == 3 || h.row == 16) {
    size_t l = params.find("LEVEL");
    if (l != std::string::npos) {
      size_t q = l + 5;
      while (q < params.size() && (params[q] == ' ' || params[q] == '=')) ++q;
      // Rows 3 and 16 have paired level rows: LEVEL=8 gives 36 for row 3 and 37 for row 16. Other
      // levels leave levelRow at -1, and EffectiveRow then stays at the stored row.
      int level = std::atoi(params.c_str() + q);
      int base = h.row == 3 ? 0 : 1;
      if (level == 4) h.levelRow = 32 + base;
      else if (level == 5) h.levelRow = 34 + base;
      else if (level == 8) h.levelRow = 36 + base;
    }
  }
  return 0;
}

// Returns 0 both when the entry is added and when the text is no .MODEL statement at all; 15055
// means a message has already been delivered. Splitting works on an upper-case copy, while the
// entry also keeps the statement as written for later messages.
int NetlistCircuit::AddModelStatement(const std::string& statement, int scope, long owner, int sourceKind,
                                      int fromInclude, const std::string& sourcePath) {
  if (!MatchDotKeyword(statement.c_str(), kDotModel)) return 0;
  std::string upper = AsciiUpperString(statement);
  ModelHeader h;
  int fault = SplitModelHeader(upper, h, sourceKind == kModelFromCircuitText || sourceKind == kModelFromTextFile);
  auto report = [&](int id, const std::string& text) {
    NetlistMessage m;
    m.id = id;
    m.text = text;
    m.scope = scope;
    m.details.push_back({"Text:", statement.substr(0, statement.find('\n'))});
    // The owner is a zero-based line number only for these two source kinds, so a line is shown
    // for them alone.
    if (sourceKind == kModelFromCircuitText || sourceKind == kModelFromTextFile) {
      m.details.push_back({"Line:", std::to_string(owner + 1)});
      m.details.push_back({"File:", sourcePath});
    } else if (!sourcePath.empty()) {
      m.details.push_back({"File:", sourcePath});
    }
    DeliverNetlistMessage(std::move(m));
    return 15055;
  };
  if (fault == 11859) return report(11859, FormatNetlistMessage(11859));
  if (fault == 11855) return report(11855, FormatNetlistMessage(11855, h.typeWord.c_str()));
  if (fault == 11900) return report(11900, FormatNetlistMessage(11900, ")"));
  if (IsPredefinedName(h.name.c_str(), false)) return report(10889, FormatNetlistMessage(10889, h.name.c_str()));
  // Only the same type, scope and name together make a duplicate. The same name in another scope
  // is accepted, and Find then picks the nearest one.
  for (const ModelTableEntry& e : modelTable.entries)
    if (e.row == h.row && e.scope == scope && e.name == h.name)
      return report(10896, FormatNetlistMessage(10896));
  ModelTableEntry e;
  e.name = h.name;
  e.row = h.row;
  e.levelRow = h.levelRow;
  e.parameters = h.parameters;
  e.scope = scope;
  e.owner = owner;
  e.source = sourcePath;
  e.sourceKind = sourceKind;
  e.akoBase = h.akoBase;
  e.fromInclude = fromInclude;
  e.statement = statement;
  modelTable.entries.push_back(std::move(e));
  return 0;
}

// The circuit's own statements win over the libraries. An LPNP model that is found in neither
// place is looked up once more as PNP, again table first. Pass an error pointer to tell a failed
// search from a missing model: without one, a failed LPNP search also goes on to PNP.
int NetlistCircuit::FindOrLoadModel(int row, int scope, const std::string& name, int* error) {
  if (error) *error = 0;
  int i = modelTable.Find(row, scope, name, &symbols);
  if (i >= 0) return i;
  i = SearchLibraries(row, name, 1, error);
  if (i >= 0 || (error && *error)) return i;
  if (row == kModelLPNP) {
    i = modelTable.Find(kModelPNP, scope, name, &symbols);
    if (i >= 0) return i;
    i = SearchLibraries(kModelPNP, name, 1, error);
  }
  return i;
}

// Expands the attribute in the part's scope, trims blanks, and looks the name up by the part
// kind's model type. A missing attribute, a blank name or a kind without a model type ends in the
// same not-found message as an unknown name.
int NetlistCircuit::ExpandAndFindModel(const SpicePart& part, const std::string& attribute) {
  int row;
  if (attribute == "I/O MODEL") {
    row = kModelUIO;
  } else {
    const char* type = KindModelType(FindComponentKindByName(part.kindName));
    row = type ? FindModelType(type) : -1;
  }
  const std::string* value = part.Attribute(attribute);
  std::string name;
  if (value && symbols.ExpandText(name, part.scope, *value, false)) return -1;
  auto trim = [](std::string t) {
    size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  name = trim(name);
  int err = 0;
  int entry = row >= 0 && !name.empty() ? FindOrLoadModel(row, part.scope, name, &err) : -1;
  // A search that failed with an error returns here, so the not-found message isn't added for it.
  if (entry >= 0 || err) return entry;
  int id = row == kModelUIO ? 10852 : 10834;
  NetlistMessage m;
  m.id = id;
  m.text = FormatNetlistMessage(id, name.c_str());
  m.scope = part.scope;
  const std::string* partName = part.Attribute("PART");
  m.details.push_back({"Part:", partName ? QualifyName(symbols, *partName, part.scope) : std::string()});
  m.details.push_back({"Line:", std::to_string(part.line + 1)});
  m.details.push_back({"File:", part.file.empty() ? title : part.file});
  DeliverNetlistMessage(std::move(m));
  return -1;
}

// The per-row lists own the records, so each pointer that ResolveModels handed out is dead after
// this call.
void NetlistCircuit::FreeModelRecords() {
  for (auto& list : modelLists) {
    for (NetlistModelRecord* r : list) {
      r->Free();
      delete r;
    }
    list.clear();
  }
}

void NetlistCircuit::ReportEntryError(int entry, int id, const std::string& text) {
  const ModelTableEntry& e = modelTable.entries[size_t(entry)];
  NetlistMessage m;
  m.id = id;
  m.text = text;
  m.scope = e.scope;
  m.details.push_back({"Text:", e.statement.substr(0, e.statement.find('\n'))});
  if (e.sourceKind == kModelFromCircuitText || e.sourceKind == kModelFromTextFile)
    m.details.push_back({"Line:", std::to_string(e.owner + 1)});
  if (!e.source.empty()) m.details.push_back({"File:", e.source});
  DeliverNetlistMessage(std::move(m));
}

namespace {

// A DEV tolerance varies per device, so devices using such a model can't share one record. A
// tolerance of 0 counts as present and a negative one as absent; a record without a tolerance
// array has none.
bool HasDevTolerance(const NetlistModelRecord* r, int row) {
  if (!r->tolerances) return false;
  for (int i = 0; i < ModelType(row).namedCount; ++i)
    if (r->tolerances[i].dev >= 0 && r->tolerances[i].dev != -1.0) return true;
  return false;
}

}  // namespace

// Row arguments -1, -2, 8 and 31 take the type from the entry, and -2 marks the inner call for an
// AKO base. Other rows, or forceDefault, build a record of plain defaults tied to no entry.
// Returns null on failure, after a message for a bad statement or base.
NetlistModelRecord* NetlistCircuit::ResolveModels(int rowArg, int entry, bool keepTexts, bool forceDefault) {
  bool entryPath = !forceDefault && (rowArg == -1 || rowArg == -2 || rowArg == 8 || rowArg == 31);
  if (entryPath && entry < 0) return nullptr;
  int row;
  if (entryPath) {
    // The marks show which entries the current AKO chain has passed through. Only the outer call
    // clears them; clearing them in the inner -2 call would hide a circular chain.
    if (rowArg != -2)
      for (auto& e : modelTable.entries) e.inUse = false;
    modelTable.entries[size_t(entry)].inUse = true;
    row = modelTable.entries[size_t(entry)].EffectiveRow();
  } else {
    row = rowArg;
    // Even a default record must have the LEVEL's own parameter layout, so an entry given with row
    // 3 or 16 still chooses the effective row.
    if ((row == 3 || row == 16) && entry >= 0) row = modelTable.entries[size_t(entry)].EffectiveRow();
    if (row < 0) return nullptr;
  }
  const ModelTypeInfo& type = ModelType(row);
  bool analog = type.domain == 0;

  NetlistModelRecord* found = nullptr;
  // A record already built for the entry is reused unless a private copy is called for. TRN models
  // skip the search and get a new record, parsed afresh, at each call.
  if (entryPath && row != kModelTRN) {
    for (NetlistModelRecord* r : modelLists[size_t(row)])
      if (r->entry == entry) {
        found = r;
        break;
      }
    if (found) {
      bool privateCopy = analog ? (privateAnalog || HasDevTolerance(found, row)) : privateDigital;
      if (!privateCopy) return found;
    }
  }
  auto* record = new NetlistModelRecord;
  record->kind = row + 100;
  record->entry = entryPath ? entry : -1;
  if (!record->AllocParameters(row)) {
    delete record;
    ReportStatementError(15002, FormatNetlistMessage(15002));
    return nullptr;
  }
  if (keepTexts) record->texts = static_cast<char**>(std::calloc(size_t(type.namedCount) + 1, sizeof(char*)));
  // From here the list owns the record, which is why the failing returns further down don't delete
  // it.
  modelLists[size_t(row)].push_back(record);
  const ModelTableEntry* e = entryPath ? &modelTable.entries[size_t(entry)] : nullptr;
  if (e) record->name = DupModelText(QualifyName(symbols, e->name, e->scope).c_str());

  // A private copy takes over the parsed values without parsing again. It shares the nominal and
  // tolerance arrays with its master by pointer, so a change made through one record shows in the
  // other.
  if (found) {
    record->master = found;
    record->nominal = found->nominal;
    record->tolerances = found->tolerances;
    record->hasTolerances = found->hasTolerances;
    record->CopyParametersFrom(*found, row, 1);
    // Text parameters are owned by each record.
    for (int i = 0; i < type.namedCount; ++i)
      if (type.params[i].kind == kParamText) record->values[i].text = DupModelText(found->values[i].text);
    return record;
  }
  record->nominal = static_cast<double*>(std::calloc(size_t(type.namedCount) + 1, sizeof(double)));
  if (analog) record->tolerances = new ToleranceRecord[size_t(type.namedCount) + 1];
  record->FillDefaults(row, keepTexts ? 1 : 0);
  if (!e) return record;
  // Clearing the marks matters when an entry is parsed again: old marks would make each parameter
  // look as if it had been given twice.
  modelTable.entries[size_t(entry)].given.assign(size_t(type.namedCount), 0);

  // The base is copied in before the statement is parsed, so the statement's own parameters
  // overwrite inherited ones. Only values are copied; the base's tolerances are not.
  if (!e->akoBase.empty()) {
    int err = 0;
    std::string akoBase = e->akoBase;
    int base = FindOrLoadModel(row, e->scope, akoBase, &err);
    e = &modelTable.entries[size_t(entry)];  // a library model may have grown the table
    if (base < 0) {
      ReportEntryError(entry, 11858, FormatNetlistMessage(11858, akoBase.c_str()));
      return nullptr;
    }
    // With A based on B and B based on A, resolving A marks A, then the inner call marks B and
    // finds A already marked. It reports 11857 instead of recursing forever.
    if (modelTable.entries[size_t(base)].inUse) {
      ReportEntryError(entry, 11857, FormatNetlistMessage(11857, modelTable.entries[size_t(entry)].name.c_str()));
      return nullptr;
    }
    NetlistModelRecord* baseRecord = ResolveModels(-2, base, false, false);
    if (!baseRecord) return nullptr;
    e = &modelTable.entries[size_t(entry)];
    int t0 = type.temperatureIndex;
    for (int i = 0; i < type.namedCount; ++i) {
      if (t0 > 0 && i >= t0 && i < t0 + 4) continue;  // temperatures are never inherited
      if (type.params[i].kind == kParamText) {
        std::free(record->values[i].text);
        record->values[i].text = DupModelText(baseRecord->values[i].text);
      } else {
        record->values[i] = baseRecord->values[i];
      }
    }
    modelTable.entries[size_t(entry)].akoEntry = base;
    modelTable.entries[size_t(entry)].akoRecord = baseRecord;
  }
  if (ParseModelStatement(record, keepTexts)) return nullptr;
  // Kept as a separate set, so later changes to the record's values leave the parsed numbers
  // available.
  for (int i = 0; i < type.namedCount; ++i) record->nominal[i] = record->values[i].number;
  return record;
}

// Reads "name=value" pairs from left to right into the record. With keepTexts the values are
// stored as typed, neither expanded nor evaluated, and the closing checks are skipped. Returns 0,
// or 15055 as soon as something fails, with the parameters read so far left in the record.
int NetlistCircuit::ParseModelStatement(NetlistModelRecord* record, bool keepTexts) {
  ModelTableEntry& e = modelTable.entries[size_t(record->entry)];
  int row = record->row;
  const ModelTypeInfo& type = ModelType(row);
  std::string text = e.parameters;
  // The plus sign of a continuation line is blanked along with the line end, otherwise it would be
  // read as a parameter name. "\r\n+ BF=5" becomes four blanks and "BF=5".
  if (modelsRewritten && e.sourceKind != kModelFromSchematicText)
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\r' || text[i] == '\n') {
        text[i] = ' ';
        if (i + 1 < text.size() && text[i + 1] == '+') text[i + 1] = ' ';
      }
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  // A tolerance belongs to the parameter written before it, so the index of the last one
  // recognised is carried from one pass to the next.
  int lastParam = -1;
  bool tempGiven[3] = {false, false, false};
  auto report = [&](int id, const std::string& msg, std::vector<std::pair<std::string, std::string>> extra) {
    NetlistMessage m;
    m.id = id;
    m.text = msg;
    m.scope = e.scope;
    for (auto& x : extra) m.details.push_back(x);
    m.details.push_back({"Text:", e.statement.substr(0, e.statement.find('\n'))});
    if (e.sourceKind == kModelFromCircuitText || e.sourceKind == kModelFromTextFile)
      m.details.push_back({"Line:", std::to_string(e.owner + 1)});
    if (!e.source.empty()) m.details.push_back({"File:", e.source});
    DeliverNetlistMessage(std::move(m));
    return 15055;
  };
  size_t p = 0;
  while (true) {
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size()) break;
    size_t a = p;
    while (p < text.size() && text[p] != ' ' && text[p] != '=') ++p;
    std::string name = text.substr(a, p - a);
    if (name.empty()) return report(11900, FormatNetlistMessage(11900, "<parameter name>"), {});
    // The matching outer parenthesis was blanked earlier, so one that turns up here is surplus. In
    // "BF=50)" the value stops before it and the next pass reads it as a name.
    if (name == ")") return report(11903, FormatNetlistMessage(11903, ")"), {});
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size() || text[p] != '=')
      return report(11900, FormatNetlistMessage(11900, "="), {{"Parameter:", name}});
    ++p;
    while (p < text.size() && text[p] == ' ') ++p;
    size_t vstart = p;
    std::string value;
    if (p < text.size() && text[p] == '"') {
      size_t q = text.find('"', p + 1);
      if (q == std::string::npos) q = text.size() - 1;
      value = keepTexts ? text.substr(p, q - p + 1) : text.substr(p + 1, q - p - 1);
      p = q + 1;
    } else {
      // One token: optional sign, brace and parenthesis groups to the matching bracket.
      if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
      int depth = 0;
      while (p < text.size()) {
        char c = text[p];
        // Blanks inside brackets belong to the value, so "{A + B}*2" is one token. A closing
        // bracket without an opening one ends it.
        if (c == '{' || c == '(') ++depth;
        else if (c == '}' || c == ')') {
          if (depth == 0) break;
          --depth;
        } else if (c == ' ' && depth == 0) break;
        ++p;
      }
      if (p < text.size() && text[p] == '%') ++p;
      value = text.substr(vstart, p - vstart);
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    if (!keepTexts && !value.empty() && text[vstart] != '"') {
      std::string expanded;
      if (symbols.ExpandText(expanded, e.scope, value, false)) return 15055;
      if (expanded != value) {
        // The expansion is put into the text and the pair read again, because it may hold more
        // than a value: "5 DEV=10%" then splits into a value and a tolerance. Nothing has been
        // recorded for the pair yet, so reading it twice doesn't count as giving it twice.
        text.replace(vstart, p - vstart, expanded);
        p = a;  // read the parameter again from its name
        continue;
      }
    }
    // Tolerances.
    std::string upperName = AsciiUpperString(name);
    if (upperName.compare(0, 3, "LOT") == 0 || upperName.compare(0, 3, "DEV") == 0) {
      bool isLot = upperName[0] == 'L';
      // Records of non-analog types have no tolerance array, and LOT or DEV on them is passed over
      // without a message.
      if (!record->tolerances) continue;
      std::string rest = upperName.substr(3);
      std::string track, dist;
      int distribution = 0;
      if (!rest.empty()) {
        if (rest[0] != '/') return report(11903, FormatNetlistMessage(11903, rest.c_str()), {{"Model:", e.name}});
        rest.erase(0, 1);
        // For "DEV/3/GAUSS" the digits give track 3 and the rest gives distribution 1. The track
        // can be left out, as in "LOT/GAUSS". Up to ten digits are taken so that a track that is
        // too long can be shown whole in message 11863.
        size_t k = 0;
        while (k < rest.size() && k < 10 && rest[k] >= '0' && rest[k] <= '9') ++k;
        track = rest.substr(0, k);
        rest.erase(0, k);
        if (!rest.empty()) {
          if (rest[0] == '/') rest.erase(0, 1);
          if (rest == "GAUSS") distribution = 1;
          else if (rest == "UNIFORM") distribution = 2;
          else if (rest == "WCASE") distribution = 3;
          else return report(11903, FormatNetlistMessage(11903, rest.c_str()), {{"Model:", e.name}});
        }
      }
      if (lastParam < 0) return report(11852, FormatNetlistMessage(11852, name.c_str()), {{"Model:", e.name}});
      if (keepTexts) {
        // The tolerance is appended to its parameter's text, giving for example "100 DEV=10%",
        // which FormatModelStatement writes out again after the parameter's name and equals sign.
        std::string t = record->texts[lastParam] ? record->texts[lastParam] : "";
        t += " " + name + "=" + value;
        std::free(record->texts[lastParam]);
        record->texts[lastParam] = DupModelText(t.c_str());
        continue;
      }
      std::string v = value;
      while (!v.empty() && v.back() == ' ') v.pop_back();
      bool percent = !v.empty() && v.back() == '%';
      if (percent) v.pop_back();
      double tol = 0;
      if (EvaluateModelValue(v, &tol, nullptr))
        return report(11861, FormatNetlistMessage(11861, value.c_str(), name.c_str()),
                      {{"Model:", e.name}, {"Parameter:", type.params[lastParam].name},
                       {isLot ? "Lot #:" : "Dev #:", track}});
      // A percentage is stored as an absolute amount of the value just read: 5% on a parameter of
      // 200 gives 5 * 0.01 * 200 = 10. The parameter's number must therefore be set before its
      // tolerance is read.
      if (percent) tol = tol == 0 ? 0 : tol * 0.01 * record->values[lastParam].number;
      if (!track.empty()) {
        int t = std::atoi(track.c_str());
        if (track.size() > 1 || t < 0 || t > 9)
          return report(11863, FormatNetlistMessage(11863, isLot ? "Lot" : "Dev"),
                        {{"Model:", e.name}, {"Parameter:", type.params[lastParam].name},
                         {isLot ? "Lot #:" : "Dev #:", track}});
      }
      ToleranceRecord& tr = record->tolerances[lastParam];
      if (isLot) {
        tr.lot = tol;
        if (!track.empty()) tr.lotTrack = uint8_t(std::atoi(track.c_str()));
        tr.lotDistribution = uint8_t(distribution);
      } else {
        // A percentage of a negative parameter comes out negative, and a negative dev would count
        // as no tolerance in HasDevTolerance.
        tr.dev = std::fabs(tol);
        if (!track.empty()) tr.devTrack = uint8_t(std::atoi(track.c_str()));
        tr.devDistribution = uint8_t(distribution);
      }
      record->hasTolerances = 1;
      continue;
    }
    int index = FindModelParameter(row, name.c_str());
    if (index < 0) {
      // An unknown name is only a warning; its value is dropped and parsing goes on.
      ModelWarningList().push_back({upperName, record->entry, 1, 0, -1, 0});
      continue;
    }
    // A repeated parameter is also only a warning, and the later value replaces the earlier one.
    if (e.given.size() > size_t(index) && e.given[size_t(index)])
      ModelWarningList().push_back({upperName, record->entry, 2, 0, index, 0});
    if (e.given.size() > size_t(index)) e.given[size_t(index)] = 1;
    lastParam = index;
    if (type.temperatureIndex > 0) {
      // Only the three parameters after temperatureIndex exclude one another; the one at the index
      // itself may be combined with any of them.
      int k = index - type.temperatureIndex;
      if (k >= 1 && k <= 3) tempGiven[k - 1] = true;
    }
    if (keepTexts) {
      std::string squeezed;
      for (char c : value)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
      std::free(record->texts[index]);
      record->texts[index] = DupModelText(squeezed.c_str());
      continue;
    }
    const ModelParamDef& def = type.params[index];
    if (def.kind == kParamNumber) {
      if (value.empty())
        return report(11901, FormatNetlistMessage(11901, "<value>", name.c_str()), {{"Parameter:", name}});
      double v = 0;
      if (EvaluateModelValue(value, &v, nullptr))
        return report(11861, FormatNetlistMessage(11861, value.c_str(), name.c_str()), {{"Parameter:", name}});
      record->values[index].number = v;
    } else if (def.kind == kParamState) {
      record->values[index].number = 0;
      record->values[index].state = value.empty() ? 0 : AsciiUpper(value[0]);
    } else {
      std::free(record->values[index].text);
      record->values[index].text = DupModelText(value.c_str());
    }
  }
  // These checks compare parameters with each other, so they wait until the whole statement has
  // been read.
  if (analysisActive && !keepTexts) {
    for (int i = 0; i < type.namedCount; ++i) {
      if (type.params[i].kind == kParamText) continue;
      char msg[1400];
      int id = CheckModelParamText(i, row, record->values[i], 0, false, msg, sizeof msg);
      if (id) return report(id, msg, {});
    }
    if (int(tempGiven[0]) + int(tempGiven[1]) + int(tempGiven[2]) > 1)
      return report(11854, FormatNetlistMessage(11854), {});
    if (row == kModelPUL) {
      double* v = &record->values[0].number;
      (void)v;
      double P[5];
      for (int k = 0; k < 5; ++k) P[k] = record->values[2 + k].number;
      bool ok;
      if (P[1] >= 0 && P[3] >= 0) {
        // Neighbouring times that differ by less than 1e-14 of the larger are treated as equal, so
        // rounding can't upset the order: 1e-6 and a value 1e-21 below it pass. The work is done
        // on a copy, and the record keeps its values.
        for (int k = 1; k < 5; ++k) {
          double big = std::fmax(std::fabs(P[k]), std::fabs(P[k - 1]));
          if (std::fabs(P[k] - P[k - 1]) < 1e-14 * big) P[k] = P[k - 1];
        }
        ok = P[0] <= P[1] && P[1] <= P[2] && P[2] <= P[3] && P[3] <= P[4];
      } else {
        // When P[1] or P[3] is negative, both are left out of the comparison and only the other
        // three must be in order.
        ok = P[0] <= P[2] && P[2] <= P[4];
      }
      if (!ok) return report(11851, FormatNetlistMessage(11851), {});
    }
    if (row == kModelGASFET) {
      int vmax = FindModelParameter(row, "VMAX"), vbi = FindModelParameter(row, "VBI");
      // Written as a negated "less than", so equal values are refused, and so is a NaN on either
      // side.
      if (!(record->values[vmax].number < record->values[vbi].number))
        return report(11856, FormatNetlistMessage(11856), {});
    }
    CheckModelParameters(*this, record->entry, *record);
  }
  return 0;
}

// Writes parameters that differ from their default, carry a typed text or are flagged to be
// written regardless. A typed text takes the place of the formatted value, and an undefined value
// without a text is left out.
std::string FormatModelStatement(int row, int mode, const ModelSlot* values, int count, const std::string& name,
                                 const std::vector<bool>* selection, char* const* texts, int width) {
  const ModelTypeInfo& type = ModelType(row);
  std::string out = ".MODEL " + name + " " + type.typeName + " (";
  int lineLength = int(out.size());
  bool any = false;
  char buffer[128];
  for (int i = 0; i < count && i < type.namedCount; ++i) {
    const ModelParamDef& p = type.params[i];
    bool equal;
    if (p.kind == kParamNumber) equal = values[i].number == p.defaultValue;
    else if (p.kind == kParamState) equal = values[i].state == char(int(p.defaultValue));
    else equal = std::strcmp(values[i].text ? values[i].text : "", p.defaultText) == 0;
    const char* text = texts && texts[i] && texts[i][0] ? texts[i] : nullptr;
    if (!((p.flags & kParamAlwaysWritten) || !equal || text)) continue;
    // With bit 4 set, an index beyond the end of the selection counts as not selected; without a
    // selection the bit has no effect.
    if ((mode & 4) && selection && !(size_t(i) < selection->size() && (*selection)[size_t(i)])) continue;
    bool defined = p.kind == kParamNumber ? values[i].number != kModelUnset
                 : p.kind == kParamState ? values[i].state != 0
                 : values[i].text && values[i].text[0];
    if (!(text || (defined && (p.flags & kParamWritten)))) continue;
    if ((mode & 8) && p.kind == kParamNumber) FormatParamNumber(buffer, values[i].number);
    else FormatModelParamValue(buffer, values, i, row);
    std::string piece = std::string(p.name) + "=";
    if (text) {
      // A typed text that only restates the default says nothing.
      if (!(p.flags & kParamAlwaysWritten) && equal && (EqualsNoCase(text, buffer) || EqualsNoCase(text, "undefined")))
        continue;
      piece += text;
    } else {
      piece += buffer;
    }
    piece += ' ';
    // At a width of 80 with 75 characters used, "BF=100 " makes 82 and moves to a new line, whose
    // length restarts at 7 + 2 = 9, the 2 standing for "+ ". The first parameter stays on the
    // header line however long it is.
    if (lineLength + int(piece.size()) > width && any) {
      if (!out.empty() && out.back() == ' ') out.pop_back();
      out += (mode & 2) ? "\r\n+ " : "\r\n";
      lineLength = int(piece.size()) + 2;
    } else {
      lineLength += int(piece.size());
    }
    out += piece;
    any = true;
  }
  // The blank after the last parameter is turned into the closing parenthesis. With nothing
  // written the result is ".MODEL X NPN ( )", which still has a matched pair.
  if (any && out.back() == ' ') out.back() = ')';
  else out += " )";
  return out;
}

}  // namespace kv
