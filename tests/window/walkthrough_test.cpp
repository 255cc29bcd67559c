// Help > Demos > General Demo played from start to end as the user starts
// it: the example opens, the transient runs, the cursor button of the plot
// is clicked and a click in the plot reads the curve; at the end, or when
// the user presses Esc, the example and the analysis are gone and the
// user's own circuit, with its change, is still there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "app/calculator_dialog.h"
#include "app/component_palettes.h"
#include "app/main_frame.h"
#include "app/settings_file.h"
#include "app/walkthrough.h"
#include "circuit/component_def.h"
#include "core/preferences.h"
#include "core/walkthrough_file.h"
#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "platform/list_ctrl.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "plot/plot_curve.h"
#include "real_display.h"
#include "platform/tool_bar.h"
#include "ui/properties_pages.h"
#include "ui/tool_buttons.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

CPoint Centre(const CRect& r) { return CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class Walkthrough : public SchematicDrawing {
 protected:
  void BeforeStart() override {
    const fs::path build = built_.parent_path();
    fs::copy_file(build / "demo.kv7", fs::path(folder_) / "demo.kv7");
    fs::create_directories(fs::path(folder_) / "examples");
    for (const char* example : {"schematic_rc.cir", "rf_tank.cir"})
      fs::copy_file(build / "examples" / example, fs::path(folder_) / "examples" / example);
  }
  void TearDown() override {
    SetPlaybackStepObserver(nullptr);
    SetPlaybackFast(false);
    SchematicDrawing::TearDown();
  }
  // The user's own circuit, changed and not saved; then the General Demo
  // chosen in the Help menu.
  void StartWithUserChange(const char* demo = "General Demo") {
    MakeUserChange();
    ChooseDemo(demo);
  }
  void MakeUserChange() {
    ChooseComponent("Resistor");
    Click({10, 10});
    ASSERT_TRUE(view_->IsModified());
    userParts_ = Items(kItemPart).size();
    SetPlaybackFast(true);
  }
  // The demo chosen in the Help menu: its command reaches the program. A
  // fast walkthrough may have played on, or to its end, by the time the
  // menu has closed.
  void ChooseDemo(const char* demo) {
    bool chosen = false;
    CommandObserver outer = SetCommandObserver([&](CWnd& w, UINT id, UINT code) {
      chosen |= id >= kCmdFirstWalkthrough && id <= kCmdLastWalkthrough;
      if (outer) outer(w, id, code);
    });
    ChooseMenuItem('H', MenuBarPopup("&Help"), demo);
    SetCommandObserver(outer);
    ASSERT_TRUE(chosen) << demo << ": the menu's choice never came";
  }
  // The demo chosen; the user presses `key` (P holds it, Esc stops it)
  // after the first step at which `when` holds. The notes shown by the
  // time the key was taken are counted in `notesAtKey_`.
  void ChooseDemoAndPress(const char* demo, int key, const std::function<bool()>& when = {}) {
    bool pressed = false;
    SetPlaybackStepObserver([&] {
      if (pressed || (when && !when())) return;
      pressed = true;
      Backend().InjectKey(nullptr, key, 0, false);
      notesAtKey_ = PlaybackNotesShown().size();
    });
    ChooseDemo(demo);
    const bool came = PlayUntil([&] { return pressed || !PlaybackRunning(); });
    SetPlaybackStepObserver(nullptr);
    ASSERT_TRUE(came && pressed) << "the walkthrough ended before the key";
  }
  CCirDraw* Example(const char* name = "schematic_rc.cir") {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->frame->GetTitle().find(name) != std::string::npos) return dynamic_cast<CCirDraw*>(v);
    return nullptr;
  }
  bool ExampleOpen() { return Example() != nullptr; }
  // Pumps until `done` holds, at most `seconds`: the player goes on from
  // its clock, which a loaded machine holds back for as long as it likes.
  // False when it never held.
  bool PlayUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      PumpPendingMessages();
    }
    return true;
  }
  // Pumps until the walkthrough has ended, at most `seconds`; what the
  // player does at each step is looked at by the step observer (one pass
  // of the loop may hold many steps when the machine is slow).
  void PlayToEnd(int seconds) {
    PlayUntil([] { return !PlaybackRunning(); }, seconds);
    SetPlaybackStepObserver(nullptr);
  }
  // The captions of the notes the walkthrough showed, in order.
  static std::vector<std::string> NoteCaptions() {
    std::vector<std::string> captions;
    for (const std::string& note : PlaybackNotesShown()) captions.push_back(note.substr(0, note.find('\n')));
    return captions;
  }
  // Afterwards: no analysis, no example window, the user's circuit as it
  // was, and the keys go to it.
  void ExpectUserCircuitAlone() {
    // Beside a window manager the keys come back from the manager once the
    // walkthrough's note has gone: the program hears of it a moment later.
    EXPECT_TRUE(PlayUntil([this] { return Backend().GetFocus() == view_; }, 10))
        << (OnRealDisplay() ? ServerFocusReport() : std::string());
    EXPECT_FALSE(GetUiState().walkthroughPlaying);
    EXPECT_FALSE(IsAnalysisActive());
    EXPECT_FALSE(ExampleOpen());
    ASSERT_TRUE(CWnd::IsLiveWindow(view_));
    EXPECT_TRUE(view_->IsModified());
    EXPECT_EQ(Items(kItemPart).size(), userParts_);
  }
  // A script of the test's own, compiled into the walkthrough file and
  // played from Help > Demos > General Demo to its end; `each` looks at the
  // windows after every step the player plays. Fast: every pause and
  // pointer step takes a millisecond.
  void PlayScript(const std::string& body, const std::function<void()>& each = {}, bool fast = true) {
    WalkthroughScripts scripts;
    std::string error;
    ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17820\n" + body + "END\n", scripts, error)) << error;
    ASSERT_EQ(WriteWalkthroughFile((fs::path(folder_) / "demo.kv7").string().c_str(), scripts), 0);
    SetPlaybackFast(fast);
    SetPlaybackStepObserver(each);
    ChooseDemo("General Demo");
    PlayToEnd(60);
    ASSERT_FALSE(PlaybackRunning()) << "the walkthrough did not end";
  }
  // The dialogs the script opens stay open for it to drive.
  void LetScriptDriveDialogs() {
    SetModalRunner([](CDialog& d) { return RunModalDefault(d); });
  }
  size_t userParts_ = 0;
  size_t notesAtKey_ = 0;
};

