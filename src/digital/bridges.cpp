#include "digital/bridges.h"

#include "digital/digital_netlist.h"

namespace kv {

int CreateAtoDBridge(int, int) { return 0; }
int CreateDtoABridge(int, int) { return 0; }
int CreateAdc(int, int, int) { return 0; }
int CreateDac(int, int, int) { return 0; }
int PrepareAtoDBridges(bool) { return 0; }
int PrepareDtoABridges(bool) { return 0; }
void ResetAdcCodes(bool) {}
void ResetDacTimes(bool, double) {}
int UpdateDtoAState(int) { return 0; }
void DetectAdcConvertEdge(int) {}
int UpdateAtoDStates() { return 0; }
void RampDtoAOutputs() {}
int UpdateAdcConversions() { return 0; }
void UpdateDacInputs() {}
int CommitAtoDStates() { return 0; }
int CommitDtoAStates() { return 0; }
int ComputeDacOutputs() { return 0; }
void RestoreDacStates(double) {}

}  // namespace kv
