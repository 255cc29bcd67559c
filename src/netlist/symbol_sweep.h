// A symbol swept by a DC run (".DC PARAM name ..."). The build expands
// symbols into the part values as text, so a new value of the symbol
// reaches the built circuit by expanding and evaluating again what reads it:
// first the symbols defined from it (also the parameters a subcircuit call
// passes to its instance, and the defaults defined from those), then the
// models and part values. Only values the built circuit keeps as plain
// numbers change in place: the value of a resistor, capacitor or inductor,
// the DC and AC values of an independent source without a waveform, and a
// model's numeric parameters. A symbol that reaches anything else (a device
// expression, another attribute of a part, .OPTIONS or .IC) only changes
// with a build: each new value is told as a structure change, and the
// circuit is built again with it. So is a model value that changes the
// circuit's equations (a series resistance to or from zero), which is
// written all the same.
#pragma once

#include <string>
#include <vector>

namespace kv {

class NetlistCircuit;
struct ModelRecord;

class SymbolSweep {
 public:
  // Finds the symbol (no arguments; the circuit's scope, then the global
  // one) and everything that reads it. False when there is no such symbol.
  bool Bind(NetlistCircuit& c, const std::string& name);
  // The symbol takes `value`; the symbols, models and part values that read
  // it are evaluated again. 0, 15055 after a failure was reported on the
  // part or model, or kStructureChanged (nothing reported) when the value
  // reaches the circuit only through a build.
  int Apply(NetlistCircuit& c, double value);
  static constexpr int kStructureChanged = 13583;
  // Puts back the value texts the symbols had before the sweep, and the
  // part values with them. Nothing once released.
  void Restore(NetlistCircuit& c);
  bool Bound() const { return bound_; }

 private:
  struct SymbolRef {
    int scope, index;
    std::string value;  // the value text before the sweep
  };
  // A parameter a subcircuit call passes: its text, expanded in the calling
  // scope, is the instance symbol's value.
  struct CallParamRef {
    SymbolRef symbol;
    int callerScope;
    std::string text;
  };
  struct ModelRef {
    int entry;           // the model table entry
    ModelRecord* model;  // the model the devices read
  };
  // Lists what reads the swept symbol; false when something does that
  // cannot change in place.
  bool FindReaders(NetlistCircuit& c);
  int Reevaluate(NetlistCircuit& c);
  int ReloadModel(NetlistCircuit& c, const ModelRef& m);
  bool bound_ = false;
  bool inPlace_ = false;  // every reader changes in place: no build needed
  SymbolRef swept_{};
  std::vector<SymbolRef> dependents_;  // in the order they are expanded again
  std::vector<CallParamRef> calls_;
  std::vector<ModelRef> models_;
  int passes_ = 0;                     // dependents_ expanded this often
  std::vector<int> parts_;             // parts whose values are evaluated again
};

}  // namespace kv
