#include "analysis/run_expressions.h"

#include <string>

#include "expr/expression_context.h"

#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/resistor.h"
#include "digital/digital_netlist.h"
#include "engine/engine_state.h"
#include "engine/sim_options.h"
#include "netlist/build_driver.h"
#include "netlist/build_state.h"
#include "netlist/digital_build.h"
#include "netlist/netlist_circuit.h"

namespace kv {

namespace {

class RunExpressionContext : public ExpressionContext {
 public:
  NetlistCircuit* circuit = nullptr;
  int analysis = 0;              // 0 transient, 1 AC, 2 DC
  const double* acSolution = nullptr;
  double outputNoise = 0.0, inputNoise = 0.0;

  int AnalysisIndex() override { return analysis; }
  double* RunVariableAddress(RunVar v) override;
  bool HasNodeVoltages() override { return circuit != nullptr; }
  bool HasDigitalStates() override { return circuit != nullptr && DigitalNodeCount() > 0; }
  const uint16_t* DigitalStateAddress(int node) override;
  int FindNodeNumber(const char* name, int line, bool digital) override;
  int NodeCount(bool digital) override;
  double* NodeVoltageAddress(int node) override;
  bool RealSolution() override { return acSolution == nullptr; }
  void ComplexNodeValue(int node, double* re, double* im) override;
  int ResolvePartQuantity(const PredefinedName& row, const char* part, int mark, PartQuantity& out) override;
  bool ExpandSymbols(const char* text, std::string& out) override;
  double Noise(bool input) override { return input ? inputNoise : outputNoise; }

