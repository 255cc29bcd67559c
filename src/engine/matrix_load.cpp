#include "engine/matrix_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/c_locale.h"
#include "engine/ac_solution.h"
#include "engine/device_lists.h"
#include "engine/engine_messages.h"
#include "engine/sim_options.h"
#include "engine/sparse_matrix.h"
#include "platform/fp_status.h"

namespace kv {

// ---- the few places that talk to the sparse matrix ----

// A stamp into ground's row or column is discarded. Such stamps take the
// discard cells in turn: had they all shared one cell, the stamps of every
// grounded device would form one chain of dependent additions.
int ReserveMatrixElement(int row, int col) {
  EngineState& E = gEngine;
  SparseElement* element = nullptr;
  MatrixCell cell;
  if (row <= 0 || col <= 0) {
    constexpr size_t kPairs = std::size(E.DiscardedCells) / 2;
    cell = &E.DiscardedCells[2 * (E.ElementRefList.size() % kPairs)];
  } else {
    element = E.CircuitMatrix->GetElement(row, col);
    if (!element) return 15002;
    cell = E.CircuitMatrix->LoadCell(element);
  }
  E.ElementRefList.push_back(cell);
  E.CellElements.push_back(element);
  E.ElementCursor = E.ElementRefList.size();
  return 0;
}

// After the matrix laid its values out anew, every cell is resolved again.
static void ResolveCells() {
  EngineState& E = gEngine;
  SparseMatrix* matrix = E.CircuitMatrix;
  const size_t n = std::min(E.ElementRefList.size(), E.CellElements.size());
  for (size_t i = 0; i < n; ++i)
    if (SparseElement* element = E.CellElements[i]) E.ElementRefList[i] = matrix->LoadCell(element);
  E.CellLayout = matrix->LayoutVersion();
}

// A pivot order kept from an earlier factorisation can meet a pivot that has
// become zero although the matrix is regular: a conductance switched off, a
// controlled source whose gain passed through zero. The same iteration is then
// factored again in a new order without loading the devices a second time
// (which would advance their limiting and convergence records as if Newton
// had taken a step). A factorisation in a kept order works on its own copy of
// the values, so the loaded values are still in place for the new order, GMIN
// already on the diagonal.
int SolveCircuitMatrix(double* solution, double gmin) {
  EngineState& E = gEngine;
  SparseMatrix* matrix = E.CircuitMatrix;
  if (!matrix) return 0;
  const bool gminStepping = E.GminStepping != 0;
  const bool keptOrder = !matrix->OrderingNeeded();
  int error = matrix->OrderAndFactor(gmin, gminStepping);
  if (error == SparseMatrix::kSingular && keptOrder && matrix->FailedInKeptOrder()) {
    matrix->SetOrderingNeeded();
    error = matrix->OrderAndFactor(gmin, false);
  }
  if (error == 0) matrix->Solve(E.RightHandSide.data(), solution);
  solution[0] = 0.0;
  return error;
}

void FreeMatrix(MatrixSlot& slot) {
  if (SparseMatrix* matrix = slot.matrix) {
    // The operating point's and the time points' slots may share a matrix
    // (InitAnalysisTolerances). The slot that stays keeps it, but chooses a
    // pivot order of its own at its next factorisation, as it would have in
    // a matrix of its own: the order given up may be what failed.
    const EngineState& E = gEngine;
    const bool shared = (&slot != &E.OpSlot && E.OpSlot.matrix == matrix) ||
                        (&slot != &E.RunSlot && E.RunSlot.matrix == matrix);
    if (shared) {
      matrix->SetOrderingNeeded();
    } else {
      matrix->Destroy();
    }
    slot.matrix = nullptr;
  }
  slot.cells.clear();
  slot.familyEnd.clear();
  slot.elements.clear();
  slot.layout = 0;
}

// ---- reservation helpers ----

int ReserveConductanceElements(int a, int b) {
  int e;
  if ((e = ReserveMatrixElement(a, b))) return e;
  if ((e = ReserveMatrixElement(b, a))) return e;
  if ((e = ReserveMatrixElement(a, a))) return e;
  return ReserveMatrixElement(b, b);
}

int ReserveBranchElements(int br, int a, int b) {
  int e;
  if ((e = ReserveMatrixElement(br, a))) return e;
  if ((e = ReserveMatrixElement(br, b))) return e;
  if ((e = ReserveMatrixElement(a, br))) return e;
  return ReserveMatrixElement(b, br);
}

int ReserveTransconductanceElements(int inPos, int inNeg, int outPos, int outNeg) {
  int e;
  if ((e = ReserveMatrixElement(outPos, inPos))) return e;
  if ((e = ReserveMatrixElement(outPos, inNeg))) return e;
  if ((e = ReserveMatrixElement(outNeg, inPos))) return e;
  return ReserveMatrixElement(outNeg, inNeg);
}

int ReserveDependentSourceElements(int form, int br, int cp, int cn, int op, int on) {
  struct RC { int r, c; };
  RC cells[9];
  int n = 0;
  switch (form) {
    case 0:
      cells[n++] = {op, cp}; cells[n++] = {op, cn}; cells[n++] = {on, cp}; cells[n++] = {on, cn};
      break;
    case 1:
      cells[n++] = {br, cp}; cells[n++] = {br, cn}; cells[n++] = {cp, br}; cells[n++] = {cn, br};
      cells[n++] = {op, br}; cells[n++] = {on, br};
      break;
    case 2:
      cells[n++] = {br, cp}; cells[n++] = {br, cn}; cells[n++] = {br, op}; cells[n++] = {br, on};
      cells[n++] = {op, br}; cells[n++] = {on, br};
      break;
    case 3:
      cells[n++] = {br, cp}; cells[n++] = {br, cn}; cells[n++] = {cp, br}; cells[n++] = {cn, br};
      cells[n++] = {br + 1, op}; cells[n++] = {br + 1, on}; cells[n++] = {op, br + 1};
      cells[n++] = {on, br + 1}; cells[n++] = {br + 1, br};
      break;
    default:
      return 0;
  }
  for (int i = 0; i < n; ++i)
    if (int e = ReserveMatrixElement(cells[i].r, cells[i].c)) return e;
  return 0;
}

void StampBranchIncidence(int index, double x) {
  MatrixCell* c = gEngine.ElementRefList.data() + gEngine.ElementCursor;
  *c[0] += 1.0;
  *c[1] -= 1.0;
  *c[2] += 1.0;
  *c[3] -= 1.0;
  gEngine.ElementCursor += 4;
  gEngine.RightHandSide[index] += x;
}

void StampDependentSource(int form, double g) {
  static const double kOnes[] = {1, -1, 1, -1, 1, -1, 1, -1};
  switch (form) {
    case 0:
      StampNextCell(g); StampNextCell(-g); StampNextCell(-g); StampNextCell(g);
      break;
    case 1:
      for (int i = 0; i < 4; ++i) StampNextCell(kOnes[i]);
      StampNextCell(g); StampNextCell(-g);
      break;
    case 2:
      StampNextCell(-g); StampNextCell(g);
      for (int i = 0; i < 4; ++i) StampNextCell(kOnes[i]);
      break;
    case 3:
      for (int i = 0; i < 8; ++i) StampNextCell(kOnes[i]);
      StampNextCell(-g);
      break;
    default:
      break;
  }
}

// ---- passes ----

void BeginMatrixLoad(bool setUp) {
  if (!gEngine.CircuitMatrix) return;
  gEngine.ElementCursor = 0;
  std::fill(gEngine.RightHandSide.begin(), gEngine.RightHandSide.end(), 0.0);
  std::fill(std::begin(gEngine.DiscardedCells), std::end(gEngine.DiscardedCells), 0.0);
  if (setUp) return;
  if (gEngine.CircuitMatrix->LayoutVersion() != gEngine.CellLayout) ResolveCells();
  gEngine.CircuitMatrix->Clear();
}

// A voltage held on a node (an initial condition, or a nodeset while it
// holds) replaces the node's equation: its row keeps only the holding
// conductance, so the node has exactly its value whatever the devices on it
// do. A conductance beside the devices' entries would not do: around a loop
// of gain stages (a ring oscillator) the first linearisation can have a loop
// gain far above any conductance, and the held node would float with the
// loop. A node whose row carries a branch current (a voltage source or an
// inductor on it) keeps its row and the conductance alone: that current
// appears nowhere else. So does a voltage held between two nodes.
static void FindHeldRowCells() {
  EngineState& E = gEngine;
  E.HeldRowCells.clear();
  E.HeldRows.clear();
  SparseMatrix* matrix = E.CircuitMatrix;
  const int nodeCount = gCircuit.nodeCount;
  std::vector<char> branchColumn;
  for (const auto& ic : E.InitialConditionTable) {
    if (ic.icKind != 'V' || ic.icNodeA <= 0 || ic.icNodeA > nodeCount || ic.icNodeB != 0) continue;
    if (branchColumn.empty()) {
      branchColumn.assign(size_t(matrix->ExternalCapacity()) + 1, 0);
      for (int j = nodeCount + 1; j <= E.MatrixSize; ++j) {
        const int col = matrix->ExternalToInternalCol(j);
        if (col >= 0 && size_t(col) < branchColumn.size()) branchColumn[size_t(col)] = 1;
      }
    }
    const int row = matrix->ExternalToInternalRow(ic.icNodeA);
    std::vector<size_t> cells;
    bool carriesBranch = false;
    for (size_t i = 0; i < E.CellElements.size(); ++i) {
      const SparseElement* element = E.CellElements[i];
      if (!element || element->row != row) continue;
      if (size_t(element->col) < branchColumn.size() && branchColumn[size_t(element->col)])
        carriesBranch = true;
      cells.push_back(i);
    }
    if (carriesBranch) continue;
    E.HeldRowCells.insert(E.HeldRowCells.end(), cells.begin(), cells.end());
    E.HeldRows.push_back(ic.icNodeA);
  }
}

int SetupInitialConditionMatrix() {
  FindHeldRowCells();
  for (const auto& ic : gEngine.InitialConditionTable)
    if (ic.icKind == 'V')
      if (int e = ReserveConductanceElements(ic.icNodeA, ic.icNodeB)) return e;
  return 0;
}

int SetupCircuitMatrix() {
  if (gEngine.MatrixSize == 0) return 0;
  BeginMatrixLoad(true);
  gEngine.ElementRefList.clear();
  gEngine.CellElements.clear();
  gEngine.CellLayout = gEngine.CircuitMatrix->LayoutVersion();
  gEngine.FamilyCellEnd.assign(kLoadSlotCount, 0);
  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* family = FamilyAt(static_cast<LoadSlot>(slot));
    if (family && family->setup)
      if (int e = family->setup()) return e;
    gEngine.FamilyCellEnd[slot] = static_cast<int>(gEngine.ElementRefList.size());
  }
  return SetupInitialConditionMatrix();
}

