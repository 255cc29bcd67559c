// The file dialog worked as a user works it: names typed into its name box,
// folders and files picked in its list with keys and the mouse, the file
// type changed, and the questions it asks before it accepts a name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "app_fixture.h"
#include "core/file_paths.h"
#include "platform/file_dialog.h"
#include "ui/message_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr const char* kFilter = "Schematic (*.CIR)|*.CIR|All Files (*.*)|*.*|";

// Counts the hooks and may refuse names.
class HookedDialog : public CFileDialog {
 public:
  using CFileDialog::CFileDialog;
  int nameChanges = 0, typeChanges = 0;
  std::vector<std::string> offered;  // names the OK hook saw
  bool refuse = false;
  bool OnFileNameOK() override {
    offered.push_back(GetFileName());
    return refuse;
  }
  void OnTypeChange() override { ++typeChanges; }
  void OnFileNameChange() override { ++nameChanges; }
};

class FileDialogs : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    files.Write("a.cir", "* a\n");
    files.Write("b.CIR", "* b\n");
    files.Write("notes.txt", "notes\n");
    files.Write("sub/c.cir", "* c\n");
  }
  // Runs the dialog; `user` works it once it is on screen. Message boxes it
  // raises go to `answer` (their text; the button to click).
  int Run(CFileDialog& dialog, std::function<void(CFileDialog&)> user,
          std::function<UINT(const std::string&)> answer = {}) {
    SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      if (d.TemplateId() == kMessageDialogId) {
        std::string text = d.GetDlgItemText(kMessageTextId);
        questions.push_back(text);
        UINT button = answer ? answer(text) : UINT(IDOK);
        Click(d, button);
      } else if (auto* fd = dynamic_cast<CFileDialog*>(&d)) {
        user(*fd);
      }
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    return dialog.DoModal();
  }
  void Click(CDialog& d, UINT id) {
    CControl* b = d.GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    Backend().InjectMouse(*b, MouseAction::Click, MouseButton::Left, CPoint{8, 6}, 0, 0);
    PumpPendingMessages();
  }
  void Type(CFileDialog& d, UINT id, const std::string& text) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr);
    Backend().InjectKey(c, VK_END, 0, false);
    for (size_t i = 0; i < 40; ++i) Backend().InjectKey(c, VK_BACK, 0, false);
    Backend().InjectText(c, text);
    PumpPendingMessages();
  }
  void Key(CFileDialog& d, UINT id, int key, unsigned mods = 0) {
    Backend().InjectKey(d.GetDlgItem(id), key, mods, false);
    PumpPendingMessages();
  }
  std::vector<std::string> List(CFileDialog& d) { return d.GetDlgItem(kFileDialogList)->Items(); }
  // The height of one list row, from where the chosen row's highlight starts
  // and ends on screen.
  std::pair<int, int> ChosenRowOnScreen(CFileDialog& d) {
    PixelImage shot;
    EXPECT_TRUE(Backend().GrabWindowImage(*d.GetDlgItem(kFileDialogList), shot));
    std::uint32_t background = shot.Pixel(shot.Width() - 8, shot.Height() - 4) & 0xffffffu;
    int top = -1, bottom = -1;
    for (int y = 2; y < shot.Height() - 2; ++y) {
      bool lit = (shot.Pixel(shot.Width() / 2, y) & 0xffffffu) != background;
      if (lit && top < 0) top = y;
      if (!lit && top >= 0 && bottom < 0) bottom = y;
    }
    return {top, bottom};
  }

  test::TempFolder files;
  std::vector<std::string> questions;
};

// A name typed with a folder and without its extension opens the file the
// default extension completes; the list shows folders first, then the files
// of the chosen type.
TEST_F(FileDialogs, TypedNameOpensWithTheDefaultExtension) {
  ASSERT_NE(Start(), nullptr);
  HookedDialog d(true, "CIR", files.File("x"), OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, kFilter, GetMainFrame());
  ASSERT_EQ(Run(d, [&](CFileDialog& fd) {
              EXPECT_EQ(fd.GetWindowText(), "Open");
              EXPECT_EQ(fd.GetDlgItemText(kFileDialogFolder), files.Path());
              EXPECT_EQ(List(fd), (std::vector<std::string>{"../", "sub/", "a.cir", "b.CIR"}));
              Type(fd, kFileDialogName, "sub/c");
              Key(fd, kFileDialogName, VK_RETURN);
            }),
            IDOK);
  EXPECT_EQ(d.GetPathName(), files.File("sub/c.cir"));
  EXPECT_EQ(d.GetFileExt(), "cir");
  EXPECT_EQ(d.offered, (std::vector<std::string>{"c.cir"}));
  EXPECT_TRUE(questions.empty());
}

