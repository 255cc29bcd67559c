// The settings file "krvn.dat" through the program's start and exit: every
// section read at start-up comes back unchanged when the main window
// closes; a file that is not a settings file, or is cut short, starts the
// program with the defaults and one message; the older unsectioned form is
// read and written back in the sectioned one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <string>

#include "plot/optimize_dialog.h"
#include "app/global_settings.h"
#include "app/open_documents.h"
#include "app/settings_file.h"
#include "app/tip_dialog.h"
#include "circuit/component_def.h"
#include "core/file_paths.h"
#include "core/history_list.h"
#include "engine/sim_options.h"
#include "expr/calculator.h"
#include "platform/menu.h"
#include "platform/print_dialog.h"
#include "platform/program_folder.h"
#include "platform/window_backend.h"
#include "plot/analysis_window.h"
#include "plot/probe_mode.h"
#include "ui/printing.h"
#include "ui/draw_context.h"
#include "ui/file_kinds.h"
#include "platform/wnd.h"
#include "startup_fixture.h"
#include "ui/text_search.h"
#include "ui/ui_state.h"

using namespace kv;
using namespace kv::platform;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Every option row in table order, some changed from the defaults.
const char kGlobalSettings[] =
    "ABSTOL=1pA\r\nCHGTOL=.01pC\r\nDEFAD=0\r\nDEFAS=0\r\nDEFL=100u\r\nDEFW=100u\r\nDIGDRVF=2\r\n"
    "DIGDRVZ=20K\r\nDIGERRDEFAULT=20\r\nDIGERRLIMIT=10K\r\nDIGFREQ=10GHz\r\nDIGINITSTATE=0\r\nDIGIOLVL=2\r\n"
    "DIGMNTYMX=2\r\nDIGMNTYSCALE=0.4\r\nDIGOVRDRV=3\r\nDIGTYMXSCALE=1.6\r\nGMIN=1n\r\nITL1=200\r\nITL2=50\r\n"
    "ITL4=10\r\nNOOUTMSG=1\r\nPIVREL=1m\r\nPIVTOL=.1p\r\nRELTOL=10m\r\nSD=2.58\r\nTNOM=27\r\nTRTOL=7\r\n"
    "TRYTOCOMPACT=0\r\nVNTOL=1u\r\nWIDTH=132\r\nPRIVATEDIGITAL=0\r\nPRIVATEANALOG=1\r\nPERFORM_M=2\r\nRMIN=1u\r\n"
    "NUMERIC_DERIVATIVE=0\r\nMETHOD=GEAR\r\n";

// The probe's choices, one section per analysis, as the program writes them.
const char kProbeSections[] =
    "Analysis=Transient\r\nTrace=One\r\nSave=All\r\nSeparate=True\r\nGraph Group=3\r\n\r\n"
    "[Probe]\r\nAnalysis=AC\r\nTrace=Many\r\nSave=VandI\r\nSeparate=False\r\nGraph Group=1\r\n\r\n"
    "[Probe]\r\nAnalysis=DC\r\nTrace=Many\r\nSave=All\r\nSeparate=False\r\nGraph Group=9\r\n";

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
    GetTipState() = TipState{};
    ResetProbeSettings();
  }
  // The history lists live for the process, as for one run of the program.
  static void EmptyHistoryLists() {
    for (HistoryList* list : {&RecentFiles(), &RecentComponents(), &CalculatorHistory(), &SearchTextHistory(),
                              &ReplaceTextHistory()}) {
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
    GetPreferences().quitWarning = 0;
    ASSERT_NE(GetMainFrame(), nullptr);
    GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_EQ(GetMainFrame(), nullptr);
    app.ExitInstance();
  }
  static std::string Screen() {
    return std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," + std::to_string(GetSystemMetrics(SM_CYSCREEN));
  }
  // Runs the next modal dialog through `user`, shown on screen; message
  // boxes are still recorded and answered OK.
  void OnDialog(std::function<void(CDialog&)> user) {
    SetModalRunner([this, user](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) {
        shown.push_back(m->Message().text ? m->Message().text : "");
        d.EndDialog(IDOK);
        return int(IDOK);
      }
      d.ShowWindow(SW_SHOW);
      PumpPendingMessages();
      user(d);
      return d.IsEnded() ? d.Result() : int(IDCANCEL);
    });
  }
  static void Click(CDialog& d, UINT id) {
    CWnd* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    GetBackend()->InjectMouse(*c, MouseAction::Click, MouseButton::Left, CPoint{6, 5}, 0, 0);
    PumpPendingMessages();
  }
  // Replaces an edit's text as a user does: select all, then type.
  static void Retype(CDialog& d, UINT id, const std::string& text) {
    CWnd* c = d.GetDlgItem(id);
    ASSERT_NE(c, nullptr) << id;
    GetBackend()->InjectKey(c, 'A', MOD_CONTROL, false);
    GetBackend()->InjectText(c, text);
    PumpPendingMessages();
  }
  static void PressGlobalSettingsKey() {
    GetBackend()->InjectKey(nullptr, 'G', MOD_CONTROL | MOD_SHIFT, false);
    PumpPendingMessages();
  }
  std::string DefaultDataFolder() const { return (fs::path(folder_) / "data").string() + "/"; }
};

