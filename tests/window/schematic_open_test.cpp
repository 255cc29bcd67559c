// Opening a circuit file in the program shows it in a schematic window: its
// pages, its parts linked to the shipped shapes, and the read-out of the
// object under the mouse.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/open_documents.h"
#include "circuit/component_def.h"
#include "circuit/shape_library.h"
#include "platform/window_backend.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/status_bar2.h"
#include "ui/file_kinds.h"
#include "ui/message_dialog.h"

namespace kv::test {
namespace {

class SchematicOpen : public StartupFixture {
 protected:
  void TearDown() override {
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
    StartupFixture::TearDown();
  }
};

TEST_F(SchematicOpen, ACircuitFileOpensInTheSchematicWindow) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "schematic_rc.cir").string();
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path);
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
  ASSERT_NE(frame, nullptr);
  PumpPendingMessages();
  CCirDraw* view = frame->CirView();
  EXPECT_EQ(view->PageCount(), 2);
  EXPECT_FALSE(view->IsModified());
  int parts = 0;
  for (auto& item : view->doc.items)
    if (item->kind == kItemPart) {
      ++parts;
      EXPECT_EQ(item->def->ShapeRef, FindShape(item->def->ShapeName)) << item->def->Name;
    }
  EXPECT_EQ(parts, 5);
  // The mouse over R1 (at grid 10,10 to 16,10) reads out its point in the
  // read-out pane and its name as the main text.
  const platform::CRect pane = view->PaneRect(3);
  GetBackend()->InjectMouse(*view, MouseAction::Move, MouseButton::None, {pane.left + 104, pane.top + 80}, 0, 0);
  PumpPendingMessages();
  CMainFrame* main = GetMainFrame();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->statusBar.GetPaneText(main->statusBar.CommandToIndex(kPaneReadout)), "Grid 13,10");
  EXPECT_EQ(main->GetStatusText(), "Resistor:R1 Resistor ");
}

// File > Revert (Alt+F, R) after an edit, answered Yes: the disk version
// shows in the window's place, the edited window is gone, and opening the
// file again finds that window.
TEST_F(SchematicOpen, RevertShowsTheDiskVersion) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "schematic_rc.cir").string();
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path);
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
  ASSERT_NE(frame, nullptr);
  PumpPendingMessages();
  auto parts = [](CCirDraw* view) {
    int n = 0;
    for (auto& item : view->doc.items) n += item->kind == kItemPart;
    return n;
  };
  ASSERT_EQ(parts(frame->CirView()), 5);
  // Everything selected and deleted with the keys.
  GetBackend()->InjectKey(nullptr, 'A', MOD_CONTROL, false);
  GetBackend()->InjectKey(nullptr, VK_DELETE, 0, false);
  PumpPendingMessages();
  ASSERT_EQ(parts(frame->CirView()), 0);
  ASSERT_TRUE(frame->CirView()->IsModified());
  std::vector<std::string> asked;
  SetModalRunner([&](CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) asked.push_back(m->Message().text ? m->Message().text : "");
    d.EndDialog(IDYES);
    return int(IDYES);
  });
  GetBackend()->InjectKey(nullptr, 'F', MOD_ALT, false);
  PumpPendingMessages();
  GetBackend()->InjectKey(nullptr, 'R', 0, false);
  for (int i = 0; i < 3; ++i) PumpPendingMessages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("Revert to the disk version ?", 0), 0u) << asked[0];
  int windows = 0;
  CCirDraw* shown = nullptr;
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
    if (v->GetTitle() == path) {
      ++windows;
      shown = dynamic_cast<CCirDraw*>(v);
    }
  ASSERT_EQ(windows, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->frame->IsWindowVisible());
  EXPECT_EQ(GetActiveDocumentView(), shown);
  EXPECT_EQ(parts(shown), 5);
  EXPECT_FALSE(shown->IsModified());
  asked.clear();
  EXPECT_EQ(OpenFileByKind(path, kDocCircuit), shown->frame);
  EXPECT_TRUE(asked.empty()) << asked[0];
}

}  // namespace
}  // namespace kv::test
