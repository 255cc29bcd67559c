// Value texts the build reads (source values, .OPTIONS) and the analysis
// statements it writes back, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "circuit/analysis_records.h"
#include "devices/independent_source.h"
#include "engine/sim_options.h"
#include "netlist/analysis_statements.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/model_table.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/options_statements.h"
#include "netlist/source_values.h"
#include "netlist/spice_text.h"

namespace {

// Runs tables of texts through the source-value parser, the option parser and the writers of
// analysis statements, and compares each outcome with a value worked out beforehand. A parser that
// fails returns the general code 15055 and puts the specific message id in the collected messages,
// so failing rows check both. Options, messages, warnings and the largest time step live in global
// state that outlasts a test. Tests that depend on this state therefore reset it before they parse
// or build, and those that change options restore them at the end.
struct SourceCase {
  const char* text;
  int message;  // 0 when the text is good
  double dc, acMagnitude, acPhase;
  // The count is of the values inside the function, so SIN(0 1 1K) gives 3 even when AC 1 follows
  // it.
  int wave, paramCount;
};

const SourceCase kSources[] = {
    {"5", 0, 5, 0, 0, kv::WaveDC, 0},
    {"DC 2 AC 1 90", 0, 2, 1, 90, kv::WaveDC, 0},
    {"AC 2 DC 1.5K", 0, 1500, 2, 0, kv::WaveDC, 0},
    {"{2*3}", 0, 6, 0, 0, kv::WaveDC, 0},
    {"SIN(0 1 1K) AC 1", 0, 0, 1, 0, kv::WaveSin, 3},
    {"PULSE(0 5 1U 1N 1N 2U 4U)", 0, 0, 0, 0, kv::WavePulse, 7},
    {"DC 1 EXP(0 1 1U 1U 2U 1U)", 0, 1, 0, 0, kv::WaveExp, 6},
    // A complete PULSE list ends like any other function's: what follows is
    // the next keyword or the DC value.
    {"PULSE(0 5 1U 1N 1N 2U 4U) AC 1", 0, 0, 1, 0, kv::WavePulse, 7},
    {"PULSE 0 1 0 1N 1N 1U 2U 3", 0, 3, 0, 0, kv::WavePulse, 7},
    {"1 2", 10839, 0, 0, 0, 0, 0},
    {"DC", 11901, 0, 0, 0, 0, 0},
    {"PULSE(0)", 10622, 0, 0, 0, 0, 0},
    {"SIN(0 1 1K) PULSE(0 1)", 11903, 0, 0, 0, 0, 0},
    {"PWL(0 0 1U 1) DC 1", 10635, 0, 0, 0, 0, 0},
    {"PWL(0 0 1U)", 10621, 0, 0, 0, 0, 0},
    {"PWL REPEAT FOR 2 0 0 ENDREPEAT ENDREPEAT", 10626, 0, 0, 0, 0, 0},
    {"PWL REPEAT FOR 2 ENDREPEAT", 10632, 0, 0, 0, 0, 0},
    {"PWL REPEAT 2 0 0 ENDREPEAT", 10625, 0, 0, 0, 0, 0},
    {"PWL REPEAT FOR 2 0 0", 10627, 0, 0, 0, 0, 0},
    {"PWL TIME_SCALE_FACTOR=0 0 0", 10633, 0, 0, 0, 0, 0},
    {"PWL FILE x.txt", 10628, 0, 0, 0, 0, 0},
};

class SourceValue : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceValue, ParsesOrNamesTheFault) {
  const SourceCase& t = GetParam();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  kv::SpiceSourceRecord s;
  const int r = kv::ParseSourceValueText(&s, t.text, true, &c, -1);
  // A failing row is judged by the return code and by the last message collected; the record is
  // not examined, because its contents after a failure are not part of what is tested.
  if (t.message) {
    EXPECT_EQ(r, 15055);
    // Stops the test here on an empty list, since back() on an empty container is undefined.
    ASSERT_FALSE(kv::NetlistMessages().collected.empty());
    EXPECT_EQ(kv::NetlistMessages().collected.back().id, t.message);
    return;
  }
  ASSERT_EQ(r, 0);
  EXPECT_DOUBLE_EQ(s.dcValue, t.dc);
  // The DC value has to arrive in both fields of the record, dcValue and value.
  EXPECT_DOUBLE_EQ(s.value, t.dc);
  EXPECT_DOUBLE_EQ(s.acMagnitude, t.acMagnitude);
  EXPECT_DOUBLE_EQ(s.acPhase, t.acPhase);
  EXPECT_EQ(s.waveKind, t.wave);
  EXPECT_EQ(s.paramCount, t.paramCount);
}

