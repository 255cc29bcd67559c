// Schematic pictures read back by their pixels: the grid at its spacing,
// wires, junction dots, parts drawn from the shipped shapes (a resistor and
// a transistor), attribute texts in all eight orientations, the frame of a
// part whose shape is missing, the display flags of attributes, the shape
// painter's transforms and block pins, XOR outlines drawn twice, and stored
// colours that painting leaves alone.
#include <gtest/gtest.h>

#include <functional>

#include "../circuit/library_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "circuit/component_kind_table.h"
#include "circuit/component_library.h"
#include "circuit/package_library.h"
#include "circuit/shape.h"
#include "platform/dc.h"
#include "platform/pixel_image.h"
#include "schematic/extents.h"
#include "schematic/object_model.h"
#include "schematic/painter.h"
#include "schematic/primitives.h"
#include "schematic/shape_painter.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"

namespace kv {
namespace {

using platform::COLORREF;
using platform::CPoint;
using platform::CRect;
using platform::PixelImage;

constexpr int kWhite = 15, kBlue = 12, kGreen = 2, kRed = 9, kNavy = 4, kBlack = 0;

class Painting : public test::LibraryFixture {
 protected:
  void SetUp() override {
#ifndef KV_NATIVE_BACKEND
    GTEST_SKIP() << "pictures need the native backend";
#endif
    LibraryFixture::SetUp();
    CreateAppPalette();
    InitColorTable();
    doc.settings.background = kWhite;
    doc.settings.componentColour = kBlue;
    doc.settings.wireColour = kGreen;
    doc.settings.pinConnection.colour = kRed;
    doc.settings.selectColour = kRed;
    doc.settings.attributeText.colour = kNavy;
  }
  // Paints the page into a fresh image at a scale (pane at the image's corner).
  void Paint(double scale, int width = 800, int height = 600) {
    image = PixelImage(width, height, Word(kWhite));
    platform::CDC dc;
    ASSERT_TRUE(dc.AttachImage(image));
    DrawContext context;
    context.Attach(&dc);
    SchematicPainter painter;
    painter.Init(context, doc, state, 3, 0, {0, 0, width, height}, 0, 0, scale);
    painter.DrawObjects();
    dc.Detach();
  }
  SchematicItem& Part(const char* name, int x, int y, int orientation = 0) {
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = FindComponentDef(name);
    EXPECT_NE(it->def, nullptr) << name;
    it->x1 = it->x2 = x;
    it->y1 = it->y2 = y;
    it->orientation = int16_t(orientation);
    return *it;
  }
  SchematicItem& Wire(int x1, int y1, int x2, int y2) {
    SchematicItem* it = doc.NewItem(kItemWire);
    it->x1 = x1;
    it->y1 = y1;
    it->x2 = x2;
    it->y2 = y2;
    return *it;
  }
  static uint32_t Word(int colour) {
    return PixelImage::FromColor(GetColorState().rows[colour].rgb);
  }
  uint32_t At(int x, int y) const { return image.Pixel(x, y); }
  bool Is(int x, int y, int colour) const { return At(x, y) == Word(colour); }
  int Count(const CRect& r, const std::function<bool(uint32_t)>& match) const {
    int n = 0;
    for (int y = std::max(0, r.top); y < std::min(image.Height(), r.bottom); ++y)
      for (int x = std::max(0, r.left); x < std::min(image.Width(), r.right); ++x)
        if (match(image.Pixel(x, y))) ++n;
    return n;
  }
  CRect Bounds(const std::function<bool(uint32_t)>& match) const {
    CRect b{100000, 100000, -1, -1};
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        if (match(image.Pixel(x, y))) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x + 1);
          b.bottom = std::max(b.bottom, y + 1);
        }
    return b;
  }

  CircuitDocument doc;
  SchematicDrawState state;
  PixelImage image;
};

