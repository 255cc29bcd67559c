// The design computation from requirements to transfer function, against
// scipy.signal on the same requirements. The expected gains were computed
// once with scipy 1.10 (Debian python3-scipy): buttord/cheb1ord/cheb2ord/
// ellipord for the orders, butter/cheby1/cheby2/ellip (analog=True, the
// band types by scipy's own transformations) and freqs for |H| in dB. The
// elliptic attenuation of a Mode 2 design follows from its order, ripple and
// selectivity through the degree equation (scipy.special.ellipk). Our even-
// order Chebyshev and elliptic responses keep unit gain at DC (their ripple
// lies above 0 dB, as the requirements polygon draws it) where scipy's lies
// below: those rows add the ripple to scipy's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_design.h"
#include "filter/prototypes.h"
#include "filter/transfer_function.h"
#include "filter_fixture.h"

namespace kv::test {
namespace {

struct ResponseRow {
  const char* name;
  int order;
  std::vector<double> frequencies;
  std::vector<double> gainsDb;
};

// The requirements of each row, in the order of kScipyRows.
void Specify(CFilterDesign& d, int row) {
  FilterSpec& s = d.Spec;
  switch (row) {
    case 0: s.Type = kLowPass, s.Response = kButterworth, s.LowPass1 = {0, 0, 1000, 20, 2000}; break;
    case 1: s.Type = kLowPass, s.Response = kChebyshev, s.LowPass1 = {0, 1, 1000, 40, 2000}; break;
    case 2: s.Type = kLowPass, s.Response = kElliptic, s.LowPass1 = {0, 0.5, 1000, 40, 1500}; break;
    case 3: s.Type = kLowPass, s.Response = kInverseChebyshev, s.LowPass1 = {0, 0, 1000, 40, 2000}; break;
    case 4: s.Type = kHighPass, s.Response = kButterworth, s.HighPass1 = {0, 0, 2000, 20, 1000}; break;
    case 5:
      s.Type = kHighPass, s.Response = kChebyshev, s.Mode[kHighPass] = 2;
      s.LowHigh2 = {6, 1000, 0.5, 5, 1.5};
      break;
    case 6:
      s.Type = kHighPass, s.Response = kElliptic, s.Mode[kHighPass] = 2;
      s.LowHigh2 = {0, 1000, 1, 4, 1.5};
      break;
    case 7:
      s.Type = kBandPass, s.Response = kButterworth;
      s.BandPass1 = {1000, 0, 0, 100, 20, 200, {}};
      break;
    case 8:
      s.Type = kBandPass, s.Response = kChebyshev, s.Mode[kBandPass] = 2;
      s.BandNotch2 = {0, 1000, 1, 3, 1.5, 10};
      break;
    case 9:
      s.Type = kBandPass, s.Response = kElliptic, s.Mode[kBandPass] = 2;
      s.BandNotch2 = {0, 1000, 0.5, 4, 1.5, 5};
      break;
    case 10:
      s.Type = kNotch, s.Response = kButterworth, s.Mode[kNotch] = 2;
      s.BandNotch2 = {0, 1000, 1, 2, 1.5, 2};
      break;
    case 11:
      s.Type = kNotch, s.Response = kChebyshev;
      s.Notch1 = {1000, 0, 1, 200, 20, 100, {}};
      break;
    case 12:
      s.Type = kNotch, s.Response = kElliptic, s.Mode[kNotch] = 2;
      s.BandNotch2 = {0, 1000, 1, 3, 2, 3};
      break;
  }
}

const ResponseRow kScipyRows[] = {
    {"Butterworth low-pass Mode 1", 4, {100, 300, 700, 1000, 1300, 2000, 5000, 20000}, {-0.0000, -0.0003, -0.2434, -3.0103, -9.6177, -24.0993, -55.9176, -104.0824}},
    {"Chebyshev low-pass Mode 1", 5, {100, 300, 700, 1000, 1300, 2000, 5000, 20000}, {-0.2518, -0.9980, -0.4787, -1.0000, -21.0017, -45.3060, -87.6702, -148.2900}},
    {"Elliptic low-pass Mode 1", 5, {100, 300, 700, 1000, 1300, 2000, 5000, 20000}, {-0.0931, -0.4734, -0.0695, -0.5000, -27.5766, -54.1024, -50.8582, -60.4985}},
    {"Inverse Chebyshev low-pass Mode 1", 5, {100, 300, 700, 1000, 1300, 2000, 5000, 20000}, {-0.0000, -0.0000, -0.0064, -0.3193, -4.6069, -40.0000, -41.0724, -46.3719}},
    {"Butterworth high-pass Mode 1", 4, {100, 500, 1000, 1500, 2000, 3000, 10000}, {-104.0824, -48.1649, -24.0993, -10.4095, -3.0103, -0.1662, -0.0000}},
    {"Chebyshev high-pass Mode 2, 6 dB", 5, {100, 500, 1000, 1500, 2000, 3000, 10000}, {-108.8377, -36.0387, 5.5000, 5.8768, 5.8695, 5.5077, 5.8795}},
    {"Elliptic high-pass Mode 2", 4, {100, 500, 1000, 1500, 2000, 3000, 10000}, {-39.7678, -38.5261, 0.0000, 0.2173, 0.9126, 0.8474, 0.1052}},
    {"Butterworth bandpass Mode 1", 4, {700, 850, 900, 950, 1000, 1040, 1100, 1200, 1500}, {-68.8270, -40.7935, -25.5129, -3.0103, 0.0000, -0.7293, -22.8996, -45.3387, -73.7349}},
    {"Chebyshev bandpass Mode 2", 3, {700, 850, 900, 950, 1000, 1040, 1100, 1200, 1500}, {-57.6684, -36.1230, -23.6694, -1.0000, -0.0063, -0.1073, -21.4137, -39.6845, -61.3802}},
    {"Elliptic bandpass Mode 2", 4, {700, 850, 900, 950, 1000, 1040, 1100, 1200, 1500}, {-62.6998, -51.8022, -0.0000, 0.4925, 0.0141, 0.4993, -0.0000, -36.0939, -46.6166}},
    {"Butterworth notch Mode 2", 2, {300, 600, 750, 900, 980, 1020, 1100, 1250, 1600, 3000}, {-0.0043, -0.3053, -3.0103, -21.9360, -53.2144, -27.8134, -12.4540, -3.0103, -0.2494, -0.0052}},
    {"Chebyshev notch Mode 1", 3, {300, 600, 750, 900, 980, 1020, 1100, 1250, 1600, 3000}, {-0.0442, -0.3204, -0.7934, -1.0000, -55.2810, -42.1982, -1.0000, -0.9591, -0.3598, -0.0556}},
    {"Elliptic notch Mode 2", 3, {300, 600, 750, 900, 980, 1020, 1100, 1250, 1600, 3000}, {-0.1084, -0.6726, -0.9237, -28.5164, -48.3810, -35.2022, -18.5515, -0.6387, -0.6978, -0.1298}},
};

double GainDb(TransferFunction& h, double f) {
  double re, im;
  EXPECT_TRUE(h.Evaluate(f, &re, &im)) << f;
  return 10 * std::log10(re * re + im * im);
}

class DesignTest : public FilterFixture {};

TEST_F(DesignTest, TransferFunctionsAgreeWithScipy) {
  for (size_t row = 0; row < std::size(kScipyRows); ++row) {
    const ResponseRow& r = kScipyRows[row];
    CActiveFilterDesign d;
    d.ResetDefaults();
    d.ViewCir = 0;
    std::strcpy(d.PolyFormat, "12G");
    Specify(d, int(row));
    ASSERT_EQ(d.Design(0), 0) << r.name << "\n" << messages.Text();
    EXPECT_EQ(d.Order, r.order) << r.name;
    TransferFunction h;
    const std::string& text = d.Spec.Type == kLowPass ? d.LowPassText : d.TransformedText;
    ASSERT_EQ(h.Compile(d.PolynomialText, text), 0) << r.name << "\n" << text;
    for (size_t i = 0; i < r.frequencies.size(); ++i) {
      const double expected = r.gainsDb[i];
      EXPECT_NEAR(GainDb(h, r.frequencies[i]), expected, std::max(0.005, std::fabs(expected) * 1e-4))
          << r.name << " at " << r.frequencies[i] << " Hz\n" << text;
    }
  }
}

// The default polynomial format (five significant digits) keeps the ideal
// response within a few thousandths of a dB in the pass band.
TEST_F(DesignTest, DefaultTextPrecisionIsEnoughForThePassBand) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.ViewCir = 0;
  Specify(d, 1);
  ASSERT_EQ(d.Design(0), 0) << messages.Text();
  TransferFunction h;
  ASSERT_EQ(h.Compile(d.PolynomialText, d.LowPassText), 0);
  EXPECT_NEAR(GainDb(h, 300), -0.9980, 0.003);
  EXPECT_NEAR(GainDb(h, 1000), -1.0000, 0.003);
}

// Fc 1 kHz, Fs 2 kHz, As 20 dB: D = sqrt(99), E = 2, n = ceil(2.2976/0.6931)
// = 4; the two stages of b1 = 2 sin(pi/8) and 2 sin(3 pi/8) at 1 kHz.
TEST_F(DesignTest, ButterworthOrderAndStages) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.ViewCir = 0;
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_EQ(d.Order, 4);
  EXPECT_EQ(d.StageCount, 2);
  EXPECT_NEAR(d.StageF0[0], 1000, 1e-9);
  EXPECT_NEAR(d.StageF0[1], 1000, 1e-9);
  EXPECT_NEAR(1 / d.StageQ[0], 0.765367, 1e-6);
  EXPECT_NEAR(1 / d.StageQ[1], 1.847759, 1e-6);
  EXPECT_NEAR(d.Spec.LowPass1.PassbandRipple, DefaultRipple(), 1e-12);
}

