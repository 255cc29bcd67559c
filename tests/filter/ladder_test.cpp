// Passive ladders: the element values of doubly terminated Butterworth and
// Chebyshev ladders at 50 ohms, against the g values of the textbook tables
// (Matthaei, Young and Jones, tables 4.05-1 and 4.05-2).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter/filter_design.h"
#include "filter_fixture.h"

namespace kv::test {
namespace {

constexpr double kW0 = 2 * M_PI * 1000;

class LadderTest : public FilterFixture {
 protected:
  // Elements 1..n of a Mode 2 low-pass ladder at 1 kHz, 50 ohms, as g values.
  std::vector<double> G(int response, int order, double ripple, int form) {
    CPassiveFilterDesign d;
    d.ResetDefaults();
    d.ViewCir = 0;
    d.Spec.Response = response;
    d.Spec.PassiveCircuit = form;
    d.Spec.Mode[kLowPass] = 2;
    d.Spec.LowHigh2 = {0, 1000, ripple, order, 1.5};
    EXPECT_EQ(d.Design(0), 0) << messages.Text();
    std::vector<double> g;
    for (int i = 1; i <= order; ++i) {
      const int slot = (i - 1) / 2 + 1;
      const bool shunt = (form == kPassiveDual) == (i % 2 == 0);
      g.push_back(shunt ? d.ElementArrays[kC1][slot] * 50 * kW0 : d.ElementArrays[kL1][slot] * kW0 / 50);
    }
    return g;
  }
};

TEST_F(LadderTest, GValuesOfTheTables) {
  struct Case {
    int response, order;
    double ripple;
    std::vector<double> g;
  };
  const Case cases[] = {
      {kButterworth, 3, 0, {1, 2, 1}},
      {kButterworth, 4, 0, {0.7654, 1.8478, 1.8478, 0.7654}},
      {kChebyshev, 3, 0.5, {1.5963, 1.0967, 1.5963}},
      {kChebyshev, 5, 0.1, {1.1468, 1.3712, 1.9750, 1.3712, 1.1468}},
      {kChebyshev, 3, 1.0, {2.0236, 0.9941, 2.0236}},
  };
  for (const Case& c : cases) {
    for (int form : {kPassiveStandard, kPassiveDual}) {
      const std::vector<double> g = G(c.response, c.order, c.ripple, form);
      ASSERT_EQ(g.size(), c.g.size());
      for (size_t i = 0; i < g.size(); ++i) EXPECT_NEAR(g[i], c.g[i], 1e-4) << c.response << " " << c.order << " " << i;
    }
  }
}

// Butterworth order 3 at 1 kHz, 50 ohms: 3.183 uF, 15.92 mH, 3.183 uF in the
// Standard form (shunt first); the Dual form swaps the roles.
TEST_F(LadderTest, ElementValuesAtFiftyOhms) {
  CPassiveFilterDesign d;
  d.ResetDefaults();
  d.ViewCir = 0;
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2 = {0, 1000, 1, 3, 1.5};
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_NEAR(d.ElementArrays[kC1][1], 3.1831e-6, 1e-10);
  EXPECT_NEAR(d.ElementArrays[kL1][1], 15.915e-3, 1e-6);
  EXPECT_NEAR(d.ElementArrays[kC1][2], 3.1831e-6, 1e-10);
  d.Spec.PassiveCircuit = kPassiveDual;
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_NEAR(d.ElementArrays[kL1][1], 7.9577e-3, 1e-7);
  EXPECT_NEAR(d.ElementArrays[kC1][1], 6.3662e-6, 1e-10);
  EXPECT_NEAR(d.ElementArrays[kL1][2], 7.9577e-3, 1e-7);
  // The impedance scale multiplies inductances and divides capacitances.
  d.Spec.ImpedanceScaleFactor = 2;
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_NEAR(d.ElementArrays[kL1][1], 2 * 7.9577e-3, 1e-7);
  EXPECT_NEAR(d.ElementArrays[kC1][1], 6.3662e-6 / 2, 1e-10);
  // Bessel and elliptic responses make no ladder: the arrays stay preset.
  d.Spec.Response = kElliptic;
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_EQ(d.ElementArrays[kL1][1], 2.0);
}

}  // namespace
}  // namespace kv::test
