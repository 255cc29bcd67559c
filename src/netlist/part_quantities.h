// How an expression reads a quantity of a part of the built circuit: V(R1)
// and VBE(Q1) as node voltages, I(V1) as a branch unknown, I(R1) from the
// voltage across it, IC(Q1), CGS(M1), PD(D1) from what the device stores.
// The run's curves and the circuit's own device expressions (function
// sources, expression values) resolve them alike.
#pragma once

#include <cstdint>

namespace kv {

class NetlistCircuit;
struct PartQuantity;
struct PredefinedName;
struct SpicePart;

// Component-kind class bits of a part (0 for a kind outside the table).
uint32_t PartClasses(const SpicePart& part);

// The quantity `row` names (its op code and pin letters) of `part`, whose
// device the build made; `mark` is ORed into the request flags of the
// device (currents) or of its power terms; `ac` reads stored currents as
// complex values. 0, or 10416 when the part has no such quantity.
int ResolveBuiltPartQuantity(const NetlistCircuit& circuit, const SpicePart& part, const PredefinedName& row,
                             int mark, bool ac, PartQuantity& out);
// I(A,B): the one two-terminal device between nodes a and b, its current
// signed by the order of the nodes. 0, 10413 none, 10414 more than one.
int ResolveBuiltDeviceBetweenNodes(const PredefinedName& row, int a, int b, int mark, bool ac, PartQuantity& out);
// PGT, PDT, PST: every device computes its power terms.
void MarkBuiltPowerTotals(int mark);

}  // namespace kv
