// Automatic scaling of plot axes: the "nice" range search that puts axis
// ends and grid lines on simple values, and the marks of a run's progress
// rescale (a plot rescales once a quarter of the way through its first run
// and once halfway, not more).
#pragma once

namespace kv {

// Grid count of automatic scales (the "Number of Grids" preference, shown
// as "Auto Scale Grids") until a view takes the preference; at least 2.
constexpr int kDefaultAutoScaleGrids = 5, kLeastAutoScaleGrids = 2;

// Finds a range of n grid steps that covers low..high with a step from the
// table of nice mantissas. Returns 0 with the results written, or -1 when
// no step fits within three attempts (outputs unchanged). Reversed input
// (low > high) gives reversed output; a range at or below 0 is searched
// mirrored, so negative data give the mirror image of the positive case.
int FindNiceScale(int n, double* outHigh, double high, double low, double* outLow, double* outStep);

// The value an axis's number scale is chosen from: the end with the larger
// decade when both ends lie within a few decades of each other (the other
// end when that one is 0), else the span.
double ChooseAxisFormat(double low, double high);

// The 25% and 50% marks of a run series.
struct ProgressRescaleMarks {
  bool quarter = false, half = false;
  void Clear() { quarter = half = false; }
  // True when this fraction of the run passes a mark for the first time
  // (one rescale even when both marks pass at once).
  bool Pass(double fraction);
};

}  // namespace kv
