// Stepped parameters run through the whole road a designer's circuit takes:
// the records are set as the Stepping dialog leaves them, the circuit file
// is written and read back, built and run headless; every stepped value is
// one run of the curves, checked against closed forms and ngspice run at the
// same value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../circuit/library_fixture.h"
#include "../common/ngspice_runner.h"
#include "circuit/analysis_records.h"
#include "circuit/circuit_document.h"
#include "circuit/circuit_file.h"
#include "netlist/netlist_circuit.h"
#include "run_fixture.h"

namespace kv::test {
namespace {

// A schematic file's parts: V1 from IN to ground, R1 from IN to OUT, then
// `load` from OUT to ground; `text` is the text area.
std::string Schematic(const std::string& source, const std::string& r1, const std::string& load,
                      const std::string& text = {}) {
  std::string s =
      "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n"
      "[Comp]\nName=V\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,V1\n\n[Attr]\nONV=16,-16,VALUE," + source +
      "\n\n[Comp]\nName=Ground\nGrid=16,10\n\n"
      "[Comp]\nName=Resistor\nGrid=10,20\n\n[Attr]\nONV=16,-16,PART,R1\n\n[Attr]\nONV=16,-16,VALUE," + r1 +
      "\n\n" + load +
      "[Wire]\nGrids=10,10,10,20\n\n[Wire]\nGrids=16,20,16,30\n\n"
      "[Flag]\nText=IN\nGrid=10,20\n\n[Flag]\nText=OUT\nGrid=16,20\n\n";
  if (!text.empty()) s += "[Text Area]\nLen=" + std::to_string(text.size()) + "\n" + text + "\n";
  return s;
}

// A two-pin part from OUT (16,30) to ground (22,30).
std::string Load(const char* kind, const char* name, const char* value, const char* model = nullptr) {
  std::string s = std::string("[Comp]\nName=") + kind + "\nGrid=16,30\n\n[Attr]\nONV=16,-16,PART," + name +
                  "\n\n[Attr]\nONV=16,-16,VALUE," + value + "\n\n";
  if (model) s += std::string("[Attr]\nONV=16,-16,MODEL,") + model + "\n\n";
  return s + "[Comp]\nName=Ground\nGrid=22,30\n\n";
}

StepParam Step(uint32_t kind, uint32_t method, const char* name, const char* param, const char* from,
               const char* to = "", const char* step = "") {
  StepParam s;
  s.flags = kind | method | kStepOn;
  s.name = name;
  s.param = param;
  s.from = from;
  s.to = to;
  s.value = step;
  return s;
}

AnalysisCurveRow Row(const char* x, const char* y) {
  AnalysisCurveRow row;
  row.xExpr = x;
  row.yExpr = y;
  row.xRange = row.yRange = "Auto";
  row.plotGroup = '1';
  row.options = kRowOutput;
  return row;
}

// A linear DC sweep of one source ("stop,start,step") plotting one curve
// against the swept value.
void LinearDcSweep(CircuitAnalysisState& s, const char* source, const char* range, const char* y) {
  s.dc.fields[kDcVariable1Name] = source;
  s.dc.fields[kDcVariable1Range] = range;
  s.dc.sweep1Mode = kSweepLinear;
  s.rows[2] = {Row("DCINPUT1", y)};
}

// The standard parts in a fresh program folder. RunStepped reads the drawn
// circuit, lets `set` fill its analysis settings as the dialogs would,
// writes the circuit file and runs it.
class SteppingRun : public LibraryFixture {
 public:
  template <typename Set>
  kvtest::RunResult RunStepped(const std::string& schematic, int analysis, Set set) {
    WriteBytes(Path("drawn.cir"), schematic);
    CircuitDocument doc;
    EXPECT_EQ(LoadCircuitFile(doc, Path("drawn.cir")), 0);
    set(doc.analysis);
    EXPECT_EQ(WriteCircuitFile(doc, Path("stepped.cir")), 0);
    return kvtest::RunFile(Path("stepped.cir"), analysis);
  }
};

double At(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  return kvtest::Interpolate(xs, ys, x);
}

// The worst difference between a run's curve and ngspice's column, relative
// to ngspice's value (at least `floor`).
double Worst(const std::vector<double>& x, const std::vector<double>& y, const kvtest::NgspiceResult& ng,
             double floor) {
  double worst = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double theirs = At(ng.columns[0], ng.columns[1], x[i]);
    worst = std::max(worst, std::fabs(y[i] - theirs) / std::max(std::fabs(theirs), floor));
  }
  return worst;
}

// The numeric output's text with its line ends read as one character.
std::string Lines(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// R1 of an RC low-pass stepped 1k, 2k, 3k: each run charges C1 with its own
// time constant, 1 - exp(-t / R C).
TEST_F(SteppingRun, TransientSteppedOverResistorFollowsEachTimeConstant) {
  const auto r = RunStepped(Schematic("PULSE(0 1 0 1n 1n 1 2)", "1k", Load("Capacitor", "C1", "1n")), 0,
                            [](CircuitAnalysisState& s) {
                              s.transient.fields[kTranTimeRange] = "5u";
                              s.transient.fields[kTranMaxTimeStep] = "10n";
                              s.transient.fields[kTranNumberOfPoints] = "11";
                              s.rows[0] = {Row("T", "V(OUT)")};
                              s.steps[0][0] = Step(kStepComponent, kStepLinear, "R1", "Value", "1k", "3k", "1k");
                            });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const double tau = (k + 1) * 1e3 * 1e-9;
    for (double t : {0.5e-6, 1e-6, 2e-6, 4e-6})
      EXPECT_NEAR(At(r.X(0, k), r.Y(0, k), t), 1 - std::exp(-(t - 0.5e-9) / tau), 2e-3) << k << " " << t;
  }
  // The numeric output names the stepping and labels every run by its value.
  const std::string output = Lines(r.numericOutput);
  EXPECT_NE(output.find("Stepping Options\nStepping is Nested\n\nStep What  R1 Value\nFrom       1k\n"
                                 "To         3k\nStep Value 1k\nMethod     Linear\n"),
            std::string::npos)
      << output;
  size_t at = 0;
  for (const char* label : {" R1=1000\n", " R1=2000\n", " R1=3000\n"}) {
    at = output.find(label, at);
    ASSERT_NE(at, std::string::npos) << label << output;
  }
}

// C1 of the low-pass stepped through a list: each run's magnitude is
// ngspice's at that capacitance.
TEST_F(SteppingRun, AcSteppedOverCapacitorMatchesNgspice) {
  const auto r = RunStepped(Schematic("AC 1", "1k", Load("Capacitor", "C1", "1n")), 1, [](CircuitAnalysisState& s) {
    s.ac.fields[kAcFrequencyRange] = "10meg,1k";
    s.ac.fields[kAcNumberOfPoints] = "41";
    s.ac.option = (s.ac.option & ~0x3000u) | uint32_t(kSweepLog);
    s.rows[1] = {Row("F", "V(OUT)")};
    s.steps[1][0] = Step(kStepComponent, kStepList, "C1", "Value", "1n, 2.2n, 4.7n");
  });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const char* values[] = {"1n", "2.2n", "4.7n"};
  for (int k = 0; k < 3; ++k) {
    const auto ng = kvtest::RunNgspice(std::string("rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 ") + values[k] +
                                           "\n.ac dec 10 1k 10meg\n.end\n",
                                       {"vm(out)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    EXPECT_LT(Worst(r.X(0, k), r.Y(0, k), ng, 1e-6), 1e-4) << values[k];
  }
}

// The saturation current of a diode's model stepped by decades: each run of
// the DC sweep is ngspice's diode with that IS.
TEST_F(SteppingRun, ModelParameterStepMatchesNgspice) {
  const auto r = RunStepped(Schematic("DC 0", "1k", Load("Diode", "D1", "", "DX"), ".MODEL DX D(IS=1e-14 N=1.2)"),
                            2, [](CircuitAnalysisState& s) {
                              LinearDcSweep(s, "V1", "5,0,0.25", "V(OUT)");
                              s.steps[2][0] = Step(kStepModel, kStepLog, "D DX", "IS", "1e-15", "1e-13", "10");
                            });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  // Each run is labelled by the model and parameter with its value (17
  // digits: the last ones show the decade's rounding).
  size_t at = 0;
  for (const char* decade : {"E-015\n", "E-014\n", "E-013\n"}) {
    at = Lines(r.numericOutput).find(" D DX.IS=", at);
    ASSERT_NE(at, std::string::npos) << r.numericOutput;
    EXPECT_EQ(Lines(r.numericOutput).find(decade, at), Lines(r.numericOutput).find('\n', at) - 5) << decade;
    ++at;
  }
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const char* values[] = {"1e-15", "1e-14", "1e-13"};
  for (int k = 0; k < 3; ++k) {
    const auto ng = kvtest::RunNgspice(std::string("diode\nV1 in 0 0\nR1 in out 1k\nD1 out 0 DX\n.model DX D(IS=") +
                                           values[k] + " N=1.2)\n.dc V1 0 5 0.25\n.end\n",
                                       {"v(out)"});
    ASSERT_TRUE(ng.ok) << ng.log;
    EXPECT_LT(Worst(r.X(0, k), r.Y(0, k), ng, 1e-3), 2e-3) << values[k];
  }
}

// Two records nest like the wheels of an odometer, the higher slot
// turning fastest; switched to "simultaneous" they move together. Each run's
// charging curve shows which R and C it had: at t = R C it stands at 1 - 1/e.
struct OrderCase {
  const char* name;
  bool simultaneous;
  const char* capacitors;
  std::vector<std::pair<double, double>> runs;  // R, C of each run in order
  // The title keywords after the run: slot 1's name, range and last value,
  // and the end of "$Stepping" over the runs and of the last run alone.
  const char* titleStart;
  const char* seriesEnd;
  const char* runEnd;
};

class SteppingOrder : public SteppingRun, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SteppingOrder, RunsTakeTheirValuesInOrder) {
  const OrderCase& c = GetParam();
  const auto r = RunStepped(Schematic("PULSE(0 1 0 1n 1n 1 2)", "1k", Load("Capacitor", "C1", "1n")), 0,
                            [&](CircuitAnalysisState& s) {
                              s.transient.fields[kTranTimeRange] = "20u";
                              s.transient.fields[kTranMaxTimeStep] = "10n";
                              s.rows[0] = {Row("T", "V(OUT)")};
                              s.simultaneous[0] = c.simultaneous;
                              s.steps[0][0] = Step(kStepComponent, kStepList, "R1", "Value", "1k, 2k");
                              if (c.simultaneous) s.steps[0][0].from = "1k, 2k, 3k";
                              s.steps[0][1] = Step(kStepComponent, kStepList, "C1", "", c.capacitors);
                            });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), c.runs.size());
  for (size_t k = 0; k < c.runs.size(); ++k) {
    const double tau = c.runs[k].first * c.runs[k].second;
    EXPECT_NEAR(At(r.X(0, k), r.Y(0, k), tau + 0.5e-9), 1 - std::exp(-1.0), 2e-3) << k;
  }
  // A title's stepping keywords after the run: R1's range and last value
  // (slot 1), nothing in slot 3, and every slot's text (C1's capacitances
  // print with 17 digits: only their place is checked).
  for (const std::string* title : {&r.seriesTitle, &r.runTitle}) {
    EXPECT_EQ(title->rfind(std::string(c.titleStart) + "|NA NA|C1=", 0), 0u) << *title;
  }
  const auto endsWith = [](const std::string& t, const std::string& end) {
    return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
  };
  EXPECT_TRUE(endsWith(r.seriesTitle, c.seriesEnd)) << r.seriesTitle;
  EXPECT_TRUE(endsWith(r.runTitle, c.runEnd)) << r.runTitle;
  EXPECT_NE(r.seriesTitle.find("..."), r.seriesTitle.rfind("...")) << "both slots as ranges: " << r.seriesTitle;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteppingOrder,
    ::testing::Values(OrderCase{"Nested", false, "1n, 2n, 3n",
                                {{1e3, 1e-9}, {1e3, 2e-9}, {1e3, 3e-9}, {2e3, 1e-9}, {2e3, 2e-9}, {2e3, 3e-9}},
                                "R1 1000..2000 at 2000", " R1=1000...2000", " R1=2000"},
                      OrderCase{"Simultaneous", true, "3n, 2n, 1n", {{1e3, 3e-9}, {2e3, 2e-9}, {3e3, 1e-9}},
                                "R1 1000..3000 at 3000", " R1=1000...3000", " R1=3000"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// A .PARAM symbol stepped through a list reaches the parameter a drawn
// subcircuit call passes from it: the divider inside is built again for
// every value, V(OUT) = V1 * 3k / (RT + 3k).
TEST_F(SteppingRun, SymbolStepReachesSubcircuitParameter) {
  const std::string text =
      ".PARAM RTOP=1k\n.SUBCKT DIV OUT IN PARAMS: RT=5k\nR1 IN OUT {RT}\nR2 OUT 0 3k\n.ENDS\n";
  const std::string drawn =
      "[Main]\nFileType=CIR\nVersion=7.00\nProgram=Kirvane\n\n"
      "[CompDef]\nName=DIV\nDefinition=Subckt\nShape=Resistor\nMask=4096\nLabel Offset=16,-16,16,-16\n"
      "PinCnt=2\nPin=\"IN\",a,0,0\nPin=\"OUT\",a,6,0\n\n"
      "[Comp]\nName=V\nGrid=10,10\n\n[Attr]\nONV=16,-16,PART,V1\n\n[Attr]\nONV=16,-16,VALUE,DC 4\n\n"
      "[Comp]\nName=Ground\nGrid=16,10\n\n"
      "[Comp]\nName=DIV\nGrid=10,20\n\n[Attr]\nONV=16,-16,PART,X1\n\n[Attr]\nONV=16,-16,NAME,DIV\n\n"
      "[Attr]\nONV=16,-16,PARAMS:,RT={RTOP}\n\n"
      "[Wire]\nGrids=10,10,10,20\n\n[Flag]\nText=OUT\nGrid=16,20\n\n"
      "[Text Area]\nLen=" + std::to_string(text.size()) + "\n" + text + "\n";
  const auto r = RunStepped(drawn, 2, [](CircuitAnalysisState& s) {
    LinearDcSweep(s, "V1", "4,0,1", "V(OUT)");
    s.steps[2][0] = Step(kStepSymbolic, kStepList, "RTOP", "", "1k, 3k, 9k");
  });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  const double rt[] = {1e3, 3e3, 9e3};
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(r.X(0, k).size(), 5u);
    for (size_t i = 0; i < 5; ++i)
      EXPECT_NEAR(r.Y(0, k)[i], r.X(0, k)[i] * 3e3 / (rt[k] + 3e3), 1e-6) << k << " " << i;
  }
  EXPECT_NE(Lines(r.numericOutput).find(" RTOP=3k\n"), std::string::npos) << r.numericOutput;
}

// Records the run cannot use stop it before the first run with the message
// that names the fault.
// A MOSFET's part values stepped in place, nested: W (written nowhere on
// the part, so stepping it makes it given) and the multiplier M. Level 1 in
// saturation without channel-length modulation: ID = KP/2 M W/L (VGS-VTO)^2.
TEST(SteppingDeck, MosfetWidthAndMultiplierFollowTheSquareLaw) {
  const auto r = kvtest::RunDeck(
      "mos\nVD d 0 5\nVG g 0 3\nM1 d g 0 0 nm L=10u\n.model nm nmos(level=1 kp=2e-5 vto=1)\n.end\n", 2, "mos.cir",
      [](CircuitAnalysisState& s) {
        LinearDcSweep(s, "VD", "5,4,0.5", "ID(M1)");
        s.steps[2][0] = Step(kStepComponent, kStepList, "M1", "value.w", "10u, 40u");
        s.steps[2][1] = Step(kStepComponent, kStepList, "M1", "value.m", "1, 3");
      });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 4u);
  const double runs[][2] = {{10e-6, 1}, {10e-6, 3}, {40e-6, 1}, {40e-6, 3}};
  for (size_t k = 0; k < 4; ++k)
    for (double id : r.Y(0, k)) EXPECT_NEAR(id, 1e-5 * runs[k][1] * runs[k][0] / 10e-6 * 4.0, 1e-9) << k;
}

// A line's constants stepped: the circuit is built again with each. An
// ideal line's delay moves the step's arrival at its matched end; a lossy
// line's length sets its series resistance at the operating point.
TEST(SteppingDeck, LineDelayMovesTheArrival) {
  const auto r = kvtest::RunDeck(
      "line\nV1 in 0 PULSE(0 1 0 10p 10p 1 2)\nR1 in a 50\nT1 a 0 b 0 Z0=50 TD=1n\nR2 b 0 50\n.end\n", 0,
      "line.cir", [](CircuitAnalysisState& s) {
        s.transient.fields[kTranTimeRange] = "4n";
        s.transient.fields[kTranMaxTimeStep] = "10p";
        s.rows[0] = {Row("T", "V(B)")};
        s.steps[0][0] = Step(kStepComponent, kStepList, "T1", "value.td", "1n, 2n, 3n");
      });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const double td = (k + 1) * 1e-9;
    EXPECT_NEAR(At(r.X(0, k), r.Y(0, k), td - 0.2e-9), 0.0, 1e-3) << k;
    EXPECT_NEAR(At(r.X(0, k), r.Y(0, k), td + 0.3e-9), 0.5, 1e-3) << k;
  }
}

