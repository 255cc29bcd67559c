// The settings file "krvn.dat" through the program's start and exit: every
// section read at start-up comes back unchanged when the main window
// closes; a file that is not a settings file, or is cut short, starts the
// program with the defaults and one message; the older unsectioned form is
// read and written back in the sectioned one.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/settings_file.h"
#include "core/file_paths.h"
#include "core/history_list.h"
#include "engine/sim_options.h"
#include "expr/calculator.h"
#include "platform/wnd.h"
#include "startup_fixture.h"
#include "ui/text_search.h"

using namespace kv;
using namespace kv::platform;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public test::StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    Install("");
    EmptyHistoryLists();
  }
  void TearDown() override {
    StartupFixture::TearDown();
    EmptyHistoryLists();
  }
  // The history lists live for the process, as for one run of the program.
  static void EmptyHistoryLists() {
    for (HistoryList* list : {&RecentFiles(), &CalculatorHistory(), &SearchTextHistory(), &ReplaceTextHistory()}) {
      const int size = list->Size();
      list->Clear();
      list->SetSize(size);
    }
  }
  std::string Path() const { return (fs::path(folder_) / "krvn.dat").string(); }
  void WriteSettings(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  std::string ReadSettings() const {
    std::ifstream f(Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void StartAndClose(const std::function<void()>& whileRunning = {}) {
    CMainApp app;
    app.checkSingleInstance = false;
    ASSERT_TRUE(app.InitInstance());
    PumpPendingMessages();
    if (whileRunning) whileRunning();
    GetAppState().quitWarning = 0;
    ASSERT_NE(GetMainFrame(), nullptr);
    GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(GetMainFrame(), nullptr);
    app.ExitInstance();
  }
  static std::string Screen() {
    return std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," + std::to_string(GetSystemMetrics(SM_CYSCREEN));
  }
  std::string DefaultDataFolder() const { return (fs::path(folder_) / "data").string() + "/"; }
};

TEST_F(SettingsTest, EverySectionComesBackWhenTheProgramCloses) {
  std::string text =
      "[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\nProgram=Kirvane\r\nKRVNDATA=/designs/data/;/shared/data/\r\n"
      "ModelLibPath=/designs/lib/\r\nPicturePath=/designs/pictures/\r\nScreen=" + Screen() + "\r\n";
  // Sections whose settings belong to windows that keep them as they are.
  for (const char* name :
       {"Global Settings", "Preferences", "Optimizer Settings", "Palettes", "Printer", "Tool Windows",
        "Component Palette", "Main Toolbar", "Cir Default ToolBar", "Txt Default ToolBar", "LBR Default ToolBar",
        "G2D Default ToolBar", "G3D Default ToolBar", "PFM Default ToolBar", "MCL Default ToolBar", "Tool Bitmaps",
        "Last Loaded Files", "Last Used Components", "Last Used Calculator Expressions",
        "Last Used Schematic Search Text", "Last Used Text Area Search Text", "Last Used Text Area Replace Text",
        "Component Files", "Shape Files", "Probe", "Tip"}) {
    text += std::string("\r\n[") + name + "]\r\n";
    const std::string section = name;
    if (section == "Last Loaded Files") text += "Max=8\r\nFILE_1=/designs/amp.cir\r\nFILE_2=/designs/filter.cir\r\n";
    else if (section == "Last Used Calculator Expressions") text += "Max=10\r\nEXPRESSION_1=2*PI*1K\r\nDERIVATIVE_1=X\r\n";
    else if (section == "Last Used Text Area Search Text") text += "Max=10\r\nSEARCHTEXT_1=.MODEL\r\n";
    else if (section == "Last Used Text Area Replace Text") text += "Max=10\r\nREPLACETEXT_1=.model\r\n";
    else if (section == "Global Settings") text += "ABSTOL=1pA\r\nMETHOD=TRAP\r\n";
    else text += "Setting=" + section + "\r\n";
  }
  WriteSettings(text);
  StartAndClose([&] {
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_STREQ(GetDirectory(kDirData), "/designs/data/;/shared/data/");
    EXPECT_STREQ(GetDirectory(kDirLibrary), "/designs/lib/");
    EXPECT_STREQ(RecentFiles().Text(2), "/designs/filter.cir");
    EXPECT_STREQ(CalculatorHistory().SecondText(1), "X");
    EXPECT_STREQ(SearchTextHistory().Text(1), ".MODEL");
  });
  EXPECT_EQ(ReadSettings(), text);
}

TEST_F(SettingsTest, AFileThatIsNotSettingsStartsWithTheDefaults) {
  // Each row: the file's bytes, and whether the start says it was not read.
  struct Case {
    const char* what;
    std::string bytes;
    bool message;
  };
  const Case cases[] = {
      {"missing", "", false},
      {"empty", std::string(), false},
      {"another file's type", "[Main]\r\nFileType=CIR\r\nKRVNDATA=/elsewhere/\r\n", true},
      {"cut before its type", "[Main]\r\nKRVNDATA=/elsewhere/\r\nFileTy", true},
      {"sections without a main one", "[Printer]\r\nX=1\r\n[Tip]\r\n", true},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0[\xff\xfe]\r\n=\x01", 22), true},
      {"an older file cut short", "5.30,/elsewhere/\r\n36\r\n1pA\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (std::string(c.what) != "missing") WriteSettings(c.bytes);
    StartAndClose([&] {
      EXPECT_EQ(shown.size(), c.message ? 1u : 0u);
      if (c.message && !shown.empty()) EXPECT_NE(shown[0].find("krvn.dat"), std::string::npos) << shown[0];
      EXPECT_EQ(GetDirectory(kDirData), DefaultDataFolder());
    });
    // The exit writes a settings file the next start reads without a word.
    shown.clear();
    StartAndClose([&] { EXPECT_TRUE(shown.empty()) << shown.front(); });
    EXPECT_EQ(ReadSettings().rfind("[Main]\r\nFileType=KRVN.DAT\r\n", 0), 0u);
  }
}

TEST_F(SettingsTest, AnOlderFileIsReadAndWrittenBackInSections) {
  std::string text =
      "5.30,/legacy/data/\r\n"
      "2\r\n5pA\r\n.02pC\r\n"       // Global Settings texts in table order
      "8E\r\n6G\r\n0\r\n"           // two number formats, a preference flag word
      "1\r\n-13,0,0,4,Arial\r\n"    // one font record
      "49729\r\n"                   // the preferences' option flags
      "2\r\nheader\r\nfooter\r\n"   // page texts
      "1\r\n1,2,3,4\r\n"            // one triple
      "1\r\n"                       // the status bar shown
      "10\r\n";                     // ten recent files, of which the list keeps eight
  for (int i = 1; i <= 10; ++i) text += "/old/c" + std::to_string(i) + ".cir\r\n";
  WriteSettings(text);
  StartAndClose([&] {
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_STREQ(GetDirectory(kDirData), "/legacy/data/");
    EXPECT_DOUBLE_EQ(gSimOptions.ABSTOL, 5e-12);
    EXPECT_EQ(RecentFiles().Size(), 8);
    EXPECT_STREQ(RecentFiles().Text(1), "/old/c1.cir");
    EXPECT_STREQ(RecentFiles().Text(8), "/old/c8.cir");
  });
  const std::string written = ReadSettings();
  EXPECT_EQ(written.rfind("[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\n", 0), 0u) << written;
  EXPECT_NE(written.find("KRVNDATA=/legacy/data/\r\n"), std::string::npos);
  EXPECT_NE(written.find("[Last Loaded Files]\r\nMax=8\r\nFILE_1=/old/c1.cir\r\n"), std::string::npos);
}

}  // namespace
