// Saved runs: a run with Run Options "Save" writes every stored point into
// the circuit's data file, and "Retrieve" draws the same curves from it to
// the last digit without solving (the circuit may have changed since); a
// file that does not fit the circuit, or was damaged, is refused with its
// message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/file_bytes.h"
#include "analysis/saved_run.h"
#include "engine/run_statistics.h"
#include "run_fixture.h"

namespace {

using kvtest::RunFile;
using kvtest::RunResult;

template <int Analysis, int Mode>
void RunOptions(kv::CircuitAnalysisState& state) {
  kv::AnalysisLimits& limits = state.Limits(Analysis);
  limits.option = (limits.option & ~0x300u) | uint32_t(Mode << 8);
}

template <int Analysis, int Mode>
void SteppedRunOptions(kv::CircuitAnalysisState& state) {
  RunOptions<Analysis, Mode>(state);
  kv::StepParam& s = state.steps[Analysis][0];
  s.name = "R1";
  s.param = "Value";
  s.from = "1k,2k,3k";
  s.flags = kv::kStepOn | kv::kStepList | kv::kStepComponent;
}

// Every curve of every run, sample for sample, bit for bit.
void ExpectSameCurves(const RunResult& a, const RunResult& b) {
  ASSERT_EQ(a.curves.size(), b.curves.size());
  for (size_t c = 0; c < a.curves.size(); ++c) {
    ASSERT_EQ(a.curves[c].runX.size(), b.curves[c].runX.size()) << c;
    for (size_t run = 0; run < a.curves[c].runX.size(); ++run) {
      EXPECT_EQ(a.curves[c].runX[run], b.curves[c].runX[run]) << "curve " << c << " run " << run;
      EXPECT_EQ(a.curves[c].runY[run], b.curves[c].runY[run]) << "curve " << c << " run " << run;
    }
  }
}

struct SaveCase {
  const char* name;
  const char* deck;
  const char* changed;  // the deck after an edit that would change a new run's curves
  int analysis;
  void (*save)(kv::CircuitAnalysisState&);
  void (*retrieve)(kv::CircuitAnalysisState&);
  const char* dataFile;
};

const SaveCase kCases[] = {
    {"transient",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out) i(C1)\n.end\n",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 3k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out) i(C1)\n.end\n",
     0, &RunOptions<0, kv::kRunSave>, &RunOptions<0, kv::kRunRetrieve>, "deck_ckt.TSA"},
    {"stepped transient",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out)\n.end\n",
     "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 2u\n.tran 0.1m 5m\n.plot tran v(out)\n.end\n",
     0, &SteppedRunOptions<0, kv::kRunSave>, &SteppedRunOptions<0, kv::kRunRetrieve>, "deck_ckt.TSA"},
    {"AC", "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 20 10 100k\n.plot ac vm(out) vp(out)\n.end\n",
     "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 5u\n.ac dec 20 10 100k\n.plot ac vm(out) vp(out)\n.end\n", 1,
     &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"AC part currents",
     "parts\nI1 0 a AC 1m\nR1 a 0 1k\nC1 a 0 1u\nG1 0 b a 0 1m\nR2 b 0 1k\nD1 b 0 DM\n.model DM D(CJO=1n)\n"
     ".ac dec 10 10 100k\n.plot ac im(C1) ip(C1) im(I1) im(G1) ip(G1) im(D1) ip(D1)\n.end\n",
     "parts\nI1 0 a AC 1m\nR1 a 0 1k\nC1 a 0 2u\nG1 0 b a 0 1m\nR2 b 0 1k\nD1 b 0 DM\n.model DM D(CJO=1n)\n"
     ".ac dec 10 10 100k\n.plot ac im(C1) ip(C1) im(I1) im(G1) ip(G1) im(D1) ip(D1)\n.end\n",
     1, &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"AC noise", "lp\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 10 10 100k\n.noise v(out) V1\n.plot ac onoise\n.end\n",
     "lp\nV1 in 0 AC 1\nR1 in out 4k\nC1 out 0 1u\n.ac dec 10 10 100k\n.noise v(out) V1\n.plot ac onoise\n.end\n", 1,
     &RunOptions<1, kv::kRunSave>, &RunOptions<1, kv::kRunRetrieve>, "deck_ckt.ASA"},
    {"nested DC", "diode\nV1 a 0 0\nV2 b 0 0\nR1 a c 1k\nD1 c b DM\n.model DM D(IS=1e-14)\n.dc V1 0 2 0.1 V2 0 0.5 0.25\n"
                  ".plot dc i(D1) v(c)\n.end\n",
     "diode\nV1 a 0 0\nV2 b 0 0\nR1 a c 2k\nD1 c b DM\n.model DM D(IS=1e-14)\n.dc V1 0 2 0.1 V2 0 0.5 0.25\n"
     ".plot dc i(D1) v(c)\n.end\n",
     2, &RunOptions<2, kv::kRunSave>, &RunOptions<2, kv::kRunRetrieve>, "deck_ckt.DSA"},
};

