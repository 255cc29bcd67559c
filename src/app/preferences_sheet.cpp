/*
 * Runs the Preferences sheet, whose pages edit the program's live settings. A page shows the
 * current values when it opens and stores its controls in OnOK; since some buttons change the live
 * settings at once and an Apply may already have stored others, the pages keep earlier values for
 * OnCancel to put back. The check-box pages share one table-driven base class and add their edit
 * fields through ShowValues, ReadValues, TakeSnapshot and PutBack. The color page edits a working
 * copy of the palette instead. After OK, Apply, or a Cancel that follows an Apply, the open
 * document windows are redrawn.
 */
#include "app/preferences_sheet.h"

#include <cstdio>

#include "app/main_frame.h"
#include "app/settings_file.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "core/run_memory.h"
#include "platform/color_dialog.h"
#include "plot/analysis_window.h"
#include "ui/display_attributes.h"
#include "ui/preference_section.h"
#include "ui/draw_context.h"
#include "schematic/schematic_view.h"
#include "ui/frame_view.h"
#include "ui/num_format.h"
#include "ui/ui_state.h"

using namespace kv::platform;

namespace kv {
namespace {

using P = Preferences;

// Common Options: the options word's bits, then the switches.
constexpr PrefCheck kCommonChecks[] = {
    {19701, &P::operationalOptions, kOptSound},
    {19706, &P::operationalOptions, kOptSelectMode},
    {19708, &P::operationalOptions, kOptLockToolBar},
    {19709, &P::operationalOptions, kOptPrintBackground},
    {19715, &P::operationalOptions, kOptTimeStamp},
    {19716, &P::operationalOptions, kOptDateStamp},
    {19704, &P::operationalOptions, kOptFloatingNodesCheck},
    {19711, &P::operationalOptions, kOptInertialCancellation},
    {19705, &P::operationalOptions, kOptTextIncrement},
    {19721, &P::operationalOptions, kOptNodeSnap},
    {19707, &P::operationalOptions, kOptAutoShowModel},
    {19710, &P::operationalOptions, kOptRubberbanding},
    {19714, &P::componentCursor, 0},
    {kPrefAddDcPath, &P::addDcPathToGround, 0},
    {kPrefCheckDcPath, &P::checkDcPathToGround, 0},
    {19723, &P::selectWaveformColor, 0},
    {19717, &P::gminStepping, 0},
    {19720, &P::convergenceAssist, 0},
    {19729, &P::showSlider, 0},
    {19719, &P::blockSelectFlag, 0},
    {19718, &P::autoAddOpampPowerSupplies, 0},
    {19727, &P::analysisOnTop, 0},
    {19728, &P::analysisProgressBar, 0},
};

// A bit of 0 makes the whole field the switch, stored as 0 or 1; otherwise the row stands for that
// bit within the field.
constexpr PrefCheck kSaveChecks[] = {
    {kPrefAutoSave, &P::autoSave, 0},
    {kPrefAutoSaveEvery, &P::autoSaveEvery, 0},
};

constexpr PrefCheck kWarningChecks[] = {
    {19702, &P::fileWarning, 0},
    {19703, &P::quitWarning, 0},
    {19734, &P::opampPowerWarning, 0},
    {1347, &P::addDcPathWarning, 0},
    {1585, &P::excessiveTimePointsWarning, 0},
    {1586, &P::excessiveDataPointsWarning, 0},
};

// The five formats of the Format page, in row order.
NumFormat* FormatOf(int row) {
  // The pointers lead into the live preferences, so writing through the result changes the setting
  // at once. The row must be 0 to 4; it is also the offset of the row's text and button controls.
  Preferences& p = GetPreferences();
  NumFormat* formats[5] = {&p.operatingPointFormat, &p.pathDelayFormat, &p.tagFormat, &p.nodeVoltageFormat,
                           &p.formulaFormat};
  return formats[row];
}

int& StartPage() {
  static RunMemory<int> page;
  return *page;
}

// Handed by address to the sheet's base class, as StartPage is, so both must outlive the sheet.
CPoint& SheetPosition() {
  static RunMemory<CPoint> at{-1, -1};
  return *at;
}

}  // namespace

// ---------------------------------------------------------------- check pages

CPrefCheckPage::CPrefCheckPage(UINT templateId, const PrefCheck* rows, int count)
    : CPropertyPage2(templateId), rows_(rows), count_(count) {}

// The snapshot comes before the user can change anything. Clearing the modified mark comes last,
// because filling an edit field can send EN_CHANGE, which OnCommand takes for a change by the
// user.
bool CPrefCheckPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  TakeSnapshot();
  ShowChecks();
  ShowValues();
  SetModified(false);
  return true;
}

