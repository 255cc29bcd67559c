// Polar and Smith charts as a designer makes them: an AC circuit entered,
// the curve's chart chosen by clicks on the Limits dialog's chart icon, F2;
// the grids read back by pixels at their rings, the curve found on the
// circle its closed form lies on, and the cursor read-out of a Smith chart
// against the impedance the circuit has.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

#include "analysis_plot_fixture.h"
#include "dialog_driver.h"
#include "core/numbers.h"
#include "plot/chart_geometry.h"

using namespace kv;
using namespace kv::platform;

namespace {

constexpr double kPi = std::numbers::pi;
// The grid's dotted lines leave gaps: a line is found within this many
// pixels of a point it passes through.
constexpr int kDotReach = 3;

// A 1 A AC current into 50 ohm and 1 uF in series: the voltage is the
// impedance, 50 - j / (w C); the curve's reflection value against 50 ohm
// lies on the chart's circle of resistance 1.
constexpr char kSeriesRcDeck[] =
    "series rc\nI1 0 a AC 1\nR1 a b 50\nC1 b 0 1u\nR2 b 0 1T\n.ac dec 20 1k 100meg\n"
    ".plot ac v(a)\n.end\n";
// An RC low-pass: H = 1 / (1 + j w R C), a half circle from 1 to 0 about 0.5.
constexpr char kLowPassDeck[] =
    "low pass\nV1 a 0 AC 1\nR1 a b 1k\nC1 b 0 1u\n.ac dec 20 1 100k\n.plot ac v(b)\n.end\n";

class Charts : public test::AnalysisPlot {
 protected:
  // Enters AC, types the first row's Y expression when one is given, clicks
  // its chart icon `clicks` times (polar, then Smith) and runs.
  CG2DDraw* RunAsChart(const std::string& name, const char* deck, int clicks, const std::string& y = {}) {
    if (!OpenDeck(name, deck)) return nullptr;
    CG2DDraw* view = Enter(1);
    CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
    EXPECT_TRUE(view && d) << (messages.empty() ? "" : messages[0]);
    if (!view || !d) return nullptr;
    CWnd* strip = d->GetDescendantWindow(17109);
    EXPECT_NE(strip, nullptr);
    if (!strip) return nullptr;
    if (!y.empty()) {
      CWnd* cell = d->GetDlgItem(CAnalysisLimitsDlg::CellId(0, 2));
      Backend().InjectKey(cell, 'A', MOD_CONTROL, false);
      Backend().InjectText(cell, y);
      Backend().InjectKey(cell, VK_TAB, 0, false);
      PumpPendingMessages();
    }
    const CRect icon = d->IconRect(0, CAnalysisLimitsDlg::kIconChart);
    for (int i = 0; i < clicks; ++i) {
      Backend().InjectMouse(*strip, MouseAction::Click, MouseButton::Left,
                            CPoint{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2}, 0, 0);
      PumpPendingMessages();
    }
    Run();
    view->UpdateWindow();
    return view;
  }
  static uint32_t Rgb(int index) {
    DrawContext colours;
    return PixelImage::FromColor(colours.ColorOf(index)) & 0xffffff;
  }
  // Whether a pixel within `reach` of (x, y) is not the plot's background.
  static bool InkNear(CG2DDraw& view, double x, double y, int reach, uint32_t background) {
    const PixelImage& image = view.BackingImage();
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
        if (px >= 0 && py >= 0 && px < image.Width() && py < image.Height() &&
            (image.Pixel(px, py) & 0xffffff) != background)
          return true;
      }
    return false;
  }
  // Pixels of the colour within `reach` of (x, y).
  static bool ColourNear(CG2DDraw& view, double x, double y, int reach, uint32_t colour) {
    const PixelImage& image = view.BackingImage();
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
        if (px >= 0 && py >= 0 && px < image.Width() && py < image.Height() &&
            (image.Pixel(px, py) & 0xffffff) == colour)
          return true;
      }
    return false;
  }
};