static bool ListEmpty(DeviceListId id) { return DeviceListTable[id].empty(); }

// A family whose load wrote another number of cells than its set-up reserved
// has written into cells of other families: the matrix is wrong, so the run
// ends with a report naming the family.
static int ReportCellMismatch(const DeviceFamily& family, size_t written, size_t reserved) {
  char text[200];
  FormatC(text, sizeof text, EngineMessageFormat(kMsgCellMismatch), family.name,
          static_cast<int>(written), static_cast<int>(reserved));
  ReportEngineMessage(kMsgCellMismatch, text);
  return kMsgAlreadyReported;
}

int LoadCircuit() {
  if (gEngine.MatrixSize == 0) return 0;
  EngineState& E = gEngine;
  E.PowerGeneratedTotal = E.PowerDissipatedTotal = E.PowerStoredTotal = 0.0;
  const IterMode mode = E.IterationMode;
  const bool opPhase = E.RunPhase == RunPhase::OperatingPoint;
  const bool tranPhase = E.RunPhase == RunPhase::TimePoints;
  const bool transient = E.AnalysisKind == AnalysisKind::Transient;
  E.LoadUsesSolution = !((opPhase && mode == IterMode::InitJunction) ||
                         (E.UseInitialConditions && mode == IterMode::FirstTranPoint));
  E.LoadTranOrAcPhase = tranPhase || E.RunPhase == RunPhase::AcOperatingPoint;
  E.LoadTranUic = transient && E.UseInitialConditions;
  E.LoadNeedsCharges = tranPhase || transient || mode == IterMode::SmallSignal;
  E.LoadUicFirstPoint = mode == IterMode::FirstTranPoint && E.UseInitialConditions;
  E.LoadFirstPoint = mode == IterMode::FirstTranPoint || mode == IterMode::Predict;
  E.LoadChargeModels = E.LoadTranOrAcPhase || E.LoadTranUic || mode == IterMode::SmallSignal;
  E.CoreStepRatio = 1.0;
  E.AtoDStepFactor = 1.0;

  const bool recording = E.MatrixSetUp == 0;
  if (recording)
    if (int e = SetupCircuitMatrix()) return e;
  BeginMatrixLoad(recording);

  for (int slot = 0; slot < kLoadSlotCount; ++slot) {
    const DeviceFamily* family = FamilyAt(static_cast<LoadSlot>(slot));
    bool run = family && family->load;
    switch (slot) {
      case SlotLossyLines: run = run && !ListEmpty(LossyLineList); break;
      case SlotFunctionSources: run = run && !ListEmpty(FunctionSourceList); break;
      case SlotAdcConversions: run = run && E.OpPhaseActive; break;
      default: break;
    }
    const size_t begin = E.ElementCursor;
    if (run)
      if (int e = family->load()) return e;
    // A family that was skipped still owns its cells; the families after it
    // start at their own.
    const size_t end = static_cast<size_t>(E.FamilyCellEnd[slot]);
    if (run && E.ElementCursor != end) return ReportCellMismatch(*family, E.ElementCursor - begin,
                                                                 end - begin);
    E.ElementCursor = end;
  }
  LoadInitialConditions();
  return CheckMathFaults();
}

