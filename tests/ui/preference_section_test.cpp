// The "Preferences" section of the settings file: what is written comes
// back, values out of range are held to their limits, the keys of older
// files still mean what they meant, and keys the section does not know are
// passed over.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/history_list.h"
#include "core/key_file.h"
#include "core/preferences.h"
#include "ui/display_attributes.h"
#include "ui/preference_section.h"
#include "ui/ui_state.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Preferences are shared by the whole process, so they are reset before and after each test. Write
// and Read both go through SerializePreferences, where the mode of the CKeyFile decides the
// direction; one list of keys thus serves both ways.
class PreferenceSection : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetUiState();
    ResetPreferences();
    // The process id keeps test programs that run side by side from sharing a file. Within one
    // process the tests use the same path one after the other.
    path_ = (fs::temp_directory_path() / ("kv_prefs_" + std::to_string(::getpid()) + ".dat")).string();
  }
  void TearDown() override {
    ResetPreferences();
    std::remove(path_.c_str());
  }
  // Writes the section as the settings file does.
  std::string Write() {
    CKeyFile file;
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_EQ(file.OpenWrite(path_.c_str()), 0);
    file.WriteSection("Preferences");
    SerializePreferences(file);
    // The file must be closed before it is read back, or buffered lines could be absent from the
    // text.
    EXPECT_EQ(file.Close(), 0);
    // Binary mode keeps the CR LF line ends that the tests search for.
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Reads the lines as the "Preferences" section of a file.
  void Read(const std::string& lines) {
    // The stream is a temporary and closes at the end of this statement, before OpenRead. The
    // section after the lines shows that reading stops at the next header.
    std::ofstream(path_, std::ios::binary) << "[Preferences]\r\n" << lines << "[Next]\r\nA=1\r\n";
    CKeyFile file;
    // A failed ASSERT leaves just this function; the calling test goes on.
    ASSERT_EQ(file.OpenRead(path_.c_str()), 0);
    KeySectionRow rows[] = {{"Preferences", &SerializePreferences}, {"Next", [](CKeyFile&) { return 0; }}};
    EXPECT_EQ(file.ProcessSections(rows, 2), 0);
    file.Close();
  }
  std::string path_;
};

TEST_F(PreferenceSection, WhatIsWrittenComesBack) {
  Preferences& p = GetPreferences();
  p.operationalOptions = 0x8001;
  p.quitWarning = 0;
  p.warningTime = 7.25;
  p.autoSaveMinutes = 3;
  p.numberOfGrids = 9;
  p.statusBarShowTime = 1;
  p.g2dSlope = kSlopeDbDecade;
  p.g2dGridWeight = 4;
  p.pfmGridPattern = 1;
  p.g2dStaticGrids = 1;
  p.patchColor = 4;
  NumFormat::Parse(p.formulaFormat, "6E");
  NumFormat::Parse(p.g3dValueFormat[2], "2");
  // Five different numbers, so that two swapped fields would be noticed.
  p.g2dCurveStyles[3] = {7, 8, 3, 2, 1};
  // Entry n is the grey n * 0x10101. For n = 15 the extra term cancels that product and leaves
  // 0xFFFFFF, the 16777215 looked for in the text.
  for (int n = 0; n < kPreferenceCustomColors; ++n) p.customColors[n] = 0x10101 * n + (n == 15 ? 0xFFFFFF - 15 * 0x10101 : 0);
  p.mainWindowPlacement.length = 44;
  p.mainWindowPlacement.showCmd = 3;
  p.mainWindowPlacement.rcNormalPosition = {10, 20, 810, 620};
  DisplayAttributeTable()[kAttrStatusBarText].colour = 9;
  DisplayAttributeTable()[kAttrTextText].height = -17;
  // A copy is needed because p refers to the shared preferences, which the reset below overwrites.
  const Preferences written = p;
  const std::string text = Write();
  // Custom colours are written as decimal numbers after the table.
  EXPECT_NE(text.find("CUSTOM_COLOR_15=16777215"), std::string::npos) << text;
  EXPECT_NE(text.find("G3D PatchColor=Red"), std::string::npos);
  EXPECT_NE(text.find(";Default Attributes"), std::string::npos);

  ResetPreferences();
  // Proves that the reset took hold; otherwise the checks below could pass on old values without
  // anything being read.
  ASSERT_EQ(p.quitWarning, 1);
  // Appends to the file Write left behind. Read is no use here, since it would replace the written
  // section.
  std::ofstream(path_, std::ios::binary | std::ios::app) << "[Next]\r\nA=1\r\n";
  CKeyFile file;
  ASSERT_EQ(file.OpenRead(path_.c_str()), 0);
  KeySectionRow rows[] = {{"Preferences", &SerializePreferences}, {"Next", [](CKeyFile&) { return 0; }}};
  EXPECT_EQ(file.ProcessSections(rows, 2), 0);
  file.Close();
  EXPECT_EQ(p.operationalOptions, 0x8001);
  EXPECT_EQ(p.quitWarning, 0);
  EXPECT_DOUBLE_EQ(p.warningTime, 7.25);
  EXPECT_EQ(p.autoSaveMinutes, 3);
  EXPECT_EQ(p.numberOfGrids, 9);
  EXPECT_EQ(p.statusBarShowTime, 1);
  EXPECT_EQ(p.g2dSlope, kSlopeDbDecade);
  EXPECT_EQ(p.g2dGridWeight, 4);
  EXPECT_EQ(p.pfmGridPattern, 1);
  EXPECT_EQ(p.g2dStaticGrids, 1);
  EXPECT_EQ(p.patchColor, 4);
  EXPECT_STREQ(p.formulaFormat.text, "6E");
  EXPECT_STREQ(p.g3dValueFormat[2].text, "2");
  EXPECT_EQ(p.g2dCurveStyles[3].lineColour, 7);
  EXPECT_EQ(p.g2dCurveStyles[3].textColour, 8);
  EXPECT_EQ(p.g2dCurveStyles[3].lineWidth, 3);
  EXPECT_EQ(p.g2dCurveStyles[3].linePattern, 2);
  EXPECT_EQ(p.g2dCurveStyles[3].rainbow, 1);
  for (int n = 0; n < kPreferenceCustomColors; ++n) EXPECT_EQ(p.customColors[n], written.customColors[n]) << n;
  EXPECT_EQ(p.mainWindowPlacement.showCmd, 3);
  EXPECT_EQ(p.mainWindowPlacement.rcNormalPosition, (platform::CRect{10, 20, 810, 620}));
  EXPECT_EQ(DisplayAttributeTable()[kAttrStatusBarText].colour, 9);
  EXPECT_EQ(DisplayAttributeTable()[kAttrTextText].height, -17);
}

