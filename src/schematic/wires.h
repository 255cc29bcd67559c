// Wires in their normal form. Connectivity is positional (node numbering
// joins whatever shares a point), so the editor keeps wires simple: a
// horizontal or vertical wire runs left to right or top to bottom, it is
// split wherever a pin, another wire's end or a node-naming text lies
// strictly inside it, and collinear pieces that overlap, or meet end to end
// where nothing else connects, are one wire.
#pragma once

#include <cstdint>

namespace kv {

struct CircuitDocument;
struct SchematicItem;

// A new unselected wire (kind 1, no node yet) appended to the item list.
SchematicItem* NewWire(CircuitDocument& doc, int x1, int y1, int x2, int y2, int page);

// The normal-form pass over the document. With an item (a part just placed,
// a wire just drawn) only the wires it touches are split at it; a wire item,
// or none, also splits at every other item and node-naming text and merges
// collinear wires. everyPoint splits wires at every grid point of every
// other horizontal or vertical wire (after a file is read). True when any
// wire was split, merged or dropped (zero length).
bool RewireDocument(CircuitDocument& doc, SchematicItem* item, bool everyPoint);

// Whether the pass after a circuit file of this version is read walks every
// grid point. A crossing of two wires where neither ends is no connection
// while the circuit is drawn, so it is none when the file is opened again:
// files get the pass drawing gives. Only a version-4 circuit is joined
// wherever its wires share a grid point (its wires are the shorts of that
// version, which drew none), as it was always read.
bool RewireEveryPointAfterRead(uint32_t fileVersion);

}  // namespace kv
