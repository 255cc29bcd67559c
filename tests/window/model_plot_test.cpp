// The model characteristic plot beside the attribute dialog: a model typed
// into the grid, Plot clicked, and the curves the window draws read back:
// a diode's forward current against the Shockley law with its series
// resistance, a transistor's output family against ngspice's DC sweep of
// the same model card, and a changed parameter plotted again at once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "attribute_dialog_driver.h"
#include "drawing_fixture.h"
#include "plot/model_plot.h"
#include "ui/window_tool_bar.h"

namespace kv::test {
namespace {

// The thermal voltage kT/q at 27 degrees.
constexpr double kVt = 1.380649e-23 * 300.15 / 1.602176634e-19;

class ModelPlot : public SchematicDrawing {
 protected:
  void Drive(std::function<void(CAttributeDlg&)> user) { SetModalRunner(AttributeDialogUser(user, messages, answer)); }
  static CModelPlotView* PlotOf(CAttributeDlg& d) {
    auto* window = static_cast<CModelPlotDlg*>(d.plotWindow.get());
    return window && window->IsWindow() ? &window->plot : nullptr;
  }
  // The curve's points of one run: (X, Y).
  static std::vector<std::pair<double, double>> Points(CModelPlotView& plot, const PlotCurve& c, size_t run) {
    std::vector<std::pair<double, double>> out;
    if (run >= c.runFirst.size()) return out;
    for (int s = c.runFirst[run]; s <= c.runLast[run]; ++s)
      out.push_back({plot.GetSample(c.column[0], s), plot.GetSample(c.column[1], s)});
    return out;
  }
  std::vector<std::string> messages;
  int answer = IDOK;
};

// A diode model typed anew (IS, N, RS): the plot's If against Vf follows
// Vf = If RS + N Vt ln(If / IS + 1) at every point of the sweep; a new N
// typed with the window open plots again at once.
TEST_F(ModelPlot, DiodeForwardCurveFollowsShockley) {
  ASSERT_TRUE(OpenCircuit({{"Diode", 20, 20, {{"PART", "D1"}, {"MODEL", ""}}}}));
  Key(VK_ESCAPE);
  struct Law {
    double is, n, rs;
  };
  std::vector<std::pair<Law, std::vector<std::pair<double, double>>>> plotted;
  std::string plotType;
  Drive([&](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "DTEST");
    TypeGridCell(d, "IS", "1e-14");
    TypeGridCell(d, "N", "1.5");
    TypeGridCell(d, "RS", "2");
    plotType = d.GetDlgItem(kAttrPlotTypes)->GetWindowText();
    ClickOn(d.GetDlgItem(kAttrPlot));
    CModelPlotView* plot = PlotOf(d);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->curves.size(), 1u);
    plotted.push_back({{1e-14, 1.5, 2}, Points(*plot, *plot->curves[0], 0)});
    // The plot runs again when a parameter changes.
    TypeGridCell(d, "N", "1.2");
    ClickOn(d.GetDlgItem(kAttrValueCombo));
    ASSERT_EQ(plot->curves.size(), 1u);
    plotted.push_back({{1e-14, 1.2, 2}, Points(*plot, *plot->curves[0], 0)});
    ClickOn(d.GetDlgItem(IDOK));
  });
  DoubleClickPart(PartNamed("D1"));
  EXPECT_EQ(plotType, "If vs. Vf");
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(plotted.size(), 2u);
  for (const auto& [law, points] : plotted) {
    SCOPED_TRACE(law.n);
    // The sweep runs over 0.4 to 2 V.
    ASSERT_GT(points.size(), 10u);
    EXPECT_NEAR(points.front().first, 0.4, 1e-9);
    EXPECT_NEAR(points.back().first, 2.0, 1e-6);
    for (const auto& [vf, i] : points) {
      ASSERT_GT(i, 0.0) << vf;
      const double expected = i * law.rs + law.n * kVt * std::log(i / law.is + 1.0);
      // Within the simulator's relative tolerance of its node voltages.
      EXPECT_NEAR(vf, expected, 1e-3 * vf) << "If " << i;
    }
  }
  // The window closed with the dialog.
  EXPECT_NE(PartNamed("D1")->AttrText(kAttrModel), "");
}

