/*
 * Measures one value per Monte Carlo case and sorts such values into bars. CollectHistogramValues
 * fills the list that SortIntoBins can count; the case numbers run in step with the values, as a
 * failed measurement is left out of both.
 */
#include "plot/histogram_bins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/c_locale.h"
#include "core/complex_math.h"
#include "expr/compiled_expression.h"
#include "plot/analysis_plot_view.h"
#include "plot/plot_expressions.h"
#include "plot/run_selection.h"

namespace kv {

HistogramBins SortIntoBins(const std::vector<double>& values, double low, double high, int intervals) {
  HistogramBins b;
  b.intervals = std::clamp(intervals, kLeastIntervals, kMostIntervals);
  const int k = b.intervals - 1;
  b.low = low;
  b.width = (high - low) / k;
  b.counts.assign(size_t(b.intervals), 0);
  if (b.width > 0.0)
    for (double v : values) {
      const double u = (v - low) / b.width;
      // Low 0, high 10 and 6 intervals make the width 2: the value 10 has u = 5 and lands in the
      // last bar, while 10.03 (u = 5.015) is dropped.
      if (u < -0.01 || u > k + 0.01) continue;
      const int bin = std::clamp(int(u), 0, k);
      ++b.counts[size_t(bin)];
      ++b.total;
    }
  b.largest = b.counts.empty() ? 0 : *std::max_element(b.counts.begin(), b.counts.end());
  const double n = double(values.size());
  if (n > 0) {
    // With 32 of 100 values in the largest bar, 4.1 becomes 4: top is 40 and labelStep 8. The
    // 0.0001 keeps int from losing a step to rounding error.
    const int r = RoundToInt((b.largest / n + 0.09) * 10.0);
    b.top = r * n * 0.1;
    b.labelStep = int((b.top / n * 100.0 + 0.0001) * 0.2);
  }
  return b;
}

int CollectHistogramValues(CG2DDraw& view, const RunSelection& request, std::vector<double>* values, void* owner,
                           std::vector<int>* cases) {
  values->clear();
  if (cases) cases->clear();
  const RunSeries& s = view.series;
  if (view.runCount <= 0 || request.expression.empty() || !s.monteCarlo) return 0;
  const int n = std::max(s.caseCount, 1);
  // Runs lie in blocks of n cases per temperature: with 10 cases, index 2 starts at run 20.
  const int first = n * std::max(request.temperatureIndex, 0);
  // A stopped series holds only its finished cases.
  const int last = std::min(first + n - 1, view.runCount - 1);
  if (first >= view.runCount) return 0;
  CompiledExpression e;
  if (int code = CompilePlotExpression(view, request.expression, e, owner)) return code;
  for (int run = first; run <= last; ++run) {
    double v = 0.0;
    if (EvaluatePlotExpression(view, e, run, &v) != 0) continue;
    values->push_back(v);
    if (cases) cases->push_back(run - first + 1);
  }
  return 0;
}

std::string FormatPercent(double percent) {
  char text[64];
  FormatC(text, sizeof text, "%.1f", percent);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace kv
