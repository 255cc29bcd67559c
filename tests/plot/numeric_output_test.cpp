// The numeric output file of a run, compared as whole text with the layout
// written out by hand: title lines centred in WIDTH (80) columns, the limits
// block with its labels padded to the longest label ("Operating Point
// Only"), the run label, the operating-point tables and the value table of
// the printed curve at the numeric-output points.
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../common/ngspice_runner.h"
#include "run_fixture.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// A 1 V step charges C through R (RC = 1 ms); the table samples it every
// millisecond: 1 - exp(-t/RC) = 0, .632, .865, .950, .982, .993.
TEST(NumericOutput, RcTransientFileAsLaidOut) {
  const auto r = kvtest::RunDeck(
      "small rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 1m 5m\n.print tran v(out)\n.end\n",
      0, "rc.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::string expected = Lines({
      // Title template: "$KV", "$user", "$company", "$Analysis of $name",
      // each line centred in 80 columns, trailing blanks removed.
      "                                Kirvane 7.2.0.0",
      "",
      "",
      "                            Transient Analysis of rc",
      // Limits block: "%-20s %s".
      "Time Range           5M",
      "Maximum Time Step    0",
      "Number of Points     6",
      "Temperature          Linear 27",
      "Run Options          Normal",
      "State Variables      Zero",
      "Operating Point      On",
      "Operating Point Only Off",
      // Run label (empty for a single run), centred: "%*s" with width 40.
      "",
      "                                        ",
      "",
      // Operating point: an empty line, the section title centred.
      "",
      "                           DC Operating Point Values",
      "                          DC Operating Point Voltages",
      "",
      // Three pairs of 8 + 1 + 11 + 1 columns in 80, separated by a blank.
      "Node         Voltage  Node         Voltage  Node         Voltage ",
      "IN            0.000   OUT           0.000  ",
      "",
      // Family tables: the name right-aligned in column width 10 + 9, value
      // cells "  %c%10s ".
      "",
      "                                Resistor Devices",
      "                  R1",
      "Power Terms:",
      "PD            0.000  ",
      "",
      "Pin Currents:",
      "Ir            0.000  ",
      "",
      "",
      "                               Capacitor Devices",
      "                  C1",
      "Power Terms:",
      "PS            0.000  ",
      "",
      "Pin Currents:",
      "Ic            0.000  ",
      "",
      "",
      "                              SPICE Source Devices",
      "                  V1",
      "PG            0.000  ",
      "ISource       0.000  ",
      "",
      // Value table: header lines and rows begin with a blank, each cell
      // "%c%*s" in its measured width (the longest cell plus one). The time
      // axis (0 to 5 ms) prints in milli-units, named in the unit line; the
      // voltage axis (0 to 1) at unit scale, with an empty unit cell.
      "       T V(OUT)",
      "     (m)       ",
      "   0.000  0.000",
      "   1.000  0.632",
      "   2.000  0.865",
      "   3.000  0.950",
      "   4.000  0.982",
      "   5.000  0.993",
  });
  EXPECT_EQ(r.numericOutput, expected);
}

// The operating-point tables show what each device dissipates or delivers
// even when no output expression asks for a power: 10 V across two 1k
// resistors gives 25 mW in each (V^2/R) and 50 mW from the source. A table
// of zeros here once read as a circuit without current.
TEST(NumericOutput, OperatingPointShowsPowerTerms) {
  for (const char* analysis : {".tran 1m 2m\n.print tran v(mid)\n", ".ac lin 2 1k 2k\n.print ac vm(mid)\n"}) {
    const std::string deck =
        std::string("divider\nV1 top 0 DC 10 AC 1\nR1 top mid 1k\nR2 mid 0 1k\n") + analysis + ".end\n";
    const bool ac = std::string(analysis).find(".ac") != std::string::npos;
    const auto r = kvtest::RunDeck(deck, ac ? 1 : 0, "divider.cir");
    ASSERT_EQ(r.code, 0) << r.messages;
    EXPECT_NE(r.numericOutput.find("PD           25.000m       25.000m "), std::string::npos) << r.numericOutput;
    EXPECT_NE(r.numericOutput.find("PG           50.000m "), std::string::npos) << r.numericOutput;
    EXPECT_NE(r.numericOutput.find("Ir            5.000m        5.000m "), std::string::npos) << r.numericOutput;
  }
}

