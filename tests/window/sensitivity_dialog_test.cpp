// Analysis > Sensitivity (Alt+6) driven by keys and clicks on SPICE text
// circuits: outputs typed into the list's cells, the input chosen in the
// lists, One (results in the list) and Multiple (results in the circuit's
// .sen file shown beside it), the messages for no input and no output, a
// symbol as input, Esc, and the .sens statement written into the text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/open_documents.h"
#include "app_fixture.h"
#include "core/c_locale.h"
#include "core/preferences.h"
#include "dialog_driver.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "ui/edit_list_ctrl.h"
#include "ui/file_kinds.h"
#include "ui/message_dialog.h"
#include "ui/text_window.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;
using namespace kv::test;

namespace {

enum : UINT {
  kList = 17251, kComponent = 17252, kModel = 17253, kSymbolic = 17254, kCalculate = 17255, kOne = 17256,
  kMultiple = 17257, kParamOne = 17258, kAllOn = 17259, kDefault = 17260, kAllOff = 17261, kTargets = 17262,
  kParamMany = 17263, kClose = 23,
};

class SensitivityDialog : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_NE(Start(), nullptr);
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& deck, const std::string& name = "sens.ckt") {
    const std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  // Alt+6 with `user` driving each sensitivity dialog (a message box shown
  // meanwhile is noted and answered).
  void Open(const std::function<void(CDialog&)>& user) {
    SetModalRunner(DialogUser([&, user](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        ClickOn(d.GetDlgItem(IDOK));
        return;
      }
      if (!d.GetDlgItem(kCalculate)) return;
      ++opened;
      cursorDuring = GetPreferences().componentCursor;
      user(d);
    }));
    Press('6', MOD_ALT);
  }
  static CEditListCtrl& List(CDialog& d) { return *dynamic_cast<CEditListCtrl*>(d.GetDlgItem(kList)); }
  // Clicks the Output cell of a row and types the expression.
  static void TypeOutput(CDialog& d, int row, const std::string& text) {
    CEditListCtrl& list = List(d);
    CRect cell;
    ASSERT_TRUE(list.GetSubItemRect(row, 0, &cell));
    ClickOn(&list, {cell.left + 8, (cell.top + cell.bottom) / 2});
    CWnd* edit = list.EditControl();
    ASSERT_NE(edit, nullptr);
    Input().InjectKey(edit, 'A', MOD_CONTROL, false);
    Input().InjectText(edit, text);
    PressKey(edit, VK_TAB);
  }
  static void Choose(CDialog& d, UINT listId, const std::string& entry) {
    CControl* list = d.GetDlgItem(listId);
    ASSERT_NE(list, nullptr);
    const int at = list->FindStringExact(entry);
    ASSERT_GE(at, 0) << entry;
    ClickListItem(list, at);
  }
  static double Value(const std::string& text) { return AtofC(text.c_str()); }

  std::vector<std::string> messages;
  int opened = 0;
  int cursorDuring = -1;
};

const char kDivider[] = "divider\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 3k\n.end\n";
double Vout(double r1, double r2, double v1) { return v1 * r2 / (r1 + r2); }

// One: V(OUT) and I(V1) typed, R1's value chosen; the results in the list
// against the difference of the closed form at 1000 and 1001 ohms. Close
// writes the .sens statement before .end (one undo step) and the Component
// Cursor preference is off only while the dialog is open.
TEST_F(SensitivityDialog, OneInputResultsInTheList) {
  CTxtDraw* v = OpenDeck(kDivider);
  ASSERT_NE(v, nullptr);
  GetPreferences().componentCursor = 1;
  std::vector<std::string> targets, params;
  std::string cells[2][2];
  Open([&](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(kComponent));
    EXPECT_TRUE(d.IsDlgButtonChecked(kOne));
    EXPECT_TRUE(d.GetDlgItem(kParamOne)->IsWindowVisible());
    EXPECT_FALSE(d.GetDlgItem(kParamMany)->IsWindowVisible());
    EXPECT_FALSE(d.GetDlgItem(kAllOn)->IsWindowEnabled());
    targets = d.GetDlgItem(kTargets)->Items();
    TypeOutput(d, 0, "V(OUT)");
    TypeOutput(d, 1, "I(V1)");
    Choose(d, kTargets, "R1");
    params = d.GetDlgItem(kParamOne)->Items();
    Choose(d, kParamOne, "Value");
    ClickOn(d.GetDlgItem(kCalculate));
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) cells[j][k] = List(d).GetItemText(j, k + 1);
    ClickOn(d.GetDlgItem(kClose));
  });
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(cursorDuring, 0);
  EXPECT_EQ(GetPreferences().componentCursor, 1);
  EXPECT_EQ(targets, (std::vector<std::string>{"V1", "R1", "R2"}));
  EXPECT_EQ(params, std::vector<std::string>{"Value"});
  const double y0 = Vout(1000, 3000, 10), s = (Vout(1001, 3000, 10) - y0) / 1.0;
  EXPECT_NEAR(Value(cells[0][0]), s, std::fabs(s) * 1e-5) << cells[0][0];
  EXPECT_NEAR(Value(cells[0][1]), 1000 / y0 * s, std::fabs(1000 / y0 * s) * 1e-5) << cells[0][1];
  // I(V1) = -10 / (R1 + R2).
  const double i0 = -10.0 / 4000, si = -10.0 / 4001 - i0;
  EXPECT_NEAR(Value(cells[1][0]), si, std::fabs(si) * 1e-5) << cells[1][0];
  // The statement: ".sens" and the ten outputs, before ".end".
  const std::string text = v->textEditor.GetTextCopy();
  EXPECT_NE(text.find("R2 out 0 3k\r\n.sens V(OUT) I(V1)        \r\n.end"), std::string::npos) << text;
  // One undo step takes it back.
  v->textEditor.SetFocus();
  Press('Z', MOD_CONTROL);
  EXPECT_EQ(v->textEditor.GetTextCopy().find(".sens"), std::string::npos) << v->textEditor.GetTextCopy();
  v->SetModified(false);
}