// Keys move through the list (a file's name goes into the name box); a
// double click opens a folder; another file type lists other files, and a
// pattern typed into the name box filters the list.
TEST_F(FileDialogs, ListAndTypeFollowTheUser) {
  ASSERT_NE(Start(), nullptr);
  HookedDialog d(true, "CIR", files.File(""), OFN_FILEMUSTEXIST, kFilter, GetMainFrame());
  ASSERT_EQ(Run(d, [&](CFileDialog& fd) {
              Key(fd, kFileDialogList, VK_END);
              EXPECT_EQ(fd.GetDlgItemText(kFileDialogName), "b.CIR");
              EXPECT_GE(d.nameChanges, 1);
              EXPECT_EQ(fd.GetPathName(), files.File("b.CIR"));

              Key(fd, kFileDialogType, VK_DOWN);  // All Files
              EXPECT_EQ(d.typeChanges, 1);
              EXPECT_EQ(fd.GetFilterIndex(), 2);
              EXPECT_EQ(List(fd), (std::vector<std::string>{"../", "sub/", "a.cir", "b.CIR", "notes.txt"}));

              Type(fd, kFileDialogName, "*.TXT");
              Key(fd, kFileDialogName, VK_RETURN);
              EXPECT_FALSE(fd.IsEnded());
              EXPECT_EQ(List(fd), (std::vector<std::string>{"../", "sub/", "notes.txt"}));

              Key(fd, kFileDialogList, VK_HOME);
              Key(fd, kFileDialogList, VK_DOWN);  // "sub/"
              auto [top, bottom] = ChosenRowOnScreen(fd);
              ASSERT_GT(bottom, top);
              Backend().InjectMouse(*fd.GetDlgItem(kFileDialogList), MouseAction::DoubleClick, MouseButton::Left,
                                    CPoint{20, (top + bottom) / 2}, 0, 0);
              PumpPendingMessages();
              EXPECT_EQ(fd.Folder(), files.File("sub"));
              Type(fd, kFileDialogName, "c.cir");
              Click(fd, IDOK);
            }),
            IDOK);
  EXPECT_EQ(d.GetPathName(), files.File("sub/c.cir"));
}

// Open refuses a file that is not there; Save asks before it replaces one
// (No keeps the dialog open); the program's own check may refuse a name.
TEST_F(FileDialogs, NamesAreCheckedBeforeTheyAreTaken) {
  ASSERT_NE(Start(), nullptr);
  HookedDialog open(true, "CIR", files.File(""), OFN_FILEMUSTEXIST, kFilter, GetMainFrame());
  EXPECT_EQ(Run(open, [&](CFileDialog& fd) {
              Type(fd, kFileDialogName, "missing");
              Click(fd, IDOK);
              EXPECT_FALSE(fd.IsEnded());
              Click(fd, IDCANCEL);
            }),
            IDCANCEL);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("missing.CIR"), std::string::npos) << questions[0];
  EXPECT_NE(questions[0].find("File not found."), std::string::npos) << questions[0];
  EXPECT_TRUE(open.GetPathName().empty());

  questions.clear();
  HookedDialog save(false, "CIR", files.File("a.cir"), OFN_OVERWRITEPROMPT, kFilter, GetMainFrame());
  UINT reply = IDNO;
  EXPECT_EQ(Run(
                save,
                [&](CFileDialog& fd) {
                  EXPECT_EQ(fd.GetWindowText(), "Save As");
                  EXPECT_EQ(fd.GetDlgItemText(kFileDialogName), "a.cir");
                  Click(fd, IDOK);
                  EXPECT_FALSE(fd.IsEnded());
                  save.refuse = true;
                  reply = IDYES;
                  Click(fd, IDOK);
                  EXPECT_FALSE(fd.IsEnded()) << "the program's check refused the name";
                  save.refuse = false;
                  Click(fd, IDOK);
                },
                [&](const std::string&) { return reply; }),
            IDOK);
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0], "a.cir already exists.\nDo you want to replace it?");
  EXPECT_EQ(save.offered.size(), 2u);
  EXPECT_EQ(save.GetPathName(), files.File("a.cir"));
}

// Several files chosen with Ctrl+click come back as several paths.
TEST_F(FileDialogs, SeveralFilesAtOnce) {
  ASSERT_NE(Start(), nullptr);
  HookedDialog d(true, "CIR", files.File(""), OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, kFilter, GetMainFrame());
  ASSERT_EQ(Run(d, [&](CFileDialog& fd) {
              Key(fd, kFileDialogList, VK_END);  // b.CIR
              auto [top, bottom] = ChosenRowOnScreen(fd);
              ASSERT_GT(bottom, top);
              int row = bottom - top;
              Backend().InjectMouse(*fd.GetDlgItem(kFileDialogList), MouseAction::Click, MouseButton::Left,
                                    CPoint{20, top - row / 2}, MOD_CONTROL, 0);  // a.cir
              PumpPendingMessages();
              EXPECT_EQ(fd.GetDlgItemText(kFileDialogName), "\"a.cir\" \"b.CIR\"");
              Click(fd, IDOK);
            }),
            IDOK);
  EXPECT_EQ(d.GetPathNames(), (std::vector<std::string>{files.File("a.cir"), files.File("b.CIR")}));
}

