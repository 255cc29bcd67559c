// A small programmatic circuit builder for the engine and device tests that
// need device lists SPICE text cannot make: a controlled source with its own
// sensing branch, the schematic's PUL and SIN sources, circuits the build
// refuses before a run, a capacitor's own TC, parts brought to a temperature
// other than the nominal one, and the device-list mechanics themselves.
// Every other test builds its circuit from SPICE text through the circuit
// build (tests/common/text_circuit.h), and the comparisons with ngspice feed
// both simulators the same text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/device_families.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/resistor.h"
#include "devices/temperature.h"
#include "engine/analysis_prep.h"
#include "engine/device_lists.h"
#include "engine/engine_state.h"
#include "engine/matrix_load.h"
#include "engine/model_record.h"
#include "engine/sim_options.h"
#include "netlist/model_types.h"

namespace kvtest {

// A name made of a prefix and a number ("n12").
inline std::string Indexed(const char* prefix, int k) {
  std::string s(prefix);
  s += std::to_string(k);
  return s;
}

class CircuitBuilder {
 public:
  CircuitBuilder() {
    kv::EndAnalysisRun();
    kv::ResetEngineState();
    kv::ResetRunValues();
    kv::InstallDeviceFamilies();
    kv::ClearMathFaults();
    kv::gCircuit = kv::AnalysisCircuit{};
  }

  int Node(const std::string& name) {
    if (name == "0") return 0;
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return it->second;
    const int n = static_cast<int>(nodeNames_.size());
    nodes_[name] = n;
    nodeNames_.push_back(name);
    return n;
  }

  kv::ResistorRecord* R(const std::string& name, const std::string& a, const std::string& b,
                        double ohms) {
    auto* d = new kv::ResistorRecord;
    d->partName = name;
    d->nodeA = Node(a);
    d->nodeB = Node(b);
    d->nominalValue = d->value = ohms;
    kv::DeviceListTable[kv::ResistorList].Add(d);
    return d;
  }

  kv::CapacitorRecord* C(const std::string& name, const std::string& a, const std::string& b,
                         double farads, const double* ic = nullptr) {
    auto* d = new kv::CapacitorRecord;
    d->partName = name;
    d->nodeA = Node(a);
    d->nodeB = Node(b);
    d->nominalValue = d->value = farads;
    d->index = kv::DeviceListTable[kv::CapacitorList].count;
    if (ic) d->initialVoltage = *ic;
    kv::DeviceListTable[kv::CapacitorList].Add(d);
    return d;
  }

  kv::InductorRecord* L(const std::string& name, const std::string& a, const std::string& b,
                        double henries, const double* ic = nullptr) {
    auto* d = new kv::InductorRecord;
    d->partName = name;
    d->nodeA = Node(a);
    d->nodeB = Node(b);
    d->nominalValue = d->value = henries;
    d->branchOffset = kv::DeviceListTable[kv::InductorList].count + 1;
    if (ic) {
      d->initialCurrent = *ic;
      d->hasInitialCurrent = 1;
    }
    kv::DeviceListTable[kv::InductorList].Add(d);
    return d;
  }

  // E (VofV), G (IofV): controlled by the voltage cp - cn.
  kv::DependentSourceRecord* E(const std::string& name, const std::string& op,
                               const std::string& on, const std::string& cp,
                               const std::string& cn, double gain) {
    return Dependent(kv::KindVofV, name, op, on, cp, cn, gain);
  }
  kv::DependentSourceRecord* G(const std::string& name, const std::string& op,
                               const std::string& on, const std::string& cp,
                               const std::string& cn, double gain) {
    return Dependent(kv::KindIofV, name, op, on, cp, cn, gain);
  }
  // F (IofI), H (VofI): controlled by the current flowing from cp to cn
  // through the source's own zero-volt sensing branch.
  kv::DependentSourceRecord* F(const std::string& name, const std::string& op,
                               const std::string& on, const std::string& cp,
                               const std::string& cn, double gain) {
    return Dependent(kv::KindIofI, name, op, on, cp, cn, gain);
  }
  kv::DependentSourceRecord* H(const std::string& name, const std::string& op,
                               const std::string& on, const std::string& cp,
                               const std::string& cn, double gain) {
    return Dependent(kv::KindVofI, name, op, on, cp, cn, gain);
  }

  // DC sources of the SPICE form.
  kv::SpiceSourceRecord* V(const std::string& name, const std::string& p, const std::string& n,
                           double dc) {
    return Source(kv::kKindVSpice, name, p, n, dc);
  }
  kv::SpiceSourceRecord* I(const std::string& name, const std::string& p, const std::string& n,
                           double dc) {
    return Source(31, name, p, n, dc);
  }

  // The schematic's pulse source driven by a PUL model (VZERO, VONE, P1..P5).
  kv::PulseSourceRecord* PulseSource(const std::string& name, const std::string& p,
                                     const std::string& n, std::vector<double> corners) {
    auto model = std::make_unique<kv::ModelRecord>();
    model->type = kv::ModelPUL;
    model->name = name + "_model";
    model->partName = name;
    model->ownValues = corners;
    model->values = corners;
    auto* s = new kv::PulseSourceRecord;
    s->partName = name;
    s->plusNode = Node(p);
    s->minusNode = Node(n);
    s->model = model.get();
    kv::gModelLists[kv::ModelPUL].push_back(std::move(model));
    kv::DeviceListTable[kv::PulseSourceList].Add(s);
    return s;
  }

