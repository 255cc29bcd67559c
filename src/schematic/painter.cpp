/*
 * Paints one page of a circuit into one pane, in normal, erase or XOR mode. Init sets the target,
 * page and scroll position; DrawObjects then sets up clipping, mapping and a Pass of adjusted
 * colours and calls the layer methods in order, so later layers cover earlier ones. The layers
 * share the Pass, with its font cache and values gathered on first use, and the draw state, which
 * picks the mode and filters by selection. Drawing also writes into the document: text and label
 * rectangles are stored as they are laid out, and the erase pass reads the labels' ones back.
 */
#include "schematic/painter.h"
#include "schematic/run_labels.h"
#include "schematic/sliders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/package_library.h"
#include "circuit/shape.h"
#include "core/run_state.h"
#include "core/value_lists.h"
#include "netlist/schematic_build.h"
#include "platform/dc.h"
#include "schematic/extents.h"
#include "schematic/node_labels.h"
#include "schematic/object_model.h"
#include "schematic/page_frames.h"
#include "schematic/picture_objects.h"
#include "schematic/primitives.h"
#include "schematic/shape_painter.h"
#include "schematic/view_geometry.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"
#include "ui/ui_state.h"

namespace kv {

using platform::CDC;
using platform::CPoint;
using platform::CRect;

// Codes 0x80 and 0x20 each flip one switch and leave the rest alone; the first returns the new
// setting, the second the old one. Any other code sets the selection switches and the filter
// together.
int SetDrawMode(SchematicDrawState& s, int code) {
  if (code == 0x80) return s.componentsOnly = !s.componentsOnly;
  if (code == 0x20) {
    const bool old = s.labelOutline;
    s.labelOutline = !s.labelOutline;
    return old;
  }
  s.ignoreSelection = code & 4;
  s.selectionBoxAllowed = !(code & 0x10);
  if ((code & 3) == 3) {
    // With mask and value both 0, PassesFilter accepts every object.
    s.filterMask = s.filterValue = 0;
    return 0;
  }
  // Bit 0 set lets only selected objects through, bit 0 clear only unselected ones.
  s.filterValue = (code & 1) ? 1 : 0;
  s.filterMask = 1;
  return code;
}

// Compares the resolved colours and not the indices, so two rows that hold the same colour count
// as equal. On a clash the index is flipped within its group of 16: 0 becomes 15, and 9 becomes 6.
// Indices outside the colour rows come back unchanged.
int AvoidBackgroundColor(const DrawContext& context, int background, int colour) {
  if (colour < 0 || colour >= kColorRows || background < 0 || background >= kColorRows) return colour;
  const DrawContext& c = context;
  return platform::ResolveColor(c.ColorOf(colour)) == platform::ResolveColor(c.ColorOf(background)) ? colour ^ 15
                                                                                                      : colour;
}

// What one pass draws with: the view's colours as adjusted for this pass
// (copies; the circuit's stored colours are never touched).
struct SchematicPainter::Pass {
  int background = 0;
  int highlight = 0;
  int erase = 0;
  int selectBox = 0;
  int component = 0;
  int wire = 0;
  int pin = 0;
  int digitalPath = 0;
  FontSpec pinFont;
  FontSpec componentFont;
  FontCache fonts;
  bool highlightPass = false;
  // The view's colours of the digital states 0, R, F, 1, X and Z; wires
  // show them while an animated run shows its states.
  int stateColour[6] = {};
  bool wireStates = false;
  // The values node labels show, gathered when the first label needs them.
  std::optional<NodeLabelValues> nodeValues;
  const NodeRunValues* NodeValues(const CircuitDocument& doc) {
    // Built at most once in a pass; the returned pointer is valid as long as the Pass.
    if (!nodeValues) nodeValues.emplace(doc);
    return &nodeValues->run;
  }
  // The direction of each part's shown current, gathered once a pass.
  std::optional<std::unordered_map<const SchematicItem*, int>> currents;
  // Gives the direction of the current shown on a part, or -1 for none. The map is filled from the
  // labels of the first call and answers all later ones in the pass. If a part has several current
  // labels with text, the last one counts.
  int CurrentDirection(const SchematicItem& item, const std::vector<RunLabel>& labels, const RunLabelDisplay& display) {
    if (!currents) {
      currents.emplace();
      for (const RunLabel& l : labels)
        if ((l.flags & kLabelCurrent) && l.pin == -1 && !RunLabelText(l, display).empty())
          (*currents)[l.item] = l.direction;
    }
    auto it = currents->find(&item);
    return it == currents->end() ? -1 : it->second;
  }
};

namespace {
constexpr int kFirstScreenTechnology = 1;
CRect Normalized(CRect r) {
  NormalizeRect(r);
  return r;
}
// An index outside the colour rows falls back to row 0, which keeps stored settings usable as
// table indices.
int SafeColour(int c) { return c >= 0 && c < kColorRows ? c : 0; }
}  // namespace

// The result indexes the six state colours; -1 stands for no state or one without a colour, and
// the caller then uses its ordinary colours.
int DigitalLevel(int state) {
  if (state < 0) return -1;
  const int level = StateCharIndex(DigitalStateToChar(unsigned(state)));
  return level >= 0 && level < 6 ? level : -1;
}

void SchematicPainter::Init(DrawContext& ctx, CircuitDocument& document, SchematicDrawState& drawState, int paneIndex,
                            int pageIndex, const CRect& paneRectangle, int scrollX, int scrollY, double paneScale) {
  context = &ctx;
  doc = &document;
  state = &drawState;
  pane = paneIndex;
  page = pageIndex;
  paneRect = paneRectangle;
  originX = scrollX;
  originY = scrollY;
  // A zero scale would shrink the clip rectangle to a point, so it is read as 1.
  scale = paneScale == 0 ? 1.0 : paneScale;
  // Technology 0 is treated as a screen, which decides the erase colour later.
  deviceKind = ctx.technology == 0 ? kFirstScreenTechnology : ctx.technology;
  // The whole pane is painted unless the caller narrows update after Init.
  update = paneRect;
}

// The bounds are inclusive, so a rectangle without width or height, or one that only touches the
// clip, still counts. Corners may come in any order.
bool SchematicPainter::ClipRectIntersects(const CRect& r) const {
  const CRect n = Normalized(r);
  return n.left <= clip.right && n.right >= clip.left && n.top <= clip.bottom && n.bottom >= clip.top;
}

// The marks as this pass should see them. During an analysis bit 0, the selection, is hidden
// unless an attribute dialog is open; other bits, such as 0x20 for the digital path, stay.
int SchematicPainter::ItemMarks(int marks) const {
  if (state->ignoreSelection) return 0;
  if (state->analysisActive && !state->attributeDialogOpen) marks &= ~1;
  return marks;
}

bool SchematicPainter::PassesFilter(int marks) const { return (marks & state->filterMask) == state->filterValue; }

// Returns how many drawings were made, not how many objects there are: a part's attribute texts
// count on their own, and a wire painted both as highlight and as line counts twice. Returns 0
// when there is no context, document or state, or when the update area misses the pane.
int SchematicPainter::DrawObjects() {
  drawn_ = 0;
  if (!context || !context->DC() || !doc || !state) return 0;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  // The update rectangle within the pane, relative to the pane's corner.
  CRect u{std::max(update.left, paneRect.left), std::max(update.top, paneRect.top),
          std::min(update.right, paneRect.right), std::min(update.bottom, paneRect.bottom)};
  if (u.IsRectEmpty()) return 0;
  // Within what the caller clipped to (a print sheet hides the parts of a
  // page that later windows cover).
  platform::CRgn callerClip;
  // Fetched before the clip is narrowed, so that it can be put back at the end.
  const bool callerClipped = dc->GetClipRgn(callerClip);
  dc->IntersectClipRect(u);
  u.OffsetRect(-paneRect.left, -paneRect.top);
  // Mapping: drawing units at the pane's scroll position onto the pane.
  const double oldScale = ctx.scale;
  const CPoint oldWindow = ctx.windowOrg, oldViewport = ctx.viewportOrg;
  ctx.scale = scale;
  ctx.windowOrg = {originX, originY};
  ctx.viewportOrg = paneRect.TopLeft();
  // The clip in drawing units, where scale is units per pixel: with origin 100 and scale 2, a left
  // edge 50 pixels into the pane lies at 200.
  clip = {originX + int(u.left * scale), originY + int(u.top * scale), originX + int(u.right * scale),
          originY + int(u.bottom * scale)};
  // A small margin, so that truncation above does not drop objects at the very edge.
  clip.InflateRect(2, 2);

  Pass pass;
  const CircuitSettings& set = doc->settings;
  pass.background = SafeColour(set.background);
  // The highlight is checked against the background like the other colours, so a selection cannot
  // vanish into it.
  pass.highlight = AvoidBackgroundColor(ctx, pass.background, SafeColour(state->blockSelectDisplay ? set.blockSelectColour
                                                                                                  : set.selectColour));
  pass.selectBox = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.selectBoxColour));
  pass.component = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.componentColour));
  pass.wire = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.wireColour));
  pass.pin = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.pinConnection.colour));
  pass.digitalPath = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.digitalPathColour));
  for (int k = 0; k < 6; ++k)
    pass.stateColour[k] = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.digitalColours[k]));
  const int animate = GetRunControl().animateMode;
  // Wires show states only during an analysis that runs in one of the two waiting animation modes,
  // and not while probing.
  pass.wireStates = state->analysisActive && (animate == kAnimateWaitKey || animate == kAnimateWaitDelay) &&
                    !GetUiState().analysis.probeMode;
  pass.pinFont = set.pinConnection;
  pass.componentFont = set.attributeText;
  pass.componentFont.colour = uint8_t(pass.component);
  const int oldBk = dc->SetBkMode(platform::TRANSPARENT);
  // Without XOR the raster operation is only read, so that the restore at the end holds for both
  // cases.
  const int oldRop = state->drawMode == kDrawXor ? dc->SetROP2(platform::R2_XORPEN) : dc->GetROP2();
  // Erasing uses the background only on the plain screen; XOR drawing and other devices take
  // colour row 15.
  pass.erase = state->drawMode == kDrawXor ? 15 : (deviceKind == kFirstScreenTechnology ? pass.background : 15);
  platform::CPen oldPen = dc->SelectObject(ctx.GetPen(pass.erase));
  platform::CBrush oldBrush = dc->SelectObject(ctx.GetBrush(pass.erase));

  // componentsOnly is tested first and so wins over labelLayerOnly; either one leaves out the
  // grid, texts, frames and select box.
  if (state->componentsOnly) {
    DrawComponents(pass, false);
  } else if (state->labelLayerOnly) {
    DrawConnectionDots(pass);
  } else {
    DrawGrid(pass);
    if (!state->emptyRange) {
      // Block highlights go down first as wide bands and filled blocks, and the normal wires and
      // parts are then painted over them. In the marks mode the second round is left out, so only
      // the highlights and graphic objects are gone over.
      if (state->blockSelectDisplay && (state->drawMode == kDrawNormal || state->drawMode == kDrawMarks)) {
        pass.highlightPass = true;
        DrawWires(pass, true);
        DrawComponents(pass, true);
        pass.highlightPass = false;
        DrawGraphicObjects(pass);
        if (state->drawMode == kDrawNormal) {
          DrawWires(pass, false);
          DrawComponents(pass, false);
        }
      } else {
        DrawGraphicObjects(pass);
        DrawWires(pass, false);
        DrawComponents(pass, false);
      }
    }
    DrawGridTexts(pass);
    // The filter test lets the box through when all objects are drawn (0 equals 0) or only
    // selected ones (1 equals 1), but not when only unselected ones are (1 against 0).
    if ((!state->analysisActive || state->attributeDialogOpen) && !state->ignoreSelection &&
        state->selectionBoxAllowed && (state->filterMask & 1) == state->filterValue)
      DrawSelectBox(pass);
    // Either a normal paint or a dedicated erase pass. DrawNodeLabels returns at once outside the
    // normal mode, so in the erase pass DrawConnectionDots alone clears the labels.
    if ((state->drawMode == kDrawNormal && !state->marksInErasePass) ||
        (state->drawMode == kDrawMarks && state->marksInErasePass)) {
      DrawConnectionDots(pass);
      DrawNodeLabels(pass);
      // Run labels need both pointers set by the caller and are painted after the node labels, so
      // they lie on top.
      if (runLabels && runDisplay && state->drawMode == kDrawNormal && !state->marksInErasePass)
        DrawRunLabels(ctx, *doc, *runLabels, *runDisplay, page, pass.highlight, pass.erase);
    }
    // The frame pen must be selected here, because DrawPageFrames draws with whatever pen it
    // finds.
    if (frames && state->drawMode == kDrawNormal && (frames->border || frames->title)) {
      platform::CPen p = dc->SelectObject(ctx.GetPen(pass.selectBox));
      platform::CBrush b = dc->SelectObject(ctx.GetBrush(pass.selectBox));
      const int title = AvoidBackgroundColor(ctx, pass.background, SafeColour(doc->settings.titleBlock.colour));
      DrawPageFrames(ctx, *frames, doc->settings, {originX, originY}, title, pass.erase);
      dc->SelectObject(b);
      dc->SelectObject(p);
    }
  }

  // The context and the device belong to the caller, so everything changed above is put back. If
  // there was no clip region before, a null region takes away the one set here.
  pass.fonts.Release(ctx);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldBrush);
  dc->SetROP2(oldRop);
  dc->SetBkMode(oldBk);
  dc->SelectClipRgn(callerClipped ? &callerClip : nullptr);
  ctx.scale = oldScale;
  ctx.windowOrg = oldWindow;
  ctx.viewportOrg = oldViewport;
  return drawn_;
}

