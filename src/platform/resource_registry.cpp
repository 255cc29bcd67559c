#include "platform/resource_registry.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/wnd.h"

namespace kv::platform {

DialogItemTemplate& DialogTemplate::Add(const char* cls, UINT id, std::string text, unsigned style, CRect r) {
  DialogItemTemplate item;
  item.className = cls;
  item.id = id;
  item.text = std::move(text);
  item.style = style | WS_CHILD | WS_VISIBLE;
  item.rect = r;
  items.push_back(std::move(item));
  return items.back();
}
namespace {

struct ResourceRegistry {
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, MenuTemplate> menus;
  std::map<UINT, AccelTable> accelerators;
  std::map<UINT, std::string> strings;
  std::vector<void (*)()> deferredDialogs;  // in registration order
};

ResourceRegistry& Registry() {
  static ResourceRegistry registry;
  return registry;
}

// Runs the deferred dialog loaders in order; taken out first, so the
// registrations they make do not run them again.
void LoadDeferredDialogs() {
  std::vector<void (*)()> loaders = std::move(Registry().deferredDialogs);
  Registry().deferredDialogs.clear();
  for (void (*load)() : loaders) load();
}

}  // namespace

UINT AccelTable::Find(int key, unsigned modifiers) const {
  for (const Accel& a : entries)
    if (a.key == key && a.modifiers == (modifiers & MOD_MASK)) return a.command;
  return 0;
}

void DeferDialogTemplates(void (*load)()) {
  // Pending loaders mean no dialog was registered since they were deferred:
  // the same one again would only repeat the same registrations.
  std::vector<void (*)()>& pending = Registry().deferredDialogs;
  if (std::find(pending.begin(), pending.end(), load) == pending.end()) pending.push_back(load);
}
void RegisterDialog(DialogTemplate t) {
  if (!Registry().deferredDialogs.empty()) LoadDeferredDialogs();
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
  if (!Registry().deferredDialogs.empty()) LoadDeferredDialogs();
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
