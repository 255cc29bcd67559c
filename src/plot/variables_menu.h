// The variables menu of the Analysis Limits grid and its Expand dialog: the
// analysis variables, node voltages, the device variables of the circuit's
// parts by category, the constants, the curve functions, the operators and
// the curves stored in user waveform files.
// A category too long for a menu is one entry that opens the list picker.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "expr/function_menu.h"

namespace kv {
namespace platform {
class CMenu;
}

// Commands of the list picker entries: 205-217 the device-variable
// categories, 218 the node voltages, 219 the digital states.
constexpr unsigned kPickNodeVoltages = 218, kPickDigitalStates = 219;
// More entries than this make a category one list-picker entry.
constexpr int kMenuEntriesMax = 20;

struct VariablesMenu {
  std::vector<std::string> texts;      // by command - 3500
  std::vector<std::string> functions;  // by command - 3400
  unsigned firstOperator = 0;
  unsigned firstCurve = 0;  // the stored curves follow the operators
  // Per list-picker command: the picker's title and its entries.
  std::map<unsigned, std::pair<std::string, std::vector<std::string>>> pickers;
};

// What the menu offers of the circuit: its analog nodes (node-name table
// order, ground first) and its parts with the class bits of their kinds.
struct VariablesMenuCircuit {
  std::vector<std::string> analogNodes;
  std::vector<std::string> digitalNodes;  // by digital node number from 1
  std::vector<MenuPart> parts;
  // The document's symbols as the menu shows them: "NAME" or "NAME(A,B)".
  std::vector<std::string> symbols;
};

void BuildVariablesMenu(platform::CMenu& menu, VariablesMenu& ids, int analysis, bool withExpand,
                        const VariablesMenuCircuit& circuit);

// The text a command of the menu puts into an expression whose present
// text is `current` (the X expression `xText` for SUM); a list-picker
// command asks `pick` (title, entries) for the text, empty when cancelled.
// False when the command is not one of the menu's or the picker was
// cancelled.
using PickVariableFn = std::function<std::string(const std::string& title, const std::vector<std::string>& entries)>;
bool MenuVariableText(const VariablesMenu& ids, unsigned command, const std::string& current, const std::string& xText,
                      const PickVariableFn& pick, std::string* insert, bool* replaceAll);

}  // namespace kv
