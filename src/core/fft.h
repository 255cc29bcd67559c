// The discrete Fourier transform of a power-of-two number of complex
// samples, in place (iterative radix-2).
#pragma once

namespace kv {

// Forward: X[k] = sum x[n] e^(-j 2 pi k n / N). Inverse: x[n] = (1/N) sum
// X[k] e^(+j 2 pi k n / N). False (nothing changed) when n is not a power
// of two.
bool Fft(int n, double* re, double* im, bool inverse);

}  // namespace kv
