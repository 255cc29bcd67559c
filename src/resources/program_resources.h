// The program's own resources (menus, accelerator tables, dialogs and the
// string table), written in the resource format of resource_text.h. Every
// window subsystem adds its resources to the texts in this folder.
#pragma once

#include <vector>

#include "resources/resource_text.h"

namespace kv {

// The resource texts, in load order.
const std::vector<const char*>& ProgramResourceTexts();

// Makes every resource text the window system's registry's, each kind of
// resource parsed at its first lookup, and makes the string table the one
// the message routine reads. Returns no errors: those of the deferred
// parses are dropped (the resource tests parse every text).
std::vector<ResourceError> LoadProgramResources();

}  // namespace kv
