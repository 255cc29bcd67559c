// Files replaced through a temporary beside them: the old file survives any
// failure, the previous version is kept as a backup when asked, and no
// temporary is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

TEST(SafeSave, ReplacesTheFileAndKeepsTheBackupWhenAsked) {
  TempFolder dir;
  const std::string target = dir.File("AMP.CIR");
  EXPECT_EQ(SafeSaveTempPath(target), target + "$$TEMP$$");

  // The first save of a new file: no previous file, no backup.
  dir.Write("AMP.CIR$$TEMP$$", "first");
  ASSERT_EQ(ReplaceWithSavedFile(SafeSaveTempPath(target), target, true), 0);
  EXPECT_EQ(Read(target), "first");
  EXPECT_EQ(platform::FileExists(target + "_bak"), ENOENT);
  EXPECT_EQ(platform::FileExists(SafeSaveTempPath(target)), ENOENT);

  // The next save keeps the previous file as the backup, replacing an older one.
  dir.Write("AMP.CIR_bak", "stale");
  dir.Write("AMP.CIR$$TEMP$$", "second");
  ASSERT_EQ(ReplaceWithSavedFile(SafeSaveTempPath(target), target, true), 0);
  EXPECT_EQ(Read(target), "second");
  EXPECT_EQ(Read(target + "_bak"), "first");

  // Without a backup the file is simply replaced.
  dir.Write("AMP.CIR$$TEMP$$", "third");
  ASSERT_EQ(ReplaceWithSavedFile(SafeSaveTempPath(target), target, false), 0);
  EXPECT_EQ(Read(target), "third");
  EXPECT_EQ(Read(target + "_bak"), "first");
  EXPECT_EQ(platform::FileExists(SafeSaveTempPath(target)), ENOENT);
}

TEST(SafeSave, AFailureLeavesTheFileAsItWas) {
  TempFolder dir;
  const std::string target = dir.File("LIB.CMP");
  dir.Write("LIB.CMP", "old");
  // A temporary that is not there cannot be put through to the disk.
  EXPECT_EQ(ReplaceWithSavedFile(SafeSaveTempPath(target), target, true), 16000 + ENOENT);
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(platform::FileExists(target + "_bak"), ENOENT);

  // The final rename fails (a folder stands in the target's way once the
  // old file has moved aside): the old file is put back.
  const std::string blocked = dir.File("X.CIR");
  dir.Write("X.CIR", "previous");
  dir.Write("X.CIR$$TEMP$$", "new");
  ASSERT_EQ(platform::CreateFolders(dir.File("X.CIR_bak/inside")), 0);
  EXPECT_NE(ReplaceWithSavedFile(SafeSaveTempPath(blocked), blocked, true), 0);
  EXPECT_EQ(Read(blocked), "previous");
  EXPECT_EQ(platform::FileExists(SafeSaveTempPath(blocked)), ENOENT);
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
    const std::string temporary = SafeSaveTempPath(link);
    EXPECT_EQ(temporary, real + "$$TEMP$$");
    std::ofstream(temporary, std::ios::binary) << (backup ? "second" : "third");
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
