// The bases of the program's dialogs, property sheets and pages: the count
// of nested modal dialogs (application accelerators stop while it is not
// zero), remembered positions, OK / Apply / Cancel broadcast to the pages
// that were shown, prompt lines and context help ids, and two variants: the
// self-closing note and the dialogs that the Run key (F2) closes.
#pragma once

#include <string>

#include "platform/dialog.h"
#include "ui/status_bar2.h"

namespace kv {

// Places a window at a remembered top-left corner, or centres it on its
// parent when the point is null, (-1, -1) or off the screen.
void PlaceAtSavedPosition(platform::CWnd* window, platform::CPoint* point);

class CDialog2 : public platform::CDialog {
 public:
  CDialog2(platform::UINT templateId, platform::CPoint* savedPos, platform::CWnd* parent);
  explicit CDialog2(platform::CPoint* savedPos);

  platform::CPoint* savedPos = nullptr;

  int DoModal() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  // The Help button (9) opens help with the template id as its context.
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // F1 opens help with the template id as its context, as the Help button does.
  bool PreTranslateMessage(platform::MSG& msg) override;
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
  void SavePos();
  void EndDialogSavePos(int code);
  void OnModelessClose();
  // Frees the field's heap text and fills it with the item's text.
  char* GetItemTextAlloc(char*& field, platform::UINT id);
  static int HelpIdFromControl(platform::CDialog* dialog, platform::CWnd* window);
};

void SetItemDouble(platform::CDialog* dialog, platform::UINT id, double value);

// Opens help at a context id; installed by the help viewer (none: nothing).
using HelpContextFn = void (*)(platform::UINT context);
HelpContextFn& DialogHelpHook();
// Told of a dialog or sheet whose window is going, before it goes: a
// window it owns (the help viewer beside a modal dialog) closes first.
using DialogGoingFn = void (*)(platform::CWnd* dialog);
DialogGoingFn& DialogGoingHook();

class CPropertySheet2;

// The sheet's Help: help for the active page (an embedded sheet's own outer page).
constexpr platform::UINT kCmdSheetHelp = 57670;
constexpr platform::UINT kCmdDefaults = 1348;

class CPropertyPage2 : public platform::CPropertyPage {
 public:
  explicit CPropertyPage2(platform::UINT templateId = 0, platform::UINT captionId = 0);
  CStatusBar2* promptBar = nullptr;
  int initialised = 0;
  int appliedByApply = 0;
  platform::UINT helpId = 0;
  CPropertySheet2* owner = nullptr;

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnApply() override;
  // The "Default" button (1348): pages that have one restore their defaults.
  virtual void OnDefaults() {}
  virtual bool OnSetCursorHelp(platform::CWnd* window, platform::UINT hitTest, platform::UINT message);
  virtual int HelpIdFromControl(platform::CWnd* window);
  virtual void ShowControlHelp(platform::CWnd* window);
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override {
    return OnSetCursorHelp(window, hitTest, message);
  }
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;

  void SetItemFormatted(platform::UINT id, const char* format, double a, double b = 0);
  double GetItemValue(platform::UINT id, int* error);
  void GetItemDouble(double& target, platform::UINT id, double minimum, double maximum);
  void GetItemInt(int& target, platform::UINT id, int minimum, int maximum);
};

class CPropertySheet2 : public platform::CPropertySheet {
 public:
  CPropertySheet2(const std::string& caption, platform::CPoint* savedPos, platform::CWnd* parent, int* savedStartPage);
  ~CPropertySheet2() override;

  platform::CPoint* savedPos = nullptr;
  int* savedStartPage = nullptr;  // kept between openings (a RunMemory)
  int isChild = 0;
  CStatusBar2 promptBar;  // the one-pane prompt line at the bottom (id 59393)
  int applied = 0;
  int okVeto = 0;

  int DoModal() override;
  bool OnInitDialog() override;
  virtual int OnSheetApply();
  virtual void OnSheetCancel();
  virtual int OnSheetOK();
  void EndDialogSavePos(int code);
  bool CreateChildSheet(platform::CWnd* parent, const platform::CRect& rect);
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  // F1: help for the page shown, as the Help button.
  bool PreTranslateMessage(platform::MSG& msg) override;
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
  bool OnSetCursor(platform::CWnd* window, platform::UINT hitTest, platform::UINT message) override;
  platform::LRESULT OnNotify(platform::WPARAM wParam, platform::LPARAM lParam) override;
};

// The self-closing note (dialog 3890): shown for the "Warning Time" in
// seconds, or not at all when that is 0.
class CTimedNoteDlg : public CDialog2 {
 public:
  CTimedNoteDlg(platform::CWnd* parent, platform::UINT templateId, const std::string& text, double seconds);
  bool OnInitDialog() override;
  void OnTimer(platform::UINT id) override;
  void OnOK() override;
  void OnCancel() override;
  bool shown = false;

 private:
  std::string text_;
  double seconds_;
};

// A dialog that F2 (table 520) ends with OK and then starts the run.
class CRunKeyDialog : public CDialog2 {
 public:
  using CDialog2::CDialog2;
  bool PreTranslateMessage(platform::MSG& msg) override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
};

// List and combo helpers.
void FillNumberCombo(platform::CControl* combo, int count, int selection);
void ComboSetSel1(platform::CControl* combo, int index);
int ComboGetSel1(platform::CControl* combo);
int ComboAddItem(platform::CControl* combo, const char* text, std::intptr_t data);
std::intptr_t ComboGetSelData(platform::CControl* combo);
int ListBoxAddItem(platform::CControl* list, const char* text, std::intptr_t data);
std::intptr_t ListBoxGetSelData(platform::CControl* list);

}  // namespace kv
