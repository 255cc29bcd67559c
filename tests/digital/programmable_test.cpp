// The primitives programmed by text (LOGICEXP, PINDLY, CONSTRAINT), the
// timing-check warnings with their exact texts and limits, and the PLD
// arrays programmed by DATA strings and JEDEC fuse maps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "digital/pld_arrays.h"
#include "digital_fixture.h"

namespace kvtest {
namespace {

// This end time is 1 ms, or 1e9 ticks of 1 ps, which still fits the uint32_t ticks used below. The
// stimuli in these tests finish within 100 ns, so later events come from delays already under way.
constexpr double kFinal = 1e-3;  // 1 ps ticks

// Gives six words of the model an explicit 0 instead of leaving them out, so a sample taken 5 ns
// after an input step sees the settled output. The returned value is passed on as the part's
// timing argument.
int ZeroDelayGate(DigitalCircuit& c) { return c.TimingModel(6, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}); }

// A part whose pins are named as the expressions name them.
kv::DigitalPart& Programmed(DigitalCircuit& c, int kind, const std::string& name,
                            std::initializer_list<std::string> pins, int inputs, int outputs, int timing, int io) {
  // Pins are listed with the inputs first and the outputs after them, and the two counts divide
  // the list: A, B, C, SUM, CO with counts 3 and 2. A constraint part has no outputs and passes 0.
  kv::DigitalPart& p = c.Part(kind, name, pins, timing, io);
  // The program text refers to pins by name. Copying the node names makes pin A of the part and
  // node A of the circuit the same word, so a test can use one name in the expression, the
  // stimulus and the expected events.
  p.pinNames = p.nodeNames;
  p.inputs = inputs;
  p.outputs = outputs;
  return p;
}

// The level of a node just before `tick`.
char LevelAt(const DigitalCircuit& c, const std::string& node, uint32_t tick, char initial) {
  // The last matching event in recorded order wins, so the events must be in time order. An event
  // exactly at `tick` counts, and a node with no event up to then keeps `initial`.
  char level = initial;
  for (const auto& e : c.events)
    if (e.node == node && e.tick <= tick) level = e.level;
  return level;
}

// Input combinations 000 .. 111 every 10 ns on A, B, C.
std::string Counting3() {
  // A is the most significant bit, matching the stimulus pin order A, B, C: v = 5 gives "50ns 101
  // ". The char() casts are needed because '0' plus a bit is an int, which cannot be appended to a
  // string with +.
  std::string command;
  for (int v = 0; v < 8; ++v)
    command += std::to_string(10 * v) + "ns " + char('0' + ((v >> 2) & 1)) + char('0' + ((v >> 1) & 1)) +
               char('0' + (v & 1)) + " ";
  return command;
}

// Feeds the eight input combinations through the parsed expressions and compares both outputs with
// a truth table. This covers the operators, the parentheses and the use of one assignment's result
// in a later one.
TEST(LogicExp, FullAdderTruthTable) {
  // With a temporary: T = A ^ B; S = T ^ C; CO = A & B | C & T.
  DigitalCircuit c;
  const int io = c.IoModel();
  c.Stim("S", {"A", "B", "C"}, "111", Counting3(), io);
  // T is in neither the input nor the output pins, which makes it a temporary. It has to be
  // assigned before SUM and CO read it. For inputs 110, T = 0, so SUM = 0 and CO = A & B = 1, the
  // "01" of row 6.
  Programmed(c, kv::kDigLogicExp, "U1", {"A", "B", "C", "SUM", "CO"}, 3, 2, ZeroDelayGate(c), io)
      .attributes.push_back({"LOGIC", "LOGIC: T = {A ^ B} SUM = {T ^ C} CO = {(A & B) | (C & T)}"});
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  // a b c | sum carry
  const char* table[8] = {"00", "10", "10", "01", "10", "01", "01", "11"};
  for (int v = 0; v < 8; ++v) {
    // Samples in the middle of each 10 ns interval, clear of the input edges at its ends. The
    // initial level is passed in because an output that starts at its right value may have no
    // event to find.
    const uint32_t t = v == 0 ? Ns(5) : Ns(10.0 * v + 5);
    EXPECT_EQ(LevelAt(c, "SUM", t, c.InitialLevel("SUM")), table[v][0]) << v;
    EXPECT_EQ(LevelAt(c, "CO", t, c.InitialLevel("CO")), table[v][1]) << v;
  }
}

TEST(LogicExp, TextErrors) {
  // Each text breaks one rule of the syntax: the missing LOGIC: keyword, an assignment to an
  // input, a missing equals sign and a missing brace. Parsing happens in SetUp, so none of these
  // circuits is run.
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"Y = {A}", "13221 Must specify LOGIC:."},
      {"LOGIC: A = {B}", "13222 Can't assign value to input 'A'."},
      {"LOGIC: Y {A}", "13225 Expecting '=' but found '{' after value 'Y'."},
      {"LOGIC: Y = A", "13225 Expecting '{' but found 'A' after value 'Y'."},
  };
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    Programmed(c, kv::kDigLogicExp, "U1", {"A", "B", "Y"}, 2, 1, ZeroDelayGate(c), io)
        .attributes.push_back({"LOGIC", k.text});
    EXPECT_EQ(c.SetUp(), 15055) << k.text;
    EXPECT_EQ(c.messages, std::string(k.message) + " [U1]\n") << k.text;
  }
}

