/*
 * Turns the device results of a run into small labels beside the schematic's parts, draws and
 * hit-tests them, and keeps their dragged offsets with the circuit. CollectPartValues rebuilds the
 * view's runLabels from the device lists and lets each new label inherit its offset from the
 * record it replaces, whether that came from an earlier run or from ReadConditionOffsets.
 * RunLabelText decides what a label shows, for drawing and hit testing alike. DrawRunLabels stores
 * the box that HitRunLabel tests later, so a label has to be drawn before it can be hit. The
 * records point into doc.items, so RebindRunLabels has to run after that list is exchanged and
 * before the pointers are followed.
 */
#include "schematic/run_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_set>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "circuit/key_text.h"
#include "core/num_format.h"
#include "core/numbers.h"
#include "platform/paths.h"
#include "core/text_helpers.h"
#include "devices/device_quantities.h"
#include "engine/device_lists.h"
#include "netlist/schematic_build.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/painter.h"
#include "schematic/primitives.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CPoint;
using platform::CRect;

namespace {

// The pin of a record made by ReadConditionOffsets, because a file line carries no pin number. It
// must differ from -1, which stands for a part's one current, and from real pins, which count from
// 0.
constexpr int kPinFromFile = -2;

// What the labels of a kind show.
enum CurrentForm : int { kNoCurrent, kOneCurrent, kPinCurrents3, kPinCurrents4, kWindingCurrents, kPortCurrents };
// One row's answer to three questions: where currents are read and placed, which powers are asked
// for, and whether a condition is. The defaults mean no label, which is what LabelsOfKind returns
// for a kind without a row.
struct KindLabels {
  CurrentForm current = kNoCurrent;
  int powers = 0;       // kLabel... power bits
  bool condition = false;
};

// The kinds that show run values, by their kind codes.
struct KindLabelRow {
  int kind;
  KindLabels labels;
};
// The third member asks for the operating condition. No shared set or row has both the generated
// and the dissipated bit, and a new one must keep to that, because both powers are stored in
// RunLabel::value.
constexpr KindLabels kSource{kOneCurrent, kLabelGeneratedPower, false};
constexpr KindLabels kSemiconductor3{kPinCurrents3, kLabelDissipatedPower | kLabelStoredPower, true};
constexpr KindLabels kSemiconductor4{kPinCurrents4, kLabelDissipatedPower | kLabelStoredPower, true};
constexpr KindLabels kSwitchLabels{kOneCurrent, kLabelDissipatedPower, true};
constexpr KindLabelRow kKindLabels[] = {
    {kKindBattery, kSource}, {30 /* VSpice */, kSource}, {kKindAnalogState, kSource}, {kKindPulseSource, kSource},
    {kKindSineSource, kSource}, {kKindUserSource, kSource},
    {kKindResistor, {kOneCurrent, kLabelDissipatedPower, false}},
    {kKindInductor, {kOneCurrent, kLabelStoredPower, false}},
    {kKindCapacitor, {kOneCurrent, kLabelStoredPower, false}},
    {kKindDiode, {kOneCurrent, kLabelDissipatedPower | kLabelStoredPower, true}},
    {kKindNpn, kSemiconductor3}, {kKindPnp, kSemiconductor3}, {kKindPjfet, kSemiconductor3},
    {kKindNjfet, kSemiconductor3}, {kKindGaasfet, kSemiconductor3},
    {kKindNpn4, kSemiconductor4}, {kKindPnp4, kSemiconductor4}, {kKindNmos, kSemiconductor4},
    {kKindPmos, kSemiconductor4},
    {kKindTransformer, {kWindingCurrents, 0, false}},
    // Current sources and every controlled source: the output's current.
    {kKindISpice, kSource}, {kKindIsource, kSource}, {26, kSource}, {27, kSource}, {28, kSource}, {29, kSource},
    {31, kSource}, {32, kSource}, {33, kSource}, {34, kSource}, {kKindNfi, kSource}, {kKindNfv, kSource},
    {39, kSource}, {40, kSource}, {41, kSource}, {42, kSource}, {43, kSource}, {44, kSource}, {45, kSource},
    {46, kSource}, {kKindGIofV, kSource}, {kKindFIofI, kSource}, {kKindEVofV, kSource}, {kKindHVofI, kSource},
    {131, kSource}, {132, kSource}, {133, kSource}, {134, kSource}, {kKindSampleHold, kSource},
    {kKindTline, {kPortCurrents, kLabelGeneratedPower, false}},
    {kKindSwitch, kSwitchLabels}, {128 /* DIGITAL SWITCH */, kSwitchLabels}, {kKindVSwitch, kSwitchLabels},
    {kKindISwitch, kSwitchLabels},
    {kKindOpamp, {kNoCurrent, 0, true}},
};

KindLabels LabelsOfKind(int kind) {
  for (const KindLabelRow& row : kKindLabels)
    if (row.kind == kind) return row.labels;
  return {};
}

// The letters of a transistor's pins in pin order, for its pin currents.
const char* PinLetters(int kind) {
  // The index in the string is the pin number, so \"CBE\" puts the collector on pin 0.
  // RunLabelHoverText repeats these strings to turn a pin back into its letter; the two must stay
  // alike.
  switch (kind) {
    case kKindNpn: case kKindPnp: return "CBE";
    case kKindNpn4: case kKindPnp4: return "CBES";
    case kKindNmos: case kKindPmos: return "DGSB";
    default: return "DGS";  // JFETs and GaAsFETs
  }
}

// The attribute a single current stands at, and the power label's.
const Attribute* CurrentAnchor(const SchematicItem& item) {
  // The outer loop runs over the ids, so their order here is the preference: a value attribute
  // wins over a model attribute even when it stands later in the part's list. With none of them
  // the result is null and the part gets no single-current label.
  for (int id : {int(kAttrValue), int(kAttrModel), int(kAttrPart), int(kAttrZExp), int(kAttrInputExpr)})
    for (const Attribute& a : item.attributes)
      if (a.id == id) return &a;
  return nullptr;
}
const Attribute* PartAnchor(const SchematicItem& item) {
  for (const Attribute& a : item.attributes)
    if (a.id == kAttrPart) return &a;
  return nullptr;
}

CPoint PinPoint(const SchematicItem& item, int pin) {
  // Pin positions come in whole drawing steps, while label anchors are in eighths, hence the
  // factor 8: a pin at (50, 30) gives (400, 240).
  int32_t x = 0, y = 0;
  GetPinPosition(item, pin, x, y);
  return {8 * x, 8 * y};
}

std::string FormatValue(double value) {
  char text[kNumberTextSize];
  FormatNumber(text, value, NumFormat{}, kFmtDisplaySuffix);
  TrimWhiteSpace(text);
  return text;
}

// The part's analog pins counted per node, for the series rule.
std::map<int, int> AnalogPinsPerNode(const CircuitDocument& doc) {
  // Parts of every level are counted, not just those that get labels, because any further pin at a
  // node divides the current and ends the series connection.
  std::map<int, int> count;
  for (const auto& owned : doc.items) {
    const SchematicItem& item = *owned;
    if (item.kind != kItemPart || !item.def) continue;
    for (size_t p = 0; p < item.nodes.size(); ++p)
      if (GetPinKind(item, int(p)) != 1) ++count[item.nodes[p]];
  }
  return count;
}

}  // namespace

