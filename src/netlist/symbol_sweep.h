// A symbol swept by a DC run (".DC PARAM name ..."). The build expands
// symbols into the part values as text, so a new value of the symbol
// reaches the built circuit by expanding and evaluating again what reads it:
// first the symbols defined from it, then the part values. Only values the
// built devices keep as plain numbers change in place: the value of a
// resistor, capacitor or inductor, and the DC and AC values of an
// independent source without a waveform. A symbol that reaches anything
// else (a model, a subcircuit call, a device expression, another attribute
// of a part) would leave those at the built value, so such a circuit is not
// bound at all.
#pragma once

#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;

class SymbolSweep {
 public:
  // Finds the symbol (no arguments; the circuit's scope, then the global
  // one) and everything that reads it. False when there is no such symbol or
  // something reads it that cannot change in place.
  bool Bind(NetlistCircuit& c, const std::string& name);
  // The symbol takes `value`; the symbols and part values that read it are
  // evaluated again. 0, or 15055 after a failure was reported on the part.
  int Apply(NetlistCircuit& c, double value);
  // Puts back the value texts the symbols had before the sweep, and the
  // part values with them. Nothing once released.
  void Restore(NetlistCircuit& c);
  bool Bound() const { return bound_; }

 private:
  struct SymbolRef {
    int scope, index;
    std::string value;  // the value text before the sweep
  };
  int Reevaluate(NetlistCircuit& c);
  bool bound_ = false;
  SymbolRef swept_{};
  std::vector<SymbolRef> dependents_;  // in the order they are expanded again
  int passes_ = 0;                     // dependents_ expanded this often
  std::vector<int> parts_;             // parts whose values are evaluated again
};

}  // namespace kv
