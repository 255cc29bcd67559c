// File > Translate > Schematic to Printed Circuit Board as a designer uses
// it: the dialog opened from the menu bar, a layout tool clicked (the file's
// extension follows it), OK; the netlist written with the shipped packages
// and shown, and the report of the part without a package shown beside it.
// The tool chosen is offered again the next time; Cancel writes nothing;
// during an analysis the command is greyed.
#include <gtest/gtest.h>

#include <algorithm>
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
  kPcb = 18511, kPcbDialog = 161, kProtel1 = 1240, kProtel2 = 1241, kAccel = 1242, kOrCad = 1243, kPads = 1244,
  kRename = 1238, kBrowse = 1239, kFileEdit = 1245,
};

class TranslatePcb : public SchematicDrawing {
 protected:
  void TearDown() override {
    LeaveAnalysisMode();
    SchematicDrawing::TearDown();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string s{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());  // the files end their lines as text files do here
    return s;
  }
  CMenu* FileMenu() {
    CMenu* bar = GetMainFrame()->GetMenu();
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
      if (bar->GetMenuString(UINT(i), MF_BYPOSITION) == "&File") return bar->GetSubMenu(i);
    return nullptr;
  }
  bool OpenExample() {
    path_ = (fs::path(folder_) / "schematic_rc.cir").string();
    // The resistor names its package; the capacitor and the source have none.
    std::string text = ReadFile((fs::path(KV_SOURCE_DIR) / "examples" / "schematic_rc.cir").string());
    const std::string value = "ONV=12,-19,VALUE,1k\nStyle=8192\n";
    const size_t at = text.find(value);
    if (at == std::string::npos) return false;
    text.insert(at + value.size(), "\n[Attr]\nONV=12,-4,PACKAGE,AXIAL0.4\nStyle=0\n");
    std::ofstream(path_, std::ios::binary) << text;
    auto* frame = dynamic_cast<CCirFrame*>(OpenFileByKind(path_, kDocCircuit));
    if (!frame) return false;
    frame->ActivateMaximized();
    PumpPendingMessages();
    view_ = frame->CirView();
    return true;
  }
  struct Shown {
    bool opened = false;
    std::string startFile, file;
    int tool = 0;
  };
  // The command from the menu bar's keys; `user` answers the dialog.
  Shown Translate(std::function<void(CDialog&)> user) {
    view_->frame->Activate();
    PumpPendingMessages();
    Shown s;
    SetModalRunner(DialogUser([&](CDialog& d) {
      if (d.TemplateId() != kPcbDialog) return;
      s.opened = true;
      s.startFile = d.GetDlgItemText(kFileEdit);
      for (UINT id = kProtel1; id <= kPads; ++id)
        if (d.IsDlgButtonChecked(id)) s.tool = int(id);
      user(d);
      s.file = d.GetDlgItemText(kFileEdit);
    }));
    ChooseMenuItem('F', FileMenu(), "Schematic to Printed Circuit Board...");
    return s;
  }
  CTxtFrame* TextWindowOf(const std::string& path) {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (v->frame && v->GetTitle() == path) return dynamic_cast<CTxtFrame*>(v->frame);
    return nullptr;
  }
  std::string path_;
};

TEST_F(TranslatePcb, DialogWritesAndShowsTheNetlistAndItsReport) {
  ASSERT_TRUE(OpenExample());
  const Shown first = Translate([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kPads));
    EXPECT_NE(d.GetDlgItemText(kFileEdit).find("schematic_rc.ASC"), std::string::npos);
    ClickOn(d.GetDlgItem(kOrCad));
    EXPECT_NE(d.GetDlgItemText(kFileEdit).find("schematic_rc.NET"), std::string::npos);
    ClickOn(d.GetDlgItem(kPads));
    d.SetDlgItemText(kFileEdit, (fs::path(folder_) / "board.asc").string());
    ClickOn(d.GetDlgItem(IDOK));
  });
  ASSERT_TRUE(first.opened);
  EXPECT_EQ(first.tool, kProtel1);
  EXPECT_NE(first.startFile.find("schematic_rc.NET"), std::string::npos) << first.startFile;
  const std::string netlist = (fs::path(folder_) / "board.asc").string();
  const std::string text = ReadFile(netlist);
  EXPECT_EQ(text.rfind("!PADS-POWERPCB-V3.0-MILS!\n*PART*          ITEMS\nR1              AXIAL0.4\n*NET*\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("*SIGNAL* OUT\nR1.2 \n"), std::string::npos) << text;
  const std::string reportPath = (fs::path(folder_) / "board.ERR").string();
  const std::string report = ReadFile(reportPath);
  EXPECT_EQ(report.rfind("PCB File:" + netlist + "\n", 0), 0u) << report;
  EXPECT_NE(report.find("Warning 'V1' has no Package\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Warning 'C1' has no Package\n"), std::string::npos) << report;
  ASSERT_NE(TextWindowOf(netlist), nullptr);
  ASSERT_NE(TextWindowOf(reportPath), nullptr);

  // The tool is offered again; Browse offers PADS files and puts the name
  // chosen in the edit; Cancel writes nothing.
  fs::remove(netlist);
  const std::string other = (fs::path(folder_) / "other.asc").string();
  std::string filter;
  FileDialogRunner oldFiles = SetFileDialogRunner([&](FileDialogSession& s) {
    filter = s.filter;
    s.name = other;
    s.chosen = {other};
    return int(IDOK);
  });
  const Shown second = Translate([&](CDialog& d) {
    ClickOn(d.GetDlgItem(kBrowse));
    ClickOn(d.GetDlgItem(IDCANCEL));
  });
  SetFileDialogRunner(oldFiles);
  EXPECT_TRUE(second.opened);
  EXPECT_EQ(second.tool, kPads);
  EXPECT_NE(second.startFile.find("schematic_rc.ASC"), std::string::npos) << second.startFile;
  EXPECT_EQ(filter.rfind("PADS (*.asc)|*.asc|", 0), 0u) << filter;
  EXPECT_EQ(second.file, other);
  EXPECT_FALSE(fs::exists(netlist));
  EXPECT_FALSE(fs::exists(other));
}

// While an analysis runs the command is greyed and opens no dialog.
TEST_F(TranslatePcb, GreyedDuringAnAnalysis) {
  ASSERT_TRUE(OpenExample());
  int position = -1;
  CMenu* menu = GetMainFrame()->GetMenu()->FindMenuItem(kPcb, &position);
  ASSERT_NE(menu, nullptr);
  GetMainFrame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_FALSE(menu->GetMenuState(kPcb, MF_BYCOMMAND) & MF_GRAYED);
  Key('1', MOD_ALT);  // Analysis > Transient
  ASSERT_NE(AnalysisPlotView(), nullptr);
  GetMainFrame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  EXPECT_TRUE(menu->GetMenuState(kPcb, MF_BYCOMMAND) & MF_GRAYED);
  bool opened = false;
  SetModalRunner([&](CDialog& d) {
    opened |= d.TemplateId() == kPcbDialog;
    d.EndDialog(IDCANCEL);
    return int(IDCANCEL);
  });
  GetMainFrame()->SendMessage(WM_COMMAND, kPcb, 0);
  PumpPendingMessages();
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace kv::test
