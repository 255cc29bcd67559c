// File > Paths: the three folder lists through which the program finds its
// files (data, model libraries and include files, pictures), each a ";"
// list whose first folder is where new files of its kind go.
#pragma once

#include "ui/dialog_bases.h"

namespace kv {

constexpr platform::UINT kCmdFilePaths = 11100;

// Controls of dialog 11100.
enum : platform::UINT {
  kPathsData = 11108,
  kPathsLibrary = 11109,
  kPathsPicture = 11111,
};

class CPathsDlg : public CDialog2 {
 public:
  explicit CPathsDlg(platform::CWnd* parent);
  bool OnInitDialog() override;
  // Every list is checked, data, library, picture: the first folder of each
  // that does not exist is named and its field takes the focus; with any
  // such folder the dialog stays open and nothing is stored.
  void OnOK() override;
};

// Command 11100: the dialog, modal. Enabled as Global Settings is.
void OnFilePaths(platform::CWnd* parent);

}  // namespace kv
