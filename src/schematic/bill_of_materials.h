// The bill of materials: the circuit's parts grouped by component kind,
// value, cost and up to three attributes of the user's, each group a row
// with its quantity, power and cost and the names of its parts, in a text
// report (".BOM") that opens in a text window.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kv {

class CCTDraw;
struct CircuitDocument;
struct SchematicItem;

// The report's columns, as switched in its dialog; kept while the program
// runs, not saved.
enum BomColumn : int { kBomType = 0, kBomValue, kBomQuantity, kBomPower, kBomUnitCost, kBomCost, kBomParts,
                       kBomColumnCount };
struct BomOptions {
  std::array<bool, kBomColumnCount> columns{true, true, true, true, true, true, true};
  std::array<std::string, 3> extra;  // user attribute names, "<none>" or empty for none
  bool expand = false;               // macros and subcircuits listed by their parts
};
BomOptions& GetBomOptions();

// One part to list: the part (its kind and attributes) and the name it is
// listed by (its qualified name inside an expanded macro, else PART).
struct BomPart {
  const SchematicItem* item = nullptr;
  std::string name;
};

// The attribute whose text is a part's value in the report.
int BomValueAttribute(const SchematicItem& part);

// The whole report: the header (file, company and user names, the date
// line when not empty), the column heads, one row per group and the total.
std::string BillOfMaterialsText(const std::vector<BomPart>& parts, const BomOptions& options,
                                const std::string& fileName, const std::string& company, const std::string& user,
                                const std::string& dateTime);

// File > Bill of Materials: the dialog, the report written to the file it
// names and shown in a text window. `doc` is the schematic, or null for a
// SPICE text window (its parts are read from its text).
void RunBillOfMaterials(CCTDraw* view, CircuitDocument* doc);

}  // namespace kv
