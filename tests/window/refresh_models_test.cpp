// Edit > Refresh Models as the designer uses it: the menu from the keyboard,
// the dialog's boxes and buttons clicked, the circuit's text rewritten.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/open_documents.h"
#include "app/refresh_models.h"
#include "app_fixture.h"
#include "platform/menu.h"
#include "platform/program_folder.h"
#include "plot/analysis_window.h"
#include "ui/circuit_text_view.h"
#include "ui/file_kinds.h"
#include "ui/text_window.h"

using namespace kv;
using namespace kv::platform;

namespace {

class RefreshModelsWindow : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    frame_ = Start();
    ASSERT_NE(frame_, nullptr);
    std::ofstream(ProgramFolder() + "/NOM.LIB", std::ios::binary)
        << "* library\r\n.model DLIB D(IS=2e-14)\r\n.model DOWN D(IS=5e-15)\r\n"
           ".subckt half in out\r\nR1 in out 1k\r\nR2 out 0 1k\r\n.ends\r\n";
  }
  void TearDown() override {
    LeaveAnalysisMode();
    AppFixture::TearDown();
  }
  CTxtDraw* OpenDeck(const std::string& deck) {
    const std::string path = ProgramFolder() + "/refresh.ckt";
    std::ofstream(path, std::ios::binary) << deck;
    auto* frame = dynamic_cast<CTxtFrame*>(OpenFileByKind(path, kDocSpiceText));
    PumpPendingMessages();
    return frame ? frame->TextView() : nullptr;
  }
  void Press(int key, unsigned modifiers = 0) {
    PumpPendingMessages();
    Backend().InjectKey(nullptr, key, modifiers, false);
    PumpPendingMessages();
  }
  void Click(CDialog& d, UINT id) {
    CControl* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    Backend().InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
    PumpPendingMessages();
  }
  std::string StatusText() { return frame_->statusBar.GetPaneText(frame_->statusBar.CommandToIndex(kPaneMain)); }
  // Edit > Refresh Models from the keyboard: Alt+E opens the menu, the
  // arrow keys walk up to the entry (its prompt shows in the status bar)
  // and Enter chooses it; the dialog is answered by `user`.
  bool ChooseRefreshModels(std::function<void(CDialog&)> user) {
    bool opened = false;
    SetModalRunner([&](CDialog& d) {
      opened = d.GetDlgItem(kRefreshModelStatements) != nullptr;
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(d);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
    const std::string prompt = "Copies the library models and subcircuits of the circuit into its text, or updates its copies";
    Press('E', MOD_ALT);
    for (int i = 0; i < 40 && StatusText() != prompt; ++i) Press(VK_UP);
    if (StatusText() != prompt) {
      Press(VK_ESCAPE);
      return false;
    }
    Press(VK_RETURN);
    return opened;
  }
  CMainFrame* frame_ = nullptr;
};

const char kDeck[] =
    "refresh\r\n"
    "V1 in 0 DC 2\r\n"
    "X1 in mid half\r\n"
    "D1 mid 0 DLIB\r\n"
    "D2 mid 0 DOWN\r\n"
    ".model DOWN D(IS=1e-15)\r\n"
    ".op\r\n"
    ".end\r\n";

// The dialog opens with both boxes on and Update chosen. Add with the
// subcircuit box cleared copies the library's DLIB (and not the subcircuit)
// at the caret's line, and leaves the circuit's own DOWN; Update then brings
// DOWN up to the library's and copies the subcircuit in.
TEST_F(RefreshModelsWindow, AddThenUpdateRewriteTheText) {
  CTxtDraw* view = OpenDeck(kDeck);
  ASSERT_NE(view, nullptr);
  // The caret on the .op line.
  const int opLine = 6;
  const int at = view->textEditor.LineIndex(opLine);
  view->textEditor.SetSel(at, at);
  const std::string opened = view->GetEditorText();

  bool models = false, subcircuits = false, update = false, add = true;
  ASSERT_TRUE(ChooseRefreshModels([&](CDialog& d) {
    models = d.IsDlgButtonChecked(kRefreshModelStatements);
    subcircuits = d.IsDlgButtonChecked(kRefreshSubcircuits);
    update = d.IsDlgButtonChecked(kRefreshUpdate);
    add = d.IsDlgButtonChecked(kRefreshAdd);
    Click(d, kRefreshSubcircuits);
    Click(d, kRefreshAdd);
    Click(d, IDOK);
  }));
  EXPECT_TRUE(models);
  EXPECT_TRUE(subcircuits);
  EXPECT_TRUE(update);
  EXPECT_FALSE(add);
  const std::string library = ProgramFolder() + "/NOM.LIB";
  std::string added = opened;
  added.insert(size_t(at), "*** From file " + library + "\r\n.MODEL DLIB D(IS=2E-14)\r\n");
  EXPECT_EQ(std::string(view->GetEditorText()), added);
  EXPECT_TRUE(view->IsModified());

  // The dialog offers the last choice again; Update with both boxes.
  ASSERT_TRUE(ChooseRefreshModels([&](CDialog& d) {
    subcircuits = d.IsDlgButtonChecked(kRefreshSubcircuits);
    add = d.IsDlgButtonChecked(kRefreshAdd);
    Click(d, kRefreshSubcircuits);
    Click(d, kRefreshUpdate);
    Click(d, IDOK);
  }));
  EXPECT_FALSE(subcircuits);
  EXPECT_TRUE(add);
  const std::string text = view->GetEditorText();
  EXPECT_NE(text.find(".MODEL DOWN D(IS=5E-15)\r\n*** From file"), std::string::npos) << text;
  EXPECT_EQ(text.find(".model DOWN D(IS=1e-15)"), std::string::npos) << text;
  EXPECT_NE(text.find("***  From file " + library + "\r\n.subckt half in out\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("refresh\r\n"), 0u);

  // Cancel changes nothing.
  ASSERT_TRUE(ChooseRefreshModels([&](CDialog& d) { Click(d, IDCANCEL); }));
  EXPECT_EQ(std::string(view->GetEditorText()), text);
}

// While an analysis is active the command is greyed and refused.
TEST_F(RefreshModelsWindow, RefusedDuringAnAnalysis) {
  CTxtDraw* view = OpenDeck(kDeck);
  ASSERT_NE(view, nullptr);
  Press('1', MOD_ALT);  // Analysis > Transient
  ASSERT_NE(AnalysisPlotView(), nullptr);
  int position = -1;
  CMenu* edit = frame_->GetMenu()->FindMenuItem(kCmdRefreshModels, &position);
  ASSERT_NE(edit, nullptr);
  frame_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 0);
  EXPECT_TRUE(edit->GetMenuState(kCmdRefreshModels, MF_BYCOMMAND) & MF_GRAYED);
  bool opened = false;
  SetModalRunner([&](CDialog& d) {
    opened = d.GetDlgItem(kRefreshModelStatements) != nullptr;
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  frame_->SendMessage(WM_COMMAND, kCmdRefreshModels, 0);
  PumpPendingMessages();
  EXPECT_FALSE(opened);
}

}  // namespace
