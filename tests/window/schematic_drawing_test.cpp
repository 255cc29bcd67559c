// Drawing in the schematic window with the mouse and the keyboard, as a
// designer does: parts chosen from the Component menu and placed with a
// click, wires drawn as L shapes, selections dragged with their wires
// stretching, the split bars dragged; each edit one undo step whose Undo
// and Redo give back the circuit exactly (compared as saved files).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../common/analysis_runner.h"
#include "app/main_app.h"
#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "engine/engine_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/schematic_build.h"
#include "platform/menu.h"
#include "platform/window_backend.h"
#include "schematic/drag_tracker.h"
#include "schematic/edit_modes.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"

namespace kv::test {
namespace {

class SchematicDrawing : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    Install("");
    InstallSchematicWindow();
    app_ = std::make_unique<CMainApp>();
    app_->checkSingleInstance = false;
    ASSERT_TRUE(app_->InitInstance());
    PumpPendingMessages();
    frame_ = dynamic_cast<CCirFrame*>(NewSchematicWindow(nullptr));
    ASSERT_NE(frame_, nullptr);
    frame_->ActivateMaximized();
    PumpPendingMessages();
    view_ = frame_->CirView();
    view_->UpdateWindow();
  }
  void TearDown() override {
    GetSchematicEditHooks() = SchematicEditHooks();
    if (view_ && CWnd::IsLiveWindow(view_)) view_->SetModified(false);
    StartupFixture::TearDown();
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
  }
  WindowBackend& Backend() { return *GetBackend(); }
  CPoint At(CPoint grid) const { return view_->GridToClient(grid, 3); }
  void Mouse(MouseAction action, MouseButton button, CPoint grid, unsigned modifiers = 0) {
    Backend().InjectMouse(*view_, action, button, At(grid), modifiers, 0);
    PumpPendingMessages();
  }
  void Click(CPoint grid, unsigned modifiers = 0) { Mouse(MouseAction::Click, MouseButton::Left, grid, modifiers); }
  // A left-button drag through the points given.
  void Drag(std::vector<CPoint> path, unsigned modifiers = 0) {
    Mouse(MouseAction::Move, MouseButton::None, path.front(), modifiers);
    Mouse(MouseAction::Press, MouseButton::Left, path.front(), modifiers);
    for (size_t i = 1; i < path.size(); ++i) Mouse(MouseAction::Move, MouseButton::Left, path[i], modifiers);
    Mouse(MouseAction::Release, MouseButton::Left, path.back(), modifiers);
  }
  void Key(int key, unsigned modifiers = 0) {
    Backend().InjectKey(view_, key, modifiers, false);
    PumpPendingMessages();
  }
  // Chooses a component in the Component menu with the keyboard: Alt+C
  // opens it, the arrows walk to the group and the component, Enter takes it.
  void ChooseComponent(const std::string& name) {
    Backend().InjectKey(nullptr, 'C', MOD_ALT, false);
    PumpPendingMessages();
    CMenu* menu = GetAppState().componentMenu;
    ASSERT_NE(menu, nullptr);
    std::vector<int> path;
    ASSERT_TRUE(FindItem(*menu, name, path)) << name;
    CMenu* level = menu;
    for (size_t depth = 0; depth < path.size(); ++depth) {
      // Separators and greyed items are passed over by the arrows.
      int steps = 0;
      for (int i = 0; i < path[depth]; ++i) {
        const auto* item = level->ItemAt(i);
        if (!(item->flags & (MF_SEPARATOR | MF_GRAYED))) ++steps;
      }
      for (int i = 0; i < steps; ++i) Backend().InjectKey(nullptr, VK_DOWN, 0, false);
      if (depth + 1 < path.size()) {
        Backend().InjectKey(nullptr, VK_RIGHT, 0, false);
        level = level->GetSubMenu(path[depth]);
      } else {
        Backend().InjectKey(nullptr, VK_RETURN, 0, false);
      }
      PumpPendingMessages();
    }
  }
  static bool FindItem(const CMenu& menu, const std::string& name, std::vector<int>& path) {
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      path.push_back(i);
      if (CMenu* sub = menu.GetSubMenu(i)) {
        if (FindItem(*sub, name, path)) return true;
      } else if (menu.GetMenuString(UINT(i), MF_BYPOSITION) == name) {
        return true;
      }
      path.pop_back();
    }
    return false;
  }
  std::string Saved(const std::string& name = "saved.cir") {
    const std::string path = (fs::path(folder_) / name).string();
    EXPECT_EQ(view_->SaveToFile(path), 0);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<SchematicItem*> Items(int kind) {
    std::vector<SchematicItem*> out;
    for (auto& it : view_->doc.items)
      if (it->kind == kind) out.push_back(it.get());
    return out;
  }
  // Undo gives the file before the edit, Redo the file after it, twice over.
  void ExpectUndoRedo(const std::string& before, const std::string& after, const char* what) {
    frame_->ExecuteCommand(kCmdEditUndo);
    EXPECT_EQ(Saved(), before) << what << ": undo";
    frame_->ExecuteCommand(kCmdEditRedo);
    EXPECT_EQ(Saved(), after) << what << ": redo";
    frame_->ExecuteCommand(kCmdEditUndo);
    EXPECT_EQ(Saved(), before) << what << ": undo again";
    frame_->ExecuteCommand(kCmdEditRedo);
    EXPECT_EQ(Saved(), after) << what << ": redo again";
  }

  std::unique_ptr<CMainApp> app_;
  CCirFrame* frame_ = nullptr;
  CCirDraw* view_ = nullptr;
};

// A resistor chosen in the Component menu goes down where the user clicks,
// named R1, and the next one R2; each placement is one undo step.
TEST_F(SchematicDrawing, PartsFromTheComponentMenuArePlacedAndNamed) {
  // The file keeps the page's last clicked point: click there first.
  Click({10, 10});
  const std::string empty = Saved();
  ChooseComponent("Resistor");
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Resistor");
  EXPECT_EQ(view_->editMode, kModeComponent);
  Click({10, 10});
  ASSERT_EQ(Items(kItemPart).size(), 1u);
  SchematicItem* r1 = Items(kItemPart)[0];
  EXPECT_EQ(r1->x1, 10);
  EXPECT_EQ(r1->y1, 10);
  EXPECT_EQ(r1->AttrText(kAttrPart), "R1");
  const std::string one = Saved();
  ExpectUndoRedo(empty, one, "place");
  Click({10, 20});
  ASSERT_EQ(Items(kItemPart).size(), 2u);
  EXPECT_EQ(Items(kItemPart)[1]->AttrText(kAttrPart), "R2");
}

}  // namespace
}  // namespace kv::test