// Checks the delay choice of two pin-delay parts on the same input A. One picks its delay by the
// direction of the output change, the other uses one delay and can be switched off by an enable
// pin.
TEST(PinDelay, DelayByTransitionAndTristateEnable) {
  // Y follows A 3 ns after a rise, 6 ns after a fall (typical words of the
  // CASE's DELAYs); Z follows A while OE is low, floats while it is high.
  DigitalCircuit c;
  const int io = c.IoModel();
  c.Stim("S", {"A"}, "1", "0ns 0 10ns 1 30ns 0", io);
  c.Stim("E", {"OE"}, "1", "0ns 0 40ns 1", io);
  // The timing argument is -1 because the delays stand in the text itself. Each DELAY lists
  // minimum, typical and maximum, and the middle one applies here: the rise at 10 ns shows at 13
  // ns, the fall at 30 ns at 36 ns.
  Programmed(c, kv::kDigPinDly, "U1", {"A", "Y"}, 1, 1, -1, io)
      .attributes.push_back({"PINDELAY", "PINDLY: Y = {CASE(TRN_LH, DELAY(2ns,3ns,4ns), TRN_HL, "
                                         "DELAY(5ns,6ns,7ns), DELAY(1ns,1ns,1ns))}"});
  kv::DigitalPart& t = Programmed(c, kv::kDigPinDly, "U2", {"A", "OE", "Z"}, 2, 1, -1, io);
  // The enable pin is also one of the two inputs, so the counts are 2 inputs with 1 enable among
  // them. ENABLE LO means that the output is driven while OE is 0.
  t.enables = 1;
  t.attributes.push_back({"PINDELAY", "TRISTATE: ENABLE LO = OE Z = {DELAY(1ns,2ns,3ns)}"});
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  // The first event follows the falling delay counted from 1 ns: 1 + 6 = 7 ns. The first event of
  // Z has the same offset, 1 + 2 = 3 ns. Later events are simply the input edge plus the delay.
  const std::vector<DigitalEvent> y = {{Ns(7), "Y", '0'}, {Ns(13), "Y", '1'}, {Ns(36), "Y", '0'}};
  EXPECT_EQ(ToString(c.EventsOf({"Y"})), ToString(y));
  // The typical 2 ns applies to switching off as well: OE rises at 40 ns and Z floats from 42 ns.
  // The level 'Z' in the last entry is the floating state, not the node's name.
  const std::vector<DigitalEvent> z = {{Ns(3), "Z", '0'}, {Ns(12), "Z", '1'}, {Ns(32), "Z", '0'}, {Ns(42), "Z", 'Z'}};
  EXPECT_EQ(ToString(c.EventsOf({"Z"})), ToString(z));
}

// Guards the rule loop: a check that has used up its message limit must be passed over alone,
// without ending the evaluation of the rules behind it.
TEST(PinDelay, RulesAfterALimitedCheckStillDriveTheirOutputs) {
  // A WIDTH check limited to one message comes first; the path rule after
  // it keeps copying A to Y for the whole run, and a second run counts its
  // messages afresh.
  DigitalCircuit c;
  const int io = c.IoModel();
  // A is high from 15 to 20 ns and again every 20 ns, four pulses in all. Each is 5 ns wide
  // against a minimum of 10 ns, so all four break the rule but only the one ending at 20 ns may be
  // reported.
  c.Stim("S", {"A"}, "1", "0ns 0 REPEAT 4 TIMES +15ns 1 +5ns 0 ENDREPEAT", io);
  Programmed(c, kv::kDigPinDly, "U1", {"A", "Y"}, 1, 1, -1, io)
      .attributes.push_back({"PINDELAY", "WIDTH: NODE = A MIN_HI = 10ns ERRORLIMIT = 1 "
                                         "PINDLY: Y = {DELAY(1ns,1ns,1ns)}"});
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  // The output text is cleared between the runs but SetUp is not repeated. Both runs must give the
  // same events and the same single warning, so a message count kept from the first run would
  // leave the second output empty.
  for (int run = 0; run < 2; ++run) {
    c.output.clear();
    ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
    std::vector<DigitalEvent> expected = {{Ns(2), "Y", '0'}};
    // Pulse k rises at 20k + 15 ns and falls at 20k + 20 ns, and Y follows 1 ns later. The pulses
    // with k = 1 to 3 come after the limit is reached and show that the path rule still works.
    for (int k = 0; k < 4; ++k) {
      expected.push_back({Ns(20.0 * k + 16), "Y", '1'});
      expected.push_back({Ns(20.0 * k + 21), "Y", '0'});
    }
    EXPECT_EQ(ToString(c.EventsOf({"Y"})), ToString(expected)) << "run " << run;
    EXPECT_EQ(c.output,
              "\nDigital Warning\nWidth high violation at t=2e-008\nDevice U1\nMinimum high width is 1e-008\n"
              "Node A, measured width was 5e-009\n\n")
        << "run " << run;
  }
}

