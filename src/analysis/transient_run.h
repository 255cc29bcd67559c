// The transient analysis: the driver that reads the limits, sizes the run
// and loops over temperatures and runs, and the time-step loop that computes
// one run (the operating-point phase with its fallbacks, then the transient
// phase that lands on the run's time points, controls the step by the
// truncation error and stores every accepted point).
#pragma once

#include <string>

namespace kv {

class AnalysisRunHost;

// Run state of the transient driver (read by the loop and the numeric output).
struct TransientRunState {
  double tMax = 0.0, tMin = 0.0, timeRange = 0.0;
  double maxStep = 0.0, printStep = 0.0, minStep = 0.0;
  int pointCount = 0;
  bool computeOp = true;
  bool opOnly = false;
  int stateMode = 0;   // State Variables x 4: 0 Zero, 4 Read, 8 Leave
  std::string stateFilePath;  // the state variables file a "Read" run starts from
  bool fullReset = false;
  int retryCount = 0;  // operating-point failures under Convergence Assist
  int retryStage = 0;  // 0 none, 1 ITL1 raised, 2 ITL1, PIVREL and GMIN changed
  bool itl4Raised = false;
  bool fpRetryAllowed = false;
  // The time the run's table reaches: TMAX, or the last accepted point of a
  // run that ended early.
  double endTime = 0.0;
};
TransientRunState& GetTransientRun();

// State of the time-step loop that is its own (the time, step, step history,
// order, run phase and iteration mode are the engine's run state).
struct TimeStepLoopState {
  bool opPending = false;
  double prevTime = 0.0;
  double unalignedStep = 0.0;
  double landingStep = 0.0;
  bool atTimePoint = false;
  unsigned currentTick = 0;
  double landingTime = 0.0;  // the time-point list's time of the point landed on
  unsigned endTick = 1000000000u;
  int stepCount = 0;
  // The point-kind word of the point being stored: 0 for an accepted
  // point, 1 for the extra point taken when the digital states changed on
  // its accept.
  int pointKind = 0;
  int iterationCount = 0;
  int rejectCount = 0;
  bool forcedReject = false;
};
TimeStepLoopState& GetTimeStepLoop();


// Zeroes the run's solution, states and step history, and the digital
// nodes to X (unless State Variables is "Leave"). 0 or a code.
int ClearRunState();

// The transient driver; returns the result of the run's finish.
int RunTransientAnalysis(AnalysisRunHost& host);

// One call of the time-step loop in the present phase; 0 or a code.
int TransientTimeStepLoop(AnalysisRunHost& host);

// The operating point with its fallbacks: Newton, then source stepping, then
// (with the flag and the "Gmin Stepping" preference) GMIN stepping. The
// failures of every try are kept for the convergence report. 0 or a code.
int SolveOperatingPointChain(int limit, bool gminStepping);

// Changes the simulator options for the next try after a failed operating
// point or a too small time step.
void AdjustOptionsForRetry();

}  // namespace kv