void SchematicPainter::DrawGrid(Pass& pass) {
  // Above scale 2 the grid is left out, because its points, 8 units apart, would lie less than 4
  // pixels from each other.
  if (state->filterValue != 0 || !state->wholeRange || !(state->displayOptions & kShowGrid) ||
      state->drawMode != kDrawNormal || scale > 2.0)
    return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  const platform::COLORREF bg = platform::ResolveColor(ctx.ColorOf(pass.background));
  // Each channel goes to the far end from the background: (200, 100, 30) gives (0, 255, 255).
  const platform::COLORREF dot = platform::RGB(platform::GetRValue(bg) < 128 ? 255 : 0,
                                               platform::GetGValue(bg) < 128 ? 255 : 0,
                                               platform::GetBValue(bg) < 128 ? 255 : 0);
  // Starts from the grid point at the pane's corner and steps into the clip, so dots stay on
  // multiples of 8 however the pane is scrolled.
  const CPoint first = PaneToDoc({0, 0}, originX, originY, scale);
  int x0 = 8 * first.x, y0 = 8 * first.y;
  while (x0 < clip.left) x0 += 8;
  while (y0 < clip.top) y0 += 8;
  // One row of dots prepared once and copied to every grid row.
  const CPoint left = ctx.ToDevice(clip.left, 0), right = ctx.ToDevice(clip.right, 0);
  const int width = right.x - left.x;
  if (width <= 0) return;
  // The row is filled with the background colour and covers whatever lies beneath it, which is why
  // the grid is painted before all other layers.
  platform::PixelImage row(width, 1, platform::PixelImage::FromColor(bg));
  const uint32_t dotPixel = platform::PixelImage::FromColor(dot);
  for (int x = x0; x < clip.right; x += 8) {
    const int dx = ctx.ToDevice(x, 0).x - left.x;
    // Rounding in the mapping can put a dot just outside the row, so the position is checked
    // before it is written.
    if (dx >= 0 && dx < width) row.SetPixel(dx, 0, dotPixel);
  }
  for (int y = y0; y < clip.bottom; y += 8) dc->DrawImage(left.x, ctx.ToDevice(0, y).y, row);
}

