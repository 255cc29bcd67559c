// Device records of the bipolar, junction and GaAs field-effect transistors:
// the part's pins, its model, the value text (area, OFF, initial
// conditions) and the internal nodes its series resistances need.
#include "netlist/transistor_builders.h"

#include <string>

#include "core/text_helpers.h"
#include "devices/bjt.h"
#include "devices/gaasfet.h"
#include "devices/jfet.h"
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
  if (v.area == 0.0) return ReportPartError(c, partIndex, 10840, FormatBuildMessage(10840));
  return 0;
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

}  // namespace

int BuildBjt(NetlistCircuit& c, int partIndex, bool positive, bool fourPins) {
  const SpicePart& part = c.parts[static_cast<size_t>(partIndex)];
  // A PNP part takes a lateral PNP model as well.
  ModelRecord* model = PartModel(c, partIndex, positive ? ModelNPN : ModelLPNP);
  if (!model) return 15055;
  TransistorValues v;
  if (int e = ScanTransistorValue(c, partIndex, v)) return e;
  auto* q = NewTransistor<BjtRecord>(c, partIndex, BjtList);
  q->model = model;
  q->modelRow = model->type;
  q->colNode = PartNode(part, 0);
  q->baseNode = PartNode(part, 1);
  q->emitNode = PartNode(part, 2);
  q->substNode = fourPins ? PartNode(part, 3) : 0;
  q->basePrimeNode = SeriesNode(c, model, BJTModel::RB, q->baseNode, q->partName + "_base");
  q->emitPrimeNode = SeriesNode(c, model, BJTModel::RE, q->emitNode, q->partName + "_emitter");
  q->colPrimeNode = SeriesNode(c, model, BJTModel::RC, q->colNode, q->partName + "_collector");
  q->type = positive ? 1.0 : -1.0;
  q->area = v.area;
  q->off = v.off;
  q->icVbe = v.ic1;
  q->icVce = v.ic2;
  return RegisterDevicePart(c, partIndex, q);
}

int BuildJfet(NetlistCircuit& c, int partIndex, bool positive) {
  const SpicePart& part = c.parts[static_cast<size_t>(partIndex)];
  ModelRecord* model = PartModel(c, partIndex, positive ? ModelNJF : ModelPJF);
  if (!model) return 15055;
  TransistorValues v;
  if (int e = ScanTransistorValue(c, partIndex, v)) return e;
  auto* j = NewTransistor<JfetRecord>(c, partIndex, JfetList);
  j->model = model;
  j->drainNode = PartNode(part, 0);
  j->gateNode = PartNode(part, 1);
  j->sourceNode = PartNode(part, 2);
  j->drainPrimeNode = SeriesNode(c, model, JFETModel::RD, j->drainNode, {});
  j->sourcePrimeNode = SeriesNode(c, model, JFETModel::RS, j->sourceNode, {});
  j->type = positive ? 1.0 : -1.0;
  j->area = v.area;
  j->off = v.off;
  j->icVds = v.ic1;  // IC=VDS,VGS
  j->icVgs = v.ic2;
  return RegisterDevicePart(c, partIndex, j);
}

int BuildGaasfet(NetlistCircuit& c, int partIndex) {
  const SpicePart& part = c.parts[static_cast<size_t>(partIndex)];
  ModelRecord* model = PartModel(c, partIndex, ModelGASFET);
  if (!model) return 15055;
  TransistorValues v;
  if (int e = ScanTransistorValue(c, partIndex, v)) return e;
  auto* z = NewTransistor<GaasfetRecord>(c, partIndex, GaasfetList);
  z->model = model;
  z->drainNode = PartNode(part, 0);
  z->gateNode = PartNode(part, 1);
  z->sourceNode = PartNode(part, 2);
  z->gatePrimeNode = SeriesNode(c, model, GASFETModel::RG, z->gateNode, {});
  z->drainPrimeNode = SeriesNode(c, model, GASFETModel::RD, z->drainNode, {});
  z->sourcePrimeNode = SeriesNode(c, model, GASFETModel::RS, z->sourceNode, {});
  z->area = v.area;
  z->off = v.off;
  z->icVds = v.ic1;  // IC=VDS,VGS
  z->icVgs = v.ic2;
  return RegisterDevicePart(c, partIndex, z);
}

}  // namespace kv
