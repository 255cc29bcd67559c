// The Analysis Limits dialog, the text editor and the circuit window's
// Color/Font page as the X server shows them and as the keyboard reaches
// them there. The group runs under Xvfb with the xcb platform (the
// window_display entry of CTest); under any other platform it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "run_results_fixture.h"
#include "plot/analysis_window.h"
#include "plot/plot_sheet.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

bool OnRealDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return platform && std::strcmp(platform, "xcb") == 0;
}

constexpr char kRcDeck[] =
    "rc step\nV1 1 0 PULSE(0 1 0 1n 1n 1 2)\nR1 1 OUT 1k\nC1 OUT 0 1u\n.tran 10u 5m 0 10u\n.plot tran v(out)\n.end\n";

class RealDisplayDialogs : public RunResults {
 protected:
  void SetUp() override {
    if (!OnRealDisplay()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
    RunResults::SetUp();
  }
  void TearDown() override {
    if (OnRealDisplay()) RunResults::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& name, const std::string& deck) {
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileOfKind(path, kDocSpiceText));
    if (!frame) return nullptr;
    frame->ActivateMaximized();
    PumpPendingMessages();
    return frame->TextView();
  }
};

// The Limits dialog's own keys: Alt+R takes the keyboard to Run Options
// (it does not run), Alt+S to State Variables, F10 opens the plot's
// Properties.
TEST_F(RealDisplayDialogs, LimitsDialogKeys) {
  ASSERT_NE(OpenDeck("rc.ckt", kRcDeck), nullptr);
  Key('1', MOD_ALT);
  CG2DDraw* plot = AnalysisPlotView();
  CAnalysisLimitsDlg* d = AnalysisLimitsDialog();
  ASSERT_TRUE(plot && d);
  ClickOn(d->GetDlgItem(17131));
  ASSERT_EQ(CWnd::GetFocus(), d->GetDlgItem(17131));
  Key('R', MOD_ALT);
  PumpPendingMessages();
  EXPECT_EQ(plot->runCount, 0);
  CWnd* f = CWnd::GetFocus();
  EXPECT_TRUE(f && (f == d->GetDlgItem(17117) || f->GetParent() == d->GetDlgItem(17117))) << (f ? f->ClassName() : "none");
  Key('S', MOD_ALT);
  PumpPendingMessages();
  f = CWnd::GetFocus();
  EXPECT_TRUE(f && (f == d->GetDlgItem(17118) || f->GetParent() == d->GetDlgItem(17118))) << (f ? f->ClassName() : "none");
  bool plotSheet = false;
  ModalRunner before = SetModalRunner(DialogUser([&](CDialog& s) { plotSheet = dynamic_cast<CPlotSheet*>(&s); }));
  Key(VK_F10);
  PumpPendingMessages();
  SetModalRunner(before);
  EXPECT_TRUE(plotSheet);
  EXPECT_EQ(plot->runCount, 0);
}

}  // namespace
}  // namespace kv::test
