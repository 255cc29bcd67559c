// .OPTIONS statements of a circuit: simulator option values, the maximum
// time step, the digit count of the numeric output and the integration
// method.
#pragma once

#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;
class TextPage;
struct StatementText;

// Reads the circuit's .OPTIONS/.OPT statements: with topLevel those of
// scopes 0 and 1 (every option), else those of subcircuit scopes (only
// MAXTIMESTEP). 0 or 15055 after a reported error.
int ParseOptions(NetlistCircuit& c, bool topLevel);

// Reads one statement's text after its keyword (exposed for tests); its
// errors name the statement when one is given.
int ParseOptionText(NetlistCircuit& c, const std::string& text, bool topLevel, bool textDocument,
                    const StatementText* statement = nullptr);

// Writes the present value of an option variable (the address of one of
// the option values .OPTIONS sets) back into the circuit: into every given
// schematic text that is an .OPTIONS statement naming it, then into every
// .OPTIONS statement of the text page that names it (the statement's lines
// replaced by the new statement); when none names it, a line
// ".OPTIONS NAME=value" is appended to the page. Nothing for an address no
// option has.
void WriteOptions(TextPage& page, const std::vector<std::string*>& schematicTexts, const void* variable);

// The WIDTH option: the line width of written .PRINT and .PLOT statements.
int OutputLineWidth();

}  // namespace kv
