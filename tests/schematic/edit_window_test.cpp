// Editing in the schematic window through its commands: every edit is one
// undo step whose Undo and Redo give back the circuit exactly (compared as
// saved files, byte for byte); a cancelled dialog starts no step; a copy
// beyond the drawing area is refused and leaves the circuit as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "schematic/box_commands.h"
#include "schematic/edit_modes.h"
#include "schematic/grid_text_sheet.h"
#include "schematic/wires.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

class SchematicEditing : public SchematicWindow {
 protected:
  // A resistor and a capacitor joined by a wire and a named node, selected
  // by Select All, with the box around them.
  CCirDraw* OpenDrawn() {
    CCirDraw* v = OpenRcWithNodeName();
    if (!v) return nullptr;
    v->selectBox = (CRect{8, 6, 28, 16});
    frame_->ExecuteCommand(kCmdEditSelectAll);
    return v;
  }
  std::string Saved(CCirDraw* v) {
    const std::string path = Path("saved.cir");
    EXPECT_EQ(v->SaveToFile(path), 0);
    return test::AsString(test::ReadBytes(path));
  }
  // Answers the next dialogs with `fill` (then OK), message boxes with OK.
  void Script(std::function<void(CDialog&)> fill) {
    SetModalRunner([this, fill](CDialog& d) {
      ++dialogs_;
      if (d.TemplateId() == kMessageDialogId) {
        messages_ += d.GetDlgItemText(kMessageTextId) + "\n";
      } else if (fill) {
        fill(d);
      }
      d.ClickButton(IDOK);
      return d.Result();
    });
  }
  static void Step(CDialog& d, int direction, int times) {
    d.CheckRadioButton(kBoxHorizontal, kBoxBoth, UINT(direction));
    d.SetDlgItemText(11304, std::to_string(times));
  }
  std::string messages_;
};

TEST_F(SchematicEditing, UndoAndRedoOfEachEditRestoreTheFile) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  const struct {
    const char* name;  // of the undo step
    std::function<void()> edit;
  } kEdits[] = {
      {"Rotate", [&] { frame_->ExecuteCommand(kCmdRotateBox); }},
      {"Flip", [&] { frame_->ExecuteCommand(kCmdFlipX); }},
      {"Flip", [&] { frame_->ExecuteCommand(kCmdFlipY); }},
      {"Step", [&] {
         Script([](CDialog& d) { Step(d, kBoxBoth, 2); });
         frame_->ExecuteCommand(kCmdStepBox);
       }},
      {"Mirror", [&] {
         Script([](CDialog& d) { d.CheckRadioButton(kBoxHorizontal, kBoxVertical, kBoxVertical); });
         frame_->ExecuteCommand(kCmdMirrorBox);
       }},
      {"Rename Components", [&] { frame_->ExecuteCommand(17454); }},
      {"Define Wire", [&] {
         SchematicItem* wire = nullptr;
         for (auto& it : v->doc.items)
           if (it->kind == kItemWire) wire = it.get();
         v->SaveItemForUndo(wire, "Define Wire");
         wire->style.weight = 4;
         v->OnDocumentChanged();
       }},
  };
  for (const auto& e : kEdits) {
    v->UpdateWindow();
    const std::string before = Saved(v);
    e.edit();
    v->UpdateWindow();
    const std::string after = Saved(v);
    ASSERT_NE(after, before) << e.name;
    ASSERT_NE(v->CurrentUndo(), nullptr) << e.name;
    EXPECT_EQ(v->CurrentUndo()->name, e.name);
    frame_->ExecuteCommand(kCmdEditUndo);
    v->UpdateWindow();
    EXPECT_EQ(Saved(v), before) << e.name << " undone";
    frame_->ExecuteCommand(kCmdEditUndo);  // one step deep: nothing further back
    EXPECT_EQ(Saved(v), before) << e.name << " undone twice";
    frame_->ExecuteCommand(kCmdEditRedo);
    v->UpdateWindow();
    EXPECT_EQ(Saved(v), after) << e.name << " redone";
    frame_->ExecuteCommand(kCmdEditUndo);
    v->UpdateWindow();
    EXPECT_EQ(Saved(v), before) << e.name << " undone again";
    frame_->ExecuteCommand(kCmdEditSelectAll);
  }
}

