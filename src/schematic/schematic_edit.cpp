// Editing in the schematic view: wires and their normal form, one-record
// undo steps, and the box commands with their dialogs.
#include <memory>

#include "circuit/circuit_document.h"
#include "core/run_memory.h"
#include "platform/dialog.h"
#include "ui/dialog_bases.h"
#include "schematic/box_commands.h"
#include "schematic/inplace_edit.h"
#include "schematic/object_model.h"
#include "schematic/schematic_view.h"
#include "schematic/wires.h"
#include "core/messages.h"
#include "core/status_text.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr unsigned kCmdRenameComponents = 17454, kCmdRenameDefines = 17455;

// The index is -1 outside analysis mode. The command handlers below return early on any other
// value, because an edit would change the circuit being analysed.
bool InAnalysis() { return GetUiState().analysis.currentAnalysis != -1; }

// The saved copy of a one-record step: an item or a grid text.
struct ItemUndo : UndoExtra {
  // SaveItemForUndo fills the one whose list holds the record's address, and ApplyUndoRecord tests
  // them in this order to learn the type behind its void pointer.
  std::unique_ptr<SchematicItem> item;
  std::unique_ptr<GridText> text;
  void ForEachPart(const std::function<void(SchematicItem&)>& visit) override {
    if (item && item->kind == kItemPart) visit(*item);
  }
};

// The Step and Mirror dialogs over their settings record.
class BoxDialog : public CDialog2 {
 public:
  BoxDialog(BoxSettings& settings, CWnd* parent)
      : CDialog2(settings.command, &settings.place, parent), settings_(settings) {}
  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    // Zero stands for a setting that has no value yet. It is replaced in the record itself, so the
    // controls below and a later OnOK both start from horizontal and one step.
    if (settings_.direction == 0) settings_.direction = kBoxHorizontal;
    if (settings_.times == 0) settings_.times = 1;
    CheckDlgButton(11303, settings_.copyText);
    const bool step = settings_.command == kCmdStepBox;
    CheckRadioButton(kBoxHorizontal, step ? kBoxBoth : kBoxVertical, UINT(settings_.direction));
    if (step) SetDlgItemInt(11304, settings_.times, false);
    return true;
  }
  void OnOK() override {
    if (settings_.command == kCmdStepBox) settings_.times = GetDlgItemInt(11304, nullptr, false);
    // The GetDlgItem test skips a button the dialog lacks, and with no button checked the earlier
    // direction stays.
    for (int id : {kBoxHorizontal, kBoxVertical, kBoxBoth})
      if (GetDlgItem(UINT(id)) && IsDlgButtonChecked(UINT(id))) settings_.direction = id;
    settings_.copyText = IsDlgButtonChecked(11303) ? 1 : 0;
    CDialog2::OnOK();
  }

 private:
  BoxSettings& settings_;
};

BoxSettings& StepSettings() {
  // BoxDialog writes through a reference into this static record, so a later Step dialog in the
  // same run opens with the values last confirmed. Mirror keeps a record of its own below.
  static RunMemory<BoxSettings> settings{0, 0, 0, kCmdStepBox};
  return *settings;
}
BoxSettings& MirrorSettings() {
  static RunMemory<BoxSettings> settings{0, 0, 0, kCmdMirrorBox};
  return *settings;
}

}  // namespace

// ------------------------------------------------------------------ wires

SchematicItem* CCirDraw::AddWire(int x1, int y1, int x2, int y2) {
  // A wire without length is refused, so callers must expect null.
  if (x1 == x2 && y1 == y2) return nullptr;
  SchematicItem* wire = NewWire(doc, x1, y1, x2, y2, PaneOfPage(ActivePane()));
  wire->marks = kMarkSelected;
  // The wire flag is set before OnDocumentChanged because the Refresh it calls rewires only when
  // that flag is already set.
  SetWiresChanged();
  OnDocumentChanged();
  return wire;
}

