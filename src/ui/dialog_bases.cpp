/*
 * Supplies the shared behaviour of dialogs, property sheets and their pages, along with timed
 * notes and helpers for combo and list boxes. A modal run is bracketed by the opening and closed
 * hooks and counted in the shared UI state, while the init handlers register the window and place
 * it. A page with an owner passes its OK or Cancel up to that sheet; the sheet then calls each
 * initialised page with the owner link cleared, so the call ends in the page itself. Positions go
 * back through a pointer the caller supplies, and help requests go through one hook.
 */
#include "ui/dialog_bases.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>
#include <utility>

#include "core/c_locale.h"
#include "core/heap_string.h"
#include "core/numbers.h"
#include "platform/resource_registry.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"
#include "platform/window_placement.h"
#include "ui/frame_view.h"
#include "ui/status_bar2.h"
#include "ui/ui_state.h"

namespace kv {

using namespace kv::platform;

namespace {
constexpr UINT kRunCommand = 16067;
constexpr UINT kTimedNoteTimer = 500;

CRect ScreenRect() {
  if (WindowBackend* b = GetBackend()) return b->ScreenRect();
  return {0, 0, 1024, 768};
}
}  // namespace

void PlaceAtSavedPosition(CWnd* window, CPoint* point) {
  if (!window) return;
  CRect screen = ScreenRect();
  CRect r = window->GetWindowRect();
  // The point (-1, -1) means no saved position. A saved corner must also leave 20 pixels on the
  // screen: at 1024 by 768, x = 1003 is accepted and x = 1004 is centred instead, while y may
  // reach 748. Negative coordinates are moved to 0, not rejected.
  if (point && !(point->x == -1 && point->y == -1) && point->x + 20 < screen.Width() && point->y + 20 <= screen.Height()) {
    int x = std::max(0, point->x), y = std::max(0, point->y);
    window->MoveWindow(CRect{x, y, x + r.Width(), y + r.Height()}, false);
    return;
  }
  // Centred on the main window, or on the screen.
  window->MoveWindow(platform::CentredOverMainWindow({r.Width(), r.Height()}), false);
}

// ---------------------------------------------------------------- CDialog2

CDialog2::CDialog2(UINT templateId, CPoint* pos, CWnd* parent) : CDialog(templateId, parent), savedPos(pos) {}
CDialog2::CDialog2(CPoint* pos) : CDialog(0, nullptr), savedPos(pos) {}

int CDialog2::DoModal() {
  UiState& s = GetUiState();
  // The hook runs before the depth is raised, and its counterpart after it is lowered, so neither
  // sees this dialog counted. OnInitDialog registers the current dialog.
  if (auto opening = GetFrameViewHooks().dialogOpening) opening();
  ++s.modalDepth;
  int result = CDialog::DoModal();
  s.currentDialog = nullptr;
  --s.modalDepth;
  if (auto closed = GetFrameViewHooks().dialogClosed) closed();
  return result;
}

namespace {
// A Help button works only where a help viewer is installed: greyed without.
void GreyHelpWithoutViewer(CWnd& dialog) {
  if (DialogHelpHook()) return;
  for (CWnd* child : dialog.Children())
    if (child->GetDlgCtrlID() == IDHELP) child->EnableWindow(false);
}
}  // namespace

bool CDialog2::OnInitDialog() {
  // The base goes first: the greying below walks the child controls, and the placement needs the
  // window's size.
  bool r = CDialog::OnInitDialog();
  GreyHelpWithoutViewer(*this);
  GetUiState().currentDialog = this;
  PlaceAtSavedPosition(this, savedPos);
  return r;
}

void CDialog2::SavePos() {
  // Positions during a walkthrough are not the user's, so they must not replace the saved one.
  if (!savedPos || GetUiState().walkthroughPlaying) return;
  CRect r = GetWindowRect();
  *savedPos = {r.left, r.top};
}

void CDialog2::OnOK() {
  // The position is read while the window still exists, before the base ends the dialog.
  SavePos();
  CDialog::OnOK();
}

void CDialog2::OnCancel() {
  SavePos();
  CDialog::OnCancel();
}

// Returns a reference, so the same call installs the hook and reads it; null means that no help
// viewer is there.
HelpContextFn& DialogHelpHook() {
  static HelpContextFn hook = nullptr;
  return hook;
}

namespace {
bool IsPlainF1(const MSG& msg) {
  return msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && (unsigned(msg.lParam) & MOD_MASK) == 0;
}
}  // namespace

DialogGoingFn& DialogGoingHook() {
  static DialogGoingFn hook = nullptr;
  return hook;
}

LRESULT CDialog2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs before the base handles the message, so the hook is told of the dialog before its
  // destruction is processed.
  if (message == WM_DESTROY)
    if (DialogGoingFn going = DialogGoingHook()) going(this);
  return CDialog::WindowProc(message, wParam, lParam);
}

