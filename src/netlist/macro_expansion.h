// Macro parts: a schematic part whose definition names another circuit file
// (".MAC", a schematic whose flags name its pins) is expanded in place like a
// subcircuit call. The macro circuit is loaded hidden, its parts join the
// build in a scope of their own (names prefixed with the calling part's
// dotted instance path), its pin flags join the calling part's pin nodes and
// its .PARAMETERS values become symbols of that scope.
#pragma once

#include <string>
#include <vector>

#include "circuit/macro_parameters.h"

namespace kv {

class NetlistCircuit;


// The schematic text of a scope (1: the circuit's text area; a macro
// instance: its macro's), where .MACRO statements are looked up. Setting
// scope 1 forgets the others (a new build).
void SetMacroScopeText(int scope, const std::string& text);

// Drops the macro circuits a build loaded and the scope texts.
void ReleaseMacroDocuments();

// The reference a ".MACRO name reference" statement of the scope gives to
// name (letter case ignored); "" when there is none.
std::string FindMacroStatement(const std::string& name, int scope);

// Expands the macro part at partIndex: 0, or 15055 after a reported error.
int ExpandMacroCall(NetlistCircuit& c, int partIndex);

}  // namespace kv
