// Digital parts from the library on a schematic, as a designer uses them
// from a fresh start: the counter found by what it is in Find Component,
// placed, clocked by a stimulus part and by a pulse source, its outputs
// named and plotted; the stimulus part's command typed into its dialog as
// it stands or written as a .define there; the stimulus's syntax page opened
// from the dialog, its examples typed in and run; a drawn macro placed
// twice. On an X server (the
// window_x11 entry) the plot is also read from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/find_component.h"
#include "app/help_viewer.h"
#include "attribute_dialog_driver.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "core/file_paths.h"
#include "drawing_fixture.h"
#include "platform/file_dialog.h"
#include "platform/pixel_image.h"
#include "plot/analysis_window.h"
#include "plot_pixels.h"
#include "schematic/text_sheet.h"

namespace kv::test {
namespace {

bool OnXServer() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::strcmp(platform, "xcb") == 0;
}

// The level character ("0RF1XZ?") of a digital curve's sample value.
char LevelOf(double state) {
  const int s = int(state);
  return (s & 0x1f8) == 0 ? 'Z' : "0RF1XZ?"[s & 7];
}

class DigitalParts : public SchematicDrawing {
 protected:
  void SetUp() override {
    SchematicDrawing::SetUp();
    // An untitled circuit's files go to the data folder an installed
    // program has.
    fs::create_directories(fs::path(folder_) / "data");
  }
  void TearDown() override {
    LeaveAnalysisMode();
    CloseHelpViewer();
    SchematicDrawing::TearDown();
  }
  // Attribute dialogs go to `user`, messages are kept and answered.
  void Drive(std::function<void(CAttributeDlg&)> user) { SetModalRunner(AttributeDialogUser(user, messages, answer)); }
  // Every attribute dialog taken as it comes.
  void AcceptDialogs() {
    Drive([](CAttributeDlg& d) { ClickOn(d.GetDlgItem(IDOK)); });
  }
  // Clicks the attribute list's line of an attribute.
  static void SelectLine(CDialog& d, const std::string& name) {
    CControl* list = d.GetDlgItem(kAttrList);
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemText(i).rfind(name + "\t", 0) == 0) return ClickListItem(list, i);
    ADD_FAILURE() << "no line " << name;
  }
  CPoint Pin(const SchematicItem* part, int pin) {
    CPoint p;
    GetPinPosition(*part, pin, p.x, p.y);
    return p;
  }
  // Text mode (Ctrl+T), a click at the grid point and the name typed into
  // the text's sheet: the node there takes the name.
  void Name(CPoint at, const std::string& name) {
    SetModalRunner([&name](CDialog& d) {
      if (auto* sheet = dynamic_cast<CPropertySheet*>(&d)) TypeInto(sheet->GetPage(0)->GetDlgItem(kTextEdit), name);
      d.ClickButton(IDOK);
      return d.Result();
    });
    Key('T', MOD_CONTROL);
    Click(at);
    Key(VK_ESCAPE);
  }
  // Find Component (Ctrl+Shift+F) with the dialog's options as they come:
  // "counter" found and the entry named `name` taken, then placed at `at`;
  // its attribute dialog goes to `user` (taken as it comes without one).
  void FindAndPlace(const std::string& text, const std::string& name, CPoint at,
                    std::function<void(CAttributeDlg&)> user = nullptr) {
    std::vector<std::string> listed;
    SetModalRunner(DialogUser([&](CDialog& d) {
      TypeInto(d.GetDlgItem(kFindText), text);
      ClickOn(d.GetDlgItem(kFindButton));
      CControl* list = d.GetDlgItem(kFindList);
      for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItemText(i).substr(0, list->GetItemText(i).find('\t')));
      for (int i = 0; i < list->GetCount(); ++i)
        if (listed[size_t(i)] == name) ClickListItem(list, i);
      ClickOn(d.GetDlgItem(IDOK));
    }));
    Key('F', MOD_CONTROL | MOD_SHIFT);
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << text;
    if (user) Drive(user);
    else AcceptDialogs();
    Click(at);
    Key(VK_ESCAPE);
  }
  // Analysis > Transient with the keys: 10 us in steps of 10 ns, the rows
  // d(name) of the names given in plot 1, then F2. The plot view of the run.
  CG2DDraw* RunTransient(const std::vector<std::string>& names) {
    if (!AnalysisLimitsDialog()) {
      Key('A', MOD_ALT);
      Key('T');
    }
    CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
    EXPECT_NE(limits, nullptr) << (messages.empty() ? "" : messages[0]);
    if (!limits) return nullptr;
    TypeInto(limits->GetDlgItem(17131), "10u");
    TypeInto(limits->GetDlgItem(17132), "10n");
    for (size_t r = 0; r < names.size(); ++r) {
      const int row = int(r);
      // A row more: Add below the row before.
      if (r >= AnalysisPlotView()->Analysis().rows[0].size()) {
        ClickOn(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row - 1, 2)));
        ClickOn(limits->GetDlgItem(17112));
      }
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 0)), "1");
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 1)), "T");
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 2)), "d(" + names[r] + ")");
      TypeInto(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(row, 3)), "10e-6,0");
    }
    PressKey(limits, VK_F2);
    EXPECT_TRUE(messages.empty()) << messages[0];
    return AnalysisPlotView();
  }
  // The levels of every curve at the times, a string per curve.
  static std::vector<std::string> Levels(CG2DDraw& view, const std::vector<double>& times) {
    std::vector<std::string> out;
    for (const auto& c : view.curves) {
      std::string seen;
      if (c->runFirst.empty()) {
        out.push_back("(no run)");
        continue;
      }
      for (double t : times) {
        int at = c->runFirst[0];
        for (int i = c->runFirst[0]; i <= c->runLast[0] && view.GetSample(c->column[0], i) <= t; ++i) at = i;
        seen += LevelOf(view.GetSample(c->column[1], at));
      }
      out.push_back(seen);
    }
    return out;
  }
  // The picture of the plot where its digital curves are drawn: the curve's
  // colour on the band's high row at a 1 and on its low row at a 0 (within
  // a pixel). On an X server the picture is read from the screen, where the
  // server may show it a moment later; the points the Limits dialog covers
  // are not read there (most are not covered).
  void ExpectPlotShows(CG2DDraw& view, const std::vector<double>& times, const std::vector<std::string>& levels) {
    view.UpdateWindow();
    PumpPendingMessages();
    DrawContext colours;
    const CPoint origin = view.ClientToScreen({0, 0});
    CRect over{};
    if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog(); limits && limits->IsWindowVisible()) {
      // The dialog opens at the top of the document area: dragged down, off
      // the curves at the top of the plot.
      const CRect r = limits->GetWindowRect(), work = GetWorkArea();
      limits->MoveWindow(CRect{r.left, work.bottom - r.Height(), r.right, work.bottom});
      PumpPendingMessages();
      over = limits->GetWindowRect();
    }
    // The points missed in a picture: "curve k at t".
    auto missed = [&](const PixelImage& shown, bool screen, int* read) {
      std::vector<std::string> out;
      *read = 0;
      for (size_t k = 0; k < view.curves.size() && k < levels.size(); ++k) {
        const PlotCurve& c = *view.curves[k];
        const uint32_t pixel = PixelImage::FromColor(colours.ColorOf(view.CurveColor(c)));
        for (size_t i = 0; i < times.size(); ++i) {
          const int x = PixelX(c, times[i]);
          const int y = levels[k][i] == '1' ? c.levelHigh : c.levelLow;
          if (screen && over.PtInRect({origin.x + x, origin.y + y})) continue;
          ++*read;
          int nearest = 1 << 20;
          for (int row : RowsOfColour(shown, x, y - 3, y + 3, pixel)) nearest = std::min(nearest, std::abs(row - y));
          if (nearest > 1)
            out.push_back("curve " + std::to_string(k) + " at " + std::to_string(times[i]) + " (" + levels[k][i] + ")");
        }
      }
      return out;
    };
    int read = 0;
    EXPECT_EQ(missed(view.BackingImage(), false, &read), std::vector<std::string>{});
    if (!OnXServer()) return;
    const CRect client = view.GetClientRect();
    const CRect area{origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height()};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> onScreen;
    for (;;) {
      PixelImage shot;
      ASSERT_TRUE(Backend().GrabScreenImage(area, shot));
      onScreen = missed(shot, true, &read);
      if (onScreen.empty() || std::chrono::steady_clock::now() > deadline) break;
      Backend().ProcessPendingEvents();
    }
    EXPECT_EQ(onScreen, std::vector<std::string>{});
    EXPECT_GT(read, int(times.size() * levels.size()) / 2);
  }

  std::vector<std::string> messages;
  int answer = IDOK;
};

