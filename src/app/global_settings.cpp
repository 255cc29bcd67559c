#include "app/global_settings.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/settings_file.h"
#include "core/c_locale.h"
#include "core/heap_string.h"
#include "core/key_file.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text_helpers.h"
#include "engine/sim_options.h"
#include "platform/dialog.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr int kMethodRow = -1;

struct GlobalSettingsState {
  char texts[kSimOptionRowCount][kOptionTextSize] = {};
  int method = kMethodTrapezoidal;
};

GlobalSettingsState& State() {
  static GlobalSettingsState state;
  return state;
}

bool InRange(int row) { return row >= 0 && row < kSimOptionRowCount; }

// An option's text as the program keeps it: a number, at most a scale
// suffix and a unit after it (1pA, 10GHz), whole for an integer or flag
// row ("1e3" and "10K" are), within the row's range. `value` takes the
// number the text reads as.
bool IsCleanOptionText(const SimOptionRow& row, const char* text, double* value) {
  *value = ParseNumber(text);
  const NumberParseState& read = GetNumberParseState();
  return !read.parseError && !read.unscaledUnit && *value >= row.minimum && *value <= row.maximum &&
         (row.type == kOptionReal || *value == std::trunc(*value));
}

// A text that is not clean takes the value the option gets (clamped to its
// range, the whole part of "2.7", the number of "5xyz"), so the settings
// file only ever holds values the program takes back.
void ApplyRow(int index) {
  const SimOptionRow& row = kSimOptionRows[index];
  char* text = State().texts[index];
  double parsed = 0;
  const bool clean = IsCleanOptionText(row, text, &parsed);
  const double value = ClampToOptionRange(row, parsed);
  if (row.type == kOptionReal) {
    if (!clean) FormatC(text, kOptionTextSize, "%g", value);
    gSimOptions.*row.real = gSettingsSimOptions.*row.real = value;
  } else {
    const int whole = int(value);
    if (!clean) FormatC(text, kOptionTextSize, "%d", whole);
    gSimOptions.*row.integer = gSettingsSimOptions.*row.integer = whole;
  }
}

bool IsCheckBox(const SimOptionRow& row) { return row.type == kOptionFlag; }

// A stored value the program would not have written, refused: the file
// and the key named, the values the key takes, and what stays.
void RefuseStoredSetting(const char* settingsFile, const char* name, const char* text, const std::string& values,
                         const char* stays) {
  ReportMessage("sF", 'W', "The settings file %s holds %s=%s, which is not a value of %s (%s): %s stays %s.",
                TextOrEmpty(settingsFile), name, text, name, values.c_str(), name, stays);
}

// A value of the settings file. The program writes only clean values it
// could take, so one that is no number, has text after its number that is
// no scale (1e-3xyz), is not whole for a count (ITL4=3.7) or lies outside
// the option's range was damaged outside it: taken at the nearest allowed
// value it would change every run unseen (a RELTOL of 1e-50 in place of 1m
// takes thirty times the solutions), so it is refused with a warning and
// the default stays. A value too long for the option's text is kept as its
// number.
void ReadStoredSetting(const SimOptionRow& row, const char* text, const char* settingsFile) {
  const int index = int(&row - kSimOptionRows);
  char trimmed[kKeyLineSize];
  CopyStringN(trimmed, text, sizeof trimmed);
  TrimWhiteSpace(trimmed);
  if (!trimmed[0]) return;  // an empty value takes the default, as ever
  double value = 0;
  if (!IsCleanOptionText(row, trimmed, &value)) {
    RefuseStoredSetting(settingsFile, row.name, trimmed,
                        row.type == kOptionReal ? FormatText("%g to %g", row.minimum, row.maximum)
                                                : FormatText("whole numbers %.0f to %.0f", row.minimum, row.maximum),
                        GlobalSettingText(index));
    return;
  }
  if (std::strlen(trimmed) >= size_t(kOptionTextSize))
    FormatC(trimmed, sizeof trimmed, row.type == kOptionReal ? "%g" : "%.0f", value);
  SetGlobalSettingText(index, trimmed);
}

}  // namespace

const char* GlobalSettingText(int row) { return InRange(row) ? State().texts[row] : ""; }

void SetGlobalSettingText(int row, const char* text) {
  if (InRange(row)) CopyStringN(State().texts[row], TextOrEmpty(text), kOptionTextSize);
}

int GlobalMethodChoice() { return State().method; }
void SetGlobalMethodChoice(int choice) { State().method = choice == kMethodGear ? kMethodGear : kMethodTrapezoidal; }

bool IsOptionEditable(int row) {
  if (row == kMethodRow || GetUiState().analysis.currentAnalysis == -1) return true;
  return InRange(row) && kSimOptionRows[row].editableDuringAnalysis;
}

void SetGlobalSettingsDefaults(int flags) {
  for (int i = 0; i < kSimOptionRowCount; ++i)
    if ((flags & kDefaultsAll) || State().texts[i][0] == '\0') SetGlobalSettingText(i, kSimOptionRows[i].defaultText);
  if (flags & kDefaultsAll) State().method = kMethodTrapezoidal;
}

