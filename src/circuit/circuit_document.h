// The data of one circuit (what its schematic view holds, without any
// window): the item list, free texts and flags, pages, the text area, the
// analysis settings, the sections kept for the windows above this layer, and
// the node table that node numbering builds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "circuit/analysis_records.h"
#include "circuit/plot_window_settings.h"
#include "circuit/schematic_records.h"
#include "platform/window_types.h"
#include "core/num_format.h"

namespace kv {

struct NodeEntry {
  int32_t x = 0, y = 0;
  uint8_t kind = 99;       // 99 unused, 0 analog, 1 digital
  uint8_t interface = 0;   // 0 none, 1 A/D ("$ATOD"), 2 D/A ("$DTOA")
  int32_t index = -1;      // sequence number among the used entries
  int32_t node = 0;        // the node the entry stands for (analog node of an interface)
  int16_t page = 0;
  double value = 0;
  int32_t dx = 0, dy = 0;  // label offset moved by the user (drawing units)
  uint8_t marks = 0;       // bit 0: the node is highlighted (its label box filled)
  platform::CRect labelRect;  // where the label was last drawn (drawing units), for hits and erasing

  // Flag 1 the node number (with the interface suffix), flag 2 ":" and the value:
  // while an analysis is current (run given) the run's value at the entry's
  // index, else the stored one. Digital values show as one state character,
  // analog ones in the schematic's node-value format, blanks trimmed.
  std::string FormatLabel(int flags, const NumFormat& format = {}, const struct NodeRunValues* run = nullptr) const;
};

// The values of the present run that node labels show, by node-table index.
struct NodeRunValues {
  const double* analog = nullptr;     // null when the run holds no solution yet
  const uint16_t* digital = nullptr;  // the present digital states
  int count = 0;
};

struct ConnectionPoint {
  int16_t x = 0, y = 0;
  int16_t kind = 0;  // 0 one or two points, 1 junction, 3 attached flag
  int16_t page = 0;
  int32_t nodeLabel = 0;  // a node label is anchored here (no dot while labels show)
};

// The circuit window's colours, fonts, window placements and title block as
// the file's "Circuit" section carries them (colours are palette indexes,
// 74 none); the schematic window draws with them.
struct CircuitSettings {
  int background = 0;
  FontSpec gridText;       // default font of free texts
  FontSpec objectDefault;  // default font, and the colour, of graphic objects
  uint8_t componentColour = 0;
  FontSpec attributeText;  // default attribute font
  uint8_t wireColour = 0;
  int selectColour = 0;
  FontSpec pinConnection;  // pin connection marks (files from 7.00)
  uint8_t pinColour = 0;   // their colour in 6.00 files
  int selectBoxColour = 0;
  FontSpec nodeNumber;
  uint8_t nodeVoltageColour = 0;
  FontSpec current;
  FontSpec powerCondition;
  int digitalPathColour = 0;
  FontSpec titleBlock;
  int digitalColours[6] = {};  // the states 0, R, F, 1, X, Z
  platform::WINDOWPLACEMENT placement;            // while editing
  platform::WINDOWPLACEMENT placementInAnalysis;  // in analysis mode
  platform::WINDOWPLACEMENT placementInProbe;     // in probe mode
  int blockSelectColour = 0;
  char titleFields[5][256] = {};
  int titleBlockOneTitle = 0;  // one title block for all pages
  int titleBlockBorder = 0;
  int titleBlockShown = 0;
};

// The schematic window's layout: the page and page tabs of each of its four
// panes, the split, the pane showing the text area, the zoom and the
// display options.
struct SchematicLayout {
  struct Pane {
    int page = 0;
    int firstTab = 0;  // first visible page tab
    int tabSize = 0;
  } panes[4];
  int splitterX = 0, splitterY = 0;
  int textQuad = 0;
  double scale = 1;         // a step of the zoom table
  double printerScale = 1;
  int view = 0;             // display-option word
};

// The print options of one analysis plot.
struct PlotPrintOptions {
  int autoTile = 0;     // tile the plot over pages
  int blackBorder = 0;
};

// A section kept as its keys (in file order) for the windows that own its
// content (tool bars, plot windows, window placements, optimiser, watch ...).
struct RawSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

// Where kept sections are written back, in the order of the file layout.
enum RawSlot : int {
  kSlotConditionOffsets,
  kSlotSchematic,        // the "Tools" after "Schematic"
  kSlotAnalysis,         // the "Tools" and "AObject" sections after "Analysis"
  kSlotPlotWindows,      // "Monte Carlo", "Graph 3D", "Performance" with their followers
  kRawSlotCount
};

struct CircuitDocument {
  std::vector<std::unique_ptr<SchematicItem>> items;
  std::vector<std::unique_ptr<GridText>> gridTexts;
  std::vector<SchematicPage> pages;
  std::string textArea;  // CR LF line breaks
  // How the text area shows its text: the font (its colour is the text's),
  // the colour of comment lines and the background. The view keeps them
  // while it is open.
  FontSpec textAreaFont;
  int textAreaCommentColour = 8;
  int textAreaBackground = 15;
  std::vector<RawSection> raw[kRawSlotCount];
  CircuitAnalysisState analysis;

  // The "Circuit" section; attribute, text and object keys are written only
  // where they differ from its default fonts and object colour.
  CircuitSettings settings;
  PlotPrintOptions printOptions[3];  // transient, AC, DC
  PlotWindowSettings plotWindow;     // "Analysis", "Transient", "AC", "DC"
  SchematicLayout layout;            // the "Schematic" section

  // Node numbering results.
  std::vector<NodeEntry> nodeTable;
  int nodeCount = 0;         // used entries of the node table
  int regularNodeCount = 0;  // node count after the regular pins
  std::vector<ConnectionPoint> connectionPoints;
  bool nodesDirty = true;
  std::string unresolvedGlobalPin;
  const SchematicItem* unresolvedGlobalPart = nullptr;

  // Document state.
  std::string path;
  uint32_t fileVersion = 0x70000;
  bool modified = false;
  bool hidden = false;
  bool protectedFile = false;  // opened from a password-protected file

  CircuitDocument();
  ~CircuitDocument();
  CircuitDocument(const CircuitDocument&) = delete;
  CircuitDocument& operator=(const CircuitDocument&) = delete;

  SchematicItem* NewItem(int16_t kind);
  GridText* NewGridText();
  // A copy with its own items, texts and pages (a hidden load of an open
  // circuit works on the copy; editing either never touches the other).
  std::unique_ptr<CircuitDocument> CloneForHidden() const;

  // Node numbering: 0, or 15002 when memory ran out.
  int NumberNodes();
  int UpdateNodesIfDirty(bool force);
  // Gives every wire the node of the pins and wires it touches, without the
  // grid map (the circuit build runs it after numbering).
  void NumberNodesSecondPass();
  int PageCount() const { return pages.empty() ? 1 : int(pages.size()); }
  GridText* FindFlagByName(const std::string& name) const;
};

// Pin geometry and kinds used by node numbering.
void GetPinPosition(const SchematicItem& item, int pin, int32_t& x, int32_t& y);
int GetPinKind(const SchematicItem& item, int pin);  // 0 analog, 1 digital, 2 undecided
int NodeSlotCount(const SchematicItem& item);

}  // namespace kv
