/*
 * Runs a colour picker from a template made in code and a grid of small child windows. DoModal
 * lays out the labels, edits and buttons, OnInitDialog adds the colour cells and the sample, and
 * clicks and typed numbers both end in the dialog's SetColor, which keeps color_, the sample and
 * the frames in step. Custom colours are changed in custom_ and reach the caller's array only in
 * OnOK.
 */
#include "platform/color_dialog.h"

#include <algorithm>
#include <string>

#include "platform/dc.h"

namespace kv::platform {

// The basic colours, eight hues (and greys) by columns, light to dark by rows.
constexpr COLORREF kBasicColors[kBasicColorCount] = {
    RGB(255, 191, 191), RGB(255, 223, 191), RGB(255, 255, 191), RGB(191, 239, 191), RGB(191, 239, 239), RGB(191, 191, 255), RGB(223, 191, 255), RGB(255, 191, 255),
    RGB(255, 115, 115), RGB(255, 185, 115), RGB(255, 255, 115), RGB(115, 220, 115), RGB(115, 220, 220), RGB(115, 115, 255), RGB(185, 115, 255), RGB(255, 115, 255),
    RGB(255, 0, 0),     RGB(255, 128, 0),   RGB(255, 255, 0),   RGB(0, 192, 0),     RGB(0, 192, 192),   RGB(0, 0, 255),     RGB(128, 0, 255),   RGB(255, 0, 255),
    RGB(178, 0, 0),     RGB(178, 90, 0),    RGB(178, 178, 0),   RGB(0, 134, 0),     RGB(0, 134, 134),   RGB(0, 0, 178),     RGB(90, 0, 178),    RGB(178, 0, 178),
    RGB(115, 0, 0),     RGB(115, 58, 0),    RGB(115, 115, 0),   RGB(0, 86, 0),      RGB(0, 86, 86),     RGB(0, 0, 115),     RGB(58, 0, 115),    RGB(115, 0, 115),
    RGB(0, 0, 0),       RGB(64, 64, 64),    RGB(128, 128, 128), RGB(160, 160, 160), RGB(192, 192, 192), RGB(224, 224, 224), RGB(240, 240, 240), RGB(255, 255, 255),
};
constexpr int kCellColumns = 8;

// One colour cell: painted in its colour, framed while chosen; a click
// chooses it.
class ColorCell : public CWnd {
 public:
  ColorCell(CColorDialog& dialog, COLORREF color) : dialog_(dialog), color_(color) {}
  COLORREF Color() const { return color_; }
  void SetColor(COLORREF c) {
    color_ = c;
    Invalidate();
    UpdateWindow();
  }
  void SetChosen(bool chosen) {
    // The dialog's SetColor calls this on the basic and custom cells at each change, so cells
    // whose state stays the same return here without a repaint.
    if (chosen == chosen_) return;
    chosen_ = chosen;
    Invalidate();
    UpdateWindow();
  }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r = GetClientRect();
    dc.FillSolidRect(r, chosen_ ? RGB(0, 0, 0) : RGB(128, 128, 128));
    // The frame is what stays visible of the outer fill: one pixel of grey, or two of black when
    // chosen.
    CRect inner{r.left + (chosen_ ? 2 : 1), r.top + (chosen_ ? 2 : 1), r.right - (chosen_ ? 2 : 1),
                r.bottom - (chosen_ ? 2 : 1)};
    dc.FillSolidRect(inner, color_);
  }
  void OnLButtonDown(UINT, CPoint) override { dialog_.CellChosen(*this); }

 private:
  CColorDialog& dialog_;
  COLORREF color_;
  bool chosen_ = false;
};

// Without CC_RGBINIT the initial colour is ignored and black is used; without a caller's array the
// custom cells start white.
CColorDialog::CColorDialog(COLORREF initial, unsigned flags, CWnd* parent, COLORREF* custom)
    : CDialog(0, parent), color_((flags & CC_RGBINIT) ? initial : RGB(0, 0, 0)), customOut_(custom) {
  for (int i = 0; i < kCustomColorCount; ++i) custom_[i] = custom ? custom[i] : RGB(255, 255, 255);
}

// Defined here, where ColorCell is complete, because unique_ptr must be able to delete the cells.
CColorDialog::~CColorDialog() = default;

const COLORREF* CColorDialog::BasicColors() { return kBasicColors; }

