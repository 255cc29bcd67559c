// The analysis plot window's View options chosen from its Scope menu with
// the keyboard, as a designer chooses them, and read back from the pixels:
// tokens on the curves, plus marks at the grid crossings, the grids, the
// ruler, data points, the baseline and Same Y Scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "analysis_plot_fixture.h"
#include "circuit/analysis_records.h"
#include "platform/tooltip.h"
#include "plot/analysis_window.h"
#include "ui/draw_context.h"
#include "ui/font_sheet.h"
#include "ui/status_bar2.h"
#include "ui/undo_record.h"

using namespace kv;
using namespace kv::platform;

namespace {

using test::CountColour;
using test::kBranchesDeck;
using test::kSineDeck;
using test::CountDark;

class PlotWindow : public test::AnalysisPlot {
 protected:
  // Alt+S opens the Scope menu; the keys walk it (a letter that several
  // items share moves between them, Enter chooses).
  void Scope(std::initializer_list<int> keys) {
    Press('S', MOD_ALT);
    for (int key : keys) Press(key);
    PumpPendingMessages();
  }
  uint32_t Pixel(int colourIndex) const {
    DrawContext colours;
    return PixelImage::FromColor(colours.ColorOf(colourIndex)) & 0xffffff;
  }
  bool IsColour(const CG2DDraw& view, int x, int y, uint32_t pixel) {
    const PixelImage& image = const_cast<CG2DDraw&>(view).BackingImage();
    return x >= 0 && y >= 0 && x < image.Width() && y < image.Height() && (image.Pixel(x, y) & 0xffffff) == pixel;
  }
};

// Three flat curves in one plot group on a fixed 0..4 scale.
const char kLevelsDeck[] =
    "levels\nV1 a 0 DC 1\nV2 b 0 DC 2\nV3 c 0 DC 3\nR1 a 0 1k\nR2 b 0 1k\nR3 c 0 1k\n"
    ".tran 0.1m 10m\n.plot tran v(a) v(b) v(c) 0 4\n.end\n";

// Tokens: the group's first curve has none; the second is marked by
// filled squares, the third by squares of the plot's background; one
// token every more than 4 x (plot width / 80) pixels along the curve,
// and one left of each marked curve's title.
// Pixels of a rectangle other than its background.
int CountInk(const PixelImage& image, CRect r, uint32_t background) {
  int n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(image.Height(), int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(image.Width(), int(r.right)); ++x)
      n += (image.Pixel(x, y) & 0xffffff) != (background & 0xffffff);
  return n;
}

TEST_F(PlotWindow, TokensMarkTheCurvesAfterTheFirstOfTheirGroup) {
  CG2DDraw* view = OpenAndRun("levels.ckt", kLevelsDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 3u);
  view->SetFocus();
  const uint32_t tokenBit = 0x4;
  ASSERT_FALSE(view->Analysis().Limits(0).option & tokenBit);
  Scope({'T', VK_RETURN});  // "&Tokens" shares its letter with "&Trackers"
  ASSERT_TRUE(view->Analysis().Limits(0).option & tokenBit);
  view->UpdateWindow();

  const PlotCurve& a = *view->curves[0];
  const PlotCurve& b = *view->curves[1];
  const PlotCurve& c = *view->curves[2];
  const int width = b.plotRight - b.plotLeft, height = b.plotBottom - b.plotTop;
  const int s = std::max(2, std::min(width / 80 / 2, height / 80 / 2));
  const int spacing = 4 * (width / 80);
  const uint32_t back = Pixel(view->plotBackColor);
  auto tokenColumns = [&](const PlotCurve& curve) {
    // A token's square reaches s rows above the line; the line alone does not.
    const uint32_t ink = Pixel(view->CurveColor(curve));
    const int y = PixelY(curve, curve.yText == "V(B)" ? 2.0 : curve.yText == "V(C)" ? 3.0 : 1.0);
    std::vector<int> centres;
    for (int x = curve.plotLeft + 1; x < curve.plotRight; ++x)
      if (IsColour(*view, x, y - s, ink) && IsColour(*view, x + 2 * s, y - s, ink) && !IsColour(*view, x - 1, y - s, ink))
        centres.push_back(x + s);
    return centres;
  };
  EXPECT_TRUE(tokenColumns(a).empty());
  const std::vector<int> filled = tokenColumns(b), hollow = tokenColumns(c);
  ASSERT_GE(filled.size(), 5u);
  // One data point every 0.1 ms: the next token is at the first point past
  // the spacing.
  const double pointPixels = 0.1e-3 / (b.high[0] - b.low[0]) * width;
  EXPECT_GT(filled[0] - b.plotLeft, spacing);
  for (size_t i = 1; i < filled.size(); ++i) {
    EXPECT_GT(filled[i] - filled[i - 1], spacing) << i;
    EXPECT_LE(filled[i] - filled[i - 1], spacing + pointPixels + 1.5) << i;
  }
  // The second curve's squares are filled; the third's hold the background
  // over the line.
  EXPECT_TRUE(IsColour(*view, filled[1], PixelY(b, 2.0) - s + 1, Pixel(view->CurveColor(b))));
  ASSERT_EQ(hollow.size(), filled.size());
  EXPECT_EQ(hollow, filled);
  EXPECT_TRUE(IsColour(*view, hollow[1], PixelY(c, 3.0) - s + 1, back));
  // A token beside each marked title.
  auto titleToken = [&](const PlotCurve& curve) {
    int n = 0;
    for (int x = curve.yTitleX - view->maxCharWidth; x < curve.yTitleX; ++x)
      for (int y = curve.yTitleY; y < curve.yTitleY + view->textHeight; ++y)
        n += IsColour(*view, x, y, Pixel(view->CurveColor(curve)));
    return n;
  };
  EXPECT_EQ(titleToken(a), 0);
  EXPECT_GT(titleToken(b), 4);
  EXPECT_GT(titleToken(c), 4);

  // Off again, no square is left.
  Scope({'T', VK_RETURN});
  view->UpdateWindow();
  EXPECT_TRUE(tokenColumns(b).empty());
}

// Plus marks: with both grids on, a "+" at every grid crossing and only
// ticks of the lines at the frame; with one grid, a dot at each crossing
// and no lines. Plus Mark and Ruler exclude each other.
TEST_F(PlotWindow, PlusMarksAtTheGridCrossings) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->SetFocus();
  const PlotCurve& c = *view->curves[0];
  AnalysisLimits& limits = view->Analysis().Limits(0);
  ASSERT_EQ(limits.option & 0x18, 0x18u);  // both grids
  ASSERT_GT(c.grid[0], 0.0);
  ASSERT_GT(c.grid[1], 0.0);
  const uint32_t grid = Pixel(view->gridColor);
  // Crossings away from the sine, with the next X line's crossing.
  struct Crossing { int x, y, nextX; };
  std::vector<Crossing> crossings;
  for (double x = c.low[0] + c.grid[0]; x + c.grid[0] < c.high[0] - c.grid[0] * 1e-6; x += c.grid[0])
    for (double y = c.low[1] + c.grid[1]; y < c.high[1] - c.grid[1] * 1e-6; y += c.grid[1]) {
      const double sine = 2 * std::sin(2 * M_PI * 1e3 * x), next = 2 * std::sin(2 * M_PI * 1e3 * (x + c.grid[0] / 2));
      if (std::fabs(sine - y) > 0.4 && std::fabs(next - y) > 0.4) crossings.push_back({PixelX(c, x), PixelY(c, y), PixelX(c, x + c.grid[0])});
    }
  ASSERT_GE(crossings.size(), 3u);
  auto gridNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (IsColour(*view, x + dx, y + dy, grid)) return true;
    return false;
  };
  // Grid pixels on the Y line halfway to the next X line.
  auto lineBetween = [&](const Crossing& k) {
    int n = 0;
    for (int x = (k.x + k.nextX) / 2 - 3; x <= (k.x + k.nextX) / 2 + 3; ++x) n += gridNear(x, k.y);
    return n;
  };
  for (const Crossing& k : crossings) EXPECT_GT(lineBetween(k), 0) << "dotted grid line at row " << k.y;

  // Scope > Plus Mark: the item five below "&Tokens" (whose letter it
  // shares with "&Trackers").
  Scope({'T', VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_TRUE(limits.plusMark);
  view->UpdateWindow();
  for (const Crossing& k : crossings) {
    EXPECT_TRUE(gridNear(k.x - 4, k.y) && gridNear(k.x + 4, k.y) && gridNear(k.x, k.y - 4) && gridNear(k.x, k.y + 4))
        << "no + at " << k.x << "," << k.y;
    EXPECT_EQ(lineBetween(k), 0) << "a grid line between the marks at row " << k.y;
  }
  // The X lines keep their ticks at the frame.
  EXPECT_TRUE(gridNear(crossings[0].x, c.plotTop + 3));
  EXPECT_FALSE(gridNear(crossings[0].x, PixelY(c, c.low[1] + 1.5 * c.grid[1])));

  // The ruler takes the plus marks off, and they take the ruler off.
  Scope({'R'});  // "&Ruler" (greyed "Tag &Right Cursor" takes no part)
  EXPECT_TRUE(limits.option & 0x2);
  EXPECT_FALSE(limits.plusMark);
  Scope({'T', VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  EXPECT_TRUE(limits.plusMark);
  EXPECT_FALSE(limits.option & 0x2);

  // Without the vertical axis grids the crossings are dots, no "+".
  Scope({'V'});  // "&Vertical Axis Grids"
  ASSERT_FALSE(limits.option & 0x10);
  view->UpdateWindow();
  for (const Crossing& k : crossings) {
    EXPECT_TRUE(gridNear(k.x, k.y)) << "no dot at " << k.x << "," << k.y;
    EXPECT_FALSE(IsColour(*view, k.x + 4, k.y, grid) || IsColour(*view, k.x, k.y + 4, grid));
  }
  EXPECT_FALSE(gridNear(crossings[0].x, c.plotTop + 3));
}

// Keep Cursors on Same Branch: turned on, the right cursor joins the left
// cursor's branch at its own offset; Up and Down then move both cursors
// to the other branch.
TEST_F(PlotWindow, KeepCursorsOnSameBranch) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  ASSERT_EQ(view->runCount, 2);
  ASSERT_FALSE(CAPDraw::keepCursorsOnBranch);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  const PlotCurve& c = *view->curves[0];
  const int first1 = c.runFirst[1];
  auto run = [&](int cursor) { return view->FindRunOfSample(c.cursorSample[cursor], 0); };
  ASSERT_EQ(run(0), 0);
  ASSERT_EQ(run(1), 0);
  const int rightOffset = c.cursorSample[1] - c.runFirst[0];
  for (int i = 0; i < 5; ++i) Press(VK_RIGHT);  // the left cursor to V1 = 0.5 V
  EXPECT_NEAR(c.cursorX[0], 0.5, 1e-9);
  Press(VK_UP);  // the left cursor alone to the V2 = 1 V branch
  EXPECT_EQ(run(0), 1);
  EXPECT_EQ(run(1), 0);
  EXPECT_NEAR(c.cursorY[0], 1.5, 1e-6);

  // The left side of the right cursor's box where the V2 = 1 V branch
  // reaches its X (the plot's right edge).
  auto boxInk = [&] {
    view->UpdateWindow();
    const int x = PixelX(c, 2.0), y = PixelY(c, 3.0);
    int n = 0;
    for (int dy = -3; dy <= 3; ++dy) n += !IsColour(*view, x - 4, y + dy, Pixel(view->plotBackColor));
    return n;
  };
  const int before = boxInk();
  // Scope > Keep Cursors on Same Branch: below "Tag &Vertical" (whose
  // letter it shares with "&Vertical Axis Grids"), past the greyed Delete
  // All Objects and Align Cursors.
  Scope({'V', 'V', VK_DOWN, VK_RETURN});
  ASSERT_TRUE(CAPDraw::keepCursorsOnBranch);
  EXPECT_EQ(run(1), 1);
  EXPECT_EQ(c.cursorSample[1], first1 + rightOffset);
  EXPECT_NEAR(c.cursorX[1], 2.0, 1e-9);
  EXPECT_NEAR(c.cursorY[1], 3.0, 1e-6);
  EXPECT_GE(boxInk(), before + 4);
  EXPECT_NEAR(c.cursorY[0], 1.5, 1e-6);  // the left cursor stays

  // Down moves both back to the V2 = 0 branch, each at its own X.
  Press(VK_DOWN);
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(run(1), 0);
  EXPECT_NEAR(c.cursorY[0], 0.5, 1e-6);
  EXPECT_NEAR(c.cursorY[1], 2.0, 1e-6);
  Scope({'V', 'V', VK_DOWN, VK_RETURN});
  EXPECT_FALSE(CAPDraw::keepCursorsOnBranch);
}

// Entering analysis mode puts the other document windows out of sight;
// closing the plot window (Ctrl+F4) shows them again. The run caption
// carries the date and time stamp at its right, the caption itself at the
// plot's left; the mouse tracker's tip waits 100 ms.
TEST_F(PlotWindow, AnalysisModeSetsTheOtherWindowsAsideAndStampsTheCaption) {
  CTxtDraw* other = OpenDeck("other.ckt", kBranchesDeck);
  CTxtDraw* analysed = OpenDeck("sine.ckt", kSineDeck);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(analysed, nullptr);
  ASSERT_TRUE(other->frame->IsWindowVisible());
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(other->frame->IsWindowVisible());
  EXPECT_TRUE(analysed->frame->IsWindow());
  ASSERT_NE(view->MouseTrackerTip(), nullptr);
  EXPECT_EQ(view->MouseTrackerTip()->InitialDelay(), 100u);

  Run();
  ASSERT_EQ(view->curves.size(), 1u);
  view->UpdateWindow();
  const PlotCurve& c = *view->curves[0];
  const PixelImage& image = view->BackingImage();
  const int top = 0, bottom = c.plotTop - 1;
  EXPECT_GT(CountDark(image, {c.plotRight - 30, top, c.plotRight, bottom}), 10) << "no stamp";
  EXPECT_GT(CountInk(image, {c.plotLeft, top, c.plotLeft + 20, bottom}, Pixel(view->backColor)), 10)
      << "caption not at the left";

  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  PumpPendingMessages();
  EXPECT_EQ(AnalysisPlotView(), nullptr);
  EXPECT_TRUE(other->frame->IsWindowVisible());
  EXPECT_TRUE(analysed->frame->IsWindowVisible());
}

// Dark (text) pixel rows in a rectangle: the height a text takes.
int InkedRows(const PixelImage& image, CRect r) {
  int rows = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(image.Height(), int(r.bottom)); ++y)
    rows += CountDark(image, {r.left, y, r.right, y + 1}) > 0;
  return rows;
}

// Change Color and Change Font (Edit > Change) of a tag selected with the
// mouse, each an undo step; with nothing selected Change Font edits the
// plot's own font (titles and scales).
TEST_F(PlotWindow, ChangeColorAndFontOfATagAndOfThePlot) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  PickColours(*view, {{5, 12}});  // "Select" in blue
  const PlotCurve& c = *view->curves[0];
  view->SetFocus();
  Press(VK_F8);
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCursorValley, 0));  // the left cursor on the valley
  Press('L', MOD_CONTROL);  // Tag Left Cursor
  ASSERT_EQ(view->objects.size(), 1u);
  PlotObject& tag = *view->objects[0];
  Press(VK_F7);  // Scale mode
  ASSERT_FALSE(view->cursorMode);
  // The tag's text stands 20 right of and 40 above the valley.
  const CPoint label{PixelX(c, 0.75e-3) + 20, PixelY(c, -2.0) - 40};
  const CRect textBox{label.x, label.y - 2 * view->textHeight, label.x + 120, label.y + 2};
  // In Scale mode Ctrl selects (a plain click starts a zoom box).
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, CPoint{label.x + 8, label.y - 4}, MOD_CONTROL, 0);
  PumpPendingMessages();
  ASSERT_TRUE(tag.flags & kObjectSelected);
  view->UpdateWindow();
  EXPECT_GT(CountColour(view->BackingImage(), textBox, Pixel(12)), 3) << "the selected tag is drawn in the selection colour";

  // Edit > Change: in analysis mode the last item of Edit that can be
  // chosen (Up from the top wraps to it); then its item by its letter.
  auto change = [&](int letter) {
    for (int key : {int(VK_UP), int(VK_RIGHT), letter}) {
      if (key == VK_UP) Press('E', MOD_ALT);
      Press(key);
    }
    PumpPendingMessages();
  };
  constexpr int kGreen = 2;
  SetModalRunner([](CDialog& d) {
    if (auto* sheet = dynamic_cast<CPropertySheet*>(&d)) {
      sheet->GetPage(0)->ClickButton(kColorPageCells + kGreen);
      sheet->ClickButton(IDOK);
    } else {
      d.EndDialog(IDCANCEL);
    }
    return d.Result();
  });
  const int oldColour = tag.textColour;
  change('O');  // "C&olor..."
  EXPECT_EQ(tag.textColour, kGreen);
  ASSERT_NE(view->CurrentUndo(), nullptr);
  EXPECT_EQ(view->CurrentUndo()->name, "Change Color");
  // Let go of the selection (a Shift click, which selects, away from the
  // plot): the tag shows green.
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, CPoint{2, 2}, MOD_SHIFT, 0);
  PumpPendingMessages();
  ASSERT_FALSE(view->objects[0]->flags & kObjectSelected);
  view->UpdateWindow();
  EXPECT_GT(CountColour(view->BackingImage(), textBox, Pixel(kGreen)), 3);
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(view->objects[0]->textColour, oldColour);
  Press('Y', MOD_CONTROL);
  EXPECT_EQ(view->objects[0]->textColour, kGreen);

  // Change Font of the selected tag: 20 points.
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, CPoint{label.x + 8, label.y - 4}, MOD_CONTROL, 0);
  PumpPendingMessages();
  ASSERT_TRUE(view->objects[0]->flags & kObjectSelected);
  view->UpdateWindow();
  // The selected tag is drawn in the selection colour: a larger text has more of it.
  const CRect tagArea{label.x - 5, label.y - 60, label.x + 220, label.y + 4};
  const int smallInk = CountColour(view->BackingImage(), tagArea, Pixel(12));
  SetModalRunner([](CDialog& d) {
    if (auto* sheet = dynamic_cast<CPropertySheet*>(&d)) {
      sheet->GetPage(0)->SetDlgItemText(kFontSizeCombo, "20");
      sheet->ClickButton(IDOK);
    } else {
      d.EndDialog(IDCANCEL);
    }
    return d.Result();
  });
  change('F');  // "&Font..."
  EXPECT_EQ(view->objects[0]->font.height, -(20 * 96 / 72));
  EXPECT_EQ(view->CurrentUndo()->name, "Change Font");
  view->UpdateWindow();
  EXPECT_GT(CountColour(view->BackingImage(), tagArea, Pixel(12)), smallInk * 3 / 2);

  // Nothing selected: the plot's font grows (its curve title with it).
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, CPoint{2, 2}, MOD_SHIFT, 0);
  PumpPendingMessages();
  const int titleHeight = view->textHeight;
  change('F');
  EXPECT_EQ(view->plotFont.height, -(20 * 96 / 72));
  view->UpdateWindow();
  EXPECT_GT(view->textHeight, titleHeight + 3);
  const PlotCurve& laidOut = *view->curves[0];
  EXPECT_GT(InkedRows(view->BackingImage(), {laidOut.yTitleX, laidOut.yTitleY, laidOut.yTitleX + 40,
                                             laidOut.yTitleY + view->textHeight}),
            titleHeight);
}

