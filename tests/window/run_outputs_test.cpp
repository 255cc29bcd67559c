// What a run leaves on the screen beside its plot, driven from the keys and
// the mouse: the reports a run's results are written into (Monte Carlo >
// Statistics, the State Variables editor's Print) go when the analysis is
// left; the progress meter the "Analysis Progress Bar" preference asks for
// shows over the status bar how far a transient, AC or DC run has come, at
// a breakpoint that holds the run still at a known share of its sweep; the
// colour cells of a sheet name their colour on its prompt line. On an X
// server (the window_x11 entries, with and without a window manager) the
// pixels are read back from the server; offscreen from the windows' own
// rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/preferences.h"
#include "platform/dc.h"
#include "plot/histogram_window.h"
#include "plot/state_variables_dialog.h"
#include "real_display.h"
#include "ui/draw_context.h"
#include "ui/status_bar2.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

// The RC step of 1k and 1u from 0 V, its resistor toleranced for Monte Carlo.
constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT RMOD 1k\nC1 OUT 0 1u\n"
    ".MODEL RMOD RES(R=1 LOT=10%)\n.tran 50u 6m 0 50u\n.plot tran v(out)\n.end\n";

bool Ink(uint32_t p) {
  const int light = int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
  return light < 3 * 128;
}

// Whether `shot` shows `text` as dark ink in `font` somewhere: the text
// drawn here in that font, its ink matched against the shot's at every
// place (nine in ten of its ink pixels inked there, and little more ink
// around them).
bool ShowsText(const PixelImage& shot, const LogFont& font, const std::string& text) {
  PixelImage drawn(400, 60);
  CDC dc;
  dc.AttachImage(drawn);
  dc.FillSolidRect(CRect{0, 0, 400, 60}, RGB(255, 255, 255));
  CFont f(font);
  dc.SelectObject(&f);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.TextOut(10, 10, text);
  dc.Detach();
  std::vector<CPoint> ink;
  CRect box{400, 60, 0, 0};
  for (int y = 0; y < drawn.Height(); ++y)
    for (int x = 0; x < drawn.Width(); ++x)
      if (Ink(drawn.Pixel(x, y))) {
        ink.push_back({x, y});
        box = CRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
      }
  if (ink.empty()) return false;
  for (CPoint& p : ink) p = CPoint{p.x - box.left, p.y - box.top};
  for (int oy = 0; oy + box.Height() <= shot.Height(); ++oy)
    for (int ox = 0; ox + box.Width() <= shot.Width(); ++ox) {
      size_t hit = 0;
      for (const CPoint& p : ink) hit += Ink(shot.Pixel(ox + p.x, oy + p.y));
      if (hit * 10 < ink.size() * 9) continue;
      size_t inked = 0;
      for (int y = 0; y < box.Height(); ++y)
        for (int x = 0; x < box.Width(); ++x) inked += Ink(shot.Pixel(ox + x, oy + y));
      if (inked * 10 <= ink.size() * 12) return true;
    }
  return false;
}

// The font the toolkit draws a window's text in: its own, else the one it
// takes from the windows it lies in, else the program's font for windows
// (the dialogs' usual one, 12 pixels high).
LogFont ShownFont(CWnd& w) {
  for (CWnd* p = &w; p; p = p->GetParent())
    if (const LogFont* f = p->GetFont()) return *f;
  LogFont shown;
  shown.faceName = "MS Sans Serif";
  shown.height = -12;
  return shown;
}

// A pane of the status bar: its id and where it lies in the bar.
struct Pane {
  UINT id;
  CRect rect;
  bool operator==(const Pane&) const = default;
};
void PrintTo(const Pane& p, std::ostream* os) {
  *os << p.id << " at ";
  PrintTo(p.rect, os);
}
std::vector<Pane> Panes(CStatusBar& bar) {
  std::vector<Pane> panes;
  for (int i = 0; i < bar.PaneCount(); ++i) panes.push_back({bar.GetItemID(i), bar.GetItemRect(i)});
  return panes;
}

