/*
 * Maps 3D data points to whole window points, and gives a screen vector's angle and a patch's
 * colour. SetUp builds one matrix, scaling before it rotates, and Project applies it to each
 * point. Both read the linear flags, so these must be set first, and a change of flags, ranges or
 * angles needs SetUp again. The window offset and scale stay outside the matrix and act only in
 * Project.
 */
#include "plot/projection3d.h"

#include <cmath>

#include "core/numbers.h"

namespace kv {

void SetIdentityMatrix(ViewMatrix& v) {
  v = ViewMatrix{};
  for (int i = 0; i < 4; ++i) v.m[i][i] = 1.0;
}

void MultiplyViewMatrix(ViewMatrix& v, const ViewMatrix& a) {
  // The product needs its own matrix because v is read until the loops end.
  ViewMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += v.m[i][k] * a.m[k][j];
  v = r;
}

void RotateView(ViewMatrix& v, double degrees, int axis) {
  const double a = degrees * 0.017453292519943295, c = std::cos(a), s = std::sin(a);
  ViewMatrix r;
  SetIdentityMatrix(r);
  switch (axis) {
    case 0: r.m[1][1] = r.m[2][2] = c, r.m[1][2] = s, r.m[2][1] = -s; break;
    case 1: r.m[0][0] = r.m[2][2] = c, r.m[0][2] = -s, r.m[2][0] = s; break;
    default: r.m[0][0] = r.m[1][1] = c, r.m[0][1] = s, r.m[1][0] = -s; break;
  }
  MultiplyViewMatrix(v, r);
}

void ScaleViewMatrix(ViewMatrix& v, double sx, double sy, double sz) {
  ViewMatrix s;
  SetIdentityMatrix(s);
  s.m[0][0] = sx, s.m[1][1] = sy, s.m[2][2] = sz;
  MultiplyViewMatrix(v, s);
}

double ProjectionCoordinate(double v, bool linear) {
  if (linear) return v;
  return v == 0.0 ? 0.0 : std::log10(std::fabs(v));
}

void Projection3D::SetUp(const double low[3], const double high[3], double plotWidth, double plotHeight,
                         const double angles[3], bool contour) {
  double range[3];
  for (int a = 0; a < 3; ++a) {
    // Z runs the other way: its range is low - high.
    const double from = a == 2 ? high[a] : low[a], to = a == 2 ? low[a] : high[a];
    if (linear[a]) {
      range[a] = to - from;
    } else {
      // The log of the ratio is the difference of the logs: 1 to 1000 on X spans 3 decades.
      const double q = from == 0.0 ? 0.0 : to / from;
      range[a] = q == 0.0 ? 0.0 : std::log10(std::fabs(q));
    }
  }
  SetIdentityMatrix(view);
  // The ranges are divisors, so the ends of an axis must differ.
  ScaleViewMatrix(view, plotWidth / range[0], plotHeight / range[1], -plotWidth / std::fabs(range[2]));
  // In contour mode the quarter turn about X lays Z along the screen's vertical and turns Y into
  // the depth, which Project drops.
  RotateView(view, contour ? 90.0 : angles[0], 0);
  RotateView(view, contour ? 0.0 : angles[1], 1);
  RotateView(view, angles[2], 2);
}

void Projection3D::Project(double x, double y, double z, int* px, int* py) const {
  const double xs = ProjectionCoordinate(x, linear[0]), ys = ProjectionCoordinate(y, linear[1]),
               zs = ProjectionCoordinate(z, linear[2]);
  const double sx = xs * view.m[0][0] + ys * view.m[1][0] + zs * view.m[2][0];
  const double sy = xs * view.m[0][1] + ys * view.m[1][1] + zs * view.m[2][1];
  *px = int(std::floor(ClampToInt((offsetX + sx) * scaleX) + 0.49999));
  *py = int(std::floor(ClampToInt((offsetY + sy) * scaleY) + 0.49999));
}

int AngleOfVector(double dx, double dy) {
  if (dx == 0.0) return dy < 0.0 ? 90 : dy > 0.0 ? 270 : 0;
  // The minus sign allows for Y running down: (1, -1) gives 45, and (-1, 1) gives 45 + 180 = 225.
  double a = -std::atan(dy / dx) * 57.29577951308232;
  if (dx < 0.0) a += 180.0;
  if (a < 0.0) a += 360.0;
  // The remainder matters when a tiny negative angle plus 360 rounds to 360 itself.
  return int(a) % 360;
}

bool PatchColour(int scheme, double height, double low, double high, uint8_t rgb[3]) {
  if (scheme < 1 || scheme > 5) return false;
  const int levels = scheme == 1 ? 1021 : 120;
  const double step = (high - low) / levels;
  // v counts steps down from the top, and a flat scale takes the low end's colour. Halfway up in
  // scheme 1, v is 1021 - 510 = 511, so w is 2, r is 1 and the colour is (0, 255, 1).
  const int v = step > 0.0 ? levels - int((height - low) / step) : levels;
  if (scheme == 1) {
    const int w = v / 255, r = v % 255;
    if (v < 0 || w > 4) return false;
    static const uint8_t kBase[5][3] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}};
    static const int kChannel[5] = {1, 0, 2, 1, 1};
    for (int c = 0; c < 3; ++c) rgb[c] = kBase[w][c];
    const bool falling = w == 1 || w == 3;
    rgb[kChannel[w]] = uint8_t(falling ? 255 - r : r);
    return true;
  }
  // Beyond these limits 255 - v would wrap in the byte. Within the scale v is 0 to 120, so shades
  // run from 255 down to 135.
  if (v < 0 || v > 255) return false;
  const uint8_t c = uint8_t(255 - v);
  rgb[0] = rgb[1] = rgb[2] = 0;
  switch (scheme) {
    case 2: rgb[0] = rgb[1] = rgb[2] = c; break;
    case 3: rgb[2] = c; break;
    case 4: rgb[0] = c; break;
    default: rgb[1] = c; break;
  }
  return true;
}

}  // namespace kv
