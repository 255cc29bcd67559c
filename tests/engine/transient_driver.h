// A thin run driver for engine tests and benchmarks: the operating point and
// the transient time-step loop in the protocol the run drivers follow
// (operating-point phase with its fallbacks, then the transient phase that
// lands on source corners, rejects by truncation error or non-convergence
// and raises and lowers the integration order). Analog circuits only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "core/c_locale.h"
#include "devices/independent_source.h"
#include "engine/analysis_prep.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"
#include "engine/time_points.h"

namespace kvtest {

// Times are in seconds. A maxStep of zero or less makes RunTransient take a fiftieth of the span
// instead, so 0 to 1 ms gives 20 us. printStep does not space the output: onPoint sees the
// accepted steps themselves.
struct TransientOptions {
  double tstart = 0.0;
  double tstop = 1e-3;
  double printStep = 1e-5;
  double maxStep = 1e-5;
  bool uic = false;
};

// RunTransient adds to these counters and never clears them, so a struct reused for a second run
// holds the sum of both. The iterations include the operating point and rejected tries whose solve
// returned 0.
struct TransientStats {
  int accepted = 0;
  int rejected = 0;
  int iterations = 0;
};

// Reports a failed operating point as the run drivers do; returns the code
// passed up (15055 once reported).
inline int ReportOperatingPointFailure(int rc, double time) {
  // Only 14190 and 15051 are turned into messages here; 0 and all other codes pass through
  // unchanged, so callers can hand over any result.
  if (rc == 14190) {
    char text[128];
    kv::FormatC(text, sizeof text,
                  "Failed to converge in specified number of iterations at time=%g.", time);
    kv::ReportEngineMessage(kv::kMsgNoConvergence, text);
    return kv::kMsgAlreadyReported;
  }
  if (rc == 15051) {
    std::string where;
    if (auto* m = kv::gEngine.CircuitMatrix) {
      // Row 0 or a row past the node names has no name to show, and the message then goes out with
      // an empty location.
      const int row = m->SingularRow();
      if (row > 0 && row < static_cast<int>(kv::gCircuit.nodeNames.size()))
        where = kv::gCircuit.nodeNames[row];
    }
    kv::ReportEngineMessage(kv::kMsgSingular, "Matrix is singular.", where);
    return kv::kMsgAlreadyReported;
  }
  return rc;
}

// The DC operating point (an .OP analysis). Returns 0 or the reported code.
inline int RunOperatingPoint() {
  auto& E = kv::gEngine;
  kv::gRunValues.currentAnalysis = 2;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::OperatingPointOrAc;
  E.IntegrationMethod = kv::gSimOptions.METHOD;
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  if (int e = kv::InitAnalysisTolerances(true, E.OpSlot)) return e;
  E.MatrixSetUp = 1;
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  E.SimTime = 0.0;
  if (int e = kv::UpdateSourceValues()) return e;
  kv::UseMatrixSlot(E.OpSlot);
  E.TotalIterations = 0;
  int rc = kv::SolveOperatingPointWithStepping(nullptr, kv::gSimOptions.ITL1, false);
  // The extra load runs only on a converged solution, and its error takes the same reporting path
  // as a failed solve.
  if (rc == 0) {
    E.IterationMode = kv::IterMode::SmallSignal;
    rc = kv::LoadCircuit();
  }
  // The slot is stored on failure too, to pair with UseMatrixSlot; the early returns above all
  // come before the slot is taken.
  kv::StoreMatrixSlot(E.OpSlot);
  return ReportOperatingPointFailure(rc, 0.0);
}

// A DC sweep of one SPICE-form source's DC value, each point solved by the
// operating-point strategy of a sweep (ITL2, no GMIN stepping). `onPoint`
// sees every solved point. Returns 0 or the reported code.
inline int RunDcSweep(kv::SpiceSourceRecord* source, double from, double to, double step,
                      const std::function<void(double)>& onPoint) {
  auto& E = kv::gEngine;
  kv::gRunValues.currentAnalysis = 2;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  E.AnalysisKind = kv::AnalysisKind::DcSweep;
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  if (int e = kv::InitAnalysisTolerances(true, E.OpSlot)) return e;
  E.MatrixSetUp = 1;
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  kv::UseMatrixSlot(E.OpSlot);
  int rc = 0;
  // Rounding to the nearest count keeps the last point despite an inexact quotient: 0 to 1 in
  // steps of 0.1 gives floor(10.5) = 10, so eleven points. The step must not be zero and must
  // point from `from` towards `to`; a falling sweep takes a negative one.
  const int count = static_cast<int>(std::floor((to - from) / step + 0.5));
  for (int i = 0; i <= count && rc == 0; ++i) {
    // Computed from the index, not by repeated addition, so rounding errors do not build up along
    // the sweep.
    const double value = from + i * step;
    // The record keeps the last value set here after the sweep returns.
    source->dcValue = value;
    kv::gRunValues.dcSweepValue = value;
    if ((rc = kv::UpdateSourceValues())) break;
    rc = kv::SolveOperatingPointWithStepping(nullptr, kv::gSimOptions.ITL2, true);
    if (rc == 0) onPoint(value);
  }
  kv::StoreMatrixSlot(E.OpSlot);
  return ReportOperatingPointFailure(rc, 0.0);
}

// The transient run; `onPoint` sees every accepted point (time, and the
// solution in kv::gEngine.Solution). Returns 0 or the reported code.
inline int RunTransient(const TransientOptions& o, const std::function<void(double)>& onPoint,
                        TransientStats* stats = nullptr) {
  auto& E = kv::gEngine;
  auto& R = kv::gRunValues;
  auto& T = kv::TimePointList;
  TransientStats local;
  TransientStats& st = stats ? *stats : local;
  R.currentAnalysis = 0;
  R.TMIN = o.tstart;
  R.TMAX = o.tstop;
  double maxStep = std::min(o.maxStep > 0 ? o.maxStep : (o.tstop - o.tstart) / 50.0,
                            kv::MaxStepFromSources());
  R.maxStep = maxStep;
  const double minStep = maxStep * 1e-18;
  auto limitStep = [&](double step) { return std::min(step, maxStep); };
  E.IntegrationMethod = kv::gSimOptions.METHOD;
  E.UseInitialConditions = o.uic;
  E.AnalysisKind = kv::AnalysisKind::Transient;

  // Time axis and the corners the run must land on.
  kv::ClearTimePointList();
  T.tickOrigin = o.tstart;
  // The span is divided into 1e9 ticks, which fits the 32-bit tick counters. For a 5 ms run one
  // tick is 5e-12 s.
  T.tickLength = (o.tstop - o.tstart) * 1e-9;
  T.eventHorizon = 1000000000u;
  const uint32_t endTick = 1000000000u;
  if (int e = kv::ExpandPwlSources()) return e;
  T.hintEnabled = true;
  kv::InsertTimePoint(0, 0, 0, 0, 0, 0, 0);
  kv::InsertTimePoint(endTick, 0, 0, 0, 0, 0, 0);
  if (int e = kv::InsertSourceTimePoints(o.tstart, o.tstop, o.printStep)) return e;
  T.hintEnabled = false;

  // Matrices of both passes.
  E.RunPhase = kv::RunPhase::TimePoints;
  // Each slot is prepared under the RunPhase it will serve. The run slot goes first so that
  // RunPhase is left at OperatingPoint for the solve below.
  if (int e = kv::InitAnalysisTolerances(true, E.RunSlot)) return e;
  E.RunPhase = kv::RunPhase::OperatingPoint;
  if (int e = kv::InitAnalysisTolerances(false, E.OpSlot)) return e;
  E.MatrixSetUp = 1;

  // Operating-point phase.
  double time = o.tstart;
  E.SimTime = time;
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  if (int e = kv::UpdateSourceValues()) return e;
  kv::UseMatrixSlot(E.OpSlot);
  E.TotalIterations = 0;
  E.IterationMode = kv::IterMode::InitJunction;
  int rc = kv::SolveOperatingPointWithStepping(nullptr, kv::gSimOptions.ITL1, false);
  st.iterations += E.TotalIterations;
  if (rc == 0) {
    E.IterationMode = kv::IterMode::SmallSignal;
    rc = kv::LoadCircuit();
  }
  kv::StoreMatrixSlot(E.OpSlot);
  if (rc) return ReportOperatingPointFailure(rc, time);

  // Transient phase.
  E.RunPhase = kv::RunPhase::TimePoints;
  kv::UseMatrixSlot(E.RunSlot);
  E.IterationMode = kv::IterMode::SmallSignal;
  if (int e = kv::LoadCircuit()) {
    kv::StoreMatrixSlot(E.RunSlot);
    return e;
  }
  double delta = limitStep(maxStep);
  E.IterationMode = kv::IterMode::FirstTranPoint;
  int order = 1;
  // The start counts as a corner, so the first pass of the loop removes the entry at tick 0 and
  // cuts the first step.
  bool atTimePoint = true;
  double* history = E.PastSteps;
  for (int i = 0; i < 7; ++i) history[i] = delta;
  double unalignedStep = maxStep;
  double prevTime = time;
  uint32_t currentTick = 0;
  bool first = true;
  int result = 0;

  // Makes the step end on the next corner when it would reach it or fall less than about 1% short,
  // which avoids a sliver of a step afterwards: a step of 0.8 us with 0.805 us to go becomes 0.805
  // us. The gap is measured from `time`, which must therefore be the last accepted point.
  // unalignedStep keeps the length from before the change for the restart after the corner.
  auto adjustToNextTimePoint = [&]() {
    if (!T.head) return;
    const double gap = T.head->tick * T.tickLength - (time - o.tstart);
    delta = limitStep(delta);
    if (1.01 * delta > gap && gap > minStep) {
      currentTick = T.head->tick;
      unalignedStep = delta;
      atTimePoint = true;
      delta = gap;
      history[0] = gap;
    }
  };

  for (;;) {
    // The point at `time` is accepted.
    const bool atEnd = !T.head || currentTick + 1 >= endTick;
    // With uic the starting point is not passed on, so the first call comes after the first
    // accepted step.
    if (!(first && o.uic)) onPoint(time);
    double proposed = limitStep(delta);
    kv::RotateSolutionVectors();
    kv::ShiftStateHistory();
    kv::AcceptTimePoint();
    // Entry 0 is the step being tried and entry 1 the one before it; the proposal stored in entry
    // 0 is overwritten once the real step is known.
    for (int i = 6; i > 0; --i) history[i] = history[i - 1];
    history[0] = proposed;
    prevTime = time;
    delta = proposed;
    R.lastAcceptedTime = time;
    if (atEnd) break;

    // A corner breaks the smoothness that higher order relies on, so integration restarts at order
    // 1 with a tenth of the smaller of the unaligned step and the gap to the next corner. With 100
    // ns and 500 ns that is 10 ns, and 1 ns at the very start. Several entries may share the tick,
    // and all are removed.
    if (atTimePoint) {
      order = 1;
      const uint32_t tick = T.head->tick;
      while (T.head && T.head->tick == tick) kv::PopTimePoint();
      atTimePoint = false;
      if (!T.head || currentTick + 1 >= endTick) break;
      const double gap = T.head->tick * T.tickLength - (time - o.tstart);
      const double cut = std::min(0.1 * std::min(unalignedStep, gap), maxStep);
      if (delta > cut) delta = cut;
      if (delta <= minStep) delta = minStep;
      if (first) delta *= 0.1;
      delta = limitStep(delta);
      history[0] = delta;
    }
    // Entries the run has passed are spent.
    while (T.head && T.head->tick < currentTick) kv::PopTimePoint();
    adjustToNextTimePoint();

    for (;;) {  // tries of one point
      if (history[1] == 0.0) history[1] = delta;
      E.StepRatio = delta / history[1];
      E.StepRatioPlusOne = 1.0 + E.StepRatio;
      delta = limitStep(delta);
      time = prevTime + delta;
      // On a corner currentTick already holds the exact tick; recomputing it from the rounded time
      // could give the next one.
      if (!atTimePoint)
        currentTick = static_cast<uint32_t>(std::ceil((time - o.tstart) / T.tickLength));
      E.SimTime = time;
      E.TimeStep = delta;
      history[0] = delta;
      if (int e = kv::UpdateSourceValues()) {
        result = e;
        break;
      }
      E.IntegrationOrder = order;
      kv::ComputeIntegrationCoefficients();
      E.IterationMode = first ? kv::IterMode::FirstTranPoint : kv::IterMode::Predict;
      rc = kv::SolveOperatingPoint(nullptr, first && o.uic ? kv::gSimOptions.ITL1
                                                            : kv::gSimOptions.ITL4,
                                   kv::gSimOptions.GMIN);
      if (rc) {
        result = rc == 15051 ? ReportOperatingPointFailure(rc, time) : rc;
        break;
      }
      st.iterations += E.OpIterations;
      if (first) kv::ShiftStateHistory2();
      bool reject = false;
      // Running out of iterations arrives as this flag, not as an error code, and is answered with
      // order 1 and an eighth of the step.
      if (E.IterationLimitHit) {
        order = 1;
        delta *= 0.125;
        reject = true;
      } else if (!first) {
        const double newStep = kv::EstimateTimeStep();
        // An estimate slightly below the step is tolerated: for a 1 us step, 0.95 us accepts the
        // point and sets the next step, while 0.8 us rejects it and becomes the retry.
        if (0.9 * delta > newStep) {
          delta = newStep;
          reject = true;
        } else if (order == 1) {
          order = 2;
          E.IntegrationOrder = 2;
          const double second = kv::EstimateTimeStep();
          delta = second;
          // Order 2 stays only if it allows a step over 5% longer than the one just taken: after 1
          // us, 1.5 us keeps it and 1.04 us returns to order 1.
          if (!(second > 1.05 * E.TimeStep)) order = 1;
        } else {
          delta = newStep;
        }
      }
      if (!reject) {
        ++st.accepted;
        first = false;
        break;
      }
      // Rejected: start the point again from the last accepted one.
      ++st.rejected;
      // Time goes back before the corner adjustment measures its gap. atTimePoint is cleared
      // because the shorter step may miss the corner; the adjustment sets it again if not.
      time = prevTime;
      atTimePoint = false;
      E.Solution = E.PrevSolution;
      adjustToNextTimePoint();
      if (delta < minStep) {
        kv::ReportEngineMessage(kv::kMsgStepTooSmall,
                                "Internal time step too small in transient analysis.");
        result = kv::kMsgAlreadyReported;
        break;
      }
    }
    if (result) break;
  }
  kv::StoreMatrixSlot(E.RunSlot);
  return result;
}

}  // namespace kvtest
