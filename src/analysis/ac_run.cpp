#include "analysis/ac_run.h"

#include "analysis/run_control.h"
#include "analysis/run_host.h"
#include "analysis/transient_run.h"
#include "engine/analysis_prep.h"
#include "engine/engine_modes.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/sim_options.h"

namespace kv {

namespace {

constexpr int kMsgNoConvergence = 14190, kMsgSingular = 15051, kMsgTimeStepTooSmall = 13542;

}  // namespace

int ACOperatingPoint(AnalysisRunHost& host, bool computeOperatingPoint) {
  EngineState& E = gEngine;
  TransientRunState& T = GetTransientRun();
  TimeStepLoopState& S = GetTimeStepLoop();
  for (;;) {
    FreeRunMatrices();
    T.tMin = 0.0;
    T.opOnly = false;
    gRunValues.TMIN = 0.0;
    gRunValues.currentAnalysis = 1;
    E.TimeStep = 1000.0;
    E.AnalysisKind = AnalysisKind::OperatingPointOrAc;
    E.RunPhase = computeOperatingPoint ? RunPhase::OperatingPoint : RunPhase::AcOperatingPoint;
    E.UseInitialConditions = !computeOperatingPoint;
    S.opPending = computeOperatingPoint;
    if (int e = InitAnalysisTolerances(true, E.OpSlot)) return e;
    E.MatrixSetUp = 1;
    UseMatrixSlot(E.OpSlot);
    const int rc = TransientTimeStepLoop(host);
    StoreMatrixSlot(E.OpSlot);
    const bool retry = (rc == kMsgNoConvergence || rc == kMsgSingular || rc == kMsgTimeStepTooSmall) &&
                       GetRunPreferences().convergenceAssist && T.retryCount <= 2 && T.retryCount > 0;
    if (!retry) return rc;
  }
}

}  // namespace kv
