// The tags of the analysis plot edited with the mouse and the edit keys as
// a designer edits them: dragged by their body and by their handles, boxed,
// cut, copied and pasted, each an undo step; their texts scaled with the
// window and the zoom. Read back from the pixels of the plot.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis_plot_fixture.h"
#include "core/numbers.h"
#include "dialog_driver.h"
#include "platform/frame.h"
#include "ui/draw_context.h"
#include "ui/undo_record.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::ClickOn;
using test::CountColour;
using test::CountDark;
using test::DialogUser;
using test::kSineDeck;

constexpr int kSelectionColour = 4;  // picked on the Colors page (a dark one)

class PlotObjects : public test::AnalysisPlot {
 protected:
  // The sine run, in Cursor mode with the left cursor on the valley at
  // 0.75 ms (-2 V) and the right one on the last point (2 ms, 0 V).
  CG2DDraw* RunWithCursors() {
    CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
    if (!view || view->curves.size() != 1) return nullptr;
    PickColours(*view, {{5, kSelectionColour}});  // "Select"
    view->SetFocus();
    Press(VK_F8);
    view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorValley, 0));
    return view;
  }
  void Drag(CG2DDraw& view, CPoint from, CPoint to, unsigned modifiers = 0) {
    Backend().InjectMouse(view, MouseAction::Press, MouseButton::Left, from, modifiers, 0);
    Backend().InjectMouse(view, MouseAction::Move, MouseButton::Left, {(from.x + to.x) / 2, (from.y + to.y) / 2},
                          modifiers, 0);
    Backend().InjectMouse(view, MouseAction::Move, MouseButton::Left, to, modifiers, 0);
    Backend().InjectMouse(view, MouseAction::Release, MouseButton::Left, to, modifiers, 0);
    PumpPendingMessages();
  }
  void Click(CG2DDraw& view, CPoint p, unsigned modifiers = 0) {
    Backend().InjectMouse(view, MouseAction::Click, MouseButton::Left, p, modifiers, 0);
    PumpPendingMessages();
  }
  static uint32_t Pixel(int colourIndex) {
    DrawContext colours;
    return PixelImage::FromColor(colours.ColorOf(colourIndex)) & 0xffffff;
  }
  // Pixels of the selection colour in the 7 x 7 square about a point (a
  // handle is 6 pixels wide).
  static int HandleInk(CG2DDraw& view, CPoint p) {
    view.UpdateWindow();
    return CountColour(view.BackingImage(), {p.x - 3, p.y - 3, p.x + 4, p.y + 4}, Pixel(kSelectionColour));
  }
  static double Sine(double t) { return 2.0 * std::sin(2.0 * std::numbers::pi * 1e3 * t); }
};

