/*
 * Lays out the attribute texts around a part, counts and sets selections, converts grid texts to
 * and from one block of text, and renames the inductors inside copied couplings. The selection
 * helpers consider only level 1 records and read bit 0 of their marks. The two text converters
 * mirror each other through the "+" continuation rule. CopiedCouplings gathers names over several
 * calls and changes nothing until Finish, so its calls must come in order: sources, then renames
 * and copies, then Finish.
 */
#include "schematic/object_model.h"

#include <algorithm>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "core/text_helpers.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"

namespace kv {

void LayoutAttrTexts(SchematicItem& item, DrawContext& context) {
  if (!item.def) return;
  const ComponentDef& def = *item.def;
  const int lx0 = def.LabelOffset[0], ly0 = def.LabelOffset[1];
  const int lx1 = def.LabelOffset[2], ly1 = def.LabelOffset[3];
  // a and b are the running tops of the two label points; both move down by each text's height,
  // whichever one the orientation uses.
  int a = ly0, b = ly1;
  item.attrLayoutStale = true;
  FontCache fonts;
  for (Attribute& attr : item.attributes) {
    const std::string text = AttrDisplayText(&attr, attr.flags);
    // An empty text takes no line, so the next one moves up into its place.
    if (text.empty()) {
      attr.offsetX = attr.offsetY = 0;
      continue;
    }
    fonts.Select(context, attr.font);
    const int h = context.LineHeight();
    const int w = context.TextWidth(text);
    switch (item.orientation & 7) {
      case 0: attr.offsetX = lx0; attr.offsetY = a; break;
      case 1: attr.offsetX = lx1; attr.offsetY = b; break;
      case 2: attr.offsetX = -lx0 - w; attr.offsetY = -(a + h); break;
      case 3: attr.offsetX = -lx1 - w; attr.offsetY = -(b + h); break;
      case 4: attr.offsetX = lx0; attr.offsetY = -(a + h); break;
      case 5: attr.offsetX = lx1; attr.offsetY = -(b + h); break;
      case 6: attr.offsetX = -lx0 - w; attr.offsetY = a; break;
      default: attr.offsetX = -lx1 - w; attr.offsetY = b; break;
    }
    a += h;
    b += h;
  }
  fonts.Release(context);
}

// last is overwritten at each hit, so a selected grid text wins over an item. It is left untouched
// when nothing is selected, and a selected attribute text is counted without setting it.
int CountSelected(const CircuitDocument& doc, int mask, const void** last, const AttrSelection* attr) {
  int count = 0;
  if (mask & kSelectItems)
    for (const auto& item : doc.items)
      if (item->level == 1 && (item->marks & 1)) {
        ++count;
        if (last) *last = item.get();
      }
  if (mask & kSelectTexts)
    for (const auto& text : doc.gridTexts)
      if (text->level == 1 && (text->marks & 1)) {
        ++count;
        if (last) *last = text.get();
      }
  if ((mask & kSelectAttr) && attr && attr->attr && (attr->marks & 1)) ++count;
  return count;
}

int CountSelectedOfKind(const CircuitDocument& doc, int kind, const void** last) {
  return CountSelected(doc, kind == 1 ? kSelectItems : kSelectTexts, last);
}

bool SelectAllOrNone(CircuitDocument& doc, int mask, int state, int page, AttrSelection* attr) {
  bool changed = false;
  if (attr) *attr = AttrSelection{};
  auto apply = [&](uint8_t& marks, int16_t itemPage) {
    // Selecting skips other pages and leaves their marks alone; deselecting ignores the page. The
    // whole marks byte is replaced, so other bits go too.
    if (state != 0 && itemPage != page) return;
    if (marks != uint8_t(state)) changed = true;
    marks = uint8_t(state);
  };
  if (mask & kSelectItems)
    for (auto& item : doc.items)
      if (item->level == 1) apply(item->marks, item->page);
  if (mask & kSelectTexts)
    for (auto& text : doc.gridTexts)
      if (text->level == 1) apply(text->marks, text->page);
  // The node table is cleared whatever the mask says.
  if (state == 0)
    for (NodeEntry& e : doc.nodeTable) {
      changed |= e.marks != 0;
      e.marks = 0;
    }
  return changed;
}

platform::CPoint SelectionTopLeft(const CircuitDocument& doc, int page) {
  // Each axis takes its own minimum, so the corner may belong to no single object.
  platform::CPoint p{30000, 30000};
  for (const auto& item : doc.items)
    if (item->level == 1 && (item->marks & 1) && item->page == page) {
      p.x = std::min(p.x, item->x1);
      p.y = std::min(p.y, item->y1);
    }
  for (const auto& text : doc.gridTexts)
    if (text->level == 1 && (text->marks & 1) && text->page == page) {
      p.x = std::min(p.x, text->x);
      p.y = std::min(p.y, text->y);
    }
  return p;
}

std::string GridTextsToText(const std::vector<const GridText*>& texts, TextProgressFn progress) {
  std::vector<std::string> lines;
  size_t total = 0;
  for (const GridText* t : texts) {
    std::string line = "\r\n";
    for (size_t i = 0; i < t->text.size(); ++i) {
      const char c = t->text[i];
      if (c == '\r' || c == '\n') {
        // CR LF counts as one break, so "a\r\nb" yields one "+" line and not two.
        if (c == '\r' && i + 1 < t->text.size() && t->text[i + 1] == '\n') ++i;
        line += "\r\n+";
      } else {
        line += c;
      }
    }
    total += line.size();
    lines.push_back(std::move(line));
  }
  // The lines are built first so that the total is known before progress is reported.
  std::string out;
  out.reserve(total);
  for (const std::string& line : lines) {
    out += line;
    if (progress) progress(out.size(), total);
  }
  return out;
}

std::vector<std::string> TextToGridTextLines(std::string_view text, TextProgressFn progress) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // The end position is included: a text that ends in a line break gives one last empty piece,
  // which is dropped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A "+" line with nothing before it has no text to continue and is kept as a text of its own,
    // "+" included.
    if (!line.empty() && line[0] == '+' && !lines.empty()) lines.back() += "\r\n" + line.substr(1);
    else if (!line.empty()) lines.push_back(line);
    pos = end + 1;
    if (progress && !text.empty()) progress(std::min(pos, text.size()), text.size());
  }
  return lines;
}


