/*
 * Keeps a table in two parts: column 0 lives in the base control's items, and the later columns in
 * cells_, one vector per row, so row insertions and deletions must change both. Edits made by the
 * program update this data and then call SyncNative; user actions come back through the Native
 * functions, which store the new state and notify the parent. All notifications go through
 * SendNotify, which is synchronous, so parent code runs in the middle of these methods. At most
 * one label edit is open at a time, and it is tied to a row index.
 */
#include "platform/list_ctrl.h"

#include <algorithm>

namespace kv::platform {

// An out-of-range position appends. Cell index k holds column k + 1, so a new column 2 goes in at
// index 1, and only in rows that already store something there; shorter rows read as empty anyway.
int CListCtrl::InsertColumn(int column, std::string_view title, int format, int width) {
  if (column < 0 || column > int(columns_.size())) column = int(columns_.size());
  columns_.insert(columns_.begin() + column, Column{std::string(title), format, width});
  // Cells of the first column are the rows' own texts; the others move along.
  if (column > 0)
    for (auto& row : cells_)
      if (int(row.size()) >= column) row.insert(row.begin() + (column - 1), std::string());
  SyncNative(NativeChange::Items);
  return column;
}

// Column 0 is refused because its texts are the control's items, not entries in cells_.
bool CListCtrl::DeleteColumn(int column) {
  if (column <= 0 || column >= int(columns_.size())) return false;
  columns_.erase(columns_.begin() + column);
  for (auto& row : cells_)
    if (int(row.size()) >= column) row.erase(row.begin() + (column - 1));
  SyncNative(NativeChange::Items);
  return true;
}

const CListCtrl::Column* CListCtrl::GetColumn(int column) const {
  return column >= 0 && column < int(columns_.size()) ? &columns_[size_t(column)] : nullptr;
}

int CListCtrl::GetColumnWidth(int column) const {
  const Column* c = GetColumn(column);
  return c ? c->width : 0;
}

bool CListCtrl::SetColumnWidth(int column, int width) {
  if (!GetColumn(column)) return false;
  columns_[size_t(column)].width = std::max(0, width);
  SyncNative(NativeChange::Items);
  return true;
}

// An open label edit remembers its row by index, which an insertion could shift, so it is
// cancelled first and its text dropped. The empty cell row is added at the same index that
// InsertString receives, to keep cells_ and the items in step.
int CListCtrl::InsertItem(int row, std::string_view text) {
  if (row < 0 || row > GetCount()) row = GetCount();
  if (labelEdit_) EndLabelEdit(true);
  cells_.insert(cells_.begin() + row, std::vector<std::string>());
  return InsertString(row, text);
}

bool CListCtrl::DeleteItem(int row) {
  if (row < 0 || row >= GetCount()) return false;
  if (labelEdit_) EndLabelEdit(true);
  cells_.erase(cells_.begin() + row);
  DeleteString(row);
  return true;
}

bool CListCtrl::DeleteAllItems() {
  if (labelEdit_) EndLabelEdit(true);
  cells_.clear();
  ResetContent();
  return true;
}

bool CListCtrl::SetItemText(int row, int column, std::string_view text) {
  if (row < 0 || row >= GetCount() || !GetColumn(column)) return false;
  if (column == 0) {
    items_[size_t(row)] = std::string(text);
  } else {
    auto& cells = cells_[size_t(row)];
    // Cell rows grow on demand: writing column 3 of a row without cells resizes it to 3 and fills
    // index 2, leaving columns 1 and 2 empty.
    if (int(cells.size()) < column) cells.resize(size_t(column));
    cells[size_t(column - 1)] = std::string(text);
  }
  SyncNative(NativeChange::Items);
  return true;
}

std::string CListCtrl::GetItemText(int row, int column) const {
  if (row < 0 || row >= GetCount()) return {};
  if (column == 0) return items_[size_t(row)];
  const auto& cells = cells_[size_t(row)];
  return column > 0 && column <= int(cells.size()) ? cells[size_t(column - 1)] : std::string();
}

UINT CListCtrl::GetItemState(int row, UINT mask) const {
  // Without the row >= 0 test, row -1 would count as focused whenever curSel_ is -1, its value for
  // no focus.
  UINT state = (GetSel(row) ? UINT(LVIS_SELECTED) : 0u) | (row >= 0 && row == curSel_ ? UINT(LVIS_FOCUSED) : 0u);
  return state & mask;
}

// Changes just the states named in mask; row -1 applies the change to every row. The work is done
// on copies, which NativeSelection then compares with the current state to notify the parent. In a
// single-selection list, selecting all of three rows ends with row 2 alone, since each row clears
// the one before.
bool CListCtrl::SetItemState(int row, UINT state, UINT mask) {
  if (row < -1 || row >= GetCount()) return false;
  std::vector<int> selected = selItems_;
  int focused = curSel_;
  auto apply = [&](int r) {
    if (mask & LVIS_SELECTED) {
      // Removing the row first keeps it from being listed twice when it was already selected.
      std::erase(selected, r);
      if (state & LVIS_SELECTED) {
        if (GetStyle() & LVS_SINGLESEL) selected.clear();
        selected.push_back(r);
      }
    }
    if (mask & LVIS_FOCUSED) {
      if (state & LVIS_FOCUSED) focused = r;
      else if (focused == r) focused = -1;
    }
  };
  if (row == -1) {
    for (int r = 0; r < GetCount(); ++r) apply(r);
  } else {
    apply(row);
  }
  std::sort(selected.begin(), selected.end());
  NativeSelection(selected, focused);
  SyncNative(NativeChange::Selection);
  return true;
}

int CListCtrl::GetNextItem(int start, UINT flags) const {
  // Passing -1 starts at row 0, and flags of 0 match the very next row. The flags are compared
  // directly with item states, so LVNI_ and LVIS_ bits must agree.
  for (int r = std::max(0, start + 1); r < GetCount(); ++r)
    if ((GetItemState(r, LVIS_SELECTED | LVIS_FOCUSED) & flags) == flags) return r;
  return -1;
}

bool CListCtrl::EnsureVisible(int row) {
  if (row < 0 || row >= GetCount()) return false;
  // Scrolls as little as needed: with a page of 5 and top row 0, asking for row 7 makes row 3 the
  // top, so rows 3 to 7 show.
  const int page = std::max(1, GetCountPerPage());
  if (row < topIndex_) topIndex_ = row;
  else if (row >= topIndex_ + page) topIndex_ = row - page + 1;
  SyncNative(NativeChange::Selection);
  return true;
}

int CListCtrl::GetCountPerPage() const {
  // A partly visible last row is not counted: a client height of 200 with a header of 20 and rows
  // of 16 gives 180 / 16 = 11.
  return std::max(0, (GetClientRect().Height() - headerBottom_) / std::max(1, rowHeight_));
}

bool CListCtrl::GetItemRect(int row, CRect* rect) const {
  if (row < 0 || row >= GetCount() || !rect) return false;
  int width = 0;
  for (const Column& c : columns_) width += c.width;
  // Rows scrolled out of view still get a rectangle. With the header ending at 20, rows of 16 and
  // top row 3, row 5 spans 52 to 68, while row 2 starts at 4, above the header's end.
  const int top = headerBottom_ + (row - topIndex_) * rowHeight_;
  *rect = {left_, top, left_ + width, top + rowHeight_};
  return true;
}

bool CListCtrl::GetSubItemRect(int row, int column, CRect* rect) const {
  if (!GetColumn(column) || !GetItemRect(row, rect)) return false;
  int x = left_;
  for (int c = 0; c < column; ++c) x += columns_[size_t(c)].width;
  rect->left = x;
  rect->right = x + columns_[size_t(column)].width;
  return true;
}

int CListCtrl::HitTest(CPoint p, UINT* flags, int* column) const {
  // Both outputs start as a miss, so each early return leaves them defined.
  if (flags) *flags = LVHT_NOWHERE;
  if (column) *column = -1;
  if (p.y < headerBottom_ || p.x < left_) return -1;
  const int row = topIndex_ + (p.y - headerBottom_) / std::max(1, rowHeight_);
  if (row >= GetCount()) return -1;
  int x = left_;
  for (int c = 0; c < int(columns_.size()); ++c) {
    x += columns_[size_t(c)].width;
    // A column's right edge belongs to the next one: with widths 60 and 40 from x = 0, x = 60 hits
    // column 1 and x = 100 hits nothing.
    if (p.x < x) {
      if (flags) *flags = LVHT_ONITEMLABEL;
      if (column) *column = c;
      return row;
    }
  }
  return -1;
}

CControl* CListCtrl::EditLabel(int row) {
  // An earlier edit is ended first, offering its text to the parent. The row is checked only
  // afterwards, because the parent's handler may have changed the rows.
  if (labelEdit_) EndLabelEdit(false);
  if (row < 0 || row >= GetCount()) return nullptr;
  NMLVDISPINFO info;
  info.iItem = row;
  info.text = GetItemText(row, 0);
  if (SendNotify(info.hdr, LVN_BEGINLABELEDIT)) return nullptr;
  CRect r;
  GetSubItemRect(row, 0, &r);
  auto* edit = new CControl;
  // Once created, the edit frees itself when its window is destroyed; if creation fails, it has to
  // be deleted here.
  edit->DeleteWhenDestroyed();
  if (!edit->CreateWindowObj("Edit", info.text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this, 1)) {
    delete edit;
    return nullptr;
  }
  labelEdit_ = edit;
  labelRow_ = row;
  edit->SetFocus();
  return edit;
}

void CListCtrl::EndLabelEdit(bool cancel) {
  CControl* edit = labelEdit_;
  if (!edit) return;
  labelEdit_ = nullptr;  // ending twice (Enter, then the focus leaving) ends once
  NMLVDISPINFO info;
  info.iItem = labelRow_;
  // The text has to be read before the window is destroyed, as the edit may not be touched after
  // that.
  info.text = edit->GetWindowText();
  info.cancelled = cancel;
  const int row = labelRow_;
  labelRow_ = -1;
  edit->DestroyWindow();
  if (IsLiveWindow(this)) SetFocus();
  // The parent is told even of a cancelled edit. The row range is tested after the notification,
  // since the handler may have deleted rows; without a parent the answer is 0 and the old text
  // stays.
  if (SendNotify(info.hdr, LVN_ENDLABELEDIT) && !cancel && row >= 0 && row < GetCount()) SetItemText(row, 0, info.text);
}

LRESULT CListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The child edit goes down with this window, so the pointer is dropped and a later EndLabelEdit
  // finds nothing to end.
  if (message == WM_DESTROY) labelEdit_ = nullptr;
  return CControl::WindowProc(message, wParam, lParam);
}

