// The global include file KRVN.INC in the program folder is read before
// every circuit preparation: its parameters, functions, models and options
// serve every circuit, and a message about one of its definitions names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/collected_messages.h"
#include "../common/analysis_runner.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

using kvtest::Messages;

class GlobalInclude : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = kv::platform::UseTemporaryProgramFolder();
    kv::SetLibraryFolders({folder_});
    kv::ResetSimOptions();
    kv::NetlistMessages().Reset();
  }
  void TearDown() override {
    kv::platform::SetProgramFolderForTest("");
    std::filesystem::remove_all(folder_);
    kv::SetLibraryFolders({});
  }
  void WriteInclude(const std::string& text) {
    std::ofstream(kv::platform::JoinPath(folder_, "KRVN.INC")) << text;
  }
  std::string IncludePath() const { return kv::platform::JoinPath(folder_, "KRVN.INC"); }

  std::string folder_;
};

// 10 V over {HALF(4K)} = 2 k and {RLOAD} = 2 k gives 5 V; the diode's model
// and the gain of E1 come from the include file too.
TEST_F(GlobalInclude, DefinitionsServeTheCircuit) {
  WriteInclude(
      "* definitions every circuit sees\n"
      ".PARAM RLOAD=2k GAIN=3\n"
      ".FUNC HALF(X) {X/2}\n"
      ".MODEL DG D(IS=1e-14)\n");
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c,
                             "global\nV1 in 0 DC 10\nR1 in a {HALF(4k)}\nR2 a 0 {RLOAD}\n"
                             "E1 e 0 a 0 {GAIN}\nRE e 0 1k\nR3 in d 100k\nD1 d 0 DG\n.end\n",
                             "deck.cir"),
            0)
      << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(kv::gEngine.Solution[size_t(kv::FindBuiltNode(c, "a"))], 5.0, 1e-9);
  EXPECT_NEAR(kv::gEngine.Solution[size_t(kv::FindBuiltNode(c, "e"))], 15.0, 1e-9);
  kv::ReleaseBuild(c);
  // Without the file the same deck misses them.
  std::filesystem::remove(IncludePath());
  kv::NetlistMessages().Reset();
  EXPECT_EQ(kv::BuildCircuit(c, "global\nV1 in 0 DC 10\nR3 in d 100k\nD1 d 0 DG\n.end\n", "deck.cir"), 15055);
  ASSERT_FALSE(kv::NetlistMessages().collected.empty());
  EXPECT_EQ(kv::NetlistMessages().collected.back().id, 10834);
}

// A function of the include file misused in the circuit: the message names
// where the definition was taken from and where it was used; a function of
// the circuit itself names the circuit's file.
TEST_F(GlobalInclude, MessagesNameTheFileOfTheDefinition) {
  WriteInclude(".FUNC HALF(X) {X/2}\n");
  struct Case {
    const char* deck;
    const char* label;  // the detail line naming a file
    bool include;       // it names the include file, else the circuit
  };
  const Case cases[] = {
      {"misuse\nV1 in 0 DC 10\nR1 in 0 {HALF(1,2)}\n.end\n", "Taken From:", true},
      {"misuse\nV1 in 0 DC 10\nR1 in 0 {HALF(1,2)}\n.end\n", "Used in File:", false},
      {"own\n.FUNC DBL(X) {2*X}\nV1 in 0 DC 10\nR1 in 0 {DBL(1,2)}\n.end\n", "File:", false},
  };
  for (const Case& t : cases) {
    kv::NetlistMessages().Reset();
    kv::NetlistCircuit c;
    EXPECT_EQ(kv::BuildCircuit(c, t.deck, "deck.cir"), 15055) << t.deck;
    ASSERT_FALSE(kv::NetlistMessages().collected.empty()) << t.deck;
    const kv::NetlistMessage& m = kv::NetlistMessages().collected.front();
    EXPECT_EQ(m.id, 10884) << Messages();
    std::string all;
    for (const auto& d : m.details) all += d.first + " " + d.second + "\n";
    EXPECT_EQ(m.Detail(t.label), t.include ? IncludePath() : std::string("deck.cir")) << t.label << all;
  }
}

// A model library named by .LIB lends the circuit its .PARAM and .FUNC
// definitions as well as its models; a library that is not there is named.
TEST_F(GlobalInclude, LibraryParametersAndAMissingLibrary) {
  std::ofstream(kv::platform::JoinPath(folder_, "PARTS.LIB"))
      << "* a designer's library\n.PARAM RLIB=3k\n.FUNC TWICE(X) {2*X}\n.MODEL DL D(IS=2e-14)\n";
  kv::NetlistCircuit c;
  // 12 V over {TWICE(RLIB)} = 6 k and {RLIB} = 3 k: 4 V.
  ASSERT_EQ(kv::BuildCircuit(c,
                             "library\n.LIB PARTS.LIB\nV1 in 0 DC 12\nR1 in a {TWICE(RLIB)}\nR2 a 0 {RLIB}\n"
                             "R3 in d 10k\nD1 d 0 DL\n.end\n",
                             "deck.cir"),
            0)
      << Messages();
  ASSERT_EQ(kvtest::RunOperatingPoint(), 0);
  EXPECT_NEAR(kv::gEngine.Solution[size_t(kv::FindBuiltNode(c, "a"))], 4.0, 1e-9);
  kv::ReleaseBuild(c);
  kv::NetlistMessages().Reset();
  EXPECT_EQ(kv::BuildCircuit(c, "missing\nV1 in 0 DC 1\n.LIB NOTHERE.LIB\nR1 in 0 1k\n.end\n", "deck.cir"), 15055);
  ASSERT_EQ(kv::NetlistMessages().collected.size(), 1u) << Messages();
  EXPECT_EQ(kv::NetlistMessages().collected[0].id, 15022);
  EXPECT_EQ(kv::NetlistMessages().collected[0].Detail("Line:"), "3");
}

}  // namespace

