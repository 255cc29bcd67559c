#include "filter/realisation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_library.h"
#include "circuit/library_state.h"
#include "core/c_locale.h"
#include "core/file_paths.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text_helpers.h"
#include "filter/filter_design.h"
#include "filter/stage_templates.h"
#include "netlist/model_table.h"
#include "netlist/model_types.h"
#include "netlist/model_writers.h"
#include "netlist/netlist_circuit.h"
#include "netlist/netlist_messages.h"
#include "netlist/schematic_build.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/part_names.h"

namespace kv {

std::string FilterTemplatePath() { return ShippedLibraryPath("FILTER.BIN"); }

std::string LibraryOpampStatement(const std::string& name, std::string* memo) {
  if (name.empty()) return {};
  // Looked up quietly: a name the libraries do not hold is no error here.
  NetlistMessageState& messages = NetlistMessages();
  const bool toProgram = messages.toProgram;
  const size_t collected = messages.collected.size();
  messages.toProgram = false;
  std::string statement;
  {
    NetlistCircuit c;
    CircuitDocument empty;
    if (PrepareCircuitForList(c, empty) == 0) {
      char upper[64];
      UpperCopy(upper, name.c_str(), sizeof upper);
      int error = 0;
      const int entry = c.FindOrLoadModel(kModelOPA, 1, upper, &error);
      if (entry >= 0) {
        const ModelTableEntry& e = c.modelTable.entries[size_t(entry)];
        if (e.sourceKind == kModelFromBinaryLibrary || e.sourceKind == kModelFromTextFile) {
          statement = ModelEntryText(c, entry);
          if (memo) *memo = e.memo;
        }
      }
    }
  }
  messages.toProgram = toProgram;
  messages.collected.resize(std::min(collected, messages.collected.size()));
  return statement;
}

namespace {

struct GridPoint {
  int x = 0, y = 0;
};

struct GridBox {
  int left = 30000, top = 30000, right = 0, bottom = 0;
  void Add(int x, int y) {
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
};

// One template as the build uses it: its records, the box of its pins and
// wire ends, its input and output points.
struct StageTemplate {
  std::string name;
  std::vector<TemplateRecord> records;
  GridBox box;
  GridPoint in, out;
};

enum StageLabelKind { kLoopStage, kSpecialStage, kOddStage, kGainStage };

// The templates whose circuit inverts its stage's function: a single
// amplifier with the input at its minus input (MFB, the first-order stages
// LODD1 and HODD3), a summer at the output (the delay and notch stages), an
// integrator loop read at an inverting node. This follows from the drawings
// of the template file. A filter as a whole keeps the sign of its transfer
// function: the gain stage makes up the sign of the others.
bool TemplateInverts(const std::string& name) {
  static const char* const kInverting[] = {"LM",  "HM",  "PM",  "AM",  "RME", "PT",  "RT",  "AT",    "LF",
                                           "HF",  "RF",  "AF",  "LFE", "HFE", "PFE", "RFE", "PK",    "RK",
                                           "LA",  "PA",  "RA",  "AA",  "LX",  "LXE", "LODD1", "HODD3"};
  for (const char* inverting : kInverting)
    if (EqualsNoCase(name.c_str(), inverting)) return true;
  return false;
}

// The label of an inverting stage says so: each function line ("F1 = x")
// reads "F1 = -(x)".
std::string NegatedFunctions(const std::string& text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    const size_t equals = line.find('=');
    if (line[0] == 'F' && equals != std::string::npos) {
      const size_t from = line.find_first_not_of(' ', equals + 1);
      const size_t to = line.find_last_not_of(" \r\n");
      if (from != std::string::npos && to != std::string::npos && to >= from)
        line = line.substr(0, from) + "-(" + line.substr(from, to + 1 - from) + ")" + line.substr(to + 1);
    }
    out += line;
    start = end;
  }
  return out;
}

bool IsElementName(const char* text, char letter, int limit, int* number) {
  if (std::toupper(static_cast<unsigned char>(text[0])) != letter) return false;
  if (!std::isdigit(static_cast<unsigned char>(text[1]))) return false;
  char* end = nullptr;
  const long n = std::strtol(text + 1, &end, 10);
  if (*end || n < 1 || n > limit) return false;
  *number = int(n);
  return true;
}

// A text's extent in grid units, whole units that hold it: its pixels at
// zoom 1 (eighths of a grid unit) in its own font.
void MeasureText(const GridText& text, int* width, int* height) {
  MeasureContext measure;
  const platform::CRect r = GridTextBounds(text, measure.Context());
  *width = (r.Width() + 7) / 8;
  *height = (r.Height() + 7) / 8;
}

std::string TrimLineEnd(std::string text) {
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  return text;
}

// A label: a flag that names the node at its point; labels of one name join.
GridText* MakeLabel(GridText* g) {
  g->textBits = uint8_t((g->textBits | kTextIsFlag) & ~kTextNodeName);
  return g;
}

double ReadNumber(const std::string& text) {
  const double v = ParseNumber(text.c_str());
  return NumberParseError() ? -1 : v;
}

}  // namespace

// The shown texts of the parts a build placed can be read: each part's
// texts, one line under another, stand where the template (or, for a part
// the build adds itself, the part's own definition) puts them when nothing
// else is drawn there; otherwise at the nearest place beside the symbol
// where they cover no other text, symbol, wire or label. Values computed
// for a stage are often wider than the room between two parts.
void SeparatePartTexts(CircuitDocument& doc, int page, const std::vector<SchematicItem*>& parts) {
  using platform::CRect;
  MeasureContext measure;
  std::set<const SchematicItem*> placing(parts.begin(), parts.end());
  std::vector<CRect> taken;
  for (auto& owned : doc.items) {
    SchematicItem& item = *owned;
    if (item.page != page || item.level != 1) continue;
    if (item.kind == kItemPart || item.kind == kItemWire) taken.push_back(ItemExtent(item));
    if (item.kind != kItemPart || placing.count(&item)) continue;
    for (const Attribute& a : item.attributes)
      if (a.flags & (kAttrShowName | kAttrShowValue)) {
        const CRect r = AttributeTextRect(item, a, measure.With(a.font));
        if (!r.IsRectEmpty()) taken.push_back(r);
      }
  }
  for (auto& g : doc.gridTexts) {
    if (g->page != page || g->level != 1 || g->text.empty()) continue;
    const CRect r = GridTextBounds(*g, measure.Context());
    taken.push_back(g->IsFlag() ? FlagFrame(r) : r);
  }
  // A text three pixels apart from everything else reads as a text of its
  // own; where there is no such place, one that only touches will do.
  int margin = 3;
  auto clear = [&](CRect r) {
    r.InflateRect(margin, margin);
    for (const CRect& t : taken)
      if (r.Overlaps(t)) return false;
    return true;
  };
  for (SchematicItem* item : parts) {
    struct Line {
      Attribute* attr;
      CRect rect;
    };
    std::vector<Line> lines;
    for (Attribute& a : item->attributes)
      if (a.flags & (kAttrShowName | kAttrShowValue)) {
        const CRect r = AttributeTextRect(*item, a, measure.With(a.font));
        if (!r.IsRectEmpty()) lines.push_back({&a, r});
      }
    if (lines.empty()) continue;
    margin = 3;
    if (std::all_of(lines.begin(), lines.end(), [&](const Line& l) { return clear(l.rect); })) {
      for (const Line& l : lines) taken.push_back(l.rect);
      continue;
    }
    // The texts as one block of lines, tried at every place near the
    // symbol; the nearest clear one wins, nearest to the symbol's middle
    // among those as near.
    int width = 0, height = 0;
    for (const Line& l : lines) width = std::max(width, l.rect.Width()), height += l.rect.Height();
    const CRect symbol = ItemExtent(*item);
    auto stacked = [&](platform::CPoint at) {
      std::vector<CRect> rects;
      for (const Line& l : lines) {
        rects.push_back({at.x, at.y, at.x + l.rect.Width(), at.y + l.rect.Height()});
        at.y += l.rect.Height();
      }
      return rects;
    };
    constexpr int kReach = 64, kStep = 2;  // eighths: eight grid units around the symbol
    std::vector<CRect> best;
    for (; best.empty() && margin >= 0; margin -= 3) {
      long bestScore = -1;
      for (int y = symbol.top - kReach - height; y <= symbol.bottom + kReach; y += kStep)
        for (int x = symbol.left - kReach - width; x <= symbol.right + kReach; x += kStep) {
          const int apartX = std::max({0, symbol.left - (x + width), x - symbol.right});
          const int apartY = std::max({0, symbol.top - (y + height), y - symbol.bottom});
          const long score = 4L * (apartX + apartY) + std::abs(2 * x + width - symbol.left - symbol.right) / 2 +
                             std::abs(2 * y + height - symbol.top - symbol.bottom) / 2;
          if (bestScore >= 0 && score >= bestScore) continue;
          std::vector<CRect> rects = stacked({x, y});
          if (std::all_of(rects.begin(), rects.end(), clear)) bestScore = score, best = std::move(rects);
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!best.empty()) {
        lines[i].attr->offsetX = best[i].left - 8 * item->x1;
        lines[i].attr->offsetY = best[i].top - 8 * item->y1;
        lines[i].rect = best[i];
      }
      taken.push_back(lines[i].rect);
    }
    item->attrLayoutStale = true;
  }
}

namespace {

class FilterBuild {
 public:
  FilterBuild(CFilterDesign& d, FilterBuildTarget& t) : d_(d), t_(t) {}
  int Run(int stageCount, int order);

