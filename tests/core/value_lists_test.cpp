/*
 * Checks helpers that turn text into numbers and values into text, and two that reach the outside
 * through replaceable hooks. The list parsers differ in what they do with an empty item and in
 * where the results go: a shared array or a new one the caller frees. The clock text, autoscroll
 * and key tests install their own functions in global hooks and put the old ones back at the end,
 * since later tests use the same hooks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value_lists.h"
#include "platform/key_poll.h"

namespace kv {
namespace {

TEST(ValueLists, Pairs) {
  struct Case { const char* text; double a; double b; };
  const Case cases[] = {{"1K,2MEG", 1e3, 2e6}, {"5", 5, 0}, {"5,", 5, 0}, {" 2.5u , 3", 2.5e-6, 3}};
  for (const Case& c : cases) {
    // Starting at -1 shows that a missing second number is really written as 0 and not just left
    // alone.
    double a = -1, b = -1;
    EXPECT_EQ(ParseValuePair(c.text, &a, &b), 0) << c.text;
    EXPECT_DOUBLE_EQ(a, c.a) << c.text;
    EXPECT_DOUBLE_EQ(b, c.b) << c.text;
  }
}

TEST(ValueLists, StrictAndLenientShared) {
  EXPECT_EQ(ParseValueListStrict("1,,3", 3), kMsgMissingParameter);
  EXPECT_EQ(ParseValueListStrict("1,2", 3), kMsgMissingParameter);
  ASSERT_EQ(ParseValueListLenient("1,,3", 3), 0);
  // Lenient parsing keeps positions: the empty item becomes 0 and 3 stays third. The fourth value,
  // beyond the three asked for, must read as 0.
  EXPECT_EQ(std::vector<double>(SharedValues(), SharedValues() + 4), (std::vector<double>{1, 0, 3, 0}));
  ASSERT_EQ(ParseValueListStrict("1,2,3", 3), 0);
  EXPECT_EQ(SharedValues()[2], 3);
}

TEST(ValueLists, NewArraySkipsEmptyItems) {
  int count = -1, code = -1;
  double* v = ParseValueList("1,,3", &count, &code);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(code, 0);
  // Empty items are dropped here, not zeroed, so 3 moves up to index 1 and the count is 2.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 3);
  delete[] v;
}

TEST(ValueLists, TopLevelComma) {
  // A writable array, because the text is cut in place at the comma; the comma inside the
  // parentheses does not count.
  char text[] = "MAX(1,2),3";
  char* rest = SkipToTopLevelComma(text);
  EXPECT_STREQ(text, "MAX(1,2)");
  EXPECT_STREQ(rest, "3");
  char none[] = "f(a,b)";
  EXPECT_STREQ(SkipToTopLevelComma(none), "");
  EXPECT_STREQ(none, "f(a,b)");
}

TEST(DigitalText, RadixForms) {
  struct Case { int flags; uint64_t value; int bits; const char* text; };
  const Case cases[] = {
      {kRadixBin, 5, 8, "00000101"}, {kRadixOct, 5, 8, "005"},  {kRadixDec, 5, 8, "5"},
      {kRadixHex, 5, 8, "05"},       {kRadixHex, 255, 12, "0ff"}, {kRadixBin | kRadixHex, 10, 8, "0a"},
      // Without a radix the value is a digital state: its level shows only
      // when it has drive strength (0x1F8), otherwise it is 'Z'.
      {0, 3 | 0x1F8, 1, "1"},        {0, 4 | 0x1F8, 1, "X"},  {0, 2 | 0x008, 1, "F"},
      {0, 3, 1, "Z"},                {0, 0, 1, "Z"},          {0, 7 | 0x1F8, 1, "?"},
  };
  // Binary, octal and hex are padded to the bit count, 8 bits giving 8, 3 and 2 digits; decimal is
  // not. Hex wins over binary when both are set. For a state, one strength bit is enough: 2 with
  // 0x008 shows 'F'.
  for (const Case& c : cases) {
    char out[72];
    EXPECT_STREQ(FormatDigitalValue(c.flags, out, c.value, c.bits), c.text) << c.flags << " " << c.value;
  }
  EXPECT_EQ(StateCharIndex('x'), 4);
  EXPECT_EQ(StateCharIndex('2'), -1);
  // Not a strict inverse of the formatting: level 7 prints '?', but '?' looks up as 6.
  EXPECT_EQ(StateCharIndex('?'), 6);
  EXPECT_EQ(AnalysisMask(18406), 0x10000);
  EXPECT_EQ(AnalysisMask(2), 4);
}

int OptionsBoth() { return kOptionShowDate | kOptionShowTime; }
int OptionsNone() { return 0; }
int OptionsTime() { return kOptionShowTime; }

TEST(DateTimeText, LabelsAndSeparators) {
  HelperHooks saved = GetHelperHooks();
  char buf[100];
  GetHelperHooks().optionsWord = &OptionsBoth;
  std::string both = FormatDateTime(buf, 1, sizeof buf);
  // Searching backwards from position 0 can match only at the start. The rest depends on the clock
  // and is not compared.
  ASSERT_EQ(both.rfind("Date ", 0), 0u) << both;
  EXPECT_NE(both.find(" Time "), std::string::npos) << both;
  GetHelperHooks().optionsWord = &OptionsTime;
  std::string time = FormatDateTime(buf, 0, sizeof buf);
  EXPECT_EQ(time.find("Time"), std::string::npos);
  EXPECT_FALSE(time.empty());
  GetHelperHooks().optionsWord = &OptionsNone;
  EXPECT_STREQ(FormatDateTime(buf, 1, sizeof buf), "");
  GetHelperHooks() = saved;
}

// Autoscroll: a fake view with a 100 x 100 pane.
struct FakeView {
  int x = 0, y = 0;
  std::vector<std::pair<int, int>> moves;
};
void Cursor(void* v, int* x, int* y) {
  *x = static_cast<FakeView*>(v)->x;
  *y = static_cast<FakeView*>(v)->y;
}
bool Pane(void*, int r[4]) {
  r[0] = 0, r[1] = 0, r[2] = 100, r[3] = 100;
  return true;
}
void Move(void* v, int x, int y) { static_cast<FakeView*>(v)->moves.push_back({x, y}); }

TEST(Autoscroll, MovesOnlyOutsideThePaneInterior) {
  HelperHooks saved = GetHelperHooks();
  GetHelperHooks().cursorPosition = &Cursor;
  GetHelperHooks().activePaneRect = &Pane;
  GetHelperHooks().dragMouseMove = &Move;
  FakeView view;
  StartAutoscrollTimer(&view);
  EXPECT_EQ(GetAutoscrollState().view, &view);
  struct Case { int x, y; bool moves; };
  // With a pane from 0 to 100, positions 1 to 98 are inside, while 0 and 99 already scroll. One
  // coordinate outside is enough.
  for (const Case& c : {Case{50, 50, false}, {1, 1, false}, {0, 50, true}, {98, 98, false}, {99, 50, true}, {-5, 120, true}}) {
    view.moves.clear();
    view.x = c.x;
    view.y = c.y;
    AutoscrollTimerProc(&view);
    EXPECT_EQ(!view.moves.empty(), c.moves) << c.x << "," << c.y;
  }
  // Must come before the view goes out of scope, since the shared state holds its address until
  // then.
  StopAutoscrollTimer(&view);
  EXPECT_EQ(GetAutoscrollState().view, nullptr);
  GetHelperHooks() = saved;
}

int EscPoll() { return platform::kKeyEscape; }

TEST(KeyPress, ComesFromTheInstalledPoll) {
  EXPECT_EQ(PeekKeyPress(), 0);
  auto old = platform::SetKeyPollHook(&EscPoll);
  EXPECT_EQ(PeekKeyPress(), 27);
  platform::SetKeyPollHook(old);
}

}  // namespace
}  // namespace kv
