// The Wire dialog, opened with a double click on a wire and worked with the
// keyboard: the node's names, its number and " <add new>"; a new name goes
// at the clicked point, a renamed text takes the typed name, a width alone
// saves the wire alone; each change one undo step "Define Wire" that undoes
// to the same file, no change no step. Rename Defines from the Edit menu.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "schematic/box_commands.h"
#include "schematic_window_fixture.h"

namespace kv {
namespace {

class WireDialog : public SchematicWindow {
 protected:
  // The saved file without the page's paste point, which each click sets.
  std::string Saved(CCirDraw* v) {
    const std::string path = Path("saved.cir");
    EXPECT_EQ(v->SaveToFile(path), 0);
    std::string s = test::AsString(test::ReadBytes(path));
    const size_t grid = s.find("\r\nGrid=", s.find("[Page]"));
    if (grid != std::string::npos) s.erase(grid, s.find("\r\n", grid + 2) - grid);
    return s;
  }
  void Key(int key, unsigned modifiers = 0) {
    GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  void Type(const std::string& text) {
    GetBackend()->InjectText(nullptr, text);
    PumpPendingMessages();
  }
  // A double click at a grid point; the dialog it opens is worked by `work`
  // (which sees the list's entries) and closed with `button`.
  void DoubleClickWire(CCirDraw* v, CPoint grid, std::function<void(CDialog&)> work, int button = IDOK) {
    opened_ = false;
    entries_.clear();
    SetModalRunner([&, work, button](CDialog& d) {
      opened_ = d.GetWindowText() == "Wire";
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      if (CControl* list = d.GetDlgItem(3302)) entries_ = list->Items();
      work(d);
      d.ClickButton(button);
      return d.Result();
    });
    GetBackend()->InjectMouse(*v, MouseAction::DoubleClick, MouseButton::Left, v->GridToClient(grid, v->ActivePane()), 0,
                              0);
    PumpPendingMessages();
  }
  // The node update that follows every edit: changed wires take their
  // normal form (split at the names on them) and are numbered.
  void Settle(CCirDraw* v) { v->Refresh(0x400); }
  std::string UndoName(CCirDraw* v) { return v->CurrentUndo() ? v->CurrentUndo()->name : "none"; }
  GridText* TextNamed(CCirDraw* v, const std::string& text) {
    for (auto& t : v->doc.gridTexts)
      if (t->text == text) return t.get();
    return nullptr;
  }
  bool opened_ = false;
  std::vector<std::string> entries_;
};

TEST_F(WireDialog, NamesAndWidthOfAWire) {
  CCirDraw* v = OpenRcWithNodeName();
  ASSERT_NE(v, nullptr);
  v->UpdateWindow();
  Settle(v);
  const std::string before = Saved(v);

  // A name typed over " <add new>" becomes a node-name text where the
  // wire was clicked.
  DoubleClickWire(v, {17, 10}, [&](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(3303), "out");  // the first entry, in the edit
    d.GetDlgItem(3302)->SetFocus();
    Key(VK_END);
    EXPECT_EQ(d.GetDlgItemText(3303), "");
    d.GetDlgItem(3303)->SetFocus();
    Type("mid");
    EXPECT_EQ(d.GetDlgItem(3302)->Items().back(), "mid");
  });
  ASSERT_TRUE(opened_);
  ASSERT_EQ(entries_.size(), 3u);
  EXPECT_EQ(entries_[0], "out");
  EXPECT_EQ(entries_[2], " <add new>");
  int node = -1;
  for (auto& it : v->doc.items)
    if (it->kind == kItemWire) node = it->wireNode;
  EXPECT_EQ(entries_[1], std::to_string(node));  // the node's number
  GridText* mid = TextNamed(v, "mid");
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ((CPoint{mid->x, mid->y}), (CPoint{17, 10}));
  EXPECT_TRUE(mid->textBits & kTextNodeName);
  EXPECT_EQ(UndoName(v), "Define Wire");
  Settle(v);
  const std::string named = Saved(v);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), before);
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(v), named);

  // The node now has two names; renaming one types over it. An emptied
  // name comes back: a node-name text is renamed, never removed here.
  v->UpdateWindow();
  DoubleClickWire(v, {19, 10}, [&](CDialog& d) {
    CControl* edit = d.GetDlgItem(3303);
    edit->SetFocus();
    edit->SetEditSel(0, -1);
    Key(VK_DELETE);
    EXPECT_EQ(edit->GetWindowText(), "out");
    edit->SetEditSel(0, -1);
    Type("vout");
    EXPECT_EQ(d.GetDlgItem(3302)->Items().front(), "vout");
  });
  EXPECT_EQ(entries_.size(), 4u);  // out, mid, the number, <add new>
  EXPECT_EQ(TextNamed(v, "out"), nullptr);
  EXPECT_NE(TextNamed(v, "vout"), nullptr);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), named);

  // The width alone: the wire is the step.
  SchematicItem* wire = nullptr;
  for (auto& it : v->doc.items)
    if (it->kind == kItemWire && it->x1 == 18) wire = it.get();
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->style.weight, 1);
  v->UpdateWindow();
  DoubleClickWire(v, {19, 10}, [&](CDialog& d) {
    d.GetDlgItem(3301)->SetFocus();
    Key(VK_DOWN);
    Key(VK_DOWN);
  });
  EXPECT_EQ(wire->style.weight, 3);
  EXPECT_EQ(UndoName(v), "Define Wire");
  EXPECT_EQ(v->CurrentUndo()->kind, kUndoItem);
  const std::string wide = Saved(v);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), named);
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(v), wide);

  // OK with nothing changed, and Cancel after typing: no step, nothing changes.
  v->UpdateWindow();
  const UndoRecord* last = v->CurrentUndo();
  DoubleClickWire(v, {17, 10}, [](CDialog&) {});
  DoubleClickWire(v, {17, 10}, [&](CDialog& d) {
    d.GetDlgItem(3303)->SetFocus();
    Type("x");
  }, IDCANCEL);
  EXPECT_TRUE(opened_);
  EXPECT_EQ(v->CurrentUndo(), last);
  EXPECT_EQ(Saved(v), wide);
}

