// The Watch window and breakpoints as a designer uses them on the RC step
// (R = 1k, C = 1u from 0 V): Ctrl+W opens the window, expressions are typed
// into its last row, edited, deleted and sorted; Alt+F9 sets a condition
// that pauses the run where the capacitor crosses half the step, at
// t = RC ln 2; Animate Options makes the run wait at every point.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "dialog_driver.h"
#include "app/main_frame.h"
#include "core/run_state.h"
#include "platform/list_ctrl.h"
#include "plot/analysis_plot_view.h"
#include "plot/watch_window.h"
#include "ui/num_format.h"
#include "ui/window_tool_bar.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr char kRc[] = "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 10u 1m 0 5u UIC\n.plot tran v(out)\n.end\n";
constexpr double kRC = 1e-3;

// A value text of the Watch window ("632.121m") as a number, whatever the
// locale; NaN when it is not one.
double WatchNumber(const std::string& text) {
  if (text.empty()) return NAN;
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc()) return NAN;
  const std::string suffix(end, text.data() + text.size());
  if (suffix.empty()) return v;
  if (suffix == "m") return v * 1e-3;
  if (suffix == "u") return v * 1e-6;
  if (suffix == "n") return v * 1e-9;
  if (suffix == "k") return v * 1e3;
  return NAN;
}

