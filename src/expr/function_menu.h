// Entries of the menus and lists that offer the expression language's names
// valid for the present analysis (the Analysis Limits dialog's Expand menu
// and its list pickers build their controls from these).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct MenuPart {
  const char* name;
  uint32_t classMask;  // the class bits of the part's component kind
};

struct FunctionMenuEntry {
  std::string text;
  bool newColumn;  // a popup menu starts a new column here
};

// Modes: 0 count, 1 popup entries (new column after every ten part entries),
// 2 list entries, 3 the operators ("&" shown as "&&", a new column after
// every nine). `parts` are the parts of the current circuit in item order.
// Returns the number of entries.
int BuildFunctionMenu(int opCode, const std::vector<MenuPart>& parts, int analysisIndex, int mode,
                      std::vector<FunctionMenuEntry>* out);

}  // namespace kv
