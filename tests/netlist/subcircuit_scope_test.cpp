// What a subcircuit instance sees: the models, files and kinds its body
// names resolve in the instance's own scope first, then outwards.
#include <gtest/gtest.h>

#include <string>

#include "../common/collected_messages.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace {

using kvtest::Messages;

// The kind of an expanded part, by its full scoped name.
std::string KindOf(const kv::NetlistCircuit& c, const char* name) {
  const kv::SpicePart* p = c.FindPartByName(name, -1);
  return p ? p->kindName : std::string("<no part>");
}

// A transistor read inside a definition takes its polarity from the model it
// names, looked up from the instance's scope outwards, as at the top level.
TEST(SubcircuitScope, TransistorPolarityFromTheModelTheInstanceSees) {
  const std::string deck =
      "polarity\n"
      ".model PTOP PMOS(LEVEL=1)\n"
      ".model QTOP PNP(BF=50)\n"
      ".subckt stage in out vdd\n"
      ".model PIN PMOS(LEVEL=1)\n"
      ".model QLAT LPNP(BF=20)\n"
      "M1 out in vdd vdd PIN\n"
      "M2 out in 0 0 NTOP\n"
      "M3 out in vdd vdd PTOP\n"
      "Q1 out in 0 QTOP\n"
      "Q2 out in 0 0 QTOP\n"
      "Q3 out in 0 QLAT\n"
      ".ends\n"
      ".model NTOP NMOS(LEVEL=1)\n"
      "VDD vdd 0 DC 5\n"
      "X1 a b vdd stage\n"
      "M9 b a vdd vdd PTOP\n"
      ".end\n";
  kv::NetlistMessages().Reset();
  kv::NetlistCircuit c;
  ASSERT_EQ(kv::PrepareCircuit(c, deck, "deck.cir", true), 0) << Messages();
  EXPECT_EQ(KindOf(c, "M9"), "PMOS");
  EXPECT_EQ(KindOf(c, "X1.M1"), "PMOS");
  EXPECT_EQ(KindOf(c, "X1.M2"), "NMOS");
  EXPECT_EQ(KindOf(c, "X1.M3"), "PMOS");
  EXPECT_EQ(KindOf(c, "X1.Q1"), "PNP");
  EXPECT_EQ(KindOf(c, "X1.Q2"), "PNP4");
  EXPECT_EQ(KindOf(c, "X1.Q3"), "PNP");
  kv::ReleaseBuild(c);
}

}  // namespace
