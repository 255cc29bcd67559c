// The set-up and load passes: every family reserves one matrix cell per
// future stamp in a fixed order, and every load writes through a cursor in
// exactly that order, so a load pass performs no lookups.
#pragma once

#include "engine/device_family.h"
#include "engine/engine_state.h"

namespace kv {

int ReserveMatrixElement(int row, int col);
int ReserveConductanceElements(int a, int b);
int ReserveBranchElements(int br, int a, int b);
inline int ReserveBranchPair(int br, int a, int b) { return ReserveBranchElements(br, a, b); }
int ReserveTransconductanceElements(int inPos, int inNeg, int outPos, int outNeg);
int ReserveDependentSourceElements(int form, int br, int ctrlPos, int ctrlNeg, int outPos,
                                   int outNeg);

// Adds v to the cell under the cursor and advances the cursor.
inline void StampNextCell(double v) { *gEngine.ElementRefList[gEngine.ElementCursor++] += v; }
// Conductance g between a and b, into the four cells at c reserved by
// ReserveConductanceElements.
inline void StampConductanceAt(MatrixCell* c, double g) {
  *c[0] -= g;
  *c[1] -= g;
  *c[2] += g;
  *c[3] += g;
}
// The same under the cursor, which it advances.
inline void StampConductance(double g) {
  StampConductanceAt(gEngine.ElementRefList.data() + gEngine.ElementCursor, g);
  gEngine.ElementCursor += 4;
}
void StampBranchIncidence(int index, double x);
void StampDependentSource(int form, double gain);
// Moves the cursor over `count` cells without writing them.
inline void SkipCells(int count) { gEngine.ElementCursor += static_cast<size_t>(count); }

void BeginMatrixLoad(bool setUp);
int SetupCircuitMatrix();
int LoadCircuit();
int SetupInitialConditionMatrix();
void LoadInitialConditions();
// Whether initial conditions (.IC values, an inductor's initial current)
// hold the circuit now: at the operating point of a transient or an AC
// analysis. A DC sweep's points are the circuit's own solutions.
bool InitialConditionsHold();
int SolveCircuitMatrix(double* solution, double gmin);
void FreeMatrix(MatrixSlot& slot);
void FreeRunMatrices();

// Copies a slot into the present matrix and back.
void UseMatrixSlot(MatrixSlot& slot);
void StoreMatrixSlot(MatrixSlot& slot);

// The floating-point check of a pass: 0, or 15071 after an invalid operation,
// a division by zero or an overflow (underflow and inexact are normal).
int CheckMathFaults();
// Forgets floating-point flags left by earlier work (a run starts clean).
void ClearMathFaults();

}  // namespace kv
