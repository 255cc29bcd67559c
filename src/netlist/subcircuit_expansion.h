// Subcircuit expansion: every subcircuit call of the circuit is replaced by
// the parts of its definition in a scope of its own (names prefixed with the
// call's dotted instance path), the formal pins join the call's nodes and the
// PARAMS: values become symbols of that scope. Nested calls are expanded in
// the same pass because their parts are appended behind the list's end.
#pragma once

#include <string>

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
// circuit's libraries. Null when none.
const SubcircuitDefinition* FindSubcircuitDefinition(NetlistCircuit& c, const std::string& name,
                                                     int scope);

// Expands every subcircuit call (0, or 15055 after a reported error) and
// numbers the nodes (NumberCircuitNodes).
int ProcessMacrosAndSubcircuits(NetlistCircuit& c, bool expand);

// Expands one call (the part at partIndex).
int ProcessSubcircuit(NetlistCircuit& c, int partIndex);

// Gives every node group that a device pin touches an analog node number in
// node-name table order (ground keeps 0); fills the build state's node
// numbers and names.
int NumberCircuitNodes(NetlistCircuit& c);

}  // namespace kv
