// The value text of an independent source in SPICE form: a DC value, an AC
// magnitude and phase, and one transient function (PULSE, SIN, EXP, PWL with
// scale factors and REPEAT blocks, SFFM).
#pragma once

#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;
struct SpiceSourceRecord;

// True for a plain number: a digit, '.', '+' or '-' first, then digits, '.',
// '+', '-', 'e' or 'E', and letters only at the end (a scale suffix or unit).
bool IsNumberText(const std::string& text);

// Tokens of a source value: split at blanks, ',', '=', '(', ')' and '}'; a
// '{' starts a token that runs to its matching '}'.
std::vector<std::string> TokenizeSourceValue(const std::string& text);

// Fills the source's DC value, AC magnitude and phase and its function. With
// report set every fault is shown on the part (partIndex, -1 for none).
// Returns 0 or 15055.
int ParseSourceValueText(SpiceSourceRecord* source, const std::string& text, bool report,
                         NetlistCircuit* c, int partIndex);

// A value token: a braced expression or a plain number. 0 or the code.
int EvaluateValueToken(const std::string& token, double* value);

}  // namespace kv