void SchematicPainter::DrawWires(Pass& pass, bool highlight) {
  if (state->textsOnly) return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  platform::CPen pen;
  std::optional<platform::CPen> first;
  int lastColour = -1, lastWidth = -1;
  for (auto& owned : doc->items) {
    SchematicItem& w = *owned;
    if (w.kind != kItemWire || w.page != page || w.level != 1) continue;
    const int marks = ItemMarks(w.marks);
    if (!PassesFilter(marks)) continue;
    CRect r{8 * w.x1, 8 * w.y1, 8 * w.x2, 8 * w.y2};
    NormalizeRect(r);
    const int width = 1;
    // Gives a horizontal or vertical wire some thickness for the clip test.
    r.InflateRect(width / 2 + 2, width / 2 + 2);
    if (!ClipRectIntersects(r)) continue;
    const bool selected = (marks & 1) && (!state->analysisActive || state->attributeDialogOpen);
    int colour = pass.wire, penWidth = width;
    const int level = pass.wireStates && (w.wireFlags & 1) ? DigitalLevel(SchematicNodeDigitalState(*doc, w.wireNode))
                                                            : -1;
    if (state->drawMode == kDrawNormal) {
      // A node state wins over the digital path, and the path over the selection. The first two
      // are never highlighted, so the highlight pass skips them.
      if (level >= 0) {
        // A digital wire in the colour of its node's state.
        if (highlight) continue;
        colour = pass.stateColour[level];
      } else if (marks & 0x20) {
        // On the highlighted digital path.
        if (highlight) continue;
        colour = pass.digitalPath;
      } else if (highlight) {
        if (!selected) continue;
        colour = pass.highlight;
        // Three wide against one for the wire itself, so that a band shows on both sides once the
        // wire is painted over it.
        penWidth = width + 2;
      } else if (selected && !state->blockSelectDisplay) {
        colour = pass.highlight;
      }
    } else {
      colour = pass.erase;
      // Erasing has to be as wide as the highlight, or its edges would be left behind.
      if (state->drawMode == kDrawMarks && state->blockSelectDisplay) penWidth = width + 2;
    }
    // A new pen is made only when colour or width changes, since neighbouring wires mostly share
    // both.
    if (colour != lastColour || penWidth != lastWidth) {
      pen.CreatePen(platform::PS_SOLID, penWidth, ctx.ColorOf(colour));
      platform::CPen old = dc->SelectObject(&pen);
      // Keeps the pen found on entry; later calls hand back this method's own pens, which must not
      // be restored.
      if (!first) first = old;
      lastColour = colour;
      lastWidth = penWidth;
    }
    MappedLine(ctx, 8 * w.x1, 8 * w.y1, 8 * w.x2, 8 * w.y2);
    ++drawn_;
  }
  if (first) dc->SelectObject(*first);
}