TEST_F(SchematicEditing, CancelledBoxDialogKeepsTheLastStep) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  frame_->ExecuteCommand(kCmdRotateBox);
  const std::string rotated = Saved(v);
  Answer(IDCANCEL);
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(Saved(v), rotated);
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Rotate");
}

TEST_F(SchematicEditing, StepBeyondTheDrawingAreaIsRefusedWhole) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  const std::string before = Saved(v);
  // The box is 20 wide: the copy 1600 steps to the right lies beyond 32000.
  Script([](CDialog& d) { Step(d, kBoxHorizontal, 1600); });
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_NE(messages_.find("Coordinates out of range."), std::string::npos) << messages_;
  EXPECT_EQ(Saved(v), before);
  EXPECT_EQ(v->selectBox, (CRect{8, 6, 28, 16}));
}

// Copies of named parts take the next names; Undo recounts, so the next
// copy after an undone one takes the same name again.
TEST_F(SchematicEditing, BoxCopiesAreNamedOnFromTheCounters) {
  CCirDraw* v = OpenDrawn();
  ASSERT_NE(v, nullptr);
  v->partNames.Recount(v->doc);
  auto names = [v] {
    std::vector<std::string> out;
    for (auto& it : v->doc.items)
      if (it->kind == kItemPart && it->def && it->def->Kind == kKindResistor) out.push_back(it->AttrText(kAttrPart));
    return out;
  };
  Script([](CDialog& d) { Step(d, kBoxHorizontal, 2); });
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_EQ(names(), (std::vector<std::string>{"R7", "R8", "R9"}));
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(names(), (std::vector<std::string>{"R7"}));
  frame_->ExecuteCommand(kCmdEditSelectAll);
  Script([](CDialog& d) { Step(d, kBoxHorizontal, 1); });
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_EQ(names(), (std::vector<std::string>{"R7", "R8"}));
}

// A flag copied by Step Box names a new node: the copy of OUT3 takes the
// first free number (OUT4 is used elsewhere), the next copy in the same
// command the number after it; a second command numbers on past every
// name in use. The flag goes down with a click in Flag mode and the box is
// dragged with the mouse.
TEST_F(SchematicEditing, SteppedFlagsAreNumberedOn) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  Part(v, "Resistor", 10, 10).SetAttr(kAttrPart, "R1");
  v->partNames.Recount(v->doc);
  v->UpdateWindow();
  const int pane = v->ActivePane();
  auto mouse = [&](MouseAction action, MouseButton button, CPoint grid) {
    GetBackend()->InjectMouse(*v, action, button, v->GridToClient(grid, pane), 0, 0);
    PumpPendingMessages();
  };
  auto flag = [&](const char* name, CPoint grid) {
    SetModalRunner([name](CDialog& d) {
      auto& sheet = dynamic_cast<CPropertySheet&>(d);
      sheet.GetPage(0)->SetDlgItemText(kTextEdit, name);
      sheet.ClickButton(IDOK);
      return d.Result();
    });
    frame_->ExecuteCommand(kModeFlag);
    mouse(MouseAction::Click, MouseButton::Left, grid);
    frame_->ExecuteCommand(kModeSelect);
  };
  flag("OUT3", {16, 10});
  flag("OUT4", {60, 40});
  auto flags = [v] {
    std::vector<std::string> out;
    for (auto& t : v->doc.gridTexts) out.push_back(t->text + "@" + std::to_string(t->x));
    return out;
  };
  ASSERT_EQ(flags(), (std::vector<std::string>{"OUT3@16", "OUT4@60"}));
  // A rubber band from empty space around the resistor and its flag.
  mouse(MouseAction::Move, MouseButton::None, {8, 6});
  mouse(MouseAction::Press, MouseButton::Left, {8, 6});
  mouse(MouseAction::Move, MouseButton::Left, {14, 10});
  mouse(MouseAction::Move, MouseButton::Left, {20, 14});
  mouse(MouseAction::Release, MouseButton::Left, {20, 14});
  ASSERT_EQ(v->selectBox, (CRect{8, 6, 20, 14}));

  Script([](CDialog& d) {
    Step(d, kBoxHorizontal, 2);
    d.CheckDlgButton(11303, 1);  // Copy text
  });
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_EQ(flags(), (std::vector<std::string>{"OUT3@16", "OUT4@60", "OUT5@28", "OUT6@40"}));
  // The box has grown over the copies: stepping it once more copies all three.
  Script([](CDialog& d) { Step(d, kBoxHorizontal, 1); });
  frame_->ExecuteCommand(kCmdStepBox);
  EXPECT_EQ(flags(), (std::vector<std::string>{"OUT3@16", "OUT4@60", "OUT5@28", "OUT6@40", "OUT7@52",
                                               "OUT8@64", "OUT9@76"}));
  EXPECT_TRUE(messages_.empty()) << messages_;
}

