// Slider rules: the step of a range, the bound a value moves out, and the
// track and knob of a resistor in each orientation.
#include <gtest/gtest.h>

#include "../circuit/library_fixture.h"
#include "circuit/circuit_document.h"
#include "circuit/component_library.h"
#include "schematic/sliders.h"

namespace kv {
namespace {

using platform::CPoint;
using platform::CRect;

TEST(SliderStep, ThePowerOfTenAtOrBelowTwoPercent) {
  struct Case {
    double range, step;
  };
  constexpr Case kCases[] = {
      {1000, 10}, {500, 10}, {499, 1}, {1, 0.01}, {10, 0.1}, {0.3, 0.001}, {-1000, -10}, {0, 0}, {5e6, 1e5},
  };
  for (const Case& c : kCases) EXPECT_DOUBLE_EQ(SliderStep(c.range), c.step) << c.range;
}

class SliderPart : public test::LibraryFixture {
 protected:
  SchematicItem* Resistor(const char* value, const char* min, const char* max, int orientation = 0) {
    SchematicItem* r = doc.NewItem(kItemPart);
    r->def = FindComponentDef("Resistor");
    r->x1 = r->x2 = 10, r->y1 = r->y2 = 20;
    r->orientation = int16_t(orientation);
    r->SetAttr(kAttrValue, value);
    if (min) r->SetAttr("SLIDER_MIN", min);
    if (max) r->SetAttr("SLIDER_MAX", max);
    return r;
  }
  CircuitDocument doc;
};

TEST_F(SliderPart, AValueBeyondItsBoundMovesTheBound) {
  struct Case {
    const char *value, *min, *max, *newMin, *newMax;
  };
  constexpr Case kCases[] = {
      {"1k", "0", "1", "0", "1000"},        // a new part's range widened to its value
      {"2k", "0", "10k", "0", "10k"},       // inside: kept as typed
      {"20k", "0", "10k", "0", "20000"},
      {"-5", "-1", "1", "-5", "1"},         // a negative value moves the minimum
      {"{R}", "0", "1", "0", "1"},          // no constant: nothing
  };
  for (const Case& c : kCases) {
    SchematicItem* r = Resistor(c.value, c.min, c.max);
    FitSliderRange(*r);
    EXPECT_EQ(r->AttrText(r->FindAttrByName("SLIDER_MIN")->id), c.newMin) << c.value;
    EXPECT_EQ(r->AttrText(r->FindAttrByName("SLIDER_MAX")->id), c.newMax) << c.value;
  }
}

TEST_F(SliderPart, TrackAndKnobTurnWithThePart) {
  // 3.7 in 0..10: the knob's centre 17 units along the 48-unit track.
  struct Case {
    int orientation;
    CPoint from, to;
    CRect knob;
  };
  const Case kCases[] = {
      {0, {80, 176}, {128, 176}, {93, 168, 101, 184}},
      {1, {64, 160}, {64, 208}, {56, 173, 72, 181}},
      {2, {80, 144}, {32, 144}, {59, 136, 67, 152}},
  };
  for (const Case& c : kCases) {
    SchematicItem* r = Resistor("3.7", "0", "10", c.orientation);
    const SliderShape s = SliderGeometry(*r);
    EXPECT_EQ(s.trackFrom, c.from) << c.orientation;
    EXPECT_EQ(s.trackTo, c.to) << c.orientation;
    EXPECT_EQ(s.knob, c.knob) << c.orientation;
  }
  // An inverted range is drawn repaired and left as it was written.
  SchematicItem* r = Resistor("5", "10", "1");
  const CRect knob = SliderGeometry(*r).knob;
  EXPECT_EQ((knob.left + knob.right) / 2, 80 + 21);
  EXPECT_EQ(r->AttrText(r->FindAttrByName("SLIDER_MIN")->id), "10");
}

}  // namespace
}  // namespace kv
