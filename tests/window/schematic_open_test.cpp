// Opening a circuit file in the program shows it in a schematic window: its
// pages, its parts linked to the shipped shapes, and the read-out of the
// object under the mouse.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "ui/properties_pages.h"
#include "dialog_driver.h"
#include "real_display.h"
#include "../common/folder_events.h"
#include "../common/text_lines.h"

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

// A circuit file is known by its first line that is neither empty nor a
// ";" comment, "[Main]" in any case: such files chosen in File > Open open
// in a schematic window with their parts (they had opened as SPICE text).
TEST_F(SchematicOpen, CommentsAndCaseBeforeTheHeaderStillOpenAsSchematics) {
  Install("");
  InstallSchematicWindow();
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  const std::string circuit(std::istreambuf_iterator<char>(example), {});
  ASSERT_EQ(circuit.rfind("[Main]\n", 0), 0u);
  const std::string body = circuit.substr(6);
  const std::pair<const char*, std::string> cases[] = {
      {"lower.cir", "[main]" + body},
      {"upper.cir", "[MAIN]" + body},
      {"comment.cir", "; saved by hand\r\n;\r\n[Main]" + body},
      {"empty_line.cir", "\r\n[Main]" + body},
      {"blanks.cir", "  \n\t; indented comment\n\n  [Main]  " + body},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    ChooseFileAndPress(path, 'O', MOD_CONTROL);
    auto* frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
    ASSERT_NE(frame, nullptr) << "opened as another kind of document";
    int parts = 0;
    for (auto& item : frame->CirView()->doc.items) parts += item->kind == kItemPart;
    EXPECT_EQ(parts, 5);
  }
  EXPECT_TRUE(shown.empty()) << shown[0];
}

// Damaged circuit files chosen in File > Open: a moved node label, and a
// carried shape's reference to another shape, far beyond the sheet (added
// to a position where they are drawn, they overflowed). Each opens with the
// warning that the circuit "contains illegal coordinates" and is drawn
// with its node numbers shown, the label at its node.
TEST_F(SchematicOpen, FarLabelsAndShapePointsOpenWithTheCoordinatesWarning) {
  Install("");
  InstallSchematicWindow();
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  const std::string header = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n";
  const std::string numbersShown = "[Schematic]\r\nView=1073\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"label.cir", header + "[Comp]\r\nName=Resistor\r\nGrid=10,10\r\n"
                             "[Node Offsets]\r\nOffset=1,0,10,10,2147483647,-2147483647\r\n" + numbersShown},
      {"shape.cir", header + "[shapedef]\r\nName=FarShape\r\nLine=0,0,12,0\r\n"
                             "Root=\"Resistor\",2147483647,-2147483647,0\r\n"
                             "[compdef]\r\nName=FarPart\r\nDefinition=Resistor\r\nShape=FarShape\r\nMask=0\r\n"
                             "Label Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"Plus\",0,0\r\nPin=\"Minus\",2,0\r\n"
                             "[Comp]\r\nName=FarPart\r\nGrid=10,10\r\n" + numbersShown},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    shown.clear();
    ChooseFileAndPress(path, 'O', MOD_CONTROL);
    auto* frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
    ASSERT_NE(frame, nullptr);
    CCirDraw* view = frame->CirView();
    view->UpdateWindow();
    std::vector<std::string> expected = {"Circuit '" + path + "' contains illegal coordinates.\n"};
    if (name == "shape.cir")
      expected.push_back("Shape(s) added to import.shp\nFarShape\n\nComponent(s) added to import.cmp\nFarPart\n\n");
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(view->doc.items.size(), 1u);
    for (const NodeEntry& e : view->doc.nodeTable) {
      EXPECT_EQ(e.dx, 0);
      EXPECT_EQ(e.dy, 0);
    }
  }
}

// The text area's background and font, chosen in the Properties sheet
// (F10), come back when the circuit saved with Ctrl+S is opened again with
// File > Open; saved again, the file is the same to the byte.
TEST_F(SchematicOpen, TextAreaColourAndFontComeBackAfterSaving) {
  Install("");
  InstallSchematicWindow();
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  const std::string path = (fs::path(folder_) / "schematic_rc.cir").string();
  fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path);
  ChooseFileAndPress(path, 'O', MOD_CONTROL);
  auto* frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
  ASSERT_NE(frame, nullptr);
  constexpr int kOrange = 35;  // the colour cell named "Orange"
  int sheets = 0;
  bool listed = false;
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
    auto* sheet = dynamic_cast<CWindowPropertiesSheet*>(&d);
    if (!sheet) return;
    ++sheets;
    CColorFontPage& page = sheet->colorFont;
    CControl* list = page.GetDlgItem(kColorFontList);
    ClickListItem(list, list->FindStringExact("Text Area Background"));
    ClickOn(page.GetDlgItem(kColorFontCells + kOrange), {4, 4});
    ClickListItem(list, list->FindStringExact("Text Area"));
    const int mono = page.GetDlgItem(kFontNameCombo)->FindStringExact("Liberation Mono");
    listed = mono >= 0;
    if (listed) TypeInto(page.GetDlgItem(kFontNameCombo), "Liberation Mono");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  GetBackend()->InjectKey(nullptr, VK_F10, 0, false);
  PumpPendingMessages();
  SetModalRunner(before);
  ASSERT_EQ(sheets, 1);
  ASSERT_TRUE(listed) << "Liberation Mono is not among the fixed-pitch fonts";
  GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL, false);
  PumpPendingMessages();
  std::ifstream first(path, std::ios::binary);
  const std::string saved(std::istreambuf_iterator<char>(first), {});
  const size_t area = saved.find("[Text Area]\r\n");
  ASSERT_NE(area, std::string::npos) << saved;
  EXPECT_EQ(saved.substr(area, saved.find("Len=", area) - area),
            "[Text Area]\r\nFont=Height=-13,FStyle=0,Color=4,Name=Liberation Mono\r\nComment Color=8\r\n"
            "Background Color=35\r\n");
  // Closed (Ctrl+F4) and opened again.
  GetBackend()->InjectKey(nullptr, VK_F4, MOD_CONTROL, false);
  PumpPendingMessages();
  ASSERT_EQ(FindDocumentFrame(path), nullptr);
  ChooseFileAndPress(path, 'O', MOD_CONTROL);
  frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
  ASSERT_NE(frame, nullptr);
  CCirDraw* view = frame->CirView();
  EXPECT_EQ(view->TextBackColor(), kOrange);
  EXPECT_EQ(FontFaceName(view->textFont.face), "Liberation Mono");
  EXPECT_EQ(view->textFont.height, -13);
  EXPECT_EQ(view->textFont.colour, 4);
  EXPECT_FALSE(view->IsModified());
  // Saved again without a change: the same file.
  view->SetModified(true);
  GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL, false);
  PumpPendingMessages();
  std::ifstream second(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), saved);
  EXPECT_TRUE(shown.empty()) << shown[0];
}

