// The colours a designer picks on the analysis plot's Colors, Fonts, and
// Lines page are the ones the plot draws with: the cursor trackers' frame,
// text and background, the branches under the left and right cursors
// ("Select Color Primary" and "Secondary"), and the labelled data points'
// circles, texts and text background. Each picked by clicks in the sheet,
// then read back from the plot's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "analysis_plot_fixture.h"
#include "app/default_properties.h"
#include "core/preferences.h"
#include "ui/display_attributes.h"

namespace kv::test {
namespace {

enum : int { kTrackerItem = 8, kPrimaryItem = 9, kSecondaryItem = 10, kDataPointsItem = 11 };

uint32_t Pixel(int colourIndex) { return PixelImage::FromColor(DrawContext().ColorOf(colourIndex)) & 0xffffff; }

// Pixels of a text in navy (4) smoothed over cyan (14): no red, little green.
int NavyOnCyan(const PixelImage& image, CRect r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = image.Pixel(x, y);
      n += ((p >> 16) & 0xff) == 0 && ((p >> 8) & 0xff) < 0x80;
    }
  return n;
}

class PlotColours : public AnalysisPlot {
 protected:
  void TearDown() override {
    AnalysisPlot::TearDown();
    ResetDisplayAttributes();
    for (int k = 0; k < kCurveStyleCount; ++k) GetPreferences().g2dCurveStyles[k] = DefaultCurveStyle(k);
  }
  // An item of a colour page's list chosen from the keyboard.
  static void ChooseItem(CDialog* page, int item) {
    CWnd* list = page->GetDlgItem(20201);
    list->SetFocus();
    PressKey(list, VK_HOME);
    for (int i = 0; i < item; ++i) PressKey(list, VK_DOWN);
  }
  // Options, then up from the top past Model Parameter Limits Editor and
  // Global Settings... to Default Properties For New Circuits...: `user`
  // works the Colors, Fonts, and Lines page of the "Analysis Plots" tab,
  // then OK.
  void ChangeDefaultPlotColours(std::function<void(CPropertyPage&)> user) {
    bool opened = false;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (dynamic_cast<MessageDialog*>(&d)) {
        d.EndDialog(IDOK);  // a settings file the test folders do not keep
        return;
      }
      auto* sheet = dynamic_cast<CPreferencesDefaultSheet*>(&d);
      ASSERT_NE(sheet, nullptr) << d.GetWindowText();
      opened = true;
      int tab = -1;
      for (size_t i = 0; i < sheet->tabs.size(); ++i)
        if (sheet->tabs[i]->Caption() == "Analysis Plots") tab = int(i);
      ASSERT_GE(tab, 0);
      ShowSheetPage(d, tab);
      // The Colors, Fonts, and Lines page, after Scales and Formats.
      CPropertySheet& child = sheet->tabs[size_t(tab)]->child;
      while (child.GetActiveIndex() < 1) PressKey(child.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
      CPropertyPage* page = child.GetActivePage();
      ASSERT_NE(page, nullptr);
      user(*page);
      ClickOn(d.GetDlgItem(IDOK));
    }));
    Press('O', MOD_ALT);
    for (int i = 0; i < 3; ++i) Press(VK_UP);
    Press(VK_RETURN);
    SetModalRunner(CancelEach());
    EXPECT_TRUE(opened);
  }
  // An entry of a list or combo box on a page chosen from the keyboard.
  static void ChooseEntry(CDialog& page, UINT id, int entry) {
    CWnd* box = page.GetDlgItem(id);
    box->SetFocus();
    PressKey(box, VK_HOME);
    for (int i = 0; i < entry; ++i) PressKey(box, VK_DOWN);
  }
  // The plot's inside a little below its top left corner.
  static uint32_t Inside(CG2DDraw& view) {
    view.UpdateWindow();
    const PlotCurve& c = *view.curves[0];
    return view.BackingImage().Pixel(c.plotLeft + 3, c.plotTop + 3) & 0xffffff;
  }
};