// File > Open in the program (Ctrl+O): the dialog comes up, the user types a SPICE
// deck's name, and the deck opens in its window.
TEST_F(FileDialogs, FileOpenCommandOpensTheChosenFile) {
  ASSERT_NE(Start(), nullptr);
  files.Write("deck.ckt", "* deck\nR1 1 0 1k\n.END\n");
  bool shown = false;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    if (auto* fd = dynamic_cast<CFileDialog*>(&d)) {
      shown = true;
      EXPECT_EQ(fd->GetWindowText(), "Open");
      Type(*fd, kFileDialogName, files.File("deck.ckt"));
      Key(*fd, kFileDialogName, VK_RETURN);
    }
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('O', MOD_CONTROL);
  EXPECT_TRUE(shown);
  EXPECT_NE(FindOpenDocument(files.File("deck.ckt").c_str()), nullptr);
}

// A file open in a window and opened again (Ctrl+O, its name typed) through
// a link to it or to its folder brings its window forward: no second window
// edits the same file, where the one saved last would overwrite the other's
// changes. A schematic and a SPICE deck alike.
TEST_F(FileDialogs, AFileOpenedThroughALinkIsTheWindowOpenOnIt) {
  ASSERT_NE(Start(), nullptr);
  std::ifstream example(KV_SOURCE_DIR "/examples/schematic_rc.cir", std::ios::binary);
  files.Write("rc.cir", std::string{std::istreambuf_iterator<char>(example), {}});
  files.Write("deck.ckt", "* deck\nV1 1 0 1\nR1 1 0 1k\n.END\n");
  std::filesystem::create_directory_symlink(files.Path(), files.File("folder-link"));
  auto open = [&](const std::string& path) {
    SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      if (auto* fd = dynamic_cast<CFileDialog*>(&d)) {
        Type(*fd, kFileDialogName, path);
        Key(*fd, kFileDialogName, VK_RETURN);
      }
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    Press('O', MOD_CONTROL);
    return GetActiveDocumentFrame();
  };
  for (const std::string name : {"rc.cir", "deck.ckt"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_symlink(files.File(name), files.File("link-" + name));
    CMDIFrame* first = open(files.File(name));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), files.File(name));
    const int windows = GetDocWindowList().count;
    for (const std::string& other : {files.File("link-" + name), files.File("folder-link/" + name)}) {
      EXPECT_EQ(open(other), first) << other;
      EXPECT_EQ(GetDocWindowList().count, windows) << other;
    }
  }
}

// File > Open (Ctrl+O) offers every kind of document in its type box, its
// labels show their mnemonics as underlines (no "&" on screen), and the
// type chosen with the keyboard filters the list.
TEST_F(FileDialogs, FileOpenOffersEveryKindOfDocument) {
  ASSERT_NE(Start(), nullptr);
  files.Write("deck.ckt", "* deck\nR1 1 0 1k\n.END\n");
  std::vector<std::string> types, labels, listed;
  SetModalRunner([&](CDialog& d) -> int {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    if (auto* fd = dynamic_cast<CFileDialog*>(&d)) {
      types = fd->GetDlgItem(kFileDialogType)->Items();
      for (UINT label : {1090u, 1089u}) labels.push_back(Backend().NativeWindowText(*fd->GetDlgItem(label)));
      Type(*fd, kFileDialogName, files.File(""));
      Key(*fd, kFileDialogName, VK_RETURN);
      Key(*fd, kFileDialogType, VK_HOME);
      Key(*fd, kFileDialogType, VK_DOWN);
      Key(*fd, kFileDialogType, VK_DOWN);  // SPICE
      listed = List(*fd);
      Click(*fd, IDCANCEL);
    }
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('O', MOD_CONTROL);
  EXPECT_EQ(types, (std::vector<std::string>{"Schematic (*.CIR)", "Macro (*.MAC)", "SPICE (*.CKT;*.STM)",
                                             "SPICE library (*.LIB)", "Model Library (*.LBR)", "Model Data (*.MDL)",
                                             "Filter (*.RES;*.CAP;*.IND)", "All Files (*.*)"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"File name:", "Files of type:"}));
  EXPECT_EQ(listed, (std::vector<std::string>{"../", "sub/", "deck.ckt"}));
}

}  // namespace
