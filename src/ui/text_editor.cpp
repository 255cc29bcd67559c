// The editor's text model, editing primitives, undo records and commands.
// Display, caret, selection highlight, scrolling and input are in
// text_editor_view.cpp.
#include "ui/text_editor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/char_classes.h"
#include "core/messages.h"
#include "platform/message_sink.h"
#include "platform/window_backend.h"
#include "ui/circuit_text_view.h"
#include "ui/undo_record.h"

namespace kv {

using namespace kv::platform;

namespace {
// The buffer keeps CR LF NUL right after the text, at length_, length_ + 1 and length_ + 2. The
// last line therefore ends at a CR like the others, and the primitives below move these three
// bytes along with the tail of the text.
constexpr char CR = '\r';
constexpr char LF = '\n';

// Replaying undo records writes no new ones.
bool replaying = false;

void Beep() { PlayMessageBeep(0); }

// Text from outside the editor (files, other programs' clipboard text) may
// break its lines with LF alone, as Linux tools write them: each lone LF is
// read as CR LF before the text goes in (the edit rules blank a lone LF).
int LoneLineFeeds(std::string_view s) {
  // An LF at index 0 counts as lone, since nothing stands before it.
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == LF && (i == 0 || s[i - 1] != CR)) ++count;
  return count;
}

std::string WithCrLf(std::string_view s) {
  std::string out;
  // The exact final size is reserved: "a\nb\r\n" has five bytes and one lone LF, so six are set
  // aside and the result is "a\r\nb\r\n".
  out.reserve(s.size() + size_t(LoneLineFeeds(s)));
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == LF && (i == 0 || s[i - 1] != CR)) out += CR;
    out += s[i];
  }
  return out;
}
}  // namespace

bool TextUndoReplaying() { return replaying; }

CTxtEditWnd::CTxtEditWnd() {
  capacity_ = kInitialCapacity;
  // An empty text is just the terminator, so the line functions work before any text is set. The
  // vector is kept two bytes larger than capacity_, here and in EnsureRoom.
  text_.assign(size_t(capacity_) + 2, '\0');
  text_[0] = CR;
  text_[1] = LF;
  grid_.assign(1, ' ');
  // The clipboard and undo commands go through the owner view, not to the methods of the same name
  // in this class, and do nothing without an owner. The select, case and line commands act on the
  // editor directly.
  MapCommand(kCmdEditCut, [this](UINT) {
    if (!IsReadOnly() && owner_) owner_->Cut(true);
  });
  MapCommand(kCmdEditCopy, [this](UINT) {
    if (!IsReadOnly() && owner_) owner_->Copy();
  });
  MapCommand(kCmdEditPaste, [this](UINT) {
    if (!IsReadOnly() && owner_) owner_->Paste();
  });
  MapCommand(kCmdEditClear, [this](UINT) {
    if (!IsReadOnly() && owner_) owner_->Clear();
  });
  MapCommand(kCmdEditUndo, [this](UINT) {
    if (!IsReadOnly() && owner_) owner_->Undo();
  });
  MapCommand(kCmdEditRedo, [this](UINT) {
    if (!IsReadOnly() && owner_) owner_->UndoRedo();
  });
  MapUpdate(kCmdEditUndo, [this](CCmdUI& ui) {
    if (owner_) owner_->OnUpdateUndo(ui);
  });
  MapUpdate(kCmdEditRedo, [this](CCmdUI& ui) {
    if (owner_) owner_->OnUpdateRedo(ui);
  });
  MapCommand(kCmdEditSelectAll, [this](UINT) {
    if (!IsReadOnly()) SelectAll();
  });
  MapCommand(kCmdUpperCase, [this](UINT) {
    if (!IsReadOnly()) UpperCase();
  });
  MapCommand(kCmdLowerCase, [this](UINT) {
    if (!IsReadOnly()) LowerCase();
  });
  MapCommand(kCmdCutLine, [this](UINT) {
    if (!IsReadOnly()) CutLine();
  });
  MapCommand(kCmdDeleteToLineEnd, [this](UINT) {
    if (!IsReadOnly()) DeleteToLineEnd();
  });
  // The bracket command also works in a read-only text.
  MapCommand(kCmdMatchingBracket, [this](UINT) { GoToMatchingBracket(); });
}

