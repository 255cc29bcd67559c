// A working session on the RC example as a new user has one: the transient
// run, AC run with Go To Y, a stepped run, Monte Carlo runs, the plot and
// the schematic printed to PDF files, the circuit saved; then the only
// circuit closed (Ctrl+F4) and a SPICE text file opened (Ctrl+O). The
// program crashed once right after that; every window and record the
// session made must have gone with its circuit (the address checker's build
// runs this too).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "platform/file_dialog.h"
#include "platform/print_dialog.h"
#include "plot/stepping_dialog.h"
#include "schematic_plot_fixture.h"
#include "ui/document_frames.h"
#include "ui/message_dialog.h"

namespace kv::test {
namespace {

class Session : public SchematicPlot {
 protected:
  // Every modal dialog is shown and handed to the next step; messages are
  // noted and answered OK; a dialog without a step is cancelled.
  void AnswerDialogs() {
    SetModalRunner([this](CDialog& d) -> int {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return int(IDOK);
      }
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      captions.push_back(d.GetWindowText());
      if (!steps.empty()) {
        auto step = steps.front();
        steps.pop_front();
        step(d);
      }
      PumpPendingMessages();
      if (!d.IsEnded()) d.EndDialog(IDCANCEL);
      return d.Result();
    });
  }
  // The print dialog answered with a PDF file.
  void PrintTo(CWnd& window, const std::string& pdf) {
    steps.push_back([pdf](CDialog& d) {
      TypeInto(d.GetDlgItem(kPrintFile), pdf);
      ClickOn(d.GetDlgItem(IDOK));
    });
    window.SetFocus();
    Press('P', MOD_CONTROL);
  }
  std::deque<std::function<void(CDialog&)>> steps;
  std::vector<std::string> shown, captions;
};

TEST_F(Session, TheOnlyCircuitClosedAndASpiceFileOpenedAfterRunsAndPrints) {
  std::ifstream in(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  CG2DDraw* view = OpenAndRun("session.cir", text);
  ASSERT_NE(view, nullptr);
  AnswerDialogs();
  Press(VK_F2);
  ASSERT_GT(view->runCount, 0);

  // AC, run, and Go To Y from its keys.
  Press('2', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  Press(VK_F2);
  steps.push_back([](CDialog& d) {
    TypeInto(dynamic_cast<CPropertySheet&>(d).GetPage(0)->GetDlgItem(10), "-3");
    ClickOn(d.GetDlgItem(106));  // Right
    ClickOn(d.GetDlgItem(23));   // Close
  });
  view->SetFocus();
  Press('Y', MOD_CONTROL | MOD_SHIFT);
  EXPECT_EQ(captions.back(), "Go To Y");

  // Back to the transient, R1 stepped over a list of two values.
  Press('1', MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  steps.push_back([](CDialog& d) {
    auto& s = dynamic_cast<CSteppingDlg&>(d);
    TypeAndTab(&s.page, 18101, "R1");
    ClickOn(s.page.GetDlgItem(18108));  // List
    TypeAndTab(&s.page, 18103, "1k,2k");
    ClickOn(s.page.GetDlgItem(18113));  // Step It
    ClickOn(d.GetDlgItem(IDOK));
  });
  view->SetFocus();
  Press(VK_F11);
  Press(VK_F2);
  EXPECT_EQ(view->runCount, 2);

  // Monte Carlo on, three runs.
  steps.push_back([](CDialog& d) {
    ClickOn(d.GetDlgItem(17153), {4, 4});  // On
    TypeInto(d.GetDlgItem(17146), "3");
    ClickOn(d.GetDlgItem(IDOK));
  });
  view->SetFocus();
  Press('M', MOD_ALT);
  Press('O');
  Press(VK_F2);
  EXPECT_EQ(view->runCount, 3);

  // The plot and the schematic printed to PDF files.
  const std::string plotPdf = (fs::path(folder_) / "plot.pdf").string();
  const std::string schematicPdf = (fs::path(folder_) / "schematic.pdf").string();
  PrintTo(*view, plotPdf);
  EXPECT_GT(fs::exists(plotPdf) ? fs::file_size(plotPdf) : 0, 0u);
  view->frame->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  CMDIFrame* circuit = FindDocumentFrame(path_);
  ASSERT_NE(circuit, nullptr);
  PrintTo(*circuit, schematicPdf);
  EXPECT_GT(fs::exists(schematicPdf) ? fs::file_size(schematicPdf) : 0, 0u);
  auto* schematic = dynamic_cast<CCirFrame*>(circuit);
  ASSERT_NE(schematic, nullptr);
  Press('S', MOD_CONTROL);
  EXPECT_FALSE(schematic->CirView()->IsModified());

  // The only circuit closed, a SPICE text file opened through File > Open.
  circuit->SetFocus();
  Press(VK_F4, MOD_CONTROL);
  ASSERT_EQ(FindDocumentFrame(path_), nullptr);
  const std::string deck = (fs::path(folder_) / "deck.ckt").string();
  std::ofstream(deck, std::ios::binary) << "deck\nV1 1 0 1\nR1 1 0 1k\n.op\n.end\n";
  steps.push_back([&](CDialog& d) {
    TypeInto(d.GetDlgItem(kFileDialogName), deck);
    PressKey(d.GetDlgItem(kFileDialogName), VK_RETURN);
  });
  Press('O', MOD_CONTROL);
  CMDIFrame* opened = FindDocumentFrame(deck);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->IsWindowVisible());
  // The program goes on: the text window takes keys and paints.
  Press(VK_END, MOD_CONTROL);
  opened->UpdateWindow();
  EXPECT_TRUE(shown.empty()) << shown[0];
  EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace kv::test