class Watch : public test::AnalysisPlot {
 protected:
  void Click(CWnd& w, CPoint p = {4, 4}, MouseAction action = MouseAction::Click) {
    Backend().InjectMouse(w, action, MouseButton::Left, p, 0, 0);
    PumpPendingMessages();
  }
  void Key(CWnd* target, int key, unsigned modifiers = 0) {
    Backend().InjectKey(target, key, modifiers, false);
    PumpPendingMessages();
  }
  CListCtrl& List() { return WatchWindow()->WatchView()->list; }
  CPoint RowPoint(int row) {
    CRect r;
    EXPECT_TRUE(List().GetItemRect(row, &r));
    return {r.left + 10, (r.top + r.bottom) / 2};
  }
  // A row clicked, then typed on: the first key starts the edit with its
  // character, the rest goes into the edit, Enter ends it.
  void TypeRow(int row, const std::string& text) {
    Click(List(), RowPoint(row));
    Backend().InjectText(&List(), text.substr(0, 1));
    PumpPendingMessages();
    CControl* edit = List().GetEditControl();
    ASSERT_NE(edit, nullptr) << text;
    Backend().InjectText(edit, text.substr(1));
    Key(edit, VK_RETURN);
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < List().GetItemCount(); ++row) texts.push_back(List().GetItemText(row, column));
    return texts;
  }
  // Alt+F9 with `user` driving the Breakpoints dialog.
  bool Breakpoints(const std::function<void(CDialog&)>& user) {
    bool opened = false;
    ModalRunner previous;
    previous = SetModalRunner([&](CDialog& d) {
      if (d.TemplateId() != 1080) return previous(d);  // the messages it shows
      opened = true;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(d);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    Press(VK_F9, MOD_ALT);
    SetModalRunner(previous);
    return opened;
  }
  void TypeBreakpoint(CDialog& d, const std::string& text) {
    CControl* edit = d.GetDlgItem(1087);
    Click(*edit);
    Key(edit, 'A', MOD_CONTROL);
    Backend().InjectText(edit, text);
    PumpPendingMessages();
  }
};

TEST_F(Watch, RowsAreTypedEditedDeletedAndSorted) {
  GetToolBarState().barsOn = true;  // a session with tool bars
  CTxtDraw* doc = OpenDeck("rc.ckt", kRc);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  doc->SetModified(false);

  Press('W', MOD_CONTROL);
  ASSERT_NE(WatchWindow(), nullptr);
  // The circuit at the top left, the Watch window below it, the plot on the
  // right half.
  const CRect watch = WatchWindow()->GetWindowRect(), plot = view->frame->GetWindowRect(),
              circuit = doc->frame->GetWindowRect();
  EXPECT_LE(watch.right, plot.left + 2);
  EXPECT_GE(watch.top, circuit.bottom - 2);
  EXPECT_EQ(Column(0), std::vector<std::string>{""});
  // Its tool bar down the left side, the list beside it; its one button
  // opens the values' format.
  CWindowToolBar* bar = WatchWindow()->toolBar.get();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsWindow());
  EXPECT_FALSE(bar->horizontal);
  ASSERT_EQ(bar->GetCount(), 1);
  EXPECT_GE(WatchWindow()->view->GetWindowRect().left, bar->GetWindowRect().right);
  std::vector<UINT> opened;
  ModalRunner previous = SetModalRunner([&](CDialog& d) {
    opened.push_back(d.TemplateId());
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  const CRect button = bar->GetItemRect(0);
  Click(*bar, CPoint{button.left + button.Width() / 2, button.top + button.Height() / 2});
  SetModalRunner(previous);
  EXPECT_EQ(opened, std::vector<UINT>{kFormatDialog});

  // Values at the run's last point, t = 1 ms.
  TypeRow(0, "V(OUT)");
  TypeRow(1, "T");
  TypeRow(2, "I(C1)");
  TypeRow(3, "V(NOPE)");
  EXPECT_EQ(view->Analysis().watch.expressions[0], (std::vector<std::string>{"V(OUT)", "T", "I(C1)", "V(NOPE)"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"V(OUT)", "T", "I(C1)", "V(NOPE)", ""}));
  const std::vector<std::string> values = Column(1);
  EXPECT_NEAR(WatchNumber(values[0]), 1 - std::exp(-1.0), 2e-3) << values[0];
  EXPECT_NEAR(WatchNumber(values[1]), 1e-3, 1e-9) << values[1];
  EXPECT_NEAR(WatchNumber(values[2]), std::exp(-1.0) / 1e3, 2e-6) << values[2];
  EXPECT_EQ(values[3], "error");
  EXPECT_TRUE(doc->IsModified());

  // A double click edits a row in place; its new value is shown.
  Click(List(), RowPoint(0), MouseAction::DoubleClick);
  CControl* edit = List().GetEditControl();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetWindowText(), "V(OUT)");
  Key(edit, 'A', MOD_CONTROL);
  Backend().InjectText(edit, "v(in)-v(out)");
  Key(edit, VK_RETURN);
  EXPECT_EQ(List().GetItemText(0, 0), "v(in)-v(out)");
  EXPECT_NEAR(WatchNumber(List().GetItemText(0, 1)), std::exp(-1.0), 2e-3) << List().GetItemText(0, 1);

  // Delete removes the row under the focus; a row emptied by editing goes too.
  Click(List(), RowPoint(3));
  Key(&List(), VK_DELETE);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"v(in)-v(out)", "T", "I(C1)", ""}));
  Click(List(), RowPoint(1), MouseAction::DoubleClick);
  ASSERT_NE(List().GetEditControl(), nullptr);
  Key(List().GetEditControl(), 'A', MOD_CONTROL);
  Key(List().GetEditControl(), VK_DELETE);
  Key(List().GetEditControl(), VK_RETURN);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"v(in)-v(out)", "I(C1)", ""}));

  // A click on "Expr" sorts without regard to case.
  Click(List(), CPoint{10, List().HeaderHeight() / 2});
  EXPECT_EQ(Column(0), (std::vector<std::string>{"I(C1)", "v(in)-v(out)", ""}));
  EXPECT_NEAR(WatchNumber(List().GetItemText(1, 1)), std::exp(-1.0), 2e-3);

  // The window goes with the analysis.
  Press(VK_F3);
  EXPECT_EQ(WatchWindow(), nullptr);
}

