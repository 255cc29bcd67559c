// The writer behind the SPICE deck export (spice_export.cpp): the deck's
// lines, the netlist names of parts and nodes, the translation of texts for
// the dialect, and the writers of part lines, digital lines and opamp
// subcircuits. Internal to the netlist library.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "netlist/spice_export.h"

namespace kv {

class NetlistCircuit;
struct CircuitDocument;
struct SpicePart;
struct ModelTableEntry;

// One entry of the deck: one or more statements, each ending with a line
// break. Part lines are sorted by name within their scope.
struct NetlistLine {
  std::string text;
  int scope = 0;
  bool letter = false;    // the text begins with a letter
  bool sortable = true;   // not copied text and not a subcircuit header
};

class SpiceDeckWriter {
 public:
  SpiceDeckWriter(NetlistCircuit& c, const CircuitDocument* doc, const std::string& pageText,
                  const SpiceExportOptions& options);
  ~SpiceDeckWriter();

  // Names, the model texts, then the lines of the deck; the file is written
  // with what was built. 0 or the first error.
  int Run(const std::string& fileName, const std::string& title);

  // ---- the deck (spice_export.cpp)
  NetlistLine& Append(int scope, const std::string& text, bool sortable = true);
  int TranslateTextArea();
  int BuildDeck(const std::string& title);
  void SortLines();
  int WriteFile(const std::string& fileName);
  void WriteWrapped(std::string& out, const std::string& text, int width) const;
  void WriteDefines(int scope);
  int WriteModels(int scope);
  std::string ModelParameterText(const ModelTableEntry& entry, const std::string& parameters) const;
  int WriteSubcircuits();
  void WriteGlobals(size_t at);
  int WriteMacroSubcircuit(int scope);
  void WriteTextSubcircuit(int scope);
  void WriteLibrarySubcircuits(std::vector<std::string>& written);
  std::string LibraryFileOf(size_t partIndex) const;  // the file a call left to the target reads, or ""
  void ListLibraries();
  void WritePageSubcircuits();
  std::string SubcircuitCallNodes(int partIndex);
  bool WrittenScope(int scope) const;   // the circuit's or a macro's: its parts are written as lines
  int NewScope() const;                 // a scope number for lines of a block of their own
  int CalleeScope(int partIndex) const; // the scope a call was expanded into, or -1
  int WriteAnalyses();
  void WriteOptions();
  void WriteLibraries();
  void WritePrintPlot(int analysis);

  // ---- names (spice_export_names.cpp)
  std::string NetlistPartName(const std::string& name, int partIndex, int kind, int scope);
  std::string PartSpiceName(int partIndex);
  void AssignSpiceNames();
  std::string NodeName(int entry, int scope);
  std::string NodeNameOfGroup(int group, int scope);
  int NodeNumberOfGroup(int group);
  void NumberGroups();
  std::string MakeInteriorNodeName(const std::string& base, int scope);
  std::string BuildNodeListText(std::vector<std::string> fields, int scope, int flags);
  std::string TranslateStatement(const std::string& text, int scope);
  bool VoltagesOnDeckNodes(const std::string& expression, int scope);
  std::string TranslatePartReferences(const std::string& text, int scope);
  std::string PartValueText(int partIndex);
  std::string TranslatePartValue(int partIndex);
  std::string TranslateNodeNames(const std::string& text, int scope, bool bracket);
  std::string BraceSymbols(const std::string& text, int scope, bool wrap);
  std::string Expand(const std::string& text, int scope);
  bool IsScopePinName(int scope, const std::string& name) const;
  std::vector<std::string> ScopePinNames(int scope) const;

  // ---- part lines (spice_export_parts.cpp)
  int WriteParts(int scope);
  int WritePart(int partIndex);
  std::string PartHead(int partIndex);
  std::string ModelName(int partIndex, bool newline);
  std::string ValueAndIC(int partIndex, bool newline, const std::string& multiplier = std::string());
  std::string SourceSpec(int partIndex);
  void FreqIgnored(std::string& line, int partIndex);
  int CouplingLines(std::string& line, int partIndex);
  void UnsupportedPart(std::string& line, int partIndex);
  std::string SubcktParams(int partIndex, char marker);
  std::string AttributeText(int partIndex, const char* attribute, const char* prefix, const char* fallback,
                            char terminator);
  std::string PinNode(int partIndex, size_t pin);
  // Digital lines (4.166).
  void WriteDigitalPart(std::string& line, int partIndex);
  std::string SupplyNode(int partIndex, const char* attribute, const char* fallback);
  std::string DigitalNodes(int partIndex);
  std::string DigitalModels(int partIndex, bool continuation);
  std::string IoLevel(int partIndex);
  std::string IoLevelAndDelay(int partIndex);
  std::string DigitalExpression(int partIndex, const char* attribute);

  // ---- opamp subcircuits (opamp_subckt.cpp)
  int WriteOpampSubckt(int partIndex, int scope);
  // The model-table entry of an opamp part's model, -1 when none.
  int OpampModelEntry(int partIndex);
  std::vector<double> OpampModelValues(int entry);
  // The subcircuit of the model of an entry, as its opamps call it.
  std::string OpampSubcktName(int entry);

  // The state of one export.
  NetlistCircuit& c;
  const CircuitDocument* doc;
  const std::string& pageText;  // the circuit's own text (a schematic's text area)
  SpiceExportOptions options;
  int dialect;
  std::vector<NetlistLine> lines;
  std::vector<std::string> spiceNames;   // by part index, "" until named
  std::vector<std::string> modelSizes;   // SPICE 2G: L= and W= of MOSFET models, by entry
  std::vector<std::string> sineTexts;    // SIN models' texts before their conversion, by entry
  std::vector<std::string> multipliers;  // SPICE 2G, SPICE3: the R, C or L multiplier of RES, CAP and IND models, by entry
  std::vector<std::string> opampNames;   // the subcircuit of each opamp model, by entry ("" until named)
  std::set<std::string> opampWritten;    // the opamp subcircuits written
  std::vector<std::string> libraries;    // files the target reads for the subcircuits not in the deck
  int interiorCounter = 0;
  std::map<int, int> groupNumber;  // node group -> its number in the deck
  int nextNumber = 1;
  bool powerUsed = false;
  bool written = false;  // the file was written
  int highestScope = 1;

  bool Spice2G() const;
  const SpicePart& Part(int index) const;
};

}  // namespace kv
