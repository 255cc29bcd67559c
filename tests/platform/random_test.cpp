/*
 * Checks that a seed fixes the whole sequence of RandomInt, that 100000 draws stay within 0 to
 * kRandomMax, and that they come within 10 of both ends.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kv::platform {
namespace {

TEST(Random, FifteenBitSequenceOfTheStandardGenerator) {
  // next = next * 1103515245 + 12345; result = next / 65536 % 32768, by hand
  // from seed 1: 1103527590 / 65536 = 16838.
  SeedRandom(1);
  EXPECT_EQ(RandomInt(), 16838);
  SeedRandom(1);
  std::vector<int> a, b;
  for (int i = 0; i < 1000; ++i) a.push_back(RandomInt());
  SeedRandom(1);
  for (int i = 0; i < 1000; ++i) b.push_back(RandomInt());
  EXPECT_EQ(a, b);
  SeedRandom(12345);
  // Each extreme starts at the opposite bound, so draws can only move it outwards.
  int low = kRandomMax, high = 0;
  for (int i = 0; i < 100000; ++i) {
    int v = RandomInt();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandomMax);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, 10);
  EXPECT_GT(high, kRandomMax - 10);
}

}  // namespace
}  // namespace kv::platform
