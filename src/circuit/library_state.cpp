#include "circuit/library_state.h"

#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/package_library.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "core/messages.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv {

void LibraryState::Report(int id, std::string text, bool warning) {
  messages.push_back({id, std::move(text), warning});
  if (forward) forward(messages.back());
  else if (forwardToReportMessage)
    ReportMessage("Fsn", "%s", warning ? 'W' : 'E', messages.back().text.c_str());
}

void LibraryState::Reset() {
  // Packages point at the definitions they are for.
  ClearPackageList();
  componentLibraries.clear();
  shapeLibraries.clear();
  messages.clear();
  InitMissingShape();
  InitMissingComponent();
}

LibraryState& Libraries() {
  static LibraryState state;
  return state;
}

ComponentDef* MissingComponent() {
  static ComponentDef missing;
  return &missing;
}

void InitMissingComponent() {
  ComponentDef* d = MissingComponent();
  *d = ComponentDef{};
  d->Name = "Component Not Found";
  d->Kind = kKindBlank;
  if (MissingShape()->name.empty()) InitMissingShape();
  d->SetShape(MissingShape());
}

std::string ProgramFilePath(const std::string& name) {
  std::string folder = Libraries().programFolder;
  if (folder.empty()) folder = platform::WritableProgramFolder();
  return platform::ResolvePathCase(platform::JoinPath(folder, name));
}

std::string ShippedLibraryPath(const std::string& name) {
  if (!Libraries().programFolder.empty()) return ProgramFilePath(name);
  std::string direct = platform::ResolvePathCase(platform::JoinPath(platform::ProgramFolder(), name));
  if (platform::FileExists(direct) == 0) return direct;
  return platform::ResolvePathCase(platform::JoinPath(platform::ProgramFolder(), "lib/" + name));
}

std::string UserLibraryPath(const std::string& name) { return ProgramFilePath(platform::JoinPath("user", name)); }

}  // namespace kv