// A pane of the bar (in a shot of the bar) holds text: ink inside its
// sunken frame. The letters a pane shows (a time) may change as it is read.
bool ShowsInkInPane(const PixelImage& shot, CStatusBar& bar, UINT pane) {
  const CRect r = bar.GetItemRect(bar.CommandToIndex(pane));
  int ink = 0;
  for (int y = std::max(r.top + 3, 0); y < std::min(r.bottom - 3, shot.Height()); ++y)
    for (int x = std::max(r.left + 3, 0); x < std::min(r.right - 3, shot.Width()); ++x) ink += Ink(shot.Pixel(x, y));
  return ink > 20;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Two million points of 1 us: the run goes on until it is stopped.
constexpr char kLongRunDeck[] = "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 2 0 1u UIC\n.plot tran v(out)\n.end\n";

class RunOutputs : public DialogSteps {
 protected:
  void TearDown() override {
    DialogSteps::TearDown();
    GetPreferences() = Preferences{};
  }
  // What shows over `w`: on an X server read back from the server until
  // `good` holds for it (within the bound of ScreenUntil), elsewhere the
  // window's own rendering.
  PixelImage Shown(CWnd& w, const std::function<bool(const PixelImage&)>& good, const std::string& name) {
    if (!OnRealDisplay()) {
      PixelImage image;
      EXPECT_TRUE(Backend().GrabWindowImage(w, image)) << name;
      return image;
    }
    return ScreenUntil([&] { return ServerClientRect(w); }, [&](const PixelImage& s, const CRect&) { return good(s); },
                       name);
  }
  // The entries of the Windows menu as the user opens it (Alt+W), then Esc.
  std::vector<std::string> WindowList() {
    Press('W', MOD_ALT);
    std::vector<std::string> listed;
    if (CMenu* windows = MenuBarPopup("&Windows"))
      for (int i = 0; i < windows->GetMenuItemCount(); ++i) {
        const UINT id = UINT(windows->GetMenuItemID(i));
        if (id >= kCmdWindowFirst && id < kCmdWindowFirst + 10)
          listed.push_back(windows->GetMenuString(UINT(i), MF_BYPOSITION));
      }
    Press(VK_ESCAPE);
    Press(VK_ESCAPE);
    return listed;
  }
  CMenu* MenuBarPopup(const std::string& name) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == name) return bar->GetSubMenu(i);
    return nullptr;
  }
  static bool Lists(const std::vector<std::string>& list, const std::string& ending) {
    for (const std::string& entry : list)
      if (entry.size() >= ending.size() && entry.compare(entry.size() - ending.size(), ending.size(), ending) == 0)
        return true;
    return false;
  }
  // Ctrl+F6 until the window in front is `frame` (at most once round them all).
  bool BringToFront(CMDIChildWnd* frame) {
    for (int i = 0; i < 8 && GetMainFrame()->MDIGetActive() != frame; ++i) Press(VK_F6, MOD_CONTROL);
    return GetMainFrame()->MDIGetActive() == frame;
  }
  // Options > Preferences (Ctrl+Shift+P): "Analysis Progress Bar" clicked on
  // its first page, and the status bar's time on its Font page when `clock`,
  // OK.
  void SwitchProgressBarOn(bool clock) {
    steps.push_back([clock](CDialog& d) {
      ClickOn(ShowSheetPage(d, 0)->GetDlgItem(19728));
      if (clock) ClickOn(ShowSheetPage(d, 3)->GetDlgItem(18418));
      ClickOn(d.GetDlgItem(IDOK));
    });
    Press('P', MOD_CONTROL | MOD_SHIFT);
  }
  // Ctrl+F4 on the circuit's window; its save question (the analysis wrote
  // its limits into the text) answered No.
  void CloseCircuit() {
    const ModalRunner previous = SetModalRunner([](CDialog& d) {
      d.EndDialog(IDNO);
      return int(IDNO);
    });
    Press(VK_F4, MOD_CONTROL);
    SetModalRunner(previous);
  }
  // A click on the plot's Scale mode button in its window's tool bar.
  static void ClickScaleMode(CG2DDraw& view) {
    CToolBar* tools = view.frame->toolBar.get();
    const int scale = tools ? tools->CommandToIndex(kModeScale) : -1;
    ASSERT_GE(scale, 0);
    const CRect r = tools->GetItemRect(scale);
    Input().InjectMouse(*tools, MouseAction::Click, MouseButton::Left, CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 0, 0);
  }
  // The analysis's menu (Alt and its letter), its last item "Animate
  // Options...": Wait for Time Delay of `seconds`, OK.
  void AnimateWithDelay(CG2DDraw& view, char menu, const std::string& seconds) {
    steps.push_back([seconds](CDialog& d) {
      ClickOn(d.GetDlgItem(17363));
      TypeInto(d.GetDlgItem(10), seconds);
      ClickOn(d.GetDlgItem(IDOK));
    });
    view.SetFocus();
    Press(UINT(menu), MOD_ALT);
    Press(VK_UP);
    Press(VK_RETURN);
  }
  // Alt+F9: the Breakpoints dialog takes one condition, OK.
  void BreakAt(const std::string& condition) {
    steps.push_back([condition](CDialog& d) {
      TypeInto(d.GetDlgItem(1087), condition);
      ClickOn(d.GetDlgItem(IDOK));
    });
    Press(VK_F9, MOD_ALT);
  }
};

