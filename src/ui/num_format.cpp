/*
 * Translates between a NumFormat's short text, a digit count with an optional letter, and a group
 * of radio buttons with a digit spinner. CSpinEdit does the translation both ways and can serve
 * any dialog through its base id; Attach has to come first, as it binds the controls. CFormatDlg
 * adds a live sample and writes to the edited format only on OK.
 */
#include "ui/num_format.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/numbers.h"
#include "platform/dialog.h"

namespace kv {

using namespace kv::platform;

void CSpinEdit::Attach(CDialog* dialog, NumFormat* edited, int baseId) {
  page = dialog;
  format = edited;
  base = baseId;
  spin = dialog ? dialog->GetDlgItem(UINT(base + kFormatSpin)) : nullptr;
  edit = dialog ? dialog->GetDlgItem(UINT(base + kFormatDigitsEdit)) : nullptr;
  // Either control may be missing; ShowFormat and FormatFromControls then work through the
  // dialog's item ids.
  if (spin) {
    spin->SetBuddy(edit);
    spin->SetRange(0, 16);
  }
  ShowFormat();
}

void CSpinEdit::ShowFormat() {
  if (!page || !format) return;
  const char* t = format->text;
  // "16e" selects scientific, "3G" default, and a text without either letter, such as "3",
  // engineering. atoi then reads the leading digits.
  int radio = std::strpbrk(t, "Ee") ? kFormatScientific : std::strpbrk(t, "Gg") ? kFormatDefault : kFormatEngineering;
  page->CheckRadioButton(UINT(base + kFormatScientific), UINT(base + kFormatDefault), UINT(base + radio));
  int digits = std::atoi(t);
  if (spin && edit) spin->SetPos(digits);
  else page->SetDlgItemInt(UINT(base + kFormatDigitsEdit), digits);
}

void CSpinEdit::FormatFromControls(NumFormat& out) {
  if (!page) return;
  UINT editId = UINT(base + kFormatDigitsEdit);
  int digits = page->GetDlgItemInt(editId);
  if (digits < 0 || digits > 16) {
    digits = digits < 0 ? 0 : 16;
    page->SetDlgItemInt(editId, digits);
  }
  if (spin) spin->SetPos(digits);
  char text[16];
  if (page->IsDlgButtonChecked(UINT(base + kFormatScientific))) std::snprintf(text, sizeof text, "%dE", digits);
  else if (page->IsDlgButtonChecked(UINT(base + kFormatEngineering))) std::snprintf(text, sizeof text, "%d", digits);
  else std::snprintf(text, sizeof text, "%dG", digits);
  NumFormat::Parse(out, text);
}

// The old text is copied first because FormatFromControls overwrites it in place.
bool CSpinEdit::SyncText() {
  if (!format) return false;
  std::string before = format->text;
  FormatFromControls(*format);
  return before != format->text;
}

CFormatDlg::CFormatDlg(CWnd* parent, NumFormat* edited) : CDialog2(kFormatDialog, nullptr, parent), format(edited) {}

bool CFormatDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  spinEdit.Attach(this, format, 0);
  ShowSample();
  return true;
}

bool CFormatDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // The range test relies on the three radio ids being consecutive.
  bool radio = id >= UINT(kFormatScientific) && id <= UINT(kFormatDefault) && HIWORD(wParam) == BN_CLICKED;
  if (radio || (id == UINT(kFormatDigitsEdit) && HIWORD(wParam) == EN_CHANGE)) {
    ShowSample();
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

// The sample shows the digits as typed, held to the 0-16 the edit is
// corrected to when it leaves those bounds.
void CFormatDlg::ShowSample() {
  // The sample uses a format of its own, so Cancel leaves the edited one as it was.
  NumFormat shown;
  spinEdit.FormatFromControls(shown);
  char text[kNumberTextSize];
  SetDlgItemText(kFormatSample, FormatNumber(text, 123456.123456789, shown, 0));
}

void CFormatDlg::OnOK() {
  changed = spinEdit.SyncText();
  CDialog2::OnOK();
}

}  // namespace kv
