// A path as the system calls of this layer take it. A path of PATH_MAX
// bytes or more (a file deep in long folders, or the temporary, backup or
// output named after one) is refused by the calls that take whole paths:
// it is reached through its folder, opened on its own, and its name. Only
// for the platform layer's own sources.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kv::platform {

class SystemPath {
 public:
  explicit SystemPath(const std::string& path) : name_(path) {
    if (path.size() < PATH_MAX) return;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    // The folder of a path too long for the calls is short enough on its
    // own when the name alone is no longer than a name may be.
    folder_ = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ >= 0) name_ = path.substr(slash + 1);
  }
  ~SystemPath() {
    if (folder_ >= 0) ::close(folder_);
  }
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;

  // For the "...at" calls: the folder (AT_FDCWD for a short path) and the name.
  int Folder() const { return folder_ >= 0 ? folder_ : AT_FDCWD; }
  const char* Name() const { return name_.c_str(); }

 private:
  int folder_ = -1;
  std::string name_;
};

}  // namespace kv::platform