CTxtEditWnd::~CTxtEditWnd() {
  // The window goes while the object is still a CTxtEditWnd. In the base destructor, virtual
  // message handlers would no longer reach the overrides of this class.
  if (IsWindow()) DestroyWindow();
}

bool CTxtEditWnd::Create(CCTDraw* owner, UINT id) {
  // The owner is set before the window is made, so a handler that runs during creation already
  // finds it.
  owner_ = owner;
  return CreateWindowObj("CTxtEditWndClass", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, CRect{}, owner, id);
}

bool CTxtEditWnd::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  return owner_ && CWnd::IsLiveWindow(owner_) &&
         owner_->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(hitTest, message)) != 0;
}

bool CTxtEditWnd::IsWordChar(char c) { return IsCharClass(c, kClassNameDot); }

// ---------------------------------------------------------------- positions

int CTxtEditWnd::GetText(char* buffer, int maximum) const {
  if (!buffer || maximum < 1) return 0;
  int n = std::min(length_, maximum - 1);
  std::memcpy(buffer, text_.data(), size_t(n));
  buffer[n] = '\0';
  return n;
}

const char* CTxtEditWnd::GetBuffer() {
  // The terminator's CR LF is always there; room for the NUL is kept too.
  if (int(text_.size()) < length_ + 3) text_.resize(size_t(length_) + 3);
  text_[size_t(length_) + 2] = '\0';
  return text_.data();
}

std::string CTxtEditWnd::GetSelText() const {
  int start, end;
  GetSel(start, end);
  return std::string(text_.data() + start, size_t(end - start));
}

char CTxtEditWnd::CharAt(int position) const {
  return position > 0 && position < length_ ? text_[size_t(position)] : '\0';
}

// Counts line breaks and adds one, so an empty text has one line and "a\r\n" has two. The
// terminator's LF lies beyond length_ and is not counted.
int CTxtEditWnd::GetLineCount() const { return int(std::count(text_.begin(), text_.begin() + length_, LF)) + 1; }

int CTxtEditWnd::LineFromChar(int position) const {
  if (position < 0) {
    int end;
    // The parameter itself receives the selection start, and the count below goes on from there.
    GetSel(position, end);
  }
  position = std::min(position, length_);
  return int(std::count(text_.begin(), text_.begin() + position, LF));
}

int CTxtEditWnd::LineIndex(int line) const {
  if (line == -1) line = LineFromChar(-1);
  if (line < 0) return -1;
  int offset = 0;
  for (int l = 0; l < line; ++l) {
    offset = NextLineStart(offset);
    if (offset < 0) return -1;
  }
  return offset;
}

// Measures from the offset to the end of its line, not the whole line: in "ab\r\ncd" offset 0
// gives 2 and offset 1 gives 1. Pass a line start to get the full length.
int CTxtEditWnd::LineLength(int offset) const {
  if (offset < 0) return 0;
  offset = std::min(offset, length_);
  return LineEndOf(offset) - offset;
}

int CTxtEditWnd::GetLine(int line, char* buffer, int maximum, int knownLineCount) const {
  if (!buffer || maximum < 1) return 0;
  buffer[0] = '\0';
  // A caller that reads many lines can pass the count it already has and save a scan of the whole
  // text each time. If that count is too high, the LineIndex check below still catches a missing
  // line.
  int count = knownLineCount > 0 ? knownLineCount : GetLineCount();
  if (line < 0 || line >= count) return 0;
  int start = LineIndex(line);
  if (start < 0) return 0;
  int n = std::min(LineEndOf(start) - start, maximum - 1);
  std::memcpy(buffer, text_.data() + start, size_t(n));
  buffer[n] = '\0';
  return n;
}

std::string CTxtEditWnd::GetLineText(int line) const {
  int start = line >= 0 ? LineIndex(line) : -1;
  if (start < 0) return {};
  return std::string(text_.data() + start, size_t(LineEndOf(start) - start));
}

void CTxtEditWnd::GetSel(int& start, int& end) const {
  if (!selectionShown_) {
    start = end = caret_;
    return;
  }
  // The anchor may lie after the caret, as SelectAll leaves it, so the two are put in text order
  // here.
  start = std::min(anchor_, caret_);
  end = std::max(anchor_, caret_);
}

int CTxtEditWnd::LineStartOf(int position) const {
  while (position > 0 && text_[size_t(position) - 1] != LF) --position;
  return position;
}

