// The realisation of a design as a schematic: its stages copied side by
// side from their templates with the computed part values, the sources,
// supplies, labels, texts, model statements and the AC analysis that shows
// the filter's response beside its ideal one.
#pragma once

#include <string>
#include <vector>

namespace kv {

class CFilterDesign;
struct CircuitDocument;
struct PartNameCounters;
struct SchematicItem;

// Where a build goes: the document that receives the filter and, for a
// macro, the test circuit that receives the source and one instance.
struct FilterBuildTarget {
  CircuitDocument* doc = nullptr;
  PartNameCounters* names = nullptr;
  int page = 0;
  int baseHeight = 0;          // y of the first stage (below what a circuit holds)
  bool intoCurrent = false;    // built into a circuit that already holds parts
  bool refresh = false;        // the circuit shown while the designer runs
  CircuitDocument* testDoc = nullptr;  // macro mode: the test circuit
  PartNameCounters* testNames = nullptr;
  int testPage = 0;
  int testBaseHeight = 0;
  std::string macroFile;       // macro mode: the macro circuit's file name
  bool valueFailed = false;    // set when a stage's value had no standard value near it
  bool templateFault = false;  // set when the template file or a template was missing
  bool quietTemplates = false; // such a fault, already told, is not told again
};

// Builds the design into the target; 0, 15055 after a reported failure (a
// template missing from FILTER.BIN, a value no standard value approaches),
// or a message id already reported.
int BuildFilterSchematic(CFilterDesign& design, FilterBuildTarget& target, int stageCount, int order);

// The shown texts of `parts` on a page, each part's lines as one block,
// stand where they are when they cover no other text, symbol, wire or
// label; otherwise at the nearest place beside the part's symbol where
// they cover none.
void SeparatePartTexts(CircuitDocument& doc, int page, const std::vector<SchematicItem*>& parts);

// The .MODEL statement of an opamp model the model libraries hold (and its
// memo); empty when they hold none of that name.
std::string LibraryOpampStatement(const std::string& name, std::string* memo);

// The text of the stage template file's path.
std::string FilterTemplatePath();

}  // namespace kv
