// The shape painter: draws a part's packed shape (or one object of it) into
// a DrawContext at the part's place and orientation, nested shapes
// recursively, texts turned with the part, block pins, the live elements
// (LED, seven-segment display, switch, current arrow) and selection handles.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace kv {

class DrawContext;
struct CircuitDocument;
struct Shape;
struct SchematicItem;

// Painter options.
enum ShapeOptions : unsigned {
  kShapeSkipSelected = 0x8,
  kShapeDrawObject = 0x20,
  kShapeHandles = 0x80,
  kShapeFinal = 0x100,      // coordinates are final: no editor zoom; texts turn with the part
  kShapeSchematic = 0x800,  // the caller's colours; live elements show the run
  kShapePart = 0x920,
};

// The transform of shape points: RotatePinOffset plus the origin.
platform::CPoint RotateAndOffsetPoint(int orientation, int x, int y, int ox, int oy);

struct ShapePainter {
  int mode = 0;  // 0 normal, 2 outline (the caller's XOR pen), 4 changing elements
  DrawContext* context = nullptr;
  const SchematicItem* item = nullptr;
  // The schematic drawn and its colours of the digital states 0, R, F, 1, X
  // and Z: LEDs and seven-segment displays show their run's states.
  const CircuitDocument* doc = nullptr;
  const int* stateColours = nullptr;
  // The direction of the part's current shown on the schematic (1 with
  // the arrows of its shape, 0 against them); -1: no current is shown and
  // the shape's current arrows stay hidden.
  int currentDirection = -1;
  double editorZoom = 4.0;  // the shape editor's zoom (without kShapeFinal)
  int objectColour = 9, selectedColour = 12;  // editor colours
  int depth = 0;

  void Init(DrawContext& ctx, int drawMode) {
    context = &ctx;
    mode = drawMode;
    item = nullptr;
  }
  // 0 when the part's shape or its data is missing (the caller draws the
  // placeholder), else 1.
  int DrawItemShape(const SchematicItem& part);
  int DrawPackedShape(const Shape* shape, int orientation, int ox, int oy, unsigned options);
  // One object: its rectangle (first 16 payload bytes of most kinds), kind,
  // flags and payload.
  void DrawObject(const int32_t rect[4], int16_t kind, uint16_t flags, const uint8_t* payload, int32_t size,
                  int orientation, int ox, int oy, unsigned options);
  void DrawHandles(const platform::CRect& r, int16_t kind, const platform::CPoint* arcEnds);
};

}  // namespace kv
