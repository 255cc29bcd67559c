// A schematic window of the started program, driven as a designer drives
// it: components chosen in the Component menu and placed with a click,
// wires drawn with the mouse, keys pressed; the circuit compared as saved
// files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/open_documents.h"
#include "circuit/circuit_file.h"
#include "platform/menu.h"
#include "platform/window_backend.h"
#include "schematic/edit_modes.h"
#include "schematic/extents.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/file_kinds.h"
#include "ui/undo_record.h"

namespace kv::test {

class SchematicDrawing : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    BeforeStart();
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
    // A new circuit opens in the Component mode; the designer takes the
    // Select mode (Ctrl+E) to draw boxes and pick things.
    Key('E', MOD_CONTROL);
    view_->UpdateWindow();
  }
  void TearDown() override {
    if (view_ && CWnd::IsLiveWindow(view_)) view_->SetModified(false);
    StartupFixture::TearDown();
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
  }
  // What a test puts into the program folder before the program starts.
  virtual void BeforeStart() {}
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
    Backend().InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  // The popup of the menu bar named so.
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
  // Chooses a component in the Component menu with the keyboard: Alt+C
  // opens it, the arrows walk to the group and the component, Enter takes it.
  void ChooseComponent(const std::string& name) { ChooseMenuItem('C', GetAppState().componentMenu, name); }
  // Opens a menu of the menu bar with Alt and its letter, walks with the
  // arrows to the item named (through its sub-menus) and takes it.
  void ChooseMenuItem(char letter, CMenu* menu, const std::string& name) {
    Backend().InjectKey(nullptr, letter, MOD_ALT, false);
    PumpPendingMessages();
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
  // The saved circuit file. A page's "Grid" line is where the user last
  // clicked on it (where Paste puts things), not part of the circuit: it is
  // left out of the comparisons.
  std::string Saved(const std::string& name = "saved.cir") {
    const std::string path = (fs::path(folder_) / name).string();
    EXPECT_EQ(view_->SaveToFile(path), 0);
    std::ifstream in(path, std::ios::binary);
    std::string out, line, section;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') section = line;
      if (section.rfind("[Page]", 0) == 0 && line.rfind("Grid=", 0) == 0) continue;
      out += line + "\n";
    }
    return out;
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

  void Place(const std::string& component, CPoint grid) {
    ChooseComponent(component);
    Click(grid);
  }
  // Wire mode (Ctrl+W), then a drag: the first move decides the leg drawn first.
  void Wire(std::vector<CPoint> path) {
    Key('W', MOD_CONTROL);
    Drag(std::move(path));
  }
  struct Segment {
    int x1, y1, x2, y2;
    bool operator==(const Segment&) const = default;
  };
  std::vector<Segment> Wires() {
    std::vector<Segment> out;
    for (SchematicItem* w : Items(kItemWire)) out.push_back({w->x1, w->y1, w->x2, w->y2});
    return out;
  }

  // A circuit file of the parts given opened in a window of its own, where
  // the placements then go: each part its definition, grid point and
  // attributes.
  struct FilePart {
    std::string def;
    int x, y;
    std::vector<std::pair<std::string, std::string>> attrs;
  };
  // `sections` are further sections of the file (texts, the text area).
  // `definitions` are sections read before the parts (component definitions).
  bool OpenCircuit(const std::vector<FilePart>& parts, const std::string& sections = {},
                   const std::string& definitions = {}) {
    std::string text = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n" + definitions;
    for (const FilePart& p : parts) {
      text += "[Comp]\r\nName=" + p.def + "\r\nGrid=" + std::to_string(p.x) + "," + std::to_string(p.y) + "\r\nRot=0\r\n\r\n";
      for (const auto& [name, value] : p.attrs) text += "[Attr]\r\nONV=0,0," + name + "," + value + "\r\nStyle=0\r\n\r\n";
    }
    text += sections;
    const std::string path = (fs::path(folder_) / ("parts" + std::to_string(++opened_) + ".cir")).string();
    std::ofstream(path, std::ios::binary) << text;
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
    if (!frame) return false;
    frame->ActivateMaximized();
    PumpPendingMessages();
    view_->SetModified(false);
    frame_ = frame;
    view_ = frame->CirView();
    view_->UpdateWindow();
    return true;
  }
  int opened_ = 0;

  SchematicItem* PartNamed(const std::string& name) {
    for (SchematicItem* p : Items(kItemPart))
      if (p->AttrText(kAttrPart) == name) return p;
    return nullptr;
  }
  // A double click on a part's symbol where none of its texts lies (a
  // double click on a text edits the text in place).
  void DoubleClickPart(SchematicItem* part) {
    view_->UpdateWindow();
    CRect r = ItemExtent(*part);
    NormalizeRect(r);
    auto onText = [&](CPoint eighths) {
      for (const Attribute& a : part->attributes) {
        CRect t = a.displayRect;
        NormalizeRect(t);
        if (!t.IsRectEmpty() && eighths.x >= t.left - 4 && eighths.x <= t.right + 4 && eighths.y >= t.top - 4 &&
            eighths.y <= t.bottom + 4)
          return true;
      }
      return false;
    };
    CPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    bool found = false;
    for (int y : {(r.top + r.bottom) / 2, r.top + 2, r.bottom - 2})
      for (double f : {0.5, 0.3, 0.7, 0.15, 0.85}) {
        const CPoint p{r.left + int(f * r.Width()), y};
        if (!found && !onText(p)) {
          at = p;
          found = true;
        }
      }
    CRect pixel = view_->EighthsToClient(CRect{at.x, at.y, at.x, at.y}, 3);
    Backend().InjectMouse(*view_, MouseAction::DoubleClick, MouseButton::Left, CPoint{pixel.left, pixel.top}, 0, 0);
    PumpPendingMessages();
  }

  std::unique_ptr<CMainApp> app_;
  CCirFrame* frame_ = nullptr;
  CCirDraw* view_ = nullptr;
};

}  // namespace kv::test