LRESULT CPropertySheet2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY)
    if (DialogGoingFn going = DialogGoingHook()) going(this);
  return CPropertySheet::WindowProc(message, wParam, lParam);
}

bool CDialog2::PreTranslateMessage(MSG& msg) {
  if (IsPlainF1(msg) && DialogHelpHook()) {
    DialogHelpHook()(templateId_);
    return true;
  }
  return CDialog::PreTranslateMessage(msg);
}

bool CDialog2::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The base has first claim on the command; the Help button is handled here only if nothing else
  // took it.
  if (CDialog::OnCommand(wParam, lParam)) return true;
  if (LOWORD(wParam) == IDHELP && HIWORD(wParam) == BN_CLICKED) {
    if (HelpContextFn show = DialogHelpHook()) show(templateId_);
    return true;
  }
  return false;
}

void CDialog2::EndDialogSavePos(int code) {
  SavePos();
  EndDialog(code);
}

void CDialog2::OnModelessClose() {
  DestroyWindow();
  UiState& s = GetUiState();
  // Each pointer is cleared only if it names this dialog, so another dialog's registration
  // survives.
  if (s.activeModeless == this) s.activeModeless = nullptr;
  if (s.currentDialog == this) s.currentDialog = nullptr;
  if (CWinApp* app = CWinApp::Current(); app && app->m_pMainWnd && CWnd::IsLiveWindow(app->m_pMainWnd))
    app->m_pMainWnd->BringWindowToTop();
}

char* CDialog2::GetItemTextAlloc(char*& field, UINT id) {
  std::string text = GetDlgItemText(id);
  return SetString(field, text.c_str());
}

int CDialog2::HelpIdFromControl(CDialog* dialog, CWnd* window) {
  if (!window) return 0;
  if (window != dialog) {
    // The edit field of a combo box reports the combo box.
    CWnd* target = window;
    if (CWnd* p = window->GetParent(); p && p != dialog && strcasecmp(p->ClassName().c_str(), "combobox") == 0) target = p;
    int id = int(target->GetDlgCtrlID());
    if (id == 8) return 23;
    // A control without an id falls through to the lookup by mouse position.
    if (id != 0) return id;
  }
  // Over the dialog itself (a disabled control sends nothing of its own):
  // the control under the mouse, if it is one that explains itself.
  WindowBackend* b = GetBackend();
  if (!dialog || !b) return 0;
  CWnd* child = dialog->ChildWindowFromPoint(dialog->ScreenToClient(b->GetCursorPos()));
  if (!child || child->GetDlgCtrlID() == 0 || !child->IsWindowVisible()) return 0;
  if (child->ClassName() == "Static") return 0;
  // Only buttons whose low three style bits are zero count, such as a plain push button; a check
  // box (2) or a group box (7) gives 0.
  if (child->ClassName() == "Button" && (child->GetStyle() & 7) != 0) return 0;
  return int(child->GetDlgCtrlID());
}

void SetItemDouble(CDialog* dialog, UINT id, double value) {
  char buffer[100];
  // Eight significant digits: 0.123456789 is shown as 0.12345679.
  FormatC(buffer, sizeof buffer, "%.8g", value);
  dialog->SetDlgItemText(id, buffer);
}

// ---------------------------------------------------------------- pages

CPropertyPage2::CPropertyPage2(UINT templateId, UINT captionId)
    : CPropertyPage(templateId, captionId), helpId(templateId) {}

bool CPropertyPage2::OnInitDialog() {
  // The sheet's OK, Apply and Cancel skip pages without this mark, since a page that was never
  // opened has no controls to read.
  initialised = 1;
  // A prompt bar assigned beforehand is kept; otherwise the page borrows the one of its sheet.
  if (!promptBar)
    if (auto* sheet = dynamic_cast<CPropertySheet2*>(Sheet())) promptBar = &sheet->promptBar;
  return CPropertyPage::OnInitDialog();
}