// Paints the parts of the page with pins, sliders and attribute texts. In the highlight pass it
// paints only filled blocks, behind selected parts or, when erasing, behind each part that passes
// the filter.
void SchematicPainter::DrawComponents(Pass& pass, bool highlight) {
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  std::optional<platform::CPen> oldPen;
  std::optional<platform::CBrush> oldBrush;
  int lastColour = -1;
  for (auto& owned : doc->items) {
    SchematicItem& item = *owned;
    if (item.kind != kItemPart || item.page != page || item.level != 1) continue;
    const int marks = ItemMarks(item.marks);
    const bool passes = PassesFilter(marks);
    // Covers shape, pins and slider only; attribute texts are tested on their own below, since a
    // text can lie in the clip while its part does not.
    if (passes && ClipRectIntersects(ItemExtent(item))) {
      int colour = pass.component;
      if (state->drawMode == kDrawNormal) {
        if (highlight && (marks & 1)) colour = pass.highlight;
        else if (!highlight && (marks & 1) && !state->blockSelectDisplay &&
                 (!state->analysisActive || state->attributeDialogOpen))
          colour = pass.highlight;
        else if (marks & 0x20) colour = pass.digitalPath;
        // Set for each part, since pin and attribute texts of the part before may have changed it;
        // pen and brush are changed only with the colour.
        ctx.SetTextColorIndex(colour);
        if (colour != lastColour) {
          platform::CPen p = dc->SelectObject(ctx.GetPen(colour));
          platform::CBrush b = dc->SelectObject(ctx.GetBrush(colour));
          if (!oldPen) oldPen = p;
          if (!oldBrush) oldBrush = b;
          lastColour = colour;
        }
      }
      if (item.def) {
        if (highlight) {
          // A part whose shape is missing gets no block, because only a placeholder text is drawn
          // for it.
          if (item.def->ShapeRef && item.def->ShapeRef != MissingShape() && state->blockSelectDisplay &&
              ((marks & 1) || state->drawMode == kDrawMarks) && state->drawMode != kDrawXor) {
            CRect block = ItemExtent(item);
            // Grows by one unit at the left and top and two at the right and bottom: 10 to 20
            // becomes 9 to 22.
            block.InflateRect(1, 1);
            block.right += 1;
            block.bottom += 1;
            MappedRectangle(ctx, block);
          }
        } else if (!state->textsOnly) {
          ShapePainter shapes;
          shapes.Init(ctx, state->drawMode);
          shapes.doc = doc;
          shapes.stateColours = pass.stateColour;
          // Without this the shape painter keeps its own default direction; -1 is passed for a
          // part with no current label.
          if (runLabels && runDisplay && runDisplay->currents) shapes.currentDirection = pass.CurrentDirection(item, *runLabels, *runDisplay);
          const bool missing = item.def->ShapeRef == MissingShape();
          // A shape that is missing or cannot be drawn is replaced by a message at the part's
          // origin, so the part can still be found on the page.
          if (missing || !shapes.DrawItemShape(item)) {
            GridText placeholder;
            placeholder.x = item.x1;
            placeholder.y = item.y1;
            char text[96];
            // The name is cut at 50 characters, so the message is at most 68 long and fits the
            // buffer with its end mark.
            std::snprintf(text, sizeof text, "Shape '%.50s' not Found", item.def->ShapeName.c_str());
            placeholder.text = text;
            placeholder.font = pass.componentFont;
            placeholder.style.colour = uint8_t(pass.component);
            placeholder.style.weight = 1;
            placeholder.textBits = kTextIsFlag;
            // Marks of 0 keep the message in its own colour even when the part is selected.
            DrawGridText(pass, placeholder, 0);
          }
          if (item.def->ShapeRef && IsAutoMacroShape(item.def->ShapeRef) && item.macroBox && (marks & 1) &&
              state->drawMode != kDrawXor) {
            // The macro box is stored relative to the part's origin in drawing units, while the
            // origin itself is in grid units.
            CRect box{8 * item.x1 + item.macroBox->rect[0], 8 * item.y1 + item.macroBox->rect[1],
                      8 * item.x1 + item.macroBox->rect[2], 8 * item.y1 + item.macroBox->rect[3]};
            DrawFrameRect(ctx, box, 2, pass.highlight, kHandlesAll, state->drawMode, pass.erase);
          }
        }
      }
      if (!highlight && !state->textsOnly) DrawPins(pass, item, marks & 1);
      if (!highlight && !state->textsOnly && state->showSliders && state->drawMode != kDrawXor && IsSliderKind(item))
        DrawSlider(ctx, item, state->drawMode);
      ++drawn_;
    }
    // Runs even if the part failed the filter or the clip test: the texts have their own tests,
    // and a stale layout has to be measured anew either way.
    if (!highlight && (state->displayOptions & kShowAttributeText)) DrawAttributeTexts(pass, item, marks);
  }
  if (oldPen) dc->SelectObject(*oldPen);
  if (oldBrush) dc->SelectObject(*oldBrush);
}