TEST(SteppingDeck, LossyLineLengthSetsItsResistance) {
  const auto r = kvtest::RunDeck(
      "lossy\nV1 in 0 1\nR1 in a 100\nT1 a 0 b 0 LM\nR2 b 0 1k\n.MODEL LM TRN(R=100 L=1u C=100p LEN=1)\n.end\n",
      2, "lossy.cir", [](CircuitAnalysisState& s) {
        LinearDcSweep(s, "V1", "1,0,1", "V(B)");
        s.steps[2][0] = Step(kStepComponent, kStepList, "T1", "value.len", "1, 2, 4");
      });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 3u);
  const double lengths[] = {1, 2, 4};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(At(r.X(0, k), r.Y(0, k), 1.0), 1e3 / (1100 + 100 * lengths[k]), 1e-6) << k;
}

// A stepped model parameter that changes the circuit's equations: a series
// resistance stepped to or from 0 adds or drops the device's internal node,
// so each such case runs on a circuit built with the value. Every run is
// ngspice's curve with that value written into the card where "$" stands
// (our deck has the card's own text there).
struct StructureStepCase {
  const char* name;
  const char* body;
  const char* ours;
  const char* param;
  const char* values;  // the stepped list
  const char* source;
  const char* range;   // "stop,start,step"
  const char* probe;
};