 private:
  ComponentDef* Def(int kind) {
    auto found = defs_.find(kind);
    if (found != defs_.end()) return found->second;
    ComponentDef* def = FindLibraryComponentOfKind(kind);
    defs_[kind] = def;
    return def;
  }
  int LoadTemplate(const std::string& name, StageTemplate& out);
  int PlaceStage(const StageTemplate& t, int dx, int dy, int column, bool extra);
  int AddExtraStage(const char* name, int stageNumber, int column, int labelKind);
  void SetGainStageValues(int column, double gain);
  SchematicItem* AddPart(CircuitDocument& doc, PartNameCounters& names, int page, int kind, int x, int y,
                         int orientation, bool isNew);
  GridText* AddText(CircuitDocument& doc, int page, const std::string& text, int x, int y, bool isNew);
  std::string ValueText(int kind, int number, int column, bool* failed);
  void StageLabel(int kind, int stage, const GridBox& box, int boxBottom, const char* odd, bool inverting);
  void AddSupplies();
  void AddSourceAndLabels(GridPoint input);
  void AddTexts();
  void WriteModels();
  void AddLoadResistor();
  void CleanUp();
  void RenameClashingLabels();
  void PlacePartTexts();
  void SettleStageLabels();
  void SetUpPlots(CircuitDocument& doc);

