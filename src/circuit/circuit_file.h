// The circuit file (".CIR" schematics, ".MAC" macro circuits): a key file of
// "[section]" lines and KEY=value lines. One routine per section reads and
// writes it, chosen by the file object's mode; the carried component and
// shape definitions are imported into "import.cmp" and "import.shp".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/key_file.h"

namespace kv {

struct CircuitDocument;
struct PrintPreviewKey;
struct ComponentDef;
struct SchematicItem;
struct SchematicLayout;
struct Shape;
struct OlderRow;

constexpr uint32_t kCircuitVersion = 0x70000;
// The drawing's grid points run from 1 to this in x and y.
constexpr int kSheetSize = 32000;

// Load flags of an open request.
constexpr uint32_t kLoadNoCoordCheck = 0x02;
constexpr uint32_t kLoadNoCoordWarning = 0x04;
constexpr uint32_t kLoadMacro = 0x20;
constexpr uint32_t kLoadSilent = 0x80;
constexpr uint32_t kLoadNoNumbering = 0x100;
constexpr uint32_t kLoadAsGiven = 0x200;   // the path is not searched; kept out of the recent files
constexpr uint32_t kLoadNoRecent = 0x800;  // kept out of the recent files
constexpr uint32_t kLoadHidden = 0x2000;
constexpr uint32_t kLoadSkipPlotSettings = 0x4000;
constexpr uint32_t kLoadNoParamReorder = 0x8000;

// Module-wide values one read passes between its steps (nested reads share
// them, as the reader of a circuit may open macro circuits).
struct CircuitFileState {
  std::string missingComponents;    // "'A', 'B'"
  std::string lastShapelessName;
  bool illegalCoordinates = false;
  int farOptimizerRow = -1;         // an optimizer row beyond those read (a damaged file)
  std::string badPrinterScale;      // a "PrinterScale" no Print Preview sets, as written
  bool attention = false;
  bool screenChanged = false;
  // Asks the password of a protected circuit (the window layer shows its
  // dialog); false when the user cancels. None: no password can be had.
  bool (*askPassword)(const std::string& path, std::string& password) = nullptr;
  // The passwords that opened protected circuits in this session, by path:
  // a hidden load (a macro circuit used by another circuit) takes the one
  // its file was opened with before it asks.
  std::vector<std::pair<std::string, std::string>> knownPasswords;
};
CircuitFileState& CircuitFileGlobals();

// A printer scale read from a file (`written` as it stands there): one the
// Print Preview sets is taken; any other leaves the layout's and is named
// in a warning once the circuit is read.
void TakePrinterScale(SchematicLayout& layout, double scale, const std::string& written);

class CCircuitFile : public CKeyFile {
 public:
  CCircuitFile(CircuitDocument& doc, bool writing, uint32_t version = kCircuitVersion, uint32_t loadFlags = 0);

  // Reading: the header ("[Main]" or an old version line), then every
  // section. 0 or a message id.
  int Read(const std::string& path);
  int ReadSections();
  // Continues the read from a decoded text in memory in place of the file.
  void UseDecodedText(const std::string& text);
  // Asks the password of a protected file and decodes it (0, 13509 for a
  // wrong password or a cancelled question, 15009, or the read error).
  int DecodeProtected(const std::string& path);
  // Writing: the whole file in the layout of the target version; 0 or the
  // stream's error.
  int Write(const std::string& path);

  uint32_t version() const { return version_; }
  int importComponentLibrary = -1;
  int importShapeLibrary = -1;
  bool changedWhileReading = false;
  std::vector<std::pair<std::string, ComponentDef*>> nameMap;
  std::vector<std::string> addedComponents;
  std::vector<std::string> addedShapes;

  // Completes the shapes added to the import shape library: references to
  // shapes it lacks are copied in from the other libraries.
  void CompleteImportedShapes();
  ComponentDef* ImportComponentDef(ComponentDef& carried);
  Shape* ImportShapes(Shape&& packed, const std::string& name);

  // The definition a component name read from the file stands for (the
  // placeholder, noted as missing, when there is none).
  ComponentDef* ResolveComponentName(const std::string& name);
  // A position outside the drawing is moved into it (and noted).
  void CheckPosition(int32_t& x, int32_t& y);
  // An offset in eighths of a grid step (a moved node label, a point of a
  // carried shape) longer than the sheet becomes 0 (and is noted).
  static int CheckedOffset(int eighths);
  uint32_t loadFlags() const { return loadFlags_; }

  // Reading primitives.
  bool NextRawLine(std::string& key, std::string& value);
  bool NextKey(std::string& key, std::string& value);
  // Writing primitives.
  void Section(std::string_view name);
  void Key(std::string_view key, std::string_view value);
  void KeyInt(std::string_view key, long long value);

