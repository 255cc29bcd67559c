// The text editor's own rules, seen in an open SPICE text window: line ends
// as they come in from files, the clipboard and the keyboard, which edits
// one Undo takes back together, bracket matching, Replace All as one step,
// and upper or lower case as a change of the document.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "ui/file_kinds.h"
#include "ui/text_search.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

class TextEditor : public test::AppFixture {
 protected:
  // A text window showing a file of these bytes; its editor has the focus.
  CTxtEditWnd* OpenWith(const std::string& bytes, const std::string& name = "edit.ckt") {
    if (!GetMainFrame() && !Start()) return nullptr;
    std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    if (!frame) return nullptr;
    view = frame->TextView();
    view->textEditor.SetFocus();
    PumpPendingMessages();
    return &view->textEditor;
  }
  void Type(const std::string& text) {
    Backend().InjectText(nullptr, text);
    PumpPendingMessages();
  }
  CTxtDraw* view = nullptr;
};

// Files and other programs' clipboard text may end lines with LF alone; the
// editor keeps CR LF. A lone CR is no line end and shows as a blank.
TEST_F(TextEditor, LineEndsComeInAsCrLf) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  static constexpr Case kCases[] = {
      {"R1 1 0 1k\r\nC1 1 0 1u\r\n", "R1 1 0 1k\r\nC1 1 0 1u\r\n"},
      {"R1 1 0 1k\nC1 1 0 1u\n", "R1 1 0 1k\r\nC1 1 0 1u\r\n"},
      {"\n\nR1\n", "\r\n\r\nR1\r\n"},
      {"R1\r\nC1\nL1", "R1\r\nC1\r\nL1"},
      {"R1\rC1\r\n", "R1 C1\r\n"},
      {"R1\r\r\nC1", "R1 \r\nC1"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    CTxtEditWnd* editor = OpenWith(c.bytes, "file" + std::to_string(++n) + ".ckt");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetTextCopy(), c.text) << "file " << n;
    EXPECT_FALSE(view->IsModified()) << "file " << n;
  }
  // Pasted text of another program, and Enter on the keyboard.
  CTxtEditWnd* editor = OpenWith("");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Backend().SetClipboardText("V1 1 0 5\nR1 1 0 1k\n"));
  Press('V', MOD_CONTROL);
  Type("*\r");
  EXPECT_EQ(editor->GetTextCopy(), "V1 1 0 5\r\nR1 1 0 1k\r\n*\r\n");
  EXPECT_EQ(editor->GetLineCount(), 4);
}

// Typing at one place is one step; moving elsewhere, or deleting after
// typing, starts another (a step that was undone takes the next edit
// instead). Redo puts a step back whole.
TEST_F(TextEditor, UndoTakesBackOneRunOfEditsAtATime) {
  CTxtEditWnd* editor = OpenWith("R1 1 0 1k\r\n");
  ASSERT_NE(editor, nullptr);
  Press(VK_END);
  Type(" ; load");
  Press(VK_HOME);
  Type("*");
  EXPECT_EQ(editor->GetTextCopy(), "*R1 1 0 1k ; load\r\n");
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "R1 1 0 1k ; load\r\n");

  // Deletes after typing: their own step, a run of them at one place one step.
  Press(VK_END);
  Type("ed");
  Press(VK_HOME);
  Press(VK_DELETE);
  Press(VK_DELETE);
  Press(VK_DELETE);
  EXPECT_EQ(editor->GetTextCopy(), "1 0 1k ; loaded\r\n");
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "R1 1 0 1k ; loaded\r\n");
  Press('Y', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "1 0 1k ; loaded\r\n");
  // Undo twice in a row swaps the step back and forth.
  Press('Z', MOD_CONTROL);
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "1 0 1k ; loaded\r\n");
}

// Ctrl+] with the caret on a bracket jumps to its partner, over nested pairs
// of every kind; an unmatched bracket or another character leaves it. The
// menu's bitmap copy of the select box (17219) is another command: it does
// not move the caret.
TEST_F(TextEditor, MatchingBracket) {
  CTxtEditWnd* editor = OpenWith("B1 1 0 V={f(a[1], (b))} {x\r\n");
  ASSERT_NE(editor, nullptr);
  const std::string text = editor->GetTextCopy();
  struct Case {
    int from, to;
  };
  const int brace = int(text.find('{'));
  const int call = int(text.find('('));
  const int index = int(text.find('['));
  const int inner = int(text.find("(b"));
  const int lone = int(text.rfind('{'));
  const Case cases[] = {
      {brace, int(text.find('}'))},     {int(text.find('}')), brace},
      {call, int(text.rfind(')'))},     {int(text.rfind(')')), call},
      {index, int(text.find(']'))},     {inner, int(text.find(')'))},
      {lone, lone},                     {0, 0},
  };
  for (const Case& c : cases) {
    editor->SetSel(c.from, c.from);
    Press(VK_OEM_6, MOD_CONTROL);
    int start, end;
    editor->GetSel(start, end);
    EXPECT_EQ(start, c.to) << "from " << c.from;
    EXPECT_EQ(end, c.to) << "from " << c.from;
  }
  editor->SetSel(brace, brace);
  GetMainFrame()->SendMessage(WM_COMMAND, 17219);  // Edit > Copy to Clipboard > Copy the Select Box Part in BMP Format
  int start, end;
  editor->GetSel(start, end);
  EXPECT_EQ(start, brace);
}