// The Smith chart's grid: every resistance circle and reactance arc by its
// pixels, and the RC's impedance traced on the circle of resistance 1 at
// the reflection values its closed form gives.
TEST_F(Charts, SmithChartTracesTheSeriesRc) {
  CG2DDraw* view = RunAsChart("rc.ckt", kSeriesRcDeck, 2, "(V(A)-50)/(V(A)+50)");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  SaveScreenshot(*view, "smith.png");
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.chartKind, 2);
  const double R = c.radius, cx = c.centreX, cy = c.centreY;
  ASSERT_GT(R, 100);
  const uint32_t back = Rgb(view->plotBackColor);
  // Each resistance circle at its top and bottom and at its left end on the
  // axis (where nothing else is drawn but the axis itself).
  for (double r : {0.0, 0.2, 0.5, 1.0, 2.0, 5.0}) {
    const double centre = cx + R * r / (r + 1), d = R / (r + 1);
    EXPECT_TRUE(InkNear(*view, centre, cy - d, kDotReach, back)) << "top of r = " << r;
    EXPECT_TRUE(InkNear(*view, centre, cy + d, kDotReach, back)) << "bottom of r = " << r;
  }
  // Reactance arcs: the points of r = 0.5 with reactance +-x lie on the
  // arc of x (and on the circle of 0.5): G = (z - 1) / (z + 1).
  for (double x : {0.2, 0.5, 1.0, 2.0, -0.5, -1.0, -2.0}) {
    const std::complex<double> z(0.3, x), g = (z - 1.0) / (z + 1.0);
    EXPECT_TRUE(InkNear(*view, cx + R * g.real(), cy - R * g.imag(), kDotReach, back)) << "arc x = " << x;
  }
  // Nothing inside the chart between the lines: the middle of the cell
  // bounded by r = 0.2, 0.5 and x = 0.2, 0.5 is background.
  const std::complex<double> between(0.33, 0.32), gb = (between - 1.0) / (between + 1.0);
  EXPECT_FALSE(InkNear(*view, cx + R * gb.real(), cy - R * gb.imag(), 1, back));

  // The curve: z = 1 - j / (w C 50) at every decade.
  const uint32_t ink = Rgb(view->CurveColor(c));
  for (double f : {1e3, 1e4, 3e4, 1e5, 1e6}) {
    const std::complex<double> z(1.0, -1.0 / (2 * kPi * f * 1e-6 * 50)), g = (z - 1.0) / (z + 1.0);
    EXPECT_TRUE(ColourNear(*view, cx + R * g.real(), cy - R * g.imag(), 1, ink)) << f;
    // On the circle of resistance 1.
    EXPECT_NEAR(std::abs(g - 0.5), 0.5, 1e-9) << f;
  }
}

// Cursor mode: the left cursor starts at the first point (1 kHz), where the
// read-out shows the reflection value and z = (1 + G) / (1 - G) = 1 - 3.183j;
// a click on the curve's point for 10 kHz moves it there, z = 1 - 0.3183j.
TEST_F(Charts, SmithReadoutIsTheImpedance) {
  CG2DDraw* view = RunAsChart("rc.ckt", kSeriesRcDeck, 2, "(V(A)-50)/(V(A)+50)");
  ASSERT_NE(view, nullptr);
  view->SetFocus();
  Press(VK_F8);
  ASSERT_TRUE(view->cursorMode);
  const PlotCurve& c = *view->curves[0];
  // "re+imj" (the parts in the value format, with scale letters) as numbers.
  auto parse = [](const std::string& text, double* re, double* im) {
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), 'j') << text;
    const size_t split = text.find_last_of("+-", text.size() - 2);
    ASSERT_NE(split, std::string::npos) << text;
    ASSERT_GT(split, 0u) << text;
    *re = ParseValue(text.substr(0, split).c_str());
    *im = ParseValue(text.substr(split, text.size() - split - 1).c_str());
  };
  auto expectAt = [&](double f) {
    const std::vector<std::string> cells = view->ChartCursorTexts(c);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_NEAR(ParseValue(cells[0].c_str()), f, f * 1e-3);
    const std::complex<double> z(1.0, -1.0 / (2 * kPi * f * 1e-6 * 50)), g = (z - 1.0) / (z + 1.0);
    double re = 0, im = 0;
    parse(cells[1], &re, &im);
    EXPECT_NEAR(re, g.real(), 2e-3) << cells[1];
    EXPECT_NEAR(im, g.imag(), 2e-3) << cells[1];
    parse(cells[2], &re, &im);
    EXPECT_NEAR(re, 1.0, 2e-3) << cells[2];
    EXPECT_NEAR(im, z.imag(), 2e-3 * std::abs(z.imag())) << cells[2];
  };
  expectAt(1e3);
  // The table under the chart shows the same cells.
  const std::complex<double> z(1.0, -1.0 / (2 * kPi * 1e4 * 1e-6 * 50)), g = (z - 1.0) / (z + 1.0);
  Backend().InjectMouse(*view, MouseAction::Click, MouseButton::Left,
                        CPoint{int(std::lround(c.centreX + c.radius * g.real())),
                               int(std::lround(c.centreY - c.radius * g.imag()))},
                        0, 0);
  PumpPendingMessages();
  expectAt(1e4);
}

