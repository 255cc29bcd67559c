// CTxtEditWnd: the program's own multi-line text editor, owned by a circuit
// or SPICE text view (one per view, child window 101). The whole text is one
// byte buffer with CR LF line breaks; the operations follow a standard
// multi-line edit control, which the netlist reader, the circuit file, the
// analyses, the search dialog and printing call directly. The editor shows
// the text on a grid of fixed-width cells: comments after ';' in their own
// colour, watch values in comments while a circuit is built, the caret and an
// inverted selection, and it scrolls by lines and columns.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_objects.h"
#include "platform/wnd.h"
#include "ui/frame_view.h"

namespace kv {

class CCTDraw;
struct UndoRecord;

// The editor's own commands.
constexpr platform::UINT kCmdUpperCase = 3801;
constexpr platform::UINT kCmdLowerCase = 3802;
constexpr platform::UINT kCmdCutLine = 3803;
constexpr platform::UINT kCmdDeleteToLineEnd = 3804;
// Ctrl+] (table 501). Not 17219: the main menu gives that number to the
// bitmap copy of the select box, and one number cannot name two commands.
constexpr platform::UINT kCmdMatchingBracket = 3805;
constexpr platform::UINT kEditorChildId = 101;
constexpr platform::UINT kAutoScrollTimer = 5678;

// Kinds of the editor's undo records.
enum TextUndoKind : int {
  kTextUndoFree = 0, kTextInsertChar = 1, kTextInsertText = 2, kTextDeleteChar = 3, kTextDeleteText = 4,
};

// One primitive edit.
struct TextUndoEntry {
  int kind = kTextUndoFree;
  int offset = 0;        // caret offset of the edit
  char character = 0;    // kinds 1 and 3
  std::string text;      // kinds 2 and 4
};

// The records of one "Text change" step: records [0, applied) are in the
// text, [applied, end) were undone and can be redone.
struct TextUndoStep {
  static constexpr int kCapacity = 4096;
  static constexpr int kDropCount = 1024;  // the oldest quarter, dropped when full
  std::vector<TextUndoEntry> records;
  int applied = 0;
  int end = 0;
  bool closed = false;
  class CTxtEditWnd* editor = nullptr;
};

class CTxtEditWnd : public platform::CWnd {
 public:
  // State byte values.
  static constexpr int kStateModified = 4;
  static constexpr int kStateReadOnly = 8;
  static constexpr int kStateReplacing = 0x20;
  static constexpr int kInitialCapacity = 4096;

  CTxtEditWnd();
  ~CTxtEditWnd() override;

  // Creates the child window (visible, empty rectangle) of the owner view.
  bool Create(CCTDraw* owner, platform::UINT id);
  CCTDraw* Owner() const { return owner_; }

  // --- text and positions (byte offsets) ---
  int GetTextLength() const { return length_; }
  // Copies min(length, maximum - 1) bytes and a NUL; the count copied.
  int GetText(char* buffer, int maximum) const;
  std::string GetTextCopy() const { return std::string(text_.data(), size_t(length_)); }
  // The buffer itself, NUL-terminated after the final CR LF; valid until the next edit.
  const char* GetBuffer();
  std::string GetSelText() const;
  // The byte at 0 < position < length; 0 otherwise.
  char CharAt(int position) const;
  int GetLineCount() const;
  // A negative position means the selection start.
  int LineFromChar(int position) const;
  // -1 means the selection start's line; -1 when the line does not exist.
  int LineIndex(int line) const;
  int LineLength(int offset) const;
  // Copies the line without its CR LF; 0 and an empty text past the last line.
  int GetLine(int line, char* buffer, int maximum, int knownLineCount = 0) const;
  std::string GetLineText(int line) const;
  // The selection in text order; the caret twice when none is active.
  void GetSel(int& start, int& end) const;
  void SetSel(int start, int end);
  void ReplaceSel(std::string_view text);
  void SetText(std::string_view text);
  // Replaces the text with up to `count` bytes read from the stream (the
  // text ends at a NUL byte); false when the read failed or memory ran out.
  bool SetTextN(int count, std::FILE* file);
  bool SetReadOnly(bool on);
  bool IsReadOnly() const { return (state_ & kStateReadOnly) != 0; }
  bool IsModified() const { return (state_ & kStateModified) != 0; }
  int GetTopLine() const { return topLine_; }
  int GetBottomLine() const { return topLine_ + rows_; }
  void SetTopLine(int line);
  void EnsureLineVisible(int position);
  void SetFont(const platform::LogFont& font, bool redraw) override;

