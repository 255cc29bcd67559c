// Difference curves after a run: digital ones keep a change of state only
// where it lasts their resolution, and in batch mode the points where a
// difference was found go to the batch log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Two stimuli differ from 100 ns to 105 ns. Each digital curve keeps its
// changes of state (and the run's first and last point); the difference
// curve keeps its X of 5 ns only where its resolution is at most that.
TEST(DifferenceCurves, DigitalDifferenceKeepsChangesThatLastItsResolution) {
  // A point: its time (ns) and level index in "0RF1XZ?".
  struct Point {
    double ns;
    int level;
  };
  struct Case {
    const char* resolution;
    std::vector<Point> difference;
  };
  const std::vector<Point> a = {{0, 0}, {100, 3}, {300, 3}}, b = {{0, 0}, {105, 3}, {300, 3}};
  const Case cases[] = {
      {"1u", {{0, 0}, {105, 0}, {300, 0}}},
      {"5n", {{0, 0}, {100, 4}, {105, 0}, {300, 0}}},
      {"1n", {{0, 0}, {100, 4}, {105, 0}, {300, 0}}},
  };
  auto points = [](const kvtest::RunResult& r, size_t curve) {
    std::vector<Point> p;
    for (size_t i = 0; i < r.X(curve).size(); ++i) p.push_back({r.X(curve)[i] * 1e9, int(r.Y(curve)[i]) & 7});
    return p;
  };
  auto describe = [](const std::vector<Point>& p) {
    std::string s;
    for (const Point& q : p) s += std::to_string(q.ns) + "ns:" + "0RF1XZ?"[q.level] + " ";
    return s;
  };
  auto same = [](const std::vector<Point>& p, const std::vector<Point>& q) {
    if (p.size() != q.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::fabs(p[i].ns - q[i].ns) > 1e-6 || p[i].level != q[i].level) return false;
    return true;
  };
  for (const Case& c : cases) {
    const auto r = RunDeck(std::string("difd\nU1 STIM(1,1) $G_DPWR $G_DGND A IO 0NS 0 100NS 1\n"
                                       "U2 STIM(1,1) $G_DPWR $G_DGND B IO 0NS 0 105NS 1\n.MODEL IO UIO ()\n"
                                       "V1 x 0 1\nR1 x 0 1k\n.tran 1n 300n 0 5n\n.plot tran d(a) d(b) difd(d(a),d(b),") +
                               c.resolution + ")\n.end\n",
                           0);
    ASSERT_EQ(r.code, 0) << r.messages;
    EXPECT_TRUE(same(points(r, 0), a)) << c.resolution << ": " << describe(points(r, 0));
    EXPECT_TRUE(same(points(r, 1), b)) << c.resolution << ": " << describe(points(r, 1));
    EXPECT_TRUE(same(points(r, 2), c.difference)) << c.resolution << ": " << describe(points(r, 2));
  }
}

}  // namespace
