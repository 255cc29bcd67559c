// The component attribute dialog: its layout, the attribute list and the
// fields of the selected attribute, the part's display switches, stepping
// between parts and kinds, and the write-back of the working copy. The
// rules behind the model grid, the model text, the help lines and the
// source fields are in attribute_rules.cpp.
#include "schematic/attribute_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/package_library.h"
#include "circuit/user_waveform_names.h"
#include "core/file_paths.h"
#include "core/heap_string.h"
#include "core/messages.h"
#include "core/run_memory.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"
#include "platform/paths.h"
#include "platform/resource_registry.h"
#include "platform/window_backend.h"
#include "schematic/box_commands.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "schematic/sliders.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/file_dialogs.h"
#include "ui/font_sheet.h"
#include "ui/input_dialog.h"
#include "ui/list_select_dialog.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// Kinds index ComponentKindTable through RowOf, so this number has to stay in step with that
// table.
constexpr int kKindVSpiceSource = 30;
// The POWER and COST attributes (a part's watts and price).
constexpr int kAttrIdPower = 60, kAttrIdCost = 61;
// Attributes a part shows but no list line offers.
constexpr uint16_t kAttrHiddenLine = 0x100;

// Returned by reference so that OnInitDialog can clear it. The flag is static and outlives each
// dialog object, which is why only the first dialog gets the computed position.
bool& FirstOpening() {
  static RunMemory<bool> first{true};
  return *first;
}

// Null for kind 0 and for numbers past the table. LayoutAndFill uses kind 0 for a part without a
// definition, so callers test the row before reading it.
const ComponentKindRow* RowOf(int kind) {
  return kind > 0 && kind < kComponentKindCount ? &ComponentKindTable[kind] : nullptr;
}

// Kinds whose parts carry no attributes: "^" and "V" pass them by.
bool HasNoAttributes(int kind) {
  // A kind outside the table counts as having no attributes; the row is tested first, so
  // KindDefinitionType is asked only about kinds in range.
  const ComponentKindRow* row = RowOf(kind);
  return !row || KindDefinitionType(kind) == kDefTypePinLetters;
}

// Looks at the id alone. CAttributeDlg::IsModelAttr narrows this to the model attributes the shown
// part really uses.
bool IsModelAttrId(int id) { return id == kAttrModel || id == kAttrTimingModel || id == kAttrIoModel; }

// A model name keeps letters, digits and _ $ / - + * %.
std::string CleanModelName(const std::string& text) {
  // Other characters are dropped, not replaced: "2N 2222(A)" becomes "2N2222A". The cast is needed
  // because isalnum is undefined for negative char values.
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$/-+*%", c)) out += c;
  return out;
}

