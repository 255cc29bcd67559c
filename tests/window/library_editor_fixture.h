// The library editors of the Windows menu run as a designer runs them:
// the command chosen from the menu bar, the editor's dialog handed to the
// test, the dialogs it opens to a second hand, and every message recorded
// and answered with `answer`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "ui/message_dialog.h"

namespace kv::test {

class LibraryEditorDrawing : public SchematicDrawing {
 protected:
  CMenu* WindowsMenu() {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == "&Windows") return bar->GetSubMenu(i);
    return nullptr;
  }
  // Chooses `item` of the Windows menu; the dialog of `editorTemplate` goes
  // to `editor`, the others to `other`. Whether the editor opened.
  bool RunFromWindowsMenu(const std::string& item, UINT editorTemplate, const std::function<void(CDialog&)>& editor,
                          const std::function<void(CDialog&)>& other) {
    bool opened = false;
    ModalRunner before = SetModalRunner(DialogUser([&](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        messages.push_back(m->Message().text ? m->Message().text : "");
        CWnd* button = d.GetDlgItem(UINT(answers ? answers(messages.back()) : answer));
        if (!button) button = d.GetDlgItem(IDOK);
        if (button) ClickOn(button);
        return;
      }
      if (d.TemplateId() == editorTemplate) {
        opened = true;
        editor(d);
        return;
      }
      if (other) other(d);
    }));
    ChooseMenuItem('W', WindowsMenu(), item);
    SetModalRunner(before);
    return opened;
  }
  static std::vector<std::string> Texts(CControl* c) {
    std::vector<std::string> t;
    for (int i = 0; i < c->GetCount(); ++i) t.push_back(c->GetItemText(i));
    return t;
  }

  std::vector<std::string> messages;
  int answer = IDYES;
  // When set, the answer to each message by its text.
  std::function<int(const std::string&)> answers;
};

}  // namespace kv::test
