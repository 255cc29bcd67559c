// The digital side of the circuit build: the interface parts the build puts
// between analog and digital pins on one node, the numbering of the digital
// nodes, and the hand-over of the digital parts to the digital simulator.
#pragma once

#include <cstddef>
#include <string>

namespace kv {

class NetlistCircuit;
struct SpicePart;

// True for a part's pin that is a digital pin (digital parts, the digital
// pins of bridges and converters).
bool IsDigitalDevicePin(const SpicePart& part, size_t pin);

// Whose digital pins InsertInterfaces moves off a mixed node: no part's,
// every part's (a run), or only the top level's (a deck for another
// simulator, which puts the interfaces inside subcircuits itself).
enum InterfaceParts : int { kInterfacesNone, kInterfacesEverywhere, kInterfacesTopScope };

// "Scan for AtoD interface.": every node that joins analog and digital pins
// is split; the digital pins (of the parts `which` names) move to a new node
// and an interface subcircuit call named by the digital part's I/O model
// joins the two (the power subcircuit of the I/O model is placed once per
// name, unless the circuit places it itself). The calls are appended to
// the parts and expanded like any other. 0 or 15055.
int InsertInterfaces(NetlistCircuit& c, InterfaceParts which = kInterfacesEverywhere);

// Numbers the digital nodes (after the analog numbering) and sets up the
// digital simulation of the expanded circuit. 0 or 15055 (reported).
int SetUpCircuitDigital(NetlistCircuit& c);

// The DIGITAL LED and SEVEN SEGMENT parts become the run's indicator and
// seven-segment records on their digital nodes (after SetUpCircuitDigital).
void BuildDisplayParts(const NetlistCircuit& c);

// The digital node number of a node name at a scope (-1 when none).
int FindDigitalNode(const NetlistCircuit& c, const std::string& name, int scope);
int DigitalNodeCount();
// The name of a digital node (1 to DigitalNodeCount()); empty otherwise.
const std::string& DigitalNodeName(int node);

}  // namespace kv
