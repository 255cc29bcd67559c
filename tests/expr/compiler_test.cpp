// Compile, print back and evaluate: precedence, complex arithmetic, SPICE
// suffixes, folding and every compile message with the text it shows.
#include <cmath>
#include <cstring>

#include "core/message_texts.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "expr_test_support.h"
#include "platform/fp_status.h"

namespace kv {
namespace {

using test::CompileAndEvaluate;
using test::MessageCatcher;
using test::Result;

// Sixteen digits are enough to give the double nearest to pi.
constexpr double kPi = 3.141592653589793;

// Each row: text, real and imaginary part of the value (worked out by hand).
struct ValueCase {
  const char* text;
  double re;
  double im;
};
// Powers group from the left, so 2**3**2 is 8**2 = 64, and bind tighter than a leading minus. M is
// milli and MEG is 1e6. Guarded functions give a number where plain arithmetic would fail: LOG and
// SQRT take the magnitude of a negative real, EXP stops at an exponent of -350, a negative base
// with a fractional power gives 0, and DIV by 0 gives 5e50 for 5. DIV cuts toward zero, so -7 DIV
// 2 is -3. TABLE interpolates between its points and holds the end values outside them. LIMIT
// accepts its bounds in either order.
const ValueCase kValues[] = {
    // Precedence and associativity.
    {"2+3*4", 14, 0},          {"10-4-3", 3, 0},         {"100/10/5", 2, 0},
    {"2**3**2", 64, 0},        {"2**-1", 0.5, 0},        {"2^3", 8, 0},
    {"-2**2", -4, 0},          {"-3**2", -9, 0},         {"2*3**2", 18, 0},
    {"1+2>2", 1, 0},           {"2+3==5", 1, 0},         {"1 OR 0 AND 0", 1, 0},
    {"3>2 AND 1<0", 0, 0},     {"2<>2", 0, 0},           {"NOT 0", 1, 0},
    {"1 XOR 1", 0, 0},         {"1 NAND 1", 0, 0},       {"0 NOR 0", 1, 0},
    {"{1+1}*2", 4, 0},         {"2*-3", -6, 0},          {"(2+3)*4", 20, 0},
    // SPICE scale suffixes.
    {"10K+1", 10001, 0},       {"2.2U*1MEG", 2.2, 0},    {"1.5N", 1.5e-9, 0},
    {"3M", 3e-3, 0},           {"1E3", 1000, 0},         {".5", 0.5, 0},
    // Guarded real arithmetic.
    {"(-8)**(1/3)", 0, 0},     {"(-8)**3", -512, 0},     {"EXP(-1000)", std::exp(-350.0), 0},
    {"LOG(-100)", 2, 0},       {"SQRT(-4)", 2, 0},       {"LOG(0)", -50, 0},
    {"5 DIV 0", 5e50, 0},      {"7 DIV 2", 3, 0},        {"-7 DIV 2", -3, 0},
    {"7 MOD 3", 1, 0},         {"6 & 3", 2, 0},          {"6 | 3", 7, 0},
    {"ATAN2(1,1)", kPi / 4, 0}, {"PWR(-2,2)", 4, 0},     {"PWRS(-2,2)", -4, 0},
    {"FACT(3.9)", 6, 0},       {"FACT(-3)", 1, 0},       {"SGN(-2)", -1, 0},
    {"DB(10)", 20, 0},         {"ABS(-3)", 3, 0},        {"MIN(2,3)", 2, 0},
    {"MAX(2,3)", 3, 0},        {"IF(0,1,2)", 2, 0},      {"LIMIT(5,3,1)", 3, 0},
    {"TABLE(2.5,1,10,2,20,3,30)", 25, 0}, {"TABLE(0,1,10,2,20)", 10, 0}, {"TABLE(9,1,10,2,20)", 20, 0},
    {"SIN(PI/2)", 1, 0},       {"COS(0)", 1, 0},         {"COSH(0)", 1, 0},
    {"E", 2.718281828459045, 0},
    // Complex arithmetic.
    {"SQRT(2*J)", 1, 1},       {"LN(-1)", 0, kPi},       {"1+2*J<3", 1, 0},
    {"(3+4*J)*(1-2*J)", 11, -2}, {"(1+J)/(1-J)", 0, 1},  {"MAG(3+4*J)", 5, 0},
    {"RE(3+4*J)", 3, 0},       {"IM(3+4*J)", 4, 0},      {"EXP(J*PI)", -1, 0},
    // Bessel functions and SERIES.
    {"J0(0)", 1, 0},           {"J1(0)", 0, 0},          {"J0(1)", 0.7651976865579666, 0},
    {"JN(2,1)", 0.11490348493190048, 0}, {"J0(J)", 1.2660658777520082, 0},
    {"SERIES(N,1,10,N)", 55, 0}, {"SERIES(K,1,4,K*K)", 30, 0},
};

TEST(Compiler, ValuesOfExpressions) {
  MessageCatcher messages;
  for (const ValueCase& c : kValues) {
    // Math errors are cleared for each row, so every expression starts from the same state.
    ClearMathErrors();
    Result r = CompileAndEvaluate(c.text);
    ASSERT_EQ(r.compile, 0) << c.text << " " << messages.Last();
    EXPECT_EQ(r.eval, 0) << c.text;
    // The tolerance is relative for values above 1 and absolute below: 5e50 may be off by 5e41,
    // but 0.5 only by 1e-9.
    EXPECT_NEAR(r.re, c.re, 1e-9 * std::max(1.0, std::fabs(c.re))) << c.text;
    EXPECT_NEAR(r.im, c.im, 1e-9) << c.text;
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST(Compiler, SpecialValues) {
  ClearMathErrors();
  // The exponent is held at 350, the mirror of the -350 above. The test compares a ratio because
  // the value is near 1e152, where an absolute tolerance would mean nothing.
  EXPECT_NEAR(CompileAndEvaluate("EXP(1000)").re / std::exp(350.0), 1, 1e-12);
  // 170! is the largest factorial a double can hold, so a larger argument gives the same value as
  // 170.
  EXPECT_EQ(CompileAndEvaluate("FACT(171)").re, CompileAndEvaluate("FACT(170)").re);
  EXPECT_LT(CompileAndEvaluate("Y0(0)").re, -20);  // y0 of 1e-15, not an error
  // The value is random, so only its range can be checked.
  double rnd = CompileAndEvaluate("RND").re;
  EXPECT_GE(rnd, 0);
  EXPECT_LE(rnd, 1);
}

// A SERIES sums 10,000,000 terms at the most, wherever they start: one
// more is refused with its count (a start of -1E12 ran for ever). Its end
// stays capped at 10,000,000 (1 .. 1E9 sums the first 10,000,000).
TEST(Compiler, SeriesTermsAreBounded) {
  ClearMathErrors();
  // From -9999998 to 1 there are 9999998 + 1 + 1 = 10,000,000 terms, exactly the limit. Each term
  // is 1, so the sum is also the count.
  Result most = CompileAndEvaluate("SERIES(N,-9999998,1,1)");
  EXPECT_EQ(most.eval, 0);
  EXPECT_EQ(most.re, 1e7);
  Result capped = CompileAndEvaluate("SERIES(N,1,1E9,1)");
  EXPECT_EQ(capped.eval, 0);
  EXPECT_EQ(capped.re, 1e7);
  Result refused = CompileAndEvaluate("SERIES(N,-9999999,1,1)");
  // The evaluation returns only the code for a pending message. GetErrorText then fetches the text
  // and replaces the code with the message's own number, which is why code is passed by address.
  EXPECT_EQ(refused.eval, kMsgPending);
  char message[300];
  int code = refused.eval;
  GetErrorText(message, sizeof message, &code);
  EXPECT_EQ(code, kMsgSeriesTooLong);
  EXPECT_STREQ(message, "A SERIES would sum 10000001 terms: at most 10,000,000 are summed.");
}

// Each row: text, tokens after folding (hidden tokens in brackets).
struct FoldCase {
  const char* text;
  const char* tokens;
};
// Arithmetic between constants, EXP and SQRT fold into one token that keeps the source form, with
// parentheses around an operator's result. SIN, ABS and comparisons stay as operations in postfix
// order, even with constant operands. TABLE gets a hidden count of its arguments, 3 for
// TABLE(X,1,2), and JN gets a further operand -10. In 2*X+3*4 only the constant product folds,
// because X is not known until evaluation.
const FoldCase kFolds[] = {
    {"2+3*4", "(2+(3*4))"},    {"EXP(2)", "EXP(2)"},      {"-5", "-5"},
    {"SQRT(-4)", "SQRT(-4)"},  {"5", "5"},                {"SIN(1)", "1 SIN"},
    {"ABS(-2)", "-2 ABS"},     {"1<2", "1 2 <"},          {"TABLE(X,1,2)", "X 1 2 [3] TABLE"},
    {"JN(2,X)", "2 X -10 JN"}, {"2*X+3*4", "2 X * (3*4) +"},
};

TEST(Compiler, ConstantFoldingAndPrintBack) {
  for (const FoldCase& c : kFolds) {
    InputNameTable inputs;
    double values[4] = {};
    inputs.names.assign(4, "");
    inputs.masks.assign(4, 0x800);
    inputs.values = values;
    CompiledExpression e;
    ExpressionCompiler compiler;
    std::string text = c.text;
    compiler.Init(text.c_str(), &e, 8, 0x800);
    compiler.SetInputNames(&inputs);
    ASSERT_EQ(compiler.Compile(), 0) << c.text;
    // Comparing the whole token list catches a missing fold as well as one that goes too far,
    // which a check of the value would not.
    EXPECT_EQ(test::TokenTexts(e), c.tokens) << c.text;
  }
}

TEST(NormalizeSigns, FoldsRunsOfSigns) {
  struct Case { const char* in; const char* out; };
  // An even number of minus signs makes a plus and an odd number a minus: a - + - b has two and
  // becomes a + b. A sign after another operator stays, as in 2*-3. Runs of blanks shrink to one,
  // and those at both ends go.
  const Case cases[] = {{"a - + - b", "a + b"}, {"--5", "+5"}, {"1 - -2", "1 +2"}, {"a+-b", "a-b"},
                        {"2*-3", "2*-3"},       {"  x  y  ", "x y"}};
  for (const Case& c : cases) {
    // NormalizeSigns edits the text in place, so each case needs a writable copy.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.in);
    NormalizeSigns(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

// Each row: text, usable mask, flags, analysis (-1 none), code, message.
struct ErrorCase {
  const char* text;
  uint32_t usable;
  uint32_t flags;
  int analysis;
  // The loops do not compare this number. Without a circuit, zero marks a row that must compile,
  // and any other value one that must fail with the text in shown.
  int message;
  const char* shown;
};
// Constants have a narrower range than a double: 1E300 and 1E-300 are refused, although a double
// could hold both. An exponent needs digits, so 1E fails while 1E+2 compiles. TABLE(1,1,2,3) has
// the input 1, the pair 1,2 and then a 3 with no Y value. A SERIES index must be a free name,
// which PI is not. T is known to the compiler but refused under both masks, because no analysis is
// there to supply it.
const ErrorCase kErrors[] = {
    {"", 8, 0x800, -1, 10410, "Missing expression in ''."},
    {"*2", 8, 0x800, -1, 10403, "Operand expected in '*2'."},
    {"--2", 8, 0x800, -1, 10403, "Operand expected in '--2'."},
    {"(1+", 8, 0x800, -1, 10403, "Operand expected in '(1+'."},
    {"(1+2", 8, 0x800, -1, 10406, "Missing ').' in '(1+2'."},
    {"1+2)", 8, 0x800, -1, 10405, "Found unexpected ')' in '1+2)'."},
    {"1 2", 8, 0x800, -1, 10407, "Operator expected '1 2'."},
    {"1E300", 8, 0x800, -1, 10404, "Illegal constant '1E300' in '1E300'."},
    {"1E-300", 8, 0x800, -1, 10404, "Illegal constant '1E-300' in '1E-300'."},
    {"1.2.3", 8, 0x800, -1, 10404, "Illegal constant '1.2.3' in '1.2.3'."},
    {"1E+2", 8, 0x800, -1, 0, ""},
    {"2*1E", 8, 0x800, -1, 10404, "Illegal constant '1E' in '2*1E'."},
    {"NOSUCH+1", 8, 0x800, -1, 10402, "Unknown identifier 'NOSUCH' in 'NOSUCH+1'."},
    {"SIN 1", 8, 0x800, -1, 10417, "Expecting '(' to follow 'SIN' in 'SIN 1'."},
    {"ABS(1,2)", 8, 0x800, -1, 10420, "Too many parameters found in function 'ABS'."},
    {"ATAN2(1)", 8, 0x800, -1, 10419, "Not enough parameters found in function 'ATAN2'."},
    {"TABLE(1,1,2,3)", 8, 0x800, -1, 10430, "Table is missing last Yn parameter."},
    {"SERIES(PI,1,2,1)", 8, 0x800, -1, 10433, "Illegal index variable 'PI' in Series"},
    {"SERIES(N,1,2,SERIES(M,1,2,M))", 8, 0x800, -1, 10434, "Can't nest Series"},
    {"EGT", 8, 0x800, -1, 807, "Function 'EGT' can only be used in an analysis."},
    {"T+1", 0x20, 0x840, -1, 10432, "Can not calculate 'T' at this time. 'T+1'."},
    {"T+1", 8, 0x800, -1, 10432, "Can not calculate 'T' at this time. 'T+1'."},
};

TEST(Compiler, MessagesWithoutACircuit) {
  for (const ErrorCase& c : kErrors) {
    MessageCatcher messages;
    Result r = CompileAndEvaluate(c.text, c.usable, c.flags);
    // 15055 tells the caller that the message is already on the screen, so exactly one must have
    // been caught. A caller that reported it again would show it twice.
    EXPECT_EQ(r.compile, c.message ? 15055 : 0) << c.text;
    if (!c.message) continue;
    ASSERT_EQ(messages.texts.size(), 1u) << c.text;
    // The texts in the table may be only part of the message, so they are searched for and not
    // compared whole.
    EXPECT_NE(messages.Last().find(c.shown), std::string::npos) << c.text << " -> " << messages.Last();
  }
}

// Errors inside an analysis, against a small circuit.
const ErrorCase kCircuitErrors[] = {
    {"V((1))", 0x21, 0x840, 0, 10418, "Expression not allowed in function 'V'."},
    {"V(NOSUCH)", 0x21, 0x840, 0, 10412, "Can't find label 'NOSUCH' in V(...)"},
    {"V(Q1)", 0x21, 0x840, 0, 10416, "Illegal expression using V(Q1)."},
    {"I(A,C)", 0x21, 0x840, 0, 10413, "Can't find device between nodes A and C."},
    {"I(A,B)", 0x21, 0x840, 0, 10414, "More than one device found between nodes A and B."},
    {"V(R1,2)", 0x21, 0x840, 0, 10408, "Illegal node name 'R1'"},
    {"FFT(V(1))", 0x21, 0x840, 0, 10425, "Can only use expression 'FFT' in analysis limit dialog box."},
    {"INOISE", 0x11, 0x7C840, 0, 10428, "Can't use expression 'INOISE' in Transient analysis."},
    {"DT", 0x12, 0x7C840, 1, 10426, "Can't use expression 'DT' in AC analysis."},
    {"DT", 0x14, 0x7C840, 2, 10427, "Can't use expression 'DT' in DC analysis."},
    {"HEX(A,B)+1", 0x11, 0x7C840, 0, 10429, "Can't Mix 'Analog' 'HEX' ."},
    {"HEX(A,B)+1", 0x21, 0x840, 0, 10436, "Can't use 'HEX' \nfor expression HEX(A,B)+1."},
    {"DER(V(1),2*V(1))", 0x21, 0x840, 0, 10437,
     "The second derivative parameter must be just one variable, not an expression."},
    {"DER(TABLE(V(1),1,2),V(1))", 0x21, 0x840, 0, 10416, "Illegal expression using DER(TABLE)."},
    {"SIN(V(1)", 0x21, 0x840, 0, 10406, "Missing ').'"},
    {"ABS(TRN_LH)", 0x21, 0x840, 0, 10422, "Can't use 'TRN_LH' in function 'ABS' on arg. no. '1'\nfor expression ABS(TRN_LH)."},
    {"PEAK(V(2),1,1)", 0x21, 0x840, 0, 10435, "Can't find waveform 'V(2)' in 'PEAK(V(2),1,1)'."},
};

// The analysis numbers follow from the rows: 0 is Transient, 1 is AC and 2 is DC. The same word DT
// is refused in AC and DC with a different message for each.
TEST(Compiler, MessagesInsideAnAnalysis) {
  for (const ErrorCase& c : kCircuitErrors) {
    test::FakeCircuit circuit;
    // The number has to be set before the compile, because the compiler checks which words the
    // running analysis allows and names that analysis in its message.
    circuit.analysis = c.analysis;
    // The scope is declared after the circuit, so it ends first and the context never points at a
    // destroyed circuit.
    test::ContextScope scope(&circuit);
    MessageCatcher messages;
    Result r = CompileAndEvaluate(c.text, c.usable, c.flags);
    EXPECT_EQ(r.compile, 15055) << c.text;
    ASSERT_EQ(messages.texts.size(), 1u) << c.text;
    EXPECT_NE(messages.Last().find(c.shown), std::string::npos) << c.text << " -> " << messages.Last();
  }
}

// Both names carry the mask 0x1. With the flags 0x69 the compiler accepts == between two such
// operands, but refuses & for the very same pair.
TEST(Compiler, TwoStateOperandsPairOnlyWithEquality) {
  InputNameTable inputs;
  inputs.names = {"A", "B"};
  inputs.masks = {0x1, 0x1};
  inputs.count = 2;
  MessageCatcher messages;
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("A == B", &e, 1, 0x69);
  c.SetInputNames(&inputs);
  EXPECT_EQ(c.Compile(), 0);
  ExpressionCompiler d;
  d.Init("A & B", &e, 1, 0x69);
  d.SetInputNames(&inputs);
  EXPECT_EQ(d.Compile(), 15055);
  EXPECT_NE(messages.Last().find("Missing or invalid expression."), std::string::npos);
}

// A plot with one curve whose Y expression is V(1).
struct PlottedCircuit : test::FakeCircuit {
  int LinkPlottedCurves(CompiledExpression& e, int code) override {
    // Stands in for the search through the plotted curves: each token whose text is V(1) takes the
    // performance function's code and the index of the curve. Tokens may have no text, and the
    // null test must come first because a std::string cannot be built from a null pointer.
    for (ExpressionToken* t = e.First(); t; t = NextItem(t))
      if (t->text.text && std::string(t->text.text) == "V(1)") {
        t->opCode = int16_t(code);
        t->value.index = 1;  // curve 0, its Y expression
      }
    return 0;
  }
  int EvaluatePerformance(int op, int curve, CompiledExpression* condition, const double* args, int n, void*,
                          double* value) override {
    // Each input gets its own decimal places in the result, so one comparison shows which
    // operation, curve, condition and argument arrived. Without a condition or arguments their
    // places stay 0.
    double c[2] = {0, 0};
    if (condition) condition->Evaluate(c, nullptr);
    *value = op * 1000 + curve * 100 + c[0] * 10 + (n ? args[0] : 0);
    return 0;
  }
};

TEST(Compiler, PerformanceFunctionsReadTheirCurve) {
  PlottedCircuit circuit;
  test::ContextScope scope(&circuit);
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("PEAK(V(1),2,3)", &e, 0x21, 0x840);
  MessageCatcher messages;
  ASSERT_EQ(c.Compile(), 0) << messages.Last();
  double v[2];
  ASSERT_EQ(e.Evaluate(v, nullptr), 0);
  // PEAK has the code 523 and reads curve 1. Its second parameter arrives as the condition, 2, and
  // its third as the first plain argument, 3, which makes 523123.
  EXPECT_DOUBLE_EQ(v[0], 523 * 1000 + 1 * 100 + 2 * 10 + 3);
  // The phase margin needs a plotted DB or PH curve against F.
  ExpressionCompiler pm;
  pm.Init("PHASE_MARGIN(V(1))", &e, 0x21, 0x840);
  // Linking the curve is not enough here. The compiler also wants the plot's X expression to be F,
  // so it refuses the same V(1) that PEAK accepted.
  EXPECT_EQ(pm.Compile(), 15055);
  EXPECT_NE(messages.Last().find("For the phase_margin function, the plotted X expression must be 'F'"),
            std::string::npos);
}

TEST(Compiler, PendingFlagPutsTheMessageInThePendingError) {
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("NOSUCH", &e, 8, 0x800);
  // With this flag a failed compile shows nothing and returns 15060 in place of 15055. The text
  // waits in the pending error, and the caller has to report it or the user never learns of the
  // failure.
  c.pending = true;
  MessageCatcher messages;
  EXPECT_EQ(c.Compile(), 15060);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(test::PendingText(), "Unknown identifier 'NOSUCH' in 'NOSUCH'.");
}

TEST(Compiler, FailuresKeepTheirSeverity) {
  // A failed evaluation or compile reaches the user as an error: caption
  // and icon come from the message's own severity.
  ClearMathErrors();
  MessageCatcher messages;
  Result fault = CompileAndEvaluate("5 MOD 0");
  ASSERT_EQ(fault.eval, 15060);
  // 15060 stands for the pending text, so each failure is reported before the next expression
  // runs.
  ReportMessage("E", 15060);
  Result folded = CompileAndEvaluate("1/0");
  ASSERT_EQ(folded.compile, 15060);
  ReportMessage("E", 15060);
  CompiledExpression e;
  ExpressionCompiler pending;
  pending.Init("NOSUCH+1", &e, 8, 0x800);
  pending.pending = true;
  ASSERT_EQ(pending.Compile(), 15060);
  ReportMessage("E", 15060);
  ExpressionCompiler shown;
  shown.Init("NOSUCH+1", &e, 8, 0x800);
  // This compile has no pending flag and shows its message itself. It is the fourth one caught,
  // without a call of ReportMessage.
  ASSERT_EQ(shown.Compile(), 15055);
  ASSERT_EQ(messages.texts.size(), 4u);
  const char* expected[] = {"Floating point 'invalid operation'.", "Floating point 'division by zero'.",
                            "Unknown identifier 'NOSUCH' in 'NOSUCH+1'.", "Unknown identifier 'NOSUCH' in 'NOSUCH+1'."};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i]);
    // Only the start is compared, since the caught text may go on after the message.
    EXPECT_EQ(messages.texts[i].substr(0, std::strlen(expected[i])), expected[i]);
    EXPECT_EQ(messages.captions[i], "KV7 Error");
    EXPECT_EQ(messages.styles[i], 16);
  }
}

TEST(Compiler, NestingLimits) {
  MessageCatcher messages;
  std::string calls19, calls20;
  for (int i = 0; i < 19; ++i) calls19 += "SIN(";
  // Nineteen function calls inside one another still compile; one more SIN around them is refused.
  calls19 += "1" + std::string(19, ')');
  EXPECT_EQ(CompileAndEvaluate(calls19.c_str()).compile, 0);
  calls20 = "SIN(" + calls19 + ")";
  EXPECT_EQ(CompileAndEvaluate(calls20.c_str()).compile, 15055);
  EXPECT_NE(messages.Last().find("Formula too complex"), std::string::npos);
  // Parentheses deeper than the postfix conversion's stack are refused.
  std::string deep = std::string(400, '(') + "1" + std::string(400, ')');
  // Plain parentheses have a limit of their own with its own message. It lies far above that of
  // the calls: 100 levels pass below, 400 do not.
  EXPECT_EQ(CompileAndEvaluate(deep.c_str()).compile, 15055);
  EXPECT_NE(messages.Last().find("Nesting to deep."), std::string::npos);
  std::string fine = std::string(100, '(') + "1" + std::string(100, ')');
  EXPECT_EQ(CompileAndEvaluate(fine.c_str()).re, 1);
}

TEST(Compiler, NestedCompilesBeyondFourSlotsAreRefused) {
  // Each DER compiles its argument in the next slot: four levels fit, a
  // fifth is refused instead of running past the slot table.
  InputNameTable inputs;
  // X is 2 in all three expressions.
  double values[4] = {2, 0, 0, 0};
  inputs.names = {"X", "", "", ""};
  inputs.masks.assign(4, 0x800);
  inputs.values = values;
  MessageCatcher messages;
  // The outer text takes one slot and each of the four DER calls another, five in all.
  Result deep = CompileAndEvaluate("DER(DER(DER(DER(X,X),X),X),X)", 8, 0x800, &inputs);
  EXPECT_EQ(deep.compile, 15055);
  EXPECT_NE(messages.Last().find("Formula too complex"), std::string::npos) << messages.Last();
  // A refused compile must give back every slot it took. Otherwise the depth would stay raised,
  // and later expressions would run out of slots too early.
  EXPECT_EQ(GetExpressionState().compileDepth, 0);
  // A DER of a DER would take the inner one as a constant: refused, not 0.
  Result twice = CompileAndEvaluate("DER(DER(X**3,X),X)", 8, 0x800, &inputs);
  EXPECT_EQ(twice.compile, 15055);
  EXPECT_NE(messages.Last().find("Illegal expression using DER("), std::string::npos) << messages.Last();
  // The slots are free again afterwards.
  EXPECT_DOUBLE_EQ(CompileAndEvaluate("DER(X**3,X)", 8, 0x800, &inputs).re, 12);
}

TEST(Compiler, FloatingPointFaultsInFoldingAndEvaluation) {
  ClearMathErrors();
  // Both operands are constant, so the division happens while folding, and the fault comes from
  // the compile and not from the evaluation.
  Result div = CompileAndEvaluate("1/0");
  EXPECT_EQ(div.compile, 15060);
  EXPECT_EQ(test::PendingText(), "Floating point 'division by zero'.");
  // 1E200 is a legal constant, but the product 1E400 is beyond a double.
  Result over = CompileAndEvaluate("1E200*1E200");
  EXPECT_EQ(over.compile, 15060);
  EXPECT_EQ(test::PendingText(), "Floating point 'overflow'.");

  InputNameTable inputs;
  double values[2] = {1e200, 0};
  inputs.names = {"X", ""};
  inputs.masks.assign(2, 0x800);
  inputs.values = values;
  // X is read only at evaluation, so the same kind of overflow now appears in eval after a clean
  // compile. A failed evaluation yields 1.0 as its value, so callers must look at the code and not
  // at the number.
  Result evalOverflow = CompileAndEvaluate("X*X", 8, 0x800, &inputs);
  EXPECT_EQ(evalOverflow.eval, 15060);
  EXPECT_EQ(evalOverflow.re, 1.0);
  EXPECT_EQ(test::PendingText(), "Floating point 'overflow'.");
  // The inputs refer to this array, so a new value here is what the next expression reads. 1e-200
  // squared is too small for a double and becomes 0.
  values[0] = 1e-200;  // underflow is never a fault
  Result under = CompileAndEvaluate("X*X", 8, 0x800, &inputs);
  EXPECT_EQ(under.eval, 0);
  EXPECT_EQ(under.re, 0);
  // MOD is not folded even between constants, so its fault appears at evaluation.
  Result mod = CompileAndEvaluate("5 MOD 0");
  EXPECT_EQ(mod.eval, 15060);
  EXPECT_EQ(mod.re, 1.0);
  EXPECT_EQ(test::PendingText(), "Floating point 'invalid operation'.");
  values[0] = 0;
  // The evaluator treats a zero divisor as 1e-50, hence 1e50. The constant 1/0 above has no such
  // guard and fails at the compile.
  EXPECT_EQ(CompileAndEvaluate("1/X", 8, 0x800, &inputs).re, 1e50);  // guarded, not a fault
}

TEST(Compiler, FaultsRaisedBeforeTheExpressionAreNotItsOwn) {
  ClearMathErrors();
  // volatile keeps the C++ compiler from working out the division in advance, so the zero-divide
  // flag is really raised at run time.
  volatile double zero = 0;
  volatile double inf = 1.0 / zero;  // the engine's arithmetic, say, before a field is read
  (void)inf;
  int code = -1;
  // The flag is already set when the constants fold. Code that only looked at the status
  // afterwards would take it for a fault of 3+4.
  EXPECT_EQ(EvaluateValue("3+4", &code), 7);  // folded at the compile
  EXPECT_EQ(code, 0);
  Result sine = CompileAndEvaluate("SIN(0)+1");  // left for the evaluator
  EXPECT_EQ(sine.compile, 0);
  EXPECT_EQ(sine.eval, 0);
  EXPECT_EQ(sine.re, 1);
  // The earlier fault still waits for the check of the code that raised it.
  EXPECT_EQ(platform::ReadFpStatus(), platform::kFpZeroDivide);
  // The flag was raised on purpose and must not reach the tests that follow.
  ClearMathErrors();
}

TEST(Compiler, ConstantsBeyondADoubleAreIllegal) {
  // Not a number to ParseNumber, and no constant to the compiler either.
  int code = -1;
  // Twenty nines with e300 come to about 1e320, and with e290 to about 1e310; a double ends near
  // 1.8e308. The message gives the constant in capitals but quotes the expression as it was typed.
  EXPECT_EQ(EvaluateValue("99999999999999999999e300", &code), 0);
  EXPECT_EQ(code, 15060);
  EXPECT_EQ(test::PendingText(), "Illegal constant '99999999999999999999E300' in '99999999999999999999e300'.");
  EXPECT_EQ(EvaluateValue("99999999999999999999e290*2", &code), 0);
  EXPECT_EQ(code, 15060);
  EXPECT_EQ(test::PendingText(),
            "Illegal constant '99999999999999999999E290' in '99999999999999999999e290*2'.");
  // The constant is refused without leaving a floating-point flag behind, which a later check
  // could take for a fault.
  EXPECT_EQ(platform::ReadFpStatus(), 0u);
}

TEST(Compiler, StackExhaustionEndsWithAnError) {
  // A TABLE of 1001 operands whose last operand is another long TABLE needs
  // more than the 1,050 entries of the evaluation stack.
  std::string inner = "TABLE(0";
  for (int i = 0; i < 100; ++i) inner += ",1";
  inner += ")";
  std::string outer = "TABLE(0";
  // The leading 0, these 998 ones, the inner TABLE and the final 2 make 1001 operands. When the
  // inner TABLE starts, 999 of them are already on the stack, and its own 101 bring it to 1100,
  // past the 1,050 entries.
  for (int i = 0; i < 998; ++i) outer += ",1";
  outer += "," + inner + ",2)";
  ClearMathErrors();
  Result r = CompileAndEvaluate(outer.c_str());
  // The compile does not count stack entries, so the shortage only shows at evaluation.
  ASSERT_EQ(r.compile, 0);
  EXPECT_EQ(r.eval, 15060);
  EXPECT_EQ(test::PendingText(), "Floating point 'stack overflow'.");
  // The machine is usable afterwards.
  EXPECT_EQ(CompileAndEvaluate("1+1").re, 2);
}

TEST(Compiler, SameNodeListComparesOperationsAndOperands) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  auto compile = [](CompiledExpression& e, const char* text) {
    // The compiler gets a writable copy that is gone when the lambda returns, so the lists below
    // are compared after their source text has been destroyed.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    ExpressionCompiler c;
    c.Init(copy.data(), &e, 1, 0x840);
    return c.Compile();
  };
  CompiledExpression a, b, c, d, e;
  ASSERT_EQ(compile(a, "V(1)*2+V(OUT)"), 0);
  ASSERT_EQ(compile(b, "V(1) * 2 + V(OUT)"), 0);  // the same tokens written apart
  ASSERT_EQ(compile(c, "V(1)*2+V(2)"), 0);        // another node
  ASSERT_EQ(compile(d, "V(1)*3+V(OUT)"), 0);      // another constant
  ASSERT_EQ(compile(e, "V(1)*2-V(OUT)"), 0);      // another operation
  EXPECT_TRUE(SameNodeList(a.tokens, b.tokens));
  EXPECT_FALSE(SameNodeList(a.tokens, c.tokens));
  EXPECT_FALSE(SameNodeList(a.tokens, d.tokens));
  EXPECT_FALSE(SameNodeList(a.tokens, e.tokens));
  CompiledExpression shorter;
  ASSERT_EQ(compile(shorter, "V(1)*2"), 0);
  // These tokens also open the longer list, so a match up to the end of the shorter one must not
  // count as equal.
  EXPECT_FALSE(SameNodeList(a.tokens, shorter.tokens));
  EXPECT_EQ(MaxLevelInList(a.tokens), 0);
}

TEST(Compiler, CircuitQuantities) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  // The voltages differ so that mixed-up nodes show: nodes 1 and 2 are 2 apart, and A and B are 5
  // - 2 = 3 apart.
  circuit.voltages[1] = 3;
  circuit.voltages[2] = 1;
  circuit.voltages[4] = 5;
  circuit.voltages[5] = 2;
  struct Case { const char* text; double value; const char* tokens; };
  // A voltage between two nodes becomes a subtraction, and a resistor's current that difference
  // over its resistance: (3 - 1) / 1000 = 0.002. I(2,1) finds the same part from its other end, so
  // a negation follows. Q1.RB compiles to 1.0 divided by the stored number, so 50 means that 0.02
  // is stored, while Q1.BF is read as it is. The hidden tokens keep that division out of the
  // printed text.
  const Case cases[] = {
      {"V(A,B)", 3, "V(A) V(B) -"},
      // A part's quantity is all visible: a derivative by its second node
      // sees it.
      {"V(R1)", 2, "V(R1) V(R1) -"},
      {"VBE(Q1)", 2, "VBE(Q1) VBE(Q1) -"},
      {"VB(Q1)", 3, "VB(Q1)"},
      {"I(R1)", 0.002, "I(R1) I(R1) - I(R1) /"},
      {"I(2,1)", -0.002, "I(2,1) I(2,1) - I(2,1) / -"},
      {"2*3+V(1)", 9, "(2*3) V(1) +"},
      {"Q1.BF*2", 200, "Q1.BF 2 *"},
      {"Q1.RB", 50, "[1.0] Q1.RB [/]"},
      {"{V(1)}*2", 6, "V(1) 2 *"},
  };
  for (const Case& c : cases) {
    CompiledExpression e;
    ExpressionCompiler compiler;
    compiler.Init(c.text, &e, 0x21, 0x840);
    ASSERT_EQ(compiler.Compile(), 0) << c.text;
    EXPECT_EQ(test::TokenTexts(e), c.tokens) << c.text;
    double v[2];
    EXPECT_EQ(e.Evaluate(v, nullptr), 0);
    EXPECT_NEAR(v[0], c.value, 1e-12) << c.text;
  }
}

TEST(Compiler, QuantityMaskOfTheOutermostLevel) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  struct Case { const char* text; uint32_t mask; };
  // A plain voltage, current or time keeps its own bit, and MAG passes on that of its argument.
  // Any other function or operator gives 0xFFFF, so even 2*V(1) no longer counts as a voltage.
  const Case cases[] = {{"V(1)", 0x1},       {"MAG(V(1))", 0x1},  {"I(R1)", 0x2},
                        {"SIN(V(1))", 0xFFFF}, {"T", 0x800}, {"2*V(1)", 0xFFFF},      {"V(1)*I(R1)", 0xFFFF}};
  for (const Case& c : cases) {
    CompiledExpression e;
    ExpressionCompiler compiler;
    compiler.Init(c.text, &e, 0x11, 0x7C840);
    ASSERT_EQ(compiler.Compile(), 0) << c.text;
    EXPECT_EQ(e.quantityMask, c.mask) << c.text;
  }
}

TEST(Compiler, HiddenDefaultArguments) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  struct Case { const char* text; const char* tokens; };
  // The compiler fills in the arguments left out and hides them from the printed text. SDT(V(1))
  // gives the very tokens of SUM(V(1),T). SUM starts from STARTVAR only when it runs over T; over
  // V(2) a hidden 0.0 takes that place. DDT(V(1)) becomes the change in V(1) over the change in T,
  // two DEL operations and a division.
  const Case cases[] = {
      {"RMS(V(1))", "V(1) [STARTVAR] [0.0] [0.0] [0.0] RMS"},
      {"SUM(V(1),T)", "V(1) T [STARTVAR] [0.0] [0.0] [0.0] [0.0] [0.0] [0.0] SUM"},
      {"SUM(V(1),V(2))", "V(1) V(2) [0.0] [0.0] [0.0] [0.0] [0.0] [0.0] [0.0] SUM"},
      {"SDT(V(1))", "V(1) T [STARTVAR] [0.0] [0.0] [0.0] [0.0] [0.0] [0.0] SUM"},
      {"DDT(V(1))", "V(1) [0.0] [0.0] DEL T [0.0] [0.0] DEL /"},
      {"DIFA(V(1),V(2))", "V(1) V(2) 0.0 DIFA"},
      {"STP(1)+V(1)", "1 STP V(1) +"},
  };
  for (const Case& c : cases) {
    CompiledExpression e;
    ExpressionCompiler compiler;
    compiler.Init(c.text, &e, 0x11, 0x7C840);
    ASSERT_EQ(compiler.Compile(), 0) << c.text;
    EXPECT_EQ(test::TokenTexts(e), c.tokens) << c.text;
  }
}

