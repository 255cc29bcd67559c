// Edit > Change > Font and Color of the schematic view: the text area's own
// font and colour while it has the keyboard, otherwise the font or colour
// of the selected parts (their attribute texts), wires, grid texts and the
// attribute being edited in place, as one undo step.
#include <utility>
#include <vector>

#include "circuit/circuit_document.h"
#include "schematic/box_commands.h"
#include "schematic/inplace_edit.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "ui/font_sheet.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr uint8_t kRotationBits = 0x70;

bool Selected(uint8_t marks) { return marks & kMarkSelected; }

// The last selected part and grid text: the sheets open on their font or
// colour.
std::pair<const SchematicItem*, const GridText*> LastSelectedPartAndText(const CircuitDocument& doc) {
  const void* lastItem = nullptr;
  const void* lastText = nullptr;
  CountSelectedOfKind(doc, 1, &lastItem);
  CountSelectedOfKind(doc, 2, &lastText);
  return {static_cast<const SchematicItem*>(lastItem), static_cast<const GridText*>(lastText)};
}

}  // namespace

// The attribute open in the in-place edit: the edit is stored first (the
// sheet takes the keyboard), and the attribute found again by its place.
Attribute* CCirDraw::TakePendingAttribute() {
  if (!inplaceEdit || !inplaceEdit->IsWindow()) return nullptr;
  SchematicItem* item = inplaceEdit->Item();
  Attribute* attr = inplaceEdit->LiveAttr();
  if (!item || !attr) return nullptr;
  const size_t index = size_t(attr - item->attributes.data());
  CommitInplaceEdit();
  for (auto& it : doc.items)
    if (it.get() == item) return index < item->attributes.size() ? &item->attributes[index] : nullptr;
  return nullptr;
}

bool CCirDraw::TextStyleCommandEnabled() const {
  if (HasInputFocus()) return true;
  if (inplaceEdit && inplaceEdit->IsWindow() && inplaceEdit->LiveAttr()) return true;
  for (const auto& t : doc.gridTexts)
    if (Selected(t->marks)) return true;
  for (const auto& it : doc.items)
    if (Selected(it->marks) && it->kind != kItemWire) return true;
  return false;
}

void CCirDraw::OnFont() {
  if (HasInputFocus()) {
    FontSpec font = textFont;
    if (!RunFontSheet(this, font, font.colour)) return;
    ApplyTextFont(font, true);
    MarkModified();
    return;
  }
  Attribute* pending = TakePendingAttribute();
  const auto [item, text] = LastSelectedPartAndText(doc);
  if (!item && !text && !pending) return;
  FontSpec font = pending ? pending->font
                  : text  ? text->font
                  : item && !item->attributes.empty() ? item->attributes.front().font
                                                      : doc.settings.attributeText;
  font.style = uint8_t(font.style & ~kRotationBits);
  if (!RunFontSheet(this, font, font.colour)) return;
  SaveViewForUndo("Font Change");
  MarkModified();
  if (pending) CopyFontSpec(pending->font, font);
  for (auto& it : doc.items) {
    const bool holdsPending = pending && pending >= it->attributes.data() &&
                              pending < it->attributes.data() + it->attributes.size();
    if (Selected(it->marks))
      for (auto& a : it->attributes) CopyFontSpec(a.font, font);
    if (Selected(it->marks) || holdsPending) it->attrLayoutStale = it->extentStale = true;
  }
  for (auto& t : doc.gridTexts) {
    if (!Selected(t->marks)) continue;
    const uint8_t turn = uint8_t(t->font.style & kRotationBits);
    CopyFontSpec(t->font, font);
    t->font.style = uint8_t((t->font.style & ~kRotationBits) | turn);
  }
  InvalidateExtents();
  Invalidate();
}

void CCirDraw::OnColor() {
  if (HasInputFocus()) {
    OnChangeColor();
    return;
  }
  Attribute* pending = TakePendingAttribute();
  const auto [item, text] = LastSelectedPartAndText(doc);
  if (!item && !text && !pending) return;
  uint8_t colour = pending ? pending->font.colour : text ? text->font.colour : item->style.colour;
  // The step begins once a colour is chosen: a cancelled choice keeps the
  // step the user may still want to undo.
  if (!RunColorDialog(this, colour)) return;
  SaveViewForUndo("Color Change");
  MarkModified();
  if (pending) pending->font.colour = colour;
  for (auto& it : doc.items) {
    if (!Selected(it->marks)) continue;
    it->style.colour = colour;
    if (it->style.fillColour != kColourNone) it->style.fillColour = colour;
    for (auto& a : it->attributes) a.font.colour = colour;
  }
  for (auto& t : doc.gridTexts)
    if (Selected(t->marks)) t->font.colour = colour;
  Invalidate();
}

}  // namespace kv
