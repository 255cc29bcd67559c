// The schematic's clipboard: where repeated pastes go, the grid texts'
// exchange with the system clipboard as statement text, and Cut, Copy,
// Paste and Clear through the window's commands: each edit undoes and redoes
// to the same saved file, a cut pasted back at its corner gives the circuit
// back, and a paste that does not fit or foreign text on the system
// clipboard loses nothing.
#include <gtest/gtest.h>

#include <string>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "schematic/box_commands.h"
#include "schematic/clipboard.h"
#include "schematic/object_model.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

TEST(PastePoint, PastesGoOnToTheRightThenStartANewRow) {
  // A block 10 wide and 6 high in a view from (5, 3) 40 wide and 20 high.
  const CRect block{0, 0, 10, 6};
  const struct {
    CPoint from, to;
  } kCases[] = {
      {{5, 3}, {15, 3}},
      {{35, 3}, {45, 3}},   // x - left = 40: still in the row
      {{36, 3}, {5, 9}},    // beyond the right edge: a new row
      {{40, 17}, {5, 23}},  // the new row's y - top = 20: still in the view
      {{40, 18}, {5, 3}},   // 21: below the bottom edge, back to the top
  };
  for (const auto& c : kCases) {
    const CPoint p = NextPastePoint(c.from, block, 5, 3, 40, 20);
    EXPECT_EQ(p, c.to) << c.from.x << "," << c.from.y;
  }
}

GridText Text(const char* s) {
  GridText t;
  t.text = s;
  return t;
}

TEST(SystemClipboardText, GridTextsBecomeStatementsWithContinuationLines) {
  const GridText a = Text("R1 1 2 1k"), b = Text(".TRAN 1u 1m"), c = Text(".PARAM a=1\r\nb=2");
  EXPECT_EQ(GridTextsToText({&a, &b, &c}), "\r\nR1 1 2 1k\r\n.TRAN 1u 1m\r\n.PARAM a=1\r\n+b=2");
}

TEST(SystemClipboardText, StatementsBecomeSelectedGridTextsOneLineApart) {
  FontSpec font = DefaultFontSpec();
  font.colour = 3;
  const int n = ClipboardTextToGridTexts("\r\n.PARAM a=1\r\n+b=2\r\n\r\nout\nC1 2 0 1u", font, 3, 2);
  ASSERT_EQ(n, 3);
  const auto& texts = GetSchematicClipboard().gridTexts;
  EXPECT_TRUE(GetSchematicClipboard().items.empty());
  const struct {
    const char* text;
    int y;
    bool nodeName;
  } kWanted[] = {{".PARAM a=1\r\nb=2", 4, false}, {"out", 7, true}, {"C1 2 0 1u", 10, false}};
  for (int i = 0; i < n; ++i) {
    const GridText& t = *texts[size_t(i)];
    EXPECT_EQ(t.text, kWanted[i].text);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, kWanted[i].y) << t.text;
    EXPECT_EQ(t.page, 2);
    EXPECT_EQ(t.marks, kMarkSelected);
    EXPECT_EQ(t.style.colour, kColourNone);
    EXPECT_EQ(t.style.fillColour, kColourNone);
    EXPECT_EQ(t.font.colour, 3);
    EXPECT_EQ((t.textBits & kTextNodeName) != 0, kWanted[i].nodeName) << t.text;
  }
  FreeClipboardLists();
}

class SchematicClipboardTest : public SchematicWindow {
 protected:
  void TearDown() override {
    FreeClipboardLists();
    SchematicWindow::TearDown();
  }
  // R7 and a capacitor joined by a wire, a node name and a flag, all selected.
  CCirDraw* OpenDrawn() {
    CCirDraw* v = OpenRcWithNodeName();
    if (!v) return nullptr;
    GridText* flag = v->doc.NewGridText();
    flag->text = "IN1";
    flag->textBits = kTextIsFlag;
    flag->x = 10, flag->y = 10;
    v->selectBox = (CRect{8, 6, 28, 16});
    v->UpdateWindow();
    frame_->ExecuteCommand(kCmdEditSelectAll);
    return v;
  }
  std::string Saved(CCirDraw* v) {
    const std::string path = Path("saved.cir");
    EXPECT_EQ(v->SaveToFile(path), 0);
    return test::AsString(test::ReadBytes(path));
  }
  // The file without the page's paste point, which each paste moves on.
  std::string SavedCircuit(CCirDraw* v) {
    std::string s = Saved(v);
    const size_t page = s.find("[Page]");
    const size_t grid = s.find("\r\nGrid=", page);
    if (page != std::string::npos && grid != std::string::npos) s.erase(grid, s.find("\r\n", grid + 2) - grid);
    return s;
  }
  // Message boxes are answered OK and their texts kept.
  void RecordMessages() {
    SetModalRunner([this](CDialog& d) {
      if (d.TemplateId() == kMessageDialogId) messages_ += d.GetDlgItemText(kMessageTextId) + "\n";
      d.ClickButton(IDOK);
      return d.Result();
    });
  }
  std::string messages_;
  void SetPastePoint(CCirDraw* v, int x, int y) {
    v->PageRecord(v->ActivePane()).gridX = x;
    v->PageRecord(v->ActivePane()).gridY = y;
  }
  std::vector<std::string> Names(CCirDraw* v) {
    std::vector<std::string> out;
    for (auto& it : v->doc.items)
      if (it->kind == kItemPart && it->FindAttr(kAttrPart)) out.push_back(it->AttrText(kAttrPart));
    for (auto& t : v->doc.gridTexts)
      if (t->IsFlag()) out.push_back(t->text);
    return out;
  }
};

