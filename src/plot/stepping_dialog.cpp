/*
 * Edits the stepping records of one analysis through a single page of controls that the tabs
 * share. Records are loaded into row texts and an array of settings words, and reach the plot view
 * again when OK is pressed. The page holds one record at a time, so it has to be read back before
 * another is shown or the copy is written out. Page controls report to the dialog through
 * OnPageCommand, the tab control through OnNotify, and both paths end in Exchange and a rebuilt
 * tab label.
 */
#include "plot/stepping_dialog.h"

#include <array>
#include <cstdio>

#include "analysis/param_names.h"
#include "analysis/stepping.h"
#include "core/char_classes.h"
#include "core/run_memory.h"
#include "core/text_helpers.h"
#include "netlist/netlist_text.h"
#include "platform/notify.h"
#include "plot/analysis_plot_view.h"
#include "plot/analysis_window.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {

constexpr UINT kPageTemplate = 18099, kDialogTemplate = 18100;
constexpr UINT kTargetBox = 18101, kParamBox = 18102, kFromEdit = 18103, kToEdit = 18104, kStepEdit = 18105;
// CheckRadioButton is given the first and last id of a group, so the ids within each radio group
// must stay consecutive and in this order.
constexpr UINT kLinear = 18106, kLog = 18107, kList = 18108;
constexpr UINT kComponent = 18109, kModel = 18110, kSymbolic = 18111;
constexpr UINT kStepYes = 18113, kStepNo = 18114;
constexpr UINT kSimultaneous = 18115, kNested = 18116, kTabs = 18117;
constexpr UINT kToLabel = 18118, kFromLabel = 18119, kStepLabel = 18120;
// The page stands this many dialog units inside the tab area, below the
// row of tabs.
constexpr int kPageInset = 4, kTabRowHeight = 14;



// The case of both texts is ignored. An empty prefix matches any text, which FillParams meets when
// a record has no parameter yet.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && AsciiUpperString(text.substr(0, prefix.size())) == AsciiUpperString(prefix);
}

}  // namespace

// One array serves whichever analysis is being edited. Exchange(4) refills it whenever the dialog
// opens, so words left by a cancelled run don't carry over.
int* SteppingDialogSettings() {
  static RunMemory<std::array<int, kStepParamsPerAnalysis>> settings;
  return settings->data();
}

// ------------------------------------------------------------ the page --

bool CSteppingPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  return owner_.OnPageCommand(LOWORD(wParam), HIWORD(wParam));
}

bool CSteppingPage::OnSetCursor(CWnd* window, UINT, UINT) {
  if (window && window != this) owner_.ShowPrompt(window);
  return false;
}

// ---------------------------------------------------------- the dialog --

CSteppingDlg::CSteppingDlg(CG2DDraw& view, int analysis, CWnd* parent)
    : CDialog2(kDialogTemplate, nullptr, parent), view_(view), analysis_(analysis) {}

CSteppingDlg::~CSteppingDlg() = default;

CControl* CSteppingDlg::Tabs() const { return GetDlgItem(kTabs); }

bool CSteppingDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  // The page stands inside the tab area, below the tabs.
  if (CControl* tabs = Tabs()) {
    // MapDialogRect turns dialog units into pixels: the inset starts as left 4 and top 14 + 4 = 18
    // units, and is then added to the tab area's corner.
    const CRect area = tabs->GetWindowRect();  // in the dialog's client area
    CRect inset{kPageInset, kTabRowHeight + kPageInset, 0, 0};
    MapDialogRect(inset);
    page.CreateChild(kPageTemplate, this, CPoint{area.left + inset.left, area.top + inset.top});
  }
  // The order matters: labels are made from the loaded rows, a tab can be selected once the tabs
  // exist, and Exchange(3) takes the record to show from that selection.
  Exchange(4);
  // A remembered tab outside the valid range, such as -1, falls back to the first one.
  const int first = GetStepping().currentTab >= 0 && GetStepping().currentTab < kStepParamsPerAnalysis
                        ? GetStepping().currentTab
                        : 0;
  for (int i = 0; i < kStepParamsPerAnalysis; ++i) SetTabLabel(i, true);
  if (CControl* tabs = Tabs()) tabs->SetCurSel(first);
  Exchange(3);
  // Symbols can be stepped only where the circuit defines plain ones.
  ParamNameList symbols;
  ListStepTargets(view_.Circuit(), kStepSymbolic, symbols);
  if (CControl* symbolic = PageItem(kSymbolic)) symbolic->EnableWindow(symbols.Count() > 0);
  CheckRadioButton(kSimultaneous, kNested, view_.Analysis().simultaneous[analysis_] ? kSimultaneous : kNested);
  if (GetUiState().promptsOn) promptBar.AttachToDialog(this);
  return true;
}

