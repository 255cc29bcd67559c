/*
 * Defines the engine's global run state and circuit, and sizes the solution and state vectors once
 * the device lists are filled.
 */
#include "engine/engine_state.h"

#include <algorithm>

#include "engine/device_family.h"

namespace kv {

EngineState gEngine;
AnalysisCircuit gCircuit;

void ResetEngineState() { gEngine = EngineState{}; }

void AllocateRunVectors(int equations) {
  const int states = LayOutStates();
  // Equation numbers start at 1; the extra element 0 is ground's.
  const size_t n = static_cast<size_t>(equations) + 1;
  for (auto* v : {&gEngine.Solution, &gEngine.RightHandSide, &gEngine.LastGoodSolution,
                  &gEngine.PrevSolution, &gEngine.PrevSolution2})
    v->assign(n, 0.0);
  gEngine.StateCount = states;
  gEngine.StateCharges.assign(4 * static_cast<size_t>(states), 0.0);
  gEngine.StateCurrents.assign(4 * static_cast<size_t>(states), 0.0);
}

}  // namespace kv
