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
    v->selectBox = CRect(8, 6, 28, 16);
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
  EXPECT_EQ(v->selectBox, CRect(8, 6, 28, 16));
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
  ASSERT_EQ(v->selectBox, CRect(8, 6, 20, 14));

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