  // --- commands ---
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  void SelectAll();
  void UpperCase();
  void LowerCase();
  void CutLine();
  void DeleteToLineEnd();
  void GoToMatchingBracket();
  // Undoes or redoes the current text-change step; 0 (with a beep) when
  // there is nothing to do.
  int UndoStep();
  int RedoStep();
  void RefreshWatchValues();

  // --- character input (WM_CHAR; 1 deletes, 8 is Backspace) ---
  void TypeChar(int code);

  // --- display geometry ---
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  int LineHeight() const { return lineHeight_; }
  // The pixel where a column's cell begins: the font's own advance, which
  // need not be a whole number of pixels, times the column, rounded as the
  // text is laid out.
  int CellLeft(int column) const { return (column * advance64_ + 32) >> 6; }
  // The column whose cell holds pixel x.
  int ColumnAt(int x) const { return x * 64 / advance64_; }
  int LeftColumn() const { return leftColumn_; }
  int Caret() const { return caret_; }
  int Anchor() const { return anchor_; }
  bool SelectionShown() const { return selectionShown_; }
  platform::CPoint CaretCell() const { return {caretCol_, caretRow_}; }
  // The pixel rectangle of the caret (a bar two pixels wide, one line high),
  // empty while the editor has no focus.
  platform::CRect CaretRect() const;
  bool CaretVisible() const { return caretShown_ && hasFocus_; }
  int Capacity() const { return capacity_; }
  int ScrollScale() const { return scrollScale_; }
  int HorizontalExtent() const { return horizontalExtent_; }
  // The grid row as shown (cells with tabs expanded).
  std::string GridRow(int row) const;

  // --- scroll bars ---
  void OnHScroll(platform::UINT code, platform::UINT position, platform::CWnd* bar) override;
  void OnVScroll(platform::UINT code, platform::UINT position, platform::CWnd* bar) override;
  void ScrollUp(int lines);
  void ScrollDown(int lines);
  void ScrollLeft(int columns);
  void ScrollRight(int columns);

