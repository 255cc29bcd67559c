/*
 * Joins the analog and digital halves of a circuit during its build. InsertInterfaces finds the
 * nodes that carry both kinds of pin, moves the digital pins to a new node and appends the calls
 * that bridge the two, recording each pair in c.splitNodes. Once the nodes are numbered,
 * SetUpCircuitDigital gives the digital nodes numbers of their own, copies parts and models into a
 * DigitalCircuitInput and hands that to the simulator. The numbering stays in one process-wide
 * DigitalBuild, which FindDigitalNode, BuildDisplayParts and DigitalNodeName read, so their
 * answers belong to the circuit set up last.
 */
#include "netlist/digital_build.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "circuit/component_kind_table.h"
#include "core/c_locale.h"
#include "core/message_texts.h"
#include "core/pending_error.h"
#include "core/preferences.h"
#include "devices/display_devices.h"
#include "digital/digital_netlist.h"
#include "netlist/build_state.h"
#include "netlist/component_expansion.h"
#include "netlist/model_types.h"
#include "netlist/netlist_circuit.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kv {

namespace {

// Each id is used twice: as the code that is reported and as the key FormatBuildMessage takes for
// the text.
enum InterfaceMessage : int {
  kMsgConstantOnAnalog = 10912, kMsgMissingPower = 10915, kMsgMissingGround = 10920, kMsgLabelTooLong = 10928,
  kMsgAnalogWhereDigital = 10932, kMsgDigitalWhereAnalog = 10933,
};

// Indexes of the I/O model's parameters the build reads.
enum IoParam : int { kIoInld = 0, kIoOutld = 1, kIoDrvh = 2, kIoDrvl = 3, kIoAtod1 = 4, kIoDigpower = 20 };

// nodeNumber is indexed by node-name entry, so several names of one node hold the same number.
// names is indexed by that number; its unused slot 0 makes the numbers start at 1 and leaves 0
// free to mean "no digital node".
struct DigitalBuild {
  std::vector<int> nodeNumber;     // per node-name entry, -1 none
  std::vector<std::string> names;  // per digital node number, [0] unused
};
// A single instance for the process. Setting up another circuit replaces the numbering of the one
// before.
DigitalBuild& State() {
  static DigitalBuild state;
  return state;
}

// The loops over the parts skip calls: a call's nodes are connections, not device pins, so they
// say nothing about a node being analog or digital.
bool IsCall(const SpicePart& p) { return p.kind == kKindSubckt || p.kind == kKindMacro; }

// The two numbers of a digital definition written "a,b" (AND(3), PINDLY(2,1,0)).
void DefinitionCounts(const SpicePart& p, int* a, int* b) {
  *a = *b = 0;
  // Without a definition key both counts stay 0.
  if (p.definitionKey.empty()) return;
  *a = std::atoi(p.definitionKey.c_str());
  // atoi stops at the comma, so "2,1,0" gives a = 2 and b = 1 and the third number is ignored; "3"
  // gives a = 3 and b = 0.
  const size_t comma = p.definitionKey.find(',');
  if (comma != std::string::npos) *b = std::atoi(p.definitionKey.c_str() + comma + 1);
}

// Kinds 66 to 73 become 58 to 65 and 86 to 93 become 78 to 85, so that a switch over the base
// gates covers their arrays too. The programmable array range is tested on p.kind itself, not on
// this result.
int KindOf(const SpicePart& p) {
  int kind = p.kind;
  if (kind >= 66 && kind <= 73) kind -= 8;  // gate arrays are their base gates
  if (kind >= 86 && kind <= 93) kind -= 8;
  return kind;
}

// The pins before this index are inputs; a digital output on an analog node
// needs a D/A interface, an input an A/D interface.
int InputPinCount(const SpicePart& p) {
  const int pins = int(p.nodes.size());
  int a, b;
  DefinitionCounts(p, &a, &b);
  switch (KindOf(p)) {
    case kDigPullup: case kDigPulldn: case kDigStim: case kDigFstim: case kDigSwitch: case kDigState:
      return 0;
    case kDigJkff: case kDigDff: case kDigSrff: case kDigDltch:
      // The last two pins are the outputs.
      return pins - 2;
    case kDigLogicExp:
      return a;
    case kDigPinDly:
      // Here the first number counts outputs, which come last: PINDLY(2,1,0) with 8 pins has
      // inputs 0 to 5.
      return pins - a;
    case kDigAdc:
      return 4;
    case kDigConstraint: case kDigDac: case kDigRom: case kDigRam: case kDigNbtg: case kDigPbtg:
      return pins;
    default:
      // The second number of the definition counts the trailing outputs.
      if (p.kind >= kDigPland && p.kind <= kDigPlnxorc) return pins - b;
      // One output, the last pin: AND(3) has 4 pins, of which 0 to 2 are inputs. Analog parts get
      // a count here as well, but the caller looks at it for digital pins alone.
      return pins - 1;
  }
}

std::string Format(const char* format, double a, double b, double c) {
  char text[160];
  FormatC(text, sizeof text, format, a, b, c);
  return text;
}

// A node attribute: a node-name entry written as its index (SPICE U lines),
// else a node name at the part's scope.
int NodeEntryOf(NetlistCircuit& c, const std::string& text, int scope) {
  // "17" is entry 17 when there are at least 18 entries. With fewer, it is treated as the name of
  // a node called 17.
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    const int entry = std::atoi(text.c_str());
    if (entry >= 0 && entry < int(c.nodeNames.size())) return entry;
  }
  int entry = -1;
  c.AddNodeName(text, &entry, scope, -1, true);
  return entry;
}