TEST_F(Painting, GridDotsAtEveryGridPointUpToZoomTwo) {
  state.displayOptions |= kShowGrid;
  const struct {
    double scale;
    int spacing;  // pixels between dots; 0 no grid
  } kCases[] = {{1, 8}, {0.5, 16}, {2, 4}, {0.25, 32}, {8.0 / 3, 0}, {4, 0}};
  for (const auto& c : kCases) {
    Paint(c.scale);
    if (c.spacing == 0) {
      EXPECT_EQ(Count({0, 0, 800, 600}, [](uint32_t p) { return p != Word(kWhite); }), 0) << c.scale;
      continue;
    }
    for (int y = 0; y < 64; y += c.spacing)
      for (int x = 0; x < 64; x += c.spacing) EXPECT_TRUE(Is(x, y, kBlack)) << c.scale << " at " << x << "," << y;
    EXPECT_TRUE(Is(c.spacing / 2, 0, kWhite)) << c.scale;
    EXPECT_TRUE(Is(0, c.spacing / 2, kWhite)) << c.scale;
    EXPECT_EQ(Count({0, 0, 64, 64}, [](uint32_t p) { return p == Word(kBlack); }), (64 / c.spacing) * (64 / c.spacing));
  }
}

TEST_F(Painting, WiresAndTheirJunctionDots) {
  Wire(5, 10, 20, 10);
  Wire(20, 10, 30, 10);
  Wire(20, 10, 20, 25);  // three ends meet at (20, 10): a junction
  doc.NumberNodes();
  for (double scale : {1.0, 0.5}) {
    Paint(scale);
    const int k = int(1 / scale);
    EXPECT_TRUE(Is(50 * k, 80 * k, kGreen)) << scale;
    EXPECT_TRUE(Is(120 * k, 80 * k, kGreen)) << scale;
    EXPECT_TRUE(Is(160 * k, 190 * k, kGreen)) << scale;
    EXPECT_TRUE(Is(100 * k, 81 * k + 2, kWhite)) << scale;
    // The dot: 5 x 5 eighths around the junction in the pin connection colour.
    EXPECT_TRUE(Is(160 * k, 80 * k, kRed)) << scale;
    EXPECT_TRUE(Is(160 * k - k, 80 * k - k, kRed)) << scale;
    EXPECT_TRUE(Is(160 * k + 3 * k, 80 * k + 3 * k, kWhite)) << scale;
    // No dot at a plain end while Pin Connections is off.
    EXPECT_FALSE(Is(40 * k, 80 * k + k, kRed)) << scale;
  }
  state.displayOptions |= kShowPinConnections;
  Paint(1);
  EXPECT_TRUE(Is(41, 81, kRed));
}