void CSteppingDlg::Exchange(int direction) {
  int* settings = SteppingDialogSettings();
  StepParam* records = view_.Analysis().steps[analysis_];
  switch (direction) {
    case 4:
      for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
        const StepParam& s = records[i];
        rows_[size_t(i)] = {s.name, s.param, s.from, s.to, s.value};
        // The low seven bits of the flags enter the copy; flags of 0x1A5 would come in as 0x25.
        settings[i] = int(s.flags & 0x7f);
      }
      break;
    case 3: {
      CControl* tabs = Tabs();
      // This moves the page to another record. Until it runs, Exchange(2) still stores into the
      // previous one, so callers read the page first.
      shown = tabs ? tabs->GetCurSel() : 0;
      if (shown < 0) shown = 0;
      const int word = settings[shown];
      // Linear is tested before log, and a word with neither bit shows as a list. A word of 0
      // therefore appears as List, Symbolic and No.
      page.CheckRadioButton(kLinear, kList, (word & kStepLinear) ? kLinear : (word & kStepLog) ? kLog : kList);
      page.CheckRadioButton(kComponent, kSymbolic,
                            (word & kStepComponent) ? kComponent : (word & kStepModel) ? kModel : kSymbolic);
      // The radio buttons must be set by now, because these three calls read them instead of the
      // word. FillParams also needs the target that FillTargets selects.
      EnableForMethod();
      FillTargets(shown);
      FillParams(shown);
      page.CheckRadioButton(kStepYes, kStepNo, (word & kStepOn) ? kStepYes : kStepNo);
      const Row& row = rows_[size_t(shown)];
      page.SetDlgItemText(kFromEdit, row.from);
      page.SetDlgItemText(kToEdit, row.to);
      page.SetDlgItemText(kStepEdit, row.step);
      break;
    }
    case 2: {
      if (shown < 0) break;
      Row& row = rows_[size_t(shown)];
      row.target = TrimmedCopy(page.GetDlgItemText(kTargetBox));
      row.param = TrimmedCopy(page.GetDlgItemText(kParamBox));
      row.from = TrimmedCopy(page.GetDlgItemText(kFromEdit));
      row.to = TrimmedCopy(page.GetDlgItemText(kToEdit));
      row.step = TrimmedCopy(page.GetDlgItemText(kStepEdit));
      // The word is built afresh from the buttons: one method bit, one kind bit and, with Yes
      // checked, the on bit.
      int word = page.IsDlgButtonChecked(kLog) ? kStepLog : page.IsDlgButtonChecked(kLinear) ? kStepLinear : kStepList;
      word |= int(KindOfPage());
      if (page.IsDlgButtonChecked(kStepYes)) word |= kStepOn;
      settings[shown] = word;
      break;
    }
    case 1:
      // Every record is written, not just the shown one, so edits still on the page are lost
      // unless Exchange(2) ran before.
      for (int i = 0; i < kStepParamsPerAnalysis; ++i) {
        StepParam& s = records[i];
        const Row& row = rows_[size_t(i)];
        s.name = row.target;
        s.param = row.param;
        s.from = row.from;
        s.to = row.to;
        s.value = row.step;
        s.flags = uint32_t(settings[i]);
        // Stepping and Monte Carlo are never both switched on here.
        if (s.flags & kStepOn) view_.Analysis().monteCarlo[analysis_].word &= ~kMonteCarloOn;
      }
      break;
    default: break;
  }
}

// Inserting appends at the end whatever the index, so the first labels must be added in ascending
// order. A label longer than the buffer is cut by snprintf.
void CSteppingDlg::SetTabLabel(int index, bool insert) {
  CControl* tabs = Tabs();
  if (!tabs) return;
  StepParam named;
  named.name = rows_[size_t(index)].target;
  named.param = rows_[size_t(index)].param;
  char label[300];
  std::snprintf(label, sizeof label, "%d:%s", index + 1, FormatStepTargetName(named, true).c_str());
  if (insert) {
    tabs->AddString(label);
    return;
  }
  // A label is changed by deleting its tab and inserting it again, which disturbs the selection,
  // so that is saved and put back.
  const int selected = tabs->GetCurSel();
  tabs->DeleteString(index);
  tabs->InsertString(index, label);
  tabs->SetCurSel(selected);
}

