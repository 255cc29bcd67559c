// What a run shows on its schematic: the LEDs and seven-segment displays of
// a digital circuit take the states their nodes ended in, read back from
// the schematic window's pixels after the program ran the circuit, and at
// every pause of an animated run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/main_app.h"
#include "app/main_frame.h"
#include "core/run_state.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "schematic/box_commands.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "ui/ui_state.h"
#include "ui/message_dialog.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "platform/window_backend.h"

namespace kv::test {
namespace {

using platform::PixelImage;

class SchematicRunDisplay : public StartupFixture {
 protected:
  void TearDown() override {
    LeaveAnalysisMode();
    SetNewDocumentWindowHook(kKindCircuit, nullptr);  // later tests get the plain circuit window
    StartupFixture::TearDown();
  }
};

// Two stimuli hold the flags H at 1 and L at 0. LED1 sits on H, LED2 on L;
// the display's segments a, b and c are on H, d to g on L: it shows "7".
constexpr const char* kDisplayCircuit =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=STIM1\r\nGrid=4,30\r\n\r\n[Attr]\r\nONV=0,-24,PART,S1\r\n\r\n[Attr]\r\nONV=0,-24,FORMAT,1\r\n\r\n[Attr]\r\nONV=0,-24,COMMAND,0ns 1\r\n\r\n"
    "[Attr]\r\nONV=0,-24,I/O MODEL,IO_STD\r\n\r\n"
    "[Comp]\r\nName=STIM1\r\nGrid=4,40\r\n\r\n[Attr]\r\nONV=0,-24,PART,S2\r\n\r\n[Attr]\r\nONV=0,-24,FORMAT,1\r\n\r\n[Attr]\r\nONV=0,-24,COMMAND,0ns 0\r\n\r\n"
    "[Attr]\r\nONV=0,-24,I/O MODEL,IO_STD\r\n\r\n"
    "[Comp]\r\nName=Digital LED\r\nGrid=30,10\r\n\r\n[Attr]\r\nONV=8,-24,PART,LED1\r\n\r\n"
    "[Comp]\r\nName=Digital LED\r\nGrid=30,20\r\n\r\n[Attr]\r\nONV=8,-24,PART,LED2\r\n\r\n"
    "[Comp]\r\nName=Seven Segment\r\nGrid=40,10\r\n\r\n[Attr]\r\nONV=56,0,PART,DISP1\r\n\r\n"
    "[Flag]\r\nText=H\r\nGrid=10,30\r\n\r\n[Flag]\r\nText=L\r\nGrid=10,40\r\n\r\n"
    "[Flag]\r\nText=H\r\nGrid=30,10\r\n\r\n[Flag]\r\nText=L\r\nGrid=30,20\r\n\r\n"
    "[Flag]\r\nText=H\r\nGrid=40,10\r\n\r\n[Flag]\r\nText=H\r\nGrid=40,12\r\n\r\n[Flag]\r\nText=H\r\nGrid=40,14\r\n\r\n"
    "[Flag]\r\nText=L\r\nGrid=40,16\r\n\r\n[Flag]\r\nText=L\r\nGrid=40,18\r\n\r\n[Flag]\r\nText=L\r\nGrid=40,20\r\n\r\n"
    "[Flag]\r\nText=L\r\nGrid=40,22\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=D(H)\r\nXRng=1u,0\r\nYRng=Auto\r\n\r\n"
    "[Text Area]\r\nLen=38\r\n.MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n\r\n";

TEST_F(SchematicRunDisplay, LedsAndDisplaysShowTheStatesTheRunEndedIn) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "display.cir").string();
  std::ofstream(path, std::ios::binary) << kDisplayCircuit;
  CMainApp app("\"" + path + "\" /T");
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_NE(AnalysisPlotView(), nullptr);
  auto* view = dynamic_cast<CCirDraw*>(GetUiState().analysis.docView);
  ASSERT_NE(view, nullptr);