TEST_F(SettingsTest, EverySectionComesBackWhenTheProgramCloses) {
  std::string text =
      "[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\nProgram=Kirvane\r\nKRVNDATA=/designs/data/;/shared/data/\r\n"
      "ModelLibPath=/designs/lib/\r\nPicturePath=/designs/pictures/\r\nScreen=" + Screen() + "\r\n";
  // Sections whose settings belong to windows that keep them as they are;
  // the tool bars' sections are written whole from the program's own
  // values (their own test reads them back).
  for (const char* name :
       {"Global Settings", "Optimizer Settings", "Palettes", "Printer", "Tool Windows",
        "Component Palette", "Main Toolbar", "Cir Default ToolBar", "Txt Default ToolBar", "LBR Default ToolBar",
        "G2D Default ToolBar", "G3D Default ToolBar", "PFM Default ToolBar", "MCL Default ToolBar", "Tool Bitmaps",
        "Last Loaded Files", "Last Used Components", "Last Used Calculator Expressions",
        "Last Used Schematic Search Text", "Last Used Text Area Search Text", "Last Used Text Area Replace Text",
        "Component Files", "Shape Files", "Probe", "Tip"}) {
    text += std::string("\r\n[") + name + "]\r\n";
    const std::string section = name;
    if (section == "Last Loaded Files") text += "Max=8\r\nFILE_1=/designs/amp.cir\r\nFILE_2=/designs/filter.cir\r\n";
    else if (section == "Last Used Components") text += "Max=10\r\nCOMPONENT_1=Capacitor\r\nCOMPONENT_2=Resistor\r\n";
    else if (section == "Last Used Calculator Expressions") text += "Max=10\r\nEXPRESSION_1=2*PI*1K\r\nDERIVATIVE_1=X\r\n";
    else if (section == "Last Used Text Area Search Text") text += "Max=10\r\nSEARCHTEXT_1=.MODEL\r\n";
    else if (section == "Last Used Schematic Search Text") text += "Max=10\r\nSEARCH_1=R1\r\nTYPE_1=P\r\nSEARCH_2=out\r\nTYPE_2=a\r\n";
    else if (section == "Last Used Text Area Replace Text") text += "Max=10\r\nREPLACETEXT_1=.model\r\n";
    else if (section == "Global Settings") text += kGlobalSettings;
    else if (section == "Component Files") text += "Shipped=Standard.cmp\r\n";
    else if (section == "Tip") text += "Show=False\r\nIndex=5\r\n";
    else if (section == "Probe") text += kProbeSections;
    else if (section == "Optimizer Settings") text += "TOL=1e-3\r\nPERCENTTOL=.5\r\n";
    else if (section == "Palettes") text += "palette_3=255\r\nPALETTE_16=255\r\n";
    else if (section == "Printer")
      text += "Field_1=Amplifier $name\r\nField_2=$user $company\r\nField_3\r\nField_4=$date\r\n"
              "Field_5=Sheet $sheet of $maxsheet\r\nOne Title=No\r\nTitle_Block_Border=Yes\r\nTitle_Block=Yes\r\n"
              "Orientation=1\r\nHeader=$<Lab\\n$date\r\nFooter=$>$page\r\n";
    else text += "Setting=" + section + "\r\n";
  }
  WriteSettings(text);
  // The palette is written whole: entry 16 pure red as read, entry 3 (fixed) as ever.
  std::string palette;
  for (int i = 0; i < 64; ++i) {
    const COLORREF c = i == 16 ? RGB(255, 0, 0) : GetStockColor(i);
    palette += "PALETTE_" + std::to_string(i) + "=" +
               std::to_string(GetRValue(c) + GetGValue(c) * 256 + GetBValue(c) * 65536) + "\r\n";
  }
  const size_t palettes = text.find("palette_3");
  text.replace(palettes, text.find("\r\n\r\n", palettes) + 2 - palettes, palette);
  StartAndClose([&] {
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(DrawContext().ColorOf(16), RGB(255, 0, 0));
    EXPECT_EQ(DrawContext().ColorOf(3), GetStockColor(3));
    EXPECT_STREQ(GetDirectory(kDirData), "/designs/data/;/shared/data/");
    EXPECT_STREQ(GetDirectory(kDirLibrary), "/designs/lib/");
    EXPECT_STREQ(RecentFiles().Text(2), "/designs/filter.cir");
    EXPECT_STREQ(RecentComponents().Text(2), "Resistor");
    // The component placed last before the program closed is current again.
    ASSERT_NE(GetUiState().placingComponent, nullptr);
    EXPECT_EQ(GetUiState().placingComponent->Name, "Capacitor");
    EXPECT_STREQ(CalculatorHistory().SecondText(1), "X");
    EXPECT_STREQ(SearchTextHistory().Text(1), ".MODEL");
    EXPECT_DOUBLE_EQ(gSimOptions.RELTOL, 0.01);
    EXPECT_DOUBLE_EQ(gSimOptions.GMIN, 1e-9);
    EXPECT_EQ(gSimOptions.WIDTH, 132);
    EXPECT_EQ(gSimOptions.NOOUTMSG, 1);
    EXPECT_EQ(gSimOptions.METHOD, kMethodGear);
    const PrinterSettings& printer = GetPrinterSettings();
    EXPECT_STREQ(printer.titleBlock.fields[0], "Amplifier $name");
    EXPECT_STREQ(printer.titleBlock.fields[4], "Sheet $sheet of $maxsheet");
    EXPECT_EQ(printer.titleBlock.oneTitle, 0);
    EXPECT_EQ(printer.titleBlock.border, 1);
    EXPECT_EQ(printer.setup.orientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(printer.header, "$<Lab\\n$date");
    EXPECT_EQ(printer.footer, "$>$page");
    EXPECT_DOUBLE_EQ(GetOptimizerSettings().tolValue, 1e-3);
    EXPECT_DOUBLE_EQ(GetOptimizerSettings().percentTolValue, 0.5);
    const ProbeSettings& transient = GetProbeSettings(0);
    EXPECT_EQ(transient.curveMode, int(kProbeOneCurve));
    EXPECT_EQ(transient.saveMode, int(kProbeSaveAll));
    EXPECT_EQ(transient.separate, 1);
    EXPECT_EQ(transient.graphGroup, 3);
    EXPECT_EQ(GetProbeSettings(1).saveMode, int(kProbeSaveVI));
    EXPECT_EQ(GetProbeSettings(2).saveMode, int(kProbeSaveAll));
    EXPECT_EQ(GetProbeSettings(2).graphGroup, 9);
  });
  // The preferences are written whole from the program's own values (their
  // own test reads them back).
  std::string written = ReadSettings();
  const size_t preferences = written.find("\r\n[Preferences]\r\n");
  ASSERT_NE(preferences, std::string::npos);
  written.erase(preferences, written.find("\r\n[", preferences + 2) - preferences);
  for (const char* name : {"Tool Windows", "Component Palette", "Main Toolbar", "Cir Default ToolBar",
                           "Txt Default ToolBar", "LBR Default ToolBar", "G2D Default ToolBar", "G3D Default ToolBar",
                           "PFM Default ToolBar", "MCL Default ToolBar", "Tool Bitmaps"})
    for (std::string* file : {&written, &text}) {
      const std::string head = std::string("\r\n[") + name + "]\r\n";
      const size_t at = file->find(head);
      ASSERT_NE(at, std::string::npos) << name;
      file->erase(at + head.size(), file->find("\r\n[", at + 2) - at - head.size());
    }
  EXPECT_EQ(written, text);
}

// File > Print Setup: Portrait chosen with the mouse is what the next start
// reads; a reset gives landscape and the stock header, footer and title
// block.
TEST_F(SettingsTest, PrintSetupOrientationIsKept) {
  StartAndClose([&] {
    EXPECT_EQ(GetPrinterSettings().setup.orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(GetPrinterSettings().footer, "$|Page $Page");
    EXPECT_STREQ(GetPrinterSettings().titleBlock.fields[4], "Page $page of $maxpage");
    OnDialog([&](CDialog& d) {
      Click(d, kPrintPortrait);
      Retype(d, kPrintFile, (fs::path(folder_) / "setup.pdf").string());
      Click(d, IDOK);
    });
    GetBackend()->InjectKey(nullptr, 'F', MOD_ALT, false);
    PumpPendingMessages();
    // Print Setup is the first entry the arrows reach after Print Preview
    // and Print, which are greyed without a document.
    CMenu* file = GetMainFrame()->GetMenu()->GetSubMenu(0);
    int steps = 0;
    for (int i = 0; i < file->GetMenuItemCount() && file->ItemAt(i)->id != 57606; ++i)
      if (!(file->ItemAt(i)->flags & (MF_SEPARATOR | MF_GRAYED))) ++steps;
    for (int i = 0; i < steps; ++i) GetBackend()->InjectKey(nullptr, VK_DOWN, 0, false);
    GetBackend()->InjectKey(nullptr, VK_RETURN, 0, false);
    PumpPendingMessages();
    EXPECT_EQ(GetPrinterSettings().setup.orientation, DMORIENT_PORTRAIT);
  });
  EXPECT_NE(ReadSettings().find("\r\n[Printer]\r\nField_1=$name\r\n"), std::string::npos);
  EXPECT_NE(ReadSettings().find("\r\nOrientation=1\r\n"), std::string::npos);
  GetPrinterSettings().Reset();
  StartAndClose([&] { EXPECT_EQ(GetPrinterSettings().setup.orientation, DMORIENT_PORTRAIT); });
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
      {"binary", "\x7f" "ELF\x02\x01\x01\0\0\0[\xff\xfe]\r\n=\x01"s, true},
      {"an older file cut short", "5.30,/elsewhere/\r\n36\r\n1pA\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (std::string(c.what) != "missing") WriteSettings(c.bytes);
    StartAndClose([&] {
      EXPECT_EQ(shown.size(), c.message ? 1u : 0u);
      if (c.message && !shown.empty()) { EXPECT_NE(shown[0].find("krvn.dat"), std::string::npos) << shown[0]; }
      EXPECT_EQ(GetDirectory(kDirData), DefaultDataFolder());
    });
    // The exit writes a settings file the next start reads without a word.
    shown.clear();
    StartAndClose([&] { EXPECT_TRUE(shown.empty()) << shown.front(); });
    EXPECT_EQ(ReadSettings().rfind("[Main]\r\nFileType=KRVN.DAT\r\n", 0), 0u);
  }
}

// A settings file that is there but cannot be opened: a link that leads
// round in a circle, and (when the test does not run as root, who may open
// any file) one the user may not read. The start says so, as for a file
// whose contents cannot be read, runs with the defaults, and leaves the file
// as it is: the exit writes no settings over it.
TEST_F(SettingsTest, AFileThatCannotBeOpenedIsReportedAndKept) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool needsUser;
  };
  const Case cases[] = {
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, false},
      {"no permission",
       [](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << "[Main]\r\nFileType=KRVN.DAT\r\nKRVNDATA=/mine/\r\n";
         fs::permissions(p, fs::perms::none);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsUser && ::geteuid() == 0) {
      std::cout << "[ SKIPPED  ] " << c.what << ": root may open any file\n";
      continue;
    }
    TearDown();
    SetUp();
    c.make(Path());
    const auto status = fs::symlink_status(Path());
    StartAndClose([&] {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("The settings file " + Path() + " could not be read."), std::string::npos) << shown[0];
      EXPECT_NE(shown[0].find("leaves the file as it is"), std::string::npos) << shown[0];
      EXPECT_EQ(GetDirectory(kDirData), DefaultDataFolder());
    });
    const auto after = fs::symlink_status(Path());
    EXPECT_EQ(after.type(), status.type());
    EXPECT_EQ(after.permissions(), status.permissions());
    EXPECT_FALSE(fs::exists(Path() + ".bak"));
    std::error_code ignored;  // (a link's own permissions are no file's)
    fs::permissions(Path(), fs::perms::owner_all, fs::perm_options::add, ignored);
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
    EXPECT_DOUBLE_EQ(gSimOptions.CHGTOL, 2e-14);
    EXPECT_EQ(RecentFiles().Size(), 8);
    EXPECT_STREQ(RecentFiles().Text(1), "/old/c1.cir");
    EXPECT_STREQ(RecentFiles().Text(8), "/old/c8.cir");
  });
  const std::string written = ReadSettings();
  EXPECT_EQ(written.rfind("[Main]\r\nFileType=KRVN.DAT\r\nVersion=7.00\r\n", 0), 0u) << written;
  EXPECT_NE(written.find("KRVNDATA=/legacy/data/\r\n"), std::string::npos);
  EXPECT_NE(written.find("[Last Loaded Files]\r\nMax=8\r\nFILE_1=/old/c1.cir\r\n"), std::string::npos);
}

