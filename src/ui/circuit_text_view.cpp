/*
 * Runs the text side of a circuit or SPICE text window: the editor's font, its commands and its
 * undo steps. The CCTDraw constructor maps commands to the methods here, and services such as
 * help, watch values and the bill of materials go out through the function table of
 * GetCircuitTextHooks. Font and whole-text undo records are swapped with the current state, so the
 * same record serves to undo and to redo, while typing steps are left to the editor. ActiveEditor
 * and HasInputFocus decide whether an edit command concerns the text. CCTFrame ties a view to its
 * window and hands it the window's kind and title.
 */
#include "ui/circuit_text_view.h"

#include "ui/properties_pages.h"

#include <cstdlib>
#include <cstring>

#include "core/char_classes.h"
#include "core/messages.h"
#include "platform/paths.h"
#include "ui/font_sheet.h"
#include "ui/text_search.h"
#include "ui/ui_state.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr int kZoomMin = 2;
constexpr int kZoomMax = 72;
}  // namespace

// One table shared by all views, built on the first call. An entry may be unset, so callers here
// test it before the call.
CircuitTextHooks& GetCircuitTextHooks() {
  static CircuitTextHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------- text source

const char* EditorTextSource::EditorBuffer() { return view_.textEditor.GetBuffer(); }
// These forward to the live editor and keep nothing, so a position or line number obtained here
// holds only until the text changes.
int EditorTextSource::EditorTextLength() { return view_.textEditor.GetTextLength(); }
int EditorTextSource::LineFromChar(int position) { return view_.textEditor.LineFromChar(position); }
int EditorTextSource::LineIndex(int line) { return view_.textEditor.LineIndex(line); }
int EditorTextSource::LineCount() { return view_.textEditor.GetLineCount(); }

// ---------------------------------------------------------------- CCTDraw

CCTDraw::CCTDraw() {
  textFont = DefaultFontSpec();
  commentFont = textFont;
  commentFont.colour = 8;
  MapCommand(kCmdBillOfMaterials, [this](UINT) { WriteBillOfMaterials(); });
  MapUpdate(kCmdBillOfMaterials, [this](CCmdUI& ui) { OnUpdateNotInAnalysis(ui); });
  // The text is searched here, a schematic's drawing by the schematic.
  auto searchable = [](CCmdUI& ui) { ui.Enable(true); };
  MapCommand(kCmdFind, [this](UINT) { OnFind(true); });
  MapUpdate(kCmdFind, searchable);
  MapCommand(kCmdRepeatFind, [this](UINT) { OnFind(false); });
  MapUpdate(kCmdRepeatFind, searchable);
  // The same key repeats the last search when no analysis is current (-1) and dynamic DC is off;
  // otherwise it goes to the hook that leaves the analysis.
  MapCommand(kCmdRepeatFindOrLeave, [this](UINT) {
    if (GetUiState().analysis.currentAnalysis == -1 && !GetUiState().dynamicDC) {
      OnFind(false);
    } else if (auto fn = GetCircuitTextHooks().leaveAnalysisKey) {
      fn();
    }
  });
  MapUpdate(kCmdRepeatFindOrLeave, [](CCmdUI& ui) { ui.Enable(true); });
  MapCommand(kCmdReplace, [this](UINT) { OnReplace(); });
  MapUpdate(kCmdReplace, [this](CCmdUI& ui) {
    ui.Enable(HasInputFocus() && GetUiState().analysis.currentAnalysis == -1 && !GetUiState().digitalPathWindow);
  });
  // One handler serves the whole id range, and ZoomFont tells the direction from the id.
  MapCommandRange(kCmdZoomIn, kCmdZoomOut, [this](UINT id) { ZoomFont(id); });
  MapCommand(kCmdSpiceWordHelp, [this](UINT) {
    // The word at the caret.
    int caret = textEditor.Caret();
    std::string line = textEditor.GetLineText(textEditor.LineFromChar(caret));
    int column = caret - textEditor.LineIndex(textEditor.LineFromChar(caret));
    // Both ends start at the caret and spread over word characters. In "R1 in out" with the caret
    // at column 4, start moves to 3 and end to 5, giving "in". A caret with no word character on
    // either side passes on an empty word.
    int start = column, end = column;
    while (start > 0 && CTxtEditWnd::IsWordChar(line[size_t(start) - 1])) --start;
    while (end < int(line.size()) && CTxtEditWnd::IsWordChar(line[size_t(end)])) ++end;
    ShowSpiceHelp(line.substr(size_t(start), size_t(end - start)));
  });
}

// The window is destroyed here while the textEditor member still exists.
CCTDraw::~CCTDraw() {
  if (textEditor.IsWindow()) textEditor.DestroyWindow();
}

int CCTDraw::OnCreate() {
  // By the WM_CREATE convention, -1 makes the creation of the view's window fail.
  if (!textEditor.Create(this, kEditorChildId)) return -1;
  return 0;
}

// Puts a view into its starting state. The analysis, font and selection steps need a window and
// are skipped without one. The modified mark is cleared last, so whatever the set-up did does not
// leave the document marked as changed.
void CCTDraw::InitView() {
  options |= 0x40;
  if (IsWindow()) {
    options |= 0x80;
    // No analysis has run for the circuit shown.
    for (int& changed : analysisChanged) changed = 1;
    if (CircuitAnalysisState* analyses = KeptAnalyses()) SetFirstShowAnalyses(*analyses);
    OnFirstShow();
    SetTextFont(nullptr, false);
    selectBox = {-1, -1, -1, -1};
  }
  SetModified(false);
}

// A null font means textFont has already been set, as after an undo swap, and only the font object
// and the editor have to follow it.
void CCTDraw::SetTextFont(const FontSpec* font, bool redraw) {
  if (font) textFont = *font;
  LogFont lf;
  MakeLogFont(textFont, lf);
  textFontObject.CreateFontIndirect(lf);
  if (textEditor.IsWindow()) textEditor.SetFont(lf, redraw);
}

// Sets the font as an undoable step. The old font goes into the record before SetTextFont
// overwrites it; if BeginUndo gives no record, the font still changes but cannot be taken back.
void CCTDraw::ApplyTextFont(const FontSpec& font, bool recordUndo) {
  FontSpec previous = textFont;
  if (recordUndo)
    if (UndoRecord* r = BeginUndo(kUndoTextFont, "Font Change")) {
      r->savedFont = previous;
      r->hasSavedFont = true;
    }
  SetTextFont(&font, true);
  if (textEditor.IsWindow()) textEditor.SetFocus();
}

// Steps the height by one within 2 to 72. At a limit it returns early, so no empty undo step is
// made and the document is not marked modified.
void CCTDraw::ZoomFont(unsigned command) {
  int h = std::abs(int(textFont.height));
  int next = h;
  if (command == kCmdZoomOut && h > kZoomMin) next = h - 1;
  if (command == kCmdZoomIn && h < kZoomMax) next = h + 1;
  if (next == h) return;
  FontSpec font = textFont;
  // The sign is kept because LOGFONT heights are negative for character height and positive for
  // cell height: zooming in takes -12 to -13.
  font.height = int16_t(textFont.height < 0 ? -next : next);
  ApplyTextFont(font, true);
  MarkModified();
}

void CCTDraw::MarkModified() {
  SetModified(true);
  changedSinceBuild = 1;
}

// Finds the line for a new statement: the first .end line, or else the last line. It may change
// the text, since a line that is not empty gets a line break after it.
int CCTDraw::GetInsertLine() {
  auto find = [this] {
    int count = textEditor.GetLineCount();
    for (int line = 0; line < count; ++line) {
      std::string text = textEditor.GetLineText(line);
      size_t b = text.find_first_not_of(" \t");
      // The character after ".end" must be white space or the end of the line, so ".ends" does not
      // match; ".END" does.
      if (b != std::string::npos && text.size() - b >= 4 && EqualsNoCase(std::string_view(text).substr(b, 4), ".end") &&
          (text.size() - b == 4 || IsCharClass(text[b + 4], kClassWhite)))
        return line;
    }
    return count - 1;
  };
  int line = find();
  if (textEditor.GetTextLength() > 0 && !textEditor.GetLineText(line).empty()) {
    // An empty line after it takes the new statement.
    int end = textEditor.LineIndex(line) + textEditor.LineLength(textEditor.LineIndex(line));
    textEditor.SetSel(end, end);
    textEditor.ReplaceSel("\r\n");
    // The line count has grown, so the search runs again. Without an .end line, a text of 5 lines
    // gave index 4 and now gives 5, the new empty line; an .end line keeps its index.
    line = find();
  }
  return line;
}

// Builds a name from the title: "amp.cir" with analysis 1 and suffix "X" gives "amp.AX", or
// "amp_cir.AX" with replaceDot. An analysis outside 0 to 2 gets the letter T, and a null suffix
// adds nothing.
std::string CCTDraw::MakeOutputFileName(const char* suffix, bool replaceDot, int analysis) const {
  std::string target = GetTitle();
  size_t slash = target.find_last_of("/\\");
  size_t dot = target.find_last_of('.');
  // A dot before the last slash belongs to a folder name and is no extension.
  bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (replaceDot && hasDot) {
    target[dot] = '_';
    hasDot = false;
  }
  if (hasDot) target.resize(dot);
  static constexpr char kLetters[] = "TAD";
  char letter = analysis >= 0 && analysis <= 2 ? kLetters[analysis] : 'T';
  return target + "." + letter + (suffix ? suffix : "");
}

void CCTDraw::OnChangeColor() {
  FontSpec edited = textFont;
  // A cancelled dialog or an unchanged colour ends here, before an undo step is begun.
  if (!RunColorDialog(this, edited.colour) || edited.colour == textFont.colour) return;
  if (UndoRecord* r = BeginUndo(kUndoTextFont, "Color Change")) {
    r->savedFont = textFont;
    r->hasSavedFont = true;
  }
  // Colour is no part of a LOGFONT, so the font object stays as it is and a repaint is enough.
  textFont.colour = edited.colour;
  if (textEditor.IsWindow()) {
    textEditor.Invalidate(true);
    textEditor.SetFocus();
  }
}

void CCTDraw::OnUpdateNotInAnalysis(CCmdUI& ui) { ui.Enable(GetUiState().analysis.currentAnalysis == -1); }

// ---------------------------------------------------------------- undo

void CCTDraw::ShowProperties() { ShowTextWindowProperties(*this); }

void CCTDraw::OnUpdateProperties(CCmdUI& ui) { ui.Enable(GetUiState().modalDepth == 0); }

void CCTDraw::WriteBillOfMaterials() {
  if (auto write = GetCircuitTextHooks().billOfMaterials) write(this);
}

// The base call must come first, because the text, selection, font and background are added to the
// record that is current after it. A record of another kind is left alone.
void CCTDraw::SaveViewForUndo(const char* name) {
  CDraw::SaveViewForUndo(name);
  if (UndoRecord* r = currentUndo; r && r->kind == kUndoViewState) {
    r->savedText = textEditor.GetTextCopy();
    r->hasSavedText = true;
    textEditor.GetSel(r->selStart, r->selEnd);
    r->savedFont = textFont;
    r->savedBackColor = backColor;
    r->hasSavedFont = true;
  }
}

// Swaps the view's state with the record's, so a second call brings back what the first took away.
// It does nothing while an analysis is current or when there is no record.
void CCTDraw::UndoViewChange() {
  if (GetUiState().analysis.currentAnalysis != -1 || !currentUndo) return;
  UndoRecord& r = *currentUndo;
  if (r.hasSavedFont) {
    std::swap(textFont, r.savedFont);
    std::swap(backColor, r.savedBackColor);
    // The swap changed only the textFont field; this rebuilds the font object from it and passes
    // it to the editor.
    SetTextFont(nullptr, true);
  }
  if (r.hasSavedText) {
    std::string now = textEditor.GetTextCopy();
    int start, end;
    // The selection is read before SetText replaces the text it refers to.
    textEditor.GetSel(start, end);
    textEditor.SetText(r.savedText);
    textEditor.SetSel(r.selStart, r.selEnd);
    r.savedText = std::move(now);
    r.selStart = start;
    r.selEnd = end;
    OnDocumentChanged();
  }
  // Takes the keyboard away from the editor; in a circuit window ActiveEditor then finds none, and
  // edit commands no longer go to the text.
  if (CWnd::GetFocus() == &textEditor) SetFocus();
  CDraw::UndoViewChange();
}

// Call this before changing the text, as it copies what the editor holds now. While undo is
// suspended it does nothing.
void CCTDraw::SaveTextForUndo(const char* name) {
  if (undoSuspended) return;
  UndoRecord* r = BeginUndo(kUndoWholeText, name);
  if (!r) return;
  r->savedText = textEditor.GetTextCopy();
  r->hasSavedText = true;
  textEditor.GetSel(r->selStart, r->selEnd);
}

void CCTDraw::ApplyUndo(UndoRecord& r) {
  switch (r.kind) {
    case kUndoTextFont:
      if (r.hasSavedFont) {
        std::swap(textFont, r.savedFont);
        SetTextFont(nullptr, true);
        // Colour changes use this kind of record too, so the text is repainted even if the font's
        // shape stayed the same.
        if (textEditor.IsWindow()) textEditor.Invalidate(true);
      }
      break;
    case kUndoTextEdit:
      textEditor.UndoStep();
      if (textEditor.IsWindow()) textEditor.SetFocus();
      break;
    case kUndoWholeText: {
      // The text and selection change places with the saved ones; the
      // document now differs from what was there.
      std::string now = textEditor.GetTextCopy();
      int start, end;
      textEditor.GetSel(start, end);
      textEditor.SetText(r.savedText);
      textEditor.SetSel(r.selStart, r.selEnd);
      r.savedText = std::move(now);
      r.selStart = start;
      r.selEnd = end;
      OnDocumentChanged();
      break;
    }
    default:
      CDraw::ApplyUndo(r);
  }
}

namespace {
// An analysis blocks undo, except in dynamic DC, where the circuit can still be edited back.
bool UndoRefused() {
  const UiState& s = GetUiState();
  return s.analysis.currentAnalysis != -1 && !s.dynamicDC;
}
}  // namespace

void CCTDraw::Undo() {
  // Only circuit windows are held back; a SPICE text window can undo during an analysis.
  if (windowKind == kKindCircuit && UndoRefused()) return;
  // A typing step stays current: Undo takes it back, Undo again (or Redo)
  // brings it back.
  if (currentUndo && currentUndo->kind == kUndoTextEdit) {
    textEditor.UndoStep();
    return;
  }
  CDraw::Undo();
}

void CCTDraw::UndoRedo() {
  if (windowKind == kKindCircuit && UndoRefused()) return;
  if (currentUndo && currentUndo->kind == kUndoTextEdit) {
    // The record stays current here as well, so undo and redo move back and forth inside the one
    // typing step.
    textEditor.RedoStep();
    return;
  }
  CDraw::UndoRedo();
}

void CCTDraw::OnUpdateRedo(CCmdUI& ui) {
  if (currentUndo && currentUndo->kind == kUndoTextEdit) {
    const TextUndoStep* step = currentUndo->textStep.get();
    // Redo needs edits that were undone, that is applied below end, and is refused in the view the
    // active analysis belongs to.
    bool enabled = step && step->applied < step->end && !(IsAnalysisActive() && GetUiState().analysis.docView == this);
    ui.Enable(enabled);
    char text[100];
    // The second format has no %s; printf functions ignore the spare argument. A long step name is
    // cut to fit the buffer.
    std::snprintf(text, sizeof text, enabled ? "&Redo %s\tCtrl+Y" : "Can't Redo\tCtrl+Y", currentUndo->name.c_str());
    ui.SetText(text);
    return;
  }
  CDraw::OnUpdateRedo(ui);
}

// ---------------------------------------------------------------- edit commands

CTxtEditWnd* CCTDraw::ActiveEditor() {
  // A SPICE text window offers its editor wherever the focus is. In other windows the editor must
  // hold the focus, or the result is null and Cut, Copy, Paste, Clear and SelectAll do nothing
  // here.
  if (windowKind == kKindSpiceText) return &textEditor;
  return CWnd::GetFocus() == &textEditor ? &textEditor : nullptr;
}

// Follows the same rule as ActiveEditor, so the two must be changed together.
bool CCTDraw::HasInputFocus() const {
  if (windowKind == kKindSpiceText) return true;
  return CWnd::GetFocus() == &textEditor;
}

void CCTDraw::Cut(bool) {
  if (CTxtEditWnd* e = ActiveEditor()) {
    e->Cut();
    // Runs after the editor's own cut, so the hook finds the clipboard and the text as the cut
    // left them.
    if (auto fn = GetCircuitTextHooks().textsToClipboard) fn(this);
    e->SetFocus();
  }
}
void CCTDraw::Copy() {
  if (CTxtEditWnd* e = ActiveEditor()) {
    e->Copy();
    if (auto fn = GetCircuitTextHooks().textsToClipboard) fn(this);
    e->SetFocus();
  }
}
void CCTDraw::Paste() {
  if (CTxtEditWnd* e = ActiveEditor()) e->Paste();
}
void CCTDraw::Clear() {
  if (CTxtEditWnd* e = ActiveEditor()) e->Clear();
}
void CCTDraw::SelectAll() {
  if (CTxtEditWnd* e = ActiveEditor()) e->SelectAll();
}

// ---------------------------------------------------------------- find, replace, owner services

void CCTDraw::OnFind(bool dialog) {
  // The Find commands stay enabled at all times, so this test is what makes them do nothing here
  // when the editor lacks the keyboard.
  if (HasInputFocus()) OnTextSearch(this, dialog);
}

void CCTDraw::OnReplace() {
  if (HasInputFocus()) OnTextReplace(this);
}

bool CCTDraw::WatchValuesAvailable() {
  auto fn = GetCircuitTextHooks().watchValuesAvailable;
  return fn && fn(this);
}

bool CCTDraw::EvaluateWatch(const std::string& expression, std::string& value) {
  auto fn = GetCircuitTextHooks().evaluateWatch;
  // Without a hook the result is false and value is left as it was, so read value only after true.
  return fn && fn(this, expression, value);
}

void CCTDraw::ShowSpiceHelp(const std::string& word) {
  if (auto fn = GetCircuitTextHooks().spiceHelp) fn(this, word);
}

void CCTDraw::ShowLineInfo(int line) {
  if (auto fn = GetCircuitTextHooks().lineInfo) fn(this, line);
}

// ---------------------------------------------------------------- CCTFrame

CCTFrame::CCTFrame(int kind, bool ownsView) {
  // Must be set before AttachView, which copies it into the view.
  windowKind = kind;
  if (ownsView) {
    ownView_ = std::make_unique<CCTDraw>();
    AttachView(ownView_.get());
  }
}

CCTFrame::~CCTFrame() = default;

// Links view and frame both ways without taking ownership: only a view made by the constructor is
// held in ownView_. The view must not be null.
void CCTFrame::AttachView(CCTDraw* v) {
  view = v;
  v->frame = this;
  v->docFrame = this;
  v->windowKind = windowKind;
  v->options |= 0x40;
}

void CCTFrame::SetTitle(const std::string& text) {
  CMDIFrame::SetTitle(text);
  if (CCTDraw* v = CtView()) {
    size_t slash = text.find_last_of("/\\");
    // The view keeps the name without its folder: "work/amp.cir" gives "amp.cir".
    v->docName = slash == std::string::npos ? text : text.substr(slash + 1);
  }
}

}  // namespace kv