void CListCtrl::NativeLayout(int headerBottom, int rowHeight, int left, int topRow) {
  headerBottom_ = headerBottom;
  // Kept at 1 or more because the row height is used as a divisor.
  rowHeight_ = std::max(1, rowHeight);
  left_ = left;
  topIndex_ = std::max(0, topRow);
}

void CListCtrl::NativeColumnResized(int column, int width) {
  // An unchanged width stops here, so a report of a width already stored does not notify the
  // parent.
  if (!GetColumn(column) || columns_[size_t(column)].width == width) return;
  columns_[size_t(column)].width = width;
  NMHEADER header;
  header.iItem = column;
  header.cxy = width;
  SendNotify(header.hdr, HDN_ITEMCHANGED);
}

void CListCtrl::NativeSelection(const std::vector<int>& rows, int focused) {
  // Each row whose state changed is told to the parent, as it changes.
  const std::vector<int> before = selItems_;
  const int focusedBefore = curSel_;
  // The new state is stored before any notification, so a handler that queries the list sees the
  // final selection. Moving from row 1 to row 3 notifies for row 1, then row 3.
  selItems_ = rows;
  curSel_ = focused;
  for (int r = 0; r < GetCount(); ++r) {
    UINT old = (std::find(before.begin(), before.end(), r) != before.end() ? UINT(LVIS_SELECTED) : 0u) |
               (r == focusedBefore ? UINT(LVIS_FOCUSED) : 0u);
    UINT now = GetItemState(r, LVIS_SELECTED | LVIS_FOCUSED);
    if (old == now) continue;
    NMLISTVIEW nm;
    nm.iItem = r;
    nm.uOldState = old;
    nm.uNewState = now;
    SendNotify(nm.hdr, LVN_ITEMCHANGED);
  }
}

LRESULT CListCtrl::Notify(int code, int row, int column, CPoint p) {
  NMLISTVIEW nm;
  nm.iItem = row;
  nm.iSubItem = column;
  nm.ptAction = p;
  return SendNotify(nm.hdr, code);
}

// The record usually sits on the caller's stack, so the parent may use its address only while
// handling the message.
LRESULT CListCtrl::SendNotify(NMHDR& header, int code) {
  header.hwndFrom = this;
  header.idFrom = GetDlgCtrlID();
  header.code = code;
  CWnd* parent = GetParent();
  return parent ? parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header)) : 0;
}

}  // namespace kv::platform
