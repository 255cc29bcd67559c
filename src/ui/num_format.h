// The radio buttons with the digit spinner that edit a numeric display
// format (NumFormat) in a dialog.
#pragma once

#include "core/num_format.h"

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

}  // namespace kv
