// Dialogs built from dialog templates: controls by id, positions in dialog
// units, Win32-style item access. A modal dialog runs through the one modal
// runner, which the native backend supplies and which tests and batch mode
// replace to answer dialogs and message boxes without a user.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notify.h"
#include "platform/resource_registry.h"
#include "platform/wnd.h"

namespace kv::platform {

class CControl;
// A control that edits an item's text in place in an Edit child (the list
// and tree views): Enter ends the edit, Esc cancels it, and the edit losing
// the keyboard ends it.
class LabelEditHost {
 public:
  virtual ~LabelEditHost() = default;
  virtual CControl* GetEditControl() const = 0;
  virtual void EndLabelEdit(bool cancel) = 0;
};

// A dialog control: button, check box, radio button, group box, edit, static
// text, combo box, list box, progress bar, up-down ("msctls_updown32") or tab
// control ("SysTabControl32": its tabs are the items, the current tab the
// selection; a click asks the parent with TCN_SELCHANGING, which may keep
// the old tab, then tells it TCN_SELCHANGE), chosen by class.
class CControl : public CWnd {
 public:
  // Buttons
  int GetCheck() const { return check_; }
  void SetCheck(int state);
  // Combo and list boxes
  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return int(items_.size()); }
  std::string GetItemText(int index) const;
  int SetCurSel(int index);
  int GetCurSel() const { return curSel_; }
  int SetItemData(int index, std::intptr_t data);
  std::intptr_t GetItemData(int index) const;
  int FindStringExact(std::string_view text) const;
  // The first item from `start` + 1 on (wrapping) that begins with `prefix`,
  // without regard to case; -1 when none does.
  int FindString(int start, std::string_view prefix) const;
  // List boxes of several choices (LBS_MULTIPLESEL, LBS_EXTENDEDSEL): the
  // chosen items in list order; SetSel(-1, ...) sets them all.
  bool GetSel(int index) const;
  int GetSelCount() const { return int(selItems_.size()); }
  const std::vector<int>& GetSelItems() const { return selItems_; }
  void SetSel(int index, bool select = true);
  // The first item shown: SetTopIndex scrolls it to the top (as far as the
  // list can scroll).
  int SetTopIndex(int index);
  int GetTopIndex() const { return topIndex_; }
  const std::vector<std::string>& Items() const { return items_; }
  // Check list boxes (class "CheckListBox"): a check box before every item;
  // the user's click on one toggles it and tells the parent CLBN_CHKCHANGE.
  int GetItemCheck(int index) const;
  void SetItemCheck(int index, int state);
  void NativeItemChecked(int index, int state);
  // Owner-drawn combo boxes (CBS_OWNERDRAWFIXED): the height of the entries
  // (any index from 0) and of the selection field (-1), in pixels
  // (CB_SETITEMHEIGHT). The owner is asked once, when the control is made
  // (WM_MEASUREITEM); 0 leaves the font's height.
  void SetItemHeight(int index, int height);
  int GetItemHeight(int index) const { return itemHeights_[index < 0 ? 0 : 1]; }
  bool IsOwnerDrawn() const;
  // A list box item's rectangle in the client area as shown (LB_GETITEMRECT);
  // false for an item the list does not hold, and without a toolkit, which
  // alone lays the items out.
  bool GetItemRect(int index, CRect* rect) const;
  // Progress bars
  void SetRange(int low, int high);
  void SetPos(int pos);
  int GetPos() const { return pos_; }
  int RangeLow() const { return low_; }
  int RangeHigh() const { return high_; }
  // Up-down controls: the buddy edit shows the position as an integer. A
  // step reads the buddy's number, moves it by `delta` within the range,
  // writes it back and tells the buddy's parent (EN_CHANGE), as typing would.
  void SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const { return buddy_; }
  void Step(int delta);

