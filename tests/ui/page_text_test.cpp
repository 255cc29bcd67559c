// The macros of a schematic title block's fields: page and sheet numbers,
// page name and file name, longer names before the shorter ones they begin
// with, in any case.
#include <gtest/gtest.h>

#include "ui/page_text.h"

namespace kv {
namespace {

TEST(TitleField, MacrosOfPagesSheetsAndNames) {
  const struct {
    const char* text;
    bool oneTitle;
    const char* expected;
  } kCases[] = {
      {"Page $page of $maxpage", false, "Page 2 of 5"},
      {"$PageName ($PAGE)", false, "Filter (2)"},
      {"Sheet $sheet/$maxsheet", false, "Sheet 3/4"},
      {"Sheet $sheet/$maxsheet", true, "Sheet n\\a/n\\a"},
      {"$nameext: $name", false, "amp.cir: amp"},
      {"no macros", false, "no macros"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ExpandTitleField(c.text, "Filter", "/work/amp.cir", 2, 5, 3, 4, c.oneTitle), c.expected) << c.text;
}

}  // namespace
}  // namespace kv