void CPrefCheckPage::ShowChecks() {
  const Preferences& p = GetPreferences();
  for (int i = 0; i < count_; ++i) {
    const PrefCheck& r = rows_[i];
    const int v = p.*r.field;
    CheckDlgButton(r.control, (r.bit ? (v & r.bit) != 0 : v != 0) ? 1 : 0);
  }
}

// At most 32 rows are kept, and PutBack stops at the same limit; a longer table needs both raised
// along with the array. The options word is also kept whole, because many rows can share it.
void CPrefCheckPage::TakeSnapshot() {
  const Preferences& p = GetPreferences();
  for (int i = 0; i < count_ && i < 32; ++i) snapshot_[i] = p.*rows_[i].field;
  optionsSnapshot_ = p.operationalOptions;
}

// Rows with a bit are not put back one by one: the options word is restored once, as a whole. A
// table without such rows leaves the word alone, so it does not undo what another page stored
// there.
void CPrefCheckPage::PutBack() {
  Preferences& p = GetPreferences();
  bool bits = false;
  for (int i = 0; i < count_ && i < 32; ++i) {
    if (rows_[i].bit) bits = true;
    else p.*rows_[i].field = snapshot_[i];
  }
  if (bits) p.operationalOptions = optionsSnapshot_;
}

// A click counts as a change only when it comes from a box in the table, while a change in an edit
// field counts whatever its control. The message still goes on to the base class.
bool CPrefCheckPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  if (code == BN_CLICKED || code == EN_CHANGE)
    for (int i = 0; i < count_; ++i)
      if (rows_[i].control == LOWORD(wParam)) SetModified();
  if (code == EN_CHANGE) SetModified();
  return CPropertyPage2::OnCommand(wParam, lParam);
}

// Only the row's own bit is touched, so the rest of the word survives: 5 with bit 4 switched off
// becomes 1. ReadValues comes last, so a derived page finds the switches already stored.
void CPrefCheckPage::OnOK() {
  Preferences& p = GetPreferences();
  for (int i = 0; i < count_; ++i) {
    const PrefCheck& r = rows_[i];
    const bool on = IsDlgButtonChecked(r.control) != 0;
    if (r.bit) p.*r.field = on ? (p.*r.field | r.bit) : (p.*r.field & ~r.bit);
    else p.*r.field = on ? 1 : 0;
  }
  ReadValues();
}

void CPrefCheckPage::OnCancel() { PutBack(); }

// ---------------------------------------------------------------- Common Options

CPrefCommonPage::CPrefCommonPage()
    : CPrefCheckPage(kPrefCommonPage, kCommonChecks, int(sizeof kCommonChecks / sizeof kCommonChecks[0])) {
  // The snapshot is taken when the sheet is made.
  TakeSnapshot();
}

void CPrefCommonPage::TakeSnapshot() {
  // The constructor's call comes before the page is initialised and does the work; once
  // initialised is set, the call from OnInitDialog changes nothing. Values to put back thus exist
  // even if this page is never opened.
  if (initialised) return;  // once, before the sheet opened
  CPrefCheckPage::TakeSnapshot();
  const Preferences& p = GetPreferences();
  nodeRecalc_ = p.nodeRecalc;
  fileListSize_ = RecentFiles().Size();
  warningTime_ = p.warningTime;
  numberOfGrids_ = p.numberOfGrids;
}

void CPrefCommonPage::PutBack() {
  CPrefCheckPage::PutBack();
  Preferences& p = GetPreferences();
  p.nodeRecalc = nodeRecalc_;
  RecentFiles().SetSize(fileListSize_);
  p.warningTime = warningTime_;
  p.numberOfGrids = numberOfGrids_;
}