  CFilterDesign& d_;
  FilterBuildTarget& t_;
  std::map<int, ComponentDef*> defs_;
  StageTemplateTable table_;
  std::vector<SchematicItem*> newItems_;
  std::set<const SchematicItem*> fromTemplates_;  // parts whose texts the templates place
  std::vector<SchematicItem*> testParts_;          // the parts the build adds to a macro's test circuit
  std::vector<GridText*> newTexts_;
  std::vector<GridPoint> removedPoints_;
  int lowest_ = 0;      // the lowest y any new object reaches
  int lastBottom_ = 0;  // the bottom of the last loop stage's box (placed)
  int textLeft_ = 0;    // the left of the stage boxes
  GridPoint lastOut_;   // the filter's output so far
  bool roundingFailed_ = false;
  bool gainStageAdded_ = false;  // a gain-adjust stage stands before the odd stage
  double gainStageGain_ = 1;     // the gain the gain-adjust stage realises (negative: it inverts)
  std::string loadResistorValue_;
  std::vector<GridText*> stageLabels_;
};

// ----------------------------------------------------------- templates

int FilterBuild::LoadTemplate(const std::string& name, StageTemplate& out) {
  int first = 0, count = 0;
  if (!table_.Find(name, &first, &count)) {
    // A stage without a schematic ends the build, and says so: the circuit
    // would otherwise be left half built without a word.
    const std::string text = "%EThe stage template " + name + " is missing from the file " + FilterTemplatePath() +
                             ".\nPlease restore the file before using the filter routines.";
    if (!t_.quietTemplates) ReportMessage("AF", "%s", text.c_str());
    t_.templateFault = true;
    return 15055;
  }
  out = StageTemplate{};
  out.name = name;
  out.records.assign(table_.records.begin() + first, table_.records.begin() + first + count);
  for (const TemplateRecord& r : out.records) {
    if (r.kind == kRecordWire) {
      out.box.Add(r.x, r.y);
      out.box.Add(r.endX, r.endY);
    } else if (r.kind == kRecordLabel) {
      if (EqualsNoCase(r.text, "In")) out.in = {r.x, r.y};
      if (EqualsNoCase(r.text, "Out")) out.out = {r.x, r.y};
    } else if (ComponentDef* def = Def(r.kind)) {
      SchematicItem probe;
      probe.def = def;
      probe.x1 = r.x, probe.y1 = r.y;
      probe.orientation = r.orientation;
      for (int i = 0; i < def->PinCount(); ++i) {
        int32_t x, y;
        GetPinPosition(probe, i, x, y);
        out.box.Add(x, y);
      }
    }
  }
  return 0;
}

SchematicItem* FilterBuild::AddPart(CircuitDocument& doc, PartNameCounters& names, int page, int kind, int x, int y,
                                    int orientation, bool isNew) {
  ComponentDef* def = Def(kind);
  if (!def) return nullptr;  // no library holds the kind: the part is left out
  SchematicItem* item = doc.NewItem(kItemPart);
  item->def = def;
  item->x1 = item->x2 = x;
  item->y1 = item->y2 = y;
  item->orientation = int16_t(orientation);
  item->page = int16_t(page);
  item->nodes.assign(size_t(def->PinCount()), 0);
  if (kind != kKindGround && kind != kKindTie) {
    Attribute& part = item->SetAttr(kAttrPart, names.NextPartName(kind));
    part.flags |= kAttrShowValue;
    for (uint8_t id : ComponentKindTable[kind].attributes)
      if (id && !item->FindAttr(id)) item->SetAttr(int(id), "");
  }
  if (isNew) newItems_.push_back(item);
  return item;
}

GridText* FilterBuild::AddText(CircuitDocument& doc, int page, const std::string& text, int x, int y, bool isNew) {
  GridText* g = doc.NewGridText();
  g->text = text;
  g->x = x, g->y = y;
  g->page = int16_t(page);
  g->font = doc.settings.gridText;
  MarkNodeNameText(*g);
  if (isNew) newTexts_.push_back(g);
  return g;
}

std::string FilterBuild::ValueText(int kind, int number, int column, bool* failed) {
  int array = 0;
  StandardValueSet* set = nullptr;
  switch (kind) {
    case kKindResistor: array = kR1 + number - 1, set = &d_.ResistorValues; break;
    case kKindCapacitor: array = kC1 + number - 1, set = &d_.CapacitorValues; break;
    default: array = kL1 + number - 1, set = &d_.InductorValues; break;
  }
  const double value = column >= 0 && column < kFilterStageSlots ? d_.ElementArrays[array][column] : 1.0;
  double rounded = value;
  if (set->Round(value, &rounded)) *failed = true;
  if (rounded >= 1e50 || !(rounded > 1e-50)) {
    // Opens and shorts keep a plain number the clean-up reads back.
    char text[32];
    FormatC(text, sizeof text, "%g", rounded);
    return text;
  }
  return d_.FormatCompValue(rounded);
}

// Copies a template's parts, wires and labels with the offsets. An extra
// stage keeps its VP, VM and Out labels; a loop stage its labels but In,
// Out and those naming cells or holding blanks.
int FilterBuild::PlaceStage(const StageTemplate& t, int dx, int dy, int column, bool extra) {
  CircuitDocument& doc = *t_.doc;
  for (const TemplateRecord& r : t.records) {
    if (r.kind == kRecordLabel) {
      const char* text = r.text;
      if (std::strstr(text, "Cell") || std::strchr(text, ' ') || EqualsNoCase(text, "In")) continue;
      const bool out = EqualsNoCase(text, "Out");
      if (out && !extra) continue;
      if (extra && !out && !EqualsNoCase(text, "VP") && !EqualsNoCase(text, "VM")) continue;
      MakeLabel(AddText(doc, t_.page, out ? "Out" : text, r.x + dx, r.y + dy, true));
      continue;
    }
    if (r.kind == kRecordWire) {
      SchematicItem* w = doc.NewItem(kItemWire);
      w->x1 = r.x + dx, w->y1 = r.y + dy, w->x2 = r.endX + dx, w->y2 = r.endY + dy;
      w->page = int16_t(t_.page);
      newItems_.push_back(w);
      continue;
    }
    SchematicItem* item = AddPart(doc, *t_.names, t_.page, r.kind, r.x + dx, r.y + dy, r.orientation, true);
    if (!item) continue;
    fromTemplates_.insert(item);
    if (Attribute* part = item->FindAttr(kAttrPart)) part->offsetX = r.nameX, part->offsetY = r.nameY;
    if (r.kind == kKindOpamp) {
      Attribute& model = item->SetAttr(kAttrModel, d_.Spec.OpampModel);
      model.offsetX = r.valueX, model.offsetY = r.valueY;
      continue;
    }
    int number = 0;
    const bool element = (r.kind == kKindResistor && IsElementName(r.text, 'R', 12, &number)) ||
                         (r.kind == kKindCapacitor && IsElementName(r.text, 'C', 5, &number)) ||
                         (r.kind == kKindInductor && IsElementName(r.text, 'L', 5, &number));
    if (!element) continue;
    bool failed = false;
    Attribute& value = item->SetAttr(kAttrValue, ValueText(r.kind, number, column, &failed));
    value.offsetX = r.valueX, value.offsetY = r.valueY;
    if (failed) {
      t_.valueFailed = true;
      return 15055;
    }
  }
  return 0;
}

// ----------------------------------------------------------- labels, texts

void FilterBuild::StageLabel(int kind, int stage, const GridBox& box, int boxBottom, const char* odd,
                             bool inverting) {
  if (!d_.Active || !d_.SavePolynomialText) return;
  char head[160];
  switch (kind) {
    case kLoopStage: {
      const int family = d_.StageFamily(stage);
      std::snprintf(head, sizeof head, "Stage %d:%s", stage,
                    kFamilyNames[family >= 0 && family < kActiveFamilies ? family : 0]);
      break;
    }
    case kSpecialStage: std::snprintf(head, sizeof head, "Stage %d\r\n%s", stage, "MFB"); break;
    case kOddStage: std::snprintf(head, sizeof head, "Stage %d:%s", stage, odd); break;
    default: {
      char gain[64];
      FormatDouble(gain, sizeof gain, "%.*g", 6, gainStageGain_);
      std::snprintf(head, sizeof head, "Stage %d:Gain Adjustment stage\r\nGain = %s\r\n", stage, gain);
      break;
    }
  }
  std::string text = head;
  if (kind != kGainStage) {
    auto add = [&](int entry) {
      if (entry < 0 || entry >= kFilterStageSlots || d_.StageTexts[entry].empty()) return;
      text += "\r\n" + d_.StageTexts[entry];
      text = TrimLineEnd(text);
    };
    // An odd stage behind a gain-adjust stage shows the first-order text
    // two entries back.
    add(kind == kOddStage && gainStageAdded_ ? stage - 2 : stage - 1);
    if (kind == kSpecialStage) add(stage);
    if (inverting) text = NegatedFunctions(text);
  }
  text = TrimLineEnd(text);
  GridText* label = AddText(*t_.doc, t_.page, text, 0, 0, true);
  int width, height;
  MeasureText(*label, &width, &height);
  label->x = std::max(0, box.left + (box.right - box.left - width) / 2);
  label->y = std::max(0, boxBottom + 3 + height);
  stageLabels_.push_back(label);
  lowest_ = std::max(lowest_, label->y);
}

// A stage label covers nothing: a stage narrower than its label (a
// first-order or gain stage) would put it over its neighbour's, and a stage
// appended behind the loop may reach lower than the loop's stages. A label
// that covers a symbol, a wire or an earlier label goes below it, still
// centred under its stage.
void FilterBuild::SettleStageLabels() {
  MeasureContext measure;
  std::vector<platform::CRect> taken;
  for (auto& item : t_.doc->items)
    if (item->page == t_.page && item->level == 1 && (item->kind == kItemPart || item->kind == kItemWire))
      taken.push_back(ItemExtent(*item));
  for (GridText* label : stageLabels_) {
    for (bool moved = true; moved;) {
      moved = false;
      const platform::CRect r = GridTextBounds(*label, measure.Context());
      for (const platform::CRect& t : taken)
        if (r.Overlaps(t)) {
          label->y += (t.bottom - r.top) / 8 + 1;
          moved = true;
          break;
        }
    }
    taken.push_back(GridTextBounds(*label, measure.Context()));
    lowest_ = std::max(lowest_, label->y);
  }
}

int FilterBuild::AddExtraStage(const char* name, int stageNumber, int column, int labelKind) {
  GridText* attach = nullptr;
  for (GridText* g : newTexts_)
    if (EqualsNoCase(g->text.c_str(), "Out")) {
      attach = g;
      break;
    }
  if (!attach) return 0;  // nothing to attach to: nothing is appended
  StageTemplate t;
  if (int rc = LoadTemplate(name, t)) return rc;
  const int dx = attach->x - t.in.x, dy = attach->y - t.in.y;
  // The old output label goes; the template's own becomes the filter's.
  CircuitDocument& doc = *t_.doc;
  std::erase(newTexts_, attach);
  for (auto it = doc.gridTexts.begin(); it != doc.gridTexts.end(); ++it)
    if (it->get() == attach) {
      doc.gridTexts.erase(it);
      break;
    }
  GridBox box;
  box.Add(t.in.x + dx, t.in.y + dy);
  box.Add(t.out.x + dx, t.out.y + dy);
  StageLabel(labelKind, stageNumber, box, lastBottom_, name, TemplateInverts(name));
  lastOut_ = {t.out.x + dx, t.out.y + dy};
  return PlaceStage(t, dx, dy, column, true);
}

void FilterBuild::AddSupplies() {
  if (!d_.Active) return;
  CircuitDocument& doc = *t_.doc;
  const int base = t_.baseHeight;
  // Two 15 V batteries: VP on the plus of one, VM on the minus of the
  // other, their other ends grounded.
  if (SchematicItem* b = AddPart(doc, *t_.names, t_.page, kKindBattery, 6, base + 5, 1, true))
    b->SetAttr(kAttrValue, "15").flags |= kAttrShowValue;
  AddPart(doc, *t_.names, t_.page, kKindGround, 6, base + 11, 0, true);
  MakeLabel(AddText(doc, t_.page, "VP", 6, base + 5, true));
  if (SchematicItem* b = AddPart(doc, *t_.names, t_.page, kKindBattery, 14, base + 11, 3, true))
    b->SetAttr(kAttrValue, "15").flags |= kAttrShowValue;
  AddPart(doc, *t_.names, t_.page, kKindGround, 14, base + 11, 0, true);
  MakeLabel(AddText(doc, t_.page, "VM", 14, base + 5, true));
}

void FilterBuild::AddSourceAndLabels(GridPoint input) {
  // The source: in the circuit itself, or in a macro's new test circuit.
  CircuitDocument* sourceDoc = nullptr;
  PartNameCounters* sourceNames = nullptr;
  int sourcePage = 0;
  GridPoint at = input;
  if (!t_.testDoc) {
    sourceDoc = t_.doc, sourceNames = t_.names, sourcePage = t_.page;
  } else if (!t_.intoCurrent) {
    sourceDoc = t_.testDoc, sourceNames = t_.testNames, sourcePage = t_.testPage;
    at = {10, 14 + t_.testBaseHeight};
    MakeLabel(AddText(*sourceDoc, sourcePage, "In", at.x, at.y, false));
    MakeLabel(AddText(*sourceDoc, sourcePage, "Out", 30, at.y, false));
  }
  if (sourceDoc) {
    // Plus four units left of the input (wires may leave the input
    // downwards), minus grounded six units below.
    const bool isNew = sourceDoc == t_.doc;
    const int x = at.x - 4;
    if (SchematicItem* v = AddPart(*sourceDoc, *sourceNames, sourcePage, kKindPulseSource, x, at.y, 1, isNew)) {
      v->SetAttr(kAttrModel, "Step").flags |= kAttrShowValue;
      if (!isNew) testParts_.push_back(v);
    }
    AddPart(*sourceDoc, *sourceNames, sourcePage, kKindGround, x, at.y + 6, 0, isNew);
    SchematicItem* w = sourceDoc->NewItem(kItemWire);
    w->x1 = x, w->y1 = at.y, w->x2 = at.x, w->y2 = at.y;
    w->page = int16_t(sourcePage);
    if (isNew) newItems_.push_back(w);
  }
  if (!d_.Active) {
    if (SchematicItem* rl = AddPart(*t_.doc, *t_.names, t_.page, kKindResistor, input.x, input.y, 0, true)) {
      double r = d_.Spec.SourceLoadResistor * d_.Spec.ImpedanceScaleFactor;
      if (d_.ResistorValues.Round(r, &r)) roundingFailed_ = true;  // reported; the nearest value stays
      loadResistorValue_ = d_.FormatCompValue(r);
      rl->SetAttr(kAttrValue, loadResistorValue_).flags |= kAttrShowValue;
    }
  }
  MakeLabel(AddText(*t_.doc, t_.page, "Out", lastOut_.x, lastOut_.y, true));
  MakeLabel(AddText(*t_.doc, t_.page, "In", input.x, input.y, true));
}

void FilterBuild::AddTexts() {
  CircuitDocument& doc = *t_.doc;
  if (d_.SaveTitleText) {
    GridText* g = AddText(doc, t_.page, d_.TitleText(), 20, 0, true);
    g->font.height = int16_t(PointsToLogHeight(12));
    g->font.colour = 7;
    g->textBits &= uint8_t(~kTextNodeName);
    int width, height;
    MeasureText(*g, &width, &height);
    g->y = t_.baseHeight + height + 1;
  }
  if (!d_.SavePolynomialText) return;
  const std::string* texts[] = {&d_.DescriptionText, &d_.PolynomialText, &d_.LowPassText, &d_.TransformedText};
  auto stack = [&](CircuitDocument& target, int page, int x, int& y, bool isNew) {
    for (const std::string* t : texts) {
      if (t->size() <= 3) continue;
      GridText* g = AddText(target, page, TrimLineEnd(*t), x, 0, isNew);
      g->textBits &= uint8_t(~kTextNodeName);
      int width, height;
      MeasureText(*g, &width, &height);
      g->y = y + height + 4;
      y += height + 2;
    }
  };
  int y = lowest_;
  stack(doc, t_.page, textLeft_, y, true);
  lowest_ = y;
  if (t_.testDoc && !t_.intoCurrent) {
    int testY = 20 + t_.testBaseHeight;
    stack(*t_.testDoc, t_.testPage, 5, testY, false);
  }
}

// A statement replaces an earlier one of the same name and type: its first
// ".MODEL" line in the text area (else a schematic text) is disabled.
void AddModelStatement(CircuitDocument& doc, const std::string& name, const std::string& type,
                       const std::string& statement) {
  auto same = [&](const std::string& line) {
    char first[32] = {}, second[200] = {}, third[40] = {};
    if (std::sscanf(line.c_str(), "%31s %199s %39[^ (]", first, second, third) < 3) return false;
    return EqualsNoCase(first, ".MODEL") && EqualsNoCase(second, name.c_str()) && EqualsNoCase(third, type.c_str());
  };
  bool disabled = false;
  for (size_t start = 0; start < doc.textArea.size() && !disabled;) {
    size_t end = doc.textArea.find('\n', start);
    if (end == std::string::npos) end = doc.textArea.size();
    std::string line = doc.textArea.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string::npos && same(line.substr(lead))) {
      doc.textArea[start + lead] = '*';
      disabled = true;
    }
    start = end + 1;
  }
  for (auto& g : doc.gridTexts) {
    if (disabled) break;
    size_t lead = g->text.find_first_not_of(" \t");
    if (lead != std::string::npos && same(g->text.substr(lead))) {
      g->text[lead] = '*';
      disabled = true;
    }
  }
  if (!doc.textArea.empty() && doc.textArea.compare(doc.textArea.size() - 2 < doc.textArea.size() ? doc.textArea.size() - 2 : 0, 2, "\r\n") != 0)
    doc.textArea += "\r\n";
  doc.textArea += statement + "\r\n";
}

void FilterBuild::WriteModels() {
  if (t_.refresh) return;
  CircuitDocument& sourceDoc = t_.testDoc && !t_.intoCurrent ? *t_.testDoc : *t_.doc;
  if (!t_.testDoc || !t_.intoCurrent)
    AddModelStatement(sourceDoc, "Step", "PUL", ".MODEL Step PUL (vzero=0 vone=1 p1=0 p2=1p p3=1m p4=1.001m p5=10m)");
  CircuitDocument& doc = *t_.doc;
  if (d_.Active) {
    const std::string model = d_.Spec.OpampModel;
    std::string memo;
    std::string statement = LibraryOpampStatement(model, &memo);
    if (statement.empty()) statement = ".MODEL " + model + " OPA (Level=1 A=1E8 RoutAC=.5m RoutDC=1m)";
    else if (!memo.empty()) statement = "*** " + memo + "\r\n" + statement;
    AddModelStatement(doc, model, "OPA", statement);
    AddModelStatement(doc, "RM1", "RES", ".MODEL RM1 RES (R=1 LOT=" + d_.ResistorValues.tolerance + ")");
    AddModelStatement(doc, "CM1", "CAP", ".MODEL CM1 CAP (C=1 LOT=" + d_.CapacitorValues.tolerance + ")");
  } else {
    AddModelStatement(doc, "RM1", "RES", ".MODEL RM1 RES (R=1 LOT=" + d_.ResistorValues.tolerance + ")");
    AddModelStatement(doc, "CM1", "CAP", ".MODEL CM1 CAP (C=1 LOT=" + d_.CapacitorValues.tolerance + ")");
    AddModelStatement(doc, "IM1", "IND", ".MODEL IM1 IND (L=1 LOT=" + d_.InductorValues.tolerance + ")");
  }
}

void FilterBuild::AddLoadResistor() {
  if (d_.Active) return;
  for (GridText* g : newTexts_) {
    if (!EqualsNoCase(g->text.c_str(), "Out")) continue;
    if (SchematicItem* rs = AddPart(*t_.doc, *t_.names, t_.page, kKindResistor, g->x, g->y, 1, true))
      rs->SetAttr(kAttrValue, loadResistorValue_).flags |= kAttrShowValue;
    AddPart(*t_.doc, *t_.names, t_.page, kKindGround, g->x, g->y + 6, 0, true);
    break;
  }
}

// Labels the filter brings along that the circuit already uses get new
// names, so the filter's nets stay apart from the circuit's.
void FilterBuild::RenameClashingLabels() {
  if (!t_.intoCurrent) return;
  CircuitDocument& doc = *t_.doc;
  std::set<GridText*> fresh(newTexts_.begin(), newTexts_.end());
  auto used = [&](const std::string& name) {
    for (auto& g : doc.gridTexts)
      if (EqualsNoCase(g->text.c_str(), name.c_str())) return true;
    return false;
  };
  std::map<std::string, std::string> renamed;
  for (GridText* g : newTexts_) {
    std::string upper = g->text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "VP" && upper != "VM" && upper != "IN" && upper != "OUT") continue;
    auto found = renamed.find(upper);
    if (found == renamed.end()) {
      bool clash = false;
      for (auto& other : doc.gridTexts)
        if (!fresh.count(other.get()) && EqualsNoCase(other->text.c_str(), upper.c_str())) clash = true;
      if (!clash) continue;
      std::string name;
      for (int n = 1; name.empty() || used(name); ++n) name = g->text + std::to_string(n);
      found = renamed.emplace(upper, name).first;
    }
    g->text = found->second;
  }
}

