// The dialog that hosts a plot beside another window: where it opens (work
// area 0,0-1024,768 without a screen), what it keeps when it closes, and
// the repaint rule of the hosted views' modes.
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "plot/plot_host.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;

namespace {

class PlotHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUiState();
    ASSERT_TRUE(parent.CreateWindowObj("KvHostParent", "", WS_POPUP, CRect{0, 0, 10, 10}, nullptr, 0));
  }
  void TearDown() override {
    if (dialog && dialog->IsWindow()) dialog->DestroyWindow();
    parent.DestroyWindow();
  }
  // Opens the host dialog beside the parent at `where`.
  CRect Open(const CRect& where) {
    parent.MoveWindow(where, false);
    dialog = std::make_unique<CPlotHostDialog>(0, &savedPos, &parent);
    DialogTemplate t;
    t.rect = {0, 0, 120, 80};
    dialog->SetTemplate(t);
    view.windowKind = kKindFilterPlot;
    dialog->view = &view;
    dialog->savedWidth = &savedWidth;
    dialog->savedHeight = &savedHeight;
    EXPECT_TRUE(dialog->Create(0, &parent));
    return dialog->GetWindowRect();
  }

  CWnd parent;
  CPlotHostView view;
  std::unique_ptr<CPlotHostDialog> dialog;
  CPoint savedPos{-1, -1};
  int savedWidth = 0, savedHeight = 0;
};

TEST_F(PlotHost, OpensBesideItsParentWithinTheWorkArea) {
  struct Case {
    const char* what;
    CRect parent;
    CRect expected;
  } cases[] = {
      // More room on the right: at its right edge, square, tops aligned.
      {"room right", {300, 100, 500, 400}, {500, 100, 800, 400}},
      // Near the right edge: at the work area's left edge, no wider than
      // the room left of the parent.
      {"near the right edge", {200, 0, 1000, 700}, {0, 0, 200, 700}},
      // Less than half the width fits on the right: against the right edge.
      {"cramped", {100, 0, 900, 600}, {424, 0, 1024, 600}},
  };
  for (const Case& c : cases) {
    savedPos = {-1, -1};
    EXPECT_EQ(Open(c.parent), c.expected) << c.what;
    // The place found is the one kept for the next opening.
    EXPECT_EQ(savedPos, (CPoint{c.expected.left, c.expected.top})) << c.what;
    dialog->DestroyWindow();
  }
}

TEST_F(PlotHost, KeptSizeAndPlaceWinAndStayInsideTheWorkArea) {
  savedWidth = 200, savedHeight = 150;
  EXPECT_EQ(Open({300, 100, 500, 400}), (CRect{500, 100, 700, 250}));
  dialog->DestroyWindow();
  // A kept place near the bottom right corner: the far edges come in.
  savedPos = {900, 600};
  EXPECT_EQ(Open({300, 100, 500, 400}), (CRect{900, 600, 1024, 750}));
  dialog->DestroyWindow();
}

TEST_F(PlotHost, ClosingKeepsPlaceAndSizeExceptDuringAWalkthrough) {
  Open({300, 100, 500, 400});
  dialog->MoveWindow(CRect{40, 50, 240, 210}, false);
  dialog->SendMessage(WM_CLOSE);
  EXPECT_FALSE(dialog->IsWindow());
  EXPECT_EQ(savedPos, (CPoint{40, 50}));
  EXPECT_EQ(savedWidth, 200);
  EXPECT_EQ(savedHeight, 160);

  Open({300, 100, 500, 400});
  GetUiState().walkthroughPlaying = true;
  dialog->MoveWindow(CRect{10, 10, 110, 110}, false);
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kHostCloseButton, BN_CLICKED));
  GetUiState().walkthroughPlaying = false;
  EXPECT_FALSE(dialog->IsWindow());
  EXPECT_EQ(savedPos, (CPoint{40, 50}));
  EXPECT_EQ(savedWidth, 200);
  EXPECT_EQ(savedHeight, 160);
}

// The hosted view fills the dialog, gets the commands first and is the
// analysis plot while the dialog is open; a filter response starts with
// its cursors, and only entering or leaving Cursor mode repaints it.
TEST_F(PlotHost, HostedViewFillsTheDialogAndRepaintsOnCursorModeChanges) {
  Open({300, 100, 500, 400});
  EXPECT_EQ(view.GetParent(), dialog.get());
  EXPECT_EQ(view.GetWindowRect().Width(), dialog->GetClientRect().Width());
  EXPECT_EQ(view.GetWindowRect().Height(), dialog->GetClientRect().Height());
  EXPECT_EQ(GetUiState().analysis.plotView, &view);
  EXPECT_EQ(view.backColor, 7);
  EXPECT_EQ(view.editMode, kModeCursor);
  bool reached = false;
  view.MapCommand(24999, [&](UINT) { reached = true; });
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(24999, 0));
  EXPECT_TRUE(reached);

  struct Step {
    unsigned mode;
    bool repaints;
  } steps[] = {{kModeSelect, true}, {kModeScale, false}, {kModeCursor, true}, {kModeCursor, false}};
  for (const Step& s : steps) {
    view.UpdateWindow();
    view.SetEditMode(s.mode);
    EXPECT_EQ(view.editMode, s.mode);
    EXPECT_EQ(!view.GetUpdateRect().IsRectEmpty(), s.repaints) << s.mode;
  }
}

}  // namespace
