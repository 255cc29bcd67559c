/*
 * Tells from the kind table which attributes and files a component kind takes, and fills the
 * editor's shape, definition and palette lists and the list view of components or shapes. Rows
 * carry their object or number as item data, so a selection is read back without going through its
 * text. What the list view shows is decided beforehand by use counts on the definitions, which
 * FillMarked only reads; whoever sets these marks also has to clear them.
 */
#include "app/component_lists.h"

#include <cstdint>
#include <set>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "circuit/schematic_records.h"
#include "circuit/shape.h"
#include "circuit/shape_library.h"
#include "platform/list_ctrl.h"

namespace kv {

using namespace kv::platform;

namespace {

// The index is the palette number; FillPaletteList counts on exactly ten entries.
constexpr const char* kPaletteNames[] = {"None",      "Palette 1", "Palette 2", "Palette 3", "Palette 4",
                                         "Palette 5", "Palette 6", "Palette 7", "Palette 8", "Palette 9"};

// Valid ids run from 1 up to and including kAttributeNameCount; anything else, or an empty table
// slot, gives an empty name.
std::string AttributeNameOf(int id) {
  return id > 0 && id <= kAttributeNameCount && AttributeNameTable[id] ? AttributeNameTable[id] : "";
}

std::string ShapeNameOf(const ComponentDef& d) {
  if (IsAutoMacroShape(d.ShapeRef)) return "AutoMacro";
  return d.ShapeRef ? d.ShapeRef->name : std::string();
}

}  // namespace

// The range is tested first so that the lookup is not made for a kind outside the table; kind 0
// has no model.
bool KindHasModel(int kind) { return kind > 0 && kind < kComponentKindCount && KindModelType(kind) != nullptr; }

std::string KindModelAttribute(int kind) {
  if (!KindHasModel(kind)) return {};
  return ComponentKindTable[kind].pinClass == 1 ? "TIMING MODEL" : "MODEL";
}

std::string KindValueAttribute(int kind) {
  if (kind <= 0 || kind >= kComponentKindCount) return {};
  return AttributeNameOf(ComponentKindTable[kind].attributes[0]);
}

bool KindAllowsValueAttribute(int kind) {
  return kind != 0 && KindDefinitionType(kind) != kDefTypePinLetters && !KindValueAttribute(kind).empty();
}

// A model takes precedence; macros and subcircuits fall back to their value attribute, and for
// other kinds the empty result means there is no attribute to assign.
std::string KindAssignNameAttribute(int kind) {
  if (KindHasModel(kind)) return KindModelAttribute(kind);
  if (kind == kKindMacro || kind == kKindSubckt) return KindValueAttribute(kind);
  return {};
}

bool KindAllowsPartAttribute(int kind) { return kind != kKindShort && kind != kKindGround && kind != kKindJumper; }

bool KindNeedsFile(int kind) { return KindHasModel(kind) || kind == kKindMacro || kind == kKindSubckt; }

void FillShapeList(CControl* list) {
  if (!list) return;
  // The data is attached at the index AddString returns, which stays right even if the list sorts
  // its entries.
  auto add = [&](const std::string& text, Shape* s) { list->SetItemData(list->AddString(text), std::intptr_t(s)); };
  add("AutoMacro", AutoMacroShape());
  add(MissingShape()->name, MissingShape());
  std::set<std::string> seen;
  for (auto& lib : Libraries().shapeLibraries)
    for (auto& s : lib->shapes)
      if (s->name.find('.') == std::string::npos && seen.insert(s->name).second) add(s->name, s.get());
}

void FillDefinitionList(CControl* list) {
  if (!list) return;
  for (int k = 0; k < kComponentKindCount; ++k) {
    const ComponentKindRow& row = ComponentKindTable[k];
    // Skipped rows make the list position differ from the kind, so the kind itself is stored as
    // the item's data.
    if (row.name && *row.name && !(row.digitalFlags & kDigArray)) list->SetItemData(list->AddString(row.name), k);
  }
}

void FillPaletteList(CControl* list) {
  if (!list) return;
  for (int i = 0; i < 10; ++i) list->SetItemData(list->AddString(kPaletteNames[i]), i);
}

void ClearComponentAndShapeMarks() {
  for (auto& lib : Libraries().shapeLibraries) lib->ClearUseMarks();
  ClearComponentUseCounts();
}

void ComponentListView::Attach(CListCtrl* list, Mode mode) {
  list_ = list;
  mode_ = mode;
  if (!list_) return;
  while (list_->GetColumnCount() > 0) list_->DeleteColumn(0);
  const int quarter = list_->GetClientRect().Width() / 4;
  const bool components = mode == Mode::Components;
  list_->InsertColumn(0, components ? "Name" : "Shape", LVCFMT_LEFT, quarter);
  list_->InsertColumn(1, components ? "Shape" : "Component Name", LVCFMT_LEFT, quarter);
  // The memo gets the remaining width less 16 pixels, but at least 40: a client width of 400 gives
  // columns of 100, 100 and 184.
  list_->InsertColumn(2, "Memo", LVCFMT_LEFT, std::max(40, list_->GetClientRect().Width() - 2 * quarter - 16));
}

void ComponentListView::AddRow(const std::string& first, const std::string& second, const std::string& memo,
                               void* item, bool select) {
  const int row = list_->InsertItem(list_->GetItemCount(), first);
  list_->SetItemText(row, 1, second);
  list_->SetItemText(row, 2, memo);
  list_->SetItemData(row, std::intptr_t(item));
  if (select) list_->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int ComponentListView::FillMarked(bool unknownRow) {
  if (!list_) return 0;
  list_->DeleteAllItems();
  const bool components = mode_ == Mode::Components;
  if (unknownRow) AddRow("Unknown", "", "", MissingComponent(), false);
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions) {
      if (d->UseCount == 0) continue;
      // In shape mode the row's data is the shape pointer, so a definition without a shape cannot
      // have a row.
      if (!components && !d->ShapeRef) continue;
      const std::string shape = ShapeNameOf(*d);
      AddRow(components ? d->Name : shape, components ? shape : d->Name, d->Memo,
             components ? static_cast<void*>(d.get()) : static_cast<void*>(d->ShapeRef), d->UseCount == 2);
    }
  return list_->GetItemCount();
}

void ComponentListView::FillShapes() {
  if (!list_) return;
  ClearComponentAndShapeMarks();
  // Marks one component per distinct shape, so each shape gets a single row however many
  // components use it.
  for (auto& lib : Libraries().componentLibraries)
    for (auto& d : lib->definitions)
      if (d->ShapeRef && !IsAutoMacroShape(d->ShapeRef) && !d->ShapeRef->useMark) {
        d->UseCount = 1;
        d->ShapeRef->useMark = true;
      }
  FillMarked(false);
  std::set<std::string> seen;
  for (auto& lib : Libraries().shapeLibraries)
    for (auto& s : lib->shapes)
      if (!s->useMark && s->name.find('.') == std::string::npos && seen.insert(s->name).second)
        AddRow(s->name, "", "", s.get(), false);
  if (list_->GetItemCount() > 0 && list_->GetNextItem(-1, LVNI_SELECTED) < 0)
    list_->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ClearComponentAndShapeMarks();
}

void* ComponentListView::Selected() const {
  if (!list_) return nullptr;
  const int row = list_->GetNextItem(-1, LVNI_SELECTED);
  // The type behind the pointer depends on the mode: a ComponentDef in Components mode, otherwise
  // a Shape. The caller must cast accordingly.
  return row < 0 ? nullptr : reinterpret_cast<void*>(list_->GetItemData(row));
}

}  // namespace kv
