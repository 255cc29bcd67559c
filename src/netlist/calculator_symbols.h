// The symbols the Calculator expands in what the user types (.DEFINE,
// .PARAM and .FUNC names).
#pragma once

#include <string>

namespace kv {

// While an analysis runs: the analysed circuit's symbols (its run's
// expression context expands them). Otherwise the circuit open in the active
// window, as its statements give them (the global include file's with
// them); without one, the user's global include file "KRVN.INC", in its
// own scope. The expanded text is upper-cased; a text the
// symbols cannot expand stays as written (the expansion reports its own
// errors). 0, or 15055 when the include file cannot be read.
int ExpandCalculatorSymbols(const char* text, std::string& out);

// Reads the statements of the circuit open in the active window into `c`
// (quietly: their faults are not shown); false when the active window holds
// no circuit. The window program installs it.
class NetlistCircuit;
using OpenCircuitReader = bool (*)(NetlistCircuit& c);
void SetOpenCircuitReader(OpenCircuitReader reader);

}  // namespace kv
