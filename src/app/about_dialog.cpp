/*
 * Runs a modal About box and, while the dialog initialises, fills its version line with the
 * program's name followed by the kProgramVersion text.
 */
#include "app/about_dialog.h"

#include "core/program_version.h"

using namespace kv::platform;

namespace kv {

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog2(kCmdAbout, nullptr, parent) {}

std::string AboutVersionText() { return std::string("Kirvane Version ") + kProgramVersion; }

bool CAboutDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  SetDlgItemText(kAboutVersion, AboutVersionText());
  return true;
}

void OnAbout(CWnd* parent) {
  CAboutDlg dialog(parent);
  dialog.DoModal();
}

}  // namespace kv
