// The keys and read-outs of the analysis plot as a designer meets them on
// the screen: Go To X typed into straight after it opens, the cursor table,
// trackers and tags of digital curves reading the states the curves show,
// and the Watch window beside the plot, where the plot's keys act on the
// plot and only characters are typed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"
#include "platform/list_ctrl.h"
#include "plot/watch_window.h"
#include "real_display.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::ClickOn;
using test::kSineDeck;
using test::WaitUntil;

constexpr UINT kValueEdit = 10, kLeft = 105, kRight = 106, kClose = 23;
constexpr UINT kCmdAutoScale = 17167, kCmdScaleMode = 17573, kCmdCursorMode = 17574;

class PlotKeys : public test::AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    ASSERT_TRUE(later_.CreateWindowObj("CLater", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 5));
  }
  void TearDown() override {
    later_.DestroyWindow();
    AnalysisPlot::TearDown();
  }
  // The next modal dialog runs in the program's own modal loop; once the
  // keyboard is in it (as the user sees it come up), `user` works in it.
  // Other dialogs are cancelled. `open` is what opens it.
  void InSheet(const std::function<void(CDialog&)>& user, const std::function<void()>& open) {
    bool ran = false;
    ModalRunner before = SetModalRunner([&](CDialog& d) -> int {
      if (ran) {
        d.EndDialog(IDCANCEL);
        return d.Result();
      }
      ran = true;
      later_.action = [&] {
        const bool keyboard = WaitUntil([&] {
          for (CWnd* w = CWnd::GetFocus(); w; w = w->GetParent())
            if (w == &d) return true;
          return false;
        });
        EXPECT_TRUE(keyboard) << test::ServerFocusReport();
        if (keyboard) user(d);
        if (!d.IsEnded()) d.EndDialog(IDCANCEL);
      };
      later_.SetTimer(1, 10);
      return RunModalDefault(d);
    });
    open();
    PumpPendingMessages();
    SetModalRunner(before);
    EXPECT_TRUE(ran);
  }
  // Keys typed, each to whatever has the keyboard when it comes.
  void Type(const std::string& text) {
    for (char c : text) {
      Backend().InjectText(nullptr, std::string(1, c));
      PumpPendingMessages();
    }
  }
  // Go To X from its keys on the plot: each value typed (the first straight
  // away, the others over the field's text after a click into it) and its
  // button pressed; then Close.
  struct Step {
    const char* value;
    UINT button;
  };
  void GoToX(CG2DDraw& view, const std::vector<Step>& steps) {
    InSheet(
        [&](CDialog& d) {
          CDialog* page = dynamic_cast<CPropertySheet&>(d).GetPage(0);
          for (size_t i = 0; i < steps.size(); ++i) {
            if (i > 0) {
              ClickOn(page->GetDlgItem(kValueEdit));
              Backend().InjectKey(nullptr, 'A', MOD_CONTROL, false);
            }
            Type(steps[i].value);
            ClickOn(d.GetDlgItem(steps[i].button));
          }
          ClickOn(d.GetDlgItem(kClose));
        },
        [&] {
          view.SetFocus();
          Press('X', MOD_CONTROL | MOD_SHIFT);
        });
  }
  test::Later later_;
};

// Go To X: the value typed as the sheet comes up goes into its field, and
// Right puts the right cursor there (the crest of 2 sin(2 pi 1k t) at
// 0.25 ms). Opened again, what is typed replaces the value kept (0 V at
// 0.5 ms).
TEST_F(PlotKeys, GoToXTakesTheValueTypedAsItOpens) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  struct Case {
    const char* typed;
    double x, y;
  };
  for (const Case& k : {Case{"250u", 250e-6, 2.0}, Case{"0.5m", 0.5e-3, 0.0}}) {
    GoToX(*view, {{k.typed, kRight}});
    EXPECT_TRUE(view->cursorMode) << k.typed;
    EXPECT_NEAR(c.cursorX[1], k.x, 1e-12) << k.typed;
    EXPECT_NEAR(c.cursorY[1], k.y, 2e-3) << k.typed;
  }
}