class SavedRun : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavedRun, RetrieveDrawsTheSavedCurvesWithoutSolving) {
  const SaveCase& k = GetParam();
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", k.deck);
  const RunResult saved = RunFile(folder.File("deck.ckt"), k.analysis, k.save);
  ASSERT_EQ(saved.code, 0) << saved.messages;
  ASSERT_FALSE(saved.curves.empty());
  ASSERT_TRUE(std::filesystem::exists(folder.File(k.dataFile))) << k.dataFile;
  // The circuit changes: a new run would draw other curves, the data file
  // still draws the saved ones.
  folder.Write("deck.ckt", k.changed);
  const RunResult fresh = RunFile(folder.File("deck.ckt"), k.analysis);
  ASSERT_EQ(fresh.code, 0) << fresh.messages;
  EXPECT_NE(fresh.curves[0].runY, saved.curves[0].runY);
  kv::ResetRunStatistics();
  const RunResult retrieved = RunFile(folder.File("deck.ckt"), k.analysis, k.retrieve);
  ASSERT_EQ(retrieved.code, 0) << retrieved.messages;
  EXPECT_EQ(kv::GetRunStatistics().totalSolutions, 0u);
  ExpectSameCurves(saved, retrieved);
}

INSTANTIATE_TEST_SUITE_P(Analyses, SavedRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SaveCase>& i) {
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

const char kRc[] = "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 0.1m 5m\n.plot tran v(out)\n.end\n";

using kvtest::DoubleAt;
using kvtest::LongAt;
using kvtest::PutDouble;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

constexpr size_t kHeader = 36;

// The record of a complete transient file, field by field: the abscissa,
// the point-kind word, the solution (two nodes and the source's branch),
// each integration state's current and charge (the capacitor's, the
// diode's), the three power totals, then the families in their order:
// the diode (current, capacitance, dissipated and stored power), the
// capacitor (capacitance, power), the resistor (resistance, power), the
// source (value, power). Each value is checked against the circuit's
// text or the curves of the same run.
TEST(SavedRunFile, RecordsHoldTheFamiliesInTheirOrder) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", "layout\nV1 in 0 PULSE(0 2 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\nD1 out 0 DM\n"
                           ".model DM D(IS=1e-14 CJO=2p)\n.tran 0.1m 2m\n.plot tran v(out) i(D1)\n.end\n");
  const RunResult r = RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>);
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::vector<char> b = ReadBytes(folder.File("deck_ckt.TSA"));
  ASSERT_GT(b.size(), kHeader);
  EXPECT_EQ(std::string(b.data(), 3), "TSA");
  EXPECT_EQ(LongAt(b, 4), 0x70001);
  EXPECT_EQ(LongAt(b, 24), 2);  // complete
  EXPECT_EQ(LongAt(b, 28), 3);  // equations
  EXPECT_EQ(LongAt(b, 32), 0);  // no noise
  constexpr size_t kLength = 2 + 3 + 2 * 2 + 3 + 4 + 2 + 2 + 2;
  const size_t points = r.X().size();
  ASSERT_EQ(b.size(), kHeader + 8 * kLength * points);
  for (size_t i = 0; i < points; ++i) {
    auto field = [&](size_t f) { return DoubleAt(b, kHeader + 8 * (kLength * i + f)); };
    SCOPED_TRACE(i);
    EXPECT_EQ(field(0), r.X()[i]);
    EXPECT_EQ(field(1), 0.0);
    const double vout = r.Y(0)[i];
    EXPECT_TRUE(field(2) == vout || field(3) == vout);
    EXPECT_EQ(field(12), r.Y(1)[i]);            // diode current
    if (i > 0) {
      EXPECT_GE(field(13), 2e-12 * (1 - 1e-12));  // its capacitance: CJO, more at forward bias
    }
    EXPECT_EQ(field(16), 1e-6);                 // C1
    EXPECT_EQ(field(18), 1e3);                  // R1
    EXPECT_NEAR(field(20), std::min(2.0, 2 * r.X()[i] / 1e-6), 1e-12);  // V1 rising over 1 us
  }
}