// Puts two rules in one text and checks that their warnings come out in time order, each with its
// own measured value, and that they add up in the count at the end of the run.
TEST(Constraint, SetupHoldFrequencyAndGeneralTexts) {
  DigitalCircuit c;
  const int io = c.IoModel();
  // Clock edges every 8 ns from 20 ns (period below the 10 ns minimum
  // twice, then 12 ns: passes); D changes 2 ns before the first edge and
  // 1 ns after the second.
  c.Stim("K", {"CLK"}, "1", "0ns 0 20ns 1 24ns 0 28ns 1 32ns 0 36ns 1 40ns 0 48ns 1", io);
  c.Stim("D", {"D"}, "1", "0ns 0 18ns 1 29ns 0", io);
  kv::DigitalPart& p = Programmed(c, kv::kDigConstraint, "C1", {"CLK", "D"}, 2, 0, -1, io);
  // A rule runs on until the next rule keyword, so the MESSAGE belongs to SETUP_HOLD: it follows
  // the setup and the hold warning but not the frequency one. The 1 in DATA(1) is the number of
  // data nodes that follow.
  p.attributes.push_back({"CONSTRAINT",
                          "SETUP_HOLD: CLOCK LH = CLK DATA(1) = D SETUPTIME = 5ns HOLDTIME = 3ns "
                          "MESSAGE = \"Check the D path\" "
                          "FREQ: NODE = CLK MAXFREQ = 100MEG"});
  ASSERT_EQ(c.SetUp(), 0) << c.messages;
  ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
  // The measured values are 20 - 18 = 2 ns of setup against 5 ns, 28 - 20 = 8 ns of period against
  // 1 / 100 MHz = 10 ns, and 29 - 28 = 1 ns of hold against 3 ns.
  EXPECT_EQ(c.output,
            "\nDigital Warning\nSetup time violation at t=2e-008\nDevice C1\nMinimum setup time is 5e-009\n"
            "Node D, measured setup time was 2e-009\nCheck the D path\n\n"
            "\nDigital Warning\nMaximum frequency violation at t=2.8e-008\nDevice C1\nMinimum period is 1e-008\n"
            "Node CLK, measured period was 8e-009\n\n"
            "\nDigital Warning\n*Hold time violation at t=2.9e-008\nDevice C1\nMinimum hold time is 3e-009\n"
            "Node D, measured hold time was 1e-009\nCheck the D path\n\n");
  // EndDigitalRun takes no circuit, so the count it reports is kept outside the fixture object. It
  // has to be called after the run whose warnings it should report.
  EXPECT_EQ(kv::EndDigitalRun(), "3 digital warning messages.\nSee Numeric Output window.");
}

// The cases cover a text that starts with no rule keyword, a clock edge that is neither LH nor HL,
// a data count of 0, a node outside the part's inputs, an unknown word within a rule and a message
// without quotes.
TEST(Constraint, TextErrors) {
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"CLOCK LH = CLK", "13230 Must specify BOOLEAN:, SETUP_HOLD:, WIDTH:, FREQ:, or GENERAL:"},
      {"SETUP_HOLD: CLOCK UP = CLK", "13225 Expecting 'LH or HL' but found 'UP' after value 'CLOCK'."},
      {"SETUP_HOLD: DATA(0) = D", "13232 Illegal range '0' value for DATA()."},
      {"SETUP_HOLD: CLOCK LH = Q", "13231 Node 'Q' must be an input node."},
      {"WIDTH: NODE = CLK SPEED = 3", "13227 Unknown format 'SPEED' in Constraint."},
      {"GENERAL: MESSAGE = hello", "13225 Expecting '\"' but found 'hello' after value 'MESSAGE'."},
  };
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    Programmed(c, kv::kDigConstraint, "C1", {"CLK", "D"}, 2, 0, -1, io).attributes.push_back({"CONSTRAINT", k.text});
    EXPECT_EQ(c.SetUp(), 15055) << k.text;
    EXPECT_EQ(c.messages, std::string(k.message) + " [C1]\n") << k.text;
  }
}

