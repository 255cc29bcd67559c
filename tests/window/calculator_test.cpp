// The Calculator window offscreen: expressions typed into its box, the
// buttons pressed through item access, the result and the history read back.
// Expected texts are worked out by hand from printf's %E and %G and the
// engineering scale rules (three-digit exponents, display suffixes).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/calculator_dialog.h"
#include "app/main_app.h"
#include "app/main_frame.h"
#include "core/history_list.h"
#include "core/key_file.h"
#include "expr/calculator.h"
#include "platform/cmd_target.h"
#include "platform/dialog.h"
#include "platform/message_sink.h"
#include "platform/program_folder.h"
#include "platform/win_app.h"
#include "platform/window_class.h"
#include "resources/program_resources.h"
#include "ui/document_frames.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;

namespace {

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadProgramResources();
    CalculatorHistory().Clear();
    CalculatorHistory().SetSize(10);
    GetCalculatorState() = CalculatorState{};
    CalculatorPosition() = {-1, -1};
    SetMessageCollector(&Collect, this);
    old_ = SetModalRunner([](CDialog& d) {
      d.EndDialog(IDCANCEL);
      return IDCANCEL;
    });
  }
  void TearDown() override {
    CloseCalculator();
    SetMessageCollector(nullptr, nullptr);
    SetModalRunner(old_);
    DialogHelpHook() = nullptr;
  }
  static int Collect(const MessageOutput& m, void* self) {
    static_cast<CalculatorTest*>(self)->messages.push_back(m.text ? m.text : "");
    return IDOK;
  }

  CCalculatorDlg* Open() {
    OpenCalculator(nullptr);
    return TheCalculator();
  }
  // What the user does: type into the expression box and press a button.
  void Type(UINT id, const std::string& text) { TheCalculator()->SetDlgItemText(id, text); }
  void Press(UINT id) { TheCalculator()->ClickButton(id); }
  std::string Item(UINT id) { return TheCalculator()->GetDlgItemText(id); }
  // Typing into the digits edit tells the dialog, as the edit does on screen.
  void TypeDigits(const std::string& text) {
    Type(kFormatDigitsEdit, text);
    CControl* edit = TheCalculator()->GetDlgItem(kFormatDigitsEdit);
    TheCalculator()->SendMessage(WM_COMMAND, MAKEWPARAM(kFormatDigitsEdit, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  }
  void ChooseFromList(int index) {
    CControl* box = TheCalculator()->GetDlgItem(kCalcExpression);
    box->SetCurSel(index);
    TheCalculator()->SendMessage(WM_COMMAND, MAKEWPARAM(kCalcExpression, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  }
  std::vector<std::string> ListItems() { return TheCalculator()->GetDlgItem(kCalcExpression)->Items(); }

  std::vector<std::string> messages;
  ModalRunner old_;
};

TEST_F(CalculatorTest, OpensWithItsControlsAndTheDefaultFormat) {
  CCalculatorDlg* calc = Open();
  ASSERT_NE(calc, nullptr);
  EXPECT_EQ(calc->GetWindowText(), "Calculator");
  EXPECT_TRUE(calc->IsWindowVisible());
  for (UINT id : {10u, 101u, 5801u, 5802u, 5803u, 5804u, 5805u, 17331u, 17332u, 17333u, 23u, 9u})
    EXPECT_NE(calc->GetDlgItem(id), nullptr) << id;
  // "16e": scientific with sixteen digits.
  EXPECT_EQ(calc->GetCheckedRadioButton(5801, 5803), 5801);
  EXPECT_EQ(Item(5804), "16");
  EXPECT_EQ(calc->GetDlgItem(5805)->GetBuddy(), calc->GetDlgItem(5804));
  // The one Calculator: the command again brings it forward.
  OpenCalculator(nullptr);
  EXPECT_EQ(TheCalculator(), calc);
}

TEST_F(CalculatorTest, CalculatesInTheChosenFormat) {
  // Each row: expression, format radio, digits, expected result text.
  struct Case {
    const char* expression;
    UINT radio;
    const char* digits;
    const char* result;
  };
  const Case cases[] = {
      {"2+3", 5801, "16", "5.0000000000000000E+000"},
      {"1/3", 5801, "3", "3.333E-001"},
      {"1/3", 5803, "3", "0.333"},
      {"4700", 5802, "3", "4.7K"},
      {"0.0005", 5802, "3", "500u"},
      {"SQRT(2*J)", 5801, "3", "1.000E+000+1.000E+000*j"},
      {"SQRT(-4)", 5803, "6", "2"},
      {"3-4*J", 5803, "6", "3-4*j"},               // the imaginary part brings its own sign
      {"1/3", 5801, "25", "3.3333333333333331E-001"},  // digits held to 16
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    Type(kCalcExpression, c.expression);
    Press(c.radio);
    Type(kFormatDigitsEdit, c.digits);
    Press(kCalcCalculate);
    EXPECT_EQ(Item(kCalcResult), c.result);
    EXPECT_EQ(Item(kCalcExpression), c.expression);
    EXPECT_STREQ(CalculatorHistory().Text(1), c.expression);
    EXPECT_STREQ(CalculatorHistory().SecondText(1), "");
  }
  EXPECT_EQ(Item(kFormatDigitsEdit), "16");  // 25 corrected in the edit
  EXPECT_TRUE(messages.empty());
}

TEST_F(CalculatorTest, DifferentiatesAndKeepsTheVariable) {
  Open();
  Type(kCalcExpression, "X**2+Y");
  Press(kCalcDifferentiate);
  // With no variable given the derivative chooses X and writes it back.
  EXPECT_EQ(Item(kCalcVariable), "X");
  EXPECT_EQ(Item(kCalcResult), "2*X^1");
  EXPECT_STREQ(CalculatorHistory().SecondText(1), "X");
  Type(kCalcVariable, "  Y ");
  Press(kCalcDifferentiate);
  EXPECT_EQ(Item(kCalcResult), "1");
  EXPECT_EQ(Item(kCalcVariable), "Y");
  // A format change replays the last mode: still the derivative.
  Press(5803);
  EXPECT_EQ(Item(kCalcResult), "1");
  EXPECT_STREQ(CalculatorHistory().SecondText(1), "Y");
  // A quotient's derivative reads as the textbook rule gives it.
  Type(kCalcExpression, "A/B");
  Type(kCalcVariable, "B");
  Press(kCalcDifferentiate);
  EXPECT_EQ(Item(kCalcResult), "0/B-A/B^2");
}

TEST_F(CalculatorTest, FailuresShowTheirTextAndStopTheDigitsFromRecomputing) {
  Open();
  Type(kCalcExpression, "1+1");
  Press(kCalcCalculate);
  ASSERT_EQ(CalculatorHistory().Text(1), std::string("1+1"));

  // A compile error is shown by the compiler; the result field is emptied.
  Type(kCalcExpression, "NOSUCH*2");
  Press(kCalcCalculate);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(Item(kCalcResult), "");
  // A math fault shows its text in the result field.
  Type(kCalcExpression, "5 MOD 0");
  Press(kCalcCalculate);
  EXPECT_EQ(Item(kCalcResult), "Floating point 'invalid operation'.");
  EXPECT_STREQ(CalculatorHistory().Text(1), "1+1");  // the history is left alone
  EXPECT_STREQ(CalculatorHistory().Text(2), "");

  // After the failure a change of the digits computes nothing...
  Type(kCalcExpression, "1/3");
  Type(kFormatDigitsEdit, "3");
  Press(5803);  // ...but a format button does
  EXPECT_EQ(Item(kCalcResult), "0.333");
  TypeDigits("1");
  EXPECT_EQ(Item(kCalcResult), "0.3");  // once a computation succeeded, digits recompute

  Type(kCalcExpression, "5 MOD 0");
  Press(kCalcCalculate);
  Type(kCalcExpression, "1/3");
  TypeDigits("3");
  EXPECT_EQ(Item(kCalcResult), "Floating point 'invalid operation'.");
  // The spinner steps the digits the same way.
  TheCalculator()->GetDlgItem(5805)->Step(1);
  EXPECT_EQ(Item(kFormatDigitsEdit), "4");
  EXPECT_EQ(Item(kCalcResult), "Floating point 'invalid operation'.");
  Press(kCalcCalculate);
  EXPECT_EQ(Item(kCalcResult), "0.3333");
  TheCalculator()->GetDlgItem(5805)->Step(-2);
  EXPECT_EQ(Item(kFormatDigitsEdit), "2");
  EXPECT_EQ(Item(kCalcResult), "0.33");
  TheCalculator()->GetDlgItem(5805)->Step(-3);  // the range ends at 0
  EXPECT_EQ(Item(kFormatDigitsEdit), "0");
  EXPECT_EQ(Item(kCalcResult), "0.3");  // %.0G writes one significant digit
}

TEST_F(CalculatorTest, EmptyExpressionDoesNothing) {
  Open();
  Type(kCalcExpression, "7");
  Press(kCalcCalculate);
  Type(kCalcExpression, "");
  Press(kCalcCalculate);
  Press(kCalcDifferentiate);
  EXPECT_STREQ(Item(kCalcResult).c_str(), "7.0000000000000000E+000");
  EXPECT_TRUE(messages.empty());
}

TEST_F(CalculatorTest, HistoryListsTheTenNewestAndRemembersVariables) {
  Open();
  for (int i = 1; i <= 11; ++i) {
    Type(kCalcExpression, std::to_string(i) + "+0");
    Press(kCalcCalculate);
  }
  Type(kCalcExpression, "A*B");
  Press(kCalcDifferentiate);
  std::vector<std::string> items = ListItems();
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items.front(), "A*B");
  EXPECT_EQ(items[1], "11+0");
  EXPECT_EQ(items.back(), "3+0");  // 1+0 and 2+0 dropped

  // Choosing an older entry shows its variable and computes nothing.
  std::string result = Item(kCalcResult);
  ChooseFromList(1);
  EXPECT_EQ(Item(kCalcVariable), "");
  ChooseFromList(0);
  EXPECT_EQ(Item(kCalcVariable), "A");
  EXPECT_EQ(Item(kCalcResult), result);

  // Closed and opened again, the window shows the same history and the
  // expression last computed.
  TheCalculator()->ClickButton(kCalcClose);
  EXPECT_EQ(TheCalculator(), nullptr);
  Open();
  EXPECT_EQ(ListItems(), items);
  EXPECT_EQ(Item(kCalcExpression), "A*B");
  EXPECT_EQ(Item(kCalcVariable), "A");
}

TEST_F(CalculatorTest, HistoryGoesThroughTheSettingsSection) {
  std::string folder = UseTemporaryProgramFolder();
  std::string path = folder + "/calc.dat";
  {
    Open();
    Type(kCalcExpression, "2+3");
    Press(kCalcCalculate);
    Type(kCalcExpression, "X**2+Y");
    Press(kCalcDifferentiate);
    CloseCalculator();
    CKeyFile out;
    ASSERT_EQ(out.OpenWrite(path.c_str()), 0);
    out.WriteSection("Last Used Calculator Expressions");
    ASSERT_EQ(SerializeCalculatorHistory(out), 0);
    ASSERT_EQ(out.Close(), 0);
  }
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(bytes,
            "[Last Used Calculator Expressions]\r\nMax=10\r\nEXPRESSION_1=X**2+Y\r\nDERIVATIVE_1=X\r\n"
            "EXPRESSION_2=2+3\r\n");

  // A later session reads the section back and lists it.
  CalculatorHistory().Clear();
  CalculatorHistory().SetSize(10);
  CKeyFile in;
  ASSERT_EQ(in.OpenRead(path.c_str()), 0);
  char line[kKeyLineSize];
  in.NextLine(line, sizeof line);
  ASSERT_EQ(SerializeCalculatorHistory(in), 0);
  in.Close();
  Open();
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"X**2+Y", "2+3"}));
  EXPECT_EQ(Item(kCalcVariable), "X");
  SetProgramFolderForTest("");
}