// Used by OnNewModel to compare model names without regard to case.
std::string UpperText(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks and tabs only; line breaks at the ends stay. An all-blank text gives an empty
// string, and testing a for npos first keeps substr from being called with a position past the
// end.
std::string Trimmed(std::string s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// One set of hooks shared by all attribute dialogs. The code here tests each hook before calling
// it, so the dialog also works with none set; LayoutAndFill then leaves the plot controls
// disabled.
ModelPlotHooks& GetModelPlotHooks() {
  static ModelPlotHooks hooks;
  return hooks;
}

// The order counts: LayoutAndFill adds the names to the plot list in this order, and PlotType
// hands out the position chosen there. An empty result disables plotting for the kind.
std::vector<std::string> ModelPlotTypes(int kind) {
  switch (kind) {
    case kKindBattery: case kKindPulseSource: case kKindSineSource: case kKindVSpiceSource:
      return {"Voltage vs. Time"};
    case kKindISpice: case kKindIsource: return {"Current vs. Time"};
    case kKindDiode: return {"If vs. Vf"};
    case kKindNpn: case kKindPnp: case kKindNpn4: case kKindPnp4:
      return {"Ic vs. Vce", "DC Current Gain", "Vce Saturation Voltage", "Beta vs. Frequency"};
    case kKindPmos: case kKindNmos: case kKindPjfet: case kKindNjfet: case kKindGaasfet: return {"Vds vs. Id"};
    case kKindOpamp: return {"Bode Plot"};
    default: return {};
  }
}

// ------------------------------------------------------------ construction

void CAttributeDlg::StartWorking(SchematicItem* part) {
  // The dialog edits a copy, and Finish writes it back to part_. The copy is reset before CopyFrom
  // so that nothing of the part shown before can remain. An initialAttr_ of -1 leaves the choice
  // of the first line to LayoutAndFill.
  part_ = part;
  working_ = SchematicItem();
  working_.CopyFrom(*part);
  initialAttr_ = -1;
}

bool CAttributeDlg::OnInitDialog() {
  if (FirstOpening()) {
    FirstOpening() = false;
    // The first opening: the dialog's right edge on the document area's right edge.
    CRect area = GetWorkArea();
    // The main frame's rectangle replaces the work area only if it has a width; otherwise the work
    // area stands.
    if (CWnd* main = GetMainMDIFrame()) {
      CRect m = main->GetWindowRect();
      if (m.Width() > 0) area = m;
    }
    const CRect r = GetWindowRect();
    // Set before the base class initialises the dialog. In an area from 0 to 1280 a dialog 700
    // wide starts at 580; in an area only 600 wide the difference would be -100, and the maximum
    // keeps the left edge at 0.
    if (savedPos) *savedPos = {std::max(area.left, area.right - r.Width()), area.top};
  }
  CDialog2::OnInitDialog();
  // Dialog units turn into pixels here. 156 is where the exchangeable lower part begins, so
  // fixedHeight_ is the height that SizeDialog always needs above it.
  CRect textTop{0, 156, 0, 156};
  MapDialogRect(textTop);
  fixedHeight_ = textTop.top;
  fullWidth_ = GetClientRect().Width();
  // The parameter grid: 20 rows of three name and value cells.
  CRect cells{6, 156, 418, 156};
  MapDialogRect(cells);
  // This rectangle only carries two sizes through the mapping: a label width of 60 units and a row
  // height of 14.
  CRect row{0, 0, 60, 14};
  MapDialogRect(row);
  CFieldGrid::Layout layout;
  layout.area = {cells.left, cells.top, cells.right, cells.top + 20 * row.bottom};
  layout.columns = 3;
  layout.rows = 20;
  layout.rowHeight = row.bottom;
  layout.labelWidth = row.right;
  gridCells_.Create(*this, layout, kAttrGridLabelFirst, kAttrGridEditFirst, kAttrGridBar);
  // The grid stays hidden until LayoutAndFill knows the kind and how many cells its model needs.
  gridCells_.Show(0, 0, false);
  // The source parameters take the places of the grid's first cells.
  for (int slot = 0; slot < kSourceParamSlots; ++slot) {
    // Label and edit ids both advance with the slot, so other code reaches a slot's pair by adding
    // the slot to the two first ids. Both controls start hidden, since only SPICE-form sources use
    // them.
    const CRect r = gridCells_.CellRect(slot);
    CreateControl("Static", "", SS_RIGHT, CRect{r.left, r.top + 2, r.left + layout.labelWidth, r.bottom},
                  kAttrParamLabelFirst + UINT(slot))
        ->ShowWindow(SW_HIDE);
    CreateControl("Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                  CRect{r.left + layout.labelWidth + layout.gap, r.top, r.right, r.bottom},
                  kAttrParamEditFirst + UINT(slot))
        ->ShowWindow(SW_HIDE);
  }
  if (CControl* list = GetDlgItem(kAttrList)) list->SetTabStops({48});
  for (int f = 0; f < kSourceFormatCount; ++f) GetDlgItem(kAttrFormatCombo)->AddString(SourceFormatName(f));
  LayoutAndFill();
  if (placementMode_)
    for (UINT id : {kAttrPrevious, kAttrNext, kAttrPreviousKind, kAttrNextKind}) ShowDlgItem(id, false);
  navigation_ = kStay;
  // The whole value is selected, so the first key typed replaces it.
  if (CControl* combo = GetDlgItem(kAttrValueCombo)) {
    combo->SetFocus();
    combo->SetEditSel(0, -1);
  }
  return false;  // the focus is set
}

// ---------------------------------------------------------- layout, filling

void CAttributeDlg::LayoutAndFill() {
  // Runs at the opening and again when Finish steps to a part of another kind. It settles which
  // model the kind has, sizes the lower area, fills the lists and ends with SelectAttr. For a part
  // of the same kind Finish does a shorter refill and keeps the layout.
  kind_ = working_.def ? working_.def->Kind : 0;
  sourceMode_ = kind_ == kKindISpice || kind_ == kKindVSpiceSource;
  const ComponentKindRow* row = RowOf(kind_);
  const char* typeName = KindModelType(kind_);
  modelType_ = typeName ? FindModelType(typeName) : -1;
  // Kinds of pin class 1 keep their model name in the timing model attribute, except for the
  // DOUTPUT and DINPUT types, which the next line puts back to the plain model attribute.
  modelAttr_ = row && row->pinClass == 1 ? kAttrTimingModel : kAttrModel;
  if (modelType_ == kModelDOUTPUT || modelType_ == kModelDINPUT) modelAttr_ = kAttrModel;
  hasModel_ = modelType_ >= 0;
  // An optional model still gets its grid; the flag only stops the MODEL line from being picked as
  // the first selection.
  modelOptional_ = row && (row->digitalFlags & 0x1000000);
  // A part with no model of its own kind but with an I/O model attribute is treated as having that
  // one, with UIO as its type. If it has both, the kind's own type stays the main one and
  // IsModelAttr accepts either line.
  if (!hasModel_ && working_.FindAttr(kAttrIoModel)) {
    hasModel_ = true;
    modelAttr_ = kAttrIoModel;
    modelType_ = kModelUIO;
  }
  // The old part's model is let go before the state describing it is reset below.
  ReleaseModel();
  modelChanged_ = modelNameChanged_ = copyModelFromLibrary_ = typeAdjusted_ = false;
  modelName_.clear();
  // -1 matches no type, so the comparison with shownType_ in SelectAttr can't take an earlier
  // part's model for the present one.
  modelEntry_ = shownType_ = listedType_ = -1;
  listFilledModel_ = listFilledIO_ = false;
  textModified_ = false;

  // The source group only for SPICE-form sources.
  for (UINT id = kAttrDcLabel; id <= kAttrFormatCombo; ++id) ShowDlgItem(id, sourceMode_);
  // The loop above goes through every id from kAttrDcLabel to kAttrFormatCombo, so a control whose
  // id is put between them is shown and hidden with the source group.
  if (!sourceMode_) {
    for (int slot = 0; slot < kSourceParamSlots; ++slot) {
      ShowDlgItem(kAttrParamLabelFirst + UINT(slot), false);
      ShowDlgItem(kAttrParamEditFirst + UINT(slot), false);
    }
    ShowDlgItem(kAttrPwl, false);
  }
  // These two kinds have a text of many lines. It starts at the same height as the parameter grid,
  // so the lower area is made tall enough for the larger of them.
  const bool hasText = kind_ == kKindSubckt || kind_ == kKindStim;

  // The room left below the fixed part, and how much of it the grid takes.
  const CRect work = GetWorkArea();
  // Never less than three rows, even on a small screen; the 80 pixels are held back. With a work
  // area 1000 high and a fixed part of 300, 620 pixels are left.
  const int available = std::max(gridCells_.RowHeight() * 3, work.Height() - fixedHeight_ - 80);
  int lower = 0;
  if (hasModel_) {
    // Rounded up to whole rows of three cells: 50 shown parameters give 52 / 3 = 17 rows.
    int rowsNeeded = (ModelType(modelType_).shownCount + 2) / 3;
    // A part can also have an I/O model, and choosing that line changes the grid's type without a
    // new layout. The rows are therefore counted for the larger of the two types.
    if (working_.FindAttr(kAttrIoModel) && modelType_ != kModelUIO)
      rowsNeeded = std::max(rowsNeeded, (ModelType(kModelUIO).shownCount + 2) / 3);
    // Twenty is the number of rows the grid was created with, so more can't be shown even on a
    // tall screen. With 620 pixels and rows of 28, 22 would fit and 20 are used.
    const int fitRows = std::max(1, std::min(available / gridCells_.RowHeight(), 20));
    const int rows = std::clamp(rowsNeeded, 1, fitRows);
    // Cells, not parameters: the last row may have cells without a parameter, and parameters
    // beyond this number are reached with the grid's scroll bar.
    visibleCells_ = rows * 3;
    lower = rows * gridCells_.RowHeight();
  } else {
    visibleCells_ = 0;
  }
  gridCells_.Show(visibleCells_, 0, false);
  if (hasText) {
    CRect r{6, 156, 440, 256};
    MapDialogRect(r);
    // The text box gives up height on a small screen, down to the room computed above.
    r.bottom = r.top + std::min(r.Height(), available);
    GetDlgItem(kAttrTextEdit)->MoveWindow(r);
    GetDlgItem(kAttrTextEdit)->SetTabStops({12});
    lower = std::max(lower, r.Height() + 4);
  }
  ShowDlgItem(kAttrTextEdit, kind_ == kKindSubckt);
  if (sourceMode_) {
    const int height = std::min(available, 5 * gridCells_.RowHeight());
    CRect r{6, 156, 440, 156};
    MapDialogRect(r);
    r.bottom = r.top + height;
    GetDlgItem(kAttrPwl)->MoveWindow(r);
    lower = std::max(lower, height);
    // A blank source value gets a starting form that the source fields can show. It goes into the
    // working copy, so Cancel drops it and OK writes it to the part.
    if (Attribute* value = working_.FindAttr(kAttrValue); value && Trimmed(value->text).empty())
      value->text = "PULSE 0 0";
  }
  ShowDlgItem(kAttrModelList, hasModel_);
  // The grid, the text box and the PWL box start at the same top, so lower is the tallest of those
  // in use, not their sum.
  SizeDialog(lower);
  SetCaption();

  currentAttr_ = working_.FindAttr(kAttrPart) ? 0 : -1;
  if (hasModel_) FillModelList(modelType_, modelAttr_ == kAttrIoModel);
  // The plot types of the kind.
  CControl* plotTypes = GetDlgItem(kAttrPlotTypes);
  plotTypes->ResetContent();
  for (const std::string& t : ModelPlotTypes(kind_)) plotTypes->AddString(t);
  plotTypes->SetCurSel(plotTypes->GetCount() ? 0 : -1);
  ReadMacroParams();
  // Both are needed: a kind with plot types and a hook that can open a plot.
  const bool plotting = plotTypes->GetCount() > 0 && GetModelPlotHooks().open;
  EnableDlgItem(kAttrPlotTypes, plotting);
  EnableDlgItem(kAttrPlot, plotting);
  FillAttrList();
  SetDisplaySwitches();

  // The first selection.
  int first = initialAttr_;
  CControl* list = GetDlgItem(kAttrList);
  // Without a valid wanted line the second one is taken, or the first if there is no second. A
  // stimulus goes to its COMMAND line instead, and a part that needs a model to its MODEL line.
  // The list text begins with the attribute's name, so a match at position 0 is enough.
  if (first < 0 || first >= list->GetCount()) {
    first = list->GetCount() > 1 ? 1 : 0;
    const std::string prefix = kind_ == kKindStim ? "COMMAND" : "MODEL";
    if (kind_ == kKindStim || (hasModel_ && !modelOptional_))
      for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetItemText(i).rfind(prefix, 0) == 0) {
          first = i;
          break;
        }
  }
  list->SetCurSel(first);
  ShowDlgItem(kAttrIdeal, hasModel_ && modelType_ == kModelTRN);
  ShowDlgItem(kAttrLossy, hasModel_ && modelType_ == kModelTRN);
  CheckRadioButton(kAttrIdeal, kAttrLossy, kAttrIdeal);
  // The grid is loaded even when the first line isn't a model attribute; the kind's main type is
  // used then.
  if (hasModel_) {
    const Attribute* a = AttrAt(first);
    const int type = a && IsModelAttr(*a) ? TypeOfModelAttr(*a) : modelType_;
    LoadModel(type, false);
  }
  if (hasText) ShowPartText(true);
  if (sourceMode_) FillSourceFields(true);
  // Comes after the lists and the model are ready, because it reads the chosen line, enables the
  // grid by it and sets the focus.
  SelectAttr(first);
  Invalidate();
}

// Changes the height and keeps the left edge. In a work area from 0 to 800, a height of 600 at top
// 300 would end at 900, so the top moves up to 200. A dialog taller than the work area starts at
// its top and runs past the bottom.
void CAttributeDlg::SizeDialog(int lowerHeight) {
  const int bottomGap = 8;
  int height = fixedHeight_ + lowerHeight + bottomGap;
  if (promptBar.attached) height += promptBar.addedHeight;
  CRect r = GetWindowRect();
  const CRect work = GetWorkArea();
  int top = std::max(r.top, work.top);
  if (top + height > work.bottom) top = std::max(work.top, work.bottom - height);
  // The width may grow to fullWidth_ but is never reduced here.
  MoveWindow(CRect{r.left, top, r.left + std::max(r.Width(), fullWidth_), top + height});
  // The prompt bar is attached again once the dialog has its new size; its height was counted
  // above.
  if (promptBar.attached) promptBar.AttachToDialog(this);
}

void CAttributeDlg::SetCaption() {
  // The caption is the definition's name, a colon and its display name; it is empty for a part
  // without a definition.
  std::string caption = working_.def ? working_.def->GetDisplayName() : std::string();
  if (working_.def) caption = working_.def->Name + ":" + caption;
  SetWindowText(caption);
}

Attribute* CAttributeDlg::AttrAt(int index) {
  // List lines skip hidden attributes.
  int line = 0;
  for (Attribute& a : working_.attributes) {
    if (a.flags & kAttrHiddenLine) continue;
    if (line++ == index) return &a;
  }
  return nullptr;
}

int CAttributeDlg::SelectedAttr() const { return GetDlgItem(kAttrList)->GetCurSel(); }

void CAttributeDlg::FillAttrList() {
  // Must skip the same attributes as AttrAt, or lines and attributes would no longer match.
  // Clearing the list loses the selection, so it is read first and put back, clamped in case the
  // list got shorter.
  CControl* list = GetDlgItem(kAttrList);
  const int previous = list->GetCurSel();
  list->ResetContent();
  for (const Attribute& a : working_.attributes) {
    if (a.flags & kAttrHiddenLine) continue;
    std::string line = a.Name() + "\t=\t" + a.text;
    // Only the line shown is cut; the attribute keeps its full text.
    if (line.size() > 300) line.resize(300);
    list->AddString(line);
  }
  if (list->GetCount()) list->SetCurSel(std::clamp(previous, 0, list->GetCount() - 1));
}

void CAttributeDlg::SetDisplaySwitches() {
  CheckDlgButton(kAttrPinNames, (working_.styleBits & 0x8000) ? 1 : 0);
  CheckDlgButton(kAttrCurrent, working_.showCurrent ? 1 : 0);
  CheckDlgButton(kAttrPower, working_.showPower ? 1 : 0);
  CheckDlgButton(kAttrCondition, working_.showCondition ? 1 : 0);
  CheckDlgButton(kAttrPinNumbers, working_.showPackagePins ? 1 : 0);
  CheckDlgButton(kAttrPinMarkers, working_.showPinMarkers ? 1 : 0);
}

bool CAttributeDlg::IsModelAttr(const Attribute& a) const {
  // The kind's own model attribute and the I/O model count; a model attribute the kind doesn't use
  // is treated as plain text.
  return hasModel_ && IsModelAttrId(a.id) && (a.id == modelAttr_ || a.id == kAttrIoModel);
}

int CAttributeDlg::TypeOfModelAttr(const Attribute& a) const {
  // Meaningful only for attributes that IsModelAttr accepts; for others it just returns the main
  // type.
  return a.id == kAttrIoModel ? kModelUIO : modelType_;
}

bool CAttributeDlg::IsDeletable(int index) const {
  // The position in the vector is kept beside the line number, since the search for duplicates
  // below also has to see hidden attributes.
  int line = 0;
  const Attribute* selected = nullptr;
  size_t at = 0;
  for (size_t i = 0; i < working_.attributes.size(); ++i) {
    const Attribute& a = working_.attributes[i];
    if (a.flags & kAttrHiddenLine) continue;
    if (line++ == index) {
      selected = &a;
      at = i;
      break;
    }
  }
  if (!selected) return false;
  // A second attribute with the same id may be deleted even if the kind requires that id, because
  // the earlier one remains. With one id at positions 2 and 5, the one at 5 can go. Id 0 marks an
  // attribute without a fixed id and never counts as a duplicate.
  for (size_t i = 0; i < at; ++i)
    if (working_.attributes[i].id && working_.attributes[i].id == selected->id) return true;
  // The part name and the attributes belonging to the kind stay. One with id 0, such as those
  // OnAdd makes, can go.
  return selected->id != kAttrPart && !(selected->id && ComponentTypeHasAttr(kind_, selected->id));
}

void CAttributeDlg::SelectAttr(int index) {
  // Filled before the attribute's text is put into the field below, because filling the list puts
  // the field's old text back.
  FillValueCombo(index);
  Attribute* a = AttrAt(index);
  if (!a) return;
  currentAttr_ = index;
  const bool model = IsModelAttr(*a);
  EnableDlgItem(kAttrModelList, model);
  const bool named = model && !Trimmed(a->text).empty();
  // The model is loaded again only if the line is of another type than the one in the grid, as
  // when going from the model line to the I/O model line. A model attribute without a name loads
  // nothing and has its grid disabled.
  if (named && TypeOfModelAttr(*a) != shownType_) {
    LoadModel(TypeOfModelAttr(*a), true);
    RunPlot();
  }
  EnableGrid(named);
  EnableDlgItem(kAttrNewModel, hasModel_ && model);
  if (prepared_ && named) {
    FillModelList(TypeOfModelAttr(*a), a->id == kAttrIoModel);
    SelectModelInList();
  }
  // A stimulus shows its text box only on the COMMAND line; the grid cells are then brought in
  // line with that.
  if (kind_ == kKindStim) {
    const bool command = a->id == kAttrCommand;
    ShowDlgItem(kAttrTextEdit, command);
    ShowGridCells();
  }
  SetDlgItemText(kAttrNameEdit, a->Name());
  if (CControl* name = GetDlgItem(kAttrNameEdit)) {
    // Read-only unless the attribute may be deleted.
    const bool editable = IsDeletable(index);
    // The first argument removes style bits and the second adds them, so just one of the two is
    // ever nonzero.
    name->ModifyStyle(editable ? unsigned(ES_READONLY) : 0u, editable ? 0u : unsigned(ES_READONLY));
  }
  GetDlgItem(kAttrValueCombo)->SetWindowText(a->text);
  CheckDlgButton(kAttrShowNameBox, (a->flags & kAttrShowName) ? 1 : 0);
  CheckDlgButton(kAttrShowValueBox, (a->flags & kAttrShowValue) ? 1 : 0);
  // Focus goes to the value with all of it selected, ready to be overtyped. Callers wanting the
  // focus elsewhere, such as OnAdd and the list's handler, move it after this call.
  if (CControl* combo = GetDlgItem(kAttrValueCombo)) {
    combo->SetFocus();
    combo->SetEditSel(0, -1);
  }
  UpdateButtons();
}

void CAttributeDlg::UpdateButtons() {
  const int index = SelectedAttr();
  EnableDlgItem(kAttrDelete, IsDeletable(index));
  const Attribute* a = AttrAt(index);
  EnableDlgItem(kAttrBrowse, a && a->id == kAttrFile);
}

void CAttributeDlg::FillValueCombo(int index) {
  CControl* combo = GetDlgItem(kAttrValueCombo);
  // Clearing the combo box can take the typed text with it, so the text is saved here and put back
  // once the list is filled.
  const std::string shown = combo->GetWindowText();
  combo->ResetContent();
  Attribute* a = AttrAt(index);
  if (!a) return;
  std::vector<std::string> values;
  // Values that differ only in case appear once, in the spelling met first.
  auto add = [&values](const std::string& v) {
    for (const std::string& have : values)
      if (EqualsNoCase(have, v)) return;
    values.push_back(v);
  };
  const std::string name = a->Name();
  // These lists go straight into the combo box and return, so they keep their own order and are
  // not sorted with the rest.
  if (kind_ == kKindUserSource && (a->id == kAttrFile || a->id == kAttrExpression)) {
    // The stored curves: the files of the data folders, and the curves of
    // the file the source names.
    if (a->id == kAttrFile) {
      char file[kMaxPathText];
      for (const std::string& path : UserWaveformFiles()) combo->AddString(GetFileNameAndExt(file, path.c_str()));
    } else if (const Attribute* file = working_.FindAttr(kAttrFile)) {
      for (const std::string& label : UserFileWaveformLabels(NormalizeUserFileName(file->text))) combo->AddString(label);
    }
    combo->SetWindowText(shown);
    return;
  }
  if (a->id == kAttrPart) {
    if (kind_ == kKindTie)
      for (const auto& item : view_->doc.items)
        if (item->kind == kItemPart && item->def && item->def->Kind == kKindTie)
          if (const std::string v = item->AttrText(kAttrPart); !v.empty()) add(v);
  } else if (EqualsNoCase(name, "PACKAGE")) {
    // Packages of this very component are offered, and also those made for another component of
    // the same kind whose pins are the same.
    for (const auto& p : PackageList())
      if (p->component == working_.def ||
          (p->component && working_.def && p->component->Kind == working_.def->Kind &&
           p->component->HasSamePins(*working_.def)))
        add(p->name);
  } else if (EqualsNoCase(name, "GATE")) {
    // Pads with no gate letter or with '*' name no single gate and are left out. A letter on
    // several pads is offered once, through add.
    if (const Package* p = FindPackage(working_); p && p->component == working_.def)
      for (const PackagePad& pad : p->pads)
        if (pad.gate && pad.gate != '*') add(std::string(1, pad.gate));
  } else if (EqualsNoCase(name, "COMPNAME")) {
    // Offers the component names of the other parts in the same package type, so that a gate can
    // join a package already in use.
    const std::string package = [&] {
      const Attribute* p = working_.FindAttrByName("PACKAGE");
      return p ? p->text : std::string();
    }();
    for (const auto& item : view_->doc.items)
      if (item->kind == kItemPart && item.get() != part_)
        if (const Attribute* p = item->FindAttrByName("PACKAGE"); p && EqualsNoCase(p->text, package))
          if (const Attribute* c = item->FindAttrByName("COMPNAME"); c && !c->text.empty()) add(c->text);
  } else {
    // The values the parts of the kind give the attribute.
    for (const auto& item : view_->doc.items) {
      if (item->kind != kItemPart || !item->def || item->def->Kind != kind_) continue;
      // An attribute with a fixed id is looked up by id, one made by the user by its name.
      const Attribute* other = a->id ? item->FindAttr(a->id) : item->FindAttrByName(name);
      // For the part being edited the working copy counts, not the value still stored in the
      // document.
      if (item.get() == part_) other = a;
      if (other && !other->text.empty()) add(other->text);
    }
  }
  std::sort(values.begin(), values.end());
  for (const std::string& v : values) combo->AddString(v);
  combo->SetWindowText(shown);
}

// ------------------------------------------------------------- the value

void CAttributeDlg::ApplyValue(bool killFocus, bool fromSelection) {
  // Runs on each keystroke, on a choice from the list, when the focus leaves and from Finish. The
  // attribute follows the text at once, but the plot waits until the focus leaves or a list value
  // is chosen: typing "10" changes the attribute twice and runs the plot once.
  const int index = SelectedAttr();
  Attribute* a = AttrAt(index);
  if (!a) return;
  CControl* combo = GetDlgItem(kAttrValueCombo);
  // While a choice is being reported the edit field may still have the old text, so the text is
  // read from the chosen list entry.
  std::string text = fromSelection && combo->GetCurSel() >= 0 ? combo->GetItemText(combo->GetCurSel())
                                                              : combo->GetWindowText();
  const bool model = IsModelAttr(*a);
  if (model) {
    const std::string clean = CleanModelName(text);
    if (clean != text) {
      text = clean;
      // The cleaned name is put back into the field, so that the field and the attribute never
      // differ.
      combo->SetWindowText(text);
    }
  }
  bool changed = false;
  if (text != a->text) {
    changed = true;
    const bool caseOnly = EqualsNoCase(text, a->text);
    // Power and cost have no effect on the plotted curve. The flag is a member because the change
    // comes with a keystroke and is used later, when the focus leaves.
    valueChanged_ = a->id != kAttrIdPower && a->id != kAttrIdCost;
    if (model) {
      modelNameChanged_ = true;
      a->text = text;
      SelectModelInList();
    }
    a->text = text;
    EnableGrid(model && !Trimmed(text).empty());
    FillAttrList();
    // A name changed only in case still means the same model, so its parameters are not loaded
    // again.
    if (!caseOnly && hasModel_ && model) LoadModel(TypeOfModelAttr(*a), true);
    if (kind_ == kKindStim && a->id == kAttrCommand) ShowPartText(false);
    if (kind_ == kKindSubckt && a->id == kAttrName) ShowPartText(false);
    if (EqualsNoCase(a->Name(), "PACKAGE"))
      if (const Package* p = FindPackage(working_))
        if (std::any_of(p->pads.begin(), p->pads.end(), [](const PackagePad& pad) { return pad.gate != 0; })) {
          if (!working_.FindAttrByName("GATE")) working_.SetAttr("GATE", "");
          if (!working_.FindAttrByName("COMPNAME")) working_.SetAttr("COMPNAME", "");
          FillAttrList();
        }
    if (sourceMode_ && a->id == kAttrValue) FillSourceFields(killFocus || fromSelection);
  }
  if (killFocus && kind_ == kKindMacro && a->id == kAttrFile) ReadMacroParams();
  if (killFocus || fromSelection) {
    (void)changed;
    if (valueChanged_) {
      valueChanged_ = false;
      RunPlot();
    }
  }
}

void CAttributeDlg::OnModelListSelect() {
  const int index = SelectedAttr();
  Attribute* a = AttrAt(index);
  CControl* models = GetDlgItem(kAttrModelList);
  if (!a || models->GetCurSel() < 0) return;
  if (!IsModelAttr(*a)) return;
  // The attribute and the value field are both set here. When the field later reports losing the
  // focus, ApplyValue finds equal texts and doesn't load the model a second time, which is why the
  // load and the plot run follow directly.
  a->text = models->GetItemText(models->GetCurSel());
  GetDlgItem(kAttrValueCombo)->SetWindowText(a->text);
  modelNameChanged_ = true;
  FillAttrList();
  LoadModel(TypeOfModelAttr(*a), true);
  RunPlot();
  EnableGrid(true);
}

// -------------------------------------------------------- names, add, delete

void CAttributeDlg::OnNameChange() {
  const int index = SelectedAttr();
  Attribute* a = AttrAt(index);
  if (!a || !IsDeletable(index)) return;
  // Commas and equals signs are left out of the name: "A=1," is stored as "A1". The field itself
  // isn't rewritten, so the caret stays where the user is typing.
  std::string text;
  for (char c : Trimmed(GetDlgItemText(kAttrNameEdit)))
    if (c != ',' && c != '=') text += c;
  if (text == a->Name()) return;
  a->SetName(text);
  FillAttrList();
}

void CAttributeDlg::OnNameKillFocus() {
  const int index = SelectedAttr();
  Attribute* a = AttrAt(index);
  if (!a) return;
  // Equal names are allowed while typing and sorted out here, when the field is left. The last of
  // the visible attributes with the name gets the lowest free number: a second RATING becomes
  // RATING1, or RATING2 if RATING1 is taken.
  const std::string name = a->Name();
  Attribute* last = nullptr;
  int count = 0;
  for (Attribute& other : working_.attributes)
    if (!(other.flags & kAttrHiddenLine) && EqualsNoCase(other.Name(), name)) {
      ++count;
      last = &other;
    }
  if (count < 2 || !last) return;
  for (int n = 1;; ++n) {
    char candidate[400];
    std::snprintf(candidate, sizeof candidate, "%s%d", name.c_str(), n);
    // Hidden attributes are searched too, so the new name can't collide with one the list doesn't
    // show.
    const bool used = std::any_of(working_.attributes.begin(), working_.attributes.end(),
                                  [&](const Attribute& x) { return EqualsNoCase(x.Name(), candidate); });
    if (used) continue;
    last->SetName(candidate);
    break;
  }
  FillAttrList();
  // The renamed attribute need not be the selected one, so the field is set from the selection
  // again.
  if (Attribute* shown = AttrAt(SelectedAttr())) SetDlgItemText(kAttrNameEdit, shown->Name());
}

void CAttributeDlg::OnAdd() {
  // Takes the first free name of USER1, USER2 and so on; with USER1 and USER3 present the new one
  // is USER2.
  for (int n = 1;; ++n) {
    const std::string name = "USER" + std::to_string(n);
    const bool used = std::any_of(working_.attributes.begin(), working_.attributes.end(),
                                  [&](const Attribute& x) { return EqualsNoCase(x.Name(), name); });
    if (used) continue;
    Attribute a;
    a.SetName(name);
    a.font = DefaultFontSpec();
    working_.attributes.push_back(a);
    break;
  }
  FillAttrList();
  CControl* list = GetDlgItem(kAttrList);
  // The new attribute was put at the end of the vector, so its line is the last one.
  list->SetCurSel(list->GetCount() - 1);
  SelectAttr(list->GetCount() - 1);
  // SelectAttr has just put the focus on the value; a new attribute needs its name first, so the
  // focus moves on.
  if (CControl* name = GetDlgItem(kAttrNameEdit)) {
    name->SetFocus();
    name->SetEditSel(0, -1);
  }
}

void CAttributeDlg::OnDelete() {
  const int index = SelectedAttr();
  if (!IsDeletable(index)) return;
  Attribute* a = AttrAt(index);
  // The pointer's distance from the start of the data gives the vector position. The list line
  // would not do, because it leaves hidden attributes out.
  working_.attributes.erase(working_.attributes.begin() + (a - working_.attributes.data()));
  FillAttrList();
  // The line that followed moves into the deleted one's place and is selected; after deleting the
  // last line, the new last one is.
  SelectAttr(std::min(index, GetDlgItem(kAttrList)->GetCount() - 1));
}

// ------------------------------------------------------------ the buttons

void CAttributeDlg::OnExpand() {
  Attribute* a = AttrAt(SelectedAttr());
  if (!a) return;
  InputDlgDesc desc;
  const std::string caption = a->Name();
  desc.caption = caption.c_str();
  desc.templateId = kInputTextColor;
  desc.flags = InputDlgDesc::kCaption;
  desc.parent = this;
  // Starts from the text in the field, which is copied into the heap string that desc.Free
  // releases below on both OK and Cancel.
  SetString(desc.text, GetDlgItem(kAttrValueCombo)->GetWindowText().c_str());
  if (desc.Run() == IDOK) {
    std::string text = desc.text ? desc.text : "";
    // An attribute value is one line, so each line break character becomes a blank; a pair of \r
    // and \n gives two.
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    GetDlgItem(kAttrValueCombo)->SetWindowText(text);
    a->text = text;
    FillAttrList();
    GetDlgItem(kAttrValueCombo)->SetFocus();
    if (sourceMode_ && a->id == kAttrValue) FillSourceFields(true);
    RunPlot();
  }
  desc.Free();
}

void CAttributeDlg::OnChangeOnMany() {
  Attribute* a = AttrAt(SelectedAttr());
  // Part names are excluded, since this would give all chosen parts the same name.
  if (!a || a->id == kAttrPart) return;
  const std::string name = a->Name();
  // The two vectors run in parallel: the dialog returns line numbers, and these pick the part to
  // change.
  std::vector<SchematicItem*> parts;
  std::vector<std::string> lines;
  for (const auto& item : view_->doc.items) {
    if (item->kind != kItemPart || !item->def || item->def->Kind != kind_) continue;
    // Parts of the kind that lack the attribute are not offered, so the command never adds an
    // attribute to a part.
    const Attribute* other = a->id ? item->FindAttr(a->id) : item->FindAttrByName(name);
    if (!other) continue;
    char line[300];
    std::snprintf(line, sizeof line, "%s %.200s", item->AttrText(kAttrPart).c_str(), other->text.c_str());
    parts.push_back(item.get());
    lines.push_back(line);
  }
  if (parts.empty()) return;
  CListSelectDlg dialog(kListSelectDialog, this);
  char title[400];
  std::snprintf(title, sizeof title, "Change %s Attribute To %s for selected part names", name.c_str(), a->text.c_str());
  dialog.caption = std::string(title).substr(0, 100);
  for (const std::string& l : lines) dialog.items.push_back(l.c_str());
  dialog.options = CListSelectDlg::kReturnGivenOrder;
  if (dialog.DoModal() != IDOK) return;
  for (int chosen : dialog.selected) {
    if (chosen < 0 || size_t(chosen) >= parts.size()) continue;
    SchematicItem* p = parts[size_t(chosen)];
    if (p == part_) continue;  // the part itself takes the working copy
    Attribute* target = a->id ? p->FindAttr(a->id) : p->FindAttrByName(name);
    // Written straight into the other parts, not into a working copy; these changes are in the
    // document before the dialog is closed.
    if (target) target->text = a->text;
    p->attrLayoutStale = true;
  }
  view_->Invalidate();
}

void CAttributeDlg::OnNewModel() {
  Attribute* a = AttrAt(SelectedAttr());
  if (!a || !IsModelAttr(*a)) return;
  // Upper-case copies make the test independent of case: with NewModel1 and NEWMODEL2 in the list
  // the new name is NewModel3.
  std::set<std::string> known;
  {
    std::vector<std::string> names;
    for (int i = 0; i < GetDlgItem(kAttrModelList)->GetCount(); ++i)
      known.insert(UpperText(GetDlgItem(kAttrModelList)->GetItemText(i)));
  }
  for (int n = 1;; ++n) {
    const std::string name = "NEWMODEL" + std::to_string(n);
    if (known.count(name)) continue;
    CControl* combo = GetDlgItem(kAttrValueCombo);
    combo->SetWindowText("NewModel" + std::to_string(n));
    // Takes the new name by the same path as a typed one, so the list, the grid and the loaded
    // model follow it.
    ApplyValue(false, false);
    combo->SetFocus();
    combo->SetEditSel(0, -1);
    break;
  }
}

void CAttributeDlg::OnFontButton() {
  Attribute* a = AttrAt(SelectedAttr());
  if (!a) return;
  // The sheet works on the font in the working copy, so Cancel of this dialog drops the choice.
  RunFontSheet(this, a->font, a->font.colour);
}

void CAttributeDlg::OnBrowse() {
  Attribute* a = AttrAt(SelectedAttr());
  if (!a || a->id != kAttrFile) return;
  std::string name = a->text;
  // False leaves the attribute and the field as they were.
  if (!BrowseForAttributeFile(this, name, kind_)) return;
  a->text = name;
  GetDlgItem(kAttrValueCombo)->SetWindowText(name);
  FillAttrList();
  GetDlgItem(kAttrValueCombo)->SetFocus();
  // The attribute already has the new text, so ApplyValue would see no change when the focus
  // leaves; the plot is therefore run here.
  RunPlot();
}

void CAttributeDlg::ToggleHelpBar() {
  // The switch belongs to the program's interface state, not to this dialog object.
  GetUiState().helpBar = !GetUiState().helpBar;
  if (GetUiState().helpBar) {
    promptBar.AttachToDialog(this);
  } else {
    promptBar.Detach();
  }
}

void CAttributeDlg::RunPlot() {
  if (auto run = GetModelPlotHooks().run) run(*this);
}

int CAttributeDlg::PlotType() const { return GetDlgItem(kAttrPlotTypes)->GetCurSel(); }

std::string CAttributeDlg::PlotTypeName() const {
  const CControl* c = GetDlgItem(kAttrPlotTypes);
  // Empty while no plot type is chosen, as for kinds that have none.
  return c->GetCurSel() >= 0 ? c->GetItemText(c->GetCurSel()) : std::string();
}

bool CAttributeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The grid cells and the source fields are handled first by ranges of ids, then the controls
  // with notices of their own, and last the plain button clicks. What none of them takes goes to
  // the base class.
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (gridCells_.CellOfId(id) >= 0 && id >= kAttrGridEditFirst) {
    if (code == EN_KILLFOCUS) OnParamKillFocus(id);
    return true;
  }
  if ((id >= kAttrParamEditFirst && id < kAttrParamEditFirst + kSourceParamSlots) || id == kAttrDc ||
      id == kAttrAcMagnitude || id == kAttrAcPhase || id == kAttrPwl) {
    // filling_ is set while code writes to these fields. Without the test, half-filled fields
    // would be read back into the source's value.
    if (code == EN_KILLFOCUS && !filling_) {
      BuildSourceValue();
      RunPlot();
    }
    return true;
  }
  switch (id) {
    case kAttrList:
      if (code == LBN_SELCHANGE) {
        // A row chosen in the list (clicked, or found by the letters typed
        // there) leaves the focus in the list: the next letters go on
        // finding rows and edit none.
        SelectAttr(SelectedAttr());
        GetDlgItem(kAttrList)->SetFocus();
      } else if (code == LBN_DBLCLK) {
        OnExpand();
      }
      return true;
    case kAttrValueCombo:
      if (code == CBN_EDITCHANGE) ApplyValue(false, false);
      else if (code == CBN_SELCHANGE) ApplyValue(false, true);
      else if (code == CBN_KILLFOCUS) ApplyValue(true, false);
      return true;
    case kAttrNameEdit:
      if (code == EN_CHANGE) OnNameChange();
      else if (code == EN_KILLFOCUS) OnNameKillFocus();
      return true;
    case kAttrModelList:
      if (code == LBN_SELCHANGE) OnModelListSelect();
      return true;
    case kAttrTextEdit:
      // textFilling_ separates the user's typing from text set by code, which must not mark the
      // part's text as modified.
      if (code == EN_CHANGE && !textFilling_) {
        textModified_ = true;
        const std::string t = GetDlgItemText(kAttrTextEdit);
        if (kind_ == kKindStim) {
          // The name after ".define" is the command.
          std::string rest = Trimmed(t);
          // The length test makes sure that something follows the word. ".DEFINE CLK 0ns 0" passes
          // in any case, and the loop below collects "CLK", stopping at the blank.
          if (rest.size() > 7 && EqualsNoCase(rest.substr(0, 7), ".define")) {
            rest = Trimmed(rest.substr(7));
            std::string name;
            for (char c : rest) {
              if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) break;
              name += c;
            }
            if (!name.empty()) {
              working_.SetAttr(kAttrCommand, name);
              // The value field shows the selected COMMAND as it now is,
              // so that taking the field's text keeps the name.
              if (const Attribute* selected = AttrAt(SelectedAttr()); selected && selected->id == kAttrCommand)
                GetDlgItem(kAttrValueCombo)->SetWindowText(name);
            }
            FillAttrList();
          }
        } else if (kind_ == kKindSubckt) {
          // Once the text is edited by hand it is no longer the file's, so the file name is
          // cleared.
          if (Attribute* file = working_.FindAttr(kAttrFile); file && !file->text.empty()) {
            file->text.clear();
            FillAttrList();
          }
        }
        SetSourceLine(nullptr);
      } else if (code == EN_KILLFOCUS && kind_ == kKindStim) {
        RunPlot();
      }
      return true;
    case kAttrFormatCombo:
      if (code == CBN_SELCHANGE && !filling_) {
        BuildSourceValue();
        LabelSourceParams();
        RunPlot();
      }
      return true;
    case kAttrPlotTypes:
      if (code == CBN_SELCHANGE)
        if (auto changed = GetModelPlotHooks().typeChanged) changed(*this);
      return true;
    default: break;
  }
  // The controls below matter only when clicked; their other notices go to the base class.
  if (code != BN_CLICKED) return CDialog2::OnCommand(wParam, lParam);
  switch (id) {
    case kAttrExpand: OnExpand(); return true;
    case kAttrIdeal: OnIdealLossy(false); return true;
    case kAttrLossy: OnIdealLossy(true); return true;
    case kAttrNext: Finish(kNextPart); return true;
    case kAttrPrevious: Finish(kPreviousPart); return true;
    case kAttrNextKind: Finish(kNextKind); return true;
    case kAttrPreviousKind: Finish(kPreviousKind); return true;
    case kAttrShowNameBox:
    case kAttrShowValueBox:
      if (Attribute* a = AttrAt(SelectedAttr())) {
        const uint16_t bit = id == kAttrShowNameBox ? kAttrShowName : kAttrShowValue;
        if (IsDlgButtonChecked(id)) a->flags |= bit;
        else a->flags &= uint16_t(~bit);
      }
      return true;
    case kAttrPinNames:
      if (IsDlgButtonChecked(id)) working_.styleBits |= 0x8000;
      else working_.styleBits &= uint16_t(~0x8000u);
      return true;
    case kAttrCurrent: working_.showCurrent = uint8_t(IsDlgButtonChecked(id) ? 1 : 0); return true;
    case kAttrPowerBox: working_.showPower = uint8_t(IsDlgButtonChecked(id) ? 1 : 0); return true;
    case kAttrCondition: working_.showCondition = uint8_t(IsDlgButtonChecked(id) ? 1 : 0); return true;
    case kAttrPinNumbers: working_.showPackagePins = uint8_t(IsDlgButtonChecked(id) ? 1 : 0); return true;
    case kAttrPinMarkers: working_.showPinMarkers = uint8_t(IsDlgButtonChecked(id) ? 1 : 0); return true;
    case kAttrAdd: OnAdd(); return true;
    case kAttrDelete: OnDelete(); return true;
    case kAttrFont: OnFontButton(); return true;
    case kAttrPlot:
      if (auto open = GetModelPlotHooks().open) open(*this);
      return true;
    case kAttrChange: OnChangeOnMany(); return true;
    case kAttrSyntax:
      // A kind without a help id, or a program without a help hook, makes the button do nothing.
      if (const ComponentKindRow* row = RowOf(kind_); row && row->helpId)
        if (HelpContextFn help = DialogHelpHook()) help(UINT(row->helpId));
      return true;
    case kAttrNewModel: OnNewModel(); return true;
    case kAttrHelpBar: ToggleHelpBar(); return true;
    case kAttrBrowse: OnBrowse(); return true;
    default: return CDialog2::OnCommand(wParam, lParam);
  }
}

