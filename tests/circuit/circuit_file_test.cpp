#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_kind_table.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

using CircuitFile = LibraryFixture;

std::string Fixture(const std::string& name) { return std::string(KV_TEST_DATA) + "/" + name; }

// The first line where two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  size_t start = a.rfind('\n', i == 0 ? 0 : i - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return "expected: " + a.substr(start, 60) + "\nactual:   " + b.substr(start, 60);
}

TEST_F(CircuitFile, EverySectionKindRoundTripsByteForByte) {
  std::string original = AsString(ReadBytes(Fixture("every_section.cir")));
  ASSERT_FALSE(original.empty());
  WriteBytes(Path("every.cir"), original);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("every.cir")), 0);
  EXPECT_TRUE(Libraries().messages.empty()) << Libraries().messages[0].text;
  ASSERT_EQ(SaveCircuit(doc, Path("copy.cir")), 0);
  std::string written = AsString(ReadBytes(Path("copy.cir")));
  EXPECT_EQ(written, original) << FirstDifference(original, written);
  // The object model holds what the sections said.
  ASSERT_EQ(doc.items.size(), 6u);
  const SchematicItem& r1 = *doc.items[0];
  EXPECT_EQ(r1.def, FindComponentDef("Resistor"));
  EXPECT_EQ(r1.AttrText(kAttrPart), "R1");
  EXPECT_EQ(r1.AttrText(kAttrValue), "10k,5%");  // the text keeps its comma
  EXPECT_EQ(r1.attributes[1].font.height, -16);
  ASSERT_NE(r1.FindAttrByName("tolerance"), nullptr);
  EXPECT_EQ(r1.FindAttrByName("tolerance")->text, "1%");
  const SchematicItem& c1 = *doc.items[1];
  EXPECT_EQ(c1.orientation, 1);
  EXPECT_EQ(c1.showCurrent, 0);
  EXPECT_EQ(doc.items[3]->kind, kItemWire);
  EXPECT_EQ(doc.items[3]->style.weight, 2);
  EXPECT_EQ(doc.items[4]->styleBits & 0xF00, 0x300);
  EXPECT_EQ(doc.items[4]->style.fillPattern, 4);
  EXPECT_EQ(doc.items[4]->page, 1);
  ASSERT_EQ(doc.gridTexts.size(), 3u);
  EXPECT_TRUE(doc.gridTexts[0]->IsFlag());
  EXPECT_EQ(doc.gridTexts[2]->text, "Two lines\r\nsecond line");
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[1].name, "Second");
  EXPECT_EQ(doc.pages[1].panes[0].scrollY, 8);
  EXPECT_EQ(doc.textArea, ".define R 10k\r\n[Main]\r\n* a text line, not a section");
  EXPECT_EQ(doc.analysis.transient.fields[0], "1u");
  EXPECT_EQ(doc.analysis.dc.sweep1Mode, 0x1000);
  ASSERT_EQ(doc.analysis.rows[0].size(), 2u);
  EXPECT_EQ(doc.analysis.rows[0][1].options, kRowOutput | kRowLinearY);
  EXPECT_EQ(doc.analysis.rows[1][0].chartType, 1);
  EXPECT_EQ(doc.analysis.steps[0][0].flags, kStepOn | kStepComponent | kStepLinear);
  EXPECT_EQ(doc.analysis.steps[2][2].flags, kStepLog | kStepModel);
  EXPECT_EQ(doc.analysis.monteCarlo[1].word, 0x1003u);
  EXPECT_EQ(doc.analysis.tf.inputSource, "V1");
  EXPECT_FALSE(doc.modified);
  // Nothing was imported: the carried definitions equal the library's.
  EXPECT_FALSE(std::filesystem::exists(Path("import.cmp")));
  EXPECT_FALSE(std::filesystem::exists(Path("import.shp")));
}

}  // namespace
}  // namespace kv::test
