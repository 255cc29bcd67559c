// The filter designer's record of one filter: the requirements a user
// types (type, response, mode and the numbers of each mode), the circuit
// chosen for every stage, the output options, and what the last design
// computed (order, stage table, element values, transfer-function texts).
// Both designers (active and passive) keep one; the design computation
// fills it, the response plot and the realisation read it.
#pragma once

#include <memory>
#include <string>

#include "filter/standard_values.h"

namespace kv {

class CMDIFrame;
class CCirDraw;
struct CircuitDocument;
struct StageTemplateTable;
struct FilterBuildState;

constexpr int kFilterStageSlots = 35;      // stage table entries and element-array columns
constexpr int kFilterCircuitStages = 33;   // stages whose family the file keeps
constexpr int kFilterTypes = 5;
constexpr int kFilterResponses = 5;
constexpr int kActiveFamilies = 8;

enum FilterType : int { kLowPass = 0, kHighPass = 1, kBandPass = 2, kNotch = 3, kDelay = 4 };
enum FilterResponse : int {
  kButterworth = 0, kChebyshev = 1, kBessel = 2, kElliptic = 3, kInverseChebyshev = 4
};
// The op-amp circuits of the active designer; "Mixed" follows them in the
// name table (several families in one filter).
enum ActiveFamily : int {
  kSallenKey = 0, kMFB = 1, kTowThomas = 2, kFleischerTow = 3, kKHN = 4, kAckerMossberg = 5, kDABP = 6,
  kTowThomas2 = 7, kFamilyMixed = 8
};
enum PassiveCircuitForm : int { kPassiveStandard = 0, kPassiveDual = 1 };

extern const char* const kFilterTypeNames[kFilterTypes];          // "Low-Pass" ...
extern const char* const kFilterResponseNames[kFilterResponses];  // "Butterworth" ...
extern const char* const kFamilyNames[kActiveFamilies + 1];       // "Sallen-Key" ... "Mixed"
extern const char* const kPassiveFormNames[2];                    // "Standard", "Dual"

// |10 log10(0.5)|: the ripple of a Butterworth response at its edge.
double DefaultRipple();

// The numbers of the two edge frequencies of low- and high-pass Mode 1.
struct EdgeSpec {
  double PassbandGain = 0, PassbandRipple = 0, Passband = 0, StopbandAtten = 0, Stopband = 0;
};
// Bandpass and notch Mode 1: bandwidths around a centre, and the four band
// edges the design computes (pass low, pass high, stop low, stop high).
struct BandSpec {
  double CenterFreq = 0, PassbandGain = 0, PassbandRipple = 0, Passband = 0, StopbandAtten = 0, Stopband = 0;
  double Edges[4] = {0, 0, 0, 0};
};
struct LowHighMode2 {
  double Gain = 0, CutoffFrequency = 0, Ripple = 0;
  int Order = 0;
  double SteepnessFactor = 0;
};
struct BandNotchMode2 {
  double Gain = 0, CenterFrequency = 0, Ripple = 0;
  int Order = 0;
  double SteepnessFactor = 0, Q = 0;
};
struct DelayMode2 {
  double Gain = 0;
  int Order = 0;
  double Delay = 0, SteepnessFactor = 0;
};

// The requirements, copied as a whole (the last good one is kept).
struct FilterSpec {
  int Circuits[kFilterTypes][kFilterResponses][kFilterStageSlots] = {};
  int PassiveCircuit = 0;
  int Type = kLowPass, Response = kButterworth;
  int Mode[kFilterTypes] = {1, 1, 1, 1, 2};
  int SameCircuit = 1;
  LowHighMode2 LowHigh2;
  EdgeSpec LowPass1, HighPass1;
  BandSpec BandPass1, Notch1;
  BandNotchMode2 BandNotch2;
  DelayMode2 Delay2;
  double DesignFrequency = 0, DesignRipple = 0, DesignGain = 1, DesignSpare = 0;
  double ImpedanceScaleFactor = 1, SourceLoadResistor = 50;
  char OpampModel[51] = "$IDEAL";
  int OddLowPassStage = 0, OddHighPassStage = 0, GainAdjustStage = 1;
  char TypeName[49] = "", ResponseName[49] = "";
};

// Element arrays: twelve resistors, five capacitors, five inductors, each a
// column per stage number (from 1). 1e200 is an open resistor, below 1e-50 a
// short (the realisation removes or bridges such parts).
enum ElementArray : int { kR1 = 0, kC1 = 12, kL1 = 17, kElementArrays = 22 };
constexpr double kOpenValue = 1e200;
constexpr double kShortValue = 1e-200;

class CFilterDesign {
 public:
  CFilterDesign();
  virtual ~CFilterDesign();
  CFilterDesign(const CFilterDesign&) = delete;
  CFilterDesign& operator=(const CFilterDesign&) = delete;

  // Every default of the record (the variant's version runs this first).
  virtual void ResetDefaults();
  // The stage template that realises one stage: zeros 1 for the responses
  // with finite zeros; a name beginning "*" marks a combination that does
  // not exist.
  virtual const char* StageMacroName(int zeros, int family, int type) const = 0;

  // The circuit family of stage k (from 1).
  int StageFamily(int stage) const;
  // Stage rows the pages show: the quadratic stages, plus the first-order
  // stage of an odd low- or high-pass order.
  int GetStageCount(bool* odd = nullptr, bool* lowOrHighPass = nullptr) const;
  bool HasZeros() const { return Spec.Response == kElliptic || Spec.Response == kInverseChebyshev; }
  // The mode of the current type (delay designs always use Mode 2).
  int CurrentMode() const;

