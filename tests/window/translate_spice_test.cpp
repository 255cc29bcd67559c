// File > Translate > Schematic to SPICE Text File as a designer uses it: the
// dialog's first choices, the boxes and buttons clicked, the deck written
// beside the circuit and shown in a text window; the choices offered again
// the next time, Browse, Cancel, and the command greyed during an analysis.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dialog_driver.h"
#include "drawing_fixture.h"
#include "plot/analysis_window.h"
#include "ui/file_dialogs.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

enum : UINT {
  kTranslate = 19600, kSpice2G = 19601, kPSpice = 19602, kSpice3 = 19603, kTransient = 19605, kAc = 19606,
  kDc = 19607, kTf = 19608, kSens = 19609, kExpand = 19610, kBrowse = 19611, kReport = 19612, kOptions = 19613,
  kFileEdit = 10,
};

class TranslateSpice : public SchematicDrawing {
 protected:
  void TearDown() override {
    LeaveAnalysisMode();
    SchematicDrawing::TearDown();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  CMenu* FileMenu() {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == "&File") return bar->GetSubMenu(i);
    return nullptr;
  }
  // The RC example opened from a file of this test's folder.
  bool OpenExample() {
    path_ = (fs::path(folder_) / "schematic_rc.cir").string();
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir", path_);
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path_, kDocCircuit));
    if (!frame) return false;
    frame->ActivateMaximized();
    PumpPendingMessages();
    view_ = frame->CirView();
    return true;
  }
  // The command from the menu bar's keys; `user` answers the dialog and
  // the dialog's state as it opened is kept.
  struct Shown {
    bool opened = false;
    std::string file;
    bool checked[14] = {};  // 19600 + i
  };
  Shown Translate(std::function<void(CDialog&)> user) {
    view_->frame->Activate();  // the command is the schematic window's
    PumpPendingMessages();
    Shown s;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (d.TemplateId() != kTranslate) return;
      s.opened = true;
      s.file = d.GetDlgItemText(kFileEdit);
      for (UINT i = 1; i < 14; ++i) s.checked[i] = d.IsDlgButtonChecked(kTranslate + i) != 0;
      user(d);
    }));
    ChooseMenuItem('F', FileMenu(), "Schematic to &SPICE Text File...");
    return s;
  }
  CTxtFrame* TextWindowOf(const std::string& path) {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->GetTitle() == path) return dynamic_cast<CTxtFrame*>(v->frame);
    return nullptr;
  }
  std::string path_;
};

