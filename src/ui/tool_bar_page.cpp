/*
 * Lets the user tick which buttons a tool bar shows, editing a private copy of the bar's list
 * until OK. The page must be bound to a list first, by the constructor or by SetKind; OnInitDialog
 * then copies that list and fills the group and button lists. OnCommand edits the copy, reached
 * through the index each list entry carries as its item data. OnOK writes the copy back and
 * rebuilds a live bar, and OnCancel restores the starting state if an apply had already changed
 * it.
 */
#include "ui/tool_bar_page.h"

#include "core/run_memory.h"
#include "platform/dc.h"
#include "platform/resource_registry.h"
#include "platform/tool_bar.h"
#include "ui/draw_context.h"
#include "ui/frame_view.h"
#include "ui/window_tool_bar.h"

namespace kv {

using namespace kv::platform;

// Holds a group number, not a list position, since positions depend on which groups a bar has.
int& LastToolBarGroup() {
  static RunMemory<int> group;
  return *group;
}

namespace {
// A button's name in the list: the short text of its command's prompt.
std::string ButtonText(const ToolButton& b) {
  // The string reads "prompt\nshort text": "Opens a file\nOpen" would give "Open". Without a
  // newline the whole string is the name, and an empty result falls back to the row's tag.
  std::string text = LoadString(b.command);
  const size_t nl = text.find('\n');
  if (nl != std::string::npos) text = text.substr(nl + 1);
  if (text.empty() && b.row >= 0) text = ToolButtonTable()[size_t(b.row)].tag;
  return text;
}
}  // namespace

// The page keeps pointers into the bar's own list, so the bar must outlive it. With no view or no
// bar edited_ stays null, and OnInitDialog fills nothing.
CToolBarPage::CToolBarPage(CDraw* view, UINT templateId) : CPropertyPage2(templateId) {
  bar_ = view ? view->ToolBar() : nullptr;
  if (bar_) {
    edited_ = &bar_->buttons;
    editedHorizontal_ = &bar_->horizontal;
    kind_ = view->windowKind;
  }
}

// Must run before OnInitDialog, which takes the copies. With bar_ null, OnOK changes only the
// stored defaults and rebuilds no window.
void CToolBarPage::SetKind(int kind) {
  kind_ = kind;
  bar_ = nullptr;
  if (KindToolBar* k = GetPaletteButtonTable(kind)) {
    edited_ = &k->buttons;
    editedHorizontal_ = &k->horizontal;
  }
}

bool CToolBarPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  if (!edited_) return true;
  working_ = snapshot_ = *edited_;
  if (editedHorizontal_) {
    horizontalSnapshot_ = *editedHorizontal_;
    CheckRadioButton(kTbTop, kTbLeft, *editedHorizontal_ ? kTbTop : kTbLeft);
  }
  CControl* groups = static_cast<CControl*>(GetDlgItem(kTbGroups));
  groups_.clear();
  int select = 0;
  // Only groups with at least one button are listed, so groups_ maps a list position back to its
  // group. The model library's default bar, for one, has Edit alone at position 0.
  for (int g = 0; g < kToolGroups; ++g) {
    bool present = false;
    for (const ToolButton& b : working_) present |= b.group == g;
    if (!present) continue;
    if (g == LastToolBarGroup()) select = int(groups_.size());
    groups_.push_back(g);
    if (groups) groups->AddString(ToolGroupName(g));
  }
  if (groups) groups->SetCurSel(select);
  FillButtons();
  return true;
}

int CToolBarPage::SelectedGroup() const {
  const auto* groups = static_cast<const CControl*>(const_cast<CToolBarPage*>(this)->GetDlgItem(kTbGroups));
  const int i = groups ? groups->GetCurSel() : -1;
  return i >= 0 && i < int(groups_.size()) ? groups_[size_t(i)] : -1;
}

void CToolBarPage::FillButtons() {
  auto* list = static_cast<CControl*>(GetDlgItem(kTbButtons));
  if (!list) return;
  list->ResetContent();
  const int group = SelectedGroup();
  for (size_t i = 0; i < working_.size(); ++i) {
    if (working_[i].group != group || working_[i].command == 0) continue;
    const int at = list->AddString(ButtonText(working_[i]));
    // List positions differ from indices in working_ because other groups are skipped, so each
    // entry carries its own index.
    list->SetItemData(at, std::intptr_t(i));
    list->SetItemCheck(at, working_[i].shown ? 1 : 0);
  }
  if (list->GetCount() > 0) list->SetCurSel(0);
  ShowSelectedButton();
}

int CToolBarPage::SelectedEntry() const {
  const auto* list = static_cast<const CControl*>(const_cast<CToolBarPage*>(this)->GetDlgItem(kTbButtons));
  const int i = list ? list->GetCurSel() : -1;
  return i >= 0 ? int(list->GetItemData(i)) : -1;
}

void CToolBarPage::ShowSelectedButton() {
  const int e = SelectedEntry();
  CheckDlgButton(kTbShowButton, e >= 0 && working_[size_t(e)].shown ? 1 : 0);
  if (promptBar && e >= 0) {
    std::string prompt = LoadString(working_[size_t(e)].command);
    if (const size_t nl = prompt.find('\n'); nl != std::string::npos) prompt.resize(nl);
    promptBar->SetWindowText(prompt);
  }
}