// An NPN model typed into the grid: the output family (Ic against Vce for
// IB from 0 to 5 mA) against ngspice's nested DC sweep of the same card.
TEST_F(ModelPlot, TransistorOutputFamilyAgainstNgspice) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  ASSERT_TRUE(OpenCircuit({{"NPN", 20, 20, {{"PART", "Q1"}, {"MODEL", ""}}}}));
  Key(VK_ESCAPE);
  std::vector<std::vector<std::pair<double, double>>> runs;
  Drive([&](CAttributeDlg& d) {
    TypeInto(d.GetDlgItem(kAttrValueCombo), "QTEST");
    TypeGridCell(d, "IS", "1e-15");
    TypeGridCell(d, "BF", "120");
    TypeGridCell(d, "VAF", "60");
    TypeGridCell(d, "RB", "20");
    TypeGridCell(d, "RC", "1");
    ClickOn(d.GetDlgItem(kAttrPlot));
    CModelPlotView* plot = PlotOf(d);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->curves.size(), 1u);
    const PlotCurve& c = *plot->curves[0];
    for (size_t run = 0; run < c.runFirst.size(); ++run) runs.push_back(Points(*plot, c, run));
    ClickOn(d.GetDlgItem(IDOK));
  });
  DoubleClickPart(PartNamed("Q1"));
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(runs.size(), 11u);  // IB = 0, 0.5m ... 5m
  const kvtest::NgspiceResult peer = kvtest::RunNgspice(
      "output family\nVCC c 0 DC 0\nIB 0 b DC 0\nQ1 c b 0 QTEST\n"
      ".model QTEST NPN (IS=1e-15 BF=120 VAF=60 RB=20 RC=1)\n.dc VCC 0 5 0.05 IB 0 5m 0.5m\n.end\n",
      {"@q1[ic]"}, "save @q1[ic]\n");
  ASSERT_TRUE(peer.ok) << peer.log;
  ASSERT_EQ(peer.columns[0].size(), 11u * 101u);
  for (size_t run = 0; run < runs.size(); ++run) {
    SCOPED_TRACE(run);
    std::vector<double> vce, ic;
    for (const auto& [x, y] : runs[run]) vce.push_back(x), ic.push_back(y);
    for (size_t k = 0; k < 101; k += 10) {
      const double v = peer.columns[0][run * 101 + k], expected = peer.columns[1][run * 101 + k];
      EXPECT_NEAR(kvtest::Interpolate(vce, ic, v), expected, 2e-5 + 0.01 * std::fabs(expected)) << "Vce " << v;
    }
  }
}