INSTANTIATE_TEST_SUITE_P(Texts, SourceValue, ::testing::ValuesIn(kSources));

TEST(SourceValuePwl, RepeatBlockAndScaleFactors) {
  kv::SpiceSourceRecord s;
  ASSERT_EQ(kv::ParseSourceValueText(
                &s, "PWL TIME_SCALE_FACTOR=2 VALUE_SCALE_FACTOR=3 REPEAT FOR 3 0 0 1U {1+1} ENDREPEAT",
                false, nullptr, -1), 0);
  EXPECT_EQ(s.waveKind, kv::WavePwl);
  EXPECT_DOUBLE_EQ(s.timeScale, 2.0);
  EXPECT_DOUBLE_EQ(s.valueScale, 3.0);
  // The two points lie between the Repeat item and the EndRepeat item, which makes four; a wrong
  // count stops the test before the items are indexed.
  ASSERT_EQ(s.items.size(), 4u);
  EXPECT_EQ(s.items[0].kind, kv::PwlItem::Repeat);
  EXPECT_EQ(s.items[0].repeatCount, 3);
  EXPECT_EQ(s.items[1].kind, kv::PwlItem::Point);
  EXPECT_EQ(s.items[2].kind, kv::PwlItem::Point);
  // The point keeps its time as written, 1e-6: the time scale of 2 is stored in the record and not
  // multiplied in here.
  EXPECT_DOUBLE_EQ(s.items[2].time, 1e-6);
  // A value in braces is kept as text without its braces; it is neither evaluated to 2 nor
  // multiplied by the value scale of 3.
  EXPECT_EQ(s.items[2].valueText, "1+1");
  EXPECT_EQ(s.items[3].kind, kv::PwlItem::EndRepeat);
}

TEST(SourceValuePwl, RepeatForever) {
  kv::SpiceSourceRecord s;
  ASSERT_EQ(kv::ParseSourceValueText(&s, "PWL REPEAT FOREVER 0 0 1U 1 ENDREPEAT", false, nullptr, -1), 0);
  ASSERT_EQ(s.items.size(), 4u);
  // REPEAT FOREVER is stored as a count of -1, which no written count in these tests uses.
  EXPECT_EQ(s.items[0].repeatCount, -1);
}

struct OptionCase {
  const char* text;
  int message;          // 0 good
  // Points into the global options, so reading through it after the parse gives the value just
  // set.
  double* real;         // the option variable it sets, null for none
  double expected;
  // When this is set, expected is converted to int for the comparison.
  int* integer = nullptr;  // or the integer variable it sets
};

