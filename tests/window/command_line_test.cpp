// Starting the program with files named on its command line, and files
// dropped on its window: each opens in its own document window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "plot/analysis_window.h"
#include "app_fixture.h"
#include "ui/frame_view.h"
#include "ui/message_dialog.h"

using namespace kv;
using namespace kv::platform;

namespace {

class CommandLine : public test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetModalRunner([this](CDialog& d) {
      if (auto* m = dynamic_cast<MessageDialog*>(&d)) messages.push_back(m->Message().text ? m->Message().text : "");
      d.EndDialog(IDCANCEL);
      return int(IDCANCEL);
    });
  }
  // A ".cir" name gets an empty schematic, any other a SPICE deck, unless
  // the text is given.
  std::string MakeFile(const std::string& name, std::string text = {}) {
    if (text.empty())
      text = name.ends_with(".cir") ? "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n" : "* circuit\n";
    std::string path = ProgramFolder() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // The document windows, in list order: their kinds and titles.
  std::vector<std::pair<int, std::string>> Documents() {
    std::vector<std::pair<int, std::string>> docs;
    for (CDraw* v = GetDocWindowList().head; v; v = v->nextDocument) docs.push_back({v->windowKind, v->GetTitle()});
    return docs;
  }
  std::vector<std::string> messages;
};

TEST_F(CommandLine, OpensTheNamedFilesInsteadOfAnUntitledCircuit) {
  std::string circuit = MakeFile("Amp Stage.cir");
  std::string text = MakeFile("filter.ckt");
  // A SPICE deck saved with the circuit extension opens as the text it is.
  std::string deck = MakeFile("deck.cir", "* divider\nR1 1 0 1k\n.end\n");
  // As main() joins its arguments: file names quoted.
  ASSERT_NE(Start("\"" + circuit + "\" \"" + text + "\" \"" + deck + "\""), nullptr);
  EXPECT_TRUE(messages.empty()) << messages[0];
  using Doc = std::pair<int, std::string>;
  EXPECT_EQ(Documents(),
            (std::vector<Doc>{{kKindCircuit, circuit}, {kKindSpiceText, text}, {kKindSpiceText, deck}}));
  EXPECT_EQ(GetAppState().initialUntitled, nullptr);
}

