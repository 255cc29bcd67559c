// The Component Editor as a designer uses it: opened from the Windows menu,
// the library tree walked by clicks, parts and groups added with the
// buttons, fields typed and chosen, changes undone, components dragged
// between groups; closing with Yes writes the library, which the program
// reads back and the schematic places from; closing with No drops it all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/component_editor.h"
#include "app/parts_list.h"
#include "app/main_app.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/dialog.h"
#include "platform/program_folder.h"
#include "platform/tree_ctrl.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

class ComponentEditorTest : public SchematicDrawing {
 protected:
  // Windows > Component Editor... with `user` in the editor. Messages are
  // collected and answered by the next of `answers` (OK when none is left);
  // the Add Group dialog gets the next of `groupNames`.
  void RunEditor(std::function<void(CDialog&)> user) {
    bool opened = false;
    ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
      switch (d.TemplateId()) {
        case 1023: {
          std::string text = d.GetDlgItemText(101);
          while (!text.empty() && text.back() == '\n') text.pop_back();
          messages.push_back(text);
          UINT answer = IDOK;
          if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
          }
          ClickOn(d.GetDlgItem(answer));
          return;
        }
        case kAddGroupDialog:
          TypeInto(d.GetDlgItem(kAddGroupName), groupNames.front());
          groupNames.erase(groupNames.begin());
          ClickOn(d.GetDlgItem(IDOK));
          return;
        case kComponentEditorDialog:
          opened = true;
          editor = &d;
          tree = dynamic_cast<CTreeCtrl*>(d.GetDlgItem(kCeTree));
          ASSERT_NE(tree, nullptr);
          user(d);
          return;
        default: FAIL() << "dialog " << d.TemplateId();
      }
    }));
    ChooseMenuItem('W', MenuBarPopup("&Windows"), "Component Editor...");
    SetModalRunner(before);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(IsComponentEditorOpen());
  }
  // The labels the tree shows, top to bottom.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (HTREEITEM i = tree->GetFirstVisibleItem(); i; i = tree->GetNextVisibleItem(i)) out.push_back(tree->GetItemText(i));
    return out;
  }
  HTREEITEM Item(const std::string& label) const {
    for (HTREEITEM i = tree->GetFirstVisibleItem(); i; i = tree->GetNextVisibleItem(i))
      if (tree->GetItemText(i) == label) return i;
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }
  CPoint TextOf(HTREEITEM item) const {
    CRect r;
    EXPECT_TRUE(tree->GetItemRect(item, &r, true));
    return {r.left + 4, (r.top + r.bottom) / 2};
  }
  CPoint ButtonOf(HTREEITEM item) const {
    CRect r;
    EXPECT_TRUE(tree->GetItemRect(item, &r, true));
    return {r.left - tree->Indent() / 2, (r.top + r.bottom) / 2};
  }
  void ClickItem(const std::string& label) {
    HTREEITEM item = Item(label);
    ASSERT_NE(item, nullptr);
    tree->EnsureVisible(item);
    PumpPendingMessages();
    ClickOn(tree, TextOf(item));
  }
  void ClickButton(UINT id) { ClickOn(editor->GetDlgItem(id)); }
  // Types into a field and leaves it with Tab.
  void TypeField(UINT id, const std::string& text) {
    TypeInto(editor->GetDlgItem(id), text);
    PressKey(editor->GetDlgItem(id), VK_TAB);
  }
  // Opens a drop-down list, types the entry's name and takes it.
  void Choose(UINT id, const std::string& entry) {
    CControl* combo = editor->GetDlgItem(id);
    ClickOn(combo);
    Input().InjectText(nullptr, entry);
    PumpPendingMessages();
    PressKey(nullptr, VK_RETURN);
  }
  // Drags one tree item onto another's text or button, Ctrl held to copy.
  void DragItem(const std::string& from, const std::string& to, bool onButton, bool copy) {
    const unsigned mods = copy ? unsigned(MOD_CONTROL) : 0u;
    const CPoint a = TextOf(Item(from));
    const CPoint b = onButton ? ButtonOf(Item(to)) : TextOf(Item(to));
    Input().InjectMouse(*tree, MouseAction::Press, MouseButton::Left, a, mods, 0);
    Input().InjectMouse(*tree, MouseAction::Move, MouseButton::Left, {a.x + 8, a.y + 8}, mods, 0);
    Input().InjectMouse(*tree, MouseAction::Move, MouseButton::Left, b, mods, 0);
    Input().InjectMouse(*tree, MouseAction::Release, MouseButton::Left, b, mods, 0);
    PumpPendingMessages();
  }
  // The library the editor wrote, read back.
  static std::unique_ptr<ComponentLibrary> ReadBack() {
    auto lib = std::make_unique<ComponentLibrary>();
    EXPECT_EQ(lib->Read(ProgramFolder() + "/Standard.cmp", false), 0);
    return lib;
  }
  static const ComponentDef* Named(const ComponentLibrary& lib, const std::string& name) {
    for (auto& d : lib.definitions)
      if (d->Name == name) return d.get();
    return nullptr;
  }
  static std::string GroupOf(ComponentLibrary& lib, const ComponentDef* d) {
    ComponentGroup* g = d ? lib.Root.FindById(d->GroupId) : nullptr;
    return g ? g->Name : "(none)";
  }

  CDialog* editor = nullptr;
  CTreeCtrl* tree = nullptr;
  std::vector<std::string> messages;
  std::vector<UINT> answers;
  std::vector<std::string> groupNames;
};

