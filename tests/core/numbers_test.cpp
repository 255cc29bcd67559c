/*
 * Runs the number routines over tables of inputs and expected results: text to value with scale
 * suffixes, value to text with the same suffixes, and the helpers that tidy exponents and
 * mantissas. Parsing leaves its outcome in flags that are read after the call, so a check must
 * come before the next ParseNumber. A fake stands in for the expression language, which
 * EvaluateValue turns to when a text is not a plain number. FormatDouble is compared with printf
 * itself, over chosen edge values and then over a repeatable pseudo-random series.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string>

#include "core/pending_error.h"
#include "platform/fp_status.h"

namespace kv {
namespace {

// Each row: text in, value out, parse-error flag, clock-cycle flag.
struct ParseCase {
  const char* text;
  double value;
  bool error;
  bool clock;
};

// Case does not matter, so M is milli in both forms and mega needs MEG. An exponent and a suffix
// multiply: 1e3k is 1e6. Letters after the suffix are ignored, as in 10uF, and an unknown letter
// scales by 1. A value can come with an error: "1.5 K" gives 1.5 but sets the flag, as the blank
// parts the suffix from the number.
constexpr ParseCase kParseCases[] = {
    {"10K", 1e4, false, false},     {"2.2u", 2.2e-6, false, false},  {"5MEG", 5e6, false, false},
    {"5meg", 5e6, false, false},    {"3M", 0.003, false, false},     {"3m", 0.003, false, false},
    {"1e3k", 1e6, false, false},    {"10uF", 1e-5, false, false},    {"1.5", 1.5, false, false},
    {"1.5 K", 1.5, true, false},    {"1E301", 0, true, false},       {"1E-301", 0, true, false},
    {"1E300", 1e300, false, false}, {"   ", 0, true, false},         {"PI", 0, true, false},
    {"10C", 10, false, true},       {"4c", 4, false, true},          {"1KOHM", 1e3, false, false},
    {"5MEGHZ", 5e6, false, false},  {"1f", 1e-15, false, false},     {"1p", 1e-12, false, false},
    {"1n", 1e-9, false, false},     {"1g", 1e9, false, false},       {"2T", 2e12, false, false},
    {"-.5", -0.5, false, false},    {"+3", 3, false, false},         {"  7  ", 7, false, false},
    {"10X", 10, false, false},      {"1_V", 1, false, false},        {"3.3V", 3.3, false, false},
    {"2*3", 2, true, false},        {"", 0, true, false},            {".", 0, false, false},
    {"1.5e-3meg", 1.5e3, false, false},
    // Beyond a double's range (a long mantissa, or a suffix on top of 1e300).
    {"99999999999999999999e300", 0, true, false}, {"1e300T", 0, true, false},
};

TEST(ParseNumber, ReadsSuffixesAndFlags) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    double v = ParseNumber(c.text);
    // The value is compared even where an error is expected, since callers may still use it: 2 for
    // "2*3", 0 for a number out of range.
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(NumberParseError(), c.error);
    EXPECT_EQ(ClockCycleFlag(), c.clock);
  }
}

TEST(ParseNumber, LeavesTheFloatingPointFlagsAsItFoundThem) {
  // Starts from clean status, so that whatever is read below was raised in this test.
  platform::ClearFpStatus();
  ParseNumber("99999999999999999999e300");
  EXPECT_EQ(platform::ReadFpStatus(), 0u);  // its own overflow is the parse error
  // Volatile keeps the compiler from working out the division beforehand; it has to happen at run
  // time to raise the zero-divide flag.
  volatile double zero = 0;
  volatile double inf = 1.0 / zero;  // someone else's fault, waiting for its check
  (void)inf;
  EXPECT_DOUBLE_EQ(ParseNumber("2.5"), 2.5);
  // The earlier fault must still be there after a successful parse, and no other flag beside it.
  EXPECT_EQ(platform::ReadFpStatus(), platform::kFpZeroDivide);
  platform::ClearFpStatus();
}

TEST(ParseNumber, NullGivesZeroAndClearsFlags) {
  // Sets the error flag first, so that the null call can be seen to clear it. Null differs from an
  // empty string, which is an error.
  ParseNumber("x");
  ASSERT_TRUE(NumberParseError());
  EXPECT_EQ(ParseNumber(nullptr), 0);
  EXPECT_FALSE(NumberParseError());
}

TEST(ParseNumber, IntegerClamps) {
  // The suffix applies before the fraction is dropped, so 2.7K is 2700 and not 2000.
  EXPECT_EQ(ParseInt("2.7K"), 2700);
  // Fractions are cut toward zero, not rounded down, so -2.7 gives -2.
  EXPECT_EQ(ParseInt("-2.7"), -2);
  EXPECT_EQ(ClampToInt(3e9), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the lowest int cannot be
  // written as one negated literal.
  EXPECT_EQ(ClampToInt(-3e9), -2147483647 - 1);
  EXPECT_EQ(ClampToInt(-2.9), -2);
  // Negative values clamp to 0 and do not wrap round to a large unsigned number.
  EXPECT_EQ(ClampToUInt(-1), 0u);
  EXPECT_EQ(ClampToUInt(5e9), 4294967295u);
  EXPECT_EQ(ClampToUInt(3.9), 3u);
  char buffer[16];
  EXPECT_STREQ(IntToText(buffer, -42), "-42");
}

// The expression language stands in as a fake that records what it was asked.
struct FakeExpressionCall {
  std::string text;
  int usableMask = 0;
  int flags = 0;
};
FakeExpressionCall gLastCall;

// Records the request before looking at the text, so a refused expression is recorded too. It
// knows two texts, one of which reports that it uses the temperature, and answers 15055 to the
// rest without touching the outputs.
int FakeExpression(const char* text, int usableMask, int flags, double* value, int* usesTemperature) {
  gLastCall = {text, usableMask, flags};
  if (std::string(text) == "2*PI") {
    *value = 2 * M_PI;
    *usesTemperature = 0;
    return 0;
  }
  if (std::string(text) == "TEMP+1") {
    *value = 28;
    *usesTemperature = 1;
    return 0;
  }
  return 15055;
}

class EvaluateValueTest : public ::testing::Test {
 protected:
  // The hook is shared by the process, and the test without an expression language depends on none
  // being installed.
  void TearDown() override {
    SetExpressionValueHook(nullptr);
    ClearErrorText();
  }
};

TEST_F(EvaluateValueTest, PlainNumbersNeedNoExpression) {
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int code = -1;
  EXPECT_DOUBLE_EQ(EvaluateValue("10K", &code), 1e4);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(EvaluateValue(nullptr, &code), 0);
  EXPECT_EQ(code, 0);
}

TEST_F(EvaluateValueTest, WithoutExpressionLanguageAFieldIsAnError) {
  int code = 0;
  EXPECT_EQ(EvaluateValue("2*PI", &code), 0);
  EXPECT_EQ(code, 15060);
  char text[200];
  // GetErrorText both reads and writes the id: 15060 goes in, meaning that the text is pending,
  // and the specific id 10635 comes out.
  int id = code;
  EXPECT_STREQ(GetErrorText(text, sizeof text, &id), "Error");
  EXPECT_STREQ(text, "Illegal value '2*PI'.");
  EXPECT_EQ(id, 10635);
}

TEST_F(EvaluateValueTest, FallsBackToTheExpressionLanguage) {
  SetExpressionValueHook(FakeExpression);
  int code = -1;
  EXPECT_DOUBLE_EQ(EvaluateValue("2*PI", &code), 2 * M_PI);
  EXPECT_EQ(code, 0);
  // The two entry points ask with different masks: 8 here, and 0x40 from EvaluateValueEx below.
  EXPECT_EQ(gLastCall.usableMask, 8);
  EXPECT_EQ(gLastCall.flags, 0x800);
  EXPECT_DOUBLE_EQ(ParseValue("2*PI"), 2 * M_PI);

  EXPECT_EQ(EvaluateValue("BAD(", &code), 0);
  // The expression language's own code is passed on as it is, and the value is 0.
  EXPECT_EQ(code, 15055);

  double v = 0;
  int temp = -1;
  // This form returns the error code and writes the value through the pointer, the reverse of
  // EvaluateValue.
  EXPECT_EQ(EvaluateValueEx("TEMP+1", &v, &temp), 0);
  EXPECT_DOUBLE_EQ(v, 28);
  EXPECT_EQ(temp, 1);
  EXPECT_EQ(gLastCall.usableMask, 0x40);
  EXPECT_EQ(EvaluateValueEx("1.5K", &v, &temp), 0);
  EXPECT_DOUBLE_EQ(v, 1500);
  // temp still held 1 from the call before, so this shows that a plain number resets it.
  EXPECT_EQ(temp, 0);
}

// Each row: value in, expected scale suffix (SPICE and display) and multiplier.
struct ScaleCase {
  double value;
  const char* spice;
  const char* display;
  double scale;
};

// The multiplier brings the value to between 1 and 1000: 0.05 times 1e3 is 50, with suffix M. At
// the ends, 1e-18 still takes F and becomes 0.001, while 1e-19 and 1e15 are out of reach and get a
// blank and 1. The sign plays no part in the choice.
constexpr ScaleCase kScaleCases[] = {
    {0.5, "M", "m", 1e3},    {0.05, "M", "m", 1e3},    {0.0005, "U", "u", 1e6}, {4700, "K", "K", 1e-3},
    {1e-18, "F", "f", 1e15}, {0, " ", " ", 1},         {1e15, " ", " ", 1},     {1e-19, " ", " ", 1},
    {4.7e6, "MEG", "M", 1e-6}, {-2.2e-9, "N", "n", 1e9}, {1, " ", " ", 1},      {999, " ", " ", 1},
    {3e12, "T", "T", 1e-12}, {2e-12, "P", "p", 1e12},  {5e9, "G", "G", 1e-9},
};

TEST(SelectScaleSuffix, ChoosesTheDecadeGroup) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.value);
    double scale = 0;
    // The SPICE and display suffixes must be told apart by the flag, as M is milli in one and mega
    // in the other.
    EXPECT_STREQ(SelectScaleSuffix(c.value, 0, &scale), c.spice);
    EXPECT_DOUBLE_EQ(scale, c.scale);
    EXPECT_STREQ(SelectScaleSuffix(c.value, kFmtDisplaySuffix, &scale), c.display);
  }
}

// Each row: value, digits, format code, flags, expected text.
struct FormatCase {
  double value;
  int digits;
  char code;
  int flags;
  const char* text;
};

// With code x the value is scaled first and rounded after, so 0.333333 with 2 digits is 333.33M.
// Halves round away from zero, 2.5 to 3 and -2.5 to -3. Flag 0x4 keeps trailing zeros, giving
// "1.500 " where plain output gives "1.5 ". At unit scale a blank takes the suffix's place. Values
// no suffix can reach, such as 1e-20, switch to exponent form.
constexpr FormatCase kFormatCases[] = {
    {4700, -1, 'x', 0, "4.7K"},
    {0.0005, -1, 'x', 0, "500U"},
    {1.0, -1, 'x', 0, "1 "},
    {1e-20, -1, 'x', 0, "1.000000E-020"},
    {0, -1, 'x', 0, "0 "},
    {1.23456, 3, 'x', 0x4, "1.235 "},
    {1.23456, 2, 'x', 0x4, "1.23 "},
    {2.5, 0, 'x', 0x4, "3 "},
    {-2.5, 0, 'x', 0, "-3 "},
    {9.995, 2, 'x', 0, "10 "},
    {1.5, 3, 'x', 0x4, "1.500 "},
    {1.5, 3, 'x', 0, "1.5 "},
    {-4700, -1, 'x', 0, "-4.7K"},
    {4.7e6, -1, 'x', 0, "4.7MEG"},
    {4.7e6, -1, 'x', kFmtDisplaySuffix, "4.7M"},
    {0.5, -1, 'x', kFmtDisplaySuffix, "500m"},
    {4700, -1, 'x', kFmtLeadingBlank, " 4.7K"},
    {4700, -1, 'x', kFmtNoSuffix, "4700"},
    {1e7, -1, 'x', kFmtNoSuffix, "1.000000E+007"},
    {1e-18, -1, 'x', 0, "0.001F"},
    {1e15, -1, 'x', 0, "1.000000E+015"},
    {123456789, -1, 'x', 0, "123.457MEG"},
    {0.333333, 2, 'x', 0, "333.33M"},
    {1500, 3, 'E', 0, "1.500E+003"},
    {1500, 3, 'e', 0, "1.500E+003"},  // lower-case code, same notation
    {1500, 3, 'E', kFmtTidyExponent, "1.500E03"},
    {1500, -1, 'G', 0, "1500"},
    {1.5e-7, -1, 'G', 0, "1.5E-007"},
    {1.5e-7, -1, 'g', kFmtLeadingBlank, " 1.5E-007"},
    {1e100, 2, 'E', 0, "1.00E+100"},
    {-0.0, 3, 'x', 0x4, "0.000 "},  // a product with a zero factor carries no sign
    {-0.0, 3, 'E', 0, "0.000E+000"},
};

TEST(FormatNumber, NotationsSuffixesAndFlags) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(testing::Message() << c.value << " digits " << c.digits << " code " << c.code
                                    << " flags " << c.flags);
    char buffer[kNumberTextSize];
    EXPECT_STREQ(FormatNumber(buffer, c.value, c.digits, c.code, c.flags), c.text);
  }
}

TEST(FormatNumber, InfinityAndNaNAreShownAtUnitScale) {
  char buffer[kNumberTextSize];
  double scale = 0;
  // NaN fails ordered comparisons, so a search by size alone could not be relied on to settle on a
  // suffix for it.
  EXPECT_STREQ(SelectScaleSuffix(NAN, 0, &scale), " ");
  EXPECT_EQ(scale, 1);
  EXPECT_STREQ(FormatNumber(buffer, NAN, -1, 'x', 0), "NAN ");
  EXPECT_STREQ(FormatNumber(buffer, -INFINITY, -1, 'x', 0), "-INF");
}

TEST(FormatNumber, HugeDigitCountStaysInTheBuffer) {
  char buffer[kNumberTextSize];
  // A thousand digits would overrun the buffer if taken literally. The sign, the leading blank and
  // the exponent are included because they need room as well.
  FormatNumber(buffer, -1.234e-200, 1000, 'E', kFmtLeadingBlank);
  // Strictly less, because the terminating null needs a place too.
  EXPECT_LT(std::string(buffer).size(), static_cast<size_t>(kNumberTextSize));
  FormatNumber(buffer, 1.5, 1000, 'x', kFmtKeepZeros | kFmtLeadingBlank);
  EXPECT_LT(std::string(buffer).size(), static_cast<size_t>(kNumberTextSize));
}

// Each row: text in, text after the routine.
struct TidyCase {
  const char* in;
  const char* out;
};

// Drops the plus sign and one zero from a three-digit exponent, so E+005 becomes E05 and E+100
// becomes E100. An exponent of one digit has nothing to lose.
constexpr TidyCase kStripCases[] = {
    {"1.5E+005", "1.5E05"}, {"2E-007", "2E-07"}, {"1.5E+100", "1.5E100"}, {"42", "42"}, {"1e-5", "1e-5"},
};
// Here all leading zeros of the exponent go, so E+005 becomes E5 while E+010 keeps its last zero.
constexpr TidyCase kTrimCases[] = {
    {"1.5E+005", "1.5E5"}, {"1E-005", "1E-5"}, {"1e+06", "1e6"}, {"1e-05", "1e-5"}, {"2.5E+010", "2.5E10"},
};
// Leading zeros go, and trailing ones only after a decimal point: 10.0 becomes 10, but 100 stays.
// A lone 0 survives, and an exponent is left as it was.
constexpr TidyCase kMantissaCases[] = {
    {"0.50", ".5"},   {"007", "7"},     {"1.500E+003", "1.5E+003"}, {"0", "0"},
    {"-0.250", "-.25"}, {"10.0", "10"}, {"0.0", "0"},               {"100", "100"},
};

TEST(ExponentTidying, StripTrimAndMantissa) {
  char buffer[64];
  for (const TidyCase& c : kStripCases) {
    // The routines edit the text in place, so each case is copied out of its constant string
    // first.
    std::snprintf(buffer, sizeof buffer, "%s", c.in);
    EXPECT_STREQ(StripExponentZero(buffer), c.out) << c.in;
  }
  for (const TidyCase& c : kTrimCases) {
    std::snprintf(buffer, sizeof buffer, "%s", c.in);
    EXPECT_STREQ(TrimExponent(buffer), c.out) << c.in;
  }
  for (const TidyCase& c : kMantissaCases) {
    std::snprintf(buffer, sizeof buffer, "%s", c.in);
    EXPECT_STREQ(NormalizeMantissa(buffer), c.out) << c.in;
  }
}

TEST(FormatDouble, ExponentsHaveThreeDigits) {
  char buffer[64];
  // The precision is passed separately, to fill the * in the format.
  FormatDouble(buffer, sizeof buffer, "%.*G", 6, 1.5e-5);
  EXPECT_STREQ(buffer, "1.5E-005");
  FormatDouble(buffer, sizeof buffer, "%.*e", 1, 2.5e10);
  EXPECT_STREQ(buffer, "2.5e+010");
  FormatDouble(buffer, sizeof buffer, "%.*G", 6, 1e100);
  EXPECT_STREQ(buffer, "1E+100");
  FormatDouble(buffer, sizeof buffer, "%.*G", 6, 150000);
  EXPECT_STREQ(buffer, "150000");
}

// FormatDouble's text against printf's in the C locale, whatever locale
// the suite runs under; false (with the two texts in the failure) when
// they differ apart from the exponent's width.
::testing::AssertionResult SameAsPrintf(const char* format, int precision, double v) {
  char ours[128], theirs[128];
  FormatDouble(ours, sizeof ours, format, precision, v);
  const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  // Changes the locale of this thread only and hands back the previous one, which must be in force
  // again before the new locale is freed.
  const locale_t before = uselocale(c);
  std::snprintf(theirs, sizeof theirs, format, precision, v);
  uselocale(before);
  freelocale(c);
  // printf's two-digit exponent, widened as ours is.
  std::string expected = theirs;
  // Looks for a capital E only, so the format passed in has to be %E or %G and not a lower-case
  // form.
  const size_t e = expected.find('E');
  // Four characters from the E to the end mean a two-digit exponent: E-05 becomes E-005, while
  // E+100 has five and is left alone.
  if (e != std::string::npos && expected.size() - e == 4) expected.insert(e + 2, "0");
  if (expected == ours) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << format << " precision " << precision << " of " << theirs << ": ours "
                                       << ours << ", printf's " << expected;
}

// Apart from the exponent's width, %G and %E text is printf's own, digit
// for digit, at every precision: values at rounding ties (binary ties round
// to the even digit; decimal texts such as 2.675 are not ties), powers of
// ten at the switch between fixed and exponent forms and where rounding
// carries into the next power, sums that print with a tail of digits, the
// extremes, subnormals, infinities and NaN.
TEST(FormatDouble, DigitsAreThoseOfPrintf) {
  const double values[] = {0.0,     -0.0,    0.5,       2.5,     0.125,    9.9999999999999995, 999999.5,
                           1e15,    1e-5,    0.0001,    0.00015, 1e-4 * 3, 123456789012345678.0, 170000008.3,
                           1e300,   -1e-300, 4.9e-324,  1.7976931348623157e308, 1.0 / 3, -2.0 / 3,
                           HUGE_VAL, -HUGE_VAL, std::nan(""), 0.15, 2.675, 1.005, 0.05, 99999.5, 1e16, 1e17,
                           1e22,    1e23,    9.5,       0.000099999999999999999, 980000000.2, 995000000.05,
                           1e9 - 10 + 0.2, 4503599627370496.5, 9007199254740993.0, 2.2250738585072014e-308,
                           1.0000000000000002, 0.9999999999999999, 12345678901234567890.0, 5e-5, 0.00009995};
  // The third format adds a minimum width of 1, which no %E text falls short of, so it must print
  // the same as without it.
  for (const char* format : {"%.*G", "%.*E", "%1.*E"})
    for (double v : values)
      for (int precision = 0; precision <= 17; ++precision) EXPECT_TRUE(SameAsPrintf(format, precision, v));
}

// Values of the kinds a value table prints: decimal fractions (k / 10^s,
// many of them one binary digit off a decimal tie) and mantissas over
// sixty decades, at every precision a table uses.
TEST(FormatDouble, TableValuesAreThoseOfPrintf) {
  // The seed must not be zero, since xorshift would then return zero for ever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {  // xorshift: the same values on every run
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  int failures = 0;
  // The limit keeps a broken routine from flooding the log. It is tested once per round, and a
  // round makes four comparisons, so up to 13 failures can be reported.
  for (int i = 0; i < 20000 && failures < 10; ++i) {
    const double fraction = double(next() % 2000000000000ull) / std::pow(10.0, double(next() % 20));
    // The remainder becomes an int before 30 is subtracted; left unsigned, anything below 30 would
    // wrap to a huge exponent. The powers run from -30 to 29.
    const double spread = (double(next() % 1000000007ull) / 1e8) * std::pow(10.0, double(int(next() % 60) - 30));
    const int precision = int(next() % 18);
    for (double v : {fraction, -spread})
      for (const char* format : {"%.*G", "%.*E"})
        if (!SameAsPrintf(format, precision, v)) {
          // Compares again only to fetch the message, as the first result was used up by the
          // condition.
          ADD_FAILURE() << SameAsPrintf(format, precision, v).message();
          ++failures;
        }
  }
}

// 11, 12 and 13 take "th" although they end in 1, 2 and 3, and 0 gives the word "none".
TEST(FormatOrdinal, Endings) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"}, {11, "11th"},
               {12, "12th"}, {13, "13th"}, {21, "21st"}, {111, "111st"}, {0, "none"}};
  char buffer[32];
  for (const auto& c : cases) EXPECT_STREQ(FormatOrdinal(buffer, c.n), c.text) << c.n;
}

}  // namespace
}  // namespace kv
