#include "app/tool_bar_pages.h"

#include "app/component_palettes.h"
#include "app/find_component.h"
#include "app/main_frame.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "core/messages.h"
#include "platform/tool_bar.h"
#include "ui/tool_buttons.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr UINT kMessageNoComponent = 11212;
}  // namespace

// ---------------------------------------------------------------- Main Tool Bar

CMainToolBarPage::CMainToolBarPage() : CToolBarPage(nullptr, kMainToolBarPage) {
  kind_ = -1;
  edited_ = &GetToolBarState().mainButtons;
}

bool CMainToolBarPage::OnInitDialog() {
  const ToolBarState& s = GetToolBarState();
  if (CMainFrame* frame = GetMainFrame())
    for (int i = 0; i < 6; ++i)
      visible_[i] = visibleSnapshot_[i] = frame->toolBars[i] && frame->toolBars[i]->IsWindowVisible();
  for (int n = 0; n < kUserButtons; ++n) names_[n] = namesSnapshot_[n] = s.userNames[n];
  return CToolBarPage::OnInitDialog();
}

int CMainToolBarPage::SelectedUserButton() const {
  const int e = SelectedEntry();
  if (e < 0 || working_[size_t(e)].group != kGroupComponent || working_[size_t(e)].row < 0) return -1;
  return ToolButtonTable()[size_t(working_[size_t(e)].row)].bitmap;
}

void CMainToolBarPage::ShowSelectedButton() {
  CToolBarPage::ShowSelectedButton();
  const int n = SelectedUserButton();
  for (UINT id : {UINT(kTbName), UINT(kTbBrowse)})
    if (CWnd* c = GetDlgItem(id)) c->ShowWindow(n >= 0 ? SW_SHOW : SW_HIDE);
  nameShown_ = -1;  // the edit's text changing below is not the user's typing
  if (n >= 0) SetDlgItemText(kTbName, names_[n]);
  nameShown_ = n;
  const int group = SelectedGroup();
  CheckDlgButton(kTbShowBar, group >= 0 && group < 6 && visible_[group] ? 1 : 0);
}

void CMainToolBarPage::StoreName() {
  if (nameShown_ >= 0) names_[nameShown_] = GetDlgItemText(kTbName);
}

void CMainToolBarPage::ApplyDefaults() {
  SetDefaultToolButtons(-1, working_, true, names_);
  for (bool& v : visible_) v = true;
}

bool CMainToolBarPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kTbName) {
    if ((code == EN_CHANGE || code == EN_KILLFOCUS) && nameShown_ >= 0) {
      StoreName();
      if (code == EN_CHANGE) SetModified();
    }
    return true;
  }
  if (id == kTbBrowse && code == BN_CLICKED) {
    const int n = SelectedUserButton();
    if (n < 0) return true;
    if (ComponentDef* def = RunFindComponentDialog(this, false, names_[n].c_str())) {
      names_[n] = def->Name;
      SetDlgItemText(kTbName, names_[n]);
      SetModified();
    }
    return true;
  }
  if (id == kTbShowBar && code == BN_CLICKED) {
    const int group = SelectedGroup();
    if (group >= 0 && group < 6) visible_[group] = IsDlgButtonChecked(kTbShowBar) != 0;
    SetModified();
    return true;
  }
  return CToolBarPage::OnCommand(wParam, lParam);
}

