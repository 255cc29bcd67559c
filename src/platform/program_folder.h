// The program folder (the executable's folder) and the folder the program
// writes its own files to (settings, import libraries, index files): the
// program folder when it is writable and not an installation, else
// $XDG_DATA_HOME/kirvane (default ~/.local/share/kirvane), created on first use.
#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

// The folder of the files the program reads (its shipped libraries, tips,
// walkthroughs, examples), without a trailing separator: the executable's
// folder, or for an installed program (<prefix>/bin/kirvane) its
// <prefix>/share/kirvane.
const std::string& ProgramFolder();

// The folder the running executable truly lives in, whatever a test made
// the program folder: the program's own modules are found there.
std::string ExecutableFolder();

// One of the program's own helper files (the window program, the window
// system module): beside the executable, or in an installed program's
// <prefix>/lib/kirvane.
std::string HelperProgramPath(const char* name);

// The folder for files the program writes beside itself.
const std::string& WritableProgramFolder();

// True for a path inside the program folder while the program writes its
// own files elsewhere (an installed copy, or a folder it may not write), and
// for an installed program's modules and the program itself: the program
// never writes such a file, nor anything beside it, whoever runs it (root
// too). Paths are compared as the file system finally names them, through
// symbolic links, also for a file that does not exist yet.
bool IsInReadOnlyProgramFolder(std::string_view path);

// Test hook: the given folder becomes both the program folder and the
// writable folder of this process (an empty text restores the real ones).
// With `writable` given, the program folder is read-only, as an installed
// copy's share/kirvane is, and the program writes its files to `writable`.
void SetProgramFolderForTest(std::string_view folder, std::string_view writable = {});

// Test hook: creates a fresh empty temporary folder, makes it the program
// folder as above and returns it, so parallel tests never share settings or
// libraries. The folder and what the test wrote there are removed when the
// program folder changes again (the next call, an empty text above) or the
// process ends.
std::string UseTemporaryProgramFolder();

}  // namespace kv::platform
