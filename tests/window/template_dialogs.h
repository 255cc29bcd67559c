// Every dialog the program registers, built from its template as the
// program builds it.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/resource_registry.h"

namespace kv::test {

// Builds each registered dialog under `parent`, hands it to `look` and
// destroys it; a template that builds no dialog fails the test. Returns how
// many dialogs were looked at.
inline int ForEachTemplateDialog(platform::CWnd* parent, const std::function<void(platform::CDialog&)>& look) {
  int built = 0;
  for (platform::UINT id = 1; id < 0x10000; ++id) {
    if (!platform::FindDialogTemplate(id)) continue;
    platform::CDialog d(id);
    if (!d.Create(id, parent)) {
      ADD_FAILURE() << "template " << id << " builds no dialog";
      continue;
    }
    look(d);
    ++built;
    d.DestroyWindow();
  }
  return built;
}

}  // namespace kv::test