// Every microsecond plus a quarter, from 0.25 us to 9.25 us.
std::vector<double> ReadTimes() {
  std::vector<double> t;
  for (int m = 0; m < 10; ++m) t.push_back((m + 0.25) * 1e-6);
  return t;
}
// Bit `bit` of a count that is `first` at the first read time and one more
// at each after it, as levels.
std::string CountBit(int first, int bit) {
  std::string s;
  for (int m = 0; m < 10; ++m) s += (((first + m) >> bit) & 1) ? '1' : '0';
  return s;
}

// From a fresh start: two CNT4 found as "counter" and placed, each with a
// pull-up on CLRB; one clocked by a stimulus part whose command is typed
// into its dialog as placed, the other by a pulse source with ground, whose
// model is named and set in the dialog. The outputs named A0..A3 and
// B0..B3, Analysis > Transient, F2 for each counter's four outputs. The
// stimulus rises at 0.5, 1.5 .. us: the count is m at m + 0.25 us; the pulse
// rises at 0, 1 .. us (through the interface's 2 V at 4 ns): m + 1.
TEST_F(DigitalParts, ACounterFoundDrawnAndClockedTwoWays) {
  FindAndPlace("counter", "CNT4", {30, 20});
  FindAndPlace("counter", "CNT4", {30, 40});
  ASSERT_EQ(Items(kItemPart).size(), 2u);
  SchematicItem* first = Items(kItemPart)[0];
  SchematicItem* second = Items(kItemPart)[1];
  EXPECT_EQ(first->def->Name, "CNT4");

  Drive([](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT");
    ClickOn(d.GetDlgItem(IDOK));
  });
  Place("STIM1", {14, 20});  // its output at (20, 20)
  Key(VK_ESCAPE);
  Drive([](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "CLOCK");
    ClickOn(d.GetDlgItem(IDOK));
  });
  Place("Pulse Source", {10, 40});  // + at (10, 40), - at (10, 46)
  AcceptDialogs();
  Place("Ground", {10, 50});
  Place("PULLUP", {24, 26});
  Place("PULLUP", {24, 46});
  Key(VK_ESCAPE);
  // The pulse source's model: 0 to 5 V, rising in 10 ns from 0, falling at
  // 0.5 us, every microsecond.
  Drive([](CAttributeDlg& d) {
    TypeGridCell(d, "VONE", "5");
    TypeGridCell(d, "P1", "0");
    TypeGridCell(d, "P2", "10n");
    TypeGridCell(d, "P3", "500n");
    TypeGridCell(d, "P4", "510n");
    TypeGridCell(d, "P5", "1u");
    ClickOn(d.GetDlgItem(IDOK));
  });
  DoubleClickPart(PartNamed("V1"));
  ASSERT_NE(PartNamed("U1"), nullptr);
  EXPECT_EQ(PartNamed("U1")->AttrText(kAttrCommand), "0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT");

  Wire({Pin(PartNamed("U1"), 0), Pin(first, 0)});
  Wire({Pin(PartNamed("V1"), 0), Pin(second, 0)});
  Wire({Pin(PartNamed("V1"), 1), {10, 50}});
  const SchematicItem* pullups[2] = {PartNamed("U2"), PartNamed("U3")};
  ASSERT_NE(pullups[0], nullptr);
  ASSERT_NE(pullups[1], nullptr);
  for (int k = 0; k < 2; ++k) {
    const CPoint up = Pin(pullups[k], 0), clrb = Pin(k ? second : first, 1);
    Wire({up, {up.x, clrb.y}, clrb});
  }
  Key(VK_ESCAPE);
  for (int bit = 0; bit < 4; ++bit) {
    Name(Pin(first, 2 + bit), "A" + std::to_string(bit));
    Name(Pin(second, 2 + bit), "B" + std::to_string(bit));
  }
  view_->UpdateWindow();
  EXPECT_EQ(PartNamed("U1")->nodes[0], first->nodes[0]);
  EXPECT_EQ(PartNamed("V1")->nodes[0], second->nodes[0]);

  const std::vector<double> times = ReadTimes();
  struct Run { const char* name; int firstCount; };
  for (const Run& run : {Run{"A", 0}, Run{"B", 1}}) {
    SCOPED_TRACE(run.name);
    std::vector<std::string> names, expected;
    for (int bit = 0; bit < 4; ++bit) {
      names.push_back(run.name + std::to_string(bit));
      expected.push_back(CountBit(run.firstCount, bit));
    }
    CG2DDraw* view = RunTransient(names);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->curves.size(), 4u);
    EXPECT_EQ(Levels(*view, times), expected);
    ExpectPlotShows(*view, times, expected);
  }
}