TEST(Compiler, CompileTextRefusesWaveformValues) {
  test::FakeCircuit circuit;
  test::ContextScope scope(&circuit);
  MessageCatcher messages;
  CompiledExpression e;
  // V(1) is refused although a circuit is in scope that could supply it, so CompileText suits only
  // values that do not come from a waveform.
  EXPECT_EQ(e.CompileText("V(1)+1", nullptr), 15055);
  EXPECT_NE(messages.Last().find("Can't use 'V(1)' variable in 'V(1)+1'."), std::string::npos);
  EXPECT_EQ(e.CompileText("2*PI", nullptr), 0);
  double v[2];
  EXPECT_EQ(e.Evaluate(v, nullptr), 0);
  EXPECT_NEAR(v[0], 2 * kPi, 1e-12);
  // Compiling again frees the former tokens first.
  EXPECT_EQ(e.CompileText("1+1", nullptr), 0);
  // 1+1 folds to a single token, so a count of 1 also shows that nothing of 2*PI remains in the
  // list.
  EXPECT_EQ(e.TokenCount(), 1);
}

TEST(Compiler, ExpressionFieldsOfTheNumberRoutines) {
  int code = -1;
  EXPECT_DOUBLE_EQ(EvaluateValue("2*PI", &code), 2 * kPi);
  EXPECT_EQ(code, 0);
  // The unknown name comes back as 15060, the code of a pending message, so the caller of
  // EvaluateValue decides whether to show it.
  EvaluateValue("NOSUCH", &code);
  EXPECT_EQ(code, 15060);
}

}  // namespace
}  // namespace kv
