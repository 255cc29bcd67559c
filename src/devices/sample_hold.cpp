/*
 * Drives voltage sources that take a sample of a formula and hold it until the next one. Before a
 * transient run AddSampleHoldTimePoints clears the held values and inserts the sample instants as
 * breakpoints. Each load then starts from savedHeld and may replace held with a new sample, and
 * accepting a time point copies held back to savedHeld. That split lets a rejected step be
 * repeated without trace.
 */
#include "devices/sample_hold.h"

#include <cmath>

#include "engine/device_expression.h"
#include "engine/device_family.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"

namespace kv {

// Defined here because destroying the unique_ptr members needs the complete DeviceExpression,
// which the header only declares.
SampleHoldRecord::SampleHoldRecord() = default;
SampleHoldRecord::~SampleHoldRecord() = default;

namespace {

bool gAnyPointAccepted = false;  // of the present transient run

template <class F>
void ForEachSource(F f) {
  for (auto* r = DeviceListTable[SampleHoldList].head; r; r = r->next) f(static_cast<SampleHoldRecord*>(r));
}

// A null formula stands for its constant; otherwise the evaluation's error code is returned.
int Value(DeviceExpression* e, double constant, double* out) {
  if (!e) {
    *out = constant;
    return 0;
  }
  return e->Evaluate(*out);
}

int SetupSampleHoldMatrix() {
  int e = 0;
  ForEachSource([&](SampleHoldRecord* s) {
    if (!e) e = ReserveBranchPair(s->branch, s->outPos, s->outNeg);
  });
  return e;
}

int LoadSampleHoldSources() {
  EngineState& E = gEngine;
  const double tol = gSimOptions.RELTOL * 0.001;
  const bool operatingPoint = E.RunPhase != RunPhase::TimePoints;
  int error = 0;
  ForEachSource([&](SampleHoldRecord* s) {
    if (error) return;
    // A sample taken in a step that was then rejected is forgotten: between
    // samples the source holds what it held at the last accepted point.
    s->held = s->savedHeld;
    bool sample = false;
    if (s->triggered) {
      double trigger = 0.0;
      if ((error = Value(s->trigger.get(), s->triggerConstant, &trigger))) return;
      sample = trigger != 0.0;
    } else if (s->period > 0.0 || operatingPoint) {
      const double t = E.SimTime, tmax = gRunValues.TMAX;
      // The 0.001 lifts a time that rounding left just below a multiple: with a period of 1 ms, t
      // = 2.9999999 ms gives k = 3. With TMAX 10 ms and RELTOL 0.001 the window is 10 ns, so this
      // point samples, while the breakpoint at 2.99 ms does not.
      const double k = s->period > 0.0 ? std::floor(t / s->period + 0.001) : 0.0;
      sample = operatingPoint || !gAnyPointAccepted || std::fabs(t - k * s->period) < tmax * tol ||
               std::fabs(t - (k + 1) * s->period) < tmax * tol;
    }
    if (sample) {
      if ((error = Value(s->input.get(), s->inputConstant, &s->held))) return;
      if (!s->triggered) {
        // The held value must settle with the circuit it samples.
        const double d = E.Solution[s->outPos] - E.Solution[s->outNeg];
        // The input may depend on the source's own output, so at least a second iteration is
        // forced and the output must then agree with the fresh sample.
        if (E.OpIterations <= 1 || std::fabs(s->held - d) > tol * std::max(std::fabs(s->held), std::fabs(d))) {
          ++E.NonConvergedCount;
          RecordConvergenceFailure(s, FailureKind::SampleHold, 0.0);
        }
      }
    }
    StampBranchIncidence(s->branch, E.SourceScale * s->held);
    if (s->powerFlags) {
      s->power = -(E.Solution[s->outPos] - E.Solution[s->outNeg]) * E.Solution[s->branch];
      E.PowerGeneratedTotal += s->power;
    }
  });
  return error;
}

void SaveSampleHoldStates() {
  gAnyPointAccepted = true;
  ForEachSource([](SampleHoldRecord* s) { s->savedHeld = s->held; });
}

}  // namespace

int AddSampleHoldTimePoints(double tmin, double tmax) {
  gAnyPointAccepted = false;
  const double reltol = gSimOptions.RELTOL;
  int e = 0;
  ForEachSource([&](SampleHoldRecord* s) {
    s->held = s->savedHeld = 0.0;
    if (!s->triggered && !(s->period > 0.0)) s->period = 0.001 * tmax;
    if (s->triggered || e) return;
    // Every instant is landed on, from a point just before it.
    for (double k = 1.0; k * s->period <= (1.0 + reltol) * tmax; k += 1.0) {
      const double t = k * s->period;
      // With a period of 1 ms and RELTOL 0.001 the pair is 0.99 and 1 ms, which confines the jump
      // to the last hundredth of the period.
      for (double at : {t - 10.0 * reltol * s->period, t})
        if (at >= tmin && at <= tmax && (e = InsertBreakpoint(at))) return;
    }
  });
  return e;
}

extern const DeviceFamily kSampleHoldFamily = {
    .name = "sample-and-hold sources",
    .slot = SlotSampleHold,
    .list = SampleHoldList,
    .setup = SetupSampleHoldMatrix,
    .load = LoadSampleHoldSources,
    .acceptTimePoint = SaveSampleHoldStates,
};

}  // namespace kv
