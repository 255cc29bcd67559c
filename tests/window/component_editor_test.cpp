// The Component Editor as a designer uses it: opened from the Windows menu,
// the library tree walked by clicks, parts and groups added with the
// buttons, fields typed and chosen, changes undone, components dragged
// between groups; closing with Yes writes the library, which the program
// reads back and the schematic places from; closing with No drops it all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/component_editor.h"
#include "app/component_palettes.h"
#include "app/main_frame.h"
#include "app/component_import.h"
#include "app/component_wizard.h"
#include "app/find_component.h"
#include "app/help_book.h"
#include "app/help_viewer.h"
#include "app/parts_list.h"
#include "libraries/component_info.h"
#include "app/main_app.h"
#include "ui/draw_context.h"
#include "ui/file_dialogs.h"
#include "ui/input_dialog.h"
#include "ui/list_select_dialog.h"
#include "ui/message_dialog.h"
#include "ui/status_bar2.h"
#include "ui/text_window.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/shape.h"
#include "dialog_driver.h"
#include "platform/list_ctrl.h"
#include "platform/pixel_image.h"
#include "real_display.h"
#include "run_results_fixture.h"
#include "schematic/run_labels.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/program_folder.h"
#include "platform/tool_bar.h"
#include "platform/tree_ctrl.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

