// The Component Editor's three views of the current component: the part as
// placed and turned by a quarter turn, each with its attribute texts where
// the component puts them, and the part with its pins and their names,
// where pins are placed. One preview part, drawn by the schematic painter.
#pragma once

#include <memory>

#include "platform/window_types.h"

namespace kv {

struct ComponentDef;
struct CircuitDocument;
struct SchematicItem;
struct AutoMacroBox;
namespace platform {
class CDC;
}

enum class PreviewView : int { Text = 0, TurnedText = 1, Pins = 2 };

// What a point of the pin view is on.
struct PinViewHit {
  int pin = -1;    // the pin whose dot or name is under the point
  bool label = false;  // the name, not the dot
};

class ComponentPreview {
 public:
  ComponentPreview();
  ~ComponentPreview();
  ComponentPreview(const ComponentPreview&) = delete;
  ComponentPreview& operator=(const ComponentPreview&) = delete;

  // Shape units per pixel of the pin view (the text views use twice as
  // many), and the pin view's scroll offset in shape units.
  double zoom = 0.5;
  platform::CPoint scroll;
  void Reset() {
    zoom = 0.5;
    scroll = {};
  }
  // Halves (In) or doubles the zoom within 0.125 to 2; false at the end.
  bool ZoomIn();
  bool ZoomOut();

  double Scale(PreviewView view) const { return view == PreviewView::Pins ? zoom : 2 * zoom; }
  // Where the part's origin lies, in shape units from the view's corner:
  // the shape's bounds (turned with the view) centred, never below 0; the
  // pin view adds its scroll offset.
  platform::CPoint Origin(PreviewView view, ComponentDef& def, const platform::CRect& client);
  // While a body is resized the pin view stays where it is (its centring
  // would move the body under the pointer).
  void HoldPinView(const platform::CPoint& origin) {
    held_ = true;
    heldOrigin_ = origin;
  }
  void ReleasePinView() { held_ = false; }
  // A point of the view in shape units from the part's origin.
  platform::CPoint ToShape(PreviewView view, ComponentDef& def, const platform::CRect& client, platform::CPoint p);
  void Paint(platform::CDC& dc, PreviewView view, ComponentDef* def, const platform::CRect& client);
  // The pin dot (within 4 shape units) or else the pin name at a shape
  // point of the pin view.
  PinViewHit HitPin(const ComponentDef& def, platform::CPoint at);
  // The body of the pin view's part when the definition is drawn as an
  // automatic macro (its rectangle and its pins' places); else none.
  const AutoMacroBox* Body(ComponentDef& def);

 private:
  SchematicItem& Prepare(PreviewView view, ComponentDef& def);
  std::unique_ptr<CircuitDocument> doc_;
  bool held_ = false;
  platform::CPoint heldOrigin_;
};

}  // namespace kv