TEST(SteppingDeck, SeriesResistanceSteppedThroughZeroMatchesNgspice) {
  static const StructureStepCase kCases[] = {
      {"transistor RE", "ce\nV1 vcc 0 12\nVB b 0 0.75\nRC vcc c 1k\nQ1 c b 0 QN\n.model QN NPN(IS=1e-15 BF=100$)\n", "",
       "RE", "0, 50, 100, 0", "VB", "0.8,0.7,0.05", "V(C)"},
      {"diode RS", "diode\nI1 0 a 20m\nD1 a 0 DX\n.model DX D(IS=1e-14 N=1.1$)\n", " RS=20", "RS", "20, 0, 10",
       "I1", "0.02,0.01,0.005", "V(A)"},
      {"MOSFET RD", "nmos\nVDD d0 0 5\nVG g 0 3\nRL d0 d 1k\nM1 d g 0 0 MN\n.model MN NMOS(LEVEL=1 VTO=1 KP=1m$)\n",
       "", "RD", "0, 200, 0", "VG", "3,2,0.5", "V(D)"},
  };
  static const StructureStepCase* current;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    current = &c;
    std::string ours = c.body;
    ours.replace(ours.find('$'), 1, c.ours);
    const auto r = kvtest::RunDeck(ours + ".end\n", 2, "stepped.cir", [](CircuitAnalysisState& s) {
      LinearDcSweep(s, current->source, current->range, current->probe);
      const std::string model = current->body[0] == 'c' ? "NPN QN" : current->body[0] == 'd' ? "D DX" : "NMOS MN";
      s.steps[2][0] = Step(kStepModel, kStepList, model.c_str(), current->param, current->values);
    });
    ASSERT_EQ(r.code, 0) << r.messages;
    std::vector<std::string> values;
    for (size_t at = 0, comma; at != std::string::npos; at = comma == std::string::npos ? comma : comma + 2) {
      comma = std::string(c.values).find(',', at);
      values.push_back(std::string(c.values).substr(at, comma == std::string::npos ? comma : comma - at));
    }
    ASSERT_EQ(r.curves[0].runY.size(), values.size());
    if (!kvtest::NgspiceAvailable()) continue;
    const std::string range = c.range;
    const size_t a = range.find(','), b = range.rfind(',');
    for (size_t k = 0; k < values.size(); ++k) {
      std::string peer = c.body;
      peer.replace(peer.find('$'), 1, " " + std::string(c.param) + "=" + values[k]);
      const auto ng = kvtest::RunNgspice(peer + ".dc " + c.source + " " + range.substr(a + 1, b - a - 1) + " " +
                                             range.substr(0, a) + " " + range.substr(b + 1) + "\n.end\n",
                                         {c.probe});
      ASSERT_TRUE(ng.ok) << ng.log;
      EXPECT_LT(Worst(r.X(0, k), r.Y(0, k), ng, 1e-3), 1e-3) << c.param << "=" << values[k];
    }
  }
}

