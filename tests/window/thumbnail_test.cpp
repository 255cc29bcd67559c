// The thumbnail plot as a designer uses it: opened from the Scope menu on a
// zoomed plot, its rectangle where the plot window looks; a new rectangle
// drawn in it sets the plot's ranges, one dragged with the right button
// moves them keeping their spans; closed and opened again it stands where
// it stood.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis_plot_fixture.h"
#include "plot/thumbnail.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::kSineDeck;

class Thumbnail : public test::AnalysisPlot {
 protected:
  void Drag(CWnd& w, CPoint from, CPoint to, MouseButton button) {
    Backend().InjectMouse(w, MouseAction::Press, button, from, 0, 0);
    Backend().InjectMouse(w, MouseAction::Move, button, {(from.x + to.x) / 2, (from.y + to.y) / 2}, 0, 0);
    Backend().InjectMouse(w, MouseAction::Move, button, to, 0, 0);
    Backend().InjectMouse(w, MouseAction::Release, button, to, 0, 0);
    PumpPendingMessages();
  }
  static uint32_t Rgb(int index) {
    DrawContext colours;
    return PixelImage::FromColor(colours.ColorOf(index)) & 0xffffff;
  }
};

TEST_F(Thumbnail, RectangleShowsAndSetsThePlotsRanges) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  PlotCurve& c = *view->curves[0];
  // A zoom box from 0.5 ms, 1 V to 1 ms, -1 V (Scale mode after the run).
  Drag(*view, {PixelX(c, 0.5e-3), PixelY(c, 1.0)}, {PixelX(c, 1e-3), PixelY(c, -1.0)}, MouseButton::Left);
  const double x0 = c.low[0], y1 = c.high[1];
  ASSERT_NEAR(x0, 0.5e-3, 2e-5);
  view->SetFocus();
  Press('S', MOD_ALT);
  Press('U');  // "Th&umb Nail Plot"
  PumpPendingMessages();
  CThumbnailDlg* t = OpenThumbnail();
  ASSERT_NE(t, nullptr);
  CThumbnailView& v = t->thumbnail;
  v.UpdateWindow();
  ASSERT_EQ(v.curves.size(), 1u);
  // The thumbnail makes its copies anew at every paint: each check reads the
  // copy it holds then.
  auto copy = [&v]() -> const PlotCurve& { return *v.curves.at(0); };
  // The copy spans the whole sine (0..2 ms) with its margin.
  EXPECT_LT(copy().low[0], 0.0);
  EXPECT_GT(copy().high[0], 2e-3);
  CPoint first, second;
  ASSERT_TRUE(t->GetRangeRect(&first, &second));
  EXPECT_EQ(first.x, copy().ValueToPixel(0, x0));
  EXPECT_EQ(second.y, copy().ValueToPixel(1, y1));
  // The rectangle's pixels: on its left edge half way up.
  const int n = test::CountColour(v.BackingImage(), {first.x - 1, (first.y + second.y) / 2 - 2, first.x + 2,
                                                     (first.y + second.y) / 2 + 3},
                                  Rgb(12));
  EXPECT_GT(n, 0);
  // The sine's curve is drawn in the thumbnail too, at its crest.
  EXPECT_GT(test::CountColour(v.BackingImage(),
                              {copy().ValueToPixel(0, 0.25e-3) - 1, copy().ValueToPixel(1, 2.0) - 1,
                               copy().ValueToPixel(0, 0.25e-3) + 2, copy().ValueToPixel(1, 2.0) + 2},
                              Rgb(view->CurveColor(c))),
            0);

  // A new rectangle drawn in the thumbnail: the plot shows what it covers.
  const CPoint a{copy().ValueToPixel(0, 1.2e-3), copy().ValueToPixel(1, 1.5)},
      b{copy().ValueToPixel(0, 1.6e-3), copy().ValueToPixel(1, -0.5)};
  Drag(v, a, b, MouseButton::Left);
  EXPECT_DOUBLE_EQ(c.low[0], copy().PixelToValue(0, a.x));
  EXPECT_DOUBLE_EQ(c.high[0], copy().PixelToValue(0, b.x));
  EXPECT_DOUBLE_EQ(c.low[1], copy().PixelToValue(1, b.y));
  EXPECT_DOUBLE_EQ(c.high[1], copy().PixelToValue(1, a.y));
  // Dragged with the right button by 20 pixels across: the spans stay.
  const double spanX = c.high[0] - c.low[0], spanY = c.high[1] - c.low[1];
  ASSERT_TRUE(t->GetRangeRect(&first, &second));
  Drag(v, {(first.x + second.x) / 2, (first.y + second.y) / 2}, {(first.x + second.x) / 2 + 20, (first.y + second.y) / 2},
       MouseButton::Right);
  EXPECT_NEAR(c.high[0] - c.low[0], spanX, spanX * 1e-9);
  EXPECT_NEAR(c.high[1] - c.low[1], spanY, std::fabs(spanY) * 1e-9);
  EXPECT_DOUBLE_EQ(c.low[0], copy().PixelToValue(0, first.x + 20));

  // Closed, then opened again where it stood.
  t->MoveWindow(CRect{40, 50, 300, 250}, true);
  const CRect placed = t->GetWindowRect();
  t->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  EXPECT_EQ(OpenThumbnail(), nullptr);
  view->SetFocus();
  Press('S', MOD_ALT);
  Press('U');
  PumpPendingMessages();
  ASSERT_NE(OpenThumbnail(), nullptr);
  EXPECT_EQ(OpenThumbnail()->GetWindowRect(), placed);
  // Leaving the analysis closes it with the plot window.
  LeaveAnalysisMode();
  PumpPendingMessages();
  EXPECT_EQ(OpenThumbnail(), nullptr);
}

}  // namespace
