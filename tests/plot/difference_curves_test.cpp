// Difference curves after a run: digital ones keep a change of state only
// where it lasts their resolution, and in batch mode the points where a
// difference was found go to the batch log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/message_sink.h"
#include "run_fixture.h"

namespace {

using kvtest::RunDeck;

std::string gBatchLog;

// The batch run opens its log before the run starts.
void OpenBatchLog(kv::CircuitAnalysisState&) {
  gBatchLog.clear();
  kv::platform::SetBatchLogHook([](void*, const char*, const kv::platform::MessageOutput&) { return 0; },
                                [](const char* line) { gBatchLog += line; });
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// V(a) ramps 0 to 1 V over 1 ms; DIFA(V(a),0.5,0.3) flags the points outside
// 0.2-0.8 V, which the log names with their time.
TEST(DifferenceCurves, AnalogDifferencesGoToTheBatchLog) {
  const auto r = RunDeck("difa\nV1 a 0 PWL(0 0 1m 1)\nR1 a 0 1k\n.tran 0.1m 1m 0 0.1m\n"
                         ".plot tran difa(v(a),0.5,0.3)\n.end\n",
                         0, "deck.cir", &OpenBatchLog);
  kv::platform::SetBatchLogHook(nullptr, nullptr);
  ASSERT_EQ(r.code, 0) << r.messages;
  int expected = 0;
  for (size_t i = 0; i < r.X().size(); ++i) {
    const double v = r.X()[i] / 1e-3;
    EXPECT_EQ(r.Y()[i], v < 0.2 - 1e-9 || v > 0.8 + 1e-9 ? 1.0 : 0.0) << "t=" << r.X()[i];
    expected += r.Y()[i] == 1.0;
  }
  const auto lines = Lines(gBatchLog);
  ASSERT_EQ(int(lines.size()), expected) << gBatchLog;
  EXPECT_EQ(lines.front(), "deck.cir At T = 0, DIFA(V(A),0.5,0.3) generated an error.");
  EXPECT_EQ(lines.back(), "deck.cir At T = 0.001, DIFA(V(A),0.5,0.3) generated an error.");
}

// A difference at every point: the log stops after 20 lines; without the log
// nothing is written anywhere.
TEST(DifferenceCurves, TheBatchLogTakesTwentyLinesARun) {
  const char* deck = "always\nV1 a 0 1\nR1 a 0 1k\n.tran 10u 1m 0 10u\n.plot tran difa(v(a),0,0.5)\n.end\n";
  const auto logged = RunDeck(deck, 0, "deck.cir", &OpenBatchLog);
  kv::platform::SetBatchLogHook(nullptr, nullptr);
  ASSERT_EQ(logged.code, 0) << logged.messages;
  ASSERT_GT(logged.X().size(), 20u);
  EXPECT_EQ(Lines(gBatchLog).size(), 20u);
  gBatchLog.clear();
  const auto quiet = RunDeck(deck, 0);
  ASSERT_EQ(quiet.code, 0);
  EXPECT_TRUE(gBatchLog.empty());
  EXPECT_TRUE(quiet.messages.empty()) << quiet.messages;
}

// Two stimuli differ from 100 ns to 105 ns. With a resolution of 1 us every
// change of the difference is closer than that, so the sample before each
// change is dropped; the other samples stay, X where the two differ and 0
// elsewhere.
TEST(DifferenceCurves, DigitalDifferenceKeepsChangesThatLastItsResolution) {
  const auto r = RunDeck("difd\nU1 STIM(1,1) $G_DPWR $G_DGND A IO 0NS 0 100NS 1\n"
                         "U2 STIM(1,1) $G_DPWR $G_DGND B IO 0NS 0 105NS 1\n.MODEL IO UIO ()\n"
                         "V1 x 0 1\nR1 x 0 1k\n.tran 1n 300n 0 5n\n.plot tran d(a) d(b) difd(d(a),d(b),1u)\n.end\n",
                         0);
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::vector<double>& time = r.X(0);
  ASSERT_EQ(r.X(1), time);
  std::vector<bool> differs;
  for (size_t i = 0; i < time.size(); ++i) differs.push_back((int(r.Y(0)[i]) & 7) != (int(r.Y(1)[i]) & 7));
  ASSERT_NE(std::find(differs.begin(), differs.end(), true), differs.end());
  std::vector<double> kept;
  std::vector<int> levels;
  for (size_t i = 0; i < time.size(); ++i) {
    if (i > 0 && i + 1 < time.size() && differs[i] != differs[i + 1]) continue;
    kept.push_back(time[i]);
    levels.push_back(differs[i] ? 4 : 0);
  }
  ASSERT_EQ(time.size(), kept.size() + 2);
  EXPECT_EQ(r.X(2), kept);
  ASSERT_EQ(r.Y(2).size(), levels.size());
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(int(r.Y(2)[i]) & 7, levels[i]) << "t=" << kept[i];
}

}  // namespace
