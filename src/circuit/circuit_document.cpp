/*
 * Holds a schematic's items and grid texts and works out its electrical nodes from their geometry.
 * Wire ends and part pins at the same point of a page share a cell, and joined cells form groups
 * that later receive node numbers. NumberNodes stores the numbers in parts, wires and texts, then
 * builds the node table and the connection points from them. UpdateNodesIfDirty runs that work
 * when nodesDirty is set or the caller forces it. The second pass goes the other way about: it
 * takes the parts' stored numbers as given and carries them onto the wires.
 */
#include "circuit/circuit_document.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/shape.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "core/value_lists.h"
#include "platform/paths.h"

namespace kv {

CircuitDocument::CircuitDocument() {
  settings.attributeText = DefaultFontSpec();
  settings.gridText = DefaultFontSpec();
  textAreaFont = DefaultFontSpec();
  textAreaFont.face = uint16_t(FontNameIndex("Courier New"));
}

CircuitDocument::~CircuitDocument() = default;

SchematicItem* CircuitDocument::NewItem(int16_t kind) {
  items.push_back(std::make_unique<SchematicItem>());
  SchematicItem* it = items.back().get();
  it->kind = kind;
  it->style.colour = settings.objectDefault.colour;
  return it;
}

GridText* CircuitDocument::NewGridText() {
  gridTexts.push_back(std::make_unique<GridText>());
  GridText* t = gridTexts.back().get();
  t->font = settings.gridText;
  return t;
}

// Items and texts are copied one by one into objects the clone owns. The node table and connection
// points are not copied; nodesDirty is set instead, so the first UpdateNodesIfDirty on the clone
// builds them.
std::unique_ptr<CircuitDocument> CircuitDocument::CloneForHidden() const {
  auto copy = std::make_unique<CircuitDocument>();
  for (const auto& it : items) {
    auto n = std::make_unique<SchematicItem>();
    n->CopyFrom(*it);
    copy->items.push_back(std::move(n));
  }
  for (const auto& t : gridTexts) copy->gridTexts.push_back(std::make_unique<GridText>(*t));
  copy->pages = pages;
  copy->textArea = textArea;
  copy->textAreaFont = textAreaFont;
  copy->textAreaCommentColour = textAreaCommentColour;
  copy->textAreaBackground = textAreaBackground;
  for (int s = 0; s < kRawSlotCount; ++s) copy->raw[s] = raw[s];
  copy->analysis = analysis;
  copy->settings = settings;
  for (int a = 0; a < 3; ++a) copy->printOptions[a] = printOptions[a];
  copy->layout = layout;
  copy->path = path;
  copy->fileVersion = fileVersion;
  copy->hidden = true;
  copy->nodesDirty = true;
  return copy;
}

GridText* CircuitDocument::FindFlagByName(const std::string& name) const {
  for (const auto& t : gridTexts)
    if (t->level == 1 && t->IsFlag() && platform::EqualsNoCase(t->text, name)) return t.get();
  return nullptr;
}

void GetPinPosition(const SchematicItem& item, int pin, int32_t& x, int32_t& y) {
  x = y = 0;
  if (!item.def || pin < 0 || pin >= item.def->PinCount()) return;
  const ComponentPin& p = item.def->Pins[size_t(pin)];
  int dx, dy;
  RotatePinOffset(item.orientation, p.X, p.Y, dx, dy);
  x = item.x1 + dx;
  y = item.y1 + dy;
}

// Returns 1 for a digital pin and 0 for an analog one. Where the kind's table entry is neither,
// macros and subcircuits ask the definition for a letter and a few kinds split by pin index. The
// numbering tests for 1 alone, so it handles a result of 2 like an analog pin.
int GetPinKind(const SchematicItem& item, int pin) {
  if (!item.def) return 0;
  int kind = item.def->Kind;
  if (kind < 0 || kind >= kComponentKindCount) return 0;
  int cls = ComponentKindTable[kind].pinClass;
  if (cls == 0 || cls == 1) return cls;
  switch (kind) {
    case kKindMacro:
    case kKindSubckt: {
      char c = item.def->PinKindChar(pin);
      return (c == 'd' || c == 'D') ? 1 : 0;
    }
    case kKindN: return pin == 3 ? 1 : 0;
    case kKindO: return pin == 2 ? 1 : 0;
    case kKindAdc:
    case kKindDac: return pin > 2 ? 1 : 0;
    default: return 2;
  }
}

int NodeSlotCount(const SchematicItem& item) {
  if (!item.def) return 0;
  int kind = item.def->Kind;
  if (kind == kKindNull || kind == kKindBlank || KindDefinitionType(kind) == kDefTypePinLetters) return 0;
  return item.def->PinCount();
}

// Flag 1 asks for the number and flag 2 for the value. An interface entry on node 5 with direction
// 2 gives "5$DTOA"; a plain analog node 5 with flags 3 gives "5:" and then the formatted value. An
// entry with a negative index gets no value part.
std::string NodeEntry::FormatLabel(int flags, const NumFormat& format, const NodeRunValues* run) const {
  std::string s;
  if (flags & 1) {
    s = std::to_string(node);
    if (interface) s += interface == 2 ? "$DTOA" : "$ATOD";
  }
  if ((flags & 2) && index >= 0) {
    s += ":";  // also before a value shown alone, which the label's colours split at
    // The run's arrays are indexed by the entry's index, not its node number. An index beyond
    // count, or a missing array, falls back to the value stored in the entry.
    const bool fromRun = run && index < run->count;
    if (kind == 1) {
      const unsigned state = fromRun && run->digital ? run->digital[index] : unsigned(value);
      s += DigitalStateToChar(state);
    } else {
      char text[kNumberTextSize];
      FormatNumber(text, fromRun && run->analog ? run->analog[index] : value, format, 0);
      TrimWhiteSpace(text);
      s += text;
    }
  }
  return s;
}

namespace {

// The sparse point map of one numbering: every wire end and pin lies on a
// cell; cells carry node numbers (-1 unassigned, 0 ground, >0 numbers,
// <= -2 temporary groups joined before numbering).
class GridMap {
 public:
  int Cell(int page, int32_t x, int32_t y) {
    auto key = std::make_tuple(page, y, x);
    auto it = cells_.find(key);
    if (it != cells_.end()) return it->second;
    int idx = int(nodes_.size());
    cells_.emplace(key, idx);
    nodes_.push_back(-1);
    return idx;
  }
  int Find(int page, int32_t x, int32_t y) const {
    auto it = cells_.find(std::make_tuple(page, y, x));
    return it == cells_.end() ? -1 : it->second;
  }
  int Node(int cell) const { return nodes_[size_t(cell)]; }
  // Gives an unassigned cell a node.
  void Assign(int cell, int label) {
    nodes_[size_t(cell)] = label;
    members_[label].push_back(cell);
  }
  // Every cell holding `from` gets `to`. The cells of each label are kept
  // together, so a relabel touches only the cells that change.
  void Relabel(int from, int to) {
    // Unassigned cells are not listed in members_, so there is nothing to move for -1.
    if (from == to || from == -1) return;
    auto it = members_.find(from);
    if (it == members_.end()) return;
    std::vector<int> moved = std::move(it->second);
    members_.erase(it);
    for (int c : moved) nodes_[size_t(c)] = to;
    auto& dest = members_[to];
    dest.insert(dest.end(), moved.begin(), moved.end());
  }
  // Puts two cells into one group; both must be valid indices. When neither has a label the
  // counter steps down to supply a temporary one: starting from -1, the first group is -2. If one
  // cell has a label the other takes it, and if both do, the first one's whole group moves to the
  // second's label.
  void Join(int& counter, int a, int b) {
    int A = nodes_[size_t(a)], B = nodes_[size_t(b)];
    if (A == -1 && B == -1) {
      --counter;
      Assign(a, counter);
      // A wire of zero length has one cell for both ends, which must not be listed twice.
      if (b != a) Assign(b, counter);
    } else if (A == -1) {
      Assign(a, B);
    } else if (B == -1) {
      Assign(b, A);
    } else {
      // Relabel moves A into B, so 0 has to be on the B side. With A 0 and B -3, the swap turns
      // the whole -3 group into ground.
      if (A == 0) std::swap(A, B);  // ground absorbs what it touches
      if (A != B) Relabel(A, B);
    }
  }

