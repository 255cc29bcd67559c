// Digital states, drive strengths, multi-driver resolution, the gate rules
// and the conversion of delays and times to ticks.
#include <gtest/gtest.h>

#include "digital_fixture.h"

namespace kvtest {
namespace {

using namespace kv;

TEST(DigitalStates, CharactersLevelsAndTransitions) {
  EXPECT_EQ(DigitalStateToChar(508), 'X');
  EXPECT_EQ(DigitalStateToChar(4), 'Z');  // level X but no strength
  EXPECT_EQ(DigitalStateToChar(507), '1');
  const char* levels = "0RF1XZ?";
  const char* finals = "0101XZ?";
  const char* starts = "0011XZ?";
  for (int l = 0; l < 7; ++l) {
    EXPECT_EQ(levels[FinalDigitalLevel(l)], finals[l]);
    EXPECT_EQ(levels[TransitionStartLevel(l)], starts[l]);
  }
  // (new, old) -> kind: 1 up, 2 down, 3 to Z, 4 none.
  struct Case { int now, old, kind; };
  const Case cases[] = {{kLevel1, kLevel0, 1}, {kLevelR, kLevel0, 1}, {kLevel0, kLevel1, 2}, {kLevelF, kLevel1, 2},
                        {kLevelX, kLevel0, 1}, {kLevelX, kLevelR, 1}, {kLevelX, kLevel1, 2}, {kLevelZ, kLevel1, 3},
                        {kLevel1, kLevel1, 4}};
  for (const Case& c : cases) EXPECT_EQ(TransitionKind(c.now, c.old), c.kind) << c.now << " " << c.old;
}

TEST(DigitalStates, FormatDigitSums) {
  EXPECT_EQ(CheckLevelString("134"), 8);
  EXPECT_EQ(CheckLevelString("1234"), -1);
  EXPECT_EQ(CheckLevelString(""), 0);
  EXPECT_EQ(CheckLevelString(nullptr), 0);
}

TEST(DriveStrength, FromTheDriveResistances) {
  // trunc(trunc(ln R - ln 20K) / (ln 2 - ln 20K) x 63): 50 ohm -> 34,
  // 2 ohm -> 61, 20K -> 0; a resistance outside [2, 20K] is clamped.
  struct Case { double r; int strength; };
  const Case cases[] = {{50, 34}, {2, 61}, {0.5, 61}, {20e3, 0}, {1e6, 0}, {96, 34}, {200, 27}};
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel(k.r, k.r);
    c.Stim("S", {"A"}, "1", "0ns 1", io);
    ASSERT_EQ(c.SetUp(), 0);
    EXPECT_EQ(gDigital.nominalStrengthHigh[1], k.strength) << k.r;
    EXPECT_EQ(gDigital.nominalStrengthLow[1], k.strength) << k.r;
  }
  // DIGDRVF not below DIGDRVZ: every strength is 0.
  DigitalCircuit c;
  gSimOptions.DIGDRVF = 30e3;
  const int io = c.IoModel(50, 50);
  c.Stim("S", {"A"}, "1", "0ns 1", io);
  ASSERT_EQ(c.SetUp(), 0);
  EXPECT_EQ(gDigital.nominalStrengthHigh[1], 0);
}

TEST(Resolution, StrongerDriverWinsUnlessTheOtherIsClose) {
  // Two buffers on one node; the strengths an event carries decide.
  DigitalCircuit c;
  const int io = c.IoModel();
  const int g = c.TimingModel(6, {});
  c.Part(kDigBuf, "U1", {"A", "N"}, g, io);
  c.Part(kDigBuf, "U2", {"B", "N"}, g, io);
  ASSERT_EQ(c.SetUp(), 0);
  gEngine.RunPhase = kv::RunPhase::TimePoints;
  const int n = c.Node("N");
  DigitalState one = MakeState(kLevel1, 0), zero = MakeState(kLevel0, 0);
  ASSERT_EQ(ResolveNodeDrivers(40, 40, n, 1, one), 0);
  ASSERT_EQ(ResolveNodeDrivers(38, 38, n, 2, zero), 0);
  EXPECT_EQ(DigitalStateToChar(gDigital.nodeState[size_t(n)]), 'X');  // 38 >= 40 - 3
  zero = MakeState(kLevel0, 0);
  ASSERT_EQ(ResolveNodeDrivers(36, 36, n, 2, zero), 0);
  EXPECT_EQ(gDigital.nodeState[size_t(n)], MakeState(kLevel1, 40));
  // Equal strengths and equal levels: that level, from the earlier slot.
  DigitalState one2 = MakeState(kLevel1, 0);
  ASSERT_EQ(ResolveNodeDrivers(40, 40, n, 2, one2), 0);
  EXPECT_EQ(gDigital.nodeState[size_t(n)], MakeState(kLevel1, 40));
}

TEST(Gates, LevelRulesOfAndOrXorAndTristate) {
  // Zero-delay gates read three-bit stimuli; each row: the inputs, and the
  // AND, OR and XOR (of the first two) outputs. A new R against a pending
  // F, 1 or X, or a new F against a pending 0, R or X, shows X.
  struct Row { const char* in; char andOut, orOut, xorOut; };
  const Row rows[] = {
      {"000", '0', '0', '0'}, {"1RF", 'R', '1', 'X'}, {"111", '1', '1', '0'}, {"1FR", 'F', '1', 'R'},
      {"X10", '0', '1', 'X'}, {"001", '0', '1', '0'}, {"0RF", '0', 'F', 'R'}, {"0FR", '0', 'F', 'X'},
      {"X00", '0', 'X', 'X'}, {"001", '0', '1', '0'},
  };
  std::string command;
  for (size_t i = 0; i < std::size(rows); ++i) command += std::to_string(10 * i) + "ns " + rows[i].in + " ";
  DigitalCircuit c;
  const int io = c.IoModel();
  const int g = c.TimingModel(6, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
  const int tg = c.TimingModel(18, {});
  c.Stim("S", {"A", "B", "C"}, "111", command, io);
  c.Stim("E", {"EN"}, "1", "0ns 1 45ns 0", io);
  c.Part(kDigAnd, "U1", {"A", "B", "C", "Y1"}, g, io);
  c.Part(kDigOr, "U2", {"A", "B", "C", "Y2"}, g, io);
  c.Part(kDigXor, "U3", {"A", "B", "Y3"}, g, io);
  c.Part(kDigBuf3, "U4", {"C", "EN", "Y4"}, tg, io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(1e-3), 0) << c.messages;
  auto levelAt = [&](const std::string& node, uint32_t tick) {
    char level = c.InitialLevel(node);
    for (const auto& e : c.events)
      if (e.node == node && e.tick <= tick) level = e.level;
    return level;
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const uint32_t t = i == 0 ? Ns(1) : Ns(10.0 * double(i));
    EXPECT_EQ(levelAt("Y1", t), rows[i].andOut) << rows[i].in;
    EXPECT_EQ(levelAt("Y2", t), rows[i].orOut) << rows[i].in;
    EXPECT_EQ(levelAt("Y3", t), rows[i].xorOut) << rows[i].in;
  }
  // A disabled tristate buffer drives its level at strength 0: 'Z'.
  EXPECT_EQ(levelAt("Y4", Ns(25)), '1');
  EXPECT_EQ(levelAt("Y4", Ns(48)), 'Z');
}

TEST(Timing, DelayAndTimeTriplesInTicks) {
  // Tick 1 ns; -1 is "not given"; scales 0.4 and 1.6.
  SetDigitalTimebase(0, 1.0);
  struct Case { double mn, ty, mx; uint32_t delay[3]; uint32_t time[3]; };
  const Case cases[] = {
      {-1, 10e-9, -1, {4, 10, 16}, {0, 10, 10}},
      {2e-9, -1, 6e-9, {2, 4, 6}, {2, 4, 6}},
      {-1, -1, 8e-9, {2, 5, 8}, {0, 4, 8}},
      {-1, -1, 5e-9, {1, 3, 5}, {0, 2, 5}},
      {1e-9, -1, -1, {1, 2, 4}, {1, 1, 1}},
  };
  for (const Case& k : cases) {
    uint32_t d[3], t[3];
    ResolveMinTypMax(k.mn, k.ty, k.mx, d);
    ResolveTimingTriple(k.mn, k.ty, k.mx, t);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d[i], k.delay[i]) << k.mn << " " << k.ty << " " << k.mx << " word " << i;
      EXPECT_EQ(t[i], k.time[i]) << k.mn << " " << k.ty << " " << k.mx << " word " << i;
    }
  }
}

TEST(Timing, DelaySelectionFromAttributeAndOption) {
  DigitalPart p;
  gSimOptions.DIGMNTYMX = 0;  // below 1 behaves as 1
  EXPECT_EQ(GetPartDelaySelect(p), 1);
  EXPECT_EQ(gSimOptions.DIGMNTYMX, 1);
  p.attributes.push_back({"MNTYMXDLY", "3"});
  EXPECT_EQ(GetPartDelaySelect(p), 3);
  p.attributes.back().second = "0";
  EXPECT_EQ(GetPartDelaySelect(p), 1);
  ResetSimOptions();
}

}  // namespace
}  // namespace kvtest
