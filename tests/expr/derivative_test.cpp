// Symbolic derivatives: the texts the Calculator shows, and every rule
// checked against a central finite difference of the function itself.
#include <cmath>
#include <string>

#include "expr/derivative.h"
#include "expr_test_support.h"

namespace kv {
namespace {

// The variable string works both ways: its text is copied in as the requested name, and afterwards
// it holds whatever name DifferentiateText left in the buffer. An empty string or nullptr sends an
// empty name, which leaves the choice to DifferentiateText. Failures come back through the same
// output buffer as derivatives, so a caller has to tell a message from a formula by its text.
std::string Derive(const char* text, std::string* variable = nullptr) {
  char var[100] = {};
  if (variable) std::snprintf(var, sizeof var, "%s", variable->c_str());
  char out[400] = {};
  DifferentiateText(text, var, sizeof var, out, sizeof out);
  if (variable) *variable = var;
  return out;
}

TEST(Derivative, TextsOfTheCalculator) {
  struct Case { const char* text; const char* variable; const char* derivative; };
  // The third column holds either a derivative or the message that replaces it, since both arrive
  // in the same buffer. The row A+B with "b" shows that the variable is matched without regard to
  // case.
  const Case cases[] = {
      {"A**3", "A", "3*A^2"},
      {"SIN(A)", "A", "COS(A)"},
      {"COS(A)", "A", "-(SIN(A))"},
      {"A*B", "A", "B"},
      {"A/A", "A", "0"},
      {"ABS(A)", "A", "(A>=0)-(A<0)"},
      {"FACT(A)", "A", "0"},
      {"SGN(A)", "A", "0"},
      {"5", "A", "0"},
      {"A+B", "b", "1"},
      {"TABLE(A,1,2)", "A", "Can't find the derivative of TABLE."},
      {"SERIES(N,1,3,N*A)", "A", "Can't find the derivative of SERIES."},
      {"J0(A)", "A", "Can't find the derivative of J0."},
      {"A", "2*A", "'2*A' is not a valid differentition variable."},
  };
  for (const Case& c : cases) {
    // A fresh copy per row, because Derive overwrites the string it is given.
    std::string variable = c.variable;
    EXPECT_EQ(Derive(c.text, &variable), c.derivative) << c.text;
  }
}

// The string must be empty before each call. Without the clear, the name chosen last time would be
// taken as a request, and X**2+Y would be differentiated with respect to A.
TEST(Derivative, ChoosesTheFirstVariable) {
  std::string variable;
  EXPECT_EQ(Derive("A*B", &variable), "B");
  EXPECT_EQ(variable, "A");
  variable.clear();
  EXPECT_EQ(Derive("X**2+Y", &variable), "2*X^1");
  EXPECT_EQ(variable, "X");
  variable.clear();
  EXPECT_EQ(Derive("2+3", &variable), "Can't find a valid differentition variable.");
}

// Value of a text with A bound to a.
double ValueAt(const std::string& text, double a) {
  InputNameTable inputs;
  // The expression reads its inputs through this array by slot, so A, the first name, takes the
  // value in slot 0.
  double values[4] = {a, 0, 0, 0};
  inputs.names = {"A", "", "", ""};
  inputs.masks.assign(4, 0x800);
  inputs.values = values;
  ClearMathErrors();
  test::Result r = test::CompileAndEvaluate(text.c_str(), 8, 0x800, &inputs);
  EXPECT_EQ(r.compile, 0) << text;
  EXPECT_EQ(r.eval, 0) << text;
  return r.re;
}

TEST(Derivative, RulesAgreeWithFiniteDifferences) {
  // Each row: function of A, point inside its domain.
  struct Case { const char* f; double a; };
  // The points keep clear of corners and jumps, where a central difference has no meaning.
  // LIMIT(A*A,0,1) is taken on both sides of its bound: at 0.5 the square 0.25 passes through with
  // slope 1, at 1.5 the square 2.25 is held at 1 with slope 0.
  const Case cases[] = {
      {"A**3", 1.3},        {"A**A", 1.7},        {"2**A", 0.6},       {"POW(A,2.5)", 1.2},
      {"PWR(A,3)", 1.1},    {"PWRS(A,3)", 0.9},   {"SIN(A)", 0.4},     {"COS(A)", 0.4},
      {"TAN(A)", 0.4},      {"COT(A)", 0.4},      {"SEC(A)", 0.4},     {"CSC(A)", 0.4},
      {"ASIN(A)", 0.3},     {"ACOS(A)", 0.3},     {"ATAN(A)", 0.3},    {"ACOT(A)", 0.3},
      {"ASEC(A)", 1.5},     {"ACSC(A)", 1.5},     {"SINH(A)", 0.5},    {"COSH(A)", 0.5},
      // Outside the real domain: the real part's slope.
      {"ASIN(A)", 1.5},     {"ACOS(A)", -1.5},    {"ASEC(A)", 0.5},    {"ACSC(A)", -0.5},
      {"ACOSH(A)", 0.5},    {"ASECH(A)", 1.5},
      {"TANH(A)", 0.5},     {"COTH(A)", 0.5},     {"SECH(A)", 0.5},    {"CSCH(A)", 0.5},
      {"ASINH(A)", 0.5},    {"ACOSH(A)", 1.5},    {"ATANH(A)", 0.5},   {"ACOTH(A)", 1.5},
      {"ASECH(A)", 0.5},    {"ACSCH(A)", 0.5},    {"LN(A)", 2.0},      {"LOG(A)", 2.0},
      {"EXP(A)", 0.7},      {"SQRT(A)", 2.0},     {"SQRT(A)", -2.0},   {"ABS(A)", -0.8},    {"ABS(A)", 0.8},
      {"DB(A)", 3.0},       {"MAG(A)", -2.0},     {"RE(A)", 2.0},      {"IM(A*J)", 2.0},
      {"A/(1+A)", 0.5},     {"EXP(SIN(A))*A", 0.3}, {"MIN(A,2-A)", 0.5}, {"MAX(A,2-A)", 0.5},
      {"IF(A-1,A*A,3*A)", 1.5}, {"IF(A-1,A*A,3*A)", 0.5}, {"LIMIT(A*A,0,1)", 0.5}, {"LIMIT(A*A,0,1)", 1.5},
      {"ATAN2(A,2)", 0.5},  {"A MOD 1", 2.3},     {"-A**2", 1.5},      {"A-3*A", 1.0},
  };
  // The truncation error of a central difference goes with h squared, about 1e-10, and the
  // rounding error with 1e-16 / h, about 1e-11. Both stay well below the tolerance; a much smaller
  // h would let rounding take over.
  const double h = 1e-5;
  for (const Case& c : cases) {
    std::string variable = "A";
    std::string derivative = Derive(c.f, &variable);
    // A message must not reach ValueAt, which would try to compile it as an expression.
    ASSERT_EQ(derivative.find("Can't"), std::string::npos) << c.f;
    double symbolic = ValueAt(derivative, c.a);
    double numeric = (ValueAt(c.f, c.a + h) - ValueAt(c.f, c.a - h)) / (2 * h);
    // The tolerance is absolute for slopes up to 1 and relative above: a slope of 40 may be off by
    // 4e-4.
    EXPECT_NEAR(symbolic, numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
        << c.f << " -> " << derivative << " at " << c.a;
  }
}

TEST(Derivative, DerInsideAnExpression) {
  InputNameTable inputs;
  double values[4] = {3, 0, 0, 0};
  inputs.names = {"X", "", "", ""};
  inputs.masks.assign(4, 0x800);
  inputs.values = values;
  test::Result r = test::CompileAndEvaluate("DER(X**2,X)+1", 8, 0x800, &inputs);
  ASSERT_EQ(r.compile, 0);
  EXPECT_DOUBLE_EQ(r.re, 7);  // 2*3 + 1
  test::Result s = test::CompileAndEvaluate("DER(SIN(X)*X,X)", 8, 0x800, &inputs);
  EXPECT_NEAR(s.re, std::cos(3.0) * 3 + std::sin(3.0), 1e-12);
}

TEST(Derivative, TokensOfAPolynomial) {
  // d/dX of X**3 as tokens: 3 X 2 ^ * (the ^ written as the user would).
  InputNameTable inputs;
  double values[2] = {0, 0};
  inputs.names = {"X", ""};
  inputs.masks.assign(2, 0x800);
  inputs.values = values;
  CompiledExpression f, d;
  ExpressionCompiler c;
  c.Init("X**3", &f, 8, 0x800);
  c.SetInputNames(&inputs);
  ASSERT_EQ(c.Compile(), 0);
  // The variable is identified by the address of its value, not by its name, so this must be the
  // same array the compiler was given.
  ASSERT_EQ(DifferentiateTokens(f, d, &values[0], 1), 0);
  EXPECT_EQ(test::TokenTexts(d), "3 X 2 ^ *");
  double v[2];
  // The value changes after the differentiation and without a new compile: d reads it through the
  // pointer, giving 3*2^2 = 12.
  values[0] = 2;
  ASSERT_EQ(d.Evaluate(v, nullptr), 0);
  EXPECT_DOUBLE_EQ(v[0], 12);
}

}  // namespace
}  // namespace kv
