// Table sources (E, F, G, H with TABLE; the NT parts): a controlled source
// whose output is a piecewise-linear function of its input through (x, y)
// points, stamped as a linear source of the segment's slope with the
// segment's offset on the right-hand side. Inputs beyond the table hold
// the value of its first or last point.
#pragma once

#include <vector>

#include "devices/laplace_source.h"
#include "engine/device_lists.h"

namespace kv {

struct TablePoint {
  double x = 0.0, y = 0.0;  // x ascending
};

struct TableSourceRecord : DeviceRecord {
  int inPos = 0, inNeg = 0, outPos = 0, outNeg = 0;
  SourceForm form = SourceForm::VoltageOfVoltage;
  int branch = 0;  // as a Laplace source's
  std::vector<TablePoint> points;  // at least 2
  size_t segment = 1;              // points segment - 1 and segment, of the last load
  double input = 0.0, lastOutput = 0.0;
  double slope = 0.0;  // of the last load; the gain in AC
  double acOutput[2] = {};
  double power = 0.0;

  int NumberBranches(int nextFree) override { return NumberSourceBranches(form, nextFree, &branch); }
};

}  // namespace kv
