// Placing a component: the part chosen for placing goes down where the
// user clicks, as one undo step "Add"; when the button is released it gets
// its automatic part name, the default attributes of its kind and the
// values and models of like parts already in the circuit, and the wires
// are rejoined at its pins. A part that would stick out beyond the top or
// left edge, or whose attribute dialog is cancelled, leaves the circuit as
// it was.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "circuit/circuit_file.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "schematic/box_commands.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "schematic/sliders.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// The kind-table flag of kinds whose parts pass their value on to new parts
// of the same definition even though they have a model type (resistors,
// inductors, capacitors, lines, couplings).
constexpr uint32_t kKindFlagPassesValue = 0x1000000;
constexpr int kKindVSpice = 30;
// Kinds that carry a slider.
constexpr int kSliderKinds[] = {kKindBattery, kKindResistor, kKindVSpice, kKindISpice};

template <size_t N>
bool OneOf(int kind, const int (&kinds)[N]) {
  for (int k : kinds)
    if (k == kind) return true;
  return false;
}

const ComponentKindRow* KindRow(int kind) {
  return kind >= 0 && kind < kComponentKindCount ? &ComponentKindTable[kind] : nullptr;
}
bool PassesValue(int kind) {
  const ComponentKindRow* row = KindRow(kind);
  return row && (row->digitalFlags & kKindFlagPassesValue);
}
bool HasModelType(int kind) {
  const ComponentKindRow* row = KindRow(kind);
  return row && row->modelType;
}
// Digital kinds keep their model in "TIMING MODEL".
int ModelAttrId(int kind) {
  return ComponentTypeHasAttr(kind, kAttrTimingModel) && !ComponentTypeHasAttr(kind, kAttrModel) ? kAttrTimingModel
                                                                                                  : kAttrModel;
}
int MainAttrId(int kind) {
  if (const ComponentKindRow* row = KindRow(kind))
    for (uint8_t id : row->attributes)
      if (id) return id;
  return 0;
}

std::string FormatG8(double v) {
  if (v == 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.8g", v);
  return text;
}

// True when the part reaches beyond the top or left edge of the page.
bool ExtentOutsideArea(SchematicItem& item) {
  const CRect& e = ItemExtent(item);
  return e.left < 0 || e.top < 0;
}

// Fills the kind's default attributes; empty texts take their defaults.
void SetDefaultAttrs(SchematicItem& item, const std::string& power, const std::string& ground,
                     const std::string& value, const std::string& model, const std::string& io,
                     const ComponentDef* flagsDef, bool withWindow) {
  if (!item.def) return;
  const int kind = item.def->Kind;
  if (kind == kKindGround || kind == kKindJumper) return;
  if (kind != kKindBlank && !item.FindAttr(kAttrPart)) item.SetAttr(kAttrPart, "");
  const ComponentKindRow* row = KindRow(kind);
  if (!row) return;
  const int modelId = ModelAttrId(kind);
  bool firstSlot = true;
  for (uint8_t id : row->attributes) {
    if (!id) continue;
    std::string text;
    switch (id) {
      case kAttrModel:
      case kAttrTimingModel: text = model; break;
      case kAttrFile: text = kind == kKindMacro ? item.def->Name : std::string(); break;
      case kAttrName: text = item.def->Name; break;
      case kAttrIoModel: text = io.empty() ? "IO_STD" : io; break;
      case kAttrMnTyMx: case kAttrIoLevel: case kAttrTimeStep: text = "0"; break;
      case kAttrPower: text = power.empty() ? "$G_DPWR" : power; break;
      case kAttrGround: text = ground.empty() ? "$G_DGND" : ground; break;
      case kAttrFormat:
        if (kind == kKindStim) text.assign(size_t(std::clamp(item.def->PinCount(), 0, 512)), '1');
        break;
      default: text = firstSlot ? value : std::string(); break;
    }
    Attribute& a = item.SetAttr(int(id), text);
    const bool shown = kind == kKindBlank || (flagsDef && (flagsDef->Mask & kMaskShowModel) && id == modelId) ||
                       (flagsDef && (flagsDef->Mask & kMaskShowValue) && firstSlot);
    if (shown) a.flags |= kAttrShowValue;
    firstSlot = false;
  }
  if (!withWindow) return;
  if (OneOf(kind, kSliderKinds)) {
    item.SetAttr("SLIDER_MIN", "0");
    item.SetAttr("SLIDER_MAX", "1");
  }
  if (kind != kKindTie && kind != kKindBlank) {
    if (!item.FindAttrByName("PACKAGE")) item.SetAttr("PACKAGE", "");
    item.SetAttr("COST", FormatG8(item.def->Cost));
    item.SetAttr("POWER", FormatG8(item.def->Power));
  }
}

}  // namespace

