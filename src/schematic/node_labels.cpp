/*
 * Works out where node labels sit, finds the one under the mouse, moves it and wipes labels from
 * the screen. NodeLabelBox turns a node entry and its text into a box, and the hit test measures
 * through it just as the painter does, so a press lands on what was drawn. A drag erases the
 * labels at their old places, then changes the offset, then asks for a redraw. The erase relies on
 * the rectangles the painter stored when it last drew.
 */
#include "schematic/node_labels.h"

#include <algorithm>

#include "netlist/schematic_build.h"
#include "schematic/extents.h"
#include "schematic/painter.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

int NodeLabelFlags(unsigned options) {
  return ((options & kShowNodeNumbers) ? 1 : 0) | ((options & kShowNodeVoltages) ? 2 : 0);
}

NodeLabelValues::NodeLabelValues(const CircuitDocument& doc) {
  int count = 0;
  // Sized by the highest index, not by the table length: indices 0, 2 and 5 give 6 slots, and the
  // unused ones stay zero.
  for (const NodeEntry& e : doc.nodeTable) count = std::max(count, e.index + 1);
  analog.assign(size_t(count), 0.0);
  digital.assign(size_t(count), 0);
  for (const NodeEntry& e : doc.nodeTable) {
    if (e.index < 0) continue;
    double volts = e.value;
    // volts goes in holding the entry's own value, which stands unless the lookup writes another.
    if (e.kind != 1) SchematicNodeVoltage(doc, e.node, volts);
    analog[size_t(e.index)] = volts;
    const int state = e.kind == 1 ? SchematicNodeDigitalState(doc, e.node) : -1;
    digital[size_t(e.index)] = uint16_t(state >= 0 ? state : int(e.value));
  }
  // run points into this object's own vectors, so it must not outlive them; a copy would still
  // point at the first object's buffers.
  run.analog = analog.data();
  run.digital = digital.data();
  run.count = count;
}

CRect NodeLabelBox(const DrawContext& context, const NodeEntry& node, const std::string& text) {
  const int h = context.LineHeight();
  const int c = context.TextWidth(text) + 5;
  const int x = 8 * node.x + node.dx;
  const int top = 8 * node.y + node.dy - (node.interface ? h : h / 2);
  // The width always comes out odd: c = 20 around x = 100 gives 90 to 111, and c = 21 gives the
  // same.
  return {x - c / 2, top, x - c / 2 + c + (c % 2 == 0 ? 1 : 0), top + h + 1};
}

CRect NodeLabelHitRect(const CRect& box) { return {box.left - 1, box.top, box.right + 1, box.bottom - 1}; }

int HitNodeLabel(CCirDraw& view, CPoint client) {
  const int flags = NodeLabelFlags(view.drawState.displayOptions);
  if (RunInProgress() || !flags || view.doc.nodeTable.empty()) return 0;
  const int pane = view.PaneFromPoint(client);
  if (pane < 0 || view.IsTextPane(pane)) return 0;
  const int page = view.PaneOfPage(pane);
  const CPoint at = view.ClientToEighths(client, pane);
  // Measured as the painter lays the labels out, at the pane's scale.
  MeasureContext measure;
  DrawContext& context = measure.With(view.doc.settings.nodeNumber);
  context.scale = view.GetPaneScale(pane);
  const NodeLabelValues values(view.doc);
  // Starts at 1 because a result of 0 means no label.
  for (size_t i = 1; i < view.doc.nodeTable.size(); ++i) {
    const NodeEntry& e = view.doc.nodeTable[i];
    if (e.index < 0 || e.page != page) continue;
    const CRect box = NodeLabelBox(context, e, e.FormatLabel(flags, {}, &values.run));
    if (NodeLabelHitRect(box).PtInRect(at)) return int(i);
  }
  return 0;
}

void DragNodeLabel(CCirDraw& view, int index, CPoint client) {
  const int pane = view.PaneFromPoint(client);
  if (pane < 0 || view.IsTextPane(pane) || !NodeLabelFlags(view.drawState.displayOptions)) return;
  if (index <= 0 || size_t(index) >= view.doc.nodeTable.size()) return;
  NodeEntry& e = view.doc.nodeTable[size_t(index)];
  const CPoint at = view.ClientToEighths(client, pane);
  if (e.dx == at.x - 8 * e.x && e.dy == at.y - 8 * e.y) return;
  // Must come before the offsets change, while the labels still stand at their old places.
  view.EraseNodeLabels();
  e.dx = at.x - 8 * e.x;
  e.dy = at.y - 8 * e.y;
  view.MarkModified();  // the offsets are saved with the circuit
  view.Refresh(24);
}

void CCirDraw::EraseNodeLabels() {
  if (!IsWindow()) return;
  // The dot layer in the erase pass: dots and label boxes filled with the
  // background; the redraw that follows draws what lay beneath again.
  const SchematicDrawState saved = drawState;
  drawState.drawMode = kDrawMarks;
  drawState.marksInErasePass = true;
  drawState.labelLayerOnly = true;
  DrawContext context;
  if (GetDrawDC(context)) {
    for (int pane = 0; pane < kPaneCount; ++pane)
      if (PaneExists(pane) && !IsTextPane(pane)) DrawPane(context, pane, PaneRect(pane));
    ReleaseDrawDC(context);
  }
  // Puts back the whole draw state, so the view's next paint is an ordinary one.
  drawState = saved;
}

}  // namespace kv