// No input (All Off in Multiple) and no output: the two messages, nothing
// computed. All On then Calculate in Multiple: the file beside the circuit
// with one line per input, the dialog opened again.
TEST_F(SensitivityDialog, MultipleWritesTheFileAndTheMessages) {
  CTxtDraw* v = OpenDeck(kDivider, "multi.ckt");
  ASSERT_NE(v, nullptr);
  std::vector<std::string> manyParams;
  Open([&](CDialog& d) {
    if (opened > 1) {
      // Opened again after the file was written: still Multiple.
      EXPECT_TRUE(d.IsDlgButtonChecked(kMultiple));
      ClickOn(d.GetDlgItem(kClose));
      return;
    }
    ClickOn(d.GetDlgItem(kMultiple));
    EXPECT_TRUE(d.GetDlgItem(kParamMany)->IsWindowVisible());
    EXPECT_TRUE(d.GetDlgItem(kAllOn)->IsWindowEnabled());
    ClickOn(d.GetDlgItem(kAllOff));
    ClickOn(d.GetDlgItem(kCalculate));
    ClickOn(d.GetDlgItem(kAllOn));
    ClickOn(d.GetDlgItem(kCalculate));
    TypeOutput(d, 0, "V(OUT)");
    Choose(d, kTargets, "R2");
    manyParams = d.GetDlgItem(kParamMany)->Items();
    ClickOn(d.GetDlgItem(kCalculate));
  });
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Need to select an input variable."), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("Need to enter an output expression."), std::string::npos) << messages[1];
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(manyParams, std::vector<std::string>{"Value"});
  std::ifstream in(ProgramFolder() + "/multi.sen", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  // W = the longest "target.param" ("V1.dc.value": 11); the output
  // centred in 36 columns after W + 18 blanks.
  EXPECT_EQ(lines[0], std::string(29, ' ') + std::string(15, ' ') + "V(OUT)" + std::string(15, ' '));
  EXPECT_EQ(lines[1], "Name        " + std::string(12, ' ') + "Value" + std::string(7, ' ') + "Sensitivity" +
                          " Sensitivity (%/%)");
  const struct {
    const char* name;
    double x0, x1;
    int index;
  } rows[] = {{"V1.dc.value", 10, 10.01, 2}, {"R1.Value", 1000, 1001, 0}, {"R2.Value", 3000, 3003, 1}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    std::istringstream line(lines[size_t(i) + 2]);
    std::string name, x0, s, rel;
    line >> name >> x0 >> s >> rel;
    EXPECT_EQ(name, rows[i].name);
    EXPECT_EQ(Value(x0), rows[i].x0);
    double args[3] = {1000, 3000, 10};
    const double y0 = Vout(args[0], args[1], args[2]);
    args[rows[i].index] = rows[i].x1;
    const double expect = (Vout(args[0], args[1], args[2]) - y0) / (rows[i].x1 - rows[i].x0);
    EXPECT_NEAR(Value(s), expect, std::fabs(expect) * 1e-5) << s;
    EXPECT_NEAR(Value(rel), rows[i].x0 / y0 * expect, std::fabs(rows[i].x0 / y0 * expect) * 1e-5) << rel;
  }
  // The file is shown in a text window beside the circuit.
  CTxtFrame* shown = nullptr;
  for (CMDIChildWnd* c : GetMainMDIFrame()->ChildrenInZOrder())
    if (auto* t = dynamic_cast<CTxtFrame*>(c); t && t->GetTitle().find("multi.sen") != std::string::npos) shown = t;
  EXPECT_NE(shown, nullptr);
  v->SetModified(false);
}

// A .PARAM symbol as input (its value reaches the circuit only through a
// new build): the closed form of the divider with R2 = {RB}; a model's
// reciprocal parameters (VAF, IKF of a BJT, which the simulator holds as
// their inverses) against ngspice's operating points 1e-4 either side
// (44.0; its .sens crashes on a BJT).
TEST_F(SensitivityDialog, SymbolsAndReciprocalModelParameters) {
  CTxtDraw* v = OpenDeck("divider\n.PARAM RB=3k\nV1 in 0 DC 10\nR1 in out 1k\nR2 out 0 {RB}\n.end\n");
  ASSERT_NE(v, nullptr);
  std::string symbolCells[2];
  std::vector<std::string> symbols;
  Open([&](CDialog& d) {
    TypeOutput(d, 0, "V(OUT)");
    ClickOn(d.GetDlgItem(kSymbolic));
    symbols = d.GetDlgItem(kTargets)->Items();
    Choose(d, kTargets, "RB");
    Choose(d, kParamOne, "Value");
    ClickOn(d.GetDlgItem(kCalculate));
    symbolCells[0] = List(d).GetItemText(0, 1);
    symbolCells[1] = List(d).GetItemText(0, 2);
    ClickOn(d.GetDlgItem(kClose));
  });
  EXPECT_EQ(symbols, std::vector<std::string>{"RB"});
  const double y0 = Vout(1000, 3000, 10), s = (Vout(1000, 3003, 10) - y0) / 3.0;
  EXPECT_NEAR(Value(symbolCells[0]), s, std::fabs(s) * 1e-5) << symbolCells[0];
  EXPECT_NEAR(Value(symbolCells[1]), 3000 / y0 * s, std::fabs(3000 / y0 * s) * 1e-5) << symbolCells[1];
  v->SetModified(false);

  CTxtDraw* b = OpenDeck(
      "bjt\nVCC vcc 0 DC 12\nRB vcc b 1Meg\nRC vcc c 4.7k\nQ1 c b 0 QN\n"
      ".model QN NPN(IS=1e-14 BF=100 VAF=75 IKF=0.05)\n.end\n",
      "bjt.ckt");
  ASSERT_NE(b, nullptr);
  const struct {
    const char* param;
    double derivative, relative;
  } cases[] = {{"VAF", 4.96551213e-3, 0.0583094288}, {"IKF", -2.2302700, -0.0174598667}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    std::string cells[2];
    opened = 0;
    Open([&](CDialog& d) {
      TypeOutput(d, 0, "V(C)");
      ClickOn(d.GetDlgItem(kModel));
      Choose(d, kTargets, "NPN QN");
      Choose(d, kParamOne, c.param);
      ClickOn(d.GetDlgItem(kCalculate));
      cells[0] = List(d).GetItemText(0, 1);
      cells[1] = List(d).GetItemText(0, 2);
      ClickOn(d.GetDlgItem(kClose));
    });
    // A forward difference of 0.1 % against the derivative.
    EXPECT_NEAR(Value(cells[0]), c.derivative, std::fabs(c.derivative) * 3e-3) << cells[0];
    EXPECT_NEAR(Value(cells[1]), c.relative, std::fabs(c.relative) * 3e-3) << cells[1];
  }
  b->SetModified(false);
}

// Esc pressed as Calculate starts: the inputs are skipped, the file holds
// its header alone; the dialog opens again as after any Multiple run.
TEST_F(SensitivityDialog, EscSkipsTheRemainingInputs) {
  CTxtDraw* v = OpenDeck(kDivider, "esc.ckt");
  ASSERT_NE(v, nullptr);
  Open([&](CDialog& d) {
    if (opened > 1) {
      ClickOn(d.GetDlgItem(kClose));
      return;
    }
    TypeOutput(d, 0, "V(OUT)");
    ClickOn(d.GetDlgItem(kMultiple));
    ClickOn(d.GetDlgItem(kAllOn));
    d.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    ClickOn(d.GetDlgItem(kCalculate));
  });
  std::ifstream in(ProgramFolder() + "/esc.sen", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_LT(lines.size(), 5u);
  EXPECT_GE(lines.size(), 2u);
  v->SetModified(false);
}

}  // namespace
