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
  struct Deferred {
    ResourceKind kind;
    void (*load)();
  };
  std::vector<Deferred> deferred;  // in registration order
};

ResourceRegistry& Registry() {
  static ResourceRegistry registry;
  return registry;
}

// Runs the deferred loaders of `kind` in order; taken out first, so the
// registrations they make do not run them again.
void LoadDeferred(ResourceKind kind) {
  std::vector<ResourceRegistry::Deferred>& pending = Registry().deferred;
  if (pending.empty()) return;
  std::vector<void (*)()> loaders;
  auto rest = pending.begin();
  for (auto& d : pending)
    if (d.kind == kind) loaders.push_back(d.load);
    else *rest++ = d;
  pending.erase(rest, pending.end());
  for (void (*load)() : loaders) load();
}

}  // namespace

UINT AccelTable::Find(int key, unsigned modifiers) const {
  for (const Accel& a : entries)
    if (a.key == key && a.modifiers == (modifiers & MOD_MASK)) return a.command;
  return 0;
}

void DeferResources(ResourceKind kind, void (*load)()) {
  // A pending loader means nothing of its kind was looked up or registered
  // since it was deferred: the same one again would only repeat the same
  // registrations.
  std::vector<ResourceRegistry::Deferred>& pending = Registry().deferred;
  for (const auto& d : pending)
    if (d.kind == kind && d.load == load) return;
  pending.push_back({kind, load});
}
void RegisterDialog(DialogTemplate t) {
  LoadDeferred(kDialogResource);
  UINT id = t.id;
  Registry().dialogs[id] = std::move(t);
}
void RegisterMenu(MenuTemplate t) {
  LoadDeferred(kMenuResource);
  UINT id = t.id;
  Registry().menus[id] = std::move(t);
}
void RegisterAccelTable(AccelTable t) {
  LoadDeferred(kAccelResource);
  UINT id = t.id;
  Registry().accelerators[id] = std::move(t);
}
void RegisterString(UINT id, std::string_view text) {
  LoadDeferred(kStringResource);
  Registry().strings[id] = std::string(text);
}
void ClearResources() { Registry() = ResourceRegistry(); }

const DialogTemplate* FindDialogTemplate(UINT id) {
  LoadDeferred(kDialogResource);
  auto it = Registry().dialogs.find(id);
  return it == Registry().dialogs.end() ? nullptr : &it->second;
}
const MenuTemplate* FindMenuTemplate(UINT id) {
  LoadDeferred(kMenuResource);
  auto it = Registry().menus.find(id);
  return it == Registry().menus.end() ? nullptr : &it->second;
}
const AccelTable* FindAccelTable(UINT id) {
  LoadDeferred(kAccelResource);
  auto it = Registry().accelerators.find(id);
  return it == Registry().accelerators.end() ? nullptr : &it->second;
}
const std::string* FindString(UINT id) {
  LoadDeferred(kStringResource);
  auto it = Registry().strings.find(id);
  return it == Registry().strings.end() ? nullptr : &it->second;
}
std::string LoadString(UINT id) {
  const std::string* s = FindString(id);
  return s ? *s : std::string();
}

}  // namespace kv::platform
