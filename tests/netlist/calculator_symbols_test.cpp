// The Calculator calculates with the symbols of the global include file
// when no analysis runs, and with the analysed circuit's during a run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/c_locale.h"
#include "core/preferences.h"
#include "core/history_list.h"
#include "expr/calculator.h"
#include "expr/expression_context.h"
#include "netlist/calculator_symbols.h"
#include "netlist/netlist_messages.h"
#include "platform/program_folder.h"

namespace kv {
namespace {

// Computes expressions through the Calculator with ExpandCalculatorSymbols as the symbol expander,
// in a temporary program folder that starts without an include file. Tests write KRVN.INC there
// before calculating, and one also installs an expression context that plays a running analysis.
// Calculate leaves its answer or error text in result, which the next call overwrites.
class CalculatorSymbols : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::UseTemporaryProgramFolder();
    NetlistMessages().Reset();
    CalculatorHistory().Clear();
    GetPreferences().calculatorFormat = NumFormat::FromText("6G");
  }
  // Passing a variable selects mode 1, the derivative, and the name the Calculator settles on is
  // copied back through the same pointer.
  int Calculate(const char* text, std::string* variable = nullptr) {
    char var[100] = {};
    if (variable) std::snprintf(var, sizeof var, "%s", variable->c_str());
    result[0] = '\0';
    int code = CalculatorCompute(variable ? 1 : 0, text, var, sizeof var, result, sizeof result,
                                 ExpandCalculatorSymbols);
    if (variable) *variable = var;
    return code;
  }
  std::string folder_;
  char result[400] = {};
};

TEST_F(CalculatorSymbols, WithoutAnAnalysisTheGlobalIncludeFileIsRead) {
  std::ofstream(folder_ + "/KRVN.INC") << "* global definitions\n.DEFINE VCC 5\n.PARAM GAIN=3\n"
                                          ".FUNC TWICE(X) {2*X}\n";
  struct Case { const char* text; double value; };
  const Case cases[] = {{"VCC*2", 10}, {"{VCC*GAIN}", 15}, {"TWICE(VCC)+1", 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Calculate(c.text), 0) << result;
    EXPECT_EQ(ParseDouble(result), c.value) << result;
  }
  std::string variable;
  ASSERT_EQ(Calculate("VCC*A**2", &variable), 0);
  EXPECT_EQ(variable, "A");
  EXPECT_STREQ(result, "5*(2*A^1)");  // d/dA with VCC expanded to 5
}

TEST_F(CalculatorSymbols, WithoutTheIncludeFileNamesStayUnknown) {
  ASSERT_NE(Calculate("VCC*2"), 0);
  EXPECT_EQ(Calculate("2*3"), 0);
  EXPECT_EQ(ParseDouble(result), 6);
}

// An analysis in progress: its expression context expands the analysed
// circuit's symbols.
struct RunningAnalysis : ExpressionContext {
  int AnalysisIndex() override { return 0; }
  bool ExpandSymbols(const char* text, std::string& out) override {
    out = std::string(text) == "RLOAD/2" ? "1K/2" : text;
    return true;
  }
};

TEST_F(CalculatorSymbols, DuringAnAnalysisTheCircuitsSymbolsAreRead) {
  // The two sources disagree on purpose: the include file would give 50/2 = 25, the running
  // circuit gives 1K/2 = 500.
  std::ofstream(folder_ + "/KRVN.INC") << ".DEFINE RLOAD 50\n";
  RunningAnalysis run;
  SetExpressionContext(&run);
  int code = Calculate("RLOAD/2");
  // Cleared before the assertion, because a failing ASSERT returns at once and would leave the
  // global context pointing at the destroyed local run.
  SetExpressionContext(nullptr);
  ASSERT_EQ(code, 0) << result;
  EXPECT_EQ(ParseDouble(result), 500);
}

}  // namespace
}  // namespace kv
