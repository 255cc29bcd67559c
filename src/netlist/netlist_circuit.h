// The netlist side of one circuit: what the SPICE reader, the symbol and
// model code keep per circuit view (scopes, symbols, model table and model
// records, library lists, parts read from element lines, analysis limits
// filled by dot commands). The circuit view (CCTDraw) derives from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "circuit/node_names.h"
#include "netlist/model_table.h"
#include "netlist/name_trie.h"
#include "netlist/spice_text.h"
#include "netlist/symbol_table.h"

namespace kv {

class IndexImage;
struct ComponentDef;
struct SchematicItem;

// Sweep method words of the limits.
constexpr int kSweepLinear = 0x1000;
constexpr int kSweepLog = 0x2000;
constexpr int kSweepList = 0x3000;

// Option-word bits of an analysis.
constexpr uint32_t kOptionCalcOperatingPoint = 0x40;
constexpr uint32_t kOptionOperatingPointOnly = 0x80;
// The AC frequency step (0 Auto, else a sweep method word).
constexpr uint32_t kOptionAcStepMethod = 0x3000;

// Text indexes of the limits records.
enum { kTranTimeRange = 0, kTranMaxTimeStep, kTranNumberOfPoints, kTranTemperature };
enum { kAcFrequencyRange = 0, kAcNumberOfPoints, kAcTemperature, kAcMaxChange, kAcNoiseInput, kAcNoiseOutput };
enum { kDcVariable2Range = 0, kDcVariable2Name, kDcVariable1Range, kDcVariable1Name, kDcNumberOfPoints,
       kDcTemperature, kDcMaxChange };

// SPICE dialect words.
constexpr int kDialectSpice2G = 19601;
constexpr int kDialectPSpice = 19602;
constexpr int kDialectSpice3 = 19603;

// A part made from an element line. The schematic object model turns these
// into its items (SchematicItem) through NetlistCircuit::partSink.
struct SpicePart {
  std::string kindName;    // component-kind name: "Resistor", "NPN4", "AND", ...
  int kind = -1;           // its row of the component-kind table, -1 none
  char letter = 0;
  std::vector<int> nodes;  // node-name table index per pin
  std::vector<std::string> pinNames;  // subcircuit calls and own-pin primitives
  std::vector<std::pair<std::string, std::string>> attributes;  // name, value
  int line = 0;            // statement line in its file
  int scope = 1;
  std::string file;
  std::string definitionKey;  // size key of generated digital definitions
  // The component definition the part has, as a part placed on a schematic
  // has one (the circuit's own, a library's, or one made for the text).
  const ComponentDef* definition = nullptr;
  bool switchOn = false;  // a DIGITAL SWITCH's position, from its schematic part

  // Sets the kind by its name (and the row of the kind table with it).
  void SetKind(const std::string& name);
  const std::string* Attribute(const std::string& name) const;
  void SetAttribute(const std::string& name, const std::string& value);
};

// A statement kept as text (.PARAM, .FUNC, .OPTIONS): what a grid text holds.
struct StatementText {
  std::string text;
  int line = 0;
  int scope = 1;
  std::string file;  // the file it was read from
};

// One entry of the initial-condition table built from .IC and .NODESET (the
// engine takes them over as its InitialCondition records).
struct InitialConditionEntry {
  char letter = 'V';   // 'V' node voltage, 'I' inductor current, 'D' digital state
  int kind = 1;        // 1 .IC, 2 .NODESET
  double value = 0;
  int state = 0;
  std::string device;  // inductor part (I)
  int node1 = 0, node2 = 0;
};

struct LibraryListEntry {
  std::string path;
  IndexImage* image = nullptr;
};

class NetlistCircuit {
 public:
  NetlistCircuit();
  virtual ~NetlistCircuit();
  NetlistCircuit(const NetlistCircuit&) = delete;
  NetlistCircuit& operator=(const NetlistCircuit&) = delete;