// Draws the pin names, package pad numbers and pin markers that the part asks for. Pen, brush and
// text colour are restored at the end, because DrawComponents changes its pen and brush only when
// the part colour changes.
void SchematicPainter::DrawPins(Pass& pass, const SchematicItem& item, bool selected) {
  if (!item.def) return;
  const bool names = item.styleBits & 0x8000, numbers = item.showPackagePins, markers = item.showPinMarkers;
  if (!names && !numbers && !markers) return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  // A copy, so that the style bits set for one part's orientation do not carry over to the next.
  FontSpec font = pass.pinFont;
  const int o = item.orientation & 7;
  if (o == 1 || o == 7) font.style |= 0x20;
  if (o == 3 || o == 5) font.style |= 0x10;
  const platform::COLORREF oldText =
      dc->SetTextColor(ctx.ColorOf(selected && !state->blockSelectDisplay ? pass.highlight : pass.pin));
  std::optional<platform::CPen> oldPen;
  std::optional<platform::CBrush> oldBrush;
  // In the marks mode the pen and brush already selected stay in use.
  if (state->drawMode != kDrawMarks) {
    oldPen = dc->SelectObject(ctx.GetPen(pass.pin));
    oldBrush = dc->SelectObject(ctx.GetBrush(pass.pin));
  }
  pass.fonts.Select(ctx, font);
  auto pinPoint = [&](int i) {
    const ComponentPin& pin = item.def->Pins[size_t(i)];
    int px, py;
    // The pin is rotated about the part's origin before the origin is added; the other way round
    // would swing it about the corner of the page.
    RotatePinOffset(o, 8 * pin.X, 8 * pin.Y, px, py);
    return CPoint{px + 8 * item.x1, py + 8 * item.y1};
  };
  // A PINDLY's data input i drives output i: an arrow joins them.
  const bool pinDelay = item.def->Kind == kKindPinDly;
  const int dataPins = pinDelay ? item.def->Data1 : 0;
  // Outputs follow the data inputs and the 'r' and 'e' pins: with 2 inputs and one pin of each
  // kind the offset is 4, so input 0 leads to pin 4 and input 1 to pin 5.
  const int pathOffset = pinDelay ? dataPins + item.def->CountPinsOfKind('r') + item.def->CountPinsOfKind('e') : 0;
  // A pin text sits with its bottom-left corner at an offset from the pin,
  // turned with the part and kept normalised.
  auto pinText = [&](const CPoint& at, int nx, int ny, const std::string& text) {
    const int h = ctx.LineHeight(), w = ctx.TextWidth(text);
    int ax, ay, bx, by;
    RotatePinOffset(o, nx, ny - h, ax, ay);
    // Both corners are turned separately, and a turn can swap them, hence the normalising below.
    // The 3 units leave room after the text.
    RotatePinOffset(o, nx + w + 3, ny, bx, by);
    CRect box{at.x + ax, at.y + ay, at.x + bx, at.y + by};
    NormalizeRect(box);
    DrawFramedText(ctx, box, text, state->drawMode, kFormatLabel, font.style, 1);
  };
  const Package* package = numbers ? FindPackage(item) : nullptr;
  // The pins of a macro or subcircuit whose names begin in lower case are
  // not drawn.
  const bool call = item.def->Kind == kKindMacro || item.def->Kind == kKindSubckt;
  for (int i = 0; i < item.def->PinCount(); ++i) {
    const ComponentPin& pin = item.def->Pins[size_t(i)];
    if (call) {
      const std::string name = item.def->GetPinName(i);
      // The cast is needed because islower is undefined for negative character values.
      if (!name.empty() && std::islower(static_cast<unsigned char>(name[0]))) continue;
    }
    const CPoint at = pinPoint(i);
    const int px = at.x, py = at.y;
    if (package)
      if (const std::string* pad = package->PadNameOfPin(item, i)) pinText(at, 0, 0, *pad);
    if (names) pinText(at, pin.LabelX, pin.LabelY, item.def->GetPinName(i));
    if (markers) {
      DrawDot(ctx, px, py, state->drawMode);
      // Guards against a definition that declares more data inputs than it has matching output
      // pins.
      if (i < dataPins && i + pathOffset < item.def->PinCount()) {
        const CPoint to = pinPoint(i + pathOffset);
        MappedLine(ctx, px, py, to.x, to.y);
        DrawArrowHead(ctx, px, py, to.x, to.y, false, 4);
      }
    }
  }
  if (oldPen) dc->SelectObject(*oldPen);
  if (oldBrush) dc->SelectObject(*oldBrush);
  dc->SetTextColor(oldText);
}

