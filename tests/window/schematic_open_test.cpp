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

}  // namespace
}  // namespace kv::test
