// The program folder (the executable's folder) and the folder the program
// writes its own files to (settings, import libraries, index files): the
// program folder when it is writable, else $XDG_DATA_HOME/kirvane (default
// ~/.local/share/kirvane), created on first use.
#pragma once

#include <string>
#include <string_view>

namespace kv::platform {

// The folder of the running executable, without a trailing separator.
const std::string& ProgramFolder();

// The folder the running executable truly lives in, whatever a test made
// the program folder: the program's own modules are found there.
std::string ExecutableFolder();

// The folder for files the program writes beside itself.
const std::string& WritableProgramFolder();

// Test hook: the given folder becomes both the program folder and the
// writable folder of this process (an empty text restores the real ones).
void SetProgramFolderForTest(std::string_view folder);

// Test hook: creates a fresh empty temporary folder, makes it the program
// folder as above and returns it, so parallel tests never share settings or
// libraries. The folder and what the test wrote there are removed when the
// program folder changes again (the next call, an empty text above) or the
// process ends.
std::string UseTemporaryProgramFolder();

}  // namespace kv::platform
