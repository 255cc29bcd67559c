// The temperature sweep of a run series, read from an analysis's
// Temperature field.
#include <cmath>

#include "analysis/limits_fields.h"
#include "analysis/run_control.h"
#include "analysis/run_host.h"
#include "circuit/analysis_records.h"
#include "core/value_lists.h"

namespace kv {

// Returns false on a bad field; the list branch reports its error itself.
bool ReadTemperatureSweep(AnalysisRunHost& host, int analysis, int field) {
  const AnalysisLimits& limits = host.Analysis().Limits(analysis);
  TemperatureSweep& t = host.Temperatures();
  t.list = limits.listTemperature;
  if (t.list) {
    const std::string text = GetLimitsFieldText(limits, field, host.Symbols());
    int count = 0, code = 0;
    double* values = ParseValueList(text.c_str(), &count, &code);
    if (code || count == 0) {
      delete[] values;
      ReportRunErrorEx(kFieldLimits, field, -1, text.c_str(), code ? code : 15040, text.c_str(), "");
      return false;
    }
    // Entries after the 64th are dropped.
    t.count = count < 64 ? count : 64;
    for (int i = 0; i < t.count; ++i) t.values[i] = values[i];
    delete[] values;
    return true;
  }
  double end = 27.0, start = 0.0, step = 0.0;
  int given = 0;
  if (EvaluateLimitsField(limits, field, host.Symbols(), &end, &start, &step, &given)) return false;
  // A single number is the end value, so the sweep shrinks to that one temperature.
  if (given < 2) start = end;
  if (end < start) end = start;
  // Without a positive step the whole range is one step: 0 to 100 gives 0 and 100.
  if (!(step > 0)) step = end - start;
  t.start = start;
  t.end = end;
  t.step = step;
  return true;
}

void StartTemperatureSweep(TemperatureSweep& t) {
  if (t.list) {
    t.index = -1;
    t.several = t.count > 1;
  } else {
    // Starts one step early, so the first NextTemperature lands on start.
    t.current = t.start - t.step;
    t.several = std::fabs(t.start - t.end) >= 0.001;
  }
}

void NextTemperature(TemperatureSweep& t) {
  if (t.list) {
    if (t.index + 1 < t.count) t.current = t.values[++t.index];
  } else {
    t.current += t.step;
    // The last step is cut short at the end: 0 to 100 by 30 gives 0, 30, 60, 90, 100.
    if (t.current > t.end) t.current = t.end;
  }
}

bool HasMoreTemperatures(const TemperatureSweep& t) {
  if (t.list) return t.index + 1 < t.count;
  // Ask after NextTemperature, as a single-temperature range already counts as finished before it.
  return std::fabs(t.current - t.end) >= 0.001;
}

}  // namespace kv
