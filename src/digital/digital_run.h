// The digital side of a run, in the order the run drivers call it: the
// run start (time base, timing words, initial states, stimuli), the digital
// time points of the transient loop, the accepted and rejected steps, the
// step limits of the bridges and the warning note at the end.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Hands the engine the digital side's part in Newton iteration and the load
// and accept passes of the bridges (done by the set-up), and takes it back.
void InstallDigitalCoupling();
void RemoveDigitalCoupling();

// True when the analysis circuit has digital primitives.
bool DigitalSimulationPresent();

// Transient run start, after the time-point list holds the analog
// breakpoints: sets the time base and timing words and, unless the run
// restores saved states, the initial states; then runs the stimuli into
// the list. 0 or the code (15055 once reported).
int BeginDigitalTransient(double startTime, double finalTime, bool restoring);
// AC and DC run start: initial states, and the stimuli's values at the
// start time as node states.
int BeginDigitalOperatingPoint();
// After the run's state variables are applied: the events at tick 0 become
// the nodes' initial states.
void ApplyInitialDigitalStates();
// An operating point begins (each point of a DC sweep too): the logic's
// state now is the one every Newton pass of it settles from.
void KeepDigitalOperatingPointStart();

// A time point that carries digital events has converged: its events are
// applied and propagated. *analogChanged tells that a bridge or converter
// changed, so the analog point must be solved again. 0, 14190 or a code.
int DigitalTimePoint(uint32_t tick, bool* analogChanged);
// The step ending at `time` was accepted / rejected.
int AcceptDigitalTimePoint(double time);
void RejectDigitalTimePoint(double time);
// The accepted point just changed digital states (an A/D bridge whose input
// crossed a band edge in the step, an ADC's outputs due at once): the point
// is stored again to show them at its time.
bool DigitalStatesChangedOnAccept();
// The longest next step the bridges allow (1e30 when free), and the
// fraction of the present step at which an A/D input crossed a band edge
// (1e30 when none).
double DigitalMaxStep();
double AtoDStepFraction();

// The note shown after the run ("" when none); the count is then cleared.
std::string EndDigitalRun();

}  // namespace kv
