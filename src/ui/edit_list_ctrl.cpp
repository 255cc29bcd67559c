/*
 * Lets the user edit list cells in place through one Edit child that is created on the first click
 * and then reused. A left click finishes the open edit, finds the cell and lays the control over
 * it; EndCellEdit writes the text back if the user changed it. Losing the focus, a right click or
 * scrolling ends an edit as well. The cell methods take column before row, the reverse of the list
 * calls beneath them.
 */
#include "ui/edit_list_ctrl.h"

#include <algorithm>
#include <utility>

#include "core/c_locale.h"

namespace kv {

using namespace kv::platform;

namespace {
std::string NumberText(double value) {
  char text[40];
  FormatC(text, sizeof text, "%.16g", value);
  return text;
}
}  // namespace

int CEditListCtrl::AddColumn(std::string_view title, int width, int kind) {
  const int column = GetColumnCount();
  // Slots not filled yet count as read-only, the same answer ColumnKind gives for an unknown
  // column.
  if (int(kinds_.size()) <= column) kinds_.resize(size_t(column) + 1, kColumnReadOnly);
  kinds_[size_t(column)] = kind;
  return InsertColumn(column, title, LVCFMT_LEFT, width);
}

int CEditListCtrl::ColumnKind(int column) const {
  return column >= 0 && column < int(kinds_.size()) ? kinds_[size_t(column)] : kColumnReadOnly;
}

void CEditListCtrl::SetCellText(int column, int row, std::string_view text) { SetItemText(row, column, text); }

void CEditListCtrl::SetCellDouble(int column, int row, double value) { SetCellText(column, row, NumberText(value)); }

void CEditListCtrl::SetItemTextAt(int column, int row, std::string_view text) {
  // Column 0 creates the row, so it has to be filled before the row's other columns.
  if (column == 0) InsertItem(row, text);
  else SetItemText(row, column, text);
}

void CEditListCtrl::SetItemDouble(int column, int row, double value) { SetItemTextAt(column, row, NumberText(value)); }

std::string CEditListCtrl::GetCellText(int column, int row) const { return GetItemText(row, column).substr(0, 100); }

int CEditListCtrl::ColumnAtX(int x, int* left) const {
  CRect first;
  // Starts from the real left edge of the first column, so horizontal scrolling is taken into
  // account.
  int edge = GetItemCount() > 0 && GetSubItemRect(GetTopIndex(), 0, &first) ? first.left : 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int right = edge + GetColumnWidth(c);
    // Both comparisons are strict: with widths 50 and 60 from edge 0, x = 50 hits no column and 51
    // hits column 1.
    if (edge < x && x < right) {
      if (left) *left = edge;
      return c;
    }
    edge = right;
  }
  return -1;
}

bool CEditListCtrl::HideEdit() {
  if (!EditOpen()) return false;
  edit_->ShowWindow(SW_HIDE);
  // Reports whether the user changed the text and clears the flag, so a change is written back
  // once.
  return std::exchange(modified_, false);
}

int CEditListCtrl::EndCellEdit() {
  if (!EditOpen()) return 0;
  const std::string text = edit_->GetWindowText().substr(0, 200);
  // The row is checked again because the list may have shrunk since the edit opened.
  if (HideEdit() && editRow >= 0 && editRow < GetItemCount()) SetCellText(editColumn, editRow, text);
  return 1;
}

void CEditListCtrl::OnLButtonDown(UINT, CPoint p) {
  const int row = HitTest(p);
  if (EditOpen()) EndCellEdit();
  if (row < 0 || row >= GetItemCount()) return;
  int left = 0;
  const int column = ColumnAtX(p.x, &left);
  if (column < 0) return;
  CRect cell;
  if (!GetSubItemRect(row, column, &cell)) return;
  // Set before the kind is looked at, so OnCustomCellClick can read which cell was hit.
  editColumn = column;
  editRow = row;
  switch (ColumnKind(column)) {
    case kColumnOwner: OnCustomCellClick({left, cell.top}); return;
    case kColumnEditable: break;
    default: return;
  }
  if (!CanEditCell(column, row)) return;
  const CRect place{left + 4, cell.top - 1, left + GetColumnWidth(column), cell.bottom};
  // Marks the text set below as the program's own, so its EN_CHANGE does not count as a user
  // change.
  filling_ = true;
  if (!edit_) {
    edit_ = new CControl;
    edit_->DeleteWhenDestroyed();
    if (!edit_->CreateWindowObj("Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, place, this,
                                kCellEdit)) {
      // DeleteWhenDestroyed ties the object to its window; without a window it must be deleted by
      // hand.
      delete edit_;
      edit_ = nullptr;
      filling_ = false;
      return;
    }
    if (const LogFont* font = GetFont()) edit_->SetFont(*font);
  } else {
    edit_->MoveWindow(place, true);
    edit_->ShowWindow(SW_SHOW);
  }
  edit_->SetWindowText(GetCellText(column, row));
  filling_ = false;
  modified_ = false;
  edit_->SetFocus();
  edit_->SetEditSel(0, -1);
}

void CEditListCtrl::OnRButtonDown(UINT, CPoint) {
  if (EditOpen()) EndCellEdit();
}

bool CEditListCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (edit_ && LOWORD(wParam) == kCellEdit) {
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE && !filling_) modified_ = true;
    if (code == EN_KILLFOCUS && EditOpen()) EndCellEdit();
    return true;
  }
  return CListCtrl::OnCommand(wParam, lParam);
}

LRESULT CEditListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The control goes down with the list and frees itself, so the pointer is dropped rather than
  // deleted.
  if (message == WM_DESTROY) edit_ = nullptr;
  // Scrolling the list moves the rows away from an open edit: it ends.
  if ((message == WM_VSCROLL || message == WM_HSCROLL) && EditOpen()) EndCellEdit();
  return CListCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace kv
