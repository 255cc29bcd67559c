// The data grid of a 3D plot: the coordinates of its columns and rows over
// an axis's range (equal steps, or equal ratios on a log axis, the last one
// the range's end exactly), and a row between two stored runs weighted by
// where its Z lies between theirs.
#pragma once

#include <vector>

namespace kv {

std::vector<double> GridCoordinates(double low, double high, int count, bool linear);

// The weight of the run at z0 for a row at z between the runs at z0 and z1
// (1 at z0, 0 at z1; 1 when z0 and z1 are equal); on a log axis by decades.
double BracketWeight(double z, double z0, double z1, bool linear);

// b + (a - b) t, or on a log Y axis the same of the decades.
double InterpolatePair(double a, double b, double t, bool linearY);

}  // namespace kv
