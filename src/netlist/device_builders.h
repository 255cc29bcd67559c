// Device records of the passive families (resistors, capacitors, inductors
// and their couplings) and the walk over every two-terminal branch that the
// circuit checks use. The netlist side reaches these records only through
// this interface, so it needs none of the engine's run-state headers.
#pragma once

#include <functional>
#include <string>

namespace kv {

struct DeviceRecord;
struct ModelRecord;

struct PassiveValues {
  double value = 0.0;
  const ModelRecord* model = nullptr;
  double tc1 = 0.0, tc2 = 0.0;
  bool tc1Given = false, tc2Given = false;
  bool initialGiven = false;   // capacitor voltage or inductor current
  double initial = 0.0;
};

// A resistor ('R'), capacitor ('C') or inductor ('L') between nodes a and b,
// appended to its family's list.
DeviceRecord* NewPassiveDevice(char letter, const std::string& partName, int a, int b,
                               const PassiveValues& values);
// The two nodes of a resistor, capacitor or inductor.
void PassiveNodes(const DeviceRecord* device, int* a, int* b);
void SetInductorInitialCurrent(DeviceRecord* inductor, double current);
// A coupling of two inductors with coefficient k.
DeviceRecord* NewInductorCoupling(const std::string& partName, DeviceRecord* l1, DeviceRecord* l2,
                                  double k);

// Magnetic cores: a new core of a CORE model, an inductor wound on a core
// (its value then counts turns), the core an inductor is wound on (null when
// none) and a core's model.
DeviceRecord* NewMagneticCore(const std::string& partName, const ModelRecord* model);
void WindOn(DeviceRecord* inductor, const DeviceRecord* core);
const DeviceRecord* WindingCore(const DeviceRecord* inductor);
const ModelRecord* CoreModelOf(const DeviceRecord* core);

// A linear dependent source of kind 26 (IofV), 27 (IofI), 28 (VofV) or 29
// (VofI): output nodes, control nodes (for the current-controlled kinds the
// ends of the sensing branch) and the gain.
DeviceRecord* NewLinearDependentSource(const std::string& partName, int kind, int outPos, int outNeg,
                                       int ctrlPos, int ctrlNeg, double gain);

// True when some independent source has a non-zero AC magnitude.
bool AnySourceHasAcMagnitude();

// Every branch of the device lists as (node a, node b, device): with
// voltageOnly, the branches whose voltage the circuit fixes (inductors unless
// skipInductors, voltage sources, voltage outputs and the sensing branches of
// current controls); otherwise every branch that carries direct current.
void VisitCircuitBranches(bool voltageOnly, bool skipInductors,
                          const std::function<void(int, int, const DeviceRecord*)>& visit);

}  // namespace kv
