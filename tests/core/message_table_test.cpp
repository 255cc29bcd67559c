/*
 * Checks the message texts from two sides: directly over the table's rows, compiled in here from
 * the include file, and through the lookup functions. The installed string table is state shared
 * by the whole process, so the tests that look up an id set it first, and the test that installs a
 * table takes it out again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/message_texts.h"

namespace kv {
namespace {

struct IdText {
  int id;
  const char* text;
};

// The same rows the core's lookup answers from.
constexpr IdText kRows[] = {
#include "core/message_table.inc"
};

TEST(MessageTable, EveryIdOnceAndMarkersWellFormed) {
  std::set<int> seen;
  for (const IdText& row : kRows) {
    EXPECT_TRUE(seen.insert(row.id).second) << "id " << row.id << " is typed twice";
    // Stops the test here on a null text, because the marker check below reads its first
    // characters.
    ASSERT_NE(row.text, nullptr);
    // A leading '%' and capital letter is a severity marker; any other capital
    // there would be shown as text of the message.
    if (row.text[0] == '%' && row.text[1] >= 'A' && row.text[1] <= 'Z') {
      EXPECT_TRUE(row.text[1] == 'E' || row.text[1] == 'W' || row.text[1] == 'I') << row.id;
    }
  }
}

struct LookupCase {
  int id;
  const char* stored;
  const char* bare;
};

class MessageLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(MessageLookupTest, StoredTextAndTextWithoutSeverity) {
  const LookupCase& c = GetParam();
  // A table left installed would answer before the built-in rows and change the stored texts
  // expected here.
  SetStringTableLookup(nullptr);
  EXPECT_STREQ(LoadStringText(c.id), c.stored);
  EXPECT_STREQ(MessageTextWithoutSeverity(LoadStringText(c.id)), c.bare);
}

// Texts with no marker, such as 15102, are the same in both columns. Id 1 expects an empty string,
// not null.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageLookupTest,
    ::testing::Values(
        LookupCase{15002, "%EInsufficient memory.", "Insufficient memory."},
        LookupCase{10831, "%EThe circuit is missing a ground.", "The circuit is missing a ground."},
        LookupCase{10838, "%EThe SPICE circuit is missing a ground node.",
                   "The SPICE circuit is missing a ground node."},
        LookupCase{11904, "%WExtra text '%s' found.", "Extra text '%s' found."},
        LookupCase{15051, "%EMatrix is singular.", "Matrix is singular."},
        LookupCase{10910, "%EUnknown component %s.", "Unknown component %s."},
        LookupCase{15102, "division by zero", "division by zero"},
        LookupCase{14071, "%E%s=%g Value must be greater than or equal to zero.",
                   "%s=%g Value must be greater than or equal to zero."},
        LookupCase{kProductNameId, "Kirvane", "Kirvane"},
        LookupCase{1, "", ""}));

// Returning null passes an id on to the built-in rows: 15002 is answered here, 15051 is not.
const char* InstalledTable(int id) { return id == 15002 ? "%WFrom the installed table." : nullptr; }

TEST(MessageTable, InstalledTableAnswersFirst) {
  SetStringTableLookup(InstalledTable);
  EXPECT_STREQ(LoadStringText(15002), "%WFrom the installed table.");
  EXPECT_STREQ(LoadStringText(15051), "%EMatrix is singular.");
  SetStringTableLookup(nullptr);
}

TEST(MessageTable, WithoutSeverityLeavesOtherTextsAlone) {
  EXPECT_STREQ(MessageTextWithoutSeverity(nullptr), "");
  EXPECT_STREQ(MessageTextWithoutSeverity("%s=%g Value"), "%s=%g Value");
  // A lone '%' has no letter after it, so nothing is removed.
  EXPECT_STREQ(MessageTextWithoutSeverity("%"), "%");
  EXPECT_STREQ(MessageTextWithoutSeverity("%IDone."), "Done.");
}

}  // namespace
}  // namespace kv