// Replace All changes every match (whole words only when asked) and one
// Undo takes all of it back.
TEST_F(TextEditor, ReplaceAllIsOneUndoStep) {
  const std::string original = "R1 in out 1k\r\nC1 out 0 1u\r\nR2 out2 OUT 10k\r\n";
  CTxtEditWnd* editor = OpenWith(original);
  ASSERT_NE(editor, nullptr);
  GetSearchSettings().wholeWord = 1;
  EXPECT_EQ(SearchDialog::ReplaceAll(view, "out", "vo"), 3);
  EXPECT_EQ(editor->GetTextCopy(), "R1 in vo 1k\r\nC1 vo 0 1u\r\nR2 out2 vo 10k\r\n");
  EXPECT_TRUE(view->IsModified());
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), original);
  GetSearchSettings().wholeWord = 0;
  EXPECT_EQ(SearchDialog::ReplaceAll(view, "out", "o"), 4);
  EXPECT_EQ(editor->GetTextCopy(), "R1 in o 1k\r\nC1 o 0 1u\r\nR2 o2 o 10k\r\n");
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), original);
  EXPECT_EQ(SearchDialog::ReplaceAll(view, "nothing", "x"), 0);
  EXPECT_EQ(editor->GetTextCopy(), original);
}

// Ctrl+U and Ctrl+L change the selection's case: the document is changed
// (closing it asks to save) and Undo brings the old text back.
TEST_F(TextEditor, CaseChangeIsAnUndoableChange) {
  CTxtEditWnd* editor = OpenWith("r1 in Out 1k\r\n");
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(view->IsModified());
  Press(VK_END, MOD_SHIFT);
  Press('U', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "R1 IN OUT 1K\r\n");
  EXPECT_TRUE(view->IsModified());
  Press('L', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "r1 in out 1k\r\n");
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(editor->GetTextCopy(), "R1 IN OUT 1K\r\n");
  // Nothing to change is no change.
  ASSERT_EQ(view->SaveDocument(view->GetTitle()), 0);
  Press('U', MOD_CONTROL);
  EXPECT_FALSE(view->IsModified());
}

// A text longer than the window shows the vertical bar beside the text; its
// arrows and trough scroll by a line and a page, and the caret keys bring
// the caret's line into view.
TEST_F(TextEditor, ScrollBarFollowsTheText) {
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "R" + std::to_string(i) + " " + std::to_string(i) + " 0 1k\r\n";
  CTxtEditWnd* editor = OpenWith(lines);
  ASSERT_NE(editor, nullptr);
  CTxtEditWnd& e = *editor;
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  ASSERT_TRUE(e.GetStyle() & WS_VSCROLL);
  EXPECT_FALSE(e.GetStyle() & WS_HSCROLL);  // every line fits across
  const CRect client = e.GetClientRect();
  ASSERT_GT(e.Rows(), 2);
  ASSERT_LT(e.Rows(), 300);
  const int x = client.right + bar / 2;
  auto click = [&](int y) {
    Backend().InjectMouse(e, MouseAction::Click, MouseButton::Left, CPoint{x, y}, 0, 0);
    PumpPendingMessages();
  };
  click(client.bottom - bar / 2);  // the down arrow
  EXPECT_EQ(e.GetTopLine(), 1);
  EXPECT_EQ(e.GetScrollPos(SB_VERT), 1);
  click(client.bottom - bar - 3);  // the trough under the thumb
  EXPECT_EQ(e.GetTopLine(), 1 + e.Rows());
  click(bar / 2);  // the up arrow
  EXPECT_EQ(e.GetTopLine(), e.Rows());
  // Ctrl+End goes to the last line and shows it; the thumb follows.
  Press(VK_END, MOD_CONTROL);
  EXPECT_EQ(e.LineFromChar(e.Caret()), 300);
  EXPECT_GE(e.GetBottomLine(), 300);
  EXPECT_EQ(e.GetScrollPos(SB_VERT), e.GetTopLine());
}

}  // namespace
