/*
 * Builds device records on behalf of one part of the circuit. Most builders get a blank record
 * from one shared helper, which names it, ties it to the part and files it in a device list, and
 * then fill in nodes and values; resistors and capacitors go through the passive-device factory
 * instead. A transistor's model has to exist first, because its polarity is read from the model.
 */
#include "netlist/internal_elements.h"

#include <algorithm>
#include <memory>

#include "devices/bjt.h"
#include "devices/diode.h"
#include "devices/independent_source.h"
#include "devices/jfet.h"
#include "devices/passive_common.h"
#include "devices/poly_source.h"
#include "engine/model_record.h"
#include "netlist/build_state.h"
#include "netlist/device_builders.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"

namespace kv {

InternalElements::InternalElements(NetlistCircuit& c, int partIndex)
    : c_(c), partIndex_(partIndex), base_(ScopedPartName(c, c.parts[size_t(partIndex)])) {}

// The list number is a plain int, so the compiler can't check it against Record; the caller must
// pair them correctly. The stored part pointer refers to an element of c_.parts and holds only
// while that element stays in place.
template <class Record>
Record* InternalElements::Add(const std::string& suffix, int list) {
  auto* d = new Record;
  d->partName = base_ + "_" + suffix;
  d->part = &c_.parts[size_t(partIndex_)];
  DeviceListTable[list].Add(d);
  return d;
}

ModelRecord* InternalElements::DefaultModel(int row, const std::string& suffix) {
  const ModelTypeInfo& type = ModelType(row);
  auto model = std::make_unique<ModelRecord>();
  model->type = row;
  model->name = base_ + "_" + suffix;
  model->partName = base_;
  model->ownValues.assign(size_t(type.namedCount), kUnsetValue);
  // Text parameters have no numeric default and keep kUnsetValue.
  for (int i = 0; i < type.namedCount; ++i)
    if (type.params[i].kind != kParamText) model->ownValues[size_t(i)] = type.params[i].defaultValue;
  // Sized to the larger count so the copy below always fits: with 3 named parameters and 5 slots,
  // the last two stay 0.0.
  model->values.assign(size_t(std::max(type.valueSlots, type.namedCount)), 0.0);
  std::copy(model->ownValues.begin(), model->ownValues.end(), model->values.begin());
  model->written.assign(size_t(type.namedCount), 0);
  // Taken before the move, which leaves model null.
  ModelRecord* raw = model.get();
  gModelLists[row].push_back(std::move(model));
  return raw;
}

PassiveDevice* InternalElements::Passive(char letter, const std::string& suffix, int a, int b, double value) {
  PassiveValues v;
  v.value = value;
  auto* d = static_cast<PassiveDevice*>(NewPassiveDevice(letter, base_ + "_" + suffix, a, b, v));
  d->part = &c_.parts[size_t(partIndex_)];
  return d;
}

SpiceSourceRecord* InternalElements::Source(bool voltage, const std::string& suffix, int plus, int minus,
                                            double value) {
  auto* s = Add<SpiceSourceRecord>(suffix, SpiceSourceList);
  s->componentKind = voltage ? kKindVSpice : 11;
  s->plusNode = plus;
  s->minusNode = minus;
  s->dcValue = s->value = value;
  s->dcGiven = 1;
  return s;
}

PolySourceRecord* InternalElements::Poly(int kind, const std::string& suffix, int outPos, int outNeg,
                                         std::initializer_list<PolyControl> controls,
                                         std::initializer_list<double> coefficients) {
  auto* s = Add<PolySourceRecord>(suffix, PolySourceList);
  s->polyKind = kind;
  s->kind = kind;
  s->outPos = outPos;
  s->outNeg = outNeg;
  s->inputCount = int(controls.size());
  // Entry 0 stays at its default; controls are stored from index 1.
  s->terms.assign(controls.size() + 1, PolyTerm{});
  int i = 1;
  for (const PolyControl& control : controls) {
    PolyTerm& term = s->terms[size_t(i++)];
    // Keeps the address of the branch field, not its value, so later changes to it are seen here.
    // A source takes precedence over pos and neg.
    if (control.source) term.ctrlBranch = &control.source->branch;
    else term.ctrlPos = control.pos, term.ctrlNeg = control.neg;
  }
  s->coefficientCount = int(coefficients.size());
  // Coefficients also start at index 1, with a zero at each end: {2, 5} is stored as {0, 2, 5, 0}
  // with a count of 2.
  s->coefficients.assign(coefficients.size() + 2, 0.0);
  std::copy(coefficients.begin(), coefficients.end(), s->coefficients.begin() + 1);
  return s;
}

DiodeRecord* InternalElements::Diode(const std::string& suffix, int anode, int cathode, ModelRecord* model) {
  auto* d = Add<DiodeRecord>(suffix, DiodeList);
  // Both anode fields get the same node, so no separate inner node is made.
  d->anodeNode = d->anodePrimeNode = anode;
  d->cathodeNode = cathode;
  d->model = model;
  return d;
}

BjtRecord* InternalElements::Bjt(const std::string& suffix, int collector, int base, int emitter,
                                 ModelRecord* model) {
  auto* q = Add<BjtRecord>(suffix, BjtList);
  q->model = model;
  q->modelRow = model->type;
  q->colNode = q->colPrimeNode = collector;
  q->baseNode = q->basePrimeNode = base;
  q->emitNode = q->emitPrimeNode = emitter;
  // Any model type other than ModelNPN gives -1.0; model must not be null.
  q->type = model->type == ModelNPN ? 1.0 : -1.0;
  return q;
}

JfetRecord* InternalElements::Jfet(const std::string& suffix, int drain, int gate, int source, ModelRecord* model) {
  auto* j = Add<JfetRecord>(suffix, JfetList);
  j->model = model;
  j->drainNode = j->drainPrimeNode = drain;
  j->gateNode = gate;
  j->sourceNode = j->sourcePrimeNode = source;
  // Polarity follows the same scheme, with ModelNJF as the positive case.
  j->type = model->type == ModelNJF ? 1.0 : -1.0;
  return j;
}

}  // namespace kv
