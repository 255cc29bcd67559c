// The polynomial source device: SPICE2's monomial order, the value and the
// partial derivatives by hand, the powers of zero and the range limits.
#include <gtest/gtest.h>

#include <vector>

#include "devices/poly_source.h"

namespace {

TEST(PolyDevice, MonomialOrder) {
  struct Case {
    int n;
    std::vector<std::vector<int>> sequence;  // exponents e[1..n] after each advance
  } cases[] = {
      {1, {{1}, {2}, {3}}},
      {2, {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}}},
      {3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2},
           {3, 0, 0}}},
  };
  for (const Case& k : cases) {
    std::vector<int> e(size_t(k.n) + 1, 0);
    for (size_t step = 0; step < k.sequence.size(); ++step) {
      kv::NextPolyExponents(e, k.n);
      EXPECT_EQ(std::vector<int>(e.begin() + 1, e.end()), k.sequence[step]) << "n " << k.n << " step " << step;
    }
  }
}

kv::PolySourceRecord Source(std::vector<double> c, std::vector<double> x) {
  kv::PolySourceRecord s;
  s.coefficients.assign(1, 0.0);
  s.coefficients.insert(s.coefficients.end(), c.begin(), c.end());
  s.coefficientCount = int(c.size());
  s.inputCount = int(x.size());
  s.terms.resize(x.size() + 1);
  for (size_t i = 0; i < x.size(); ++i) s.terms[i + 1].control = x[i];
  return s;
}

TEST(PolyDevice, ValueAndPartialDerivatives) {
  // f = 0.5 + x1 + 2 x2 + 0.3 x1^2 + 0.4 x1 x2 + 0.25 x2^2 at (1.5, -0.7):
  // f = 0.9775, df/dx1 = 1 + 0.6 x1 + 0.4 x2 = 1.62, df/dx2 = 2 + 0.4 x1 + 0.5 x2 = 2.25.
  const auto s = Source({0.5, 1, 2, 0.3, 0.4, 0.25}, {1.5, -0.7});
  struct Case { int k; double expected; } cases[] = {{0, 0.9775}, {1, 1.62}, {2, 2.25}};
  for (const Case& c : cases) EXPECT_NEAR(kv::EvalPolynomial(c.k, s), c.expected, 1e-12) << c.k;
}

TEST(PolyDevice, PowersAndRangeLimits) {
  EXPECT_EQ(kv::PolyPower(5, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(kv::PolyPower(5, 2.0), 32.0);
  EXPECT_DOUBLE_EQ(kv::PolyPower(3, -2.0), -8.0);
  struct Case { double c0; double expected; } cases[] = {{1e-40, 1e-30}, {-1e-40, -1e-30}, {-1e40, -1e30},
                                                         {1e40, 1e30}, {0.0, 0.0}};
  for (const Case& c : cases) EXPECT_EQ(kv::EvalPolynomial(0, Source({c.c0}, {1.0})), c.expected) << c.c0;
  // x^6 at x = 0 (a power above four of zero) contributes nothing.
  EXPECT_EQ(kv::EvalPolynomial(0, Source({0, 0, 0, 0, 0, 0, 7}, {0.0})), 0.0);
}

}  // namespace
