// The analysis plot's Properties sheet on an AC run, as a designer uses it
// on a series RLC band-pass (V(OUT) across R1: |H| = R / |R + jwL + 1/jwC|):
// the plot type changed to Polar and back, applied, cancelled and kept.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>
#include <string>

#include "analysis_plot_fixture.h"
#include "dialog_driver.h"

namespace kv::test {
namespace {

constexpr char kBandPass[] =
    "rlc band pass\nV1 IN 0 AC 1\nL1 IN A 10m\nC1 A OUT 1u\nR1 OUT 0 100\n.ac dec 20 100 100k\n"
    ".plot ac v(out)\n.end\n";

double Gain(double f) {
  const double w = 2 * std::numbers::pi * f;
  return std::abs(100.0 / std::complex<double>(100.0, w * 10e-3 - 1 / (w * 1e-6)));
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
  // F10 with `user` at the sheet; messages noted and answered.
  void Properties(CG2DDraw& view, const std::function<void(CDialog&)>& user) {
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      user(d);
    }));
    view.SetFocus();
    Press(VK_F10);
    PumpPendingMessages();
    SetModalRunner(CancelEach());
  }
  static CPropertyPage* Page(CDialog& d, int index) {
    auto& sheet = static_cast<CPropertySheet&>(d);
    while (sheet.GetActiveIndex() < index) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_RIGHT);
    while (sheet.GetActiveIndex() > index) PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
    return sheet.GetPage(index);
  }
  static void Type(CDialog* page, UINT id, const std::string& text) {
    TypeInto(page->GetDlgItem(id), text);
    PressKey(page->GetDlgItem(id), VK_TAB);
  }
  static void ChooseEntry(CDialog* page, UINT id, int entry) {
    CControl* combo = page->GetDlgItem(id);
    combo->SetFocus();
    PressKey(combo, VK_HOME);
    for (int i = 0; i < entry; ++i) PressKey(combo, VK_DOWN);
  }
  // The plot type chosen on the Plot page, then `button`.
  void PlotType(CG2DDraw& view, int type, UINT button) {
    Properties(view, [&](CDialog& d) {
      ChooseEntry(Page(d, 0), 1264, type);
      ClickOn(d.GetDlgItem(button));
      if (button == ID_APPLY_NOW) ClickOn(d.GetDlgItem(IDCANCEL));
    });
  }
};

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
    CPropertyPage* f = Page(d, 1);
    Type(f, 20213, "0");
    Type(f, 20215, "1.25");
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
  ExpectCurveAt(*view, c, {300, 1.2e3, 5e3}, Gain);

  bool logOn = false;
  Properties(*view, [&](CDialog& d) {
    CPropertyPage* f = Page(d, 1);
    ClickOn(f->GetDlgItem(20222));
    logOn = f->IsDlgButtonChecked(20222) != 0;
    ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_TRUE(messages.empty()) << messages[0];
  EXPECT_TRUE(logOn);
  EXPECT_EQ(c.linear[1], 0);
  view->UpdateWindow();
  ExpectCurveAt(*view, c, {300, 1.2e3, 5e3}, Gain);
}

}  // namespace
}  // namespace kv::test