// The result points into the model record, so the caller must not free it. It is null when the
// part's I/O model is not found or cannot be resolved.
const ModelSlot* IoValues(NetlistCircuit& c, const SpicePart& p) {
  const int entry = c.ExpandAndFindModel(p, "I/O MODEL");
  if (entry < 0) return nullptr;
  NetlistModelRecord* record = c.ResolveModels(-1, entry, false, false);
  return record ? record->values : nullptr;
}

// The interface call is named after its digital node, at the digital
// part's scope: "X$" and the node's own name without its scope prefix, so
// that the name passes the label check of every part name.
int AddInterfacePart(NetlistCircuit& c, int partIndex, int oldEntry, int newEntry, const std::string& newName,
                     int direction, std::vector<std::string>& powerNames) {
  // A copy, not a reference: the part is read again after c.parts.push_back below, which may move
  // the whole vector.
  const SpicePart p = c.parts[size_t(partIndex)];
  const std::string* ground = p.Attribute("GROUND NODE");
  const std::string* power = p.Attribute("POWER NODE");
  // Ground and power are checked before anything is added, so a part without them leaves no new
  // node or call behind.
  if (!ground || ground->empty()) return ReportPartError(c, partIndex, kMsgMissingGround, FormatBuildMessage(kMsgMissingGround));
  if (!power || power->empty()) return ReportPartError(c, partIndex, kMsgMissingPower, FormatBuildMessage(kMsgMissingPower));
  const int groundEntry = NodeEntryOf(c, *ground, p.scope), powerEntry = NodeEntryOf(c, *power, p.scope);
  const ModelSlot* io = IoValues(c, p);
  if (!io) return 15055;
  // GetPartIoLevel reads a DigitalPart, so the attributes are put into a temporary one. They
  // include the " ISDTOA " mark that SplitMixedNode set just before.
  DigitalPart levelPart;
  levelPart.attributes = p.attributes;
  const int level = GetPartIoLevel(levelPart);
  const bool dtoa = direction == 2;
  // The subcircuit names lie in pairs from index 4, A/D first, one pair per level: level 1 uses 4
  // and 5, level 2 uses 6 and 7. A D/A interface at level 2 is 4 + 2 * 1 + 1 = 7.
  const char* subckt = io[kIoAtod1 + 2 * (level - 1) + (dtoa ? 1 : 0)].text;

  SpicePart call;
  call.kindName = "Subckt";
  call.kind = kKindSubckt;
  call.letter = 'X';
  call.scope = p.scope;
  call.line = p.line;
  call.file = p.file;
  // newEntry is the digital side in both directions. The signal enters at the first pin, so a D/A
  // call lists the digital node first and an A/D call the analog one. This order must match
  // pinNames below.
  call.nodes = dtoa ? std::vector<int>{newEntry, oldEntry, powerEntry, groundEntry}
                    : std::vector<int>{oldEntry, newEntry, powerEntry, groundEntry};
  call.pinNames = dtoa ? std::vector<std::string>{"D", "A", "DPWR", "DGND"}
                       : std::vector<std::string>{"A", "D", "DPWR", "DGND"};
  call.SetAttribute("PART", "X$" + newName);
  call.SetAttribute("NAME", subckt ? subckt : "");
  call.SetAttribute("FILE", c.title);
  // The load follows the direction: the output load for D/A, the input load for A/D. The two drive
  // values are passed in both cases.
  call.SetAttribute("PARAMS:", Format("CAPACITANCE=%g DRVH=%g DRVL=%g", io[dtoa ? kIoOutld : kIoInld].number,
                                      io[kIoDrvh].number, io[kIoDrvl].number));
  c.parts.push_back(call);

  // The digital supply, once per power subcircuit name. A deck written for
  // another simulator may place it already (its top level split before):
  // that call is the supply.
  const std::string powerName = io[kIoDigpower].text ? io[kIoDigpower].text : "";
  // powerNames lasts for one InsertInterfaces run, so all interfaces whose models name the same
  // supply, in whatever letter case, share one call.
  auto placed = [&](const std::string& n) { return platform::EqualsNoCase(n, powerName); };
  auto placedByCircuit = [&](const SpicePart& q) {
    const std::string* name = q.Attribute("PART");
    return q.scope == 1 && IsCall(q) && name && platform::EqualsNoCase(*name, "X$" + powerName);
  };
  // An I/O model that names no power subcircuit places none.
  if (!powerName.empty() && std::none_of(powerNames.begin(), powerNames.end(), placed)) {
    // Recorded before the circuit's own calls are searched, so that the search runs once per name
    // whatever it finds.
    powerNames.push_back(powerName);
    if (std::any_of(c.parts.begin(), c.parts.end(), placedByCircuit)) return 0;
    SpicePart supply;
    supply.kindName = "Subckt";
    supply.kind = kKindSubckt;
    supply.letter = 'X';
    supply.scope = 1;
    supply.line = p.line;
    supply.file = p.file;
    // Entry 0 is the ground node, the same entry InsertInterfaces takes its ground group from.
    supply.nodes = {0};
    supply.pinNames = {"AGND"};
    supply.SetAttribute("PART", "X$" + powerName);
    supply.SetAttribute("NAME", powerName);
    supply.SetAttribute("FILE", c.title);
    c.parts.push_back(supply);
  }
  return 0;
}