int CTxtEditWnd::LineEndOf(int position) const {
  // The terminator's CR ends the last line.
  while (position < length_ && text_[size_t(position)] != CR) ++position;
  return position;
}

int CTxtEditWnd::NextLineStart(int offset) const {
  // The search stops at length_, so the terminator's LF never passes for the start of another
  // line. The offset must lie within 0 to length_.
  const char* p = static_cast<const char*>(std::memchr(text_.data() + offset, LF, size_t(length_ - offset)));
  return p ? int(p - text_.data()) + 1 : -1;
}

int CTxtEditWnd::PrevLineStart(int offset) const {
  int start = LineStartOf(offset);
  if (start == 0) return -1;
  // Position start - 1 is the LF that ends the previous line, and LineStartOf looks only at bytes
  // before the position it is given. In "ab\r\ncd" offset 5 has line start 4, and LineStartOf(3)
  // then walks back to 0.
  return LineStartOf(start - 1);
}

int CTxtEditWnd::ColumnOf(int position) const {
  int column = 0;
  for (int p = LineStartOf(position); p < position; ++p) {
    char c = text_[size_t(p)];
    // A tab runs to the next multiple of tabWidth_: with width 3, a tab at column 4 ends at (4 / 3
    // + 1) * 3 = 6, and one at column 3 also ends at 6.
    if (c == '\t') column = (column / tabWidth_ + 1) * tabWidth_;
    else column += c == CR ? 2 : 1;
  }
  return column;
}

int CTxtEditWnd::LinesBetween(int from, int to) const {
  // The result is signed: negative when `to` lies before `from`.
  if (to >= from) return int(std::count(text_.begin() + from, text_.begin() + to, LF));
  return -int(std::count(text_.begin() + to, text_.begin() + from, LF));
}

// ---------------------------------------------------------------- buffer primitives

bool CTxtEditWnd::EnsureRoom(int more) {
  // The 3 is the terminator with its NUL. With capacity 4096 and length 4000, a request for 100
  // more falls 7 short, and the buffer then grows by a full 4096 so that typing seldom
  // reallocates. Growth can move the buffer, so callers take text_.data() only after this call.
  int shortfall = more + length_ + 3 - capacity_;
  if (shortfall <= 0) return true;
  int grow = std::max(shortfall, kInitialCapacity);
  try {
    text_.resize(size_t(capacity_) + size_t(grow) + 2, '\0');
  } catch (const std::bad_alloc&) {
    ReportMessage("E", 15002);
    return false;
  }
  // Raised only after the resize has succeeded, so a failed request leaves both the buffer and
  // capacity_ as they were.
  capacity_ += grow;
  UpdateScrollBars();
  return true;
}

void CTxtEditWnd::MarkModified() {
  state_ |= kStateModified;
  if (owner_) owner_->OnDocumentChanged();
}

void CTxtEditWnd::InsertChar(char c) {
  if (!EnsureRoom(1)) return;
  char* t = text_.data();
  // Moves the tail together with CR LF NUL, which keeps the terminator in place after the longer
  // text.
  std::memmove(t + caret_ + 1, t + caret_, size_t(length_ + 3 - caret_));
  t[caret_] = c;
  ++length_;
  // Recorded before the caret moves: RecordUndo takes caret_ as the offset of the edit and works
  // out from it where the caret will stand afterwards.
  RecordUndo(kTextInsertChar, c, {});
  MarkModified();
  ++caret_;
  // Typing past the widest line widens the horizontal range at once.
  int width = LineEndOf(caret_) - LineStartOf(caret_) + 2;
  if (width > horizontalExtent_) {
    horizontalExtent_ = width;
    UpdateScrollBars();
  }
}

void CTxtEditWnd::InsertString(std::string_view s) {
  int n = int(s.size());
  if (n == 0 || !EnsureRoom(n + 1)) return;
  char* t = text_.data();
  std::memmove(t + caret_ + n, t + caret_, size_t(length_ + 3 - caret_));
  std::memcpy(t + caret_, s.data(), size_t(n));
  // As in InsertChar, the record must see the caret where the text went in, so it comes before the
  // caret advances.
  RecordUndo(kTextInsertText, 0, s);
  caret_ += n;
  length_ += n;
  MarkModified();
  MeasureWidestLine();
  UpdateScrollBars();
  // Comes last because it scans up to the new length_. It also mends the places where the inserted
  // text meets the old, for instance when it went in between a CR and its LF.
  NormalizeLineEnds();
}

