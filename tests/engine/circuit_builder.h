// A small programmatic circuit builder for engine tests and benchmarks: one
// description of a circuit fills the engine's device lists (as the netlist
// build will) and writes the equivalent SPICE deck for ngspice.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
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

namespace kvtest {

// A waveform of a SPICE-form source, written the same way for both engines.
struct Wave {
  int kind = kv::WaveDC;
  std::vector<double> params;
  std::vector<std::pair<double, double>> pwl;

  static Wave Dc() { return {}; }
  static Wave Pulse(double v1, double v2, double td, double tr, double tf, double pw, double per) {
    return {kv::WavePulse, {v1, v2, td, tr, tf, pw, per}, {}};
  }
  static Wave Sin(double vo, double va, double freq, double td = 0, double df = 0) {
    return {kv::WaveSin, {vo, va, freq, td, df, 0.0}, {}};
  }
  static Wave Exp(double v1, double v2, double td1, double tc1, double td2, double tc2) {
    return {kv::WaveExp, {v1, v2, td1, tc1, td2, tc2}, {}};
  }
  static Wave Sffm(double vo, double va, double fc, double mi, double fm) {
    return {kv::WaveSffm, {vo, va, fc, mi, fm}, {}};
  }
  static Wave Pwl(std::vector<std::pair<double, double>> points) {
    Wave w;
    w.kind = kv::WavePwl;
    w.pwl = std::move(points);
    return w;
  }
};

// A name made of a prefix and a number ("n12").
inline std::string Indexed(const char* prefix, int k) {
  std::string s(prefix);
  s += std::to_string(k);
  return s;
}

inline std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.12g", v);
  return b;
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
    deck_ << name << " " << a << " " << b << " " << Num(ohms) << "\n";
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
    deck_ << name << " " << a << " " << b << " " << Num(farads);
    if (ic) deck_ << " IC=" << Num(*ic);
    deck_ << "\n";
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
    deck_ << name << " " << a << " " << b << " " << Num(henries);
    if (ic) deck_ << " IC=" << Num(*ic);
    deck_ << "\n";
    return d;
  }

  kv::CouplingRecord* K(const std::string& name, kv::InductorRecord* l1, kv::InductorRecord* l2,
                        double k) {
    auto* d = new kv::CouplingRecord;
    d->partName = name;
    d->inductor1 = l1;
    d->inductor2 = l2;
    d->value = k;
    kv::DeviceListTable[kv::CouplingList].Add(d);
    deck_ << name << " " << l1->partName << " " << l2->partName << " " << Num(k) << "\n";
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

  kv::SpiceSourceRecord* V(const std::string& name, const std::string& p, const std::string& n,
                           double dc, const Wave& wave = Wave::Dc()) {
    return Source(kv::kKindVSpice, name, p, n, dc, wave);
  }
  kv::SpiceSourceRecord* I(const std::string& name, const std::string& p, const std::string& n,
                           double dc, const Wave& wave = Wave::Dc()) {
    return Source(31, name, p, n, dc, wave);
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
    if (params[kv::SinRS] != 0.0) {
      s->sourceNode = Node(name + "_plus");
      auto* r = new kv::ResistorRecord;
      r->partName = name + "_RS";
      r->nodeA = s->plusNode;
      r->nodeB = s->sourceNode;
      r->nominalValue = r->value = params[kv::SinRS];
      kv::DeviceListTable[kv::ResistorList].Add(r);
    }
    s->model = model.get();
    kv::gModelLists[kv::ModelSIN].push_back(std::move(model));
    kv::DeviceListTable[kv::SineSourceList].Add(s);
    return s;
  }

  // A D model: LEVEL 1 defaults, then the given parameters by slot.
  kv::ModelRecord* DiodeModel(const std::string& name,
                              const std::vector<std::pair<int, double>>& params) {
    static const double kDefaults[kv::kDiodeParameterCount] = {
        1, 1e-14, 1, 0, 2, 0, 0, 1e-10, 1, 0, 1, 0, 0, 0, 1, 0.5, 0.5, 1.11, 3, 0, 0, 0, 0, 0,
        0, 1, 0, kv::kUnsetValue, kv::kUnsetValue, kv::kUnsetValue, kv::kUnsetValue};
    static const char* const kNames[kv::kDiodeParameterCount] = {
        "LEVEL", "IS", "N", "ISR", "NR", "IKF", "BV", "IBV", "NBV", "IBVL", "NBVL",
        "RS", "TT", "CJO", "VJ", "M", "FC", "EG", "XTI", "TIKF", "TBV1", "TBV2",
        "TRS1", "TRS2", "KF", "AF", "RL", "TNOM", "T_ABS", "T_REL_GLOBAL", "T_REL_LOCAL"};
    auto model = std::make_unique<kv::ModelRecord>();
    model->type = kv::ModelD;
    model->name = name;
    model->ownValues.assign(kDefaults, kDefaults + kv::kDiodeParameterCount);
    model->values.assign(kv::kDiodeSlotCount, 0.0);
    deck_ << ".model " << name << " D(";
    for (const auto& [slot, value] : params) {
      model->ownValues[slot] = value;
      deck_ << " " << kNames[slot] << "=" << Num(value);
    }
    deck_ << " )\n";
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
    deck_ << name << " " << a << " " << k << " " << model->name;
    if (area != 1.0) deck_ << " " << Num(area);
    deck_ << "\n";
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
      d->anodePrimeNode = d->model->ownValues[kv::DRS] != 0.0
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
    const int states = kv::DeviceListTable[kv::CapacitorList].count +
                       kv::DeviceListTable[kv::InductorList].count +
                       kv::DeviceListTable[kv::DiodeList].count;
    kv::AllocateRunVectors(size, states);
    kv::gEngine.MatrixSize = size;
    kv::RestoreNominalValues();
    kv::ApplyToleranceValues();
    if (int e = kv::UpdateModelTemperatures(temperature)) return e;
    return kv::UpdateDeviceTemperatures(temperature);
  }

  // .IC V(node)=value
  void InitialVoltage(const std::string& node, double value) {
    kv::gEngine.InitialConditionTable.push_back({'V', value, 0, Node(node), 0});
    kv::gEngine.HasInitialConditions = 1;
    ic_ << ".ic v(" << node << ")=" << Num(value) << "\n";
  }

  double Voltage(const std::string& node) const {
    if (node == "0") return 0.0;
    return kv::gEngine.Solution[nodes_.at(node)];
  }
  int NodeIndex(const std::string& node) const { return node == "0" ? 0 : nodes_.at(node); }

  // The SPICE deck of the circuit with the given analysis and control lines.
  std::string Deck(const std::string& analysis, const std::string& control = {}) const {
    std::string d = "* kirvane engine comparison\n" + deck_.str() + ic_.str() + analysis + "\n";
    if (!control.empty()) d += ".control\n" + control + ".endc\n";
    return d + ".end\n";
  }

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
    if (kind == kv::KindVofV || kind == kv::KindIofV) {
      deck_ << name << " " << op << " " << on << " " << cp << " " << cn << " " << Num(gain)
            << "\n";
    } else {
      deck_ << "Vsense_" << name << " " << cp << " " << cn << " 0\n";
      deck_ << name << " " << op << " " << on << " Vsense_" << name << " " << Num(gain) << "\n";
    }
    return d;
  }

  kv::SpiceSourceRecord* Source(int kind, const std::string& name, const std::string& p,
                                const std::string& n, double dc, const Wave& wave) {
    auto* s = new kv::SpiceSourceRecord;
    s->partName = name;
    s->componentKind = kind;
    s->plusNode = Node(p);
    s->minusNode = Node(n);
    s->dcValue = dc;
    s->waveKind = wave.kind;
    s->paramCount = static_cast<int>(wave.params.size());
    for (size_t i = 0; i < wave.params.size() && i < 7; ++i) s->params[i] = wave.params[i];
    for (const auto& [t, v] : wave.pwl) {
      kv::PwlItem item;
      item.time = t;
      item.valueText = Num(v);
      s->items.push_back(item);
    }
    kv::DeviceListTable[kv::SpiceSourceList].Add(s);
    deck_ << name << " " << p << " " << n << " DC " << Num(dc);
    static const char* const kKeywords[] = {"", "PULSE", "SIN", "EXP", "PWL", "SFFM"};
    if (wave.kind != kv::WaveDC) {
      deck_ << " " << kKeywords[wave.kind] << "(";
      for (double v : wave.params) deck_ << " " << Num(v);
      for (const auto& [t, v] : wave.pwl) deck_ << " " << Num(t) << " " << Num(v);
      deck_ << " )";
    }
    deck_ << "\n";
    return s;
  }

  std::map<std::string, int> nodes_;
  std::vector<std::string> nodeNames_{"0"};
  std::ostringstream deck_;
  std::ostringstream ic_;
};

}  // namespace kvtest