// A DC sweep of a transistor's RE from 0 under a stepped BF: each point that
// builds the circuit again keeps the run's BF, and each case that builds it
// again keeps the sweep's RE.
TEST(SteppingDeck, SweptSeriesResistanceUnderASteppedGain) {
  const std::string body = "ce\nV1 vcc 0 12\nVB b 0 0.75\nRC vcc c 1k\nQ1 c b 0 QN\n";
  const auto r = kvtest::RunDeck(body + ".model QN NPN(IS=1e-15 BF=100)\n.end\n", 2, "stepped.cir",
                                 [](CircuitAnalysisState& s) {
                                   LinearDcSweep(s, "NPN QN(RE)", "100,0,50", "V(C)");
                                   s.steps[2][0] = Step(kStepModel, kStepList, "NPN QN", "BF", "50, 200");
                                 });
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves[0].runY.size(), 2u);
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice not installed";
  const char* gains[] = {"50", "200"};
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(r.X(0, k).size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const std::string card = ".model QN NPN(IS=1e-15 BF=" + std::string(gains[k]) +
                               " RE=" + std::to_string(int(r.X(0, k)[i])) + ")\n";
      const auto ng = kvtest::RunNgspice(body + card + ".op\n.end\n", {"v(c)"});
      ASSERT_TRUE(ng.ok) << ng.log;
      EXPECT_NEAR(r.Y(0, k)[i], ng.columns.at(1).at(0), 1e-3 * ng.columns.at(1).at(0)) << card;
    }
  }
}

