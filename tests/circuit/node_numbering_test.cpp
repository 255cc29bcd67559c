#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_kind_table.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

// Small schematics built part by part from the standard library. Pins of the
// two-terminal parts lie at (x, y) and (x + 6, y) unturned; BJT collector,
// base and emitter at (x+3, y-3), (x, y), (x+3, y+3).
class NodeNumbering : public LibraryFixture {
 public:
  SchematicItem* Part(const char* def, int x, int y, int rot = 0, int page = 0, const char* name = "") {
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = FindComponentDef(def);
    EXPECT_NE(it->def, nullptr) << def;
    it->x1 = x;
    it->y1 = y;
    it->orientation = int16_t(rot);
    it->page = int16_t(page);
    if (*name) it->SetAttr(kAttrPart, name);
    return it;
  }
  SchematicItem* Wire(int x1, int y1, int x2, int y2, int page = 0) {
    SchematicItem* w = doc.NewItem(kItemWire);
    w->x1 = x1; w->y1 = y1; w->x2 = x2; w->y2 = y2;
    w->page = int16_t(page);
    return w;
  }
  GridText* Text(const char* text, int x, int y, bool flag, int page = 0) {
    GridText* t = doc.NewGridText();
    t->text = text;
    t->x = x;
    t->y = y;
    t->page = int16_t(page);
    if (flag) t->textBits |= kTextIsFlag;
    return t;
  }
  std::vector<int> Nodes(const SchematicItem* it) { return {it->nodes.begin(), it->nodes.end()}; }
  void Number() {
    doc.pages.resize(2);
    ASSERT_EQ(doc.NumberNodes(), 0);
  }
  CircuitDocument doc;
};

TEST_F(NodeNumbering, TouchingPinsShareANodeAndNumbersFollowItemOrder) {
  auto* r1 = Part("Resistor", 10, 10);
  auto* r2 = Part("Resistor", 16, 10);
  Number();
  EXPECT_EQ(Nodes(r1), (std::vector<int>{1, 2}));
  EXPECT_EQ(Nodes(r2), (std::vector<int>{2, 3}));
  EXPECT_EQ(doc.nodeCount, 3);
}

TEST_F(NodeNumbering, AWireEndOnTheMiddleOfAWireDoesNotConnect) {
  auto* r1 = Part("Resistor", 10, 10);
  Wire(16, 10, 30, 10);
  Wire(20, 10, 20, 20);  // ends on the middle of the first wire
  auto* r2 = Part("Resistor", 20, 20);
  Number();
  EXPECT_EQ(Nodes(r1), (std::vector<int>{1, 2}));
  EXPECT_EQ(Nodes(r2), (std::vector<int>{3, 4}));
  EXPECT_EQ(doc.items[1]->wireNode, 2);
  EXPECT_EQ(doc.items[2]->wireNode, 3);
}

TEST_F(NodeNumbering, GroundAnywhereOnANetMakesItNodeZero) {
  // Ground before the wire that reaches it, and ground after it.
  auto* first = Part("Ground", 16, 16);
  auto* r1 = Part("Resistor", 10, 10);
  Wire(16, 10, 16, 16);
  auto* r2 = Part("Resistor", 30, 10);
  Wire(36, 10, 36, 16);
  auto* second = Part("Ground", 36, 16);
  Number();
  EXPECT_TRUE(first->nodes.empty());  // grounds carry no node slots
  EXPECT_TRUE(second->nodes.empty());
  EXPECT_EQ(Nodes(r1), (std::vector<int>{1, 0}));
  EXPECT_EQ(Nodes(r2), (std::vector<int>{2, 0}));
}

TEST_F(NodeNumbering, TiesOfOneNameJoinAcrossPages) {
  auto* r1 = Part("Resistor", 10, 10, 0, 0);
  Part("Tie", 16, 10, 0, 0, "VCC");
  auto* r2 = Part("Resistor", 10, 10, 0, 1);
  Part("Tie", 16, 10, 0, 1, "vcc");
  auto* r3 = Part("Resistor", 30, 10, 0, 1);
  Part("Tie", 36, 10, 0, 1, "VDD");
  Number();
  EXPECT_EQ(r1->nodes[1], r2->nodes[1]);
  EXPECT_NE(r1->nodes[1], r3->nodes[1]);
}