  // --- reading SPICE text -------------------------------------------------
  // Reads the whole text of a SPICE circuit; 0 or an error code (15055 when
  // reported). title is the window title (the file name of the text).
  int ReadSpiceText(const std::string& text, const std::string& title);
  int DispatchStatement(const std::string& statement);
  int DispatchDotCommand(const std::string& statement);
  // Dispatches one statement of a text read elsewhere (a subcircuit body) at
  // a scope, the way the reader dispatches the statements of its own text.
  int DispatchStatementAt(const SpiceStatement& s, const std::string& file, int scope,
                          const std::string* sourceText = nullptr) {
    statement_ = s;
    statementFile_ = file;
    statementSource_ = sourceText;
    const int saved = currentScope;
    currentScope = scope;
    SplitSpiceFields(s.text, fields_);
    const int r = fields_.empty() ? 0 : DispatchStatement(s.text);
    currentScope = saved;
    return r;
  }

  // --- models (model_table.cpp) --------------------------------------------
  int AddModelStatement(const std::string& statement, int scope, long owner, int sourceKind,
                        int fromInclude, const std::string& sourcePath);
  int FindOrLoadModel(int row, int scope, const std::string& name, int* error);
  NetlistModelRecord* ResolveModel(int row, int entry) { return ResolveModels(row, entry, false, false); }
  NetlistModelRecord* ResolveModels(int row, int entry, bool keepTexts, bool forceDefault);
  int ParseModelStatement(NetlistModelRecord* record, bool keepTexts);
  void FreeModelRecords();
  // The model a part names: its MODEL (or "TIMING MODEL", "I/O MODEL")
  // attribute expanded with the symbols at the part's scope, looked up for
  // the row of the part's kind (UIO for "I/O MODEL"). A miss reports 10834
  // (10852 for I/O models) and gives -1.
  int ExpandAndFindModel(const SpicePart& part, const std::string& attribute);
  // A message about a model-table entry, with its statement, line and file.
  void ReportEntryError(int entry, int id, const std::string& text);

  // --- libraries (model_library.cpp) --------------------------------------------
  int FindLoadedLibrary(const std::string& name, int list, int* index, bool searchAll);
  // Puts the master libraries on list 0 (those not there yet): the
  // program's NOM.LIB, then the user's own (UserMasterLibraryPath) when
  // there is one.
  int AddMasterLibraries();
  void FreeLibraryList(int list);
  // Writes the library's index; the records built are also handed back in
  // `built`, and then an index that cannot be written is only a warning.
  int BuildLibraryIndex(const std::string& libraryPath, IndexImage* built = nullptr);
  // The library search (requests below) over list 0, or over the one
  // library whose list index is passed in *position.
  int SearchLibraries(int row, const std::string& name, int request, int* error,
                      std::string* pathOut = nullptr, long* position = nullptr,
                      std::vector<std::string>* names = nullptr);

  // .IC and .NODESET: mode 1 clears the stored statements, 2 stores one
  // (text, scope), 3 builds the initial-condition table once nodes exist,
  // 4 frees the statements. 0 or 15055 (reported).
  int ProcessInitialConditions(const std::string& text, int mode, int scope);

  // --- symbols --------------------------------------------------------------
  // Scope 0 (the global include file KRVN.INC, the user's own) and
  // scope 1 (the circuit, named by its title), at every preparation.
  void RegisterGlobalInclude();
  // Reads KRVN.INC when it exists: its .DEFINE, .PARAM and .FUNC define
  // symbols of scope 0, its .MODEL, .OPTIONS, .IC, .NODESET and .LIB
  // statements serve the circuit. 0 or 15055 after a reported error.
  int LoadGlobalInclude();
  // The .PARAM and .FUNC statements of the circuit's libraries, processed in
  // the circuit's scope (the symbol table asks on the first expansion
  // inside braces).
  void LoadGlobalDefinitions();
  // A node name of the scope (a global name, IsGlobalNodeName, of any
  // scope): its entry in *node, made when `create` (in `group`, or a new
  // one when -1). A global name found in another group moves the names of
  // `group` into the global name's group.
  int AddNodeName(const std::string& name, int* node, int scope, int group, bool create);
  // The node-name lookups' view of this circuit: its scope prefixes and its
  // name trie.
  NodeNameScopes NodeScopes();
  // Every symbol without arguments evaluated at its scope (0 or 15055).
  int EvaluateSymbolValues();
  // A symbol without arguments by its qualified name, any scope.
  const SymbolEntry* FindSymbolByQualifiedName(const std::string& qualifiedName) const;
  // A part read from SPICE text by its name at a scope (-1: the full scoped name).
  const SpicePart* FindPartByName(const std::string& name, int scope) const;
  // Enters a part's scoped name for the lookups; the first part of a name
  // keeps it (a later one of the same name is a duplicate).
  void EnterPartName(const std::string& scopedName, int partIndex);
  // The label check of part names and node flags (flags below). 0 accepted,
  // 1 rejected (reported with kLabelReport, on the part when one is given).
  int CheckLabel(const std::string& name, int scope, int flags, int partIndex);

