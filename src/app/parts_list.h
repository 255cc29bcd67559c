// The Parts List: the components of one component library written as a
// delimited text table (all of them by name, or one group and the groups
// below it, group by group), chosen in the "Parts List" dialog and shown in
// a text window once written.
#pragma once

#include <string>

namespace kv {

struct ComponentLibrary;
struct ComponentGroup;
namespace platform {
class CWnd;
}

enum PartsListId : unsigned {
  kPartsListDialog = 131,
  kPartsListBrowse = 1151,
  kPartsListFile = 1152,
  kPartsListTabs = 1153,  // to 1156: Tabs, Semicolon, Commas, Spaces
  kPartsListSpaces = 1156,
  kPartsListMemo = 1162,  // to 1166: Memo, Definition, Shape, Cost, Power
  kPartsListPower = 1166,
  kPartsListDouble = 1167,  // to 1169: double quotes, single quotes, none
  kPartsListNone = 1169,
  kPartsListAll = 1170,
  kPartsListGroup = 1173,
};

struct PartsListChoices {
  char delimiter = ' ';
  char qualifier = '"';  // 0 for none
  bool selectedGroupOnly = false;
  bool memo = false, definition = false, shape = false, cost = false, power = false;
};
// The dialog's choices, kept while the program runs.
PartsListChoices& PartsListSettings();

// The table's text: every definition of the library by name, or (with a
// group) that group's and then each group's below it, each group after an
// empty line and its path.
std::string PartsListText(ComponentLibrary& library, const ComponentGroup* group, const PartsListChoices& choices);

// The dialog over a library; on OK the list of `group` (or of all parts)
// is written to the chosen file and shown. False when cancelled or the
// file could not be written (reported).
bool RunPartsList(platform::CWnd* owner, ComponentLibrary& library, const ComponentGroup* group);

}  // namespace kv
