// The SPICE deck export: a circuit prepared as for a run (its subcircuit and
// macro calls expanded into scopes, its models found) is written as a deck
// for another simulator in one of three dialects (SPICE 2G, PSpice, SPICE3):
// parts and nodes get their netlist names, model texts are rewritten for the
// dialect, part lines are sorted within each scope, macros, text subcircuits
// and opamp macro-models become .SUBCKT blocks, then the options, libraries
// and analysis statements; long lines are continued at the WIDTH option.
#pragma once

#include <string>

namespace kv {

class NetlistCircuit;
struct CircuitDocument;

// Analysis mask bits of an export.
enum SpiceExportAnalysis : int {
  kExportTransient = 1, kExportAc = 2, kExportDc = 4, kExportTransferFunction = 8, kExportSensitivity = 16,
};

// The choices of the Translate to SPICE dialog. They live for the program's
// run (never saved) and preset the dialog the next time.
struct SpiceExportOptions {
  int analysisMask = kExportTransient;
  int dialect = 19602;  // kDialectPSpice
  bool expandSubcircuits = true;
  bool report = true;    // a "Parts Count" block
  bool options = true;   // an .OPTIONS line
  // The INI profile's names for the deck's "* company user" line (set by
  // the command, not a choice of the dialog).
  std::string company, user;
};
SpiceExportOptions& SpiceExportChoices();

// The title line's analysis name: "Transient Analysis", "AC Analysis", "DC
// Analysis", "Transfer Function", "Sensitivity Analysis" for a single bit,
// else "Multiple Analysis".
const char* AnalysisNameForMask(int mask);

// Writes the deck of a prepared circuit to fileName; doc is the schematic
// it was built from (its texts and node labels), or null for a text
// circuit; pageText is the circuit's own text (a schematic's text area),
// whose .SUBCKT blocks the deck carries. The deck is written as far as it
// was built even when a step fails, through a temporary that replaces the
// file only once complete; 0 or the error (reported, 15055, or a file error
// with the pending file name). *written (when given) tells whether the
// file was written.
int WriteSpiceDeck(NetlistCircuit& c, const CircuitDocument* doc, const std::string& pageText,
                   const SpiceExportOptions& options, const std::string& fileName, const std::string& title,
                   bool* written = nullptr);

// The whole export of a schematic: prepared without a run (subcircuits
// expanded when asked), written, and the preparation released. 0 or the
// error; a failed preparation has been reported and writes nothing.
int ExportSchematicToSpice(CircuitDocument& doc, const SpiceExportOptions& options, const std::string& fileName,
                           const std::string& title, bool* written = nullptr);

// The same for a SPICE text circuit (its first line the title).
int ExportTextToSpice(const std::string& text, const std::string& textTitle, const SpiceExportOptions& options,
                      const std::string& fileName);

// A value that is a plain number (sign, digits, point, exponent, then only
// suffix letters), or already in braces, needs none.
bool NeedsBraces(const std::string& text);

}  // namespace kv