// From a fresh start: a JK flip-flop found as "JK" and placed with the
// zero-delay timing model named in its dialog; its preset, clear, J and K
// each wired to a pull-up placed above or below it, its clock to a stimulus
// part whose command (a 1 MHz clock falling at 1, 2 .. us) is typed into
// its dialog as placed; Q and QB named, Analysis > Transient, F2. J = K = 1:
// Q toggles at each falling edge, from 0, so at m + 0.25 us it has toggled
// m times; QB is its inverse.
TEST_F(DigitalParts, AJkFlipFlopFoundAndClockedByAStimulusToggles) {
  FindAndPlace("JK", "JKFF", {30, 20}, [](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "D0_EFF");
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_EQ(Items(kItemPart).size(), 1u) << (messages.empty() ? "" : messages[0]);
  SchematicItem* jk = Items(kItemPart)[0];
  ASSERT_EQ(jk->def->Name, "JKFF");
  enum { kPreb, kClrb, kClock, kJ, kK, kQ, kQb };

  Drive([](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT");
    ClickOn(d.GetDlgItem(IDOK));
  });
  const CPoint clock = Pin(jk, kClock);
  Place("STIM1", {clock.x - 16, clock.y});  // its output 10 grid points left of the clock pin
  Key(VK_ESCAPE);
  ASSERT_EQ(Items(kItemPart).size(), 2u);
  SchematicItem* stimulus = Items(kItemPart)[1];
  ASSERT_EQ(stimulus->def->Name, "STIM1");
  Wire({Pin(stimulus, 0), clock});

  // The pull-ups: above the preset and J, below the clear and K (a pull-up
  // stands above its pin), each wired to its pin.
  const CPoint preb = Pin(jk, kPreb), clrb = Pin(jk, kClrb), j = Pin(jk, kJ), k = Pin(jk, kK);
  const CPoint ups[4] = {{preb.x, preb.y - 4}, {j.x - 3, j.y - 4}, {clrb.x + 7, clrb.y + 4}, {k.x - 5, k.y + 6}};
  for (const CPoint& up : ups) Place("PULLUP", up);
  Key(VK_ESCAPE);
  ASSERT_EQ(Items(kItemPart).size(), 6u);
  Wire({ups[0], preb});
  Wire({ups[1], {ups[1].x, j.y}, j});
  Wire({ups[2], {clrb.x, ups[2].y}, clrb});
  Wire({ups[3], {k.x - 2, ups[3].y}, {k.x - 2, k.y}});
  Wire({{k.x - 2, k.y}, k});
  Key(VK_ESCAPE);
  Name(Pin(jk, kQ), "Q");
  Name(Pin(jk, kQb), "QB");
  view_->UpdateWindow();
  EXPECT_GT(stimulus->nodes[0], 0);
  EXPECT_EQ(stimulus->nodes[0], jk->nodes[kClock]);
  for (int pin : {kPreb, kClrb, kJ, kK}) {
    bool pulled = false;
    for (SchematicItem* p : Items(kItemPart))
      pulled = pulled || (p->def->Name == "PULLUP" && p->nodes[0] == jk->nodes[size_t(pin)]);
    EXPECT_TRUE(pulled) << "pin " << pin;
  }

  CG2DDraw* view = RunTransient({"Q", "QB"});
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  const std::vector<std::string> expected = {"0101010101", "1010101010"};
  EXPECT_EQ(Levels(*view, ReadTimes()), expected);
  ExpectPlotShows(*view, ReadTimes(), expected);
}

// A macro drawn as its own circuit (toggle.mac: a D flip-flop with D on QB,
// its PREB and CLRB on $D_HI flags, its pins CLK and Q), placed twice
// beside a stimulus part; the clock wired to both calls by the mouse, the
// outputs named Q1 and Q2, Analysis > Transient, F2; then saved, opened
// again and run again. The clock rises at 0.5, 1.5 .. us: at m + 0.25 us
// each call has toggled m times, the second as the first.
TEST_F(DigitalParts, AToggleMacroPlacedTwiceTogglesInEachCall) {
  // The transient's two curve rows, which the Limits dialog fills in.
  const std::string kTwoTransientRows =
      "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nAliasID=1\r\nPlt=1\r\nXExp=T\r\nYExp=V(1)\r\n\r\n"
      "[WaveForm]\r\nAnalysis=TRANSIENT\r\nOptions=LINEARX,LINEARY\r\nAliasID=2\r\nPlt=1\r\nXExp=T\r\nYExp=V(2)\r\n\r\n";
  std::ofstream(fs::path(folder_) / "toggle.mac", std::ios::binary)
      << "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
         "[Comp]\r\nName=DFF\r\nGrid=10,10\r\n\r\n[Attr]\r\nONV=48,-16,PART,U1\r\n\r\n"
         "[Attr]\r\nONV=48,-16,TIMING MODEL,D0_EFF\r\n\r\n[Attr]\r\nONV=48,-16,I/O MODEL,IO_STD\r\n\r\n"
         "[Attr]\r\nONV=48,-16,POWER NODE,$G_DPWR\r\n\r\n[Attr]\r\nONV=48,-16,GROUND NODE,$G_DGND\r\n\r\n"
         "[Flag]\r\nText=$D_HI\r\nGrid=13,8\r\n\r\n[Flag]\r\nText=$D_HI\r\nGrid=13,16\r\n\r\n"
         "[Flag]\r\nText=CLK\r\nGrid=10,12\r\n\r\n[Flag]\r\nText=QB\r\nGrid=10,10\r\n\r\n"
         "[Flag]\r\nText=Q\r\nGrid=16,10\r\n\r\n[Flag]\r\nText=QB\r\nGrid=16,14\r\n\r\n";
  const std::string definition =
      "[CompDef]\r\nName=TOGGLE\r\nDefinition=Macro\r\nShape=Resistor\r\nMask=4096\r\n"
      "Label Offset=16,-16,16,-16\r\nPinCnt=2\r\nPin=\"CLK\",d,0,0\r\nPin=\"Q\",d,6,0\r\n\r\n";
  ASSERT_TRUE(OpenCircuit({{"STIM1", 14, 20,
                            {{"PART", "S1"}, {"FORMAT", "1"}, {"I/O MODEL", "IO_STD"},
                             {"COMMAND", "0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT"}}},
                           {"TOGGLE", 30, 20, {{"PART", "X1"}, {"FILE", "toggle"}}},
                           {"TOGGLE", 30, 30, {{"PART", "X2"}, {"FILE", "toggle"}}}},
                          kTwoTransientRows, definition));
  SchematicItem* calls[2] = {PartNamed("X1"), PartNamed("X2")};
  ASSERT_NE(calls[0], nullptr);
  ASSERT_NE(calls[1], nullptr);
  Wire({Pin(PartNamed("S1"), 0), Pin(calls[0], 0)});
  Wire({Pin(calls[0], 0), Pin(calls[1], 0)});
  Key(VK_ESCAPE);
  EXPECT_EQ(calls[0]->nodes[0], calls[1]->nodes[0]);
  Name(Pin(calls[0], 1), "Q1");
  Name(Pin(calls[1], 1), "Q2");
  AcceptDialogs();  // a message of the run is kept
  CG2DDraw* view = RunTransient({"Q1", "Q2"});
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  const std::string toggled = CountBit(0, 0);
  EXPECT_EQ(Levels(*view, ReadTimes()), (std::vector<std::string>{toggled, toggled}));
  ExpectPlotShows(*view, ReadTimes(), {toggled, toggled});

  // Saved (Ctrl+S), closed, opened again by File > Open and run again
  // (Analysis > Transient, F2): both calls toggle as before.
  const std::string path = (fs::path(folder_) / "parts1.cir").string();
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  frame_->Activate();
  Key('S', MOD_CONTROL);
  frame_->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  ASSERT_EQ(FindOpenDocument(path.c_str()), nullptr);
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (!dynamic_cast<CFileDialog*>(&d)) return;
    TypeInto(d.GetDlgItem(kFileDialogName), path);
    PressKey(d.GetDlgItem(kFileDialogName), VK_RETURN);
  }));
  Key('O', MOD_CONTROL);
  ASSERT_NE(FindOpenDocument(path.c_str()), nullptr);
  Key('A', MOD_ALT);
  Key('T');
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr) << (messages.empty() ? "" : messages[0]);
  PressKey(limits, VK_F2);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  ASSERT_EQ(view->curves.size(), 2u);
  EXPECT_EQ(Levels(*view, ReadTimes()), (std::vector<std::string>{toggled, toggled}));
  ExpectPlotShows(*view, ReadTimes(), {toggled, toggled});
}

