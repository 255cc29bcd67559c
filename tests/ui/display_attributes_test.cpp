// The display attributes' defaults as the preferences table gives them:
// Arial at the default height H = -13 (10 points at 96 pixels per inch),
// each entry's colour, and the entries with sizes and faces of their own,
// worked out by hand: 6/8 of 10 points is 7 points, -9 pixels; 7/8 is 8
// points, -11 pixels; 2H/3 is -8.
#include <gtest/gtest.h>

#include <string>

#include "ui/display_attributes.h"

using namespace kv;

namespace {

TEST(DisplayAttributes, DefaultsByEntry) {
  ResetDisplayAttributes();
  struct Case {
    int index;
    const char* key;
    int colour, height;
    const char* face;
  };
  for (const Case& c : {Case{kAttrStatusBarText, "Status Bar Text", 0, -13, "Arial"},
                        Case{4, "Block Select", 41, -13, "Arial"},
                        Case{8, "Node Number", 13, -9, "Arial"},
                        Case{9, "Pin", 9, -8, "Arial"},
                        Case{11, "Grid Text", 1, -11, "Arial"},
                        Case{12, "Circuit Text Area", 4, -13, "Courier New"},
                        Case{18, "CIR Current", 12, -9, "Arial"},
                        Case{25, "Digital Z", 8, -13, "Arial"},
                        Case{kAttrPlot2DFirst, "Analysis Window Background", 15, -13, "Arial"},
                        Case{48, "MC Bar Top/Side", 7, -13, "Arial"},
                        Case{58, "3D Wire Grid Color", 0, -13, "Arial"},
                        Case{kAttrTextBackground, "Text Background", 15, -13, "Courier New"},
                        Case{kAttrTextText, "Text Text", 4, -13, "Courier New"},
                        Case{kAttrTextComment, "Text Comment", 8, -13, "Courier New"},
                        Case{kAttrPerformanceLast, "PFM Baseline Color", 12, -13, "Arial"}}) {
    const FontSpec& f = DisplayAttributeTable()[c.index];
    EXPECT_STREQ(DisplayAttributeName(c.index), c.key) << c.index;
    EXPECT_EQ(f.colour, c.colour) << c.key;
    EXPECT_EQ(f.height, c.height) << c.key;
    EXPECT_EQ(FontFaceName(f.face), c.face) << c.key;
    EXPECT_EQ(f.style, 0) << c.key;
  }
  EXPECT_STREQ(DisplayAttributeName(kDisplayAttributeCount), "");
  EXPECT_STREQ(DisplayAttributeName(-1), "");
}

}  // namespace