// A report of the runs, shown beside the plot, goes when the analysis is
// left: by F3 with the report in front, or by Ctrl+F4 on the plot window.
// The Monte Carlo statistics of ten runs (Monte Carlo > Statistics of a
// histogram of the rise time) and the State Variables editor's listing
// (F12, Print); the window list and the screen afterwards show the circuit
// alone.
TEST_F(RunOutputs, ReportsOfTheRunsCloseWithTheAnalysis) {
  enum Report { kStatistics, kStateVariables };
  enum Leave { kF3, kCloseThePlot };
  struct Case {
    Report report;
    Leave leave;
    const char* name;
    const char* ending;  // the report's file extension
  };
  const Case cases[] = {
      {kStatistics, kF3, "mc1.ckt", "TMC"},
      {kStatistics, kCloseThePlot, "mc2.ckt", "TMC"},
      {kStateVariables, kF3, "sv1.ckt", "SVV"},
      {kStateVariables, kCloseThePlot, "sv2.ckt", "SVV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTxtDraw* doc = OpenDeck(c.name, kRcDeck);
    ASSERT_NE(doc, nullptr);
    CG2DDraw* view = Enter(0);
    ASSERT_NE(view, nullptr);
    if (c.report == kStatistics) {
      // Monte Carlo > Options: on, ten runs.
      steps.push_back([](CDialog& d) {
        ClickOn(d.GetDlgItem(17153));
        TypeInto(d.GetDlgItem(17146), "10");
        ClickOn(d.GetDlgItem(IDOK));
      });
      view->SetFocus();
      Press('M', MOD_ALT);
      Press('O');
    }
    Run();
    ASSERT_TRUE(messages.empty()) << messages[0];
    if (c.report == kStatistics) {
      ASSERT_EQ(view->runCount, 10);
      // Windows > Monte Carlo Windows > Add Histogram... of the rise time;
      // in it Monte Carlo > Statistics.
      steps.push_back([](CDialog& d) {
        TypeInto(static_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItem(20556), "Rise_Time(V(OUT),1,1,0.1,0.9)");
        ClickOn(d.GetDlgItem(IDOK));
      });
      view->SetFocus();
      Press('W', MOD_ALT);
      Press('M');
      Press('A');
      ASSERT_EQ(HistogramWindows().size(), 1u);
      HistogramWindows()[0]->View()->SetFocus();
      Press('M', MOD_ALT);
      Press('S');
    } else {
      Press(VK_F12);
      CStateVariablesDlg* editor = StateVariablesEditor();
      ASSERT_NE(editor, nullptr);
      ClickOn(editor->GetDlgItem(5405));  // Print
      ClickOn(editor->GetDlgItem(23));    // Close
    }
    ASSERT_TRUE(steps.empty());
    ASSERT_TRUE(messages.empty()) << messages[0];
    CTxtDraw* report = dynamic_cast<CTxtDraw*>(GetActiveDocumentView());
    ASSERT_NE(report, nullptr);
    ASSERT_NE(report, doc);
    ASSERT_TRUE(Lists(WindowList(), std::string(".") + c.ending));
    if (OnRealDisplay()) {
      // The Analysis Limits dialog floats over part of it.
      EXPECT_TRUE(ShowsItsPicture(&report->textEditor, 50, {AnalysisLimitsDialog()}));
    }

    if (c.leave == kF3) {
      Press(VK_F3);
    } else {
      ASSERT_TRUE(BringToFront(view->frame));
      Press(VK_F4, MOD_CONTROL);
    }
    PumpPendingMessages();
    EXPECT_EQ(AnalysisPlotView(), nullptr);
    EXPECT_EQ(GetUiState().analysis.currentAnalysis, -1);
    // Nothing of the runs is left: the window list names the circuit
    // alone, and the screen shows its text.
    const std::vector<std::string> listed = WindowList();
    std::string names;
    for (const std::string& entry : listed) names += " \"" + entry + "\"";
    ASSERT_EQ(listed.size(), 1u) << names;
    EXPECT_TRUE(Lists(listed, c.name)) << names;
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      EXPECT_EQ(v->GetTitle().find(std::string(".") + c.ending), std::string::npos) << v->GetTitle();
    if (OnRealDisplay()) {
      EXPECT_TRUE(ShowsItsPicture(&doc->textEditor, 50));
    }
    // The circuit goes too, before the next one.
    ASSERT_EQ(GetMainFrame()->MDIGetActive(), doc->frame);
    CloseCircuit();
    ASSERT_EQ(GetDocWindowList().head, nullptr);
  }
}

// An animated run (Animate Options: Wait for Time Delay, 1 ms) stops a
// moment at every point while it goes on. At the first such pause past 30 %
// of the sweep the meter lies over the main pane of the status bar (on the
// screen nothing of the pane is drawn over it), filled to the share of the
// point the run stands at; the pane before it says that percentage, the
// mode pane "Wait", the clock (switched on in Preferences) the time. Run
// again (F2), the meter starts empty: at a point before 30 % it is filled
// to that point's share, not to where the run before ended. Once a run is
// stopped the meter is gone and the panes lie as before the run, the mode
// pane naming the view's mode. Each row: the deck, the analysis (Alt+1, 2,
// 3) and its menu's letter, and the ends of the sweep (the curve's X).
TEST_F(RunOutputs, ProgressMeterShowsHowFarTheRunHasCome) {
  struct Case {
    const char* name;
    const char* deck;
    int analysis;
    char menu;
    double from, to;
  };
  const Case cases[] = {
      {"tran.ckt", "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 5u 1m 0 5u UIC\n.plot tran v(out)\n.end\n", 0,
       'T', 0.0, 1e-3},
      {"ac.ckt", "rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac lin 101 1 1001\n.plot ac vdb(out)\n.end\n", 1, 'A',
       1.0, 1001.0},
      {"dc.ckt", "divider\nV1 in 0 DC 0\nR1 in out 1k\nR2 out 0 1k\n.dc V1 0 10 0.25\n.plot dc v(out)\n.end\n", 2, 'D',
       0.0, 10.0},
  };
  SwitchProgressBarOn(true);
  ASSERT_TRUE(steps.empty());
  ASSERT_EQ(GetPreferences().analysisProgressBar, 1);
  ASSERT_EQ(GetPreferences().statusBarShowTime, 1);
  CMainFrame* main = GetMainFrame();
  CStatusBar2& bar = main->statusBar;
  auto paneText = [&](UINT pane) { return bar.GetPaneText(bar.CommandToIndex(pane)); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTxtDraw* doc = OpenDeck(c.name, c.deck);
    ASSERT_NE(doc, nullptr);
    CG2DDraw* view = Enter(c.analysis);
    ASSERT_NE(view, nullptr);
    AnimateWithDelay(*view, c.menu, "0.001");
    ASSERT_TRUE(steps.empty());
    const std::vector<Pane> before = Panes(bar);
    uint32_t fill = 0;  // the colour of the meter's filled part, learnt in the first run
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "first run" : "second run");
      // The first run is looked at past 30 %, the second before it.
      const double atLeast = run == 0 ? 0.3 : 0.0;
      bool paused = false, meterShown = false, meterAsDrawn = false;
      std::string percentText, modeText, clockText;
      CRect meterRect, paneRect;
      double at = -1, filled = -1;
      bool percentShown = false, waitShown = false, clockShown = false;
      Later watcher;
      ASSERT_TRUE(watcher.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 4246));
      watcher.action = [&] {
        const double share = view->curves.empty() || view->curves[0]->currentSample < 0
                                 ? -1.0
                                 : (view->curves[0]->newestX - c.from) / (c.to - c.from);
        if (!GetRunControl().pauseWaiting || share < atLeast || (run == 1 && share >= 0.3)) {
          watcher.SetTimer(1, 5);
          return;
        }
        paused = true;
        at = share;
        CProgressMeter& meter = main->progress;
        meterShown = meter.IsWindow() && meter.IsWindowVisible();
        percentText = paneText(kPaneProgress);
        modeText = paneText(kPaneMode);
        clockText = paneText(kPaneClock);
        if (meterShown) {
          const CPoint mAt = ServerClientOrigin(meter), barAt = ServerClientOrigin(bar);
          const CRect m = meter.GetClientRect();
          meterRect = CRect{mAt.x - barAt.x, mAt.y - barAt.y, mAt.x - barAt.x + m.Width(), mAt.y - barAt.y + m.Height()};
          paneRect = bar.GetItemRect(bar.CommandToIndex(kPaneMain));
          const CRect inBar = meterRect;
          // How far the meter is filled: in each row, the last pixel of the
          // colour its filled part has (the first run learns it where the
          // filled part starts); the farthest of the rows.
          auto filledShare = [&](const PixelImage& s) {
            if (!s.Contains(inBar.right - 1, inBar.bottom - 1) || inBar.Width() < 20) return -1.0;
            int farthest = 0;
            for (int y = inBar.top + 2; y < inBar.bottom - 2; ++y) {
              if (run == 0) fill = s.Pixel(inBar.left + inBar.Width() / 40 + 2, y) & 0xffffff;
              for (int x = inBar.left; x < inBar.right; ++x)
                if ((s.Pixel(x, y) & 0xffffff) == fill) farthest = std::max(farthest, x + 1 - inBar.left);
            }
            return double(farthest) / inBar.Width();
          };
          const LogFont font = ShownFont(bar);
          const std::string percent = std::to_string(int(at * 100 + 1e-9)) + "%";
          auto showsTime = [&](const PixelImage& s) { return ShowsInkInPane(s, bar, kPaneClock); };
          const PixelImage shot = Shown(
              bar,
              [&](const PixelImage& s) {
                return std::abs(filledShare(s) - at) < 0.04 && (run == 1 || ShowsText(s, font, percent)) &&
                       ShowsText(s, font, "Wait") && showsTime(s);
              },
              std::string("meter-") + c.name + std::to_string(run));
          filled = filledShare(shot);
          percentShown = ShowsText(shot, font, percent);
          waitShown = ShowsText(shot, font, "Wait");
          clockShown = showsTime(shot);
          // Nothing lies over the meter on the screen.
          meterAsDrawn = !OnRealDisplay() || ShowsAsDrawn(&meter);
        }
        main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
      };
      watcher.SetTimer(1, 5);
      Run();
      watcher.DestroyWindow();
      EXPECT_TRUE(messages.empty()) << messages[0];
      ASSERT_TRUE(paused);
      ASSERT_TRUE(meterShown);
      EXPECT_EQ(meterRect, paneRect);
      EXPECT_TRUE(meterAsDrawn);
      EXPECT_NEAR(filled, at, 0.04);
      // Beside it the percentage (none below 1 %), the mode and the time.
      EXPECT_NEAR(std::atof(percentText.c_str()), at * 100, 1.0) << percentText;
      if (run == 0) {
        EXPECT_EQ(percentText.back(), '%');
        EXPECT_TRUE(percentShown);
      } else {
        EXPECT_LT(at, 0.3);
      }
      EXPECT_EQ(modeText, "Wait");
      EXPECT_TRUE(waitShown);
      EXPECT_FALSE(Trimmed(clockText).empty());
      EXPECT_TRUE(clockShown) << clockText;

      // Stopped: the meter has gone, and its pane with it; the panes lie as
      // they did, the mode pane names the view's mode, the clock the time.
      EXPECT_FALSE(GetRunControl().runActive);
      EXPECT_FALSE(main->progress.IsWindow());
      EXPECT_LT(bar.CommandToIndex(kPaneProgress), 0);
      EXPECT_EQ(Panes(bar), before);
      EXPECT_EQ(paneText(kPaneMode), "Scale");
      EXPECT_FALSE(Trimmed(paneText(kPaneClock)).empty());
      const LogFont font = ShownFont(bar);
      auto meterless = [&](const PixelImage& s) {
        for (int y = 0; y < s.Height(); ++y)
          for (int x = 0; x < s.Width(); ++x)
            if ((s.Pixel(x, y) & 0xffffff) == fill) return false;
        return ShowsText(s, font, "Scale") && ShowsInkInPane(s, bar, kPaneClock);
      };
      EXPECT_TRUE(meterless(Shown(bar, meterless, std::string("after-") + c.name + std::to_string(run))));
    }

    Press(VK_F3);
    ASSERT_EQ(AnalysisPlotView(), nullptr);
    CloseCircuit();
    ASSERT_EQ(GetDocWindowList().head, nullptr);
  }
}