class ComponentEditorTest : public RunResults {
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
          details.push_back(d.GetDlgItem(kMessageDetailId) ? d.GetDlgItemText(kMessageDetailId) : "");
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
        default:
          if (other) return other(d);
          FAIL() << "dialog " << d.TemplateId();
      }
    }));
    ChooseMenuItem('W', MenuBarPopup("&Windows"), "Component Editor...");
    SetModalRunner(before);
    EXPECT_TRUE(opened) << ServerFocusReport();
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
  CToolBar& Bar() const {
    auto* bar = dynamic_cast<CToolBar*>(editor->GetDescendantWindow(kCeToolBar));
    EXPECT_NE(bar, nullptr);
    return *bar;
  }
  // A click in the middle of the tool bar's button of `id` where the screen
  // shows it; a control of the dialog where it has none.
  void ClickButton(UINT id) {
    const int index = Bar().CommandToIndex(id);
    if (index < 0) return ClickOn(editor->GetDlgItem(id));
    const CRect r = Bar().GetItemRect(index);
    ASSERT_FALSE(r.IsRectEmpty()) << id;
    ClickOn(&Bar(), {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  bool Enabled(UINT id) const { return !(Bar().GetButtonStyle(Bar().CommandToIndex(id)) & TBBS_DISABLED); }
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
  // The library the editor wrote, read back: the shipped library's changes
  // are the user's copy of it.
  static std::unique_ptr<ComponentLibrary> ReadBack() {
    auto lib = std::make_unique<ComponentLibrary>();
    const std::string copy = UserLibraryPath("Standard.cmp");
    EXPECT_EQ(lib->Read(fs::exists(copy) ? copy : ProgramFolder() + "/Standard.cmp", false), 0);
    return lib;
  }
  // The shipped file as it was installed.
  bool ShippedUntouched() const {
    auto bytes = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    return bytes(fs::path(folder_) / "Standard.cmp") == bytes(built_ / "Standard.cmp");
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
  std::vector<std::string> details;  // each message's detail lines
  std::vector<UINT> answers;
  std::vector<std::string> groupNames;
  // Any other dialog the editor opens.
  std::function<void(CDialog&)> other;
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
  // The shipped file is as installed; the user's copy is read in its place.
  EXPECT_TRUE(ShippedUntouched());
  EXPECT_EQ(Libraries().componentLibraries[0]->Path, UserLibraryPath("Standard.cmp"));
  EXPECT_EQ(ComponentLibraryReadPath(DefaultComponentLibraryPath()), UserLibraryPath("Standard.cmp"));

  ChooseComponent("MyRes");
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "MyRes");
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  EXPECT_EQ(Items(kItemPart)[0]->def->Name, "MyRes");
  EXPECT_EQ(Items(kItemPart)[0]->AttrText(kAttrPart), "R1");
}

// A component given a palette in the editor is on that palette once the
// editor closes with Yes: Capacitor leaves Analog for the empty Palette 9,
// whose key then shows it.
TEST_F(ComponentEditorTest, PaletteChosenInTheEditorFillsThePalette) {
  CMainFrame* frame = GetMainFrame();
  ASSERT_TRUE(frame->palettes[8]->items.empty());
  RunEditor([&](CDialog& d) {
    ClickItem("Capacitor");
    ASSERT_EQ(d.GetDlgItemText(kCeName), "Capacitor");
    Choose(kCePalette, "Palette 9");
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  auto names = [](const CPaletteBar& p) {
    std::vector<std::string> out;
    for (ComponentDef* def : p.items) out.push_back(def->Name);
    return out;
  };
  EXPECT_EQ(names(*frame->palettes[8]), (std::vector<std::string>{"Capacitor"}));
  EXPECT_EQ(names(*frame->palettes[0]), (std::vector<std::string>{"Resistor", "Inductor", "Ground"}));
  PressKey(nullptr, '9', MOD_CONTROL);
  EXPECT_TRUE(frame->palettes[8]->IsWindowVisible());
}

// Field changes are undone and redone one at a time, a new change after an
// The tool bar's buttons grey with the selection (a greyed one does
// nothing when clicked); Help opens the editor's help page beside it.
TEST_F(ComponentEditorTest, ToolBarFollowsTheSelectionAndHelpOpensItsPage) {
  std::string shown, name;
  RunEditor([&](CDialog& d) {
    ClickItem("Capacitor");
    EXPECT_TRUE(Enabled(kCeCopy));
    EXPECT_TRUE(Enabled(kCeZoomIn));
    EXPECT_FALSE(Enabled(kCeAddGroup));
    ClickItem("Passive Components (10)");
    EXPECT_FALSE(Enabled(kCeCopy));
    EXPECT_FALSE(Enabled(kCeZoomIn));
    EXPECT_TRUE(Enabled(kCeAddGroup));
    ClickButton(kCeAddPart);
    name = d.GetDlgItemText(kCeName);
    ClickItem("Passive Components (11)");
    EXPECT_FALSE(Enabled(kCeCopy));
    ClickButton(IDHELP);
    if (CHelpViewerDlg* v = TheHelpViewer(); v && v->current) shown = v->current->key;
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(name, "new_1");
  EXPECT_EQ(shown, "dlg.17306");
}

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
    EXPECT_FALSE(Enabled(kCeUndo));
    ClickButton(kCeRedo);
    memos.push_back(d.GetDlgItemText(kCeMemo));
    TypeField(kCeMemo, "third");
    EXPECT_FALSE(Enabled(kCeRedo));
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

// Closed with No, the editor reads the libraries again: the parts of an
// open circuit stay the components they were, whatever was changed before
// (a memo typed, a part added, both), the circuit is not marked changed
// and Ctrl+S writes it as it was.
TEST_F(ComponentEditorTest, NoLeavesThePartsOfOpenCircuitsAsTheyWere) {
  ChooseComponent("Resistor");
  Click({10, 10});
  ChooseComponent("Capacitor");
  Click({20, 10});
  const std::string path = (fs::path(folder_) / "rc.cir").string();
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
    ASSERT_NE(dynamic_cast<CFileDialog*>(&d), nullptr);
    TypeInto(d.GetDlgItem(kFileDialogName), path);
    PressKey(d.GetDlgItem(kFileDialogName), VK_RETURN);
  }));
  ChooseMenuItem('F', MenuBarPopup("&File"), "Save &As...");
  SetModalRunner(before);
  auto bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  const std::string saved = bytes();
  ASSERT_FALSE(saved.empty());
  struct Case { const char* what; std::function<void()> edit; };
  const Case cases[] = {
      {"a memo typed", [&] { ClickItem("Capacitor"); TypeField(kCeMemo, "m1"); }},
      {"a part added", [&] { ClickItem("Resistor"); ClickButton(kCeAddPart); }},
      {"both", [&] { ClickItem("Resistor"); TypeField(kCeMemo, "m1"); ClickButton(kCeAddPart); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    RunEditor([&](CDialog& d) {
      c.edit();
      answers = {IDNO};
      ClickOn(d.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(messages, std::vector<std::string>{"Save changes?"});
    std::vector<std::string> parts;
    for (const SchematicItem* part : Items(kItemPart))
      parts.push_back(part->AttrText(kAttrPart) + " " + part->def->Name + " " + ComponentKindTable[part->def->Kind].name);
    EXPECT_EQ(parts, (std::vector<std::string>{"R1 Resistor Resistor", "C1 Capacitor Capacitor"}));
    for (const SchematicItem* part : Items(kItemPart)) EXPECT_EQ(part->def, FindComponentDef(part->def->Name));
    EXPECT_FALSE(static_cast<CIODraw*>(view_)->modified);
    Key('S', MOD_CONTROL);
    EXPECT_TRUE(bytes() == saved) << "Ctrl+S wrote another circuit";
  }
}

// The Add Part wizard from the keyboard alone: the name typed at once lands
// in its field, Enter goes on, the kind is chosen with the arrows, a memo
// typed, Enter through to Finish. Kept with Yes, the part is in the
// library; the empty circuit beside it, which the user never touched,
// closes (Ctrl+F4) without a question.
TEST_F(ComponentEditorTest, AddPartWizardByKeyboardLeavesTheUntouchedCircuit) {
  std::vector<UINT> pages;
  other = [&](CDialog& w) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&w);
    ASSERT_NE(sheet, nullptr);
    auto enter = [&] {
      PressKey(nullptr, VK_RETURN);
      pages.push_back(sheet->GetActivePage()->TemplateId());
    };
    Input().InjectText(nullptr, "KEYED");
    PumpPendingMessages();
    EXPECT_EQ(sheet->GetActivePage()->GetDlgItemText(kCwName), "KEYED");
    enter();
    ASSERT_EQ(pages.back(), kCwDefinitionPage);
    const int ground = sheet->GetActivePage()->GetDlgItem(kCwKinds)->FindStringExact("Ground");
    ASSERT_GT(ground, 0);
    PressKey(nullptr, VK_HOME);
    for (int i = 0; i < ground; ++i) PressKey(nullptr, VK_DOWN);
    enter();  // the Shape page, its first candidate chosen
    enter();
    Input().InjectText(nullptr, "keyed in");
    PumpPendingMessages();
    enter();  // Palette
    enter();  // Display
    enter();  // Finish
    PressKey(nullptr, VK_RETURN);
  };
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdAddPartWizard);
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(pages, (std::vector<UINT>{kCwDefinitionPage, kCwShapePage, kCwMemoPage, kCwPalettePage, kCwDisplayPage,
                                      kCwFinishPage}));
  EXPECT_EQ(messages, std::vector<std::string>{"Save changes?"});
  const ComponentDef* made = FindComponentDef("KEYED");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Kind, int(kKindGround));
  EXPECT_EQ(made->Memo, "keyed in");
  auto lib = ReadBack();
  EXPECT_NE(Named(*lib, "KEYED"), nullptr);
  // The untouched circuit closes without a question.
  std::vector<UINT> asked;
  ModalRunner outer = SetModalRunner([&](CDialog& d) {
    asked.push_back(d.TemplateId());
    return int(IDCANCEL);
  });
  const int windows = GetDocWindowList().count;
  Key(VK_F4, MOD_CONTROL);
  SetModalRunner(outer);
  EXPECT_EQ(asked, std::vector<UINT>{});
  EXPECT_EQ(GetDocWindowList().count, windows - 1);
  view_ = nullptr;
  frame_ = nullptr;
}

// A click on the row of a list view whose first column reads `text`.
void ClickRow(CListCtrl* list, const std::string& text) {
  ASSERT_NE(list, nullptr);
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (list->GetItemText(row, 0) == text) {
      list->EnsureVisible(row);
      PumpPendingMessages();
      CRect r;
      ASSERT_TRUE(list->GetItemRect(row, &r));
      ClickOn(list, {r.left + 4, (r.top + r.bottom) / 2});
      return;
    }
  ADD_FAILURE() << "no row " << text;
}

// The Add Part wizard from the editor's button: an empty name and a name in
// use are refused; the subcircuit MYDIV of a vendor's file gives the pins
// IN, OUT and GND; a shape and a memo chosen, its name assigned to its
// parts; Finish adds it to the current group, copies the file into the
// library folder and adds its ".lib" line to the master library once. Kept
// with Yes, it is placed from the Component menu below a 12 V battery and
// the operating point draws 12 V / (2k + 4k) from the battery.
TEST_F(ComponentEditorTest, AddPartWizardMakesAPartThatRuns) {
  fs::create_directories(fs::path(folder_) / "vendor");
  const std::string vendor = (fs::path(folder_) / "vendor" / "mydiv.lib").string();
  std::ofstream(vendor, std::ios::binary) << "* a divider\n.SUBCKT MYDIV IN OUT GND\nR1 IN OUT 2k\nR2 OUT GND 4k\n.ENDS\n";
  std::vector<UINT> pages;
  std::string fileLabel, kindShown;
  bool finishShown = false;
  other = [&](CDialog& w) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&w);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(w.GetWindowText(), "Component Wizard");
    auto page = [&] { return sheet->GetActivePage(); };
    auto next = [&] {
      pages.push_back(page()->TemplateId());
      ClickOn(w.GetDlgItem(ID_WIZNEXT));
    };
    next();  // no name
    TypeInto(page()->GetDlgItem(kCwName), "Resistor");
    next();
    TypeInto(page()->GetDlgItem(kCwName), "MYDIV");
    next();
    CControl* kinds = page()->GetDlgItem(kCwKinds);
    kindShown = kinds->GetItemText(kinds->GetCurSel());
    next();
    fileLabel = page()->GetDlgItemText(kCwFileLabel);
    TypeInto(page()->GetDlgItem(kCwFile), vendor);
    next();
    ClickRow(dynamic_cast<CListCtrl*>(page()->GetDlgItem(kCwShapes)), "Resistor");
    next();
    TypeInto(page()->GetDlgItem(kCwMemo), "2k over 4k");
    next();
    next();  // no palette
    next();  // the display as it starts
    ClickOn(page()->GetDlgItem(kCwAssign));
    next();
    pages.push_back(page()->TemplateId());
    finishShown = w.GetDlgItem(ID_WIZFINISH)->IsWindowVisible() && !w.GetDlgItem(ID_WIZNEXT)->IsWindowVisible();
    ClickOn(w.GetDlgItem(ID_WIZFINISH));
  };
  std::string made;
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdAddPartWizard);
    made = d.GetDlgItemText(kCeName);
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(made, "MYDIV");
  EXPECT_EQ(kindShown, "Subckt");
  EXPECT_EQ(fileLabel, "Enter the name of the file containing the subckt.");
  EXPECT_TRUE(finishShown);
  EXPECT_EQ(pages, (std::vector<UINT>{kCwNamePage, kCwNamePage, kCwNamePage, kCwDefinitionPage, kCwFilePage,
                                      kCwShapePage, kCwMemoPage, kCwPalettePage, kCwDisplayPage, kCwAssignPage,
                                      kCwFinishPage}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Must have a name.", "Component name already used.", "Save changes?"}));
  const ComponentDef* def = FindComponentDef("MYDIV");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Kind, int(kKindSubckt));
  EXPECT_EQ(def->PinNames(), (std::vector<std::string>{"IN", "OUT", "GND"}));
  EXPECT_EQ(def->ShapeName, "Resistor");
  EXPECT_EQ(def->Memo, "2k over 4k");
  EXPECT_EQ(def->Mask & (kMaskNameToModel | kMaskShowPart), kMaskNameToModel | kMaskShowPart);
  EXPECT_NE(Named(*ReadBack(), "MYDIV"), nullptr);
  // The file beside the master library, named there once (a second time
  // adds nothing).
  EXPECT_TRUE(fs::exists(fs::path(FirstLibraryFolder()) / "mydiv.lib"));
  EXPECT_EQ(AddLibraryFile(vendor, true), 0);
  std::ifstream nom(fs::path(folder_) / "NOM.LIB", std::ios::binary);
  const std::string master{std::istreambuf_iterator<char>(nom), {}};
  size_t lines = 0;
  for (size_t at = master.find(".lib \"mydiv.lib\""); at != std::string::npos; at = master.find(".lib \"mydiv.lib\"", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);

  messages.clear();
  CCirDraw* v = Open("divider.cir",
                     "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
                     "[Comp]\r\nName=Battery\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n"
                     "[Attr]\r\nONV=16,-3,VALUE,12\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
                     "[Wire]\r\nGrids=10,10,10,20\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=10,24\r\n\r\n"
                     "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
                     "[WaveForm]\r\nAnalysis=TRANSIENT\r\nPlt=1\r\nXExp=T\r\nYExp=T\r\nOptions=LINEARX,LINEARY\r\n\r\n");
  ASSERT_NE(v, nullptr);
  ChooseComponent("MYDIV");
  ClickAt(v, {10, 20});
  SchematicItem* part = nullptr;
  for (auto& it : v->doc.items)
    if (it->kind == kItemPart && it->def == def) part = it.get();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->AttrText(kAttrName), "MYDIV");
  ASSERT_NE(RunTransient(true), nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v);
  RunResults::Choose("&Options", "Current");
  const RunLabel* current = nullptr;
  for (const RunLabel& l : v->runLabels)
    if (l.item == Part(v, "V1") && (l.flags & kLabelCurrent)) current = &l;
  ASSERT_NE(current, nullptr);
  EXPECT_NEAR(std::fabs(current->value), 12.0 / 6000.0, 1e-9);

  // With the master library open in a window, a new line goes into the
  // window's text, which the user saves; the file stays as it was.
  const std::string nomPath = (fs::path(folder_) / "NOM.LIB").string();
  CMDIFrame* nomFrame = OpenFileOfKind(nomPath, kDocSpiceText);
  ASSERT_NE(nomFrame, nullptr);
  auto* nomView = dynamic_cast<CTxtDraw*>(nomFrame->view);
  ASSERT_NE(nomView, nullptr);
  std::ofstream(fs::path(FirstLibraryFolder()) / "more.lib", std::ios::binary) << "* more\n";
  EXPECT_EQ(AddLibraryFile("more.lib", false), 0);
  const std::string shownText = nomView->textEditor.GetTextCopy();
  EXPECT_EQ(shownText.substr(shownText.size() - 17), ".lib \"more.lib\"\r\n");
  EXPECT_TRUE(nomView->IsModified());
  std::ifstream again(nomPath, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), master);
  nomView->SetModified(false);
}

// A subcircuit with a node and parts of its own, probed where it is drawn:
// HALF (R1 from A to MID, R2 from MID to B, 1k each) from a library file
// of the user's is made a part by the wizard, which names the file in the
// master library; placed from the Component menu with A on the 5 V
// battery's IN and B on OUT, where R3 (2k) goes to ground, a probe click on it offers its pins with their
// nodes, the node inside it and its two resistors. OUT and X1.MID chosen
// plot 2.5 V and 3.75 V (5 V over 4k); with Current the list holds the two
// resistors, and X1.R1 plots 1.25 mA.
TEST_F(ComponentEditorTest, ASubcircuitPartIsProbedInside) {
  fs::create_directories(fs::path(folder_) / "vendor");
  const std::string vendor = (fs::path(folder_) / "vendor" / "halves.lib").string();
  std::ofstream(vendor, std::ios::binary) << "* two halves\n.SUBCKT HALF A B\nR1 A MID 1k\nR2 MID B 1k\n.ENDS\n";
  std::string kindShown;
  other = [&](CDialog& w) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&w);
    ASSERT_NE(sheet, nullptr);
    auto page = [&] { return sheet->GetActivePage(); };
    auto next = [&] { ClickOn(w.GetDlgItem(ID_WIZNEXT)); };
    TypeInto(page()->GetDlgItem(kCwName), "HALF");
    next();
    CControl* kinds = page()->GetDlgItem(kCwKinds);
    kindShown = kinds->GetItemText(kinds->GetCurSel());
    next();
    TypeInto(page()->GetDlgItem(kCwFile), vendor);
    next();
    ClickRow(dynamic_cast<CListCtrl*>(page()->GetDlgItem(kCwShapes)), "Resistor");
    next();
    next();  // no memo
    next();  // no palette
    next();  // the display as it starts
    next();  // no parts to give the name
    ClickOn(w.GetDlgItem(ID_WIZFINISH));
  };
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdAddPartWizard);
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(kindShown, "Subckt");
  const ComponentDef* def = FindComponentDef("HALF");
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->PinNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(fs::exists(fs::path(FirstLibraryFolder()) / "halves.lib"));

  auto flag = [](const char* text, int x, int y) {
    return std::string("[Flag]\r\nText=") + text + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n";
  };
  CCirDraw* v = Open("halves.cir",
                     "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
                     "[Comp]\r\nName=Battery\r\nGrid=4,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n"
                     "[Attr]\r\nONV=16,-3,VALUE,5\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=10,20\r\n\r\n"
                     "[Comp]\r\nName=Resistor\r\nGrid=40,30\r\n\r\n[Attr]\r\nONV=16,-16,PART,R3\r\n\r\n"
                     "[Attr]\r\nONV=16,-3,VALUE,2k\r\n\r\n[Comp]\r\nName=Ground\r\nGrid=46,30\r\n\r\n" +
                         flag("IN", 4, 20) + flag("IN", 14, 30) + flag("OUT", 14, 32) + flag("OUT", 40, 30) +
                         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nMaxStep=0.1u\r\nNPts=51\r\n\r\n");
  ASSERT_NE(v, nullptr);
  ChooseComponent("HALF");
  ClickAt(v, {14, 30});
  Key(VK_ESCAPE);
  SchematicItem* part = nullptr;
  for (auto& it : v->doc.items)
    if (it->kind == kItemPart && it->def == def) part = it.get();
  ASSERT_NE(part, nullptr);
  const std::string name = part->AttrText(kAttrPart);

  // Probe Transient; a click on the part offers Select Variables.
  std::vector<std::string> offered;
  std::vector<UINT> asked;
  auto choose = [&](std::vector<int> rows) {
    return DialogUser([&, rows](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      asked.push_back(d.TemplateId());
      CControl* list = d.GetDlgItem(kListSelectList);
      ASSERT_NE(list, nullptr);
      offered = list->Items();
      for (size_t i = 0; i < rows.size(); ++i) {
        CRect r;
        ASSERT_TRUE(list->GetItemRect(rows[i], &r));
        Input().InjectMouse(*list, MouseAction::Click, MouseButton::Left, {r.left + 4, (r.top + r.bottom) / 2},
                            i == 0 ? 0u : unsigned(MOD_CONTROL), 0);
        PumpPendingMessages();
      }
      ClickOn(d.GetDlgItem(IDOK));
    });
  };
  shown.clear();
  ModalRunner before = SetModalRunner(choose({}));
  Key('1', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v, {60, 60});
  SetModalRunner(choose({1, 2}));
  ClickAt(v, {15, 31});
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(asked, std::vector<UINT>{16086});
  EXPECT_EQ(offered, (std::vector<std::string>{"A\tIN", "B\tOUT", name + ".MID", name + ".R1", name + ".R2"}));
  auto yTexts = [&] {
    std::vector<std::string> texts;
    for (auto& c : view->curves) texts.push_back(c->yText);
    return texts;
  };
  ASSERT_EQ(yTexts(), (std::vector<std::string>{"V(OUT)", "V(" + name + ".MID)"}));
  auto expectConstant = [&](const PlotCurve& c, double value) {
    ASSERT_GT(c.currentSample, 5) << c.yText;
    for (int i = 0; i <= c.currentSample; ++i) EXPECT_NEAR(view->GetSample(c.column[1], i), value, 1e-9) << c.yText;
  };
  expectConstant(*view->curves[0], 2.5);
  expectConstant(*view->curves[1], 3.75);

  RunResults::Choose("&Vertical", "Current");
  SetModalRunner(choose({0}));
  ClickAt(v, {15, 31});
  EXPECT_EQ(offered, (std::vector<std::string>{name + ".R1", name + ".R2"}));
  ASSERT_EQ(yTexts().size(), 3u);
  EXPECT_EQ(yTexts()[2], "I(" + name + ".R1)");
  expectConstant(*view->curves[2], 1.25e-3);
  SetModalRunner(before);
}

