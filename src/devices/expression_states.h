// The histories of the device formulas (DEL, SUM, SDT, RMS ... in a
// resistor's, capacitor's or inductor's value, a function source's value, a
// sample-and-hold source's input and trigger): advanced once per accepted
// point, started afresh with each run.
#pragma once

namespace kv {

// Step 1 starts every history afresh (before a run's first point), 0
// follows an accepted point. 0, or the first evaluation error.
int UpdateDeviceExpressionStates(int step);

}  // namespace kv
