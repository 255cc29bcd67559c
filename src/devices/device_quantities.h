// The quantities of one device that output expressions read: the solution
// entry of a branch current, the stored terminal currents of the
// transistors, pin capacitances and the power terms. The run's curves, the
// device expressions of the circuit build and the operating-point tables
// all look devices up here, so each family's fields are named once.
#pragma once

namespace kv {

struct DeviceRecord;

// The solution entry that holds the current through a device with a branch
// unknown (voltage sources and voltage outputs, inductors, sample-and-hold
// outputs); 0 for a device without one. A current-controlled voltage
// output keeps its current in the entry after its sensing branch.
int BranchCurrentEquation(const DeviceRecord* d);

// The terminal current a transistor stores for pin letter `pin` (B, C, E, S
// of a bipolar; G, D, S, B of a MOSFET; G, D, S of a JFET or GaAsFET),
// followed in the record by its imaginary part of an AC solution; null when
// the family has no such pin.
double* TerminalCurrent(DeviceRecord* d, char pin);

// The capacitance a device keeps between two pins, the letters already in
// the order the records name them (BE, BC, CS; GS, GD, GB, BD, BS); with no
// letters the capacitance of a capacitor or a diode.
double* PinCapacitance(DeviceRecord* d, char first, char second);

// The generated ('G'), dissipated ('D') or stored ('S') power of a device;
// null when its family has no such term.
double* DevicePower(DeviceRecord* d, char term);

// The current through a two-terminal part from its first terminal to its
// second as the present solution has it (a DC or transient point): a
// resistor's or switch's from the voltage across it, a capacitor's from its
// integration state, a diode's or current source's stored value, otherwise
// the branch unknown. False for a device without one (a resistor of 0
// ohms, a device with no branch).
bool PresentPartCurrent(DeviceRecord* d, double& amps);

// The current into port 1 (A) or port 2 (B) of a transmission line at
// the present solution; false for another family.
bool PresentPortCurrent(DeviceRecord* d, int port, double& amps);

// The generated ('G'), dissipated ('D') or stored ('S') power of a device
// at the present point: a resistor's and a switch's from the solution, the
// others' as their loads last computed them. False when the family has no
// such term.
bool PresentPartPower(DeviceRecord* d, char term, double& watts);

// The operating condition a device shows (1 SAT, 2 ON, 3 OFF, 4 HOT,
// 5 ZENER, 6 LIN, 7 WEAK); 0 for none. The loads set it while they compute
// the device's power terms.
int DeviceConditionCode(const DeviceRecord* d);

}  // namespace kv
