// The arithmetic of a Monte Carlo histogram: one performance value per
// case of a temperature group, sorted into equal intervals between Low and
// High, and the count axis scaled to the largest bin in percent of all
// values.
#pragma once

#include <string>
#include <vector>

namespace kv {

class CG2DDraw;
struct RunSelection;

// The counts of intervals a histogram takes; a count outside them is not
// taken (the window keeps the count it has).
constexpr int kLeastIntervals = 2, kMostIntervals = 200;
inline bool IntervalsAccepted(int count) { return count >= kLeastIntervals && count <= kMostIntervals; }

struct HistogramBins {
  int intervals = 0;   // bars (K + 1)
  double low = 0.0, width = 0.0;
  std::vector<int> counts;
  int total = 0;       // values counted in some bar
  int largest = 0;     // the largest bar
  double top = 0.0;    // the count at the axis's top (T)
  int labelStep = 0;   // percent between the axis labels
};

// Low, High and the intervals (held within the accepted counts): width
// (High - Low) / (intervals - 1), the last bar starting at High; a value
// within 1% of a width beyond either end still counts. `top` and `labelStep` need at least one value.
HistogramBins SortIntoBins(const std::vector<double>& values, double low, double high, int intervals);

// The value of every Monte Carlo case of the request's temperature group
// (a stopped series: its finished cases), from the expression measured on
// each run; a case whose measurement fails contributes nothing. 0, or the
// compiler's 15055 (reported). `owner` owns the messages; `cases` receives
// the case of each value (1 first).
int CollectHistogramValues(CG2DDraw& view, const RunSelection& request, std::vector<double>* values, void* owner,
                           std::vector<int>* cases = nullptr);

// "%.1f" of a percentage without a trailing ".0".
std::string FormatPercent(double percent);

}  // namespace kv