int CTxtEditWnd::DeleteChar() {
  if (caret_ >= length_) return 0;
  char* t = text_.data();
  char c = t[caret_];
  // One byte fewer than in InsertChar: the tail after the removed character, with its terminator,
  // moves down by one.
  std::memmove(t + caret_, t + caret_ + 1, size_t(length_ + 2 - caret_));
  --length_;
  RecordUndo(kTextDeleteChar, c, {});
  MarkModified();
  MeasureWidestLine();
  UpdateScrollBars();
  return static_cast<unsigned char>(c);
}

int CTxtEditWnd::DeleteCharOrPair() {
  // A line break always goes as a pair.
  if (caret_ < length_ && text_[size_t(caret_)] == CR) DeleteChar();
  return DeleteChar();
}

void CTxtEditWnd::DeleteRange(int start, int count) {
  start = std::clamp(start, 0, length_);
  count = std::min(count, length_ - start);
  if (count <= 0) return;
  caret_ = start;
  char* t = text_.data();
  // The view points into the buffer itself, so the text must be recorded, and thereby copied,
  // before the memmove overwrites it.
  RecordUndo(kTextDeleteText, 0, std::string_view(t + start, size_t(count)));
  std::memmove(t + start, t + start + count, size_t(length_ + 3 - start - count));
  length_ -= count;
  anchor_ = caret_;
  MarkModified();
  MeasureWidestLine();
  UpdateScrollBars();
  NormalizeLineEnds();
}

void CTxtEditWnd::DeleteSelection() {
  // Acts only while selectionShown_ is set. Callers that first call RemoveHighlight therefore set
  // the flag again before they come here.
  if (!selectionShown_) return;
  int start, end;
  GetSel(start, end);
  if (anchor_ < caret_) caret_ = anchor_;
  if (end > start) DeleteRange(start, end - start);
  anchor_ = caret_;
  OffsetToCell();
}

// Keeps the rule that CR and LF occur only as pairs, which LineEndOf and MeasureWidestLine rely
// on. A lone half becomes a blank, one byte for one byte, so no offset shifts. Reading t[i + 1] at
// the last character is fine, as the terminator follows it.
void CTxtEditWnd::NormalizeLineEnds() {
  char* t = text_.data();
  for (int i = 0; i < length_; ++i) {
    if (t[i] == CR && t[i + 1] != LF) t[i] = ' ';
    else if (t[i] == LF && (i == 0 || t[i - 1] != CR)) t[i] = ' ';
  }
}

void CTxtEditWnd::MeasureWidestLine() {
  int widest = 0;
  for (int p = 0; p <= length_;) {
    int end = LineEndOf(p);
    // Width is counted in bytes, a tab as one, and the extent adds 2 for the line break: lines
    // "abc" and "hello" give 5 + 2 = 7.
    widest = std::max(widest, end - p);
    if (end >= length_) break;
    p = end + 2;
  }
  if (widest + 2 != horizontalExtent_) {
    horizontalExtent_ = widest + 2;
    UpdateScrollBars();
  }
}

void CTxtEditWnd::SetText(std::string_view given) {
  // The text ends at its first NUL. When there is none, find returns npos, the largest value, and
  // the minimum picks the size. The converted copy also lets the given text lie in this editor's
  // own buffer, which EnsureRoom may move.
  const std::string read = WithCrLf(given.substr(0, std::min(given.size(), given.find('\0'))));
  std::string_view s = read;
  CloseUndoStep();
  // Room first: when memory runs out the text stays as it was.
  int oldLength = length_;
  // With the length at 0, EnsureRoom asks for room for the new text alone rather than for old and
  // new together.
  length_ = 0;
  bool room = EnsureRoom(int(s.size()) + 7);
  length_ = oldLength;
  if (!room) return;
  topLine_ = leftColumn_ = topOffset_ = caret_ = anchor_ = 0;
  caretRow_ = caretCol_ = anchorRow_ = anchorCol_ = activeRow_ = activeCol_ = 0;
  selectionShown_ = false;
  state_ |= kStateReplacing;
  std::memcpy(text_.data(), s.data(), s.size());
  length_ = int(s.size());
  FinishSetText();
}

