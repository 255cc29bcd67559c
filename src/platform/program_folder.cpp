#include "platform/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"

namespace kv::platform {
namespace {

struct ProgramFolderState {
  std::string programFolder;   // empty until first asked
  std::string writableFolder;  // empty until first asked
  std::string testFolder;      // set by the test hook
  std::string testWritable;    // the test's writable folder, when not testFolder
  std::string madeFolder;      // the temporary folder made for a test, removed when left
  ~ProgramFolderState() { RemoveMadeFolder(); }
  void RemoveMadeFolder() {
    if (madeFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(madeFolder, ignored);
    madeFolder.clear();
  }
};

ProgramFolderState& State() {
  static ProgramFolderState state;
  return state;
}

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = JoinPath(home && *home ? home : "/tmp", ".local/share");
  }
  return JoinPath(base, "kirvane");
}

// The installed layout: the program in <prefix>/bin, its helper programs
// in <prefix>/lib/kirvane, the files it reads in <prefix>/share/kirvane.
// Empty when the executable does not stand in such a layout (a build tree).
std::string InstalledDataFolder(const std::string& executableFolder) {
  for (const char* up : {"/bin", "/lib/kirvane"}) {
    const std::string tail = up;
    if (executableFolder.size() <= tail.size() ||
        executableFolder.compare(executableFolder.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string prefix = executableFolder.substr(0, executableFolder.size() - tail.size());
    const std::string share = JoinPath(prefix, "share/kirvane");
    FileStatus status;
    if (GetFileStatus(share, status) == 0 && status.isDirectory) return share;
  }
  return {};
}

}  // namespace

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return MakeAbsolutePath(".");
  std::string exe(buf, size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == 0) return "/";
  return slash == std::string::npos ? MakeAbsolutePath(".") : exe.substr(0, slash);
}

const std::string& ProgramFolder() {
  ProgramFolderState& s = State();
  if (!s.testFolder.empty()) return s.testFolder;
  if (s.programFolder.empty()) {
    const std::string executable = ExecutableFolder();
    const std::string installed = InstalledDataFolder(executable);
    s.programFolder = installed.empty() ? executable : installed;
  }
  return s.programFolder;
}

std::string HelperProgramPath(const char* name) {
  const std::string executable = ExecutableFolder();
  const std::string beside = JoinPath(executable, name);
  if (FileExists(beside) == 0 || InstalledDataFolder(executable).empty()) return beside;
  const std::string prefix = executable.substr(0, executable.find_last_of('/'));
  return JoinPath(prefix, std::string("lib/kirvane/") + name);
}

const std::string& WritableProgramFolder() {
  ProgramFolderState& s = State();
  if (!s.testWritable.empty()) return s.testWritable;
  if (!s.testFolder.empty()) return s.testFolder;
  if (s.writableFolder.empty()) {
    const std::string& program = ProgramFolder();
    // An installed program never writes into its installation, whoever
    // runs it: its users' files go to their own folders.
    if (InstalledDataFolder(ExecutableFolder()).empty() && ::access(program.c_str(), W_OK | X_OK) == 0) {
      s.writableFolder = program;
    } else {
      s.writableFolder = UserDataFolder();
      CreateFolders(s.writableFolder);
    }
  }
  return s.writableFolder;
}

namespace {

bool IsWithin(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

}  // namespace

bool IsInReadOnlyProgramFolder(std::string_view path) {
  const std::string& program = ProgramFolder();
  const std::string& writable = WritableProgramFolder();
  if (writable == program) return false;
  // Compared as the file system names them: a path through a link to the
  // installation is inside it too.
  const std::string real = RealPath(ResolvePathCase(path));
  if (IsWithin(real, RealPath(writable))) return false;
  if (IsWithin(real, RealPath(program))) return true;
  if (!State().testFolder.empty()) return false;
  // An installed program's own modules and the program itself.
  const std::string share = InstalledDataFolder(ExecutableFolder());
  if (share.empty()) return false;
  const std::string prefix = share.substr(0, share.size() - std::string_view("/share/kirvane").size());
  return IsWithin(real, RealPath(JoinPath(prefix, "lib/kirvane"))) || real == RealPath(JoinPath(prefix, "bin/kirvane"));
}

void SetProgramFolderForTest(std::string_view folder, std::string_view writable) {
  auto absolute = [](std::string_view text) {
    std::string f = NormalizeSeparators(text);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f.empty() ? f : MakeAbsolutePath(f);
  };
  ProgramFolderState& s = State();
  s.testFolder = absolute(folder);
  s.testWritable = s.testFolder.empty() ? std::string() : absolute(writable);
  if (!s.testWritable.empty()) CreateFolders(s.testWritable);
  // A temporary folder is gone once the program no longer lives there.
  auto inMade = [&s](const std::string& f) {
    return f == s.madeFolder || (f.size() > s.madeFolder.size() && f.compare(0, s.madeFolder.size(), s.madeFolder) == 0 &&
                                 f[s.madeFolder.size()] == '/');
  };
  if (!inMade(s.testFolder)) s.RemoveMadeFolder();
}

std::string UseTemporaryProgramFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = JoinPath(tmp && *tmp ? tmp : "/tmp", "kirvane-test-XXXXXX");
  if (!::mkdtemp(templ.data())) return {};
  SetProgramFolderForTest(templ);
  State().madeFolder = State().testFolder;
  return State().testFolder;
}

}  // namespace kv::platform