// Files written before the families took their order (records with the
// point's counter, devices in list order) still draw their curves: the
// data below were saved by the batch line "rc.cir /T /A /S" of that
// program. The curves are the RC low-pass's closed forms: the step
// response 1 - exp(-t/RC) with the capacitor's current exp(-t/RC)/R, and
// |H| = 1/sqrt(1 + (wRC)^2) with the capacitor's current wC|H|.
TEST(SavedRunFile, FilesOfTheFirstLayoutStillRead) {
  kv::test::TempFolder folder;
  const std::string data = std::string(KV_SOURCE_DIR) + "/tests/plot/data/rc_first_layout.";
  std::filesystem::copy_file(data + "cir", folder.File("deck.ckt"));
  std::filesystem::copy_file(data + "TSA", folder.File("deck_ckt.TSA"));
  std::filesystem::copy_file(data + "ASA", folder.File("deck_ckt.ASA"));
  const double rc = 1e3 * 1e-6;
  kv::ResetRunStatistics();
  const RunResult t = RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunRetrieve>);
  ASSERT_EQ(t.code, 0) << t.messages;
  ASSERT_EQ(t.X().size(), 73u);
  // After the source's 1 us rise, which delays the response by half of it.
  for (size_t i = 0; i < t.X().size(); ++i) {
    const double time = t.X()[i];
    if (time < 10e-6) continue;
    EXPECT_NEAR(t.Y(0)[i], 1 - std::exp(-time / rc), 2e-3) << time;
    EXPECT_NEAR(t.Y(1)[i], std::exp(-time / rc) / 1e3, 2e-6) << time;
  }
  const RunResult a = RunFile(folder.File("deck.ckt"), 1, &RunOptions<1, kv::kRunRetrieve>);
  ASSERT_EQ(a.code, 0) << a.messages;
  ASSERT_EQ(a.X().size(), 31u);
  for (size_t i = 0; i < a.X().size(); ++i) {
    const double w = 2 * M_PI * a.X()[i], h = 1 / std::sqrt(1 + w * rc * w * rc);
    EXPECT_NEAR(a.Y(0)[i], h, 1e-9) << a.X()[i];
    EXPECT_NEAR(a.Y(1)[i], w * 1e-6 * h, 1e-12) << a.X()[i];
  }
  EXPECT_EQ(kv::GetRunStatistics().totalSolutions, 0u);
}