TEST_F(SchematicClipboardTest, CutThenPasteAtItsCornerRestoresTheCircuit) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  const std::string before = SavedCircuit(v);
  frame_->ExecuteCommand(kCmdEditCut);
  EXPECT_TRUE(v->doc.items.empty());
  EXPECT_TRUE(v->doc.gridTexts.empty());
  EXPECT_EQ(v->CurrentUndo()->name, "Cut");
  // The selection's corner is (10, 10): pasted there, everything is back.
  SetPastePoint(v, 10, 10);
  frame_->ExecuteCommand(kCmdEditPaste);
  EXPECT_EQ(SavedCircuit(v), before);
  EXPECT_EQ(Names(v), (std::vector<std::string>{"R7", "IN1"}));
  EXPECT_EQ(v->CurrentUndo()->name, "Paste");
  // The next paste goes to the right of the block, with new names.
  EXPECT_GT(v->PageRecord(v->ActivePane()).gridX, 10);
  frame_->ExecuteCommand(kCmdEditPaste);
  EXPECT_EQ(Names(v), (std::vector<std::string>{"R7", "R8", "IN1", "IN2"}));
}

TEST_F(SchematicClipboardTest, UndoAndRedoOfClipboardEditsRestoreTheFile) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdEditCopy);
  EXPECT_EQ(v->CurrentUndo(), nullptr);  // Copy is no edit
  const struct {
    const char* name;
    unsigned command;
  } kEdits[] = {{"Paste", kCmdEditPaste}, {"Clear", kCmdEditClear}, {"Cut", kCmdEditCut}};
  for (const auto& e : kEdits) {
    frame_->ExecuteCommand(kCmdEditSelectAll);
    SetPastePoint(v, 30, 20);
    const std::string before = Saved(v);
    frame_->ExecuteCommand(e.command);
    const std::string after = Saved(v);
    ASSERT_NE(after, before) << e.name;
    ASSERT_NE(v->CurrentUndo(), nullptr) << e.name;
    EXPECT_EQ(v->CurrentUndo()->name, e.name);
    frame_->ExecuteCommand(kCmdEditUndo);
    EXPECT_EQ(Saved(v), before) << e.name << " undone";
    frame_->ExecuteCommand(kCmdEditUndo);
    EXPECT_EQ(Saved(v), before) << e.name << " undone twice";
    frame_->ExecuteCommand(kCmdEditRedo);
    EXPECT_EQ(Saved(v), after) << e.name << " redone";
    frame_->ExecuteCommand(kCmdEditUndo);
    EXPECT_EQ(Saved(v), before) << e.name << " undone again";
  }
}

TEST_F(SchematicClipboardTest, APasteBeyondTheDrawingAreaIsRefused) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdEditCopy);
  // The block is over 6 units wide: from 31995 it would reach beyond 32000.
  SetPastePoint(v, 31995, 10);
  const std::string before = Saved(v);
  RecordMessages();
  frame_->ExecuteCommand(kCmdEditPaste);
  EXPECT_EQ(messages_.find("Paste region is outside drawing area."), 0u) << messages_;
  EXPECT_EQ(Saved(v), before);
  EXPECT_EQ(v->CurrentUndo(), nullptr);
  EXPECT_EQ(GetSchematicClipboard().items.size(), 3u);
}

// Text from another program on the system clipboard is not a schematic:
// Paste in a drawing pane pastes the program's own clipboard (nothing while
// it is empty) and never the text, and the last undo step stays.
TEST_F(SchematicClipboardTest, ForeignTextOnTheSystemClipboardIsNoSchematic) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdRotateBox);
  SetPastePoint(v, 40, 40);
  const std::string before = Saved(v);
  ASSERT_TRUE(GetBackend()->SetClipboardText("garbage \x01\xfe text\r\n+ more"));
  frame_->ExecuteCommand(kCmdEditPaste);
  EXPECT_EQ(Saved(v), before);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Rotate");  // the last step is kept
  CCmdUI ui(kCmdEditPaste);
  v->OnUpdateEditCommands(ui);
  EXPECT_FALSE(ui.enabled);
}

}  // namespace
}  // namespace kv