// One value of a device table: the row `label` of the table titled `title`,
// for its first device; engineering suffixes as the table writes them.
double TableValue(const std::string& text, const std::string& title, const std::string& label) {
  const size_t at = text.find(title);
  if (at == std::string::npos) return NAN;
  std::istringstream in(text.substr(at));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, value;
    if (!(fields >> name >> value) || name != label) continue;
    static const std::map<char, double> kSuffixes = {{'f', 1e-15}, {'p', 1e-12}, {'n', 1e-9}, {'u', 1e-6},
                                                     {'m', 1e-3},  {'K', 1e3},   {'M', 1e6},  {'G', 1e9}};
    double scale = 1.0;
    if (auto s = kSuffixes.find(value.back()); s != kSuffixes.end()) scale = s->second, value.pop_back();
    std::istringstream number(value);
    number.imbue(std::locale::classic());  // the file is written in the "C" locale
    double v = NAN;
    number >> v;
    return v * scale;
  }
  return NAN;
}

// The transistor tables of the operating point hold each device's bias and
// small-signal values: the same as ngspice's for the same circuit.
TEST(NumericOutput, TransistorTablesMatchThePeer) {
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed";
  const std::string circuit =
      "bias\nVCC vcc 0 12\nRB1 vcc b 47k\nRB2 b 0 10k\nRC vcc c 2.2k\nRE e 0 470\nQ1 c b e QN\n"
      ".model QN NPN(IS=1e-15 BF=150 VAF=80 RB=50 CJE=10p CJC=5p TF=0.3n)\n"
      "VG g 0 2.5\nRD vcc d 10k\nM1 d g 0 0 NM L=1u W=10u\n"
      ".model NM NMOS(LEVEL=1 VTO=0.7 KP=100u LAMBDA=0.02)\n"
      "J1 vcc g2 s JN\nRS s 0 1k\nVG2 g2 0 0\n.model JN NJF(VTO=-2 BETA=1m LAMBDA=0.01)\n";
  const auto r = kvtest::RunDeck(circuit + ".tran 1u 2u\n.print tran v(c)\n.end\n", 0, "bias.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  struct Quantity {
    const char* title;
    const char* label;
    const char* vector;  // ngspice's name, and how it maps to ours
    bool inverse;
  };
  const Quantity quantities[] = {
      {"Bipolar Junction Transistors", "IC", "@q1[ic]", false},
      {"Bipolar Junction Transistors", "IB", "@q1[ib]", false},
      {"Bipolar Junction Transistors", "GM", "@q1[gm]", false},
      {"Bipolar Junction Transistors", "RPI", "@q1[gpi]", true},
      {"Bipolar Junction Transistors", "RO", "@q1[go]", true},
      {"Bipolar Junction Transistors", "CPI", "@q1[cpi]", false},
      {"Bipolar Junction Transistors", "CMU", "@q1[cmu]", false},
      {"MOSFET Devices", "ID", "@m1[id]", false},
      {"MOSFET Devices", "GM", "@m1[gm]", false},
      {"MOSFET Devices", "GDS", "@m1[gds]", false},
      {"MOSFET Devices", "VDSAT", "@m1[vdsat]", false},
      {"JFET Devices", "ID", "@j1[id]", false},
      {"JFET Devices", "GM", "@j1[gm]", false},
      {"JFET Devices", "GDS", "@j1[gds]", false},
  };
  std::vector<std::string> vectors;
  for (const Quantity& q : quantities) vectors.push_back(q.vector);
  const auto peer = kvtest::RunNgspice(circuit + ".op\n.end\n", vectors);
  ASSERT_TRUE(peer.ok) << peer.log;
  // wrdata writes a scale column before the vectors.
  ASSERT_EQ(peer.columns.size(), vectors.size() + 1) << peer.log;
  for (size_t i = 0; i < vectors.size(); ++i) {
    const Quantity& q = quantities[i];
    double expected = peer.columns[i + 1][0];
    if (q.inverse) expected = 1.0 / expected;
    // Three decimals of an engineering mantissa: at worst 1 part in 2000.
    EXPECT_NEAR(TableValue(r.numericOutput, q.title, q.label), expected, std::fabs(expected) * 5e-4)
        << q.title << " " << q.label;
  }
  // Each table names the device's model and its operating region.
  EXPECT_NE(r.numericOutput.find("Model             QN"), std::string::npos) << r.numericOutput;
  EXPECT_NE(r.numericOutput.find("State            LIN"), std::string::npos) << r.numericOutput;
}