  // The parts read from SPICE text as items of the circuit's object model:
  // attributes by name, one node per pin (node-name table index), the
  // definition chosen by definitionOf (the circuit's own or a library's).
  void MakeSchematicItems(std::vector<SchematicItem>& out,
                          const std::function<ComponentDef*(const SpicePart&)>& definitionOf) const;

  // --- component definitions of element lines ------------------------------
  // The first definition of the kind: the circuit's own, else a loaded
  // library's (a ten-entry cache by kind, most recent first), else one made
  // here named "%c%d$" from the SPICE letter and the reading's counter (the
  // first resistor's is "R1$") with the kind's pins.
  const ComponentDef* DefinitionOfKind(int kind, char letter);
  // A definition of the circuit's own for one part (subcircuit calls,
  // digital primitives): the kind, `pins` pins, generated name.
  ComponentDef* MakeSpiceDefinition(int kind, char letter, int pins);
  // Definitions made while text was read; the parts that use them point here.
  std::vector<std::unique_ptr<ComponentDef>> definitions;
  std::array<const ComponentDef*, 10> definitionCache{};

  // --- state ---------------------------------------------------------------
  void ClearRunData();   // frees what a preparation builds (the run arrays)
  // A message about a statement: its line, text and file (by default the
  // statement being read and its file).
  void ReportStatementError(int id, const std::string& text, const SpiceStatement* where = nullptr,
                            const std::string& file = std::string());

  SymbolTable symbols{this};  // a circuit's own table: a run's stepped values reach it
  ModelTable modelTable;
  std::array<std::vector<NetlistModelRecord*>, kModelTypeCount> modelLists;
  std::vector<LibraryListEntry> libraryLists[2];
  std::vector<SpicePart> parts;
  std::vector<NodeNameEntry> nodeNames;  // node: the group a numbering turns into a node
  NameTrie nodeTrie;        // qualified node name -> nodeNames index
  NameTrie partTrie;        // scoped part name -> parts index
  int highestNodeGroup = 0;
  // Nodes the build split where digital pins meet analog ones: (the
  // analog node's entry, the entry of the digital node made for its pins).
  std::vector<std::pair<int, int>> splitNodes;
  std::vector<StatementText> statements;
  std::vector<std::pair<int, std::string>> icStatements;  // (scope, text)
  std::vector<InitialConditionEntry> initialConditions;
  std::vector<std::pair<double, double>> trTable;          // (time, max step)
  bool trSeen = false;

  int currentScope = 1;
  int spiceDialect = kDialectSpice2G;
  std::string title;           // window title / file name of the circuit text
  // The folder of the circuit's file: .INC and .LIB names of its text are
  // looked for there first (empty for an untitled circuit).
  std::string folder;
  bool schematic = false;

  // Analysis limits, option words and curve rows (0 transient, 1 AC, 2 DC)
  // of the circuit's analysis state; the owner may point this at its own.
  CircuitAnalysisState ownAnalysis;
  CircuitAnalysisState* analysis = &ownAnalysis;
  bool temperatureFromTemp[3] = {false, false, false};
  int currentAnalysis = -1;

  // Flags set by the statements.
  bool transistorPolarity = false;
  bool rebuild = false;
  bool tranSeen = false, opSeen = false, useInitialConditions = false;
  bool hasIC = false, hasNodeset = false, loadop = false, skipLLoop = false;
  int printPlotCount = 0;
  std::string sensOutputs[10];
  int definitionCounter = 1;
  bool analysisActive = false;  // range checks run only then
  bool privateAnalog = true, privateDigital = false;
  bool modelsRewritten = false;

