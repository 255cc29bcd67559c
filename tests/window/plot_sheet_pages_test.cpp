// The analysis plot's Properties pages past Plot, as a designer uses them
// on an RC step (V(1) the input, V(OUT) the capacitor): Scales and Formats
// (Log refused over data that touch 0, a typed Y range and a grid raised
// to 1 % of it, applied then cancelled: the plot as it opened), Colors,
// Fonts, and Lines (a curve's line colour, every curve's width through
// "Plot All", the grid pattern; kept in the curve rows on OK), Header (the
// numeric output's header and delimiter) and Save Curves (a run of V(OUT)
// stored in a .USR file reads back as the run's samples; Delete removes it);
// the prompt line explaining the control under the mouse on every page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis_plot_fixture.h"
#include "core/c_locale.h"
#include "dialog_driver.h"
#include "plot/user_waveform_file.h"
#include "ui/dialog_bases.h"
#include "ui/num_format.h"
#include "ui/tool_bar_page.h"
#include "ui/window_tool_bar.h"
#include "ui/list_select_dialog.h"

namespace kv::test {
namespace {

constexpr char kDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n"
    ".plot tran v(1) v(out)\n.print tran v(out)\n.end\n";

enum : UINT { kPlotPage = 0, kFormatPage = 1, kColorPage = 2, kHeaderPage = 3, kSavePage = 4 };

// What the sheet may change of a curve, for comparing before and after.
std::string CurveState(const PlotCurve& c) {
  std::ostringstream s;
  s.precision(17);
  s << c.hidden << ' ' << c.plotGroup << ' ' << c.colorIndex << ' ' << c.textColorIndex << ' ' << c.penWidth << ' '
    << c.linePattern << ' ' << c.perRunColours;
  for (int a = 0; a < 2; ++a)
    s << ' ' << c.low[a] << ' ' << c.high[a] << ' ' << c.grid[a] << ' ' << c.boldGrid[a] << ' ' << c.linear[a] << ' '
      << c.valueFormat[a].text << ' ' << c.scaleFormat[a].text;
  return s.str();
}
std::string PlotState(const CG2DDraw& v) {
  std::string s = std::to_string(v.sameYScales) + "|" + std::to_string(v.gridWeight) + "|" +
                  std::to_string(v.gridPattern) + "|" + std::to_string(v.gridColor) + "|" +
                  std::to_string(v.plotBackColor) + "|" + std::to_string(int(v.columnSeparator)) + "|" +
                  v.windowKeys.numOutHeader[0];
  for (const auto& c : v.curves) s += "\n" + CurveState(*c);
  return s;
}

class PlotSheetPages : public AnalysisPlot {
 protected:
};

TEST_F(PlotSheetPages, ScalesLogRefusedRangeGridApplyThenCancel) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& in = *view->curves[0];
  const PlotCurve& out = *view->curves[1];
  const std::string opening = PlotState(*view);
  const double inLow = in.low[1], inHigh = in.high[1];

