/*
 * Searches for a round grid step for a plot axis and latches two progress marks of a run. The
 * search orders the range, widens an empty one, then tries mantissas from the smallest that
 * reaches the raw step, and doubles the step count when none covers the data. Outputs are written
 * only on success, and the two parts share no state.
 */
#include "plot/auto_scale.h"

#include <array>
#include <cmath>
#include <utility>

namespace kv {

namespace {

// Step mantissas, tried in this order: the first that covers the data wins.
constexpr std::array<double, 15> kNiceMantissas = {10, 12, 15, 16, 20, 25, 30, 40, 50, 60, 75, 80, 100, 120, 150};
constexpr int kAttempts = 3;

}  // namespace

int FindNiceScale(int n, double* outHigh, double high, double low, double* outLow, double* outStep) {
  const bool swapped = low > high;
  if (swapped) std::swap(low, high);
  if (low == high) high = low == 0.0 ? 1.0 : low + 0.1 * std::fabs(low);
  const bool mirrored = high <= 0.0;
  if (mirrored) {
    const double l = -high, h = -low;
    low = l;
    high = h;
  }
  if (n < 2) n = 2;
  int k = n - 1;
  // With n = 5 and data 0 to 7, k is 4 and the raw step 1.75; e becomes 17.5, mantissa 20 gives
  // step 2, and the result is 0 to 10.
  for (int attempt = 0; attempt < kAttempts; ++attempt, k *= 2) {
    const double raw = (high - low) / k;
    // The negated comparison also turns away NaN.
    if (!(raw > 0.0) || !std::isfinite(raw)) return -1;
    double e = raw;
    while (e < 10.0) e *= 10.0;
    while (e > 100.0) e *= 0.1;
    size_t first = 0;
    while (first < kNiceMantissas.size() && kNiceMantissas[first] < e) ++first;
    const double factor = raw / e;
    for (size_t i = first; i < kNiceMantissas.size(); ++i) {
      const double step = kNiceMantissas[i] * factor;
      // Ends that land on a grid value exactly count as on it, whatever the
      // rounding of the step's product.
      double start = std::floor(low / step + 1e-9) * step;
      if (high > start + k * step + step * 1e-9) continue;
      if (mirrored) start = -(start + k * step);
      const double shown = step * double(k / (n - 1));
      double lo = start, hi = start + n * shown;
      if (swapped) std::swap(lo, hi);
      *outLow = lo;
      *outHigh = hi;
      *outStep = shown;
      return 0;
    }
  }
  return -1;
}

bool ProgressRescaleMarks::Pass(double fraction) {
  bool passed = false;
  if (fraction > 0.25 && !quarter) quarter = passed = true;
  if (fraction > 0.5 && !half) half = passed = true;
  return passed;
}

}  // namespace kv
