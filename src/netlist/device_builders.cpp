/*
 * Allocates the engine's device records, appends each to its family's list in the global
 * DeviceListTable, and later reads those lists back. The builders fill a record from plain
 * arguments and return it as a DeviceRecord pointer. The accessors cast such a pointer back to its
 * concrete type without checking it, so a caller must pass a device of the right family. The two
 * queries at the end walk the finished lists, so they see only devices added before the call.
 */
#include "netlist/device_builders.h"

#include "devices/bjt.h"
#include "devices/capacitor.h"
#include "devices/dependent_source.h"
#include "devices/diode.h"
#include "devices/function_source.h"
#include "devices/gaasfet.h"
#include "devices/independent_source.h"
#include "devices/laplace_source.h"
#include "devices/lossy_line.h"
#include "devices/poly_source.h"
#include "devices/sample_hold.h"
#include "devices/switches.h"
#include "devices/table_source.h"
#include "devices/transmission_line.h"
#include "devices/inductor.h"
#include "devices/magnetic_core.h"
#include "devices/jfet.h"
#include "devices/mosfet.h"
#include "devices/resistor.h"
#include "digital/bridges.h"

namespace kv {

// Any letter other than 'R' or 'C' builds an inductor. Fields that don't suit the family are
// ignored: tc1 and tc2 reach only resistors, the initial value only capacitors and inductors.
DeviceRecord* NewPassiveDevice(char letter, const std::string& partName, int a, int b,
                               const PassiveValues& v) {
  PassiveDevice* d = nullptr;
  if (letter == 'R') {
    auto* r = new ResistorRecord;
    r->tc1 = v.tc1;
    r->tc2 = v.tc2;
    r->tc1Given = v.tc1Given;
    r->tc2Given = v.tc2Given;
    DeviceListTable[ResistorList].Add(r);
    d = r;
  } else if (letter == 'C') {
    auto* cap = new CapacitorRecord;
    // Read before Add, so it is the number of capacitors already listed: with two in the list, the
    // new one gets index 2.
    cap->index = DeviceListTable[CapacitorList].count;
    if (v.initialGiven) {
      cap->initialVoltage = v.initial;
      cap->hasInitialVoltage = 1;
    }
    DeviceListTable[CapacitorList].Add(cap);
    d = cap;
  } else {
    auto* ind = new InductorRecord;
    // Counted from 1, unlike the capacitor index: with two inductors already listed, the new one
    // gets offset 3. This too must be read before Add.
    ind->branchOffset = DeviceListTable[InductorList].count + 1;
    if (v.initialGiven) {
      ind->initialCurrent = v.initial;
      ind->hasInitialCurrent = 1;
    }
    DeviceListTable[InductorList].Add(ind);
    d = ind;
  }
  // The fields shared by all three families are set through the base class, after the record has
  // joined its list.
  d->partName = partName;
  d->nodeA = a;
  d->nodeB = b;
  // Both values start equal; the temperature coefficients are not applied here.
  d->nominalValue = d->value = v.value;
  d->model = v.model;
  return d;
}

void PassiveNodes(const DeviceRecord* device, int* a, int* b) {
  const auto* d = static_cast<const PassiveDevice*>(device);
  *a = d->nodeA;
  *b = d->nodeB;
}

void SetInductorInitialCurrent(DeviceRecord* inductor, double current) {
  auto* l = static_cast<InductorRecord*>(inductor);
  l->initialCurrent = current;
  // The flag is separate from the value, so an initial current of 0 still counts as given.
  l->hasInitialCurrent = 1;
}

// Both inductors must be built first: the coupling keeps pointers to their records, not their
// names, and leaves the inductors themselves unchanged.
DeviceRecord* NewInductorCoupling(const std::string& partName, DeviceRecord* l1, DeviceRecord* l2,
                                  double k) {
  auto* pair = new CouplingRecord;
  pair->partName = partName;
  pair->inductor1 = static_cast<InductorRecord*>(l1);
  pair->inductor2 = static_cast<InductorRecord*>(l2);
  pair->value = k;
  DeviceListTable[CouplingList].Add(pair);
  return pair;
}

DeviceRecord* NewMagneticCore(const std::string& partName, const ModelRecord* model) {
  auto* core = new CoreRecord;
  core->partName = partName;
  core->model = model;
  DeviceListTable[CoreList].Add(core);
  return core;
}

void WindOn(DeviceRecord* inductor, const DeviceRecord* core) {
  // The inductor holds a non-const core pointer while this interface hands cores out as const,
  // hence the const_cast. A second call replaces the earlier core, and null detaches it.
  static_cast<InductorRecord*>(inductor)->core = static_cast<CoreRecord*>(const_cast<DeviceRecord*>(core));
}

const DeviceRecord* WindingCore(const DeviceRecord* inductor) {
  return static_cast<const InductorRecord*>(inductor)->core;
}

const ModelRecord* CoreModelOf(const DeviceRecord* core) { return static_cast<const CoreRecord*>(core)->model; }

DeviceRecord* NewLinearDependentSource(const std::string& partName, int kind, int outPos, int outNeg,
                                       int ctrlPos, int ctrlNeg, double gain) {
  auto* d = new DependentSourceRecord;
  d->partName = partName;
  // VisitCircuitBranches later picks the branches to report by this kind.
  d->sourceKind = kind;
  d->outPos = outPos;
  d->outNeg = outNeg;
  d->ctrlPos = ctrlPos;
  d->ctrlNeg = ctrlNeg;
  d->gain = gain;
  DeviceListTable[DependentSourceList].Add(d);
  return d;
}

bool AnySourceHasAcMagnitude() {
  // For these three families the presence of one source is enough; no magnitude is read. Only the
  // sources in SpiceSourceList are tested one by one, and a negative magnitude counts as well.
  if (DeviceListTable[SineSourceList].count || DeviceListTable[PulseSourceList].count ||
      DeviceListTable[UserSourceList].count)
    return true;
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next)
    if (static_cast<SpiceSourceRecord*>(r)->acMagnitude != 0.0) return true;
  return false;
}