TEST(Options, ValuesAndFaults) {
  kv::ResetSimOptions();
  // Out-of-range values move to the nearer limit: GMIN=-1 becomes 1e-20, RELTOL=10 becomes 1 and
  // WIDTH=2000000000 becomes 1000. Each still returns 0 and leaves the warning list empty.
  const OptionCase cases[] = {
      {"RELTOL=1E-4", 0, &kv::gSimOptions.RELTOL, 1e-4},
      {"GMIN = 1N ABSTOL=1P", 0, &kv::gSimOptions.ABSTOL, 1e-12},
      {"GMIN = 1N", 0, &kv::gSimOptions.GMIN, 1e-9},
      {"TNOM=50", 0, &kv::gSimOptions.TNOM, 50},
      {"ITL5=1000 ACCT", 0, nullptr, 0},
      // Values no run can work with become the nearest the settings table
      // allows; a nominal temperature, and RMIN (0: no least resistance),
      // are kept as written.
      {"RELTOL=0", 0, &kv::gSimOptions.RELTOL, 1e-50},
      {"GMIN=-1", 0, &kv::gSimOptions.GMIN, 1e-20},
      {"ABSTOL=0", 0, &kv::gSimOptions.ABSTOL, 1e-18},
      {"TRTOL=0", 0, &kv::gSimOptions.TRTOL, 1},
      {"RELTOL=10", 0, &kv::gSimOptions.RELTOL, 1},
      {"ITL4=0", 0, nullptr, 1, &kv::gSimOptions.ITL4},
      {"ITL1=-5", 0, nullptr, 1, &kv::gSimOptions.ITL1},
      {"WIDTH=2000000000", 0, nullptr, 1000, &kv::gSimOptions.WIDTH},
      {"TNOM=75", 0, &kv::gSimOptions.TNOM, 75},
      {"TNOM=-40", 0, &kv::gSimOptions.TNOM, -40},
      {"RMIN=0", 0, &kv::gSimOptions.RMIN, 0},
      {"RELTOL", 11901, nullptr, 0},
      {"RELTOL=", 11896, nullptr, 0},
      {"RELTOL=ABC", 11897, nullptr, 0},
      {"METHOD=EULER", 11895, nullptr, 0},
  };
  // Options are not reset between rows, so a value set by one row is still there in the next. A
  // new row should expect a value that differs from the one left behind, or it passes even if the
  // parser ignores its text.
  for (const auto& t : cases) {
    kv::NetlistMessages().Reset();
    kv::ModelWarningList().clear();
    kv::NetlistCircuit c;
    const int r = kv::ParseOptionText(c, t.text, true, true);
    if (t.message) {
      EXPECT_EQ(r, 15055) << t.text;
      ASSERT_FALSE(kv::NetlistMessages().collected.empty()) << t.text;
      EXPECT_EQ(kv::NetlistMessages().collected.back().id, t.message) << t.text;
    } else {
      EXPECT_EQ(r, 0) << t.text;
      // A row with neither pointer, such as ITL5=1000 ACCT, checks only that the text is accepted
      // without a warning.
      if (t.real) {
        EXPECT_DOUBLE_EQ(*t.real, t.expected) << t.text;
      }
      if (t.integer) {
        EXPECT_EQ(*t.integer, int(t.expected)) << t.text;
      }
      EXPECT_TRUE(kv::ModelWarningList().empty()) << t.text;
    }
  }
  kv::ResetSimOptions();
}

// A fault in an .OPTIONS statement of a deck names the statement: its
// line, its text and the deck.
TEST(Options, FaultsNameTheirStatement) {
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  EXPECT_EQ(kv::BuildCircuit(c, "opts\nV1 a 0 DC 1\nR1 a 0 1k\n.OPTIONS GMIN=1P\n.OPTIONS RELTOL=ABC\n.end\n",
                             "deck.cir"),
            15055);
  ASSERT_EQ(kv::NetlistMessages().collected.size(), 1u);
  const kv::NetlistMessage& m = kv::NetlistMessages().collected[0];
  EXPECT_EQ(m.id, 11897);
  EXPECT_EQ(m.Detail("Line:"), "5");
  EXPECT_EQ(m.Detail("Text:"), ".OPTIONS RELTOL=ABC");
  EXPECT_EQ(m.Detail("File:"), "deck.cir");
  kv::ResetSimOptions();
}

// An option the run changes is written back into the circuit's text: into
// each .OPTIONS statement that names it (in any case, over continuation
// lines), else as a line of its own; the text then builds with that value.
TEST(Options, WrittenBackIntoTheText) {
  struct Case {
    const char* page;
    const char* written;
  } cases[] = {
      {"t\r\nR1 1 0 1k\r\n.END\r\n", "t\r\nR1 1 0 1k\r\n.OPTIONS GMIN=2e-10\r\n.END\r\n"},
      {"t\r\nR1 1 0 1k", "t\r\nR1 1 0 1k\r\n.OPTIONS GMIN=2e-10\r\n"},
      {"t\r\n.options reltol=1m gmin = 1e-12 abstol=1p\r\n.END\r\n",
       "t\r\n.OPTIONS RELTOL=1M GMIN = 2e-10 ABSTOL=1P\r\n.END\r\n"},
      {"t\r\n.OPTIONS RELTOL=1M\r\n* the conductance\r\n+ GMIN=1E-12\r\nR1 1 0 1k\r\n",
       "t\r\n.OPTIONS RELTOL=1M GMIN=2e-10\r\nR1 1 0 1k\r\n"},
  };
  for (const Case& t : cases) {
    kv::ResetSimOptions();
    // The value to be written comes from the global options; WriteOptions gets the address of the
    // member to know which option to write.
    kv::gSimOptions.GMIN = 2e-10;
    kv::TextPage page(t.page);
    kv::WriteOptions(page, {}, &kv::gSimOptions.GMIN);
    // A rewritten statement comes back in upper case and on one line, and a comment between its
    // continuation lines is dropped. Spaces around the equals sign stay, and a page without .END
    // gets the new line at its end.
    EXPECT_EQ(page.Text(), t.written) << t.page;
  }
  // A schematic's .OPTIONS text is rewritten in place; another option's is not.
  std::string text = ".OPTIONS ITL1=100 GMIN=1E-12", other = ".OPTIONS RELTOL=1M";
  kv::TextPage page("t\r\n");
  kv::WriteOptions(page, {&text, &other}, &kv::gSimOptions.GMIN);
  EXPECT_EQ(text, ".OPTIONS ITL1=100 GMIN=2e-10");
  EXPECT_EQ(other, ".OPTIONS RELTOL=1M");
  // The page gains no line, because one of the schematic's texts already names the option and took
  // the value.
  EXPECT_EQ(page.Text(), "t\r\n");
  // The written text builds with the value.
  kv::TextPage deck("opts\r\nV1 a 0 DC 1\r\nR1 a 0 1k\r\n.OPTIONS GMIN=1E-12\r\n.END\r\n");
  kv::gSimOptions.ITL1 = 321;
  kv::WriteOptions(deck, {}, &kv::gSimOptions.ITL1);
  // Puts ITL1 back to its default before the build, so that 321 can only come from the written
  // text.
  kv::ResetSimOptions();
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::BuildCircuit(c, deck.Text(), "deck.cir"), 0) << deck.Text();
  EXPECT_EQ(kv::gSimOptions.ITL1, 321);
  kv::ReleaseBuild(c);
  kv::ResetSimOptions();
}

