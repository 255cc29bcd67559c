// Subcircuit expansion: every subcircuit call of the circuit is replaced by
// the parts of its definition in a scope of its own (names prefixed with the
// call's dotted instance path), the formal pins join the call's nodes and the
// PARAMS: values become symbols of that scope. Nested calls are expanded in
// the same pass because their parts are appended behind the list's end.
#pragma once

#include <string>
#include <vector>

#include "circuit/component_kind_table.h"
#include "netlist/digital_build.h"

namespace kv {

class NetlistCircuit;
struct SubcircuitDefinition;

// Reads the .SUBCKT definitions of a text into the build's index (once per
// file); files named by .INC/.INCLUDE at the top level are indexed too, and
// a file included inside a definition is part of that definition.
// skipTitle: the text's first line is its title. 0 or 15055 (reported).
int IndexSubcircuitDefinitions(NetlistCircuit& c, const std::string& text, const std::string& file,
                               bool skipTitle);

// The definition a call of `name` made in `scope` sees: definitions nested in
// the enclosing definitions first, then those at the top of a file, then the
// file the call names (its FILE attribute), then the circuit's libraries.
// Null when none.
const SubcircuitDefinition* FindSubcircuitDefinition(NetlistCircuit& c, const std::string& name,
                                                     int scope, const std::string& file = std::string());

// A definition looked up through the library indexes: in `file` alone (on
// the circuit's library list for this search only), or, with no file, in
// every library of the circuit. The file it lies in is indexed for the
// build. Null when none.
const SubcircuitDefinition* FindSubcircuitInLibraries(NetlistCircuit& c, const std::string& name,
                                                      const std::string& file);

// What QuerySubcircuitDefinition gives of a definition; the values are the
// ids of the call's attributes the texts serve.
enum SubcircuitQuery : int {
  kQuerySubcircuitHeader = 0,             // the whole .SUBCKT statement
  kQuerySubcircuitFile = kAttrFile,           // the file the definition lies in
  kQuerySubcircuitParams = kAttrParams,       // its PARAMS: list
  kQuerySubcircuitText = kAttrTextList,          // its TEXT: list
};

// Offsets of a definition's text in its file.
struct SubcircuitTextRange {
  long start = 0, end = 0;
};

// Finds the definition of a call (the part at partIndex) of a prepared
// circuit without expanding it and gives, by `what`, a text of its header;
// with wholeText the whole definition text from its file. "" when none.
std::string QuerySubcircuitDefinition(NetlistCircuit& c, int partIndex, int what, bool wholeText,
                                      SubcircuitTextRange* range = nullptr);

// The whole definition of a call up to the end of its .ENDS line.
std::string GetSubcircuitText(NetlistCircuit& c, int partIndex, SubcircuitTextRange* range = nullptr);

// A definition's text as its file holds it, from its header to the end of
// its .ENDS line; "" when the file cannot be read.
std::string SubcircuitDefinitionText(const NetlistCircuit& c, const SubcircuitDefinition& d);

// A definition text without the line break after its .ENDS.
std::string CutAfterEnds(std::string text);

// Name = value items of a PARAMS: or TEXT: list (fields from
// SplitSpiceFields, from..to): a value runs over every field up to the next
// "name =" pair, so braced expressions stay whole.
struct Assignment {
  std::string name, value;
  bool missingEquals = false, missingValue = false;
};
std::vector<Assignment> SplitAssignments(const std::vector<std::string>& fields, size_t from, size_t to);

// Expands every subcircuit call (0, or 15055 after a reported error),
// inserts the A/D interfaces of mixed nodes for the parts `interfaces`
// names, and numbers the nodes (NumberCircuitNodes). With `macros` alone,
// only the macro calls are expanded.
int ProcessMacrosAndSubcircuits(NetlistCircuit& c, bool expand, InterfaceParts interfaces = kInterfacesEverywhere,
                                bool macros = false);

// Expands one call (the part at partIndex).
int ProcessSubcircuit(NetlistCircuit& c, int partIndex);

// Gives every node group that a device pin touches an analog node number in
// node-name table order (ground keeps 0); fills the build state's node
// numbers and names.
int NumberCircuitNodes(NetlistCircuit& c);

}  // namespace kv
