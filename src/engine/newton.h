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

// Whether an operating-point attempt that ended with `code` failed in a way
// the next attempt of the chain (source stepping, GMIN stepping, a retry)
// may mend: no convergence, a singular matrix, or a floating-point fault (a
// Newton step that overflowed, as the first step on a closed loop of
// high-gain stages does).
bool OperatingPointFailed(int code);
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

// The limiting functions, inline: every semiconductor load calls them once
// per device and iteration, and a call spills the load's registers.
// (The comparisons are std::min's and std::max's, written out.)
inline double LimitPnJunction(int& flag, double vnew, double vold, double vt, double vcrit) {
  if (vnew > vcrit && std::fabs(vnew - vold) > vt + vt) {
    if (vold > 0) {
      const double arg = 1.0 + (vnew - vold) / vt;
      vnew = arg > 0 ? vold + vt * std::log(arg) : vcrit;
    } else {
      vnew = vt * std::log(vnew / vt);
    }
    flag = 1;
  } else {
    flag = 0;
  }
  return vnew;
}

inline void LimitPnJunctionInPlace(double& value, int& flag, double vold, double vt,
                                   double vcrit) {
  int limited = 0;
  value = LimitPnJunction(limited, value, vold, vt, vcrit);
  if (!limited) flag = 0;
}

inline double LimitVds(double vnew, double vold) {
  if (vold >= 3.5) {
    if (vnew > vold) {
      const double cap = 3.0 * vold + 2.0;
      return cap < vnew ? cap : vnew;
    }
    if (vnew < 3.5) return vnew < 2.0 ? 2.0 : vnew;
    return vnew;
  }
  if (vnew > vold) return 4.0 < vnew ? 4.0 : vnew;
  return vnew < -0.5 ? -0.5 : vnew;
}

// The gate limiting of LimitFetVoltage and LimitFetVoltageInPlace, which
// differ in `floorAfterCut`.
inline double LimitFet(double vnew, double vold, double vto, bool floorAfterCut) {
  const double vtsthi = std::fabs(2.0 * (vold - vto)) + 2.0;
  const double vtstlo = vtsthi / 2.0 + 2.0;
  const double vtox = vto + 3.5;
  const double delv = vnew - vold;
  const double floor = vto + 2.0;
  if (vold >= vtox) {
    if (delv <= 0) {
      if (vnew >= vtox) {
        if (-delv > vtstlo) vnew = vold - vtstlo;
        if (floorAfterCut && vnew < floor) vnew = floor;
      } else if (vnew < floor) {
        vnew = floor;
      }
    } else if (delv >= vtsthi) {
      vnew = vold + vtsthi;
    }
  } else if (vold >= vto) {
    if (delv <= 0) {
      const double low = vto - 0.5;
      if (vnew < low) vnew = low;
    } else {
      const double high = vto + 4.0;
      if (high < vnew) vnew = high;
    }
  } else {
    if (delv <= 0) {
      if (-delv > vtsthi) vnew = vold - vtsthi;
    } else if (vnew <= vto + 0.5) {
      if (delv > vtstlo) vnew = vold + vtstlo;
    } else {
      vnew = vto + 0.5;
    }
  }
  return vnew;
}
inline double LimitFetVoltage(double vnew, double vold, double vto) {
  return LimitFet(vnew, vold, vto, false);
}
inline void LimitFetVoltageInPlace(double& value, double vold, double vto) {
  value = LimitFet(value, vold, vto, true);
}

void RecordConvergenceFailure(const DeviceRecord* device, FailureKind kind, double value);
void RecordNodeFailure(int node, double value);
void ReportConvergenceFailures();
// The report line of a failure kind (a printf format), null for a number that
// is no failure kind.
const char* FailureReportLine(FailureKind kind);

}  // namespace kv