TEST_F(CommandLine, AMissingFileIsReportedAndTheStartGoesOn) {
  std::string missing = ProgramFolder() + "/nothing.cir";
  ASSERT_NE(Start("\"" + missing + "\""), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("File not found '"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("nothing.cir'."), std::string::npos) << messages[0];
  ASSERT_EQ(Documents().size(), 1u);
  std::string untitled = Documents()[0].second;
  EXPECT_EQ(untitled.substr(untitled.find_last_of('/') + 1), "circuit1.cir");
}

TEST_F(CommandLine, AnUnknownSwitchEndsTheStart) {
  std::string circuit = MakeFile("amp.cir");
  EXPECT_EQ(Start("\"" + circuit + "\" /X"), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error in command line '/X'."), std::string::npos) << messages[0];
  EXPECT_EQ(app->ExitInstance(), 1);
  EXPECT_TRUE(GetAppState().fatalError);
}

TEST_F(CommandLine, AnalysisSwitchesTheLastOneWins) {
  std::string circuit = MakeFile("amp.cir");
  std::string line = "\"" + circuit + "\" /T /D";
  ASSERT_EQ(ApplyCommandLine(line), 0);
  EXPECT_EQ(GetAppState().commandLineAnalysis, 2);
}

TEST(CommandLineWords, ArgumentsAndSwitches) {
  struct Case {
    const char* line;
    const char* option;
    int position;        // of the switch, -1 when absent
    const char* after;   // the line after the switch went
    const char* first;   // the first argument then taken off
  };
  const Case kCases[] = {
      {"\"/home/a b/x.cir\" /T", "/T", 18, "\"/home/a b/x.cir\"", "/home/a b/x.cir"},
      {"@list /P", "/P", 6, "@list", "@list"},
      {"@list /PC /P", "/P", -1, "@list /PC /P", "@list"},  // only the first "/P" is tried
      {"@list /PCX", "/PC", -1, "@list /PCX", "@list"},
      {"/t amp.cir", "/T", 0, "amp.cir", "amp.cir"},
      {"\"/T/x.cir\"", "/T", -1, "\"/T/x.cir\"", "/T/x.cir"},
      {"\"unclosed name", "/T", -1, "\"unclosed name", "unclosed name"},
      // A "/" inside a word separates folders; switches may follow a name
      // without a blank.
      {"runs/t.cir /T", "/T", 11, "runs/t.cir", "runs/t.cir"},
      {"amp.cir/T", "/T", 7, "amp.cir", "amp.cir"},
      {"runs/amp.cir/t/S", "/S", 14, "runs/amp.cir/t", "runs/amp.cir"},
      // A word that names a folder or file is that path.
      {"/tmp /T", "/T", 5, "/tmp", "/tmp"},
  };
  for (const Case& c : kCases) {
    std::string line = c.line;
    EXPECT_EQ(HasSwitch(line, c.option), c.position) << c.line;
    EXPECT_EQ(line, c.after) << c.line;
    EXPECT_EQ(ParseNextArgument(line), c.first) << c.line;
  }
}

// An absolute file name begins with "/" like a switch: it is still a file.
// An argument shaped like a switch that names no file is a switch, so that
// a mistyped one is refused; a relative name of the folder the program is
// started in becomes its full path there.
TEST(CommandLineWords, ArgumentsAreJoinedWithFileNamesQuoted) {
  const char* argv[] = {"kirvane", "/home/u/amp.cir", "/t", "@runs.bat", "/PC", "notes.ckt", "/X", "/PCX", "/tmp"};
  EXPECT_EQ(JoinArguments(9, argv), "\"/home/u/amp.cir\" /t \"@runs.bat\" /PC \"notes.ckt\" /X /PCX \"/tmp\"");
  const std::string folder = UseTemporaryProgramFolder();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::ofstream("here.cir") << "* x\n";
  std::ofstream("runs.lst") << "here.cir /T\n";
  const char* relative[] = {"kirvane", "here.cir", "@runs.lst", "absent.cir"};
  const std::string line = JoinArguments(4, relative);
  std::filesystem::current_path(before);
  SetProgramFolderForTest("");
  EXPECT_EQ(line, "\"" + folder + "/here.cir\" \"@" + folder + "/runs.lst\" \"absent.cir\"");
}

// A file dragged from a file manager onto the main window opens by its kind.
// A circuit with "/T" is opened and its transient analysis runs at once:
// the plot window holds the run's curve, the numeric output is written, and
// V(A) of the RC step (R = 1k, C = 1u) ends at 1 - exp(-1) after 1 ms
// (632.1 mV).
TEST_F(CommandLine, AnAnalysisSwitchRunsTheAnalysisOfTheCircuit) {
  std::string deck = MakeFile("rc.ckt", "rc step\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 1k\nC1 a 0 1u\n"
                                        ".tran 0.1m 1m\n.print tran v(a)\n.end\n");
  ASSERT_NE(Start("\"" + deck + "\" /T"), nullptr);
  EXPECT_TRUE(messages.empty()) << messages[0];
  CG2DDraw* view = AnalysisPlotView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame->GetTitle(), "Transient Analysis");
  ASSERT_EQ(view->curves.size(), 1u);
  std::ifstream output(ProgramFolder() + "/rc.TNO");
  ASSERT_TRUE(output.good());
  std::string line, last, units;
  while (std::getline(output, line)) {
    if (line.find("(m)") != std::string::npos) units = line;
    if (line.find_first_not_of(" \r") != std::string::npos) last = line;
  }
  // Time and voltage are printed in milli-units, as the unit line says.
  EXPECT_NE(units.find("(m)"), std::string::npos);
  EXPECT_NE(last.find("632.1"), std::string::npos) << last;
  LeaveAnalysisMode();
}

// Started in a folder of the user's with a relative name: the circuit is
// that folder's, and its numeric output is written beside it.
TEST_F(CommandLine, ARelativeNameIsAFileOfTheStartingFolder) {
  const std::filesystem::path work = std::filesystem::path(ProgramFolder()) / "work";
  std::filesystem::create_directories(work);
  std::ofstream(work / "rc.ckt") << "rc step\nV1 in 0 1\nR1 in a 1k\nC1 a 0 1u\n.tran 0.1m 1m\n.print tran v(a)\n.end\n";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  const char* argv[] = {"kirvane", "rc.ckt", "/T"};
  CMainFrame* frame = Start(JoinArguments(3, argv));
  std::filesystem::current_path(before);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(messages.empty()) << messages[0];
  ASSERT_FALSE(Documents().empty());
  EXPECT_EQ(Documents()[0].second, (work / "rc.ckt").string());
  EXPECT_TRUE(std::filesystem::exists(work / "rc.TNO"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ProgramFolder()) / "rc.TNO"));
  LeaveAnalysisMode();
}

TEST_F(CommandLine, DroppedFilesOpen) {
  ASSERT_NE(Start(), nullptr);
  std::string text = MakeFile("drop.ckt");
  std::string other = MakeFile("notes.cir");
  ASSERT_TRUE(Backend().InjectDropFiles(*GetMainFrame(), {text, other}));
  PumpPendingMessages();
  using Doc = std::pair<int, std::string>;
  // The empty untitled circuit gave way to the first of them.
  EXPECT_EQ(Documents(), (std::vector<Doc>{{kKindSpiceText, text}, {kKindCircuit, other}}));
}

}  // namespace
