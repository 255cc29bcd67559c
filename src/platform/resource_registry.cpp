#include "platform/resource_registry.h"

#include <map>

namespace kv::platform {
namespace {

struct ResourceRegistry {
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, MenuTemplate> menus;
  std::map<UINT, AccelTable> accelerators;
  std::map<UINT, std::string> strings;
};

ResourceRegistry& Registry() {
  static ResourceRegistry registry;
  return registry;
}

}  // namespace

UINT AccelTable::Find(int key, unsigned modifiers) const {
  for (const Accel& a : entries)
    if (a.key == key && a.modifiers == (modifiers & MOD_MASK)) return a.command;
  return 0;
}

void RegisterDialog(DialogTemplate t) {
  UINT id = t.id;
  Registry().dialogs[id] = std::move(t);
}
void RegisterMenu(MenuTemplate t) {
  UINT id = t.id;
  Registry().menus[id] = std::move(t);
}
void RegisterAccelTable(AccelTable t) {
  UINT id = t.id;
  Registry().accelerators[id] = std::move(t);
}
void RegisterString(UINT id, std::string_view text) { Registry().strings[id] = std::string(text); }
void ClearResources() { Registry() = ResourceRegistry(); }

const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = Registry().dialogs.find(id);
  return it == Registry().dialogs.end() ? nullptr : &it->second;
}
const MenuTemplate* FindMenuTemplate(UINT id) {
  auto it = Registry().menus.find(id);
  return it == Registry().menus.end() ? nullptr : &it->second;
}
const AccelTable* FindAccelTable(UINT id) {
  auto it = Registry().accelerators.find(id);
  return it == Registry().accelerators.end() ? nullptr : &it->second;
}
const std::string* FindString(UINT id) {
  auto it = Registry().strings.find(id);
  return it == Registry().strings.end() ? nullptr : &it->second;
}
std::string LoadString(UINT id) {
  const std::string* s = FindString(id);
  return s ? *s : std::string();
}

}  // namespace kv::platform