// Moves the digital pins of one node to a single new entry, created when the first digital pin is
// met; the analog pins stay on the old entry. The part of that first pin gives the interface its
// I/O model, supply nodes and scope, for all the pins that follow.
int SplitMixedNode(NetlistCircuit& c, int entry, int direction, const std::vector<std::pair<int, int>>& pins,
                   std::vector<std::string>& powerNames) {
  // Copied because adding the new node name can move c.nodeNames while the messages in the loop
  // still need the text.
  const std::string name = c.nodeNames[size_t(entry)].name;
  if (name.size() > 195) return ReportCircuitError(c, kMsgLabelTooLong, FormatBuildMessage(kMsgLabelTooLong, name.c_str()));
  // Only the part after the last dot is kept: X1.OUT becomes OUT$DTOA or OUT$ATOD, and the scope
  // is given separately when the name is added.
  const size_t dot = name.rfind('.');
  std::string base = (dot == std::string::npos ? name : name.substr(dot + 1)) + (direction == 2 ? "$DTOA" : "$ATOD");
  int newEntry = -1;
  for (const auto& [partIndex, pin] : pins) {
    const int kind = c.parts[size_t(partIndex)].kind;
    const bool digital = IsDigitalDevicePin(c.parts[size_t(partIndex)], size_t(pin));
    // These two kinds join analog and digital sides themselves, so no interface is put on a node
    // they touch. The mismatch is reported with the side chosen by which of their pins is on the
    // node.
    if (kind == kKindN || kind == kKindO) {
      const int id = digital ? kMsgAnalogWhereDigital : kMsgDigitalWhereAnalog;
      return ReportPartError(c, partIndex, id,
                             FormatBuildMessage(id, ComponentKindTable[kind].name, name.c_str()));
    }
    if (!digital) continue;
    // Set before AddInterfacePart runs, since that copies the attributes to find the level. It
    // marks every digital part on the node, inputs included.
    if (direction == 2) c.parts[size_t(partIndex)].SetAttribute(" ISDTOA ", "TRUE");
    if (newEntry < 0) {
      // The interface node is new: a node of that name already in the scope
      // (a node A$ATOD of the user's, or a subcircuit node split before
      // under the same base name) is another node.
      const int scope = c.parts[size_t(partIndex)].scope;
      // The unsuffixed name is kept as the stem, so that the trials run A$ATOD, A$ATOD_1, A$ATOD_2
      // and not A$ATOD_1_2.
      const std::string written = base;
      for (int n = 1; c.nodeTrie.Find(QualifyName(c.symbols, base, scope)) >= 0; ++n)
        base = written + "_" + std::to_string(n);
      c.AddNodeName(base, &newEntry, scope, -1, true);
      // The order is analog entry, then digital entry; FindDigitalNode relies on it.
      c.splitNodes.push_back({entry, newEntry});
      if (int r = AddInterfacePart(c, partIndex, entry, newEntry, base, direction, powerNames)) return r;
    }
    // The part is indexed afresh, because AddInterfacePart may just have moved c.parts.
    c.parts[size_t(partIndex)].nodes[size_t(pin)] = newEntry;
  }
  return 0;
}

