/*
 * Checks the splitting of circuit lines into fields held in a growable array of strings. An empty
 * string after the last field marks the end, so the number of fields and the number of slots
 * differ, and every edit has to keep that marker in place. The last test covers the bounded copy,
 * append and free of a single DynStr.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/str_array.h"

namespace kv {
namespace {

std::vector<std::string> Fields(const StrArray& a) {
  std::vector<std::string> out;
  // Bounded by FieldCount, not count, since count also takes in slots that hold no field.
  for (int i = 0; i < a.FieldCount(); ++i) out.push_back(a[i]);
  return out;
}

// Each row: line, flags, fields expected (written down from the lexical rules).
struct SplitCase {
  const char* line;
  int flags;
  std::vector<std::string> fields;
};

TEST(StrArray, SplitsSpiceLines) {
  const SplitCase cases[] = {
      {"R1 1 2 10K ; load", 0, {"R1", "1", "2", "10K"}},
      {"* comment", 0, {}},
      {"", 0, {}},
      {"V(OUT,2)=1.5E-3MEG", 0, {"V", "(", "OUT", ",", "2", ")", "=", "1.5E-3MEG"}},
      {"1N4148", 0, {"1N", "4148"}},
      {"import(lib1,sub)", 0, {"import", "(", "lib1", ",", "sub", ")"}},
      {"IMPORT ( lib , f(a,b) ) x", 0, {"IMPORT", "(", " lib ", ",", " f(a,b) ", ")", "x"}},
      {"R2 \"a b\" c", 0, {"R2", "\"a b\"", "c"}},
      {"X1.R5 U1:A $G_X", 0, {"X1.R5", "U1:A", "$G_X"}},
      {".MODEL D1 D(IS=1e-14)", 0, {".MODEL", "D1", "D", "(", "IS", "=", "1e-14", ")"}},
      {"5% {a+b}", 0, {"5%", "{", "a", "+", "b", "}"}},
      // State tokens end just after the first ':'; '#', '?' and a quote start one.
      {"'1:0 #x ?", 0, {"'1:", "0", "#x", "?"}},
      // Name mode: name characters start state tokens.
      {"U1:A 1+2", kSplitNameMode, {"U1:", "A", "1+2"}},
      // Comment mode skips ';' comments, line breaks and '+' continuation marks.
      {"R1 1\n+ 2 ; c\n* note\n+ 3", kSplitSkipComments, {"R1", "1", "2", "3"}},
  };
  // One array serves all rows, so fields left over from a longer row would show up in a shorter
  // one, as when the comment row follows the resistor.
  StrArray a;
  for (const SplitCase& c : cases) {
    ASSERT_EQ(a.Parse(c.line, c.flags), 0) << c.line;
    EXPECT_EQ(Fields(a), c.fields) << c.line;
    EXPECT_STREQ(a[int(c.fields.size())], "") << c.line;  // end marker
  }
}

TEST(StrArray, LongLineGrowsTheArray) {
  std::string line;
  for (int i = 0; i < 150; ++i) line += "n" + std::to_string(i) + " ";
  StrArray a;
  ASSERT_EQ(a.Split(line.c_str()), 0);
  EXPECT_EQ(a.FieldCount(), 150);
  // 150 fields and the end marker need at least 151 slots.
  EXPECT_GT(a.count, 150);
  EXPECT_STREQ(a[149], "n149");
}

TEST(StrArray, ResplitClearsOldFields) {
  StrArray a;
  a.Split("a b c d e");
  a.Split("x y");
  EXPECT_EQ(Fields(a), (std::vector<std::string>{"x", "y"}));
}

TEST(StrArray, InsertAndRemoveMoveTheEndMarker) {
  StrArray a;
  a.Split("A B C");
  a.InsertAt(1, "X");
  EXPECT_EQ(Fields(a), (std::vector<std::string>{"A", "X", "B", "C"}));
  a.RemoveAt(0);
  // After the first removal the fields are X, B, C, so index 2 is C and the marker moves up to its
  // place.
  a.RemoveAt(2);
  EXPECT_EQ(Fields(a), (std::vector<std::string>{"X", "B"}));
  EXPECT_TRUE(a.IsNumber(0) == false);
  a.Split("R1 12 1a");
  EXPECT_TRUE(a.IsNumber(1));
  EXPECT_FALSE(a.IsNumber(2));
  EXPECT_FALSE(a.IsNumber(3));  // the empty end marker
}

TEST(StrArray, TrimBuffersDropsLargeBuffers) {
  StrArray a;
  std::string big(300, 'A');
  a.Split(big.c_str());
  // 300 characters and the terminator make 301.
  ASSERT_GE(a.slots[0].capacity, 301);
  a.TrimBuffers();
  EXPECT_LE(a.slots[0].capacity, 100);
  // Dropping a large buffer loses its text: the slot reads as empty afterwards, while the shared
  // state still remembers the largest capacity.
  EXPECT_STREQ(a[0], "");
  EXPECT_GE(GetStrArrayState().largestCapacity, 301);
}

TEST(DynStr, SetNAndAppend) {
  DynStr s;
  EXPECT_STREQ(s.SetN("abcdef", 3), "abc");
  // A null source or a negative length gives an empty string rather than an error.
  EXPECT_STREQ(s.SetN(nullptr, 3), "");
  EXPECT_STREQ(s.SetN("abc", -1), "");
  s.Set("ab");
  EXPECT_STREQ(s.Append("cd"), "abcd");
  s.Free();
  EXPECT_EQ(s.capacity, 0);
}

}  // namespace
}  // namespace kv
