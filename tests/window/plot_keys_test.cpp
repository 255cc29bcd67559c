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

}  // namespace
