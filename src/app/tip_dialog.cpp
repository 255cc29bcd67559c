/*
 * Shows one tip at a time in a modal dialog and keeps the tip index and the start-up choice in one
 * static TipState. TipSection moves that state to or from the settings file, while the dialog's
 * buttons step the index and load the text again. Both the Close button and OnCancel go through
 * Close, which advances the index and stores the check box.
 */
#include "app/tip_dialog.h"

#include <cstdlib>
#include <cstring>

#include "core/key_file.h"
#include "core/tips_file.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

using namespace kv::platform;

namespace kv {

TipState& GetTipState() {
  static TipState state;
  return state;
}

// Keys are written as "Show" and "Index" but compared in capitals, so reading relies on
// SplitKeyValue giving the key in capitals. A key that is absent leaves its value as it was.
int TipSection(CKeyFile& file) {
  TipState& s = GetTipState();
  if (file.mode == 1) {
    file.WriteBool("Show", s.showAtStartup);
    file.WriteInt("Index", s.index);
    return file.error;
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (std::strcmp(key, "SHOW") == 0) s.showAtStartup = IsTrue(value);
    else if (std::strcmp(key, "INDEX") == 0) s.index = std::atoi(value);
  }
  return 0;
}

std::string CurrentTipText() {
  const std::string path = JoinPath(ProgramFolder(), kTipsFileName);
  return LoadTipText(path.c_str(), GetTipState().index);
}

CTipDlg::CTipDlg(CWnd* parent) : CDialog2(kTipDialog, nullptr, parent) {}

bool CTipDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  CheckDlgButton(kTipShowAtStartup, GetTipState().showAtStartup ? 1 : 0);
  ShowTip();
  return true;
}

void CTipDlg::ShowTip() {
  const std::string text = CurrentTipText();
  const size_t nl = text.find('\n');
  // For a tip of one line nl is npos, so the whole text becomes the title and the body stays
  // empty.
  SetDlgItemText(kTipTitle, text.substr(0, nl));
  std::string rest = nl == std::string::npos ? std::string() : text.substr(nl + 1);
  // The text's line breaks as the edit shows them.
  std::string shown;
  // Turns "a\nb" into "a\r\nb". Carriage returns already there are dropped, so "\r\n" does not
  // become "\r\r\n".
  for (char c : rest) {
    if (c == '\n') shown += '\r';
    if (c != '\r') shown += c;
  }
  SetDlgItemText(kTipText, shown);
}

void CTipDlg::Close() {
  TipState& s = GetTipState();
  ++s.index;  // the next opening shows the next tip
  s.showAtStartup = IsDlgButtonChecked(kTipShowAtStartup) ? 1 : 0;
  EndDialogSavePos(IDCANCEL);
}

void CTipDlg::OnCancel() { Close(); }

bool CTipDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kTipNext:
      ++GetTipState().index;
      ShowTip();
      return true;
    case kTipPrevious:
      --GetTipState().index;
      ShowTip();
      return true;
    case kTipClose: Close(); return true;
    default: return CDialog2::OnCommand(wParam, lParam);
  }
}

void OnTipOfTheDay(CWnd* parent) {
  CTipDlg dialog(parent);
  dialog.DoModal();
}

}  // namespace kv