// Every half microsecond from 0.25 us to 9.75 us.
std::vector<double> HalfMicroseconds() {
  std::vector<double> t;
  for (int k = 0; k < 20; ++k) t.push_back((0.5 * k + 0.25) * 1e-6);
  return t;
}
// The levels at those times of a signal that is 1 where `high` says.
std::string LevelsWhere(const std::function<bool(double)>& high) {
  std::string s;
  for (double t : HalfMicroseconds()) s += high(t * 1e6) ? '1' : '0';
  return s;
}

// Stimulus parts as placed: one accepted as it comes (its empty command
// runs and drives nothing), one whose command is written as a .define in
// the text below the dialog's list, and one whose COMMAND names that
// .define. The .define goes into the circuit's text; the two clocks run.
TEST_F(DigitalParts, AStimulusRunsAsPlacedAndFromTheDefineItsDialogWrites) {
  const std::string clock = "0NS 0 REPEAT FOREVER +1US 1 +1US 0 ENDREPEAT";
  std::string commandAsPlaced, shownBelow;
  Drive([&](CAttributeDlg& d) {
    commandAsPlaced = d.GetDlgItem(kAttrValueCombo)->GetWindowText();
    ClickOn(d.GetDlgItem(IDOK));
  });
  Place("STIM1", {14, 10});
  Drive([&](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrTextEdit), ".define CLOCK " + clock);
    ClickOn(d.GetDlgItem(IDOK));
  });
  Place("STIM1", {14, 20});
  Drive([&](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "clock");
    shownBelow = d.GetDlgItemText(kAttrTextEdit);
    ClickOn(d.GetDlgItem(IDOK));
  });
  Place("STIM1", {14, 30});
  Key(VK_ESCAPE);
  EXPECT_EQ(commandAsPlaced, "");
  EXPECT_EQ(shownBelow, ".define CLOCK " + clock + "\r\n");
  ASSERT_NE(PartNamed("U3"), nullptr);
  EXPECT_EQ(PartNamed("U1")->AttrText(kAttrCommand), "");
  EXPECT_EQ(PartNamed("U2")->AttrText(kAttrCommand), "CLOCK");
  EXPECT_EQ(PartNamed("U3")->AttrText(kAttrCommand), "CLOCK");
  view_->StoreTextArea();
  EXPECT_NE(view_->doc.textArea.find(".define CLOCK " + clock), std::string::npos) << view_->doc.textArea;
  Name(Pin(PartNamed("U1"), 0), "S1");
  Name(Pin(PartNamed("U2"), 0), "S2");
  Name(Pin(PartNamed("U3"), 0), "S3");
  CG2DDraw* view = RunTransient({"S2", "S3"});
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  const std::string expected = LevelsWhere([](double us) { return int(us) % 2 == 1; });
  EXPECT_EQ(Levels(*view, HalfMicroseconds()), (std::vector<std::string>{expected, expected}));
  ExpectPlotShows(*view, HalfMicroseconds(), {expected, expected});
}

