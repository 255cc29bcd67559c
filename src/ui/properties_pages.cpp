/*
 * Edits a window's colours, fonts and title block through pointers to the window's own data. The
 * caller fills in the pointers and callbacks, then runs the sheet, as ShowTextWindowProperties
 * does. On opening, a page loads the targets for editing and keeps a snapshot of them; OnOK writes
 * the edits to the targets and OnCancel writes the snapshot. The sheet calls hooks around these
 * writes, so that an undo state can be saved first. The pointers have to stay valid until DoModal
 * returns.
 */
#include "ui/properties_pages.h"

#include "core/run_memory.h"
#include "ui/display_attributes.h"

#include <cstring>
#include <memory>

#include "ui/circuit_text_view.h"
#include "ui/status_bar2.h"
#include "ui/tool_bar_page.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

// The entry chosen last, kept between openings.
int& RememberedEntry() {
  static RunMemory<int> index;
  return *index;
}
int& RememberedPage() {
  static RunMemory<int> page;
  return *page;
}
CPoint& SavedPlace() {
  static RunMemory<CPoint> place{-1, -1};
  return *place;
}

// The first target that is set wins, in the same order in which Write stores the colour; change
// both together. No target at all gives 0.
int ColourOf(const ColorFontEntry& e) {
  if (e.colourInt) return *e.colourInt;
  if (e.colourByte) return *e.colourByte;
  return e.font ? e.font->colour : 0;
}

}  // namespace

// ------------------------------------------------------------ Color/Font

CColorFontPage::CColorFontPage(UINT templateId) : CFontPage(templateId, 0, true) {}

bool CColorFontPage::OnInitDialog() {
  for (ColorFontEntry& e : entries) {
    if (e.font) e.edited = e.opened = *e.font;
    e.colour = e.openedColour = ColourOf(e);
  }
  CFontPage::OnInitDialog();
  CControl* list = GetDlgItem(kColorFontList);
  for (const ColorFontEntry& e : entries) list->AddString(e.name);
  grid_.Attach(this, kColorFontCells, &workingColour_, false);
  // The remembered index may come from a longer list: 2, the last of three entries, becomes 1 in a
  // list of two.
  Select(std::clamp(RememberedEntry(), 0, std::max(int(entries.size()) - 1, 0)));
  return true;
}

// A list without a selection gives a negative index, which changes nothing. On the first call
// selected_ is still -1, so there are no edits to put away.
void CColorFontPage::Select(int index) {
  if (index < 0 || size_t(index) >= entries.size()) return;
  // The font as edited so far stays with the entry it belongs to.
  if (selected_ >= 0) CFontPage::OnOK();
  selected_ = index;
  GetDlgItem(kColorFontList)->SetCurSel(index);
  ColorFontEntry& e = entries[size_t(index)];
  workingColour_ = e.colour;
  grid_.SetEnabled(true);
  Invalidate();
  if (e.hasFont) {
    SetFont(&e.edited, e.fixedPitch ? kFontFilterFixedPitch : 0);
    SetSampleColor(e.colour);
  } else {
    SetFont(nullptr, 0);
  }
}

bool CColorFontPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kColorFontList && code == LBN_SELCHANGE) {
    CControl* list = GetDlgItem(kColorFontList);
    Select(list->GetCurSel());
    // The prompt line follows the entry chosen under the mouse at once,
    // not only when the mouse comes over the list again.
    if (WindowBackend* b = GetBackend(); b && list->GetWindowRect().PtInRect(ScreenToClient(b->GetCursorPos())))
      ShowControlHelp(list);
    return true;
  }
  if (code == BN_CLICKED && grid_.OnCellClicked(id)) {
    if (selected_ >= 0) {
      ColorFontEntry& e = entries[size_t(selected_)];
      // The grid works on workingColour_, so without this copy the choice would be lost at the
      // next Select.
      e.colour = workingColour_;
      if (e.hasFont) SetSampleColor(e.colour);
    }
    SetModified();
    return true;
  }
  return CFontPage::OnCommand(wParam, lParam);
}

// The callback runs once, after the last target is written, on Cancel as well as on OK.
void CColorFontPage::Write(bool opened) {
  for (ColorFontEntry& e : entries) {
    const int colour = opened ? e.openedColour : e.colour;
    if (e.font) {
      if (opened) {
        *e.font = e.opened;
      } else if (e.hasFont) {
        CopyFontSpec(*e.font, e.edited);
      }
    }
    // Stored after the font copy, so that the entry's own colour is what remains in a font's
    // colour byte.
    if (e.colourInt) *e.colourInt = colour;
    else if (e.colourByte) *e.colourByte = uint8_t(colour);
    else if (e.font) e.font->colour = uint8_t(colour);
  }
  if (applied) applied();
}

void CColorFontPage::OnOK() {
  // This has to precede Write, which reads the edited font; the other way round the last changes
  // would stay behind.
  CFontPage::OnOK();  // the font controls into the entry shown
  RememberedEntry() = std::max(selected_, 0);
  Write(false);
}

// The snapshot dates from OnInitDialog and OnOK does not renew it, so this also takes back values
// applied earlier.
void CColorFontPage::OnCancel() { Write(true); }

int CColorFontPage::HelpIdFromControl(CWnd* window) {
  if (window && window->GetDlgCtrlID() == kColorFontList)
    return selected_ >= 0 ? int(entries[size_t(selected_)].promptId) : 0;
  return CFontPage::HelpIdFromControl(window);
}

