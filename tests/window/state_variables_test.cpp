// The State Variables editor as a designer uses it: F12 after a run shows
// the state at its end, Write keeps it in a file, a run with State
// Variables "Read" goes on from it (against the RC's charging curve), a
// typed value goes into the state, and .IC turns the state into a
// statement of the circuit's text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>

#include "analysis_plot_fixture.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "plot/state_variables_dialog.h"
#include "ui/file_dialogs.h"

using namespace kv;
using namespace kv::platform;

namespace {

// A 1 V step into R1 = 1k and C1 = 1u, from 0 V (UIC: no operating point).
constexpr char kRc[] = "rc\nV1 in 0 DC 1\nR1 in out 1k\nC1 out 0 1u\n.tran 10u 1m 0 5u UIC\n.plot tran v(out)\n.end\n";

class StateVariables : public test::AnalysisPlot {
 protected:
  void SetUp() override {
    AnalysisPlot::SetUp();
    // Questions are answered Yes; files are the names offered.
    SetModalRunner([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        questions.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDYES);
        return int(IDYES);
      }
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
    oldFiles_ = SetFileDialogRunner([this](FileDialogSession& s) {
      offered.push_back(s.name);
      s.chosen = {s.name};
      return int(IDOK);
    });
  }
  void TearDown() override {
    SetFileDialogRunner(oldFiles_);
    AnalysisPlot::TearDown();
  }
  void Click(CWnd& w) {
    Backend().InjectMouse(w, MouseAction::Click, MouseButton::Left, CPoint{4, 4}, 0, 0);
    PumpPendingMessages();
  }
  void Type(CDialog& d, UINT id, const std::string& text) {
    Click(*d.GetDlgItem(id));
    Backend().InjectKey(d.GetDlgItem(id), 'A', MOD_CONTROL, false);
    Backend().InjectText(d.GetDlgItem(id), text);
    Backend().InjectKey(d.GetDlgItem(id), VK_TAB, 0, false);
    PumpPendingMessages();
  }
  // The plotted V(OUT) at time t of the last run (linear between points).
  static double At(CG2DDraw& view, double t) {
    const PlotCurve& c = *view.curves.at(0);
    const int run = view.runCount - 1;
    for (int i = c.runFirst[size_t(run)] + 1; i <= c.runLast[size_t(run)]; ++i) {
      const double x0 = view.GetSample(c.column[0], i - 1), x1 = view.GetSample(c.column[0], i);
      if (x1 >= t) {
        const double y0 = view.GetSample(c.column[1], i - 1), y1 = view.GetSample(c.column[1], i);
        return y0 + (y1 - y0) * (t - x0) / (x1 - x0);
      }
    }
    return view.GetSample(c.column[1], c.runLast[size_t(run)]);
  }
  std::vector<std::string> questions, offered;

 private:
  FileDialogRunner oldFiles_;
};

TEST_F(StateVariables, WriteThenReadGoesOnFromTheState) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRc);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  const double end = 1 - std::exp(-1.0);
  ASSERT_NEAR(At(*view, 1e-3), end, 2e-3);

  Press(VK_F12);
  CStateVariablesDlg* editor = StateVariablesEditor();
  ASSERT_NE(editor, nullptr);
  // Two nodes, no inductor, no digital node: two rows, the others hidden.
  EXPECT_EQ(editor->GetDlgItemText(100), "IN");
  EXPECT_EQ(editor->GetDlgItemText(101), "OUT");
  EXPECT_FALSE(editor->GetDlgItem(102)->IsWindowVisible());
  EXPECT_FALSE(editor->GetDlgItem(400)->IsWindowEnabled());
  EXPECT_EQ(editor->GetDlgItemText(5413).rfind("Time =", 0), 0u) << editor->GetDlgItemText(5413);
  double shown = 0;
  const std::string text = editor->GetDlgItemText(201);
  ASSERT_EQ(text[0], '+');
  ASSERT_EQ(std::from_chars(text.data() + 1, text.data() + text.size(), shown).ec, std::errc());
  EXPECT_NEAR(shown, end, 2e-3);
  Click(*editor->GetDlgItem(5404));  // Write
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], ProgramFolder() + "/rc.TOP");
  ASSERT_TRUE(std::filesystem::exists(ProgramFolder() + "/rc.TOP"));
  Click(*editor->GetDlgItem(23));  // Close
  EXPECT_EQ(StateVariablesEditor(), nullptr);

  // State Variables: Read.
  CAnalysisLimitsDlg* limits = AnalysisLimitsDialog();
  ASSERT_NE(limits, nullptr);
  CControl* box = limits->GetDlgItem(17118);
  box->SetFocus();
  PumpPendingMessages();
  Backend().InjectKey(box, VK_DOWN, 0, false);
  PumpPendingMessages();
  EXPECT_EQ((view->Analysis().transient.option >> 10) & 3, 1u);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  for (double t : {0.0, 1e-4, 3e-4, 6e-4, 1e-3})
    EXPECT_NEAR(At(*view, t), 1 - std::exp(-(1e-3 + t) / 1e-3), 2e-3) << t;
}