void CAttributeDlg::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  if (bar && bar->GetDlgCtrlID() == kAttrGridBar) {
    // Edits in the cells are taken before the cells move.
    if (CWnd* focus = CWnd::GetFocus(); focus && gridCells_.CellOfId(focus->GetDlgCtrlID()) >= 0)
      OnParamKillFocus(focus->GetDlgCtrlID());
    gridCells_.OnScroll(code, pos);
    ShowGridCells();
    return;
  }
  CDialog2::OnVScroll(code, pos, bar);
}

bool CAttributeDlg::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (promptBar.attached && window) {
    promptBar.SetPaneText(0, HelpLine(window));
  }
  return CDialog2::OnSetCursor(window, hitTest, message);
}

// ------------------------------------------------------------ OK, stepping

void CAttributeDlg::OnOK() { Finish(kStay); }

void CAttributeDlg::Finish(Navigation request) {
  // OK and the four stepping buttons all come through here: pending edits are taken, the model is
  // committed, the entries are checked, and only then is the part written. A failed check returns
  // before the part is touched, and navigation_ goes back to kStay so that the dialog remains.
  navigation_ = request;
  // A value typed but not yet taken (the focus still in the field).
  if (CWnd* focus = CWnd::GetFocus()) {
    const UINT id = focus->GetDlgCtrlID();
    if (gridCells_.CellOfId(id) >= 0 && id >= kAttrGridEditFirst) OnParamKillFocus(id);
  }
  // Harmless when the value was already taken, because equal texts change nothing.
  ApplyValue(false, false);
  if (sourceMode_) BuildSourceValue();
  const bool closing = request == kStay;
  CommitModel(true, closing);
  view_->partNames.CountPartName(working_);
  if (textModified_) WritePartText();
  if (hasModel_) {
    // Names are checked for the model in the grid and for the kind's main one. If the two types
    // are the same, or both are MOS types, one check is enough.
    const bool otherType = shownType_ >= 0 && shownType_ != modelType_ &&
                           !(IsModelMosRow(shownType_) && IsModelMosRow(modelType_));
    const int failed = otherType && CheckModelName(shownType_) ? shownType_ : CheckModelName(modelType_) ? modelType_ : -1;
    if (failed >= 0) {
      // The dialog stays on the part with the model name to mend.
      navigation_ = kStay;
      // Finds the line whose model name failed, so the user lands on the entry to correct.
      const int id = failed == kModelUIO ? kAttrIoModel : modelAttr_;
      for (int line = 0; const Attribute* a = AttrAt(line); ++line)
        if (a->id == id) {
          GetDlgItem(kAttrList)->SetCurSel(line);
          SelectAttr(line);
          break;
        }
      return;
    }
  }
  // A resistor's, capacitor's or inductor's value with words the run would
  // refuse (a tolerance typed after it, "1k LOT=10%") is refused here with
  // the run's message; the dialog stays on the value.
  if (const char letter = kind_ == kKindResistor ? 'R' : kind_ == kKindCapacitor ? 'C' : kind_ == kKindInductor ? 'L' : 0) {
    const std::string value = working_.AttrText(kAttrValue);
    // For "1k LOT=10%" the first token is the value itself, and only the words after it are
    // checked. The minimum keeps substr from throwing if the position lies past the end.
    size_t rest = 0;
    ReadToken(value, &rest);
    const PassiveValueWords words = SplitPassiveValueWords(letter, value.substr(std::min(rest, value.size())));
    if (words.error) {
      navigation_ = kStay;
      ReportMessage("PsMF", this, int('E'), "Part:", working_.AttrText(kAttrPart).c_str(), "%s", words.message.c_str());
      for (int line = 0; const Attribute* a = AttrAt(line); ++line)
        if (a->id == kAttrValue) {
          GetDlgItem(kAttrList)->SetCurSel(line);
          SelectAttr(line);
          break;
        }
      return;
    }
  }
  // GATE and COMPNAME without a package of gates go.
  const Package* package = FindPackage(working_);
  const bool gates = package && std::any_of(package->pads.begin(), package->pads.end(),
                                            [](const PackagePad& pad) { return pad.gate != 0; });
  // Only empty ones are removed; a name the user has entered stays. ApplyValue adds the two empty
  // when a package with gates is chosen, and this takes them away after a change to another
  // package.
  if (!gates)
    for (const char* name : {"GATE", "COMPNAME"}) {
      auto it = std::find_if(working_.attributes.begin(), working_.attributes.end(),
                             [&](const Attribute& a) { return EqualsNoCase(a.Name(), name) && a.text.empty(); });
      if (it != working_.attributes.end()) working_.attributes.erase(it);
    }
  part_->marks &= uint8_t(~kMarkSelected);
  // Only the members listed here go back to the part. A new display switch has to be added to this
  // list as well, or OK would lose it.
  part_->attributes = working_.attributes;
  part_->styleBits = working_.styleBits;
  part_->showCurrent = working_.showCurrent;
  part_->showPower = working_.showPower;
  part_->showCondition = working_.showCondition;
  part_->showPackagePins = working_.showPackagePins;
  part_->showPinMarkers = working_.showPinMarkers;
  // Texts and switches may have changed size or visibility, so the stored layout and extent are
  // marked as out of date.
  part_->attrLayoutStale = true;
  part_->extentStale = true;
  if (!placementMode_) part_->marks |= kMarkSelected;
  if (navigation_ == kStay) {
    ReleaseModel();
    if (auto close = GetModelPlotHooks().requestClose) close(*this);
    // Temporary attributes are taken from the part itself once the dialog is finished with it;
    // OnCancel does the same.
    std::erase_if(part_->attributes, [](const Attribute& a) { return a.flags & kAttrTemporary; });
    EndDialogSavePos(IDOK);
    return;
  }
  // Stepping reports each part's change here. When the dialog closes, OpenAttributeDialog does
  // this after IDOK.
  view_->OnDocumentChanged();
  view_->Invalidate();
  // Has to be found before StartWorking, because the search starts from part_ and kind_, which
  // still describe the part just written.
  SchematicItem* target = NavigationTarget(navigation_);
  const bool otherKind = navigation_ == kNextKind || navigation_ == kPreviousKind;
  navigation_ = kStay;
  if (!target) return;
  StartWorking(target);
  // A part of the same kind fits the present layout, so only its contents are filled again.
  // Another kind may need other controls and another height.
  if (otherKind || !working_.def || working_.def->Kind != kind_) {
    LayoutAndFill();
  } else {
    ReleaseModel();
    modelChanged_ = modelNameChanged_ = copyModelFromLibrary_ = typeAdjusted_ = false;
    shownType_ = -1;
    SetCaption();
    FillAttrList();
    SetDisplaySwitches();
    CControl* list = GetDlgItem(kAttrList);
    // The same line stays selected from part to part, so one attribute can be followed through all
    // parts of the kind. If the kind requires a model, the MODEL line is chosen instead.
    int first = list->GetCurSel();
    if (hasModel_ && !modelOptional_)
      for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetItemText(i).rfind("MODEL", 0) == 0) first = i;
    list->SetCurSel(std::max(first, 0));
    if (hasModel_) {
      const Attribute* a = AttrAt(list->GetCurSel());
      LoadModel(a && IsModelAttr(*a) ? TypeOfModelAttr(*a) : modelType_, false);
    }
    if (kind_ == kKindSubckt || kind_ == kKindStim) ShowPartText(true);
    if (sourceMode_) FillSourceFields(true);
    SelectAttr(list->GetCurSel());
  }
  ShowTargetPart(*target);
  if (hasModel_) SelectModelInList();
  RunPlot();
}

