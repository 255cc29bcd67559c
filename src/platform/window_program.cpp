#include "platform/native_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv::platform {

int StartWindowProgram(char** argv) {
  // Always the program beside this one, never one found through a search
  // path or named by the command line.
  const std::string path = HelperProgramPath(kWindowProgram);
  execv(path.c_str(), argv);
  std::fprintf(stderr, "kirvane: cannot start the window program %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace kv::platform