TEST(Options, MethodMaximumStepAndUnknownNames) {
  kv::ResetSimOptions();
  // The largest time step is kept in the build state, which ResetSimOptions is not relied on to
  // clear.
  kv::ResetBuildState();
  kv::ModelWarningList().clear();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::ParseOptionText(c, "METHOD=GEAR MAXTIMESTEP=1U", true, true), 0);
  EXPECT_EQ(kv::gSimOptions.METHOD, 0);
  ASSERT_EQ(kv::ParseOptionText(c, "MAXTIMESTEP=10N MAXTIMESTEP=0 FOO=3", true, true), 0);
  // The texts gave 1 us, then 10 ns, then 0; the 0 does not replace the 10 ns.
  EXPECT_DOUBLE_EQ(kv::GetBuildState().maxTimeStep, 10e-9);
  // An unknown option name does not fail the parse: the call returns 0 and the name goes into the
  // warning list.
  ASSERT_EQ(kv::ModelWarningList().size(), 1u);
  EXPECT_EQ(kv::ModelWarningList()[0].name, "FOO");
  EXPECT_EQ(kv::ModelWarningList()[0].kind, 4);
  // Inside a subcircuit only MAXTIMESTEP is honoured.
  kv::ModelWarningList().clear();
  // Saved so that the check below holds whatever the default is.
  const double reltol = kv::gSimOptions.RELTOL;
  ASSERT_EQ(kv::ParseOptionText(c, "RELTOL=1E-2 MAXTIMESTEP=1N", false, true), 0);
  EXPECT_DOUBLE_EQ(kv::gSimOptions.RELTOL, reltol);
  EXPECT_DOUBLE_EQ(kv::GetBuildState().maxTimeStep, 1e-9);
  EXPECT_EQ(kv::ModelWarningList().size(), 1u);
  kv::ResetSimOptions();
  kv::ModelWarningList().clear();
}

TEST(AnalysisStatements, Transient) {
  struct Case { const char* range; const char* points; const char* maxStep; uint32_t option; const char* text; };
  // The range is written end first, so 2m,1m gives an end of 0.002 and a start of 0.001. With 51
  // points the step is 1e-06/50 = 2e-08; with 5 points a quarter of the range would be 2.5e-07,
  // but the step expected is a tenth, 1e-07. Without the operating point option the statement ends
  // in UIC; with it a trailing space remains, which the comparison includes.
  const Case cases[] = {
      {"1u", "51", "", kv::kOptionCalcOperatingPoint, ".TRAN 2e-08 1e-06 0 "},
      {"1u", "5", "", kv::kOptionCalcOperatingPoint, ".TRAN 1e-07 1e-06 0 "},
      {"1u", "51", "", 0, ".TRAN 2e-08 1e-06 0 UIC"},
      {"2m,1m", "0", "1u", kv::kOptionCalcOperatingPoint, ".TRAN 4e-05 0.002 0.001 1e-06 "},
      {"1m,1m", "51", "", kv::kOptionCalcOperatingPoint, ".TRAN 0 0.001 0.001 "},
  };
  for (const auto& t : cases) {
    kv::CTransientLimits l;
    l.fields[kv::kTranTimeRange] = t.range;
    l.fields[kv::kTranNumberOfPoints] = t.points;
    l.fields[kv::kTranMaxTimeStep] = t.maxStep;
    l.option = t.option;
    EXPECT_EQ(kv::WriteTranStatement(l), t.text) << t.range;
  }
}

