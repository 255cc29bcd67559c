// Preparation of an analysis pass and the release of a run.
#pragma once

#include "engine/engine_state.h"

namespace kv {

int InitAnalysisTolerances(bool clear, MatrixSlot& slot);
void EndAnalysisRun();
void NextSweepValue();

// Hooks of the neighbouring subsystems that EndAnalysisRun and the
// preparation call: the model lists of the analysis circuit are emptied,
// the run's state variables reset.
extern void (*gFreeModelListsHook)();

}  // namespace kv
