/*
 * Spaces coordinates evenly or by a constant ratio and blends two values; a weight from
 * BracketWeight fits InterpolatePair as its t.
 */
#include "plot/grid3d.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

double Decades(double v) { return v == 0.0 ? 0.0 : std::log10(std::fabs(v)); }

}  // namespace

std::vector<double> GridCoordinates(double low, double high, int count, bool linear) {
  std::vector<double> out(size_t(std::max(count, 1)), low);
  const int n = int(out.size());
  if (n == 1) return out;
  // Low 1, high 100 and count 3 give the ratio 100^(1/2) = 10, hence 1, 10, 100.
  const double ratio = linear || low == 0.0 ? 0.0 : std::pow(high / low, 1.0 / (n - 1));
  for (int j = 1; j < n; ++j)
    out[size_t(j)] = linear ? low + j * (high - low) / (n - 1) : out[size_t(j - 1)] * ratio;
  out.back() = high;
  return out;
}

double BracketWeight(double z, double z0, double z1, bool linear) {
  if (z1 == z0) return 1.0;
  if (linear) return 1.0 - (z - z0) / (z1 - z0);
  const double d0 = Decades(z0), d1 = Decades(z1);
  return d1 == d0 ? 1.0 : 1.0 - (Decades(z) - d0) / (d1 - d0);
}

double InterpolatePair(double a, double b, double t, bool linearY) {
  if (linearY) return b + (a - b) * t;
  const double d = Decades(b) + (Decades(a) - Decades(b)) * t;
  // Held within 300 decades, so the power neither overflows a double nor drops to zero.
  return std::pow(10.0, std::clamp(d, -300.0, 300.0));
}

}  // namespace kv
