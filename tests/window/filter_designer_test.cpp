// The active filter designer as a designer uses it: Design > Active
// Filters, a Chebyshev low-pass typed into the Design page, the response
// plot opened, OK; the circuit it builds opens in a window of its own and,
// run in AC, follows the response the plot showed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filter_designer_fixture.h"

namespace kv::test {
namespace {

TEST_F(FilterDesigner, BuiltCircuitFollowsItsResponsePlot) {
  std::vector<std::pair<double, double>> plotted;
  std::string order;
  Design(true, [&](CFilterSheet& sheet) {
    CFilterDesignPage& page = sheet.designPage;
    Click(page, kTypeLowPass);
    Click(page, kResponseChebyshev);
    Type(page, kLP1Ripple, "1");
    Type(page, kLP1Stopband, "5k");
    Type(page, kLP1Passband, "2k");
    Type(page, kLP1Atten, "40");
    order = page.GetDlgItemText(UINT(kOrderText) + kChebyshev);
    ShowPage(sheet, 2);
    Click(sheet.optionsPage, kCreateCircuit);
    Click(sheet, kFilterPlotButton);
    CFilterPlotDlg* plot = sheet.OpenPlotWindow();
    ASSERT_NE(plot, nullptr);
    ASSERT_FALSE(plot->plot.curves.empty());
    plotted = Points(plot->plot, *plot->plot.curves[0]);
    Click(sheet, IDOK);
  });
  ASSERT_EQ(sheets, 1);
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(order, "4");
  ASSERT_GT(plotted.size(), 100u);
  CCirDraw* circuit = FrontCircuit();
  ASSERT_NE(circuit, nullptr);
  ASSERT_NE(circuit, view_);
  circuit->SetFocus();
  Key('2', MOD_ALT);
  CG2DDraw* plot = AnalysisPlotView();
  ASSERT_NE(plot, nullptr);
  Key(VK_F2);
  for (auto& m : messages) ADD_FAILURE() << m;
  ASSERT_FALSE(plot->curves.empty());
  const auto gain = Points(*plot, *plot->curves[0]);
  ASSERT_GT(gain.size(), 100u);
  double worst = 0;
  for (const auto& [f, db] : gain)
    if (f >= plotted.front().first && f <= plotted.back().first) worst = std::max(worst, std::fabs(db - At(plotted, f)));
  EXPECT_LT(worst, 0.1);
  std::printf("worst %g over %zu points, plotted %zu from %g to %g, others %zu\n", worst, gain.size(), plotted.size(), plotted.front().first, plotted.back().first, others.size());
}

// The response plot's own bar along the top of its window, the plot below
// it: the plot starts with its cursors (Cursor pressed); Select clicked
// there leaves them, and the bar shows Select pressed instead.
TEST_F(FilterDesigner, ThePlotsToolBarRunsItsCommands) {
  unsigned before = 0, after = 0;
  bool cursorPressed = false, cursorReleased = false;
  Design(true, [&](CFilterSheet& sheet) {
    Click(sheet, kFilterPlotButton);
    CFilterPlotDlg* plot = sheet.OpenPlotWindow();
    ASSERT_NE(plot, nullptr);
    CWindowToolBar* bar = plot->toolBar.get();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsWindow());
    EXPECT_GE(plot->plot.GetWindowRect().top, bar->GetWindowRect().bottom);
    before = plot->plot.editMode;
    const int cursor = bar->CommandToIndex(17574), select = bar->CommandToIndex(17561);
    ASSERT_GE(cursor, 0);
    ASSERT_GE(select, 0);
    cursorPressed = (bar->GetButtonStyle(cursor) & TBBS_CHECKED) != 0;
    const CRect r = bar->GetItemRect(select);
    ClickOn(bar, {r.left + r.Width() / 2, r.top + r.Height() / 2});
    after = plot->plot.editMode;
    cursorReleased = !(bar->GetButtonStyle(cursor) & TBBS_CHECKED) && (bar->GetButtonStyle(select) & TBBS_CHECKED);
    Click(sheet, IDCANCEL);
  });
  EXPECT_EQ(before, 17574u);
  EXPECT_TRUE(cursorPressed);
  EXPECT_EQ(after, 17561u);
  EXPECT_TRUE(cursorReleased) << "Select pressed in its place";
}

}  // namespace
}  // namespace kv::test