SchematicItem* CAttributeDlg::NavigationTarget(Navigation request) {
  // Steps in document order and wraps at both ends. With parts R, C, R, R and the last one shown,
  // the next resistor is the first part; from the first, the previous one is the last.
  std::vector<SchematicItem*> parts;
  for (const auto& item : view_->doc.items)
    if (item->kind == kItemPart && item->def) parts.push_back(item.get());
  const auto self = std::find(parts.begin(), parts.end(), part_);
  const size_t at = self == parts.end() ? 0 : size_t(self - parts.begin());
  auto sameKind = [&](const SchematicItem* p) { return p->def->Kind == kind_; };
  if (request == kNextPart) {
    for (size_t i = at + 1; i < parts.size(); ++i)
      if (sameKind(parts[i])) return parts[i];
    for (size_t i = 0; i < at; ++i)
      if (sameKind(parts[i])) return parts[i];
    return part_;
  }
  if (request == kPreviousPart) {
    // The index is unsigned, so it is lowered within the test: the body sees at - 1 down to 0, and
    // nothing runs when at is 0. The second loop goes from the last part down to at + 1.
    for (size_t i = at; i-- > 0;)
      if (sameKind(parts[i])) return parts[i];
    for (size_t i = parts.size(); i-- > at + 1;)
      if (sameKind(parts[i])) return parts[i];
    return part_;
  }
  // "^" and "V": the next kind round the table that the schematic has a
  // part of; kinds without attributes are passed by. When none other has a
  // part the search ends on the part itself.
  const int step = request == kNextKind ? 1 : -1;
  int kind = kind_;
  for (int tries = 0; tries < kComponentKindCount; ++tries) {
    kind += step;
    // Kind 0 has no row, so the ring runs from 1 to the count less one. With a count of 5, 4 is
    // followed by 1, and going down 1 is followed by 4.
    if (kind >= kComponentKindCount) kind = 1;
    if (kind <= 0) kind = kComponentKindCount - 1;
    if (HasNoAttributes(kind)) continue;
    for (SchematicItem* p : parts)
      if (p->def->Kind == kind) return p;
  }
  return part_;
}

