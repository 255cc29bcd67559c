// The Calculator's computing core: results as text and the history of the
// last ten expressions.
#include <cstdlib>
#include <string>

#include "core/c_locale.h"
#include "core/preferences.h"
#include "core/history_list.h"
#include "expr/calculator.h"
#include "expr_test_support.h"

namespace kv {
namespace {

// Both the history and the number format live in global objects that outlast a test, so each test
// starts from an empty history of ten places and the format 16e. A test then runs one expression
// at a time through Compute, reads its text from result and looks the entry up in the history,
// where Text(1) is the newest. A message the compiler shows ends up in messages.
struct CalculatorFixture : ::testing::Test {
  void SetUp() override {
    CalculatorHistory().Clear();
    CalculatorHistory().SetSize(10);
    GetPreferences().calculatorFormat = NumFormat::FromText("16e");
  }
  // The name in variable goes in and comes back as the one the Calculator settled on; a null
  // pointer means an empty name and no answer. Clearing result first means that an empty text
  // afterwards was not left over from an earlier call.
  int Compute(int mode, const char* text, std::string* variable = nullptr) {
    char var[100] = {};
    if (variable) std::snprintf(var, sizeof var, "%s", variable->c_str());
    result[0] = '\0';
    int code = CalculatorCompute(mode, text, var, sizeof var, result, sizeof result);
    if (variable) *variable = var;
    return code;
  }
  char result[400];
  test::MessageCatcher messages;
};

TEST_F(CalculatorFixture, EvaluatesAndRemembers) {
  ASSERT_EQ(Compute(0, "2+3"), 0);
  EXPECT_DOUBLE_EQ(kv::ParseDouble(result, nullptr), 5);
  EXPECT_STREQ(CalculatorHistory().Text(1), "2+3");
  EXPECT_STREQ(CalculatorHistory().SecondText(1), "");
}

TEST_F(CalculatorFixture, ComplexResultsReadRealPlusImaginaryTimesJ) {
  // (1+j)^2 is 2*j, so the root has real and imaginary part 1.
  ASSERT_EQ(Compute(0, "SQRT(2*J)"), 0);
  std::string text = result;
  ASSERT_EQ(text.substr(text.size() - 2), "*j");
  char* end = nullptr;
  double re = kv::ParseDouble(result, &end);
  // ParseDouble leaves end on the first character it did not use, here the sign between the two
  // parts.
  ASSERT_EQ(*end, '+');
  double im = kv::ParseDouble(end + 1, nullptr);
  EXPECT_NEAR(re, 1, 1e-12);
  EXPECT_NEAR(im, 1, 1e-12);
  ASSERT_EQ(Compute(0, "3-4*J"), 0);
  re = kv::ParseDouble(result, &end);
  EXPECT_EQ(*end, '-');  // the imaginary part brings its own sign
  EXPECT_DOUBLE_EQ(kv::ParseDouble(end, nullptr), -4);
  // A real negative argument is not promoted to complex: the root is taken of its magnitude, 2 and
  // not 2*j.
  ASSERT_EQ(Compute(0, "SQRT(-4)"), 0);
  EXPECT_DOUBLE_EQ(kv::ParseDouble(result, nullptr), 2);
}

TEST_F(CalculatorFixture, DifferentiateChoosesTheVariable) {
  std::string variable;
  // Mode 1 differentiates. With no name given it picks X, hands it back and stores it as the
  // second text of the history entry.
  ASSERT_EQ(Compute(1, "X**2+Y", &variable), 0);
  EXPECT_EQ(variable, "X");
  EXPECT_STREQ(result, "2*X^1");
  EXPECT_STREQ(CalculatorHistory().SecondText(1), "X");
  // Blanks around a given name are ignored, and by Y only the term Y counts, so the derivative is
  // 1.
  std::string given = "  Y ";
  ASSERT_EQ(Compute(1, "X**2+Y", &given), 0);
  EXPECT_STREQ(result, "1");
}

TEST_F(CalculatorFixture, FailuresLeaveTheHistoryAlone) {
  ASSERT_EQ(Compute(0, "1+1"), 0);
  // 15055 means the message has been shown already; 15060 below brings its text back in result.
  EXPECT_EQ(Compute(0, "NOSUCH*2"), 15055);
  EXPECT_STREQ(result, "");  // the compiler has shown its message
  EXPECT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(Compute(0, "5 MOD 0"), 15060);
  EXPECT_STREQ(result, "Floating point 'invalid operation'.");
  EXPECT_STREQ(CalculatorHistory().Text(1), "1+1");
  EXPECT_STREQ(CalculatorHistory().Text(2), "");
  EXPECT_EQ(Compute(0, ""), 0);  // nothing to do
}

TEST_F(CalculatorFixture, KeepsTheTenNewest) {
  // Eleven entries go into ten places, so 1 drops out and 2 becomes the oldest.
  for (int i = 1; i <= 11; ++i) ASSERT_EQ(Compute(0, std::to_string(i).c_str()), 0);
  EXPECT_STREQ(CalculatorHistory().Text(1), "11");
  EXPECT_STREQ(CalculatorHistory().Text(10), "2");
  ASSERT_EQ(Compute(0, "5"), 0);  // an equal text moves to the top
  EXPECT_STREQ(CalculatorHistory().Text(1), "5");
  EXPECT_STREQ(CalculatorHistory().Text(10), "2");
}

// A transient run of a circuit with three digital nodes D1-D3 (states at
// full strength): the Calculator admits the radix domains.
struct DigitalCircuit : ExpressionContext {
  uint16_t states[4] = {0, 3 | 0x1F8, 0 | 0x1F8, 3 | 0x1F8};  // D1 = 1, D2 = 0, D3 = 1
  int AnalysisIndex() override { return 0; }
  bool HasNodeVoltages() override { return true; }
  bool HasDigitalStates() override { return true; }
  int FindNodeNumber(const char* name, int, bool) override {
    // D2 gives 2; D4 and D12 give -1.
    return (name[0] == 'D' && name[1] >= '1' && name[1] <= '3' && !name[2]) ? name[1] - '0' : -1;
  }
  int NodeCount(bool) override { return 3; }
  const uint16_t* DigitalStateAddress(int node) override { return node >= 0 && node < 4 ? &states[node] : nullptr; }
};

TEST_F(CalculatorFixture, RadixResultsHaveTheWidthOfTheirBus) {
  DigitalCircuit circuit;
  test::ContextScope scope(&circuit);
  struct Case { const char* text; const char* shown; };
  // The first operand is the highest bit: D1,D2,D3,D1,D2 reads 10110, which is 22 or hex 16.
  const Case cases[] = {
      {"BIN(D1,D2)", "10"},
      {"BIN(D2,D1,D2)", "010"},
      {"HEX(D1,D2,D3,D1,D2)", "16"},
      {"OCT(D2,D3)", "1"},
      {"DEC(D1,D1,D1)", "7"},
      // Without a radix a digital value shows as its state character.
      {"D(D1)", "1"},
      {"D(D2)", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Compute(0, c.text), 0) << messages.Last();
    EXPECT_STREQ(result, c.shown);
  }
}

TEST_F(CalculatorFixture, DigitsAreHeldToSixteen) {
  // Compute writes the reduced digit count back into the preferences.
  GetPreferences().calculatorFormat = NumFormat::FromText("25e");
  ASSERT_EQ(Compute(0, "1/3"), 0);
  EXPECT_EQ(GetPreferences().calculatorFormat.digits, 16);
  EXPECT_STREQ(result, "3.3333333333333331E-001");
}

}  // namespace
}  // namespace kv