  bool logYOn = true, logXOn = true;
  std::string grid, pages;
  double appliedLow = 0, appliedHigh = 0, appliedGrid = 0, appliedInLow = 0, appliedInHigh = 0;
  int pixelRows = 0;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         auto& sheet = static_cast<CPropertySheet&>(d);
                         for (int i = 0; i < sheet.GetPageCount(); ++i) pages += ShowSheetPage(d, i)->GetWindowText() + ";";
                         CPropertyPage* f = ShowSheetPage(d, kFormatPage);
                         // Same Y Scales (on in a new plot) off.
                         if (f->IsDlgButtonChecked(20218)) ClickOn(f->GetDlgItem(20218));
                         ClickListItem(f->GetDlgItem(20211), 1);
                         ClickOn(f->GetDlgItem(20222));
                         logYOn = f->IsDlgButtonChecked(20222) != 0;
                         ClickOn(f->GetDlgItem(20221));
                         logXOn = f->IsDlgButtonChecked(20221) != 0;
                         TypeAndTab(f, 20213, "0.2");
                         TypeAndTab(f, 20215, "0.8");
                         TypeAndTab(f, 20226, "0.001");
                         grid = f->GetDlgItemText(20226);
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         appliedLow = out.low[1], appliedHigh = out.high[1], appliedGrid = out.grid[1];
                         appliedInLow = in.low[1], appliedInHigh = in.high[1];
                         view->UpdateWindow();
                         PumpPendingMessages();
                         // V(OUT) = 0.5 at t = RC ln 2 lies halfway up its graph.
                         const uint32_t colour = PixelImage::FromColor(DrawContext().ColorOf(view->CurveColor(out)));
                         const int x = PixelX(out, 1e-3 * std::log(2.0));
                         for (int y : RowsOfColour(view->BackingImage(), x, out.plotTop + 1, out.plotBottom - 1, colour))
                           pixelRows += std::abs(y - (out.plotTop + out.plotBottom) / 2) <= 3;
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  EXPECT_EQ(pages, "Plot;Scales and Formats;Colors, Fonts, and Lines;Header;Save Curves;Tool Bar;");
  ASSERT_EQ(messages.size(), 2u);
  for (const std::string& m : messages)
    EXPECT_EQ(m.rfind("Can't use a log scale, the range includes non-positive values.", 0), 0u) << m;
  EXPECT_FALSE(logYOn);
  EXPECT_FALSE(logXOn);
  EXPECT_EQ(grid, "0.006");
  EXPECT_DOUBLE_EQ(appliedLow, 0.2);
  EXPECT_DOUBLE_EQ(appliedHigh, 0.8);
  EXPECT_DOUBLE_EQ(appliedGrid, 0.006);
  // Same Y Scales off: V(1) keeps its own Y range.
  EXPECT_EQ(appliedInLow, inLow);
  EXPECT_EQ(appliedInHigh, inHigh);
  EXPECT_GT(pixelRows, 0);
  // Cancel after Apply: the plot exactly as it opened.
  EXPECT_EQ(PlotState(*view), opening);
}

// V(OUT)'s Y scale in scientific notation with three digits through its
// Scale Format button; Use Common Formats gives V(1) the formats of V(OUT);
// OK keeps them in both curves.
TEST_F(PlotSheetPages, ScaleFormatThenCommonFormats) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& in = *view->curves[0];
  const PlotCurve& out = *view->curves[1];
  const std::string openingY = out.scaleFormat[1].text;
  std::string shown;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         if (dynamic_cast<CFormatDlg*>(&d)) {
                           ClickOn(d.GetDlgItem(kFormatScientific));
                           TypeAndTab(&d, kFormatDigitsEdit, "3");
                           ClickOn(d.GetDlgItem(IDOK));
                           return;
                         }
                         CPropertyPage* f = ShowSheetPage(d, kFormatPage);
                         ClickListItem(f->GetDlgItem(20211), 1);
                         ClickOn(f->GetDlgItem(19737));
                         shown = f->GetDlgItemText(19749);
                         ClickOn(f->GetDlgItem(20219));
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_NE(std::string(out.scaleFormat[1].text), openingY);
  EXPECT_EQ(shown, NumFormat::Describe(out.scaleFormat[1]));
  for (int a = 0; a < 2; ++a) {
    EXPECT_STREQ(in.scaleFormat[a].text, out.scaleFormat[a].text) << a;
    EXPECT_STREQ(in.valueFormat[a].text, out.valueFormat[a].text) << a;
  }
}

