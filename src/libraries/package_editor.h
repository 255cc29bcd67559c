// The Package Editor (Windows > Package Editor): the package library's
// packages, their footprint names and the pin and gate of every pad, written
// back to the package file when the user asks.
#pragma once

#include <string>
#include <vector>

namespace kv {

namespace platform {
class CWnd;
}
struct ComponentDef;

constexpr unsigned kPackageEditorDialog = 20498;

// The component search Add, Add Complex and Duplicate run (Find Component,
// leaving the component chosen for placing as it is): the definition or none.
using ChooseComponentFn = ComponentDef* (*)(platform::CWnd* owner, const char* startText);
void RunPackageEditor(platform::CWnd* parent, ChooseComponentFn chooseComponent);
// The OPTIONAL: pin names of a subcircuit's .SUBCKT line in the model
// libraries; none when it is not found.
std::vector<std::string> ReadSubcktOptionalPins(const std::string& name);

}  // namespace kv