// Rebuilds the labels from the devices of the present run. The old list is moved aside first,
// since it is the one source of the dragged offsets, and it is put back unchanged when no device
// leads to a schematic item.
void CCirDraw::CollectPartValues() {
  std::vector<RunLabel> previous = std::move(runLabels);
  runLabels.clear();
  runLabels.reserve(previous.size() + 20);
  // The devices of the present run by the item they came from.
  std::map<const SchematicItem*, std::vector<DeviceRecord*>> devices;
  // One item may own several devices, as a transformer does. They are kept in the order of the
  // device lists, and the code below relies on that order when it takes the first record or
  // indexes the windings.
  for (const DeviceList& list : DeviceListTable)
    for (DeviceRecord* r = list.head; r; r = r->next)
      if (r->part)
        if (SchematicItem* item = SchematicItemOfDevice(doc, r->part)) devices[item].push_back(r);
  if (devices.empty()) {
    runLabels = std::move(previous);
    return;
  }
  resultsAvailable = 1;
  const std::map<int, int> pinsPerNode = AnalogPinsPerNode(doc);
  std::map<int, bool> claimed;
  // Completes a label with its hidden bits and its earlier offset, then appends it. A switched-off
  // label is still stored, so its offset survives until the part's switch is turned on again.
  auto add = [&](RunLabel label) {
    const SchematicItem& item = *label.item;
    if ((label.flags & kLabelPowers) && !item.showPower) label.flags |= kLabelPowerHidden;
    if ((label.flags & kLabelCurrent) && !item.showCurrent) label.flags |= kLabelCurrentHidden;
    if ((label.flags & kLabelCondition) && !item.showCondition) label.flags |= kLabelConditionHidden;
    // A label dragged before keeps its place: the same record when it
    // still is the same part's, else the first one of that part and kind.
    const int kindBits = label.flags & ~(kLabelSeriesHidden | kLabelPartHidden);
    // The hidden bits are left out of the comparison on both sides, so a changed display switch or
    // a new series neighbour doesn't cost a label its place. The remaining bits keep a part's
    // current label apart from its power and condition label.
    auto same = [&](const RunLabel& old) {
      // A record read from the file knows no pin: its anchor tells.
      const bool samePin = old.pin == label.pin ||
                           (old.pin == kPinFromFile &&
                            (label.pin == -1 || (old.anchorX == label.anchorX && old.anchorY == label.anchorY)));
      return old.item == label.item && (old.flags & ~(kLabelSeriesHidden | kLabelPartHidden)) == kindBits && samePin;
    };
    // This is the index the new label will get. When the same parts are collected in the same
    // order, the old record stands at that index and the search is skipped; records read from the
    // file usually need the search, as only dragged labels are written.
    const size_t at = runLabels.size();
    const RunLabel* from = at < previous.size() && same(previous[at]) ? &previous[at] : nullptr;
    if (!from)
      for (const RunLabel& old : previous)
        if (same(old)) {
          from = &old;
          break;
        }
    if (from) {
      label.offsetX = from->offsetX;
      label.offsetY = from->offsetY;
      // The drawn box is taken over only from the record at the same index. In other cases the
      // label has no box of its own until DrawRunLabels gives it one.
      if (from == (at < previous.size() ? &previous[at] : nullptr)) label.rect = from->rect;
    }
    runLabels.push_back(label);
  };
  // Of two parts in series only the first shows the current they share.
  auto seriesRule = [&](const SchematicItem& item) {
    bool hidden = false;
    for (int node : item.nodes)
      if (node > 0 && claimed[node]) hidden = true;
    // Claiming comes after the test above; otherwise a part would find its own nodes taken and
    // hide itself. Only a node with exactly two analog pins is claimed, because a third pin would
    // let the two currents differ.
    for (int node : item.nodes) {
      auto it = pinsPerNode.find(node);
      if (node > 0 && it != pinsPerNode.end() && it->second == 2) claimed[node] = true;
    }
    return hidden;
  };

  for (auto& owned : doc.items) {
    SchematicItem& item = *owned;
    if (item.kind != kItemPart || item.level != 1 || !item.def || item.def->Kind == kKindGround) continue;
    auto found = devices.find(&item);
    if (found == devices.end()) continue;
    const std::vector<DeviceRecord*>& records = found->second;
    DeviceRecord* device = records.front();
    const int kind = item.def->Kind;
    const KindLabels form = LabelsOfKind(kind);
    const bool twoPins = item.def->PinCount() == 2;
    // seriesRule stands last because it claims nodes as a side effect; parts with other than two
    // pins or without a current must not reach it.
    const bool seriesHidden = twoPins && form.current != kNoCurrent && seriesRule(item);
    // Builds a current label with its sign kept in value and direction, though the text shows the
    // magnitude. The pin argument tells the several currents of one part apart when offsets are
    // inherited.
    auto current = [&](double amps, CPoint anchor, int pin) {
      RunLabel label;
      label.flags = kLabelCurrent | (seriesHidden ? kLabelSeriesHidden : 0);
      label.value = amps;
      label.direction = amps >= 0 ? 1 : 0;
      label.anchorX = anchor.x;
      label.anchorY = anchor.y;
      label.item = &item;
      label.partName = item.AttrText(kAttrPart);
      label.pin = pin;
      add(label);
    };
    switch (form.current) {
      case kOneCurrent: {
        double amps = 0;
        const Attribute* at = CurrentAnchor(item);
        DeviceRecord* source = nullptr;
        // The first device of the part that can report a current supplies it; amps counts only
        // when source has been set, so a part without a result gets no label instead of a zero.
        for (DeviceRecord* r : records)
          if (PresentPartCurrent(r, amps)) {
            source = r;
            break;
          }
        if (at && source) current(amps, {8 * item.x1 + at->offsetX, 8 * item.y1 + at->offsetY}, -1);
        break;
      }
      case kPinCurrents3:
      case kPinCurrents4: {
        const char* letters = PinLetters(kind);
        // Stops at the shorter of the letters and the pins. A terminal for which no current is
        // returned is skipped, and the other pins keep their numbers.
        for (int p = 0; letters[p] && p < item.def->PinCount(); ++p)
          if (double* amps = TerminalCurrent(device, letters[p])) current(*amps, PinPoint(item, p), p);
        break;
      }
      case kWindingCurrents:
        // Each winding's inductor (the primary on pins 2 and 3, the
        // secondary on 0 and 1), beside the middle of its pins.
        for (int winding = 0; winding < 2 && winding < int(records.size()); ++winding) {
          double amps = 0;
          if (!PresentPartCurrent(records[size_t(winding)], amps)) continue;
          const int first = winding == 0 ? 2 : 0;
          const CPoint a = PinPoint(item, first), b = PinPoint(item, first + 1);
          current(amps, {(a.x + b.x) / 2, (a.y + b.y) / 2}, winding);
        }
        break;
      case kPortCurrents:
        // The currents into ports A and B, at pins 0 and 2.
        for (int port = 0; port < 2; ++port) {
          double amps = 0;
          if (PresentPortCurrent(device, port, amps)) current(amps, PinPoint(item, 2 * port), port);
        }
        break;
      case kNoCurrent: break;
    }
    // Kinds that show currents alone, such as the transformer, are finished here. For the others,
    // powers and condition share one label at the PART attribute, so without that attribute there
    // is none.
    if (!form.powers && !form.condition) continue;
    const Attribute* part = PartAnchor(item);
    if (!part) continue;
    RunLabel label;
    label.item = &item;
    label.partName = item.AttrText(kAttrPart);
    label.anchorX = 8 * item.x1 + part->offsetX;
    label.anchorY = 8 * item.y1 + part->offsetY;
    label.flags = form.powers | (form.condition ? kLabelCondition : 0);
    // A power that can't be read leaves its field at 0, and RunLabelText prints no line for a zero
    // power. Stored power has its own field because it appears together with dissipated power, for
    // example in a diode.
    double watts = 0;
    if ((form.powers & kLabelGeneratedPower) && PresentPartPower(device, 'G', watts)) label.value = watts;
    if ((form.powers & kLabelDissipatedPower) && PresentPartPower(device, 'D', watts)) label.value = watts;
    if ((form.powers & kLabelStoredPower) && PresentPartPower(device, 'S', watts)) label.storedPower = watts;
    if (form.condition) label.condition = DeviceConditionCode(device);
    add(label);
  }
  // The saved section is rebuilt from the new list, so it holds the offsets inherited in this
  // collection together with the parts' present anchors.
  WriteConditionOffsets(doc, runLabels);
}

