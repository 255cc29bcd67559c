// The 3D plot's grid against hand values: columns over linear and
// logarithmic ranges, rows between two stored runs, and a plane's grid.
#include <gtest/gtest.h>

#include <vector>

#include "plot/grid3d.h"

namespace kv {
namespace {

TEST(Grid3D, CoordinatesAndBrackets) {
  // Three patches over 1..1000 by decades, over 0..1 in equal steps.
  const std::vector<double> log = GridCoordinates(1, 1000, 4, false);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_DOUBLE_EQ(log[0], 1);
  EXPECT_NEAR(log[1], 10, 1e-12);
  EXPECT_NEAR(log[2], 100, 1e-10);
  EXPECT_EQ(log[3], 1000);
  const std::vector<double> lin = GridCoordinates(0, 1, 5, true);
  EXPECT_EQ(lin, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  // A row a quarter of the way from the run at z0 = 2 to the one at 6.
  EXPECT_DOUBLE_EQ(BracketWeight(3, 2, 6, true), 0.75);
  EXPECT_DOUBLE_EQ(BracketWeight(2, 2, 2, true), 1.0);
  // By decades: 10 between 1 and 100 is half-way.
  EXPECT_DOUBLE_EQ(BracketWeight(10, 1, 100, false), 0.5);
  EXPECT_DOUBLE_EQ(InterpolatePair(4, 2, 0.75, true), 3.5);
  EXPECT_NEAR(InterpolatePair(100, 1, 0.5, false), 10, 1e-12);
}

// The plane y = x + z sampled at runs z = 0, 2, 4 and gridded on 5 rows:
// every grid value is x + z at its own row, the rows between runs too.
TEST(Grid3D, PlaneBetweenRuns) {
  const std::vector<double> x = GridCoordinates(0, 3, 4, true), z = GridCoordinates(0, 4, 5, true);
  const double runs[3] = {0, 2, 4};
  for (double zi : z) {
    int s = zi >= 4 ? 1 : int(zi / 2);
    const double t = BracketWeight(zi, runs[s], runs[s + 1], true);
    for (double xj : x) EXPECT_DOUBLE_EQ(InterpolatePair(xj + runs[s], xj + runs[s + 1], t, true), xj + zi) << xj << "," << zi;
  }
}

}  // namespace
}  // namespace kv