// A stored value the option can take is read as written; a text longer
// than 14 characters is kept as its number (it had been cut, and DEFL
// 1e21 became 1e13), never running into the next row. A value the option
// cannot take (outside its range, no number, text after the number that is
// no scale, a count that is not whole) was damaged outside the program,
// which stores only values it took: it is refused with a warning naming the
// file, the key and the value that stays, the default (a RELTOL of "abc" or
// -1e308 had become 1e-50 without a word, making every run thirty times
// longer; ITL4=3.7 and RELTOL=1e-3xyz were taken as 3 and 1m unseen).
TEST_F(SettingsTest, StoredOptionsOutOfRangeAreRefused) {
  struct Case {
    const char* line;
    const char* name;
    const char* text;  // as written back
    double value;
    const char* range;  // in the warning; null when the value is taken
  };
  const Case cases[] = {
      {"WIDTH=1e3", "WIDTH", "1e3", 1000, nullptr},
      {"RELTOL=2.5m", "RELTOL", "2.5m", 2.5e-3, nullptr},
      {"DEFL=1000000000000000000000", "DEFL", "1e+21", 1e21, nullptr},
      {"GMIN=", "GMIN", "1p", 1e-12, nullptr},  // an empty text takes the default
      {"VNTOL=2uV", "VNTOL", "2uV", 2e-6, nullptr},
      {"DIGERRLIMIT=20K", "DIGERRLIMIT", "20K", 20000, nullptr},
      {"WIDTH=5", "WIDTH", "80", 80, "whole numbers 10 to 1000"},
      {"ABSTOL=0", "ABSTOL", "1pA", 1e-12, "1e-18 to 1"},
      {"TNOM=80", "TNOM", "27", 27, "0 to 50"},
      {"DIGIOLVL=-3", "DIGIOLVL", "2", 2, "whole numbers 1 to 5"},
      {"RELTOL=abc", "RELTOL", "1m", 1e-3, "1e-50 to 1"},
      {"RELTOL=-1e308", "RELTOL", "1m", 1e-3, "1e-50 to 1"},
      {"RELTOL=1e-3xyz", "RELTOL", "1m", 1e-3, "1e-50 to 1"},
      {"ITL4=3.7", "ITL4", "10", 10, "whole numbers 1 to 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TearDown();
    SetUp();
    WriteSettings("[Main]\r\nFileType=KRVN.DAT\r\n[Global Settings]\r\n" + std::string(c.line) +
                  "\r\nDEFW=7u\r\n");
    const SimOptionRow* row = FindSimOptionRow(c.name);
    ASSERT_NE(row, nullptr);
    StartAndClose([&] {
      EXPECT_DOUBLE_EQ(row->real ? gSimOptions.*row->real : gSimOptions.*row->integer, c.value);
      EXPECT_DOUBLE_EQ(gSimOptions.DEFW, 7e-6);
    });
    if (c.range) {
      const std::string line = c.line;
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], "The settings file " + Path() + " holds " + line + ", which is not a value of " + c.name +
                              " (" + c.range + "): " + c.name + " stays " + c.text + ".\n")
          << shown[0];
    } else {
      EXPECT_TRUE(shown.empty()) << shown.front();
    }
    const std::string written = ReadSettings();
    EXPECT_NE(written.find("\r\n" + std::string(c.name) + "=" + c.text + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\nDEFW=7u\r\n"), std::string::npos);
  }
}

// METHOD is GEAR or TRAP in any case; any other value is refused with the
// same warning as a damaged number (it had been taken as TRAP unseen), and
// the file is written back with the method in force.
TEST_F(SettingsTest, MethodIsGearOrTrap) {
  struct Case {
    const char* stored;
    int method;
    const char* written;
    bool refused;
  };
  const Case cases[] = {
      {"gear", kMethodGear, "GEAR", false},        {"Gear", kMethodGear, "GEAR", false},
      {"TRAP", kMethodTrapezoidal, "TRAP", false}, {"trap", kMethodTrapezoidal, "TRAP", false},
      {"BOGUS", kMethodTrapezoidal, "TRAP", true}, {"Trapezoid", kMethodTrapezoidal, "TRAP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TearDown();
    SetUp();
    WriteSettings(std::string("[Main]\r\nFileType=KRVN.DAT\r\n[Global Settings]\r\nMETHOD=") + c.stored + "\r\n");
    StartAndClose([&c] { EXPECT_EQ(gSimOptions.METHOD, c.method); });
    if (c.refused) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], "The settings file " + Path() + " holds METHOD=" + c.stored +
                              ", which is not a value of METHOD (GEAR or TRAP): METHOD stays TRAP.\n");
    } else {
      EXPECT_TRUE(shown.empty()) << shown.front();
    }
    EXPECT_NE(ReadSettings().find(std::string("\r\nMETHOD=") + c.written + "\r\n"), std::string::npos);
  }
}