TEST_F(CalculatorTest, CloseRemembersThePositionAndHelpNamesTheCalculator) {
  static UINT helpAsked = 0;
  DialogHelpHook() = [](UINT id) { helpAsked = id; };
  CCalculatorDlg* calc = Open();
  calc->ClickButton(IDHELP);
  EXPECT_EQ(helpAsked, 17330u);
  calc->MoveWindow(CRect{40, 30, 40 + calc->GetWindowRect().Width(), 30 + calc->GetWindowRect().Height()}, false);
  // The close message closes the window like the button does.
  calc->SendMessage(WM_CLOSE);
  EXPECT_EQ(TheCalculator(), nullptr);
  EXPECT_EQ(CalculatorPosition().x, 40);
  EXPECT_EQ(CalculatorPosition().y, 30);
  calc = Open();
  EXPECT_EQ(calc->GetWindowRect().left, 40);
  EXPECT_EQ(calc->GetWindowRect().top, 30);
  // Activating it makes it the dialog the application filter serves.
  calc->SendMessage(WM_ACTIVATE, WA_ACTIVE);
  EXPECT_EQ(GetUiState().activeModeless, calc);
  calc->ClickButton(kCalcClose);
  EXPECT_EQ(GetUiState().activeModeless, nullptr);
}

// The main frame's command 17330 opens it; while a modal dialog is open the
// command is disabled; it is checked while the Calculator is open.
TEST_F(CalculatorTest, MainFrameCommandOpensIt) {
  UseTemporaryProgramFolder();
  {
    CMainApp app;
    ASSERT_TRUE(app.InitInstance());
    PumpPendingMessages();
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    auto state = [&] {
      CCmdUI ui(kCmdCalculator);
      ui.DoUpdate(frame, true);
      return std::make_pair(ui.enabled, ui.check);
    };
    EXPECT_EQ(state(), std::make_pair(true, 0));
    EXPECT_TRUE(frame->ExecuteCommand(kCmdCalculator));
    CCalculatorDlg* calc = TheCalculator();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->ParentWindow(), frame);
    EXPECT_EQ(state(), std::make_pair(true, 1));
    frame->ExecuteCommand(kCmdCalculator);
    EXPECT_EQ(TheCalculator(), calc);
    GetUiState().modalDepth = 1;
    EXPECT_FALSE(state().first);
    GetUiState().modalDepth = 0;
    // The Calculator goes away with the main window.
    GetPreferences().quitWarning = 0;
    GetPreferences().fileWarning = 0;
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(TheCalculator(), nullptr);
  }
  DiscardPostedMessages();
  ClearQuit();
  SetProgramFolderForTest("");
}

}  // namespace