TEST(FlipFlopChecks, SetupAndWidthTextsAndTheWarningLimit) {
  // D changes 2 ns before the rising edge at 20 ns against TSUDCLK 5 ns;
  // the preset pulse of 3 ns is shorter than TWPCL 4 ns.
  auto build = [](DigitalCircuit& c) {
    const int io = c.IoModel();
    // Going by the expected texts, word 22 holds the 5 ns setup limit and word 7 the 4 ns preset
    // width. These positions belong to the 30-word model and mean other things in the 33-word one
    // used further down.
    const int ff = c.TimingModel(30, {{10, 1e-9}, {13, 1e-9}, {7, 4e-9}, {22, 5e-9}});
    // The clear pin is tied to the constant node instead of a stimulus. It does not change during
    // the run, so no clear check can add a warning to the expected text.
    c.input.constantNodes[0] = c.Node("HI");
    c.Stim("K", {"CLK"}, "1", "0ns 0 20ns 1 30ns 0 40ns 1 50ns 0 60ns 1", io);
    c.Stim("D", {"D"}, "1", "0ns 0 18ns 1 38ns 0 58ns 1", io);
    c.Stim("P", {"PRE"}, "1", "0ns 1 70ns 0 73ns 1", io);
    c.Part(kv::kDigDff, "FF", {"PRE", "HI", "CLK", "D", "Q", "QB"}, ff, io);
  };
  {
    DigitalCircuit c;
    build(c);
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
    const std::string setup = [](const char* t, const char* d) {
      return std::string("\nDigital Warning\nD input setup time violation at t=") + t + "\nDevice FF\nD input changed at " +
             d + "\nRequired D input setup time is 5e-009\nMeasured D input setup time is 2e-009\n";
    }("2e-008", "1.8e-008");
    EXPECT_EQ(c.output, setup +
                            std::string("\nDigital Warning\nD input setup time violation at t=4e-008\nDevice FF\n"
                                        "D input changed at 3.8e-008\nRequired D input setup time is 5e-009\n"
                                        "Measured D input setup time is 2e-009\n") +
                            "\nDigital Warning\nD input setup time violation at t=6e-008\nDevice FF\n"
                            "D input changed at 5.8e-008\nRequired D input setup time is 5e-009\n"
                            "Measured D input setup time is 2e-009\n"
                            "\nDigital Warning\nPreb input width violation at t=7.3e-008\nDevice FF\n"
                            "Required Preb input width is 4e-009\nMeasured Preb input width is 3e-009\n");
  }
  {
    // DIGERRLIMIT 2: the third and fourth violations are written nowhere
    // and counted nowhere.
    DigitalCircuit c;
    // gSimOptions is a global object, not part of the circuit, so a value set here outlives this
    // block unless something resets it. It is set after the circuit is constructed and before
    // SetUp and Run.
    kv::gSimOptions.DIGERRLIMIT = 2;
    build(c);
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
    // Counting a single letter works because the capital W occurs only in "Warning"; the check
    // texts write "width" in lower case. A new text with a capital W would upset the count.
    EXPECT_EQ(std::count(c.output.begin(), c.output.end(), 'W'), 2);  // "Digital Warning" twice
    EXPECT_EQ(kv::EndDigitalRun(), "2 digital warning messages.\nSee Numeric Output window.");
  }
  {
    DigitalCircuit c;
    // With messages switched off the same four violations must leave the numeric output empty, and
    // the note at the end of the run must be empty too.
    kv::gSimOptions.NOOUTMSG = 1;
    build(c);
    ASSERT_EQ(c.SetUp(), 0) << c.messages;
    ASSERT_EQ(c.Run(kFinal), 0) << c.messages;
    EXPECT_EQ(c.output, "");
    EXPECT_EQ(kv::EndDigitalRun(), "");
  }
}