// A hand-edited file may hold the keys in any order: the section's lines
// read backwards leave every value as read forwards. Each key is written
// once (a key of two rows would be read into the first alone).
TEST_F(PreferenceSection, KeysInAnyOrderAreEachReadIntoTheirOwnValue) {
  Preferences& p = GetPreferences();
  p.quitWarning = 0;
  p.warningTime = 7.25;
  p.g2dSlope = kSlopeDbDecade;
  NumFormat::Parse(p.formulaFormat, "6E");
  DisplayAttributeTable()[kAttrStatusBarText].colour = 9;
  const std::string written = Write();
  std::vector<std::string> lines;
  std::set<std::string> keys;
  // Starts after the first line end and so leaves out the section header. Each line keeps its CR
  // LF and can be joined again in another order.
  for (size_t at = written.find("\r\n") + 2, end; (end = written.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(written.substr(at, end - at + 2));
    std::string key = lines.back().substr(0, lines.back().find('='));
    // Keys are matched in any case, so two that differ in case alone would count as one key twice.
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Lines beginning with a semicolon are comments and may repeat.
    if (key[0] != ';') {
      EXPECT_TRUE(keys.insert(key).second) << key;
    }
  }
  // Guards against an empty or badly split section, for which the comparison below would mean
  // little.
  ASSERT_GT(lines.size(), 100u);
  ResetPreferences();
  // The display attributes are kept in a table of their own, apart from Preferences, and need
  // their own reset.
  ResetDisplayAttributes();
  std::string backwards;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) backwards += *it;
  Read(backwards);
  EXPECT_EQ(p.quitWarning, 0);
  // Comparing the whole text covers every written key at once, including those not set above.
  EXPECT_EQ(Write(), written);
}

