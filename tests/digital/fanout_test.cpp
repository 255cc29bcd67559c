// A clock net driving hundreds of flip-flops: every edge schedules an event
// for each of them at the same instant. The event table follows the
// flip-flop delays for every one, and a rejected step takes all of that
// instant's activity back and leaves the list as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "digital_fixture.h"

namespace kvtest {
namespace {

constexpr double kFinal = 1e-3;  // 1 ps ticks
constexpr int kFlipFlops = 400;

// Flip-flop k divides the clock by two (D tied to QB); TPCLKQLH and TPCLKQHL
// are 4 ns. The clock rises at 10 + 20j ns.
void WideDivider(DigitalCircuit& c, int cycles) {
  const int io = c.IoModel();
  const int ff = c.TimingModel(30, {{10, 4e-9}, {13, 4e-9}});
  c.input.constantNodes[0] = c.Node("HI");
  c.Stim("CK", {"CLK"}, "1", "0ns 0 REPEAT " + std::to_string(cycles) + " TIMES +10ns 1 +10ns 0 ENDREPEAT", io);
  for (int k = 0; k < kFlipFlops; ++k) {
    const std::string q = "Q" + std::to_string(k), qb = "QB" + std::to_string(k);
    c.Part(kv::kDigDff, "FF" + std::to_string(k), {"HI", "HI", "CLK", qb, q, qb}, ff, io);
  }
}

TEST(Fanout, EveryFlipFlopOfAWideClockNetTogglesOnTime) {
  DigitalCircuit c;
  constexpr int kCycles = 6;
  WideDivider(c, kCycles);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  // Every Q starts at 0 and toggles 4 ns after each rising edge; events of
  // one instant are listed by node name.
  std::vector<DigitalEvent> expected;
  for (int j = 0; j < kCycles; ++j)
    for (int k = 0; k < kFlipFlops; ++k) expected.push_back({Ns(14 + 20 * j), "Q" + std::to_string(k), j % 2 ? '0' : '1'});
  std::sort(expected.begin(), expected.end(), [](const DigitalEvent& a, const DigitalEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.node < b.node;
  });
  std::vector<DigitalEvent> got;
  for (const DigitalEvent& e : c.events)
    if (e.node[0] == 'Q' && e.node[1] != 'B') got.push_back(e);
  std::sort(got.begin(), got.end(), [](const DigitalEvent& a, const DigitalEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.node < b.node;
  });
  EXPECT_EQ(ToString(got), ToString(expected));
}

TEST(Fanout, ARejectedEdgeTakesBackEveryFlipFlopsEvents) {
  DigitalCircuit c;
  WideDivider(c, 2);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal, true), 0) << c.messages;  // to learn the settled states
  auto& T = kv::TimePointList;
  kv::ClearTimePointList();
  kv::gEngine.OpPhaseActive = 1;
  ASSERT_EQ(kv::BeginDigitalTransient(0, kFinal, false), 0);
  kv::ApplyInitialDigitalStates();
  ASSERT_EQ(kv::SettleDigital(), 0);
  kv::gEngine.OpPhaseActive = 0;
  kv::gEngine.RunPhase = kv::RunPhase::TimePoints;
  // The list as text: the digital events by tick and node.
  auto pending = [&] {
    std::vector<std::string> s;
    for (kv::TimePoint* e = T.head; e; e = e->next)
      if (e->isDigital && e->node > 0) s.push_back(std::to_string(e->tick) + ":" + c.NameOf(e->node));
    std::sort(s.begin(), s.end());
    std::string all;
    for (const std::string& x : s) all += x + " ";
    return all;
  };
  // Up to the first rising edge.
  while (T.head && T.head->tick < Ns(10)) {
    const uint32_t tick = T.head->tick;
    bool analog = false;
    ASSERT_EQ(kv::DigitalTimePoint(tick, &analog), 0);
    while (T.head && T.head->tick == tick) kv::PopTimePoint();
    kv::AcceptDigitalTimePoint(tick * T.tickLength);
  }
  ASSERT_TRUE(T.head);
  ASSERT_EQ(T.head->tick, Ns(10));
  const std::string before = pending();
  bool analog = false;
  ASSERT_EQ(kv::DigitalTimePoint(Ns(10), &analog), 0);
  const std::string scheduled = pending();
  // Q and QB of every flip-flop at 14 ns, beside the clock's later edges.
  EXPECT_EQ(std::count(scheduled.begin(), scheduled.end(), ':') -
                std::count(before.begin(), before.end(), ':'),
            2 * kFlipFlops - 1);
  kv::RejectDigitalTimePoint(10e-9);
  EXPECT_EQ(pending(), before);
  for (int k = 0; k < kFlipFlops; ++k)
    ASSERT_EQ(kv::DigitalStateToChar(kv::gDigital.nodePending[size_t(c.Node("Q" + std::to_string(k)))]), '0') << k;
  // The edge again schedules the same events.
  ASSERT_EQ(kv::DigitalTimePoint(Ns(10), &analog), 0);
  EXPECT_EQ(pending(), scheduled);
}

}  // namespace
}  // namespace kvtest
