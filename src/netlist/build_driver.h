// The circuit build: a circuit's SPICE text (or the parts it already holds)
// becomes the simulator's device lists, node numbers and solver vectors, in
// this order: global include and statements, SPICE text, .OPTIONS,
// subcircuits, .IC/.NODESET, connection check, component expansion,
// couplings, ground check, controlling sources, solver vectors, voltage-loop
// and DC-path checks, final vectors.
#pragma once

#include <functional>
#include <string>

namespace kv {

class NetlistCircuit;

// Release bits of FreeAnalysisArrays.
enum : int {
  kFreeLookupData = 0x01,   // tries, initial conditions, loaded libraries
  kFreeSymbols = 0x02,
  kFreeScopes = 0x04,       // scope table and node-name table
  kFreeItems = 0x08,        // parts cut back to the recorded end
  kFreeStatements = 0x10,   // statements cut back to the recorded end
  kFreeModels = 0x40,
  kFreeAll = 0x1FF,
};

// The full build of a SPICE text circuit (the text's first line is its
// title). With an empty text the parts the circuit already holds are built
// (everything the build appends is cut back by FreeAnalysisArrays).
// Returns 0, or 15055 after the failure was reported; ErrorLocation (in
// GetBuildState()) names the place.
int BuildCircuit(NetlistCircuit& c, const std::string& text, const std::string& title);

// What PrepareCircuit does beside reading the text.
enum PrepareFlags : int {
  kPrepareLoadModels = 0x01,  // find or load the models the parts name
  kPrepareExpand = 0x04,      // expand the subcircuit calls
  kPrepareDigital = 0x08,     // insert the A/D interfaces of mixed nodes
  kPrepareMacros = 0x10,      // expand the macro calls (kPrepareExpand expands them too)
  // A deck for another simulator: only the circuit's own parts get A/D
  // interfaces; inside a subcircuit or macro the reader of the deck puts
  // its own, on the supplies of its own top level.
  kPrepareExport = 0x20,
};

// The expansion without a run, for listings: the text is read, .OPTIONS
// applied, the nodes numbered and, by the flags above, the subcircuits
// expanded and the models of the parts (of the part at partIndex only, when
// one is given) found or loaded; no device is made. Release with
// ReleaseBuild. 0 or 15055.
int PrepareCircuit(NetlistCircuit& c, const std::string& text, const std::string& title, int flags,
                   int partIndex = -1);

// The build of a circuit whose parts are already read (its own text page
// holds the subcircuit definitions it calls).
int BuildLoadedCircuit(NetlistCircuit& c, const std::string& textPage);
// PrepareCircuit of a circuit whose parts are already read.
int PrepareLoadedCircuit(NetlistCircuit& c, const std::string& textPage, int flags);

// Releases what a build made, by the bits above.
void FreeAnalysisArrays(NetlistCircuit& c, int flags);

// Ends a run of a built circuit: the engine's run data, then everything the
// build added to the circuit.
void ReleaseBuild(NetlistCircuit& c);

// The circuit checks (exposed for tests); n is the analog node count.
int CheckNodeConnections(NetlistCircuit& c, bool strict);
int CheckVoltageLoops(NetlistCircuit& c, int n);
int CheckDcPaths(NetlistCircuit& c, int n);
// Warns (10866) about the first part whose scoped name is also a node name.
void CheckPartNodeNames(NetlistCircuit& c);

// The equation number of a node named in the circuit (scope 1 names, or a
// full dotted name inside a subcircuit instance); -1 when unknown.
int FindBuiltNode(NetlistCircuit& c, const std::string& name);

// What a tool adds to every build while it works on a circuit (the transfer
// function's test source at its output), and how such a build takes an
// inductor/voltage source loop.
struct BuildAdditions {
  // Called once the nodes are numbered, before the parts become devices;
  // 0 or a code that fails the build.
  std::function<int(NetlistCircuit&)> addParts;
  // A loop fails the build without a message and is noted here.
  bool quietVoltageLoop = false;
  bool voltageLoopFound = false;
};
BuildAdditions& GetBuildAdditions();

// Adds a top-level part to a circuit being built: its kind's name, its name
// (PART), VALUE text and the nodes of its pins by equation number (0
// ground). False when a node is unknown.
bool AddBuildPart(NetlistCircuit& c, const std::string& kindName, const std::string& name, const std::string& value,
                  const int* nodes, int nodeCount);

}  // namespace kv
