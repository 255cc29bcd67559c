/*
 * Shows a component by keeping a small private circuit document with a single part and running the
 * ordinary schematic painter over it. Prepare points that part at the definition and sets it up
 * for one view; Origin, Paint and Body go through it first, so the part's state holds only until
 * the next such call. Pixels become shape units through Scale, and subtracting Origin makes them
 * relative to the part, which is what HitPin expects.
 */
#include "app/component_preview.h"

#include <algorithm>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/schematic_records.h"
#include "circuit/shape.h"
#include "platform/dc.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/painter.h"
#include "schematic/schematic_view.h"
#include "ui/draw_context.h"

namespace kv {

using platform::CDC;
using platform::CPoint;
using platform::CRect;

namespace {

constexpr int kAutoMacroWidth = 48;  // 6 grid units: the body of a new automatic macro
constexpr int kPinReach = 4;         // a pin dot is hit within this many shape units

bool HidesAttributes(int kind) { return kind == kKindShort || kind == kKindGround || kind == kKindJumper; }

}  // namespace

ComponentPreview::ComponentPreview() : doc_(std::make_unique<CircuitDocument>()) {
  SetNewCircuitDefaults(*doc_);
  // The views' background is the window colour.
  doc_->settings.background = kFirstSystemColor;
  doc_->pages.resize(1);
  SchematicItem* part = doc_->NewItem(kItemPart);
  // Sample texts: the preview part has no real name or value, but the text views need something to
  // lay out.
  part->SetAttr(kAttrPart, "XX").flags |= kAttrShowValue;
  part->SetAttr(kAttrValue, "YY").flags |= kAttrShowValue;
  for (Attribute& a : part->attributes) a.font = doc_->settings.attributeText;
}

ComponentPreview::~ComponentPreview() = default;

bool ComponentPreview::ZoomIn() {
  // The limit is tested before the step: 0.25 is still halved to 0.125, and only the next call is
  // refused.
  if (zoom < 0.25) return false;
  zoom /= 2;
  return true;
}

bool ComponentPreview::ZoomOut() {
  if (zoom > 1) return false;
  zoom *= 2;
  return true;
}

SchematicItem& ComponentPreview::Prepare(PreviewView view, ComponentDef& def) {
  SchematicItem& part = *doc_->items.front();
  part.def = &def;
  part.orientation = int16_t(view == PreviewView::TurnedText ? 1 : 0);
  part.styleBits = uint16_t(view == PreviewView::Pins ? 0x8000 : 0);
  part.showPinMarkers = view == PreviewView::Pins ? 1 : 0;
  // An automatic macro's body shows its handles where it is resized.
  part.marks = view == PreviewView::Pins && IsAutoMacroShape(def.ShapeRef) ? 1 : 0;
  part.nodes.assign(size_t(def.PinCount()), 0);
  // The missing size is written into the caller's definition, not just into the preview: a
  // rectangle 0, 0, 0, 16 becomes 0, 0, 48, 16.
  if (IsAutoMacroShape(def.ShapeRef)) {
    // A body without width or height gets the width of a new one.
    if (def.AutoRect[2] == def.AutoRect[0]) def.AutoRect[2] = int16_t(def.AutoRect[0] + kAutoMacroWidth);
    if (def.AutoRect[3] == def.AutoRect[1]) def.AutoRect[3] = int16_t(def.AutoRect[1] + kAutoMacroWidth);
    part.macroBox = NewAutoMacroBox(def);
  } else {
    part.macroBox.reset();
  }
  // The cached layout and extent may belong to another definition or view, so they are given up
  // each time.
  part.attrLayoutStale = part.extentStale = true;
  return part;
}

CPoint ComponentPreview::Origin(PreviewView view, ComponentDef& def, const CRect& client) {
  SchematicItem& part = Prepare(view, def);
  if (held_ && view == PreviewView::Pins) return heldOrigin_;
  const double scale = Scale(view);
  CRect b{0, 0, 0, 0};
  if (ShapeBounds(part, b)) {
    // Turning two opposite corners can swap left with right or top with bottom, so the rectangle
    // is put in order before its width is used.
    int x1, y1, x2, y2;
    RotatePinOffset(part.orientation, b.left, b.top, x1, y1);
    RotatePinOffset(part.orientation, b.right, b.bottom, x2, y2);
    b = {x1, y1, x2, y2};
    NormalizeRect(b);
  }
  const int width = int((client.Width() - 2) * scale), height = int((client.Height() - 2) * scale);
  // For a client width of 202 at scale 0.5 there are 100 units inside the frame; bounds from -10
  // to 30 give (100 - 40) / 2 + 10 = 40, so the shape spans 30 to 70.
  CPoint o{std::max(0, (width - b.Width()) / 2 - b.left), std::max(0, (height - b.Height()) / 2 - b.top)};
  if (view == PreviewView::Pins) {
    o.x += scroll.x;
    o.y += scroll.y;
  }
  return o;
}

CPoint ComponentPreview::ToShape(PreviewView view, ComponentDef& def, const CRect& client, CPoint p) {
  const CPoint o = Origin(view, def, client);
  const double scale = Scale(view);
  // The 1 is the frame's pixel. At scale 0.5 with the origin at 40, pixel 101 becomes 50 - 40 =
  // 10.
  return {int((p.x - 1) * scale) - o.x, int((p.y - 1) * scale) - o.y};
}

void ComponentPreview::Paint(CDC& dc, PreviewView view, ComponentDef* def, const CRect& client) {
  DrawContext ctx;
  ctx.Attach(&dc);
  // A sunken frame around the window colour.
  dc.FillSolidRect(client, ctx.ColorOf(kFirstSystemColor));
  platform::CPen dark(platform::PS_SOLID, 1, platform::RGB(128, 128, 128));
  platform::CPen light(platform::PS_SOLID, 1, platform::RGB(255, 255, 255));
  platform::CPen old = dc.SelectObject(&dark);
  dc.MoveTo(client.left, client.bottom - 1);
  dc.LineTo(client.left, client.top);
  dc.LineTo(client.right - 1, client.top);
  dc.SelectObject(&light);
  dc.LineTo(client.right - 1, client.bottom - 1);
  dc.LineTo(client.left, client.bottom - 1);
  // The old pen goes back while dark and light still exist; both are destroyed on return.
  dc.SelectObject(old);
  if (!def) return;
  const CPoint origin = Origin(view, *def, client);
  SchematicItem& part = Prepare(view, *def);
  const bool texts = view != PreviewView::Pins && !HidesAttributes(def->Kind);
  // Comes after Prepare, which has just marked the text layout stale.
  if (texts) LayoutAttrTexts(part, ctx);
  SchematicDrawState state;
  state.displayOptions = texts ? unsigned(kShowAttributeText) : 0u;
  const CRect inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
  SchematicPainter painter;
  painter.Init(ctx, *doc_, state, 0, 0, inner, -origin.x, -origin.y, Scale(view));
  painter.DrawObjects();
  // Takes off any clipping, so later drawing on this device context is not cut to the view.
  dc.SelectClipRect(nullptr);
}

// The box belongs to the preview part: the pointer is good only until the next call that prepares
// the part.
const AutoMacroBox* ComponentPreview::Body(ComponentDef& def) { return Prepare(PreviewView::Pins, def).macroBox.get(); }

PinViewHit ComponentPreview::HitPin(const ComponentDef& def, CPoint at) {
  MeasureContext measure;
  DrawContext& ctx = measure.With(doc_->settings.pinConnection);
  const int h = ctx.LineHeight();
  // All dots are tried before any name, so a dot wins even where the name of an earlier pin covers
  // it.
  for (int i = 0; i < def.PinCount(); ++i) {
    const ComponentPin& pin = def.Pins[size_t(i)];
    // Pin places count grid steps of 8 units: a pin at X 3 lies at 24 and is hit from 20 to 28.
    if (std::abs(at.x - 8 * pin.X) <= kPinReach && std::abs(at.y - 8 * pin.Y) <= kPinReach) return {i, false};
  }
  for (int i = 0; i < def.PinCount(); ++i) {
    const ComponentPin& pin = def.Pins[size_t(i)];
    const int x = 8 * pin.X + pin.LabelX, y = 8 * pin.Y + pin.LabelY;
    const int w = ctx.TextWidth(def.GetPinName(i)) + 3;
    // The label's place is the lower left corner of its text, so the box reaches up by a line
    // height and right by the text width.
    if (at.x >= x && at.x <= x + w && at.y >= y - h && at.y <= y) return {i, true};
  }
  return {};
}

}  // namespace kv