// Points the labels at the items now in doc.items. An old pointer is only compared as an address
// and never followed, since its item may be gone; that is why the name is kept in partName. If two
// parts share a name, the first one gets the labels, and a label whose part isn't found is
// dropped.
void CCirDraw::RebindRunLabels() {
  if (runLabels.empty()) return;
  std::unordered_set<const SchematicItem*> present;
  std::map<std::string, SchematicItem*> byName;
  for (auto& item : doc.items) {
    present.insert(item.get());
    if (item->kind == kItemPart) byName.emplace(item->AttrText(kAttrPart), item.get());
  }
  std::vector<RunLabel> kept;
  kept.reserve(runLabels.size());
  for (RunLabel& label : runLabels) {
    if (!present.count(label.item)) {
      // A list exchanged by undo holds copies: the label follows its part's name.
      auto it = byName.find(label.partName);
      if (it == byName.end()) continue;
      label.item = it->second;
    }
    kept.push_back(label);
  }
  runLabels = std::move(kept);
}

// Switches the results and their displays off and copies the options to the layout, so that
// document and view agree. The labels stay in runLabels, and with them the offsets for the next
// collection.
void CCirDraw::ResetRunState() {
  resultsAvailable = 0;
  showCurrents = showPowers = showConditions = 0;
  drawState.displayOptions &= ~unsigned(kShowNodeVoltages);
  doc.layout.view = int(drawState.displayOptions);
}