// A library of templates for imported subcircuits, listed in the settings
// before the program starts: a five-pin opamp, two dividers of the same
// pins drawn differently, and one whose memo says it needs a shape.
class ComponentImportTest : public ComponentEditorTest {
 protected:
  void BeforeStart() override {
    ComponentLibrary lib;
    ComponentGroup* vendor = lib.Root.AddChild();
    vendor->Name = "Vendor";
    vendor->GroupId = 0;
    auto add = [&](const char* name, const char* shape, const char* memo, std::vector<const char*> pins) {
      ComponentDef d;
      d.Kind = kKindSubckt;
      d.Name = name;
      d.ShapeName = shape;
      d.Memo = memo;
      d.GroupId = 0;
      d.SetPinCount(int(pins.size()));
      for (size_t i = 0; i < pins.size(); ++i) {
        d.SetPin(int(i), 'a', pins[i]);
        d.Pins[i].X = int16_t(i % 2 ? 4 : 0);
        d.Pins[i].Y = int16_t(i);
      }
      lib.AddDefinition(d);
    };
    add("OPAMP5", "Opamp", "five pin opamp", {"IN+", "IN-", "V+", "V-", "OUT"});
    add("DIV3", "Resistor", "divider", {"IN", "OUT", "GND"});
    add("DIV3B", "Capacitor", "divider too", {"GND", "IN", "OUT"});
    add("LOOSE", "Resistor", "Should check for right shape", {"A", "B"});
    ASSERT_EQ(lib.WriteFile((fs::path(folder_) / "Templates.cmp").string(), kComponentLibraryVersion), 0);
    std::ofstream(fs::path(folder_) / "krvn.dat", std::ios::binary)
        << "[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
           "[Component Files]\r\nTemplates=Templates.cmp\r\n";
  }
};

// The import wizard on a vendor's library of three subcircuits (and a
// fourth that one of them calls): Append gives every name the suffix _V
// once, and a failed write of the file leaves it as it was; the preview
// finds each subcircuit a template of the same pins, asks which of two
// shapes a divider takes, and makes the one without a template a generic
// component; Finish adds the three to the group with the template's shape
// and the subcircuit's own pins, and names the file in the master library.
// A second import finds the three already there and adds no second line.
TEST_F(ComponentImportTest, SubcircuitsBecomeComponentsOfTheirTemplatesShapes) {
  fs::create_directories(fs::path(folder_) / "vendor");
  const std::string vendor = (fs::path(folder_) / "vendor" / "vendor.lib").string();
  const std::string original =
      "* vendor parts\n.SUBCKT AMP1 OUT IN- IN+ V+ V-\nX1 IN+ IN- OUT V+ V- CORE PARAMS: GAIN=1\n.ENDS AMP1\n"
      ".SUBCKT CORE P N O VP VN\nE1 O 0 P N 1e5\n.ENDS\n"
      ".SUBCKT split IN OUT GND\nR1 IN OUT 1k\nR2 OUT GND 1k\n.ends split\n"
      ".SUBCKT TWO A B\nR1 A B 1k\n.ENDS\n";
  std::ofstream(vendor, std::ios::binary) << original;
  // The library open in a text window, which shows the rewritten text.
  CMDIFrame* text = OpenFileOfKind(vendor, kDocSpiceText);
  ASSERT_NE(text, nullptr);
  auto* textView = dynamic_cast<CTxtDraw*>(text->view);
  ASSERT_NE(textView, nullptr);
  auto fileText = [&] {
    std::ifstream in(vendor, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  auto statusOf = [](CPropertyPage* page) {
    CControl* list = page->GetDlgItem(kCiStatus);
    return list ? list->Items() : std::vector<std::string>{};
  };
  std::vector<std::string> failedAppend, firstAppend, secondAppend, preview, secondPreview, chooserRows;
  std::string afterFailure, chooserCaption, browseTitle, infoCaption, infoSelected;
  bool infoBeside = false;
  int run = 0;
  other = [&](CDialog& d) {
    if (d.TemplateId() == kCiTemplateDialog) {
      chooserCaption = d.GetWindowText();
      // The Info window beside it shows the subcircuit in its file.
      if (auto* info = dynamic_cast<CDialog*>(InfoWindow())) {
        infoCaption = info->GetWindowText();
        int from = 0, to = 0;
        info->GetDlgItem(kInfoText)->GetEditSel(from, to);
        infoSelected = info->GetDlgItemText(kInfoText).substr(size_t(from), size_t(to - from));
        infoBeside = info->GetWindowRect().left >= d.GetWindowRect().right;
      }
      auto* list = dynamic_cast<CListCtrl*>(d.GetDlgItem(kCiTemplates));
      for (int row = 0; list && row < list->GetItemCount(); ++row) chooserRows.push_back(list->GetItemText(row, 0));
      ClickRow(list, "DIV3B");
      ClickOn(d.GetDlgItem(IDOK));
      return;
    }
    auto* sheet = dynamic_cast<CPropertySheet*>(&d);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(d.GetWindowText(), "Component Import");
    ++run;
    if (run == 1) {
      // Browse... chooses the file.
      FileDialogRunner before = SetFileDialogRunner([&](FileDialogSession& f) {
        browseTitle = f.title;
        f.chosen = {vendor};
        return int(IDOK);
      });
      ClickOn(sheet->GetActivePage()->GetDlgItem(kCiBrowse));
      SetFileDialogRunner(before);
      EXPECT_EQ(sheet->GetActivePage()->GetDlgItemText(kCiFile), vendor);
    } else {
      TypeInto(sheet->GetActivePage()->GetDlgItem(kCiFile), vendor);
    }
    ClickOn(d.GetDlgItem(ID_WIZNEXT));
    CPropertyPage* suffix = sheet->GetActivePage();
    ASSERT_EQ(suffix->TemplateId(), kCiSuffixPage);
    if (run == 1) {
      TypeInto(suffix->GetDlgItem(kCiSuffix), "_V");
      {
        // The rewrite cannot be written whole (a file size limit, as a full
        // disk does).
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = 16;
        auto handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        ClickOn(suffix->GetDlgItem(kCiAppend));
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
      }
      failedAppend = statusOf(suffix);
      afterFailure = fileText();
      ClickOn(suffix->GetDlgItem(kCiAppend));
      firstAppend = statusOf(suffix);
      ClickOn(suffix->GetDlgItem(kCiAppend));
      secondAppend = statusOf(suffix);
    }
    ClickOn(d.GetDlgItem(ID_WIZNEXT));
    (run == 1 ? preview : secondPreview) = statusOf(sheet->GetActivePage());
    ClickOn(d.GetDlgItem(ID_WIZFINISH));
  };
  std::vector<std::string> shown;
  RunEditor([&](CDialog& d) {
    ClickOn(tree, ButtonOf(Item("Templates.cmp (4)")));
    ClickItem("Vendor (4)");
    ClickButton(kCmdImportWizard);
    ClickButton(kCmdImportWizard);
    shown = Shown();
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(run, 2);
  EXPECT_EQ(browseTitle, "Import Library");
  ASSERT_EQ(failedAppend.size(), 3u);
  EXPECT_EQ(failedAppend[0], "Library vendor.lib contains 4 Subckts.");
  EXPECT_NE(failedAppend[2].find(std::strerror(EFBIG)), std::string::npos) << failedAppend[2];
  EXPECT_EQ(afterFailure, original);
  EXPECT_EQ(firstAppend, (std::vector<std::string>{"Library vendor.lib contains 4 Subckts.", "4 suffixes appended."}));
  EXPECT_EQ(secondAppend, (std::vector<std::string>{"Library vendor.lib contains 4 Subckts.", "0 suffixes appended."}));
  EXPECT_EQ(fileText(),
            "* vendor parts\n.SUBCKT AMP1_V OUT IN- IN+ V+ V-\nX1 IN+ IN- OUT V+ V- CORE_V PARAMS: GAIN=1\n.ENDS AMP1_V\n"
            ".SUBCKT CORE_V P N O VP VN\nE1 O 0 P N 1e5\n.ENDS\n"
            ".SUBCKT split_V IN OUT GND\nR1 IN OUT 1k\nR2 OUT GND 1k\n.ends split_V\n"
            ".SUBCKT TWO_V A B\nR1 A B 1k\n.ENDS\n");
  EXPECT_NE(textView->textEditor.GetTextCopy().find(".SUBCKT split_V IN OUT GND"), std::string::npos);
  EXPECT_FALSE(textView->IsModified());
  EXPECT_EQ(chooserCaption, "Choose a Template for SPLIT_V");
  EXPECT_EQ(infoCaption, "Info: SPLIT_V");
  EXPECT_EQ(infoSelected, ".SUBCKT split_V IN OUT GND");
  EXPECT_TRUE(infoBeside);
  EXPECT_FALSE(IsInfoWindowOpen()) << "it goes with the chooser";
  EXPECT_EQ(chooserRows, (std::vector<std::string>{"Unknown", "DIV3", "DIV3B"}));
  EXPECT_EQ(preview, (std::vector<std::string>{" Added AMP1_V using OPAMP5", " Added SPLIT_V using DIV3B",
                                               " Added TWO_V using Generic Component [Needs Work]", "",
                                               "Library vendor.lib contains 3 Subckt(s).",
                                               "3 component(s) have been added to Templates.cmp.",
                                               "0 parts are already in the library.",
                                               "0 component(s) have been skipped."}));
  EXPECT_EQ(secondPreview, (std::vector<std::string>{"", "Library vendor.lib contains 3 Subckt(s).",
                                                     "0 component(s) have been added to Templates.cmp.",
                                                     "3 parts are already in the library.",
                                                     "0 component(s) have been skipped."}));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "TWO_V [Needs Work]"), shown.end());
  // Written with the library and read back.
  auto lib = std::make_unique<ComponentLibrary>();
  ASSERT_EQ(lib->Read((fs::path(folder_) / "Templates.cmp").string(), false), 0);
  const ComponentDef* amp = Named(*lib, "AMP1_V");
  const ComponentDef* split = Named(*lib, "SPLIT_V");
  const ComponentDef* two = Named(*lib, "TWO_V");
  ASSERT_TRUE(amp && split && two);
  EXPECT_EQ(amp->ShapeName, "Opamp");
  EXPECT_EQ(amp->PinNames(), (std::vector<std::string>{"OUT", "IN-", "IN+", "V+", "V-"}));
  // Each pin where the template has the pin of its name (OUT at 4,4 ...).
  const std::vector<std::pair<int, int>> ampPins = {{0, 4}, {4, 1}, {0, 0}, {0, 2}, {4, 3}};
  for (size_t i = 0; i < ampPins.size(); ++i)
    EXPECT_EQ(std::make_pair(int(amp->Pins[i].X), int(amp->Pins[i].Y)), ampPins[i]) << i;
  EXPECT_EQ(split->ShapeName, "Capacitor");
  EXPECT_EQ(split->Memo, "");
  EXPECT_EQ(two->PinNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(two->ShapeName, MissingShape()->name);
  for (const ComponentDef* d : {amp, split, two}) EXPECT_EQ(GroupOf(*lib, d), "Vendor");
  EXPECT_EQ(Named(*lib, "CORE_V"), nullptr);
  // The file beside the master library, named there once.
  EXPECT_TRUE(fs::exists(fs::path(FirstLibraryFolder()) / "vendor.lib"));
  std::ifstream nom(fs::path(folder_) / "NOM.LIB", std::ios::binary);
  const std::string master{std::istreambuf_iterator<char>(nom), {}};
  const size_t first = master.find(".lib \"vendor.lib\"");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(master.find(".lib \"vendor.lib\"", first + 1), std::string::npos);
}

// A file page given a file that is not there says so, naming that file
// (it named whatever file an earlier message had named), and stays.
TEST_F(ComponentEditorTest, AMissingFileIsNamedOnEachWizardsFilePage) {
  const std::string missing = (fs::path(FirstLibraryFolder()) / "missing.lib").string();
  std::vector<std::string> stayed;
  other = [&](CDialog& w) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&w);
    ASSERT_NE(sheet, nullptr);
    auto page = [&] { return sheet->GetActivePage(); };
    if (w.GetWindowText() == "Component Wizard") {
      TypeInto(page()->GetDlgItem(kCwName), "MISSING");
      ClickOn(w.GetDlgItem(ID_WIZNEXT));
      // A diode's model file must be there (a subcircuit's file is only read).
      CControl* kinds = page()->GetDlgItem(kCwKinds);
      const int diode = kinds->FindStringExact("Diode");
      kinds->SetTopIndex(diode);
      PumpPendingMessages();
      ClickListItem(kinds, diode);
      ClickOn(w.GetDlgItem(ID_WIZNEXT));
      TypeInto(page()->GetDlgItem(kCwFile), "missing.lib");
    } else {
      TypeInto(page()->GetDlgItem(kCiFile), "missing.lib");
    }
    ClickOn(w.GetDlgItem(ID_WIZNEXT));
    stayed.push_back(w.GetWindowText() + ": " + std::to_string(page()->TemplateId()));
    ClickOn(w.GetDlgItem(IDCANCEL));
  };
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdAddPartWizard);
    ClickButton(kCmdImportWizard);
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  const std::string notThere = std::strerror(ENOENT) + (" " + missing);
  EXPECT_EQ(messages, (std::vector<std::string>{notThere, notThere}));
  EXPECT_EQ(stayed, (std::vector<std::string>{"Component Wizard: " + std::to_string(kCwFilePage),
                                              "Component Import: " + std::to_string(kCiFilePage)}));
}

