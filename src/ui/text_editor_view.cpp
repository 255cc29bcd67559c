// The editor on screen: the grid of character cells, painting with the
// comment colour and watch values, the caret, the inverted selection,
// scrolling, and the keyboard and mouse.
#include <algorithm>
#include <cstring>

#include "core/char_classes.h"
#include "platform/paths.h"
#include "platform/resource_registry.h"
#include "platform/window_backend.h"
#include "ui/circuit_text_view.h"
#include "ui/draw_context.h"
#include "ui/text_editor.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
// Keeps a grid of visible character cells in step with a CR LF text, and paints it. Text offsets
// are the lasting positions; rows and columns are derived from them, relative to topOffset_ and
// leftColumn_. RenderLine copies text into grid_, and OnPaint draws from those cells. Input
// handlers scroll or set a caret cell, convert it with CellToOffset or OffsetToCell, then call
// PlaceCaret to scroll it into view and draw it. Caret and highlight are inversions, so a second
// inversion of the same area removes them, and it must happen before the geometry changes.
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr int kWatchValueColor = 9;  // red in the default palette
}  // namespace

// ---------------------------------------------------------------- creation and size

int CTxtEditWnd::OnCreate() {
  // The owner gives its text font right after; until then a plain font.
  LogFont system;
  system.faceName = "MS Sans Serif";
  system.height = -13;
  SetFont(system, false);
  // SetFont has already sized the grid, so this normally returns at once. Creation fails with -1
  // just when there is no grid at all to draw from.
  if (!ResizeGrid() && grid_.empty()) return -1;
  UpdateScrollBars();
  return 0;
}

// Measures the font on a one-pixel image, so no window DC is needed. The grid is resized before
// OffsetToCell because that call compares the caret with columns_. With redraw false, rendering
// the text and setting the scroll bars are left to the caller.
void CTxtEditWnd::SetFont(const LogFont& font, bool redraw) {
  font_.CreateFontIndirect(font);
  CDC dc;
  PixelImage probe(1, 1);
  dc.AttachImage(probe);
  dc.SelectObject(&font_);
  TextMetrics tm = dc.GetTextMetrics();
  // Kept at 1 or more because ResizeGrid and CellFromPoint divide by it.
  lineHeight_ = std::max(1, tm.height + tm.externalLeading);
  // The text is laid out at the font's own advance, in fractions of a
  // pixel: 64 characters measure it in 1/64 pixel.
  advance64_ = std::max(1, dc.GetTextExtent(std::string(64, 'x')).cx);
  HideCaretNow();
  ResizeGrid();
  OffsetToCell();
  if (redraw) {
    UpdateScrollBars();
    RenderAll();
    Invalidate(true);
  }
  if (hasFocus_) PlaceCaret();
}

// Counts whole rows: a client height of 305 with lines of 16 gives 19 rows, and the last pixel
// stays unused. At least one row and one column remain even in a window of no size. A changed grid
// comes out blank, so the text must be rendered again afterwards.
bool CTxtEditWnd::ResizeGrid() {
  CRect client = GetClientRect();
  int rows = std::max(1, client.Height() / lineHeight_);
  int columns = std::max(1, ColumnAt(client.Width()));
  if (rows == rows_ && columns == columns_ && !grid_.empty()) return true;
  try {
    grid_.assign(size_t(rows) * size_t(columns), ' ');
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The dimensions change after the allocation has succeeded, so a failed one leaves the old rows_
  // and columns_ in force.
  rows_ = rows;
  columns_ = columns;
  mouseRow_ = mouseCol_ = 0;
  Invalidate(true);
  return true;
}

void CTxtEditWnd::OnSize(UINT type, int, int) {
  // OnClose sets this bit, which keeps the grid and the scroll bars from being rebuilt while the
  // window goes away.
  if (!(state_ & kStateReplacing)) {
    if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) {
      // The highlight must go while the old cell geometry still holds, or the second inversion
      // would miss the cells of the first.
      RemoveHighlight();
      ResizeGrid();
    }
    leftColumn_ = 0;
    UpdateScrollBars();
    // The offset does not change here; the call is made to render the text into the resized grid.
    SetTopOffset(topOffset_);
  }
  // The caret keeps its place in the text and comes into view. A scroll
  // bar that comes or goes while a letter is typed sizes the window before
  // the caret's cell has followed the letter: a place taken from that cell
  // would put the caret back before the letter just typed.
  OffsetToCell();
  PlaceCaret();
}

void CTxtEditWnd::OnClose() {
  state_ |= kStateReplacing;
  CWnd::OnClose();
}

LRESULT CTxtEditWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    // A null pointer counts as empty text. The message ends here and does not reach the base
    // class.
    SetText(lParam ? reinterpret_cast<const char*>(lParam) : "");
    return 1;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- grid

