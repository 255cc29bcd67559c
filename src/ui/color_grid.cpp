/*
 * Turns one template button of a dialog into a palette of owner-drawn cells and edits an int that
 * the caller owns. Attach creates the buttons with consecutive ids, so clicking and painting both
 * find a cell's index by subtracting the base id. A click writes the colour through the shared
 * pointer and invalidates the old and new cells. Painting then compares each cell with that int,
 * so the int alone decides which cell looks sunken.
 */
#include "ui/color_grid.h"

#include "platform/dc.h"

namespace kv {

using namespace kv::platform;

namespace {

// The system colour rows of the table the cells' bevels are drawn in.
constexpr int kFaceRow = kFirstSystemColor + 1;
constexpr int kShadowRow = kFirstSystemColor + 6;
constexpr int kHighlightRow = kFirstSystemColor + 7;
constexpr int kBlackRow = 0;
constexpr int kSilverRow = 7;

// A ring one pixel wide just inside `r`: top and left in one colour,
// bottom and right in another.
void Ring(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight) {
  dc.FillSolidRect({r.left, r.top, r.right, r.top + 1}, topLeft);
  dc.FillSolidRect({r.left, r.top, r.left + 1, r.bottom}, topLeft);
  // These fills come last, so the top right and bottom left corner pixels take the bottomRight
  // colour.
  dc.FillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  dc.FillSolidRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

CRect Inset(const CRect& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void FocusRect(CDC& dc, const CRect& r) {
  CPen dots(PS_DOT, 1, RGB(0, 0, 0));
  CPen oldPen = dc.SelectObject(&dots);
  // The null brush leaves the inside unpainted; with a filling brush, Rectangle would cover the
  // cell's colour.
  CBrush oldBrush = dc.SelectObject(&GetColorState().nullBrush);
  dc.Rectangle(r);
  dc.SelectObject(oldBrush);
  dc.SelectObject(oldPen);
}

}  // namespace

bool CColorGrid::Attach(CDialog* dialog, UINT baseId, int* colour, bool noColor) {
  dialog_ = dialog;
  baseId_ = baseId;
  colour_ = colour;
  noColor_ = noColor;
  enabled_ = true;
  selectedCell_ = -1;
  CControl* first = dialog ? dialog->GetDlgItem(baseId) : nullptr;
  if (!first) return false;
  const CRect cell = first->GetWindowRect();
  const unsigned style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
  // The template button gives the place and size; cell 0 takes its place.
  first->DestroyWindow();
  const int w = cell.Width(), h = cell.Height();
  for (int i = 0; i < kColorCells; ++i) {
    // Eight cells to a row: cell 10 goes to column 2, row 1, so its left edge is cell.left + 2 * w
    // and its top is cell.top + h.
    const CRect r{cell.left + w * (i % 8), cell.top + h * (i / 8), cell.left + w * (i % 8 + 1),
                  cell.top + h * (i / 8 + 1)};
    // Set before the button exists, because DrawItem paints nothing while grid_ is null.
    cells_[i].grid_ = this;
    if (!cells_[i].CreateWindowObj("Button", "", style, r, dialog, baseId + UINT(i))) return false;
  }
  if (noColor) {
    // Above the cells, as wide as a row of them.
    const CRect r{cell.left, cell.top - h - 6, cell.left + 8 * w, cell.top - 1};
    cells_[kColorCells].grid_ = this;
    if (!cells_[kColorCells].CreateWindowObj("Button", "No Color", style, r, dialog, baseId + kColorCells))
      return false;
  }
  return true;
}

// Colours outside 0 to 63 give -1 and leave every cell raised; kNoColor does the same in a grid
// without that cell.
int CColorGrid::CellOf(int colour) const {
  if (colour == kNoColor) return noColor_ ? kColorCells : -1;
  return colour >= 0 && colour < kColorCells ? colour : -1;
}

void CColorGrid::RedrawCell(int cell) {
  // Takes the -1 of CellOf as it comes, and skips the "No Color" slot when that button was not
  // created.
  if (cell >= 0 && cell <= kColorCells && cells_[cell].IsWindow()) cells_[cell].Invalidate();
}

bool CColorGrid::OnCellClicked(UINT id) {
  if (!dialog_ || id < baseId_ || id > baseId_ + kColorCells) return false;
  const int cell = int(id - baseId_);
  // Without a "No Color" cell, the id just past the palette belongs to some other control of the
  // dialog.
  if (cell == kColorCells && !noColor_) return false;
  if (enabled_ && colour_) {
    // The old cell has to be found before the colour is overwritten, or it would stay drawn
    // sunken.
    const int before = CellOf(*colour_);
    *colour_ = cell == kColorCells ? kNoColor : cell;
    if (before != cell) RedrawCell(before);
    RedrawCell(cell);
  }
  return true;
}

// Attach switches the grid on again, so a call made before Attach has no lasting effect.
void CColorGrid::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!dialog_) return;
  for (int i = 0; i <= kColorCells; ++i)
    if (cells_[i].IsWindow()) {
      cells_[i].EnableWindow(on);
      cells_[i].Invalidate();
    }
}

void CColorButton::DrawItem(DRAWITEMSTRUCT& item) {
  if (!grid_ || !item.hDC) return;
  CDC& dc = *item.hDC;
  DrawContext context;
  context.Attach(&dc);
  const int cell = int(GetDlgCtrlID() - grid_->baseId_);
  const bool enabled = grid_->enabled_;
  const bool holds = enabled && grid_->CellOf(grid_->Colour()) == cell;
  // Updated by painting, not by the click. A cell clears the record only if it names that cell, so
  // the old and new cells may be painted in either order.
  if (holds) grid_->selectedCell_ = cell;
  else if (grid_->selectedCell_ == cell) grid_->selectedCell_ = -1;
  // Two frames in the dialog's ground, then the bevel: raised, or sunken on
  // the cell that holds the colour.
  const CRect r = item.rcItem;
  COLORREF ground = context.ColorOf(kFaceRow);
  if (CWnd* dialog = GetParent()) {
    // The dialog is asked for its background through a scratch DC, so whatever its handler sets
    // there does not touch the cell's DC. Without a returned brush the face colour stays.
    CDC probe;
    probe.SetBkColor(ground);
    if (auto* brush = reinterpret_cast<CBrush*>(dialog->SendMessage(WM_CTLCOLOR, reinterpret_cast<WPARAM>(&probe),
                                                                    reinterpret_cast<LPARAM>(dialog))))
      ground = brush->spec.color;
  }
  Ring(dc, r, ground, ground);
  Ring(dc, Inset(r, 1), ground, ground);
  const COLORREF face = context.ColorOf(kFaceRow), shadow = context.ColorOf(kShadowRow);
  const COLORREF light = context.ColorOf(kHighlightRow), black = context.ColorOf(kBlackRow);
  if (holds) {
    Ring(dc, Inset(r, 2), shadow, light);
    Ring(dc, Inset(r, 3), black, face);
  } else {
    Ring(dc, Inset(r, 2), light, black);
    Ring(dc, Inset(r, 3), face, shadow);
  }
  // Two ground rings and two bevel rings take 4 pixels from each side: a 20 by 20 cell keeps 12 by
  // 12 for its colour.
  CRect inside = Inset(r, 4);
  if (cell == kColorCells) {
    dc.FillSolidRect(inside, face);
    const COLORREF oldText = dc.SetTextColor(enabled ? black : shadow);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CFont font;
    LogFont lf;
    if (const auto* dialog = dynamic_cast<CDialog*>(GetParent()); dialog && dialog->Template()) {
      lf.faceName = dialog->Template()->fontName;
      // Points to pixels at 96 dpi, rounded, and negative to mean character height: 8 points give
      // (768 + 36) / 72 = 11, so -11.
      lf.height = -(dialog->Template()->fontSize * 96 + 36) / 72;
    }
    font.CreateFontIndirect(lf);
    CFont oldFont = dc.SelectObject(&font);
    dc.DrawText("No Color", inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(oldFont);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
  } else {
    dc.FillSolidRect(inside, enabled ? PaletteColorRef(cell, true) : context.ColorOf(kSilverRow));
  }
  if (enabled && (item.itemState & ODS_FOCUS)) {
    // The dots fall on the two outer ground rings and leave the bevel intact.
    FocusRect(dc, r);
    FocusRect(dc, Inset(r, 1));
  }
}

}  // namespace kv
