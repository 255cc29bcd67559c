/*
 * Transforms the samples in place, first by reordering them and then by merging ever longer
 * blocks.
 */
#include "core/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kv {

bool Fft(int n, double* re, double* im, bool inverse) {
  if (n < 1 || (n & (n - 1)) != 0) return false;
  // j counts in bit-reversed order beside i; for n = 8, i = 1 pairs with j = 4. Testing i < j
  // swaps each pair once, since a second swap would undo it.
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  const double sign = inverse ? 1.0 : -1.0;
  for (int len = 2; len <= n; len <<= 1) {
    const double angle = sign * 2.0 * std::numbers::pi / len;
    const double wr = std::cos(angle), wi = std::sin(angle);
    for (int start = 0; start < n; start += len) {
      double cr = 1.0, ci = 0.0;
      for (int k = 0; k < len / 2; ++k) {
        const int a = start + k, b = a + len / 2;
        // The rotated lower half is saved before both outputs overwrite their inputs.
        const double tr = re[b] * cr - im[b] * ci, ti = re[b] * ci + im[b] * cr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
        const double next = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = next;
      }
    }
  }
  // Only the inverse divides by n, so forward then inverse restores the input.
  if (inverse)
    for (int i = 0; i < n; ++i) {
      re[i] /= n;
      im[i] /= n;
    }
  return true;
}

}  // namespace kv
