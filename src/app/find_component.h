// Find Component and the recently placed components: the dialog that
// searches every loaded component library by name, shape, kind or memo; the
// ten most recent components at the end of the Component menu; the current
// component chosen at start-up.
#pragma once

#include <string>

namespace kv {

struct ComponentDef;
namespace platform {
class CMenu;
class CWnd;
class CCmdUI;
}  // namespace platform

// Dialog ids.
enum FindComponentId : unsigned {
  kFindComponentDialog = 17308,
  kFindFieldName = 13040,
  kFindFieldShape = 13041,
  kFindFieldDefinition = 13042,
  kFindFieldMemo = 13043,
  kFindFieldAll = 13044,
  kFindText = 13045,
  kFindList = 13046,
  kFindButton = 13047,
  kFindBeginning = 13048,
  kFindMakeFile = 1175,
};
constexpr unsigned kRecentSeparator = 17349;
constexpr unsigned kRecentFirst = 17350;  // to 17359

// What the dialog and the recent entries keep for the program's run. The
// dialog starts searching every field for the text anywhere in it, so that
// a part is found by what it is (its memo says "counter") as well as by its
// name.
struct FindComponentState {
  std::string lastText;
  unsigned field = kFindFieldAll;
  bool beginning = false;
  int recentInMenu = 0;  // recent entries the menu held after its last rebuild
  bool separatorAdded = false;
};

// The dialog; the chosen definition or none. With `makeCurrent` the choice
// becomes the current component (a schematic in front takes the placing
// tool) and the dialog's last text is kept for the next time. A null start
// text starts from the last one.
ComponentDef* RunFindComponentDialog(platform::CWnd* owner, bool makeCurrent, const char* startText);

// Makes a definition the current component; a schematic in front takes the
// component-placing tool.
void MakeCurrentComponent(ComponentDef* def);

// The recent entries at the end of a menu (rebuilt each time it opens).
void UpdateRecentComponentsMenu(platform::CMenu& menu);
// A recent entry chosen (17350-17359); its update handler.
void OnRecentComponent(unsigned id);
void OnUpdateRecentComponent(platform::CCmdUI& ui);
// The status-bar prompt of a recent entry: its name and memo; null when the
// entry is empty.
const char* RecentComponentPrompt(unsigned id);

// At start-up, after the libraries are read: the most recent component
// when it exists, else RESISTOR, else the first library's first definition.
void SelectDefaultComponent();

}  // namespace kv