int CTxtEditWnd::RenderLine(int row, int offset) {
  char* cells = grid_.data() + size_t(row) * size_t(columns_);
  std::fill(cells, cells + columns_, ' ');
  if (offset > length_) return offset;  // past the end: a blank row
  // Columns are counted from the start of the line, not from the window's edge, so tab stops stay
  // put when the view is scrolled sideways.
  int limit = columns_ + leftColumn_;
  int i = 0;
  int p = offset;
  for (; i < limit; ++p) {
    char c = text_[size_t(p)];
    if (c == CR || c == LF) break;
    if (c == '\t') {
      // A tab moves to the next multiple of tabWidth_: with a width of 8, column 5 goes to 8 and
      // column 8 goes to 16. The cells it skips are already blank.
      i = std::min((i / tabWidth_ + 1) * tabWidth_, limit);
      continue;
    }
    if (i >= leftColumn_) cells[i - leftColumn_] = c;
    ++i;
  }
  // The following line's start (past the end after the last line).
  int end = LineEndOf(p);
  // The 2 steps over CR LF. After the last line the result is greater than length_, which makes
  // the following rows blank: with length_ 10 it is 12.
  return end >= length_ ? length_ + 2 : end + 2;
}

std::string CTxtEditWnd::GridRow(int row) const {
  if (row < 0 || row >= rows_) return {};
  return std::string(grid_.data() + size_t(row) * size_t(columns_), size_t(columns_));
}

// Lines above firstRow are stepped over without rendering, because line starts can be found just
// by walking from topOffset_. Rows are rendered at full width; the column arguments limit the
// invalidated rectangle alone.
void CTxtEditWnd::RenderRows(int firstRow, int firstColumn, int lastRow, int lastColumn) {
  lastRow = std::min(lastRow, rows_);
  firstRow = std::max(firstRow, 0);
  int offset = topOffset_;
  for (int r = 0; r < lastRow; ++r) {
    if (r >= firstRow) offset = RenderLine(r, offset);
    else offset = offset > length_ ? offset : (LineEndOf(offset) >= length_ ? length_ + 2 : LineEndOf(offset) + 2);
  }
  if (!IsWindow()) return;
  // One column is added on both sides, as cell edges fall on fractions of a pixel and a glyph may
  // touch its neighbour's cell.
  CRect r{CellLeft(std::max(firstColumn - 1, 0)), firstRow * lineHeight_, CellLeft(lastColumn + 1), lastRow * lineHeight_};
  InvalidateRect(&r, false);
}

void CTxtEditWnd::RenderAll() { RenderRows(0, 0, rows_, columns_); }

void CTxtEditWnd::SetTopOffset(int offset) {
  offset = LineStartOf(std::clamp(offset, 0, length_));
  // topLine_ is adjusted by the distance moved, so it must match topOffset_ on entry. SetTopLine
  // sets both to 0 first for this reason.
  topLine_ += LinesBetween(topOffset_, offset);
  topOffset_ = offset;
  RenderAll();
  Invalidate(false);
}

// ---------------------------------------------------------------- caret cell

void CTxtEditWnd::CellOf(int offset, int& row, int& column) const {
  row = LinesBetween(topOffset_, offset);
  column = ColumnOf(offset) - leftColumn_;
}

// Scrolls sideways when the caret nears the right edge, but leaves vertical scrolling to
// PlaceCaret. With 80 columns, a caret at column 76 asks for 76 - 80 + 10 = 6 columns and lands on
// column 70.
void CTxtEditWnd::OffsetToCell() {
  CellOf(caret_, caretRow_, caretCol_);
  if (caretCol_ < 0) {
    ScrollLeft(-caretCol_);
    caretCol_ = ColumnOf(caret_) - leftColumn_;
  } else if (caretCol_ >= columns_ - 5) {
    int before = leftColumn_;
    ScrollRight(caretCol_ - columns_ + 10);
    // ScrollRight may move less than asked at the end of the horizontal extent, so the distance
    // really moved is subtracted.
    caretCol_ -= leftColumn_ - before;
  }
}

// Finds the text position under the caret cell, then writes the cell back to match it. A cell past
// the end of a line or of the text snaps to the nearest valid place, so callers may set any row
// and column first.
void CTxtEditWnd::CellToOffset() {
  int offset = topOffset_;
  for (int r = 0; r < caretRow_; ++r) {
    int next = NextLineStart(offset);
    if (next < 0) break;
    offset = next;
  }
  for (int r = 0; r > caretRow_; --r) {
    int prev = PrevLineStart(offset);
    if (prev < 0) break;
    offset = prev;
  }
  int target = caretCol_ + leftColumn_;
  int column = 0;
  int p = offset;
  while (p < length_ && text_[size_t(p)] != CR) {
    char c = text_[size_t(p)];
    int next = c == '\t' ? (column / tabWidth_ + 1) * tabWidth_ : column + 1;
    // A target inside a tab snaps to the tab's start: with width 8 and a line that begins with a
    // tab, target 5 gives column 0.
    if (next > target) break;
    column = next;
    ++p;
  }
  caret_ = p;
  caretRow_ = LinesBetween(topOffset_, p);
  caretCol_ = column - leftColumn_;
}

// Brings the caret cell into the window and draws it. The caret is hidden first, since scrolling
// repaints the cells beneath it.
void CTxtEditWnd::PlaceCaret() {
  int oldTop = topLine_;
  HideCaretNow();
  if (caretCol_ > columns_ - 1) ScrollRight(caretCol_ - columns_ + 1);
  else if (caretCol_ < 0) ScrollLeft(-caretCol_);
  if (caretRow_ > rows_ - 1) ScrollDown(caretRow_ - rows_ + 1);
  else if (caretRow_ < 0) ScrollUp(-caretRow_);
  // Scrolling moves the text under the cell, and ScrollDown may refuse to move, so the cell is
  // worked out again from the offset.
  CellOf(caret_, caretRow_, caretCol_);
  if (hasFocus_) ShowCaretNow();
  if (topLine_ != oldTop) UpdateVerticalThumb();
}

