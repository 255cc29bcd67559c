/*
 * Converts between the choices of a multi-run plot and the run numbers of a stored series.
 * CaptureRunSeries copies the switches and counts of the analysis into a RunSeries, Init picks
 * default axes from it, and GetRunRange and GetRunGrouping then work out which runs to read and
 * how many curves to draw. A run number is the temperature index times the runs per temperature,
 * plus either each slot's index times its stride or the case index. The remaining code finds the
 * curve an expression refers to and rebuilds calls stored in parts.
 */
#include "plot/run_selection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/char_classes.h"
#include "core/text_helpers.h"
#include "analysis/monte_carlo.h"
#include "analysis/run_host.h"
#include "analysis/stepping.h"
#include "circuit/analysis_records.h"
#include "plot/analysis_plot_view.h"

namespace kv {

// Multiplies the counts of the enabled slots after i, as later slots turn faster. With 3 values in
// slot 0 and 4 in slot 1, the strides are 4 and 1, and -1 gives all 12. Simultaneous slots advance
// together, so the first enabled one gives the whole count and every stride is 1.
int CountSteppedRuns(const RunSeries& s, int i) {
  if (i >= kRunSlots - 1) return 1;
  int product = 1;
  for (int k = std::max(i + 1, 0); k < kRunSlots; ++k) {
    const RunSeriesSlot& slot = s.slots[size_t(k)];
    if (!slot.enabled) continue;
    if (s.simultaneous) return i == -1 ? slot.count : 1;
    product *= std::max(slot.count, 1);
  }
  return product;
}

// Stepping takes precedence over Monte Carlo. The result is at least 1, so callers can divide by
// it.
int GetRunCount(const RunSeries& s) {
  if (s.parameterStepping) return std::max(CountSteppedRuns(s, -1), 1);
  if (s.monteCarlo) return std::max(s.caseCount, 1);
  return 1;
}

int GetRunGroupCount(const RunSeries& s, int runs) {
  if (runs <= 0) return 0;
  const int g = GetRunCount(s);
  // Rounds up so that an incomplete last temperature counts: 25 runs at 12 each make 3 groups.
  return (runs + g - 1) / g;
}

void RunSelection::Init(const RunSeries& s) {
  temperatureIndex = 0;
  caseIndex = 0;
  stepIndex.fill(0);
  int first = -1, last = -1;
  for (int i = 0; i < kRunSlots; ++i)
    if (s.parameterStepping && s.slots[size_t(i)].enabled) {
      if (first < 0) first = i;
      last = i;
    }
  // X takes the outermost parameter that varies, while the assignments for Z below run the other
  // way, the last match winning. With a single varying parameter both axes get the same one.
  if (s.temperatureStepping) xAxisParam = kRunParamTemperature;
  else if (s.monteCarlo) xAxisParam = kRunParamCase;
  else xAxisParam = first >= 0 ? kRunParamSlot + first : kRunParamNone;
  zAxisParam = kRunParamNone;
  if (s.temperatureStepping) zAxisParam = kRunParamTemperature;
  if (s.monteCarlo) zAxisParam = kRunParamCase;
  if (first >= 0) zAxisParam = kRunParamSlot + (s.simultaneous ? first : last);
}

// Fixes the parameters that are not on the axis at their chosen index, "All" counting as index 0,
// and strides over the one that is. With slots of 3 and 4 values, temperature index 1, slot 1 at
// index 2 and slot 0 on the axis, first is 12 + 2 = 14, step is 4 and last is 22.
void RunSelection::GetRunRange(const RunSeries& s, int runs, int* first, int* last, int* step, bool useXAxis) const {
  const int p = useXAxis ? xAxisParam : zAxisParam;
  const int g = GetRunCount(s);
  const int groups = GetRunGroupCount(s, runs);
  *first = 0;
  *last = 0;
  *step = 1;
  if (p == kRunParamTemperature) {
    *step = g;
    *last = g * groups - 1;
  } else if (s.temperatureStepping && temperatureIndex >= 0) {
    *first = g * temperatureIndex;
  }
  if (s.parameterStepping) {
    if (s.simultaneous) {
      // Slots stepped together share one index, so the first enabled slot stands for them all.
      int first_slot = 0;
      while (first_slot < kRunSlots && !s.slots[size_t(first_slot)].enabled) ++first_slot;
      if (first_slot < kRunSlots) {
        if (p < kRunParamSlot) {
          *first += std::max(stepIndex[size_t(first_slot)], 0);
          *step = g;
          *last = *first + g * (groups - 1);
        } else {
          *step = CountSteppedRuns(s, first_slot);
          *last = *first + (s.slots[size_t(first_slot)].count - 1) * *step;
        }
      }
    } else {
      int axis = -1;
      // Each enabled slot off the axis shifts the start by its stride times its index. The axis
      // slot adds nothing, as its values are the steps themselves.
      for (int i = 0; i < kRunSlots; ++i) {
        if (!s.slots[size_t(i)].enabled) continue;
        if (p == kRunParamSlot + i) axis = i;
        else *first += CountSteppedRuns(s, i) * std::max(stepIndex[size_t(i)], 0);
      }
      if (p >= kRunParamSlot && axis >= 0) {
        *step = CountSteppedRuns(s, axis);
        *last = *first + (s.slots[size_t(axis)].count - 1) * *step;
      } else {
        *step = g;
        *last = *first + g * (groups - 1);
      }
    }
  } else if (s.monteCarlo) {
    if (p != kRunParamCase) *first += std::max(caseIndex, 0);
    if (p == kRunParamTemperature) {
      // The chosen case at every temperature.
      *step = g;
      *last = *first + g * (groups - 1);
    } else {
      *last = *first + s.caseCount - 1;
      *step = 1;
    }
  }
  // Fewer runs may be stored than the series calls for. With none stored, last falls below 0 and a
  // loop from first to last does nothing.
  if (*last > runs - 1) *last = runs - 1;
}

// Only one parameter can split the plot: the first set to "All" that is not on X, tried in the
// order temperature, case, slots.
int RunSelection::GetRunGrouping(const RunSeries& s, int runs, int* code) const {
  const int g = GetRunCount(s);
  if (xAxisParam != kRunParamTemperature && s.temperatureStepping && temperatureIndex == kRunSelectAll) {
    *code = kRunParamTemperature;
    // Unlike GetRunGroupCount this rounds down, so an incomplete last temperature gets no curve.
    return runs / g;
  }
  if (xAxisParam != kRunParamCase && s.monteCarlo && caseIndex == kRunSelectAll) {
    *code = kRunParamCase;
    return s.caseCount;
  }
  if (s.parameterStepping)
    for (int i = 0; i < kRunSlots; ++i)
      if (kRunParamSlot + i != xAxisParam && stepIndex[size_t(i)] == kRunSelectAll && s.slots[size_t(i)].enabled) {
        *code = kRunParamSlot + i;
        // Limits the curves to the values already reached: with 3 values, a stride of 4 and 9 runs
        // stored, there are 2.
        return std::min(s.slots[size_t(i)].count, runs / CountSteppedRuns(s, i));
      }
  return 1;
}

int RunSelection::FindWaveformCurve(const CANDraw& view) const {
  std::string text = expression;
  for (char& c : text) c = UpperChar(c);
  size_t at = 0;
  // The argument ends at a comma or closing parenthesis outside nested ones, so Peak_Y(V(OUT),1,1)
  // yields V(OUT), or at the end of the text if neither follows.
  while ((at = text.find('(', at)) != std::string::npos) {
    size_t end = at + 1;
    int depth = 0;
    for (; end < text.size(); ++end) {
      const char c = text[end];
      if (c == '(') ++depth;
      else if (c == ')' && depth-- == 0) break;
      else if (c == ',' && depth == 0) break;
    }
    const std::string argument = TrimmedCopy(text.substr(at + 1, end - at - 1));
    if (!argument.empty())
      for (size_t k = 0; k < view.curves.size(); ++k)
        if (EqualsNoCase(TrimmedCopy(view.curves[k]->yText).c_str(), argument.c_str())) return int(k);
    // Every parenthesis in turn: a call inside a bracketed term, as in
    // 100*(Peak_Y(V(OUT),1,1)-1), names its waveform too.
    ++at;
  }
  return -1;
}

// A repeated named key replaces the earlier value, but a repeated argument number adds another
// entry.
bool OldCallKeys::Read(const std::string& key, const std::string& value) {
  const char* k = key.c_str();
  if (EqualsNoCase(k, "Function")) function = value;
  else if (EqualsNoCase(k, "Expression")) expression = value;
  else if (EqualsNoCase(k, "Boolean")) condition = value;
  else if (key.size() > 4 && EqualsNoCase(key.substr(0, 4).c_str(), "Arg ") &&
           std::isdigit(static_cast<unsigned char>(key[4])))
    args.emplace_back(std::atoi(k + 4), value);
  else
    return false;
  return true;
}

std::string OldCallKeys::Call() const {
  if (function.empty()) return std::string();
  std::vector<std::pair<int, std::string>> sorted = args;
  // Sorting by number puts Arg 2 before Arg 10 whatever order they were read in, and equal numbers
  // keep their reading order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string call = function + "(" + expression + "," + (condition.empty() ? "1" : condition);
  for (const auto& a : sorted) call += "," + a.second;
  return call + ")";
}

std::string GetParameterName(const RunSeries& s, int code) {
  if (code == kRunParamTemperature) return "Temperature";
  if (code == kRunParamCase) return "Case";
  // The range check must come before the subtraction is used as an index; other codes give an
  // empty name.
  if (code >= kRunParamSlot && code < kRunParamSlot + kRunSlots) return s.slots[size_t(code - kRunParamSlot)].name;
  return std::string();
}

// Names, list texts and temperatures are copied, so the series stays usable after the stepping
// state changes.
RunSeries CaptureRunSeries(const TemperatureSweep& temperatures, int caseCount) {
  RunSeries s;
  s.temperatureStepping = temperatures.several;
  s.temperatureList = temperatures.list;
  if (temperatures.list) s.temperatures.assign(temperatures.values, temperatures.values + std::clamp(temperatures.count, 0, 64));
  else s.temperatures = {temperatures.start, temperatures.end};
  const SteppingState& stepping = GetStepping();
  s.parameterStepping = stepping.active;
  s.simultaneous = stepping.simultaneous;
  s.monteCarlo = GetMonteCarlo().active;
  s.caseCount = s.monteCarlo ? std::max(caseCount, 1) : 1;
  if (stepping.active && stepping.records)
    for (int i = 0; i < kRunSlots; ++i) {
      const StepParam& p = stepping.records[i];
      RunSeriesSlot& slot = s.slots[size_t(i)];
      // Unresolved records leave their slot disabled, so the run arithmetic skips them.
      if (!p.resolved) continue;
      slot.enabled = true;
      slot.count = std::max(p.stepCount, 1);
      slot.list = (p.mode & kStepList) != 0;
      slot.logarithmic = !slot.list && (p.mode & kStepLog) != 0;
      slot.name = FormatStepTargetName(p, false);
      slot.longName = p.param.empty() ? p.name : p.name + "." + p.param;
      slot.listTexts = p.listTexts;
    }
  return s;
}

}  // namespace kv
