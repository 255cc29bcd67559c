// Binary model libraries (".LBR"): ready-made analog models with their
// names, memos and parameter values; the parameter names of every type used
// are written once so files stay readable when parameter tables change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "netlist/model_types.h"

namespace kv {

class NetlistCircuit;
class SpiceSource;

constexpr int32_t kLibraryVersionCurrent = 0x6000B;
constexpr int32_t kLibraryVersion60001 = 0x60001;

struct LibraryModel {
  std::vector<ModelSlot> values;  // shown count slots, the type's parameter order
  int row = 0;
  char memo[42] = {};
  char name[24] = {};
};

// The models of one binary library, as the library window and the model
// search hold them.
class BinaryModelLibrary {
 public:
  // Reads the file; older versions are converted (the old file is kept as
  // the path with its extension replaced by the first free letter A-Z, and
  // the library rewritten in the current version). 0 or an error code; with
  // report set the error is reported.
  int LoadLibrary(const std::string& path, bool report);
  // Writes the current version through a temporary file and a rename.
  int SaveLibrary(const std::string& path);
  void FreeModels() { models.clear(); }
  // A new model of the row with the type's default values, at the end.
  LibraryModel* AddModel(int row);
  void RemoveModel(size_t index);
  LibraryModel* GetModelOfType(int row, int n);
  int CountModelsOfType(int row) const;
  int FindModelIndex(const std::string& name, int row) const;
  void SortModels();

  std::vector<LibraryModel> models;
  int32_t loadedVersion = 0;
  std::string backupPath;  // where a conversion kept the old file
};

// True when the file opens and is version 4, 5, 0x60001 or 0x6000B.
bool ProbeLibraryFile(const std::string& path);

// A model name as the library keeps it: the blanks around it trimmed and
// every character that is not a letter, digit or '_' made '_'
// ("my model-1" is "my_model_1").
std::string MakeIdentifier(const std::string& text);

// The name a model copied as `source` takes in `target` (models of `row`):
// in its own library the source name cut to 18 characters with "_copy"
// after it; a name the target has already takes 1, 2, ... after it while
// the name stays shorter than 23 characters, else "new", "new1", ...
std::string CopyModelName(const BinaryModelLibrary& target, int row, const std::string& source, bool sameLibrary);

// The library as SPICE text: a comment header naming the file (name and
// extension), the company and the user, the date line when `date` is not
// empty, then for every type shown in the library window in row order and
// every named model of it, its memo as a "***" comment and its .MODEL
// statement, the numbers with all their digits.
std::string LibrarySpiceText(const BinaryModelLibrary& library, const std::string& fileName,
                             const std::string& company, const std::string& user, const std::string& date);

// The types a library window shows: the analog rows but the last (LPNP).
bool IsShownLibraryType(int row);

// Appends to a library the analog models of the .MODEL statements of a
// SPICE text that lie outside its .SUBCKT blocks, in the order written,
// each with its parameters' values; a statement that does not read is
// passed over without a message. `source` is the origin the models are
// read with. The number of models added.
int AddSpiceTextModels(BinaryModelLibrary& library, const std::string& text, const std::string& source);

// Reads the statements of a SPICE text and visits each .MODEL statement
// that lies outside its .SUBCKT blocks: the model is entered alone in the
// circuit's model table, `visit` gets its entry, and the model is taken out
// again. A statement that does not read is passed over (its message goes
// where the circuit's messages go). `origin` is the origin the models are
// read with.
void ForEachTopLevelModel(NetlistCircuit& c, SpiceSource& source, const std::string& origin,
                          const std::function<void(int entry)>& visit);

}  // namespace kv
