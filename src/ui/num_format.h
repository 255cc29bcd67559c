// The radio buttons with the digit spinner that edit a numeric display
// format (NumFormat) in a dialog.
#pragma once

#include "core/num_format.h"
#include "ui/dialog_bases.h"

namespace kv {

namespace platform {
class CDialog;
class CControl;
}  // namespace platform

// Control ids of a format's controls, added to the base id.
constexpr int kFormatScientific = 5801;
constexpr int kFormatEngineering = 5802;
constexpr int kFormatDefault = 5803;
constexpr int kFormatDigitsEdit = 5804;
constexpr int kFormatSpin = 5805;

class CSpinEdit {
 public:
  // Binds the spin button (base + 5805) and its buddy edit (base + 5804),
  // range 0-16, and shows the format.
  void Attach(platform::CDialog* page, NumFormat* format, int baseId);
  // Checks the radio of the text's letter and shows its digit count.
  void ShowFormat();
  // The edit's count held to 0-16 (the edit corrected when it was outside),
  // written with the checked radio's letter and parsed into `out`.
  void FormatFromControls(NumFormat& out);
  // FormatFromControls into the edited format; true when its text changed.
  bool SyncText();

  platform::CControl* spin = nullptr;
  platform::CControl* edit = nullptr;
  NumFormat* format = nullptr;
  platform::CDialog* page = nullptr;
  int base = 0;
};

// The Format dialog: the controls of one format with a sample number.
constexpr platform::UINT kFormatDialog = 154;
constexpr platform::UINT kFormatSample = 1217;

class CFormatDlg : public CDialog2 {
 public:
  CFormatDlg(platform::CWnd* parent, NumFormat* edited);
  CSpinEdit spinEdit;
  NumFormat* format = nullptr;
  bool changed = false;  // after OK: the format's text changed

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;

 private:
  void ShowSample();
};

}  // namespace kv