// A pause that waits for the user (a breakpoint, 30 % into the run) says
// how to go on: "Hit Ctrl+SPACE to continue." in the main pane and in
// sight on the screen (the meter steps aside for it, the percentage beside
// it stays), the mode pane naming what the plot does meanwhile (Select),
// not "Wait"; a status bar hidden before the run (Options > Status Bar) is
// shown for it. Ctrl+Space: while the run goes on the mode pane says
// "Wait" again and the meter is back over the main pane. Each row: the
// meter on (Preferences), the status bar hidden first.
TEST_F(RunOutputs, APauseForTheUserSaysHowToGoOn) {
  struct Case {
    bool meter;
    bool barHidden;
    const char* name;
  };
  const Case cases[] = {{true, false, "meter.ckt"}, {false, true, "hidden.ckt"}};
  CMainFrame* main = GetMainFrame();
  CStatusBar2& bar = main->statusBar;
  auto paneText = [&](UINT pane) { return bar.GetPaneText(bar.CommandToIndex(pane)); };
  const std::string prompt = "Hit Ctrl+SPACE to continue.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.meter) SwitchProgressBarOn(false);
    ASSERT_TRUE(steps.empty());
    ASSERT_EQ(GetPreferences().analysisProgressBar, c.meter ? 1 : 0);
    ASSERT_NE(OpenDeck(c.name, kLongRunDeck), nullptr);
    CG2DDraw* view = Enter(0);
    ASSERT_NE(view, nullptr);
    BreakAt("T > 0.6 AND T < 0.600001");
    ASSERT_TRUE(steps.empty());
    if (c.barHidden) {
      view->SetFocus();
      Press('O', MOD_ALT);
      Press('S');
      ASSERT_FALSE(main->StatusShown());
    }
    int stage = 0, pausedAt = -1, looks = 0;
    bool barShown = false, promptShown = false, meterAtPause = true, meterGoingOn = false;
    std::string mainText, modeAtPause, percentAtPause, modeGoingOn;
    Later watcher;
    ASSERT_TRUE(watcher.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 4249));
    watcher.action = [&] {
      const RunControlState& rc = GetRunControl();
      const int sample = view->curves.empty() ? -1 : view->curves[0]->currentSample;
      // A plot resized at the pause (the status bar shown for it) is drawn
      // whole first, saying meanwhile how far that has come.
      const bool drawing = paneText(kPaneMain).rfind("Plotting data points", 0) == 0;
      if (stage == 0 && rc.pauseWaiting && drawing && ++looks < 2000) {
        watcher.SetTimer(1, 5);
        return;
      }
      if (stage == 0 && rc.pauseWaiting) {
        barShown = main->StatusShown();
        mainText = paneText(kPaneMain);
        modeAtPause = paneText(kPaneMode);
        percentAtPause = paneText(kPaneProgress);
        meterAtPause = main->progress.IsWindow() && main->progress.IsWindowVisible();
        const LogFont font = ShownFont(bar);
        auto shows = [&](const PixelImage& s) { return ShowsText(s, font, prompt) && ShowsText(s, font, "Select"); };
        promptShown = shows(Shown(bar, shows, std::string("pause-") + c.name));
        pausedAt = sample;
        stage = 1;
        Input().InjectKey(nullptr, VK_SPACE, MOD_CONTROL, false);
      } else if (stage == 1 && rc.pauseWaiting) {
        Input().InjectKey(nullptr, VK_SPACE, MOD_CONTROL, false);  // a later point of the breakpoint's stretch
      } else if (stage == 1 && rc.runActive && sample > pausedAt + 20) {
        modeGoingOn = paneText(kPaneMode);
        meterGoingOn = main->progress.IsWindow() && main->progress.IsWindowVisible();
        stage = 2;
        main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        return;
      }
      if (stage < 2) watcher.SetTimer(1, 5);
    };
    watcher.SetTimer(1, 5);
    Run();
    watcher.DestroyWindow();
    EXPECT_TRUE(messages.empty()) << messages[0];
    ASSERT_EQ(stage, 2);
    EXPECT_TRUE(barShown);
    EXPECT_EQ(mainText, prompt);
    EXPECT_TRUE(promptShown);
    EXPECT_EQ(modeAtPause, "Select");
    EXPECT_FALSE(meterAtPause);
    EXPECT_EQ(percentAtPause, c.meter ? "30%" : "");
    EXPECT_EQ(modeGoingOn, "Wait");
    EXPECT_EQ(meterGoingOn, c.meter);
    EXPECT_FALSE(GetRunControl().runActive);

    Press(VK_F3);
    ASSERT_EQ(AnalysisPlotView(), nullptr);
    CloseCircuit();
    ASSERT_EQ(GetDocWindowList().head, nullptr);
    GetPreferences() = Preferences{};
    if (!main->StatusShown()) main->ToggleStatusBar();
  }
}

