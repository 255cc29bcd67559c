// Edit > Find over a schematic, as a designer uses it: Ctrl+F over the
// drawing, a category clicked, a text typed, Search pressed again and
// again; each hit is shown selected, in the ring order of the categories,
// and the search wraps round.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "schematic/box_commands.h"
#include "schematic/find_dialog.h"
#include "ui/message_dialog.h"

namespace kv::test {
namespace {

constexpr UINT kAll = 5705, kPartName = 5700, kNodeName = 5701, kExact = 5706, kText = 10, kSearch = 1249,
               kClose = 8, kCurrent = 1247;

class SchematicFind : public SchematicDrawing {
 protected:
  void SetUp() override {
    SchematicDrawing::SetUp();
    ResetSchematicFind();
    // R1 (with a note "red"), C1 named CREF, R2, a ground and the text
    // "reset", in this order.
    ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}, {"NOTE", "red"}}},
                             {"Capacitor", 30, 10, {{"PART", "CREF"}, {"VALUE", "1n"}}},
                             {"Resistor", 20, 30, {{"PART", "R2"}, {"VALUE", "2k"}}},
                             {"Ground", 36, 10, {}}},
                            "[Wire]\r\nGrids=26,10,30,10\r\n\r\n[Grid Text]\r\nText=reset\r\nGrid=40,30\r\n\r\n"));
    Key(VK_ESCAPE);
    Click({60, 60});  // the drawing has the keys
  }
  void TearDown() override {
    ResetSchematicFind();
    SchematicDrawing::TearDown();
  }
  // What the schematic shows selected: part names, "text:" and a grid
  // text, "node:" and the highlighted node's number.
  std::string Selected() {
    std::string out;
    for (SchematicItem* p : Items(kItemPart))
      if (p->marks & kMarkSelected) out += p->AttrText(kAttrPart);
    for (auto& t : view_->doc.gridTexts)
      if (t->marks & kMarkSelected) out += "text:" + t->text;
    for (const NodeEntry& e : view_->doc.nodeTable)
      if (e.marks & 1) out += "node:" + std::to_string(e.node);
    return out;
  }
  // Ctrl+F, then `user` in the Find dialog; messages recorded.
  void Find(std::function<void(CDialog&)> user) {
    SetModalRunner(DialogUser([this, user](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        std::string text = m->Message().text ? m->Message().text : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        messages.push_back(text);
        ClickOn(d.GetDlgItem(IDOK));
        return;
      }
      ASSERT_EQ(d.TemplateId(), 17213u);
      user(d);
    }));
    Key('F', MOD_CONTROL);
  }
  std::vector<std::string> messages;
};

// "All" goes round the ring: component types, attribute texts, part names,
// node names, grid texts, and back to the component types.
TEST_F(SchematicFind, AllVisitsTheCategoriesInTheirRingAndWraps) {
  std::vector<std::string> seen;
  Find([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kAll));
    TypeInto(d.GetDlgItem(kText), "re");
    for (int press = 0; press < 7; ++press) {
      ClickOn(d.GetDlgItem(kSearch));
      seen.push_back(Selected());
    }
    ClickOn(d.GetDlgItem(kClose));
  });
  // Resistor x 2, NOTE=red, CREF as an attribute and as a part name, the
  // text, then Resistor again.
  EXPECT_EQ(seen, (std::vector<std::string>{"R1", "R2", "R1", "CREF", "CREF", "text:reset", "R1"}));
  EXPECT_TRUE(messages.empty());
}

