/*
 * Sets up and reads back one filter's requirements for the active and passive designers, without
 * computing any design. A reset runs from the base class to the variant, which then writes its own
 * circuit choice over the common values. The remaining methods are const readers, apart from the
 * one that sets the stage gains: they pick the numbers belonging to the current type and mode out
 * of Spec and turn them into template names, a plot range or text. Order, StageCount and
 * DesignFrequency must already hold a design's results before the stage count and plot range mean
 * anything.
 */
#include "filter/filter_design.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/num_format.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "filter/prototypes.h"

namespace kv {

// Indexed by FilterType, and the next table by FilterResponse, so the entries must stay in enum
// order.
const char* const kFilterTypeNames[kFilterTypes] = {"Low-Pass", "High-Pass", "Bandpass", "Notch", "Delay"};
const char* const kFilterResponseNames[kFilterResponses] = {"Butterworth", "Chebyshev", "Bessel", "Elliptic",
                                                            "Inverse Chebyshev"};
// Indexed by ActiveFamily. The extra last entry is a label for titles and has no row in the
// template tables.
const char* const kFamilyNames[kActiveFamilies + 1] = {"Sallen-Key", "MFB",           "Tow-Thomas",
                                                       "Fleischer-Tow", "KHN",        "Acker-Mossberg",
                                                       "DABP",       "Tow-Thomas 2", "Mixed"};
const char* const kPassiveFormNames[2] = {"Standard", "Dual"};

// The logarithm is negative, so fabs turns about -3.0103 into a ripple of 3.0103 dB.
double DefaultRipple() { return std::fabs(10 * std::log10(0.5)); }

CFilterDesign::CFilterDesign() = default;
CFilterDesign::~CFilterDesign() = default;

// Design results such as DesignFrequency, the element arrays and the texts are not touched here.
// PassiveCircuit and the inductor setting are left to the passive variant.
void CFilterDesign::ResetCommon() {
  FilterSpec& s = Spec;
  const double ripple = DefaultRipple();
  std::memset(s.Circuits, 0, sizeof s.Circuits);
  s.Type = kLowPass;
  s.Response = kButterworth;
  s.Mode[kLowPass] = s.Mode[kHighPass] = s.Mode[kBandPass] = s.Mode[kNotch] = 1;
  s.Mode[kDelay] = 2;
  s.SameCircuit = 1;
  // These braces fill the structs by position, so reordering fields in the header silently changes
  // the defaults. Note that Delay2 takes Order before Delay: order 3, 0.001 s.
  s.LowHigh2 = {0, 1000, 1.0, 3, 1.5};
  s.LowPass1 = {0, ripple, 1000, 20, 2000};
  // The edges are swapped against the low-pass ones, because a high-pass stopband (1000) lies
  // below its passband (2000).
  s.HighPass1 = {0, ripple, 2000, 20, 1000};
  s.BandPass1 = {1000, 0, ripple, 100, 20, 200, {0, 0, 0, 0}};
  // A notch passes outside its stopband, so its passband width (200) is the larger one; for the
  // bandpass above it is the smaller.
  s.Notch1 = {1000, 0, ripple, 200, 20, 100, {0, 0, 0, 0}};
  s.BandNotch2 = {0, 1000, 1.0, 3, 1.5, 10};
  s.Delay2 = {0, 3, 0.001, 1.5};
  s.ImpedanceScaleFactor = 1.0;
  s.SourceLoadResistor = 50;
  std::strcpy(s.OpampModel, "$IDEAL");
  s.OddLowPassStage = s.OddHighPassStage = 0;
  s.GainAdjustStage = 1;
  for (int i = 0; i < kFilterStageSlots; ++i) StageFN[i] = StageF0[i] = StageQ[i] = StageGain[i] = 0;
  SetArrays = 1;
  PlotOptionsChanged = 0;
  StageCount = 0;
  Order = 2;
  OrderOnly = 0;
  GainScale = 1.0;
  ResistorValues.Exact = CapacitorValues.Exact = 1;
  std::strcpy(PolyFormat, "5G");
  std::strcpy(ValueFormat, "5");
  PlotGain = 1;
  PlotPhase = PlotGroupDelay = SeparatePlots = 0;
  SaveTitleText = SavePolynomialText = 1;
  SaveTo = 1;
  SaveAs = 2;
  MacroName[0] = '\0';
  AutoMacroName = 1;
  NumberOfDataPoints = 500;
}

void CFilterDesign::ResetDefaults() { ResetCommon(); }

// The base reset must come first, since it zeroes the whole circuit table. Delay gets MFB because
// Sallen-Key has no delay template in StageMacroName.
void CActiveFilterDesign::ResetDefaults() {
  CFilterDesign::ResetDefaults();
  for (int type = 0; type < kFilterTypes; ++type)
    for (int response = 0; response < kFilterResponses; ++response)
      for (int stage = 0; stage < kFilterCircuitStages; ++stage)
        Spec.Circuits[type][response][stage] = type == kDelay ? kMFB : kSallenKey;
}

void CPassiveFilterDesign::ResetDefaults() {
  CFilterDesign::ResetDefaults();
  Spec.PassiveCircuit = kPassiveStandard;
  InductorValues.Exact = 1;
}

// Both tables share the same row and column order. With zeros set, family 0 and type 0 give "LSE",
// while MFB gives "***". The marker is two or three asterisks long, so test its first character.
const char* CActiveFilterDesign::StageMacroName(int zeros, int family, int type) const {
  // Rows: families; columns: Low-Pass, High-Pass, Bandpass, Notch, Delay.
  static const char* const kPlain[kActiveFamilies][kFilterTypes] = {
      {"LS", "HS", "PS", "RS", "**"}, {"LM", "HM", "PM", "**", "AM"}, {"LT", "**", "PT", "RT", "AT"},
      {"LF", "HF", "PF", "RF", "AF"}, {"LK", "HK", "PK", "RK", "**"}, {"LA", "**", "PA", "RA", "AA"},
      {"**", "**", "PD", "**", "AD"}, {"LX", "LX", "LX", "LX", "LX"},
  };
  static const char* const kZeros[kActiveFamilies][kFilterTypes] = {
      {"LSE", "HSE", "PSE", "RSE", "***"}, {"***", "***", "***", "***", "***"},
      {"***", "***", "***", "***", "***"}, {"LFE", "HFE", "PFE", "RFE", "***"},
      {"***", "***", "***", "***", "***"}, {"***", "***", "***", "***", "***"},
      {"***", "***", "***", "***", "***"}, {"LXE", "LXE", "LXE", "LXE", "***"},
  };
  // Also catches kFamilyMixed, which equals kActiveFamilies and would read past the last row.
  if (family < 0 || family >= kActiveFamilies || type < 0 || type >= kFilterTypes) return "***";
  return zeros ? kZeros[family][type] : kPlain[family][type];
}

// Here family is a PassiveCircuitForm and the zeros argument is ignored, so responses with and
// without finite zeros share one template name.
const char* CPassiveFilterDesign::StageMacroName(int, int family, int type) const {
  static const char* const kNames[2][kFilterTypes] = {{"P_LS", "P_HS", "P_PS", "P_NS", "**"},
                                                      {"P_LD", "P_HD", "P_PD", "P_ND", "**"}};
  if (family < 0 || family > 1 || type < 0 || type >= kFilterTypes) return "**";
  return kNames[family][type];
}

// A passive design has one form for the whole ladder, whatever the stage. An active stage out of
// range returns 0, which callers cannot tell from Sallen-Key.
int CFilterDesign::StageFamily(int stage) const {
  if (!Active) return Spec.PassiveCircuit;
  if (stage < 1 || stage > kFilterStageSlots) return 0;
  return Spec.Circuits[Spec.Type][Spec.Response][stage - 1];
}

// Order 5 with StageCount 2 gives 3 rows for a low-pass but 2 for a bandpass. Either pointer may
// be null.
int CFilterDesign::GetStageCount(bool* odd, bool* lowOrHighPass) const {
  const bool isOdd = Order % 2 != 0;
  const bool lh = Spec.Type == kLowPass || Spec.Type == kHighPass;
  if (odd) *odd = isOdd;
  if (lowOrHighPass) *lowOrHighPass = lh;
  return StageCount + (isOdd && lh ? 1 : 0);
}

int CFilterDesign::CurrentMode() const {
  if (Spec.Type == kDelay) return 2;
  // Any stored value other than 2 counts as Mode 1.
  return Spec.Mode[Spec.Type] == 2 ? 2 : 1;
}

namespace {

std::string FormatWith(const char* formatText, double x) {
  NumFormat f = NumFormat::FromText(formatText);
  char buffer[kNumberTextSize];
  FormatNumber(buffer, x, f, 2);
  std::string text(buffer);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string CFilterDesign::FormatPolyValue(double x) const { return FormatWith(PolyFormat, x); }
std::string CFilterDesign::FormatCompValue(double x) const { return FormatWith(ValueFormat, x); }

namespace {

// One significant digit, rounded down or up.
double RoundToDecade(double x, bool up) {
  // Written as a negation so that NaN is returned unchanged too, along with zero and negatives,
  // which have no usable logarithm.
  if (!(x > 0)) return x;
  const double m = std::pow(10.0, std::floor(std::log10(x)));
  const double digit = std::floor(x / m);
  // 340 becomes 300 or 400. Rounding up always moves on, so an exact 300 also becomes 400, and 950
  // becomes 1000.
  return (up ? digit + 1 : digit) * m;
}

}  // namespace

void CFilterDesign::PlotFrequencyRange(double& high, double& low) const {
  const double F0 = Spec.DesignFrequency;
  switch (Spec.Type) {
    case kDelay:
      high = 2 * F0;
      low = 0.01 * F0;
      break;
    case kLowPass:
    case kHighPass:
      high = 100 * F0;
      low = 0.1 * F0;
      break;
    default: {
      const bool mode1 = CurrentMode() == 1;
      const double Q = Spec.BandNotch2.Q;
      double c, w;
      if (mode1) {
        const BandSpec& b = Spec.Type == kBandPass ? Spec.BandPass1 : Spec.Notch1;
        c = b.CenterFreq;
        // Takes the wider of the two bandwidths: the stopband for a bandpass, the passband for a
        // notch.
        w = Spec.Type == kBandPass ? b.Stopband : b.Passband;
      } else {
        c = F0;
        w = Q != 0 ? F0 / Q : F0;
      }
      // Narrow bands get a range centred on c. With c = 1000, a Mode 1 width of 200 or a Mode 2 Q
      // of 10 both give 800 to 1200 Hz. Q above 2 keeps the Mode 2 lower limit positive.
      if (Q > 2) {
        if (mode1) {
          high = c + w;
          low = c - w;
        } else {
          high = c * (1 + 2 / Q);
          low = c * (1 - 2 / Q);
        }
        // In Mode 1 the width can reach or exceed the centre frequency, which would put the lower
        // limit at or below zero.
        if (low <= 0.001) low = 0.001;
      } else {
        // g is the lower half-power edge and g + c / Q the upper one; the range runs from half the
        // first to twice the second. For c = 1000 and Q = 1, g is about 618, so 309 rounds down to
        // 300 and 3236 up to 4000.
        const double g = (std::sqrt(4 * Q * Q + 1) - 1) * c / (2 * Q);
        low = RoundToDecade(g / 2, false);
        high = RoundToDecade(2 * (g + c / Q), true);
      }
      break;
    }
  }
  // Reached with a low of zero when DesignFrequency is still 0.
  if (low <= 0) low = 1.0;
}

namespace {

void AppendF(std::string& out, const char* format, ...) KV_PRINTF(2, 3);
void AppendF(std::string& out, const char* format, ...) {
  // Longer output is cut at 1399 characters, so a new long line has to be appended in pieces.
  char buffer[1400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
}

}  // namespace

std::string CFilterDesign::TitleText() const {
  const FilterSpec& s = Spec;
  std::string text;
  const char* family;
  if (Active) {
    family = kFamilyNames[StageFamily(1) >= 0 && StageFamily(1) < kActiveFamilies ? StageFamily(1) : 0];
    const int rows = GetStageCount();
    // One stage that differs from the first is enough to call the filter mixed.
    for (int k = 2; k <= rows && k <= kFilterCircuitStages; ++k)
      if (StageFamily(k) != StageFamily(1)) family = kFamilyNames[kFamilyMixed];
  } else {
    family = kPassiveFormNames[s.PassiveCircuit == kPassiveDual ? 1 : 0];
  }
  // The names come from the record's own TypeName and ResponseName, which the reset does not fill;
  // they must be set beforehand or the title shows blanks.
  AppendF(text, "%s %s %s\r\n", s.TypeName, s.ResponseName, family);
  // Numbers through %g are printed in the "C" locale by the C library only
  // when the program's locale is "C"; format them ourselves.
  auto g = [](double v) {
    char buffer[64];
    FormatDouble(buffer, sizeof buffer, "%.*g", 6, v);
    return std::string(buffer);
  };
  const int mode = CurrentMode();
  // Delay is tested first because its mode is also 2 and it would otherwise fall into the
  // centre-frequency branch.
  if (s.Type == kDelay) {
    // The temporary strings from g live until the end of the full call, so their c_str() pointers
    // stay valid inside AppendF.
    AppendF(text, "Gain=%sdB Delay=%ssec Order=%d\r\n", g(s.Delay2.Gain).c_str(), g(s.Delay2.Delay).c_str(),
            s.Delay2.Order);
  } else if (mode == 2 && (s.Type == kLowPass || s.Type == kHighPass)) {
    AppendF(text, "Gain=%sdB Cutoff Frequency=%sHz Ripple=%sdB Order=%d\r\n", g(s.LowHigh2.Gain).c_str(),
            g(s.LowHigh2.CutoffFrequency).c_str(), g(s.LowHigh2.Ripple).c_str(), s.LowHigh2.Order);
  } else if (mode == 2) {
    AppendF(text, "Gain=%sdB Center Frequency=%sHz Ripple=%sdB Order=%d Q=%s\r\n", g(s.BandNotch2.Gain).c_str(),
            g(s.BandNotch2.CenterFrequency).c_str(), g(s.BandNotch2.Ripple).c_str(), s.BandNotch2.Order,
            g(s.BandNotch2.Q).c_str());
  } else if (s.Type == kLowPass || s.Type == kHighPass) {
    const EdgeSpec& e = s.Type == kLowPass ? s.LowPass1 : s.HighPass1;
    AppendF(text,
            "Passband Gain = %s dB  Passband Ripple (R) = %s dB  Passband Frequency (Fc) = %sHz \r\n"
            "Stopband Attenuation (A) = %s dB  Stopband Frequency (Fs) = %s Hz\r\n",
            g(e.PassbandGain).c_str(), g(e.PassbandRipple).c_str(), g(e.Passband).c_str(),
            g(e.StopbandAtten).c_str(), g(e.Stopband).c_str());
  } else {
    const BandSpec& b = s.Type == kBandPass ? s.BandPass1 : s.Notch1;
    AppendF(text,
            "Center Frequency=%sHz Passband Gain=%sdB Passband Ripple (Kp) = %s dB at Passband (PB) = %s Hz  "
            "Stopband Attenuation (Ks) = %s dB at Stopband (SB) = %s Hz\r\n",
            g(b.CenterFreq).c_str(), g(b.PassbandGain).c_str(), g(b.PassbandRipple).c_str(),
            g(b.Passband).c_str(), g(b.StopbandAtten).c_str(), g(b.Stopband).c_str());
  }
  if (Active)
    AppendF(text, "Impedance Scale Factor=%s, and OPAMP model=%s", g(s.ImpedanceScaleFactor).c_str(), s.OpampModel);
  else
    AppendF(text, "Impedance Scale Factor=%s", g(s.ImpedanceScaleFactor).c_str());
  // The last line carries no line end, unlike those before it.
  return text;
}

// Sets unity gain, whereas ResetCommon clears the same array to 0.
void CFilterDesign::ResetStageGains() {
  for (int i = 0; i < kFilterStageSlots; ++i) StageGain[i] = 1.0;
}

}  // namespace kv