// Edit > Change > Rename Defines: one step that undoes to the same file;
// with nothing in conflict, no step at all.
// A name added in the dialog names the wire's node in the circuit build,
// as a flag does: expressions find the node by it.
TEST_F(WireDialog, AddedNameNamesTheNodeInTheBuild) {
  CCirDraw* v = OpenRcWithNodeName();
  ASSERT_NE(v, nullptr);
  Part(v, "Ground", 10, 10);  // under the resistor's free pin
  Part(v, "Ground", 20, 16);  // and the capacitor's
  for (auto& it : v->doc.items)
    if (it->kind == kItemPart && it->def && it->def->Kind == kKindCapacitor) {
      it->SetAttr(kAttrPart, "C1");
      it->SetAttr(kAttrValue, "1n");
    } else if (it->kind == kItemPart && it->def && it->def->Kind == kKindResistor) {
      it->SetAttr(kAttrValue, "1k");
    }
  v->UpdateWindow();
  Settle(v);
  DoubleClickWire(v, {17, 10}, [&](CDialog& d) {
    d.GetDlgItem(3302)->SetFocus();
    Key(VK_END);
    d.GetDlgItem(3303)->SetFocus();
    Type("mid");
  });
  Settle(v);
  std::string messages;  // of the build, should there be any
  SetModalRunner([&messages](CDialog& d) {
    messages += d.GetDlgItemText(kMessageTextId) + "\n";
    d.ClickButton(IDOK);
    return d.Result();
  });
  int wireNode = -1;
  for (auto& it : v->doc.items)
    if (it->kind == kItemWire) wireNode = it->wireNode;
  ASSERT_GT(wireNode, 0);
  NetlistCircuit circuit;
  ASSERT_EQ(BuildSchematicCircuit(circuit, v->doc), 0) << messages;
  const int built = FindBuiltNode(circuit, std::to_string(wireNode));
  EXPECT_GT(built, 0);
  EXPECT_EQ(FindBuiltNode(circuit, "MID"), built);
  EXPECT_EQ(FindBuiltNode(circuit, "OUT"), built);  // the text the wire carried before
  ReleaseSchematicBuild(circuit, v->doc);
}

TEST_F(WireDialog, RenameDefinesIsOneStepWhenItRenames) {
  CCirDraw* v = OpenRcWithNodeName();
  ASSERT_NE(v, nullptr);
  v->doc.textArea = ".define GAIN 5\r\n";
  v->textEditor.SetText(v->doc.textArea);
  v->UpdateWindow();
  frame_->ExecuteCommand(17455);
  EXPECT_EQ(v->CurrentUndo(), nullptr);
  v->doc.textArea = ".define out 5\r\n";
  v->textEditor.SetText(v->doc.textArea);
  const std::string before = Saved(v);
  frame_->ExecuteCommand(17455);
  EXPECT_EQ(v->CurrentUndo() ? v->CurrentUndo()->name : "none", "Rename Defines");
  const std::string renamed = Saved(v);
  EXPECT_NE(renamed.find(".define _out 5"), std::string::npos);
  frame_->ExecuteCommand(kCmdEditUndo);
  EXPECT_EQ(Saved(v), before);
  frame_->ExecuteCommand(kCmdEditRedo);
  EXPECT_EQ(Saved(v), renamed);
}

}  // namespace
}  // namespace kv
