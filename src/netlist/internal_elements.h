// Ordinary device records a part builds inside itself (the level-3 opamp's
// macromodel): each in its family's list, named after the part with a
// suffix and tied to the part, but not registered by name; the devices that
// need a model get a private one with every parameter at its default.
#pragma once

#include <initializer_list>
#include <string>

namespace kv {

class NetlistCircuit;
struct BjtRecord;
struct DiodeRecord;
struct JfetRecord;
struct ModelRecord;
struct PassiveDevice;
struct PolySourceRecord;
struct SpiceSourceRecord;

// One control of a POLY source: a node pair, or the branch current of a
// voltage source.
struct PolyControl {
  int pos = 0, neg = 0;
  const SpiceSourceRecord* source = nullptr;
};

class InternalElements {
 public:
  InternalElements(NetlistCircuit& c, int partIndex);

  // A model of the model-type row, every parameter at its default.
  ModelRecord* DefaultModel(int row, const std::string& suffix);
  // A resistor ('R') or capacitor ('C').
  PassiveDevice* Passive(char letter, const std::string& suffix, int a, int b, double value);
  // A DC voltage or current source (current flows from plus through the
  // source to minus).
  SpiceSourceRecord* Source(bool voltage, const std::string& suffix, int plus, int minus, double value);
  // A POLY source of the kind (kPolyIofV ... kPolyVofI) with the constant
  // term and one linear coefficient per control.
  PolySourceRecord* Poly(int kind, const std::string& suffix, int outPos, int outNeg,
                         std::initializer_list<PolyControl> controls, std::initializer_list<double> coefficients);
  DiodeRecord* Diode(const std::string& suffix, int anode, int cathode, ModelRecord* model);
  BjtRecord* Bjt(const std::string& suffix, int collector, int base, int emitter, ModelRecord* model);
  JfetRecord* Jfet(const std::string& suffix, int drain, int gate, int source, ModelRecord* model);

 private:
  template <class Record>
  Record* Add(const std::string& suffix, int list);
  NetlistCircuit& c_;
  int partIndex_;
  std::string base_;
};

}  // namespace kv