// Draws the attribute texts that are set to be shown, and measures them again first when the
// layout is stale. The item may be a part or a graphic object.
void SchematicPainter::DrawAttributeTexts(Pass& pass, SchematicItem& item, int marks) {
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  const bool stale = item.attrLayoutStale;
  for (Attribute& attr : item.attributes) {
    if (!(attr.flags & (kAttrShowName | kAttrShowValue))) continue;
    if (state->valueOnly && attr.id != kAttrValue) continue;
    FontSpec font = attr.font;
    // Drops the style bits 0x10 and 0x20 that turned pins use, along with 0x40, so these texts are
    // measured and drawn without them.
    font.style &= uint8_t(~0x70);
    pass.fonts.Select(ctx, font);
    std::string text;
    // Done before the filter and clip tests, because the stale flag is cleared for the whole item
    // at the end; a text skipped here without measuring would keep its old rectangle.
    if (stale) attr.displayRect = AttributeTextRect(item, attr, ctx, &text);
    else text = AttrDisplayText(&attr, attr.flags);
    if (!PassesFilter(marks) || text.empty() || !ClipRectIntersects(attr.displayRect)) continue;
    // In the highlight pass each text becomes a filled rectangle in the pen and brush the caller
    // selected; the text itself follows in the normal pass.
    if (pass.highlightPass) {
      MappedRectangle(ctx, attr.displayRect);
      continue;
    }
    if (state->drawMode == kDrawNormal) {
      const int colour = (marks & 1) && !state->analysisActive && !state->blockSelectDisplay
                             ? pass.highlight
                             : AvoidBackgroundColor(ctx, pass.background, SafeColour(attr.font.colour));
      dc->SetTextColor(ctx.ColorOf(colour));
    }
    DrawFramedText(ctx, attr.displayRect, text, state->drawMode, kFormatLabel, 0, 1);
    ++drawn_;
  }
  if (stale) item.attrLayoutStale = false;
}

// Draws the graphic objects of the page, pictures among them, each from a copy of its style, so
// that highlight colours never reach the stored record.
void SchematicPainter::DrawGraphicObjects(Pass& pass) {
  if (state->textsOnly) return;
  DrawContext& ctx = *context;
  for (auto& owned : doc->items) {
    SchematicItem& item = *owned;
    if (item.kind != kItemObject || item.page != page || item.level != 1) continue;
    const int marks = ItemMarks(item.marks);
    // Bits 8 to 11 of the style hold the kind of graphic.
    const bool picture = ((item.styleBits >> 8) & 0xF) == kGraphicPicture;
    CRect reach = ItemExtent(item);
    if (picture) {
      // A selected picture's outline lies outside it, so many pixels: as
      // many drawing units or more.
      const int grow = int(std::ceil(PictureOutlineGrowth(item.style.weight) * std::max(1.0, scale))) + 1;
      reach.InflateRect(grow, grow);
    }
    if (!PassesFilter(marks) || !ClipRectIntersects(reach)) continue;
    GraphicStyle g;
    g.style = item.style;
    g.selection = uint8_t(marks);
    g.drawMode = state->drawMode;
    g.rect = CornerRect(item);
    g.flags = item.styleBits;
    g.highlight = pass.highlight;
    g.eraseColour = pass.erase;
    if (state->drawMode == kDrawNormal && (marks & 1)) {
      // An object without a line or fill colour keeps none when selected, so a hollow shape does
      // not turn solid.
      if (g.style.colour != kColourNone) g.style.colour = uint8_t(pass.highlight);
      // A selected picture stays visible: its background keeps its colour.
      if (g.style.fillColour != kColourNone && !picture) g.style.fillColour = uint8_t(pass.highlight);
    }
    // The no-colour value is kept away from SafeColour so that it stays no colour.
    if (g.style.colour != kColourNone) g.style.colour = uint8_t(SafeColour(g.style.colour));
    if (g.style.fillColour != kColourNone) g.style.fillColour = uint8_t(SafeColour(g.style.fillColour));
    if (state->drawMode == kDrawNormal && g.style.colour != kColourNone) ctx.SetTextColorIndex(g.style.colour);
    if (picture) DrawPictureObject(ctx, g, item.AttrText(kAttrFile), deviceKind == 5);
    else g.Draw(ctx);
    ++drawn_;
    if (state->displayOptions & kShowAttributeText) DrawAttributeTexts(pass, item, marks);
  }
}

