/*
 * Turns the parts and nodes of a schematic into the netlist text of a board layout tool, with a
 * report of the problems met. TranslateToPcb opens the report, brings the nodes up to date on the
 * schematic or a renamed copy, picks a writer for the tool and runs its checks before building the
 * circuit. The writer works while that circuit is attached to it, because net names and optional
 * pins are resolved through the circuit's tables. The base class gathers listed parts into nets,
 * and the derived classes supply the header, the part list and the text around nets and members.
 * Optional-pin nets must come before node nets, as they mark the nodes they have taken over.
 * Netlist and report text build up in strings and go to their files afterwards.
 */
#include "libraries/pcb_netlist.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/package_library.h"
#include "circuit/schematic_records.h"
#include "core/messages.h"
#include "core/text_stream.h"
#include "netlist/build_driver.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_text.h"
#include "circuit/node_names.h"
#include "netlist/schematic_build.h"
#include "platform/date_time.h"
#include "platform/paths.h"
#include "schematic/part_names.h"

namespace kv {

namespace {

using platform::EqualsNoCase;

// The one failure code TranslateToPcb gives its caller, whatever went wrong underneath.
constexpr int kAlreadyReported = 15055;

bool SameText(const std::string& a, const std::string& b) { return EqualsNoCase(a.c_str(), b.c_str()); }

// True for an empty string as well, so NodeName tests for an empty name separately.
bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A missing attribute and an empty one look the same to callers: both mean "not set".
std::string Attr(const SchematicItem& part, const char* name) {
  const Attribute* a = part.FindAttrByName(name);
  return a ? a->text : std::string();
}

std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The first snprintf only measures and the second writes, its closing null landing on the string's
// own terminator. The format may hold %s fields only, at most four; arguments left over are
// ignored.
std::string Printf(const char* format, const std::string& a, const std::string& b = {}, const std::string& c = {},
                   const std::string& d = {}) {
  const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
  std::string s(size_t(std::max(n, 0)), '\0');
  std::snprintf(s.data(), s.size() + 1, format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
  return s;
}

// The parts a board holds: components drawn on the schematic itself, not
// the null kind and not the connections (short, ground, jumper, tie).
bool IsListedPart(const SchematicItem& item) {
  if (item.kind != kItemPart || !item.def || item.level != 1) return false;
  switch (item.def->Kind) {
    case kKindNull: case kKindShort: case kKindGround: case kKindJumper: case kKindTie: return false;
    default: return true;
  }
}

// Holds plain pointers to the document's items and a reference to the run's settings, so both must
// outlive the writer and no item may be removed while it is in use. The listed parts keep the
// document's order, which decides which gate of a component counts as its first.
class PcbWriter {
 public:
  PcbWriter(CircuitDocument& d, const PcbTranslation& t, int format) : doc(d), run(t), format(format) {
    for (const auto& item : doc.items)
      if (IsListedPart(*item)) listed.push_back(item.get());
  }
  virtual ~PcbWriter() = default;
  virtual void WriteNetlist() = 0;
  // One member of a net; empty for none.
  virtual std::string NodeReference(const SchematicItem& part, const std::string& pad, const std::string& pin) = 0;
  // Starts the line count afresh and returns the name to print, with node "0" spelt GND. The test
  // sees only a bare 0, so a name that is already in quotes passes through unchanged.
  virtual std::string BeginNet(const std::string& name) {
    lineMembers = 0;
    return name == "0" ? std::string("GND") : name;
  }
  virtual void EndNet() {}

  int CheckParts();

  CircuitDocument& doc;
  const PcbTranslation& run;
  const int format;
  // Set by TranslateToPcb just for the length of WriteNetlist. While it is null, NodeName falls
  // back to the schematic's own texts and OptionalNetName to the attribute's name.
  NetlistCircuit* circuit = nullptr;
  std::string out, report;
  // Tells a report with real content from one that holds nothing but its "PCB File:" line; the
  // dialog shows the report only when this is set.
  bool reportWritten = false;

 protected:
  std::vector<const SchematicItem*> listed;
  std::vector<std::string> writtenOptionalNets;
  // Nodes already written as part of an optional-pin net; WriteNodeNets leaves them out.
  std::vector<int> writtenNodes;
  std::string members;  // of the current net, each after a line feed
  int lineMembers = 0;

  void Report(const std::string& line) {
    report += line;
    reportWritten = true;
  }
  void ReportNoPackage(const SchematicItem& part) {
    Report(Printf("Warning '%s' has no Package\n", part.AttrText(kAttrPart)));
  }
  // Gates that share a COMPNAME are one component on the board and so share one designator. A part
  // without it goes by its own part name.
  static std::string Designator(const SchematicItem& part) {
    std::string c = Attr(part, "COMPNAME");
    return c.empty() ? part.AttrText(kAttrPart) : c;
  }
  // The writer's format is the index into the package's footprints, and the package's name stands
  // in for a blank one. An empty result therefore means no package, or a package with neither
  // name.
  std::string FootprintOf(const SchematicItem& part) const {
    const Package* p = FindPackage(part);
    if (!p) return {};
    return p->footprint[format].empty() ? p->name : p->footprint[format];
  }
  // What the part is: the model of a modelled part (transistors, diodes,
  // gates), the subcircuit's name, the value of a value part (resistors,
  // capacitors, inductors), else the kind's name.
  static std::string PartType(const SchematicItem& part) {
    const int kind = part.def->Kind;
    if (kind < 0 || kind >= kComponentKindCount) return {};
    const ComponentKindRow& row = ComponentKindTable[kind];
    constexpr uint32_t kValuePart = 0x1000000;
    // A kind with the value flag skips the search for a model, so a part that has both attributes
    // is described by its value.
    if (!(row.digitalFlags & kValuePart))
      for (uint8_t a : row.attributes)
        if (a == kAttrModel || a == kAttrTimingModel) return part.AttrText(a);
    if (kind == kKindSubckt) return part.AttrText(kAttrName);
    for (uint8_t a : row.attributes)
      if (a == kAttrValue) return part.AttrText(kAttrValue);
    return row.name;
  }
  // Stops at the part itself, so only a match earlier in the list counts. With gates of U1 at
  // places 2 and 5, the one at 2 gives false and the one at 5 true; each component is thus written
  // once, at its first gate.
  bool IsLaterGate(const SchematicItem& part) const {
    const std::string name = Attr(part, "COMPNAME");
    if (name.empty()) return false;
    for (const SchematicItem* other : listed) {
      if (other == &part) return false;
      if (SameText(Attr(*other, "COMPNAME"), name)) return true;
    }
    return false;
  }
  // The part must be one of the listed ones: the search steps past the place where it was found,
  // which would run beyond the end if it were not there. Called again on each result, it walks all
  // gates of a component in list order.
  const SchematicItem* NextGate(const SchematicItem& part) const {
    const std::string name = Attr(part, "COMPNAME");
    if (name.empty()) return nullptr;
    auto it = std::find(listed.begin(), listed.end(), &part);
    for (++it; it < listed.end(); ++it)
      if (SameText(Attr(**it, "COMPNAME"), name)) return *it;
    return nullptr;
  }
  // A pin beyond the part's node list, or one with a negative node, counts as node 0.
  static int NodeOfPin(const SchematicItem& part, int pin) {
    return size_t(pin) < part.nodes.size() ? std::max(0, int(part.nodes[size_t(pin)])) : 0;
  }
  // The document's count is only the starting point; an item that holds a higher node number
  // raises it, so that no node in use is left without a net.
  int HighestNode() const {
    int n = doc.nodeCount;
    for (const auto& item : doc.items)
      for (int32_t k : item->nodes) n = std::max(n, int(k));
    return n;
  }
  // The node's name in the netlist: a name the schematic gives it (a flag
  // or a node-name text), else its number; "0" the ground.
  std::string NodeName(int node) const;
  // The pad of a part's pin in a package (the gate of the part's GATE);
  // null when none, reported unless an unconnected pad was passed.
  const std::string* PadOfPin(const Package& package, const SchematicItem& part, int pin) {
    bool notConnected = false;
    const std::string* pad = package.PadNameOfPin(part, pin, &notConnected);
    if (!pad && !notConnected) {
      // For a complex package the report also gives the gate, cut to one letter, because there the
      // pad depends on the gate as well as the pin.
      const std::string pinName = part.def->GetPinName(pin);
      if (package.complex) {
        const std::string gate = Attr(part, "GATE");
        Report(Printf("Translate Error Component:Component %s Gate=%s Pin %s not found in package library\n",
                      part.def->Name, gate.substr(0, 1), pinName));
      } else {
        Report(Printf("Translate Error:Component %s Pin %s not found in package library\n", part.def->Name, pinName));
      }
    }
    return pad;
  }
  void WriteMember(const SchematicItem& part, const std::string* pad, const std::string& pin) {
    if (!pad) return;
    const std::string text = NodeReference(part, *pad, pin);
    // Drops a member the net already has, as happens when two pins share a pad. The line feed in
    // front pins the match to the start of an entry and the text's own last character closes it,
    // so "U1.1 " is not mistaken for part of "U1.14 ".
    if (!text.empty() && members.find("\n" + text) == std::string::npos) {
      out += text;
      members += "\n" + text;
    }
    // Breaks the line when the count reaches five and starts counting again. A shorter last line
    // is closed by EndNet, which sees the count above zero.
    if (format == kPcbPads && ++lineMembers == 5) {
      out += "\n";
      lineMembers = 0;
    }
  }
  // The net named by a part's optional-pin attribute ("$.O " and the pin's
  // name), expanded through the circuit's symbols; the attribute's name
  // when the expansion fails.
  std::string OptionalNetName(const SchematicItem& part, const std::string& optionalPin) const {
    const std::string attr = "$.O " + optionalPin;
    const Attribute* a = part.FindAttrByName(attr);
    // No attribute gives an empty name, unlike a failed expansion, which gives the attribute's
    // name.
    if (!a) return {};
    std::string value;
    if (!circuit || circuit->symbols.ExpandText(value, 1, a->text, false)) return attr;
    return value;
  }
  // Each pad of a subcircuit part's package that carries an optional pin:
  // fn(pad, the optional pin's name). A pad of an optional pin the package
  // does not declare is reported ("<error> Error k").
  template <class Fn>
  void ForEachOptionalPad(const SchematicItem& part, const Package& package, const char* error, Fn fn) {
    const int n = part.def->PinCount();
    for (const PackagePad& pad : package.pads) {
      // Pad indexes below the pin count belong to ordinary pins and the rest continue into the
      // optional ones. For a part with 3 pins, index 2 is its last ordinary pin, while index 4 is
      // entry 1 of optionalPins.
      if (pad.pinIndex < n) continue;
      const size_t k = size_t(pad.pinIndex - n);
      if (k >= package.optionalPins.size()) Report(std::string(error) + " Error " + std::to_string(k) + "\n");
      else fn(pad, package.optionalPins[k]);
    }
  }
  void WriteOptionalNets();
  void WriteNodeNets();
};

// Looks in the built circuit first: the node's number leads to its entry in the name table, and
// other names on the same entry's node are candidates. The schematic's flags and node-name texts
// come next, and the bare number is the last resort.
std::string PcbWriter::NodeName(int node) const {
  if (node <= 0) return "0";
  if (circuit) {
    const std::string number = std::to_string(node);
    int group = -1;
    for (const NodeNameEntry& e : circuit->nodeNames)
      if (e.scope == 1 && e.name == number) {
        group = e.node;
        break;
      }
    if (group >= 0) {
      // The first entry of the table stands for ground, so whatever shares its node is ground too,
      // even if it has a name of its own.
      if (!circuit->nodeNames.empty() && group == circuit->nodeNames[0].node) return "0";
      // The first name that is not all digits wins; with entries "5", "7" and "OUT" on one node,
      // both 5 and 7 are called OUT and the numbers are passed over.
      for (const NodeNameEntry& e : circuit->nodeNames)
        if (e.scope == 1 && e.node == group && !e.name.empty() && !AllDigits(e.name)) return e.name;
    }
  }
  // Reached without a circuit, or when the circuit knows no name but digits for the node. The text
  // is put in upper case.
  for (const auto& t : doc.gridTexts)
    if ((t->IsFlag() || (t->textBits & kTextNodeName)) && t->node == node && !t->text.empty())
      return AsciiUpperString(t->text);
  return std::to_string(node);
}

// Goes on after a problem so that one run reports them all. Each part is compared only with those
// before it in the list, so a clashing pair is reported once. Any problem keeps the netlist from
// being written.
int PcbWriter::CheckParts() {
  int result = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    const SchematicItem& part = *listed[i];
    const Package* package = FindPackage(part);
    const std::string name = part.AttrText(kAttrPart), compName = Attr(part, "COMPNAME"), gate = Attr(part, "GATE");
    if (package && package->complex) {
      // One gate letter 'A' to 'Z': a longer text would use only its first
      // letter, letting two parts share one gate's pads.
      if (gate.size() != 1 || gate[0] < 'A' || gate[0] > 'Z') {
        Report(Printf("Bad Gate value '%s' for '%s'.\n", gate, name));
        result = kAlreadyReported;
      }
      if (compName.empty()) {
        Report(Printf("missing COMPNAME value '%s'\n", name));
        result = kAlreadyReported;
      }
    }
    // The comparisons below concern gates of one component, and a part without a COMPNAME stands
    // alone.
    if (compName.empty()) continue;
    for (size_t j = 0; j < i; ++j) {
      const SchematicItem& other = *listed[j];
      if (!SameText(Attr(other, "COMPNAME"), compName)) continue;
      const Package* otherPackage = FindPackage(other);
      // Packages are compared by address. Two parts that both lack a package count as equal here,
      // and the test for null in the next branch then spares them the gate check.
      if (otherPackage != package) {
        Report(Printf("'%s' and '%s' must have the same Package\n", name, other.AttrText(kAttrPart)));
        result = kAlreadyReported;
      } else if (package && SameText(Attr(other, "GATE"), gate)) {
        // This holds for simple packages as well: two parts named U1 with no GATE at all clash,
        // because two empty texts are equal.
        Report(Printf("'%s' and '%s' can't have the same GATE '%s' for COMPNAME '%s'\n", name,
                      other.AttrText(kAttrPart), gate, compName));
        result = kAlreadyReported;
      }
    }
  }
  return result;
}

// Each optional pad of a subcircuit names a net, and the first pad to name it writes the whole net
// at once: the matching optional pads of all listed subcircuits, then the ordinary pins on the
// same node. Later pads with that name find it in writtenOptionalNets and do nothing.
void PcbWriter::WriteOptionalNets() {
  for (const SchematicItem* part : listed) {
    const Package* package = part->def->Kind == kKindSubckt ? FindPackage(*part) : nullptr;
    if (!package) continue;
    ForEachOptionalPad(*part, *package, "DumpOptionalNode", [&](const PackagePad&, const std::string& optionalPin) {
      const std::string net = OptionalNetName(*part, optionalPin);
      if (std::any_of(writtenOptionalNets.begin(), writtenOptionalNets.end(),
                      [&](const std::string& w) { return SameText(w, net); }))
        return;
      writtenOptionalNets.push_back(net);
      // Joins the net's name to a node of the circuit, if it has one. With none, node stays -1:
      // the net holds optional pads alone and no node is marked as written.
      int node = -1;
      if (circuit) node = FindNodeNumberByName(circuit->nodeNames, AsciiUpperString(net), 1, -1, circuit->NodeScopes());
      if (node >= 0) writtenNodes.push_back(node);
      members.clear();
      BeginNet(format == kPcbAccel ? Quoted(net) : net);
      for (const SchematicItem* member : listed) {
        const Package* mp = FindPackage(*member);
        if (!mp) continue;
        if (member->def->Kind == kKindSubckt)
          ForEachOptionalPad(*member, *mp, "DumpOneOptionalNode", [&](const PackagePad& pad, const std::string& pin) {
            if (SameText(OptionalNetName(*member, pin), net)) WriteMember(*member, &pad.padName, pin);
          });
        // The pins on the net's node join it too: that node gets no net of its own.
        if (node >= 0)
          for (int pin = 0; pin < member->def->PinCount(); ++pin)
            if (NodeOfPin(*member, pin) == node)
              WriteMember(*member, PadOfPin(*mp, *member, pin), member->def->GetPinName(pin));
      }
      EndNet();
      members.clear();
    });
  }
}

// Writes one net per node from 0 up to and including the highest, by going through every pin of
// every listed part with a package. Must run after WriteOptionalNets, or nodes joined to optional
// pins would appear in two nets.
void PcbWriter::WriteNodeNets() {
  const int highest = HighestNode();
  for (int n = 0; n <= highest; ++n) {
    if (std::find(writtenNodes.begin(), writtenNodes.end(), n) != writtenNodes.end()) continue;
    std::string name = NodeName(n);
    // The ground is renamed before the quotes go on, since BeginNet would no longer recognise a
    // quoted 0.
    if (format == kPcbAccel) name = Quoted(name == "0" ? "GND" : name);
    members.clear();
    BeginNet(name);
    for (const SchematicItem* part : listed) {
      const Package* package = FindPackage(*part);
      if (!package) continue;
      for (int pin = 0; pin < part->def->PinCount(); ++pin)
        if (NodeOfPin(*part, pin) == n) WriteMember(*part, PadOfPin(*package, *part, pin), part->def->GetPinName(pin));
    }
    EndNet();
    members.clear();
  }
}

// Writes both versions of this format. Version 2 adds a heading, a keyword line above each field,
// more detail on each member and a closing block of routing settings.
class ProtelWriter : public PcbWriter {
 public:
  ProtelWriter(CircuitDocument& d, const PcbTranslation& t, int version)
      : PcbWriter(d, t, kPcbProtel), version(version) {}
  void WriteNetlist() override {
    if (version == 2) out += "PROTEL NETLIST 2.0\n";
    for (const SchematicItem* part : listed) {
      if (IsLaterGate(*part)) continue;
      const std::string footprint = FootprintOf(*part);
      if (footprint.empty()) {
        ReportNoPackage(*part);
        continue;
      }
      // Version 1 has no keywords, so a value is known only by its place in the block. Empty
      // values must still write their blank line, and the order of the calls below must not
      // change.
      auto field = [&](const char* keyword, const std::string& value) {
        if (version == 2) out += std::string(keyword) + "\n";
        out += value + "\n";
      };
      out += "[\n";
      field("DESIGNATOR", Designator(*part));
      field("FOOTPRINT", footprint);
      field("PARTTYPE", PartType(*part));
      field("DESCRIPTION", version == 2 ? part->def->Memo : std::string());
      field("PART FIELD 1", "");
      field("LIBRARYFIELD1 1", "");
      out += "]\n";
    }
    WriteOptionalNets();
    WriteNodeNets();
    if (version == 2)
      out += "{\nTRACK\n10\nVIA\n50\nNET TOPOLOGY\nSHORTEST\nROUTING PRIORITY\nMEDIUM\nLAYER\nUNDEFINED\n}\n";
  }
  std::string BeginNet(const std::string& name) override {
    const std::string n = PcbWriter::BeginNet(name);
    // A name of digits alone gets a prefix, so node 7 is written as node_7 while GND or OUT stays
    // as it is. The returned name is without the prefix.
    out += "(\n" + (AllDigits(n) ? "node_" + n : n) + "\n";
    return n;
  }
  void EndNet() override { out += ")\n"; }
  std::string NodeReference(const SchematicItem& part, const std::string& pad, const std::string& pin) override {
    std::string s = Designator(part) + "-" + pad;
    if (version == 2) {
      const int kind = part.def->Kind;
      // In version 2 the member also carries the part's type, the pin's name and a class. A
      // resistor R1 of value 10k gives "R1-1 10k-A PASSIVE" for pad 1 and pin A; kinds other than
      // resistor and diode leave the class blank.
      s += " " + PartType(part) + "-" + pin + " " + (kind == kKindResistor || kind == kKindDiode ? "PASSIVE" : "");
    }
    return s + "\n";
  }