bool CTxtEditWnd::SetTextN(int count, std::FILE* file) {
  CloseUndoStep();
  topLine_ = leftColumn_ = topOffset_ = caret_ = anchor_ = 0;
  caretRow_ = caretCol_ = anchorRow_ = anchorCol_ = activeRow_ = activeCol_ = 0;
  selectionShown_ = false;
  // A plain assignment, unlike the |= in SetText: loading from a stream also drops the modified
  // and read-only bits.
  state_ = kStateReplacing;
  length_ = 0;
  bool ok = count >= 0 && EnsureRoom(count + 5);
  if (ok) {
    size_t got = count > 0 ? std::fread(text_.data(), 1, size_t(count), file) : 0;
    if (got != size_t(count)) ok = false;
    // A short read makes the result false, yet the bytes that did arrive are kept, up to the first
    // NUL.
    const char* nul = static_cast<const char*>(std::memchr(text_.data(), '\0', got));
    int read = nul ? int(nul - text_.data()) : int(got);
    // Lone LF line ends widen in place, from the back.
    int lone = LoneLineFeeds(std::string_view(text_.data(), size_t(read)));
    if (lone > 0 && EnsureRoom(read + lone + 5)) {
      char* t = text_.data();
      // Working from the back never overwrites a byte that is still to be read. For "a\nb", read
      // is 3 and lone is 1: 'b' moves to 3, LF to 2, a CR goes to 1 and 'a' stays at 0.
      for (int from = read - 1, to = read + lone - 1; from >= 0; --from) {
        t[to--] = t[from];
        if (t[from] == LF && (from == 0 || t[from - 1] != CR)) t[to--] = CR;
      }
      read += lone;
    }
    length_ = read;
  }
  FinishSetText();
  return ok;
}

// The shared end of SetText and SetTextN: both write the buffer directly and leave the terminator
// to this method. Neither records undo nor calls MarkModified, and the closed step keeps later
// typing from joining edits made to the old text.
void CTxtEditWnd::FinishSetText() {
  text_[size_t(length_)] = CR;
  text_[size_t(length_) + 1] = LF;
  text_[size_t(length_) + 2] = '\0';
  MeasureWidestLine();
  if (IsWindow()) {
    UpdateScrollBars();
    RenderAll();
  }
  state_ &= ~kStateReplacing;
  CloseUndoStep();
  NormalizeLineEnds();
}

bool CTxtEditWnd::SetReadOnly(bool on) {
  // The earlier setting is returned so that a caller can put it back.
  bool was = IsReadOnly();
  if (on) state_ |= kStateReadOnly;
  else state_ &= ~kStateReadOnly;
  return was;
}

// ---------------------------------------------------------------- selection operations

void CTxtEditWnd::SetSel(int start, int end) {
  if (start == 0 && end == -1) {
    SelectAll();
    return;
  }
  RemoveHighlight();
  start = std::clamp(start, 0, length_);
  anchor_ = start;
  caret_ = std::min(length_, start + std::abs(end - start));
  // The caret's cell comes first, because bringing the caret into view can scroll, and the
  // anchor's cell is relative to the top line and left column in force afterwards.
  OffsetToCell();
  PlaceCaret();
  CellOf(anchor_, anchorRow_, anchorCol_);
  activeRow_ = anchorRow_;
  activeCol_ = anchorCol_;
  ExtendHighlight();
}

void CTxtEditWnd::ReplaceSel(std::string_view s) {
  bool active = selectionShown_;
  RemoveHighlight();
  selectionShown_ = active;
  DeleteSelection();
  InsertString(WithCrLf(s.substr(0, std::min(s.size(), s.find('\0')))));
  OffsetToCell();
  RenderAll();
  PlaceCaret();
  anchor_ = caret_;
  anchorRow_ = activeRow_ = caretRow_;
  anchorCol_ = activeCol_ = caretCol_;
  // The selection is left active but empty, with anchor and caret both after the new text, so
  // GetSel returns the same position twice.
  selectionShown_ = true;
}

void CTxtEditWnd::SelectAll() {
  RemoveHighlight();
  // The anchor goes to the end and the caret to the start, so the view shows the top of the text
  // while all of it is selected.
  anchor_ = length_;
  caret_ = 0;
  topLine_ = 0;
  topOffset_ = 0;
  leftColumn_ = 0;
  RenderAll();
  OffsetToCell();
  // The anchor lies at the end of the text, below the grid when it is long.
  anchorRow_ = LinesBetween(0, length_);
  anchorCol_ = ColumnOf(length_);
  activeRow_ = caretRow_;
  activeCol_ = caretCol_;
  selectionShown_ = true;
  UpdateScrollBars();
  PlaceCaret();
  Invalidate(false);
}

