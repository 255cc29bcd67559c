// Doubly terminated LC ladders between equal source and load resistances:
// the classical g values of the Butterworth and Chebyshev prototypes turned
// into the inductors and capacitors of each type. "Standard" ladders begin
// with a shunt element, "Dual" ones with a series element.
#include <cmath>
#include <vector>

#include "filter/filter_design.h"

namespace kv {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> ButterworthG(int n) {
  std::vector<double> g(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) g[size_t(i)] = 2 * std::sin((2 * i - 1) * kPi / (2 * n));
  return g;
}

// The ladder form of Matthaei, Young and Jones.
std::vector<double> ChebyshevG(int n, double rippleDb) {
  if (rippleDb < 1e-6) rippleDb = 1e-6;
  const double beta = std::log(1 / std::tanh(rippleDb * 0.05757052389176741));
  const double gamma = std::sinh(beta / (2 * n));
  std::vector<double> a(size_t(n) + 1), b(size_t(n) + 1), g(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) {
    a[size_t(i)] = std::sin((2 * i - 1) * kPi / (2 * n));
    b[size_t(i)] = gamma * gamma + std::pow(std::sin(i * kPi / n), 2);
  }
  g[1] = 2 * a[1] / gamma;
  for (int i = 2; i <= n; ++i) g[size_t(i)] = 4 * a[size_t(i - 1)] * a[size_t(i)] / (b[size_t(i - 1)] * g[size_t(i - 1)]);
  return g;
}

}  // namespace

void CFilterDesign::PassiveLadderValues(int n, double ripple, double R, double F0, double bandwidthHz) {
  std::vector<double> g;
  if (Spec.Response == kButterworth)
    g = ButterworthG(n);
  else if (Spec.Response == kChebyshev)
    g = ChebyshevG(n, ripple);
  else
    return;
  const double w0 = 2 * kPi * F0, Bw = 2 * kPi * bandwidthHz;
  const bool dual = Spec.PassiveCircuit == kPassiveDual;
  for (int i = 1; i <= n; ++i) {
    const int slot = (i - 1) / 2 + 1;
    if (slot >= kFilterStageSlots) break;
    const bool even = i % 2 == 0;
    const bool shunt = dual ? even : !even;
    const double m = shunt ? g[size_t(i)] / R : g[size_t(i)] * R;
    double& C1 = E(kC1, slot);
    double& L1 = E(kL1, slot);
    double& C2 = E(kC1 + 1, slot);
    double& L2 = E(kL1 + 1, slot);
    // Bandpass and notch resonators: the second pair for even elements, and
    // for the series (Standard) or shunt (Dual) elements of the second form.
    const bool second = shunt ? (even || dual) : (even || !dual);
    double& C = second ? C2 : C1;
    double& L = second ? L2 : L1;
    switch (Spec.Type) {
      case kLowPass:
        if (shunt)
          C1 = m / w0;
        else
          L1 = m / w0;
        break;
      case kHighPass:
        if (shunt)
          L1 = 1 / (w0 * m);
        else
          C1 = 1 / (w0 * m);
        break;
      case kBandPass:
        if (shunt) {  // parallel resonator
          C = m / Bw;
          L = Bw / (w0 * w0 * m);
        } else {  // series resonator
          L = m / Bw;
          C = Bw / (w0 * w0 * m);
        }
        break;
      case kNotch:
        if (shunt) {  // series resonator to ground
          C = m * Bw / (w0 * w0);
          L = 1 / (m * Bw);
        } else {  // parallel resonator in series
          L = m * Bw / (w0 * w0);
          C = 1 / (m * Bw);
        }
        break;
      default: break;
    }
  }
}

}  // namespace kv