void CCirDraw::Rewire(SchematicItem* item, bool everyPoint) {
  wiresChanged = 0;
  BeginWaitCursor();
  // "Rewiring." while it works; the text before it comes back.
  const std::string before = StatusText();
  if (HasStatusBar()) ShowStatusText("Rewiring.");
  // The document counts as modified only when the normal form really moved something. LoadFile
  // still clears the flag afterwards, since rewiring a file just read is no edit.
  if (RewireDocument(doc, item, everyPoint)) {
    SetModified(true);
    InvalidateExtents();
  }
  if (HasStatusBar()) ShowStatusText(before);
  EndWaitCursor();
}

// ------------------------------------------------------------------- undo

void CCirDraw::SaveItemForUndo(void* record, const char* name) {
  UndoRecord* r = BeginUndo(kUndoItem, name);
  if (!r) return;
  auto saved = std::make_unique<ItemUndo>();
  // The caller passes a bare address, so both lists are searched for it; the list that holds it
  // tells the type. An address found in neither leaves a step with two empty copies.
  for (auto& it : doc.items)
    if (it.get() == record) {
      saved->item = std::make_unique<SchematicItem>();
      saved->item->CopyFrom(*it);
    }
  for (auto& t : doc.gridTexts)
    if (t.get() == record) saved->text = std::make_unique<GridText>(*t);
  r->item = record;
  r->extra = std::move(saved);
}

void CCirDraw::ApplyUndoRecord(void* record) {
  auto* saved = currentUndo ? dynamic_cast<ItemUndo*>(currentUndo->extra.get()) : nullptr;
  if (!saved || !record) return;
  // The live record and the copy change places, so applying the step again
  // redoes it.
  if (saved->item) {
    auto* live = static_cast<SchematicItem*>(record);
    // Contents are exchanged through a third item instead of swapping pointers, so the live object
    // keeps its address and the pointer stored in the undo record stays good.
    SchematicItem held;
    held.CopyFrom(*live);
    live->CopyFrom(*saved->item);
    saved->item->CopyFrom(held);
  } else if (saved->text) {
    std::swap(*static_cast<GridText*>(record), *saved->text);
  }
  OnDocumentChanged();
  Invalidate();
}

// An open in-place edit comes first, then an active text editor, and last the objects of the
// active pane's page. Only that last case is refused in analysis mode.
void CCirDraw::SelectAll() {
  if (inplaceEdit && inplaceEdit->IsWindow()) {
    // The whole text of the open edit.
    inplaceEdit->SetEditSel(0, -1);
    return inplaceEdit->SetFocus();
  }
  if (ActiveEditor()) return CCTDraw::SelectAll();
  if (InAnalysis()) return;
  if (SelectAllOrNone(doc, kSelectItems | kSelectTexts, 1, PaneOfPage(ActivePane()))) Invalidate();
}

void CCirDraw::Undo() {
  // The open edit is committed first, so its text is in the document before a step is taken back.
  // The name counts are rebuilt afterwards because the parts may have been exchanged.
  CommitInplaceEdit();
  CCTDraw::Undo();
  partNames.Recount(doc);
}

void CCirDraw::UndoRedo() {
  CommitInplaceEdit();
  CCTDraw::UndoRedo();
  partNames.Recount(doc);
}

// ------------------------------------------------------------ part names

void CCirDraw::OnRenameComponents() {
  if (InAnalysis()) return;
  RenameParts();
}

void CCirDraw::RenameParts() {
  SaveViewForUndo("Rename Components");
  StoreTextArea();
  // The names go into the step that SaveViewForUndo has just begun, once before and once after the
  // renaming. UndoViewChange needs both lists to put the analyses' texts back.
  KeepAnalysisNames(false);
  RenameComponents(doc, partNames);
  KeepAnalysisNames(true);
  // StoreTextArea copies from the editor or from separateText into the document. The renamed text
  // must go back to the same place, or the next store would bring the old names back.
  if (textEditor.IsWindow()) textEditor.SetText(doc.textArea);
  else separateText = doc.textArea;
  InvalidateAttributeLayout();
  OnDocumentChanged();
  Invalidate();
}

