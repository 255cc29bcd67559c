// The dialog that offers a list of texts (windows, curves) and returns the
// ones the user chose.
#pragma once

#include <vector>

#include "ui/dialog_bases.h"

namespace kv {

constexpr platform::UINT kListSelectDialog = 12201;
constexpr platform::UINT kListSelectList = 109;
constexpr platform::UINT kListSelectAll = 1422;

class CListSelectDlg : public CDialog2 {
 public:
  // Returned numbers are the items' places in `items`, not in a sorted list.
  static constexpr int kReturnGivenOrder = 1;
  // One tab stop at the middle of the list (a text and its note).
  static constexpr int kMiddleTabStop = 2;

  CListSelectDlg(platform::UINT templateId, platform::CWnd* parent);

  platform::CControl* list = nullptr;
  std::string caption;
  std::vector<const char*> items;  // the texts stay the caller's
  int selectedCount = 0;           // out
  std::vector<int> selected;       // out: list positions, or given-order numbers
  int initialItem = -1;
  bool selectAll = false;
  int options = 0;

  bool OnInitDialog() override;
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM lParam) override;
  void OnOK() override;
};

}  // namespace kv
