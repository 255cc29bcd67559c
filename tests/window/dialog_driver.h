// Modal dialogs driven as a user drives them: each one is shown on screen
// and handed to the test, which clicks and types into it with injected
// mouse and key input; the dialog ends (or not) as its own buttons decide.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/win_app.h"
#include "platform/window_backend.h"

namespace kv::test {

// The runner that shows each modal dialog and hands it to `user`; a dialog
// the user left open is cancelled.
inline platform::ModalRunner DialogUser(std::function<void(platform::CDialog&)> user) {
  return [user](platform::CDialog& d) {
    d.ShowWindow(platform::SW_SHOW);
    platform::PumpPendingMessages();
    user(d);
    platform::PumpPendingMessages();
    if (!d.IsEnded()) d.EndDialog(platform::IDCANCEL);
    return d.Result();
  };
}

inline platform::WindowBackend& Input() { return *platform::GetBackend(); }

// A left click on a control (near its top-left corner unless told where).
inline void ClickOn(platform::CWnd* control, platform::CPoint at = {6, 5}) {
  ASSERT_NE(control, nullptr);
  Input().InjectMouse(*control, platform::MouseAction::Click, platform::MouseButton::Left, at, 0, 0);
  platform::PumpPendingMessages();
}

// Clicks into a field, selects what it holds and types over it.
inline void TypeInto(platform::CWnd* field, const std::string& text) {
  ClickOn(field);
  Input().InjectKey(field, 'A', platform::MOD_CONTROL, false);
  Input().InjectText(field, text);
  platform::PumpPendingMessages();
}

inline void PressKey(platform::CWnd* target, int key, unsigned modifiers = 0) {
  Input().InjectKey(target, key, modifiers, false);
  platform::PumpPendingMessages();
}

// Page `index` of a property sheet, brought up by its tab control's arrow keys.
inline platform::CPropertyPage* ShowSheetPage(platform::CDialog& sheet, int index) {
  auto& s = static_cast<platform::CPropertySheet&>(sheet);
  while (s.GetActiveIndex() < index) PressKey(s.GetDlgItem(platform::AFX_IDC_TAB_CONTROL), platform::VK_RIGHT);
  while (s.GetActiveIndex() > index) PressKey(s.GetDlgItem(platform::AFX_IDC_TAB_CONTROL), platform::VK_LEFT);
  return s.GetPage(index);
}

// A text typed over control `id` of a dialog page, then Tab to leave it.
inline void TypeAndTab(platform::CDialog* page, platform::UINT id, const std::string& text) {
  TypeInto(page->GetDlgItem(id), text);
  PressKey(page->GetDlgItem(id), platform::VK_TAB);
}

// Entry `entry` of a combo or list chosen from the keyboard: Home, then Down.
inline void ChooseEntryByKeys(platform::CDialog* page, platform::UINT id, int entry) {
  platform::CControl* combo = page->GetDlgItem(id);
  combo->SetFocus();
  PressKey(combo, platform::VK_HOME);
  for (int i = 0; i < entry; ++i) PressKey(combo, platform::VK_DOWN);
}

// Sends keys to a popup menu once it is open (the menu holds the thread):
// made as a child of the main window, then SetTimer(1, ...) before the
// click that opens the menu.
class MenuKeys : public platform::CWnd {
 public:
  std::vector<int> keys;
  void OnTimer(platform::UINT id) override {
    KillTimer(id);
    if (!platform::GetBackend()->PopupMenuOpen()) {
      SetTimer(1, 20);
      return;
    }
    for (int k : keys) platform::GetBackend()->InjectKey(nullptr, k, 0, false);
  }
};

// A click on an entry of a list box, where the list shows it.
inline void ClickListItem(platform::CControl* list, int index) {
  ASSERT_NE(list, nullptr);
  platform::CRect r;
  ASSERT_TRUE(list->GetItemRect(index, &r)) << index;
  ClickOn(list, {r.left + 4, (r.top + r.bottom) / 2});
}

// Visible controls of a dialog that cover one another (a group box holds
// others and is left out; a combo box is its field, not its list).
inline std::vector<std::string> OverlappingControls(platform::CDialog& d) {
  std::vector<platform::CWnd*> shown;
  // A page shown inside the dialog is no control of it.
  for (platform::CWnd* c : d.Children())
    if (c->IsWindowVisible() && !dynamic_cast<platform::CDialog*>(c) &&
        !(c->ClassName() == "Button" && (c->GetStyle() & 0xF) == platform::BS_GROUPBOX))
      shown.push_back(c);
  auto field = [](platform::CWnd* c) {
    platform::CRect r = c->GetWindowRect();
    if (c->ClassName() == "ComboBox") r.bottom = r.top + 20;
    return r;
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const platform::CRect a = field(shown[i]), b = field(shown[j]);
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
        out.push_back(shown[i]->GetWindowText() + "#" + std::to_string(shown[i]->GetDlgCtrlID()) + " / " +
                      shown[j]->GetWindowText() + "#" + std::to_string(shown[j]->GetDlgCtrlID()));
    }
  return out;
}
}  // namespace kv::test