// .OPTIONS NUMDGT gives the value tables that many digits in scientific
// form: the charging curve at 1 ms is 1 - 1/e = 0.632120558 to within the
// run's own accuracy, where the default three digits would show 0.632.
TEST(NumericOutput, NumdgtSetsTheDigitsOfTheValueTable) {
  const auto r = kvtest::RunDeck(
      "rc digits\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n.options numdgt=8\n"
      ".tran 1m 2m 0 1u\n.print tran v(out)\n.end\n",
      0, "digits.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  const size_t row = r.numericOutput.find("   1.00000000E-003  ");
  ASSERT_NE(row, std::string::npos) << r.numericOutput;
  std::istringstream cell(r.numericOutput.substr(row + 20, 15));
  cell.imbue(std::locale::classic());
  double v = 0.0;
  cell >> v;
  EXPECT_NEAR(v, 1 - std::exp(-(1e-3 - 0.5e-9) / 1e-3), 2e-6) << r.numericOutput.substr(row, 40);
}

// The value table of a column as numbers: the rows after the header line
// that ends with `header`, each cell times the scale its unit line names.
std::vector<std::vector<double>> ValueRows(const std::string& text, const std::string& header) {
  static const std::map<std::string, double> kScales = {{"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6},
                                                        {"m", 1e-3},  {"K", 1e3},   {"MEG", 1e6}, {"G", 1e9}};
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line) && line.find(header + "\r") == std::string::npos) {
  }
  std::vector<double> scales;
  std::getline(in, line);
  // (A unit line names a scale for every column of the tables read here.)
  std::istringstream units(line);
  for (std::string u; units >> u;) {
    const std::string inner = u.substr(1, u.size() - 2);
    const auto scale = kScales.find(inner);
    scales.push_back(scale == kScales.end() ? 1.0 : scale->second);
  }
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    cells.imbue(std::locale::classic());
    std::vector<double> row;
    for (double v; cells >> v;) row.push_back(v * (row.size() < scales.size() ? scales[row.size()] : 1.0));
    if (row.empty()) break;
    rows.push_back(row);
  }
  return rows;
}

// Every cell reads back to its value: a diode's current, swept from
// picoamperes to tens of milliamperes, is printed at the scale of its
// largest value (it once took the scale of its first, tiny values and
// printed 39 mA as -39220118.372 under "(n)"), and the values far below that
// scale keep their significant digits in exponent form.
TEST(NumericOutput, EveryCellReadsBackToItsValue) {
  const auto r = kvtest::RunDeck(
      "diode\nV1 a 0 0\nD1 a 0 DM\n.model DM D(IS=1e-14)\n.dc V1 0 0.75 0.05\n.print dc i(v1) v(a)\n.end\n", 2,
      "diode.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NE(r.numericOutput.find("     V(V1)        I(V1)     V(A)\r\n       (m)          (m)      (m)\r\n"),
            std::string::npos)
      << r.numericOutput;
  const auto rows = ValueRows(r.numericOutput, "V(A)");
  ASSERT_EQ(rows.size(), 16u) << r.numericOutput;
  ASSERT_EQ(r.Y(0).size(), 16u);
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 3u);
    EXPECT_NEAR(rows[k][0], 0.05 * double(k), 1e-9);
    // Three significant digits at least: half a unit of the third.
    EXPECT_NEAR(rows[k][1], r.Y(0)[k], 5e-3 * std::fabs(r.Y(0)[k])) << rows[k][0];
  }
}