// An expression typed and Enter pressed, then one click in the plot: the
// click does what a click in Scale mode does (nothing without a drag), the
// scales stay and the plot window keeps its size.
TEST_F(Watch, AClickInThePlotAfterAnExpressionOnlyClicks) {
  ASSERT_NE(OpenDeck("rc.ckt", kRc), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  Press('W', MOD_CONTROL);
  ASSERT_NE(WatchWindow(), nullptr);
  TypeRow(0, "V(OUT)");
  ASSERT_EQ(List().GetItemText(0, 0), "V(OUT)");
  ASSERT_FALSE(view->curves.empty());
  const PlotCurve& c = *view->curves[0];
  const double low[2] = {c.low[0], c.low[1]}, high[2] = {c.high[0], c.high[1]};
  const bool zoomed = view->frame->IsZoomed();
  const CRect frame = view->frame->GetWindowRect();
  ASSERT_EQ(view->editMode, kModeScale);
  const CRect r = view->GetClientRect();
  Click(*view, CPoint{r.Width() / 2, r.Height() / 2});
  EXPECT_EQ(view->frame->IsZoomed(), zoomed);
  EXPECT_EQ(view->frame->GetWindowRect(), frame);
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_EQ(c.low[axis], low[axis]) << axis;
    EXPECT_EQ(c.high[axis], high[axis]) << axis;
  }
}

// Pauses of a run: the newest point and what the Watch window shows at each,
// then Ctrl+Space to go on or Esc to stop.
class PauseWatcher : public CWnd {
 public:
  void OnTimer(UINT) override {
    const RunControlState& rc = GetRunControl();
    if (!rc.pauseWaiting || !view || view->curves.empty()) return;
    // One record for each pause (each at its own point), however often the
    // timer comes in it.
    const PlotCurve& c = *view->curves[0];
    if (c.currentSample == lastSample) return;
    lastSample = c.currentSample;
    Pause p;
    p.time = view->GetSample(c.column[0], c.currentSample);
    p.before = c.currentSample > 0 ? view->GetSample(c.column[0], c.currentSample - 1) : -1;
    p.value = view->GetSample(c.column[1], c.currentSample);
    if (CWatchFrame* w = WatchWindow())
      for (int row = 0; row < w->WatchView()->list.GetItemCount(); ++row)
        p.watched.push_back(w->WatchView()->list.GetItemText(row, 1));
    pauses.push_back(p);
    if (int(pauses.size()) >= stopAfter) GetMainFrame()->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    else GetBackend()->InjectKey(nullptr, VK_SPACE, MOD_CONTROL, false);
  }
  struct Pause {
    double time = 0, before = 0, value = 0;
    std::vector<std::string> watched;
  };
  CG2DDraw* view = nullptr;
  int stopAfter = 2;
  int lastSample = -1;
  std::vector<Pause> pauses;
};

TEST_F(Watch, BreakpointPausesTheRunWhereItHolds) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRc);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Press('W', MOD_CONTROL);
  ASSERT_NE(WatchWindow(), nullptr);
  TypeRow(0, "V(OUT)");
  TypeRow(1, "T");

  ASSERT_TRUE(Breakpoints([&](CDialog& d) {
    CControl* list = d.GetDlgItem(1081);
    EXPECT_EQ(list->Items(), std::vector<std::string>{""});
    TypeBreakpoint(d, "V(OUT) > 0.5");
    ASSERT_EQ(list->Items(), (std::vector<std::string>{"V(OUT) > 0.5", ""}));
    EXPECT_EQ(list->GetItemCheck(0), 1);
    Click(*d.GetDlgItem(IDOK));
  }));
  EXPECT_EQ(view->Analysis().watch.breakpoints[0], std::vector<std::string>{"V(OUT) > 0.5"});
  EXPECT_EQ(view->Analysis().watch.checks[0], std::vector<uint8_t>{1});

  PauseWatcher watcher;
  ASSERT_TRUE(watcher.CreateWindowObj("KvPauseWatch", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 4244));
  watcher.view = view;
  watcher.SetTimer(1, 5);
  Run();
  watcher.DestroyWindow();
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_FALSE(GetRunControl().runActive);
  ASSERT_EQ(watcher.pauses.size(), 2u);
  // The first pause is at the first point past RC ln 2; the condition
  // still holds at the next point, which pauses again.
  const auto& first = watcher.pauses[0];
  EXPECT_GE(first.time, kRC * std::log(2.0));
  EXPECT_LT(first.before, kRC * std::log(2.0));
  EXPECT_LE(first.time - first.before, 5e-6 + 1e-12);
  EXPECT_NEAR(first.value, 1 - std::exp(-first.time / kRC), 1e-3);
  ASSERT_EQ(first.watched.size(), 3u);
  EXPECT_NEAR(WatchNumber(first.watched[0]), 0.5, 3e-3) << first.watched[0];
  EXPECT_NEAR(WatchNumber(first.watched[1]), first.time, 1e-8) << first.watched[1];
  EXPECT_GT(watcher.pauses[1].time, first.time);
  // Esc stopped the run there.
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(view->GetSample(c.column[0], c.currentSample), watcher.pauses[1].time, 1e-12);
}