TEST_F(NodeNumbering, TieStatementJoinsTheNamedPins) {
  auto* q1 = Part("NPN", 10, 10, 0, 0, "Q1");
  auto* q2 = Part("NPN", 30, 10, 0, 0, "Q2");
  auto* q3 = Part("NPN", 50, 10, 0, 0, "Q3");
  Text(".TIE NPN Base Q1 Q2", 10, 40, false);
  Number();
  EXPECT_EQ(q1->nodes[1], q2->nodes[1]);
  EXPECT_NE(q1->nodes[1], q3->nodes[1]);
  EXPECT_NE(q1->nodes[0], q2->nodes[0]);  // only the bases

  // Without a list every NPN's base joins.
  doc.gridTexts[0]->text = ".tie npn base";
  Number();
  EXPECT_EQ(q1->nodes[1], q3->nodes[1]);
}

TEST_F(NodeNumbering, FlagsOfOneNameJoinWhenTheyLieOnPoints) {
  auto* r1 = Part("Resistor", 10, 10, 0, 0);
  Wire(16, 10, 20, 10, 0);
  Text("OUT", 20, 10, true, 0);
  auto* r2 = Part("Resistor", 10, 10, 0, 1);
  Wire(16, 10, 20, 10, 1);
  Text("out", 20, 10, true, 1);
  auto* r3 = Part("Resistor", 40, 10, 0, 1);
  Text("OUT", 50, 50, true, 1);  // on no point: joins nothing
  Number();
  EXPECT_EQ(r1->nodes[1], r2->nodes[1]);
  EXPECT_NE(r1->nodes[1], r3->nodes[1]);
  EXPECT_NE(r1->nodes[1], r3->nodes[0]);
  EXPECT_EQ(doc.gridTexts[0]->node, r1->nodes[1]);
  EXPECT_EQ(doc.gridTexts[2]->node, -1);
}

TEST_F(NodeNumbering, DigitalPinsOnAnalogNodesGetOneInterfaceEntry) {
  auto* r1 = Part("Resistor", 10, 10);   // nodes 1, 2
  auto* inv = Part("Inverter", 16, 10);  // input on analog node 2, output node 3
  Number();
  EXPECT_EQ(Nodes(r1), (std::vector<int>{1, 2}));
  EXPECT_EQ(Nodes(inv), (std::vector<int>{2, 3}));
  const NodeEntry& a2d = doc.nodeTable[4];  // highest node 3, first interface 3 + 1
  EXPECT_EQ(a2d.interface, 1);
  EXPECT_EQ(a2d.node, 2);
  EXPECT_EQ(a2d.kind, 1);
  EXPECT_EQ(a2d.FormatLabel(1), "2$ATOD");
  EXPECT_EQ(doc.nodeTable[2].kind, 0);
  EXPECT_EQ(doc.nodeTable[3].kind, 1);
  EXPECT_EQ(doc.nodeCount, 4);

  // A gate output on the same node turns it into a D/A interface; a second
  // digital input there adds no entry.
  Part("BUF", 16, 4, 1);       // output at (16, 10)
  Part("Inverter", 16, 10, 3);  // input at (16, 10)
  Number();
  int interfaces = 0;
  for (const auto& e : doc.nodeTable)
    if (e.interface) ++interfaces;
  EXPECT_EQ(interfaces, 1);
  EXPECT_EQ(doc.nodeTable[5].FormatLabel(1), "2$DTOA");
}