 private:
  std::map<std::tuple<int, int32_t, int32_t>, int> cells_;
  std::vector<int> nodes_;
  std::unordered_map<int, std::vector<int>> members_;
};

bool PinHasSecondText(const SchematicItem& it, int pin) { return it.def && it.def->PinHasSecondText(pin); }

std::string PartName(const SchematicItem& it) { return it.AttrText(kAttrPart); }

bool Numbered(const SchematicItem& it) {
  return it.level == 1 && it.page >= 0 && it.kind == kItemPart && it.def;
}

}  // namespace

// Rebuilds node numbers, the node table and the connection points. The order matters: cells first,
// then the joins, then numbers for regular pins, then global pins. A join made after numbering
// could merge two numbered nodes and leave stale numbers in parts already filled in.
int CircuitDocument::NumberNodes() {
  GridMap map;
  // Every wire end and pin gets its cell first, in item order.
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (it.level != 1 || it.page < 0) continue;
    if (it.kind == kItemWire) {
      map.Cell(it.page, it.x1, it.y1);
      map.Cell(it.page, it.x2, it.y2);
    } else if (Numbered(it)) {
      for (int i = 0; i < it.def->PinCount(); ++i) {
        int32_t x, y;
        GetPinPosition(it, i, x, y);
        map.Cell(it.page, x, y);
      }
    }
  }
  int group = -1;
  auto pinCell = [&](const SchematicItem& it, int pin) {
    int32_t x, y;
    GetPinPosition(it, pin, x, y);
    return map.Find(it.page, x, y);
  };
  // First pass: wires, jumpers and grounds join points.
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (it.level != 1 || it.page < 0) continue;
    if (it.kind == kItemWire) {
      it.wireNode = -1;
      map.Join(group, map.Find(it.page, it.x1, it.y1), map.Find(it.page, it.x2, it.y2));
    } else if (Numbered(it) && it.def->Kind == kKindJumper && it.def->PinCount() >= 2) {
      map.Join(group, pinCell(it, 0), pinCell(it, 1));
    } else if (Numbered(it) && it.def->Kind == kKindGround && it.def->PinCount() >= 1) {
      int c = pinCell(it, 0);
      int n = map.Node(c);
      if (n == -1) map.Assign(c, 0);
      else if (n != 0) map.Relabel(n, 0);
    }
  }
  // Ties of one PART name join, across pages.
  for (auto& up : items) up->buildFlags = (Numbered(*up) && up->def->Kind == kKindTie) ? 0x40 : 0;
  // The 0x40 bit marks a tie not yet handled. The first tie of a name clears it on the later ones
  // it joins, so the outer loop passes over them.
  for (size_t i = 0; i < items.size(); ++i) {
    SchematicItem& first = *items[i];
    if (!(first.buildFlags & 0x40)) continue;
    first.buildFlags = 0;
    if (first.def->PinCount() < 1) continue;
    std::string name = PartName(first);
    for (size_t j = i + 1; j < items.size(); ++j) {
      SchematicItem& other = *items[j];
      if (!(other.buildFlags & 0x40) || other.def->PinCount() < 1) continue;
      if (!platform::EqualsNoCase(PartName(other), name)) continue;
      other.buildFlags = 0;
      map.Join(group, pinCell(first, 0), pinCell(other, 0));
    }
  }
  // ".TIE kind pin [parts]" statements in free texts.
  for (auto& tp : gridTexts) {
    const std::string& text = tp->text;
    if (tp->level != 1 || text.size() < 4 || !platform::EqualsNoCase(std::string_view(text).substr(0, 4), ".TIE"))
      continue;
    std::vector<std::string> words;
    size_t p = 4;
    while (p < text.size()) {
      while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n')) ++p;
      size_t s = p;
      while (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != '\r' && text[p] != '\n') ++p;
      if (p > s) words.push_back(text.substr(s, p - s));
    }
    if (words.size() < 2) continue;
    int kind = FindComponentKindByName(words[0]);
    if (kind < 0) continue;
    int type = KindDefinitionType(kind);
    int pin = -1;
    for (int i = 0; i < 7; ++i)
      if (platform::EqualsNoCase(KindPinNameFromTable(type, i), words[1])) { pin = i; break; }
    if (pin < 0 || type == kDefTypePinLetters || type == kDefTypeDigital || type == kDefTypeOwnPins ||
        type == kDefTypeAdc || type == kDefTypeDac)
      continue;
    const SchematicItem* first = nullptr;
    for (auto& up : items) {
      SchematicItem& it = *up;
      if (!Numbered(it) || it.def->Kind != kind || pin >= it.def->PinCount()) continue;
      // Without part names the statement covers every numbered part of the kind that has the pin;
      // otherwise unlisted parts are passed over. The first accepted part is the anchor to which
      // the same pin of the later ones is joined.
      if (words.size() > 2) {
        std::string name = PartName(it);
        bool listed = false;
        for (size_t w = 2; w < words.size(); ++w)
          if (platform::EqualsNoCase(words[w], name)) listed = true;
        if (!listed) continue;
      }
      if (!first) first = &it;
      else map.Join(group, pinCell(*first, pin), pinCell(it, pin));
    }
  }
  // Flags of one name on points join, across pages.
  std::vector<GridText*> attached;
  for (auto& tp : gridTexts) {
    // The attachment field doubles as the work mark of the join below. A flag on a wire end or pin
    // gets 1, and loses it once an earlier flag of the same name has taken it in.
    tp->attachment = 0;
    if (tp->level != 1 || !tp->IsFlag()) continue;
    if (map.Find(tp->page, tp->x, tp->y) >= 0) {
      tp->attachment = 1;
      attached.push_back(tp.get());
    }
  }
  for (size_t i = 0; i < attached.size(); ++i) {
    if (!attached[i]->attachment) continue;
    for (size_t j = i + 1; j < attached.size(); ++j) {
      if (!attached[j]->attachment || !platform::EqualsNoCase(attached[i]->text, attached[j]->text)) continue;
      attached[j]->attachment = 0;
      map.Join(group, map.Find(attached[i]->page, attached[i]->x, attached[i]->y),
               map.Find(attached[j]->page, attached[j]->x, attached[j]->y));
    }
  }
  // Regular pins get numbers in item order.
  int counter = 0;
  // Numbers start at 1, as 0 is ground. A pin in a temporary group relabels the whole group, so
  // later pins there reuse the number. With pins in groups -2, -3 and -2, the first gets 1, the
  // second 2 and the third reads 1.
  for (auto& up : items) {
    SchematicItem& it = *up;
    // A part left out of numbering must not keep numbers from an earlier run, since the search for
    // the highest node scans the nodes of every item.
    if (!Numbered(it)) { if (it.kind == kItemPart) it.nodes.clear(); continue; }
    int slots = NodeSlotCount(it);
    it.nodes.assign(size_t(std::max(slots, 0)), 0);
    for (int i = 0; i < slots; ++i) {
      if (PinHasSecondText(it, i)) continue;
      int c = pinCell(it, i);
      int n = map.Node(c);
      if (n == -1) map.Assign(c, ++counter);
      else if (n < -1) map.Relabel(n, ++counter);
      it.nodes[size_t(i)] = map.Node(c);
    }
  }
  // Numbers up to this one come from regular pins; global pins may add higher ones. The table
  // passes below use the boundary to tell them apart.
  regularNodeCount = counter;
  unresolvedGlobalPin.clear();
  unresolvedGlobalPart = nullptr;
  // Pins that name a global node through a flag.
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (!Numbered(it)) continue;
    for (int i = 0; i < NodeSlotCount(it); ++i) {
      if (!PinHasSecondText(it, i)) continue;
      std::string name = it.def->PinSecondText(i);
      GridText* flag = FindFlagByName(name);
      int c = flag ? map.Find(flag->page, flag->x, flag->y) : -1;
      // Without a flag of that name on a wire end or pin, the pin goes to ground and is recorded.
      // With several such pins the last one met remains.
      if (c < 0) {
        it.nodes[size_t(i)] = 0;
        unresolvedGlobalPin = name;
        unresolvedGlobalPart = &it;
        continue;
      }
      int n = map.Node(c);
      // The flag's point has no number yet when no regular pin is on its net. The new number is
      // stored in the map, so later pins naming the same flag reuse it.
      if (n < 0) {
        ++counter;
        if (n == -1) map.Assign(c, counter);
        else map.Relabel(n, counter);
      }
      it.nodes[size_t(i)] = map.Node(c);
    }
  }
  for (auto& up : items) {
    SchematicItem& it = *up;
    // A wire whose group reached no numbered pin gets its temporary label, -2 or below, here.
    if (it.kind == kItemWire && it.level == 1 && it.page >= 0) it.wireNode = map.Node(map.Find(it.page, it.x1, it.y1));
  }

  // The node table: analog nodes first, then digital pins, with interface
  // entries where a digital pin sits on an analog node.
  int highest = 0;
  for (auto& up : items)
    for (int n : up->nodes) highest = std::max(highest, n);
  std::vector<NodeEntry> previous = std::move(nodeTable);
  // Entries 1 to highest are indexed by node number, and interface entries follow from highest +
  // 1. The ten extra slots leave room for nine interfaces before the table must grow.
  nodeTable.assign(size_t(highest) + 10, NodeEntry{});
  int used = 0;
  int interfaces = 0;
  // The first pin met on a node gives its entry the next index and its place.
  auto enter = [&](NodeEntry& e, int n, int kind, const SchematicItem& it, size_t pin) {
    if (e.index >= 0) return;
    e.index = ++used;
    e.node = n;
    e.kind = uint8_t(kind);
    GetPinPosition(it, int(pin), e.x, e.y);
    e.page = it.page;
  };
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (!Numbered(it)) continue;
    for (size_t i = 0; i < it.nodes.size(); ++i) {
      int n = it.nodes[i];
      if (n <= 0 || GetPinKind(it, int(i)) == 1) continue;
      // When regular pins already number the node, its entry is left to them, so the label's place
      // is not taken from a global pin.
      if (PinHasSecondText(it, int(i)) && n <= regularNodeCount) continue;
      enter(nodeTable[size_t(n)], n, 0, it, i);
    }
  }
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (!Numbered(it)) continue;
    int inputs = it.def->InputPinCount();
    for (size_t i = 0; i < it.nodes.size(); ++i) {
      int n = it.nodes[i];
      if (n <= 0 || GetPinKind(it, int(i)) != 1) continue;
      if (PinHasSecondText(it, int(i)) && n <= regularNodeCount) continue;
      size_t entry = size_t(n);
      bool analogNode = nodeTable[entry].kind == 0;
      bool macro = it.def->Kind == kKindMacro || it.def->Kind == kKindSubckt;
      // A digital pin on an analog node needs a separate entry, as the shared one holds an analog
      // value. Macro and subcircuit pins are exempt and stay on the node's own entry.
      if (analogNode && !macro) {
        int direction = int(i) < inputs ? 1 : 2;
        size_t found = 0;
        for (int k = 1; k <= interfaces; ++k) {
          size_t idx = size_t(highest + k);
          if (nodeTable[idx].node == n && nodeTable[idx].interface) found = idx;
        }
        if (found) {
          // One interface entry serves a node. An output turns it to 2, and a later input does not
          // turn it back.
          if (direction == 2) nodeTable[found].interface = 2;
          entry = found;
        } else {
          ++interfaces;
          // With highest 7, the first interface goes to entry 8, while its node field holds the
          // analog node's number, say 3.
          entry = size_t(highest + interfaces);
          if (entry >= nodeTable.size()) nodeTable.resize(nodeTable.size() + 10);
          nodeTable[entry].interface = uint8_t(direction);
          nodeTable[entry].node = n;
        }
      }
      enter(nodeTable[entry], n, 1, it, i);
    }
  }
  nodeCount = used;
  // Label offsets the user moved, and the values a run left, survive
  // renumbering at the same place.
  std::map<std::tuple<int, int32_t, int32_t, int32_t>, const NodeEntry*> kept;
  // Entries with no offset and a value of 0 have nothing to keep. The key includes the node
  // number, so a place whose number changed starts afresh.
  for (const auto& old : previous)
    if (old.dx != 0 || old.dy != 0 || old.value != 0) kept[{old.page, old.x, old.y, old.node}] = &old;
  if (!kept.empty())
    for (auto& e : nodeTable) {
      if (e.index < 0) continue;
      auto found = kept.find({e.page, e.x, e.y, e.node});
      if (found == kept.end()) continue;
      e.dx = found->second->dx;
      e.dy = found->second->dy;
      // A digital state and an analog number share this field, so the value is not carried over
      // when the kind changed.
      if (found->second->kind == e.kind) e.value = found->second->value;
    }

  // Connection points: junctions where more than two points meet, and flags.
  connectionPoints.clear();
  std::map<std::tuple<int, int32_t, int32_t>, int> counts;
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (it.level != 1 || it.page < 0) continue;
    if (it.kind == kItemWire) {
      ++counts[{it.page, it.y1, it.x1}];
      ++counts[{it.page, it.y2, it.x2}];
    } else if (Numbered(it)) {
      for (int i = 0; i < it.def->PinCount(); ++i) {
        int32_t x, y;
        GetPinPosition(it, i, x, y);
        ++counts[{it.page, y, x}];
      }
    }
  }
  for (auto& [key, n] : counts) {
    ConnectionPoint cp;
    cp.page = int16_t(std::get<0>(key));
    cp.y = int16_t(std::get<1>(key));
    cp.x = int16_t(std::get<2>(key));
    // Two wire ends and a pin on one point count 3 and give kind 1; a wire end on a pin counts 2
    // and gives 0.
    cp.kind = n > 2 ? 1 : 0;
    connectionPoints.push_back(cp);
  }
  // A flag, and a text that names a node (rewiring splits wires at such
  // texts, so one on a wire lies on a wire end), take the node at their
  // anchor; other texts name none.
  for (auto& tp : gridTexts) {
    if (tp->level != 1) continue;
    if (!tp->IsFlag() && !(tp->textBits & kTextNodeName)) {
      tp->node = -1;
      continue;
    }
    int c = map.Find(tp->page, tp->x, tp->y);
    tp->node = c >= 0 ? map.Node(c) : -1;
    if (tp->IsFlag() && tp->node >= 0) {
      ConnectionPoint cp;
      cp.x = int16_t(tp->x);
      cp.y = int16_t(tp->y);
      cp.page = tp->page;
      cp.kind = 3;
      connectionPoints.push_back(cp);
    }
  }
  // A node's label is anchored at its entry's point: no dot is drawn there
  // while the labels show.
  std::set<std::tuple<int, int32_t, int32_t>> anchors;
  for (const NodeEntry& e : nodeTable)
    if (e.index >= 0) anchors.insert({e.page, e.x, e.y});
  for (ConnectionPoint& cp : connectionPoints) cp.nodeLabel = anchors.count({cp.page, cp.x, cp.y}) ? 1 : 0;
  return 0;
}