void CAttributeDlg::ShowTargetPart(SchematicItem& target) {
  view_->ShowPage(target.page);
  const CRect dialog = GetWindowRect();
  for (int pane = 0; pane < kPaneCount; ++pane) {
    // Just the panes that show the target's page as a drawing are scrolled.
    if (!view_->PaneExists(pane) || view_->IsTextPane(pane) || view_->PaneOfPage(pane) != target.page) continue;
    CRect r = view_->PaneRect(pane);
    CRect screen = r;
    // The dialog's rectangle is in screen coordinates, so the pane's has to be moved there before
    // the two are compared.
    const CPoint topLeft = view_->ClientToScreen(CPoint{r.left, r.top});
    screen.OffsetRect(topLeft.x - r.left, topLeft.y - r.top);
    // The free part of the pane beside the dialog: the wider side.
    const int leftWidth = std::clamp(dialog.left - screen.left, 0, screen.Width());
    const int rightWidth = std::clamp(screen.right - dialog.right, 0, screen.Width());
    int freeLeft = 0, freeWidth = screen.Width();
    // For a pane from 0 to 1000 and a dialog from 600 to 1000, the left 600 are free and the part
    // is centred at 300. A dialog wholly beside the pane leaves its full width.
    if (dialog.right > screen.left && dialog.left < screen.right) {
      if (leftWidth > rightWidth) freeWidth = leftWidth;
      else {
        freeLeft = screen.Width() - rightWidth;
        freeWidth = rightWidth;
      }
    }
    const double scale = view_->GetPaneScale(pane);
    // Part coordinates are multiplied by 8 to match the scroll position. With x1 at 100, scale 1
    // and a centre of 300, the scroll is 800 - 300 = 500. Near the left edge the result would be
    // negative and becomes 0.
    const int h = std::max(0, int(target.x1 * 8 - scale * (freeLeft + freeWidth / 2)));
    const int v = std::max(0, int(target.y1 * 8 - scale * r.Height() / 2));
    view_->SetPaneScroll(pane, h, v);
  }
  target.marks |= kMarkSelected;
  view_->Invalidate();
  // Paints at once, so the part is seen in its new place while the dialog stays open.
  view_->UpdateWindow();
}

