// Probe clicks that need more than a node: the words of a SPICE text (a
// node name plots its voltage, a part's name offers the pin quantities of
// its kind) and the parts whose quantities are chosen from a list (a
// digital part, a macro) on a schematic. Everything by clicks and keys;
// the curves checked against closed forms and ngspice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "plot/probe_mode.h"
#include "plot_pixels.h"
#include "bjt_stage_circuit.h"
#include "run_results_fixture.h"
#include "ui/list_select_dialog.h"
#include "ui/message_dialog.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

constexpr double kRC = 1e-3;  // R1 = 1k, C1 = 1u

// The RC example as SPICE text (rows from 0): row 2 "R1 in out 1k", row 3
// "C1  out 0" continued on row 4.
constexpr const char* kRcText =
    "* RC low-pass\r\n"
    "V1 in 0 PULSE(0 1 0 1u 1u 1 2)\r\n"
    "R1 in out 1k\r\n"
    "C1  out 0\r\n"
    "+ 1u\r\n"
    ".TRAN 0.1m 5m\r\n"
    ".end\r\n";

class ProbeLists : public RunResults {
 protected:
  void TearDown() override {
    SetModalRunner(nullptr);
    ResetProbeSettings();
    RunResults::TearDown();
  }
  CTxtDraw* OpenText(const std::string& name, const std::string& text) {
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileOfKind(path, kDocSpiceText));
    if (!frame) return nullptr;
    frame->ActivateMaximized();
    PumpPendingMessages();
    return frame->TextView();
  }
  // Probe Transient (Ctrl+Alt+1) on the active window; the Limits dialog,
  // when it opens, closed with its Close button.
  CG2DDraw* EnterProbe() {
    Key('1', MOD_CONTROL | MOD_ALT);
    CG2DDraw* view = AnalysisPlotView();
    EXPECT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
    if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
    return view;
  }
  // A left click on a character of the text (row and column from the top).
  void ClickText(CTxtDraw* text, int row, int column, unsigned modifiers = 0) {
    CTxtEditWnd& e = text->textEditor;
    const CPoint at{(e.CellLeft(column) + e.CellLeft(column + 1)) / 2, row * e.LineHeight() + e.LineHeight() / 2};
    Backend().InjectMouse(e, MouseAction::Click, MouseButton::Left, at, modifiers, 0);
    PumpPendingMessages();
  }
  static std::vector<std::string> Curves(CG2DDraw* view) {
    std::vector<std::string> texts;
    for (auto& c : view->curves) texts.push_back(c->yText);
    return texts;
  }
  // Every stored point of a curve against a closed form of t (after the
  // source's 1 us rise).
  static void ExpectValues(CG2DDraw* view, const PlotCurve& c, const std::function<double(double)>& exact,
                           double tolerance) {
    ASSERT_GT(c.currentSample, 20) << c.yText;
    for (int i = 0; i <= c.currentSample; ++i) {
      const double t = view->GetSample(c.column[0], i);
      if (t < 5e-6) continue;
      EXPECT_NEAR(view->GetSample(c.column[1], i), exact(t), tolerance) << c.yText << " t = " << t;
    }
  }
  // The dialog's list as shown, then the items at `rows` chosen (Ctrl adds
  // each after the first) and OK; the dialog's id and caption kept.
  ModalRunner ChooseRows(std::vector<int> rows) {
    return DialogUser([this, rows](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return;
      }
      asked.push_back(d.TemplateId());
      caption = d.GetWindowText();
      CControl* list = d.GetDlgItem(kListSelectList);
      ASSERT_NE(list, nullptr);
      offered = list->Items();
      for (size_t i = 0; i < rows.size(); ++i) {
        CRect r;
        ASSERT_TRUE(list->GetItemRect(rows[i], &r));
        Input().InjectMouse(*list, MouseAction::Click, MouseButton::Left, {r.left + 4, (r.top + r.bottom) / 2},
                            i == 0 ? 0u : unsigned(MOD_CONTROL), 0);
        PumpPendingMessages();
      }
      ClickOn(d.GetDlgItem(rows.empty() ? IDCANCEL : IDOK));
    });
  }
  std::vector<UINT> asked;
  std::string caption;
  std::vector<std::string> offered;
};

