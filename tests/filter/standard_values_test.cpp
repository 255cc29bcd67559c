// Standard value lists: the products of a value file, and the rounding of
// computed part values to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../platform/temp_folder.h"
#include "filter/standard_values.h"
#include "filter_fixture.h"

namespace kv::test {
namespace {

// Each Read call overwrites the same values.res and parses it into a new set, so no case inherits
// values from the one before. The list is returned, while the tolerance text stays in the member
// until the next Read.
class StandardValuesTest : public FilterFixture {
 protected:
  TempFolder folder;
  std::vector<double> Read(const std::string& text) {
    folder.Write("values.res", text);
    StandardValueSet set("Resistor", 10139);
    set.Exact = 0;
    set.fileName = folder.File("values.res");
    set.Read();
    tolerance = set.tolerance;
    return set.values;
  }
  std::string tolerance;
};

TEST_F(StandardValuesTest, FileBlocks) {
  struct Case {
    const char* text;
    std::vector<double> values;
    const char* tolerance;
  };
  // Products run digit by digit, each through all multipliers, and the comparison depends on that
  // order. Remove drops 200 when given 200 but not when given 199.99. Without multipliers the
  // digits stand as they are; of two tolerance lines the last wins, and 1% is the result when
  // there is none. An entry may be an expression: 1+1 times 10 gives 20.
  const Case cases[] = {
      {"Digits\n1.0\n2.0\n5.0\nMultipliers\n1\n10\n100\n", {1, 10, 100, 2, 20, 200, 5, 50, 500}, "1%"},
      {"Digits\n1\n2\n5\nMultipliers\n1\n10\n100\nRemove\n200\n", {1, 10, 100, 2, 20, 5, 50, 500}, "1%"},
      {"Digits\n1\n2\n5\nMultipliers\n1\n10\n100\nRemove\n199.99\n", {1, 10, 100, 2, 20, 200, 5, 50, 500}, "1%"},
      {"Add\n3.3k\n47u\n", {3300, 47e-6}, "1%"},
      {"Digits\n1.5\n6.8\n", {1.5, 6.8}, "1%"},
      {"ignored before a block\n  TOLERANCE\n5%\n  10%\n\ndigits\n  2.2\nmultipliers\n1k\n", {2200}, "10%"},
      {"Digits\n1+1\nMultipliers\n10\n", {20}, "1%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.text), c.values) << c.text;
    EXPECT_EQ(tolerance, c.tolerance) << c.text;
  }
}

TEST_F(StandardValuesTest, Rounding) {
  StandardValueSet set("Resistor", 10139);
  set.Exact = 0;
  set.fileName = "e6.res";
  // Deliberately not in ascending order: the nearest entry must be found wherever it stands.
  set.values = {1, 10, 2.2, 22, 4.7, 47};
  double r = 0;
  EXPECT_EQ(set.Round(2.3, &r), 0);
  EXPECT_EQ(r, 2.2);
  EXPECT_TRUE(messages.Ids().empty());
  // 35: 47 is 12 away (22 is 13), more than 10 %: refused with the message.
  EXPECT_EQ(set.Round(35, &r), 15055);
  // A refusal still delivers the nearest entry through the pointer.
  EXPECT_EQ(r, 47);
  EXPECT_EQ(messages.Ids(), std::vector<int>{13649});
  EXPECT_NE(messages.Text().find("Can't find sufficiently close values from the file e6.res."), std::string::npos)
      << messages.Text();
  EXPECT_NE(messages.Text().find("Trying to find a Resistor of 35 and nearest fit is 47."), std::string::npos)
      << messages.Text();
  // A tie goes to the earlier entry; opens, shorts and Exact pass unchanged.
  set.values = {2, 4};
  // Both entries are 1 away, a third of the value, so this is refused as well.
  EXPECT_EQ(set.Round(3, &r), 15055);
  EXPECT_EQ(r, 2);
  for (double v : {1e200, 1e-200, 0.0}) {
    EXPECT_EQ(set.Round(v, &r), 0);
    EXPECT_EQ(r, v);
  }
  set.Exact = 1;
  EXPECT_EQ(set.Round(3, &r), 0);
  EXPECT_EQ(r, 3);
}

TEST_F(StandardValuesTest, UnreadableFileKeepsTheList) {
  StandardValueSet set("Capacitor", 10138);
  set.Exact = 0;
  set.values = {1, 2};
  set.fileName = folder.File("missing.cap");
  set.Read();
  EXPECT_EQ(set.values, (std::vector<double>{1, 2}));
  EXPECT_EQ(set.Exact, 0);
  // An empty name, unlike a missing file, switches the set to Exact, and Round then passes values
  // through.
  set.fileName.clear();
  set.Read();
  EXPECT_EQ(set.Exact, 1);
}

// Every list the program ships, walked over its whole range in steps of
// 0.1 %: each value finds an entry within 10 %, so a design never stops on
// a shipped list.
TEST_F(StandardValuesTest, ShippedListsRoundEveryValueOfTheirRange) {
  int lists = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KV_LIB_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".res" && ext != ".cap" && ext != ".ind") continue;
    ++lists;
    StandardValueSet set("Resistor", 10139);
    set.Exact = 0;
    set.fileName = entry.path().string();
    set.Read();
    ASSERT_FALSE(set.values.empty()) << set.fileName;
    // Lists need not be sorted, so both ends are searched for; the check above keeps the iterators
    // dereferenceable.
    const auto [low, high] = std::minmax_element(set.values.begin(), set.values.end());
    int refused = 0;
    double first = 0;
    // The step is a ratio, giving every decade the same resolution; it needs a lowest value above
    // zero to advance.
    for (double v = *low; v <= *high; v *= 1.001) {
      double r = 0;
      // The count rises only on a refusal, so first keeps the earliest refused value.
      if (set.Round(v, &r) != 0 && refused++ == 0) first = v;
    }
    EXPECT_EQ(refused, 0) << set.fileName << " refuses " << first << " first";
  }
  // Without this, a folder holding no lists would pass.
  EXPECT_GT(lists, 0);
}

}  // namespace
}  // namespace kv::test