TEST_F(PlotColours, TrackersInTheTrackerColours) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorTrackers);
  PickColours(*view, {{kTrackerItem, 4, 14}});
  EXPECT_EQ(view->trackerFont.colour, 4);
  EXPECT_EQ(view->trackerBackColor, 14);
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  CDC* dc = view->GetDC();
  std::string text;
  const CRect box = view->TrackerRect(*dc, 2, 0, &text);
  view->ReleaseDC(dc);
  ASSERT_FALSE(box.IsRectEmpty());
  EXPECT_EQ(image.Pixel(box.left, (box.top + box.bottom) / 2) & 0xffffff, Pixel(4));
  const int inside = (box.Width() - 2) * (box.Height() - 2);
  EXPECT_GT(CountColour(image, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, Pixel(14)), inside / 3);
  EXPECT_GT(NavyOnCyan(image, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}), 5) << "the text";
}

// Two branches, V(B) = V1 and V1 + 1: Alt+click takes the left cursor to
// the upper branch while the right one stays on the lower; each branch is
// drawn in its cursor's colour, and out of Cursor mode in the curve's own.
TEST_F(PlotColours, BranchesUnderTheCursorsInTheCursorColours) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, 2);
  PickColours(*view, {{kPrimaryItem, 13}, {kSecondaryItem, 2}});
  EXPECT_EQ(view->cursorColor[0], 13);
  EXPECT_EQ(view->cursorColor[1], 2);
  view->SetFocus();
  Press(VK_F8);
  const PlotCurve& c = *view->curves[0];
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left, {PixelX(c, 1.2), PixelY(c, 2.2) + 2}, MOD_ALT, 0);
  PumpPendingMessages();
  ASSERT_EQ(view->FindRunOfSample(c.cursorSample[0], 0), 1);
  ASSERT_EQ(view->FindRunOfSample(c.cursorSample[1], 0), 0);
  // Ink of a colour within 2 pixels of a branch at V1 = 0.5 V.
  auto near = [&](double y, int colour) {
    view->UpdateWindow();
    int n = 0;
    for (int row : RowsOfColour(view->BackingImage(), PixelX(c, 0.5), c.plotTop + 1, c.plotBottom - 1, Pixel(colour)))
      n += std::abs(row - PixelY(c, y)) <= 2;
    return n;
  };
  EXPECT_GT(near(1.5, 13), 0);
  EXPECT_EQ(near(0.5, 13), 0);
  EXPECT_GT(near(0.5, 2), 0);
  EXPECT_EQ(near(1.5, 2), 0);
  const int own = view->CurveColor(c);
  EXPECT_EQ(near(1.5, own), 0);
  Press(VK_F7);  // Scale mode: out of Cursor mode
  ASSERT_FALSE(view->cursorMode);
  EXPECT_GT(near(1.5, own), 0);
  EXPECT_GT(near(0.5, own), 0);
  EXPECT_EQ(near(1.5, 13), 0);
}

// Points labelled at V1 = 1 V: the circles and texts in the label colour,
// the texts on the label background.
TEST_F(PlotColours, DataPointLabelsInTheirColours) {
  CG2DDraw* view = OpenAndRun("branches.ckt", kBranchesDeck, 2);
  ASSERT_NE(view, nullptr);
  SetModalRunner(DialogUser([](CDialog& d) {
    TypeInto(d.GetDlgItem(1327), "1");
    ClickOn(d.GetDlgItem(IDOK));
  }));
  view->SetFocus();
  Press('S', MOD_ALT);
  Press('O');  // "Label Input Sweep P&oints"
  PumpPendingMessages();
  SetModalRunner(CancelEach());
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.labelTexts, std::vector<std::string>{"1"});
  PickColours(*view, {{kDataPointsItem, 4, 14}});
  view->UpdateWindow();
  const PixelImage& image = view->BackingImage();
  for (double y : {1.0, 2.0}) {
    const int x = PixelX(c, 1.0), py = PixelY(c, y);
    EXPECT_GT(CountColour(image, {x - 5, py - 5, x + 6, py + 6}, Pixel(4)), 6) << y;
    EXPECT_GT(CountColour(image, {x + 6, py - 8, x + 24, py + 8}, Pixel(14)), 20) << y;
    EXPECT_GT(NavyOnCyan(image, {x + 6, py - 8, x + 24, py + 8}), 3) << y;
  }
}

