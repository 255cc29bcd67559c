// The SPICE text window as a designer uses it: a .CKT file opened, typed
// into with the keyboard and the mouse, searched and replaced, saved and
// closed with each answer of the save prompt, and read back from disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "platform/pixel_image.h"
#include "core/history_list.h"
#include "ui/draw_context.h"
#include "ui/file_dialogs.h"
#include "ui/file_kinds.h"
#include "ui/font_sheet.h"
#include "ui/list_select_dialog.h"
#include "ui/message_dialog.h"
#include "ui/text_search.h"
#include "ui/text_window.h"
#include "ui/tool_bar_page.h"
#include "ui/window_tool_bar.h"

using namespace kv;
using namespace kv::platform;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file nobody may write while the guard lives: read-only, and immutable
// for the superuser, who writes read-only files.
struct UnwritableFile {
  explicit UnwritableFile(const std::string& path) : fd(open(path.c_str(), O_RDONLY)) {
    ok = fd >= 0 && chmod(path.c_str(), 0444) == 0;
    if (ok && geteuid() == 0)
      ok = immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                       (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  }
  ~UnwritableFile() {
    if (immutable) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
  int fd;
  int flags = 0;
  bool ok = false, immutable = false;
};

class TextWindow : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    AnswerQuestions();
  }
  // The user answers each question as the test says (Cancel when unsaid).
  void AnswerQuestions() {
    SetModalRunner([this](CDialog& d) {
      int answer = IDCANCEL;
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        if (!answers.empty()) {
          answer = answers.front();
          answers.erase(answers.begin());
        }
      }
      d.EndDialog(answer);
      return answer;
    });
  }
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  CTxtDraw* Open(const std::string& path) {
    CMDIFrame* frame = OpenFileByKind(path, kDocSpiceText);
    PumpPendingMessages();
    auto* text = dynamic_cast<CTxtFrame*>(frame);
    return text ? text->TextView() : nullptr;
  }
  // Keys typed on the keyboard go to the window with the focus.
  void Type(const std::string& text) {
    Backend().InjectText(nullptr, text);
    PumpPendingMessages();
  }
  void Click(CWnd& window, CPoint p, unsigned modifiers = 0) {
    Backend().InjectMouse(window, MouseAction::Click, MouseButton::Left, p, modifiers, 0);
    PumpPendingMessages();
  }
  // The client point in the middle of a character cell of the editor.
  CPoint Cell(CTxtEditWnd& e, int row, int column) {
    return {(e.CellLeft(column) + e.CellLeft(column + 1)) / 2, row * e.LineHeight() + e.LineHeight() / 2};
  }
  std::vector<std::string> messages;
  std::vector<int> answers;
};