TEST_F(Walkthrough, GeneralDemoPlaysStartToEnd) {
  MakeUserChange();
  bool exampleOpened = false, ran = false, cursorMode = false, cursorRead = false;
  double cursorTime = -1, cursorValue = -1;
  int cursorPixel = -1, clickPixel = -1;
  SetPlaybackStepObserver([&] {
    exampleOpened |= ExampleOpen();
    if (CG2DDraw* plot = AnalysisPlotView()) {
      if (!plot->curves.empty() && plot->HasPlotData()) ran = true;
      cursorMode |= plot->cursorMode;
      if (plot->cursorMode && !plot->curves.empty() && plot->curves[0]->cursorSample[0] >= 0) {
        cursorRead = true;
        cursorTime = plot->curves[0]->cursorX[0];
        cursorValue = plot->curves[0]->cursorY[0];
        cursorPixel = plot->curves[0]->ValueToPixel(0, cursorTime);
        // The script clicks three tenths across the plot's window.
        clickPixel = plot->GetClientRect().Width() * 300 / 1000;
      }
    }
  });
  ChooseDemo("General Demo");
  PlayToEnd(90);
  ASSERT_FALSE(PlaybackRunning()) << "the walkthrough did not end";
  EXPECT_TRUE(exampleOpened);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(cursorMode);
  ASSERT_TRUE(cursorRead);
  // The cursor stands on the RC step: v(OUT) = 1 - exp(-t / 1 ms).
  EXPECT_GT(cursorTime, 0.0);
  EXPECT_LT(cursorTime, 5e-3);
  EXPECT_NEAR(cursorValue, 1.0 - std::exp(-cursorTime / 1e-3), 0.02);
  // It stands where the click was, at the point of the curve nearest it.
  EXPECT_NEAR(cursorPixel, clickPixel, 8);
  EXPECT_EQ(NoteCaptions(), (std::vector<std::string>{"General Demo", "The circuit", "Transient analysis", "The result",
                                                       "Reading a cursor", "The end"}));
  ExpectUserCircuitAlone();
}

// Esc from the user's keyboard stops the walkthrough at once: no note
// comes after it, what it opened goes, the user's circuit stays with its
// change. The user presses Esc as soon as the example shows.
TEST_F(Walkthrough, EscStopsPlayback) {
  MakeUserChange();
  ChooseDemoAndPress("General Demo", VK_ESCAPE, [this] { return ExampleOpen(); });
  EXPECT_TRUE(PlayUntil([] { return !PlaybackRunning(); }, 10));
  EXPECT_EQ(PlaybackNotesShown().size(), notesAtKey_) << "a note came after Esc";
  EXPECT_NE(NoteCaptions().back(), "The end");
  ExpectUserCircuitAlone();
}