// ---------------------------------------------------------------- character input

void CTxtEditWnd::TypeChar(int c) {
  if (c == 27) return;
  int oldRow = caretRow_;
  bool hadSelection = selectionShown_;
  if (hadSelection) {
    int start, end;
    GetSel(start, end);
    RemoveHighlight();
    selectionShown_ = true;
    DeleteSelection();
    selectionShown_ = false;
    // Delete and Backspace are done once they have removed a selection. An active but empty one,
    // as ReplaceSel leaves, falls through, and the key then removes a character as usual.
    if (end > start && (c == 8 || c == 1)) {
      OffsetToCell();
      RenderAll();
      PlaceCaret();
      return;
    }
  }
  // When line breaks may have come or gone, the rows below shift too, so the whole grid is drawn
  // again instead of just the rows the caret touched.
  bool lines = hadSelection;
  if (c == 1) {
    if (caret_ < length_ && text_[size_t(caret_)] == CR) lines = true;
    DeleteCharOrPair();
  } else if (c == 8) {
    if (caret_ > LineStartOf(caret_)) {
      --caret_;
      DeleteCharOrPair();
    } else if (caret_ > 0) {
      caret_ -= 2;  // the end of the previous line, before its CR
      DeleteCharOrPair();
      lines = true;
    }
  } else {
    if (c == 13) c = 10;
    if (c == 10) {
      // The break goes in as two characters, but RecordUndo keeps a record only for the CR.
      InsertChar(CR);
      InsertChar(LF);
      lines = true;
      if (leftColumn_ != 0) ScrollLeft(leftColumn_);
    } else if (c == '\t' || (c >= 32 && c <= 126)) {
      InsertChar(char(c));
    } else {
      Beep();
      OffsetToCell();
      PlaceCaret();
      return;
    }
  }
  anchor_ = caret_;
  int oldLeft = leftColumn_;
  OffsetToCell();
  if (lines || leftColumn_ != oldLeft) RenderAll();
  else RenderRows(std::min(oldRow, caretRow_), 0, std::max(oldRow, caretRow_) + 1, columns_);
  PlaceCaret();
}

// ---------------------------------------------------------------- clipboard

void CTxtEditWnd::CopyToClipboard(int start, int end) {
  std::string text(text_.data() + start, size_t(std::max(0, end - start)));
  BeginWaitCursor();
  if (WindowBackend* b = GetBackend()) b->SetClipboardText(text);
  EndWaitCursor();
}

void CTxtEditWnd::Copy() {
  int start, end;
  GetSel(start, end);
  CopyToClipboard(start, end);
}

void CTxtEditWnd::Cut() {
  Copy();
  TypeChar(1);
}

// Code 1 deletes forward: the selection, or without one the character or line break at the caret.
void CTxtEditWnd::Clear() { TypeChar(1); }

void CTxtEditWnd::Paste() {
  if (selectionShown_) {
    RemoveHighlight();
    selectionShown_ = true;
    // The deletion leaves caret_ equal to mergeOffset_, so the insertion below joins its undo
    // step, and one Undo takes back the whole replacement.
    DeleteSelection();
  }
  WindowBackend* b = GetBackend();
  if (b) {
    std::string text = b->GetClipboardText();
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    InsertString(WithCrLf(text));
  }
  OffsetToCell();
  RenderAll();
  selectionShown_ = false;
  anchor_ = caret_;
  PlaceCaret();
}

// ---------------------------------------------------------------- line and case commands

void CTxtEditWnd::CutLine() {
  if (selectionShown_) {
    Cut();
    RemoveHighlight();
    return;
  }
  int start = LineStartOf(caret_);
  int next = NextLineStart(start);
  // The last line has no break of its own, so only its text goes and the break before it stays.
  int end = next < 0 ? length_ : next;
  CopyToClipboard(start, end);
  DeleteRange(start, end - start);
  OffsetToCell();
  RenderAll();
  PlaceCaret();
}

void CTxtEditWnd::DeleteToLineEnd() {
  RemoveHighlight();
  int end = LineEndOf(caret_);
  // The range stops before the CR, so the line is never joined to the next one, and one row is
  // enough to redraw. At the line end the count is 0 and nothing is deleted.
  DeleteRange(caret_, end - caret_);
  OffsetToCell();
  RenderRows(caretRow_, 0, caretRow_ + 1, columns_);
  PlaceCaret();
}

