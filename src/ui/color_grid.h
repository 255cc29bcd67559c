// The colour choice of the program's dialogs: one template button of a
// dialog becomes 64 owner-drawn cells, 8 to a row, cell i choosing palette
// colour i, with a "No Color" cell (colour 74) above them where no colour is
// allowed. The cell of the current colour is drawn sunken.
#pragma once

#include "platform/dialog.h"
#include "ui/draw_context.h"  // kNoColor

namespace kv {

constexpr int kColorCells = 64;

class CColorGrid;

// One cell: an owner-drawn button that knows its grid. It never erases its
// background: every pixel of it is drawn.
class CColorButton : public platform::CControl {
 public:
  void DrawItem(platform::DRAWITEMSTRUCT& item) override;

 private:
  friend class CColorGrid;
  CColorGrid* grid_ = nullptr;
};

class CColorGrid {
 public:
  CColorGrid() = default;
  CColorGrid(const CColorGrid&) = delete;
  CColorGrid& operator=(const CColorGrid&) = delete;

  // Makes the cells from the dialog's button `baseId` (cell 0, which a cell
  // takes the place of); the grid edits `*colour`. False when a cell could
  // not be made.
  bool Attach(platform::CDialog* dialog, platform::UINT baseId, int* colour, bool noColor);
  // A cell's button was clicked: the colour becomes the cell's (while the
  // grid is enabled) and the cells of the old and new colour are redrawn.
  // False when the id is none of this grid's cells.
  bool OnCellClicked(platform::UINT id);
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  int Colour() const { return colour_ ? *colour_ : -1; }
  // The cell that chooses a colour (64 "No Color"), -1 when it has none.
  int CellOf(int colour) const;
  platform::UINT BaseId() const { return baseId_; }
  // The cell last drawn as holding the colour, -1 for none.
  int SelectedCell() const { return selectedCell_; }

 private:
  friend class CColorButton;
  void RedrawCell(int cell);
  platform::CDialog* dialog_ = nullptr;
  platform::UINT baseId_ = 0;
  int* colour_ = nullptr;
  bool noColor_ = false;
  bool enabled_ = true;
  int selectedCell_ = -1;
  CColorButton cells_[kColorCells + 1];
};

}  // namespace kv
