// The AC analysis: the operating point it linearises the circuit at, kept
// across runs while nothing that decides it has changed.
#pragma once

namespace kv {

class AnalysisRunHost;

// Computes the operating point of an AC run (sources at their DC values),
// retrying under Convergence Assist. 0 or the code (failures reported).
int ACOperatingPoint(AnalysisRunHost& host, bool computeOperatingPoint = true);

}  // namespace kv
