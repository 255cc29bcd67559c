/*
 * Keeps the registered window classes in one map by name; a returned class pointer stays valid
 * until that class is unregistered or all are cleared.
 */
#include "platform/window_class.h"

#include <map>

namespace kv::platform {
namespace {
std::map<std::string, WindowClass, std::less<>>& Classes() {
  static std::map<std::string, WindowClass, std::less<>> classes;
  return classes;
}
}  // namespace

// An existing class of the same name stays as it was.
bool RegisterWindowClass(const WindowClass& windowClass) {
  return Classes().emplace(windowClass.name, windowClass).second;
}

bool UnregisterWindowClass(std::string_view name) {
  auto it = Classes().find(name);
  if (it == Classes().end()) return false;
  Classes().erase(it);
  return true;
}

const WindowClass* FindWindowClass(std::string_view name) {
  auto it = Classes().find(name);
  return it == Classes().end() ? nullptr : &it->second;
}

void ClearWindowClasses() { Classes().clear(); }

}  // namespace kv::platform
