// The view base's editing machinery: the undo list with its named steps and
// the Undo and Redo entries, the routing and enabling of Cut, Copy, Paste,
// Clear and Select All, and Bring to Front / Send to Back.
#include <cstdio>

#include "platform/window_backend.h"
#include "ui/frame_view.h"
#include "ui/text_editor.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

UndoRecord::UndoRecord() = default;
UndoRecord::~UndoRecord() = default;

namespace {
// The two ids have to stay adjacent: MapEditCommands maps them as a range, and OnToFrontBack takes
// an id in it that isn't kCmdToFront as To Back.
constexpr unsigned kCmdToFront = 17597;
constexpr unsigned kCmdToBack = 17598;

bool ClipboardHasText() {
  WindowBackend* b = GetBackend();
  return b && !b->GetClipboardText().empty();
}
}  // namespace

// The handlers hold the view by reference, so they may be called only while the view lives.
void MapEditCommands(CDraw& view) {
  view.MapCommand(kCmdEditUndo, [&view](UINT) { view.Undo(); });
  view.MapUpdate(kCmdEditUndo, [&view](CCmdUI& ui) { view.OnUpdateUndo(ui); });
  view.MapCommand(kCmdEditRedo, [&view](UINT) { view.UndoRedo(); });
  view.MapUpdate(kCmdEditRedo, [&view](CCmdUI& ui) { view.OnUpdateRedo(ui); });
  view.MapCommand(kCmdEditCut, [&view](UINT) { view.Cut(true); });
  view.MapCommand(kCmdEditCopy, [&view](UINT) { view.Copy(); });
  view.MapCommand(kCmdEditPaste, [&view](UINT) { view.Paste(); });
  view.MapCommand(kCmdEditClear, [&view](UINT) { view.Clear(); });
  // The four commands share one update handler, which tells them apart by ui.m_nID.
  for (UINT id : {kCmdEditCut, kCmdEditCopy, kCmdEditPaste, kCmdEditClear})
    view.MapUpdate(id, [&view](CCmdUI& ui) { view.OnUpdateEditCommands(ui); });
  view.MapCommand(kCmdEditSelectAll, [&view](UINT) { view.SelectAll(); });
  view.MapUpdate(kCmdEditSelectAll, [&view](CCmdUI& ui) { view.OnUpdateSelectAll(ui); });
  view.MapCommandRange(kCmdToFront, kCmdToBack, [&view](UINT id) { view.OnToFrontBack(id); });
  view.MapUpdateRange(kCmdToFront, kCmdToBack, [&view](CCmdUI& ui) { view.OnUpdateToFrontBack(ui); });
}

// ---------------------------------------------------------------- the undo list

UndoRecord* CDraw::BeginUndo(int kind, const char* name) {
  // While Undo or UndoRedo applies a step, undoSuspended is nonzero and no new step starts, so a
  // change made by the undoing isn't recorded itself. Callers must expect null.
  if (undoSuspended || !IsWindow()) return nullptr;
  // The base keeps one step: a new one replaces the list, which is kept
  // aside until this step is confirmed or dropped.
  replacedUndo = std::move(undoList);
  // A raw pointer into the list just put aside. It stays valid because moving the list moves the
  // owning pointers and not the records.
  replacedCurrent = currentUndo;
  undoList.clear();
  undoList.push_back(std::make_unique<UndoRecord>());
  currentUndo = undoList.back().get();
  currentUndo->kind = kind;
  currentUndo->name = name ? name : "";
  return currentUndo;
}

// Has to run before the view changes, since the record takes the selectBox of this moment.
void CDraw::SaveViewForUndo(const char* name) {
  if (UndoRecord* r = BeginUndo(kUndoViewState, name)) r->savedBox = selectBox;
}

// Swapping makes the step its own inverse. With box A saved and B shown, undo shows A and saves B,
// and redo swaps them back. It works on currentUndo, so that must already be the step being
// applied.
void CDraw::UndoViewChange() {
  if (!currentUndo) return;
  std::swap(currentUndo->savedBox, selectBox);
  Refresh(24);
}

