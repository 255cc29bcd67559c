// Help > About Kirvane: the program's name and version.
#pragma once

#include "ui/dialog_bases.h"

namespace kv {

constexpr platform::UINT kCmdAbout = 17804;
constexpr platform::UINT kAboutVersion = 101;

class CAboutDlg : public CDialog2 {
 public:
  explicit CAboutDlg(platform::CWnd* parent);
  bool OnInitDialog() override;
};

// The version line of the About box.
std::string AboutVersionText();
void OnAbout(platform::CWnd* parent);

}  // namespace kv
