// Options > Preferences: the sheet whose pages edit the program-wide
// preferences. Every page writes its values on OK or Apply and puts back
// what it found on Cancel; the settings file is written whenever the sheet
// closes.
#pragma once

#include "core/num_format.h"
#include "ui/color_grid.h"
#include "app/tool_bar_pages.h"
#include "ui/dialog_bases.h"
#include "ui/font_sheet.h"

namespace kv {

struct Preferences;

constexpr platform::UINT kCmdPreferences = 18410;

// Page templates and their controls.
enum : platform::UINT {
  kPrefCommonPage = 19700,
  kPrefDefault = 19730,
  kPrefFileListSize = 19725,
  kPrefWarningTime = 19726,
  kPrefNodeRecalc = 19724,
  kPrefNumberOfGrids = 19731,
  kPrefCheckDcPath = 19722,
  kPrefAddDcPath = 19713,

  kPrefColorPage = 18413,
  kPrefColorCells = 19800,  // cell i is button 19800 + i; 16-63 editable
  kPrefColorDefault = 19999,

  kPrefFontPage = 18416,
  kPrefFontTrack = 18417,
  kPrefFontTime = 18418,

  kPrefFormatPage = 18420,
  kPrefFormatFirstButton = 18421,  // 18421-18425
  kPrefFormatFirstText = 18426,    // 18426-18430

  kPrefSavePage = 15900,
  kPrefAutoSave = 15901,
  kPrefAutoSaveMinutes = 15902,
  kPrefAutoSaveEvery = 15903,

  kPrefWarningPage = 19732,
  kPrefWarningsAllOn = 19733,
};

// A check box of a page and the switch it edits: a whole switch, or one bit
// of the options word when `bit` is not 0.
struct PrefCheck {
  platform::UINT control;
  int Preferences::*field;
  int bit;
};

class CPrefCheckPage : public CPropertyPage2 {
 public:
  CPrefCheckPage(platform::UINT templateId, const PrefCheck* rows, int count);
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 protected:
  void ShowChecks();
  virtual void ShowValues() {}
  virtual void ReadValues() {}
  virtual void TakeSnapshot();
  virtual void PutBack();

  const PrefCheck* rows_;
  int count_;
  int snapshot_[32] = {};
  int optionsSnapshot_ = 0;
};

class CPrefCommonPage : public CPrefCheckPage {
 public:
  CPrefCommonPage();
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnDefaults() override;

 protected:
  void ShowValues() override;
  void ReadValues() override;
  void TakeSnapshot() override;
  void PutBack() override;
  void EnableAddDcPath();

 private:
  int nodeRecalc_ = 0, fileListSize_ = 0, numberOfGrids_ = 0;
  double warningTime_ = 0;
};

class CPrefFormatPage : public CPropertyPage2 {
 public:
  CPrefFormatPage();
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  NumFormat working[5], snapshot[5];

 private:
  void ShowDescriptions();
};

// Color Palettes: the 48 editable palette colours, each cell opening the
// colour dialog. The page draws the edited copy while every other window
// keeps the colours it had until OK.
class CPrefColorPage : public CPropertyPage2 {
 public:
  CPrefColorPage();
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;
  // After Apply the sheet stays open: the page edits a new copy.
  void ContinueEditing();

 private:
  void RedrawCells();
  CColorGrid grid_;
  int noCell_ = -1;  // no cell is chosen
  platform::COLORREF saved_[64] = {};
};

// Font: the status bar's font and its Track and Time panes.
class CPrefFontPage : public CFontPage {
 public:
  CPrefFontPage();
  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  int track_ = 0, time_ = 0;
};

class CPrefSavePage : public CPrefCheckPage {
 public:
  CPrefSavePage();

 protected:
  void ShowValues() override;
  void ReadValues() override;
  void TakeSnapshot() override;
  void PutBack() override;

 private:
  int minutes_ = 0;
};

class CPrefWarningPage : public CPrefCheckPage {
 public:
  CPrefWarningPage();
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
};

class CPreferencesSheet : public CPropertySheet2 {
 public:
  explicit CPreferencesSheet(platform::CWnd* parent);
  int OnSheetApply() override;
  int OnSheetOK() override;
  void OnSheetCancel() override;

  CPrefCommonPage common;
  CPrefColorPage color;
  CPrefFormatPage format;
  CPrefFontPage font;
  CMainToolBarPage mainToolBar;
  CComponentPalettesPage palettes;
  CPrefSavePage save;
  CPrefWarningPage warnings;
};

// Every circuit window works out its formula texts again and every
// document window is drawn again.
void RefreshAfterPreferences();
// Command 18410.
void OnPreferences(platform::CWnd* parent);

}  // namespace kv
