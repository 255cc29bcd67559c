// The load steps every semiconductor family (diode, BJT, JFET, GaAsFET,
// MOSFET) shares: where a branch voltage comes from in each iteration mode,
// the predictor, the bypass test, the limited flag, convergence counting with
// the failure record, state integration with the first-point history, and
// what the single small-signal load after convergence does.
//
// A load follows this outline for each device:
//   const JunctionLoadPlan plan = PlanJunctionLoad(device->off);
//   double v = JunctionVoltage(plan, a, b, sign, ic, start, device->v);
//   if (plan.bypassAndLimit) { predicted currents; BypassTest; limiting }
//   evaluate; if (plan.charges) { charges; if (plan.integrate) IntegrateJunctionState }
//   ConvergenceCheck check(plan, device, limited, <family's limited kind>);
//   check.Current(i, ihat, <kind>) ...;
//   stamp every reserved cell (in every mode, the small-signal load too).
#pragma once

#include <cmath>

#include "engine/engine_modes.h"
#include "engine/engine_state.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

struct DeviceRecord;

// What one device's load does in the present iteration mode and run phase.
struct JunctionLoadPlan {
  IterMode mode = IterMode::Normal;
  bool off = false;  // the device is marked OFF
  // The single load of a transient that starts from initial conditions
  // (operating-point phase of a transient run with UIC).
  bool tranIcLoad = false;
  // Modes 1, 3 (device not OFF) and 6 try the bypass and limit the voltages;
  // the other modes take the voltages as set.
  bool bypassAndLimit = false;
  // Convergence is tested except for an OFF device in mode 3 and in the
  // small-signal load.
  bool countConvergence = false;
  // Charges are computed outside the operating point, in the transient
  // initial-condition load and in the small-signal load.
  bool charges = false;
  // The small-signal load (mode 4) after convergence stores the
  // operating-point values and capacitances; it integrates nothing and counts
  // nothing, but still stamps every reserved cell so the matrix stays whole.
  bool smallSignal = false;
  // States are integrated whenever charges are computed, except in the
  // small-signal load.
  bool integrate = false;
  // Mode 5: the history of each state starts at its present value.
  bool firstPoint = false;
  // Terminal currents are stored unless the run retrieves saved results.
  bool storeOutputs = true;
};

inline JunctionLoadPlan PlanJunctionLoad(bool off) {
  const EngineState& E = gEngine;
  JunctionLoadPlan p;
  p.mode = E.IterationMode;
  p.off = off;
  p.tranIcLoad = E.RunPhase == RunPhase::OperatingPoint &&
                 E.AnalysisKind == AnalysisKind::Transient && E.UseInitialConditions;
  const bool heldOff = p.mode == IterMode::InitFix && off;
  p.bypassAndLimit = p.mode == IterMode::Normal || p.mode == IterMode::Predict ||
                     (p.mode == IterMode::InitFix && !off);
  p.smallSignal = p.mode == IterMode::SmallSignal;
  p.countConvergence = !heldOff && !p.smallSignal;
  p.charges = E.RunPhase != RunPhase::OperatingPoint || p.tranIcLoad || p.smallSignal;
  p.integrate = p.charges && !p.smallSignal;
  p.firstPoint = p.mode == IterMode::FirstTranPoint;
  p.storeOutputs = gRunValues.runMode != 2;
  return p;
}

// The predictor of a new time point: `stored` becomes the branch voltage at
// the last accepted point, and the result extrapolates linearly from it and
// the point before, by the ratio of the present step to the last one.
inline double PredictVoltage(int a, int b, double sign, double& stored) {
  const EngineState& E = gEngine;
  const double former = sign * (E.PrevSolution[a] - E.PrevSolution[b]);
  const double latter = sign * (E.PrevSolution2[a] - E.PrevSolution2[b]);
  stored = former;
  return E.StepRatioPlusOne * former - E.StepRatio * latter;
}