// A sine's Y range typed as -1.9..2.1 with a grid every 0.5: a grid line
// at 0 V; Static Grids applied: the grid divides the frame evenly (no line
// at 0 V any more) and the spacing edits are greyed; kept at OK.
TEST_F(PlotSheetPages, StaticGridsDivideTheFrameEvenly) {
  CG2DDraw* view = OpenAndRun("sine.ckt", kSineDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& c = *view->curves[0];
  // Rows of the plot with grid ink across a quarter of its width at least.
  auto gridRow = [&](int y) {
    view->UpdateWindow();
    const uint32_t grey = PixelImage::FromColor(DrawContext().ColorOf(view->gridColor)) & 0xffffff;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      n = std::max(n, CountColour(view->BackingImage(), {c.plotLeft + 1, y + dy, c.plotRight, y + dy + 1}, grey));
    return n > (c.plotRight - c.plotLeft) / 4;
  };
  bool zeroBefore = false, zeroAfter = true, gridEditOn = true;
  std::vector<bool> evenRows;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* f = ShowSheetPage(d, kFormatPage);
                         TypeAndTab(f, 20213, "-1.9");
                         TypeAndTab(f, 20215, "2.1");
                         TypeAndTab(f, 20226, "0.5");
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         zeroBefore = gridRow(PixelY(c, 0.0));
                         ClickOn(f->GetDlgItem(20224));
                         gridEditOn = f->GetDlgItem(20226)->IsWindowEnabled();
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         zeroAfter = gridRow(PixelY(c, 0.0));
                         const int n = std::clamp((c.plotBottom - c.plotTop + 1) / std::max(view->textHeight, 1), 1,
                                                  view->autoScaleGrids);
                         for (int k = 1; k < n; ++k) evenRows.push_back(gridRow(PixelY(c, -1.9 + 4.0 * k / n)));
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_TRUE(zeroBefore);
  EXPECT_FALSE(zeroAfter);
  EXPECT_FALSE(gridEditOn);
  ASSERT_FALSE(evenRows.empty());
  for (size_t k = 0; k < evenRows.size(); ++k) EXPECT_TRUE(evenRows[k]) << k + 1;
  EXPECT_EQ(view->windowKeys.analyses[0].staticGrids, 1);
}

// The plot window's own tool bar on the sheet's last page: the Cursor
// button of the Mode group turned off there (Space on its entry) and Left
// chosen, OK puts the bar down the left side without it.
TEST_F(PlotSheetPages, ToolBarPageEditsTheWindowsBar) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->frame->toolBar, nullptr);
  CWindowToolBar& bar = *view->frame->toolBar;
  auto shown = [&] {
    int n = 0;
    for (const ToolButton& b : bar.buttons) n += b.shown;
    return n;
  };
  const int before = shown();
  ASSERT_TRUE(bar.horizontal);
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         auto& sheet = static_cast<CPropertySheet&>(d);
                         CPropertyPage* page = ShowSheetPage(d, sheet.GetPageCount() - 1);
                         auto* groups = static_cast<CControl*>(page->GetDlgItem(kTbGroups));
                         ASSERT_GE(groups->FindStringExact("Mode"), 0);
                         ClickListItem(groups, groups->FindStringExact("Mode"));
                         auto* buttons = static_cast<CControl*>(page->GetDlgItem(kTbButtons));
                         const int cursor = buttons->FindStringExact("Cursor");
                         ASSERT_GE(cursor, 0);
                         CRect r;
                         ASSERT_TRUE(buttons->GetItemRect(cursor, &r));
                         ClickOn(buttons, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                         PressKey(buttons, VK_SPACE);
                         ClickOn(page->GetDlgItem(kTbLeft));
                         ShowSheetPage(d, 0);
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_EQ(shown(), before - 1);  // Cursor is on the bar to begin with
  EXPECT_FALSE(bar.horizontal);
}

TEST_F(PlotSheetPages, ColorsWidthsAndGridPatternKeptInRows) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& in = *view->curves[0];
  const PlotCurve& out = *view->curves[1];
  const std::string opening = PlotState(*view);
  std::vector<std::string> items;
  std::string appliedState;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* c = ShowSheetPage(d, kColorPage);
                         CControl* list = c->GetDlgItem(20201);
                         for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItemText(i));
                         // V(OUT)'s line in palette colour 2, every curve 3 wide, a dashed grid.
                         ChooseEntryByKeys(c, 20201, 14);
                         ClickOn(c->GetDlgItem(19865 + 2));
                         ChooseEntryByKeys(c, 20201, 12);
                         ChooseEntryByKeys(c, 20205, 2);
                         ChooseEntryByKeys(c, 20201, 1);
                         ChooseEntryByKeys(c, 15683, 1);
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));

                         appliedState = PlotState(*view);
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  EXPECT_EQ(items, (std::vector<std::string>{"General Text", "Grid", "Graph Background", "Baseline Color",
                                             "Window Background", "Select", "Select Box", "Initial Object", "Tracker",
                                             "Select Color Primary", "Select Color Secondary", "Data Point Labels",
                                             "Plot All", "V(1)", "V(OUT)"}));
  EXPECT_NE(appliedState, opening);
  EXPECT_EQ(PlotState(*view), opening);

  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* c = ShowSheetPage(d, kColorPage);
                         ChooseEntryByKeys(c, 20201, 14);
                         ClickOn(c->GetDlgItem(19865 + 2));
                         ChooseEntryByKeys(c, 20201, 12);
                         ChooseEntryByKeys(c, 20205, 2);
                         ChooseEntryByKeys(c, 20201, 1);
                         ChooseEntryByKeys(c, 15683, 1);
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_EQ(out.colorIndex, 2);
  EXPECT_EQ(out.penWidth, 3);
  EXPECT_EQ(in.penWidth, 3);
  EXPECT_EQ(view->gridPattern, 1);
  const auto& rows = view->Analysis().rows[0];
  EXPECT_EQ(rows[size_t(out.rowIndex)].lineColour, 2);
  EXPECT_EQ(rows[size_t(out.rowIndex)].lineWidth, 3);
  EXPECT_EQ(view->windowKeys.analyses[0].gridPattern, 1);
  // V(OUT) is drawn in colour 2, three pixels wide, on its exact curve.
  view->UpdateWindow();
  PumpPendingMessages();
  const uint32_t green = PixelImage::FromColor(DrawContext().ColorOf(2));
  const auto ys = RowsOfColour(view->BackingImage(), PixelX(out, 2e-3), out.plotTop + 1, out.plotBottom - 1, green);
  ASSERT_FALSE(ys.empty());
  EXPECT_GE(ys.back() - ys.front() + 1, 3);
  test::ExpectCurveAt(*view, out, {0.5e-3, 1e-3, 2e-3}, [](double t) { return 1 - std::exp(-t / 1e-3); });
}

