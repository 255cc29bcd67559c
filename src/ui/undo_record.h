// One named undo step of a view, and the kinds of step. A text view's steps
// also carry the editor text, selection and font they restore; a typing step
// carries the editor's own records of single edits.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "circuit/schematic_records.h"  // FontSpec
#include "platform/window_types.h"

namespace kv {

// What applying a step does (the number is the step's kind word).
enum UndoKind : int {
  kUndoNone = 0,           // never undoes
  kUndoPlotObjects = 3,    // plot-object list exchange
  kUndoItem = 7,           // one object exchanged with its saved copy
  kUndoTextFont = 10,      // the text font record exchanged ("Color Change", "Font Change")
  kUndoTextEdit = 11,      // the editor's own typing records
  kUndoViewState = 12,     // the view's state (select box, text, font) exchanged
  kUndoCurveLabels = 13,   // the plot's scales exchanged ("Scale"), the curve labels redrawn
  kUndoWholeText = 14,     // the editor text and selection exchanged
};

struct TextUndoStep;  // the editor's records of one typing step

// What a kind of view keeps in its steps beyond these fields (the schematic
// keeps its object lists and pages).
struct UndoExtra {
  virtual ~UndoExtra() = default;
  // Every part record the step keeps (a library change re-links them).
  virtual void ForEachPart(const std::function<void(SchematicItem&)>& visit) { (void)visit; }
};

struct UndoRecord {
  UndoRecord();
  ~UndoRecord();
  UndoRecord(const UndoRecord&) = delete;
  UndoRecord& operator=(const UndoRecord&) = delete;

  void* item = nullptr;          // the object of an item step
  int kind = kUndoNone;
  platform::CRect savedBox;      // the select box of a view step
  std::string name;              // shown in the Edit menu

  // Text views.
  int selStart = 0, selEnd = 0;
  FontSpec savedFont;
  bool hasSavedFont = false;
  int savedBackColor = 0;  // with the font: the text's background
  std::string savedText;
  bool hasSavedText = false;
  std::unique_ptr<TextUndoStep> textStep;
  std::unique_ptr<UndoExtra> extra;
};

}  // namespace kv
