// Node labels: the small boxes at the nodes that show each node's number
// and, once a run has left one, its voltage or digital state. The painter
// draws them with the connection dots; a Select-mode press on one drags it,
// and the offset it is given stays with the node (and is saved with the
// circuit) until Reset Node Positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "circuit/circuit_document.h"
#include "platform/window_types.h"

namespace kv {

class CCirDraw;
class DrawContext;

// The label text flags (NodeEntry::FormatLabel) the display options ask
// for: 1 Node Numbers, 2 Node Voltages / States, 0 no labels.
int NodeLabelFlags(unsigned displayOptions);

// The values node labels show, gathered once for a pass over the node
// table: the present run's where the document's build holds one, else the
// value each node keeps.
struct NodeLabelValues {
  explicit NodeLabelValues(const CircuitDocument& doc);
  std::vector<double> analog;
  std::vector<uint16_t> digital;
  NodeRunValues run;
};

// A node's label box in drawing units, measured in the font selected into
// the context (the Node Number font): one unit taller than the text, its
// top half a line above the node's point plus offset (a whole line for an
// analog/digital interface node), text width + 5 wide and centred on it.
platform::CRect NodeLabelBox(const DrawContext& context, const NodeEntry& node, const std::string& text);
// What hit tests and erasing take of a box: one unit wider on either side,
// one unit less at the bottom.
platform::CRect NodeLabelHitRect(const platform::CRect& box);

// The node label under a client point: its node-table index (1 and up), 0
// for none. None while a run is in progress or while no label is shown.
int HitNodeLabel(CCirDraw& view, platform::CPoint client);
// Moves label `index` so that its node's point plus offset lies at the
// mouse: offset = mouse in eighths - node point x 8. Nothing outside the
// panes or while no label is shown.
void DragNodeLabel(CCirDraw& view, int index, platform::CPoint client);

}  // namespace kv
