// A double click edits what lies under it: an attribute text in place, a
// grid text or flag in its sheet, a graphic object in its dialog.
#include "circuit/circuit_document.h"
#include "schematic/extents.h"
#include "schematic/graphic_objects.h"
#include "schematic/schematic_view.h"

namespace kv {

using namespace kv::platform;

bool CCirDraw::EditObject(CPoint client, int pane) {
  if (pane < 0 || IsTextPane(pane)) return false;
  const int page = PaneOfPage(pane);
  // The point in eighths, where texts are measured.
  const CRect r = PaneRect(pane);
  const auto& rec = PageRecord(pane).panes[pane];
  const double scale = GetPaneScale(pane);
  const CPoint at{int((client.x - r.left) * scale) + rec.scrollX, int((client.y - r.top) * scale) + rec.scrollY};
  if (drawState.displayOptions & kShowAttributeText)
    for (auto it = doc.items.rbegin(); it != doc.items.rend(); ++it) {
      SchematicItem& item = **it;
      if (item.page != page || item.level != 1 || item.attrLayoutStale) continue;
      for (Attribute& a : item.attributes) {
        CRect box = a.displayRect;
        NormalizeRect(box);
        if ((a.flags & (kAttrShowName | kAttrShowValue)) && box.PtInRect(at)) return StartInplaceEdit(&item, &a);
      }
    }
  if (drawState.displayOptions & kShowGridText) {
    MeasureContext measure;
    GridText* hit = nullptr;
    for (auto it = doc.gridTexts.rbegin(); it != doc.gridTexts.rend() && !hit; ++it)
      if ((*it)->page == page && (*it)->level == 1 && GridTextBounds(**it, measure.Context()).PtInRect(at))
        hit = it->get();
    if (hit) {
      EditGridText(hit);
      return true;
    }
  }
  const CPoint grid = PaneToDoc(ClientToPane(client, pane), pane);
  for (auto it = doc.items.rbegin(); it != doc.items.rend(); ++it) {
    SchematicItem& item = **it;
    if (item.page != page || !ItemHitTest(item, {8 * grid.x, 8 * grid.y})) continue;
    if (item.kind != kItemObject) return false;
    ChangeObject(this, &item);
    return true;
  }
  return false;
}

}  // namespace kv