  const platform::CRect pane = view->PaneRect(3);
  const PixelImage& image = view->BackingImage();
  auto colourAt = [&](int x, int y) { return image.Pixel(pane.left + x, pane.top + y) & 0xffffff; };
  auto word = [](int colour) { return PixelImage::FromColor(GetColorState().rows[colour].rgb) & 0xffffff; };
  const int* states = view->doc.settings.digitalColours;
  // The LEDs' centres: (30, 10) and (30, 20) plus the shape's (16, 0).
  EXPECT_EQ(colourAt(256, 80), word(states[3]));
  EXPECT_EQ(colourAt(256, 160), word(states[0]));
  ASSERT_NE(word(states[3]), word(states[0]));
  // The display's segments (a lit segment in colour 9, a dark one in 0):
  // a (348, 82), b (362, 105), c (362, 151) lit; d (348, 174),
  // e (334, 151), f (334, 105), g (348, 128) dark.
  const struct {
    char segment;
    int x, y;
    bool lit;
  } kSegments[] = {{'a', 348, 82, true},   {'b', 362, 105, true},  {'c', 362, 151, true}, {'d', 348, 174, false},
                   {'e', 334, 151, false}, {'f', 334, 105, false}, {'g', 348, 128, false}};
  for (const auto& s : kSegments) EXPECT_EQ(colourAt(s.x, s.y), word(s.lit ? 9 : 0)) << s.segment;
}

}  // namespace

// A part whose value does not read: Analysis > Transient reports it once,
// leaves analysis mode and shows the part selected, alone, on its page.
TEST_F(SchematicRunDisplay, BuildErrorSelectsTheFailingPart) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "badvalue.cir").string();
  std::ofstream(path, std::ios::binary)
      << "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 10\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=16,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,R2\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1Q!\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=22,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n[Wire]\r\nGrids=16,20,16,30\r\n\r\n";
  CMainApp app("\"" + path + "\" /T");
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1);
  auto* view = dynamic_cast<CCirDraw*>(GetActiveDocumentView());
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->doc.items.size(), 7u);
  for (size_t i = 0; i < view->doc.items.size(); ++i)
    EXPECT_EQ((view->doc.items[i]->marks & kMarkSelected) != 0, i == 3) << i;
}


// A drawn part whose name will not do ("1R" begins with a digit) asks
// whether the parts should be renamed. Yes (clicked) renames them and the
// circuit enters the analysis; No leaves the name, and the question is the
// only message.
class IllegalPartName : public SchematicRunDisplay, public ::testing::WithParamInterface<UINT> {};

TEST_P(IllegalPartName, OffersTheRename) {
  const UINT answer = GetParam();
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "badname.cir").string();
  std::ofstream(path, std::ios::binary)
      << "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=V\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=16,-16,PART,V1\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,DC 10\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,10\r\n\r\n"
         "[Comp]\r\nName=Resistor\r\nGrid=10,20\r\n\r\n[Attr]\r\nONV=16,-16,PART,1R\r\n\r\n[Attr]\r\nONV=16,-16,VALUE,1k\r\n\r\n"
         "[Comp]\r\nName=Ground\r\nGrid=16,20\r\n\r\n"
         "[Wire]\r\nGrids=10,10,10,20\r\n\r\n"
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
         "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=T\r\nXRng=1u,0\r\nYRng=Auto\r\n\r\n";
  std::vector<std::string> asked;
  SetModalRunner([&](CDialog& d) {
    auto* m = dynamic_cast<MessageDialog*>(&d);
    if (!m) {
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    }
    asked.push_back(m->Message().text ? m->Message().text : "");
    d.ShowWindow(platform::SW_SHOW);
    PumpPendingMessages();
    if (platform::CWnd* button = d.GetDlgItem(answer))
      GetBackend()->InjectMouse(*button, MouseAction::Click, MouseButton::Left, platform::CPoint{6, 5}, 0, 0);
    PumpPendingMessages();
    return d.IsEnded() ? d.Result() : int(IDCANCEL);
  });
  CMainApp app("\"" + path + "\" /T");
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].rfind("Illegal character in label '1R'.\nDo you want to rename parts?", 0), 0u) << asked[0];
  CDraw* shownView = GetUiState().analysis.docView ? GetUiState().analysis.docView : GetActiveDocumentView();
  auto* view = dynamic_cast<CCirDraw*>(shownView);
  ASSERT_NE(view, nullptr);
  std::string names;
  for (const auto& item : view->doc.items)
    if (item->kind == kItemPart && item->def && item->def->Kind == kKindResistor) names += item->AttrText(kAttrPart);
  EXPECT_EQ(names, answer == IDYES ? "R1" : "1R");
  EXPECT_EQ(AnalysisPlotView() != nullptr, answer == IDYES);
}

