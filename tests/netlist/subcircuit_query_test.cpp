// Looking a call's definition up without expanding it: the lists of its
// header, the file it lies in and its whole text, from the circuit's own
// text, from a library and from the file a drawn call names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/collected_messages.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/subcircuit_expansion.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

using kvtest::Messages;

class SubcircuitQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kv::platform::UseTemporaryProgramFolder();
    kv::SetLibraryFolders({folder_});
    kv::NetlistMessages().Reset();
  }
  void TearDown() override {
    kv::ReleaseBuild(c_);
    kv::platform::SetProgramFolderForTest("");
    std::filesystem::remove_all(folder_);
    kv::SetLibraryFolders({});
  }
  int Part(const char* name) {
    const kv::SpicePart* p = c_.FindPartByName(name, 1);
    return p ? int(p - c_.parts.data()) : -1;
  }
  std::string folder_;
  kv::NetlistCircuit c_;
};

TEST_F(SubcircuitQuery, HeaderListsFileAndWholeText) {
  const std::string amp =
      ".subckt amp in out OPTIONAL: vcc=supply PARAMS: gain=10 rin=1k TEXT: label=\"x\"\n"
      "R1 in out {rin*gain}\n"
      ".ends amp";
  // A definition holding one of its own ends at its own .ENDS, not the inner one's.
  const std::string outer = ".SUBCKT outer a b\n.subckt inner x y\nR1 x y 1\n.ends inner\nX1 a b inner\n.ENDS";
  const std::string deck =
      "query\n* the stage\n" + amp + "\n" + outer + "\nX1 a b amp\nX2 a c filter\nX3 a d outer\nV1 a 0 1\n.end\n";
  const std::string lib = kv::platform::JoinPath(folder_, "NOM.LIB");
  std::ofstream(lib) << "* library\n.subckt filter in out\nC1 in out 1n\n.ends\n";
  ASSERT_EQ(kv::PrepareCircuit(c_, deck, "deck.cir", 0), 0) << Messages();
  const int x1 = Part("X1"), x2 = Part("X2");
  ASSERT_GE(x1, 0);
  ASSERT_GE(x2, 0);
  struct Case { int part, what; std::string expected; };
  const Case cases[] = {
      {x1, kv::kQuerySubcircuitParams, "PARAMS: GAIN=10 RIN=1K"},
      {x1, kv::kQuerySubcircuitText, "TEXT: LABEL=\"X\""},
      {x1, kv::kQuerySubcircuitFile, "deck.cir"},
      {x1, kv::kQuerySubcircuitHeader, ".SUBCKT AMP IN OUT OPTIONAL: VCC=SUPPLY PARAMS: GAIN=10 RIN=1K TEXT: LABEL=\"X\""},
      {x2, kv::kQuerySubcircuitParams, ""},
      {x2, kv::kQuerySubcircuitFile, lib},
  };
  for (const Case& k : cases)
    EXPECT_EQ(kv::QuerySubcircuitDefinition(c_, k.part, k.what, false), k.expected) << k.what;

  // The whole text as written, from the header to the end of its .ENDS line.
  kv::SubcircuitTextRange range;
  EXPECT_EQ(kv::GetSubcircuitText(c_, x1, &range), amp);
  EXPECT_EQ(range.start, long(deck.find(".subckt")));
  EXPECT_EQ(kv::GetSubcircuitText(c_, x2), ".subckt filter in out\nC1 in out 1n\n.ends");
  EXPECT_EQ(kv::GetSubcircuitText(c_, Part("X3")), outer);
  // Nothing was expanded: the calls are still the only parts of their kind.
  EXPECT_EQ(c_.FindPartByName("X1.R1", -1), nullptr);
}

// A drawn call whose FILE names a library finds its definition there before
// the circuit's libraries; with no NAME, the file's base name is the name.
TEST_F(SubcircuitQuery, CallNamesItsFile) {
  std::ofstream(kv::platform::JoinPath(folder_, "NOM.LIB")) << "* nominal\n.subckt stage a b\nR1 a b 1k\n.ends\n";
  std::ofstream(kv::platform::JoinPath(folder_, "mine.lib")) << "* mine\n.subckt stage a b\nR1 a b 2k\n.ends\n";
  std::ofstream(kv::platform::JoinPath(folder_, "sect.lib")) << "* by file\n.subckt SECT a b\nR1 a b 3k\n.ends\n";
  const std::string deck = "file\nV1 a 0 1\nX1 a b stage\nX2 a c stage\nX3 a d stage\n.end\n";
  ASSERT_EQ(kv::PrepareCircuit(c_, deck, "deck.cir", 0), 0) << Messages();
  c_.parts[size_t(Part("X2"))].SetAttribute("FILE", "mine.lib");
  c_.parts[size_t(Part("X3"))].SetAttribute("FILE", "sect.lib");
  c_.parts[size_t(Part("X3"))].SetAttribute("NAME", "");
  const size_t libraries = c_.libraryLists[0].size();
  EXPECT_EQ(kv::GetSubcircuitText(c_, Part("X1")), ".subckt stage a b\nR1 a b 1k\n.ends");
  EXPECT_EQ(kv::GetSubcircuitText(c_, Part("X2")), ".subckt stage a b\nR1 a b 2k\n.ends");
  EXPECT_EQ(kv::GetSubcircuitText(c_, Part("X3")), ".subckt SECT a b\nR1 a b 3k\n.ends");
  // The named files served this lookup only.
  EXPECT_EQ(c_.libraryLists[0].size(), libraries);
}

}  // namespace
