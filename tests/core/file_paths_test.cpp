/*
 * Checks how file names are resolved against folder lists, taken apart and rebuilt, and how files
 * are searched for. Real files in temporary folders stand behind the lookups, and letter case
 * often differs between the name asked for and the name on disk. Most helpers edit the caller's
 * kMaxPathText buffer in place, so a test looks at both the return code and the buffer. Tests that
 * change the program folder or the directories use a fixture, since that state is shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_paths.h"
#include "platform/program_folder.h"
#include "platform/temp_folder.h"

namespace kv {
namespace {

using kv::test::TempFolder;

// Gives the program a temporary home folder and puts the three directories back afterwards. The
// saved texts are copies, so a test may set the directories freely.
class FilePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder has to be set before InitProgramDirectory runs, or the program directory would be
    // taken from the previous one.
    platform::SetProgramFolderForTest(program_.Path());
    InitProgramDirectory();
    for (int k = 0; k < 3; ++k) saved_[k] = GetDirectory(k);
  }
  void TearDown() override {
    for (int k = 0; k < 3; ++k) SetDirectory(k, saved_[k].c_str());
    platform::SetProgramFolderForTest("");
    FreeProgramDirectory();
  }
  TempFolder program_;
  std::string saved_[3];
};

TEST_F(FilePathsTest, BareNameIsFoundInTheSecondFolderOfTheList) {
  TempFolder a, b;
  b.Write("nom.lib", ".MODEL D1 D");
  // Folders are separated by ';'. The second ends in a slash and the first does not, yet the
  // joined path must hold a single slash.
  SetDirectory(kDirLibrary, (a.Path() + ";" + b.Path() + "/").c_str());
  char path[kMaxPathText] = "  NOM.LIB ";  // another case, blanks around
  EXPECT_EQ(ResolveFileName(path, kDirLibrary), 0);
  // The blanks are gone but the typed spelling stays, although the file is called nom.lib.
  // CheckFileExists must therefore accept another case.
  EXPECT_EQ(std::string(path), b.Path() + "/NOM.LIB");
  EXPECT_EQ(CheckFileExists(path), 0);
}

TEST_F(FilePathsTest, BareNameFoundNowhereStaysBare) {
  TempFolder a;
  SetDirectory(kDirLibrary, a.Path().c_str());
  char path[kMaxPathText] = "none.lib";
  // A failed lookup returns 16002 and leaves the buffer alone. The NoCheck variant below joins the
  // name to the folder without looking for the file and returns 0.
  EXPECT_EQ(ResolveFileName(path, kDirLibrary), 16002);
  EXPECT_STREQ(path, "none.lib");
  char kept[kMaxPathText] = "none.lib";
  EXPECT_EQ(ResolveFileNameNoCheck(kept, kDirLibrary), 0);
  EXPECT_EQ(std::string(kept), a.Path() + "/none.lib");
}

TEST_F(FilePathsTest, PathWithAFolderIsMadeAbsolute) {
  TempFolder a;
  a.Write("sub/x.cir", "");
  char path[kMaxPathText];
  // Mixes backslashes, a \"..\" step and another letter case; the result has forward slashes and
  // no detour.
  std::snprintf(path, sizeof path, "%s\\sub\\..\\sub\\X.CIR", a.Path().c_str());
  EXPECT_EQ(ResolveFileName(path, kDirData), 0);
  EXPECT_EQ(std::string(path), a.Path() + "/sub/X.CIR");
}

TEST(PathLists, EntriesSkipEmptyOnes) {
  const char* list = ";;C:\\a;;C:\\b\\;";
  std::vector<std::string> entries;
  char entry[kMaxPathText];
  // Each call copies one entry and returns where to go on; null ends the loop. Empty entries are
  // passed over, and a trailing backslash stays part of its entry.
  for (const char* rest = list; (rest = NextPathListEntry(rest, entry, sizeof entry));) entries.push_back(entry);
  EXPECT_EQ(entries, (std::vector<std::string>{"C:\\a", "C:\\b\\"}));
  char tiny[4];
  // Four bytes hold three characters and the terminator. An entry that does not fit ends the walk
  // with null, though another follows, and leaves its cut text in the buffer.
  EXPECT_EQ(NextPathListEntry("/long/entry;x", tiny, sizeof tiny), nullptr);
  EXPECT_STREQ(tiny, "/lo");
}

TEST_F(FilePathsTest, TempFilesGoToTheFirstTmpFolder) {
  char out[kMaxPathText];
  ::setenv("TMP", "/tmp/one;/tmp/two", 1);
  MakeTempFilePath(out, "x.tmp");
  EXPECT_STREQ(out, "/tmp/one/x.tmp");
  ::unsetenv("TMP");
  // Without TMP the file goes to the program folder.
  MakeTempFilePath(out, "x.tmp");
  EXPECT_EQ(std::string(out), program_.Path() + "/x.tmp");
}

TEST_F(FilePathsTest, DefaultFoldersAndJoins) {
  InitDefaultDirectories();
  EXPECT_EQ(std::string(GetDirectory(kDirData)), program_.Path() + "/data/");
  EXPECT_EQ(std::string(GetDirectory(kDirLibrary)), program_.Path() + "/library/");
  // The data and library folders end in a slash, the program folder does not, so code that joins
  // names must allow for both.
  EXPECT_EQ(std::string(GetDirectory(kDirProgram)), program_.Path());
  char buf[kMaxPathText];
  EXPECT_EQ(std::string(JoinHomePath(buf, sizeof buf, "krvn.dat")), program_.Path() + "/krvn.dat");
  EXPECT_EQ(std::string(JoinProgramPath(buf, sizeof buf, "help.kv7")), program_.Path() + "/help.kv7");
  char path[kMaxPathText] = "c:\\old\\place\\amp.cir";
  // Keeps the file name and replaces the folder, even one written with a drive and backslashes.
  MakePathInDirectory(path, kDirLibrary);
  EXPECT_EQ(std::string(path), program_.Path() + "/library/amp.cir");
}

// The default folders are made in the folder the program has when they are
// set, not in one it had before (a temporary folder removed since).
TEST_F(FilePathsTest, DefaultFoldersFollowTheProgramFolder) {
  InitDefaultDirectories();
  TempFolder moved;
  platform::SetProgramFolderForTest(moved.Path());
  // With the old folder deleted, a call that still used it would create it again, which the next
  // check would notice.
  std::filesystem::remove_all(program_.Path());
  InitDefaultDirectories();
  EXPECT_FALSE(std::filesystem::exists(program_.Path()));
  EXPECT_TRUE(std::filesystem::is_directory(moved.Path() + "/data"));
  EXPECT_EQ(std::string(GetDirectory(kDirProgram)), moved.Path());
}

TEST(PathParts, SplitAndExtensions) {
  // The extension starts at the last dot of the file name, so x.tar.gz has the base x.tar. A dot
  // in a folder name, as in dir.x, does not count.
  struct Case { const char* path; const char* base; const char* nameExt; const char* dir; const char* ext; };
  const Case cases[] = {
      {"/a/b/amp.cir", "amp", "amp.cir", "/a/b/", ".cir"},
      {"C:\\dir.x\\file", "file", "file", "C:\\dir.x\\", ""},
      {"nom.lib", "nom", "nom.lib", "", ".lib"},
      {"/a/x.tar.gz", "x.tar", "x.tar.gz", "/a/", ".gz"},
  };
  for (const Case& c : cases) {
    char out[kMaxPathText];
    EXPECT_STREQ(GetFileBaseName(out, c.path), c.base) << c.path;
    EXPECT_STREQ(GetFileNameAndExt(out, c.path), c.nameExt) << c.path;
    EXPECT_STREQ(GetFileDirectory(out, c.path), c.dir) << c.path;
    EXPECT_STREQ(GetFileExtension(out, c.path), c.ext) << c.path;
  }
  EXPECT_EQ(FindExtensionDot("C:\\dir.x\\file"), nullptr);
  char p[kMaxPathText] = "/d.x/lib.lbr";
  // The extension is given without its dot. An existing one is replaced, and a name without one
  // gets it appended.
  ReplaceFileExtension(p, "A");
  EXPECT_STREQ(p, "/d.x/lib.A");
  char q[kMaxPathText] = "/d.x/lib";
  ReplaceFileExtension(q, "INX");
  EXPECT_STREQ(q, "/d.x/lib.INX");
  char r[kMaxPathText] = "amp.cir";
  // Cuts the buffer at the dot and returns the text behind it.
  EXPECT_STREQ(StripExtension(r), "cir");
  EXPECT_STREQ(r, "amp");
  char s[kMaxPathText] = "amp";
  // Returns 1 when an extension was added and 0 when the name already had one.
  EXPECT_EQ(AddDefaultExtension(s), 1);
  EXPECT_STREQ(s, "amp.MAC");
  EXPECT_EQ(AddDefaultExtension(s), 0);
}

TEST_F(FilePathsTest, CircuitFileNames) {
  TempFolder lib;
  lib.Write("amp.MAC", "");
  SetDirectory(kDirLibrary, lib.Path().c_str());
  char out[kMaxPathText];
  // A bare name gets .MAC and is looked up in the library folder. A foreign extension is refused
  // with a message code, while .Cir is accepted in any case even if the file is missing.
  EXPECT_EQ(CheckCircuitFileName(out, "amp"), 0);
  EXPECT_EQ(std::string(out), lib.Path() + "/amp.MAC");
  EXPECT_EQ(CheckCircuitFileName(out, "amp.txt"), kMsgMacroExtension);
  EXPECT_EQ(CheckCircuitFileName(out, "filter.Cir"), 0);
  EXPECT_STREQ(out, "filter.Cir");  // not found: stays as given
}

TEST_F(FilePathsTest, UniqueExtensionSkipsExistingFiles) {
  TempFolder d;
  d.Write("x.0", "");
  d.Write("x.1", "");
  char path[kMaxPathText];
  std::snprintf(path, sizeof path, "%s/x.cir", d.Path().c_str());
  // Tries the numbers in turn as extensions: 0 and 1 are taken, so x.cir becomes x.2.
  MakeUniqueExtension(path);
  EXPECT_EQ(std::string(path), d.Path() + "/x.2");
}

TEST(FileSearchTest, ListsFilesInAnyCase) {
  TempFolder d;
  d.Write("A.LIB", "");
  d.Write("b.lib", "");
  d.Write("c.lbr", "");
  FileSearch search;
  char name[kMaxPathText];
  std::vector<std::string> names;
  std::string pattern = d.Path() + "\\*.lib";
  for (bool ok = search.First(pattern.c_str(), name); ok; ok = search.Next(name)) names.push_back(name);
  // A folder lists its files in no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.LIB", "b.lib"}));
  search.Close();
  search.Close();  // harmless twice
}

TEST_F(FilePathsTest, ModificationTimeInSeconds) {
  TempFolder d;
  d.Write("m.lib", "x");
  EXPECT_GT(GetFileModTime((d.Path() + "/M.LIB").c_str()), 1600000000);
  EXPECT_EQ(GetFileModTime((d.Path() + "/none").c_str()), 0);
}

}  // namespace
}  // namespace kv