void SchematicPainter::DrawGridTexts(Pass& pass) {
  // Nothing is drawn for an empty range, just as wires, parts and objects are skipped then.
  if (!(state->displayOptions & kShowGridText) || state->emptyRange) return;
  for (auto& owned : doc->gridTexts) {
    GridText& text = *owned;
    if (text.page != page || text.level != 1 || text.text.empty()) continue;
    const int marks = state->ignoreSelection ? 0 : ItemMarks(text.marks);
    if (!PassesFilter(marks)) continue;
    DrawGridText(pass, text, marks);
  }
}

// Draws one grid text with its background, the dotted frame of a flag and, for a node name, the
// node's value. It also serves for the message that replaces a missing shape, so the text need not
// belong to the document.
void SchematicPainter::DrawGridText(Pass& pass, const GridText& text, int marks) {
  if (text.text.empty()) return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  const int fontColour = AvoidBackgroundColor(ctx, pass.background, SafeColour(text.font.colour));
  if (state->drawMode == kDrawNormal && !state->labelOutline) {
    const bool selected = (marks & 1) && !state->blockSelectDisplay && !state->analysisActive;
    dc->SetTextColor(ctx.ColorOf(selected ? pass.highlight : fontColour));
  }
  pass.fonts.Select(ctx, text.font);
  CRect r = GridTextDrawRect(text, ctx);
  NormalizeRect(r);
  // Tested with the flag's frame and not the text rectangle, so the frame is redrawn even when
  // only its edge needs painting.
  if (!ClipRectIntersects(FlagFrame(r))) return;
  if (state->drawMode == kDrawNormal) {
    int border = text.style.colour, fill = text.style.fillColour;
    // A block-selected text is shown by filling its rectangle; its letters keep their own colour.
    if (state->blockSelectDisplay && (marks & 1)) border = fill = pass.highlight;
    if (border != kColourNone) border = SafeColour(border);
    if (fill != kColourNone) fill = SafeColour(fill);
    DrawColoredRect(ctx, r, border, fill, text.style.weight);
  }
  if (!state->labelOutline) {
    DrawFramedText(ctx, r, GridTextShown(text), state->drawMode, kFormatGridText, text.font.style, text.style.weight);
    // Remembers where the text was last drawn. The texts passed in are not const objects
    // themselves, which makes the cast allowed.
    const_cast<GridText&>(text).drawnRect = r;
  }
  if (text.IsFlag()) {
    platform::CBrush hollow;
    // A hollow brush leaves the text just drawn visible inside the frame.
    hollow.spec.kind = platform::BrushKind::Null;
    platform::CBrush oldBrush = dc->SelectObject(&hollow);
    platform::CPen dotted;
    std::optional<platform::CPen> oldPen;
    // XOR drawing keeps the current pen, because the same pen must be used twice to cancel itself;
    // the marks mode paints the frame in the background colour.
    if (state->drawMode != kDrawXor) {
      const int colour = state->drawMode == kDrawMarks ? pass.background
                                                       : (text.style.colour == kColourNone ? fontColour
                                                                                           : SafeColour(text.style.colour));
      dotted.CreatePen(platform::PS_DOT, 1, ctx.ColorOf(colour));
      oldPen = dc->SelectObject(&dotted);
    }
    MappedRectangle(ctx, FlagFrame(r));
    if (oldPen) dc->SelectObject(*oldPen);
    dc->SelectObject(oldBrush);
  }
  // A node name shows its node's value beneath it while node values are shown.
  if ((text.textBits & kTextNodeName) && text.node > 0 && size_t(text.node) < doc->nodeTable.size() &&
      (state->displayOptions & kShowNodeVoltages) && state->drawMode == kDrawNormal)
    DrawValueLabel(pass, doc->nodeTable[size_t(text.node)], r);
  ++drawn_;
}