 private:
  int version;
};

class AccelWriter : public PcbWriter {
 public:
  AccelWriter(CircuitDocument& d, const PcbTranslation& t) : PcbWriter(d, t, kPcbAccel) {}
  void WriteNetlist() override {
    const std::tm& now = run.now;
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(stamp, sizeof stamp, "%d %d %d %d %d %d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    out += "ACCEL_ASCII " + Quoted(run.title) + "\n\n";
    out += "(asciiHeader\n  (asciiVersion 2 2)\n  (timeStamp " + std::string(stamp) + ")\n";
    out += "  (fileAuthor " + Quoted(run.userName) + ")\n";
    out += "  (copyright " + Quoted("Kirvane netlist translation") + ")\n";
    out += "  (program " + Quoted("Kirvane") + " " + Quoted("7.2.0.0") + ")\n";
    out += "  (headerString " + Quoted("Created by Kirvane") + ")\n  (fileUnits Mil)\n)\n\n";
    // A document without a path goes by the schematic's title. The name is cut at its first dot,
    // so "amp.v2.cir" becomes "amp".
    std::string name = FileNameOnly(doc.path.empty() ? run.title : doc.path);
    name = name.substr(0, name.find('.'));
    out += "(netlist " + Quoted(name) + "\n";
    for (const SchematicItem* part : listed) {
      if (IsLaterGate(*part)) continue;
      if (!FindPackage(*part)) {
        ReportNoPackage(*part);
        continue;
      }
      out += "  (compInst " + Quoted(Designator(*part)) + "\n";
      out += "    (compRef " + Quoted(part->def->Name) + ")\n";
      out += "    (originalName " + Quoted(FootprintOf(*part)) + ")\n";
      // The value is given only for a part that stands alone; one with a COMPNAME may be one gate
      // of several.
      if (Attr(*part, "COMPNAME").empty()) out += "    (compValue " + Quoted(part->AttrText(kAttrValue)) + ")\n";
      out += "  )\n";
    }
    WriteOptionalNets();
    WriteNodeNets();
    out += ")\n";
  }
  // Names arrive here in quotes, put on by the two net loops of the base class, so they are
  // written as they come.
  std::string BeginNet(const std::string& name) override {
    const std::string n = PcbWriter::BeginNet(name);
    out += "  (net " + n + "\n";
    return n;
  }
  void EndNet() override { out += "  )\n"; }
  std::string NodeReference(const SchematicItem& part, const std::string& pad, const std::string&) override {
    return "    (node " + Quoted(Designator(part)) + " " + Quoted(pad) + ")\n";
  }
};

// Unlike the other formats, this one has no separate nets: each component lists its pads with the
// net each is on. It therefore does not call WriteOptionalNets or WriteNodeNets.
class OrcadWriter : public PcbWriter {
 public:
  OrcadWriter(CircuitDocument& d, const PcbTranslation& t) : PcbWriter(d, t, kPcbOrCad) {}
  void WriteNetlist() override {
    out += "( { OrCAD/PCB II Netlist Format\n";
    char line[200];
    // The title is padded or cut to exactly 46 characters, so this line and the next have their
    // second column at the same place; "amp" is followed by 43 spaces.
    std::snprintf(line, sizeof line, "%-46.46sRevised: %s\n", run.title.c_str(),
                  platform::FormatShortDate(run.now, run.dateLocale).c_str());
    out += line;
    std::snprintf(line, sizeof line, "%-46.46sRevision: %s\n", "", "A");
    out += line;
    out += run.companyName + "\n\n\n\n\n\nTime Stamp - }\n";
    for (const SchematicItem* part : listed) {
      if (IsLaterGate(*part)) continue;
      const Package* package = FindPackage(*part);
      if (!package) {
        ReportNoPackage(*part);
        continue;
      }
      out += " (Z " + FootprintOf(*part) + " " + Designator(*part) + " " + part->def->Name + "\n";
      // Gathers the pins of all gates under the first one's entry. The first gate's package serves
      // for all of them, which holds because CheckParts has refused components whose gates differ
      // in package.
      for (const SchematicItem* gate = part; gate; gate = NextGate(*gate))
        for (int pin = 0; pin < gate->def->PinCount(); ++pin)
          if (const std::string* pad = PadOfPin(*package, *gate, pin)) {
            const std::string net = NodeName(NodeOfPin(*gate, pin));
            out += "  (" + *pad + " " + (net == "0" ? "GND" : net) + ")\n";
          }
      const int n = part->def->PinCount();
      // Adds the pads of optional pins after the ordinary ones, with their index counted on from
      // the pin count. An index past the declared optional pins is passed over.
      for (const PackagePad& pad : package->pads)
        if (pad.pinIndex >= n && pad.pinIndex - n < int(package->optionalPins.size())) {
          const std::string& opt = package->optionalPins[size_t(pad.pinIndex - n)];
          out += "  (" + pad.padName + " " + OptionalNetName(*part, opt) + ")\n";
        }
      out += " )\n";
    }
    out += ")\n";
  }
  // Present only because the base class requires it; with no net loops run, no member is asked for
  // here.
  std::string NodeReference(const SchematicItem&, const std::string&, const std::string&) override { return {}; }
};

class PadsWriter : public PcbWriter {
 public:
  PadsWriter(CircuitDocument& d, const PcbTranslation& t) : PcbWriter(d, t, kPcbPads) {}
  void WriteNetlist() override {
    out += "!PADS-POWERPCB-V3.0-MILS!\n";
    char line[512];
    std::snprintf(line, sizeof line, "%-15s ITEMS\n", "*PART*");
    out += line;
    for (const SchematicItem* part : listed) {
      if (IsLaterGate(*part)) continue;
      const std::string footprint = FootprintOf(*part);
      if (footprint.empty()) {
        ReportNoPackage(*part);
        continue;
      }
      out += Printf("%-15s %s\n", Designator(*part), footprint);
    }
    out += "*NET*\n";
    WriteOptionalNets();
    WriteNodeNets();
    out += "*END*\n";
  }
  std::string BeginNet(const std::string& name) override {
    const std::string n = PcbWriter::BeginNet(name);
    out += "*SIGNAL* " + n + "\n";
    return n;
  }
  // A net whose count came out at a multiple of five has had its line feed from WriteMember, so
  // another here would leave a blank line.
  void EndNet() override {
    if (lineMembers > 0) out += "\n";
  }
  // The space at the end separates members on a line and also closes the text for the duplicate
  // test in WriteMember.
  std::string NodeReference(const SchematicItem& part, const std::string& pad, const std::string&) override {
    return Designator(part) + "." + pad + " ";
  }
};

// Any tool value not listed falls to version 1 of the Protel writer.
std::unique_ptr<PcbWriter> MakeWriter(CircuitDocument& doc, const PcbTranslation& t) {
  switch (t.tool) {
    case kPcbToolProtel2: return std::make_unique<ProtelWriter>(doc, t, 2);
    case kPcbToolAccel: return std::make_unique<AccelWriter>(doc, t);
    case kPcbToolOrCad: return std::make_unique<OrcadWriter>(doc, t);
    case kPcbToolPads: return std::make_unique<PadsWriter>(doc, t);
    default: return std::make_unique<ProtelWriter>(doc, t, 1);
  }
}

// A dot counts as the start of an extension only after the last slash: "work.d/amp" becomes
// "work.d/amp.ERR", not "work.ERR".
std::string WithExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
  return stem + "." + extension;
}

// Returns 0 on success, else the error from opening, or from closing when the open succeeded.
int WriteFile(const std::string& path, const std::string& text) {
  CTextStream f;
  if (int e = f.OpenWrite(path.c_str())) return e;
  f.WriteText(text.c_str());
  return f.Close();
}

}  // namespace

const char* PcbToolExtension(int tool) { return tool == kPcbToolPads ? "ASC" : "NET"; }

// The result may be null, in which case a local one takes its place. It is cleared first, so its
// flags speak of this run alone, even on an early return. An empty path is no error: it returns 0
// with nothing written.
int TranslateToPcb(CircuitDocument& source, const PcbTranslation& t, const std::string& path, PcbResult* result) {
  PcbResult local;
  PcbResult& r = result ? *result : local;
  r = PcbResult{};
  if (path.empty()) return 0;
  const size_t dot = path.rfind('.');
  // The report takes the netlist's name with the extension ERR, so a netlist of that name would
  // share a file with its own report. The test ignores case.
  if (dot != std::string::npos && EqualsNoCase(path.substr(dot + 1).c_str(), "ERR") &&
      path.find_first_of("/\\", dot) == std::string::npos) {
    ReportMessage("F", "%s", "File Name can't have an Extension of 'ERR'.");
    return kAlreadyReported;
  }
  r.reportPath = WithExtension(path, "ERR");
  CTextStream report;
  // Opened ahead of the other work, so a folder that can't be written to stops the command before
  // a copy is made or nodes are numbered.
  if (int e = report.OpenWrite(r.reportPath.c_str())) {
    ReportMessage("EM", e, "File:", r.reportPath.c_str());
    return kAlreadyReported;
  }

  // Rename Parts numbers the parts of a copy: the schematic keeps its names
  // and its undo steps.
  std::unique_ptr<CircuitDocument> copy;
  CircuitDocument* doc = &source;
  if (t.renameParts) {
    copy = source.CloneForHidden();
    PartNameCounters counters;
    RenameComponents(*copy, counters);
    doc = copy.get();
  }
  // The nodes must be current before the checks and the build. After an error the writer is still
  // made, because the closing steps below read its report text and flag.
  int code = doc->UpdateNodesIfDirty(true);
  if (code) ReportMessage("E", code);
  std::unique_ptr<PcbWriter> writer = MakeWriter(*doc, t);
  if (!code) code = writer->CheckParts();
  if (!code) {
    report.WriteText(("PCB File:" + path + "\n").c_str());
    NetlistCircuit c;
    code = PrepareSchematicCircuit(c, *doc, kPrepareExpand | kPrepareMacros);
    if (!code) {
      // The circuit lives only in this block, so the pointer is cleared before the build is
      // released. Nothing may ask the writer for net names after that; its output is already plain
      // text.
      writer->circuit = &c;
      writer->WriteNetlist();
      writer->circuit = nullptr;
      ReleaseSchematicBuild(c, *doc);
      if (int e = WriteFile(path, writer->out)) {
        ReportMessage("EM", e, "File:", path.c_str());
      } else {
        r.netlistWritten = true;
      }
    }
    // Marks the schematic's own nodes as out of date after the build, also when a copy was
    // translated and whether or not the build succeeded.
    source.nodesDirty = true;
  }
  r.reportWritten = writer->reportWritten;
  // Written on every path that gets this far, so the messages of a failed check reach the file
  // too.
  report.WriteText(writer->report.c_str());
  if (int e = report.Close()) ReportMessage("EM", e, "File:", r.reportPath.c_str());
  if (code && code != kAlreadyReported) code = kAlreadyReported;
  // Reads as (code || written) ? code : failure. With code 0 and a netlist that could not be
  // saved, the result is 15055 instead of 0, so 0 here means the file was written.
  return code || r.netlistWritten ? code : kAlreadyReported;
}

}  // namespace kv
