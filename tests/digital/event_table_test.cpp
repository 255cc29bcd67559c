// Event tables of small logic circuits, derived by hand from the gate,
// flip-flop and delay rules: gate chains, a ripple counter, JK toggling,
// worst-case scheduling, and a zero-delay ring that must stop.
#include <gtest/gtest.h>

#include "digital_fixture.h"

namespace kvtest {
namespace {

using kv::kDigAnd;
using kv::kDigBuf;
using kv::kDigDff;
using kv::kDigInv;
using kv::kDigJkff;
using kv::kDigNand;

constexpr double kFinal = 1e-3;  // 1 ps ticks

TEST(GateChain, TypicalDelaysByTransition) {
  // A -> BUF -> B -> INV -> C; D = B AND C. TPLH 5 ns, TPHL 3 ns typical;
  // minimum 0.4 x typical, so a 0 -> 0 "transition" costs 2 ns.
  DigitalCircuit c;
  const int io = c.IoModel();
  double lh[3] = {kNotGiven, 5e-9, kNotGiven}, hl[3] = {kNotGiven, 3e-9, kNotGiven};
  const int g = c.GateModel(lh, hl);
  c.Stim("S", {"A"}, "1", "0ns 0 20ns 1 50ns 0", io);
  c.Part(kDigBuf, "U1", {"A", "B"}, g, io);
  c.Part(kDigInv, "U2", {"B", "C"}, g, io);
  c.Part(kDigAnd, "U3", {"B", "C", "D"}, g, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  // The first value of a stimulus lands 1 ns into a run without an
  // operating point. D = B AND C is 1 from 25 ns (B rises) to 28 ns (C
  // falls): D rises 5 ns after the first and falls 3 ns after the second.
  const std::vector<DigitalEvent> expected = {
      {Ns(1), "A", '0'},  {Ns(4), "B", '0'},  {Ns(7), "D", '0'},  {Ns(9), "C", '1'},
      {Ns(20), "A", '1'}, {Ns(25), "B", '1'}, {Ns(28), "C", '0'}, {Ns(30), "D", '1'},
      {Ns(31), "D", '0'}, {Ns(50), "A", '0'}, {Ns(53), "B", '0'}, {Ns(58), "C", '1'},
  };
  EXPECT_EQ(ToString(c.events), ToString(expected));
}

TEST(GateChain, ZeroDelayGatesSettleWithinTheTimePoint) {
  // Gates with no delays at all: every change lands on the stimulus's tick.
  DigitalCircuit c;
  const int io = c.IoModel();
  const int g = c.TimingModel(6, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
  c.Stim("S", {"A"}, "1", "0ns 0 10ns 1", io);
  c.Part(kDigInv, "U1", {"A", "B"}, g, io);
  c.Part(kDigInv, "U2", {"B", "C"}, g, io);
  c.Part(kDigInv, "U3", {"C", "D"}, g, io);
  c.Part(kDigAnd, "U4", {"A", "D", "E"}, g, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  const std::vector<DigitalEvent> expected = {
      {Ns(1), "A", '0'},  {Ns(1), "B", '1'},  {Ns(1), "C", '0'},  {Ns(1), "D", '1'},  {Ns(1), "E", '0'},
      {Ns(10), "A", '1'}, {Ns(10), "B", '0'}, {Ns(10), "C", '1'}, {Ns(10), "D", '0'},
  };
  EXPECT_EQ(ToString(c.events), ToString(expected));
}

TEST(GateChain, ZeroDelayRingStopsWithTheIterationLimit) {
  // NAND(EN, C) -> A -> INV -> B -> INV -> C, no delays: once EN rises the
  // ring oscillates within one tick and the time point gives up.
  DigitalCircuit c;
  const int io = c.IoModel();
  const int g = c.TimingModel(6, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
  c.Stim("S", {"EN"}, "1", "0ns 0 10ns 1", io);
  c.Part(kDigNand, "U1", {"EN", "C", "A"}, g, io);
  c.Part(kDigInv, "U2", {"A", "B"}, g, io);
  c.Part(kDigInv, "U3", {"B", "C"}, g, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  EXPECT_EQ(c.Run(kFinal), 14190);
  // Up to the oscillation the ring was stable: A 1, B 0, C 1 from 1 ns
  // (listed in node order: EN, C, A, B).
  const std::vector<DigitalEvent> expected = {
      {Ns(1), "EN", '0'}, {Ns(1), "C", '1'}, {Ns(1), "A", '1'}, {Ns(1), "B", '0'}};
  EXPECT_EQ(ToString(c.events), ToString(expected));
}

TEST(Counter, DivideBySixteenRipplesThroughFourFlipFlops) {
  // Four D flip-flops, each with D tied to its QB and clocked by the QB of
  // the stage before: a ripple counter. Clock rises at 10 + 20k ns; every
  // stage's Q follows its clock edge by TPCLKQLH = TPCLKQHL = 4 ns.
  DigitalCircuit c;
  const int io = c.IoModel();
  const int ff = c.TimingModel(30, {{10, 4e-9}, {13, 4e-9}});
  c.input.constantNodes[0] = c.Node("HI");
  c.Stim("CK", {"CLK"}, "1", "0ns 0 REPEAT 16 TIMES +10ns 1 +10ns 0 ENDREPEAT", io);
  const char* clocks[4] = {"CLK", "QB0", "QB1", "QB2"};
  for (int k = 0; k < 4; ++k) {
    const std::string q = "Q" + std::to_string(k), qb = "QB" + std::to_string(k);
    c.Part(kDigDff, "FF" + std::to_string(k), {"HI", "HI", clocks[k], qb, q, qb}, ff, io);
  }
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(c.InitialLevel("Q" + std::to_string(k)), '0');
  // Count n goes to n + 1 at the k-th rising clock edge (t = 10 + 20k ns):
  // stage b toggles when all lower bits were 1, 4 ns after the stage below.
  std::vector<DigitalEvent> expected;
  for (int k = 0; k < 16; ++k) {
    const int before = k, after = (k + 1) % 16;
    for (int b = 0; b < 4; ++b) {
      const int was = (before >> b) & 1, is = (after >> b) & 1;
      if (was != is) expected.push_back({Ns(10 + 20 * k + 4 * (b + 1)), "Q" + std::to_string(b), is ? '1' : '0'});
    }
  }
  std::sort(expected.begin(), expected.end(), [](const DigitalEvent& a, const DigitalEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.node < b.node;
  });
  EXPECT_EQ(ToString(c.EventsOf({"Q0", "Q1", "Q2", "Q3"})), ToString(expected));
}

TEST(FlipFlops, JkToggleOnFallingEdgesAndUnknownJ) {
  // J = K = 1: Q toggles 6 ns after every falling clock edge (TPCLKQLH and
  // TPCLKQHL 6 ns); the clock falls at 10, 30, 50 and 70 ns. J goes X at
  // 35 ns: at 50 ns Q is 0, and J X, K 1 gives 0 with J 0 but 1 with J 1
  // (a toggle): Q becomes X, and stays X.
  DigitalCircuit c;
  const int io = c.IoModel();
  const int ff = c.TimingModel(30, {{10, 6e-9}, {13, 6e-9}});
  c.input.constantNodes[0] = c.Node("HI");
  c.Stim("CK", {"CLK"}, "1", "0ns 1 REPEAT 4 TIMES +10ns 0 +10ns 1 ENDREPEAT", io);
  c.Stim("JS", {"J"}, "1", "0ns 1 35ns X", io);
  c.Part(kDigJkff, "FF", {"HI", "HI", "CLK", "J", "HI", "Q", "QB"}, ff, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  const std::vector<DigitalEvent> expected = {
      {Ns(16), "Q", '1'}, {Ns(36), "Q", '0'}, {Ns(56), "Q", 'X'}};
  EXPECT_EQ(ToString(c.EventsOf({"Q"})), ToString(expected));
}

TEST(FlipFlops, DFlipFlopTakesTheDataBeforeTheEdge) {
  // D rises at the very tick of the clock edge: the flip-flop stores the
  // level D had before (0), and the next edge stores the 1.
  DigitalCircuit c;
  const int io = c.IoModel();
  const int ff = c.TimingModel(30, {{10, 2e-9}, {13, 2e-9}});
  c.input.constantNodes[0] = c.Node("HI");
  c.Stim("CK", {"CLK"}, "1", "0ns 0 10ns 1 20ns 0 30ns 1", io);
  c.Stim("DS", {"D"}, "1", "0ns 1 5ns 0 10ns 1", io);
  c.Part(kDigDff, "FF", {"HI", "HI", "CLK", "D", "Q", "QB"}, ff, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  const std::vector<DigitalEvent> expected = {{Ns(32), "Q", '1'}};
  EXPECT_EQ(ToString(c.EventsOf({"Q"})), ToString(expected));
}

TEST(WorstCase, RiseAndFallAreUncertainFromMinimumToMaximum) {
  // TPLH 2/4/6 ns, TPHL 1/3/5 ns, worst case: a rise shows R from the
  // minimum to the maximum delay, then 1; a fall F, then 0. The first
  // value, from X, is certain only after the maximum delay.
  DigitalCircuit c;
  const int io = c.IoModel();
  double lh[3] = {2e-9, 4e-9, 6e-9}, hl[3] = {1e-9, 3e-9, 5e-9};
  const int g = c.GateModel(lh, hl);
  c.Stim("S", {"A"}, "1", "0ns 0 10ns 1 30ns 0", io);
  c.Part(kDigBuf, "U1", {"A", "B"}, g, io).attributes.push_back({"MNTYMXDLY", "4"});
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  const std::vector<DigitalEvent> expected = {
      {Ns(6), "B", '0'}, {Ns(12), "B", 'R'}, {Ns(16), "B", '1'}, {Ns(31), "B", 'F'}, {Ns(35), "B", '0'}};
  EXPECT_EQ(ToString(c.EventsOf({"B"})), ToString(expected));
}

TEST(WorstCase, MinimumAndMaximumSelections) {
  // The same gate with the minimum and the maximum delays selected.
  struct Case { const char* select; double rise, fall; };
  const Case cases[] = {{"1", 2, 1}, {"2", 4, 3}, {"3", 6, 5}};
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    double lh[3] = {2e-9, 4e-9, 6e-9}, hl[3] = {1e-9, 3e-9, 5e-9};
    const int g = c.GateModel(lh, hl);
    c.Stim("S", {"A"}, "1", "0ns 0 10ns 1 30ns 0", io);
    c.Part(kDigBuf, "U1", {"A", "B"}, g, io).attributes.push_back({"MNTYMXDLY", k.select});
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
    const std::vector<DigitalEvent> expected = {
        {Ns(1 + k.fall), "B", '0'}, {Ns(10 + k.rise), "B", '1'}, {Ns(30 + k.fall), "B", '0'}};
    EXPECT_EQ(ToString(c.EventsOf({"B"})), ToString(expected)) << k.select;
  }
}

TEST(OperatingPoint, SettlingFollowsChainsAndStopsARing) {
  // With the operating point the chain's values exist before the run; the
  // stimulus's first value is applied at tick 0.
  {
    DigitalCircuit c;
    const int io = c.IoModel();
    double lh[3] = {kNotGiven, 5e-9, kNotGiven}, hl[3] = {kNotGiven, 3e-9, kNotGiven};
    const int g = c.GateModel(lh, hl);
    c.Stim("S", {"A"}, "1", "0ns 1", io);
    // Numbered against the signal flow: D's gate is evaluated before C exists.
    c.Node("D");
    c.Node("C");
    c.Node("B");
    c.Part(kDigInv, "U3", {"C", "D"}, g, io);
    c.Part(kDigInv, "U2", {"B", "C"}, g, io);
    c.Part(kDigInv, "U1", {"A", "B"}, g, io);
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    ASSERT_EQ(c.Run(kFinal, true), 0) << c.messages;
    EXPECT_EQ(std::string() + c.InitialLevel("A") + c.InitialLevel("B") + c.InitialLevel("C") + c.InitialLevel("D"),
              "1010");
    EXPECT_TRUE(c.events.empty()) << ToString(c.events);
  }
  {
    DigitalCircuit c;
    const int io = c.IoModel();
    const int g = c.TimingModel(6, {{0, 1e-9}, {1, 1e-9}, {2, 1e-9}, {3, 1e-9}, {4, 1e-9}, {5, 1e-9}});
    c.Part(kDigInv, "U1", {"A", "B"}, g, io);
    c.Part(kDigInv, "U2", {"B", "C"}, g, io);
    c.Part(kDigInv, "U3", {"C", "A"}, g, io);
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    // All X: the ring of three inverters has no consistent state to settle
    // to once a value enters it, and X stays X: settling ends at once.
    EXPECT_EQ(c.Run(kFinal, true), 0);
  }
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST(Inertial, PulsesShorterThanTheDelayAreSwallowedWithCancellation) {
  // A 2 ns pulse into a buffer of 5 ns: without inertial cancellation it
  // passes 5 ns later (the fall's delay counts from the rise it follows);
  // with it the pending rise is taken back.
  for (bool inertial : {false, true}) {
    DigitalCircuit c;
    c.input.inertialCancellation = inertial;
    const int io = c.IoModel();
    double lh[3] = {kNotGiven, 5e-9, kNotGiven}, hl[3] = {kNotGiven, 5e-9, kNotGiven};
    const int g = c.GateModel(lh, hl);
    c.Stim("S", {"A"}, "1", "0ns 0 10ns 1 12ns 0", io);
    c.Part(kv::kDigBuf, "U1", {"A", "B"}, g, io);
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    ASSERT_EQ(c.Run(1e-3), 0) << c.messages;
    std::vector<DigitalEvent> expected = {{Ns(6), "B", '0'}};
    if (!inertial) {
      expected.push_back({Ns(15), "B", '1'});
      expected.push_back({Ns(17), "B", '0'});
    }
    EXPECT_EQ(ToString(c.EventsOf({"B"})), ToString(expected)) << inertial;
  }
}

TEST(UndoLog, ARejectedStepTakesItsDigitalActivityBack) {
  // The time point at 10 ns applies A's rise and schedules B's rise at
  // 15 ns; taking the step back restores A, puts A's event back into the
  // list and removes B's.
  DigitalCircuit c;
  const int io = c.IoModel();
  double lh[3] = {kNotGiven, 5e-9, kNotGiven}, hl[3] = {kNotGiven, 5e-9, kNotGiven};
  const int g = c.GateModel(lh, hl);
  c.Stim("S", {"A"}, "1", "0ns 0 10ns 1", io);
  c.Part(kv::kDigBuf, "U1", {"A", "B"}, g, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(1e-3, true), 0) << c.messages;  // to learn the settled states
  auto& T = kv::TimePointList;
  // Again, stopping at the 10 ns point.
  kv::ClearTimePointList();
  kv::gEngine.OpPhaseActive = 1;
  ASSERT_EQ(kv::BeginDigitalTransient(0, 1e-3, false), 0);
  kv::ApplyInitialDigitalStates();
  ASSERT_EQ(kv::SettleDigital(), 0);
  kv::gEngine.OpPhaseActive = 0;
  kv::gEngine.RunPhase = kv::RunPhase::TimePoints;
  while (T.head && T.head->tick == 0) kv::PopTimePoint();  // the accepted start
  const int a = c.Node("A"), b = c.Node("B");
  auto ticks = [&] {
    std::string s;
    for (kv::TimePoint* e = T.head; e; e = e->next)
      if (e->isDigital && e->node > 0) s += std::to_string(e->tick) + ":" + c.NameOf(e->node) + " ";
    return s;
  };
  EXPECT_EQ(ticks(), std::to_string(Ns(10)) + ":A ");
  bool analog = false;
  ASSERT_EQ(kv::DigitalTimePoint(Ns(10), &analog), 0);
  EXPECT_EQ(kv::DigitalStateToChar(kv::gDigital.nodeState[size_t(a)]), '1');
  EXPECT_EQ(ticks(), std::to_string(Ns(15)) + ":B ");
  kv::RejectDigitalTimePoint(10e-9);
  EXPECT_EQ(kv::DigitalStateToChar(kv::gDigital.nodeState[size_t(a)]), '0');
  EXPECT_EQ(ticks(), std::to_string(Ns(10)) + ":A ");
  EXPECT_EQ(kv::DigitalStateToChar(kv::gDigital.nodePending[size_t(b)]), '0');
}

TEST(TickOrigin, InitialAndPullEventsCountFromTheRunsStart) {
  // A run from 1 us: the pull events and a stimulus's first value land
  // 1 ns after the start, that is at tick 1 ns / (2 us x 1e-9). The pull-up
  // and the pull-down of equal strength fight: X, once both drive.
  DigitalCircuit c;
  const int io = c.IoModel(50, 50);
  c.Part(kv::kDigPullup, "P1", {"U"}, -1, io);
  c.Part(kv::kDigPulldn, "P2", {"U"}, -1, io);
  c.Stim("S", {"A"}, "1", "1us 1", io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(2e-6, false, 1e-6), 0) << c.messages;
  const uint32_t tick = 500000;  // 1 ns in ticks of 2 fs
  const std::vector<DigitalEvent> expected = {{tick, "U", 'X'}, {tick, "A", '1'}};
  EXPECT_EQ(ToString(c.events), ToString(expected));
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST(LargeNetlist, NumbersBeyondSixteenBitsStayApart) {
  // 70,000 buffers fanned out from one node: node, primitive and pin numbers
  // and the fan-out's load list pass 65,535. Buffer k has a delay of
  // 1 + (k mod 64) ns; the last one (48 ns) drives an inverter of 1 ns. A
  // number that wrapped would land on a low node and mix its events into
  // another's.
  constexpr int kBuffers = 70000, kModels = 64;
  DigitalCircuit c;
  const int io = c.IoModel();
  std::vector<int> models;
  for (int m = 0; m < kModels; ++m) {
    double d[3] = {kNotGiven, (1.0 + m) * 1e-9, kNotGiven};
    models.push_back(c.GateModel(d, d));
  }
  c.input.parts.reserve(kBuffers + 2);
  c.Stim("S", {"A"}, "1", "0ns 0 100ns 1", io);
  for (int k = 0; k < kBuffers; ++k)
    c.Part(kv::kDigBuf, "U" + std::to_string(k), {"A", "B" + std::to_string(k)}, models[size_t(k % kModels)], io);
  const std::string last = "B" + std::to_string(kBuffers - 1);
  c.Part(kv::kDigInv, "UY", {last, "Y"}, models[0], io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(1e-3), 0) << c.messages;
  const std::vector<DigitalEvent> expected = {{Ns(1), "A", '0'},   {Ns(2), "B0", '0'},   {Ns(49), last, '0'},
                                              {Ns(50), "Y", '1'},  {Ns(100), "A", '1'}, {Ns(101), "B0", '1'},
                                              {Ns(148), last, '1'}, {Ns(149), "Y", '0'}};
  EXPECT_EQ(ToString(c.EventsOf({"A", "B0", last, "Y"})), ToString(expected));
  EXPECT_EQ(c.events.size(), size_t(2 * (kBuffers + 2)));
}

}  // namespace
}  // namespace kvtest
