/*
 * Asks for circuit passwords through input dialogs and connects the question to the circuit
 * reader. AskPassword asks once, AskPasswordTwice repeats until both entries agree, and
 * InstallPasswordQuestion stores a callback that uses the former.
 */
#include "ui/password_dialogs.h"

#include "circuit/circuit_file.h"
#include "circuit/protected_file.h"
#include "core/heap_string.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "platform/wnd.h"
#include "ui/input_dialog.h"

namespace kv {

namespace {

// Only the letters a to z are folded; other characters must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool AskPassword(std::string& password, platform::CWnd* parent) {
  InputDlgDesc d;
  d.templateId = kPasswordDialog;
  d.textLimit = kPasswordLimit + 1;
  d.flags = InputDlgDesc::kFocusText;
  d.parent = parent;
  const bool ok = d.Run() == platform::IDOK;
  // The entry is copied before d.Free releases the description's texts.
  password = ok ? TextOrEmpty(d.text) : std::string();
  d.Free();
  return ok;
}

std::string AskPasswordTwice(platform::CWnd* parent) {
  for (;;) {
    InputDlgDesc d;
    d.templateId = kPasswordTwiceDialog;
    d.textLimit = d.secondLimit = kPasswordLimit + 1;
    d.flags = InputDlgDesc::kFocusText | InputDlgDesc::kTwoFields;
    d.parent = parent;
    const bool ok = d.Run() == platform::IDOK;
    const std::string first = TextOrEmpty(d.text), second = TextOrEmpty(d.secondText);
    d.Free();
    if (!ok) return std::string();
    // The first entry is returned as typed. Two empty entries are equal too and give "", the same
    // result as Cancel.
    if (SameIgnoringCase(first, second)) return first;
    ReportMessage("E", kMsgPasswordsDiffer);
  }
}

void InstallPasswordQuestion() {
  CircuitFileGlobals().askPassword = [](const std::string&, std::string& password) {
    if (GetRunControl().batchMode) return false;
    return AskPassword(password);
  };
}

}  // namespace kv
