#include "digital/logic_primitives.h"

#include "digital/digital_netlist.h"

namespace kv {

int ParseLogicExp(int, const std::string&, int) { return 0; }
int ParsePinDelay(int, const std::string&, int) { return 0; }
int ParseConstraint(int, const std::string&, int) { return 0; }
void ConvertLogicPrimitiveTimes() {}
int EvaluateLogicExp(int, int) { return kLevelX; }
DigitalState EvaluatePinDelay(int, int, int, int*, int*) { return kStateX; }
int EvaluateConstraint(int, int) { return 0; }
uint32_t SchedulePinDelayOutput(uint32_t, int, int, int, int, DigitalState, int, int* error) { *error = 0; return 0; }
int PinDelayOutputStrength(int, int, bool) { return 0; }
void ResetPinDelayDevices() {}
void ResetConstraintDevices() {}
void SyncPinDelayStates() {}
void SyncConstraintStates() {}

}  // namespace kv