// The program as installed: the build's install script ("cmake --install")
// run into a temporary prefix, the prefix made read-only, and the program
// reading its files from the prefix's share/kirvane while its user's files
// go to the user's data folder ($XDG_DATA_HOME/kirvane), as the installed
// program keeps them.
class InstalledComponentEditorTest : public ComponentEditorTest {
 protected:
  void BeforeStart() override {
    prefix_ = fs::path(folder_) / "prefix";
    home_ = fs::path(folder_) / "home";
    // The install script, its list of installed files kept in the test's
    // folder rather than in the build tree.
    std::ifstream in(KV_BUILD_DIR "/cmake_install.cmake", std::ios::binary);
    std::string script{std::istreambuf_iterator<char>(in), {}};
    const std::string manifest = "\"" KV_BUILD_DIR "/${CMAKE_INSTALL_MANIFEST}\"";
    const size_t at = script.find(manifest);
    ASSERT_NE(at, std::string::npos) << "the install script names no list of installed files";
    script.replace(at, manifest.size(), "\"" + folder_ + "/${CMAKE_INSTALL_MANIFEST}\"");
    std::ofstream(fs::path(folder_) / "install.cmake", std::ios::binary) << script;
    const std::string install = "'" KV_CMAKE "' -DCMAKE_INSTALL_PREFIX='" + prefix_.string() + "' -P '" + folder_ +
                                "/install.cmake' >'" + folder_ + "/install.txt' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    ASSERT_TRUE(fs::exists(prefix_ / "share/kirvane/lib/NOM.LIB"));
    ASSERT_EQ(std::system(("chmod -R a-w '" + prefix_.string() + "'").c_str()), 0);
    installed_ = Snapshot();
    SetProgramFolderForTest((prefix_ / "share/kirvane").string(), (home_ / "data/kirvane").string());
  }
  void TearDown() override {
    std::system(("chmod -R u+w '" + prefix_.string() + "'").c_str());
    ComponentEditorTest::TearDown();
  }
  // Every path of the installation with its permissions and its bytes.
  std::map<std::string, std::pair<int, std::string>> Snapshot() const {
    std::map<std::string, std::pair<int, std::string>> listing;
    for (const auto& e : fs::recursive_directory_iterator(prefix_)) {
      const auto status = fs::symlink_status(e.path());
      std::string bytes;
      if (fs::is_regular_file(status)) {
        std::ifstream file(e.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
      }
      listing[e.path().string()] = {int(status.permissions()), bytes};
    }
    return listing;
  }
  // The paths added, removed or changed since the installation (empty: none).
  std::string Changes() const {
    const auto now = Snapshot();
    std::string changed;
    for (const auto& [path, entry] : now)
      if (!installed_.count(path) || installed_.at(path) != entry) changed += path + "\n";
    for (const auto& [path, entry] : installed_)
      if (!now.count(path)) changed += path + " (gone)\n";
    return changed;
  }
  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path prefix_, home_;
  std::map<std::string, std::pair<int, std::string>> installed_;
};

// Both wizards in the installed program (as root they could write the
// installation, and did): the Add Part wizard makes AUDBUF of a vendor's
// file and the Import wizard the components of another; each file is
// copied into the user's library folder and its ".lib" line goes to the
// user's own master library, not the installed NOM.LIB (a normal user had
// "Permission denied" there, root changed it). Append on a library the
// installation ships says it may not change it and leaves it. Nothing in
// the installation changes, byte for byte, and the installed program's
// batch then runs a circuit calling both subcircuits: the buffer drives
// the divider, V(OUT) = V1 * 1500/1600 * 500/1500.
TEST_F(InstalledComponentEditorTest, WizardsLeaveTheInstallationAsItWas) {
  fs::create_directories(fs::path(folder_) / "vendor");
  const fs::path buffer = fs::path(folder_) / "vendor" / "audbuf.lib";
  const fs::path divider = fs::path(folder_) / "vendor" / "dividers.lib";
  std::ofstream(buffer, std::ios::binary)
      << "* audio buffer: unity gain, 100 ohm output\n.SUBCKT AUDBUF IN OUT\nRIN IN 0 1MEG\nE1 MID 0 IN 0 1\n"
         "RO MID OUT 100\n.ENDS\n";
  std::ofstream(divider, std::ios::binary) << "* a divider\n.SUBCKT HALVER IN OUT\nR1 IN OUT 1k\nR2 OUT 0 1k\n.ENDS\n";
  const fs::path shipped = prefix_ / "share/kirvane/lib/NOM.LIB";
  std::vector<std::string> appendStatus, preview;
  int imports = 0;
  other = [&](CDialog& w) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&w);
    ASSERT_NE(sheet, nullptr);
    auto page = [&] { return sheet->GetActivePage(); };
    auto next = [&] { ClickOn(w.GetDlgItem(ID_WIZNEXT)); };
    auto status = [&] { return page()->GetDlgItem(kCiStatus)->Items(); };
    if (w.GetWindowText() == "Component Wizard") {
      TypeInto(page()->GetDlgItem(kCwName), "AUDBUF");
      next();
      next();  // Subckt
      TypeInto(page()->GetDlgItem(kCwFile), buffer.string());
      next();
      ClickOn(page()->GetDlgItem(kCwShowAll));
      ClickRow(dynamic_cast<CListCtrl*>(page()->GetDlgItem(kCwShapes)), "Resistor");
      next();
      TypeInto(page()->GetDlgItem(kCwMemo), "audio buffer");
      next();
      next();  // no palette
      next();  // the display as it starts
      next();  // no parts to give the name
      ClickOn(w.GetDlgItem(ID_WIZFINISH));
      return;
    }
    ASSERT_EQ(w.GetWindowText(), "Component Import");
    if (++imports == 1) {
      // The installation's own master library, given a suffix: refused.
      TypeInto(page()->GetDlgItem(kCiFile), shipped.string());
      next();
      TypeInto(page()->GetDlgItem(kCiSuffix), "_X");
      ClickOn(page()->GetDlgItem(kCiAppend));
      appendStatus = status();
      ClickOn(w.GetDlgItem(IDCANCEL));
      return;
    }
    TypeInto(page()->GetDlgItem(kCiFile), divider.string());
    next();
    next();  // no suffix
    preview = status();
    ClickOn(w.GetDlgItem(ID_WIZFINISH));
  };
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdAddPartWizard);
    ClickButton(kCmdImportWizard);
    ClickButton(kCmdImportWizard);
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(imports, 2);
  EXPECT_EQ(messages, std::vector<std::string>{"Save changes?"});
  ASSERT_FALSE(appendStatus.empty());
  EXPECT_EQ(appendStatus.back(), std::strerror(EACCES) + (" " + shipped.string()));
  EXPECT_EQ(preview, (std::vector<std::string>{" Added HALVER using AUDBUF", "", "Library dividers.lib contains 1 Subckt(s).",
                                               "1 component(s) have been added to Standard.cmp.",
                                               "0 parts are already in the library.",
                                               "0 component(s) have been skipped."}));
  // The files in the user's library folder, named by the user's master
  // library; the installation as it was installed.
  const fs::path user = home_ / "data/kirvane";
  EXPECT_EQ(Bytes(user / "library/audbuf.lib"), Bytes(buffer));
  EXPECT_EQ(Bytes(user / "library/dividers.lib"), Bytes(divider));
  EXPECT_EQ(Bytes(user / "user/NOM.LIB"), ".lib \"audbuf.lib\"\n.lib \"dividers.lib\"\n");
  EXPECT_EQ(Changes(), "");

  // The installed program's batch, in a folder of the user's, with the
  // user's data folder.
  const fs::path work = fs::path(folder_) / "work";
  fs::create_directories(work);
  std::ofstream(work / "parts.cir", std::ios::binary)
      << "the user's parts\nV1 IN 0 1\nX1 IN MID AUDBUF\nX2 MID OUT HALVER\nRL OUT 0 1k\n.DC V1 0 2 1\n"
         ".PRINT DC V(MID) V(OUT)\n.END\n";
  std::ofstream(work / "parts.lst", std::ios::binary) << "parts.cir /D\n";
  const std::string command = "cd '" + work.string() + "' && timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM HOME='" +
                              home_.string() + "' XDG_DATA_HOME='" + (home_ / "data").string() + "' '" +
                              (prefix_ / "bin/kirvane").string() + "' @parts.lst >out.txt 2>&1";
  const int ran = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(ran));
  EXPECT_EQ(WEXITSTATUS(ran), 0) << Bytes(work / "parts.DOC") << Bytes(work / "out.txt");
  const std::string log = Bytes(work / "parts.DOC");
  const size_t line = log.find("parts.cir");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find('\n', line) - 3, 3), " OK") << log;
  // The printed table: V(MID) = 15/16 V1 and V(OUT) = 5/16 V1.
  const std::string printed = Bytes(work / "parts.DNO");
  const size_t table = printed.find("   V(V1) V(MID)   V(OUT)\r\n");
  ASSERT_NE(table, std::string::npos) << printed;
  EXPECT_EQ(printed.substr(table), "   V(V1) V(MID)   V(OUT)\r\n                     (m)\r\n   0.000  0.000    0.000\r\n"
                                   "   1.000  0.938  312.500\r\n   2.000  1.875  625.000\r\n");
  EXPECT_EQ(Changes(), "");
}

