// Scoped symbols of circuit text (.DEFINE, .PARAM, .FUNC and the parameters
// of subcircuit calls) and the expansion of symbolic text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/heap_string.h"  // KV_PRINTF
#include "netlist/model_types.h"

namespace kv {

// One scope of a circuit: 0 the global include file, 1 the circuit, 2 and up
// the subcircuit and macro instances of a build.
struct ScopeRecord {
  int kind = 49;               // 49 SPICE text, global include, subcircuit; 22 schematic, macro
  std::string fileName;        // file whose text defines the scope
  std::string definitionName;  // subcircuit or macro name
  std::string namePrefix;      // dotted instance path ("'KRVNINC'" for scope 0)
  int parentScope = 1;         // scope of the calling part (scopes 2 and up)
  std::vector<std::string> callParams;  // names declared by the call ("$Param " attributes)
  bool definitionsLoaded = false;
  const void* definingDocument = nullptr;
};

struct SymbolEntry {
  std::string name;
  std::string qualifiedName;
  std::string value;          // replacement text
  int argumentCount = 0;
  bool emptyArgumentList = false;
  std::vector<std::string> argumentNames;
  std::string callForm;       // shown after "Define:" in messages
  int scope = 0;
  bool globalMark = false;
  long owner = 0;             // defining statement line or object id
  int type = -1;              // -1 program or SPICE text, 1 schematic, 0 macro, 2 file, 4 subckt param, 5 .PARAM/.FUNC
  int assignment = 0;         // 1 .PARAM and .FUNC
  bool parameterMark = false;
  bool used = false;
  std::string toleranceText;
  ToleranceRecord tolerance;
  double evaluatedValue = 0;
  std::string valueAsWritten;
  bool IsFunction() const { return argumentCount > 0 || emptyArgumentList; }
};

class SymbolTable {
 public:
  explicit SymbolTable(const void* owner = nullptr) : owner_(owner) {}

  void Clear();
  int ScopeCount() const { return int(scopes_.size()); }
  ScopeRecord& Scope(int index);
  // Grows the scope table to index + 1 records.
  int PushScope(int index);
  // Scope 0 (the global include file) and scope 1 (the circuit).
  void RegisterGlobalInclude(const std::string& includePath, const std::string& circuitTitle,
                             bool schematic);

  int Find(int scope, std::string_view name) const;
  const SymbolEntry* FindEntry(std::string_view name, int scope) const;
  const std::vector<SymbolEntry>& Entries(int scope) const;
  int SymbolCount() const;

  // .DEFINE or .FUNC (keyword is kDotDefine or kDotFunc). 0 when the text is
  // not that statement or on success; 15055 after a reported error.
  int Define(const std::string& statement, int scope, long owner, int type, int keyword);
  int AddSymbol(const std::string& name, const std::string* arguments, const std::string& value,
                int scope, long owner, int type, int assignment, const std::string* tolerance);
  // A definition made by the program: name = the printf-style text (at most
  // 999 characters, numbers in the "C" locale), both upper-cased, in the
  // circuit's scope. 0 or 15055.
  int DefineFormatted(const char* name, const char* format, ...) KV_PRINTF(3, 4);

  // out = the upper-cased text with its symbols expanded. 0 or 15055.
  int ExpandText(std::string& out, int scope, std::string_view text, bool insideBraces);

  // Applies the tolerance texts of a scope and pre-expands its values.
  int PrepareScope(int scope);
  // The tolerance texts of a scope's definitions as their LOT tolerances
  // (the circuit's own scope, whose values are expanded where they are
  // used). 0 or 15055.
  int ApplyTolerances(int scope);
  // Gives a symbol a new value text; with `expand` the text is expanded
  // first, as a preparation expands the values of its scope. 0 or 15055.
  int SetValue(int scope, int index, const std::string& value, bool expand);

  // Where the statement being defined stands, for the messages ("Line:"
  // from 1, "File:"); line -1 when not known.
  int messageLine = -1;
  std::string messageFile;
  std::string messageText;  // the whole statement, when known

  // Reads the definitions of the global include file; run once, on the
  // first expansion inside braces, unless noGlobalLoad is set.
  std::function<void()> loadGlobalDefinitions;
  bool noGlobalLoad = false;

  bool bracesOnly = false;   // names outside {...} are not replaced
  bool exportFlag = false;   // .PARAM symbols are never substituted

 private:
  const SymbolEntry* Lookup(int scope, std::string_view name, bool insideBraces) const;
  const SymbolEntry* LookupIn(int scope, std::string_view name, bool insideBraces) const;
  void ReportExpansionError(int id, const std::string& text, const SymbolEntry* symbol,
                            int scope, std::string_view expanding);
  void ReportDefineError(int id, const std::string& text, int scope, const std::string& statement);

  const void* owner_;
  const SymbolEntry* expandingSymbol_ = nullptr;  // the symbol whose own value is being expanded
  std::vector<std::vector<SymbolEntry>> symbols_;
  int symbolCount_ = 0;
  std::vector<ScopeRecord> scopes_;
};

// While a run is active, the run's own value of a symbol the circuit defines
// (a stepped symbol's present value): a circuit built again during the run
// takes it in place of the value written. The provider answers by the
// symbol's qualified name; null when no run varies symbols.
using RunSymbolValueFn = bool (*)(const std::string& qualifiedName, std::string* value, void* context);
void SetRunSymbolValues(RunSymbolValueFn provider, void* context);

// scope 1 or negative: the name; scope 0: "'KRVNINC'." + name; otherwise the
// scope's prefix, "." and the name; always upper-cased.
std::string QualifyName(const SymbolTable& table, std::string_view name, int scope);

// Splits "a, b(c,d), e" at top-level commas, blanks trimmed.
std::vector<std::string> SplitMacroArguments(std::string_view text);

// True for a character that may be part of a name (letters, digits and the
// name punctuation of SPICE text).
bool IsSymbolNameChar(char c);
bool IsSymbolNameStart(char c);

}  // namespace kv