void CCirDraw::OnRenameDefines() {
  if (InAnalysis()) return;
  // Typed text is stored first, so the search for conflicts sees what the editor shows now.
  StoreTextArea();
  const auto renames = ConflictingDefines(doc);
  // Nothing to rename is no edit: the last step stays.
  if (renames.empty()) return;
  SaveViewForUndo("Rename Defines");
  RenameDefines(doc, renames);
  if (textEditor.IsWindow()) textEditor.SetText(doc.textArea);
  else separateText = doc.textArea;
  InvalidateAttributeLayout();
  OnDocumentChanged();
  Invalidate();
}

// ---------------------------------------------------------- box commands

bool CCirDraw::BoxCommandEnabled() {
  if (InAnalysis() || selectBox.left == -1) return false;
  if (textEditor.IsWindow() && GetFocus() == &textEditor) return false;
  return kv::CountSelected(doc, kSelectItems | kSelectTexts, nullptr) > 0;
}

// Each case saves the whole view before changing it. Step and Mirror can fail and report that in
// result, while for Rotate and Flip it stays 0.
void CCirDraw::OnBoxCommand(unsigned id) {
  CommitInplaceEdit();
  if (InAnalysis() || selectBox.left == -1) return;
  const int page = PaneOfPage(ActivePane());
  int result = 0;
  switch (id) {
    case kCmdStepBox:
    case kCmdMirrorBox: {
      BoxSettings& settings = id == kCmdStepBox ? StepSettings() : MirrorSettings();
      BoxDialog dialog(settings, this);
      // A cancelled dialog changes nothing and keeps the last undo step.
      if (dialog.DoModal() != IDOK) return;
      SaveViewForUndo(id == kCmdStepBox ? "Step" : "Mirror");
      BeginWaitCursor();
      result = id == kCmdStepBox ? StepBox(doc, page, settings, selectBox, &partNames)
                                  : MirrorBox(doc, page, settings, selectBox, &partNames);
      EndWaitCursor();
      break;
    }
    case kCmdRotateBox:
      SaveViewForUndo("Rotate");
      RotateBox(doc, page, selectBox);
      // A turn may carry the drawing beyond the top or left edge: it comes back.
      KeepInsideArea(1);
      break;
    case kCmdFlipX:
    case kCmdFlipY:
      SaveViewForUndo("Flip");
      FlipBox(doc, page, selectBox, id == kCmdFlipX ? 0 : 1);
      KeepInsideArea(1);
      break;
    default: return;
  }
  // The step saved above is what restores the drawing. Of the failure codes only 15002 is reported
  // here; the others end the command without a message.
  if (result) {
    // The schematic returns to where it was before the command.
    PopUndo(true);
    if (result == 15002) ReportMessage("dE", this, 15002);
    return;
  }
  SetWiresChanged();
  OnDocumentChanged();
  Invalidate();
}

void CCirDraw::MapEditCommands() {
  MapCommand(kCmdRenameComponents, [this](UINT) { OnRenameComponents(); });
  MapUpdate(kCmdRenameComponents, [](CCmdUI& ui) { ui.Enable(!InAnalysis()); });
  MapCommand(kCmdRenameDefines, [this](UINT) { OnRenameDefines(); });
  MapUpdate(kCmdRenameDefines, [](CCmdUI& ui) { ui.Enable(!InAnalysis()); });
  MapCommandRange(kCmdStepBox, kCmdFlipY, [this](UINT id) { OnBoxCommand(id); });
  MapUpdateRange(kCmdStepBox, kCmdFlipY, [this](CCmdUI& ui) { ui.Enable(BoxCommandEnabled()); });
}

}  // namespace kv
