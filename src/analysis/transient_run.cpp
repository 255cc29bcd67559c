#include "analysis/transient_run.h"
#include "core/preferences.h"
#include "engine/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/limits_fields.h"
#include "analysis/run_control.h"
#include "analysis/run_host.h"
#include "analysis/saved_run.h"
#include "analysis/state_file.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "devices/independent_source.h"
#include "devices/laplace_source.h"
#include "digital/digital_run.h"
#include "digital/stimulus.h"
#include "engine/analysis_prep.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"
#include "engine/time_points.h"
#include "netlist/build_state.h"
#include "netlist/netlist_circuit.h"
#include "netlist/solver_vectors.h"

namespace kv {

namespace {

constexpr int kMsgTminDigital = 13540;
constexpr int kMsgIllegalTemperature = 13541;
constexpr int kMsgTimeStepTooSmall = 13542;
constexpr int kMsgIllegalTimeRange = 13545;
constexpr unsigned kEndTick = 1000000000u;


// True when the list's entries at the head's time carry a digital event.
bool HeadCarriesDigitalEvents() {
  const TimePoint* head = TimePointList.head;
  for (const TimePoint* e = head; e && e->time == head->time; e = e->next)
    if (e->isDigital && e->node > 0) return true;
  return false;
}

// Source corners closer to another time point than the run can resolve
// were not landed on: the numeric output says how many.
void ReportCornersNotLanded() {
  const auto& L = TimePointList;
  if (L.unresolvedCorners == 0 || !gRunValues.numericOutput) return;
  char text[256];
  FormatC(text, sizeof text, EngineMessageFormat(kMsgCornersNotLanded), L.unresolvedCorners, L.resolution);
  gRunValues.numericOutput(std::string(text) + "\n");
}

void LimitStep(double& step) {
  const TransientRunState& T = GetTransientRun();
  if (step > T.maxStep) step = T.maxStep;
}

// Cuts the step so that it lands on the head of the time-point list.
void AdjustStepToNextTimePoint() {
  auto& L = TimePointList;
  EngineState& E = gEngine;
  TimeStepLoopState& S = GetTimeStepLoop();
  const TransientRunState& T = GetTransientRun();
  if (!L.head) return;
  const double gap = L.head->time - (E.SimTime - T.tMin);
  LimitStep(E.TimeStep);
  if (1.01 * E.TimeStep > gap && gap > T.minStep) {
    S.currentTick = L.head->tick;
    S.landingTime = L.head->time;
    S.unalignedStep = E.TimeStep;
    S.atTimePoint = true;
    E.TimeStep = gap;
    E.PastSteps[0] = gap;
  }
}


int ResetStateVariables() {
  TransientRunState& T = GetTransientRun();
  int e = ClearRunState();
  // "Read": the run goes on from the state the file holds.
  if (!e && T.stateMode == 4) {
    e = StateFile(false, T.stateFilePath, gEngine.AnalysisKind == AnalysisKind::Transient, T.maxStep);
    if (e) {
      ReportMessage("ME", "File:", T.stateFilePath.c_str(), e);
      e = kMsgReported;
    }
  }
  if (!e) ApplyInitialVoltages();
  T.fullReset = false;
  return e;
}

// The instants the run must land on: its start and end, and every corner of
// the sources.
int PrepareTransientTimePoints() {
  TransientRunState& T = GetTransientRun();
  auto& L = TimePointList;
  ClearTimePointList();
  L.tickOrigin = T.tMin;
  L.tickLength = T.timeRange * 1e-9;
  L.eventHorizon = kEndTick;
  L.resolution = T.minStep;
  if (int e = ExpandPwlSources()) return e;
  L.hintEnabled = true;
  int e = InsertTimePoint(0, 0, 0, 0, 0, 0, 0);
  if (!e) e = InsertTimePoint(kEndTick, 0, 0, 0, 0, 0, 0);
  if (!e) e = InsertSourceTimePoints(T.tMin, T.tMax, T.printStep);
  L.hintEnabled = false;
  return e;
}

// The convergence failures of every solve of an operating point's fallback
// chain, so that the report names every node and device that failed, not
// only those of the last try.
struct FailureCollection {
  ConvergenceFailure entries[20];
  int count = 0;
  void Clear() { count = 0; }
  void Merge() {
    const EngineState& E = gEngine;
    for (int i = 0; i < E.FailureCount; ++i) {
      const ConvergenceFailure& f = E.FailureList[i];
      int k = 0;
      while (k < count && !(entries[k].device == f.device && entries[k].kind == f.kind && entries[k].node == f.node)) ++k;
      if (k < count) entries[k] = f;
      else if (count < 20) entries[count++] = f;
    }
  }
  void Publish() const {
    EngineState& E = gEngine;
    for (int i = 0; i < count; ++i) E.FailureList[i] = entries[i];
    E.FailureCount = count;
  }
};


}  // namespace

int SolveOperatingPointChain(int limit, bool gminStepping) {
  EngineState& E = gEngine;
  FailureCollection failures;
  E.TotalIterations = 0;
  KeepDigitalOperatingPointStart();
  int rc = SolveOperatingPoint(nullptr, limit, gSimOptions.GMIN);
  E.TotalIterations += E.OpIterations;
  failures.Merge();
  if (OperatingPointFailed(rc)) {
    gResetStateVariablesHook();
    E.IterationMode = IterMode::InitJunction;
    rc = SolveBySourceStepping(nullptr, limit);
    failures.Merge();
  }
  if (OperatingPointFailed(rc) && gminStepping && GetPreferences().gminStepping) {
    // GMIN stepping adapts its factor: from GMIN x 1e10 the extra
    // conductance falls by a factor that grows (to at most 10) after a level
    // that converged in a quarter of its iterations and shrinks after a hard
    // one; a level that fails is tried again nearer the last that converged,
    // from its solution, until the factor is spent. The circuit is then
    // solved without the extra conductance.
    E.GminStepping = 1;
    gResetStateVariablesHook();
    E.IterationMode = IterMode::InitJunction;
    const int stepLimit = gSimOptions.ITL1;
    const double target = gSimOptions.GMIN;
    double factor = 10.0, converged = target * 1e10;  // the last level that converged
    double g = converged / factor;
    std::vector<double> saved = E.Solution;
    bool reached = false;
    for (int levels = 0; levels < 100 && !reached; ++levels) {
      E.NonConvergedCount = 1;
      rc = SolveOperatingPoint(nullptr, stepLimit, g);
      E.TotalIterations += E.OpIterations;
      failures.Merge();
      if (rc == 0) {
        if (g <= target) {
          reached = true;
          break;
        }
        saved = E.Solution;
        converged = g;
        if (4 * E.OpIterations <= stepLimit) factor = std::min(factor * std::sqrt(factor), 10.0);
        else if (4 * E.OpIterations > 3 * stepLimit) factor = std::sqrt(factor);
        g = std::max(g / factor, target);
      } else {
        if (!OperatingPointFailed(rc)) break;
        factor = std::sqrt(std::sqrt(factor));
        if (factor < 1.00005) break;
        g = converged / factor;
        E.Solution = saved;
        E.LastGoodSolution = saved;
      }
    }
    if (reached) {
      rc = SolveOperatingPoint(nullptr, gSimOptions.ITL1, 0.0);
      E.TotalIterations += E.OpIterations;
      failures.Merge();
    } else if (rc == 0) {
      rc = kMsgNoConvergence;
    }
    E.GminStepping = 0;
  }
  if (rc == 0) failures.Clear();
  failures.Publish();
  return rc;
}

namespace {

int OperatingPointPhase(AnalysisRunHost& host) {
  EngineState& E = gEngine;
  TransientRunState& T = GetTransientRun();
  TimeStepLoopState& S = GetTimeStepLoop();
  const bool transient = E.AnalysisKind == AnalysisKind::Transient;
  E.SimTime = transient ? T.tMin : 0.0;
  std::fill(std::begin(E.IntegCoeff), std::end(E.IntegCoeff), 0.0);
  E.Ag0 = E.Ag1 = 0.0;
  if (int e = UpdateSourceValues()) return e;
  E.IterationMode = T.stateMode == 4 || T.stateMode == 8 ? IterMode::Normal : IterMode::InitJunction;
  int rc = SolveOperatingPointChain(gSimOptions.ITL1, true);
  S.iterationCount += E.TotalIterations;
  if (OperatingPointFailed(rc) && GetPreferences().convergenceAssist) {
    ++T.retryCount;
    if (T.retryCount <= 2) {
      AdjustOptionsForRetry();
      return rc;
    }
  }
  if (rc == kMsgNoConvergence) return ReportEngineFailure(rc, E.SimTime);
  if (rc) return rc;
  if (S.opPending || E.UseInitialConditions) {
    E.IterationMode = IterMode::SmallSignal;
    if (int e = LoadCircuit()) return e;
  }
  if (transient && T.opOnly) {
    for (int i = 0; i < 2; ++i)
      if (int e = host.StorePoint(S.stepCount)) return e;
  }
  return 0;
}

int TransientPhase(AnalysisRunHost& host) {
  EngineState& E = gEngine;
  TransientRunState& T = GetTransientRun();
  TimeStepLoopState& S = GetTimeStepLoop();
  auto& L = TimePointList;

  E.IterationMode = IterMode::SmallSignal;
  if (int e = LoadCircuit()) return e;
  if (T.stateMode != 4 && T.stateMode != 8) {
    E.TimeStep = T.maxStep;
    E.IterationMode = IterMode::FirstTranPoint;
    E.IntegrationOrder = 1;
    S.atTimePoint = true;
    LimitStep(E.TimeStep);
    std::fill(std::begin(E.PastSteps), std::end(E.PastSteps), E.TimeStep);
  } else {
    E.IterationMode = IterMode::Predict;
    E.IntegrationOrder = 2;
    S.atTimePoint = true;
  }
  if (E.UseInitialConditions) {
    // A run from initial conditions starts with the state they give: one
    // solve at TMIN over a vanishing step, in which every capacitor holds its
    // initial voltage and every inductor its initial current.
    const double step = E.TimeStep;
    const int method = E.IntegrationMethod;
    E.SimTime = T.tMin;
    E.TimeStep = 1e-9 * T.maxStep;
    E.IntegrationMethod = 1;  // order 1 of the trapezoidal rule: backward Euler
    E.IntegrationOrder = 1;
    ComputeIntegrationCoefficients();
    const int rc = SolveOperatingPoint(nullptr, gSimOptions.ITL1, gSimOptions.GMIN);
    E.IntegrationMethod = method;
    E.TimeStep = step;
    E.IterationMode = IterMode::FirstTranPoint;
    if (rc) return rc == kMsgStopped ? 0 : rc;
  }
  S.stepCount = 0;
  S.unalignedStep = T.maxStep;
  S.prevTime = E.SimTime = T.tMin;
  S.landingStep = E.TimeStep;
  S.currentTick = 0;
  S.landingTime = 0.0;
  S.endTick = kEndTick;
  bool first = true;
  int rejectStreak = -1;

  for (;;) {
    // The point at SimTime is accepted: store it.
    const bool atEnd = !L.head || S.currentTick + 1 >= S.endTick;
    // Every accepted point is stored, the first one also in a run from
    // initial conditions: the waveform starts at TMIN.
    if (int e = host.StorePoint(S.stepCount)) return e;
    ShowRunProgress(host.RunCounter(), host.RunsPerCase(), E.SimTime - T.tMin, T.tMax - T.tMin);
    if (T.tMax > T.tMin) host.CheckProgressRescale((E.SimTime - T.tMin) / (T.tMax - T.tMin));
    double proposed = E.TimeStep;
    LimitStep(proposed);
    RotateSolutionVectors();
    ShiftStateHistory();
    AcceptTimePoint();
    if (int e = MarkSourceCorners(E.SimTime)) return e;
    if (DigitalStatesChangedOnAccept()) {
      S.pointKind = 1;
      const int e = host.StorePoint(S.stepCount);
      S.pointKind = 0;
      if (e) return e;
    }
    CommitUserSourcePositions();
    for (int i = 6; i > 0; --i) E.PastSteps[i] = E.PastSteps[i - 1];
    E.PastSteps[0] = proposed;
    S.prevTime = E.SimTime;
    S.landingStep = proposed;
    E.TimeStep = proposed;
    // A D/A bridge that is switching holds the step to a part of its ramp.
    if (DigitalSimulationPresent()) E.TimeStep = std::min(E.TimeStep, DigitalMaxStep());
    gRunValues.lastAcceptedTime = E.SimTime;
    if (atEnd) return 0;

    if (S.atTimePoint) {
      E.IntegrationOrder = 1;
      // The landed time's entries are spent (the logic has taken its
      // events out already).
      while (L.head && L.head->time <= S.landingTime) PopTimePoint();
      S.atTimePoint = false;
      if (!L.head || S.currentTick + 1 >= S.endTick) return 0;
      if (L.head->isDigital == 0) {
        const double gap = L.head->time - (E.SimTime - T.tMin);
        const double cut = std::min(0.1 * std::min(S.unalignedStep, gap), T.maxStep);
        if (E.TimeStep > cut) E.TimeStep = cut;
        if (E.TimeStep <= T.minStep) E.TimeStep = T.minStep;
      }
      if (first) E.TimeStep *= 0.1;
      LimitStep(E.TimeStep);
      E.PastSteps[0] = E.TimeStep;
      S.landingStep = E.TimeStep;
    }
    // Entries the run has passed are spent.
    while (L.head && L.head->time < E.SimTime - T.tMin - T.minStep) PopTimePoint();
    AnimatePause(false);
    // Esc in the pause stops the run at the point it showed.
    if (IsAnalysisAborted()) return kMsgStopped;
    AdjustStepToNextTimePoint();

    for (;;) {  // the tries of one point
      host.StopRunUpdates();
      if (E.PastSteps[1] == 0.0) E.PastSteps[1] = E.TimeStep;
      E.StepRatio = E.TimeStep / E.PastSteps[1];
      E.StepRatioPlusOne = 1.0 + E.StepRatio;
      LimitStep(E.TimeStep);
      E.SimTime = S.prevTime + E.TimeStep;
      if (!S.atTimePoint)
        S.currentTick = static_cast<unsigned>(std::ceil((E.SimTime - T.tMin) / L.tickLength));
      E.PastSteps[0] = E.TimeStep;
      if (int e = UpdateSourceValues()) return e;
      ComputeIntegrationCoefficients();
      if (E.IterationMode != IterMode::FirstTranPoint) E.IterationMode = IterMode::Predict;
      const int limit = first && E.UseInitialConditions ? gSimOptions.ITL1 : gSimOptions.ITL4;
      // A point that lands on digital events hands them to the logic once
      // the analog solution has converged.
      gRunValues.digitalTimePointState = S.atTimePoint && HeadCarriesDigitalEvents() ? 1 : 0;
      gRunValues.digitalTick = S.currentTick;
      const int rc = SolveOperatingPoint(nullptr, limit, gSimOptions.GMIN);
      gRunValues.digitalTimePointState = 0;
      if (rc) {
        if (rc != kMsgStopped && CheckMathFaults()) T.fpRetryAllowed = true;
        return rc;
      }
      S.iterationCount += E.OpIterations;
      ++S.stepCount;
      ++GetRunStatistics().totalSolutions;
      if (first) ShiftStateHistory2();

      bool reject = false;
      // A core that could not be solved leaves the point unusable: it is
      // tried again with an eighth of the step, like one out of iterations.
      if (E.IterationLimitHit || S.forcedReject || E.CoreFailed) {
        E.IntegrationOrder = 1;
        S.forcedReject = false;
        E.TimeStep *= 0.125;
        reject = true;
      } else if (AtoDStepFraction() < 1.0) {
        // An A/D input crossed a band edge well inside the step: the step
        // is taken again up to the crossing.
        E.TimeStep *= AtoDStepFraction();
        reject = true;
      } else if (!first) {
        const double newStep = EstimateTimeStep();
        if (0.9 * E.TimeStep > newStep) {
          rejectStreak = std::min(rejectStreak + 1, 10);
          E.TimeStep = newStep;
          reject = true;
        } else {
          rejectStreak = -1;
          if (E.IntegrationOrder == 1) {
            E.IntegrationOrder = 2;
            const double second = EstimateTimeStep();
            const double taken = E.TimeStep;
            E.TimeStep = second;
            if (!(second > 1.05 * taken)) E.IntegrationOrder = 1;
          } else {
            E.TimeStep = newStep;
          }
        }
      }
      if (!reject) {
        E.IterationMode = IterMode::Predict;
        first = false;
        break;
      }
      // Rejected: the point starts again from the last accepted one.
      --S.stepCount;
      ++S.rejectCount;
      ++GetRunStatistics().rejectedSolutions;
      E.PastSteps[0] = E.TimeStep;
      S.atTimePoint = false;
      E.Solution = E.PrevSolution;
      RejectTimePoint();
      RejectDigitalTimePoint(E.SimTime);
      E.SimTime = S.prevTime;
      AdjustStepToNextTimePoint();
      S.landingStep = E.TimeStep;
      if (E.TimeStep < T.minStep) {
        // The step became too small.
        E.SimTime += E.TimeStep;
        S.prevTime = E.SimTime;
        if (GetPreferences().convergenceAssist && !T.itl4Raised) {
          T.itl4Raised = true;
          AdjustOptionsForRetry();
          return kMsgTimeStepTooSmall;
        }
        return ReportEngineFailure(kMsgTimeStepTooSmall);
      }
    }
  }
}

}  // namespace

TransientRunState& GetTransientRun() {
  static TransientRunState state;
  return state;
}

TimeStepLoopState& GetTimeStepLoop() {
  static TimeStepLoopState state;
  return state;
}

// Zeroes the run's solution and states (unless State Variables is "Leave").
int ClearRunState() {
  EngineState& E = gEngine;
  TransientRunState& T = GetTransientRun();
  if (T.stateMode != 8) {
    for (auto* v : {&E.Solution, &E.PrevSolution, &E.PrevSolution2, &E.LastGoodSolution})
      std::fill(v->begin(), v->end(), 0.0);
    ResetDeviceRunState();
    if (int e = ClearStateVectors()) return e;
    E.TimeStep = 0.5 * T.maxStep;
    std::fill(std::begin(E.PastSteps), std::end(E.PastSteps), 0.5 * T.maxStep);
  }
  return 0;
}

void AdjustOptionsForRetry() {
  TransientRunState& T = GetTransientRun();
  T.fullReset = true;
  if (T.itl4Raised) gSimOptions.ITL4 = 50;
  if (T.retryCount == 1) {
    gSimOptions.ITL1 = 500;
    T.retryStage = 1;
  } else if (T.retryCount == 2) {
    gSimOptions.PIVREL = 1.0;
    gSimOptions.ITL1 = 250;
    gSimOptions.GMIN = 1e-9;
    T.retryStage = 2;
  }
}

int TransientTimeStepLoop(AnalysisRunHost& host) {
  TimeStepLoopState& S = GetTimeStepLoop();
  gEngine.IntegrationOrder = 1;
  S.stepCount = S.iterationCount = S.rejectCount = 0;
  // An AC run's bias is an operating-point phase too, the operating point
  // itself or, without it, the state variables as they stand.
  if (gEngine.RunPhase == RunPhase::OperatingPoint || gEngine.RunPhase == RunPhase::AcOperatingPoint)
    return OperatingPointPhase(host);
  return TransientPhase(host);
}

namespace {

// A run of a saved-run file: its points as they were stored, up to the end
// of the time range. A file that ends first (cut short, or saved over a
// shorter range or fewer runs) ends the series as a failure: the points
// read are kept, and their table ends at the last of them.
int ReplayTransientRun(AnalysisRunHost& host, bool* stop, bool* stored) {
  EngineState& E = gEngine;
  const TransientRunState& T = GetTransientRun();
  host.WriteNumericOutput(false);
  double time = T.tMin;
  // The points' count as the run had it: an extra point shares its
  // accepted point's count.
  int kind = 0, counter = -1;
  while (ReadStateStep(&time, &kind)) {
    if (kind == 0 || counter < 0) ++counter;
    E.SimTime = time;
    host.StopRunUpdates();
    if (int e = host.StorePoint(counter)) return e;
    *stored = true;
    gRunValues.lastAcceptedTime = time;
    ShowRunProgress(host.RunCounter(), host.RunsPerCase(), time - T.tMin, T.tMax - T.tMin);
    if (T.tMax > T.tMin) host.CheckProgressRescale((time - T.tMin) / (T.tMax - T.tMin));
    if (time >= T.tMax - 1e-6 * T.tMax) return 0;
    if (PollRunKeys(6) == kKeyEsc || IsAnalysisAborted()) {
      *stop = true;
      return 0;
    }
  }
  *stop = true;
  return ReportSavedRunEnded(*stored ? gRunValues.lastAcceptedTime : T.tMin, T.tMax);
}

}  // namespace

int RunTransientAnalysis(AnalysisRunHost& host) {
  EngineState& E = gEngine;
  TransientRunState& T = GetTransientRun();
  TimeStepLoopState& S = GetTimeStepLoop();
  RunControlState& rc = GetRunControl();
  CircuitAnalysisState& state = host.Analysis();
  const AnalysisLimits& limits = state.transient;
  SymbolTable* symbols = host.Symbols();

  const int savedItl1 = gSimOptions.ITL1;
  const double savedGmin = gSimOptions.GMIN, savedPivrel = gSimOptions.PIVREL;
  T.itl4Raised = false;
  std::fill(E.RightHandSide.begin(), E.RightHandSide.end(), 0.0);

  int code = host.PrepareRun(kAnalysisTransient);
  auto finish = [&](int result) {
    if (rc.runErrorReported && result != kMsgStopped) result = kMsgReported;
    else if (result == kMsgNoConvergence) result = ReportEngineFailure(result, E.SimTime);
    if ((result == 0 || result == kMsgStopped) && (T.itl4Raised || T.retryStage == 1 || T.retryStage == 2))
      host.ApplyOptionsChange(T.itl4Raised, T.retryStage);
    return host.FinishAnalysis(result);
  };
  if (code) return finish(code);

  T.computeOp = (limits.option & 0x40) != 0 || rc.dynamicDc;
  T.opOnly = (limits.option & 0x80) != 0 || rc.dynamicDc;
  T.stateMode = int((limits.option >> 10) & 3) * 4;
  T.stateFilePath = host.StateFilePath();

  int count = 0;
  if ((code = EvaluateLimitsField(limits, 0, symbols, &T.tMax, &T.tMin, nullptr, &count))) return finish(code);
  gRunValues.timeRangeStart = T.tMin;
  gRunValues.timeRangeEnd = T.tMax;
  if (!(T.tMax > 0 && T.tMin >= 0 && T.tMin < T.tMax))
    ReportRunError(kFieldLimits, 0, -1, GetLimitsFieldText(limits, 0, symbols).c_str(), kMsgIllegalTimeRange);
  if (T.tMin > 0 && DigitalSimulationPresent())
    return finish(ReportRunError(kFieldLimits, 0, -1, nullptr, kMsgTminDigital));

  T.timeRange = T.tMax - T.tMin;
  EvaluateLimitsField(limits, 1, symbols, &T.maxStep);
  if (!(T.maxStep > 0)) T.maxStep = 0.02 * T.timeRange;
  // .OPTIONS MAXTIMESTEP bounds the step in force, also the default one.
  const double optionMax = GetBuildState().maxTimeStep;
  if (optionMax > 0 && optionMax < T.maxStep) T.maxStep = optionMax;
  E.TimeStep = 0.5 * T.maxStep;

  // The steps the run takes at the least: the time range over the step in
  // force, which the sources' own limit (a tenth of a sine's period, half a
  // line's delay) may shorten, and one landing on every corner of a pulse
  // and on every change of a digital stimulus. A sine of 1e30 Hz would
  // otherwise ask for 1e31 steps unasked.
  const double sourceStep = MaxStepFromSources();
  const double plannedStep = sourceStep > 0 ? std::min(T.maxStep, sourceStep) : T.maxStep;
  if (!rc.runErrorReported && T.maxStep > 0 && !T.opOnly) {
    double steps = T.tMax / plannedStep + PeriodicSourceCornerCount(T.tMin, T.tMax);
    if (steps < kLongRunPoints) steps += StimulusEventCount(T.tMin, T.tMax, kLongRunPoints - steps);
    if (!ConfirmLongRun(steps)) return host.FinishAnalysis(0);
  }

  T.pointCount = GetPointsField(limits, 2, symbols);
  T.printStep = T.timeRange / (T.pointCount - 1);
  if (!rc.runErrorReported) PointsCanBeHeld(limits, 2, symbols, T.pointCount);
  if (!rc.runErrorReported && ReadTemperatureSweep(host, kAnalysisTransient, 3)) {
    const TemperatureSweep& t = host.Temperatures();
    const double low = t.list ? (t.count ? t.values[0] : 27.0) : t.start;
    if (low < -1e4 || low > 1e4)
      ReportRunError(kFieldLimits, 3, -1, GetLimitsFieldText(limits, 3, symbols).c_str(), kMsgIllegalTemperature);
  }
  if (!rc.runErrorReported) host.BuildRunCurves(kAnalysisTransient);
  if (rc.runErrorReported) return finish(kMsgReported);
  if (host.PaintPlot()) return host.FinishAnalysis(0);
  if (host.LoadUserSourceWaveforms()) return finish(kMsgReported);
  if ((code = OpenStateFile(host, kAnalysisTransient, false))) return finish(code);
  const bool retrieve = StateFileRetrieving();

  ShowRunningAnalysisStatus(kAnalysisTransient);
  T.fullReset = true;
  if ((code = ClearRunState())) return finish(code);

  if ((code = host.BeginRunSeries())) return finish(code);
  T.retryCount = T.retryStage = 0;
  TemperatureSweep& temps = host.Temperatures();
  NextTemperature(temps);

  const double userMaxStep = T.maxStep;
  bool stop = false;
  for (;;) {  // temperatures
    bool retried = false;
    code = host.StartCases();
    if (code == 0) code = host.BeginRun();
    while (code == 0) {  // runs of the case
      host.RecordRunInfo();
      T.endTime = T.tMax;
      bool transientDone = retrieve;
      bool pointsStored = false;  // the transient phase (or the replay) stored its first point
      if (retrieve) code = ReplayTransientRun(host, &stop, &pointsStored);
      while (!transientDone) {  // restart point
        // A restart drops what the abandoned attempt stored.
        if (pointsStored) host.RestartRun();
        pointsStored = false;
        T.maxStep = userMaxStep;
        const bool reactive = !DeviceListTable[CapacitorList].empty() || !DeviceListTable[InductorList].empty();
        if (!reactive && T.maxStep >= T.printStep) T.maxStep = T.printStep;
        const double sourceLimit = MaxStepFromSources();
        if (!(sourceLimit > T.maxStep)) T.maxStep = sourceLimit;
        // Laplace sources sample their impulse responses no coarser than the step.
        T.maxStep = PrepareLaplaceWindow(T.tMin, T.tMax, T.maxStep);
        // A step must still move the time: below a few units in the last
        // place of the run's times it would leave the time where it is.
        T.minStep = std::max(T.maxStep * 1e-18,
                             8.0 * std::numeric_limits<double>::epsilon() *
                                 std::max(std::fabs(T.tMin), std::fabs(T.tMax)));
        E.SimTime = T.tMin;
        gRunValues.TMIN = T.tMin;
        gRunValues.TMAX = T.tMax;
        gRunValues.maxStep = T.maxStep;
        SetCurrentAnalysis(kAnalysisTransient);
        if ((code = PrepareTransientTimePoints())) break;
        if ((code = host.InsertImportTimePoints())) break;
        // The logic takes part in the operating point the run asks for: the
        // stimuli's first values are then initial states.
        if (DigitalSimulationPresent()) E.OpPhaseActive = T.computeOp;
        if ((code = BeginDigitalTransient(T.tMin, T.tMax, false))) break;
        gRunValues.digitalSettlingRequest = gCircuit.noAnalogNodes && T.computeOp;
        ResetUserSourcePositions();
        LimitStep(E.TimeStep);
        std::fill(std::begin(E.PastSteps), std::end(E.PastSteps), T.maxStep);
        S.forcedReject = false;
        // A run from the state read ("Read") or left by the last run
        // ("Leave") without an operating point goes on from that state.
        const bool fromState = (T.stateMode == 4 || T.stateMode == 8) && !T.computeOp;
        S.opPending = T.computeOp;
        E.UseInitialConditions = !T.computeOp && !fromState;
                E.RunPhase = RunPhase::OperatingPoint;
        E.AnalysisKind = AnalysisKind::Transient;
        E.IntegrationMethod = gSimOptions.METHOD;
        // The matrices are made first: making them loads the circuit once
        // from a cleared state (a state left by the last run stays).
        if (!E.RunSlot.matrix) {
          E.RunPhase = RunPhase::TimePoints;
          if ((code = InitAnalysisTolerances(T.stateMode != 8, E.RunSlot))) break;
          E.RunPhase = RunPhase::OperatingPoint;
        }
        if (!E.OpSlot.matrix && (code = InitAnalysisTolerances(false, E.OpSlot))) break;
        if ((code = ResetStateVariables())) break;
        ApplyInitialDigitalStates();
        PollRunKeys(6);
        E.MatrixSetUp = 1;
        if (DigitalSimulationPresent()) E.OpPhaseActive = T.computeOp;
        UseMatrixSlot(E.OpSlot);
        if (T.computeOp) SetDeviceListFlags(kReportedOperatingPointFlag);
        code = fromState ? 0 : TransientTimeStepLoop(host);
        ClearDeviceListFlags(uint8_t(~kReportedOperatingPointFlag));
        if (DigitalSimulationPresent()) E.OpPhaseActive = 0;
        StoreMatrixSlot(E.OpSlot);
        if (code == kMsgTimeStepTooSmall) continue;
        if (OperatingPointFailed(code)) {
          if (!retried) {
            retried = true;
            FreeMatrix(E.OpSlot);
          }
          if (GetPreferences().convergenceAssist && T.retryCount <= 2) continue;
          // A transient never runs from an operating point that failed.
          break;
        }
        if (code) {
          gSimOptions.ITL1 = savedItl1;
          gSimOptions.GMIN = savedGmin;
          gSimOptions.PIVREL = savedPivrel;
          T.retryStage = 0;
          break;
        }
        host.WriteNumericOutput(T.computeOp);
        if (T.opOnly) break;
                E.RunPhase = RunPhase::TimePoints;
        S.opPending = false;
        UseMatrixSlot(E.RunSlot);
        ShowRunningAnalysisStatus(kAnalysisTransient);
        T.fpRetryAllowed = false;
        gRunValues.lastAcceptedTime = T.tMin;
        pointsStored = true;
        code = TransientTimeStepLoop(host);
        if (code && code != kMsgTimeStepTooSmall && T.fpRetryAllowed) {
          if (E.CircuitMatrix) E.CircuitMatrix->SetOrderingNeeded();
          host.RestartRun();
          code = TransientTimeStepLoop(host);
        }
        StoreMatrixSlot(E.RunSlot);
        if (code == kMsgTimeStepTooSmall) continue;
        transientDone = true;
        ReportCornersNotLanded();
      }
      stop = stop || IsAnalysisAborted() || code != 0;
      if (OperatingPointFailed(code) && !rc.runErrorReported) {
        // Convergence Assist has done what it can: the failure is reported
        // here, and nothing is computed from the failed state.
        code = ReportEngineFailure(code, E.SimTime);
      }
      host.EndOfRun();
      rc.lastKey = rc.lastKey == kKeyEsc ? kKeyEsc : 0;
      // A run that ended early (a failure, Esc) keeps what it computed: the
      // table up to its last accepted point. What ended it follows the
      // tables when the run finishes.
      if (code && pointsStored) T.endTime = gRunValues.lastAcceptedTime;
      if (!code || pointsStored) host.WriteNumericRow(T.pointCount);
      if (host.RunCounter() >= host.RunsPerCase() || stop) break;
      code = host.BeginRun();
    }
    host.EndCases();
    if (code || stop || !HasMoreTemperatures(temps)) break;
    NextTemperature(temps);
  }
  if (code == 0 && IsAnalysisAborted()) code = kMsgStopped;
  return finish(code);
}

}  // namespace kv
