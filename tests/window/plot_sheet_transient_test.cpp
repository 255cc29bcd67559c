// The analysis plot's Properties sheet on a transient run over two
// temperatures, as a designer uses it on a half-wave rectifier (a 5 V,
// 1 kHz sine through R1 and D1 into C1 and R2): ranges kept for the next
// run by Save Range Edits, and the hot run's V(OUT) stored by Save Curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "../common/ngspice_runner.h"
#include "analysis_plot_fixture.h"
#include "dialog_driver.h"
#include "plot/user_waveform_file.h"

namespace kv::test {
namespace {

constexpr char kCircuit[] =
    "half wave\nV1 IN 0 SIN(0 5 1k)\nR1 IN A 1k\nD1 A OUT DX\nC1 OUT 0 1u\nR2 OUT 0 10k\n.model DX D(IS=1e-14)\n";
constexpr char kRun[] = ".temp 27 77\n.tran 10u 3m 0 10u\n.plot tran v(out) v(in)\n.end\n";

class TransientPlotSheet : public AnalysisPlot {
 protected:
  CG2DDraw* RunCircuit() {
    CG2DDraw* view = OpenAndRun("halfwave.ckt", std::string(kCircuit) + kRun, 0);
    EXPECT_TRUE(messages.empty()) << messages[0];
    if (view && view->curves.size() != 2) return nullptr;
    return view;
  }
};

// X from 1 ms to 3 ms and Y from -6 V to 6 V typed with Save Range Edits
// on, OK: the curve rows keep them and the next run shows them, V(IN) on
// its sine.
TEST_F(TransientPlotSheet, SaveRangeEditsHoldAtTheNextRun) {
  CG2DDraw* view = RunCircuit();
  ASSERT_NE(view, nullptr);
  Properties(*view, [&](CDialog& d) {
    CPropertyPage* f = ShowSheetPage(d, 1);
    ASSERT_FALSE(f->IsDlgButtonChecked(20220));
    ClickOn(f->GetDlgItem(20220));
    ClickListItem(f->GetDlgItem(20211), 1);
    TypeAndTab(f, 20212, "1m");
    TypeAndTab(f, 20214, "3m");
    TypeAndTab(f, 20213, "-6");
    TypeAndTab(f, 20215, "6");
    ClickOn(d.GetDlgItem(IDOK));
  });
  for (const auto& row : view->Analysis().rows[0]) EXPECT_EQ(row.xRange, "0.003,0.001") << row.yExpr;
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->curves.size(), 2u);
  for (const auto& cp : view->curves) {
    EXPECT_DOUBLE_EQ(cp->low[0], 1e-3) << cp->yText;
    EXPECT_DOUBLE_EQ(cp->high[0], 3e-3) << cp->yText;
  }
  const PlotCurve& in = *view->curves[1];
  EXPECT_DOUBLE_EQ(in.low[1], -6);
  EXPECT_DOUBLE_EQ(in.high[1], 6);
  view->UpdateWindow();
  ExpectCurveAt(*view, in, {1.1e-3, 1.6e-3, 2.3e-3, 2.9e-3},
                [](double t) { return 5 * std::sin(2 * std::numbers::pi * 1e3 * t); });
}

// Temperature stepped alone: Save Curves lists 27 and 77 and saves the run
// chosen; the file reads back as that run's samples, which follow ngspice's
// run of the deck at 77 degrees.
TEST_F(TransientPlotSheet, SaveCurvesTakesTheChosenTemperature) {
  CG2DDraw* view = RunCircuit();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->runCount, 2);
  const std::string file = ProgramFolder() + "/halfwave.usr";
  std::remove(file.c_str());
  std::vector<std::string> temperatures;
  bool enabled = false;
  Properties(*view, [&](CDialog& d) {
    CPropertyPage* s = ShowSheetPage(d, 4);
    CControl* t = s->GetDlgItem(20501);
    enabled = t->IsWindowVisible() && t->IsWindowEnabled();
    for (int i = 0; i < t->GetCount(); ++i) temperatures.push_back(t->GetItemText(i));
    t->SetFocus();
    PressKey(t, VK_DOWN);
    ClickListItem(s->GetDlgItem(15701), 0);
    TypeInto(s->GetDlgItem(15705), "hot");
    TypeInto(s->GetDlgItem(15707), file);
    ClickOn(s->GetDlgItem(15702));
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_TRUE(enabled);
  EXPECT_EQ(temperatures, (std::vector<std::string>{"27", "77"}));
  UserWaveformData data;
  ASSERT_EQ(ReadUserWaveformData("T", file, "hot", 0, 3e-3, data), 0);
  const PlotCurve& out = *view->curves[0];
  const int first = out.runFirst[1], last = out.runLast[1];
  ASSERT_EQ(int(data.t.size()), last - first + 1);
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) + 1e-30; };
  for (int i = first; i <= last; ++i) {
    EXPECT_PRED2(near, data.t[size_t(i - first)], view->GetSample(out.column[0], i)) << i;
    EXPECT_PRED2(near, data.y[size_t(i - first)].first, view->GetSample(out.column[1], i)) << i;
  }

  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const auto peer = kvtest::RunNgspice(std::string(kCircuit) + ".temp 77\n.tran 10u 3m 0 10u\n.end\n", {"v(out)"});
  ASSERT_TRUE(peer.ok) << peer.log;
  std::vector<double> ys;
  for (const auto& y : data.y) ys.push_back(y.first);
  for (double t = 0.1e-3; t < 3e-3; t += 0.1e-3)
    EXPECT_NEAR(kvtest::Interpolate(data.t, ys, t), kvtest::Interpolate(peer.columns[0], peer.columns[1], t), 5e-3)
        << t;
}

}  // namespace
}  // namespace kv::test