// A sweep of two points writes both rows (it once wrote only the header),
// and the current of a current-controlled voltage source is its output
// current: V1 drives 1 mA out through R1 (I(V1) = -1 mA, -2 mA), H1 makes
// 2k x I(V1) at B, and R2 = 500 draws V(B)/R2 through H1 into its + pin.
TEST(NumericOutput, TwoPointSweepWithCurrentControlledSource) {
  const auto r = kvtest::RunDeck(
      "ccvs\nV1 a 0 DC 1\nR1 a 0 1k\nH1 b 0 V1 2k\nR2 b 0 500\n.dc V1 1 2 1\n.print dc i(H1) v(b)\n.end\n", 2,
      "ccvs.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  EXPECT_NE(r.numericOutput.find("   1.000  4.000  -2.000\r\n   2.000  8.000  -4.000\r\n"), std::string::npos)
      << r.numericOutput;
  EXPECT_NE(r.numericOutput.find("            (m)        \r\n"), std::string::npos) << r.numericOutput;
}

}  // namespace

// The operating point of a mixed circuit lists its digital nodes with their
// settled states: EN is held high, B = NOT EN is low and C = NAND(EN, B) is
// high.
TEST(NumericOutput, OperatingPointListsDigitalStates) {
  const std::string deck =
      "gates\n"
      "U0 STIM(1,1) $G_DPWR $G_DGND EN IO 0NS 1\n"
      "U1 INV $G_DPWR $G_DGND EN B DLY IO\n"
      "U2 NAND(2) $G_DPWR $G_DGND EN B C DLY IO\n"
      "V1 x 0 1\nR1 x 0 1k\n"
      ".MODEL DLY UGATE (TPLHTY=1N TPHLTY=1N)\n.MODEL IO UIO ()\n"
      ".tran 1n 10n\n.print tran v(x)\n.end\n";
  const auto r = kvtest::RunDeck(deck, 0, "gates.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  const size_t table = r.numericOutput.find("DC Operating Point Digital States");
  ASSERT_NE(table, std::string::npos) << r.numericOutput;
  const std::string rest = r.numericOutput.substr(table);
  EXPECT_NE(rest.find("Node     State"), std::string::npos) << rest;
  for (const char* cell : {"EN       1", "B        0", "C        1"}) EXPECT_NE(rest.find(cell), std::string::npos) << cell << "\n" << rest;
}

// A digital curve's column shows the state each row's time falls in (the
// state holds until the next event: no interpolation between samples),
// written as the state's letter rather than its stored number. A rises at
// 25 ns and falls at 55 ns; B = NOT A follows 10 ns later.
TEST(NumericOutput, DigitalColumnsShowTheHeldState) {
  const std::string deck =
      "held states\n"
      "U0 STIM(1,1) $G_DPWR $G_DGND A IO 0NS 0 25NS 1 55NS 0\n"
      "U1 INV $G_DPWR $G_DGND A B DLY IO\n"
      "V1 x 0 1\nR1 x 0 1k\n"
      ".MODEL DLY UGATE (TPLHTY=10N TPHLTY=10N)\n.MODEL IO UIO ()\n"
      ".tran 10n 80n\n.print tran d(a) d(b) v(x)\n.end\n";
  const auto r = kvtest::RunDeck(deck, 0, "held.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  std::istringstream in(r.numericOutput.substr(r.numericOutput.find("D(A)")));
  std::string line;
  std::getline(in, line);  // titles
  std::getline(in, line);  // units
  const char* expected[][3] = {{"0.000", "0", "1"}, {"10.000", "0", "1"}, {"20.000", "0", "1"},
                               {"30.000", "1", "1"}, {"40.000", "1", "0"}, {"50.000", "1", "0"},
                               {"60.000", "0", "0"}, {"70.000", "0", "1"}, {"80.000", "0", "1"}};
  for (const auto& row : expected) {
    ASSERT_TRUE(std::getline(in, line)) << r.numericOutput;
    std::istringstream cells(line);
    std::string t, a, b;
    cells >> t >> a >> b;
    EXPECT_EQ(t, row[0]) << line;
    EXPECT_EQ(a, row[1]) << line;
    EXPECT_EQ(b, row[2]) << line;
  }
}

// A digital curve keeps only the points where its state changes; printed
// first, it still leaves every analog column its own samples. N is 0, 1
// from 300 ns, 0 from 600 ns; V(A) = sin(2 pi 1 MHz t) read at every
// eighth of its period: 0, .707, 1, .707, 0, -.707, -1, -.707, 0.
TEST(NumericOutput, AnalogColumnBesideAFirstDigitalColumnReadsItsOwnSamples) {
  const auto r = kvtest::RunDeck("beside\nU1 STIM(1,1) $G_DPWR $G_DGND N IO 0NS 0 300NS 1 600NS 0\n.MODEL IO UIO ()\n"
                                 "V1 a 0 SIN(0 1 1MEG)\nR1 a 0 1k\n.tran 125n 1u 0 5n\n.print tran d(n) v(a)\n.end\n",
                                 0, "beside.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  std::istringstream in(r.numericOutput.substr(r.numericOutput.find("D(N)")));
  std::string line;
  std::getline(in, line);  // titles
  std::getline(in, line);  // units: of the time and of V(A) (none for volts)
  static const std::map<std::string, double> kScales = {{"", 1.0}, {"(n)", 1e-9}, {"(u)", 1e-6}, {"(m)", 1e-3}};
  std::istringstream units(line);
  std::string timeUnit, valueUnit;
  units >> timeUnit >> valueUnit;
  ASSERT_TRUE(kScales.count(timeUnit) && kScales.count(valueUnit)) << r.numericOutput;
  const char states[] = "000110000";
  for (int k = 0; k <= 8; ++k) {
    ASSERT_TRUE(std::getline(in, line)) << r.numericOutput;
    std::istringstream cells(line);
    cells.imbue(std::locale::classic());
    double t = 0.0, v = 0.0;
    std::string state;
    cells >> t >> state >> v;
    const double time = 125e-9 * k;
    EXPECT_NEAR(t * kScales.at(timeUnit), time, 1e-12) << line;
    EXPECT_EQ(state, std::string(1, states[k])) << line;
    EXPECT_NEAR(v * kScales.at(valueUnit), std::sin(2 * M_PI * 1e6 * time), 2e-3) << line;
  }
}

// Every run of a series is labelled by what it changes, centred in the page
// width: the outer variable of a nested DC sweep as "name = value" (beside
// the temperature when a .TEMP list makes several). Each run is the level-1
// square law at its own gate voltage or threshold: at VD = 5 in saturation
// ID = KP/2 W/L (VG - VTO)^2 (1 + LAMBDA VD).
struct RunLabelCase {
  const char* sweep;
  std::vector<const char*> labels;
  std::vector<double> overdrive;  // VG - VTO of each run at the nominal temperature
};

class RunLabels : public ::testing::TestWithParam<RunLabelCase> {};

TEST_P(RunLabels, NameTheOuterSweepValue) {
  const RunLabelCase& c = GetParam();
  const auto r = kvtest::RunDeck(std::string("nested\nVD d 0 5\nVG g 0 3\nM1 d g 0 0 NM L=2u W=10u\n"
                                             ".model NM NMOS(LEVEL=1 VTO=1 KP=50u LAMBDA=0.02)\n") +
                                     c.sweep + "\n.print dc i(VD)\n.end\n",
                                 2, "nested.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  size_t at = 0;
  for (const char* label : c.labels) {
    const std::string text(label);
    const std::string line = "\r\n" + std::string(40 + text.size() / 2 - text.size(), ' ') + text + "\r\n";
    at = r.numericOutput.find(line, at);
    ASSERT_NE(at, std::string::npos) << label << "\n" << r.numericOutput;
    ++at;
  }
  ASSERT_EQ(r.curves[0].runY.size(), c.labels.size());
  for (size_t k = 0; k < c.overdrive.size(); ++k)
    EXPECT_NEAR(-r.Y(0, k).back(), 25e-6 * 5 * c.overdrive[k] * c.overdrive[k] * 1.1, 1e-9) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLabels,
    ::testing::Values(RunLabelCase{".dc VD 0 5 1 VG 2 4 1", {"VG = 2", "VG = 3", "VG = 4"}, {1, 2, 3}},
                      RunLabelCase{".dc VD 0 5 1 NMOS NM(VTO) 0.5 1.5 0.5",
                                   {"NMOS NM(VTO) = 0.5", "NMOS NM(VTO) = 1", "NMOS NM(VTO) = 1.5"},
                                   {2.5, 2, 1.5}},
                      RunLabelCase{".temp 27 50\n.dc VD 0 5 1 VG 2 3 1",
                                   {"Temperature=27 VG = 2", "Temperature=27 VG = 3", "Temperature=50 VG = 2",
                                    "Temperature=50 VG = 3"},
                                   {1, 2}}));