  // The design computation: 0, 15055 after a reported error (silent in
  // order-only use) or the failing step's code. build != 0 builds the
  // circuit or macro afterwards (as does ViewCir).
  int Design(int build);
  // The response plot's frequency range (Hz).
  void PlotFrequencyRange(double& high, double& low) const;
  // The first line of the title and the requirement lines.
  std::string TitleText() const;
  // The numbers of the texts and values in the record's formats.
  std::string FormatPolyValue(double x) const;
  std::string FormatCompValue(double x) const;

  // Texts of the last design ("\r\n" line ends).
  std::string DescriptionText, PolynomialText, LowPassText, TransformedText;
  std::string StageTexts[kFilterStageSlots];
  double ElementArrays[kElementArrays][kFilterStageSlots] = {};

  FilterSpec Spec, SavedSpec;
  int SetArrays = 1;
  int PlotOptionsChanged = 0;
  int StageCount = 0;
  int Order = 2;
  int Active = 1;
  double StageFN[kFilterStageSlots] = {}, StageF0[kFilterStageSlots] = {}, StageQ[kFilterStageSlots] = {},
         StageGain[kFilterStageSlots] = {};
  StandardValueSet ResistorValues{"Resistor", 10139}, CapacitorValues{"Capacitor", 10138},
      InductorValues{"Inductor", 10140};
  double GainScale = 1;
  int OrderOnly = 0;
  int AutoScale = 1;
  int ViewCir = 1;
  int ViewRefresh = 0;
  CMDIFrame* ViewCircuitFrame = nullptr;
  // The circuit window in front when the designer opened: "Current Circuit"
  // means it, whatever window showing the filter came in front since.
  CMDIFrame* CurrentCircuitFrame = nullptr;
  char PolyFormat[10] = "5G", ValueFormat[10] = "5";
  int PlotGain = 1, PlotPhase = 0, PlotGroupDelay = 0, SeparatePlots = 0;
  int SaveTitleText = 1, SavePolynomialText = 1;
  int SaveTo = 1, SaveAs = 2;
  char MacroName[260] = "";
  int AutoMacroName = 1;
  int NumberOfDataPoints = 500;
  // The response plot's last ranges per plot group 1-3 (X low, high, Y low,
  // high), kept through recomputations while Auto Scale is off.
  double SavedPlotRanges[3][4] = {};

  // A missing stage template file or template was told during the
  // rebuilds of the shown circuit (not told again until the final build).
  int TemplateFaultShown = 0;
  // Set by the design when a gain-adjust stage must make up the gain.
  int GainAdjustNeeded = 0;
  // Values of the last design used by the stage values (see the writers).
  double ResistorScale = 0, AngularFrequency = 0, NormalResistance = 0, NormalCapacitance = 1e-8;
  // Builds the circuit (or macro) of the last design; hooks installed by the
  // realisation keep this record free of the windows.
  int BuildCircuit(int stageCount, int order);

  // Stage writers (one per type) and their helpers; public for the tests.
  int WriteLowPassText(int n, double Q, double ripple, double G, double P, double As);
  int WriteHighPassText(int n, double Q, double ripple, double G, double P, double As);
  int WriteBandPassText(int n, double Q, double ripple, double G, double P, double As);
  int WriteNotchText(int n, double Q, double ripple, double G, double P, double As);
  int WriteDelayText(int n, double delay, double ripple, double G, double P, double As);
  void ComputeStageValues(int type, int n, int j);
  void ResetStageGains();
  // The element column of the first-order stage of an odd low- or
  // high-pass order (after the gain-adjust stage when there is one).
  int OddStageSlot() const;

 protected:
  void ResetCommon();

 private:
  int GatherAndCheck(double& F0, double& Q, double& ripple, double& G, double& P, double& As, int& n);
  int LastStageChecks(int slot, double G, bool prepare);
  int BandPassStage(int n, int k, double Q, int prototypeStage, bool zeros, double g);
  void WritePrototypeLowPass(int n, bool zeros);
  std::string N(double x) const { return FormatPolyValue(x); }
  int NotchStage(int n, int k, double Q, int prototypeStage, bool zeros, double g);
  int ActiveLowPassValues(int stage, int family, bool zero, double b1, double b0, double z, double g,
                          double sigma, double omega, double* realised);
  int ActiveHighPassValues(int stage, int family, bool zero, double b1, double b0, double z, double g,
                           double sigma, double omega, double* realised);
  int ActiveBandPassValues(int stage, int family, bool zero, double b1, double b0, double z, double h,
                           double g, double Q, double* realised);
  int ActiveNotchValues(int stage, int family, bool zero, bool single, double b1, double b0, double z,
                        double g, double Q, double* realised);
  void ActiveDelayValues(int stage, int family, double w0, double Qs, double g);
  void OddLowPassValues(int slot, double sigma0);
  void OddHighPassValues(int slot, double sigma0);
  void PassiveLadderValues(int n, double ripple, double R, double F0, double bandwidth);
  int PrepareBandStages(int n, double Q, double ripple, double P, double As);
  double& E(int array, int stage) { return ElementArrays[array][stage]; }
};

class CActiveFilterDesign : public CFilterDesign {
 public:
  CActiveFilterDesign() { Active = 1; }
  void ResetDefaults() override;
  const char* StageMacroName(int zeros, int family, int type) const override;
};

class CPassiveFilterDesign : public CFilterDesign {
 public:
  CPassiveFilterDesign() { Active = 0; }
  void ResetDefaults() override;
  const char* StageMacroName(int zeros, int family, int type) const override;
};

// The two frequencies near which a logarithmic AC sweep refines its step
// (the design frequency, or the band edges of a bandpass or notch design);
// 0 until a design sets them.
struct AcRefinement {
  double low = 0, high = 0;
};

}  // namespace kv
