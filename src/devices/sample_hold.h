// Sample-and-hold sources: a voltage source whose value is a formula
// ("INPUT EXPR") sampled whenever a trigger formula ("SAMPLE EXPR") is not
// zero, or at the multiples of a period ("PERIOD"; 0.001 of the run's end
// time when neither is given), and held in between. The sample instants are
// time points of the transient run.
#pragma once

#include <memory>

#include "engine/device_lists.h"

namespace kv {

class DeviceExpression;

struct SampleHoldRecord : DeviceRecord {
  int outPos = 0, outNeg = 0, branch = 0;
  // The formulas; a formula that reads nothing of the circuit is its constant.
  std::unique_ptr<DeviceExpression> input, trigger;
  double inputConstant = 0.0, triggerConstant = 0.0;
  bool triggered = false;  // SAMPLE EXPR given
  double period = 0.0;     // s; not above 0: not given
  double held = 0.0, savedHeld = 0.0;
  double power = 0.0;

  SampleHoldRecord();
  ~SampleHoldRecord() override;
  int NumberBranches(int nextFree) override {
    branch = nextFree;
    return nextFree + 1;
  }
};

// Prepares every sample-and-hold source for a transient run from tmin to
// tmax (nothing held, the default period) and inserts its sample instants,
// each with a point just before it, into the time-point list. 0 or the
// insertion's code.
int AddSampleHoldTimePoints(double tmin, double tmax);

}  // namespace kv
