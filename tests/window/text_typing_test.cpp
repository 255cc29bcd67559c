// Typing at the end of a line of a SPICE text window past the window's
// right edge, as a user types: the horizontal scroll bar comes as the line
// grows wider than the window and goes as Backspace makes it narrower
// again. Every letter lands where the caret stands and the caret stays
// after the last one typed, whatever the scroll bars do; File > Save As
// writes exactly the text shown and File > Open reads it back. Offscreen
// and on the X server, with and without a window manager (window_x11).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_dialog.h"
#include "run_results_fixture.h"

namespace kv::test {
namespace {

class TextTyping : public RunResults {
 protected:
  // The file dialog that comes next answered with `path` typed into its
  // name box and Enter; false when none came.
  bool AnswerFileDialogWith(const std::string& path, const std::function<void()>& open) {
    bool asked = false;
    ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      if (dynamic_cast<CFileDialog*>(&d)) {
        asked = true;
        Backend().InjectText(d.GetDlgItem(kFileDialogName), path);
        Backend().InjectKey(d.GetDlgItem(kFileDialogName), VK_RETURN, 0, false);
        PumpPendingMessages();
      } else if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
      }
      if (!d.IsEnded()) d.EndDialog(IDCANCEL);
      return d.Result();
    });
    open();
    SetModalRunner(before);
    return asked;
  }
  void Type(const std::string& text) {
    Backend().InjectText(nullptr, text);
    PumpPendingMessages();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The client point in the middle of a character cell of the editor.
  static CPoint Cell(CTxtEditWnd& e, int row, int column) {
    return {(e.CellLeft(column) + e.CellLeft(column + 1)) / 2, row * e.LineHeight() + e.LineHeight() / 2};
  }
};

TEST_F(TextTyping, LettersStayInOrderAsTheScrollBarComesAndGoes) {
  const std::string first = "* divider with a load", second = "R1 in out 1k", rest = "R2 out 0 2k\r\n.end\r\n";
  CTxtDraw* view = OpenDeck("divider.ckt", first + "\r\n" + second + "\r\n" + rest);
  ASSERT_NE(view, nullptr);
  CTxtEditWnd& editor = view->textEditor;
  // The text is narrower than the window: no horizontal bar yet.
  const int columns = editor.Columns();
  ASSERT_GT(columns, int(second.size()) + 20);
  ASSERT_FALSE(editor.ScrollBar(SB_HORZ).shown);

  // A click on line 2, End; "abcdefghij" typed until the line is 20
  // columns wider than the window.
  Backend().InjectMouse(editor, MouseAction::Click, MouseButton::Left, Cell(editor, 1, 0), 0, 0);
  PumpPendingMessages();
  ASSERT_EQ(CWnd::GetFocus(), &editor);
  Key(VK_END);
  std::string line = second;
  while (int(line.size()) < columns + 20) {
    Type("abcdefghij");
    line += "abcdefghij";
  }
  // Backspace until the line fits the window again, then a last word.
  const int backspaces = int(line.size()) - (columns - 10);
  std::string afterBackspace = line.substr(0, line.size() - size_t(backspaces)) + "xyz";

  struct Step {
    const char* name;
    std::function<void()> act;
    std::string line;  // line 2 afterwards
    bool bar;          // the horizontal scroll bar shows
  };
  const Step steps[] = {
      {"typed past the right edge", [] {}, line, true},
      {"backspaced back into the window, a word typed",
       [&] {
         for (int i = 0; i < backspaces; ++i) Key(VK_BACK);
         Type("xyz");
       },
       afterBackspace, false},
  };
  std::string text;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    text = first + "\r\n" + step.line + "\r\n" + rest;
    EXPECT_EQ(editor.GetTextCopy(), text);
    EXPECT_EQ(editor.ScrollBar(SB_HORZ).shown, step.bar);
    // The caret after the last letter typed, in view.
    EXPECT_EQ(editor.Caret(), int(first.size() + 2 + step.line.size()));
    EXPECT_EQ(editor.CaretCell().y, 1);
    EXPECT_GE(editor.CaretCell().x, 0);
    EXPECT_LT(editor.CaretCell().x, editor.Columns());
  }

  // File > Save As writes that text; closed (Ctrl+F4) and read back by
  // File > Open, the window shows it again.
  const std::string saved = (fs::path(folder_) / "typed.ckt").string();
  ASSERT_TRUE(AnswerFileDialogWith(saved, [&] { Choose("&File", "Save &As..."); }));
  EXPECT_EQ(ReadFile(saved), text);
  EXPECT_FALSE(view->IsModified());
  view->textEditor.SetFocus();
  Key(VK_F4, MOD_CONTROL);
  ASSERT_EQ(FindDocumentFrame(saved), nullptr);
  ASSERT_TRUE(AnswerFileDialogWith(saved, [&] { Choose("&File", "&Open...\tCtrl+O"); }));
  CMDIFrame* reopened = FindDocumentFrame(saved);
  ASSERT_NE(reopened, nullptr);
  auto* again = dynamic_cast<CTxtDraw*>(reopened->view);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->textEditor.GetTextCopy(), text);
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace
}  // namespace kv::test
