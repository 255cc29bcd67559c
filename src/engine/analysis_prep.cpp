#include "engine/analysis_prep.h"

#include <algorithm>
#include <cmath>

#include "engine/device_lists.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/newton.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"

namespace kv {

void (*gFreeModelListsHook)() = nullptr;

int InitAnalysisTolerances(bool clear, MatrixSlot& slot) {
  EngineState& E = gEngine;
  // Flags left by work before the run are no faults of this run.
  ClearMathFaults();
  const double reltol = gSimOptions.RELTOL;
  E.RelTolScaled = 0.4 * std::pow(2.0, std::log10(reltol));
  E.RelTolMilli = reltol * 0.001;
  E.WorkAbsTol = gSimOptions.ABSTOL;
  E.WorkRelTol = reltol;
  E.WorkVnTol = gSimOptions.VNTOL;
  gRunValues.keepOperatingPoint = 0;
  E.CoreStepRatio = E.AtoDStepFactor = 1e30;
  E.StepRatio = 1.0;
  E.StepRatioPlusOne = 2.0;
  E.SimTime = 0.0;
  E.IterationMode = IterMode::FirstTranPoint;
  if (!(E.PastSteps[1] > 0)) E.PastSteps[1] = 1.0;
  if (!(gRunValues.TMAX > 0)) gRunValues.TMAX = 1.0;
  if (E.TimeStep == 0.0) E.TimeStep = 1.0;
  E.MatrixSize = NumberSimulatorNodes();
  UseMatrixSlot(slot);
  if (gCircuit.nodeCount == 0) {
    E.OpPhaseActive = 0;
    StoreMatrixSlot(slot);
    return 0;
  }
  if (!E.CircuitMatrix) {
    // The operating point and the time points of a run record the same
    // structure: one matrix serves both passes, so it is ordered and compiled
    // once (a stamp only one of them makes is a zero in the other's loads).
    // Only a matrix that has not been ordered yet is shared.
    const MatrixSlot* partner = &slot == &E.OpSlot ? &E.RunSlot : &slot == &E.RunSlot ? &E.OpSlot : nullptr;
    if (partner && partner->matrix && partner->matrix->OrderingCount() == 0) {
      E.CircuitMatrix = partner->matrix;
      // The structure-recording load below starts from zeros, as in a new
      // matrix (the preorder reads its values).
      E.CircuitMatrix->Clear();
    } else {
      int error = SparseMatrix::Create(&E.CircuitMatrix, gSimOptions.PIVREL, gSimOptions.PIVTOL);
      if (error) {
        StoreMatrixSlot(slot);
        return error;
      }
      E.CircuitMatrix->EnableSlotLoading();
    }
  }
  if (clear) {
    for (auto* v : {&E.Solution, &E.PrevSolution, &E.PrevSolution2, &E.LastGoodSolution})
      std::fill(v->begin(), v->end(), 0.0);
    gResetStateVariablesHook();
  }
  E.MatrixSetUp = 0;
  int result = LoadCircuit();
  if (result == 0) {
    int error = E.CircuitMatrix->PreorderMNA();
    if (error) {
      StoreMatrixSlot(slot);
      return error;
    }
  }
  StoreMatrixSlot(slot);
  return result;
}

void EndAnalysisRun() {
  EngineState& E = gEngine;
  if (gFreeModelListsHook) gFreeModelListsHook();
  ClearModelLists();
  ResetDeviceLists();
  FreeRunMatrices();
  if (gCircuit.exists && !E.Solution.empty()) {
    // The schematic's operating-point display shows the last solution.
    gCircuit.nodeValues.assign(static_cast<size_t>(gCircuit.nodeCount) + 1, 0.0);
    for (int i = 1; i <= gCircuit.nodeCount && i < static_cast<int>(E.Solution.size()); ++i)
      gCircuit.nodeValues[i] = E.Solution[i];
    gCircuit.operatingPointValuesPresent = true;
  }
  for (auto* v : {&E.Solution, &E.RightHandSide, &E.LastGoodSolution, &E.PrevSolution,
                  &E.PrevSolution2, &E.StateCharges, &E.StateCurrents}) {
    v->clear();
    v->shrink_to_fit();
  }
  E.InitialConditionTable.clear();
  E.HasInitialConditions = E.HasNodesets = 0;
  E.MatrixSize = 0;
  E.StateCount = 0;
}

void NextSweepValue() {
  RunValues& R = gRunValues;
  if (R.temperatureIsList) {
    if (R.temperatureListIndex + 1 < R.temperatureListCount)
      R.runTemperature = R.temperatureList[++R.temperatureListIndex];
  } else {
    R.runTemperature = std::min(R.runTemperature + R.temperatureStep, R.temperatureEnd);
  }
  R.monteCarloCase = 0;
}

}  // namespace kv
