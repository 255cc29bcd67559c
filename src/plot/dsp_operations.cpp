/*
 * Computes the array functions on N complex samples, with results replacing operand 1.
 * ApplyDspOperation first copies the operands into work vectors, so results can be written bin by
 * bin while the inputs are still needed. Spectra come from Fft, and the correlations transform the
 * product built by crossSpectrum back again. The grid supplies the time step for scaling and the
 * frequency step for finding the fundamental of THD and IHD.
 */
#include "plot/dsp_operations.h"

#include <cmath>
#include <new>
#include <vector>

#include "core/fft.h"

namespace kv {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The fundamental's bin of THD and IHD: the first k whose frequency lies
// within 0.01 % of the fundamental F, else the first harmonic.
int FundamentalIndex(const DspGrid& g, double fundamental) {
  // With df 50, a fundamental of 1000 gives bin 20, and so does 1000.05, which is off by only
  // 0.005 %. Bin 0 is never tried, as the test divides by the bin's frequency.
  int c = 1;
  if (fundamental > 0.0 && g.df > 0.0)
    for (int k = 1; k < g.n; ++k)
      if (std::fabs(fundamental - k * g.df) / (k * g.df) < 0.0001) {
        c = k;
        break;
      }
  // With a single point the default bin 1 would lie outside the arrays.
  return std::min(c, g.n - 1);
}

}  // namespace

int DspOperandCount(int operation) {
  switch (operation) {
    case kDspCmul: case kDspCs: case kDspCc: case kDspCoh: case kDspThd: case kDspIhd:
    case kDspCumulative: case kDspAvg:
      return 2;
    case kDspSum:
      return 3;
    default:
      return 1;
  }
}

bool IsDspPointCount(double value) {
  // The comparison is exact, so 1000 and 1024.5 both fail.
  for (int n = kDspMinPoints; n <= kDspMaxPoints; n *= 2)
    if (value == n) return true;
  return false;
}

int NearestPowerOfTwo(int count) {
  int best = 1;
  for (int n = 1; n <= kDspMaxPoints; n *= 2)
    if (std::abs(count - n) < std::abs(count - best)) best = n;
  return best;
}