// A polar chart: rings at tenths of the rim and angles every 30 degrees,
// the low-pass's half circle H = 1 / (1 + j w R C) on it, scaled to the
// largest magnitude shown.
TEST_F(Charts, PolarChartOfALowPass) {
  CG2DDraw* view = RunAsChart("lp.ckt", kLowPassDeck, 1);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  SaveScreenshot(*view, "polar.png");
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.chartKind, 1);
  const double R = c.radius, cx = c.centreX, cy = c.centreY;
  const uint32_t back = Rgb(view->plotBackColor);
  // The rings at 45 degrees, where no angle line runs; between two rings background.
  const double s = std::sqrt(0.5);
  for (int k = 1; k <= 10; ++k) {
    const double a = int(k * R * 0.1);
    EXPECT_TRUE(InkNear(*view, cx + a * s, cy - a * s, kDotReach, back)) << "ring " << k;
    EXPECT_FALSE(InkNear(*view, cx + (a - R * 0.05) * s, cy - (a - R * 0.05) * s, 1, back)) << "inside ring " << k;
  }
  // The angle lines at 30 and 60 degrees, half way out.
  for (double t : {30.0, 60.0, 120.0, 150.0}) {
    const double r = t * kPi / 180;
    EXPECT_TRUE(InkNear(*view, cx + 0.55 * R * std::cos(r), cy - 0.55 * R * std::sin(r), kDotReach, back)) << t;
  }
  // The rim stands for the largest magnitude, |H(1 Hz)|.
  const double m = 1 / std::hypot(1.0, 2 * kPi * 1e-3);
  EXPECT_NEAR(c.largestMagnitude, m, 1e-6);
  const uint32_t ink = Rgb(view->CurveColor(c));
  for (double f : {10.0, 100.0, 159.15, 400.0, 1000.0, 5000.0}) {
    const std::complex<double> h = 1.0 / std::complex<double>(1.0, 2 * kPi * f * 1e-3);
    EXPECT_TRUE(ColourNear(*view, cx + R * h.real() / m, cy - R * h.imag() / m, 1, ink)) << f;
  }
  // In Cursor mode the second form is magnitude and angle: at 1 Hz.
  view->SetFocus();
  Press(VK_F8);
  const std::vector<std::string> cells = view->ChartCursorTexts(c);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_NE(cells[2].find("\xB0"), std::string::npos) << cells[2];
  const size_t blank = cells[2].find(' ');
  ASSERT_NE(blank, std::string::npos);
  EXPECT_NEAR(ParseValue(cells[2].substr(0, blank).c_str()), m, 2e-3);
  EXPECT_NEAR(ParseValue(cells[2].substr(blank + 1, cells[2].size() - blank - 2).c_str()),
              -std::atan(2 * kPi * 1e-3) * 180 / kPi, 2e-3);
}

// The rim of a polar chart stands for the largest magnitude of every run,
// not of the last one alone: a divider whose lower resistor falls with
// temperature gives |H| = 1/2 at 27 degrees and 1/3 at 77 (at 1 Hz, far
// below the corners); the first run starts on the rim, the second two
// thirds of the way out.
TEST_F(Charts, PolarRimHoldsTheLargestMagnitudeOfAllRuns) {
  CG2DDraw* view = RunAsChart(
      "temps.ckt", "divider\nV1 a 0 AC 1\nR1 a b 1k\nR2 b 0 1k TC=-0.01\nC1 b 0 1u\n.temp 27 77\n.ac dec 20 1 100k\n"
                   ".plot ac v(b)\n.end\n", 1);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->runCount, 2);
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.chartKind, 1);
  EXPECT_NEAR(c.largestMagnitude, 0.5, 1e-5);
  const uint32_t ink = Rgb(view->CurveColor(c));
  EXPECT_TRUE(ColourNear(*view, c.centreX + c.radius, c.centreY, 1, ink));
  EXPECT_TRUE(ColourNear(*view, c.centreX + c.radius * 2 / 3, c.centreY, 1, ink));
}

