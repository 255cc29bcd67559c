// The AC analysis: the operating point it linearises the circuit at, kept
// across runs while nothing that decides it has changed.
#pragma once

namespace kv {

class AnalysisRunHost;

// Computes the operating point of an AC run (sources at their DC values),
// retrying under Convergence Assist. 0 or the code (failures reported).
int ACOperatingPoint(AnalysisRunHost& host, bool computeOperatingPoint = true);

// Forgets the remembered operating point: the next AC run computes its own
// (on entering AC analysis, and whenever another analysis moved the
// devices' state).
void ResetACRunState();
// The operating-point settings or the state variables were edited: the
// next AC run computes its operating point anew.
void MarkOperatingPointSettingsEdited();

// The AC driver: the operating point (or the remembered one), then every frequency of the sweep
// (Linear, Log, List); a run whose curves plot ONOISE or INOISE solves the
// adjoint system and collects every device's noise. Returns the result of
// the run's finish.
int RunACAnalysis(AnalysisRunHost& host);

// The frequencies of the last two points an AC run stored (0 before them),
// from which the group delay of a curve takes its frequency step.
void ACPreviousFrequencies(double* previous, double* beforeThat);

}  // namespace kv
