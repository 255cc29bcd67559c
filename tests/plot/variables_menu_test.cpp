// The variables menu of the Analysis Limits grid: node voltages ten to a
// column, a list longer than twenty as one list-picker entry, the device
// variables of the circuit's parts, and what a chosen entry inserts.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "circuit/component_kind_table.h"
#include "platform/menu.h"
#include "plot/variables_menu.h"

namespace kv {
namespace {

using platform::CMenu;

// The submenu of a menu by its title, or null.
CMenu* Submenu(const CMenu& menu, const std::string& title) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    if (menu.GetMenuString(unsigned(i), platform::MF_BYPOSITION) == title) return menu.GetSubMenu(i);
  return nullptr;
}

VariablesMenuCircuit Nodes(int count) {
  VariablesMenuCircuit c;
  c.analogNodes.push_back("0");
  for (int i = 1; i <= count; ++i) c.analogNodes.push_back("N" + std::to_string(i));
  return c;
}

TEST(VariablesMenu, TwentyNodesInTwoColumnsTwentyOneAsTheListPicker) {
  CMenu menu;
  VariablesMenu ids;
  BuildVariablesMenu(menu, ids, 0, true, Nodes(20));
  CMenu* variables = Submenu(menu, "Variables");
  ASSERT_NE(variables, nullptr);
  CMenu* nodes = Submenu(*variables, "Node Voltages");
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->GetMenuItemCount(), 20);
  // From the last node to the first; the 11th entry begins a column.
  EXPECT_EQ(nodes->GetMenuString(0, platform::MF_BYPOSITION), "V(N20)");
  EXPECT_EQ(nodes->GetMenuString(19, platform::MF_BYPOSITION), "V(N1)");
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ((nodes->GetMenuState(unsigned(i), platform::MF_BYPOSITION) & platform::MF_MENUBREAK) != 0, i == 10) << i;
  std::string insert;
  bool replaceAll = true;
  ASSERT_TRUE(MenuVariableText(ids, unsigned(nodes->GetMenuItemID(0)), "", "", nullptr, &insert, &replaceAll));
  EXPECT_EQ(insert, "V(N20)");
  EXPECT_FALSE(replaceAll);

  CMenu longMenu;
  VariablesMenu longIds;
  BuildVariablesMenu(longMenu, longIds, 0, true, Nodes(21));
  variables = Submenu(longMenu, "Variables");
  ASSERT_NE(variables, nullptr);
  EXPECT_EQ(Submenu(*variables, "Node Voltages"), nullptr);
  EXPECT_EQ(variables->GetMenuString(kPickNodeVoltages, platform::MF_BYCOMMAND), "Node Voltages...");
  // The picker gets the title and the 21 voltages; its choice is inserted,
  // its Cancel inserts nothing.
  std::vector<std::string> offered;
  auto pick = [&](const std::string& title, const std::vector<std::string>& entries) {
    EXPECT_EQ(title, "Node Voltages");
    offered = entries;
    return entries.empty() ? std::string() : entries.back();
  };
  ASSERT_TRUE(MenuVariableText(longIds, kPickNodeVoltages, "", "", pick, &insert, &replaceAll));
  ASSERT_EQ(offered.size(), 21u);
  EXPECT_EQ(insert, "V(N1)");
  EXPECT_FALSE(MenuVariableText(longIds, kPickNodeVoltages, "", "",
                                [](const std::string&, const std::vector<std::string>&) { return std::string(); },
                                &insert, &replaceAll));
}

