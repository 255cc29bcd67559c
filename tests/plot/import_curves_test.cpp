// Imported curve data: IMPORT of a numeric output listing plots its column
// against the run's time; a file of temperature blocks gives each run of a
// temperature list its own block, with the multipliers of its units line;
// WAVEFORMY and WAVEFORMX of a user waveform file; digital data as states;
// the faults an import can have, each with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "circuit/analysis_records.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "run_fixture.h"

namespace {

using kvtest::RunFile;
using kvtest::RunResult;

std::string gFile;  // the file the edited curve imports from

// The value of a curve of run `run` at x (linear between its points).
double At(const RunResult& r, size_t curve, size_t run, double x) {
  const auto& xs = r.X(curve, run);
  const auto& ys = r.Y(curve, run);
  for (size_t i = 1; i < xs.size(); ++i)
    if (xs[i] >= x) return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  return ys.back();
}

// A second curve row: the import, plotted, as the Limits dialog adds it.
template <int Analysis>
void AddImport(kv::CircuitAnalysisState& s, const std::string& y, const char* x) {
  kv::AnalysisCurveRow row = s.rows[Analysis].at(0);
  row.xExpr = x;
  row.yExpr = y;
  row.yRange = "Auto";
  s.rows[Analysis].push_back(row);
}

void ImportOut(kv::CircuitAnalysisState& s) { AddImport<0>(s, "IMPORT(" + gFile + ",V(OUT))", "T"); }

TEST(ImportedCurves, NumericOutputColumnAgainstTime) {
  kv::test::TempFolder folder;
  // The source run: an RC charge printed every 0.1 ms.
  folder.Write("source.ckt", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                             ".print tran v(out)\n.end\n");
  ASSERT_EQ(RunFile(folder.File("source.ckt"), 0).code, 0);
  gFile = folder.File("source.TNO");
  // The importing circuit has nothing of its own at OUT worth plotting.
  folder.Write("user.ckt", "user\nV1 a 0 DC 2\nR1 a 0 1k\n.tran 0.1m 5m\n.plot tran v(a)\n.end\n");
  const RunResult r = RunFile(folder.File("user.ckt"), 0, &ImportOut);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  for (double t : {0.5e-3, 1e-3, 2.05e-3, 4e-3})
    EXPECT_NEAR(At(r, 1, 0, t), 1 - std::exp(-t / 1e-3), 5e-3) << t;
}

// Blocks of two temperatures; TIME in seconds, V(X) with the unit (MV),
// whose upper-case M is mega.
const char kBlocks[] =
    "a listing of two temperatures\n"
    " Temperature=27\n"
    " TIME        V(X)\n"
    " (S)         (MV)\n"
    " 0           1\n"
    " 1m          2\n"
    " --------\n"
    " Temperature=50\n"
    " TIME        V(X)\n"
    " 0           10\n"
    " 1m          20\n";

void ImportBlocks(kv::CircuitAnalysisState& s) {
  s.transient.listTemperature = true;
  s.transient.fields[3] = "27,50";
  AddImport<0>(s, "IMPORT(" + gFile + ",V(X))", "T");
}

TEST(ImportedCurves, EachTemperatureReadsItsBlock) {
  kv::test::TempFolder folder;
  folder.Write("blocks.txt", kBlocks);
  gFile = folder.File("blocks.txt");
  folder.Write("user.ckt", "user\nV1 a 0 DC 2\nR1 a 0 1k\n.tran 0.1m 1m\n.plot tran v(a)\n.end\n");
  const RunResult r = RunFile(folder.File("user.ckt"), 0, &ImportBlocks);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.at(1).runY.size(), 2u);
  EXPECT_NEAR(At(r, 1, 0, 0.5e-3), 1.5e6, 1.0);
  EXPECT_NEAR(At(r, 1, 1, 0.5e-3), 15.0, 1e-9);
}

// A stored curve of a user waveform file: T, X, Y with Y = 3 T and X = 2 T.
const char kUser[] =
    "[Main]\nFileType=USR\nVersion=2.00\nProgram=Kirvane\n\n[Menu]\n;Simple    = T,X,Y\n"
    "\n[Waveform]\nLabel=RAMP\nMainX=T\nLabelX=T\nLabelY=RAMP\nFormat=Simple\nData Point Count=3\n"
    "0,0,0\n0.001,0.002,0.003\n0.002,0.004,0.006\n";

void ImportUserCurve(kv::CircuitAnalysisState& s) {
  AddImport<0>(s, "WAVEFORMY(\"" + gFile + "\",\"RAMP\")", "T");
  AddImport<0>(s, "WAVEFORMX(\"" + gFile + "\",\"RAMP\")+1", "T");
}

TEST(ImportedCurves, UserWaveformCurves) {
  kv::test::TempFolder folder;
  folder.Write("ramp.usr", kUser);
  gFile = folder.File("ramp.usr");
  folder.Write("user.ckt", "user\nV1 a 0 DC 2\nR1 a 0 1k\n.tran 0.1m 2m\n.plot tran v(a)\n.end\n");
  const RunResult r = RunFile(folder.File("user.ckt"), 0, &ImportUserCurve);
  ASSERT_EQ(r.code, 0) << r.messages;
  for (double t : {0.25e-3, 1e-3, 1.5e-3}) {
    EXPECT_NEAR(At(r, 1, 0, t), 3 * t, 1e-12) << t;
    EXPECT_NEAR(At(r, 2, 0, t), 2 * t + 1, 1e-12) << t;
  }
}

// Digital data: the column of a digital node's states; two lines of one
// time keep the second; each state holds until the next change, where the
// curve keeps a point.
void ImportStates(kv::CircuitAnalysisState& s) { AddImport<0>(s, "IMPORT(" + gFile + ",D(A))", "T"); }