// A "value." name the part does not have: the run does not start.
struct UnknownPartValueCase {
  const char* deck;
  const char* part;
  const char* param;
};
const UnknownPartValueCase* gUnknownCase = nullptr;

TEST(SteppingDeck, UnknownPartValueNamesAreRefused) {
  static const UnknownPartValueCase kCases[] = {
      {"mos\nV1 b 0 5\nM1 b b 0 0 nm\n.model nm nmos(level=1)\n.end\n", "M1", "value.z0"},
      {"line\nV1 a 0 1\nT1 a 0 b 0 Z0=50 TD=1n\nR2 b 0 50\n.end\n", "T1", "value.len"},
      {"lossy\nV1 a 0 1\nT1 a 0 b 0 LM\nR2 b 0 50\n.MODEL LM TRN(R=1 L=1u C=1p LEN=1)\n.end\n", "T1", "value.td"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.param);
    gUnknownCase = &c;
    const auto r = kvtest::RunDeck(c.deck, 2, "bad.cir", [](CircuitAnalysisState& s) {
      LinearDcSweep(s, "V1", "1,0,1", "V(B)");
      s.steps[2][0] = Step(kStepComponent, kStepList, gUnknownCase->part, gUnknownCase->param, "1");
    });
    EXPECT_EQ(r.code, 15055);
    EXPECT_NE(r.messages.find("Error in SPICE stepping."), std::string::npos) << r.messages;
  }
}