CRect CTxtEditWnd::CaretRect() const {
  // An empty rectangle means there is nothing to draw. Column columns_ is allowed, so the caret
  // can stand after the last cell.
  if (!hasFocus_ || caretRow_ < 0 || caretRow_ >= rows_ || caretCol_ < 0 || caretCol_ > columns_) return {};
  int x = CellLeft(caretCol_), y = caretRow_ * lineHeight_;
  return {x, y, x + 2, y + lineHeight_};
}

// The caret is a bar inverted in the backing image; it is taken away before
// any other drawing and put back afterwards, so the picture stays exact.
void CTxtEditWnd::ShowCaretNow() {
  if (caretDrawn_ || !IsWindow() || caretHiddenForDrag_ || watchOnlyPaint_) return;
  CRect r = CaretRect();
  if (r.IsRectEmpty()) return;
  caretShown_ = true;
  CDC* dc = GetDC();
  dc->InvertRect(r);
  ReleaseDC(dc);
  caretDrawn_ = true;
  // The rectangle is kept because the caret's cell may change before HideCaretNow runs, and the
  // same pixels must be inverted back.
  caretDrawnRect_ = r;
}

void CTxtEditWnd::HideCaretNow() {
  if (!caretDrawn_) return;
  CDC* dc = GetDC();
  dc->InvertRect(caretDrawnRect_);
  ReleaseDC(dc);
  caretDrawn_ = false;
}

void CTxtEditWnd::OnSetFocus(CWnd*) {
  hasFocus_ = true;
  caretShown_ = true;
  OffsetToCell();
  PlaceCaret();
}

void CTxtEditWnd::OnKillFocus(CWnd*) {
  HideCaretNow();
  hasFocus_ = false;
  caretShown_ = false;
  // Edits to a circuit's text take effect when the focus leaves it.
  if (owner_ && owner_->windowKind == 1 && GetUiState().dynamicDC) owner_->OnTextFocusLeft();
}

void CTxtEditWnd::SetTopLine(int line) {
  line = std::max(line, 0);
  int offset = 0;
  for (int l = 0; l < line; ++l) {
    int next = NextLineStart(offset);
    if (next < 0) break;
    offset = next;
  }
  // Both inversions are undone while the rows on screen still match the stored cells.
  RemoveHighlight();
  HideCaretNow();
  topLine_ = 0;
  topOffset_ = 0;
  SetTopOffset(offset);
  UpdateVerticalThumb();
  // The caret keeps its place on the screen.
  CellToOffset();
  PlaceCaret();
}

void CTxtEditWnd::EnsureLineVisible(int position) {
  int line = LineFromChar(std::clamp(position, 0, length_));
  if (line < topLine_ || line > topLine_ + rows_) SetTopLine(std::max(0, line - rows_ / 3));
}

// ---------------------------------------------------------------- highlight

int CTxtEditWnd::RowTextWidth(int row) const {
  int offset = topOffset_;
  for (int r = 0; r < row; ++r) {
    offset = NextLineStart(offset);
    if (offset < 0) return -1;  // past the end of the text
  }
  int width = 0;
  for (int p = offset; p < length_ && text_[size_t(p)] != CR; ++p) width += text_[size_t(p)] == '\t' ? 3 : 1;
  return width - leftColumn_;
}

// Inverts the text between two cells given in either order; the end cell itself is left out. Rows
// outside the window are skipped, so an end may have scrolled out of view.
void CTxtEditWnd::InvertCells(int fromRow, int fromCol, int toRow, int toCol) {
  if (fromRow > toRow || (fromRow == toRow && fromCol > toCol)) {
    std::swap(fromRow, toRow);
    std::swap(fromCol, toCol);
  }
  if (!IsWindow() || watchOnlyPaint_ || (fromRow == toRow && fromCol == toCol)) return;
  // The caret is taken away first, or the part of it inside the range would be inverted twice and
  // leave a stray mark.
  bool caret = caretDrawn_;
  HideCaretNow();
  CDC* dc = GetDC();
  for (int row = std::max(fromRow, 0); row <= toRow && row < rows_; ++row) {
    int width = RowTextWidth(row);
    if (width < 0) break;
    int start = row == fromRow ? fromCol : 0;
    int end = row == toRow ? toCol : width;
    start = std::clamp(start, 0, std::min(width, columns_));
    end = std::clamp(end, 0, std::min(width, columns_));
    if (end > start) dc->InvertRect(CRect{CellLeft(start), row * lineHeight_, CellLeft(end), (row + 1) * lineHeight_});
  }
  ReleaseDC(dc);
  if (caret) ShowCaretNow();
}

