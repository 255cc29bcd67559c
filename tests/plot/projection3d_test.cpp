// The 3D plot's projection against hand-worked values: the scaling of the
// ranges onto the plot, rotations about X and Z, a logarithmic axis by
// decades, the fitted scale and offset; the direction of a screen vector;
// the patch colours at the top and bottom of the scale.
#include <gtest/gtest.h>

#include <vector>

#include "plot/projection3d.h"

namespace kv {
namespace {

struct Point {
  int x, y;
};
Point At(const Projection3D& p, double x, double y, double z) {
  Point out{};
  p.Project(x, y, z, &out.x, &out.y);
  return out;
}

TEST(Projection3D, ScalesAndRotations) {
  const double low[3] = {0, 0, 0}, high[3] = {10, 5, 4};
  Projection3D p;
  // 100 x 50 pixels: 10 per X unit, 10 per Y unit, Z 25 per unit reversed.
  double flat[3] = {0, 0, 0};
  p.SetUp(low, high, 100, 50, flat, false);
  EXPECT_EQ(At(p, 10, 0, 0).x, 100);
  EXPECT_EQ(At(p, 0, 5, 0).y, 50);
  EXPECT_EQ(At(p, 0, 0, 4).x, 0);
  EXPECT_EQ(At(p, 0, 0, 4).y, 0);
  // 90 degrees about X: Z comes onto the screen's Y, Y goes out of it.
  double aboutX[3] = {90, 0, 0};
  p.SetUp(low, high, 100, 50, aboutX, false);
  EXPECT_EQ(At(p, 0, 0, 4).y, 100);
  EXPECT_EQ(At(p, 0, 5, 0).y, 0);
  EXPECT_EQ(At(p, 10, 0, 0).x, 100);
  // Contour mode is that top view whatever the X angle.
  double tilted[3] = {30, 40, 0};
  p.SetUp(low, high, 100, 50, tilted, true);
  EXPECT_EQ(At(p, 0, 0, 4).y, 100);
  // 90 degrees about Z: X goes up the screen's Y, Y to the left.
  double aboutZ[3] = {0, 0, 90};
  p.SetUp(low, high, 100, 50, aboutZ, false);
  EXPECT_EQ(At(p, 10, 0, 0).x, 0);
  EXPECT_EQ(At(p, 10, 0, 0).y, 100);
  EXPECT_EQ(At(p, 0, 5, 0).x, -50);
  // The fit's offset and scale: (offset + s) x scale.
  p.SetUp(low, high, 100, 50, flat, false);
  p.offsetX = 5;
  p.scaleX = 2;
  EXPECT_EQ(At(p, 1, 0, 0).x, 30);
}

TEST(Projection3D, LogAxisByDecades) {
  const double low[3] = {1, 0, 0}, high[3] = {1000, 1, 1};
  Projection3D p;
  p.linear[0] = false;
  double flat[3] = {0, 0, 0};
  p.SetUp(low, high, 300, 100, flat, false);
  EXPECT_EQ(At(p, 1, 0, 0).x, 0);
  EXPECT_EQ(At(p, 10, 0, 0).x, 100);
  EXPECT_EQ(At(p, 100, 0, 0).x, 200);
  EXPECT_EQ(At(p, 1000, 0, 0).x, 300);
  EXPECT_EQ(ProjectionCoordinate(0, false), 0.0);
  EXPECT_EQ(ProjectionCoordinate(-100, false), 2.0);
}

TEST(Projection3D, AngleOfVector) {
  struct Case {
    double dx, dy;
    int degrees;
  };
  // The screen's Y points down: up the screen is 90 degrees.
  for (const Case& c : std::vector<Case>{{1, 0, 0}, {1, -1, 45}, {0, -1, 90}, {-1, -1, 135}, {-1, 0, 180},
                                         {-1, 1, 225}, {0, 1, 270}, {1, 1, 315}, {0, 0, 0}, {2, -1, 26}})
    EXPECT_EQ(AngleOfVector(c.dx, c.dy), c.degrees) << c.dx << "," << c.dy;
}

TEST(Projection3D, PatchColours) {
  uint8_t rgb[3];
  // The colour band: red at the top (its level truncated, a unit of green
  // at most), blue at the bottom.
  ASSERT_TRUE(PatchColour(1, 10, 0, 10, rgb));
  EXPECT_EQ(rgb[0], 255);
  EXPECT_LE(rgb[1], 1);
  EXPECT_EQ(rgb[2], 0);
  ASSERT_TRUE(PatchColour(1, 0, 0, 10, rgb));
  EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{0, 1, 255}));
  // Half-way: the green segment's start.
  ASSERT_TRUE(PatchColour(1, 5.0 - 0.5 * 10.0 / 1021, 0, 10, rgb));
  EXPECT_EQ(rgb[1], 255);
  // Gray from 255 at the top to 135 at the bottom; blue, red, green alike.
  ASSERT_TRUE(PatchColour(2, 10, 0, 10, rgb));
  EXPECT_EQ(rgb[0], 255);
  ASSERT_TRUE(PatchColour(2, 0, 0, 10, rgb));
  EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{135, 135, 135}));
  ASSERT_TRUE(PatchColour(4, 0, 0, 10, rgb));
  EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{135, 0, 0}));
  // Above the scale, and "Clear": no patch.
  EXPECT_FALSE(PatchColour(2, 11, 0, 10, rgb));
  EXPECT_FALSE(PatchColour(0, 5, 0, 10, rgb));
}

}  // namespace
}  // namespace kv
