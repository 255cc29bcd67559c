// The numbered states every load and driver reads: iteration modes, run
// phases, analysis kinds and convergence-failure kinds. The values are the
// numbers the saved data, the reports and the run drivers use, so they are
// fixed.
#pragma once

namespace kv {

// What the next load pass is for.
enum class IterMode : int {
  Normal = 1,          // Newton iteration from the present iterate
  InitJunction = 2,    // first iteration of an operating point or source step
  InitFix = 3,         // later iterations while OFF devices are held at zero
  SmallSignal = 4,     // one load after convergence: operating-point values
  FirstTranPoint = 5,  // first transient point (and the structure-recording load)
  Predict = 6,         // first iteration of a new time point, predicted from history
};

// The part of a run being solved.
enum class RunPhase : int {
  None = 0,              // no run in progress
  OperatingPoint = 1,
  TimePoints = 2,        // transient time points
  AcOperatingPoint = 3,  // the operating point an AC analysis linearises
};

// The analysis the run belongs to.
enum class AnalysisKind : int {
  OperatingPointOrAc = 1,
  Transient = 2,
  DcSweep = 3,
};

// The analysis of the present run, as the run values (currentAnalysis, -1
// when none) and the circuit documents number it.
enum AnalysisType : int { kAnalysisTransient = 0, kAnalysisAc = 1, kAnalysisDc = 2 };

// What the present transient time point holds for the digital simulator
// (the run values' digitalTimePointState).
enum DigitalTimePointState : int {
  kNoDigitalEvents = 0,
  kDigitalEventsDue = 1,        // events to process once the point converged
  kDigitalEventsProcessed = 2,  // processed; the point is being solved again
};

// Why a device or node failed its convergence test; each kind has one line
// in the convergence report.
enum class FailureKind : int {
  MosfetJunction = 1,
  MosfetDrainCurrent = 2,
  MosfetBulkCurrent = 3,
  MosfetTotalDrainCurrent = 4,
  MosfetVdsReversal = 5,
  DiodeJunction = 6,
  DiodeCurrent = 7,
  JfetJunction = 8,
  JfetGateCurrent = 9,
  JfetDrainCurrent = 10,
  GaasfetJunction = 11,
  GaasfetGateCurrent = 12,
  GaasfetDrainCurrent = 13,
  BjtJunction = 14,
  BjtCollectorCurrent = 15,
  BjtBaseCurrent = 16,
  BjtSubstrateCurrent = 17,
  Switch = 18,
  Inductor = 19,
  InductorMutual = 20,
  InductorVoltage = 21,
  InductorValue = 22,
  PolyIterative = 23,
  PolyInput = 24,
  Node = 25,
  ResistorValue = 26,
  CapacitorValue = 27,
  LaplaceSource = 28,
  Table = 29,
  Table3 = 30,
  FunctionSource = 31,
  SampleHold = 32,
};
constexpr int kFailureKindCount = 32;

}  // namespace kv