// P or Pause holds the walkthrough where it is: Enter, or Pause again, lets
// it go on; Ctrl+Break (Ctrl with Pause, or the Break key) stops it, held
// or not. The Calculator the user had open closes when a walkthrough starts.
TEST_F(Walkthrough, PauseHoldsEnterGoesOnCtrlBreakStops) {
  MakeUserChange();
  ChooseMenuItem('W', MenuBarPopup("&Windows"), "Calculator...");
  ASSERT_NE(TheCalculator(), nullptr);
  view_->SetFocus();  // the menus take the keys again
  struct Case {
    int hold;
    int then;
    unsigned modifiers;
    bool stops;
  };
  const Case cases[] = {
      {'P', VK_RETURN, 0, false},
      {VK_PAUSE, VK_PAUSE, 0, false},
      {'P', VK_PAUSE, MOD_CONTROL, true},
      {VK_PAUSE, VK_CANCEL, MOD_CONTROL, true},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hold) + " then " + std::to_string(c.then));
    // Held at its first step.
    ChooseDemoAndPress("General Demo", c.hold);
    if (first) { EXPECT_EQ(TheCalculator(), nullptr); }
    first = false;
    EXPECT_TRUE(PlaybackPaused());
    const size_t notes = PlaybackNotesShown().size();
    const bool example = ExampleOpen();
    // Held, it shows no further note and opens nothing, however long the
    // user looks (here a second: many of the fast walkthrough's steps).
    const auto wentOn = [&] {
      return !PlaybackRunning() || PlaybackNotesShown().size() != notes || ExampleOpen() != example;
    };
    EXPECT_FALSE(PlayUntil(wentOn, 1)) << "the walkthrough went on while held";
    Key(c.then, c.modifiers);
    EXPECT_FALSE(PlaybackPaused());
    if (c.stops) {
      EXPECT_TRUE(PlayUntil([] { return !PlaybackRunning(); }, 10));
      EXPECT_EQ(PlaybackNotesShown().size(), notes);
    } else {
      EXPECT_TRUE(PlayUntil(wentOn, 10)) << "the walkthrough did not go on";
      Key(VK_ESCAPE);
      ASSERT_TRUE(PlayUntil([] { return !PlaybackRunning(); }, 10));
    }
    ExpectUserCircuitAlone();
  }
}

// The walkthrough plays on the program's own bars: the user's Analysis bar
// moved down the left side, the main bars hidden by Ctrl+0, the status bar
// hidden and the Analog palette docked at the top but hidden; while it
// plays, the six bars stand in a row at the top, the Analog palette and
// the status bar show; Esc brings the user's layout back.
TEST_F(Walkthrough, PlaysOnTheProgramsOwnBarsAndGivesTheUsersBack) {
  CMainFrame* frame = GetMainFrame();
  CToolBar& analysis = *frame->toolBars[kGroupAnalysis];
  CPaletteBar& analog = *frame->palettes[0];
  ASSERT_TRUE(frame->DockControlBar(&analysis, CBRS_ALIGN_LEFT));
  Key('1', MOD_CONTROL);
  ASSERT_TRUE(analog.IsWindowVisible());
  ASSERT_TRUE(frame->DockControlBar(&analog, CBRS_ALIGN_TOP));
  Key('1', MOD_CONTROL);
  Click({40, 40});  // the keys go to the schematic again
  Key('0', MOD_CONTROL);
  if (frame->StatusShown()) ChooseMenuItem('O', MenuBarPopup("&Options"), "&Status Bar");
  auto expectUsers = [&] {
    for (int i = 0; i < kMainToolBars; ++i) EXPECT_FALSE(frame->toolBars[i]->IsWindowVisible()) << i;
    EXPECT_EQ(analysis.DockedSide(), unsigned(CBRS_ALIGN_LEFT));
    EXPECT_FALSE(analog.IsWindowVisible());
    EXPECT_EQ(analog.DockedSide(), unsigned(CBRS_ALIGN_TOP));
    EXPECT_FALSE(frame->StatusShown());
  };
  expectUsers();

  MakeUserChange();
  // Held while the bars are looked at.
  ChooseDemoAndPress("General Demo", 'P');
  for (int i = 0; i < kMainToolBars; ++i) {
    EXPECT_TRUE(frame->toolBars[i]->IsWindowVisible()) << i;
    EXPECT_EQ(frame->toolBars[i]->DockedSide(), unsigned(CBRS_ALIGN_TOP)) << i;
  }
  EXPECT_TRUE(analog.IsWindowVisible());
  EXPECT_FALSE(analog.combo.IsWindowEnabled()) << "the palettes are the walkthrough's while it plays";
  EXPECT_TRUE(frame->StatusShown());
  Key(VK_ESCAPE);
  ASSERT_TRUE(PlayUntil([] { return !PlaybackRunning(); }, 10));
  ExpectUserCircuitAlone();
  expectUsers();
  EXPECT_TRUE(analog.combo.IsWindowEnabled());
}

