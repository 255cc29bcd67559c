// The design computation: from the requirements to the order, design
// frequency, ripple and gain; the prototype and the type's stages, values
// and texts (stage_writers.cpp); denormalised part values and the build.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/complex_math.h"
#include "core/messages.h"
#include "expr/math_faults.h"
#include "filter/filter_design.h"
#include "filter/prototypes.h"

namespace kv {

namespace {

// Carries a filter from its requirements to finished part values. GatherAndCheck reads the
// requirement record for the current mode and works out order, design frequency, gain and
// selectivity; Design stores them, checks limits, sets the scale factors, lets the type's writer
// fill the stages and texts, then denormalises and optionally builds the circuit. The order of
// steps matters, because the writers read the scales and the cleared element arrays. OrderOnly
// stops the run once the order is stored and silences requirement errors. A nonzero code ends the
// run, and SavedSpec keeps the last requirements that succeeded.
constexpr double kTwoPi = 6.283185307179586;

// Mode 1 input errors are reported outside order-only use; both return 15055.
int SpecError(const CFilterDesign& d, int id) {
  if (!d.OrderOnly) ReportMessage("AE", id);
  return 15055;
}

double Acosh(double x) { return AcoshReal(x); }

}  // namespace

// Mode 2 and delay take the order as given; otherwise it is computed from attenuation and band
// edges. Results go out by reference, but Spec is also edited: steepness, ripple, the notch pass
// band and the band edges may be written back.
int CFilterDesign::GatherAndCheck(double& F0, double& Q, double& ripple, double& G, double& P, double& As,
                                  int& n) {
  FilterSpec& s = Spec;
  const int type = s.Type;
  const int response = s.Response;
  const bool plainResponse = response == kButterworth || response == kBessel;
  As = 10;
  Q = 1.0;
  // Fallback ratios for edges or ripple that cannot form one. E is the frequency selectivity and D
  // the attenuation ratio used by the order formulas.
  double E = 10, D = 10;
  const int mode = CurrentMode();
  n = Order;

  // Delay comes this way in either mode; outside mode 2 its steepness is ignored and P is 1. As
  // keeps its preset 10 on this path.
  if (mode == 2 || type == kDelay) {
    switch (type) {
      case kLowPass:
      case kHighPass: {
        LowHighMode2& m = s.LowHigh2;
        G = std::pow(10.0, 0.05 * m.Gain);
        F0 = m.CutoffFrequency;
        if (m.SteepnessFactor < 1) m.SteepnessFactor = 1;
        P = m.SteepnessFactor;
        ripple = plainResponse ? 0 : (m.Ripple > 0 ? m.Ripple : 1.0);
        n = m.Order;
        break;
      }
      case kBandPass:
      case kNotch: {
        BandNotchMode2& m = s.BandNotch2;
        // Half the relative bandwidth. Q = 5 around 1000 Hz gives x = 0.1, edges 900 and 1100, F0
        // = 995 and a design Q of 4.975.
        const double x = m.Q != 0 ? 0.5 / m.Q : 0.5;
        const double lo = (1 - x) * m.CenterFrequency, hi = (1 + x) * m.CenterFrequency;
        F0 = std::sqrt(lo * hi);
        // The design Q of the arithmetic band around the centre. It is not
        // written back: each refresh would shrink the user's Q again.
        Q = hi > lo ? F0 / (hi - lo) : 1.0;
        if (m.SteepnessFactor < 1) m.SteepnessFactor = 1;
        P = m.SteepnessFactor;
        G = std::pow(10.0, 0.05 * m.Gain);
        ripple = plainResponse ? 0 : (m.Ripple > 0 ? m.Ripple : 1.0);
        n = m.Order;
        break;
      }
      default: {  // delay
        DelayMode2& m = s.Delay2;
        if (mode == 2) {
          if (m.SteepnessFactor < 1) m.SteepnessFactor = 1;
          P = m.SteepnessFactor;
        } else {
          P = 1;
        }
        F0 = 1000;
        G = std::pow(10.0, 0.05 * m.Gain);
        ripple = plainResponse ? 0 : 1.0;
        n = m.Order;
        break;
      }
    }
  } else {
    EdgeSpec* edge = nullptr;
    BandSpec* band = nullptr;
    switch (type) {
      case kLowPass: {
        EdgeSpec& e = s.LowPass1;
        // The negated comparison rejects equal edges and NaN as well as swapped ones.
        if (!(e.Stopband > e.Passband)) return SpecError(*this, 13633);
        P = e.Passband != 0 ? e.Stopband / e.Passband : 1;
        G = std::pow(10.0, 0.05 * e.PassbandGain);
        F0 = e.Passband;
        edge = &e;
        break;
      }
      case kHighPass: {
        EdgeSpec& e = s.HighPass1;
        if (!(e.Passband > e.Stopband)) return SpecError(*this, 13634);
        P = e.Stopband != 0 ? e.Passband / e.Stopband : 1;
        G = std::pow(10.0, 0.05 * e.PassbandGain);
        F0 = e.Passband;
        edge = &e;
        break;
      }
      default: {
        BandSpec& b = type == kBandPass ? s.BandPass1 : s.Notch1;
        const double fc = b.CenterFreq;
        if (type == kBandPass) {
          if (!(b.Passband < b.Stopband)) return SpecError(*this, 13630);
          if (!(fc - b.Passband / 2 > 0)) return SpecError(*this, 13635);
          if (!(fc - b.Stopband / 2 > 0)) return SpecError(*this, 13688);
        } else {
          if (!(b.Passband > b.Stopband)) return SpecError(*this, 13645);
          if (!(fc - b.Passband / 2 > 0)) return SpecError(*this, 13639);
          if (!(fc - b.Stopband / 2 > 0)) return SpecError(*this, 13689);
        }
        // The inverse Chebyshev prototype is normalised at its stop-band
        // edge: the bandpass is designed from the stop band outwards.
        const bool inverse = type == kBandPass && response == kInverseChebyshev && !OrderOnly;
        const double PB = inverse ? b.Stopband : b.Passband;
        // Widening by the same ratio keeps the selectivity: a pass band of 100 and a stop band of
        // 200 become 200 and 400.
        const double SB = inverse ? b.Stopband * b.Stopband / b.Passband : b.Stopband;
        const double lo = fc - PB / 2, hi = fc + PB / 2;
        F0 = std::sqrt(lo * hi);
        double slo = fc - SB / 2, shi = fc + SB / 2;
        if (slo == 0) slo = 1;
        if (shi == 0) shi = 1;
        // Pairs each stop edge with its mirror image about F0, since the transformed response is
        // symmetric on a geometric scale. For fc = 1000, PB = 200 and SB = 400 the edges 800 and
        // 1200 give widths 437.5 and 375. The bandpass takes the narrower, so E = 1.875; the notch
        // takes the wider. Both are the harder demand.
        const double w1 = std::fabs(F0 * F0 / slo - slo), w2 = std::fabs(shi - F0 * F0 / shi);
        double width;
        if (type == kBandPass) {
          width = std::min(w1, w2);
          P = E = width / PB;
        } else {
          width = std::max(w1, w2);
          // Keeps the ratio above 1, where its logarithm would otherwise be zero or negative: the
          // stored pass band becomes twice the width and E becomes 2.
          if (!(PB / width > 1)) b.Passband = 2 * width;
          P = E = b.Passband / width;
        }
        G = std::pow(10.0, 0.05 * b.PassbandGain);
        Q = F0 / PB;
        s.BandNotch2.Q = Q;
        b.Edges[0] = fc - PB / 2;
        b.Edges[1] = fc + PB / 2;
        b.Edges[2] = fc - SB / 2;
        b.Edges[3] = fc + SB / 2;
        // The edges kept in the record are those the user entered, not the widened ones the design
        // works with.
        if (inverse) {
          b.Edges[0] = fc - b.Passband / 2;
          b.Edges[1] = fc + b.Passband / 2;
          b.Edges[2] = fc - b.Stopband / 2;
          b.Edges[3] = fc + b.Stopband / 2;
        }
        band = &b;
        break;
      }
    }
    // Either edge or band is set, never both. Ap refers into Spec, so a default ripple replaces
    // the entered one there. A Butterworth design takes the default even over a valid entry, while
    // an order-only run keeps it.
    double& Ap = edge ? edge->PassbandRipple : band->PassbandRipple;
    const double atten = edge ? edge->StopbandAtten : band->StopbandAtten;
    if (!(Ap > 0) || (response == kButterworth && !OrderOnly)) Ap = DefaultRipple();
    if (type == kLowPass || type == kHighPass) {
      const double lo = std::min(edge->Passband, edge->Stopband), hi = std::max(edge->Passband, edge->Stopband);
      if (lo != 0) E = hi / lo;
    }
    const double eps2 = std::pow(10.0, 0.1 * Ap) - 1;
    // With 3 dB ripple, 40 dB attenuation and E = 2, D is 100.2. Butterworth then needs log D /
    // log E = 6.65, so order 7, and Chebyshev acosh D / acosh E = 4.02, so order 5.
    if (eps2 != 0) D = std::sqrt((std::pow(10.0, 0.1 * atten) - 1) / eps2);
    As = atten;
    ripple = plainResponse ? 0 : Ap;

    // The order of each response.
    switch (response) {
      case kButterworth:
        if (E != 0 && D != 0 && std::log(E) != 0) n = int(std::ceil(std::log(D) / std::log(E)));
        break;
      case kChebyshev:
      case kInverseChebyshev: {
        double a = Acosh(E);
        // Edges that coincide give acosh 1 = 0; the floor prevents a division by zero, and the
        // negated test also catches NaN.
        if (!(a > 0.001)) a = 0.001;
        n = int(std::ceil(Acosh(D) / a));
        break;
      }
      case kBessel: {
        // The normalised stop-band frequency of each type: the selectivity
        // (edge ratio) for low- and high-pass, the ratio of the widths for
        // bandpass and notch.
        n = EstimateBesselOrder(atten, E);
        break;
      }
      default: {
        double low, high;
        if (type == kLowPass) {
          low = edge->Passband, high = edge->Stopband;
        } else if (type == kHighPass) {
          low = edge->Stopband, high = edge->Passband;
        } else if (type == kBandPass) {
          low = band->Passband, high = band->Stopband;
        } else {
          const double PB = band->Passband;
          // Dividing by P gives back the mirrored stop width found above.
          low = PB / P, high = PB;
        }
        n = EstimateEllipticOrder(Ap, low, atten, high);
        break;
      }
    }
  }

  // Passive Chebyshev ladders need equal terminations: an odd order.
  if (!Active && (response == kChebyshev || response == kInverseChebyshev) && n % 2 == 0) {
    if (mode == 2 && !OrderOnly) ReportMessage("AE", 13650);
    ++n;
  }
  // This prototype is normalised at its stop-band edge, so the design frequency moves there: a
  // low-pass with edges 1000 and 2000 has P = 2 and F0 = 2000. It comes after the order because
  // the estimates use the entered edges.
  if (response == kInverseChebyshev) {
    if (type == kLowPass) F0 *= P;
    if (type == kHighPass && P != 0) F0 /= P;
  }
  return 0;
}

int CFilterDesign::Design(int build) {
  FilterWork& work = GetFilterWork();
  // Old faults must go first, since ReportMathError decides at the end whether this run succeeded.
  ClearMathErrors();

  // 1. Clear.
  if (SetArrays)
    for (int i = 0; i < kFilterStageSlots; ++i) StageFN[i] = StageF0[i] = StageQ[i] = 0;
  work.Clear();
  for (std::string& text : StageTexts) text.clear();
  TransformedText.clear();
  LowPassText.clear();
  PolynomialText.clear();
  GainAdjustNeeded = 0;
  for (int slot = 0; slot < kFilterStageSlots; ++slot) {
    // The value routines set only some parts of a slot and count on these defaults, in particular
    // on unit capacitors.
    for (int r = 0; r < 12; ++r) ElementArrays[kR1 + r][slot] = kOpenValue;
    for (int c = 0; c < 5; ++c) ElementArrays[kC1 + c][slot] = 1.0;
    for (int l = 0; l < 5; ++l) ElementArrays[kL1 + l][slot] = 1.0;
  }

  // Gather the requirements and the order.
  double F0 = 1000, Q = 1, ripple = 0, G = 1, P = 1, As = 10;
  int n = Order;
  // Failing here leaves the stored order and design frequency as they were, though the stages and
  // texts are already cleared.
  if (int rc = GatherAndCheck(F0, Q, ripple, G, P, As, n)) return rc;

  // 8. Store.
  work.designFrequency = F0;
  Spec.DesignFrequency = F0;
  Spec.DesignRipple = ripple == 0 ? DefaultRipple() : ripple;
  Spec.DesignGain = G;
  // Stages come in pairs of poles, so the smallest design has order 2.
  if (n < 2) n = 2;
  Order = n;
  work.order = n;
  if (OrderOnly) return 0;

  // 9. Checks.
  const int type = Spec.Type;
  if (type == kBandPass && P < 1) {
    ReportMessage("AE", 13644);
    return 15055;
  }
  if (type == kNotch && P < 1) {
    ReportMessage("AE", 13645);
    return 15055;
  }
  if (n > 32) {
    ReportMessage("AE", 13631, n, 32);
    return 15055;
  }
  if (Spec.Response == kBessel && n > 10) {
    ReportMessage("AE", 13632);
    return 15055;
  }

  // 10. Scale values.
  ResistorScale = F0 * 15.915494309189533;
  // Together with the resistor scale this makes a unit capacitor 1 / (100 F0^2) farads. At F0 =
  // 1000 a unit resistor is 15.9 kilohms and a unit capacitor 10 nF.
  AngularFrequency = F0 * kTwoPi;
  NormalResistance = 10000 / ResistorScale;
  NormalCapacitance = 1e-8;
  LowPassText = ".define LP \r\n";
  if (!Active) ResetStageGains();
  if (type == kBandPass || type == kNotch) {
    work.acReferenceLow = (1 - 0.5 / Q) * F0;
    work.acReferenceHigh = (1 + 0.5 / Q) * F0;
  } else {
    work.acReferenceLow = work.acReferenceHigh = F0;
  }

  // 11. The type's writer.
  StageCount = (type == kBandPass || type == kNotch) && Active ? n : n / 2;
  // Indexed by filter type. Low-pass has no text of its own here because LowPassText already holds
  // its definition.
  static const char* const kStarts[kFilterTypes] = {"", ".define HP \r\n", ".define BP \r\n", ".define BR\r\n",
                                                    ".define AP \r\n"};
  TransformedText = kStarts[type];
  int rc = 0;
  switch (type) {
    case kLowPass: rc = WriteLowPassText(n, Q, ripple, G, P, As); break;
    case kHighPass: rc = WriteHighPassText(n, Q, ripple, G, P, As); break;
    case kBandPass: rc = WriteBandPassText(n, Q, ripple, G, P, As); break;
    case kNotch: rc = WriteNotchText(n, Q, ripple, G, P, As); break;
    default: rc = WriteDelayText(n, Spec.Delay2.Delay, ripple, G, P, As); break;
  }
  if (rc) return rc;

  // 12. Denormalise.
  const double z = Spec.ImpedanceScaleFactor != 0 ? Spec.ImpedanceScaleFactor : 1.0;
  for (int slot = 0; slot < kFilterStageSlots; ++slot) {
    if (Active) {
      for (int r = 0; r < 12; ++r) {
        double& v = ElementArrays[kR1 + r][slot];
        // Open and short markers must survive unscaled, or they would no longer be recognised as
        // such.
        if (v >= kOpenValue || v <= kShortValue) continue;
        // Delay stages were computed at their real frequency, so the impedance factor alone
        // applies to them.
        if (type != kDelay) v *= ResistorScale;
        v *= z;
      }
      for (int c = 0; c < 5; ++c) {
        double& v = ElementArrays[kC1 + c][slot];
        if (v >= kOpenValue || v <= kShortValue) continue;
        if (type != kDelay) v /= ResistorScale * AngularFrequency;
        v /= z;
      }
    } else {
      // Ladder parts take just the impedance factor: capacitors fall and inductors rise with it,
      // which leaves every LC product, and so the frequencies, unchanged.
      for (int c = 0; c < 5; ++c) ElementArrays[kC1 + c][slot] /= z;
      for (int l = 0; l < 5; ++l) ElementArrays[kL1 + l][slot] *= z;
      for (int r = 0; r < 2; ++r) {
        double& v = ElementArrays[kR1 + r][slot];
        if (v < kOpenValue && v > kShortValue) v *= z;
      }
    }
  }

  // 13. Texts. The transfer functions span lines: each line after the
  // first continues the ".define" statement, as SPICE text marks it.
  for (std::string* text : {&LowPassText, &TransformedText}) {
    std::string continued;
    for (size_t i = 0; i < text->size(); ++i) {
      continued += (*text)[i];
      // The last line break gets no mark, as nothing follows it: "a\r\nb\r\n" becomes
      // "a\r\n+b\r\n".
      if ((*text)[i] == '\n' && i + 1 < text->size()) continued += '+';
    }
    *text = continued;
  }
  PolynomialText = ".define U (S/(2*PI*" + FormatPolyValue(F0) + "))\r\n";
  DescriptionText = "LP = Ideal low-pass response based upon choice of filter type and response. \r\n";
  static const char* const kDescriptions[kFilterTypes] = {
      "",
      "HP = Ideal high-pass response transformed from the low pass response.  \r\n"
      "The circuit above is designed to match this transfer response. \r\n",
      "BP = Ideal bandpass response transformed from the low pass response.  \r\n"
      "The circuit above is designed to match this transfer response. \r\n",
      "BR = Ideal notch response transformed from the low pass response.  \r\n"
      "The circuit above is designed to match this transfer response. \r\n",
      "AP = Ideal delay response transformed from the low pass response.  \r\n"
      "The circuit above is designed to match this transfer response. \r\n"};
  DescriptionText += kDescriptions[type];

  // 14. The gain-adjust slot.
  if (SetArrays && StageCount + 1 < kFilterStageSlots) StageGain[StageCount + 1] = GainScale > 0 ? G / GainScale : 1.0;

  // 15. Build.
  rc = 0;
  // A build happens on request or while the circuit view is on, and a math fault counts against it
  // just like a build error.
  if (build || ViewCir) {
    rc = BuildCircuit(StageCount, n);
    if (rc == 0) rc = ReportMathError();
  }

  // Release, and keep the requirements that designed.
  if (rc == 0) rc = ReportMathError();
  // Reached with rc 0 only when the design, any build and the math check all passed, so a failed
  // attempt never replaces the last good requirements.
  if (rc == 0) SavedSpec = Spec;
  if (rc == 15060) ReportMessage("AE", rc);
  return rc;
}

}  // namespace kv