// The tree opens on the current component (Resistor); Add Part twice makes
// new_1 and new_2 after it in its group; the second, named, made a
// resistor and given a memo, is written with the library on Yes, read back
// from the file and placed from the Component menu as R1.
TEST_F(ComponentEditorTest, AddedPartIsSavedReadBackAndPlaced) {
  const size_t before = Libraries().componentLibraries[0]->definitions.size();
  std::vector<std::string> shown, shownAfter;
  std::string nameField, count;
  RunEditor([&](CDialog& d) {
    shown = Shown();
    nameField = d.GetDlgItemText(kCeName);
    ClickButton(kCeAddPart);
    ClickButton(kCeAddPart);
    EXPECT_EQ(d.GetDlgItemText(kCeName), "new_2");
    TypeField(kCeName, "MyRes");
    Choose(kCeDefinition, "Resistor");
    Choose(kCeShape, "Resistor");
    TypeField(kCeMemo, "Made here");
    shownAfter = Shown();
    count = d.GetDlgItemText(kCeCount);
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], "Standard.cmp (" + std::to_string(before) + ")");
  EXPECT_EQ(shown[1], "Analog Primitives (52)");
  EXPECT_EQ(nameField, "Resistor");
  EXPECT_EQ(count, "Total Components " + std::to_string(before + 2));
  EXPECT_EQ(messages, (std::vector<std::string>{"Save changes?"}));
  // new_1 went in front of Resistor, MyRes (new_2) in front of new_1.
  std::vector<std::string> passive;
  bool inPassive = false;
  for (const std::string& s : shownAfter) {
    if (s.rfind("Passive Components", 0) == 0) {
      inPassive = true;
      passive.push_back(s);
      continue;
    }
    if (inPassive && s.find(" (") != std::string::npos) break;
    if (inPassive) passive.push_back(s);
  }
  ASSERT_GE(passive.size(), 4u);
  EXPECT_EQ(passive[0], "Passive Components (12)");
  EXPECT_EQ(passive[1], "MyRes");
  EXPECT_EQ(passive[2], "new_1");
  EXPECT_EQ(passive[3], "Resistor");

  auto lib = ReadBack();
  const ComponentDef* made = Named(*lib, "MyRes");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Kind, int(kKindResistor));
  EXPECT_EQ(made->ShapeName, "Resistor");
  EXPECT_EQ(made->Memo, "Made here");
  EXPECT_EQ(made->PinCount(), 2);
  EXPECT_EQ(made->Mask & kMaskShowPart, kMaskShowPart);
  EXPECT_EQ(GroupOf(*lib, made), "Passive Components");
  ASSERT_NE(Named(*lib, "new_1"), nullptr);
  EXPECT_EQ(lib->definitions.size(), before + 2);
  // The root's name is the library's again, not its file name.
  EXPECT_EQ(Libraries().componentLibraries[0]->Root.Name, "Component");

  ChooseComponent("MyRes");
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "MyRes");
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  EXPECT_EQ(Items(kItemPart)[0]->def->Name, "MyRes");
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrPart), "R1");
}

