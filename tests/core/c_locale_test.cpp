// Under a comma-decimal locale (the C library's locale as the window system
// sets it for a German user) every number the core reads or writes still
// uses the decimal point, so files and expressions read the same everywhere.
#include <gtest/gtest.h>

#include <locale.h>

#include <clocale>
#include <cstring>
#include <string>

#include "core/c_locale.h"
#include "core/heap_string.h"
#include "core/key_file.h"
#include "core/numbers.h"
#include "core/small_string.h"
#include "core/text_helpers.h"
#include "platform/temp_folder.h"

namespace kv {
namespace {

class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current ? current : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is not installed (see README.md)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale really writes a comma
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_F(CommaLocale, NumbersAreWrittenWithAPoint) {
  char buffer[kNumberTextSize];
  FormatC(buffer, sizeof buffer, "%g|%.3f|%E", 0.25, 1.5, 2.5);
  EXPECT_STREQ(buffer, "0.25|1.500|2.500000E+00");
  EXPECT_STREQ(FormatNumber(buffer, 0.0015, -1, 'x', 0), "1.5M");
  EXPECT_STREQ(FormatNumber(buffer, 1.25, 3, 'G', 0), "1.25");
  EXPECT_STREQ(FormatNumber(buffer, 2.5e-20, 2, 'E', 0), "2.50E-020");

  char* field = nullptr;
  EXPECT_STREQ(FormatString(field, "%g", 0.75), "0.75");
  EXPECT_STREQ(AppendFormat(field, " %.2f", 0.5), "0.75 0.50");
  FreeAndNull(field);
  SmallString small;
  SmallString::Format(small, "%g", 3.5);
  EXPECT_STREQ(small.text, "3.5");
  SmallString::Clear(small);
  EXPECT_STREQ(FormatToBuffer(buffer, sizeof buffer, "%g", 4.5), "4.5");
}

TEST_F(CommaLocale, NumbersAreReadWithAPoint) {
  char* end = nullptr;
  EXPECT_EQ(ParseDouble("0.25 rest", &end), 0.25);
  EXPECT_STREQ(end, " rest");
  EXPECT_EQ(AtofC("1.5"), 1.5);
  EXPECT_EQ(ParseNumber("2.2u"), 2.2e-6);
  EXPECT_FALSE(NumberParseError());
  EXPECT_EQ(ParseNumber("1.5K"), 1500);
}

// Every form the C library's strtod reads, in the "C" locale: the same value
// bit for bit and the same end, whichever road the parser takes.
TEST_F(CommaLocale, NumbersReadAsStrtodReadsThem) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  ASSERT_NE(c, locale_t(0));
  const char* kTexts[] = {
      "0", "-0", "1", "0.1", ".5", "5.", "-.5e-3", "1e5", "1E+05", "1e", "1e+", "1.5e-3x", "2.5k",
      "12345678901234567890", "0.1000000000000000055511151231257827", "9007199254740993",
      "2.2250738585072011e-308", "4.9e-324", "2e-324", "1e-400", "1.7976931348623157e308", "1e309",
      "-1e309", "0x1p3", "-0X10", "inf", "-inf", "nan", " 7", "+7", "-", ".", "e5", "--1", "1-2", "",
      "3.14159265358979323846264338327950288", "123.456e-7,8", "-0.0e0"};
  for (const char* text : kTexts) {
    char* wantEnd = nullptr;
    char* gotEnd = nullptr;
    const double want = strtod_l(text, &wantEnd, c);
    const double got = ParseDouble(text, &gotEnd);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << text << ": " << got << " for " << want;
    EXPECT_EQ(gotEnd - text, wantEnd - text) << text;
  }
  freelocale(c);
}

TEST_F(CommaLocale, KeyFileDoublesRoundTrip) {
  test::TempFolder dir;
  double value = 0.125;
  KeyTableRow row = {"Step", &value, kKeyDouble};
  {
    CKeyFile f;
    ASSERT_EQ(f.OpenWrite(dir.File("d.txt").c_str()), 0);
    f.WriteTable(&row, 1);
    f.WriteDouble("Other", 1.5);
    ASSERT_EQ(f.Close(), 0);
  }
  value = 0;
  CKeyFile f;
  ASSERT_EQ(f.OpenRead(dir.File("d.txt").c_str()), 0);
  char key[kKeyLineSize], text[kKeyLineSize];
  ASSERT_EQ(f.ReadKeyValue(key, text), 0);
  EXPECT_STREQ(text, "0.125");
  EXPECT_EQ(f.ReadTableKey(&row, 1, key, text), 1);
  EXPECT_EQ(value, 0.125);
  ASSERT_EQ(f.ReadKeyValue(key, text), 0);
  EXPECT_STREQ(text, "1.5");
  f.Close();
}

}  // namespace
}  // namespace kv