// Clicks on the words of the RC text: a node's name plots its voltage and
// a second click takes it away; a part's name plots its one quantity of
// the vertical kind at once (V(R1), then I(C1) with Current chosen); Ctrl
// on "in" and a click on "out" give the voltage across R1; a blank, a
// value, a dot command and a comment add nothing, and a pending Ctrl click
// ended by one shows the prompt.
TEST_F(ProbeLists, WordsOfASpiceTextPlotNodesAndParts) {
  CTxtDraw* text = OpenText("rc.ckt", kRcText);
  ASSERT_NE(text, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_TRUE(view->curves.empty());
  GetMainFrame()->ExecuteCommand(57651);  // the text beside the plot
  PumpPendingMessages();

  // "out" of "R1 in out 1k": the output's voltage, 1 - exp(-t/RC).
  ClickText(text, 2, 7);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(OUT)"});
  ExpectValues(view, *view->curves[0], [](double t) { return 1 - std::exp(-t / kRC); }, 2e-3);
  view->UpdateWindow();
  PumpPendingMessages();
  ExpectCurveAt(*view, *view->curves[0], {0.5e-3, 1e-3, 2e-3}, [](double t) { return 1 - std::exp(-t / kRC); });
  // The caret just after the word counts as the word; the same node again
  // takes its curve away.
  ClickText(text, 3, 7);
  EXPECT_TRUE(Curves(view).empty());

  // "R1": a resistor's one voltage, across it: exp(-t/RC).
  ClickText(text, 2, 1);
  ASSERT_EQ(Curves(view), std::vector<std::string>{"V(R1)"});
  ExpectValues(view, *view->curves[0], [](double t) { return std::exp(-t / kRC); }, 2e-3);
  ASSERT_TRUE(asked.empty());

  // Nothing for a blank after a blank, a value, a dot command, the
  // continued value or a comment.
  for (CPoint cell : {CPoint{3, 3}, CPoint{11, 2}, CPoint{2, 5}, CPoint{3, 4}, CPoint{3, 0}}) {
    ClickText(text, cell.y, cell.x);
    EXPECT_EQ(Curves(view), std::vector<std::string>{"V(R1)"}) << cell.x << "," << cell.y;
  }

  // Ctrl on "in", then "out": V(in,out), the voltage across R1 again.
  ClickText(text, 2, 4, MOD_CONTROL);
  EXPECT_EQ(view->curves.size(), 1u);
  ClickText(text, 3, 5);
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(R1)", "V(IN,OUT)"}));
  ExpectValues(view, *view->curves[1], [](double t) { return std::exp(-t / kRC); }, 2e-3);
  // Ctrl on "in", then the value 1k: nothing, and the prompt.
  ClickText(text, 2, 4, MOD_CONTROL);
  ClickText(text, 2, 11);
  EXPECT_EQ(view->curves.size(), 2u);
  EXPECT_EQ(StatusText(), "Click on a node or a part.");

  // Current: C1's current, exp(-t/RC)/R.
  Choose("&Vertical", "Current");
  ClickText(text, 3, 0);
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(R1)", "V(IN,OUT)", "I(C1)"}));
  ExpectValues(view, *view->curves[2], [](double t) { return std::exp(-t / kRC) / 1e3; }, 2e-6);
  ASSERT_TRUE(asked.empty());
}

// The BJT stage as SPICE text; Q1 is on row 6.
constexpr const char* kStageText =
    "* bjt stage\r\n"
    "V1 vcc 0 DC 12 AC 1\r\n"
    "RC vcc c 4.7k\r\n"
    "RB1 vcc b 47k\r\n"
    "RB2 b 0 10k\r\n"
    "RE e 0 1k\r\n"
    "Q1 c b e QN\r\n"
    ".MODEL QN NPN (IS=1e-14 BF=100)\r\n"
    ".TRAN 1u 10u\r\n"
    ".end\r\n";

// A transistor's name: its voltages between pins in the list dialog,
// several chosen at once, each against ngspice's operating point of the
// same stage; Cancel adds nothing. In AC the list offers them in the
// vertical function, dB by default.
TEST_F(ProbeLists, TransistorNamePinQuantitiesFromTheList) {
  CTxtDraw* text = OpenText("stage.ckt", kStageText);
  ASSERT_NE(text, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  GetMainFrame()->ExecuteCommand(57651);
  PumpPendingMessages();

  SetModalRunner(ChooseRows({2, 6}));
  ClickText(text, 6, 1);
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(asked, std::vector<UINT>{16089});
  EXPECT_EQ(caption, "Select Variables");
  EXPECT_EQ(offered, (std::vector<std::string>{"VB(Q1)", "VBC(Q1)", "VBE(Q1)", "VBS(Q1)", "VC(Q1)", "VCB(Q1)",
                                               "VCE(Q1)", "VCS(Q1)", "VE(Q1)", "VEB(Q1)", "VEC(Q1)", "VES(Q1)",
                                               "VS(Q1)", "VSB(Q1)", "VSC(Q1)", "VSE(Q1)"}));
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"VBE(Q1)", "VCE(Q1)"}));
  SetModalRunner(ChooseRows({}));
  ClickText(text, 6, 0);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(Curves(view), (std::vector<std::string>{"VBE(Q1)", "VCE(Q1)"}));

  if (kvtest::NgspiceAvailable()) {
    const auto ng = kvtest::RunNgspice(kBjtStageDeck, {"v(c)", "v(b)", "v(e)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    const double vc = ng.columns[1][0], vb = ng.columns[2][0], ve = ng.columns[3][0];
    for (int c = 0; c < 2; ++c) {
      const PlotCurve& curve = *view->curves[size_t(c)];
      ASSERT_GT(curve.currentSample, 5);
      for (int i = 0; i <= curve.currentSample; ++i)
        EXPECT_NEAR(view->GetSample(curve.column[1], i), c == 0 ? vb - ve : vc - ve, 1e-3) << c << " " << i;
    }
  }

  // Probe AC: the same list in dB.
  view->frame->Activate();
  Key(VK_F3);
  ASSERT_EQ(AnalysisPlotView(), nullptr);
  text->frame->Activate();
  PumpPendingMessages();
  Key('2', MOD_CONTROL | MOD_ALT);
  view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  GetMainFrame()->ExecuteCommand(57651);
  PumpPendingMessages();
  SetModalRunner(ChooseRows({}));
  ClickText(text, 6, 1);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(offered.size(), 16u);
  EXPECT_EQ(offered[2], "DB(VBE(Q1))");
  EXPECT_TRUE(view->curves.empty());
}

// A subcircuit call of a SPICE text clicked: its pins with their nodes,
// the node inside it and its two resistors in Select Variables; each
// chosen against the divider's closed form (5 V over 4k: 1.25 mA, 3.75 V
// inside, 2.5 V out, 1.25 V across each resistor inside).
TEST_F(ProbeLists, SubcircuitCallInATextListsWhatIsInside) {
  CTxtDraw* text = OpenText("half.ckt",
                            "* divider with a subcircuit\r\n"
                            "V1 in 0 5\r\n"
                            "X1 in out HALF\r\n"
                            "R3 out 0 2k\r\n"
                            ".SUBCKT HALF A B\r\n"
                            "* from A to B: out\r\n"
                            "R1 A MID 1k\r\n"
                            "R2 MID B 1k\r\n"
                            ".ENDS\r\n"
                            ".TRAN 0.1u 1u\r\n"
                            ".end\r\n");
  ASSERT_NE(text, nullptr);
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  GetMainFrame()->ExecuteCommand(57651);
  PumpPendingMessages();
  SetModalRunner(ChooseRows({1, 2, 3}));
  ClickText(text, 2, 0);
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(asked, std::vector<UINT>{16086});
  EXPECT_EQ(offered, (std::vector<std::string>{"A\tIN", "B\tOUT", "X1.MID", "X1.R1", "X1.R2"}));
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(OUT)", "V(X1.MID)", "V(X1.R1)"}));
  const double expected[] = {2.5, 3.75, 1.25};
  for (size_t c = 0; c < 3; ++c) {
    const PlotCurve& curve = *view->curves[c];
    ASSERT_GT(curve.currentSample, 2) << curve.yText;
    for (int i = 0; i <= curve.currentSample; ++i)
      EXPECT_NEAR(view->GetSample(curve.column[1], i), expected[c], 1e-9) << curve.yText;
  }
  // A line inside the definition is no place for a probe click ("out"
  // there is not the node).
  ClickText(text, 5, 15);
  EXPECT_EQ(view->curves.size(), 3u);
  EXPECT_EQ(asked.size(), 1u);
}

// Probe AC with the output noise on the vertical axis: a click anywhere
// in the text plots it, in dB by default: R1's thermal noise through the
// low-pass, sqrt(4kTR) / |1 + j 2 pi f RC|.
TEST_F(ProbeLists, NoiseNeedsNoWord) {
  CTxtDraw* text = OpenText("noise.ckt",
                            "* RC noise\r\n"
                            "V1 in 0 AC 1\r\n"
                            "R1 in out 1k\r\n"
                            "C1 out 0 1u\r\n"
                            ".AC DEC 10 1 100k\r\n"
                            ".NOISE V(out) V1\r\n"
                            ".end\r\n");
  ASSERT_NE(text, nullptr);
  SetModalRunner(ChooseRows({}));
  Key('2', MOD_CONTROL | MOD_ALT);
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr) << (shown.empty() ? "" : shown[0]);
  if (CAnalysisLimitsDlg* limits = AnalysisLimitsDialog()) ClickOn(limits->GetDlgItem(8));
  ASSERT_TRUE(shown.empty()) << shown[0];
  GetMainFrame()->ExecuteCommand(57651);
  PumpPendingMessages();
  Choose("&Vertical", "Onoise");
  ClickText(text, 0, 0);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(Curves(view), std::vector<std::string>{"DB(ONOISE)"});
  const double kT4R = 4 * 1.380649e-23 * (27 + 273.15) * 1e3;
  const PlotCurve& c = *view->curves[0];
  ASSERT_GT(c.currentSample, 30);
  for (int i = 0; i <= c.currentSample; ++i) {
    const double f = view->GetSample(c.column[0], i), w = 2 * M_PI * f * kRC;
    EXPECT_NEAR(view->GetSample(c.column[1], i), 20 * std::log10(std::sqrt(kT4R / (1 + w * w))), 0.05) << "f = " << f;
  }
}