// A vertical tag between the cursors: selected by a click on its
// dimension line it shows a handle on the line, none at its ends while it
// is locked, as a new tag is; the line's handle moves the line alone.
// Freed in its dialog (a double click, Lock cleared) and selected again,
// it shows handles at both ends, and an end's handle snaps that end to the
// data point under the mouse (the peak). Each drag is the undo step "Move".
TEST_F(PlotObjects, HandlesMoveTheDimensionLineAndTheEnds) {
  CG2DDraw* view = RunWithCursors();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  Press('V', MOD_CONTROL | MOD_SHIFT);  // Tag Vertical
  ASSERT_EQ(view->objects.size(), 1u);
  PlotObject& tag = *view->objects[0];
  Press(VK_F7);  // Scale mode: Ctrl selects, a handle drags in any mode
  const CPoint low{PixelX(c, 0.75e-3), PixelY(c, -2.0)}, high{PixelX(c, 2e-3), PixelY(c, 0.0)};
  const CPoint middle{PixelX(c, tag.dimension), (low.y + high.y) / 2};
  EXPECT_EQ(HandleInk(*view, low), 0);
  Click(*view, {middle.x, middle.y - 10});
  EXPECT_FALSE(tag.flags & kObjectSelected) << "a plain click in Scale mode is a zoom box";
  Click(*view, {middle.x, middle.y - 10}, MOD_CONTROL);
  ASSERT_TRUE(tag.flags & kObjectSelected);
  ASSERT_TRUE(tag.kind & kObjectAnchored);
  EXPECT_GT(HandleInk(*view, middle), 20);
  for (CPoint end : {low, high}) EXPECT_LT(HandleInk(*view, end), 20) << end.x << "," << end.y;

  // The dimension line 40 pixels to the right; the ends stay.
  Drag(*view, middle, {middle.x + 40, middle.y + 25});
  const double pixel = (c.high[0] - c.low[0]) / (c.plotRight - c.plotLeft);
  EXPECT_NEAR(tag.dimension, c.PixelToValue(0, middle.x + 40), pixel);
  EXPECT_NEAR(tag.x1, 0.75e-3, 2.1e-6);
  EXPECT_NEAR(tag.x2, 2e-3, 2.1e-6);
  ASSERT_NE(view->CurrentUndo(), nullptr);
  EXPECT_EQ(view->CurrentUndo()->name, "Move");
  EXPECT_GT(HandleInk(*view, {middle.x + 40, middle.y}), 20);
  EXPECT_EQ(HandleInk(*view, middle), 0) << "the line left its old place";
  Press('Z', MOD_CONTROL);
  EXPECT_NEAR(view->objects[0]->dimension, (0.75e-3 + 2e-3) / 2, 2.1e-6);

  // Freed in its dialog, selected again: handles at both ends.
  int opened = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    ++opened;
    EXPECT_EQ(d.GetWindowText(), "Measure");
    ClickOn(d.GetDlgItem(111));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Backend().InjectMouse(*view, MouseAction::DoubleClick, MouseButton::Left, {middle.x, middle.y - 10}, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(opened, 1);
  PlotObject& undone = *view->objects[0];
  ASSERT_FALSE(undone.kind & kObjectAnchored);
  Click(*view, {middle.x, middle.y - 10}, MOD_CONTROL);
  ASSERT_TRUE(undone.flags & kObjectSelected);
  for (CPoint handle : {low, high, middle}) EXPECT_GT(HandleInk(*view, handle), 20) << handle.x << "," << handle.y;
  // The valley's end dragged near the peak at 1.25 ms snaps onto it: the
  // tag measures the 2 V from the peak down to the last point.
  Drag(*view, low, {PixelX(c, 1.25e-3) + 2, PixelY(c, 2.0) - 2});
  EXPECT_NEAR(undone.x1, 1.25e-3, 2 * pixel);
  EXPECT_NEAR(undone.y1, 2.0, 1e-3);
  EXPECT_NEAR(ParseValue(view->TagText(undone).c_str()), 2.0, 1e-2) << view->TagText(undone);
  EXPECT_GT(HandleInk(*view, {PixelX(c, undone.x1), PixelY(c, 2.0)}), 20);
}

// A point tag on the valley dragged by its text one period to the right
// lands on the next valley, its text with it; Undo puts it back.
TEST_F(PlotObjects, DraggingATagByItsTextMovesItToTheDataThere) {
  CG2DDraw* view = RunWithCursors();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  Press('L', MOD_CONTROL);  // Tag Left Cursor
  ASSERT_EQ(view->objects.size(), 1u);
  Press(VK_F7);
  const PlotObject& tag = *view->objects[0];
  const double labelX = tag.x2;
  // The text stands 20 right of and 40 above the valley.
  const CPoint text{PixelX(c, 0.75e-3) + 28, PixelY(c, -2.0) - 44};
  const int period = PixelX(c, 1.75e-3) - PixelX(c, 0.75e-3);
  Drag(*view, text, {text.x + period, text.y}, MOD_CONTROL);  // Scale mode drags a zoom box without Ctrl
  ASSERT_EQ(view->objects.size(), 1u);
  const PlotObject& moved = *view->objects[0];
  EXPECT_NEAR(moved.x1, 1.75e-3, 4.1e-6);
  EXPECT_NEAR(moved.y1, -2.0, 1e-3);
  EXPECT_NEAR(moved.x2, labelX + 1e-3, 2 * (c.high[0] - c.low[0]) / (c.plotRight - c.plotLeft));
  EXPECT_EQ(view->CurrentUndo()->name, "Move");
  // The text is drawn at its new place; Undo puts it back at the old one.
  const CRect oldText{text.x - 8, text.y - 12, text.x + 60, text.y + 4};
  const CRect newText{oldText.left + period, oldText.top, oldText.right + period, oldText.bottom};
  view->UpdateWindow();
  const int oldAfter = CountDark(view->BackingImage(), oldText), newAfter = CountDark(view->BackingImage(), newText);
  Press('Z', MOD_CONTROL);
  EXPECT_NEAR(view->objects[0]->x1, 0.75e-3, 2.1e-6);
  view->UpdateWindow();
  EXPECT_GT(CountDark(view->BackingImage(), oldText), oldAfter + 10);
  EXPECT_GT(newAfter, CountDark(view->BackingImage(), newText) + 10);
}

// Box selection (Shift held in Scale mode) takes the tags the box touches;
// Copy and Paste put snapped copies on the curve, Cut takes them off and
// Paste puts them back where they were; Delete clears; each an undo step.
TEST_F(PlotObjects, BoxSelectionCutCopyPasteAndClear) {
  CG2DDraw* view = RunWithCursors();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  Press('L', MOD_CONTROL);                // a point tag on the valley
  Press('V', MOD_CONTROL | MOD_SHIFT);    // a vertical tag between the cursors
  ASSERT_EQ(view->objects.size(), 2u);
  Press(VK_F7);
  // Nothing is selected: Copy is greyed.
  for (const auto& o : view->objects) ASSERT_FALSE(o->flags & kObjectSelected);
  auto copyEnabled = [&] {
    CCmdUI probe(kCmdEditCopy);
    probe.DoUpdate(view, true);
    return probe.enabled;
  };
  EXPECT_FALSE(copyEnabled());

  // A box over the point tag's text (20 right of and 40 above the valley)
  // touches only the point tag.
  const CPoint valley{PixelX(c, 0.75e-3), PixelY(c, -2.0)};
  Drag(*view, {valley.x + 28, valley.y - 50}, {valley.x + 40, valley.y - 44}, MOD_SHIFT);
  const PlotObject* point = view->objects[1].get();
  const PlotObject* vertical = view->objects[0].get();
  ASSERT_EQ(point->Kind(), unsigned(kObjectPointTag));
  EXPECT_TRUE(point->flags & kObjectSelected);
  EXPECT_FALSE(vertical->flags & kObjectSelected);
  EXPECT_EQ(c.low[0], 0.0) << "a box with Shift held does not zoom";
  // A box over both, from the plot's top-left to its bottom-right.
  Drag(*view, {c.plotLeft + 2, c.plotTop + 2}, {c.plotRight - 2, c.plotBottom - 2}, MOD_SHIFT);
  for (const auto& o : view->objects) EXPECT_TRUE(o->flags & kObjectSelected);
  EXPECT_TRUE(copyEnabled());

  // Copy, Paste: two more tags, selected, each end on the sine.
  Press('C', MOD_CONTROL);
  Press('V', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 4u);
  EXPECT_EQ(view->CurrentUndo()->name, "Paste");
  for (size_t i = 0; i < 2; ++i) {
    const PlotObject& copy = *view->objects[i];
    EXPECT_TRUE(copy.flags & kObjectSelected);
    EXPECT_NEAR(copy.y1, Sine(copy.x1), 0.02) << i;
    if (copy.Kind() == kObjectVerticalTag) {
      EXPECT_NEAR(copy.y2, Sine(copy.x2), 0.02);
    }
  }
  for (size_t i = 2; i < 4; ++i) EXPECT_FALSE(view->objects[i]->flags & kObjectSelected);
  Press('Z', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 2u);

  // Cut takes the selection (the selection came back with the undo) off
  // the plot, its text with it; Paste puts it back on the same data points.
  ASSERT_TRUE(view->objects[0]->flags & kObjectSelected);
  const double pointX = view->objects[1]->x1, verticalX2 = view->objects[0]->x2;
  const CRect pointText{valley.x + 18, valley.y - 56, valley.x + 110, valley.y - 38};
  view->UpdateWindow();
  const int tagged = CountDark(view->BackingImage(), pointText);
  Press('X', MOD_CONTROL);
  EXPECT_TRUE(view->objects.empty());
  EXPECT_EQ(view->CurrentUndo()->name, "Cut");
  view->UpdateWindow();
  EXPECT_LT(CountDark(view->BackingImage(), pointText), tagged - 10);
  Press('V', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 2u);
  const double pixel = (c.high[0] - c.low[0]) / (c.plotRight - c.plotLeft);
  EXPECT_NEAR(view->objects[1]->x1, pointX, 2 * pixel);
  EXPECT_NEAR(view->objects[0]->x2, verticalX2, 2 * pixel);
  view->UpdateWindow();
  EXPECT_NEAR(CountDark(view->BackingImage(), pointText), tagged, 3);

  // Delete clears the selected tags; Undo gives them back.
  Press(VK_DELETE);
  EXPECT_TRUE(view->objects.empty());
  EXPECT_EQ(view->CurrentUndo()->name, "Clear");
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(view->objects.size(), 2u);
}

// The texts of tags are drawn at the plot's font scale: the window's
// height against a full screen's (the screen less caption, menu and status
// bar), times the zoom of the Y axis; never below ten pixels.
TEST_F(PlotObjects, TagTextsScaleWithTheWindowAndTheZoom) {
  CG2DDraw* view = RunWithCursors();
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  // The right cursor's tag at 2 ms, 0 V: its text ends 60 left of and 40
  // above the point, where the sine is below 0 V.
  Press('R', MOD_CONTROL);
  ASSERT_EQ(view->objects.size(), 1u);
  Press(VK_F7);
  DrawContext dc;
  ASSERT_TRUE(view->GetDrawDC(dc));
  int full = GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYMENU);
  if (CWnd* bar = view->GetTopLevelParent()->GetDescendantWindow(AFX_IDW_STATUS_BAR); bar && bar->IsWindowVisible())
    full -= bar->GetWindowRect().Height();
  const double unzoomed = double(view->GetClientRect().Height()) / full;
  EXPECT_NEAR(view->GetFontScale(dc, 0), std::min(unzoomed, 3.0), 1e-9);
  EXPECT_NEAR(view->GetFontScale(dc, -1), std::min(unzoomed, 3.0), 1e-9);
  // A six-point font comes out ten pixels high.
  KeyFont small;
  small.height = -8;
  CFont font;
  view->CreateScaledFont(dc, small, false, 0, font);
  EXPECT_EQ(font.logFont.height, -10);
  view->ReleaseDrawDC(dc);

  const PlotObject& tag = *view->objects[0];
  auto textInk = [&] {
    view->UpdateWindow();
    const CPoint label{PixelX(c, tag.x2), PixelY(c, tag.y2)};
    return CountDark(view->BackingImage(), {label.x - 110, label.y - 60, label.x - 1, label.y - 1});
  };
  const int before = textInk();
  ASSERT_GT(before, 10);
  // A zoom box over 1.2 ms .. 2 ms and -1 V .. 2.2 V.
  const double span = c.high[1] - c.low[1];
  Drag(*view, {PixelX(c, 1.2e-3), PixelY(c, 2.2)}, {PixelX(c, 2e-3), PixelY(c, -1.0)});
  ASSERT_NEAR(c.high[1] - c.low[1], 3.2, 0.05);
  ASSERT_TRUE(view->GetDrawDC(dc));
  EXPECT_NEAR(view->GetFontScale(dc, 0), std::min(unzoomed * span / (c.high[1] - c.low[1]), 3.0), 1e-9);
  view->ReleaseDrawDC(dc);
  EXPECT_GT(textInk(), before * 3 / 2);
}

}  // namespace