INSTANTIATE_TEST_SUITE_P(Answers, IllegalPartName, ::testing::Values(UINT(IDNO), UINT(IDYES)),
                         [](const auto& info) { return info.param == IDYES ? "Yes" : "No"; });

}  // namespace kv::test

namespace kv::test {
namespace {

// A stimulus takes node H from 0 to 1 at 500 ns; LED1 and a wire sit on H.
constexpr const char* kAnimatedCircuit =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=STIM1\r\nGrid=4,30\r\n\r\n[Attr]\r\nONV=0,-24,PART,S1\r\n\r\n[Attr]\r\nONV=0,-24,FORMAT,1\r\n\r\n"
    "[Attr]\r\nONV=0,-24,COMMAND,0ns 0 500ns 1\r\n\r\n"
    "[Attr]\r\nONV=0,-24,I/O MODEL,IO_STD\r\n\r\n"
    "[Comp]\r\nName=Digital LED\r\nGrid=30,10\r\n\r\n[Attr]\r\nONV=8,-24,PART,LED1\r\n\r\n"
    "[Wire]\r\nGrids=20,10,30,10\r\n\r\n"
    "[Flag]\r\nText=H\r\nGrid=10,30\r\n\r\n[Flag]\r\nText=H\r\nGrid=20,10\r\n\r\n"
    "[Analysis]\r\nAnimateWait=1\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=D(H)\r\nXRng=1u,0\r\nYRng=Auto\r\n\r\n"
    "[Text Area]\r\nLen=38\r\n.MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n\r\n";

// At every pause of an animated run the LED and the wire on H are read
// back, with the time of the point and the plotted state of H.
class AnimationWatcher : public platform::CWnd {
 public:
  void OnTimer(platform::UINT) override {
    const RunControlState& rc = GetRunControl();
    CG2DDraw* plot = AnalysisPlotView();
    if (!rc.pauseWaiting || !plot || plot->curves.empty()) return;
    // A digital curve stores only its changes of state: the paused point
    // is its newest point.
    const PlotCurve& c = *plot->curves[0];
    if (c.currentSample < 0 || c.newestX == lastTime) return;
    lastTime = c.newestX;
    const platform::CRect pane = view->PaneRect(3);
    const PixelImage& image = view->BackingImage();
    seen.push_back({c.newestX, c.newestY,
                    image.Pixel(pane.left + 256, pane.top + 80) & 0xffffff,
                    image.Pixel(pane.left + 200, pane.top + 80) & 0xffffff});
    platform::GetBackend()->InjectKey(nullptr, platform::VK_SPACE, platform::MOD_CONTROL, false);
  }
  struct Seen {
    double time, state;
    uint32_t led, wire;
  };
  CCirDraw* view = nullptr;
  double lastTime = -1.0;
  std::vector<Seen> seen;
};

TEST_F(SchematicRunDisplay, AnimatedRunShowsEachPointsStates) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "animate.cir").string();
  std::ofstream(path, std::ios::binary) << kAnimatedCircuit;
  CMainApp app("\"" + path + "\"");
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  auto press = [](int key, unsigned modifiers) {
    PumpPendingMessages();
    platform::GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  };
  press('1', platform::MOD_ALT);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_NE(AnalysisPlotView(), nullptr);
  auto* view = dynamic_cast<CCirDraw*>(GetUiState().analysis.docView);
  ASSERT_NE(view, nullptr);
  AnimationWatcher watcher;
  ASSERT_TRUE(watcher.CreateWindowObj("KvAnimation", "", platform::WS_CHILD, platform::CRect{0, 0, 1, 1},
                                      GetMainFrame(), 4246));
  watcher.view = view;
  watcher.SetTimer(1, 2);
  press(platform::VK_F2, 0);
  watcher.DestroyWindow();
  ASSERT_TRUE(shown.empty()) << shown[0];

