/*
 * Checks the small text routines: wildcard and natural comparison, tokenizing by character class,
 * in-place edits on C strings, bounded copies and searches. Most cases are tables or one-line
 * calls with the expected result beside them. Routines that change their argument are run on
 * writable copies, never on literals, and sizes passed to the copying routines count the
 * terminator.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "core/char_classes.h"
#include "core/cstring_helpers.h"

namespace kv {
namespace {

// Zero means a match. The pattern only has to cover the start of the text, so "AB" takes "ABC";
// '?' may stand for a missing last character, and nothing after '*' is checked, so "A*Z" takes
// "AXY".
TEST(WildcardMismatch, PatternRules) {
  const struct {
    const char* pattern;
    const char* text;
    int result;
  } cases[] = {
      {"AB", "ABC", 0}, {"AB?", "AB", 0}, {"A*Z", "AXY", 0}, {"a?c", "ABC", 0},
      {"ABC", "AB", 1}, {"AC", "AB", 1},  {"", "X", 0},      {"?", "", 0},
      {"*", "", 0},     {"A?", "", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMismatch(c.pattern, c.text), c.result) << c.pattern << " / " << c.text;
}

TEST(CompareNatural, NumbersInNamesCompareAsNumbers) {
  // Runs of digits compare by value, so R10 comes after R9 although '1' sorts before '9'.
  // Comparison ends at a blank, which makes "R1 extra" equal to "R1 other", and an empty name
  // sorts behind any other here.
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"R10", "R9", 1}, {"R9", "R10", -1}, {"r1", "R1", 0},  {"C2", "R1", -1},   {"10", "9", 1},
      {"R1A", "R1B", -1}, {"R1", "R1A", -1}, {"X1.R2", "X1.R10", -1}, {"R1 extra", "R1 other", 0},
      {"", "R1", 1},     {"R1", "", -1},     {"", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareNatural(c.a, c.b), c.result) << c.a << " / " << c.b;
}

std::vector<std::string> Tokens(std::string text, uint32_t mask) {
  std::vector<std::string> out;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  // The first call passes the buffer and later calls pass null to go on, so the position is kept
  // between calls and two texts cannot be tokenized in turn. Tokens are copied out before the
  // buffer goes away.
  for (char* t = TokenizeByClass(buffer.data(), mask); t; t = TokenizeByClass(nullptr, mask)) out.push_back(t);
  return out;
}

TEST(TokenizeByClass, BraceGroupsStayWhole) {
  EXPECT_EQ(Tokens("a {b c} d", 0x8000000 | 0x20000000), (std::vector<std::string>{"a", "{b c}", "d"}));
  // Braces nest: the '}' after b closes only the inner group, the blank before c stays inside, and
  // the x after the outer brace belongs to the same token.
  EXPECT_EQ(Tokens("  {a {b} c}x  y ", 0x8000000 | 0x20000000),
            (std::vector<std::string>{"{a {b} c}x", "y"}));
  // A group that is never closed runs to the end of the text.
  EXPECT_EQ(Tokens("{open ended", 0x8000000 | 0x20000000), (std::vector<std::string>{"{open ended"}));
  // Without the brace bit a brace is an ordinary character.
  EXPECT_EQ(Tokens("a {b c}", 0x8000000), (std::vector<std::string>{"a", "{b", "c}"}));
  // Mask bits combine, so the text is split at both '=' and ','.
  EXPECT_EQ(Tokens("x=1,y=2", 0x10000000 | 0x400000), (std::vector<std::string>{"x", "1", "y", "2"}));
  EXPECT_EQ(Tokens("   ", 0x8000000), (std::vector<std::string>{}));
}

// Runs an in-place routine on a copy of text and returns the result.
template <class F> std::string InPlace(const char* text, F f) {
  // Larger than the text on purpose: PadRight and AppendChar make the string longer in place. Text
  // and growth together must stay within 63 characters.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  f(buffer);
  return buffer;
}

TEST(InPlaceHelpers, TrimSqueezeReplaceRemove) {
  EXPECT_EQ(InPlace(" \t a b \r\n", [](char* s) { TrimWhiteSpace(s); }), "a b");
  EXPECT_EQ(InPlace(" a b \t", [](char* s) { TrimRightWhiteSpace(s); }), " a b");
  // Unlike TrimWhiteSpace, this one leaves a leading tab alone.
  EXPECT_EQ(InPlace("\t a ", [](char* s) { TrimBlanks(s); }), "\t a");
  EXPECT_EQ(InPlace("  a ", [](char* s) { TrimLeft(s); }), "a ");
  EXPECT_EQ(InPlace("a   b    c ", [](char* s) { SqueezeBlanks(s); }), "a b c ");
  EXPECT_EQ(InPlace("a.b.c", [](char* s) { ReplaceChar(s, '.', '_'); }), "a_b_c");
  EXPECT_EQ(InPlace("a,b,,c", [](char* s) { RemoveChar(s, ','); }), "abc");
  EXPECT_EQ(InPlace(" a\tb\nc ", [](char* s) { RemoveWhiteSpace(s); }), "abc");
  // PadRight sets an exact width, so it also cuts: six characters become three.
  EXPECT_EQ(InPlace("ABCDEF", [](char* s) { PadRight(s, 3); }), "ABC");
  EXPECT_EQ(InPlace("AB", [](char* s) { PadRight(s, 4); }), "AB  ");
  EXPECT_EQ(InPlace("R1", [](char* s) { AppendChar(s, 'X'); }), "R1X");
  EXPECT_EQ(SqueezeBlanks(EmptyString), EmptyString);
}

TEST(InPlaceHelpers, SplitAndCopy) {
  char text[] = "key=value=more";
  // Splits at the first separator only. The text is cut in place and rest points into the same
  // array; with no separator the result is null and the text stays whole.
  char* rest = SplitAt(text, '=');
  EXPECT_STREQ(text, "key");
  EXPECT_STREQ(rest, "value=more");
  char plain[] = "novalue";
  EXPECT_EQ(SplitAt(plain, '='), nullptr);
  EXPECT_STREQ(plain, "novalue");

  char dst[8];
  EXPECT_STREQ(CopyUntil(dst, "abc,def", ',', sizeof dst), "abc");
  // Eight bytes hold seven characters and the terminator, so the copy ends at g before any comma
  // is met.
  EXPECT_STREQ(CopyUntil(dst, "abcdefghijk", ',', sizeof dst), "abcdefg");
  EXPECT_STREQ(CopyWord(dst, "R1 1 2", sizeof dst), "R1");
  EXPECT_STREQ(CopyStringN(dst, "abcdefghij", 4), "abc");
  EXPECT_STREQ(UpperCopy(dst, "ab1x", sizeof dst), "AB1X");
  EXPECT_STREQ(UpperCopy(dst, nullptr, sizeof dst), "");

  const char* after = CopyWhileClass(dst, "abc12+x", kClassIdentChar, sizeof dst);
  EXPECT_STREQ(dst, "abc12");
  EXPECT_STREQ(after, "+x");
  // When the size ends the copy, the returned pointer stands at the first character not copied, so
  // a caller can carry on from "defghijkl".
  after = CopyWhileClass(dst, "abcdefghijkl", kClassIdentChar, 4);
  EXPECT_STREQ(dst, "abc");
  EXPECT_STREQ(after, "defghijkl");
  std::strcpy(dst, "keep");
  // With size 0 there is no room even for a terminator, so the destination must stay untouched.
  CopyWhileClass(dst, "abc", kClassIdentChar, 0);
  EXPECT_STREQ(dst, "keep");
  // NUL belongs to class 0x20, but the end of the text ends the run.
  after = CopyWhileClass(dst, "  ", kClassEndOfWord, sizeof dst);
  EXPECT_EQ(*after, '\0');
}

TEST(InPlaceHelpers, SearchAndClasses) {
  const char* text = "Model Nmos1";
  EXPECT_EQ(FindNoCase(text, "NMOS"), text + 6);
  EXPECT_EQ(FindNoCase(text, "pmos"), nullptr);
  // An empty search text is found at the start, as strstr does.
  EXPECT_EQ(FindNoCase(text, ""), text);
  EXPECT_EQ(FindCharNoCase(text, 'N'), text + 6);
  EXPECT_EQ(FindCharNoCase(text, 'q'), nullptr);
  EXPECT_STREQ(SkipClass(" \t x", kClassWhite), "x");
  EXPECT_TRUE(IsAllOfClass("0123", kClassDigit));
  // Empty text passes, since no character breaks the rule; callers that need a digit must check
  // for emptiness themselves.
  EXPECT_TRUE(IsAllOfClass("", kClassDigit));
  EXPECT_FALSE(IsAllOfClass("01a", kClassDigit));
  EXPECT_EQ(LengthWithoutTrailingDigits("R123"), 1);
  EXPECT_EQ(LengthWithoutTrailingDigits("123"), 0);

  char line[] = "  \t12,34";
  FieldCursor cursor{line};
  FieldCursor::SkipWhiteSpace(cursor);
  EXPECT_STREQ(cursor.pos, "12,34");
}

TEST(EqualsNoCase, LettersFoldLengthsMustMatch) {
  struct Case { const char* a; const char* b; bool equal; };
  // '[' and '{' differ by the letter-case bit but are no letters.
  const Case cases[] = {
      {"Standard.CMP", "standard.cmp", true}, {"", "", true},        {"ab", "abc", false},
      {"abc", "ab", false},                   {"a_b", "A_B", true},  {"a[b", "A{B", false},
      {nullptr, "a", false},                  {"a", nullptr, false},
  };
  // Null pointers are swapped for a word in the failure message because streaming a null char
  // pointer is undefined.
  for (const Case& c : cases)
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST(InPlaceHelpers, FormatToBufferIsBounded) {
  char small[8];
  FormatToBuffer(small, sizeof small, "%s-%d", "abcdef", 42);
  // The full result, "abcdef-42", has nine characters; seven fit beside the terminator.
  EXPECT_STREQ(small, "abcdef-");
  std::string big(3000, 'q');
  std::vector<char> out(3000);
  FormatToBuffer(out.data(), out.size(), "%s", big.c_str());
  // The output stops at 1370 characters although the buffer has room for 2999, so a larger buffer
  // does not guarantee the whole text.
  EXPECT_EQ(std::strlen(out.data()), 1370u);
}

TEST(FrameworkStrings, AppendUniqueAndReplace) {
  std::string list;
  AppendUniqueCString(list, "NOM.LIB", ';');
  AppendUniqueCString(list, "my.lib", ';');
  AppendUniqueCString(list, "NOM.LIB", ';');
  // Entries are compared whole: "NOM" is only the start of "NOM.LIB", so it is still added, while
  // the repeated "NOM.LIB" is not.
  AppendUniqueCString(list, "NOM", ';');
  EXPECT_EQ(list, "NOM.LIB;my.lib;NOM");
  ReplaceCharInCString(list, ';', ' ');
  EXPECT_EQ(list, "NOM.LIB my.lib NOM");
}

}  // namespace
}  // namespace kv
