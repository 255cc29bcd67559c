/*
 * Shows the three folder lists in a modal dialog and stores them when they pass a check. One table
 * ties each control to its directory kind and drives the loading, checking and storing.
 */
#include "app/paths_dialog.h"

#include "core/file_paths.h"
#include "core/messages.h"

using namespace kv::platform;

namespace kv {
namespace {

struct PathField {
  UINT control;
  int kind;
};
constexpr PathField kPathFields[] = {{kPathsData, kDirData}, {kPathsLibrary, kDirLibrary}, {kPathsPicture, kDirPicture}};

}  // namespace

CPathsDlg::CPathsDlg(CWnd* parent) : CDialog2(kCmdFilePaths, nullptr, parent) {}

bool CPathsDlg::OnInitDialog() {
  CDialog2::OnInitDialog();
  for (const PathField& f : kPathFields) SetDlgItemText(f.control, GetDirectory(f.kind));
  return true;
}

void CPathsDlg::OnOK() {
  bool bad = false;
  for (const PathField& f : kPathFields) {
    const std::string list = GetDlgItemText(f.control);
    char missing[kMaxPathText];
    // A result of 0 means a missing folder was found. The loop goes on after it, so the last bad
    // field keeps the focus.
    if (FindFirstMissingPath(list.c_str(), missing) == 0) {
      ReportMessage("PsF", this, 'E', "Bad path '%s'.", missing);
      if (CWnd* field = GetDlgItem(f.control)) field->SetFocus();
      bad = true;
    }
  }
  if (bad) return;
  for (const PathField& f : kPathFields) SetDirectory(f.kind, GetDlgItemText(f.control).c_str());
  CDialog2::OnOK();
}

void OnFilePaths(CWnd* parent) {
  CPathsDlg dialog(parent);
  dialog.DoModal();
}

}  // namespace kv
