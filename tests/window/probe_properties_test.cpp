// The plot's Properties (F10) in Probe mode as a designer uses them on the
// RC example: after a click on the output wire plots V(OUT), the sheet shows
// the probe's pages (the curve's X and Y expressions on the Plot page, Auto
// Scale check boxes and no Save Range Edits on Scales and Formats, no Header
// page). A Y expression typed and applied draws the new curve from the saved
// run; a typed Y range holds through the rebuild; Cancel puts the curve, its
// scales and the probe's rows back as they were. An expression that does not
// compile is refused, a new X expression reaches every curve of its plot
// group, Auto Scale follows the group, and a hidden curve stays hidden when
// the next click builds the plot again.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "plot/probe_mode.h"
#include "plot_pixels.h"
#include "run_results_fixture.h"

namespace kv::test {
namespace {

constexpr double kRC = 1e-3;  // R1 = 1k, C1 = 1u

class ProbeProperties : public RunResults {
 protected:
  void TearDown() override {
    ResetProbeSettings();
    RunResults::TearDown();
  }
  CG2DDraw* EnterProbeOnExample() {
    std::ifstream in(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
    schematic_ = Open("rc.cir", {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    if (!schematic_) return nullptr;
    Key('1', MOD_CONTROL | MOD_ALT);
    CG2DDraw* view = AnalysisPlotView();
    if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
    ShowSchematic(schematic_, {40, 20});
    return view;
  }
  // F10 on the plot with `user` at the sheet; the number of sheets opened.
  int Properties(CG2DDraw& view, const std::function<void(CDialog&)>& user) {
    int opened = 0;
    ModalRunner kept = SetModalRunner(DialogUser([&](CDialog& d) {
      if (dynamic_cast<CPropertySheet*>(&d)) ++opened;
      user(d);
    }));
    view.frame->Activate();
    view.SetFocus();
    Key(VK_F10);
    SetModalRunner(kept);
    return opened;
  }
  // What the sheet may change of the plot and of the probe's rows.
  static std::string State(const CG2DDraw& v) {
    std::ostringstream s;
    s.precision(17);
    for (const auto& cp : v.curves) {
      const PlotCurve& c = *cp;
      s << c.xText << ' ' << c.yText << ' ' << c.hidden << ' ' << c.plotGroup << ' ' << c.colorIndex;
      for (int a = 0; a < 2; ++a)
        s << ' ' << c.low[a] << ' ' << c.high[a] << ' ' << c.grid[a] << ' ' << c.linear[a] << ' '
          << c.scaleFormat[a].text;
      s << '\n';
    }
    for (const ProbeCurveRow& r : v.probe->rows) {
      s << r.xText << ' ' << r.yText << ' ' << r.hidden << ' ' << r.plotGroup;
      for (int a = 0; a < 2; ++a) s << ' ' << r.autoRange[a] << ' ' << r.low[a] << ' ' << r.high[a] << ' ' << r.linear[a];
      s << '\n';
    }
    return s.str();
  }
  // Every stored point of a curve against a closed form of t (after the
  // source's 1 us rise).
  static void ExpectValues(CG2DDraw* view, const PlotCurve& c, const std::function<double(double)>& exact) {
    ASSERT_GT(c.currentSample, 20);
    for (int i = 0; i <= c.currentSample; ++i) {
      const double t = view->GetSample(c.column[0], i);
      if (t < 5e-6) continue;
      EXPECT_NEAR(view->GetSample(c.column[1], i), exact(t), 4e-3) << c.yText << " t = " << t;
    }
  }
  // Plot group `g` for the curve listed at `curve`, from the keyboard.
  static void MoveToGroup(CDialog* plot, int curve, int g) {
    ClickListItem(plot->GetDlgItem(20202), curve);
    CControl* groups = plot->GetDlgItem(20204);
    groups->SetFocus();
    PressKey(groups, VK_HOME);
    for (int i = 1; i < g; ++i) PressKey(groups, VK_DOWN);
  }
  // The Auto Scale boxes (X, Y) of the curve listed at `curve`.
  static std::string AutoBoxes(CDialog* f, int curve) {
    ClickListItem(f->GetDlgItem(20211), curve);
    return std::string(f->IsDlgButtonChecked(20216) ? "X" : "-") + (f->IsDlgButtonChecked(20217) ? "Y" : "-");
  }
  static void SetCheck(CDialog* page, UINT id, bool on) {
    if ((page->IsDlgButtonChecked(id) != 0) != on) ClickOn(page->GetDlgItem(id));
  }
  void Redraw(CG2DDraw* view) {
    view->UpdateWindow();
    PumpPendingMessages();
  }

  CCirDraw* schematic_ = nullptr;
};

TEST_F(ProbeProperties, ExpressionAndRangeAppliedThenCancelled) {
  CG2DDraw* view = EnterProbeOnExample();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  ClickAt(schematic_, {22, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->curves.size(), 1u);
  ASSERT_EQ(view->curves[0]->yText, "V(OUT)");
  Redraw(view);
  const std::string opening = State(*view);
  const auto charge = [](double t) { return 1 - std::exp(-t / kRC); };

  std::string pages, xShown, yShown, listed, yAutoAfterRange;
  bool autoIsCheckBox = false, noSaveRanges = false, noPlotType = false;
  std::string appliedY, appliedRowY;
  double appliedHigh = 0;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         auto& sheet = static_cast<CPropertySheet&>(d);
                         for (int i = 0; i < sheet.GetPageCount(); ++i) pages += ShowSheetPage(d, i)->GetWindowText() + ";";
                         CPropertyPage* plot = ShowSheetPage(d, 0);
                         xShown = plot->GetDlgItemText(20207);
                         yShown = plot->GetDlgItemText(20208);
                         noPlotType = plot->GetDlgItem(1264) == nullptr;
                         TypeAndTab(plot, 20208, "V(OUT)*2");
                         listed = plot->GetDlgItem(20202)->GetItemText(0);
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         appliedY = view->curves.at(0)->yText;
                         appliedRowY = view->probe->rows.at(0).yText;
                         ExpectValues(view, *view->curves[0], [&](double t) { return 2 * charge(t); });
                         Redraw(view);
                         ExpectCurveAt(*view, *view->curves[0], {0.5e-3, 1e-3, 2e-3},
                                       [&](double t) { return 2 * charge(t); });

                         // Scales and Formats: the Y range typed turns its Auto Scale off.
                         CPropertyPage* f = ShowSheetPage(d, 1);
                         autoIsCheckBox = f->IsDlgButtonChecked(20217) != 0;
                         noSaveRanges = f->GetDlgItem(20220) == nullptr;
                         TypeAndTab(f, 20213, "0");
                         TypeAndTab(f, 20215, "5");
                         yAutoAfterRange = f->IsDlgButtonChecked(20217) ? "on" : "off";
                         ClickOn(d.GetDlgItem(ID_APPLY_NOW));
                         appliedHigh = view->curves.at(0)->high[1];
                         Redraw(view);
                         ExpectCurveAt(*view, *view->curves[0], {0.5e-3, 1e-3, 2e-3},
                                       [&](double t) { return 2 * charge(t); });
                         ShowSheetPage(d, 0);  // the next sheet opens on the Plot page
                         ClickOn(d.GetDlgItem(IDCANCEL));
                       }),
            1);
  EXPECT_EQ(pages, "Plot;Scales and Formats;Colors, Fonts, and Lines;Save Curves;Tool Bar;");
  EXPECT_EQ(xShown, "T");
  EXPECT_EQ(yShown, "V(OUT)");
  EXPECT_TRUE(noPlotType);
  EXPECT_EQ(listed, "V(OUT)*2");
  EXPECT_EQ(appliedY, "V(OUT)*2");
  EXPECT_EQ(appliedRowY, "V(OUT)*2");
  EXPECT_TRUE(autoIsCheckBox);
  EXPECT_TRUE(noSaveRanges);
  EXPECT_EQ(yAutoAfterRange, "off");
  EXPECT_EQ(appliedHigh, 5.0);

  // Cancel: the plot and the probe's rows as the sheet opened.
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_EQ(State(*view), opening);
  ExpectValues(view, *view->curves[0], charge);
  Redraw(view);
  ExpectCurveAt(*view, *view->curves[0], {0.5e-3, 1e-3, 2e-3, 4e-3}, charge);
}

// Two curves in one plot group: a Y expression that names no node is
// refused, a new X expression reaches both curves, X Auto Scale follows the
// group while Y follows it only with Same Y Scales, a curve moved back into
// the group scales itself only where every curve of it did; the input's
// curve hidden stays hidden when a click builds the plot again, and a part
// clicked for the group afterwards is plotted against the group's X.
TEST_F(ProbeProperties, GroupExpressionsAutoScaleAndHiddenCurves) {
  CG2DDraw* view = EnterProbeOnExample();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  ClickAt(schematic_, {22, 10});
  ClickAt(schematic_, {10, 10});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const std::string input = view->curves[1]->yText;
  ASSERT_EQ(view->curves[0]->plotGroup, view->curves[1]->plotGroup);

  std::string refused, secondX, boxes, sameYBoxes, movedBack;
  ASSERT_EQ(Properties(*view,
                       [&](CDialog& d) {
                         CPropertyPage* plot = ShowSheetPage(d, 0);
                         ClickListItem(plot->GetDlgItem(20202), 0);
                         TypeAndTab(plot, 20208, "V(NOSUCH)");
                         refused = plot->GetDlgItemText(20208);
                         TypeAndTab(plot, 20207, "T*1000");
                         ClickListItem(plot->GetDlgItem(20202), 1);
                         secondX = plot->GetDlgItemText(20207);
                         ClickOn(plot->GetDlgItem(20203));  // Show off

                         CPropertyPage* f = ShowSheetPage(d, 1);
                         SetCheck(f, 20218, false);  // Same Y Scales off
                         ClickListItem(f->GetDlgItem(20211), 0);
                         ClickOn(f->GetDlgItem(20216));
                         ClickOn(f->GetDlgItem(20217));
                         boxes = AutoBoxes(f, 0) + AutoBoxes(f, 1);
                         ClickOn(f->GetDlgItem(20216));  // X on again, for both
                         sameYBoxes = AutoBoxes(f, 0) + AutoBoxes(f, 1);

                         // The input's curve out of the group and back with
                         // Same Y Scales on: Y scales itself for neither.
                         MoveToGroup(ShowSheetPage(d, 0), 1, 2);
                         f = ShowSheetPage(d, 1);
                         SetCheck(f, 20218, true);
                         MoveToGroup(ShowSheetPage(d, 0), 1, 1);
                         f = ShowSheetPage(d, 1);
                         movedBack = AutoBoxes(f, 0) + AutoBoxes(f, 1);
                         ShowSheetPage(d, 0);
                         ClickOn(d.GetDlgItem(IDOK));
                       }),
            1);
  EXPECT_EQ(refused, "V(OUT)");
  EXPECT_EQ(secondX, "T*1000");
  EXPECT_EQ(boxes, "---Y");  // X off for the whole group, Y for the chosen curve
  EXPECT_EQ(sameYBoxes, "X-XY");
  EXPECT_EQ(movedBack, "X-X-");

  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& out = *view->curves[0];
  EXPECT_EQ(out.yText, "V(OUT)");
  for (const auto& c : view->curves) {
    EXPECT_EQ(c->xText, "T*1000");
    ASSERT_GT(c->currentSample, 20);
    EXPECT_NEAR(view->GetSample(c->column[0], c->currentSample), 5.0, 1e-9);
  }
  EXPECT_FALSE(out.hidden);
  EXPECT_TRUE(view->curves[1]->hidden);
  // V(OUT) at 1 ms read on the new X axis in milliseconds.
  Redraw(view);
  ExpectCurveAt(*view, out, {0.5, 1.0, 2.0}, [](double ms) { return 1 - std::exp(-ms * 1e-3 / kRC); });

  // A click adds C1's current in a plot group of its own (its X is the
  // time): the plot is built again, the input's curve still hidden and the
  // Y axes of the first group keep their fixed ranges.
  ShowSchematic(schematic_, {40, 20});
  Choose("&Probe", "2");
  Choose("&Vertical", "Current");
  ClickAt(schematic_, {28, 13});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->curves.size(), 3u);
  EXPECT_EQ(view->curves[1]->yText, input);
  EXPECT_TRUE(view->curves[1]->hidden);
  EXPECT_FALSE(view->curves[0]->hidden);
  EXPECT_FALSE(view->curves[2]->hidden);
  EXPECT_FALSE(view->probe->rows[0].autoRange[1]);
  EXPECT_FALSE(view->probe->rows[1].autoRange[1]);
  EXPECT_TRUE(view->probe->rows[0].autoRange[0]);

  // The same part clicked for plot group 1: its curve takes the group's X
  // expression and is drawn beside V(OUT).
  Choose("&Probe", "1");
  ClickAt(schematic_, {28, 13});
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->curves.size(), 4u);
  const PlotCurve& current = *view->curves[3];
  EXPECT_EQ(current.yText, view->curves[2]->yText);
  EXPECT_EQ(current.xText, "T*1000");
  EXPECT_EQ(current.plotGroup, view->curves[0]->plotGroup);
  EXPECT_NEAR(view->GetSample(current.column[0], current.currentSample), 5.0, 1e-9);
}

}  // namespace
}  // namespace kv::test