// EnableAddDcPath reads a check box, so ShowChecks must have run before this, as it has in
// OnInitDialog and OnDefaults.
void CPrefCommonPage::ShowValues() {
  const Preferences& p = GetPreferences();
  char text[64];
  std::snprintf(text, sizeof text, "%u", unsigned(p.nodeRecalc));
  SetDlgItemText(kPrefNodeRecalc, text);
  SetDlgItemInt(kPrefFileListSize, RecentFiles().Size(), true);
  SetItemFormatted(kPrefWarningTime, "%.5g", p.warningTime);
  SetDlgItemInt(kPrefNumberOfGrids, p.numberOfGrids, true);
  EnableAddDcPath();
}

void CPrefCommonPage::EnableAddDcPath() {
  if (CWnd* add = GetDlgItem(kPrefAddDcPath)) add->EnableWindow(IsDlgButtonChecked(kPrefCheckDcPath) != 0);
}

// A recalculation count or list size that does not parse leaves its setting as it was. The warning
// time is read with the limits 0 and 20, the number of grids with 2 and 100. The progress switch
// tested at the end is the new one, since OnOK stores the check boxes first.
void CPrefCommonPage::ReadValues() {
  Preferences& p = GetPreferences();
  bool ok = false;
  const int recalc = GetDlgItemInt(kPrefNodeRecalc, &ok, false);
  if (ok) p.nodeRecalc = recalc;
  const int size = GetDlgItemInt(kPrefFileListSize, &ok, true);
  if (ok) RecentFiles().SetSize(size);
  GetItemDouble(p.warningTime, kPrefWarningTime, 0, 20);
  GetItemInt(p.numberOfGrids, kPrefNumberOfGrids, 2, 100);
  // The progress meter of a run follows the switch at once.
  if (CMainFrame* frame = GetMainFrame(); frame && RunInProgress()) {
    if (p.analysisProgressBar) frame->BeginProgress(100);
    else frame->EndProgress();
  }
}

bool CPrefCommonPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kPrefDefault: OnDefaults(); return true;
    // Leaves the switch and goes on to the base class, which marks the page as modified for this
    // box.
    case kPrefCheckDcPath:
      EnableAddDcPath();
      break;
    default: break;
  }
  return CPrefCheckPage::OnCommand(wParam, lParam);
}

// The reset acts on the live preferences, not just on the controls, so a later Cancel depends on
// PutBack. The controls are then filled again from the reset values.
void CPrefCommonPage::OnDefaults() {
  ResetCommonOptions();
  ShowChecks();
  ShowValues();
  SetModified();
}

// ---------------------------------------------------------------- Format

CPrefFormatPage::CPrefFormatPage() : CPropertyPage2(kPrefFormatPage) {}

bool CPrefFormatPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // The format dialogs edit the working copies, and the live formats stay as they are until OnOK.
  // The snapshot is never edited, so OnCancel can undo even formats that an earlier OnOK stored.
  for (int i = 0; i < 5; ++i) working[i] = snapshot[i] = *FormatOf(i);
  ShowDescriptions();
  return true;
}

void CPrefFormatPage::ShowDescriptions() {
  for (int i = 0; i < 5; ++i) SetDlgItemText(kPrefFormatFirstText + UINT(i), NumFormat::Describe(working[i]));
}

