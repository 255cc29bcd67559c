// The component attribute dialog driven as a user drives it: every modal
// dialog shown, attribute dialogs handed to the test, message boxes
// recorded and answered; the model grid's cells found by their labels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "schematic/attribute_dialog.h"
#include "ui/message_dialog.h"

namespace kv::test {

// The runner: attribute dialogs go to `user`; a message's text goes to
// `messages` and its `answer` button (OK where it has no such button) is
// clicked.
inline platform::ModalRunner AttributeDialogUser(std::function<void(CAttributeDlg&)> user,
                                                 std::vector<std::string>& messages, const int& answer) {
  return DialogUser([user, &messages, &answer](platform::CDialog& d) {
    if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
      messages.push_back(m->Message().text ? m->Message().text : "");
      platform::CWnd* button = d.GetDlgItem(platform::UINT(answer));
      if (!button) button = d.GetDlgItem(platform::IDOK);
      if (button) ClickOn(button);
      if (!d.IsEnded()) d.EndDialog(answer);
      return;
    }
    auto* a = dynamic_cast<CAttributeDlg*>(&d);
    ASSERT_NE(a, nullptr) << d.TemplateId();
    user(*a);
  });
}

// The model grid's cell whose label reads `name`, -1 when none shows it.
inline int GridCellOf(platform::CDialog& d, const std::string& name) {
  for (int c = 0; c < kAttrGridCells; ++c)
    if (platform::CControl* l = d.GetDlgItem(kAttrGridLabelFirst + platform::UINT(c));
        l && l->IsWindowVisible() && l->GetWindowText() == name)
      return c;
  return -1;
}
inline std::string GridCellText(platform::CDialog& d, const std::string& name) {
  const int cell = GridCellOf(d, name);
  return cell < 0 ? "<none>" : d.GetDlgItemText(kAttrGridEditFirst + platform::UINT(cell));
}
// Types over a grid cell; the value is taken when the focus leaves it.
inline void TypeGridCell(platform::CDialog& d, const std::string& name, const std::string& text) {
  const int cell = GridCellOf(d, name);
  ASSERT_GE(cell, 0) << name;
  TypeInto(d.GetDlgItem(kAttrGridEditFirst + platform::UINT(cell)), text);
}

}  // namespace kv::test