// Inverts just the stretch between the old active end and the caret. With the anchor at column 2
// and the active end at 5, moving to 8 inverts 5 to 8; moving back to 6 inverts 6 to 8 again and
// so clears it.
void CTxtEditWnd::ExtendHighlight() {
  if (!selectionShown_) {
    selectionShown_ = true;
    activeRow_ = anchorRow_;
    activeCol_ = anchorCol_;
  }
  InvertCells(activeRow_, activeCol_, caretRow_, caretCol_);
  activeRow_ = caretRow_;
  activeCol_ = caretCol_;
}

// Needs the anchor and active cells from the last drawing, so call it before either is
// overwritten.
void CTxtEditWnd::RemoveHighlight() {
  if (!selectionShown_) return;
  InvertCells(anchorRow_, anchorCol_, activeRow_, activeCol_);
  selectionShown_ = false;
}

// ---------------------------------------------------------------- painting

bool CTxtEditWnd::OnEraseBkgnd(CDC* dc) {
  // Returning true without filling keeps the old picture, on which a watch-only pass draws its
  // values.
  if (watchOnlyPaint_ || !dc) return true;
  DrawContext context;
  context.Attach(dc);
  CRect r = GetClientRect();
  r.right += 1;
  r.bottom += 1;
  int back = owner_ ? owner_->TextBackColor() : 15;
  context.SelectPen(kNoColor);
  dc->FillRect(r, context.GetBrush(back));
  return true;
}

// Paints from grid_ row by row: text up to the first semicolon, then the rest in the comment
// colour or as watch values. In a watch-only pass just the watch values are drawn.
void CTxtEditWnd::OnPaint() {
  CPaintDC dc(this);
  if (!watchOnlyPaint_) caretDrawn_ = false;  // the picture is drawn anew
  DrawContext context;
  context.Attach(&dc);
  int textColor = owner_ ? owner_->textFont.colour : 0;
  int commentColor = owner_ ? owner_->commentFont.colour : 8;
  int back = owner_ ? owner_->TextBackColor() : 15;
  // Text in the same colour as the background would be invisible, so its low four bits are
  // flipped: index 15 becomes 0.
  if (context.ColorOf(textColor) == context.ColorOf(back)) textColor ^= 15;
  context.SetTextColorIndex(textColor);
  context.SetBkColorIndex(back);
  dc.SelectObject(&font_);
  dc.SetBkMode(OPAQUE);
  for (int row = 0; row < rows_; ++row) {
    const char* cells = grid_.data() + size_t(row) * size_t(columns_);
    const char* semi = static_cast<const char*>(std::memchr(cells, ';', size_t(columns_)));
    int y = row * lineHeight_;
    if (!semi) {
      if (!watchOnlyPaint_) dc.TextOut(0, y, std::string_view(cells, size_t(columns_)));
      continue;
    }
    int i = int(semi - cells);
    if (!watchOnlyPaint_ && i > 0) dc.TextOut(0, y, std::string_view(cells, size_t(i)));
    // A nonzero result means the row's tail has been drawn in full; zero means nothing was drawn
    // and the plain comment is still due.
    if (DrawWatchValues(dc, row, i)) {
      context.SetTextColorIndex(textColor);
      continue;
    }
    if (watchOnlyPaint_) continue;
    context.SetTextColorIndex(commentColor);
    dc.TextOut(CellLeft(i), y, std::string_view(cells + i, size_t(columns_ - i)));
    context.SetTextColorIndex(textColor);
  }
  if (selectionShown_ && !watchOnlyPaint_) {
    // The highlight is part of the picture: invert it again after drawing.
    int fromRow = anchorRow_, fromCol = anchorCol_, toRow = activeRow_, toCol = activeCol_;
    if (fromRow > toRow || (fromRow == toRow && fromCol > toCol)) {
      std::swap(fromRow, toRow);
      std::swap(fromCol, toCol);
    }
    for (int row = std::max(fromRow, 0); row <= toRow && row < rows_; ++row) {
      int width = RowTextWidth(row);
      if (width < 0) break;
      int start = std::clamp(row == fromRow ? fromCol : 0, 0, std::min(width, columns_));
      int end = std::clamp(row == toRow ? toCol : width, 0, std::min(width, columns_));
      if (end > start) dc.InvertRect(CRect{CellLeft(start), row * lineHeight_, CellLeft(end), (row + 1) * lineHeight_});
    }
  }
  dc.Detach();
  if (hasFocus_ && !watchOnlyPaint_) ShowCaretNow();
}