void CDraw::PopUndo(bool apply) {
  if (undoSuspended || !currentUndo) return;
  // Remembered first because Undo moves currentUndo to the step before, while the loop must still
  // find and erase this one.
  UndoRecord* record = currentUndo;
  if (apply) Undo();
  for (size_t i = 0; i < undoList.size(); ++i)
    if (undoList[i].get() == record) {
      currentUndo = i > 0 ? undoList[i - 1].get() : nullptr;
      undoList.erase(undoList.begin() + long(i));
      break;
    }
  // Dropping a step unapplied brings back what BeginUndo put aside. From list [A], BeginUndo makes
  // [B] with [A] aside; PopUndo(false) erases B and returns to [A] with the earlier current step.
  if (!apply && undoList.empty()) {
    undoList = std::move(replacedUndo);
    currentUndo = replacedCurrent;
  }
  replacedUndo.clear();
  replacedCurrent = nullptr;
}

// The current pointers don't own their records, so they are reset together with the lists that do.
void CDraw::ClearUndo() {
  undoList.clear();
  currentUndo = nullptr;
  replacedUndo.clear();
  replacedCurrent = nullptr;
}

// Keeps the current step alone when the list holds three or more; a list of one or two, or one
// with no current step, is emptied. currentUndo must be in undoList.
void CDraw::TrimUndo() {
  if (undoList.size() <= 2 || !currentUndo) {
    ClearUndo();
    return;
  }
  // Taken out before the list is cleared, which would destroy it. currentUndo stays valid, as the
  // record itself doesn't move.
  std::unique_ptr<UndoRecord> kept;
  for (auto& record : undoList)
    if (record.get() == currentUndo) kept = std::move(record);
  undoList.clear();
  undoList.push_back(std::move(kept));
  replacedUndo.clear();
  replacedCurrent = nullptr;
}

void ReleaseViewUndoMemory() {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) v->TrimUndo();
}

void CDraw::ApplyUndo(UndoRecord& record) {
  switch (record.kind) {
    case kUndoItem: ApplyUndoRecord(record.item); break;
    case kUndoViewState: UndoViewChange(); break;
    default: break;
  }
}

// Applies the current step and makes its predecessor current, or null after the first one. The
// record stays in the list so that UndoRedo can reach it.
void CDraw::Undo() {
  if (!currentUndo) return;
  UndoRecord* record = currentUndo;
  ++undoSuspended;
  ApplyUndo(*record);
  --undoSuspended;
  currentUndo = nullptr;
  for (size_t i = 0; i < undoList.size(); ++i)
    if (undoList[i].get() == record) currentUndo = i > 0 ? undoList[i - 1].get() : nullptr;
}

// The next step is the one after currentUndo, or the front one when all are undone: in [A, B] with
// A current it is B. It is made current before ApplyUndo, as UndoViewChange reads it there. Redo
// applies a record just as undo does, so applying has to be reversible.
void CDraw::UndoRedo() {
  UndoRecord* next = nullptr;
  if (!currentUndo) {
    next = undoList.empty() ? nullptr : undoList.front().get();
  } else {
    for (size_t i = 0; i + 1 < undoList.size(); ++i)
      if (undoList[i].get() == currentUndo) next = undoList[i + 1].get();
  }
  if (!next) return;
  currentUndo = next;
  ++undoSuspended;
  ApplyUndo(*next);
  --undoSuspended;
}

namespace {
// Undo and Redo are off in the document being analysed and in a plot
// without data.
bool UndoBlocked(const CDraw& view) {
  const AnalysisContext& a = GetUiState().analysis;
  if (IsAnalysisActive() && a.docView == &view) return true;
  return (view.options & 0x100) && !view.HasPlotData();
}

// The record may be null when enabled is false, since its name is read only for the enabled text.
// A long name is cut to fit the 100 bytes.
void SetUndoText(CCmdUI& ui, bool enabled, const UndoRecord* record, bool redo) {
  ui.Enable(enabled);
  char text[100];
  if (enabled)
    std::snprintf(text, sizeof text, redo ? "&Redo %s\tCtrl+Y" : "&Undo %s\tCtrl+Z", record->name.c_str());
  else
    std::snprintf(text, sizeof text, "%s", redo ? "Can't Redo\tCtrl+Y" : "Can't Undo\tCtrl+Z");
  ui.SetText(text);
}
}  // namespace