std::string Flag(const char* text, int x, int y) {
  return std::string("[Flag]\r\nText=") + text + "\r\nGrid=" + std::to_string(x) + "," + std::to_string(y) + "\r\n\r\n";
}

// A 5 V battery into R1 (1k) from IN to MID, R2 (2k) from MID to OUT and
// R3 (2k) from OUT to ground: 4 V at MID, 2 V at OUT, 1 mA. R2 lies
// between x 34 and 40 on row 30.
std::string Divider() {
  return "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n" +
         CircuitComp("Battery", 4, 20, "V1", "VALUE", "5") + CircuitComp("Ground", 10, 20, nullptr) +
         CircuitComp("Resistor", 14, 30, "R1", "VALUE", "1k") + CircuitComp("Resistor", 34, 30, "R2", "VALUE", "2k") +
         CircuitComp("Resistor", 50, 30, "R3", "VALUE", "2k") + CircuitComp("Ground", 56, 30, nullptr) +
         CircuitWire(20, 30, 34, 30) + CircuitWire(40, 30, 50, 30) + Flag("IN", 4, 20) + Flag("IN", 14, 30) +
         Flag("MID", 20, 30) + Flag("OUT", 50, 30) +
         "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=1u\r\nMaxStep=0.1u\r\nNPts=51\r\n\r\n";
}

