// Circuits run by the batch from their circuit files beside ngspice on the
// same text: rings of high-gain inverters whose operating point needs the
// fallback chain, tolerances near what the arithmetic can reach, runs that
// end early and sweeps too long to run. Each row says how the run ends (exit
// status, texts in the log) and how close its table comes to the peer's.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch_files.h"
#include "common/ngspice_runner.h"
#include "common/ring_decks.h"

namespace {

// Rings of level-1 and of BSIM3 inverters, printing their first node.
std::string LevelOneRing(int stages, double stop) {
  return kvtest::RingOscillatorDeck(kvtest::RingProcess::kLevelOne, stages, stop, 50e-12, {.print = true});
}

std::string Bsim3Ring(int stages, double stop) {
  return kvtest::RingOscillatorDeck(kvtest::RingProcess::kBsim3, stages, stop, 20e-12, {.print = true});
}

// An RC ladder of 150 sections of 20 ohm and 10 pF with a diode to ground
// at every tenth node, driven by pulses into a 1 kohm load, at `options`.
std::string DiodeLadder(const char* options) {
  std::string deck = "diode ladder\nV1 n0 0 PULSE(0 2 1u 10n 10n 3u 8u)\n";
  char line[120];
  for (int k = 0; k < 150; ++k) {
    std::snprintf(line, sizeof line, "R%d n%d n%d 20\nC%d n%d 0 10p\n", k, k, k + 1, k, k + 1);
    deck += line;
    if (k % 10 == 9) {
      std::snprintf(line, sizeof line, "D%d n%d 0 DM\n", k, k + 1);
      deck += line;
    }
  }
  return deck + "RL n150 0 1k\n.model DM D(IS=1e-14 CJO=1p)\n.tran 10n 12u\n.options " + options +
         "\n.print tran v(n150)\n.end\n";
}

struct PeerRow {
  const char* name;
  std::string deck;
  const char* switches;              // the analysis the batch line runs
  int status;                        // the batch's exit status
  std::vector<std::string> logged;   // texts the log holds
  const char* output;                // the numeric output file ("" for none)
  const char* column;                // the table's column compared with the peer's
  double tolerance;                  // RMS difference allowed, as a fraction of the peer's range
};

void PrintTo(const PeerRow& row, std::ostream* os) { *os << row.name; }

class PeerRuns : public ::testing::TestWithParam<PeerRow> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kv-peer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    CopyProgram(folder_ / "program");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the circuit as a batch line; returns the exit status.
  int Run(const PeerRow& row) {
    std::ofstream(folder_ / "deck.cir") << row.deck;
    std::ofstream(folder_ / "runs.lst") << "deck.cir " << row.switches << "\n";
    const std::string command = "cd '" + folder_.string() + "' && timeout 120 env -u DISPLAY -u QT_QPA_PLATFORM '" +
                                (folder_ / "program" / "kirvane").string() + "' @runs.lst >out.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path folder_;
};

TEST_P(PeerRuns, EndsAsThePeerDoes) {
  const PeerRow& row = GetParam();
  EXPECT_EQ(Run(row), row.status);
  const std::string log = ReadText(folder_ / "runs.DOC");
  for (const std::string& text : row.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  // No temporary file of the run is left behind.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find("$$"), std::string::npos) << entry.path();
  if (!*row.column) return;
  const auto ours = ReadValueTable(ReadText(folder_ / row.output), row.column).rows;
  ASSERT_GT(ours.size(), 2u) << log;
  if (!kvtest::NgspiceAvailable()) GTEST_SKIP() << "ngspice is not installed; comparison skipped";
  std::string probe = row.column;
  for (char& c : probe) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto peer = kvtest::RunNgspice(row.deck, {probe});
  ASSERT_FALSE(peer.columns.empty() || peer.columns.size() < 2) << peer.log;
  const auto& px = peer.columns[0];
  const auto& py = peer.columns[1];
  const double range = *std::max_element(py.begin(), py.end()) - *std::min_element(py.begin(), py.end());
  ASSERT_GT(range, 0.0);
  double sum = 0.0;
  for (const auto& r : ours) {
    const double d = r[1] - kvtest::Interpolate(px, py, r[0]);
    sum += d * d;
  }
  const double rms = std::sqrt(sum / double(ours.size())) / range;
  EXPECT_LE(rms, row.tolerance) << "RMS difference as a fraction of the range";
}

const std::string kRc = "rc\nV1 in 0 DC 1 AC 1\nR1 in out 1k\nC1 out 0 1n\n";
const std::vector<std::string> kTooLong = {"will require more than 10,000,000", "Answered: No", " Failed\n"};

// The level-1 rings ran up to 197 stages and stopped at 199 with a
// floating-point fault in their first Newton steps (the linearised ring
// amplifies by some 35 per stage, and the elimination around the loop
// overflows). The fault is a failed attempt: the chain goes on to source and
// GMIN stepping.
const PeerRow kRows[] = {
    {"level1 ring 197", LevelOneRing(197, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"level1 ring 199", LevelOneRing(199, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"level1 ring 201", LevelOneRing(201, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"level1 ring 251", LevelOneRing(251, 30e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    {"bsim3 ring 201", Bsim3Ring(201, 20e-9), "/T", 0, {" OK\n"}, "deck.TNO", "V(N1)", 0.005},
    // Tolerances near what the arithmetic resolves: the junction charge of
    // a diode near 0 V lost its digits to cancellation, and a current test
    // asked for less than the rounding of its voltage times C / h.
    {"diode ladder reltol 1e-6", DiodeLadder("reltol=1e-6 abstol=1e-15"), "/T", 0, {" OK\n"}, "deck.TNO",
     "V(N150)", 0.002},
    {"diode ladder reltol 1e-60", DiodeLadder("reltol=1e-60"), "/T", 0, {" OK\n"}, "deck.TNO", "V(N150)", 0.002},
    // Sweeps of 1.2e10, 1e12 and 1e18 points ask, as a transient of ten
    // million steps does, whether to go on; the batch answers No.
    {"ac decades", kRc + ".ac dec 1e9 1 1e12\n.print ac vdb(out)\n.end\n", "/A", 2, kTooLong, "", "", 0},
    {"ac linear", kRc + ".ac lin 1e12 1 10\n.print ac vdb(out)\n.end\n", "/A", 2, kTooLong, "", "", 0},
    {"dc linear", kRc + ".dc V1 0 1e9 1e-9\n.print dc v(out)\n.end\n", "/D", 2, kTooLong, "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Decks, PeerRuns, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PeerRow>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
