// Expressions of a run, in function sources and in the numeric output, as
// the batch runs a deck (beside ngspice where it has the quantity): the run variables (TEMP, VT, GMIN, ANALYSIS, TMAX,
// FMIN/FMAX) hold the run's values in every analysis, a function source
// reads the voltages and currents of parts as the printed curves do and
// linearises by them, a ratio of large exponentials solves to 1, and two
// stored curves read with CurveY keep columns of their own.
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
  // Files of the program's data folder: {name, text}.
  std::vector<std::pair<std::string, std::string>> data = {};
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
    // The ratio's slope is 350 - 350; with the divisor squared (1e304 at
    // 1 V, held at 1e200 by the power's guard) it came out -3.5e106 and
    // the output solved to 0 from 1 V on.
    {"ratio of large exponentials",
     "exp ratio\nV1 K 0 DC 1\nR1 K 0 1k\nE1 O 0 VALUE={EXP(350*V(K))/EXP(350*V(K))}\nRO O 0 1k\n"
     "B2 O2 0 V = EXP(350*V(K))/EXP(350*V(K))\nRO2 O2 0 1k\n.dc V1 0 3 0.5\n.print dc v(O) v(O2)\n.end\n",
     "/D", "deck.DNO", "V(O2)", 7, {{1, kOne, 1e-6}, {2, kOne, 1e-6}}},
    // Two stored curves of one label in two files: each its own column,
    // headed by its whole text (they printed as one column "CURVEY").
    {"stored curves of one label",
     "two curves\nV1 A 0 PWL(0 0 1m 1)\nR1 A 0 1k\n.tran 0.1m 1m\n"
     ".print tran v(A) CurveY(\"u_ok\",\"Ramp\") CurveY(\"u_trunc10\",\"Ramp\")\n.end\n",
     "/T", "deck.TNO", "CURVEY(\"U_OK\",\"RAMP\") CURVEY(\"U_TRUNC10\",\"RAMP\")", 11,
     {{2, [](double t) { return 2e3 * t; }, 1e-3}, {3, [](double t) { return 6e3 * t; }, 1e-3}},
     {}, {}, {{"U_OK.USR", StoredRamp("2")}, {"U_TRUNC10.USR", StoredRamp("6")}}},
};

using RunExpressions = BatchLine<ExpressionRow>;

TEST_P(RunExpressions, HoldTheRunsValues) {
  const ExpressionRow& row = GetParam();
  fs::create_directories(folder_ / "program" / "data");
  for (const auto& [name, text] : row.data) std::ofstream(folder_ / "program" / "data" / name) << text;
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