// The View options of the Scope menu, each chosen by its letter and read
// back from the pixels on the known sine: data points marked, the grids
// turned to ruler ticks, each axis's grid lines, the baseline at 0 V; each
// chosen again gives the picture back.
TEST_F(PlotWindow, ViewOptionsShowInThePlot) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->SetFocus();
  const PlotCurve& c = *view->curves[0];
  AnalysisLimits& limits = view->Analysis().Limits(0);
  ASSERT_GT(c.grid[0], 0.0);
  const uint32_t grid = Pixel(view->gridColor), curve = Pixel(view->CurveColor(c)), baseline = Pixel(view->baselineColor);
  // Grid pixels within two rows (a dotted line) or two columns of a point.
  auto gridAround = [&](int x, int y, bool vertical) {
    int n = 0;
    for (int d = -2; d <= 2; ++d) n += IsColour(*view, vertical ? x : x + d, vertical ? y + d : y, grid);
    return n > 0;
  };
  // The X line at 0.4 ms (the sine is at 1.18 V there) at -0.5 V, away
  // from the curve and from the Y lines (every volt), and its tick at the
  // top; the Y line at -1 V at 1.8 ms, halfway between two X lines (the
  // sine is at -1.9 V there).
  const int xLine = PixelX(c, 0.4e-3), belowCurve = PixelY(c, -0.5), yLine = PixelY(c, -1.0);
  const int between = PixelX(c, 1.6e-3 + c.grid[0] / 2);
  struct Case {
    int key;
    uint32_t bit;
    std::function<bool()> shown;  // the option's mark in the picture
  };
  // The peak at 0.25 ms is a stored point: its mark reaches 3 pixels below it.
  const int peakX = PixelX(c, 0.25e-3), peakY = PixelY(c, 2.0);
  const std::vector<Case> cases = {
      {'D', 0x1, [&] { return IsColour(*view, peakX + 3, peakY + 3, curve); }},
      {'R', 0x2, [&] { return !gridAround(xLine, belowCurve, true) && gridAround(xLine, c.plotTop + 3, true); }},
      {'H', 0x8, [&] { return gridAround(xLine, belowCurve, true) && gridAround(xLine, c.plotTop + 3, true); }},
      {'V', 0x10, [&] { return gridAround(between, yLine, false); }},
      {'B', 0x10000, [&] {
         int n = 0;
         for (int x = c.plotLeft + 1; x < c.plotRight; ++x) n += IsColour(*view, x, PixelY(c, 0.0), baseline);
         return n > (c.plotRight - c.plotLeft) * 9 / 10;
       }},
  };
  for (const Case& k : cases) {
    const bool before = (limits.option & k.bit) != 0;
    view->UpdateWindow();
    EXPECT_EQ(k.shown(), before) << char(k.key) << " before";
    Scope({k.key});
    EXPECT_EQ((limits.option & k.bit) != 0, !before) << char(k.key);
    view->UpdateWindow();
    EXPECT_EQ(k.shown(), !before) << char(k.key) << " chosen";
    Scope({k.key});
    EXPECT_EQ((limits.option & k.bit) != 0, before) << char(k.key);
    view->UpdateWindow();
    EXPECT_EQ(k.shown(), before) << char(k.key) << " chosen again";
  }
}

