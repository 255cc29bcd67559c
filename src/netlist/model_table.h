// The .MODEL statements a circuit can see, their lookup by type, scope and
// name, their resolution into model records, and the writer of .MODEL text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "netlist/model_types.h"

namespace kv {

struct ModelRecord;

class SymbolTable;
class NetlistCircuit;

// Source kinds of a model-table entry.
enum ModelSourceKind { kModelFromSchematicText = 1, kModelFromCircuitText = 2,
                       kModelFromBinaryLibrary = 3, kModelFromTextFile = 4 };

struct ModelTableEntry {
  std::string name;        // upper case
  int row = -1;            // NMOS/PMOS statements are stored under rows 3/16
  int levelRow = -1;       // the BSIM row LEVEL selects for rows 3/16
  std::string parameters;  // text after the type word, outer parentheses and top-level commas blanked
  int scope = 1;
  long owner = 0;          // line of the statement (kinds 2, 4) or schematic text id (kind 1)
  std::string source;      // path of the document or file
  int sourceKind = kModelFromCircuitText;
  std::string akoBase;
  bool inUse = false;
  int akoEntry = -1;
  NetlistModelRecord* akoRecord = nullptr;
  std::vector<uint8_t> given;
  std::string memo;
  int fromInclude = 0;
  std::string statement;   // the statement as read, for messages
  int EffectiveRow() const { return (row == 3 || row == 16) && levelRow >= 0 ? levelRow : row; }
};

class ModelTable {
 public:
  // Entry index of the row, scope and exact name, searching enclosing scopes
  // (scope 1 continues in 0, scope 2+ in its parent scope); -1 when none.
  int Find(int row, int scope, const std::string& name, const SymbolTable* scopes) const;
  void Clear() { entries.clear(); }
  uint8_t WasParamGiven(const NetlistModelRecord* record, int index) const;
  std::vector<ModelTableEntry> entries;
};

// One set-up warning of the numeric output: kind 1 unknown parameter, 2
// parameter given twice (other subsystems add their own kinds).
struct ModelWarning {
  std::string name;
  int entry = -1;
  int kind = 0;
  double value = 0;
  int paramIndex = -1;
  double temperature = 0;
};
std::vector<ModelWarning>& ModelWarningList();
// Kind 3: a temperature-adjusted potential of the model went negative at a
// temperature (degrees Celsius); one entry per model.
void AddNegativePotentialWarning(const ModelRecord& model, double celsius);

// The .MODEL text of a set of values: ".MODEL name TYPE (P=v ...)". Mode bit
// 2 breaks lines with "\r\n+ ", bit 4 writes only selected parameters, bit 8
// writes numbers with all their digits (up to 15) instead of six.
std::string FormatModelStatement(int row, int mode, const ModelSlot* values, int count,
                                 const std::string& name, const std::vector<bool>* selection,
                                 char* const* texts, int width = 80);

// The header of a .MODEL statement split: name, optional AKO base, type word
// and the parameter text. Returns 0, or the message id of the fault (11859,
// 11855, 11900 with ")").
struct ModelHeader {
  std::string name, akoBase, typeWord, parameters;
  int row = -1, levelRow = -1;
};
int SplitModelHeader(const std::string& statementUpper, ModelHeader& header, bool skipComments);

// A parameter value: a number with scale suffixes, else (braces removed) a
// constant expression of the expression language. 0 or the error code.
int EvaluateModelValue(const std::string& text, double* value, int* usesTemperature);

}  // namespace kv