// The mode pane names the mode of the document window in front; once the
// last one is closed (Ctrl+F4) it names none, on the screen too.
TEST_F(RunOutputs, ModePaneIsEmptyOnceTheLastDocumentCloses) {
  ASSERT_NE(OpenDeck("first.ckt", kRcDeck), nullptr);
  ASSERT_NE(OpenDeck("second.ckt", kRcDeck), nullptr);
  CStatusBar2& bar = GetMainFrame()->statusBar;
  auto modeText = [&] { return bar.GetPaneText(bar.CommandToIndex(kPaneMode)); };
  const std::string mode = modeText();
  ASSERT_FALSE(mode.empty());
  const LogFont font = ShownFont(bar);
  CloseCircuit();
  ASSERT_NE(GetDocWindowList().head, nullptr);
  EXPECT_EQ(modeText(), mode);
  CloseCircuit();
  ASSERT_EQ(GetDocWindowList().head, nullptr);
  EXPECT_EQ(modeText(), "");
  auto blank = [&](const PixelImage& s) { return !ShowsText(s, font, mode); };
  EXPECT_TRUE(blank(Shown(bar, blank, "no-document")));
}

// The mode pane says "Wait" while a run goes on in the plot window (not
// paused): the user picks Scale mode from the plot's tool bar during a long
// transient, with and without the progress meter; once the run is stopped
// the pane names the mode picked.
TEST_F(RunOutputs, ModePaneSaysWaitWhileTheRunGoesOn) {
  GetToolBarState().barsOn = true;  // a session with tool bars
  for (bool meter : {false, true}) {
    SCOPED_TRACE(meter ? "with the meter" : "without the meter");
    if (meter) SwitchProgressBarOn(false);
    ASSERT_TRUE(steps.empty());
    CTxtDraw* doc = OpenDeck(meter ? "long2.ckt" : "long1.ckt", kLongRunDeck);
    ASSERT_NE(doc, nullptr);
    CG2DDraw* view = Enter(0);
    ASSERT_NE(view, nullptr);
    CMainFrame* main = GetMainFrame();
    CStatusBar2& bar = main->statusBar;
    bool running = false;
    unsigned modeClicked = 0;
    std::string modeText, modeBefore;
    bool waitShown = false;
    Later watcher;
    ASSERT_TRUE(watcher.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 4247));
    watcher.action = [&] {
      const RunControlState& rc = GetRunControl();
      if (!rc.runActive || rc.pauseWaiting || view->curves.empty() || view->curves[0]->currentSample < 10) {
        watcher.SetTimer(1, 5);
        return;
      }
      modeBefore = bar.GetPaneText(bar.CommandToIndex(kPaneMode));
      ClickScaleMode(*view);
      running = GetRunControl().runActive;
      modeClicked = view->editMode;
      modeText = bar.GetPaneText(bar.CommandToIndex(kPaneMode));
      const LogFont font = ShownFont(bar);
      auto shows = [&](const PixelImage& s) { return ShowsText(s, font, "Wait"); };
      waitShown = shows(Shown(bar, shows, meter ? "wait-meter" : "wait"));
      main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    };
    watcher.SetTimer(1, 5);
    Run();
    watcher.DestroyWindow();
    EXPECT_TRUE(messages.empty()) << messages[0];
    ASSERT_TRUE(running);
    EXPECT_EQ(modeBefore, "Wait");
    EXPECT_EQ(modeClicked, kModeScale);
    EXPECT_EQ(modeText, "Wait");
    EXPECT_TRUE(waitShown);
    EXPECT_FALSE(GetRunControl().runActive);
    EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPaneMode)), "Scale");

    Press(VK_F3);
    ASSERT_EQ(AnalysisPlotView(), nullptr);
    CloseCircuit();
    ASSERT_EQ(GetDocWindowList().head, nullptr);
  }
}

