#include "ui/list_select_dialog.h"

#include "core/run_memory.h"

namespace kv {

using namespace kv::platform;

namespace {
// Every use of the list dialog opens where the last one was left.
CPoint& SharedPosition() {
  static RunMemory<CPoint> position{-1, -1};
  return *position;
}

bool ChoosesSeveral(const CControl& list) { return list.GetStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }
}  // namespace

CListSelectDlg::CListSelectDlg(UINT templateId, CWnd* parent) : CDialog2(templateId, &SharedPosition(), parent) {}

bool CListSelectDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  list = GetDlgItem(kListSelectList);
  if (!list) return true;
  // Half the list's width in dialog units: a name, then its note.
  if (options & kMiddleTabStop) list->SetTabStops({list->GetWindowRect().Width() * 2 / BaseUnits().cx});
  for (size_t i = 0; i < items.size(); ++i) ListBoxAddItem(list, items[i] ? items[i] : "", std::intptr_t(i));
  const bool several = ChoosesSeveral(*list);
  if (selectAll && several) {
    list->SetSel(-1, true);
  } else if (initialItem >= 0) {
    // The initial item is a given-order number; a sorted list may have moved it.
    for (int row = 0; row < list->GetCount(); ++row)
      if (list->GetItemData(row) == initialItem) several ? list->SetSel(row, true) : void(list->SetCurSel(row));
  }
  SetWindowText(caption);
  return true;
}

bool CListSelectDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kListSelectAll && HIWORD(wParam) == BN_CLICKED) {
    if (list) list->SetSel(-1, true);
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

void CListSelectDlg::OnOK() {
  selected.clear();
  if (list) {
    if (ChoosesSeveral(*list)) selected = list->GetSelItems();
    else if (list->GetCurSel() >= 0) selected.push_back(list->GetCurSel());
    if (options & kReturnGivenOrder)
      for (int& s : selected) s = int(list->GetItemData(s));
  }
  selectedCount = int(selected.size());
  CDialog2::OnOK();
}

}  // namespace kv
