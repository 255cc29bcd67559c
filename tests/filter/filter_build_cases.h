// Designs whose builds between them use every stage template of the
// filter designer: each row names the templates its build places.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "filter/filter_design.h"

namespace kv::test {

// Holds a table of filter designs, each with a callback that fills in the requirements and the
// template names expected from its build. The callbacks write only to the Spec of the design they
// are given, so whatever they leave alone, such as the circuit family in many rows, comes from the
// state the caller prepared. A row first calls a helper that sets the type, response and order. It
// may then call Family, which picks its table entry from that type and response and so has to come
// second.
struct BuildCase {
  const char* name;
  // False in the ladder rows, whose templates all start with P_; true in the others.
  bool active;
  // Changes the requirements but does not run the design. It expects a design already reset to its
  // defaults, because a Spec left over from another row would carry over that row's families or
  // odd-stage choice.
  std::function<void(CFilterDesign&)> specify;
  // A set of names, not a list of placements: the first row is of order 4, which makes two stages,
  // yet it names LS once. The entries are plain pointers, so compare their text, not their
  // addresses.
  std::vector<const char*> templates;  // the templates the design uses
};

// The helpers use Mode 2, where the order is given directly instead of being estimated from
// attenuation and band edges. That lets a row choose an odd or even order and so decide whether an
// odd-order stage is needed.
inline void LowPass(CFilterDesign& d, int response, int order, double gainDb = 0) {
  d.Spec.Type = kLowPass;
  d.Spec.Response = response;
  // The mode is kept per filter type. Left in Mode 1, the design would take its order from
  // LowPass1 and ignore the order passed here.
  d.Spec.Mode[kLowPass] = 2;
  // Filled by position: gain in dB, frequency in Hz, ripple in dB, order, selectivity. LowPass(d,
  // kChebyshev, 5, 6) thus stores {6, 1000, 1, 5, 1.5}. The ripple does not move a Butterworth
  // response, which still reads -3.01 dB at 1 kHz.
  d.Spec.LowHigh2 = {gainDb, 1000, 1, order, 1.5};
}
inline void HighPass(CFilterDesign& d, int response, int order, double gainDb = 0) {
  d.Spec.Type = kHighPass;
  d.Spec.Response = response;
  d.Spec.Mode[kHighPass] = 2;
  // The same LowHigh2 that LowPass fills; only the type and its own mode entry tell the two apart.
  d.Spec.LowHigh2 = {gainDb, 1000, 1, order, 1.5};
}
// Type must be kBandPass or kNotch, since it also indexes the mode and only BandNotch2 is filled.
inline void Band(CFilterDesign& d, int type, int response, int order, double Q, double gainDb = 0) {
  d.Spec.Type = type;
  d.Spec.Response = response;
  d.Spec.Mode[type] = 2;
  // Q comes last here although it precedes the gain in the parameters. It sets the width of the
  // band: 1000 Hz with a Q of 5 gives 1000 / 5 = 200 Hz.
  d.Spec.BandNotch2 = {gainDb, 1000, 0.5, order, 1.5, Q};
}
inline void Delay(CFilterDesign& d, int order, double gainDb = 0) {
  d.Spec.Type = kDelay;
  d.Spec.Response = kBessel;
  // The order is the second value here, not the fourth as in the other helpers, and the third is
  // the delay in seconds, 1 ms.
  d.Spec.Delay2 = {gainDb, order, 1e-3, 1.5};
}
inline void Family(CFilterDesign& d, int family) {
  // Fills every stage entry, so the family holds whatever number of stages the order leads to.
  // Called before the type and response are set, it would fill the entry of another design and
  // leave this one on its former family.
  for (int k = 0; k < kFilterCircuitStages; ++k) d.Spec.Circuits[d.Spec.Type][d.Spec.Response][k] = family;
}

// Odd active low-pass and high-pass orders add an LODD or HODD template to the second-order ones.
// A new row should keep passive Chebyshev orders odd, as the passive designer raises an even one
// by one, with a message in Mode 2.
inline const BuildCase kCases[] = {
    {"Sallen-Key low-pass, unity gain", true, [](CFilterDesign& d) { LowPass(d, kButterworth, 4); }, {"LS"}},
    {"Sallen-Key low-pass, 6 dB, odd", true,
     [](CFilterDesign& d) { LowPass(d, kChebyshev, 5, 6); }, {"LS", "LODD1"}},
    {"MFB low-pass", true,
     [](CFilterDesign& d) {
       LowPass(d, kChebyshev, 5);
       Family(d, kMFB);
       // Counts from zero while the template names count from one: 1 here goes with LODD2. It
       // shows only because order 5 leaves a first-order stage over.
       d.Spec.OddLowPassStage = 1;
     },
     {"LM", "LODD2"}},
    {"Tow-Thomas low-pass", true,
     [](CFilterDesign& d) {
       LowPass(d, kButterworth, 5, 3);
       Family(d, kTowThomas);
       // The third choice, 2, goes with LODD3; rows that leave the field alone get LODD1.
       d.Spec.OddLowPassStage = 2;
     },
     {"LT", "LODD3"}},
    {"Fleischer-Tow low-pass", true, [](CFilterDesign& d) { LowPass(d, kChebyshev, 4), Family(d, kFleischerTow); }, {"LF"}},
    {"KHN low-pass", true, [](CFilterDesign& d) { LowPass(d, kButterworth, 4, 6), Family(d, kKHN); }, {"LK"}},
    {"Acker-Mossberg low-pass", true, [](CFilterDesign& d) { LowPass(d, kButterworth, 4), Family(d, kAckerMossberg); }, {"LA"}},
    {"Tow-Thomas 2 low-pass", true, [](CFilterDesign& d) { LowPass(d, kChebyshev, 4, -3), Family(d, kTowThomas2); }, {"LX"}},
    {"MFB Bessel low-pass, odd", true, [](CFilterDesign& d) { LowPass(d, kBessel, 3), Family(d, kMFB); },
     {"LM", "LODD1"}},
    {"Sallen-Key elliptic low-pass", true, [](CFilterDesign& d) { LowPass(d, kElliptic, 5); }, {"LSE", "GADJ", "LODD1"}},
    {"Fleischer-Tow elliptic low-pass", true,
     [](CFilterDesign& d) { LowPass(d, kElliptic, 4), Family(d, kFleischerTow); }, {"LFE", "GADJ"}},
    {"Tow-Thomas 2 inverse Chebyshev low-pass", true,
     [](CFilterDesign& d) { LowPass(d, kInverseChebyshev, 4), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"Sallen-Key high-pass, odd", true, [](CFilterDesign& d) { HighPass(d, kButterworth, 5, 3); }, {"HS", "HODD1"}},
    {"MFB high-pass", true,
     [](CFilterDesign& d) {
       HighPass(d, kChebyshev, 5);
       Family(d, kMFB);
       // High-pass designs have a selector of their own, so setting OddLowPassStage here would not
       // bring in HODD2.
       d.Spec.OddHighPassStage = 1;
     },
     {"HM", "HODD2"}},
    {"Fleischer-Tow high-pass", true,
     [](CFilterDesign& d) {
       HighPass(d, kButterworth, 5, 6);
       Family(d, kFleischerTow);
       // Completes the high-pass choices: 2 goes with HODD3, and order 5 again supplies the odd
       // stage.
       d.Spec.OddHighPassStage = 2;
     },
     {"HF", "HODD3"}},
    {"KHN high-pass", true, [](CFilterDesign& d) { HighPass(d, kChebyshev, 4), Family(d, kKHN); }, {"HK"}},
    {"Tow-Thomas 2 high-pass", true, [](CFilterDesign& d) { HighPass(d, kButterworth, 4), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key Bessel high-pass", true, [](CFilterDesign& d) { HighPass(d, kBessel, 4); }, {"HS"}},
    {"Sallen-Key elliptic high-pass", true, [](CFilterDesign& d) { HighPass(d, kElliptic, 4); }, {"HSE", "GADJ"}},
    {"Fleischer-Tow elliptic high-pass", true,
     [](CFilterDesign& d) { HighPass(d, kElliptic, 5), Family(d, kFleischerTow); }, {"HFE", "GADJ", "HODD1"}},
    {"Tow-Thomas 2 elliptic high-pass", true,
     [](CFilterDesign& d) { HighPass(d, kElliptic, 4), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"Sallen-Key bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 5); }, {"PS"}},
    {"MFB bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 3, 5), Family(d, kMFB); }, {"PM"}},
    {"Tow-Thomas bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 10, 6), Family(d, kTowThomas); }, {"PT"}},
    {"Fleischer-Tow bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 2, 5), Family(d, kFleischerTow); }, {"PF"}},
    {"KHN bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 5), Family(d, kKHN); }, {"PK"}},
    {"Acker-Mossberg bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 3, 5), Family(d, kAckerMossberg); }, {"PA"}},
    {"DABP bandpass", true, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 2, 5), Family(d, kDABP); }, {"PD", "GADJ"}},
    {"Tow-Thomas 2 bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 2, 5), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key elliptic bandpass, odd", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kElliptic, 3, 5); }, {"PSE", "PM", "GADJ"}},
    {"Fleischer-Tow elliptic bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kElliptic, 2, 5), Family(d, kFleischerTow); }, {"PFE", "GADJ"}},
    {"Tow-Thomas 2 elliptic bandpass", true,
     [](CFilterDesign& d) { Band(d, kBandPass, kElliptic, 2, 5), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"Sallen-Key notch", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2); }, {"RS", "GADJ"}},
    {"Sallen-Key notch, 12 dB", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2, 12); },
     {"RS", "GADJ"}},
    {"Tow-Thomas notch, odd", true,
     [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 3, 2), Family(d, kTowThomas); }, {"RT"}},
    {"Fleischer-Tow notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kChebyshev, 2, 2, 3), Family(d, kFleischerTow); }, {"RF"}},
    {"KHN notch", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2), Family(d, kKHN); }, {"RK"}},
    {"Acker-Mossberg notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kChebyshev, 2, 2), Family(d, kAckerMossberg); }, {"RA"}},
    {"Tow-Thomas 2 notch", true, [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 2, 2), Family(d, kTowThomas2); }, {"LX"}},
    {"Sallen-Key elliptic notch, odd", true,
     [](CFilterDesign& d) { Band(d, kNotch, kElliptic, 3, 2); }, {"RSE", "RME", "GADJ"}},
    {"Fleischer-Tow elliptic notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kElliptic, 2, 2), Family(d, kFleischerTow); }, {"RFE", "GADJ"}},
    {"Tow-Thomas 2 elliptic notch", true,
     [](CFilterDesign& d) { Band(d, kNotch, kElliptic, 2, 2), Family(d, kTowThomas2); }, {"LXE", "GADJ"}},
    {"MFB delay", true, [](CFilterDesign& d) { Delay(d, 4); }, {"AM"}},
    {"MFB delay, one stage", true, [](CFilterDesign& d) { Delay(d, 2); }, {"AM", "GADJ"}},
    {"Tow-Thomas delay", true, [](CFilterDesign& d) { Delay(d, 2, 6), Family(d, kTowThomas); }, {"AT"}},
    {"Fleischer-Tow delay", true, [](CFilterDesign& d) { Delay(d, 2), Family(d, kFleischerTow); }, {"AF"}},
    {"Acker-Mossberg delay", true, [](CFilterDesign& d) { Delay(d, 4), Family(d, kAckerMossberg); }, {"AA"}},
    {"DABP delay", true, [](CFilterDesign& d) { Delay(d, 2, -6), Family(d, kDABP); }, {"AD"}},
    {"Tow-Thomas 2 delay", true, [](CFilterDesign& d) { Delay(d, 2, 3), Family(d, kTowThomas2); }, {"LX"}},
    {"Standard low-pass ladder", false, [](CFilterDesign& d) { LowPass(d, kButterworth, 5); }, {"P_LS", "P_LS_E"}},
    {"Dual low-pass ladder", false,
     [](CFilterDesign& d) { LowPass(d, kChebyshev, 5), d.Spec.PassiveCircuit = kPassiveDual; }, {"P_LD", "P_LD_E"}},
    {"Standard high-pass ladder", false, [](CFilterDesign& d) { HighPass(d, kChebyshev, 3); }, {"P_HS", "P_HS_E"}},
    {"Dual high-pass ladder", false,
     [](CFilterDesign& d) { HighPass(d, kButterworth, 3), d.Spec.PassiveCircuit = kPassiveDual; }, {"P_HD", "P_HD_E"}},
    {"Standard bandpass ladder", false, [](CFilterDesign& d) { Band(d, kBandPass, kButterworth, 3, 5); }, {"P_PS", "P_PS_E"}},
    {"Dual bandpass ladder", false,
     [](CFilterDesign& d) { Band(d, kBandPass, kChebyshev, 3, 5), d.Spec.PassiveCircuit = kPassiveDual; },
     {"P_PD", "P_PD_E"}},
    {"Standard notch ladder", false, [](CFilterDesign& d) { Band(d, kNotch, kChebyshev, 3, 2); }, {"P_NS", "P_NS_E"}},
    {"Dual notch ladder", false,
     [](CFilterDesign& d) { Band(d, kNotch, kButterworth, 3, 2), d.Spec.PassiveCircuit = kPassiveDual; },
     {"P_ND", "P_ND_E"}},
};

}  // namespace kv::test
