/*
 * Runs the small text-input dialogs from a caller-filled descriptor and writes the answers back
 * into it. Run builds a modal dialog that keeps a reference to the descriptor, so the descriptor
 * is both input and output. Initialisation copies its values into the controls, clicks adjust
 * which fields show, and OK reads the controls back. The template id selects which radio buttons
 * and boxes take part, and a click can change it while the dialog is open.
 */
#include "ui/input_dialog.h"

#include <string>

#include "core/heap_string.h"
#include "platform/win_app.h"
#include "ui/dialog_bases.h"

namespace kv {

using namespace kv::platform;

namespace {

UINT Radio(int n) { return kInputRadioFirst + UINT(n); }

class CInputDlg : public CDialog2 {
 public:
  // The base is initialised before desc_, so its arguments come from the parameter d, and Parent
  // is static because no dialog object exists yet.
  explicit CInputDlg(InputDlgDesc& d)
      : CDialog2(d.templateId, (d.flags & InputDlgDesc::kSavedPosition) ? d.position : nullptr, Parent(d)), desc_(d) {}

  bool OnInitDialog() override {
    CDialog2::OnInitDialog();
    SetDlgItemText(kInputEdit, Limited(desc_.text, desc_.textLimit));
    if (desc_.flags & InputDlgDesc::kTwoFields) SetDlgItemText(kInputSecondEdit, Limited(desc_.secondText, desc_.secondLimit));
    // The user cannot type past the field's size either.
    for (auto [id, limit] : {std::pair{kInputEdit, desc_.textLimit}, std::pair{kInputSecondEdit, desc_.secondLimit}})
      if (CControl* edit = GetDlgItem(id); edit && limit > 0) edit->LimitText(limit - 1);
    if (desc_.flags & InputDlgDesc::kCaption) SetWindowText(TextOrEmpty(desc_.caption));
    bool focusSet = false;
    if (desc_.flags & InputDlgDesc::kReadOnly) {
      if (CControl* ok = GetDlgItem(IDOK)) ok->SetFocus();
      if (CControl* edit = GetDlgItem(kInputEdit)) edit->ModifyStyle(0, ES_READONLY);
      focusSet = true;
    }
    switch (desc_.templateId) {
      case kInputPinAnalog:
        // The range covers two buttons, and 'd' picks the second; any other choice, including the
        // initial 0, falls back to the first.
        CheckRadioButton(Radio(0), Radio(1), Radio(desc_.choice == 'd' ? 1 : 0));
        CheckDlgButton(kInputHiddenPin, desc_.hiddenFlag && *desc_.hiddenFlag);
        ShowConnectField();
        break;
      case kInputPinInOut: CheckRadioButton(Radio(0), Radio(1), Radio(desc_.choice == 'o' ? 1 : 0)); break;
      case kInputPinEnable: CheckRadioButton(Radio(0), Radio(1), Radio(desc_.choice == 'e' ? 0 : 1)); break;
      case kInputPinChoice: CheckRadioButton(Radio(0), Radio(2), Radio(desc_.choice == 'e' ? 1 : 2)); break;
      default: break;
    }
    if (desc_.flags & InputDlgDesc::kFocusText)
      if (CControl* edit = GetDlgItem(kInputEdit)) {
        edit->SetFocus();
        focusSet = true;
      }
    // True lets the dialog system assign the default focus; false keeps the focus set above.
    return !focusSet;
  }

  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) {
      UINT id = LOWORD(wParam);
      // Leaves with the button's own id (25) as the result, without going through OnOK, so the
      // edited texts are not copied back here.
      if (id == kInputDelete) {
        EndDialogSavePos(int(kInputDelete));
        return true;
      }
      if (id == IDHELP && (desc_.flags & InputDlgDesc::kHelpId)) {
        if (HelpContextFn show = DialogHelpHook()) show(desc_.helpId);
        return true;
      }
      if (desc_.templateId == kInputPinAnalog && id == kInputHiddenPin) {
        ShowConnectField();
        return true;
      }
      // A path pin names its input and output; enable and reference pins one name.
      if ((desc_.templateId == kInputPinChoice || desc_.templateId == kInputPinPath) && id >= Radio(0) && id <= Radio(2)) {
        // The first radio button switches to two names, the other two back to one. Both template
        // ids are accepted above because this call swaps one for the other.
        ShowPathFields(id == Radio(0));
        return true;
      }
    }
    return CDialog2::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    // Read-only texts stay as the caller gave them, but the radio choices below are still stored.
    if (!(desc_.flags & InputDlgDesc::kReadOnly)) {
      SetString(desc_.text, Limited(GetDlgItemText(kInputEdit).c_str(), desc_.textLimit).c_str());
      if (desc_.flags & InputDlgDesc::kTwoFields)
        SetString(desc_.secondText, Limited(GetDlgItemText(kInputSecondEdit).c_str(), desc_.secondLimit).c_str());
    }
    switch (desc_.templateId) {
      case kInputPinAnalog:
        desc_.choice = IsDlgButtonChecked(Radio(1)) ? 'd' : 'a';
        if (desc_.hiddenFlag) *desc_.hiddenFlag = IsDlgButtonChecked(kInputHiddenPin) ? 1 : 0;
        break;
      case kInputPinInOut: desc_.choice = IsDlgButtonChecked(Radio(1)) ? 'o' : 'i'; break;
      case kInputPinEnable: desc_.choice = IsDlgButtonChecked(Radio(0)) ? 'e' : 'r'; break;
      case kInputPinChoice: desc_.choice = IsDlgButtonChecked(Radio(1)) ? 'e' : 'r'; break;
      default: break;
    }
    CDialog2::OnOK();
  }

 private:
  static CWnd* Parent(const InputDlgDesc& d) {
    if (d.parent) return d.parent;
    CWinApp* app = CWinApp::Current();
    return app ? app->m_pMainWnd : nullptr;
  }
  // A text held to its field's size (limit counts the terminator).
  static std::string Limited(const char* text, int limit) {
    std::string s = TextOrEmpty(text);
    // A limit of 8 keeps at most 7 characters, leaving one place for the terminator; 0 cuts
    // nothing.
    if (limit > 0 && int(s.size()) > limit - 1) s.resize(size_t(limit - 1));
    return s;
  }
  void ShowConnectField() {
    bool hidden = IsDlgButtonChecked(kInputHiddenPin);
    ShowDlgItem(kInputHiddenPinLabel, hidden);
    ShowDlgItem(kInputSecondEdit, hidden);
  }
  void ShowPathFields(bool path) {
    // Records the pin kind in the descriptor at once, so it persists even if the dialog is then
    // cancelled. With 3113 set, OnOK leaves choice untouched; with 3114 it stores 'e' or 'r'.
    desc_.templateId = path ? kInputPinPath : kInputPinChoice;
    ShowDlgItem(kInputPathInputLabel, path);
    ShowDlgItem(kInputPathOutputLabel, path);
    ShowDlgItem(kInputSecondEdit, path);
  }

  InputDlgDesc& desc_;
};

}  // namespace

// Overwrites the owned string pointers without releasing them, so call Free first when they hold
// texts.
void InputDlgDesc::Clear() { *this = InputDlgDesc{}; }

void InputDlgDesc::Free() {
  ClearString(text);
  ClearString(secondText);
}

int InputDlgDesc::Run() {
  CInputDlg dialog(*this);
  return dialog.DoModal();
}

}  // namespace kv