std::string RunLabelText(const RunLabel& label, const RunLabelDisplay& display) {
  // The series bit is tested first, so it hides a label whatever the display switches say. An
  // empty result is the sign for \"not shown\" on which DrawRunLabels and HitRunLabel depend.
  if (label.flags & kLabelSeriesHidden) return {};
  if (label.flags & kLabelCurrent) {
    if ((label.flags & kLabelCurrentHidden) || !display.currents) return {};
    return FormatValue(std::fabs(label.value));
  }
  std::string text;
  // Puts the line break before every line but the first, so a missing power leaves no blank line.
  // A diode can give pd=, ps= and its condition on three lines.
  auto line = [&](const std::string& s) {
    if (!text.empty()) text += "\r\n";
    text += s;
  };
  if (display.powers && !(label.flags & kLabelPowerHidden)) {
    if ((label.flags & kLabelGeneratedPower) && label.value != 0) line("pg=" + FormatValue(label.value));
    if ((label.flags & kLabelDissipatedPower) && label.value != 0) line("pd=" + FormatValue(label.value));
    if ((label.flags & kLabelStoredPower) && label.storedPower != 0) line("ps=" + FormatValue(label.storedPower));
  }
  if (display.conditions && (label.flags & kLabelCondition) && !(label.flags & kLabelConditionHidden)) {
    static const char* const kNames[] = {"SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK"};
    // Codes run from 1 to 7 and the table from 0, so code 3 gives \"OFF\". Code 0, the default,
    // prints nothing.
    if (label.condition >= 1 && label.condition <= 7) line(kNames[label.condition - 1]);
  }
  return text;
}

