// The messages the netlist side collected in a test, one "id text" line each,
// for failure output and for EXPECT_EQ on "nothing reported".
#pragma once

#include <string>

#include "netlist/netlist_messages.h"

namespace kvtest {

inline std::string Messages() {
  std::string all;
  for (const auto& m : kv::NetlistMessages().collected) all += std::to_string(m.id) + " " + m.text + "\n";
  return all;
}

}  // namespace kvtest