// Break at offers the variables menu on a right click: Variables >
// Analysis Variables > T goes in at the caret, the rest is typed, and the
// run pauses where the time passes 0.2 ms.
TEST_F(Watch, BreakAtTakesAVariableFromItsMenu) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRc);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  test::MenuKeys menuKeys;
  ASSERT_TRUE(menuKeys.CreateWindowObj("CMenuKeys", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 6));
  menuKeys.keys = {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_RETURN};
  ASSERT_TRUE(Breakpoints([&](CDialog& d) {
    CControl* edit = d.GetDlgItem(1087);
    menuKeys.SetTimer(1, 50);
    EXPECT_TRUE(Backend().InjectMouse(*edit, MouseAction::Click, MouseButton::Right, CPoint{5, 5}, 0, 0));
    PumpPendingMessages();
    EXPECT_EQ(edit->GetWindowText(), "T");
    Backend().InjectText(edit, " > 0.2m");
    PumpPendingMessages();
    EXPECT_EQ(d.GetDlgItem(1081)->Items(), (std::vector<std::string>{"T > 0.2m", ""}));
    Click(*d.GetDlgItem(IDOK));
  }));
  menuKeys.DestroyWindow();
  EXPECT_EQ(view->Analysis().watch.breakpoints[0], std::vector<std::string>{"T > 0.2m"});

  PauseWatcher watcher;
  ASSERT_TRUE(watcher.CreateWindowObj("KvPauseWatch", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 4244));
  watcher.view = view;
  watcher.stopAfter = 1;
  watcher.SetTimer(1, 5);
  Run();
  watcher.DestroyWindow();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(watcher.pauses.size(), 1u);
  EXPECT_GT(watcher.pauses[0].time, 0.2e-3);
  EXPECT_LE(watcher.pauses[0].before, 0.2e-3);
}

