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
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/preferences.h"
#include "platform/dc.h"
#include "plot/histogram_window.h"
#include "plot/state_variables_dialog.h"
#include "real_display.h"
#include "ui/status_bar2.h"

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
  // its first page, OK.
  void SwitchProgressBarOn() {
    steps.push_back([](CDialog& d) {
      ClickOn(ShowSheetPage(d, 0)->GetDlgItem(19728));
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

// The run is held at a breakpoint a known share into its sweep: the meter
// lies over the status bar, filled to that share, and the pane before it
// says the percentage; once the run is stopped the meter is gone. Each row:
// the deck, the analysis (Alt+1, 2, 3), the condition, and the share at the
// first point where it holds. The shares lie between whole percents: the
// transient's first time point past 0.3 ms of 1 ms; the AC sweep's first
// frequency past 305 Hz of 1 to 1001 Hz in steps of 5 (306 Hz, 30.5 %);
// the DC sweep's first value past 3.1 V of 0 to 10 V in steps of 0.25
// (3.25 V, 32.5 %).
TEST_F(RunOutputs, ProgressMeterShowsHowFarTheRunHasCome) {
  struct Case {
    const char* name;
    const char* deck;
    int analysis;
    const char* condition;
    int percent;
  };
  const Case cases[] = {
      {"tran.ckt", "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 5u 1m 0 5u UIC\n.plot tran v(out)\n.end\n", 0,
       "T > 0.3m", 30},
      {"ac.ckt", "rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac lin 201 1 1001\n.plot ac vdb(out)\n.end\n", 1,
       "F > 305", 30},
      {"dc.ckt", "divider\nV1 in 0 DC 0\nR1 in out 1k\nR2 out 0 1k\n.dc V1 0 10 0.25\n.plot dc v(out)\n.end\n", 2,
       "V(IN) > 3.1", 32},
  };
  SwitchProgressBarOn();
  ASSERT_TRUE(steps.empty());
  ASSERT_EQ(GetPreferences().analysisProgressBar, 1);
  CMainFrame* main = GetMainFrame();
  CStatusBar2& bar = main->statusBar;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTxtDraw* doc = OpenDeck(c.name, c.deck);
    ASSERT_NE(doc, nullptr);
    CG2DDraw* view = Enter(c.analysis);
    ASSERT_NE(view, nullptr);
    BreakAt(c.condition);
    ASSERT_TRUE(steps.empty());

    // At the first pause: the meter, and the bar around it.
    bool paused = false, meterShown = false;
    std::string paneText;
    double filled = -1;
    bool textShown = false;
    Later watcher;
    ASSERT_TRUE(watcher.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, main, 4246));
    watcher.action = [&] {
      if (!GetRunControl().pauseWaiting) {
        watcher.SetTimer(1, 5);
        return;
      }
      paused = true;
      CProgressMeter& meter = main->progress;
      meterShown = meter.IsWindow() && meter.IsWindowVisible();
      paneText = bar.GetPaneText(bar.CommandToIndex(kPaneProgress));
      if (meterShown) {
        const CPoint at = ServerClientOrigin(meter), barAt = ServerClientOrigin(bar);
        const CRect m = meter.GetClientRect();
        const CRect inBar{at.x - barAt.x, at.y - barAt.y, at.x - barAt.x + m.Width(), at.y - barAt.y + m.Height()};
        // How far the meter is filled: in each row, the last pixel of the
        // colour its filled part starts with; the farthest of the rows (the
        // letters of the pane's text under the meter break some of them).
        auto share = [&](const PixelImage& s) {
          if (!s.Contains(inBar.right - 1, inBar.bottom - 1) || inBar.Width() < 20) return -1.0;
          std::vector<int> ends;
          for (int y = inBar.top + 2; y < inBar.bottom - 2; ++y) {
            const uint32_t fill = s.Pixel(inBar.left + inBar.Width() / 40 + 2, y) & 0xffffff;
            if (Ink(fill)) continue;  // a letter over the bar
            int end = inBar.left;
            for (int x = inBar.left; x < inBar.right; ++x)
              if ((s.Pixel(x, y) & 0xffffff) == fill) end = x + 1;
            ends.push_back(end - inBar.left);
          }
          if (ends.empty()) return -1.0;
          return double(*std::max_element(ends.begin(), ends.end())) / inBar.Width();
        };
        const std::string percent = std::to_string(c.percent) + "%";
        const PixelImage shot = Shown(
            bar,
            [&](const PixelImage& s) {
              return std::abs(share(s) - c.percent / 100.0) < 0.04 && ShowsText(s, ShownFont(bar), percent);
            },
            std::string("meter-") + c.name);
        filled = share(shot);
        textShown = ShowsText(shot, ShownFont(bar), percent);
      }
      main->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    };
    watcher.SetTimer(1, 5);
    Run();
    watcher.DestroyWindow();
    EXPECT_TRUE(messages.empty()) << messages[0];
    ASSERT_TRUE(paused);
    ASSERT_TRUE(meterShown);
    EXPECT_EQ(paneText, std::to_string(c.percent) + "%");
    EXPECT_NEAR(filled, c.percent / 100.0, 0.04);
    EXPECT_TRUE(textShown);
    // Stopped: the meter has gone, and its pane with it.
    EXPECT_FALSE(GetRunControl().runActive);
    EXPECT_FALSE(main->progress.IsWindow());
    EXPECT_LT(bar.CommandToIndex(kPaneProgress), 0);

    Press(VK_F3);
    ASSERT_EQ(AnalysisPlotView(), nullptr);
    CloseCircuit();
    ASSERT_EQ(GetDocWindowList().head, nullptr);
  }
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