// Replaces the watch calls in a row's comment with "expression=value". It is all or nothing: a
// call without parentheses, an unclosed one or a failed evaluation returns 0 before anything is
// drawn.
int CTxtEditWnd::DrawWatchValues(CDC& dc, int row, int column) {
  if (!owner_ || !owner_->WatchValuesAvailable()) return 0;
  const char* cells = grid_.data() + size_t(row) * size_t(columns_);
  std::string copy(cells + column, size_t(columns_ - column));
  // Every "watch" must be a complete call within the row.
  struct Call {
    size_t at, open, close;
  };
  std::vector<Call> calls;
  for (size_t p = 0; p + 5 <= copy.size();) {
    size_t at = std::string::npos;
    for (size_t q = p; q + 5 <= copy.size(); ++q)
      if (EqualsNoCase(std::string_view(copy).substr(q, 5), "watch")) {
        at = q;
        break;
      }
    if (at == std::string::npos) break;
    size_t open = at + 5;
    while (open < copy.size() && copy[open] == ' ') ++open;
    if (open >= copy.size() || copy[open] != '(') return 0;
    // Depth is counted so that inner parentheses stay in the expression: in "watch(v(a))" the
    // second closing one ends the call.
    int depth = 0;
    size_t close = open;
    for (; close < copy.size(); ++close) {
      if (copy[close] == '(') ++depth;
      else if (copy[close] == ')' && --depth == 0) break;
    }
    if (close >= copy.size()) return 0;
    calls.push_back({at, open, close});
    p = close + 1;
  }
  if (calls.empty()) return 0;
  std::vector<std::pair<std::string, int>> pieces;  // text and colour
  int commentColor = owner_->commentFont.colour;
  size_t from = 0;
  for (const Call& c : calls) {
    std::string expression = copy.substr(c.open + 1, c.close - c.open - 1);
    // An expression of more than 100 characters is handed on as empty text.
    if (expression.size() > 100) expression.clear();
    std::string value;
    if (!owner_->EvaluateWatch(expression, value)) return 0;
    pieces.push_back({copy.substr(from, c.at - from), commentColor});
    pieces.push_back({expression + "=" + value, kWatchValueColor});
    from = c.close + 1;
  }
  pieces.push_back({copy.substr(from), commentColor});
  DrawContext context;
  context.Attach(&dc);
  // Pieces follow one another by their new lengths, not their old cells. For ";watch(v(1))" at
  // column 10 with the value 2.5, ";" goes to 10, "v(1)=2.5" to 11 and the rest to 19.
  int x = column;
  int y = row * lineHeight_;
  for (const auto& [text, color] : pieces) {
    context.SetTextColorIndex(color);
    dc.TextOut(CellLeft(x), y, text);
    x += int(text.size());
  }
  context.Attach(nullptr);
  return 1;
}

void CTxtEditWnd::RefreshWatchValues() {
  watchOnlyPaint_ = 1;
  Invalidate(false);
  // The paint has to happen here, while the flag is set; left to the message queue, it would come
  // after the flag is cleared and be a full repaint.
  UpdateWindow();
  watchOnlyPaint_ = 0;
}

// ---------------------------------------------------------------- scrolling

void CTxtEditWnd::UpdateScrollBars() {
  int lines = std::max(1, GetLineCount());
  // Keeps the range within 16 bits: 40000 lines give a scale of 2 and a range of 20000, while
  // shorter texts up to 32766 lines keep a scale of 1.
  scrollScale_ = lines / 32767 + 1;
  vMax_ = lines / scrollScale_;
  vPage_ = rows_;
  vPos_ = topLine_ / scrollScale_;
  hMax_ = horizontalExtent_;
  hPage_ = columns_;
  hPos_ = leftColumn_;
  SyncScrollBars();
}

void CTxtEditWnd::UpdateVerticalThumb() {
  vPos_ = topLine_ / scrollScale_;
  hPos_ = leftColumn_;
  SyncScrollBars();
}

// The window's scroll bars follow the ranges and thumbs; a bar shows while
// there is more than a page to scroll through.
void CTxtEditWnd::SyncScrollBars() {
  // SetScrollInfo can resize the window, and OnSize calls back into this method through
  // UpdateScrollBars; the flag ends that recursion.
  if (!IsWindow() || syncingBars_) return;
  syncingBars_ = true;  // a bar that comes or goes resizes the window
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range's upper end is inclusive, hence one less than the count.
  info.nMax = std::max(0, vMax_ - 1);
  info.nPage = UINT(std::max(1, vPage_));
  info.nPos = vPos_;
  SetScrollInfo(SB_VERT, info);
  info.nMax = std::max(0, hMax_ - 1);
  info.nPage = UINT(std::max(1, hPage_));
  info.nPos = hPos_;
  SetScrollInfo(SB_HORZ, info);
  syncingBars_ = false;
}

// Scrolls up to n lines and stops at the start of the text, unlike ScrollDown, which moves by
// exactly n or not at all.
void CTxtEditWnd::ScrollUp(int n) {
  int walked = 0;
  int offset = topOffset_;
  while (walked < n) {
    int prev = PrevLineStart(offset);
    if (prev < 0) break;
    offset = prev;
    ++walked;
  }
  if (walked == 0) return;
  bool caret = caretDrawn_;
  HideCaretNow();
  // The highlight's ends are screen rows, so they move along with the text. They may leave the
  // window; InvertCells clips them.
  anchorRow_ += walked;
  activeRow_ += walked;
  topOffset_ = offset;
  topLine_ = std::max(0, topLine_ - walked);
  RenderAll();
  Invalidate(false);
  if (caret) ShowCaretNow();
}

void CTxtEditWnd::ScrollDown(int n) {
  int offset = topOffset_;
  for (int i = 0; i < n; ++i) {
    offset = NextLineStart(offset);
    if (offset < 0) return;  // fewer lines follow: no scrolling
  }
  bool caret = caretDrawn_;
  HideCaretNow();
  anchorRow_ -= n;
  activeRow_ -= n;
  topOffset_ = offset;
  topLine_ += n;
  RenderAll();
  Invalidate(false);
  if (caret) ShowCaretNow();
}

