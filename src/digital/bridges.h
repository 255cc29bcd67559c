// The border between the digital and the analog side: A/D bridges turn a
// voltage into a state by the bands of their interface model, D/A bridges
// turn a state into two resistances that switch over the state's time,
// ADCs convert on a convert edge and DACs sum their input bits.
#pragma once

#include <functional>

namespace kv {

// Registers the engine families of the digital side: the D/A bridges' and
// DACs' stamps (with the steps of an accepted time point), the A/D bridges'
// update and the ADCs' conversions in the load pass.
void InstallDigitalFamilies();

// The analog branches of the digital side for the build's circuit checks:
// a D/A bridge's two resistances and (also when only voltage-defining
// branches are asked for) a DAC's output source.
struct DeviceRecord;
void VisitDigitalAnalogBranches(bool voltageOnly,
                                const std::function<void(int, int, const DeviceRecord*)>& visit);

// Set-up: the records of one part (0 or 15055).
int CreateAtoDBridge(int partIndex, int prim);
int CreateDtoABridge(int partIndex, int prim);
int CreateAdc(int partIndex, int prim, int delaySelect);
int CreateDac(int partIndex, int prim, int delaySelect);

// Run start.
int PrepareAtoDBridges(bool start);
int PrepareDtoABridges(bool start);
void ResetAdcCodes(bool start);
void ResetDacTimes(bool start, double previousFinalTime);

// Digital side: a node that feeds a D/A bridge or a DAC changed.
int UpdateDtoAState(int node);
void DetectAdcConvertEdge(int prim);

// Analog load pass. At the operating point the A/D bridges only read their
// bands there; ApplyOperatingPointInputs then gives the logic the levels of
// the bridges and the outputs of the ADCs before it settles.
int UpdateAtoDStates();
void ApplyOperatingPointInputs();
// After the operating point's logic settled: whether it asks the analog
// side for other resistances or DAC words than the load pass stamped (the
// pass then cannot be the converged one).
bool DigitalOutputsMovedSinceLoad();
void RampDtoAOutputs();
int UpdateAdcConversions();
void UpdateDacInputs();

// Accepted and rejected time points.
int CommitAtoDStates();
int CommitDtoAStates();
int ComputeDacOutputs();
void RestoreDacStates(double time);

}  // namespace kv
