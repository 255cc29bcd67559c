// The numeric display format that every displayed number carries (a digit
// count 0-16 and a letter: E scientific, G general shown as "Default", none
// engineering; stored as its text, e.g. "8E"), and the radio buttons with the
// digit spinner that edit one in a dialog.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

namespace platform {
class CDialog;
class CControl;
}  // namespace platform

struct NumFormat {
  char text[10] = "3";
  int16_t digits = 3;
  char letter = 0;  // 'E', 'G' or 0 (engineering)

  // Copies at most 9 characters and repairs them (digits held to 16, "3"
  // when none); true when the text had to be changed.
  static bool Parse(NumFormat& format, const char* text);
  // "%d Digit " followed by "Scientific", "Default" or "Engineering".
  static std::string Describe(const NumFormat& format);
};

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