// The window's Properties (F10) end with its tool bar: All Off takes the
// bar away, the text filling the window; Default with Left puts it back
// down the left side.
TEST_F(TextWindow, PropertiesChooseTheWindowsToolBar) {
  GetToolBarState().barsOn = true;  // a session with tool bars
  ASSERT_NE(Start(), nullptr);
  CTxtDraw* view = Open(MakeFile("bar.ckt", "R1 1 0 1k\r\n"));
  ASSERT_NE(view, nullptr);
  CMDIFrame* frame = view->frame;
  ASSERT_NE(frame->toolBar, nullptr);
  ASSERT_TRUE(frame->toolBar->IsWindow());
  int sheets = 0;
  auto properties = [&](std::initializer_list<UINT> clicks) {
    SetModalRunner(test::DialogUser([&](CDialog& d) {
      auto& sheet = dynamic_cast<CPropertySheet&>(d);
      ++sheets;
      ASSERT_EQ(sheet.GetPageCount(), 2);
      test::PressKey(sheet.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
      for (UINT id : clicks) test::ClickOn(sheet.GetActivePage()->GetDlgItem(id));
      test::ClickOn(d.GetDlgItem(IDOK));
    }));
    view->SetFocus();
    Press(VK_F10);
    AnswerQuestions();
  };
  properties({kTbAllOff});
  EXPECT_FALSE(frame->toolBar->IsWindow());
  EXPECT_EQ(view->GetWindowRect().top, 0);
  properties({kTbDefault, kTbLeft});
  EXPECT_EQ(sheets, 2);
  ASSERT_TRUE(frame->toolBar->IsWindow());
  EXPECT_FALSE(frame->toolBar->horizontal);
  EXPECT_GE(view->GetWindowRect().left, frame->toolBar->GetWindowRect().right);
}

// Open, type, select with the mouse and the keyboard, cut, paste, undo,
// replace, save; close with and without changes, answering each prompt;
// reopen. The file holds exactly what was typed, with CR LF line ends.
TEST_F(TextWindow, EditSaveCloseAndReopen) {
  ASSERT_NE(Start(), nullptr);
  std::string path = MakeFile("filter.ckt", "* filter\r\nR1 in out 1k\r\n");
  CTxtDraw* view = Open(path);
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& editor = view->textEditor;
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nR1 in out 1k\r\n");
  EXPECT_FALSE(view->IsModified());

  // A click at the start of the second line, then typing there.
  Click(editor, Cell(editor, 1, 0));
  ASSERT_EQ(Backend().GetFocus(), &editor);
  Type("C1 out 0 1u\r");
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 out 0 1u\r\nR1 in out 1k\r\n");
  EXPECT_TRUE(view->IsModified());

  // Shift+End selects the rest of the line, Ctrl+X cuts it, End then Ctrl+V
  // puts it at the end of the next one.
  Press(VK_HOME);
  Press(VK_END, MOD_SHIFT);
  EXPECT_EQ(editor.GetSelText(), "R1 in out 1k");
  Press('X', MOD_CONTROL);
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 out 0 1u\r\n\r\n");
  Press(VK_UP);
  Press(VK_END);
  Type(" ");
  Press('V', MOD_CONTROL);
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 out 0 1u R1 in out 1k\r\n\r\n");
  // The blank and the paste went in at one place, one after the other: one
  // step, which Ctrl+Z takes back and Ctrl+Y puts in again.
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 out 0 1u\r\n\r\n");
  Press('Y', MOD_CONTROL);
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 out 0 1u R1 in out 1k\r\n\r\n");

  // A double click selects the word "out"; F3 finds its next occurrence.
  Backend().InjectMouse(editor, MouseAction::DoubleClick, MouseButton::Left, Cell(editor, 1, 4), 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(editor.GetSelText(), "out");
  Press(VK_F3);
  int start, end;
  editor.GetSel(start, end);
  EXPECT_EQ(editor.GetSelText(), "out");
  EXPECT_EQ(start, int(editor.GetTextCopy().rfind("out")));

  // Replace All (the Replace dialog's button): every "out" becomes "vout", as one step.
  EXPECT_EQ(SearchDialog::ReplaceAll(view, "out", "vout"), 2);
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 vout 0 1u R1 in vout 1k\r\n\r\n");
  const std::string typed = editor.GetTextCopy();

  Press('Z', MOD_CONTROL);  // one step back is the text before Replace All
  EXPECT_EQ(editor.GetTextCopy(), "* filter\r\nC1 out 0 1u R1 in out 1k\r\n\r\n");
  Press('Y', MOD_CONTROL);

  // Ctrl+S writes the file.
  Press('S', MOD_CONTROL);
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(ReadFile(path), typed);

  // One more line; closing asks, and Cancel keeps the window and the text.
  Press(VK_END, MOD_CONTROL);
  Type("V1 in 0 1\r");
  CMDIFrame* frame = view->frame;
  answers = {IDCANCEL};
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Save changes in 'filter.ckt'?", 0), 0u) << messages[0];
  ASSERT_EQ(FindDocumentFrame(path), frame);
  EXPECT_EQ(ReadFile(path), typed);

  // No closes without saving.
  answers = {IDNO};
  frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_EQ(FindDocumentFrame(path), nullptr);
  EXPECT_EQ(ReadFile(path), typed);

  // Reopened, changed, and closed with Yes: the change is on disk.
  view = Open(path);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->textEditor.GetTextCopy(), typed);
  Click(view->textEditor, Cell(view->textEditor, 3, 0));
  Type(".end\r");
  answers = {IDYES};
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_EQ(FindDocumentFrame(path), nullptr);
  EXPECT_EQ(ReadFile(path), typed + ".end\r\n");

  // An unchanged window closes without a question.
  messages.clear();
  view = Open(path);
  ASSERT_NE(view, nullptr);
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(FindDocumentFrame(path), nullptr);
}

// The colours of the cells of one text row, background left out.
std::set<std::uint32_t> InkOf(const PixelImage& image, CTxtEditWnd& e, int row, int fromColumn, int toColumn,
                              std::uint32_t background) {
  std::set<std::uint32_t> ink;
  for (int y = row * e.LineHeight(); y < (row + 1) * e.LineHeight() && y < image.Height(); ++y)
    for (int x = e.CellLeft(fromColumn); x < e.CellLeft(toColumn) && x < image.Width(); ++x)
      if ((image.Pixel(x, y) & 0xffffffu) != background) ink.insert(image.Pixel(x, y) & 0xffffffu);
  return ink;
}

// What the window shows: statements in the text colour, comments after ';'
// in the comment colour, the selection inverted, the caret a bar inverted
// over the text at its place.
TEST_F(TextWindow, CommentColourSelectionAndCaretOnScreen) {
  ASSERT_NE(Start(), nullptr);
  CTxtDraw* view = Open(MakeFile("amp.ckt", "* two-stage amplifier\r\nR1 in out 1k ; load\r\n.end\r\n"));
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& e = view->textEditor;
  const std::uint32_t back = PixelImage::FromColor(PaletteColorRef(view->backColor, true)) & 0xffffffu;
  const std::uint32_t text = PixelImage::FromColor(PaletteColorRef(view->textFont.colour, true)) & 0xffffffu;
  const std::uint32_t comment = PixelImage::FromColor(PaletteColorRef(view->commentFont.colour, true)) & 0xffffffu;
  ASSERT_NE(text, comment);
  auto grab = [&] {
    PumpPendingMessages();
    PixelImage image;
    EXPECT_TRUE(Backend().GrabWindowImage(e, image));
    return image;
  };
  auto has = [](const std::set<std::uint32_t>& ink, std::uint32_t colour) { return ink.count(colour) != 0; };

  PixelImage shot = grab();
  // "R1 in out 1k " in the text colour, "; load" in the comment colour.
  std::set<std::uint32_t> statement = InkOf(shot, e, 1, 0, 12, back);
  std::set<std::uint32_t> tail = InkOf(shot, e, 1, 13, 19, back);
  std::set<std::uint32_t> first = InkOf(shot, e, 0, 0, 21, back);
  EXPECT_TRUE(has(statement, text));
  EXPECT_FALSE(has(statement, comment));
  EXPECT_TRUE(has(tail, comment));
  EXPECT_FALSE(has(tail, text));
  EXPECT_TRUE(has(first, text));  // only ';' starts a comment: a '*' line is drawn as any other
  EXPECT_FALSE(has(first, comment));
  EXPECT_TRUE(InkOf(shot, e, 1, 20, 30, back).empty());

  // The caret: a click before "in" puts it there, an inverted bar on the background's gap.
  Backend().InjectMouse(e, MouseAction::Click, MouseButton::Left,
                        CPoint{e.CellLeft(3) + 1, e.LineHeight() + e.LineHeight() / 2}, 0, 0);
  PumpPendingMessages();
  ASSERT_TRUE(e.CaretVisible());
  CRect caret = e.CaretRect();
  EXPECT_EQ(caret.left, e.CellLeft(3));
  EXPECT_EQ(caret.top, e.LineHeight());
  shot = grab();
  const std::uint32_t inverted = ~back & 0xffffffu;
  EXPECT_EQ(shot.Pixel(caret.left, caret.top + 1) & 0xffffffu, inverted);
  EXPECT_EQ(shot.Pixel(caret.left + 1, caret.bottom - 2) & 0xffffffu, inverted);

  // Shift+End selects "in out 1k ; load": its background cells turn inverted, the line before stays.
  Press(VK_END, MOD_SHIFT);
  EXPECT_EQ(e.GetSelText(), "in out 1k ; load");
  shot = grab();
  int invertedCells = 0;
  for (int column = 3; column < 19; ++column)
    if ((shot.Pixel(e.CellLeft(column) + 1, e.LineHeight() + 1) & 0xffffffu) == inverted) ++invertedCells;
  EXPECT_EQ(invertedCells, 16);
  EXPECT_EQ(shot.Pixel(e.CellLeft(1) + 1, e.LineHeight() + 1) & 0xffffffu, back);
  EXPECT_EQ(shot.Pixel(e.CellLeft(3) + 1, 1) & 0xffffffu, back);
  if (const char* dir = std::getenv("KV_SCREENSHOTS")) {
    PixelImage window;
    if (Backend().GrabScreenImage(GetMainFrame()->GetWindowRect(), window))
      Backend().SaveImagePng(window, std::string(dir) + "/spice-text-window.png");
  }
}

// The File menu lists the files opened most recently (newest first) and
// opens them again; the Windows menu lists the windows and activates the
// one chosen.
TEST_F(TextWindow, RecentFilesAndTheWindowsMenu) {
  ASSERT_NE(Start(), nullptr);
  CTxtDraw* first = Open(MakeFile("first.ckt", "* one\r\n"));
  CTxtDraw* second = Open(MakeFile("second.ckt", "* two\r\n"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::string firstPath = first->GetTitle(), secondPath = second->GetTitle();
  answers = {};
  first->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(FindDocumentFrame(firstPath), nullptr);

  CMenu* file = GetAppState().fileMenu;
  ASSERT_NE(file, nullptr);
  Press('F', MOD_ALT);
  auto textOf = [](CMenu& m, UINT id) { return m.GetMenuString(id, MF_BYCOMMAND); };
  EXPECT_EQ(textOf(*file, kCmdRecentFirst), "&1 " + secondPath);
  EXPECT_EQ(textOf(*file, kCmdRecentFirst + 1), "&2 " + firstPath);
  const int count = file->GetMenuItemCount();
  EXPECT_EQ(file->GetMenuItemID(count - 1), 12513);
  EXPECT_TRUE(file->GetMenuState(UINT(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
  Press('2');  // the closed file comes back
  PumpPendingMessages();
  CMDIFrame* reopened = FindDocumentFrame(firstPath);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(GetActiveDocumentFrame(), reopened);
  // Opening it made it the newest entry: the menu, built again, says so.
  Press('F', MOD_ALT);
  EXPECT_EQ(textOf(*file, kCmdRecentFirst), "&1 " + firstPath);
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);

  CMenu* windows = GetAppState().windowsMenu;
  ASSERT_NE(windows, nullptr);
  Press('W', MOD_ALT);
  EXPECT_EQ(textOf(*windows, kCmdWindowFirst), "&1 " + firstPath);
  EXPECT_EQ(textOf(*windows, kCmdWindowFirst + 1), "&2 " + secondPath);
  EXPECT_TRUE(windows->GetMenuState(kCmdWindowFirst, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(windows->GetMenuState(kCmdWindowFirst + 1, MF_BYCOMMAND) & MF_CHECKED);
  Press('2');
  PumpPendingMessages();
  EXPECT_EQ(GetActiveDocumentFrame(), FindDocumentFrame(secondPath));
  // Built again, the list has each window once.
  Press('W', MOD_ALT);
  EXPECT_EQ(textOf(*windows, kCmdWindowFirst), "&1 " + secondPath);
  EXPECT_EQ(windows->GetMenuState(kCmdWindowFirst + 2, MF_BYCOMMAND), unsigned(-1));
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);
}

// Which command a key gives depends on the window that has the focus and on
// whether a modal dialog is open: the application's tables first (515
// always; 507 outside analysis mode and 500 only without a modal dialog),
// then the tables of the window (514 drawing views, 504 editing keys, 501
// the text editor).
TEST_F(TextWindow, AcceleratorPriority) {
  ASSERT_NE(Start(), nullptr);
  CTxtDraw* text = Open(MakeFile("keys.ckt", "R1 1 0 1k\r\n"));  // the empty start-up circuit goes
  ASSERT_NE(text, nullptr);
  CMDIFrame* circuit = NewCircuitWindow(nullptr);
  ASSERT_NE(circuit, nullptr);
  circuit->ActivateMaximized();
  enum Window { kCircuit = kKindCircuit, kText = kKindSpiceText };
  struct Row {
    int key;
    unsigned modifiers;
    Window window;
    int modalDepth;
    UINT command;  // 0: no command
  };
  static constexpr Row kRows[] = {
      {'W', MOD_CONTROL | MOD_SHIFT, kText, 0, 1022},  {'W', MOD_CONTROL | MOD_SHIFT, kText, 1, 1022},
      {'N', MOD_CONTROL, kText, 0, 11400},             {'N', MOD_CONTROL, kText, 1, 0},
      {'O', MOD_CONTROL, kCircuit, 0, 57601},          {'O', MOD_CONTROL, kText, 1, 0},
      {VK_F3, 0, kText, 0, 17216},                     {VK_F5, 0, kText, 0, 0},
      {'S', MOD_CONTROL, kText, 0, 57603},             {'S', MOD_CONTROL, kCircuit, 0, 57603},
      {'Z', MOD_CONTROL, kText, 0, 57643},             {'A', MOD_CONTROL, kText, 0, 57642},
      {'U', MOD_CONTROL, kText, 0, 3801},              {'A', MOD_CONTROL, kCircuit, 0, 0},
  };
  for (const Row& row : kRows) {
    CMDIFrame* frame = row.window == kText ? text->frame : circuit;
    frame->Activate();
    PumpPendingMessages();
    // A click in the window gives it the keys.
    Click(row.window == kText ? static_cast<CWnd&>(text->textEditor) : *frame->view, CPoint{40, 40});
    std::vector<UINT> seen;
    auto press = [&] {
      commands.clear();
      Press(row.key, row.modifiers);
      for (const Command& c : commands) seen.push_back(c.id);
    };
    if (row.modalDepth == 0) {
      press();
    } else {
      // The key comes while a modal dialog of the program is open (the
      // first: a dialog the key opens is cancelled).
      bool pressed = false;
      SetModalRunner([&](CDialog& d) {
        if (!pressed) {
          pressed = true;
          press();
        }
        d.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      });
      Press('F', MOD_CONTROL);  // Find: a modal dialog
      SetModalRunner([](CDialog& d) {
        d.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      });
    }
    std::vector<UINT> expected;
    if (row.command) expected.push_back(row.command);
    EXPECT_EQ(seen, expected) << "key " << row.key << " modifiers " << row.modifiers << " window " << int(row.window)
                              << " modal depth " << row.modalDepth;
  }
}

// A file that is not there, one that is no text and one that may not be
// written: each is reported with its message, and neither the file on disk
// nor the text in the window is lost.
TEST_F(TextWindow, OpenAndSaveFailuresLoseNothing) {
  ASSERT_NE(Start(), nullptr);
  std::string missing = ProgramFolder() + "/none.ckt";
  char name[kFileNameSize];
  std::snprintf(name, sizeof name, "%s", missing.c_str());
  EXPECT_EQ(OpenFileByKind(name, FindFileByKind(name, 1, -2)), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("File not found '" + missing + "'.", 0), 0u) << messages[0];

  // A folder named like a text file: the system's reason, no window.
  std::string folder = ProgramFolder() + "/folder.ckt";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  messages.clear();
  EXPECT_EQ(OpenFileByKind(folder, kDocSpiceText), nullptr);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(FindDocumentFrame(folder), nullptr);

  // A file that may not be written opens; saving it fails with the write
  // message and the typed text stays in the window, still to be saved.
  const std::string original = "R1 1 0 1k\r\n";
  std::string locked = MakeFile("locked.ckt", original);
  UnwritableFile guard(locked);
  if (!guard.ok) GTEST_SKIP() << "no file here can be made unwritable";
  CTxtDraw* view = Open(locked);
  ASSERT_NE(view, nullptr);
  Click(view->textEditor, Cell(view->textEditor, 1, 0));
  Type("C1 1 0 1u\r");
  messages.clear();
  Press('S', MOD_CONTROL);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error in writing file " + locked + ".", 0), 0u) << messages[0];
  EXPECT_EQ(ReadFile(locked), original);
  EXPECT_TRUE(view->IsModified());
  EXPECT_EQ(view->textEditor.GetTextCopy(), original + "C1 1 0 1u\r\n");
  // File > Save As: the chosen name is taken once the file is written; a
  // name that cannot be written leaves the window's name as it was.
  std::string chosen = ProgramFolder() + "/copy.ckt";
  FileDialogRunner old = SetFileDialogRunner([&](FileDialogSession& s) {
    s.name = chosen;
    if (!s.fileNameOK || !s.fileNameOK(s)) return int(IDCANCEL);
    s.chosen = {s.name};
    return int(IDOK);
  });
  Press('F', MOD_ALT);
  Press('A');
  EXPECT_EQ(ReadFile(chosen), original + "C1 1 0 1u\r\n");
  EXPECT_EQ(view->GetTitle(), chosen);
  EXPECT_FALSE(view->IsModified());
  EXPECT_EQ(RecentFiles().Text(1), chosen);

  Type("L1 1 0 1m\r");
  chosen = locked;
  messages.clear();
  Press('F', MOD_ALT);
  Press('A');
  SetFileDialogRunner(old);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Error in writing file " + locked + ".", 0), 0u) << messages[0];
  EXPECT_EQ(view->GetTitle(), ProgramFolder() + "/copy.ckt");
  EXPECT_EQ(RecentFiles().Text(1), ProgramFolder() + "/copy.ckt");
  EXPECT_TRUE(view->IsModified());
  EXPECT_EQ(ReadFile(locked), original);
}

// Ctrl+S writes the file as it was made: its line ends (LF alone stays LF
// alone, and no line is added at the end), its permissions, and a link to
// it stays a link.
TEST_F(TextWindow, SavingKeepsLineEndsPermissionsAndLinks) {
  ASSERT_NE(Start(), nullptr);
  struct Case {
    const char* bytes;  // the file before
    const char* saved;  // after "* top" and Enter were typed at its start
  };
  const Case kCases[] = {
      {"R1 1 0 1k\nC1 1 0 1u\n", "* top\nR1 1 0 1k\nC1 1 0 1u\n"},
      {"R1 1 0 1k\nC1 1 0 1u", "* top\nR1 1 0 1k\nC1 1 0 1u"},
      {"R1 1 0 1k\r\nC1 1 0 1u\r\n", "* top\r\nR1 1 0 1k\r\nC1 1 0 1u\r\n"},
  };
  const std::string real = ProgramFolder() + "/shared";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const std::string file = real + "/deck" + std::to_string(++n) + ".ckt";
    const std::string link = ProgramFolder() + "/deck" + std::to_string(n) + ".ckt";
    std::ofstream(file, std::ios::binary) << c.bytes;
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    CTxtDraw* view = Open(link);
    ASSERT_NE(view, nullptr);
    Click(view->textEditor, Cell(view->textEditor, 0, 0));
    Type("* top\r");
    Press('S', MOD_CONTROL);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_FALSE(view->IsModified());
    EXPECT_EQ(ReadFile(file), c.saved);
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    view->frame->SendMessage(WM_CLOSE);
    PumpPendingMessages();
  }
}

// Edit > Change > Font... of a text window: the font page shows its sample
// ("AaBbYyZz" in the chosen font on white) and draws it again in bold when
// the style list is stepped down with the keyboard.
TEST_F(TextWindow, TheFontPageShowsItsSample) {
  ASSERT_NE(Start(), nullptr);
  CTxtDraw* view = Open(MakeFile("font.ckt", "R1 1 0 1k\r\n"));
  ASSERT_NE(view, nullptr);
  int inkBefore = -1, inkAfter = -1;
  SetModalRunner([&](CDialog& d) {
    auto* sheet = dynamic_cast<CFontProp*>(&d);
    if (!sheet) {
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    }
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    CFontPage& page = sheet->fontPage;
    CWnd* sample = page.GetDlgItem(kFontSample);
    EXPECT_NE(sample, nullptr);
    // The dark pixels in the sample's rectangle, as the screen shows them.
    auto ink = [&] {
      PixelImage shot;
      if (!sample || !Backend().GrabWindowImage(page, shot)) return -1;
      const CRect r = sample->GetWindowRect();
      int dark = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const uint32_t p = shot.Pixel(x, y);
          dark += (p & 0xff) + ((p >> 8) & 0xff) + ((p >> 16) & 0xff) < 0x180;
        }
      return dark;
    };
    inkBefore = ink();
    CWnd* styles = page.GetDlgItem(kFontStyleCombo);
    EXPECT_NE(styles, nullptr);
    if (styles) {
      Backend().InjectKey(styles, VK_DOWN, 0, false);
      Backend().InjectKey(styles, VK_DOWN, 0, false);
      PumpPendingMessages();
    }
    inkAfter = ink();
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  view->frame->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdTextFont, 0), 0);
  EXPECT_GT(inkBefore, 0);
  EXPECT_NE(inkAfter, inkBefore);
}

// The Replace dialog: the selected word is the find text, the replacement
// is typed, Replace All changes every occurrence and reports the count.
TEST_F(TextWindow, ReplaceDialogReplacesEveryOccurrence) {
  ASSERT_NE(Start(), nullptr);
  CTxtDraw* view = Open(MakeFile("amp.ckt", "R1 in out 1k\r\nC1 out 0 1u\r\n"));
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& editor = view->textEditor;
  Backend().InjectMouse(editor, MouseAction::DoubleClick, MouseButton::Left, Cell(editor, 0, 7), 0, 0);
  PumpPendingMessages();
  ASSERT_EQ(editor.GetSelText(), "out");
  std::string result, findText;
  SetModalRunner([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    findText = d.GetDlgItemText(kIdFindWhat);
    Backend().InjectText(d.GetDlgItem(kIdReplaceWith), "vout");
    for (UINT id : {kIdReplaceAll, kIdReplaceClose}) {
      Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
      PumpPendingMessages();
      if (id == kIdReplaceAll) result = d.GetDlgItemText(kIdReplaceResult);
    }
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  view->OnReplace();  // Edit > Replace...
  EXPECT_EQ(findText, "out");
  EXPECT_EQ(result, "2 occurrences changed.");
  EXPECT_EQ(editor.GetTextCopy(), "R1 in vout 1k\r\nC1 vout 0 1u\r\n");
  EXPECT_TRUE(view->IsModified());
  AnswerQuestions();
  answers = {IDNO};
}

// Ctrl+N asks for the kind of the new document, Schematic first; choosing
// SPICE Text File makes an untitled text window named in the data folder,
// maximised and active, and the next File > New offers that kind again.
TEST_F(TextWindow, FileNewMakesAnUntitledDocumentOfTheChosenKind) {
  ASSERT_NE(Start(), nullptr);
  CMDIFrame* first = GetActiveDocumentFrame();
  std::vector<int> offered;
  UINT pick = 11402;  // "SPICE Text File"
  SetModalRunner([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    offered.push_back(d.GetCheckedRadioButton(11401, 11403));
    for (UINT id : {pick, UINT(IDOK)}) {
      Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
      PumpPendingMessages();
    }
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('N', MOD_CONTROL);
  ASSERT_EQ(offered, (std::vector<int>{11401}));
  CMDIFrame* frame = GetActiveDocumentFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame, first);
  auto* text = dynamic_cast<CTxtFrame*>(frame);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->TextView()->IsUntitled());
  EXPECT_TRUE(frame->IsZoomed());
  const std::string title = frame->GetTitle();
  EXPECT_EQ(title.substr(title.find_last_of('/') + 1), "circuit1.ckt");

  pick = IDCANCEL;  // Cancel makes nothing
  Press('N', MOD_CONTROL);
  EXPECT_EQ(offered, (std::vector<int>{11401, 11402}));
  EXPECT_EQ(GetActiveDocumentFrame(), frame);
}

// The wheel over the text scrolls it a line a notch; with Ctrl a forward turn
// makes the font smaller and a backward turn larger.
TEST_F(TextWindow, WheelScrollsAndZooms) {
  ASSERT_NE(Start(), nullptr);
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "* line " + std::to_string(i) + "\r\n";
  CTxtDraw* view = Open(MakeFile("long.ckt", lines));
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& e = view->textEditor;
  auto wheel = [&](int delta, unsigned modifiers) {
    Backend().InjectMouse(e, MouseAction::Wheel, MouseButton::None, CPoint{20, 20}, modifiers, delta);
    PumpPendingMessages();
  };
  wheel(-120, 0);
  wheel(-120, 0);
  EXPECT_EQ(e.GetTopLine(), 2);
  wheel(120, 0);
  EXPECT_EQ(e.GetTopLine(), 1);

  const int height = std::abs(int(view->textFont.height));
  const int lineHeight = e.LineHeight();
  wheel(-120, MOD_CONTROL);
  EXPECT_EQ(std::abs(int(view->textFont.height)), height + 1);
  EXPECT_GE(e.LineHeight(), lineHeight);
  wheel(120, MOD_CONTROL);
  wheel(120, MOD_CONTROL);
  EXPECT_EQ(std::abs(int(view->textFont.height)), height - 1);
  EXPECT_TRUE(view->IsModified());  // the font is kept with the document
}

// Autosave in idle time saves the modified documents that have a file and
// leaves an untitled one alone (no Save As comes up by itself).
TEST_F(TextWindow, IdleAutosaveSavesNamedDocumentsOnly) {
  CMainFrame* main = Start();
  ASSERT_NE(main, nullptr);
  std::string path = MakeFile("named.ckt", "* named\r\n");
  CTxtDraw* named = Open(path);
  ASSERT_NE(named, nullptr);
  CMDIFrame* untitledFrame = NewDocumentWindow(kKindSpiceText, nullptr);
  ASSERT_NE(untitledFrame, nullptr);
  untitledFrame->ActivateMaximized();
  PumpPendingMessages();
  auto* untitled = dynamic_cast<CTxtFrame*>(untitledFrame)->TextView();
  Click(untitled->textEditor, Cell(untitled->textEditor, 0, 0));
  Type("V1 1 0 1\r");
  named->frame->Activate();
  PumpPendingMessages();
  Click(named->textEditor, Cell(named->textEditor, 1, 0));
  Type("R1 1 0 1k\r");
  ASSERT_TRUE(named->IsModified());
  ASSERT_TRUE(untitled->IsModified());

  int dialogs = 0;
  FileDialogRunner old = SetFileDialogRunner([&](FileDialogSession&) {
    ++dialogs;
    return int(IDCANCEL);
  });
  // The Preferences' autosave: on, with no wait between saves.
  GetPreferences().autoSaveEvery = 1;
  GetPreferences().autoSaveMinutes = 0;
  RunIdle();
  SetFileDialogRunner(old);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(ReadFile(path), "* named\r\nR1 1 0 1k\r\n");
  EXPECT_FALSE(named->IsModified());
  EXPECT_TRUE(untitled->IsModified());
  EXPECT_TRUE(messages.empty());
  answers = {IDNO};  // the untitled text is dropped at the end
}

// File > Revert asks first; No keeps the typed text, Yes reads the file
// again and the document is unchanged.
TEST_F(TextWindow, RevertReadsTheFileAgainAfterAsking) {
  ASSERT_NE(Start(), nullptr);
  const std::string original = "R1 1 0 1k\r\n";
  CTxtDraw* view = Open(MakeFile("revert.ckt", original));
  ASSERT_NE(view, nullptr);
  Click(view->textEditor, Cell(view->textEditor, 1, 0));
  Type("C1 1 0 1u\r");
  answers = {IDNO};
  Press('F', MOD_ALT);
  Press('R');
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Revert to the disk version ?", 0), 0u) << messages[0];
  EXPECT_EQ(view->textEditor.GetTextCopy(), original + "C1 1 0 1u\r\n");
  answers = {IDYES};
  Press('F', MOD_ALT);
  Press('R');
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(view->textEditor.GetTextCopy(), original);
  EXPECT_FALSE(view->IsModified());
}

// With more than nine windows the Windows menu lists nine and "More Windows...".
TEST_F(TextWindow, WindowsMenuListsNineWindows) {
  ASSERT_NE(Start(), nullptr);
  for (int i = 0; i < 11; ++i) ASSERT_NE(Open(MakeFile("w" + std::to_string(i) + ".ckt", "*\r\n")), nullptr);
  CMenu* windows = GetAppState().windowsMenu;
  ASSERT_NE(windows, nullptr);
  Press('W', MOD_ALT);
  for (UINT i = 0; i < 9; ++i) EXPECT_NE(windows->GetMenuState(kCmdWindowFirst + i, MF_BYCOMMAND), unsigned(-1)) << i;
  EXPECT_EQ(windows->GetMenuString(kCmdWindowFirst + 9, MF_BYCOMMAND), "More Windows...");
  EXPECT_EQ(windows->GetMenuState(kCmdWindowFirst + 10, MF_BYCOMMAND), unsigned(-1));
  Press(VK_ESCAPE);
  Press(VK_ESCAPE);
}

// "More Windows..." lists every window, the active one chosen; the one the
// user picks from the list becomes the active window, and Cancel changes
// nothing. (One dialog a session: keys typed after a dialog closed may not
// reach the program under the offscreen platform.)
class MoreWindows : public TextWindow, public ::testing::WithParamInterface<std::pair<UINT, const char*>> {};

TEST_P(MoreWindows, ActivatesTheChosenWindow) {
  const UINT button = GetParam().first;
  const char* const active = GetParam().second;
  ASSERT_NE(Start(), nullptr);
  for (int i = 0; i < 11; ++i) ASSERT_NE(Open(MakeFile("w" + std::to_string(i) + ".ckt", "*\r\n")), nullptr);
  auto title = [](CWnd* w) {
    std::string t = w ? w->GetWindowText() : "";
    return t.substr(t.find_last_of('/') + 1);
  };
  ASSERT_EQ(title(GetMainFrame()->MDIGetActive()), "w10.ckt");
  std::vector<std::string> listed;
  std::string caption, initial;
  SetModalRunner([&](CDialog& d) {
    d.ShowWindow(SW_SHOW);
    PumpPendingMessages();
    caption = d.GetWindowText();
    CControl* list = d.GetDlgItem(kListSelectList);
    listed = list->Items();
    if (!list->GetSelItems().empty()) initial = list->GetItemText(list->GetSelItems().front());
    Backend().InjectKey(list, VK_END, 0, false);  // the window at the bottom
    PumpPendingMessages();
    Backend().InjectMouse(*d.GetDlgItem(button), MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
    PumpPendingMessages();
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  Press('W', MOD_ALT);
  Press(VK_UP);  // the last entry, "More Windows..."
  Press(VK_RETURN);
  EXPECT_EQ(caption, "Select Window");
  ASSERT_EQ(listed.size(), 11u);
  EXPECT_EQ(listed.front().substr(listed.front().find_last_of('/') + 1), "w10.ckt");
  EXPECT_EQ(initial, listed.front());
  EXPECT_EQ(title(GetMainFrame()->MDIGetActive()), active);
}

INSTANTIATE_TEST_SUITE_P(OkAndCancel, MoreWindows,
                         ::testing::Values(std::pair<UINT, const char*>{IDOK, "w0.ckt"},
                                           std::pair<UINT, const char*>{IDCANCEL, "w10.ckt"}));

}  // namespace