// ------------------------------------------------------------ Title Block

CTitleBlockPage::CTitleBlockPage() : CPropertyPage2(kTitleBlockTemplate) {}

bool CTitleBlockPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // Without a record the page stays blank, and OnOK and OnCancel return at once. A switch pointer
  // may be null on its own and then reads as 0.
  if (!fields) return true;
  for (int i = 0; i < 5; ++i) {
    openedFields_[i] = fields[i];
    SetDlgItemText(kTitleFirstField + UINT(i), fields[i]);
  }
  opened_[0] = oneTitle ? *oneTitle : 0;
  opened_[1] = border ? *border : 0;
  opened_[2] = shown ? *shown : 0;
  CheckDlgButton(kTitleOneTitle, opened_[0]);
  CheckDlgButton(kTitleBorder, opened_[1]);
  CheckDlgButton(kTitleBlockShown, opened_[2]);
  return true;
}

void CTitleBlockPage::OnOK() {
  if (!fields) return;
  for (int i = 0; i < 5; ++i) {
    // A field holds 255 characters and the closing zero, so a text of 300 characters loses its
    // last 45.
    const std::string text = GetDlgItemText(kTitleFirstField + UINT(i)).substr(0, 255);
    std::memcpy(fields[i], text.c_str(), text.size() + 1);
  }
  if (oneTitle) *oneTitle = IsDlgButtonChecked(kTitleOneTitle) ? 1 : 0;
  if (border) *border = IsDlgButtonChecked(kTitleBorder) ? 1 : 0;
  if (shown) *shown = IsDlgButtonChecked(kTitleBlockShown) ? 1 : 0;
}

void CTitleBlockPage::OnCancel() {
  if (!fields) return;
  for (int i = 0; i < 5; ++i) std::memcpy(fields[i], openedFields_[i].c_str(), openedFields_[i].size() + 1);
  if (oneTitle) *oneTitle = opened_[0];
  if (border) *border = opened_[1];
  if (shown) *shown = opened_[2];
}

// ------------------------------------------------------------ the sheet

CWindowPropertiesSheet::CWindowPropertiesSheet(CWnd* parent)
    : CPropertySheet2("Properties", &SavedPlace(), parent, &RememberedPage()) {}

bool CWindowPropertiesSheet::OnInitDialog() {
  // The modeless Analysis Limits dialog gives way to the sheet.
  if (CWnd* limits = GetUiState().limitsDialog) limits->SendMessage(WM_CLOSE);
  return CPropertySheet2::OnInitDialog();
}

// written_ is shared with OnSheetApply: Apply followed by OK calls beforeWrite once, ahead of the
// first write, so an undo state saved there has the old values. afterOK needs a result of 0 from
// the base class.
int CWindowPropertiesSheet::OnSheetOK() {
  if (!written_ && beforeWrite) beforeWrite();
  written_ = true;
  const int r = CPropertySheet2::OnSheetOK();
  if (r == 0 && afterOK) afterOK();
  return r;
}

int CWindowPropertiesSheet::OnSheetApply() {
  if (!written_ && beforeWrite) beforeWrite();
  written_ = true;
  return CPropertySheet2::OnSheetApply();
}

void ShowTextWindowProperties(CCTDraw& view) {
  CWindowPropertiesSheet sheet(&view);
  ColorFontEntry text;
  text.name = "Text";
  text.promptId = 19157;
  text.hasFont = text.fixedPitch = true;
  // No colour pointer is set, so the text colour is the colour byte of this font.
  text.font = &view.textFont;
  sheet.colorFont.entries.push_back(text);
  ColorFontEntry back;
  back.name = "Text Background";
  back.promptId = 19156;
  back.colourInt = &view.backColor;
  sheet.colorFont.entries.push_back(back);
  sheet.colorFont.applied = [&view] {
    view.SetTextFont(nullptr, true);
    view.Invalidate();
  };
  sheet.beforeWrite = [&view] { view.SaveViewForUndo("Properties"); };
  sheet.afterOK = [&view] { view.MarkModified(); };
  sheet.AddPage(&sheet.colorFont);
  // The window's own tool bar.
  std::unique_ptr<CToolBarPage> toolBarPage;
  // AddPage gets a raw pointer; the owner is declared outside this block to keep the page until
  // DoModal returns.
  if (view.ToolBar()) {
    toolBarPage = std::make_unique<CToolBarPage>(&view);
    sheet.AddPage(toolBarPage.get());
  }
  sheet.DoModal();
}

std::vector<ColorFontEntry> TextDefaultEntries() {
  FontSpec* table = DisplayAttributeTable();
  std::vector<ColorFontEntry> entries(3);
  entries[0].name = "Text";
  entries[0].promptId = 19157;
  entries[0].font = &table[kAttrTextText];
  entries[1].name = "Comment";
  entries[1].font = &table[kAttrTextComment];
  for (int i = 0; i < 2; ++i) entries[size_t(i)].hasFont = entries[size_t(i)].fixedPitch = true;
  entries[2].name = "Text Background";
  // Only the colour byte of this record is bound; with the font pointer left null, Write does not
  // touch the rest.
  entries[2].colourByte = &table[kAttrTextBackground].colour;
  return entries;
}

}  // namespace kv
