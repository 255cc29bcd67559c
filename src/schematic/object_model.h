// What the schematic view adds to the object records: attribute-text
// layout around a part, and the selection helpers (count, select all or
// none, the selection's top-left corner) over a circuit's lists.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/window_types.h"

namespace kv {

struct CircuitDocument;
struct SchematicItem;
struct Attribute;
struct GridText;
class DrawContext;

// Places every attribute text of a part by its orientation: texts stack one
// line apart from the definition's label point, right-aligned and above it
// where the orientation turns the part over. Items without a definition are
// left alone. The layout is marked stale for the painter.
void LayoutAttrTexts(SchematicItem& item, DrawContext& context);

// The one attribute text that is selected on its own (in-place editing picks it).
struct AttrSelection {
  SchematicItem* item = nullptr;
  Attribute* attr = nullptr;
  unsigned char marks = 0;
};

// Mask bits of the selection helpers.
enum SelectMask : int { kSelectItems = 1, kSelectTexts = 2, kSelectAttr = 8 };

// The number of selected items (mask bit 0), grid texts (bit 1) and, with
// bit 3, one more for a selected attribute text; last receives the last
// record counted (an item or a grid text).
int CountSelected(const CircuitDocument& doc, int mask, const void** last, const AttrSelection* attr = nullptr);
// Items (kind 1) or grid texts (kind 2) selected.
int CountSelectedOfKind(const CircuitDocument& doc, int kind, const void** last);
// Sets the marks of items (mask bit 0) and grid texts (bit 1) to exactly
// `state`: 0 deselects on every page (and the node table's marks), 1 selects
// those of `page`. True when a mark changed. Clears the attribute selection.
bool SelectAllOrNone(CircuitDocument& doc, int mask, int state, int page, AttrSelection* attr = nullptr);
// The smallest x and smallest y of the selected items' first points and
// grid texts on a page; 30000 on an axis with nothing selected.
platform::CPoint SelectionTopLeft(const CircuitDocument& doc, int page);

// A coupling (K part) copied with all of the inductors it couples couples
// the copies: note every inductor among the records to copy first, then
// each inductor copy's new name and each K copy; Finish writes the new
// names into those K copies' INDUCTORS texts.
class CopiedCouplings {
 public:
  void NoteSource(const SchematicItem& source);
  void NoteRenamed(const SchematicItem& copy, const std::string& oldName);
  void NoteCopy(SchematicItem& copy);
  void Finish();

 private:
  std::vector<std::string> inductors_;
  std::vector<std::pair<std::string, std::string>> renamed_;
  std::vector<SchematicItem*> couplings_;
};

// Told the bytes done of the total as a long text is built or taken apart.
using TextProgressFn = void (*)(size_t done, size_t total);

// Grid texts as lines of the circuit's text area: each text after a line
// break (CR LF), its own line breaks continued by "+" as SPICE lines are.
std::string GridTextsToText(const std::vector<const GridText*>& texts, TextProgressFn progress = nullptr);
// The other way: every non-empty line one text; a line that begins with
// "+" continues the one before it (the "+" goes, the line break stays).
std::vector<std::string> TextToGridTextLines(std::string_view text, TextProgressFn progress = nullptr);

}  // namespace kv