  auto word = [](int colour) { return PixelImage::FromColor(GetColorState().rows[colour].rgb) & 0xffffff; };
  const int* states = view->doc.settings.digitalColours;
  ASSERT_GE(watcher.seen.size(), 20u);
  int low = 0, high = 0;
  for (const auto& s : watcher.seen) {
    // The plotted state of H at the paused point (its level in the low
    // bits: 0 for "0", 3 for "1"): "0" before 500 ns, "1" from then on.
    const int level = int(s.state) & 7;
    EXPECT_EQ(level, s.time >= 500e-9 ? 3 : 0) << s.time;
    EXPECT_EQ(s.led, word(states[level])) << s.time;
    EXPECT_EQ(s.wire, word(states[level])) << s.time;
    (level == 3 ? high : low) += 1;
  }
  EXPECT_GT(low, 5);
  EXPECT_GT(high, 5);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A DIGITAL SWITCH (off) drives node H, on which LED1 sits; the run waits
// at every point.
constexpr const char* kSwitchCircuit =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Comp]\r\nName=Digital Switch\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=8,-24,PART,SW1\r\n\r\n"
    "[Attr]\r\nONV=8,-24,I/O MODEL,IO_STD\r\n\r\n"
    "[Comp]\r\nName=Digital LED\r\nGrid=30,10\r\n\r\n[Attr]\r\nONV=8,-24,PART,LED1\r\n\r\n"
    "[Wire]\r\nGrids=14,10,30,10\r\n\r\n"
    "[Flag]\r\nText=H\r\nGrid=30,10\r\n\r\n"
    "[Analysis]\r\nAnimateWait=1\r\n\r\n"
    "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nNPts=51\r\n\r\n"
    "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nPlt=1\r\nXExp=T\r\nYExp=D(H)\r\nXRng=1u,0\r\nYRng=Auto\r\n\r\n"
    "[Text Area]\r\nLen=38\r\n.MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n\r\n";

// Goes on at every pause; at the first one from `clickFrom` on it clicks
// the switch first (once), noting the paused time.
class SwitchClicker : public platform::CWnd {
 public:
  void OnTimer(platform::UINT) override {
    const RunControlState& rc = GetRunControl();
    CG2DDraw* plot = AnalysisPlotView();
    if (!rc.pauseWaiting || !plot || plot->curves.empty()) return;
    // The paused point: the digital curve's newest point (it stores only
    // its changes of state).
    const PlotCurve& c = *plot->curves[0];
    if (c.currentSample < 0 || c.newestX == lastTime) return;
    lastTime = c.newestX;
    const double t = c.newestX;
    if (clickedAt < 0 && t >= clickFrom) {
      clickedAt = t;
      const platform::CRect pane = view->PaneRect(3);
      platform::GetBackend()->InjectMouse(*view, platform::MouseAction::Click, platform::MouseButton::Left,
                                          {pane.left + 86, pane.top + 79}, 0, 0);
      platform::PumpPendingMessages();
    }
    platform::GetBackend()->InjectKey(nullptr, platform::VK_SPACE, platform::MOD_CONTROL, false);
  }
  CCirDraw* view = nullptr;
  double clickFrom = 0, clickedAt = -1;
  double lastTime = -1.0;
};