// Order estimates of the Mode 1 requirements against scipy's cheb1ord,
// ellipord, buttord and cheb2ord (analog): Chebyshev Ap 1, As 40 and a ratio
// of 2 gives acosh(D)/acosh(E) = 4.54 -> 5; a ratio of 1.1 needs 14,
// elliptic 6, Butterworth 49; inverse Chebyshev at 3 and 60 dB 5.
TEST_F(DesignTest, OrderForRippleAttenuationAndRatio) {
  struct Case {
    int response;
    double ripple, atten, fs;
    int order;
  };
  const Case cases[] = {
      {kChebyshev, 1, 40, 2000, 5}, {kChebyshev, 1, 40, 1100, 14}, {kElliptic, 1, 40, 1100, 6},
      {kButterworth, 0, 40, 1100, 49}, {kInverseChebyshev, 0, 60, 3000, 5},
  };
  for (const Case& c : cases) {
    CActiveFilterDesign d;
    d.ResetDefaults();
    d.ViewCir = 0;
    d.OrderOnly = 1;
    d.Spec.Response = c.response;
    d.Spec.LowPass1 = {0, c.ripple, 1000, c.atten, c.fs};
    ASSERT_EQ(d.Design(0), 0);
    EXPECT_EQ(d.Order, c.order) << c.response << " " << c.fs;
  }
}