// Minor Log Grids on an AC plot's frequency axis (10 Hz to 100 kHz): the
// lines at 2-9 times each decade come and go; the decade lines stay.
TEST_F(PlotWindow, MinorLogGridsOnTheFrequencyAxis) {
  CG2DDraw* view = OpenAndRun("lowpass.ckt",
                              "lowpass\nV1 in 0 AC 1\nR1 in a 1k\nC1 a 0 1u\n.ac dec 10 10 100k\n"
                              ".plot ac v(a)\n.end\n", 1);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 1u);
  view->SetFocus();
  const PlotCurve& c = *view->curves[0];
  ASSERT_FALSE(c.linear[0]);
  AnalysisLimits& limits = view->Analysis().Limits(1);
  ASSERT_TRUE(limits.option & 0x20);
  const uint32_t grid = Pixel(view->gridColor);
  // The grid's pixels in the column at `f`, less the rows where the
  // horizontal grid lines cross it (those cross the column at 150 Hz too,
  // where no vertical line of either kind stands).
  auto gridRows = [&](double f) {
    const int x = PixelX(c, f), clear = PixelX(c, 150);
    auto near = [&](int at, int y) {
      int n = 0;
      for (int dx = -1; dx <= 1; ++dx) n += IsColour(*view, at + dx, y, grid);
      return n;
    };
    int n = 0;
    for (int y = c.plotTop + 2; y < c.plotBottom - 1; ++y)
      if (near(clear, y) == 0) n += near(x, y);
    return n;
  };
  view->UpdateWindow();
  EXPECT_GT(gridRows(300), 10);
  EXPECT_GT(gridRows(1000), 10);
  Scope({'M'});
  EXPECT_FALSE(limits.option & 0x20);
  view->UpdateWindow();
  EXPECT_EQ(gridRows(300), 0);
  EXPECT_GT(gridRows(1000), 10);
  Scope({'M'});
  view->UpdateWindow();
  EXPECT_GT(gridRows(300), 10);
}

