// A reference integration of the Jiles-Atherton equations, written apart
// from the core model's code, that core tests compare the simulated
// magnetisation with.
#pragma once

#include <cmath>
#include <vector>

namespace kvtest {

struct CoreParams {
  double ms = 1.6e6, a = 1000, k = 500, c = 0.2, alpha = 1e-4;
};

// The anhysteretic magnetisation at field h: Man = MS L((h + alpha Man) / A)
// with L(x) = coth x - 1/x, solved by fixed-point iteration.
inline double Anhysteretic(const CoreParams& p, double h) {
  double man = 0.0;
  for (int i = 0; i < 12; ++i) {
    const double x = (h + p.alpha * man) / p.a;
    const double l = std::fabs(x) < 1e-4 ? x / 3.0 : 1.0 / std::tanh(x) - 1.0 / x;
    man = p.ms * l;
  }
  return man;
}

// dM/dH = c/(1+c) dMan/dH + (Man - M) / (delta K (1+c)), the irreversible
// part only where it moves M towards Man, integrated along the applied field
// hmax sin(w t) over `cycles` periods in fine steps; returns M at each of
// the times asked for. With an air gap of PATH / gapRatio the applied field
// is the core's field plus M / gapRatio, so the core's field moves by
// dHapplied / (1 + (dM/dH) / gapRatio).
inline std::vector<double> ReferenceMagnetisation(const CoreParams& p, double hmax, const std::vector<double>& phases,
                                                  double gapRatio = 0.0) {
  std::vector<double> out;
  const int steps = 100000;
  double m = 0.0, h = 0.0;
  size_t next = 0;
  const double last = phases.back();
  for (int i = 0; i < steps && next < phases.size(); ++i) {
    const double ph0 = last * i / steps, ph1 = last * (i + 1) / steps;
    while (next < phases.size() && phases[next] <= ph0) {
      out.push_back(m);
      ++next;
    }
    const double applied = hmax * (std::sin(ph1) - std::sin(ph0));
    if (applied == 0.0) continue;
    auto slope = [&](double hc, double mm) {
      const double e = 1e-3 * p.a;
      const double dman = (Anhysteretic(p, hc + e) - Anhysteretic(p, hc - e)) / (2 * e);
      const double delta = applied > 0 ? 1.0 : -1.0;
      double irreversible = (Anhysteretic(p, hc) - mm) / (delta * p.k * (1 + p.c));
      if (irreversible < 0) irreversible = 0;
      return p.c / (1 + p.c) * dman + irreversible;
    };
    auto coreStep = [&](double s) { return gapRatio > 0.0 ? applied / (1.0 + s / gapRatio) : applied; };
    // Midpoint rule.
    const double s0 = slope(h, m), dh0 = coreStep(s0);
    const double s1 = slope(h + 0.5 * dh0, m + 0.5 * s0 * dh0), dh = coreStep(s1);
    h += dh;
    m += s1 * dh;
  }
  while (out.size() < phases.size()) out.push_back(m);
  return out;
}

}  // namespace kvtest
