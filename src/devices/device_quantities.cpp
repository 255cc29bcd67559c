/*
 * Maps a device record to the place where one of its output quantities is kept, by trying
 * dynamic_cast against one family after another. Some lookups return a solution row or a pointer
 * into the record, which the caller reads itself, while the Present functions fetch the number
 * from gEngine or the record at once. PresentPartCurrent falls back on BranchCurrentEquation, and
 * PresentPartPower builds on PresentPartCurrent and DevicePower. A record that matches no family
 * ends in 0, null or false.
 */
#include "devices/device_quantities.h"

#include "devices/bjt.h"
#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/diode.h"
#include "devices/function_source.h"
#include "devices/gate_junction_fet.h"
#include "devices/independent_source.h"
#include "devices/inductor.h"
#include "devices/laplace_source.h"
#include "devices/lossy_line.h"
#include "devices/mosfet.h"
#include "devices/opamp.h"
#include "devices/passive_common.h"
#include "devices/poly_source.h"
#include "devices/resistor.h"
#include "devices/sample_hold.h"
#include "devices/switches.h"
#include "devices/table_source.h"
#include "devices/transmission_line.h"

namespace kv {

namespace {

double* GateDrainSourceCurrent(GateJunctionFetRecord* f, char pin) {
  switch (pin) {
    case 'G': return &f->igOut;
    case 'D': return &f->idOut;
    case 'S': return &f->isOut;
  }
  return nullptr;
}

// Gate capacitances are named gate first, so the pair S, G yields null and is not swapped.
double* GateCapacitance(GateJunctionFetRecord* f, char first, char second) {
  if (first != 'G') return nullptr;
  return second == 'S' ? &f->capgs : second == 'D' ? &f->capgd : nullptr;
}

}  // namespace

// Row 0 stands for no branch, which is why PresentPartCurrent rejects rows of 0 or less. Current
// outputs return 0 even when their record has a branch field.
int BranchCurrentEquation(const DeviceRecord* d) {
  if (auto* s = dynamic_cast<const SpiceSourceRecord*>(d)) return s->IsVoltage() ? s->branch : 0;
  if (auto* s = dynamic_cast<const SineSourceRecord*>(d)) return s->branch;
  if (auto* s = dynamic_cast<const PulseSourceRecord*>(d)) return s->branch;
  if (auto* s = dynamic_cast<const UserSourceRecord*>(d)) return s->branch;
  if (auto* l = dynamic_cast<const InductorRecord*>(d)) return l->Branch();
  if (auto* f = dynamic_cast<const FunctionSourceRecord*>(d))
    return f->kind == FunctionOutput::Voltage ? f->branch : 0;
  if (auto* h = dynamic_cast<const SampleHoldRecord*>(d)) return h->branch;
  if (auto* e = dynamic_cast<const DependentSourceRecord*>(d)) {
    if (!e->branch) return 0;
    if (e->sourceKind == KindVofV) return e->branch;
    // With branch 12 the output current is in row 13, since row 12 carries the sensed current.
    if (e->sourceKind == KindVofI) return e->branch + 1;
    return 0;
  }
  if (auto* p = dynamic_cast<const PolySourceRecord*>(d)) return p->VoltageOutput() ? p->branch : 0;
  if (auto* l = dynamic_cast<const LaplaceSourceRecord*>(d))
    return CurrentOutput(l->form) ? 0 : OutputBranch(l->form, l->branch);
  if (auto* t = dynamic_cast<const TableSourceRecord*>(d))
    return CurrentOutput(t->form) ? 0 : OutputBranch(t->form, t->branch);
  return 0;
}

double* TerminalCurrent(DeviceRecord* d, char pin) {
  if (auto* q = dynamic_cast<BjtRecord*>(d)) {
    switch (pin) {
      case 'B': return &q->ibOut;
      case 'C': return &q->icOut;
      case 'E': return &q->ieOut;
      case 'S': return &q->isOut;
    }
    return nullptr;
  }
  if (auto* m = dynamic_cast<MosfetRecord*>(d)) {
    switch (pin) {
      case 'G': return &m->igOut;
      case 'D': return &m->idOut;
      case 'S': return &m->isOut;
      case 'B': return &m->ibOut;
    }
    return nullptr;
  }
  if (auto* j = dynamic_cast<GateJunctionFetRecord*>(d)) return GateDrainSourceCurrent(j, pin);
  return nullptr;
}

double* PinCapacitance(DeviceRecord* d, char first, char second) {
  auto is = [&](char a, char b) { return first == a && second == b; };
  // A zero first letter means no pins were named; the second letter is not looked at for these two
  // families.
  if (auto* c = dynamic_cast<CapacitorRecord*>(d)) return first ? nullptr : &c->capacitance;
  if (auto* x = dynamic_cast<DiodeRecord*>(d)) return first ? nullptr : &x->capd;
  if (auto* q = dynamic_cast<BjtRecord*>(d)) {
    if (is('B', 'E')) return &q->capbe;
    if (is('B', 'C')) return &q->capbc;
    if (is('C', 'S')) return &q->capcs;
    return nullptr;
  }
  if (auto* m = dynamic_cast<MosfetRecord*>(d)) {
    if (is('G', 'S')) return &m->capgs;
    if (is('G', 'D')) return &m->capgd;
    if (is('G', 'B')) return &m->capgb;
    if (is('B', 'D')) return &m->capbd;
    if (is('B', 'S')) return &m->capbs;
    return nullptr;
  }
  if (auto* j = dynamic_cast<GateJunctionFetRecord*>(d)) return GateCapacitance(j, first, second);
  return nullptr;
}

// The sources listed here answer only to G, the other families only to D or S. Resistors have no
// stored term, capacitors and inductors no dissipated one, and the semiconductors have both.
double* DevicePower(DeviceRecord* d, char term) {
  if (term == 'G') {
    if (auto* s = dynamic_cast<SpiceSourceRecord*>(d)) return &s->power;
    if (auto* s = dynamic_cast<SineSourceRecord*>(d)) return &s->power;
    if (auto* s = dynamic_cast<PulseSourceRecord*>(d)) return &s->power;
    if (auto* s = dynamic_cast<UserSourceRecord*>(d)) return &s->power;
    if (auto* e = dynamic_cast<DependentSourceRecord*>(d)) return &e->powerGenerated;
    return nullptr;
  }
  const bool dissipated = term == 'D';
  if (term != 'D' && term != 'S') return nullptr;
  if (auto* r = dynamic_cast<ResistorRecord*>(d)) return dissipated ? &r->power : nullptr;
  if (auto* c = dynamic_cast<CapacitorRecord*>(d)) return dissipated ? nullptr : &c->power;
  if (auto* l = dynamic_cast<InductorRecord*>(d)) return dissipated ? nullptr : &l->power;
  if (auto* x = dynamic_cast<DiodeRecord*>(d)) return dissipated ? &x->powerDissipated : &x->powerStored;
  if (auto* q = dynamic_cast<BjtRecord*>(d)) return dissipated ? &q->powerDissipated : &q->powerStored;
  if (auto* m = dynamic_cast<MosfetRecord*>(d)) return dissipated ? &m->powerDissipated : &m->powerStored;
  if (auto* j = dynamic_cast<GateJunctionFetRecord*>(d))
    return dissipated ? &j->powerDissipated : &j->powerStored;
  return nullptr;
}

// Handles the families whose current is not read from a branch row first and leaves the rest to
// the solution. amps is written only when the result is true.
bool PresentPartCurrent(DeviceRecord* d, double& amps) {
  const EngineState& E = gEngine;
  // Row 0 is ground and reads as 0, as does a row past the end of the solution vector, so callers
  // need not check node numbers.
  auto solution = [&](int row) { return row > 0 && size_t(row) < E.Solution.size() ? E.Solution[size_t(row)] : 0.0; };
  if (auto* r = dynamic_cast<ResistorRecord*>(d)) {
    if (r->resistance == 0.0) return false;
    amps = (solution(r->nodeA) - solution(r->nodeB)) / r->resistance;
    return true;
  }
  if (auto* s = dynamic_cast<SwitchBase*>(d)) {
    // Unlike a resistor of 0 ohms, a switch without a positive resistance reports 0 amps and still
    // returns true.
    amps = s->resistance > 0.0 ? (solution(s->nodeA) - solution(s->nodeB)) / s->resistance : 0.0;
    return true;
  }
  if (auto* c = dynamic_cast<CapacitorRecord*>(d)) {
    // The stride is four state entries per capacitor, so index 3 reads entry 12. While the state
    // vector is shorter than that, the current reads as 0.
    const size_t s = size_t(4 * c->index);
    amps = s < E.StateCurrents.size() ? E.StateCurrents[s] : 0.0;
    return true;
  }
  if (auto* x = dynamic_cast<DiodeRecord*>(d)) {
    amps = x->cdOut;
    return true;
  }
  if (auto* s = dynamic_cast<SpiceSourceRecord*>(d); s && !s->IsVoltage()) {
    amps = s->value;
    return true;
  }
  if (auto* g = dynamic_cast<DependentSourceRecord*>(d); g && g->sourceKind != KindVofV && g->sourceKind != KindVofI) {
    amps = g->output;
    return true;
  }
  const int branch = BranchCurrentEquation(d);
  if (branch <= 0) return false;
  amps = solution(branch);
  return true;
}

bool PresentPortCurrent(DeviceRecord* d, int port, double& amps) {
  const EngineState& E = gEngine;
  int branch = 0;
  if (auto* t = dynamic_cast<IdealLineRecord*>(d)) branch = port == 0 ? t->branch1 : t->branch2;
  else if (auto* t = dynamic_cast<LossyLineRecord*>(d)) branch = port == 0 ? t->branch1 : t->branch2;
  // A device that is neither kind of line leaves branch at 0 and fails here, as does a row outside
  // the solution.
  if (branch <= 0 || size_t(branch) >= E.Solution.size()) return false;
  amps = E.Solution[size_t(branch)];
  return true;
}

bool PresentPartPower(DeviceRecord* d, char term, double& watts) {
  const EngineState& E = gEngine;
  auto solution = [&](int row) { return row > 0 && size_t(row) < E.Solution.size() ? E.Solution[size_t(row)] : 0.0; };
  if (term == 'D') {
    double amps = 0;
    // Resistors and switches are worked out from node voltages: 5 V across 1000 ohms gives 5 mA
    // and 25 mW. The comma expression sets watts only once a current was found, so a 0 ohm
    // resistor returns false with watts untouched.
    if (auto* r = dynamic_cast<ResistorRecord*>(d))
      return PresentPartCurrent(d, amps) && ((watts = amps * (solution(r->nodeA) - solution(r->nodeB))), true);
    if (auto* s = dynamic_cast<SwitchBase*>(d))
      return PresentPartCurrent(d, amps) && ((watts = amps * (solution(s->nodeA) - solution(s->nodeB))), true);
  }
  const double* p = DevicePower(d, term);
  if (!p) return false;
  watts = *p;
  return true;
}

int DeviceConditionCode(const DeviceRecord* d) {
  if (auto* x = dynamic_cast<const DiodeRecord*>(d)) return x->condition;
  if (auto* q = dynamic_cast<const BjtRecord*>(d)) return int(q->condition);
  if (auto* m = dynamic_cast<const MosfetRecord*>(d)) return int(m->condition);
  if (auto* j = dynamic_cast<const GateJunctionFetRecord*>(d)) return int(j->condition);
  if (auto* o = dynamic_cast<const OpampRecord*>(d)) return int(o->condition);
  // The enumerator value itself becomes the condition code, so renumbering SwitchState changes
  // what is reported; a switch in transition reports none.
  if (auto* s = dynamic_cast<const SwitchBase*>(d)) return s->switchState == SwitchState::Transition ? 0 : int(s->switchState);
  return 0;
}

}  // namespace kv