// Same Y Scales: two curves of one plot group (the sine and its divided
// half) on one merged Y scale, drawn by it, with one scale column; off,
// each has its own. A new plot starts with it on (the default of new
// analysis plots).
TEST_F(PlotWindow, SameYScalesMergesTheGroupsYRanges) {
  CG2DDraw* view = OpenAndRun("two.ckt",
                              "two\nV1 a 0 SIN(0 2 1k)\nR1 a b 1k\nR2 b 0 1k\n.tran 2u 2m 0 2u\n"
                              ".plot tran v(a) v(b)\n.end\n", 0);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->curves.size(), 2u);
  view->SetFocus();
  const PlotCurve& a = *view->curves[0];
  const PlotCurve& b = *view->curves[1];
  ASSERT_EQ(a.plotGroup, b.plotGroup);
  ASSERT_TRUE(view->sameYScales);
  EXPECT_DOUBLE_EQ(b.high[1], a.high[1]);
  // Scope > Same Y Scales (six below "&Tokens") off.
  Scope({'T', VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_FALSE(view->sameYScales);
  ASSERT_NE(a.high[1], b.high[1]);
  EXPECT_TRUE(b.ownsYScale);
  // Is the half's peak (1 V at 0.25 ms) drawn where a range puts it?
  auto peakAt = [&](double low, double high) {
    view->UpdateWindow();
    const int x = PixelX(b, 0.25e-3);
    const int y = int(std::lround(b.plotBottom - (1.0 - low) / (high - low) * (b.plotBottom - b.plotTop)));
    for (int dy = -1; dy <= 1; ++dy)
      if (IsColour(*view, x, y + dy, Pixel(view->CurveColor(b)))) return true;
    return false;
  };
  const double ownLow = b.low[1], ownHigh = b.high[1];
  EXPECT_TRUE(peakAt(ownLow, ownHigh));
  // On again.
  Scope({'T', VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_TRUE(view->sameYScales);
  EXPECT_DOUBLE_EQ(b.low[1], a.low[1]);
  EXPECT_DOUBLE_EQ(b.high[1], a.high[1]);
  EXPECT_LE(a.low[1], -2.0);
  EXPECT_GE(a.high[1], 2.0);
  EXPECT_FALSE(b.ownsYScale);
  EXPECT_TRUE(peakAt(a.low[1], a.high[1]));
  EXPECT_FALSE(peakAt(ownLow, ownHigh));
  Scope({'T', VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_FALSE(view->sameYScales);
  EXPECT_TRUE(b.ownsYScale);
  EXPECT_DOUBLE_EQ(b.low[1], ownLow);
  EXPECT_DOUBLE_EQ(b.high[1], ownHigh);
  EXPECT_TRUE(peakAt(ownLow, ownHigh));
}

// Next Interpolated Data Point (Scope > Cursor Functions): on the sine's
// 0..2 ms axis the cursor steps by 10 us (a hundredth of the decade of the
// span) and reads the curve between its stored points.
TEST_F(PlotWindow, NextInterpolatedDataPointStepsOnARoundGrid) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  Press(VK_F8);
  const PlotCurve& c = *view->curves[0];
  ASSERT_NEAR(c.cursorX[0], 0.0, 1e-12);
  // The cursor functions' sub-menu opens with nothing highlighted.
  Scope({'C', 'C', VK_DOWN, VK_DOWN, VK_RETURN});
  ASSERT_EQ(view->cursorFunction, unsigned(kCursorNextInterpolated));
  auto sine = [](double t) { return 2 * std::sin(2 * M_PI * 1e3 * t); };
  // Between stored points 2 us apart the straight line is within
  // (2 us)^2 / 8 x the curvature of the sine.
  const double lineError = 2.0 * std::pow(2 * M_PI * 1e3 * 2e-6, 2) / 8;
  EXPECT_NEAR(c.cursorX[0], 10e-6, 1e-15);
  EXPECT_NEAR(c.cursorY[0], sine(10e-6), lineError);
  for (int i = 0; i < 4; ++i) Press(VK_RIGHT);
  EXPECT_NEAR(c.cursorX[0], 50e-6, 1e-15);
  EXPECT_NEAR(c.cursorY[0], sine(50e-6), lineError);
  Press(VK_LEFT);
  EXPECT_NEAR(c.cursorX[0], 40e-6, 1e-15);
  EXPECT_NEAR(c.cursorY[0], sine(40e-6), lineError);
}

// Top (Alt+Home) and Bottom (Alt+End) put the cursor on the branch whose
// value at its X is the highest or the lowest: V(B) = V1 + V2 is 1 V
// higher on the V2 = 1 V branch. With a key the cursor first moves a point.
TEST_F(PlotWindow, TopAndBottomChooseTheBranch) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, 2);
  view->SetFocus();
  Press(VK_F8);
  const PlotCurve& c = *view->curves[0];
  auto run = [&] { return view->FindRunOfSample(c.cursorSample[0], 0); };
  for (int i = 0; i < 3; ++i) Press(VK_RIGHT);  // V1 = 0.3 V on the V2 = 0 branch
  ASSERT_EQ(run(), 0);
  Press(VK_HOME, MOD_ALT);
  EXPECT_EQ(run(), 1);
  EXPECT_NEAR(c.cursorX[0], 0.3, 1e-9);
  EXPECT_NEAR(c.cursorY[0], 1.3, 1e-6);
  Press(VK_END, MOD_ALT);
  EXPECT_EQ(run(), 0);
  EXPECT_NEAR(c.cursorY[0], 0.3, 1e-6);
  // Up under Top moves right a point, then to the top branch.
  Press(VK_HOME, MOD_ALT);
  Press(VK_UP);
  EXPECT_EQ(run(), 1);
  EXPECT_NEAR(c.cursorX[0], 0.4, 1e-9);
  EXPECT_NEAR(c.cursorY[0], 1.4, 1e-6);
}

// Numeric Output (F5) shows the run's numeric output file in a window of
// its own (F5 again brings the same window forward); the next run closes
// it before it writes the file again, and leaving analysis mode closes it.
TEST_F(PlotWindow, NumericOutputShowsTheRunsFile) {
  CG2DDraw* view = OpenAndRun("rc.ckt",
                              "rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 5m\n"
                              ".plot tran v(a)\n.end\n", 0);
  ASSERT_NE(view, nullptr);
  const std::string path = ProgramFolder() + "/rc.TNO";
  std::ifstream written(path, std::ios::binary);
  ASSERT_TRUE(written.good()) << path;
  const std::string text{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
  auto windowsOfFile = [&] {
    std::vector<CMDIFrame*> found;
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->frame->IsWindow() && v->GetTitle() == path) found.push_back(v->frame);
    return found;
  };
  Press(VK_F5);
  ASSERT_EQ(windowsOfFile().size(), 1u);
  CMDIFrame* shown = windowsOfFile()[0];
  EXPECT_EQ(GetActiveDocumentFrame(), shown);
  auto* textView = dynamic_cast<CTxtDraw*>(shown->view);
  ASSERT_NE(textView, nullptr);
  ASSERT_NE(textView->GetEditorText(), nullptr);
  // The window holds the file (an editor ends its last line).
  auto trimmed = [](std::string t) {
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
    return t;
  };
  EXPECT_EQ(trimmed(textView->GetEditorText()), trimmed(text));
  EXPECT_NE(text.find("Transient Analysis of rc"), std::string::npos);
  // Brought forward, not opened twice.
  view->frame->ActivateMaximized();
  PumpPendingMessages();
  Press(VK_F5);
  EXPECT_EQ(windowsOfFile().size(), 1u);
  EXPECT_EQ(GetActiveDocumentFrame(), shown);
  // F2 from the numeric output's window: the run closes it first.
  Run();
  EXPECT_TRUE(windowsOfFile().empty());
  Press(VK_F5);
  ASSERT_EQ(windowsOfFile().size(), 1u);
  LeaveAnalysisMode();
  PumpPendingMessages();
  EXPECT_TRUE(windowsOfFile().empty());
}

}  // namespace
