// The program's tool bars as a user meets them: the six main bars and the
// circuit window's own bar, each button clicked on the screen running its
// command; the user component buttons placing their parts; Ctrl+0 and
// Options > Default Main Tool Bar; the buttons chosen in the settings file
// and the bars' places coming back at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "circuit/component_def.h"
#include "platform/menu.h"
#include "platform/tool_bar.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/frame_view.h"
#include "ui/status_bar2.h"
#include "ui/tool_buttons.h"
#include "ui/ui_state.h"
#include "ui/window_tool_bar.h"

using namespace kv;
using namespace kv::platform;

namespace {

class ToolBarsTest : public test::StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    Install("");
    InstallSchematicWindow();
    // Every dialog a button opens is recorded and cancelled.
    SetModalRunner([this](CDialog& d) {
      dialogs.push_back(d.TemplateId());
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
    oldObserver_ = SetCommandObserver([this](CWnd&, UINT id, UINT) { commands.push_back(id); });
  }
  void TearDown() override {
    SetCommandObserver(oldObserver_);
    StartupFixture::TearDown();
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
  }
  CMainFrame* Start() {
    app = std::make_unique<CMainApp>();
    app->checkSingleInstance = false;
    if (!app->InitInstance()) return nullptr;
    PumpPendingMessages();
    return GetMainFrame();
  }
  void Close() {
    GetPreferences().quitWarning = 0;
    GetPreferences().fileWarning = 0;
    GetMainFrame()->SendMessage(WM_CLOSE);
    ASSERT_EQ(GetMainFrame(), nullptr);
    DiscardPostedMessages();
    ClearQuit();
    app->ExitInstance();
    app.reset();
  }
  void Idle() {
    PumpPendingMessages();
    app->RunIdleOnce(0);
    PumpPendingMessages();
  }
  // A click in the middle of the button of `id` on the screen; false when
  // the bar shows no such button.
  bool ClickButton(CToolBar& bar, UINT id) {
    const int index = bar.CommandToIndex(id);
    if (index < 0) return false;
    const CRect r = bar.GetItemRect(index);
    if (r.IsRectEmpty()) return false;
    GetBackend()->InjectMouse(bar, MouseAction::Click, MouseButton::Left,
                              CPoint{r.left + r.Width() / 2, r.top + r.Height() / 2}, 0, 0);
    PumpPendingMessages();
    return true;
  }
  void Press(int key, unsigned modifiers) {
    PumpPendingMessages();
    GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  // Opens the menu bar's popup by Alt and its letter, walks down to the item
  // with the arrows and takes it with Enter.
  void ChooseMenuItem(char letter, const std::string& popup, const std::string& item) {
    CMenu* bar = GetMainFrame()->GetMenu();
    CMenu* menu = nullptr;
    for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == popup) menu = bar->GetSubMenu(i);
    ASSERT_NE(menu, nullptr) << popup;
    Press(letter, MOD_ALT);
    int steps = -1;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
      if (!(menu->ItemAt(i)->flags & (MF_SEPARATOR | MF_GRAYED))) ++steps;
      if (menu->GetMenuString(UINT(i), MF_BYPOSITION) == item) break;
      ASSERT_LT(i + 1, menu->GetMenuItemCount()) << item;
    }
    for (int i = 0; i < steps; ++i) GetBackend()->InjectKey(nullptr, VK_DOWN, 0, false);
    GetBackend()->InjectKey(nullptr, VK_RETURN, 0, false);
    PumpPendingMessages();
  }
  CToolBar& MainBar(int group) { return *GetMainFrame()->toolBars[group]; }
  CMDIFrame* Circuit() { return GetActiveDocumentFrame(); }
  std::vector<UINT> Buttons(CToolBar& bar) {
    std::vector<UINT> ids;
    for (int i = 0; i < bar.GetCount(); ++i)
      if (bar.GetButton(i).id != ID_SEPARATOR) ids.push_back(bar.GetButton(i).id);
    return ids;
  }
  void WriteSettings(const std::string& text) {
    std::ofstream(std::string(folder_) + "/krvn.dat", std::ios::binary) << text;
  }
  std::string ReadSettings() {
    std::ifstream in(std::string(folder_) + "/krvn.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Black pixels on the screen inside the button of `id`.
  int DarkPixels(CToolBar& bar, UINT id) {
    const CRect r = bar.GetItemRect(bar.CommandToIndex(id));
    const CPoint origin = GetBackend()->MapClientToScreen(bar, CPoint{r.left, r.top});
    PixelImage shot;
    if (!GetBackend()->GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, shot))
      return 0;
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) n += (shot.Pixel(x, y) & 0xffffffu) == 0;
    return n;
  }