void CMainToolBarPage::OnOK() {
  if (!initialised) return CPropertyPage2::OnOK();
  StoreName();
  // A user button that shows or has a name must name a loaded component.
  for (size_t i = 0; i < working_.size(); ++i) {
    const ToolButton& b = working_[i];
    if (b.group != kGroupComponent || b.row < 0) continue;
    const int n = ToolButtonTable()[size_t(b.row)].bitmap;
    if (!b.shown && names_[n].empty()) continue;
    if (FindComponentDef(names_[n].c_str())) continue;
    if (auto* sheet = dynamic_cast<CPropertySheet2*>(Sheet())) {
      for (int p = 0; p < sheet->GetPageCount(); ++p)
        if (sheet->GetPage(p) == this) sheet->SetActivePage(p);
      sheet->okVeto = 1;
    }
    ReportMessage("PsE", static_cast<void*>(this), int('E'), int(kMessageNoComponent));
    LastToolBarGroup() = kGroupComponent;
    auto* groups = static_cast<CControl*>(GetDlgItem(kTbGroups));
    for (size_t g = 0; groups && g < groups_.size(); ++g)
      if (groups_[g] == kGroupComponent) groups->SetCurSel(int(g));
    FillButtons();
    auto* list = static_cast<CControl*>(GetDlgItem(kTbButtons));
    for (int at = 0; list && at < list->GetCount(); ++at)
      if (size_t(list->GetItemData(at)) == i) list->SetCurSel(at);
    ShowSelectedButton();
    return;
  }
  ToolBarState& s = GetToolBarState();
  s.mainButtons = working_;
  for (int n = 0; n < kUserButtons; ++n) s.userNames[n] = names_[n];
  AssignUserButtonComponents();
  if (CMainFrame* frame = GetMainFrame()) {
    for (int i = 0; i < 6; ++i) frame->toolBarVisible[i] = visible_[i];
    frame->RefreshToolBitmaps();
    frame->ApplyToolButtonVisibility(true);
  }
  const int group = SelectedGroup();
  if (group >= 0) LastToolBarGroup() = group;
  CPropertyPage2::OnOK();
}

void CMainToolBarPage::OnCancel() {
  CPropertyPage2::OnCancel();
  if (!initialised || !appliedByApply) return;
  ToolBarState& s = GetToolBarState();
  s.mainButtons = snapshot_;
  for (int n = 0; n < kUserButtons; ++n) s.userNames[n] = namesSnapshot_[n];
  AssignUserButtonComponents();
  if (CMainFrame* frame = GetMainFrame()) {
    for (int i = 0; i < 6; ++i) frame->toolBarVisible[i] = visibleSnapshot_[i];
    frame->RefreshToolBitmaps();
    frame->ApplyToolButtonVisibility(true);
  }
}

// ---------------------------------------------------------------- Component Palettes

namespace {
constexpr UINT kPaletteNameFirst = 115, kPaletteShowFirst = 1008;
}  // namespace

CComponentPalettesPage::CComponentPalettesPage() : CPropertyPage2(kPalettesPage) {}

bool CComponentPalettesPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  CMainFrame* frame = GetMainFrame();
  for (int k = 0; k < kPalettes; ++k) {
    names_[k] = GetToolBarState().paletteNames[k];
    CPaletteBar* p = frame ? frame->palettes[k].get() : nullptr;
    shown_[k] = p && p->IsWindow() && p->IsWindowVisible();
    SetDlgItemText(kPaletteNameFirst + UINT(k), names_[k]);
    CheckDlgButton(kPaletteShowFirst + UINT(k), shown_[k] ? 1 : 0);
    if (CWnd* check = GetDlgItem(kPaletteShowFirst + UINT(k))) check->EnableWindow(p && !p->items.empty());
  }
  return true;
}

bool CComponentPalettesPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if ((id >= kPaletteNameFirst && id < kPaletteNameFirst + kPalettes && code == EN_CHANGE) ||
      (id >= kPaletteShowFirst && id < kPaletteShowFirst + kPalettes && code == BN_CLICKED)) {
    SetModified();
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

namespace {
void ShowPalettes(const std::string* names, const bool* shown) {
  CMainFrame* frame = GetMainFrame();
  for (int k = 0; k < kPalettes; ++k) {
    if (!names[k].empty()) GetToolBarState().paletteNames[k] = names[k];
    CPaletteBar* p = frame ? frame->palettes[k].get() : nullptr;
    if (!p || !p->IsWindow()) continue;
    p->UpdateTitle();
    p->visible = shown[k] && !p->items.empty();
    frame->ShowControlBar(p, p->visible);
  }
}
}  // namespace

void CComponentPalettesPage::OnOK() {
  if (initialised) {
    std::string names[kPalettes];
    bool shown[kPalettes];
    for (int k = 0; k < kPalettes; ++k) {
      names[k] = GetDlgItemText(kPaletteNameFirst + UINT(k));
      shown[k] = IsDlgButtonChecked(kPaletteShowFirst + UINT(k)) != 0;
    }
    ShowPalettes(names, shown);
  }
  CPropertyPage2::OnOK();
}

void CComponentPalettesPage::OnCancel() {
  if (initialised) ShowPalettes(names_, shown_);
  CPropertyPage2::OnCancel();
}

}  // namespace kv
