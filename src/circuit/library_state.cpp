/*
 * Holds the program's shared library state in one static object and decides which file on disk a
 * library is read from and saved to. Messages and questions are recorded in its list first, then
 * passed to a callback or the program's message routine. The path functions build on each other: a
 * shipped library is recognised by name or by file identity, and reads and saves of it are turned
 * to the user's copy. Reset must keep its order, since packages point at component definitions and
 * those at shapes.
 */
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
#include "platform/window_types.h"

namespace kv {

void LibraryState::Report(int id, std::string text, bool warning) {
  messages.push_back({id, std::move(text), warning});
  if (forward) forward(messages.back());
  else if (forwardToReportMessage)
    ReportMessage("Fsn", "%s", warning ? 'W' : 'E', messages.back().text.c_str());
}

int LibraryState::Ask(unsigned style, std::string text) {
  messages.push_back({0, std::move(text), true});
  if (answer) return answer(style, messages.back().text);
  if (forwardToReportMessage) return ReportMessage("SF", int(style), "%s", messages.back().text.c_str());
  // The low four bits of the style hold the button set and the icon lies above them: yes/no with a
  // warning icon is 0x34, masked to 4, which gives No. ConfirmOverwrite is therefore false when
  // nothing can answer.
  const unsigned buttons = style & 0xF;
  return buttons == platform::MB_OKCANCEL ? platform::IDCANCEL
         : buttons == platform::MB_YESNO || buttons == platform::MB_YESNOCANCEL ? platform::IDNO
                                                                               : platform::IDOK;
}

bool LibraryState::ConfirmOverwrite(const std::string& path) {
  return Ask(platform::MB_YESNO | platform::MB_ICONWARNING,
             "The file " + path + " on the disk has been changed.\nDo you want to overwrite it with your changes ?") ==
         platform::IDYES;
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

// Refills the one static definition in place, so pointers to it stay valid and comparing with
// MissingComponent() still works. The missing shape is prepared first when it has no name yet.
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
  // A missing name costs a search of its folder: it is looked for once.
  const std::string direct = platform::JoinPath(platform::ProgramFolder(), name);
  if (platform::FileExists(direct) == 0) return platform::ResolvePathCase(direct);
  return platform::ResolvePathCase(platform::JoinPath(platform::ProgramFolder(), "lib/" + name));
}

std::string UserLibraryPath(const std::string& name) { return ProgramFilePath(platform::JoinPath("user", name)); }

bool IsShippedLibrary(const std::string& path, const std::string& name) {
  const std::string shipped = ShippedLibraryPath(name);
  // The text comparison comes first; the second test catches the same file reached by another
  // path, and runs only when the path exists.
  return platform::EqualsNoCase(platform::ResolvePathCase(path), shipped) ||
         (platform::FileExists(path) == 0 && platform::IsSameFile(path, shipped));
}

std::string LibraryReadPath(const std::string& path, const std::string& name) {
  if (!IsShippedLibrary(path, name)) return path;
  const std::string copy = UserLibraryPath(name);
  return platform::FileExists(copy) == 0 ? copy : path;
}

std::string LibrarySavePath(const std::string& path, const std::string& name) {
  return IsShippedLibrary(path, name) ? UserLibraryPath(name) : path;
}

// Creates the folder only when the save is redirected, so merely asking LibrarySavePath makes no
// folder.
std::string LibraryWritePath(const std::string& path, const std::string& name) {
  const std::string target = LibrarySavePath(path, name);
  if (target != path) platform::CreateFolders(target.substr(0, target.find_last_of('/')));
  return target;
}

}  // namespace kv
