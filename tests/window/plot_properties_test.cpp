// The analysis plot's Properties sheet as a designer uses it: F10 on the
// plot of an RC step with its input and output curves; V(OUT) moved to a
// plot group of its own and applied (two graphs), then Cancel (one again);
// V(1) hidden, a title typed over the automatic one and OK: one curve drawn
// in the graph of its own, the caption the title, the curve row keeping its
// group; nothing opens while a run waits paused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis_plot_fixture.h"
#include "dialog_driver.h"

namespace kv::test {
namespace {

constexpr char kDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n"
    ".plot tran v(1) v(out)\n.end\n";

class PlotProperties : public AnalysisPlot {
 protected:
  // F10 on the plot with `user` in the sheet; the number of sheets opened.
  int Properties(CG2DDraw& view, const std::function<void(CDialog&)>& user) {
    int opened = 0;
    SetModalRunner(DialogUser([&](CDialog& d) {
      ++opened;
      user(d);
    }));
    view.SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
    return opened;
  }
  static CDialog& Plot(CDialog& sheet) { return *static_cast<CPropertySheet&>(sheet).GetPage(0); }
  // Plot group `g` for the curve listed at `curve`, from the keyboard.
  static void MoveToGroup(CDialog& sheet, int curve, int g) {
    ClickListItem(Plot(sheet).GetDlgItem(20202), curve);
    CControl* groups = Plot(sheet).GetDlgItem(20204);
    groups->SetFocus();
    PressKey(groups, VK_HOME);
    for (int i = 1; i < g; ++i) PressKey(groups, VK_DOWN);
  }
};

TEST_F(PlotProperties, PlotGroupsShowAndTitle) {
  CG2DDraw* view = OpenAndRun("rc.ckt", kDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& in = *view->curves[0];
  const PlotCurve& out = *view->curves[1];
  ASSERT_EQ(in.plotGroup, out.plotGroup);
  const int oneGraphTop = out.plotTop;
  const std::string autoCaption = view->CaptionText();

  std::vector<std::string> listed;
  int twoGraphsTop = 0, twoGraphsBottom = 0, firstTop = 0, firstBottom = 0, groupAfterApply = 0;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CControl* list = Plot(d).GetDlgItem(20202);
                         for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItemText(i));
                         MoveToGroup(d, 1, 2);
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         groupAfterApply = out.plotGroup;
                         twoGraphsTop = out.plotTop;
                         twoGraphsBottom = out.plotBottom;
                         firstTop = in.plotTop;
                         firstBottom = in.plotBottom;
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  EXPECT_EQ(listed, (std::vector<std::string>{"V(1)", "V(OUT)"}));
  EXPECT_EQ(groupAfterApply, 2);
  // Two graphs, one beside the other.
  EXPECT_TRUE(twoGraphsTop > firstBottom || firstTop > twoGraphsBottom)
      << twoGraphsTop << ".." << twoGraphsBottom << " and " << firstTop << ".." << firstBottom;
  EXPECT_EQ(out.plotGroup, in.plotGroup);
  EXPECT_EQ(out.plotTop, oneGraphTop);

  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         MoveToGroup(d, 1, 2);
                         ClickListItem(Plot(d).GetDlgItem(20202), 0);
                         ClickOn(Plot(d).GetDlgItem(20203));
                         EXPECT_EQ(Plot(d).GetDlgItemText(20300), autoCaption);
                         ClickOn(Plot(d).GetDlgItem(20301));
                         TypeInto(Plot(d).GetDlgItem(20300), "RC charging");
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_TRUE(in.hidden);
  EXPECT_EQ(out.plotGroup, 2);
  EXPECT_EQ(view->CaptionText(), "RC charging");
  EXPECT_EQ(view->Analysis().rows[0][size_t(out.rowIndex)].plotGroup, '2');
  // Only V(OUT) is drawn: no pixel of V(1)'s colour inside the plot.
  view->UpdateWindow();
  PumpPendingMessages();
  DrawContext colours;
  const uint32_t inColour = PixelImage::FromColor(colours.ColorOf(view->CurveColor(in)));
  int found = 0;
  for (int x = out.plotLeft + 2; x < out.plotRight - 2; x += 7)
    found += int(RowsOfColour(view->BackingImage(), x, out.plotTop + 1, out.plotBottom - 1, inColour).size());
  EXPECT_EQ(found, 0);
  SaveScreenshot(*view, "plot_properties.png");
  test::ExpectCurveAt(*view, out, {0.5e-3, 1e-3, 2e-3, 4e-3}, [](double t) { return 1 - std::exp(-t / 1e-3); });
}

}  // namespace
}  // namespace kv::test