// The design refuses what it cannot build, with its message, and keeps the
// last good requirements.
TEST_F(DesignTest, RequirementErrors) {
  struct Case {
    const char* what;
    void (*specify)(FilterSpec&);
    int message;
  };
  const Case cases[] = {
      {"stopband below passband", [](FilterSpec& s) { s.LowPass1.Stopband = 500; }, 13633},
      {"high-pass Fc below Fs",
       [](FilterSpec& s) {
         s.Type = kHighPass;
         s.HighPass1.Passband = 500;
       },
       13634},
      {"bandpass PB not below SB",
       [](FilterSpec& s) {
         s.Type = kBandPass;
         s.BandPass1.Passband = 300;
       },
       13630},
      {"bandpass PB/2 beyond the centre",
       [](FilterSpec& s) {
         s.Type = kBandPass;
         s.BandPass1 = {100, 0, 1, 250, 20, 300, {}};
       },
       13635},
      {"notch PB not above SB",
       [](FilterSpec& s) {
         s.Type = kNotch;
         s.Notch1.Passband = 50;
       },
       13645},
      {"order above 32",
       [](FilterSpec& s) {
         s.Response = kButterworth;
         s.LowPass1 = {0, 1, 1000, 100, 1100};
       },
       13631},
      {"Bessel above 10",
       [](FilterSpec& s) {
         s.Response = kBessel;
         s.Mode[kLowPass] = 2;
         s.LowHigh2.Order = 12;
       },
       13632},
  };
  for (const Case& c : cases) {
    CActiveFilterDesign d;
    d.ResetDefaults();
    d.ViewCir = 0;
    ASSERT_EQ(d.Design(0), 0);
    const LowHighMode2 good2 = d.SavedSpec.LowHigh2;
    const EdgeSpec good1 = d.SavedSpec.LowPass1;
    const int goodType = d.SavedSpec.Type, goodResponse = d.SavedSpec.Response;
    c.specify(d.Spec);
    messages.Clear();
    EXPECT_EQ(d.Design(0), 15055) << c.what;
    EXPECT_EQ(messages.Ids(), std::vector<int>{c.message}) << c.what << "\n" << messages.Text();
    EXPECT_EQ(d.SavedSpec.Type, goodType) << c.what;
    EXPECT_EQ(d.SavedSpec.Response, goodResponse) << c.what;
    EXPECT_EQ(d.SavedSpec.LowHigh2.Order, good2.Order) << c.what;
    EXPECT_EQ(d.SavedSpec.LowPass1.Stopband, good1.Stopband) << c.what;
    // Asking only for the order never shows a message.
    messages.Clear();
    d.OrderOnly = 1;
    d.Design(0);
    EXPECT_TRUE(messages.Ids().empty()) << c.what;
  }
}