// Carries the numbers stored in parts onto the wires without changing the parts, so the parts'
// nodes must be filled in first. Round 0 takes numbers from pins and numbered wires, later rounds
// from wires alone. A wire that nothing reaches stays at -1.
void CircuitDocument::NumberNodesSecondPass() {
  struct Touch {
    SchematicItem* item;
    int pin;  // -1, -2: wire end 1, 2; 0 and up: part pin
  };
  std::map<std::tuple<int, int32_t, int32_t>, std::vector<Touch>> at;
  std::vector<SchematicItem*> wires, ties;
  for (auto& up : items) {
    SchematicItem& it = *up;
    if (it.level != 1 || it.page < 0) continue;
    if (it.kind == kItemWire) {
      it.wireNode = -1;
      wires.push_back(&it);
      at[{it.page, it.x1, it.y1}].push_back({&it, -1});
      at[{it.page, it.x2, it.y2}].push_back({&it, -2});
    } else if (Numbered(it)) {
      if (it.def->Kind == kKindTie) ties.push_back(&it);
      for (int i = 0; i < it.def->PinCount(); ++i) {
        int32_t x, y;
        GetPinPosition(it, i, x, y);
        at[{it.page, x, y}].push_back({&it, i});
      }
    }
  }
  // The node at a point: a numbered wire ending there, or (first round) a pin.
  auto nodeAt = [&](int page, int32_t x, int32_t y, bool pins, uint8_t& digital) {
    auto found = at.find({page, x, y});
    if (found == at.end()) return -1;
    for (const Touch& t : found->second) {
      if (t.pin < 0 && t.item->wireNode >= 0) {
        digital = t.item->wireFlags & 1;
        return t.item->wireNode;
      }
      if (pins && t.pin >= 0 && size_t(t.pin) < t.item->nodes.size()) {
        digital = GetPinKind(*t.item, t.pin) == 1 ? 1 : 0;
        return t.item->nodes[size_t(t.pin)];
      }
    }
    return -1;
  };
  bool triedTies = false;
  // After round 0, another round follows only if the last one numbered a wire, so chains of wires
  // are followed to their end and the loop must finish.
  for (int round = 0;; ++round) {
    bool found = false;
    for (SchematicItem* w : wires) {
      if (w->wireNode >= 0) continue;
      uint8_t digital = 0;
      int n = nodeAt(w->page, w->x1, w->y1, round == 0, digital);
      if (n < 0) n = nodeAt(w->page, w->x2, w->y2, round == 0, digital);
      if (n < 0) continue;
      w->wireNode = n;
      w->wireFlags = uint8_t((w->wireFlags & ~1) | digital);
      found = true;
    }
    if (found || round < 1) continue;
    // The tie step runs at most once, after plain spreading has stalled. If it numbers a wire, the
    // rounds go on from there.
    if (triedTies || ties.empty()) break;
    // Wires ending on a Tie take the node found at another Tie of its name.
    triedTies = true;
    for (SchematicItem* w : wires) {
      if (w->wireNode >= 0) continue;
      for (SchematicItem* tie : ties) {
        int32_t tx, ty;
        GetPinPosition(*tie, 0, tx, ty);
        bool touches = tie->page == w->page && ((tx == w->x1 && ty == w->y1) || (tx == w->x2 && ty == w->y2));
        if (!touches) continue;
        for (SchematicItem* other : ties) {
          if (other == tie || !platform::EqualsNoCase(PartName(*other), PartName(*tie))) continue;
          int32_t ox, oy;
          GetPinPosition(*other, 0, ox, oy);
          uint8_t digital = 0;
          int n = nodeAt(other->page, ox, oy, false, digital);
          if (n >= 0) {
            w->wireNode = n;
            found = true;
            break;
          }
        }
        if (w->wireNode >= 0) break;
      }
    }
    if (!found) break;
  }
}

// The flag is cleared before numbering and set again on an error, so a failed attempt is repeated
// at the next call.
int CircuitDocument::UpdateNodesIfDirty(bool force) {
  if (!nodesDirty && !force) return 0;
  nodesDirty = false;
  int err = NumberNodes();
  if (err) nodesDirty = true;
  return err;
}

}  // namespace kv