void ApplyGlobalSettings(bool all) {
  SetGlobalSettingsDefaults(kDefaultsEmptyOnly);
  for (int i = 0; i < kSimOptionRowCount; ++i)
    if (all || IsOptionEditable(i)) ApplyRow(i);
  if (all || IsOptionEditable(kMethodRow)) gSimOptions.METHOD = gSettingsSimOptions.METHOD = State().method;
}

int GlobalSettingsSection(CKeyFile& file) {
  if (file.mode == 1) {
    for (int i = 0; i < kSimOptionRowCount; ++i) file.WriteString(kSimOptionRows[i].name, State().texts[i]);
    return file.WriteString("METHOD", State().method == kMethodGear ? "GEAR" : "TRAP");
  }
  char line[kKeyLineSize], key[kKeyLineSize], value[kKeyLineSize];
  while (file.NextLine(line, sizeof line)) {
    SplitKeyValue(line, key, sizeof key, value, sizeof value);
    if (std::strcmp(key, "METHOD") == 0) {
      TrimWhiteSpace(value);
      if (EqualsNoCase(value, "GEAR")) State().method = kMethodGear;
      else if (EqualsNoCase(value, "TRAP") || !value[0]) State().method = kMethodTrapezoidal;
      else RefuseStoredSetting(file.fileName, key, value, "GEAR or TRAP", State().method == kMethodGear ? "GEAR" : "TRAP");
      continue;
    }
    if (const SimOptionRow* row = FindSimOptionRow(key)) ReadStoredSetting(*row, value, file.fileName);
  }
  ApplyGlobalSettings(true);
  return 0;
}

// ---------------------------------------------------------------- dialog 18408

CGlobalSettingsDlg::CGlobalSettingsDlg(CWnd* parent) : CDialog2(kCmdGlobalSettings, nullptr, parent) {}

bool CGlobalSettingsDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  for (int i = 0; i < kSimOptionRowCount; ++i) {
    const SimOptionRow& row = kSimOptionRows[i];
    const UINT id = UINT(row.controlId);
    if (IsCheckBox(row)) CheckDlgButton(id, std::strcmp(State().texts[i], "0") != 0 ? 1 : 0);
    else SetDlgItemText(id, State().texts[i]);
    if (!IsOptionEditable(i))
      if (CWnd* control = GetDlgItem(id)) control->EnableWindow(false);
  }
  const bool analysis = GetUiState().analysis.currentAnalysis != -1;
  for (UINT id : {kGlobalStandardDefault, kGlobalPowerDefault})
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(!analysis);
  CheckRadioButton(kGlobalMethodGear, kGlobalMethodTrapezoidal,
                   State().method == kMethodTrapezoidal ? kGlobalMethodTrapezoidal : kGlobalMethodGear);
  if (GetUiState().promptsOn) promptBar.AttachToDialog(this);
  return true;
}

bool CGlobalSettingsDlg::OnSetCursor(CWnd* window, UINT, UINT) {
  if (promptBar.IsWindow() && promptBar.IsWindowVisible() && window)
    promptBar.ShowPrompt(UINT(HelpIdFromControl(this, window)));
  return false;
}

void CGlobalSettingsDlg::ShowDefaults(bool highPower) {
  for (const SimOptionRow& row : kSimOptionRows) {
    const char* text = highPower ? row.highPowerDefault : row.defaultText;
    if (IsCheckBox(row)) CheckDlgButton(UINT(row.controlId), std::strcmp(text, "0") != 0 ? 1 : 0);
    else SetDlgItemText(UINT(row.controlId), text);
  }
  CheckRadioButton(kGlobalMethodGear, kGlobalMethodTrapezoidal,
                   highPower ? kGlobalMethodGear : kGlobalMethodTrapezoidal);
}

bool CGlobalSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kGlobalStandardDefault: ShowDefaults(false); return true;
    case kGlobalPowerDefault: ShowDefaults(true); return true;
    default: return CDialog2::OnCommand(wParam, lParam);
  }
}

void CGlobalSettingsDlg::OnOK() {
  for (int i = 0; i < kSimOptionRowCount; ++i) {
    if (!IsOptionEditable(i)) continue;
    const SimOptionRow& row = kSimOptionRows[i];
    const UINT id = UINT(row.controlId);
    if (IsCheckBox(row)) {
      SetGlobalSettingText(i, IsDlgButtonChecked(id) ? "1" : "0");
    } else {
      std::string text = GetDlgItemText(id);
      TrimWhiteSpace(text.data());
      SetGlobalSettingText(i, text.c_str());
    }
  }
  State().method = IsDlgButtonChecked(kGlobalMethodGear) ? kMethodGear : kMethodTrapezoidal;
  ApplyGlobalSettings(false);
  SaveSettingsFile();
  CDialog2::OnOK();
}

void OnGlobalSettings(CWnd* parent) {
  CGlobalSettingsDlg dialog(parent);
  dialog.DoModal();
}

bool GlobalSettingsEnabled() {
  const RunControlState& run = GetRunControl();
  return !GetUiState().digitalPathWindow && !run.runActive && !run.pauseWaiting;
}

}  // namespace kv
