// The candidates a stepped parameter, a sensitivity input or an optimiser
// target may name in the built circuit: the parts, models and symbols
// (targets), and the numbers each of them offers (parameters). The Stepping,
// sensitivity and optimiser dialogs fill their lists from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;

// The collector of candidate names: every entry once (the same owner and
// exactly the same name), in the order found.
struct ParamNameList {
  struct Entry {
    std::string owner;  // the target a parameter belongs to ("" for targets)
    std::string name;
    uint32_t flags = 0;  // the stepping kind bit it was listed under, with 0x11
  };
  std::vector<Entry> entries;
  // 1 offers every numeric parameter; 0 only those a sensitivity analysis
  // takes by default (with `sensitivity` set): a part's own value and the
  // parameters a model's statement gives.
  bool allParameters = true;
  // The exclusions of the sensitivity analysis: no inductors, capacitors,
  // couplings, non-analog parts or their models; sources offer "dc.value".
  bool sensitivity = false;

  void Add(const std::string& name, const std::string& owner, uint32_t flags);
  int Count() const { return int(entries.size()); }
  std::vector<std::string> Names() const;
};

// The targets of a kind (kStepComponent, kStepModel or kStepSymbolic):
// the top-level parts that have a model or a number to step, the models
// ("type name"), the circuit's plain numeric symbols.
void ListStepTargets(NetlistCircuit& c, uint32_t kind, ParamNameList& out);

// The parameters a target of a kind offers, in the order a designer meets
// them: "Value" first (with `valueFirst`, and for a part that has one), a
// MOSFET's "value." names, a line's constants, a source's keywords of its
// waveform, then the model's numeric parameters. A symbol has none.
void ListStepParameters(NetlistCircuit& c, uint32_t kind, const std::string& target, ParamNameList& out,
                        bool valueFirst = false);

}  // namespace kv