// The first time: PSpice, Transient only, Expand SUBCKT, Report and
// .Options on, the circuit's name with CKT. SPICE3 and Report off clicked:
// the deck beside the circuit, titled with the window's title, has the
// transient statement and .PROBE but no parts count, and opens in a text
// window. The next time the dialog shows those choices; with no analysis
// and a name chosen by Browse the deck is a "Multiple Analysis" without
// statements, shown too; Cancel writes nothing.
TEST_F(TranslateSpice, DialogChoicesWriteAndShowTheDeck) {
  ASSERT_TRUE(OpenExample());
  const std::string deckPath = (fs::path(folder_) / "schematic_rc.CKT").string();
  const Shown first = Translate([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kSpice3));
    ClickOn(d.GetDlgItem(kReport));
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_TRUE(first.opened);
  EXPECT_EQ(first.file, deckPath);
  for (UINT id : {kPSpice, kTransient, kExpand, kReport, kOptions}) EXPECT_TRUE(first.checked[id - kTranslate]) << id;
  for (UINT id : {kSpice2G, kSpice3, kAc, kDc, kTf, kSens}) EXPECT_FALSE(first.checked[id - kTranslate]) << id;
  std::string deck = ReadFile(deckPath);
  ASSERT_FALSE(deck.empty());
  EXPECT_EQ(deck.rfind(path_ + " Transient Analysis\r\n", 0), 0u) << deck;
  EXPECT_NE(deck.find("\r\n.TRAN "), std::string::npos) << deck;
  EXPECT_NE(deck.find("\r\n.OPTIONS"), std::string::npos) << deck;
  EXPECT_NE(deck.find("\r\n.PROBE\r\n.END\r\n"), std::string::npos) << deck;  // no parts count between
  CTxtFrame* shown = TextWindowOf(deckPath);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::string(shown->TextView()->GetEditorText()).rfind(deck, 0), 0u);

  // Again, for the choices kept; every analysis cleared, a name from Browse.
  const std::string other = (fs::path(folder_) / "other.ckt").string();
  FileDialogRunner oldFiles = SetFileDialogRunner([&](FileDialogSession& s) {
    s.name = other;
    s.chosen = {other};
    return int(IDOK);
  });
  const Shown second = Translate([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kTransient));
    ClickOn(d.GetDlgItem(kBrowse));
    ClickOn(d.GetDlgItem(IDOK));
  });
  SetFileDialogRunner(oldFiles);
  EXPECT_TRUE(second.checked[kSpice3 - kTranslate]);
  EXPECT_FALSE(second.checked[kPSpice - kTranslate]);
  EXPECT_FALSE(second.checked[kReport - kTranslate]);
  EXPECT_TRUE(second.checked[kTransient - kTranslate]);
  deck = ReadFile(other);
  EXPECT_EQ(deck.rfind(path_ + " Multiple Analysis\r\n", 0), 0u) << deck;
  EXPECT_EQ(deck.find(".TRAN"), std::string::npos) << deck;
  EXPECT_NE(TextWindowOf(other), nullptr);

  // Cancel: nothing written.
  fs::remove(deckPath);
  const Shown third = Translate([&](CDialog& d) { ClickOn(d.GetDlgItem(IDCANCEL)); });
  EXPECT_TRUE(third.opened);
  EXPECT_FALSE(third.checked[kTransient - kTranslate]);
  EXPECT_FALSE(fs::exists(deckPath));
}

// A deck of an earlier translation open in a text window is read again.
TEST_F(TranslateSpice, ShownDeckReadAgain) {
  ASSERT_TRUE(OpenExample());
  const std::string deckPath = (fs::path(folder_) / "schematic_rc.CKT").string();
  std::ofstream(deckPath, std::ios::binary) << "old deck\r\n.END\r\n";
  ASSERT_NE(OpenFileByKind(deckPath, kDocSpiceText), nullptr);
  PumpPendingMessages();
  Translate([&](CDialog& d) { ClickOn(d.GetDlgItem(IDOK)); });
  CTxtFrame* shown = TextWindowOf(deckPath);
  ASSERT_NE(shown, nullptr);
  const std::string deck = ReadFile(deckPath);
  EXPECT_EQ(deck.rfind(path_, 0), 0u) << deck;
  EXPECT_EQ(std::string(shown->TextView()->GetEditorText()).rfind(deck, 0), 0u);
}

// While an analysis runs the command is greyed and opens no dialog.
TEST_F(TranslateSpice, GreyedDuringAnAnalysis) {
  ASSERT_TRUE(OpenExample());
  Key('1', MOD_ALT);  // Analysis > Transient
  ASSERT_NE(AnalysisPlotView(), nullptr);
  int position = -1;
  CMenu* menu = GetMainFrame()->GetMenu()->FindMenuItem(kTranslate, &position);
  ASSERT_NE(menu, nullptr);
  GetMainFrame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_TRUE(menu->GetMenuState(kTranslate, MF_BYCOMMAND) & MF_GRAYED);
  bool opened = false;
  SetModalRunner([&](CDialog& d) {
    opened |= d.TemplateId() == kTranslate;
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  GetMainFrame()->SendMessage(WM_COMMAND, kTranslate, 0);
  PumpPendingMessages();
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace kv::test