// The user pauses at a breakpoint, picks Scale mode from the plot's tool
// bar (the mode pane names it) and goes on with Ctrl+Space: while the run
// goes on the pane says "Wait" again.
TEST_F(RunOutputs, ModePaneSaysWaitAgainWhenThePauseEnds) {
  GetToolBarState().barsOn = true;  // a session with tool bars
  ASSERT_NE(OpenDeck("long.ckt", kLongRunDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  BreakAt("T > 0.3m AND T < 0.301m");
  ASSERT_TRUE(steps.empty());
  CMainFrame* main = GetMainFrame();
  CStatusBar2& bar = main->statusBar;
  auto modeText = [&] { return bar.GetPaneText(bar.CommandToIndex(kPaneMode)); };
  int stage = 0, pausedAt = -1;
  std::string atPause, goingOn;
  bool waitShown = false;
  Later watcher;
  ASSERT_TRUE(watcher.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 4248));
  watcher.action = [&] {
    const RunControlState& rc = GetRunControl();
    const int sample = view->curves.empty() ? -1 : view->curves[0]->currentSample;
    if (stage == 0 && rc.pauseWaiting) {
      ClickScaleMode(*view);
      atPause = modeText();
      pausedAt = sample;
      stage = 1;
      Input().InjectKey(nullptr, VK_SPACE, MOD_CONTROL, false);
    } else if (stage == 1 && rc.pauseWaiting) {
      Input().InjectKey(nullptr, VK_SPACE, MOD_CONTROL, false);  // a later point of the breakpoint's stretch
    } else if (stage == 1 && rc.runActive && sample > pausedAt + 20) {
      goingOn = modeText();
      const LogFont font = ShownFont(bar);
      auto shows = [&](const PixelImage& s) { return ShowsText(s, font, "Wait"); };
      waitShown = shows(Shown(bar, shows, "going-on"));
      stage = 2;
      main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    }
    if (stage < 2) watcher.SetTimer(1, 5);
  };
  watcher.SetTimer(1, 5);
  Run();
  watcher.DestroyWindow();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(stage, 2);
  EXPECT_EQ(view->editMode, kModeScale);
  EXPECT_EQ(atPause, "Scale");
  EXPECT_EQ(goingOn, "Wait");
  EXPECT_TRUE(waitShown);
  EXPECT_FALSE(GetRunControl().runActive);
  EXPECT_EQ(modeText(), "Scale");
}

// A run that fails before its first point (the circuit's node A must equal
// 0 above 0.5 V and 1 below it: no operating point exists) ends with its
// message; the mode pane then names the view's mode as before the run, not
// "Wait", and with the progress meter the panes lie as before the run.
TEST_F(RunOutputs, ModePaneNamesTheModeAgainAfterAFailedRun) {
  constexpr char kNoSolutionDeck[] =
      "no solution\nE1 a 0 VALUE={IF(V(a)>0.5,0,1)}\nR1 a 0 1k\n.tran 1u 10u\n.plot tran v(a)\n.end\n";
  for (bool meter : {false, true}) {
    SCOPED_TRACE(meter ? "with the meter" : "without the meter");
    if (meter) SwitchProgressBarOn(false);
    ASSERT_TRUE(steps.empty());
    ASSERT_NE(OpenDeck(meter ? "fails2.ckt" : "fails1.ckt", kNoSolutionDeck), nullptr);
    CG2DDraw* view = Enter(0);
    ASSERT_NE(view, nullptr);
    CStatusBar2& bar = GetMainFrame()->statusBar;
    auto modeText = [&] { return bar.GetPaneText(bar.CommandToIndex(kPaneMode)); };
    const std::string before = modeText();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before, "Wait");
    const std::vector<Pane> panes = Panes(bar);
    messages.clear();
    Run();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to converge in specified number of iterations at time=0.\n");
    EXPECT_FALSE(GetRunControl().runActive);
    EXPECT_EQ(modeText(), before);
    EXPECT_EQ(Panes(bar), panes);
    const LogFont font = ShownFont(bar);
    auto shows = [&](const PixelImage& s) { return ShowsText(s, font, before) && !ShowsText(s, font, "Wait"); };
    EXPECT_TRUE(shows(Shown(bar, shows, meter ? "failed-meter" : "failed")));

    Press(VK_F3);
    ASSERT_EQ(AnalysisPlotView(), nullptr);
    CloseCircuit();
    ASSERT_EQ(GetDocWindowList().head, nullptr);
  }
}