// An RC low-pass's gain in dB and its complex output, in one graph of a
// log frequency axis. The output moved to plot group 3 and drawn Polar,
// the gain's slope in dB per decade, Apply: the pages show what the plot
// made of it (group 2, the polar graph's own ranges on a linear axis, the
// slope kept). OK after it keeps all of that and tells the circuit, also
// when the slope method was all that changed; the same edits applied then
// cancelled leave the plot and the curve rows as they were.
constexpr char kGainDeck[] =
    "low pass\nV1 a 0 AC 1\nR1 a b 1k\nC1 b 0 1u\n.ac dec 20 1 100k\n.plot ac vdb(b) v(b)\n.end\n";

TEST_F(PlotSheetPages, ApplyShowsThePlotAsItNowIs) {
  CTxtDraw* text = OpenDeck("gain.ckt", kGainDeck);
  ASSERT_NE(text, nullptr);
  CG2DDraw* view = Enter(1);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& gain = *view->curves[0];
  const PlotCurve& out = *view->curves[1];
  ASSERT_EQ(gain.plotGroup, out.plotGroup);
  ASSERT_EQ(out.linear[0], 0);
  const auto& rows = view->Analysis().rows[1];
  text->SetModified(false);
  const std::string opening = PlotState(*view);
  const std::string openingSlope = rows[size_t(gain.rowIndex)].slopeCalculation;
  ASSERT_NE(openingSlope, "dB/Decade");

  struct Shown {
    int group = 0, type = 0;
    std::string low, high;
    bool logX = true, rangeEnabled = true;
    int slope = 0;
  };
  // The edits, Apply, what the pages show then; `close` ends the sheet.
  auto editAndApply = [&](Shown& shown, UINT close) {
    return Properties(*view, [&](CDialog& d) {
      CPropertyPage* p = ShowSheetPage(d, kPlotPage);
      ClickListItem(p->GetDlgItem(20202), 1);
      ChooseEntryByKeys(p, 20204, 2);
      ChooseEntryByKeys(p, 1264, 1);
      CPropertyPage* f = ShowSheetPage(d, kFormatPage);
      ClickListItem(f->GetDlgItem(20211), 0);
      ChooseEntryByKeys(f, 20223, 2);
      ClickOn(d.GetDlgItem(ID_APPLY_NOW));
      shown.slope = f->GetDlgItem(20223)->GetCurSel();
      ClickListItem(f->GetDlgItem(20211), 1);
      shown.low = f->GetDlgItemText(20212);
      shown.high = f->GetDlgItemText(20214);
      shown.logX = f->IsDlgButtonChecked(20221) != 0;
      shown.rangeEnabled = f->GetDlgItem(20212)->IsWindowEnabled();
      p = ShowSheetPage(d, kPlotPage);
      shown.group = p->GetDlgItem(20204)->GetCurSel() + 1;
      shown.type = p->GetDlgItem(1264)->GetCurSel();
      ClickOn(d.GetDlgItem(close));
    });
  };
  auto formatted = [](double v) {
    char buffer[40];
    FormatC(buffer, sizeof buffer, "%g", v);
    return std::string(buffer);
  };

  Shown shown;
  ASSERT_EQ(editAndApply(shown, IDCANCEL), 1);
  EXPECT_EQ(PlotState(*view), opening);
  EXPECT_EQ(out.chartKind, 0);
  EXPECT_EQ(rows[size_t(gain.rowIndex)].slopeCalculation, openingSlope);
  EXPECT_FALSE(text->IsModified());

  ASSERT_EQ(editAndApply(shown, IDOK), 1);
  EXPECT_EQ(shown.group, 2);
  EXPECT_EQ(shown.type, 1);
  EXPECT_EQ(shown.slope, 2);
  EXPECT_FALSE(shown.logX);
  EXPECT_FALSE(shown.rangeEnabled);
  // The polar graph's ranges as the plot keeps them after OK.
  EXPECT_EQ(out.plotGroup, 2);
  EXPECT_EQ(out.chartKind, 1);
  EXPECT_EQ(out.linear[0], 1);
  EXPECT_EQ(shown.low, formatted(out.low[0]));
  EXPECT_EQ(shown.high, formatted(out.high[0]));
  EXPECT_LE(out.low[0], 0.0);
  EXPECT_EQ(rows[size_t(gain.rowIndex)].slopeCalculation, "dB/Decade");
  EXPECT_EQ(rows[size_t(out.rowIndex)].plotGroup, '2');
  EXPECT_TRUE(text->IsModified());

  // The slope method alone, applied before OK, is a change of the circuit.
  text->SetModified(false);
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* f = ShowSheetPage(d, kFormatPage);
                         ClickListItem(f->GetDlgItem(20211), 0);
                         ChooseEntryByKeys(f, 20223, 0);
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_EQ(rows[size_t(gain.rowIndex)].slopeCalculation, "Normal");
  EXPECT_TRUE(text->IsModified());
}