// The installation named through a link to it (root, whom the file
// permissions do not stop, could write it so) and directly: Append on its
// master library, the Parts List and Export KV6 are refused with the
// message that names the file; what the program proposes itself, the
// Parts List's file and the exported library, goes to the user's data
// folder, where the list is written and shown. Nothing in the
// installation changes.
TEST_F(InstalledComponentEditorTest, NoPathWritesIntoTheInstallation) {
  const fs::path link = fs::path(folder_) / "link";
  fs::create_directory_symlink(prefix_, link);
  const fs::path data = home_ / "data/kirvane/data";
  const std::string denied = std::strerror(EACCES) + std::string(" ");
  for (const fs::path& installed : {link, prefix_}) {
    SCOPED_TRACE(installed.string());
    const fs::path lib = installed / "share/kirvane/lib";
    std::vector<std::string> appendStatus;
    other = [&](CDialog& w) {
      auto* sheet = dynamic_cast<CPropertySheet*>(&w);
      ASSERT_NE(sheet, nullptr);
      ASSERT_EQ(w.GetWindowText(), "Component Import");
      TypeInto(sheet->GetActivePage()->GetDlgItem(kCiFile), (lib / "NOM.LIB").string());
      ClickOn(w.GetDlgItem(ID_WIZNEXT));
      TypeInto(sheet->GetActivePage()->GetDlgItem(kCiSuffix), "_X");
      ClickOn(sheet->GetActivePage()->GetDlgItem(kCiAppend));
      appendStatus = sheet->GetActivePage()->GetDlgItem(kCiStatus)->Items();
      ClickOn(w.GetDlgItem(IDCANCEL));
    };
    std::vector<std::string> proposedLists;
    std::string listTyped;  // empty: the proposed file is taken
    std::vector<FileDialogSession> exports;
    FileDialogRunner before = SetFileDialogRunner([&](FileDialogSession& s) {
      exports.push_back(s);
      s.chosen = {(lib / "Standard.cmp").string()};
      return int(IDOK);
    });
    messages.clear();
    details.clear();
    RunEditor([&](CDialog& d) {
      ClickItem("Passive Components (10)");
      ClickButton(kCmdImportWizard);
      for (const std::string& typed : {std::string(), (lib / "Standard.TXT").string()}) {
        ModalRunner outer = SetModalRunner(DialogUser([&](CDialog& p) {
          if (p.TemplateId() != kPartsListDialog) {
            outer(p);  // the messages
            return;
          }
          proposedLists.push_back(p.GetDlgItemText(kPartsListFile));
          if (!typed.empty()) TypeInto(p.GetDlgItem(kPartsListFile), typed);
          ClickOn(p.GetDlgItem(IDOK));
        }));
        ClickButton(kCePartsList);
        SetModalRunner(outer);
      }
      ClickButton(kCmdExportKv6);
      ClickOn(d.GetDlgItem(IDCANCEL));
    });
    SetFileDialogRunner(before);
    ASSERT_FALSE(appendStatus.empty());
    EXPECT_EQ(appendStatus.back(), denied + (lib / "NOM.LIB").string());
    EXPECT_EQ(proposedLists, (std::vector<std::string>(2, (data / "Standard.TXT").string())));
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].name, (data / "Standard.cmp").string());
    EXPECT_EQ(messages, (std::vector<std::string>{denied + (lib / "Standard.TXT").string(),
                                                  denied + (lib / "Standard.cmp").string()}));
    EXPECT_EQ(details[0], "File\t" + (lib / "Standard.TXT").string());
    // The proposed list, written with the defaults: the names, quoted.
    const std::string list = Bytes(data / "Standard.TXT");
    EXPECT_EQ(list.substr(0, list.find('\n', list.find('\n') + 1) + 1), "\"Name\"\n\"AND\"\n") << list;
    EXPECT_EQ(Changes(), "");
    // The list read, its window is closed (Ctrl+F4) and the file removed.
    ASSERT_NE(FindDocumentFrame((data / "Standard.TXT").string()), nullptr);
    Key(VK_F4, MOD_CONTROL);
    EXPECT_EQ(FindDocumentFrame((data / "Standard.TXT").string()), nullptr);
    fs::remove(data / "Standard.TXT");
  }
}

