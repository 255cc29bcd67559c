// A grid of name/value fields in a dialog: rows of cells, each a
// right-aligned label and an edit beside it, made at run time with
// consecutive ids (cell i: label labelBase + i, edit editBase + i), and a
// vertical scroll bar beside them that scrolls by whole rows. The grid lays
// the cells out and keeps the scroll position; the dialog puts into the
// cells the texts of the position shown (cell c shows entry
// position x columns + c) and hears the edits' notifications as usual.
#pragma once

#include <vector>

#include "platform/wnd.h"

namespace kv::platform {

class CDialog;
class CControl;

class CFieldGrid {
 public:
  struct Layout {
    CRect area;           // the cells' rectangle, without the bar (pixels of the dialog)
    int columns = 3;
    int rows = 20;        // rows made; only the first visible ones show
    int rowHeight = 20;   // pixels from one row's top to the next
    int labelWidth = 60;  // of each cell's label; the edit takes the rest
    int gap = 4;          // between a label and its edit, and between cells
  };

  // Makes rows x columns cells and the bar (hidden until asked for). False
  // when a control could not be made.
  bool Create(CDialog& dialog, const Layout& layout, UINT labelBase, UINT editBase, UINT barId);
  // Moves every cell to a new top (the rows keep their height).
  void MoveTo(int top);

  int Columns() const { return layout_.columns; }
  int Rows() const { return layout_.rows; }
  int CellCount() const { return layout_.rows * layout_.columns; }
  UINT LabelId(int cell) const { return labelBase_ + UINT(cell); }
  UINT EditId(int cell) const { return editBase_ + UINT(cell); }
  // The cell of an edit or label id, -1 for none of the grid's.
  int CellOfId(UINT id) const;
  CControl* Label(int cell) const;
  CControl* Edit(int cell) const;
  CControl* Bar() const { return bar_; }
  CRect CellRect(int cell) const;
  // The bottom of a row (its edit's bottom edge).
  int RowBottom(int row) const;
  int RowHeight() const { return layout_.rowHeight; }
  int Top() const { return layout_.area.top; }

  // How many cells show (whole rows; the others are hidden) and how many
  // entries there are: the bar shows while there are more rows of entries
  // than rows shown, and spans the rows shown.
  void Show(int visibleCells, int entries, bool show = true);
  int VisibleCells() const { return visibleCells_; }
  int VisibleRows() const { return (visibleCells_ + layout_.columns - 1) / layout_.columns; }
  // The first row of entries shown (0 at the top).
  int Position() const { return position_; }
  void SetPosition(int row);
  // A WM_VSCROLL from the bar: the new position (whether it moved or not).
  int OnScroll(UINT code, UINT trackPos);
  // The entry a cell shows, -1 when it shows none.
  int EntryOfCell(int cell) const;

 private:
  int LastPosition() const;
  CDialog* dialog_ = nullptr;
  Layout layout_;
  UINT labelBase_ = 0, editBase_ = 0;
  std::vector<CControl*> labels_, edits_;
  CControl* bar_ = nullptr;
  int visibleCells_ = 0, entries_ = 0, position_ = 0;
};

}  // namespace kv::platform
