/*
 * Measures one number, such as a rise time, a period, a pulse width or a phase margin, on one run
 * of a plotted curve. LookupPerformanceFunction turns a name into a table index, and
 * EvaluateFunction dispatches on that index to a CurveScan method. Apart from PhaseMargin, which
 * reads a pair of curves directly, these methods build on three scans over the samples, FindEvent,
 * FindDigitalState and Extreme, which pass over samples where an optional condition does not hold.
 * The answer is left in value, with the points it came from in index1, x1, y1 and their second
 * set, while the return code is 0 on success. Measurements between two points scan on copies of
 * the object and merge them with TakePoints, the second scan often starting at the index the first
 * one found.
 */
#include "plot/performance_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/complex_math.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "expr/compiled_expression.h"
#include "plot/analysis_plot_view.h"
#include "plot/plot_curve.h"

namespace kv {

// A row's position is the function's index: the switch in EvaluateFunction and the aliases in
// LookupPerformanceFunction both rely on it, so a row moved or inserted here means renumbering
// both.
const PerfFunctionRow PerfFunctionTable[kPerfFunctionCount] = {
    {"Rise_Time", {"N", "Low", "High"}, {1, 1, 2}, 2, 5, {20560, 20561}},
    {"Fall_Time", {"N", "Low", "High"}, {1, 1, 2}, 2, 5, {20562, 20563}},
    {"Peak_X", {"N", nullptr, nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Peak_Y", {"N", nullptr, nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Valley_X", {"N", nullptr, nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Valley_Y", {"N", nullptr, nullptr}, {1, 0, 0}, 1, 3, {0, 0}},
    {"Peak_Valley", {"N", nullptr, nullptr}, {1, 0, 0}, 2, 3, {0, 0}},
    {"Period", {"N", nullptr, nullptr}, {1, 0, 0}, 2, 3, {0, 0}},
    {"Frequency", {"N", nullptr, nullptr}, {1, 0, 0}, 2, 3, {0, 0}},
    {"Width", {"N", "Level", nullptr}, {1, 2, 0}, 2, 4, {20564, 0}},
    {"High_X", {nullptr, nullptr, nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"High_Y", {nullptr, nullptr, nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"Low_X", {nullptr, nullptr, nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"Low_Y", {nullptr, nullptr, nullptr}, {0, 0, 0}, 1, 2, {0, 0}},
    {"X_Level", {"N", "Y Level", nullptr}, {1, 1, 0}, 1, 4, {20565, 0}},
    {"Y_Level", {"N", "X Level", nullptr}, {1, 1, 0}, 1, 4, {20566, 0}},
    {"X_Delta", {"N", "Y Low", "Y High"}, {1, 1, 2}, 2, 5, {20567, 20568}},
    {"Y_Delta", {"N", "X Low", "X High"}, {1, 1, 2}, 2, 5, {20569, 20570}},
    {"X_Range", {"N", "Y Low", "Y High"}, {1, 1, 2}, 2, 5, {20571, 20572}},
    {"Y_Range", {"N", "X Low", "X High"}, {1, 1, 2}, 2, 5, {20573, 20574}},
    {"Slope", {"N", "X Value", nullptr}, {1, 1, 0}, 2, 4, {20575, 0}},
    {"Phase_Margin", {nullptr, nullptr, nullptr}, {1, 0, 0}, 1, 1, {0, 0}},
};

// An index outside the table, such as the -1 of a failed lookup, gives 0.
int GetPerformanceArgKind(int index) {
  return index >= 0 && index < kPerfFunctionCount ? PerfFunctionTable[index].argCount : 0;
}

// Matches without regard to case, the short aliases first and then the table names. A null or
// unknown name gives -1.
int LookupPerformanceFunction(const char* name) {
  if (!name) return -1;
  struct Alias {
    const char* name;
    int index;
  };
  // The short names mean the Y forms: Peak is row 3 (Peak_Y), Valley row 5, High row 11 and Low
  // row 13.
  static constexpr Alias kAliases[] = {{"Peak", 3}, {"Low", 13}, {"High", 11}, {"Valley", 5}};
  for (const Alias& a : kAliases)
    if (EqualsNoCase(name, a.name)) return a.index;
  for (int i = 0; i < kPerfFunctionCount; ++i)
    if (EqualsNoCase(name, PerfFunctionTable[i].name)) return i;
  return -1;
}

namespace {

// The sign is dropped and 0 maps to 0 instead of minus infinity, so -100 gives 2, while 0 and 1
// both give 0.
double Log10Abs(double v) { return v == 0.0 ? 0.0 : std::log10(std::fabs(v)); }

// The bounds may come in either order and both belong to the interval, so rising and falling
// segments need no separate test.
bool Between(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

}  // namespace

// The X at which the segment from (xa, ya) to (xb, yb) reaches the level. Bit 1 of flags
// interpolates along a log X axis, bit 2 along a log Y axis. With flags 1, X from 10 to 1000, Y
// from 0 to 2 and level 1, the logs run from 1 to 3, the middle is 2 and the result is 100.
double InterpolateCrossing(int flags, double level, double xa, double xb, double ya, double yb) {
  if (flags & 1) {
    xa = Log10Abs(xa);
    xb = Log10Abs(xb);
  }
  if (flags & 2) {
    ya = Log10Abs(ya);
    yb = Log10Abs(yb);
    level = Log10Abs(level);
  }
  // A flat segment has no single crossing; its first X stands for it, which also avoids dividing
  // by zero.
  double x = yb == ya ? xa : xa + (xb - xa) / (yb - ya) * (level - ya);
  if (flags & 1) x = Pow10Clamped(x);
  return x;
}

// The Y at a given X, found by exchanging the two axes. The flag bits must be exchanged with them:
// 1 (log X) becomes 2, and 2 becomes 1.
double InterpolateCrossingY(int flags, double level, double xa, double xb, double ya, double yb) {
  const int swapped = ((flags & 1) << 1) | ((flags & 2) >> 1);
  return InterpolateCrossing(swapped, level, ya, yb, xa, xb);
}

// --- samples ---

int CurveScan::First() const {
  // A missing curve or run gives First 0 and Last -1, an empty range, so the loops from First to
  // Last do nothing.
  if (!curve || run < 0 || size_t(run) >= curve->runFirst.size()) return 0;
  return curve->runFirst[size_t(run)];
}

int CurveScan::Last() const {
  if (!curve || run < 0 || size_t(run) >= curve->runLast.size()) return -1;
  return curve->runLast[size_t(run)];
}

bool CurveScan::Digital() const { return curve && curve->digital; }

int CurveScan::LogFlags() const {
  if (!curve) return 0;
  // Bit 1 stands for a log X axis and bit 2 for a log Y axis, the layout InterpolateCrossing
  // expects.
  return (curve->linear[0] ? 0 : 1) | (curve->linear[1] ? 0 : 2);
}

char CurveScan::StateChar(int index) const {
  // Reads the unmapped value, since the state word is needed here and not the number SampleValue
  // may put in its place; the low 16 bits hold the state.
  return DigitalStateToChar(unsigned(SampleValue(1, index, false)) & 0xFFFF);
}

double CurveScan::SampleValue(int axis, int index, bool mapped) const {
  if (!view || !curve) return 0.0;
  const double v = view->GetSample(curve->column[axis & 1], index);
  // Just the Y of a digital curve is ever mapped; X values and analog samples are returned as
  // stored.
  if (axis != 1 || !mapped || !curve->digital) return v;
  // Gives the states an order that level tests can use: low is 0, an edge 50 and high 100, while
  // any other state counts as 1.
  switch (DigitalStateToChar(unsigned(v) & 0xFFFF)) {
    case '0': return 0.0;
    case '1': return 100.0;
    case 'R': case 'F': return 50.0;
    default: return 1.0;
  }
}

// Resets the results alone; the curve, run and condition stay. FindEvent relies on the zero
// indices to mean that no peak or valley has been seen yet.
void CurveScan::Clear() {
  index1 = index2 = 0;
  value = other = 0.0;
  x1 = x2 = y1 = y2 = 0.0;
}

// Each scan calls this before its first sample, because ConditionHolds advances the condition's
// state as it goes and a new scan must not continue from the previous one.
void CurveScan::ResetCondition() {
  if (condition) condition->UpdateState(1);
}

int CurveScan::ConditionHolds(int k, int* status) {
  // Returns 1 where the sample counts, 0 where it does not and -1 where the evaluation failed,
  // with the code in status. Without a condition status is left untouched, so callers set it to 0
  // first.
  if (!condition) return 1;
  condition->currentSample = k;
  double v[2] = {0.0, 0.0};
  if (int code = condition->Evaluate(v)) {
    *status = code;
    return -1;
  }
  *status = 0;
  if (v[0] == 0.0) return 0;
  // The state advances just on samples that satisfy the condition; rejected samples leave it as it
  // was.
  condition->UpdateState(0);
  return 1;
}

// --- the event scan ---

int CurveScan::FindEvent(int n, int m, int kind, double level, int start) {
  // Looks for the n-th event of the given kind, taking the samples in pairs K-1 and K from start,
  // where -1 means the start of the run. Peaks and valleys use m as the number of neighbours to
  // beat on each side; the crossings use level.
  const int first = First(), last = Last();
  const int s = start == -1 ? first : start;
  // When the search starts on the last sample no pair is left, so the end moves one further and
  // the loop runs once with that sample as both ends. An inclusive level test can then still match
  // it exactly.
  const int end = last == s ? last + 1 : last;
  const int flags = LogFlags();
  int count = 0, status = 0;
  Clear();
  ResetCondition();
  // True if the sample is strictly above (below) its m neighbours on both sides, so a flat top is
  // no peak. The start sample itself may not serve as a neighbour: with m 2 and k 5, samples 3, 4,
  // 6 and 7 are compared and the start must lie before 3.
  auto beats = [&](int k, double yk, bool peak) {
    for (int d = -1; d <= 1; d += 2)
      for (int j = 1; j <= m; ++j) {
        const int w = k + d * j;
        if (!(s < w && w <= last)) return false;
        const double yw = SampleValue(1, w);
        if (peak ? !(yw < yk) : !(yw > yk)) return false;
      }
    return true;
  };
  int K = s;
  bool reached = false;
  for (K = s + 1; K <= end; ++K) {
    // A failed evaluation skips the sample here instead of ending the scan; status keeps the
    // outcome of the latest evaluation for the return below.
    if (condition && ConditionHolds(K, &status) <= 0) continue;
    const int k2 = K > last ? K - 1 : K;
    const double xa = SampleValue(0, K - 1), xb = SampleValue(0, k2);
    const double ya = SampleValue(1, K - 1), yb = SampleValue(1, k2);
    // Keeps the latest peak in the first point and the latest valley in the second. Counting
    // begins once both exist, and each further extremum makes a new pair: peak, valley, peak gives
    // count 1 at the valley and 2 at the second peak.
    if (kind == kPeakOrValley) {
      const bool isPeak = K <= last - 1 && beats(K, yb, true);
      const bool isValley = !isPeak && K <= last - 1 && beats(K, yb, false);
      if (!isPeak && !isValley) continue;
      if (isPeak) {
        index1 = K;
        x1 = xb;
        y1 = yb;
      } else {
        index2 = K;
        x2 = xb;
        y2 = yb;
      }
      if (index1 > 0 && index2 > 0) ++count;
      if (count >= n) {
        if (count == n && index1 != index2) {
          value = std::fabs(y2 - y1);
          return 0;
        }
        return kPerfNotFound;
      }
      continue;
    }
    bool hit = false;
    switch (kind) {
      // Strict on the near side and inclusive on the far side, so a sample lying on the level
      // counts once: for 4, 5, 6 and level 5, the step from 4 to 5 is a hit and the step from 5 to
      // 6 is not.
      case kRisingCrossing: hit = ya < level && level <= yb; break;
      case kFallingCrossing: hit = ya > level && level >= yb; break;
      case kYCrossing: case kYCrossingAny: hit = Between(level, ya, yb); break;
      case kXCrossing: hit = Between(level, xa, xb); break;
      case kPeak: hit = K <= last - 1 && beats(K, yb, true); break;
      case kValley: hit = K <= last - 1 && beats(K, yb, false); break;
      default: break;
    }
    if (!hit) continue;
    ++count;
    if (kind == kPeak || kind == kValley) {
      x1 = xb;
      y1 = yb;
    } else if (kind == kXCrossing) {
      // Held exchanged (Y first) until YLevel puts them back.
      x1 = InterpolateCrossingY(flags, level, xa, xb, ya, yb);
      y1 = level;
    } else {
      x1 = InterpolateCrossing(flags, level, xa, xb, ya, yb);
      y1 = level;
    }
    if (count == n) {
      reached = true;
      break;
    }
  }
  // A peak and valley pair returns from inside the loop, so arriving here with that kind means
  // none was found. Clearing keeps partial points out of a failed result.
  if (kind == kPeakOrValley || !reached) {
    Clear();
    return status ? status : kPerfNotFound;
  }
  // The index is the sample at the far end of the crossing segment, or the extremum itself. A
  // follow-up search started at this index examines the next segment first.
  index1 = index2 = K;
  if (kind == kPeak || kind == kValley) {
    value = y1;
    other = x1;
  } else {
    value = x1;
    other = y1;
  }
  // A digital state lasts until the next sample, so a level before sample K belongs to the one
  // preceding it. With samples at 1 and 2 and level 1.5, K is the sample at 2 and the index steps
  // back to the one at 1.
  if (kind == kXCrossing && Digital() && level < SampleValue(0, K > last ? K - 1 : K)) index1 = index2 = K - 1;
  return status;
}

int CurveScan::FindDigitalState(int n, char stateChar, int start, bool match) {
  // Finds the n-th sample whose state equals stateChar, or differs from it when match is false. It
  // counts samples, not changes of state, and unlike FindEvent it tests the start sample itself.
  const int first = First(), last = Last();
  const int s = start == -1 ? first : start;
  int count = 0;
  Clear();
  ResetCondition();
  for (int i = s; i <= last; ++i) {
    int status = 0;
    const int use = ConditionHolds(i, &status);
    // An evaluation error ends this scan at once and is passed on to the caller.
    if (use < 0) return status;
    if (use == 0) continue;
    if ((StateChar(i) == stateChar) != match) continue;
    if (++count == n) {
      index1 = index2 = i;
      y1 = SampleValue(1, i, false);
      value = x1 = SampleValue(0, i);
      return 0;
    }
  }
  return kPerfNotFound;
}

// compareOnY chooses the coordinate that is compared and wantY the one reported, so Low(true,
// false) gives the X at which Y is lowest.
int CurveScan::Low(bool compareOnY, bool wantY) { return Extreme(compareOnY, wantY, false); }

int CurveScan::High(bool compareOnY, bool wantY) { return Extreme(compareOnY, wantY, true); }

// The first strictly lowest (highest) sample of the run; not found where
// the condition holds at no sample (never a value of 0 that nothing gave).
int CurveScan::Extreme(bool compareOnY, bool wantY, bool highest) {
  Clear();
  ResetCondition();
  bool any = false;
  double best = 0.0;
  for (int i = First(), last = Last(); i <= last; ++i) {
    int status = 0;
    const int use = ConditionHolds(i, &status);
    if (use < 0) return status;
    if (use == 0) continue;
    const double x = SampleValue(0, i), y = SampleValue(1, i);
    const double v = compareOnY ? y : x;
    // The first sample that counts is always taken, so best needs no special starting value. After
    // that the comparison is strict and the earliest of equal samples stays: 3, 7, 7 gives the
    // first 7 as the highest.
    if (any && !(highest ? v > best : v < best)) continue;
    any = true;
    best = v;
    index1 = index2 = i;
    x1 = x2 = x;
    y1 = y2 = y;
    value = wantY ? y : x;
  }
  return any ? 0 : kPerfNotFound;
}

// --- the functions ---

void CurveScan::TakePoints(const CurveScan& a, const CurveScan& b) {
  // Each source scan holds its single event in its first point, so b's first point becomes the
  // second point here. value is not set; the caller computes it afterwards.
  index1 = a.index1;
  x1 = a.x1;
  y1 = a.y1;
  index2 = b.index1;
  x2 = b.x1;
  y2 = b.y1;
}

// A transition: the n-th crossing of `from`, then the next of `to`; on a
// digital curve the n-th sample in the edge state, then the next sample in
// another state.
int CurveScan::Edge(int n, bool rising, double from, double to) {
  // The copies keep this object's results unchanged until both searches have succeeded.
  CurveScan a = *this, b = *this;
  int code;
  if (Digital()) {
    const char edge = rising ? 'R' : 'F';
    if ((code = a.FindDigitalState(n, edge, -1, true))) return code;
    // The search starts on the edge sample itself, which does not match because a different state
    // is wanted.
    if ((code = b.FindDigitalState(1, edge, a.index1, false))) return code;
  } else {
    const int kind = rising ? kRisingCrossing : kFallingCrossing;
    if ((code = a.FindEvent(n, performanceM, kind, from, -1))) return code;
    if ((code = b.FindEvent(1, performanceM, kind, to, a.index1))) return code;
  }
  TakePoints(a, b);
  value = b.value - a.value;
  return 0;
}

// The n-th local peak (valley); the first falls back to the highest
// (lowest) sample of the run.
int CurveScan::Extremum(int n, bool peak, bool wantY) {
  int code = FindEvent(n, performanceM, peak ? kPeak : kValley, 0.0, -1);
  if (code == kPerfNotFound && n == 1) code = peak ? High(true, true) : Low(true, true);
  if (code) return code;
  // Both FindEvent and the fallback leave Y in value, so the wanted coordinate is chosen again
  // from the point.
  value = wantY ? y1 : x1;
  other = wantY ? x1 : y1;
  return 0;
}

int CurveScan::Period(int n) {
  CurveScan a = *this, b = *this;
  int code;
  // A digital period runs from a high sample, through the next low one, to the high one after it.
  // The low sample in between is needed because several samples in a row may be high.
  if (Digital()) {
    CurveScan c = *this;
    if ((code = a.FindDigitalState(1, '1', -1, true))) return code;
    if ((code = b.FindDigitalState(1, '0', a.index1, true))) return code;
    if ((code = c.FindDigitalState(1, '1', b.index1, true))) return code;
    TakePoints(a, c);
    value = c.x1 - a.x1;
    return 0;
  }
  // The level is the run's mean.
  ResetCondition();
  // A plain average over the samples that meet the condition, not weighted by their spacing: 0,
  // 10, 0, 10 gives a level of 5.
  double sum = 0.0;
  int count = 0;
  for (int i = First(), last = Last(); i <= last; ++i) {
    int status = 0;
    const int use = ConditionHolds(i, &status);
    if (use < 0) return status;
    if (use == 0) continue;
    sum += SampleValue(1, i, false);
    ++count;
  }
  const double level = count ? sum / count : 0.0;
  // The period lies between the n-th rising crossing of the mean and the next rising one.
  if ((code = a.FindEvent(n, performanceM, kRisingCrossing, level, -1))) return code;
  if ((code = b.FindEvent(1, performanceM, kRisingCrossing, level, a.index1))) return code;
  TakePoints(a, b);
  value = b.value - a.value;
  other = b.value;
  return 0;
}

int CurveScan::Frequency(int n) {
  int code = Period(n);
  // A period of 0 is left as 0 instead of being divided into 1; a period of 0.002 gives 500.
  if (!code && value != 0.0) value = 1.0 / value;
  return code;
}

int CurveScan::Width(int n, double level) {
  CurveScan a = *this, b = *this;
  int code;
  if (Digital()) {
    if ((code = a.FindDigitalState(n, '1', -1, true))) return code;
    // The pulse ends at its low state, or at its falling edge where no low
    // state follows.
    if (b.FindDigitalState(1, '0', a.index1, true) && (code = b.FindDigitalState(1, 'F', a.index1, true)))
      return code;
    TakePoints(a, b);
    value = b.x1 - a.x1;
    return 0;
  }
  // Tries a pulse that rises through the level and then falls back. If either crossing is missing,
  // the copies are reset and a pulse going down and back up is tried.
  code = a.FindEvent(n, performanceM, kRisingCrossing, level, -1);
  if (!code) code = b.FindEvent(1, performanceM, kFallingCrossing, level, a.index1);
  if (code) {
    a = b = *this;
    if ((code = a.FindEvent(n, performanceM, kFallingCrossing, level, -1))) return code;
    if ((code = b.FindEvent(1, performanceM, kRisingCrossing, level, a.index1))) return code;
  }
  TakePoints(a, b);
  value = b.value - a.value;
  return 0;
}

int CurveScan::XLevel(int n, double level) {
  if (Digital()) {
    // A level of 0 or 1 is that logic level; any other number a state word.
    const char state = level == 0.0 ? '0' : level == 1.0 ? '1' : DigitalStateToChar(unsigned(level) & 0xFFFF);
    if (int code = FindDigitalState(n, state, -1, true)) return code;
    value = x1;
    return 0;
  }
  return FindEvent(n, performanceM, kYCrossing, level, -1);
}

// FindEvent leaves this kind of result with Y in x1 and the X level in y1. value is settled before
// the swap, which then puts both points back in X, Y order.
int CurveScan::YLevel(int n, double xLevel) {
  const int code = FindEvent(n, performanceM, kXCrossing, xLevel, -1);
  if (!code && Digital()) {
    // A digital curve is not interpolated: the result is the state word in force at the X level.
    value = x1 = SampleValue(1, index1, false);
    y2 = xLevel;
  }
  std::swap(x1, y1);
  std::swap(x2, y2);
  return code;
}

// Both levels are searched from the start of the run with the same n, so the result is signed: it
// is negative where the high level is crossed first.
int CurveScan::XDelta(int n, double low, double high) {
  if (Digital()) return Edge(n, true, low, high);
  CurveScan a = *this, b = *this;
  int code;
  if ((code = a.FindEvent(n, performanceM, kYCrossingAny, low, -1))) return code;
  if ((code = b.FindEvent(n, performanceM, kYCrossingAny, high, -1))) return code;
  TakePoints(a, b);
  value = b.value - a.value;
  return 0;
}

int CurveScan::YDelta(int n, double low, double high) {
  if (Digital()) return kPerfNotFound;
  CurveScan a = *this, b = *this;
  int code;
  if ((code = a.YLevel(n, low))) return code;
  if ((code = b.YLevel(n, high))) return code;
  TakePoints(a, b);
  // Unlike XDelta, the difference is taken without its sign.
  value = std::fabs(b.value - a.value);
  return 0;
}

// Measures how far one coordinate extends while the other stays between low and high, looking at
// the segments around and between the two points found. onY measures Y within an X band; otherwise
// X within a Y band.
int CurveScan::BandScan(const CurveScan& a, const CurveScan& b, double low, double high, bool onY) {
  int lo = std::min(a.index1, b.index1), hi = std::max(a.index1, b.index1);
  const int curveIndex = [&] {
    for (size_t i = 0; view && i < view->curves.size(); ++i)
      if (view->curves[i].get() == curve) return int(i);
    return -1;
  }();
  auto sameRun = [&](int k) {
    if (curveIndex >= 0) return view->FindRunOfSample(k, curveIndex) == run;
    return k >= First() && k <= Last();
  };
  // A crossing's index is the far end of its segment, so the range is widened by one sample each
  // way to take in the crossing segments. It never grows into a neighbouring run.
  if (sameRun(lo - 1)) --lo;
  if (sameRun(hi + 1)) ++hi;
  Clear();
  if (lo >= hi) return kPerfNotFound;
  // p is the coordinate measured, q the one the band holds.
  const int p = onY ? 1 : 0, q = 1 - p;
  bool haveLow = false, haveHigh = false;
  for (int g = lo; g < hi; ++g) {
    const double pa = SampleValue(p, g, false), qa = SampleValue(q, g, false);
    const double pb = SampleValue(p, g + 1, false), qb = SampleValue(q, g + 1, false);
    // Each segment offers one point: its first sample, or its crossing with a band limit if it has
    // one, the high limit taking precedence. With a band from 2 to 8, q going from 0 to 4 and p
    // from 0 to 1, the point is p 0.5 at q 2.
    double cp = pa, cq = qa;
    if (Between(low, qa, qb)) cp = LinearInterpolate(pb, pa, low, qb, qa), cq = low;
    if (Between(high, qa, qb)) cp = LinearInterpolate(pb, pa, high, qb, qa), cq = high;
    if (!Between(cq, low, high)) continue;
    // The first point accepted sets both extremes, so testing haveLow after the loop is enough.
    // Later, x1 keeps the smallest p and x2 the largest.
    if (!haveLow || cp < x1) {
      haveLow = true;
      x1 = cp;
      y1 = cq;
      index1 = g;
    }
    if (!haveHigh || cp > x2) {
      haveHigh = true;
      x2 = cp;
      y2 = cq;
      index2 = g;
    }
  }
  if (!haveLow) return kPerfNotFound;
  // Puts the two points in sample order for a Y measurement; value is unaffected because it is an
  // absolute difference.
  if (onY && index2 < index1) {
    std::swap(index1, index2);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  value = std::fabs(x2 - x1);
  return 0;
}

int CurveScan::XRange(int n, double low, double high) {
  CurveScan a = *this, b = *this;
  int code;
  if (Digital()) {
    if ((code = a.FindDigitalState(n, 'R', -1, true))) return code;
    if ((code = b.FindDigitalState(1, 'R', a.index1 + 1, false))) return code;
  } else {
    code = a.FindEvent(n, performanceM, kYCrossingAny, low, -1);
    // For the first crossing, a curve that never reaches the level is measured from its lowest
    // sample instead, and from its highest for the high level below.
    if (code == kPerfNotFound && n == 1) code = a.Low(true, true);
    if (code) return code;
    code = b.FindEvent(n, performanceM, kYCrossingAny, high, -1);
    if (code == kPerfNotFound && n == 1) code = b.High(true, true);
    if (code) return code;
  }
  return BandScan(a, b, low, high, false);
}

int CurveScan::YRange(int n, double low, double high) {
  if (Digital()) return kPerfNotFound;
  CurveScan a = *this, b = *this;
  int code = a.YLevel(n, low);
  // The fallback compares X here: if the run covers 1 to 10 and the low limit is 0.5, the sample
  // at X 1 is used.
  if (code == kPerfNotFound && n == 1) code = a.Low(false, false);
  if (code) return code;
  code = b.YLevel(n, high);
  if (code == kPerfNotFound && n == 1) code = b.High(false, false);
  if (code) return code;
  return BandScan(a, b, low, high, true);
}

int CurveScan::Slope(int n, double xValue) {
  if (int code = YLevel(n, xValue)) return code;
  if (Digital()) return 0;
  // The slope is taken across the two segments that meet at sample k, the far end of the crossing
  // segment. For points (0, 0), (1, 1), (2, 4) and an X of 0.5, k is 1 and the slope is (4 - 0) /
  // (2 - 0) = 2.
  const int k = index1;
  // The points on both sides of the crossing must lie in the run.
  if (k - 1 < First() || k + 1 > Last()) return kPerfNotFound;
  index1 = k - 1;
  index2 = k + 1;
  x1 = SampleValue(0, k - 1, false);
  y1 = SampleValue(1, k - 1, false);
  x2 = SampleValue(0, k + 1, false);
  y2 = SampleValue(1, k + 1, false);
  if (x2 == x1) return kPerfNotFound;
  value = other = (y2 - y1) / (x2 - x1);
  return 0;
}

int CurveScan::PhaseMargin() {
  Clear();
  if (!phasePartner || !view || !curve) return kPerfNotFound;
  auto outermost = [](const PlotCurve* c) {
    const ExpressionToken* t = c->expr[1].Last();
    return t ? int(t->opCode) : 0;
  };
  // The curve whose expression ends in the dB operator is the gain and the other the phase, so
  // either of the pair may be the one being scanned. The same run number is used on both.
  PlotCurve* gain = outermost(curve) == kOpDb ? curve : phasePartner;
  PlotCurve* phase = gain == curve ? phasePartner : curve;
  if (run < 0 || size_t(run) >= gain->runFirst.size() || size_t(run) >= phase->runFirst.size()) return kPerfNotFound;
  auto sample = [&](const PlotCurve* c, int axis, int k) { return view->GetSample(c->column[axis], k); };
  // Where the gain passes 0 dB.
  const int gFirst = gain->runFirst[size_t(run)], gLast = gain->runLast[size_t(run)];
  // Takes the first segment that touches 0 dB in either direction. The loop stops before the last
  // sample because each step also reads k + 1.
  int k = gFirst;
  for (; k < gLast; ++k)
    if (Between(0.0, sample(gain, 1, k), sample(gain, 1, k + 1))) break;
  if (k >= gLast) return kPerfNotFound;
  // Just the X axis may be log here: gain in dB can be negative, and Log10Abs would lose its sign.
  const int gainFlags = gain->linear[0] ? 0 : 1;
  const double crossing =
      InterpolateCrossing(gainFlags, 0.0, sample(gain, 0, k), sample(gain, 0, k + 1), sample(gain, 1, k),
                          sample(gain, 1, k + 1));
  // The phase there.
  const int pFirst = phase->runFirst[size_t(run)], pLast = phase->runLast[size_t(run)];
  // The crossing is looked up by its X in the phase curve's own samples, so the two curves need
  // not share sample positions.
  int j = pFirst;
  for (; j < pLast; ++j)
    if (Between(crossing, sample(phase, 0, j), sample(phase, 0, j + 1))) break;
  if (j >= pLast) return kPerfNotFound;
  const int phaseFlags = (phase->linear[0] ? 0 : 1) | (phase->linear[1] ? 0 : 2);
  const double degrees = InterpolateCrossingY(phaseFlags, crossing, sample(phase, 0, j), sample(phase, 0, j + 1),
                                              sample(phase, 1, j), sample(phase, 1, j + 1));
  // A lag is a negative phase: the margin is how far it stays above -180.
  value = 180.0 + degrees;
  // The index refers to the gain curve, at the sample after the crossing. y1 and y2 hold the
  // margin itself, not a curve value: a phase of -135 gives 45.
  index1 = index2 = k + 1;
  x1 = x2 = crossing;
  y1 = y2 = value;
  return 0;
}

int CurveScan::EvaluateFunction(int index, const PerfArgs& args) {
  // An index outside the table returns 0 and leaves the results as they were.
  if (index < 0 || index >= kPerfFunctionCount) return 0;
  // The occurrence number loses its fraction: 2.9 asks for the second event.
  const int n = int(std::trunc(args.n));
  const double l1 = args.level1, l2 = args.level2;
  switch (index) {
    case 0: return Edge(n, true, l1, l2);
    // The levels are exchanged because a fall starts at the high level and ends at the low one.
    case 1: return Edge(n, false, l2, l1);
    case 2: return Extremum(n, true, false);
    case 3: return Extremum(n, true, true);
    case 4: return Extremum(n, false, false);
    case 5: return Extremum(n, false, true);
    case 6: return FindEvent(n, performanceM, kPeakOrValley, 0.0, -1);
    case 7: return Period(n);
    case 8: return Frequency(n);
    case 9: return Width(n, l1);
    case 10: return High(true, false);
    case 11: return High(true, true);
    case 12: return Low(true, false);
    case 13: return Low(true, true);
    case 14: return XLevel(n, l1);
    case 15: return YLevel(n, l1);
    case 16: return XDelta(n, l1, l2);
    case 17: return YDelta(n, l1, l2);
    case 18: return XRange(n, l1, l2);
    case 19: return YRange(n, l1, l2);
    case 20: return Slope(n, l1);
    // The range check above leaves just index 21, Phase_Margin, for this case.
    default: return PhaseMargin();
  }
}

}  // namespace kv
