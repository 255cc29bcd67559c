// Number-format texts: repaired on reading, described for the user.
#include <gtest/gtest.h>

#include "core/numbers.h"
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

// An axis prepares one scale for all its values from a reference value;
// values are then written at that scale with its suffix.
TEST(NumFormat, PrepareChoosesOneScaleForAllValues) {
  struct Case {
    const char* format;
    double reference, value;
    const char* prepared;  // Format with the prepared scale
    const char* scaleText;
  };
  const Case cases[] = {
      {"3", 3e-3, 1e-4, "0.100m", "m"},     // a 3 ms time axis
      {"3", 4700, 4700, "4.700K", "K"},     // engineering text with the K suffix
      {"3", 2.5e6, 1e5, "0.100M", "MEG"},   // mega is written MEG in a header
      {"3", 0.5, 0.5, "500.000m", "m"},
      {"3", 7.0, 7.0, "7.000", ""},         // unit scale: no suffix
      {"3E", 4700, 4700, "4.700E+003", ""}, // scientific: scale 1
      {"3", 1e20, 1e20, "1.000E+020", ""},  // outside 1e-15 .. 1e15: exponent form
  };
  for (const Case& c : cases) {
    NumFormat f = NumFormat::FromText(c.format);
    f.Prepare(c.reference);
    char text[kNumberTextSize];
    EXPECT_STREQ(f.Format(text, c.value, true), c.prepared) << c.format << " " << c.reference;
    EXPECT_STREQ(f.scaleText, c.scaleText) << c.format << " " << c.reference;
  }
}

}  // namespace
}  // namespace kv