// Default on the Colors page of a plot's sheet: the graph background and
// the curve's line picked and applied go back to the look of a new plot.
TEST_F(PlotColours, DefaultButtonGivesTheLookOfANewPlot) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  const int background = view->plotBackColor, line = view->curves[0]->colorIndex;
  ASSERT_NE(background, 14);
  uint32_t applied = 0;
  SetModalRunner(DialogUser([&](CDialog& d) {
    auto& sheet = static_cast<CPropertySheet&>(d);
    while (sheet.GetActiveIndex() < 2) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    CPropertyPage* page = sheet.GetPage(2);
    ChooseItem(page, 2);  // "Graph Background"
    ClickOn(page->GetDlgItem(19800 + 14));
    ChooseItem(page, 13);  // V(A)
    ClickOn(page->GetDlgItem(19865 + 2));
    ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    applied = Inside(*view);
    ClickOn(page->GetDlgItem(1348));
    while (sheet.GetActiveIndex() > 0) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  view->SetFocus();
  Press(VK_F10);
  SetModalRunner(CancelEach());
  EXPECT_EQ(applied, Pixel(14));
  EXPECT_EQ(view->plotBackColor, background);
  EXPECT_EQ(view->curves[0]->colorIndex, line);
  EXPECT_EQ(line, GetPreferences().g2dCurveStyles[0].lineColour);
  EXPECT_EQ(Inside(*view), Pixel(background));
}

// Options > Default Properties For New Circuits, "Analysis Plots": its
// Colors page lists the ten default curves (no "Plot All"); a graph
// background and the first curve's line picked there are the look of the
// next analysis plot.
TEST_F(PlotColours, DefaultPropertiesReachTheNextPlot) {
  ASSERT_NE(OpenDeck("sine.ckt", kSineDeck), nullptr);
  std::vector<std::string> items;
  ChangeDefaultPlotColours([&](CPropertyPage& page) {
    CControl* list = page.GetDlgItem(20201);
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItemText(i));
    ChooseItem(&page, 2);  // "Graph Background"
    ClickOn(page.GetDlgItem(19800 + 14));
    ChooseItem(&page, 12);  // "Curve 1"
    ClickOn(page.GetDlgItem(19865 + 2));
  });
  ASSERT_EQ(items.size(), 22u);
  EXPECT_EQ(items[11], "Data Point Labels");
  EXPECT_EQ(items[12], "Curve 1");
  EXPECT_EQ(items[21], "Curve 10");
  EXPECT_EQ(DisplayAttributeTable()[kAttrPlot2DFirst + 6].colour, 14);
  EXPECT_EQ(GetPreferences().g2dCurveStyles[0].lineColour, 2);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_EQ(view->plotBackColor, 14);
  EXPECT_EQ(Inside(*view), Pixel(14));
  const PlotCurve& c = *view->curves[0];
  EXPECT_FALSE(RowsOfColour(view->BackingImage(), PixelX(c, 0.25e-3), c.plotTop + 1, c.plotBottom - 1, Pixel(2)).empty());
}

// A SPICE deck's curves, from its .PLOT statement or made for a deck
// without one, take the default curve styles of their rows: the second in
// the line and text colours, width and pattern picked for "Curve 2" under
// Default Properties For New Circuits, read back from the plot's pixels.
TEST_F(PlotColours, ADecksCurvesTakeTheDefaultCurveStyles) {
  ChangeDefaultPlotColours([&](CPropertyPage& page) {
    ChooseItem(&page, 13);  // "Curve 2"
    ClickOn(page.GetDlgItem(19800 + 9));
    ClickOn(page.GetDlgItem(19865 + 2));
    ChooseEntry(page, 20205, 2);  // 3 pixels wide
    ChooseEntry(page, 15683, 1);  // dashed
  });
  const PlotLineStyle& second = GetPreferences().g2dCurveStyles[1];
  ASSERT_EQ(second.textColour, 9);
  ASSERT_EQ(second.lineColour, 2);
  ASSERT_EQ(second.lineWidth, 3);
  ASSERT_EQ(second.linePattern, 1);
  // V(1) ramps from 0 to 1 V over the run, V(2) is half of it.
  const std::string deck = "divider\nV1 1 0 PWL(0 0 1m 1)\nR1 1 2 1k\nR2 2 0 1k\n.tran 10u 1m\n";
  for (const char* plot : {".plot tran v(1) v(2)\n", ""}) {
    SCOPED_TRACE(*plot ? plot : "no .PLOT");
    CG2DDraw* view = OpenAndRun(*plot ? "plotted.ckt" : "unplotted.ckt", deck + plot + ".end\n", 0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->curves.size(), 2u);
    view->UpdateWindow();
    for (const auto& curve : view->curves) {
      const PlotCurve& c = *curve;
      ASSERT_TRUE(c.rowIndex == 0 || c.rowIndex == 1);
      const AnalysisCurveRow& row = view->Analysis().rows[0][size_t(c.rowIndex)];
      const PlotLineStyle& style = GetPreferences().g2dCurveStyles[c.rowIndex];
      SCOPED_TRACE(row.yExpr);
      EXPECT_EQ(row.textColour, style.textColour);
      EXPECT_EQ(c.colorIndex, style.lineColour);
      EXPECT_EQ(c.penWidth, style.lineWidth);
      EXPECT_EQ(c.linePattern, style.linePattern);
      EXPECT_EQ(row.vfmtY, GetPreferences().g2dValueFormat[1].text);
      // The title in the text colour: red ink for the second curve only.
      const PixelImage& image = view->BackingImage();
      int red = 0;
      for (int y = c.yTitleY; y < c.yTitleY + view->textHeight; ++y)
        for (int x = c.yTitleX; x < c.yTitleX + int(c.yText.size()) * view->maxCharWidth; ++x) {
          const uint32_t p = image.Pixel(x, y);
          red += ((p >> 16) & 0xff) > 0x80 && ((p >> 8) & 0xff) < 0x60 && (p & 0xff) < 0x60;
        }
      if (c.rowIndex == 0) EXPECT_EQ(red, 0);
      else EXPECT_GT(red, 5);
      // Ink of the curve's colour along the middle of the run: on every
      // column and one pixel thick for the first; three thick, with gaps,
      // for the second.
      const double gain = row.yExpr.find('1') != std::string::npos ? 1.0 : 0.5;
      int columns = 0, inked = 0, thickest = 0;
      for (int x = PixelX(c, 0.3e-3); x <= PixelX(c, 0.7e-3); ++x, ++columns) {
        const double t = c.low[0] + (c.high[0] - c.low[0]) * (x - c.plotLeft) / double(c.plotRight - c.plotLeft);
        const int y = PixelY(c, gain * t / 1e-3);
        const int thick = int(RowsOfColour(view->BackingImage(), x, y - 5, y + 5, Pixel(style.lineColour)).size());
        inked += thick > 0;
        thickest = std::max(thickest, thick);
      }
      if (c.rowIndex == 0) {
        EXPECT_EQ(inked, columns);
        EXPECT_LE(thickest, 2);
      } else {
        EXPECT_GT(inked, columns / 3);
        EXPECT_LT(inked, columns);
        EXPECT_GE(thickest, 3);
      }
    }
    LeaveAnalysisMode();
  }
}

}  // namespace
}  // namespace kv::test