  std::unique_ptr<CMainApp> app;
  std::vector<UINT> dialogs;
  std::vector<UINT> commands;

 private:
  CommandObserver oldObserver_;
};

// Every button of the six main bars, clicked where the screen shows it,
// sends its command when its command can run now and nothing when it is
// greyed; each bar holds the buttons of its group in the table's order.
TEST_F(ToolBarsTest, EveryMainButtonRunsItsCommand) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  const char* titles[] = {"File", "Edit", "Component", "Windows", "Options", "Analysis"};
  for (int group = 0; group < kMainToolBars; ++group) EXPECT_TRUE(MainBar(group).IsWindowVisible()) << group;
  for (int group = 0; group < kMainToolBars; ++group) {
    SCOPED_TRACE(titles[group]);
    CToolBar& bar = MainBar(group);
    EXPECT_EQ(bar.GetWindowText(), titles[group]);
    EXPECT_EQ(bar.GetDlgCtrlID(), 14900 + group);
    // One bar shown at a time: the six side by side are wider than the screen.
    for (int other = 0; other < kMainToolBars; ++other) frame->ShowControlBar(&MainBar(other), other == group);
    PumpPendingMessages();
    const std::vector<UINT> ids = Buttons(bar);
    ASSERT_FALSE(ids.empty());
    for (UINT id : ids) {
      const int row = FindToolButtonRow(id);
      ASSERT_GE(row, 0) << id;
      EXPECT_EQ(ToolButtonTable()[size_t(row)].group, group) << id;
    }
    for (UINT id : ids) {
      Idle();
      const bool enabled = !(bar.GetButtonStyle(bar.CommandToIndex(id)) & TBBS_DISABLED);
      commands.clear();
      ASSERT_TRUE(ClickButton(bar, id)) << id;
      const bool sent = std::find(commands.begin(), commands.end(), id) != commands.end();
      EXPECT_EQ(sent, enabled) << id;
      PumpPendingMessages();
      // A window a button opened is closed again before the next one.
      for (int i = 0; i < 3 && GetDocWindowList().count > 1; ++i)
        if (CMDIFrame* f = GetActiveDocumentFrame(); f && f != GetDocWindowList().head->frame) f->SendMessage(WM_CLOSE);
    }
  }
  // Some commands say what they did: the Preferences sheet and Global
  // Settings opened, the Resistor button made the resistor the part to place.
  EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), 11400u), dialogs.end()) << "File > New";
  GetUiState().placingComponent = nullptr;
  frame->ShowControlBar(&MainBar(kGroupComponent), true);
  PumpPendingMessages();
  ASSERT_TRUE(ClickButton(MainBar(kGroupComponent), 14201));
  ASSERT_NE(GetUiState().placingComponent, nullptr);
  EXPECT_EQ(GetUiState().placingComponent->Name, "Resistor");
  // The Ground button shows its drawing: a dark stem and bars on the face.
  EXPECT_GT(DarkPixels(MainBar(kGroupComponent), 14200), 15);
}