void CTxtEditWnd::UpperCase() { ChangeCase(true); }
void CTxtEditWnd::LowerCase() { ChangeCase(false); }

void CTxtEditWnd::ChangeCase(bool upper) {
  int start, end;
  GetSel(start, end);
  if (end <= start) return;
  // Looks for a real change first, so that text already in the wanted case adds no undo step and
  // does not mark the document modified.
  bool changes = false;
  for (int i = start; i < end && !changes; ++i)
    changes = (upper ? UpperChar(text_[size_t(i)]) : LowerChar(text_[size_t(i)])) != text_[size_t(i)];
  if (!changes) return;
  // One whole-text step: Undo brings back the text and the selection.
  if (owner_) owner_->SaveTextForUndo(upper ? "Upper case" : "Lower case");
  for (int i = start; i < end; ++i)
    text_[size_t(i)] = upper ? UpperChar(text_[size_t(i)]) : LowerChar(text_[size_t(i)]);
  // The document changed: the close asks to save it.
  MarkModified();
  bool shown = selectionShown_;
  RemoveHighlight();
  RenderAll();
  if (shown) ExtendHighlight();
}

void CTxtEditWnd::GoToMatchingBracket() {
  int start, end;
  GetSel(start, end);
  if (start != end || caret_ >= length_) return;
  static constexpr char kPairs[] = "()[]{}";
  char c = text_[size_t(caret_)];
  const char* at = std::strchr(kPairs, c);
  // strchr also finds the terminating NUL of kPairs, so a NUL byte has to be ruled out separately.
  if (!at || c == '\0') return;
  int index = int(at - kPairs);
  bool opening = index % 2 == 0;
  char partner = kPairs[opening ? index + 1 : index - 1];
  int depth = 0;
  // Walks forward from an opening bracket and backward from a closing one, counting only that
  // kind. In "(a(b)c)" from 0 the depth goes 1, 2 at offset 2, 1 at offset 4 and 0 at offset 6,
  // where the caret lands. Without a partner the caret stays.
  for (int p = caret_; p >= 0 && p < length_; p += opening ? 1 : -1) {
    if (text_[size_t(p)] == c) ++depth;
    else if (text_[size_t(p)] == partner && --depth == 0) {
      SetSel(p, p);
      return;
    }
  }
}

// ---------------------------------------------------------------- undo

TextUndoStep* CTxtEditWnd::CurrentStep() const {
  UndoRecord* r = owner_ ? owner_->CurrentUndo() : nullptr;
  // Null when the owner's latest undo record is of another kind, so text typed after such an
  // action starts a new step.
  return r && r->kind == kUndoTextEdit ? r->textStep.get() : nullptr;
}

void CTxtEditWnd::CloseUndoStep() {
  if (TextUndoStep* step = CurrentStep()) step->closed = true;
}

void CTxtEditWnd::FreeTextUndoRecords(TextUndoStep& step) {
  // The step holds a bare pointer to its editor and uses it here, so the editor must still exist
  // when its steps are freed.
  if (step.editor) step.editor->mergeOffset_ = step.editor->caret_;
  step.records.clear();
  step.records.shrink_to_fit();
  step.applied = step.end = 0;
}

