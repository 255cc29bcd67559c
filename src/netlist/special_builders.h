// The circuit build's builders of the switch, opamp and line parts.
#pragma once

namespace kv {

class NetlistCircuit;

// S element: switched nodes, controlling nodes and a VSWITCH model.
int BuildVSwitch(NetlistCircuit& c, int partIndex);
// W element: switched nodes and an ISWITCH model; its controlling source
// (REF) is found once every source exists (ResolveCurrentSwitchSources).
int BuildISwitch(NetlistCircuit& c, int partIndex);
int ResolveCurrentSwitchSources(NetlistCircuit& c);
// The window switch part: VALUE "T|V|I,limit1,limit2,RON,ROFF". A switch in
// current mode reads the current of the inductor across its control pins,
// found once every inductor exists (ResolveSwitchInductors).
int BuildSwitch(NetlistCircuit& c, int partIndex);
int ResolveSwitchInductors(NetlistCircuit& c);
// Transmission lines (Tline): ideal by Z0 and TD, or F and NL.
int BuildTransmissionLine(NetlistCircuit& c, int partIndex);
// Laplace sources of the four controlled forms: H(S) as a formula (LAPLACE;
// the Z forms write ZEXP with a clock), or as a frequency table (FREQ).
int BuildLaplaceSource(NetlistCircuit& c, int partIndex);
// Table sources of the four controlled forms: (x, y) points (TABLE).
int BuildTableSource(NetlistCircuit& c, int partIndex);
// Sample-and-hold parts: INPUT EXPR sampled by SAMPLE EXPR or every PERIOD.
int BuildSampleHold(NetlistCircuit& c, int partIndex);
// Function sources (NFV, NFI): an output whose value is an expression.
int BuildFunctionSource(NetlistCircuit& c, int partIndex);
// S-parameter parts (S_PORT): the two-port of a table file (FILE) as four
// frequency-table current sources, one per Y-parameter.
int BuildSParameterPart(NetlistCircuit& c, int partIndex);
// Opamp parts of OPA levels 1 and 2.
int BuildOpamp(NetlistCircuit& c, int partIndex);

}  // namespace kv