TEST_F(Watch, BreakpointThatDoesNotCompileStopsTheRunUnlessItsMarkIsCleared) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRc);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Breakpoints([&](CDialog& d) {
    TypeBreakpoint(d, "V(OUT) > 2");
    // The empty last line takes the second one.
    CControl* list = d.GetDlgItem(1081);
    Click(*list, CPoint{40, 4});
    Key(list, VK_END);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(d.GetDlgItemText(1087), "");
    TypeBreakpoint(d, "V(NOPE) >");
    EXPECT_EQ(list->Items(), (std::vector<std::string>{"V(OUT) > 2", "V(NOPE) >", ""}));
    Click(*d.GetDlgItem(IDOK));
  }));
  // OK compiles them: the one in error loses its mark and is reported.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("NOPE"), std::string::npos) << messages[0];
  EXPECT_EQ(view->Analysis().watch.checks[0], (std::vector<uint8_t>{1, 0}));
  messages.clear();

  // Marked again with the space bar: Cancel keeps the marks as they were,
  // OK compiles it again, which fails again.
  for (UINT button : {UINT(IDCANCEL), UINT(IDOK)}) {
    ASSERT_TRUE(Breakpoints([&](CDialog& d) {
      CControl* list = d.GetDlgItem(1081);
      Click(*list, CPoint{40, 4});
      Key(list, VK_DOWN);
      ASSERT_EQ(list->GetCurSel(), 1);
      EXPECT_EQ(d.GetDlgItemText(1087), "V(NOPE) >");
      Key(list, VK_SPACE);
      EXPECT_EQ(list->GetItemCheck(1), 1);
      Click(*d.GetDlgItem(button));
    }));
    EXPECT_EQ(view->Analysis().watch.checks[0], (std::vector<uint8_t>{1, 0})) << button;
    EXPECT_EQ(messages.size(), button == IDOK ? 1u : 0u);
  }
  ASSERT_EQ(messages.size(), 1u);

  // Unmarked it is neither compiled nor tested: the run goes to its end
  // (V(OUT) never exceeds 2).
  messages.clear();
  Run();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(view->GetSample(c.column[0], c.currentSample), 1e-3, 1e-12);

  // Remove and Remove All.
  ASSERT_TRUE(Breakpoints([&](CDialog& d) {
    CControl* list = d.GetDlgItem(1081);
    Click(*d.GetDlgItem(1085));  // the first line selected on opening
    EXPECT_EQ(list->Items(), (std::vector<std::string>{"V(NOPE) >", ""}));
    EXPECT_EQ(d.GetDlgItemText(1087), "V(NOPE) >");
    Click(*d.GetDlgItem(1086));
    EXPECT_EQ(list->Items(), std::vector<std::string>{""});
    Click(*d.GetDlgItem(IDOK));
  }));
  EXPECT_TRUE(view->Analysis().watch.breakpoints[0].empty());
}

// Animate Options: Wait for Key Press pauses at every point, each ended
// by Ctrl+Space; the time delay's edit is enabled with its choice only.
TEST_F(Watch, AnimateOptionsWaitAtEveryPoint) {
  CTxtDraw* doc = OpenDeck("rc.ckt", "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 1m 0 0.1m UIC\n"
                                     ".plot tran v(out)\n.end\n");
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  auto options = [&](UINT choice, const std::string& delay) {
    const ModalRunner previous = SetModalRunner([&](CDialog& d) {
      EXPECT_EQ(d.TemplateId(), 17360u);
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      Click(*d.GetDlgItem(choice));
      EXPECT_EQ(d.GetDlgItem(10)->IsWindowEnabled(), choice == 17363) << choice;
      if (!delay.empty()) {
        Click(*d.GetDlgItem(10));
        Key(d.GetDlgItem(10), 'A', MOD_CONTROL);
        Backend().InjectText(d.GetDlgItem(10), delay);
      }
      Click(*d.GetDlgItem(IDOK));
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    GetMainFrame()->ExecuteCommand(kCmdAnimateOptions);
    SetModalRunner(previous);
  };
  options(17363, "0.0255");
  EXPECT_EQ(view->windowKeys.animateWait, 2);
  EXPECT_EQ(view->windowKeys.animateWaitTime, 25);
  options(17362, "");
  EXPECT_EQ(view->windowKeys.animateWait, 1);
  EXPECT_EQ(view->windowKeys.animateWaitTime, 25);

  PauseWatcher watcher;
  ASSERT_TRUE(watcher.CreateWindowObj("KvPauseWatch", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 4245));
  watcher.view = view;
  watcher.stopAfter = 1000;
  watcher.SetTimer(1, 2);
  Run();
  watcher.DestroyWindow();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  EXPECT_NEAR(view->GetSample(c.column[0], c.currentSample), 1e-3, 1e-12);
  // A pause at each point after the first, each at a later time.
  ASSERT_GE(watcher.pauses.size(), 10u);
  for (size_t i = 1; i < watcher.pauses.size(); ++i) EXPECT_GT(watcher.pauses[i].time, watcher.pauses[i - 1].time);

  options(17361, "");
  EXPECT_EQ(view->windowKeys.animateWait, 0);
}

}  // namespace
