// The program's own resources (menus, accelerator tables, dialogs and the
// string table), written in the resource format of resource_text.h. Every
// window subsystem adds its resources to the texts in this folder.
#pragma once

#include <vector>

#include "resources/resource_text.h"

namespace kv {

// The resource texts, in load order.
const std::vector<const char*>& ProgramResourceTexts();

// Loads every resource text into the window system's registry and makes the
// string table the one the message routine reads. Returns the errors found
// (none in a correct build); the dialog templates are parsed at the first
// dialog lookup, their errors dropped (the resource tests parse every text).
std::vector<ResourceError> LoadProgramResources();

}  // namespace kv
