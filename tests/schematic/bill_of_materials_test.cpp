// The bill of materials' report: parts grouped by kind, value, cost and
// the user's attribute columns, with the fixed column widths of its
// format, checked against a file written out by hand and against the
// report's rules one at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "schematic/bill_of_materials.h"

namespace kv {
namespace {

class BillOfMaterials : public ::testing::Test {
 protected:
  ComponentDef* Def(int kind) {
    for (auto& d : defs_)
      if (d->Kind == kind) return d.get();
    defs_.push_back(std::make_unique<ComponentDef>());
    defs_.back()->Kind = kind;
    return defs_.back().get();
  }
  // A part of a kind with its attributes (PART first).
  void Add(int kind, std::vector<std::pair<std::string, std::string>> attrs) {
    auto item = std::make_unique<SchematicItem>();
    item->def = Def(kind);
    for (const auto& [name, value] : attrs) item->SetAttr(name, value);
    items_.push_back(std::move(item));
  }
  std::string Report(const BomOptions& options = {}) {
    std::vector<BomPart> parts;
    for (auto& item : items_) parts.push_back({item.get(), item->AttrText(kAttrPart)});
    return BillOfMaterialsText(parts, options, "ten.cir", "ACME", "Ann", "");
  }
  static std::string Line(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
  }
  std::vector<std::unique_ptr<ComponentDef>> defs_;
  std::vector<std::unique_ptr<SchematicItem>> items_;
};

// Ten resistors of two values, listed in drawing order: one row per value
// with quantity, power and cost, against the report written by hand.
TEST_F(BillOfMaterials, TenResistorsOfTwoValuesMatchTheGoldenReport) {
  const char* values[] = {"1k", "2.2k", "1k", "1k", "2.2k", "1k", "1k", "2.2k", "1k", "2.2k"};
  for (int i = 0; i < 10; ++i)
    Add(kKindResistor, {{"PART", "R" + std::to_string(i + 1)},
                        {"VALUE", values[i]},
                        {"COST", std::string(values[i]) == "1k" ? "0.05" : "0.1"},
                        {"POWER", "0.25"}});
  Add(kKindGround, {});  // never listed
  std::ifstream in(std::string(KV_TEST_DATA) + "/ten_resistors.bom", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string expected;
  for (char c : golden)
    if (c != '\r') expected += c;
  EXPECT_EQ(Report(), expected);
}

// The rules one by one, each on a small circuit.
TEST_F(BillOfMaterials, GroupsColumnsAndLineBreaks) {
  // Eleven equal parts: the eleventh goes on a new line, indented to the
  // parts column (6 + 16 + 16 + 4 x 11 = 82 with every column on).
  for (int i = 1; i <= 11; ++i) Add(kKindResistor, {{"PART", "R" + std::to_string(i)}, {"VALUE", "10k"}});
  const std::string eleven = Report();
  EXPECT_NE(eleven.find("R1,R2,R3,R4,R5,R6,R7,R8,R9,R10,\n" + std::string(82, ' ') + "R11\n"), std::string::npos)
      << eleven;
  EXPECT_NE(Line(eleven, 4).find("        11 "), std::string::npos);
  items_.clear();

  // Equal values but different costs are two rows; a cost written as an
  // expression counts, one that is neither counts 0.
  Add(kKindResistor, {{"PART", "R1"}, {"VALUE", "1k"}, {"COST", "0.1"}});
  Add(kKindResistor, {{"PART", "R2"}, {"VALUE", "1K"}, {"COST", "{2*0.1}"}});
  Add(kKindResistor, {{"PART", "R3"}, {"VALUE", "1k"}, {"COST", "0.1"}});
  Add(kKindResistor, {{"PART", "R4"}, {"VALUE", "1k"}, {"COST", "cheap"}});
  const std::string costs = Report();
  EXPECT_NE(Line(costs, 4).find("R1,R3"), std::string::npos) << costs;
  EXPECT_NE(Line(costs, 5).find("    0.2000     0.2000 R2"), std::string::npos) << costs;
  EXPECT_NE(Line(costs, 6).find("    0.0000     0.0000 R4"), std::string::npos) << costs;
  items_.clear();

  // A user's attribute as a column: parts that differ only there are two
  // rows; the column is as wide as its widest text (at most 30).
  Add(kKindCapacitor, {{"PART", "C1"}, {"VALUE", "1u"}, {"TOL", "5%"}});
  Add(kKindCapacitor, {{"PART", "C2"}, {"VALUE", "1u"}, {"TOL", "10% ceramic"}});
  Add(kKindCapacitor, {{"PART", "C3"}, {"VALUE", "1u"}, {"TOL", std::string(40, 'x')}});
  BomOptions withTol;
  withTol.extra[0] = "TOL";
  const std::string tol = Report(withTol);
  EXPECT_NE(Line(tol, 3).find(std::string(27, ' ') + "TOL Parts"), std::string::npos) << tol;
  EXPECT_NE(Line(tol, 4).find(std::string(28, ' ') + "5% C1"), std::string::npos) << tol;
  EXPECT_NE(Line(tol, 6).find(std::string(30, 'x') + " C3"), std::string::npos) << tol;
  items_.clear();

  // Grounds, jumpers, ties and blanks never show; a macro shows its file.
  Add(kKindGround, {});
  Add(kKindJumper, {});
  Add(kKindTie, {{"PART", "T1"}});
  Add(kKindMacro, {{"PART", "X1"}, {"FILE", "AMP"}});
  const std::string macro = Report();
  EXPECT_EQ(Line(macro, 4).substr(0, 38), "    1           Macro             AMP ");
  EXPECT_EQ(Line(macro, 5), "");
  EXPECT_NE(Line(macro, 6).find("Total"), std::string::npos);

  // Every column off but Parts: item numbers and names, and "Total " alone.
  BomOptions partsOnly;
  partsOnly.columns.fill(false);
  partsOnly.columns[kBomParts] = true;
  const std::string names = Report(partsOnly);
  EXPECT_EQ(Line(names, 3), " Item Parts ");
  EXPECT_EQ(Line(names, 4), "    1 X1");
  EXPECT_EQ(names.substr(names.rfind("\nTotal")), "\nTotal \n");
}

}  // namespace
}  // namespace kv
