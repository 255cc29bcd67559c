// Builders of the transistor parts (bipolar, junction FET, GaAs FET, MOSFET): one
// device record each, in the families' lists, with its model, value text and
// internal nodes. 0, or 15055 after a reported error.
#pragma once

namespace kv {

class NetlistCircuit;

// NPN/PNP (three pins: collector, base, emitter) and NPN4/PNP4 (a fourth,
// the substrate). `positive` is the NPN polarity.
int BuildBjt(NetlistCircuit& c, int partIndex, bool positive, bool fourPins);
// NJFET/PJFET: drain, gate, source.
int BuildJfet(NetlistCircuit& c, int partIndex, bool positive);
// GaAsFET: drain, gate, source.
int BuildGaasfet(NetlistCircuit& c, int partIndex);
// NMOS/PMOS: drain, gate, source, bulk.
int BuildMosfet(NetlistCircuit& c, int partIndex);

}  // namespace kv
