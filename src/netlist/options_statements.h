// .OPTIONS statements of a circuit: simulator option values, the maximum
// time step, the digit count of the numeric output and the integration
// method.
#pragma once

#include <string>

namespace kv {

class NetlistCircuit;

// Reads the circuit's .OPTIONS/.OPT statements: with topLevel those of
// scopes 0 and 1 (every option), else those of subcircuit scopes (only
// MAXTIMESTEP). 0 or 15055 after a reported error.
int ParseOptions(NetlistCircuit& c, bool topLevel);

// Reads one statement's text after its keyword (exposed for tests).
int ParseOptionText(NetlistCircuit& c, const std::string& text, bool topLevel, bool textDocument);

// The WIDTH option: the line width of written .PRINT and .PLOT statements.
int OutputLineWidth();

}  // namespace kv
