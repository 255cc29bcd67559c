// A user source replays a curve stored in a user waveform file: the file is
// read before every run, and the source follows the stored samples linearly
// in the run's variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../circuit/library_fixture.h"
#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "devices/independent_source.h"
#include "netlist/netlist_circuit.h"
#include "platform/message_sink.h"
#include "plot/user_waveform_file.h"
#include "run_fixture.h"

namespace kv::test {
namespace {

// U1 between node OUT and ground with a load resistor across it (both parts
// have their pins at (0,0) and (6,0) of the grid).
std::string Schematic(const std::string& file, const std::string& label) {
  return "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n"
         "[Comp]\nName=User Source\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,U1\n\n"
         "[Attr]\nONV=16,-16,FILE," + file + "\n\n[Attr]\nONV=16,-16,EXPRESSION," + label + "\n\n"
         "[Comp]\nName=Resistor\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,R1\n\n[Attr]\nONV=16,-16,VALUE,1k\n\n"
         "[Comp]\nName=Ground\nGrid=16,10\n\n[Flag]\nText=OUT\nGrid=10,10\n";
}

std::string Header() {
  return "[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\n;Simple    = T,X,Y\n";
}

// A Simple section of `count` lines T,X,Y with Y = slope * T.
std::string RampSection(const std::string& label, const std::string& mainX, int declared, int lines, double dt,
                        double slope) {
  std::string s = "\n[Waveform]\nLabel=" + label + "\nMainX=" + mainX + "\nLabelX=T\nLabelY=" + label +
                  "\nFormat=Simple\nData Point Count=" + std::to_string(declared) + "\n";
  for (int i = 0; i < lines; ++i) {
    char line[100];
    FormatC(line, sizeof line, "%.10G,%.10G,%.10G\n", i * dt, i * dt, slope * i * dt);
    s += line;
  }
  return s;
}

// The transient run of the circuit: 2 ms, V(OUT) against T.
void Transient(CircuitAnalysisState& s) {
  s.transient.fields[kTranTimeRange] = "2m";
  s.transient.fields[kTranMaxTimeStep] = "10u";
  s.transient.fields[kTranNumberOfPoints] = "21";
  AnalysisCurveRow row;
  row.xExpr = "T";
  row.yExpr = "v(OUT)";
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  s.rows[0] = {row};
}

class UserWaveformFile : public LibraryFixture {
 protected:
  kvtest::RunResult Run(const std::string& usr, const std::string& label, const std::string& fileAttribute = "") {
    WriteBytes(Path("wave.usr"), usr);
    WriteBytes(Path("src.cir"), Schematic(fileAttribute.empty() ? Path("wave") : fileAttribute, label));
    return kvtest::RunFile(Path("src.cir"), 0, &Transient);
  }
};

// The source follows a triangle stored as T,X,Y: up to 2 V at 1 ms, back to
// 0.5 V at 2 ms; the other curves of the file (another label, an AC curve
// of the same label) are passed over.
TEST_F(UserWaveformFile, SourceReplaysItsStoredCurve) {
  const std::string usr = Header() + "WaveformMenu=other\nWaveformMenu=V(A) vs T\n" +
                          RampSection("other", "T", 3, 3, 1e-3, 9.0) +
                          "\n[Waveform]\nLabel=V(A) vs T\nMainX=F\nLabelX=F\nLabelY=V(A)\nFormat=Complex\n"
                          "Data Point Count=2\n1,1,0,7,0\n10,10,0,7,0\n" +
                          "\n[Waveform]\nLabel=V(A) vs T\nMainX=T\nLabelX=T\nLabelY=V(A)\nFormat=Simple\n"
                          "Data Point Count=3\n0, 0, 0\n1E-3 ,1E-3, 2\n2E-3,2E-3,0.5\n";
  const auto r = Run(usr, "v(a) vs t");
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_EQ(r.messages, "");
  ASSERT_FALSE(r.X().empty());
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double t = r.X()[i];
    const double expected = t <= 1e-3 ? 2000.0 * t : 2.0 - 1500.0 * (t - 1e-3);
    EXPECT_NEAR(r.Y()[i], expected, 1e-9) << t;
  }
  EXPECT_NEAR(r.Y().back(), 0.5, 1e-9);
}

// A user source is a voltage source to the build's checks: it alone gives
// an RC's nodes their DC path, and across a second source it closes a loop.
// The RC follows the 1 V/ms ramp: 1 - exp(-t/RC) short of it, times RC.
TEST_F(UserWaveformFile, SourceIsAVoltageSourceToTheChecks) {
  WriteBytes(Path("wave.usr"), Header() + RampSection("ramp", "T", 3, 3, 1e-3, 1000.0));
  const std::string rc =
      "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n"
      "[Comp]\nName=User Source\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,U1\n\n"
      "[Attr]\nONV=16,-16,FILE," + Path("wave") + "\n\n[Attr]\nONV=16,-16,EXPRESSION,ramp\n\n"
      "[Comp]\nName=Ground\nGrid=16,10\n\n[Flag]\nText=IN\nGrid=10,10\n\n"
      "[Comp]\nName=Resistor\nGrid=10,20\n\n[Attr]\nONV=16,-16,PART,R1\n\n[Attr]\nONV=16,-16,VALUE,1k\n\n"
      "[Flag]\nText=IN\nGrid=10,20\n\n[Flag]\nText=OUT\nGrid=16,20\n\n"
      "[Comp]\nName=Capacitor\nGrid=10,30\n\n[Attr]\nONV=16,-16,PART,C1\n\n[Attr]\nONV=16,-16,VALUE,100n\n\n"
      "[Flag]\nText=OUT\nGrid=10,30\n\n[Comp]\nName=Ground\nGrid=16,30\n";
  WriteBytes(Path("rc.cir"), rc);
  const auto r = kvtest::RunFile(Path("rc.cir"), 0, [](CircuitAnalysisState& s) {
    Transient(s);
    s.rows[0][0].yExpr = "v(OUT)";
  });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_FALSE(r.X().empty());
  const double tau = 1e-4;
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double t = std::min(r.X()[i], 2e-3);
    EXPECT_NEAR(r.Y()[i], 1000.0 * (t - tau * (1.0 - std::exp(-t / tau))), 2e-3) << t;
  }
  // Beside a V source on the same nodes the loop is found.
  WriteBytes(Path("loop.cir"), rc + "\n[Comp]\nName=V\nGrid=10,40\n\n[Attr]\nONV=16,-16,PART,V2\n\n"
                                    "[Attr]\nONV=16,-16,VALUE,1\n\n[Flag]\nText=IN\nGrid=10,40\n\n"
                                    "[Comp]\nName=Ground\nGrid=16,40\n");
  const auto loop = kvtest::RunFile(Path("loop.cir"), 0, &Transient);
  EXPECT_EQ(loop.code, 15055);
  EXPECT_NE(loop.messages.find("Inductor/voltage source loop found."), std::string::npos) << loop.messages;
}