namespace {

// The inductor names of an INDUCTORS text (blanks and commas part them).
std::vector<std::string> InductorNames(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(" ,", at), text.size());
    if (end > at) names.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

bool IsKindOf(const SchematicItem& item, int kind) { return item.kind == kItemPart && item.def && item.def->Kind == kind; }

}  // namespace

void CopiedCouplings::NoteSource(const SchematicItem& source) {
  if (IsKindOf(source, kKindInductor)) inductors_.push_back(source.AttrText(kAttrPart));
}

void CopiedCouplings::NoteRenamed(const SchematicItem& copy, const std::string& oldName) {
  if (IsKindOf(copy, kKindInductor)) renamed_.emplace_back(oldName, copy.AttrText(kAttrPart));
}

void CopiedCouplings::NoteCopy(SchematicItem& copy) {
  if (!IsKindOf(copy, kKindK)) return;
  const std::vector<std::string> names = InductorNames(copy.AttrText(kAttrInductors));
  // The empty case is ruled out first, because all_of is true for an empty list.
  const bool allCopied = !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
    return std::any_of(inductors_.begin(), inductors_.end(), [&](const std::string& i) { return EqualsNoCase(i.c_str(), n.c_str()); });
  });
  // Only the address is kept, so the copy must stay where it is until Finish.
  if (allCopied) couplings_.push_back(&copy);
}

void CopiedCouplings::Finish() {
  for (SchematicItem* k : couplings_) {
    // Whole names between blanks, commas and the ends.
    const std::string text = k->AttrText(kAttrInductors);
    std::string out;
    // Separators are copied as they stand: with L1 to L3 and L2 to L4, "L1, L2" becomes "L3, L4".
    // Each name is replaced at most once, so a new name that equals another old one is not renamed
    // again.
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find_first_of(" ,", at), text.size());
      std::string name = text.substr(at, end - at);
      for (const auto& [from, to] : renamed_)
        if (!name.empty() && EqualsNoCase(name.c_str(), from.c_str())) {
          name = to;
          break;
        }
      out += name;
      if (end < text.size()) out += text[end];
      at = end + 1;
    }
    k->SetAttr(kAttrInductors, out);
  }
  couplings_.clear();
}

}  // namespace kv
