// Automatic part names from per-letter counters, the counters following
// names already present, token replacement that can swap names, and Rename
// Components numbering by place and rewriting the texts that name parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/component_library.h"
#include "schematic/part_names.h"

namespace kv {
namespace {

class PartNames : public test::LibraryFixture {
 protected:
  SchematicItem* Add(const char* def, int x, int y, const char* name = nullptr) {
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = FindComponentDef(def);
    EXPECT_NE(it->def, nullptr) << def;
    it->x1 = it->x2 = x, it->y1 = it->y2 = y;
    if (name) it->SetAttr(kAttrPart, name);
    return it;
  }
  CircuitDocument doc;
};

TEST_F(PartNames, CountersTable) {
  const struct {
    const char* name;
    std::vector<const char*> present;  // names read with the circuit (resistor, or "Tie:T3")
    std::vector<const char*> placed;
    std::vector<std::string> expected;
  } kCases[] = {
      {"three resistors in a row", {}, {"Resistor", "Resistor", "Resistor"}, {"R1", "R2", "R3"}},
      {"after R7 was read", {"R7", "R2"}, {"Resistor"}, {"R8"}},
      {"kinds without a letter share one counter", {}, {"Switch", "Switch"}, {"Part1", "Part2"}},
      {"letters count apart", {"R4"}, {"Capacitor", "Resistor", "Capacitor"}, {"C1", "R5", "C2"}},
      {"ties repeat the last tie's name", {"Tie:T3"}, {"Tie", "Tie"}, {"T3", "T3"}},
      {"a lower-case name counts nowhere", {"r9"}, {"Resistor"}, {"R1"}},
  };
  for (const auto& c : kCases) {
    doc.items.clear();
    for (std::string p : c.present) {
      const bool tie = p.rfind("Tie:", 0) == 0;
      Add(tie ? "Tie" : "Resistor", 0, 0, tie ? p.substr(4).c_str() : p.c_str());
    }
    PartNameCounters counters;
    counters.Recount(doc);
    std::vector<std::string> got;
    for (const char* def : c.placed) {
      SchematicItem* it = Add(def, 0, 0);
      counters.AddPartAttr(*it);
      got.push_back(it->AttrText(kAttrPart));
      EXPECT_EQ(it->FindAttr(kAttrPart)->flags, kAttrShowValue);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(PartNames, TokenReplacement) {
  const struct {
    std::string text, from, to, expected;
  } kCases[] = {
      {"V(R1)+R10", "R1", "R5", "V(R5)+R10"},
      {"r1*2", "R1", "R5", "R5*2"},
      {"XR1 R1.x", "R1", "Q", "XR1 Q.x"},
      {"R1", "", "Q", "R1"},
  };
  for (const auto& c : kCases) {
    std::string text = c.text;
    ReplaceNameTokens(text, nullptr, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  // With a mask, a series of pairs swaps names.
  std::string text = "V(R1)-V(R2)";
  std::string mask = text;
  ReplaceNameTokens(text, &mask, "R1", "R2");
  ReplaceNameTokens(text, &mask, "R2", "R1");
  EXPECT_EQ(text, "V(R2)-V(R1)");
}

TEST_F(PartNames, RenameComponentsNumbersByPlace) {
  SchematicItem* right = Add("Resistor", 20, 5, "R1");
  SchematicItem* left = Add("Resistor", 5, 5, "R2");
  SchematicItem* below = Add("Capacitor", 1, 9, "C7");
  SchematicItem* ground = Add("Ground", 0, 0, "");
  SchematicItem* source = Add("Battery", 2, 2, "V1");
  source->SetAttr(kAttrValue, "V(R1)-V(R2)+V(R10)");
  doc.textArea = ".define K V(R1)\r\n.tran 1 R1\r\n.param P={V(R2)}\r\n+ +V(R1)\r\n";
  GridText* t = doc.NewGridText();
  t->text = ".IC V(R2)=1";
  PartNameCounters counters;
  RenameComponents(doc, counters);
  EXPECT_EQ(left->AttrText(kAttrPart), "R1");
  EXPECT_EQ(right->AttrText(kAttrPart), "R2");
  EXPECT_EQ(below->AttrText(kAttrPart), "C1");
  EXPECT_EQ(ground->AttrText(kAttrPart), "");
  EXPECT_EQ(source->AttrText(kAttrValue), "V(R2)-V(R1)+V(R10)");
  EXPECT_EQ(doc.textArea, ".define K V(R2)\r\n.tran 1 R1\r\n.param P={V(R1)}\r\n+ +V(R2)\r\n");
  EXPECT_EQ(t->text, ".IC V(R1)=1");
  // The items now lie by row and column: the ground at (0, 0) first.
  EXPECT_EQ(doc.items.front().get(), ground);
  EXPECT_EQ(doc.items.back().get(), below);
}

// Rename Defines: a .DEFINE symbol that a node name also uses gets
// underscores in front until no node name uses it, in the parts' texts (not
// their names) and the naming statements; other symbols stay.
TEST_F(PartNames, RenameDefinesTable) {
  const struct {
    const char* name;
    std::vector<const char*> flags;  // "~text": a node-name text, not a flag
    const char* textArea;
    const char* expectedArea;
    const char* value;  // a resistor's VALUE
    const char* expectedValue;
  } kCases[] = {
      {"a flag of the symbol's name", {"GND2"}, ".define GND2 5\n", ".define _GND2 5\n", "GND2*2", "_GND2*2"},
      {"both names taken", {"GND2", "_GND2"}, ".define GND2 5\n", ".define __GND2 5\n", "{GND2}", "{__GND2}"},
      {"letter case aside", {"gnd2"}, ".DEFINE Gnd2 (1+2)\n.param p=GND2\n", ".DEFINE _Gnd2 (1+2)\n.param p=_Gnd2\n",
       "GND22", "GND22"},
      {"a node-name text", {"~VREF"}, ".define VREF 2.5\n.tran 1n 1u\n", ".define _VREF 2.5\n.tran 1n 1u\n", "VREF",
       "_VREF"},
      {"no node of that name", {"OUT"}, ".define GAIN 5\n", ".define GAIN 5\n", "GAIN", "GAIN"},
      {"a continued statement", {"K"}, ".define K\n+ 3\n.ic V(K)=1\n", ".define _K\n+ 3\n.ic V(_K)=1\n", "K", "_K"},
  };
  for (const auto& c : kCases) {
    doc.items.clear();
    doc.gridTexts.clear();
    for (std::string f : c.flags) {
      GridText* t = doc.NewGridText();
      const bool nodeName = f[0] == '~';
      t->text = nodeName ? f.substr(1) : f;
      if (!nodeName) t->textBits |= kTextIsFlag;
      MarkNodeNameText(*t);
    }
    doc.textArea = c.textArea;
    SchematicItem* r = Add("Resistor", 0, 0, "GND2");
    r->SetAttr(kAttrValue, c.value);
    RenameDefines(doc, ConflictingDefines(doc));
    EXPECT_EQ(doc.textArea, c.expectedArea) << c.name;
    EXPECT_EQ(r->AttrText(kAttrValue), c.expectedValue) << c.name;
    EXPECT_EQ(r->AttrText(kAttrPart), "GND2") << c.name;  // part names are not symbols
    for (size_t i = 0; i < c.flags.size(); ++i) {
      const std::string f = c.flags[i];
      EXPECT_EQ(doc.gridTexts[i]->text, f[0] == '~' ? f.substr(1) : f) << c.name;
    }
  }
  // A grid text holding a .DEFINE statement is renamed like the text area.
  doc.textArea.clear();
  GridText* define = doc.NewGridText();
  define->text = ".define GND2 0";
  const auto renames = ConflictingDefines(doc);  // the flags of the last case: K
  EXPECT_TRUE(renames.empty());
  GridText* flag = doc.NewGridText();
  flag->text = "GND2";
  flag->textBits |= kTextIsFlag;
  RenameDefines(doc, ConflictingDefines(doc));
  EXPECT_EQ(define->text, ".define _GND2 0");
}

}  // namespace
}  // namespace kv
