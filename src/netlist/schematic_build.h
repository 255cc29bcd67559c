// The circuit build of a schematic: the parts, wires and ground of a circuit
// document (numbered by its node numbering) become the build's parts, the
// dot statements of its text area are read, and the build driver makes the
// device lists from them. The document's own items are never changed by a
// build: what the expansion adds lives in the build's part list and goes
// with the release.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

class NetlistCircuit;
struct CircuitDocument;
struct SchematicItem;
struct SpicePart;

// The build part of a schematic part, without its nodes: its kind's name and
// SPICE letter, its named attributes (temporary ones left out), its
// definition, and for a macro or a drawn subcircuit call the pin names its
// pins are matched by. False for an item that is no part of a known kind.
bool PartOfSchematicItem(const SchematicItem& item, int line, int scope, const std::string& file,
                         SpicePart& part);

// Builds the document into the engine's device lists. 0, or 15055 after the
// failure was reported (the error location names the document item, kind 1,
// when a part was at fault). The circuit's analysis settings are the
// document's own.
// A build for the digital path window (pathAnalysis) leaves out the checks
// only a run needs.
int BuildSchematicCircuit(NetlistCircuit& c, CircuitDocument& doc, bool pathAnalysis = false);

// The expansion without a run, for listings (flags of PrepareCircuit);
// release with ReleaseSchematicBuild. 0 or 15055.
int PrepareSchematicCircuit(NetlistCircuit& c, CircuitDocument& doc, int flags);

// The statements of a schematic without its parts: its text area, the
// statements of its texts and the master library, for looking up models
// and symbols while a part is being edited (when the parts are not yet
// complete enough to be read). 0, or the code of the statement that failed.
int PrepareCircuitForList(NetlistCircuit& c, CircuitDocument& doc);
// The same for a SPICE text: its top-level statements (.DEFINE, .PARAM,
// .FUNC, .MODEL, .OPTIONS ...), without its parts.
int PrepareCircuitForList(NetlistCircuit& c, const std::string& text, const std::string& title);

// Renames the parts of a schematic as Rename Components does (numbered
// afresh, their names rewritten in its texts); installed by the program,
// whose schematic window holds the document. True when renamed.
using RenameSchematicPartsFn = bool (*)(CircuitDocument& doc);
void SetRenameSchematicPartsHook(RenameSchematicPartsFn hook);
bool CanRenameSchematicParts();

// Ends the run of a built schematic and releases what the build made; the
// document's nodes are renumbered, as its items may have moved meanwhile.
void ReleaseSchematicBuild(NetlistCircuit& c, CircuitDocument& doc);

// The document item a build part came from; -1 for parts the build added
// (subcircuit contents, DC-path resistors).
int SchematicItemOfPart(const NetlistCircuit& c, int partIndex);

// The document item a device of the built schematic's run belongs to; null
// for a device of a part the build added, or of another document.
SchematicItem* SchematicItemOfDevice(const CircuitDocument& doc, const void* devicePart);

// The digital states a built schematic's run shows on it, read from the
// digital simulator as they are now (during a run and after it, until the
// build is released). Nothing is shown for another document or a run
// without digital states.
// The state of a schematic node (a wire's node), -1 when it has none.
int SchematicNodeDigitalState(const CircuitDocument& doc, int node);
// The voltage of a schematic node in the run as it stands now; false when
// the run holds none for it (another document, no solution, a digital node).
bool SchematicNodeVoltage(const CircuitDocument& doc, int node, double& volts);
// The states of a display part's nodes: one for an LED, segments a to g for
// a seven-segment display; the number of states given, 0 when none.
int DisplayPartStates(const CircuitDocument& doc, const SchematicItem& part, uint16_t states[7]);

}  // namespace kv
