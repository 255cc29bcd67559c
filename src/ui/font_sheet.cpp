/*
 * Lets the user edit a font record and a palette colour byte in a property sheet. SetFont copies
 * the record into working_, changes of the controls go through ReadControls into that copy, the
 * sample is drawn from it, and StoreFont packs it back. The font page can get its record before
 * its window exists; OnInitDialog then runs SetFont again to fill the controls. The Run functions
 * hand the sheet a local copy and pass it on to the caller after IDOK.
 */
#include "ui/font_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <strings.h>

#include "core/c_locale.h"
#include "core/font_names.h"
#include "platform/dc.h"
#include "platform/font_list.h"
#include "platform/resource_registry.h"
#include "ui/draw_context.h"

namespace kv {

using namespace kv::platform;

namespace {

// The sizes every scalable family offers, in points.
constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The style list: string id and item data.
constexpr struct {
  UINT text;
  int style;
} kStyles[] = {{65049, kStyleRegular}, {65050, kStyleBold}, {65051, kStyleItalic}, {65052, kStyleBoldItalic}};
// The style bits of the text's turn: the page takes them out of the font it edits and StoreFont
// puts them back.
constexpr uint8_t kRotationBits = 0x70;
constexpr int kFaceChars = 32;
constexpr int kWhite = 15;
constexpr int kTextRow = kFirstSystemColor + 2;  // the system's text colour

int StyleOfLogFont(const LogFont& f) {
  // The two styles the lists know split at FW_BOLD, so a weight of 600 shows as regular and 800 as
  // bold.
  const bool bold = f.weight >= FW_BOLD;
  return f.italic ? (bold ? kStyleBoldItalic : kStyleItalic) : (bold ? kStyleBold : kStyleRegular);
}

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

// ---------------------------------------------------------------- CFontPage

CFontPage::CFontPage(UINT templateId, UINT captionId, bool effects)
    : CPropertyPage2(templateId, captionId), effects_(effects) {
  sampleColor_ = DrawContext().ColorOf(kTextRow);
}

int CFontPage::HeightToPoints(int height, int pixelsPerInch) {
  if (pixelsPerInch <= 0) return 0;
  // Goes through twips, 20 to the point, so that adding 10 rounds to the nearest point: height -13
  // at 96 per inch gives 195 twips, then 205 / 20 = 10. The sign of the height plays no part.
  const long twips = long(std::abs(height)) * 1440 / pixelsPerInch;
  return int((twips + 10) / 20);
}

int CFontPage::SizeTextToHeight(const std::string& text, int pixelsPerInch) {
  const std::string t = Trimmed(text);
  if (t.empty()) return 0;
  char* end = nullptr;
  const double points = ParseDouble(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0' || points <= 0) return 0;
  // Negative, as a LogFont states a character height without its leading. The fraction is cut off:
  // 10 points at 96 per inch is 13.3 and gives -13. A size below one pixel ends as 0, which
  // ReadControls treats like no number.
  return -int(points * pixelsPerInch / 72);
}

int CFontPage::PixelsPerInch() {
  // Without a window there is no device to ask, so 96 stands in.
  int dpi = 96;
  if (IsWindow()) {
    CDC* dc = GetDC();
    if (dc && dc->GetDeviceCaps(LOGPIXELSY) > 0) dpi = dc->GetDeviceCaps(LOGPIXELSY);
    ReleaseDC(dc);
  }
  return dpi;
}

void CFontPage::SetFont(FontSpec* record, int filter) {
  record_ = record;
  filter_ = filter;
  if (record) {
    // The untouched copy serves twice: OnCancel puts it back, and StoreFont takes the turn bits
    // from it.
    saved_ = *record;
    FontSpec unturned = *record;
    unturned.style = uint8_t(unturned.style & ~kRotationBits);  // the sample is never turned
    MakeLogFont(unturned, working_);
    wantedStyle_ = StyleOfLogFont(working_);
  }
  if (!IsWindow()) return;
  for (UINT id : {kFontNameCombo, kFontSizeCombo, kFontStyleCombo}) EnableDlgItem(id, record != nullptr);
  for (UINT id : {kFontStrikeout, kFontUnderline}) EnableDlgItem(id, record != nullptr && effects_);
  if (record) {
    FillFontList();
    FillStyleAndSizeLists();
    ShowHeight();
    const LogFont loaded = working_;
    // Reads the freshly filled controls back to learn what they say about an unchanged font, then
    // restores the exact one. Height -15 at 96 per inch shows as 11 points, which reads back as
    // -14; StoreFont must not take that difference for an edit.
    ReadControls();
    loadedRead_ = working_;
    working_ = loaded;
  } else {
    SetDlgItemText(kFontSizeCombo, "");
    SetDlgItemText(kFontStyleCombo, "");
  }
  if (effects_) {
    CheckDlgButton(kFontUnderline, record && working_.underline ? 1 : 0);
    CheckDlgButton(kFontStrikeout, record && working_.strikeOut ? 1 : 0);
  }
  UpdateSample();
}

void CFontPage::SetSampleColor(int colour) {
  DrawContext context;
  sampleColor_ = context.ColorOf(colour);
  UpdateSample();
}

void CFontPage::FillFontList() {
  CControl* list = GetDlgItem(kFontNameCombo);
  if (!list) return;
  list->ResetContent();
  CDC* dc = GetDC();
  // One entry per face name: the first family of a name wins.
  std::map<std::string, bool, decltype([](const std::string& a, const std::string& b) {
             return strcasecmp(a.c_str(), b.c_str()) < 0;
           })> names;
  if (dc)
    EnumFontFamilies(*dc, {}, [&](const FontFace& face) {
      // Returning true goes on with the next family, so these tests leave out a single one and do
      // not end the listing.
      if (face.logFont.charSet == MAC_CHARSET) return true;
      if (filter_ == kFontFilterTrueType && !(face.fontType & TRUETYPE_FONTTYPE)) return true;
      // The low two bits of pitchAndFamily are the pitch, the others the family. The filter is
      // compared as a whole value, so 0 passes both filter tests.
      if (filter_ == kFontFilterFixedPitch && (face.logFont.pitchAndFamily & 3) != FIXED_PITCH) return true;
      names.emplace(face.logFont.faceName, true);
      return true;
    });
  ReleaseDC(dc);
  // The map orders names without regard to case, so they arrive here already sorted.
  for (const auto& [name, unused] : names) list->AddString(name);
  // The record's face, exactly as listed, or as typed text.
  const int found = list->FindStringExact(working_.faceName);
  if (found >= 0) list->SetCurSel(found);
  else SetDlgItemText(kFontNameCombo, working_.faceName);
}

void CFontPage::FillStyleAndSizeLists() {
  CControl* styles = GetDlgItem(kFontStyleCombo);
  CControl* sizes = GetDlgItem(kFontSizeCombo);
  if (!styles || !sizes) return;
  styles->ResetContent();
  sizes->ResetContent();
  // Families here are scalable: every style and the standard sizes.
  for (const auto& s : kStyles) styles->SetItemData(styles->AddString(LoadString(s.text)), s.style);
  for (int points : kStandardSizes) sizes->AddString(std::to_string(points));
  // The first entry stays chosen when none carries the wanted style.
  int chosen = 0;
  for (int i = 0; i < styles->GetCount(); ++i)
    if (styles->GetItemData(i) == wantedStyle_) chosen = i;
  styles->SetCurSel(chosen);
}

void CFontPage::ShowHeight() {
  const std::string text = std::to_string(HeightToPoints(working_.height, PixelsPerInch()));
  CControl* sizes = GetDlgItem(kFontSizeCombo);
  if (!sizes) return;
  const int found = sizes->FindStringExact(text);
  // A size outside the standard list, such as 13, goes into the edit field as text instead.
  if (found >= 0) sizes->SetCurSel(found);
  else SetDlgItemText(kFontSizeCombo, text);
}

// The controls as the user left them become the working font: a typed
// face not in the list is taken as typed, a size that is no number keeps
// the height.
void CFontPage::ReadControls() {
  if (!record_ || !IsWindow()) return;
  CControl* list = GetDlgItem(kFontNameCombo);
  std::string face = Trimmed(GetDlgItemText(kFontNameCombo));
  // With an empty edit field the selected row still names the face.
  if (list && list->GetCurSel() >= 0 && face.empty()) face = list->GetItemText(list->GetCurSel());
  // A face that differs only in case counts as unchanged and keeps its character set and pitch.
  if (!face.empty() && strcasecmp(face.c_str(), working_.faceName.c_str()) != 0) {
    const int listed = list ? list->FindStringExact(face) : -1;
    working_.faceName = (listed >= 0 ? list->GetItemText(listed) : face).substr(0, kFaceChars);
    // The character set and pitch of the former face say nothing about an unlisted one, so they go
    // back to neutral values and leave the choice to font matching.
    if (listed < 0) working_.charSet = DEFAULT_CHARSET, working_.pitchAndFamily = 0;
  }
  const int height = SizeTextToHeight(GetDlgItemText(kFontSizeCombo), PixelsPerInch());
  if (height != 0) working_.height = height;
  if (CControl* styles = GetDlgItem(kFontStyleCombo)) {
    int sel = styles->GetCurSel();
    // A style typed by hand has no selected row but may still equal an entry's text.
    if (sel < 0) sel = styles->FindStringExact(GetDlgItemText(kFontStyleCombo));
    if (sel >= 0) {
      wantedStyle_ = int(styles->GetItemData(sel));
      // The item data works as bits here: 33 is 32 for bold plus 1 for italic, while regular, 64,
      // has neither.
      working_.italic = wantedStyle_ & kStyleItalic;
      working_.weight = (wantedStyle_ & kStyleBold) ? FW_BOLD : FW_NORMAL;
    }
  }
  if (effects_) {
    working_.underline = IsDlgButtonChecked(kFontUnderline) != 0;
    working_.strikeOut = IsDlgButtonChecked(kFontStrikeout) != 0;
  }
}

void CFontSampleView::OnPaint() {
  platform::CPaintDC dc(this);
  if (paint) paint(dc);
}

bool CFontPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // The sample is drawn in a window of its own over the "Sample" group (a
  // group box paints its inside, which would hide a drawing on the page).
  if (CWnd* place = GetDlgItem(kFontSample)) {
    // The callback holds the page's pointer; the view is a member of the page, so it does not
    // outlive it.
    sampleView_.paint = [this](platform::CDC& dc) { PaintSample(dc); };
    sampleView_.CreateWindowObj("KvFontSample", "", WS_CHILD | WS_VISIBLE, place->GetWindowRect(), this, 0);
  }
  if (CControl* name = GetDlgItem(kFontNameCombo)) name->LimitText(kFaceChars);
  SetFont(record_, filter_);
  return true;
}

bool CFontPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  const bool combo = id == kFontNameCombo || id == kFontSizeCombo || id == kFontStyleCombo;
  if ((combo && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) ||
      ((id == kFontStrikeout || id == kFontUnderline) && code == BN_CLICKED)) {
    // Has to come before UpdateSample, which draws from working_ and not from the controls.
    ReadControls();
    SetModified();
    UpdateSample();
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

void CFontPage::OnPaint() {
  CPropertyPage2::OnPaint();
  // No erasing is asked for, because PaintSample fills the whole client area itself.
  if (sampleView_.IsWindow()) sampleView_.Invalidate(false);
}

void CFontPage::UpdateSample() {
  if (!IsWindow() || !sampleView_.IsWindow()) return;
  CDC* dc = sampleView_.GetDC();
  if (!dc) return;
  // Draws at once into the view's DC instead of waiting for its next paint message.
  PaintSample(*dc);
  sampleView_.ReleaseDC(dc);
}

void CFontPage::PaintSample(CDC& dc) {
  const CRect r = sampleView_.GetClientRect();
  DrawContext context;
  dc.FillSolidRect(r, context.ColorOf(kWhite));
  // A large font can be taller or wider than the view; the clip keeps the text inside and is
  // lifted again for whoever uses the DC next.
  dc.SelectClipRect(&r);
  DrawSample(dc, r);
  dc.SelectClipRect(nullptr);
}

void CFontPage::DrawSample(CDC& dc, const CRect& area) {
  CWnd* sample = GetDlgItem(kFontSample);
  if (!sample || !record_) return;
  CRect r = area;
  CFont font;
  font.CreateFontIndirect(working_);
  CFont old = dc.SelectObject(&font);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColor = dc.SetTextColor(sampleColor_);
  dc.DrawText(sample->GetWindowText(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
  // The created font has to leave the DC before its destructor runs at the end of this method; the
  // text colour and background mode go back for the same DC's next user.
  dc.SelectObject(old);
}

// A font whose controls read as they did when it was loaded stays exactly
// as it was (the size list's points would round its height); the record's
// colour is edited elsewhere and kept.
void CFontPage::StoreFont() {
  if (!record_) return;
  ReadControls();
  if (working_ == loadedRead_) return;
  LogFont f = working_;
  // A page without the effect boxes gives the user no way to see or clear these, so it stores
  // neither.
  if (!effects_) f.underline = f.strikeOut = false;
  // Keeps the height within the limits used for a record: 72 points at 96 per inch is just -96,
  // while at 144 per inch the -144 is cut to -96.
  f.height = std::clamp(f.height, -96, 72);
  // Starts from the record as it is now, not from saved_, so that a colour changed meanwhile
  // survives.
  FontSpec packed = *record_;
  FontSpecFromLogFont(packed, f);
  // working_ was loaded without the turn, so its bits come from saved_: 0x10 there and 0x04 packed
  // give 0x14.
  packed.style = uint8_t((saved_.style & kRotationBits) | (packed.style & ~kRotationBits));
  *record_ = packed;
}

void CFontPage::OnOK() { StoreFont(); }

void CFontPage::OnCancel() {
  // Restores the record as a whole, so changes made to it outside this page since SetFont are
  // undone too.
  if (record_) *record_ = saved_;
}

// ---------------------------------------------------------------- CColorPage

void CColorPage::SetColorByte(uint8_t* colour) {
  colour_ = colour;
  working_ = colour ? *colour : 0;
}

bool CColorPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // The grid gets the address of working_ and not of the caller's byte, which therefore stays as
  // it was until OnOK.
  grid_.Attach(this, kColorPageCells, &working_, false);
  return true;
}

bool CColorPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A click the grid does not claim falls through to the base class.
  if (HIWORD(wParam) == BN_CLICKED && grid_.OnCellClicked(LOWORD(wParam))) {
    SetModified();
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

void CColorPage::OnOK() {
  if (colour_) *colour_ = uint8_t(working_ & 0xFF);
}

// ---------------------------------------------------------------- CFontProp

namespace {
const char* SheetCaption(const FontSpec* record, const uint8_t* colour) {
  if (record && colour) return "Font And Color";
  return record ? "Font" : "Color";
}
}  // namespace

CFontProp::CFontProp(CWnd* parent, FontSpec* record, int filter, uint8_t* colour, CPoint* savedPos)
    : CPropertySheet2(SheetCaption(record, colour), savedPos, parent, nullptr) {
  // Both pages are loaded here, before their windows exist. A null record or colour leaves its
  // page out of the sheet.
  if (record) {
    fontPage.SetFont(record, filter);
    AddPage(&fontPage);
  }
  if (colour) {
    colorPage.SetColorByte(colour);
    AddPage(&colorPage);
  }
}

bool CFontProp::OnInitDialog() {
  const bool r = CPropertySheet2::OnInitDialog();
  ShowDlgItem(ID_APPLY_NOW, false);
  return r;
}

int RunFontSheet(CWnd* parent, FontSpec& spec, int sampleColour) {
  FontSpec edited = spec;
  CFontProp sheet(parent, &edited, 0, nullptr, nullptr);
  // There is no window yet, so this only stores the colour; the redraw inside returns at once.
  sheet.fontPage.SetSampleColor(sampleColour);
  if (sheet.DoModal() != IDOK) return 0;
  spec = edited;
  return 1;
}

int RunColorDialog(CWnd* parent, uint8_t& colour) {
  uint8_t edited = colour;
  CFontProp sheet(parent, nullptr, 0, &edited, nullptr);
  // Leaving the sheet any other way than by OK drops the local byte and leaves the caller's colour
  // untouched.
  if (sheet.DoModal() != IDOK) return 0;
  colour = edited;
  return 1;
}

}  // namespace kv