// Every kind's plot runs on a model from the library (or the source's own
// value) and draws its curves; a source's waveform spans its levels.
TEST_F(ModelPlot, EachKindPlotsItsCharacteristic) {
  struct Case {
    const char* def;
    const char* attribute;  // MODEL or VALUE
    const char* text;
    size_t curves;
    double low, high;       // the Y values the curve reaches (both 0: not checked)
  };
  const Case cases[] = {
      {"Pulse Source", "MODEL", "PULSE5V", 1, 0.0, 5.0},
      {"Sine Source", "MODEL", "SINE1K", 1, -1.0, 1.0},
      {"V", "VALUE", "PULSE 0 1 0 1n 1n 1u 2u", 1, 0.0, 1.0},
      {"I", "VALUE", "SIN 0 1m 1k", 1, -1e-3, 1e-3},
      {"PNP", "MODEL", "Q2N3906", 1, 0, 0},
      {"DNMOS", "MODEL", "NMOS1", 1, 0, 0},
      {"NJFET", "MODEL", "J2N5457", 1, 0, 0},
      {"GaAsFET", "MODEL", "GF_MES", 1, 0, 0},
      {"Opamp", "MODEL", "LM741", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    ASSERT_TRUE(OpenCircuit({{c.def, 20, 20, {{"PART", "X9"}, {c.attribute, c.text}}}}));
    Key(VK_ESCAPE);
    size_t curves = 0;
    double low = 1e30, high = -1e30;
    Drive([&](CAttributeDlg& d) {
      ClickOn(d.GetDlgItem(kAttrPlot));
      CModelPlotView* plot = PlotOf(d);
      ASSERT_NE(plot, nullptr);
      curves = plot->curves.size();
      for (auto& curve : plot->curves)
        for (size_t run = 0; run < curve->runFirst.size(); ++run)
          for (const auto& [x, y] : Points(*plot, *curve, run)) {
            low = std::min(low, y);
            high = std::max(high, y);
          }
      ClickOn(d.GetDlgItem(IDOK));
    });
    DoubleClickPart(Items(kItemPart)[0]);
    EXPECT_TRUE(messages.empty()) << messages[0];
    messages.clear();
    EXPECT_EQ(curves, c.curves);
    EXPECT_GT(high, low);
    if (c.low != 0 || c.high != 0) {
      EXPECT_NEAR(low, c.low, 0.02 * (c.high - c.low));
      EXPECT_NEAR(high, c.high, 0.02 * (c.high - c.low));
    }
  }
}

// F9 in the plot: the limits of its analysis in their dialog; a Time Range
// typed there and Plot run over it; closed, the next run (a parameter
// changed) goes back to the plot type's own range.
TEST_F(ModelPlot, TheLimitsDialogHoldsItsLimitsWhileOpen) {
  ASSERT_TRUE(OpenCircuit({{"Pulse Source", 20, 20, {{"PART", "V1"}, {"MODEL", "PULSE5V"}}}}));
  Key(VK_ESCAPE);
  std::vector<double> ends;  // the last time each run reached
  std::string offered;
  auto lastTime = [](CModelPlotView& plot) {
    const PlotCurve& c = *plot.curves[0];
    return plot.GetSample(c.column[0], c.runLast.back());
  };
  CModelPlotView* plot = nullptr;
  // One runner for both: the attribute dialog, and over the plot its
  // limits dialog.
  SetModalRunner(DialogUser([&](CDialog& dialog) {
    if (dialog.TemplateId() == 3203) {
      offered = dialog.GetDlgItemText(17131);
      TypeInto(dialog.GetDlgItem(17131), "5u");
      ClickOn(dialog.GetDlgItem(1071));
      ends.push_back(lastTime(*plot));
      ClickOn(dialog.GetDlgItem(8));
      return;
    }
    auto* d = dynamic_cast<CAttributeDlg*>(&dialog);
    ASSERT_NE(d, nullptr);
    ClickOn(d->GetDlgItem(kAttrPlot));
    plot = PlotOf(*d);
    ASSERT_NE(plot, nullptr);
    ends.push_back(lastTime(*plot));
    ClickOn(plot, {20, 20});
    PressKey(plot, VK_F9);
    TypeGridCell(*d, "VONE", "3");
    ClickOn(d->GetDlgItem(kAttrValueCombo));
    ends.push_back(lastTime(*plot));
    ClickOn(d->GetDlgItem(IDOK));
  }));
  DoubleClickPart(PartNamed("V1"));
  EXPECT_EQ(offered, "2e-06");  // twice the pulse's period P5 = 1u
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_NEAR(ends[0], 2e-6, 1e-12);
  EXPECT_NEAR(ends[1], 5e-6, 1e-12);
  EXPECT_NEAR(ends[2], 2e-6, 1e-12);
}

// The plot's own bar along the top of its window, the plot below it: Cursor
// clicked there turns the cursors on; Limits opens the limits dialog of
// the plot's analysis.
TEST_F(ModelPlot, ItsToolBarRunsThePlotsCommands) {
  ASSERT_TRUE(OpenCircuit({{"Pulse Source", 20, 20, {{"PART", "V1"}, {"MODEL", "PULSE5V"}}}}));
  Key(VK_ESCAPE);
  std::vector<UINT> opened;
  unsigned modeAfterClick = 0;
  SetModalRunner(DialogUser([&](CDialog& dialog) {
    auto* d = dynamic_cast<CAttributeDlg*>(&dialog);
    if (!d) {
      opened.push_back(dialog.TemplateId());
      ClickOn(dialog.GetDlgItem(8));
      return;
    }
    ClickOn(d->GetDlgItem(kAttrPlot));
    auto* window = static_cast<CModelPlotDlg*>(d->plotWindow.get());
    ASSERT_NE(window, nullptr);
    CWindowToolBar* bar = window->toolBar.get();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsWindow());
    EXPECT_TRUE(bar->horizontal);
    EXPECT_GE(window->plot.GetWindowRect().top, bar->GetWindowRect().bottom);
    auto click = [&](UINT id) {
      const int index = bar->CommandToIndex(id);
      ASSERT_GE(index, 0) << id;
      const CRect r = bar->GetItemRect(index);
      ASSERT_FALSE(r.IsRectEmpty()) << id;
      ClickOn(bar, {r.left + r.Width() / 2, r.top + r.Height() / 2});
    };
    click(17574);  // Cursor
    modeAfterClick = window->plot.editMode;
    click(16070);  // Limits
    ClickOn(d->GetDlgItem(IDOK));
  }));
  DoubleClickPart(PartNamed("V1"));
  EXPECT_EQ(modeAfterClick, 17574u);
  EXPECT_EQ(opened, std::vector<UINT>{3203});
}

}  // namespace
}  // namespace kv::test