void CTxtEditWnd::ScrollLeft(int n) {
  // Stops at column 0. The caret stays hidden and its cell is not adjusted, so callers must update
  // the cell and call PlaceCaret.
  n = std::min(n, leftColumn_);
  if (n <= 0) return;
  HideCaretNow();
  leftColumn_ -= n;
  anchorCol_ += n;
  activeCol_ += n;
  RenderAll();
  Invalidate(false);
  hPos_ = leftColumn_;
  SyncScrollBars();
}

void CTxtEditWnd::ScrollRight(int n) {
  // The view ends at the horizontal extent: with an extent of 200 and 80 columns, leftColumn_ goes
  // no further than 120.
  n = std::min(n, horizontalExtent_ - columns_ - leftColumn_);
  if (n <= 0) return;
  HideCaretNow();
  leftColumn_ += n;
  anchorCol_ -= n;
  activeCol_ -= n;
  RenderAll();
  Invalidate(false);
  hPos_ = leftColumn_;
  SyncScrollBars();
}

// A move shorter than the window scrolls and carries the highlight along. A longer one jumps
// through SetTopOffset, which does not shift the highlight's rows, so the highlight is removed
// first.
void CTxtEditWnd::ScrollToLineOffset(int offset) {
  int lines = LinesBetween(topOffset_, LineStartOf(std::clamp(offset, 0, length_)));
  if (lines > 0 && lines < rows_) ScrollDown(lines);
  else if (lines < 0 && -lines < rows_) ScrollUp(-lines);
  else if (lines != 0) {
    RemoveHighlight();
    SetTopOffset(offset);
    caret_ = topOffset_;
  }
}

void CTxtEditWnd::GoHome(bool render) {
  topLine_ = topOffset_ = caret_ = leftColumn_ = 0;
  UpdateVerticalThumb();
  if (render) {
    RenderAll();
    Invalidate(false);
  }
}

void CTxtEditWnd::OnVScroll(UINT code, UINT position, CWnd*) {
  switch (code) {
    case SB_LINEUP: ScrollUp(1); break;
    case SB_LINEDOWN: ScrollDown(1); break;
    case SB_PAGEUP:
      RemoveHighlight();
      ScrollUp(rows_);
      break;
    case SB_PAGEDOWN:
      RemoveHighlight();
      ScrollDown(rows_);
      break;
    case SB_THUMBTRACK: {
      int line = int(position) * scrollScale_;
      ScrollToLineOffset(LineIndex(std::min(line, GetLineCount() - 1)));
      break;
    }
    case SB_TOP:
      RemoveHighlight();
      GoHome(true);
      break;
    case SB_BOTTOM:
      ScrollToLineOffset(LineStartOf(length_));
      break;
    default: return;
  }
  if (code != SB_THUMBTRACK) UpdateVerticalThumb();
  // The caret keeps its screen cell and takes the text that has scrolled beneath it.
  CellToOffset();
  RemoveHighlight();
  PlaceCaret();
}

void CTxtEditWnd::OnHScroll(UINT code, UINT position, CWnd*) {
  switch (code) {
    case SB_LINEUP: ScrollLeft(1); break;
    case SB_LINEDOWN: ScrollRight(1); break;
    case SB_PAGEUP: ScrollLeft(columns_); break;
    case SB_PAGEDOWN: ScrollRight(columns_); break;
    case SB_THUMBTRACK:
      if (int(position) < leftColumn_) ScrollLeft(leftColumn_ - int(position));
      else ScrollRight(int(position) - leftColumn_);
      break;
    default: return;
  }
  CellToOffset();
  RemoveHighlight();
  PlaceCaret();
}

// ---------------------------------------------------------------- keyboard

bool CTxtEditWnd::OnMouseWheel(UINT flags, int delta, CPoint p) {
  if (owner_ && owner_->windowKind == kKindSpiceText) return owner_->OnMouseWheel(flags, delta, p);
  return CWnd::OnMouseWheel(flags, delta, p);
}

bool CTxtEditWnd::PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // Table 504 is searched before 501, so its command wins when both hold the same key. The 1 in
  // the high word marks the command as coming from an accelerator.
  for (UINT table : {504u, 501u}) {
    const AccelTable* t = FindAccelTable(table);
    UINT command = t ? t->Find(int(msg.wParam), unsigned(msg.lParam)) : 0;
    if (command) {
      SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
      return true;
    }
  }
  return false;
}

void CTxtEditWnd::OnChar(UINT ch, UINT, UINT) {
  if (IsReadOnly()) return;
  TypeChar(int(ch));
}

// Skips blanks and then word characters to the left, without leaving the line. OnKeyDown passes
// the position before the caret, so that a caret at the start of a word goes on to the previous
// one.
int CTxtEditWnd::WordLeft(int position) const {
  int start = LineStartOf(position);
  int p = position;
  auto blank = [this](int q) { return IsCharClass(text_[size_t(q)], kClassWhite); };
  while (p > start && blank(p - 1)) --p;
  while (p > start && IsWordChar(text_[size_t(p - 1)])) --p;
  return p;
}