CRect RunLabelBox(const DrawContext& context, const RunLabel& label, const std::string& text) {
  // Starts as an empty box at anchor plus offset, which TextRect then extends for the text. The
  // right edge gets 4 more units because DrawRunLabels starts writing 2 units in, which leaves 2
  // on either side. The label's font must already be selected in the context.
  CRect r{label.anchorX + label.offsetX, label.anchorY + label.offsetY, 0, 0};
  r.right = r.left;
  r.bottom = r.top;
  context.TextRect(text, r, context.LineHeight());
  r.right += 4;
  return r;
}

void DrawRunLabels(DrawContext& context, CircuitDocument& doc, std::vector<RunLabel>& labels,
                   const RunLabelDisplay& display, int page, int highlight, int erase) {
  // Leaves before anything is selected into the device context. The boxes of the last drawing then
  // remain in the labels, which is why HitRunLabel also asks for the text.
  if (labels.empty() || !(display.currents || display.powers || display.conditions)) return;
  platform::CDC* dc = context.DC();
  FontCache fonts;
  // The previous pen and brush are held here and selected again at the end. The erase brush stays
  // selected for the whole loop, so the rectangles cover what lies under them, while the pen
  // changes with each label's colour.
  platform::CPen oldPen = dc->SelectObject(context.GetPen(erase));
  platform::CBrush oldBrush = dc->SelectObject(context.GetBrush(erase));
  const int background = doc.settings.background;
  for (RunLabel& label : labels) {
    if (!label.item || label.item->page != page) continue;
    const std::string text = TrimBlanks(RunLabelText(label, display));
    if (text.empty()) {
      // A label without text on this page loses its box, so a place where nothing is drawn can't
      // be hit.
      label.rect = {};
      continue;
    }
    const FontSpec& font = (label.flags & kLabelCurrent) ? doc.settings.current : doc.settings.powerCondition;
    // The font has to be selected before RunLabelBox measures the text; otherwise the box would
    // fit the font of the label before it.
    fonts.Select(context, font);
    const CRect box = RunLabelBox(context, label, text);
    label.rect = box;
    const int colour = context.monochrome ? 0
                       : (label.item->marks & 1) ? highlight
                                                 : AvoidBackgroundColor(context, background, font.colour);
    dc->SelectObject(context.GetPen(colour));
    MappedRectangle(context, box);
    context.SetTextColorIndex(colour);
    DrawTextLines(context, {box.left + 2, box.top, box.right, box.bottom}, text, kFormatRunLabel, 0);
  }
  fonts.Release(context);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

int HitRunLabel(CCirDraw& view, CPoint client) {
  const int pane = view.PaneFromPoint(client);
  if (pane < 0 || view.IsTextPane(pane) || RunInProgress()) return -1;
  const int page = view.PaneOfPage(pane);
  const CPoint at = view.ClientToEighths(client, pane);
  const RunLabelDisplay display = view.RunDisplay();
  // Runs backwards because later labels are drawn over earlier ones, so the first match is the
  // topmost.
  for (int i = int(view.runLabels.size()) - 1; i >= 0; --i) {
    const RunLabel& label = view.runLabels[size_t(i)];
    if (!label.item || label.item->page != page || label.rect.IsRectEmpty()) continue;
    if (RunLabelText(label, display).empty()) continue;
    if (label.rect.PtInRect(at)) return i;
  }
  return -1;
}

void DragRunLabel(CCirDraw& view, int index, CPoint client) {
  const int pane = view.PaneFromPoint(client);
  if (pane < 0 || view.IsTextPane(pane) || index < 0 || size_t(index) >= view.runLabels.size()) return;
  RunLabel& label = view.runLabels[size_t(index)];
  const CPoint at = view.ClientToEighths(client, pane);
  // A pointer that hasn't moved the label returns here, so the circuit isn't marked as modified
  // and nothing is redrawn.
  if (label.offsetX == at.x - label.anchorX && label.offsetY == at.y - label.anchorY) return;
  // The label's top left corner goes to the pointer. With the anchor at (400, 240) and the pointer
  // at (432, 200) the offset becomes (32, -40). The stored box changes only with the next drawing.
  label.offsetX = at.x - label.anchorX;
  label.offsetY = at.y - label.anchorY;
  WriteConditionOffsets(view.doc, view.runLabels);
  view.MarkModified();  // the offsets are saved with the circuit
  view.Refresh(kRedrawWhole);
}

// Ignores the hidden bits and the view's displays, so a part whose current is left to its series
// neighbour still reads it out here. Powers, currents and condition are gathered apart, which
// makes their order in the result independent of the order of the labels.
std::string RunLabelHoverText(const std::vector<RunLabel>& labels, const SchematicItem& part) {
  if (!part.def) return {};
  const int kind = part.def->Kind;
  std::string powers, currents, condition;
  // The pin currents in the order they are read out, by pin letter.
  const char* order = nullptr;
  const char* letters = nullptr;
  switch (kind) {
    case kKindNpn: case kKindPnp: order = "BCE"; letters = "CBE"; break;
    case kKindNpn4: case kKindPnp4: order = "SBCE"; letters = "CBES"; break;
    case kKindNmos: case kKindPmos: order = "GDSB"; letters = "DGSB"; break;
    case kKindPjfet: case kKindNjfet: case kKindGaasfet: order = "GDS"; letters = "DGS"; break;
    default: break;
  }
  std::vector<const RunLabel*> pinCurrents;
  for (const RunLabel& label : labels) {
    if (label.item != &part) continue;
    if (label.flags & kLabelCurrent) {
      if (order) {
        pinCurrents.push_back(&label);
      } else {
        std::string name = " I=";
        if (kind == kKindTline) name = label.pin == 0 ? " Ia=" : " Ib=";
        else if (kind == kKindTransformer) name = label.pin == 0 ? " Iin=" : " Iout=";
        currents += name + FormatValue(std::fabs(label.value));
      }
      continue;
    }
    if ((label.flags & kLabelStoredPower) && label.storedPower != 0) powers += " PS=" + FormatValue(label.storedPower);
    if ((label.flags & kLabelGeneratedPower) && label.value != 0) powers += " PG=" + FormatValue(label.value);
    if ((label.flags & kLabelDissipatedPower) && label.value != 0) powers += " PD=" + FormatValue(label.value);
    if ((label.flags & kLabelCondition) && label.condition >= 1 && label.condition <= 7) {
      static const char* const kNames[] = {"SAT", "ON", "OFF", "HOT", "ZENER", "LIN", "WEAK"};
      condition = std::string(" ") + kNames[label.condition - 1];
    }
  }
  // For an NPN, order \"BCE\" with letters \"CBE\" finds pin 1 first, then pins 0 and 2, giving
  // Ib, Ic and Ie. Records from the file have a negative pin and are passed over, which also keeps
  // the index into letters valid. Without an order the loop does nothing.
  for (const char* c = order; c && *c; ++c)
    for (const RunLabel* label : pinCurrents)
      if (label->pin >= 0 && letters[label->pin] == *c)
        currents += std::string(" I") + char(*c + ('a' - 'A')) + "=" + FormatValue(std::fabs(label->value));
  return powers + currents + condition;
}

// Replaces the list with records that carry a place but no values; they serve as the previous list
// of the next CollectPartValues. The parts must already be in doc.items, as each line is matched
// to one by name without regard to case.
void ReadConditionOffsets(CircuitDocument& doc, std::vector<RunLabel>& labels) {
  labels.clear();
  for (const RawSection& section : doc.raw[kSlotConditionOffsets]) {
    if (!platform::EqualsNoCase(section.name, "Condition Offsets")) continue;
    for (const auto& [key, value] : section.keys) {
      if (!platform::EqualsNoCase(key, "Offset")) continue;
      const size_t comma = value.find(',');
      const std::string name = TrimBlanks(value.substr(0, comma));
      // The line \"R1,8,400,240,32,-40\" gives flags 8 (a current), anchor (400, 240) and offset
      // (32, -40). Numbers missing at the end stay 0.
      int numbers[5] = {};
      size_t at = comma;
      for (int k = 0; k < 5 && at != std::string::npos; ++k) {
        const size_t next = value.find(',', at + 1);
        numbers[k] = std::atoi(value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1).c_str());
        at = next;
      }
      // A line naming no part of the circuit is dropped.
      SchematicItem* part = nullptr;
      for (auto& item : doc.items)
        if (item->kind == kItemPart && platform::EqualsNoCase(item->AttrText(kAttrPart), name)) {
          part = item.get();
          break;
        }
      if (!part) continue;
      RunLabel label;
      label.item = part;
      label.partName = part->AttrText(kAttrPart);
      label.flags = numbers[0];
      label.anchorX = numbers[1];
      label.anchorY = numbers[2];
      label.offsetX = numbers[3];
      label.offsetY = numbers[4];
      label.pin = kPinFromFile;
      labels.push_back(label);
    }
  }
}

// Replaces the whole section in the document. Labels at their anchors are left out, as a missing
// line means offset 0, and the section is stored even when it has no keys.
void WriteConditionOffsets(CircuitDocument& doc, const std::vector<RunLabel>& labels) {
  std::vector<RawSection>& raw = doc.raw[kSlotConditionOffsets];
  raw.clear();
  RawSection section;
  section.name = "Condition Offsets";
  for (const RunLabel& label : labels) {
    if ((label.offsetX == 0 && label.offsetY == 0) || !label.item) continue;
    // Only a part that is still in the circuit.
    bool present = false;
    // The item is looked up by address before its name is read, because a label may still point to
    // a part that has been removed. The name comes from the item, not from partName, so a renamed
    // part is saved under its new name.
    for (const auto& item : doc.items) present |= item.get() == label.item;
    if (!present) continue;
    section.keys.push_back({"Offset", label.item->AttrText(kAttrPart) + "," + std::to_string(label.flags & ~kLabelPartHidden) +
                                          "," + std::to_string(label.anchorX) + "," + std::to_string(label.anchorY) +
                                          "," + std::to_string(label.offsetX) + "," + std::to_string(label.offsetY)});
  }
  raw.push_back(std::move(section));
}

}  // namespace kv
