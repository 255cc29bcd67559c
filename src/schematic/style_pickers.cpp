/*
 * Fills drop-down lists whose entries carry only a code, and paints each entry as a sample of that
 * code. The owner-draw call is passed to a shared routine that prepares an off-screen image with
 * the background for the entry's state, has the derived class draw its sample there, and copies
 * the result to the target. The derived classes differ only in how they turn a code into a line, a
 * filled area or an arrow. The control has to exist before it is filled, because the codes are
 * stored in the control itself.
 */
#include "schematic/style_pickers.h"

#include <algorithm>

#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "schematic/primitives.h"
#include "ui/draw_context.h"

namespace kv {

bool CStyleCombo::CreateInPlaceOf(platform::CDialog* dialog, platform::UINT id) {
  platform::CControl* placeholder = dialog->GetDlgItem(id);
  if (!placeholder) return false;
  // The rectangle has to be read before the placeholder is destroyed; the new control then takes
  // over both its place and its id.
  const platform::CRect r = placeholder->GetWindowRect();
  const unsigned style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP | platform::WS_VSCROLL |
                         platform::CBS_DROPDOWNLIST | platform::CBS_OWNERDRAWFIXED;
  placeholder->DestroyWindow();
  return CreateWindowObj("ComboBox", "", style, r, dialog, id);
}

using namespace kv::platform;

// Replaces all entries. A negative select leaves nothing selected, and one past the end falls back
// to the first entry.
void CStyleCombo::Fill(const int* codes, int count, int select) {
  ResetContent();
  for (int i = 0; i < count; ++i) SetItemData(AddString(""), codes[i]);
  SetItemHeight(8);
  if (select < 0) return;
  if (SetCurSel(select) < 0) SetCurSel(0);
}

void CStyleCombo::FillLinePatterns(int selection) {
  static constexpr int kCodes[5] = {0, 1, 2, 3, 4};
  Fill(kCodes, 5, selection);
}

void CStyleCombo::FillFillPatterns(int code) {
  static constexpr int kCodes[7] = {kFillSolid, 0, 1, 2, 3, 4, 5};
  // Solid takes entry 0, so hatch n sits at entry n + 1: code 3 selects entry 4.
  Fill(kCodes, 7, code == kFillSolid ? 0 : code + 1);
}

int CStyleCombo::GetFillPattern() const {
  const int sel = GetCurSel();
  return sel < 0 ? -1 : int(GetItemData(sel));
}

void CStyleCombo::FillLineEnds(int code) {
  static constexpr int kCodes[3] = {kLineEndPlain, kLineEndFilledArrow, kLineEndOpenArrow};
  // These codes equal their positions, so the code serves as the index to select.
  Fill(kCodes, 3, code);
}

void CStyleCombo::SetItemHeight(int fontPoints) {
  // Points at the screen's 96 pixels per inch, then the room of the shells
  // that draw flat entries.
  const int height = (fontPoints * 96 + 36) / 72 + 2;
  // Index -1 addresses the closed combo's selection field, which has a height separate from the
  // list's entries.
  SetItemHeight(-1, height);
  SetItemHeight(0, height);
}

void CStyleCombo::DrawItem(DRAWITEMSTRUCT& item) {
  // A negative itemID means there is no entry to draw, as with an empty selection field.
  if (!item.hDC || item.itemID < 0) return;
  DrawContext context;
  context.Attach(item.hDC);
  DrawItem(context, item.rcItem, item.itemID, (item.itemState & ODS_SELECTED) != 0,
           (item.itemState & ODS_DISABLED) != 0);
}

void CStyleCombo::DrawItem(DrawContext& context, const CRect& item, int index, bool selected, bool disabled) {
  CDC* target = context.DC();
  if (!target || index < 0 || index >= GetCount() || item.IsRectEmpty()) return;
  PixelImage image(item.Width() + 1, item.Height() + 1);
  CDC memory;
  if (!memory.AttachImage(image)) return;
  DrawContext inner;
  inner.Attach(&memory);
  // Button face when disabled, the selection's blue, else the window's white;
  // the sample in button shadow, white or black on them.
  const int background = disabled ? kFirstSystemColor + 1 : selected ? 12 : 15;
  memory.FillSolidRect({0, 0, image.Width(), image.Height()}, inner.ColorOf(background));
  const COLORREF sample = inner.ColorOf(disabled ? kFirstSystemColor + 6 : selected ? 15 : 0);
  CRect r{2, 2, item.Width() - 2, item.Height() - 2};
  DrawSample(inner, r, int(GetItemData(index)), sample);
  memory.Detach();
  target->DrawImage(item.left, item.top, image);
}

void CLinePatternCombo::DrawSample(DrawContext& context, const CRect& r, int code, COLORREF colour) {
  CDC* dc = context.DC();
  // The code is used directly as the pen style. The width must stay 1, as wider pens of this kind
  // lose their dash pattern.
  CPen pen(code, 1, colour);
  CPen old = dc->SelectObject(&pen);
  // Transparent mode lets the item's background show through the gaps of a dashed line.
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const int y = r.top + (r.Height() - 1) / 2;
  dc->MoveTo(r.left, y);
  dc->LineTo(r.right - 1, y);
  dc->SetBkMode(oldMode);
  dc->SelectObject(old);
}

void CFillPatternCombo::DrawSample(DrawContext& context, const CRect& r, int code, COLORREF colour) {
  CDC* dc = context.DC();
  CBrush brush;
  if (code == kFillSolid) {
    brush.CreateSolidBrush(colour);
  } else {
    uint8_t rows[8];
    HatchPattern(code, rows);
    brush.CreatePatternBrush(rows);
  }
  // A pattern brush built from bits has no colour of its own and takes the context's text colour;
  // a solid brush ignores it.
  const COLORREF oldText = dc->SetTextColor(colour);
  CPen none(PS_NULL, 0, 0);
  CPen oldPen = dc->SelectObject(&none);
  CBrush oldBrush = dc->SelectObject(&brush);
  // With a null pen the rectangle comes out one pixel smaller to the right and below, hence the
  // added 1.
  dc->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  dc->SetTextColor(oldText);
}

void CLineEndCombo::DrawSample(DrawContext& context, const CRect& r, int code, COLORREF colour) {
  CDC* dc = context.DC();
  CPen pen(PS_SOLID, 1, colour);
  // The brush is there for the arrow head; the line itself needs only the pen.
  CBrush brush(colour);
  CPen oldPen = dc->SelectObject(&pen);
  CBrush oldBrush = dc->SelectObject(&brush);
  const int y = r.top + (r.Height() - 1) / 2;
  dc->MoveTo(r.left, y);
  dc->LineTo(r.right - 1, y);
  if (code == kLineEndFilledArrow || code == kLineEndOpenArrow)
    DrawArrowHead(context, r.left, y, r.right - 1, y, code == kLineEndFilledArrow, 5);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

}  // namespace kv
