// Global Settings: the simulator options of the whole program (the
// ".OPTIONS" values: tolerances, iteration limits, default device sizes, the
// digital simulator's defaults, the integration method). Each row of the
// option table keeps the text the user typed, with its scale suffix, beside
// the number the simulator reads; out-of-range values are clamped and their
// text shows the clamped value. Edited in dialog 18408, stored in the
// settings section "Global Settings".
#pragma once

#include "ui/dialog_bases.h"

namespace kv {

class CKeyFile;

constexpr platform::UINT kCmdGlobalSettings = 18408;
constexpr int kOptionTextSize = 15;  // 14 characters and the terminator

// Controls of dialog 18408 beside the rows' own (their control ids).
enum : platform::UINT {
  kGlobalMethodGear = 5636,
  kGlobalMethodTrapezoidal = 5637,
  kGlobalStandardDefault = 5640,
  kGlobalPowerDefault = 5641,
};

// SetGlobalSettingsDefaults flags.
enum GlobalDefaultsFlags : int { kDefaultsAll = 1, kDefaultsEmptyOnly = 2 };

// The text of row `row` of the option table, and its replacement (cut to
// 14 characters).
const char* GlobalSettingText(int row);
void SetGlobalSettingText(int row, const char* text);
// The user's METHOD choice (an IntegrationChoice).
int GlobalMethodChoice();
void SetGlobalMethodChoice(int choice);

// Texts into numbers, clamped; with all false only the rows editable now.
void ApplyGlobalSettings(bool all);
void SetGlobalSettingsDefaults(int flags);
// The handler of the settings section "Global Settings".
int GlobalSettingsSection(CKeyFile& file);
// Row -1 is the METHOD choice, always editable; other rows are editable
// unless an analysis is current and the row may not change during one.
bool IsOptionEditable(int row);

class CGlobalSettingsDlg : public CDialog2 {
 public:
  explicit CGlobalSettingsDlg(platform::CWnd* parent);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  // With prompts on, the prompt line explains the control under the mouse.
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  CStatusBar2 promptBar;

 private:
  // Every control shows a default text: standard (false) or high-power.
  void ShowDefaults(bool highPower);
};

// Command 18408: the dialog, modal.
void OnGlobalSettings(platform::CWnd* parent);
// Enabled unless the digital path window is open or a run is in progress or paused.
bool GlobalSettingsEnabled();

}  // namespace kv