// On an X server: a circuit saved with Ctrl+S says the size of the
// server's screen in its "Screen" key; a circuit saved on a screen of
// another size opens without its window placements (they may lie off this
// screen), one saved on this screen's size keeps them.
class RealDisplaySchematicOpen : public SchematicOpen {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    SchematicOpen::SetUp();
  }
  void TearDown() override {
    if (OnRealDisplay()) SchematicOpen::TearDown();
  }
};

TEST_F(RealDisplaySchematicOpen, TheScreenKeyIsTheServersScreen) {
  Install("");
  InstallSchematicWindow();
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  const CSize size = ServerScreenSize();
  ASSERT_GT(size.cx, 0);
  const std::string here = std::to_string(size.cx) + "," + std::to_string(size.cy);
  const std::string other = here == "1024,768" ? "1600,1000" : "1024,768";
  std::ifstream example(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  std::string circuit(std::istreambuf_iterator<char>(example), {});
  const std::string placement = "Window Placement=0,1, -1,-1, -1,-1, 10,20,610,420";
  const size_t header = circuit.find("Program=Kirvane\n");
  const size_t colours = circuit.find("WinBackGround Color=15\n");
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(colours, std::string::npos);
  circuit.insert(colours, placement + "\n");
  const std::pair<std::string, bool> cases[] = {{here, true}, {other, false}};
  int n = 0;
  for (const auto& [screen, kept] : cases) {
    SCOPED_TRACE("saved on " + screen);
    const std::string path = (fs::path(folder_) / ("screen" + std::to_string(++n) + ".cir")).string();
    std::string text = circuit;
    text.insert(header, "Screen=" + screen + "\n");
    std::ofstream(path, std::ios::binary) << text;
    ChooseFileAndPress(path, 'O', MOD_CONTROL);
    auto* frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
    ASSERT_NE(frame, nullptr);
    frame->CirView()->SetModified(true);
    GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL, false);
    PumpPendingMessages();
    ASSERT_FALSE(frame->CirView()->IsModified());
    std::ifstream in(path, std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(saved.find("\r\nScreen=" + here + "\r\n"), std::string::npos) << saved.substr(0, 200);
    EXPECT_EQ(saved.find("\r\n" + placement + "\r\n") != std::string::npos, kept) << saved.substr(0, 400);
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

// Ctrl+S keeps a file under the circuit's name all the time: the previous
// file keeps the name until the new one takes it in one rename, and then is
// the backup "_bak" (it had been renamed to the backup first and the new
// file linked in after: for that moment no file had the circuit's name).
// The folder's events show it: the circuit's name is never removed, nor
// renamed away. A name of 252 to 255 characters, which leaves no room for
// "_bak", saves as well, its backup's name giving up the end of the
// circuit's (the save failed with "File exists").
TEST_F(SchematicOpen, SaveKeepsTheCircuitsNameAndItsBackup) {
  Install("");
  InstallSchematicWindow();
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  const std::string example = kvtest::ReadText(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir");
  for (size_t length : {size_t(16), size_t(251), size_t(252), size_t(255)}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 's') + ".cir";
    const std::string backup = (length <= 251 ? name : name.substr(0, 251)) + "_bak";
    const std::string path = (fs::path(folder_) / name).string();
    // The file as another program left it (a line more), and an older backup.
    const std::string previous = example + "\n";
    std::ofstream(path, std::ios::binary) << previous;
    std::ofstream(fs::path(folder_) / backup, std::ios::binary) << "older backup";
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path, kDocCircuit));
    ASSERT_NE(frame, nullptr);
    PumpPendingMessages();
    frame->CirView()->SetModified(true);
    // On the circuit's name: "created", "deleted", "moved away", "moved in".
    const std::vector<std::string> events = kvtest::EventsOn(folder_, name, [] {
      GetBackend()->InjectKey(nullptr, 'S', MOD_CONTROL, false);
      PumpPendingMessages();
    });
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_FALSE(frame->CirView()->IsModified());
    EXPECT_EQ(events, std::vector<std::string>{"moved in"});
    EXPECT_EQ(kvtest::ReadText(fs::path(folder_) / backup), previous);
    const std::string saved = kvtest::ReadText(path);
    EXPECT_NE(saved, previous);
    EXPECT_EQ(saved.rfind("[Main]", 0), 0u);
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().filename().string().find("$$TEMP$$"), std::string::npos) << entry.path();
    frame->SendMessage(WM_CLOSE);
    PumpPendingMessages();
    shown.clear();
  }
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
