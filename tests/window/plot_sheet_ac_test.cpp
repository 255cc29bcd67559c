// The analysis plot's Properties sheet on an AC run, as a designer uses it
// on a series RLC band-pass (V(OUT) across R1: |H| = R / |R + jwL + 1/jwC|):
// the plot type changed to Polar and back, applied, cancelled and kept;
// Save Curves of one stepped resistor's run, plotted again with CurveY, and
// Delete.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>

#include "analysis_plot_fixture.h"
#include "dialog_driver.h"
#include "plot/stepping_dialog.h"
#include "plot/user_waveform_file.h"
#include "ui/list_select_dialog.h"

namespace kv::test {
namespace {

constexpr char kBandPass[] =
    "rlc band pass\nV1 IN 0 AC 1\nL1 IN A 10m\nC1 A OUT 1u\nR1 OUT 0 100\n.ac dec 20 100 100k\n"
    ".plot ac v(out)\n.end\n";

double Gain(double f, double r = 100) {
  const double w = 2 * std::numbers::pi * f;
  return std::abs(r / std::complex<double>(r, w * 10e-3 - 1 / (w * 1e-6)));
}

// What the sheet may change of the curve, its data extents included.
std::string CurveState(const PlotCurve& c) {
  std::ostringstream s;
  s.precision(17);
  s << c.chartKind << ' ' << c.plotGroup;
  for (int a = 0; a < 2; ++a)
    s << " [" << c.low[a] << ' ' << c.high[a] << ' ' << c.grid[a] << ' ' << c.linear[a] << ' ' << c.minSeen[a] << ' '
      << c.maxSeen[a] << ']';
  return s.str();
}

class AcPlotSheet : public AnalysisPlot {
 protected:
  // The plot type chosen on the Plot page, then `button`.
  void PlotType(CG2DDraw& view, int type, UINT button) {
    Properties(view, [&](CDialog& d) {
      ChooseEntryByKeys(ShowSheetPage(d, 0), 1264, type);
      ClickOn(d.GetDlgItem(button));
      if (button == ID_APPLY_NOW) ClickOn(d.GetDlgItem(IDCANCEL));
    });
  }
};

// R1 stepped over 10, 100 and 1k; Save Curves with 1k chosen stores
// V(OUT) and its phase in one file (a circuit without a transient time
// range: no message), each reading back as the 1k run's samples, the
// magnitude |H| of R = 1k, which CurveY plots again; Delete with two of the three names chosen
// leaves the third.
TEST_F(AcPlotSheet, SaveCurvesOfOneStepThenDelete) {
  constexpr char kTwoCurves[] =
      "rlc band pass\nV1 IN 0 AC 1\nL1 IN A 10m\nC1 A OUT 1u\nR1 OUT 0 100\n.ac dec 20 100 100k\n"
      ".plot ac v(out) vp(out)\n.end\n";
  ASSERT_NE(OpenDeck("bp.ckt", kTwoCurves), nullptr);
  CG2DDraw* view = Enter(1);
  ASSERT_NE(view, nullptr);
  SetModalRunner(DialogUser([&](CDialog& d) {
    auto* s = dynamic_cast<CSteppingDlg*>(&d);
    if (!s) return;
    TypeInto(s->page.GetDlgItem(18101), "R1");
    ClickOn(s->page.GetDlgItem(18108));
    TypeInto(s->page.GetDlgItem(18103), "10,100,1k");
    PressKey(s->page.GetDlgItem(18103), VK_TAB);
    ClickOn(s->page.GetDlgItem(18113));
    ClickOn(d.GetDlgItem(IDOK));
  }));
  view->SetFocus();
  Press(VK_F11);
  SetModalRunner(CancelEach());
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->runCount, 3);
  ASSERT_EQ(view->curves.size(), 2u);
  const std::string file = ProgramFolder() + "/bandpass.usr";
  std::remove(file.c_str());
  std::vector<std::string> values;
  Properties(*view, [&](CDialog& d) {
    CPropertyPage* s = ShowSheetPage(d, 4);
    CControl* step = s->GetDlgItem(20522);
    for (int i = 0; i < step->GetCount(); ++i) values.push_back(step->GetItemText(i));
    ChooseEntryByKeys(s, 20522, 2);
    const char* names[] = {"magnitude", "phase"};
    for (int k = 0; k < 2; ++k) {
      ClickListItem(s->GetDlgItem(15701), k);
      TypeInto(s->GetDlgItem(15705), names[k]);
      TypeInto(s->GetDlgItem(15707), file);
      ClickOn(s->GetDlgItem(15702));
    }
    ChooseEntryByKeys(s, 20522, 0);
    TypeInto(s->GetDlgItem(15705), "low");
    ClickOn(s->GetDlgItem(15702));
    ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(values, (std::vector<std::string>{"10", "100", "1000"}));
  EXPECT_EQ(UserFileWaveformLabels(file), (std::vector<std::string>{"magnitude", "phase", "low"}));
  for (int k = 0; k < 2; ++k) {
    const PlotCurve& c = *view->curves[size_t(k)];
    UserWaveformData data;
    ASSERT_EQ(ReadUserWaveformData("F", file, k ? "phase" : "magnitude", 100, 100e3, data), 0);
    const int first = c.runFirst[2], last = c.runLast[2];
    ASSERT_EQ(int(data.t.size()), last - first + 1);
    for (int i = first; i <= last; ++i) {
      const size_t j = size_t(i - first);
      EXPECT_NEAR(data.t[j], view->GetSample(0, i), 1e-9 * data.t[j]) << i;
      EXPECT_NEAR(data.y[j].first, view->GetSample(c.column[1], i), 1e-9 * std::fabs(data.y[j].first) + 1e-12) << i;
      if (k == 0) { EXPECT_NEAR(data.y[j].first, Gain(data.t[j], 1e3), 1e-6) << data.t[j]; }
    }
  }

  // The stored magnitude plotted again in place of the phase (the row's Y
  // typed in the Analysis Limits, F9), F2.
  view->SetFocus();
  Press(VK_F9);
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  CWnd* cell = limits->GetDlgItem(CAnalysisLimitsDlg::CellId(1, 2));
  TypeInto(cell, "CurveY(\"" + file.substr(0, file.size() - 4) + "\",\"magnitude\")");
  PressKey(cell, VK_TAB);
  Run();
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  const PlotCurve& stored = *view->curves[1];
  ASSERT_GT(stored.runLast[0], stored.runFirst[0] + 50);
  for (int i = stored.runFirst[0]; i <= stored.runLast[0]; ++i) {
    const double f = view->GetSample(stored.column[0], i);
    EXPECT_NEAR(view->GetSample(stored.column[1], i), Gain(f, 1e3), 1e-6) << f;
  }

  std::vector<std::string> offered;
  Properties(*view, [&](CDialog& d) {
    if (dynamic_cast<CListSelectDlg*>(&d)) {
      CControl* list = d.GetDlgItem(kListSelectList);
      offered = list->Items();
      for (int row : {0, 2}) {
        CRect r;
        ASSERT_TRUE(list->GetItemRect(row, &r));
        Input().InjectMouse(*list, MouseAction::Click, MouseButton::Left, {r.left + 4, (r.top + r.bottom) / 2},
                            row ? unsigned(MOD_CONTROL) : 0u, 0);
        PumpPendingMessages();
      }
      ClickOn(d.GetDlgItem(IDOK));
      return;
    }
    CPropertyPage* s = ShowSheetPage(d, 4);
    TypeInto(s->GetDlgItem(15707), file);
    ClickOn(s->GetDlgItem(15703));
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(offered, (std::vector<std::string>{"magnitude", "phase", "low"}));
  EXPECT_EQ(UserFileWaveformLabels(file), std::vector<std::string>{"phase"});
  UserWaveformData kept;
  EXPECT_EQ(ReadUserWaveformData("F", file, "phase", 100, 100e3, kept), 0);
  EXPECT_EQ(int(kept.t.size()), view->curves[1]->runLast[2] - view->curves[1]->runFirst[2] + 1);
}

// Polar applied then cancelled puts back the range typed before; Polar
// kept and Rectangular chosen again plots |H| scaled to its data, and its
// data being positive, Log Y is taken.
TEST_F(AcPlotSheet, PolarAndBackKeepTheRangesAndExtents) {
  CG2DDraw* view = OpenAndRun("bp.ckt", kBandPass, 1);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.chartKind, 0);
  Properties(*view, [&](CDialog& d) {
    CPropertyPage* f = ShowSheetPage(d, 1);
    TypeAndTab(f, 20213, "0");
    TypeAndTab(f, 20215, "1.25");
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_DOUBLE_EQ(c.high[1], 1.25);
  const std::string typed = CurveState(c);

  PlotType(*view, 1, ID_APPLY_NOW);
  EXPECT_EQ(CurveState(c), typed);

  PlotType(*view, 1, IDOK);
  ASSERT_EQ(c.chartKind, 1);
  PlotType(*view, 0, IDOK);
  ASSERT_EQ(c.chartKind, 0);
  // The sweep's ends and its sample nearest the resonance at 1591.5 Hz.
  EXPECT_NEAR(c.minSeen[1], Gain(1e5), 1e-6);
  EXPECT_NEAR(c.maxSeen[1], 1.0, 1e-4);
  EXPECT_LE(c.low[1], c.minSeen[1]);
  EXPECT_GE(c.high[1], c.maxSeen[1]);
  EXPECT_LT(c.high[1] - c.low[1], 2.0);
  view->UpdateWindow();
  ExpectCurveAt(*view, c, {300, 1.2e3, 5e3}, [](double f) { return Gain(f); });

  bool logOn = false;
  Properties(*view, [&](CDialog& d) {
    CPropertyPage* f = ShowSheetPage(d, 1);
    ClickOn(f->GetDlgItem(20222));
    logOn = f->IsDlgButtonChecked(20222) != 0;
    ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_TRUE(logOn);
  EXPECT_EQ(c.linear[1], 0);
  view->UpdateWindow();
  ExpectCurveAt(*view, c, {300, 1.2e3, 5e3}, [](double f) { return Gain(f); });
}

}  // namespace
}  // namespace kv::test