// A branch voltage sign x (V(a) - V(b)) as the iteration mode asks for it:
// the present iterate (modes 1, 3); the initial-condition value in the
// transient initial-condition load, else 0 for an OFF device, else the
// family's start value (mode 2); 0 for an OFF device in mode 3; the stored
// voltage of the last load (modes 4, 5); the predictor (mode 6).
inline double JunctionVoltage(const JunctionLoadPlan& plan, int a, int b, double sign, double ic,
                              double start, double& stored) {
  const EngineState& E = gEngine;
  switch (plan.mode) {
    case IterMode::InitJunction:
      return plan.tranIcLoad ? ic : (plan.off ? 0.0 : start);
    case IterMode::InitFix:
      if (plan.off) return 0.0;
      break;
    case IterMode::SmallSignal:
    case IterMode::FirstTranPoint:
      return stored;
    case IterMode::Predict:
      return PredictVoltage(a, b, sign, stored);
    case IterMode::Normal:
      break;
  }
  return sign * (E.Solution[a] - E.Solution[b]);
}

// The bypass test: holds when every voltage and every predicted current is
// within tolerance of the value the last load stored. Whether a family also
// needs the engine's permission (BypassEnabled) is the family's rule.
class BypassTest {
 public:
  BypassTest& Voltage(double v, double stored) {
    holds_ = holds_ && IsVoltageConverged(v, stored);
    return *this;
  }
  BypassTest& Current(double predicted, double stored) {
    holds_ = holds_ && IsCurrentConverged(predicted, stored);
    return *this;
  }
  bool Holds() const { return holds_; }

 private:
  bool holds_ = true;
};

// A junction's limited flag starts at 1, so a device that skipped limiting
// (modes 2, 4, 5, an OFF device in mode 3) counts as limited; a limiting
// call that finds nothing to limit clears it. A family with several
// junctions ORs their flags.
constexpr int kStartsLimited = 1;

// Limits one pn junction voltage against its stored value with the junction
// limiting; returns the junction's limited flag.
inline int LimitJunction(double& v, double vold, double vt, double vcrit) {
  int flag = kStartsLimited;
  LimitPnJunctionInPlace(v, flag, vold, vt, vcrit);
  return flag;
}

// Convergence counting of one device. A limited device counts as not
// converged and is recorded with the family's limited kind; otherwise the
// family's current tests run in its order, each recording its kind with the
// predicted current when it fails; tests after the first run only while
// nothing has failed yet in this iteration.
class ConvergenceCheck {
 public:
  ConvergenceCheck(const JunctionLoadPlan& plan, const DeviceRecord* device, int limited,
                   FailureKind limitedKind)
      : device_(device), active_(plan.countConvergence) {
    if (active_ && limited) {
      ++gEngine.NonConvergedCount;
      RecordConvergenceFailure(device, limitedKind, 0.0);
      active_ = false;
    }
  }
  // `resolution`: the least difference the arithmetic can tell apart, when
  // the family knows it (a conductance times the voltage's rounding).
  void Current(double i, double predicted, FailureKind kind, double resolution = 0.0) {
    if (!active_ || (!first_ && gEngine.NonConvergedCount != 0)) return;
    first_ = false;
    if (std::fabs(i - predicted) <= resolution) return;
    if (CountCurrentNotConverged(i, predicted)) RecordConvergenceFailure(device_, kind, predicted);
  }

 private:
  const DeviceRecord* device_;
  bool active_;
  bool first_ = true;
};

// Integrates state s (index of its first entry) holding a charge of
// capacitance `cap`: returns the companion conductance and adds the
// companion current to `current`. In the first transient point the state's
// history starts at its present value (charge before, current after).
double IntegrateJunctionState(const JunctionLoadPlan& plan, int s, double cap, double& current);

// A value whose magnitude is below `bound` is raised to it with its sign
// kept; exactly 0 becomes `zeroGives` (the diode uses -bound, the MOSFET
// +bound).
inline double KeepAwayFromZeroAt(double x, double bound, double zeroGives) {
  if (x == 0.0) return zeroGives;
  if (std::fabs(x) < bound) return std::copysign(bound, x);
  return x;
}

}  // namespace kv