// A counter CNT4 clocked by a stimulus that rises at 0.5, 1.5 .. us counts
// m from m - 0.5 us; a second stimulus drives S low, unknown from 5 us and
// high impedance from 6 us. Go To X 5.25 us and 6.25 us take the cursors
// to Q0's stored changes at or before those times: 4.5 us (count 5) and
// 5.5 us (count 6). Every row of the cursor table, the trackers and a tag
// at the left cursor read the states the curves show there, and the
// cursor and the tag stand on the level line of the state.
TEST_F(PlotKeys, DigitalCurvesReadTheStatesTheyShow) {
  // The counter comes from the shipped library beside the program.
  std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "lib" / "NOM.LIB",
                             std::filesystem::path(ProgramFolder()) / "NOM.LIB");
  CG2DDraw* view = OpenAndRun(
      "counter.ckt",
      "counter\nU1 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT\n"
      "U2 STIM(1,1) $G_DPWR $G_DGND CLRB IO_STD 0NS 1\n"
      "U3 STIM(1,1) $G_DPWR $G_DGND S IO_STD 0NS 0 5US X 6US Z\n"
      "X1 CLK CLRB Q0 Q1 Q2 Q3 CNT4\n.tran 10n 8u\n.plot tran d(Q0) d(Q1) d(Q2) d(Q3) d(S)\n.end\n",
      0);
  ASSERT_NE(view, nullptr) << (messages.empty() ? "" : messages[0]);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 5u);
  for (const auto& c : view->curves) ASSERT_TRUE(c->digital) << c->yText;
  view->SetFocus();
  Press(VK_F8);
  GoToX(*view, {{"5.25u", kLeft}, {"6.25u", kRight}});
  const PlotCurve& q0 = *view->curves[0];
  ASSERT_NEAR(q0.cursorX[0], 4.5e-6, 1e-12);
  ASSERT_NEAR(q0.cursorX[1], 5.5e-6, 1e-12);

  // Each row: its left and right cells.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "0"}, {"0", "1"}, {"1", "1"}, {"0", "0"}, {"0", "X"}};
  for (size_t r = 0; r < rows.size(); ++r)
    EXPECT_EQ(view->CursorTableTexts(int(r)), rows[r]) << view->curves[r]->yText;

  // The trackers of the active curve (Q0): "X,Y" at each cursor, and with
  // Ctrl+I the value at the plot's left edge.
  Press('I', MOD_CONTROL);
  ASSERT_TRUE(view->interceptTrackers);
  CDC* dc = view->GetDC();
  std::string texts[2][3];
  for (int k = 0; k < 2; ++k)
    for (int kind = 1; kind < 3; ++kind) view->TrackerRect(*dc, kind, k, &texts[k][kind]);
  view->ReleaseDC(dc);
  EXPECT_EQ(texts[0][1], "1");
  EXPECT_EQ(texts[1][1], "0");
  EXPECT_EQ(texts[0][2].substr(texts[0][2].find(',')), ",1") << texts[0][2];
  EXPECT_EQ(texts[1][2].substr(texts[1][2].find(',')), ",0") << texts[1][2];
  EXPECT_NEAR(ParseValue(texts[0][2].substr(0, texts[0][2].find(',')).c_str()), 4.5e-6, 1e-9) << texts[0][2];

  // The left cursor's square around its point on Q0's high line: the top
  // edge, a dotted line 11 pixels wide 5 above the point.
  view->UpdateWindow();
  const int x = PixelX(q0, 4.5e-6);
  EXPECT_GE(test::CountDark(view->BackingImage(), {x - 5, q0.levelHigh - 5, x + 6, q0.levelHigh - 4}), 5);

  // Ctrl+L: a tag where the left cursor stands, where Q0 went high at
  // 4.5 us. The tag names the state from there and points at the high line.
  const size_t before = view->objects.size();
  Press('L', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), before + 1);
  const PlotObject& tag = *view->objects.front();
  const std::string text = view->TagText(tag);
  ASSERT_NE(text.find(','), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find(',')), ",1") << text;
  EXPECT_NEAR(ParseValue(text.substr(0, text.find(',')).c_str()), 4.5e-6, 1e-12) << text;
  CPoint a, b;
  ASSERT_TRUE(view->ObjectPoints(tag, a, b));
  EXPECT_EQ(a.y, q0.levelHigh);
}

// The Watch window, active right after Ctrl+W: F8 and F7 switch the plot
// beside it to Cursor and Scale mode, F6 scales the zoomed plot again, and
// Ctrl+A does nothing; none of them types into the list. Characters typed
// start a new expression with what was typed, in the case typed.
TEST_F(PlotKeys, WatchWindowTypesOnlyCharacters) {
  CG2DDraw* view = OpenAndRun("rc.ckt",
                              "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 10u 1m 0 5u UIC\n"
                              ".plot tran v(out)\n.end\n",
                              0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  const PlotCurve& c = *view->curves[0];
  const double low = c.low[1], high = c.high[1];
  view->SetFocus();
  Press(VK_ADD, MOD_CONTROL);  // Ctrl+Num+ zooms in
  ASSERT_NE(c.high[1] - c.low[1], high - low);

  Press('W', MOD_CONTROL);
  ASSERT_NE(WatchWindow(), nullptr);
  CListCtrl& list = WatchWindow()->WatchView()->list;
  ASSERT_TRUE(WaitUntil([&] { return CWnd::GetFocus() == &list; })) << test::ServerFocusReport();
  struct Case {
    int key;
    unsigned modifiers;
    UINT command;  // what the plot gets (0: nothing)
    bool cursorMode;
  };
  for (const Case& k : {Case{VK_F8, 0, kCmdCursorMode, true}, Case{VK_F6, 0, kCmdAutoScale, true},
                        Case{'A', MOD_CONTROL, 0, true}, Case{VK_F7, 0, kCmdScaleMode, false}}) {
    commands.clear();
    Press(k.key, k.modifiers);
    std::vector<UINT> toPlot;
    for (const auto& command : commands)
      if (command.window == view) toPlot.push_back(command.id);
    EXPECT_EQ(toPlot, k.command ? std::vector<UINT>{k.command} : std::vector<UINT>{}) << k.key;
    EXPECT_EQ(view->cursorMode, k.cursorMode) << k.key;
    EXPECT_EQ(list.GetEditControl(), nullptr) << k.key;
    EXPECT_EQ(list.GetItemCount(), 1) << k.key;
    EXPECT_EQ(list.GetItemText(0, 0), "") << k.key;
    EXPECT_EQ(CWnd::GetFocus(), &list) << k.key;
  }
  EXPECT_EQ(c.low[1], low);
  EXPECT_EQ(c.high[1], high);
  EXPECT_TRUE(view->Analysis().watch.expressions[0].empty());

  // Typed on the empty row, each expression as typed, its value at 1 ms:
  // V(OUT) = 1 - e^-1.
  for (const char* typed : {"v(out)", "(V(OUT))"}) {
    Type(std::string(typed) + "\r");
    EXPECT_EQ(view->Analysis().watch.expressions[0].back(), typed);
  }
  ASSERT_EQ(list.GetItemCount(), 3);
  for (int row = 0; row < 2; ++row)
    EXPECT_NEAR(ParseValue(list.GetItemText(row, 1).c_str()), 1 - std::exp(-1.0), 2e-3) << list.GetItemText(row, 1);
}

}  // namespace
