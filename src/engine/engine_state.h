// The engine's run state: every module-level value of the simulation engine
// lives in one object so that a test can reset all of it at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_modes.h"

namespace kv {

class SparseMatrix;
struct SparseElement;

// A matrix cell reserved by the set-up pass: the address of the real part of
// one matrix element. Loads add into it through the cursor.
using MatrixCell = double*;

// One entry of the .IC / .NODESET table.
struct InitialCondition {
  char icKind = 'V';  // 'V' node voltage, 'I' current, 'D' digital state
  double icValue = 0.0;
  uint16_t icState = 0;
  int icNodeA = 0;
  int icNodeB = 0;
};

// One entry of the convergence-failure list.
struct ConvergenceFailure {
  const struct DeviceRecord* device = nullptr;
  int node = 0;  // node failures only
  FailureKind kind = FailureKind::Node;
  double value = 0.0;
};

// A matrix of one analysis pass with its reserved cells. `familyEnd[i]` is
// the cell index after the cells of load slot i, recorded by the set-up pass.
struct MatrixSlot {
  SparseMatrix* matrix = nullptr;
  std::vector<MatrixCell> cells;
  std::vector<int> familyEnd;
  // The element behind each cell (null for a discarded stamp), and the
  // matrix layout the cells were resolved for.
  std::vector<SparseElement*> elements;
  int layout = 0;
};

// The analysis circuit as the circuit build leaves it for the engine.
struct AnalysisCircuit {
  bool exists = false;
  int nodeCount = 0;       // analog nodes; equations above are branch currents
  int inductorCount = 0;   // inductor k has branch nodeCount + k
  bool noAnalogNodes = false;
  std::vector<std::string> nodeNames;  // by equation number, [0] ground
  std::vector<double> nodeValues;      // final values left by EndAnalysisRun
  bool operatingPointValuesPresent = false;
};
extern AnalysisCircuit gCircuit;

struct EngineState {
  // Matrix and its cells (set-up and load passes).
  int MatrixSize = 0;
  SparseMatrix* CircuitMatrix = nullptr;
  std::vector<MatrixCell> ElementRefList;
  std::vector<int> FamilyCellEnd;
  // Beside ElementRefList: the element of each cell (null for a discarded
  // stamp), so the cells can be resolved again when the matrix lays its
  // values out anew (SparseMatrix::LoadCell), and the layout they are for.
  std::vector<SparseElement*> CellElements;
  int CellLayout = 0;
  size_t ElementCursor = 0;
  // The cells of stamps into ground's row or column, whose values nobody
  // reads (pairs, as a cell's imaginary part follows its real part).
  double DiscardedCells[32] = {};
  MatrixSlot OpSlot;   // operating point and DC passes
  MatrixSlot RunSlot;  // transient time points
  int MatrixSetUp = 0;

  std::vector<double> Solution;
  std::vector<double> RightHandSide;
  std::vector<double> LastGoodSolution;
  std::vector<double> PrevSolution;
  std::vector<double> PrevSolution2;

  double PowerGeneratedTotal = 0.0;
  double PowerDissipatedTotal = 0.0;
  double PowerStoredTotal = 0.0;
  double CoreStepRatio = 1e30;
  double AtoDStepFactor = 1e30;
  double SourceScale = 1.0;
  int CoreFailed = 0;

  std::vector<InitialCondition> InitialConditionTable;
  int HasInitialConditions = 0;
  int HasNodesets = 0;
  // The cells of the rows that held node voltages own (a voltage to ground
  // on a node without a branch current): while the voltages hold, these
  // cells are cleared, so each such row says only that its node has its
  // value (SetupInitialConditionMatrix, LoadInitialConditions); with the
  // right-hand side of those rows.
  std::vector<size_t> HeldRowCells;
  std::vector<int> HeldRows;

  IterMode IterationMode = IterMode::InitJunction;
  kv::RunPhase RunPhase = RunPhase::None;
  kv::AnalysisKind AnalysisKind = AnalysisKind::OperatingPointOrAc;
  int UseInitialConditions = 0;
  int OpPhaseActive = 0;

  // Load-pass flags, recomputed at the start of every load pass.
  int LoadUsesSolution = 1;
  int LoadTranOrAcPhase = 0;
  int LoadTranUic = 0;
  int LoadNeedsCharges = 0;
  int LoadUicFirstPoint = 0;
  int LoadFirstPoint = 0;
  int LoadChargeModels = 0;

  // Newton iteration.
  int OpIterations = 0;
  int TotalIterations = 0;
  int NonConvergedCount = 0;
  int IterationLimitHit = 0;
  int BypassEnabled = 0;
  int SourceSteppingActive = 0;
  int GminStepping = 0;
  int KeyPollCalls = 0;  // the key poll looks at the queue on every sixth call
  ConvergenceFailure FailureList[20];
  int FailureCount = 0;
  double FailureTime = 0.0;

  // Integration and time-step control.
  std::vector<double> StateCharges;
  std::vector<double> StateCurrents;
  int StateCount = 0;
  // Index of the first state of each load slot's family (LayOutStates).
  std::vector<int> FirstStateBySlot;
  int IntegrationMethod = 1;  // 0 Gear, 1 trapezoidal
  int IntegrationOrder = 1;
  double TimeStep = 0.0;
  double PastSteps[7] = {};
  double SimTime = 0.0;
  double StepRatio = 1.0;
  double StepRatioPlusOne = 2.0;
  double IntegCoeff[7] = {};
  double Ag0 = 0.0;
  double Ag1 = 0.0;

  // Working tolerances of the pass.
  double RelTolScaled = 0.05;
  double RelTolMilli = 1e-6;
  double WorkAbsTol = 1e-12;
  double WorkRelTol = 1e-3;
  double WorkVnTol = 1e-6;

  // Temperature.
  double AnalysisTemperatureK = 300.15;
  double ThermalVoltage = 0.025864186384551;  // kT/q at the analysis temperature (VT)
  double MaxConductance = 1e6;
};

extern EngineState gEngine;

// Forgets every run value (does not free the lists; see EndAnalysisRun).
void ResetEngineState();

// Allocates the run vectors for `equations` equations and lays the state
// vector out from the device families: what the circuit build does once it
// has numbered the circuit.
void AllocateRunVectors(int equations);

}  // namespace kv
