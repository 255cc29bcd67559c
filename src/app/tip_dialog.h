// Help > Tip of the Day: one tip of the tips file at a time, the next and
// the previous one, and whether a tip is shown when the program starts.
#pragma once

#include <string>

#include "ui/dialog_bases.h"

namespace kv {

class CKeyFile;

constexpr platform::UINT kCmdTipOfTheDay = 17803;

// Dialog 6500 and its controls.
enum : platform::UINT {
  kTipDialog = 6500,
  kTipClose = 8,
  kTipNext = 6501,
  kTipShowAtStartup = 6502,
  kTipPrevious = 6503,
  kTipTitle = 6504,
  kTipText = 6505,
};

// Kept in the settings section "Tip".
struct TipState {
  int showAtStartup = 0;
  int index = 0;  // the tip shown next; may be negative until a tip is read
};
TipState& GetTipState();
// The settings section "Tip": "Show" and "Index".
int TipSection(CKeyFile& file);

// The text of the current tip of the program folder's tips file.
std::string CurrentTipText();

class CTipDlg : public CDialog2 {
 public:
  explicit CTipDlg(platform::CWnd* parent);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnCancel() override;  // Esc and the close box close as Close does
  void ShowTip();
  void Close();
};

void OnTipOfTheDay(platform::CWnd* parent);

}  // namespace kv