  // One-line edits: the selection (EM_SETSEL: an end of -1 selects to the
  // end of the text, a start of -1 only removes the selection; EM_GETSEL),
  // and typing over it (EM_REPLACESEL, which tells the parent EN_CHANGE).
  void SetEditSel(int start, int end);
  void GetEditSel(int& start, int& end) const { start = selStart_, end = selEnd_; }
  void ReplaceSel(std::string_view text);
  // Edits: the most characters the user may type (EM_LIMITTEXT; 0: no
  // limit). Text the program sets is not held to it.
  void LimitText(int chars);
  int GetLimitText() const { return limit_; }
  // Tab stops of list boxes and multi-line edits (LB_SETTABSTOPS,
  // EM_SETTABSTOPS), in dialog units from the control's left edge; with
  // none given a tab goes to the next multiple of 32 units.
  void SetTabStops(std::vector<int> dialogUnits);
  // The tab stops in pixels of the dialog's font, `count` of them (the
  // given ones, then on at the last step).
  std::vector<int> TabStopPixels(int count) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A control that handles the right button itself (OnRButtonDown) instead
  // of the toolkit's own context menu.
  virtual bool TakesRightButton() const { return false; }

  // The backend reports user input (check toggled, selection made).
  void NativeChecked(int state) { check_ = state; }
  void NativeSelected(int index) { curSel_ = index; }
  void NativeSelectedItems(std::vector<int> rows) { selItems_ = std::move(rows); }
  void NativeTopIndex(int index) { topIndex_ = index; }
  void NativeEditSelection(int start, int end) { selStart_ = start, selEnd_ = end; }

  // Controls made at run time by their dialog or list belong to them and go
  // with their windows; a control that is a member of a C++ object stays.
  void DeleteWhenDestroyed() { autoDelete_ = true; }
  void PostNcDestroy() override {
    if (autoDelete_) delete this;
  }

 protected:
  bool autoDelete_ = false;
  int check_ = 0;
  std::vector<std::string> items_;
  std::vector<std::intptr_t> data_;
  std::vector<int> itemChecks_;
  int curSel_ = -1;
  std::vector<int> selItems_;
  int topIndex_ = 0;
  int low_ = 0, high_ = 100, pos_ = 0;
  CWnd* buddy_ = nullptr;
  int limit_ = 0;
  std::vector<int> tabStops_;
  int selStart_ = 0, selEnd_ = 0;
  int itemHeights_[2] = {0, 0};  // selection field, entries
};

// A click on an automatic radio button: it is checked and the other
// automatic radio buttons of its group cleared. A group starts at a control
// with WS_GROUP and runs to the next one.
void CheckAutoRadioButton(CControl& button);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally through the modal runner; returns the end code.
  virtual int DoModal();
  // Creates the dialog modeless.
  bool Create(UINT templateId, CWnd* parent);
  void EndDialog(int result);
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }
  UINT TemplateId() const { return templateId_; }
  void SetTemplateId(UINT id) { templateId_ = id; }
  bool IsModal() const { return modal_; }
  CWnd* ParentWindow() const { return parentWindow_; }
  // The template in use: the registered one, or one set in code.
  const DialogTemplate* Template() const;
  void SetTemplate(const DialogTemplate& t);

  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Item access.
  CControl* GetDlgItem(UINT id) const;
  void SetDlgItemText(UINT id, std::string_view text);
  std::string GetDlgItemText(UINT id) const;
  void SetDlgItemInt(UINT id, int value, bool isSigned = true);
  int GetDlgItemInt(UINT id, bool* ok = nullptr, bool isSigned = true) const;
  void CheckDlgButton(UINT id, int state);
  int IsDlgButtonChecked(UINT id) const;
  void CheckRadioButton(UINT first, UINT last, UINT checked);
  int GetCheckedRadioButton(UINT first, UINT last) const;
  void EnableDlgItem(UINT id, bool enable);
  void ShowDlgItem(UINT id, bool show);
  // Presses a button as the user would (a test or batch answer uses it).
  void ClickButton(UINT id);

  // Dialog units to pixels with this dialog's font.
  void MapDialogRect(CRect& rect) const;
  CSize BaseUnits() const;
  // The font the template names, which its controls show.
  LogFont DialogFont() const;
  // Adds a control at run time (pixel rectangle).
  CControl* CreateControl(std::string_view className, std::string_view text, unsigned style, const CRect& rect, UINT id);
  // Builds the window and controls from the template and sends WM_INITDIALOG.
  bool CreateFromTemplate(CWnd* parent, bool modal);
  // Builds the dialog as a child window of `parent` at a point of its client
  // area (a page inside another dialog); its controls tell it, not the parent.
  bool CreateChild(UINT templateId, CWnd* parent, CPoint topLeft);
  // The template's controls, made in the dialog's window.
  void CreateTemplateControls();

 protected:
  UINT templateId_ = 0;
  CWnd* parentWindow_ = nullptr;
  std::unique_ptr<DialogTemplate> ownTemplate_;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = 0;
};