// The user picks another button-face colour for the desktop: the main
// bars' buttons and the circuit window's bar, buttons and ground, are drawn
// in it at once, and in the system's own colours again when it goes back.
TEST_F(ToolBarsTest, BarsFollowTheSystemColours) {
  ASSERT_NE(Start(), nullptr);
  CMDIFrame* circuit = Circuit();
  ASSERT_NE(circuit, nullptr);
  CWindowToolBar& own = *circuit->toolBar;
  // Pixels of a colour on the screen inside a rectangle of a bar.
  auto count = [](CToolBar& bar, const CRect& r, COLORREF colour) {
    const CPoint origin = GetBackend()->MapClientToScreen(bar, CPoint{r.left, r.top});
    PixelImage shot;
    if (!GetBackend()->GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, shot))
      return -1;
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) n += (shot.Pixel(x, y) & 0xffffffu) == (PixelImage::FromColor(colour) & 0xffffffu);
    return n;
  };
  auto button = [](CToolBar& bar, UINT id) { return bar.GetItemRect(bar.CommandToIndex(id)); };
  // Beside the last button of the window's bar: its own ground.
  auto beside = [&] {
    const CRect last = own.GetItemRect(own.GetCount() - 1);
    return CRect{last.right + 4, last.top, last.right + 12, last.bottom};
  };
  const COLORREF face = RGB(0x30, 0x70, 0xb0), grey = RGB(0xc0, 0xc0, 0xc0);
  struct Place {
    const char* what;
    CToolBar* bar;
    std::function<CRect()> rect;
    int least;  // pixels of the face colour at least
  } const places[] = {
      {"File bar's New", &MainBar(kGroupFile), [&] { return button(MainBar(kGroupFile), 11400); }, 100},
      {"Component bar's Ground", &MainBar(kGroupComponent), [&] { return button(MainBar(kGroupComponent), 14200); }, 150},
      {"circuit bar's Wire", &own, [&] { return button(own, 17564); }, 150},
      {"circuit bar's ground", &own, beside, 8 * 10},
  };
  for (const Place& p : places) {
    ASSERT_FALSE(p.rect().IsRectEmpty()) << p.what;
    EXPECT_EQ(count(*p.bar, p.rect(), face), 0) << p.what;
    EXPECT_EQ(count(*p.bar, p.rect(), grey), 0) << p.what << ": the pictures' ground is the system's face";
  }
  struct Restore {
    ~Restore() { GetBackend()->RestoreSystemColors(); }
  } restore;  // the next tests see the system's colours
  GetBackend()->InjectSystemColor(1, face);
  PumpPendingMessages();
  for (const Place& p : places) {
    EXPECT_GE(count(*p.bar, p.rect(), face), p.least) << p.what;
    EXPECT_EQ(count(*p.bar, p.rect(), grey), 0) << p.what;
  }
  GetBackend()->RestoreSystemColors();
  PumpPendingMessages();
  for (const Place& p : places) EXPECT_EQ(count(*p.bar, p.rect(), face), 0) << p.what;
}

// The circuit window's bar along its top: the modes by clicks, the view
// below the bar, and a check-style button pressed while its mode is on.
TEST_F(ToolBarsTest, CircuitWindowBarSetsTheModes) {
  ASSERT_NE(Start(), nullptr);
  CMDIFrame* circuit = Circuit();
  ASSERT_NE(circuit, nullptr);
  ASSERT_NE(circuit->toolBar, nullptr);
  CWindowToolBar& bar = *circuit->toolBar;
  ASSERT_TRUE(bar.IsWindow());
  EXPECT_TRUE(bar.horizontal);
  EXPECT_GE(circuit->view->GetWindowRect().top, bar.GetWindowRect().bottom);
  ASSERT_TRUE(ClickButton(bar, 17564));  // Wire
  EXPECT_EQ(circuit->view->editMode, 17564u);
  Idle();
  EXPECT_NE(bar.GetButtonStyle(bar.CommandToIndex(17564)) & TBBS_CHECKED, 0u);
  ASSERT_TRUE(ClickButton(bar, 17563));  // Text
  EXPECT_EQ(circuit->view->editMode, 17563u);
  ASSERT_TRUE(ClickButton(bar, 17561));  // Select
  EXPECT_EQ(circuit->view->editMode, 17561u);
  Idle();
  EXPECT_EQ(bar.GetButtonStyle(bar.CommandToIndex(17564)) & TBBS_CHECKED, 0u);
  // Off by default: the line tool is reached through Graphics.
  EXPECT_LT(bar.CommandToIndex(17568), 0);
}

