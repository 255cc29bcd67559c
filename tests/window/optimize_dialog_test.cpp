// Analysis > Optimize (Ctrl+F11) driven by keys and clicks in the AC
// analysis of a drawn RC low-pass with a 10k load: R1 and C1 tuned so that
// the gain is 0.5 at 10 Hz and 3 dB lower at 1 kHz, against the values that
// solve the closed form |H| = a / sqrt(1 + (2 pi f C R1 || RL)^2),
// a = RL / (R1 + RL); Apply writes them into the parts as one undo step;
// a run stopped at once and closed without Apply leaves the circuit as it
// was; the validation of the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../devices/schematic_drawing.h"
#include "core/num_format.h"
#include "core/numbers.h"
#include "plot/optimize_dialog.h"
#include "run_results_fixture.h"
#include "schematic/schematic_view.h"
#include "ui/message_dialog.h"
#include "ui/ui_state.h"

namespace kv::test {
namespace {

enum : UINT {
  kParamText = 18905, kParamLow = 18909, kParamHigh = 18913, kParamCurrent = 18921, kCritKind = 18925,
  kCritExpr = 18929, kCritCurrent = 18933, kOptimize = 18939, kParamOptimized = 18940, kCritTo = 18964,
  kStop = 18969, kRmsError = 18974, kApply = 18975, kCloseButton = 8, kParamInsert = 18977, kParamDelete = 18981,
};

constexpr double kRL = 1e4;
double Gain(double f, double r, double c) {
  const double a = kRL / (r + kRL), tau = c * r * kRL / (r + kRL);
  return a / std::sqrt(1 + std::pow(2 * M_PI * f * tau, 2));
}

class Optimizer : public RunResults {
 protected:
  CCirDraw* OpenLowPass() {
    Drawing d;
    d.TwoPin("V", "V1", "DC 0 AC 1", "IN", "0");
    d.TwoPin("Resistor", "R1", "1k", "IN", "OUT");
    d.TwoPin("Capacitor", "C1", "1n", "OUT", "0");
    d.TwoPin("Resistor", "RL", "10k", "OUT", "0");
    return Open("lowpass.cir", d.File("") +
                                   "[Limits]\nAnalysis=AC\nFRange=1e5,1\nNPts=51\nTemp=27\nOPT=120\n\n"
                                   "[WaveForm]\nAnalysis=AC\nPlt=1\nXExp=F\nYExp=MAG(V(OUT))\n\n");
  }
  // Alt+2: the AC analysis; the Limits dialog stays open beside it.
  void EnterAc() {
    Key('2', MOD_ALT);
    ASSERT_NE(AnalysisPlotView(), nullptr);
  }
  // Ctrl+F11 with `user` driving the Optimize dialog; a message box is
  // noted and answered.
  void Optimize(const std::function<void(CDialog&)>& user) {
    SetModalRunner(DialogUser([&, user](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        std::string text = m->Message().text ? m->Message().text : "";
        for (int i = 0; i < m->Message().detailCount; ++i)
          text += std::string(" | ") + m->Message().detailLabels[i] + " " + m->Message().detailValues[i];
        messages.push_back(text);
        ClickOn(d.GetDlgItem(IDOK));
        return;
      }
      if (d.GetDlgItem(19901) && settingsUser) return settingsUser(d);
      if (!d.GetDlgItem(kOptimize)) return;
      user(d);
    }));
    Key(VK_F11, MOD_CONTROL);
  }
  static void Type(CDialog& d, UINT id, const std::string& text) { TypeInto(d.GetDlgItem(id), text); }
  static void ChooseKind(CDialog& d, int row, const std::string& kind) {
    CControl* combo = d.GetDlgItem(kCritKind + UINT(row));
    ASSERT_NE(combo, nullptr);
    const int at = combo->FindStringExact(kind);
    ASSERT_GE(at, 0) << kind;
    combo->SetFocus();
    PressKey(combo, VK_HOME);
    for (int i = 0; i < at; ++i) PressKey(combo, VK_DOWN);
  }
  // The two parameter rows and the two Equates criteria.
  static void SetUp(CDialog& d) {
    Type(d, kParamText, "R1");
    Type(d, kParamLow, "1k");
    Type(d, kParamHigh, "100k");
    Type(d, kParamText + 1, "C1");
    Type(d, kParamLow + 1, "1n");
    Type(d, kParamHigh + 1, "1u");
    ChooseKind(d, 0, "Equates");
    Type(d, kCritExpr, "Y_Level(MAG(V(OUT)),1,1,10)");
    Type(d, kCritTo, "0.5");
    ChooseKind(d, 1, "Equates");
    Type(d, kCritExpr + 1, "Y_Level(MAG(V(OUT)),1,1,1k)");
    Type(d, kCritTo + 1, "0.3535534");
  }
  static double Number(const std::string& text) {
    int code = 0;
    const double v = EvaluateValue(text.c_str(), &code);
    return code ? std::nan("") : v;
  }
  std::vector<std::string> messages;
  std::function<void(CDialog&)> settingsUser;  // the Optimizer Settings dialog
};

TEST_F(Optimizer, TunesALowPassAndAppliesTheValuesUndoably) {
  CCirDraw* v = OpenLowPass();
  ASSERT_NE(v, nullptr);
  EnterAc();
  std::string current[2], optimized[2], crit[2], rms, valueR, valueC;
  bool applyBefore = true, applyAfter = false, stopDuring = false;
  Optimize([&](CDialog& d) {
    applyBefore = d.GetDlgItem(kApply)->IsWindowEnabled();
    EXPECT_FALSE(d.GetDlgItem(kStop)->IsWindowEnabled());
    SetUp(d);
    ClickOn(d.GetDlgItem(kOptimize));
    stopDuring = d.GetDlgItem(kStop)->IsWindowEnabled();
    for (int r = 0; r < 2; ++r) {
      current[r] = d.GetDlgItemText(kParamCurrent + UINT(r));
      optimized[r] = d.GetDlgItemText(kParamOptimized + UINT(r));
      crit[r] = d.GetDlgItemText(kCritCurrent + UINT(r));
    }
    rms = d.GetDlgItemText(kRmsError);
    applyAfter = d.GetDlgItem(kApply)->IsWindowEnabled();
    ClickOn(d.GetDlgItem(kApply));
    valueR = Part(v, "R1")->AttrText(kAttrValue);
    valueC = Part(v, "C1")->AttrText(kAttrValue);
    ClickOn(d.GetDlgItem(kCloseButton));
  });
  for (const std::string& m : messages) ADD_FAILURE() << m;
  EXPECT_FALSE(applyBefore);
  EXPECT_FALSE(stopDuring);  // the run is over when the click returns
  EXPECT_TRUE(applyAfter);
  // The values that solve both targets: R1 = 9999 ohms, C1 = 31.836 nF.
  const double r = Number(valueR), c = Number(valueC);
  EXPECT_NEAR(r, 9999.0, 9999.0 * 0.01) << valueR;
  EXPECT_NEAR(c, 31.836e-9, 31.836e-9 * 0.01) << valueC;
  // The written values meet the targets within the mean error the search
  // stops at (PERCENTTOL 0.1: 0.001).
  EXPECT_NEAR(Gain(10, r, c), 0.5, 1e-3);
  EXPECT_NEAR(Gain(1000, r, c), 0.3535534, 1e-3);
  EXPECT_NEAR(Number(current[0]), r, r * 1e-3) << current[0];
  EXPECT_NEAR(Number(optimized[1]), c, c * 1e-3) << optimized[1];
  EXPECT_NEAR(Number(crit[0]), 0.5, 1e-3) << crit[0];
  EXPECT_NEAR(Number(crit[1]), 0.3535534, 1e-3) << crit[1];
  EXPECT_FALSE(rms.empty());
  // The circuit's analysis keeps its set-up; the stepped records are the
  // user's again (none stepped).
  const OptimizerSetup& setup = v->doc.analysis.optimizer[1];
  EXPECT_EQ(setup.params[0].text, "R1");
  EXPECT_EQ(setup.criteria[1].kind, kOptEquates);
  for (const StepParam& s : v->doc.analysis.steps[1]) EXPECT_FALSE(s.flags & kStepOn);
  // One Undo, once out of the analysis, gives the parts their values back.
  LeaveAnalysisMode();
  PumpPendingMessages();
  ASSERT_NE(v->CurrentUndo(), nullptr);
  EXPECT_EQ(v->CurrentUndo()->name, "Optimize");
  v->SetFocus();
  Key('Z', MOD_CONTROL);
  EXPECT_EQ(Part(v, "R1")->AttrText(kAttrValue), "1k");
  EXPECT_EQ(Part(v, "C1")->AttrText(kAttrValue), "1n");
}

// Clicks Stop as soon as a run of the optimiser is under way (its timer
// comes in while the runs pump the messages).
class StopClicker : public CWnd {
 public:
  void OnTimer(UINT) override {
    CWnd* stop = dialog ? dialog->GetDlgItem(kStop) : nullptr;
    if (clicked || !stop || !stop->IsWindowEnabled()) return;
    clicked = true;
    Input().InjectMouse(*stop, MouseAction::Click, MouseButton::Left, {6, 5}, 0, 0);
  }
  CDialog* dialog = nullptr;
  bool clicked = false;
};

// Stop clicked during the search ends it where it is; Close without Apply
// leaves the parts as they were. A Low that is no value is refused with its
// field named, and the run does not start.
TEST_F(Optimizer, AStoppedRunAndABadLowLeaveTheCircuitAlone) {
  CCirDraw* v = OpenLowPass();
  ASSERT_NE(v, nullptr);
  EnterAc();
  StopClicker clicker;
  ASSERT_TRUE(clicker.CreateWindowObj("KvStopClicker", "", WS_CHILD, CRect{0, 0, 1, 1}, GetMainFrame(), 4245));
  std::string stoppedAt;
  Optimize([&](CDialog& d) {
    SetUp(d);
    clicker.dialog = &d;
    clicker.SetTimer(1, 5);
    ClickOn(d.GetDlgItem(kOptimize));
    clicker.KillTimer(1);
    stoppedAt = d.GetDlgItemText(kCritCurrent);
    EXPECT_TRUE(d.GetDlgItem(kOptimize)->IsWindowEnabled());
    Type(d, kParamLow, "x");
    ClickOn(d.GetDlgItem(kOptimize));
    ClickOn(d.GetDlgItem(kCloseButton));
  });
  clicker.DestroyWindow();
  EXPECT_TRUE(clicker.clicked);
  // Stopped far from the target (0.5 at 10 Hz).
  EXPECT_GT(std::fabs(Number(stoppedAt) - 0.5), 0.01) << stoppedAt;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Illegal Low x"), std::string::npos) << messages[0];
  EXPECT_EQ(Part(v, "R1")->AttrText(kAttrValue), "1k");
  EXPECT_EQ(Part(v, "C1")->AttrText(kAttrValue), "1n");
  EXPECT_EQ(v->doc.analysis.ac.fields[0], "1e5,1");
}

// The rows: "+" copies a row above itself, "-" deletes one and a block never
// has fewer than four rows; choosing Equates turns every criterion in use
// into Equates, Minimizes back turns them all.
TEST_F(Optimizer, RowsAndKinds) {
  CCirDraw* v = OpenLowPass();
  ASSERT_NE(v, nullptr);
  EnterAc();
  std::vector<int> kinds;
  double tolTyped = 0;
  Optimize([&](CDialog& d) {
    Type(d, kParamText, "R1");
    ClickOn(d.GetDlgItem(kParamInsert));
    ClickOn(d.GetDlgItem(kParamDelete + 2));
    ChooseKind(d, 0, "Minimizes");
    Type(d, kCritExpr, "Y_Level(MAG(V(OUT)),1,1,10)");
    ChooseKind(d, 1, "Maximizes");
    Type(d, kCritExpr + 1, "Y_Level(MAG(V(OUT)),1,1,1k)");
    ChooseKind(d, 0, "Equates");
    for (int r = 0; r < 2; ++r) kinds.push_back(d.GetDlgItem(kCritKind + UINT(r))->GetCurSel());
    ChooseKind(d, 1, "Minimizes");
    for (int r = 0; r < 2; ++r) kinds.push_back(d.GetDlgItem(kCritKind + UINT(r))->GetCurSel());
    EXPECT_FALSE(d.GetDlgItem(kCritTo + 1)->IsWindowEnabled());
    // Settings...: a tolerance typed, then Default.
    settingsUser = [](CDialog& s) {
      Type(s, 19901, "1e-3");
      ClickOn(s.GetDlgItem(IDOK));
    };
    ClickOn(d.GetDlgItem(18986));
    tolTyped = GetOptimizerSettings().tolValue;
    settingsUser = [](CDialog& s) {
      ClickOn(s.GetDlgItem(1348));
      ClickOn(s.GetDlgItem(IDOK));
    };
    ClickOn(d.GetDlgItem(18986));
    ClickOn(d.GetDlgItem(kCloseButton));
  });
  EXPECT_DOUBLE_EQ(tolTyped, 1e-3);
  EXPECT_EQ(GetOptimizerSettings().tol, "1e-4");
  EXPECT_EQ(GetOptimizerSettings().percentTol, ".1");
  const OptimizerSetup& setup = v->doc.analysis.optimizer[1];
  ASSERT_EQ(setup.params.size(), 4u);
  EXPECT_EQ(setup.params[0].text, "R1");
  EXPECT_EQ(setup.params[1].text, "R1");
  EXPECT_EQ(kinds, (std::vector<int>{kOptEquates, kOptEquates, kOptMinimizes, kOptMinimizes}));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A SPICE text whose R1 and C1 take their values from one .PARAM line:
// the rows PARAM RV and PARAM CV tuned to the same targets; Apply writes
// each value into its assignment in place (the line keeps both) and the
// text's analysis runs again with them.
TEST_F(Optimizer, SymbolsOfASpiceTextTakeTheirValuesInPlace) {
  const std::string path = (fs::path(folder_) / "lowpass.ckt").string();
  std::ofstream(path, std::ios::binary)
      << "low-pass\n.PARAM RV=1k CV=1n\nV1 in 0 DC 0 AC 1\nR1 in out {RV}\nC1 out 0 {CV}\nRL out 0 10k\n"
         ".AC DEC 10 1 1e5\n.PLOT AC MAG(V(OUT))\n.end\n";
  CMDIFrame* f = OpenFileOfKind(path, kDocSpiceText);
  ASSERT_NE(f, nullptr);
  f->ActivateMaximized();
  PumpPendingMessages();
  auto* text = dynamic_cast<CCTDraw*>(f->view);
  ASSERT_NE(text, nullptr);
  EnterAc();
  std::string line;
  Optimize([&](CDialog& d) {
    SetUp(d);
    Type(d, kParamText, "PARAM RV");
    Type(d, kParamText + 1, "PARAM CV");
    ClickOn(d.GetDlgItem(kOptimize));
    ClickOn(d.GetDlgItem(kApply));
    line = text->textEditor.GetLineText(1);
    ClickOn(d.GetDlgItem(kCloseButton));
  });
  for (const std::string& m : messages) ADD_FAILURE() << m;
  std::istringstream words(line);
  std::string keyword, rv, cv;
  words >> keyword >> rv >> cv;
  EXPECT_EQ(keyword, ".PARAM");
  ASSERT_EQ(rv.rfind("RV=", 0), 0u) << line;
  ASSERT_EQ(cv.rfind("CV=", 0), 0u) << line;
  const double r = Number(rv.substr(3)), c = Number(cv.substr(3));
  EXPECT_NEAR(r, 9999.0, 9999.0 * 0.01) << line;
  EXPECT_NEAR(c, 31.836e-9, 31.836e-9 * 0.01) << line;
  LeaveAnalysisMode();
  PumpPendingMessages();
  EXPECT_EQ(text->textEditor.GetLineText(1), line);
  text->SetModified(false);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Stepping Powell over R1's grid (1k, 50.5k, 100k): with one Equates
// criterion the best start finds R1 near 10k (the gain 0.5 at 10 Hz); with
// one Minimizes criterion alone a later grid point that did better is kept,
// and Apply writes the best point found.
TEST_F(Optimizer, SteppingPowellAppliesTheBestGridPoint) {
  CCirDraw* v = OpenLowPass();
  ASSERT_NE(v, nullptr);
  EnterAc();
  std::string equatesR, minimizesR, written;
  Optimize([&](CDialog& d) {
    ClickOn(d.GetDlgItem(18938));  // Stepping Powell
    Type(d, kParamText, "R1");
    Type(d, kParamLow, "1k");
    Type(d, kParamHigh, "100k");
    Type(d, 18917, "49.5k");  // Step
    ChooseKind(d, 0, "Equates");
    Type(d, kCritExpr, "Y_Level(MAG(V(OUT)),1,1,10)");
    Type(d, kCritTo, "0.5");
    ClickOn(d.GetDlgItem(kOptimize));
    equatesR = d.GetDlgItemText(kParamOptimized);
    ChooseKind(d, 0, "Minimizes");
    Type(d, kCritExpr, "Y_Level(MAG(V(OUT)),1,1,1k)");
    ClickOn(d.GetDlgItem(kOptimize));
    minimizesR = d.GetDlgItemText(kParamOptimized);
    ClickOn(d.GetDlgItem(kApply));
    written = Part(v, "R1")->AttrText(kAttrValue);
    ClickOn(d.GetDlgItem(kCloseButton));
  });
  for (const std::string& m : messages) ADD_FAILURE() << m;
  // The gain at 10 Hz with C1 = 1n is a / sqrt(1 + tiny): R1 = 10k.
  EXPECT_NEAR(Number(equatesR), 1e4, 1e4 * 5e-3) << equatesR;
  // Minimizes alone: a later grid point that did better is kept (the gain
  // at 1 kHz falls as R1 grows: the best lies at the top of the range).
  EXPECT_NEAR(Number(minimizesR), 1e5, 1e5 * 0.02) << minimizesR;
  EXPECT_NEAR(Number(written), Number(minimizesR), 1e5 * 1e-3) << written;
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// A SPICE text's own parts: the rows R1 and C1 tuned as on the drawn
// low-pass; Apply writes each value into its element line (a comment and
// the rest of the lines stay as they were), the lines stay after analysis
// mode, and the values written make the targets by the closed form. A row
// naming a model parameter of a part (RL's RMOD's R) makes a copy of the
// model that RL's line then names.
TEST_F(Optimizer, PartsOfASpiceTextTakeTheirValuesInTheirLines) {
  const std::string path = (fs::path(folder_) / "lowpass.ckt").string();
  std::ofstream(path, std::ios::binary)
      << "low-pass\nV1 in 0 DC 0 AC 1\nR1 in out 1k ; the series arm\nC1 out 0\n+ 1n\nRL out 0 RMOD 1\n"
         ".MODEL RMOD RES (R=10k)\n.AC DEC 10 1 1e5\n.PLOT AC MAG(V(OUT))\n.end\n";
  CMDIFrame* f = OpenFileOfKind(path, kDocSpiceText);
  ASSERT_NE(f, nullptr);
  f->ActivateMaximized();
  PumpPendingMessages();
  auto* text = dynamic_cast<CCTDraw*>(f->view);
  ASSERT_NE(text, nullptr);
  EnterAc();
  Optimize([&](CDialog& d) {
    SetUp(d);
    Type(d, kParamText + 2, "RL(R)");
    Type(d, kParamLow + 2, "9k");
    Type(d, kParamHigh + 2, "11k");
    ClickOn(d.GetDlgItem(kOptimize));
    ClickOn(d.GetDlgItem(kApply));
    ClickOn(d.GetDlgItem(kCloseButton));
  });
  for (const std::string& m : messages) ADD_FAILURE() << m;
  LeaveAnalysisMode();
  PumpPendingMessages();
  auto word = [&](int line, size_t index) {
    std::istringstream words(text->textEditor.GetLineText(line));
    std::string w;
    for (size_t i = 0; i <= index && words >> w;) ++i;
    return w;
  };
  const std::string r1 = text->textEditor.GetLineText(2), c1 = text->textEditor.GetLineText(4);
  EXPECT_NE(r1.find("; the series arm"), std::string::npos) << r1;
  EXPECT_EQ(word(3, 0), "C1");
  // RL names the model's copy, and the copy in the text holds RL's value.
  EXPECT_EQ(word(5, 3), "RMOD_OPT1") << text->textEditor.GetLineText(5);
  const std::string all = text->GetEditorText();
  const size_t model = all.find(".MODEL RMOD_OPT1");
  ASSERT_NE(model, std::string::npos) << all;
  const size_t at = all.find("R=", model);
  ASSERT_NE(at, std::string::npos) << all;
  const double rl = Number(all.substr(at + 2, all.find_first_of(" )\n", at) - at - 2));
  EXPECT_GE(rl, 9e3);
  EXPECT_LE(rl, 11e3);
  // The values written make the targets: the closed form with them.
  const double r = Number(word(2, 3)), c = Number(word(4, 1));
  auto gain = [&](double f) {
    const double a = rl / (r + rl), tau = c * r * rl / (r + rl);
    return a / std::sqrt(1 + std::pow(2 * M_PI * f * tau, 2));
  };
  EXPECT_NEAR(gain(10), 0.5, 0.005) << r1 << " | " << c1;
  EXPECT_NEAR(gain(1e3), 0.3535534, 0.005) << r1 << " | " << c1;
  text->SetModified(false);
}

}  // namespace
}  // namespace kv::test
