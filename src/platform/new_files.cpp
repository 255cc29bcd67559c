/*
 * Makes files that must be new, and probes process ids.
 */
#include "platform/new_files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths.h"
#include "platform/program_folder.h"

namespace kv::platform {

int CreateNewFile(std::string_view path) {
  if (IsInReadOnlyProgramFolder(path)) return EACCES;
  const int fd = ::open(NormalizeSeparators(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

// Signal 0 only probes. Ids of 0 and below address process groups, so they are refused first.
bool ProcessExists(long id) { return id > 0 && (::kill(pid_t(id), 0) == 0 || errno == EPERM); }

}  // namespace kv::platform
