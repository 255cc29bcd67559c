// The normalised prototypes against scipy.signal on the same requirements.
// Expected values were computed once with scipy 1.10 (Debian python3-scipy):
// buttap, cheb1ap, cheb2ap, ellipap and besselap(norm='delay'); the elliptic
// attenuations from the selectivity through the degree equation solved with
// scipy.special.ellipk. The Bessel table holds six significant digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filter/prototypes.h"

namespace kv::test {
namespace {

struct Pole {
  double sigma, omega;  // -sigma +- j omega, omega >= 0
};

std::vector<Pole> StagePoles(int n) {
  const FilterWork& w = GetFilterWork();
  std::vector<Pole> poles;
  for (int i = 0; i < (n + 1) / 2; ++i) poles.push_back({std::fabs(w.PoleRe[i]), std::fabs(w.PoleIm[i])});
  std::sort(poles.begin(), poles.end(), [](const Pole& a, const Pole& b) { return a.sigma < b.sigma; });
  return poles;
}

struct PoleCase {
  const char* name;
  int response;
  int n;
  double ripple, selectivity, attenuation;
  std::vector<Pole> poles;    // sorted by sigma
  std::vector<double> zeros;  // transmission-zero frequencies, ascending
};

const PoleCase kPoleCases[] = {
    {"Butterworth 4", 0, 4, 0, 0, 0, {{0.382683, 0.923880}, {0.923880, 0.382683}}, {}},
    {"Butterworth 5", 0, 5, 0, 0, 0, {{0.309017, 0.951057}, {0.809017, 0.587785}, {1.0, 0.0}}, {}},
    {"Chebyshev 0.5 dB 3", 1, 3, 0.5, 0, 0, {{0.313228, 1.021928}, {0.626457, 0.0}}, {}},
    {"Chebyshev 1 dB 3", 1, 3, 1.0, 0, 0, {{0.247085, 0.965999}, {0.494171, 0.0}}, {}},
    {"Chebyshev 0.5 dB 4", 1, 4, 0.5, 0, 0, {{0.175353, 1.016253}, {0.423340, 0.420946}}, {}},
    {"Chebyshev 1 dB 4", 1, 4, 1.0, 0, 0, {{0.139536, 0.983379}, {0.336870, 0.407329}}, {}},
    {"Inverse Chebyshev 4, 40 dB", 4, 4, 0, 0, 40, {{0.171160, 0.476102}, {0.504537, 0.240790}},
     {1.082392, 2.613126}},
    {"Inverse Chebyshev 5, 30 dB", 4, 5, 0, 0, 30,
     {{0.162410, 0.734928}, {0.622249, 0.664712}, {1.077871, 0.0}}, {1.051462, 1.701302}},
    {"Elliptic 3, 1 dB, S 2", 3, 3, 1.0, 2.0, 0, {{0.217034, 0.981575}, {0.539958, 0.0}}, {2.270068}},
    {"Elliptic 4, 0.5 dB, S 1.5", 3, 4, 0.5, 1.5, 0, {{0.127481, 1.021854}, {0.460003, 0.510122}},
     {1.592342, 3.478406}},
    {"Elliptic 5, 0.5 dB, S 1.2", 3, 5, 0.5, 1.2, 0,
     {{0.057875, 1.011846}, {0.268528, 0.777460}, {0.497945, 0.0}}, {1.233340, 1.722895}},
    {"Bessel 3", 2, 3, 0, 0, 0, {{1.838907, 1.754381}, {2.322185, 0.0}}, {}},
    {"Bessel 4", 2, 4, 0, 0, 0, {{2.103789, 2.657418}, {2.896211, 0.867234}}, {}},
};

TEST(Prototypes, PolesAndZerosAgreeWithScipy) {
  for (const PoleCase& c : kPoleCases) {
    GetFilterWork().Clear();
    ASSERT_EQ(ComputePrototype(c.response, c.n, c.ripple, c.selectivity, c.attenuation), 0) << c.name;
    const auto poles = StagePoles(c.n);
    ASSERT_EQ(poles.size(), c.poles.size()) << c.name;
    for (size_t i = 0; i < poles.size(); ++i) {
      EXPECT_NEAR(poles[i].sigma, c.poles[i].sigma, 1e-5) << c.name << " pole " << i;
      EXPECT_NEAR(poles[i].omega, c.poles[i].omega, 1e-5) << c.name << " pole " << i;
    }
    std::vector<double> zeros;
    for (int i = 0; i < c.n / 2; ++i)
      if (GetFilterWork().ZeroSq[i] > 0) zeros.push_back(std::sqrt(GetFilterWork().ZeroSq[i]));
    std::sort(zeros.begin(), zeros.end());
    ASSERT_EQ(zeros.size(), c.zeros.size()) << c.name;
    for (size_t i = 0; i < zeros.size(); ++i) EXPECT_NEAR(zeros[i], c.zeros[i], 2e-6) << c.name;
  }
}

// Each stage's b1 and b0 are those of its own pole pair.
TEST(Prototypes, StageDenominatorsComeFromTheirPoles) {
  GetFilterWork().Clear();
  ASSERT_EQ(ComputePrototype(0, 4, 0, 0, 0), 0);
  EXPECT_NEAR(GetFilterWork().StageB1[0], 0.765367, 1e-6);
  EXPECT_NEAR(GetFilterWork().StageB1[1], 1.847759, 1e-6);
  EXPECT_NEAR(GetFilterWork().StageB0[0], 1.0, 1e-12);
  EXPECT_NEAR(GetFilterWork().StageB0[1], 1.0, 1e-12);
  for (int response : {1, 3, 4}) {
    GetFilterWork().Clear();
    ASSERT_EQ(ComputePrototype(response, 6, 0.5, 1.5, 40), 0);
    for (int i = 0; i < 3; ++i) {
      const FilterWork& w = GetFilterWork();
      EXPECT_NEAR(w.StageB1[i], 2 * std::fabs(w.PoleRe[i]), 1e-9) << response;
      EXPECT_NEAR(w.StageB0[i], w.PoleRe[i] * w.PoleRe[i] + w.PoleIm[i] * w.PoleIm[i], 1e-9) << response;
    }
  }
  // The elliptic stage with the lowest zero holds the pole pair nearest the
  // j axis (the pairing of the textbook tables).
  GetFilterWork().Clear();
  ASSERT_EQ(ComputePrototype(3, 4, 0.5, 1.5, 0), 0);
  EXPECT_NEAR(std::sqrt(GetFilterWork().ZeroSq[0]), 1.592342, 2e-6);
}

// A Chebyshev ripple of 0 dB is taken as 0.001 dB.
TEST(Prototypes, ChebyshevRippleHasAFloor) {
  GetFilterWork().Clear();
  ChebyshevPoles(3, 0);
  const double a = GetFilterWork().PoleRe[0];
  GetFilterWork().Clear();
  ChebyshevPoles(3, 0.001);
  EXPECT_DOUBLE_EQ(GetFilterWork().PoleRe[0], a);
}

// The Bessel factors of the unit-delay polynomials, each order (scipy
// besselap, norm='delay'), including order 9's first factor.
TEST(Prototypes, BesselFactorsAreThoseOfTheUnitDelayPolynomials) {
  struct Row {
    int n;
    double b1, b0;  // the highest-Q factor
  };
  const Row rows[] = {{2, 3, 3},           {5, 4.64935, 18.1563}, {7, 5.37135, 36.5968},
                      {9, 5.95852, 62.0414}, {10, 6.21783, 77.4427}};
  for (const Row& r : rows) {
    GetFilterWork().Clear();
    BesselPoles(r.n);
    EXPECT_NEAR(GetFilterWork().StageB1[0], r.b1, 1e-5) << r.n;
    EXPECT_NEAR(GetFilterWork().StageB0[0], r.b0, 1e-4) << r.n;
  }
  GetFilterWork().Clear();
  BesselPoles(5);
  EXPECT_NEAR(GetFilterWork().PoleRe[2], 3.64674, 1e-5);  // the first-order stage
  EXPECT_EQ(GetFilterWork().PoleIm[2], 0);
}

TEST(Prototypes, EllipticIntegralAndPolynomialHelpers) {
  // K(k) for k = 0.5, 0.9 (scipy.special.ellipk(m = k^2)).
  EXPECT_NEAR(EllipticK(0.5), 1.685750, 1e-6);
  EXPECT_NEAR(EllipticK(0.9), 2.280549, 1e-6);
  double c[4];
  const double roots[] = {1, 2, 3};
  PolyFromRoots(roots, 3, c);  // (s+1)(s+2)(s+3) = s^3 + 6 s^2 + 11 s + 6
  EXPECT_DOUBLE_EQ(c[0], 6);
  EXPECT_DOUBLE_EQ(c[1], 11);
  EXPECT_DOUBLE_EQ(c[2], 6);
  EXPECT_DOUBLE_EQ(c[3], 1);
  // (s^2 + s + 1)(s^2 + 3 s + 5)(s + 2) = s^5 + 6 s^4 + 17 s^3 + 26 s^2 + 21 s + 10
  const double poly[] = {1, 6, 17, 26, 21, 10};
  double p[3], q[3], root = 0;
  int found = 0;
  ASSERT_EQ(BairstowFactor(poly, 5, p, q, &found, &root), 0);
  ASSERT_EQ(found, 2);
  std::vector<std::pair<double, double>> factors = {{p[0], q[0]}, {p[1], q[1]}};
  std::sort(factors.begin(), factors.end());
  EXPECT_NEAR(factors[0].first, 1, 1e-9);
  EXPECT_NEAR(factors[0].second, 1, 1e-9);
  EXPECT_NEAR(factors[1].first, 3, 1e-9);
  EXPECT_NEAR(factors[1].second, 5, 1e-9);
  EXPECT_NEAR(root, -2, 1e-9);
}

// Order estimates against the closed forms and scipy's ellipord/buttord.
TEST(Prototypes, OrderEstimates) {
  // Elliptic: scipy.signal.ellipord(1, S, Ap, As, analog=True) gives 4, 6
  // and 11 (the degree equation: 3.32, 5.40, 10.51); with the attenuation an
  // order-3 design reaches (34.45 dB at S = 2, 1 dB) the order is 3.
  EXPECT_EQ(EstimateEllipticOrder(1, 1, 40, 2), 4);
  EXPECT_EQ(EstimateEllipticOrder(0.5, 1, 40, 1.2), 6);
  EXPECT_EQ(EstimateEllipticOrder(0.1, 1, 60, 1.05), 11);
  EXPECT_EQ(EstimateEllipticOrder(1, 1000, 34.4, 2000), 3);
  // Bessel attenuation of the 3 dB-normalised prototypes at twice the 3 dB
  // frequency (scipy besselap(n, norm='mag')): n = 2..5 give 9.815, 12.000,
  // 13.405, 14.063 dB.
  EXPECT_NEAR(BesselAttenuation(4, 1.0), 3.0103, 1e-4);
  EXPECT_NEAR(BesselAttenuation(2, 2.0), 9.8153, 1e-3);
  EXPECT_NEAR(BesselAttenuation(4, 2.0), 13.4054, 1e-3);
  EXPECT_EQ(EstimateBesselOrder(13, 2.0), 4);
  EXPECT_EQ(EstimateBesselOrder(14, 2.0), 5);
  EXPECT_EQ(EstimateBesselOrder(200, 2.0), 10);
}

}  // namespace
}  // namespace kv::test
