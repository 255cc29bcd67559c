// A double click edits what lies under it: an attribute text in place, a
// grid text or flag in its sheet, a wire in the Wire dialog, a graphic
// object in its dialog, a part in the component attribute dialog.
#include "circuit/circuit_document.h"
#include "schematic/extents.h"
#include "schematic/graphic_objects.h"
#include "schematic/hit_test.h"
#include "schematic/schematic_view.h"

namespace kv {

using namespace kv::platform;

bool CCirDraw::EditObject(CPoint client, int pane) {
  if (pane < 0 || IsTextPane(pane)) return false;
  const SchematicHit hit = HitTest(client, false, kHitAttributeTexts);
  if (hit.attr) return StartInplaceEdit(hit.item, hit.attr);
  if (hit.text) {
    EditGridText(hit.text);
    return true;
  }
  if (!hit.item) return false;
  if (hit.item->kind == kItemWire) {
    // The dialog shows the wire's node: the wires are brought to their
    // normal form and numbered first, and the wire found again.
    Refresh(0x400);
    const SchematicHit wire = HitTest(client, false, kHitWiresOnly);
    if (wire.item && wire.item->kind == kItemWire) RunWireDialog(wire.item, ClientToGrid(client, pane));
    return true;
  }
  if (hit.item->kind == kItemObject) {
    ChangeObject(this, hit.item);
    return true;
  }
  if (hit.item->kind != kItemPart) return false;
  // A ground or a jumper has nothing to edit: the click falls through to
  // the schematic's own properties.
  return OpenAttributeDialog(hit.item);
}

}  // namespace kv