bool CPropertyPage2::OnSetCursorHelp(CWnd* window, UINT, UINT) {
  // A page of an embedded sheet leaves its prompts to the dialog around
  // it; a page its own sheet owns (Enter and Escape going to that sheet)
  // explains its controls itself.
  bool embedded = owner != nullptr;
  // Ends with false as soon as the owner is found to hold this page; with a null owner the loop
  // does not start.
  for (int i = 0; embedded && i < owner->GetPageCount(); ++i) embedded = owner->GetPage(i) != this;
  if (!embedded) ShowControlHelp(window);
  return false;
}

bool CPropertyPage2::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kCmdDefaults && HIWORD(wParam) == BN_CLICKED) {
    OnDefaults();
    return true;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

void CPropertyPage2::OnOK() {
  // During a sheet's broadcast the owner is null, so this base version does nothing and the call
  // does not return to the sheet.
  if (owner) owner->OnSheetOK();
}

void CPropertyPage2::OnCancel() {
  if (owner) owner->OnSheetCancel();
}

bool CPropertyPage2::OnApply() {
  OnOK();
  return true;
}

int CPropertyPage2::HelpIdFromControl(CWnd* window) { return CDialog2::HelpIdFromControl(this, window); }

void CPropertyPage2::ShowControlHelp(CWnd* window) {
  if (promptBar && promptBar->IsWindow() && promptBar->IsWindowVisible())
    promptBar->ShowPrompt(UINT(HelpIdFromControl(window)));
}

void CPropertyPage2::SetItemFormatted(UINT id, const char* format, double a, double b) {
  char buffer[100];
  // Both values are always passed; a format with a single conversion simply ignores b.
  FormatC(buffer, sizeof buffer, format, a, b);
  SetDlgItemText(id, buffer);
}

double CPropertyPage2::GetItemValue(UINT id, int* error) {
  std::string text = GetDlgItemText(id);
  // Passing null for error picks the parser that reports no failure; callers that must reject bad
  // input need to pass a variable.
  if (!error) return ParseValue(text.c_str());
  return EvaluateValue(text.c_str(), error);
}

void CPropertyPage2::GetItemDouble(double& target, UINT id, double minimum, double maximum) {
  int error = 0;
  double v = GetItemValue(id, &error);
  // Input that fails, lies outside the inclusive range or is NaN leaves target alone. The field is
  // then rewritten from target: with a range of 0 to 1 and a target of 0.5, typing 3 brings back
  // 0.5.
  if (error == 0 && v >= minimum && v <= maximum) target = v;
  SetItemFormatted(id, "%.16g", target);
}

void CPropertyPage2::GetItemInt(int& target, UINT id, int minimum, int maximum) {
  int error = 0;
  double v = GetItemValue(id, &error);
  if (error == 0 && std::isfinite(v)) {
    // Clamped before the cast, because converting a double beyond the range of int is undefined.
    // The fraction is dropped before the limits are tested, so 10.9 passes a maximum of 10 as 10,
    // while 1e12 becomes 2147483647 and is tested as that.
    double t = std::trunc(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    int i = int(t);
    if (i >= minimum && i <= maximum) target = i;
  }
  SetDlgItemInt(id, target, true);
}

// ---------------------------------------------------------------- sheets

CPropertySheet2::CPropertySheet2(const std::string& caption, CPoint* pos, CWnd* parent, int* startPage)
    : CPropertySheet(caption, parent, startPage ? *startPage : 0), savedPos(pos), savedStartPage(startPage) {}

CPropertySheet2::~CPropertySheet2() = default;

int CPropertySheet2::DoModal() {
  UiState& s = GetUiState();
  if (auto opening = GetFrameViewHooks().dialogOpening) opening();
  ++s.modalDepth;
  s.currentDialog = this;
  int result = CPropertySheet::DoModal();
  s.currentDialog = nullptr;
  --s.modalDepth;
  if (auto closed = GetFrameViewHooks().dialogClosed) closed();
  return result;
}

bool CPropertySheet2::OnInitDialog() {
  bool r = CPropertySheet::OnInitDialog();
  GreyHelpWithoutViewer(*this);
  // An embedded sheet keeps its size and starts at the origin. It does not become the current
  // dialog, attach a prompt bar or use savedPos.
  if (isChild) {
    CRect own = GetWindowRect();
    MoveWindow(CRect{0, 0, own.Width(), own.Height()}, false);
  } else {
    GetUiState().currentDialog = this;
    // The prompt line explains the control under the mouse.
    if (GetUiState().promptsOn) promptBar.AttachToDialog(this);
    if (savedPos) PlaceAtSavedPosition(this, savedPos);
  }
  return r;
}

bool CPropertySheet2::OnSetCursor(CWnd* window, UINT, UINT) {
  if (!promptBar.IsWindow() || !promptBar.IsWindowVisible() || !window) return false;
  // The sheet's own area counts as id 0. Other controls return false, which leaves them to the
  // default handling.
  UINT id = window == this ? 0 : window->GetDlgCtrlID();
  switch (id) {
    case 0: case IDOK: case IDCANCEL: case IDHELP: case ID_APPLY_NOW: promptBar.ShowPrompt(id); return true;
    default: return false;
  }
}

bool CPropertySheet2::CreateChildSheet(CWnd* parent, const CRect& rect) {
  // Set before the window is created, because OnInitDialog, OnSheetOK and OnSheetCancel choose the
  // embedded behaviour by this flag.
  isChild = 1;
  return CreateChild(parent, rect);
}

void CPropertySheet2::EndDialogSavePos(int code) {
  if (savedPos && !GetUiState().walkthroughPlaying) {
    CRect r = GetWindowRect();
    *savedPos = {r.left, r.top};
  }
  EndDialog(code);
}

int CPropertySheet2::OnSheetOK() {
  // Taking the focus makes the field being edited lose it, so its focus-loss handling runs before
  // the pages read their values.
  SetFocus();
  for (int i = 0; i < GetPageCount(); ++i) {
    auto* page = dynamic_cast<CPropertyPage2*>(GetPage(i));
    if (!page || !page->initialised) continue;
    CPropertySheet2* keep = page->owner;
    page->owner = nullptr;  // the broadcast reaches the page itself, not back here
    page->OnOK();
    page->owner = keep;
    // A page vetoes by setting okVeto in its OnOK. The sheet stays open and later pages are not
    // called, but pages before it have already run their OnOK. The exchange clears the veto so
    // that the next OK starts afresh.
    if (okVeto) return std::exchange(okVeto, 0);
  }
  // An embedded sheet leaves closing to the dialog around it.
  if (!isChild) EndDialogSavePos(IDOK);
  return 0;
}

int CPropertySheet2::OnSheetApply() {
  // Cancel does not reset this, so it still tells afterwards that Apply was used.
  applied = 1;
  for (int i = 0; i < GetPageCount(); ++i) {
    auto* page = dynamic_cast<CPropertyPage2*>(GetPage(i));
    if (!page || !page->initialised) continue;
    CPropertySheet2* keep = page->owner;
    page->owner = nullptr;
    // Apply uses the same OnOK as closing with OK; appliedByApply lets the page tell afterwards
    // that it was committed this way.
    page->OnOK();
    page->owner = keep;
    page->appliedByApply = 1;
    page->SetModified(false);
  }
  ApplyEnabled(false);
  return 0;
}

void CPropertySheet2::OnSheetCancel() {
  for (int i = 0; i < GetPageCount(); ++i) {
    auto* page = dynamic_cast<CPropertyPage2*>(GetPage(i));
    if (!page || !page->initialised) continue;
    CPropertySheet2* keep = page->owner;
    page->owner = nullptr;
    page->OnCancel();
    page->owner = keep;
  }
  // Ends directly, without EndDialogSavePos, so savedPos keeps its earlier value.
  if (!isChild) EndDialog(IDCANCEL);
}

bool CPropertySheet2::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK: OnSheetOK(); return true;
    case IDCANCEL: OnSheetCancel(); return true;
    case ID_APPLY_NOW: OnSheetApply(); return true;
    case IDHELP: case kCmdSheetHelp: {
      // Help for the page shown; inside an embedded sheet, the outer one's.
      CPropertySheet* sheet = this;
      if (auto* page = dynamic_cast<CPropertyPage2*>(GetActivePage()); page && page->owner) sheet = page->owner;
      if (CPropertyPage* page = sheet->GetActivePage())
        if (HelpContextFn show = DialogHelpHook()) show(page->TemplateId());
      return true;
    }
    default: return CPropertySheet::OnCommand(wParam, lParam);
  }
}

