// The four state tables in full, and the two evaluators of the digital
// primitives' code arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "expr/logic_expression.h"
#include "expr_test_support.h"

namespace kv {
namespace {

// Turns a level letter into its number, which is its position in kLogicLevels; '7' is handled
// apart. Other letters must occur in that string, or strchr returns null and the subtraction has
// no meaning.
int L(char c) { return c == '7' ? 7 : int(std::strchr(kLogicLevels, c) - kLogicLevels); }

// Rows: left operand 0 R F 1 X Z ? 7; columns: right operand in that order.
const char* kAndRows[8] = {"00000XXX", "0RRRXXXX", "0RFFXXXX", "0RF1XXXX",
                           "0XXXXXXX", "XXXXXXXX", "00000000", "00000000"};
// Operand order matters in all three tables. With '?' or 7 on the left the result is 0 whatever
// the right operand is, but with '?' or 7 on the right and a level from 0 to Z on the left it is
// X.
const char* kOrRows[8] = {"0RF1XXXX", "RRF1XXXX", "FFF1XXXX", "11111XXX",
                          "XXX1XXXX", "XXXXXXXX", "00000000", "00000000"};
const char* kXorRows[8] = {"0FR1XXXX", "FXRRXXXX", "RRXFXXXX", "1RF0XXXX",
                           "XXXXXXXX", "XXXXXXXX", "00000000", "00000000"};
// Indexed by level number; used to name the levels in failure messages.
const char kLevelsWith7[] = "0RF1XZ?7";

TEST(LogicTables, NotTable) {
  // Indexed by the operand: X, Z and '?' all turn into X, and 7 turns into 0.
  const char* expected = "1FR0XXX0";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(LogicNot(i), L(expected[i])) << kLevelsWith7[i];
}

TEST(LogicTables, AndOrXorTables) {
  struct Table { const char* name; int (*fn)(int, int); const char** rows; };
  const Table tables[] = {{"AND", LogicAnd, kAndRows}, {"OR", LogicOr, kOrRows}, {"XOR", LogicXor, kXorRows}};
  // Runs through the 64 operand pairs of each operator, so a change to one cell of a table shows
  // up with both levels named.
  for (const Table& t : tables)
    for (int left = 0; left < 8; ++left)
      for (int right = 0; right < 8; ++right)
        EXPECT_EQ(t.fn(left, right), L(t.rows[left][right]))
            << t.name << " " << kLevelsWith7[left] << " " << kLevelsWith7[right];
}

// Builds a code array from code and value pairs in postfix order, with the number field left at 0.
// In these tests 132 fetches the input whose index is the value, and 130 pushes the value itself.
std::vector<ExpressionCodeItem> Items(std::initializer_list<std::pair<int, int>> list) {
  std::vector<ExpressionCodeItem> items;
  for (auto [code, value] : list) items.push_back({code, value, 0.0});
  return items;
}

TEST(LogicExpression, EvaluatesOnInputLevels) {
  struct Case { uint8_t a, b; int op; char expected; };
  // Codes 105, 106 and 107 follow the AND, XOR and OR tables. 0 AND Z is X although 0 AND X is 0,
  // and R XOR R is X, where AND and OR would both give R.
  const Case cases[] = {{0, 5, 105, 'X'}, {4, 0, 105, '0'}, {1, 1, 106, 'X'}, {3, 0, 107, '1'}};
  for (const Case& c : cases) {
    uint8_t inputs[2] = {c.a, c.b};
    auto items = Items({{132, 0}, {132, 1}, {c.op, 0}});
    EXPECT_EQ(EvaluateLogicExpression(inputs, 2, items.data(), int(items.size())), L(c.expected));
  }
  uint8_t z = 5;
  auto notZ = Items({{132, 0}, {104, 0}});
  EXPECT_EQ(EvaluateLogicExpression(&z, 1, notZ.data(), 2), L('X'));
}

TEST(LogicExpression, CompiledLogicExpression) {
  // A LOGICEXP assignment: inputs by name, '^' stays the exclusive or.
  InputNameTable inputs;
  // The position of a name is the index of its level in the array given to the evaluator: A is 0,
  // B is 1, C is 2.
  inputs.names = {"A", "B", "C"};
  inputs.masks.assign(3, 0x40);
  inputs.count = 3;
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("(A & B) ^ ~C", &e, 1, 75);
  c.SetInputNames(&inputs);
  test::MessageCatcher messages;
  ASSERT_EQ(c.Compile(), 0) << messages.Last();
  std::vector<ExpressionCodeItem> code;
  ToCodeArray(code, e, 0);
  struct Case { uint8_t a, b, c; char expected; };
  // Row by row: 1&1 is 1 and ~1 is 0, so the exclusive or gives 1. With C at 0 it is 1^1 = 0. With
  // A at 0 it is 0^0 = 0. In the last row Z&1 is X, and X stays X against 1.
  const Case cases[] = {{3, 3, 3, '1'}, {3, 3, 0, '0'}, {0, 3, 3, '0'}, {5, 3, 0, 'X'}};
  for (const Case& k : cases) {
    uint8_t levels[3] = {k.a, k.b, k.c};
    EXPECT_EQ(EvaluateLogicExpression(levels, 3, code.data(), int(code.size())), L(k.expected));
  }
}

TEST(LogicExpression, TransitionsOfThePinThatChanged) {
  // The level sits in the low three bits and the strength in the bits above, so a fully driven 1
  // is 3 | 0x1F8 = 0x1FB.
  const int kFull = 0x1F8;
  struct Case { int op; int previous; int now; int kind; int expected; };
  const Case cases[] = {
      {274, 4, 3 | kFull, 6, 1},      // X -> 1 counts as 0 -> 1
      {386, 4, 3 | kFull, 6, 1},
      {289, 4, 3 | kFull, 6, 0},
      {292, 3 | kFull, 0, 7, 1},      // tristate: no strength is Z
      {292, 3 | kFull, 0 | kFull, 7, 0},
      {289, 3 | kFull, 0 | kFull, 6, 1},
      {321, 5 | kFull, 0 | kFull, 6, 1},
  };
  for (const Case& c : cases) {
    auto items = Items({{c.op, 0}});
    LogicSection s;
    s.kind = c.kind;
    s.count = 1;
    s.items = items.data();
    // 0xEE is none of the expected results, so an evaluator that returns 0 without writing its
    // output is caught.
    uint8_t out = 0xEE;
    // The present state comes before the previous one here, the reverse of the order in the rows.
    EXPECT_EQ(EvaluateLogicExpressionEx(s, c.now, c.previous, nullptr, &out), 0);
    EXPECT_EQ(out, c.expected) << c.op;
  }
  // EvaluateLogicState is given no present or previous state, so there is no transition to find,
  // and these twelve codes must yield 0 instead of an error.
  for (int op : {274, 276, 280, 289, 292, 296, 321, 322, 328, 385, 386, 388}) {
    auto items = Items({{op, 0}});
    LogicSection s;
    s.kind = 1;
    s.count = 1;
    s.items = items.data();
    uint8_t out = 0xEE;
    EXPECT_EQ(EvaluateLogicState(s, &out), 0);
    EXPECT_EQ(out, 0) << op;
  }
}

TEST(LogicExpression, ChangedWithinAWidth) {
  LogicTiming timing[1];
  timing[0].lastChangeTime = 100;
  timing[0].lastTransition = 1;
  timing[0].presentTime = 103;
  timing[0].presentTransition = 4;
  uint8_t inputs[1] = {3};
  struct Case { int op; int width; int expected; };
  // The last change is 103 - 100 = 3 ticks old. A width of 5 covers it; a width of 3 does not, so
  // a change exactly as old as the width is outside. Code 514 accepts the recorded transition 1,
  // and 515 does not.
  const Case cases[] = {{513, 5, 1}, {513, 3, 0}, {513, 0, 0}, {514, 5, 1}, {515, 5, 0}};
  for (const Case& c : cases) {
    auto items = Items({{132, 0}, {130, c.width}, {c.op, 0}});
    LogicSection s;
    s.kind = 6;
    s.count = 3;
    s.items = items.data();
    s.inputs = inputs;
    s.inputCount = 1;
    s.timing = timing;
    uint8_t out = 0xEE;
    ASSERT_EQ(EvaluateLogicExpressionEx(s, 3, 0, nullptr, &out), 0);
    EXPECT_EQ(out, c.expected) << c.op << " " << c.width;
  }
  timing[0].presentTransition = 2;  // a fall now
  // With a width of 0, only a change at the present moment can count. The same width gave 0 above,
  // while the present transition was 4.
  auto now = Items({{132, 0}, {130, 0}, {513, 0}});
  LogicSection s;
  s.count = 3;
  s.items = now.data();
  s.inputs = inputs;
  s.inputCount = 1;
  s.timing = timing;
  uint8_t out = 0;
  EvaluateLogicExpressionEx(s, 3, 0, nullptr, &out);
  EXPECT_EQ(out, 1);
}

TEST(LogicExpression, CaseChoosesTheFirstTrueArm) {
  // Arms: condition, three delays, IFTHEN; then the default's three delays.
  auto items = Items({{130, 0}, {130, 1}, {130, 2}, {130, 3}, {141, 0},
                      {130, 0}, {130, 4}, {130, 5}, {130, 6}, {141, 0},
                      {130, 1}, {130, 7}, {130, 8}, {130, 9}, {141, 0},
                      {130, 10}, {130, 11}, {130, 12}, {124, 0}});
  LogicSection s;
  s.kind = 6;
  s.count = int(items.size());
  s.items = items.data();
  // Both earlier conditions are 0, so the third arm supplies 7, 8, 9.
  LogicDelays d;
  EXPECT_EQ(EvaluateLogicExpressionEx(s, 3, 0, &d, nullptr), 0);
  EXPECT_EQ(d.value[0], 7);
  EXPECT_EQ(d.value[2], 9);
  // An arm takes five items, so the conditions stand at 0, 5 and 10, and this clears the third
  // one.
  items[10].value = 0;  // no arm holds: the default decides
  // A fresh record, so that delays left from the first evaluation cannot pass for the default's.
  LogicDelays e;
  EXPECT_EQ(EvaluateLogicExpressionEx(s, 3, 0, &e, nullptr), 0);
  EXPECT_EQ(e.value[0], 10);
  EXPECT_EQ(e.value[2], 12);
  // Without a result record nothing is written, and nothing breaks.
  EXPECT_EQ(EvaluateLogicExpressionEx(s, 3, 0, nullptr, nullptr), 0);
}

// A failure and an empty array differ in what they write: an unknown code returns 15055 and leaves
// the output alone, whereas an empty array succeeds and sets it.
TEST(LogicExpression, UnknownOperationsAndEmptyArrays) {
  auto plus = Items({{130, 1}, {130, 2}, {102, 0}});
  LogicSection s;
  s.count = 3;
  s.items = plus.data();
  uint8_t out = 0xEE;
  EXPECT_EQ(EvaluateLogicExpressionEx(s, 3, 0, nullptr, &out), 15055);
  EXPECT_EQ(out, 0xEE);
  LogicSection empty;
  EXPECT_EQ(EvaluateLogicExpressionEx(empty, 3, 0, nullptr, &out), 0);
  EXPECT_EQ(out, 0x31);
}

TEST(LogicExpression, DeepCodeArraysStayInsideTheStacks) {
  // 3000 pushes with no operator to take anything off again. The two evaluators answer
  // differently: the plain one has no error code and yields X, the extended one returns 15055. The
  // same split holds for operators without operands.
  std::vector<ExpressionCodeItem> items(3000, ExpressionCodeItem{130, 1, 0.0});
  uint8_t in = 0;
  EXPECT_EQ(EvaluateLogicExpression(&in, 1, items.data(), int(items.size())), L('X'));
  LogicSection s;
  s.count = int(items.size());
  s.items = items.data();
  uint8_t out = 0;
  EXPECT_EQ(EvaluateLogicExpressionEx(s, 3, 0, nullptr, &out), 15055);
  // Operators without operands do not read below the stack.
  auto bare = Items({{105, 0}, {106, 0}});
  EXPECT_EQ(EvaluateLogicExpression(&in, 1, bare.data(), 2), L('X'));
  LogicSection b;
  b.count = 2;
  b.items = bare.data();
  EXPECT_EQ(EvaluateLogicExpressionEx(b, 3, 0, nullptr, &out), 15055);
}

TEST(LogicExpression, CompiledPinDelayRule) {
  // A PINDLY rule: the first arm whose condition holds gives the delays.
  InputNameTable inputs;
  inputs.names = {"A"};
  inputs.masks = {0x1};
  inputs.count = 1;
  CompiledExpression e;
  ExpressionCompiler c;
  c.Init("CASE(TRN_LH, DELAY(1,2,3), A=='1', DELAY(7,8,9), DELAY(4,5,6))", &e, 1, 128);
  c.SetInputNames(&inputs);
  test::MessageCatcher messages;
  ASSERT_EQ(c.Compile(), 0) << messages.Last();
  // DELAY leaves no token of its own, just its three operands. An arm becomes condition, three
  // delays, IFTHEN, and the last DELAY, which has no condition, ends in DEFAULT.
  EXPECT_EQ(test::TokenTexts(e), "TRN_LH 1 2 3 IFTHEN A '1' == 7 8 9 IFTHEN 4 5 6 DEFAULT");
  std::vector<ExpressionCodeItem> code;
  ToCodeArray(code, e, 128);
  // Constants of code 8 carry their value in the floating-point field, but the evaluator takes
  // delays from the integer one. Without this loop the expected delays would not come out.
  for (auto& item : code)
    if (item.code == 8) item.value = int(item.number);  // the digital set-up's conversion to ticks
  uint8_t level[1] = {0};
  LogicSection s;
  s.kind = 6;
  s.count = int(code.size());
  s.items = code.data();
  // The section points at the array, so writing level[0] in the loop below changes what the next
  // evaluation reads.
  s.inputs = level;
  s.inputCount = 1;
  struct Case { int previous, now; uint8_t a; int first; };
  // The first row goes from 0 to 1, so TRN_LH holds and the delays start at 1. The others fall
  // from 1 to 0: with A at 1 the second arm gives 7, with A at 0 the default gives 4.
  const Case cases[] = {{0x1F8 | 0, 0x1F8 | 3, 0, 1}, {0x1F8 | 3, 0x1F8 | 0, 3, 7}, {0x1F8 | 3, 0x1F8 | 0, 0, 4}};
  for (const Case& k : cases) {
    level[0] = k.a;
    LogicDelays d;
    ASSERT_EQ(EvaluateLogicExpressionEx(s, k.now, k.previous, &d, nullptr), 0);
    EXPECT_EQ(d.value[0], k.first);
    EXPECT_EQ(d.value[2], k.first + 2);
  }
}

TEST(LogicOnTheAnalogSide, StateOperatorsUseTheTables) {
  // Results carry full strength (0x1F8) over the table's level.
  test::Result x = test::CompileAndEvaluate("'1'^'1'", 1, 0x3C840);
  ASSERT_EQ(x.compile, 0);
  EXPECT_EQ(int(x.re), 0x1F8 | 0);
  // 1 AND X is X, level 4, so the whole result is 0x1F8 | 4 = 0x1FC. The evaluator delivers it as
  // a double, hence the conversion to int.
  test::Result a = test::CompileAndEvaluate("'1'&'X'", 1, 0x3C840);
  EXPECT_EQ(int(a.re), 0x1F8 | 4);
  test::Result n = test::CompileAndEvaluate("~'0'", 1, 0x3C840);
  EXPECT_EQ(int(n.re), 0x1F8 | 3);
}

}  // namespace
}  // namespace kv
