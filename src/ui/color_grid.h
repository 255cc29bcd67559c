// The colour choice of the program's dialogs: one template button of a
// dialog becomes 64 cells, 8 to a row, cell i choosing palette colour i,
// with a "No Color" cell (colour 74) above them where no colour is allowed.
#pragma once

#include "platform/window_types.h"
#include "ui/draw_context.h"  // kNoColor

namespace kv {

namespace platform {
class CDialog;
}

constexpr int kColorCells = 64;

class CColorGrid {
 public:
  // Makes the cells from the dialog's button `baseId` (cell 0); the grid
  // edits `*colour`. False when a cell could not be made.
  bool Attach(platform::CDialog* dialog, platform::UINT baseId, int* colour, bool noColor);
  // A cell's button was clicked: the colour becomes the cell's (while the
  // grid is enabled). False when the id is none of this grid's cells.
  bool OnCellClicked(platform::UINT id);
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  int Colour() const { return colour_ ? *colour_ : -1; }
  // The cell that chooses a colour (64 "No Color"), -1 when it has none.
  int CellOf(int colour) const;
  platform::UINT BaseId() const { return baseId_; }

 private:
  platform::CDialog* dialog_ = nullptr;
  platform::UINT baseId_ = 0;
  int* colour_ = nullptr;
  bool noColor_ = false;
  bool enabled_ = true;
};

}  // namespace kv
