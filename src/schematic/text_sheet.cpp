/*
 * Edits one set of working values, held by the sheet, through several pages. A page copies what it
 * needs from the sheet when its window is first set up and writes it back in OnOK. The text page
 * also looks at the colour and font pages before that, so its edit previews their pending choices,
 * but only once those pages have been initialised. The font is shared by three pages, each of
 * which replaces only its own part of it: colour, rotation bits, or the rest.
 */
#include "schematic/text_sheet.h"

#include <algorithm>

#include "ui/color_grid.h"
#include "ui/draw_context.h"

namespace kv {

using namespace kv::platform;

namespace {

// Rotation bits of a text's font style, by the orientation radio buttons.
constexpr uint8_t kRotationBits = 0x70;
// The normal orientation has no row because it is the absence of all three bits.
constexpr struct {
  unsigned radio;
  uint8_t bits;
} kOrientations[] = {{kOrientationUp, 0x10}, {kOrientationDown, 0x20}, {kOrientationUpsideDown, 0x40}};

}  // namespace

// The pages receive the sheet while it is still being constructed, so their constructors may keep
// the reference but not use the sheet through it.
CTextSheet::CTextSheet(const std::string& caption, CWnd* parent)
    : CPropertySheet2(caption, nullptr, parent, nullptr),
      plainTextPage(*this), colorPage(*this), orientationPage(*this), fontPage(*this) {}

void CTextSheet::AddTextPages(CPropertyPage2* textPage) {
  AddPage(textPage ? textPage : &plainTextPage);
  AddPage(&colorPage);
  AddPage(&orientationPage);
  AddPage(&fontPage);
}

CTextPage::CTextPage(CTextSheet& sheet, UINT templateId) : CPropertyPage2(templateId), sheet_(sheet) {}

CTextColorPage::CTextColorPage(CTextSheet& sheet)
    : CPropertyPage2(kPagePatterns), sheet_(sheet), cells_(new CColorGrid[3]) {}

// The array is deleted here, where CColorGrid is a complete type; the header only declares it.
CTextColorPage::~CTextColorPage() { delete[] cells_; }

bool CTextPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  SetDlgItemText(kTextEdit, sheet_.text);
  return true;
}

// The text is typed in the font it will be drawn in (never turned): the
// font page's choice once that page is open.
bool CTextPage::OnSetActive() {
  // OnOK merges the pending choice into the sheet's font right away. On a page never opened,
  // chosen_ is still a default FontSpec and would overwrite the real font.
  if (sheet_.fontPage.initialised) sheet_.fontPage.OnOK();
  if (CWnd* edit = GetDlgItem(kTextEdit)) {
    FontSpec shown = sheet_.font;
    shown.style = uint8_t(shown.style & ~kRotationBits);
    LogFont font;
    MakeLogFont(shown, font);
    edit->SetFont(font);
  }
  const bool active = CPropertyPage2::OnSetActive();
  // The text is what the sheet is opened for: typing goes there at once.
  if (CWnd* edit = GetDlgItem(kTextEdit)) edit->SetFocus();
  return active;
}

CBrush* CTextPage::OnCtlColor(CDC* dc, CWnd* control, UINT what) {
  if (control != GetDlgItem(kTextEdit)) return CPropertyPage2::OnCtlColor(dc, control, what);
  // Until the colour page is set up, its members hold defaults rather than the sheet's colours.
  const bool opened = sheet_.colorPage.initialised;
  const int text = opened ? sheet_.colorPage.TextColour() : sheet_.font.colour;
  const int fill = opened ? sheet_.colorPage.FillColour() : sheet_.fillColour;
  const DrawContext colours;
  dc->SetTextColor(colours.ColorOf(text));
  // No fill: the edit keeps its own ground.
  if (fill == kColourNone) return nullptr;
  dc->SetBkColor(colours.ColorOf(fill));
  return colours.GetBrush(fill);
}

bool CTextPage::OnKillActive() {
  // OnOK comes through here too; without a window there is no edit to read, and the sheet's text
  // must stay as it is.
  if (!IsWindow()) return true;
  // Line breaks at the end are cut and those inside are kept: "a\r\nb\r\n" is stored as "a\r\nb".
  std::string text = GetDlgItemText(kTextEdit);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  sheet_.text = text;
  return true;
}

bool CTextColorPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  text_ = sheet_.font.colour;
  border_ = sheet_.borderColour;
  fill_ = sheet_.fillColour;
  // Each grid works on the address of a page member, so the sheet's own values stay untouched
  // until OnOK.
  cells_[0].Attach(this, kTextColourCells, &text_, false);
  cells_[1].Attach(this, kBorderColourCells, &border_, true);
  cells_[2].Attach(this, kFillColourCells, &fill_, true);
  if (CControl* weight = GetDlgItem(kBorderWeightCombo)) FillNumberCombo(weight, 10, std::max(1, sheet_.borderWeight));
  return true;
}

bool CTextColorPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    const UINT id = LOWORD(wParam);
    // The first grid that accepts the id ends the search; ids that none accepts go on to the base
    // class.
    if (cells_[0].OnCellClicked(id) || cells_[1].OnCellClicked(id) || cells_[2].OnCellClicked(id)) {
      SetModified();
      return true;
    }
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

void CTextColorPage::OnOK() {
  sheet_.font.colour = uint8_t(text_);
  sheet_.borderColour = border_;
  sheet_.fillColour = fill_;
  if (CControl* weight = GetDlgItem(kBorderWeightCombo)) sheet_.borderWeight = std::max(1, ComboGetSel1(weight));
}

bool COrientationPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // The first matching row wins if several bits are set: 0x50 checks Up.
  unsigned checked = kOrientationNormal;
  for (const auto& o : kOrientations)
    if ((sheet_.font.style & o.bits) && checked == kOrientationNormal) checked = o.radio;
  CheckRadioButton(kOrientationNormal, kOrientationUpsideDown, checked);
  return true;
}

void COrientationPage::OnOK() {
  // The old rotation is cleared first, so with Normal checked no bit is set again. Style 0x21 with
  // Up checked becomes 0x01, then 0x11.
  sheet_.font.style = uint8_t(sheet_.font.style & ~kRotationBits);
  for (const auto& o : kOrientations)
    if (IsDlgButtonChecked(o.radio)) sheet_.font.style = uint8_t(sheet_.font.style | o.bits);
}

bool CTextFontPage::OnInitDialog() {
  // The copy must be made and handed over before the base class sets up its controls.
  chosen_ = sheet_.font;
  SetFont(&chosen_, 0);
  return CFontPage::OnInitDialog();
}

void CTextFontPage::OnOK() {
  CFontPage::OnOK();
  FontSpec merged = chosen_;
  merged.colour = sheet_.font.colour;
  // Rotation comes from the sheet and all other bits from the page: 0x20 in the sheet and 0x41
  // chosen give 0x21.
  merged.style = uint8_t((sheet_.font.style & kRotationBits) | (chosen_.style & ~kRotationBits));
  sheet_.font = merged;
}

}  // namespace kv