  // The reader's include stack: record 0 is the circuit's own text.
  static constexpr int kIncludeLevels = 15;
  std::vector<SpiceSource> includeStack;
  int PushIncludeFile(const std::string& fileName);
  // The folder relative file names of the statement being read start from:
  // the file it was read from, else the circuit's.
  std::string StatementFolder() const { return FolderOf(statementFile_); }
  // The folder of a file the circuit read (the circuit's own for a name
  // without one, as a text circuit's title is).
  std::string FolderOf(const std::string& file) const;
  // An upper-cased name of the statement being read as its text spells it
  // (file names keep their letter case); the name itself when not found.
  std::string AsWritten(const std::string& name) const;
  void PopIncludeFile();
  const SpiceStatement& CurrentStatement() const { return statement_; }

 private:
  friend struct ElementReader;
  friend struct DotCommandReader;
  int ReadStatements();
  std::vector<std::string> fields_;
  SpiceStatement statement_;
  std::string statementFile_;
  const std::string* statementSource_ = nullptr;  // the text the statement was read from
  friend int ProcessSubcircuit(NetlistCircuit& c, int partIndex);
  // Bipolar, MOS and junction FET parts of a scope from `firstPart` on take
  // the polarity of the model they name (the kind the model type serves).
  void ResolveTransistorPolarity(int scope, size_t firstPart);
  void MergeSpiceCurveRows();
  void AddDefaultCurveRows();
  bool FromInclude() const { return includeStack.size() > 1; }
};

// Library search requests. Model (and its repeat 5): the .MODEL of the row
// and name, added to the model table (its entry, or -1). Subckt: its
// position, the path in pathOut, the line in *position. Macro: 0 and the
// .MACRO statement in pathOut. Model names (list and combo): every model
// name of the row into names (for LPNP also the PNP ones), -1. Params:
// every .PARAM and .FUNC processed in the circuit's scope, -1 (error set on
// a fault). Limits: every file of every library through the parameter-limits
// check (CheckLibraryFile), -1. File: 0 when a file record names that path. (Macro gives the
// statement from behind the name: the macro file and its arguments.) The one-library
// forms take the library's list index in *position (the macro form gives
// the position and the library path); the one-library params form takes
// the library in `name` and the scope in *position.
enum LibrarySearch : int {
  kSearchModel = 1, kSearchSubckt = 2, kSearchMacro = 3, kSearchModelNames = 4, kSearchModelAgain = 5,
  kSearchModelInLibrary = 6, kSearchParams = 7, kSearchSubcktInLibrary = 8, kSearchMacroInLibrary = 9,
  kSearchModelNamesCombo = 10, kSearchParamsInLibrary = 11, kSearchLimits = 12, kSearchFile = 13,
};

// CheckLabel flags.
enum LabelCheck : int {
  kLabelDuplicate = 0x02,     // another part of the name in the scope
  kLabelNodeCharacters = 0x08,
  kLabelReport = 0x20,
  kLabelAllowDot = 0x40,
  kLabelPartCharacters = 0x80,
  kLabelAllowPredefined = 0x100,
};

// Ground and the global nodes ("$G_" names, the digital levels $D_HI,
// $D_LO and $D_X): one node of that name in every scope.
bool IsGlobalNodeName(const std::string& name);

// The library folders: the program's one list of folders for model
// libraries and include files (the settings' "ModelLibPath"). The reader
// completes relative library and include names against them (first
// existing match wins), then against the program folder and its "lib".
std::vector<std::string> LibraryFolders();
void SetLibraryFolders(const std::vector<std::string>& folders);

// Where the libraries the master library names hold a subcircuit's .SUBCKT
// line (the name in capitals): the file, the line's offset in it (-1 when
// none holds it) and its line number.
struct SubcktPlace {
  std::string path;
  int offset = -1;
  long line = 0;
};
SubcktPlace FindSubcktInLibraries(const std::string& upperName);

// Completes a library name: flattened, unquoted, trimmed; empty -> "NOM.LIB";
// relative names are looked up in the library folders.
// A relative name is looked for in baseFolder first (the folder of the file
// that names it), then as below.
std::string MakeLibraryFileName(const std::string& name, const std::string& baseFolder = std::string());
// The user's master library: the ".lib" lines the user adds to the master
// library (the Add Part and Import wizards) where the program's NOM.LIB may
// not be changed, an installed program's. It is "NOM.LIB" among the user's
// own library files, and every search reads it right after the program's.
std::string UserMasterLibraryPath();
// The existing file a relative name means in the library folders, then the
// program folder and its "lib" (the first match, letter case ignored); ""
// when none holds it.
std::string FindInLibraryFolders(const std::string& name);

}  // namespace kv