void CToolBarPage::ApplyDefaults() { SetDefaultToolButtons(kind_, working_, true, nullptr); }

bool CToolBarPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  auto* list = static_cast<CControl*>(GetDlgItem(kTbButtons));
  switch (id) {
    case kTbGroups:
      if (code == LBN_SELCHANGE) {
        LastToolBarGroup() = SelectedGroup();
        FillButtons();
      }
      return true;
    case kTbButtons:
      if (code == CLBN_CHKCHANGE && list) {
        // The notification does not say which entry changed, so every listed one is copied.
        // Buttons of other groups are not in the list and keep their state.
        for (int i = 0; i < list->GetCount(); ++i) working_[size_t(list->GetItemData(i))].shown = list->GetItemCheck(i);
        SetModified();
      }
      if (code == LBN_SELCHANGE || code == CLBN_CHKCHANGE) ShowSelectedButton();
      return true;
    case kTbShowButton:
      if (code == BN_CLICKED && list) {
        const int e = SelectedEntry();
        if (e >= 0) {
          working_[size_t(e)].shown = IsDlgButtonChecked(kTbShowButton) ? 1 : 0;
          list->SetItemCheck(list->GetCurSel(), working_[size_t(e)].shown);
          SetModified();
        }
      }
      return true;
    case kTbAllOn: case kTbAllOff: case kTbDefault:
      if (code == BN_CLICKED) {
        if (id == kTbDefault) ApplyDefaults();
        else
          for (ToolButton& b : working_) b.shown = id == kTbAllOn ? 1 : 0;
        // These three commands act on all groups, not just the listed one. FillButtons moves the
        // selection to the first entry, so the former position is put back afterwards.
        const int keep = list ? list->GetCurSel() : 0;
        FillButtons();
        if (list && keep >= 0 && keep < list->GetCount()) list->SetCurSel(keep);
        ShowSelectedButton();
        SetModified();
      }
      return true;
    case kTbTop: case kTbLeft:
      if (code == BN_CLICKED) SetModified();
      return true;
    default:
      return CPropertyPage2::OnCommand(wParam, lParam);
  }
}

void CToolBarPage::OnMeasureItem(int id, MEASUREITEMSTRUCT* item) {
  if (id == kTbButtons && item) {
    // The 22 pixel high face is centred with 2 pixels above and below, which leaves room for the 1
    // pixel selection frame.
    item->itemHeight = 26;
    return;
  }
  CPropertyPage2::OnMeasureItem(id, item);
}

PixelImage CToolBarPage::ButtonImage(const ToolButton& b) const { return ToolButtonImage(b.row); }

// An entry: its button's face with the picture, in the middle of the
// entry; a black frame round the chosen entry.
void CToolBarPage::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
  if (id != kTbButtons || !item) return CPropertyPage2::OnDrawItem(id, item);
  // Win32 sends itemID -1 for an empty list that has the focus; the index is checked before it is
  // used on working_.
  if (!item->hDC || item->itemID < 0 || item->itemData < 0 || size_t(item->itemData) >= working_.size()) return;
  CDC& dc = *item->hDC;
  const CRect r = item->rcItem;
  const DrawContext colours;
  const COLORREF window = colours.ColorOf(kFirstSystemColor);
  dc.FillSolidRect(r, window);
  const COLORREF frame = (item->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : window;
  const CRect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  for (const CRect& edge : {CRect{inner.left, inner.top, inner.right, inner.top + 1},
                            CRect{inner.left, inner.bottom - 1, inner.right, inner.bottom},
                            CRect{inner.left, inner.top, inner.left + 1, inner.bottom},
                            CRect{inner.right - 1, inner.top, inner.right, inner.bottom}})
    dc.FillSolidRect(edge, frame);
  const CPoint at{(r.left + r.right - 23) / 2, (r.top + r.bottom - 22) / 2};
  DrawToolButtonImage(dc, CRect{at.x, at.y, at.x + 23, at.y + 22});
  dc.DrawImage(at.x + 3, at.y + 3, ShownToolImage(ButtonImage(working_[size_t(item->itemData)])));
  if (item->itemState & ODS_FOCUS)  // the focus: a dotted frame inside the black one
    for (int x = inner.left + 1; x < inner.right - 1; x += 2) {
      dc.SetPixel(x, inner.top + 1, RGB(0, 0, 0));
      dc.SetPixel(x, inner.bottom - 2, RGB(0, 0, 0));
    }
}

void CToolBarPage::OnOK() {
  // A page that was not initialised has an empty working_, and writing that back would clear the
  // bar.
  if (edited_ && initialised) {
    *edited_ = working_;
    if (editedHorizontal_) *editedHorizontal_ = IsDlgButtonChecked(kTbTop) != 0;
    if (bar_) bar_->RebuildButtons(bar_->owner);
  }
  const int group = SelectedGroup();
  if (group >= 0) LastToolBarGroup() = group;
  CPropertyPage2::OnOK();
}

void CToolBarPage::OnCancel() {
  CPropertyPage2::OnCancel();
  // Without an earlier apply the list was not written by this page, so there is nothing to
  // restore.
  if (!edited_ || !initialised || !appliedByApply) return;
  *edited_ = snapshot_;
  if (editedHorizontal_) *editedHorizontal_ = horizontalSnapshot_;
  if (bar_) bar_->RebuildButtons(bar_->owner);
}

}  // namespace kv