// Looks for the name as given, then in the circuit's folder, then in the library folders. The
// first one that exists decides: if it cannot be read, its error is returned and later places are
// not tried.
int ReadCircuitFile(const NetlistCircuit& c, const std::string& name, std::string& text, std::string& path) {
  std::vector<std::string> candidates = {name};
  const std::string folder = c.FolderOf(c.title);
  if (!folder.empty()) candidates.push_back(platform::JoinPath(folder, name));
  const std::string inLibraries = FindInLibraryFolders(name);
  if (!inLibraries.empty()) candidates.push_back(inLibraries);
  for (const std::string& given : candidates) {
    // Names in circuit files follow the case-blind habit of their origin.
    const std::string candidate = platform::ResolvePathCase(given);
    if (platform::FileExists(candidate) != 0) continue;
    // Plain files only: a FIFO would wait for a writer.
    if (const int e = platform::ReadFileText(candidate, text)) {
      SetErrorFileName(candidate.c_str());
      return kErrnoBase + e;
    }
    path = candidate;
    return 0;
  }
  return 15022;  // "File not found '%s'."
}

}  // namespace

// Pins count from 0. The range check comes first because the kind indexes ComponentKindTable in
// the default case.
bool IsDigitalDevicePin(const SpicePart& part, size_t pin) {
  if (part.kind < 0 || part.kind >= kComponentKindCount) return false;
  switch (part.kind) {
    case kKindMacro:
    case kKindSubckt: return false;
    case kKindN: return pin == 3;
    case kKindO: return pin == 2;
    case kKindAdc:
    case kKindDac: return pin > 2;
    default: return ComponentKindTable[part.kind].pinClass == 1;
  }
}