void CDraw::OnUpdateUndo(CCmdUI& ui) {
  bool enabled = currentUndo && currentUndo->kind != kUndoNone && !UndoBlocked(*this);
  SetUndoText(ui, enabled, currentUndo, false);
}

void CDraw::OnUpdateRedo(CCmdUI& ui) {
  // The same search as in UndoRedo. The two have to agree, or the menu would name another step
  // than the one redone.
  const UndoRecord* next = nullptr;
  if (!currentUndo) {
    next = undoList.empty() ? nullptr : undoList.front().get();
  } else {
    for (size_t i = 0; i + 1 < undoList.size(); ++i)
      if (undoList[i].get() == currentUndo) next = undoList[i + 1].get();
  }
  bool enabled = next && next->kind != kUndoNone && !UndoBlocked(*this);
  SetUndoText(ui, enabled, next, true);
}

// ---------------------------------------------------------------- edit commands

void CDraw::OnUpdateEditCommands(CCmdUI& ui) {
  const AnalysisContext& a = GetUiState().analysis;
  bool analysis = a.currentAnalysis != -1;
  bool enabled = false;
  bool paste = ui.m_nID == kCmdEditPaste;
  // An active text editor comes before the window's own selection. It pastes text from the system
  // clipboard, while circuits and plots paste from the private one. Cut, Copy and Clear need a
  // nonempty selection.
  if (CTxtEditWnd* editor = !(options & 0x100) ? ActiveEditor() : nullptr) {
    int start, end;
    editor->GetSel(start, end);
    enabled = paste ? ClipboardHasText() : end > start;
  } else if (windowKind == kKindCircuit) {
    if (!analysis) enabled = paste ? HasPrivateClipboardData() : CountSelected(3, nullptr) != 0;
  } else if (options & 0x100) {
    if (HasPlotData()) enabled = paste ? HasPrivateClipboardData() : CountSelected(4, nullptr) != 0;
  }
  // The document being analysed keeps only Copy.
  if (IsAnalysisActive() && a.docView == this && ui.m_nID != kCmdEditCopy) enabled = false;
  ui.Enable(enabled);
}

void CDraw::OnUpdateSelectAll(CCmdUI& ui) {
  bool enabled = false;
  if (CTxtEditWnd* editor = !(options & 0x100) ? ActiveEditor() : nullptr) {
    enabled = editor->GetTextLength() > 0;  // any text at all
  } else if (windowKind == kKindCircuit) {
    enabled = GetUiState().analysis.currentAnalysis == -1 && HasObjects();
  } else if (options & 0x100) {
    enabled = HasPlotData() && HasObjects();
  }
  ui.Enable(enabled);
}

void CDraw::OnToFrontBack(unsigned id) {
  bool analysis = GetUiState().analysis.currentAnalysis != -1;
  int kinds;
  if (!analysis && windowKind == kKindCircuit) kinds = 3;
  else if (analysis && (options & 0x100)) kinds = 4;
  else return;
  if (CountSelected(kinds, nullptr) != 1) return;
  SaveViewForUndo(id == kCmdToFront ? "To Front" : "To Back");
  ReorderSelection(id == kCmdToFront ? 2 : 1);
  OnDocumentChanged();
  Refresh(1048);
}

void CDraw::OnUpdateToFrontBack(CCmdUI& ui) {
  bool analysis = GetUiState().analysis.currentAnalysis != -1;
  // A kinds value of 0 means that the window has nothing to reorder in its present state, and the
  // entry is off.
  int kinds = !analysis && windowKind == kKindCircuit ? 3 : analysis && (options & 0x100) ? 4 : 0;
  ui.Enable(kinds != 0 && CountSelected(kinds, nullptr) != 0);
}

}  // namespace kv