// Field changes are undone and redone one at a time, a new change after an
// Undo drops what was undone; a name another component has is refused;
// groups are added and filled by dragging (Ctrl copies); a group in use
// cannot be deleted; closing with No reads the library back as it was.
TEST_F(ComponentEditorTest, UndoRefusalsGroupsDragsAndNo) {
  std::vector<std::string> memos, passive, mine;
  std::string refusedName;
  RunEditor([&](CDialog& d) {
    ClickItem("Capacitor");
    EXPECT_EQ(d.GetDlgItemText(kCeName), "Capacitor");
    TypeField(kCeMemo, "first");
    TypeField(kCeMemo, "second");
    ClickButton(kCeUndo);
    memos.push_back(d.GetDlgItemText(kCeMemo));
    ClickButton(kCeUndo);
    memos.push_back(d.GetDlgItemText(kCeMemo));
    EXPECT_FALSE(d.GetDlgItem(kCeUndo)->IsWindowEnabled());
    ClickButton(kCeRedo);
    memos.push_back(d.GetDlgItemText(kCeMemo));
    TypeField(kCeMemo, "third");
    EXPECT_FALSE(d.GetDlgItem(kCeRedo)->IsWindowEnabled());
    ClickButton(kCeUndo);
    memos.push_back(d.GetDlgItemText(kCeMemo));

    TypeField(kCeName, "Resistor");
    refusedName = d.GetDlgItemText(kCeName);

    ClickItem("Passive Components (10)");
    groupNames = {"Mine"};
    ClickButton(kCeAddGroup);
    EXPECT_EQ(d.GetDlgItemText(kCeName), "Mine");
    ClickButton(kCeAddPart);
    DragItem("Inductor", "Mine (1)", true, true);   // copied into Mine
    DragItem("Transformer", "Mine (2)", true, false);  // moved into Mine
    for (HTREEITEM i = tree->GetChildItem(Item("Mine (3)")); i; i = tree->GetNextSiblingItem(i))
      mine.push_back(tree->GetItemText(i));
    ClickItem("Mine (3)");
    ClickButton(kCeDelete);
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(memos, (std::vector<std::string>{"first", "", "first", "first"}));
  EXPECT_EQ(refusedName, "Capacitor");
  EXPECT_EQ(mine, (std::vector<std::string>{"Transformer", "Inductor", "new_1"}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Component name already used.", "Can't remove group if being used.",
                                                "Save changes?"}));
  // Nothing was written and the library is as it was read.
  auto lib = ReadBack();
  EXPECT_EQ(Named(*lib, "new_1"), nullptr);
  EXPECT_EQ(GroupOf(*lib, Named(*lib, "Transformer")), "Passive Components");
  const ComponentDef* cap = FindComponentDef("Capacitor");
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->Memo, "");
  EXPECT_EQ(FindComponentDef("new_1"), nullptr);
}

// A component a part of an open circuit uses cannot be deleted; renamed, the
// part follows it when the changes are kept.
TEST_F(ComponentEditorTest, PartsFollowTheirRenamedComponent) {
  ChooseComponent("Capacitor");
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  RunEditor([&](CDialog& d) {
    ClickItem("Capacitor");
    ClickButton(kCeDelete);
    EXPECT_EQ(d.GetDlgItemText(kCeName), "Capacitor");
    TypeField(kCeName, "Cap2");
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(messages, (std::vector<std::string>{"Can't delete a component that is used in an open circuit.",
                                                "Save changes?"}));
  EXPECT_EQ(Items(kItemPart)[0]->def->Name, "Cap2");
  EXPECT_EQ(Items(kItemPart)[0]->def, FindComponentDef("Cap2"));
  auto lib = ReadBack();
  EXPECT_NE(Named(*lib, "Cap2"), nullptr);
  EXPECT_EQ(Named(*lib, "Capacitor"), nullptr);
}


// A small library for the Parts List: a group "Passive" holding R1K and a
// group "Small" below it holding C1 and an automatic macro, and an empty
// group "Spare".
class PartsListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ComponentGroup* passive = lib.Root.AddChild();
    passive->Name = "Passive";
    passive->GroupId = 0;
    ComponentGroup* small = passive->AddChild();
    small->Name = "Small";
    small->GroupId = 1;
    spare = lib.Root.AddChild();
    spare->Name = "Spare";
    spare->GroupId = 2;
    auto add = [&](const char* name, int kind, int group, double cost, double power, const char* memo) {
      ComponentDef d;
      d.Name = name;
      d.Kind = kind;
      d.GroupId = int16_t(group);
      d.Cost = cost;
      d.Power = power;
      d.Memo = memo;
      d.ShapeName = kind == kKindResistor ? "Resistor" : "Capacitor";
      return lib.AddDefinition(d);
    };
    add("R1K", kKindResistor, 0, 0.05, 0.25, "1k");
    add("C1", kKindCapacitor, 1, 0, 0, "");
    add("box", kKindSubckt, 1, 1.5, 0, "a box")->SetShape(AutoMacroShape());
  }
  ComponentLibrary lib;
  ComponentGroup* spare = nullptr;
};

