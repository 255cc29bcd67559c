// The libraries every circuit draws on: the loaded shape libraries, the loaded
// component libraries, the "Component Not Found" placeholder, and the folder
// that holds the writable library files. One state object, so that a test can
// start from a clean table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct ShapeLibrary;
struct ComponentLibrary;
struct ComponentDef;

// A message the library and circuit-file code wants the user to see: the
// message id and its formatted text ("%E..." or "%W..." conventions stripped).
struct LibraryMessage {
  int id = 0;
  std::string text;
  bool warning = false;
};

struct LibraryState {
  std::vector<std::unique_ptr<ShapeLibrary>> shapeLibraries;
  std::vector<std::unique_ptr<ComponentLibrary>> componentLibraries;
  // Folder of the writable program files ("import.cmp", "import.shp").
  std::string programFolder;
  // Every message given, in order (tests read it; the UI forwards it).
  std::vector<LibraryMessage> messages;
  // Where messages go besides the list: this callback when set, else the
  // program's message routine unless turned off (tests read the list only).
  std::function<void(const LibraryMessage&)> forward;
  bool forwardToReportMessage = true;
  // Answers questions in place of the program's message routine (tests).
  std::function<int(unsigned style, const std::string& text)> answer;
  // A file named in the program's file dialog: an existing one to open, or a
  // name to save under; empty when the user cancels. The program installs
  // it; without it nothing is chosen.
  std::function<std::string(bool open, const std::string& title, const std::string& filter,
                            const std::string& proposed)> chooseFile;
  // Called when opening a circuit added to the import libraries: the
  // settings that list the libraries are written again.
  std::function<void()> importLibrariesChanged;

  void Report(int id, std::string text, bool warning = false);
  // A question (message-box buttons and icon): the button that answered. It
  // is recorded like a message; with neither `answer` nor the program's
  // message routine the answer is No or Cancel.
  int Ask(unsigned style, std::string text);
  // "The file on the disk has been changed": whether to overwrite it.
  bool ConfirmOverwrite(const std::string& path);
  // Frees every library and forgets the messages; the folder stays.
  void Reset();
};

LibraryState& Libraries();

// The placeholder definition "Component Not Found" (kind Blank, shape
// "Shape not Found"); prepared by InitMissingComponent.
ComponentDef* MissingComponent();
void InitMissingComponent();

// Program folder joined with a file name.
std::string ProgramFilePath(const std::string& name);
// A library the program ships: in the program folder when one is set, else
// beside the program or in the "lib" folder where the build writes it.
std::string ShippedLibraryPath(const std::string& name);
// The folder of the user's own copies of shipped libraries: "user" in the
// folder of the program's writable files. A shipped library is never
// written; its changes are saved here under its file name and read from
// here in its place from then on. The master library NOM.LIB is the one
// exception: its file here holds only the user's additions and is read
// after the shipped one (UserMasterLibraryPath).
std::string UserLibraryPath(const std::string& name);
// Whether a path names the shipped library `name` ("Standard.shp" ...).
bool IsShippedLibrary(const std::string& path, const std::string& name);
// The file to read for a library at `path`: the user's copy when the path
// is the shipped library `name` and the user has saved changes of it.
std::string LibraryReadPath(const std::string& path, const std::string& name);
// The file a library at `path` is saved to: the user's copy in place of the
// shipped library `name`, else the path itself.
std::string LibrarySavePath(const std::string& path, const std::string& name);
// The same, the folder of the user's copy made, when the save goes ahead.
std::string LibraryWritePath(const std::string& path, const std::string& name);

}  // namespace kv
