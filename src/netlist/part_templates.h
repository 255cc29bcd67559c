// Part value templates: the small language of a part's value text (a main
// value, keywords with values such as IC=1,2 or Z0=50, flags such as OFF)
// read against a template of literal words, punctuation and conversions:
//   word        must equal the value's next token (case ignored)
//   , =         must follow a matched word as written
//   %g %f       a real; %d an integer (the real truncated); %* read and dropped
//   %t          a real with a given flag (TemplateValue)
//   WORD%d      a flag: 1 is stored when the word is present
//   [ ... ]     an optional group; once its first word matched, the rest of
//               it is required
//   < ... >     an any-order group: its optional groups may come in any order
#pragma once

#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;

// The output of a %t conversion.
struct TemplateValue {
  double value = 0.0;
  int given = 0;
};

// Scans value against the template; outputs holds one pointer per
// conversion in template order (double* for %g and %f, int* for %d and
// flags, TemplateValue* for %t, ignored for %*). Outputs of absent values
// keep what the caller put there. Faults are reported on the part: 11900
// (a required item missing), 11902 (another token found), 10635 (a value that
// does not read); 0 or 15055. Text left over is the warning 11904.
int ScanPartTemplate(NetlistCircuit& c, int partIndex, const char* templateText, const std::string& value,
                     const std::vector<void*>& outputs);

// The templates of the part kinds.
extern const char* const kDiodeTemplate;        // "<[%g][OFF%d][IC=%g]>"
extern const char* const kTransistorTemplate;   // BJT, JFET, GaAsFET
extern const char* const kMosfetTemplate;
extern const char* const kIdealLineDelayTemplate;   // "<[Z0=%t][TD=%t]>"
extern const char* const kIdealLineLengthTemplate;  // "<[Z0=%t][F=%t][NL=%t]>"
extern const char* const kLossyLineTemplate;        // "<[LEN=%t][R=%t][L=%t][G=%t][C=%t]>"

}  // namespace kv