// Rename Components numbers the parts by place and carries the new names
// into the analyses read with the circuit: curve expressions, the AC noise
// source and output, the DC sweep names and the stepped part (a stepped
// model keeps its name); the saved file holds them.
TEST_F(SchematicEditing, RenameReachesTheAnalyses) {
  const std::string path = WriteCircuit("named.cir",
      "[Comp]\r\nName=Resistor\r\nGrid=30,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n"
      "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n"
      "[Comp]\r\nName=Battery\r\nGrid=10,30\r\n\r\n[Attr]\r\nONV=16,-16,PART,V7\r\n\r\n"
      "[Limits]\r\nAnalysis=Transient\r\nTRange=1u\r\n\r\n"
      "[WaveForm]\r\nAnalysis=Transient\r\nPlt=1\r\nXExp=V(R1)\r\nYExp=I(R1)-I(R2)+I(R10)\r\n\r\n"
      "[Limits]\r\nAnalysis=AC\r\nFRange=1e6,1k\r\nNInput=V7\r\nNOutput=R1\r\n\r\n"
      "[Limits]\r\nAnalysis=DC\r\nI1Range=5,0,0.1\r\nI1=V7\r\nI2=R2\r\n\r\n"
      "[Stepping]\r\nAnalysis=Transient\r\nIndex=1\r\nParameter Type=Component\r\nName=R1\r\n"
      "Param=Value\r\nFrom=1k\r\nTo=2k\r\nValue=1k\r\n\r\n"
      "[Stepping]\r\nAnalysis=Transient\r\nIndex=2\r\nParameter Type=Model\r\nName=R1\r\n"
      "Param=R\r\nFrom=1\r\nTo=2\r\nValue=1\r\n\r\n");
  CCirDraw* v = Open(path);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->doc.analysis.rows[0].size(), 1u);
  frame_->ExecuteCommand(17454);  // Edit > Change > Rename Components
  const CircuitAnalysisState& a = v->doc.analysis;
  EXPECT_EQ(a.rows[0][0].xExpr, "V(R2)");
  EXPECT_EQ(a.rows[0][0].yExpr, "I(R2)-I(R1)+I(R10)");
  EXPECT_EQ(a.ac.fields[4], "V1");  // noise input
  EXPECT_EQ(a.ac.fields[5], "R2");  // noise output
  EXPECT_EQ(a.dc.fields[3], "V1");  // sweep variable 1
  EXPECT_EQ(a.dc.fields[1], "R1");  // sweep variable 2
  EXPECT_EQ(a.steps[0][0].name, "R2");
  EXPECT_EQ(a.steps[0][1].name, "R1");  // a model, not a part
  const std::string saved = Saved(v);
  for (const char* line : {"YExp=I(R2)-I(R1)+I(R10)\r\n", "NInput=V1\r\n", "I2=R1\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(v->doc.analysis.rows[0][0].yExpr, "I(R1)-I(R2)+I(R10)");
  EXPECT_EQ(v->doc.analysis.steps[0][0].name, "R1");
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(v), saved);
}

// A wire drawn onto the middle of another splits it at the next node
// update, and the pieces are one node with the pin they meet.
TEST_F(SchematicEditing, DrawnWireJoinsAtTheNextNodeUpdate) {
  CCirDraw* v = Open();
  ASSERT_NE(v, nullptr);
  v->AddWire(0, 5, 20, 5);
  v->AddWire(10, 15, 10, 5);
  v->UpdateWindow();
  v->Refresh(0x400);
  int wires = 0;
  for (auto& it : v->doc.items) {
    if (it->kind != kItemWire) continue;
    ++wires;
    EXPECT_EQ(it->wireNode, v->doc.items.front()->wireNode);
  }
  EXPECT_EQ(wires, 3);
  EXPECT_EQ(v->wiresChanged, 0);
}

}  // namespace
}  // namespace kv