// A macro clicked: its pins with their nodes, the nodes inside it and its
// parts with a voltage in Select Variables; the pin MID and the resistor
// inside chosen plot 4 V and 2 V; with Current the list holds the resistor
// alone, whose current is 1 mA. The macro is made from R2 of the divider
// by Make Macro (a box dragged around it, Ctrl+M).
TEST_F(ProbeLists, MacroVariablesFromTheList) {
  CCirDraw* v = Open("divider.cir", Divider());
  ASSERT_NE(v, nullptr);
  view_ = v;
  frame_ = dynamic_cast<CCirFrame*>(v->frame);
  const std::string macroPath = (fs::path(folder_) / "HALF.MAC").string();
  Click({70, 70});
  Drag({{30, 26}, {31, 27}, {44, 34}});
  SetModalRunner(DialogUser([&](CDialog& d) {
    if (d.TemplateId() != 17224) return;
    TypeInto(d.GetDlgItem(10), macroPath);
    ClickOn(d.GetDlgItem(IDOK));
  }));
  Key('M', MOD_CONTROL);
  SetModalRunner(nullptr);
  ASSERT_NE(Part(v, "X1"), nullptr);
  ASSERT_EQ(Part(v, "R2"), nullptr);
  v->frame->Activate();
  PumpPendingMessages();

  SetModalRunner(ChooseRows({}));
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v, {70, 70});
  SetModalRunner(ChooseRows({0, 2}));
  ClickAt(v, {37, 29});
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(asked, std::vector<UINT>{16086});
  EXPECT_EQ(caption, "Select Variables");
  EXPECT_EQ(offered, (std::vector<std::string>{"MID\tMID", "OUT\tOUT", "X1.R2"}));
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(MID)", "V(X1.R2)"}));
  auto expectConstant = [&](const PlotCurve& c, double value) {
    ASSERT_GT(c.currentSample, 5) << c.yText;
    for (int i = 0; i <= c.currentSample; ++i) EXPECT_NEAR(view->GetSample(c.column[1], i), value, 1e-9) << c.yText;
  };
  expectConstant(*view->curves[0], 4.0);
  expectConstant(*view->curves[1], 2.0);

  Choose("&Vertical", "Current");
  SetModalRunner(ChooseRows({0}));
  ClickAt(v, {37, 29});
  EXPECT_EQ(offered, std::vector<std::string>{"X1.R2"});
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"V(MID)", "V(X1.R2)", "I(X1.R2)"}));
  expectConstant(*view->curves[2], 1e-3);
  // Cancel adds nothing.
  SetModalRunner(ChooseRows({}));
  ClickAt(v, {37, 29});
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(Curves(view).size(), 3u);
}