// Shown names and values, the part models, opens removed and shorts made
// wires, then the wires and grounds left hanging at the removed points.
void FilterBuild::CleanUp() {
  CircuitDocument& doc = *t_.doc;
  std::vector<SchematicItem*> removed;
  for (SchematicItem* item : newItems_) {
    if (item->kind != kItemPart || !item->def) continue;
    if (Attribute* value = item->FindAttr(kAttrValue)) value->flags |= kAttrShowValue;
    const int kind = item->def->Kind;
    if (kind == kKindResistor) item->SetAttr(kAttrModel, "RM1");
    if (kind == kKindCapacitor) item->SetAttr(kAttrModel, "CM1");
    if (kind == kKindInductor) item->SetAttr(kAttrModel, "IM1");
    if (kind != kKindResistor && kind != kKindCapacitor) continue;
    const double v = ReadNumber(item->AttrText(kAttrValue));
    const bool open = kind == kKindResistor ? v > 1e50 : v == 0;
    const bool shorted = kind == kKindResistor && v >= 0 && v < 1e-50;
    if (!open && !shorted) continue;
    int32_t x1, y1, x2, y2;
    GetPinPosition(*item, 0, x1, y1);
    GetPinPosition(*item, 1, x2, y2);
    if (shorted) {
      SchematicItem* w = doc.NewItem(kItemWire);
      w->x1 = x1, w->y1 = y1, w->x2 = x2, w->y2 = y2;
      w->page = item->page;
      newItems_.push_back(w);
    } else {
      removedPoints_.push_back({x1, y1});
      removedPoints_.push_back({x2, y2});
    }
    removed.push_back(item);
  }
  auto drop = [&](SchematicItem* item) {
    std::erase(newItems_, item);
    for (auto it = doc.items.begin(); it != doc.items.end(); ++it)
      if (it->get() == item) {
        doc.items.erase(it);
        break;
      }
  };
  for (SchematicItem* item : removed) drop(item);

  // What else ends at a point: wire ends, part pins and new labels.
  auto countAt = [&](int x, int y) {
    int n = 0;
    for (SchematicItem* it : newItems_) {
      if (it->kind == kItemWire) {
        n += (it->x1 == x && it->y1 == y) + (it->x2 == x && it->y2 == y);
      } else if (it->def) {
        for (int i = 0; i < it->def->PinCount(); ++i) {
          int32_t px, py;
          GetPinPosition(*it, i, px, py);
          n += px == x && py == y;
        }
      }
    }
    for (GridText* g : newTexts_) n += g->x == x && g->y == y;
    return n;
  };
  for (const GridPoint& p : removedPoints_) {
    std::vector<SchematicItem*> hanging;
    for (SchematicItem* it : newItems_) {
      if (it->kind == kItemWire) {
        const bool atEnd = (it->x1 == p.x && it->y1 == p.y) || (it->x2 == p.x && it->y2 == p.y);
        if (atEnd && (countAt(it->x1, it->y1) == 1 || countAt(it->x2, it->y2) == 1)) hanging.push_back(it);
      } else if (it->def && it->def->Kind == kKindGround && it->x1 == p.x && it->y1 == p.y && countAt(p.x, p.y) == 1) {
        hanging.push_back(it);
      }
    }
    for (SchematicItem* it : hanging) drop(it);
  }
}