// V(OUT)'s row deleted in the Analysis Limits: its curve stays drawn but
// has no row to keep a slope method in, so the Slope Calculation combo is
// greyed for it (and not for V(1)).
TEST_F(PlotSheetPages, SlopeGreyedForACurveWithoutItsRow) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  ClickOn(limits->GetDlgItem(CAnalysisLimitsDlg::CellId(1, 2)));
  ClickOn(limits->GetDlgItem(17113));
  ASSERT_EQ(view->curves.size(), 2u);
  ASSERT_LT(view->curves[1]->rowIndex, 0);
  bool inSlope = false, outSlope = true;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* f = ShowSheetPage(d, kFormatPage);
                         ClickListItem(f->GetDlgItem(20211), 0);
                         inSlope = f->GetDlgItem(20223)->IsWindowEnabled();
                         ClickListItem(f->GetDlgItem(20211), 1);
                         outSlope = f->GetDlgItem(20223)->IsWindowEnabled();
                         ShowSheetPage(d, kPlotPage);
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  EXPECT_TRUE(inSlope);
  EXPECT_FALSE(outSlope);
}

TEST_F(PlotSheetPages, HeaderTextsAndDelimiter) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  char afterComma = 0, afterOther = 0, afterEmptyOther = 0;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* h = ShowSheetPage(d, kHeaderPage);
                         TypeInto(h->GetDlgItem(15691), "Lab bench");
                         TypeInto(h->GetDlgItem(15693), "Rev B");
                         ClickOn(h->GetDlgItem(15696));
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         afterComma = view->columnSeparator;
                         TypeInto(h->GetDlgItem(15699), "|");
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         afterOther = view->columnSeparator;
                         TypeInto(h->GetDlgItem(15699), "");
                         PressKey(h->GetDlgItem(15699), VK_BACK);
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         afterEmptyOther = view->columnSeparator;
                         ClickOn(h->GetDlgItem(15695));
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_EQ(afterComma, ',');
  EXPECT_EQ(afterOther, '|');
  EXPECT_EQ(afterEmptyOther, ' ');
  EXPECT_EQ(view->columnSeparator, ';');
  EXPECT_EQ(view->windowKeys.numOutHeader[0], "Lab bench");
  EXPECT_EQ(view->windowKeys.numOutHeader[2], "Rev B");
  // The next run's numeric output opens with the header texts.
  Run();
  std::ifstream file(view->NumericOutputPath(0));
  std::string first;
  std::getline(file, first);
  EXPECT_EQ(first.rfind("Lab bench", 0), 0u) << first;
  EXPECT_NE(first.find("Rev B"), std::string::npos) << first;
}

