// The schematic view's hit test and the handle and text tests it is made
// of. Selected items are tried first, so a click on a selected part that a
// grid text overlaps takes the part; among the rest a grid text wins.
#include "schematic/hit_test.h"

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/shape.h"
#include "schematic/box_commands.h"
#include "schematic/drag_tracker.h"
#include "schematic/extents.h"
#include "schematic/schematic_view.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kHandleTolerance = 4;  // pixels
// Which handles a kind offers: the two ends of lines and wires, the side
// middles of a diamond, all eight otherwise.
constexpr int kEndHandles = 0x81, kSideHandles = 0x5A, kAllHandles = 0xFF;

bool IsAutoMacroPart(const SchematicItem& item) {
  return item.kind == kItemPart && item.def && item.def->ShapeRef && IsAutoMacroShape(item.def->ShapeRef) &&
         item.macroBox;
}

}  // namespace

int HitAutoMacroBoxHandle(const CCirDraw& view, SchematicItem& item, const HitRequest& request) {
  if (!item.macroBox) return 0;
  const int32_t* r = item.macroBox->rect;
  // The box is kept in eighths about the part's origin; its handles are
  // tested in pixels, like the ones drawn.
  const CPoint origin = view.GridToClient({item.x1, item.y1}, request.pane);
  const double scale = view.GetPaneScale(request.pane);
  const CRect box{origin.x + int(r[0] / scale), origin.y + int(r[1] / scale), origin.x + int(r[2] / scale),
                  origin.y + int(r[3] / scale)};
  if (const int handle = HitResizeHandle(box, request.client, kHandleTolerance, kAllHandles)) return handle;
  for (int pin = 0; item.def && pin < item.def->PinCount(); ++pin) {
    int32_t x, y;
    GetPinPosition(item, pin, x, y);
    const CPoint p = view.GridToClient({x, y}, request.pane);
    if (NearPoint(p.x, p.y, request.client, kHandleTolerance)) return pin + kHandlePinBit;
  }
  return 0;
}

int HitItemHandle(const CCirDraw& view, SchematicItem& item, const HitRequest& request) {
  if (!(item.marks & kMarkSelected)) return 0;
  if (item.kind == kItemPart) return IsAutoMacroPart(item) ? HitAutoMacroBoxHandle(view, item, request) : 0;
  const CPoint a = view.GridToClient({item.x1, item.y1}, request.pane);
  const CPoint b = view.GridToClient({item.x2, item.y2}, request.pane);
  const int kind = GraphicKindOf(item.styleBits);
  const int mask = item.kind == kItemWire || kind == kGraphicLine ? kEndHandles
                   : kind == kGraphicDiamond                      ? kSideHandles
                                                                  : kAllHandles;
  return HitResizeHandle({a.x, a.y, b.x, b.y}, request.client, kHandleTolerance, mask);
}

GridText* HitGridText(const CCirDraw& view, const HitRequest& request) {
  MeasureContext measure;
  for (auto& owned : view.doc.gridTexts) {
    GridText& t = *owned;
    if (t.page != request.page || t.level != 1) continue;
    if ((request.filter & kHitSelectedOnly) && !(t.marks & kMarkSelected)) continue;
    if (GridTextBounds(t, measure.Context()).PtInRect(request.eighths)) return &t;
  }
  return nullptr;
}

Attribute* CCirDraw::PickedAttribute() const {
  if (!pickedAttrItem || pickedAttr < 0) return nullptr;
  for (auto& owned : doc.items)
    if (owned.get() == pickedAttrItem)
      return size_t(pickedAttr) < owned->attributes.size() ? &owned->attributes[size_t(pickedAttr)] : nullptr;
  return nullptr;
}

void CCirDraw::PickAttribute(SchematicItem* item, Attribute* attr) {
  pickedAttrItem = attr ? item : nullptr;
  pickedAttr = attr && item ? int(attr - item->attributes.data()) : -1;
}

SchematicHit CCirDraw::HitTest(CPoint client, bool handlesOnly, int filter) {
  SchematicHit hit;
  const int pane = PaneFromPoint(client);
  if (pane < 0 || IsTextPane(pane)) return hit;
  HitRequest request;
  request.pane = pane;
  request.page = PaneOfPage(pane);
  request.filter = filter;
  // Handles and outlines are tested at the grid point under the mouse, so
  // what the screen shows and what the document holds agree; texts at the
  // mouse point itself.
  request.grid = ClientToGrid(client, pane);
  request.client = GridToClient(request.grid, pane);
  request.eighths = ClientToEighths(client, pane);
  const CPoint at{8 * request.grid.x, 8 * request.grid.y};
  const bool inBox = selectBox.left != -1 && selectBox.PtInRect(request.grid);
  const bool attributes = (filter & kHitAttributeTexts) && !inBox && (drawState.displayOptions & kShowAttributeText);

  for (int pass = 0; pass < 2 && !hit; ++pass) {
    for (auto& owned : doc.items) {
      SchematicItem& item = *owned;
      if (item.level != 1 || item.page != request.page) continue;
      const bool selected = item.marks & kMarkSelected;
      if (pass == 0 && !selected) continue;
      if (handlesOnly) {
        if (const int handle = HitItemHandle(*this, item, request)) hit = {&item, nullptr, nullptr, handle, &item.marks};
      } else if (selected || &item == placedItem || !(filter & kHitSelectedOnly)) {
        if (attributes && !item.attrLayoutStale)
          for (Attribute& a : item.attributes) {
            CRect box = a.displayRect;
            NormalizeRect(box);
            if ((a.flags & (kAttrShowName | kAttrShowValue)) && box.PtInRect(request.eighths)) {
              pickedAttrMarks = PickedAttribute() == &a ? kMarkSelected : 0;
              return {&item, &a, nullptr, 0, &pickedAttrMarks};
            }
          }
        if (item.kind == kItemPart && !item.def) continue;
        if ((filter & kHitWiresOnly) && item.kind != kItemWire) continue;
        if ((filter & kHitNoObjects) && item.kind == kItemObject) continue;
        if ((filter & kHitPartsOnly) && item.kind != kItemPart) continue;
        if (const int handle = selected ? HitItemHandle(*this, item, request) : 0)
          hit = {&item, nullptr, nullptr, handle, &item.marks};
        else if (ItemHitTest(item, at))
          hit = {&item, nullptr, nullptr, 0, &item.marks};
      }
      if (hit) break;
    }
    if (pass == 0 && hit) return hit;
  }
  if (!handlesOnly && (drawState.displayOptions & kShowGridText))
    if (GridText* text = HitGridText(*this, request)) hit = {nullptr, nullptr, text, 0, &text->marks};
  return hit;
}

}  // namespace kv
