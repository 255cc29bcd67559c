// The stimulus language: programs with loops, jumps, counters and random
// bits turned into the events of a run, and the errors of its compiler.
#include <gtest/gtest.h>

#include "digital/stimulus.h"
#include "digital_fixture.h"

namespace kvtest {
namespace {

constexpr double kFinal = 1e-3;  // 1 ps ticks

// The events a one-format stimulus program makes on its pins.
struct StimRun {
  int setUp = 0, run = 0;
  std::vector<DigitalEvent> events;
  std::string messages;
};

StimRun RunStimulus(const std::string& format, const std::string& command,
                    std::initializer_list<std::string> pins = {"P"}, double final = kFinal) {
  DigitalCircuit c;
  const int io = c.IoModel();
  c.Stim("S", pins, format, command, io);
  StimRun r;
  r.setUp = c.SetUp();
  if (r.setUp == 0) r.run = c.Run(final);
  r.events = c.events;
  r.messages = c.messages;
  return r;
}

TEST(StimulusPrograms, LoopsMakeTheirPulses) {
  struct Case { const char* name; const char* command; std::vector<DigitalEvent> expected; };
  const Case cases[] = {
      {"repeat 3 times", "0ns 0 REPEAT 3 TIMES +10ns 1 +10ns 0 ENDREPEAT",
       {{Ns(1), "P", '0'}, {Ns(10), "P", '1'}, {Ns(20), "P", '0'}, {Ns(30), "P", '1'}, {Ns(40), "P", '0'},
        {Ns(50), "P", '1'}, {Ns(60), "P", '0'}}},
      {"repeat 0 times", "0ns 0 REPEAT 0 TIMES +10ns 1 +10ns 0 ENDREPEAT +5ns 1",
       {{Ns(1), "P", '0'}, {Ns(5), "P", '1'}}},
      // Absolute times inside a counted loop start again from each pass.
      {"absolute in a counted loop", "0ns 0 REPEAT 2 TIMES 10ns 1 20ns 0 ENDREPEAT",
       {{Ns(1), "P", '0'}, {Ns(10), "P", '1'}, {Ns(20), "P", '0'}, {Ns(30), "P", '1'}, {Ns(40), "P", '0'}}},
      // GOTO L 2 TIMES runs the label's statements three times; the jump
      // lands on the target at the GOTO's own time.
      {"goto twice", "0ns 0 LABEL=L +10ns 1 +10ns 0 +10ns GOTO L 2 TIMES",
       {{Ns(1), "P", '0'}, {Ns(10), "P", '1'}, {Ns(20), "P", '0'}, {Ns(30), "P", '1'}, {Ns(40), "P", '0'},
        {Ns(50), "P", '1'}, {Ns(60), "P", '0'}}},
      // A FOREVER loop ends with the run (final time 100 ns here).
      {"forever", "0ns 0 REPEAT FOREVER +40ns 1 +40ns 0 ENDREPEAT",
       {{Ns(1), "P", '0'}, {Ns(40), "P", '1'}, {Ns(80), "P", '0'}}},
      // ENDREPEAT reached at time 0 ends the stimulus.
      {"endrepeat at time 0", "REPEAT FOREVER 0ns 1 ENDREPEAT", {{Ns(1), "P", '1'}}},
  };
  for (const Case& k : cases) {
    const double final = std::string(k.name) == "forever" ? 100e-9 : kFinal;
    StimRun r = RunStimulus("1", k.command, {"P"}, final);
    ASSERT_EQ(r.setUp, 0) << k.name << "\n" << r.messages;
    ASSERT_EQ(r.run, 0) << k.name << "\n" << r.messages;
    std::vector<DigitalEvent> expected = k.expected;
    if (final != kFinal)  // ticks of 0.1 fs: rescale the nanoseconds
      for (auto& e : expected) e.tick = uint32_t(double(e.tick) / 1000.0 * 1e7 + 0.5);
    EXPECT_EQ(ToString(r.events), ToString(expected)) << k.name;
  }
}

// A GOTO's target statement takes the GOTO's own time (its time is not
// added again), so the loop's last step is the GOTO's time. The clocks and
// pulses of the help's examples; two loops written as if the target's time
// were added: with +0NS before the GOTO the 0 and the 1 fall at one time and
// the node stays 1 after 500 ns; with absolute times each pass starts where
// the one before ended, so the three passes make one long pulse. Events as
// "time in ns:level", 3.2 us run (4.5 us for the pulses and the count).
TEST(StimulusPrograms, AGotoTargetTakesTheGotosTime) {
  struct Case { const char* command; const char* format; double final; std::vector<std::string> expected; };
  const std::vector<std::string> clock = {"1:0", "500:1", "1000:0", "1500:1", "2000:0", "2500:1", "3000:0"};
  const Case cases[] = {
      {"0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT", "1", 3.2e-6, clock},
      {"0NS 0 LABEL=START +500NS 1 +500NS 0 +500NS GOTO START -1 TIMES", "1", 3.2e-6, clock},
      {"0NS 0 LABEL=PULSE 0.5US 1 1US 0 1.5US GOTO PULSE 3 TIMES", "1", 4.5e-6,
       {"1:0", "500:1", "1000:0", "1500:1", "2000:0", "2500:1", "3000:0", "3500:1", "4000:0"}},
      {"0NS 0 LABEL=START +500NS 1 +500NS 0 +0NS GOTO START -1 TIMES", "1", 3e-6, {"1:0", "500:1"}},
      {"0NS 0 LABEL=START 0.5US 1 1US 0 1US GOTO START 3 TIMES", "1", 3e-6, {"1:0", "500:1", "2500:0"}},
      // The count of the help on its least significant pin: 1, 2, 3 ... at 1, 2, 3 ... us.
      {"0NS 0 LABEL=UP +1US INCR BY 1 +1US GOTO UP UNTIL GE F", "4", 4.5e-6,
       {"1:0", "1000:1", "2000:0", "3000:1", "4000:0"}},
  };
  for (const Case& k : cases) {
    const bool hex = std::string(k.format) == "4";
    StimRun r = hex ? RunStimulus(k.format, k.command, {"P3", "P2", "P1", "P"}, k.final)
                    : RunStimulus(k.format, k.command, {"P"}, k.final);
    ASSERT_EQ(r.setUp, 0) << k.command << "\n" << r.messages;
    ASSERT_EQ(r.run, 0) << k.command << "\n" << r.messages;
    std::vector<std::string> seen;
    for (const DigitalEvent& e : r.events)
      if (e.node == "P") seen.push_back(std::to_string(int(double(e.tick) * k.final + 0.5)) + ":" + e.level);
    EXPECT_EQ(seen, k.expected) << k.command;
  }
}

TEST(StimulusPrograms, CounterUntilAValue) {
  // INCR BY 01 until the value reaches 11: 00, 01, 10, 11 ten ns apart;
  // the first bit (most significant) drives the first pin.
  StimRun r = RunStimulus("11", "0ns 00 LABEL=L +10ns INCR BY 01 +10ns GOTO L UNTIL GE 11", {"B1", "B0"});
  ASSERT_EQ(r.run, 0) << r.messages;
  const std::vector<DigitalEvent> expected = {{Ns(1), "B1", '0'},  {Ns(1), "B0", '0'},  {Ns(10), "B0", '1'},
                                              {Ns(20), "B1", '1'}, {Ns(20), "B0", '0'}, {Ns(30), "B0", '1'}};
  EXPECT_EQ(ToString(r.events), ToString(expected));
}

TEST(StimulusPrograms, RandomBitsFollowTheSeededGenerator) {
  // "1?" randomises only the second bit, one new bit each time it runs.
  // The first value of every bit is its initial state (at the start of the
  // run, whatever its time); later changes come at their own times.
  kv::platform::SeedRandom(1234);
  std::vector<char> bits;
  for (int i = 0; i < 6; ++i) bits.push_back((kv::platform::RandomInt() & 1) ? '1' : '0');
  kv::platform::SeedRandom(1234);
  DigitalCircuit c;
  const int io = c.IoModel();
  c.Stim("S", {"A", "B"}, "11", "REPEAT 6 TIMES +10ns 1? ENDREPEAT", io);
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  EXPECT_EQ(c.InitialLevel("A"), '1');
  EXPECT_EQ(c.InitialLevel("B"), bits[0]);
  std::vector<DigitalEvent> expected;
  for (int i = 1; i < 6; ++i)
    if (bits[size_t(i)] != bits[size_t(i) - 1]) expected.push_back({Ns(10.0 * (i + 1)), "B", bits[size_t(i)]});
  EXPECT_EQ(ToString(c.events), ToString(expected));
}

TEST(StimulusPrograms, LoopsThatDoNotAdvanceTimeAreErrors) {
  // A FOREVER body without time advance would never end; with absolute
  // times a FOREVER body runs backwards on its second pass.
  struct Case { const char* command; };
  const Case cases[] = {{"10ns 0 REPEAT FOREVER +0ns INCR BY 1 ENDREPEAT"},
                        {"10ns 0 LABEL=L +0ns INCR BY 1 +0ns GOTO L -1 TIMES"},
                        {"0ns 0 REPEAT FOREVER 10ns 1 20ns 0 ENDREPEAT"}};
  for (const Case& k : cases) {
    StimRun r = RunStimulus("1", k.command);
    EXPECT_EQ(r.run, 15055) << k.command;
    EXPECT_NE(r.messages.find("13194 Time must be in ascending order. [S]"), std::string::npos)
        << k.command << "\n" << r.messages;
  }
}

TEST(StimulusCompiler, FormatsValuesAndStatements) {
  struct Case { const char* format; const char* command; int pins; const char* message; };
  const Case cases[] = {
      {"1111", "0ns 0000", 3, "13181 Stimulus pin count does not match format statement."},
      {"4444444444", "0ns 0", 40, "13193 Width too large."},
      {"12", "0ns 00", 3, "13190 Illegal digit <format array>."},
      {"", "0ns 0", 1, "13200 Missing <format array>."},
      {"4", "0ns f", 4, "13192 Invalid value 'f'."},
      {"1", "0ns 2", 1, "13192 Invalid value '2'."},
      {"1", "+10ns GOTO L 2 TIMES LABEL=L 10ns 1", 1, "13183 No Label."},
      {"1", "LABEL=L +10ns GOTO L 2 TIMES", 1, "13182 Empty loop."},
      {"1", "LABEL=L +10ns 1 +10ns GOTO L 2", 1, "13204 Missing 'TIMES'."},
      {"1", "LABEL=L +10ns 1 +10ns GOTO L UNTIL EQ 1", 1, "13184 UNTIL must be followed by GT,GE,LT or LE."},
      {"1", "10ns", 1, "13185 Expecting GOTO, INCR, DECR or a value to follow time value."},
      {"1", "10ns INCR 1", 1, "13201 Missing 'BY'."},
      {"1", "REPEAT 2 TIMES LABEL=L +1ns 1 ENDREPEAT", 1, "13206 LABEL not allowed in REPEAT."},
      {"1", "REPEAT 2 TIMES +1ns 1", 1, "13199 REPEAT without a matching ENDREPEAT."},
      {"1", "ENDREPEAT", 1, "13198 ENDREPEAT without a matching REPEAT."},
      {"1", "REPEAT TWICE", 1, "13197 Illegal repeat statement."},
      {"1", "10ns 1 HELLO", 1, "11903 Extra text 'HELLO' found."},
      {"1", "2c 1", 1, "13207 TIMESTEP must be > 0."},
  };
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    std::vector<std::string> pins;
    for (int i = 0; i < k.pins; ++i) pins.push_back("P" + std::to_string(i));
    kv::DigitalPart p;
    p.kind = kv::kDigStim;
    p.name = "S";
    for (const auto& pin : pins) p.nodes.push_back(c.Node(pin));
    p.ioModel = io;
    p.attributes = {{"FORMAT", k.format}, {"COMMAND", k.command}};
    c.input.parts.push_back(p);
    EXPECT_EQ(c.SetUp(), 15055) << k.command;
    EXPECT_EQ(c.messages, std::string(k.message) + " [S]\n") << k.command;
  }
}

TEST(StimulusCompiler, ValuesExpandByTheirRadix) {
  EXPECT_EQ(kv::ExpandStimulusValue("F", "4"), "1111");
  EXPECT_EQ(kv::ExpandStimulusValue("Z", "4"), "ZZZZ");
  EXPECT_EQ(kv::ExpandStimulusValue("5X", "31"), "101X");
  EXPECT_EQ(kv::ExpandStimulusValue("A?", "43"), "1010???");
  EXPECT_EQ(kv::IntToStimulusBits(5, 4), "0101");
  EXPECT_EQ(kv::StimulusBitsToInt("0101", 4), 5u);
}

TEST(StimulusCompiler, ClockCyclesUseTheTimestep) {
  DigitalCircuit c;
  const int io = c.IoModel();
  c.Stim("S", {"P"}, "1", "0c 0 3c 1", io).attributes.push_back({"TIMESTEP", "10ns"});
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  const std::vector<DigitalEvent> expected = {{Ns(1), "P", '0'}, {Ns(30), "P", '1'}};
  EXPECT_EQ(ToString(c.events), ToString(expected));
}

}  // namespace
}  // namespace kvtest
