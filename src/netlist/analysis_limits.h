// The least of the analysis limits records that SPICE dot commands fill. The
// analyses subsystem owns these records and extends them; the texts are in
// dialog order and hold what the user (or the statement) wrote.
#pragma once

#include <string>
#include <vector>

namespace kv {

// Sweep method words of the limits.
constexpr int kSweepLinear = 0x1000;
constexpr int kSweepLog = 0x2000;
constexpr int kSweepList = 0x3000;

// Option-word bits of an analysis.
constexpr int kOptionCalcOperatingPoint = 0x40;
constexpr int kOptionOperatingPointOnly = 0x80;

struct CTransientLimits {
  enum { kTimeRange = 0, kMaxTimeStep, kNumberOfPoints, kTemperature, kTextCount };
  std::string texts[kTextCount];
};

struct CACLimits {
  enum { kFrequencyRange = 0, kNumberOfPoints, kTemperature, kMaxChange, kNoiseInput,
         kNoiseOutput, kTextCount };
  std::string texts[kTextCount];
  int method = 0;   // kSweepLinear or kSweepLog as set by .AC
};

struct CDCLimits {
  enum { kVariable2Range = 0, kVariable2Name, kVariable1Range, kVariable1Name, kNumberOfPoints,
         kTemperature, kMaxChange, kTextCount };
  std::string texts[kTextCount];
  int method[2] = {0, 0};  // variable 1, variable 2
};

// One output variable of an analysis (a curve to plot or print).
struct AnalysisCurveRow {
  std::string xExpression;
  std::string yExpression;
  std::string xRange, yRange;
  char plotGroup = 0;      // '1'..'9' plotted, 'A'..'I' printed only, 0 none
  int flags = 0;           // 0x20 printed, 0x40, 0x80 as the analysis gives them
  int styleIndex = 0;
};

}  // namespace kv