SchematicItem* CCirDraw::PlaceComponentAt(CPoint p) {
  ComponentDef* def = GetUiState().placingComponent;
  if (!def) return nullptr;
  SaveViewForUndo("Add");
  int code = 0;
  if (!def->ShapeRef) code = 15055;
  else if (p.x < 1 || p.x >= kSheetSize || p.y < 1 || p.y >= kSheetSize) code = 15055;
  if (code) {
    // Nothing was placed: the step goes and the one before it comes back.
    PopUndo(false);
    if (code != 15055) ReportMessage("dE", this, code);
    return nullptr;
  }
  SelectAllOrNone(doc, kSelectItems | kSelectTexts, 0, 0);
  SchematicItem* item = doc.NewItem(kItemPart);
  item->marks = kMarkSelected;
  item->x1 = item->x2 = p.x;
  item->y1 = item->y2 = p.y;
  item->page = int16_t(PaneOfPage(ActivePane() < 0 ? 3 : ActivePane()));
  item->def = def;
  if (def->ShapeName == "AutoMacro") item->macroBox = NewAutoMacroBox(*def);
  item->orientation = int16_t((def->Mask >> 8) & 7);
  item->nodes.assign(size_t(def->PinCount()), 0);
  return item;
}

void CCirDraw::LayOutAttributeTexts(SchematicItem& item) {
  CMDIFrameWnd* main = GetMainMDIFrame();
  if (!IsWindow() || !main || !main->IsWindow()) return;
  DrawContext context;
  context.Attach(main->GetDC());
  if (!context.DC()) return;
  LayoutAttrTexts(item, context);
  main->ReleaseDC(context.DC());
}

void CCirDraw::FinishPlacement(SchematicItem* item) {
  ComponentDef* def = item->def;
  const int kind = def->Kind;
  bool accepted = !ExtentOutsideArea(*item);
  if (accepted && kind != kKindGround && kind != kKindJumper) {
    const std::string name = partNames.NextPartName(kind);
    if (kind != kKindBlank) {
      Attribute& part = item->SetAttr(kAttrPart, name);
      if (def->Mask & kMaskShowPart) part.flags |= kAttrShowValue;
    }
    std::string power, ground, io, model, value;
    const int modelId = ModelAttrId(kind), mainId = MainAttrId(kind);
    const ComponentKindRow* row = KindRow(kind);
    const SchematicItem* packageSource = nullptr;
    uint8_t packagePins = 0, pinMarkers = 0;
    // The last like part in the list wins.
    for (auto& owned : doc.items) {
      const SchematicItem& other = *owned;
      if (&other == item || other.kind != kItemPart || !other.def) continue;
      const int otherKind = other.def->Kind;
      auto take = [&](std::string& to, int id) {
        if (std::string t = other.AttrText(id); !t.empty()) to = t;
      };
      if (kind == kKindPullup || kind == kKindPulldn) {
        take(io, kAttrIoModel);
      } else if (HasModelType(kind) && HasModelType(otherKind) && row &&
                 std::string_view(KindRow(otherKind)->modelType) == row->modelType) {
        take(io, kAttrIoModel);
        take(model, ModelAttrId(otherKind));
      }
      if ((!HasModelType(kind) || PassesValue(kind)) && other.def == def && mainId) take(value, mainId);
      if (other.def == def) {
        packagePins = other.showPackagePins;
        pinMarkers = other.showPinMarkers;
        if (!other.AttrText(AttrIdByName("PACKAGE")).empty()) packageSource = &other;
      }
      take(power, kAttrPower);
      take(ground, kAttrGround);
    }
    SetDefaultAttrs(*item, power, ground, value, model, io, def, IsWindow());
    if (packageSource)
      for (const char* attr : {"PACKAGE", "GATE", "COMPNAME"})
        if (const Attribute* a = packageSource->FindAttrByName(attr)) item->SetAttr(attr, a->text);
    item->showPackagePins = packagePins;
    item->showPinMarkers = pinMarkers;
    if (def->Mask & kMaskPinNames) item->styleBits |= 0x8000;
    if (def->Mask & kMaskPinNumbers) item->showPackagePins = 1;
    const bool displayKind = kind == kKindDigitalLed || kind == kKindSevenSegment || kind == kKindDigitalSwitch;
    if ((def->Mask & kMaskNameToModel) && !displayKind) {
      item->SetAttr(HasModelType(kind) ? modelId : mainId, def->Name);
      if (Attribute* part = item->FindAttr(kAttrPart))
        if (((def->Mask & kMaskShowModel) && HasModelType(kind)) || ((def->Mask & kMaskShowValue) && !HasModelType(kind)))
          part->flags |= kAttrShowValue;
    }
    const bool dialog = !displayKind && !((def->Mask & kMaskNameToModel) && !PassesValue(kind));
    // The texts stand at their places while the dialog is open.
    LayOutAttributeTexts(*item);
    if (dialog) accepted = EditAttributes(item, nullptr, 0, true) == IDOK;
    if (accepted) {
      LayOutAttributeTexts(*item);
      partNames.CountPartName(*item);
      FitSliderRange(*item);
    }
  }
  if (!accepted) {
    item->marks = 0;
    std::erase_if(doc.items, [item](const std::unique_ptr<SchematicItem>& it) { return it.get() == item; });
    PopUndo(false);
    partNames.Recount(doc);
    Invalidate();
    return;
  }
  AddToRecentComponents(def->Name.c_str());
  OnDocumentChanged();
  Rewire(item, false);
  Invalidate();
}

}  // namespace kv
