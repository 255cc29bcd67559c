// Files replaced through a temporary beside them: the old file survives any
// failure, the previous version is kept as a backup when asked, and no
// temporary is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/safe_save.h"
#include "platform/files.h"
#include "platform/temp_folder.h"

namespace kv {
namespace {

using kv::test::TempFolder;

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A temporary written under its own name, put in place of the file.
std::string Temporary(const std::string& target, const std::string& text) {
  std::string temporary;
  EXPECT_EQ(CreateSaveTemporary(target, temporary), 0);
  std::ofstream(temporary, std::ios::binary) << text;
  return temporary;
}

TEST(SafeSave, ReplacesTheFileAndKeepsTheBackupWhenAsked) {
  TempFolder dir;
  const std::string target = dir.File("AMP.CIR");

  // The first save of a new file: no previous file, no backup.
  std::string temporary = Temporary(target, "first");
  ASSERT_EQ(ReplaceWithSavedFile(temporary, target, true), 0);
  EXPECT_EQ(Read(target), "first");
  EXPECT_EQ(platform::FileExists(target + "_bak"), ENOENT);
  EXPECT_EQ(platform::FileExists(temporary), ENOENT);

  // The next save keeps the previous file as the backup, replacing an older one.
  dir.Write("AMP.CIR_bak", "stale");
  ASSERT_EQ(ReplaceWithSavedFile(Temporary(target, "second"), target, true), 0);
  EXPECT_EQ(Read(target), "second");
  EXPECT_EQ(Read(target + "_bak"), "first");

  // Without a backup the file is simply replaced.
  temporary = Temporary(target, "third");
  ASSERT_EQ(ReplaceWithSavedFile(temporary, target, false), 0);
  EXPECT_EQ(Read(target), "third");
  EXPECT_EQ(Read(target + "_bak"), "first");
  EXPECT_EQ(platform::FileExists(temporary), ENOENT);
}

// Every save has a temporary of its own, made new beside the file and named
// by its process; the temporaries of processes that are gone (a save that
// was killed) go at the next save of the file, those of running ones stay.
TEST(SafeSave, EachSaveHasItsOwnTemporaryAndDeadOnesAreRemoved) {
  TempFolder dir;
  const std::string target = dir.File("AMP.CIR");
  std::string a, b;
  ASSERT_EQ(CreateSaveTemporary(target, a), 0);
  ASSERT_EQ(CreateSaveTemporary(target, b), 0);
  EXPECT_NE(a, b);
  const std::string own = target + "$$TEMP$$" + std::to_string(getpid()) + "-";
  EXPECT_EQ(a.rfind(own, 0), 0u) << a;
  EXPECT_EQ(b.rfind(own, 0), 0u) << b;
  EXPECT_EQ(Read(a), "");
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const char* stale[] = {"AMP.CIR$$TEMP$$", "AMP.CIR$$TEMP$$$$TEMP$$"};  // the random part; a temporary's temporary
  dir.Write(stale[0] + dead + "-0badcafe", "killed");
  dir.Write(stale[1] + dead, "killed");
  dir.Write("AMP.CIR$$TEMP$$1-00000000", "running");  // process 1 always runs
  dir.Write("AMP.CIR$$TEMP$$notes", "not a temporary");
  dir.Write("BMP.CIR$$TEMP$$" + dead + "-0badcafe", "another file's");
  std::string c;
  ASSERT_EQ(CreateSaveTemporary(target, c), 0);
  EXPECT_EQ(platform::FileExists(dir.File(stale[0] + dead + "-0badcafe")), ENOENT);
  EXPECT_EQ(platform::FileExists(dir.File(stale[1] + dead)), ENOENT);
  for (const std::string& kept : {a, b, c, dir.File("AMP.CIR$$TEMP$$1-00000000"), dir.File("AMP.CIR$$TEMP$$notes"),
                                  dir.File("BMP.CIR$$TEMP$$" + dead + "-0badcafe")})
    EXPECT_EQ(platform::FileExists(kept), 0) << kept;
}

TEST(SafeSave, AFailureLeavesTheFileAsItWas) {
  TempFolder dir;
  const std::string target = dir.File("LIB.CMP");
  dir.Write("LIB.CMP", "old");
  // A temporary that is not there cannot be put through to the disk.
  EXPECT_EQ(ReplaceWithSavedFile(target + "$$TEMP$$gone", target, true), 16000 + ENOENT);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(platform::FileExists(target + "_bak"), ENOENT);

  // The final rename fails (an empty folder stands under the temporary's
  // name; it takes the file's mode as a temporary does, so it holds nothing
  // a user without rights to enter it could not remove): the previous file
  // keeps its name and the older backup stays.
  const std::string blocked = dir.File("X.CIR");
  dir.Write("X.CIR", "previous");
  dir.Write("X.CIR_bak", "older");
  const std::string folder = dir.File("X.CIR$$TEMP$$folder");
  ASSERT_EQ(platform::CreateFolders(folder), 0);
  EXPECT_NE(ReplaceWithSavedFile(folder, blocked, true), 0);
  EXPECT_EQ(Read(blocked), "previous");
  EXPECT_EQ(Read(blocked + "_bak"), "older");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);  // LIB.CMP, X.CIR, X.CIR_bak

