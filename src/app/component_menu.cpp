// The Component menu: rebuilt from the loaded component libraries each time
// it opens, one popup per library group and one item per component, whose
// command selects that component for placing.
#include <string>
#include <vector>

#include "app/find_component.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "platform/menu.h"
#include "ui/frame_view.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kFirstComponentId = 32000;
constexpr UINT kCmdFindComponent = kFindComponentDialog;
constexpr int kColumnLength = 25;  // a long group wraps into columns

// The components of the menu by command id (from 32000); valid until the
// menu is built again.
std::vector<ComponentDef*>& MenuComponents() {
  static std::vector<ComponentDef*> components;
  return components;
}

void FillLevel(CMenu& menu, const ComponentGroup& group, const ComponentLibrary& library) {
  bool popups = false;
  for (const auto& child : group.Children) {
    if (child->Name.empty()) continue;
    // Positions count popups too: every 25th starts a new column.
    const unsigned breakFlag = (menu.GetMenuItemCount() % kColumnLength == kColumnLength - 1) ? unsigned(MF_MENUBREAK) : 0;
    CMenu* popup = menu.AppendPopup(child->Name, breakFlag);
    if (!popup) continue;
    FillLevel(*popup, *child, library);
    popups = true;
  }
  bool separated = false;
  for (const auto& def : library.definitions) {
    if (def->GroupId != group.GroupId || def->Kind == kKindShort) continue;
    if (popups && !separated) {
      menu.AppendMenu(MF_SEPARATOR);
      separated = true;
    }
    unsigned flags = MF_STRING;
    if (menu.GetMenuItemCount() % kColumnLength == kColumnLength - 1) flags |= MF_MENUBREAK;
    MenuComponents().push_back(def.get());
    menu.AppendMenu(flags, kFirstComponentId + UINT(MenuComponents().size() - 1), def->Name);
  }
}

ComponentDef* MenuComponent(UINT id) {
  const auto& components = MenuComponents();
  if (id < kFirstComponentId || id - kFirstComponentId >= components.size()) return nullptr;
  return components[id - kFirstComponentId];
}

}  // namespace

void RebuildComponentMenu(CMenu& menu) {
  while (menu.GetMenuItemCount() > 0) menu.RemoveMenu(0, MF_BYPOSITION);
  MenuComponents().clear();
  for (const auto& library : Libraries().componentLibraries) FillLevel(menu, library->Root, *library);
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, kCmdFindComponent, "Find Component\tCtrl+Shift+F");
  UpdateRecentComponentsMenu(menu);
}

const char* ComponentPrompt(UINT id) {
  if (id >= kRecentFirst && id < kRecentFirst + 10) return RecentComponentPrompt(id);
  const ComponentDef* def = MenuComponent(id);
  if (!def) return nullptr;
  static std::string text;
  text = def->GetDisplayName();
  return text.c_str();
}

bool SelectMenuComponent(UINT id) {
  ComponentDef* def = MenuComponent(id);
  if (!def) return false;
  if (GetUiState().analysis.currentAnalysis != -1) return true;
  // The next click in a schematic places it.
  MakeCurrentComponent(def);
  return true;
}

bool UpdateMenuComponent(UINT id, CCmdUI& ui) {
  ComponentDef* def = MenuComponent(id);
  if (!def) return false;
  // A component without a shape cannot be drawn; none is placed during an analysis.
  ui.Enable(def->ShapeRef != nullptr && GetUiState().analysis.currentAnalysis == -1);
  return true;
}

}  // namespace kv
