// Number-format texts: repaired on reading, described for the user.
#include <gtest/gtest.h>

#include "ui/num_format.h"

namespace kv {
namespace {

TEST(NumFormat, ParseRepairsTheText) {
  // Each row: text in, text out, digits, letter, changed.
  struct Case {
    const char* in;
    const char* text;
    int digits;
    char letter;
    bool changed;
  };
  const Case cases[] = {
      {"16e", "16e", 16, 'E', false}, {"5g", "5g", 5, 'G', false}, {"8", "8", 8, 0, false},
      {"20", "16", 16, 0, true},      {"E", "3E", 3, 'E', true},   {"", "3", 3, 0, true},
      {"4x", "4", 4, 0, true},        {"25E", "16E", 16, 'E', true}, {"7 G", "7G", 7, 'G', true},
      {"3Ex", "3E", 3, 'E', true},    {"12345", "16", 16, 0, true}, {" 6e ", "6e", 6, 'E', true},
  };
  for (const Case& c : cases) {
    NumFormat f;
    bool changed = NumFormat::Parse(f, c.in);
    EXPECT_STREQ(f.text, c.text) << c.in;
    EXPECT_EQ(f.digits, c.digits) << c.in;
    EXPECT_EQ(f.letter, c.letter) << c.in;
    EXPECT_EQ(changed, c.changed) << c.in;
  }
}

TEST(NumFormat, DescribeNamesTheNotation) {
  const std::pair<const char*, const char*> cases[] = {
      {"4G", "4 Digit Default"}, {"3", "3 Digit Engineering"}, {"16e", "16 Digit Scientific"}};
  for (const auto& [text, description] : cases) {
    NumFormat f;
    NumFormat::Parse(f, text);
    EXPECT_EQ(NumFormat::Describe(f), description) << text;
  }
}

}  // namespace
}  // namespace kv
