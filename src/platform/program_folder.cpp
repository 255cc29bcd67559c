#include "platform/program_folder.h"

#include <unistd.h>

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
  if (s.programFolder.empty()) s.programFolder = ExecutableFolder();
  return s.programFolder;
}

const std::string& WritableProgramFolder() {
  ProgramFolderState& s = State();
  if (!s.testFolder.empty()) return s.testFolder;
  if (s.writableFolder.empty()) {
    const std::string& program = ProgramFolder();
    if (IsFolderWritable(program)) {
      s.writableFolder = program;
    } else {
      s.writableFolder = UserDataFolder();
      CreateFolders(s.writableFolder);
    }
  }
  return s.writableFolder;
}

void SetProgramFolderForTest(std::string_view folder) {
  std::string f = NormalizeSeparators(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  ProgramFolderState& s = State();
  s.testFolder = f.empty() ? f : MakeAbsolutePath(f);
  // A temporary folder is gone once the program no longer lives there.
  if (s.madeFolder != s.testFolder) s.RemoveMadeFolder();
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
