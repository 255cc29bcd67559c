#include "ui/color_grid.h"

#include "platform/dialog.h"

namespace kv {

using namespace kv::platform;

bool CColorGrid::Attach(CDialog* dialog, UINT baseId, int* colour, bool noColor) {
  dialog_ = dialog;
  baseId_ = baseId;
  colour_ = colour;
  noColor_ = noColor;
  enabled_ = true;
  CControl* first = dialog ? dialog->GetDlgItem(baseId) : nullptr;
  if (!first) return false;
  const CRect cell = first->GetWindowRect();
  const int w = cell.Width(), h = cell.Height();
  for (int i = 1; i < kColorCells; ++i) {
    const CRect r{cell.left + w * (i % 8), cell.top + h * (i / 8), cell.left + w * (i % 8 + 1),
                  cell.top + h * (i / 8 + 1)};
    if (!dialog->CreateControl("Button", "", WS_VISIBLE | WS_TABSTOP, r, baseId + UINT(i))) return false;
  }
  if (noColor) {
    // Above the cells, as wide as a row of them.
    const CRect r{cell.left, cell.top - h - 6, cell.left + 8 * w, cell.top - 1};
    if (!dialog->CreateControl("Button", "No Color", WS_VISIBLE | WS_TABSTOP, r, baseId + kColorCells)) return false;
  }
  return true;
}

int CColorGrid::CellOf(int colour) const {
  if (colour == kNoColor) return noColor_ ? kColorCells : -1;
  return colour >= 0 && colour < kColorCells ? colour : -1;
}

bool CColorGrid::OnCellClicked(UINT id) {
  if (!dialog_ || id < baseId_ || id > baseId_ + kColorCells) return false;
  const int cell = int(id - baseId_);
  if (cell == kColorCells && !noColor_) return false;
  if (enabled_ && colour_) *colour_ = cell == kColorCells ? kNoColor : cell;
  return true;
}

void CColorGrid::SetEnabled(bool on) {
  enabled_ = on;
  if (!dialog_) return;
  for (int i = 0; i <= kColorCells; ++i)
    if (CControl* c = dialog_->GetDlgItem(baseId_ + UINT(i))) c->EnableWindow(on);
}

}  // namespace kv
