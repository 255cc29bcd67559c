// The numeric output file of a run, compared as whole text with the layout
// written out by hand: title lines centred in WIDTH (80) columns, the limits
// block with its labels padded to the longest label ("Operating Point
// Only"), the run label, the operating-point tables and the value table of
// the printed curve at the numeric-output points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.h"

namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// A 1 V step charges C through R (RC = 1 ms); the table samples it every
// millisecond: 1 - exp(-t/RC) = 0, .632, .865, .950, .982, .993.
TEST(NumericOutput, RcTransientFileAsLaidOut) {
  const auto r = kvtest::RunDeck(
      "small rc\nV1 in 0 PULSE(0 1 0 1u 1u 1 2)\nR1 in out 1k\nC1 out 0 1u\n.tran 1m 5m\n.print tran v(out)\n.end\n",
      0, "rc.cir");
  ASSERT_EQ(r.code, 0) << r.messages;
  const std::string expected = Lines({
      // Title template: "$KV", "$user", "$company", "$Analysis of $name",
      // each line centred in 80 columns, trailing blanks removed.
      "                                Kirvane 7.2.0.0",
      "",
      "",
      "                            Transient Analysis of rc",
      // Limits block: "%-20s %s".
      "Time Range           5M",
      "Maximum Time Step    0",
      "Number of Points     6",
      "Temperature          Linear 27",
      "Run Options          Normal",
      "State Variables      Zero",
      "Operating Point      On",
      "Operating Point Only Off",
      // Run label (empty for a single run), centred: "%*s" with width 40.
      "",
      "                                        ",
      "",
      // Operating point: an empty line, the section title centred.
      "",
      "                           DC Operating Point Values",
      "                          DC Operating Point Voltages",
      "",
      // Three pairs of 8 + 1 + 11 + 1 columns in 80, separated by a blank.
      "Node         Voltage  Node         Voltage  Node         Voltage ",
      "IN            0.000   OUT           0.000  ",
      "",
      // Family tables: the name right-aligned in column width 10 + 9, value
      // cells "  %c%10s ".
      "",
      "                                Resistor Devices",
      "                  R1",
      "Power Terms:",
      "PD            0.000  ",
      "",
      "Pin Currents:",
      "Ir            0.000  ",
      "",
      "",
      "                               Capacitor Devices",
      "                  C1",
      "Power Terms:",
      "PS            0.000  ",
      "",
      "Pin Currents:",
      "Ic            0.000  ",
      "",
      "",
      "                              SPICE Source Devices",
      "                  V1",
      "PG            0.000  ",
      "ISource       0.000  ",
      "",
      // Value table: header lines and rows begin with a blank, each cell
      // "%c%*s" in its measured width (the longest cell plus one).
      "       T V(OUT)",
      "               ",
      "   0.000  0.000",
      "   0.001  0.632",
      "   0.002  0.865",
      "   0.003  0.950",
      "   0.004  0.982",
      "   0.005  0.993",
  });
  EXPECT_EQ(r.numericOutput, expected);
}

// The operating-point tables show what each device dissipates or delivers
// even when no output expression asks for a power: 10 V across two 1k
// resistors gives 25 mW in each (V^2/R) and 50 mW from the source. A table
// of zeros here once read as a circuit without current.
TEST(NumericOutput, OperatingPointShowsPowerTerms) {
  for (const char* analysis : {".tran 1m 2m\n.print tran v(mid)\n", ".ac lin 2 1k 2k\n.print ac vm(mid)\n"}) {
    const std::string deck =
        std::string("divider\nV1 top 0 DC 10 AC 1\nR1 top mid 1k\nR2 mid 0 1k\n") + analysis + ".end\n";
    const bool ac = std::string(analysis).find(".ac") != std::string::npos;
    const auto r = kvtest::RunDeck(deck, ac ? 1 : 0, "divider.cir");
    ASSERT_EQ(r.code, 0) << r.messages;
    EXPECT_NE(r.numericOutput.find("PD           25.000m       25.000m "), std::string::npos) << r.numericOutput;
    EXPECT_NE(r.numericOutput.find("PG           50.000m "), std::string::npos) << r.numericOutput;
    EXPECT_NE(r.numericOutput.find("Ir            5.000m        5.000m "), std::string::npos) << r.numericOutput;
  }
}

}  // namespace
