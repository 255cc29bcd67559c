#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/date_time.h"
#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/key_poll.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "temp_folder.h"

namespace kv::platform {
namespace {

using kv::test::TempFolder;

TEST(Paths, AbsoluteFormFoldsDotsAndBackslashes) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"/a/b/../c", "/a/c"},
      {"\\lib\\nom.lib", "/lib/nom.lib"},
      {"/a//./b/", "/a/b/"},
      {"/..", "/"},
      {"/a\\b/..\\c.txt", "/a/c.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeAbsolutePath(c.in), c.out) << c.in;
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(MakeAbsolutePath("x\\y.cir"), std::string(cwd) + "/x/y.cir");
}

TEST(Paths, LeadingSeparatorIsAbsolute) {
  EXPECT_TRUE(IsAbsolutePath("/tmp"));
  EXPECT_TRUE(IsAbsolutePath("\\tmp"));
  EXPECT_FALSE(IsAbsolutePath("tmp/x"));
  EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(Paths, NameInAnotherCaseIsFound) {
  TempFolder dir;
  dir.Write("Library/nom.lib", "x");
  struct Case { std::string in; std::string out; };
  const Case cases[] = {
      {dir.Path() + "/LIBRARY/NOM.LIB", dir.Path() + "/Library/nom.lib"},
      {dir.Path() + "\\library\\Nom.Lib", dir.Path() + "/Library/nom.lib"},
      {dir.Path() + "/Library/nom.lib", dir.Path() + "/Library/nom.lib"},
      // Missing file: the existing folder is matched, the new name kept.
      {dir.Path() + "/LIBRARY/New.LIB", dir.Path() + "/Library/New.LIB"},
      // The folder as written: the name alone is matched, or kept.
      {dir.Path() + "/Library/NOM.LIB", dir.Path() + "/Library/nom.lib"},
      {dir.Path() + "/Library/New.LIB", dir.Path() + "/Library/New.LIB"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePathCase(c.in), c.out) << c.in;
}

TEST(Paths, ExactSpellingWinsOverOtherCase) {
  TempFolder dir;
  dir.Write("a.txt", "lower");
  dir.Write("A.TXT", "upper");
  EXPECT_EQ(ResolvePathCase(dir.Path() + "/A.TXT"), dir.Path() + "/A.TXT");
  EXPECT_EQ(ResolvePathCase(dir.Path() + "/a.txt"), dir.Path() + "/a.txt");
}

TEST(Files, StatusOfFileInAnotherCase) {
  TempFolder dir;
  dir.Write("Data.cir", "12345");
  FileStatus st;
  ASSERT_EQ(GetFileStatus(dir.Path() + "/DATA.CIR", st), 0);
  EXPECT_TRUE(st.exists);
  EXPECT_EQ(st.size, 5);
  EXPECT_GT(st.modTime, 1600000000);
  EXPECT_EQ(GetFileStatus(dir.Path() + "/none.cir", st), ENOENT);
  EXPECT_FALSE(st.exists);
}

TEST(Files, WriteReplacesTheFileInAnotherCase) {
  TempFolder dir;
  dir.Write("krvn.dat", "old contents");
  std::FILE* f = OpenFile(dir.Path() + "/KRVN.DAT", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  FileStatus st;
  ASSERT_EQ(GetFileStatus(dir.Path() + "/krvn.dat", st), 0);
  EXPECT_EQ(st.size, 3);
  EXPECT_NE(FileExists(dir.Path() + "/KRVN.DAT"), ENOENT);  // found through the other case
}

TEST(Files, DenyWriteRefusesASecondWriterAndKeepsTheFile) {
  TempFolder dir;
  dir.Write("lib.lbr", "contents");
  std::FILE* reader = OpenFile(dir.File("lib.lbr"), "rb", Sharing::kDenyWrite);
  ASSERT_NE(reader, nullptr);
  // Another reader is fine; a writer is refused and the file is not truncated.
  std::FILE* reader2 = OpenFile(dir.File("lib.lbr"), "rb", Sharing::kDenyWrite);
  EXPECT_NE(reader2, nullptr);
  errno = 0;
  EXPECT_EQ(OpenFile(dir.File("lib.lbr"), "wb", Sharing::kDenyWrite), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(GetOpenFileLength(reader), 8);
  std::fclose(reader);
  std::fclose(reader2);
  std::FILE* writer = OpenFile(dir.File("lib.lbr"), "wb", Sharing::kDenyWrite);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(OpenFile(dir.File("lib.lbr"), "rb", Sharing::kDenyWrite), nullptr);
  std::fclose(writer);
}

TEST(Files, RenameNoReplaceKeepsAnExistingTarget) {
  TempFolder dir;
  dir.Write("x.lbr", "new");
  dir.Write("x.A", "backup");
  EXPECT_EQ(RenameNoReplace(dir.File("x.lbr"), dir.File("X.a")), EEXIST);
  FileStatus st;
  ASSERT_EQ(GetFileStatus(dir.File("x.A"), st), 0);
  EXPECT_EQ(st.size, 6);
  EXPECT_EQ(RenameNoReplace(dir.File("x.lbr"), dir.File("x.B")), 0);
  EXPECT_EQ(FileExists(dir.File("x.lbr")), ENOENT);
  EXPECT_EQ(FileExists(dir.File("x.B")), 0);
  EXPECT_EQ(RenameReplacing(dir.File("x.B"), dir.File("x.A")), 0);
  ASSERT_EQ(GetFileStatus(dir.File("x.A"), st), 0);
  EXPECT_EQ(st.size, 3);
}

TEST(DirSearch, WildcardsIgnoreCase) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*.LIB", "nom.lib", true},  {"*.lib", "NOM.LIB", true}, {"n?m.*", "NOM.LIB", true},
      {"*.LIB", "nom.lbr", false}, {"*.*", "README", true},    {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},    {"*", "x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DirSearch, ListsMatchingFiles) {
  TempFolder dir;
  dir.Write("a.LIB", "");
  dir.Write("b.lib", "");
  dir.Write("c.cir", "");
  DirSearch search;
  std::vector<std::string> names;
  for (bool ok = search.First(dir.Path() + "\\*.lib"); ok; ok = search.Next()) names.push_back(search.Name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.LIB", "b.lib"}));
  EXPECT_FALSE(search.First(dir.Path() + "/*.xyz"));
  EXPECT_TRUE(search.Name().empty());
}

TEST(ProgramFolder, TestHookGivesAFreshFolder) {
  std::string real = ProgramFolder();
  EXPECT_TRUE(IsAbsolutePath(real));
  std::string tmp = UseTemporaryProgramFolder();
  ASSERT_FALSE(tmp.empty());
  EXPECT_EQ(ProgramFolder(), tmp);
  EXPECT_EQ(WritableProgramFolder(), tmp);
  DirSearch search;
  EXPECT_FALSE(search.First(tmp + "/*"));  // empty
  SetProgramFolderForTest("");
  EXPECT_EQ(ProgramFolder(), real);
  ::rmdir(tmp.c_str());
}

// Tests that write settings and libraries into their temporary program
// folder leave nothing behind: the folder goes once the next test takes a
// new one or the real folder is restored.
TEST(ProgramFolder, TemporaryFolderIsRemovedWhenLeft) {
  std::string first = UseTemporaryProgramFolder();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(std::system(("mkdir -p '" + first + "/lib' && echo x > '" + first + "/lib/krvn.dat'").c_str()), 0);
  std::string second = UseTemporaryProgramFolder();
  ASSERT_NE(second, first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  SetProgramFolderForTest("");
  EXPECT_FALSE(std::filesystem::exists(second));
}

// An installed program's folder is never written, whoever runs the program
// (root, whom the file permissions do not stop, too) and however the path
// names it: directly, through a link to the installation, in another
// letter case, with ".." in it, relative to the current folder, or as a
// link in the user's folder to a file not yet made there. Reading goes
// on; the user's own folder, and a folder named like the installation's,
// are written.
TEST(ProgramFolder, TheInstallationIsNotWrittenThroughAnyPath) {
  TempFolder t;
  t.Write("prefix/share/kirvane/lib/NOM.LIB", "* shipped\n");
  t.Write("prefix/share/kirvane2/other.txt", "beside\n");
  t.Write("home/mine.txt", "mine\n");
  namespace fs = std::filesystem;
  fs::create_directory_symlink(t.File("prefix"), t.File("link"));
  fs::create_symlink(t.File("link/share/kirvane/lib/made.txt"), t.File("home/dangling.txt"));
  SetProgramFolderForTest(t.File("prefix/share/kirvane"), t.File("home"));
  const std::string here = MakeAbsolutePath(".");
  ASSERT_EQ(::chdir(t.File("link/share").c_str()), 0);
  struct Case { std::string path; bool refused; };
  const Case cases[] = {
      {t.File("prefix/share/kirvane/lib/NOM.LIB"), true},
      {t.File("link/share/kirvane/lib/NOM.LIB"), true},
      {t.File("link/share/kirvane/LIB/nom.lib"), true},
      {t.File("link/share/kirvane/lib/new.txt"), true},
      {t.File("link/share/kirvane/lib/new/deeper.txt"), true},
      {t.File("home/../link/share/kirvane/lib/NOM.LIB"), true},
      {"kirvane/lib/NOM.LIB", true},
      {t.File("home/mine.txt"), false},
      {t.File("link/share/kirvane2/other.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsInReadOnlyProgramFolder(c.path), c.refused);
    if (!c.refused) continue;
    errno = 0;
    EXPECT_EQ(OpenFile(c.path, "wb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(OpenFile(c.path, "ab"), nullptr);
    EXPECT_EQ(RemoveFile(c.path), EACCES);
    EXPECT_EQ(CreateFolders(c.path + ".d/sub"), EACCES);
    t.Write("home/moved.txt", "moved\n");
    EXPECT_EQ(RenameReplacing(t.File("home/moved.txt"), c.path), EACCES);
    EXPECT_EQ(RenameNoReplace(t.File("home/moved.txt"), c.path), EACCES);
  }
  EXPECT_FALSE(IsFolderWritable(t.File("link/share/kirvane/lib")));
  // A link of the user's to a file not made yet in the installation.
  EXPECT_TRUE(IsInReadOnlyProgramFolder(t.File("home/dangling.txt")));
  EXPECT_EQ(OpenFile(t.File("home/dangling.txt"), "wb"), nullptr);
  // Nothing moved out of the installation either, and it still reads.
  EXPECT_EQ(RenameReplacing(t.File("link/share/kirvane/lib/NOM.LIB"), t.File("home/taken.txt")), EACCES);
  std::string text;
  EXPECT_EQ(ReadFileText(t.File("link/share/kirvane/lib/NOM.LIB"), text), 0);
  EXPECT_EQ(text, "* shipped\n");
  EXPECT_FALSE(fs::exists(t.File("prefix/share/kirvane/lib/new.txt")));
  EXPECT_FALSE(fs::exists(t.File("prefix/share/kirvane/lib/made.txt")));
  EXPECT_FALSE(fs::exists(t.File("prefix/share/kirvane/lib/NOM.LIB.d")));
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(t.File("prefix/share/kirvane")), {}), 2);
  // The user's folder and the folder beside the installation are written.
  for (const std::string& path : {t.File("home/mine.txt"), t.File("link/share/kirvane2/other.txt")}) {
    std::FILE* f = OpenFile(path, "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) std::fclose(f);
  }
  ASSERT_EQ(::chdir(here.c_str()), 0);
  SetProgramFolderForTest("");
}

// The path the file system finally takes: links followed, also for a file
// not made yet and through a link to a file not made yet.
TEST(Files, RealPathFollowsLinksToFilesNotYetMade) {
  TempFolder t;
  t.Write("real/a.txt", "a");
  namespace fs = std::filesystem;
  const std::string real = fs::canonical(t.File("real")).string();
  fs::create_directory_symlink(t.File("real"), t.File("link"));
  fs::create_symlink("real/b.txt", t.File("to-b"));
  const std::pair<std::string, std::string> cases[] = {
      {t.File("link/a.txt"), real + "/a.txt"},
      {t.File("link/new/x.txt"), real + "/new/x.txt"},
      {t.File("link/./new/../y.txt"), real + "/y.txt"},
      {t.File("to-b"), real + "/b.txt"},
      {t.File("link/"), real},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(RealPath(path), expected) << path;
}

TEST(DateTime, ShortFormsInTheCLocale) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 14;
  t.tm_hour = 5;
  t.tm_min = 30;
  t.tm_sec = 11;
  EXPECT_EQ(FormatShortDate(t, "C"), "12/14/26");
  EXPECT_EQ(FormatShortTime(t, "C"), "05:30:11");
}

int FakeEsc() { return kKeyEscape; }

TEST(KeyPoll, NoWindowSystemMeansNoKey) {
  EXPECT_EQ(PollKey(), 0);
  KeyPollHook old = SetKeyPollHook(&FakeEsc);
  EXPECT_EQ(PollKey(), 27);
  SetKeyPollHook(old);
  EXPECT_EQ(PollKey(), 0);
}

}  // namespace
}  // namespace kv::platform