// One device may be reported several times, once per internal branch, always with its own record
// as the third argument. Capacitors have no loop here, as they carry no direct current.
void VisitCircuitBranches(bool voltageOnly, bool skipInductors,
                          const std::function<void(int, int, const DeviceRecord*)>& visit) {
  if (!voltageOnly)
    for (auto* r = DeviceListTable[ResistorList].head; r; r = r->next) {
      auto* d = static_cast<ResistorRecord*>(r);
      visit(d->nodeA, d->nodeB, r);
    }
  // Independent of voltageOnly: an inductor fixes its voltage at zero for direct current and also
  // conducts it, so it belongs to both walks unless skipped.
  if (!skipInductors)
    for (auto* r = DeviceListTable[InductorList].head; r; r = r->next) {
      auto* d = static_cast<InductorRecord*>(r);
      visit(d->nodeA, d->nodeB, r);
    }
  if (!voltageOnly)
    for (DeviceListId list : {SwitchList, VSwitchList, ISwitchList})
      for (auto* r = DeviceListTable[list].head; r; r = r->next) {
        auto* s = static_cast<SwitchBase*>(r);
        visit(s->nodeA, s->nodeB, r);
      }
  if (!voltageOnly)
    for (auto* r = DeviceListTable[DiodeList].head; r; r = r->next) {
      auto* d = static_cast<DiodeRecord*>(r);
      // Two branches in series through the internal anode node; without either one, anode and
      // cathode would not appear connected.
      visit(d->anodeNode, d->anodePrimeNode, r);
      visit(d->anodePrimeNode, d->cathodeNode, r);
    }
  if (!voltageOnly) {
    for (auto* r = DeviceListTable[BjtList].head; r; r = r->next) {
      auto* q = static_cast<BjtRecord*>(r);
      // Each terminal is tied to its internal node, then the three internal nodes are joined
      // pairwise, so all six nodes end up connected.
      visit(q->baseNode, q->basePrimeNode, r);
      visit(q->emitNode, q->emitPrimeNode, r);
      visit(q->colNode, q->colPrimeNode, r);
      visit(q->basePrimeNode, q->emitPrimeNode, r);
      visit(q->basePrimeNode, q->colPrimeNode, r);
      visit(q->emitPrimeNode, q->colPrimeNode, r);
    }
    for (auto* r = DeviceListTable[JfetList].head; r; r = r->next) {
      auto* j = static_cast<JfetRecord*>(r);
      visit(j->drainNode, j->drainPrimeNode, r);
      visit(j->sourceNode, j->sourcePrimeNode, r);
      visit(j->drainPrimeNode, j->sourcePrimeNode, r);
      // The gate has no internal node here, so it joins the inner drain and source directly.
      visit(j->gateNode, j->drainPrimeNode, r);
      visit(j->gateNode, j->sourcePrimeNode, r);
    }
    for (auto* r = DeviceListTable[GaasfetList].head; r; r = r->next) {
      auto* z = static_cast<GaasfetRecord*>(r);
      visit(z->gateNode, z->gatePrimeNode, r);
      visit(z->drainNode, z->drainPrimeNode, r);
      visit(z->sourceNode, z->sourcePrimeNode, r);
      visit(z->gatePrimeNode, z->drainPrimeNode, r);
      visit(z->gatePrimeNode, z->sourcePrimeNode, r);
      visit(z->drainPrimeNode, z->sourcePrimeNode, r);
    }
    for (auto* r = DeviceListTable[MosfetList].head; r; r = r->next) {
      auto* m = static_cast<MosfetRecord*>(r);
      // The gate's only branch. Nothing links the inner gate to channel or bulk, so a node that
      // touches only MOSFET gates gets no direct-current path from them.
      visit(m->gateNode, m->gatePrimeNode, r);
      visit(m->drainNode, m->drainPrimeNode, r);
      visit(m->sourceNode, m->sourcePrimeNode, r);
      visit(m->bulkNode, m->bulkPrimeNode, r);
      visit(m->drainPrimeNode, m->sourcePrimeNode, r);
      visit(m->bulkPrimeNode, m->drainPrimeNode, r);
      visit(m->bulkPrimeNode, m->sourcePrimeNode, r);
    }
  }
  for (auto* r = DeviceListTable[SpiceSourceList].head; r; r = r->next) {
    auto* s = static_cast<SpiceSourceRecord*>(r);
    // Current sources are left out in both modes, so they never count as a connection between
    // their nodes.
    if (s->IsVoltage()) visit(s->plusNode, s->minusNode, r);
  }
  // The model sources of the schematic and its user (waveform file)
  // sources are voltage sources too; the sine source drives its nodes
  // behind its series resistance.
  for (auto* r = DeviceListTable[PulseSourceList].head; r; r = r->next) {
    auto* p = static_cast<PulseSourceRecord*>(r);
    visit(p->plusNode, p->minusNode, r);
  }
  for (auto* r = DeviceListTable[UserSourceList].head; r; r = r->next) {
    auto* u = static_cast<UserSourceRecord*>(r);
    visit(u->plusNode, u->minusNode, r);
  }
  if (!voltageOnly)
    for (auto* r = DeviceListTable[SineSourceList].head; r; r = r->next) {
      auto* s = static_cast<SineSourceRecord*>(r);
      visit(s->plusNode, s->minusNode, r);
    }
  if (!voltageOnly)
    for (auto* r = DeviceListTable[PolySourceList].head; r; r = r->next) {
      auto* p = static_cast<PolySourceRecord*>(r);
      // Only the output pair is reported, not the controls.
      visit(p->outPos, p->outNeg, r);
    }
  for (auto* r = DeviceListTable[DependentSourceList].head; r; r = r->next) {
    auto* d = static_cast<DependentSourceRecord*>(r);
    // The two tests are independent: VofI reports output and sensing branch, VofV only its output,
    // IofI only its sensing branch, and IofV nothing.
    if (d->sourceKind == KindVofV || d->sourceKind == KindVofI) visit(d->outPos, d->outNeg, r);
    if (d->sourceKind == KindIofI || d->sourceKind == KindVofI) visit(d->ctrlPos, d->ctrlNeg, r);
  }
  for (auto* r = DeviceListTable[SampleHoldList].head; r; r = r->next) {
    auto* s = static_cast<SampleHoldRecord*>(r);
    visit(s->outPos, s->outNeg, r);
  }
  for (auto* r = DeviceListTable[FunctionSourceList].head; r; r = r->next) {
    auto* s = static_cast<FunctionSourceRecord*>(r);
    // A function source with a current output reports no branch in either mode.
    if (s->kind == FunctionOutput::Voltage) visit(s->outPos, s->outNeg, r);
  }
  // Behavioural controlled sources: voltage outputs and sensing branches.
  auto controlled = [&](const auto* s, const DeviceRecord* r) {
    // As with the linear sources, a form with current input and voltage output yields two visits,
    // and one with voltage input and current output yields none.
    if (!CurrentOutput(s->form)) visit(s->outPos, s->outNeg, r);
    if (CurrentInput(s->form)) visit(s->inPos, s->inNeg, r);
  };
  for (DeviceListId list : {LaplaceSourceList, LaplaceTableList})
    for (auto* r = DeviceListTable[list].head; r; r = r->next) controlled(static_cast<LaplaceSourceRecord*>(r), r);
  for (auto* r = DeviceListTable[TableSourceList].head; r; r = r->next)
    controlled(static_cast<TableSourceRecord*>(r), r);
  for (auto* r = DeviceListTable[IdealLineList].head; r; r = r->next) {
    // A full walk reports four branches, two in series per port; a voltageOnly walk reports just
    // the two inner sources. No branch joins port 1 to port 2.
    auto* l = static_cast<IdealLineRecord*>(r);
    // Each port: Z0 in series with the source of the arriving wave.
    if (!voltageOnly) visit(l->port1Pos, l->port1Internal, r);
    if (!voltageOnly) visit(l->port2Pos, l->port2Internal, r);
    visit(l->port1Internal, l->port1Neg, r);
    visit(l->port2Internal, l->port2Neg, r);
  }
  // A lossy line joins the two pins of each port.
  if (!voltageOnly)
    for (auto* r = DeviceListTable[LossyLineList].head; r; r = r->next) {
      auto* l = static_cast<LossyLineRecord*>(r);
      visit(l->port1Pos, l->port1Neg, r);
      visit(l->port2Pos, l->port2Neg, r);
    }
  // skipInductors is not passed on, so it has no effect on these branches.
  VisitDigitalAnalogBranches(voltageOnly, visit);
}

}  // namespace kv