// A library renamed in the editor is written under its new name beside the// A library renamed in the editor is written under its new name beside the
// user's copies (never over the shipped file) and listed in the settings,
// so that the next start loads it again.
TEST_F(ComponentEditorTest, RenamedLibraryIsListedForTheNextStart) {
  RunEditor([&](CDialog& d) {
    const std::vector<std::string> shown = Shown();
    ASSERT_FALSE(shown.empty());
    ClickItem(shown[0]);
    TypeField(kCeName, "Mine");
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  const std::string mine = UserLibraryPath("Mine.cmp");
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_FALSE(fs::exists(UserLibraryPath("Standard.cmp")));
  EXPECT_TRUE(ShippedUntouched());
  EXPECT_EQ(Libraries().componentLibraries[0]->Path, mine);
  std::ifstream in(fs::path(folder_) / "krvn.dat", std::ios::binary);
  const std::string settings{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(settings.find("[Component Files]\r\nLibrary1=" + mine + "\r\n"), std::string::npos) << settings;
}

// Export KV6... writes the library of the selection in the previous file
// format (version 15) under the name chosen, proposing the library's own
// file; read back it holds the same components and groups, and the
// library keeps its file and is not marked changed.
TEST_F(ComponentEditorTest, ExportWritesThePreviousFormat) {
  const std::string target = (fs::path(folder_) / "old.cmp").string();
  FileDialogSession asked;
  FileDialogRunner before = SetFileDialogRunner([&](FileDialogSession& s) {
    asked = s;
    s.chosen = {target};
    return int(IDOK);
  });
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdExportKv6);
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  SetFileDialogRunner(before);
  EXPECT_EQ(messages, std::vector<std::string>{});  // nothing changed: no question
  EXPECT_EQ(asked.title, "Save As KV6 Library");
  EXPECT_EQ(fs::path(asked.name).filename().string(), "Standard.cmp");
  std::ifstream in(target, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("CMP\0", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x0f\0\0\0", 4));
  ComponentLibrary old;
  ASSERT_EQ(old.Read(target, false), 0);
  const ComponentLibrary& loaded = *Libraries().componentLibraries[0];
  ASSERT_EQ(old.definitions.size(), loaded.definitions.size());
  for (size_t i = 0; i < old.definitions.size(); ++i) {
    EXPECT_EQ(old.definitions[i]->Name, loaded.definitions[i]->Name);
    EXPECT_EQ(old.definitions[i]->ShapeName, loaded.definitions[i]->ShapeName);
    EXPECT_EQ(old.definitions[i]->PinCount(), loaded.definitions[i]->PinCount());
    EXPECT_EQ(old.definitions[i]->GroupId, loaded.definitions[i]->GroupId);
  }
  EXPECT_NE(old.Root.FindByName("Passive Components"), nullptr);
  EXPECT_EQ(loaded.Path, ProgramFolder() + "/Standard.cmp");
  EXPECT_TRUE(ShippedUntouched());
}

// A kind without a model (Ground) passes over the File and Assign Component
// Name pages both ways; the part takes the pins of the first component of
// the shape chosen, and no library line is added.
TEST_F(ComponentEditorTest, AddPartWizardForAKindWithoutAModel) {
  std::vector<UINT> pages;
  other = [&](CDialog& w) {
    auto* sheet = dynamic_cast<CPropertySheet*>(&w);
    ASSERT_NE(sheet, nullptr);
    auto page = [&] { return sheet->GetActivePage(); };
    auto go = [&](UINT button) {
      ClickOn(w.GetDlgItem(button));
      pages.push_back(page()->TemplateId());
    };
    TypeInto(page()->GetDlgItem(kCwName), "EARTH");
    go(ID_WIZNEXT);
    CControl* kinds = page()->GetDlgItem(kCwKinds);
    const int ground = kinds->FindStringExact("Ground");
    kinds->SetTopIndex(ground);  // scrolled to it
    PumpPendingMessages();
    ClickListItem(kinds, ground);
    go(ID_WIZNEXT);  // straight to the shapes of grounds
    auto* shapes = dynamic_cast<CListCtrl*>(page()->GetDlgItem(kCwShapes));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->GetItemCount(), 1);
    EXPECT_EQ(shapes->GetItemText(0, 1), "Ground");
    go(ID_WIZBACK);
    go(ID_WIZNEXT);
    for (int i = 0; i < 4; ++i) go(ID_WIZNEXT);  // memo, palette, display, finish
    go(ID_WIZBACK);
    go(ID_WIZNEXT);
    ClickOn(w.GetDlgItem(ID_WIZFINISH));
  };
  std::string master;
  auto readMaster = [&] {
    std::ifstream nom(fs::path(folder_) / "NOM.LIB", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(nom), {}};
  };
  master = readMaster();
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCmdAddPartWizard);
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(pages, (std::vector<UINT>{kCwDefinitionPage, kCwShapePage, kCwDefinitionPage, kCwShapePage,
                                      kCwMemoPage, kCwPalettePage, kCwDisplayPage, kCwFinishPage, kCwDisplayPage,
                                      kCwFinishPage}));
  EXPECT_EQ(readMaster(), master);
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

// A list that cannot be written is reported with the reason and the file's
// name: the Parts List into a folder that is not there, Find Component's
// Make File where a folder holds the name Find.txt. Nothing is shown.
TEST_F(ComponentEditorTest, ListsThatCannotBeWrittenNameTheirFile) {
  const std::string missing = (fs::path(folder_) / "gone" / "parts.txt").string();
  const std::string find = (fs::path(WritableProgramFolder()) / "Find.txt").string();
  fs::create_directory(find);
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ModalRunner outer = SetModalRunner(DialogUser([&](CDialog& p) {
      switch (p.TemplateId()) {
        case kPartsListDialog:
          TypeInto(p.GetDlgItem(kPartsListFile), missing);
          ClickOn(p.GetDlgItem(IDOK));
          return;
        case kFindComponentDialog:
          TypeInto(p.GetDlgItem(kFindText), "cap");
          ClickOn(p.GetDlgItem(kFindButton));
          ClickOn(p.GetDlgItem(kFindMakeFile));
          ClickOn(p.GetDlgItem(IDCANCEL));
          return;
        default: outer(p); return;  // the messages
      }
    }));
    ClickButton(kCePartsList);
    ClickButton(kCeFind);
    SetModalRunner(outer);
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(messages, (std::vector<std::string>{std::strerror(ENOENT) + (" " + missing), std::strerror(EISDIR)}));
  EXPECT_EQ(details, (std::vector<std::string>{"File\t" + missing, "File\t" + find}));
  EXPECT_EQ(FindDocumentFrame(missing), nullptr);
  EXPECT_EQ(FindDocumentFrame(find), nullptr);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The three views read by their pixels: what differs from the window colour
// inside the sunken frame.
struct Drawn {
  std::vector<std::uint32_t> pixels;
  CRect box{10000, 10000, -1, -1};  // the drawn pixels' bounds
  bool AnyIn(const CRect& r) const {
    for (int y = std::max(r.top, 1); y < std::min(r.bottom, height - 1); ++y)
      for (int x = std::max(r.left, 1); x < std::min(r.right, width - 1); ++x)
        if (pixels[size_t(y * width + x)] != back) return true;
    return false;
  }
  int width = 0, height = 0;
  std::uint32_t back = 0;
};

// `ink`: the colour whose pixels make the box (any but the window colour
// when 0).
Drawn ReadView(CWnd* view, COLORREF ink = 0) {
  view->Invalidate();
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  Drawn d;
  d.width = image.Width();
  d.height = image.Height();
  d.back = PixelImage::FromColor(DrawContext().ColorOf(64));
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const std::uint32_t p = image.Pixel(x, y);
      d.pixels.push_back(p);
      if (x < 1 || y < 1 || x >= d.width - 1 || y >= d.height - 1 || p == d.back) continue;
      if (ink && p != PixelImage::FromColor(ink)) continue;
      d.box.left = std::min(d.box.left, x);
      d.box.top = std::min(d.box.top, y);
      d.box.right = std::max(d.box.right, x);
      d.box.bottom = std::max(d.box.bottom, y);
    }
  return d;
}

// The pixel of a shape point of the pin view.
CPoint PinViewPixel(int x, int y) {
  int ox = 0, oy = 0;
  double zoom = 0;
  EXPECT_TRUE(ComponentEditorGridSize(ox, oy, zoom));
  return {int(std::lround((x + ox) / zoom)) + 1, int(std::lround((y + oy) / zoom)) + 1};
}

void MouseAt(CWnd* view, MouseAction action, MouseButton button, CPoint at) {
  Input().InjectMouse(*view, action, button, at, 0, 0);
  PumpPendingMessages();
}

void DragIn(CWnd* view, CPoint from, CPoint to) {
  MouseAt(view, MouseAction::Move, MouseButton::None, from);
  MouseAt(view, MouseAction::Press, MouseButton::Left, from);
  MouseAt(view, MouseAction::Move, MouseButton::Left, {(from.x + to.x) / 2, (from.y + to.y) / 2});
  MouseAt(view, MouseAction::Move, MouseButton::Left, to);
  MouseAt(view, MouseAction::Release, MouseButton::Left, to);
}

}  // namespace

// The Resistor drawn centred in the views; Ctrl+Num+ and the Zoom buttons
// halve and double the drawing within their ends; a click in a text view
// puts the attribute texts there (undone by Undo).
TEST_F(ComponentEditorTest, ViewsShowTheComponentZoomedAndPlaceItsTexts) {
  RunEditor([&](CDialog& d) {
    CWnd* texts = d.GetDescendantWindow(kCeTextView);
    CWnd* turned = d.GetDescendantWindow(kCeTurnedTextView);
    CWnd* pins = d.GetDescendantWindow(kCePinView);
    ASSERT_TRUE(texts && turned && pins);
    ASSERT_EQ(d.GetDlgItemText(kCeName), "Resistor");
    // The body in the component colour, beside the pins and their names.
    const COLORREF body = DrawContext().ColorOf(12);
    const Drawn first = ReadView(pins, body);
    ASSERT_GE(first.box.right, 0) << "the resistor is drawn";
    EXPECT_NEAR((first.box.left + first.box.right) / 2, first.width / 2, 6);
    EXPECT_NEAR((first.box.top + first.box.bottom) / 2, first.height / 2, 6);
    // The turned view shows it standing: taller than wide, as the first is wider than tall.
    const Drawn standing = ReadView(turned, body);
    EXPECT_GT(first.box.Width(), first.box.Height());
    EXPECT_GT(standing.box.Height(), standing.box.Width());

    ClickButton(kCeZoomOut);  // 1 shape unit a pixel
    const Drawn half = ReadView(pins, body);
    EXPECT_NEAR(half.box.Width() * 2, first.box.Width(), 4);
    ClickButton(kCeZoomOut);  // 2
    const Drawn smallest = ReadView(pins);
    ClickButton(kCeZoomOut);  // stays at 2
    EXPECT_EQ(ReadView(pins).pixels, smallest.pixels);
    PressKey(tree, VK_ADD, MOD_CONTROL);  // 1
    EXPECT_EQ(ReadView(pins, body).pixels, half.pixels);
    for (int i = 0; i < 3; ++i) ClickButton(kCeZoomIn);  // 0.5, 0.25, 0.125
    const Drawn largest = ReadView(pins);
    ClickButton(kCeZoomIn);
    EXPECT_EQ(ReadView(pins).pixels, largest.pixels);

    // The texts go where the text view is clicked.
    // An empty corner of a view, where the texts are clicked to.
    auto emptyCorner = [](const Drawn& v) {
      for (CPoint at : {CPoint{4, 4}, CPoint{4, v.height - 30}, CPoint{v.width - 30, 4}, CPoint{v.width - 30, v.height - 30}})
        if (!v.AnyIn({at.x, at.y, at.x + 24, at.y + 26})) return at;
      ADD_FAILURE() << "no empty corner";
      return CPoint{4, 4};
    };
    const Drawn before = ReadView(texts);
    const CPoint at = emptyCorner(before);
    const CRect where{at.x, at.y, at.x + 24, at.y + 26};
    ClickOn(texts, at);
    EXPECT_TRUE(ReadView(texts).AnyIn(where));
    const ComponentDef* resistor = GetUiState().placingComponent;
    ASSERT_NE(resistor, nullptr);
    EXPECT_TRUE(Enabled(kCeUndo));
    ClickButton(kCeUndo);
    EXPECT_EQ(ReadView(texts).pixels, before.pixels);
    // In the turned view too.
    const Drawn turnedBefore = ReadView(turned);
    const CPoint there = emptyCorner(turnedBefore);
    const CRect whereTurned{there.x, there.y, there.x + 24, there.y + 26};
    ClickOn(turned, there);
    EXPECT_TRUE(ReadView(turned).AnyIn(whereTurned));
    EXPECT_EQ(ReadView(texts).pixels, before.pixels) << "the texts of the part as placed stay";
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
}

// Pins of a subcircuit are added by a click in the pin view and named in
// the "Pin Name" dialog, dragged, their names dragged, connected to a node
// and deleted; a PINDLY takes a path (input and output one grid unit
// below) and an enable pin, sorted inputs, enables, outputs; the pins of a
// resistor cannot be renamed.
TEST_F(ComponentEditorTest, PinViewAddsNamesMovesAndDeletesPins) {
  std::vector<UINT> pinDialogs;
  std::function<void(CDialog&)> pinUser;
  other = [&](CDialog& p) {
    pinDialogs.push_back(p.TemplateId());
    if (pinUser) pinUser(p);
  };
  auto answer = [&](std::string name, std::string second, UINT radio, bool hidden, UINT button) {
    pinUser = [=](CDialog& p) {
      if (radio) ClickOn(p.GetDlgItem(radio));
      if (hidden) ClickOn(p.GetDlgItem(kInputHiddenPin));
      if (!name.empty()) TypeInto(p.GetDlgItem(kInputEdit), name);
      if (!second.empty()) TypeInto(p.GetDlgItem(kInputSecondEdit), second);
      ClickOn(p.GetDlgItem(button));
    };
  };
  RunEditor([&](CDialog& d) {
    CWnd* view = d.GetDescendantWindow(kCePinView);
    ASSERT_NE(view, nullptr);
    // A resistor's pins keep their names.
    const ComponentDef* resistor = GetUiState().placingComponent;
    ASSERT_NE(resistor, nullptr);
    ASSERT_EQ(resistor->Name, "Resistor");
    const ComponentPin& lead = resistor->Pins[0];
    MouseAt(view, MouseAction::DoubleClick, MouseButton::Left, PinViewPixel(8 * lead.X, 8 * lead.Y));
    EXPECT_EQ(messages, (std::vector<std::string>{"The pin names of this component may not be changed."}));
    EXPECT_TRUE(pinDialogs.empty());

    ClickButton(kCeAddPart);
    Choose(kCeDefinition, "Subckt");
    ComponentDef* sub = GetUiState().placingComponent;
    ASSERT_EQ(sub->Kind, int(kKindSubckt));
    ASSERT_EQ(sub->PinCount(), 0);
    // A click between grid points takes the nearest one.
    answer("IN", "", 0, false, IDOK);
    MouseAt(view, MouseAction::Click, MouseButton::Left, PinViewPixel(-16 + 3, 8 - 3));
    ASSERT_EQ(sub->PinCount(), 1);
    EXPECT_EQ(sub->GetPinName(0), "IN");
    EXPECT_EQ(sub->PinKindChar(0), 'a');
    EXPECT_EQ(std::make_pair(sub->Pins[0].X, sub->Pins[0].Y), std::make_pair(int16_t(-2), int16_t(1)));
    // Its name is drawn above and right of it.
    const CPoint pin = PinViewPixel(-16, 8);
    EXPECT_TRUE(ReadView(view).AnyIn({pin.x + 2, pin.y - 14, pin.x + 20, pin.y}));
    // Named a hidden pin on VCC by a double click.
    answer("", "VCC", 0, true, IDOK);
    MouseAt(view, MouseAction::DoubleClick, MouseButton::Left, pin);
    EXPECT_TRUE(sub->PinHasSecondText(0));
    EXPECT_EQ(sub->PinSecondText(0), "VCC");
    EXPECT_EQ(sub->PinKindChar(0), 'A');
    // Dragged to another grid point, then its name by 2 and 1 grid units.
    pinUser = nullptr;
    DragIn(view, pin, PinViewPixel(8, 24));
    EXPECT_EQ(std::make_pair(sub->Pins[0].X, sub->Pins[0].Y), std::make_pair(int16_t(1), int16_t(3)));
    DragIn(view, PinViewPixel(8 + 5, 24 - 6), PinViewPixel(8 + 5 + 16, 24 - 6 + 8));
    EXPECT_EQ(std::make_pair(sub->Pins[0].LabelX, sub->Pins[0].LabelY), std::make_pair(int16_t(16), int16_t(8)));
    ClickButton(kCeUndo);
    EXPECT_EQ(std::make_pair(sub->Pins[0].LabelX, sub->Pins[0].LabelY), std::make_pair(int16_t(0), int16_t(0)));
    ClickButton(kCeUndo);
    EXPECT_EQ(std::make_pair(sub->Pins[0].X, sub->Pins[0].Y), std::make_pair(int16_t(-2), int16_t(1)));
    // Unchecking "Hidden pin" drops the node and lower-cases the kind.
    answer("", "", kInputHiddenPin, false, IDOK);
    MouseAt(view, MouseAction::DoubleClick, MouseButton::Left, pin);
    EXPECT_FALSE(sub->PinHasSecondText(0));
    EXPECT_EQ(sub->PinKindChar(0), 'a');
    // Deleted from its dialog.
    answer("", "", 0, false, kInputDelete);
    MouseAt(view, MouseAction::DoubleClick, MouseButton::Left, pin);
    EXPECT_EQ(sub->PinCount(), 0);

    ClickButton(kCeAddPart);
    // The list's type-ahead forgets what was typed into it after a pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Choose(kCeDefinition, "PINDLY");
    EXPECT_EQ(d.GetDlgItemText(kCeName), "new_2");
    EXPECT_EQ(d.GetDlgItemText(kCeDefinition), "PINDLY");
    ComponentDef* delay = GetUiState().placingComponent;
    ASSERT_EQ(delay->Kind, int(kKindPinDly));
    answer("A", "Y", kInputRadioFirst, false, IDOK);
    MouseAt(view, MouseAction::Click, MouseButton::Left, PinViewPixel(0, 0));
    answer("EN", "", kInputRadioFirst + 1, false, IDOK);
    MouseAt(view, MouseAction::Click, MouseButton::Left, PinViewPixel(0, 32));
    ASSERT_EQ(delay->PinCount(), 3);
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i)
      order.push_back(std::string(1, delay->PinKindChar(i)) + delay->GetPinName(i) + "@" +
                      std::to_string(delay->Pins[size_t(i)].X) + "," + std::to_string(delay->Pins[size_t(i)].Y));
    EXPECT_EQ(order, (std::vector<std::string>{"iA@0,0", "eEN@0,4", "oY@0,1"}));
    EXPECT_EQ(d.GetDlgItemText(kCeData1), "(1,1,0)");
    // The path's output named again renames it; Delete takes both pins.
    answer("A", "Q", 0, false, IDOK);
    MouseAt(view, MouseAction::DoubleClick, MouseButton::Left, PinViewPixel(0, 8));
    EXPECT_EQ(delay->GetPinName(2), "Q");
    answer("", "", 0, false, kInputDelete);
    MouseAt(view, MouseAction::DoubleClick, MouseButton::Left, PinViewPixel(0, 0));
    ASSERT_EQ(delay->PinCount(), 1);
    EXPECT_EQ(delay->GetPinName(0), "EN");
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(pinDialogs, (std::vector<UINT>{kInputPinAnalog, kInputPinAnalog, kInputPinAnalog, kInputPinAnalog,
                                            kInputPinChoice, kInputPinChoice, kInputPinPath, kInputPinPath}));
}

}  // namespace kv::test

namespace kv::test {

// Move Parts: the current component alone starts chosen; Move stays greyed
// on a library's root; a group added in the dialog becomes the target and
// the component moves into it, which Yes writes.
TEST_F(ComponentEditorTest, MovePartsMovesIntoAGroupAddedThere) {
  std::vector<std::string> rows, rowsAfter;
  bool greyedOnRoot = false, enabledOnGroup = false;
  groupNames = {"Caps"};
  other = [&](CDialog& m) {
    ASSERT_EQ(m.TemplateId(), kMovePartsDialog);
    auto* list = dynamic_cast<CListCtrl*>(m.GetDlgItem(kMoveList));
    auto* to = dynamic_cast<CTreeCtrl*>(m.GetDlgItem(kMoveTree));
    ASSERT_TRUE(list && to);
    for (int r = list->GetNextItem(-1, LVNI_SELECTED); r >= 0; r = list->GetNextItem(r, LVNI_SELECTED))
      rows.push_back(list->GetItemText(r, 0));
    auto clickGroup = [&](const std::string& name) {
      for (HTREEITEM i = to->GetFirstVisibleItem(); i; i = to->GetNextVisibleItem(i))
        if (to->GetItemText(i) == name) {
          to->EnsureVisible(i);
          PumpPendingMessages();
          CRect r;
          ASSERT_TRUE(to->GetItemRect(i, &r, true));
          ClickOn(to, {r.left + 4, (r.top + r.bottom) / 2});
          return;
        }
      ADD_FAILURE() << "no group " << name;
    };
    clickGroup("Standard.cmp");
    greyedOnRoot = !m.GetDlgItem(kMoveButton)->IsWindowEnabled();
    clickGroup("Analog Primitives");
    ClickOn(m.GetDlgItem(kMoveAddGroup));
    enabledOnGroup = m.GetDlgItem(kMoveButton)->IsWindowEnabled();
    ClickOn(m.GetDlgItem(kMoveButton));
    for (int r = 0; r < list->GetItemCount(); ++r) rowsAfter.push_back(list->GetItemText(r, 0));
    ClickOn(m.GetDlgItem(kMoveClose));
  };
  std::vector<std::string> shown;
  RunEditor([&](CDialog& d) {
    ClickItem("Capacitor");
    ClickButton(kCeMoveParts);
    shown = Shown();
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(rows, std::vector<std::string>{"Capacitor"});
  EXPECT_TRUE(greyedOnRoot);
  EXPECT_TRUE(enabledOnGroup);
  EXPECT_EQ(std::find(rowsAfter.begin(), rowsAfter.end(), "Capacitor"), rowsAfter.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Caps (1)"), shown.end());
  auto lib = ReadBack();
  EXPECT_EQ(GroupOf(*lib, Named(*lib, "Capacitor")), "Caps");
  ComponentGroup* caps = lib->Root.FindByName("Caps");
  ASSERT_NE(caps, nullptr);
  ASSERT_NE(caps->Parent, nullptr);
  EXPECT_EQ(caps->Parent->Name, "Analog Primitives");
}

// New (Ctrl+N) makes a library with a first group, where Add Part puts a
// part; Yes writes it as chosen. Open reads a library file into the tree,
// which No drops again. Merge brings the groups and components of a file
// into the library of the selection, passing over the names loaded already.
TEST_F(ComponentEditorTest, NewOpenAndMergeLibraries) {
  const std::string mine = (fs::path(folder_) / "mine.cmp").string();
  const std::string theirs = (fs::path(folder_) / "theirs.cmp").string();
  const std::string copy = (fs::path(folder_) / "copy.cmp").string();
  {
    // A file to open and to merge: Passive Components with a resistor of
    // the shipped name and a part of its own, and a group of its own.
    ComponentLibrary other;
    ComponentGroup* passive = other.Root.AddChild();
    passive->GroupId = 0;
    passive->Name = "Passive Components";
    ComponentGroup* extra = other.Root.AddChild();
    extra->GroupId = 1;
    extra->Name = "Extra";
    const ComponentDef* resistor = FindComponentDef("Resistor");
    ASSERT_NE(resistor, nullptr);
    for (auto [name, group] : {std::pair{"Resistor", 0}, std::pair{"MyPart", 0}, std::pair{"Other", 1}}) {
      ComponentDef* d = other.AddDefinition(*resistor);
      d->Name = name;
      d->GroupId = int16_t(group);
    }
    ASSERT_EQ(other.WriteFile(theirs, kComponentLibraryVersion), 0);
    // The file merged later: other names, and another group of its own.
    other.definitions[1]->Name = "Fresh";
    other.definitions[2]->Name = "Odd";
    extra->Name = "Odds";
    ASSERT_EQ(other.WriteFile(copy, kComponentLibraryVersion), 0);
  }
  std::vector<std::string> chosen = {mine, theirs, theirs};
  std::vector<std::string> titles;
  FileDialogRunner before = SetFileDialogRunner([&](FileDialogSession& f) {
    titles.push_back(f.title);
    f.chosen = {chosen.front()};
    chosen.erase(chosen.begin());
    return int(IDOK);
  });
  std::vector<std::string> afterNew, afterOpen, afterMerge;
  std::string nameAfterNew;
  RunEditor([&](CDialog& d) {
    PressKey(tree, 'N', MOD_CONTROL);
    afterNew = Shown();
    nameAfterNew = d.GetDlgItemText(kCeName);
    ClickButton(kCeAddPart);
    ClickButton(kCeOpen);
    afterOpen = Shown();
    ClickItem("Passive Components (10)");
    ClickButton(kCeMerge);
    afterMerge = Shown();
    answers = {IDYES};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  SetFileDialogRunner(before);
  EXPECT_EQ(titles, (std::vector<std::string>{"New Component Library", "Open Component Library", "Merge Component Library"}));
  EXPECT_NE(std::find(afterNew.begin(), afterNew.end(), "mine.cmp (0)"), afterNew.end());
  EXPECT_NE(std::find(afterNew.begin(), afterNew.end(), "New Group (0)"), afterNew.end());
  EXPECT_EQ(nameAfterNew, "New Group");
  EXPECT_NE(std::find(afterOpen.begin(), afterOpen.end(), "theirs.cmp (3)"), afterOpen.end());
  // Merge: theirs.cmp is loaded (opened) already, so it is refused by name.
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0], theirs + " is loaded already.");
  // Yes writes the new library; the opened one was not changed.
  ComponentLibrary made;
  ASSERT_EQ(made.Read(mine, false), 0);
  ASSERT_EQ(made.definitions.size(), 1u);
  EXPECT_EQ(made.definitions[0]->Name, "new_1");
  EXPECT_EQ(GroupOf(made, made.definitions[0].get()), "New Group");
  bool loaded = false;
  for (auto& lib : Libraries().componentLibraries) loaded = loaded || lib->Path == mine;
  EXPECT_TRUE(loaded);

  // Merging a file into the shipped library: Fresh and Odd come, the
  // resistor of the shipped name is passed over.
  messages.clear();
  chosen = {copy};
  before = SetFileDialogRunner([&](FileDialogSession& f) {
    f.chosen = {chosen.front()};
    return int(IDOK);
  });
  RunEditor([&](CDialog& d) {
    ClickItem("Passive Components (10)");
    ClickButton(kCeMerge);
    afterMerge = Shown();
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  SetFileDialogRunner(before);
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ(messages[0], "2 components of " + copy + " merged; 1 loaded already were passed over.");
  EXPECT_NE(std::find(afterMerge.begin(), afterMerge.end(), "Passive Components (11)"), afterMerge.end()) << testing::PrintToString(afterMerge);
  EXPECT_NE(std::find(afterMerge.begin(), afterMerge.end(), "Odds (1)"), afterMerge.end());
  // No dropped the merge.
  EXPECT_EQ(FindComponentDef("Fresh"), nullptr);
}

// Info shows a library's file and count, nothing for a group, and the
// model statement a component names.
TEST_F(ComponentEditorTest, InfoShowsTheLibraryAndTheModel) {
  std::string rootText, groupText, modelText, modelCaption;
  const size_t count = Libraries().componentLibraries[0]->definitions.size();
  const std::string path = Libraries().componentLibraries[0]->Path;
  RunEditor([&](CDialog& d) {
    ClickItem("Standard.cmp (" + std::to_string(count) + ")");
    ClickButton(kCeInfo);
    auto* info = dynamic_cast<CDialog*>(InfoWindow());
    ASSERT_NE(info, nullptr);
    rootText = info->GetDlgItemText(kInfoText);
    ClickItem("Passive Components (10)");
    groupText = info->GetDlgItemText(kInfoText);
    ClickItem("Capacitor");
    ClickButton(kCeAddPart);
    Choose(kCeDefinition, "Diode");
    TypeField(kCeName, "D1N4148");
    ClickButton(kCeAssignName);
    ClickItem("Capacitor");
    ClickItem("D1N4148");
    modelCaption = info->GetWindowText();
    modelText = info->GetDlgItemText(kInfoText);
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_FALSE(IsInfoWindowOpen());
  EXPECT_EQ(rootText, "File: " + path + " \r\nComponent count:" + std::to_string(count));
  EXPECT_EQ(groupText, "");
  EXPECT_EQ(modelCaption, "Info: D1N4148");
  EXPECT_EQ(modelText.rfind("File:" + (fs::path(folder_) / "NOM.LIB").string() + "\r\n\r\n", 0), 0u) << modelText;
  EXPECT_NE(modelText.find(".MODEL D1N4148 D"), std::string::npos) << modelText;
}

}  // namespace kv::test

namespace kv::test {

// A model file the master library takes in through another library (at
// any depth) is named already: no line is added for it; a new file gets
// its line at the end.
TEST_F(ComponentEditorTest, MasterLibraryLineOnlyForFilesItDoesNotTakeIn) {
  const fs::path folder = FirstLibraryFolder();
  fs::create_directories(folder);
  std::ofstream(folder / "inner.lib", std::ios::binary) << ".SUBCKT INNER A B\nR1 A B 1k\n.ENDS\n";
  std::ofstream(folder / "outer.lib", std::ios::binary) << ".lib \"inner.lib\"\n";
  std::ofstream(folder / "fresh.lib", std::ios::binary) << "* fresh\n";
  const fs::path nom = fs::path(folder_) / "NOM.LIB";
  std::ofstream(nom, std::ios::binary | std::ios::app) << ".lib \"outer.lib\"\n";
  auto text = [&] {
    std::ifstream in(nom, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  const std::string before = text();
  EXPECT_EQ(AddLibraryFile("inner.lib", false), 0);
  EXPECT_EQ(text(), before);
  EXPECT_EQ(AddLibraryFile("fresh.lib", false), 0);
  EXPECT_EQ(text(), before + ".lib \"fresh.lib\"\n");
}

}  // namespace kv::test

namespace kv::test {

// An automatic macro without a body is shown 6 grid units wide and keeps
// it; the body's right edge dragged 2 grid units takes the pins beyond it
// along, drawn there; Undo puts both back.
TEST_F(ComponentEditorTest, AutomaticMacroBodyIsResizedInThePinView) {
  other = [&](CDialog& p) {
    ASSERT_EQ(p.TemplateId(), kInputPinAnalog);
    TypeInto(p.GetDlgItem(kInputEdit), "OUT");
    ClickOn(p.GetDlgItem(IDOK));
  };
  RunEditor([&](CDialog& d) {
    CWnd* view = d.GetDescendantWindow(kCePinView);
    ASSERT_NE(view, nullptr);
    ClickButton(kCeAddPart);
    Choose(kCeDefinition, "Macro");
    Choose(kCeShape, "AutoMacro");
    ComponentDef* macro = GetUiState().placingComponent;
    ASSERT_EQ(macro->Kind, int(kKindMacro));
    ASSERT_TRUE(IsAutoMacroShape(macro->ShapeRef));
    ReadView(view);
    EXPECT_EQ(macro->AutoRect[2] - macro->AutoRect[0], 48);
    const int left = macro->AutoRect[0], top = macro->AutoRect[1];
    // A pin two grid units right of the body, halfway down.
    MouseAt(view, MouseAction::Click, MouseButton::Left, PinViewPixel(left + 64, top + 24));
    ASSERT_EQ(macro->PinCount(), 1);
    EXPECT_EQ(macro->Pins[0].X, (left + 64) / 8);
    // Where the new right edge goes (the view centres the body again).
    auto edgeDrawn = [&] {
      const CPoint at = PinViewPixel(left + 64, top + 12);
      return ReadView(view).AnyIn({at.x - 1, at.y - 1, at.x + 2, at.y + 2});
    };
    EXPECT_FALSE(edgeDrawn());
    DragIn(view, PinViewPixel(left + 48, top + 24), PinViewPixel(left + 64 + 2, top + 24));
    EXPECT_EQ(macro->AutoRect[2], left + 64);
    EXPECT_EQ(macro->Pins[0].X, (left + 80) / 8);
    EXPECT_TRUE(edgeDrawn());
    ClickButton(kCeUndo);
    EXPECT_EQ(macro->AutoRect[2], left + 48);
    EXPECT_EQ(macro->Pins[0].X, (left + 64) / 8);
    EXPECT_FALSE(edgeDrawn());
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
}

}  // namespace kv::test

namespace kv::test {

// On opening the editor grows towards the work area, by at most 500 pixels
// each way: the tree takes the extra width, the views share what goes
// beyond 200 pixels of it (the pin view half, the text views beside it the
// other half); the tree, the views and the count follow the extra height.
TEST_F(ComponentEditorTest, OpensGrownToTheWorkArea) {
  struct Layout {
    CRect dialog, tree, count, pins, text, turned;
  };
  auto open = [&](CRect work) {
    SetWorkAreaForTest(work);
    Layout l;
    RunEditor([&](CDialog& d) {
      auto at = [&](UINT id) {
        CWnd* w = d.GetDescendantWindow(id);
        return w ? w->GetWindowRect() : CRect{};
      };
      l = {d.GetWindowRect(), at(kCeTree), at(kCeCount), at(kCePinView), at(kCeTextView), at(kCeTurnedTextView)};
      // The prompt line stays along the bottom.
      const CRect client = d.GetClientRect();
      EXPECT_EQ(at(AFX_IDW_STATUS_BAR).bottom, client.bottom);
      EXPECT_EQ(at(AFX_IDW_STATUS_BAR).Width(), client.Width());
      ClickOn(d.GetDlgItem(IDCANCEL));
    });
    SetWorkAreaForTest({});
    return l;
  };
  // A work area smaller than the dialog: the dialog as laid out.
  const Layout base = open({0, 0, 100, 100});
  ASSERT_GT(base.dialog.Width(), 100);
  auto moved = [](const CRect& r, int left, int top, int right, int bottom) {
    return CRect{r.left + left, r.top + top, r.right + right, r.bottom + bottom};
  };
  struct Case {
    int wide, high;  // the work area beyond the dialog
    int w, h, d;     // the extra width and height taken, and the part of the width beyond 200
  } cases[] = {{150, 60, 150, 60, 0}, {400, 120, 400, 120, 200}, {2000, 2000, 500, 500, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wide);
    const Layout l = open({0, 0, base.dialog.Width() + c.wide, base.dialog.Height() + c.high});
    EXPECT_EQ(l.dialog.Width(), base.dialog.Width() + c.w);
    EXPECT_EQ(l.dialog.Height(), base.dialog.Height() + c.h);
    EXPECT_EQ(l.tree, moved(base.tree, c.d, 0, c.w, c.h));
    EXPECT_EQ(l.count, moved(base.count, c.d, c.h, c.d, c.h));
    EXPECT_EQ(l.pins, moved(base.pins, 0, 0, c.d / 2, c.h));
    EXPECT_EQ(l.text, moved(base.text, c.d / 2, 0, c.d, c.h / 2));
    EXPECT_EQ(l.turned, moved(base.turned, c.d / 2, c.h / 2, c.d, c.h));
  }
}

}  // namespace kv::test

namespace kv::test {

// A pin of an automatic macro is dragged around its body: a place inside
// the body is not taken (the pin stays, no undo step is made), a place
// outside it is, with its stub drawn to the body; Undo puts it back.
TEST_F(ComponentEditorTest, AutomaticMacroPinStaysOutsideItsBody) {
  other = [&](CDialog& p) {
    ASSERT_EQ(p.TemplateId(), kInputPinAnalog);
    TypeInto(p.GetDlgItem(kInputEdit), "OUT");
    ClickOn(p.GetDlgItem(IDOK));
  };
  RunEditor([&](CDialog& d) {
    CWnd* view = d.GetDescendantWindow(kCePinView);
    ASSERT_NE(view, nullptr);
    ClickButton(kCeAddPart);
    Choose(kCeDefinition, "Macro");
    Choose(kCeShape, "AutoMacro");
    ComponentDef* macro = GetUiState().placingComponent;
    ASSERT_TRUE(IsAutoMacroShape(macro->ShapeRef));
    ReadView(view);
    const int left = macro->AutoRect[0], top = macro->AutoRect[1];
    ASSERT_EQ(macro->AutoRect[2] - left, 48);
    ASSERT_EQ(macro->AutoRect[3] - top, 48);
    // A pin two grid units right of the body, halfway down.
    MouseAt(view, MouseAction::Click, MouseButton::Left, PinViewPixel(left + 64, top + 24));
    ASSERT_EQ(macro->PinCount(), 1);
    auto pinAt = [&] { return std::make_pair(8 * macro->Pins[0].X - left, 8 * macro->Pins[0].Y - top); };
    ASSERT_EQ(pinAt(), std::make_pair(64, 24));
    // Into the body: refused on every move.
    DragIn(view, PinViewPixel(left + 64, top + 24), PinViewPixel(left + 16, top + 24));
    EXPECT_EQ(pinAt(), std::make_pair(64, 24));
    // Onto its edge and then above it, passing through it on the way.
    DragIn(view, PinViewPixel(left + 64, top + 24), PinViewPixel(left + 48, top + 24));
    EXPECT_EQ(pinAt(), std::make_pair(48, 24));
    DragIn(view, PinViewPixel(left + 48, top + 24), PinViewPixel(left + 24, top - 24));
    EXPECT_EQ(pinAt(), std::make_pair(24, -24));
    // Its stub runs down to the body's top edge; nothing is drawn where it was.
    auto drawnAt = [&](int x, int y) {
      const CPoint at = PinViewPixel(left + x, top + y);
      return ReadView(view).AnyIn({at.x - 1, at.y - 1, at.x + 2, at.y + 2});
    };
    EXPECT_TRUE(drawnAt(24, -12));
    EXPECT_FALSE(drawnAt(56, 24));
    // Two undo steps for the two drags taken; the third undoes the new pin.
    ClickButton(kCeUndo);
    EXPECT_EQ(pinAt(), std::make_pair(48, 24));
    ClickButton(kCeUndo);
    EXPECT_EQ(pinAt(), std::make_pair(64, 24));
    EXPECT_TRUE(drawnAt(56, 24));
    EXPECT_FALSE(drawnAt(24, -12));
    ClickButton(kCeUndo);
    EXPECT_EQ(macro->PinCount(), 0);
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
}

}  // namespace kv::test

namespace kv::test {

// The status bar says what the tree item under the mouse is (a library's
// file, a group, a component with its memo and shape) and what the check
// boxes do with the attribute names of the component's kind.
TEST_F(ComponentEditorTest, StatusBarTellsWhatIsUnderTheMouse) {
  std::vector<std::string> seen;
  RunEditor([&](CDialog& d) {
    auto* bar = dynamic_cast<CStatusBar*>(d.GetDescendantWindow(AFX_IDW_STATUS_BAR));
    ASSERT_NE(bar, nullptr);
    auto hover = [&](CWnd* w, CPoint p) {
      Input().InjectMouse(*w, MouseAction::Move, MouseButton::None, p, 0, 0);
      PumpPendingMessages();
      seen.push_back(bar->GetPaneText(0));
    };
    ClickItem("Capacitor");
    TypeField(kCeMemo, "ceramic");
    const size_t count = Libraries().componentLibraries[0]->definitions.size();
    for (const std::string& label : {"Standard.cmp (" + std::to_string(count) + ")", std::string("Passive Components (10)"),
                                     std::string("Capacitor")})
      hover(tree, TextOf(Item(label)));
    hover(d.GetDlgItem(kCeAssignName), {6, 5});
    hover(d.GetDlgItem(kCeShowValue), {6, 5});
    // The tool bar's buttons tell their prompts on this line, not on the
    // main window's; a second move over the same button keeps it.
    CMainFrame* frame = dynamic_cast<CMainFrame*>(GetMainMDIFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->StatusShown());
    auto mainLine = [&] { return frame->statusBar.GetPaneText(frame->statusBar.CommandToIndex(kPaneMain)); };
    const std::string mainBefore = mainLine();
    for (UINT id : {UINT(kCeUndo), UINT(IDHELP)}) {
      const CRect r = Bar().GetItemRect(Bar().CommandToIndex(id));
      hover(&Bar(), {r.left + r.Width() / 2, r.top + r.Height() / 2});
      hover(&Bar(), {r.left + r.Width() / 2 + 1, r.top + r.Height() / 2});
      EXPECT_EQ(mainLine(), mainBefore);
    }
    answers = {IDNO};
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "File=Standard.cmp", "Group=Passive Components", "Capacitor:ceramic: Shape=Capacitor",
                      "Copies the Name field to the MODEL attribute when the part is placed in a schematic.",
                      "Displays the VALUE name when the component is placed in a schematic.",
                      "Undoes the last change of the component", "Undoes the last change of the component",
                      "Invokes the help topic.", "Invokes the help topic."}));
}

}  // namespace kv::test