// The main window, restored, is made smaller, then as large as it was,
// while a long run draws in the plot window that fills it: each time the plot is drawn
// whole at its new size while the run goes on. On the screen the frame's
// right edge and its bottom stand at the window's new right and bottom
// (within the margins of the scale and title texts), and the curve drawn
// so far lies inside the frame.
TEST_F(RunOutputs, APlotResizedDuringTheRunIsDrawnAtItsNewSize) {
  if (!OnRealDisplay()) GTEST_SKIP() << "the window is resized by the X server or its window manager";
  // Nine million points of 1 us: the run outlasts what the window manager
  // takes to resize the window twice.
  constexpr char kLongerRunDeck[] =
      "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 1u 9 0 1u UIC\n.plot tran v(out)\n.end\n";
  ASSERT_NE(OpenDeck("longer.ckt", kLongerRunDeck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  CMainFrame* main = GetMainFrame();
  // The plot window fills the main window (Windows > Maximize's state).
  view->frame->ShowWindow(SW_SHOWMAXIMIZED);
  PumpPendingMessages();
  // The main window restored by its title bar's button (the window
  // manager's), to be resized; without a manager the server resizes it as
  // it stands.
  if (WindowManagerRuns() && main->IsZoomed()) {
    ASSERT_TRUE(Backend().InjectTitleButton(*main, SC_RESTORE));
    ASSERT_TRUE(WaitUntil([&] { return !main->IsZoomed(); }));
  }
  const CRect whole = main->GetWindowRect();
  // The curve's colour, and the frame's, where its left edge crosses the
  // plot's middle (learnt once the run draws).
  uint32_t curveInk = 0, frameInk = 0;
  // The frame's right edge: the last column that is a line of its colour
  // (nine in ten of its middle half, where the column three pixels left of
  // it is not); the bottom likewise.
  auto lineOfFrame = [&](const PixelImage& s, bool column, int at) {
    const int along = column ? s.Height() : s.Width();
    int on = 0, count = 0;
    for (int i = along / 4; i < along * 3 / 4; ++i, ++count)
      on += (s.Pixel(column ? at : i, column ? i : at) & 0xffffff) == frameInk;
    return on * 10 >= count * 9;
  };
  auto rightEdge = [&](const PixelImage& s) {
    for (int x = s.Width() - 1; x >= s.Width() * 3 / 4; --x)
      if (lineOfFrame(s, true, x) && !lineOfFrame(s, true, x - 3)) return x;
    return -1;
  };
  auto bottomEdge = [&](const PixelImage& s) {
    for (int y = s.Height() - 1; y >= s.Height() / 2; --y)
      if (lineOfFrame(s, false, y) && !lineOfFrame(s, false, y - 3)) return y;
    return -1;
  };
  auto curveInside = [&](const PixelImage& s, int right, int bottom) {
    return CountColour(s, CRect{0, 0, std::max(0, right), std::max(0, bottom)}, curveInk);
  };
  struct Seen {
    CSize client;
    int right = -1, bottom = -1, curve = 0;
    bool running = false;
  };
  std::vector<Seen> seen;
  const CSize sizes[] = {{whole.Width() - 240, whole.Height() - 160}, {whole.Width(), whole.Height()}};
  CSize shownAt;  // the plot's drawing area before the last resize
  bool learnt = false;
  // The plot window has taken the size asked last: smaller, then larger
  // again, by most of what the main window was.
  auto resized = [&](const CSize& now) {
    const int dx = seen.empty() ? shownAt.cx - now.cx : now.cx - shownAt.cx;
    const int dy = seen.empty() ? shownAt.cy - now.cy : now.cy - shownAt.cy;
    return dx >= 200 && dy >= 120;
  };
  Later watcher;
  ASSERT_TRUE(watcher.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 4250));
  watcher.action = [&] {
    const RunControlState& rc = GetRunControl();
    const CRect client = view->GetClientRect();
    // First the run draws for a while; after a resize the plot window takes
    // its new size.
    const bool running = rc.runActive && !rc.pauseWaiting && view->curves[0]->currentSample >= 2000;
    if (!running || (learnt && !resized(CSize{client.Width(), client.Height()}))) {
      watcher.SetTimer(1, 5);
      return;
    }
    if (!learnt) {
      learnt = true;
      const PixelImage before = Shown(*view, [](const PixelImage&) { return true; }, "before");
      const PlotCurve& c = *view->curves[0];
      frameInk = before.Pixel(c.plotLeft, (c.plotTop + c.plotBottom) / 2) & 0xffffff;
      // It is the frame's line, not the plot's ground.
      EXPECT_TRUE(lineOfFrame(before, true, c.plotLeft));
      EXPECT_FALSE(lineOfFrame(before, true, c.plotLeft + 3));
      DrawContext colours;
      curveInk = PixelImage::FromColor(colours.ColorOf(view->CurveColor(c))) & 0xffffff;
    } else {
      auto good = [&](const PixelImage& s) {
        const int right = rightEdge(s), bottom = bottomEdge(s);
        return right >= s.Width() - 40 && bottom >= s.Height() - 90 && curveInside(s, right, bottom) > 100;
      };
      const PixelImage shot = Shown(*view, good, "resized-" + std::to_string(seen.size()));
      Seen now;
      now.client = CSize{client.Width(), client.Height()};
      now.right = rightEdge(shot) - shot.Width();
      now.bottom = bottomEdge(shot) - shot.Height();
      now.curve = curveInside(shot, rightEdge(shot), bottomEdge(shot));
      now.running = GetRunControl().runActive;
      seen.push_back(now);
    }
    if (seen.size() == std::size(sizes)) {
      main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
      return;
    }
    shownAt = CSize{client.Width(), client.Height()};
    EXPECT_TRUE(ResizeOnServer(*main, sizes[seen.size()].cx, sizes[seen.size()].cy));
    watcher.SetTimer(1, 5);
  };
  watcher.SetTimer(1, 5);
  Run();
  watcher.DestroyWindow();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(seen.size(), std::size(sizes));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "smaller" : "larger again");
    SCOPED_TRACE(::testing::Message() << "client " << seen[i].client.cx << "x" << seen[i].client.cy << " right "
                                      << seen[i].right << " bottom " << seen[i].bottom);
    EXPECT_TRUE(seen[i].running);
    // The frame's right edge and bottom, counted from the window's right
    // and bottom: inside it, by no more than the texts beside them.
    EXPECT_GE(seen[i].right, -40);
    EXPECT_LT(seen[i].right, 0);
    EXPECT_GE(seen[i].bottom, -90);
    EXPECT_LT(seen[i].bottom, 0);
    EXPECT_GT(seen[i].curve, 100);
  }
  EXPECT_LT(seen[0].client.cx, seen[1].client.cx);
  EXPECT_LT(seen[0].client.cy, seen[1].client.cy);
}