bool CPropertySheet2::PreTranslateMessage(MSG& msg) {
  if (IsPlainF1(msg) && DialogHelpHook()) {
    // Sent as a command so that F1 takes the same path as the Help button and picks the same page.
    SendMessage(WM_COMMAND, MAKEWPARAM(kCmdSheetHelp, 0));
    return true;
  }
  return CPropertySheet::PreTranslateMessage(msg);
}

LRESULT CPropertySheet2::OnNotify(WPARAM wParam, LPARAM lParam) {
  // The base handles the notification first, so that GetActiveIndex below gives the page just
  // selected.
  LRESULT result = CPropertySheet::OnNotify(wParam, lParam);
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // The user's page is kept; a walkthrough's is not.
  if (hdr && hdr->code == TCN_SELCHANGE && savedStartPage && !GetUiState().walkthroughPlaying)
    *savedStartPage = GetActiveIndex();
  return result;
}

// ---------------------------------------------------------------- variants

CTimedNoteDlg::CTimedNoteDlg(CWnd* parent, UINT templateId, const std::string& text, double seconds)
    : CDialog2(templateId, nullptr, parent), text_(text), seconds_(seconds) {
  // The note runs inside the constructor, which returns only after it has closed; zero or negative
  // seconds show nothing. Virtual calls made from here stop at this class, so a derived class
  // would not have its overrides called.
  if (seconds_ > 0) {
    shown = true;
    DoModal();
  }
}