 private:
  double zero_ = 0.0;
};

RunExpressionContext& Context() {
  static RunExpressionContext context;
  return context;
}

constexpr int kOpVoltage = 11, kOpCurrent = 12;
constexpr int kMsgNoSuchPart = 10412, kMsgWrongPart = 10416;

// The two terminals of a part whose voltage V(part) is the difference.
bool TwoTerminals(const DeviceRecord* d, int* a, int* b) {
  if (auto* p = dynamic_cast<const PassiveDevice*>(d)) {
    *a = p->nodeA;
    *b = p->nodeB;
  } else if (auto* s = dynamic_cast<const SpiceSourceRecord*>(d)) {
    *a = s->plusNode;
    *b = s->minusNode;
  } else if (auto* s1 = dynamic_cast<const SineSourceRecord*>(d)) {
    *a = s1->plusNode;
    *b = s1->minusNode;
  } else if (auto* s2 = dynamic_cast<const PulseSourceRecord*>(d)) {
    *a = s2->plusNode;
    *b = s2->minusNode;
  } else if (auto* dd = dynamic_cast<const DiodeRecord*>(d)) {
    *a = dd->anodeNode;
    *b = dd->cathodeNode;
  } else if (auto* ds = dynamic_cast<const DependentSourceRecord*>(d)) {
    *a = ds->outPos;
    *b = ds->outNeg;
  } else {
    return false;
  }
  return true;
}

double* SolutionEntry(int index) {
  auto& s = gEngine.Solution;
  return index >= 0 && size_t(index) < s.size() ? &s[size_t(index)] : nullptr;
}

// The current through a part, from its first terminal to its second.
bool PartCurrent(DeviceRecord* d, bool ac, PartQuantity& out) {
  out.kind = PartQuantity::kAddress;
  if (auto* r = dynamic_cast<ResistorRecord*>(d)) {
    out.kind = PartQuantity::kResistorCurrent;
    out.nodeA = r->nodeA;
    out.nodeB = r->nodeB;
    out.address = &r->resistance;
    return true;
  }
  if (auto* c = dynamic_cast<CapacitorRecord*>(d)) {
    if (ac) {
      out.kind = PartQuantity::kComplexAddress;
      out.address = c->acCurrent;
      return true;
    }
    const size_t s = size_t(4 * c->index);
    if (s >= gEngine.StateCurrents.size()) return false;
    out.address = &gEngine.StateCurrents[s];
    return true;
  }
  if (auto* l = dynamic_cast<InductorRecord*>(d)) return (out.address = SolutionEntry(l->Branch())) != nullptr;
  if (auto* s = dynamic_cast<SpiceSourceRecord*>(d)) {
    if (s->IsVoltage()) return (out.address = SolutionEntry(s->branch)) != nullptr;
    out.address = &s->value;
    return true;
  }
  if (auto* s1 = dynamic_cast<SineSourceRecord*>(d)) return (out.address = SolutionEntry(s1->branch)) != nullptr;
  if (auto* s2 = dynamic_cast<PulseSourceRecord*>(d)) return (out.address = SolutionEntry(s2->branch)) != nullptr;
  if (auto* u = dynamic_cast<UserSourceRecord*>(d)) return (out.address = SolutionEntry(u->branch)) != nullptr;
  if (auto* dd = dynamic_cast<DiodeRecord*>(d)) {
    if (ac) {
      out.kind = PartQuantity::kComplexAddress;
      out.address = dd->acCurrent;
      return true;
    }
    out.address = &dd->cd;
    return true;
  }
  if (auto* ds = dynamic_cast<DependentSourceRecord*>(d)) {
    // A current-controlled voltage source senses on its first branch; its
    // output current is the entry after it.
    if (ds->sourceKind == KindVofV) return (out.address = SolutionEntry(ds->branch)) != nullptr;
    if (ds->sourceKind == KindVofI) return (out.address = SolutionEntry(ds->branch + 1)) != nullptr;
    out.address = &ds->output;
    return true;
  }
  return false;
}

}  // namespace

void InstallRunExpressionContext(NetlistCircuit* circuit, int analysis) {
  RunExpressionContext& c = Context();
  c.circuit = circuit;
  c.analysis = analysis;
  c.acSolution = nullptr;
  c.outputNoise = c.inputNoise = 0.0;
  SetExpressionContext(&c);
}

void RemoveRunExpressionContext() {
  if (&GetExpressionContext() == &Context()) SetExpressionContext(nullptr);
}

void SetRunComplexSolution(const double* values) { Context().acSolution = values; }

void SetRunNoise(double output, double input) {
  Context().outputNoise = output;
  Context().inputNoise = input;
}

const double* RunTimeVariable() { return &gEngine.SimTime; }
const double* RunFrequencyVariable() { return &gRunValues.acFrequency; }

double* RunExpressionContext::RunVariableAddress(RunVar v) {
  switch (v) {
    case RunVar::Time: return &gEngine.SimTime;
    case RunVar::Freq: return &gRunValues.acFrequency;
    case RunVar::DcInput1: return &gRunValues.dcSweepValue;
    case RunVar::Temp: return &gRunValues.runTemperature;
    case RunVar::TMin: return &gRunValues.TMIN;
    case RunVar::TMax: return &gRunValues.TMAX;
    default: return ExpressionContext::RunVariableAddress(v);
  }
}

int RunExpressionContext::FindNodeNumber(const char* name, int, bool digital) {
  if (!circuit || !name) return -1;
  if (digital) return FindDigitalNode(*circuit, name, 1);
  if (name[0] == '0' && name[1] == 0) return 0;
  const int n = FindBuiltNode(*circuit, name);
  return n >= 0 && n <= GetBuildState().analogNodeCount ? n : -1;
}

int RunExpressionContext::NodeCount(bool digital) {
  return digital ? DigitalNodeCount() : GetBuildState().analogNodeCount;
}

// The simulator's state of the digital node; its table is sized once when
// the circuit is built and lives until the build is released.
const uint16_t* RunExpressionContext::DigitalStateAddress(int node) {
  if (node >= 0 && size_t(node) < gDigital.nodeState.size()) return &gDigital.nodeState[size_t(node)];
  static const uint16_t unknown = kStateX;
  return &unknown;
}

double* RunExpressionContext::NodeVoltageAddress(int node) {
  if (double* v = SolutionEntry(node)) return v;
  zero_ = 0.0;
  return &zero_;
}

void RunExpressionContext::ComplexNodeValue(int node, double* re, double* im) {
  *re = *im = 0.0;
  if (acSolution && node > 0) {
    *re = acSolution[2 * node];
    *im = acSolution[2 * node + 1];
  }
}

int RunExpressionContext::ResolvePartQuantity(const PredefinedName& row, const char* part, int,
                                              PartQuantity& out) {
  if (!circuit || !part) return kMsgNoSuchPart;
  const SpicePart* p = circuit->FindPartByName(part, 1);
  if (!p) return kMsgNoSuchPart;
  const BuildState& st = GetBuildState();
  const size_t index = size_t(p - circuit->parts.data());
  if (index >= st.partDevice.size() || !st.partDevice[index]) return kMsgWrongPart;
  auto* device = static_cast<DeviceRecord*>(st.partDevice[index]);
  if (row.opCode == kOpVoltage) {
    int a = 0, b = 0;
    if (!TwoTerminals(device, &a, &b)) return kMsgWrongPart;
    out.kind = PartQuantity::kNodeDifference;
    out.nodeA = a;
    out.nodeB = b;
    return 0;
  }
  if (row.opCode == kOpCurrent && row.name[1] == 0)
    return PartCurrent(device, analysis == 1, out) ? 0 : kMsgWrongPart;
  return kMsgWrongPart;
}

bool RunExpressionContext::ExpandSymbols(const char* text, std::string& out) {
  if (!circuit) return ExpressionContext::ExpandSymbols(text, out);
  return circuit->symbols.ExpandText(out, 1, text ? text : "", false) == 0;
}

}  // namespace kv
