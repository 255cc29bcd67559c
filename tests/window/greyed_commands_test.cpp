// Commands that cannot do anything yet are greyed where the user meets
// them (menu entries, their keys, dialog buttons and choices), and the
// commands that work stay offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/menu.h"
#include "ui/dialog_bases.h"

using namespace kv;
using namespace kv::platform;

namespace {

class GreyedCommands : public test::AppFixture {
 protected:
  // The menu bar's popup with this title ("&File").
  CMenu* Popup(const std::string& title) {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == title) return bar->GetSubMenu(i);
    return nullptr;
  }
  // Opens the popup from the keyboard (Alt and its letter) and reads the
  // entry's state as the opened menu shows it.
  bool Greyed(char letter, const std::string& title, UINT id) {
    Press(letter, MOD_ALT);
    CMenu* popup = Popup(title);
    EXPECT_NE(popup, nullptr) << title;
    const bool greyed = popup && (popup->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED);
    Press(VK_ESCAPE);
    Press(VK_ESCAPE);
    return greyed;
  }
};

// Without a document window Print and Print Preview are greyed in the File
// menu and Ctrl+P does nothing, while Print Setup is offered; the filter
// designer's entries are offered.
TEST_F(GreyedCommands, PrintingWithoutADocumentIsGreyedAndTheDesignMenuOffered) {
  ASSERT_NE(Start(), nullptr);
  const struct {
    char letter;
    const char* popup;
    UINT id;
    bool greyed;
  } kEntries[] = {
      {'F', "&File", 57609, true},    // Print Preview...
      {'F', "&File", 57607, true},    // Print...
      {'F', "&File", 57606, false},   // Print Setup...
      {'F', "&File", 11400, false},   // New...
      {'D', "&Design", 16100, false},  // Active Filters...
      {'D', "&Design", 16470, false},  // Passive Filters...
  };
  for (const auto& e : kEntries) EXPECT_EQ(Greyed(e.letter, e.popup, e.id), e.greyed) << e.id;
  // Ctrl+P finds no handler: no dialog opens.
  int dialogs = 0;
  SetModalRunner([&](CDialog& d) {
    ++dialogs;
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  Press('P', MOD_CONTROL);
  RunIdle();
  EXPECT_EQ(dialogs, 0);
}

// File > New offers Schematic, SPICE Text File and Library; Help, without
// a help viewer, is greyed. With a help viewer installed the Help button is
// offered and answers.
TEST_F(GreyedCommands, NewDialogGreysHelpWithoutViewer) {
  ASSERT_NE(Start(), nullptr);
  static UINT helpAsked = 0;
  for (const bool viewer : {false, true}) {
    SCOPED_TRACE(viewer ? "help viewer" : "no help viewer");
    DialogHelpHook() = viewer ? [](UINT id) { helpAsked = id; } : HelpContextFn(nullptr);
    helpAsked = 0;
    std::vector<std::pair<UINT, bool>> enabled;
    SetModalRunner([&](CDialog& d) {
      for (UINT id : {11401u, 11402u, 11403u, UINT(IDHELP)})
        if (CControl* c = d.GetDlgItem(id)) enabled.push_back({id, c->IsWindowEnabled()});
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      Backend().InjectMouse(*d.GetDlgItem(IDHELP), MouseAction::Click, MouseButton::Left, CPoint{10, 8}, 0, 0);
      PumpPendingMessages();
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
    Press('F', MOD_ALT);
    Press('N');
    PumpPendingMessages();
    EXPECT_EQ(enabled, (std::vector<std::pair<UINT, bool>>{
                           {11401, true}, {11402, true}, {11403, true}, {UINT(IDHELP), viewer}}));
    EXPECT_EQ(helpAsked, viewer ? 11400u : 0u);
  }
  DialogHelpHook() = nullptr;
}

}  // namespace
