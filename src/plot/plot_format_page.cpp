/*
 * Drives the controls shared by the plot format pages: it fills the curve list, turns control
 * notifications into calls on the derived page with an axis number, and spreads format changes
 * over the records concerned. The derived page owns those records and reaches them by index.
 * Handlers run only with a valid chosen record and while the list isn't being filled.
 */
#include "plot/plot_format_page.h"

#include "ui/num_format.h"

#include <algorithm>

namespace kv {

using namespace kv::platform;

bool CPlotFormatPage::OnSetActive() {
  // The chosen index is shared between pages, so another page may have changed it since this one
  // was last shown.
  if (initialised) FillList();
  return CPropertyPage2::OnSetActive();
}

void CPlotFormatPage::FillList() {
  busy_ = true;
  CControl* list = GetDlgItem(kList);
  list->ResetContent();
  for (int k = 0; k < Count(); ++k) list->AddString(NameOf(k));
  // With no records Count() - 1 is -1; the max keeps the upper bound from falling below the lower,
  // which std::clamp requires.
  list->SetCurSel(std::clamp(chosen_, 0, std::max(Count() - 1, 0)));
  busy_ = false;
  ShowCurve();
}

void CPlotFormatPage::ForGroup(int axis, const std::function<void(int)>& apply) {
  const int at = Chosen();
  if (at < 0) return;
  const int group = GroupOf(at);
  for (int k = 0; k < Count(); ++k)
    if (k == at || ((axis == 0 || SameY()) && GroupOf(k) == group)) apply(k);
}

bool CPlotFormatPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Keeps commands raised during filling away from the handlers, and spares them an index of -1.
  if (busy_ || Chosen() < 0) return CPropertyPage2::OnCommand(wParam, lParam);
  if (id == kList && code == LBN_SELCHANGE) {
    chosen_ = GetDlgItem(kList)->GetCurSel();
    ShowCurve();
    return true;
  }
  // The Y control's id is the X control's plus one: 20214 is the upper X end, 20215 the upper Y
  // end.
  for (int axis = 0; axis < 2; ++axis) {
    const UINT a = UINT(axis);
    if (code == EN_KILLFOCUS && (id == kRangeLow + a || id == kRangeHigh + a)) {
      OnRange(axis, id == kRangeHigh + a);
      return true;
    }
    if (code == EN_KILLFOCUS && (id == kGrid + a || id == kBold + a)) {
      OnGrid(axis, id == kBold + a);
      return true;
    }
    if (code == BN_CLICKED && id == kLog + a) {
      OnLog(axis);
      return true;
    }
    if (code == BN_CLICKED && id == kAuto + a) {
      OnAutoScale(axis);
      return true;
    }
    if (code == BN_CLICKED && (id == kScaleFormat + a || id == kValueFormat + a)) {
      OnFormat(axis, id == kValueFormat + a);
      return true;
    }
  }
  if (code == BN_CLICKED && (id == kSameY || id == kStaticGrids || id == kSaveRanges)) {
    OnSwitch(id, IsDlgButtonChecked(id) != 0);
    SetModified(true);
    return true;
  }
  if (code == BN_CLICKED && id == kCommonFormats) {
    UseCommonFormats();
    return true;
  }
  if (OnOwnCommand(id, code)) return true;
  return CPropertyPage2::OnCommand(wParam, lParam);
}

void CPlotFormatPage::OnFormat(int axis, bool value) {
  // The dialog edits a copy, so cancelling leaves the records untouched.
  NumFormat format = FormatsOf(Chosen(), value)[axis];
  CFormatDlg dialog(this, &format);
  if (dialog.DoModal() != IDOK) return;
  ForGroup(axis, [&](int k) { FormatsOf(k, value)[axis] = format; });
  SetModified(true);
  ShowCurve();
}

// Every curve takes the chosen curve's scale and value formats.
void CPlotFormatPage::UseCommonFormats() {
  const int at = Chosen();
  // Copied out first because the loop also writes to the chosen record. Plot groups and Same Y
  // Scales play no part here.
  NumFormat scale[2], value[2];
  std::copy_n(FormatsOf(at, false), 2, scale);
  std::copy_n(FormatsOf(at, true), 2, value);
  for (int k = 0; k < Count(); ++k) {
    std::copy_n(scale, 2, FormatsOf(k, false));
    std::copy_n(value, 2, FormatsOf(k, true));
  }
  SetModified(true);
}

}  // namespace kv