// One modal run: the runner gets the dialog, fully built and initialised, and
// returns when the dialog has ended (EndDialog) with its result.
using ModalRunner = std::function<int(CDialog& dialog)>;
// Installs a runner (an empty one restores the default); returns the previous.
ModalRunner SetModalRunner(ModalRunner runner);
// The default: the backend's native loop; with no backend, the dialog is
// cancelled (a message box answers its first button).
int RunModalDefault(CDialog& dialog);
int RunModal(CDialog& dialog);

// Property pages and sheets. A page is a dialog template shown as a tab; a
// sheet holds the pages with OK, Cancel, Apply (12321) and Help (9). Pages
// are created when first shown.
class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  explicit CPropertyPage(UINT templateId = 0, UINT captionId = 0);
  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  virtual bool OnApply() {
    OnOK();
    return true;
  }
  // Wizard mode: Back and Next answer 0 for the page before or after this
  // one, -1 to stay, or the template id of the page to go to; Finish
  // answers whether the wizard may end.
  virtual LRESULT OnWizardBack() { return 0; }
  virtual LRESULT OnWizardNext() { return 0; }
  virtual bool OnWizardFinish() { return true; }
  void OnOK() override {}
  void OnCancel() override {}
  void SetModified(bool changed = true);
  bool IsModified() const { return modified_; }
  CPropertySheet* Sheet() const { return sheet_; }
  std::string Caption() const;
  void PostNcDestroy() override {}

 private:
  friend class CPropertySheet;
  CPropertySheet* sheet_ = nullptr;
  UINT captionId_ = 0;
  bool modified_ = false;
};

constexpr UINT ID_APPLY_NOW = 12321;
constexpr UINT AFX_IDC_TAB_CONTROL = 12320;
// The buttons of a sheet in wizard mode; Finish is also the end code.
constexpr UINT ID_WIZBACK = 12323;
constexpr UINT ID_WIZNEXT = 12324;
constexpr UINT ID_WIZFINISH = 12325;
// SetWizardButtons: Back enabled; Next shown; Finish shown in Next's place.
constexpr unsigned PSWIZB_BACK = 1, PSWIZB_NEXT = 2, PSWIZB_FINISH = 4;

class CPropertySheet : public CDialog {
 public:
  explicit CPropertySheet(std::string_view caption = {}, CWnd* parent = nullptr, int startPage = 0);
  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return int(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  int GetActiveIndex() const { return active_; }
  bool SetActivePage(int index);
  const std::string& Caption() const { return caption_; }
  // Builds the sheet as a child window of `parent` (an embedded sheet).
  bool CreateChild(CWnd* parent, const CRect& rect);
  int DoModal() override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
  // Esc and the close box act as the sheet's Cancel button: its pages hear
  // of it as they do of a click on the button.
  void OnCancel() override;
  void ApplyEnabled(bool on);
  // Wizard mode (before DoModal): no tabs; Back, Next or Finish, Cancel and
  // Help instead of OK, Cancel, Apply and Help; the pages are gone through
  // in turn, each deciding where Back and Next lead.
  void SetWizardMode() { wizard_ = true; }
  bool IsWizardMode() const { return wizard_; }
  void SetWizardButtons(unsigned flags);

 protected:
  bool BuildSheet(CWnd* parent, bool modal, bool child, const CRect* rect);
  CControl* Tabs() const;
  std::vector<CPropertyPage*> pages_;
  std::string caption_;
  int active_ = 0;
  bool wizard_ = false;
  // Goes to the page Back or Next chose (0: the one before or after).
  void WizardStep(LRESULT choice, int direction);
};

}  // namespace kv::platform
