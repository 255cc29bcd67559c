#include "platform/native_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv::platform {

bool DisplayNamed() {
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  // The platforms that show windows on a display server; any other one
  // (offscreen, minimal, a frame buffer) needs none.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string chosen = platform ? platform : "";
  const bool onServer = chosen.empty() || chosen.rfind("xcb", 0) == 0 || chosen.rfind("wayland", 0) == 0;
  return !onServer || named("DISPLAY") || named("WAYLAND_DISPLAY");
}

int StartWindowProgram(char** argv) {
  // Always the program beside this one, never one found through a search
  // path or named by the command line.
  const std::string path = HelperProgramPath(kWindowProgram);
  execv(path.c_str(), argv);
  std::fprintf(stderr, "kirvane: cannot start the window program %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace kv::platform