int ApplyDspOperation(const DspGrid& g, int operation, double* re1, double* im1, const double* re2,
                      const double* im2) {
  const int n = g.n;
  std::vector<double> xr, xi, yr, yi;
  try {
    xr.assign(re1, re1 + n);
    xi.assign(im1, im1 + n);
    // Operand 2 is touched only when DspOperandCount reports two or more, so a new operation that
    // uses `yr` and `yi` must be listed there.
    if (DspOperandCount(operation) >= 2) {
      yr.assign(re2, re2 + n);
      yi.assign(im2, im2 + n);
    }
  } catch (const std::bad_alloc&) {
    // Operand 1 is still intact here, as nothing is written before the copies exist.
    return 15002;
  }
  // X and Y: the forward transforms of the operands, where an operation asks.
  auto transform = [n](std::vector<double>& re, std::vector<double>& im) { Fft(n, re.data(), im.data(), false); };
  auto put = [&](int k, double re, double im) { re1[k] = re, im1[k] = im; };
  // X conj(Y) (or X conj(X)), the cross spectrum the correlations start from.
  auto crossSpectrum = [&](bool autoSpectrum) {
    // Leaves the product in `xr` and `xi` and overwrites `yr` and `yi`, so a caller that needs the
    // samples later must save them first.
    transform(xr, xi);
    if (autoSpectrum) yr = xr, yi = xi;
    else transform(yr, yi);
    for (int k = 0; k < n; ++k) {
      // Both parts are computed before either is stored, because each needs the old `xr` and `xi`.
      const double r = xr[k] * yr[k] + xi[k] * yi[k], i = xi[k] * yr[k] - xr[k] * yi[k];
      xr[k] = r, xi[k] = i;
    }
  };
  switch (operation) {
    case kDspFft:
      transform(xr, xi);
      for (int k = 0; k < n; ++k) put(k, xr[k], xi[k]);
      break;
    case kDspIft:
      Fft(n, xr.data(), xi.data(), true);
      for (int k = 0; k < n; ++k) put(k, xr[k], xi[k]);
      break;
    case kDspHarm:
      transform(xr, xi);
      // A real sine's amplitude is split between bins k and N-k, hence N/2; the mean sits in bin 0
      // alone, hence N. For N = 8, amplitude 2 gives a magnitude of 8, and 8 / 4 = 2.
      for (int k = 0; k < n; ++k) put(k, std::hypot(xr[k], xi[k]) / (k == 0 ? n : n / 2.0), 0.0);
      break;
    case kDspConj:
      for (int k = 0; k < n; ++k) im1[k] = -im1[k];
      break;
    case kDspCmul:
      for (int k = 0; k < n; ++k) put(k, xr[k] * yr[k] - xi[k] * yi[k], xr[k] * yi[k] + xi[k] * yr[k]);
      break;
    case kDspCs: case kDspAs:
      crossSpectrum(operation == kDspAs);
      // One dt for each of the two transforms; the correlations below need only one, for their
      // single sum over time.
      for (int k = 0; k < n; ++k) put(k, xr[k] * g.dt * g.dt, xi[k] * g.dt * g.dt);
      break;
    case kDspPsd:
      // The two-sided periodogram: |X|^2 dt / N, in units squared per hertz.
      transform(xr, xi);
      for (int k = 0; k < n; ++k) put(k, (xr[k] * xr[k] + xi[k] * xi[k]) * g.dt / n, 0.0);
      break;
    case kDspCc: case kDspAc:
      crossSpectrum(operation == kDspAc);
      Fft(n, xr.data(), xi.data(), true);
      for (int k = 0; k < n; ++k) put(k, xr[k] * g.dt, xi[k] * g.dt);
      break;
    case kDspCoh: {
      // The cross-correlation normalised by the zero-lag autocorrelations:
      // 1 at lag 0 for two equal operands.
      std::vector<double> ar = xr, ai = xi, br = yr, bi = yi;
      crossSpectrum(false);
      Fft(n, xr.data(), xi.data(), true);
      double energy[2] = {};
      std::vector<double>* parts[2][2] = {{&ar, &ai}, {&br, &bi}};
      for (int o = 0; o < 2; ++o) {
        auto& re = *parts[o][0];
        auto& im = *parts[o][1];
        for (int k = 0; k < n; ++k) energy[o] += re[k] * re[k] + im[k] * im[k];
      }
      const double r = std::sqrt(energy[0] * energy[1]);
      // `r` is zero when an operand is all zeros; the division is then left out.
      for (int k = 0; k < n; ++k) put(k, r != 0.0 ? xr[k] / r : xr[k], 0.0);
      break;
    }
    case kDspThd: case kDspIhd: {
      // Operand 1 is taken as a spectrum already and is not transformed here.
      const int c = FundamentalIndex(g, n > 1 ? re2[1] : 0.0);
      // One hundredth of the fundamental, so results are in percent; a zero fundamental leaves
      // plain magnitudes.
      double reference = std::hypot(xr[c], xi[c]) / 100.0;
      if (reference == 0.0) reference = 1.0;
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        double v = 0.0;
        // Bins up to the fundamental and above N/2 give 0. With a fundamental of 100 followed by
        // harmonics 3 and 4, THD gives 3 then 5, the running root of the squares, and IHD gives 3
        // then 4.
        if (k > c && k <= n / 2) {
          const double m2 = xr[k] * xr[k] + xi[k] * xi[k];
          sum += m2;
          v = (operation == kDspThd ? std::sqrt(sum) : std::sqrt(m2)) / reference;
        }
        put(k, v, 0.0);
      }
      break;
    }
    case kDspReal:
      for (int k = 0; k < n; ++k) im1[k] = 0.0;
      break;
    case kDspImag:
      for (int k = 0; k < n; ++k) put(k, xi[k], 0.0);
      break;
    case kDspMag:
      for (int k = 0; k < n; ++k) put(k, std::hypot(xr[k], xi[k]), 0.0);
      break;
    case kDspPhase:
      for (int k = 0; k < n; ++k) put(k, std::atan2(xi[k], xr[k]) * kDegreesPerRadian, 0.0);
      break;
    case kDspCumulative: {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        // Only the lower half of the bins is summed: magnitudes 3 and 4 give 3, then 5. The upper
        // half is set to 0.
        if (k < n / 2) sum += xr[k] * xr[k] + xi[k] * xi[k];
        put(k, k < n / 2 ? std::sqrt(sum) : 0.0, 0.0);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace kv