// Draws a node's value in a small box directly below a node name. A node with a negative index has
// no value slot and gets no box.
void SchematicPainter::DrawValueLabel(Pass& pass, const NodeEntry& node, const CRect& under) {
  if (node.index < 0 || state->labelOutline) return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  const CircuitSettings& set = doc->settings;
  pass.fonts.Select(ctx, set.nodeNumber);
  // Flag 2 asks for the value alone, since the name above already identifies the node.
  const std::string value = node.FormatLabel(2, {}, pass.NodeValues(*doc));
  const int w = ctx.TextWidth(value), h = ctx.LineHeight();
  const int c = w + 4;
  // The width is kept odd as for node labels: a text 20 wide gives c = 24 and a box 25 wide,
  // starting 2 units left of the name.
  const CRect box{under.left - 2, under.bottom, under.left - 2 + c + (c % 2 == 0 ? 1 : 0), under.bottom + h + 1};
  if (!ClipRectIntersects(box)) return;
  platform::CPen oldPen = dc->SelectObject(ctx.GetPen(AvoidBackgroundColor(ctx, pass.background, SafeColour(set.nodeNumber.colour))));
  platform::CBrush oldBrush = dc->SelectObject(ctx.GetBrush(pass.erase));
  if (node.kind == 1) MappedRectangle(ctx, box);
  else MappedRoundRect(ctx, box, 8);
  ctx.SetTextColorIndex(AvoidBackgroundColor(ctx, pass.background, SafeColour(set.nodeVoltageColour)));
  DrawTextLines(ctx, {under.left, under.bottom, under.left + w, under.bottom + h}, value, kTextSingleLine, 0);
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

void SchematicPainter::DrawSelectBox(Pass& pass) {
  const CRect& b = state->selectBox;
  // A box without width or height, or one with a negative left edge, counts as no box.
  if (b.left == b.right || b.top == b.bottom || b.left < 0) return;
  DrawFrameRect(*context, {8 * b.left, 8 * b.top, 8 * b.right, 8 * b.bottom}, 3, pass.selectBox, kHandlesAll,
                state->drawMode, pass.erase);
}

// Paints the connection dots, or in the marks mode fills them with the background. In that mode it
// also clears the node labels, which makes it the whole of the label erase pass.
void SchematicPainter::DrawConnectionDots(Pass& pass) {
  if (state->labelOutline) return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  platform::CPen oldPen = dc->SelectObject(ctx.GetPen(pass.pin));
  platform::CBrush oldBrush = dc->SelectObject(ctx.GetBrush(pass.pin));
  const unsigned opts = state->displayOptions;
  for (const ConnectionPoint& p : doc->connectionPoints) {
    if (p.page != page) continue;
    bool qualifies = p.kind == 1 || (p.kind == 3 && (opts & kShowGridText)) || (p.kind == 0 && (opts & kShowPinConnections));
    // A point that carries a node label gets no dot while labels are shown, as the label stands in
    // its place.
    if (qualifies && (opts & (kShowNodeNumbers | kShowNodeVoltages)) && p.nodeLabel) qualifies = false;
    const int x = 8 * p.x, y = 8 * p.y;
    if (!qualifies || x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) continue;
    if (state->drawMode == kDrawMarks) {
      // Clears 9 by 9 units centred on the point, from 4 before it to 4 after it.
      dc->FillRect(ctx.ToDevice(CRect{x - 4, y - 4, x + 5, y + 5}), ctx.GetBrush(pass.background));
    } else {
      DrawDot(ctx, x, y, state->drawMode);
    }
  }
  // The erase pass takes the node labels where they were last drawn.
  if (state->drawMode == kDrawMarks && NodeLabelFlags(opts))
    for (const NodeEntry& e : doc->nodeTable) {
      if (e.index < 0 || e.page != page || e.labelRect.IsRectEmpty()) continue;
      CRect r = e.labelRect;
      // Wider than the stored rectangle by 2 units, so that the box outline goes as well.
      r.InflateRect(2, 2);
      auto inside = [this](int x, int y) { return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom; };
      // One corner within the clip is enough to clear the whole label.
      if (inside(r.left, r.top) || inside(r.right, r.top) || inside(r.left, r.bottom) || inside(r.right, r.bottom))
        dc->FillRect(ctx.ToDevice(r), ctx.GetBrush(pass.background));
    }
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

// Draws the node labels in normal mode and stores each one's rectangle for the erase pass. All
// values come from one gathering in the Pass, so the labels of a pass agree with each other.
void SchematicPainter::DrawNodeLabels(Pass& pass) {
  const int flags = NodeLabelFlags(state->displayOptions);
  if (!flags || doc->nodeTable.empty() || state->drawMode != kDrawNormal || state->labelOutline) return;
  DrawContext& ctx = *context;
  CDC* dc = ctx.DC();
  const CircuitSettings& set = doc->settings;
  const int number = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.nodeNumber.colour));
  const int voltage = AvoidBackgroundColor(ctx, pass.background, SafeColour(set.nodeVoltageColour));
  // The number (or a value shown alone) in its colour, ":" and the value in the voltage colour.
  const int first = flags == 2 ? voltage : number;
  pass.fonts.Select(ctx, set.nodeNumber);
  platform::CPen oldPen = dc->SelectObject(ctx.GetPen(number));
  platform::CBrush oldBrush = dc->SelectObject(ctx.GetBrush(pass.erase));
  // Entry 0 is left out here as in HitNodeLabel, where 0 means no label.
  for (size_t i = 1; i < doc->nodeTable.size(); ++i) {
    NodeEntry& e = doc->nodeTable[i];
    if (e.index < 0 || e.page != page) continue;
    const std::string text = e.FormatLabel(flags, {}, pass.NodeValues(*doc));
    const CRect box = NodeLabelBox(ctx, e, text);
    // Stored before the clip test, so that a label outside the area now painted still has its
    // current place on record.
    e.labelRect = NodeLabelHitRect(box);
    if (!ClipRectIntersects(box)) continue;
    // A marked node only changes the fill; the erase brush is put back below for the next label.
    if (e.marks & 1) dc->SelectObject(ctx.GetBrush(pass.highlight));
    // Digital nodes in square boxes, analog ones with rounded corners.
    if (e.kind == 1) MappedRectangle(ctx, box);
    else MappedRoundRect(ctx, box, 8);
    if (e.marks & 1) dc->SelectObject(ctx.GetBrush(pass.erase));
    const size_t colon = text.find(':');
    // "12:3.5" splits into "12" and ":3.5". Without a colon the head is the whole text and the
    // tail is empty.
    const std::string head = text.substr(0, colon), tail = colon == std::string::npos ? "" : text.substr(colon);
    const int x = box.left + (box.Width() - ctx.TextWidth(text)) / 2;
    ctx.SetTextColorIndex(first);
    DrawTextLines(ctx, {x, box.top, box.right, box.bottom}, head, kTextSingleLine, 0);
    ctx.SetTextColorIndex(voltage);
    // The value starts where the head ends, so both parts read as one centred text although they
    // are drawn in two colours.
    const int valueX = x + ctx.TextWidth(head);
    DrawTextLines(ctx, {valueX, box.top, box.right, box.bottom}, tail, kTextSingleLine, 0);
    ++drawn_;
  }
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
}

}  // namespace kv