// The output has to equal one warning text exactly, so each case also proves that the other checks
// of that part stay silent for its stimuli.
TEST(FlipFlopChecks, EveryCheckWritesItsText) {
  // One violation per case, derived from the check rules. The runs start
  // from the operating point, so the stimuli's first values are initial
  // states, not changes. Timing values are typical words (min 0, max =
  // typical for times).
  struct Stim { const char* pin; const char* command; };
  struct Case {
    const char* name;
    int kind;
    std::vector<std::string> pins;  // preset, clear, clock or gate, data..., Q, QB
    // The clocked flip-flops use 30 words, the latch and the SR part 33, and one index has
    // different meanings in them: word 22 is the data setup time in the first and the gate width
    // in the second.
    int modelSize;
    std::vector<std::pair<int, double>> timing;
    std::vector<Stim> stims;
    const char* text;  // after "\nDigital Warning\n"
  };
  // Each interval is 1 or 2 ns against a limit of 3 to 5 ns. The active edge depends on the part:
  // the D flip-flop clocks on the rise, the JK flip-flop on the fall, and the latch's data times
  // are measured at the fall that closes its gate.
  const Case cases[] = {
      {"clock high width", kv::kDigDff, {"HI", "HI", "CLK", "HI", "Q", "QB"}, 30, {{19, 5e-9}},
       {{"CLK", "0ns 0 20ns 1 22ns 0"}},
       "Minimum clock width high violation at t=2.2e-008\nDevice FF\nRequired minimum clock high width is 5e-009\n"
       "Measured minimum clock high width is 2e-009\n"},
      {"clock low width", kv::kDigDff, {"HI", "HI", "CLK", "HI", "Q", "QB"}, 30, {{16, 5e-9}},
       {{"CLK", "0ns 1 20ns 0 22ns 1"}},
       "Minimum clock width low violation at t=2.2e-008\nDevice FF\nRequired minimum clock low width is 5e-009\n"
       "Measured minimum clock low width is 2e-009\n"},
      {"preset setup", kv::kDigDff, {"PRE", "HI", "CLK", "HI", "Q", "QB"}, 30, {{25, 5e-9}},
       {{"PRE", "0ns 0 18ns 1"}, {"CLK", "0ns 0 20ns 1"}},
       "Preb input setup violation at t=2e-008\nDevice FF\nRequired Preb input setup is 5e-009\n"
       "Measured Preb input setup is 2e-009\n"},
      {"D hold", kv::kDigDff, {"HI", "HI", "CLK", "D", "Q", "QB"}, 30, {{28, 3e-9}},
       {{"CLK", "0ns 0 20ns 1"}, {"D", "0ns 0 21ns 1"}},
       "D input hold violation at t=2.1e-008\nDevice FF\nClock changed at 2e-008\nD input changed at 2.1e-008\n"
       "Required D input hold time is 3e-009\nMeasured D input hold time is 1e-009\n"},
      {"K hold", kv::kDigJkff, {"HI", "HI", "CLK", "HI", "K", "Q", "QB"}, 30, {{28, 3e-9}},
       {{"CLK", "0ns 1 20ns 0"}, {"K", "0ns 0 21ns 1"}},
       "K input hold violation at t=2.1e-008\nDevice FF\nClock changed at 2e-008\nK input changed at 2.1e-008\n"
       "Required K input hold time is 3e-009\nMeasured K input hold time is 1e-009\n"},
      {"J setup", kv::kDigJkff, {"HI", "HI", "CLK", "J", "HI", "Q", "QB"}, 30, {{22, 5e-9}},
       {{"CLK", "0ns 1 20ns 0"}, {"J", "0ns 0 18ns 1"}},
       "J input setup time violation at t=2e-008\nDevice FF\nJ input changed at 1.8e-008\n"
       "Required J input setup time is 5e-009\nMeasured J input setup time is 2e-009\n"},
      {"gate width", kv::kDigDltch, {"HI", "HI", "G", "HI", "Q", "QB"}, 33, {{22, 5e-9}},
       {{"G", "0ns 0 20ns 1 22ns 0"}},
       "Gate width violation at t=2.2e-008\nDevice FF\nRequired gate width is 5e-009\nMeasured gate width is 2e-009\n"},
      {"data setup", kv::kDigDltch, {"HI", "HI", "G", "D", "Q", "QB"}, 33, {{25, 5e-9}},
       {{"G", "0ns 0 10ns 1 20ns 0"}, {"D", "0ns 0 18ns 1"}},
       "Data setup time violation at t=2e-008\nDevice FF\nRequired data setup time is 5e-009\n"
       "Measured data setup time is 2e-009\n"},
      {"data hold", kv::kDigDltch, {"HI", "HI", "G", "D", "Q", "QB"}, 33, {{31, 3e-9}},
       {{"G", "0ns 0 10ns 1 20ns 0"}, {"D", "0ns 0 21ns 1"}},
       "Data hold violation at t=2.1e-008\nDevice FF\nClock changed at 2e-008\nD input changed at 2.1e-008\n"
       "Required data hold time is 3e-009\nMeasured data hold time is 1e-009\n"},
      {"clear setup", kv::kDigDltch, {"HI", "CLR", "G", "HI", "Q", "QB"}, 33, {{28, 5e-9}},
       {{"CLR", "0ns 0 18ns 1"}, {"G", "0ns 0 10ns 1 20ns 0"}},
       "Clrb setup violation at t=2e-008\nDevice FF\nRequired clrb setup is 5e-009\nMeasured clrb setup is 2e-009\n"},
      {"clear width", kv::kDigSrff, {"HI", "CLR", "HI", "HI", "HI", "Q", "QB"}, 33, {{7, 4e-9}},
       {{"CLR", "0ns 1 20ns 0 22ns 1"}},
       "Clrb width violation at t=2.2e-008\nDevice FF\nRequired clrb width is 4e-009\nMeasured clrb width is 2e-009\n"},
  };
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    // Output delays of 1 ns keep the outputs' events off the checked ticks.
    std::vector<std::pair<int, double>> given = k.timing;
    for (int w : {1, 4, 10, 13}) given.push_back({w, 1e-9});
    kv::DigitalModel m;
    m.name = "FFT";
    // Words absent from the case stay marked as not given, so apart from the output delays only
    // the limit under test has a value. Filling with 0 instead would make the others given values.
    m.values.assign(size_t(k.modelSize), kNotGiven);
    m.texts.assign(size_t(k.modelSize), std::string());
    for (auto [index, value] : given) m.values[size_t(index)] = value;
    c.input.models.push_back(m);
    const int model = int(c.input.models.size()) - 1;
    c.input.constantNodes[0] = c.Node("HI");
    for (const Stim& st : k.stims) c.Stim(std::string("S") + st.pin, {st.pin}, "1", st.command, io);
    // The part is created without pins and filled from the case's vector. Nodes and names are
    // added in pairs because equal positions in both lists describe the same pin; HI may occur
    // several times and refers to one node.
    kv::DigitalPart& p = c.Part(k.kind, "FF", {}, model, io);
    for (const auto& pin : k.pins) {
      p.nodes.push_back(c.Node(pin));
      p.nodeNames.push_back(pin);
    }
    ASSERT_EQ(c.SetUp(), 0) << k.name << "\n" << c.messages;
    // The second argument asks for the start from the operating point. Without it a first value
    // such as the clock's 1 at 0 ns could count as an edge and start a measurement of its own.
    ASSERT_EQ(c.Run(kFinal, true), 0) << k.name << "\n" << c.messages;
    EXPECT_EQ(c.output, std::string("\nDigital Warning\n") + k.text) << k.name;
  }
}