bool CPrefFormatPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= kPrefFormatFirstButton && id < kPrefFormatFirstButton + 5 && HIWORD(wParam) == BN_CLICKED) {
    // The button's offset picks the format: the third button gives 2, the tag format. The dialog
    // gets the working copy itself, so after its OK only the descriptions need renewing.
    CFormatDlg dialog(this, &working[id - kPrefFormatFirstButton]);
    if (dialog.DoModal() == IDOK) {
      SetModified();
      ShowDescriptions();
    }
    return true;
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

void CPrefFormatPage::OnOK() {
  for (int i = 0; i < 5; ++i) *FormatOf(i) = working[i];
}

void CPrefFormatPage::OnCancel() {
  for (int i = 0; i < 5; ++i) *FormatOf(i) = snapshot[i];
}

// ---------------------------------------------------------------- Color Palettes

CPrefColorPage::CPrefColorPage() : CPropertyPage2(kPrefColorPage) {}

// saved_ takes the palette as it was before any edit, and OnCancel loads it again.
bool CPrefColorPage::OnInitDialog() {
  CPropertyPage2::OnInitDialog();
  // The page draws entries 64-127 of the palette, a working copy.
  SavePaletteExtended(saved_);
  grid_.Attach(this, kPrefColorCells, &noCell_, false);
  return true;
}

void CPrefColorPage::RedrawCells() {
  for (int i = kFirstEditableColor; i < kColorCells; ++i)
    if (CWnd* cell = GetDlgItem(kPrefColorCells + UINT(i))) cell->Invalidate();
}

bool CPrefColorPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED) {
    if (id == kPrefColorDefault) {
      // Entries below kFirstEditableColor are fixed, so the reset and the redraw both start there.
      for (int i = kFirstEditableColor; i < kColorCells; ++i) SetPaletteColor(i, GetStockColor(i));
      RedrawCells();
      SetModified();
      return true;
    }
    if (id >= kPrefColorCells + kFirstEditableColor && id < kPrefColorCells + kColorCells) {
      const int entry = int(id - kPrefColorCells);
      Preferences& p = GetPreferences();
      // The dialog works on a local copy of the custom colours, which goes back to the preferences
      // only after its OK.
      COLORREF custom[kCustomColorCount];
      for (int i = 0; i < kCustomColorCount; ++i) custom[i] = COLORREF(p.customColors[i]);
      CColorDialog dialog(PaletteColorRef(entry, true), CC_RGBINIT | CC_FULLOPEN, this, custom);
      if (dialog.DoModal() == IDOK) {
        for (int i = 0; i < kCustomColorCount; ++i) p.customColors[i] = int(custom[i]);
        SetPaletteColor(entry, dialog.GetColor());
        if (CWnd* cell = GetDlgItem(id)) cell->Invalidate();
        SetModified();
      }
      return true;
    }
    // A click on a fixed cell is consumed here without opening the color dialog or marking the
    // page.
    if (id >= kPrefColorCells && id < kPrefColorCells + kColorCells) return true;  // the fixed colours
  }
  return CPropertyPage2::OnCommand(wParam, lParam);
}

void CPrefColorPage::OnOK() { CommitPaletteEdits(); }

// Starts a new working copy after an Apply, whose OnOK committed the previous one. A page not yet
// opened has no cells and no copy to renew, so it is left alone.
void CPrefColorPage::ContinueEditing() {
  if (!initialised) return;
  SavePaletteExtended(nullptr);  // the copy kept for Cancel stays the first one
  RedrawCells();
}

void CPrefColorPage::OnCancel() { LoadPalette64(saved_); }

// ---------------------------------------------------------------- Font

CPrefFontPage::CPrefFontPage() : CFontPage(kPrefFontPage) {}

// The two switches are remembered for OnCancel before anything can change them. The font is set
// before the base class initialises the page, and the check boxes after it.
bool CPrefFontPage::OnInitDialog() {
  const Preferences& p = GetPreferences();
  track_ = p.statusBarTrack;
  time_ = p.statusBarShowTime;
  SetFont(&DisplayAttributeTable()[kAttrStatusBarText], 0);
  CFontPage::OnInitDialog();
  CheckDlgButton(kPrefFontTrack, track_ ? 1 : 0);
  CheckDlgButton(kPrefFontTime, time_ ? 1 : 0);
  return true;
}

bool CPrefFontPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if ((id == kPrefFontTrack || id == kPrefFontTime) && HIWORD(wParam) == BN_CLICKED) SetModified();
  return CFontPage::OnCommand(wParam, lParam);
}

namespace {
// The status bar takes its font and panes from the preferences again.
void RebuildStatusBar() {
  // Does nothing while there is no main frame or its status bar has no window. The font and the
  // panes are set before the progress meter is repositioned, so that it is placed against the new
  // layout.
  CMainFrame* frame = GetMainFrame();
  if (!frame || !frame->statusBar.IsWindow()) return;
  LogFont barFont;
  MakeLogFont(DisplayAttributeTable()[kAttrStatusBarText], barFont);
  frame->statusBar.SetBarFont(barFont);
  frame->SetIndicators();
  frame->UpdateProgressPane();
  if (frame->progress.IsWindow()) frame->progress.Reposition();
  frame->ShowModeText();
  frame->UpdateClockPane();
}
}  // namespace

// The base class goes first and both switches are stored before the rebuild, because
// RebuildStatusBar takes the font from the attribute table and the panes from the preferences.
void CPrefFontPage::OnOK() {
  CFontPage::OnOK();
  Preferences& p = GetPreferences();
  p.statusBarTrack = IsDlgButtonChecked(kPrefFontTrack) ? 1 : 0;
  p.statusBarShowTime = IsDlgButtonChecked(kPrefFontTime) ? 1 : 0;
  RebuildStatusBar();
}