TEST_F(PreferenceSection, ADefaultCurveStyleIsWrittenWithItsColoursAlone) {
  const std::string text = Write();
  // The line end in the search text matters: it shows that width, pattern and rainbow are left out
  // after Text=12.
  EXPECT_NE(text.find("G2D Waveform 1=Line=12,Text=12\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("PFM Waveform 2=Line=9,Text=9\r\n"), std::string::npos);
  EXPECT_NE(text.find("Number of Grids=5\r\n"), std::string::npos);
  EXPECT_NE(text.find("Operational Options=49729\r\n"), std::string::npos);
}

// Each row: the lines read, and what they leave.
TEST_F(PreferenceSection, ValuesAreHeldToTheirLimitsAndOldKeysStillCount) {
  struct Case {
    const char* lines;
    bool (*holds)(const Preferences&);
  };
  // Limits move a value to the nearest end: 1 grid becomes 2, weight 25 becomes 20. Old option bit
  // 4 is cleared from the options and sets the quit warning, although the line before said No; bit
  // 2 does so for the file warning. Custom colours run from 0 to 15, so 16 and X are passed over.
  const Case cases[] = {
      {"Number of Grids=1\r\n", [](const Preferences& p) { return p.numberOfGrids == 2; }},
      {"G2D Grid Weight=0\r\n", [](const Preferences& p) { return p.g2dGridWeight == 1; }},
      {"G2D Grid Weight=25\r\n", [](const Preferences& p) { return p.g2dGridWeight == 20; }},
      // The old option bits turn the warnings on, even against the key itself.
      {"Quit Warning=No\r\nOperational Options=4\r\n",
       [](const Preferences& p) { return p.operationalOptions == 0 && p.quitWarning == 1; }},
      {"File Warning=No\r\nOperational Options=2\r\n",
       [](const Preferences& p) { return p.operationalOptions == 0 && p.fileWarning == 1; }},
      {"CUSTOM_COLOR_16=5\r\nCUSTOM_COLOR_X=5\r\ncustom_color_2=77\r\n",
       [](const Preferences& p) { return p.customColors[2] == 77 && p.customColors[0] == 0; }},
      {"G3D PatchColor=gRaY\r\n", [](const Preferences& p) { return p.patchColor == 2; }},
      {"G3D PatchColor=Orange\r\n", [](const Preferences& p) { return p.patchColor == 1; }},
      {"ValueFormat=5E\r\n",
       [](const Preferences& p) {
         // One old key fills seven formats: two each for g2d and pfm, three for g3d.
         for (const NumFormat* f : {&p.g2dValueFormat[0], &p.g2dValueFormat[1], &p.pfmValueFormat[0],
                                    &p.pfmValueFormat[1], &p.g3dValueFormat[0], &p.g3dValueFormat[1],
                                    &p.g3dValueFormat[2]})
           if (std::string(f->text) != "5E") return false;
         return true;
       }},
      {"ScaleFormat=4\r\n", [](const Preferences& p) { return std::string(p.g3dScaleFormat[2].text) == "4"; }},
      {"Same Y Scales=No\r\n", [](const Preferences& p) { return !p.g2dSameYScales && !p.pfmSameYScales; }},
      // A key the section does not know changes nothing; a value that is no
      // "Yes" reads as No.
      {"Unknown Key=1\r\nGmin Stepping=maybe\r\n",
       [](const Preferences& p) { return p.gminStepping == 0 && p.operationalOptions == kDefaultOperationalOptions; }},
  };
  for (const Case& c : cases) {
    // Starts each row from the defaults, so a condition cannot hold because of an earlier row.
    ResetPreferences();
    Read(c.lines);
    EXPECT_TRUE(c.holds(GetPreferences())) << c.lines;
  }
}

// Values under different resets are changed together, then the resets run one by one. After the
// first, the g2d curve is back at 12 while the pfm curve keeps 3. After the second, the quit
// warning is still 0 and waits for ResetWarnings.
TEST_F(PreferenceSection, ResetsTouchTheirOwnValuesOnly) {
  Preferences& p = GetPreferences();
  p.numberOfGrids = 9;
  p.quitWarning = 0;
  p.g2dCurveStyles[0].lineColour = 3;
  p.pfmCurveStyles[0].lineColour = 3;
  DisplayAttributeTable()[kAttrPlot2DFirst].colour = 3;
  DisplayAttributeTable()[kAttrSchematicFirst].colour = 3;
  // The length of the recent file list is kept outside Preferences, yet ResetCommonOptions must
  // bring it back to 8.
  RecentFiles().SetSize(3);
  ResetAnalysisPlotDefaults();
  EXPECT_EQ(p.g2dCurveStyles[0].lineColour, 12);
  EXPECT_EQ(p.pfmCurveStyles[0].lineColour, 3);
  EXPECT_EQ(DisplayAttributeTable()[kAttrPlot2DFirst].colour, 15);
  EXPECT_EQ(DisplayAttributeTable()[kAttrSchematicFirst].colour, 3);
  ResetCommonOptions();
  EXPECT_EQ(p.numberOfGrids, 5);
  EXPECT_EQ(RecentFiles().Size(), 8);
  EXPECT_EQ(p.quitWarning, 0);
  ResetWarnings();
  EXPECT_EQ(p.quitWarning, 1);
}

}  // namespace
}  // namespace kv