// Covers the variants of the constraint rules that depend on the level, plus the minimum frequency
// and the free condition. The level named in a warning is the one that was not kept long enough,
// not the one D changes to.
TEST(Constraint, LowHighWidthFrequencyAndGeneralTexts) {
  struct Stim { const char* pin; const char* command; };
  struct Case { const char* name; const char* rule; std::vector<Stim> stims; const char* text; };
  // In the general case CLK and D are both 1 from 20 to 30 ns, and one warning at 20 ns is
  // expected: the condition is reported when it becomes true, not for as long as it holds.
  const Case cases[] = {
      // D fell 2 ns before the edge: it was low, so the low setup applies.
      {"setup low", "SETUP_HOLD: CLOCK LH = CLK DATA(1) = D SETUPTIME_LO = 5ns",
       {{"CLK", "0ns 0 20ns 1"}, {"D", "0ns 1 18ns 0"}},
       "Setup time low violation at t=2e-008\nDevice C1\nMinimum setup time low is 5e-009\n"
       "Node D, measured setup time was 2e-009\n"},
      {"setup high", "SETUP_HOLD: CLOCK LH = CLK DATA(1) = D SETUPTIME_HI = 5ns",
       {{"CLK", "0ns 0 20ns 1"}, {"D", "0ns 0 18ns 1"}},
       "Setup time high violation at t=2e-008\nDevice C1\nMinimum setup time high is 5e-009\n"
       "Node D, measured setup time was 2e-009\n"},
      // D falls 1 ns after the edge: the high level was not held.
      {"hold high", "SETUP_HOLD: CLOCK LH = CLK DATA(1) = D HOLDTIME_HI = 3ns",
       {{"CLK", "0ns 0 20ns 1"}, {"D", "0ns 1 21ns 0"}},
       "Hold time high violation at t=2.1e-008\nDevice C1\nMinimum hold time high is 3e-009\n"
       "Node D, measured hold time was 1e-009\n"},
      {"hold low", "SETUP_HOLD: CLOCK HL = CLK DATA(1) = D HOLDTIME_LO = 3ns",
       {{"CLK", "0ns 1 20ns 0"}, {"D", "0ns 0 21ns 1"}},
       "Hold time low violation at t=2.1e-008\nDevice C1\nMinimum hold time low is 3e-009\n"
       "Node D, measured hold time was 1e-009\n"},
      {"width low", "WIDTH: NODE = CLK MIN_LO = 5ns", {{"CLK", "0ns 1 20ns 0 22ns 1"}},
       "Width low violation at t=2.2e-008\nDevice C1\nMinimum low width is 5e-009\n"
       "Node CLK, measured width was 2e-009\n"},
      // Rising edges at 10, 20 (a passing period) and 50 ns: 30 ns is above
      // the 20 ns of 50 MHz.
      {"minimum frequency", "FREQ: NODE = CLK MINFREQ = 50MEG", {{"CLK", "0ns 0 10ns 1 15ns 0 20ns 1 25ns 0 50ns 1"}},
       "Minimum frequency violation at t=5e-008\nDevice C1\nMaximum period is 2e-008\n"
       "Node CLK, measured period was 3e-008\n"},
      {"general", "GENERAL: WHEN = {CLK & D} MESSAGE = \"both high\"",
       {{"CLK", "0ns 0 10ns 1 30ns 0"}, {"D", "0ns 0 20ns 1"}},
       "General violation at t=2e-008\nDevice C1\nboth high\n"},
  };
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    bool hasD = false;
    for (const Stim& st : k.stims) {
      c.Stim(std::string("S") + st.pin, {st.pin}, "1", st.command, io);
      hasD |= std::string(st.pin) == "D";
    }
    // The constraint part has D as a pin in every case, also where the rule uses only the clock. A
    // constant 0 then drives the node, and since it has no later change it cannot disturb the
    // expected text.
    if (!hasD) c.Stim("SD", {"D"}, "1", "0ns 0", io);
    Programmed(c, kv::kDigConstraint, "C1", {"CLK", "D"}, 2, 0, -1, io).attributes.push_back({"CONSTRAINT", k.rule});
    ASSERT_EQ(c.SetUp(), 0) << k.name << "\n" << c.messages;
    ASSERT_EQ(c.Run(kFinal), 0) << k.name << "\n" << c.messages;
    // Constraint warnings end with an extra blank line, which the flip-flop warnings do not have.
    // It is added here so that the case texts can leave it out.
    EXPECT_EQ(c.output, std::string("\nDigital Warning\n") + k.text + "\n") << k.name;
  }
}

