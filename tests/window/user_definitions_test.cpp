// The user's definitions (Windows > User Definitions, the global include
// file KRVN.INC) in the installed program: each user has a file of their
// own in their data folder, whoever runs the program, however the
// installation is named; it starts from the definitions the installation
// ships, if it ships any, and every circuit reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/open_documents.h"
#include "drawing_fixture.h"
#include "installed_program.h"
#include "ui/text_window.h"

namespace kv::test {
namespace {

struct Case {
  bool throughLink;   // the installation named through a link to it
  const char* site;   // the definitions the installation ships ("" none)
};

class InstalledUserDefinitions : public SchematicDrawing,
                                 public InstalledProgram,
                                 public ::testing::WithParamInterface<Case> {
 protected:
  void BeforeStart() override {
    std::map<std::string, std::string> extra;
    if (*GetParam().site) extra["share/kirvane/KRVN.INC"] = GetParam().site;
    InstallProgram(folder_, GetParam().throughLink, extra);
  }
  void TearDown() override {
    Uninstall();
    SchematicDrawing::TearDown();
  }
  // Windows > User Definitions, by its letters: the text window it opens.
  CTxtFrame* OpenDefinitions() {
    Key('W', MOD_ALT);
    Key('U');
    PumpPendingMessages();
    return dynamic_cast<CTxtFrame*>(GetActiveDocumentFrame());
  }
};

// Opened, typed at the end and saved with Ctrl+S: the user's file holds the
// shipped definitions and the typed line; the installation is as installed.
// Closed and opened again, the window shows the saved file. The installed
// program's batch then runs a divider of the user's {RLOAD} = 2k below 1k
// from 10 V: V(OUT) = 20/3 V.
TEST_P(InstalledUserDefinitions, TypedSavedAndReadByTheCircuits) {
  const std::string site = GetParam().site;
  const fs::path own = home_ / "data/kirvane/KRVN.INC";
  CTxtFrame* frame = OpenDefinitions();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTitle(), own.string());
  EXPECT_EQ(std::string(frame->TextView()->GetEditorText()).substr(0, site.size()), site);
  Key(VK_END, MOD_CONTROL);
  Backend().InjectText(nullptr, ".PARAM RLOAD=2k\r");
  Key('S', MOD_CONTROL);
  EXPECT_EQ(shown, std::vector<std::string>{});
  EXPECT_EQ(Bytes(own), site + ".PARAM RLOAD=2k\r\n");
  EXPECT_EQ(Changes(), "");
  Key(VK_F4, MOD_CONTROL);
  EXPECT_EQ(FindDocumentFrame(own.string()), nullptr);
  frame = OpenDefinitions();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetTitle(), own.string());
  EXPECT_EQ(std::string(frame->TextView()->GetEditorText()).substr(0, site.size() + 17), site + ".PARAM RLOAD=2k\r\n");

  const fs::path work = fs::path(folder_) / "work";
  fs::create_directories(work);
  std::ofstream(work / "defs.cir", std::ios::binary)
      << "divider of the user's definitions\nV1 IN 0 10\nR1 IN OUT 1k\nR2 OUT 0 {RLOAD}\nV2 X 0 0\nRX X 0 1k\n"
         ".DC V2 0 1 1\n.PRINT DC V(OUT)\n.END\n";
  std::ofstream(work / "defs.lst", std::ios::binary) << "defs.cir /D\n";
  EXPECT_EQ(RunBatch(work, "defs.lst"), 0) << Bytes(work / "defs.DOC") << Bytes(work / "out.txt");
  const std::string printed = Bytes(work / "defs.DNO");
  const size_t table = printed.find("   V(V2)");
  ASSERT_NE(table, std::string::npos) << printed;
  EXPECT_EQ(printed.substr(table), "   V(V2) V(OUT)\r\n               \r\n   0.000  6.667\r\n   1.000  6.667\r\n");
  EXPECT_EQ(Changes(), "");
}

INSTANTIATE_TEST_SUITE_P(, InstalledUserDefinitions,
                         ::testing::Values(Case{false, ""}, Case{true, "* the site's definitions\r\n.PARAM RSITE=1k\r\n"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.throughLink ? "ThroughALink" : "Directly") +
                                  (*info.param.site ? "WithShippedDefinitions" : "");
                         });

}  // namespace
}  // namespace kv::test
