// The circuit build's builders of the switch parts.
#pragma once

namespace kv {

class NetlistCircuit;

// S element: switched nodes, controlling nodes and a VSWITCH model.
int BuildVSwitch(NetlistCircuit& c, int partIndex);
// W element: switched nodes and an ISWITCH model; its controlling source
// (REF) is found once every source exists (ResolveCurrentSwitchSources).
int BuildISwitch(NetlistCircuit& c, int partIndex);
int ResolveCurrentSwitchSources(NetlistCircuit& c);

}  // namespace kv