  // The schematic's sine source driven by a SIN model (F, A, DC, PH, RS, RP,
  // TAU); a non-zero RS becomes a series resistor to an internal node.
  kv::SineSourceRecord* SineSource(const std::string& name, const std::string& p,
                                   const std::string& n, std::vector<double> params) {
    auto model = std::make_unique<kv::ModelRecord>();
    model->type = kv::ModelSIN;
    model->name = name + "_model";
    model->ownValues = params;
    model->values = params;
    auto* s = new kv::SineSourceRecord;
    s->partName = name;
    s->plusNode = Node(p);
    s->minusNode = Node(n);
    s->sourceNode = s->plusNode;
    if (params[kv::SINModel::RS] != 0.0) {
      s->sourceNode = Node(name + "_plus");
      auto* r = new kv::ResistorRecord;
      r->partName = name + "_RS";
      r->nodeA = s->plusNode;
      r->nodeB = s->sourceNode;
      r->nominalValue = r->value = params[kv::SINModel::RS];
      kv::DeviceListTable[kv::ResistorList].Add(r);
    }
    s->model = model.get();
    kv::gModelLists[kv::ModelSIN].push_back(std::move(model));
    kv::DeviceListTable[kv::SineSourceList].Add(s);
    return s;
  }

  // A D model: the table's defaults, then the given parameters by slot.
  kv::ModelRecord* DiodeModel(const std::string& name,
                              const std::vector<std::pair<int, double>>& params) {
    auto model = std::make_unique<kv::ModelRecord>();
    model->type = kv::ModelD;
    model->name = name;
    const kv::ModelTypeInfo& table = kv::ModelType(kv::kModelD);
    for (int i = 0; i < table.namedCount; ++i)
      model->ownValues.push_back(table.params[i].defaultValue);
    model->values.assign(table.valueSlots, 0.0);
    for (const auto& [slot, value] : params) model->ownValues[slot] = value;
    kv::ModelRecord* raw = model.get();
    kv::gModelLists[kv::ModelD].push_back(std::move(model));
    return raw;
  }

  kv::DiodeRecord* D(const std::string& name, const std::string& a, const std::string& k,
                     kv::ModelRecord* model, double area = 1.0) {
    auto* d = new kv::DiodeRecord;
    d->partName = name;
    d->anodeNode = Node(a);
    d->cathodeNode = Node(k);
    d->model = model;
    d->area = area;
    kv::DeviceListTable[kv::DiodeList].Add(d);
    return d;
  }

  // Numbers the circuit, allocates the run arrays and runs the temperature
  // passes, as the circuit build and the run preparation do. Returns 0 or the
  // temperature passes' code.
  int Finish(double temperature = 27.0) {
    kv::gCircuit.exists = true;
    // Internal anode nodes of diodes with a series resistance.
    for (auto* r = kv::DeviceListTable[kv::DiodeList].head; r; r = r->next) {
      auto* d = static_cast<kv::DiodeRecord*>(r);
      d->anodePrimeNode = d->model->ownValues[kv::DModel::RS] != 0.0
                              ? Node(d->partName + "#internal") : d->anodeNode;
    }
    kv::gCircuit.nodeCount = static_cast<int>(nodeNames_.size()) - 1;
    kv::gCircuit.nodeNames = nodeNames_;
    kv::gCircuit.inductorCount = kv::DeviceListTable[kv::InductorList].count;
    for (auto* r = kv::DeviceListTable[kv::InductorList].head; r; r = r->next) {
      auto* d = static_cast<kv::InductorRecord*>(r);
      kv::gCircuit.nodeNames.push_back(d->partName + "#branch");
      if (d->hasInitialCurrent) {
        kv::gEngine.InitialConditionTable.push_back(
            {'I', d->initialCurrent, 0, d->nodeA, d->nodeB});
        kv::gEngine.HasInitialConditions = 1;
      }
    }
    const int size = kv::NumberSimulatorNodes();
    kv::AllocateRunVectors(size);
    kv::gEngine.MatrixSize = size;
    kv::RestoreNominalValues();
    kv::ApplyToleranceValues();
    if (int e = kv::UpdateModelTemperatures(temperature)) return e;
    return kv::UpdateDeviceTemperatures(temperature);
  }

  double Voltage(const std::string& node) const {
    if (node == "0") return 0.0;
    return kv::gEngine.Solution[nodes_.at(node)];
  }
  int NodeIndex(const std::string& node) const { return node == "0" ? 0 : nodes_.at(node); }

 private:
  kv::DependentSourceRecord* Dependent(int kind, const std::string& name, const std::string& op,
                                       const std::string& on, const std::string& cp,
                                       const std::string& cn, double gain) {
    auto* d = new kv::DependentSourceRecord;
    d->partName = name;
    d->sourceKind = kind;
    d->outPos = Node(op);
    d->outNeg = Node(on);
    d->ctrlPos = Node(cp);
    d->ctrlNeg = Node(cn);
    d->gain = gain;
    kv::DeviceListTable[kv::DependentSourceList].Add(d);
    return d;
  }

  kv::SpiceSourceRecord* Source(int kind, const std::string& name, const std::string& p,
                                const std::string& n, double dc) {
    auto* s = new kv::SpiceSourceRecord;
    s->partName = name;
    s->componentKind = kind;
    s->plusNode = Node(p);
    s->minusNode = Node(n);
    s->dcValue = dc;
    s->waveKind = kv::WaveDC;
    kv::DeviceListTable[kv::SpiceSourceList].Add(s);
    return s;
  }

  std::map<std::string, int> nodes_;
  std::vector<std::string> nodeNames_{"0"};
};

}  // namespace kvtest
