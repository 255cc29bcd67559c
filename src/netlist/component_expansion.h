// Component expansion: every analog part of the expanded circuit becomes one
// or more device records in the engine's device lists (resistors,
// capacitors, inductors, diodes, independent sources, controlled and POLY
// sources, couplings), with its node numbers, values, model and the
// internal nodes its series resistances need.
#pragma once

#include <string>

namespace kv {

class NetlistCircuit;
struct SpicePart;
struct ModelRecord;
struct DeviceRecord;

// What a resistor's (letter R), capacitor's or inductor's value may carry
// after the value itself: TC=tc1[,tc2] for a resistor, IC=value for the
// others. The texts of those numbers as written (empty when not given), or
// the build's message for anything else (10847 naming the word it does not
// know, 11901 for a missing "="). The attribute dialog checks a typed value
// with it as the build will.
struct PassiveValueWords {
  std::string tc1, tc2, ic;
  int error = 0;
  std::string message;
};
PassiveValueWords SplitPassiveValueWords(char letter, const std::string& rest);

// Walks the parts; 0 or the first builder's code (15055 once reported).
int ExpandComponents(NetlistCircuit& c);

// Binds the inductors named by every coupling (K) part; 0 or 15055.
int ResolveCouplings(NetlistCircuit& c);

// --- helpers the builders share ---------------------------------------------

// Node number of a part's pin after node numbering.
int PartNode(const SpicePart& part, size_t pin);
// True for a pin that joins an analog node of a device: not a pin of a
// subcircuit or macro call, and not a digital pin (digital kinds, the
// digital side of N, O and the converters).
bool IsAnalogDevicePin(const SpicePart& part, size_t pin);
// A new analog node (the circuit's analog node count is raised by one),
// named for plots when a name is given: the part's scoped name and a suffix
// ("_Pside"), with "_1", "_2", ... appended when a node has that name.
int AddInternalNode(NetlistCircuit& c, const std::string& name);
// The part's attribute with the symbols of its scope expanded (upper case);
// "" when the part has no such attribute. 0 or 15055.
int ExpandPartAttribute(NetlistCircuit& c, int partIndex, const char* name, std::string& out);
// The same, trimmed, keeping the letters as written when no symbol changed
// the text (a file name on a case-sensitive file system).
int ExpandPartAttributeAsWritten(NetlistCircuit& c, int partIndex, const char* name, std::string& out);
// While a run steps model parameters, the run's present values: a model
// built during the run takes them before any device reads it (a value that
// brings in a series resistance's node shapes the device). Null when none.
using RunModelValuesFn = void (*)(ModelRecord& model);
void SetRunModelValues(RunModelValuesFn apply);
// While a run steps a part's constants that only the build reads (a
// transmission line's Z0, TD, F, NL or R, L, G, C, LEN), the run's present
// value of one by the part's scoped name and the constant's keyword. False
// when the run does not step it (or no run is stepping).
using RunPartValueFn = bool (*)(const std::string& partName, const char* keyword, double* value);
void SetRunPartValues(RunPartValueFn provider);
bool RunPartValue(const std::string& partName, const char* keyword, double* value);
// The engine model of a part: the named model of the row is found in the
// circuit or its libraries and its values copied into an engine record
// (one record per model statement). Null after a reported error.
ModelRecord* FindEngineModel(NetlistCircuit& c, int partIndex, int row, const std::string& name);
// Registers a part by its name (device or none): the name must be given
// (10841), hold only label characters (10900) and be the only part of that
// name in its scope (10898); then the part and its device point at each
// other. 0 or 15055 after the report.
int RegisterDevicePart(NetlistCircuit& c, int partIndex, DeviceRecord* device);
// The first token of a value text: a braced group whole, else up to a blank
// or comma; *rest is where the text goes on.
std::string ReadToken(const std::string& text, size_t* rest);
// A value text evaluated: a braced expression or a number with a scale
// suffix. 0 or the evaluation's code.
int EvaluatePartValue(const std::string& text, double* value);
// A value the user began with '{' must close it: 0, or 15060 with "Expecting
// '}'." pending (as the reader says of a braced VALUE or .PARAM), never the
// expression's "Missing ')'" for a bracket the user did not type.
int CheckValueBraces(const std::string& text);
// Reports a failed evaluation on the part with the evaluation's own message
// (its pending text); `text` names the value when there is none. 15055.
int ReportValueError(NetlistCircuit& c, int partIndex, int code, const std::string& text);

}  // namespace kv
