// The sections of a circuit's plot windows written for an older version:
// the performance call in its parts, ten stepped-value selections with
// "All" as 0, and no selection colours for version 5; a file of the present
// version keeps them as read.
#include <gtest/gtest.h>

#include <string>

#include "circuit/circuit_document.h"
#include "library_fixture.h"

namespace kv::test {
namespace {

using PlotWindowSections = LibraryFixture;

const char kFile[] =
    "[Main]\r\nFileType=CIR\r\nVersion=7.00\r\nProgram=Kirvane\r\n\r\n"
    "[Graph 3D]\r\nAnalysis=Transient\r\nSelect Color=9\r\nPatches X=4\r\nExpression=V(OUT)\r\n"
    "PMExpression=Rise_Time(V(OUT),1,1,0.1,0.9)\r\nXData=1000\r\nZData=1001\r\nTempCase=All\r\n"
    "SteppingCase 3=All\r\nSteppingCase 12=2\r\n\r\n"
    "[Monte Carlo]\r\nAnalysis=AC\r\nPMExpression=Phase_Margin(DB(V(2)))\r\nMCCase=2\r\n\r\n";

// The section of a name in a file's text, up to its empty line.
std::string SectionOf(const std::string& text, const std::string& name) {
  const size_t at = text.find("[" + name + "]");
  if (at == std::string::npos) return std::string();
  return text.substr(at, text.find("\r\n\r\n", at) + 2 - at);
}

TEST_F(PlotWindowSections, OlderVersionsTakeTheCallInParts) {
  WriteBytes(Path("windows.cir"), kFile);
  CircuitDocument doc;
  ASSERT_EQ(LoadCircuitFile(doc, Path("windows.cir")), 0);

  ASSERT_EQ(WriteCircuitFile(doc, Path("now.cir"), 0x70000), 0);
  const std::string now = AsString(ReadBytes(Path("now.cir")));
  EXPECT_NE(SectionOf(now, "Graph 3D").find("PMExpression=Rise_Time(V(OUT),1,1,0.1,0.9)\r\n"), std::string::npos);
  EXPECT_NE(SectionOf(now, "Graph 3D").find("SteppingCase 12=2\r\n"), std::string::npos);

  ASSERT_EQ(WriteCircuitFile(doc, Path("v6.cir"), 0x60000), 0);
  const std::string v6 = AsString(ReadBytes(Path("v6.cir")));
  EXPECT_EQ(SectionOf(v6, "Graph 3D"),
            "[Graph 3D]\r\nAnalysis=Transient\r\nSelect Color=9\r\nPatches X=4\r\nExpression=V(OUT)\r\n"
            "Function=Rise_Time\r\nExpression=V(OUT)\r\nBoolean=1\r\nArg 0=1\r\nArg 1=0.1\r\nArg 2=0.9\r\n"
            "XData=1000\r\nZData=1001\r\nTempCase=0\r\nSteppingCase 3=0\r\n");
  // Older versions have no phase margin: its call goes under High_X.
  EXPECT_EQ(SectionOf(v6, "Monte Carlo"),
            "[Monte Carlo]\r\nAnalysis=AC\r\nFunction=High_X\r\nExpression=DB(V(2))\r\nMCCase=2\r\n");

  ASSERT_EQ(WriteCircuitFile(doc, Path("v52.cir"), 0x50014), 0);
  const std::string v52 = AsString(ReadBytes(Path("v52.cir")));
  EXPECT_NE(SectionOf(v52, "Graph 3D").find("Function=Rise_Time\r\n"), std::string::npos) << v52;
  EXPECT_EQ(SectionOf(v52, "Graph 3D").find("Select Color"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