// The probe's sections as a user's older or hand-edited file may hold
// them: an analysis named in any case, keys before the "Analysis" key
// belonging to none, "One" and "All" in any case, other texts giving Many
// Curves and Save V and I Only, an analysis left out keeping its defaults;
// written back whole, one section per analysis.
TEST_F(SettingsTest, ProbeSectionsAreReadPerAnalysis) {
  WriteSettings(
      "[Main]\r\nFileType=KRVN.DAT\r\n[Probe]\r\nTrace=One\r\nGraph Group=4\r\nanalysis=dc\r\ntrace=one\r\n"
      "save=ALL\r\nSeparate=true\r\n[Probe]\r\nAnalysis=Noise\r\nTrace=One\r\n[Probe]\r\nAnalysis=TRANSIENT\r\n"
      "Trace=Single\r\nSave=Everything\r\nGraph Group=12\r\n");
  StartAndClose([&] {
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(GetProbeSettings(2).curveMode, int(kProbeOneCurve));
    EXPECT_EQ(GetProbeSettings(2).saveMode, int(kProbeSaveAll));
    EXPECT_EQ(GetProbeSettings(2).separate, 1);
    EXPECT_EQ(GetProbeSettings(2).graphGroup, 1);
    EXPECT_EQ(GetProbeSettings(0).curveMode, int(kProbeManyCurves));
    EXPECT_EQ(GetProbeSettings(0).saveMode, int(kProbeSaveVI));
    EXPECT_EQ(GetProbeSettings(0).graphGroup, 9);
    EXPECT_EQ(GetProbeSettings(1).curveMode, int(kProbeManyCurves));
    EXPECT_EQ(GetProbeSettings(1).yFunction, 16038);  // dB, the AC default
  });
  const std::string written = ReadSettings();
  EXPECT_NE(written.find("\r\n[Probe]\r\nAnalysis=Transient\r\nTrace=Many\r\nSave=VandI\r\nSeparate=False\r\n"
                         "Graph Group=9\r\n\r\n[Probe]\r\nAnalysis=AC\r\nTrace=Many\r\nSave=VandI\r\n"
                         "Separate=False\r\nGraph Group=1\r\n\r\n[Probe]\r\nAnalysis=DC\r\nTrace=One\r\n"
                         "Save=All\r\nSeparate=True\r\nGraph Group=1\r\n"),
            std::string::npos)
      << written;
}