TEST_F(PlotSheetPages, SaveCurvesReadsBackAndDeletes) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  const PlotCurve& out = *view->curves[1];
  const std::string file = ProgramFolder() + "/saved.usr";
  std::remove(file.c_str());
  std::string shownName;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* s = ShowSheetPage(d, kSavePage);
                         ClickListItem(s->GetDlgItem(15701), 1);
                         shownName = s->GetDlgItemText(15705);
                         TypeInto(s->GetDlgItem(15705), "  charge  ");
                         TypeInto(s->GetDlgItem(15707), file);
                         ClickOn(s->GetDlgItem(15702));
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_EQ(shownName, "V(OUT) vs T");
  ASSERT_TRUE(messages.empty()) << messages[0];
  UserWaveformData data;
  ASSERT_EQ(ReadUserWaveformData("T", file, "charge", 0, 5e-3, data), 0);
  const int first = out.runFirst[0], last = out.runLast[0];
  ASSERT_EQ(int(data.t.size()), last - first + 1);
  // The file keeps ten significant digits.
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); };
  for (int i = first; i <= last; ++i) {
    EXPECT_PRED2(near, data.t[size_t(i - first)], view->GetSample(out.column[0], i)) << i;
    EXPECT_PRED2(near, data.y[size_t(i - first)].first, view->GetSample(out.column[1], i)) << i;
  }

  // Delete: the list of the file's waveforms, "charge" chosen.
  std::vector<std::string> offered;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         if (dynamic_cast<CListSelectDlg*>(&d)) {
                           CControl* box = d.GetDlgItem(kListSelectList);
                           for (int i = 0; i < box->GetCount(); ++i) offered.push_back(box->GetItemText(i));
                           ClickListItem(box, 0);
                           ClickOn(d.GetDlgItem(IDOK));
                           return;
                         }
                         CPropertyPage* s = ShowSheetPage(d, kSavePage);
                         TypeInto(s->GetDlgItem(15707), file);
                         ClickOn(s->GetDlgItem(15703));
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  EXPECT_EQ(offered, (std::vector<std::string>{"charge"}));
  EXPECT_TRUE(UserFileWaveformLabels(file).empty());
}

// The mouse over a control of each page: the sheet's prompt line says what
// the control does.
TEST_F(PlotSheetPages, PromptLineExplainsTheControls) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  struct Case {
    int page;
    UINT id;
    const char* prompt;
  };
  const Case cases[] = {
      {kPlotPage, 20203, "Controls whether the waveform will be plotted or not."},
      {kPlotPage, 20301, "Automatically creates the title."},
      {kFormatPage, 20214, "Sets the high range for the X axis."},
      {kFormatPage, 20218, "Copies current Y scale to all other waveforms in the same graph group."},
      {kColorPage, 20206, "Stepped waveforms are drawn in a range of colors."},
      {kHeaderPage, 15696, "Set comma delimiter for the numeric output file."},
      {kSavePage, 15706, "Browses for user files."},
      {kSavePage, 15702, "Saves the waveform to the user file."},
  };
  std::vector<std::string> shown;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         auto& sheet = dynamic_cast<CPropertySheet2&>(d);
                         ASSERT_TRUE(sheet.promptBar.IsWindowVisible());
                         for (const Case& c : cases) {
                           CWnd* control = ShowSheetPage(d, c.page)->GetDlgItem(c.id);
                           const CRect r = control->GetWindowRect();
                           Input().InjectMouse(*control, MouseAction::Move, MouseButton::None,
                                               CPoint{r.Width() / 2, r.Height() / 2}, 0, 0);
                           PumpPendingMessages();
                           shown.push_back(sheet.promptBar.GetPaneText(0));
                         }
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].prompt) << cases[i].id;
}

}  // namespace
}  // namespace kv::test
