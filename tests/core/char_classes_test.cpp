/*
 * Checks a character classifier that answers from a bit table, and the upper and lower case tables
 * beside it. The first test calls InitCharClasses and runs the rows below through IsCharClass, one
 * class bit per row. The other tests read the tables by index or through UpperChar and LowerChar,
 * which lets them reach codes above 127 that the rows leave out.
 */
#include "core/char_classes.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Each row: character, class mask, whether the character is a member.
struct ClassCase {
  // An int, so that a failure prints the code number; a char would be streamed as a glyph.
  int c;
  uint32_t mask;
  bool member;
};

// Near misses pin the ends of a class: 0x100000 takes 'f' but not 'g', and 0x80000000 takes '7'
// but not '8'.
constexpr ClassCase kRows[] = {
    {'a', 0x1, true},        {'$', 0x1, true},        {'.', 0x1, false},       {'.', 0x8, true},
    {'$', 0x2, false},       {'_', 0x2, true},        {'_', 0x4, true},        {'7', 0x4, false},
    {'E', 0x10, true},       {'e', 0x10, true},       {'x', 0x10, false},      {0, 0x20, true},
    {'(', 0x20, true},       {')', 0x20, false},      {'.', 0x40, true},       {'e', 0x40, false},
    {'|', 0x80, true},       {'"', 0x80, true},       {'z', 0x100, true},      {'_', 0x100, false},
    {'.', 0x400, true},      {'5', 0x800, true},      {'a', 0x800, false},     {'~', 0x1000, true},
    {'%', 0x1000, false},    {'!', 0x2000, true},     {'R', 0x4000, true},     {'r', 0x4000, false},
    {'Z', 0x4000, false},    {')', 0x8000, true},     {'[', 0x10000, true},    {' ', 0x10000, false},
    {' ', 0x20000, true},    {'%', 0x20000, true},    {'\v', 0x40000, true},   {' ', 0x40000, true},
    {'f', 0x100000, true},   {'g', 0x100000, false},  {'(', 0x200000, true},   {'=', 0x400000, true},
    {'q', 0x800000, true},   {'Q', 0x800000, false},  {'Q', 0x1000000, true},  {' ', 0x2000000, true},
    {'~', 0x2000000, true},  {127, 0x2000000, false}, {'\'', 0x4000000, true}, {'.', 0x4000000, false},
    {' ', 0x8000000, true},  {',', 0x10000000, true}, {'{', 0x20000000, true}, {'}', 0x40000000, true},
    {'7', 0x80000000, true}, {'8', 0x80000000, false},
};

TEST(CharClasses, TableRows) {
  InitCharClasses();
  for (const ClassCase& r : kRows)
    EXPECT_EQ(IsCharClass(static_cast<char>(r.c), r.mask), r.member)
        << "char " << r.c << " mask 0x" << std::hex << r.mask;
}

TEST(CharClasses, NulEndsEveryScanOfItsClasses) {
  // The comparison is exact, 0x40B0020, so a sixth bit on the terminator fails too. A scan that
  // stops at a member of one of these classes needs no separate test for the end of the text.
  EXPECT_EQ(CharClassTable[0], 0x20u | 0x10000u | 0x20000u | 0x80000u | 0x4000000u);
}

TEST(CharClasses, NoBitsAboveAsciiAndNoneForTheEmptyClass) {
  for (int c = 128; c < 256; ++c) EXPECT_EQ(CharClassTable[c], 0u) << c;
  for (int c = 0; c < 256; ++c) EXPECT_FALSE(CharClassTable[c] & 0x200u) << c;
}

TEST(CharClasses, CaseTablesChangeAsciiLettersOnly) {
  EXPECT_EQ(UpperChar('a'), 'A');
  EXPECT_EQ(UpperChar('z'), 'Z');
  // '{' follows 'z' and '@' precedes 'A' in ASCII, so a range that is off by one shows here.
  EXPECT_EQ(UpperChar('{'), '{');
  EXPECT_EQ(LowerChar('A'), 'a');
  EXPECT_EQ(LowerChar('@'), '@');
  EXPECT_EQ(UpperCaseTable[0xE4], 0xE4);
  EXPECT_EQ(LowerCaseTable[0xC4], 0xC4);
}

}  // namespace
}  // namespace kv
