// Saved runs: a run with Run Options "Save" writes every stored point into
// the circuit's data file, and "Retrieve" draws the same curves from it to
// the last digit without solving (the circuit may have changed since); a
// file that does not fit the circuit, or was damaged, is refused with its
// message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Refusals: each with its message, nothing drawn.
TEST(SavedRunFile, FilesThatDoNotFitAreRefused) {
  kv::test::TempFolder folder;
  folder.Write("deck.ckt", kRc);
  ASSERT_EQ(RunFile(folder.File("deck.ckt"), 0, &RunOptions<0, kv::kRunSave>).code, 0);
  const std::string data = folder.File("deck_ckt.TSA");
  std::vector<char> bytes;
  {
    std::ifstream in(data, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 100u);
  auto write = [&](const std::vector<char>& b) { std::ofstream(data, std::ios::binary).write(b.data(), std::streamsize(b.size())); };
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