struct BadRecordCase {
  const char* name;
  std::vector<StepParam> records;
  bool simultaneous;
  const char* message;
};

class SteppingErrors : public SteppingRun, public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(SteppingErrors, RunDoesNotStart) {
  const BadRecordCase& c = GetParam();
  const auto r = RunStepped(Schematic("DC 0", "1k", Load("Diode", "D1", "", "DX"), ".MODEL DX D(IS=1e-14)"), 2,
                            [&](CircuitAnalysisState& s) {
                              LinearDcSweep(s, "V1", "1,0,0.5", "V(OUT)");
                              s.simultaneous[2] = c.simultaneous;
                              for (size_t i = 0; i < c.records.size(); ++i) s.steps[2][i] = c.records[i];
                            });
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  EXPECT_TRUE(r.curves.empty() || r.curves[0].runY.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SteppingErrors,
    ::testing::Values(
        BadRecordCase{"EmptyList", {Step(kStepComponent, kStepList, "R1", "Value", " , ")}, false,
                      "Missing list values."},
        BadRecordCase{"LinearStepZero", {Step(kStepComponent, kStepLinear, "R1", "Value", "1k", "2k", "0")}, false,
                      "Illegal Step value."},
        BadRecordCase{"BadFrom", {Step(kStepComponent, kStepLinear, "R1", "Value", "1q(", "2k", "1k")}, false,
                      "Illegal From value."},
        BadRecordCase{"LogStepOne", {Step(kStepComponent, kStepLog, "R1", "Value", "1k", "10k", "1")}, false,
                      "In log stepping, step can not be 0.0 or 1.0 and must be positive."},
        BadRecordCase{"LogFromZero", {Step(kStepComponent, kStepLog, "R1", "Value", "0", "10k", "10")}, false,
                      "In log stepping, from or to can not be 0.0."},
        BadRecordCase{"LogSigns", {Step(kStepComponent, kStepLog, "R1", "Value", "-10", "1", "10")}, false,
                      "In log stepping, from and to must have the same sign."},
        BadRecordCase{"TooManyCases", {Step(kStepComponent, kStepLinear, "R1", "Value", "1", "1001", "1")}, false,
                      "More than 1000 cases in stepping settings."},
        BadRecordCase{"SteppedTwice",
                      {Step(kStepComponent, kStepList, "R1", "Value", "1k"),
                       Step(kStepComponent, kStepList, "r1", "value", "2k")},
                      false, "Can't step 'R1.Value' more then once."},
        BadRecordCase{"SimultaneousCounts",
                      {Step(kStepComponent, kStepList, "R1", "Value", "1k, 2k"),
                       Step(kStepModel, kStepList, "D DX", "IS", "1f, 2f, 3f")},
                      true, "When using simultaneous stepping all cases must have the same number of steps."},
        BadRecordCase{"UnknownModelParameter", {Step(kStepModel, kStepList, "D DX", "ISS", "1f")}, false,
                      "Can't find a model parameter named 'ISS'."},
        BadRecordCase{"MissingModelParameter", {Step(kStepModel, kStepList, "D DX", "", "1f")}, false,
                      "Missing a model parameter."},
        BadRecordCase{"NoSuchPart", {Step(kStepComponent, kStepList, "R9", "Value", "1k")}, false,
                      "Can't find a component named 'R9'."},
        BadRecordCase{"NoSuchModel", {Step(kStepModel, kStepList, "D DY", "IS", "1f")}, false,
                      "Can't find a model named 'D DY'."},
        BadRecordCase{"NoSuchDefine", {Step(kStepSymbolic, kStepList, "RNONE", "", "1k")}, false,
                      "Can't find a define named 'RNONE'."},
        BadRecordCase{"UnknownSourceParameter", {Step(kStepComponent, kStepList, "V1", "pulse.v1", "1")}, false,
                      "Error in SPICE stepping."}),
    [](const ::testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
