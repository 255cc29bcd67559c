// The performance functions: one measurement of one run of a plotted curve
// (rise and fall times, peaks and valleys, periods, widths, extremes, the X
// or Y at a level, distances between levels, the extent inside a band, a
// slope, the phase margin of a gain/phase pair). A call such as
// Rise_Time(V(OUT),1,1,0.1,0.9) compiles to op 520 + the function's index;
// the evaluator binds its waveform argument to a plotted curve and asks a
// CurveScan for the value.
#pragma once

#include <cstdint>

namespace kv {

class CANDraw;
struct CompiledExpression;
struct PlotCurve;

constexpr int kPerfFunctionCount = 22;
constexpr int kPerfFirstOp = 520;
// A measurement whose event is not there: the point is bad, nothing is said.
constexpr int kPerfNotFound = 15055;
// The outermost operations of a gain/phase pair.
constexpr int kOpPh = 38, kOpDb = 76;

struct PerfFunctionRow {
  const char* name;
  const char* argNames[3];
  int defaultArgs[3];  // N, level 1, level 2
  int cursorMode;      // 1 one point, 2 two points (both cursors move)
  int argCount;        // arguments of the call: waveform, condition, N and levels
  int levelHelpIds[2];
};
extern const PerfFunctionRow PerfFunctionTable[kPerfFunctionCount];

// The call's argument count of function `index` (the table's `argCount`).
int GetPerformanceArgKind(int index);
// The index of a function by name (case ignored; "Peak", "Valley", "High"
// and "Low" are the _Y forms); -1 when there is none.
int LookupPerformanceFunction(const char* name);

struct PerfArgs {
  double n = 0.0;  // truncated toward zero
  double level1 = 0.0, level2 = 0.0;
};

// What FindEvent counts.
enum EventKind : int {
  kRisingCrossing = 0, kFallingCrossing = 1, kPeak = 2, kValley = 3, kXCrossing = 4, kYCrossing = 5,
  kPeakOrValley = 7, kYCrossingAny = 8,
};

// The X at which the segment (xa, ya)-(xb, yb) reaches level L; bit 0 of
// the flags interpolates on log10 |X|, bit 1 on log10 |Y|.
double InterpolateCrossing(int logFlags, double level, double xa, double xb, double ya, double yb);
// The Y at which the segment's X reaches L.
double InterpolateCrossingY(int logFlags, double level, double xa, double xb, double ya, double yb);
// The value at c on the straight line through (e, b) and (d, a); the mean
// of a and b when d = e.
inline double LinearInterpolate(double a, double b, double c, double d, double e) {
  return d == e ? (a + b) / 2 : b + (a - b) * (c - e) / (d - e);
}

// The scan context of one evaluation: the samples of one run of a curve.
struct CurveScan {
  CANDraw* view = nullptr;
  PlotCurve* curve = nullptr;
  CompiledExpression* condition = nullptr;  // a point is used where it is non-zero
  int run = 0;
  int index1 = 0, index2 = 0;
  double value = 0.0, other = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  // The neighbours a peak or valley must beat (the PERFORM_M option).
  int performanceM = 2;
  // Phase_Margin: the plotted partner of the curve (its DB or PH form).
  PlotCurve* phasePartner = nullptr;

  // 0 with `value` the result, 15055 when the event is not found, or the
  // condition's error code. An index outside the table returns 0.
  int EvaluateFunction(int index, const PerfArgs& args);

  int FindEvent(int n, int m, int kind, double level, int start);
  int FindDigitalState(int n, char stateChar, int start, bool match);
  int YLevel(int n, double xLevel);
  int Low(bool compareOnY, bool wantY);
  int High(bool compareOnY, bool wantY);

  // The stored sample of the X (axis 0) or Y (axis 1) column; a digital
  // curve's Y mapped as the peak tests read it ('0' 0, '1' 100, edges 50,
  // others 1) when `mapped`.
  double SampleValue(int axis, int index, bool mapped = true) const;
  char StateChar(int index) const;
  int First() const;
  int Last() const;
  bool Digital() const;
  int LogFlags() const;

 private:
  void Clear();
  // The condition at point k: 1 use it, 0 skip it, <0 an error (kept in *status).
  int ConditionHolds(int k, int* status);
  void ResetCondition();
  int Extreme(bool compareOnY, bool wantY, bool highest);
  int Edge(int n, bool rising, double from, double to);
  int Extremum(int n, bool peak, bool wantY);
  int Period(int n);
  int Frequency(int n);
  int Width(int n, double level);
  int XLevel(int n, double level);
  int XDelta(int n, double low, double high);
  int YDelta(int n, double low, double high);
  int XRange(int n, double low, double high);
  int YRange(int n, double low, double high);
  int Slope(int n, double xValue);
  int PhaseMargin();
  // Two-point results: the first point from a, the second from b.
  void TakePoints(const CurveScan& a, const CurveScan& b);
  // The band scan of X_Range and Y_Range between the samples of a and b.
  int BandScan(const CurveScan& a, const CurveScan& b, double low, double high, bool onY);
};

}  // namespace kv