TEST_F(PartsListFile, EveryDelimiterAndQualifier) {
  PartsListChoices names;  // the defaults: spaces, double quotes, the names
  EXPECT_EQ(PartsListText(lib, nullptr, names), "\"Name\"\n\"box\"\n\"C1\"\n\"R1K\"\n");
  struct Case {
    char delimiter, qualifier;
    const char* golden;
  };
  const Case cases[] = {
      {'\t', '"',
       "\"Name\"\t\"Shape\"\t\"Definition\"\tCost\tPower\t\"Memo\"\n"
       "\"box\"\t\"AutoMacro\"\t\"Subckt\"\t1.5\t0\t\"a box\"\n"
       "\"C1\"\t\"Capacitor\"\t\"Capacitor\"\t0\t0\t\"\"\n"
       "\"R1K\"\t\"Resistor\"\t\"Resistor\"\t0.05\t0.25\t\"1k\"\n"},
      {';', '\'',
       "'Name';'Shape';'Definition';Cost;Power;'Memo'\n"
       "'box';'AutoMacro';'Subckt';1.5;0;'a box'\n"
       "'C1';'Capacitor';'Capacitor';0;0;''\n"
       "'R1K';'Resistor';'Resistor';0.05;0.25;'1k'\n"},
      {',', 0,
       "Name,Shape,Definition,Cost,Power,Memo\n"
       "box,AutoMacro,Subckt,1.5,0,a box\n"
       "C1,Capacitor,Capacitor,0,0,\n"
       "R1K,Resistor,Resistor,0.05,0.25,1k\n"},
      {' ', '"',
       "\"Name\" \"Shape\" \"Definition\" Cost Power \"Memo\"\n"
       "\"box\" \"AutoMacro\" \"Subckt\" 1.5 0 \"a box\"\n"
       "\"C1\" \"Capacitor\" \"Capacitor\" 0 0 \"\"\n"
       "\"R1K\" \"Resistor\" \"Resistor\" 0.05 0.25 \"1k\"\n"},
  };
  for (const Case& c : cases) {
    PartsListChoices all;
    all.delimiter = c.delimiter;
    all.qualifier = c.qualifier;
    all.memo = all.definition = all.shape = all.cost = all.power = true;
    EXPECT_EQ(PartsListText(lib, nullptr, all), c.golden) << int(c.delimiter);
  }
}

// One group and the groups below it, group by group after their paths; a
// group without components gives its path alone.
TEST_F(PartsListFile, SelectedGroupOnly) {
  PartsListChoices c;
  c.delimiter = ',';
  c.qualifier = 0;
  c.cost = c.power = true;
  c.selectedGroupOnly = true;
  EXPECT_EQ(PartsListText(lib, lib.Root.FindById(0), c),
            "Name,Cost,Power\n\nPassive\nR1K,0.05,0.25\n\nPassive\\Small\nC1,0,0\nbox,1.5,0\n");
  EXPECT_EQ(PartsListText(lib, spare, PartsListChoices{}), "\"Name\"\n\n\"Spare\"\n");
}

// Parts List from the editor: the group of the current component, commas
// and no qualifier chosen by clicks, the file written where typed and shown.
TEST_F(ComponentEditorTest, PartsListOfTheSelectedGroup) {
  const std::string file = (std::filesystem::path(folder_) / "passive.txt").string();
  std::string proposed;
  RunEditor([&](CDialog&) {
    ClickItem("Passive Components (10)");
    ModalRunner outer = SetModalRunner(DialogUser([&](CDialog& p) {
      ASSERT_EQ(p.TemplateId(), kPartsListDialog);
      proposed = p.GetDlgItemText(kPartsListFile);
      TypeInto(p.GetDlgItem(kPartsListFile), file);
      ClickOn(p.GetDlgItem(kPartsListGroup));
      ClickOn(p.GetDlgItem(kPartsListSpaces - 1));  // Commas
      ClickOn(p.GetDlgItem(kPartsListNone));
      ClickOn(p.GetDlgItem(kPartsListMemo));
      ClickOn(p.GetDlgItem(IDOK));
    }));
    ClickButton(kCePartsList);
    SetModalRunner(outer);
    ClickOn(editor->GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(proposed.substr(proposed.size() - 12), "Standard.TXT");
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.substr(0, text.find("\nCapacitor")),
            "Name,Memo\n\nAnalog Primitives\\Passive Components\nResistor,");
  PartsListSettings() = PartsListChoices{};
}

}  // namespace
}  // namespace kv::test
