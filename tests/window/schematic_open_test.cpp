// Opening a circuit file in the program shows it in a schematic window: its
// pages, its parts linked to the shipped shapes, and the read-out of the
// object under the mouse.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "circuit/component_def.h"
#include "circuit/shape_library.h"
#include "platform/window_backend.h"
#include "plot/analysis_window.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/status_bar2.h"
#include "ui/file_dialogs.h"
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

// Chooses `path` in the next file dialog and types the keys of a command.
void ChooseFileAndPress(const std::string& path, int key, unsigned modifiers) {
  FileDialogRunner old = SetFileDialogRunner([&](FileDialogSession& s) {
    s.name = path;
    if (s.fileNameOK && !s.fileNameOK(s)) return int(IDCANCEL);
    s.chosen = {s.name};
    return int(IDOK);
  });
  GetBackend()->InjectKey(nullptr, key, modifiers, false);
  PumpPendingMessages();
  SetFileDialogRunner(old);
}

// Circuits of the old line format as the old program wrote them, with CR LF
// line ends, chosen in File > Open: each opens in a schematic window with
// its parts (they had opened as SPICE text).
TEST_F(SchematicOpen, OldCircuitFilesOpenAsSchematics) {
  Install("");
  InstallSchematicWindow();
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  for (const char* name : {"twin_500.cir", "twin_503.cir", "version4.cir"}) {
    const std::string path = (fs::path(folder_) / name).string();
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "tests" / "circuit" / "data" / name, path);
    ChooseFileAndPress(path, 'O', MOD_CONTROL);
    auto* frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
    ASSERT_NE(frame, nullptr) << name << " opened as another kind of document";
    int parts = 0;
    for (auto& item : frame->CirView()->doc.items) parts += item->kind == kItemPart;
    EXPECT_GE(parts, 3) << name;
  }
}

// Ctrl+S writes the circuit through one temporary of its own, and removes
// the temporaries that saves of processes now gone left beside it (a save
// killed half-way); a running program's temporary stays.
TEST_F(SchematicOpen, SaveLeavesNoTemporaryAndClearsDeadOnes) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "schematic_rc.cir").string();
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::vector<std::string> stale = {path + "$$TEMP$$$$TEMP$$" + dead, path + "$$TEMP$$" + dead + "-1234abcd"};
  for (const std::string& s : stale) std::ofstream(s) << "[Main]\n";
  const std::string running = path + "$$TEMP$$1-00000000";
  std::ofstream(running) << "[Main]\n";
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
  ASSERT_NE(frame, nullptr);
  PumpPendingMessages();
  frame->CirView()->SetModified(true);
  GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL, false);
  PumpPendingMessages();
  EXPECT_FALSE(frame->CirView()->IsModified());
  EXPECT_TRUE(fs::exists(path + "_bak"));
  std::vector<std::string> temporaries;
  for (const auto& entry : fs::directory_iterator(folder_))
    if (entry.path().filename().string().find("$$TEMP$$") != std::string::npos) temporaries.push_back(entry.path().string());
  EXPECT_EQ(temporaries, std::vector<std::string>{running});
}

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
  GetBackend()->InjectKey(frame->CirView(), 'A', MOD_CONTROL, false);
  GetBackend()->InjectKey(frame->CirView(), VK_DELETE, 0, false);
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

// Analysis mode entered on a maximised schematic (Alt+1), run, switched to
// AC (Alt+2) and left by closing the plot window (a click into it, Ctrl+F4):
// the schematic is maximised again, and the document hidden meanwhile is
// shown as it was.
TEST_F(SchematicOpen, LeavingAnalysisModeKeepsTheWindowMaximised) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "schematic_rc.cir").string();
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path);
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  // A second document, hidden while the mode lasts.
  const std::string deck = (fs::path(folder_) / "other.ckt").string();
  std::ofstream(deck) << "other\nR1 1 0 1k\n.end\n";
  CMDIFrame* other = OpenFileByKind(deck, kDocSpiceText);
  ASSERT_NE(other, nullptr);
  auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
  ASSERT_NE(frame, nullptr);
  PumpPendingMessages();
  ASSERT_TRUE(frame->IsZoomed());
  const int otherState = other->ShowState();
  GetBackend()->InjectKey(nullptr, '1', MOD_ALT, false);
  PumpPendingMessages();
  GetBackend()->InjectKey(nullptr, VK_F2, 0, false);
  PumpPendingMessages();
  GetBackend()->InjectKey(nullptr, '2', MOD_ALT, false);
  PumpPendingMessages();
  CG2DDraw* plot = AnalysisPlotView();
  ASSERT_NE(plot, nullptr);
  const platform::CRect r = plot->GetClientRect();
  GetBackend()->InjectMouse(*plot, MouseAction::Click, MouseButton::Left, {r.Width() / 2, r.Height() / 2}, 0, 0);
  PumpPendingMessages();
  GetBackend()->InjectKey(nullptr, VK_F4, MOD_CONTROL, false);
  PumpPendingMessages();
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_TRUE(frame->IsZoomed());
  EXPECT_TRUE(other->IsWindowVisible());
  EXPECT_EQ(other->ShowState(), otherState);
}

}  // namespace
}  // namespace kv::test
