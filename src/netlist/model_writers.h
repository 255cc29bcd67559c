// Models and subcircuits written back into a circuit's text: the .MODEL
// statement of a model, a library model put into the text page or over the
// circuit's own copy, and Refresh Models, which copies the library models
// and subcircuits a circuit uses into its text (Add) or brings the copies it
// already holds up to date (Update).
#pragma once

#include <string>

namespace kv {

class NetlistCircuit;
class TextPage;
struct CircuitDocument;
struct LibraryModel;

// The .MODEL statement of a model: the circuit's own entry of the row and
// name in scope 1 when it has one (LPNP also takes a PNP entry), else the
// given binary library model, else the row's defaults. continuation breaks
// long statements with "\r\n+ ". source and memo receive the entry's file
// and memo.
std::string WriteModelText(NetlistCircuit& c, int row, const std::string& name,
                           const LibraryModel* libraryModel, bool continuation,
                           std::string* source = nullptr, std::string* memo = nullptr);

// The statement of a model-table entry: as its library holds it, or, for the
// circuit's own, ".MODEL name [AKO:base ]TYPE (parameters)".
std::string ModelEntryText(const NetlistCircuit& c, int entry);

// Adds delta to the line of every model of the circuit's own text whose
// statement lies after the line; the number of models moved.
int ShiftModelLines(NetlistCircuit& c, int afterLine, int delta);

// The line a statement goes before at the end of a text: in SPICE text the
// last line that begins with ".END" (not ".ENDS"), else the last line.
int FindEndLine(const TextPage& page, bool spiceText);

// Writes the library entry's statement over the place of the circuit's own
// entry in the text page (replacing its lines when asked, else before
// them); the models below move with it.
void WriteModelForPart(NetlistCircuit& c, TextPage& page, int entry, int libraryEntry, bool replace);

// Inserts the library model of the row and name before *line of the text
// page, headed by "*** From file <library>" and its memo, and makes it the
// circuit's own entry; *line moves past the inserted lines. 0 when
// inserted, -1 when no library has the model, 15055 after a reported error.
int InsertModelFromFile(NetlistCircuit& c, TextPage& page, int* line, const std::string& name, int row);

struct RefreshModelsChoice {
  bool models = true;       // "Model Statements"
  bool subcircuits = true;  // "Subcircuits "
  bool update = true;       // Update, else Add
};

// Refresh Models on a SPICE text circuit held in `page` (title: its file
// name): the circuit is prepared without a run, every part's models (and
// subcircuit definitions) found in libraries are inserted before caretLine,
// and with Update the circuit's own copies are replaced by the libraries'.
// 0, or 15055 after a reported error.
int RefreshModels(NetlistCircuit& c, TextPage& page, const std::string& title, int caretLine,
                  const RefreshModelsChoice& choice);

// Refresh Models on a schematic: the parts drawn on it (scope 1) are
// visited; library models and definitions go into its text area before
// caretLine, and with Update a model written in one of its texts is
// replaced in that text, one in the text area in place.
int RefreshSchematicModels(NetlistCircuit& c, CircuitDocument& doc, int caretLine,
                           const RefreshModelsChoice& choice);

}  // namespace kv