TEST(AnalysisStatements, AcAndDc) {
  kv::CACLimits ac;
  ac.fields[kv::kAcFrequencyRange] = "1E8,1Meg";
  ac.fields[kv::kAcNumberOfPoints] = "51";
  // The ends are put in rising order. 1e+06 to 1e+08 is two decades, so the 50 intervals between
  // 51 points give 25 per decade, while LIN keeps all 50.
  EXPECT_EQ(kv::WriteACStatement(ac, false), ".AC DEC 25 1e+06 1e+08");
  EXPECT_EQ(kv::WriteACStatement(ac, true), ".AC LIN 50 1e+06 1e+08");
  ac.fields[kv::kAcFrequencyRange] = "1K,0";
  EXPECT_EQ(kv::WriteACStatement(ac, false), ".AC DEC 11 0 1000");
  // With no step in the text the range is divided into fifty: 10/50 = 0.2.
  EXPECT_EQ(kv::WriteDCSweepVariable("V1", "10,0", kv::kSweepLinear), " LIN V1 0 10 0.2");
  EXPECT_EQ(kv::WriteDCSweepVariable("V1", "1,2, 3", kv::kSweepList), " V1 LIST 1 2 3");
  EXPECT_EQ(kv::WriteDCSweepVariable("", "5,1,1", 0), " 0 1 5 1");
}

TEST(AnalysisStatements, Temperature) {
  struct Case { bool fromTemp; const char* text; const char* statement; };
  // Without fromTemp the text is high, low and step, in either order of the ends; 100,0,30 steps
  // to 90 and then adds 100, which the step does not reach. With fromTemp the text is already a
  // list and only its spacing changes.
  const Case cases[] = {
      {false, "100,0,30", ".TEMP 0 30 60 90 100"},
      {false, "0,100,10", ".TEMP 0 10 20 30 40 50 60 70 80 90 100"},
      {false, "27", ".TEMP 27"},
      {false, "50,25", ".TEMP 25 50"},
      {false, "", ".TEMP 27"},
      {true, "0, 25,  50", ".TEMP 0 25 50"},
      // A step of 0 describes no list; the writer ends with the two ends.
      {false, "100,0,0", ".TEMP 0 100"},
      {false, "10,10,0", ".TEMP 10"},
  };
  for (const auto& t : cases) EXPECT_EQ(kv::WriteTempStatement(t.fromTemp, t.text), t.statement) << t.text;
  // A step far below the range still ends.
  const std::string tiny = kv::WriteTempStatement(false, "100,0,1e-9");
  // Stepping through the whole range would take 1e11 values, so the writer has to cut the list
  // short and still finish with the upper end.
  EXPECT_LT(tiny.size(), 20000u);
  EXPECT_EQ(tiny.substr(tiny.size() - 4), " 100");
}

// The statements are read upper-cased, as SPICE reads them: ".tran" goes too.
TEST(AnalysisStatements, TextPageRewrite) {
  kv::TextPage page(
      "title\r\nV1 1 0 1\r\n.TRAN 1n 1u\r\n+ 0\r\n* kept\r\n.tran 5n 5u\r\n.TEMP 50\r\n.AC DEC 5 1 1K\r\n.END\r\n");
  kv::CircuitAnalysisState state;
  state.transient.fields[kv::kTranTimeRange] = "1u";
  state.transient.fields[kv::kTranNumberOfPoints] = "51";
  state.transient.fields[kv::kTranTemperature] = "27";
  const bool fromTemp[3] = {false, false, false};
  // Only the transient and temperature statements are replaced: the old .TRAN goes together with
  // its continuation line, while the comment after it and the .AC statement stay. The new
  // statements are placed before .END, since text after it would not belong to the circuit.
  ASSERT_EQ(kv::WriteLimitsToText(page, 0, state, fromTemp), 0);
  EXPECT_EQ(page.Text(),
            "title\r\nV1 1 0 1\r\n* kept\r\n.AC DEC 5 1 1K\r\n.TRAN 2e-08 1e-06 0 \r\n.TEMP 27\r\n.END\r\n");
}

}  // namespace