  // --- messages ---
  int OnCreate() override;
  void OnSize(platform::UINT type, int cx, int cy) override;
  void OnPaint() override;
  bool OnEraseBkgnd(platform::CDC* dc) override;
  void OnClose() override;
  void OnKeyDown(platform::UINT key, platform::UINT repeat, platform::UINT flags) override;
  void OnChar(platform::UINT ch, platform::UINT repeat, platform::UINT flags) override;
  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonUp(platform::UINT flags, platform::CPoint p) override;
  void OnLButtonDblClk(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnMouseMove(platform::UINT flags, platform::CPoint p) override;
  // The window that owns the text hears of the mouse coming over it (its
  // status prompt), as a control's parent does.
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  // The wheel belongs to a SPICE text view (it scrolls or zooms the text).
  bool OnMouseWheel(platform::UINT flags, int delta, platform::CPoint p) override;
  void OnTimer(platform::UINT id) override;
  void OnSetFocus(platform::CWnd* old) override;
  void OnKillFocus(platform::CWnd* next) override;
  bool PreTranslateMessage(platform::MSG& msg) override;
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void PostNcDestroy() override {}

  // Whether a byte is a name character of the word rules (letters, digits
  // and _ $ / - + * % .).
  static bool IsWordChar(char c);

  // Frees a typing step's records (the owner frees its steps through it).
  static void FreeTextUndoRecords(TextUndoStep& step);
  // Marks the owner's current typing step closed: the next edit starts a new one.
  void CloseUndoStep();

 private:
  friend struct TextEditorTestAccess;

  // Buffer primitives.
  bool EnsureRoom(int more);
  void InsertChar(char c);
  void InsertString(std::string_view text);
  int DeleteChar();
  int DeleteCharOrPair();
  void DeleteRange(int start, int count);
  void DeleteSelection();
  void NormalizeLineEnds();
  void MeasureWidestLine();
  void MarkModified();
  void FinishSetText();
  void RecordUndo(int kind, char value, std::string_view text);
  void ApplyUndoRecord(const TextUndoEntry& record, bool redo);
  TextUndoStep* CurrentStep() const;
  void ChangeCase(bool upper);
  void CopyToClipboard(int start, int end);

  // Positions.
  int LineStartOf(int position) const;
  int LineEndOf(int position) const;  // the CR that ends the line
  int ColumnOf(int position) const;    // display column, tabs expanded
  int LinesBetween(int from, int to) const;
  int NextLineStart(int offset) const;  // -1 when there is no next line
  int PrevLineStart(int offset) const;  // -1 at the first line

  // Display.
  bool ResizeGrid();
  int RenderLine(int row, int offset);
  void RenderRows(int firstRow, int firstColumn, int lastRow, int lastColumn);
  void RenderAll();
  void SetTopOffset(int offset);
  // The cell of an offset relative to the top line and left column.
  void CellOf(int offset, int& row, int& column) const;
  void OffsetToCell();
  void CellToOffset();
  void PlaceCaret();
  void ShowCaretNow();
  void HideCaretNow();
  void ExtendHighlight();
  void RemoveHighlight();
  void InvertCells(int fromRow, int fromCol, int toRow, int toCol);
  int RowTextWidth(int row) const;
  int DrawWatchValues(platform::CDC& dc, int row, int column);
  void UpdateScrollBars();
  void UpdateVerticalThumb();
  void SyncScrollBars();
  void ScrollToLineOffset(int offset);
  void GoHome(bool render);
  platform::CPoint CellFromPoint(platform::CPoint p) const;
  void MouseDrag(platform::CPoint p);
  void SelectWordAtCaret();
  void MoveCaretTo(int offset, bool extend);
  void AfterCaretMotion(bool shift);
  int WordLeft(int position) const;
  int WordRight(int position) const;

  CCTDraw* owner_ = nullptr;
  bool selectionShown_ = false;
  std::vector<char> grid_;
  int rows_ = 1, columns_ = 1;
  int mouseRow_ = 0, mouseCol_ = 0;
  int caretRow_ = 0, caretCol_ = 0;
  int anchorRow_ = 0, anchorCol_ = 0;
  int activeRow_ = 0, activeCol_ = 0;
  platform::CFont font_;
  int lineHeight_ = 16;
  int advance64_ = 8 * 64;  // a character's advance in 1/64 pixel
  std::vector<char> text_;
  int topOffset_ = 0;
  int capacity_ = 0;
  int length_ = 0;
  int caret_ = 0;
  int anchor_ = 0;
  int topLine_ = 0;
  int scrollScale_ = 1;
  int leftColumn_ = 0;
  int horizontalExtent_ = 2;
  int state_ = 0;
  int tabWidth_ = 3;
  int mergeOffset_ = 0;
  int watchOnlyPaint_ = 0;

  bool hasFocus_ = false;
  bool caretShown_ = false;       // the caret exists (the editor has the focus)
  bool caretDrawn_ = false;       // its bar is inverted in the backing image
  platform::CRect caretDrawnRect_;
  bool caretHiddenForDrag_ = false;
  bool dragging_ = false;
  // Scroll-bar state (ranges, pages and thumbs).
  int vMax_ = 0, vPage_ = 1, vPos_ = 0;
  int hMax_ = 0, hPage_ = 1, hPos_ = 0;
  bool syncingBars_ = false;
};

// The replay of undo records writes no new records; one flag for all editors.
bool TextUndoReplaying();

}  // namespace kv
