// Models and subcircuits written back into a circuit's text: the statement
// of a model, and Refresh Models copying library models and definitions
// into the text (Add) or replacing the circuit's own copies (Update).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/collected_messages.h"
#include "netlist/build_driver.h"
#include "netlist/model_writers.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/spice_text.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

using kvtest::Messages;

class ModelWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kv::platform::UseTemporaryProgramFolder();
    kv::SetLibraryFolders({folder_});
    library_ = kv::platform::JoinPath(folder_, "NOM.LIB");
    std::ofstream(library_) << "* nominal library\n"
                               ".model DLIB D(IS=2e-14 N=1.5)\n"
                               ".model DX D(IS=3e-15)\n"
                               ".subckt half in out\nR1 in out 1k\nR2 out 0 1k\n.ends\n";
    kv::NetlistMessages().Reset();
  }
  void TearDown() override {
    kv::platform::SetProgramFolderForTest("");
    std::filesystem::remove_all(folder_);
    kv::SetLibraryFolders({});
  }
  std::string folder_, library_;
};

TEST_F(ModelWriters, ModelTextFromTheCircuitOrTheDefaults) {
  kv::NetlistCircuit c;
  const std::string deck = "models\n.model DA D(IS=1e-14, N=2)\n.model DB AKO:DA D(N=1)\nD1 a 0 DA\nV1 a 0 1\n.end\n";
  ASSERT_EQ(kv::PrepareCircuit(c, deck, "deck.cir", 0), 0) << Messages();
  std::string source;
  EXPECT_EQ(kv::WriteModelText(c, kv::kModelD, "DA", nullptr, false, &source), ".MODEL DA D (IS=1E-14  N=2)");
  EXPECT_EQ(source, "deck.cir");
  EXPECT_EQ(kv::WriteModelText(c, kv::kModelD, "DB", nullptr, false), ".MODEL DB AKO:DA D (N=1)");
  // A name the circuit does not hold gets the type's defaults.
  EXPECT_EQ(kv::WriteModelText(c, kv::kModelD, "DNEW", nullptr, false), ".MODEL DNEW D ( )");
  kv::ReleaseBuild(c);
}

// A preparation for a listing loads the models the parts name (of one part
// when one is given); a model no library has is reported.
TEST_F(ModelWriters, PrepareLoadsTheModelsOfTheParts) {
  kv::NetlistCircuit c;
  const std::string deck = "load\nV1 a 0 1\nR1 a b 1k\nD1 b 0 DLIB\nD2 b 0 DNONE\n.end\n";
  auto loaded = [&](const char* name) {
    return c.modelTable.Find(kv::kModelD, 1, name, &c.symbols) >= 0;
  };
  ASSERT_EQ(kv::PrepareCircuit(c, deck, "deck.cir", 0), 0) << Messages();
  EXPECT_FALSE(loaded("DLIB"));
  kv::ReleaseBuild(c);

  const int d1 = 2;  // V1, R1, D1, D2 in text order
  ASSERT_EQ(kv::PrepareCircuit(c, deck, "deck.cir", kv::kPrepareLoadModels, d1), 0) << Messages();
  EXPECT_TRUE(loaded("DLIB"));
  kv::ReleaseBuild(c);

  EXPECT_EQ(kv::PrepareCircuit(c, deck, "deck.cir", kv::kPrepareLoadModels), 15055);
  ASSERT_FALSE(kv::NetlistMessages().collected.empty());
  EXPECT_EQ(kv::NetlistMessages().collected.back().id, 10834) << Messages();
  EXPECT_NE(kv::NetlistMessages().collected.back().text.find("DNONE"), std::string::npos);
}

TEST_F(ModelWriters, FindEndLine) {
  EXPECT_EQ(kv::FindEndLine(kv::TextPage("t\r\nR1 a 0 1\r\n.end\r\n"), true), 2);
  EXPECT_EQ(kv::FindEndLine(kv::TextPage("t\r\n.subckt s a\r\n.ends\r\nR1 a 0 1"), true), 3);
  EXPECT_EQ(kv::FindEndLine(kv::TextPage("t\r\n.END\r\n* after"), false), 2);
}

// Add copies what the libraries give into the text: afterwards the circuit
// builds with the library gone, to the same operating point.
TEST_F(ModelWriters, RefreshAddCopiesLibraryModelsAndDefinitions) {
  kv::TextPage page(
      "refresh\r\n"
      "V1 in 0 DC 2\r\n"
      "X1 in mid half\r\n"
      "D1 mid 0 DLIB\r\n"
      ".op\r\n"
      ".end\r\n");
  kv::NetlistCircuit c;
  kv::RefreshModelsChoice add;
  add.update = false;
  ASSERT_EQ(kv::RefreshModels(c, page, "deck.cir", 4, add), 0) << Messages();
  const std::string text = page.Text();
  EXPECT_NE(text.find("*** From file " + library_ + "\r\n.MODEL DLIB D(IS=2E-14 N=1.5)\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("***  From file " + library_ + "\r\n.subckt half in out\r\nR1 in out 1k\r\nR2 out 0 1k\r\n.ends"),
            std::string::npos) << text;
  EXPECT_LT(text.find("D1 mid 0 DLIB"), text.find("*** From file"));
  EXPECT_LT(text.find("***  From file"), text.find(".op"));

  // A second Add finds everything in the circuit and changes nothing.
  const std::string once = page.Text();
  ASSERT_EQ(kv::RefreshModels(c, page, "deck.cir", 4, add), 0) << Messages();
  EXPECT_EQ(page.Text(), once);

  std::filesystem::remove(library_);
  kv::NetlistMessages().Reset();
  ASSERT_EQ(kv::PrepareCircuit(c, page.Text(), "deck.cir", kv::kPrepareExpand | kv::kPrepareLoadModels), 0)
      << Messages();
  kv::ReleaseBuild(c);
}

// Update replaces the circuit's own copies by the libraries' in place; the
// models below keep their statements (their lines moved with the text).
TEST_F(ModelWriters, RefreshUpdateReplacesOwnCopies) {
  kv::TextPage page(
      "update\r\n"
      ".model DX D(IS=1e-15\r\n"
      "+ N=1.2)\r\n"
      ".subckt half in out\r\n"
      "R1 in out 5k\r\n"
      ".ends\r\n"
      ".model DOWN D(IS=4e-15)\r\n"
      "V1 in 0 DC 2\r\n"
      "X1 in mid half\r\n"
      "D1 mid 0 DX\r\n"
      "D2 mid 0 DOWN\r\n"
      ".end\r\n");
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::RefreshModels(c, page, "deck.cir", 11, kv::RefreshModelsChoice{}), 0) << Messages();
  EXPECT_EQ(page.Text(),
            "update\r\n"
            ".MODEL DX D(IS=3E-15)\r\n"
            ".subckt half in out\r\nR1 in out 1k\r\nR2 out 0 1k\r\n.ends\r\n"
            ".model DOWN D(IS=4e-15)\r\n"
            "V1 in 0 DC 2\r\n"
            "X1 in mid half\r\n"
            "D1 mid 0 DX\r\n"
            "D2 mid 0 DOWN\r\n"
            ".end\r\n");
}

}  // namespace
