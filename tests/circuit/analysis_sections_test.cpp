// The optimiser's "Optimize" sections and the sensitivity analysis's
// "SENS" section: read by their rules (indexed keys growing the blocks,
// keys outside an analysis passed over, words that mean nothing ignored)
// and written back as they were read, or not at all for an older target.
#include <gtest/gtest.h>

#include <string>

#include "circuit/circuit_document.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

using AnalysisSections = LibraryFixture;

const char kHead[] = "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n";

TEST_F(AnalysisSections, OptimizeSectionsByTheirRules) {
  WriteBytes(Path("opt.cir"),
             std::string(kHead) +
                 "[Optimize]\r\nFormat=6e\r\nFind[0]=R9\r\n\r\n"  // no analysis yet: only the format counts
                 "[Optimize]\r\nAnalysis=AC\r\nFind[0]=R1\r\nLow[0]=100\r\nHigh[0]=10k\r\nFind[2]=DEC C1\r\n"
                 "That[6]=Maximizes\r\nThat[1]=Equates\r\nFunction[1]=Y_Level(DB(V(2)),1,1,1k)\r\nTo[1]=-3\r\n"
                 "That[2]=Sometimes\r\nConstraint[3]=R(R1)<5k\r\nConstraint[4]=lost\r\nFind=unindexed\r\n"
                 "Find[-1]=negative\r\nFind[25]=beyond the records\r\nMethod=Stepping_Powel\r\n\r\n"
                 "[Optimize]\r\nAnalysis=NOISE\r\nFind[0]=ignored\r\nMethod=Stepping_Powell\r\n\r\n"
                 "[Optimize]\r\nAnalysis=DC\r\nThat[0]=Minimizes\r\nFunction[0]=V(1)\r\nMethod=Fastest\r\n");
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("opt.cir")), 0);
  const CircuitAnalysisState& an = doc.analysis;
  EXPECT_EQ(an.optimizerFormat, "6e");
  const OptimizerSetup& tran = an.optimizer[0];
  EXPECT_EQ(tran.params.size(), 4u);
  EXPECT_EQ(tran.params[0].text, "");  // "R9" stood before any analysis
  const OptimizerSetup& ac = an.optimizer[1];
  ASSERT_EQ(ac.params.size(), 4u);
  EXPECT_EQ(ac.params[0].text, "R1");
  EXPECT_EQ(ac.params[0].low, "100");
  EXPECT_EQ(ac.params[0].high, "10k");
  EXPECT_EQ(ac.params[2].text, "DEC C1");
  // That[6] makes seven criterion rows; an unknown kind word changes nothing.
  ASSERT_EQ(ac.criteria.size(), 7u);
  EXPECT_EQ(ac.criteria[6].kind, kOptMaximizes);
  EXPECT_EQ(ac.criteria[1].kind, kOptEquates);
  EXPECT_EQ(ac.criteria[1].expression, "Y_Level(DB(V(2)),1,1,1k)");
  EXPECT_EQ(ac.criteria[1].to, "-3");
  EXPECT_EQ(ac.criteria[2].kind, kOptNone);
  EXPECT_EQ(ac.constraints[3], "R(R1)<5k");
  EXPECT_EQ(ac.method, kSteppingPowell);  // the misspelt word older files wrote
  const OptimizerSetup& dc = an.optimizer[2];
  EXPECT_EQ(dc.criteria[0].kind, kOptMinimizes);
  EXPECT_EQ(dc.method, kStandardPowell);  // "Fastest" leaves it
  EXPECT_EQ(tran.method, kStandardPowell);  // "NOISE" selected no analysis

  // Written back and read again: the same set-up.
  ASSERT_EQ(SaveCircuit(doc, Path("copy.cir")), 0);
  const std::string text = AsString(ReadBytes(Path("copy.cir")));
  EXPECT_NE(text.find("[Optimize]\r\nAnalysis=AC\r\nFind[0]=R1\r\nLow[0]=100\r\nHigh[0]=10k\r\nFind[2]=DEC C1\r\n"
                      "Constraint[3]=R(R1)<5k\r\nThat[1]=Equates\r\n"),
            std::string::npos)
      << text.substr(text.find("[Optimize]"));
  EXPECT_EQ(text.find("lost"), std::string::npos);
  CircuitDocument again;
  ASSERT_EQ(LoadCircuitFile(again, Path("copy.cir")), 0);
  EXPECT_EQ(again.analysis.optimizer[1].criteria.size(), 7u);
  EXPECT_EQ(again.analysis.optimizer[1].criteria[6].kind, kOptMaximizes);
  EXPECT_EQ(again.analysis.optimizer[1].method, kSteppingPowell);
  EXPECT_EQ(again.analysis.optimizerFormat, "6e");

  // A file for version 6 carries no optimiser.
  ASSERT_EQ(WriteCircuitFile(doc, Path("old.cir"), 0x60000), 0);
  EXPECT_EQ(AsString(ReadBytes(Path("old.cir"))).find("[Optimize]"), std::string::npos);
}

TEST_F(AnalysisSections, SensitivitySectionByItsRules) {
  std::string section = "[SENS]\r\n";
  for (int i = 0; i < 11; ++i) section += "Output=V(" + std::to_string(i) + ")\r\n";
  section += "Multiple=true\r\nParameter Type=Symbolic\r\nInput=R1\r\n";
  WriteBytes(Path("sens.cir"), std::string(kHead) + section);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("sens.cir")), 0);
  const SensitivitySettings& sens = doc.analysis.sens;
  EXPECT_EQ(sens.outputs[0], "V(0)");
  EXPECT_EQ(sens.outputs[9], "V(9)");  // the eleventh has no place
  EXPECT_TRUE(sens.multiple);
  EXPECT_EQ(sens.paramType, uint32_t(kStepSymbolic));

  struct Case {
    const char* type;
    uint32_t code;
  };
  const Case types[] = {{"Model", kStepModel}, {"Component", kStepComponent}, {"Symbolic", kStepSymbolic}, {"", 0}};
  for (const Case& c : types) {
    doc.analysis.sens.paramType = c.code;
    doc.analysis.sens.multiple = false;
    doc.analysis.sens.outputs[1].clear();
    ASSERT_EQ(SaveCircuit(doc, Path("copy.cir")), 0);
    const std::string text = AsString(ReadBytes(Path("copy.cir")));
    EXPECT_NE(text.find(std::string("Output=V(2)\r\nOutput=V(3)")), std::string::npos);
    // An empty value leaves the key alone on its line.
    const std::string type = *c.type ? std::string("Parameter Type=") + c.type : "Parameter Type";
    EXPECT_NE(text.find("Multiple=False\r\n" + type + "\r\n"), std::string::npos) << c.type;
    CircuitDocument again;
    ASSERT_EQ(LoadCircuitFile(again, Path("copy.cir")), 0);
    EXPECT_EQ(again.analysis.sens.paramType, c.code) << c.type;
    EXPECT_EQ(again.analysis.sens.outputs[1], "V(2)");  // the empty output leaves no gap
  }
  ASSERT_EQ(WriteCircuitFile(doc, Path("old.cir"), 0x50014), 0);
  EXPECT_EQ(AsString(ReadBytes(Path("old.cir"))).find("[SENS]"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