// Damaged files of either layout: each Retrieve ends with the curves it
// could read or a message, never a crash. Named damages first, then bytes
// changed at random.
TEST(SavedRunFile, DamagedFilesGiveAMessage) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", kRc);
  ASSERT_EQ(RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>).code, 0);
  const std::vector<char> current = ReadBytes(folder.File("deck_ckt.TSA"));
  const std::vector<char> first = ReadBytes(std::string(KV_SOURCE_DIR) + "/tests/plot/data/rc_first_layout.TSA");
  auto retrieve = [&](const std::vector<char>& bytes) {
    WriteBytes(folder.File("deck_ckt.TSA"), bytes);
    return RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunRetrieve>);
  };
  struct Damage {
    const char* name;
    const char* message;  // "" when the file still draws
    std::vector<char> (*damage)(std::vector<char>);
  };
  const Damage damages[] = {
      {"another version", "Obsolete data file", [](std::vector<char> b) { return b[4] = 2, b; }},
      {"no records", "Bad format in loading file", [](std::vector<char> b) { return b.resize(kHeader), b; }},
      {"half a header", "", [](std::vector<char> b) { return b.resize(30), b; }},
      {"empty", "", [](std::vector<char>) { return std::vector<char>(); }},
      {"point-kind words and values not numbers", "",
       [](std::vector<char> b) {
         for (size_t at = kHeader + 8; at + 8 <= b.size(); at += 40) PutDouble(b, at, at % 80 ? NAN : 1e300);
         return b;
       }},
  };
  for (const std::vector<char>* file : {&current, &first}) {
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(file == &current ? "current layout, " : "first layout, ") + d.name);
      const RunResult r = retrieve(d.damage(*file));
      if (*d.message) {
        EXPECT_EQ(r.code, 15055);
        EXPECT_NE(r.messages.find(d.message), std::string::npos) << r.messages;
      } else {
        EXPECT_TRUE(r.code == 0 || !r.messages.empty()) << r.code;
      }
    }
    std::mt19937 random(64);
    for (int round = 0; round < 150; ++round) {
      std::vector<char> b = *file;
      const int changes = 1 + int(random() % 8);
      for (int c = 0; c < changes; ++c) b[random() % b.size()] = char(random());
      if (round % 5 == 0) b.resize(random() % b.size());
      SCOPED_TRACE(round);
      const RunResult r = retrieve(b);
      EXPECT_TRUE(r.code == 0 || !r.messages.empty()) << r.code;
    }
  }
}

// Refusals: each with its message, nothing drawn.
TEST(SavedRunFile, FilesThatDoNotFitAreRefused) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", kRc);
  ASSERT_EQ(RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>).code, 0);
  const std::string data = folder.File("deck_ckt.TSA");
  const std::vector<char> bytes = ReadBytes(data);
  ASSERT_GT(bytes.size(), 100u);
  auto write = [&](const std::vector<char>& b) { WriteBytes(data, b); };
  auto retrieve = [&] { return RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunRetrieve>); };

  // Cut short: no whole number of records.
  write(std::vector<char>(bytes.begin(), bytes.end() - 3));
  RunResult r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Bad format in loading file"), std::string::npos) << r.messages;
  EXPECT_TRUE(r.curves.empty() || r.curves[0].runY.empty());
  // Another kind of file.
  std::vector<char> other = bytes;
  other[0] = 'X';
  write(other);
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("not a recognizable format"), std::string::npos) << r.messages;
  // The probe's voltages-and-currents kind: a transient needs the complete one.
  std::vector<char> voltagesAndCurrents = bytes;
  voltagesAndCurrents[24] = 1;
  write(voltagesAndCurrents);
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("The data file is a V and I only type saved from Probe."), std::string::npos) << r.messages;
  // Another circuit: one more node.
  write(bytes);
  folder.Write("deck.ckt", "rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in mid 500\nR2 mid out 500\nC1 out 0 1u\n"
                           ".tran 0.1m 5m\n.plot tran v(out)\n.end\n");
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_NE(r.messages.find("Obsolete data file, please rerun the simulation."), std::string::npos) << r.messages;
  // No file at all.
  std::filesystem::remove(data);
  r = retrieve();
  EXPECT_EQ(r.code, 15055);
  EXPECT_FALSE(r.messages.empty());
}

}  // namespace
