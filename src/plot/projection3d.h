// The projection of a 3D plot: data points (X, Y up, Z) turned into screen
// points by an orthographic view matrix (row vectors: [x y z 1] times the
// matrix), scaled to the plot's ranges, rotated about X, Y and Z and fitted
// into the window; the direction of a screen vector in whole degrees; the
// colour of a surface patch by its height.
#pragma once

#include <cstdint>

namespace kv {

struct ViewMatrix {
  double m[4][4] = {};
};
void SetIdentityMatrix(ViewMatrix& v);
// v := v x a.
void MultiplyViewMatrix(ViewMatrix& v, const ViewMatrix& a);
// v := v x the rotation by `degrees` about axis 0 (X), 1 (Y) or 2 (Z).
void RotateView(ViewMatrix& v, double degrees, int axis);
void ScaleViewMatrix(ViewMatrix& v, double sx, double sy, double sz);

// A coordinate as the projection takes it: log10 |v| on a log axis (0 for 0).
double ProjectionCoordinate(double v, bool linear);

struct Projection3D {
  ViewMatrix view;
  double scaleX = 1.0, scaleY = 1.0, offsetX = 0.0, offsetY = 0.0;
  bool linear[3] = {true, true, true};
  // The matrix scaled so that X spans the plot's width, Y its height and Z
  // (reversed) the width again; then the rotations (contour mode: a top view
  // that keeps only the Z angle).
  void SetUp(const double low[3], const double high[3], double plotWidth, double plotHeight, const double angles[3],
             bool contour);
  // The screen point of a data point.
  void Project(double x, double y, double z, int* px, int* py) const;
};

// The direction of a screen vector (Y down) in whole degrees 0-359,
// counter-clockwise; 0 for (0, 0).
int AngleOfVector(double dx, double dy);

// The colour of a patch whose corner heights average `height` over the Y
// scale low..high, by scheme (1 the colour band red at the top through
// yellow, green and cyan to blue, 2 gray, 3 blue, 4 red, 5 green); false
// when the patch is not drawn (outside the scale, or scheme 0).
bool PatchColour(int scheme, double height, double low, double high, uint8_t rgb[3]);

}  // namespace kv