// A stimulus holds A at 1 into an inverter whose output is Y. A click on
// the inverter lists its pins with their nodes; both chosen plot the
// states, 1 and 0 after the gate's delay.
TEST_F(ProbeLists, DigitalPartPinsFromTheList) {
  const std::string circuit =
      "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
      "[Comp]\r\nName=STIM1\r\nGrid=4,30\r\n\r\n[Attr]\r\nONV=0,-24,PART,S1\r\n\r\n[Attr]\r\nONV=0,-24,FORMAT,1\r\n\r\n"
      "[Attr]\r\nONV=0,-24,COMMAND,0ns 1\r\n\r\n[Attr]\r\nONV=0,-24,I/O MODEL,IO_STD\r\n\r\n"
      "[Comp]\r\nName=Inverter\r\nGrid=10,30\r\n\r\n[Attr]\r\nONV=16,-24,PART,U1\r\n\r\n"
      "[Attr]\r\nONV=16,-24,TIMING MODEL,D0_GATE\r\n\r\n[Attr]\r\nONV=16,-24,I/O MODEL,IO_STD\r\n\r\n"
      "[Attr]\r\nONV=16,-24,POWER NODE,$G_DPWR\r\n\r\n[Attr]\r\nONV=16,-24,GROUND NODE,$G_DGND\r\n\r\n" +
      Flag("A", 10, 30) + Flag("Y", 16, 30) +
      "[Limits]\r\nAnalysis=TRANSIENT\r\nTRange=100n\r\nMaxStep=1n\r\nNPts=51\r\n\r\n"
      "[Text Area]\r\nLen=38\r\n.MODEL IO_STD UIO (DRVH=96 DRVL=104)\r\n\r\n";
  CCirDraw* v = Open("inverter.cir", circuit);
  ASSERT_NE(v, nullptr);
  SetModalRunner(ChooseRows({}));
  CG2DDraw* view = EnterProbe();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(shown.empty()) << shown[0];
  ShowSchematic(v, {40, 40});
  SetModalRunner(ChooseRows({0, 1}));
  ClickAt(v, {13, 30});
  ASSERT_TRUE(shown.empty()) << shown[0];
  EXPECT_EQ(asked, std::vector<UINT>{16086});
  EXPECT_EQ(offered, (std::vector<std::string>{"In\tA", "Out\tY"}));
  ASSERT_EQ(Curves(view), (std::vector<std::string>{"D(A)", "D(Y)"}));
  for (int c = 0; c < 2; ++c) {
    const PlotCurve& curve = *view->curves[size_t(c)];
    // A digital curve keeps its changes of state and the run's end.
    ASSERT_GE(curve.currentSample, 1);
    EXPECT_NEAR(view->GetSample(curve.column[0], curve.currentSample), 100e-9, 1e-15) << curve.yText;
    EXPECT_TRUE(curve.digital) << curve.yText;
    EXPECT_EQ(curve.DigitalValueText(view->GetSample(curve.column[1], curve.currentSample)), c == 0 ? "1" : "0")
        << curve.yText;
  }
}

}  // namespace
}  // namespace kv::test
