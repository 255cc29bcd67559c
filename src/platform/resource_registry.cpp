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
  int loading = 0;                 // deferred loaders running
};

ResourceRegistry& Registry() {
  static ResourceRegistry registry;
  return registry;
}

// Runs the deferred loaders of `kind` in order, each taken out first, until
// `found` holds (all of them when it never does). The registrations a
// loader makes are its own: they run no other loader.
template <class Found>
void LoadDeferredUntil(ResourceKind kind, Found found) {
  ResourceRegistry& r = Registry();
  while (!found()) {
    auto it = std::find_if(r.deferred.begin(), r.deferred.end(), [&](const auto& d) { return d.kind == kind; });
    if (it == r.deferred.end()) return;
    void (*load)() = it->load;
    r.deferred.erase(it);
    ++r.loading;
    load();
    --r.loading;
  }
}

// Before a registration from outside, every deferred loader of `kind`: it
// comes after the program's own resources and replaces them.
void LoadDeferred(ResourceKind kind) {
  if (!Registry().loading) LoadDeferredUntil(kind, [] { return false; });
}

// The resource `id` of a kind: the texts are parsed in order until one
// holds it, so a lookup parses only the texts up to its own (no id stands
// in two texts).
template <class Map>
auto* FindResource(ResourceKind kind, Map& map, UINT id) {
  LoadDeferredUntil(kind, [&] { return map.count(id) != 0; });
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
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

const DialogTemplate* FindDialogTemplate(UINT id) { return FindResource(kDialogResource, Registry().dialogs, id); }
const MenuTemplate* FindMenuTemplate(UINT id) { return FindResource(kMenuResource, Registry().menus, id); }
const AccelTable* FindAccelTable(UINT id) { return FindResource(kAccelResource, Registry().accelerators, id); }
const std::string* FindString(UINT id) { return FindResource(kStringResource, Registry().strings, id); }
const std::string* FindRegisteredString(UINT id) {
  const auto& strings = Registry().strings;
  auto it = strings.find(id);
  return it == strings.end() ? nullptr : &it->second;
}
std::string LoadString(UINT id) {
  const std::string* s = FindString(id);
  return s ? *s : std::string();
}

}  // namespace kv::platform