  int MainSection();
  int CompDefSection();
  int ShapeDefSection();
  int CompSection();
  int AttrSection();
  int WireSection();
  int ObjectSection();
  int GridTextSection();
  int PageSection();
  int TextAreaSection();
  int NodeOffsetsSection();
  int CircuitSection();
  int SchematicSection();
  int PrinterSection();
  // Files before 6.00: the circuit window's colours and fonts, and the
  // window placements, with the analysis plot window's rows among them.
  int FontAndColorSection();
  int WindowPlacementSection();
  int LimitsSection();
  int WaveFormSection();
  int SteppingSection();
  int MonteCarloOptionsSection();
  int DspSection();
  int WatchSection();
  int BreakpointSection();
  int TfSection();
  // The analysis plot window's keys: "Analysis", and "Transient", "AC" or
  // "DC" for one analysis.
  int AnalysisSection();
  int PlotWindowKeys(int analysis);
  int SensSection();
  int OptimizeSection();
  int RawSectionRoutine(int slot, bool follower);

 private:
  int OlderSettingsSection(const char* name, const std::vector<OlderRow>& rows);
  void WriteAttrs(const SchematicItem& item);
  std::string VersionedNumberFormat(const std::string& format) const;
  void WriteObjectStyleKeys(const SchematicItem* item, const struct GridText* text);
  void WriteObjectStyleWords(const SchematicItem& item);
  void WriteObjects();
  void WriteShapeDef(const Shape& shape);
  void WriteCompDef(const ComponentDef& def);
  int OpenImportShapeLibrary();
  int OpenImportComponentLibrary();

  CircuitDocument& doc_;
  bool writing_;
  uint32_t version_;
  uint32_t loadFlags_;
  std::string fileName_;
  SchematicItem* currentItem_ = nullptr;
  int lastRawSlot_ = -1;
  int currentRow_ = 0;
  int currentRowAnalysis_ = 0;
  // Definition text mode (the library generator): "shapedef" and "compdef"
  // sections go straight into these libraries instead of being imported.
  int targetShapeLibrary_ = -1;
  int targetComponentLibrary_ = -1;
  friend int ReadDefinitionText(const std::string&, int, int);
  std::string pendingSection_;  // the section line that ended the last section
  std::string sectionName_;     // name of the section being read
};

// A window's or page's print flag and place on the analysis print sheet as
// a key's value: "On" or "Off" and its four numbers; the key is written
// only when it is set (the flag on or a number not 0).
std::string PreviewKeyText(const PrintPreviewKey& p);
void ParsePreviewKey(PrintPreviewKey& p, const std::string& text);
bool PreviewKeySet(const PrintPreviewKey& p);

// Reads the file into the document and runs the steps after a read (messages
// for unknown components and imported definitions, import libraries saved,
// nodes numbered). 0, 15080 for a silent load with unknown components, or a
// message id (15055 once reported; a silent load returns the code with the
// file named in the pending error). A failed load leaves the document
// unmodified: what it holds is only part of the file.
int LoadCircuitFile(CircuitDocument& doc, const std::string& path, uint32_t loadFlags = 0);

// Whether a file's text is a schematic, as the reader sees it: its first
// line that is neither empty nor a ";" comment is "[Main]" in any case (or
// it is protected, or of the old line format). SPICE decks are often saved
// with the circuit extension and hold text.
bool IsSchematicText(std::string_view text);
// The name of a graphic-object kind (bits 8-11 of its style word) as files
// and the Edit menu show it: "Line", "Ellipse" ...; "" for none.
const char* ObjectKindNameOf(uint16_t code);
// The kind code of a name (0 for none).
uint16_t ObjectKindCode(const std::string& name);
// The code of a line-pattern name ("Solid" 0 .. "DashDotDot" 4); -1 for none.
int LinePatternCode(const std::string& name);
// The name of a line-pattern code ("" outside 0-4).
const char* LinePatternName(int code);
bool HoldsSchematic(const std::string& path);
// Writes the current format to path + "$$TEMP$$", then replaces the file,
// keeping the previous one as path + "_bak". The document is marked
// unmodified only when the whole save succeeded; a failure returns its code
// for the caller to report, with the file named in the pending error.
int WriteCircuitFile(CircuitDocument& doc, const std::string& path, uint32_t target = kCircuitVersion);
int SaveCircuit(CircuitDocument& doc, const std::string& path);
int ReplaceFileKeepingBackup(const std::string& temporary, const std::string& target);

// The zoom a scale is saved with for version 5, which had the steps 2, 1
// and 0.5 where later versions have 8/3, 4/3 and 2/3.
double Version5ZoomStep(double scale);

// The import libraries of the program's writable folder ("import.cmp" and
// the shapes its definitions draw with, "import.shp"): the loaded one, else
// the file registered and read once when it exists. Its index in the table
// of loaded libraries; -1 when there is none or it cannot be read (then it
// is not listed).
int LoadImportComponentLibrary();
int LoadImportShapeLibrary();

// Two definitions differ for the import rule (kind, shape name, Data1/2, pins).
bool ComponentDefsDiffer(const ComponentDef& carried, const ComponentDef& existing);

// Reads every "shapedef" and "compdef" section of a text file into the given
// libraries with the circuit file's own section readers (the library
// generator's sources are written in this syntax). 0 or the error.
int ReadDefinitionText(const std::string& path, int shapeLibrary, int componentLibrary);

}  // namespace kv