// Skips the current word, then whatever separates it from the next: in "foo  bar", 0 gives 5. A
// character after a blank also stops it, even if it is not a word character. It does not pass the
// end of the line.
int CTxtEditWnd::WordRight(int position) const {
  int end = LineEndOf(position);
  int p = position;
  while (p < end && IsWordChar(text_[size_t(p)])) ++p;
  bool sawBlank = false;
  while (p < end && !IsWordChar(text_[size_t(p)])) {
    bool blank = IsCharClass(text_[size_t(p)], kClassWhite);
    if (sawBlank && !blank) break;
    sawBlank = sawBlank || blank;
    ++p;
  }
  return p;
}

// Changes the position and its cell but draws no caret; AfterCaretMotion must follow.
void CTxtEditWnd::MoveCaretTo(int offset, bool) {
  caret_ = std::clamp(offset, 0, length_);
  OffsetToCell();
}

void CTxtEditWnd::AfterCaretMotion(bool shift) {
  // Comes first because it may scroll, which shifts the highlight's cells; ExtendHighlight then
  // works with the final ones.
  PlaceCaret();
  if (shift) {
    ExtendHighlight();
  } else {
    RemoveHighlight();
    anchor_ = caret_;
  }
}

void CTxtEditWnd::OnKeyDown(UINT key, UINT, UINT flags) {
  bool shift = (flags & MOD_SHIFT) != 0;
  bool ctrl = (flags & MOD_CONTROL) != 0;
  // The first shifted key fixes the anchor at the caret before it moves. While a selection is
  // shown, the anchor stays where it is.
  if (shift && !selectionShown_) {
    anchor_ = caret_;
    anchorRow_ = activeRow_ = caretRow_;
    anchorCol_ = activeCol_ = caretCol_;
  }
  // The column a vertical move keeps, and the offset at it in a line.
  auto atColumn = [this](int lineStart, int column) {
    int c = 0, p = lineStart;
    while (p < length_ && text_[size_t(p)] != CR) {
      int next = text_[size_t(p)] == '\t' ? (c / tabWidth_ + 1) * tabWidth_ : c + 1;
      if (next > column) break;
      c = next;
      ++p;
    }
    return p;
  };
  auto emptyLine = [this](int start) { return text_[size_t(start)] == CR; };
  switch (int(key)) {
    case VK_LEFT:
      if (ctrl) {
        if (caret_ > 0) MoveCaretTo(WordLeft(caret_ - 1), shift);
      } else if (caret_ > 0) {
        // At the start of a line the step is 2, so that the caret does not land between CR and LF.
        // The move to the right does the same at a CR.
        MoveCaretTo(caret_ == LineStartOf(caret_) ? caret_ - 2 : caret_ - 1, shift);
      }
      break;
    case VK_RIGHT:
      if (ctrl) MoveCaretTo(WordRight(caret_), shift);
      else if (caret_ < length_) MoveCaretTo(text_[size_t(caret_)] == CR ? caret_ + 2 : caret_ + 1, shift);
      break;
    case VK_UP:
      if (ctrl) {
        int p = PrevLineStart(caret_);
        while (p >= 0 && !emptyLine(p)) p = PrevLineStart(p);
        // Ctrl with an up or down arrow goes to the nearest empty line, or to the start or end of
        // the text when there is none.
        MoveCaretTo(p < 0 ? 0 : p, shift);
      } else if (int prev = PrevLineStart(caret_); prev >= 0) {
        // The column is taken afresh from the caret on each move: going from column 20 through a
        // line of 5 characters leaves it at 5.
        MoveCaretTo(atColumn(prev, ColumnOf(caret_)), shift);
      }
      break;
    case VK_DOWN:
      if (ctrl) {
        int p = NextLineStart(LineStartOf(caret_));
        while (p >= 0 && !emptyLine(p)) p = NextLineStart(p);
        MoveCaretTo(p < 0 ? length_ : p, shift);
      } else if (int next = NextLineStart(LineStartOf(caret_)); next >= 0) {
        MoveCaretTo(atColumn(next, ColumnOf(caret_)), shift);
      }
      break;
    case VK_HOME:
      if (ctrl) {
        HideCaretNow();
        bool moved = topOffset_ != 0 || leftColumn_ != 0;
        topLine_ = topOffset_ = leftColumn_ = 0;
        if (moved) {
          anchorRow_ = activeRow_ = 0;
          RenderAll();
          Invalidate(false);
          UpdateVerticalThumb();
        }
        MoveCaretTo(0, shift);
      } else {
        MoveCaretTo(LineStartOf(caret_), shift);
      }
      break;
    case VK_END:
      MoveCaretTo(ctrl ? length_ : LineEndOf(caret_), shift);
      break;
    case VK_PRIOR:
    case VK_NEXT:
      RemoveHighlight();
      if (key == VK_PRIOR) ScrollUp(rows_);
      else ScrollDown(rows_);
      UpdateVerticalThumb();
      // The caret row is unchanged, so this picks up the text that the page move brought under it.
      CellToOffset();
      break;
    case VK_DELETE:
      if (!IsReadOnly()) TypeChar(1);
      return;
    default:
      return;
  }
  AfterCaretMotion(shift);
}

// ---------------------------------------------------------------- mouse

