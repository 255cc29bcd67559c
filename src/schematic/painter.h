// The schematic painter: draws one pane of a schematic page from the
// circuit's object model in drawing units (eighths of a grid unit) through
// the pane's mapping: grid, graphic objects, wires, parts with their shapes,
// pins and attribute texts, grid texts and flags, the box-selection frame,
// the connection dots and the node labels.
#pragma once

#include <vector>

#include "platform/window_types.h"

namespace kv {

class DrawContext;
struct CircuitDocument;
struct SchematicItem;
struct GridText;
struct NodeEntry;
struct PageFrameLayer;
struct RunLabel;
struct RunLabelDisplay;

// Display options of a schematic view (Options > View).
enum DisplayOption : unsigned {
  kShowNodeNumbers = 0x01, kShowNodeVoltages = 0x02, kShowPinConnections = 0x04, kShowGridText = 0x10,
  kShowAttributeText = 0x20, kShowCrosshair = 0x200, kShowGrid = 0x400,
};
constexpr unsigned kDefaultDisplayOptions = kShowGridText | kShowAttributeText;

// The drawing state a view keeps for its paint passes.
struct SchematicDrawState {
  int drawMode = 0;            // 0 normal, 2 XOR outline, 4 selection marks
  int filterMask = 0, filterValue = 0;  // an object is drawn when (marks & mask) == value
  bool ignoreSelection = false;
  bool selectionBoxAllowed = true;
  bool componentsOnly = false;
  bool labelOutline = false;
  bool marksInErasePass = false;
  bool labelLayerOnly = false;  // only the dots and node labels (their erase pass)
  bool textsOnly = false;
  bool valueOnly = false;
  bool wholeRange = true;      // the drawing range is the whole lists
  bool emptyRange = false;     // draw nothing from the lists
  bool analysisActive = false;
  bool showSliders = false;    // Dynamic DC's sliders beside their parts
  bool attributeDialogOpen = false;
  bool blockSelectDisplay = false;
  unsigned displayOptions = kDefaultDisplayOptions;
  platform::CRect selectBox{-1, -1, -1, -1};  // grid units; none when empty
};

// The selection filter by code (see the view's Refresh): 0x80 toggles
// components-only (returns the new state), 0x20 the label-outline switch
// (returns the old one); other codes set ignore-selection (bit 2), the
// selection box (not bit 4) and the filter: bits 0 and 1 both everything,
// bit 0 selected only, bit 1 unselected only.
int SetDrawMode(SchematicDrawState& state, int code);

// A colour whose RGB equals the background's becomes colour XOR 15. Only
// the painter's copy changes; stored colours stay as the user chose them.
int AvoidBackgroundColor(const DrawContext& context, int background, int colour);

// The colour slot (0-5: 0, R, F, 1, X, Z) of a 16-bit digital state; -1 for
// none (no state, or a level without a colour of its own).
int DigitalLevel(int state);

struct SchematicPainter {
  int originX = 0, originY = 0;  // scroll position of the pane (drawing units)
  platform::CRect paneRect;      // client rectangle of the pane
  double scale = 1.0;            // drawing units per pixel
  platform::CRect update;        // device rectangle to repaint
  int page = 0;
  int pane = 3;
  int deviceKind = 1;            // 1 screen, 2 printer, 5 metafile
  DrawContext* context = nullptr;
  CircuitDocument* doc = nullptr;
  SchematicDrawState* state = nullptr;
  platform::CRect clip;          // document-space clip rectangle
  const PageFrameLayer* frames = nullptr;  // the sheet frames and title blocks, when shown
  // The run values beside the parts and which of them are shown.
  std::vector<RunLabel>* runLabels = nullptr;
  const RunLabelDisplay* runDisplay = nullptr;

  void Init(DrawContext& ctx, CircuitDocument& document, SchematicDrawState& drawState, int paneIndex, int pageIndex,
            const platform::CRect& pane, int scrollX, int scrollY, double paneScale);
  // Draws the pane (the update rectangle); the number of objects drawn.
  int DrawObjects();
  bool ClipRectIntersects(const platform::CRect& r) const;

 private:
  struct Pass;
  void DrawGrid(Pass& pass);
  void DrawWires(Pass& pass, bool highlight);
  void DrawComponents(Pass& pass, bool highlight);
  void DrawGraphicObjects(Pass& pass);
  void DrawPins(Pass& pass, const SchematicItem& item, bool selected);
  void DrawAttributeTexts(Pass& pass, SchematicItem& item, int marks);
  void DrawGridTexts(Pass& pass);
  void DrawGridText(Pass& pass, const GridText& text, int marks);
  void DrawSelectBox(Pass& pass);
  void DrawConnectionDots(Pass& pass);
  void DrawNodeLabels(Pass& pass);
  void DrawValueLabel(Pass& pass, const NodeEntry& node, const platform::CRect& under);
  int ItemMarks(int marks) const;
  bool PassesFilter(int marks) const;
  int drawn_ = 0;
};

}  // namespace kv