void CTxtEditWnd::RecordUndo(int kind, char value, std::string_view s) {
  if (!owner_ || owner_->undoSuspended || replaying) return;
  // The remaining half of a line break stands for the pair.
  if ((kind == kTextInsertChar && value == LF) || (kind == kTextDeleteChar && value == CR)) return;
  bool deletion = kind == kTextDeleteChar || kind == kTextDeleteText;
  TextUndoStep* step = CurrentStep();
  bool join = false;
  if (step && !step->closed) {
    bool anyInsertion = false;
    for (int i = 0; i < step->end; ++i)
      anyInsertion = anyInsertion || step->records[size_t(i)].kind == kTextInsertChar ||
                     step->records[size_t(i)].kind == kTextInsertText;
    // An edit joins when it starts where the last one left the caret, or when the step is wholly
    // undone. A deletion does not join a step that contains an insertion, but an insertion may
    // follow a deletion. Repeated forward deletes share a step; a second Backspace at 8 after one
    // at 9 does not.
    join = step->applied == 0 || (caret_ == mergeOffset_ && !(deletion && anyInsertion));
  }
  if (!join) {
    UndoRecord* record = owner_->BeginUndo(kUndoTextEdit, "Text change");
    if (!record) return;
    record->textStep = std::make_unique<TextUndoStep>();
    record->textStep->records.reserve(64);
    record->textStep->editor = this;
    step = record->textStep.get();
  }
  if (step->applied >= TextUndoStep::kCapacity - 1) {
    // With 4095 records applied, the oldest 1024 go and 3071 remain. Both counters drop by the
    // same amount to keep matching the vector, and Undo then reaches back only to the oldest
    // record left.
    step->records.erase(step->records.begin(), step->records.begin() + TextUndoStep::kDropCount);
    step->applied -= TextUndoStep::kDropCount;
    step->end -= TextUndoStep::kDropCount;
  }
  // Undone records can no longer be redone once the text changes anew.
  step->records.resize(size_t(step->applied));
  TextUndoEntry entry;
  entry.kind = kind;
  entry.offset = caret_;
  if (kind == kTextInsertChar || kind == kTextDeleteChar) entry.character = value;
  else entry.text.assign(s);
  step->records.push_back(std::move(entry));
  step->end = ++step->applied;
  // Where the caret will stand once the caller has finished: after inserted text, or at the same
  // offset for a deletion. The next call compares caret_ with it.
  mergeOffset_ = kind == kTextInsertChar ? caret_ + 1 : kind == kTextInsertText ? caret_ + int(s.size()) : caret_;
}

void CTxtEditWnd::ApplyUndoRecord(const TextUndoEntry& r, bool redo) {
  RemoveHighlight();
  int oldLeft = leftColumn_;
  if (caret_ != r.offset) {
    caret_ = std::clamp(r.offset, 0, length_);
    OffsetToCell();
    PlaceCaret();
  }
  caret_ = std::clamp(r.offset, 0, length_);
  // One record stands for a whole line break, so either half brings back the pair.
  auto insertChar = [this](char c) {
    if (c == CR || c == LF) InsertString("\r\n");
    else InsertChar(c);
  };
  bool lineBreak = false;
  switch (r.kind) {
    case kTextInsertChar:
      lineBreak = r.character == CR || r.character == LF;
      if (redo) insertChar(r.character);
      else DeleteCharOrPair();
      break;
    case kTextDeleteChar:
      lineBreak = r.character == CR || r.character == LF;
      if (redo) DeleteCharOrPair();
      else insertChar(r.character);
      break;
    case kTextInsertText:
      lineBreak = true;
      // Redo repeats the edit and undo runs its opposite, through the same primitives that made
      // it, so widths, scroll bars and the modified state follow along.
      if (redo) InsertString(r.text);
      else DeleteRange(r.offset, int(r.text.size()));
      break;
    case kTextDeleteText:
      lineBreak = true;
      if (redo) DeleteRange(r.offset, int(r.text.size()));
      else InsertString(r.text);
      break;
    default:
      break;
  }
  anchor_ = caret_;
  OffsetToCell();
  PlaceCaret();
  NormalizeLineEnds();
  if (lineBreak || leftColumn_ != oldLeft) RenderAll();
  else RenderRows(caretRow_, 0, caretRow_ + 1, columns_);
}

int CTxtEditWnd::UndoStep() {
  TextUndoStep* step = CurrentStep();
  // Both loops below run to their end, so a step is left either fully applied or fully undone.
  // This one method thus serves both directions, and calling it twice brings the text back.
  if (!step || (step->applied == 0 && step->end == 0)) {
    Beep();
    return 0;
  }
  // The primitives would otherwise call RecordUndo, which resizes the very vector that holds the
  // record being replayed.
  replaying = true;
  if (step->applied > 0) {
    while (step->applied > 0) ApplyUndoRecord(step->records[size_t(--step->applied)], false);
  } else {
    while (step->applied < step->end) ApplyUndoRecord(step->records[size_t(step->applied++)], true);
  }
  replaying = false;
  UpdateWindow();
  return 1;
}

int CTxtEditWnd::RedoStep() {
  TextUndoStep* step = CurrentStep();
  // Passes only when undone records are waiting. By then applied is 0, so UndoStep takes its redo
  // branch.
  if (!step || step->applied >= step->end) {
    Beep();
    return 0;
  }
  return UndoStep();
}

}  // namespace kv
