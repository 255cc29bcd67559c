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

// Analog load pass.
int UpdateAtoDStates();
void RampDtoAOutputs();
int UpdateAdcConversions();
void UpdateDacInputs();

// Accepted and rejected time points.
int CommitAtoDStates();
int CommitDtoAStates();
int ComputeDacOutputs();
void RestoreDacStates(double time);

}  // namespace kv
