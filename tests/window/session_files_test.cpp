// What one session of the program leaves to the next start: the components
// that opening a circuit imported (a circuit that uses them without carrying
// them opens at the next start as in the session that imported them, drawn
// with their imported shapes), and the files the user opened or saved for
// the older versions, offered in the File menu's recent files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "circuit/component_def.h"
#include "circuit/shape.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "drawing_fixture.h"
#include "ui/file_dialogs.h"

namespace kv::test {
namespace {

// A circuit that carries the definition of its one part and the shape it
// draws with (as every circuit saved by this version does).
const char kCarrying[] =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n"
    "[shapedef]\r\nName=KvSessionShape\r\nRectangle=0,-4,16,4,SOLID\r\n"
    "[compdef]\r\nName=KvSessionPart\r\nDefinition=Resistor\r\nShape=KvSessionShape\r\nMask=0\r\n"
    "Label Offset=0,0,0,0\r\nPinCnt=2\r\nPin=\"Plus\",0,0\r\nPin=\"Minus\",16,0\r\n"
    "[Comp]\r\nName=KvSessionPart\r\nGrid=10,10\r\n";
// A circuit that uses the same part and carries nothing (as every circuit
// saved for 6.00 or 5.20 does).
const char kUsing[] = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\n[Comp]\r\nName=KvSessionPart\r\nGrid=10,10\r\n";

class SessionFiles : public SchematicDrawing {
 protected:
  void TearDown() override {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (auto* io = dynamic_cast<CIODraw*>(v)) io->SetModified(false);
    SchematicDrawing::TearDown();
    EmptyRecentFiles();
  }
  static void EmptyRecentFiles() {
    const int size = RecentFiles().Size();
    RecentFiles().Clear();
    RecentFiles().SetSize(size);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (fs::path(folder_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Text(const std::string& name) const {
    std::ifstream in(fs::path(folder_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The next file dialog answers with `path`.
  void AnswerFileDialogWith(const std::string& path) {
    old_dialog_ = SetFileDialogRunner([path](FileDialogSession& s) {
      s.name = path;
      if (s.fileNameOK && !s.fileNameOK(s)) return int(IDCANCEL);
      s.chosen = {s.name};
      return int(IDOK);
    });
  }
  void RestoreFileDialog() { SetFileDialogRunner(old_dialog_); }
  // File > Open (Ctrl+O) with the file chosen in the dialog: the schematic
  // window that shows it.
  CCirDraw* OpenWithKeys(const std::string& path) {
    AnswerFileDialogWith(path);
    Key('O', MOD_CONTROL);
    RestoreFileDialog();
    auto* frame = dynamic_cast<CCirFrame*>(FindDocumentFrame(path));
    return frame ? frame->CirView() : nullptr;
  }
  // File > Translate > `item`, saving to `path`.
  void Translate(const std::string& item, const std::string& path) {
    AnswerFileDialogWith(path);
    ChooseMenuItem('F', MenuBarPopup("&File"), item);
    RestoreFileDialog();
  }
  // The program closed (File > Exit, as the user ends it) and started again.
  void Restart() {
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument)
      if (auto* io = dynamic_cast<CIODraw*>(v)) io->SetModified(false);
    GetPreferences().quitWarning = 0;
    GetMainFrame()->SendMessage(WM_CLOSE);
    ASSERT_EQ(GetMainFrame(), nullptr);
    app_->ExitInstance();
    view_ = nullptr;
    frame_ = nullptr;
    EmptyRecentFiles();  // what the process kept: the next start reads its own
    app_ = std::make_unique<CMainApp>();
    app_->checkSingleInstance = false;
    ASSERT_TRUE(app_->InitInstance());
    PumpPendingMessages();
  }
  // The texts of the File menu's entries, as the menu shows them when opened.
  std::vector<std::string> FileMenu() {
    Key('F', MOD_ALT);
    std::vector<std::string> items;
    if (CMenu* file = MenuBarPopup("&File"))
      for (int i = 0; i < file->GetMenuItemCount(); ++i) items.push_back(file->GetMenuString(UINT(i), MF_BYPOSITION));
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    return items;
  }
  static bool Holds(const std::vector<std::string>& items, const std::string& text) {
    for (const std::string& item : items)
      if (item.find(text) != std::string::npos) return true;
    return false;
  }
  FileDialogRunner old_dialog_;
};

TEST_F(SessionFiles, ImportedComponentsOpenAtTheNextStart) {
  const std::string carrying = Write("carrying.cir", kCarrying);
  const std::string using_ = Write("using.cir", kUsing);
  shown.clear();
  ASSERT_NE(OpenWithKeys(carrying), nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Component(s) added to import.cmp\nKvSessionPart"), std::string::npos) << shown[0];
  Restart();
  // The settings list the import library among the component files.
  const std::string settings = Text("krvn.dat");
  const size_t section = settings.find("[Component Files]\r\n");
  ASSERT_NE(section, std::string::npos) << settings;
  EXPECT_NE(settings.find("import.cmp", section), std::string::npos) << settings.substr(section, 200);

  shown.clear();
  CCirDraw* view = OpenWithKeys(using_);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(shown.empty()) << shown[0];
  ASSERT_EQ(view->doc.items.size(), 1u);
  const ComponentDef* def = view->doc.items[0]->def;
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Name, "KvSessionPart");
  ASSERT_NE(def->ShapeRef, nullptr);
  EXPECT_EQ(def->ShapeRef->name, "KvSessionShape");
}

// A circuit opened with File > Open and the copies saved for version 5 (the
// two translations to it) are offered again in the File menu, in this
// session and the next; the copy for version 6 is not (it is no file of
// this version's to go on with).
TEST_F(SessionFiles, RecentFilesOfferOpenedAndTranslatedCircuits) {
  const std::string opened = Write("opened.cir", kUsing);
  const std::string v52 = (fs::path(folder_) / "for52.cir").string();
  const std::string v51 = (fs::path(folder_) / "for51.cir").string();
  const std::string v6 = (fs::path(folder_) / "for6.cir").string();
  ASSERT_NE(OpenWithKeys(opened), nullptr);
  EXPECT_STREQ(RecentFiles().Text(1), opened.c_str());
  Translate("KV7 Schematic to KV5 Version &2 Schematic File...", v52);
  EXPECT_TRUE(fs::exists(v52));
  EXPECT_STREQ(RecentFiles().Text(1), v52.c_str());
  Translate("KV7 Schematic to KV5 Version &1 Schematic File...", v51);
  EXPECT_TRUE(fs::exists(v51));
  EXPECT_STREQ(RecentFiles().Text(1), v51.c_str());
  Translate("KV7 Schematic to KV6 Schematic File...", v6);
  EXPECT_TRUE(fs::exists(v6));
  EXPECT_STREQ(RecentFiles().Text(1), v51.c_str());
  const std::vector<std::string> menu = FileMenu();
  for (const std::string& path : {opened, v52, v51}) EXPECT_TRUE(Holds(menu, path)) << path;
  EXPECT_FALSE(Holds(menu, v6));

  Restart();
  const std::vector<std::string> next = FileMenu();
  EXPECT_TRUE(Holds(next, "&1 " + v51));
  EXPECT_TRUE(Holds(next, "&2 " + v52));
  EXPECT_TRUE(Holds(next, "&3 " + opened));
}

}  // namespace
}  // namespace kv::test