// A section that ends early: more than two lines read is a warning and the
// lines read are used; two or fewer end the run.
TEST_F(UserWaveformFile, SectionEndingEarly) {
  const auto shortened = Run(Header() + RampSection("ramp", "T", 100, 10, 0.25e-3, 1000.0), "ramp");
  ASSERT_EQ(shortened.code, 0) << shortened.messages;
  EXPECT_NE(shortened.messages.find("Found 10 data points out of 100."), std::string::npos) << shortened.messages;
  // Ten points reach 2.25 ms: the ramp holds its last value, 2.25 V, beyond.
  for (size_t i = 0; i < shortened.X().size(); ++i)
    EXPECT_NEAR(shortened.Y()[i], 1000.0 * shortened.X()[i], 1e-9) << shortened.X()[i];

  const auto cut = Run(Header() + RampSection("ramp", "T", 100, 2, 1e-3, 1000.0), "ramp");
  EXPECT_EQ(cut.code, 15055);
  EXPECT_NE(cut.messages.find("Error in loading file"), std::string::npos) << cut.messages;
}

// Faults reach the user with the source's file; the run does not start.
TEST_F(UserWaveformFile, FaultsEndTheRunStart) {
  struct Case {
    const char* name;
    std::string usr;
    const char* label;
    const char* message;
  };
  const Case cases[] = {
      {"label not stored", Header() + RampSection("ramp", "T", 3, 3, 1e-3, 1.0), "other", "Can't find expression in"},
      {"curve of an AC run", Header() + RampSection("ramp", "F", 3, 3, 1e-3, 1.0), "ramp", "Can't find expression in"},
      {"another file type", "[Main]\nFileType=CIR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\n", "ramp",
       "This File is not a recognizable format."},
      {"no menu", "[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Waveform]\n", "ramp",
       "This File is not a recognizable format."},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.usr, c.label);
    EXPECT_EQ(r.code, 15055) << c.name;
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.name << ": " << r.messages;
    EXPECT_TRUE(r.curves.empty() || r.curves[0].runX.empty()) << c.name;
  }
  const auto missing = Run(Header(), "ramp", Path("none"));
  EXPECT_EQ(missing.code, 15055);
  EXPECT_NE(missing.messages.find("none"), std::string::npos) << missing.messages;
}