void CSteppingDlg::RefreshCurrentTab() {
  Exchange(2);
  if (shown >= 0) SetTabLabel(shown, false);
  page.Invalidate();
}

uint32_t CSteppingDlg::KindOfPage() const {
  if (page.IsDlgButtonChecked(kComponent)) return kStepComponent;
  if (page.IsDlgButtonChecked(kModel)) return kStepModel;
  return kStepSymbolic;
}

// A list is typed into the From box, so To and Step are disabled for it. Their texts stay and are
// still read into the record.
void CSteppingDlg::EnableForMethod() {
  const bool list = page.IsDlgButtonChecked(kList) != 0;
  for (UINT id : {kToEdit, kStepEdit, kToLabel, kStepLabel}) page.EnableDlgItem(id, !list);
  page.SetDlgItemText(kFromLabel, list ? "&List" : "&From");
}

void CSteppingDlg::FillTargets(int index) {
  CControl* box = PageItem(kTargetBox);
  if (!box) return;
  box->ResetContent();
  ParamNameList targets;
  // For the shown record the radio buttons count, since after a click on another kind the settings
  // word is still the old one until Exchange(2).
  ListStepTargets(view_.Circuit(), index == shown ? KindOfPage() : uint32_t(SteppingDialogSettings()[index]), targets);
  for (const std::string& name : targets.Names()) box->AddString(name);
  const std::string& target = rows_[size_t(index)].target;
  const int found = box->FindStringExact(TrimmedCopy(target));
  // A target the circuit doesn't list stays visible as plain text with nothing selected, and
  // FillParams then leaves the parameter list empty.
  if (found >= 0) box->SetCurSel(found);
  else box->SetWindowText(target);
}

void CSteppingDlg::FillParams(int index) {
  CControl* box = PageItem(kParamBox);
  CControl* targets = PageItem(kTargetBox);
  if (!box || !targets) return;
  box->ResetContent();
  const uint32_t kind = index == shown ? KindOfPage() : uint32_t(SteppingDialogSettings()[index]);
  // A symbol has no parameter.
  box->EnableWindow(!(kind & kStepSymbolic));
  if (kind & kStepSymbolic) return;
  const int selected = targets->GetCurSel();
  if (selected < 0) return;
  ParamNameList params;
  ListStepParameters(view_.Circuit(), kind, targets->GetItemText(selected), params);
  for (const std::string& name : params.Names()) box->AddString(name);
  if (box->GetCount() == 0) return;
  const std::string param = TrimmedCopy(rows_[size_t(index)].param);
  // An exact match wins, then the first entry that begins with the stored text, then the first
  // entry. With "VAL" stored and the entries "TC" and "Value", the exact search fails, "TC" is too
  // short, and "Value" is chosen.
  int choice = box->FindStringExact(param);
  for (int i = 0; choice < 0 && i < box->GetCount(); ++i)
    if (StartsWithNoCase(box->GetItemText(i), param)) choice = i;
  box->SetCurSel(choice < 0 ? 0 : choice);
}

// Does nothing while the selected entry equals the text, unless forced. Text that matches no entry
// selects the first one if nothing was selected before.
void CSteppingDlg::SyncComboSelection(UINT id, bool force) {
  CControl* box = PageItem(id);
  if (!box) return;
  const std::string typed = box->GetWindowText();
  const int selected = box->GetCurSel();
  const bool stale = selected < 0 || box->GetItemText(selected) != typed;
  if (!stale && !force) return;
  const int found = box->FindStringExact(TrimmedCopy(typed));
  if (found >= 0) box->SetCurSel(found);
  else if (box->GetCount() > 0 && selected < 0) box->SetCurSel(0);
}

