// A small digital circuit made the way the circuit build hands one over
// (parts with node numbers, timing and I/O models), run through the digital
// set-up and the run start, then time point by time point the way the
// transient loop drives a circuit without analog nodes. Every accepted time
// point's node changes are recorded as (tick, node, level character).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "digital/digital_netlist.h"
#include "digital/digital_run.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "engine/time_points.h"
#include "platform/random.h"

namespace kvtest {

struct DigitalEvent {
  uint32_t tick;
  std::string node;
  char level;
  bool operator==(const DigitalEvent& o) const { return tick == o.tick && node == o.node && level == o.level; }
};

inline std::string ToString(const std::vector<DigitalEvent>& events) {
  std::string s;
  for (const auto& e : events) s += std::to_string(e.tick) + " " + e.node + " " + e.level + "\n";
  return s;
}

// Not given: the model fills it from the others.
constexpr double kNotGiven = -1.0;

class DigitalCircuit {
 public:
  DigitalCircuit() {
    kv::ResetEngineState();
    kv::ResetRunValues();
    kv::ResetSimOptions();
    kv::ClearTimePointList();
    kv::SetEngineMessageHook([this](const kv::EngineMessage& m) {
      messages += std::to_string(m.id) + " " + m.text + (m.partName.empty() ? "" : " [" + m.partName + "]") + "\n";
    });
    kv::gRunValues.numericOutput = [this](const std::string& text) { output += text; };
  }
  ~DigitalCircuit() {
    kv::FreeDigitalSimulation();
    kv::ClearTimePointList();
    kv::SetEngineMessageHook(nullptr);
    kv::ResetRunValues();
  }
  DigitalCircuit(const DigitalCircuit&) = delete;
  DigitalCircuit& operator=(const DigitalCircuit&) = delete;

  int Node(const std::string& name) {
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return it->second;
    const int n = int(nodes_.size()) + 1;
    nodes_[name] = n;
    names_[n] = name;
    return n;
  }
  std::string NameOf(int node) const {
    auto it = names_.find(node);
    return it == names_.end() ? "#" + std::to_string(node) : it->second;
  }

  // An I/O model with the given drive resistances (and input and output loads).
  int IoModel(double drvh = 50, double drvl = 50, double inld = 0, double outld = 0) {
    kv::DigitalModel m;
    m.name = "IO" + std::to_string(input.models.size());
    m.values.assign(21, 0.0);
    m.texts.assign(21, std::string());
    m.values[0] = inld;
    m.values[1] = outld;
    m.values[2] = drvh;
    m.values[3] = drvl;
    input.models.push_back(m);
    return int(input.models.size()) - 1;
  }
  // A timing model of `size` values, all not given except those listed
  // (index, value).
  int TimingModel(int size, std::initializer_list<std::pair<int, double>> given) {
    kv::DigitalModel m;
    m.name = "T" + std::to_string(input.models.size());
    m.values.assign(size_t(size), kNotGiven);
    m.texts.assign(size_t(size), std::string());
    for (auto [index, value] : given) m.values[size_t(index)] = value;
    input.models.push_back(m);
    return int(input.models.size()) - 1;
  }
  // A gate model: TPLH and TPHL triples (min, typ, max).
  int GateModel(double lh[3], double hl[3]) {
    return TimingModel(6, {{0, lh[0]}, {1, lh[1]}, {2, lh[2]}, {3, hl[0]}, {4, hl[1]}, {5, hl[2]}});
  }