TEST_F(StateVariables, TypedValuesAndInitialConditions) {
  CTxtDraw* doc = OpenDeck("rc.ckt", kRc);
  ASSERT_NE(doc, nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  Press(VK_F12);
  CStateVariablesDlg* editor = StateVariablesEditor();
  ASSERT_NE(editor, nullptr);
  Type(*editor, 201, "500m");
  EXPECT_EQ(editor->GetDlgItemText(201), "+5.00000e-01");
  EXPECT_EQ(gEngine.Solution.at(2), 0.5);
  Click(*editor->GetDlgItem(5406));  // .IC, answered Yes
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("translates the voltages"), std::string::npos);
  // Clear: every voltage 0.
  Click(*editor->GetDlgItem(5402));
  EXPECT_EQ(editor->GetDlgItemText(201), "+0.00000e+00");
  Click(*editor->GetDlgItem(23));
  // Out of analysis mode the statement stays in the text, before .end.
  view->frame->SendMessage(WM_CLOSE);
  PumpPendingMessages();
  const std::string text = doc->GetEditorText();
  const size_t ic = text.find(".IC V(IN)=1 V(OUT)=0.5");
  ASSERT_NE(ic, std::string::npos) << text;
  EXPECT_LT(ic, text.find(".end")) << text;
}

// Twenty analog nodes, an inductor and a digital node: the rows scroll a
// page of seven at a time; the inductor shows its current, a digital level
// typed in lower case keeps the node's strength.
TEST_F(StateVariables, RowsScrollAndLevelsKeepTheirStrength) {
  std::string deck = "ladder\nV1 n1 0 DC 20\n";
  for (int i = 1; i < 19; ++i) deck += "R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) + " 1k\n";
  deck += "R19 n19 0 1k\nL1 n19 0 1m\nU1 STIM(1,1) $G_DPWR $G_DGND D IO 0NS 1\nN1 n20 0 hi DIN DGTLNET=D IO\n"
          "V2 hi 0 5\n.MODEL DIN DINPUT (S0NAME=\"0\" S0TSW=10N S0RLO=1K S0RHI=9K S1NAME=\"1\" S1TSW=10N S1RLO=9K "
          "S1RHI=1K\n+ S2NAME=\"X\" S2TSW=10N S2RLO=5K S2RHI=5K)\n.MODEL IO UIO ()\n.tran 1n 50n\n.plot tran v(n1)\n.end\n";
  ASSERT_NE(OpenDeck("ladder.ckt", deck), nullptr);
  CG2DDraw* view = Enter(0);
  ASSERT_NE(view, nullptr);
  Run();
  ASSERT_TRUE(messages.empty()) << messages[0];
  Press(VK_F12);
  CStateVariablesDlg* editor = StateVariablesEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_GE(CStateVariablesDlg::RowCount(), 20);
  EXPECT_EQ(editor->GetDlgItemText(300), "L1");
  EXPECT_TRUE(editor->GetDlgItem(400)->IsWindowEnabled());
  EXPECT_FALSE(editor->GetDlgItem(401)->IsWindowEnabled());
  EXPECT_EQ(editor->GetDlgItemText(500), "D");
  EXPECT_EQ(editor->GetDlgItemText(600), "1");
  const unsigned strength = gDigital.nodeState.at(1) & ~7u;
  Type(*editor, 600, "x");
  EXPECT_EQ(editor->GetDlgItemText(600), "X");
  EXPECT_EQ(gDigital.nodeState.at(1), strength | 4u);
  // Page Down on the scroll bar: seven rows on; at the end the last page.
  CWnd* bar = editor->GetDlgItem(5401);
  ASSERT_NE(bar, nullptr);
  bar->SetFocus();
  PumpPendingMessages();
  Backend().InjectKey(bar, VK_NEXT, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(editor->firstRow, 7);
  for (int i = 0; i < 5; ++i) Backend().InjectKey(bar, VK_NEXT, 0, false);
  PumpPendingMessages();
  EXPECT_EQ(editor->firstRow, CStateVariablesDlg::RowCount() - 8);
  Click(*editor->GetDlgItem(23));
}

}  // namespace