  // A folder in the backup's place costs no save: the new file is in place.
  const std::string temporary = Temporary(blocked, "new");
  platform::RemoveFile(blocked + "_bak");
  ASSERT_EQ(platform::CreateFolders(dir.File("X.CIR_bak/inside")), 0);
  EXPECT_EQ(ReplaceWithSavedFile(temporary, blocked, true), 0);
  EXPECT_EQ(Read(blocked), "new");
  EXPECT_EQ(platform::FileExists(temporary), ENOENT);

  // A temporary that cannot be made (its folder is not there) is the
  // save's error; nothing is left.
  std::string none = "unchanged";
  EXPECT_EQ(CreateSaveTemporary(dir.File("gone/LIB.CMP"), none), 16000 + ENOENT);
  EXPECT_EQ(none, "");
}

// A file whose name is as long as the file system takes (255 bytes) is
// saved like any other: its temporary gives up the end of the name to fit
// beside it (the mark and the process had made it too long to create), and
// a dead save's temporary of it is still found as its own.
TEST(SafeSave, NamesAsLongAsTheSystemTakes) {
  TempFolder dir;
  for (size_t length : {200u, 230u, 251u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length, 'L') + ".CMP";
    const std::string target = dir.File(name);
    dir.Write(name, "old");
    const std::string temporary = Temporary(target, "new");
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.rfind(dir.File(""), 0), 0u) << temporary;
    EXPECT_LE(temporary.size() - dir.File("").size(), 255u) << temporary;
    ASSERT_EQ(ReplaceWithSavedFile(temporary, target, false), 0);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(platform::FileExists(temporary), ENOENT);
  }
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  // A temporary of the longest name as a killed save would have left it:
  // named as this process's, with the dead process in its place.
  const std::string target = dir.File(std::string(251, 'L') + ".CMP");
  std::string first, second;
  ASSERT_EQ(CreateSaveTemporary(target, first), 0);
  const std::string stale = first.substr(0, first.find("$$TEMP$$") + 8) + std::to_string(child) + "-0badcafe";
  ASSERT_EQ(platform::RenameNoReplace(first, stale), 0);
  ASSERT_EQ(CreateSaveTemporary(target, second), 0);
  EXPECT_EQ(platform::FileExists(stale), ENOENT);
  platform::RemoveFile(second);
}

}  // namespace
// A save through a symbolic link replaces the file the link names and
// leaves the link; the saved file keeps the permissions the user gave it.
TEST(SafeSave, LinksStayLinksAndModesStay) {
  TempFolder dir;
  platform::CreateFolders(dir.File("real"));
  const std::string real = dir.File("real/AMP.CIR"), link = dir.File("AMP.CIR");
  dir.Write("real/AMP.CIR", "first");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(symlink("real/AMP.CIR", link.c_str()), 0);
  for (bool backup : {true, false}) {
    const std::string temporary = Temporary(link, backup ? "second" : "third");
    EXPECT_EQ(temporary.rfind(real + "$$TEMP$$", 0), 0u) << temporary;
    ASSERT_EQ(ReplaceWithSavedFile(temporary, link, backup), 0);
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Read(link), backup ? "second" : "third");
  }
  EXPECT_EQ(Read(real + "_bak"), "first");
  EXPECT_EQ(platform::FileExists(link + "_bak"), ENOENT);
}

}  // namespace kv
