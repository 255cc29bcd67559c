// The program as installed: the build's install script ("cmake --install")
// run into a temporary prefix, the prefix made read-only, and the program
// reading its files from the prefix's share/kirvane (named directly or
// through a link to the prefix) while its user's files go to the user's
// data folder ($XDG_DATA_HOME/kirvane), as the installed program keeps them.
// The sources that use it are given KV_CMAKE and KV_BUILD_DIR.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "platform/program_folder.h"

namespace kv::test {

class InstalledProgram {
 public:
  // Installs into <folder>/prefix, leaves `extra` files (relative path,
  // bytes) in the installation as a site may add them, makes it read-only
  // and has the program run from it, through <folder>/link when asked.
  void InstallProgram(const std::string& folder, bool throughLink = false,
               const std::map<std::string, std::string>& extra = {}) {
    namespace fs = std::filesystem;
    prefix_ = fs::path(folder) / "prefix";
    home_ = fs::path(folder) / "home";
    link_ = fs::path(folder) / "link";
    // The install script, its list of installed files kept in the test's
    // folder rather than in the build tree.
    std::ifstream in(KV_BUILD_DIR "/cmake_install.cmake", std::ios::binary);
    std::string script{std::istreambuf_iterator<char>(in), {}};
    const std::string manifest = "\"" KV_BUILD_DIR "/${CMAKE_INSTALL_MANIFEST}\"";
    const size_t at = script.find(manifest);
    ASSERT_NE(at, std::string::npos) << "the install script names no list of installed files";
    script.replace(at, manifest.size(), "\"" + folder + "/${CMAKE_INSTALL_MANIFEST}\"");
    std::ofstream(fs::path(folder) / "install.cmake", std::ios::binary) << script;
    const std::string install = "'" KV_CMAKE "' -DCMAKE_INSTALL_PREFIX='" + prefix_.string() + "' -P '" + folder +
                                "/install.cmake' >'" + folder + "/install.txt' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    ASSERT_TRUE(fs::exists(prefix_ / "share/kirvane/lib/NOM.LIB"));
    for (const auto& [path, bytes] : extra) std::ofstream(prefix_ / path, std::ios::binary) << bytes;
    ASSERT_EQ(std::system(("chmod -R a-w '" + prefix_.string() + "'").c_str()), 0);
    installed_ = Snapshot();
    fs::create_directory_symlink(prefix_, link_);
    platform::SetProgramFolderForTest(((throughLink ? link_ : prefix_) / "share/kirvane").string(),
                                      (home_ / "data/kirvane").string());
  }
  // The installation made writable again, so that the test's folder can go.
  void Uninstall() {
    if (!prefix_.empty()) std::system(("chmod -R u+w '" + prefix_.string() + "'").c_str());
  }
  // Every path of the installation with its permissions and its bytes.
  std::map<std::string, std::pair<int, std::string>> Snapshot() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::pair<int, std::string>> listing;
    for (const auto& e : fs::recursive_directory_iterator(prefix_)) {
      const auto status = fs::symlink_status(e.path());
      listing[e.path().string()] = {int(status.permissions()), fs::is_regular_file(status) ? Bytes(e.path()) : ""};
    }
    return listing;
  }
  // The paths added, removed or changed since the installation (empty: none).
  std::string Changes() const {
    const auto now = Snapshot();
    std::string changed;
    for (const auto& [path, entry] : now)
      if (!installed_.count(path) || installed_.at(path) != entry) changed += path + "\n";
    for (const auto& [path, entry] : installed_)
      if (!now.count(path)) changed += path + " (gone)\n";
    return changed;
  }
  // Runs the installed program's batch on `list` in `work`, with the user's
  // home and data folder and no display: the exit status (-1 when it did
  // not end by itself).
  int RunBatch(const std::filesystem::path& work, const std::string& list) const {
    const std::string command = "cd '" + work.string() + "' && timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM HOME='" +
                                home_.string() + "' XDG_DATA_HOME='" + (home_ / "data").string() + "' '" +
                                (prefix_ / "bin/kirvane").string() + "' @" + list + " >out.txt 2>&1";
    const int ran = std::system(command.c_str());
    return WIFEXITED(ran) ? WEXITSTATUS(ran) : -1;
  }
  static std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path prefix_, home_, link_;
  std::map<std::string, std::pair<int, std::string>> installed_;
};

}  // namespace kv::test