// ---- PLD arrays ----------------------------------------------------------------

std::string ReadData(const std::string& name) {
  // Binary mode hands the parser the file's line ends unchanged. A file that cannot be opened
  // gives an empty string, which ArrayOutputs turns into an error code in its readFile callback.
  std::ifstream in(std::string(KV_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 2-input, 2-output array; the events of Y0 and Y1 over the four input
// combinations 00, 01, 10, 11 at 10 ns steps.
std::string ArrayOutputs(int kind, const std::string& file, const std::string& data, std::string* messages) {
  DigitalCircuit c;
  const int io = c.IoModel();
  // The part needs a timing model even though only the logic is of interest. With zero delays the
  // outputs have settled by the sample 5 ns after each input step.
  const int model = c.TimingModel(10, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 0}, {9, 0}});
  c.input.readFile = [](const std::string& name, std::string& text, std::string& path) {
    text = ReadData(name);
    path = name;
    return text.empty() ? 16002 : 0;
  };
  c.Stim("S", {"A", "B"}, "11", "0ns 00 10ns 01 20ns 10 30ns 11", io);
  kv::DigitalPart& p = c.Part(kind, "U1", {"A", "B", "Y0", "Y1"}, model, io);
  p.outputs = 2;
  if (!file.empty()) p.attributes.push_back({"FILE", file});
  if (!data.empty()) p.attributes.push_back({"DATA", data});
  // A failure is returned as text that can't match a table of levels, so the caller's comparison
  // fails and prints the error number. The messages are copied out because the circuit is
  // destroyed on return.
  if (int e = c.SetUp()) {
    *messages = c.messages;
    return "set-up " + std::to_string(e);
  }
  if (int e = c.Run(kFinal)) return "run " + std::to_string(e);
  std::string out;
  // Writes Y0 and Y1 as a pair for each input combination, followed by a space. "01 00 00 10 "
  // therefore means that Y1 is 1 only for 00 and Y0 only for 11.
  for (int v = 0; v < 4; ++v) {
    const uint32_t t = Ns(10.0 * v + 5);
    out += LevelAt(c, "Y0", t, c.InitialLevel("Y0"));
    out += LevelAt(c, "Y1", t, c.InitialLevel("Y1"));
    out += ' ';
  }
  return out;
}

TEST(PldArrays, FusesFromJedecFilesAndDataStrings) {
  std::string messages;
  // Y0 = A & B, Y1 = ~A & ~B from the fuse map (binary and hexadecimal).
  EXPECT_EQ(ArrayOutputs(kv::kDigPlandc, "andc2x2.jed", "", &messages), "01 00 00 10 ") << messages;
  // The hexadecimal map must give the same outputs as the binary one, so a difference points to
  // the digit decoding and not to the array logic.
  EXPECT_EQ(ArrayOutputs(kv::kDigPlandc, "hex.jed", "", &messages), "01 00 00 10 ") << messages;
  // DATA: Y0 takes A and B, Y1 only B (fuse 2 blown).
  EXPECT_EQ(ArrayOutputs(kv::kDigPland, "", "B$1101$", &messages), "00 01 00 11 ") << messages;
  // The same fuses in an OR array: Y0 = A | B and Y1 = B, so the input 10 gives "10" where the AND
  // array gives "00".
  EXPECT_EQ(ArrayOutputs(kv::kDigPlor, "", "B$1101$", &messages), "00 11 10 11 ") << messages;
  // All fuses blown: an AND output with no input stays 1, an OR output 0.
  EXPECT_EQ(ArrayOutputs(kv::kDigPland, "", "B$0000$", &messages), "11 11 11 11 ") << messages;
  // Four fuses need two octal digits, since one digit carries only three bits. The two surplus
  // bits must not be an error.
  EXPECT_EQ(ArrayOutputs(kv::kDigPlor, "", "O$00$", &messages), "00 00 00 00 ") << messages;
}

TEST(PldArrays, DataAndJedecErrors) {
  struct Case { const char* jedec; const char* data; const char* message; };
  // The first two cases test DATA strings, the others fuse maps. In "L0 01" only fuses 0 and 1 of
  // four are given and there is no F default, so address 2 is the first one missing; L20 starts
  // beyond the four fuses.
  const Case cases[] = {
      {nullptr, "Q$11$", "13234 Radix flag must be 'B','O', or 'X'."},
      {nullptr, "B$1201$", "13235 Illegal value '2' in program data."},
      {"x*L0 0101*QF4*", nullptr, "13236 Have not defined number of fuses."},
      {"x*QF4*QF4*L0 0101*", nullptr, "13239 Only one QF allowed."},
      {"x*QF4*L20 0*", nullptr, "13240 Too many fuses."},
      {"x*QF4*L0 01*", nullptr, "13241 Address 2 has not been defined.\nEither define with K or L, or default with F."},
      {"x*QF4*L0 01x1*", nullptr, "13235 Illegal value 'x' in program data."},
      {"x*QF4*F2*", nullptr, "13237 Illegal default fuse state field."},
      {"x*QF4*L0*", nullptr, "13238 Missing fuse address."},
      {"x*QF4*", nullptr, "13242 No data."},
  };
  for (const Case& k : cases) {
    DigitalCircuit c;
    const int io = c.IoModel();
    const int model = c.TimingModel(10, {{7, 1}});
    const std::string text = k.jedec ? k.jedec : "";
    // The callback answers any file name with the case's text, so no file on disk is needed. The
    // text is captured by value, which gives the callback its own copy.
    c.input.readFile = [text](const std::string& name, std::string& out, std::string& path) {
      out = text;
      path = name;
      return 0;
    };
    kv::DigitalPart& p = c.Part(kv::kDigPland, "U1", {"A", "B", "Y0", "Y1"}, model, io);
    p.outputs = 2;
    if (k.jedec) p.attributes.push_back({"FILE", "\"fuses.jed\""});
    else p.attributes.push_back({"DATA", k.data});
    EXPECT_EQ(c.SetUp(), 15055) << (k.jedec ? k.jedec : k.data);
    EXPECT_EQ(c.messages, std::string(k.message) + " [U1]\n") << (k.jedec ? k.jedec : k.data);
  }
}

TEST(PldArrays, DefaultFuseStateAndHexDigits) {
  kv::PldDataRecord r;
  DigitalCircuit c;
  c.input.readFile = [](const std::string& name, std::string& text, std::string& path) {
    text = ReadData(name);
    path = name;
    return 0;
  };
  const int io = c.IoModel();
  c.Stim("S", {"A"}, "1", "0ns 0", io);
  // The two parsers below are free functions that get no circuit, so the circuit with its file
  // callback is set up first.
  ASSERT_EQ(c.SetUp(), 0);
  ASSERT_EQ(kv::ReadJedecFile(0, "default0.jed", r), 0) << c.messages;
  EXPECT_EQ(r.fuseCount, 16);
  EXPECT_TRUE(r.fileProgrammed);
  // The stored value 1 means an intact fuse, the opposite of the digit in the map's F0 field.
  // Fuses from a DATA string are stored as written, as the last check shows.
  EXPECT_EQ(std::count(r.fuses.begin(), r.fuses.end(), 1), 16);  // F0: every fuse intact
  kv::PldDataRecord x;
  // The fuse count is filled in before the call because a DATA string does not state it. Two
  // hexadecimal digits give the eight bits, highest bit first: F becomes 1111 and 0 becomes 0000.
  x.fuseCount = 8;
  ASSERT_EQ(kv::ParsePldData(0, "X$F0$", x), 0);
  EXPECT_EQ(x.fuses, (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kvtest
