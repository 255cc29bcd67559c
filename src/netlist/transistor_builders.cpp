// Device records of the bipolar, junction and GaAs field-effect transistors:
// the part's pins, its model, the value text (area, OFF, initial
// conditions) and the internal nodes its series resistances need.
#include "netlist/transistor_builders.h"

#include <string>

#include "circuit/component_kind_table.h"
#include "core/text_helpers.h"
#include "devices/bjt.h"
#include "devices/bsim12.h"
#include "devices/bsim3.h"
#include "devices/gaasfet.h"
#include "devices/jfet.h"
#include "devices/mosfet.h"
#include "engine/model_record.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/netlist_circuit.h"
#include "netlist/part_templates.h"

namespace kv {

namespace {

// The model named by the part's MODEL attribute, of the given row.
ModelRecord* PartModel(NetlistCircuit& c, int partIndex, int row) {
  std::string name;
  if (ExpandPartAttribute(c, partIndex, "MODEL", name)) return nullptr;
  return FindEngineModel(c, partIndex, row, std::string(TrimBlanks(name.data())));
}

// Area, OFF and the initial-condition pair of the transistor value text.
struct TransistorValues {
  double area = 1.0;
  int off = 0;
  double ic1 = 0.0, ic2 = 0.0;
};
int ScanTransistorValue(NetlistCircuit& c, int partIndex, TransistorValues& v) {
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  if (ScanPartTemplate(c, partIndex, kTransistorTemplate, value, {&v.area, &v.off, &v.ic1, &v.ic2}))
    return 15055;
  return CheckPartArea(c, partIndex, v.area);
}

// The node behind a series resistance: a new node (named, unless the name is
// empty) when the model gives the resistance, else the terminal itself.
int SeriesNode(NetlistCircuit& c, const ModelRecord* model, int slot, int terminal,
               const std::string& name) {
  const double r = static_cast<size_t>(slot) < model->ownValues.size() ? model->ownValues[slot] : 0.0;
  return r != 0.0 && !IsUnset(r) ? AddInternalNode(c, name) : terminal;
}

template <class Record>
Record* NewTransistor(NetlistCircuit& c, int partIndex, DeviceListId list) {
  auto* d = new Record;
  d->partName = ScopedPartName(c, c.parts[static_cast<size_t>(partIndex)]);
  DeviceListTable[list].Add(d);
  return d;
}

// The record of a bipolar, junction or GaAs transistor part: its model of
// the given row, and the area and OFF of its value text (the initial
// conditions are left in `v` for the family to place).
template <class Record>
int NewTransistorPart(NetlistCircuit& c, int partIndex, int row, DeviceListId list,
                      TransistorValues& v, Record*& record) {
  ModelRecord* model = PartModel(c, partIndex, row);
  if (!model) return 15055;
  if (int e = ScanTransistorValue(c, partIndex, v)) return e;
  record = NewTransistor<Record>(c, partIndex, list);
  record->model = model;
  record->area = v.area;
  record->off = v.off;
  return 0;
}

// Drain, gate and source of a JFET or GaAsFET part, with the internal nodes
// behind RG (when `gatePrimeNode` takes one), RD and RS, numbered in that
// order; its initial conditions are IC=VDS,VGS.
void PlaceGateJunctionFet(NetlistCircuit& c, int partIndex, const TransistorValues& v, int rgSlot,
                          int rdSlot, int rsSlot, GateJunctionFetRecord* f, int* gatePrimeNode) {
  const SpicePart& part = c.parts[static_cast<size_t>(partIndex)];
  f->drainNode = PartNode(part, 0);
  f->gateNode = PartNode(part, 1);
  f->sourceNode = PartNode(part, 2);
  if (gatePrimeNode) *gatePrimeNode = SeriesNode(c, f->model, rgSlot, f->gateNode, {});
  f->drainPrimeNode = SeriesNode(c, f->model, rdSlot, f->drainNode, {});
  f->sourcePrimeNode = SeriesNode(c, f->model, rsSlot, f->sourceNode, {});
  f->icVds = v.ic1;
  f->icVgs = v.ic2;
}

// A model value as entered (0 when not given).
double OwnValue(const ModelRecord* model, int slot) {
  const double v = static_cast<size_t>(slot) < model->ownValues.size() ? model->ownValues[slot] : 0.0;
  return IsUnset(v) ? 0.0 : v;
}

}  // namespace

int BuildBjt(NetlistCircuit& c, int partIndex, bool positive, bool fourPins) {
  const SpicePart& part = c.parts[static_cast<size_t>(partIndex)];
  TransistorValues v;
  BjtRecord* q = nullptr;
  // A PNP part takes a lateral PNP model as well.
  if (int e = NewTransistorPart(c, partIndex, positive ? ModelNPN : ModelLPNP, BjtList, v, q))
    return e;
  ModelRecord* model = q->model;
  q->modelRow = model->type;
  q->colNode = PartNode(part, 0);
  q->baseNode = PartNode(part, 1);
  q->emitNode = PartNode(part, 2);
  q->substNode = fourPins ? PartNode(part, 3) : 0;
  q->basePrimeNode = SeriesNode(c, model, BJTModel::RB, q->baseNode, q->partName + "_base");
  q->emitPrimeNode = SeriesNode(c, model, BJTModel::RE, q->emitNode, q->partName + "_emitter");
  q->colPrimeNode = SeriesNode(c, model, BJTModel::RC, q->colNode, q->partName + "_collector");
  q->type = positive ? 1.0 : -1.0;
  q->icVbe = v.ic1;
  q->icVce = v.ic2;
  return RegisterDevicePart(c, partIndex, q);
}

int BuildJfet(NetlistCircuit& c, int partIndex, bool positive) {
  TransistorValues v;
  JfetRecord* j = nullptr;
  if (int e = NewTransistorPart(c, partIndex, positive ? ModelNJF : ModelPJF, JfetList, v, j))
    return e;
  PlaceGateJunctionFet(c, partIndex, v, -1, JFETModel::RD, JFETModel::RS, j, nullptr);
  j->type = positive ? 1.0 : -1.0;
  return RegisterDevicePart(c, partIndex, j);
}

int BuildGaasfet(NetlistCircuit& c, int partIndex) {
  TransistorValues v;
  GaasfetRecord* z = nullptr;
  if (int e = NewTransistorPart(c, partIndex, ModelGASFET, GaasfetList, v, z)) return e;
  PlaceGateJunctionFet(c, partIndex, v, GASFETModel::RG, GASFETModel::RD, GASFETModel::RS, z,
                       &z->gatePrimeNode);
  return RegisterDevicePart(c, partIndex, z);
}

int BuildMosfet(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[static_cast<size_t>(partIndex)];
  const bool nChannel = part.kind == kKindNmos;
  // The model's LEVEL chose its row: levels 1-3 stay in the NMOS and PMOS rows.
  ModelRecord* model = PartModel(c, partIndex, nChannel ? ModelNMOS : ModelPMOS);
  if (!model) return 15055;
  const bool bsim3 = model->type == ModelNMOS8 || model->type == ModelPMOS8;
  const bool bsim1 = model->type == ModelNMOS4 || model->type == ModelPMOS4;
  const bool bsim2 = model->type == ModelNMOS5 || model->type == ModelPMOS5;
  const bool bsim = bsim1 || bsim2 || bsim3;
  const bool nModel = model->type == ModelNMOS || model->type == ModelNMOS4 ||
                      model->type == ModelNMOS5 || model->type == ModelNMOS8;
  std::string value;
  if (ExpandPartAttribute(c, partIndex, "VALUE", value)) return 15055;
  double multiplier = 1.0, ad = 0.0, as = 0.0, pd = 0.0, ps = 0.0;
  double nrd = -1.0, nrs = -1.0, nrb = 0.0, nrg = 0.0;
  TemplateValue l, w;
  int off = 0;
  double icVds = 0.0, icVgs = 0.0, icVbs = 0.0;
  if (ScanPartTemplate(c, partIndex, kMosfetTemplate, value,
                       {&multiplier, &l, &w, &ad, &as, &pd, &ps, &nrd, &nrs, &nrb, &nrg, &off,
                        &icVds, &icVgs, &icVbs}))
    return 15055;
  MosfetRecord* m = bsim3          ? NewTransistor<Bsim3Record>(c, partIndex, MosfetList)
                    : bsim1 || bsim2 ? NewTransistor<Bsim12Record>(c, partIndex, MosfetList)
                                     : NewTransistor<MosfetRecord>(c, partIndex, MosfetList);
  m->model = model;
  m->multiplier = multiplier > 0.0 ? multiplier : 1.0;
  m->partL = l.value, m->partLGiven = l.given;
  m->partW = w.value, m->partWGiven = w.given;
  m->partAD = ad, m->partAS = as, m->partPD = pd, m->partPS = ps;
  m->NRD = nrd < 0.0 ? 1.0 : nrd;
  m->NRS = nrs < 0.0 ? 1.0 : nrs;
  m->NRB = nrb, m->NRG = nrg;
  m->off = off;
  m->icVds = icVds, m->icVgs = icVgs, m->icVbs = icVbs;
  const double level = OwnValue(model, MOSModel::LEVEL);
  m->level = level != 0.0 ? static_cast<int>(level) : 1;
  const int typeSlot = bsim3 ? int(Bsim3Type) : bsim1 ? int(Bsim1Type) : bsim2 ? int(Bsim2Type) : int(MosType);
  model->values[size_t(typeSlot)] = nModel ? 1.0 : -1.0;
  m->drainNode = PartNode(part, 0);
  m->gateNode = PartNode(part, 1);
  m->sourceNode = PartNode(part, 2);
  m->bulkNode = PartNode(part, 3);
  // A terminal has its internal node when the model gives it a resistance,
  // its own or the sheet resistance over the terminal's squares.
  // (The BSIM tables keep these resistances in slots of their own.)
  static_assert(BSIM1Model::RSH == BSIM3NModel::RSH && BSIM2Model::RSH == BSIM3NModel::RSH &&
                BSIM1Model::RG == BSIM3NModel::RG && BSIM2Model::RB == BSIM3NModel::RB &&
                BSIM1Model::RD == BSIM3NModel::RD && BSIM2Model::RS == BSIM3NModel::RS);
  const double rsh = OwnValue(model, bsim ? BSIM3NModel::RSH : MOSModel::RSH);
  auto inner = [&](int slot, double squares, int terminal) {
    return OwnValue(model, slot) != 0.0 || rsh * squares != 0.0 ? AddInternalNode(c, {}) : terminal;
  };
  m->gatePrimeNode = inner(bsim ? BSIM3NModel::RG : MOSModel::RG, m->NRG, m->gateNode);
  m->drainPrimeNode = inner(bsim ? BSIM3NModel::RD : MOSModel::RD, m->NRD, m->drainNode);
  m->sourcePrimeNode = inner(bsim ? BSIM3NModel::RS : MOSModel::RS, m->NRS, m->sourceNode);
  m->bulkPrimeNode = inner(bsim ? BSIM3NModel::RB : MOSModel::RB, m->NRB, m->bulkNode);
  return RegisterDevicePart(c, partIndex, m);
}

}  // namespace kv