// The old settings are back before the rebuild, so a bar already changed by an Apply returns to
// its earlier look.
void CPrefFontPage::OnCancel() {
  CFontPage::OnCancel();
  Preferences& p = GetPreferences();
  p.statusBarTrack = track_;
  p.statusBarShowTime = time_;
  RebuildStatusBar();
}

// ---------------------------------------------------------------- Auto Save

CPrefSavePage::CPrefSavePage()
    : CPrefCheckPage(kPrefSavePage, kSaveChecks, int(sizeof kSaveChecks / sizeof kSaveChecks[0])) {}

// The minutes are a number, not a switch, so the table does not cover them and they are kept
// separately.
void CPrefSavePage::TakeSnapshot() {
  CPrefCheckPage::TakeSnapshot();
  minutes_ = GetPreferences().autoSaveMinutes;
}

void CPrefSavePage::PutBack() {
  CPrefCheckPage::PutBack();
  GetPreferences().autoSaveMinutes = minutes_;
}

void CPrefSavePage::ShowValues() { SetDlgItemInt(kPrefAutoSaveMinutes, GetPreferences().autoSaveMinutes, true); }

// Text that is not a number leaves the interval unchanged.
void CPrefSavePage::ReadValues() {
  bool ok = false;
  const int minutes = GetDlgItemInt(kPrefAutoSaveMinutes, &ok, true);
  if (ok) GetPreferences().autoSaveMinutes = minutes;
}

// ---------------------------------------------------------------- Warnings

CPrefWarningPage::CPrefWarningPage()
    : CPrefCheckPage(kPrefWarningPage, kWarningChecks, int(sizeof kWarningChecks / sizeof kWarningChecks[0])) {}

bool CPrefWarningPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kPrefWarningsAllOn && HIWORD(wParam) == BN_CLICKED) {
    // Changes the live warning switches at once, so the boxes are shown again from them; Cancel
    // brings back the snapshot.
    ResetWarnings();
    ShowChecks();
    SetModified();
    return true;
  }
  return CPrefCheckPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- the sheet

CPreferencesSheet::CPreferencesSheet(CWnd* parent)
    : CPropertySheet2("Preferences", &SheetPosition(), parent, &StartPage()) {
  // The pages are members of the sheet and live as long as it does; they are added in the order of
  // the tabs.
  AddPage(&common);
  AddPage(&color);
  AddPage(&format);
  AddPage(&font);
  AddPage(&mainToolBar);
  AddPage(&palettes);
  AddPage(&save);
  AddPage(&warnings);
}

// The base class goes first so that the pages have stored their values. The color page then needs
// a new working copy, as the sheet stays open, and the documents are redrawn last.
int CPreferencesSheet::OnSheetApply() {
  const int r = CPropertySheet2::OnSheetApply();
  color.ContinueEditing();
  RefreshAfterPreferences();
  return r;
}

int CPreferencesSheet::OnSheetOK() {
  const int r = CPropertySheet2::OnSheetOK();
  RefreshAfterPreferences();
  return r;
}

void CPreferencesSheet::OnSheetCancel() {
  // Read before the base class handles the cancel, which may change it. Without an Apply the
  // documents were not redrawn with new settings, so there is nothing to bring back.
  const bool wasApplied = applied != 0;
  CPropertySheet2::OnSheetCancel();
  if (wasApplied) RefreshAfterPreferences();
}

// Walks the linked list of document windows. Schematics first renew their expression texts, whose
// number formats may have changed; other windows are only redrawn.
void RefreshAfterPreferences() {
  for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) {
    if (auto* circuit = dynamic_cast<CCirDraw*>(v)) circuit->UpdateExpressionTexts();
    v->Invalidate();
  }
}

// The sheet is made first, so the Common Options snapshot is taken before the limits dialog
// closes. That dialog must be closed before DoModal, which does not return until the sheet ends.
void OnPreferences(CWnd* parent) {
  CPreferencesSheet sheet(parent);
  CloseAnalysisLimitsDialog();
  sheet.DoModal();
  // Whatever the sheet ended with, the settings are written and the clock
  // follows the Time pane switch.
  SaveSettingsFile();
  if (CMainFrame* frame = GetMainFrame()) frame->StartClock();
}

}  // namespace kv