// The parts the build adds itself (supplies, source, load resistors) take
// their texts' places from their definitions, as a part placed by hand;
// then every new part's texts are moved clear of what else is drawn.
void FilterBuild::PlacePartTexts() {
  MeasureContext measure;
  auto place = [&](CircuitDocument& doc, int page, const std::vector<SchematicItem*>& items) {
    std::vector<SchematicItem*> parts;
    for (SchematicItem* item : items) {
      if (item->kind != kItemPart || !item->def) continue;
      if (!fromTemplates_.count(item)) LayoutAttrTexts(*item, measure.Context());
      parts.push_back(item);
    }
    SeparatePartTexts(doc, page, parts);
  };
  place(*t_.doc, t_.page, newItems_);
  if (t_.testDoc && !testParts_.empty()) place(*t_.testDoc, t_.testPage, testParts_);
}

// The AC analysis of the built circuit: the response plot's range, log
// steps, and the output's gain (beside the ideal response when the texts
// define it), phase and group delay as chosen.
void FilterBuild::SetUpPlots(CircuitDocument& doc) {
  double high = 0, low = 0;
  d_.PlotFrequencyRange(high, low);
  CACLimits& ac = doc.analysis.ac;
  char text[80];
  FormatC(text, sizeof text, "%.10g,%.10g", high, low);
  ac.fields[0] = text;
  ac.fields[1] = std::to_string(d_.NumberOfDataPoints);
  ac.option = 0x2078;
  FormatC(text, sizeof text, "%g,%g", high, low);
  const std::string xRange = text;
  const char* scale = d_.Active ? "" : "2*";
  static const char* const kIdeal[kFilterTypes] = {"LP", "HP", "BP", "BR", "AP"};
  std::vector<AnalysisCurveRow>& rows = doc.analysis.rows[1];
  rows.clear();
  int group = 1;
  auto add = [&](const std::string& y, int plotGroup) {
    AnalysisCurveRow row;
    row.options = 128;
    row.xExpr = "f";
    row.yExpr = y;
    row.xRange = xRange;
    row.yRange = "AUTO";
    row.plotGroup = char('0' + plotGroup);
    rows.push_back(row);
  };
  if (d_.PlotGain) {
    add(std::string("DB(") + scale + "V(OUT))", 1);
    if (d_.SavePolynomialText) add(std::string("DB(") + kIdeal[d_.Spec.Type] + ")", 1);
    if (d_.SeparatePlots) group = 2;
  }
  if (d_.PlotPhase) {
    add(std::string("PH(") + scale + "V(OUT))", d_.SeparatePlots ? group : 1);
    if (d_.SeparatePlots) ++group;
  }
  if (d_.PlotGroupDelay) add(std::string("GD(") + scale + "V(OUT))", d_.SeparatePlots ? group : 1);
}