bool InitialConditionsHold() {
  return gEngine.RunPhase == RunPhase::OperatingPoint && gRunValues.currentAnalysis != kAnalysisDc;
}

void LoadInitialConditions() {
  EngineState& E = gEngine;
  // Initial conditions set where a transient or an AC run starts; a DC
  // sweep point is the circuit's own operating point, which they would pin.
  const bool active =
      (E.HasInitialConditions && !E.UseInitialConditions && InitialConditionsHold()) ||
      (E.RunPhase == RunPhase::OperatingPoint && E.HasNodesets &&
       (gRunValues.currentAnalysis == kAnalysisDc || E.TotalIterations == 0) &&
       (E.IterationMode == IterMode::InitJunction || E.IterationMode == IterMode::InitFix));
  if (active) {
    for (const size_t i : E.HeldRowCells) *E.ElementRefList[i] = 0.0;
    for (const int node : E.HeldRows) E.RightHandSide[node] = 0.0;
  }
  for (const auto& ic : E.InitialConditionTable) {
    switch (ic.icKind) {
      case 'V': {
        const double g = active ? 1e6 : 1e-20;
        MatrixCell* c = E.ElementRefList.data() + E.ElementCursor;
        *c[0] -= g;
        *c[1] -= g;
        *c[2] += g;
        *c[3] += g;
        E.ElementCursor += 4;
        if (active) {
          E.RightHandSide[ic.icNodeA] += ic.icValue * 1e6;
          E.RightHandSide[ic.icNodeB] -= ic.icValue * 1e6;
        }
        break;
      }
      case 'I':
        if (active) {
          E.RightHandSide[ic.icNodeA] -= ic.icValue;
          E.RightHandSide[ic.icNodeB] += ic.icValue;
        }
        break;
      default:
        break;  // digital states belong to the digital simulator
    }
  }
}

