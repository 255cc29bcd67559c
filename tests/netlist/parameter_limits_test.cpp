// Model parameter limits: the factory and user files, the check of every
// model a run parses, and the check of the model libraries into a report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/collected_messages.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/parameter_limits.h"
#include "platform/paths.h"
#include "platform/program_folder.h"

namespace {

using kvtest::Messages;

class ParameterLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = kv::platform::UseTemporaryProgramFolder();
    kv::SetLibraryFolders({folder_});
    kv::NetlistMessages().Reset();
    Write("default.san",
          "[Main]\nFileType=SAN\nVersion=1.00\nProgram=Kirvane\n"
          "Purpose=This file specifies the min/max limits for the model parameter sanity check.\n\n"
          "[Diode]\nIS=1E-18,1E-10\nN=0.5,None\n;BV=None,None\nRS=None, 3MEG\nCJO=None,5P\nTT=x,{1+1}\n"
          "[npn]\nbf=10,1K\nUNKNOWN=1,2\n");
    kv::AllocParameterLimits();
  }
  void TearDown() override {
    kv::FreeParameterLimits();
    kv::platform::SetProgramFolderForTest("");
    std::filesystem::remove_all(folder_);
    kv::SetLibraryFolders({});
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream(kv::platform::JoinPath(folder_, name)) << text;
  }
  static const kv::ParameterLimit& Limit(int row, const char* name) {
    return *kv::FindParameterLimit(row, kv::FindModelParameter(row, name));
  }
  std::string folder_;
};

TEST_F(ParameterLimits, FactoryAndUserFiles) {
  struct Case { int row; const char* name; bool minNone, maxNone; double min, max; };
  const Case factory[] = {
      {kv::kModelD, "IS", false, false, 1e-18, 1e-10},
      {kv::kModelD, "N", false, true, 0.5, 0},
      {kv::kModelD, "BV", true, true, 0, 0},     // a comment line is no limit
      {kv::kModelD, "RS", true, false, 0, 3e6},
      {kv::kModelD, "CJO", true, false, 0, 5e-12},
      {kv::kModelD, "TT", false, false, 0, 2},   // what cannot be read is 0
      {kv::kModelNPN, "BF", false, false, 10, 1e3},
  };
  for (const Case& k : factory) {
    const kv::ParameterLimit& l = Limit(k.row, k.name);
    EXPECT_EQ(l.minNone, k.minNone) << k.name;
    EXPECT_EQ(l.maxNone, k.maxNone) << k.name;
    EXPECT_DOUBLE_EQ(l.minValue, k.min) << k.name;
    EXPECT_DOUBLE_EQ(l.maxValue, k.max) << k.name;
  }
  // A missing user file leaves the factory limits; one that exists replaces
  // them whole. A bound given alone is the minimum, with no maximum (not a
  // maximum of 0 that would make every positive value too big).
  kv::ReadLimitsFile(true);
  EXPECT_FALSE(Limit(kv::kModelNPN, "BF").minNone);
  Write("user.san", "[Diode]\nIS=1E-20\n");
  kv::ReadLimitsFile(true);
  EXPECT_TRUE(Limit(kv::kModelNPN, "BF").minNone);
  EXPECT_TRUE(Limit(kv::kModelD, "N").minNone);
  EXPECT_DOUBLE_EQ(Limit(kv::kModelD, "IS").minValue, 1e-20);
  EXPECT_TRUE(Limit(kv::kModelD, "IS").maxNone);
}

// A model a run parses leaves a warning per value outside its limits; a
// value on a bound is inside.
TEST_F(ParameterLimits, RunWarnsAboutModelValues) {
  kv::ResetSimOptions();
  kv::NetlistCircuit c;
  const std::string deck = "limits\n.model DX D(IS=1e-21 N=0.5 RS=4MEG)\nD1 a 0 DX\nV1 a 0 0.5\n.op\n.end\n";
  ASSERT_EQ(kv::BuildCircuit(c, deck, "deck.cir"), 0) << Messages();
  std::vector<std::pair<std::string, int>> found;
  for (const kv::ModelWarning& w : kv::ModelWarningList())
    if (w.kind == kv::kBelowMinimum || w.kind == kv::kAboveMaximum) found.push_back({w.name, w.kind});
  kv::ReleaseBuild(c);
  const std::vector<std::pair<std::string, int>> expected = {{"IS", kv::kBelowMinimum}, {"RS", kv::kAboveMaximum}};
  EXPECT_EQ(found, expected);
}

// The library check reads every library the master library reaches: the
// models at the top of each file, not those inside definitions.
TEST_F(ParameterLimits, LibraryCheckReport) {
  Write("NOM.LIB", "* master\n.lib more.lib\n.model D1 D(IS=1e-21)\n.model D2 D(IS=1e-18 N=0.5)\n"
                   ".subckt s a b\n.model DIN D(IS=1e-30)\n.ends\n");
  Write("more.lib", "* more\n.model Q1 NPN(BF=5000)\n");
  const std::string report = kv::CheckModelLibraries();
  const std::string master = kv::platform::JoinPath(folder_, "NOM.LIB");
  const std::string more = kv::platform::JoinPath(folder_, "more.lib");
  EXPECT_EQ(report.find("File:" + master + "\n\tParameter IS="), 0u) << report;
  EXPECT_NE(report.find(" is too small(min="), std::string::npos) << report;
  EXPECT_NE(report.find(") in model D1.\nFile:" + more + "\n\tParameter BF="), std::string::npos) << report;
  EXPECT_NE(report.find(" is too big(max="), std::string::npos) << report;
  // Names as the report writes them, so a temporary folder that happens to
  // hold "D2" in its name does not count.
  EXPECT_EQ(report.find("model D2."), std::string::npos) << report;
  EXPECT_EQ(report.find("model DIN."), std::string::npos) << report;
}

}  // namespace