TEST_F(Painting, ResistorAndTransistorFromTheShippedShapes) {
  SchematicItem& r = Part("Resistor", 10, 10);
  r.attributes.clear();
  SchematicItem& q = Part("NPN", 20, 20);
  q.attributes.clear();
  for (double scale : {1.0, 0.5}) {
    Paint(scale);
    const int k = int(1 / scale);
    // Resistor: leads from (80,80) to (92,80) and (116,80) to (128,80), the
    // zigzag between them reaching 5 units above and below.
    EXPECT_TRUE(Is(84 * k, 80 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(124 * k, 80 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(95 * k, 75 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(99 * k, 85 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(104 * k, 70 * k, kWhite)) << scale;
    // NPN: the base lead, the base bar from y 148 to 172, the ellipse.
    EXPECT_TRUE(Is(166 * k, 160 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(172 * k, 150 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(172 * k, 170 * k, kBlue)) << scale;
    EXPECT_TRUE(Is(178 * k, 160 * k, kWhite)) << scale;
    // Everything drawn lies inside the parts' extents.
    const CRect re = ItemExtent(r), qe = ItemExtent(q);
    CRect all = Bounds([](uint32_t p) { return p != Word(kWhite); });
    EXPECT_GE(all.left, re.left * k - k) << scale;
    EXPECT_LE(all.right, (qe.right + 1) * k + k) << scale;
  }
}

// An automatic macro box: its rectangle (kept in eighths) and a stub from
// each pin to the box, turned with the part; the extent holds them all.
TEST_F(Painting, AutomaticMacroBoxWithPinStubs) {
  ComponentDef def;
  def.Name = "HALF";
  def.Kind = kKindMacro;
  def.SetShape(AutoMacroShape());
  def.SetPinCount(2);
  def.SetPin(0, 'a', "IN");
  def.SetPin(1, 'a', "OUT");
  def.Pins[0].X = 0, def.Pins[0].Y = 4;
  def.Pins[1].X = 14, def.Pins[1].Y = 4;
  for (int orientation : {0, 1}) {
    doc.items.clear();
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = &def;
    it->x1 = it->x2 = 20;
    it->y1 = it->y2 = 20;
    it->orientation = int16_t(orientation);
    it->macroBox = std::make_unique<AutoMacroBox>();
    const int32_t rect[4] = {16, 0, 96, 64};
    std::copy(rect, rect + 4, it->macroBox->rect);
    Paint(1);
    // A point of the part's drawing (eighths from its origin) on the page.
    auto at = [&](int x, int y) {
      int rx, ry;
      RotatePinOffset(orientation, x, y, rx, ry);
      return CPoint{160 + rx, 160 + ry};
    };
    for (CPoint p : {at(8, 32), at(104, 32), at(16, 16), at(96, 48), at(50, 0), at(50, 64)})
      EXPECT_TRUE(Is(p.x, p.y, kBlue)) << orientation << ": " << p.x << "," << p.y;
    for (CPoint p : {at(8, 16), at(50, 32), at(104, 48)})
      EXPECT_TRUE(Is(p.x, p.y, kWhite)) << orientation << ": " << p.x << "," << p.y;
    CRect e = ItemExtent(*it);
    const CRect drawn = Bounds([](uint32_t p) { return p == Word(kBlue); });
    EXPECT_LE(e.left, drawn.left) << orientation;
    EXPECT_GE(e.right + 1, drawn.right) << orientation;
    EXPECT_LE(e.top, drawn.top) << orientation;
    EXPECT_GE(e.bottom + 1, drawn.bottom) << orientation;
  }
}

TEST_F(Painting, AttributeTextsInAllEightOrientations) {
  for (int o = 0; o < 8; ++o) {
    doc.items.clear();
    SchematicItem& r = Part("Resistor", 20, 20, o);
    r.attributes.clear();
    Attribute& a = r.SetAttr(kAttrPart, "RX");
    a.flags = kAttrShowValue;
    a.font = doc.settings.attributeText;
    platform::CDC measure;
    PixelImage scratch(8, 8);
    ASSERT_TRUE(measure.AttachImage(scratch));
    DrawContext mc;
    mc.Attach(&measure);
    LayoutAttrTexts(r, mc);
    FontCache font;
    font.Select(mc, a.font);
    CRect expected = AttributeTextRect(r, a, mc);
    font.Release(mc);
    Paint(1);
    auto text = [](uint32_t p) { return p != Word(kWhite) && p != Word(kBlue); };
    CRect grown = expected;
    grown.InflateRect(2, 2);
    EXPECT_GT(Count(expected, text), 4) << "orientation " << o;
    const int inside = Count(grown, text), all = Count({0, 0, 800, 600}, text);
    EXPECT_EQ(inside, all) << "orientation " << o << ": text outside its place";
    // The place follows the orientation: right-aligned left of the part for
    // 2, 3, 6, 7, by the shape's label offset across it (its first for the
    // part lying, its second upright).
    const int across = r.def->LabelOffset[o % 2 == 0 ? 0 : 2];
    ASSERT_GT(across, 0);
    if (o == 2 || o == 3 || o == 6 || o == 7) EXPECT_LE(expected.right, 160 - across) << o;
    else EXPECT_GE(expected.left, 160 + across) << o;
  }
}

TEST_F(Painting, MissingShapeIsAFramedText) {
  ComponentDef& gizmo = *FindComponentDef("Resistor");
  ComponentDef copy = gizmo;
  copy.ShapeName = "Gizmo";
  copy.ShapeRef = MissingShape();
  SchematicItem& part = Part("Resistor", 10, 10);
  part.def = &copy;
  part.attributes.clear();
  Paint(1);
  const CRect drawn = Bounds([](uint32_t p) { return p != Word(kWhite); });
  // The dotted flag frame: 4 left of the text's left edge (80), 3 below its
  // base line (80).
  EXPECT_EQ(drawn.left, 76);
  EXPECT_EQ(drawn.bottom, 83);
  int on = 0, off = 0;
  for (int y = drawn.top; y < drawn.bottom; ++y) (Is(76, y, kBlue) ? on : off)++;
  EXPECT_GT(on, 2);
  EXPECT_GT(off, 2);  // dotted
  EXPECT_GT(drawn.Width(), 100);  // "Shape 'Gizmo' not Found" is long
  EXPECT_GT(Count({80, drawn.top + 4, drawn.right - 6, 79}, [](uint32_t p) { return p != Word(kWhite); }), 20);
}

TEST_F(Painting, AttributeDisplayBitsAreTheFlagWord) {
  SchematicItem& r = Part("Resistor", 10, 10);
  r.attributes.clear();
  Attribute& a = r.SetAttr(kAttrPart, "R1");
  a.offsetX = 16;
  a.offsetY = -24;
  a.font = doc.settings.attributeText;
  auto textWidth = [&](uint16_t flags) {
    a.flags = flags;
    r.attrLayoutStale = true;
    Paint(1);
    CRect b = Bounds([](uint32_t p) { return p != Word(kWhite) && p != Word(kBlue); });
    return b.right < 0 ? 0 : b.Width();
  };
  const int value = textWidth(kAttrShowValue);
  const int both = textWidth(kAttrShowName | kAttrShowValue);
  EXPECT_GT(value, 0);
  EXPECT_GT(both, value);                // "PART=R1"
  EXPECT_EQ(textWidth(0x10 | 0x20), 0);  // the old bits show nothing
  state.displayOptions &= ~kShowAttributeText;
  EXPECT_EQ(textWidth(kAttrShowValue), 0);
}

TEST_F(Painting, StoredColoursStayAsTheUserChose) {
  doc.settings.background = kBlack;
  doc.settings.componentColour = kBlack;
  doc.settings.wireColour = kBlack;
  doc.settings.attributeText.colour = kBlack;
  SchematicItem& r = Part("Resistor", 10, 10);
  Attribute& part = r.SetAttr(kAttrPart, "R1");
  part.flags = kAttrShowValue;
  part.offsetX = 16;
  part.offsetY = -30;
  part.font = doc.settings.attributeText;
  Wire(10, 20, 20, 20);
  GridText* t = doc.NewGridText();
  t->x = 10;
  t->y = 30;
  t->text = "note";
  t->font.colour = kBlack;
  image = PixelImage(400, 300, Word(kBlack));
  platform::CDC dc;
  ASSERT_TRUE(dc.AttachImage(image));
  DrawContext context;
  context.Attach(&dc);
  SchematicPainter painter;
  painter.Init(context, doc, state, 3, 0, {0, 0, 400, 300}, 0, 0, 1);
  painter.DrawObjects();
  dc.Detach();
  // Black on black is drawn white ...
  EXPECT_TRUE(Is(84, 80, kWhite));
  EXPECT_TRUE(Is(120, 160, kWhite));
  EXPECT_GT(Count({80, 200, 200, 240}, [](uint32_t p) { return p == Word(kWhite); }), 5);
  // ... and the circuit keeps its colours.
  EXPECT_EQ(doc.settings.componentColour, kBlack);
  EXPECT_EQ(doc.settings.wireColour, kBlack);
  EXPECT_EQ(t->font.colour, kBlack);
  for (const Attribute& a : r.attributes) EXPECT_EQ(a.font.colour, kBlack);
}

TEST_F(Painting, XorOutlineTwiceLeavesThePicture) {
  state.displayOptions |= kShowGrid;
  Part("Resistor", 10, 10);
  Part("NPN", 20, 20, 3);
  Wire(5, 30, 25, 30);
  Paint(1);
  const PixelImage before = image;
  platform::CDC dc;
  ASSERT_TRUE(dc.AttachImage(image));
  DrawContext context;
  context.Attach(&dc);
  SchematicDrawState xorState = state;
  xorState.drawMode = kDrawXor;
  for (int pass = 0; pass < 2; ++pass) {
    SchematicPainter painter;
    painter.Init(context, doc, xorState, 3, 0, {0, 0, 400, 300}, 0, 0, 1);
    painter.DrawObjects();
    if (pass == 0) { EXPECT_FALSE(image == before); }
  }
  dc.Detach();
  EXPECT_TRUE(image == before);
}

TEST_F(Painting, ShapePainterTransformsAndBlockPins) {
  Shape shape;
  ShapeBuilder b;
  b.AddRect(kObjLine, {0, 0, 16, 0});
  b.Finish(shape);
  Shape block;
  ShapeBuilder bb;
  bb.AddBlock({0, 0, 48, 24}, 0, {{kPinNone, 8, -16}, {kPinInvClock, 32, -16}});
  bb.Finish(block);
  image = PixelImage(200, 200, Word(kWhite));
  platform::CDC dc;
  ASSERT_TRUE(dc.AttachImage(image));
  DrawContext context;
  context.Attach(&dc);
  dc.SelectObject(context.GetPen(kBlue));
  ShapePainter sp;
  sp.Init(context, kDrawNormal);
  // A line (0,0)-(16,0) turned once at (80,80) runs down to (80,96).
  EXPECT_EQ(sp.DrawPackedShape(&shape, 1, 80, 80, kShapePart), 1);
  EXPECT_TRUE(Is(80, 80, kBlue));
  EXPECT_TRUE(Is(80, 95, kBlue));
  EXPECT_TRUE(Is(90, 80, kWhite));
  EXPECT_EQ(sp.DrawPackedShape(nullptr, 0, 0, 0, kShapePart), 0);
  // The block at (100, 120): pin style 0 draws nothing; style 3 its lead,
  // the circle outside the edge and the wedge inside.
  EXPECT_EQ(sp.DrawPackedShape(&block, 0, 100, 120, kShapePart), 1);
  EXPECT_TRUE(Is(108, 120, kBlue));  // the body's top edge
  EXPECT_EQ(Count({107, 104, 110, 119}, [](uint32_t p) { return p != Word(kWhite); }), 0);
  EXPECT_TRUE(Is(132, 104, kBlue));  // lead from the outer end
  EXPECT_GT(Count({127, 111, 137, 120}, [](uint32_t p) { return p == Word(kBlue); }), 6);  // the circle
  EXPECT_TRUE(Is(134, 124, kBlue));  // a wedge line towards the point 8 inside the body
  dc.Detach();
  EXPECT_EQ(RotateAndOffsetPoint(0, 0, 0, 80, 160), (CPoint{80, 160}));
  EXPECT_EQ(RotateAndOffsetPoint(5, 10, 2, 0, 0), (CPoint{-2, -10}));
}

TEST_F(Painting, AnLedIsARoundedBoxFilledBlackWithoutARun) {
  Shape shape;
  ShapeBuilder b;
  b.AddRect(kObjLed, {0, 0, 40, 24});
  b.Finish(shape);
  image = PixelImage(100, 100, Word(kWhite));
  platform::CDC dc;
  ASSERT_TRUE(dc.AttachImage(image));
  DrawContext context;
  context.Attach(&dc);
  dc.SelectObject(context.GetPen(kBlue));
  ShapePainter sp;
  sp.Init(context, kDrawNormal);
  ASSERT_EQ(sp.DrawPackedShape(&shape, 0, 20, 20, kShapePart), 1);
  // Corners cut by the 4-unit corner ellipse, frame and inside in colour 0.
  for (auto [x, y] : {std::pair{20, 20}, std::pair{59, 20}, std::pair{20, 43}, std::pair{59, 43}})
    EXPECT_TRUE(Is(x, y, kWhite)) << x << "," << y;
  for (auto [x, y] : {std::pair{40, 20}, std::pair{20, 32}, std::pair{40, 32}, std::pair{22, 22}})
    EXPECT_TRUE(Is(x, y, kBlack)) << x << "," << y;
  // Outline drawing (the caller's pen) keeps the round corners.
  dc.Detach();
  image = PixelImage(100, 100, Word(kWhite));
  ASSERT_TRUE(dc.AttachImage(image));
  dc.SelectObject(context.GetPen(kBlue));
  dc.SelectObject(context.GetBrush(kWhite));
  sp.Init(context, kDrawXor);
  ASSERT_EQ(sp.DrawPackedShape(&shape, 0, 20, 20, kShapePart), 1);
  EXPECT_TRUE(Is(40, 20, kBlue));
  EXPECT_TRUE(Is(20, 20, kWhite));
  dc.Detach();
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(Painting, PinMarkersAndThePathArrowsOfAPinDelay) {
  // A PINDLY with two paths, an enable and a reference: inputs on the left,
  // outputs on the right; input i drives output i.
  ComponentDef def;
  def.Kind = kKindPinDly;
  def.Name = "PINDLY";
  const struct {
    char kind;
    const char* name;
    int x, y;
  } kPins[] = {{'i', "IN1", 0, 0}, {'i', "IN2", 0, 4}, {'r', "REF", 0, 8}, {'e', "EN", 0, 12},
               {'o', "OUT1", 10, 0}, {'o', "OUT2", 10, 4}};
  def.SetPinCount(6);
  for (int i = 0; i < 6; ++i) {
    def.SetPin(i, kPins[i].kind, kPins[i].name);
    def.Pins[size_t(i)].X = int16_t(kPins[i].x);
    def.Pins[size_t(i)].Y = int16_t(kPins[i].y);
  }
  def.DerivePinCounts();
  SchematicItem* it = doc.NewItem(kItemPart);
  it->def = &def;
  it->x1 = it->x2 = 10;
  it->y1 = it->y2 = 10;
  it->showPinMarkers = 1;
  Paint(1);
  // Dots at every pin, a line from each input to its output (80..160 at
  // y 80 and 112), none from the reference or the enable.
  for (const auto& p : kPins) EXPECT_TRUE(Is(80 + 8 * p.x, 80 + 8 * p.y, kRed)) << p.name;
  EXPECT_TRUE(Is(120, 80, kRed));
  EXPECT_TRUE(Is(120, 112, kRed));
  EXPECT_FALSE(Is(120, 144, kRed));
  EXPECT_FALSE(Is(120, 176, kRed));
  // The open arrowhead at the output: its wings reach up to 4 units off the line.
  EXPECT_GT(Count({145, 75, 158, 79}, [](uint32_t p) { return p == Word(kRed); }), 0);
  // Without markers, neither dots nor arrows.
  it->showPinMarkers = 0;
  Paint(1);
  EXPECT_FALSE(Is(120, 80, kRed));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(Painting, PackagePadNamesBesideThePinsTurnWithThePart) {
  test::WriteBytes(Path("pads.pkg"), "[Data]\r\nM=AXIAL\r\nPinCnt=2\r\nComp=Resistor\r\nP0=0,11\r\nP1=1,22\r\n");
  ASSERT_EQ(ReadPackageLibrary(Path("pads.pkg")), 0);
  auto reddish = [](uint32_t p) {
    const COLORREF c = PixelImage::ToColor(p);
    // Red, or the red of a text edge smoothed against the white page.
    return platform::GetRValue(c) > platform::GetGValue(c) + 60 && platform::GetRValue(c) > platform::GetBValue(c) + 60;
  };
  // Pin 0 at (80, 80): the pad text's bottom-left corner sits on the pin,
  // turned with the part (upside down at orientation 2).
  const CRect aboveRight{81, 60, 100, 79}, belowLeft{60, 81, 79, 100};
  SchematicItem& r = Part("Resistor", 10, 10);
  r.SetAttr("PACKAGE", "AXIAL");
  const struct {
    int orientation;
    bool shown;
    bool havePackage;
    int aboveRight, belowLeft;  // 1: text pixels there
  } kCases[] = {{0, true, true, 1, 0}, {2, true, true, 0, 1}, {0, false, true, 0, 0}, {0, true, false, 0, 0}};
  for (const auto& c : kCases) {
    r.orientation = int16_t(c.orientation);
    r.extentStale = true;
    r.showPackagePins = c.shown;
    if (!c.havePackage) ClearPackageList();
    Paint(1);
    EXPECT_EQ(Count(aboveRight, reddish) > 0, c.aboveRight == 1) << c.orientation << c.shown << c.havePackage;
    EXPECT_EQ(Count(belowLeft, reddish) > 0, c.belowLeft == 1) << c.orientation << c.shown << c.havePackage;
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(Painting, LowerCasePinsOfAMacroAreNotDrawn) {
  const struct {
    int kind;
    bool lowerDrawn;
  } kCases[] = {{kKindMacro, false}, {kKindSubckt, false}, {kKindPinDly, true}};
  for (const auto& c : kCases) {
    ComponentDef def;
    def.Kind = c.kind;
    def.Name = "BLOCK";
    def.SetPinCount(2);
    def.SetPin(0, 'a', "IN");
    def.SetPin(1, 'a', "vcc");
    def.Pins[1].Y = 4;
    doc.items.clear();
    SchematicItem* it = doc.NewItem(kItemPart);
    it->def = &def;
    it->x1 = it->x2 = 10;
    it->y1 = it->y2 = 10;
    it->showPinMarkers = 1;
    Paint(1);
    EXPECT_TRUE(Is(80, 80, kRed)) << c.kind;
    EXPECT_EQ(Is(80, 112, kRed), c.lowerDrawn) << c.kind;
    doc.items.clear();
  }
}

}  // namespace
}  // namespace kv