// The plot type chosen on the Plot page of the Properties sheet (F10) after
// a rectangular run: Polar applied draws the half circle from the run's
// samples at once; Cancel puts the magnitude curve back; Smith Chart with
// OK stays for the next run. A transient plot offers Rectangular alone.
TEST_F(Charts, PlotTypeChosenOnThePropertiesSheet) {
  CG2DDraw* view = RunAsChart("lp.ckt", kLowPassDeck, 0);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 1u);
  const PlotCurve& c = *view->curves[0];
  ASSERT_EQ(c.chartKind, 0);
  const uint32_t ink = Rgb(view->CurveColor(c));
  auto magnitudeDrawn = [&] {
    view->UpdateWindow();
    for (double f : {10.0, 159.15, 1000.0}) {
      const double h = 1 / std::hypot(1.0, 2 * kPi * f * 1e-3);
      if (!ColourNear(*view, test::PixelX(c, f), test::PixelY(c, h), 2, ink)) return false;
    }
    return true;
  };
  auto halfCircleDrawn = [&] {
    view->UpdateWindow();
    const double R = c.radius, cx = c.centreX, cy = c.centreY, m = c.largestMagnitude;
    for (double f : {10.0, 159.15, 1000.0}) {
      const std::complex<double> h = 1.0 / std::complex<double>(1.0, 2 * kPi * f * 1e-3);
      if (!ColourNear(*view, cx + R * h.real() / m, cy - R * h.imag() / m, 1, ink)) return false;
    }
    return true;
  };
  ASSERT_TRUE(magnitudeDrawn());
  auto properties = [&](const std::function<void(CDialog&, CDialog&)>& user) {
    SetModalRunner(test::DialogUser([&](CDialog& d) {
      auto& sheet = static_cast<CPropertySheet&>(d);
      while (sheet.GetActiveIndex() > 0) test::PressKey(d.GetDlgItem(AFX_IDC_TAB_CONTROL), VK_LEFT);
      user(d, *sheet.GetPage(0));
    }));
    view->SetFocus();
    Press(VK_F10);
    SetModalRunner(CancelEach());
  };
  auto choose = [](CDialog& page, int type) {
    CControl* combo = page.GetDlgItem(1264);
    combo->SetFocus();
    test::PressKey(combo, VK_HOME);
    for (int i = 0; i < type; ++i) test::PressKey(combo, VK_DOWN);
  };
  int entries = 0, kindApplied = -1;
  bool enabled = false, polarDrawn = false;
  properties([&](CDialog& d, CDialog& page) {
    entries = page.GetDlgItem(1264)->GetCount();
    enabled = page.GetDlgItem(1264)->IsWindowEnabled();
    choose(page, 1);
    test::ClickOn(d.GetDlgItem(ID_APPLY_NOW));
    kindApplied = c.chartKind;
    polarDrawn = halfCircleDrawn();
    test::ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(entries, 3);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(kindApplied, 1);
  EXPECT_TRUE(polarDrawn);
  EXPECT_EQ(c.chartKind, 0);
  EXPECT_TRUE(magnitudeDrawn());

  // Smith Chart, OK: the curve row keeps it and the next run draws it.
  properties([&](CDialog& d, CDialog& page) {
    choose(page, 2);
    test::ClickOn(d.GetDlgItem(IDOK));
  });
  EXPECT_EQ(c.chartKind, 2);
  EXPECT_EQ(view->Analysis().rows[1][0].chartType, 2);
  Run();
  ASSERT_EQ(view->curves.size(), 1u);
  EXPECT_EQ(view->curves[0]->chartKind, 2);

  // The transient analysis of another circuit: Rectangular alone, greyed.
  LeaveAnalysisMode();
  ASSERT_NE(OpenDeck("sine.ckt", test::kSineDeck), nullptr);
  view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  entries = 0, enabled = true;
  properties([&](CDialog& d, CDialog& page) {
    entries = page.GetDlgItem(1264)->GetCount();
    enabled = page.GetDlgItem(1264)->IsWindowEnabled();
    test::ClickOn(d.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(enabled);
}

}  // namespace