  kv::DigitalPart& Part(int kind, const std::string& name, std::initializer_list<std::string> pins, int timing,
                        int io) {
    kv::DigitalPart p;
    p.kind = kind;
    p.name = name;
    for (const auto& pin : pins) {
      p.nodes.push_back(Node(pin));
      p.nodeNames.push_back(pin);
    }
    p.timingModel = timing;
    p.ioModel = io;
    p.source = int(input.parts.size());
    input.parts.push_back(p);
    return input.parts.back();
  }
  kv::DigitalPart& Stim(const std::string& name, std::initializer_list<std::string> pins, const std::string& format,
                        const std::string& command, int io) {
    kv::DigitalPart& p = Part(kv::kDigStim, name, pins, -1, io);
    p.attributes.push_back({"FORMAT", format});
    p.attributes.push_back({"COMMAND", command});
    return p;
  }

  int SetUp() {
    input.nodeCount = int(nodes_.size());
    return kv::SetUpDigitalSimulation(input);
  }

  // The transient run of a circuit without analog nodes, up to `finalTime`
  // (the tick is finalTime x 1e-9). With the operating point the network
  // settles first. 0, or the code of the first failure.
  int Run(double finalTime, bool operatingPoint = false, double startTime = 0) {
    auto& E = kv::gEngine;
    auto& R = kv::gRunValues;
    auto& T = kv::TimePointList;
    events.clear();
    kv::ClearTimePointList();
    R.currentAnalysis = 0;
    R.TMIN = startTime;
    R.TMAX = finalTime;
    E.OpPhaseActive = operatingPoint;
    E.RunPhase = kv::RunPhase::OperatingPoint;
    T.hintEnabled = true;
    kv::InsertTimePoint(0, 0, 0, 0, 0, 0, 0);
    kv::InsertTimePoint(1000000000u, 0, 0, 0, 0, 0, 0);
    if (int e = kv::BeginDigitalTransient(startTime, finalTime, false)) return e;
    T.hintEnabled = false;
    kv::ApplyInitialDigitalStates();
    if (operatingPoint) {
      if (int e = kv::SettleDigital()) return e;
      E.OpPhaseActive = 0;
    }
    E.RunPhase = kv::RunPhase::TimePoints;
    std::vector<char> seen(size_t(kv::gDigital.nodeCount) + 2, 0);
    for (int n = 1; n <= kv::gDigital.nodeCount; ++n) seen[size_t(n)] = kv::DigitalStateToChar(kv::gDigital.nodeState[size_t(n)]);
    initial = seen;
    while (T.head) {
      const uint32_t tick = T.head->tick;
      bool digital = false;
      for (kv::TimePoint* e = T.head; e && e->tick == tick; e = e->next) digital |= e->isDigital && e->node > 0;
      if (digital) {
        bool analog = false;
        if (int e = kv::DigitalTimePoint(tick, &analog)) return e;
      }
      while (T.head && T.head->tick == tick) kv::PopTimePoint();
      if (int e = kv::AcceptDigitalTimePoint(tick * T.tickLength)) return e;
      for (int n = 1; n <= kv::gDigital.nodeCount; ++n) {
        const char c = kv::DigitalStateToChar(kv::gDigital.nodeState[size_t(n)]);
        if (c != seen[size_t(n)]) {
          events.push_back({tick, NameOf(n), c});
          seen[size_t(n)] = c;
        }
      }
    }
    return 0;
  }

  // The recorded events of the named nodes only.
  std::vector<DigitalEvent> EventsOf(std::initializer_list<std::string> names) const {
    std::vector<DigitalEvent> out;
    for (const auto& e : events)
      for (const auto& n : names)
        if (e.node == n) out.push_back(e);
    return out;
  }
  char InitialLevel(const std::string& name) { return initial[size_t(Node(name))]; }

  kv::DigitalCircuitInput input;
  std::vector<DigitalEvent> events;
  std::vector<char> initial;
  std::string messages;
  std::string output;

 private:
  std::map<std::string, int> nodes_;
  std::map<int, std::string> names_;
};

// Ticks of a time in nanoseconds when the run's final time is 1 ms (1 ps ticks).
constexpr uint32_t Ns(double ns) { return uint32_t(ns * 1000.0 + 0.5); }

}  // namespace kvtest
