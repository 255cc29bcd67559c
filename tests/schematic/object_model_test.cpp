// The object model's helpers and the text measurement under them: the
// displayed text of an attribute, attribute layout around a part in every
// orientation, fonts made from font records and back, the measurement of
// multi-line and turned texts, the painters' font cache, and counting and
// setting the selection.
#include <gtest/gtest.h>

#include <string>

#include "circuit/circuit_document.h"
#include "circuit/component_def.h"
#include "platform/dc.h"
#include "schematic/object_model.h"
#include "ui/draw_context.h"
#include "ui/font_cache.h"

namespace kv {
namespace {

using platform::CRect;

TEST(AttributeText, ShownByItsDisplayFlags) {
  Attribute value;
  value.id = kAttrValue;
  value.text = "10k";
  Attribute param;
  param.SetName("Param:Gain");
  param.text = "4";
  Attribute unnamed;
  unnamed.text = "x";
  const struct {
    const Attribute* attr;
    uint16_t flags;
    bool strip;
    const char* shown;
  } kCases[] = {
      {&value, kAttrShowValue, false, "10k"},
      {&value, kAttrShowName, false, "VALUE"},
      {&value, kAttrShowName | kAttrShowValue, false, "VALUE=10k"},
      {&value, 0, false, "10k"},  // no flags: the value is shown
      {&value, kAttrTemporary, false, ""},
      {&param, kAttrShowName | kAttrShowValue, true, "Gain=4"},
      {&param, kAttrShowName | kAttrShowValue, false, "Param:Gain=4"},
      {&param, kAttrShowName, true, "Gain"},
      {&unnamed, kAttrShowName | kAttrShowValue, false, "x"},  // no name: no "="
  };
  for (const auto& c : kCases)
    EXPECT_EQ(AttrDisplayText(c.attr, c.flags, c.strip), c.shown) << c.shown;
  EXPECT_EQ(AttrDisplayText(nullptr, kAttrShowValue), "");
}

TEST(AttributeText, UserNamesAreFoundWithoutCase) {
  SchematicItem item;
  item.SetAttr("value", "1k");
  item.SetAttr("Tolerance", "5%");
  EXPECT_EQ(item.attributes[0].id, kAttrValue);
  EXPECT_EQ(item.attributes[0].Name(), "VALUE");
  ASSERT_NE(item.FindAttrByName("TOLERANCE"), nullptr);
  EXPECT_EQ(item.FindAttrByName("TOLERANCE")->text, "5%");
  EXPECT_EQ(item.FindAttr(0), nullptr);
  EXPECT_EQ(item.AttrText(kAttrModel), "");
}

// A context without a device measures with its estimate: enough for the
// layout arithmetic, which is what these tests check.
class Measure : public ::testing::Test {
 protected:
  void SetUp() override { context.Attach(&dc); }
  platform::CDC dc;
  DrawContext context;
};

TEST_F(Measure, TextRectCountsLinesByTheirSeparator) {
  const int h = context.LineHeight();
  const int wide = context.TextWidth("wide line"), narrow = context.TextWidth("a");
  const struct {
    const char* text;
    int lines;
    int width;
  } kCases[] = {
      {"wide line\r\na", 2, wide + 5},  // CR LF: one break
      {"wide line\r\n", 1, wide},       // a break at the end starts no line
      {"a\nwide line", 2, wide + 5},    // LF alone when there is no CR
      {"a\rb\nc", 2, std::max(narrow, context.TextWidth("b\nc")) + 5},  // with a CR, LF is text
      {"", 0, 0},
  };
  for (const auto& c : kCases) {
    CRect r{10, 20, 0, 0};
    const int total = context.TextRect(c.text, r, h);
    EXPECT_EQ(total, c.lines * h) << c.text;
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.Width(), c.width) << c.text;
    EXPECT_EQ(r.bottom, 20 + c.lines * h) << c.text;
  }
  EXPECT_EQ(context.TextWidth(""), 0);
}

TEST_F(Measure, RotatedTextRectTurnsAboutTheAnchor) {
  CRect plain{100, 100, 0, 0};
  const int h = context.TextRect("abc", plain, 0), w = plain.Width();
  const struct {
    int style;
    CRect expected;
  } kCases[] = {
      {0, {100, 100 - h, 100 + w + 1, 100}},
      {0x10, {100, 100, 100 + h, 100 - w - 1}},
      {0x20, {100, 100, 100 - h, 100 + w + 1}},
      {0x40, {99, 100 - h, 100 - w, 100}},
      {0x50, {100, 100, 100 + h, 100 - w - 1}},  // 0x10 wins
  };
  for (const auto& c : kCases) {
    CRect r{100, 100, 0, 0};
    context.RotatedTextRect("abc", c.style, r);
    EXPECT_EQ(r, c.expected) << c.style;
  }
}

TEST(Fonts, LogicalFontFromARecordAndBack) {
  const struct {
    uint8_t style;
    int weight;
    int escapement;
    uint8_t back;
  } kCases[] = {
      {0, 400, 0, 0},
      {4 | 1, 700, 0, 5},        // bold and underlined read back as 5
      {2 | 8, 400, 0, 10},
      {0x10, 400, 900, 0x10},
      {0x20, 400, 2700, 0x20},
      {0x40, 400, 1800, 0},      // 180 degrees is not read back
      {0x50, 400, 900, 0x10},    // 0x10 is tested first
  };
  for (const auto& c : kCases) {
    FontSpec spec;
    spec.height = -15;
    spec.face = uint16_t(FontNameIndex("Courier New"));
    spec.style = c.style;
    spec.colour = 9;
    platform::LogFont lf;
    MakeLogFont(spec, lf);
    EXPECT_EQ(lf.weight, c.weight) << int(c.style);
    EXPECT_EQ(lf.escapement, c.escapement) << int(c.style);
    EXPECT_EQ(lf.height, -15);
    EXPECT_EQ(lf.faceName, "Courier New");
    EXPECT_EQ(lf.charSet, 1);
    FontSpec back;
    back.colour = 3;
    FontSpecFromLogFont(back, lf);
    EXPECT_EQ(back.style, c.back) << int(c.style);
    EXPECT_EQ(back.colour, 3);  // the colour is not touched
    EXPECT_EQ(back.face, spec.face);
  }
  EXPECT_EQ(FontNameIndex("arial"), FontNameIndex("Arial"));
}

TEST(Fonts, HeightsInPointsAndTheDefault) {
  EXPECT_EQ(PointsToLogHeight(10), -13);
  EXPECT_EQ(PointsToLogHeight(12), -16);
  EXPECT_EQ(LogHeightToPoints(-16), 12);
  EXPECT_EQ(LogHeightToPoints(20), 20);  // a cell height stays
  FontSpec spec;
  platform::LogFont lf;
  const int saved = DefaultFontHeight();
  SetDefaultFontHeight(-11);
  MakeLogFont(spec, lf);
  EXPECT_EQ(lf.height, -11);
  SetDefaultFontHeight(0);
  MakeLogFont(spec, lf);
  EXPECT_EQ(lf.height, 12);  // no default either: a cell height of 12
  SetDefaultFontHeight(saved);
  FontSpec a = DefaultFontSpec(), b = a;
  b.colour = 5;
  EXPECT_TRUE(FontSpecDiffers(a, b));
  FontSpec c;
  c.colour = 7;
  CopyFontSpec(c, a);
  EXPECT_EQ(c.colour, 7);
  EXPECT_EQ(c.height, a.height);
}

TEST_F(Measure, FontCacheMakesOneFontForARunOfEqualTexts) {
  FontSpec a = DefaultFontSpec(), b = a;
  b.colour = 12;  // the colour is no part of the font
  FontSpec bold = a;
  bold.style = 4;
  FontCache cache;
  cache.Select(context, a);
  cache.Select(context, b);
  EXPECT_EQ(cache.Created(), 1);
  cache.Select(context, bold);
  EXPECT_EQ(cache.Created(), 2);
  EXPECT_EQ(dc.State().font.weight, 700);
  cache.Release(context);
  EXPECT_EQ(dc.State().font.weight, 400);
}

TEST_F(Measure, AttributeTextsStackAroundThePartByOrientation) {
  ComponentDef def;
  def.LabelOffset[0] = 16;
  def.LabelOffset[1] = -16;
  def.LabelOffset[2] = 24;
  def.LabelOffset[3] = -8;
  SchematicItem part;
  part.def = &def;
  part.SetAttr(kAttrPart, "R1").flags = kAttrShowValue;
  part.SetAttr(kAttrModel, "").flags = kAttrShowValue;  // empty: no line
  part.SetAttr(kAttrValue, "10k").flags = 0;            // no flags: laid out as shown
  FontCache font;
  font.Select(context, part.attributes[0].font);
  const int h = context.LineHeight();
  const int w1 = context.TextWidth("R1"), w2 = context.TextWidth("10k");
  font.Release(context);
  const struct {
    int orientation;
    int x1, y1, x2, y2;
  } kCases[] = {
      {0, 16, -16, 16, -16 + h},
      {1, 24, -8, 24, -8 + h},
      {2, -16 - w1, -(-16 + h), -16 - w2, -(-16 + 2 * h)},
      {3, -24 - w1, -(-8 + h), -24 - w2, -(-8 + 2 * h)},
      {4, 16, -(-16 + h), 16, -(-16 + 2 * h)},
      {5, 24, -(-8 + h), 24, -(-8 + 2 * h)},
      {6, -16 - w1, -16, -16 - w2, -16 + h},
      {7, -24 - w1, -8, -24 - w2, -8 + h},
  };
  for (const auto& c : kCases) {
    part.orientation = int16_t(c.orientation);
    part.attrLayoutStale = false;
    LayoutAttrTexts(part, context);
    EXPECT_TRUE(part.attrLayoutStale);
    EXPECT_EQ(part.attributes[0].offsetX, c.x1) << c.orientation;
    EXPECT_EQ(part.attributes[0].offsetY, c.y1) << c.orientation;
    EXPECT_EQ(part.attributes[1].offsetX, 0);
    EXPECT_EQ(part.attributes[1].offsetY, 0);
    EXPECT_EQ(part.attributes[2].offsetX, c.x2) << c.orientation;
    EXPECT_EQ(part.attributes[2].offsetY, c.y2) << c.orientation;
  }
}

TEST(Selection, CountSetAndTopLeft) {
  CircuitDocument doc;
  auto add = [&](int16_t kind, int x, int y, int16_t page) {
    SchematicItem* it = doc.NewItem(kind);
    it->x1 = x;
    it->y1 = y;
    it->page = page;
    return it;
  };
  add(kItemPart, 30, 40, 0);
  SchematicItem* wire = add(kItemWire, 12, 50, 0);
  add(kItemPart, 5, 5, 1);
  GridText* text = doc.NewGridText();
  text->x = 20;
  text->y = 9;
  EXPECT_TRUE(SelectAllOrNone(doc, kSelectItems | kSelectTexts, 1, 0));
  const void* last = nullptr;
  EXPECT_EQ(CountSelected(doc, kSelectItems, &last), 2);  // page 0 only
  EXPECT_EQ(last, wire);
  EXPECT_EQ(CountSelected(doc, kSelectItems | kSelectTexts, &last), 3);
  EXPECT_EQ(last, text);
  EXPECT_EQ(CountSelectedOfKind(doc, 2, nullptr), 1);
  EXPECT_EQ(SelectionTopLeft(doc, 0), (platform::CPoint{12, 9}));
  EXPECT_FALSE(SelectAllOrNone(doc, kSelectItems | kSelectTexts, 1, 0));  // nothing changed
  AttrSelection attr{doc.items[0].get(), nullptr, 1};
  Attribute a;
  attr.attr = &a;
  EXPECT_EQ(CountSelected(doc, kSelectItems | kSelectAttr, nullptr, &attr), 3);
  wire->marks = 9;  // selected and in the box: deselecting clears both
  EXPECT_TRUE(SelectAllOrNone(doc, kSelectItems, 0, 0, &attr));
  EXPECT_EQ(wire->marks, 0);
  EXPECT_EQ(attr.attr, nullptr);
  EXPECT_EQ(CountSelected(doc, kSelectItems, nullptr), 0);
  EXPECT_EQ(SelectionTopLeft(doc, 1), (platform::CPoint{30000, 30000}));
}

}  // namespace
}  // namespace kv