bool CTimedNoteDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  SetDlgItemText(101, text_);
  // Whole milliseconds, with the rest cut off: 2.5 seconds give 2500.
  SetTimer(kTimedNoteTimer, UINT(seconds_ * 1000));
  return true;
}

void CTimedNoteDlg::OnTimer(UINT id) {
  if (id == kTimedNoteTimer) OnOK();
}

void CTimedNoteDlg::OnOK() {
  // Reached from the timer, OK and Cancel alike, so the timer is stopped in one place and the
  // result is IDOK in each case.
  KillTimer(kTimedNoteTimer);
  EndDialog(IDOK);
}

void CTimedNoteDlg::OnCancel() { OnOK(); }

bool CRunKeyDialog::PreTranslateMessage(MSG& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    if (const AccelTable* t = FindAccelTable(520))
      if (UINT command = t->Find(int(msg.wParam), unsigned(msg.lParam))) {
        SendMessage(WM_COMMAND, MAKEWPARAM(command, 1));
        return true;
      }
  return CDialog2::PreTranslateMessage(msg);
}

bool CRunKeyDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kRunCommand) {
    OnOK();
    // The dialog is ended first, and the command is posted, not sent, so the main window handles
    // it only after this handler has returned. While a run is active the dialog just closes.
    if (!GetRunControl().runActive)
      if (CWinApp* app = CWinApp::Current(); app && app->m_pMainWnd)
        app->m_pMainWnd->PostMessage(WM_COMMAND, MAKEWPARAM(kRunCommand, 0));
    return true;
  }
  return CDialog2::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- helpers

void FillNumberCombo(CControl* combo, int count, int selection) {
  // A count of 3 adds "1", "2" and "3". The selection is the number shown, not the row, and a
  // negative one leaves the selection untouched.
  for (int i = 1; i <= count; ++i) combo->AddString(std::to_string(i));
  if (selection >= 0) ComboSetSel1(combo, selection);
}

void ComboSetSel1(CControl* combo, int index) {
  if (index == -1) {
    combo->SetCurSel(-1);
    return;
  }
  // Number 3 selects row 2. A number the box refuses, such as 9 in a list of four, falls back to
  // the first row, whereas -1 above clears the selection.
  if (combo->SetCurSel(index - 1) < 0) combo->SetCurSel(0);
}

int ComboGetSel1(CControl* combo) {
  int sel = combo->GetCurSel();
  // The inverse of ComboSetSel1: row 0 gives 1, and no selection gives -1.
  return sel < 0 ? -1 : sel + 1;
}

int ComboAddItem(CControl* combo, const char* text, std::intptr_t data) {
  int index = combo->AddString(text ? text : "");
  if (index < 0) return index;
  // The data is attached at the row AddString reported, since a sorted box may not append. If
  // attaching fails the result is -1, although the text has already been added.
  return combo->SetItemData(index, data) < 0 ? -1 : index;
}

std::intptr_t ComboGetSelData(CControl* combo) {
  int sel = combo->GetCurSel();
  // No selection also gives -1, so an item whose data is -1 cannot be told apart from it.
  return sel < 0 ? -1 : combo->GetItemData(sel);
}

int ListBoxAddItem(CControl* list, const char* text, std::intptr_t data) { return ComboAddItem(list, text, data); }
std::intptr_t ListBoxGetSelData(CControl* list) { return ComboGetSelData(list); }

}  // namespace kv
