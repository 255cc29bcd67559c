#include "engine/newton.h"
#include "engine/run_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/c_locale.h"
#include "core/status_text.h"
#include "engine/device_family.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/integration.h"
#include "engine/matrix_load.h"
#include "platform/message_sink.h"

namespace kv {

namespace {
// The key poll looks at the queue on every sixth call only.
bool PollStop() {
  if (gRunValues.stopRequested) return true;
  if (++gEngine.KeyPollCalls % 6 != 0) return false;
  if (gRunValues.pollRunKeys && gRunValues.pollRunKeys()) gRunValues.stopRequested = true;
  return gRunValues.stopRequested;
}

// The operating point's progress in the status bar, formatted only when
// there is a bar to show it.
void ShowStatus(const char* format, ...) KV_PRINTF(1, 2);
void ShowStatus(const char* format, ...) {
  if (!HasStatusBar()) return;
  char text[96];
  va_list args;
  va_start(args, format);
  FormatCV(text, sizeof text, format, args);
  va_end(args);
  ShowStatusText(text);
}

void DefaultResetStateVariables() {
  EngineState& E = gEngine;
  for (auto* v : {&E.Solution, &E.LastGoodSolution, &E.PrevSolution, &E.PrevSolution2})
    std::fill(v->begin(), v->end(), 0.0);
  std::fill(E.StateCharges.begin(), E.StateCharges.end(), 0.0);
  std::fill(E.StateCurrents.begin(), E.StateCurrents.end(), 0.0);
}
}  // namespace

void (*gResetStateVariablesHook)() = DefaultResetStateVariables;

DigitalCoupling gDigitalCoupling;

namespace {

// The first node of 1 .. count whose voltage x moved from y by more than
// the node tolerance (CountVoltageNotConverged's test), or 0. Every solve
// tests every node, so two nodes are tested at a time: a vector type of the
// compiler carries both through the same operations in the same order, and
// each node's answer is that of the scalar test.
int FirstMovedNode(const double* x, const double* y, int count) {
  using Pair = double __attribute__((vector_size(16)));
  using PairBits = int64_t __attribute__((vector_size(16)));
  const PairBits magnitude = {INT64_MAX, INT64_MAX};
  const auto fabs2 = [&](Pair v) { return Pair(PairBits(v) & magnitude); };
  const double reltol = gSimOptions.RELTOL, vntol = gSimOptions.VNTOL;
  const Pair rel = {reltol, reltol}, abs = {vntol, vntol};
  int i = 1;
  for (; i < count; i += 2) {
    Pair a, b;
    std::memcpy(&a, x + i, sizeof a);
    std::memcpy(&b, y + i, sizeof b);
    const Pair ma = fabs2(a), mb = fabs2(b);
    const Pair tol = rel * (ma > mb ? ma : mb) + abs;  // MaxDouble, as the scalar test
    const PairBits moved = fabs2(a - b) > tol;
    if (moved[0] | moved[1]) [[unlikely]] return moved[0] ? i : i + 1;
  }
  if (i == count && std::fabs(x[i] - y[i]) > ConvergenceTol(x[i], y[i], vntol)) return i;
  return 0;
}

// A solution that reached 1e50, the program's stand-in for infinity (a
// capacitor holds its companion current there), has overflowed as surely
// as an operation that raised the flag: a circuit or an integration that
// ran away would otherwise go on with held values to its end and report
// success.
bool SolutionOverflowed() {
  for (const double x : gEngine.Solution)
    if (!(std::fabs(x) < 1e50)) return true;
  return false;
}

// Moves the iteration mode on after a solve whose convergence tests counted
// `E.NonConvergedCount` failures; true when the solve just made is the
// converged solution.
bool AdvanceMode(bool& release) {
  EngineState& E = gEngine;
  switch (E.IterationMode) {
    case IterMode::Normal:
      if (E.RunPhase == RunPhase::OperatingPoint && E.HasNodesets && release) {
        E.NonConvergedCount = 1;
        release = false;
      }
      return E.NonConvergedCount == 0 &&
             (E.RunPhase == RunPhase::TimePoints || E.AnalysisKind == AnalysisKind::DcSweep ||
              E.OpIterations > 2);
    case IterMode::InitJunction:
      E.IterationMode = E.NonConvergedCount ? IterMode::InitFix : IterMode::Normal;
      release = true;
      return false;
    case IterMode::InitFix:
      if (E.NonConvergedCount == 0) E.IterationMode = IterMode::Normal;
      release = true;
      return false;
    case IterMode::SmallSignal:
    case IterMode::FirstTranPoint:
    case IterMode::Predict:
      E.IterationMode = IterMode::Normal;
      return false;
  }
  return false;
}

// Newton iteration proper: 0 when it converged or stopped at the limit or
// after its single load (*result then 14190 or 0), else an error to return.
//
// Convergence is declared after a solve whose load passed every device test
// and whose node changes all passed: Newton's step from the iterate that load
// started from is then within the tolerances, and that iterate is the
// solution (the devices were evaluated there). The first solve of a call
// only starts the iteration (its load saw a prediction, the last point or
// the start values, no iterate of this point), so it never decides.
int Iterate(int iterationLimit, double gmin, int* result) {
  EngineState& E = gEngine;
  E.OpIterations = 0;
  E.IterationLimitHit = 0;
  E.NonConvergedCount = 0;
  E.FailureCount = 0;
  bool release = false;
  const int nodeCount = gCircuit.nodeCount;
  for (;;) {
    if (PollStop()) return 15056;
    E.NonConvergedCount = 0;
    if (int e = LoadCircuit()) return e;
    if (E.OpPhaseActive) {
      if (!E.SourceSteppingActive && gRunValues.currentAnalysis != kAnalysisDc)
        ShowStatus("Calculating operating point, iteration %d", E.OpIterations);
      if (gDigitalCoupling.settle)
        if (int e = gDigitalCoupling.settle()) return e;
    }
    // A transient that starts from initial conditions needs this single load.
    if (E.RunPhase == RunPhase::OperatingPoint && E.AnalysisKind == AnalysisKind::Transient &&
        E.UseInitialConditions)
      return 0;
    ++E.OpIterations;
    ++GetRunStatistics().totalIterations;
    // An AC run without an operating point of its own takes the circuit as
    // this single load leaves it.
    if (E.RunPhase == RunPhase::AcOperatingPoint) {
      AdvanceMode(release);
      return 0;
    }
    if (int e = SolveCircuitMatrix(E.Solution.data(), gmin)) return e;
    if (E.NonConvergedCount == 0 && E.OpIterations > 1) {
      const double* y = E.LastGoodSolution.data();
      if (const int i = FirstMovedNode(E.Solution.data(), y, nodeCount)) {
        ++E.NonConvergedCount;
        RecordNodeFailure(i, y[i]);
      }
    } else {
      E.NonConvergedCount = std::max(E.NonConvergedCount, 1);
    }
    if (AdvanceMode(release)) {
      // The iterate the last load started from is the solution: the solve
      // from it moved every node by less than its tolerance, and every
      // device's currents, charges and histories are those of this load.
      std::copy(E.LastGoodSolution.begin(), E.LastGoodSolution.end(), E.Solution.begin());
      return 0;
    }
    std::copy(E.Solution.begin(), E.Solution.end(), E.LastGoodSolution.begin());
    if (E.OpIterations >= iterationLimit) {
      E.IterationLimitHit = 1;
      *result = E.RunPhase == RunPhase::OperatingPoint ? 14190 : 0;
      return 0;
    }
  }
}

}  // namespace

int SolveOperatingPoint(void* /*owner*/, int iterationLimit, double gmin) {
  EngineState& E = gEngine;
  E.BypassEnabled = E.IterationMode != IterMode::Predict && (E.OpPhaseActive || E.OpIterations >= 2);
  for (;;) {
    int result = 0;
    bool solved = false;
    if (gCircuit.noAnalogNodes) {
      // Only the operating point settles the logic; a time point applies its
      // events and keeps the gates' delays.
      if (gRunValues.digitalSettlingRequest && E.OpPhaseActive && gDigitalCoupling.settle)
        if (int e = gDigitalCoupling.settle()) return e;
      if (PollStop()) return 15056;
    } else if (!(gRunValues.digitalTimePointState == kDigitalEventsDue && !E.OpPhaseActive)) {
      if (int e = Iterate(iterationLimit, gmin, &result)) return e;
      solved = true;
    }
    // A point that carries digital events: the events come first; a bridge
    // or converter they change asks for the point to be solved again, and
    // the analog circuit is solved at this time in any case (the point is
    // stored and integrated from like any other).
    if (gRunValues.digitalTimePointState == kDigitalEventsDue && gDigitalCoupling.timePoint) {
      bool analogChanged = false;
      if (int e = gDigitalCoupling.timePoint(gRunValues.digitalTick, &analogChanged)) return e;
      if (analogChanged) {
        const double since = E.SimTime - gRunValues.lastAcceptedTime;
        if (since < E.TimeStep) E.TimeStep = since;
        ComputeIntegrationCoefficients();
      }
      if (analogChanged || (!solved && !gCircuit.noAnalogNodes)) {
        gRunValues.digitalTimePointState = kDigitalEventsProcessed;
        continue;
      }
    }
    if (result) return result;
    if (int e = CheckMathFaults()) return e;
    return solved && SolutionOverflowed() ? kMsgMathFault : 0;
  }
}

int SolveBySourceStepping(void* owner, int limit) {
  EngineState& E = gEngine;
  const double gmin = gSimOptions.GMIN;
  const int itl1 = gSimOptions.ITL1;
  E.IterationMode = IterMode::InitJunction;
  E.SourceSteppingActive = 1;
  E.SourceScale = 0.0625;
  double m = 0.0625;
  int result = 0;
  bool giveUp = false;

  if (E.IterationLimitHit) {
    int count = 0;
    for (;;) {
      E.SourceScale *= 0.5;
      if (E.SourceScale <= 0.001953125 || E.SourceScale > 1.0) {
        giveUp = true;
        break;
      }
      E.IterationMode = IterMode::InitJunction;
      ShowStatus("   Lowering sources to %g%%.", E.SourceScale * 100.0);
      result = SolveOperatingPoint(owner, limit, gmin);
      if (result != 14190) break;
      E.TotalIterations += E.OpIterations;
      if (++count > itl1 || !E.IterationLimitHit) break;
    }
  }

  if (!giveUp) {
    // The raising step adapts: a failed level takes the square root of the
    // multiplier, a level that converged in a quarter of its iterations
    // lets it grow back toward doubling. A multiplier below 1 % gives up: the
    // sources meet a wall they cannot be raised past (a loop of gain stages
    // turning on), and the next strategy of the chain is tried. Each level
    // has the iterations of a sweep point.
    const int stepLimit = std::max(2, std::min(limit, gSimOptions.ITL2));
    double k = 2.0;
    int attempts = 0;
    bool backOff = E.IterationLimitHit != 0;
    bool full = false;
    while (!giveUp && !full) {
      if (backOff) {
        k = std::sqrt(k);
        E.Solution = E.PrevSolution;
        E.LastGoodSolution = E.PrevSolution;
        E.SourceScale = m;
        if (k <= 1.01) {
          giveUp = true;
          break;
        }
        E.IterationLimitHit = 0;
        attempts = 0;
        backOff = false;
      }
      m = E.SourceScale;
      E.PrevSolution = E.Solution;
      E.SourceScale *= k;
      if (E.SourceScale >= 1.0) E.SourceScale = 1.0;
      E.IterationMode = IterMode::InitFix;
      ShowStatus("Raising sources to %g%%.", E.SourceScale * 100.0);
      result = SolveOperatingPoint(owner, stepLimit, gmin);
      if (result == 15002) {
        E.IterationMode = IterMode::InitJunction;
        E.SourceScale = 1.0;
        return result;
      }
      E.TotalIterations += E.OpIterations;
      ++attempts;
      // A level whose Newton step overflowed failed as one out of iterations.
      if (attempts > itl1 || E.IterationLimitHit || result == kMsgMathFault) {
        backOff = true;
      } else if (std::fabs(E.SourceScale - 1.0) < 0.001) {
        full = true;
      } else if (4 * E.OpIterations <= stepLimit) {
        k = std::min(2.0, 1.0 + 1.5 * (k - 1.0));
      }
    }
    if (full) {
      E.SourceScale = 1.0;
      for (int i = 0; i < itl1; ++i) {
        // Each solve starts as a raising step does: a solve that failed
        // before its first solution (a singular matrix) leaves the mode at
        // 1, where a DC sweep point converges at its first load, before
        // anything is solved.
        E.IterationMode = IterMode::InitFix;
        result = SolveOperatingPoint(owner, limit, gmin);
        if (!E.IterationLimitHit) break;
      }
    }
  }
  if (giveUp) {
    result = 14190;
    E.IterationLimitHit = 1;
  }
  E.IterationMode = IterMode::InitJunction;
  E.SourceScale = 1.0;
  return result;
}

bool OperatingPointFailed(int code) {
  return code == kMsgNoConvergence || code == kMsgSingular || code == kMsgMathFault;
}

int CheckConvergedTiny(double& stored, double x) {
  int failed = 0;
  if (std::fabs(x - stored) > gSimOptions.RELTOL * MaxAbs(x, stored) + 1e-20) {
    ++gEngine.NonConvergedCount;
    failed = 1;
  }
  stored = x;
  return failed;
}

void RecordConvergenceFailure(const DeviceRecord* device, FailureKind kind, double value) {
  EngineState& E = gEngine;
  if (E.FailureCount >= 20) return;
  E.FailureList[E.FailureCount++] = {device, 0, kind, value};
  E.FailureTime = E.SimTime;
}

void RecordNodeFailure(int node, double value) {
  EngineState& E = gEngine;
  if (E.FailureCount >= 20) return;
  E.FailureList[E.FailureCount++] = {nullptr, node, FailureKind::Node, value};
  E.FailureTime = E.SimTime;
}

namespace {
// Which numbers a report line prints after the name.
enum class LineValues {
  None,              // the name alone
  Recorded,          // the value recorded with the failure
  RecordedPresent,   // the recorded value, then the device's present one
  Present,           // the device's present value(s) only
};
struct FailureLine {
  FailureKind kind;
  LineValues values;
  const char* text;
};
using FK = FailureKind;
using LV = LineValues;
// The report line of every failure kind, in kind order.
constexpr FailureLine kFailureLines[kFailureKindCount] = {
    {FK::MosfetJunction, LV::Present,
     "Mosfet %s failed pn check...vbs=%g vbd=%g vcrit_s=%g vcrit_d=%g \n"},
    {FK::MosfetDrainCurrent, LV::RecordedPresent, "Mosfet %s failed idhat=%3.6e id=%3.6e\n"},
    {FK::MosfetBulkCurrent, LV::RecordedPresent, "Mosfet %s failed ibhat=%3.6e ibs+ibd=%3.6e \n"},
    {FK::MosfetTotalDrainCurrent, LV::RecordedPresent,
     "Mosfet %s failed drain current test cdhat=%3.6e Idtot=%3.6e\n"},
    {FK::MosfetVdsReversal, LV::Present, "Mosfet %s failed vds reversal check...vds=%g\n"},
    {FK::DiodeJunction, LV::None, "Diode %s failed pn junction test.\n"},
    {FK::DiodeCurrent, LV::RecordedPresent, "Diode %s failed cdhat=%3.6e id=%3.6e\n"},
    {FK::JfetJunction, LV::None, "JFET %s failed pn junction test.\n"},
    {FK::JfetGateCurrent, LV::RecordedPresent, "JFET %s failed gate current test ighat=%3.6e ig=%3.6e\n"},
    {FK::JfetDrainCurrent, LV::RecordedPresent,
     "JFET %s failed drain current test idhat=%3.6e id=%3.6e\n"},
    {FK::GaasfetJunction, LV::None, "GaAsFET %s failed pn junction test.\n"},
    {FK::GaasfetGateCurrent, LV::RecordedPresent,
     "GaAsFET %s failed gate current test ighat=%3.6e ig=%3.6e\n"},
    {FK::GaasfetDrainCurrent, LV::RecordedPresent,
     "GaAsFET %s failed drain current test idhat=%3.6e id=%3.6e\n"},
    {FK::BjtJunction, LV::None, "BJT %s failed pn junction test.\n"},
    {FK::BjtCollectorCurrent, LV::RecordedPresent,
     "BJT %s failed collector current test cchat=%3.6e ic=%3.6e\n"},
    {FK::BjtBaseCurrent, LV::RecordedPresent, "BJT %s failed base current test ibhat=%3.6e ib=%3.6e\n"},
    {FK::BjtSubstrateCurrent, LV::RecordedPresent,
     "BJT %s failed CS junction current test cshat=%3.6e ibs=%3.6e\n"},
    {FK::Switch, LV::None, "SWITCH %s\n"},
    {FK::Inductor, LV::None, "Inductor %s\n"},
    {FK::InductorMutual, LV::Recorded, "Inductor %s M=%3.6e\n"},
    {FK::InductorVoltage, LV::Recorded, "Inductor %s V=%3.6e\n"},
    {FK::InductorValue, LV::Recorded, "Inductor %s Value=%3.6e\n"},
    {FK::PolyIterative, LV::Recorded, "Poly source %s failed iterative check, value=%3.6e\n"},
    {FK::PolyInput, LV::None, "Poly source %s failed input check.\n"},
    {FK::Node, LV::Recorded, "Failed On node %s %3.6e\n"},
    {FK::ResistorValue, LV::Recorded, "Resistor %s Value=%3.6e\n"},
    {FK::CapacitorValue, LV::Recorded, "Capacitor %s Value=%3.6e\n"},
    {FK::LaplaceSource, LV::None, "Laplace Source %s\n"},
    {FK::Table, LV::None, "Table %s\n"},
    {FK::Table3, LV::None, "Table3 %s\n"},
    {FK::FunctionSource, LV::None, "Function Source %s\n"},
    {FK::SampleHold, LV::None, "Sample And Hold %s\n"},
};

constexpr bool LinesInKindOrder() {
  for (int i = 0; i < kFailureKindCount; ++i)
    if (static_cast<int>(kFailureLines[i].kind) != i + 1) return false;
  return true;
}
static_assert(LinesInKindOrder(), "one report line per failure kind, in kind order");

const FailureLine* LineOf(FailureKind kind) {
  const int k = static_cast<int>(kind);
  return k >= 1 && k <= kFailureKindCount ? &kFailureLines[k - 1] : nullptr;
}
}  // namespace

const char* FailureReportLine(FailureKind kind) {
  const FailureLine* line = LineOf(kind);
  return line ? line->text : nullptr;
}

void ReportConvergenceFailures() {
  EngineState& E = gEngine;
  // The report goes to the batch log while it is open, else to the numeric
  // output file, where a line with the time comes first.
  const bool toLog = platform::IsBatchLogOpen();
  if (E.FailureCount == 0 || (!toLog && !gRunValues.numericOutput)) return;
  std::string out;
  char line[512];
  if (!toLog) {
    FormatC(line, sizeof line, "At Time= %g the following devices failed to converge.\n",
                  E.FailureTime);
    out += line;
  }
  for (int i = 0; i < E.FailureCount; ++i) {
    const auto& f = E.FailureList[i];
    const FailureLine* l = LineOf(f.kind);
    if (!l) continue;
    std::string name;
    double v[4] = {f.value, 0.0, 0.0, 0.0};
    if (f.kind == FailureKind::Node) {
      // The node's name and its value when the report is written.
      name = f.node < static_cast<int>(gCircuit.nodeNames.size()) ? gCircuit.nodeNames[f.node]
                                                                   : std::to_string(f.node);
      v[0] = f.node < static_cast<int>(E.LastGoodSolution.size()) ? E.LastGoodSolution[f.node]
                                                                   : 0.0;
    } else {
      if (f.device) name = f.device->partName;
      const DeviceFamily* family = FamilyRecording(f.kind);
      const bool wantsPresent = l->values == LV::Present || l->values == LV::RecordedPresent;
      if (wantsPresent && f.device && family && family->presentValues) {
        double present[4] = {};
        family->presentValues(f.device, f.kind, present);
        if (l->values == LV::Present) std::copy(present, present + 4, v);
        else v[1] = present[0];
      } else if (l->values == LV::Present) {
        v[0] = 0.0;
      }
    }
    FormatC(line, sizeof line, l->text, name.c_str(), v[0], v[1], v[2], v[3]);
    out += line;
  }
  if (toLog) platform::WriteBatchLogText(out.c_str());
  else gRunValues.numericOutput(out);
}

}  // namespace kv