void FreeRunMatrices() {
  FreeMatrix(gEngine.OpSlot);
  FreeMatrix(gEngine.RunSlot);
  FreeAcMatrix();
  gEngine.CircuitMatrix = nullptr;
  gEngine.ElementRefList.clear();
  gEngine.CellElements.clear();
  gEngine.CellLayout = 0;
}

void UseMatrixSlot(MatrixSlot& slot) {
  EngineState& E = gEngine;
  E.CircuitMatrix = slot.matrix;
  E.ElementRefList.swap(slot.cells);
  E.FamilyCellEnd.swap(slot.familyEnd);
  E.CellElements.swap(slot.elements);
  E.CellLayout = slot.layout;
  slot.cells.clear();
  slot.familyEnd.clear();
  slot.elements.clear();
}

void StoreMatrixSlot(MatrixSlot& slot) {
  EngineState& E = gEngine;
  slot.matrix = E.CircuitMatrix;
  slot.cells.swap(E.ElementRefList);
  slot.familyEnd.swap(E.FamilyCellEnd);
  slot.elements.swap(E.CellElements);
  slot.layout = E.CellLayout;
  E.ElementRefList.clear();
  E.FamilyCellEnd.clear();
  E.CellElements.clear();
}

int CheckMathFaults() {
  // Device models underflow on purpose (exp of large negative arguments);
  // only an invalid operation, a division by zero or an overflow is a fault.
  // The flags are cleared only after a fault: underflow and inexact stay
  // set in between, which no check reads, and a clear of the floating-point
  // environment after every load pass cost more than many device loads.
  if (!(platform::ReadFpStatus() & platform::kFpFaultMask)) return 0;
  platform::ClearFpStatus();
  return kMsgMathFault;
}

void ClearMathFaults() { platform::ClearFpStatus(); }

}  // namespace kv
