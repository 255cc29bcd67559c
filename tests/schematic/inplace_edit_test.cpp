// What an attribute edited in place may hold: model names are cut to 49
// characters and a gate letter is one upper-case letter.
#include <gtest/gtest.h>

#include <string>

#include "schematic/inplace_edit.h"

namespace kv {
namespace {

TEST(NormalizeAttrText, ModelNamesAndGateLetters) {
  const std::string sixty(60, 'm'), fortyNine(49, 'm');
  const struct {
    const char* name;
    std::string typed, stored;
  } kCases[] = {
      {"MODEL", sixty, fortyNine},
      {"model", sixty, fortyNine},
      {"TIMING MODEL", sixty, fortyNine},
      {"I/O MODEL", sixty, fortyNine},
      {"MODEL", fortyNine, fortyNine},
      {"VALUE", sixty, sixty},
      {"GATE", "b7", "B"},
      {"GATE", "7", "A"},
      {"GATE", "", "A"},
      {"GATE", "C", "C"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NormalizeAttrText(c.name, c.typed), c.stored) << c.name << " " << c.typed;
}

}  // namespace
}  // namespace kv