// A diode's current is offered under Device Currents in every analysis; a
// circuit without parts has no such submenu. Energy is a transient's.
TEST(VariablesMenu, DeviceVariablesOfTheCircuitsParts) {
  VariablesMenuCircuit c = Nodes(2);
  c.parts.push_back({"D1", ComponentKindTable[kKindDiode].classMask});
  for (int analysis = 0; analysis < 3; ++analysis) {
    CMenu menu;
    VariablesMenu ids;
    BuildVariablesMenu(menu, ids, analysis, false, c);
    CMenu* variables = Submenu(menu, "Variables");
    ASSERT_NE(variables, nullptr);
    CMenu* currents = Submenu(*variables, "Device Currents");
    ASSERT_NE(currents, nullptr) << analysis;
    bool found = false;
    for (int i = 0; i < currents->GetMenuItemCount(); ++i)
      found |= currents->GetMenuString(unsigned(i), platform::MF_BYPOSITION).find("(D1)") != std::string::npos;
    EXPECT_TRUE(found) << analysis;
    EXPECT_EQ(Submenu(*variables, "Device Energy") != nullptr, analysis == 0) << analysis;
  }
  CMenu bare;
  VariablesMenu ids;
  BuildVariablesMenu(bare, ids, 0, false, Nodes(2));
  EXPECT_EQ(Submenu(*Submenu(bare, "Variables"), "Device Currents"), nullptr);
}

// The digital nodes as "D(name)" beside the node voltages (a list picker
// past twenty), the circuit's symbols under "Symbolics" (none: no such
// menu), and the curve functions by kind, each still wrapping the text.
TEST(VariablesMenu, DigitalStatesSymbolicsAndFunctionKinds) {
  VariablesMenuCircuit c = Nodes(2);
  c.digitalNodes = {"CLK", "Q"};
  c.symbols = {"GAIN", "DIV(A,B)"};
  CMenu menu;
  VariablesMenu ids;
  BuildVariablesMenu(menu, ids, 0, false, c);
  CMenu* states = Submenu(*Submenu(menu, "Variables"), "Digital States");
  ASSERT_NE(states, nullptr);
  ASSERT_EQ(states->GetMenuItemCount(), 2);
  EXPECT_EQ(states->GetMenuString(0, platform::MF_BYPOSITION), "D(Q)");
  EXPECT_EQ(states->GetMenuString(1, platform::MF_BYPOSITION), "D(CLK)");
  CMenu* symbols = Submenu(menu, "Symbolics");
  ASSERT_NE(symbols, nullptr);
  ASSERT_EQ(symbols->GetMenuItemCount(), 2);
  std::string insert;
  bool replaceAll = false;
  ASSERT_TRUE(MenuVariableText(ids, unsigned(symbols->GetMenuItemID(1)), "", "", nullptr, &insert, &replaceAll));
  EXPECT_EQ(insert, "DIV(A,B)");

  CMenu* functions = Submenu(menu, "&Functions");
  ASSERT_NE(functions, nullptr);
  const char* const kinds[] = {"&Complex", "&DSP", "Ca&lculus", "&Bessel", "&Series", "&Miscellaneous",
                               "B&oolean", "&Trigonometric", "&Hyperbolic", "&Logarithmic / Exponential"};
  ASSERT_EQ(functions->GetMenuItemCount(), int(std::size(kinds)));
  for (size_t k = 0; k < std::size(kinds); ++k)
    EXPECT_EQ(functions->GetMenuString(unsigned(k), platform::MF_BYPOSITION), kinds[k]);
  // SIN under Trigonometric wraps the whole text.
  CMenu* trig = Submenu(*functions, "&Trigonometric");
  ASSERT_NE(trig, nullptr);
  EXPECT_EQ(trig->GetMenuString(0, platform::MF_BYPOSITION), "SIN");
  ASSERT_TRUE(MenuVariableText(ids, unsigned(trig->GetMenuItemID(0)), "V(1)", "T", nullptr, &insert, &replaceAll));
  EXPECT_EQ(insert, "SIN(V(1))");
  EXPECT_TRUE(replaceAll);

  // Twenty-one digital nodes: one entry that opens the picker.
  VariablesMenuCircuit many = Nodes(1);
  for (int i = 1; i <= 21; ++i) many.digitalNodes.push_back("B" + std::to_string(i));
  CMenu longMenu;
  VariablesMenu longIds;
  BuildVariablesMenu(longMenu, longIds, 0, false, many);
  CMenu* variables = Submenu(longMenu, "Variables");
  EXPECT_EQ(variables->GetMenuString(kPickDigitalStates, platform::MF_BYCOMMAND), "Digital States...");
  EXPECT_EQ(Submenu(longMenu, "Symbolics"), nullptr);
}

}  // namespace
}  // namespace kv