// A NoX curve carries no run variable and plays in any run.
TEST_F(UserWaveformFile, NoXCurvePlaysInAnyRun) {
  const auto r = Run(Header() + "\n[Waveform]\nLabel=ramp\nMainX=F\nLabelX=F\nLabelY=ramp\nFormat=SimpleNoX\n"
                                "Data Point Count=2\n0,0\n2E-3,4\n",
                     "ramp");
  ASSERT_EQ(r.code, 0) << r.messages;
  for (size_t i = 0; i < r.X().size(); ++i) EXPECT_NEAR(r.Y()[i], 2000.0 * r.X()[i], 1e-9);
}

int AnswerNo(const platform::MessageOutput&, void* asked) {
  ++*static_cast<int*>(asked);
  return platform::kButtonNo;
}

int AnswerYes(const platform::MessageOutput&, void* asked) {
  ++*static_cast<int*>(asked);
  return platform::kButtonYes;
}

// A file of the older layout is converted only when the user agrees; the
// converted file holds the curve under its label in the present layout.
TEST_F(UserWaveformFile, OlderLayoutConvertedAfterYes) {
  const std::string old = "Version=1\n3,1\nramp\n0,0\n1m,2\n2m,4\n";
  WriteBytes(Path("old.usr"), old);
  int asked = 0;
  platform::SetMessageCollector(&AnswerNo, &asked);
  EXPECT_EQ(EnsureUserFileFormat(Path("old.usr"), 0.0, 2e-3), 1);
  platform::SetMessageCollector(nullptr, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(AsString(ReadBytes(Path("old.usr"))), old);

  // Through a run the question is answered Yes.
  const auto r = Run(old, "ramp", Path("old"));
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NE(r.messages.find("File must be converted to use."), std::string::npos);
  for (size_t i = 0; i < r.X().size(); ++i) EXPECT_NEAR(r.Y()[i], 2000.0 * r.X()[i], 1e-9);
  const std::string converted = AsString(ReadBytes(Path("old.usr")));
  EXPECT_EQ(converted.substr(0, 8), "[Main]\r\n");
  EXPECT_NE(converted.find("WaveformMenu=ramp\r\n\r\n[Waveform]\r\nLabel=ramp\r\nMainX=T\r\nLabelX=T\r\nLabelY=ramp\r\n"
                           "Format=Simple\r\nData Point Count=3\r\n0,0,0\r\n0.001,0.001,2\r\n0.002,0.002,4\r\n"),
            std::string::npos)
      << converted;
}

// A file of the older layout converts whatever separates its fields:
// commas, blanks or tabs (CR LF line ends too); a label keeps its blanks.
// The curve converted plays 2000 V/s through the run, and the file holds
// its three points. A file with fewer points than it says is refused with
// a message, once, and left as it was.
TEST_F(UserWaveformFile, OlderLayoutConvertsWhateverSeparatesItsFields) {
  struct Case {
    const char* name;
    const char* label;
    std::string old;
  };
  const Case converted[] = {
      {"commas", "ramp", "Version=1\n3,1\nramp\n0,0\n1m,2\n2m,4\n"},
      {"blanks", "ramp", "Version=1\n3 1\nramp\n0 0\n1m 2\n2m 4\n"},
      {"tabs", "ramp", "Version=1\n3\t1\nramp\n0\t0\n1m\t2\n2m\t4\n"},
      {"blanks, CR LF", "ramp", "Version=1\r\n3  1\r\nramp\r\n 0  0\r\n1m 2 \r\n2m  4\r\n"},
      {"points on one line", "ramp", "Version=1\n3 1\nramp\n0 0 1m 2 2m 4\n"},
      {"a label of two words", "my ramp", "Version=1\n3 1\nmy ramp\n0 0\n1m 2\n2m 4\n"},
  };
  for (const Case& c : converted) {
    SCOPED_TRACE(c.name);
    const auto r = Run(c.old, c.label);
    ASSERT_EQ(r.code, 0) << r.messages;
    EXPECT_NE(r.messages.find("File must be converted to use."), std::string::npos) << r.messages;
    ASSERT_FALSE(r.X().empty());
    for (size_t i = 0; i < r.X().size(); ++i) EXPECT_NEAR(r.Y()[i], 2000.0 * r.X()[i], 1e-9) << r.X()[i];
    const std::string file = AsString(ReadBytes(Path("wave.usr")));
    const std::string label = c.label;
    EXPECT_NE(file.find("[Waveform]\r\nLabel=" + label + "\r\nMainX=T\r\nLabelX=T\r\nLabelY=" + label +
                        "\r\nFormat=Simple\r\nData Point Count=3\r\n0,0,0\r\n0.001,0.001,2\r\n0.002,0.002,4\r\n"),
              std::string::npos)
        << file;
  }

  const Case refused[] = {
      {"a point short", "ramp", "Version=1\n3 1\nramp\n0 0\n1m 2\n"},
      {"a curve short", "ramp", "Version=1\n3 2\nramp\n0 0\n1m 2\n2m 4\n"},
      {"no curves", "ramp", "Version=1\n3 0\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const auto r = Run(c.old, c.label);
    EXPECT_NE(r.messages.find("File must be converted to use."), std::string::npos) << r.messages;
    const std::string refusal = "This File is not a recognizable format.";
    const size_t first = r.messages.find(refusal);
    EXPECT_NE(first, std::string::npos) << r.messages;
    EXPECT_EQ(r.messages.find(refusal, first + 1), std::string::npos) << "said once: " << r.messages;
    EXPECT_EQ(AsString(ReadBytes(Path("wave.usr"))), c.old);
  }
}

// A file of values only spreads them evenly over the transient range.
TEST_F(UserWaveformFile, ValuesOnlyFileSpreadOverTheRun) {
  WriteBytes(Path("vals.usr"), "3\n1\n5\n3\n");
  int asked = 0;
  platform::SetMessageCollector(&AnswerYes, &asked);
  ASSERT_EQ(EnsureUserFileFormat(Path("vals.usr"), 0.0, 2e-3), 0);
  platform::SetMessageCollector(nullptr, nullptr);
  EXPECT_EQ(asked, 1);
  UserSourceRecord source;
  source.fileName = Path("vals");
  ASSERT_EQ(ReadUserWaveform("T", source, 0.0, 2e-3), 0);
  // The empty label reads "Label vs T", which the converted curve carries
  // without regard to case.
  ASSERT_EQ(source.sampleX.size(), 3u);
  const double times[] = {0.0, 1e-3, 2e-3}, values[] = {1.0, 5.0, 3.0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(source.sampleX[i], times[i]);
    EXPECT_DOUBLE_EQ(source.sampleY[i].first, values[i]);
  }
}

}  // namespace
}  // namespace kv::test
