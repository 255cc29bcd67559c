// Newton iteration, convergence tests and the junction-voltage limiting that
// the device loads use; the operating-point strategies built on them.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/engine_state.h"
#include "engine/sim_options.h"

namespace kv {

struct DeviceRecord;

int SolveOperatingPoint(void* owner, int iterationLimit, double gmin);

// The digital simulator's part in Newton iteration, installed by the digital
// side while the circuit has digital primitives: the operating point
// settles the logic after every load pass, and a time point that carries
// digital events hands its tick over once the analog solution converged;
// when a bridge or converter changed, the point is solved again.
struct DigitalCoupling {
  int (*settle)() = nullptr;
  int (*timePoint)(uint32_t tick, bool* analogChanged) = nullptr;
};
extern DigitalCoupling gDigitalCoupling;
int SolveBySourceStepping(void* owner, int iterationLimit);
// Clears the run's state variables before an operating-point retry (the run
// driver may install its own; the default zeroes the state vectors).
extern void (*gResetStateVariablesHook)();

inline double MaxDouble(double a, double b) { return a > b ? a : b; }
// (A plain comparison where std::fmax is a library call: with a NaN among x
// and y their difference is NaN too, and every test against the tolerance
// fails alike.)
inline double ConvergenceTol(double x, double y, double abs) {
  return gSimOptions.RELTOL * MaxDouble(std::fabs(x), std::fabs(y)) + abs;
}
inline int IsVoltageConverged(double x, double y) {
  return std::fabs(x - y) < ConvergenceTol(x, y, gSimOptions.VNTOL);
}
inline int IsCurrentConverged(double x, double y) {
  return std::fabs(x - y) < ConvergenceTol(x, y, gSimOptions.ABSTOL);
}
inline int CountVoltageNotConverged(double x, double y) {
  if (std::fabs(x - y) > ConvergenceTol(x, y, gSimOptions.VNTOL)) {
    ++gEngine.NonConvergedCount;
    return 1;
  }
  return 0;
}
inline int CountCurrentNotConverged(double x, double y) {
  if (std::fabs(x - y) > ConvergenceTol(x, y, gSimOptions.ABSTOL)) {
    ++gEngine.NonConvergedCount;
    return 1;
  }
  return 0;
}
int CheckConvergedTiny(double& stored, double x);
inline void KeepAwayFromZero(double& value) {
  if (value == 0.0) value = 1e-20;
  else if (std::fabs(value) < 1e-20) value = std::copysign(1e-20, value);
}
inline void KeepAboveRmin(double& value) {
  const double rmin = gSimOptions.RMIN;
  if (value == 0.0) value = rmin;
  else if (std::fabs(value) < rmin) value = std::copysign(rmin, value);
}
inline double MinDouble(double a, double b) { return a < b ? a : b; }
inline double MaxAbs(double a, double b) { return MaxDouble(std::fabs(a), std::fabs(b)); }

double LimitPnJunction(int& flag, double vnew, double vold, double vt, double vcrit);
void LimitPnJunctionInPlace(double& value, int& flag, double vold, double vt, double vcrit);
double LimitVds(double vnew, double vold);
double LimitFetVoltage(double vnew, double vold, double vto);
void LimitFetVoltageInPlace(double& value, double vold, double vto);

void RecordConvergenceFailure(const DeviceRecord* device, FailureKind kind, double value);
void RecordNodeFailure(int node, double value);
void ReportConvergenceFailures();
// The report line of a failure kind (a printf format), null for a number that
// is no failure kind.
const char* FailureReportLine(FailureKind kind);

}  // namespace kv