TEST_F(NodeNumbering, LabelsShowTheStoredOrTheRunsValue) {
  Part("Resistor", 10, 10);   // analog nodes 1, 2
  Part("Inverter", 16, 10);  // output on digital node 3
  Number();
  NodeEntry analog = doc.nodeTable[2];
  NodeEntry digital = doc.nodeTable[3];
  ASSERT_EQ(digital.kind, 1);
  const NumFormat format = NumFormat::FromText("3");
  analog.value = 0.0015;
  EXPECT_EQ(analog.FormatLabel(3, format), "2:1.5M");  // engineering, blanks trimmed
  EXPECT_EQ(analog.FormatLabel(2, format), ":1.5M");
  digital.value = 3 | 0x1F8;  // "1" at full strength
  EXPECT_EQ(digital.FormatLabel(3, format), "3:1");
  digital.value = 3;  // no drive strength: high impedance
  EXPECT_EQ(digital.FormatLabel(3, format), "3:Z");
  // While a run is current its values at the entries' indexes are shown.
  double voltages[8] = {};
  uint16_t states[8] = {};
  voltages[analog.index] = 2.5;
  states[digital.index] = 2 | 0x1F8;  // falling
  NodeRunValues run{voltages, states, 8};
  EXPECT_EQ(analog.FormatLabel(3, format, &run), "2:2.5");
  EXPECT_EQ(digital.FormatLabel(3, format, &run), "3:F");
}

TEST_F(NodeNumbering, GlobalPinWithoutItsFlagGoesToGround) {
  ComponentLibrary& lib = *Libraries().componentLibraries[0];
  ComponentDef macro;
  macro.Kind = kKindMacro;
  macro.Name = "Amp";
  macro.ShapeRef = FindShape("Opamp");
  macro.SetPinCount(2);
  macro.SetPin(0, 'a', "IN");
  macro.SetPin(1, 'a', "VDD", "VDD");
  macro.Pins[1].X = 3;
  lib.AddDefinition(macro);
  auto* amp = Part("Amp", 10, 10);
  Number();
  EXPECT_EQ(amp->nodes[0], 1);
  EXPECT_EQ(amp->nodes[1], 0);
  EXPECT_EQ(doc.unresolvedGlobalPin, "VDD");
  EXPECT_EQ(doc.unresolvedGlobalPart, amp);

  // With a flag VDD on a wire the pin joins that node.
  auto* r = Part("Resistor", 30, 10);
  Text("VDD", 36, 10, true);
  Number();
  EXPECT_EQ(amp->nodes[1], r->nodes[1]);
  EXPECT_TRUE(doc.unresolvedGlobalPin.empty());
}

TEST_F(NodeNumbering, MovedLabelKeepsItsOffsetThroughRenumbering) {
  Part("Resistor", 10, 10);
  Number();
  doc.nodeTable[2].dx = 5;
  doc.nodeTable[2].dy = -7;
  Part("Capacitor", 40, 40);  // an edit elsewhere
  Number();
  EXPECT_EQ(doc.nodeTable[2].dx, 5);
  EXPECT_EQ(doc.nodeTable[2].dy, -7);
  EXPECT_EQ(doc.nodeTable[1].dx, 0);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST_F(NodeNumbering, SecondPassCarriesPinNodesAlongWireChains) {
  auto* r1 = Part("Resistor", 10, 10);      // nodes 1, 2
  auto* inv = Part("Inverter", 40, 10);     // input node 3, output node 4
  Number();
  // Wires added after numbering: a chain from R1's second pin, and one on
  // the inverter's output.
  Wire(16, 10, 20, 10);
  Wire(20, 10, 20, 20);
  Wire(20, 20, 30, 20);
  Wire(46, 10, 50, 10);
  Wire(60, 60, 70, 60);  // touches nothing
  doc.NumberNodesSecondPass();
  EXPECT_EQ(doc.items[2]->wireNode, r1->nodes[1]);
  EXPECT_EQ(doc.items[3]->wireNode, r1->nodes[1]);
  EXPECT_EQ(doc.items[4]->wireNode, r1->nodes[1]);
  EXPECT_EQ(doc.items[5]->wireNode, inv->nodes[1]);
  EXPECT_EQ(doc.items[5]->wireFlags & 1, 1);  // a digital pin's wire
  EXPECT_EQ(doc.items[2]->wireFlags & 1, 0);
  EXPECT_EQ(doc.items[6]->wireNode, -1);
}

}  // namespace
}  // namespace kv::test