// The mouse over a colour cell of the plot's Colors page: the prompt line
// names the cell's colour, the sixteen fixed ones by name, the user's own
// after them as such, in both grids (the first and the second colour of a
// curve); on the screen the line holds that text.
TEST_F(RunOutputs, ColourCellsNameTheirColourOnThePromptLine) {
  struct Case {
    UINT cell;
    const char* prompt;
  };
  const Case cases[] = {
      {19800, "Black"}, {19810, "Lime"}, {19815, "White"}, {19816, "User defined color"},
      {19840, "User defined color"}, {19863, "User defined color"}, {19865, "Black"}, {19880, "White"},
      {19881, "User defined color"}, {19928, "User defined color"},
  };
  CG2DDraw* view = OpenAndRun("rc.ckt", "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 5u 1m 0 5u UIC\n"
                              ".plot tran v(out)\n.end\n", 0);
  ASSERT_NE(view, nullptr);
  struct Seen {
    std::string prompt;
    bool onScreen = false;
  };
  std::vector<Seen> seen;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         auto& sheet = dynamic_cast<CPropertySheet2&>(d);
                         ASSERT_TRUE(sheet.promptBar.IsWindowVisible());
                         CPropertyPage* page = ShowSheetPage(d, 2);
                         for (const Case& c : cases) {
                           CWnd* cell = page->GetDlgItem(c.cell);
                           ASSERT_NE(cell, nullptr) << c.cell;
                           const CRect r = cell->GetClientRect();
                           Input().InjectMouse(*cell, MouseAction::Move, MouseButton::None,
                                               CPoint{r.Width() / 2, r.Height() / 2}, 0, 0);
                           PumpPendingMessages();
                           Seen s;
                           s.prompt = sheet.promptBar.GetPaneText(0);
                           auto shows = [&](const PixelImage& shot) {
                             return ShowsText(shot, ShownFont(sheet.promptBar), c.prompt);
                           };
                           s.onScreen = shows(Shown(sheet.promptBar, shows, "prompt-" + std::to_string(c.cell)));
                           seen.push_back(s);
                         }
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].prompt, cases[i].prompt) << cases[i].cell;
    EXPECT_TRUE(seen[i].onScreen) << cases[i].cell;
  }
}

}  // namespace
}  // namespace kv::test
