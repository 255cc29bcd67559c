// The warnings the set-up collects about model cards reach the designer in
// the run's numeric output: the parameter warnings after the limits block,
// the temperature warnings at the end of the file. The run goes on.
#include <gtest/gtest.h>

#include <string>

#include "run_fixture.h"

namespace {

struct WarningCase {
  const char* name;
  const char* deck;
  const char* expected;  // a line of the numeric output
};

const WarningCase kWarnings[] = {
    {"unknown parameter", "d\n.model DX D(IS=1e-14 FOO=3)\nV1 a 0 1\nR1 a b 1k\nD1 b 0 DX\n.dc V1 0 1 0.5\n.end\n",
     "Warning unknown parameter FOO in model DX.\r\n"},
    {"duplicated parameter", "d\n.model DX D(IS=1e-14 IS=2e-14)\nV1 a 0 1\nR1 a b 1k\nD1 b 0 DX\n.dc V1 0 1 0.5\n.end\n",
     "Warning duplicated parameter IS in model DX.\r\n"},
    {"unknown option", "d\n.options FOO=1\nV1 a 0 1\nR1 a b 1k\nR2 b 0 1k\n.dc V1 0 1 0.5\n.end\n",
     "Warning unknown .options parameter FOO.\r\n"},
    {"negative potential",
     "hot\n.temp 300\n.model NH NMOS(LEVEL=1 VTO=0.7 KP=50u GAMMA=0.4 PHI=0.2)\nVD d 0 DC 1\n"
     "M1 d d 0 0 NH L=2u W=10u\n.dc VD 0 1 0.5\n.end\n",
     "Warning NH temperature adjusted PHI (or PB, VJ, VJE, or VJC) went negative at temperature=300.000000.\r\n"
     "Check model parameter value and or the operating temperature.\r\n"},
};

TEST(ModelWarnings, ReachTheNumericOutput) {
  for (const auto& c : kWarnings) {
    SCOPED_TRACE(c.name);
    const auto r = kvtest::RunDeck(c.deck, 2);
    EXPECT_EQ(r.code, 0) << r.messages;
    EXPECT_NE(r.numericOutput.find(c.expected), std::string::npos) << r.numericOutput;
  }
}

}  // namespace