TEST(ImportedCurves, DigitalStatesHoldUntilTheirNextChange) {
  kv::test::TempFolder folder;
  folder.Write("states.txt", " TIME D(A)\n 0 0\n 100n 0\n 100n 1\n 200n 0\n");
  gFile = folder.File("states.txt");
  folder.Write("user.ckt", "user\nU1 STIM(1,1) $G_DPWR $G_DGND A IO 0NS 0\n.MODEL IO UIO ()\n"
                           ".tran 1n 300n 0 1n\n.plot tran d(a)\n.end\n");
  const RunResult r = RunFile(folder.File("user.ckt"), 0, &ImportStates);
  ASSERT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  auto stateAt = [&](double t) {
    const auto& x = r.X(1);
    const auto& y = r.Y(1);
    int state = -1;
    for (size_t i = 0; i < x.size() && x[i] <= t * (1 + 1e-12); ++i) state = int(y[i]) & 7;
    return state;
  };
  EXPECT_EQ(stateAt(50e-9), 0);
  EXPECT_EQ(stateAt(150e-9), 3);  // the second line of 100 ns: "1" is the fourth of 0RF1XZ?
  EXPECT_EQ(stateAt(250e-9), 0);
  // The run landed on both changes.
  bool at100 = false, at200 = false;
  for (double t : r.X(1)) at100 |= std::fabs(t - 100e-9) < 1e-15, at200 |= std::fabs(t - 200e-9) < 1e-15;
  EXPECT_TRUE(at100 && at200);
}

struct FaultCase {
  const char* name;
  const char* y;
  const char* x;
  int analysis;
  const char* message;
};

FaultCase gFault;

void AddFault(kv::CircuitAnalysisState& s) {
  std::string y = gFault.y;
  const size_t at = y.find("FILE");
  if (at != std::string::npos) y.replace(at, 4, gFile);
  if (gFault.analysis == 0) AddImport<0>(s, y, gFault.x);
  else AddImport<1>(s, y, gFault.x);
}

TEST(ImportedCurves, FaultsAreReported) {
  kv::test::TempFolder folder;
  folder.Write("blocks.txt", kBlocks);
  gFile = folder.File("blocks.txt");
  folder.Write("user.ckt", "user\nV1 a 0 DC 2 AC 1\nR1 a 0 1k\n.tran 0.1m 1m\n.ac dec 5 10 1k\n.plot tran v(a)\n"
                           ".plot ac vm(a)\n.end\n");
  const FaultCase cases[] = {
      {"no parenthesis", "IMPORT FILE,V(X)", "T", 0, "Missing '('."},
      {"not against T", "IMPORT(FILE,V(X))", "V(A)", 0, "Import must have T in Transient."},
      {"AC against T", "IMPORT(FILE,V(X))", "T", 1, "import must have F in AC."},
      {"no comma", "IMPORT(FILE)", "T", 0, "Illegal import expression."},
      {"no file", "IMPORT(/nowhere/at/all.txt,V(X))", "T", 0, "Can't open import input file"},
      {"no such column", "IMPORT(FILE,V(Y))", "T", 0, "Couldn't find"},
      {"quote missing", "WAVEFORMY(\"FILE\",RAMP)", "T", 0, "Expecting '\"'."},
  };
  for (const FaultCase& c : cases) {
    gFault = c;
    const RunResult r = RunFile(folder.File("user.ckt"), c.analysis, &AddFault);
    EXPECT_EQ(r.code, 15055) << c.name;
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << c.name << ": " << r.messages;
  }
  // The run's own numeric output is being written: it cannot be read.
  gFault = {"own output", "IMPORT(FILE,V(A))", "T", 0, ""};
  gFile = folder.File("user.TNO");
  const RunResult own = RunFile(folder.File("user.ckt"), 0, &AddFault);
  EXPECT_NE(own.messages.find("Can't read from import file while it is being written to."), std::string::npos)
      << own.messages;
}

// A bare file name: the data folders first, then the folder of the
// circuit, where the listings of its runs are written. Not found, the
// message names where it looked.
TEST(ImportedCurves, BareNameIsFoundBesideTheCircuit) {
  kv::test::TempFolder folder, data;
  const std::string savedData = kv::GetDirectory(kv::kDirData);
  kv::SetDirectory(kv::kDirData, data.Path().c_str());
  folder.Write("source.ckt", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n"
                             ".print tran v(out)\n.end\n");
  ASSERT_EQ(RunFile(folder.File("source.ckt"), 0).code, 0);
  folder.Write("user.ckt", "user\nV1 a 0 DC 2\nR1 a 0 1k\n.tran 0.1m 5m\n.plot tran v(a)\n.end\n");
  gFile = "source.TNO";
  const RunResult r = RunFile(folder.File("user.ckt"), 0, &ImportOut);
  EXPECT_EQ(r.code, 0) << r.messages;
  ASSERT_EQ(r.curves.size(), 2u);
  EXPECT_NEAR(At(r, 1, 0, 1e-3), 1 - std::exp(-1.0), 5e-3);
  gFile = "missing.TNO";
  const RunResult missing = RunFile(folder.File("user.ckt"), 0, &ImportOut);
  EXPECT_EQ(missing.code, 15055);
  EXPECT_NE(missing.messages.find("Can't open import input file 'MISSING.TNO' in '" + data.Path()), std::string::npos)
      << missing.messages;
  EXPECT_NE(missing.messages.find(folder.Path() + "/'."), std::string::npos) << missing.messages;
  kv::SetDirectory(kv::kDirData, savedData.c_str());
}

}  // namespace