CPoint CTxtEditWnd::CellFromPoint(CPoint p) const {
  int row = std::clamp(p.y / lineHeight_, 0, rows_ - 1);
  int column = std::clamp(ColumnAt(std::max(p.x, 0)), 0, columns_ - 1);
  return {column, row};
}

void CTxtEditWnd::OnLButtonDown(UINT flags, CPoint p) {
  SetFocus();
  // Must precede the assignments below, which overwrite the cells that the inversion has to be
  // undone with.
  RemoveHighlight();
  CPoint cell = CellFromPoint(p);
  mouseRow_ = anchorRow_ = activeRow_ = caretRow_ = cell.y;
  mouseCol_ = anchorCol_ = activeCol_ = caretCol_ = cell.x;
  CellToOffset();
  anchor_ = caret_;
  // CellToOffset may have snapped the clicked cell to the end of the line or the start of a tab,
  // so the anchor takes the corrected cell.
  anchorRow_ = activeRow_ = caretRow_;
  anchorCol_ = activeCol_ = caretCol_;
  PlaceCaret();
  // In Probe mode a click on a word plots it (and may ask in a dialog):
  // no selection is dragged.
  if (owner_ && owner_->windowKind == 2 && owner_->OnProbeClick(flags)) return;
  SetCapture();
  dragging_ = true;
  // Repeats the drag step every half second, so scrolling goes on while the mouse rests outside
  // the window and sends no moves.
  SetTimer(kAutoScrollTimer, 500);
}

// Handles one drag step, from a mouse move or from the timer. Outside the client area it scrolls
// by one line or column and extends the selection after each scroll.
void CTxtEditWnd::MouseDrag(CPoint p) {
  if (!caretHiddenForDrag_) {
    HideCaretNow();
    // The flag keeps ShowCaretNow from drawing until the button is released, even when scrolling
    // or inverting asks for the caret back.
    caretHiddenForDrag_ = true;
  }
  CRect client = GetClientRect();
  auto follow = [this] {
    CellToOffset();
    ExtendHighlight();
    UpdateVerticalThumb();
  };
  if (p.y < 0) {
    ScrollUp(1);
    follow();
  } else if (p.y >= client.Height()) {
    ScrollDown(1);
    follow();
  }
  if (p.x < 0) {
    ScrollLeft(1);
    follow();
  } else if (p.x >= client.Width()) {
    ScrollRight(1);
    follow();
  }
  CPoint cell = CellFromPoint(p);
  caretRow_ = cell.y;
  caretCol_ = cell.x;
  CellToOffset();
  bool inside = client.PtInRect(p);
  // Inside the window the highlight is redrawn just when the mouse has entered another cell.
  if (inside && (cell.y != mouseRow_ || cell.x != mouseCol_)) {
    mouseRow_ = cell.y;
    mouseCol_ = cell.x;
    ExtendHighlight();
  }
}

void CTxtEditWnd::OnMouseMove(UINT flags, CPoint p) {
  if (GetCapture() != this || !(flags & (MK_LBUTTON | MK_RBUTTON))) return;
  MouseDrag(p);
}

void CTxtEditWnd::OnTimer(UINT id) {
  if (id != kAutoScrollTimer || GetCapture() != this) return;
  WindowBackend* b = GetBackend();
  if (!b) return;
  MouseDrag(ScreenToClient(b->GetCursorPos()));
}

void CTxtEditWnd::OnLButtonUp(UINT, CPoint) {
  KillTimer(kAutoScrollTimer);
  dragging_ = false;
  if (caretHiddenForDrag_ && !watchOnlyPaint_) {
    // Cleared before PlaceCaret, which otherwise could not draw the caret.
    caretHiddenForDrag_ = false;
    PlaceCaret();
  }
  if (GetCapture() == this) ReleaseCapture();
}

void CTxtEditWnd::SelectWordAtCaret() {
  int start = caret_, end = caret_;
  int lineStart = LineStartOf(caret_), lineEnd = LineEndOf(caret_);
  while (start > lineStart && IsWordChar(text_[size_t(start - 1)])) --start;
  while (end < lineEnd && IsWordChar(text_[size_t(end)])) ++end;
  anchor_ = start;
  // The anchor cell is set before OffsetToCell, whose sideways scrolling then shifts it together
  // with the text.
  CellOf(start, anchorRow_, anchorCol_);
  activeRow_ = anchorRow_;
  activeCol_ = anchorCol_;
  caret_ = end;
  OffsetToCell();
  // With the flag cleared, ExtendHighlight starts from the anchor and inverts the whole word.
  selectionShown_ = false;
  ExtendHighlight();
}

void CTxtEditWnd::OnLButtonDblClk(UINT, CPoint) {
  if (!selectionShown_) {
    RemoveHighlight();
    SelectWordAtCaret();
    if (owner_) {
      if (owner_->editMode == 17567) owner_->ShowSpiceHelp(GetSelText());
      else if (owner_->editMode == 17578) owner_->ShowLineInfo(LineFromChar(-1));
    }
  }
  PlaceCaret();
}

// Takes the focus without moving the caret in the text or changing the selection.
void CTxtEditWnd::OnRButtonDown(UINT, CPoint) { SetFocus(); }

}  // namespace kv