// The stimulus's syntax page, opened by the dialog's Syntax button, shows
// the statements and examples; each example typed into COMMAND as the page
// shows it runs as the page says: the clock of 1 MHz twice (REPEAT and
// GOTO), the four pulses, and the count on the least significant pin of a
// STIM4 given FORMAT 4.
TEST_F(DigitalParts, TheSyntaxPagesExamplesRunAsTyped) {
  std::string page;
  Drive([&](CAttributeDlg& d) {
    ClickOn(d.GetDlgItem(kAttrSyntax));
    if (CHelpViewerDlg* viewer = TheHelpViewer()) page = viewer->GetDlgItemText(kHelpPageText);
    page.erase(std::remove(page.begin(), page.end(), '\r'), page.end());
    ClickOn(d.GetDlgItem(IDOK));
  });
  Place("STIM1", {14, 10});
  Key(VK_ESCAPE);
  ASSERT_EQ(page.rfind("Digital stimulus\n", 0), 0u) << page;
  for (const char* statement : {"time value", "LABEL=name", "time GOTO name n TIMES", "UNTIL GT", "INCR BY",
                                "REPEAT n TIMES ... ENDREPEAT", "REPEAT FOREVER"})
    EXPECT_NE(page.find(statement), std::string::npos) << statement;
  std::vector<std::string> examples;
  for (size_t at = 0; (at = page.find("\n0NS ", at)) != std::string::npos; ++at)
    examples.push_back(page.substr(at + 1, page.find('\n', at + 1) - at - 1));
  ASSERT_EQ(examples.size(), 4u) << page;

  // Each example into a part of its own: three STIM1, then a STIM4.
  for (size_t k = 0; k < examples.size(); ++k) {
    const bool count = k == 3;
    Drive([&](CAttributeDlg& d) {
      if (count) {
        SelectLine(d, "FORMAT");
        TypeInto(d.GetDlgItem(kAttrValueCombo), "4");
        SelectLine(d, "COMMAND");
      }
      TypeInto(d.GetDlgItem(kAttrValueCombo), examples[k]);
      ClickOn(d.GetDlgItem(IDOK));
    });
    Place(count ? "STIM4" : "STIM1", {14, 20 + 10 * int(k)});
    Key(VK_ESCAPE);
  }
  std::vector<std::string> names;
  for (int k = 0; k < 4; ++k) {
    SchematicItem* part = PartNamed("U" + std::to_string(k + 2));
    ASSERT_NE(part, nullptr) << k;
    EXPECT_EQ(part->AttrText(kAttrCommand), examples[size_t(k)]);
    names.push_back("E" + std::to_string(k + 1));
    Name(Pin(part, k == 3 ? 3 : 0), names.back());
  }
  EXPECT_EQ(PartNamed("U5")->AttrText(kAttrFormat), "4");
  CG2DDraw* view = RunTransient(names);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 4u);
  const std::string clock = LevelsWhere([](double us) { return us - int(us) >= 0.5; });
  const std::vector<std::string> expected = {
      clock, clock, LevelsWhere([](double us) { return us < 4 && us - int(us) >= 0.5; }),
      LevelsWhere([](double us) { return int(us) % 2 == 1; })};
  EXPECT_EQ(Levels(*view, HalfMicroseconds()), expected);
  ExpectPlotShows(*view, HalfMicroseconds(), expected);
}

}  // namespace
}  // namespace kv::test
