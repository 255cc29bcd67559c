#include "digital/digital_run.h"

#include <algorithm>

#include "digital/bridges.h"
#include "digital/digital_netlist.h"
#include "digital/logic_primitives.h"
#include "digital/stimulus.h"
#include "engine/engine_state.h"
#include "engine/newton.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

void ResetRunTables() {
  DigitalNetlist& D = gDigital;
  std::fill(D.outEventTick.begin(), D.outEventTick.end(), 0u);
  std::fill(D.nodeState.begin(), D.nodeState.end(), kStateX);
  std::fill(D.nodePending.begin(), D.nodePending.end(), kStateX);
  std::fill(D.nodePrevious.begin(), D.nodePrevious.end(), kStateX);
  std::fill(D.outDrive.begin(), D.outDrive.end(), kStateX);
  std::fill(D.outPending.begin(), D.outPending.end(), kStateX);
  D.changedNodes.clear();
  D.changedCursor = 0;
  D.eventLog.clear();
  D.nodeLog.clear();
  D.now = 0;
  D.recording = true;
  D.firstTimePoint = true;
  D.opStart.kept = false;
  ComputeDriveStrengths();
  InitDigitalOutputs();
  InitFlipFlopStates();
  ResetPinDelayDevices();
  ResetConstraintDevices();
}

}  // namespace

namespace {

// The tables the operating point's settling writes, each with its copy kept
// as the operating point began.
template <class Visit>
void VisitSettledTables(Visit&& visit) {
  DigitalNetlist& D = gDigital;
  auto& start = D.opStart;
  visit(D.nodeState, start.nodeState);
  visit(D.nodePending, start.nodePending);
  visit(D.nodePrevious, start.nodePrevious);
  visit(D.outDrive, start.outDrive);
  visit(D.outPending, start.outPending);
  visit(D.strengthLow, start.strengthLow);
  visit(D.strengthHigh, start.strengthHigh);
}

// The operating point's settling after a load pass; the logic is evaluated
// in its operating-point form even where the analog side has no operating
// point. It settles from the state the operating point began with, with the
// levels the A/D bridges read in this pass, so the levels it ends with are
// those of the converged analog solution.
int SettleForNewton() {
  const int saved = gEngine.OpPhaseActive;
  const int counted = gEngine.NonConvergedCount;
  gEngine.OpPhaseActive = 1;
  if (gDigital.opStart.kept) VisitSettledTables([](auto& table, const auto& kept) { table = kept; });
  ApplyOperatingPointInputs();
  const int r = SettleDigital();
  // What the logic settled to counts, not the levels it passed on the way:
  // the load pass stamped the bridges and DACs as the last pass left them.
  gEngine.NonConvergedCount = counted + (DigitalOutputsMovedSinceLoad() ? 1 : 0);
  gEngine.OpPhaseActive = saved;
  return r;
}

}  // namespace

void InstallDigitalCoupling() {
  gDigitalCoupling.settle = SettleForNewton;
  gDigitalCoupling.timePoint = DigitalTimePoint;
  InstallDigitalFamilies();
}

void RemoveDigitalCoupling() { gDigitalCoupling = DigitalCoupling{}; }

bool DigitalSimulationPresent() { return gDigital.exists && gDigital.primCount > 0; }

int BeginDigitalTransient(double startTime, double finalTime, bool restoring) {
  if (!gDigital.exists) return 0;
  SetDigitalTimebase(startTime, finalTime);
  ConvertDigitalTimingToTicks();
  gDigital.fromInitialStates = !gEngine.OpPhaseActive;
  // The run's ticks start afresh (also when it goes on from saved states).
  for (FlipFlopRecord& f : gDigital.flipFlops) f.edgeOldQ = f.clockBeforeUnknown = -1;
  if (!restoring) {
    ResetRunTables();
    if (int e = PrepareAtoDBridges(true)) return e;
    if (int e = PrepareDtoABridges(true)) return e;
    ResetAdcCodes(true);
    ResetDacTimes(true, 0.0);
  }
  return EvaluateStimuli();
}

int BeginDigitalOperatingPoint() {
  if (!gDigital.exists) return 0;
  ResetRunTables();
  if (int e = PrepareAtoDBridges(true)) return e;
  if (int e = PrepareDtoABridges(true)) return e;
  ResetAdcCodes(true);
  return EvaluateStimuli();
}

void ApplyInitialDigitalStates() {
  if (gDigital.exists) ApplyInitialDigitalEvents();
}

void KeepDigitalOperatingPointStart() {
  if (!gDigital.exists || !gEngine.OpPhaseActive) return;
  gDigital.opStart.kept = true;
  VisitSettledTables([](const auto& table, auto& kept) { kept = table; });
}

int DigitalTimePoint(uint32_t tick, bool* analogChanged) {
  DigitalNetlist& D = gDigital;
  D.dtoaChanged = D.dacInputChanged = D.atodChanged = D.adcConvertRequested = false;
  const int r = ProcessDigitalTimePoint(tick);
  if (analogChanged) *analogChanged = D.dtoaChanged || D.dacInputChanged || D.atodChanged || D.adcConvertRequested;
  return r;
}

int AcceptDigitalTimePoint(double time) {
  DigitalNetlist& D = gDigital;
  if (!D.exists) return 0;
  D.now = DigitalTimeToTicks(time - D.tickOrigin);
  // What the bridges and converters change now (and what follows at once)
  // is logged like the changes of a digital time point.
  D.changedOnAccept = false;
  const size_t logged = D.nodeLog.size();
  if (int e = CommitAtoDStates()) return e;
  if (int e = UpdateAdcConversions()) return e;
  // A run without an operating point starts from the initial states as they
  // stand: every primitive is evaluated on them once, so that a gate's output
  // or an active preset follows from them as it does after a settled
  // operating point.
  if (D.firstTimePoint && D.fromInitialStates)
    if (int e = EvaluateInitialStates()) return e;
  if (D.nodeLog.size() > logged) D.changedOnAccept = true;
  if (int e = CommitDtoAStates()) return e;
  if (int e = ComputeDacOutputs()) return e;
  SyncPinDelayStates();
  SyncConstraintStates();
  ClearDigitalEventHistory();
  D.firstTimePoint = false;
  return 0;
}

void RejectDigitalTimePoint(double time) {
  if (!gDigital.exists) return;
  ProcessEventRecords();
  RestoreDacStates(time);
}

bool DigitalStatesChangedOnAccept() { return gDigital.exists && gDigital.changedOnAccept; }

double DigitalMaxStep() { return gDigital.dtoaRamping ? gDigital.dtoaMaxStep : 1e30; }

double AtoDStepFraction() { return gDigital.atodStepCut ? gDigital.atodStepFraction : 1e30; }

std::string EndDigitalRun() {
  std::string note = DigitalWarningCountText();
  gDigital.warningCount = 0;  // told once
  return note;
}

}  // namespace kv