// The gain stage in the form of its gain's sign (see its template): -R2/R1,
// 1 + R2/R5, or the divider R3, R4 before a follower; the other elements
// open. A normalised 1 ohm is the resistance the design scales it to.
void FilterBuild::SetGainStageValues(int column, double gain) {
  const double unit = d_.ResistorScale * (d_.Spec.ImpedanceScaleFactor != 0 ? d_.Spec.ImpedanceScaleFactor : 1.0);
  auto R = [&](int n) -> double& { return d_.ElementArrays[kR1 + n - 1][column]; };
  for (int n = 1; n <= 5; ++n) R(n) = kOpenValue;
  if (gain < 0) {
    R(1) = unit, R(2) = -gain * unit, R(4) = kShortValue;
  } else if (gain >= 1) {
    R(3) = kShortValue;
    if (gain > 1) R(2) = (gain - 1) * unit, R(5) = unit;
    else R(2) = kShortValue;
  } else {
    R(2) = kShortValue, R(3) = (1 - gain) * unit, R(4) = gain * unit;
  }
  gainStageGain_ = gain;
}

// ------------------------------------------------------------- the build

int FilterBuild::Run(int stageCount, int order) {
  const bool zeros = d_.HasZeros();
  const bool odd = order % 2 != 0;
  const int type = d_.Spec.Type;
  const std::string path = FilterTemplatePath();
  if (int rc = ReadStageTemplateFile(path, table_)) {
    t_.templateFault = true;
    if (t_.quietTemplates) return 15055;
    if (rc == 13651) ReportMessage("AE", 13651, path.c_str());
    else ReportMessage("AEM", rc, "File", path.c_str());
    return 15055;
  }

  StageTemplate current;
  std::string currentName;
  int dx = 0, dy = t_.baseHeight;
  GridPoint firstInput;
  bool previousSpecial = false;
  int previousFamily = -1;
  int sign = 1;  // the sign of the stages placed so far
  textLeft_ = 30000;
  for (int k = 1; k <= stageCount; ++k) {
    const int family = d_.StageFamily(k);
    const bool special = d_.Active && zeros && odd && k == stageCount && (type == kBandPass || type == kNotch);
    std::string name;
    if (special)
      name = type == kBandPass ? d_.StageMacroName(0, kMFB, kBandPass) : "RME";
    else
      name = d_.StageMacroName(zeros, family, type);
    const StageTemplate previous = current;
    if (!(k > 1 && family == previousFamily && !special && !previousSpecial && name == currentName)) {
      if (int rc = LoadTemplate(name, current)) return rc;
      currentName = name;
    }
    if (k == 1) {
      dx = 0;
      dy = t_.baseHeight;
      firstInput = {current.in.x + dx, current.in.y + dy};
    } else {
      // The stages stand in one row, four units apart; a wire with a jog
      // in the gap joins an output to the next input at another height.
      const GridPoint from = lastOut_;
      dx = dx + previous.box.right - current.box.left + 4;
      const GridPoint to{current.in.x + dx, current.in.y + dy};
      auto wire = [&](int x1, int y1, int x2, int y2) {
        SchematicItem* w = t_.doc->NewItem(kItemWire);
        w->x1 = x1, w->y1 = y1, w->x2 = x2, w->y2 = y2;
        w->page = int16_t(t_.page);
        newItems_.push_back(w);
      };
      if (from.y == to.y) {
        wire(from.x, from.y, to.x, to.y);
      } else {
        wire(from.x, from.y, from.x + 2, from.y);
        wire(from.x + 2, from.y, from.x + 2, to.y);
        wire(from.x + 2, to.y, to.x, to.y);
      }
    }
    GridBox box = current.box;
    box.left += dx, box.right += dx, box.top += dy, box.bottom += dy;
    textLeft_ = std::min(textLeft_, box.left);
    StageLabel(special ? kSpecialStage : kLoopStage, k, box, box.bottom, nullptr, TemplateInverts(currentName));
    if (TemplateInverts(currentName)) sign = -sign;
    if (int rc = PlaceStage(current, dx, dy, k, false)) return rc;
    lastBottom_ = box.bottom;
    lowest_ = std::max(lowest_, box.bottom);
    lastOut_ = {current.out.x + dx, current.out.y + dy};
    previousFamily = family;
    previousSpecial = special;
  }
  if (textLeft_ == 30000) textLeft_ = 0;

  AddSupplies();
  GridPoint input = firstInput;
  if (!d_.Active) input.x -= 6;  // room for the source resistor
  AddSourceAndLabels(input);

  // Extra stages: the gain adjustment, then the first-order stage of an odd order.
  char oddName[16] = {};
  int oddColumn = stageCount + 1;
  if (odd) {
    if (d_.Active && (type == kLowPass || type == kHighPass)) {
      const int choice = type == kLowPass ? d_.Spec.OddLowPassStage : d_.Spec.OddHighPassStage;
      std::snprintf(oddName, sizeof oddName, "%cODD%d", type == kLowPass ? 'L' : 'H', std::clamp(choice, 0, 2) + 1);
      oddColumn = d_.OddStageSlot();
    } else if (!d_.Active && type != kDelay) {
      static const char kLetters[] = {'L', 'H', 'P', 'N'};
      std::snprintf(oddName, sizeof oddName, "P_%c%c_E", kLetters[type],
                    d_.Spec.PassiveCircuit == kPassiveDual ? 'D' : 'S');
    }
    if (TemplateInverts(oddName)) sign = -sign;
  }
  int lastColumn = stageCount;
  if (d_.Active && d_.GainAdjustNeeded && d_.Spec.GainAdjustStage == 1) {
    const int lastFamily = d_.StageFamily(stageCount);
    const bool special = zeros && odd && (type == kBandPass || type == kNotch);
    const bool wanted = (type == kNotch && (special || lastFamily == kSallenKey || lastFamily == kFleischerTow ||
                                            lastFamily == kTowThomas2)) ||
                        type == kBandPass || ((type == kLowPass || type == kHighPass) && zeros);
    if (wanted) {
      // The gain the design left to this stage, with the sign that makes
      // the whole filter non-inverting.
      const int column = stageCount + 1;
      const double r1 = d_.ElementArrays[kR1][column], r2 = d_.ElementArrays[kR1 + 1][column];
      SetGainStageValues(column, sign * (r1 > 0 && r1 < kOpenValue ? r2 / r1 : 1.0));
      if (int rc = AddExtraStage("GADJ", stageCount + 1, column, kGainStage)) return rc;
      gainStageAdded_ = true;
      sign = 1;
      lastColumn = column;
    }
  }
  // Behind a gain-adjust stage the first-order stage is the next one.
  int lastStage = stageCount + gainStageAdded_;
  if (oddName[0]) {
    if (int rc = AddExtraStage(oddName, ++lastStage, oddColumn, kOddStage)) return rc;
    lastColumn = std::max(lastColumn, oddColumn);
  }
  // Stages that invert an odd number of times, with no gain stage to make
  // up the sign, end with an inverter of gain 1.
  if (sign < 0 && lastColumn + 1 < kFilterStageSlots) {
    SetGainStageValues(lastColumn + 1, -1);
    if (int rc = AddExtraStage("GADJ", ++lastStage, lastColumn + 1, kGainStage)) return rc;
  }

  SettleStageLabels();
  AddTexts();
  WriteModels();
  AddLoadResistor();
  CleanUp();
  RenameClashingLabels();
  PlacePartTexts();
  if (!t_.refresh && !t_.intoCurrent) {
    SetUpPlots(*t_.doc);
    if (t_.testDoc) SetUpPlots(*t_.testDoc);
  }
  return roundingFailed_ ? 15055 : 0;
}

}  // namespace

int BuildFilterSchematic(CFilterDesign& design, FilterBuildTarget& target, int stageCount, int order) {
  FilterBuild build(design, target);
  return build.Run(stageCount, order);
}

}  // namespace kv
