// A circuit for engine and device tests made from SPICE text by the real
// circuit build, released (engine run data and everything the build added)
// when it goes out of scope. Tests then drive it with the thin run driver
// and read node voltages and parts by name.
#pragma once

#include <cmath>
#include <string>

#include "collected_messages.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"

namespace kvtest {

class TextCircuit {
 public:
  TextCircuit() = default;
  TextCircuit(const TextCircuit&) = delete;
  TextCircuit& operator=(const TextCircuit&) = delete;
  ~TextCircuit() {
    if (built_) kv::ReleaseBuild(circuit_);
  }

  // Builds the deck (its first line is the title). 0, or the build's code
  // with what it reported in Messages().
  int Build(const std::string& deck) {
    kv::NetlistMessages().Reset();
    built_ = true;
    return kv::BuildCircuit(circuit_, deck, "deck.cir");
  }

  std::string Messages() const { return kvtest::Messages(); }

  // The equation number of a node ("0" is ground); -1 when unknown.
  int Node(const std::string& name) {
    return name == "0" ? 0 : kv::FindBuiltNode(circuit_, name);
  }

  // The node's voltage in the engine's solution; NaN for an unknown node,
  // so that a misspelt probe fails every comparison.
  double Voltage(const std::string& name) {
    const int n = Node(name);
    if (n < 0 || size_t(n) >= kv::gEngine.Solution.size()) return std::nan("");
    return n == 0 ? 0.0 : kv::gEngine.Solution[size_t(n)];
  }

  // The part of the given device list with this name; nullptr when absent.
  template <class Record>
  Record* Part(int list, const std::string& name) const {
    for (auto* r = kv::DeviceListTable[list].head; r; r = r->next)
      if (r->partName == name) return static_cast<Record*>(r);
    return nullptr;
  }

  kv::NetlistCircuit& circuit() { return circuit_; }

 private:
  kv::NetlistCircuit circuit_;
  bool built_ = false;
};

}  // namespace kvtest