// Works on node groups, not names, since several names can mean one node. The first pass collects
// what touches each group and the second splits the mixed ones, so no part is appended while
// references into c.parts are held.
int InsertInterfaces(NetlistCircuit& c, InterfaceParts which) {
  if (c.nodeNames.empty() || which == kInterfacesNone) return 0;
  const size_t groups = size_t(c.highestNodeGroup) + 2;
  // belowTop: a digital pin of a part inside a subcircuit or macro is on
  // the node. A deck leaves such a node whole: its reader splits it as a
  // run does, with the pins of every scope on one digital node.
  std::vector<uint8_t> kinds(groups, 0), direction(groups, 1), belowTop(groups, 0);
  // Per group, the part index and pin index of each pin, in part order; SplitMixedNode takes the
  // first digital one as the interface's model part.
  std::vector<std::vector<std::pair<int, int>>> pins(groups);
  const int groundGroup = c.nodeNames[0].node;
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const SpicePart& p = c.parts[i];
    if (IsCall(p)) continue;
    const int inputs = InputPinCount(p);
    for (size_t k = 0; k < p.nodes.size(); ++k) {
      const int entry = p.nodes[k];
      if (entry < 0 || entry >= int(c.nodeNames.size())) continue;
      const int g = c.nodeNames[size_t(entry)].node;
      if (g < 0 || g >= int(groups)) continue;
      const bool digital = IsDigitalDevicePin(p, k);
      if (!digital && !IsAnalogDevicePin(p, k)) continue;
      // Bit 1 stands for an analog pin and bit 2 for a digital one, so 3 is a mixed node.
      kinds[size_t(g)] |= digital ? 2 : 1;
      // Ground counts as analog even if no analog pin was seen on it: a digital pin tied to ground
      // gets an interface.
      if (digital && g == groundGroup) kinds[size_t(g)] |= 3;
      // One output among the digital pins makes the whole node D/A. Without one it keeps the
      // initial 1, A/D.
      if (digital && int(k) >= inputs) direction[size_t(g)] = 2;
      if (digital && p.scope != 1) belowTop[size_t(g)] = 1;
      pins[size_t(g)].push_back({int(i), int(k)});
    }
  }
  std::vector<std::string> powerNames;
  for (size_t e = 0; e < c.nodeNames.size(); ++e) {
    const int g = c.nodeNames[e].node;
    if (g < 0 || g >= int(groups)) continue;
    // This reference holds until the split below, which adds node names and may move the list.
    const std::string& name = c.nodeNames[e].name;
    if (kinds[size_t(g)] == 1 && (name == "$D_HI" || name == "$D_LO" || name == "$D_X" || name == "$D_NC"))
      return ReportCircuitError(c, kMsgConstantOnAnalog, FormatBuildMessage(kMsgConstantOnAnalog, name.c_str()));
    if (kinds[size_t(g)] == 3 && !(which == kInterfacesTopScope && belowTop[size_t(g)]))
      if (int r = SplitMixedNode(c, int(e), direction[size_t(g)], pins[size_t(g)], powerNames)) return r;
    // Clears the group once its first name was handled. Otherwise a second name of the same node
    // would split it again.
    kinds[size_t(g)] = 0;
  }
  return 0;
}

// Names inside a subcircuit are qualified with their scope first; top-level names are looked up as
// they stand. Entries added after the numbering have no slot in nodeNumber and give -1.
int FindDigitalNode(const NetlistCircuit& c, const std::string& name, int scope) {
  const DigitalBuild& d = State();
  const int entry = c.nodeTrie.Find(scope > 1 ? QualifyName(c.symbols, name, scope) : name);
  if (entry < 0 || entry >= int(d.nodeNumber.size())) return -1;
  if (d.nodeNumber[size_t(entry)] >= 0) return d.nodeNumber[size_t(entry)];
  // An analog node the build split: its digital pins' node is its state.
  for (const auto& [analog, digital] : c.splitNodes)
    if (c.nodeNames[size_t(analog)].node == c.nodeNames[size_t(entry)].node && digital < int(d.nodeNumber.size()))
      return d.nodeNumber[size_t(digital)];
  return -1;
}

void BuildDisplayParts(const NetlistCircuit& c) {
  const DigitalBuild& d = State();
  // A pin the part lacks and a node without a digital number both give 0, which is no digital
  // node.
  auto node = [&](const SpicePart& p, size_t pin) {
    const int entry = pin < p.nodes.size() ? p.nodes[pin] : -1;
    return entry >= 0 && entry < int(d.nodeNumber.size()) ? std::max(0, d.nodeNumber[size_t(entry)]) : 0;
  };
  for (const SpicePart& p : c.parts) {
    DeviceRecord* record = nullptr;
    if (p.kind == kKindDigitalLed) {
      auto* led = new IndicatorRecord;
      led->node = node(p, 0);
      DeviceListTable[IndicatorList].Add(led);
      record = led;
    } else if (p.kind == kKindSevenSegment) {
      auto* display = new SevenSegmentRecord;
      for (size_t k = 0; k < 7; ++k) display->nodes[k] = node(p, k);
      DeviceListTable[SevenSegmentList].Add(display);
      record = display;
    } else {
      continue;
    }
    // Points into c.parts, so the parts must stay where they are as long as the record is used.
    record->part = &p;
    record->partName = ScopedPartName(c, p);
  }
}

// 0 after setting up a circuit without digital pins, and -1 before the first set-up, when even
// slot 0 does not exist.
int DigitalNodeCount() { return int(State().names.size()) - 1; }

