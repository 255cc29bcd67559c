// Where the run variables of the expression language live during a run:
// every context that compiles an expression of the run (the curves, the
// device expressions) reads the same doubles.
#pragma once

#include "expr/predefined_names.h"

namespace kv {

// The double a run variable (ANALYSIS, T, F, DCINPUT1, TMIN ... TEMP, VT,
// GMIN, DT, the power totals) reads while an analysis runs.
double* RunVariableStorage(RunVar v);

}  // namespace kv