void CAttributeDlg::OnCancel() {
  if (auto close = GetModelPlotHooks().requestClose)
    if (!close(*this)) return;  // a plot run is only asked to stop
  // Moves the focus off the edit fields while the working copy and the model still exist, so a
  // field that reports losing it finds valid data. The clearing below has to come after this.
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  if (hasModel_) ReleaseModel();
  working_.attributes.clear();
  if (selectMode_ == 1) part_->marks |= kMarkSelected;
  std::erase_if(part_->attributes, [](const Attribute& a) { return a.flags & kAttrTemporary; });
  EndDialogSavePos(IDCANCEL);
}

// ------------------------------------------------------------ the view's entry

int CCirDraw::EditAttributes(SchematicItem* part, Attribute* editTarget, int selectMode, bool placementMode) {
  if (!part || !part->def) return 0;
  GetUiState().placingComponent = part->def;
  GetUiState().editingAttributes = true;
  // With an attribute given, its text is edited in place in the drawing, and the dialog isn't
  // opened.
  if (editTarget) {
    StartInplaceEdit(part, editTarget);
    GetUiState().editingAttributes = false;
    return 1;
  }
  // Switched off while the dialog is open and restored on both OK and Cancel.
  const bool dynamicDC = GetUiState().dynamicDC;
  GetUiState().dynamicDC = false;
  // The undo state is taken before the dialog can change anything, since stepping writes parts
  // while it is open. Cancel removes it again below; in placement mode none is saved, so none is
  // popped.
  if (!placementMode) SaveViewForUndo("Attribute Change");
  int result;
  {
    // The inner block destroys the dialog before the interface state is restored.
    CAttributeDlg dialog(this, part, nullptr, selectMode, placementMode);
    result = dialog.DoModal();
  }
  GetUiState().dynamicDC = dynamicDC;
  if (result == IDOK) FitSliderRange(*part);
  if (result != IDOK && !placementMode) PopUndo(true);
  GetUiState().editingAttributes = false;
  return result;
}

bool CCirDraw::OpenAttributeDialog(SchematicItem* part) {
  // False means that no dialog was opened. Once it has been, the result is true even after Cancel,
  // so callers can't learn from it whether something changed.
  if (!part || !part->def || part->def->Kind == kKindGround || part->def->Kind == kKindJumper) return false;
  SuspendCrosshair(true);
  const int result = EditAttributes(part, nullptr, 2, false);
  if (result == IDOK) {
    OnDocumentChanged();
    Refresh(part->def->Kind == kKindTie ? 1032 : 8);
  }
  // Matches SuspendCrosshair above and is reached for every result of the dialog.
  ResumeCrosshairDrawing();
  return true;
}

}  // namespace kv