int CColorDialog::DoModal() {
  DialogTemplate t;
  t.caption = "Color";
  t.rect = {0, 0, 222, 176};
  t.Add("Static", 0, "&Basic colors:", SS_LEFT, {6, 4, 100, 8});
  t.Add("Static", 0, "&Custom colors:", SS_LEFT, {6, 92, 100, 8});
  const char* names[] = {"&Red:", "&Green:", "Bl&ue:"};
  for (int i = 0; i < 3; ++i) {
    t.Add("Static", 0, names[i], SS_LEFT, {122, 16 + 16 * i, 30, 8});
    t.Add("Edit", kColorRed + UINT(i), "", WS_TABSTOP, {152, 14 + 16 * i, 26, 12});
  }
  t.Add("Button", kColorAddCustom, "&Add to Custom Colors", WS_TABSTOP | BS_PUSHBUTTON, {122, 120, 94, 14});
  t.Add("Button", IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, {6, 156, 50, 14});
  t.Add("Button", IDCANCEL, "Cancel", WS_TABSTOP | BS_PUSHBUTTON, {62, 156, 50, 14});
  SetTemplate(t);
  return CDialog::DoModal();
}

bool CColorDialog::OnInitDialog() {
  cells_.clear();
  auto place = [this](UINT id, COLORREF c, CRect dialogUnits) {
    // Converts the by-value rectangle from dialog units to pixels in place.
    MapDialogRect(dialogUnits);
    auto cell = std::make_unique<ColorCell>(*this, c);
    cell->CreateWindowObj("ColorCell", "", WS_CHILD | WS_VISIBLE, dialogUnits, this, id);
    cells_.push_back(std::move(cell));
    return cells_.back().get();
  };
  for (int i = 0; i < kBasicColorCount; ++i) {
    // Eight cells to a row: index 10 is column 2 of row 1, so x is 34 and y is 26.
    int x = 6 + 14 * (i % kCellColumns), y = 14 + 12 * (i / kCellColumns);
    place(kColorBasicFirst + UINT(i), kBasicColors[i], {x, y, x + 12, y + 10});
  }
  for (int i = 0; i < kCustomColorCount; ++i) {
    int x = 6 + 14 * (i % kCellColumns), y = 102 + 12 * (i / kCellColumns);
    place(kColorCustomFirst + UINT(i), custom_[i], {x, y, x + 12, y + 10});
  }
  sample_ = place(kColorSample, color_, {122, 64, 178, 92});
  // Comes last, since it frames the matching cell and updates the sample, which must exist by now.
  SetColor(color_, true);
  return true;
}

void CColorDialog::SetColor(COLORREF c, bool updateEdits) {
  // The high byte is dropped so that the comparison with the cell colours sees only red, green and
  // blue.
  color_ = c & 0xffffffu;
  if (sample_) sample_->SetColor(color_);
  // Only basic cells, whose ids are below 800, can be framed. The sample's id 709 is also below
  // 800, so it is left out by pointer.
  for (auto& cell : cells_)
    if (cell.get() != sample_) cell->SetChosen(cell->GetDlgCtrlID() < kColorCustomFirst && cell->Color() == color_);
  if (!updateEdits) return;
  SetDlgItemInt(kColorRed, GetRValue(color_));
  SetDlgItemInt(kColorGreen, GetGValue(color_));
  SetDlgItemInt(kColorBlue, GetBValue(color_));
}

void CColorDialog::CellChosen(ColorCell& cell) {
  if (&cell == sample_) return;
  SetColor(cell.Color(), true);
}

bool CColorDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id >= kColorRed && id <= kColorBlue && code == EN_CHANGE) {
    // Typed values count as they stand, held within 0..255.
    int v[3];
    for (UINT i = 0; i < 3; ++i) {
      bool ok = false;
      // A typed 300 becomes 255; a field that does not read as a number counts as 0.
      v[i] = std::clamp(GetDlgItemInt(kColorRed + i, &ok, false), 0, 255);
      if (!ok) v[i] = 0;
    }
    // The edits are left alone here so that the text being typed is not rewritten.
    SetColor(RGB(v[0], v[1], v[2]), false);
    return true;
  }
  if (id == kColorAddCustom && code == BN_CLICKED) {
    custom_[nextCustom_] = color_;
    for (auto& cell : cells_)
      if (cell->GetDlgCtrlID() == kColorCustomFirst + UINT(nextCustom_)) cell->SetColor(color_);
    // After the sixteenth slot the next added colour replaces the first.
    nextCustom_ = (nextCustom_ + 1) % kCustomColorCount;
    return true;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CColorDialog::OnOK() {
  if (customOut_) std::copy(custom_, custom_ + kCustomColorCount, customOut_);
  CDialog::OnOK();
}

}  // namespace kv::platform