// The target box was left or a target chosen: a typed name is looked up in
// the list, and the parameters follow the target.
void CSteppingDlg::OnTargetDone() {
  CControl* box = PageItem(kTargetBox);
  if (!box) return;
  const int selected = box->GetCurSel();
  const std::string typed = box->GetWindowText();
  if (selected < 0 || box->GetItemText(selected) != typed) {
    // The name is trimmed and put in upper case before the search, so " r1 " is looked up as "R1"
    // and stays as "R1" if it isn't found.
    const std::string name = AsciiUpperString(TrimmedCopy(typed));
    const int found = box->FindStringExact(name);
    if (found >= 0) box->SetCurSel(found);
    else box->SetWindowText(name);
  }
  rows_[size_t(shown)].target = TrimmedCopy(box->GetWindowText());
  // The parameters are refilled before the refresh, because the refresh reads the parameter box
  // into the record.
  FillParams(shown);
  RefreshCurrentTab();
}

// The Yes and No buttons and the edit boxes aren't handled here; their contents are picked up by
// the next Exchange(2), at the latest on a tab change or OK.
bool CSteppingDlg::OnPageCommand(UINT id, UINT code) {
  switch (id) {
    case kComponent:
    case kModel:
    case kSymbolic:
      if (code != BN_CLICKED) return false;
      // Parameters depend on the selected target and targets on the kind, so the boxes are filled
      // in that order before the page is read back.
      FillTargets(shown);
      FillParams(shown);
      RefreshCurrentTab();
      return true;
    case kLinear:
    case kLog:
    case kList:
      if (code != BN_CLICKED) return false;
      EnableForMethod();
      return true;
    case kTargetBox:
      if (code == CBN_SELCHANGE || code == CBN_KILLFOCUS) OnTargetDone();
      return true;
    case kParamBox:
      if (code == CBN_SELCHANGE || code == CBN_KILLFOCUS) {
        SyncComboSelection(kParamBox, false);
        RefreshCurrentTab();
      }
      return true;
    default: return false;
  }
}

LRESULT CSteppingDlg::OnNotify(WPARAM wParam, LPARAM lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (UINT(wParam) == kTabs && header && header->code == TCN_SELCHANGE) {
    // The tab control has already moved, but shown still names the old record. Going from the
    // first tab to the fifth stores the page into record 0, relabels that tab, and then
    // Exchange(3) sets shown to 4.
    Exchange(2);
    if (shown >= 0) SetTabLabel(shown, false);
    Exchange(3);
    // FillParams may have chosen a parameter other than the stored one, so the page is read back
    // to bring the record and label in line.
    RefreshCurrentTab();
    return 0;
  }
  return CDialog2::OnNotify(wParam, lParam);
}

void CSteppingDlg::ShowPrompt(CWnd* control) {
  if (!promptBar.IsWindow() || !promptBar.IsWindowVisible() || !control) return;
  // The help id is looked up relative to the window that holds the control, either the page or the
  // dialog itself.
  CDialog* owner = control->GetParent() == &page ? static_cast<CDialog*>(&page) : static_cast<CDialog*>(this);
  // The tab control and the page explain nothing of their own.
  const int id = HelpIdFromControl(owner, control);
  promptBar.ShowPrompt(id == int(kTabs) || id == int(kPageTemplate) ? 0 : UINT(id));
}

bool CSteppingDlg::OnSetCursor(CWnd* window, UINT, UINT) {
  // The page is passed over here because its controls report through the page's own OnSetCursor.
  if (window && window != this && window != &page) ShowPrompt(window);
  return false;
}

void CSteppingDlg::OnOK() {
  // The shown page goes into the copy first, then the whole copy into the plot view. The
  // simultaneous switch isn't part of the copy and is read straight from its button, before the
  // base class ends the dialog.
  Exchange(2);
  Exchange(1);
  view_.Analysis().simultaneous[analysis_] = IsDlgButtonChecked(kSimultaneous) != 0;
  if (CDraw* doc = GetUiState().analysis.docView) doc->OnDocumentChanged();
  CDialog2::OnOK();
}

void OpenSteppingDialog() {
  CG2DDraw* view = AnalysisPlotView();
  const int analysis = GetUiState().analysis.currentAnalysis;
  // The analysis number indexes the per-analysis records, so anything outside 0 to 2 is refused,
  // and the Limits dialog then stays open.
  if (!view || analysis < 0 || analysis > 2) return;
  CloseAnalysisLimitsDialog();
  CSteppingDlg dialog(*view, analysis, GetMainMDIFrame());
  dialog.DoModal();
}

}  // namespace kv
