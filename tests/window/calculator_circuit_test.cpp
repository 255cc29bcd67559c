// The Calculator beside an open circuit, with no analysis running: it
// calculates with the circuit's own .PARAM, .FUNC and .DEFINE names, and
// with the global include file's when no circuit window is active.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../devices/schematic_drawing.h"
#include "app/calculator_dialog.h"
#include "app/open_documents.h"
#include "expr/calculator.h"
#include "schematic/schematic_view.h"
#include "startup_fixture.h"
#include "ui/file_kinds.h"
#include "ui/frame_view.h"

namespace kv::test {
namespace {

class CalculatorCircuit : public StartupFixture {
 protected:
  void TearDown() override {
    CloseCalculator();
    SetNewDocumentWindowHook(kKindCircuit, nullptr);
    StartupFixture::TearDown();
  }
  // What the user does: opens the Calculator from the main menu, types the
  // expression and presses Calculate; the result field's text.
  std::string Calculate(const std::string& expression) {
    CMainFrame* frame = GetMainFrame();
    if (!TheCalculator()) frame->ExecuteCommand(kCmdCalculator);
    CCalculatorDlg* calc = TheCalculator();
    if (!calc) return "no calculator";
    calc->SetDlgItemText(kCalcExpression, expression);
    calc->ClickButton(5803);  // default format
    calc->ClickButton(kCalcCalculate);
    return calc->GetDlgItemText(kCalcResult);
  }
};

TEST_F(CalculatorCircuit, UsesTheOpenCircuitsSymbols) {
  Install("");
  InstallSchematicWindow();
  std::ofstream(fs::path(folder_) / "KRVN.INC") << ".PARAM OFFSET=100\n";
  const std::string text = (fs::path(folder_) / "deck.ckt").string();
  std::ofstream(text) << "amplifier\n.PARAM RLOAD=2k GAIN={RLOAD/10}\n.FUNC TWICE(X) {2*X}\n.DEFINE VCC 5\n"
                         "V1 a 0 {VCC}\nR1 a 0 {RLOAD}\n.end\n";
  Drawing drawing;
  drawing.TwoPin("Resistor", "R1", "{RS}", "A", "0");
  const std::string schematic = (fs::path(folder_) / "drawn.cir").string();
  std::ofstream(schematic) << drawing.File(".PARAM RS=470\n.FUNC HALF(X) {X/2}\n");
  CMainApp app;
  app.checkSingleInstance = false;
  ASSERT_TRUE(app.InitInstance());
  PumpPendingMessages();

  // No circuit window: the global include file's names only.
  EXPECT_EQ(Calculate("OFFSET+1"), "101");

  ASSERT_NE(OpenFileByKind(text, kDocSpiceText), nullptr);
  PumpPendingMessages();
  ASSERT_NE(dynamic_cast<CCTDraw*>(GetActiveDocumentView()), nullptr);
  EXPECT_EQ(Calculate("TWICE(RLOAD)+GAIN"), "4200");
  EXPECT_EQ(Calculate("VCC*OFFSET"), "500");

  ASSERT_NE(OpenFileByKind(schematic, kDocCircuit), nullptr);
  PumpPendingMessages();
  ASSERT_NE(dynamic_cast<CCirDraw*>(GetActiveDocumentView()), nullptr);
  EXPECT_EQ(Calculate("HALF(RS)"), "235");
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace
}  // namespace kv::test