// A script's drag on a part out of sight: the schematic is dragged with the
// right button until the part shows, then the box selects it.
TEST_F(Walkthrough, DragOutOfSightScrollsTheSchematicFirst) {
  std::ifstream tank(fs::path(folder_) / "examples" / "rf_tank.cir", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(tank)), std::istreambuf_iterator<char>());
  const std::string far = "[Comp]\nName=Resistor\nGrid=300,10\nRot=0\n\n[Attr]\nONV=12,-34,PART,R9\nStyle=8192\n\n";
  text.insert(text.find("[Grid Text]"), far);
  std::ofstream(fs::path(folder_) / "examples" / "far.cir", std::ios::binary) << text;
  WalkthroughScripts scripts;
  std::string error;
  ASSERT_TRUE(CompileWalkthroughs("WALKTHROUGH 17820\nOPEN far.cir\nACTIVATE CIRCUIT\nDRAG 290 2 315 20\nPAUSE 4\nEND\n",
                                  scripts, error))
      << error;
  ASSERT_EQ(WriteWalkthroughFile((fs::path(folder_) / "demo.kv7").string().c_str(), scripts), 0);
  std::set<std::string> selected;
  bool farInSight = false;
  SetPlaybackStepObserver([&] {
    if (CCirDraw* v = Example("far.cir")) {
      farInSight |= v->GetClientRect().PtInRect(v->GridToClient({300, 10}, 3));
      for (auto& it : v->doc.items)
        if (it->kind == kItemPart && (it->marks & 1))
          if (const Attribute* part = it->FindAttrByName("PART")) selected.insert(part->text);
    }
  });
  StartWithUserChange();
  PlayToEnd(60);
  ASSERT_FALSE(PlaybackRunning());
  EXPECT_TRUE(farInSight);
  EXPECT_EQ(selected, std::set<std::string>{"R9"});
  ExpectUserCircuitAlone();
}

// The user closes the program while a walkthrough plays: the walkthrough
// ends first, so the settings file keeps the user's settings, not the
// defaults the walkthrough played on.
TEST_F(Walkthrough, ClosingTheProgramKeepsTheUsersSettings) {
  // The user's own choices, made earlier.
  GetPreferences().g2dSameYScales = 0;
  GetPreferences().quitWarning = 0;
  SetPlaybackFast(true);
  // Held once it has opened its example; then closed.
  ChooseDemoAndPress("General Demo", 'P', [this] { return ExampleOpen(); });
  EXPECT_EQ(GetPreferences().g2dSameYScales, 1) << "the walkthrough plays on the defaults";
  ASSERT_TRUE(PlaybackRunning());
  Backend().InjectCloseBox(*GetMainFrame());
  ASSERT_TRUE(PlayUntil([] { return GetMainFrame() == nullptr; }, 10)) << "the program did not close";
  EXPECT_FALSE(PlaybackRunning());
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  std::string line;
  bool kept = false;
  while (std::getline(in, line)) kept |= line.rfind("G2D Same Y Scales=No", 0) == 0;
  EXPECT_TRUE(kept) << SettingsFilePath();
  view_ = nullptr;
}