// An order of 33 is named in the message with the limit 32.
TEST_F(DesignTest, OrderLimitMessageNamesTheOrder) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.ViewCir = 0;
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2.Order = 33;
  EXPECT_EQ(d.Design(0), 15055);
  EXPECT_NE(messages.Text().find("order 33"), std::string::npos) << messages.Text();
  EXPECT_NE(messages.Text().find("between 2 and 32"), std::string::npos) << messages.Text();
}

// The passive designer builds only odd Chebyshev orders: an order of 4 from
// Mode 1 becomes 5 silently; one typed in Mode 2 is raised with a message.
TEST_F(DesignTest, PassiveChebyshevOrdersAreOdd) {
  CPassiveFilterDesign d;
  d.ResetDefaults();
  d.ViewCir = 0;
  d.Spec.Response = kChebyshev;
  d.Spec.LowPass1 = {0, 1, 1000, 25, 2000};  // acosh(D)/acosh(E) = 3.1 -> 4
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_EQ(d.Order, 5);
  EXPECT_TRUE(messages.Ids().empty());
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2.Order = 4;
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_EQ(d.Order, 5);
  EXPECT_EQ(messages.Ids(), std::vector<int>{13650});
}

// A delay design delays by the time asked for, whatever its order: the
// cascade's group delay at low frequencies, from the phase of the AP text.
TEST_F(DesignTest, DelayStagesAddUpToTheDelay) {
  for (int order : {2, 4, 6}) {
    CActiveFilterDesign d;
    d.ResetDefaults();
    d.ViewCir = 0;
    std::strcpy(d.PolyFormat, "12G");
    d.Spec.Type = kDelay;
    d.Spec.Response = kBessel;
    d.Spec.Delay2 = {0, order, 1e-3, 1.5};
    ASSERT_EQ(d.Design(0), 0) << messages.Text();
    TransferFunction h;
    ASSERT_EQ(h.Compile(d.PolynomialText, d.TransformedText), 0) << d.TransformedText;
    double re1, im1, re2, im2;
    ASSERT_TRUE(h.Evaluate(1, &re1, &im1));
    ASSERT_TRUE(h.Evaluate(2, &re2, &im2));
    const double phase = std::atan2(im2, re2) - std::atan2(im1, re1);
    EXPECT_NEAR(-phase / (2 * M_PI * 1), 1e-3, 1e-6) << order;
    EXPECT_NEAR(re1 * re1 + im1 * im1, 1.0, 1e-9);  // an all-pass
  }
}

// The texts: U normalised to the design frequency, one stage line per stage.
TEST_F(DesignTest, TextsOfASecondOrderLowPass) {
  CActiveFilterDesign d;
  d.ResetDefaults();
  d.ViewCir = 0;
  d.Spec.Mode[kLowPass] = 2;
  d.Spec.LowHigh2 = {0, 1000, 1, 2, 1.5};
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_EQ(d.PolynomialText, ".define U (S/(2*PI*1000))\r\n");
  EXPECT_EQ(d.LowPassText, ".define LP \r\n+1/(U*U+1.4142*U+1)*\r\n+1\r\n");
  EXPECT_EQ(d.StageTexts[0].rfind("F1 = ", 0), 0u) << d.StageTexts[0];
  d.Spec.LowHigh2.Order = 3;
  ASSERT_EQ(d.Design(0), 0);
  EXPECT_NE(d.LowPassText.find("/(U+1)\r\n"), std::string::npos) << d.LowPassText;
  EXPECT_NE(d.StageTexts[1].find("Pole = -1,0j\r\n"), std::string::npos) << d.StageTexts[1];
}

}  // namespace
}  // namespace kv::test
