#include "platform/native_backend.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "platform/program_folder.h"

// Defined by the backend's own objects: present when a program links them
// (the window tests), absent in the program itself, which loads the module.
extern "C" __attribute__((weak)) const kv::platform::NativeBackendEntry kv_native_backend_entry;

namespace kv::platform {
namespace {

const NativeBackendEntry* gEntry = nullptr;

const NativeBackendEntry* FindEntry() {
  if (gEntry) return gEntry;
  if (&kv_native_backend_entry) return gEntry = &kv_native_backend_entry;
  // The module beside the executable, never one found through a search
  // path: whatever folder the program is started in, it loads its own.
  const std::string path = HelperProgramPath(kNativeBackendModule);
  // Every symbol bound now: a module that does not fit this program is
  // refused here, not at some later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "kirvane: cannot load the window system: %s\n", dlerror());
    return nullptr;
  }
  auto* entry = static_cast<const NativeBackendEntry*>(dlsym(module, "kv_native_backend_entry"));
  if (!entry) std::fprintf(stderr, "kirvane: %s is not the program's window system\n", path.c_str());
  return gEntry = entry;
}

}  // namespace

bool InstallNativeBackend(int& argc, char** argv) {
  const NativeBackendEntry* entry = FindEntry();
  return entry && entry->install(argc, argv);
}

bool DisplayOpens() {
  const NativeBackendEntry* entry = FindEntry();
  return !entry || entry->displayOpens();
}

void RemoveNativeBackend() {
  if (gEntry) gEntry->remove();
}

}  // namespace kv::platform
