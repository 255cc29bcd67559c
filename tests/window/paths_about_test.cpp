// File > Paths and Help > About, opened from the menus and driven by
// clicks and typing: the three folder lists shown, accepted, refused folder
// by folder with the dialog kept open, and kept on Cancel; the About box's
// version line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/paths_dialog.h"
#include "core/file_paths.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"

namespace kv::test {
namespace {

class PathsAbout : public SchematicDrawing {
 protected:
  std::string Folder(const std::string& name) {
    const fs::path p = fs::path(folder_) / name;
    fs::create_directories(p);
    return p.string();
  }
  // Runs File > Paths with `user` in the dialog; the messages shown meanwhile
  // are collected (each answered with OK).
  void RunPaths(std::function<void(CDialog&)> user) {
    SetModalRunner(DialogUser([this, user](CDialog& d) {
      if (d.TemplateId() == 1023) {
        std::string text = d.GetDlgItemText(101);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        messages.push_back(text);
        ClickOn(d.GetDlgItem(IDOK));
        return;
      }
      ASSERT_EQ(d.TemplateId(), kCmdFilePaths);
      user(d);
    }));
    ChooseMenuItem('F', MenuBarPopup("&File"), "Paths...");
  }
  std::vector<std::string> messages;
};

// A first start: the lists name folders the program made in the folder it
// writes to, so OK takes them as they are.
TEST_F(PathsAbout, DefaultFoldersExistFromTheFirstStart) {
  bool closed = false;
  std::vector<std::string> shown;
  RunPaths([&](CDialog& d) {
    for (UINT id : {kPathsData, kPathsLibrary, kPathsPicture}) shown.push_back(d.GetDlgItemText(id));
    ClickOn(d.GetDlgItem(IDOK));
    closed = d.IsEnded();
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(shown.size(), 3u);
  for (const std::string& list : shown) {
    const std::string first = list.substr(0, list.find(';'));
    EXPECT_TRUE(fs::is_directory(first)) << first;
    EXPECT_EQ(first.rfind(WritableProgramFolder() + "/", 0), 0u) << first;
  }
}

TEST_F(PathsAbout, PathsShowsAndStoresTheThreeLists) {
  const std::string a = Folder("a"), b = Folder("b"), lib = Folder("lib");
  const std::string data0 = GetDirectory(kDirData), lib0 = GetDirectory(kDirLibrary), pic0 = GetDirectory(kDirPicture);
  bool closed = false;
  RunPaths([&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(kPathsData), data0);
    EXPECT_EQ(d.GetDlgItemText(kPathsLibrary), lib0);
    EXPECT_EQ(d.GetDlgItemText(kPathsPicture), pic0);
    // Two folders with an empty entry between them, one folder, no folder.
    TypeInto(d.GetDlgItem(kPathsData), a + ";;" + b);
    TypeInto(d.GetDlgItem(kPathsLibrary), lib);
    ClickOn(d.GetDlgItem(kPathsPicture));
    PressKey(d.GetDlgItem(kPathsPicture), 'A', MOD_CONTROL);
    PressKey(d.GetDlgItem(kPathsPicture), VK_DELETE);
    ClickOn(d.GetDlgItem(IDOK));
    closed = d.IsEnded();
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(std::string(GetDirectory(kDirData)), a + ";;" + b);
  EXPECT_EQ(std::string(GetDirectory(kDirLibrary)), lib);
  EXPECT_EQ(std::string(GetDirectory(kDirPicture)), "");
}

// A missing folder in the data list (after an empty entry) and in the
// picture list: each named in turn, the dialog stays open with nothing
// stored; mended, OK closes it. Cancel keeps the lists.
TEST_F(PathsAbout, PathsRefusesFoldersThatDoNotExist) {
  const std::string a = Folder("a"), missing = (fs::path(folder_) / "nowhere").string();
  const std::string missing2 = (fs::path(folder_) / "gone").string();
  const std::string data0 = GetDirectory(kDirData);
  RunPaths([&](CDialog& d) {
    TypeInto(d.GetDlgItem(kPathsData), a + ";;" + missing + ";" + a);
    TypeInto(d.GetDlgItem(kPathsPicture), a + ";" + missing2);
    ClickOn(d.GetDlgItem(IDOK));
    EXPECT_FALSE(d.IsEnded());
    EXPECT_EQ(messages, (std::vector<std::string>{"Bad path '" + missing + "'.", "Bad path '" + missing2 + "'."}));
    EXPECT_EQ(std::string(GetDirectory(kDirData)), data0);
    EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(kPathsPicture));
    TypeInto(d.GetDlgItem(kPathsPicture), a);
    ClickOn(d.GetDlgItem(IDOK));
    EXPECT_EQ(messages.size(), 3u);  // the data list still holds the missing folder
    TypeInto(d.GetDlgItem(kPathsData), a);
    ClickOn(d.GetDlgItem(IDOK));
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_EQ(std::string(GetDirectory(kDirData)), a);
  EXPECT_EQ(std::string(GetDirectory(kDirPicture)), a);
  RunPaths([&](CDialog& d) {
    TypeInto(d.GetDlgItem(kPathsData), Folder("other"));
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(std::string(GetDirectory(kDirData)), a);
}

TEST_F(PathsAbout, AboutNamesTheVersion) {
  std::string version;
  SetModalRunner(DialogUser([&](CDialog& d) {
    EXPECT_EQ(d.TemplateId(), kCmdAbout);
    version = d.GetDlgItemText(kAboutVersion);
    ClickOn(d.GetDlgItem(IDOK));
    EXPECT_TRUE(d.IsEnded());
  }));
  ChooseMenuItem('H', MenuBarPopup("&Help"), "&About Kirvane...");
  EXPECT_EQ(version, "Kirvane Version 7.2.0.0");
}

}  // namespace
}  // namespace kv::test
