// Monte Carlo as a designer sets it up: Monte Carlo > Options... in analysis
// mode, the distribution, On, the number of runs and "Report When" typed
// and clicked; F2 makes that many runs, and every run for which the
// condition holds puts its models' values into the numeric output.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "analysis_plot_fixture.h"
#include "platform/random.h"
#include "plot/monte_carlo_dialog.h"
#include "plot/stepping_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

// A divider of two toleranced resistors: V(OUT) = R2 / (R1 + R2).
constexpr char kDivider[] =
    "divider\nV1 in 0 DC 1\nR1 in out RTOP 1k\nR2 out 0 RBOT 1k\n"
    ".MODEL RTOP RES(R=1 LOT=10%)\n.MODEL RBOT RES(R=1 LOT=10%)\n"
    ".tran 1u 2u\n.plot tran v(out)\n.end\n";

class MonteCarloDialog : public test::AnalysisPlot {
 protected:
  // Runs the next Monte Carlo Options dialog through `user`, on screen.
  bool OnOptions(const std::function<void(CDialog&)>& user) {
    bool opened = false;
    const ModalRunner previous = SetModalRunner([&](CDialog& d) {
      if (!dynamic_cast<CMonteCarloOptionsDlg*>(&d)) {
        d.EndDialog(IDCANCEL);
        return int(IDCANCEL);
      }
      opened = true;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(d);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    // "&Monte Carlo" > "&Options...".
    AnalysisPlotView()->SetFocus();
    Press('M', MOD_ALT);
    Press('O');
    PumpPendingMessages();
    SetModalRunner(previous);
    return opened;
  }
  void Click(CDialog& d, UINT id) {
    Backend().InjectMouse(*d.GetDlgItem(id), MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  void Retype(CDialog& d, UINT id, const std::string& text) {
    Click(d, id);
    Backend().InjectKey(d.GetDlgItem(id), 'A', MOD_CONTROL, false);
    Backend().InjectText(d.GetDlgItem(id), text);
    PumpPendingMessages();
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(MonteCarloDialog, OptionsSetTheRunsAndReportWhenWritesTheFailures) {
  ASSERT_NE(OpenDeck("divider.ckt", kDivider), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  std::string runsShown;
  bool offShown = false, getEnabled = true;
  ASSERT_TRUE(OnOptions([&](CDialog& d) {
    runsShown = d.GetDlgItemText(17146);
    offShown = d.IsDlgButtonChecked(17154) != 0;
    getEnabled = d.GetDlgItem(17152)->IsWindowEnabled();
    Click(d, 17148);  // Uniform
    Click(d, 17153);  // On
    Retype(d, 17146, "40");
    Retype(d, 17150, "v(out) > 0.52");
    Click(d, IDOK);
  }));
  EXPECT_TRUE(offShown);
  EXPECT_TRUE(getEnabled);
  const MonteCarloOptions& mc = view->Analysis().monteCarlo[0];
  EXPECT_EQ(mc.word, kMonteCarloOn | kDistributionUniform);
  EXPECT_EQ(mc.runs, "40");

  SeedRandom(5);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  ASSERT_EQ(view->runCount, 40);
  // The runs whose divider came out above 0.52, from the curves.
  int high = 0;
  const PlotCurve& c = *view->curves[0];
  for (int run = 0; run < 40; ++run) high += view->GetSample(c.column[1], c.runLast[size_t(run)]) > 0.52;
  ASSERT_GT(high, 0);
  ASSERT_LT(high, 40);
  // Each such run reported once, with the values of both models; those
  // values give the divider's ratio back.
  const std::string out = ReadAll(view->NumericOutputPath(0));
  int reports = 0;
  for (size_t at = out.find("V(OUT)>0.52 occurred for the following parameters:"); at != std::string::npos;
       at = out.find("V(OUT)>0.52 occurred for the following parameters:", at + 1), ++reports) {
    std::istringstream lines(out.substr(at));
    std::string header, partsTop, modelTop, partsBottom, modelBottom;
    std::getline(lines, header);
    std::getline(lines, partsTop);
    std::getline(lines, modelTop);
    std::getline(lines, partsBottom);
    std::getline(lines, modelBottom);
    for (std::string* line : {&partsTop, &modelTop, &partsBottom, &modelBottom})
      if (!line->empty() && line->back() == '\r') line->pop_back();
    EXPECT_EQ(partsTop, "model for:R1 ");
    EXPECT_EQ(partsBottom, "model for:R2 ");
    // R=, with a milli suffix where the value is below 1.
    auto factor = [](const std::string& model) {
      const size_t r = model.find("R=");
      if (r == std::string::npos) return 0.0;
      double v = 0;
      const char* begin = model.c_str() + r + 2;
      const char* end = std::from_chars(begin, model.c_str() + model.size(), v).ptr;
      return (*end == 'M' || *end == 'm') && end[1] != 'E' ? v * 1e-3 : v;
    };
    ASSERT_EQ(modelTop.rfind(".MODEL RTOP RES", 0), 0u) << modelTop;
    const double top = factor(modelTop), bottom = factor(modelBottom);
    EXPECT_GT(bottom / (top + bottom), 0.52) << modelTop << " | " << modelBottom;
  }
  EXPECT_EQ(reports, high);
}

// A SPICE text has no statement for its Monte Carlo options: they stay with
// the document while it is open. Set in the dialog, then F3 and Alt+1: the
// dialog shows them again, and F2 makes that many runs.
TEST_F(MonteCarloDialog, OptionsOfATextStayAfterTheAnalysisIsLeft) {
  ASSERT_NE(OpenDeck("divider.ckt", kDivider), nullptr);
  ASSERT_NE(Enter(0), nullptr);
  ASSERT_TRUE(OnOptions([&](CDialog& d) {
    Click(d, 17148);  // Uniform
    Click(d, 17153);  // On
    Retype(d, 17146, "7");
    Click(d, IDOK);
  }));
  Press(VK_F3);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  std::string runsShown;
  bool onShown = false, uniformShown = false;
  ASSERT_TRUE(OnOptions([&](CDialog& d) {
    runsShown = d.GetDlgItemText(17146);
    onShown = d.IsDlgButtonChecked(17153) != 0;
    uniformShown = d.IsDlgButtonChecked(17148) != 0;
    Click(d, IDCANCEL);
  }));
  EXPECT_EQ(runsShown, "7");
  EXPECT_TRUE(onShown);
  EXPECT_TRUE(uniformShown);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_EQ(view->runCount, 7);
}

// Monte Carlo On switches the stepped records off, and Stepping's Step It
// switches Monte Carlo off: the two never run together from the dialogs.
TEST_F(MonteCarloDialog, MonteCarloAndSteppingSwitchEachOtherOff) {
  ASSERT_NE(OpenDeck("divider.ckt", kDivider), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  StepParam& s = view->Analysis().steps[0][0];
  s.name = "R1";
  s.flags = kStepOn | kStepLinear | kStepComponent;
  ASSERT_TRUE(OnOptions([&](CDialog& d) {
    Click(d, 17153);
    Retype(d, 17146, "3");
    Click(d, IDOK);
  }));
  EXPECT_EQ(s.flags & kStepOn, 0u);
  EXPECT_EQ(view->Analysis().monteCarlo[0].word & kMonteCarloOn, kMonteCarloOn);
  // Cancel leaves everything as it was.
  ASSERT_TRUE(OnOptions([&](CDialog& d) {
    Click(d, 17154);
    Click(d, IDCANCEL);
  }));
  EXPECT_EQ(view->Analysis().monteCarlo[0].word & kMonteCarloOn, kMonteCarloOn);
}

}  // namespace