// Help > Demos > RF Demo: the tuned circuit opens through the demos' shared
// opening script; a box dragged over the tank selects its parts; the
// pointer opens Edit > Change > Properties through the menus, picks "Wire"
// in the list and the Title Block page, and cancels; Analysis > AC from the
// menus, a Linear step chosen in the Limits dialog, Run; the Cursor button
// and Scope > Cursor Functions > Peak put the left cursor on the resonance.
// The page the user left the Properties sheet on is where it opens again
// afterwards, not the walkthrough's.
TEST_F(Walkthrough, RfDemoPlaysStartToEnd) {
  int usersPage = -1;
  SetModalRunner(DialogUser([&usersPage](CDialog& d) {
    auto* s = dynamic_cast<CWindowPropertiesSheet*>(&d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetActiveIndex(), 0) << "a new start opens the sheet on its first page";
    for (int i = 0; i < 2; ++i) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    usersPage = s->GetActiveIndex();
  }));
  Key(VK_F10);
  ASSERT_EQ(usersPage, 2);
  struct SheetSeen {
    std::string caption;
    int page = -1, entry = -1, result = 0;
    std::string entryText;
  } sheet;
  SetModalRunner([&sheet](CDialog& d) -> int {
    auto* s = dynamic_cast<CWindowPropertiesSheet*>(&d);
    if (!s) {
      d.EndDialog(IDOK);
      return IDOK;
    }
    // The walkthrough drives the sheet itself.
    sheet.result = RunModalDefault(d);
    sheet.caption = s->Caption();
    sheet.page = s->GetActiveIndex();
    sheet.entry = s->colorFont.Selected();
    if (sheet.entry >= 0 && size_t(sheet.entry) < s->colorFont.entries.size())
      sheet.entryText = s->colorFont.entries[size_t(sheet.entry)].name;
    return sheet.result;
  });
  std::set<std::string> selectedParts;
  bool opened = false, ran = false;
  int stepChoice = -1;
  double peakX = -1, peakY = -1;
  SetPlaybackStepObserver([&] {
    if (CCirDraw* tank = Example("rf_tank.cir")) {
      opened = true;
      for (auto& it : tank->doc.items)
        if (it->kind == kItemPart && (it->marks & 1))
          if (const Attribute* part = it->FindAttrByName("PART")) selectedParts.insert(part->text);
    }
    if (auto* limits = dynamic_cast<CDialog*>(GetUiState().activeModeless); limits && CWnd::IsLiveWindow(limits))
      if (CControl* step = limits->GetDlgItem(17119)) stepChoice = step->GetCurSel();
    if (CG2DDraw* plot = AnalysisPlotView()) {
      if (!plot->curves.empty() && plot->HasPlotData()) ran = true;
      // The last reading: Peak came after the Cursor button.
      if (plot->cursorMode && !plot->curves.empty() && plot->curves[0]->cursorSample[0] >= 0) {
        peakX = plot->curves[0]->cursorX[0];
        peakY = plot->curves[0]->cursorY[0];
      }
    }
  });
  StartWithUserChange("RF Demo");
  PlayToEnd(90);
  ASSERT_FALSE(PlaybackRunning()) << "the walkthrough did not end";
  EXPECT_TRUE(opened);
  EXPECT_EQ(selectedParts, (std::set<std::string>{"L1", "C1", "R2"}));
  EXPECT_EQ(sheet.caption, "Properties");
  EXPECT_EQ(sheet.page, 1);
  EXPECT_EQ(sheet.entryText, "Wire");
  EXPECT_EQ(sheet.result, IDCANCEL);
  EXPECT_EQ(stepChoice, 1) << "Linear";
  EXPECT_TRUE(ran);
  // Resonance of L1 = 1u, C1 = 100p: f0 = 1 / (2 pi sqrt(L C)) = 15.915 MHz;
  // the linear points lie 0.1 MHz apart, the nearest at 15.9 MHz. There
  // |v(OUT)| = |Z| / |R1 + Z| with Z = R2 || jwL || 1/(jwC).
  const double f0 = 1 / (2 * M_PI * std::sqrt(1e-6 * 100e-12));
  EXPECT_NEAR(peakX, 15.9e6, 1e3);
  EXPECT_LT(std::abs(peakX - f0), 0.05e6);
  const std::complex<double> jw(0, 2 * M_PI * peakX);
  const std::complex<double> z = 1.0 / (1.0 / 10e3 + 1.0 / (jw * 1e-6) + jw * 100e-12);
  EXPECT_NEAR(peakY, std::abs(z / (1e3 + z)), 2e-3);
  EXPECT_EQ(NoteCaptions(), (std::vector<std::string>{"RF Demo", "The tank", "Selecting", "Properties", "AC analysis",
                                                       "The response", "Resonance", "The end"}));
  EXPECT_EQ(Example("rf_tank.cir"), nullptr);
  ExpectUserCircuitAlone();
  int page = -1;
  SetModalRunner([&page](CDialog& d) {
    if (auto* s = dynamic_cast<CWindowPropertiesSheet*>(&d)) page = s->GetActiveIndex();
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  Key(VK_F10);
  EXPECT_EQ(page, usersPage);
}

// The step after one that opens a dialog (Analysis > AC, by its command or
// through the menus, opens the AC Analysis Limits) is read once the dialog
// is active: it names a control of the active dialog. On an X server beside
// a window manager on a busy machine the activation comes well after the
// dialog shows, and the step came first: the walkthrough ended there.
TEST_F(Walkthrough, StepAfterAnOpenedDialogFindsItActive) {
  for (const char* open : {"COMMAND 17601", "MENU 17601"}) {
    SCOPED_TRACE(open);
    int stepChoice = -1;
    PlayScript(std::string("OPEN rf_tank.cir\nACTIVATE CIRCUIT\n") + open + "\nCOMBO 17119 Linear\nPAUSE 4\n", [&] {
      auto* limits = dynamic_cast<CDialog*>(GetUiState().limitsDialog);
      if (!limits || !CWnd::IsLiveWindow(limits)) return;
      if (CControl* step = limits->GetDlgItem(17119)) stepChoice = step->GetCurSel();
    });
    EXPECT_EQ(stepChoice, 1) << "Linear";
  }
}

// A component chosen by its name, directly or in the palette that shows
// it, is placed where the script presses the left button on the schematic.
TEST_F(Walkthrough, ComponentChosenByNameIsPlaced) {
  for (const char* choose : {"COMPONENT Capacitor", "PALETTE Capacitor"}) {
    SCOPED_TRACE(choose);
    bool placed = false;
    PlayScript(std::string("OPEN schematic_rc.cir\nACTIVATE CIRCUIT\n") + choose +
                   "\nGRIDMOVE 40 30 8\nLEFTDOWN 1\nLEFTUP 4\nPAUSE 4\n",
               [&] {
                 if (CCirDraw* v = Example())
                   for (auto& it : v->doc.items)
                     placed |= it->kind == kItemPart && it->def && it->def->Name == "Capacitor" && it->x1 == 40 &&
                               it->y1 == 30;
               });
    EXPECT_TRUE(placed);
  }
}

// The right button dragged on the schematic moves the drawing with the
// pointer: from grid point to grid point, or between points of the main
// window and of the screen.
TEST_F(Walkthrough, RightButtonDragsMoveTheSchematic) {
  CMainFrame* frame = GetMainFrame();
  const CPoint screen = Centre(Backend().ScreenRect());
  const CPoint window = Centre(frame->GetClientRect());
  auto text = [](const char* op, CPoint a, CPoint b) {
    return std::string(op) + " " + std::to_string(a.x) + " " + std::to_string(a.y) + " 8\nRIGHTDOWN 1\n" + op + " " +
           std::to_string(b.x) + " " + std::to_string(b.y) + " 4\nRIGHTUP 2\n";
  };
  struct Case {
    std::string drag;
    int pixels;  // how far the pointer goes left; 0: the grid points' distance
  };
  const Case cases[] = {
      {"RIGHTDRAG 30 20 20 20\n", 0},
      {"GRIDMOVE 30 20 8\nRIGHTDOWN 1\nGRIDMOVE 20 20 4\nRIGHTUP 2\n", 0},
      {text("MOVE", window, {window.x - 100, window.y}), 100},
      {text("SCREENMOVE", screen, {screen.x - 100, screen.y}), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    CPoint before{-1, -1}, after{-1, -1};
    int expected = 0;
    PlayScript("OPEN schematic_rc.cir\nACTIVATE CIRCUIT\nPAUSE 2\nNOTE Before|\nPAUSE 2\nPAUSE 2\n" + c.drag +
                   "NOTE After|\nPAUSE 4\n",
               [&] {
                 CCirDraw* v = Example();
                 if (!v) return;
                 const std::string note = PlaybackNoteText();
                 if (note.rfind("Before", 0) == 0 && before.x < 0) {
                   before = v->GridToClient({30, 20}, 3);
                   expected = c.pixels ? c.pixels : before.x - v->GridToClient({20, 20}, 3).x;
                 }
                 if (note.rfind("After", 0) == 0) after = v->GridToClient({30, 20}, 3);
               });
    ASSERT_GE(before.x, 0);
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(before.x - after.x, expected, 8) << before.x << " -> " << after.x;
    EXPECT_NEAR(after.y, before.y, 8);
  }
}

// Alt and a menu's letter open that menu of the menu bar: Enter then gives
// the command of its first item.
TEST_F(Walkthrough, AltAndLetterOpenAMenu) {
  CMenu* help = MenuBarPopup("&Help");
  ASSERT_NE(help, nullptr);
  std::vector<UINT> given;
  CommandObserver old = SetCommandObserver([&](CWnd&, UINT id, UINT) { given.push_back(id); });
  PlayScript("ALTKEY H\nKEY 13\nPAUSE 4\n");
  SetCommandObserver(old);
  EXPECT_NE(std::find(given.begin(), given.end(), UINT(help->GetMenuItemID(0))), given.end())
      << "no command of the Help menu";
  EXPECT_FALSE(Backend().PopupMenuOpen());
}

// Ctrl or Shift held, as the script records them, make a press select
// whatever the mode: with a component to place, a plain drag places it,
// one with Ctrl or Shift draws a box that selects the parts inside.
TEST_F(Walkthrough, KeysHeldWithADragAreRecorded) {
  struct Case {
    const char* keys;
    size_t capacitors;
    bool r1Selected;
  };
  const Case cases[] = {{"", 2, false}, {"CTRL ", 1, true}, {"SHIFT ", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    size_t capacitors = 0;
    bool r1Selected = false;
    PlayScript(std::string("OPEN rf_tank.cir\nACTIVATE CIRCUIT\nCOMPONENT Capacitor\nDRAG ") + c.keys +
                   "8 7 18 13\nNOTE After|\nPAUSE 4\n",
               [&] {
                 CCirDraw* v = Example("rf_tank.cir");
                 if (!v || std::string(PlaybackNoteText()).rfind("After", 0) != 0) return;
                 capacitors = 0;
                 r1Selected = false;
                 for (auto& it : v->doc.items) {
                   if (it->kind != kItemPart || !it->def) continue;
                   capacitors += it->def->Name == "Capacitor";
                   const Attribute* part = it->FindAttrByName("PART");
                   r1Selected |= part && part->text == "R1" && (it->marks & 1);
                 }
               });
    EXPECT_EQ(capacitors, c.capacitors);
    EXPECT_EQ(r1Selected, c.r1Selected);
  }
}

// A grid text found by the beginning of its text: the pointer goes onto it,
// and a click selects it.
TEST_F(Walkthrough, GridTextFoundByItsText) {
  for (bool click : {false, true}) {
    SCOPED_TRACE(click ? "CLICKTEXT" : "GRIDTEXT");
    bool selected = false, pointerOnText = false;
    PlayScript(std::string("OPEN schematic_rc.cir\nACTIVATE CIRCUIT\n") + (click ? "CLICKTEXT" : "GRIDTEXT") +
                   " 8 RC low-pass\nNOTE After|\nPAUSE 4\n",
               [&] {
                 CCirDraw* v = Example();
                 if (!v || std::string(PlaybackNoteText()).rfind("After", 0) != 0) return;
                 for (auto& t : v->doc.gridTexts) {
                   if (t->text.rfind("RC low-pass", 0) != 0) continue;
                   selected = t->marks & 1;
                   CRect r = v->EighthsToClient(t->drawnRect, 3);
                   if (r.left > r.right) std::swap(r.left, r.right);
                   if (r.top > r.bottom) std::swap(r.top, r.bottom);
                   const CPoint at = GetMessagePos();
                   const CPoint origin = Backend().MapClientToScreen(*v, CPoint{0, 0});
                   pointerOnText = r.PtInRect(CPoint{at.x - origin.x, at.y - origin.y});
                 }
               });
    EXPECT_EQ(selected, click);
    EXPECT_TRUE(pointerOnText);
  }
}

// Text mode and a press on the schematic open the sheet of a new grid text;
// the script types into its edit, moves the caret to the start, types
// again, and clicks OK: the text is placed.
TEST_F(Walkthrough, EditSelectionReplacedInADialog) {
  LetScriptDriveDialogs();
  bool placed = false;
  PlayScript("OPEN schematic_rc.cir\nACTIVATE CIRCUIT\nCOMMAND 17563\nGRIDMOVE 40 30 8\nLEFTDOWN 1\nLEFTUP 1\n"
             "EDITREPLACE 10 World\nEDITSELECT 10 0 0\nEDITREPLACE 10 Hello_\nCONTROL 1\nPAUSE 4\n",
             [&] {
               if (CCirDraw* v = Example())
                 for (auto& t : v->doc.gridTexts) placed |= t->text == "Hello_World" && t->x == 40 && t->y == 30;
             });
  EXPECT_TRUE(placed);
}

// Analysis > Sensitivity on a circuit whose outputs are set: the script
// points at Calculate, clicks Multiple near its left edge, selects a row of
// the outputs' list view by its text, a target, and a parameter in the list
// of several choices, then clicks Close of that dialog.
TEST_F(Walkthrough, DialogControlsAndListsDriven) {
  std::ifstream rc(fs::path(folder_) / "examples" / "schematic_rc.cir", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(rc)), std::istreambuf_iterator<char>());
  text.insert(text.find("[Text Area]"), "[SENS]\nOutput=v(OUT)\nOutput=I(V1)\nMultiple=False\n\n");
  std::ofstream(fs::path(folder_) / "examples" / "sens.cir", std::ios::binary) << text;
  LetScriptDriveDialogs();
  struct Seen {
    bool closed = false, multiple = false, valueChosen = false, atEdge = false;
    int row = -1;
  } seen;
  CommandObserver old = SetCommandObserver([&](CWnd& window, UINT id, UINT code) {
    auto* d = dynamic_cast<CDialog*>(&window);
    if (!d || d->TemplateId() != 17250 || code != BN_CLICKED) return;
    if (id == 17257) {
      // Clicked 4 pixels from its left edge.
      const CPoint origin = Backend().MapClientToScreen(*d->GetDlgItem(17257), CPoint{0, 0});
      seen.atEdge = GetMessagePos().x == origin.x + 4;
    }
    if (id != 23) return;
    seen.closed = true;
    seen.multiple = d->IsDlgButtonChecked(17257);
    if (auto* list = dynamic_cast<CListCtrl*>(d->GetDlgItem(17251))) seen.row = list->GetNextItem(-1, LVNI_SELECTED);
    CControl* params = d->GetDlgItem(17263);
    const int value = params ? params->FindStringExact("Value") : -1;
    seen.valueChosen = value >= 0 && params->GetSel(value);
  });
  PlayScript("OPEN sens.cir\nACTIVATE CIRCUIT\nCOMMAND 17250\nPOINT 17255\nCONTROL 17257 EDGE\n"
             "LISTVIEW 17251 I(V\nLIST 17262 R1\nMULTILIST 17263 Value\nDIALOGCONTROL 17250 23\nPAUSE 4\n");
  SetCommandObserver(old);
  EXPECT_TRUE(seen.closed);
  EXPECT_TRUE(seen.atEdge);
  EXPECT_TRUE(seen.multiple);
  EXPECT_EQ(seen.row, 1);
  EXPECT_TRUE(seen.valueChosen);
}

// A handler that pumps pending events while it works (a window brought
// forward, waited for) holds the walkthrough: the next step, due meanwhile,
// is played once the click has been handled, not in its midst.
TEST_F(Walkthrough, NextStepWaitsUntilTheEventIsHandled) {
  LetScriptDriveDialogs();
  int steps = 0, stepsDuringPump = -1;
  bool pumped = false;
  CommandObserver old = SetCommandObserver([&](CWnd& window, UINT id, UINT code) {
    auto* d = dynamic_cast<CDialog*>(&window);
    if (pumped || !d || d->TemplateId() != 17250 || id != 17257 || code != BN_CLICKED) return;
    pumped = true;
    const int before = steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Backend().ProcessPendingEvents();
    stepsDuringPump = steps - before;
  });
  PlayScript("OPEN schematic_rc.cir\nACTIVATE CIRCUIT\nCOMMAND 17250\nCONTROL 17257\nPAUSE 1\nPAUSE 1\n"
             "DIALOGCONTROL 17250 23\nPAUSE 4\n",
             [&] { ++steps; });
  SetCommandObserver(old);
  EXPECT_TRUE(pumped);
  EXPECT_EQ(stepsDuringPump, 0) << "steps played while the click was being handled";
}

// A note stays while the script's pause after it lasts: the note's own
// second and the pause's count of 50 ms steps (40: two seconds), from the
// note shown to the next one, in a walkthrough played at its own pace.
TEST_F(Walkthrough, NoteStaysForThePauseAfterIt) {
  std::vector<std::chrono::steady_clock::time_point> shown;
  PlayScript("NOTE First|The first note.\nPAUSE 40\nNOTE Second|The second note.\nPAUSE 1\n",
             [&] {
               while (shown.size() < PlaybackNotesShown().size()) shown.push_back(std::chrono::steady_clock::now());
             },
             false);
  ASSERT_EQ(NoteCaptions(), (std::vector<std::string>{"First", "Second"}));
  ASSERT_EQ(shown.size(), 2u);
  const double seconds = std::chrono::duration<double>(shown[1] - shown[0]).count();
  // The clock's timers may come a little early; a loaded machine holds them back.
  EXPECT_GT(seconds, 2.8);
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
}  // namespace kv::test
