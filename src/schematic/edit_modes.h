// The schematic view's edit modes (tool commands), the states of a mouse
// drag and the split-bar hit codes, by the numbers the program uses for
// them.
#pragma once

namespace kv {

enum SchematicMode : unsigned {
  kModeComponent = 17562, kModeText = 17563, kModeWire = 17564, kModeWireD = 17565, kModeLine = 17568,
  kModeEllipse = 17569, kModeRectangle = 17570, kModeDiamond = 17571, kModeArc = 17572, kModePie = 17575,
  kModeFlag = 17576, kModeTagFirst = 17579, kModeTagLast = 17581, kModePointToEndPaths = 17582,
  kModePointToPointPaths = 17583, kModePicture = 17585, kModePolygon = 17586, kModeColour = 17450,
};

// What a mouse drag of the schematic view is doing (the view's drag state).
enum SchematicDragState : int {
  kDragIdle = 0, kDragPlacing = 1, kDragSelection = 2, kDragWire = 8, kDragBox = 16, kDragCreate = 128,
  kDragResize = 256, kDragSplitHorizontal = 0x400, kDragSplitVertical = 0x800, kDragSplitBoth = 0xC00,
  kDragSlider = 0x1000, kDragNodeLabel = 0x2000, kDragRunLabel = 0x4000,
};

// Split-bar hit codes (also the sizing cursors they show).
enum SplitterHit : int { kSplitNone = 0, kSplitBoth = 30979, kSplitVerticalBar = 30980, kSplitHorizontalBar = 30981 };

// Commands of the view's input.
constexpr unsigned kCmdRubberbanding = 19710;

}  // namespace kv