// Ctrl+Shift+G opens the dialog showing the options; the power defaults,
// typed values and a check box are taken by OK, clamped, used by the
// simulator and written to the settings file; Cancel changes nothing. A
// typed count that is not whole, and a number followed by text that is no
// scale, are written as the values they give (ITL4 "2.7" as 2, "1e9xyz" as
// 1e+09): the settings file holds no value its reader refuses.
TEST_F(SettingsTest, GlobalSettingsDialogTakesTheUsersValues) {
  StartAndClose([&] {
    std::string shownWidth, shownAbstol;
    bool trapezoidal = false, gear = true;
    OnDialog([&](CDialog& d) {
      shownWidth = d.GetDlgItemText(5633);
      shownAbstol = d.GetDlgItemText(5600);
      trapezoidal = d.IsDlgButtonChecked(kGlobalMethodTrapezoidal);
      gear = d.IsDlgButtonChecked(kGlobalMethodGear);
      Click(d, kGlobalPowerDefault);
      Retype(d, 5633, "5");
      Retype(d, 5600, " 0 ");
      Retype(d, 5621, "2.7");
      Retype(d, 5611, "1e9xyz");
      Click(d, 5624);  // NOOUTMSG
      Click(d, IDOK);
    });
    PressGlobalSettingsKey();
    EXPECT_EQ(shownWidth, "80");
    EXPECT_EQ(shownAbstol, "1pA");
    EXPECT_TRUE(trapezoidal);
    EXPECT_FALSE(gear);
    EXPECT_DOUBLE_EQ(gSimOptions.ABSTOL, 1e-18);
    EXPECT_DOUBLE_EQ(gSimOptions.CHGTOL, 1e-9);
    EXPECT_DOUBLE_EQ(gSimOptions.GMIN, 1e-9);
    EXPECT_EQ(gSimOptions.ITL1, 200);
    EXPECT_DOUBLE_EQ(gSimOptions.RELTOL, 0.01);
    EXPECT_DOUBLE_EQ(gSimOptions.VNTOL, 1e-3);
    EXPECT_EQ(gSimOptions.WIDTH, 10);
    EXPECT_EQ(gSimOptions.ITL4, 2);
    EXPECT_DOUBLE_EQ(gSimOptions.DIGFREQ, 1e9);
    EXPECT_EQ(gSimOptions.NOOUTMSG, 1);
    EXPECT_EQ(gSimOptions.METHOD, kMethodGear);
    // OK wrote the file at once.
    EXPECT_NE(ReadSettings().find("\r\nWIDTH=10\r\n"), std::string::npos);

    OnDialog([&](CDialog& d) {
      shownWidth = d.GetDlgItemText(5633);
      shownAbstol = d.GetDlgItemText(5600);
      gear = d.IsDlgButtonChecked(kGlobalMethodGear);
      Click(d, kGlobalStandardDefault);
      Click(d, IDCANCEL);
    });
    PressGlobalSettingsKey();
    EXPECT_EQ(shownWidth, "10");
    EXPECT_EQ(shownAbstol, "1e-18");
    EXPECT_TRUE(gear);
    EXPECT_DOUBLE_EQ(gSimOptions.RELTOL, 0.01);
    EXPECT_EQ(gSimOptions.METHOD, kMethodGear);
    EXPECT_TRUE(shown.empty()) << shown.front();
  });
  const std::string written = ReadSettings();
  for (const char* line : {"\r\nABSTOL=1e-18\r\n", "\r\nCHGTOL=1nC\r\n", "\r\nITL4=2\r\n", "\r\nDIGFREQ=1e+09\r\n",
                           "\r\nNOOUTMSG=1\r\n", "\r\nMETHOD=GEAR\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
}

// While a transient analysis is current, the rows that may not change
// during one (GMIN, the digital options) are greyed, RELTOL stays editable,
// and both default buttons are disabled. With prompts on, the prompt line
// explains the control under the mouse.
TEST_F(SettingsTest, GlobalSettingsInAnalysisModeAndItsPromptLine) {
  StartAndClose([&] {
    const std::string deck = ProgramFolder() + "/rc.ckt";
    std::ofstream(deck) << "rc\nV1 in 0 1\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 1m\n.end\n";
    ASSERT_NE(OpenFileByKind(deck, kDocSpiceText), nullptr);
    PumpPendingMessages();
    GetBackend()->InjectKey(nullptr, '1', MOD_ALT, false);  // Analysis > Transient
    PumpPendingMessages();
    ASSERT_NE(AnalysisPlotView(), nullptr);
    struct Row {
      UINT id;
      bool enabled;
    };
    const Row rows[] = {{5618, false}, {5607, false}, {5613, false}, {5643, false}, {5627, true},
                        {5600, true},  {5633, true},  {5636, true},  {kGlobalStandardDefault, false},
                        {kGlobalPowerDefault, false}};
    std::vector<std::string> prompts;
    OnDialog([&](CDialog& d) {
      for (const Row& r : rows) {
        CWnd* c = d.GetDlgItem(r.id);
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_EQ(c->IsWindowEnabled(), r.enabled) << r.id;
      }
      auto* dialog = dynamic_cast<CGlobalSettingsDlg*>(&d);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(dialog->promptBar.IsWindow());
      for (UINT id : {5627u, UINT(IDCANCEL)}) {
        CWnd* c = d.GetDlgItem(id);
        CRect r = c->GetWindowRect();
        GetBackend()->InjectMouse(*c, MouseAction::Move, MouseButton::None, CPoint{r.Width() / 2, r.Height() / 2}, 0, 0);
        PumpPendingMessages();
        prompts.push_back(dialog->promptBar.GetPaneText(0));
      }
      Click(d, IDCANCEL);
    });
    PressGlobalSettingsKey();
    EXPECT_EQ(prompts, (std::vector<std::string>{"Relative tolerance of voltages and currents",
                                                 "Closes this dialog box without saving any changes you have made."}));
    LeaveAnalysisMode();
  });
}

}  // namespace
