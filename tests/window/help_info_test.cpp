// The Help and Info tools of the schematic window, with their keys and
// clicks: Info on a part opens its model's statement (the library's file
// at the statement, the text area's line) or, without a model, the part's
// attribute dialog; Info on a text's .LIB opens the library; Info on a
// line of the text area acts on its whole statement; Help on a part asks
// for the help topic of its kind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "schematic/attribute_dialog.h"
#include "ui/dialog_bases.h"
#include "platform/paths.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

class HelpInfo : public SchematicDrawing {
 protected:
  void SetUp() override {
    SchematicDrawing::SetUp();
    SetModalRunner(DialogUser([this](CDialog& d) {
      dialogs.push_back(d.TemplateId());
      ClickOn(d.GetDlgItem(IDCANCEL));
    }));
  }
  // The text window showing a file, or null.
  CTxtDraw* TextWindowOf(const std::string& name) {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->GetTitle().size() >= name.size() &&
          platform::EqualsNoCase(v->GetTitle().substr(v->GetTitle().size() - name.size()), name))
        return dynamic_cast<CTxtDraw*>(v);
    return nullptr;
  }
  // The line of an editor's selection start.
  static int SelectedLine(CTxtEditWnd& editor) {
    int start = 0, end = 0;
    editor.GetSel(start, end);
    return editor.LineFromChar(start);
  }
  std::vector<UINT> dialogs;
};

TEST_F(HelpInfo, InfoOpensWhatLiesBehindAPart) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}},
                           {"Diode", 20, 20, {{"PART", "D1"}, {"MODEL", "D1N4148"}}},
                           {"Diode", 20, 30, {{"PART", "D2"}, {"MODEL", "DOWN"}}},
                           {"Ground", 40, 10, {}}},
                          "[Grid Text]\r\nText=.LIB\r\nGrid=40,40\r\n\r\n"
                          "[Text Area]\r\nLen=48\r\n* the circuit's own\r\n.MODEL DOWN D (IS=1e-15)\r\n\r\n"));
  Key(VK_ESCAPE);
  Key('I', MOD_CONTROL);
  ASSERT_EQ(view_->editMode, kModeInfo);
  // A resistor without a model: its attribute dialog.
  Click({23, 10});
  EXPECT_EQ(dialogs, (std::vector<UINT>{kAttrDialogTemplate}));
  // A library model: the library's file, at its statement.
  Click({23, 20});
  CTxtDraw* library = TextWindowOf("NOM.LIB");
  ASSERT_NE(library, nullptr);
  const int line = SelectedLine(library->textEditor);
  EXPECT_EQ(library->textEditor.GetLineText(line).rfind(".MODEL D1N4148 D", 0), 0u)
      << library->textEditor.GetLineText(line);
  // The circuit's own model: its line of the text area.
  frame_->ActivateMaximized();
  PumpPendingMessages();
  Click({23, 30});
  EXPECT_FALSE(view_->TextPane() & kTextHidden);
  EXPECT_EQ(SelectedLine(view_->textEditor), 1);
  // A ground: nothing at all.
  dialogs.clear();
  Key('G', MOD_CONTROL);  // back to the drawing
  Key('I', MOD_CONTROL);
  Click({40, 10});
  EXPECT_TRUE(dialogs.empty());
}

// A text ".LIB" without a name is the master library; Info on the third
// line of a statement continued by "+" lines acts on its first line.
TEST_F(HelpInfo, InfoOnTextsAndTextAreaLines) {
  std::ofstream(fs::path(folder_) / "extra.inc") << "* extra models\r\n";
  ASSERT_TRUE(OpenCircuit({}, "[Grid Text]\r\nText=.LIB\r\nGrid=30,30\r\n\r\n"
                              "[Text Area]\r\nLen=" + std::to_string(std::string(".INC \"" + (fs::path(folder_) / "extra.inc").string() + "\"\r\n+ \r\n+ \r\n").size()) +
                              "\r\n.INC \"" + (fs::path(folder_) / "extra.inc").string() + "\"\r\n+ \r\n+ \r\n\r\n"));
  Key(VK_ESCAPE);
  Key('I', MOD_CONTROL);
  // A click in the middle of the text as it is drawn.
  view_->UpdateWindow();
  CRect drawn = view_->EighthsToClient(view_->doc.gridTexts[0]->drawnRect, 3);
  NormalizeRect(drawn);
  Backend().InjectMouse(*view_, MouseAction::Click, MouseButton::Left,
                        {(drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2}, 0, 0);
  PumpPendingMessages();
  EXPECT_NE(TextWindowOf("NOM.LIB"), nullptr);
  EXPECT_EQ(TextWindowOf("extra.inc"), nullptr);
  // The text area, its third line double-clicked in Info mode.
  frame_->ActivateMaximized();
  PumpPendingMessages();
  Key('G', MOD_CONTROL);
  CTxtEditWnd& editor = view_->textEditor;
  ASSERT_EQ(CWnd::GetFocus(), &editor);
  // The third line, where the editor's lines of its height put it.
  Backend().InjectMouse(editor, MouseAction::DoubleClick, MouseButton::Left,
                        {8, 2 * editor.LineHeight() + editor.LineHeight() / 2}, 0, 0);
  PumpPendingMessages();
  EXPECT_NE(TextWindowOf("extra.inc"), nullptr);
}

// Help on a part asks for its kind's topic (the resistor's is 6002).
TEST_F(HelpInfo, HelpOnAPartAsksForItsKindsTopic) {
  ASSERT_TRUE(OpenCircuit({{"Resistor", 20, 10, {{"PART", "R1"}, {"VALUE", "1k"}}}}));
  Key(VK_ESCAPE);
  static std::vector<UINT> topics;
  topics.clear();
  HelpContextFn old = DialogHelpHook();
  DialogHelpHook() = [](UINT context) { topics.push_back(context); };
  Key('H', MOD_CONTROL);
  ASSERT_EQ(view_->editMode, kModeHelp);
  Click({23, 10});
  DialogHelpHook() = old;
  EXPECT_EQ(topics, (std::vector<UINT>{6002}));
}

}  // namespace
}  // namespace kv::test