// The reference stays good until the next SetUpCircuitDigital, which replaces the list.
const std::string& DigitalNodeName(int node) {
  static const std::string none;
  const auto& names = State().names;
  return node > 0 && size_t(node) < names.size() ? names[size_t(node)] : none;
}

int SetUpCircuitDigital(NetlistCircuit& c) {
  DigitalBuild& d = State();
  d = DigitalBuild{};
  d.nodeNumber.assign(c.nodeNames.size(), -1);
  d.names.assign(1, std::string());
  // Digital nodes: the groups digital pins touch, numbered on their own.
  std::vector<int> groupNumber(size_t(c.highestNodeGroup) + 2, -1);
  bool anyDigital = false;
  for (const SpicePart& p : c.parts) {
    if (IsCall(p)) continue;
    for (size_t k = 0; k < p.nodes.size(); ++k) {
      const int entry = p.nodes[k];
      if (!IsDigitalDevicePin(p, k) || entry < 0 || entry >= int(c.nodeNames.size())) continue;
      anyDigital = true;
      const int g = c.nodeNames[size_t(entry)].node;
      // The first digital pin met on a group numbers and names it; further pins and names of the
      // group change nothing.
      if (g < 0 || g >= int(groupNumber.size()) || groupNumber[size_t(g)] >= 0) continue;
      groupNumber[size_t(g)] = int(d.names.size());
      d.names.push_back(c.nodeNames[size_t(entry)].name);
    }
  }
  // Carries the group's number to all its names, so that a lookup by any alias finds the same
  // digital node, and tags those names.
  for (size_t e = 0; e < c.nodeNames.size(); ++e) {
    const int g = c.nodeNames[e].node;
    if (g < 0 || g >= int(groupNumber.size()) || groupNumber[size_t(g)] < 0) continue;
    d.nodeNumber[e] = groupNumber[size_t(g)];
    c.nodeNames[e].tag = 1;
  }
  // An analog circuit is no error. The tables were already reset, so lookups find nothing left
  // from an earlier circuit.
  if (!anyDigital) return 0;

  DigitalCircuitInput in;
  in.nodeCount = DigitalNodeCount();
  in.inertialCancellation = GetPreferences().operationalOptions & kOptInertialCancellation;
  static const char* const kConstants[3] = {"$D_HI", "$D_LO", "$D_X"};
  for (int k = 0; k < 3; ++k) {
    const int entry = c.nodeTrie.Find(kConstants[k]);
    in.constantNodes[k] = entry >= 0 ? d.nodeNumber[size_t(entry)] : -1;
  }
  // Parts that share a model share one DigitalModel. The key includes the row because the same
  // lookup serves timing and I/O models.
  std::map<std::pair<int, int>, int> modelIndex;
  auto model = [&](const SpicePart& p, const std::string& attribute, int row) -> int {
    const int entry = c.ExpandAndFindModel(p, attribute);
    if (entry < 0) return -1;
    auto found = modelIndex.find({row, entry});
    if (found != modelIndex.end()) return found->second;
    NetlistModelRecord* record = c.ResolveModels(-1, entry, false, false);
    if (!record) return -1;
    // The record's own type wins over the one asked for, as it decides how many parameters there
    // are and of which kind.
    const ModelTypeInfo& type = ModelType(record->row >= 0 ? record->row : row);
    DigitalModel m;
    m.name = record->name ? record->name : "";
    // Each parameter adds one item to values and one to texts, so both are indexed by parameter
    // number. A text parameter at index 4 leaves values[4] at 0 and its name in texts[4].
    for (int i = 0; i < type.namedCount; ++i) {
      const ModelSlot& v = record->values[i];
      switch (type.params[i].kind) {
        case kParamText:
          m.values.push_back(0.0);
          m.texts.push_back(v.text ? v.text : "");
          break;
        case kParamState:
          m.values.push_back(0.0);
          m.texts.push_back(v.state ? std::string(1, v.state) : std::string());
          break;
        default:
          m.values.push_back(v.number);
          m.texts.emplace_back();
          break;
      }
    }
    in.models.push_back(std::move(m));
    return modelIndex[{row, entry}] = int(in.models.size()) - 1;
  };
  for (size_t i = 0; i < c.parts.size(); ++i) {
    const SpicePart& p = c.parts[i];
    if (IsCall(p) || DigitalKindClass(p.kind) == -2) continue;
    DigitalPart dp;
    dp.kind = p.kind;
    dp.name = ScopedPartName(c, p);
    // The index in c.parts, not in in.parts; the two differ as soon as a part is skipped.
    dp.source = int(i);
    dp.switchOn = p.switchOn;
    for (size_t k = 0; k < p.nodes.size(); ++k) {
      const int entry = p.nodes[k];
      const bool valid = entry >= 0 && entry < int(c.nodeNames.size());
      // Digital pins carry digital node numbers and analog pins the analog ones, so the two
      // numberings sit side by side in this list and the pin decides which applies.
      dp.nodes.push_back(!valid ? 0 : IsDigitalDevicePin(p, k) ? std::max(0, d.nodeNumber[size_t(entry)]) : PartNode(p, k));
      dp.nodeNames.push_back(valid ? c.nodeNames[size_t(entry)].name : std::string());
    }
    // Pin names are used only when there is one for each node; otherwise the node names stand in,
    // so the lists always have equal length.
    dp.pinNames = p.pinNames.size() == p.nodes.size() ? p.pinNames : dp.nodeNames;
    int a, b;
    DefinitionCounts(p, &a, &b);
    switch (KindOf(p)) {
      case kDigLogicExp: dp.inputs = a; dp.outputs = b; break;
      // PINDLY(2,1,0) with 8 nodes: 2 outputs, 1 enable and 6 inputs, the enable being among the
      // inputs.
      case kDigPinDly: dp.outputs = a; dp.enables = b; dp.inputs = int(p.nodes.size()) - a; break;
      case kDigConstraint: dp.inputs = int(p.nodes.size()); break;
      case kDigAo: case kDigOa: case kDigAoi: case kDigOai: dp.inputs = a; dp.gates = b; break;
      default:
        if (p.kind >= kDigPland && p.kind <= kDigPlnxorc) dp.outputs = b;
        break;
    }
    dp.attributes = p.attributes;
    // The expansion changes the copy in dp; the circuit's part keeps the text as written.
    if (KindOf(p) == kDigStim) {
      // A stimulus's command and format may name .define symbols (a
      // schematic's stimulus part names its command so).
      for (auto& [name, text] : dp.attributes)
        if ((name == "COMMAND" || name == "FORMAT") && ExpandPartAttribute(c, int(i), name.c_str(), text)) {
          GetBuildState().currentPart = int(i);
          return 15055;
        }
      // Without a FORMAT attribute the second number of the definition serves as the format:
      // STIM(8,44) gives "44".
      if (!p.Attribute("FORMAT") && b > 0) dp.attributes.push_back({"FORMAT", std::to_string(b)});
    }
    const int cls = DigitalKindClass(p.kind);
    const char* type = KindModelType(p.kind);
    if (cls != kClassNone && type) {
      const int row = FindModelType(type);
      // The bridges name their model under MODEL, the other digital parts under TIMING MODEL.
      // Kinds without a model class skip this step but still need an I/O model below.
      dp.timingModel = model(p, p.kind == kKindN || p.kind == kKindO ? "MODEL" : "TIMING MODEL", row);
      if (dp.timingModel < 0) {
        GetBuildState().currentPart = int(i);
        return 15055;
      }
    }
    // The part's name is checked as every device's is: two U2 lines are a
    // fault.
    if (RegisterDevicePart(c, int(i), nullptr)) {
      GetBuildState().currentPart = int(i);
      return 15055;
    }
    dp.ioModel = model(p, "I/O MODEL", kModelUIO);
    if (dp.ioModel < 0) {
      GetBuildState().currentPart = int(i);
      return 15055;
    }
    in.parts.push_back(std::move(dp));
  }
  // The function holds the circuit by reference, so the circuit must outlive each use the
  // simulator makes of it.
  in.readFile = [&c](const std::string& name, std::string& text, std::string& path) {
    return ReadCircuitFile(c, name, text, path);
  };
  int failed = -1;
  if (int r = SetUpDigitalSimulation(std::move(in), &failed)) {
    if (failed >= 0) GetBuildState().currentPart = failed;
    // 15055 means the fault was reported already; another code still needs its message, which is
    // given here.
    return r == 15055 ? r : ReportCircuitError(c, r, FormatBuildMessage(r));
  }
  return 0;
}

}  // namespace kv
