// A report list whose cells are edited in place: a click on an editable
// cell opens an edit box over it, and the text goes into the cell when the
// edit closes (another click, or the focus leaving). Each column is read
// only, editable, or handled by the owner (a click calls OnCustomCellClick).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/list_ctrl.h"

namespace kv {

enum EditListColumnKind : int { kColumnReadOnly = 0, kColumnOwner = 1, kColumnEditable = 2 };

class CEditListCtrl : public platform::CListCtrl {
 public:
  // The id of the in-place edit (a child of the list).
  static constexpr platform::UINT kCellEdit = 10;

  // Inserts a left-aligned column of a kind after the others.
  int AddColumn(std::string_view title, int width, int kind);
  // An existing cell's text ("%.16g" for numbers).
  void SetCellText(int column, int row, std::string_view text);
  void SetCellDouble(int column, int row, double value);
  // Column 0 inserts a row at `row`; other columns set the cell.
  void SetItemTextAt(int column, int row, std::string_view text);
  void SetItemDouble(int column, int row, double value);
  // At most 100 characters of a cell.
  std::string GetCellText(int column, int row) const;
  // The column whose left edge < x < right edge (x in client pixels), with
  // that left edge; -1 on a border or beyond the last column.
  int ColumnAtX(int x, int* left) const;
  int ColumnKind(int column) const;

  virtual void OnCustomCellClick(platform::CPoint cellTopLeft) { (void)cellTopLeft; }
  virtual bool CanEditCell(int column, int row) { (void)row; return ColumnKind(column) != kColumnReadOnly; }
  // Ends an open edit: the cell takes a modified text. 1 when an edit was open.
  virtual int EndCellEdit();

  bool EditOpen() const { return edit_ && edit_->IsWindowVisible(); }
  platform::CControl* EditControl() const { return edit_; }
  bool EditModified() const { return modified_; }
  int editColumn = -1, editRow = -1;

  void OnLButtonDown(platform::UINT flags, platform::CPoint p) override;
  void OnRButtonDown(platform::UINT flags, platform::CPoint p) override;
  bool TakesRightButton() const override { return true; }
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

 protected:
  // Hides the edit; true when it was shown and modified.
  bool HideEdit();

 private:
  std::vector<int> kinds_;
  platform::CControl* edit_ = nullptr;
  bool modified_ = false;
  bool filling_ = false;
};

}  // namespace kv
