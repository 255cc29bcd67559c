// Apply of the optimiser: the values found written into the circuit as one
// undo step named "Optimize".
#pragma once

namespace kv {

class CG2DDraw;
struct OptimizerSetup;

// Every row's current value (in the optimiser's number format) goes into
// the circuit: a part's VALUE attribute, a new ".define" (the old one
// commented out), or a copy of the model named with "_OPT" and a number
// that the parts are moved to. The run is prepared again afterwards; false
// when that fails.
bool ApplyOptimizedValues(CG2DDraw& view, OptimizerSetup& setup);

}  // namespace kv