// A window narrower than its bar's buttons: they wrap to rows inside the
// window, the view below the last row, and each button, the last one too,
// shows its picture where it stands and runs its command. Double-clicked
// beside the buttons the bar goes down the left side, in as many columns
// as the window's height needs.
TEST_F(ToolBarsTest, WindowBarsWrapToTheWindow) {
  ASSERT_NE(Start(), nullptr);
  CMDIFrame* circuit = Circuit();
  ASSERT_NE(circuit, nullptr);
  CWindowToolBar& bar = *circuit->toolBar;
  ASSERT_TRUE(GetBackend()->InjectTitleButton(*circuit, SC_RESTORE));
  PumpPendingMessages();
  circuit->MoveWindow(CRect{0, 0, 300, 420}, true);
  PumpPendingMessages();
  const CRect client = circuit->GetClientRect();
  // Rows (or columns) the buttons stand in, each inside the window.
  auto lines = [&](bool rows) {
    std::set<int> at;
    for (int i = 0; i < bar.GetCount(); ++i) {
      if (bar.GetButton(i).id == ID_SEPARATOR) continue;
      const CRect r = bar.GetItemRect(i);
      EXPECT_FALSE(r.IsRectEmpty()) << i;
      EXPECT_LE(bar.ClientToScreen(CPoint{r.right, r.bottom}).x, circuit->ClientToScreen(CPoint{client.right, 0}).x) << i;
      EXPECT_LE(bar.ClientToScreen(CPoint{r.right, r.bottom}).y, circuit->ClientToScreen(CPoint{0, client.bottom}).y) << i;
      at.insert(rows ? r.top : r.left);
    }
    return at.size();
  };
  const size_t rows = lines(true);
  EXPECT_GE(rows, 3u);
  EXPECT_EQ(bar.GetWindowRect().Height(), int(rows) * 22 + 6);
  EXPECT_GE(circuit->view->GetWindowRect().top, bar.GetWindowRect().bottom);
  // The last button: its picture on the screen (more than its face), and it works.
  const int last = bar.GetCount() - 1;
  const CRect r = bar.GetItemRect(last);
  const CPoint origin = GetBackend()->MapClientToScreen(bar, CPoint{r.left, r.top});
  PixelImage shot;
  ASSERT_TRUE(GetBackend()->GrabScreenImage(CRect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()}, shot));
  int ink = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) ink += (shot.Pixel(x, y) & 0xffffffu) != (shot.Pixel(1, 1) & 0xffffffu);
  EXPECT_GT(ink, 10);
  Idle();
  const UINT id = bar.GetButton(last).id;
  const bool enabled = !(bar.GetButtonStyle(last) & TBBS_DISABLED);
  commands.clear();
  ASSERT_TRUE(ClickButton(bar, id));
  EXPECT_EQ(std::find(commands.begin(), commands.end(), id) != commands.end(), enabled) << id;

  // Down the left side, in columns as tall as the window.
  GetBackend()->InjectMouse(bar, MouseAction::DoubleClick, MouseButton::Left, CPoint{1, 1}, 0, 0);
  PumpPendingMessages();
  EXPECT_FALSE(bar.horizontal);
  EXPECT_GE(lines(false), 2u);
  EXPECT_GE(circuit->view->GetWindowRect().left, bar.GetWindowRect().right);
  // Back to the top.
  GetBackend()->InjectMouse(bar, MouseAction::DoubleClick, MouseButton::Left, CPoint{1, 1}, 0, 0);
  PumpPendingMessages();
  EXPECT_TRUE(bar.horizontal);
  EXPECT_EQ(lines(true), rows);
}

