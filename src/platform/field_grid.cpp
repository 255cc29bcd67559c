/*
 * Lays out pairs of label and edit controls in rows and columns and maps between cells, control
 * ids and entries of a longer list. Create makes the controls and has to run before the other
 * calls have anything to work on. Show sets how many cells and entries count, and from these come
 * the scroll range and the limits of position_. Scrolling changes only position_ and the bar; the
 * caller then refills the cells, using EntryOfCell to find what belongs in each.
 */
#include "platform/field_grid.h"

#include <algorithm>

#include "platform/dialog.h"

namespace kv::platform {

bool CFieldGrid::Create(CDialog& dialog, const Layout& layout, UINT labelBase, UINT editBase, UINT barId) {
  dialog_ = &dialog;
  layout_ = layout;
  labelBase_ = labelBase;
  editBase_ = editBase;
  labels_.clear();
  edits_.clear();
  for (int cell = 0; cell < CellCount(); ++cell) {
    const CRect r = CellRect(cell);
    CRect label{r.left, r.top + 2, r.left + layout_.labelWidth, r.bottom};
    CRect edit{label.right + layout_.gap, r.top, r.right, r.bottom};
    CControl* l = dialog.CreateControl("Static", "", SS_RIGHT, label, LabelId(cell));
    CControl* e = dialog.CreateControl("Edit", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, edit, EditId(cell));
    // A pair is stored only when both controls exist, so labels_ and edits_ stay equally long and
    // the loops over edits_ may index labels_ too.
    if (!l || !e) return false;
    labels_.push_back(l);
    edits_.push_back(e);
  }
  const CRect area = layout_.area;
  bar_ = dialog.CreateControl("ScrollBar", "", SBS_VERT, CRect{area.right + 2, area.top, area.right + 18, area.bottom},
                              barId);
  return bar_ != nullptr;
}

CRect CFieldGrid::CellRect(int cell) const {
  const int columns = std::max(layout_.columns, 1);
  // The gaps between columns come off before dividing. A width of 300 with 3 columns and a gap of
  // 4 gives (300 - 8) / 3 = 97, so cell 4 (column 1, row 1) starts 101 pixels from the left and
  // one row down.
  const int width = (layout_.area.Width() - (columns - 1) * layout_.gap) / columns;
  const int column = cell % columns, row = cell / columns;
  const int left = layout_.area.left + column * (width + layout_.gap);
  const int top = layout_.area.top + row * layout_.rowHeight;
  return {left, top, left + width, top + layout_.rowHeight - layout_.gap};
}

int CFieldGrid::RowBottom(int row) const { return CellRect(row * layout_.columns).bottom; }

void CFieldGrid::MoveTo(int top) {
  layout_.area.OffsetRect(0, top - layout_.area.top);
  for (int cell = 0; cell < int(edits_.size()); ++cell) {
    const CRect r = CellRect(cell);
    labels_[size_t(cell)]->MoveWindow(CRect{r.left, r.top + 2, r.left + layout_.labelWidth, r.bottom});
    edits_[size_t(cell)]->MoveWindow(CRect{r.left + layout_.labelWidth + layout_.gap, r.top, r.right, r.bottom});
  }
  Show(visibleCells_, entries_, bar_ && bar_->IsWindowVisible());
}

// The ranges follow the number of controls really made, not rows times columns.
int CFieldGrid::CellOfId(UINT id) const {
  if (id >= labelBase_ && id < labelBase_ + UINT(labels_.size())) return int(id - labelBase_);
  if (id >= editBase_ && id < editBase_ + UINT(edits_.size())) return int(id - editBase_);
  return -1;
}

CControl* CFieldGrid::Label(int cell) const {
  return cell >= 0 && size_t(cell) < labels_.size() ? labels_[size_t(cell)] : nullptr;
}
CControl* CFieldGrid::Edit(int cell) const {
  return cell >= 0 && size_t(cell) < edits_.size() ? edits_[size_t(cell)] : nullptr;
}

void CFieldGrid::Show(int visibleCells, int entries, bool show) {
  const int columns = std::max(layout_.columns, 1);
  // Rounds down to whole rows: 10 cells in 3 columns become 9.
  visibleCells_ = std::clamp(visibleCells, 0, CellCount()) / columns * columns;
  entries_ = std::max(entries, 0);
  for (int cell = 0; cell < int(edits_.size()); ++cell) {
    const int mode = show && cell < visibleCells_ ? SW_SHOW : SW_HIDE;
    labels_[size_t(cell)]->ShowWindow(mode);
    edits_[size_t(cell)]->ShowWindow(mode);
  }
  // Must follow the two assignments above, because LastPosition reads them; a shorter list pulls
  // the position back.
  position_ = std::clamp(position_, 0, LastPosition());
  if (!bar_) return;
  const int rows = VisibleRows();
  const bool needed = show && rows > 0 && (entries_ + columns - 1) / columns > rows;
  // With no row shown there is no last cell to measure, so the bar keeps its place.
  if (rows > 0) {
    const CRect first = CellRect(0), last = CellRect(visibleCells_ - 1);
    bar_->MoveWindow(CRect{layout_.area.right + 2, first.top, layout_.area.right + 18, last.bottom});
  }
  bar_->SetScrollRange(SB_CTL, 0, LastPosition());
  bar_->SetScrollPos(SB_CTL, position_);
  bar_->ShowWindow(needed ? SW_SHOW : SW_HIDE);
}

int CFieldGrid::LastPosition() const {
  const int columns = std::max(layout_.columns, 1);
  // Entry rows round up: 50 entries in 3 columns make 17 rows, and with 5 rows showing the last
  // position is 12.
  return std::max(0, (entries_ + columns - 1) / columns - VisibleRows());
}

void CFieldGrid::SetPosition(int row) {
  position_ = std::clamp(row, 0, LastPosition());
  if (bar_) bar_->SetScrollPos(SB_CTL, position_);
}

int CFieldGrid::OnScroll(UINT code, UINT trackPos) {
  int row = position_;
  switch (code) {
    case SB_LINEUP: --row; break;
    case SB_LINEDOWN: ++row; break;
    // A page keeps one row of the old view in sight, yet moves at least one row.
    case SB_PAGEUP: row -= std::max(VisibleRows() - 1, 1); break;
    case SB_PAGEDOWN: row += std::max(VisibleRows() - 1, 1); break;
    case SB_THUMBPOSITION:
    // The bar's range counts rows, so the thumb position is a row number already.
    case SB_THUMBTRACK: row = int(trackPos); break;
    case SB_TOP: row = 0; break;
    case SB_BOTTOM: row = LastPosition(); break;
    default: return position_;
  }
  SetPosition(row);
  return position_;
}

int CFieldGrid::EntryOfCell(int cell) const {
  if (cell < 0 || cell >= visibleCells_) return -1;
  // At position 2 with 3 columns, cell 4 shows entry 10; a list of 10 entries or fewer leaves that
  // cell without one.
  const int entry = position_ * layout_.columns + cell;
  return entry < entries_ ? entry : -1;
}

}  // namespace kv::platform