// One category searches to its end and wraps; Exact Match compares whole
// texts (case aside); a text found nowhere says so on every press; F3 goes
// on with the last search after the dialog has closed.
TEST_F(SchematicFind, OneCategoryWrapsAndExactMatchComparesWholeTexts) {
  std::vector<std::string> seen;
  Find([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kPartName));
    TypeInto(d.GetDlgItem(kText), "r");
    for (int press = 0; press < 4; ++press) {
      ClickOn(d.GetDlgItem(kSearch));
      seen.push_back(Selected());
    }
    ClickOn(d.GetDlgItem(kExact));
    TypeInto(d.GetDlgItem(kText), "r2");
    ClickOn(d.GetDlgItem(kSearch));
    seen.push_back(Selected());
    ClickOn(d.GetDlgItem(kSearch));  // the only hit, shown again
    seen.push_back(Selected());
    TypeInto(d.GetDlgItem(kText), "zz");
    ClickOn(d.GetDlgItem(kSearch));
    ClickOn(d.GetDlgItem(kSearch));
    TypeInto(d.GetDlgItem(kText), "r");
    ClickOn(d.GetDlgItem(kExact));
    ClickOn(d.GetDlgItem(kSearch));
    seen.push_back(Selected());
    ClickOn(d.GetDlgItem(kClose));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"R1", "CREF", "R2", "R1", "R2", "R2", "R1"}));
  EXPECT_EQ(messages, (std::vector<std::string>{"No items found.", "No items found."}));
  messages.clear();
  Key(VK_F3);
  EXPECT_EQ(Selected(), "CREF");
  Key(VK_F3);
  EXPECT_EQ(Selected(), "R2");
  EXPECT_TRUE(messages.empty());
}

// Node names: the node's label found, its wires selected and the node
// highlighted; the history keeps the category with each text, and
// choosing an entry of the Current list searches at once.
TEST_F(SchematicFind, NodeNamesHistoryAndTheCurrentList) {
  view_->UpdateWindow();
  const SchematicItem* r1 = PartNamed("R1");
  ASSERT_NE(r1, nullptr);
  const int joined = r1->nodes[1];  // R1 to CREF
  std::string found, listed, chosen;
  Find([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kNodeName));
    TypeInto(d.GetDlgItem(kText), std::to_string(joined));
    ClickOn(d.GetDlgItem(kExact));
    ClickOn(d.GetDlgItem(kSearch));
    found = Selected();
    // The Current list of part names: each a text to search for exactly.
    ClickOn(d.GetDlgItem(kPartName));
    CControl* current = d.GetDlgItem(kCurrent);
    for (int i = 0; i < current->GetCount(); ++i) listed += current->GetItemText(i) + " ";
    ClickListItem(current, current->FindStringExact("R2"));
    chosen = Selected();
    ClickOn(d.GetDlgItem(kClose));
  });
  EXPECT_EQ(found, "node:" + std::to_string(joined));
  EXPECT_EQ(listed, "CREF R1 R2 ");
  EXPECT_EQ(chosen, "R2");
  EXPECT_TRUE(messages.empty()) << messages[0];
  // Opened again: the newest history entry, a node name, is searched for
  // at once with its category.
  bool nodeChecked = false;
  Find([&](CDialog& d) {
    nodeChecked = d.IsDlgButtonChecked(kNodeName) != 0;
    EXPECT_EQ(d.GetDlgItem(kText)->GetItemText(0), std::to_string(joined));
    ClickOn(d.GetDlgItem(kClose));
  });
  EXPECT_TRUE(nodeChecked);
  EXPECT_EQ(Selected(), "node:" + std::to_string(joined));
}

// The Node Name list holds every node, ground (node 0) included, and
// choosing it there finds it.
TEST_F(SchematicFind, TheNodeNameListHoldsGround) {
  view_->UpdateWindow();
  std::vector<std::string> listed;
  std::string chosen;
  Find([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kNodeName));
    CControl* current = d.GetDlgItem(kCurrent);
    for (int i = 0; i < current->GetCount(); ++i) listed.push_back(current->GetItemText(i));
    ClickListItem(current, current->FindStringExact("0"));
    chosen = Selected();
    ClickOn(d.GetDlgItem(kClose));
  });
  EXPECT_NE(std::find(listed.begin(), listed.end(), "0"), listed.end());
  EXPECT_EQ(chosen, "node:0");
  EXPECT_TRUE(messages.empty()) << messages[0];
}

}  // namespace
}  // namespace kv::test