// The pointer resting on a button: the status line shows the button's
// prompt (a user button its component), and the tool tip its short text
// (a user button its name); beside the circuit window's buttons the line
// names the bar. With the status bar hidden the line is left alone.
TEST_F(ToolBarsTest, HoverPromptsAndTips) {
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  if (!frame->StatusShown()) frame->ToggleStatusBar();
  for (int other = 0; other < kMainToolBars; ++other)
    frame->ShowControlBar(&MainBar(other), other == kGroupFile || other == kGroupComponent);
  PumpPendingMessages();
  ASSERT_NE(Circuit(), nullptr);
  CWindowToolBar& circuitBar = *Circuit()->toolBar;
  auto statusText = [&] { return frame->statusBar.GetPaneText(frame->statusBar.CommandToIndex(kPaneMain)); };
  auto rest = [&](CWnd& bar, CPoint at) {
    GetBackend()->InjectMouse(bar, MouseAction::Move, MouseButton::None, at, 0, 0);
    PumpPendingMessages();
  };
  auto centre = [](const CRect& r) { return CPoint{r.left + r.Width() / 2, r.top + r.Height() / 2}; };
  // The tip shows after the pointer rests a moment.
  auto tipAfterRest = [&] {
    std::string tip;
    for (int i = 0; i < 300 && tip.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      PumpPendingMessages();
      tip = GetBackend()->ShownToolTip();
    }
    return tip;
  };
  struct Case { CToolBar* bar; UINT id; const char* prompt; const char* tip; };
  const Case cases[] = {
      {&MainBar(kGroupFile), 57601, "Opens an existing document", "Open"},
      {&MainBar(kGroupComponent), 14201, "Resistor", "Resistor"},
      {&circuitBar, 17561, "Selects, moves and edits objects", "Select"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const int index = c.bar->CommandToIndex(c.id);
    ASSERT_GE(index, 0);
    rest(*c.bar, centre(c.bar->GetItemRect(index)));
    EXPECT_EQ(statusText(), c.prompt);
    EXPECT_EQ(tipAfterRest(), c.tip);
    // Off the bar, into the circuit: the tip goes.
    rest(*Circuit()->view, CPoint{60, 60});
    for (int i = 0; i < 300 && !GetBackend()->ShownToolTip().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      PumpPendingMessages();
    }
    EXPECT_EQ(GetBackend()->ShownToolTip(), "");
  }
  // Beside the circuit window's buttons.
  const CRect last = circuitBar.GetItemRect(circuitBar.GetCount() - 1);
  ASSERT_LT(last.right + 20, circuitBar.GetClientRect().right);
  rest(circuitBar, CPoint{last.right + 10, last.top + last.Height() / 2});
  EXPECT_EQ(statusText(), "Tool bar: " + std::string(circuitBar.GetWindowText()));
  // With the status bar hidden and shown again, the line is not the button's.
  frame->ToggleStatusBar();
  const CToolBar& file = MainBar(kGroupFile);
  rest(MainBar(kGroupFile), centre(MainBar(kGroupFile).GetItemRect(file.CommandToIndex(57601))));
  frame->ToggleStatusBar();
  EXPECT_NE(statusText(), "Opens an existing document");
}

// The buttons chosen in the settings file are the bars' buttons; Ctrl+0
// hides and shows the six main bars; a bar moved to the left side and the
// bars hidden come back so at the next start, and Options > Default Main
// Tool Bar puts every default button back and shows all bars.
TEST_F(ToolBarsTest, ChoicesAndPlacesComeBackAtTheNextStart) {
  WriteSettings(
      "[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\n"
      "[Main Toolbar]\r\nNEW=Off\r\nTILEV=Off\r\nUNKNOWN=On\r\n"
      "[Cir Default ToolBar]\r\nPos=Left\r\nWIRE=Off\r\nLINE=On\r\n"
      "[Tool Bitmaps]\r\nBITMAP_NAME_13=Diode\r\nBITMAP_DATA_13=1,2,3,4,5\r\n");
  CMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  std::vector<UINT> file = Buttons(MainBar(kGroupFile));
  EXPECT_EQ(std::find(file.begin(), file.end(), 11400u), file.end());
  EXPECT_NE(std::find(file.begin(), file.end(), 57601u), file.end());
  CWindowToolBar& circuitBar = *Circuit()->toolBar;
  EXPECT_FALSE(circuitBar.horizontal);
  EXPECT_LT(circuitBar.CommandToIndex(17564), 0);
  EXPECT_GE(circuitBar.CommandToIndex(17568), 0);
  EXPECT_GE(Circuit()->view->GetWindowRect().left, circuitBar.GetWindowRect().right);
  ASSERT_TRUE(ClickButton(circuitBar, 17568));
  EXPECT_EQ(Circuit()->view->editMode, 17568u);
  // The thirteenth user button is off by default although it names a part.
  EXPECT_LT(MainBar(kGroupComponent).CommandToIndex(14212), 0);

  // Ctrl+0 hides all six, and shows them again.
  Press('0', MOD_CONTROL);
  for (int i = 0; i < kMainToolBars; ++i) EXPECT_FALSE(MainBar(i).IsWindowVisible()) << i;
  Press('0', MOD_CONTROL);
  for (int i = 0; i < kMainToolBars; ++i) EXPECT_TRUE(MainBar(i).IsWindowVisible()) << i;
  ASSERT_TRUE(frame->DockControlBar(&MainBar(kGroupEdit), CBRS_ALIGN_LEFT));
  PumpPendingMessages();
  Close();

  const std::string settings = ReadSettings();
  for (const char* line : {"[Main Toolbar]\r\n", "NEW=Off\r\n", "OPENFILE=On\r\n", "[Cir Default ToolBar]\r\nPos=Left\r\n",
                           "BITMAP_NAME_13=Diode\r\n", "BITMAP_DATA_13=1,2,3,4,5,0,0,0,0,0,0,0,0,0,0\r\n",
                           "BITMAP_NAME_2=Resistor\r\n", "[Component Palette]\r\nBar 0=Analog\r\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;

  frame = Start();
  ASSERT_NE(frame, nullptr);
  PumpPendingMessages();
  EXPECT_EQ(MainBar(kGroupEdit).DockedSide(), unsigned(CBRS_ALIGN_LEFT));
  EXPECT_EQ(MainBar(kGroupFile).DockedSide(), unsigned(CBRS_ALIGN_TOP));
  file = Buttons(MainBar(kGroupFile));
  EXPECT_EQ(std::find(file.begin(), file.end(), 11400u), file.end());

  // All hidden, closed, started again: still hidden.
  Press('0', MOD_CONTROL);
  Close();
  frame = Start();
  ASSERT_NE(frame, nullptr);
  for (int i = 0; i < kMainToolBars; ++i) EXPECT_FALSE(MainBar(i).IsWindowVisible()) << i;

  // Options > Default Main Tool Bar: New and Tile Vertical back, all shown.
  ChooseMenuItem('O', "&Options", "Default Main &Tool Bar");
  for (int i = 0; i < kMainToolBars; ++i) EXPECT_TRUE(MainBar(i).IsWindowVisible()) << i;
  file = Buttons(MainBar(kGroupFile));
  EXPECT_NE(std::find(file.begin(), file.end(), 11400u), file.end());
  EXPECT_GE(MainBar(kGroupFile).CommandToIndex(11400), 0);
}

}  // namespace