// A click on the switch during the run turns it on: the running simulation
// takes H to 1 one maximum time step (here 20 ns) after the paused point;
// the switch is drawn with its blade on the upper contact; the next run
// starts with the switch on.
TEST_F(SchematicRunDisplay, DigitalSwitchClickedDuringARunDrivesItsNode) {
  Install("");
  InstallSchematicWindow();
  const std::string path = (fs::path(folder_) / "switch.cir").string();
  std::ofstream(path, std::ios::binary) << kSwitchCircuit;
  CMainApp app("\"" + path + "\"");
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();
  auto press = [](int key, unsigned modifiers) {
    PumpPendingMessages();
    platform::GetBackend()->InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  };
  press('1', platform::MOD_ALT);
  ASSERT_TRUE(shown.empty()) << shown[0];
  CG2DDraw* plot = AnalysisPlotView();
  ASSERT_NE(plot, nullptr);
  auto* view = dynamic_cast<CCirDraw*>(GetUiState().analysis.docView);
  ASSERT_NE(view, nullptr);
  // The schematic beside the plot (Windows > Tile Horizontal), where the
  // mouse can reach it.
  GetMainFrame()->ExecuteCommand(57651);
  PumpPendingMessages();
  // The blade's middle: on the lower contact's side while off.
  auto bladePixels = [&] {
    view->UpdateWindow();
    const platform::CRect pane = view->PaneRect(3);
    const PixelImage& image = view->BackingImage();
    const uint32_t background = image.Pixel(pane.left + 60, pane.top + 60) & 0xffffff;
    return std::pair<bool, bool>{(image.Pixel(pane.left + 92, pane.top + 74) & 0xffffff) != background,
                                 (image.Pixel(pane.left + 92, pane.top + 86) & 0xffffff) != background};
  };
  EXPECT_EQ(bladePixels(), (std::pair<bool, bool>{false, true}));

  for (int run = 0; run < 2; ++run) {
    SwitchClicker clicker;
    ASSERT_TRUE(clicker.CreateWindowObj("KvSwitchClicker", "", platform::WS_CHILD, platform::CRect{0, 0, 1, 1},
                                        GetMainFrame(), 4247));
    clicker.view = view;
    clicker.clickFrom = run == 0 ? 400e-9 : 2.0;  // the second run goes by untouched
    clicker.SetTimer(1, 2);
    press(platform::VK_F2, 0);
    clicker.DestroyWindow();
    ASSERT_TRUE(shown.empty()) << shown[0];
    ASSERT_FALSE(plot->curves.empty());
    const PlotCurve& c = *plot->curves[0];
    // The curve keeps its changes of state and the run's end (1 us).
    ASSERT_GE(c.currentSample, 1);
    EXPECT_NEAR(plot->GetSample(c.column[0], c.currentSample), 1e-6, 1e-15) << run;
    if (run == 0) { ASSERT_GE(clicker.clickedAt, 400e-9); }
    const double on = run == 0 ? clicker.clickedAt + 20e-9 : 0;
    bool wentHigh = run == 1;
    for (int i = 0; i <= c.currentSample; ++i)
      wentHigh |= std::fabs(plot->GetSample(c.column[0], i) - on) < 1e-12 && (int(plot->GetSample(c.column[1], i)) & 7) == 3;
    EXPECT_TRUE(wentHigh) << "no change to 1 at " << on;
    for (int i = 0; i <= c.currentSample; ++i) {
      const double t = plot->GetSample(c.column[0], i);
      if (run == 1 && t < 1e-9) continue;
      if (std::fabs(t - on) < 1e-12) continue;
      EXPECT_EQ(int(plot->GetSample(c.column[1], i)) & 7, t > on ? 3 : 0) << run << " t = " << t;
    }
    EXPECT_EQ(bladePixels(), (std::pair<bool, bool>{true, false})) << run;
  }
}

}  // namespace
}  // namespace kv::test
