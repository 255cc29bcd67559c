// Expressions of a run, in function sources and in the numeric output, as
// the batch runs a deck (beside ngspice where it has the quantity): the run
// variables (TEMP, VT, GMIN, ANALYSIS, TMIN/TMAX, FMIN/FMAX) hold the run's
// values and the circuit's ranges in every analysis, a function source
// reads the voltages and currents of parts as the printed curves do and
// linearises by them (in AC also by the currents devices store), a ratio of
// large exponentials solves to 1, and two stored curves read with CurveY
// keep columns of their own, from the data folder or beside the circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "batch_files.h"
#include "common/ngspice_runner.h"

namespace {

// kT/q at 85 degrees C from the physical constants.
const double kVt85 = 1.380649e-23 * (85 + 273.15) / 1.602176634e-19;

// One column of a table and the value it must hold at the sweep value x.
struct Column {
  size_t index;
  std::function<double(double x)> value;
  double tolerance;  // relative
};

struct ExpressionRow {
  const char* name;
  std::string deck;
  const char* switches;
  const char* output;  // the numeric output file
  const char* header;  // a column name of the table's header
  size_t rows;
  std::vector<Column> columns;
  // The same circuit run by the peer, and the columns that follow its
  // vectors: {column, vector, relative tolerance}.
  std::string peerDeck = {};
  std::vector<std::tuple<size_t, std::string, double>> peer = {};
  // Files of the program's data folder and of the circuit's folder: {name, text}.
  std::vector<std::pair<std::string, std::string>> data = {};
  std::vector<std::pair<std::string, std::string>> beside = {};
};

void PrintTo(const ExpressionRow& row, std::ostream* os) { *os << row.name; }

// Function sources whose outputs are V(IN) times a run variable, so that in
// AC their gain from IN is the variable itself: TEMP, VT (in mV), GMIN (in
// units of 1e-12), ANALYSIS compared with the analysis' own constant, and a
// variable of the analysis' range.
std::string RunVariableDeck(const char* analysis, const char* range, const char* statement,
                            const char* print) {
  return std::string("run variables\nV1 IN 0 DC 1 AC 1\nR1 IN 0 1k\n") +
         "B1 T 0 V = V(IN)*TEMP\nB2 VT 0 V = V(IN)*VT*1000\nB3 G 0 V = V(IN)*GMIN*1e12\n" +
         "B4 A 0 V = V(IN)*(ANALYSIS==" + analysis + ")\nB5 R 0 V = V(IN)*" + range + "\n" +
         "RT T 0 1k\nRVT VT 0 1k\nRG G 0 1k\nRA A 0 1k\nRR R 0 1k\n.temp 85\n.options gmin=1e-10\n" + statement +
         "\n" + print + "\n.end\n";
}

std::vector<Column> RunVariableColumns(double range, std::function<double(double)> input, double analysis) {
  auto times = [input](double k) { return [input, k](double x) { return k * input(x); }; };
  return {{1, times(85), 5e-4},  {2, times(kVt85 * 1000), 5e-4}, {3, times(100), 5e-4}, {4, times(1), 5e-4},
          {5, times(range), 5e-4}, {6, [](double) { return 85.0; }, 5e-4},
          {7, [](double) { return kVt85; }, 5e-4}, {8, [](double) { return 1e-10; }, 5e-4},
          {9, [=](double) { return analysis; }, 5e-4}};
}

const auto kOne = [](double) { return 1.0; };

// A circuit with all three analyses, printing the four range variables.
std::string RangesDeck() {
  return "ranges\nV1 IN 0 DC 1 AC 1\nR1 IN 0 1k\n.tran 1u 10u 0 2u\n.ac lin 9 1k 2k\n.dc V1 1 3 1\n"
         ".print tran tmin tmax fmin fmax\n.print ac tmin tmax fmin fmax\n.print dc tmin tmax fmin fmax\n.end\n";
}

std::vector<Column> RangeColumns() {
  auto constant = [](double v) { return [v](double) { return v; }; };
  return {{1, constant(0), 0}, {2, constant(10e-6), 1e-9}, {3, constant(1e3), 1e-9}, {4, constant(2e3), 1e-9}};
}


const auto kSweep = [](double x) { return x; };

// The part quantities: V(R5) and I(R5) of a 1k/2k divider, VBE and VB of a
// transistor with its emitter grounded, its collector current by the
// collector resistor's KCL, I(A,B) both ways round; and a current output
// fed back through I(R7): V(S) - V(F) = 10 (V(S) - V(F)) + V(F) gives
// V(F) = 9/8 V(S), reached by Newton only when the source's slope by both of
// R7's nodes is right.
std::string PartQuantityDeck(const char* statement, const char* print) {
  return std::string("part quantities\nV1 IN 0 DC 5 AC 1\nR5 IN X 1k\nR6 X 0 2k\nRB IN B 100k\nRC IN C 1k\n") +
         "Q1 C B 0 QN\n.model QN NPN(BF=100 IS=1e-15)\nB1 O1 0 V = V(R5)\nB2 O2 0 V = VBE(Q1)\n" +
         "B3 O3 0 V = VB(Q1)\nB4 O4 0 V = 1k*I(R5)\nB5 O5 0 V = 1k*IC(Q1)\nB6 O6 0 V = 1k*I(IN,X)\n" +
         "B7 O7 0 V = 1k*I(X,IN)\nRO1 O1 0 1k\nRO2 O2 0 1k\nRO3 O3 0 1k\nRO4 O4 0 1k\nRO5 O5 0 1k\nRO6 O6 0 1k\n" +
         "RO7 O7 0 1k\nV2 S 0 DC 1 AC 1\nR7 S F 1k\nB8 F 0 I = 10*I(R7)\nR8 F 0 1k\n" + statement + "\n" + print +
         "\n.end\n";
}

// A common-emitter stage whose collector and base currents and a reverse
// diode's current at its collector drive function sources of both kinds:
// `ic`, `ib`, `id` name them, `transistor` and `diode` place the parts (the
// peer's deck reads them through zero-volt sources).
std::string StoredCurrentDeck(const char* ic, const char* ib, const char* id, const char* transistor,
                              const char* diode) {
  return std::string("stored currents\nVCC VCC 0 DC 10\nVIN IN 0 DC 0 AC 1\nRS IN B1 1k\nCIN B1 B 10u\n") +
         "RB VCC B 470k\nRC VCC C 2k\n" + transistor + "\nRE E 0 100\nCE E 0 100u\n" +
         ".model QN NPN(BF=120 IS=2e-15 VAF=60 CJE=5p CJC=3p TF=0.3n RB=40)\n" + diode +
         "\n.model DN D(IS=1e-16 CJO=2p)\nB5 O5 0 V = 1k*" + ic + "\nRO5 O5 0 1k\nB6 O6 0 I = -1m*" + ib +
         "\nRO6 O6 0 1k\nB7 O7 0 V = 1meg*" + id + "\nRO7 O7 0 1k\n.ac dec 2 100 100meg\n";
}

// A stored curve of three points from 0 to `top` over 1 ms, as the plot's
// Save Curves writes it.
std::string StoredRamp(const char* top) {
  return std::string("[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\nWaveformMenu=Ramp\n\n") +
         "[Waveform]\nLabel=Ramp\nMainX=T\nLabelX=T\nLabelY=V(A)\nFormat=Simple\nData Point Count=2\n" +
         "0,0,0\n0.001,0.001," + top + "\n";
}

const ExpressionRow kRows[] = {
    {"run variables, transient",
     RunVariableDeck("_TRANSIENT", "TMAX*1e6", ".tran 1u 10u", ".print tran v(T) v(VT) v(G) v(A) v(R) temp vt gmin analysis"),
     "/T", "deck.TNO", "V(VT)", 11, RunVariableColumns(10, kOne, 0)},
    {"run variables, AC",
     RunVariableDeck("_AC", "(FMAX-FMIN)/1k", ".ac lin 10 1k 2k",
                     ".print ac vm(T) vm(VT) vm(G) vm(A) vm(R) temp vt gmin analysis"),
     "/A", "deck.ANO", "MAG(V(VT))", 11, RunVariableColumns(1, kOne, 1)},
    {"run variables, DC",
     RunVariableDeck("_DC", "1", ".dc V1 1 3 1", ".print dc v(T) v(VT) v(G) v(A) v(R) temp vt gmin analysis"), "/D",
     "deck.DNO", "V(VT)", 3, RunVariableColumns(1, kSweep, 2)},
    // TMIN, TMAX, FMIN and FMAX are the circuit's time and frequency ranges
    // in every analysis (outside their own they kept the last run's values,
    // 0 or 1 before any).
    {"ranges, transient", RangesDeck(), "/T", "deck.TNO", "FMAX", 11, RangeColumns()},
    {"ranges, AC", RangesDeck(), "/A", "deck.ANO", "FMAX", 10, RangeColumns()},
    {"ranges, DC", RangesDeck(), "/D", "deck.DNO", "FMAX", 3, RangeColumns()},
    {"part quantities, DC",
     PartQuantityDeck(".dc V1 4 6 1", ".print dc v(O1) v(O2) v(O3) v(O4) v(O5) v(O6) v(O7) v(F) v(B) v(C)"), "/D",
     "deck.DNO", "V(O1)", 3,
     {{1, [](double x) { return x / 3; }, 5e-4},
      {4, [](double x) { return x / 3; }, 5e-4},
      {6, [](double x) { return x / 3; }, 5e-4},
      {7, [](double x) { return -x / 3; }, 5e-4},
      {8, [](double) { return 9.0 / 8; }, 5e-4}},
     // VBE and VB are the base voltage; 1k * IC(Q1) the drop across RC.
     "part quantities\nV1 IN 0 DC 5\nRB IN B 100k\nRC IN C 1k\nQ1 C B 0 QN\n.model QN NPN(BF=100 IS=1e-15)\n"
     ".dc V1 4 6 1\n.end\n",
     {{2, "v(b)", 5e-4}, {3, "v(b)", 5e-4}, {5, "v(in,c)", 2e-3}}},
    {"part quantities, AC",
     PartQuantityDeck(".ac lin 10 1k 2k", ".print ac vm(O1) vm(O4) vm(O6) vm(O7) vm(F) vp(O7)"), "/A", "deck.ANO",
     "MAG(V(O1))", 11,
     {{1, [](double) { return 1.0 / 3; }, 5e-4},
      {2, [](double) { return 1.0 / 3; }, 5e-4},
      {3, [](double) { return 1.0 / 3; }, 5e-4},
      {4, [](double) { return 1.0 / 3; }, 5e-4},
      {5, [](double) { return 9.0 / 8; }, 5e-4},
      {6, [](double) { return 180.0; }, 5e-4}}},
    // Currents that devices store drive a function source in AC as they do
    // in ngspice's B sources reading a zero-volt sense source: a common-
    // emitter stage's collector and base currents and a reverse diode's
    // (capacitive) current, magnitude and phase (they had no AC value).
    {"stored currents, AC", StoredCurrentDeck("IC(Q1)", "IB(Q1)", "I(D1)", "Q1 C B E QN", "D1 0 C DN") +
         ".print ac vm(O5) vp(O5) vm(O6) vp(O6) vm(O7) vp(O7)\n.options numdgt=7\n.end\n",
     "/A", "deck.ANO", "MAG(V(O5))", 13, {},
     StoredCurrentDeck("i(VS)", "i(VSB)", "i(VD)", "VS C CQ 0\nVSB B BQ 0\nQ1 CQ BQ E QN", "D1 0 DD DN\nVD DD C 0") +
         ".end\n",
     {{1, "vm(o5)", 1e-3}, {2, "180/pi*vp(o5)", 1e-3}, {3, "vm(o6)", 1e-3}, {4, "180/pi*vp(o6)", 1e-3},
      {5, "vm(o7)", 1e-3}, {6, "180/pi*vp(o7)", 1e-3}}},
    // The ratio's slope is 350 - 350; with the divisor squared (1e304 at
    // 1 V, held at 1e200 by the power's guard) it came out -3.5e106 and
    // the output solved to 0 from 1 V on.
    {"ratio of large exponentials",
     "exp ratio\nV1 K 0 DC 1\nR1 K 0 1k\nE1 O 0 VALUE={EXP(350*V(K))/EXP(350*V(K))}\nRO O 0 1k\n"
     "B2 O2 0 V = EXP(350*V(K))/EXP(350*V(K))\nRO2 O2 0 1k\n.dc V1 0 3 0.5\n.print dc v(O) v(O2)\n.end\n",
     "/D", "deck.DNO", "V(O2)", 7, {{1, kOne, 1e-6}, {2, kOne, 1e-6}}},
    // Printed expressions: each parenthesised one a column of its own (two
    // in a row were joined into one that did not compile), operators
    // written as words keeping the blanks that part them from their
    // operands ("V(X)*10) MOD 3" read as the name MOD3).
    {"printed expressions",
     "printed\nV1 X 0 DC 0.5\nR1 X 0 1k\n.dc V1 0.2 0.8 0.3\n"
     ".print dc (V(X)*2) (V(X)+1) ((V(X)*10) MOD 3) ((V(X)*10) DIV 3) ((V(X)>0.3) AND (V(X)<0.6)) (NOT V(X))\n.end\n",
     "/D", "deck.DNO", "(V(X)*2)", 3,
     {{1, [](double x) { return 2 * x; }, 1e-6},
      {2, [](double x) { return x + 1; }, 1e-6},
      {3, [](double x) { return std::fmod(std::round(10 * x), 3.0); }, 1e-6},
      {4, [](double x) { return std::trunc(std::round(10 * x) / 3); }, 1e-6},
      {5, [](double x) { return x > 0.3 && x < 0.6 ? 1.0 : 0.0; }, 1e-6},
      {6, [](double) { return 0.0; }, 1e-6}}},
    // Two stored curves of one label in two files: each its own column,
    // headed by its whole text (they printed as one column "CURVEY").
    {"stored curves of one label",
     "two curves\nV1 A 0 PWL(0 0 1m 1)\nR1 A 0 1k\n.tran 0.1m 1m\n"
     ".print tran v(A) CurveY(\"u_ok\",\"Ramp\") CurveY(\"u_trunc10\",\"Ramp\")\n.end\n",
     "/T", "deck.TNO", "CURVEY(\"U_OK\",\"RAMP\") CURVEY(\"U_TRUNC10\",\"RAMP\")", 11,
     {{2, [](double t) { return 2e3 * t; }, 1e-3}, {3, [](double t) { return 6e3 * t; }, 1e-3}},
     {}, {}, {{"U_OK.USR", StoredRamp("2")}, {"U_TRUNC10.USR", StoredRamp("6")}}},
    // A stored-curve file beside the circuit is found as a listing read
    // with IMPORT is (it was looked for in the data folder alone).
    {"stored curve beside the circuit",
     "beside\nV1 A 0 PWL(0 0 1m 1)\nR1 A 0 1k\n.tran 0.1m 1m\n"
     ".print tran v(A) CurveY(\"u_ok\",\"Ramp\") CurveY(\"u_side\",\"Ramp\")\n.end\n",
     "/T", "deck.TNO", "CURVEY(\"U_OK\",\"RAMP\") CURVEY(\"U_SIDE\",\"RAMP\")", 11,
     {{2, [](double t) { return 2e3 * t; }, 1e-3}, {3, [](double t) { return 6e3 * t; }, 1e-3}},
     {}, {}, {{"U_OK.USR", StoredRamp("2")}}, {{"U_SIDE.USR", StoredRamp("6")}}},
};

using RunExpressions = BatchLine<ExpressionRow>;

TEST_P(RunExpressions, HoldTheRunsValues) {
  const ExpressionRow& row = GetParam();
  fs::create_directories(folder_ / "program" / "data");
  for (const auto& [name, text] : row.data) std::ofstream(folder_ / "program" / "data" / name) << text;
  for (const auto& [name, text] : row.beside) std::ofstream(folder_ / name) << text;
  ASSERT_EQ(Run(row.deck, row.switches), 0) << ReadText(folder_ / "runs.DOC");
  EXPECT_NE(ReadText(folder_ / "runs.DOC").find(" OK\n"), std::string::npos);
  const std::string output = ReadText(folder_ / row.output);
  const auto table = ReadValueTable(output, row.header).rows;
  ASSERT_EQ(table.size(), row.rows) << output;
  for (const auto& r : table)
    for (const Column& c : row.columns) {
      ASSERT_LT(c.index, r.size()) << output;
      EXPECT_EQ(r.size(), table[0].size());
      const double want = c.value(r[0]);
      EXPECT_NEAR(r[c.index], want, c.tolerance * std::fabs(want) + 1e-12) << "column " << c.index << " at " << r[0];
    }
  if (row.peer.empty()) return;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  std::vector<std::string> vectors;
  for (const auto& [index, vector, tolerance] : row.peer) vectors.push_back(vector);
  const auto peer = kvtest::RunNgspice(row.peerDeck, vectors);
  ASSERT_TRUE(peer.ok && peer.columns.size() == vectors.size() + 1) << peer.log;
  for (const auto& r : table)
    for (size_t k = 0; k < row.peer.size(); ++k) {
      const auto& [index, vector, tolerance] = row.peer[k];
      const double want = kvtest::Interpolate(peer.columns[0], peer.columns[k + 1], r[0]);
      EXPECT_NEAR(r[index], want, tolerance * std::fabs(want)) << vector << " at " << r[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Decks, RunExpressions, ::testing::ValuesIn(kRows), RowName<ExpressionRow>);

}  // namespace
